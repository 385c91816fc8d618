// The chart's widget-free parts: reading the controller's texts as numbers, the history of
// samples, what is drawn of it, the time window and the CSV recording.
#include "chart/csvrecorder.h"
#include "chart/plotdata.h"
#include "chart/readinghistory.h"
#include "chart/readings.h"
#include "chart/readingssession.h"
#include "core/settingsrecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Positions of readings in a status block, counted from 0. They match the CSV header tested below
// once its time column is left out: Vin is the sixth label, so 5, DS1 the thirteenth, so 12, and
// OUT0 the twenty-fifth, so 24.
constexpr int kVin = 5;
constexpr int kDs1 = 12;
constexpr int kOut0 = 24;

// A status block whose readings are all "0" but the ones given.
QList<QByteArray> block(std::initializer_list<std::pair<int, QByteArray>> values)
{
    // Starting from "0" rather than empty texts makes every reading not given a number instead of
    // a gap. The list has its full length from the start, so a field must lie below kReadingCount
    // to be assigned.
    QList<QByteArray> fields(kReadingCount, "0");
    for (const auto &[field, text] : values)
        fields[field] = text;
    return fields;
}

// One sample a second from t = 0 s, the reading taking the values given (NaN for a gap).
ReadingHistory historyOf(int reading, const QList<float> &values)
{
    ReadingHistory history;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A NaN goes in as "err", a text that does not read as a number, so gaps take the same
        // path as a failed reading from the controller.
        const QByteArray text = std::isnan(values[i]) ? "err" : QByteArray::number(values[i]);
        // Times are in milliseconds, so value i lies at x = i * 1000. The points expected in the
        // PlotSegments tests rest on this.
        history.append(i * 1000, block({{reading, text}}));
    }
    return history;
}

// Files of this process may grow no larger than the limit while it lives: a write past it fails
// (EFBIG), as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
        : m_handler(std::signal(SIGXFSZ, SIG_IGN)) // the write fails instead
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        struct rlimit small = m_before;
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit m_before {};
    void (*m_handler)(int);
};

QByteArray fileText(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ReadingNumber, PlainDecimalsAreNumbersAnythingElseIsAGap)
{
    // Blanks around a number are dropped, but a line break inside it makes a gap. "1e99" is well
    // formed yet beyond the range of a float, so it is a gap rather than infinity.
    const std::pair<const char *, std::optional<float>> cases[] = {
        {"12.34", 12.34f},      {"4095", 4095.f},      {"-5.5", -5.5f},        {" 23.5 ", 23.5f},
        {"1e3", 1000.f},        {"", std::nullopt},    {" ", std::nullopt},    {"err", std::nullopt},
        {"nan", std::nullopt},  {"inf", std::nullopt}, {"1,5", std::nullopt},  {"12.3abc", std::nullopt},
        {"0x10", std::nullopt}, {"+", std::nullopt},   {"1e99", std::nullopt}, {"12\r\n3", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(readingNumber(text), expected) << '"' << text << '"';
}

TEST(ReadingNumber, ShortestTextIsTheControllersOwn)
{
    // 0.1 is the telling case: the nearest float is slightly more than 0.1, so printing it with
    // too many digits would show a tail the controller never sent. The result is dereferenced
    // unchecked, so each text here must be a number.
    for (const char *text : {"12.34", "4095", "-5.5", "0.1", "23.456", "1013.25"})
        EXPECT_EQ(numberText(*readingNumber(text)), QString::fromLatin1(text));
}

TEST(ReadingNumber, ClockTextIsTheLocalTimeOfDay)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qint64 t : {now, now - 86'399'999, qint64(0), qint64(1'767'225'599'999), qint64(1'751'320'800'000)})
        EXPECT_EQ(clockText(t), QDateTime::fromMSecsSinceEpoch(t).toString("HH:mm:ss")) << t;
}

