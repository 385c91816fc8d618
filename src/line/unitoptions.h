#pragma once

#include "line/exitstatus.h"
#include "line/profilerun.h"
#include "units/unittable.h"

#include <QJsonObject>

#include <functional>
#include <optional>

class ControllerLine;
class Invocation;

// --units FILE: the table of unit values, loaded and checked whole before any device is touched;
// its warning (a secret table others may read) goes to standard error. None without the option.
std::optional<Failure> unitTableOption(const Invocation &invocation, std::optional<UnitTable> &table);
// The same for the table in fileName, its warning to warn.
std::optional<Failure> loadCheckedUnitTable(const QString &fileName, std::optional<UnitTable> &table,
                                            const std::function<void(const QString &)> &warn);

// apply's values for its one unit: the row --row N of the table, then each --set KEY=VALUE.
std::optional<Failure> unitValuesOption(const Invocation &invocation, const std::optional<UnitTable> &table,
                                        UnitValues &values);

// The profile as this unit gets it: its own values in place of the profile's, each of those
// fields chosen for the write.
LoadedProfile profileForUnit(const LoadedProfile &profile, const UnitValues &values, ProfileSelection &selection);

// The plan of the write to the controller on line, whose settings are current: the fields, and
// the number list when the profile carries one or the unit has numbers of its own (then read
// afresh from the controller, "numread=1").
std::optional<Failure> planForUnit(ControllerLine &line, const SettingsRecord &current, const LoadedProfile &profile,
                                   const ProfileSelection &selection, const UnitValues &values, ProfilePlan &plan);

// What a report says of the unit's values: where they came from and, unless the table holds a
// secret, the table's other columns. The values themselves are in the plan's fields.
QJsonObject unitValuesObject(const UnitValues &values, std::optional<int> row, bool secretTable);
