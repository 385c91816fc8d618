/*
 * Shows the controller's settings in a table, saves them to a file and sets them beside the values
 * of a chosen file. Two optional snapshots drive the view: m_read from the controller and
 * m_reference from the file. Settings arrive through showSettings and the number list after them
 * through showNumbers, while connectionChanged follows the port; they change state and leave the
 * drawing to refresh. m_connection goes up whenever a port opens, and comparing it with
 * m_readConnection tells whether the values still belong to the current connection. Writing a file
 * to the controller is handed to ProfileWriteDialog.
 */
#include "overview/settingsoverviewwindow.h"

#include "common/dialogs.h"
#include "common/named.h"
#include "common/session.h"
#include "core/commands.h"
#include "core/sentcommand.h"
#include "core/settingstext.h"
#include "files/privatefile.h"
#include "common/pagerequests.h"
#include "common/plaintext.h"
#include "overview/profilewritedialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr QSize kStartSize{900, 640};
const QString kFileFilter = QStringLiteral("Ustawienia VardexTools (*.json);;Wszystkie pliki (*)");
const QColor kDifferingBackground{255, 228, 160};
// How long "Odczytaj z urządzenia" waits before it says that nothing came.
constexpr std::chrono::milliseconds kReadTimeout = 5s;

QString timeText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QTableWidgetItem *cell(const QString &text = {})
{
    auto *item = new QTableWidgetItem(text);
    // This replaces the default flags, so leaving out ItemIsEditable makes the cell read-only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// A cell cut short by its column shows its whole text as its tooltip, above the cell's own.
class WholeTextToolTips final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QString tip;
        // The size hint is the width the whole text needs: 300 pixels in a column of 180 means
        // that the text is cut.
        if (sizeHint(option, index).width() > option.rect.width())
            tip = plainToolTip(index.data(Qt::DisplayRole).toString());
        const QString own = plainToolTip(index.data(Qt::ToolTipRole).toString());
        if (!own.isEmpty())
            tip += own;
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return false;
        }
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
        return true;
    }
};

// The controller's own words for itself, as a cell would show them; empty when it reported none.
QString reported(const SettingsRecord &values, SettingsField field)
{
    // An empty setting arrives as one space, which trimming removes. Control characters are
    // already pictures by then, so they are not trimmed away.
    return displayText(values.value(field)).trimmed();
}
} // namespace

// Qt::Window gives the widget a window of its own while the main window stays its parent and
// deletes it. The refresh at the end works on the labels, the table, the save button and the
// reveal box, so it has to follow their creation.
SettingsOverviewWindow::SettingsOverviewWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , m_session(session)
{
    setObjectName(QStringLiteral("SettingsOverview"));
    setWindowTitle(QStringLiteral("Przegląd ustawień"));
    resize(kStartSize);

    auto *column = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_readTime = named(plainLabel(new QLabel(this)), "ReadTime");
    m_readTime->setWordWrap(true);
    m_readTime->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    top->addWidget(m_readTime, 1);
    m_readState = named(new QLabel(this), "ReadState");
    m_readState->setTextFormat(Qt::PlainText);
    top->addWidget(m_readState);
    auto *read = named(new QPushButton(QStringLiteral("Odczytaj z urządzenia"), this), "BtRead");
    read->setToolTip(QStringLiteral("Wysyła do urządzenia polecenie setread"));
    top->addWidget(read);
    column->addLayout(top);
    m_staleNote = named(new QLabel(this), "StaleNote");
    m_staleNote->setTextFormat(Qt::PlainText);
    m_staleNote->setWordWrap(true);
    m_staleNote->setStyleSheet(QStringLiteral("QLabel { background: #fff0c0; color: #5a4000; padding: 4px; }"));
    column->addWidget(m_staleNote);

    m_readTimeout = new QTimer(this);
    m_readTimeout->setSingleShot(true);
    m_readTimeout->setInterval(kReadTimeout);
    connect(m_readTimeout, &QTimer::timeout, this, [this] {
        m_readState->setText(QStringLiteral("Urządzenie nie przysłało ustawień w ciągu %1 s.")
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(kReadTimeout).count()));
    });

    buildTable();
    column->addWidget(m_table, 1);
    // The summary names the file and the program that wrote it; the save status names the file.
    m_summary = named(plainLabel(new QLabel(this)), "CompareSummary");
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_summary);
    m_saved = named(plainLabel(new QLabel(this)), "SaveStatus");
    column->addWidget(m_saved);

    auto *bottom = new QHBoxLayout;
    m_reveal = named(new QCheckBox(QStringLiteral("Pokaż ukryte wartości"), this), "ShowSecrets");
    m_reveal->setToolTip(QStringLiteral("Kod autoryzacji, PIN i hasło GPRS"));
    bottom->addWidget(m_reveal);
    bottom->addStretch(1);
    m_save = named(new QPushButton(QStringLiteral("Zapisz ustawienia…"), this), "BtSave");
    bottom->addWidget(m_save);
    auto *compare = named(new QPushButton(QStringLiteral("Porównaj z plikiem…"), this), "BtCompare");
    bottom->addWidget(compare);
    auto *writeProfile = named(new QPushButton(QStringLiteral("Zapisz do urządzenia…"), this), "BtWriteProfile");
    writeProfile->setToolTip(QStringLiteral("Zapisuje ustawienia z wybranego pliku do podłączonego urządzenia "
                                            "i sprawdza je nowym odczytem"));
    bottom->addWidget(writeProfile);
    auto *close = named(new QPushButton(QStringLiteral("Zamknij"), this), "BtClose");
    bottom->addWidget(close);
    column->addLayout(bottom);

    connect(read, &QPushButton::clicked, this, &SettingsOverviewWindow::readClicked);
    connect(m_save, &QPushButton::clicked, this, &SettingsOverviewWindow::saveClicked);
    connect(compare, &QPushButton::clicked, this, &SettingsOverviewWindow::compareClicked);
    connect(writeProfile, &QPushButton::clicked, this, &SettingsOverviewWindow::writeProfileClicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
    connect(m_reveal, &QCheckBox::toggled, this, &SettingsOverviewWindow::refresh);
    refresh();
}

