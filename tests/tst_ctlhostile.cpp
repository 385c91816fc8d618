// vardexctl against what others control: a shared reports folder, a full disk or a reader that
// stops reading, a code file that is no file, a controller that sends terminal escapes or floods
// the line. The real program, against the simulator and pseudo-terminals.
#include "chart/csvrecorder.h"
#include "line/interruption.h"
#include "line/standardoutput.h"
#include "ctlprocess.h"
#include "pseudoterminal.h"
#include "simfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

// A status block as the controller sends it, its first reading given.
QByteArray statusBlock(const QByteArray &first)
{
    QByteArrayList fields{first};
    for (int i = 1; i < 29; ++i)
        fields.append(QByteArray::number(i % 2));
    return '!' + fields.join('\x1e') + "@@@@\r\n";
}

// A settings dump whose version and name hold what a terminal would act on.
QByteArray hostileDump()
{
    QByteArrayList fields;
    for (int i = 0; i < 42; ++i)
        fields.append(QByteArray::number(i));
    fields[0] = "FW\x1b[5m2";
    fields[6] = "Nazwa\x1b]0;x\x07";
    return '*' + fields.join('\x1e') + "####\r\n";
}

// A pseudo-terminal in raw mode as vardexctl's standard output: what a terminal would be shown.
class TerminalOutput {
public:
    TerminalOutput()
    {
        int slave = -1;
        if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
        ::close(slave);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~TerminalOutput() { ::close(m_master); }
    QString slavePath() const { return m_slavePath; }
    QByteArray shown()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            m_shown.append(buffer, n);
        return m_shown;
    }

private:
    int m_master = -1;
    QString m_slavePath;
    QByteArray m_shown;
};

// Built with AddressSanitizer (the sanitizer run), vardexctl's resident size is mostly the
// sanitizer's: its quarantine keeps freed blocks by the hundred megabytes. The bounds on it are
// checked in the normal build; the sanitizer run still drives the same floods for what it finds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnResidentSize = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnResidentSize = false;
#else
constexpr bool kOwnResidentSize = true;
#endif
#else
constexpr bool kOwnResidentSize = true;
#endif

qint64 statusKb(qint64 pid, const char *key)
{
    const QByteArray status = contents(QStringLiteral("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf(QByteArray(key) + ':');
    if (at < 0)
        return -1;
    return status.mid(at + qstrlen(key) + 1, 32).trimmed().split(' ').first().toLongLong();
}

} // namespace

class CtlHostileTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void reportNameTakenGivesWay();
    void reportsFolderCheckedBeforeAnyDevice_data();
    void reportsFolderCheckedBeforeAnyDevice();
    void fullStandardOutput_data();
    void fullStandardOutput();
    void watchEndsOnAWholeRow();
    void blockedOutputEndsAtASignal_data();
    void blockedOutputEndsAtASignal();
    void outputWithRoomGoesOutThoughASignalWaits();
    void codeFile_data();
    void codeFile();
    void controllerTextShownVisibly_data();
    void controllerTextShownVisibly();
    void jsonEscapesWhatATerminalWouldObey();
    void watchRowsShowControlsVisibly();
    void relativeDeviceAndPolishReasons();
    void memoryFlatOverManyStatusBlocks();
    void floodDuringApplyStaysSmall();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const char *name) const { return m_dir->filePath(QString::fromUtf8(name)); }
    // A profile read from the simulator, its URL changed so that applying it writes one field.
    QString profileOf(SimProcess &sim);
};

void CtlHostileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString CtlHostileTest::profileOf(SimProcess &sim)
{
    const QString file = path("profil.json");
    if (!QFile::exists(file)) {
        const CtlRun run = runCtl({"read", "-d", sim.devicePath(), "-o", file});
        if (run.status != 0)
            return {};
        QJsonObject document = QJsonDocument::fromJson(contents(file)).object();
        QJsonObject values = document[QStringLiteral("fields")].toObject();
        values[QStringLiteral("HTTPURL")] = QStringLiteral("http://nowy.example/v.php");
        document[QStringLiteral("fields")] = values;
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        out.write(QJsonDocument(document).toJson());
    }
    return file;
}

