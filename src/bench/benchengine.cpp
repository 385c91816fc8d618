#include "bench/benchengine.h"

#include "bench/benchtexts.h"
#include "core/settingstext.h"
#include "line/controllerline.h"
#include "line/historyrecording.h"
#include "line/portdiscovery.h"
#include "line/profilerun.h"
#include "line/unitoptions.h"
#include "files/newfile.h"
#include "history/history.h"
#include "link/portclaims.h"
#include "profile/profilereport.h"
#include "profile/profiletexts.h"
#include "profile/profileverdict.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <unistd.h>

namespace {

const QString kTableUsedUp = QStringLiteral("wszystkie wiersze tabeli wykorzystane");
const QString kRowNotClaimed = QStringLiteral("nie zarezerwowano wiersza tabeli w bazie historii (%1) — sprawdź połączenie z bazą");

using namespace std::chrono_literals;

constexpr auto kPoll = 200ms;
constexpr auto kHeldRetry = 500ms;
// ModemManager probes a new ttyACM device for a few seconds; past this, something else keeps it.
constexpr auto kHeldLimit = 30s;

// A unit's port as it appeared, claimed for the bench until the unit is done.
struct Arrival {
    QString path;
    PortClaim claim;
};

class Bench {
public:
    Bench(const BenchSetup &setup, const LoadedProfile &profile, BenchHost &host)
        : m_setup(setup), m_profile(profile), m_host(host),
          m_history([&host](const QString &text) { host.complain(text); }, setup.history), m_units(setup.units)
    {
    }

    BenchEnd run();

private:
    std::optional<Arrival> waitForArrival(QStringList &known);
    bool waitForDeparture(const QString &path);
    std::optional<Failure> open(ControllerLine &line, const QString &path);
    std::optional<Failure> openWhenFree(ControllerLine &line, const QString &path);
    BenchUnit takeUnit(const QString &path);
    void saveReport(BenchUnit &unit, const QDateTime &time, const QJsonObject &report);
    std::optional<Failure> rowOf(const BenchUnit &unit, int &row);
    std::optional<Failure> claimedRow(const BenchUnit &unit, int &row);

    const BenchSetup &m_setup;
    const LoadedProfile &m_profile;
    BenchHost &m_host;
    CtlHistory m_history;
    BenchTally m_tally;
    std::optional<BenchTable> m_units;
    std::unique_ptr<History> m_claims; // the database that gives out the table's rows
};

// The next port that was not there before (known: the ports seen, forgotten once they go), or
// nothing when the bench is to stop first. A port another part of this program has (the main
// window, also while it waits for its device to come back) is left alone until it goes, said once.
std::optional<Arrival> Bench::waitForArrival(QStringList &known)
{
    for (;;) {
        const QStringList present = benchPortsPresent(m_setup);
        for (const QString &path : present) {
            if (known.contains(path))
                continue;
            known.append(path);
            Arrival arrival{.path = path, .claim = {}};
            if (const auto holder = arrival.claim.take(PortHolder::Bench, path, portAt(path).serialNumber)) {
                m_host.complain(heldPortText(path, portHolderName(*holder)));
                continue;
            }
            return arrival;
        }
        known.removeIf([&](const QString &path) { return !present.contains(path); });
        if (!m_host.pause(kPoll))
            return std::nullopt;
    }
}

bool Bench::waitForDeparture(const QString &path)
{
    while (QFileInfo::exists(path)) {
        if (!m_host.pause(kPoll))
            return false;
    }
    return true;
}

std::optional<Failure> Bench::open(ControllerLine &line, const QString &path)
{
    line.setTimeout(m_setup.timeout);
    line.setLoginCode(m_setup.code, [this](const QString &warning) { m_host.complain(warning); });
    return line.open(path);
}

// A device that has just appeared may still be held by a program probing it (ModemManager): the
// open is tried again while the device is there, for a while.
std::optional<Failure> Bench::openWhenFree(ControllerLine &line, const QString &path)
{
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        auto failed = open(line, path);
        if (!failed || !QFileInfo::exists(path) || waited.elapsed() > std::chrono::milliseconds(kHeldLimit).count())
            return failed;
        if (!told) {
            const bool accessible = ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
            m_host.complain(accessible ? QStringLiteral("Port %1 jest zajęty przez inny program (np. ModemManager, "
                                                        "który sprawdza nowe urządzenia); ponawiam…")
                                             .arg(path)
                                       : failed->message + QStringLiteral("\nPonawiam…"));
            told = true;
        }
        if (!m_host.pause(kHeldRetry))
            return Failure{ExitStatus::Interrupted, QStringLiteral("Przerwano w oczekiwaniu na port %1.").arg(path)};
    }
}

