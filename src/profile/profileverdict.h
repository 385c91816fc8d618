#pragma once

#include "profile/profileresult.h"

#include <QList>

// Whether a write left the controller holding its profile. This is the one verdict the window's
// colour, vardexctl apply's exit status, the bench's PASS and the report all show.

// A field that keeps the controller from holding its profile, and what was found in it.
struct FailingField {
    SettingsField field;
    FieldVerdict result;
};

// The fields that keep the controller from holding its profile: every written field not confirmed,
// and every field the write was to leave as the profile has it that the read after the write
// reports otherwise. Fields the write leaves to the unit (not chosen) never fail it.
QList<FailingField> failingFields(const ProfileResult &result);

// The write ran to its end and the read after it reports the profile in every field it was to
// carry.
bool unitHoldsProfile(const ProfileResult &result);
