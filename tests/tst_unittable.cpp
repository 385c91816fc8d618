// The table of unit values: the CSV as spreadsheets save it, and every check the whole table
// passes before any device is touched.
#include "units/csvreader.h"
#include "units/unittable.h"
#include "units/unitsused.h"

#include "core/settingstext.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using F = SettingsField;

// Follows unit values from CSV bytes to the row one unit is given. readCsv splits the bytes into
// records, parseUnitTable turns records into checked rows or refuses the table with one message,
// and rowForUnit with noteUsedRow hands those rows out and keeps account of them. The parsing
// tests work on literal bytes in memory; the tests of file permissions and of the used-row record
// write to a temporary directory of their own, so no test relies on another having run.
TEST(Csv, RecordsAsSpreadsheetsSaveThem)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QList<QStringList> records;
        QChar separator;
    };
    // The separator is not passed in but found from the bytes and reported back. The last case
    // sets a blank line apart from empty cells: the blank line gives no record, ",," gives three
    // empty cells, and a line holding only a pair of quotes gives a record with one empty cell.
    const Case cases[] = {
        {"commas, CR LF", "NAME,PIN\r\nKotłownia,1234\r\n", {{"NAME", "PIN"}, {"Kotłownia", "1234"}}, u','},
        {"semicolons, LF, no last line end", "NAME;PIN\nA;1\nB;2", {{"NAME", "PIN"}, {"A", "1"}, {"B", "2"}}, u';'},
        {"byte-order mark", "\xef\xbb\xbfNAME,PIN\n", {{"NAME", "PIN"}}, u','},
        {"quoted commas, quotes and a line end", "NAME,Adres\n\"Kot, 1\",\"ul. \"\"Długa\"\" 5\nWarszawa\"\n",
         {{"NAME", "Adres"}, {"Kot, 1", "ul. \"Długa\" 5\nWarszawa"}}, u','},
        {"a semicolon file keeps its commas", "NAME;Adres\nA;Długa 5, Warszawa\n",
         {{"NAME", "Adres"}, {"A", "Długa 5, Warszawa"}}, u';'},
        {"empty cells and blank lines", "NAME,PIN,\n\n,,\r\n\"\"\n", {{"NAME", "PIN", ""}, {"", "", ""}, {""}}, u','},
    };
    for (const Case &c : cases) {
        const CsvRecords read = readCsv(c.bytes);
        EXPECT_FALSE(read.error) << c.what << ": " << qPrintable(read.error.value_or(QString()));
        EXPECT_EQ(read.records, c.records) << c.what;
        EXPECT_EQ(read.separator, c.separator) << c.what;
    }
    EXPECT_EQ(readCsv("A\nB\n\"x\ny\"\nC").lines, (QList<int>{1, 2, 3, 5}));
}

TEST(Csv, BrokenFilesAreRefusedNamingTheLine)
{
    // The last case has no line number in its message: 0xB3 on its own is a UTF-8 continuation
    // byte with no lead byte, and the file is refused as a whole.
    const std::pair<QByteArray, QString> cases[] = {
        {"NAME\n\"open", "wiersz 2 pliku: pole w cudzysłowie nie jest zamknięte"},
        {"NAME\nab\"c\n", "wiersz 2 pliku: cudzysłów w środku pola bez cudzysłowów"},
        {"NAME,PIN\n\"a\"b,1\n", "wiersz 2 pliku: tekst po cudzysłowie zamykającym pole"},
        {"NAME\nKot\xb3ownia\n", "plik nie jest zapisany w UTF-8"},
    };
    for (const auto &[bytes, why] : cases) {
        const CsvRecords read = readCsv(bytes);
        EXPECT_EQ(read.error, why) << bytes.constData();
        // The header before the fault was readable, yet it is not handed back: a caller gets all
        // the records or none.
        EXPECT_TRUE(read.records.isEmpty());
    }
}

