// What one read of a flood costs: 4 KB, as much as a pseudo-terminal or a USB serial adapter hands
// over at a time, appended to the console model with the reply router reading it, as the window
// and vardexctl take it in. Text as a chatty controller prints it, the same with Polish letters
// (decoded to count the shown characters), a stream of bare line ends, and output dense with the
// characters that start and end blocks. The cost stays the same as the console grows.
#include "console/consolemodel.h"
#include "core/blocks.h"
#include "replies/replyrouter.h"

#include <benchmark/benchmark.h>

#include <QObject>

namespace {

constexpr qsizetype kReadBytes = 4096;
// The console is emptied once it holds this much, so that the run does not take the memory of a
// whole flood.
constexpr qsizetype kConsoleLimit = 48 * 1024 * 1024;

QByteArray repeatedTo(const QByteArray &piece, qsizetype size)
{
    QByteArray text;
    while (text.size() < size)
        text += piece;
    text.truncate(size);
    return text;
}

enum class Text { Plain, Polish, LineEnds, Markers };

// Reads of kReadBytes each, so that consecutive reads are not alike (lines run across them).
QByteArray floodOf(Text kind)
{
    switch (kind) {
    case Text::Plain:
        return repeatedTo("INP1A=1093 INP2A=4011 VIN=12.41 PT1000=1093 T=21.5 ......\r\n", 7 * kReadBytes);
    case Text::Polish:
        return repeatedTo("Wejście 1: załączone, źródło zasilania: sieć, łącze GSM ...\r\n", 7 * kReadBytes);
    case Text::LineEnds:
        return repeatedTo("\r\n\n\r", 7 * kReadBytes);
    case Text::Markers:
        return repeatedTo(QByteArray("*!^#@&") + kRecordSeparator + "####@@@@&&&&\r\n", 7 * kReadBytes);
    }
    return {};
}

void BM_IngestRead(benchmark::State &state)
{
    const QByteArray flood = floodOf(Text(state.range(0)));
    ConsoleModel console;
    ReplyRouter router(console.buffer());
    QObject::connect(&console, &ConsoleModel::appended, &router, &ReplyRouter::MemoChange);
    QObject::connect(&console, &ConsoleModel::cleared, &router, &ReplyRouter::MemoChange);
    qsizetype at = 0;
    for (auto _ : state) {
        console.append(flood.sliced(at, kReadBytes));
        at = (at + kReadBytes) % flood.size();
        if (console.buffer().size() >= kConsoleLimit) {
            state.PauseTiming();
            console.clear();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * kReadBytes);
}

BENCHMARK(BM_IngestRead)
    ->ArgName("text")
    ->Arg(int(Text::Plain))
    ->Arg(int(Text::Polish))
    ->Arg(int(Text::LineEnds))
    ->Arg(int(Text::Markers))
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
