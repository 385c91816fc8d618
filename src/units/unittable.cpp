/*
 * Reads values meant for single units, from a CSV table or from one KEY=VALUE text, and checks
 * them before they are used. Both ways go through the same steps: the key is resolved to a column,
 * the value is tested against that column's characters and width, and it is then stored by field
 * or by slot. A table is taken whole or refused at the first problem, with a message naming the
 * place. The text functions at the end turn stored values back into something that can be shown.
 */
#include "units/unittable.h"

#include "core/commandvalues.h"
#include "core/settingstext.h"
#include "files/readfile.h"
#include "files/systemreason.h"
#include "settingsfile/settingsdocument.h"
#include "units/csvreader.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {
const QString kUsbSerial = QStringLiteral("USB_SERIAL");
const QString kNumberPrefix = QStringLiteral("NUMBER");
constexpr qint64 kMaxTableSize = 4 * 1024 * 1024;

// What a column holds.
struct Column {
    // Information is the default, so Column{} stands for a header that is just copied along. field
    // has meaning only for Kind::Field and slot only for Kind::Number.
    enum class Kind { Field, Number, UsbSerial, Information } kind = Kind::Information;
    SettingsField field = SettingsField::VERSION;
    int slot = 0;
};

// Tells a mistyped key from a free heading: "PINN" looks like a key and is refused if unknown,
// while "Uwagi" has lower-case letters and becomes information.
bool writtenAsKey(const QString &header)
{
    static const QRegularExpression key(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    return key.match(header).hasMatch();
}

const SettingsFieldInfo *fieldNamed(const QString &key)
{
    for (const SettingsFieldInfo &row : kSettingsFields) {
        if (key == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

// The column a header names, or why it may not be one.
std::optional<Column> columnOf(const QString &header, QString &why)
{
    if (header == kUsbSerial)
        return Column{.kind = Column::Kind::UsbSerial};
    if (header.startsWith(kNumberPrefix)) {
        bool ok = false;
        const int slot = header.mid(kNumberPrefix.size()).toInt(&ok);
        // Building the key again from the slot accepts one spelling per slot. "NUMBER01" also
        // parses as 1 but differs from "NUMBER1", so it falls through and is refused as an unknown
        // key.
        if (ok && slot >= 1 && slot <= kMaxNumberSlots && numberSlotKey(slot) == header)
            return Column{.kind = Column::Kind::Number, .slot = slot};
    }
    if (const SettingsFieldInfo *row = fieldNamed(header)) {
        // A known field that no command writes is refused here, as a value given for it could not
        // reach the unit.
        if (row->setBy == SetBy::None) {
            why = QStringLiteral("pola %1 nie zapisuje żadne polecenie").arg(header);
            return std::nullopt;
        }
        return Column{.kind = Column::Kind::Field, .field = row->field};
    }
    if (writtenAsKey(header)) {
        why = QStringLiteral("„%1” nie jest kluczem pola ustawień, numerem (NUMBER1…NUMBER%2) ani USB_SERIAL")
                  .arg(displayText(header.toUtf8()))
                  .arg(kMaxNumberSlots);
        return std::nullopt;
    }
    // An empty header ends up here as well, since the key pattern needs at least one letter.
    return Column{};
}

// Why value may not be given for the column; nothing when it may.
std::optional<QString> refusal(const Column &column, const QString &key, const QString &value)
{
    // The width limit counts UTF-8 bytes, not characters: "Kotłownia" has 9 characters but takes
    // 10 bytes. Callers pass only Field and Number columns; for another kind the else branch below
    // would check against the default field.
    const QByteArray bytes = value.toUtf8();
    std::optional<RefusedValue> refused;
    int width = 0;
    if (column.kind == Column::Kind::Number) {
        refused = refusedValue(CommandValue::PhoneNumber, value);
        width = kMaxNumberBytes;
    } else {
        const SettingsFieldInfo &row = settingsField(column.field);
        // A parsed form's pieces are checked by the plan; no piece holds a control character.
        refused = refusedValue(row.value.value_or(CommandValue::NotificationText), value);
        width = row.width;
    }
    if (refused)
        return QStringLiteral("%1 nie może być w wartości %2").arg(refused->what(), key);
    if (bytes.size() > width)
        return QStringLiteral("wartość %1 ma %2 bajtów, a pole mieści %3").arg(key).arg(bytes.size()).arg(width);
    return std::nullopt;
}

// Inserting replaces an earlier value of the same field or slot, so a value added later with
// addUnitValue overrides one from a table row. As with refusal, the column must be a Field or a
// Number.
void store(UnitValues &values, const Column &column, const QString &value)
{
    if (column.kind == Column::Kind::Number)
        values.numbers.insert(column.slot, value.toUtf8());
    else
        values.fields.insert(column.field, value.toUtf8());
}

bool isSecretColumn(const Column &column)
{
    return column.kind == Column::Kind::Field && settingsField(column.field).secrecy != Secrecy::None;
}

LoadedUnitTable refused(const QString &why)
{
    return {.table = std::nullopt, .error = why, .warning = {}};
}
} // namespace

bool UnitValues::holdsSecret() const
{
    // Only fields are looked at, as secrecy belongs to a settings field; numbers do not count as
    // secret here.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (settingsField(it.key()).secrecy != Secrecy::None)
            return true;
    }
    return false;
}

LoadedUnitTable parseUnitTable(QByteArrayView bytes, const QString &name)
{
    const CsvRecords csv = readCsv(bytes);
    if (csv.error)
        return refused(QStringLiteral("Tabela %1 nie jest plikiem CSV: %2.").arg(name, *csv.error));
    if (csv.records.isEmpty())
        return refused(QStringLiteral("Tabela %1 jest pusta: brak wiersza nagłówka.").arg(name));

    UnitTable table;
    // The hash covers the raw bytes, a byte-order mark included, so even an edit that leaves the
    // values alone makes loadUsedRows refuse the old record. It is kept as hexadecimal text, which
    // can go into JSON as it is.
    table.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    QList<Column> columns;
    for (const QString &cell : csv.records.first()) {
        // Headers are trimmed before they are matched. Cells are not, except USB_SERIAL, so spaces
        // around a name or number remain part of the value.
        const QString header = cell.trimmed();
        QString why;
        const std::optional<Column> column = columnOf(header, why);
        if (!column)
            return refused(QStringLiteral("Tabela %1, nagłówek: %2.").arg(name, why));
        // Two columns with empty headers count as a repetition too.
        if (table.columns.contains(header))
            return refused(QStringLiteral("Tabela %1, nagłówek: kolumna %2 występuje więcej niż raz.")
                               .arg(name, displayText(header.toUtf8())));
        table.columns.append(header);
        columns.append(*column);
        table.secret = table.secret || isSecretColumn(*column);
    }
    // A table with just USB_SERIAL and information columns would change nothing on a unit, so it
    // is refused.
    if (!std::any_of(columns.cbegin(), columns.cend(), [](const Column &c) {
            return c.kind == Column::Kind::Field || c.kind == Column::Kind::Number;
        }))
        return refused(QStringLiteral("Tabela %1 nie ma żadnej kolumny z wartością pola (NAME, PIN, NUMBER1…).").arg(name));

    for (qsizetype r = 1; r < csv.records.size(); ++r) {
        const QStringList &cells = csv.records[r];
        const QString where = QStringLiteral("Tabela %1, wiersz %2").arg(name).arg(r);
        // Equal counts are what let the loop below index cells, columns and table.columns with the
        // same c.
        if (cells.size() != columns.size())
            return refused(QStringLiteral("%1 (linia %2 pliku): %3 pól, a nagłówek ma %4 kolumn.")
                               .arg(where)
                               .arg(csv.lines[r])
                               .arg(cells.size())
                               .arg(columns.size()));
        UnitValues values;
        values.source = QStringLiteral("%1, wiersz %2").arg(name).arg(r);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QString &value = cells[c];
            switch (columns[c].kind) {
            case Column::Kind::UsbSerial:
                values.usbSerial = value.trimmed();
                break;
            case Column::Kind::Information:
                values.information.append({table.columns[c], value});
                break;
            case Column::Kind::Field:
            case Column::Kind::Number:
                // Nothing is stored for an empty cell, which is how the profile's value stays in
                // force for that unit.
                if (value.isEmpty())
                    break;
                if (const auto why = refusal(columns[c], table.columns[c], value))
                    return refused(QStringLiteral("%1, kolumna %2: %3. Niczego nie zapisano.")
                                       .arg(where, table.columns[c], *why));
                store(values, columns[c], value);
                break;
            }
        }
        table.rows.append(values);
    }
    if (table.rows.isEmpty())
        return refused(QStringLiteral("Tabela %1 nie ma żadnego wiersza poza nagłówkiem.").arg(name));
    // A unit found by its serial must find one row.
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QString &serial = table.rows[r].usbSerial;
        // Rows without a serial are skipped, since many may be meant for whichever unit comes
        // next. rowForUnit returns the first row with a matching serial, so a second one would
        // never be reached.
        for (qsizetype s = r + 1; !serial.isEmpty() && s < table.rows.size(); ++s) {
            if (table.rows[s].usbSerial == serial)
                return refused(QStringLiteral("Tabela %1: wiersze %2 i %3 mają ten sam USB_SERIAL „%4”.")
                                   .arg(name)
                                   .arg(r + 1)
                                   .arg(s + 1)
                                   .arg(displayText(serial.toUtf8())));
        }
    }
    return {.table = table, .error = {}, .warning = {}};
}