// Gives each field row an item in every column, so that showValue and markRow can use item()
// without a null test.
void SettingsOverviewWindow::buildTable()
{
    m_table = named(new QTableWidget(kSettingsFieldCount, kColumnCount, this), "SettingsTable");
    m_table->setHorizontalHeaderLabels({QStringLiteral("Nr"), QStringLiteral("Ustawienie"),
                                        QStringLiteral("Odczytana wartość"),
                                        QStringLiteral("Wartość w pliku"), QStringLiteral("Zgodność")});
    m_table->verticalHeader()->hide();
    // One line a row: more of the 42 fit on the screen at once.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    // The table does not take ownership of a delegate, so it is also made the delegate's parent.
    m_table->setItemDelegate(new WholeTextToolTips(m_table));
    for (int row = 0; row < kSettingsFieldCount; ++row) {
        const SettingsFieldInfo &field = kSettingsFields[row];
        m_table->setItem(row, NumberColumn, cell(QString::number(row)));
        QTableWidgetItem *name = cell(QString::fromUtf8(field.label));
        name->setToolTip(QStringLiteral("Klucz w pliku: %1").arg(QLatin1String(field.name)));
        m_table->setItem(row, NameColumn, name);
        for (int column = ValueColumn; column < kColumnCount; ++column)
            m_table->setItem(row, column, cell());
    }
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(NumberColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);
    // The two value columns share the width left over; with the file column hidden, the read
    // values get all of it.
    header->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FileValueColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(MatchColumn, QHeaderView::ResizeToContents);
}

// Starts a fresh snapshot without a number list, so that numbers of an earlier read are not shown
// beside new settings; showNumbers adds the list when it comes. Port and connection are noted as
// they stand now, for staleReason to compare later.
void SettingsOverviewWindow::showSettings(const SettingsRecord &values)
{
    m_read = SettingsSnapshot{values, QDateTime::currentDateTime(), {}};
    m_readPort = m_openPort;
    m_readConnection = m_connection;
    m_readTimeout->stop();
    m_readState->clear();
    refresh();
}

// An empty name means that the port closed. Only openings are counted: if values were read on
// connection 1 and the same port is closed and reopened, the count is 2 and the values are stale
// although the port name matches.
void SettingsOverviewWindow::connectionChanged(const QString &openPort)
{
    if (!openPort.isEmpty())
        ++m_connection;
    m_openPort = openPort;
    // An answer can no longer come over a closed port, so the wait ends now instead of running
    // into the timeout text.
    if (openPort.isEmpty() && m_readTimeout->isActive()) {
        m_readTimeout->stop();
        m_readState->setText(QStringLiteral("Połączenie zamknięto przed odpowiedzią."));
    }
    refresh();
}

void SettingsOverviewWindow::showWindow()
{
    show();
    raise();
    activateWindow();
}

