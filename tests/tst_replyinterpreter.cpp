// The reply interpreter and the settings record, on console texts as the controller leaves them.
#include "core/blocks.h"
#include "core/replyinterpreter.h"
#include "core/settingsrecord.h"

#include <gtest/gtest.h>

#include <ostream>

using Kind = Reply::Kind;

void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toPercentEncoding(" !#$*@&^,\"-").constData() << '"';
}

namespace {

QList<QByteArray> numbered(int count, const char *prefix)
{
    QList<QByteArray> fields;
    for (int i = 0; i < count; ++i)
        fields.append(prefix + QByteArray::number(i));
    return fields;
}

QList<QByteArray> settingsValues()
{
    return numbered(kSettingsFieldCount, "s");
}

QList<QByteArray> statusValues(int count = kStatusBlock.fieldCount)
{
    return numbered(count, "");
}

QList<QByteArray> with(QList<QByteArray> fields, int index, const QByteArray &value)
{
    fields[index] = value;
    return fields;
}

const QByteArray kDump = formatBlock(kSettingsDump, settingsValues());

struct TailCase {
    const char *name;
    QList<QByteArray> chunks;  // received one after the other; only the last may be recognised
    Kind kind;
    QList<QByteArray> fields;  // expected fields (for a block)
    QString error;             // expected error, empty when none
};

void PrintTo(const TailCase &c, std::ostream *out)
{
    *out << c.name;
}

QString incomplete(const char *what, int received, int expected)
{
    return QStringLiteral("Odpowiedź urządzenia była niekompletna (%1): odebrano pól: %2 z oczekiwanych %3. "
                          "Niczego nie zmieniono.")
        .arg(QString::fromUtf8(what))
        .arg(received)
        .arg(expected);
}

QList<TailCase> tailCases()
{
    const QByteArray status = formatBlock(kStatusBlock, statusValues());
    QList<QByteArray> afterStar = settingsValues().mid(24);
    afterStar.prepend("2");
    return {
        {"empty console", {""}, Kind::Nothing, {}, {}},
        {"plain line", {"OK\r\n"}, Kind::Nothing, {}, {}},
        {"dump in three chunks",
         {"name=x\r\n" + kDump.first(30), kDump.sliced(30, 60), kDump.sliced(90)},
         Kind::SettingsDump,
         settingsValues(),
         {}},
        {"dump followed by another line", {kDump + "OK\r\n"}, Kind::Nothing, {}, {}},
        {"two dumps, the second ends the console",
         {formatBlock(kSettingsDump, numbered(42, "old")) + kDump},
         Kind::SettingsDump,
         settingsValues(),
         {}},
        {"dump and status block in one chunk", {kDump + status}, Kind::StatusBlock, statusValues(), {}},
        {"empty PIN and empty URL",
         {formatBlock(kSettingsDump, with(with(settingsValues(), 2, ""), 41, ""))},
         Kind::SettingsDump,
         with(with(settingsValues(), 2, " "), 41, ""),
         {}},
        {"a '*' inside a notification text cuts the dump",
         {formatBlock(kSettingsDump, with(settingsValues(), 23, "Alarm *2"))},
         Kind::SettingsDump,
         afterStar,
         incomplete("odczyt ustawień", 19, 42)},
        {"dump without content", {"*####\r\n"}, Kind::SettingsDump, {""}, incomplete("odczyt ustawień", 1, 42)},
        {"end marker without any start", {"####\r\n"}, Kind::SettingsDump, {""}, incomplete("odczyt ustawień", 1, 42)},
        {"dump with surplus fields",
         {formatBlock(kSettingsDump, numbered(44, "s"))},
         Kind::SettingsDump,
         numbered(44, "s"),
         {}},
        {"status block of 28 fields",
         {formatBlock(kStatusBlock, statusValues(28))},
         Kind::StatusBlock,
         statusValues(28),
         incomplete("stan wejść i wyjść", 28, 29)},
        {"status block of 29 fields", {status}, Kind::StatusBlock, statusValues(), {}},
        {"status block of 30 fields",
         {formatBlock(kStatusBlock, statusValues(30))},
         Kind::StatusBlock,
         statusValues(30),
         {}},
        {"status field with line ends stays one field",
         {formatBlock(kStatusBlock, with(with(statusValues(), 3, "12\r\n34"), 5, "5\n\r6"))},
         Kind::StatusBlock,
         with(with(statusValues(), 3, "12\r\n34"), 5, "5\n\r6"),
         {}},
        {"status block in two chunks, the second only its line end",
         {status.chopped(2), "\r\n"},
         Kind::StatusBlock,
         statusValues(),
         {}},
        {"number list with an empty second field",
         {formatBlock(kNumberList, {"+48600100200", "", "+48600300400", "+48600500600"})},
         Kind::NumberList,
         {"+48600100200", " ", "+48600300400", "+48600500600"},
         {}},
        {"empty number list", {"^&&&&\r\n"}, Kind::NumberList, {""}, {}},
        {"login prompt at the very end", {"Podaj kod\r\n----"}, Kind::LoginPrompt, {}, {}},
        {"login prompt in two chunks", {"--", "--"}, Kind::LoginPrompt, {}, {}},
        {"login prompt followed by a line end", {"----\r\n"}, Kind::Nothing, {}, {}},
        {"three hyphens only", {"---"}, Kind::Nothing, {}, {}},
        {"marker of mixed characters", {"*a\x1e" "b##@#\r\n"}, Kind::Nothing, {}, {}},
    };
}

class InterpretTail : public testing::TestWithParam<TailCase> {};

TEST_P(InterpretTail, RecognisesOnlyTheEnding)
{
    const TailCase &c = GetParam();
    QByteArray console;
    for (qsizetype i = 0; i < c.chunks.size(); ++i) {
        console += c.chunks[i];
        const Reply reply = interpretTail(console);
        if (i + 1 < c.chunks.size()) {
            EXPECT_EQ(reply.kind, Kind::Nothing) << "after chunk " << i;
            continue;
        }
        EXPECT_EQ(reply.kind, c.kind);
        EXPECT_EQ(reply.fields, c.fields);
        EXPECT_EQ(reply.error.toStdString(), c.error.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpretTail, testing::ValuesIn(tailCases()),
                         [](const testing::TestParamInfo<TailCase> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(SplitFields, EmptyBeforeSeparatorIsSpaceEmptyLastStaysEmpty)
{
    EXPECT_EQ(splitFields(""), QList<QByteArray>{""});
    EXPECT_EQ(splitFields("\x1e"), (QList<QByteArray>{" ", ""}));
    EXPECT_EQ(splitFields("\x1e\x1e" "a"), (QList<QByteArray>{" ", " ", "a"}));
    EXPECT_EQ(splitFields("a \x1e \x1e" "\"q,\"\x1e"), (QList<QByteArray>{"a ", " ", "\"q,\"", ""}));
}

struct GprsCase {
    const char *stored;
    const char *apn;
    const char *user;
    const char *password;
};

class SplitGprs : public testing::TestWithParam<GprsCase> {};

TEST_P(SplitGprs, Pieces)
{
    const GprsCase &c = GetParam();
    const GprsPieces pieces = splitGprs(c.stored);
    EXPECT_EQ(pieces.apn, QByteArray(c.apn));
    EXPECT_EQ(pieces.user, QByteArray(c.user));
    EXPECT_EQ(pieces.password, QByteArray(c.password));
}

INSTANTIATE_TEST_SUITE_P(Settings, SplitGprs,
                         testing::Values(GprsCase{"\"internet\",\"\",\"\"", "internet", "", ""},
                                         GprsCase{"\"apn\",\"jan\",\"tajne\"", "apn", "jan", "tajne"},
                                         GprsCase{"\"a\",\"b\",\"c\",\"d\"", "a", "b", "c"},
                                         // what the controller reports for an empty setting
                                         GprsCase{" ", "", "", ""},
                                         GprsCase{"", "", "", ""},
                                         GprsCase{"\"\"", "", "", ""},
                                         GprsCase{"\"internet\"", "internet", "", ""},
                                         GprsCase{"\"apn\",\"jan\"", "apn", "jan", ""},
                                         // first and last byte are skipped whatever they are
                                         GprsCase{"xapn,u,pw", "apn", "u", "p"}));

TEST(SettingsRecord, ValuesAreCutToTheirWidthInBytes)
{
    SettingsRecord record;
    QList<QByteArray> values = settingsValues();
    values[int(SettingsField::NAME)] = QByteArray(40, 'n');
    const QByteArray z = "\xc5\xbc"; // 'ż', two bytes
    values[int(SettingsField::PIN)] = z + z + z;
    values[int(SettingsField::CODE)] = "a" + z + z;
    values[int(SettingsField::HTTPURL)] = QByteArray(250, 'u');
    values[int(SettingsField::GPRSAPN)] = "\"" + QByteArray(40, 'g') + "\"";
    values.append("surplus");
    record.storeDump(values);

    EXPECT_EQ(record.value(SettingsField::NAME), QByteArray(32, 'n'));
    EXPECT_EQ(record.value(SettingsField::PIN), z + z);
    EXPECT_EQ(record.value(SettingsField::CODE), "a" + z + z.first(1));
    EXPECT_EQ(record.value(SettingsField::HTTPURL), QByteArray(200, 'u'));
    EXPECT_EQ(record.value(SettingsField::GPRSAPN), "\"" + QByteArray(29, 'g'));
    EXPECT_EQ(record.value(SettingsField::VERSION), "s0");
    EXPECT_EQ(record.value(SettingsField::INP3ADES_DOWN), "s40");
    // Stored at 30 bytes, the quote is gone and the split drops the 30th byte too.
    EXPECT_EQ(splitGprs(record.value(SettingsField::GPRSAPN)).apn, QByteArray(28, 'g'));
}

TEST(SettingsRecord, StartsEmptyAndKeepsAnEmptyPinAsOneSpace)
{
    SettingsRecord record;
    for (int i = 0; i < kSettingsFieldCount; ++i)
        EXPECT_TRUE(record.value(SettingsField(i)).isEmpty()) << kSettingsFields[i].name;
    const Reply reply = interpretTail(formatBlock(kSettingsDump, with(with(settingsValues(), 2, ""), 41, "")));
    record.storeDump(reply.fields);
    EXPECT_EQ(record.value(SettingsField::PIN), " ");
    EXPECT_EQ(record.value(SettingsField::HTTPURL), "");
    EXPECT_EQ(record.text(SettingsField::TIME), QStringLiteral("s3"));
}

} // namespace
