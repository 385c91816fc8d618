#pragma once

#include "core/sentcommand.h"
#include "link/portclaims.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class DeviceReturn;
class Dialogs;
class PortProbe;
class QWidget;
class SerialLink;

// The window's connection to the controller: opens and closes the serial link, offers to open it
// when a handler needs it (EnsureConnection) and writes what the handlers composed. Failures are
// reported to the user here, once each. The port is the window's in the program's registry of ports
// in use from its opening to its closing, and while a device lost is awaited, so that the bench
// station never takes it meanwhile; a port the station has is refused.
class Connection : public QObject {
    Q_OBJECT
public:
    // devicePath is asked at each opening; dialogs open over window, which also owns this object.
    Connection(Dialogs &dialogs, QWidget *window, std::function<QString()> devicePath);

    bool isOpen() const;
    // The device last opened (the one lost, when it went away).
    QString devicePath() const { return m_openedPath; }
    // Opens the device; a failure is shown in the error dialog. True when the port is open. It
    // ends the waiting for a lost device: the user has taken over.
    bool open();
    // Closes the port once every command queued has gone out, however long the line needs: the
    // event loop keeps running meanwhile, and after kProgressDelay a box shows how far it got,
    // with Cancel. When the user cancels or the device takes nothing for the stall limit (5 s),
    // what is left is dropped and the user told how many commands did not go out.
    void close();
    static constexpr std::chrono::milliseconds kProgressDelay{500};
    void setStallLimit(std::chrono::milliseconds limit) { m_stallLimit = limit; }

    // While the port is closed, asks whether to open it and does so on Yes. True when the
    // caller may write. While a lost device is awaited, nothing is asked: refusedWhileAway
    // comes, and false.
    bool EnsureConnection();

    // Whether a device lost is opened again by itself when it comes back (on by default).
    void setReconnecting(bool on);
    bool isReconnecting() const { return m_reconnecting; }
    // The device was lost and is waited for.
    bool isAwaitingDevice() const;
    // The USB serial number of the device open (or last opened); empty where it has none.
    QString openedSerialNumber() const { return m_openedSerialNumber; }
    // Tests give made-up serial numbers to pseudo-terminals; nullptr for the system's ports.
    void setPortProbe(const PortProbe *probe);
    // Writes the command's line as it is, in one piece. False when it did not reach the port (it
    // is closed, the device went away or refused it; the user has been told), while the port is
    // closing, or when the user declined to send the first command after a cut one.
    bool write(const SentCommand &command);

signals:
    void opened();
    void closed();
    // The device went away while open; its last bytes follow as dataReceived. When reconnecting,
    // it is awaited from now on (isAwaitingDevice).
    void lost();
    // The device lost came back and is open again (opened came just before); its path may have
    // changed (the same serial number on another port).
    void reconnected();
    // The waiting for a lost device ended without it: turned off, declined another device on its
    // path, or it could not be opened (the user has been told why).
    void awaitingEnded();
    // A handler wanted to write while the device is away.
    void refusedWhileAway();
    void dataReceived(const QByteArray &bytes);
    // command was just written to the open port.
    void written(const SentCommand &command);

private:
    enum class Drain { Sent, Cancelled, Stalled, Interrupted };
    Drain sendQueued();
    void tellUnsent(int commands, bool stalled);
    bool mayGoOnAfterCut();
    void onDeviceLost(const QByteArray &lastBytes);
    void reportWriteFailure();
    void onDeviceReturned(const QString &path);
    void askAboutOtherDevice(const QString &path, const QString &serialNumber);
    void stopAwaiting();
    void claimOpened(const QString &path);

    Dialogs &m_dialogs;
    QWidget *m_window;
    std::function<QString()> m_devicePath;
    SerialLink *m_link;
    DeviceReturn *m_return;
    bool m_reconnecting = true;
    QString m_openedPath;
    QString m_openedSerialNumber; // the USB serial number of the device opened, empty for none
    PortClaim m_claim; // the device open or awaited
    std::chrono::milliseconds m_stallLimit{std::chrono::seconds(5)};
    bool m_closing = false;
    // The device whose last command was cut when its port closed: it may hold the beginning of
    // a line, to which the next command would be glued.
    QString m_cutPath;
};
