// The table of settings fields, what a value shows, and the saved
// document written, read back, refused and compared.
#include "controller.h"
#include "core/replyinterpreter.h"
#include "core/settingstext.h"
#include "settingsfile/settingsdocument.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using F = SettingsField;

namespace {
// The settings as the simulated controller reports them, through the reply interpreter.
SettingsRecord simulatorSettings()
{
    const QList<Reply> replies = ReplyInterpreter().read(Controller().settingsDump());
    SettingsRecord record;
    EXPECT_EQ(replies.size(), 1);
    if (replies.isEmpty())
        return record;
    EXPECT_EQ(replies.first().kind, Reply::Kind::SettingsDump);
    record.storeDump(replies.first().fields);
    return record;
}

SettingsSnapshot snapshotOf(const SettingsRecord &values)
{
    return {values, QDateTime(QDate(2026, 12, 16), QTime(10, 16, 40, 123), Qt::OffsetFromUTC, 3600), {}};
}

mode_t fileMode(const QString &fileName)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(fileName).constData(), &status), 0);
    return status.st_mode & 07777;
}

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void expectSameValues(const SettingsRecord &actual, const SettingsRecord &expected)
{
    for (const SettingsFieldInfo &row : kSettingsFields)
        EXPECT_EQ(actual.value(row.field), expected.value(row.field)) << row.name;
}
} // namespace

TEST(SettingsFields, OneRowPerFieldInDumpOrderWithDistinctKeysAndLabels)
{
    QSet<QString> keys;
    QSet<QString> labels;
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        const SettingsFieldInfo &row = kSettingsFields[i];
        EXPECT_EQ(SettingsRecord::index(row.field), i);
        keys.insert(QLatin1String(row.name));
        labels.insert(QString::fromUtf8(row.label));
    }
    EXPECT_EQ(keys.size(), kSettingsFieldCount);
    EXPECT_EQ(labels.size(), kSettingsFieldCount);
    EXPECT_EQ(QString::fromUtf8(settingsField(F::NAME).label), QStringLiteral("Nazwa urządzenia"));
    EXPECT_EQ(QString::fromUtf8(settingsField(F::PIN).label), QStringLiteral("PIN karty SIM"));
    EXPECT_EQ(QString::fromUtf8(settingsField(F::INPD1DES_H).label),
              QStringLiteral("Tekst powiadomienia: INP1D stan wysoki"));
    EXPECT_EQ(QString::fromUtf8(settingsField(F::HTTPURL).label), QStringLiteral("Adres URL"));
}

