// The program against vardex-sim, a simulated controller that speaks the whole protocol over a
// pseudo-terminal: every round trip goes through the program's own handlers and the real line.
#include "simfixture.h"

#include "chart/readingssession.h"
#include "common/checkgroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using Kind = ScriptedDialogs::Kind;
using Page = TFormProgram;

// Qt Test runs each private slot as a test, with the _data slots supplying rows, and every test
// starts its own simulator, so no controller state passes between tests. Two tests drive the bare
// simulator process; the others put the main window in front of it and act through widgets found
// by name. Answers arrive through the event loop, so a test waits for one visible result before
// comparing the rest at once. Replies to dialogs are scripted ahead of the step that needs them,
// and the boxes shown are recorded for later checks.
class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void simulatorLinksAndEndsCleanly_data();
    void simulatorLinksAndEndsCleanly();
    void chunksComeInPiecesAndWhole();
    void gsmPageFillsFromSimulator_data();
    void gsmPageFillsFromSimulator();
    void gprsSettingsRoundTrip();
    void generalSettingsRoundTrip();
    void controlPanelShowsOutputs();
    void switchedOutputShowsInGridAndChecks();
    void rebootSwitchesOutputsOffAndBackOn();
    void eventSettingsRoundTrip();
    void numbersPageListsSimulatorNumbers();
    void savedNumberShowsInTheRereadList();
    void loginPromptUnlocksWithTheRightCode();
    void cancelledCodeBoxEndsTheAutomaticRefresh();
    void vanishingSimulatorIsADeviceLost_data();
    void vanishingSimulatorIsADeviceLost();
    void readingsComeBackWhenTheSimulatorReturns();
};

void EndToEndTest::simulatorLinksAndEndsCleanly_data()
{
    // SIGTERM and SIGINT are both nonzero, so 0 is free to mark the row that sends no signal.
    QTest::addColumn<int>("signal"); // 0: its input closes
    QTest::addRow("input closes") << 0;
    QTest::addRow("SIGTERM") << SIGTERM;
    QTest::addRow("SIGINT") << SIGINT;
}

