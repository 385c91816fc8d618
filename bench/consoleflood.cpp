// Floods a pseudo-terminal into the running window (headless) and reports what taking the bytes
// into the console costs: throughput from the first byte written to the pseudo-terminal's master
// until the window holds every byte and has painted the end, CPU per MB for each 10 MB, the longest
// gap between turns of the event loop, and memory. A second mode feeds the real line rate (11,520
// bytes a second in 64-byte pieces) into a console already holding a large flood and reports CPU.
//
// The same flood can be fed to a bare QPlainTextEdit instead of the window, to compare with Qt's
// own text view (appended per chunk, or once per frame), and to other programs in the same run:
// `cat` reading the pseudo-terminal (the floor) and GTKTerm when it is installed. Run on a real X
// display (Xvfb will do) so that painting costs what it costs on a desktop; with the X server's
// process id in VARDEX_XSERVER_PID its processor time is reported beside the program's.
//
// consoleflood --flood MB [--view window|plaintextedit|plaintextedit-frame] [--accessible]
// consoleflood --compare MB
// consoleflood --line-rate SECONDS [--preload MB]
// consoleflood --line-ends MB
//
// --accessible floods with assistive technology listening (every change announced).
// --line-ends floods 64 MB-like streams of bare LF, bare CR and one-character CR LF lines and
// reports memory against what was received.
// Either with --commands: a command sent five times a second, its marks hidden ("Ukryj wysłane");
// with --notes: the same commands marked in the console and arrival times shown. The cost of the
// marks and times is --notes against --commands.
//
// Google Benchmark repeats a function; a flood through the event loop is one long run whose cost
// has to be watched as it goes, so this is a plain program.
#include "common/dialogs.h"
#include "console/consolebuffer.h"
#include "consoleview/consoleannouncer.h"
#include "consoleview/consoletextview.h"
#include "shell/formprogram.h"
#include "link/seriallink.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QSerialPort>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
bool g_commands = false; // a command sent five times a second
bool g_notes = false;    // ...marked in the console, and arrival times shown
constexpr qint64 kMB = 1000 * 1000;
constexpr qint64 kSegment = 10 * kMB;
constexpr int kLineBytes = 60;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User and system time of another process, from /proc.
double cpuSecondsOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

pid_t xServerPid()
{
    return pid_t(qEnvironmentVariableIntValue("VARDEX_XSERVER_PID"));
}

double statusMB(const char *field, const QString &process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1000.0; // kB
    }
    return 0;
}

// 60-byte lines such as a controller printing its analog values, numbered so no two are alike.
QByteArray floodText(qint64 bytes)
{
    QByteArray text;
    text.reserve(bytes + kLineBytes);
    for (qint64 n = 0; text.size() < bytes; ++n) {
        QByteArray line = "INP1A=" + QByteArray::number(n % 4096) +
                          " INP2A=" + QByteArray::number((n * 7) % 4096) +
                          " VIN=" + QByteArray::number(n % 300) + " T=" + QByteArray::number(n);
        line = line.leftJustified(kLineBytes - 2, '.', true) + "\r\n";
        text += line;
    }
    text.truncate(bytes);
    return text;
}

class QuietDialogs final : public Dialogs {
protected:
    bool showQuestion(QWidget *, Icon, const QString &, const QString &) override { return false; }
    std::optional<QString> showText(QWidget *, const QString &, const QString &, const QString &,
                                    bool) override
    {
        return std::nullopt;
    }
    void showMessage(QWidget *, const QString &) override {}
    void showError(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    QString showSaveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString showOpenFileName(QWidget *, const QString &, const QString &) override { return {}; }
    std::unique_ptr<ProgressBox> showProgress(QWidget *, const QString &, const QString &,
                                              std::function<void()>) override
    {
        return nullptr;
    }
};

// The controller's end of a raw pseudo-terminal; writes block while the program has not read.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;

