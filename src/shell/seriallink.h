#pragma once

#include <QObject>
#include <QSerialPort>

#include <optional>

// The serial line to the controller: 115200 8N1, no flow control, raw bytes. It holds no
// protocol; received bytes come through dataReceived on the GUI thread.
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject *parent = nullptr);

    // Opens the device; on failure returns the message for the user and stays closed.
    std::optional<QString> open(const QString &path);
    void close();
    bool isOpen() const { return m_port.isOpen(); }

    // Queues the bytes for the device; false when the port is closed or refuses them.
    bool write(const QByteArray &bytes);

signals:
    // Bytes as they came, in order, none twice.
    void dataReceived(const QByteArray &bytes);
    // The device went away while open (an unplugged adapter) and the port has been closed;
    // lastBytes is what it sent before that and no dataReceived has carried yet.
    void deviceLost(const QByteArray &lastBytes);

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    bool hungUp() const;

    QSerialPort m_port;
};

// Why a device could not be opened, in words for the user (without the first line).
QString openFailureReason(const QString &path, QSerialPort::SerialPortError error, const QString &qtMessage);