TEST(SettingsFields, SecretsAreMaskedUntilRevealed)
{
    const QString mask = QString::fromUtf16(kMask);
    struct Case {
        F field;
        QByteArray value;
        QString masked;
    };
    const Case cases[] = {
        {F::CODE, "1234", mask},
        // An empty secret shows as empty: dots would say that one is set.
        {F::PIN, " ", QStringLiteral(" ")},
        {F::CODE, "", QString()},
        {F::GPRSAPN, R"("internet","jan","tajne")", QStringLiteral(R"("internet","jan",)") + mask},
        {F::GPRSAPN, R"("internet","jan","")", QStringLiteral(R"("internet","jan","")")},
        {F::GPRSAPN, R"("internet","jan")", mask}, // no telling where a password would start
        {F::GPRSAPN, " ", QStringLiteral(" ")},
        {F::NAME, "Kotłownia", QStringLiteral("Kotłownia")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(displayText(c.field, c.value, false), c.masked) << c.value.constData();
        EXPECT_EQ(isMasked(c.field, c.value, false), c.masked.contains(mask)) << c.value.constData();
        EXPECT_EQ(displayText(c.field, c.value, true), QString::fromUtf8(c.value)) << c.value.constData();
    }
}

TEST(SettingsFields, CellsShowControlCharactersAndForeignBytesVisibly)
{
    EXPECT_EQ(displayText("a\r\nb\x7f\x01"), QStringLiteral("a␍␊b␡␁"));
    EXPECT_EQ(displayText("Kot\xb3ownia"), QStringLiteral("Kot\uFFFDownia"));
    // A C1 control (CSI) and the bidirectional controls have no picture and are never acted on.
    EXPECT_EQ(displayText("a\xc2\x9b" "2J\xe2\x80\xae" "cba\xe2\x81\xa6x"), QStringLiteral("a\uFFFD2J\uFFFDcba\uFFFDx"));
    EXPECT_TRUE(isExactUtf8("Kotłownia"));
    EXPECT_FALSE(isExactUtf8("Kot\xb3ownia"));
}

// Values that a JSON string could bend: every one must come back byte for byte.
TEST(SettingsDocument, SaveAndLoadKeepEveryByte)
{
    SettingsRecord values = simulatorSettings();
    const std::pair<F, QByteArray> awkward[] = {
        {F::NAME, "Kot\xb3ownia"},                     // a Polish letter in Windows-1250
        {F::VIN_UP, QByteArray("nul\0in", 6)},         // NUL
        {F::VIN_DOWN, "two\r\nlines"},                 // a line end inside a value
        {F::INPD1DES_H, R"(quote " and \ backslash)"}, // JSON's own escapes
        {F::INPD1DES_L, "\xef\xbb\xbf"
                        "BOM first"},    // a byte-order mark, which a decoder may drop
        {F::INPD2DES_H, "\xef\xbf\xbf"}, // U+FFFF, a non-character
        {F::INPD2DES_L, "\xc0\xaf"},     // an overlong '/'
        {F::INPD3DES_H, "\xed\xa0\x80"}, // a UTF-16 surrogate in UTF-8
        {F::INPD3DES_L, "cut \xc5"},     // a two-byte letter cut in half
        {F::HTTPURL, ""},                // empty, as the last field comes
        {F::PIN, " "},                   // empty, as the others come
    };
    for (const auto &[field, value] : awkward)
        values.store(field, value);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ustawienia.json"));
    ASSERT_EQ(saveSettingsDocument(fileName, snapshotOf(values), QStringLiteral("VardexTools 1.0")),
              std::nullopt);

    const ParsedSettings loaded = loadSettingsDocument(fileName);
    ASSERT_TRUE(loaded.snapshot) << qPrintable(loaded.error);
    expectSameValues(loaded.snapshot->values, values);
    EXPECT_EQ(loaded.snapshot->readAt, snapshotOf(values).readAt);
    EXPECT_EQ(loaded.snapshot->program, QStringLiteral("VardexTools 1.0"));

    // Readable where it can be: UTF-8 stays text, other bytes go out as hex.
    const QByteArray json = readAll(fileName);
    EXPECT_TRUE(json.contains(R"("INP1ADES_UP": "INP1A powyżej progu")"));
    EXPECT_TRUE(json.contains(R"("hex": "4b6f74b36f776e6961")"));
    EXPECT_TRUE(json.contains(R"("readAt": "2026-12-16T10:16:40.123+01:00")"));
    EXPECT_TRUE(json.contains(R"("format": "VardexTools-settings")"));
    // No number list was read: the document says nothing of one.
    EXPECT_TRUE(json.contains(R"("version": 1)"));
    EXPECT_FALSE(json.contains("numbers"));
    EXPECT_FALSE(loaded.snapshot->numbers);
}

// The number list goes into the document slot by slot, blank slots and bytes outside UTF-8 kept,
// and comes back as it was; a list of another length is another list.
TEST(SettingsDocument, NumberListRoundTripsInTheSecondVersion)
{
    const QList<QByteArrayList> lists = {
        {"+48600100200", "", " ", "\xb3\xf3" "d\xbc", "+48 600 300 400"},
        {},
        QByteArrayList(8),
    };
    for (const QByteArrayList &numbers : lists) {
        SettingsSnapshot snapshot = snapshotOf(simulatorSettings());
        snapshot.numbers = numbers;
        const QByteArray json = settingsDocument(snapshot, QStringLiteral("VardexTools 2.0"));
        EXPECT_TRUE(json.contains(R"("version": 2)"));
        const ParsedSettings parsed = parseSettingsDocument(json);
        ASSERT_TRUE(parsed.snapshot) << qPrintable(parsed.error);
        EXPECT_EQ(parsed.snapshot->numbers, numbers);
        expectSameValues(parsed.snapshot->values, snapshot.values);
    }
    EXPECT_EQ(differingSlots({"1", "2", ""}, {"1", "3", ""}), QList<int>{2});
    EXPECT_EQ(differingSlots({"1", "2"}, {"1", "2", ""}), QList<int>{3});
    EXPECT_EQ(differingSlots({"1", "2", "3"}, {"1"}), (QList<int>{2, 3}));
    EXPECT_EQ(differingSlots({"", " "}, {" ", ""}), QList<int>{}); // blank either way
}

// A read of this run is in local time: the document still says the offset, so that the moment is
// the same wherever the file is read.
TEST(SettingsDocument, LocalTimeIsWrittenWithItsOffset)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QJsonObject json =
        QJsonDocument::fromJson(settingsDocument({Controller().settings(), now, {}}, QStringLiteral("x"))).object();
    const QString readAt = json.value(u"readAt").toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("T\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"))
                    .match(readAt)
                    .hasMatch())
        << readAt.toStdString();
    EXPECT_EQ(QDateTime::fromString(readAt, Qt::ISODateWithMs).toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
}

