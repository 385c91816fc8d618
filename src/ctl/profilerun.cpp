/*
 * Takes a saved settings profile from disk to the controller and turns the outcome into text and
 * an exit status. loadProfile parses and vets the document, profileChoices gathers the fields
 * named by options, and writeProfile runs a ProfileWriter over an open ControllerLine until it
 * delivers a result. planText and shownCommands describe a plan, while passed, failingFields,
 * exitStatusOf and resultText all judge the finished result. Functions that can fail return a
 * Failure, and an empty optional means success.
 */
#include "ctl/profilerun.h"

#include "core/commands.h"
#include "ctl/controllerline.h"
#include "ctl/invocation.h"
#include "core/settingstext.h"
#include "profile/profileline.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The profile engine's view of a ControllerLine: its one send path and its replies.
class ControllerProfileLine final : public ProfileLine {
public:
    // Only a reference to the line is kept, so the line must outlive this object. Incoming bytes,
    // loss of the device, read settings and login prompts are all relayed from the line and its
    // router, so the engine needs no knowledge of ControllerLine.
    explicit ControllerProfileLine(ControllerLine &line)
        : m_line(line)
    {
        connect(&line, &ControllerLine::received, this, &ProfileLine::bytesArrived);
        connect(&line, &ControllerLine::lost, this, &ProfileLine::deviceLost);
        connect(&line.router(), &ReplyRouter::settingsRead, this, &ProfileLine::settingsRead);
        connect(&line.router(), &ReplyRouter::loginPrompted, this, &ProfileLine::loginPrompted);
    }

    bool sendCommand(const SentCommand &command) override { return m_line.write(command.line()); }

private:
    ControllerLine &m_line;
};

QString fieldCount(qsizetype count)
{
    // Polish needs three forms after a number: 1 pole, 2 pola, 5 pól.
    return polishCount(count, "pole", "pola", "pól");
}

QString fieldName(SettingsField field)
{
    const SettingsFieldInfo &row = settingsField(field);
    return QStringLiteral("%1 (%2)").arg(QLatin1String(row.name), QString::fromUtf8(row.label));
}

// "zapisz", "potwierdzone"... in a column as wide as the longest of them ("wysłano,
// niepotwierdzone") and a space.
QString column(const QString &word)
{
    // The longest word has 24 characters, so a width of 25 leaves one space after it.
    // leftJustified pads but does not cut, so a longer word would push the rest of its row to the
    // right.
    return QStringLiteral("  ") + word.leftJustified(25);
}

// The fields --individual and --opt-in may name, by their keys in a saved document (ACDPRINT may
// be named whatever its value).
QLatin1String keyOf(const ChoosableField &choosable)
{
    return QLatin1String(settingsField(choosable.field).name);
}

QString choosableKeys(FieldChoice kind)
{
    QStringList keys;
    for (const ChoosableField &c : kChoosableFields) {
        // Keys of the other option are left out, so an error message offers only what this option
        // accepts.
        if (c.choice == kind)
            keys.append(keyOf(c));
    }
    return keys.join(QStringLiteral(", "));
}

} // namespace

std::optional<Failure> loadProfile(const QString &fileName, LoadedProfile &profile)
{
    // Tested before parsing so that a mistyped name ends as bad usage and not as a refused
    // profile.
    if (!QFileInfo::exists(fileName))
        return Failure{ExitStatus::Usage, QStringLiteral("Nie ma pliku %1.").arg(fileName)};
    ParsedSettings parsed = loadSettingsDocument(fileName);
    if (!parsed.snapshot)
        return Failure{ExitStatus::Refused,
                       QStringLiteral("Profil %1 odrzucony: %2 Niczego nie zapisano.").arg(fileName, parsed.error)};
    // A value that may not go into a command refuses the whole profile before a device is opened.
    if (const auto refusal = checkProfileValues(parsed.snapshot->values))
        return Failure{ExitStatus::Refused, refusal->message};
    // The output is filled only here, after every check has passed; on failure the caller's
    // profile is untouched.
    profile.fileName = fileName;
    profile.snapshot = *parsed.snapshot;
    profile.sha256 = sha256Hex(parsed.bytes);
    return std::nullopt;
}

