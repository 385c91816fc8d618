/*
 * Gathers serial devices from the system's list and from a shell glob into PortInfo records, and
 * picks the one to talk to. choosePort works on what candidatePorts keeps of listPorts, which
 * merges the two sources; portAt goes the other way, from a path the caller already has to the
 * identity of the device behind it. Nothing is kept between calls, so each call enumerates the
 * ports afresh.
 */
#include "line/portdiscovery.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <glob.h>
#include <sys/stat.h>

namespace {

PortInfo fromSystem(const QSerialPortInfo &info)
{
    PortInfo port;
    port.path = info.systemLocation();
    port.resolvedPath = port.path;
    // Both identifiers are required, since usbIdentityText prints them as a pair and
    // controllerLike below rests on this flag.
    port.usb = info.hasVendorIdentifier() && info.hasProductIdentifier();
    port.vendorId = info.vendorIdentifier();
    port.productId = info.productIdentifier();
    port.serialNumber = info.serialNumber();
    port.manufacturer = info.manufacturer();
    port.description = info.description();
    port.controllerLike = port.usb && info.portName().startsWith(QLatin1String("ttyACM"));
    return port;
}

bool isCharacterDevice(const QString &path)
{
    // stat follows symbolic links, so a link to a tty passes, while a dangling link, a directory
    // or a plain file does not.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

QStringList globbed(const QString &pattern)
{
    QStringList paths;
    glob_t found{};
    // A pattern that matches nothing also gives a nonzero result and so an empty list. found
    // starts zeroed, which keeps the globfree below valid in either case.
    if (::glob(QFile::encodeName(pattern).constData(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            paths.append(QFile::decodeName(found.gl_pathv[i]));
    }
    ::globfree(&found);
    return paths;
}

} // namespace

QList<PortInfo> listPorts(const QString &pattern)
{
    QList<PortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(fromSystem(info));
    if (pattern.isEmpty())
        return ports;
    for (const QString &path : globbed(pattern)) {
        if (!isCharacterDevice(path))
            continue;
        const QString resolved = QFileInfo(path).canonicalFilePath();
        // Compared by path and not by device: a link to a listed port is another name the user may
        // want, so it gets an entry of its own.
        const auto listed = std::find_if(ports.cbegin(), ports.cend(), [&](const PortInfo &port) {
            return port.path == path;
        });
        if (listed != ports.cend())
            continue;
        PortInfo port;
        // The same device under another name: its USB identity is copied, and only the path fields
        // and the flag below are replaced.
        const auto same = std::find_if(ports.cbegin(), ports.cend(), [&](const PortInfo &p) {
            return p.resolvedPath == resolved;
        });
        if (same != ports.cend())
            port = *same;
        port.path = path;
        port.resolvedPath = resolved;
        port.controllerLike = false;
        ports.append(port);
    }
    return ports;
}

QList<PortInfo> candidatePorts(const QString &pattern)
{
    QList<PortInfo> candidates;
    // The pattern is expanded again because PortInfo does not record a match: a listed
    // /dev/ttyUSB0 that the pattern names is not controllerLike, yet must count here.
    const QStringList matched = pattern.isEmpty() ? QStringList() : globbed(pattern);
    for (const PortInfo &port : listPorts(pattern)) {
        if (port.controllerLike || matched.contains(port.path))
            candidates.append(port);
    }
    return candidates;
}

ChosenPort choosePort(const QString &pattern)
{
    const QList<PortInfo> candidates = candidatePorts(pattern);
    if (candidates.size() == 1)
        return {candidates.first(), std::nullopt};
    QStringList lines;
    for (const PortInfo &port : listPorts(pattern)) {
        const QString identity = usbIdentityText(port);
        lines.append(QStringLiteral("  ") + port.path + (identity.isEmpty() ? QString() : QStringLiteral("  ") + identity));
    }
    const QString present = lines.isEmpty() ? QStringLiteral("Nie ma żadnego portu szeregowego.")
                                             : QStringLiteral("Porty szeregowe:\n") + lines.join(u'\n');
    // No candidate is a device failure, several are a usage failure that naming one settles. Both
    // texts go into a single arg call, so a %2 inside the pattern is not taken for a place marker.
    if (candidates.isEmpty())
        return {std::nullopt,
                Failure{ExitStatus::Device,
                        QStringLiteral("Nie znaleziono sterownika (urządzenia ttyACM z identyfikatorem USB%1); "
                                       "wskaż port opcją -d.\n%2")
                            .arg(pattern.isEmpty() ? QString() : QStringLiteral(" ani portu pasującego do ") + pattern,
                                 present)}};
    QStringList paths;
    for (const PortInfo &port : candidates)
        paths.append(port.path);
    return {std::nullopt, Failure{ExitStatus::Usage,
                                  QStringLiteral("Sterownik może być na kilku portach (%1); wskaż jeden opcją -d.\n%2")
                                      .arg(paths.join(QLatin1String(", ")), present)}};
}

PortInfo portAt(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        // The system lists the device itself, so a link given as path is found through resolved;
        // the caller's own name is then put back into path.
        if (info.systemLocation() == path || info.systemLocation() == resolved) {
            PortInfo port = fromSystem(info);
            port.path = path;
            return port;
        }
    }
    PortInfo port;
    port.path = path;
    port.resolvedPath = resolved;
    return port;
}

QString usbIdentityText(const PortInfo &port)
{
    if (!port.usb)
        return {};
    // Each number is padded to four hex digits: 0x36 is shown as 0036.
    QString text = QStringLiteral("%1:%2")
                       .arg(port.vendorId, 4, 16, QLatin1Char('0'))
                       .arg(port.productId, 4, 16, QLatin1Char('0'));
    if (!port.serialNumber.isEmpty())
        text += QStringLiteral(" SN ") + port.serialNumber;
    if (!port.manufacturer.isEmpty())
        text += QStringLiteral(" (%1)").arg(port.manufacturer);
    return text;
}
