/*
 * Gets one unit's values through a chain of dialogs: a table file is asked for first, and
 * cancelling that picker leads to typing the values by hand. Both ways end in the same UnitValues,
 * and whatever is refused is shown to the user and yields nothing.
 */
#include "overview/unitvaluespicker.h"

#include "common/dialogs.h"
#include "units/unitsused.h"

#include <QFileInfo>

namespace {
const QString kTitle = QStringLiteral("Wartości jednostki");
const QString kTableFilter = QStringLiteral("Tabela wartości jednostek (*.csv);;Wszystkie pliki (*)");

std::optional<UnitValues> typedValues(Dialogs &dialogs, QWidget *parent)
{
    const std::optional<QString> typed = dialogs.text(
        parent, kTitle, QStringLiteral("Wartości tej jednostki, KLUCZ=WARTOŚĆ rozdzielone „;” (np. NAME=Kotłownia; PIN=1234):"));
    if (!typed || typed->trimmed().isEmpty())
        return std::nullopt;
    UnitValues values;
    // The split comes first, so a value cannot hold ";" itself; "NAME=A;PIN=1234;" gives two
    // pairs, the empty end being dropped.
    for (const QString &pair : typed->split(u';', Qt::SkipEmptyParts)) {
        if (const auto refused = addUnitValue(values, pair.trimmed())) {
            // A message without a space is shown whole: indexOf gives -1, so mid starts at 0.
            dialogs.error(parent, refused->mid(refused->indexOf(u' ') + 1)); // without the option's name
            return std::nullopt;
        }
    }
    values.source = QStringLiteral("wpisane dla tej jednostki");
    return values;
}
} // namespace

std::optional<UnitValues> askUnitValues(Dialogs &dialogs, QWidget *parent)
{
    const QString fileName = dialogs.openFileName(parent, kTitle, kTableFilter);
    if (fileName.isEmpty())
        return typedValues(dialogs, parent);
    const LoadedUnitTable loaded = loadUnitTable(fileName);
    if (!loaded.table) {
        dialogs.error(parent, loaded.error);
        return std::nullopt;
    }
    // A warning comes with a loaded table, so the choice goes on after it.
    if (!loaded.warning.isEmpty())
        dialogs.message(parent, loaded.warning);
    const UnitTable &table = *loaded.table;
    const LoadedUsedRows used = loadUsedRows(fileName, table.sha256);
    const std::optional<int> next = used.used ? rowForUnit(table, *used.used, {}) : std::nullopt;
    const std::optional<QString> typed =
        dialogs.text(parent, kTitle,
                     QStringLiteral("Wiersz tabeli %1 (od 1 do %2)%3:")
                         .arg(QFileInfo(fileName).fileName())
                         .arg(table.rows.size())
                         .arg(next ? QStringLiteral(", pierwszy jeszcze niewydany: %1").arg(*next)
                                   : QStringLiteral(", wszystkie już wydano")),
                     next ? QString::number(*next) : QString());
    if (!typed)
        return std::nullopt;
    bool ok = false;
    const int row = typed->trimmed().toInt(&ok);
    // Text that is not a number leaves ok false; an empty table refuses any row, since no number
    // is both at least 1 and at most 0.
    if (!ok || row < 1 || row > table.rows.size()) {
        dialogs.error(parent, QStringLiteral("Tabela ma wiersze od 1 do %1, a podano „%2”: nic nie zmieniono.")
                                  .arg(table.rows.size())
                                  .arg(*typed));
        return std::nullopt;
    }
    // The user counts from 1, the list from 0: row 3 is rows[2].
    return table.rows[row - 1];
}
