#pragma once

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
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
    // How long closing waits for what was written to go out.
    static constexpr std::chrono::milliseconds kDrainTimeout{500};
    // While bytes trickle in, they are taken in this often rather than piece by piece, so that a
    // line arriving in several pieces is taken in at once; a read of at least kTrickleBytes is no
    // trickle.
    static constexpr std::chrono::milliseconds kTrickleRest{40};
    static constexpr int kTrickleBytes = 1024;

    // Hands the bytes to the port; false when it is closed or takes them not all. The port writes
    // them out as the line allows; a failure then comes as writeFailed.
    bool write(const QByteArray &bytes);

signals:
    // Bytes as they came, in order, none twice.
    void dataReceived(const QByteArray &bytes);
    // The device went away while open (an unplugged adapter) and the port has been closed;
    // lastBytes is what it sent before that and no dataReceived has carried yet.
    void deviceLost(const QByteArray &lastBytes);
    // Bytes handed over earlier could not be written to the device.
    void writeFailed();

private:
    void onReadyRead();
    qint64 passOnWhatArrived();
    void onError(QSerialPort::SerialPortError error);
    bool hungUp() const;
    bool bytesWaiting() const;
    short readiness() const;
    void startTrickle(qint64 taken);
    void takeTrickle();
    void stopTrickle();
    bool isTrickling() const { return m_trickleTimer.isActive(); }

    QSerialPort m_port{this};
    // The port's own notifier of incoming bytes, off while a trickle is taken in on the clock.
    QPointer<QSocketNotifier> m_readNotifier;
    QTimer m_trickleTimer;
    qint64 m_sinceTake = 0; // read through the notifier since the last take of a trickle
    bool m_passingOn = false;
};

// Why a device could not be opened, in words for the user (without the first line).
QString openFailureReason(const QString &path, QSerialPort::SerialPortError error, const QString &qtMessage);