TEST(SettingsDocument, FileIsForTheOwnerOnlyEvenWhenItReplacesAnother)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("nowy.json"));
    ASSERT_EQ(saveSettingsDocument(fresh, snapshotOf(simulatorSettings()), {}), std::nullopt);
    EXPECT_EQ(fileMode(fresh), 0600u);

    const QString shared = dir.filePath(QStringLiteral("wspolny.json"));
    QFile old(shared);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
    ASSERT_EQ(saveSettingsDocument(shared, snapshotOf(simulatorSettings()), {}), std::nullopt);
    EXPECT_EQ(fileMode(shared), 0600u);
    EXPECT_TRUE(loadSettingsDocument(shared).snapshot);
}

TEST(SettingsDocument, UnwritablePlaceIsReportedAndCreatesNothing)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("brak/ustawienia.json"));
    const auto failure = saveSettingsDocument(fileName, snapshotOf(simulatorSettings()), {});
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Nie można zapisać pliku ") + fileName))
        << qPrintable(*failure);
    EXPECT_FALSE(QFile::exists(fileName));
}

// A file written by the first version of the format loads as it did then.
TEST(SettingsDocument, FirstVersionFileStillLoads)
{
    const ParsedSettings loaded = loadSettingsDocument(QStringLiteral(VARDEX_TEST_DATA "/settings-v1.json"));
    ASSERT_TRUE(loaded.snapshot) << qPrintable(loaded.error);
    const SettingsRecord &values = loaded.snapshot->values;
    EXPECT_EQ(values.value(F::NAME), QByteArray("Kot\xb3ownia"));
    EXPECT_EQ(values.value(F::CODE), QByteArray("1234"));
    EXPECT_EQ(values.value(F::GPRSAPN), QByteArray(R"("internet","","")"));
    EXPECT_EQ(values.value(F::INPD1DES_L), QByteArray("Drzwi zamknięte"));
    EXPECT_EQ(values.value(F::HTTPURL), QByteArray("http://example.com/vardex.php?id=01"));
    EXPECT_EQ(loaded.snapshot->readAt, snapshotOf({}).readAt);
    EXPECT_EQ(loaded.snapshot->program, QStringLiteral("VardexTools 1.0"));
}

// A profile made from the history keeps no secret: such a document loads, says what it leaves
// out, and is written back without them.
TEST(SettingsDocument, SecretsLeftOutAreNotCarried)
{
    SettingsSnapshot full = snapshotOf(simulatorSettings());
    full.numbers = QByteArrayList{"+48600100200"};
    QJsonObject document = QJsonDocument::fromJson(settingsDocument(full, QStringLiteral("VardexTools 1.0"))).object();
    QJsonObject fields = document.value(QStringLiteral("fields")).toObject();
    for (const char *key : {"CODE", "PIN", "GPRSAPN"})
        fields.remove(QLatin1String(key));
    document.insert(QStringLiteral("fields"), fields);
    const QByteArray json = QJsonDocument(document).toJson();
    const ParsedSettings loaded = parseSettingsDocument(json);
    ASSERT_TRUE(loaded.snapshot) << qPrintable(loaded.error);
    EXPECT_EQ(loaded.snapshot->notCarried, QList<SettingsField>({F::CODE, F::PIN, F::GPRSAPN}));
    EXPECT_EQ(loaded.snapshot->values.value(F::NAME), full.values.value(F::NAME));
    EXPECT_EQ(loaded.snapshot->numbers, full.numbers);

    const QByteArray again = settingsDocument(*loaded.snapshot, QStringLiteral("VardexTools 1.0"));
    EXPECT_FALSE(again.contains("\"CODE\"") || again.contains("\"PIN\"") || again.contains("GPRSAPN"));
    const ParsedSettings reloaded = parseSettingsDocument(again);
    ASSERT_TRUE(reloaded.snapshot) << qPrintable(reloaded.error);
    EXPECT_EQ(reloaded.snapshot->notCarried, loaded.snapshot->notCarried);
}

