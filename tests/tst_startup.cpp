// The program's start: the command line is answered before any window exists, so help, the
// version and a mistyped option work on a console with no display at all.
#include "shell/commandline.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using Action = CommandLine::Action;

// Checks the command line at two levels, each driven by a table of rows. The parsing pair calls
// parseCommandLine in-process and compares the action and device it returns. The other pair runs
// the built program as a child process and compares its exit code and both output streams. Qt Test
// runs each _data function before the test of the same name, and QFETCH reads the columns back by
// name and type, so the two must agree.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void parsing_data();
    void parsing();
    void programAnswersWithoutDisplay_data();
    void programAnswersWithoutDisplay();
};

void StartupTest::parsing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("device");

    const QString fallback = QStringLiteral("/dev/ttyACM0");
    QTest::addRow("nothing") << QStringList{} << Action::Run << fallback;
    QTest::addRow("device") << QStringList{"/dev/ttyUSB3"} << Action::Run << "/dev/ttyUSB3";
    // "offscreen" must be consumed as the value of -platform. Counted as a device, it would make
    // two with "/dev/x", and the row would end in Fail like "two devices" below.
    QTest::addRow("Qt options pass") << QStringList{"-platform", "offscreen", "-style=Fusion", "-reverse",
                                                    "/dev/x"}
                                     << Action::Run << "/dev/x";
    QTest::addRow("device after --") << QStringList{"--", "-odd-name"} << Action::Run << "-odd-name";
    QTest::addRow("-h") << QStringList{"-h"} << Action::ShowHelp << fallback;
    QTest::addRow("--help-all") << QStringList{"--help-all"} << Action::ShowHelp << fallback;
    QTest::addRow("-v") << QStringList{"-v"} << Action::ShowVersion << fallback;
    QTest::addRow("unknown") << QStringList{"--bogus"} << Action::Fail << fallback;
    QTest::addRow("value missing") << QStringList{"-platform"} << Action::Fail << fallback;
    // A failed parse reports the fallback device, not "/dev/a", the first one given.
    QTest::addRow("two devices") << QStringList{"/dev/a", "/dev/b"} << Action::Fail << fallback;
}

void StartupTest::parsing()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, device);
    const CommandLine line = parseCommandLine(QStringList{"vardextools"} + arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.device, device);
    if (action == Action::Fail)
        QVERIFY2(line.output.startsWith(QStringLiteral("vardextools: ")) &&
                     line.output.contains(QStringLiteral("Użycie:")),
                 qPrintable(line.output));
}

void StartupTest::programAnswersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // An expected text need only occur somewhere in the output, but an empty one demands that the
    // stream be empty.
    QTest::addRow("--help") << QStringList{"--help"} << 0 << "Użycie: vardextools [opcje] [URZĄDZENIE]\n"
                            << "";
    QTest::addRow("--help-all") << QStringList{"--help-all"} << 0 << "-platform <nazwa>"
                                << "";
    QTest::addRow("--version") << QStringList{"--version"} << 0 << "vardextools " VARDEX_VERSION "\n"
                               << "";
    QTest::addRow("bad option") << QStringList{"--bogus"} << 2 << ""
                                << "vardextools: nieznana opcja „bogus”.\nUżycie: vardextools";
}

void StartupTest::programAnswersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: an inherited "offscreen" would let a GUI application start without
    // a display and hide a dependence on one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(bare);
    program.start(QStringLiteral(VARDEX_PROGRAM_PATH), arguments);
    // False also when the program could not be started, or still runs after ten seconds, as it
    // would if it entered an event loop.
    QVERIFY(program.waitForFinished(10000));
    // The exit code means something only after a normal exit, so this comes first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
}

// Creates a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
