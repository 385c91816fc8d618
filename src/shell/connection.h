#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Dialogs;
class QWidget;
class SerialLink;

// The window's connection to the controller: opens and closes the serial link, offers to open it
// when a handler needs it (EnsureConnection) and writes what the handlers composed. Failures are
// reported to the user here, once each.
class Connection : public QObject {
    Q_OBJECT
public:
    // devicePath is asked at each opening; dialogs open over window, which also owns this object.
    Connection(Dialogs &dialogs, QWidget *window, std::function<QString()> devicePath);

    bool isOpen() const;
    // The device last opened (the one lost, when it went away).
    QString devicePath() const { return m_openedPath; }
    // Opens the device; a failure is shown in the error dialog. True when the port is open.
    bool open();
    void close();

    // While the port is closed, asks whether to open it and does so on Yes. True when the
    // caller may write.
    bool EnsureConnection();
    // Writes the bytes as they are, in one piece. False when they did not reach the port (it is
    // closed, the device went away or refused them); the user has been told.
    bool write(const QByteArray &bytes);

signals:
    void opened();
    void closed();
    // The device went away while open. Its last bytes follow as dataReceived, then the user is
    // told.
    void lost();
    void dataReceived(const QByteArray &bytes);
    // bytes were just written to the open port.
    void written(const QByteArray &bytes);

private:
    void onDeviceLost(const QByteArray &lastBytes);
    void reportWriteFailure();

    Dialogs &m_dialogs;
    QWidget *m_window;
    std::function<QString()> m_devicePath;
    SerialLink *m_link;
    QString m_openedPath;
};
