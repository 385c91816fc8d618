/*
 * Takes a settings profile from the command line to an exit status: the document is loaded and
 * checked, the field options are read, and the plan is written through ProfileWriter over a
 * ControllerLine. The checking functions return a Failure, or nothing when the caller may go on.
 * writeProfile looks synchronous, but the writer reports through signals, so it waits on the line
 * until the finished signal has stored a result.
 */
#include "line/profilerun.h"

#include "core/commands.h"
#include "line/controllerline.h"
#include "line/invocation.h"
#include "core/settingstext.h"
#include "profile/profileline.h"
#include "profile/profileverdict.h"

#include <algorithm>

namespace {

// The profile engine's view of a ControllerLine: its one send path and its replies.
class ControllerProfileLine final : public ProfileLine {
public:
    // Only a reference to line is held, so line must outlive this object. The connections are in
    // place before a writer can send anything, so no reply to it goes by unforwarded.
    explicit ControllerProfileLine(ControllerLine &line)
        : m_line(line)
    {
        connect(&line, &ControllerLine::received, this, &ProfileLine::bytesArrived);
        connect(&line, &ControllerLine::lost, this, &ProfileLine::deviceLost);
        connect(&line.router(), &ReplyRouter::settingsDumped, this, &ProfileLine::settingsDumped);
        connect(&line.router(), &ReplyRouter::numbersRead, this, &ProfileLine::numbersListed);
        connect(&line.router(), &ReplyRouter::loginPrompted, this, &ProfileLine::loginPrompted);
    }

    bool sendCommand(const SentCommand &command) override { return m_line.write(command.line()); }
    QString devicePath() const override { return m_line.devicePath(); }

private:
    ControllerLine &m_line;
};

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
        if (c.choice == kind)
            keys.append(keyOf(c));
    }
    return keys.join(QStringLiteral(", "));
}

std::optional<SettingsField> fieldNamed(const QString &name)
{
    // The match is exact, so the caller upper-cases the word first.
    for (const SettingsFieldInfo &info : kSettingsFields) {
        if (name == QLatin1String(info.name))
            return info.field;
    }
    return std::nullopt;
}

// NUMBERk, a slot of the number list as --skip names it.
std::optional<int> slotNamed(const QString &key)
{
    if (!key.startsWith(u"NUMBER"))
        return std::nullopt;
    bool ok = false;
    // Skips the six letters of NUMBER; the bare word leaves an empty text, which toInt refuses.
    const int slot = key.mid(6).toInt(&ok);
    // Building the key back from the number refuses other spellings of it: NUMBER01 and NUMBER+1
    // both parse as 1, but neither equals the key of slot 1.
    if (!ok || slot < 1 || slot > kMaxNumberSlots || numberSlotKey(slot) != key)
        return std::nullopt;
    return slot;
}

// --pace: answer unless told quiet; none for any other word.
std::optional<WritePace> writePace(const Invocation &invocation)
{
    const QString pace = invocation.parser.value(QStringLiteral("pace"));
    // An empty value counts as answer, so the option may be left out.
    if (pace.isEmpty() || pace == u"answer")
        return WritePace::Answer;
    if (pace == u"quiet")
        return WritePace::Quiet;
    return std::nullopt;
}

} // namespace

std::optional<Failure> openProfile(const QString &fileName, LoadedProfile &profile)
{
    auto loaded = loadProfile(fileName);
    if (const auto *error = std::get_if<ProfileLoadError>(&loaded))
        return Failure{error->missing ? ExitStatus::Usage : ExitStatus::Refused, error->message};
    // A value that may not go into a command refuses the whole profile before a device is opened.
    if (const auto refusal = checkProfileValues(std::get<LoadedProfile>(loaded).snapshot.values))
        return Failure{ExitStatus::Refused, refusal->message};
    // Assigned only after both checks have passed, so a failure leaves the caller's profile as it
    // was.
    profile = std::get<LoadedProfile>(std::move(loaded));
    return std::nullopt;
}