LoadedUnitTable loadUnitTable(const QString &fileName)
{
    // The extra byte makes a table over the limit come back longer than kMaxTableSize, so it is
    // refused below instead of being parsed cut short.
    const FileRead read = readRegularFile(fileName, kMaxTableSize + 1);
    if (read.outcome == FileRead::Outcome::NotRegular)
        return refused(QStringLiteral("Tabela %1 nie jest zwykłym plikiem.").arg(fileName));
    if (read.outcome != FileRead::Outcome::Read)
        return refused(QStringLiteral("Nie można odczytać tabeli %1: %2.").arg(fileName, systemReason(read.error)));
    if (read.bytes.size() > kMaxTableSize)
        return refused(QStringLiteral("Tabela %1 jest za duża (ponad %2 MiB).").arg(fileName).arg(kMaxTableSize >> 20));
    LoadedUnitTable loaded = parseUnitTable(read.bytes, fileName);
    // One permission bit for the group or others is enough for the warning: mode 0640 gives it,
    // 0600 does not. The table is still returned.
    if (loaded.table && loaded.table->secret && (read.mode & (S_IRWXG | S_IRWXO)))
        loaded.warning = QStringLiteral("Uwaga: tabela %1 zawiera PIN lub kod, a mogą ją czytać inni użytkownicy "
                                        "(chmod 600 %1).")
                             .arg(fileName);
    return loaded;
}

