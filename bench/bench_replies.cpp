// Receiving one 64-byte chunk costs the same whatever the console already holds: the interpreter
// reads only the bytes appended since its last read, and hostile output costs no more. Measured on the core
// (append + interpret) and through the window's receive path (port, console view, interpreter, fields), with
// a console of 1 KB and of 64 MB.
#include "core/blocks.h"
#include "console/consolebuffer.h"
#include "core/replyinterpreter.h"
#include "core/settingsrecord.h"
#include "pseudoterminal.h"
#include "scripteddialogs.h"
#include "shell/formprogram.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <memory>

namespace {

constexpr qsizetype kChunkSize = 64;
constexpr qsizetype kKilobyte = 1024;
constexpr qsizetype kMegabyte = 1024 * kKilobyte;

// The console is brought back to its starting size once it has grown by this much, so that the
// small case stays small.
constexpr qsizetype kGrowthAllowance = kMegabyte;

// Console text as a chatty controller leaves it: query answers, one line of 64 bytes each.
QByteArray consoleLine()
{
    QByteArray line = "INP1D=1 INP2D=0 INP3D=0 INP4D=1 VIN=12.41 PT1000=1093 T=21.5";
    line.append(kChunkSize - 2 - line.size(), ' ');
    return line + "\r\n";
}

QByteArray consoleText(qsizetype size)
{
    const QByteArray line = consoleLine();
    QByteArray text;
    text.reserve(size);
    while (text.size() + line.size() <= size)
        text += line;
    text.append(size - text.size(), '.');
    return text;
}

// A settings dump whose TIME field tells dumps apart.
QByteArray settingsDump(int time)
{
    QList<QByteArray> values;
    for (int i = 0; i < kSettingsFieldCount; ++i)
        values.append("Tekst powiadomienia " + QByteArray::number(i));
    values[int(SettingsField::TIME)] = QByteArray::number(time);
    values[int(SettingsField::GPRSAPN)] = "\"internet\",\"jan\",\"tajne\"";
    values[int(SettingsField::HTTPURL)] = "http://example.com/in.php?d=";
    return formatBlock(kSettingsDump, values);
}

// Times one step in the processor time of this thread: the machine is shared, and time spent
// waiting for a core says nothing about the code. The wall time is kept beside it.
class Stopwatch {
public:
    Stopwatch()
        : m_wallStart(std::chrono::steady_clock::now())
        , m_cpuStart(threadCpuSeconds())
    {}

    void stopInto(benchmark::State &state) const
    {
        state.SetIterationTime(threadCpuSeconds() - m_cpuStart);
        const std::chrono::duration<double, std::micro> wall = std::chrono::steady_clock::now() - m_wallStart;
        state.counters["wall_us"] += wall.count();
    }

private:
    static double threadCpuSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
    }

    std::chrono::steady_clock::time_point m_wallStart;
    double m_cpuStart;
};

// The wall time counter as an average per iteration.
void averageWallTime(benchmark::State &state)
{
    state.counters["wall_us"] =
        benchmark::Counter(state.counters["wall_us"], benchmark::Counter::kAvgIterations);
}

// --- core -------------------------------------------------------------------------------------

// Brings the console back to base, the interpreter having read it.
void refill(ConsoleBuffer &console, ReplyInterpreter &interpreter, const QByteArray &base)
{
    console.clear();
    interpreter.read(console.bytes());
    console.append(base);
    interpreter.read(console.bytes());
}

// A chunk of plain text: nothing to recognise.
void BM_CoreChunk(benchmark::State &state)
{
    const QByteArray base = consoleText(state.range(0));
    const QByteArray chunk = consoleLine();
    ConsoleBuffer console;
    ReplyInterpreter interpreter;
    refill(console, interpreter, base);
    for (auto _ : state) {
        const Stopwatch stopwatch;
        console.append(chunk);
        benchmark::DoNotOptimize(interpreter.read(console.bytes()));
        stopwatch.stopInto(state);
        if (console.size() > base.size() + kGrowthAllowance)
            refill(console, interpreter, base);
    }
    averageWallTime(state);
}

