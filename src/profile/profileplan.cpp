/*
 * Compares a profile with the controller's current settings and decides for each field whether it
 * is written, and with which commands. makeProfilePlan checks the values, plans the fields one by
 * one, plans the four active levels as a group, and then applies what was not carried, skipped or
 * refused; planNumbers adds the number list to the finished plan. The plan's own methods then
 * derive the commands in sending order and the lists of written fields and slots. Nothing is sent
 * from here, and a value whose stored form is not recognised gets a reason instead of a command.
 */
#include "profile/profileplan.h"

#include "core/commandvalues.h"
#include "core/controlcommands.h"
#include "core/settingscommands.h"
#include "core/settingstext.h"
#include "profile/storedforms.h"
#include "settingsfile/settingsdocument.h"

#include <algorithm>

namespace {

using F = SettingsField;

// planLevels builds its list of levels in this order, and that list goes to the composer by
// position: the first element is INPD1D_UPDOWN.
constexpr std::array kLevelFields{F::INPD1D_UPDOWN, F::INPD2D_UPDOWN, F::INPD3D_UPDOWN, F::INPD4D_UPDOWN};

// The field's width in bytes. The table is read by record index, so its rows must stand in the
// order of the record.
int width(F field)
{
    return kSettingsFields[std::size_t(SettingsRecord::index(field))].width;
}

QString key(F field)
{
    return QString::fromLatin1(settingsField(field).name);
}

// The record keeps an empty value as one space, except the last field, which stays empty.
bool isEmptyValue(F field, QByteArrayView value)
{
    return field == F::HTTPURL ? value.isEmpty() : value == " ";
}

// Only the URL's command says "empty" plainly ("httpurl=" clears it, and the record keeps it empty):
// elsewhere one space may be the controller's empty or a real space.
bool emptyExpressible(F field)
{
    return field == F::HTTPURL;
}

// A long free text that fills its field to the last byte may have been cut when it was read.
bool mayBeCut(F field, QByteArrayView value)
{
    // Example: in a field 32 bytes wide a value of 32 bytes is suspect and one of 31 is not; a
    // field narrower than 32 is never suspect, however full.
    return settingsField(field).setBy == SetBy::Text && width(field) >= 32 && value.size() >= width(field);
}

// The composers of input commands give plain texts, while a plan holds SentCommand.
QList<SentCommand> sentCommands(const QByteArrayList &texts)
{
    return {texts.cbegin(), texts.cend()};
}

// Commands for a Text field's value.
SentCommand textCommand(F field, const QByteArray &value)
{
    // planField has already refused bytes that are not exact UTF-8, so this decoding loses
    // nothing.
    const QString text = QString::fromUtf8(value);
    switch (field) {
    case F::CODE:
        return codeCommand(value);
    case F::PIN:
        return pinCommand(value);
    case F::ACNUMBER:
        return countCommand(value);
    case F::NAME:
        return nameCommand(value);
    case F::VIN_COMPARE:
        return vinThresholdCommand(text);
    case F::VINHIS:
        return vinHysteresisCommand(text);
    case F::HTTPAUTOSEND:
        return autosendCommand(value);
    case F::HTTPURL:
        return urlCommand(value);
    case F::VIN_UP:
    case F::VIN_DOWN:
        // The two fields share one composer and differ in its second argument: 0 for VIN_UP, 1 for
        // VIN_DOWN.
        return analogNotificationCommand(0, field == F::VIN_DOWN ? 1 : 0, text);
    default: {
        // INPD1DES_H .. INPD4DES_L: input by pairs, high first.
        const int offset = SettingsRecord::index(field) - SettingsRecord::index(F::INPD1DES_H);
        // Example: INPD2DES_L lies 3 after INPD1DES_H, so 3 / 2 = 1 is the second input and 3 % 2
        // = 1 its low text. This relies on the eight fields standing together in the record. Any
        // Text field without a case of its own lands here too, so a new one needs its case above.
        return digitalNotificationCommand(offset / 2, offset % 2, text);
    }
    }
}

// The commands for a parsed field, or nothing when the stored form is unknown.
std::optional<QList<SentCommand>> parsedCommands(F field, const QByteArray &value)
{
    // Each branch reads the stored form first and composes from the pieces it got, never from the
    // raw bytes. A form the reader does not know ends in nullopt, which planField turns into a
    // reason.
    switch (settingsField(field).setBy) {
    case SetBy::Switch: {
        const auto on = readSwitch(value);
        if (!on)
            return std::nullopt;
        if (field == F::CONFIRM)
            return QList<SentCommand>{confirmationCommand(*on)};
        if (field == F::VIN_MONITOR)
            return QList<SentCommand>{vinMonitorCommand(*on)};
        // Reached by any Switch field not named above, so a new switch must be tested before this
        // line or it would be written as the pulse counter.
        return QList<SentCommand>{pulseCounterCommand(*on)};
    }
    case SetBy::HttpVersion: {
        const auto version = readHttpVersion(value);
        if (!version)
            return std::nullopt;
        return QList<SentCommand>{httpVersionCommand(*version)};
    }
    case SetBy::PrintMode: {
        const auto mode = readPrintMode(value);
        if (!mode)
            return std::nullopt;
        return QList<SentCommand>{printModeCommand(*mode)};
    }
    case SetBy::InputList: {
        const auto monitored = readNumberList(value, 4);
        if (!monitored)
            return std::nullopt;
        return sentCommands(inputMonitoringCommands(*monitored));
    }
    case SetBy::CallFunction: {
        const auto call = readCallFunction(value);
        if (!call)
            return std::nullopt;
        return QList<SentCommand>{callReactionCommand(call->reaction, call->outputs, call->delay)};
    }
    case SetBy::Gprs: {
        const auto gprs = readGprsSetting(value);
        if (!gprs)
            return std::nullopt;
        return QList<SentCommand>{gprsCommand(gprs->apn, gprs->user, gprs->password)};
    }
    // These do not get their commands here: planField refuses None and sends Text to textCommand,
    // and planLevels handles InputLevel.
    case SetBy::None:
    case SetBy::Text:
    case SetBy::InputLevel:
        break;
    }
    return std::nullopt;
}

// The value is quoted through shownValue because this text reaches the preview and the reports,
// and a field such as the GPRS setting holds a password.
QString unknownForm(F field, QByteArrayView value)
{
    return QStringLiteral("nieznana postać wartości „%1”; nie zgaduję, jakie polecenia ją zapiszą")
        .arg(shownValue(field, value));
}

// Plans the four active levels together, because one pair of commands sets all of them: a single
// differing level means that all four are written, and a single unreadable one means that none is.
// Needs a plan that already holds every field in record order.
void planLevels(QList<FieldPlan> &fields)
{
    const auto at = [&](F f) -> FieldPlan & { return fields[SettingsRecord::index(f)]; };
    if (std::all_of(kLevelFields.begin(), kLevelFields.end(),
                    [&](F f) { return at(f).current == at(f).wanted; })) {
        for (F f : kLevelFields)
            at(f).action = FieldAction::Unchanged;
        return;
    }
    QList<bool> high;
    std::optional<F> unknown;
    for (F f : kLevelFields) {
        // Only the first unreadable level is remembered; it is the one named in the reasons of the
        // others.
        const auto level = readSwitch(at(f).wanted);
        if (!level && !unknown)
            unknown = f;
        // The false for an unreadable level merely keeps the list at four elements; the list is
        // not used once unknown is set.
        high.append(level.value_or(false));
    }
    // Example: the profile's INPD2D_UPDOWN cannot be read, INPD1D_UPDOWN is equal and
    // INPD3D_UPDOWN differs. The first is NotWritable for its form, the second Unchanged, and the
    // third NotWritable with a reason that names INPD2D_UPDOWN.
    for (F f : kLevelFields) {
        FieldPlan &plan = at(f);
        if (!unknown) {
            plan.action = FieldAction::Write;
            // Built from all four wanted levels, so each member gets an identical list; commands()
            // relies on that to send the pair once.
            plan.commands = sentCommands(inputPolarityCommands(high));
            plan.reason = QStringLiteral("poziomy aktywne czterech wejść zapisywane razem jedną parą poleceń");
        } else if (f == *unknown) {
            plan.action = FieldAction::NotWritable;
            plan.reason = unknownForm(f, plan.wanted);
        } else if (plan.current == plan.wanted) {
            plan.action = FieldAction::Unchanged;
        } else {
            plan.action = FieldAction::NotWritable;
            plan.reason = QStringLiteral("poziomy aktywne czterech wejść zapisuje jedna para poleceń, a "
                                         "wartość %1 ma nieznaną postać: cała grupa pozostaje bez zmian")
                              .arg(key(*unknown));
        }
    }
}

// Decides one field that stands alone. The order of the tests sets which reason the user sees, and
// a field becomes Write only at the very end, once its commands exist.
void planField(FieldPlan &plan)
{
    const F field = plan.field;
    const SettingsFieldInfo &rule = settingsField(field);
    // Equality comes first: a field that already matches needs no command, so it does not matter
    // that it has none, was not ticked or has an unknown form.
    if (plan.current == plan.wanted) {
        plan.action = FieldAction::Unchanged;
        plan.reason.clear();
        return;
    }
    // Set in advance, so that each early return below has only its reason to give.
    plan.action = FieldAction::NotWritable;
    if (rule.setBy == SetBy::None) {
        plan.reason = QStringLiteral("sterownik nie ma polecenia, które zapisuje to pole");
        return;
    }
    // The reason stays as makeProfilePlan filled it from choiceReason, and tells the user why the
    // field waits for a tick.
    if (plan.choice != FieldChoice::Always && !plan.chosen) {
        plan.action = FieldAction::Skipped;
        return;
    }
    // For example, a NAME wanted as one space stops here, while an empty HTTPURL goes on and is
    // cleared by its command.
    if (isEmptyValue(field, plan.wanted) && !emptyExpressible(field)) {
        plan.reason = QStringLiteral("pusta wartość (w odczycie jedna spacja): polecenie nie ma postaci, "
                                     "która na pewno zapisze pustą wartość");
        return;
    }
    if (rule.setBy == SetBy::Text) {
        // Tested before the length, so a long text cut in the middle of a multi-byte character
        // gets this reason rather than the next.
        if (!isExactUtf8(plan.wanted)) {
            plan.reason = QStringLiteral("wartość nie jest tekstem UTF-8");
            return;
        }
        if (mayBeCut(field, plan.wanted)) {
            plan.reason = QStringLiteral("wartość wypełnia całe pole (%1 bajtów), więc mogła zostać obcięta "
                                         "przy odczycie")
                              .arg(width(field));
            return;
        }
        plan.commands = {textCommand(field, plan.wanted)};
    } else {
        const auto commands = parsedCommands(field, plan.wanted);
        if (!commands) {
            plan.reason = unknownForm(field, plan.wanted);
            return;
        }
        plan.commands = *commands;
    }
    plan.action = FieldAction::Write;
}

// Turns a finding about one value into the refusal of the profile; a value with no finding gives
// nothing, so callers can return at the first hit.
std::optional<ProfileRefusal> refusal(F field, const std::optional<RefusedValue> &refused)
{
    if (!refused)
        return std::nullopt;
    // The count only chooses the wording: one character is a "znak", several are a "ciąg znaków".
    const bool run = refused->count > 1;
    return ProfileRefusal{
        field, refused->character,
        QStringLiteral("Profil odrzucony: pole %1 („%2”) zawiera niedozwolony %3: %4. Niczego nie zapisano.")
            .arg(key(field), QString::fromUtf8(settingsField(field).label),
                 run ? QStringLiteral("ciąg znaków") : QStringLiteral("znak"), refused->what())};
}

} // namespace