TEST(UnitTable, ColumnsAreFieldsNumbersSerialOrInformation)
{
    const LoadedUnitTable loaded = parseUnitTable("\xef\xbb\xbfNAME;PIN;NUMBER1;USB_SERIAL;Klient\n"
                                                  "Kotłownia;1234;+48600100200;;\"Kowalski; Nowak\"\n"
                                                  "Pompownia;;;A1B2;\n",
                                                  QStringLiteral("units.csv"));
    ASSERT_TRUE(loaded.table) << qPrintable(loaded.error);
    const UnitTable &table = *loaded.table;
    // The PIN column makes the table secret; the last check of this test shows that a NUMBER
    // column alone does not.
    EXPECT_TRUE(table.secret);
    ASSERT_EQ(table.rows.size(), 2);
    const UnitValues &first = table.rows[0];
    EXPECT_EQ(first.fields.value(F::NAME), QByteArray("Kotłownia"));
    EXPECT_EQ(first.fields.value(F::PIN), QByteArray("1234"));
    EXPECT_EQ(first.numbers.value(1), QByteArray("+48600100200"));
    // A heading that is no known key is kept as information beside the values, and the quoted cell
    // keeps its semicolon although that is the file's separator.
    EXPECT_EQ(first.information, (QList<std::pair<QString, QString>>{{"Klient", "Kowalski; Nowak"}}));
    EXPECT_EQ(first.source, QStringLiteral("units.csv, wiersz 1"));
    EXPECT_TRUE(first.holdsSecret());
    // In dump order, the PIN masked as everywhere.
    EXPECT_EQ(unitValuesText(first), QStringLiteral("PIN=%1, NAME=Kotłownia, NUMBER1=+48600100200")
                                         .arg(displayText(F::PIN, "1234", false)));
    // The expected text above is built with displayText itself, so this check is the one that
    // would notice a mask letting the PIN through.
    EXPECT_FALSE(unitValuesText(first).contains(QStringLiteral("1234")));
    // An empty cell leaves the profile's value: the second row gives its name only.
    const UnitValues &second = table.rows[1];
    EXPECT_EQ(second.fields.keys(), QList<F>{F::NAME});
    EXPECT_TRUE(second.numbers.isEmpty());
    EXPECT_EQ(second.usbSerial, QStringLiteral("A1B2"));
    EXPECT_FALSE(second.holdsSecret());
    EXPECT_FALSE(parseUnitTable("NAME,NUMBER2\nA,1\n", {}).table->secret);
}

// The whole table is refused at its first fault, before anything is written, naming where.
TEST(UnitTable, FaultsRefuseTheWholeTable)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"NAME,PINN\nA,1\n", "Tabela t.csv, nagłówek: „PINN” nie jest kluczem pola ustawień, numerem (NUMBER1…NUMBER64) ani USB_SERIAL."},
        {"NAME,NUMBER0\nA,1\n", "„NUMBER0” nie jest kluczem"},
        {"NAME,NUMBER65\nA,1\n", "„NUMBER65” nie jest kluczem"},
        {"NAME,VERSION\nA,1\n", "nagłówek: pola VERSION nie zapisuje żadne polecenie."},
        {"NAME,PIN,NAME\nA,1,B\n", "Tabela t.csv, nagłówek: kolumna NAME występuje więcej niż raz."},
        {"Klient,Uwagi\nA,B\n", "nie ma żadnej kolumny z wartością pola"},
        {"NAME\n", "nie ma żadnego wiersza poza nagłówkiem"},
        {"", "jest pusta"},
        {"NAME,PIN\nA,1\nB\n", "Tabela t.csv, wiersz 2 (linia 3 pliku): 1 pól, a nagłówek ma 2 kolumn."},
        {"NAME,Adres\nA,1\n\"B\",\"ul. Długa\nWarszawa\"\n", ""},
        {"NAME,PIN\nA,12\x1b[2J\n", "Tabela t.csv, wiersz 1, kolumna PIN: znak sterujący ESC (0x1B) nie może być w wartości PIN. Niczego nie zapisano."},
        {"NAME,PIN\nA,1\nB\xe2\x80\xae,2\n", "wiersz 2, kolumna NAME:"},
        {"NAME,NUMBER3\nA,+48^1\n", "wiersz 1, kolumna NUMBER3: daszek (^)"},
        {"NAME,NUMBER3\nA,\"+48\n1\"\n", "wiersz 1, kolumna NUMBER3: "},
        {"NAME,PIN\nA,12345\n", "wiersz 1, kolumna PIN: wartość PIN ma 5 bajtów, a pole mieści 4."},
        {"NAME,USB_SERIAL\nA,X1\nB,X1\n", "Tabela t.csv: wiersze 1 i 2 mają ten sam USB_SERIAL „X1”."},
        {"NAME\n\"x", "Tabela t.csv nie jest plikiem CSV: wiersz 2 pliku: pole w cudzysłowie nie jest zamknięte."},
    };
    for (const auto &[bytes, why] : cases) {
        const LoadedUnitTable loaded = parseUnitTable(bytes, QStringLiteral("t.csv"));
        if (why.isEmpty()) { // a quoted line end is a value's, not the next row
            EXPECT_TRUE(loaded.table) << bytes.constData() << ": " << qPrintable(loaded.error);
            continue;
        }
        EXPECT_FALSE(loaded.table) << bytes.constData();
        // Only a part is compared, and an empty part is contained in every text, which is why the
        // accepted table has to be handled before this point.
        EXPECT_TRUE(loaded.error.contains(why)) << bytes.constData() << ": " << qPrintable(loaded.error);
    }
}

