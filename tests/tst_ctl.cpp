// vardexctl as a script runs it: the real program against the simulator or a pseudo-terminal,
// its exit status, its standard output and what went out on the line.
#include "chart/csvrecorder.h"
#include "core/blocks.h"
#include "core/settingsrecord.h"
#include "ctlprocess.h"
#include "pseudoterminal.h"
#include "settingsfile/settingsdocument.h"
#include "simfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <sys/stat.h>


// Runs the built command-line program as a child process and checks its exit status, output, error
// text and, on a pseudo-terminal, the exact bytes it sends. Each private slot is a test that Qt
// Test calls by itself, and a slot ending in _data supplies the rows for the slot of the same
// name. A SimProcess stands in where realistic answers matter; a Pty is used where the test must
// see or time the traffic itself. The tests share only a temporary directory, renewed before each
// run, so no test relies on files or devices left by another.
class CtlTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so every row
    // begins with an empty directory.
    void init();

    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void linksNoWindowSystem();
    void usageErrors_data();
    void usageErrors();

    void portsAndDiscovery();
    void readWritesDocumentForOwnerOnly();
    void statusOnceAndWatched();
    void watchFollowsTheDeviceThroughAReconnect_data();
    void watchFollowsTheDeviceThroughAReconnect();
    void sendWritesEachCommandAndPrintsAnswers();
    void sendRefusesControlCharacters_data();
    void sendRefusesControlCharacters();
    void silentOrMissingDevice();
    void interruptedStopsCleanly();
    void loginCode_data();
    void loginCode();
    void compareWithSavedFile();

private:
    // Replacing the pointer destroys the previous directory object, which removes its files. Paths
    // built from it therefore hold only within one test run.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Gives a simulator's --link a name that pattern() matches: unitPath(2) ends in "unit2", which
    // "unit*" finds. The two must keep the same prefix, or discovery would miss the simulators.
    QString unitPath(int n) const { return m_dir->filePath(QStringLiteral("unit%1").arg(n)); }
    QString pattern() const { return m_dir->filePath(QStringLiteral("unit*")); }
};

void CtlTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void CtlTest::answersWithoutDisplay_data()
{
    // The start column holds only the beginning of the expected output, so the rest of a help text
    // can change without breaking a row.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("start");
    QTest::addRow("--help") << QStringList{"--help"} << "Użycie: vardexctl POLECENIE";
    QTest::addRow("read --help") << QStringList{"read", "--help"} << "Użycie: vardexctl read [OPCJE]";
    QTest::addRow("compare -h") << QStringList{"compare", "-h"} << "Użycie: vardexctl compare [OPCJE] PLIK";
    QTest::addRow("apply --help") << QStringList{"apply", "--help"} << "Użycie: vardexctl apply [OPCJE] PROFIL";
    QTest::addRow("bench --help") << QStringList{"bench", "--help"} << "Użycie: vardexctl bench [OPCJE] PROFIL";
    QTest::addRow("--version") << QStringList{"--version"} << "vardexctl 1.0";
}

void CtlTest::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, start);
    QProcessEnvironment environment = ctlEnvironment();
    // With these removed, a program that needs a window system would fail to start, even when the
    // tests themselves are run from a desktop session.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    const CtlRun run = runCtl(arguments, environment);
    EXPECT_STATUS(run, 0);
    QVERIFY2(QString::fromUtf8(run.out).startsWith(start), run.out.constData());
    QVERIFY(run.err.isEmpty());
    // Only the row whose first argument is --help itself gets here. "read --help" has "read" first
    // and shows that command's own help, where the table of exit statuses is not expected.
    if (arguments.first() == QLatin1String("--help"))
        QVERIFY(run.out.contains("6    brak kodu autoryzacji"));
}

