#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// Which device a port was: its path, and the USB serial number where the port has one (empty
// for a pseudo-terminal or an adapter without one). The same serial number is the same device
// wherever it shows up; without one, the same path is.
struct DeviceIdentity {
    QString path;
    QString serialNumber;

    // Whether the device can be told when it comes back. A pseudo-terminal's own path
    // (/dev/pts/N) is not its identity: the kernel gives the number to whichever program asks
    // next. A link to one (a simulator's --link) is.
    bool isRecognisable() const;
};

// What the system tells of its serial ports, asked afresh each time.
class PortProbe {
public:
    virtual ~PortProbe() = default;
    // Whether something is at path now (a link is followed).
    virtual bool exists(const QString &path) const;
    // The USB serial number of the port at path; empty when it has none or none is known yet.
    virtual QString serialNumberAt(const QString &path) const;
    // Where a port with this serial number is now; empty when there is none.
    virtual QString pathOfSerialNumber(const QString &serialNumber) const;
};

DeviceIdentity identityOf(const QString &path, const PortProbe &probe);

// Waits for a device that went away to come back and opens it again, event-driven: the system's
// ports are looked at every kPollInterval, never blocking. The same device (see DeviceIdentity)
// is opened at once; a refused open is tried again for kGrace after the device appeared, since a
// fresh device node is not usable until udev has given it its group and ModemManager has let it
// go. Another device at the path is not taken unless the caller says so.
class DeviceReturn : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{200};
    static constexpr std::chrono::milliseconds kGrace{5000};

    // open tries to open the path given; it returns nothing on success, else why it failed.
    using Opener = std::function<std::optional<QString>(const QString &path)>;
    // Without a probe, the system's ports are asked.
    explicit DeviceReturn(Opener open, const PortProbe *probe = nullptr, QObject *parent = nullptr);

    // Asks this probe from now on (tests give made-up ports); nullptr for the system's.
    void setProbe(const PortProbe *probe);
    const PortProbe &probe() const { return *m_probe; }

    // Starts waiting for the device lost.
    void await(const DeviceIdentity &lost);
    void stop();
    bool isAwaiting() const { return m_awaiting; }
    // The answer to otherDevice: open it (then returned or gaveUp follows), or stop waiting.
    void takeOther(bool take);

signals:
    // The device is open again at path.
    void returned(const QString &path);
    // Another device is at the path the lost one had: the caller decides with takeOther. The
    // waiting pauses meanwhile.
    void otherDevice(const QString &path, const QString &serialNumber);
    // The device came back but could not be opened within the grace; the waiting has ended and
    // failure says why.
    void gaveUp(const QString &failure);

private:
    void look();
    // Tries path; true when the waiting has ended (opened, or given up).
    bool tryOpen(const QString &path);

    Opener m_open;
    const PortProbe *m_probe;
    DeviceIdentity m_lost;
    QTimer m_poll;
    QElapsedTimer m_seen; // since the device (or something at its path) appeared
    bool m_awaiting = false;
    bool m_asking = false;
};
