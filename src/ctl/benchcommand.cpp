// vardexctl bench: the production loop. Each controller that appears gets the profile, is verified
// and reported on, and the bench waits for it to go before it takes the next one.
#include "ctl/controllerline.h"
#include "ctl/historyrecording.h"
#include "ctl/interruption.h"
#include "ctl/portdiscovery.h"
#include "ctl/profilerun.h"
#include "ctl/standardoutput.h"
#include "ctl/subcommands.h"
#include "ctl/terminaltext.h"
#include "ctl/unitoptions.h"

#include "core/isotime.h"
#include "core/settingstext.h"
#include "files/newfile.h"
#include "profile/profiletexts.h"
#include "units/unitsused.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <unistd.h>

namespace {

const QString kTableUsedUp = QStringLiteral("wszystkie wiersze tabeli wykorzystane");

using namespace std::chrono_literals;

constexpr auto kPoll = 200ms;
constexpr auto kHeldRetry = 500ms;
// ModemManager probes a new ttyACM device for a few seconds; past this, something else keeps it.
constexpr auto kHeldLimit = 30s;

struct Tally {
    int units = 0;
    int passed = 0;
    QList<int> failed; // the numbers of the units that failed
    QHash<QString, int> unitOfSerial; // USB serial number: the unit it first was in this run
};

// One unit's line: what it is, and PASS or FAIL with why.
struct UnitReport {
    int number = 0;
    PortInfo port;
    int earlierUnit = 0; // the same USB serial number was this unit before; 0: new
    QString name;
    bool pass = false;
    bool interrupted = false;
    QDateTime time; // when the bench took it
    QJsonArray failing; // {field, result} of each field that failed
    QString outcome;    // how the write ended, or why nothing was written: a stable identifier
    ExitStatus status = ExitStatus::Success; // what apply would have exited with
    QString reportError;
    QString message;
    QString failText; // the reason and what to do, in a few words
    QString reportFile;
    QString historyNote; // the history waits for its server, or was not kept
    int row = 0;         // the row of the table of unit values it got; 0: none
};

// --units: the table and which of its rows went to which unit so far.
struct BenchTable {
    QString fileName;
    UnitTable table;
    UsedRows used;
};

// The controllers there are now: the one given, or those discovery finds.
QStringList presentPorts(const Invocation &invocation)
{
    if (!invocation.common.device.isEmpty())
        return QFileInfo::exists(invocation.common.device) ? QStringList{invocation.common.device} : QStringList{};
    QStringList paths;
    for (const PortInfo &port : candidatePorts(invocation.common.portPattern))
        paths.append(port.path);
    return paths;
}

// The next port that was not there before (known: the ports seen, forgotten once they go), or
// nothing when Ctrl+C came first.
std::optional<QString> waitForArrival(const Invocation &invocation, QStringList &known)
{
    for (;;) {
        const QStringList present = presentPorts(invocation);
        for (const QString &path : present) {
            if (!known.contains(path)) {
                known.append(path);
                return path;
            }
        }
        known.removeIf([&](const QString &path) { return !present.contains(path); });
        if (!Interruption::pause(kPoll))
            return std::nullopt;
    }
}

bool waitForDeparture(const QString &path)
{
    while (QFileInfo::exists(path)) {
        if (!Interruption::pause(kPoll))
            return false;
    }
    return true;
}

// A device that has just appeared may still be held by a program probing it (ModemManager): the
// open is tried again while the device is there, for a while.
std::optional<Failure> openWhenFree(const Invocation &invocation, ControllerLine &line, const QString &path)
{
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        auto failed = invocation.openAt(line, path);
        if (!failed || !QFileInfo::exists(path) || waited.elapsed() > std::chrono::milliseconds(kHeldLimit).count())
            return failed;
        if (!told) {
            const bool accessible = ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
            invocation.complain(accessible ? QStringLiteral("Port %1 jest zajęty przez inny program (np. ModemManager, "
                                                            "który sprawdza nowe urządzenia); ponawiam…")
                                                 .arg(path)
                                           : failed->message + QStringLiteral("\nPonawiam…"));
            told = true;
        }
        if (!Interruption::pause(kHeldRetry))
            return Failure{ExitStatus::Interrupted, QStringLiteral("Przerwano w oczekiwaniu na port %1.").arg(path)};
    }
}

// The unit's number as every line and report name gives it: "u07".
QString unitTag(int number)
{
    return QStringLiteral("u%1").arg(number, 2, 10, QLatin1Char('0'));
}

