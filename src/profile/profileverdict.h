#pragma once

#include "profile/profileresult.h"

#include <QList>

// Whether a write left the controller holding its profile. This is the one verdict the window's
// colour, vardexctl apply's exit status, the bench's PASS and the report all show.

// A field that keeps the controller from holding its profile, and what was found in it.
struct FailingField {
    SettingsField field;
    FieldVerdict result;
    int slot = 0; // a slot of the number list (from 1) instead of a field
};

// The field's key, or the slot's ("NUMBER3").
QString failingKey(const FailingField &failing);

// A field's result as every face shows it: what the verification found, or for a field no
// command could carry, whether the unit holds the profile's value anyway (NotPortable if not).
FieldResult fieldOutcome(const ProfileResult &result, SettingsField field);

// The same for the slot of the number list at index in the plan's numbers.
FieldResult numberOutcome(const ProfileResult &result, qsizetype index);

// The fields that keep the controller from holding its profile: every written field not confirmed,
// every field that differs and that no command could carry (NotPortable), and every field the
// write was to leave as the profile has it that the read after the write reports otherwise.
// Fields the write leaves to the unit (individual and opt-in ones not chosen, its firmware
// version, those the user skipped knowingly) never fail it. The slots of the number list are judged
// the same way, after the fields.
QList<FailingField> failingFields(const ProfileResult &result);

// The write ran to its end and the read after it reports the profile in every field it was to
// carry.
bool unitHoldsProfile(const ProfileResult &result);