// The program must start where no display library is installed: it may link Qt Core and Serial
// Port, never Qt GUI, Widgets or anything of X or OpenGL.
void CtlTest::linksNoWindowSystem()
{
    QProcess readelf;
    // The dynamic section lists the libraries the program names directly, not those that they load
    // in turn, so this checks how the program itself was linked.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(VARDEX_CTL_PATH)});
    QVERIFY(readelf.waitForFinished());
    QCOMPARE(readelf.exitCode(), 0);
    QStringList needed;
    for (const QByteArray &line : readelf.readAllStandardOutput().split('\n')) {
        const qsizetype open = line.indexOf("Shared library: [");
        // The searched text is 17 characters long, so the name starts at open + 17, and chopped(1)
        // drops the closing bracket: "[libQt6Core.so.6]" leaves "libQt6Core.so.6".
        if (open >= 0)
            needed.append(QString::fromLatin1(line.mid(open + 17).chopped(1)));
    }
    // These two checks also prove that the parsing worked. With an empty list the loop over
    // forbidden names below would pass without testing anything.
    QVERIFY(needed.contains(QStringLiteral("libQt6Core.so.6")));
    QVERIFY(needed.contains(QStringLiteral("libQt6SerialPort.so.6")));
    for (const QString &library : needed) {
        // The names are matched as substrings, so "Gui" catches libQt6Gui.so.6 whatever its
        // version suffix. A new entry must not be part of the name of a permitted library.
        for (const char *forbidden : {"Gui", "Widgets", "libX", "libxcb", "libGL", "libEGL", "wayland", "Charts"})
            QVERIFY2(!library.contains(QLatin1String(forbidden)), qPrintable(library));
    }
}

// Each message is a fragment that must occur in the error text. The device paths and p.json need
// not exist, because the mistake in the arguments has to be reported before either is looked for.
void CtlTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addRow("nothing") << QStringList{} << "Brak polecenia";
    QTest::addRow("option first") << QStringList{"-d", "/dev/ttyACM0", "read"} << "Najpierw polecenie";
    QTest::addRow("unknown command") << QStringList{"flash"} << "Nieznane polecenie: flash";
    QTest::addRow("unknown option") << QStringList{"read", "--bogus"} << "Nieznana opcja: bogus";
    QTest::addRow("value missing") << QStringList{"read", "-d", "/dev/ttyACM0", "-o"} << "-o";
    QTest::addRow("file missing") << QStringList{"compare"} << "Za mało argumentów";
    QTest::addRow("extra argument") << QStringList{"status", "now"} << "Za dużo argumentów: now";
    // Both spellings of --code are refused, as a separate value and with "=", and each message
    // must point to another way of giving the code: a file or the environment.
    QTest::addRow("code on the command line") << QStringList{"read", "--code", "1234", "-d", "/dev/ttyACM0"} << "--code-file";
    QTest::addRow("code= on the command line") << QStringList{"read", "--code=1234"} << "VARDEX_CODE";
    QTest::addRow("watch too fast") << QStringList{"status", "--watch", "0"} << "--watch";
    QTest::addRow("timeout no number") << QStringList{"read", "--timeout", "soon"} << "--timeout";
    QTest::addRow("empty command") << QStringList{"send", "name?", ""} << "Polecenie 2 jest puste";
    QTest::addRow("one PIN for every unit") << QStringList{"bench", "p.json", "--individual", "NAME,pin"}
                                            << "zablokowałby ich karty SIM";
    QTest::addRow("not an individual field") << QStringList{"apply", "p.json", "--individual", "HTTPURL"}
                                             << "--individual: HTTPURL nie jest takim polem";
    QTest::addRow("opt-in of an individual field") << QStringList{"apply", "p.json", "--opt-in", "CODE"}
                                                   << "--opt-in: CODE";
    QTest::addRow("report of a dry run") << QStringList{"apply", "p.json", "--dry-run", "--report", "r.json"}
                                         << "--dry-run niczego nie zapisuje";
    // Here the arguments themselves are in order and the missing file is the mistake, so it counts
    // as bad usage with status 2.
    QTest::addRow("profile missing") << QStringList{"apply", "none.json"} << "Nie ma pliku none.json";
}

// Bad usage is told before anything is opened: status 2 and a message naming the mistake.
void CtlTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CtlRun run = runCtl(arguments);
    EXPECT_STATUS(run, 2);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    QVERIFY(run.out.isEmpty());
}

