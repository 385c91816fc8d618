/*
 * Decides where a run keeps its history of reads and writes, and turns each read or write into a
 * record there. historyChoice() settles the location from the command line and the environment,
 * and a CtlHistory takes that choice. recordRead() and recordWrite() both pass through ready(),
 * which opens the recorder at the first record, then name the unit with unitOf(), hand the facts
 * over and turn the outcome into a note with noteOf(). A history that does not open leaves
 * m_recorder null, and the later records of the run are then skipped.
 */
#include "line/historyrecording.h"

#include "line/invocation.h"
#include "line/portdiscovery.h"

#include "core/settingstext.h"
#include "history/historyrecorder.h"
#include "profile/loadedprofile.h"
#include "profile/profilereport.h"
#include "profile/profileverdict.h"

#include <QJsonArray>

namespace {

// The settings the read after the write reported, when it reported every field.
std::optional<SettingsRecord> settingsAfter(const ProfileResult &result)
{
    SettingsRecord after;
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        // One field without a reported value drops the whole record, so a partial set of settings
        // is never stored as the state after the write.
        const auto &reported = result.fields.value(i).reported;
        if (!reported)
            return std::nullopt;
        after.store(SettingsField(i), *reported);
    }
    return after;
}

} // namespace

const OptionDefinition kDatabaseOption{
    {QStringLiteral("database")},
    QStringLiteral("BAZA"),
    QStringLiteral("Historia konfiguracji w tej bazie: postgresql://użytkownik@serwer/baza (hasło z ~/.pgpass "
                   "albo PGPASSWORD, nigdy z adresu) albo plik SQLite. Bez tej opcji: zmienna VARDEX_DATABASE, "
                   "a bez niej plik historii tego użytkownika.")};
const OptionDefinition kNoHistoryOption{{QStringLiteral("no-history")}, {},
                                        QStringLiteral("Nie zapisuje tego przebiegu w historii konfiguracji.")};

// Fills choice and returns nothing on success. --no-history wins over --database: the location is
// then neither parsed nor refused.
std::optional<Failure> historyChoice(const Invocation &invocation, HistoryChoice &choice)
{
    // optionNames() holds only the options that were given, so a subcommand that does not define
    // no-history can be asked too; isSet() would warn about an undefined name.
    if (invocation.parser.optionNames().contains(QStringLiteral("no-history"))) {
        choice.enabled = false;
        return std::nullopt;
    }
    // The option counts as soon as it is given: the environment variable is not consulted even
    // when the value after --database is empty.
    const QString named = invocation.parser.isSet(QStringLiteral("database"))
                              ? invocation.parser.value(QStringLiteral("database"))
                              : qEnvironmentVariable("VARDEX_DATABASE");
    const ParsedLocation parsed = parseHistoryLocation(named);
    if (!parsed.location)
        return Failure{ExitStatus::Usage, parsed.error};
    choice.location = *parsed.location;
    return std::nullopt;
}

// The callback keeps a reference to invocation, which must therefore outlive this object.
CtlHistory::CtlHistory(const Invocation &invocation, const HistoryChoice &choice)
    : CtlHistory([&invocation](const QString &text) { invocation.complain(text); }, choice)
{
}

CtlHistory::CtlHistory(std::function<void(const QString &)> complain, const HistoryChoice &choice)
    : m_complain(std::move(complain)), m_choice(choice), m_program(programName()),
      m_serialOf([](const QString &device) { return portAt(device).serialNumber; })
{
}

// The serial number is preferred because a write can change the name setting but not the port's
// serial. Only without one is the unit known by its NAME field, made displayable.
UnitIdentity CtlHistory::unitOf(const QString &device, const SettingsRecord &settings) const
{
    const QString serial = m_serialOf(device);
    if (!serial.isEmpty())
        return {.kind = UnitIdentity::Kind::UsbSerial, .value = serial};
    return {.kind = UnitIdentity::Kind::Name, .value = displayText(settings.value(SettingsField::NAME))};
}

