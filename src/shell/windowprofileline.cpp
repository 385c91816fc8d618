/*
 * Binds the profile engine's line to the window: what the connection and the reply router report
 * is passed on to ProfileLine, and the engine's requests go out to the session, the status panel,
 * the dialogs and the connection.
 */
#include "shell/windowprofileline.h"

#include "common/dialogs.h"
#include "common/session.h"
#include "control/statuspanel.h"
#include "replies/replyrouter.h"
#include "shell/connection.h"

WindowProfileLine::WindowProfileLine(Session &session, Dialogs &dialogs, Connection &connection, ReplyRouter &replies,
                                     StatusPanel *refresh, QObject *parent)
    : ProfileLine(parent)
    , m_session(session)
    , m_dialogs(dialogs)
    , m_connection(connection)
    , m_refresh(refresh)
{
    connect(&connection, &Connection::dataReceived, this, &ProfileLine::bytesArrived);
    connect(&connection, &Connection::lost, this, &ProfileLine::deviceLost);
    connect(&replies, &ReplyRouter::settingsDumped, this, &ProfileLine::settingsDumped);
    connect(&replies, &ReplyRouter::numbersRead, this, &ProfileLine::numbersListed);
    connect(&replies, &ReplyRouter::loginPrompted, this, &ProfileLine::loginPrompted);
}

bool WindowProfileLine::sendCommand(const SentCommand &command)
{
    return m_session.writeCommand(command);
}

void WindowProfileLine::pauseAutoRefresh(bool paused)
{
    // A QPointer reads null both when no panel was given and once the panel has been destroyed;
    // the hold is then skipped.
    if (m_refresh)
        m_refresh->holdAutoRefresh(paused);
}

bool WindowProfileLine::isHostBusy() const
{
    return m_dialogs.anyOpen();
}

QString WindowProfileLine::devicePath() const
{
    return m_connection.devicePath();
}
