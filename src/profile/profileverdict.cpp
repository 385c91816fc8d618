#include "profile/profileverdict.h"

QList<FailingField> failingFields(const ProfileResult &result)
{
    QList<FailingField> failing;
    for (const FieldPlan &fp : result.plan.fields) {
        const FieldResult &r = result.field(fp.field);
        if (r.verdict != FieldVerdict::None) {
            if (r.verdict != FieldVerdict::Confirmed)
                failing.append({fp.field, r.verdict});
            continue;
        }
        if (fp.action == FieldAction::Skipped || fp.action == FieldAction::NotWritable)
            continue;
        if (r.reported && *r.reported != fp.wanted)
            failing.append({fp.field, FieldVerdict::Differs});
    }
    return failing;
}

bool unitHoldsProfile(const ProfileResult &result)
{
    return result.outcome == WriteOutcome::Confirmed && failingFields(result).isEmpty();
}