void EndToEndTest::simulatorLinksAndEndsCleanly()
{
    QFETCH(int, signal);
    // Declared before the simulator, so it is destroyed after it: the directory still exists while
    // the simulator removes its link. A new directory also means that the link name cannot be
    // taken already.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("vardex"));
    SimProcess sim({QStringLiteral("--link"), link});
    QVERIFY(sim.devicePath().startsWith(QStringLiteral("/dev/pts/")));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devicePath());

    if (signal == 0) {
        QVERIFY(sim.finish());
    } else {
        ::kill(pid_t(sim.process().processId()), signal);
        QVERIFY(sim.process().waitForFinished(3000));
        // Qt reports a process that dies from an unhandled signal as CrashExit. NormalExit with
        // code 0 therefore shows that the simulator caught the signal and left by its own exit
        // path.
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process().exitCode(), 0);
    }
    // Both tests are needed: exists() follows the link, so it is also false for a link left
    // dangling after its terminal has gone, while isSymLink() looks at the link itself.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void EndToEndTest::chunksComeInPiecesAndWhole()
{
    SimProcess sim({QStringLiteral("--chunks")});
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int fd = ::open(QFile::encodeName(sim.devicePath()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    // Raw mode has to be set before the request is written. In the default line mode the terminal
    // would hold input back until a line ends, turn \r into \n and echo, so neither the count of
    // pieces nor the search for the final \r\n would work.
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    // Nine bytes: seven letters, then \r and \n.
    QCOMPARE(::write(fd, "setread\r\n", 9), 9);

    QByteArray answer;
    int reads = 0;
    pollfd readable{fd, POLLIN, 0};
    // The 3 seconds limit each silence, not the whole answer. On a timeout the loop just ends, and
    // the checks below fail on the incomplete answer.
    while (!answer.endsWith("####\r\n") && ::poll(&readable, 1, 3000) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // poll() also returns when the other end hangs up. read() then gives 0 or -1, which has to
        // stop the test here instead of looping.
        QVERIFY(n > 0);
        answer.append(buffer, n);
        ++reads;
    }
    ::close(fd);
    QVERIFY(answer.startsWith("*Vardex3"));
    // The separator stands between fields, so there is one fewer than there are fields: three
    // fields would hold two.
    QCOMPARE(answer.count('\x1e'), kSettingsFieldCount - 1);
    // Each pass of the loop is one read of up to 4096 bytes, so more than five passes show that
    // the answer was spread out. The count is printed on failure.
    QVERIFY2(reads > 5, qPrintable(QString::number(reads)));
}

void EndToEndTest::gsmPageFillsFromSimulator_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addRow("whole answers") << QStringList{};
    QTest::addRow("answers in random pieces") << QStringList{QStringLiteral("--chunks")};
}

void EndToEndTest::gsmPageFillsFromSimulator()
{
    QFETCH(QStringList, options);
    SimWindowFixture f(options);
    // The port is not open yet, so showing the page brings up the question whether to connect. The
    // yes must be queued before that.
    f.dialogs.answer(true); // connect
    f.showPage(Page::kPageGsm);
    QVERIFY(f.window->isConnected());
    // Only the APN is waited for. The other boxes are compared straight after it, so one settings
    // answer has to fill them all in the same pass.
    QVERIFY(QTest::qWaitFor(
        [&] { return f.widget<QLineEdit>("EdAPN")->text() == QStringLiteral("internet"); }, 5000));
    QCOMPARE(f.widget<QLineEdit>("EdUser")->text(), QString());
    QCOMPARE(f.widget<QLineEdit>("EdPWD")->text(), QString());
    QCOMPARE(f.widget<QLineEdit>("EdURL")->text(), QStringLiteral("http://example.com/vardex.php?id=01"));
    QCOMPARE(f.widget<QLineEdit>("EdTime1")->text(), QStringLiteral("3"));
    QCOMPARE(f.window->settings().text(SettingsField::NAME), QStringLiteral("Kotłownia"));
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
}

void EndToEndTest::gprsSettingsRoundTrip()
{
    SimWindowFixture f;
    QVERIFY(f.openPort());
    auto *apn = f.widget<QLineEdit>("EdAPN");
    f.showPage(Page::kPageGsm);
    QVERIFY(QTest::qWaitFor([&] { return apn->text() == QStringLiteral("internet"); }, 5000));

    f.type(apn, QStringLiteral("plus.apn"));
    f.type("EdUser", QStringLiteral("jan"));
    f.type("EdPWD", QStringLiteral("tajne"));
    f.click("BtAPN");
    QVERIFY(f.waitForConsoleEnd("OK\r\n"));
    // This text makes the wait below mean something. Without it the box would still show
    // "plus.apn" from the typing, and the wait would pass before anything was read back.
    f.type(apn, QStringLiteral("typed but not sent"));

    // Reopening the page reads the settings again: the controller now holds the new APN.
    f.showPage(Page::kPageConsole);
    f.showPage(Page::kPageGsm);
    QVERIFY(QTest::qWaitFor([&] { return apn->text() == QStringLiteral("plus.apn"); }, 5000));
    QCOMPARE(f.widget<QLineEdit>("EdUser")->text(), QStringLiteral("jan"));
    QCOMPARE(f.widget<QLineEdit>("EdPWD")->text(), QStringLiteral("tajne"));
    // value() gives the field as it came over the line: APN, user and password are one field of
    // three quoted parts, which the page splits over its three boxes.
    QCOMPARE(f.window->settings().value(SettingsField::GPRSAPN), QByteArray(R"("plus.apn","jan","tajne")"));
    QCOMPARE(f.dialogs.shown().size(), 0);
}

void EndToEndTest::generalSettingsRoundTrip()
{
    SimWindowFixture f;
    QVERIFY(f.openPort());
    auto *url = f.widget<QLineEdit>("EdURL");
    f.showPage(Page::kPageGeneral);
    QVERIFY(QTest::qWaitFor([&] { return !url->text().isEmpty(); }, 5000));

    // The name box opens with the controller's name; the new name and URL reach the controller.
    f.dialogs.type(QStringLiteral("Pompownia Łąka"));
    f.click("ZmienNazwe");
    // take() hands over the record and empties it, which is why the count at the end of the test
    // can be 0 although a box was shown. value(0) gives a default entry if no box came up, so the
    // comparison fails instead of reading past the end.
    QCOMPARE(f.dialogs.take().value(0).prefill, QStringLiteral("Kotłownia"));
    f.type(url, QStringLiteral("https://example.org/v.php?n=2"));
    f.click("UstawURL");
    // Two commands were sent, the name and the URL, so both confirmations must be in before the
    // page is read again.
    QVERIFY(f.waitForConsoleEnd("OK\r\nOK\r\n"));
    // Emptied so that the wait below can only be met by the URL read back from the controller.
    f.type(url, QString());

    f.showPage(Page::kPageConsole);
    f.showPage(Page::kPageGeneral);
    QVERIFY(QTest::qWaitFor([&] { return url->text() == QStringLiteral("https://example.org/v.php?n=2"); },
                            5000));
    QCOMPARE(f.window->settings().text(SettingsField::NAME), QStringLiteral("Pompownia Łąka"));
    f.showPage(Page::kPageConsole);
    f.click("name1"); // "name?" on the console page
    QVERIFY(f.waitForConsoleEnd("name=Pompownia Łąka\r\n"));
    QCOMPARE(f.dialogs.shown().size(), 0);
}

void EndToEndTest::controlPanelShowsOutputs()
{
    SimWindowFixture f;
    QVERIFY(f.openPort());
    auto *outputs = f.widget<CheckGroup>("CheckOUT");
    auto *grid = f.widget<QTableWidget>("StringGrid1");
    // The row comes first. item() is null for a cell that holds no item, so use this only for
    // cells the grid fills.
    const auto cell = [&](int row, int column) { return grid->item(row, column)->text(); };
    f.showPage(Page::kPageControlPanel);
    // The checks are waited for and the grid is compared right after; the next test does it the
    // other way round. A status answer must therefore update both before the event loop gives
    // control back.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return outputs->checkStates() == QList<bool>{true, false, false, false, false};
        },
        5000));
    QCOMPARE(cell(1, 0), QStringLiteral("Vin (ADC)"));
    QCOMPARE(cell(6, 1), QStringLiteral("12.31")); // Vin
    QCOMPARE(cell(1, 3), QStringLiteral("21.3"));  // DS1
    QCOMPARE(cell(1, 5), QStringLiteral("1"));     // INP1D
    QCOMPARE(cell(7, 5), QStringLiteral("0"));     // OUT1

    // A switch typed in the console, then "Odśwież": the grid and the checks follow the controller.
    f.type("ComboBox", QStringLiteral("on=2"));
    f.click("SendBtn");
    // The refresh must not be asked for before the switch is confirmed, or the wait below could be
    // looking at an earlier state.
    QVERIFY(f.waitForConsoleEnd("OK\r\n"));
    f.click("odswiez");
    QVERIFY(QTest::qWaitFor(
        [&] {
            return outputs->checkStates() == QList<bool>{true, false, true, false, false};
        },
        5000));
    // Output n stands in row 6 + n of this column and at index n in the checks, counting from 0:
    // on=2 changes row 8 and the third check.
    QCOMPARE(cell(8, 5), QStringLiteral("1")); // OUT2

    // The automatic refresh shows the analog values drifting.
    const QString vin = cell(6, 1);
    f.click("AutoRefresh");
    // The wait looks for a change from the value noted before, so it does not matter if the first
    // refreshes bring the same voltage.
    QVERIFY(QTest::qWaitFor([&] { return cell(6, 1) != vin; }, 10000));
    // The second click turns the refresh off, so no tick runs into the final checks.
    f.click("AutoRefresh");
    QVERIFY(!f.widget<QCheckBox>("AutoRefresh")->isChecked());
    QCOMPARE(f.dialogs.shown().size(), 0);
}