std::optional<QString> addUnitValue(UnitValues &values, const QString &keyValue)
{
    // The first "=" divides the text, so NAME=a=b gives NAME the value "a=b". A missing "=" gives
    // -1 and an empty key gives 0; both are refused.
    const qsizetype equals = keyValue.indexOf(u'=');
    if (equals <= 0)
        return QStringLiteral("--set: „%1” nie ma postaci KLUCZ=WARTOŚĆ.").arg(displayText(keyValue.toUtf8()));
    const QString key = keyValue.left(equals);
    const QString value = keyValue.mid(equals + 1);
    QString why;
    const std::optional<Column> column = columnOf(key, why);
    // columnOf sets why only when it refuses a key. USB_SERIAL and information headers are
    // resolved without a reason, so the general message is used for them.
    if (!column || column->kind == Column::Kind::Information || column->kind == Column::Kind::UsbSerial)
        return QStringLiteral("--set: %1.")
            .arg(why.isEmpty() ? QStringLiteral("„%1” nie jest kluczem pola ustawień ani numerem").arg(displayText(key.toUtf8()))
                               : why);
    // Unlike an empty table cell, an empty value after "=" is not skipped: it goes through the
    // check and, if accepted, is stored as an empty value.
    if (const auto refusedHere = refusal(*column, key, value))
        return QStringLiteral("--set %1: %2. Niczego nie zapisano.").arg(key, *refusedHere);
    store(values, *column, value);
    // This replaces the source the values had, even if some of them came from a table row.
    values.source = QStringLiteral("--set");
    return std::nullopt;
}

QString shownUnitValue(const QString &key, const QByteArray &value)
{
    // The field has to be known for its value to be masked. A number's key is not looked up as a
    // slot, so its value goes through the plain form below.
    if (const SettingsFieldInfo *row = fieldNamed(key))
        return displayText(row->field, value, false);
    return displayText(value);
}

QString unitValuesText(const UnitValues &values)
{
    // QMap iterates in key order, so fields come in the order of SettingsField and numbers by
    // rising slot, however they were added. The serial and the information columns are left out.
    QStringList parts;
    for (auto it = values.fields.cbegin(); it != values.fields.cend(); ++it) {
        const QString key = QLatin1String(settingsField(it.key()).name);
        parts.append(key + u'=' + shownUnitValue(key, it.value()));
    }
    for (auto it = values.numbers.cbegin(); it != values.numbers.cend(); ++it)
        parts.append(numberSlotKey(it.key()) + u'=' + displayText(it.value()));
    return parts.join(QStringLiteral(", "));
}
