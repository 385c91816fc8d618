/*
 * Puts plans and write results into words: Polish sentences for people and ASCII identifiers for
 * programs. Before a write, planStatus gives a short status and planText a line-by-line listing,
 * both drawn from the same ProfilePlan. After it, resultSummary composes the message, resultText
 * lists the verdicts and ends with that stored message, and unitFailText condenses a failure into
 * one phrase. The wordsOf tables feed the identifiers and the words alike, so reports and screen
 * texts cannot drift apart. The functions only read their arguments and return new strings.
 */
#include "profile/profiletexts.h"

#include "core/commands.h"
#include "core/settingstext.h"
#include "profile/profileverdict.h"

namespace {

QString key(SettingsField field)
{
    return QLatin1String(settingsField(field).name);
}

QString keyList(const QList<SettingsField> &fields)
{
    QStringList keys;
    for (const SettingsField f : fields)
        keys.append(key(f));
    return keys.join(QStringLiteral(", "));
}

// "zapisz", "potwierdzone"... in a column as wide as the longest of them ("wysłano,
// niepotwierdzone") and a space.
QString column(const QString &word)
{
    // leftJustified pads but does not cut: "zapisz" has 6 letters and gets 19 spaces, after the
    // two that indent the line.
    return QStringLiteral("  ") + word.leftJustified(25);
}

QString optionOf(FieldChoice choice)
{
    // Anything but Individual yields "opt-in", Always included, so the caller must rule out Always
    // first, as planText does.
    return choice == FieldChoice::Individual ? QStringLiteral("individual") : QStringLiteral("opt-in");
}

// Each action and verdict: the identifier programs read (reports, --json) and the word people read.
struct Words {
    // Both pointers refer to string literals, so a Words can be returned and copied freely without
    // anyone owning the text.
    const char *id;
    const char *text; // UTF-8
};

// The identifiers are read by programs and must stay as they are; the Polish words may be
// reworded.
Words wordsOf(FieldAction action)
{
    switch (action) {
    case FieldAction::Write:
        return {"write", "zapisz"};
    case FieldAction::Unchanged:
        return {"unchanged", "bez zmian"};
    case FieldAction::Skipped:
        return {"skipped", "pominięte"};
    case FieldAction::NotWritable:
        return {"not-writable", "nie do zapisania"};
    }
    return {"", ""};
}

Words wordsOf(FieldVerdict verdict)
{
    switch (verdict) {
    // None leaves the switch and gets the empty pair below. Callers that build lines or keys test
    // for None first, to avoid a blank entry.
    case FieldVerdict::None:
        break;
    case FieldVerdict::Confirmed:
        return {"confirmed", "potwierdzone"};
    case FieldVerdict::Differs:
        return {"differs", "różni się"};
    case FieldVerdict::NoAnswer:
        return {"no-answer", "brak odpowiedzi"};
    case FieldVerdict::Uncheckable:
        return {"uncheckable", "odpowiedź nie do sprawdzenia"};
    case FieldVerdict::Unverified:
        return {"unverified", "wysłano, niepotwierdzone"};
    case FieldVerdict::NotSent:
        return {"not-sent", "nie wysłano"};
    case FieldVerdict::NotPortable:
        return {"not-portable", "niezgodne z profilem"};
    }
    return {"", ""};
}

// What the controller reports instead, after a verdict, shown by show.
template <typename Show> QString reportedText(const FieldResult &result, Show show)
{
    // Only a differing value is worth quoting: a confirmed one equals the profile's, and for the
    // other verdicts there is nothing to contrast. Without a reported value the text is empty, so
    // it can be appended unconditionally.
    if (result.verdict != FieldVerdict::Differs || !result.reported)
        return {};
    return QStringLiteral(": urządzenie podaje „%1”").arg(show(*result.reported));
}

QString reportedText(SettingsField field, const FieldResult &result)
{
    // The way a value is shown depends on its field, so the lambda carries the field along. Number
    // slots need no such context and pass shownNumber itself.
    return reportedText(result, [&](const QByteArray &value) { return shownValue(field, value); });
}

QString actionText(FieldAction action, const QString &reason)
{
    QString text = actionName(action);
    // These are the two actions that leave the profile's value unwritten, so the reason follows,
    // as in "pominięte: ...". A write or an unchanged field stands without one, even if the plan
    // holds a reason.
    if (action == FieldAction::NotWritable || action == FieldAction::Skipped)
        text += QStringLiteral(": ") + reason;
    return text;
}

} // namespace

