// The window under load and faults, on a pseudo-terminal controller: megabytes of garbage in
// random pieces, the device vanishing with and without a dialog up, a device held by another
// program, a console saved where it cannot be written.
#include "windowfixture.h"

#include "controller.h"
#include "core/replyinterpreter.h"
#include "control/statuspanel.h"
#include "consoleview/consoletextview.h"
#include "link/seriallink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <unistd.h>

using Kind = ScriptedDialogs::Kind;

namespace {

const QString kConnectQuestion =
    QStringLiteral("Nie ustanowiono połączenia z urządzeniem, czy chcesz ustanowić połączenie?");

// Set in a child copy of this test program: it opens the device named and holds it until its
// standard input closes, standing in for a second program that has the device.
constexpr const char *kHoldPortVariable = "VARDEX_TEST_HOLD_PORT";

qsizetype stressBytes()
{
    bool ok = false;
    const qsizetype megabytes = qEnvironmentVariableIntValue("VARDEX_STRESS_MB", &ok);
    return (ok && megabytes > 0 ? megabytes : 50) * 1024 * 1024;
}

// Noise as a controller on a bad day sends it: NUL, bytes that are not UTF-8, lone CR, the
// characters that start and end the structured replies, RS, and text between.
class NoiseSource {
public:
    explicit NoiseSource(quint32 seed)
        : m_random(seed)
    {
    }

    QByteArray next(qsizetype size)
    {
        static const QByteArray pieces[] = {
            QByteArray("\0", 1), "\xff", "\xc5", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80", "\xc5\xbc\xc3\xb3",
            "\r", "\n", "\r\n", "*", "####", "\x1e", "!", "@@@@", "^", "&&&&", "---", "-",
            "name=Vardex", "OK", "\"internet\",\"\",\"\"",
        };
        QByteArray out;
        out.reserve(size + 8);
        while (out.size() < size) {
            if (m_random.bounded(3) == 0) {
                out += pieces[m_random.bounded(int(std::size(pieces)))];
            } else {
                const int run = 1 + m_random.bounded(12);
                for (int i = 0; i < run; ++i)
                    out += char(m_random.bounded(256));
            }
        }
        out.truncate(size);
        return out;
    }

