#pragma once

#include "common/session.h"
#include "replies/replyrouter.h"
#include "shell/connection.h"

// The session every page of the window talks through: the window's connection, its dialogs and
// the settings the reply router holds.
class DeviceSession final : public Session {
public:
    DeviceSession(Connection &connection, Dialogs &dialogs, const ReplyRouter &replies)
        : m_connection(connection)
        , m_dialogs(dialogs)
        , m_replies(replies)
    {}

    bool EnsureConnection() override { return m_connection.EnsureConnection(); }
    Dialogs &dialogs() override { return m_dialogs; }
    const SettingsRecord &settings() const override { return m_replies.settings(); }

private:
    bool WriteData(const SentCommand &command) override { return m_connection.write(command); }

    Connection &m_connection;
    Dialogs &m_dialogs;
    const ReplyRouter &m_replies;
};
