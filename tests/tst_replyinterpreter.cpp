// The reply interpreter and the settings record, on console texts as the controller leaves them.
#include "core/blocks.h"
#include "console/consolebuffer.h"
#include "core/replyinterpreter.h"
#include "core/settingsrecord.h"

#include <gtest/gtest.h>

#include <ostream>

using Kind = Reply::Kind;

// gtest finds this printer by argument-dependent lookup, so it has to sit in the global namespace,
// where QByteArray lives. The characters in the list stay readable in a failure message, while
// control bytes come out encoded, a record separator as %1E.
void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toPercentEncoding(" !#$*@&^,\"-").constData() << '"';
}

namespace {

QList<QByteArray> numbered(int count, const char *prefix)
{
    // Gives prefix0, prefix1 and so on, so a wrong field in a failure also tells which position it
    // came from.
    QList<QByteArray> fields;
    for (int i = 0; i < count; ++i)
        fields.append(prefix + QByteArray::number(i));
    return fields;
}

QList<QByteArray> settingsValues()
{
    // Field i holds "s" plus i, s0 up to s41, which lets later checks read a field's index from
    // its value.
    return numbered(kSettingsFieldCount, "s");
}

QList<QByteArray> statusValues(int count = kStatusBlock.fieldCount)
{
    // The count can differ from the block's own field count, which is how the short and overlong
    // status blocks are built.
    return numbered(count, "");
}

QList<QByteArray> with(QList<QByteArray> fields, int index, const QByteArray &value)
{
    // The list is taken by value, so the write detaches this copy and the caller's list keeps its
    // old field. Calls can therefore be nested to change two fields. The index must already exist
    // in the list.
    fields[index] = value;
    return fields;
}

// One well-formed block of each kind, shared by the cases below, which cut them with first, sliced
// and chopped. The dump is 164 bytes long, so cuts at 30 and 90 fall inside its fields.
const QByteArray kDump = formatBlock(kSettingsDump, settingsValues());
const QByteArray kStatus = formatBlock(kStatusBlock, statusValues());

// The whole Polish message is compared, so a change of wording in the interpreter must be repeated
// here. It says that the reply was incomplete, how many fields came out of how many expected, and
// that nothing was changed.
QString incomplete(const char *what, int received, int expected)
{
    return QStringLiteral("Odpowiedź urządzenia była niekompletna (%1): odebrano pól: %2 z oczekiwanych %3. "
                          "Niczego nie zmieniono.")
        .arg(QString::fromUtf8(what))
        .arg(received)
        .arg(expected);
}

// An end marker with no usable start gives no field count to report, so this message only says
// that the beginning is missing.
QString withoutStart(const char *what)
{
    return QStringLiteral(
               "Odpowiedź urządzenia była niekompletna (%1): brak jej początku. Niczego nie zmieniono.")
        .arg(QString::fromUtf8(what));
}

// A reply as the test sees it: which read yielded it (the index of the chunk just appended).
struct Seen {
    int chunk;
    Kind kind;
    QList<QByteArray> fields;
    // Empty for a good reply. A block with too few fields carries both the fields that were
    // received and an error.
    QString error;

