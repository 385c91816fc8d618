// The main window's door to the configuration history: it follows the unit connected.
#include "shell/formprogram.h"

#include "common/dialogs.h"
#include "core/settingstext.h"
#include "history/historylocation.h"
#include "historywindow/historywindow.h"
#include "replies/replyrouter.h"
#include "shell/connection.h"
#include "shell/windowprofileline.h"

void TFormProgram::MenuHistoryClick()
{
    if (!m_historyWindow) {
        // The same database as vardexctl's: VARDEX_DATABASE, else this user's history file.
        const ParsedLocation parsed = parseHistoryLocation(qEnvironmentVariable("VARDEX_DATABASE"));
        if (!parsed.location) {
            m_dialogs.error(this, parsed.error);
            return;
        }
        m_historyWindow = new HistoryWindow(m_session, *parsed.location, this);
        m_historyWindow->setProfileLine(
            new WindowProfileLine(m_session, m_dialogs, *m_connection, *m_replies, m_statusPanel, m_historyWindow));
        // A unit is its USB serial number, or its name where the port has none.
        connect(m_replies, &ReplyRouter::settingsRead, m_historyWindow, [this](const SettingsRecord &values) {
            const QString serial = m_connection->openedSerialNumber();
            m_historyWindow->followUnit(serial.isEmpty() ? displayText(values.value(SettingsField::NAME)) : serial);
        });
        connect(m_connection, &Connection::opened, m_historyWindow, [this] {
            if (const QString serial = m_connection->openedSerialNumber(); !serial.isEmpty())
                m_historyWindow->followUnit(serial);
        });
    }
    placeOnFirstShow(m_historyWindow);
    m_historyWindow->showWindow();
}
