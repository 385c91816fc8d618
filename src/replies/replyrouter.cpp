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
    // A dump that came short still says what the controller sent; one without its start does not.
    const bool dumped = reply.kind == Reply::Kind::SettingsDump && !reply.fields.isEmpty();
    if (!reply.error.isEmpty()) {
        emit replyRejected(reply.error);
        if (dumped)
            emit settingsDumped(SettingsDump(reply.content));
        return;
    }
    switch (reply.kind) {
    case Reply::Kind::LoginPrompt:
        emit loginPrompted();
        break;
    case Reply::Kind::SettingsDump:
        SETTINGS.storeDump(reply.fields);
        emit settingsRead(SETTINGS);
        emit settingsDumped(SettingsDump(reply.content));
        break;
    case Reply::Kind::StatusBlock:
        emit statusRead(reply.fields);
        break;
    case Reply::Kind::NumberList:
        emit numbersRead(reply.fields);
        break;
    }
}
