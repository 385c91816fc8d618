// The main window's door to the configuration history: which database it goes to, the window's
// reads and writes recorded there off the window's thread, and "Historia konfiguracji", which
// follows the unit connected.
#include "shell/formprogram.h"

#include "common/dialogs.h"
#include "core/settingstext.h"
#include "history/historylocation.h"
#include "historywindow/historywindow.h"
#include "line/queuedhistory.h"
#include "settingsfile/settingsdocument.h"
#include "replies/replyrouter.h"
#include "shell/connection.h"
#include "shell/windowprofileline.h"

namespace {
const QString kDatabaseTitle = QStringLiteral("Baza historii");
const QString kDatabasePrompt = QStringLiteral(
    "Baza historii konfiguracji: adres postgresql://użytkownik@serwer/baza (hasło z pliku ~/.pgpass "
    "albo ze zmiennej PGPASSWORD, nigdy w adresie) albo ścieżka pliku SQLite.\n"
    "Puste: zmienna VARDEX_DATABASE, a bez niej plik historii tego użytkownika.");
} // namespace

WindowProfileLine *TFormProgram::newProfileLine(QObject *parent)
{
    auto *line = new WindowProfileLine(m_session, m_dialogs, *m_connection, *m_replies, m_statusPanel, parent);
    connect(line, &ProfileLine::profileWritten, this,
            [this, line](const LoadedProfile &profile, const ProfileReportContext &context, const ProfileResult &result) {
                m_recording->recordWrite(line->devicePath(), m_connection->openedSerialNumber(), profile, context,
                                         result);
            });
    return line;
}

void TFormProgram::wireHistoryRecording()
{
    startRecording();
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

void TFormProgram::startRecording()
{
    // The recording before keeps what it was handed, on its own thread, and then goes.
    if (m_recording)
        m_recording->retire();
    const ParsedLocation parsed = m_historySetting.location();
    // Off the window's thread a record waits for another program writing the history file as
    // long as vardexctl's would, rather than being lost.
    const HistoryChoice choice{.enabled = parsed.location.has_value(),
                               .location = parsed.location.value_or(HistoryLocation{})};
    m_recording = new QueuedHistory(choice, QStringLiteral("VardexTools " VARDEX_VERSION " (vardextools)"), this);
    connect(m_recording, &QueuedHistory::told, this, &TFormProgram::tellHistoryOnce);
    connect(m_recording, &QueuedHistory::recorded, this, [this] {
        if (m_historyWindow)
            m_historyWindow->recordsChanged();
    });
    if (!parsed.location)
        tellHistoryOnce(parsed.error + QStringLiteral(" Historia konfiguracji nie będzie prowadzona."));
}

void TFormProgram::stopRecording()
{
    // Every recording still at work keeps what it was handed before the window goes.
    for (QueuedHistory *recording : findChildren<QueuedHistory *>(Qt::FindDirectChildrenOnly)) {
        recording->disconnect(this);
        delete recording;
    }
    m_recording = nullptr;
}

void TFormProgram::recordRead(const SettingsSnapshot &snapshot)
{
    // The port's serial number as it is now: by the time the record is kept another port may be open.
    m_recording->recordRead(m_connection->devicePath(), m_connection->openedSerialNumber(), snapshot);
}

void TFormProgram::tellHistoryOnce(const QString &text)
{
    if (m_historyTold)
        return;
    m_historyTold = true;
    notify(text);
}

void TFormProgram::MenuHistoryDatabaseClick()
{
    const QString before = m_historySetting.named();
    const std::optional<QString> typed = m_dialogs.text(this, kDatabaseTitle, kDatabasePrompt, before);
    if (!typed || typed->trimmed() == before)
        return;
    if (const std::optional<QString> refused = m_historySetting.name(typed->trimmed())) {
        m_dialogs.error(this, *refused);
        return;
    }
    // From now on: the records, the history window and the next batch of the station.
    m_historyTold = false;
    startRecording();
    const ParsedLocation parsed = m_historySetting.location();
    if (m_historyWindow) {
        if (parsed.location) {
            m_historyWindow->setLocation(*parsed.location);
        } else {
            m_historyWindow->close();
            m_historyWindow->deleteLater();
            m_historyWindow = nullptr;
        }
    }
    if (parsed.location)
        notify(QStringLiteral("Baza historii: %1.").arg(parsed.location->displayName()));
}

void TFormProgram::MenuHistoryClick()
{
    if (!m_historyWindow) {
        const ParsedLocation parsed = m_historySetting.location();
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