// A report's name planted in a shared folder, as a link to the user's file or as a file: neither
// is written through or over; the report takes the next free name, for its owner only.
void CtlHostileTest::reportNameTakenGivesWay()
{
    SimProcess sim;
    const QString profile = profileOf(sim);
    QVERIFY(!profile.isEmpty());
    const QString victim = path("victim");
    writeFile(victim, "keep me", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString report = path("raport.json");
    QVERIFY(QFile::link(victim, report));

    CtlRun run = runCtl({"apply", "-d", sim.devicePath(), profile, "--report", report});
    EXPECT_STATUS(run, 0);
    QCOMPARE(contents(victim), QByteArray("keep me"));
    const QString second = path("raport-2.json");
    QVERIFY2(run.err.contains(QStringLiteral("raport zapisano jako %1").arg(second).toUtf8()), run.err.constData());
    QCOMPARE(QJsonDocument::fromJson(contents(second))[QStringLiteral("format")].toString(),
             QStringLiteral("VardexTools-profile-report"));
    QCOMPARE(QFile::permissions(second) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(QFileInfo(report).isSymLink());
}

void CtlHostileTest::reportsFolderCheckedBeforeAnyDevice_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("where"); // under the test's folder; "plik" is a regular file
    QTest::addRow("apply, report in a file's place") << "apply" << "--report" << "plik/raport.json";
    QTest::addRow("bench, reports folder is a file") << "bench" << "--reports" << "plik";
    QTest::addRow("bench, below a file") << "bench" << "--reports" << "plik/raporty";
}

// A folder that cannot take the report fails the command before the controller hears anything.
void CtlHostileTest::reportsFolderCheckedBeforeAnyDevice()
{
    QFETCH(QString, command);
    QFETCH(QString, option);
    QFETCH(QString, where);
    SimProcess sim;
    const QString profile = profileOf(sim);
    QVERIFY(!profile.isEmpty());
    writeFile(path("plik"), "x", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Pty pty;
    QProcess process;
    QVERIFY(startCtl(process, {command, "-d", pty.slavePath(), profile, option, m_dir->filePath(where)}));
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 2);
    QVERIFY2(run.err.contains("Nie można zapisywać w folderze"), run.err.constData());
    QCOMPARE(pty.readWritten(100), QByteArray());
}

void CtlHostileTest::fullStandardOutput_data()
{
    QTest::addColumn<QStringList>("arguments"); // -d added
    QTest::addRow("read") << QStringList{"read"};
    QTest::addRow("status") << QStringList{"status"};
    QTest::addRow("status --json") << QStringList{"status", "--json"};
    QTest::addRow("compare --json") << QStringList{"compare", "--json", "--all"};
    QTest::addRow("send") << QStringList{"send", "version"};
    QTest::addRow("--help") << QStringList{"--help"};
}

// Standard output on a full device: status 4 with the system's reason in Polish, never 0.
void CtlHostileTest::fullStandardOutput()
{
    QFETCH(QStringList, arguments);
    SimProcess sim;
    if (arguments.first() == QLatin1String("compare"))
        arguments.insert(1, profileOf(sim));
    if (!arguments.first().startsWith(u'-'))
        arguments << "-d" << sim.devicePath();
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    QVERIFY(startCtl(process, arguments));
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 4);
    QCOMPARE(run.err, QByteArray("vardexctl: Nie można pisać na standardowe wyjście: brak miejsca na dysku.\n"));
}

