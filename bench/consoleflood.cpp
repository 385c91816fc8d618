// Floods a pseudo-terminal into the running window (headless) and reports what taking the bytes
// into the console costs: throughput from the first byte written to the pseudo-terminal's master
// until the window holds every byte and has painted the end, CPU per MB for each 10 MB, the longest
// gap between turns of the event loop, and memory. A second mode feeds the real line rate (11,520
// bytes a second in 64-byte pieces) into a console already holding a large flood and reports CPU.
//
// The same flood can be fed to a bare QPlainTextEdit instead of the window, to compare with Qt's
// own text view (appended per chunk, or once per frame).
//
// consoleflood --flood MB [--view window|plaintextedit|plaintextedit-frame]
// consoleflood --line-rate SECONDS [--preload MB]
//
// Google Benchmark repeats a function; a flood through the event loop is one long run whose cost
// has to be watched as it goes, so this is a plain program.
#include "common/dialogs.h"
#include "shell/consoletextview.h"
#include "shell/formprogram.h"
#include "shell/seriallink.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSerialPort>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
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

double statusMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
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
    QString showSaveFileName(QWidget *, const QString &, const QString &) override { return {}; }
    QString showOpenFileName(QWidget *, const QString &, const QString &) override { return {}; }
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
                                          size_t(std::min<qint64>(65536, text.size() - done)));
                if (n <= 0)
                    break;
                done += n;
            }
        });
    }

    void pace(QByteArray text, int pieceBytes, double bytesPerSecond)
    {
        m_thread = std::thread([=, this] {
            const auto start = Clock::now();
            for (qint64 done = 0; done < text.size(); done += pieceBytes) {
                std::this_thread::sleep_until(start +
                                              std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(done / bytesPerSecond)));
                if (::write(m_fd, text.constData() + done,
                            size_t(std::min<qint64>(pieceBytes, text.size() - done))) <= 0)
                    break;
            }
        });
    }

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_fd;
    std::thread m_thread;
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

// Watches the event loop while bytes come in: a precise timer whose longest interval is the
// longest time the loop was busy, and the thread's CPU at each 10 MB.
class Watch : public QObject {
public:
    Watch(const Receiver &receiver, std::chrono::milliseconds tick)
        : m_receiver(receiver)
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
    double cpu() const { return m_cpuAtEnd - m_cpuAtStart; }
    double longestGapMs() const { return seconds(m_longestGap) * 1000; }
    double longestGapAtMB() const { return double(m_longestGapAt) / kMB; }
    const QList<double> &segmentCpu() const { return m_segmentCpu; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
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

int flood(qint64 megabytes, const QString &kind)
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
    watch.start(total);
    writer.flood(std::move(text));
    watch.waitForEnd();
    writer.join();
    const double peak = statusMB("VmHWM:") - (withText - baseline);

    std::printf("flood %lld MB into %s\n", megabytes, qPrintable(kind));
    std::printf("  throughput          %.1f MB/s (%.2f s to the end shown)\n",
                double(total) / kMB / watch.elapsed(), watch.elapsed());
    std::printf("  CPU                 %.1f ms/MB overall\n", watch.cpu() * 1000 / (double(total) / kMB));
    std::printf("  CPU per MB by 10 MB ");
    const QList<double> &segments = watch.segmentCpu();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const double mb = double(std::min<qint64>(kSegment, total - i * kSegment)) / kMB;
        std::printf(" %.1f", segments.at(i) * 1000 / mb);
    }
    std::printf(" ms/MB\n");
    if (segments.size() > 1)
        std::printf("  last / first 10 MB  %.2f\n", segments.last() / segments.first());
    std::printf("  chunks              %lld, %.0f bytes each on average\n", receiver->chunks(),
                double(total) / double(std::max<qint64>(1, receiver->chunks())));
    std::printf("  longest loop gap    %.1f ms, ending at %.1f MB\n", watch.longestGapMs(),
                watch.longestGapAtMB());
    std::printf("  memory              idle %.0f MB, peak %.0f MB: %.2f x received above idle\n", baseline,
                peak, (peak - baseline) / (double(total) / kMB));
    return 0;
}

int lineRate(int durationSeconds, qint64 preloadMB)
{
    Pty pty;
    WindowReceiver receiver(pty.path);
    settle(500);
    {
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
    Watch watch(receiver, std::chrono::milliseconds(100));
    Writer writer(pty.master);
    watch.start(before + total);
    writer.pace(floodText(total), kPiece, kLineRate);
    watch.waitForEnd();
    writer.join();
    std::printf("line rate: %.0f B/s in %d-byte pieces for %d s, %lld MB already in the console\n", kLineRate,
                kPiece, durationSeconds, preloadMB);
    std::printf("  CPU                 %.2f %% of one core\n", watch.cpu() / watch.elapsed() * 100);
    std::printf("  longest loop gap    %.1f ms\n", watch.longestGapMs());
    std::printf("  memory peak         %.0f MB\n", statusMB("VmHWM:"));
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    parser.addOptions({floodOption, viewOption, lineRateOption, preloadOption});
    parser.process(app);
    if (parser.isSet(lineRateOption))
        return lineRate(parser.value(lineRateOption).toInt(), parser.value(preloadOption).toLongLong());
    if (parser.isSet(floodOption))
        return flood(parser.value(floodOption).toLongLong(), parser.value(viewOption));
    parser.showHelp(1);
}
