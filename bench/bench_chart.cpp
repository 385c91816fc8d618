// The chart over a working day at one status block a second: what one more block costs with 0 to
// 48 hours of samples already held (flat: the history is a ring of 86,400 samples), and how much
// heap a full day takes against the history's stated bound. Measured on the history alone and
// through the chart window (history, series of the shown readings, painting).
#include "chart/chartwindow.h"
#include "chart/plotdata.h"
#include "chart/readingssession.h"
#include "chart/readinghistory.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cmath>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kStart = 1'800'000'000'000; // some day in 2027
constexpr qint64 kDay = ReadingHistory::kCapacity;

// A status block as the controller sends it: readings that drift, every tenth DS1 an error text.
QList<QByteArray> statusFields(qint64 second)
{
    QList<QByteArray> fields;
    for (int i = 0; i < kReadingCount; ++i) {
        if (i >= 20)
            fields.append((second / (i + 1)) % 2 ? "1" : "0");
        else
            fields.append(QByteArray::number(20 + 5 * std::sin(double(second + i) / 300), 'f', 2));
    }
    if (second % 10 == 0)
        fields[12] = "err";
    return fields;
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void fillSizes(benchmark::internal::Benchmark *b)
{
    for (qint64 fill : {qint64(0), kDay / 4, kDay / 2, kDay, 2 * kDay})
        b->Arg(fill);
}

void BM_HistoryAppend(benchmark::State &state)
{
    const std::size_t heapBefore = heapInUse();
    ReadingHistory history;
    const QList<QByteArray> fields = statusFields(0);
    qint64 second = 0;
    for (; second < state.range(0); ++second)
        history.append(kStart + second * kSecond, fields);
    const std::size_t heap = heapInUse() - heapBefore;
    for (auto _ : state) {
        history.append(kStart + second * kSecond, fields);
        ++second;
    }
    state.counters["samples"] = double(history.size());
    state.counters["heap_MB"] = double(heap) / 1e6;
    state.counters["bound_MB"] = double(ReadingHistory::kMemoryBound) / 1e6;
    if (heap > ReadingHistory::kMemoryBound)
        state.SkipWithError("the history took more heap than its bound");
}

// What one reading's line is made of over a day at one sample a second, thinned to a plot 800
// pixels wide: every sample read once.
void BM_PlotSegmentsDay(benchmark::State &state)
{
    ReadingHistory history;
    for (qint64 second = 0; second < kDay; ++second)
        history.append(kStart + second * kSecond, statusFields(second));
    const qint64 to = history.newest().msecsSinceEpoch;
    qsizetype points = 0;
    for (auto _ : state) {
        const auto pieces = plotSegments(history, 12, to - kDay * kSecond, to, 800, false);
        points = 0;
        for (const auto &piece : pieces)
            points += piece.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
}

// The window shown with its readings at start (Vin, DTH t, DS1, DS2), following the newest sample
// over the span chosen; each block is taken in and drawn before the next.
void chartSample(benchmark::State &state, int spanChoice)
{
    ScriptedDialogs dialogs;
    ReadingsSession readings;
    ChartWindow window(readings, dialogs, nullptr);
    window.findChild<QComboBox *>(QStringLiteral("SpanBox"))->setCurrentIndex(spanChoice);
    qint64 second = 0;
    for (; second < state.range(0); ++second)
        readings.addStatus(statusFields(second), QDateTime::fromMSecsSinceEpoch(kStart + second * kSecond));
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        readings.addStatus(statusFields(second), QDateTime::fromMSecsSinceEpoch(kStart + second * kSecond));
        QApplication::processEvents();
        ++second;
    }
    state.counters["samples"] = double(readings.history().size());
}

void BM_ChartSample1Minute(benchmark::State &state)
{
    chartSample(state, 0);
}

void BM_ChartSample5Minutes(benchmark::State &state)
{
    chartSample(state, 1);
}

void BM_ChartSample24Hours(benchmark::State &state)
{
    chartSample(state, 5);
}

BENCHMARK(BM_HistoryAppend)->Apply(fillSizes);
BENCHMARK(BM_PlotSegmentsDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartSample5Minutes)->Apply(fillSizes)->Iterations(300)->Unit(benchmark::kMicrosecond);
// A day of samples drawn over the whole day against the last minute of them.
BENCHMARK(BM_ChartSample1Minute)->Arg(kDay)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartSample24Hours)->Arg(kDay)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