// Defined here, where HistoryRecorder is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
CtlHistory::~CtlHistory() = default;

// Opens the recorder on first use, so a run that records nothing never opens the history. False
// means that the caller has nothing to record to.
bool CtlHistory::ready()
{
    if (!m_choice.enabled)
        return false;
    if (!m_tried) {
        // Set before the attempt, whatever its result: a failed opening is complained about once
        // and not tried again for each record.
        m_tried = true;
        HistoryRecorder::Opened opened = HistoryRecorder::open(m_choice.location);
        if (!opened.recorder)
            m_complain(opened.error + QStringLiteral(" Historia nie będzie prowadzona w tym przebiegu."));
        else if (!opened.warning.isEmpty())
            m_complain(opened.warning);
        m_recorder = std::move(opened.recorder);
    }
    return m_recorder != nullptr;
}

// The status travels as an int because the header only declares HistoryRecorder and cannot name
// its nested enum. Call it only after ready() returned true: the spooled case reads the count from
// m_recorder.
QString CtlHistory::noteOf(int status, const QString &message)
{
    switch (HistoryRecorder::Outcome::Status(status)) {
    case HistoryRecorder::Outcome::Status::Kept:
        return {};
    case HistoryRecorder::Outcome::Status::Spooled:
        return QStringLiteral("historia w kolejce (%1 czeka na serwer)").arg(m_recorder->waitingInSpool());
    case HistoryRecorder::Outcome::Status::Failed:
        break;
    }
    return QStringLiteral("historii nie zapisano: ") + message;
}

// The note is also empty when the history is off or could not be opened; in the latter case
// ready() has already complained.
QString CtlHistory::recordRead(const QString &device, const SettingsSnapshot &snapshot)
{
    if (!ready())
        return {};
    const auto outcome = m_recorder->recordRead(RecordStamp::now(m_program, device), unitOf(device, snapshot.values),
                                                settingsDocument(snapshot, m_program));
    return noteOf(int(outcome.status), outcome.message);
}

QString CtlHistory::recordWrite(const QString &device, const LoadedProfile &profile, const ProfileReportContext &context,
                                const ProfileResult &result)
{
    if (!ready())
        return {};
    // The plan kept in the history is the "fields" array of the profile report, so record and
    // report describe the write in the same form.
    const QJsonObject report = profileReportObject(result, context);
    const WriteFacts facts{.profileName = profile.fileName,
                           .profileSha256 = QString::fromLatin1(profile.sha256),
                           .unitValuesSource = {},
                           .unitValuesRow = std::nullopt,
                           .plan = report.value(QStringLiteral("fields")).toArray(),
                           .verdict = unitHoldsProfile(result) ? QStringLiteral("pass") : QStringLiteral("fail")};
    // The unit as it was found before the write: a unit known by its name is known by the name
    // its read before had, whatever the write made of it.
    SettingsRecord before;
    for (const FieldPlan &field : result.plan.fields)
        before.store(field.field, field.current);
    // For example, a unit without a serial number, renamed from A to B by the profile, is recorded
    // here under A, which matches its earlier read.
    const UnitIdentity unit = unitOf(device, before);
    const RecordStamp stamp = RecordStamp::now(m_program, device);
    HistoryRecorder::Outcome outcome;
    if (const std::optional<SettingsRecord> after = settingsAfter(result)) {
        // readAt is the moment of recording, taken here because the result's fields are copied
        // without a time of their own.
        const SettingsSnapshot snapshot{.values = *after, .readAt = QDateTime::currentDateTime(), .program = {}};
        outcome = m_recorder->recordWrite(stamp, unit, facts, settingsDocument(snapshot, m_program));
    } else {
        // Without a complete read afterwards the write is still recorded, with its plan and
        // verdict but no settings document.
        outcome = m_recorder->recordWrite(stamp, unit, facts, std::nullopt);
    }
    return noteOf(int(outcome.status), outcome.message);
}