QString fieldCountText(qsizetype count)
{
    // The three words are the Polish forms for one, a few and many: 1 pole, 3 pola, 5 pól.
    return polishCount(count, "pole", "pola", "pól");
}

QString commandCountText(qsizetype count)
{
    return polishCount(count, "polecenie", "polecenia", "poleceń");
}

QString numberTitle(int slot)
{
    return QStringLiteral("%1 (%2)").arg(numberSlotKey(slot), numberSlotLabel(slot));
}

QString fieldTitle(SettingsField field)
{
    return QStringLiteral("%1 (%2)").arg(key(field), QString::fromUtf8(settingsField(field).label));
}

QString planStatus(const ProfilePlan &plan)
{
    // A refusal comes before everything else: nothing of such a plan will be written, so counts
    // would mislead. refusal is dereferenced only once isRefused has said yes.
    if (plan.isRefused())
        return plan.refusal->message;
    const int commands = plan.commandCount();
    const QString unportable = unportableText(plan);
    // No commands is not enough to say that the unit matches, as fields that cannot be carried
    // over also produce none. Those are excluded here and get the "Nic do zapisania." wording
    // below.
    if (commands == 0 && unportable.isEmpty())
        return QStringLiteral("Urządzenie ma już wartości z profilu; „Zapisz” tylko to sprawdzi.");
    QString text = commands == 0
                       ? QStringLiteral("Nic do zapisania.")
                       : QStringLiteral("Do zapisania: %1, %2. Zaznacz pola własne urządzenia, które też mają "
                                        "zostać zapisane.")
                             .arg(fieldCountText(plan.writtenFields().size()), commandCountText(commands));
    // unportableText has no leading space and brings its own full stop, so the space is added
    // here; numbersText starts with its own.
    if (!unportable.isEmpty())
        text += u' ' + unportable + QStringLiteral(" Zaznacz takie pole, by świadomie je pominąć.");
    return text + numbersText(plan);
}

// Each sentence begins with a space because the result is appended to the text of planStatus. With
// slots 2 and 5 to write it starts " Numery do zapisania: NUMBER2, NUMBER5.".
QString numbersText(const ProfilePlan &plan)
{
    if (!plan.numbersCarried)
        return QStringLiteral(" Lista numerów: profil jej nie zawiera, numery zostają, jak są.");
    QStringList written, unportable, left;
    for (const NumberPlan &np : plan.numbers) {
        if (np.action == FieldAction::Write)
            written.append(numberSlotKey(np.slot));
        else if (np.action == FieldAction::NotWritable)
            unportable.append(numberSlotKey(np.slot));
        else if (np.skippedOnRequest)
            left.append(numberSlotKey(np.slot));
    }
    // The claim that the list matches is withheld when slots were left out on request, since those
    // keep the unit's own numbers. The text then starts empty and the last sentence reports them.
    QString text = written.isEmpty() ? (left.isEmpty() ? QStringLiteral(" Lista numerów zgodna z profilem.") : QString())
                                     : QStringLiteral(" Numery do zapisania: %1.").arg(written.join(QStringLiteral(", ")));
    if (!unportable.isEmpty())
        text += QStringLiteral(" Sterownik nie ma pozycji: %1. Zaznacz taką pozycję, by świadomie ją pominąć.")
                    .arg(unportable.join(QStringLiteral(", ")));
    if (!left.isEmpty())
        text += QStringLiteral(" Numery urządzenia zostają: %1.").arg(left.join(QStringLiteral(", ")));
    return text;
}

// An empty string means that every field can be carried over; the callers test for that instead of
// asking the plan again.
QString unportableText(const ProfilePlan &plan)
{
    const QList<SettingsField> fields = plan.unportableFields();
    if (fields.isEmpty())
        return {};
    QStringList named;
    for (const SettingsField f : fields)
        named.append(QStringLiteral("%1 (%2)").arg(key(f), plan.field(f).reason));
    return QStringLiteral("Tych pól nie da się przenieść: %1. Urządzenie nie będzie zgodne z profilem.")
        .arg(named.join(QStringLiteral("; ")));
}

// This and the slot version below pass on to the shared helper, so fields and slots are worded
// alike.
QString actionText(const FieldPlan &field)
{
    return actionText(field.action, field.reason);
}

