#include "link/devicereturn.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace {
// The ports' own device files, so that a path through a link (/dev/serial/by-id/…) meets them.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

const PortProbe &systemProbe()
{
    static const PortProbe probe;
    return probe;
}
} // namespace

bool PortProbe::exists(const QString &path) const
{
    return QFileInfo::exists(path);
}

QString PortProbe::serialNumberAt(const QString &path) const
{
    const QString device = canonical(path);
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        if (canonical(port.systemLocation()) == device)
            return port.serialNumber();
    return {};
}

QString PortProbe::pathOfSerialNumber(const QString &serialNumber) const
{
    if (serialNumber.isEmpty())
        return {};
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        if (port.serialNumber() == serialNumber)
            return port.systemLocation();
    return {};
}

bool DeviceIdentity::isRecognisable() const
{
    return !serialNumber.isEmpty() || !path.startsWith(QLatin1String("/dev/pts/"));
}

DeviceIdentity identityOf(const QString &path, const PortProbe &probe)
{
    return {path, probe.serialNumberAt(path)};
}

DeviceReturn::DeviceReturn(Opener open, const PortProbe *probe, QObject *parent)
    : QObject(parent)
    , m_open(std::move(open))
    , m_probe(probe ? probe : &systemProbe())
{
    m_poll.setInterval(kPollInterval);
    connect(&m_poll, &QTimer::timeout, this, &DeviceReturn::look);
}

void DeviceReturn::setProbe(const PortProbe *probe)
{
    m_probe = probe ? probe : &systemProbe();
}

void DeviceReturn::await(const DeviceIdentity &lost)
{
    m_lost = lost;
    m_awaiting = true;
    m_asking = false;
    m_seen.invalidate();
    m_poll.start();
}

void DeviceReturn::stop()
{
    m_awaiting = m_asking = false;
    m_poll.stop();
}

void DeviceReturn::look()
{
    if (!m_awaiting || m_asking)
        return;
    const bool atPath = m_probe->exists(m_lost.path);
    const QString serialAtPath = atPath ? m_probe->serialNumberAt(m_lost.path) : QString();
    QString same;
    if (atPath && serialAtPath == m_lost.serialNumber)
        same = m_lost.path;
    else if (!m_lost.serialNumber.isEmpty())
        same = m_probe->pathOfSerialNumber(m_lost.serialNumber);
    if (!same.isEmpty() || atPath) {
        if (!m_seen.isValid())
            m_seen.start();
    } else {
        m_seen.invalidate(); // gone again: its next appearance gets the whole grace
        return;
    }
    if (!same.isEmpty()) {
        tryOpen(same);
        return;
    }
    // Something is at the path that is not known to be the device. A fresh node may not tell
    // its serial number yet; once it has had the grace to, it is another device.
    if (serialAtPath.isEmpty() && m_seen.elapsed() < kGrace.count())
        return;
    m_asking = true;
    emit otherDevice(m_lost.path, serialAtPath);
}

bool DeviceReturn::tryOpen(const QString &path)
{
    const auto failure = m_open(path);
    if (!failure) {
        stop();
        emit returned(path);
        return true;
    }
    if (m_seen.isValid() && m_seen.elapsed() < kGrace.count())
        return false;
    stop();
    emit gaveUp(*failure);
    return true;
}

void DeviceReturn::takeOther(bool take)
{
    if (!m_awaiting)
        return;
    if (!take) {
        stop();
        return;
    }
    // Taken: it is the device waited for from now on.
    m_lost = identityOf(m_lost.path, *m_probe);
    m_asking = false;
    if (!tryOpen(m_lost.path))
        m_poll.start();
}
