#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct UnitTable;

// Which row of a table of unit values went to which unit, kept beside the table as FILE.used
// (the table itself is never changed): written whole each time, 0600. A bench started again goes
// on where it stopped; a unit plugged in again gets its row again.
struct UsedRow {
    int row = 0; // counted from 1
    QString usbSerial;
    QString name;
    QDateTime time;
    QString verdict; // "PASS" or "FAIL"
};

struct UsedRows {
    QString table;    // the table's file name, for a person
    QByteArray sha256; // of the table these rows are of
    QList<UsedRow> rows;

    const UsedRow *find(int row) const;
};

// FILE.used beside the table.
QString usedFileName(const QString &tableFile);

// The record of the table with sha256, or an empty one when there is none yet. A record of
// another table (the table was edited since) or a damaged one is refused: the rows it gave out
// cannot be told.
struct LoadedUsedRows {
    std::optional<UsedRows> used;
    QString error;
};
LoadedUsedRows loadUsedRows(const QString &tableFile, const QByteArray &sha256);
// Writes the record whole (0600); why not, or nothing.
std::optional<QString> saveUsedRows(const QString &tableFile, const UsedRows &used);

// The row for a unit: the row whose USB_SERIAL is the unit's, else the row it was given before
// (plugged in again), else the first row no unit has had and no other serial is named in. None
// when every row is used.
std::optional<int> rowForUnit(const UnitTable &table, const UsedRows &used, const QString &usbSerial);

// Records that row went to the unit (replacing what was recorded of that row).
void noteUsedRow(UsedRows &used, const UsedRow &row);