void EndToEndTest::switchedOutputShowsInGridAndChecks()
{
    SimWindowFixture f;
    QVERIFY(f.openPort());
    auto *outputs = f.widget<CheckGroup>("CheckOUT");
    auto *grid = f.widget<QTableWidget>("StringGrid1");
    f.showPage(Page::kPageControlPanel);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return outputs->checkStates() == QList<bool>{true, false, false, false, false};
        },
        5000));

    // Output 3 is row 9 of the grid (6 + 3), and output 0, switched off further down, is row 6.
    f.click(outputs->item(3)); // on=3, then the status is read again
    QVERIFY(QTest::qWaitFor([&] { return grid->item(9, 5)->text() == QStringLiteral("1"); }, 5000));
    QCOMPARE(outputs->checkStates(), (QList<bool>{true, false, false, true, false}));
    f.click(outputs->item(0)); // off=0
    QVERIFY(QTest::qWaitFor([&] { return grid->item(6, 5)->text() == QStringLiteral("0"); }, 5000));
    QCOMPARE(outputs->checkStates(), (QList<bool>{false, false, false, true, false}));
    QCOMPARE(f.dialogs.shown().size(), 0);
}

void EndToEndTest::rebootSwitchesOutputsOffAndBackOn()
{
    SimWindowFixture f;
    QVERIFY(f.openPort());
    auto *outputs = f.widget<CheckGroup>("CheckOUT");
    f.showPage(Page::kPageControlPanel);
    QVERIFY(QTest::qWaitFor([&] { return outputs->isChecked(0); }, 5000));

    // The reboot delay in seconds. It sets the timing of the whole test: the refresh after the
    // command has to catch the output off before this second is over.
    f.type("EdTime1", QStringLiteral("1"));
    f.click("BtReboot"); // reboot=0,t1
    QVERIFY(f.waitForConsoleEnd("OK\r\n"));
    f.click("odswiez");
    QVERIFY(QTest::qWaitFor([&] { return !outputs->isChecked(0); }, 5000));
    // After the delay the controller has switched it back on.
    QTest::qWait(1100);
    f.click("odswiez");
    QVERIFY(QTest::qWaitFor([&] { return outputs->isChecked(0); }, 5000));
    QCOMPARE(f.dialogs.shown().size(), 0);
}