void SettingsOverviewWindow::showNumbers(const QList<QByteArray> &numbers)
{
    // A list is taken only while the connection that gave the settings is still open: joined to
    // older settings, it could mix two controllers in one document. A list that comes before any
    // settings is dropped.
    if (m_read && m_readConnection == m_connection && !m_openPort.isEmpty()) {
        m_read->numbers = numbers;
        refresh();
    }
}

void SettingsOverviewWindow::readClicked()
{
    if (!READSETTINGSPROTECT(m_session))
        return;
    // The number list after the settings: the saved document holds both.
    m_session.writeCommand(SentCommand(numberListReadCommand()));
    m_readState->setText(QStringLiteral("Czekam na odpowiedź urządzenia…"));
    // The wait is for the settings; the number list neither stops nor extends it. Starting a
    // running timer restarts it, so a second click gets the full five seconds.
    m_readTimeout->start();
}

void SettingsOverviewWindow::saveClicked()
{
    if (!m_read)
        return;
    const QString fileName = m_savePlace.ask(m_session.dialogs(), this, QStringLiteral("Zapisz ustawienia"), kFileFilter);
    if (fileName.isEmpty())
        return;
    const QString program = QStringLiteral("VardexTools " VARDEX_VERSION);
    // A result that tests true carries the error text. The snapshot is passed on rather than the
    // table's text, so the masks on screen do not end up in the file. After a failure the status
    // line keeps its earlier text.
    if (const auto failure = saveSettingsDocument(fileName, *m_read, program)) {
        m_session.dialogs().error(this, *failure);
        return;
    }
    m_saved->setText(QStringLiteral("Zapisano ustawienia w pliku %1.").arg(fileName));
}

void SettingsOverviewWindow::compareClicked()
{
    const QString fileName =
        m_session.dialogs().openFileName(this, QStringLiteral("Porównaj z plikiem"), kFileFilter);
    if (fileName.isEmpty())
        return;
    // Loaded into a local first: a file that cannot be read leaves the earlier reference and its
    // name as they were.
    ParsedSettings loaded = loadSettingsDocument(fileName);
    if (!loaded.snapshot) {
        m_session.dialogs().error(
            this, QStringLiteral("Nie można porównać z plikiem %1.\n%2\nPorównanie pozostało bez zmian.")
                      .arg(fileName, loaded.error));
        return;
    }
    m_reference = std::move(loaded.snapshot);
    m_referenceFile = fileName;
    refresh();
}

// Clearing the box emits toggled if it was set, and the refresh connected to it puts the masks
// back into the cells.
void SettingsOverviewWindow::hideEvent(QHideEvent *event)
{
    // Secrets shown once are hidden again: the next person at the desk sees them masked.
    m_reveal->setChecked(false);
    QWidget::hideEvent(event);
}

// Which controller, over which port and when.
QString SettingsOverviewWindow::readDescription() const
{
    if (!m_read)
        return QStringLiteral("Ustawień jeszcze nie odczytano.");
    const QString name = reported(m_read->values, SettingsField::NAME);
    const QString version = reported(m_read->values, SettingsField::VERSION);
    // One arg call fills the four places in a single pass, so a device name that contains %2 is
    // shown as it is and not filled in again.
    return QStringLiteral("Urządzenie: %1 (%2), port %3, odczyt z %4")
        .arg(name.isEmpty() ? QStringLiteral("bez nazwy") : u'„' + name + u'”',
             version.isEmpty() ? QStringLiteral("wersja nieznana") : version,
             m_readPort.isEmpty() ? QStringLiteral("nieznany") : m_readPort, timeText(m_read->readAt));
}

QString SettingsOverviewWindow::staleReason() const
{
    // Values are current while a port is open and none has been opened since the read. With
    // nothing read there is nothing to be stale.
    if (!m_read || (m_readConnection == m_connection && !m_openPort.isEmpty()))
        return {};
    // Say the values came over COM3: with COM5 open this case holds, with COM3 opened again the
    // next one, and with no port open the last.
    if (!m_openPort.isEmpty() && m_openPort != m_readPort)
        return QStringLiteral("Te wartości odczytano przez port %1, a teraz otwarty jest port %2: mogą należeć "
                              "do innego urządzenia. Odczytaj je ponownie.")
            .arg(m_readPort, m_openPort);
    if (!m_openPort.isEmpty())
        return QStringLiteral("Te wartości pochodzą z wcześniejszego połączenia przez port %1. Odczytaj je "
                              "ponownie.")
            .arg(m_readPort);
    return QStringLiteral("Port %1 jest zamknięty: te wartości pochodzą z zakończonego połączenia i mogą "
                          "być nieaktualne.")
        .arg(m_readPort);
}