// Goes from no simulator to one and then two, since discovery depends on how many candidates
// match. The simulators are locals that stay alive to the end, so the last step sees both links.
void CtlTest::portsAndDiscovery()
{
    // No controller anywhere: nothing to talk to, and the message lists what there is.
    CtlRun run = runCtl({"read", "--port-pattern", pattern()});
    EXPECT_STATUS(run, 3);
    QVERIFY2(run.err.contains("Nie znaleziono sterownika"), run.err.constData());

    SimProcess first({"--link", unitPath(1)});
    run = runCtl({"ports", "--port-pattern", pattern()});
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.contains("* " + unitPath(1).toUtf8() + '\n'), run.out.constData());
    run = runCtl({"ports", "--port-pattern", pattern(), "--json"});
    EXPECT_STATUS(run, 0);
    const QJsonArray ports = QJsonDocument::fromJson(run.out).array();
    // Searches by path instead of taking the first entry, so the test also holds if the list
    // contains other ports of the machine.
    const auto unit = std::find_if(ports.begin(), ports.end(), [&](const QJsonValue &port) {
        return port[QStringLiteral("path")] == unitPath(1);
    });
    // Must come before the iterator is dereferenced: on failure QVERIFY returns from the test, so
    // the lines below never touch end().
    QVERIFY(unit != ports.end());
    QCOMPARE((*unit)[QStringLiteral("controller")].toBool(), true);
    QCOMPARE((*unit)[QStringLiteral("usb")].toBool(), false);

    // The only candidate is taken without -d.
    run = runCtl({"send", "--port-pattern", pattern(), "name?"});
    EXPECT_STATUS(run, 0);
    QCOMPARE(run.out, QByteArray("name=Kotłownia\r\n"));

    // Two of them: which one is the script's to say.
    SimProcess second({"--link", unitPath(2)});
    run = runCtl({"send", "--port-pattern", pattern(), "name?"});
    // Ambiguity is reported as a usage error, status 2, unlike the status 3 for no controller at
    // all, and the message must name both candidates so that one can be passed with -d.
    EXPECT_STATUS(run, 2);
    QVERIFY2(run.err.contains(unitPath(1).toUtf8()) && run.err.contains(unitPath(2).toUtf8()), run.err.constData());
}

