// The reply interpreter's side of the main window: what a recognised reply changes, and the
// requests that fetch the data a page shows.
#include "control/outputspanel.h"
#include "core/replyinterpreter.h"
#include "replies/statuspanel.h"
#include "settings/generalsettingspage.h"
#include "settings/gsmsettingspage.h"
#include "settings/numberspage.h"
#include "shell/consoleview.h"
#include "shell/dialogs.h"
#include "shell/formprogram.h"

#include <QLineEdit>
#include <QTabWidget>

void TFormProgram::MemoChange()
{
    m_memoView->scrollToEnd();
    applyReply(interpretTail(m_memo.bytes()));
}

// An error ends the handling before the kind is looked at, so a rejected reply leaves SETTINGS and
// the pages as they were.
void TFormProgram::applyReply(const Reply &reply)
{
    if (!reply.error.isEmpty()) {
        m_dialogs.error(this, reply.error);
        return;
    }
    switch (reply.kind) {
    case Reply::Kind::Nothing:
        break;
    case Reply::Kind::LoginPrompt:
        zalogujClick();
        break;
    case Reply::Kind::SettingsDump:
        // The dump has to be stored first: the three fields below are filled from SETTINGS, not
        // from the reply.
        SETTINGS.storeDump(reply.fields);
        m_gsm->showGprs(splitGprs(SETTINGS.value(SettingsField::GPRSAPN)));
        m_general->EdURL->setText(SETTINGS.text(SettingsField::HTTPURL));
        m_outputs->EdTime1->setText(SETTINGS.text(SettingsField::TIME));
        break;
    case Reply::Kind::StatusBlock:
        // One status block feeds two views, and both receive the full field list.
        m_statusPanel->showStatus(reply.fields);
        m_outputs->showOutputs(reply.fields);
        break;
    case Reply::Kind::NumberList:
        m_numbers->showNumbers(reply.fields);
        break;
    }
}

void TFormProgram::READSETTINGSPROTECT()
{
    sendCommand("setread");
}

void TFormProgram::odswiezClick()
{
    sendCommand("inpread");
}

// Asks only for what the newly chosen page shows; the fields themselves are filled in applyReply.
// Pages not named here send nothing.
void TFormProgram::PageControlChange()
{
    switch (m_pageControl->currentIndex()) {
    case kPageControlPanel:
        // This page needs both requests: EdTime1 is filled from a settings dump, the status grid
        // and the outputs from a status block.
        READSETTINGSPROTECT();
        odswiezClick();
        break;
    case kPageEvents:
    case kPageGeneral:
    case kPageGsm:
        READSETTINGSPROTECT();
        break;
    case kPageNumbers:
        sendCommand("numread=1");
        break;
    default:
        break;
    }
}