// Rebuilds the view from m_read, m_reference, the port state and the reveal box, and changes none
// of them. Callers therefore set their state first and call this last.
void SettingsOverviewWindow::refresh()
{
    m_readTime->setText(readDescription());
    const QString stale = staleReason();
    m_staleNote->setText(stale);
    m_staleNote->setVisible(!stale.isEmpty());
    m_save->setEnabled(m_read.has_value());
    m_table->setColumnHidden(FileValueColumn, !m_reference);
    m_table->setColumnHidden(MatchColumn, !m_reference);

    // An empty list can also mean that one side is missing, which is why the rows get nullopt then
    // and compareSummary tests m_read first.
    const QList<SettingsField> differing =
        m_read && m_reference ? differingFields(m_read->values, m_reference->values) : QList<SettingsField>();
    for (int row = 0; row < kSettingsFieldCount; ++row) {
        const SettingsField field = kSettingsFields[row].field;
        showValue(row, ValueColumn, field, m_read ? m_read->values.value(field) : QByteArray());
        // Values of an earlier connection are greyed, as the note above the table says why.
        m_table->item(row, ValueColumn)
            ->setForeground(stale.isEmpty() ? QBrush() : palette().brush(QPalette::Disabled, QPalette::Text));
        showValue(row, FileValueColumn, field, m_reference ? m_reference->values.value(field) : QByteArray());
        markRow(row, m_read && m_reference ? std::optional(differing.contains(field)) : std::nullopt);
    }
    const QList<int> differingNumbers = showNumberRows(stale);
    m_summary->setText(m_reference ? compareSummary(differing, differingNumbers) : QString());
    m_summary->setVisible(m_reference.has_value());
}

// A row for each slot of the number list, "Numer 1"…, below the fields: the slots differing when
// both the read and the file hold a list.
QList<int> SettingsOverviewWindow::showNumberRows(const QString &stale)
{
    const QByteArrayList none;
    const QByteArrayList &read = m_read && m_read->numbers ? *m_read->numbers : none;
    const QByteArrayList &file = m_reference && m_reference->numbers ? *m_reference->numbers : none;
    const bool compared = m_read && m_read->numbers && m_reference && m_reference->numbers;
    const QList<int> differing = compared ? differingSlots(read, file) : QList<int>();
    // The longer list sets the count, so no entry of either is left out: 5 numbers read and 8 in
    // the file give 8 slots. After the 42 fields, slot 1 is row 42 and the table has 50 rows.
    const int slotCount = int(std::max(read.size(), file.size()));
    // Shrinking deletes the items of the rows cut off; growing adds rows without items, which the
    // null test in the loop then fills.
    m_table->setRowCount(kSettingsFieldCount + slotCount);
    for (int slot = 1; slot <= slotCount; ++slot) {
        const int row = kSettingsFieldCount + slot - 1;
        if (!m_table->item(row, NumberColumn)) {
            m_table->setItem(row, NumberColumn, cell());
            QTableWidgetItem *name = cell(numberSlotLabel(slot));
            name->setToolTip(QStringLiteral("Pozycja %1 listy numerów (w pliku: „numbers”)").arg(slot));
            m_table->setItem(row, NameColumn, name);
            for (int column = ValueColumn; column < kColumnCount; ++column)
                m_table->setItem(row, column, cell());
        }
        m_table->item(row, ValueColumn)->setText(slot <= read.size() ? displayText(read[slot - 1]) : QString());
        m_table->item(row, ValueColumn)
            ->setForeground(stale.isEmpty() ? QBrush() : palette().brush(QPalette::Disabled, QPalette::Text));
        m_table->item(row, FileValueColumn)->setText(slot <= file.size() ? displayText(file[slot - 1]) : QString());
        markRow(row, compared ? std::optional(differing.contains(slot)) : std::nullopt);
    }
    return differing;
}

void SettingsOverviewWindow::showValue(int row, int column, SettingsField field, const QByteArray &value)
{
    QTableWidgetItem *item = m_table->item(row, column);
    const bool hasValue = column == ValueColumn ? m_read.has_value() : m_reference.has_value();
    const bool masked = hasValue && isMasked(field, value, m_reveal->isChecked());
    item->setText(hasValue ? displayText(field, value, m_reveal->isChecked()) : QString());
    // A screen reader would spell the mask out dot by dot.
    item->setData(Qt::AccessibleTextRole, masked ? QStringLiteral("wartość ukryta") : QVariant());
    // Bytes that are not UTF-8 show as U+FFFD in the cell, so the tooltip gives the value in hex,
    // the bytes B1 B3 as b1 b3. A masked value gets no such tooltip, as it would spell out the
    // secret.
    const bool exact = isExactUtf8(value);
    item->setToolTip(
        hasValue && !exact && !masked
            ? QStringLiteral("Bajty spoza UTF-8, szesnastkowo: %1").arg(QString::fromLatin1(value.toHex(' ')))
            : QString());
}