// Checks a saved document from three sides: who may read the file, whether its values and numbers
// match the device, and whether it can start another simulator that reads back the same.
void CtlTest::readWritesDocumentForOwnerOnly()
{
    SimProcess sim;
    const QString file = m_dir->filePath(QStringLiteral("a.json"));
    // An old file others could read is replaced by one they cannot.
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.setPermissions(old.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    }
    CtlRun run = runCtl({"read", "-d", sim.devicePath(), "-o", file});
    EXPECT_STATUS(run, 0);
    QVERIFY(run.out.isEmpty());
    // Qt reports the owner's rights and also the current user's. The test runs as the owner, so a
    // file of mode 0600 shows both pairs of flags, and an exact comparison rules out any group or
    // other access.
    QCOMPARE(QFile::permissions(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser);
    const ParsedSettings saved = loadSettingsDocument(file);
    // The snapshot is dereferenced from here on, so a document that failed to load has to end the
    // test first, with the loader's own error as the message.
    QVERIFY2(saved.snapshot, qPrintable(saved.error));
    QCOMPARE(saved.snapshot->values.text(SettingsField::NAME), QStringLiteral("Kotłownia"));
    QCOMPARE(saved.snapshot->values.value(SettingsField::PIN), QByteArray("1111"));
    // The number list read after the settings, every slot as the list shows it: a blank slot as
    // one space, the last one as it came.
    const QByteArrayList numbers{"+48600100200", "+48600300400", " ", " ", " ", " ", " ", ""};
    QCOMPARE(saved.snapshot->numbers, numbers);
    // A simulator started from the document holds its numbers: a read of it saves them again.
    {
        SettingsSnapshot changed = *saved.snapshot;
        // Three slots with a blank one in the middle: neither the list's length nor the position
        // of "+48333" may change on the way through the simulator and back.
        changed.numbers = QByteArrayList{"+48111", " ", "+48333"};
        const QString startFrom = m_dir->filePath(QStringLiteral("start.json"));
        // A result that tests false means the document was saved, hence the negation.
        QVERIFY(!saveSettingsDocument(startFrom, changed, QStringLiteral("test")));
        SimProcess second({"--settings", startFrom});
        const QString again = m_dir->filePath(QStringLiteral("again.json"));
        EXPECT_STATUS(runCtl({"read", "-d", second.devicePath(), "-o", again}), 0);
        QCOMPARE(loadSettingsDocument(again).snapshot->numbers, changed.numbers);
    }

    // Standard output redirected by the shell to a file: made the owner's alone as well.
    const QString redirected = m_dir->filePath(QStringLiteral("b.json"));
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // file has to exist already so that the next line can give it the wider permissions.
    QFile(redirected).open(QIODevice::WriteOnly);
    QFile::setPermissions(redirected, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QProcess process;
    // QProcess opens the existing file for the child, as a shell redirection would, and opening it
    // keeps its permissions. The tighter permissions found afterwards must therefore come from the
    // program.
    process.setStandardOutputFile(redirected);
    QVERIFY(startCtl(process, {"read", "-d", sim.devicePath()}));
    run = finishCtl(process);
    EXPECT_STATUS(run, 0);
    QCOMPARE(QFile::permissions(redirected) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions{});
    const ParsedSettings piped = loadSettingsDocument(redirected);
    QVERIFY2(piped.snapshot, qPrintable(piped.error));
    QCOMPARE(piped.snapshot->values.value(SettingsField::HTTPURL), QByteArray("http://example.com/vardex.php?id=01"));
}

// Covers one reading as text and as JSON, then two watches: one on the simulator for the shape of
// the rows, and one on a pseudo-terminal for the order of the requests.
void CtlTest::statusOnceAndWatched()
{
    SimProcess sim;
    CtlRun run = runCtl({"status", "-d", sim.devicePath()});
    EXPECT_STATUS(run, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    // There are 29 readings, each ending in a line feed, so split() yields one more, empty,
    // element. This size check also protects the fixed indexes below.
    QCOMPARE(lines.size(), 29 + 1);
    QVERIFY2(lines[0].startsWith("Vin (ADC)     ") && lines[28].startsWith("OUT4          "), run.out.constData());
    QCOMPARE(lines[24], QByteArray("OUT0          1")); // the simulator starts with OUT0 on

    run = runCtl({"status", "-d", sim.devicePath(), "--json"});
    EXPECT_STATUS(run, 0);
    const QJsonObject readings = QJsonDocument::fromJson(run.out)[QStringLiteral("readings")].toObject();
    QCOMPARE(readings.size(), 29);
    QCOMPARE(readings[QStringLiteral("OUT0")].toString(), QStringLiteral("1"));

    // Watched: the recording's header, then a row for each reading until Ctrl+C, which is the
    // normal end of a watch; each row names the port and the controller, as the recording does.
    QProcess watch;
    QVERIFY(startCtl(watch, {"status", "-d", sim.devicePath(), "--watch", "0.2"}));
    // peek() leaves the output in the process's buffer, so finishCtl() can still collect all of
    // it. Four line feeds mean the header and three whole rows, which is why rows[2] can be
    // examined below.
    QTRY_VERIFY_WITH_TIMEOUT(watch.peek(1 << 16).count('\n') >= 4, 5000);
    interruptCtl(watch);
    run = finishCtl(watch);
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.startsWith(CsvRecorder::header()), run.out.constData());
    const QList<QByteArray> rows = run.out.mid(CsvRecorder::header().size()).split('\n');
    QVERIFY(rows.size() >= 4);
    // 32 commas separate 33 columns: one leading column, the 29 readings, and the port, name and
    // version.
    QCOMPARE(rows[0].count(','), 32);
    // The carriage return belongs to the expected end, because the rows end in CR LF and were
    // split at the line feed alone.
    const QByteArray source = ',' + sim.devicePath().toUtf8() + ",Kotłownia,Vardex3 HW 3.1 FW 2.07 (symulator)\r";
    QVERIFY2(rows[0].endsWith(source) && rows[2].endsWith(source), rows[0].constData());

    // On the line: the settings once, for the name and version (as the controller pads them, and
    // made safe for a spreadsheet), then the readings.
    Pty pty;
    // The same QProcess is started again, which is possible only because finishCtl() has seen the
    // first watch end.
    QVERIFY(startCtl(watch, {"status", "-d", pty.slavePath(), "--watch", "0.2"}));
    // The watch is now waiting for the settings block and sends its first inpread only after the
    // answer below, so the test must write before it waits again.
    QCOMPARE(pty.waitForWritten(9), QByteArray("setread\r\n"));
    QList<QByteArray> settings(kSettingsFieldCount, "0");
    // The trailing spaces must be trimmed, and the leading "=" must get an apostrophe so that a
    // spreadsheet shows text instead of evaluating a formula: "=Pompa   " becomes "'=Pompa".
    settings[int(SettingsField::NAME)] = "=Pompa   ";
    settings[int(SettingsField::VERSION)] = "FW 1.0 ";
    pty.write(formatBlock(kSettingsDump, settings));
    QCOMPARE(pty.waitForWritten(9), QByteArray("inpread\r\n"));
    pty.write(formatBlock(kStatusBlock, QList<QByteArray>(kStatusBlock.fieldCount, "1")));
    // Two line feeds are enough here: the header and the single row made from the one status block
    // that was answered.
    QTRY_VERIFY_WITH_TIMEOUT(watch.peek(1 << 16).count('\n') >= 2, 5000);
    interruptCtl(watch);
    run = finishCtl(watch);
    EXPECT_STATUS(run, 0);
    // Row 0 is the header. value() gives an empty array if the row is absent, so the check below
    // fails with a message instead of reading out of range.
    const QByteArray row = run.out.split('\n').value(1);
    QVERIFY2(row.endsWith(',' + pty.slavePath().toUtf8() + ",'=Pompa,FW 1.0\r"), row.constData());
}

void CtlTest::watchFollowsTheDeviceThroughAReconnect_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::addRow("followed") << true;
    QTest::addRow("--no-reconnect") << false;
}

// The simulator behind its --link goes and a new one takes the link: the watch marks the gap
// with a row of no readings and goes on with the one back, or ends there when told to.
void CtlTest::watchFollowsTheDeviceThroughAReconnect()
{
    QFETCH(bool, reconnect);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("vardex"));
    // Held by pointer so that the simulator can be ended in the middle of the test and a new one
    // started on the same link.
    auto sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--link"), link});
    QProcess watch;
    QStringList arguments{"status", "-d", link, "--watch", "0.2"};
    if (!reconnect)
        arguments << QStringLiteral("--no-reconnect");
    QVERIFY(startCtl(watch, arguments));
    // Takes the rows printed so far without consuming them. The last element is whatever follows
    // the final line feed, empty or an unfinished row, so three elements mean at least two whole
    // rows.
    const auto rows = [&] { return watch.peek(1 << 20).mid(CsvRecorder::header().size()).split('\n'); };
    QTRY_VERIFY_WITH_TIMEOUT(rows().size() >= 3, 5000);
    sim.reset();
    const QByteArray source = ',' + link.toUtf8() + ",Kotłownia,Vardex3 HW 3.1 FW 2.07 (symulator)\r";
    // The first column differs from row to row, so the comparison starts at the first comma. 29
    // commas give 29 empty readings, and source adds its own leading comma before the port.
    const auto isGap = [&](const QByteArray &row) { return row.mid(row.indexOf(',')) == QByteArray(29, ',') + source; };
    CtlRun run;
    if (reconnect) {
        const auto gapMarked = [&] {
            const QList<QByteArray> now = rows();
            return std::any_of(now.cbegin(), now.cend(), isGap);
        };
        // The new simulator may start only once the gap has been seen. If the link came back
        // sooner, the watch might not have recorded a gap at all.
        QTRY_VERIFY_WITH_TIMEOUT(gapMarked(), 5000);
        sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--link"), link});
        const auto readingAfterGap = [&] {
            const QList<QByteArray> now = rows();
            // The last whole row is at size() - 2, because the final element is the remainder
            // after the last line feed. Until a reading arrives from the new simulator, that row
            // is the gap itself.
            return !isGap(now.value(now.size() - 2));
        };
        QTRY_VERIFY_WITH_TIMEOUT(readingAfterGap(), 5000);
        interruptCtl(watch);
        run = finishCtl(watch);
        EXPECT_STATUS(run, 0);
        QVERIFY2(run.err.contains("Połączono ponownie z urządzeniem " + link.toUtf8()), run.err.constData());
    } else {
        // No interrupt is sent here: the watch has to end by itself, with the status used for a
        // missing device.
        run = finishCtl(watch);
        EXPECT_STATUS(run, 3);
    }
    QList<QByteArray> all = run.out.mid(CsvRecorder::header().size()).split('\n');
    QCOMPARE(all.takeLast(), QByteArray()); // the last row is whole
    // One gap row however long the device was away; a row for each failed attempt would fail here.
    QCOMPARE(std::count_if(all.cbegin(), all.cend(), isGap), 1);
    // With --no-reconnect the gap is the last thing written; after a reconnect a row with readings
    // has to follow it.
    QCOMPARE(isGap(all.last()), !reconnect);
    for (const QByteArray &row : all)
        QVERIFY2(isGap(row) || (row.count(',') == 32 && row.endsWith(source)), row.constData());
}

