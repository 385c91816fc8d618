#include "link/seriallink.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QScopedValueRollback>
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
    m_trickleTimer.setTimerType(Qt::PreciseTimer);
    m_trickleTimer.setInterval(kTrickleRest);
    connect(&m_trickleTimer, &QTimer::timeout, this, &SerialLink::takeTrickle);
    // A receiver of a take that opens a dialog runs a nested event loop, in which the clock that
    // is still inside the take does not tick again: the port's notifier takes over before that
    // loop waits, so that the port keeps taking bytes in while the dialog is up.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (m_passingOn && isTrickling())
                stopTrickle();
        });
    }
}

std::optional<QString> SerialLink::open(const QString &path)
{
    m_port.setPortName(path);
    m_trickleTimer.stop();
    m_sinceTake = 0;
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
    m_trickleTimer.stop();
    m_port.clear(QSerialPort::Input);
    m_port.close();
}

void SerialLink::onReadyRead()
{
    // Bytes that come while a receiver of an earlier piece runs a nested event loop (a dialog)
    // stay in the port's buffer; the outer pass hands them on once the receiver has returned.
    if (m_passingOn)
        return;
    const qint64 taken = passOnWhatArrived();
    if (m_port.isOpen() && taken < kTrickleBytes && !bytesWaiting())
        startTrickle(taken);
}

// read() with the count allocates what arrived; readAll() would reserve a 16 KB block for every
// few bytes that trickle in.
qint64 SerialLink::passOnWhatArrived()
{
    const QScopedValueRollback passing(m_passingOn, true);
    qint64 taken = 0;
    while (m_port.isOpen() && m_port.bytesAvailable() > 0) {
        const QByteArray bytes = m_port.read(m_port.bytesAvailable());
        taken += bytes.size();
        emit dataReceived(bytes);
    }
    return taken;
}

// At the controller's pace a line comes in several pieces a few milliseconds apart, and each
// would wake the program and go through the console on its own. After a small read the port's
// notifier is switched off and what came is taken in every kTrickleRest instead, in one read of
// the descriptor (through the port it would switch its notifier on again with every read). The
// bytes wait in the kernel's buffer, which holds far more than the line can bring in that time.
// The notifier takes over again as soon as the line is quiet, so that the first byte of an
// answer is read at once, and for a source faster than the line (kTrickleBytes or more in one
// take, or since the last one), which is read without waits, as is a flood.
void SerialLink::startTrickle(qint64 taken)
{
    m_sinceTake += taken;
    const bool slow = m_sinceTake < kTrickleBytes;
    m_sinceTake = 0;
    if (!slow || !m_readNotifier || !m_readNotifier->isEnabled())
        return;
    m_readNotifier->setEnabled(false);
    m_trickleTimer.start();
}

void SerialLink::takeTrickle()
{
    char bytes[kTrickleBytes];
    const ssize_t count = ::read(int(m_port.handle()), bytes, sizeof bytes);
    if (count <= 0) {
        // Quiet; or the end of the line, which the port reports once its notifier is on.
        stopTrickle();
        return;
    }
    {
        const QScopedValueRollback passing(m_passingOn, true);
        emit dataReceived(QByteArray(bytes, count));
    }
    passOnWhatArrived();
    if (count == kTrickleBytes && isTrickling()) {
        m_sinceTake = count;
        stopTrickle();
    }
}

void SerialLink::stopTrickle()
{
    m_trickleTimer.stop();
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
    // A command is answered at once: its answer is not kept waiting for the clock.
    if (isTrickling())
        stopTrickle();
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
