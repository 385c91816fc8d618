#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class PortListModel;

// What the port list shows of one serial port, taken from QSerialPortInfo and kept apart from it
// so that the list can be built from made-up ports.
struct SerialPortFacts {
    QString path;
    QString description;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
};

// One entry of the port list: what the user reads, and the path that goes into the box.
struct PortListEntry {
    QString label;
    QString path;

    friend bool operator==(const PortListEntry &, const PortListEntry &) = default;
};

// The entries for the given ports, in the natural order of their paths (ttyACM2 before ttyACM10).
QList<PortListEntry> portListEntries(QList<SerialPortFacts> ports);

// The serial ports present now.
QList<SerialPortFacts> presentSerialPorts();

// The port box: an editable device path whose drop-down lists the serial ports present, read
// afresh each time it opens, so that a freshly plugged adapter shows up. Choosing a port puts only
// its path in the box; otherwise the box keeps the text it was given or the user typed.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using PortSource = std::function<QList<SerialPortFacts>()>;

    explicit PortComboBox(QWidget *parent = nullptr, PortSource source = presentSerialPorts);

    void showPopup() override;

    // Shown as the only, disabled entry when no port is present.
    static QString noPortsText();

private:
    void refreshPortList();

    PortSource m_source;
    PortListModel *m_model = nullptr;
};
