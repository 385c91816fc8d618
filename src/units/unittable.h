#pragma once

#include "core/settingsfields.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What one unit gets instead of the profile's values: its name, its SIM card's PIN, its own
// numbers... From a row of a table of unit values or typed for one write (--set KEY=VALUE).
struct UnitValues {
    QMap<SettingsField, QByteArray> fields;
    QMap<int, QByteArray> numbers; // slot, counted from 1
    QString usbSerial;             // the USB serial of the unit the row is meant for; empty for any
    // The table's other columns, for the unit's report: header and value.
    QList<std::pair<QString, QString>> information;
    QString source; // where the values come from, for a person: "units.csv, wiersz 2"

    bool isEmpty() const { return fields.isEmpty() && numbers.isEmpty(); }
    // Holds the PIN or the code.
    bool holdsSecret() const;
};

// A table of unit values: a CSV file whose header names its columns. A column is a field's key
// in a saved settings document (NAME, PIN, CODE...), NUMBERk for slot k of the number list, or
// USB_SERIAL; any other header that is not written as a key (upper-case letters, digits and "_")
// is information, copied into the unit's report. An empty cell gives that unit the profile's value.
// Rows count from 1, the header not counted.
struct UnitTable {
    QStringList columns;
    QList<UnitValues> rows;
    // A PIN or CODE column: the table holds secrets, never shown or copied into a report.
    bool secret = false;
    QByteArray sha256; // of the file's bytes, so that a record of used rows knows its table
};

struct LoadedUnitTable {
    std::optional<UnitTable> table;
    QString error;   // why refused (Polish): names the row, the column and the character
    QString warning; // a secret table others may read
};

// The whole table checked before anything is written: every value through the value check of
// its field, every header known, none twice.
LoadedUnitTable parseUnitTable(QByteArrayView bytes, const QString &name);
// Reads the file (a regular file, at most a few megabytes) and parses it; a table with secrets
// that the group or others may read is taken with a warning.
LoadedUnitTable loadUnitTable(const QString &fileName);

// One "KEY=VALUE" typed for this unit, checked as a table's cell is; why not, or nothing.
std::optional<QString> addUnitValue(UnitValues &values, const QString &keyValue);

// A value as an output may show it: a secret field's masked, control characters drawn.
QString shownUnitValue(const QString &key, const QByteArray &value);
// "NAME=Kotłownia, PIN=••••, NUMBER1=+48600100200": what a unit gets, for a line or a report.
QString unitValuesText(const UnitValues &values);