    Pty()
    {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        ::close(master);
        ::close(slave);
    }
};

// Writes from its own thread, so the program's thread does nothing but take the bytes in.
class Writer {
public:
    explicit Writer(int fd)
        : m_fd(fd)
    {}
    ~Writer() { join(); }

    void flood(QByteArray text)
    {
        m_thread = std::thread([this, text = std::move(text)] {
            for (qint64 done = 0; done < text.size();) {
                const ssize_t n = ::write(m_fd, text.constData() + done,
                                          size_t(std::min<qint64>(4096, text.size() - done)));
                if (n <= 0)
                    break;
                done += n;
            }
            m_cpu = threadCpuSeconds();
            m_done = true;
        });
    }

    bool done() const { return m_done; }

    // Writes pieces at the given rate, noting when each was written.
    void pace(QByteArray text, int pieceBytes, double bytesPerSecond)
    {
        m_written.assign(size_t((text.size() + pieceBytes - 1) / pieceBytes), {});
        m_thread = std::thread([=, this] {
            const auto start = Clock::now();
            for (qint64 done = 0; done < text.size(); done += pieceBytes) {
                std::this_thread::sleep_until(start +
                                              std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(done / bytesPerSecond)));
                if (::write(m_fd, text.constData() + done,
                            size_t(std::min<qint64>(pieceBytes, text.size() - done))) <= 0)
                    break;
                m_written[size_t(done / pieceBytes)] = Clock::now();
            }
            m_cpu = threadCpuSeconds();
        });
    }

    // When each paced piece was written; read after join().
    const std::vector<Clock::time_point> &written() const { return m_written; }
    double cpu() const { return m_cpu; }

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_fd;
    std::thread m_thread;
    std::vector<Clock::time_point> m_written;
    double m_cpu = 0; // the writing thread's processor time, once it is done
    std::atomic<bool> m_done = false;
};

// What is being flooded: the window, or a bare Qt text view.
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual qint64 received() const = 0;
    virtual QWidget *view() const = 0;
    virtual bool showsEnd() const = 0;
    // Data events so far: the program takes each in as one chunk.
    qint64 chunks() const { return m_chunks; }

protected:
    template <typename Sender, typename Signal> void countChunks(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, sender, [this] { ++m_chunks; });
    }

private:
    qint64 m_chunks = 0;
};

class WindowReceiver final : public Receiver {
public:
    explicit WindowReceiver(const QString &path)
        : m_window(m_dialogs, path)
    {
        m_window.show();
        (void)QTest::qWaitForWindowExposed(&m_window);
        m_window.OpenComBtnClick();
        m_view = dynamic_cast<ConsoleTextView *>(m_window.findChild<QWidget *>(QStringLiteral("Memo")));
        countChunks(m_window.findChild<SerialLink *>(), &SerialLink::dataReceived);
        if (g_commands) {
            m_view->setTimesShown(g_notes);
            m_view->setSentHidden(!g_notes);
            m_commands.setInterval(200);
            QObject::connect(&m_commands, &QTimer::timeout, &m_window, [this] {
                m_window.findChild<QComboBox *>(QStringLiteral("ComboBox"))
                    ->setEditText(QStringLiteral("inpread"));
                m_window.SendBtnClick();
            });
            m_commands.start();
        }
    }
    qint64 received() const override { return m_window.consoleBuffer().size(); }
    QWidget *view() const override { return m_view->viewport(); }
    bool showsEnd() const override
    {
        return m_view->isFollowingEnd() &&
               m_view->verticalScrollBar()->value() == m_view->verticalScrollBar()->maximum();
    }
    bool isOpen() const { return m_window.isConnected(); }

private:
    QuietDialogs m_dialogs;
    TFormProgram m_window;
    ConsoleTextView *m_view = nullptr;
    QTimer m_commands;
};