// status --watch into a file that cannot grow (a file size limit, as a full disk): the watch stops
// at the first row that does not fit, and the file ends on the last whole row.
void CtlHostileTest::watchEndsOnAWholeRow()
{
    SimProcess sim;
    const QString file = path("odczyty.csv");
    QProcess process;
    process.setStandardOutputFile(file);
    process.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QVERIFY(startCtl(process, {"status", "--watch", "0.2", "-d", sim.devicePath()}));
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 4);
    QVERIFY2(run.err.endsWith("Nie można pisać na standardowe wyjście: plik jest za duży.\n"), run.err.constData());
    const QByteArray written = contents(file);
    QVERIFY2(written.startsWith(CsvRecorder::header()), written.constData());
    QVERIFY2(written.endsWith("\r\n"), written.constData());
    const QList<QByteArray> rows = written.mid(CsvRecorder::header().size()).chopped(2).split('\n');
    QVERIFY(rows.size() >= 2);
    for (const QByteArray &row : rows)
        QCOMPARE(row.count(','), 32);
}

void CtlHostileTest::blockedOutputEndsAtASignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGINT") << SIGINT;
    QTest::addRow("SIGTERM") << SIGTERM;
}

// A reader that stops reading holds the program in a write; Ctrl+C or SIGTERM still ends it.
void CtlHostileTest::blockedOutputEndsAtASignal()
{
    QFETCH(int, signal);
    const QString fifo = path("wyjscie");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    Pty pty;
    QProcess process;
    process.setStandardOutputFile(fifo);
    QVERIFY(startCtl(process, {"send", "-d", pty.slavePath(), "--settle", "50", "version"}));
    QCOMPARE(pty.waitForWritten(9), QByteArray("version\r\n"));
    pty.write(QByteArray("0123456789abcdef").repeated(16 * 1024) + "\r\n");
    QTRY_VERIFY_WITH_TIMEOUT([reader] {
        int pending = 0;
        return ::ioctl(reader, FIONREAD, &pending) == 0 && pending >= 32 * 1024; // the pipe is full, near enough
    }(), 5000);
    QTest::qWait(100);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), signal);
    // Ends at once; the bound only tells that from hanging for good, on a loaded machine too.
    const CtlRun run = finishCtl(process, 5000);
    EXPECT_STATUS(run, 130);
    QVERIFY2(run.err.contains("Przerwano"), run.err.constData());
}

// Ctrl+C that comes just as a line is printed (the bench's verdict of a unit) stops the program
// after the line, never in place of it: the signal only frees a write that cannot go on.
void CtlHostileTest::outputWithRoomGoesOutThoughASignalWaits()
{
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    QCOMPARE(::pthread_sigmask(SIG_BLOCK, &interrupt, nullptr), 0);
    Interruption watcher;
    QVERIFY(Interruption::signalDescriptor() >= 0);
    int pipeFds[2];
    QCOMPARE(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    QCOMPARE(::dup2(pipeFds[1], STDOUT_FILENO), STDOUT_FILENO);
    QCOMPARE(::dup2(pipeFds[1], STDERR_FILENO), STDERR_FILENO);
    ::close(pipeFds[1]);
    QCOMPARE(::raise(SIGINT), 0); // blocked: it waits on the watcher's descriptor
    const StandardOutput::Written written = StandardOutput::write("12:00:00 u03 /dev/unit3: PASS\n");
    StandardOutput::writeError("\a");
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    QCOMPARE(written, StandardOutput::Written::Done);
    QByteArray arrived(64, '\0');
    const ssize_t size = ::read(pipeFds[0], arrived.data(), size_t(arrived.size()));
    ::close(pipeFds[0]);
    QCOMPARE(arrived.left(qMax<ssize_t>(size, 0)), QByteArray("12:00:00 u03 /dev/unit3: PASS\n\a"));
    // The signal is still there for the event loop to take.
    QVERIFY(!Interruption::requested());
    Interruption::takeSignals();
    QVERIFY(Interruption::requested());
}

void CtlHostileTest::codeFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("locked"); // the controller asks for the code
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("notSaid");
    QTest::addRow("named pipe") << "fifo" << true << 6 << "to potok nazwany (FIFO), a nie zwykły plik" << "";
    QTest::addRow("folder") << "folder" << true << 6 << "to folder, a nie zwykły plik" << "Unknown";
    QTest::addRow("device") << "device" << true << 6 << "to plik urządzenia, a nie zwykły plik" << "";
    QTest::addRow("missing") << "missing" << false << 6 << "nie ma takiego pliku ani folderu" << "No such";
    QTest::addRow("others may read it, asked") << "0644" << true << 0 << "mogą czytać inni użytkownicy (prawa 0644)" << "";
    QTest::addRow("others may read it, never asked") << "0644" << false << 0 << "" << "Ostrzeżenie";
    QTest::addRow("owner only, asked") << "0600" << true << 0 << "" << "Ostrzeżenie";
}