TEST(SettingsDocument, ComparisonNamesExactlyTheDifferingFields)
{
    const SettingsRecord reference = simulatorSettings();
    struct Case {
        const char *what;
        QList<std::pair<F, QByteArray>> changes;
    };
    const Case cases[] = {
        {"nothing changed", {}},
        {"name and URL", {{F::NAME, "Pompownia"}, {F::HTTPURL, "https://example.org/"}}},
        {"one trailing byte", {{F::VIN_DOWN, reference.value(F::VIN_DOWN) + ' '}}},
        {"empty reported as space vs nothing", {{F::PIN, ""}}},
        {"first and last field", {{F::VERSION, "FW 2.08"}, {F::HTTPURL, ""}}},
    };
    for (const Case &c : cases) {
        SettingsRecord changed = reference;
        QList<F> expected;
        for (const auto &[field, value] : c.changes) {
            changed.store(field, value);
            expected.append(field);
        }
        EXPECT_EQ(differingFields(changed, reference), expected) << c.what;
        EXPECT_EQ(differingFields(reference, changed), expected) << c.what;
    }
}

// Anything but a whole document of this format and version is refused with a reason.
TEST(SettingsDocument, ForeignMalformedAndOtherVersionFilesAreRefused)
{
    const QByteArray good =
        settingsDocument(snapshotOf(simulatorSettings()), QStringLiteral("VardexTools 1.0"));
    const auto edited = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray bytes = good;
        EXPECT_TRUE(bytes.contains(from)) << from.constData();
        return bytes.replace(from, to);
    };
    struct Case {
        const char *what;
        QByteArray bytes;
        QString reason;
    };
    const QString foreign = QStringLiteral("To nie jest plik ustawień VardexTools: ");
    const Case cases[] = {
        {"empty file", "", foreign + "błąd składni JSON"},
        {"cut short", good.first(good.size() / 2), foreign + "błąd składni JSON"},
        {"console log", "name=Kotłownia\r\nOK\r\n", foreign + "błąd składni JSON"},
        {"array", "[1, 2]", foreign + "brak oznaczenia formatu"},
        {"other program's JSON", R"({"name": "x"})", foreign + "brak oznaczenia formatu"},
        {"newer version", edited(R"("version": 1)", R"("version": 3)"),
         "Plik zapisano w formacie ustawień w wersji 3, a ten program zna tylko wersje od 1 do 2."},
        {"version 0", edited(R"("version": 1)", R"("version": 0)"), "w wersji 0, a ten program"},
        {"numbers in version 1", edited(R"("fields")", R"("numbers": [], "fields")"),
         foreign + "lista numerów „numbers” w pliku wersji 1"},
        {"version 2 without numbers", edited(R"("version": 1)", R"("version": 2)"),
         foreign + "brak listy numerów „numbers”"},
        {"numbers not a list", edited(R"("version": 1)", R"("version": 2, "numbers": {"1": "x"})"),
         foreign + "brak listy numerów „numbers”"},
        {"a number not text", edited(R"("version": 1)", R"("version": 2, "numbers": ["1", 2])"),
         foreign + "niepoprawna wartość numeru 2"},
        {"a number too long", edited(R"("version": 1)", "\"version\": 2, \"numbers\": [\"" + QByteArray(65, '1') + "\"]"),
         foreign + "numer 1 jest dłuższy niż 64 bajtów"},
        {"too many slots", edited(R"("version": 1)", "\"version\": 2, \"numbers\": [" + QByteArray("\"\",").repeated(64) + "\"\"]"),
         foreign + "lista numerów ma więcej niż 64 pozycji"},
        {"no version", edited(R"("version": 1)", R"("versionX": 1)"), "w wersji nieznanej"},
        {"no time of reading", edited(R"("readAt")", R"("readAtX")"),
         foreign + "brak poprawnego czasu odczytu"},
        {"field missing", edited(R"("TIME")", R"("TIME2")"), foreign + "brak pola TIME"},
        {"secret renamed", edited(R"("PIN")", R"("PIN2")"), foreign + "nieznane pola w „fields”"},
        {"number for text", edited(R"("HTTPVER": "1")", R"("HTTPVER": 1)"),
         foreign + "niepoprawna wartość pola HTTPVER"},
        {"odd hex", edited(R"("TIME": "3")", R"("TIME": {"hex": "333"})"),
         foreign + "niepoprawna wartość pola TIME"},
        {"not hex", edited(R"("TIME": "3")", R"("TIME": {"hex": "zz"})"),
         foreign + "niepoprawna wartość pola TIME"},
        {"longer than the field", edited(R"("PIN": "1111")", R"("PIN": "11111")"),
         foreign + "wartość pola PIN jest dłuższa niż 4 bajtów"},
        {"unknown field", edited(R"("PIN": "1111",)", R"("PIN": "1111", "PUK": "1",)"),
         foreign + "nieznane pola"},
        // A key twice: a reader sees one value, a parser that keeps the last uses another.
        {"field twice", edited(R"("PIN": "1111",)", R"("PIN": "1111", "PIN": "2222",)"),
         "Klucz „PIN” występuje w pliku więcej niż raz (wiersz "},
        {"program twice", edited(R"("program")", R"("program": "x", "program")"),
         "Klucz „program” występuje w pliku więcej niż raz"},
        {"fields twice", edited(R"("fields")", R"("fields": {}, "fields")"),
         "Klucz „fields” występuje w pliku więcej niż raz"},
        // A key is shown as the overview shows a value: a terminal never gets its escapes.
        {"key with escapes twice", edited(R"("program")", R"("]0;x": 1, "]0;x": 2, "program")"),
         "Klucz „␛]0;x␇” występuje w pliku więcej niż raz"},
        {"long key twice", edited(R"("program")", "\"" + QByteArray(5000, 'k') + "\": 1, \"" + QByteArray(5000, 'k') + "\": 2, \"program\""),
         "Klucz „" + QString(40, u'k') + "…” występuje"},
        {"colon missing", R"({"format" 1})", foreign + "błąd składni JSON w wierszu 1, kolumnie 11 (brak „:” po nazwie pola)."},
        {"bad number", R"({"format": 1e})", foreign + "błąd składni JSON w wierszu 1, kolumnie 12 (niepoprawna liczba)."},
        {"a second document after it", good + "{}", foreign + "błąd składni JSON w wierszu "},
        {"comment", "// ustawienia\n" + good, foreign + "błąd składni JSON w wierszu 1, kolumnie 1"},
        {"bytes outside UTF-8", edited(R"("PIN": "1111")", "\"PIN\": \"11\xff\""), foreign + "błąd składni JSON: bajty spoza UTF-8"},
        {"fields not an object", edited(R"("fields": {)", R"("fields": [], "x": {)"), foreign + "brak pól"},
    };
    for (const Case &c : cases) {
        const ParsedSettings parsed = parseSettingsDocument(c.bytes);
        EXPECT_FALSE(parsed.snapshot) << c.what;
        EXPECT_TRUE(parsed.error.contains(c.reason)) << c.what << ": " << qPrintable(parsed.error);
        // In our words: the JSON reader's own English stays out of the sentence.
        EXPECT_FALSE(parsed.error.contains(QStringLiteral(" expected"))) << c.what << ": " << qPrintable(parsed.error);
    }
    EXPECT_TRUE(parseSettingsDocument(good).snapshot);
}

