// vardexctl bench: the bench loop's face on a terminal. Each unit's line on standard output, the
// waiting and the steps on standard error, Ctrl+C to end.
#include "bench/benchengine.h"
#include "bench/benchtexts.h"
#include "line/historyrecording.h"
#include "line/interruption.h"
#include "line/profilerun.h"
#include "line/standardoutput.h"
#include "ctl/subcommands.h"
#include "line/terminaltext.h"

#include "files/newfile.h"

namespace {

// Turns the events of the bench loop into terminal output: passing states go to the progress
// display, while a finished unit is written as a result that stays. It holds the invocation by
// reference, so it must not outlive it.
class TerminalBench final : public BenchHost {
public:
    explicit TerminalBench(const Invocation &invocation)
        : m_invocation(invocation), m_bell(invocation.parser.isSet(QStringLiteral("bell")))
    {
    }

    void waiting() override { m_invocation.progress.now(waitingText(QStringLiteral("Ctrl+C kończy"))); }
    void unplugAsked(const BenchUnit &unit) override
    {
        m_invocation.progress.now(unplugText(unit.number, unit.path));
    }
    void step(const QString &text) override { m_invocation.progress.step(text); }
    void complain(const QString &text) override { m_invocation.complain(text); }
    void unitTaken(int number, const QString &path) override
    {
        m_invocation.progress.now(QStringLiteral("Jednostka %1 na %2…").arg(number).arg(path));
    }
    void unitDone(const BenchUnit &unit, const BenchTally &) override
    {
        // The progress display is cleared before the result is written, so that the two do not mix
        // on the screen.
        m_invocation.progress.clear();
        if (m_bell)
            StandardOutput::writeError("\a"); // the terminal's bell: the operator need not watch the screen
        // In JSON mode the object is all that is written for a unit: the return skips both the
        // text line and the message about an interruption.
        if (m_invocation.common.json) {
            m_invocation.printJson(unitJson(unit), true);
            return;
        }
        // The port's USB strings and the name are the device's: nothing in them acts on the terminal.
        m_invocation.write(terminalText((unitLineText(unit) + u'\n').toUtf8()));
        // Stopped by Ctrl+C: what went out is said, as for any command interrupted.
        if (unit.interrupted)
            m_invocation.complain(QStringLiteral("%1: %2").arg(unitTag(unit.number), unit.message));
    }
    // The loop waits through its host, and the result of the interruptible wait goes back to it
    // unchanged.
    bool pause(std::chrono::milliseconds duration) override { return Interruption::pause(duration); }

private:
    const Invocation &m_invocation;
    bool m_bell;
};

} // namespace

// Checks once what holds for the whole run, gathers it in the setup and hands over to the loop.
// The profile, choices and skips are the same for each unit; what differs between units comes from
// the table.
int runBench(Invocation &invocation)
{
    ProfileSelection selection;
    if (auto failed = profileSelection(invocation, selection))
        return invocation.fail(*failed);
    // Tested before the profile is opened, since the choices alone decide it.
    if (selection.choices.contains(SettingsField::PIN))
        return invocation.fail(ExitStatus::Usage,
                               QStringLiteral("--individual PIN jest w bench niedozwolone: jeden PIN na każdej "
                                              "jednostce zablokowałby ich karty SIM. PIN zapisuje się "
                                              "każdemu sterownikowi osobno (vardexctl apply --individual PIN)."));
    LoadedProfile profile;
    if (auto failed = openProfile(invocation.parser.positionalArguments().constFirst(), profile))
        return invocation.fail(*failed);
    BenchSetup setup;
    QSet<int> ownSlots; // the slots some row of the table gives
    if (const QString units = invocation.parser.value(QStringLiteral("units")); !units.isEmpty()) {
        BenchTable table;
        if (auto failed = openBenchTable(units, table, [&](const QString &text) { invocation.complain(text); }))
            return invocation.fail(*failed);
        // The slots are joined over all rows, because the check below runs once for the whole
        // table. Rows that give slots 1 and 2 and slots 2 and 3 make the set 1, 2, 3, so a slot
        // counts as soon as one row has it.
        for (const UnitValues &row : table.table.rows) {
            for (auto it = row.numbers.cbegin(); it != row.numbers.cend(); ++it)
                ownSlots.insert(it.key());
        }
        // The table is moved away here, so its rows must have been gone through before this line.
        setup.units = std::move(table);
    }
    // Without --units the set is empty and the skips are checked against the profile alone.
    if (auto failed = checkSkippedSlots(selection, profile, ownSlots))
        return invocation.fail(*failed);
    if (auto failed = historyChoice(invocation, setup.history))
        return invocation.fail(*failed);
    // This option names the folder itself, so it is prepared as given; in apply the option names a
    // file and its parent folder is prepared.
    setup.reports = invocation.parser.value(QStringLiteral("reports"));
    if (!setup.reports.isEmpty()) {
        if (const auto refused = prepareFolderForFiles(setup.reports))
            return invocation.fail(ExitStatus::Usage, QStringLiteral("--reports: %1").arg(*refused));
    }
    // The port and code options are only passed on: this function opens no controller itself.
    setup.device = invocation.common.device;
    setup.portPattern = invocation.common.portPattern;
    setup.code = invocation.common.code;
    setup.timeout = invocation.common.timeout;
    setup.pace = chosenPace(invocation);
    setup.choices = selection.choices;
    setup.skips = selection.skips;

    TerminalBench host(invocation);
    // Control stays in the loop until the bench ends. The summary is then printed whatever the
    // status, and the JSON summary carries the same number that the process returns.
    const BenchEnd end = runBenchLoop(setup, profile, host);
    if (invocation.common.json)
        invocation.printJson(summaryJson(end.tally, end.exitStatus), true);
    else
        invocation.print(summaryText(end.tally) + u'\n');
    return end.exitStatus;
}
