/*
 * Keeps the record of which table row went to which unit, as a JSON file beside the table. A
 * caller loads the record, asks for a row for the unit at hand, notes the outcome in memory and
 * then saves; noting alone writes nothing to disk. The record carries the SHA-256 of its table,
 * because row numbers mean something only for the exact bytes they were counted in.
 */
#include "units/unitsused.h"

#include "core/isotime.h"
#include "files/privatefile.h"
#include "files/readfile.h"
#include "files/systemreason.h"
#include "units/unittable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>

namespace {
constexpr qint64 kMaxUsedSize = 16 * 1024 * 1024;
}

const UsedRow *UsedRows::find(int row) const
{
    // The pointer leads into rows, so it holds only until the list is changed, as noteUsedRow
    // does.
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [row](const UsedRow &r) { return r.row == row; });
    return found == rows.cend() ? nullptr : &*found;
}

QString usedFileName(const QString &tableFile)
{
    return tableFile + QStringLiteral(".used");
}

LoadedUsedRows loadUsedRows(const QString &tableFile, const QByteArray &sha256)
{
    const QString fileName = usedFileName(tableFile);
    // One byte more than the limit is asked for, so that a file over the limit can be told from
    // one exactly at it.
    const FileRead read = readRegularFile(fileName, kMaxUsedSize + 1);
    // Only a file that does not exist starts an empty record. Another failure, such as a denied
    // permission, is refused further down: taking it for an empty record would hand out used rows
    // again.
    if (read.outcome == FileRead::Outcome::OpenFailed && read.error == ENOENT)
        return {.used = UsedRows{.table = tableFile, .sha256 = sha256, .rows = {}}, .error = {}};
    if (read.outcome == FileRead::Outcome::NotRegular)
        return {.used = std::nullopt, .error = notARegularFileRefusal(fileName, read.mode)};
    if (read.outcome != FileRead::Outcome::Read)
        return {.used = std::nullopt,
                .error = QStringLiteral("Nie można odczytać pliku %1: %2.").arg(fileName, systemReason(read.error))};
    const QByteArray &bytes = read.bytes;
    QJsonParseError parseError{};
    const QJsonObject object = QJsonDocument::fromJson(bytes, &parseError).object();
    const auto damaged = [&] {
        return LoadedUsedRows{.used = std::nullopt,
                              .error = QStringLiteral("Plik %1 jest uszkodzony: nie wiadomo, które wiersze tabeli "
                                                      "już wydano. Usuń go tylko wtedy, gdy żadna jednostka nie "
                                                      "dostała jeszcze wiersza.")
                                           .arg(fileName)};
    };
    // JSON that does not parse, or whose top level is no object, leaves object empty, so looking
    // up "rows" is harmless and fails this test.
    if (bytes.size() > kMaxUsedSize || parseError.error != QJsonParseError::NoError
        || !object.value(QStringLiteral("rows")).isArray())
        return damaged();
    // The hash is compared as text, in the form saveUsedRows writes it. A record without a hash
    // gives an empty string and is refused here too, unless the caller's hash is empty.
    if (object.value(QStringLiteral("tableSha256")).toString().toLatin1() != sha256)
        return {.used = std::nullopt,
                .error = QStringLiteral("Tabela %1 zmieniła się od zapisu %2: nie wiadomo, które jej wiersze już "
                                        "wydano. Przywróć tabelę albo zacznij od nowej tabeli pod inną nazwą.")
                             .arg(tableFile, fileName)};
    UsedRows used{.table = tableFile, .sha256 = sha256, .rows = {}};
    for (const QJsonValue &value : object.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = value.toObject();
        // toInt gives 0 for a missing, non-numeric or fractional value, so one test catches these
        // along with numbers below 1. One bad entry refuses the whole record, since skipping it
        // would make its row look free.
        const int number = row.value(QStringLiteral("row")).toInt();
        if (number < 1)
            return damaged();
        used.rows.append({.row = number,
                          .usbSerial = row.value(QStringLiteral("usbSerial")).toString(),
                          .name = row.value(QStringLiteral("name")).toString(),
                          .time = QDateTime::fromString(row.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs),
                          .verdict = row.value(QStringLiteral("verdict")).toString()});
    }
    return {.used = used, .error = {}};
}

std::optional<QString> saveUsedRows(const QString &tableFile, const UsedRows &used)
{
    QJsonArray rows;
    for (const UsedRow &row : used.rows)
        rows.append(QJsonObject{{QStringLiteral("row"), row.row},
                                {QStringLiteral("usbSerial"), row.usbSerial},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("time"), isoTime(row.time)},
                                {QStringLiteral("verdict"), row.verdict}});
    const QJsonObject object{{QStringLiteral("table"), used.table},
                             {QStringLiteral("tableSha256"), QString::fromLatin1(used.sha256)},
                             {QStringLiteral("rows"), rows}};
    return writePrivateFile(usedFileName(tableFile), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

std::optional<int> rowForUnit(const UnitTable &table, const UsedRows &used, const QString &usbSerial)
{
    // A unit without a serial must skip both searches: an empty serial would equal that of table
    // rows meant for any unit. It goes straight to the first free row.
    if (!usbSerial.isEmpty()) {
        for (qsizetype i = 0; i < table.rows.size(); ++i) {
            // A row that names the serial wins even when it is already recorded as used, so the
            // unit gets the same row each time.
            if (table.rows[i].usbSerial == usbSerial)
                return int(i) + 1;
        }
        for (const UsedRow &row : used.rows) {
            // The bound keeps the returned number usable as an index into the table's rows.
            if (row.usbSerial == usbSerial && row.row <= table.rows.size())
                return row.row;
        }
    }
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        // With three rows, where row 1 names another serial and row 2 is used, a new unit gets row
        // 3.
        if (table.rows[i].usbSerial.isEmpty() && !used.find(int(i) + 1))
            return int(i) + 1;
    }
    return std::nullopt;
}

void noteUsedRow(UsedRows &used, const UsedRow &row)
{
    // Removing before appending keeps one entry per row: a unit that failed and then passed on row
    // 2 is left with the later verdict. Sorting restores ascending row order for the saved file.
    used.rows.removeIf([&](const UsedRow &r) { return r.row == row.row; });
    used.rows.append(row);
    std::sort(used.rows.begin(), used.rows.end(), [](const UsedRow &a, const UsedRow &b) { return a.row < b.row; });
}
