/*
 * Feeds the console's bytes to one long-lived interpreter and turns each reply it returns into a
 * signal, an error taking precedence over the reply's kind.
 */
#include "replies/replyrouter.h"

#include "console/consolebuffer.h"

ReplyRouter::ReplyRouter(const ConsoleBuffer &console, QObject *parent)
    : QObject(parent)
    , m_console(console)
{}

void ReplyRouter::MemoChange()
{
    for (const Reply &reply : m_interpreter.read(m_console.bytes()))
        announce(reply);
}

void ReplyRouter::announce(const Reply &reply)
{
    if (!reply.error.isEmpty()) {
        emit replyRejected(reply.error);
        return;
    }
    switch (reply.kind) {
    case Reply::Kind::LoginPrompt:
        emit loginPrompted();
        break;
    case Reply::Kind::SettingsDump:
        // Stored before the signal goes out, so a directly connected slot that calls settings()
        // sees the new dump.
        SETTINGS.storeDump(reply.fields);
        emit settingsRead(SETTINGS);
        break;
    case Reply::Kind::StatusBlock:
        emit statusRead(reply.fields);
        break;
    case Reply::Kind::NumberList:
        emit numbersRead(reply.fields);
        break;
    }
}