    // Memberwise equality includes the chunk, so a reply that comes one read too early or too late
    // fails the comparison even when its content is right.
    bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &seen, std::ostream *out)
{
    *out << "{chunk " << seen.chunk << ", kind " << int(seen.kind) << ", " << seen.fields.size() << " fields";
    if (!seen.fields.isEmpty()) {
        *out << " from ";
        // The global PrintTo for QByteArray is found through its argument's namespace, although
        // the overload for Seen hides it from ordinary lookup here.
        PrintTo(seen.fields.first(), out);
    }
    if (!seen.error.isEmpty())
        *out << ", error " << seen.error.toStdString();
    *out << '}';
}

// Reads the chunks one after the other through the console buffer, as the window does.
QList<Seen> readInChunks(const QList<QByteArray> &chunks)
{
    // Both objects live through all the chunks. The interpreter is handed the whole buffer on each
    // read, so it has to remember by itself what it has already yielded.
    ConsoleBuffer console;
    ReplyInterpreter interpreter;
    QList<Seen> seen;
    for (int i = 0; i < chunks.size(); ++i) {
        console.append(chunks[i]);
        // One read can yield several replies, and they all get the index of the same chunk.
        for (const Reply &reply : interpreter.read(console.bytes()))
            seen.append({i, reply.kind, reply.fields, reply.error});
    }
    return seen;
}

// The blocks, in order, whatever read yielded them: the login prompt alone depends on how the
// output was cut into chunks.
QList<Seen> blocksOnly(QList<Seen> seen)
{
    // Works on its own copy of the list. With the prompts gone and each chunk set to 0, the
    // remaining comparison covers kind, fields, error and order, but not the moment of arrival.
    seen.removeIf([](const Seen &s) { return s.kind == Kind::LoginPrompt; });
    for (Seen &s : seen)
        s.chunk = 0;
    return seen;
}

QList<QByteArray> bytesOf(const QByteArray &text)
{
    QList<QByteArray> chunks;
    // One chunk for each byte is the finest cut possible, so a read happens at each point inside
    // markers and line ends. An empty text gives no chunks and hence no reads.
    for (const char c : text)
        chunks.append(QByteArray(1, c));
    return chunks;
}

struct ReadCase {
    // Also becomes the gtest name once characters other than letters and digits are replaced, so
    // two names must not differ in punctuation alone.
    const char *name;
    QList<QByteArray> chunks; // received one after the other
    QList<Seen> replies;      // every reply of every read, in order
};

// Keeps gtest from printing the raw content of a case as its parameter.
void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.name;
}

