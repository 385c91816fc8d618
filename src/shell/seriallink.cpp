#include "shell/seriallink.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSocketNotifier>

#include <poll.h>

#include <unistd.h>

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
{
    m_port.setBaudRate(QSerialPort::Baud115200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    // Queued: the port must not be closed from inside its own notification.
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError, Qt::QueuedConnection);
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(kTrickleRest);
    connect(&m_restTimer, &QTimer::timeout, this, &SerialLink::resumeReading);
}

std::optional<QString> SerialLink::open(const QString &path)
{
    m_port.setPortName(path);
    m_restTimer.stop();
    if (m_port.open(QIODevice::ReadWrite)) {
        m_readNotifier = nullptr;
        for (QSocketNotifier *notifier : m_port.findChildren<QSocketNotifier *>()) {
            if (notifier->type() == QSocketNotifier::Read && notifier->socket() == m_port.handle())
                m_readNotifier = notifier;
        }
        return std::nullopt;
    }
    const auto error = m_port.error();
    const QString reason = openFailureReason(path, error, m_port.errorString());
    m_port.clearError();
    return QStringLiteral("Could not open device ") + path + u'\n' + reason;
}

void SerialLink::close()
{
    if (!m_port.isOpen())
        return;
    // A command written just before closing still goes out, for as long as a short wait allows.
    const QDeadlineTimer deadline(kDrainTimeout);
    while (m_port.bytesToWrite() > 0 && m_port.waitForBytesWritten(int(deadline.remainingTime()))) {
    }
    m_restTimer.stop();
    m_port.clear(QSerialPort::Input);
    m_port.close();
}

void SerialLink::onReadyRead()
{
    // A receiver that opens a dialog runs a nested event loop, in which the port takes in new
    // bytes without announcing them again (it never nests readyRead): they are passed on here
    // once the receiver has returned, or they would wait for the next byte to arrive.
    // read() with the count allocates what arrived; readAll() would reserve a 16 KB block for
    // every few bytes that trickle in.
    qint64 taken = 0;
    while (m_port.isOpen() && m_port.bytesAvailable() > 0) {
        const QByteArray bytes = m_port.read(m_port.bytesAvailable());
        taken += bytes.size();
        emit dataReceived(bytes);
    }
    m_takenSinceRest += taken;
    if (m_port.isOpen() && taken < kTrickleBytes && !bytesWaiting())
        restReading();
}

// At the controller's pace a line comes in several pieces a few milliseconds apart, and each
// would wake the program and go through the console on its own. After a small read the port's
// notifier rests for a moment and what came meanwhile is read at once. The bytes wait in the
// kernel's buffer, which holds far more than the line can bring in that time. A source faster
// than the line (more than kTrickleBytes since the last rest began) is read without rests, as is
// a flood, where reads are large or more is already waiting.
void SerialLink::restReading()
{
    const bool trickle = m_takenSinceRest < kTrickleBytes;
    m_takenSinceRest = 0;
    if (!trickle || !m_readNotifier || !m_readNotifier->isEnabled())
        return;
    m_readNotifier->setEnabled(false);
    m_restTimer.start();
}

// Polling the terminal hands it what the driver has received but not passed on yet, so the
// answer counts every byte that has arrived; a hang-up counts too, so that it is noticed at once.
void SerialLink::resumeReading()
{
    m_restTimer.stop();
    if (m_readNotifier && m_port.isOpen())
        m_readNotifier->setEnabled(true);
}

bool SerialLink::bytesWaiting() const
{
    return readiness() != 0;
}

// What the port's descriptor has to report now, without waiting: POLLIN, a hang-up, or nothing.
short SerialLink::readiness() const
{
    pollfd probe{int(m_port.handle()), POLLIN, 0};
    return ::poll(&probe, 1, 0) > 0 ? probe.revents : 0;
}

bool SerialLink::write(const QByteArray &bytes)
{
    // A command is answered at once: its answer is not kept waiting by a rest.
    resumeReading();
    return m_port.isOpen() && m_port.write(bytes) == bytes.size();
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    // Only a vanished device ends the connection; a refused modem-line ioctl (as on a
    // pseudo-terminal) or a timeout does not.
    // clearError() itself reports NoError: answering that with another clearError() would keep
    // the event loop busy for as long as the port is open.
    if (!m_port.isOpen() || error == QSerialPort::NoError)
        return;
    const bool gone = error == QSerialPort::ResourceError ||
                      ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && hungUp());
    if (!gone) {
        m_port.clearError();
        // Bytes already handed over did not go out: the user must not take them as sent.
        if (error == QSerialPort::WriteError)
            emit writeFailed();
        return;
    }
    // What came before the device went away is still the controller's output: pass it on
    // instead of dropping it with the port.
    const QByteArray lastBytes = m_port.readAll();
    m_port.close();
    m_port.clearError();
    emit deviceLost(lastBytes);
}

// A read that fails on a device whose other end has gone (a pseudo-terminal's master closed)
// comes without ResourceError; the descriptor's hang-up tells.
bool SerialLink::hungUp() const
{
    return readiness() & (POLLHUP | POLLERR | POLLNVAL);
}

QString openFailureReason(const QString &path, QSerialPort::SerialPortError error, const QString &qtMessage)
{
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || error == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(path))
        return QStringLiteral("Nie ma takiego urządzenia.");
    if (::access(native.constData(), R_OK | W_OK) != 0)
        return QStringLiteral(
            "Brak dostępu do urządzenia.\nTwoje konto musi należeć do grupy, do której należy "
            "urządzenie (zwykle dialout); po dodaniu do niej wyloguj się i zaloguj ponownie.");
    if (error == QSerialPort::PermissionError || error == QSerialPort::OpenError)
        return QStringLiteral("Urządzenie jest zajęte: używa go inny program. ModemManager sprawdza nowe "
                              "urządzenia ttyACM przez kilka sekund po ich podłączeniu; odczekaj chwilę i "
                              "spróbuj ponownie.");
    if (error == QSerialPort::UnsupportedOperationError)
        return QStringLiteral("To urządzenie nie jest portem szeregowym.");
    // Anything else: said in Polish, with the system's own words kept for whoever diagnoses it.
    return QStringLiteral("Nie udało się otworzyć portu szeregowego (komunikat systemu: %1).").arg(qtMessage);
}