// Takes three states: true marks the row, false calls it matching, and nullopt, for rows not
// compared, leaves the match cell blank.
void SettingsOverviewWindow::markRow(int row, std::optional<bool> differs)
{
    const bool marked = differs.value_or(false);
    // Items live on between calls, so background and font are cleared as well as set: a row that
    // matches now loses its earlier mark.
    for (int column = 0; column < kColumnCount; ++column) {
        QTableWidgetItem *item = m_table->item(row, column);
        item->setBackground(marked ? QBrush(kDifferingBackground) : QBrush());
        QFont font = item->font();
        font.setBold(marked);
        item->setFont(font);
    }
    m_table->item(row, MatchColumn)
        ->setText(differs ? (*differs ? QStringLiteral("≠ różni się") : QStringLiteral("zgodne"))
                          : QString());
}

// m_reference must be set, as refresh makes sure; m_read may be missing and is tested before its
// first use.
QString SettingsOverviewWindow::compareSummary(const QList<SettingsField> &differing, const QList<int> &differingNumbers) const
{
    const QString file =
        QStringLiteral("Plik %1 (odczyt z %2, %3)")
            .arg(QFileInfo(m_referenceFile).fileName(), timeText(m_reference->readAt),
                 m_reference->program.isEmpty() ? QStringLiteral("program nieznany") : m_reference->program);
    if (!m_read)
        return file + QStringLiteral(". Odczytaj ustawienia z urządzenia, aby je porównać.");
    // Numbers are compared when both hold a list; a file without one says nothing of them.
    QString numbers;
    // Three outcomes get a sentence: lists that agree, lists that differ, and a file without a
    // list. A read without one adds nothing.
    if (m_read->numbers && m_reference->numbers) {
        QStringList names;
        for (const int slot : differingNumbers)
            names.append(numberSlotLabel(slot));
        numbers = differingNumbers.isEmpty()
                      ? QStringLiteral(" Lista numerów zgodna z plikiem.")
                      : QStringLiteral(" Różne numery: %1: %2.").arg(names.size()).arg(names.join(QStringLiteral(", ")));
    } else if (m_read->numbers) {
        numbers = QStringLiteral(" Plik nie zawiera listy numerów: numerów nie porównano.");
    }
    // Full agreement is stated only when no number differs either: equal fields with one differing
    // number end in a plain full stop, and the number sentence follows.
    if (differing.isEmpty())
        return file + QStringLiteral(". Różne pola: 0 z %1%2")
                          .arg(kSettingsFieldCount)
                          .arg(differingNumbers.isEmpty() ? QStringLiteral(", ustawienia są zgodne z plikiem.")
                                                          : QStringLiteral("."))
               + numbers;
    QStringList names;
    for (SettingsField field : differing)
        names.append(QString::fromUtf8(settingsField(field).label));
    return file + QStringLiteral(". Różne pola: %1 z %2: %3.")
                      .arg(differing.size())
                      .arg(kSettingsFieldCount)
                      .arg(names.join(QStringLiteral(", "))) + numbers;
}

// Stores the pointer without taking ownership. While it is null, writeProfileClicked does nothing;
// once set, its object must stay alive, as the dialog is given a reference to it.
void SettingsOverviewWindow::setProfileLine(ProfileLine *line)
{
    m_profileLine = line;
}

void SettingsOverviewWindow::writeProfileClicked()
{
    if (!m_profileLine)
        return;
    const QString fileName =
        m_session.dialogs().openFileName(this, QStringLiteral("Wybierz profil do zapisania"), kFileFilter);
    if (fileName.isEmpty())
        return;
    auto loaded = loadProfile(fileName);
    // The result holds either an error or a profile, so past this test the std::get below finds
    // the profile.
    if (const auto *error = std::get_if<ProfileLoadError>(&loaded)) {
        m_session.dialogs().message(this, error->message);
        return;
    }
    auto *dialog = new ProfileWriteDialog(*m_profileLine, m_session, std::get<LoadedProfile>(std::move(loaded)), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Modality has to be set before show. Unlike exec, show returns at once, so the read starts
    // with the dialog already open and the program's other windows blocked. The dialog deletes
    // itself on closing, so no pointer to it is kept.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->readController();
}