void EndToEndTest::eventSettingsRoundTrip()
{
    SimWindowFixture f;
    QVERIFY(f.openPort());
    f.showPage(Page::kPageEvents);
    // Waits on the stored settings rather than on a widget, because the memo shows a text only
    // after an input and a level have been chosen.
    QVERIFY(QTest::qWaitFor([&] { return !f.window->settings().value(SettingsField::INPD2DES_L).isEmpty(); },
                            5000));

    // The text for INP2D going low, as the controller holds it, edited and saved.
    auto *memo = f.widget<QPlainTextEdit>("MemoDesinpd");
    // Rows count from 0, so row 1 is the second input, INP2D. Item 1 of the radio group then picks
    // its low level, and together they select INPD2DES_L.
    f.chooseRow(f.widget<QListWidget>("ListBox2"), 1);
    f.click(f.widget<RadioGroup>("RadioGroup2")->item(1));
    QCOMPARE(memo->toPlainText(), QStringLiteral("Pompa w normie"));
    f.type(memo, QStringLiteral("Pompa stoi!"));
    f.click("BtDesinpd"); // sends the text, then reads the settings again
    QVERIFY(QTest::qWaitFor(
        [&] { return f.window->settings().text(SettingsField::INPD2DES_L) == QStringLiteral("Pompa stoi!"); },
        5000));

    // The supply-voltage threshold through its input box.
    f.dialogs.type(QStringLiteral("12.2"));
    f.click("BtVIN");
    QVERIFY(f.waitForConsoleEnd("OK\r\n"));
    // This button does not bring the new threshold back by itself here; leaving the page and
    // opening it again makes the window read the settings anew.
    f.showPage(Page::kPageConsole);
    f.showPage(Page::kPageEvents);
    QVERIFY(QTest::qWaitFor([&] { return f.window->settings().value(SettingsField::VIN_COMPARE) == "12.2"; },
                            5000));
    // The input box for the threshold is still in the record, as nothing took it out, so only
    // errors are counted instead of expecting no boxes at all.
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
}