void CtlTest::sendWritesEachCommandAndPrintsAnswers()
{
    // On the simulator: every command's answer, as the controller sent it.
    SimProcess sim;
    CtlRun run = runCtl({"send", "-d", sim.devicePath(), "name=Pompownia", "name?", "cusd=*101#"});
    EXPECT_STATUS(run, 0);
    // The second answer shows the name set by the first command, so the commands ran in the order
    // given and against the same device state.
    QCOMPARE(run.out, QByteArray("OK\r\nname=Pompownia\r\n+CUSD: 0,\"Stan konta: 23,45 PLN, ważne do 31.12\",15\r\n"));

    run = runCtl({"send", "-d", sim.devicePath(), "--json", "version"});
    EXPECT_STATUS(run, 0);
    const QJsonArray answers = QJsonDocument::fromJson(run.out).array();
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0][QStringLiteral("command")].toString(), QStringLiteral("version"));
    QCOMPARE(answers[0][QStringLiteral("answer")].toString(), QStringLiteral("Vardex3 HW 3.1 FW 2.07 (symulator)\r\n"));

    // The exact bytes on the line: each command with CR LF, the next only after the answer.
    Pty pty;
    QProcess process;
    QVERIFY(startCtl(process, {"send", "-d", pty.slavePath(), "outs", "on=1,2"}));
    QCOMPARE(pty.waitForWritten(6), QByteArray("outs\r\n"));
    // Until the first command is answered, nothing more may appear on the line. Only then does the
    // test write the reply that releases the second command.
    QCOMPARE(pty.readWritten(400), QByteArray());
    pty.write("OUT0=1 OUT1=0\r\n");
    QCOMPARE(pty.waitForWritten(8), QByteArray("on=1,2\r\n"));
    pty.write("OK\r\n");
    run = finishCtl(process);
    EXPECT_STATUS(run, 0);
    QCOMPARE(run.out, QByteArray("OUT0=1 OUT1=0\r\nOK\r\n"));
}