// The code file is never waited on, refused unless a regular file, read only when the controller
// asks, and a warning comes when others may read it.
void CtlHostileTest::codeFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, locked);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QString, notSaid);
    QString file = path("kod");
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(file));
    else if (kind == QLatin1String("device"))
        file = QStringLiteral("/dev/zero");
    else if (kind != QLatin1String("missing"))
        writeFile(file, "4321\n",
                  kind == QLatin1String("0644") ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    SimProcess sim(locked ? QStringList{"--code", "4321"} : QStringList{});
    QProcess process;
    QVERIFY(startCtl(process, {"send", "-d", sim.devicePath(), "--code-file", file, "name?"}));
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, status);
    if (!said.isEmpty())
        QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
    if (!notSaid.isEmpty())
        QVERIFY2(!run.err.contains(notSaid.toUtf8()), run.err.constData());
    if (status == 0)
        QCOMPARE(run.out, QByteArray("name=Kotłownia\r\n"));
}

void CtlHostileTest::controllerTextShownVisibly_data()
{
    QTest::addColumn<bool>("raw");
    QTest::addColumn<bool>("terminal"); // standard output a terminal, or a file
    QTest::addRow("terminal") << false << true;
    QTest::addRow("file") << false << false;
    QTest::addRow("--raw into a file") << true << false;
}

// What the controller answers reaches the user's terminal with its controls shown, never acted on:
// a window title (OSC), colours, a clear screen, a C1 CSI, a bidi override, a lone CR, DEL, a byte
// that is not UTF-8. --raw gives the bytes as they came.
void CtlHostileTest::controllerTextShownVisibly()
{
    QFETCH(bool, raw);
    QFETCH(bool, terminal);
    const QByteArray answer = "\x1b]0;przejete\x07\x1b[31m\x1b[2J\xc2\x9b" "6n\xe2\x80\xae" "cba\r\n"
                              "Kotłownia\tok\nnad\rpisane\x7f\xff\r\n";
    Pty pty;
    TerminalOutput screen;
    const QString file = path("wyjscie.txt");
    QProcess process;
    process.setStandardOutputFile(terminal ? screen.slavePath() : file);
    QStringList arguments{"send", "-d", pty.slavePath(), "--settle", "100", "version"};
    if (raw)
        arguments << "--raw";
    QVERIFY(startCtl(process, arguments));
    QCOMPARE(pty.waitForWritten(9), QByteArray("version\r\n"));
    pty.write(answer);
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 0);
    const QByteArray shown = terminal ? screen.shown() : contents(file);
    QCOMPARE(shown, raw ? answer
                        : QByteArray("\\x1b]0;przejete\\x07\\x1b[31m\\x1b[2J\\u009b6n\\u202ecba\r\n"
                                     "Kotłownia\\x09ok\nnad\\x0dpisane\\x7f\\xff\r\n"));
}