// Qt's QPlainTextEdit fed from a QSerialPort: appended per chunk, or once per frame.
class PlainTextReceiver final : public Receiver {
public:
    PlainTextReceiver(const QString &path, bool oncePerFrame)
    {
        m_edit.setReadOnly(true);
        m_edit.setUndoRedoEnabled(false);
        m_edit.resize(930, 240);
        m_edit.show();
        (void)QTest::qWaitForWindowExposed(&m_edit);
        m_port.setPortName(path);
        m_port.setBaudRate(QSerialPort::Baud115200);
        m_port.open(QIODevice::ReadWrite);
        countChunks(&m_port, &QSerialPort::readyRead);
        m_frame.setInterval(16);
        m_frame.setSingleShot(true);
        QObject::connect(&m_frame, &QTimer::timeout, &m_edit, [this] { flush(); });
        QObject::connect(&m_port, &QSerialPort::readyRead, &m_edit, [this, oncePerFrame] {
            const QByteArray chunk = m_port.readAll();
            m_bytes += chunk;
            m_pending += m_decoder.decode(chunk);
            if (!oncePerFrame)
                flush();
            else if (!m_frame.isActive())
                m_frame.start();
        });
    }
    qint64 received() const override { return m_bytes.size(); }
    QWidget *view() const override { return m_edit.viewport(); }
    bool showsEnd() const override { return m_pending.isEmpty(); }

private:
    void flush()
    {
        QTextCursor cursor(m_edit.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(m_pending);
        m_pending.clear();
        m_edit.verticalScrollBar()->setValue(m_edit.verticalScrollBar()->maximum());
    }

    QPlainTextEdit m_edit;
    QSerialPort m_port;
    QTimer m_frame;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QByteArray m_bytes;
    QString m_pending;
};

// Watches the event loop while bytes come in: a precise timer whose longest lateness (its interval
// beyond the tick) is the longest time the loop was busy, and the thread's CPU at each 10 MB.
class Watch : public QObject {
public:
    Watch(const Receiver &receiver, std::chrono::milliseconds tick)
        : m_receiver(receiver)
        , m_tick(tick)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tick);
        connect(&m_timer, &QTimer::timeout, this, &Watch::sample);
        receiver.view()->installEventFilter(this);
    }

    void start(qint64 expected)
    {
        m_expected = expected;
        m_cpuAtStart = threadCpuSeconds();
        m_segmentCpu.clear();
        m_lastTick = m_start = Clock::now();
        m_longestGap = {};
        m_timer.start();
    }

    // Runs the event loop until every byte is in and the end has been painted.
    void waitForEnd()
    {
        while (!m_endShown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_timer.stop();
        sample();
    }

    double elapsed() const { return seconds(m_endTime - m_start); }
    // Each paint with the end in view: when it came and how many bytes the console held.
    const QList<std::pair<Clock::time_point, qint64>> &paints() const { return m_paints; }
    double cpu() const { return m_cpuAtEnd - m_cpuAtStart; }
    double longestGapMs() const { return std::max(0.0, seconds(m_longestGap - m_tick) * 1000); }
    double longestGapAtMB() const { return double(m_longestGapAt) / kMB; }
    const QList<double> &segmentCpu() const { return m_segmentCpu; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_receiver.showsEnd())
            m_paints.append({Clock::now(), m_receiver.received()});
        // A paint with every byte in and the end in view: note the time once the paint is done.
        if (event->type() == QEvent::Paint && !m_endShown && m_receiver.received() >= m_expected &&
            m_receiver.showsEnd()) {
            QTimer::singleShot(0, this, [this] {
                if (m_endShown)
                    return;
                m_endShown = true;
                m_endTime = Clock::now();
                m_cpuAtEnd = threadCpuSeconds();
            });
        }
        return false;
    }