// "20270104-031439-u07-PASS-<serial>.json": when, which unit, its verdict, and its USB serial
// number (or its port, when it has none), so that a folder of reports reads as the bench's log.
QString reportFileName(const QString &directory, const BenchUnit &unit, const QDateTime &time)
{
    const QString who = unit.serialNumber.isEmpty() ? QFileInfo(unit.path).fileName() : unit.serialNumber;
    QString safe;
    for (const QChar c : who)
        safe += c.isLetterOrNumber() && c.unicode() < 0x80 ? c : (c == u'-' || c == u'_' ? c : u'_');
    return QDir(directory).filePath(QStringLiteral("%1-%2-%3-%4.json")
                                        .arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss")), unitTag(unit.number),
                                             unit.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"), safe));
}

// The report of every unit the bench takes, whatever became of it; a report that cannot be saved
// fails the unit.
void Bench::saveReport(BenchUnit &unit, const QDateTime &time, const QJsonObject &report)
{
    if (m_setup.reports.isEmpty())
        return;
    QJsonObject document = report;
    document.insert(QStringLiteral("exitStatus"), unit.exitStatus);
    // A new file whatever is in the folder: a name taken (planted) gives way to the next.
    const CreatedFile created = createNewPrivateFile(reportFileName(m_setup.reports, unit, time),
                                                     QJsonDocument(document).toJson(QJsonDocument::Indented));
    if (created.error) {
        m_host.complain(*created.error);
        unit.pass = false;
        unit.reportError = *created.error;
        if (unit.exitStatus == exitCode(ExitStatus::Success))
            unit.exitStatus = exitCode(ExitStatus::Refused);
        unit.failText = QStringLiteral("raportu nie zapisano — sprawdź katalog raportów");
    } else {
        unit.reportFile = created.fileName;
    }
}

// Why a unit was not written to, as a report names it.
QString unwrittenOutcome(ExitStatus status)
{
    switch (status) {
    case ExitStatus::Device:
        return QStringLiteral("device-error");
    case ExitStatus::Login:
        return QStringLiteral("login-failed");
    case ExitStatus::NoAnswer:
        return QStringLiteral("no-answer");
    case ExitStatus::Interrupted:
        return QStringLiteral("cancelled");
    case ExitStatus::Refused:
        return QStringLiteral("refused");
    default:
        return QStringLiteral("failed");
    }
}

// The unit's row: with a history database, the one the database lets it claim, so that benches
// sharing the database never give a row twice; without one, as this bench's record of used rows says.
std::optional<Failure> Bench::rowOf(const BenchUnit &unit, int &row)
{
    if (m_setup.history.enabled)
        return claimedRow(unit, row);
    const std::optional<int> free = rowForUnit(m_units->table, m_units->used, unit.serialNumber);
    if (!free)
        return Failure{ExitStatus::Refused, kTableUsedUp};
    row = *free;
    return std::nullopt;
}

std::optional<Failure> Bench::claimedRow(const BenchUnit &unit, int &row)
{
    if (!m_claims) {
        History::Opened opened = History::open(m_setup.history.location);
        if (!opened.history)
            return Failure{ExitStatus::Refused, kRowNotClaimed.arg(opened.error)};
        m_claims = std::move(opened.history);
    }
    // A unit without a USB serial number cannot be known again: its claim is its own, once.
    const UnitIdentity who = !unit.serialNumber.isEmpty()
                                 ? UnitIdentity{.kind = UnitIdentity::Kind::UsbSerial, .value = unit.serialNumber}
                                 : UnitIdentity{.kind = UnitIdentity::Kind::Name,
                                                .value = QStringLiteral("%1 %2 %3").arg(unitTag(unit.number), unit.path,
                                                                                         unit.time.toString(Qt::ISODateWithMs))};
    const UnitTable &table = m_units->table;
    const QString sha256 = QString::fromLatin1(table.sha256);
    const QString name = QFileInfo(m_units->fileName).fileName();
    // Rows named for a USB serial go to that unit alone; the rest to any unit, first free first.
    QList<std::optional<int>> tries;
    bool bound = false;
    for (int i = 0; i < table.rows.size(); ++i) {
        const QString &serial = table.rows[i].usbSerial;
        bound = bound || !serial.isEmpty();
        if (!serial.isEmpty() && serial == unit.serialNumber)
            tries = {i + 1};
    }
    if (tries.isEmpty() && !bound)
        tries = {std::nullopt};
    for (int i = 0; tries.isEmpty() && i < table.rows.size(); ++i) {
        if (table.rows[i].usbSerial.isEmpty())
            tries.append(i + 1);
    }
    for (const std::optional<int> &preferred : tries) {
        const RowClaim claim = m_claims->claimRow(sha256, name, int(table.rows.size()), who, preferred);
        if (!claim.error.isEmpty()) {
            m_claims.reset(); // opened again for the next unit: the server may be back
            return Failure{ExitStatus::Refused, kRowNotClaimed.arg(claim.error)};
        }
        if (claim.row) {
            row = *claim.row;
            return std::nullopt;
        }
    }
    return Failure{ExitStatus::Refused, kTableUsedUp};
}

BenchUnit Bench::takeUnit(const QString &path)
{
    BenchUnit unit;
    unit.number = ++m_tally.units;
    unit.path = path;
    const PortInfo port = portAt(path);
    unit.usb = port.usb;
    unit.serialNumber = port.serialNumber;
    unit.identity = usbIdentityText(port);
    if (!unit.serialNumber.isEmpty()) {
        unit.earlierUnit = m_tally.unitOfSerial.value(unit.serialNumber);
        if (!unit.earlierUnit)
            m_tally.unitOfSerial.insert(unit.serialNumber, unit.number);
    }
    m_host.unitTaken(unit.number, path);
    // Described now: a unit that fails at once may be gone before its report is made.
    const ProfileReportContext context = reportContext(m_profile, path);
    unit.time = context.time;
    const auto failed = [&](const Failure &failure) {
        unit.message = failure.message;
        unit.failText = failure.message;
        unit.outcome = unwrittenOutcome(failure.status);
        unit.exitStatus = exitCode(failure.status);
        unit.interrupted = failure.status == ExitStatus::Interrupted;
        saveReport(unit, context.time, unwrittenReportObject(context, unit.outcome, failure.message));
        return unit;
    };

    // Its row: bound to its serial, had before, or the next unused one.
    UnitValues values;
    if (m_units) {
        if (auto failure = rowOf(unit, unit.row))
            return failed(*failure);
        values = m_units->table.rows[unit.row - 1];
    }
    ProfileSelection own{.choices = m_setup.choices, .skips = m_setup.skips};
    const LoadedProfile unitProfile = profileForUnit(m_profile, values, own);

    ControllerLine line(PortHolder::Bench);
    if (auto failure = openWhenFree(line, path))
        return failed(*failure);
    SettingsRecord current;
    if (auto failure = line.readSettings(current))
        return failed(*failure);
    unit.name = displayText(current.value(SettingsField::NAME));
    const QString readNote =
        m_history.recordRead(path, {.values = current, .readAt = QDateTime::currentDateTime(), .program = {}});
    ProfilePlan plan;
    if (auto failure = planForUnit(line, current, unitProfile, own, values, plan))
        return failed(*failure);
    const ProfileResult result =
        writeProfile(line, plan, m_setup.pace, [this](const QString &text) { m_host.step(text); });
    const QString writeNote = m_history.recordWrite(path, m_profile, context, result);
    unit.historyNote = writeNote.isEmpty() ? readNote : writeNote;
    unit.pass = unitHoldsProfile(result);
    unit.interrupted = result.outcome == WriteOutcome::Cancelled;
    const QList<FailingField> failing = failingFields(result);
    unit.failing = failingJson(failing);
    for (const FailingField &field : failing)
        unit.failingFields.append(QString::fromLatin1(kSettingsFields[int(field.field)].name));
    unit.outcome = outcomeId(result.outcome);
    unit.exitStatus = exitCode(exitStatusOf(result));
    unit.message = result.message;
    unit.failText = unitFailText(result);
    if (const auto &name = result.field(SettingsField::NAME).reported)
        unit.name = displayText(*name);
    QJsonObject report = profileReportObject(result, context);
    if (m_units) {
        report.insert(QStringLiteral("unitValues"), unitValuesObject(values, unit.row, m_units->table.secret));
        // The row is given out once its write has begun, whatever came of it.
        noteUsedRow(m_units->used, {.row = unit.row,
                                    .usbSerial = unit.serialNumber,
                                    .name = unit.name,
                                    .time = unit.time,
                                    .verdict = unit.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")});
        if (const auto error = saveUsedRows(m_units->fileName, m_units->used)) {
            m_host.complain(*error);
            unit.pass = false;
            if (unit.exitStatus == exitCode(ExitStatus::Success))
                unit.exitStatus = exitCode(ExitStatus::Refused);
            unit.failText = QStringLiteral("nie zapisano, który wiersz tabeli dostała — sprawdź plik %1")
                                .arg(usedFileName(m_units->fileName));
        }
    }
    saveReport(unit, context.time, report);
    return unit;
}

BenchEnd Bench::run()
{
    // Controllers already there when the bench starts are not taken, unless the one port is given.
    QStringList known = m_setup.device.isEmpty() ? benchPortsPresent(m_setup) : QStringList{};
    if (!known.isEmpty())
        m_host.complain(leftAloneText(known));
    BenchEnd end;
    for (;;) {
        m_host.waiting();
        std::optional<Arrival> arrival = waitForArrival(known);
        if (!arrival)
            break;
        const QString path = arrival->path;
        BenchUnit unit = takeUnit(path);
        arrival->claim.release();
        if (unit.pass)
            ++m_tally.passed;
        else
            m_tally.failed.append(unit.number);
        // A unit that went during its write is not asked to go.
        unit.stillPlugged = QFileInfo::exists(path);
        m_host.unitDone(unit, m_tally);
        if (unit.interrupted) {
            end.interrupted = true;
            break;
        }
        if (unit.stillPlugged)
            m_host.unplugAsked(unit);
        if (!waitForDeparture(path))
            break;
    }
    end.tally = m_tally;
    end.exitStatus = exitCode(end.interrupted            ? ExitStatus::Interrupted
                              : m_tally.failed.isEmpty() ? ExitStatus::Success
                                                         : ExitStatus::Difference);
    return end;
}

} // namespace

std::optional<Failure> openBenchTable(const QString &fileName, BenchTable &table,
                                      const std::function<void(const QString &)> &warn)
{
    std::optional<UnitTable> loaded;
    if (auto failed = loadCheckedUnitTable(fileName, loaded, warn))
        return failed;
    const LoadedUsedRows used = loadUsedRows(fileName, loaded->sha256);
    if (!used.used)
        return Failure{ExitStatus::Usage, used.error};
    table = BenchTable{.fileName = fileName, .table = *loaded, .used = *used.used};
    return std::nullopt;
}

QStringList benchPortsPresent(const BenchSetup &setup)
{
    if (!setup.device.isEmpty())
        return QFileInfo::exists(setup.device) ? QStringList{setup.device} : QStringList{};
    QStringList paths;
    for (const PortInfo &port : candidatePorts(setup.portPattern))
        paths.append(port.path);
    return paths;
}

BenchEnd runBenchLoop(const BenchSetup &setup, const LoadedProfile &profile, BenchHost &host)
{
    Bench bench(setup, profile, host);
    return bench.run();
}