// A line end inside a command would look like two commands on the line: "name=a\nreboot=0" would
// carry a reboot behind a harmless name. The other rows cover further control characters, and DEL,
// which lies above the printable ASCII range.
void CtlTest::sendRefusesControlCharacters_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("character");
    QTest::addRow("line feed") << "name=a\nreboot=0" << "0x0a";
    QTest::addRow("carriage return") << "name=a\rsettingsreset" << "0x0d";
    QTest::addRow("tab") << "name=a\tb" << "0x09";
    QTest::addRow("escape") << "name=\x1b[2J" << "0x1b";
    QTest::addRow("record separator") << "desinpd=1,\x1e" << "0x1e";
    QTest::addRow("delete") << "name=a\x7f" << "0x7f";
}

// One refused command and nothing goes out, not even the good commands before it.
void CtlTest::sendRefusesControlCharacters()
{
    QFETCH(QString, command);
    QFETCH(QString, character);
    Pty pty;
    QProcess process;
    // The good command comes first, so the refused one is number 2 in the message. Had name? been
    // sent before the check, its bytes would show up on the terminal.
    QVERIFY(startCtl(process, {"send", "-d", pty.slavePath(), "name?", command}));
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 4);
    QVERIFY2(run.err.contains("Polecenie 2 zawiera znak sterujący " + character.toUtf8()), run.err.constData());
    QCOMPARE(pty.readWritten(100), QByteArray());
}

// Three ways for a device to fail, told apart by status: silence gives 5, while a path that cannot
// be opened and a device lost in the middle of an answer both give 3.
void CtlTest::silentOrMissingDevice()
{
    // A device that never answers: status 5, the command having gone out once.
    Pty pty;
    QProcess process;
    QVERIFY(startCtl(process, {"status", "-d", pty.slavePath(), "--timeout", "0.3"}));
    CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 5);
    QVERIFY2(run.err.contains("nie odpowiedział w ciągu 0.3 s"), run.err.constData());
    QCOMPARE(pty.readWritten(50), QByteArray("inpread\r\n"));

    run = runCtl({"read", "-d", m_dir->filePath(QStringLiteral("ttyACM7")), "--json"});
    EXPECT_STATUS(run, 3);
    QVERIFY2(run.err.contains("Nie można otworzyć urządzenia"), run.err.constData());
    // With --json a failure is also reported on standard output, and the status given there has to
    // agree with the exit status of the process.
    QCOMPARE(QJsonDocument::fromJson(run.out)[QStringLiteral("exitStatus")].toInt(), 3);

    // Unplugged while it answers.
    SimProcess vanishing({"--vanish-after-bytes", "40"});
    run = runCtl({"read", "-d", vanishing.devicePath()});
    EXPECT_STATUS(run, 3);
    QVERIFY2(run.err.contains("zniknęło"), run.err.constData());
    QVERIFY(run.out.isEmpty());
}