std::optional<Failure> profileSelection(const Invocation &invocation, ProfileSelection &selection)
{
    // The pace is only checked here, not stored; chosenPace reads it again when the write starts.
    if (!writePace(invocation))
        return Failure{ExitStatus::Usage, QStringLiteral("--pace: %1 nie jest tempem zapisu; dozwolone: answer, quiet.")
                                              .arg(invocation.parser.value(QStringLiteral("pace")))};
    const std::pair<const char *, FieldChoice> options[] = {{"individual", FieldChoice::Individual},
                                                            {"opt-in", FieldChoice::OptIn}};
    for (const auto &[option, kind] : options) {
        const QString name = QLatin1String(option);
        for (const QString &list : invocation.parser.values(name)) {
            // Empty parts are dropped, so a trailing comma is accepted. Words already taken stay
            // in selection when a later one is refused, so the caller may use it only when no
            // failure came back.
            for (const QString &word : list.split(u',', Qt::SkipEmptyParts)) {
                const QString key = word.trimmed().toUpper();
                // The kind must match as well as the key: an opt-in field named under --individual
                // is refused, and the message lists the keys that option does take.
                const auto found =
                    std::find_if(std::begin(kChoosableFields), std::end(kChoosableFields),
                                 [&](const ChoosableField &c) { return c.choice == kind && key == keyOf(c); });
                if (found == std::end(kChoosableFields))
                    return Failure{ExitStatus::Usage, QStringLiteral("--%1: %2 nie jest takim polem; dozwolone: %3.")
                                                          .arg(name, word, choosableKeys(kind))};
                selection.choices.insert(found->field);
            }
        }
    }
    for (const QString &list : invocation.parser.values(QStringLiteral("skip"))) {
        for (const QString &word : list.split(u',', Qt::SkipEmptyParts)) {
            const QString key = word.trimmed().toUpper();
            // Settings fields are tried before number slots; a word that is neither ends the
            // parsing with a usage failure.
            if (const auto field = fieldNamed(key))
                selection.skips.fields.insert(*field);
            else if (const auto slot = slotNamed(key))
                selection.skips.numberSlots.insert(*slot);
            else
                return Failure{ExitStatus::Usage, QStringLiteral("--skip: %1 nie jest polem ustawień ani pozycją "
                                                                 "listy numerów (NUMBER1…).")
                                                      .arg(word)};
        }
    }
    return std::nullopt;
}

std::optional<Failure> checkSkippedSlots(const ProfileSelection &selection, const LoadedProfile &profile,
                                         const QSet<int> &ownSlots)
{
    const std::optional<QByteArrayList> &numbers = profile.snapshot.numbers;
    // A profile without a number list is passed on as no size at all, which differs from the size
    // 0 of an empty list.
    if (const auto refused = unknownSkippedSlot(
            selection.skips, numbers ? std::optional<qsizetype>(numbers->size()) : std::nullopt, ownSlots))
        return Failure{ExitStatus::Usage, *refused};
    return std::nullopt;
}

ProfileResult writeProfile(ControllerLine &line, const ProfilePlan &plan, const Invocation &invocation)
{
    ProfileResult result = writeProfile(line, plan, chosenPace(invocation),
                                        [&](const QString &text) { invocation.progress.step(text); });
    // Drops a step still held back by the progress delay, so that it does not show up after the
    // write has ended.
    invocation.progress.clear();
    return result;
}

WritePace chosenPace(const Invocation &invocation)
{
    return writePace(invocation).value_or(WritePace::Answer);
}

ProfileResult writeProfile(ControllerLine &line, const ProfilePlan &plan, WritePace pace,
                           const std::function<void(const QString &)> &step)
{
    // Declared before the writer, which is given it at construction, so it is destroyed after the
    // writer.
    ControllerProfileLine profileLine(line);
    ProfileWriter writer(profileLine);
    ProfileWriter::Timing timing;
    // Only the pace is changed; the other timing values keep their defaults. They are set before
    // start, so the whole write runs with them.
    timing.pace = pace;
    writer.setTiming(timing);
    std::optional<ProfileResult> result;
    // Connected before start, so a write that finishes inside start is still caught and the loop
    // below is skipped. The lambdas hold references to locals, which is sound because the
    // connections end with the writer, itself a local.
    QObject::connect(&writer, &ProfileWriter::finished, &line, [&](const ProfileResult &finished) {
        result = finished;
        // Emitted after result is set, so a wait that it ends finds its condition true.
        emit line.woken();
    });
    // The text is filled in last, so a percent sign in it is not taken for a place marker. The
    // third step of twelve starts with [3/12].
    QObject::connect(&writer, &ProfileWriter::progress, &line, [&](int done, int total, const QString &text) {
        step(QStringLiteral("[%1/%2] %3").arg(done).arg(total).arg(text));
    });
    writer.start(plan);
    // The writer keeps its own time limits; this wait only ends early for Ctrl+C.
    constexpr std::chrono::hours kLongerThanAnyWrite{1};
    while (!result) {
        // Cancelling does not leave the loop: the writer still has to emit finished, whose result
        // tells what went out. result is tested again because it may have arrived although the
        // wait ended for another reason.
        if (line.waitUntil([&] { return result.has_value(); }, kLongerThanAnyWrite) != ControllerLine::Waited::Done &&
            !result)
            writer.cancel();
    }
    return *result;
}

ExitStatus exitStatusOf(const ProfileResult &result)
{
    switch (result.outcome) {
    case WriteOutcome::Confirmed:
        // A confirmed write is a success only if the unit also holds the profile; otherwise a
        // script sees a difference.
        return unitHoldsProfile(result) ? ExitStatus::Success : ExitStatus::Difference;
    case WriteOutcome::Differences:
    case WriteOutcome::Uncheckable:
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
    return ExitStatus::Difference;
}

ProfileReportContext reportContext(const LoadedProfile &profile, const QString &device)
{
    return reportContext(profile, device, programName());
}

QStringList shownCommands(const ProfilePlan &plan)
{
    QStringList shown;
    // Uses shown() and not the line() that sendCommand writes; swapping them would print the
    // secrets.
    for (const PlannedCommand &command : plan.sendingOrder())
        shown.append(command.shown());
    return shown;
}