QString actionText(const NumberPlan &slot)
{
    return actionText(slot.action, slot.reason);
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
        // A skipped or unwritable field that already holds the wanted value needs no attention, so
        // it gets no line. It is not added to the unchanged count either, which covers only the
        // Unchanged action.
        if (fp.action != FieldAction::Write && fp.current == fp.wanted)
            continue;
        text += column(actionName(fp.action)) + fieldTitle(fp.field);
        // Both values go into one arg call, which substitutes in a single pass. With chained
        // calls, a "%2" inside a value from the unit would be taken for a placeholder.
        text += QStringLiteral(": „%1” → „%2”").arg(shownValue(fp.field, fp.current), shownValue(fp.field, fp.wanted));
        // This test comes first so that a field left out with --skip gets that note, not the hint
        // about the option that would write it.
        if (fp.skippedOnRequest)
            text += QStringLiteral(" (%1; pominięte przez --skip)").arg(fp.reason);
        else if (fp.action == FieldAction::Skipped && fp.choice != FieldChoice::Always)
            text += QStringLiteral(" (%1; zapisuje je --%2 %3)").arg(fp.reason, optionOf(fp.choice), key(fp.field));
        else if (fp.action == FieldAction::Skipped)
            text += QStringLiteral(" (%1)").arg(fp.reason);
        else if (fp.action == FieldAction::NotWritable)
            text += QStringLiteral(" (%1)").arg(fp.reason);
        text += u'\n';
    }
    for (const NumberPlan &np : plan.numbers) {
        if (np.action == FieldAction::Unchanged)
            continue;
        text += column(actionName(np.action)) + numberTitle(np.slot);
        text += QStringLiteral(": „%1” → „%2”").arg(shownNumber(np.current), shownNumber(np.wanted));
        // Slots have no option hints; whatever reason the plan gives is shown, for any action
        // other than Unchanged.
        if (!np.reason.isEmpty())
            text += QStringLiteral(" (%1)").arg(np.reason);
        text += u'\n';
    }
    // Collected in a pass of its own, as the loop above leaves out fields early and would miss
    // those that are unchanged.
    QList<SettingsField> notCarried;
    for (const FieldPlan &fp : plan.fields) {
        if (fp.notCarried)
            notCarried.append(fp.field);
    }
    if (!notCarried.isEmpty())
        text += QStringLiteral("Profil nie zawiera pól %1: zostają wartości urządzenia.\n").arg(keyList(notCarried));
    if (!plan.numbersCarried)
        text += QStringLiteral("Lista numerów: profil jej nie zawiera (dokument w wersji 1), numery zostają, jak są.\n");
    else if (const qsizetype written = plan.writtenSlots().size())
        text += QStringLiteral("Numery do zapisania: %1.\n").arg(written);
    // Fields and commands are counted separately because a field may have several commands. The
    // unchanged count comes from the first loop, so it covers fields but not number slots.
    text += QStringLiteral("Do zapisania: %1, %2; bez zmian: %3.\n")
                .arg(fieldCountText(plan.writtenFields().size()), commandCountText(plan.commandCount()),
                     fieldCountText(unchanged));
    if (const QString unportable = unportableText(plan); !unportable.isEmpty())
        text += unportable + QStringLiteral(" Świadomie pomija je --skip %1.\n").arg(keyList(plan.unportableFields()));
    QStringList missingSlots;
    for (const NumberPlan &np : plan.numbers) {
        // A refused plan gets no --skip advice for its slots.
        if (np.action == FieldAction::NotWritable && !plan.isRefused())
            missingSlots.append(numberSlotKey(np.slot));
    }
    if (!missingSlots.isEmpty())
        text += QStringLiteral("Tych pozycji listy numerów sterownik nie ma: %1. Świadomie pomija je --skip %2.\n")
                    .arg(missingSlots.join(QStringLiteral(", ")), missingSlots.join(u','));
    return text;
}

QString actionId(FieldAction action)
{
    return QLatin1String(wordsOf(action).id);
}

QString actionName(FieldAction action)
{
    return QString::fromUtf8(wordsOf(action).text);
}

// Gives an empty string for None, as does verdictName. The identifiers are pure ASCII and are read
// as Latin-1, while the words hold Polish letters and need fromUtf8.
QString verdictId(FieldVerdict verdict)
{
    return QLatin1String(wordsOf(verdict).id);
}

QString verdictName(FieldVerdict verdict)
{
    return QString::fromUtf8(wordsOf(verdict).text);
}

