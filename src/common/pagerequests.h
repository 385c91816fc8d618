#pragma once

class Session;

// The requests for the controller's data, each the guard and then one command; the reply router
// announces the answers.

// A new settings snapshot ("setread"); false when nothing was sent.
bool READSETTINGSPROTECT(Session &session);
// The input/output status ("inpread").
void requestStatus(Session &session);
// The phone-number list ("numread=1").
void requestNumbers(Session &session);

// What a page shows of the controller's data, asked for again each time the page is shown.
enum class PageData {
    Nothing,
    SettingsAndStatus, // the snapshot, then the status (each with its own guard)
    Settings,
    Numbers,
};

void requestPageData(Session &session, PageData data);