// Ctrl+C while waiting for an answer stops at once with status 130 and says so.
void CtlTest::interruptedStopsCleanly()
{
    Pty pty;
    QProcess process;
    // The timeout of 20 seconds is far longer than the 3000 ms allowed for finishing below, so a
    // run that ends in time was stopped by the interrupt and not by its own timeout.
    QVERIFY(startCtl(process, {"send", "-d", pty.slavePath(), "--timeout", "20", "version", "name?"}));
    // Seeing the command on the line shows that the program is past its start and has a request
    // outstanding before the interrupt is sent.
    QCOMPARE(pty.waitForWritten(9), QByteArray("version\r\n"));
    interruptCtl(process);
    const CtlRun run = finishCtl(process, 3000);
    EXPECT_STATUS(run, 130);
    QVERIFY2(run.err.contains("Przerwano"), run.err.constData());
    // The second command must not go out after the interrupt.
    QCOMPARE(pty.readWritten(100), QByteArray());
}

void CtlTest::loginCode_data()
{
    QTest::addColumn<QString>("fileCode");     // empty: no --code-file
    QTest::addColumn<QString>("environment"); // empty: VARDEX_CODE unset
    QTest::addColumn<int>("status");
    QTest::addRow("none") << "" << "" << 6;
    QTest::addRow("from the environment") << "" << "4321" << 0;
    QTest::addRow("from a file, line end and all") << "4321\n" << "" << 0;
    // The environment holds a wrong code here, so success is possible only if the one from the
    // file is used.
    QTest::addRow("the file wins") << "4321\n" << "9999" << 0;
    QTest::addRow("wrong code") << "1111\n" << "" << 6;
    // Status 4 and not 6: the code is refused for its control character, as a command would be,
    // and not turned down by the device as a wrong one.
    QTest::addRow("code holding a line end") << "" << "43\r21" << 4;
}

void CtlTest::loginCode()
{
    QFETCH(QString, fileCode);
    QFETCH(QString, environment);
    QFETCH(int, status);
    SimProcess sim({"--code", "4321"});
    QStringList arguments{"send", "-d", sim.devicePath(), "name?"};
    if (!fileCode.isEmpty()) {
        const QString file = m_dir->filePath(QStringLiteral("code"));
        // The file object lives only in this block, so it is flushed and closed before the program
        // reads the code from it.
        QFile code(file);
        QVERIFY(code.open(QIODevice::WriteOnly));
        code.write(fileCode.toUtf8());
        arguments << "--code-file" << file;
    }
    QProcessEnvironment env = ctlEnvironment();
    if (!environment.isEmpty())
        env.insert(QStringLiteral("VARDEX_CODE"), environment);
    const CtlRun run = runCtl(arguments, env);
    EXPECT_STATUS(run, status);
    if (status == 0)
        QCOMPARE(run.out, QByteArray("name=Kotłownia\r\n"));
    else
        QVERIFY(run.out.isEmpty());
    // The code is never shown.
    QVERIFY(!run.err.contains("4321") && !run.err.contains("1111"));
}