    // Mostly small pieces, now and then a large one, as reads of a serial line come.
    qsizetype chunkSize() { return 1 + m_random.bounded(qint64(1) << m_random.bounded(17)); }
    bool coinToss() { return m_random.bounded(2) == 0; }

private:
    QRandomGenerator m_random;
};

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QLabel *statusLabel(const WindowFixture &f)
{
    return f.widget<QLabel>(QStringLiteral("Status"));
}

void verifyDisconnectedShown(const WindowFixture &f)
{
    QVERIFY(!f.window->isConnected());
    QCOMPARE(statusLabel(f)->text(), QStringLiteral("Status: rozłączono"));
    QCOMPARE(statusLabel(f)->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// The device is back under a new name: the user types it and opens the port; a command reaches it.
void verifyReopenWorks(WindowFixture &f, Pty &device)
{
    f.type(QStringLiteral("ComBox"), device.slavePath());
    f.click(QStringLiteral("OpenComBtn"));
    QVERIFY(f.window->isConnected());
    QCOMPARE(statusLabel(f)->text(), QStringLiteral("Status: połączono"));
    f.showPage(TFormProgram::kPageConsole);
    f.click(QStringLiteral("uptime"));
    QCOMPARE(device.readWritten(), QByteArray("uptime\r\n"));
    const qsizetype before = f.window->consoleBuffer().size();
    device.write("up 5 min\r\n");
    QVERIFY(f.waitForConsole(before + 10));
    QVERIFY(f.window->consoleBuffer().bytes().endsWith("up 5 min\r\n"));
}

// vardex-sim in a child process; it prints its device path on its first line.
class SimulatorProcess {
public:
    explicit SimulatorProcess(const QStringList &options)
    {
        m_process.start(QStringLiteral(VARDEX_SIM_PATH), options);
        if (m_process.waitForReadyRead(20'000))
            m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~SimulatorProcess()
    {
        m_process.closeWriteChannel(); // its cue to end
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    QString path() const { return m_path; }
    // With the event loop running, so that the program under test goes on meanwhile.
    bool waitForVanish()
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 20'000);
    }

private:
    QProcess m_process;
    QString m_path;
};

// Ten minutes of the refresh, one tick a second.
constexpr int kTenMinutesOfTicks = 600;

// Switches the automatic refresh on with the port open, on "Panel Kontroli", and takes its timer
// out of real time: the test ticks it by hand.
StatusPanel *autoRefreshOn(WindowFixture &f)
{
    auto *panel = f.window->findChild<StatusPanel *>();
    if (!panel || !f.openPort())
        return nullptr;
    f.showPage(TFormProgram::kPageControlPanel);
    f.click(f.widget<QCheckBox>("AutoRefresh"));
    f.widget<QTimer>("TimerAutoRefresh")->setInterval(std::chrono::hours(24));
    (void)f.pty.waitForWritten(18); // the page's own requests
    return f.widget<QTimer>("TimerAutoRefresh")->isActive() ? panel : nullptr;
}

// What the window holds besides the console: its objects, windows, history and dialogs.
struct Footprint {
    qsizetype objects = 0;
    qsizetype topLevelWidgets = 0;
    int history = 0;
    qsizetype dialogs = 0;
    bool operator==(const Footprint &) const = default;
};

Footprint footprint(const WindowFixture &f)
{
    return {f.window->findChildren<QObject *>().size(), QApplication::topLevelWidgets().size(),
            f.widget<QComboBox>(QStringLiteral("ComboBox"))->count(), f.dialogs.shown().size()};
}

int holdPort(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SerialLink link;
    const QString path = qEnvironmentVariable(kHoldPortVariable);
    if (link.open(path)) {
        ::write(STDOUT_FILENO, "failed\n", 7);
        return 1;
    }
    ::write(STDOUT_FILENO, "held\n", 5);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

} // namespace

class ReliabilityTest : public QObject {
    Q_OBJECT
private slots:
    void noByteLostUnderNoise();
    void unplugWhileDataFlows();
    void simulatorVanishesMidAnswer();
    void unplugWhileHandlerDialogIsUp();
    void unplugWhileLoginBoxIsUp();
    void busyDeviceInThisProcess();
    void busyDeviceHeldByAnotherProgram();
    void autoRefreshWithPortClosedAsksOneQuestionAtATime();
    void autoRefreshTenMinutesGrowsOnlyTheConsole();
    void saveWhereItCannotBeWritten_data();
    void saveWhereItCannotBeWritten();
};

void ReliabilityTest::noByteLostUnderNoise()
{
    const qsizetype total = stressBytes();
    const quint32 seed = qEnvironmentVariableIsSet("VARDEX_STRESS_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VARDEX_STRESS_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("%lld bytes of noise, seed %u (VARDEX_STRESS_SEED replays it)", qlonglong(total), seed);

    WindowFixture f;
    QVERIFY(f.openPort());
    // Everything the console shows beside the bytes is on: arrival times, commands sent, following
    // paused, a search counting its matches. None of it may reach the bytes.
    f.window->show();
    auto *view = f.widget<ConsoleTextView>("Memo");
    view->setTimesShown(true);
    view->setFollowPaused(true);
    view->findAction()->trigger();
    f.widget<QLineEdit>("FindText")->setText(QStringLiteral("OK"));
    auto *entry = f.widget<QComboBox>("ComboBox");
    NoiseSource noise(seed);
    QCryptographicHash sent(QCryptographicHash::Sha256);
    QElapsedTimer clock;
    clock.start();
    qsizetype nextCommandAt = 0;
    for (qsizetype done = 0; done < total;) {
        const QByteArray chunk = noise.next(std::min(noise.chunkSize(), total - done));
        sent.addData(chunk);
        f.pty.write(chunk);
        done += chunk.size();
        if (done >= nextCommandAt) {
            entry->setEditText(QStringLiteral("name?"));
            f.click(QStringLiteral("SendBtn"));
            nextCommandAt += total / 8;
        }
        // Let the program read at whatever point the line happens to be.
        if (noise.coinToss())
            QCoreApplication::processEvents();
    }
    QVERIFY2(f.waitForConsole(total, 600'000), qPrintable(QString::number(f.window->consoleBuffer().size())));
    qInfo("received in %lld ms; %d dialogs answered on the way", qlonglong(clock.elapsed()),
          int(f.dialogs.shown().size()));
    QCOMPARE(f.window->consoleBuffer().size(), total);
    QCOMPARE(sha256(f.window->consoleBuffer().bytes()), sent.result().toHex());
    QVERIFY(f.window->isConnected());
    QVERIFY(f.pty.readWritten().startsWith("name?\rname?\r"));

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("konsola.txt"));
    f.dialogs.take();
    f.dialogs.chooseFile(name);
    f.chooseMenu(QStringLiteral("Tekst"), QStringLiteral("Zapisz do pliku"));
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
    QFile saved(name);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCryptographicHash savedHash(QCryptographicHash::Sha256);
    QVERIFY(savedHash.addData(&saved));
    QCOMPARE(saved.size(), total);
    QCOMPARE(savedHash.result().toHex(), sent.result().toHex());
    qInfo("whole run %lld ms", qlonglong(clock.elapsed()));
}

void ReliabilityTest::unplugWhileDataFlows()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    NoiseSource noise(7);
    QByteArray sent;
    for (int i = 0; i < 50; ++i) {
        const QByteArray chunk = noise.next(noise.chunkSize() % 4096 + 1);
        sent += chunk;
        f.pty.write(chunk);
        QCoreApplication::processEvents();
    }
    f.pty.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 5000));
    QTest::qWait(300); // late notifications of the dead device must not bring a second message
    QVERIFY(f.lossToldOnce());
    verifyDisconnectedShown(f);
    // What came before the device vanished is kept, in order, unchanged.
    QVERIFY(sent.startsWith(f.window->consoleBuffer().bytes()));

    Pty back;
    verifyReopenWorks(f, back);
}

void ReliabilityTest::simulatorVanishesMidAnswer()
{
    // The simulated controller goes away after 300 bytes of its settings dump, sent in pieces.
    constexpr qsizetype kBytesBeforeVanishing = 300;
    SimulatorProcess vanishing({QStringLiteral("--chunks"), QStringLiteral("--vanish-after-bytes"),
                                QString::number(kBytesBeforeVanishing)});
    QVERIFY(!vanishing.path().isEmpty());
    WindowFixture f;
    f.type(QStringLiteral("ComBox"), vanishing.path());
    QVERIFY(f.openPort());
    f.showPage(TFormProgram::kPageGeneral); // asks for the settings
    QVERIFY(vanishing.waitForVanish());
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 10'000));
    QTest::qWait(300);

    // Every byte it sent before it went is in the console, in order.
    // What reached the program before it went is in the console, in order and unchanged. (The
    // kernel drops what the pseudo-terminal still held when its far end closed, as a USB link
    // drops what was in flight: the tail may be shorter than what the simulator wrote.)
    const QByteArray received = f.window->consoleBuffer().bytes();
    QVERIFY(!received.isEmpty());
    QVERIFY(received.size() <= kBytesBeforeVanishing);
    QVERIFY(Controller().settingsDump().startsWith(received));
    QVERIFY(f.lossToldOnce());
    QVERIFY(f.awayNotice().contains(vanishing.path()));
    verifyDisconnectedShown(f);

    // Plugged in again: the window opens it and talks to it.
    SimulatorProcess back({});
    QVERIFY(!back.path().isEmpty());
    f.type(QStringLiteral("ComBox"), back.path());
    f.dialogs.take();
    f.click(QStringLiteral("OpenComBtn"));
    QVERIFY(f.window->isConnected());
    f.showPage(TFormProgram::kPageConsole);
    const qsizetype before = f.window->consoleBuffer().size();
    f.click(QStringLiteral("version"));
    QVERIFY(QTest::qWaitFor([&] { return f.window->consoleBuffer().size() > before
                                          && f.window->consoleBuffer().bytes().endsWith("\r\n"); }, 10'000));
    QVERIFY(f.dialogs.shown().isEmpty());
}

void ReliabilityTest::unplugWhileHandlerDialogIsUp()
{
    // The factory-reset question is up when the device vanishes; the user then answers Yes.
    WindowFixture f;
    QVERIFY(f.openPort());
    bool lostWhileAsked = false;
    f.dialogs.during([&] {
        f.pty.unplug();
        lostWhileAsked = QTest::qWaitFor([&] { return !f.window->isConnected(); }, 5000);
        QTest::qWait(200);
    });
    f.dialogs.answer(true);
    f.click(QStringLiteral("settingsreset"));
    QVERIFY(lostWhileAsked);
    QTest::qWait(200);
    const auto shown = f.dialogs.take();
    // The question and the command that could not go out; the loss is told beside them, once.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, Kind::Question);
    QCOMPARE(shown[1].kind, Kind::Error);
    QVERIFY(shown[1].text.startsWith(QStringLiteral("Nie udało się wysłać polecenia")));
    QVERIFY(f.lossToldOnce());
    QVERIFY(f.awayNotice().contains(f.pty.slavePath()));
    verifyDisconnectedShown(f);

    // The window still answers: the next command asks to connect again.
    f.dialogs.answer(false);
    f.click(QStringLiteral("uptime"));
    QCOMPARE(f.dialogs.take().size(), 1);

    Pty back;
    verifyReopenWorks(f, back);
}

void ReliabilityTest::unplugWhileLoginBoxIsUp()
{
    // The login prompt opens the code box from the receive path; the device vanishes while it is
    // up. The code typed then has nowhere to go: the loss is told once, the code not sent is told,
    // and the window recovers.
    WindowFixture f;
    QVERIFY(f.openPort());
    f.dialogs.during([&] {
        f.pty.unplug();
        (void)QTest::qWaitFor([&] { return !f.window->isConnected(); }, 5000);
        QTest::qWait(200);
    });
    f.dialogs.type(QStringLiteral("1234"));
    f.pty.write("----");
    QVERIFY(QTest::qWaitFor([&] { return f.dialogs.unanswered() == 0; }, 5000));
    QTest::qWait(300);
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("----"));
    QCOMPARE(f.dialogs.count(Kind::Text), 1);
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    QVERIFY(f.lossToldOnce());
    verifyDisconnectedShown(f);

    Pty back;
    verifyReopenWorks(f, back);
}

void ReliabilityTest::busyDeviceInThisProcess()
{
    // A second window on the same device: the device lock keeps it out (also for root, whom the
    // terminal's exclusive mode does not stop), and the first window keeps its connection.
    WindowFixture first;
    QVERIFY(first.openPort());
    ScriptedDialogs secondDialogs;
    TFormProgram second(secondDialogs, first.pty.slavePath());
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    auto *secondOpen = second.findChild<QPushButton *>(QStringLiteral("OpenComBtn"));
    WindowDriver::click(secondOpen);
    QVERIFY(!second.isConnected());
    QCOMPARE(secondDialogs.count(Kind::Error), 1);
    const QString error = secondDialogs.shown().first().text;
    QVERIFY2(error.startsWith(QStringLiteral("Could not open device ") + first.pty.slavePath() + u'\n'),
             qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("zajęte")), qPrintable(error));

    QVERIFY(first.window->isConnected());
    first.receive("still here\r\n");
    QCOMPARE(first.window->consoleBuffer().bytes(), QByteArray("still here\r\n"));
    first.click(QStringLiteral("uptime"));
    QCOMPARE(first.pty.readWritten(), QByteArray("uptime\r\n"));

    // Once the first lets go, the second gets it.
    first.click(QStringLiteral("OpenComBtn"));
    WindowDriver::click(secondOpen);
    QVERIFY(second.isConnected());
}

void ReliabilityTest::busyDeviceHeldByAnotherProgram()
{
    WindowFixture f;
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHoldPortVariable), f.pty.slavePath());
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(holder.waitForReadyRead(10'000));
    QCOMPARE(holder.readAll(), QByteArray("held\n"));

    f.dialogs.answer(true);
    f.click(QStringLiteral("uptime"));
    QVERIFY(!f.window->isConnected());
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    const QString error = f.dialogs.shown().last().text;
    QVERIFY2(error.contains(QStringLiteral("zajęte")), qPrintable(error));
    QCOMPARE(f.dialogs.count(Kind::Question), 1); // the guard does not ask again
    verifyDisconnectedShown(f);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10'000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(f.openPort());
}

void ReliabilityTest::autoRefreshWithPortClosedAsksOneQuestionAtATime()
{
    // The refresh is on and the user closes the port: the refresh ends there, and ten minutes of
    // ticks ask nothing. Ticked again, the one question comes from the box itself; a tick that
    // comes while it is up (as in its event loop) must not ask a second time on top of it.
    WindowFixture f;
    StatusPanel *panel = autoRefreshOn(f);
    QVERIFY(panel);
    f.click(QStringLiteral("OpenComBtn"));
    QVERIFY(!f.widget<QCheckBox>("AutoRefresh")->isChecked());
    for (int tick = 0; tick < kTenMinutesOfTicks; ++tick)
        panel->TimerAutoRefreshTimer();
    QCOMPARE(f.dialogs.shown().size(), 0);
    QVERIFY(!f.widget<QTimer>("TimerAutoRefresh")->isActive());
    QCOMPARE(f.pty.readWritten(50), QByteArray());

    // Ticked again and Yes: the port opens, and the first tick's request goes out, once.
    f.dialogs.during([panel] { panel->TimerAutoRefreshTimer(); });
    f.dialogs.answer(true);
    f.click(f.widget<QCheckBox>("AutoRefresh"));
    QCOMPARE(f.dialogs.shown().size(), 1);
    QCOMPARE(f.dialogs.shown().last().text, kConnectQuestion);
    QVERIFY(f.window->isConnected());
    QCOMPARE(f.pty.readWritten(50), QByteArray());
    panel->TimerAutoRefreshTimer();
    QCOMPARE(f.pty.readWritten(), QByteArray("inpread\r\n"));
}

void ReliabilityTest::autoRefreshTenMinutesGrowsOnlyTheConsole()
{
    // The refresh on for ten minutes of ticks against a simulated controller whose readings drift:
    // one request a tick, each answered and shown, and nothing but the console grows.
    WindowFixture f;
    Controller controller;
    StatusPanel *panel = autoRefreshOn(f);
    QVERIFY(panel);
    const auto tickAndAnswer = [&] {
        panel->TimerAutoRefreshTimer();
        const QByteArray request = f.pty.waitForWritten(9);
        QCOMPARE(request, QByteArray("inpread\r\n"));
        f.receive(controller.feed(request) + controller.advance(std::chrono::seconds(1)));
    };
    tickAndAnswer(); // whatever a first answer creates exists from here on
    f.window->statusBar()->clearMessage(); // the notice of the opening ends on a timer of its own
    const Footprint before = footprint(f);
    const qsizetype consoleBefore = f.window->consoleBuffer().size();
    for (int tick = 1; tick < kTenMinutesOfTicks && !QTest::currentTestFailed(); ++tick)
        tickAndAnswer();

    QCOMPARE(footprint(f), before);
    QVERIFY(f.dialogs.shown().isEmpty());
    QCOMPARE(f.pty.readWritten(50), QByteArray());
    QVERIFY(f.window->consoleBuffer().size() > consoleBefore);
    // The grid shows the last answer.
    const QList<Reply> replies = ReplyInterpreter().read(f.window->consoleBuffer().bytes());
    QVERIFY(!replies.isEmpty());
    const Reply &last = replies.last();
    QCOMPARE(last.kind, Reply::Kind::StatusBlock);
    QCOMPARE(f.widget<QTableWidget>("StringGrid1")->item(1, 1)->text(), QString::fromUtf8(last.fields.value(0)));
    QVERIFY(f.window->isConnected());
}

void ReliabilityTest::saveWhereItCannotBeWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("folder missing") << QStringLiteral("%1/nonexistent/konsola.txt");
    QTest::addRow("folder is a file") << QStringLiteral("%1/plik/konsola.txt");
    QTest::addRow("name is a folder") << QStringLiteral("%1/folder");
    QTest::addRow("system folder") << QStringLiteral("/proc/konsola.txt");
    if (::geteuid() != 0) // root writes into read-only folders anyway
        QTest::addRow("read-only folder") << QStringLiteral("%1/readonly/konsola.txt");
}

void ReliabilityTest::saveWhereItCannotBeWritten()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plik")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("readonly")),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    name.replace(QStringLiteral("%1"), dir.path());

    WindowFixture f;
    QVERIFY(f.openPort());
    const QByteArray received("abc\r\n\x00\xff", 7);
    f.receive(received);
    f.dialogs.chooseFile(name);
    f.chooseMenu(QStringLiteral("Tekst"), QStringLiteral("Zapisz do pliku"));
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    const QString error = f.dialogs.shown().last().text;
    QVERIFY2(error.contains(name), qPrintable(error));
    QCOMPARE(f.window->consoleBuffer().bytes(), received);
    QVERIFY(QFileInfo(name).isDir() || !QFileInfo::exists(name));
    QVERIFY(f.window->isConnected());
    QFile::setPermissions(dir.filePath(QStringLiteral("readonly")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                        | QFileDevice::ExeOwner);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kHoldPortVariable))
        return holdPort(argc, argv);
    QApplication app(argc, argv);
    ReliabilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reliability.moc"