// --json gives the answer whole, with every control escaped in the JSON text (the C0 ones by the
// writer, C1 and bidirectional overrides as \u escapes too).
void CtlHostileTest::jsonEscapesWhatATerminalWouldObey()
{
    const QByteArray answer = "\x1b[2J\xc2\x9b" "6n\xe2\x80\xae" "cba\xe2\x81\xa6\r\n";
    Pty pty;
    QProcess process;
    QVERIFY(startCtl(process, {"send", "-d", pty.slavePath(), "--settle", "100", "--json", "version"}));
    QCOMPARE(pty.waitForWritten(9), QByteArray("version\r\n"));
    pty.write(answer);
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.contains(R"("\u001b[2J\u009b6n\u202ecba\u2066\r\n")"), run.out.constData());
    QCOMPARE(QJsonDocument::fromJson(run.out).array().at(0)[QStringLiteral("answer")].toString(),
             QString::fromUtf8(answer));
}

// The same for the readings status prints: once, as the status grid draws controls, and watched,
// as escapes in the CSV rows.
void CtlHostileTest::watchRowsShowControlsVisibly()
{
    const QByteArray hostile = "\x1b]2;x\x07\xc2\x9b" "2J";
    Pty pty;
    TerminalOutput screen;
    QProcess once;
    once.setStandardOutputFile(screen.slavePath());
    QVERIFY(startCtl(once, {"status", "-d", pty.slavePath()}));
    QCOMPARE(pty.waitForWritten(9), QByteArray("inpread\r\n"));
    pty.write(statusBlock(hostile));
    CtlRun run = finishCtl(once);
    EXPECT_STATUS(run, 0);
    const QByteArray shown = screen.shown();
    QVERIFY2(shown.startsWith("Vin (ADC)     ␛]2;x␇\xef\xbf\xbd" "2J\n"), shown.constData());

    QProcess watch;
    QVERIFY(startCtl(watch, {"status", "-d", pty.slavePath(), "--watch", "0.2"}));
    QCOMPARE(pty.waitForWritten(9), QByteArray("setread\r\n"));
    pty.write(hostileDump());
    QCOMPARE(pty.waitForWritten(9), QByteArray("inpread\r\n"));
    pty.write(statusBlock(hostile));
    QTRY_VERIFY_WITH_TIMEOUT(watch.peek(1 << 16).count('\n') >= 2, 5000);
    interruptCtl(watch);
    run = finishCtl(watch);
    EXPECT_STATUS(run, 0);
    const QByteArray row = run.out.mid(CsvRecorder::header().size());
    QVERIFY2(row.contains(",\\x1b]2;x\\x07\\u009b2J,"), row.constData());
    QVERIFY2(row.contains(",Nazwa\\x1b]0;x\\x07,FW\\x1b[5m2\r\n"), row.constData());
    QVERIFY(!run.out.contains('\x1b') && !run.out.contains('\x07'));
}

// -d with a name in the current folder (a simulator's link) is that file, not one under /dev; a
// device that cannot be opened is said in Polish, the system's reason included.
void CtlHostileTest::relativeDeviceAndPolishReasons()
{
    SimProcess sim({"--link", path("simB")});
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    QVERIFY(startCtl(process, {"send", "-d", "simB", "name?"}));
    CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 0);
    QCOMPARE(run.out, QByteArray("name=Kotłownia\r\n"));

    QProcess missing;
    missing.setWorkingDirectory(m_dir->path());
    QVERIFY(startCtl(missing, {"send", "-d", "simC", "name?"}));
    run = finishCtl(missing);
    EXPECT_STATUS(run, 3);
    QCOMPARE(run.err, QByteArray("vardexctl: Nie można otworzyć urządzenia simC.\nNie ma takiego urządzenia.\n"));

    // A name holding an escape is told with the escape shown.
    run = runCtl({"send", "-d", "/tmp/sim\x1b]0;x\x07", "name?"});
    EXPECT_STATUS(run, 3);
    QVERIFY2(run.err.startsWith("vardexctl: Nie można otworzyć urządzenia /tmp/sim\\x1b]0;x\\x07."), run.err.constData());
}

