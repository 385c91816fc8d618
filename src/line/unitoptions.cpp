/*
 * Turns the options --units, --row and --set into one unit's values, lays those over a profile and
 * plans the write to the controller. Data runs in one direction: the table is loaded, a UnitValues
 * is filled from a row and the --set pairs, profileForUnit merges it into a copy of the profile
 * and marks its fields in the selection, and planForUnit compares the result with the controller's
 * settings. The plan needs the selection that profileForUnit has extended. Functions that can fail
 * return a Failure, and std::nullopt means success.
 */
#include "line/unitoptions.h"

#include "line/controllerline.h"
#include "line/invocation.h"

#include <QJsonArray>


std::optional<Failure> unitTableOption(const Invocation &invocation, std::optional<UnitTable> &table)
{
    const QString fileName = invocation.parser.value(QStringLiteral("units"));
    if (fileName.isEmpty())
        return std::nullopt;
    return loadCheckedUnitTable(fileName, table, [&](const QString &text) { invocation.complain(text); });
}

std::optional<Failure> loadCheckedUnitTable(const QString &fileName, std::optional<UnitTable> &table,
                                            const std::function<void(const QString &)> &warn)
{
    const LoadedUnitTable loaded = loadUnitTable(fileName);
    if (!loaded.table)
        return Failure{ExitStatus::Usage, loaded.error};
    // A warning does not stop the load. The caller's table is assigned only on success, so a
    // failed load leaves it as it was.
    if (!loaded.warning.isEmpty())
        warn(loaded.warning);
    table = loaded.table;
    return std::nullopt;
}

std::optional<Failure> unitValuesOption(const Invocation &invocation, const std::optional<UnitTable> &table,
                                        UnitValues &values)
{
    const QString rowText = invocation.parser.value(QStringLiteral("row"));
    // A table alone does not say which unit is meant, so --units requires --row; the check below
    // requires the reverse.
    if (table && rowText.isEmpty())
        return Failure{ExitStatus::Usage, QStringLiteral("--units bez --row: wskaż wiersz tabeli dla tej jednostki.")};
    if (!rowText.isEmpty()) {
        if (!table)
            return Failure{ExitStatus::Usage, QStringLiteral("--row bez --units: wskaż tabelę wartości jednostek.")};
        bool ok = false;
        const int row = rowText.toInt(&ok);
        // Rows count from 1 for the user and from 0 in the list: with three rows, "3" picks
        // rows[2], while "0", "4" and "abc" are refused.
        if (!ok || row < 1 || row > table->rows.size())
            return Failure{ExitStatus::Usage, QStringLiteral("--row: tabela ma wiersze od 1 do %1, a podano „%2”.")
                                                  .arg(table->rows.size())
                                                  .arg(rowText)};
        values = table->rows[row - 1];
    }
    // Pairs go in after the row, into the same values. The first refused pair ends the run with
    // values already partly filled, so a caller must not use them after a failure.
    for (const QString &keyValue : invocation.parser.values(QStringLiteral("set"))) {
        if (auto refused = addUnitValue(values, keyValue))
            return Failure{ExitStatus::Usage, *refused};
    }
    // The row text passed the range check above, so converting it again and dereferencing table
    // cannot fail here.
    if (!invocation.parser.values(QStringLiteral("set")).isEmpty() && !rowText.isEmpty())
        values.source = QStringLiteral("%1 i --set").arg(table->rows[rowText.toInt() - 1].source);
    return std::nullopt;
}

LoadedProfile profileForUnit(const LoadedProfile &profile, const UnitValues &values, ProfileSelection &selection)
{
    // The profile is copied, so the caller's stays unchanged for another unit. The selection is
    // changed in place and keeps the added choices.
    LoadedProfile own = profile;
    for (auto it = values.fields.cbegin(); it != values.fields.cend(); ++it) {
        own.snapshot.values.store(it.key(), it.value());
        // A field the profile listed as not carried has a value now, so it must leave that list.
        own.snapshot.notCarried.removeAll(it.key());
        selection.choices.insert(it.key());
    }
    return own;
}

std::optional<Failure> planForUnit(ControllerLine &line, const SettingsRecord &current, const LoadedProfile &profile,
                                   const ProfileSelection &selection, const UnitValues &values, ProfilePlan &plan)
{
    plan = makeProfilePlan(current, profile.snapshot.values, selection.choices, selection.skips,
                           profile.snapshot.notCarried);
    // With no number list in the profile and no numbers of the unit's own, the controller is not
    // asked for its numbers.
    if (!profile.snapshot.numbers && values.numbers.isEmpty())
        return std::nullopt;
    QByteArrayList reported;
    if (auto failed = line.readNumbers(reported))
        return failed;
    // Without a list in the profile, the unit's own numbers go into what it has.
    QByteArrayList wanted = profile.snapshot.numbers.value_or(reported);
    // Keys are positions counted from 1. A list too short is filled up from what the controller
    // reported, then with empty entries: one number wanted, two reported and key 4 give the wanted
    // one, the second reported one, an empty entry and the unit's own.
    for (auto it = values.numbers.cbegin(); it != values.numbers.cend(); ++it) {
        while (wanted.size() < it.key())
            wanted.append(wanted.size() < reported.size() ? reported[wanted.size()] : QByteArray());
        wanted[it.key() - 1] = it.value();
    }
    const QList<int> own = values.numbers.keys();
    // A refusal from planning the fields is set aside before planNumbers works on the same plan,
    // and put back afterwards, so it takes precedence.
    const std::optional<ProfileRefusal> refusal = plan.refusal;
    planNumbers(plan, reported, wanted, QSet<int>(own.cbegin(), own.cend()), selection.skips);
    if (refusal)
        plan.refusal = refusal;
    return std::nullopt;
}

QJsonObject unitValuesObject(const UnitValues &values, std::optional<int> row, bool secretTable)
{
    QJsonObject object{{QStringLiteral("source"), values.source}};
    if (row)
        object.insert(QStringLiteral("row"), *row);
    QJsonArray keys;
    // Only the names of the fields are listed here, not their values.
    for (auto it = values.fields.cbegin(); it != values.fields.cend(); ++it)
        keys.append(QLatin1String(settingsField(it.key()).name));
    object.insert(QStringLiteral("fields"), keys);
    if (!values.usbSerial.isEmpty())
        object.insert(QStringLiteral("usbSerial"), values.usbSerial);
    // A table with a PIN or a code is a secret as a whole: nothing of it is copied out.
    if (!secretTable && !values.information.isEmpty()) {
        QJsonObject information;
        for (const auto &[header, value] : values.information)
            information.insert(header, value);
        object.insert(QStringLiteral("information"), information);
    }
    return object;
}
