#pragma once

#include "core/sentcommand.h"
#include "core/settingsrecord.h"
#include "core/settingstext.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What a profile does to a controller, field by field, before anything is written. A profile is a
// saved settings document (another controller's settings); the current values come from a read
// made for this write. Only the fields that differ are written, each with the commands the
// settings pages compose, and only when the stored form can be turned into commands without
// guessing.

enum class FieldAction {
    Write,       // "zapisz": the commands below
    Unchanged,   // "bez zmian": the controller holds the profile's value
    Skipped,     // "pominięte": individual or opt-in, and not chosen for this write
    NotWritable, // "nie do zapisania": reason says why
};

// Fields never written unless chosen for this write: each controller's own (its name, code, SIM
// PIN) and those whose writing has an effect beyond the setting (opt-in).
enum class FieldChoice {
    Always,     // written when it differs
    Individual, // NAME, CODE, PIN
    OptIn,      // INP4CON, a non-zero ACDPRINT
};

// The fields that may be chosen, and as what: ACDPRINT is opt-in unless the profile holds "0".
struct ChoosableField {
    SettingsField field;
    FieldChoice choice;
};
inline constexpr ChoosableField kChoosableFields[] = {
    {SettingsField::NAME, FieldChoice::Individual},
    {SettingsField::CODE, FieldChoice::Individual},
    {SettingsField::PIN, FieldChoice::Individual},
    {SettingsField::INP4CON, FieldChoice::OptIn},
    {SettingsField::ACDPRINT, FieldChoice::OptIn},
};

struct FieldPlan {
    SettingsField field = SettingsField::VERSION;
    FieldAction action = FieldAction::NotWritable;
    FieldChoice choice = FieldChoice::Always;
    bool chosen = false;      // ticked for this write (meaningful for Individual and OptIn)
    QByteArray current;       // as the controller reported it
    QByteArray wanted;        // as the profile holds it
    // The commands that write this field, their secrets marked by their composers. The fields of
    // a group (the four active levels) share one pair of commands: every member carries the same
    // list.
    QList<SentCommand> commands;
    QString reason;           // why skipped or not writable; for an opt-in field, what writing does
    // Not writable, and left out of this write on the user's word: the unit does not fail for it.
    bool skippedOnRequest = false;
    // A secret the profile does not carry (a document without it): the unit keeps its own.
    bool notCarried = false;

    // The commands as the preview and the reports show them, secrets masked.
    QStringList shownCommands() const;
};

// One command of a write, in the order it goes out.
struct PlannedCommand {
    SentCommand command;
    QList<SettingsField> fields; // the fields it writes
    int slot = 0;                // the slot of the number list it writes (from 1); 0: none

    QString shown() const; // secrets masked
};

// The whole profile refused before anything is written: a value that may not go into a command.
struct ProfileRefusal {
    SettingsField field;
    char32_t character;
    QString message; // names the field and the character; says that nothing was written
    int slot = 0;    // a slot of the number list (from 1) refused instead of a field
};

// One slot of the number list, planned as a field is: what the controller reported there, what the
// profile (or the unit's own values) holds, and the numbers page's own command when they differ.
struct NumberPlan {
    int slot = 0; // from 1
    FieldAction action = FieldAction::Unchanged;
    bool chosen = false; // the unit's own value, not the profile's
    QByteArray current;
    QByteArray wanted;
    std::optional<SentCommand> command;
    QString reason; // why skipped or not writable
    // Left to the unit on the user's word (a tick, --skip): it keeps its own number.
    bool skippedOnRequest = false;
};

struct ProfilePlan {
    QList<FieldPlan> fields; // all 42, in dump order
    // Every slot either list has, in order; empty when the profile carries no number list (a
    // document of version 1) or it was not read from the controller (numbersCarried false).
    QList<NumberPlan> numbers;
    bool numbersCarried = false;
    std::optional<ProfileRefusal> refusal;

    const FieldPlan &field(SettingsField f) const { return fields[SettingsRecord::index(f)]; }
    bool isRefused() const { return refusal.has_value(); }
    // The commands of the write in the order they go out, each once (a group's pair once); the
    // authorization code's command is not among them: it goes only after every other field is
    // verified.
    QList<PlannedCommand> commands() const;
    // The code's command, when the code is written.
    std::optional<PlannedCommand> codeCommand() const;
    // Every command of the write as it goes out: the others, then the code's.
    QList<PlannedCommand> sendingOrder() const;
    int commandCount() const { return int(sendingOrder().size()); }
    // Fields with action Write.
    QList<SettingsField> writtenFields() const;
    // Slots of the number list with action Write.
    QList<int> writtenSlots() const;
private:
    QList<PlannedCommand> commandsWithNumbers(QList<PlannedCommand> fieldCommands) const;

public:
    // Fields that differ and that no command of this plan can carry: a write leaves the unit
    // otherwise than the profile in each of them, unless the user skips it.
    QList<SettingsField> unportableFields() const;
};

// The fields ticked for this write; only Individual and OptIn fields look at it.
using ProfileChoices = QSet<SettingsField>;

FieldChoice fieldChoice(SettingsField field, QByteArrayView wanted);
// Why an individual or opt-in field is not written unless ticked (Polish, for the preview).
QString choiceReason(SettingsField field, QByteArrayView wanted);

// What the user leaves out knowingly (a tick in the preview, --skip). A field that cannot be
// written is then "pominięte" instead of failing the write; a field that can be written is not
// affected. A slot of the number list is left to the unit, whatever the profile holds there: it
// keeps its own number, "pominięte", and the verdict does not judge it. A slot the unit's own
// values give is written all the same: a skip only keeps the profile's shared number out.
struct ProfileSkips {
    QSet<SettingsField> fields {};
    QSet<int> numberSlots {}; // from 1
};

// A fact of the unit itself, never carried from one unit to another: its firmware version.
bool isUnitFact(SettingsField field);

// A field in notCarried (a secret the document leaves out) is skipped: the unit keeps its value.
ProfilePlan makeProfilePlan(const SettingsRecord &current, const SettingsRecord &profile,
                            const ProfileChoices &choices, const ProfileSkips &skips = {},
                            const QList<SettingsField> &notCarried = {});

// Adds the number list to a plan: each slot the profile holds (wanted, with ownSlots the unit's
// own values) against what the controller reported (current). A slot the controller does not
// have cannot be written; a slot only the controller has is left as it is. A number that may not
// go into its command refuses the whole plan.
void planNumbers(ProfilePlan &plan, const QByteArrayList &current, const QByteArrayList &wanted,
                 const QSet<int> &ownSlots = {}, const ProfileSkips &skips = {});

// A skipped slot that neither the profile's list (profileSlots long) nor the unit's own values
// have: bad usage, told before any device is touched. The first such slot's message, or nothing.
std::optional<QString> unknownSkippedSlot(const ProfileSkips &skips, std::optional<qsizetype> profileSlots,
                                          const QSet<int> &ownSlots);

// The value check of the whole profile: the first value that may not go into its command.
std::optional<ProfileRefusal> checkProfileValues(const SettingsRecord &profile);

// A value as the preview and the report may show it: secrets masked, control characters drawn.
// Every text that quotes a field's value (a reason, a tooltip, a report, vardexctl's plan) shows it
// through here.
QString shownValue(SettingsField field, QByteArrayView value);
// A slot of the number list the same way: no number is a secret, but control characters are
// drawn.
QString shownNumber(QByteArrayView value);
// A command as the same show it: its secrets masked, control characters drawn.
QString shownCommand(const SentCommand &command);
