// vardexctl apply: one profile written to one controller and verified, or only planned.
#include "line/controllerline.h"
#include "line/historyrecording.h"
#include "line/profilerun.h"
#include "ctl/subcommands.h"
#include "line/unitoptions.h"

#include "files/newfile.h"
#include "profile/profiletexts.h"

#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// An absent or empty --row gives no value instead of 0, so the report can tell "no row was named"
// from a row number.
std::optional<int> optionalRow(const Invocation &invocation)
{
    const QString row = invocation.parser.value(QStringLiteral("row"));
    return row.isEmpty() ? std::nullopt : std::optional<int>(row.toInt());
}

// The JSON form reuses the report of a real write: it is built from a result that holds the plan
// and nothing else, and then the keys that only make sense after a write are replaced or dropped.
// The text form is the plan followed by the commands in sending order.
void printPlan(const Invocation &invocation, const ProfilePlan &plan, const ProfileReportContext &context)
{
    const QStringList commands = shownCommands(plan);
    if (invocation.common.json) {
        ProfileResult planned;
        planned.plan = plan;
        // One default entry per settings field, so that the report gets a list of full length
        // although no field was written.
        planned.fields = QList<FieldResult>(kSettingsFieldCount);
        QJsonObject object = profileReportObject(planned, context);
        object.insert(QStringLiteral("outcome"), QStringLiteral("dry-run"));
        object.insert(QStringLiteral("message"), QStringLiteral("Próba: niczego nie zapisano."));
        object.insert(QStringLiteral("commands"), QJsonArray::fromStringList(commands));
        object.insert(QStringLiteral("exitStatus"), exitCode(ExitStatus::Success));
        // No write ran, so there is no time to report; a default number left here would read as a
        // measurement.
        object.remove(QStringLiteral("elapsedMs"));
        // Nothing was written, so there is no verdict yet: only the fields that would fail it.
        object.remove(QStringLiteral("verdict"));
        // take() removes the key as it returns the value, so the list moves to its new name and
        // does not appear under both.
        object.insert(QStringLiteral("unportable"), object.take(QStringLiteral("failing")));
        invocation.printJson(object);
        return;
    }
    QString text = planText(plan);
    // A plan without commands gets no heading for them, only the plan and the closing line.
    if (!commands.isEmpty())
        text += QStringLiteral("Polecenia, w kolejności wysyłania:\n  ") + commands.join(QStringLiteral("\n  ")) + u'\n';
    invocation.print(text + QStringLiteral("Próba (--dry-run): niczego nie zapisano.\n"));
}

} // namespace

// Options and files are checked first, so a mistake in them ends the run before the controller is
// opened. After that the order is read, record, plan, write, record again and report; a dry run
// stops after the plan.
int runApply(Invocation &invocation)
{
    ProfileSelection selection;
    if (auto failed = profileSelection(invocation, selection))
        return invocation.fail(*failed);
    const bool dryRun = invocation.parser.isSet(QStringLiteral("dry-run"));
    const QString reportFile = invocation.parser.value(QStringLiteral("report"));
    if (dryRun && !reportFile.isEmpty())
        return invocation.fail(ExitStatus::Usage,
                               QStringLiteral("--dry-run niczego nie zapisuje, więc nie ma z czego zdać raportu "
                                              "(--report)."));
    // The folder is prepared before anything is sent: an unusable path ends the run here and not
    // after the controller has been written. The absolute path gives a bare file name a folder
    // too, the current one.
    if (!reportFile.isEmpty()) {
        if (const auto refused = prepareFolderForFiles(QFileInfo(reportFile).absolutePath()))
            return invocation.fail(ExitStatus::Usage, QStringLiteral("--report: %1").arg(*refused));
    }
    LoadedProfile given;
    if (auto failed = openProfile(invocation.parser.positionalArguments().constFirst(), given))
        return invocation.fail(*failed);
    // Kept for the whole run: the unit's values are looked up with it now, and the report asks it
    // at the end whether they are secret.
    std::optional<UnitTable> table;
    if (auto failed = unitTableOption(invocation, table))
        return invocation.fail(*failed);
    UnitValues unitValues;
    if (auto failed = unitValuesOption(invocation, table, unitValues))
        return invocation.fail(*failed);
    const QList<int> ownSlots = unitValues.numbers.keys();
    if (auto failed = checkSkippedSlots(selection, given, QSet<int>(ownSlots.cbegin(), ownSlots.cend())))
        return invocation.fail(*failed);
    // From here on the plan, the history and the report all use this merged profile, not the one
    // loaded from the file.
    const LoadedProfile profile = profileForUnit(given, unitValues, selection);
    HistoryChoice historyChoiceMade;
    if (auto failed = historyChoice(invocation, historyChoiceMade))
        return invocation.fail(*failed);

    ControllerLine line;
    SettingsRecord current;
    if (auto failed = invocation.openAndRead(line, current))
        return invocation.fail(*failed);
    // The read is recorded before the plan is made, so the history has the state before the write,
    // and a dry run is recorded as a read too. A note from the history is passed on but neither
    // stops the run nor changes its status.
    CtlHistory history(invocation, historyChoiceMade);
    if (const QString note = history.recordRead(line.devicePath(), {.values = current, .readAt = QDateTime::currentDateTime(),
                                                                    .program = {}});
        !note.isEmpty())
        invocation.complain(note);
    ProfilePlan plan;
    if (auto failed = planForUnit(line, current, profile, selection, unitValues, plan))
        return invocation.fail(*failed);
    const ProfileReportContext context = reportContext(profile, line.devicePath());
    // The status is success whatever the plan holds; fields that would fail show in the output
    // only.
    if (dryRun) {
        printPlan(invocation, plan, context);
        return exitCode(ExitStatus::Success);
    }

    const ProfileResult result = writeProfile(line, plan, invocation);
    ExitStatus status = exitStatusOf(result);
    // Recorded whatever the status, so an interrupted or unconfirmed write reaches the history as
    // well.
    if (const QString note = history.recordWrite(line.devicePath(), profile, context, result); !note.isEmpty())
        invocation.complain(note);
    // The document takes the status before the file is created, so it holds the outcome of the
    // write itself. A failure to save the report can only show in the JSON output and the exit
    // code further down.
    if (!reportFile.isEmpty()) {
        QJsonObject document = profileReportObject(result, context);
        document.insert(QStringLiteral("exitStatus"), exitCode(status));
        if (!unitValues.isEmpty())
            document.insert(QStringLiteral("unitValues"),
                            unitValuesObject(unitValues, optionalRow(invocation), table && table->secret));
        const CreatedFile report =
            createNewPrivateFile(reportFile, QJsonDocument(document).toJson(QJsonDocument::Indented));
        if (report.error) {
            invocation.complain(*report.error);
            // Only a success is replaced: a write that ended with a difference keeps that status,
            // which says more than the unsaved report.
            if (status == ExitStatus::Success)
                status = ExitStatus::Refused;
        } else if (report.fileName != reportFile) {
            invocation.complain(QStringLiteral("Plik %1 już był; raport zapisano jako %2.").arg(reportFile, report.fileName));
        }
    }
    if (invocation.common.json) {
        QJsonObject object = profileReportObject(result, context);
        object.insert(QStringLiteral("exitStatus"), exitCode(status));
        invocation.printJson(object);
    } else {
        invocation.print(resultText(result));
    }
    if (status == ExitStatus::Interrupted)
        invocation.complain(QStringLiteral("Przerwano po bieżącym poleceniu. ") + result.message);
    return exitCode(status);
}
