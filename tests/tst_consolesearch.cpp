// Finding text in the console's bytes: slice by slice, in both directions, with and without
// matching case.
#include "console/consolebuffer.h"
#include "console/consolesearch.h"

#include <gtest/gtest.h>

#include <QList>

namespace {
struct Case {
    const char *name;
    // Each chunk becomes one append(), so a match or a multi-byte letter can be cut at a boundary.
    // An empty chunk is allowed.
    QList<QByteArray> chunks; // as they arrived
    QString pattern;
    bool matchCase;
    // Byte offsets into the whole buffer, not character positions, in ascending order. In
    // PolishLetters the first word takes 7 bytes and the space one, so the second match starts at
    // 8.
    QList<qsizetype> starts;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// It makes failures show the case's name.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

// Runs the search to its end, budget bytes at a time.
void finish(ConsoleSearch &search, qsizetype budget)
{
    // step() returns true once nothing is left to do. The guard turns a search that never ends
    // into a failure instead of a hang, but ASSERT_LT leaves only this helper, and the calling
    // test runs on.
    for (int guard = 0; !search.step(budget); ++guard)
        ASSERT_LT(guard, 1'000'000);
}

QByteArray longLine()
{
    // "OK" straddles the place where the shown line is continued.
    QByteArray line(ConsoleBuffer::kMaxLineBytes * 3, 'x');
    // The O is the last byte of the first piece and the K the first byte of the next, so the match
    // starts at kMaxLineBytes - 1.
    line[ConsoleBuffer::kMaxLineBytes - 1] = 'O';
    line[ConsoleBuffer::kMaxLineBytes] = 'K';
    return line;
}

class SearchCases : public testing::TestWithParam<std::tuple<Case, qsizetype>> {};

TEST_P(SearchCases, CountsAndFindsEveryMatchWhateverTheSlice)
{
    const auto &[c, budget] = GetParam();
    ConsoleBuffer buffer;
    for (const QByteArray &chunk : c.chunks)
        buffer.append(chunk);
    ConsoleSearch search(buffer);
    search.setPattern(c.pattern, c.matchCase);
    finish(search, budget);
    EXPECT_EQ(search.count(), c.starts.size());
    EXPECT_EQ(search.matchesBetween(0, buffer.size()), c.starts);

    // Forward from each match's next byte finds the next one, wrapping to the first.
    for (qsizetype i = 0; i < c.starts.size(); ++i) {
        // A forward search includes its starting offset, hence the + 1 to get past the current
        // match. With starts {0, 1, 2}, going on from 0 must give 1, so overlapping matches count.
        search.find(c.starts[i] + 1, ConsoleSearch::Direction::Forward);
        finish(search, budget);
        EXPECT_EQ(search.found(), c.starts[(i + 1) % c.starts.size()]);
        // A backward search excludes its starting offset, so no - 1 is needed. From the first
        // match it wraps to the last, and a lone match finds itself.
        search.find(c.starts[i], ConsoleSearch::Direction::Backward);
        finish(search, budget);
        EXPECT_EQ(search.found(), c.starts[(i + c.starts.size() - 1) % c.starts.size()]);
    }
    // Also the only find() that runs for a case without matches, since the loop above is then
    // skipped.
    search.find(buffer.size(), ConsoleSearch::Direction::Backward);
    finish(search, budget);
    EXPECT_EQ(search.found(), c.starts.isEmpty() ? std::nullopt : std::optional(c.starts.last()));
}

const Case kCases[] = {
    {"OneChunk", {"name=X\r\nOK\r\n"}, QStringLiteral("OK"), true, {8}},
    {"AcrossChunks", {"time=3\r\nO", "K\r\nO", "", "K"}, QStringLiteral("OK"), true, {8, 12}},
    {"AcrossAContinuedLine", {longLine()}, QStringLiteral("ok"), false, {ConsoleBuffer::kMaxLineBytes - 1}},
    {"CaseIgnored", {"OK ok Ok oK"}, QStringLiteral("ok"), false, {0, 3, 6, 9}},
    {"CaseMatched", {"OK ok Ok oK"}, QStringLiteral("Ok"), true, {6}},
    {"PolishLetters",
     {"\xc5\xbb\xc3\x93\xc5\x81W \xc5\xbc\xc3\xb3\xc5\x82w"},
     QStringLiteral("żółw"),
     false,
     {0, 8}},
    {"PolishLettersCaseMatched",
     {"\xc5\xbb\xc3\x93\xc5\x81W \xc5\xbc\xc3\xb3\xc5\x82w"},
     QStringLiteral("ŻÓŁW"),
     true,
     {0}},
    {"LetterSplitAcrossChunks", {"a\xc5", "\xbb", "b"}, QStringLiteral("ż"), false, {1}},
    {"AmongInvalidBytes", {"\xff\xc5OK\xc5\x80ok\xfe"}, QStringLiteral("ok"), false, {2, 6}},
    {"OverlappingMatches", {"aaaa"}, QStringLiteral("aa"), true, {0, 1, 2}},
    {"AtTheVeryEnd", {"xxxx\r\nOK"}, QStringLiteral("OK"), true, {6}},
    {"NoMatch", {"name=X\r\n"}, QStringLiteral("OK"), false, {}},
};

// Every case runs with every slice size. A slice of 1 is shorter than any of the patterns, so
// matches must survive being read across several steps.
INSTANTIATE_TEST_SUITE_P(Slices, SearchCases,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(1, 5, 4096)),
                         [](const auto &info) {
                             // Gives names such as OneChunk_5. Case names must be unique and hold
                             // only letters, digits or underscores to be valid here.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(ConsoleSearch, CountGoesOnOverBytesThatArriveLater)
{
    ConsoleBuffer buffer;
    ConsoleSearch search(buffer);
    search.setPattern(QStringLiteral("OK"), true);
    buffer.append("OK\r\nO");
    finish(search, 4096);
    EXPECT_EQ(search.count(), 1);
    // The K completes the O left at offset 4, so this append adds two matches, at 4 and 8.
    buffer.append("K\r\nOK");
    EXPECT_FALSE(search.isCounted());
    finish(search, 4096);
    EXPECT_EQ(search.count(), 3);
    buffer.clear();
    // The pattern is not set again: reset() follows clear() so that the count starts over on the
    // emptied buffer.
    search.reset();
    finish(search, 4096);
    EXPECT_EQ(search.count(), 0);
    search.find(0, ConsoleSearch::Direction::Forward);
    finish(search, 4096);
    EXPECT_EQ(search.found(), std::nullopt);
}

TEST(ConsoleSearch, TellsWhereAMatchIsAmongAll)
{
    // Matches on both sides of where the count keeps its marks, one across such a place.
    const qsizetype mark = ConsoleSearch::kCountMarkBytes;
    QByteArray bytes(3 * mark + 1000, '.');
    // Must stay ascending and at least 2 apart, because the index of each start is used below as
    // the number of matches before it. The match at mark - 1 lies across a mark, and the one at 2
    // * mark begins on it.
    QList<qsizetype> starts = {0, 17, mark - 1, mark + 5, 2 * mark - 40, 2 * mark, 3 * mark + 900};
    for (const qsizetype at : starts)
        bytes.replace(at, 2, "OK");
    ConsoleBuffer buffer;
    buffer.append(bytes);
    ConsoleSearch search(buffer);
    search.setPattern(QStringLiteral("ok"), false);
    search.step(mark / 3);
    EXPECT_EQ(search.countBefore(2 * mark), std::nullopt); // not counted that far yet
    finish(search, 700 * 1024);
    ASSERT_EQ(search.count(), starts.size());
    for (qsizetype i = 0; i < starts.size(); ++i) {
        // The limit is exclusive and compares where matches start: countBefore(17) is 1 and
        // countBefore(18) is 2, though that match's second byte is at 18.
        EXPECT_EQ(search.countBefore(starts[i]), i) << starts[i];
        EXPECT_EQ(search.countBefore(starts[i] + 1), i + 1) << starts[i];
    }
    EXPECT_EQ(search.countBefore(buffer.size()), starts.size());
}

TEST(ConsoleSearch, EmptyPatternFindsNothingAndIsDone)
{
    ConsoleBuffer buffer;
    buffer.append("OK");
    ConsoleSearch search(buffer);
    search.setPattern(QString(), false);
    EXPECT_TRUE(search.step(1));
    search.find(0, ConsoleSearch::Direction::Forward);
    // No stepping is needed first, as find() with an empty pattern leaves no search pending.
    EXPECT_FALSE(search.isFinding());
    EXPECT_EQ(search.found(), std::nullopt);
}
} // namespace
