#pragma once

#include "ctl/exitstatus.h"
#include "ctl/profilerun.h"
#include "units/unittable.h"

#include <QJsonObject>

#include <functional>
#include <optional>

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
// fields chosen for the write. None of the unit's values is a number yet: numbers are refused
// by unitTableOption and unitValuesOption until the plan carries them.
LoadedProfile profileForUnit(const LoadedProfile &profile, const UnitValues &values, ProfileSelection &selection);

// What a report says of the unit's values: where they came from and, unless the table holds a
// secret, the table's other columns. The values themselves are in the plan's fields.
QJsonObject unitValuesObject(const UnitValues &values, std::optional<int> row, bool secretTable);
