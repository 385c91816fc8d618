#pragma once

#include <QObject>
#include <QSerialPort>

#include <optional>

// The serial line to the controller: 115200 8N1, no flow control, raw bytes. It holds no
// protocol; data arrives through dataReady on the GUI thread.
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject *parent = nullptr);

    // Opens the device; on failure returns the message for the user and stays closed.
    std::optional<QString> open(const QString &path);
    void close();
    bool isOpen() const { return m_port.isOpen(); }

    void write(const QByteArray &bytes);
    // Received bytes not read yet; after the device went away, what it sent before.
    QByteArray readAll();
    qint64 bytesAvailable() const;

signals:
    void dataReady();
    // The device went away while open (an unplugged adapter); the port has been closed.
    void deviceLost();

private:
    void onError(QSerialPort::SerialPortError error);
    bool hungUp() const;

    QSerialPort m_port;
    QByteArray m_unread;
};

// Why a device could not be opened, in words for the user (without the first line).
QString openFailureReason(const QString &path, QSerialPort::SerialPortError error, const QString &qtMessage);