QList<ReadCase> readCases()
{
    const QByteArray rs(1, kRecordSeparator);
    // What is left of the dump when field 23 is "Alarm *2": the last '*' is taken as the start, so
    // the first field is "2", followed by s24 to s41. That makes 1 + 18 = 19 fields, the number in
    // the expected error.
    QList<QByteArray> afterStar = settingsValues().mid(24);
    afterStar.prepend("2");
    // Ordinary output between blocks, which must neither yield a reply nor disturb the blocks
    // around it.
    const QByteArray analogLine = "INP1A=512 INP2A=3 INP3A=1023\r\n";
    // The expected list has a space where the formatted one has an empty string, because an empty
    // field in front of a separator is read as one space.
    const QList<QByteArray> numbers{"+48600100200", " ", "+48600300400"};
    const QByteArray numberList = formatBlock(kNumberList, {"+48600100200", "", "+48600300400"});
    // A number list whose "^" was lost on the line.
    const QByteArray listWithoutStart = numberList.sliced(1);
    // From '*' to the line end this is 1 + kMaxBlockBytes + 6 bytes, 7 over the bound, so the
    // start is out of reach and the reply counts as one without a beginning.
    const QByteArray farStart =
        "*" + QByteArray(ReplyInterpreter::kMaxBlockBytes, kRecordSeparator) + "####\r\n";
    // The longest number list still taken: start to line end exactly at the bound.
    const QByteArray longestList =
        "^" + QByteArray(ReplyInterpreter::kMaxBlockBytes - 7, kRecordSeparator) + "&&&&\r\n";
    // Each expected reply reads as chunk, kind, fields, error. A block counts only once its line
    // end is complete, so a status block cut before its last byte belongs to chunk 1. In "b######"
    // only the last four characters are the marker and "##" stays in the field. The longest number
    // list has kMaxBlockBytes - 7 separators, hence that many spaces and one empty last field; one
    // more byte puts its start out of reach. Four hyphens are a prompt only while nothing follows
    // them at the time of the read.
    return {
        {"empty console", {""}, {}},
        {"plain line", {"OK\r\n"}, {}},
        {"dump in three chunks",
         {"name=x\r\n" + kDump.first(30), kDump.sliced(30, 60), kDump.sliced(90)},
         {{2, Kind::SettingsDump, settingsValues(), {}}}},
        {"dump followed by another line",
         {kDump + "OK\r\n"},
         {{0, Kind::SettingsDump, settingsValues(), {}}}},
        {"dump, a line of analog printing and a status block in one chunk",
         {"setread\r\n" + kDump + analogLine + kStatus + analogLine},
         {{0, Kind::SettingsDump, settingsValues(), {}}, {0, Kind::StatusBlock, statusValues(), {}}}},
        {"two dumps in one chunk, in order",
         {formatBlock(kSettingsDump, numbered(42, "old")) + kDump},
         {{0, Kind::SettingsDump, numbered(42, "old"), {}}, {0, Kind::SettingsDump, settingsValues(), {}}}},
        {"a block is read once, whatever follows it",
         {kStatus, analogLine, "x", kStatus.first(10)},
         {{0, Kind::StatusBlock, statusValues(), {}}}},
        {"status block in two chunks, the second only its line end",
         {kStatus.chopped(2), "\r\n"},
         {{1, Kind::StatusBlock, statusValues(), {}}}},
        {"status block cut just after its marker",
         {kStatus.chopped(1), "\n"},
         {{1, Kind::StatusBlock, statusValues(), {}}}},
        {"empty PIN and empty URL",
         {formatBlock(kSettingsDump, with(with(settingsValues(), 2, ""), 41, ""))},
         {{0, Kind::SettingsDump, with(with(settingsValues(), 2, " "), 41, ""), {}}}},
        {"a '*' inside a notification text cuts the dump",
         {formatBlock(kSettingsDump, with(settingsValues(), 23, "Alarm *2"))},
         {{0, Kind::SettingsDump, afterStar, incomplete("odczyt ustawień", 19, 42)}}},
        {"dump without content",
         {"*####\r\n"},
         {{0, Kind::SettingsDump, {""}, incomplete("odczyt ustawień", 1, 42)}}},
        {"end marker without any start",
         {"####\r\n"},
         {{0, Kind::SettingsDump, {}, withoutStart("odczyt ustawień")}}},
        {"a longer run of end characters ends one block",
         {"*a" + rs + "b######\r\n"},
         {{0, Kind::SettingsDump, {"a", "b##"}, incomplete("odczyt ustawień", 2, 42)}}},
        {"number list that lost its start takes nothing from the dump before it",
         {numberList + kDump + listWithoutStart},
         {{0, Kind::NumberList, numbers, {}},
          {0, Kind::SettingsDump, settingsValues(), {}},
          {0, Kind::NumberList, {}, withoutStart("lista numerów")}}},
        {"number list that lost its start, in a chunk of its own",
         {numberList, kDump, listWithoutStart},
         {{0, Kind::NumberList, numbers, {}},
          {1, Kind::SettingsDump, settingsValues(), {}},
          {2, Kind::NumberList, {}, withoutStart("lista numerów")}}},
        {"start further back than any reply reaches",
         {farStart},
         {{0, Kind::SettingsDump, {}, withoutStart("odczyt ustawień")}}},
        {"number list of the longest length taken",
         {longestList},
         {{0, Kind::NumberList, QList<QByteArray>(ReplyInterpreter::kMaxBlockBytes - 7, " ") << "", {}}}},
        {"number list one byte too long",
         {"^" + rs + longestList.sliced(1)},
         {{0, Kind::NumberList, {}, withoutStart("lista numerów")}}},
        {"dump with surplus fields: only the fields used are split",
         {formatBlock(kSettingsDump, numbered(44, "s"))},
         {{0, Kind::SettingsDump, numbered(42, "s"), {}}}},
        {"status block of 28 fields",
         {formatBlock(kStatusBlock, statusValues(28))},
         {{0, Kind::StatusBlock, statusValues(28), incomplete("stan wejść i wyjść", 28, 29)}}},
        {"status block of 30 fields",
         {formatBlock(kStatusBlock, statusValues(30))},
         {{0, Kind::StatusBlock, statusValues(), {}}}},
        {"status field with line ends stays one field",
         {formatBlock(kStatusBlock, with(with(statusValues(), 3, "12\r\n34"), 5, "5\n\r6"))},
         {{0, Kind::StatusBlock, with(with(statusValues(), 3, "12\r\n34"), 5, "5\n\r6"), {}}}},
        {"empty number list", {"^&&&&\r\n"}, {{0, Kind::NumberList, {""}, {}}}},
        {"login prompt at the very end", {"Podaj kod\r\n----"}, {{0, Kind::LoginPrompt, {}, {}}}},
        {"login prompt in two chunks", {"--", "--"}, {{1, Kind::LoginPrompt, {}, {}}}},
        {"login prompt after a block in the same chunk",
         {kStatus + "----"},
         {{0, Kind::StatusBlock, statusValues(), {}}, {0, Kind::LoginPrompt, {}, {}}}},
        {"login prompt followed by a line end", {"----\r\n"}, {}},
        {"login prompt followed by more output", {"----", "\r\nOK"}, {{0, Kind::LoginPrompt, {}, {}}}},
        {"three hyphens only", {"---"}, {}},
        {"marker of mixed characters",
         {"*a\x1e"
          "b##@#\r\n"},
         {}},
    };
}

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, YieldsEveryReplyOnceInOrder)
{
    const ReadCase &c = GetParam();
    // The exact check, including which chunk yielded each reply.
    EXPECT_EQ(readInChunks(c.chunks), c.replies);
    // How the output was cut into chunks changes nothing but the login prompt.
    const QByteArray whole = c.chunks.join();
    // Joined into one chunk, "----" and the line end after it arrive together and give no prompt,
    // whereas in two chunks they do. That is why prompts are left out of both sides.
    EXPECT_EQ(blocksOnly(readInChunks({whole})), blocksOnly(c.replies));
    // Reading after each byte would show a block accepted too early: in "b######\r\n" the fourth
    // '#' already completes a run of four, yet the block must wait for the line end and keep
    // "b##".
    EXPECT_EQ(blocksOnly(readInChunks(bytesOf(whole))), blocksOnly(c.replies));
}

