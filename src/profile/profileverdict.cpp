/*
 * Judges, after a write, which fields and number slots keep the controller from holding its
 * profile. The outcome functions settle one entry each from the plan and the read-back,
 * failingFields collects the failures, and unitHoldsProfile turns them into a yes or no.
 */
#include "profile/profileverdict.h"

#include "settingsfile/settingsdocument.h"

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

FieldResult numberOutcome(const ProfileResult &result, qsizetype index)
{
    const NumberPlan &np = result.plan.numbers[index];
    // A slot without a result counts as nothing found, so one that no command could carry becomes
    // NotPortable.
    FieldResult r = index < result.numbers.size() ? result.numbers[index] : FieldResult{};
    if (r.verdict == FieldVerdict::None && np.action == FieldAction::NotWritable &&
        (!r.reported || !sameNumber(*r.reported, np.wanted)))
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
        // Without a verdict, a field fails only on a reported value other than the plan's; one
        // that was not reported passes here.
        if (fp.action != FieldAction::Skipped && r.reported && *r.reported != fp.wanted)
            failing.append({fp.field, FieldVerdict::Differs});
    }
    for (qsizetype i = 0; i < result.plan.numbers.size(); ++i) {
        const NumberPlan &np = result.plan.numbers[i];
        const FieldResult r = numberOutcome(result, i);
        const auto fail = [&](FieldVerdict verdict) {
            // VERSION only fills the member: slots count from 1, so failingKey sees a non-zero
            // slot and ignores the field.
            failing.append({.field = SettingsField::VERSION, .result = verdict, .slot = np.slot});
        };
        if (r.verdict != FieldVerdict::None) {
            if (r.verdict != FieldVerdict::Confirmed)
                fail(r.verdict);
        } else if (np.action != FieldAction::Skipped && r.reported && !sameNumber(*r.reported, np.wanted)) {
            fail(FieldVerdict::Differs);
        }
    }
    return failing;
}

QString failingKey(const FailingField &failing)
{
    return failing.slot ? numberSlotKey(failing.slot) : QString::fromLatin1(settingsField(failing.field).name);
}

bool unitHoldsProfile(const ProfileResult &result)
{
    // The outcome covers what was written; a field left alone that reads back differently shows
    // only in failingFields.
    return result.outcome == WriteOutcome::Confirmed && failingFields(result).isEmpty();
}