// The JSON reader looks one byte past a text ending in CR to place its error: what lies there
// in memory may not change the verdict.
TEST(SettingsDocument, ReasonDependsOnlyOnTheTextGiven)
{
    const QByteArray crThenLf = "{\"format\": 1,\r\n";
    const QString alone = parseSettingsDocument(QByteArray("{\"format\": 1,\r")).error;
    EXPECT_EQ(parseSettingsDocument(QByteArrayView(crThenLf).chopped(1)).error.toStdString(), alone.toStdString());
    EXPECT_TRUE(alone.contains(QStringLiteral("w wierszu 2, kolumnie 1"))) << qPrintable(alone);
}

// Hostile files through the one loader that the overview, vardexctl and the simulator read
// with: each is refused with its reason, or read when it is a document after all.
TEST(SettingsDocument, HostileFilesAreRefusedWithAReason)
{
    QTemporaryDir dir;
    const QByteArray good = settingsDocument(snapshotOf(simulatorSettings()), QStringLiteral("VardexTools 1.0"));
    const auto write = [&](const char *name, const QByteArray &bytes) {
        const QString fileName = dir.filePath(QLatin1String(name));
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return fileName;
    };
    const auto link = [&](const char *name, const QString &target) {
        const QString fileName = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(QFile::link(target, fileName));
        return fileName;
    };
    const auto nested = [](int depth, const QByteArray &open, const QByteArray &close) {
        return open.repeated(depth) + close.repeated(depth);
    };
    const QString pipe = dir.filePath(QStringLiteral("potok"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    struct Case {
        const char *what;
        QString fileName;
        QString reason; // empty: the file loads
    };
    const QString foreign = QStringLiteral("To nie jest plik ustawień VardexTools: ");
    const QString deep = QStringLiteral("Plik ustawień jest zagnieżdżony zbyt głęboko");
    const QString special = QStringLiteral("To nie jest zwykły plik.");
    const QByteArray bom = "\xef\xbb\xbf";
    const Case cases[] = {
        // Past the JSON reader's own depth limit, which it reports by throwing.
        {"arrays 1001 deep", write("tablice.json", nested(1001, "[", "]")), deep},
        {"objects 5000 deep", write("obiekty.json", nested(5000, "{\"a\":", "}")), deep},
        {"deep inside a field", write("pole.json", QByteArray(good).replace(R"("TIME": "3")", "\"TIME\": " + nested(2000, "[", "]"))), deep},
        {"deep and cut short", write("urwany.json", QByteArray(3000, '[')), deep},
        {"nested 16 deep", write("szesnascie.json", nested(16, "[", "]")), foreign + "brak oznaczenia formatu"},
        {"nested 17 deep", write("siedemnascie.json", nested(17, "{\"a\":", "}")), deep},
        {"brackets in strings", write("nawiasy.json", QByteArray(good).replace(R"("TIME": "3")", "\"TIME\": \"\\\"" + QByteArray(200, '[') + "\"")), foreign + "wartość pola TIME jest dłuższa niż 10 bajtów"},
        {"one byte over the limit", write("duzy.json", good + QByteArray(1024 * 1024 + 1 - good.size(), ' ')), foreign + "plik jest za duży"},
        {"at the limit", write("w-sam-raz.json", good + QByteArray(1024 * 1024 - good.size(), ' ')), {}},
        {"a number", write("liczba.json", "42"), foreign + "błąd składni JSON"},
        {"a string", write("tekst.json", "\"VardexTools-settings\""), foreign + "błąd składni JSON"},
        {"null", write("null.json", "null"), foreign + "błąd składni JSON"},
        {"format a number", write("format.json", QByteArray(good).replace(R"("format": "VardexTools-settings")", R"("format": 1)")), foreign + "brak oznaczenia formatu"},
        {"version a string", write("wersja.json", QByteArray(good).replace(R"("version": 1)", R"("version": "1")")), "w wersji nieznanej"},
        {"version a fraction", write("ulamek.json", QByteArray(good).replace(R"("version": 1)", R"("version": 1.5)")), "w wersji 1.5"},
        {"version out of range", write("ogromna.json", QByteArray(good).replace(R"("version": 1)", R"("version": 1e400)")), foreign + "błąd składni JSON"},
        {"readAt a number", write("czas.json", QByteArray(good).replace(R"("readAt": ")", R"("readAt": 1, "x": ")")), foreign + "brak poprawnego czasu odczytu"},
        {"hex not a string", write("hex.json", QByteArray(good).replace(R"("TIME": "3")", R"("TIME": {"hex": 33})")), foreign + "niepoprawna wartość pola TIME"},
        {"NUL in a value", write("nul.json", QByteArray(good).replace(R"("TIME": "3")", R"("TIME": "3\u0000")")), {}},
        {"byte-order mark", write("bom.json", bom + good), {}},
        {"byte-order mark alone", write("sam-bom.json", bom), foreign + "błąd składni JSON"},
        {"byte-order mark twice", write("dwa-bom.json", bom + bom + good), foreign + "błąd składni JSON"},
        {"byte-order mark cut", write("pol-bom.json", "\xef\xbb" + good), foreign + "błąd składni JSON: bajty spoza UTF-8"},
        {"a pipe", pipe, special},
        {"a pipe behind a link", link("do-potoku.json", pipe), special},
        {"a device, as a link to one", link("zera.json", QStringLiteral("/dev/zero")), special},
        {"a device", QStringLiteral("/dev/null"), special},
        {"a folder", dir.path(), special},
        {"a link to a document", link("odnosnik.json", write("cel.json", good)), {}},
        {"a link to nothing", link("nie-ma-celu.json", dir.filePath(QStringLiteral("nic"))), "Nie można go odczytać: nie ma takiego pliku ani folderu."},
        {"a link to itself", link("petla.json", dir.filePath(QStringLiteral("petla.json"))), "Nie można go odczytać: zbyt wiele dowiązań"},
        {"missing", dir.filePath(QStringLiteral("nie-ma.json")), "Nie można go odczytać: nie ma takiego pliku ani folderu."},
    };
    for (const Case &c : cases) {
        const ParsedSettings loaded = loadSettingsDocument(c.fileName);
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(loaded.snapshot) << c.what << ": " << qPrintable(loaded.error);
            continue;
        }
        EXPECT_FALSE(loaded.snapshot) << c.what;
        EXPECT_TRUE(loaded.error.contains(c.reason)) << c.what << ": " << qPrintable(loaded.error);
        // Only a name that leads to no file is missing (vardexctl calls that a usage error).
        EXPECT_EQ(loaded.missing, c.fileName.contains(QStringLiteral("nie-ma"))) << c.what;
    }
}

// Checked on what was opened, not on a look at the name before: with a pipe and a file swapped in
// turn under the name, every load reads the file or refuses the pipe at once, never waits for a
// writer.
TEST(SettingsDocument, PipeSwappedInForTheFileIsNeverWaitedOn)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("ustawienia.json"));
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("plik")));
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("potok")));
    const QByteArray next = QFile::encodeName(dir.filePath(QStringLiteral("nastepny")));
    ASSERT_FALSE(saveSettingsDocument(QFile::decodeName(file), snapshotOf(simulatorSettings()), QStringLiteral("x")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    ASSERT_EQ(::link(file.constData(), QFile::encodeName(name).constData()), 0);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) {
            // Each rename puts the other one under the name in one step.
            (void)::link(i % 2 ? file.constData() : pipe.constData(), next.constData());
            (void)::rename(next.constData(), QFile::encodeName(name).constData());
        }
    });
    auto loads = std::async(std::launch::async, [&] {
        int files = 0;
        int pipes = 0;
        for (int i = 0; i < 400; ++i) {
            const ParsedSettings loaded = loadSettingsDocument(name);
            if (loaded.snapshot)
                ++files;
            else if (loaded.error == QStringLiteral("To nie jest zwykły plik."))
                ++pipes;
            else
                ADD_FAILURE() << qPrintable(loaded.error);
        }
        return std::pair(files, pipes);
    });
    const bool finished = loads.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stop = true;
    swapper.join();
    if (!finished) {
        // A load is waiting in the pipe for a writer: give it one, so that the test can end.
        while (loads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            ::close(::open(pipe.constData(), O_WRONLY | O_NONBLOCK));
    }
    ASSERT_TRUE(finished) << "a load waited on the pipe";
    const auto [files, pipes] = loads.get();
    EXPECT_EQ(files + pipes, 400);
}