INSTANTIATE_TEST_SUITE_P(Cases, Read, testing::ValuesIn(readCases()),
                         [](const testing::TestParamInfo<ReadCase> &info) {
                             // gtest accepts only letters, digits and underscores in a parameter
                             // name and requires names to be unique within the suite. The cast
                             // matters because isalnum is undefined for negative char values.
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// An error silences later errors of the same kind until a good block of that kind arrives. Chunks
// 1 and 2 bring three more broken dumps, the last without a start, and stay silent. The broken
// status block in chunk 3 is still reported, as kinds are tracked separately. The good dump in
// chunk 4 ends the silence, so chunk 5 reports again and chunk 6 does not.
TEST(Read, BrokenBlockIsReportedOnceUntilAGoodOneOfItsKind)
{
    const QByteArray shortDump = formatBlock(kSettingsDump, settingsValues().first(10));
    const QByteArray shortStatus = formatBlock(kStatusBlock, statusValues(5));
    const QString dumpError = incomplete("odczyt ustawień", 10, 42);
    const QList<Seen> seen = readInChunks(
        {shortDump, shortDump + shortDump, "####\r\n", shortStatus, kDump, shortDump, shortDump});
    EXPECT_EQ(seen,
              (QList<Seen>{{0, Kind::SettingsDump, settingsValues().first(10), dumpError},
                           {3, Kind::StatusBlock, statusValues(5), incomplete("stan wejść i wyjść", 5, 29)},
                           {4, Kind::SettingsDump, settingsValues(), {}},
                           {5, Kind::SettingsDump, settingsValues().first(10), dumpError}}));
}

TEST(Read, ClearingTheConsoleStartsAgain)
{
    ConsoleBuffer console;
    ReplyInterpreter interpreter;
    // Leaves a finished block and an open '*' in the console, so that both could leak into what is
    // read after clearing.
    console.append(kStatus + "*" + QByteArray(20, 'x'));
    EXPECT_EQ(interpreter.read(console.bytes()).size(), 1);
    console.clear();
    EXPECT_TRUE(interpreter.read(console.bytes()).isEmpty());
    // Neither the old block nor the old start character counts any more.
    console.append(settingsValues().join(kRecordSeparator) + "####\r\n" + kStatus.first(40));
    // The new text has an end marker but no '*', so the error shows that the start seen before
    // clearing is forgotten. The 40 bytes of the status block are still incomplete and add no
    // reply.
    const QList<Reply> replies = interpreter.read(console.bytes());
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].error, withoutStart("odczyt ustawień"));
    // The rest of the block completes it, which shows that the broken dump before it did not use
    // up its first part.
    console.append(kStatus.sliced(40));
    ASSERT_EQ(interpreter.read(console.bytes()).size(), 1);
}

