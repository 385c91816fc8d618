#include "profile/profileverdict.h"

FieldResult fieldOutcome(const ProfileResult &result, SettingsField field)
{
    FieldResult r = result.field(field);
    const FieldPlan &fp = result.plan.field(field);
    // Told before the write; it fails the unit unless the read after it finds the profile's value
    // after all.
    if (r.verdict == FieldVerdict::None && fp.action == FieldAction::NotWritable &&
        (!r.reported || *r.reported != fp.wanted))
        r.verdict = FieldVerdict::NotPortable;
    return r;
}

QList<FailingField> failingFields(const ProfileResult &result)
{
    QList<FailingField> failing;
    for (const FieldPlan &fp : result.plan.fields) {
        const FieldResult r = fieldOutcome(result, fp.field);
        if (r.verdict != FieldVerdict::None) {
            if (r.verdict != FieldVerdict::Confirmed)
                failing.append({fp.field, r.verdict});
            continue;
        }
        if (fp.action != FieldAction::Skipped && r.reported && *r.reported != fp.wanted)
            failing.append({fp.field, FieldVerdict::Differs});
    }
    return failing;
}

bool unitHoldsProfile(const ProfileResult &result)
{
    return result.outcome == WriteOutcome::Confirmed && failingFields(result).isEmpty();
}