TEST(ReadingHistory, SamplesHoldNumbersAndGaps)
{
    ReadingHistory history;
    QList<QByteArray> fields = block({{kVin, "12.34"}, {kDs1, "err"}, {kOut0, "1"}});
    // One field more than there are readings; it must be ignored, not stored past the last
    // reading.
    fields.append("surplus");
    history.append(1000, fields);
    // Fields 0 to 9 remain: kVin (5) is still there, while kOut0 (24) is missing and must become a
    // gap, not 0.
    history.append(2000, fields.first(10)); // the rest missing

    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.at(0).msecsSinceEpoch, 1000);
    EXPECT_FLOAT_EQ(history.at(0).values[kVin], 12.34f);
    EXPECT_TRUE(std::isnan(history.at(0).values[kDs1]));
    EXPECT_EQ(history.at(0).values[kOut0], 1.f);
    EXPECT_FLOAT_EQ(history.at(1).values[kVin], 12.34f);
    EXPECT_TRUE(std::isnan(history.at(1).values[kOut0]));
}

TEST(ReadingHistory, KeepsTheNewestSamplesUpToItsCapacity)
{
    ReadingHistory history(3);
    for (int i = 0; i < 5; ++i)
        history.append(i * 1000, block({{kVin, QByteArray::number(i)}}));
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history.at(0).values[kVin], 2.f);
    EXPECT_EQ(history.newest().values[kVin], 4.f);

    // Read in order across the ring's end and its blocks' ends, the last block a short one.
    ReadingHistory ring(ReadingHistory::kBlockSize + 7);
    for (int i = 0; i < 3 * ReadingHistory::kBlockSize; ++i)
        ring.append(i, block({}));
    QList<qint64> times;
    ring.forEach(5, ring.size() - 2, [&](const ReadingHistory::Sample &s) { times.append(s.msecsSinceEpoch); });
    ASSERT_EQ(times.size(), ring.size() - 6);
    for (qsizetype i = 0; i < times.size(); ++i)
        ASSERT_EQ(times[i], ring.at(i + 5).msecsSinceEpoch) << i;

    EXPECT_EQ(ReadingHistory::kCapacity, 86400);
    EXPECT_LE(sizeof(ReadingHistory::Sample), 128u);
    EXPECT_LE(ReadingHistory::kMemoryBound, 11'200'000u);
}

TEST(ReadingHistory, TimeOnlyGoesForwardAndNearestFindsTheClosest)
{
    ReadingHistory history;
    // An empty history has no nearest sample, so the result must be checked before it is used as
    // an index.
    EXPECT_EQ(history.nearest(0), -1);
    for (qint64 t : {1000, 2000, 1500, 4000}) // the clock set back at the third
        history.append(t, block({}));
    // 1500 is stored as 2000, which leaves the times 1000, 2000, 2000, 4000. They never decrease,
    // and the lookups below depend on that order.
    EXPECT_EQ(history.at(2).msecsSinceEpoch, 2000);
    // Of two samples with the same time the first is found. Past the last sample the result is the
    // size, 4, which is not a valid index.
    EXPECT_EQ(history.firstAtOrAfter(2000), 1);
    EXPECT_EQ(history.firstAtOrAfter(9000), 4);
    EXPECT_EQ(history.nearest(0), 0);
    // 3100 is 900 from 4000 but 1100 from 2000, so index 3 wins. 2900 lies nearer to 2000, and of
    // the two samples there the later one, index 2, is given.
    EXPECT_EQ(history.nearest(3100), 3);
    EXPECT_EQ(history.nearest(1400), 0);
    EXPECT_EQ(history.nearest(2900), 2);
    EXPECT_EQ(history.nearest(99999), 3);
}

TEST(ReadingHistory, AWaitOfMoreThanTwiceTheUsualIntervalIsAGap)
{
    ReadingHistory history;
    // One a second, a dialog held the refresh for 5 s, then one every 3 s (soon the usual).
    const qint64 times[] = {0, 1000, 2000, 3000, 4000, 9000, 10000, 11000, 14000, 17000, 20000, 23000, 26000,
                            29000, 32000, 35000, 38000, 41000};
    for (qint64 t : times)
        history.append(t, block({}));
    QList<qint64> gapsBefore;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history.at(i).afterGap)
            gapsBefore.append(history.at(i).msecsSinceEpoch);
    }
    EXPECT_EQ(gapsBefore, (QList<qint64>{9000, 14000, 17000, 20000, 23000, 26000}));
    // Too few intervals to know the usual one: nothing is a gap yet.
    ReadingHistory young;
    for (qint64 t : {0, 1000, 30000})
        young.append(t, block({}));
    EXPECT_FALSE(young.at(2).afterGap);
}