// Saves the device's settings once, then changes the device step by step. The changes add up: the
// URL altered first still counts as a difference in the later comparisons.
void CtlTest::compareWithSavedFile()
{
    SimProcess sim;
    const QString file = m_dir->filePath(QStringLiteral("a.json"));
    CtlRun run = runCtl({"read", "-d", sim.devicePath(), "-o", file});
    EXPECT_STATUS(run, 0);
    run = runCtl({"compare", file, "-d", sim.devicePath()});
    EXPECT_STATUS(run, 0);
    QCOMPARE(run.out, QByteArray("Brak różnic.\n"));

    // The unit changes its URL, its name and its PIN: the name and the PIN are its own.
    run = runCtl({"send", "-d", sim.devicePath(), "httpurl=http://other", "name=Inna", "pin=2222"});
    EXPECT_STATUS(run, 0);
    // Three fields now differ, but without --all only HTTPURL is listed and counted, so a name and
    // PIN that belong to one unit do not appear as differences.
    run = runCtl({"compare", file, "-d", sim.devicePath()});
    EXPECT_STATUS(run, 1);
    QCOMPARE(run.out, QByteArray("HTTPURL (Adres URL)\n"
                                 "  urządzenie: \"http://other\"\n"
                                 "  plik:       \"http://example.com/vardex.php?id=01\"\n"
                                 "Różnych pól: 1.\n"));
    run = runCtl({"compare", file, "-d", sim.devicePath(), "--all", "--json"});
    EXPECT_STATUS(run, 1);
    const QJsonArray differing = QJsonDocument::fromJson(run.out)[QStringLiteral("differing")].toArray();
    QStringList fields;
    for (const QJsonValue &field : differing)
        fields.append(field[QStringLiteral("field")].toString());
    // The order is that of the settings fields, not of the commands sent above, which set the URL
    // first and the PIN last.
    QCOMPARE(fields, (QStringList{"PIN", "NAME", "HTTPURL"}));
    QVERIFY2(!run.out.contains("2222") && !run.out.contains("1111"), run.out.constData()); // the PINs are masked

    // Each slot of the number list is a field too: one changed, and a list of another length.
    run = runCtl({"send", "-d", sim.devicePath(), "number=2:+48 222"});
    EXPECT_STATUS(run, 0);
    run = runCtl({"compare", file, "-d", sim.devicePath(), "--json"});
    // The number slots come after the settings fields, so the changed slot is the last entry,
    // behind HTTPURL. Its "file" value is the number saved before the change.
    QCOMPARE(QJsonDocument::fromJson(run.out)[QStringLiteral("differing")].toArray().last().toObject(),
             (QJsonObject{{"field", "NUMBER2"}, {"device", "+48 222"}, {"file", "+48600300400"}}));
    SettingsSnapshot longer = *loadSettingsDocument(file).snapshot;
    // The saved list has eight slots, so this becomes NUMBER9, a position the device does not
    // have. The comparison must report it as missing there and not stop at the shorter list.
    longer.numbers->append("+48 999");
    const QString longerFile = m_dir->filePath(QStringLiteral("longer.json"));
    QVERIFY(!saveSettingsDocument(longerFile, longer, QStringLiteral("test")));
    run = runCtl({"compare", longerFile, "-d", sim.devicePath()});
    EXPECT_STATUS(run, 1);
    // Only the end of the output is compared, since the HTTPURL difference is printed before it.
    // Together with the two slots it makes the total of 3.
    QVERIFY2(run.out.endsWith("NUMBER2 (Numer 2)\n  urządzenie: \"+48 222\"\n  plik:       \"+48600300400\"\n"
                              "NUMBER9 (Numer 9)\n  urządzenie: \"(brak tej pozycji)\"\n  plik:       \"+48 999\"\n"
                              "Różnych pól: 3.\n"),
             run.out.constData());

    // A file that is no settings document is refused; a missing one is a usage error.
    QFile foreign(m_dir->filePath(QStringLiteral("foreign.json")));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write(R"({"format": "something else"})");
    // Closed by hand because the object stays in scope while the program runs; otherwise the text
    // could still be in its buffer.
    foreign.close();
    run = runCtl({"compare", foreign.fileName(), "-d", sim.devicePath()});
    EXPECT_STATUS(run, 4);
    // Nested past the JSON reader's limit: refused like any other file, not an abort.
    QFile deep(m_dir->filePath(QStringLiteral("deep.json")));
    QVERIFY(deep.open(QIODevice::WriteOnly));
    // The brackets balance, so the text is well formed and its depth of 1001 arrays is what has to
    // be refused.
    deep.write(QByteArray(1001, '[') + QByteArray(1001, ']'));
    deep.close();
    run = runCtl({"compare", deep.fileName(), "-d", sim.devicePath()});
    EXPECT_STATUS(run, 4);
    QVERIFY2(run.err.contains("Plik ustawień jest zagnieżdżony zbyt głęboko"), run.err.constData());
    run = runCtl({"compare", m_dir->filePath(QStringLiteral("none.json")), "-d", sim.devicePath()});
    EXPECT_STATUS(run, 2);
}

// Creates a QCoreApplication instead of a GUI application, so the test itself needs no display
// either. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(CtlTest)
#include "tst_ctl.moc"
