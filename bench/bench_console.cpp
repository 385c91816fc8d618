// What reading the console costs: a screen reader's query of a few lines, a look-up of a line by
// number, by byte offset and by position in the shown text, the look-ups of laying out lines as
// they come, with a console of 1 KB and of 100 MB.
// Each should cost the same in both: proportional to what is asked, not to the console.
#include "console/consolebuffer.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <map>
#include <memory>

namespace {
constexpr qsizetype kKilobyte = 1000;
constexpr qsizetype kMegabyte = 1000 * kKilobyte;

// A console of size bytes: 60-byte lines as a controller prints them, with a Polish letter here
// and there so that bytes and shown characters differ.
const ConsoleBuffer &console(qsizetype size)
{
    static std::map<qsizetype, std::unique_ptr<ConsoleBuffer>> consoles;
    auto &buffer = consoles[size];
    if (!buffer) {
        buffer = std::make_unique<ConsoleBuffer>();
        QByteArray chunk;
        for (int n = 0; chunk.size() < 64 * kKilobyte; ++n)
            chunk += (QByteArray("INP1A=") + QByteArray::number(n) + " \xc5\xbc VIN=12.4 T=21.5")
                         .leftJustified(58, '.') +
                     "\r\n";
        while (buffer->size() < size)
            buffer->append(QByteArrayView(chunk).first(std::min(chunk.size(), size - buffer->size())));
    }
    return *buffer;
}

void Console_TextOfThreeLines(benchmark::State &state)
{
    const ConsoleBuffer &buffer = console(state.range(0));
    QRandomGenerator random(1);
    for (auto _ : state) {
        const qsizetype from = random.bounded(buffer.shownLength() - 180);
        benchmark::DoNotOptimize(buffer.shownTextBetween(from, from + 180));
    }
}

void Console_LineByNumber(benchmark::State &state)
{
    const ConsoleBuffer &buffer = console(state.range(0));
    QRandomGenerator random(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.lineStart(random.bounded(buffer.lineCount())));
}

// What the view asks of each line that came since it last looked, as it lays them out: where the
// line starts, where the next one starts, and its text.
void Console_NewLinesLaidOut(benchmark::State &state)
{
    const ConsoleBuffer &buffer = console(state.range(0));
    const qsizetype first = buffer.lineCount() - 200;
    qsizetype line = first;
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer.lineStart(line));
        benchmark::DoNotOptimize(buffer.lineStart(line + 1));
        benchmark::DoNotOptimize(buffer.shownText(line));
        benchmark::DoNotOptimize(buffer.lineText(line));
        line = line + 2 < buffer.lineCount() ? line + 1 : first;
    }
}

void Console_LineByOffset(benchmark::State &state)
{
    const ConsoleBuffer &buffer = console(state.range(0));
    QRandomGenerator random(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.lineAt(random.bounded(buffer.size())));
}

void Console_CaretPosition(benchmark::State &state)
{
    // Where the caret (at the end) is in the shown text, asked with every change.
    const ConsoleBuffer &buffer = console(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.shownPosition(buffer.size()));
}

void sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(kKilobyte)->Arg(100 * kMegabyte);
}
} // namespace

BENCHMARK(Console_TextOfThreeLines)->Apply(sizes);
BENCHMARK(Console_LineByNumber)->Apply(sizes);
BENCHMARK(Console_NewLinesLaidOut)->Apply(sizes);
BENCHMARK(Console_LineByOffset)->Apply(sizes);
BENCHMARK(Console_CaretPosition)->Apply(sizes);
BENCHMARK_MAIN();