// A differing field reads "różni się: urządzenie podaje „...”"; any other verdict is the bare
// word, and None gives an empty string.
QString fieldResultText(SettingsField field, const FieldResult &result)
{
    return verdictName(result.verdict) + reportedText(field, result);
}

QString numberResultText(const FieldResult &result)
{
    return verdictName(result.verdict) + reportedText(result, shownNumber);
}

// Builds the message in a fixed order: what happened, then the caller's detail, then the lists of
// names. The three lists come from the stored verdicts, while differing and unportable names come
// from failingFields, because the writer itself never sets NotPortable. When nothing applies, the
// result is an empty string.
QString resultSummary(const ProfileResult &result, const QString &detail)
{
    QStringList confirmed, unconfirmed, notSent;
    const auto sort = [&](const QString &name, FieldVerdict verdict) {
        switch (verdict) {
        case FieldVerdict::Confirmed:
            confirmed.append(name);
            break;
        // These three share a list: the commands went out, but no usable read shows what the unit
        // now holds.
        case FieldVerdict::NoAnswer:
        case FieldVerdict::Uncheckable:
        case FieldVerdict::Unverified:
            unconfirmed.append(name);
            break;
        case FieldVerdict::NotSent:
            notSent.append(name);
            break;
        // Nothing is collected here: differing and unportable names are taken from failingFields
        // below, and None has nothing to tell.
        case FieldVerdict::Differs:
        case FieldVerdict::NotPortable:
        case FieldVerdict::None:
            break;
        }
    };
    for (const FieldPlan &fp : result.plan.fields)
        sort(key(fp.field), result.field(fp.field).verdict);
    // Bounded by both sizes, because the plan may list slots that have no result.
    for (qsizetype i = 0; i < result.numbers.size() && i < result.plan.numbers.size(); ++i)
        sort(numberSlotKey(result.plan.numbers[i].slot), result.numbers[i].verdict);
    QStringList differing, unportable;
    for (const FailingField &f : failingFields(result)) {
        if (f.result == FieldVerdict::Differs)
            differing.append(failingKey(f));
        else if (f.result == FieldVerdict::NotPortable)
            unportable.append(failingKey(f));
    }
    const bool held = unitHoldsProfile(result);
    QStringList parts;
    switch (result.outcome) {
    case WriteOutcome::Confirmed:
    case WriteOutcome::Differences:
        // The count joins fields and number slots under the one word "pole": 3 confirmed fields
        // and 2 confirmed slots give "Zapisano i potwierdzono 5 pól.".
        if (held)
            parts.append(confirmed.isEmpty() ? QStringLiteral("Nic nie wymagało zapisu.")
                                             : QStringLiteral("Zapisano i potwierdzono %1.").arg(fieldCountText(confirmed.size())));
        if (!unportable.isEmpty())
            parts.append(QStringLiteral("Zapis niezgodny z profilem: tych pól nie da się przenieść: %1.")
                             .arg(unportable.join(QStringLiteral(", "))));
        if (!differing.isEmpty())
            parts.append(QStringLiteral("Urządzenie podaje inne wartości niż profil: %1.").arg(differing.join(QStringLiteral(", "))));
        break;
    case WriteOutcome::Cancelled:
        parts.append(QStringLiteral("Zapis przerwano."));
        break;
    case WriteOutcome::DeviceLost:
        parts.append(QStringLiteral("Utracono połączenie z urządzeniem w trakcie zapisu."));
        break;
    // These outcomes add no sentence of their own, so what happened has to come from detail.
    case WriteOutcome::NoAnswer:
    case WriteOutcome::Uncheckable:
    case WriteOutcome::LoginPrompted:
    case WriteOutcome::SendFailed:
    case WriteOutcome::Refused:
        break;
    }
    if (!detail.isEmpty())
        parts.append(detail);
    // When the unit holds the profile, the count above is enough. Otherwise the names show how far
    // the write got: confirmed, sent without proof, or never sent.
    if (!held) {
        if (!confirmed.isEmpty())
            parts.append(QStringLiteral("Potwierdzone: %1.").arg(confirmed.join(QStringLiteral(", "))));
        if (!unconfirmed.isEmpty())
            parts.append(QStringLiteral("Wysłane, niepotwierdzone: %1.").arg(unconfirmed.join(QStringLiteral(", "))));
        if (!notSent.isEmpty())
            parts.append(QStringLiteral("Nie wysłano: %1.").arg(notSent.join(QStringLiteral(", "))));
    }
    return parts.join(u' ');
}