FieldChoice fieldChoice(SettingsField field, QByteArrayView wanted)
{
    // Must come before the table, which lists ACDPRINT as opt-in. The comparison is exact: any
    // other stored form of this field stays opt-in.
    if (field == F::ACDPRINT && wanted == "0")
        return FieldChoice::Always; // automatic printing stays off
    for (const ChoosableField &choosable : kChoosableFields) {
        if (choosable.field == field)
            return choosable.choice;
    }
    return FieldChoice::Always;
}

QString choiceReason(SettingsField field, QByteArrayView wanted)
{
    switch (field) {
    case F::NAME:
        return QStringLiteral("nazwa jest własna dla każdego urządzenia");
    case F::CODE:
        return QStringLiteral("kod autoryzacji jest własny dla każdego urządzenia; zapisywany na końcu");
    case F::PIN:
        return QStringLiteral("PIN należy do karty SIM tego urządzenia");
    case F::INP4CON:
        return wanted == "0" ? QStringLiteral("zapis „0” zeruje licznik impulsów")
                             : QStringLiteral("zapis włącza zliczanie impulsów na wejściu INP4D");
    case F::ACDPRINT:
        return QStringLiteral("sterownik będzie co kilka sekund sam wypisywał wartości");
    default:
        return {};
    }
}

