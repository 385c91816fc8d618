#pragma once

#include "profile/profileline.h"

#include <QPointer>

class Connection;
class Dialogs;
class ReplyRouter;
class Session;
class StatusPanel;

// The profile engine's view of the window: commands through the session's one send path, their
// secrets masked in the console's marks, automatic refresh held off while it works, and the bytes
// and replies of the window's connection, heard after the reply router has read them.
class WindowProfileLine final : public ProfileLine {
    Q_OBJECT
public:
    WindowProfileLine(Session &session, Dialogs &dialogs, Connection &connection, ReplyRouter &replies,
                      StatusPanel *refresh, QObject *parent);

    bool sendCommand(const SentCommand &command) override;
    void pauseAutoRefresh(bool paused) override;
    bool isHostBusy() const override;
    QString devicePath() const override;

private:
    Session &m_session;
    Dialogs &m_dialogs;
    Connection &m_connection;
    QPointer<StatusPanel> m_refresh;
};