// The chunk that completes a settings dump: recognised, split and stored in the record.
void BM_CoreDumpCompleted(benchmark::State &state)
{
    const QByteArray base = consoleText(state.range(0));
    const QByteArray dump = settingsDump(5);
    ConsoleBuffer console;
    ReplyInterpreter interpreter;
    SettingsRecord settings;
    refill(console, interpreter, base);
    for (auto _ : state) {
        console.append(dump.chopped(kChunkSize));
        interpreter.read(console.bytes());
        const Stopwatch stopwatch;
        console.append(dump.last(kChunkSize));
        const QList<Reply> replies = interpreter.read(console.bytes());
        if (replies.size() != 1 || replies[0].kind != Reply::Kind::SettingsDump ||
            !replies[0].error.isEmpty()) {
            state.SkipWithError("the dump was not recognised");
            break;
        }
        settings.storeDump(replies[0].fields);
        benchmark::DoNotOptimize(splitGprs(settings.value(SettingsField::GPRSAPN)));
        stopwatch.stopInto(state);
        if (console.size() > base.size() + kGrowthAllowance)
            refill(console, interpreter, base);
    }
    averageWallTime(state);
}

// Output that has cost the most: each case is a console as a broken or hostile device leaves it
// and one chunk that ends in a block's end marker.
struct Hostile {
    const char *name;
    char consoleStart; // the console's first byte, 0 for none
    char filler;       // what the rest of the console is made of, 0 for lines of text
    QByteArray chunk;
};

const std::array<Hostile, 4> kHostile{{
    // No "*" anywhere: nothing to find however far one looks.
    {"marker without start", 0, 0, QByteArray(58, 'x') + "####\r\n"},
    // A "*" at the very start: a reader searching back would take the whole console as one field.
    {"start at console start", '*', 0, QByteArray(58, 'x') + "####\r\n"},
    // A "*" then nothing but separators: one field per byte of the console.
    {"separator run", '*', kRecordSeparator, QByteArray(58, kRecordSeparator) + "####\r\n"},
    // A number list of separators only: it has no fixed length.
    {"number list of separators", '^', kRecordSeparator, QByteArray(58, kRecordSeparator) + "&&&&\r\n"},
}};

// The 64 MB console stops two KB short, so that the chunk fits into the console's first block of
// address space: growing that block is the console's cost, measured by BM_CoreChunk.
QByteArray hostileConsole(const Hostile &hostile, qsizetype size)
{
    if (size > kMegabyte)
        size -= 2 * kKilobyte;
    QByteArray text = hostile.filler ? QByteArray(size, hostile.filler) : consoleText(size);
    if (hostile.consoleStart)
        text[0] = hostile.consoleStart;
    return text;
}

// One hostile chunk on a console of 1 KB or 64 MB: the cost must not depend on the console. Each
// iteration starts again from the console alone, so every chunk is the first after it (the
// console is refilled outside the measured time). field_bytes counts what the replies copied.
//
// Refilling 64 MB pushes everything else out of the processor's caches, which no chunk meets in the
// program: there the console grows a few KB at a time, and the code that takes a chunk in stays
// warm. So before the measured chunk the same chunk goes through a console made of the last
// kWarmUpBytes of this one (as far as the interpreter ever looks back, the same console, so the
// same code runs), the clocks are read once (the kernel's side of the processor clock goes cold
// too), and one plain line goes through this console, bringing back its end and the index.
// Counting instructions (callgrind) shows the measured part the same for both sizes, and a 1 KB
// console after a 64 MB sweep of other memory costs what the 64 MB one does: without the warm-up
// the 64 MB case paid some 20 us of cache misses that the 1 KB case did not.
constexpr qsizetype kWarmUpBytes = 2 * ReplyInterpreter::kMaxBlockBytes;

void warmUp(const QByteArray &base, const QByteArray &chunk)
{
    ConsoleBuffer console(2 * kWarmUpBytes);
    ReplyInterpreter interpreter;
    console.append(base.last(std::min(base.size(), kWarmUpBytes)));
    interpreter.read(console.bytes());
    console.append(chunk);
    benchmark::DoNotOptimize(interpreter.read(console.bytes()));
    [[maybe_unused]] const Stopwatch clocks;
}