bool isUnitFact(SettingsField field)
{
    return field == F::VERSION;
}

// The order of the passes matters: each later one overrides actions set by an earlier one. The
// result always has one entry for each field, also when the profile is refused.
ProfilePlan makeProfilePlan(const SettingsRecord &current, const SettingsRecord &carried,
                            const ProfileChoices &choices, const ProfileSkips &skips,
                            const QList<SettingsField> &notCarried)
{
    // What the profile does not carry is wanted as the unit holds it.
    SettingsRecord profile = carried;
    // With the unit's own value on both sides the field compares as equal, so a secret that the
    // document leaves out is not mistaken for a wish to change it.
    for (const SettingsField field : notCarried)
        profile.store(field, current.value(field));
    ProfilePlan plan;
    plan.refusal = checkProfileValues(profile);
    // Appending by index is what lets field() and planLevels find an entry by
    // SettingsRecord::index.
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        const auto field = static_cast<F>(i);
        FieldPlan fp;
        fp.field = field;
        fp.current = current.value(field);
        fp.wanted = profile.value(field);
        fp.choice = fieldChoice(field, fp.wanted);
        fp.chosen = fp.choice != FieldChoice::Always && choices.contains(field);
        fp.reason = choiceReason(field, fp.wanted);
        plan.fields.append(fp);
    }
    for (FieldPlan &fp : plan.fields) {
        // Left for planLevels, which can judge these only together.
        if (settingsField(fp.field).setBy == SetBy::InputLevel)
            continue;
        planField(fp);
    }
    planLevels(plan.fields);
    // Runs after the planning, which left most of these as Unchanged; they are shown as skipped
    // instead, since the profile says nothing about them.
    for (const SettingsField field : notCarried) {
        FieldPlan &fp = plan.fields[SettingsRecord::index(field)];
        fp.action = FieldAction::Skipped;
        fp.notCarried = true;
        fp.commands.clear();
        fp.reason = QStringLiteral("profil go nie zawiera: zostaje wartość urządzenia");
    }
    // Only fields that cannot be written are looked at, so a skip of a writable field changes
    // nothing. This must come before the refusal below, which makes writable fields NotWritable
    // and would let a skip relabel them.
    for (FieldPlan &fp : plan.fields) {
        if (fp.action != FieldAction::NotWritable)
            continue;
        // The firmware version is skipped without being asked for; otherwise a unit with different
        // firmware would count as failing the profile.
        if (isUnitFact(fp.field)) {
            fp.action = FieldAction::Skipped;
            fp.reason = QStringLiteral("należy do tego urządzenia (jego oprogramowanie)");
        } else if (skips.fields.contains(fp.field)) {
            fp.action = FieldAction::Skipped;
            fp.skippedOnRequest = true;
        }
    }
    // A refused profile writes nothing: its plan keeps the comparison for the preview only.
    if (plan.refusal) {
        for (FieldPlan &fp : plan.fields) {
            if (fp.action == FieldAction::Write) {
                fp.action = FieldAction::NotWritable;
                fp.commands.clear();
                fp.reason = plan.refusal->message;
            }
        }
    }
    return plan;
}