void EndToEndTest::numbersPageListsSimulatorNumbers()
{
    SimWindowFixture f;
    QVERIFY(f.openPort());
    f.showPage(Page::kPageNumbers);
    auto *list = f.widget<QListWidget>("ListBoxNumRead1");
    // The list has a row for each slot, used or not, so the count is 8 although only the first two
    // checked here hold numbers.
    QVERIFY(QTest::qWaitFor([&] { return list->count() == 8; }, 5000));
    QCOMPARE(list->item(0)->text(), QStringLiteral("+48600100200"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("+48600300400"));
    // An empty slot reads as a single space, not as an empty string.
    QCOMPARE(list->item(2)->text(), QStringLiteral(" "));
}

void EndToEndTest::loginPromptUnlocksWithTheRightCode()
{
    // "Panel Kontroli" sends two requests and the locked controller asks for its code after each:
    // one box answers both. The wrong code is said to be wrong before the box comes back.
    SimWindowFixture f({QStringLiteral("--code"), QStringLiteral("9876")});
    QVERIFY(f.openPort());
    // qWait() keeps the event loop running, so the prompt for the page's second request can arrive
    // while the first box is still open. That is the case in which a second box could wrongly pile
    // up.
    f.dialogs.during([] { QTest::qWait(300); }).type(QStringLiteral("1111")).type(QStringLiteral("9876"));
    f.showPage(Page::kPageControlPanel);
    QVERIFY(f.waitForConsoleEnd("LOGIN OK\r\n"));
    // Leaves time for a surplus box to appear before the record is taken and counted.
    QTest::qWait(300);
    const auto shown = f.dialogs.take();
    // In order: the code box answered with 1111, the message that it is wrong, and the code box
    // answered with 9876.
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[1].kind, Kind::Message);
    QCOMPARE(shown[1].text, QStringLiteral("Nieprawidłowy kod."));
    for (const auto &box : {shown[0], shown[2]}) {
        QCOMPARE(box.kind, Kind::Text);
        QCOMPARE(box.title, QStringLiteral("Vardex"));
        QCOMPARE(box.text, QStringLiteral("Wprowadź kod:"));
        QVERIFY(box.masked);
    }
    // Twelve dashes are three runs of the four-dash prompt: one for each of the page's two
    // requests and one after the refused code. The codes themselves must not show up in the
    // console.
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("------------LOGIN OK\r\n"));

    // Unlocked: the page's request is answered with the settings.
    f.showPage(Page::kPageConsole);
    f.showPage(Page::kPageGsm);
    QVERIFY(QTest::qWaitFor(
        [&] { return f.widget<QLineEdit>("EdAPN")->text() == QStringLiteral("internet"); }, 5000));
    QCOMPARE(f.window->settings().text(SettingsField::CODE), QStringLiteral("9876"));
    QCOMPARE(f.dialogs.shown().size(), 0);
}

void EndToEndTest::cancelledCodeBoxEndsTheAutomaticRefresh()
{
    // Every request of the refresh brings the locked controller's question back; Cancel must end
    // the refresh rather than reopen the box a second later.
    SimWindowFixture f({QStringLiteral("--code"), QStringLiteral("9876")});
    QVERIFY(f.openPort());
    // std::nullopt stands for Cancel, unlike an empty string, which would be a typed answer. This
    // one is for the prompts that opening the page causes.
    f.dialogs.during([] { QTest::qWait(300); }).type(std::nullopt);
    f.showPage(Page::kPageControlPanel);
    // The first Cancel must be used up before the refresh starts, so that the second one is left
    // for the refresh's own prompt.
    QVERIFY(QTest::qWaitFor([&] { return f.dialogs.unanswered() == 0; }, 5000));
    f.click("AutoRefresh");
    f.dialogs.type(std::nullopt);
    auto *refresh = f.widget<QCheckBox>("AutoRefresh");
    QVERIFY(QTest::qWaitFor([&] { return !refresh->isChecked(); }, 5000));
    // One box from opening the page and one from the refresh.
    QCOMPARE(f.dialogs.count(Kind::Text), 2);
    QCOMPARE(f.window->statusBar()->currentMessage(),
             QStringLiteral("Nie podano kodu. Zatrzymano automatyczne odświeżanie."));
    // Long enough for several refresh ticks, so a refresh that was still running would bring the
    // box back and raise the count above 2.
    QTest::qWait(4000);
    QCOMPARE(f.dialogs.shown().size(), 2);
    QVERIFY(!refresh->isChecked());
    QVERIFY(f.widget<QPushButton>("ClearBtn")->isEnabled());
    QVERIFY(f.window->consoleBuffer().bytes().endsWith("----"));
}

void EndToEndTest::vanishingSimulatorIsADeviceLost_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("consoleSize"); // -1: whatever came before
    // The simulator goes after 50 bytes, and the console must hold exactly those 50: what arrived
    // before the loss may not be dropped. In the timed row the amount depends on the moment, so it
    // is not checked.
    QTest::addRow("after 50 bytes") << QStringList{QStringLiteral("--vanish-after-bytes"),
                                                   QStringLiteral("50")}
                                    << 50;
    QTest::addRow("after 1 second") << QStringList{QStringLiteral("--vanish-after-seconds"),
                                                   QStringLiteral("1")}
                                    << -1;
}