private:
    void sample()
    {
        const auto now = Clock::now();
        if (now - m_lastTick > m_longestGap) {
            m_longestGap = now - m_lastTick;
            m_longestGapAt = m_receiver.received();
        }
        m_lastTick = now;
        const qint64 segmentEnd = std::min<qint64>((m_segmentCpu.size() + 1) * kSegment, m_expected);
        if (m_segmentCpu.size() * kSegment < m_expected && m_receiver.received() >= segmentEnd) {
            const double cpu = threadCpuSeconds();
            m_segmentCpu.append(cpu - m_cpuAtStart - m_cpuSoFar);
            m_cpuSoFar = cpu - m_cpuAtStart;
        }
    }

    const Receiver &m_receiver;
    std::chrono::milliseconds m_tick;
    QTimer m_timer;
    qint64 m_expected = 0;
    Clock::time_point m_start;
    Clock::time_point m_lastTick;
    Clock::time_point m_endTime;
    Clock::duration m_longestGap{};
    qint64 m_longestGapAt = 0;
    double m_cpuAtStart = 0;
    double m_cpuAtEnd = 0;
    double m_cpuSoFar = 0;
    QList<double> m_segmentCpu;
    QList<std::pair<Clock::time_point, qint64>> m_paints;
    bool m_endShown = false;
};

std::unique_ptr<Receiver> makeReceiver(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("plaintextedit"))
        return std::make_unique<PlainTextReceiver>(path, false);
    if (kind == QLatin1String("plaintextedit-frame"))
        return std::make_unique<PlainTextReceiver>(path, true);
    return std::make_unique<WindowReceiver>(path);
}

void settle(int ms)
{
    QTest::qWait(ms);
}

struct FloodResult {
    double seconds = 0;    // first byte written until every byte is in and the end painted
    double cpu = 0;        // the program's processor time meanwhile (the writer's left out)
    double xServerCpu = 0; // the X server's, if known
    double peakMB = 0;     // peak resident memory of the program
    double baselineMB = 0; // resident memory before the flood
    double longestGapMs = 0;
    double lastToFirst = 0; // CPU of the last 10 MB against the first
};

FloodResult flood(qint64 megabytes, const QString &kind, bool quiet = false)
{
    Pty pty;
    auto receiver = makeReceiver(kind, pty.path);
    settle(500);
    const double baseline = statusMB("VmRSS:");
    const qint64 total = megabytes * kMB;
    QByteArray text = floodText(total);
    const double withText = statusMB("VmRSS:"); // the writer's copy of the text is not the program's
    Watch watch(*receiver, std::chrono::milliseconds(5));
    Writer writer(pty.master);
    const double processCpuBefore = processCpuSeconds();
    const double xCpuBefore = cpuSecondsOf(xServerPid());
    watch.start(total);
    writer.flood(std::move(text));
    watch.waitForEnd();
    writer.join();
    FloodResult result;
    result.seconds = watch.elapsed();
    result.cpu = processCpuSeconds() - processCpuBefore - writer.cpu();
    result.xServerCpu = cpuSecondsOf(xServerPid()) - xCpuBefore;
    result.peakMB = statusMB("VmHWM:") - (withText - baseline);
    result.baselineMB = baseline;
    result.longestGapMs = watch.longestGapMs();
    const QList<double> &segments = watch.segmentCpu();
    result.lastToFirst = segments.size() > 1 ? segments.last() / segments.first() : 1;
    if (quiet)
        return result;

    std::printf("flood %lld MB into %s%s\n", megabytes, qPrintable(kind),
                QAccessible::isActive() || ConsoleAnnouncements::listening()
                    ? ", assistive technology listening"
                    : "");
    std::printf("  throughput          %.1f MB/s (%.2f s to the end shown)\n",
                double(total) / kMB / watch.elapsed(), watch.elapsed());
    std::printf("  CPU                 %.1f ms/MB overall (GUI thread %.1f ms/MB)",
                result.cpu * 1000 / (double(total) / kMB), watch.cpu() * 1000 / (double(total) / kMB));
    if (xServerPid() > 0)
        std::printf(", X server %.1f ms/MB", result.xServerCpu * 1000 / (double(total) / kMB));
    std::printf("\n  CPU per MB by 10 MB ");
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const double mb = double(std::min<qint64>(kSegment, total - i * kSegment)) / kMB;
        std::printf(" %.1f", segments.at(i) * 1000 / mb);
    }
    std::printf(" ms/MB\n");
    if (segments.size() > 1)
        std::printf("  last / first 10 MB  %.2f\n", result.lastToFirst);
    std::printf("  chunks              %lld, %.0f bytes each on average\n", receiver->chunks(),
                double(total) / double(std::max<qint64>(1, receiver->chunks())));
    std::printf("  longest loop busy  %.1f ms, ending at %.1f MB\n", watch.longestGapMs(),
                watch.longestGapAtMB());
    std::printf("  memory              idle %.0f MB, peak %.0f MB: %.2f x received above idle\n", baseline,
                result.peakMB, (result.peakMB - baseline) / (double(total) / kMB));
    return result;
}