TEST(ReadingHistory, ADisconnectBreaksTheLineAndIsKeptWhileItsSamplesAre)
{
    ReadingHistory history(4);
    history.connectionEnded(500); // nothing held yet: nothing to break
    EXPECT_TRUE(history.disconnects().isEmpty());
    history.append(1000, block({}));
    history.append(2000, block({}));
    history.connectionEnded(2500);
    history.connectionEnded(2700); // no sample since: the same disconnect
    history.append(2800, block({})); // sooner than the usual interval, still not joined
    history.append(3800, block({}));
    EXPECT_EQ(history.disconnects(), QList<qint64>{2500});
    EXPECT_FALSE(history.at(1).afterGap);
    EXPECT_TRUE(history.at(2).afterGap);
    EXPECT_FALSE(history.at(3).afterGap);
    history.append(4800, block({}));
    history.append(5800, block({})); // the samples before the disconnect left
    EXPECT_TRUE(history.disconnects().isEmpty());
}

TEST(PlotSegments, NoLineJoinsTheTwoSidesOfMissingSamples)
{
    ReadingHistory history;
    for (qint64 t = 0; t < 20'000; t += 1000)
        history.append(t, block({{kVin, "12"}}));
    history.connectionEnded(20'000);
    for (qint64 t = 30'000; t < 50'000; t += 1000)
        history.append(t, block({{kVin, "13"}}));
    for (int columns : {100, 5}) { // as they are, and thinned
        const auto pieces = plotSegments(history, kVin, 0, 50'000, columns, false);
        ASSERT_EQ(pieces.size(), 2) << columns;
        EXPECT_LT(pieces[0].last().x(), 20'000);
        EXPECT_EQ(pieces[1].first().x(), 30'000);
    }
    const auto steps = plotSegments(history, kVin, 0, 50'000, 100, true);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].last(), QPointF(19'000, 12));
}

TEST(PlotSegments, GapsSplitTheLine)
{
    const float gap = std::nanf("");
    const ReadingHistory history = historyOf(kVin, {1, 2, gap, gap, 5, gap, 7, 8});
    const auto pieces = plotSegments(history, kVin, 0, 7000, 100, false);
    // A lone sample between gaps stays as a run of one point, and two gaps in a row split the line
    // once without leaving an empty run.
    const QList<QList<QPointF>> expected{{{0, 1}, {1000, 2}}, {{4000, 5}}, {{6000, 7}, {7000, 8}}};
    EXPECT_EQ(pieces, expected);
}

TEST(PlotSegments, TheWindowTakesOneSampleMoreOnEachSide)
{
    const ReadingHistory history = historyOf(kVin, {0, 1, 2, 3, 4, 5});
    // Only the sample at 3000 lies inside the window. Its neighbours at 2000 and 4000 are taken
    // too, so that the line runs on to both edges instead of stopping short.
    const auto pieces = plotSegments(history, kVin, 2500, 3500, 100, false);
    const QList<QList<QPointF>> expected{{{2000, 2}, {3000, 3}, {4000, 4}}};
    EXPECT_EQ(pieces, expected);
    EXPECT_TRUE(plotSegments(ReadingHistory(), kVin, 0, 1000, 100, false).isEmpty());
}

TEST(PlotSegments, StatesAreDrawnAsSteps)
{
    const ReadingHistory history = historyOf(kOut0, {0, 1, 1, 0});
    const auto pieces = plotSegments(history, kOut0, 0, 3000, 100, true);
    // A change adds a point with the old value at the new time, as (1000, 0) before (1000, 1),
    // which draws the upright edge. From 1000 to 2000 the state stays 1, so one point is enough.
    const QList<QList<QPointF>> expected{{{0, 0}, {1000, 0}, {1000, 1}, {2000, 1}, {3000, 1}, {3000, 0}}};
    EXPECT_EQ(pieces, expected);
}

TEST(PlotSegments, ThinningKeepsSpikesAndGapsWithinTheLimit)
{
    QList<float> values(10000, 20.f);
    values[4321] = 99.f;
    values[7000] = -10.f;
    for (int i = 9000; i < 9100; ++i)
        values[i] = std::nanf("");
    const ReadingHistory history = historyOf(kDs1, values);
    const auto pieces = plotSegments(history, kDs1, 0, 10'000'000, 100, false);

    qsizetype points = 0;
    float low = 100;
    float high = -100;
    for (const auto &piece : pieces) {
        points += piece.size();
        for (const QPointF &p : piece) {
            low = std::min(low, float(p.y()));
            high = std::max(high, float(p.y()));
        }
        EXPECT_TRUE(std::is_sorted(piece.begin(), piece.end(),
                                   [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); }));
    }
    EXPECT_LE(points, 200);
    EXPECT_EQ(high, 99.f);
    EXPECT_EQ(low, -10.f);
    EXPECT_EQ(pieces.size(), 2); // the gap of a hundred samples is a run of its own
}

// A day at one sample a second on a plot 800 pixels wide: each pixel column of the line spans
// exactly the lowest to the highest number of the samples that fall in it, with two points (each
// a real sample); no piece crosses the disconnect or the ten minutes of errors.
TEST(PlotSegments, ADayIsDrawnAsEachPixelColumnsLowestAndHighest)
{
    constexpr int kColumns = 800;
    constexpr qint64 kDisconnect = 40'000'500;
    ReadingHistory history;
    for (qint64 second = 0; second < ReadingHistory::kCapacity; ++second) {
        QByteArray text = QByteArray::number(20 + 5 * std::sin(double(second) / 300), 'f', 2);
        if (second % 10 == 0 || (second >= 60'000 && second < 60'600))
            text = "err";
        if (second == 50'000)
            text = "99";
        if (second == 40'001)
            history.connectionEnded(kDisconnect);
        history.append(second * 1000, block({{kDs1, text}}));
    }
    const qint64 from = 0;
    const qint64 to = history.newest().msecsSinceEpoch;
    const auto pieces = plotSegments(history, kDs1, from, to, kColumns, false);

    const auto columnOf = [&](double x) { return qint64(std::floor(x * (double(kColumns) / double(to - from)))); };
    std::map<qint64, std::pair<float, float>> drawn; // a column's lowest and highest point
    std::map<qint64, int> pointsIn;
    qsizetype points = 0;
    for (const auto &piece : pieces) {
        EXPECT_TRUE(piece.last().x() <= double(kDisconnect) || piece.first().x() > double(kDisconnect));
        EXPECT_TRUE(piece.last().x() < 60'000'000 || piece.first().x() >= 60'600'000);
        for (const QPointF &p : piece) {
            const ReadingHistory::Sample &sample = history.at(history.nearest(qint64(p.x())));
            ASSERT_EQ(double(sample.msecsSinceEpoch), p.x());
            ASSERT_EQ(double(sample.values[kDs1]), p.y());
            auto &[low, high] = drawn.try_emplace(columnOf(p.x()), float(p.y()), float(p.y())).first->second;
            low = std::min(low, float(p.y()));
            high = std::max(high, float(p.y()));
            ++pointsIn[columnOf(p.x())];
            ++points;
        }
    }
    std::map<qint64, std::pair<float, float>> held;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const float value = history.at(i).values[kDs1];
        if (std::isnan(value))
            continue;
        auto &[low, high] = held.try_emplace(columnOf(double(history.at(i).msecsSinceEpoch)), value, value).first->second;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_EQ(drawn, held);
    // Two a column, four where a piece ends and the next begins within it.
    for (const auto &[column, count] : pointsIn)
        EXPECT_LE(count, column == columnOf(kDisconnect) ? 4 : 2) << column;
    EXPECT_LE(points, 2 * (kColumns + 1) + 2);
    EXPECT_EQ(pieces.size(), 3);
}

// Following the newest sample a second at a time, a thinned line keeps its shape: only its ends
// change, however noisy the readings.
TEST(PlotSegments, AThinnedLineKeepsItsShapeAsTheWindowFollows)
{
    ReadingHistory history;
    for (qint64 second = 0; second < 20'000; ++second)
        history.append(second * 1000, block({{kVin, QByteArray::number(12 + std::sin(double(second) * 7.3), 'f', 2)}}));
    const auto inside = [](const QList<QList<QPointF>> &pieces, double from, double to) {
        QList<QPointF> points;
        for (const auto &piece : pieces)
            std::copy_if(piece.begin(), piece.end(), std::back_inserter(points),
                         [&](const QPointF &p) { return p.x() >= from && p.x() <= to; });
        return points;
    };
    constexpr qint64 kSpan = 10'000'000;
    const auto before = plotSegments(history, kVin, 5'000'000, 5'000'000 + kSpan, 400, false);
    const auto after = plotSegments(history, kVin, 5'001'000, 5'001'000 + kSpan, 400, false);
    const QList<QPointF> shown = inside(before, 5'100'000, 14'900'000);
    EXPECT_GT(shown.size(), 700);
    EXPECT_EQ(shown, inside(after, 5'100'000, 14'900'000));
}

TEST(TimeWindow, FollowsPansAndZooms)
{
    TimeWindow window;
    window.sampleArrived(1'000'000);
    EXPECT_EQ(window.to(), 1'000'000);
    EXPECT_EQ(window.span(), TimeWindow::kDefaultSpan.count());

    window.setSpan(60'000); // following: the end stays on the newest sample
    EXPECT_EQ(window.to(), 1'000'000);
    // Moving back from the newest sample ends following, so the sample that arrives next leaves
    // the end at 970,000.
    window.pan(-30'000);
    EXPECT_FALSE(window.isFollowing());
    window.sampleArrived(1'001'000);
    EXPECT_EQ(window.to(), 970'000);
    window.zoom(0.5); // paused: the middle stays
    // The window ran from 910,000 to 970,000, so its middle is 940,000.
    EXPECT_EQ(window.from() + window.span() / 2, 940'000);
    // A span out of range is brought to the nearest limit, not refused.
    window.setSpan(1);
    EXPECT_EQ(window.span(), TimeWindow::kMinSpan.count());
    window.setSpan(std::numeric_limits<qint64>::max() / 4);
    EXPECT_EQ(window.span(), TimeWindow::kMaxSpan.count());
    // Following again moves the end at once to the time passed in, without waiting for another
    // sample.
    window.setFollowing(true, 1'001'000);
    EXPECT_EQ(window.to(), 1'001'000);
}

TEST(TimeWindow, ZoomsAboutThePointerAndNeverShowsTheFuture)
{
    TimeWindow window;
    window.sampleArrived(1'000'000);
    window.setSpan(100'000); // 900 s to 1000 s, following
    window.zoom(2.0, 950'000); // out, about the middle: the end would be in the future
    EXPECT_TRUE(window.isFollowing());
    EXPECT_EQ(window.to(), 1'000'000);
    EXPECT_EQ(window.span(), 200'000);
    window.zoom(0.5, 900'000); // in, about the middle of 800 s to 1000 s: the time stays under the pointer
    EXPECT_FALSE(window.isFollowing());
    EXPECT_EQ(window.span(), 100'000);
    EXPECT_EQ(window.from() + window.span() / 2, 900'000);
    window.setSpan(TimeWindow::kMaxSpan.count()); // paused, the range made larger
    EXPECT_EQ(window.to(), 1'000'000);
    window.pan(50'000);
    EXPECT_EQ(window.to(), 1'000'000);
}

TEST(CsvRecorder, HeaderAndRowsAreTheGridsLabelsTheControllersTextsAndTheirSource)
{
    EXPECT_EQ(CsvRecorder::header(),
              "Czas,Vin (ADC),PT1000 (ADC),INP1A (ADC),INP2A (ADC),INP3A (ADC),Vin,PT100,INP1A,INP2A,INP3A,"
              "DTH t,DTH w,DS1,DS2,DS3,DS4,DS5,DS6,DS7,DS8,INP1D,INP2D,INP3D,INP4D,OUT0,OUT1,OUT2,OUT3,OUT4,"
              "Port,Urządzenie,Wersja\r\n");

    const QDateTime arrival(QDate(2026, 12, 16), QTime(10, 16, 40, 123), QTimeZone(3600));
    QList<QByteArray> fields = block({{0, "12.30"}, {1, " "}, {2, "a,b"}, {3, "say \"hi\""}, {4, "x\r\ny"}});
    fields.append("surplus");
    const QByteArray row =
        CsvRecorder::row(arrival, fields, {"/dev/ttyACM0", "Pompownia, Łąka", "Vardex3 HW 3.1 FW 2.07"});
    const QByteArray local = arrival.toLocalTime()
                                 .toOffsetFromUtc(arrival.toLocalTime().offsetFromUtc())
                                 .toString(Qt::ISODateWithMs)
                                 .toLatin1();
    EXPECT_EQ(row, local + ",12.30, ,\"a,b\",\"say \"\"hi\"\"\",\"x\r\ny\"" + QByteArray(",0").repeated(24) +
                       ",/dev/ttyACM0,\"Pompownia, Łąka\",Vardex3 HW 3.1 FW 2.07\r\n");
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(local), Qt::ISODateWithMs) == arrival);
    EXPECT_TRUE(CsvRecorder::row(arrival, fields, {}).endsWith(",0,,,\r\n"));
}

TEST(CsvRecorder, TextsASpreadsheetWouldRunAreLedByAnApostropheNumbersStay)
{
    const std::pair<const char *, const char *> cases[] = {
        {"=1+1", "'=1+1"},
        {"+48123", "'+48123"},
        {"-err", "'-err"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"-5.5", "-5.5"},
        {"-12", "-12"},
        {"12.30", "12.30"},
        {"-", "'-"},
        {"-1e3", "'-1e3"},
        {"a=b", "a=b"},
        {" =x", " =x"},
        {"", ""},
    };
    for (const auto &[text, written] : cases)
        EXPECT_EQ(CsvRecorder::cell(text), QByteArray(written)) << '"' << text << '"';
    // The controller's name is the same kind of text.
    EXPECT_TRUE(CsvRecorder::row(QDateTime::currentDateTime(), block({}), {"/dev/ttyACM0", "=cmd", {}})
                    .endsWith(",/dev/ttyACM0,'=cmd,\r\n"));
}

TEST(CsvRecorder, EveryRowIsInTheFileAsSoonAsItIsRecorded)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("odczyty.csv");
    CsvRecorder recorder;
    ASSERT_EQ(recorder.start(name), std::nullopt);
    const QDateTime t0 = QDateTime::currentDateTime();
    const ReadingSource source{"/dev/ttyACM0", "Pompownia", "2.07"};
    EXPECT_EQ(recorder.record(t0, block({{kVin, "12.3"}}), source), std::nullopt);
    EXPECT_EQ(recorder.record(t0.addSecs(1), block({{kVin, "err"}}), source), std::nullopt);

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)); // read while the recording goes on
    EXPECT_EQ(file.readAll(), CsvRecorder::header() + CsvRecorder::row(t0, block({{kVin, "12.3"}}), source) +
                                  CsvRecorder::row(t0.addSecs(1), block({{kVin, "err"}}), source));
    EXPECT_EQ(recorder.rowCount(), 2);
    recorder.stop();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.record(t0, block({}), source), std::nullopt); // stopped: nothing more is written
    EXPECT_EQ(QFile(name).size(), file.size());
}

TEST(CsvRecorder, FilesThatCannotBeWrittenGiveAnErrorAndStop)
{
    CsvRecorder recorder;
    const auto missingFolder = recorder.start("/nonexistent-folder/odczyty.csv");
    ASSERT_TRUE(missingFolder.has_value());
    EXPECT_EQ(*missingFolder, "Nie można zapisać pliku /nonexistent-folder/odczyty.csv: nie ma takiego pliku ani folderu.");
    EXPECT_FALSE(recorder.isRecording());

    // A device or a pipe is no file to record into: a pipe would hold the window at the first row.
    QTemporaryDir dir;
    const QString pipe = dir.filePath("potok");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString &target : {QStringLiteral("/dev/null"), pipe}) {
        const auto refused = recorder.start(target);
        ASSERT_TRUE(refused.has_value()) << target.toStdString();
        EXPECT_TRUE(refused->contains("a nie zwykły plik")) << refused->toStdString();
        EXPECT_FALSE(recorder.isRecording());
    }
}

// A disk that fills up mid-row, as a file size limit makes it: the file ends with the last whole
// row, and the message says what the system said.
TEST(CsvRecorder, AFullDiskLeavesNoHalfRow)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("odczyty.csv");
    const QDateTime t0 = QDateTime::currentDateTime();
    const QByteArray row = CsvRecorder::row(t0, block({}), {});
    const rlim_t limit = rlim_t(CsvRecorder::header().size() + 2 * row.size() + row.size() / 2);

    CsvRecorder recorder;
    std::optional<QString> error;
    int recorded = 0;
    {
        const FileSizeLimit full(limit);
        error = recorder.start(name);
        for (; !error && recorded < 10; ++recorded)
            error = recorder.record(t0, block({}), {});
    }

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith(QStringLiteral("Nie można zapisać pliku %1: plik jest za duży.").arg(name)))
        << error->toStdString();
    EXPECT_FALSE(error->contains("Unknown error"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.rowCount(), 2);
    EXPECT_EQ(fileText(name), CsvRecorder::header() + row + row);
}

// With no window at all: every block is kept and recorded, each row naming the port and the
// controller of its connection, and a reconnection forgets the name until it is read again.
TEST(ReadingsSession, KeepsRecordsAndNamesEveryBlockWithoutAWindow)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("odczyty.csv");
    ReadingsSession session;
    int recordingChanges = 0;
    QObject::connect(&session, &ReadingsSession::recordingChanged, [&] { ++recordingChanges; });
    EXPECT_EQ(session.sourceText(), "Brak połączenia z urządzeniem.");
    ASSERT_FALSE(session.startRecording(name));

    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
    session.connectionOpened("/dev/ttyACM0", t0);
    SettingsRecord settings;
    settings.store(SettingsField::NAME, "  Kotłownia  ");
    settings.store(SettingsField::VERSION, "FW 2.07 ");
    session.settingsRead(settings);
    session.addStatus(block({{kVin, "12.5"}}), t0.addSecs(1));
    EXPECT_TRUE(session.sourceText().startsWith(
        QStringLiteral("Urządzenie: „Kotłownia” (FW 2.07), port /dev/ttyACM0, połączono o %1").arg(clockText(t0.toMSecsSinceEpoch()))))
        << session.sourceText().toStdString();
    session.connectionEnded(t0.addSecs(2));
    session.connectionOpened("/dev/ttyACM1", t0.addSecs(3));
    session.addStatus(block({{kVin, "12.6"}}), t0.addSecs(4));

    EXPECT_EQ(session.history().size(), 2);
    EXPECT_TRUE(session.history().at(1).afterGap);
    EXPECT_EQ(session.timeWindow().to(), t0.addSecs(4).toMSecsSinceEpoch());
    EXPECT_EQ(session.recordingIndicatorText(), "● Nagrywanie odczytów: odczyty.csv (wiersze: 2)");
    EXPECT_EQ(recordingChanges, 3); // started, two rows
    const QList<QByteArray> rows = fileText(name).split('\n');
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[1].endsWith(",/dev/ttyACM0,Kotłownia,FW 2.07\r")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(",/dev/ttyACM1,,\r")) << rows[2].toStdString();
    session.stopRecording();
    EXPECT_EQ(session.recordingIndicatorText(), "");
}

// A write that fails stops the recording once, with the system's reason; the samples go on.
TEST(ReadingsSession, AFailedWriteStopsTheRecordingAndSaysWhy)
{
    QTemporaryDir dir;
    ReadingsSession session;
    QStringList failures;
    QObject::connect(&session, &ReadingsSession::recordingFailed, [&](const QString &error) { failures.append(error); });
    const QDateTime t0 = QDateTime::currentDateTime();
    {
        const FileSizeLimit full(rlim_t(CsvRecorder::header().size() + 10));
        ASSERT_FALSE(session.startRecording(dir.filePath("odczyty.csv")));
        for (int i = 0; i < 3; ++i)
            session.addStatus(block({}), t0.addSecs(i));
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral(": plik jest za duży."))) << failures[0].toStdString();
    EXPECT_FALSE(session.recorder().isRecording());
    EXPECT_EQ(session.recordingText(), "");
    EXPECT_EQ(session.history().size(), 3);
}
