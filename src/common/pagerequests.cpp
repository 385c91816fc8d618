/*
 * Sends the read commands that fill a page, chosen by the PageData it asks for. Each request goes
 * out through the session's sendCommand; nothing here waits for or handles a reply.
 */
#include "common/pagerequests.h"

#include "common/session.h"
#include "core/commands.h"

bool READSETTINGSPROTECT(Session &session)
{
    // Passes on sendCommand's result, which requestStatus and requestNumbers drop.
    return session.sendCommand(settingsReadCommand());
}

void requestStatus(Session &session)
{
    session.sendCommand(statusReadCommand());
}

void requestNumbers(Session &session)
{
    session.sendCommand(numberListReadCommand());
}

void requestPageData(Session &session, PageData data)
{
    switch (data) {
    case PageData::Nothing:
        break;
    case PageData::SettingsAndStatus:
        // The settings command is sent first, and the status command follows whatever the first
        // returned.
        READSETTINGSPROTECT(session);
        requestStatus(session);
        break;
    case PageData::Settings:
        READSETTINGSPROTECT(session);
        break;
    case PageData::Numbers:
        requestNumbers(session);
        break;
    }
}
