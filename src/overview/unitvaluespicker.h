#pragma once

#include "units/unittable.h"

#include <optional>

class Dialogs;
class QWidget;

// "Wartości jednostki…": this unit's own values, from a row of a table of unit values (the next
// row no unit has had is offered) or, when no table is picked, typed as KEY=VALUE pairs separated
// by ";". Every value passes the table's checks; a refusal is shown and nothing is taken. Nothing
// when cancelled.
std::optional<UnitValues> askUnitValues(Dialogs &dialogs, QWidget *parent);