// Goes through the fields in table order and stops at the first bad value. Values are checked
// whether or not they differ or were ticked, so a bad one in a field that would not be written
// refuses the profile as well.
std::optional<ProfileRefusal> checkProfileValues(const SettingsRecord &profile)
{
    for (const SettingsFieldInfo &rule : kSettingsFields) {
        // A field that no command sets cannot carry a bad character into one.
        if (rule.setBy == SetBy::None)
            continue;
        const QByteArray value = profile.value(rule.field);
        if (rule.setBy == SetBy::Text) {
            // Relies on each Text row of the table naming its kind of value; the row is
            // dereferenced without a test.
            if (auto refused = refusal(rule.field, refusedValue(*rule.value, value)))
                return refused;
            continue;
        }
        // A parsed value goes out rebuilt from its pieces, but whatever it holds must not be able
        // to end or split a line either.
        if (auto refused = refusal(rule.field, refusedValue(CommandValue::NotificationText, value)))
            return refused;
        if (rule.setBy == SetBy::Gprs) {
            // The pieces have rules of their own, stricter or not than the whole. A setting that
            // cannot be read is no refusal here: planField reports its unknown form.
            if (const auto gprs = readGprsSetting(value)) {
                for (const auto &[kind, piece] : {std::pair{CommandValue::Apn, gprs->apn},
                                                  std::pair{CommandValue::GprsUser, gprs->user},
                                                  std::pair{CommandValue::GprsPassword, gprs->password}}) {
                    if (auto refused = refusal(rule.field, refusedValue(kind, piece)))
                        return refused;
                }
            }
        } else if (rule.setBy == SetBy::CallFunction) {
            if (const auto call = readCallFunction(value)) {
                if (auto refused = refusal(rule.field, refusedValue(CommandValue::Delay, call->delay)))
                    return refused;
            }
        }
    }
    return std::nullopt;
}

