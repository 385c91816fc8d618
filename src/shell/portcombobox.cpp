#include "shell/portcombobox.h"

#include "common/plaintext.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QCollator>
#include <QLineEdit>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSignalBlocker>

#include <algorithm>

// The drop-down's rows: the popup shows each port's label, while the box takes its path (an
// editable combo box fills its text from the edit role), and so does the box's completion.
class PortListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(QList<PortListEntry> entries)
    {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max<int>(1, m_entries.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The combo box asks for row -1 whenever no entry is current.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (m_entries.isEmpty())
            return role == Qt::DisplayRole ? QVariant(PortComboBox::noPortsText()) : QVariant();
        const PortListEntry &entry = m_entries.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return entry.label;
        case Qt::ToolTipRole:
            // The description is what the USB device says of itself.
            return plainToolTip(entry.label);
        case Qt::EditRole:
            return entry.path;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (m_entries.isEmpty())
            return Qt::NoItemFlags;
        return QAbstractListModel::flags(index);
    }

    int rowOfPath(const QString &path) const
    {
        const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                        [&](const PortListEntry &entry) { return entry.path == path; });
        return found == m_entries.cend() ? -1 : int(found - m_entries.cbegin());
    }

private:
    QList<PortListEntry> m_entries;
};

namespace {
QString usbIds(const SerialPortFacts &port)
{
    if (!port.vendorId || !port.productId)
        return {};
    return QStringLiteral("USB %1:%2")
        .arg(*port.vendorId, 4, 16, QLatin1Char('0'))
        .arg(*port.productId, 4, 16, QLatin1Char('0'));
}

QString labelOf(const SerialPortFacts &port)
{
    const QString description = port.description.trimmed();
    const QString ids = usbIds(port);
    QString label = port.path;
    if (!description.isEmpty())
        label += QStringLiteral(" – ") + description;
    if (!ids.isEmpty())
        label += description.isEmpty() ? QStringLiteral(" – ") + ids : QStringLiteral(" (%1)").arg(ids);
    return label;
}
} // namespace

QList<PortListEntry> portListEntries(QList<SerialPortFacts> ports)
{
    QCollator naturalOrder(QLocale(QLocale::Polish));
    naturalOrder.setNumericMode(true);
    std::sort(ports.begin(), ports.end(), [&](const SerialPortFacts &a, const SerialPortFacts &b) {
        return naturalOrder.compare(a.path, b.path) < 0;
    });
    QList<PortListEntry> entries;
    entries.reserve(ports.size());
    for (const SerialPortFacts &port : ports)
        entries.append({labelOf(port), port.path});
    return entries;
}

QList<SerialPortFacts> presentSerialPorts()
{
    QList<SerialPortFacts> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialPortFacts port{info.systemLocation(), info.description(), std::nullopt, std::nullopt};
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
        ports.append(port);
    }
    return ports;
}

PortComboBox::PortComboBox(QWidget *parent, PortSource source)
    : QComboBox(parent)
    , m_source(std::move(source))
    , m_model(new PortListModel(this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The box keeps its width in the top bar however long the ports' labels are.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(16);
    setModel(m_model);
    setEditText(QString());
}

QString PortComboBox::noPortsText()
{
    return QStringLiteral("Nie znaleziono portów szeregowych");
}

void PortComboBox::showPopup()
{
    refreshPortList();
    // The list would be only as wide as the box, cutting the descriptions short.
    QAbstractItemView *list = view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                          + list->verticalScrollBar()->sizeHint().width());
    QComboBox::showPopup();
}

void PortComboBox::refreshPortList()
{
    // Refilling the list moves the current entry, which would overwrite the box's text; nobody
    // needs to hear about that, and the text comes back as it was.
    const QSignalBlocker quiet(this);
    const QString text = currentText();
    const int cursor = lineEdit()->cursorPosition();
    m_model->setEntries(portListEntries(m_source()));
    setCurrentIndex(m_model->rowOfPath(text));
    setEditText(text);
    lineEdit()->setCursorPosition(cursor);
}