// Assistive technology listening: every change is announced, as to a screen reader, and a
// listener takes each announcement in as the accessibility bridge would.
void listenAsAssistiveTechnology()
{
    static qint64 announcedCharacters = 0;
    ConsoleAnnouncements::listening = [] { return true; };
    ConsoleAnnouncements::announce = [](QAccessibleEvent *event) {
        if (event->type() == QAccessible::TextInserted) {
            const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
            announcedCharacters += inserted->textInserted().toUtf8().size();
        }
        QAccessibleInterface *console = event->accessibleInterface();
        if (!console || !console->textInterface())
            qFatal("The console has no accessible text");
        announcedCharacters += console->textInterface()->characterCount() > 0;
    };
}

int lineRate(int durationSeconds, qint64 preloadMB)
{
    Pty pty;
    WindowReceiver receiver(pty.path);
    settle(500);
    if (preloadMB > 0) {
        const qint64 total = preloadMB * kMB;
        Watch watch(receiver, std::chrono::milliseconds(100));
        Writer writer(pty.master);
        watch.start(total);
        writer.flood(floodText(total));
        watch.waitForEnd();
    }
    settle(1000);
    constexpr double kLineRate = 11520;
    constexpr int kPiece = 64;
    const qint64 total = qint64(kLineRate * durationSeconds) / kPiece * kPiece;
    const qint64 before = receiver.received();
    // A slow tick: the watch's own wake-ups would count as the program's.
    Watch watch(receiver, std::chrono::seconds(1));
    Writer writer(pty.master);
    const double processCpuBefore = processCpuSeconds();
    const double xCpuBefore = cpuSecondsOf(xServerPid());
    watch.start(before + total);
    writer.pace(floodText(total), kPiece, kLineRate);
    watch.waitForEnd();
    writer.join();
    const double cpu = processCpuSeconds() - processCpuBefore - writer.cpu();
    const double xCpu = cpuSecondsOf(xServerPid()) - xCpuBefore;

    // Latency: from writing a piece to the first paint, end in view, that holds it.
    QList<double> latencies;
    const QList<std::pair<Clock::time_point, qint64>> &paints = watch.paints();
    auto paint = paints.cbegin();
    for (size_t piece = 0; piece < writer.written().size(); ++piece) {
        const qint64 end = before + std::min<qint64>(qint64(piece + 1) * kPiece, total);
        while (paint != paints.cend() && (paint->second < end || paint->first < writer.written()[piece]))
            ++paint;
        if (paint == paints.cend())
            break;
        latencies.append(seconds(paint->first - writer.written()[piece]) * 1000);
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies.isEmpty() ? 0.0 : latencies.at(qsizetype(p * double(latencies.size() - 1)));
    };

    std::printf("line rate: %.0f B/s in %d-byte pieces for %d s, %lld MB already in the console\n", kLineRate,
                kPiece, durationSeconds, preloadMB);
    std::printf("  CPU                 %.2f %% of one core (GUI thread %.2f %%)", cpu / watch.elapsed() * 100,
                watch.cpu() / watch.elapsed() * 100);
    if (xServerPid() > 0)
        std::printf(", X server %.2f %%", xCpu / watch.elapsed() * 100);
    std::printf("\n  paints              %.1f a second\n", double(paints.size()) / watch.elapsed());
    std::printf(
        "  latency to screen   median %.1f ms, 99th percentile %.1f ms, longest %.1f ms (%lld pieces)\n",
        percentile(0.5), percentile(0.99), percentile(1), qint64(latencies.size()));
    std::printf("  longest loop busy  %.1f ms\n", watch.longestGapMs());
    std::printf("  memory peak         %.0f MB\n", statusMB("VmHWM:"));
    return 0;
}