TEST(UnitTable, ValuesTypedForOneUnitPassTheSameChecks)
{
    // One object is filled by all the calls below; an empty result means the value was taken, a
    // text says why it was not.
    UnitValues values;
    EXPECT_EQ(addUnitValue(values, QStringLiteral("NAME=Kotłownia 2")), std::nullopt);
    EXPECT_EQ(addUnitValue(values, QStringLiteral("PIN=4321")), std::nullopt);
    EXPECT_EQ(addUnitValue(values, QStringLiteral("NUMBER2=+48 600 1")), std::nullopt);
    EXPECT_EQ(values.fields.value(F::NAME), QByteArray("Kotłownia 2"));
    EXPECT_EQ(values.numbers.value(2), QByteArray("+48 600 1"));
    EXPECT_TRUE(addUnitValue(values, QStringLiteral("PIN"))->contains(QStringLiteral("KLUCZ=WARTOŚĆ")));
    // Stricter than a table's header: there an unknown heading becomes information and USB_SERIAL
    // is a valid column, but here both are refused.
    EXPECT_TRUE(addUnitValue(values, QStringLiteral("Klient=x"))->contains(QStringLiteral("nie jest kluczem")));
    EXPECT_TRUE(addUnitValue(values, QStringLiteral("USB_SERIAL=x"))->contains(QStringLiteral("nie jest kluczem")));
    EXPECT_TRUE(addUnitValue(values, QStringLiteral("NAME=a\rb"))->contains(QStringLiteral("Niczego nie zapisano")));
    // The refused NAME with a carriage return has left the earlier value in place.
    EXPECT_EQ(values.fields.value(F::NAME), QByteArray("Kotłownia 2"));
}