void BM_CoreHostileChunk(benchmark::State &state)
{
    const Hostile &hostile = kHostile[std::size_t(state.range(1))];
    state.SetLabel(hostile.name);
    const QByteArray base = hostileConsole(hostile, state.range(0));
    ConsoleBuffer console;
    ReplyInterpreter interpreter;
    qsizetype fieldBytes = 0;
    const QByteArray plainLine = consoleLine();
    for (auto _ : state) {
        refill(console, interpreter, base);
        warmUp(base, hostile.chunk);
        console.append(plainLine);
        interpreter.read(console.bytes());
        const Stopwatch stopwatch;
        console.append(hostile.chunk);
        const QList<Reply> replies = interpreter.read(console.bytes());
        stopwatch.stopInto(state);
        for (const Reply &reply : replies) {
            for (const QByteArray &field : reply.fields)
                fieldBytes += field.size();
        }
    }
    state.counters["field_bytes"] =
        benchmark::Counter(double(fieldBytes), benchmark::Counter::kAvgIterations);
    averageWallTime(state);
}

// --- the window -------------------------------------------------------------------------------

// The window on a pseudo-terminal, its console filled through the port.
class WindowOnPty {
public:
    explicit WindowOnPty(qsizetype consoleSize)
        : m_window(m_dialogs, m_pty.slavePath())
        , m_base(consoleText(consoleSize))
    {
        m_window.findChild<QPushButton *>(QStringLiteral("OpenComBtn"))->click();
        m_edTime = m_window.findChild<QLineEdit *>(QStringLiteral("EdTime1"));
        refill();
    }

    bool isReady() const { return m_pty.isValid() && m_window.isConnected(); }
    qsizetype consoleSize() const { return m_window.consoleBuffer().size(); }
    QString time() const { return m_edTime->text(); }

    // Bytes from the controller; returns once the window has taken them in.
    void receive(const QByteArray &bytes)
    {
        const qsizetype target = consoleSize() + bytes.size();
        m_pty.write(bytes);
        while (consoleSize() < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void refill()
    {
        m_window.findChild<QPushButton *>(QStringLiteral("ClearBtn"))->click();
        for (qsizetype at = 0; at < m_base.size(); at += kMegabyte)
            receive(m_base.sliced(at, std::min(kMegabyte, m_base.size() - at)));
    }

    void refillIfGrown()
    {
        if (consoleSize() > m_base.size() + kGrowthAllowance)
            refill();
    }

private:
    Pty m_pty;
    ScriptedDialogs m_dialogs;
    TFormProgram m_window;
    QLineEdit *m_edTime = nullptr;
    QByteArray m_base;
};

void BM_WindowChunk(benchmark::State &state)
{
    WindowOnPty window(state.range(0));
    if (!window.isReady()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const QByteArray chunk = consoleLine();
    for (auto _ : state) {
        const Stopwatch stopwatch;
        window.receive(chunk);
        stopwatch.stopInto(state);
        window.refillIfGrown();
    }
    averageWallTime(state);
}

// From the controller writing the chunk that completes a settings dump to the window having set
// the five fields (they are set in the same run that takes the chunk in).
void BM_WindowDumpCompleted(benchmark::State &state)
{
    WindowOnPty window(state.range(0));
    if (!window.isReady()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    int time = 0;
    for (auto _ : state) {
        const QByteArray dump = settingsDump(++time);
        window.receive(dump.chopped(kChunkSize));
        const Stopwatch stopwatch;
        window.receive(dump.last(kChunkSize));
        stopwatch.stopInto(state);
        if (window.time() != QString::number(time))
            state.SkipWithError("the fields were not set");
        window.refillIfGrown();
    }
    averageWallTime(state);
}

void consoleSizes(benchmark::internal::Benchmark *b)
{
    b->ArgName("console")
        ->Arg(kKilobyte)
        ->Arg(64 * kMegabyte)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_CoreChunk)->Apply(consoleSizes);
BENCHMARK(BM_CoreDumpCompleted)->Apply(consoleSizes);
BENCHMARK(BM_CoreHostileChunk)
    ->ArgNames({"console", "case"})
    ->ArgsProduct({{kKilobyte, 64 * kMegabyte}, {0, 1, 2, 3}})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowChunk)->Apply(consoleSizes)->Iterations(2000);
BENCHMARK(BM_WindowDumpCompleted)->Apply(consoleSizes)->Iterations(500);

} // namespace
