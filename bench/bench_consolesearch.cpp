// Finding text in a 100 MB console: the find bar's first look from the end (the newest match,
// where the user reads), a look that must cross the whole console, and the full count. Each is
// the sum of the slices the find bar runs between events.
#include "console/consolebuffer.h"
#include "console/consolesearch.h"

#include <benchmark/benchmark.h>

namespace {
constexpr qsizetype kConsoleBytes = 100 * 1000 * 1000;
constexpr qsizetype kSliceBytes = 4 * 1024 * 1024;

const ConsoleBuffer &hundredMegabytes()
{
    // The lambda runs once, on the first call, and the buffer then serves all the benchmarks here.
    // They call this before their timed loop, so filling it is not measured.
    static const ConsoleBuffer buffer = [] {
        ConsoleBuffer filled;
        const QByteArray line =
            "INP1D=0 INP2D=1 VIN=1234 PT1000=215 time=3 \xc5\xbc\xc3\xb3\xc5\x82w ok?\r\n";
        QByteArray chunk;
        while (chunk.size() < 1000 * 1000)
            chunk += line;
        // Whole chunks only: 17,858 lines of 56 bytes make a chunk of 1,000,048 bytes, so the loop
        // stops after 100 of them, slightly above kConsoleBytes.
        while (filled.size() < kConsoleBytes)
            filled.append(chunk);
        // The only name=X and the only upper-case OK are here. The first makes a forward look
        // cross all the filler; the second is the nearest match backward, whether or not case
        // counts.
        filled.append("name=X\r\nOK\r\n");
        return filled;
    }();
    return buffer;
}

void run(ConsoleSearch &search)
{
    while (!search.step(kSliceBytes)) {
    }
}

void lookFromTheEnd(benchmark::State &state, bool matchCase)
{
    const ConsoleBuffer &buffer = hundredMegabytes();
    ConsoleSearch search(buffer);
    for (auto _ : state) {
        search.setPattern(QStringLiteral("OK"), matchCase);
        search.find(buffer.size(), ConsoleSearch::Direction::Backward);
        // Ends when the look is settled, not when step reports that all work is done, so the full
        // count is not waited for.
        while (search.isFinding())
            search.step(kSliceBytes);
        benchmark::DoNotOptimize(search.found());
    }
}

void lookAcrossEverything(benchmark::State &state, bool matchCase)
{
    const ConsoleBuffer &buffer = hundredMegabytes();
    ConsoleSearch search(buffer);
    for (auto _ : state) {
        search.setPattern(QStringLiteral("name=X"), matchCase);
        search.find(0, ConsoleSearch::Direction::Forward);
        while (search.isFinding())
            search.step(kSliceBytes);
        benchmark::DoNotOptimize(search.found());
    }
    state.SetBytesProcessed(state.iterations() * buffer.size());
}

void countEverything(benchmark::State &state, bool matchCase)
{
    const ConsoleBuffer &buffer = hundredMegabytes();
    ConsoleSearch search(buffer);
    for (auto _ : state) {
        // Three of the four letters take two bytes in UTF-8, and the word stands once in each
        // filler line, 1,785,800 times in all.
        search.setPattern(QStringLiteral("żółw"), matchCase);
        run(search);
        benchmark::DoNotOptimize(search.count());
    }
    state.SetBytesProcessed(state.iterations() * buffer.size());
}
} // namespace

BENCHMARK_CAPTURE(lookFromTheEnd, matchCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookFromTheEnd, anyCase, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookAcrossEverything, matchCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookAcrossEverything, anyCase, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countEverything, matchCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countEverything, anyCase, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