// Fields are added to choices as they are recognised, so after a failure the set may already hold
// the words before the bad one.
std::optional<Failure> profileChoices(const Invocation &invocation, ProfileChoices &choices)
{
    const std::pair<const char *, FieldChoice> options[] = {{"individual", FieldChoice::Individual},
                                                            {"opt-in", FieldChoice::OptIn}};
    for (const auto &[option, kind] : options) {
        const QString name = QLatin1String(option);
        for (const QString &list : invocation.parser.values(name)) {
            // Empty parts are dropped, so "NAME,,PIN" gives two words. A part holding only spaces
            // survives the split, becomes an empty key after trimming and is looked up like any
            // other word.
            for (const QString &word : list.split(u',', Qt::SkipEmptyParts)) {
                // Case and surrounding spaces do not matter: " pin" is looked up as "PIN".
                const QString key = word.trimmed().toUpper();
                // Both the kind and the key must match, so a field that belongs to --opt-in is
                // refused when named under --individual.
                const auto found =
                    std::find_if(std::begin(kChoosableFields), std::end(kChoosableFields),
                                 [&](const ChoosableField &c) { return c.choice == kind && key == keyOf(c); });
                if (found == std::end(kChoosableFields))
                    return Failure{ExitStatus::Usage, QStringLiteral("--%1: %2 nie jest takim polem; dozwolone: %3.")
                                                          .arg(name, word, choosableKeys(kind))};
                choices.insert(found->field);
            }
        }
    }
    return std::nullopt;
}

ProfileResult writeProfile(ControllerLine &line, const ProfilePlan &plan, const Invocation &invocation)
{
    ControllerProfileLine profileLine(line);
    ProfileWriter writer(profileLine);
    std::optional<ProfileResult> result;
    // The result is stored before woken is emitted, so the condition of the wait below already
    // holds when it is tested again. The lambdas capture locals by reference, which is sound
    // because this function stays in its loop until the result is in.
    QObject::connect(&writer, &ProfileWriter::finished, &line, [&](const ProfileResult &finished) {
        result = finished;
        emit line.woken();
    });
    QObject::connect(&writer, &ProfileWriter::progress, &line, [&](int done, int total, const QString &text) {
        invocation.progress.step(QStringLiteral("[%1/%2] %3").arg(done).arg(total).arg(text));
    });
    writer.start(plan);
    // The writer keeps its own time limits; this wait only ends early for Ctrl+C.
    constexpr std::chrono::hours kLongerThanAnyWrite{1};
    // Cancelling does not leave the loop: the writer still has to report through finished, and
    // that report is what the caller gets. The second test of result avoids cancelling a write
    // that finished just as the wait ended for another reason.
    while (!result) {
        if (line.waitUntil([&] { return result.has_value(); }, kLongerThanAnyWrite) != ControllerLine::Waited::Done &&
            !result)
            writer.cancel();
    }
    invocation.progress.clear();
    return *result;
}

bool passed(const ProfileResult &result)
{
    // Both halves are needed: every command sent may be confirmed while a field the plan did not
    // write still differs.
    return result.allConfirmed() && result.stillDiffering().isEmpty();
}

QStringList failingFields(const ProfileResult &result)
{
    QStringList failing;
    // Remembers what the first pass reported, so that a field which was written and still differs
    // is listed once, with its verdict from the first pass.
    QList<SettingsField> named;
    const auto fail = [&](SettingsField field, FieldVerdict verdict) {
        failing.append(QStringLiteral("%1 (%2)").arg(QLatin1String(settingsField(field).name), verdictName(verdict)));
        named.append(field);
    };
    for (const FieldPlan &fp : result.plan.fields) {
        const FieldVerdict verdict = result.field(fp.field).verdict;
        // None marks a field without a verdict, which is no failure in itself; if it still
        // differs, the second pass picks it up.
        if (verdict != FieldVerdict::None && verdict != FieldVerdict::Confirmed)
            fail(fp.field, verdict);
    }
    for (const SettingsField field : result.stillDiffering()) {
        if (!named.contains(field))
            fail(field, FieldVerdict::Differs);
    }
    return failing;
}