TEST(UnitTable, SecretTableOthersMayReadIsTakenWithAWarning)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("units.csv"));
    const QString plain = dir.filePath(QStringLiteral("names.csv"));
    for (const auto &[file, bytes] : {std::pair{secret, QByteArray("NAME,PIN\nA,1234\n")},
                                      std::pair{plain, QByteArray("NAME\nA\n")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Both files get the same permissions, readable by others, so that only their contents can
        // account for a different warning.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    const LoadedUnitTable loaded = loadUnitTable(secret);
    ASSERT_TRUE(loaded.table);
    EXPECT_TRUE(loaded.warning.contains(QStringLiteral("chmod 600"))) << qPrintable(loaded.warning);
    // The warning needs both conditions: this file is as open as the other but holds no PIN, and
    // the secret one stops warning once only its owner may read it.
    EXPECT_TRUE(loadUnitTable(plain).warning.isEmpty());
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(loadUnitTable(secret).warning.isEmpty());
    EXPECT_TRUE(loadUnitTable(dir.path()).error.contains(QStringLiteral("nie jest zwykłym plikiem")));
    EXPECT_TRUE(loadUnitTable(dir.filePath(QStringLiteral("brak.csv"))).error.startsWith(QStringLiteral("Nie można odczytać tabeli")));
}

// Rows go out in order, a row named for a serial only to that unit, a unit seen before gets its
// row again, and a used-up table gives none; the record of it survives a restart.
TEST(UsedRows, EachUnitItsOwnRowAndTheRecordSurvivesARestart)
{
    const LoadedUnitTable loaded = parseUnitTable("NAME,USB_SERIAL\nA,\nB,SN-B\nC,\n", QStringLiteral("t.csv"));
    ASSERT_TRUE(loaded.table);
    const UnitTable &table = *loaded.table;
    QTemporaryDir dir;
    const QString tableFile = dir.filePath(QStringLiteral("t.csv"));
    // No record has been saved yet, which counts as an empty record and not as an error. The hash
    // ties the record to the table's contents.
    LoadedUsedRows fresh = loadUsedRows(tableFile, table.sha256);
    ASSERT_TRUE(fresh.used) << qPrintable(fresh.error);
    UsedRows used = *fresh.used;
    const QDateTime time = QDateTime::fromString(QStringLiteral("2027-01-04T06:00:00+01:00"), Qt::ISODate);
    // Asks for a row and notes it at once, as a batch must: until a row is noted, the next unit
    // would be offered it again.
    const auto give = [&](const QString &serial) {
        const std::optional<int> row = rowForUnit(table, used, serial);
        if (row)
            noteUsedRow(used, {.row = *row, .usbSerial = serial, .name = QStringLiteral("x"), .time = time, .verdict = QStringLiteral("PASS")});
        return row;
    };
    EXPECT_EQ(give(QStringLiteral("SN-1")), 1);
    EXPECT_EQ(give(QStringLiteral("SN-B")), 2); // its own row, though row 3 is next in order
    EXPECT_EQ(give(QStringLiteral("SN-1")), 1); // plugged in again
    EXPECT_EQ(give({}), 3);                      // no serial: the next row
    // Rows 1, 2 and 3 are all given out, so a new serial gets nothing, while SN-B, already known,
    // still gets row 2 below.
    EXPECT_EQ(give(QStringLiteral("SN-4")), std::nullopt);
    EXPECT_EQ(give(QStringLiteral("SN-B")), 2);

    ASSERT_EQ(saveUsedRows(tableFile, used), std::nullopt);
    // In Qt's permission flags the last two hex digits stand for group and others, so the mask
    // 0x0077 checks that neither has any right to the file.
    EXPECT_EQ(QFile::permissions(usedFileName(tableFile)) & 0x0077, QFileDevice::Permissions{}) << "0600";
    const LoadedUsedRows again = loadUsedRows(tableFile, table.sha256);
    ASSERT_TRUE(again.used) << qPrintable(again.error);
    // Five rows were granted (1, 2, 1, 3, 2) but three are on record: noting a row again for a
    // returning unit adds no second entry.
    ASSERT_EQ(again.used->rows.size(), 3);
    EXPECT_EQ(again.used->find(1)->usbSerial, QStringLiteral("SN-1"));
    EXPECT_EQ(again.used->find(3)->time, time);
    EXPECT_EQ(rowForUnit(table, *again.used, QStringLiteral("SN-5")), std::nullopt);
    EXPECT_EQ(rowForUnit(table, *again.used, QStringLiteral("SN-1")), 1);

    // A table edited since: the rows given out cannot be told.
    EXPECT_TRUE(loadUsedRows(tableFile, "other").error.contains(QStringLiteral("zmieniła się")));
    QFile damaged(usedFileName(tableFile));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // JSON that breaks off after a key. The right hash is passed below, so the refusal comes from
    // the damage and not from a changed table; starting afresh instead would give out used rows a
    // second time.
    damaged.write("{\"rows\": ");
    damaged.close();
    EXPECT_TRUE(loadUsedRows(tableFile, table.sha256).error.contains(QStringLiteral("uszkodzony")));
}