// Walks the fields in dump order and merges equal commands, the first occurrence giving the place.
// Example: four level fields with the same two commands make eight entries, which become two
// commands, each listing four fields.
QList<PlannedCommand> ProfilePlan::commands() const
{
    QList<PlannedCommand> result;
    for (const FieldPlan &fp : fields) {
        if (fp.action != FieldAction::Write || fp.field == F::CODE)
            continue;
        for (qsizetype i = 0; i < fp.commands.size(); ++i) {
            const auto same = std::find_if(result.begin(), result.end(),
                                           [&](const PlannedCommand &c) { return c.command == fp.commands[i]; });
            if (same != result.end()) {
                same->fields.append(fp.field);
                continue;
            }
            result.append({fp.commands[i], {fp.field}});
        }
    }
    // The number list follows the fields.
    return commandsWithNumbers(std::move(result));
}

QList<PlannedCommand> ProfilePlan::commandsWithNumbers(QList<PlannedCommand> result) const
{
    for (const NumberPlan &np : numbers) {
        // An entry for a slot has no fields; its slot number, from 1, says what it writes.
        if (np.action == FieldAction::Write && np.command)
            result.append({.command = *np.command, .fields = {}, .slot = np.slot});
    }
    return result;
}

std::optional<PlannedCommand> ProfilePlan::codeCommand() const
{
    const FieldPlan &code = field(F::CODE);
    if (code.action != FieldAction::Write || code.commands.isEmpty())
        return std::nullopt;
    // One command is enough: textCommand composes exactly one for CODE.
    return PlannedCommand{code.commands.first(), {F::CODE}};
}

// The code's command closes the list, so its place here matches the moment it goes out, after the
// other fields are verified.
QList<PlannedCommand> ProfilePlan::sendingOrder() const
{
    QList<PlannedCommand> all = commands();
    if (auto code = codeCommand())
        all.append(std::move(*code));
    return all;
}

// Unlike commands(), this includes CODE.
QList<SettingsField> ProfilePlan::writtenFields() const
{
    QList<SettingsField> result;
    for (const FieldPlan &fp : fields) {
        if (fp.action == FieldAction::Write)
            result.append(fp.field);
    }
    return result;
}

QList<int> ProfilePlan::writtenSlots() const
{
    QList<int> result;
    for (const NumberPlan &np : numbers) {
        if (np.action == FieldAction::Write)
            result.append(np.slot);
    }
    return result;
}

