#include "link/seriallink.h"

#include "link/deviceaccess.h"

#include <QFileInfo>
#include <QScopedValueRollback>

#include <unistd.h>

SerialLink::SerialLink(QObject *parent, PortHolder holder)
    : QObject(parent)
    , m_holder(holder)
{
    m_port.setBaudRate(QSerialPort::Baud115200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::passOnWhatArrived);
    connect(&m_port, &QSerialPort::bytesWritten, this, &SerialLink::onBytesWritten);
    // Queued: the port must not be closed from inside its own notification.
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError, Qt::QueuedConnection);
}

std::optional<QString> SerialLink::open(const QString &path)
{
    const QString firstLine = QStringLiteral("Could not open device ") + path + u'\n';
    if (const auto holder = m_claim.take(m_holder, path))
        return firstLine + portHeldReason(*holder);
    m_port.setPortName(path);
    forgetQueue();
    if (m_port.open(QIODevice::ReadWrite))
        return std::nullopt;
    if (!m_port.isOpen())
        m_claim.release();
    const auto error = m_port.error();
    const QString reason = openFailureReason(path, error, m_port.errorString());
    m_port.clearError();
    return firstLine + reason;
}

int SerialLink::close(Held held)
{
    if (!m_port.isOpen())
        return 0;
    const int unsent = commandsQueued();
    forgetQueue();
    // A device that stopped taking bytes would hold the close in the kernel for as long as its
    // driver waits (half a minute for USB adapters), with the window frozen.
    m_port.clear(held == Held::Drop ? QSerialPort::AllDirections : QSerialPort::Input);
    m_port.close();
    m_claim.release();
    return unsent;
}

// Everything the port has taken in goes on at once, in order. Bytes that come while a receiver
// runs a nested event loop (a dialog) are still taken off the line by the port and wait in its
// buffer; this pass hands them on once the receiver has returned.
void SerialLink::passOnWhatArrived()
{
    if (m_passingOn)
        return;
    const QScopedValueRollback passing(m_passingOn, true);
    // read() with the count allocates what arrived; readAll() would reserve a larger block for
    // every few bytes.
    while (m_port.isOpen() && m_port.bytesAvailable() > 0)
        emit dataReceived(m_port.read(m_port.bytesAvailable()));
}

bool SerialLink::write(const QByteArray &bytes)
{
    if (!m_port.isOpen() || m_port.write(bytes) != bytes.size())
        return false;
    m_handedOver += bytes.size();
    m_commandEnds.push_back(m_handedOver);
    return true;
}

void SerialLink::onBytesWritten(qint64 count)
{
    m_written += count;
    while (!m_commandEnds.empty() && m_commandEnds.front() <= m_written)
        m_commandEnds.pop_front();
    emit bytesSent();
}

void SerialLink::forgetQueue()
{
    m_commandEnds.clear();
    m_handedOver = m_written = 0;
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    // Only a device that no longer delivers ends the connection: it vanished, or reading from it
    // fails (a pseudo-terminal whose other end has gone). A refused modem-line ioctl (as on a
    // pseudo-terminal) or a timeout does not.
    // clearError() itself reports NoError: answering that with another clearError() would keep
    // the event loop busy for as long as the port is open.
    if (!m_port.isOpen() || error == QSerialPort::NoError)
        return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) {
        m_port.clearError();
        // Bytes already handed over did not go out: the user must not take them as sent.
        if (error == QSerialPort::WriteError)
            emit writeFailed();
        return;
    }
    // What came before the device went away is still the controller's output: pass it on
    // instead of dropping it with the port.
    const QByteArray lastBytes = m_port.readAll();
    forgetQueue();
    m_port.close();
    m_port.clearError();
    m_claim.release();
    emit deviceLost(lastBytes);
}

QString openFailureReason(const QString &path, QSerialPort::SerialPortError error, const QString &qtMessage)
{
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || error == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(path))
        return QStringLiteral("Nie ma takiego urządzenia.");
    if (::access(native.constData(), R_OK | W_OK) != 0)
        return accessRefusedReason(path);
    if (error == QSerialPort::PermissionError || error == QSerialPort::OpenError)
        return deviceBusyReason(path);
    if (error == QSerialPort::UnsupportedOperationError)
        return QStringLiteral("To urządzenie nie jest portem szeregowym.");
    // Anything else: said in Polish, with the system's own words kept for whoever diagnoses it.
    return QStringLiteral("Nie udało się otworzyć portu szeregowego (komunikat systemu: %1).").arg(qtMessage);
}