ExitStatus exitStatusOf(const ProfileResult &result)
{
    switch (result.outcome) {
    case WriteOutcome::Confirmed:
        // A write confirmed throughout still ends as Difference when some field is left differing,
        // so a script sees Success only for a unit that passed.
        return passed(result) ? ExitStatus::Success : ExitStatus::Difference;
    case WriteOutcome::Differences:
        return ExitStatus::Difference;
    case WriteOutcome::NoAnswer:
        return ExitStatus::NoAnswer;
    case WriteOutcome::Cancelled:
        return ExitStatus::Interrupted;
    case WriteOutcome::DeviceLost:
    case WriteOutcome::SendFailed:
        return ExitStatus::Device;
    case WriteOutcome::LoginPrompted:
        return ExitStatus::Login;
    case WriteOutcome::Refused:
        return ExitStatus::Refused;
    }
    // The switch has no default, which lets a compiler warn about an outcome without a case. A
    // value outside the enumeration ends here and does not count as success.
    return ExitStatus::Difference;
}

ProfileReportContext reportContext(const LoadedProfile &profile, const QString &device)
{
    ProfileReportContext context;
    context.time = QDateTime::currentDateTime();
    context.program = programName();
    context.profileFileName = profile.fileName;
    context.profileSha256 = profile.sha256;
    describePort(context, device);
    return context;
}

QString planText(const ProfilePlan &plan)
{
    QString text;
    int unchanged = 0;
    for (const FieldPlan &fp : plan.fields) {
        if (fp.action == FieldAction::Unchanged) {
            ++unchanged;
            continue;
        }
        // A field that is not to be written but already holds the wanted value gets no row, and it
        // is not added to the unchanged count either.
        if (fp.action != FieldAction::Write && fp.current == fp.wanted)
            continue;
        text += column(actionName(fp.action)) + fieldName(fp.field);
        text += QStringLiteral(": „%1” → „%2”").arg(shownValue(fp.field, fp.current), shownValue(fp.field, fp.wanted));
        // The hint names the option that would include the field, chosen by its kind, for example
        // "--individual PIN".
        if (fp.action == FieldAction::Skipped)
            text += QStringLiteral(" (%1; zapisuje je --%2 %3)")
                        .arg(fp.reason,
                             fp.choice == FieldChoice::Individual ? QStringLiteral("individual") : QStringLiteral("opt-in"),
                             QLatin1String(settingsField(fp.field).name));
        else if (fp.action == FieldAction::NotWritable)
            text += QStringLiteral(" (%1)").arg(fp.reason);
        text += u'\n';
    }
    const QStringList commands = shownCommands(plan);
    text += QStringLiteral("Do zapisania: %1, %2; bez zmian: %3.\n")
                .arg(fieldCount(plan.writtenFields().size()),
                     polishCount(commands.size(), "polecenie", "polecenia", "poleceń"), fieldCount(unchanged));
    return text;
}

QStringList shownCommands(const ProfilePlan &plan)
{
    // Uses each command's shown() form, not the line() form that is sent to the device, because
    // this text is meant for display.
    QStringList shown;
    for (const PlannedCommand &command : plan.sendingOrder())
        shown.append(command.shown());
    return shown;
}

QString resultText(const ProfileResult &result)
{
    QString text;
    for (const FieldPlan &fp : result.plan.fields) {
        const FieldResult &r = result.field(fp.field);
        if (r.verdict == FieldVerdict::None)
            continue;
        text += column(verdictName(r.verdict)) + fieldName(fp.field);
        // The device's value is added only if the field differs and a value was actually reported;
        // otherwise the verdict stands alone.
        if (r.verdict == FieldVerdict::Differs && r.reported)
            text += QStringLiteral(": urządzenie podaje „%1”").arg(shownValue(fp.field, *r.reported));
        text += u'\n';
    }
    return text + result.message + u'\n';
}