void EndToEndTest::vanishingSimulatorIsADeviceLost()
{
    QFETCH(QStringList, options);
    QFETCH(int, consoleSize);
    SimWindowFixture f(options);
    QVERIFY(f.openPort());
    f.showPage(Page::kPageGsm);
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return f.sim.process().state() == QProcess::NotRunning; }, 3000));
    // Vanishing is a planned exit of the simulator, so code 0 tells it apart from a crash that
    // would look the same to the window.
    QCOMPARE(f.sim.process().exitCode(), 0);
    // Gives a second report of the same loss time to appear before the next line demands exactly
    // one.
    QTest::qWait(200);
    QVERIFY(f.lossToldOnce());
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
    QCOMPARE(f.widget<QLabel>("Status")->text(), QStringLiteral("Status: rozłączono"));
    if (consoleSize >= 0) {
        QCOMPARE(f.window->consoleBuffer().size(), consoleSize);
        QVERIFY(f.window->consoleBuffer().bytes().startsWith("*Vardex3"));
        QCOMPARE(f.widget<QLineEdit>("EdAPN")->text(), QString()); // the dump never ended
    }
}

// The simulator's link pulled and plugged while the window watches it with the automatic refresh:
// the readings come back by themselves (in about 0.7 s on an idle machine: the next look at the
// ports, then the refresh's next tick; the wait leaves room for a loaded one).
void EndToEndTest::readingsComeBackWhenTheSimulatorReturns()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("vardex"));
    SimWindowFixture f({QStringLiteral("--link"), link});
    // The port is opened by the link's path, not by the terminal's own name: the second simulator
    // may get another terminal number, but it puts the same link in place.
    f.type("ComBox", link);
    QVERIFY(f.openPort());
    f.showPage(Page::kPageControlPanel);
    f.click("AutoRefresh");
    const auto samples = [&] { return f.window->readings().history().size(); };
    // Two samples show that readings are being collected repeatedly before the line is cut.
    QTRY_VERIFY_WITH_TIMEOUT(samples() >= 2, 5000);
    QVERIFY(f.sim.finish()); // its link goes with it
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isConnected(), 3000);
    QTest::qWait(300);
    QVERIFY(f.lossToldOnce());
    // Counted only after the loss has settled, so any growth from here on must come from the
    // second simulator.
    const qsizetype before = samples();

    SimProcess back({QStringLiteral("--link"), link});
    QTRY_VERIFY_WITH_TIMEOUT(samples() > before, 10000);
    QVERIFY(f.widget<QCheckBox>("AutoRefresh")->isChecked());
    QCOMPARE(f.widget<QLabel>("Status")->text(), QStringLiteral("Status: połączono"));
    // The outage is recorded once in the history, and coming back does not add another entry.
    QCOMPARE(f.window->readings().history().disconnects().size(), 1);
    QVERIFY(f.dialogs.shown().isEmpty());
}

void EndToEndTest::savedNumberShowsInTheRereadList()
{
    SimWindowFixture f;
    QVERIFY(f.openPort());
    f.showPage(Page::kPageNumbers);
    auto *list = f.widget<QListWidget>("ListBoxNumRead1");
    QVERIFY(QTest::qWaitFor([&] { return list->count() == 8; }, 5000));

    f.chooseRow(list, 2); // slot 3, empty
    f.click("EdytujNumer");
    // The space that marks the empty slot is copied into the edit box as it is. Typing must
    // replace it, since the saved number is expected without a leading space.
    QCOMPARE(f.widget<QLineEdit>("Edit1")->text(), QStringLiteral(" "));
    f.type("Edit1", QStringLiteral("+48 512 000 111"));
    f.click("ZapiszNumer");
    // The count is tested first because the list is filled again after saving: while it is
    // shorter, item(2) would be null and must not be read.
    QVERIFY(QTest::qWaitFor(
        [&] { return list->count() == 8 && list->item(2)->text() == QStringLiteral("+48 512 000 111"); },
        5000));
    QCOMPARE(list->item(0)->text(), QStringLiteral("+48600100200"));
    QVERIFY(f.widget<QLineEdit>("Edit1")->text().isEmpty());
    QCOMPARE(f.dialogs.shown().size(), 0);
}

// Provides the QApplication that the widgets need. The moc file is included below because a class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