// Streams of nothing but line ends, where an index of every line would cost more than the bytes.
int lineEnds(qint64 megabytes)
{
    const qint64 total = megabytes * kMB;
    std::printf("line ends: %lld MB each, memory above idle against what was received\n", megabytes);
    const std::pair<const char *, QByteArray> streams[] = {
        {"bare LF", "\n"}, {"bare CR", "\r"}, {"CR LF, 1-char lines", "a\r\n"}};
    for (const auto &[name, line] : streams) {
        ConsoleBuffer buffer;
        const double baseline = statusMB("VmRSS:");
        const QByteArray chunk = line.repeated(4096 / line.size());
        while (buffer.size() < total)
            buffer.append(chunk);
        const double resident = statusMB("VmRSS:") - baseline;
        std::printf("  %-20s %lld lines, index %.1f MB, resident %.0f MB above idle: %.2f x received\n", name,
                    qint64(buffer.lineCount()), double(buffer.indexBytes()) / kMB, resident,
                    resident / (double(buffer.size()) / kMB));
    }
    return 0;
}

// Another program reading the pseudo-terminal: started on it, flooded, timed until it has read
// every byte, then until it has finished drawing (its processor use falls quiet).
struct Peer {
    QString name;
    QStringList command; // {PORT} stands for the device, here and in the files
    QStringList environment;
    QList<std::pair<QString, QByteArray>> files {}; // in its home folder, before it starts
};