// A day of status --watch, compressed: 100,000 status blocks as fast as the line takes them. What
// vardexctl holds does not grow with what it has read.
void CtlHostileTest::memoryFlatOverManyStatusBlocks()
{
    Pty pty;
    QProcess watch;
    QVERIFY(startCtl(watch, {"status", "-d", pty.slavePath(), "--watch", "0.2", "--json", "--timeout", "30"}));
    QCOMPARE(pty.waitForWritten(9), QByteArray("inpread\r\n"));
    qint64 sent = 0;
    // Floods up to total blocks, then answers with marker until a row shows it: by then every
    // block before it has been read.
    const auto floodUntil = [&](qint64 total, const QByteArray &marker) {
        QByteArray burst;
        for (; sent < total; ++sent) {
            burst += statusBlock(QByteArray::number(sent));
            if (burst.size() > (1 << 20) || sent + 1 == total) {
                pty.write(burst);
                burst.clear();
            }
        }
        const QByteArray shown = "\"" + marker + "\"";
        for (const QDeadlineTimer deadline(60000); !watch.peek(1 << 24).contains(shown) && !deadline.hasExpired();) {
            pty.write(statusBlock(marker));
            QTest::qWait(100);
        }
        return watch.peek(1 << 24).contains(shown);
    };
    QVERIFY(floodUntil(10000, "MID"));
    const qint64 early = statusKb(watch.processId(), "VmHWM");
    QVERIFY(floodUntil(100000, "END"));
    const qint64 late = statusKb(watch.processId(), "VmHWM");
    interruptCtl(watch);
    EXPECT_STATUS(finishCtl(watch), 0);
    qInfo("peak resident size after 10,000 status blocks: %lld kB, after 100,000: %lld kB", early, late);
    QVERIFY(early > 0);
    if (kOwnResidentSize)
        QVERIFY2(late - early < 2048, qPrintable(QStringLiteral("grew by %1 kB").arg(late - early)));
}

// Runs vardexctl to its end and follows its peak resident size (kB), which only grows: the last
// reading before it ends is its peak over the run, give or take the last few milliseconds.
long peakOfRun(const QStringList &arguments, CtlRun &run)
{
    QProcess process;
    if (!startCtl(process, arguments))
        return -1;
    long peak = -1;
    for (const QDeadlineTimer deadline(60000); process.state() != QProcess::NotRunning && !deadline.hasExpired();) {
        peak = std::max<long>(peak, long(statusKb(process.processId(), "VmHWM")));
        QTest::qWait(5);
    }
    run = finishCtl(process);
    return peak;
}

// A controller flooding the line (100 MB of noise) while apply writes and verifies: the peak
// resident size stays under 64 MB, and the write is still confirmed. While send waits for the end
// of an answer, the flood is told for what it is, and memory stays as small.
void CtlHostileTest::floodDuringApplyStaysSmall()
{
    SimProcess sim({"--flood-after-command", "httpurl", "--flood-bytes", "100000000"});
    const QString profile = profileOf(sim);
    QVERIFY(!profile.isEmpty());
    CtlRun run;
    long peak = peakOfRun({"apply", "-d", sim.devicePath(), profile}, run);
    qInfo("peak resident size of apply under a 100 MB flood: %ld kB", peak);
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.contains("potwierdzone"), run.out.constData());
    QVERIFY2(peak > 0 && (peak < 64 * 1024 || !kOwnResidentSize), qPrintable(QStringLiteral("%1 kB").arg(peak)));

    SimProcess talker({"--flood-after-command", "version", "--flood-bytes", "100000000"});
    peak = peakOfRun({"send", "-d", talker.devicePath(), "version"}, run);
    qInfo("peak resident size of send under a 100 MB flood: %ld kB", peak);
    EXPECT_STATUS(run, 5);
    QVERIFY2(run.err.contains("nadaje bez przerwy"), run.err.constData());
    QVERIFY(run.out.isEmpty());
    QVERIFY2(peak > 0 && (peak < 64 * 1024 || !kOwnResidentSize), qPrintable(QStringLiteral("%1 kB").arg(peak)));
}

QTEST_GUILESS_MAIN(CtlHostileTest)
#include "tst_ctlhostile.moc"