// Replaces whatever number list the plan had, and keeps a refusal already found among the fields.
// Call it on the result of makeProfilePlan.
void planNumbers(ProfilePlan &plan, const QByteArrayList &current, const QByteArrayList &wanted,
                 const QSet<int> &ownSlots, const ProfileSkips &skips)
{
    plan.numbersCarried = true;
    plan.numbers.clear();
    // Runs to the longer list, so each slot of either side is shown. With 8 slots in the
    // controller and 10 in the profile, slots 9 and 10 become NotWritable; the other way round
    // they are Skipped.
    for (qsizetype i = 0; i < std::max(current.size(), wanted.size()); ++i) {
        NumberPlan np;
        np.slot = int(i) + 1;
        np.chosen = ownSlots.contains(np.slot);
        if (i < current.size())
            np.current = current[i];
        if (i >= wanted.size()) {
            np.action = FieldAction::Skipped;
            np.reason = QStringLiteral("profil nie ma tej pozycji listy numerów: zostaje, jak jest");
        } else {
            np.wanted = wanted[i];
            // Comes before the checks below, so a number the user leaves out cannot refuse the
            // plan. A slot from the unit's own values passes on despite the skip.
            if (skips.numberSlots.contains(np.slot) && !np.chosen) {
                np.action = FieldAction::Skipped;
                np.skippedOnRequest = true;
                np.reason = QStringLiteral("pominięte na życzenie: zostaje numer urządzenia");
            } else if (i >= current.size()) {
                np.action = FieldAction::NotWritable;
                np.reason = QStringLiteral("sterownik nie ma tej pozycji listy numerów");
            } else if (sameNumber(np.current, np.wanted)) {
                // A number that already matches is not sent, so its characters are not checked,
                // unlike the field values in checkProfileValues.
                np.action = FieldAction::Unchanged;
            } else if (const auto refused = refusedValue(CommandValue::PhoneNumber, np.wanted)) {
                // The first refusal stands, also one found among the fields. VERSION only fills
                // the field member here: a slot other than 0 says that a number was refused.
                if (!plan.refusal)
                    plan.refusal = ProfileRefusal{
                        .field = SettingsField::VERSION,
                        .character = refused->character,
                        .message = QStringLiteral("Profil zawiera w %1 %2, którego nie można wysłać w poleceniu. "
                                                  "Niczego nie zapisano.")
                                       .arg(numberSlotKey(np.slot), refused->what()),
                        .slot = np.slot};
                np.action = FieldAction::NotWritable;
                np.reason = plan.refusal->message;
            } else {
                np.action = FieldAction::Write;
                // The composer counts slots from 0 and the plan from 1: slot 3 is written with
                // index 2.
                np.command = SentCommand(numberCommand(int(i), np.wanted));
            }
        }
        plan.numbers.append(np);
    }
}

std::optional<QString> unknownSkippedSlot(const ProfileSkips &skips, std::optional<qsizetype> profileSlots,
                                          const QSet<int> &ownSlots)
{
    // A set has no fixed order; sorting makes the message name the lowest unknown slot each time.
    QList<int> skipped(skips.numberSlots.cbegin(), skips.numberSlots.cend());
    std::sort(skipped.begin(), skipped.end());
    for (const int slot : skipped) {
        // With 8 slots in the profile, a skip of 8 is accepted and a skip of 9 is reported, unless
        // the unit's own values give slot 9. Without a list only those own values count.
        if ((profileSlots && slot <= *profileSlots) || ownSlots.contains(slot))
            continue;
        const QString key = numberSlotKey(slot);
        if (!profileSlots)
            return QStringLiteral("--skip %1: profil nie zawiera listy numerów (dokument w wersji 1), więc numery i "
                                  "tak zostają, jak są.")
                .arg(key);
        return QStringLiteral("--skip %1: tej pozycji listy numerów nie ma ani profil (ma ich %2), ani wartości "
                              "jednostki.")
            .arg(key)
            .arg(*profileSlots);
    }
    return std::nullopt;
}

QList<SettingsField> ProfilePlan::unportableFields() const
{
    QList<SettingsField> result;
    // In a refused plan the writable fields were made NotWritable just to carry the refusal, so
    // listing them would blame fields that do have commands.
    if (isRefused())
        return result;
    for (const FieldPlan &fp : fields) {
        if (fp.action == FieldAction::NotWritable)
            result.append(fp.field);
    }
    return result;
}

QString shownValue(SettingsField field, QByteArrayView value)
{
    return displayText(field, value, false);
}

QString shownNumber(QByteArrayView value)
{
    return displayText(value);
}

QString shownCommand(const SentCommand &command)
{
    // displayText has more than one form, so the lambda picks the one that takes bytes alone.
    return command.shown(QString::fromUtf16(kMask), [](QByteArrayView bytes) { return displayText(bytes); });
}

QStringList FieldPlan::shownCommands() const
{
    QStringList shown;
    for (const SentCommand &command : commands)
        shown.append(shownCommand(command));
    return shown;
}

QString PlannedCommand::shown() const
{
    return shownCommand(command);
}
