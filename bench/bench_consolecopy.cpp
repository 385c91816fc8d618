// Selecting and copying in a console of 160 MB: Ctrl+A and each Shift+arrow after it cost the same
// as in an empty console (the selection is two offsets, and the primary selection reads its text
// only when pasted); Ctrl+C copies in slices between events. The figure that matters is the
// longest the event loop waits: the longest slice, and the longest gap between two turns of the
// event loop while the view copies (counter "longest_block_ms", in milliseconds). Run on X
// (QT_QPA_PLATFORM=xcb) for the primary selection's own cost.
#include "console/consolemodel.h"
#include "console/consoletextcopy.h"
#include "consoleview/consolecopy.h"
#include "consoleview/consoletextview.h"
#include "scripteddialogs.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>

namespace {
constexpr qsizetype kConsoleBytes = qsizetype(160) << 20;

ConsoleModel &largeConsole()
{
    static ConsoleModel *console = [] {
        auto *filled = new ConsoleModel;
        QByteArray chunk;
        while (chunk.size() < 1024 * 1024)
            chunk += "INP1D=0 INP2D=1 VIN=1234 PT1000=215 time=3 \xc5\xbc\xc3\xb3\xc5\x82w ok?\r\n";
        while (filled->buffer().size() < kConsoleBytes)
            filled->append(chunk);
        return filled;
    }();
    return *console;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// The view over the console, shown, as the window has it.
struct ShownView {
    ScriptedDialogs dialogs;
    ConsoleTextView view{largeConsole(), dialogs};

    ShownView()
    {
        view.resize(900, 300);
        view.show();
        QCoreApplication::processEvents();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&view, &press);
    }
};

void selectAll(benchmark::State &state)
{
    ShownView shown;
    for (auto _ : state) {
        shown.key(Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::processEvents();
        shown.key(Qt::Key_Right, Qt::NoModifier); // the selection goes again
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void extendSelection(benchmark::State &state)
{
    ShownView shown;
    shown.key(Qt::Key_A, Qt::ControlModifier);
    int step = 0;
    for (auto _ : state) {
        shown.key(++step % 2 ? Qt::Key_Left : Qt::Key_Right, Qt::ShiftModifier);
        QCoreApplication::processEvents();
    }
    state.counters["peak_MB"] = peakMegabytes();
}

// One slice of the copy, as the view runs it between events.
void copySlices(benchmark::State &state)
{
    const ConsoleBuffer &buffer = largeConsole().buffer();
    double longest = 0;
    for (auto _ : state) {
        ConsoleTextCopy copy(buffer, 0, buffer.size());
        for (bool done = false; !done;) {
            QElapsedTimer slice;
            slice.start();
            done = copy.step(ConsoleCopy::kSliceBytes);
            longest = std::max(longest, slice.nsecsElapsed() / 1e6);
        }
        benchmark::DoNotOptimize(copy.take());
    }
    state.SetBytesProcessed(state.iterations() * buffer.size());
    state.counters["longest_block_ms"] = longest;
}

// Ctrl+A, Ctrl+C (Yes to the question) until the clipboard has it, with a timer of the event loop
// noting the longest wait between two of its turns.
void copyThroughTheView(benchmark::State &state)
{
    ShownView shown;
    double longest = 0;
    for (auto _ : state) {
        shown.key(Qt::Key_A, Qt::ControlModifier);
        shown.dialogs.answer(true);
        QElapsedTimer sinceTurn;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
            sinceTurn.start();
        });
        probe.start(0);
        sinceTurn.start();
        shown.key(Qt::Key_C, Qt::ControlModifier);
        while (shown.view.isCopying())
            QCoreApplication::processEvents();
        longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
        state.PauseTiming();
        QGuiApplication::clipboard()->clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * largeConsole().buffer().size());
    state.counters["longest_block_ms"] = longest;
    state.counters["peak_MB"] = peakMegabytes();
}
} // namespace

BENCHMARK(selectAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(extendSelection)->Unit(benchmark::kMicrosecond);
BENCHMARK(copySlices)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(copyThroughTheView)->Unit(benchmark::kMillisecond)->Iterations(3);