// "20270104-031439-u07-PASS-<serial>.json": when, which unit, its verdict, and its USB serial
// number (or its port, when it has none), so that a folder of reports reads as the bench's log.
QString reportFileName(const QString &directory, const UnitReport &unit, const QDateTime &time)
{
    const QString who = unit.port.serialNumber.isEmpty() ? QFileInfo(unit.port.path).fileName() : unit.port.serialNumber;
    QString safe;
    for (const QChar c : who)
        safe += c.isLetterOrNumber() && c.unicode() < 0x80 ? c : (c == u'-' || c == u'_' ? c : u'_');
    return QDir(directory).filePath(QStringLiteral("%1-%2-%3-%4.json")
                                        .arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss")), unitTag(unit.number),
                                             unit.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"), safe));
}

// The report of every unit the bench takes, whatever became of it; a report that cannot be saved
// fails the unit.
void saveUnitReport(const Invocation &invocation, UnitReport &unit, const QString &reports, const QDateTime &time,
                    const QJsonObject &report)
{
    if (reports.isEmpty())
        return;
    QJsonObject document = report;
    document.insert(QStringLiteral("exitStatus"), exitCode(unit.status));
    // A new file whatever is in the folder: a name taken (planted) gives way to the next.
    const CreatedFile created = createNewPrivateFile(reportFileName(reports, unit, time),
                                                     QJsonDocument(document).toJson(QJsonDocument::Indented));
    if (created.error) {
        invocation.complain(*created.error);
        unit.pass = false;
        unit.reportError = *created.error;
        if (unit.status == ExitStatus::Success)
            unit.status = ExitStatus::Refused;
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

UnitReport applyToUnit(const Invocation &invocation, const LoadedProfile &profile, const ProfileSelection &selection,
                       const QString &path, const QString &reports, Tally &tally, CtlHistory &history,
                       BenchTable *units)
{
    UnitReport unit;
    unit.number = ++tally.units;
    unit.port = portAt(path);
    if (!unit.port.serialNumber.isEmpty()) {
        unit.earlierUnit = tally.unitOfSerial.value(unit.port.serialNumber);
        if (!unit.earlierUnit)
            tally.unitOfSerial.insert(unit.port.serialNumber, unit.number);
    }
    invocation.progress.now(QStringLiteral("Jednostka %1 na %2…").arg(unit.number).arg(path));
    // Described now: a unit that fails at once may be gone before its report is made.
    const ProfileReportContext context = reportContext(profile, path);
    unit.time = context.time;
    const auto failed = [&](const Failure &failure) {
        unit.message = failure.message;
        unit.failText = failure.message;
        unit.outcome = unwrittenOutcome(failure.status);
        unit.status = failure.status;
        unit.interrupted = failure.status == ExitStatus::Interrupted;
        saveUnitReport(invocation, unit, reports, context.time,
                       unwrittenReportObject(context, unit.outcome, failure.message));
        return unit;
    };

    // Its row: bound to its serial, had before, or the next unused one.
    UnitValues values;
    if (units) {
        const std::optional<int> row = rowForUnit(units->table, units->used, unit.port.serialNumber);
        if (!row)
            return failed(Failure{ExitStatus::Refused, kTableUsedUp});
        unit.row = *row;
        values = units->table.rows[*row - 1];
    }
    ProfileSelection own = selection;
    const LoadedProfile unitProfile = profileForUnit(profile, values, own);

    ControllerLine line;
    if (auto failure = openWhenFree(invocation, line, path))
        return failed(*failure);
    SettingsRecord current;
    if (auto failure = line.readSettings(current))
        return failed(*failure);
    unit.name = displayText(current.value(SettingsField::NAME));
    const QString readNote =
        history.recordRead(path, {.values = current, .readAt = QDateTime::currentDateTime(), .program = {}});
    ProfilePlan plan;
    if (auto failure = planForUnit(line, current, unitProfile, own, values, plan))
        return failed(*failure);
    const ProfileResult result = writeProfile(line, plan, invocation);
    const QString writeNote = history.recordWrite(path, profile, context, result);
    unit.historyNote = writeNote.isEmpty() ? readNote : writeNote;
    unit.pass = unitHoldsProfile(result);
    unit.interrupted = result.outcome == WriteOutcome::Cancelled;
    unit.failing = failingJson(failingFields(result));
    unit.outcome = outcomeId(result.outcome);
    unit.status = exitStatusOf(result);
    unit.message = result.message;
    unit.failText = unitFailText(result);
    if (const auto &name = result.field(SettingsField::NAME).reported)
        unit.name = displayText(*name);
    QJsonObject report = profileReportObject(result, context);
    if (units) {
        report.insert(QStringLiteral("unitValues"), unitValuesObject(values, unit.row, units->table.secret));
        // The row is given out once its write has begun, whatever came of it.
        noteUsedRow(units->used, {.row = unit.row,
                                  .usbSerial = unit.port.serialNumber,
                                  .name = unit.name,
                                  .time = unit.time,
                                  .verdict = unit.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")});
        if (const auto error = saveUsedRows(units->fileName, units->used)) {
            invocation.complain(*error);
            unit.pass = false;
            if (unit.status == ExitStatus::Success)
                unit.status = ExitStatus::Refused;
            unit.failText = QStringLiteral("nie zapisano, który wiersz tabeli dostała — sprawdź plik %1")
                                .arg(usedFileName(units->fileName));
        }
    }
    saveUnitReport(invocation, unit, reports, context.time, report);
    return unit;
}

void printUnit(const Invocation &invocation, const UnitReport &unit)
{
    if (invocation.parser.isSet(QStringLiteral("bell"))) {
        StandardOutput::writeError("\a"); // the terminal's bell: the operator need not watch the screen
    }
    if (invocation.common.json) {
        QJsonObject object{{QStringLiteral("unit"), unit.number},
                           {QStringLiteral("time"), isoTime(unit.time)},
                           {QStringLiteral("device"), unit.port.path},
                           {QStringLiteral("name"), unit.name},
                           {QStringLiteral("result"), unit.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")},
                           {QStringLiteral("outcome"), unit.outcome},
                           {QStringLiteral("failing"), unit.failing},
                           {QStringLiteral("message"), unit.message},
                           {QStringLiteral("exitStatus"), exitCode(unit.status)}};
        if (!unit.pass)
            object.insert(QStringLiteral("reason"), unit.failText);
        if (!unit.reportError.isEmpty())
            object.insert(QStringLiteral("reportError"), unit.reportError);
        if (unit.port.usb)
            object.insert(QStringLiteral("usbSerialNumber"), unit.port.serialNumber);
        if (unit.earlierUnit)
            object.insert(QStringLiteral("sameAsUnit"), unit.earlierUnit);
        if (unit.row)
            object.insert(QStringLiteral("row"), unit.row);
        if (unit.interrupted)
            object.insert(QStringLiteral("interrupted"), true);
        if (!unit.reportFile.isEmpty())
            object.insert(QStringLiteral("report"), unit.reportFile);
        if (!unit.historyNote.isEmpty())
            object.insert(QStringLiteral("history"), unit.historyNote);
        invocation.printJson(object, true);
        return;
    }
    // One short line a unit: the fields that failed are in its report and in --json.
    QString line = QStringLiteral("%1 %2 %3").arg(unit.time.toString(QStringLiteral("HH:mm:ss")), unitTag(unit.number),
                                                 unit.port.path);
    if (const QString identity = usbIdentityText(unit.port); !identity.isEmpty())
        line += u' ' + identity;
    if (!unit.name.isEmpty())
        line += QStringLiteral(" „%1”").arg(unit.name);
    if (unit.row)
        line += QStringLiteral(" wiersz %1").arg(unit.row);
    if (unit.earlierUnit)
        line += QStringLiteral(" (ponownie: ten sam numer seryjny co %1)").arg(unitTag(unit.earlierUnit));
    line += unit.pass ? QStringLiteral(": PASS") : QStringLiteral(": FAIL: ") + unit.failText;
    if (!unit.historyNote.isEmpty())
        line += QStringLiteral(" [%1]").arg(unit.historyNote);
    // The port's USB strings and the name are the device's: nothing in them acts on the terminal.
    invocation.write(terminalText((line + u'\n').toUtf8()));
    // Stopped by Ctrl+C: what went out is said, as for any command interrupted.
    if (unit.interrupted)
        invocation.complain(QStringLiteral("%1: %2").arg(unitTag(unit.number), unit.message));
}

void printSummary(const Invocation &invocation, const Tally &tally, ExitStatus status)
{
    if (invocation.common.json) {
        invocation.printJson(QJsonObject{{QStringLiteral("exitStatus"), exitCode(status)},
                                         {QStringLiteral("summary"),
                                          QJsonObject{{QStringLiteral("units"), tally.units},
                                                      {QStringLiteral("passed"), tally.passed},
                                                      {QStringLiteral("failed"), int(tally.failed.size())},
                                                      {QStringLiteral("failedUnits"), QJsonArray::fromVariantList(
                                                           QVariantList(tally.failed.begin(), tally.failed.end()))}}}},
                             true);
        return;
    }
    QString line = QStringLiteral("Jednostek: %1, PASS: %2, FAIL: %3").arg(tally.units).arg(tally.passed).arg(tally.failed.size());
    if (!tally.failed.isEmpty()) {
        QStringList tags;
        for (const int number : tally.failed)
            tags.append(unitTag(number));
        line += QStringLiteral(" (%1)").arg(tags.join(QStringLiteral(", ")));
    }
    invocation.print(line + QStringLiteral(".\n"));
}

// The controllers already there are left alone: the operator is told, so that nobody waits for a
// unit the bench will never take.
void tellPortsLeftAlone(const Invocation &invocation, const QStringList &ports)
{
    if (ports.isEmpty())
        return;
    invocation.complain(QStringLiteral("Pomijam porty podłączone przed startem: %1. Jednostkę już podłączoną "
                                       "odłącz i podłącz ponownie albo wskaż jej port: -d PORT.")
                            .arg(ports.join(QStringLiteral(", "))));
}

} // namespace

int runBench(Invocation &invocation)
{
    ProfileSelection selection;
    if (auto failed = profileSelection(invocation, selection))
        return invocation.fail(*failed);
    if (selection.choices.contains(SettingsField::PIN))
        return invocation.fail(ExitStatus::Usage,
                               QStringLiteral("--individual PIN jest w bench niedozwolone: jeden PIN na każdej "
                                              "jednostce zablokowałby ich karty SIM. PIN zapisuje się "
                                              "każdemu sterownikowi osobno (vardexctl apply --individual PIN)."));
    LoadedProfile profile;
    if (auto failed = openProfile(invocation.parser.positionalArguments().constFirst(), profile))
        return invocation.fail(*failed);
    std::optional<BenchTable> units;
    {
        std::optional<UnitTable> table;
        if (auto failed = unitTableOption(invocation, table))
            return invocation.fail(*failed);
        if (table) {
            const QString fileName = invocation.parser.value(QStringLiteral("units"));
            const LoadedUsedRows used = loadUsedRows(fileName, table->sha256);
            if (!used.used)
                return invocation.fail(ExitStatus::Usage, used.error);
            units = BenchTable{.fileName = fileName, .table = *table, .used = *used.used};
        }
    }
    HistoryChoice historyChoiceMade;
    if (auto failed = historyChoice(invocation, historyChoiceMade))
        return invocation.fail(*failed);
    CtlHistory history(invocation, historyChoiceMade);
    const QString reports = invocation.parser.value(QStringLiteral("reports"));
    if (!reports.isEmpty()) {
        if (const auto refused = prepareFolderForFiles(reports))
            return invocation.fail(ExitStatus::Usage, QStringLiteral("--reports: %1").arg(*refused));
    }

    // Controllers already there when the bench starts are not taken, unless given with -d.
    QStringList known = invocation.common.device.isEmpty() ? presentPorts(invocation) : QStringList{};
    tellPortsLeftAlone(invocation, known);
    Tally tally;
    bool interrupted = false;
    for (;;) {
        invocation.progress.now(QStringLiteral("Czekam na sterownik (Ctrl+C kończy)…"));
        const std::optional<QString> path = waitForArrival(invocation, known);
        if (!path)
            break;
        const UnitReport unit =
            applyToUnit(invocation, profile, selection, *path, reports, tally, history, units ? &*units : nullptr);
        if (unit.pass)
            ++tally.passed;
        else
            tally.failed.append(unit.number);
        printUnit(invocation, unit);
        if (unit.interrupted) {
            interrupted = true;
            break;
        }
        // A unit that went during its write is not asked to go.
        if (QFileInfo::exists(*path))
            invocation.progress.now(QStringLiteral("Odłącz jednostkę %1 (%2).").arg(unitTag(unit.number), *path));
        if (!waitForDeparture(*path))
            break;
    }
    const ExitStatus status = interrupted            ? ExitStatus::Interrupted
                              : tally.failed.isEmpty() ? ExitStatus::Success
                                                       : ExitStatus::Difference;
    printSummary(invocation, tally, status);
    return exitCode(status);
}