// result.message must be filled in beforehand, since it forms the last line. With no verdicts to
// list, that line is the whole text.
QString resultText(const ProfileResult &result)
{
    QString text;
    for (const FieldPlan &fp : result.plan.fields) {
        const FieldResult r = fieldOutcome(result, fp.field);
        if (r.verdict != FieldVerdict::None)
            text += column(verdictName(r.verdict)) + fieldTitle(fp.field) + reportedText(fp.field, r) + u'\n';
    }
    for (const FailingField &f : failingFields(result)) {
        // A nonzero slot marks a number slot; ordinary fields have had their lines in the loop
        // above. Slots that cannot be carried over are taken from here because the stored results
        // read below never hold NotPortable.
        if (f.slot && f.result == FieldVerdict::NotPortable)
            text += column(verdictName(f.result)) + numberTitle(f.slot) + u'\n';
    }
    for (qsizetype i = 0; i < result.numbers.size() && i < result.plan.numbers.size(); ++i) {
        const FieldResult &r = result.numbers[i];
        if (r.verdict == FieldVerdict::None)
            continue;
        text += column(verdictName(r.verdict)) + numberTitle(result.plan.numbers[i].slot);
        // Written out here instead of through reportedText, so that a differing slot with no
        // reported value shows a dash where reportedText would add nothing.
        if (r.verdict == FieldVerdict::Differs)
            text += QStringLiteral(": urządzenie podaje „%1”").arg(r.reported ? shownNumber(*r.reported) : QStringLiteral("—"));
        text += u'\n';
    }
    return text + result.message + u'\n';
}

QStringList failingTexts(const QList<FailingField> &failing)
{
    QStringList texts;
    for (const FailingField &f : failing)
        texts.append(QStringLiteral("%1 (%2)").arg(failingKey(f), verdictName(f.result)));
    return texts;
}

// The phrase has no subject and starts in lower case, so it reads as the continuation of a line
// that names the unit. It is meant for a unit that failed: with Confirmed or Differences it goes
// on to say that the profile is not matched.
QString unitFailText(const ProfileResult &result)
{
    const int total = result.plan.commandCount();
    // After "z" Polish needs the genitive, which has only two forms here, so polishCount does not
    // fit: "1 z 1 polecenia", but "2 z 5 poleceń".
    const QString progress = QStringLiteral("%1 z %2").arg(result.commandsSent).arg(total) +
                             (total == 1 ? QStringLiteral(" polecenia") : QStringLiteral(" poleceń"));
    switch (result.outcome) {
    case WriteOutcome::DeviceLost:
        return QStringLiteral("zniknęła w trakcie zapisu (%1) — podłącz ponownie").arg(progress);
    case WriteOutcome::NoAnswer:
        return QStringLiteral("nie przysłała ustawień po zapisie (%1) — podłącz ponownie").arg(progress);
    case WriteOutcome::LoginPrompted:
        return QStringLiteral("zażądała kodu w trakcie zapisu (%1) — podaj kod (--code-file) i podłącz ponownie")
            .arg(progress);
    case WriteOutcome::SendFailed:
        return QStringLiteral("polecenie nie dotarło do portu (%1) — podłącz ponownie").arg(progress);
    case WriteOutcome::Uncheckable:
        return QStringLiteral("odpowiedź po zapisie nie do sprawdzenia — sprawdź raport");
    case WriteOutcome::Cancelled:
        return QStringLiteral("przerwano (%1)").arg(progress);
    // A refused write sent nothing, so progress would say nothing; the message already holds the
    // explanation.
    case WriteOutcome::Refused:
        return result.message;
    case WriteOutcome::Confirmed:
    case WriteOutcome::Differences:
        break;
    }
    // The first few fields; the report and --json have them all.
    constexpr int kNamed = 3;
    const QStringList failing = failingTexts(failingFields(result));
    // mid copes with a list shorter than three. With 5 failing fields, three are named and " i 2
    // inne" follows; with 8 it is " i 5 innych".
    QString text = QStringLiteral("niezgodna z profilem: ") + failing.mid(0, kNamed).join(QStringLiteral(", "));
    if (failing.size() > kNamed)
        text += QStringLiteral(" i %1").arg(polishCount(failing.size() - kNamed, "inne", "inne", "innych"));
    return text + QStringLiteral(" — sprawdź raport");
}