TEST(SplitFields, EmptyBeforeSeparatorIsSpaceEmptyLastStaysEmpty)
{
    // The second argument limits the number of fields, so "c" is dropped rather than joined to
    // "b". The literals are split because "\x1eb" would be read as one longer hex escape.
    EXPECT_EQ(splitFields("a\x1e"
                          "b\x1e"
                          "c",
                          2),
              (QList<QByteArray>{"a", "b"}));
    EXPECT_EQ(splitFields("a\x1e"
                          "b",
                          2),
              (QList<QByteArray>{"a", "b"}));
    // An empty text is one empty field, not an empty list, which is why a dump without content
    // reports 1 field received.
    EXPECT_EQ(splitFields(""), QList<QByteArray>{""});
    EXPECT_EQ(splitFields("\x1e"), (QList<QByteArray>{" ", ""}));
    EXPECT_EQ(splitFields("\x1e\x1e"
                          "a"),
              (QList<QByteArray>{" ", " ", "a"}));
    // Spaces next to other text are kept, and quotes and commas have no meaning at this level.
    EXPECT_EQ(splitFields("a \x1e \x1e"
                          "\"q,\"\x1e"),
              (QList<QByteArray>{"a ", " ", "\"q,\"", ""}));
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
    // The outer bytes go first, then the commas divide the rest: "xapn,u,pw" becomes "apn,u,p" and
    // gives apn, u and p. Missing pieces come out empty and a fourth is ignored.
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
                                         GprsCase{" ", "", "", ""}, GprsCase{"", "", "", ""},
                                         GprsCase{"\"\"", "", "", ""},
                                         GprsCase{"\"internet\"", "internet", "", ""},
                                         GprsCase{"\"apn\",\"jan\"", "apn", "jan", ""},
                                         // first and last byte are skipped whatever they are
                                         GprsCase{"xapn,u,pw", "apn", "u", "p"}));

TEST(SettingsRecord, ValuesAreCutToTheirWidthInBytes)
{
    SettingsRecord record;
    QList<QByteArray> values = settingsValues();
    // Each value here is longer than its field: 40 bytes for 32, 6 for 4, 5 for 4, 250 for 200 and
    // 42 for 30.
    values[int(SettingsField::NAME)] = QByteArray(40, 'n');
    const QByteArray z = "\xc5\xbc"; // 'ż', two bytes
    values[int(SettingsField::PIN)] = z + z + z;
    values[int(SettingsField::CODE)] = "a" + z + z;
    values[int(SettingsField::HTTPURL)] = QByteArray(250, 'u');
    values[int(SettingsField::GPRSAPN)] = "\"" + QByteArray(40, 'g') + "\"";
    // A 43rd value, beyond the last field of the record, must not disturb the others.
    values.append("surplus");
    record.storeDump(values);

    EXPECT_EQ(record.value(SettingsField::NAME), QByteArray(32, 'n'));
    EXPECT_EQ(record.value(SettingsField::PIN), z + z);
    // The cut counts bytes, not characters: "a" and two letters of two bytes make 5, so the fourth
    // byte is the first half of the second letter.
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
    // Goes through the interpreter instead of storing a list directly, since the space for an
    // empty PIN is made when the reply is split. Field 41 is the last one and has no separator
    // after it, so the URL stays empty.
    const QList<Reply> replies =
        ReplyInterpreter().read(formatBlock(kSettingsDump, with(with(settingsValues(), 2, ""), 41, "")));
    ASSERT_EQ(replies.size(), 1);
    record.storeDump(replies[0].fields);
    EXPECT_EQ(record.value(SettingsField::PIN), " ");
    EXPECT_EQ(record.value(SettingsField::HTTPURL), "");
    EXPECT_EQ(record.text(SettingsField::TIME), QStringLiteral("s3"));
}

} // namespace
