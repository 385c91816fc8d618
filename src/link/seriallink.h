#pragma once

#include "link/portclaims.h"

#include <QObject>
#include <QSerialPort>

#include <deque>
#include <optional>

// The serial line to the controller: 115200 8N1, no flow control, raw bytes. It holds no
// protocol; received bytes come through dataReceived on the GUI thread, as soon as the port has
// them. While open, the port is claimed for its holder in the program's registry of ports in use.
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject *parent = nullptr, PortHolder holder = PortHolder::Line);

    // Opens the device; on failure returns the message for the user and stays closed. A port
    // another holder of this program has is refused without being opened.
    std::optional<QString> open(const QString &path);
    // What the system still holds for the device when the port closes: delivered as the device
    // takes it (closing waits for that), or dropped, for a device that stopped taking bytes.
    enum class Held { Deliver, Drop };
    // Closes at once, discarding unread input and what is still queued here; returns how many
    // writes were not handed to the device whole (the first of them may have gone in part).
    int close(Held held = Held::Deliver);
    bool isOpen() const { return m_port.isOpen(); }

    // Queues one command's bytes; false when the port is closed or takes them not all. The port
    // writes them out as the line allows; a failure then comes as writeFailed.
    bool write(const QByteArray &bytes);
    // Bytes queued and not yet handed to the device, and the writes they belong to.
    qint64 bytesQueued() const { return m_port.isOpen() ? m_port.bytesToWrite() : 0; }
    int commandsQueued() const { return int(m_commandEnds.size()); }

signals:
    // Bytes as they came, in order, none twice.
    void dataReceived(const QByteArray &bytes);
    // The device went away while open (an unplugged adapter) and the port has been closed;
    // lastBytes is what it sent before that and no dataReceived has carried yet.
    void deviceLost(const QByteArray &lastBytes);
    // Bytes handed over earlier could not be written to the device.
    void writeFailed();
    // Queued bytes went to the device; bytesQueued() tells what is left.
    void bytesSent();

private:
    void passOnWhatArrived();
    void onBytesWritten(qint64 count);
    void onError(QSerialPort::SerialPortError error);
    void forgetQueue();

    QSerialPort m_port{this};
    PortHolder m_holder;
    PortClaim m_claim;
    bool m_passingOn = false;
    // Where each queued write ends, counted in bytes handed over since the port opened, and how
    // many of those have been written to the device.
    std::deque<qint64> m_commandEnds;
    qint64 m_handedOver = 0;
    qint64 m_written = 0;
};

// Why a device could not be opened, in words for the user (without the first line).
QString openFailureReason(const QString &path, QSerialPort::SerialPortError error, const QString &qtMessage);