// GTKTerm on a pseudo-terminal opens a message box beside its window at start; it stops reading
// until the box is answered. Return is pressed in every window of the program but the largest.
void dismissDialogs(pid_t pid)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return;
    const auto xdotool = [](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(5000);
        return QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(pid)});
    QString largest;
    qint64 largestArea = -1;
    for (const QString &window : windows) {
        qint64 area = 0;
        for (const QString &line :
             xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})) {
            if (line.startsWith(QLatin1String("WIDTH=")))
                area = line.mid(6).toLongLong();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                area *= line.mid(7).toLongLong();
        }
        if (area > largestArea) {
            largestArea = area;
            largest = window;
        }
    }
    for (const QString &window : windows) {
        if (window == largest)
            continue;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }
    if (windows.size() > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

std::optional<FloodResult> floodPeer(const Peer &peer, qint64 total)
{
    Pty pty;
    QTemporaryDir home;
    for (const auto &[name, content] : peer.files) {
        QFile file(home.filePath(name));
        QDir().mkpath(QFileInfo(file).path());
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(content).replace("{PORT}", pty.path.toLocal8Bit()));
    }
    QStringList arguments;
    for (const QString &argument : peer.command)
        arguments.append(QString(argument).replace(QLatin1String("{PORT}"), pty.path));
    QList<QByteArray> argv8;
    for (const QString &argument : arguments)
        argv8.append(argument.toLocal8Bit());
    QList<char *> argv;
    for (QByteArray &argument : argv8)
        argv.append(argument.data());
    argv.append(nullptr);
    QList<QByteArray> env8;
    for (const QString &variable : QProcessEnvironment::systemEnvironment().toStringList() +
                                       peer.environment + QStringList{QStringLiteral("HOME=") + home.path()})
        env8.append(variable.toLocal8Bit());
    QList<char *> envp;
    for (QByteArray &variable : env8)
        envp.append(variable.data());
    envp.append(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv.first(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(peer.name), std::strerror(failed));
        return std::nullopt;
    }
    const auto holdsPort = [&] {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::NoDotAndDotDot | QDir::System))
            if (fd.symLinkTarget() == pty.path)
                return true;
        return false;
    };
    QElapsedTimer waiting;
    waiting.start();
    while (!holdsPort() && waiting.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    dismissDialogs(pid);
    std::optional<FloodResult> result;
    if (!holdsPort())
        std::fprintf(stderr, "%s did not open the port\n", qPrintable(peer.name));
    else {
        const auto unread = [&] {
            int queued = 0;
            ::ioctl(pty.slave, FIONREAD, &queued);
            return queued;
        };
        const double cpuBefore = cpuSecondsOf(pid);
        const double xCpuBefore = cpuSecondsOf(xServerPid());
        const auto start = Clock::now();
        Writer writer(pty.master);
        writer.flood(floodText(total));
        // A program that stops reading (or lets the port go) would block the writer for ever.
        for (int tick = 1; !writer.done(); ++tick) {
            if (Clock::now() - start > std::chrono::seconds(10) * std::max<qint64>(1, total / (10 * kMB))) {
                std::fprintf(stderr, "%s stopped reading\n", qPrintable(peer.name));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (tick % 200 == 0 && !holdsPort()) {
                std::fprintf(stderr, "%s let the port go\n", qPrintable(peer.name));
                break;
            }
        }
        const bool finished = writer.done();
        if (!finished) {
            ::kill(-pid, SIGTERM);
            char sink[65536];
            while (!writer.done())
                (void)::read(pty.slave, sink, sizeof sink);
        }
        writer.join();
        while (finished && unread() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto ingested = Clock::now();
        // Drawing may go on after the last read: until a third of a second passes almost idle.
        for (double cpu = cpuSecondsOf(pid);;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const double now = cpuSecondsOf(pid);
            if (now - cpu < 0.01)
                break;
            cpu = now;
        }
        if (finished)
            result = FloodResult{};
        if (result)
            result->seconds = seconds(ingested - start);
        if (result) {
            result->cpu = cpuSecondsOf(pid) - cpuBefore;
            result->xServerCpu = cpuSecondsOf(xServerPid()) - xCpuBefore;
            result->peakMB = statusMB("VmHWM:", QString::number(pid));
        }
    }
    ::kill(-pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return result;
}

// The console beside cat and GTKTerm in the same run: ratios, not absolute times.
int compare(qint64 megabytes)
{
    const qint64 total = megabytes * kMB;
    QList<Peer> peers{{QStringLiteral("cat"), {QStringLiteral("cat"), QStringLiteral("{PORT}")}, {}}};
    if (!QStandardPaths::findExecutable(QStringLiteral("gtkterm")).isEmpty() &&
        qEnvironmentVariableIsSet("DISPLAY"))
        peers.append(
            {QStringLiteral("GTKTerm"),
             {QStringLiteral("gtkterm"), QStringLiteral("-p"), QStringLiteral("{PORT}"), QStringLiteral("-s"),
              QStringLiteral("115200")},
             {QStringLiteral("LD_PRELOAD=" VARDEX_PTY_SHIM)},
             {{QStringLiteral(".config/.gtktermrc"),
               "[default]\nport\t= {PORT}\nspeed\t= 115200\nbits\t= 8\nstopbits\t= 1\nparity\t= none\n"
               "flow\t= none\nfont\t= \"Monospace 10\"\nterm_scrollback\t= 10000\n"}}});
    QList<std::pair<QString, FloodResult>> results;
    for (const Peer &peer : peers) {
        if (const auto result = floodPeer(peer, total))
            results.append({peer.name, *result});
        else
            std::printf("%s: no figure, it did not take the flood in on a pseudo-terminal\n",
                        qPrintable(peer.name));
    }
    results.append({QStringLiteral("this console"), flood(megabytes, QStringLiteral("window"), true)});
    const double floor = results.first().first == QLatin1String("cat") ? results.first().second.seconds : 0;
    std::printf("flood of %lld MB in 60-byte lines, the same run%s\n", megabytes,
                qEnvironmentVariableIsSet("DISPLAY") ? " on an X display" : " (offscreen)");
    std::printf("  %-14s %9s %12s %11s %15s %9s\n", "reader", "MB/s", "ratio to cat", "CPU ms/MB",
                "X server ms/MB", "peak RSS");
    for (const auto &[name, result] : results) {
        const double mb = double(total) / kMB;
        std::printf("  %-14s %9.1f %12.2f %11.1f %15.1f %7.0f MB\n", qPrintable(name), mb / result.seconds,
                    floor > 0 ? floor / result.seconds : 0.0, result.cpu * 1000 / mb,
                    result.xServerCpu * 1000 / mb, result.peakMB);
    }
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption floodOption(QStringLiteral("flood"), QStringLiteral("Flood MB megabytes."),
                                         QStringLiteral("MB"));
    const QCommandLineOption viewOption(QStringLiteral("view"),
                                        QStringLiteral("window, plaintextedit or plaintextedit-frame."),
                                        QStringLiteral("kind"), QStringLiteral("window"));
    const QCommandLineOption lineRateOption(QStringLiteral("line-rate"),
                                            QStringLiteral("Feed the line rate for SECONDS."),
                                            QStringLiteral("SECONDS"));
    const QCommandLineOption preloadOption(QStringLiteral("preload"),
                                           QStringLiteral("MB in the console before the line rate."),
                                           QStringLiteral("MB"), QStringLiteral("100"));
    const QCommandLineOption compareOption(QStringLiteral("compare"),
                                           QStringLiteral("Flood MB into cat, GTKTerm and the console."),
                                           QStringLiteral("MB"));
    const QCommandLineOption lineEndsOption(QStringLiteral("line-ends"),
                                            QStringLiteral("Memory for MB of bare line ends."),
                                            QStringLiteral("MB"));
    const QCommandLineOption accessibleOption(QStringLiteral("accessible"),
                                              QStringLiteral("Flood with assistive technology listening."));
    const QCommandLineOption commandsOption(QStringLiteral("commands"),
                                            QStringLiteral("Commands sent meanwhile, their marks hidden."));
    const QCommandLineOption notesOption(
        QStringLiteral("notes"), QStringLiteral("Commands sent meanwhile and marked, arrival times shown."));
    parser.addOptions({floodOption, viewOption, lineRateOption, preloadOption, compareOption, lineEndsOption,
                       accessibleOption, commandsOption, notesOption});
    parser.process(app);
    g_notes = parser.isSet(notesOption);
    g_commands = g_notes || parser.isSet(commandsOption);
    if (parser.isSet(accessibleOption))
        listenAsAssistiveTechnology();
    if (parser.isSet(compareOption))
        return compare(parser.value(compareOption).toLongLong());
    if (parser.isSet(lineEndsOption))
        return lineEnds(parser.value(lineEndsOption).toLongLong());
    if (parser.isSet(lineRateOption))
        return lineRate(parser.value(lineRateOption).toInt(), parser.value(preloadOption).toLongLong());
    if (parser.isSet(floodOption)) {
        flood(parser.value(floodOption).toLongLong(), parser.value(viewOption));
        return 0;
    }
    parser.showHelp(1);
}
