// The main window's door to the configuration history: it follows the unit connected.
#include "shell/formprogram.h"

#include "common/dialogs.h"
#include "core/settingstext.h"
#include "history/historylocation.h"
#include "historywindow/historywindow.h"
#include "line/historyrecording.h"
#include "settingsfile/settingsdocument.h"
#include "replies/replyrouter.h"
#include "shell/connection.h"
#include "shell/windowprofileline.h"

namespace {
// A record waits no longer than this for another program writing the history file: the window's
// events are not held up for it.
constexpr std::chrono::milliseconds kRecordBusyTimeout{250};
} // namespace

WindowProfileLine *TFormProgram::newProfileLine(QObject *parent)
{
    auto *line = new WindowProfileLine(m_session, m_dialogs, *m_connection, *m_replies, m_statusPanel, parent);
    connect(line, &ProfileLine::profileWritten, this,
            [this, line](const LoadedProfile &profile, const ProfileReportContext &context, const ProfileResult &result) {
                if (const QString note = m_recording->recordWrite(line->devicePath(), profile, context, result);
                    !note.isEmpty())
                    tellHistoryOnce(QStringLiteral("Historia konfiguracji: %1.").arg(note));
            });
    return line;
}

void TFormProgram::wireHistoryRecording()
{
    // The database vardexctl records in: VARDEX_DATABASE, else this user's history file.
    const ParsedLocation parsed = parseHistoryLocation(qEnvironmentVariable("VARDEX_DATABASE"));
    HistoryChoice choice{.enabled = parsed.location.has_value(), .location = parsed.location.value_or(HistoryLocation{})};
    choice.location.busyTimeout = kRecordBusyTimeout;
    m_recording = std::make_unique<CtlHistory>([this](const QString &text) { tellHistoryOnce(text); }, choice);
    if (!parsed.location)
        tellHistoryOnce(parsed.error + QStringLiteral(" Historia konfiguracji nie będzie prowadzona."));
    m_recording->setProgram(QStringLiteral("VardexTools " VARDEX_VERSION " (vardextools)"));
    m_recording->setSerialSource([this](const QString &) { return m_connection->openedSerialNumber(); });
    connect(m_connection, &Connection::opened, this, [this] { m_settingsReadHere = false; });
    connect(m_replies, &ReplyRouter::settingsRead, this, [this](const SettingsRecord &values) {
        m_settingsReadHere = true;
        recordRead({.values = values, .readAt = QDateTime::currentDateTime(), .program = {}});
    });
    // The number list after a read completes it; one without a read of the settings before it
    // on this connection could belong to another unit.
    connect(m_replies, &ReplyRouter::numbersRead, this, [this](const QList<QByteArray> &numbers) {
        if (m_settingsReadHere)
            recordRead({.values = m_replies->settings(), .readAt = QDateTime::currentDateTime(), .program = {},
                        .numbers = QByteArrayList(numbers)});
    });
}

void TFormProgram::recordRead(const SettingsSnapshot &snapshot)
{
    if (const QString note = m_recording->recordRead(m_connection->devicePath(), snapshot); !note.isEmpty())
        tellHistoryOnce(QStringLiteral("Historia konfiguracji: %1.").arg(note));
}

void TFormProgram::tellHistoryOnce(const QString &text)
{
    if (m_historyTold)
        return;
    m_historyTold = true;
    notify(text);
}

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
        m_historyWindow->setProfileLine(newProfileLine(m_historyWindow));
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
