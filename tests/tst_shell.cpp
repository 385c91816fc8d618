// The window's frame, the serial link, the console, the quick commands and the menu, driven
// through the window against a pseudo-terminal controller.
#include "windowfixture.h"

#include "consoleview/consoletextview.h"
#include "shell/aboutwindow.h"
#include "link/seriallink.h"
#include "shell/connection.h"

#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using Kind = ScriptedDialogs::Kind;

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void openCloseTogglesStatus();
    void closingLetsQueuedCommandsGoOut_data();
    void closingLetsQueuedCommandsGoOut();
    void closingCutShortTellsWhatWasNotSent_data();
    void closingCutShortTellsWhatWasNotSent();
    void guardDeclinedWritesNothing();
    void unusablePathShowsErrorOnce_data();
    void unusablePathShowsErrorOnce();
    void freeTextEndsWithCarriageReturn();
    void pastedLinesGoOutOnlyWhenAsked_data();
    void pastedLinesGoOutOnlyWhenAsked();
    void bytesInTwoChunks();
    void clearingEmptiesConsole();
    void loginCancelledWritesNothing();
    void factoryResetAsksFirst_data();
    void factoryResetAsksFirst();
    void factoryResetWithPortClosedAsksToConnectFirst();
    void saveConsoleWritesReceivedBytes_data();
    void saveConsoleWritesReceivedBytes();
    void saveIntoMissingFolderShowsError();
    void saveSuggestsDatedNameThenLastFolder();
    void logFileIsForItsOwnerOnlyNewOrReplaced();
    void aboutShownTwiceIsOneWindow();
    void aboutTextsFitAndEscapeCloses();
    void ctrlXClosesWindowOutsideTextFields();
    void unplugClosesPortAndTellsOnce();
    void hangUpKeepsWhatCameBefore();
    void codeBoxOpensOverThePromptAndBytesGoOn();
    void codeBoxNotOpenedOnceThePortClosed();
    void unplugDuringReceivePathDialogKeepsBytes();
    void dataDuringHandlerDialogKeepsArriving();
    void receiversNeverNest();
    void harmlessErrorIsAnsweredOnce();

private:
    // A device that is not a terminal, under a name of this run's own: the serial port's lock
    // file is named after the path opened, and /dev/null itself is opened by anything else
    // running on the machine.
    QTemporaryDir m_ownNames;
};

void ShellTest::startState()
{
    WindowFixture f;
    auto *pages = f.widget<QTabWidget>("PageControl");
    QCOMPARE(pages->count(), 7);
    QCOMPARE(pages->currentIndex(), TFormProgram::kPageConsole);
    QVERIFY(!pages->isTabVisible(TFormProgram::kPageScheduler));
    QCOMPARE(shownCaption(pages->tabText(TFormProgram::kPageNumbers)), QStringLiteral("Ustawienia Numerów"));
    auto *status = f.widget<QLabel>("Status");
    QCOMPARE(status->text(), QStringLiteral("Status: rozłączono"));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(status->font().bold());
    QCOMPARE(f.widget<QComboBox>("ComBox")->currentText(), f.pty.slavePath());
    QVERIFY(f.window->consoleBuffer().isEmpty());
    QVERIFY(!f.window->isConnected());
    QVERIFY(f.window->statusBar()->currentMessage().isEmpty());
    QVERIFY(f.dialogs.shown().isEmpty());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("VardexTools"));

    QtDialogs real;
    TFormProgram defaults(real);
    QCOMPARE(defaults.findChild<QComboBox *>("ComBox")->currentText(), QStringLiteral("/dev/ttyACM0"));
}

void ShellTest::openCloseTogglesStatus()
{
    WindowFixture f;
    auto *status = f.widget<QLabel>("Status");
    f.click("OpenComBtn");
    QVERIFY(f.window->isConnected());
    QCOMPARE(status->text(), QStringLiteral("Status: połączono"));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(Qt::darkGreen));
    f.click("OpenComBtn");
    QVERIFY(!f.window->isConnected());
    QCOMPARE(status->text(), QStringLiteral("Status: rozłączono"));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(f.dialogs.shown().isEmpty());
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

namespace {
// Long commands pasted into the free-text line, then a short one typed: together several times
// what the pseudo-terminal holds, so that most of them still wait in the port while the
// controller takes nothing. Returns the commands as they go out on the line.
QList<QByteArray> queueLongCommands(WindowFixture &f)
{
    QList<QByteArray> commands;
    for (const char letter : {'a', 'b', 'c'}) {
        QString command;
        for (int i = 0; command.size() < 32767; ++i) // as much as a one-line field takes
            command += QString::number(i) + QChar::fromLatin1(letter);
        command.truncate(32767);
        QGuiApplication::clipboard()->setText(command);
        f.click("ComboBox");
        f.press(Qt::Key_V, Qt::ControlModifier);
        if (f.widget<QComboBox>("ComboBox")->currentText() != command)
            return {};
        f.press(Qt::Key_Return);
        commands.append(command.toLatin1() + '\r');
    }
    f.type("ComboBox", QStringLiteral("name?\n"));
    commands.append("name?\r");
    return commands;
}

// How many of the commands did not reach the line whole, given what did.
int notWhole(const QList<QByteArray> &commands, qsizetype received)
{
    int notSent = 0;
    for (const QByteArray &command : commands) {
        if (received < command.size())
            ++notSent;
        received = std::max<qsizetype>(0, received - command.size());
    }
    return notSent;
}

const QString kProgressTitle = QStringLiteral("Zamykanie portu");
} // namespace

void ShellTest::closingLetsQueuedCommandsGoOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("deviceLate");
    // A device that reads at once: closing waits without a word.
    QTest::newRow("button, device reading") << "button" << false;
    // A device that takes nothing for more than half a second: the progress shows, then goes.
    QTest::newRow("button, device late") << "button" << true;
    QTest::newRow("menu Wyjdź, device late") << "menu" << true;
    QTest::newRow("window closed, device late") << "window" << true;
}

void ShellTest::closingLetsQueuedCommandsGoOut()
{
    QFETCH(QString, way);
    QFETCH(bool, deviceLate);
    WindowFixture f;
    QVERIFY(f.openPort());
    const QList<QByteArray> commands = queueLongCommands(f);
    QVERIFY(!commands.isEmpty());
    if (deviceLate)
        f.dialogs.during([&] { f.pty.readInBackground(); });
    else
        f.pty.readInBackground();
    if (way == u"button")
        f.click("OpenComBtn");
    else if (way == u"menu")
        f.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Wyjdź"));
    else
        f.window->windowHandle()->close();
    QVERIFY(!f.window->isConnected());
    QCOMPARE(f.window->isVisible(), way == u"button");
    const QByteArray expected = commands.join();
    const QByteArray received = f.pty.waitForWritten(expected.size(), 10000);
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
    QCOMPARE(f.pty.readWritten(), QByteArray());
    QCOMPARE(f.dialogs.count(Kind::Progress), deviceLate ? 1 : 0);
    QCOMPARE(f.dialogs.shown().size(), f.dialogs.count(Kind::Progress));
    if (deviceLate)
        QCOMPARE(f.dialogs.shown().first().title, kProgressTitle);
}

void ShellTest::closingCutShortTellsWhatWasNotSent_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("the user cancels") << true;
    QTest::newRow("the device stops taking bytes") << false;
}

void ShellTest::closingCutShortTellsWhatWasNotSent()
{
    // The controller takes nothing; closing ends with part of the commands on the line, the
    // last of them cut where the line stopped, and never completed with a line end.
    QFETCH(bool, cancelled);
    WindowFixture f;
    QVERIFY(f.openPort());
    if (cancelled)
        f.dialogs.answer(true); // Cancel in the progress box
    else
        f.window->findChild<Connection *>()->setStallLimit(std::chrono::milliseconds(200));
    const QList<QByteArray> commands = queueLongCommands(f);
    QVERIFY(!commands.isEmpty());
    f.click("OpenComBtn");
    QVERIFY(!f.window->isConnected());
    QCOMPARE(f.widget<QLabel>("Status")->text(), QStringLiteral("Status: rozłączono"));

    // What reached the line is where the commands begin, the last of them not ended for it.
    const QByteArray onLine = f.pty.readWritten();
    const QByteArray all = commands.join();
    QVERIFY(onLine.size() < all.size());
    QVERIFY(all.startsWith(onLine));
    QVERIFY(!onLine.endsWith('\r'));
    // The message counts the commands that did not go out. From a stalled device what the
    // system held for it is dropped too, so more may be missing than the program knew of.
    const QList<ScriptedDialogs::Shown> shown = f.dialogs.take();
    QCOMPARE(shown.last().kind, Kind::Error);
    const QString start = cancelled ? QStringLiteral("Port %1 zamknięto przed końcem wysyłania; nie wysłano ")
                                    : QStringLiteral("Urządzenie %1 przestało przyjmować polecenia; nie "
                                                     "wysłano co najmniej ");
    const QRegularExpression form(
        u'^' + QRegularExpression::escape(start.arg(f.pty.slavePath())) +
        QStringLiteral("(\\d+) polece(nia|ń)\\. Urządzenie może trzymać niedokończony wiersz, do którego "
                       "zostanie doklejone następne polecenie\\.$"));
    const QRegularExpressionMatch told = form.match(shown.last().text);
    QVERIFY2(told.hasMatch(), qPrintable(shown.last().text));
    const int notSent = told.captured(1).toInt();
    if (cancelled)
        QCOMPARE(notSent, notWhole(commands, onLine.size()));
    else
        QVERIFY(notSent >= 1 && notSent <= notWhole(commands, onLine.size()));

    // Opened again, the first command asks first (No sends nothing); it asks once.
    f.pty.readInBackground();
    QVERIFY(f.openPort());
    f.dialogs.answer(false);
    f.click("uptime");
    QCOMPARE(f.dialogs.count(Kind::Question), 1);
    QVERIFY(f.dialogs.shown().first().text.contains(QStringLiteral("niedokończony wiersz")));
    f.click("uptime");
    QCOMPARE(f.pty.readWritten(), QByteArray("uptime\r\n"));
    QCOMPARE(f.dialogs.shown().size(), 1);
}

void ShellTest::guardDeclinedWritesNothing()
{
    WindowFixture f;
    f.dialogs.answer(false);
    f.click("uptime");
    QCOMPARE(f.dialogs.count(Kind::Question), 1);
    const auto asked = f.dialogs.shown().first();
    QCOMPARE(asked.text,
             QStringLiteral("Nie ustanowiono połączenia z urządzeniem, czy chcesz ustanowić połączenie?"));
    QCOMPARE(asked.icon, Dialogs::Icon::Warning);
    QVERIFY(!f.window->isConnected());

    // Yes opens the port and the command follows.
    f.dialogs.answer(true);
    f.click("uptime");
    QVERIFY(f.window->isConnected());
    QCOMPARE(f.pty.readWritten(), QByteArray("uptime\r\n"));
}

void ShellTest::unusablePathShowsErrorOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // The first line is the component's own; the reason under it is ours, in Polish.
    QTest::addRow("missing") << QStringLiteral("/dev/ttyNOSUCH9")
                             << QStringLiteral("Nie ma takiego urządzenia.");
    QTest::addRow("empty") << QString() << QStringLiteral("Nie ma takiego urządzenia.");
    const QString notATerminal = m_ownNames.filePath(QStringLiteral("null"));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), notATerminal) || QFileInfo(notATerminal).isSymLink());
    QTest::addRow("not a tty") << notATerminal
                               << QStringLiteral("To urządzenie nie jest portem szeregowym.");
}

void ShellTest::unusablePathShowsErrorOnce()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    WindowFixture f;
    f.type("ComBox", path);
    f.dialogs.answer(true);
    f.click("uptime");
    QCOMPARE(f.dialogs.count(Kind::Question), 1);
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    const QString error = f.dialogs.shown().last().text;
    QVERIFY2(error.startsWith(QStringLiteral("Could not open device ") + path + u'\n'), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(f.widget<QLabel>("Status")->text(), QStringLiteral("Status: rozłączono"));
    QVERIFY(!f.window->isConnected());
}

void ShellTest::freeTextEndsWithCarriageReturn()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    auto *entry = f.widget<QComboBox>("ComboBox");
    f.click("SendBtn");
    QCOMPARE(f.pty.readWritten(), QByteArray("\r"));
    QCOMPARE(entry->count(), 0);
    QVERIFY(entry->hasFocus());

    // Return and the keypad's Enter each send once, and the entry keeps the focus for the next.
    const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> enterKeys{{Qt::Key_Return, Qt::NoModifier},
                                                                 {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto &[key, modifiers] : enterKeys) {
        f.typeText(QStringLiteral("name?"));
        f.press(key, modifiers);
        QCOMPARE(f.pty.readWritten(), QByteArray("name?\r"));
        QCOMPARE(entry->currentText(), QString());
        QVERIFY(entry->hasFocus());
    }
    QCOMPARE(entry->count(), 2);
    QCOMPARE(entry->itemText(1), QStringLiteral("name?"));

    // What is typed is sent as typed: the history does not complete it.
    f.typeText(QStringLiteral("na"));
    f.press(Qt::Key_Return);
    QCOMPARE(f.pty.readWritten(), QByteArray("na\r"));
    // Up brings the last command back.
    f.press(Qt::Key_Up);
    f.press(Qt::Key_Return);
    QCOMPARE(f.pty.readWritten(), QByteArray("na\r"));

    f.type("ComboBox", QStringLiteral("żółw"));
    f.click("SendBtn");
    QCOMPARE(f.pty.readWritten(), QStringLiteral("żółw\r").toUtf8());
}

void ShellTest::pastedLinesGoOutOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("paste");  // by Ctrl+V, otherwise by Shift+Insert
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QStringList>("sent"); // one command, one history entry and one mark a line

    const QString reset = QStringLiteral("name?\nsettingsreset=1\nrestart");
    const QString resetQuestion = QStringLiteral("Wysłać 3 wiersze jako 3 polecenia?\n\nname?\nsettingsreset=1\nrestart");
    QTest::addRow("three lines, No") << reset << true << false << resetQuestion << QByteArray() << QStringList();
    QTest::addRow("three lines, Yes") << reset << false << true << resetQuestion
                                      << QByteArray("name?\rsettingsreset=1\rrestart\r")
                                      << QStringList{"name?", "settingsreset=1", "restart"};
    QTest::addRow("one line and its end") << "uptime\r\n" << true << true
                                          << "Wysłać 1 wiersz jako 1 polecenie?\n\nuptime" << QByteArray("uptime\r")
                                          << QStringList{"uptime"};
    QTest::addRow("five lines, one empty, CR LF and CR")
        << "a\r\nb\r\n\rc\nd" << true << true
        << "Wysłać 5 wierszy jako 5 poleceń?\n\na\nb\n(pusty wiersz)\nc\nd" << QByteArray("a\rb\r\rc\rd\r")
        << QStringList{"a", "b", "", "c", "d"};
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append(QStringLiteral("name%1?").arg(i));
    QTest::addRow("twelve lines") << twelve.join(u'\n') << true << true
                                  << "Wysłać 12 wierszy jako 12 poleceń?\n\n" + twelve.join(u'\n')
                                  << (twelve.join(u'\r') + u'\r').toUtf8() << twelve;
    QStringList many;
    for (int i = 1; i <= 22; ++i)
        many.append(QString::number(i));
    QTest::addRow("twenty-two lines, the first twenty shown")
        << many.join(u'\n') << true << true
        << "Wysłać 22 wiersze jako 22 polecenia?\n\n" + many.first(20).join(u'\n') + "\n… i jeszcze 2 wiersze"
        << (many.join(u'\r') + u'\r').toUtf8() << many;
}

// A paste with line ends shows them as blanks in the line, but each would start a command of its
// own (a factory reset among them): they go out only after the question, one command a line.
void ShellTest::pastedLinesGoOutOnlyWhenAsked()
{
    QFETCH(QString, pasted);
    QFETCH(bool, paste);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QByteArray, written);
    QFETCH(QStringList, sent);
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QVERIFY(f.openPort());
    auto *entry = f.widget<QComboBox>("ComboBox");
    auto *view = f.widget<ConsoleTextView>("Memo");
    f.click("ComboBox");
    QGuiApplication::clipboard()->setText(pasted);
    if (paste)
        f.press(Qt::Key_V, Qt::ControlModifier);
    else
        f.press(Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(entry->currentText(), pasted);

    f.dialogs.answer(yes);
    f.press(Qt::Key_Return);
    QCOMPARE(f.dialogs.onlyShown(), (ScriptedDialogs::Shown{Kind::Question, QStringLiteral("Vardex Tools"), question,
                                                            {}, false, Dialogs::Icon::Question}));
    QCOMPARE(f.pty.readWritten(), written);
    QStringList history;
    for (int i = 0; i < entry->count(); ++i)
        history.append(entry->itemText(i));
    QStringList nonEmpty = sent;
    nonEmpty.removeAll(QString());
    QCOMPARE(history, nonEmpty);
    // The marks of a few lines fit in the console's view together.
    if (sent.size() <= 5) {
        QStringList marks;
        for (const QString &line : sent)
            marks.append(QStringLiteral("→ ") + line);
        QTRY_COMPARE(view->visibleSent(), marks);
    }
    // No keeps the text for the user to mend; Yes empties the line for the next command.
    QCOMPARE(entry->currentText(), yes ? QString() : pasted);
}

void ShellTest::bytesInTwoChunks()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.receive("na");
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("na"));
    f.receive("me=X\r\n");
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("name=X\r\n"));
    // A two-byte letter split across two reads is kept whole.
    f.receive("\xc5");
    f.receive("\xbc\xff");
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("name=X\r\n\xc5\xbc\xff"));
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void ShellTest::clearingEmptiesConsole()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.receive("old text\r\n");
    f.click("ClearBtn");
    QVERIFY(f.window->consoleBuffer().isEmpty());
    QVERIFY(f.widget<QComboBox>("ComboBox")->hasFocus());
    f.receive("new");
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("new"));
    f.click("Memo");
    f.chooseMenu("Tekst", "Wyczyść zawartość");
    QVERIFY(f.window->consoleBuffer().isEmpty());
    QVERIFY(f.widget("Memo")->hasFocus()); // the menu item leaves the focus where it was
}

void ShellTest::loginCancelledWritesNothing()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.dialogs.type(std::nullopt);
    f.click("zaloguj");
    QCOMPARE(f.pty.readWritten(), QByteArray());
    const auto box = f.dialogs.shown().first();
    QCOMPARE(box.title, QStringLiteral("Vardex"));
    QCOMPARE(box.text, QStringLiteral("Wprowadź kod:"));
    QVERIFY(box.masked);
    f.dialogs.type(QStringLiteral("1234"));
    f.click("zaloguj");
    QCOMPARE(f.pty.readWritten(), QByteArray("1234\r\n"));
}

void ShellTest::factoryResetAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("yes") << true << QByteArray("settingsreset\r\n");
    QTest::addRow("no") << false << QByteArray();
}

void ShellTest::factoryResetAsksFirst()
{
    QFETCH(bool, yes);
    QFETCH(QByteArray, written);
    WindowFixture f;
    QVERIFY(f.openPort());
    f.dialogs.answer(yes);
    f.click("settingsreset");
    QCOMPARE(f.pty.readWritten(), written);
    const auto asked = f.dialogs.shown();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Reset ustawień"));
    QCOMPARE(asked[0].text,
             QStringLiteral("Czy na pewno chcesz przywrócić ustawienia fabryczne urządzenia?"));
    QCOMPARE(asked[0].icon, Dialogs::Icon::Question);
}

void ShellTest::factoryResetWithPortClosedAsksToConnectFirst()
{
    WindowFixture f;
    f.dialogs.answer(true).answer(false);
    f.click("settingsreset");
    const auto asked = f.dialogs.shown();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(asked[1].title, QStringLiteral("Reset ustawień"));
    QVERIFY(f.window->isConnected()); // the port opened by the guard stays open
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void ShellTest::saveConsoleWritesReceivedBytes_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("line") << QByteArray("name=X\r\n");
    QTest::addRow("binary") << QByteArray("\x00\xff\r*####\x1e\xc5", 8);
}

void ShellTest::saveConsoleWritesReceivedBytes()
{
    QFETCH(QByteArray, received);
    WindowFixture f;
    QVERIFY(f.openPort());
    if (!received.isEmpty())
        f.receive(received);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("konsola"));
    QFile existing(name);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("old contents");
    existing.close();
    f.dialogs.chooseFile(name);
    f.chooseMenu("Tekst", "Zapisz do pliku");
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), received);
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
    QCOMPARE(f.window->statusBar()->currentMessage(),
             QStringLiteral("Zapisano zawartość konsoli do pliku %1.").arg(name));

    // Cancelling writes nothing.
    f.chooseMenu("Tekst", "Zapisz do pliku");
    QCOMPARE(f.dialogs.count(Kind::SaveFile), 2);
}

// The console holds every settings dump, and with it the authorization code, the PIN and the GPRS
// password: a file made for it is readable by its owner only. One that existed keeps its mode.
// Every settings dump in the console lists the code and the PIN: the log is its owner's alone,
// also where it replaces a file that others could read, and a pipe chosen by mistake is refused,
// never written into (a write would wait for a reader, with the window frozen).
void ShellTest::logFileIsForItsOwnerOnlyNewOrReplaced()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.receive("pin=1234\r\n");
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("nowy.txt"));
    f.dialogs.chooseFile(fresh);
    f.window->MenuItem8Click();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(fresh).permissions() & (others | QFile::ReadOwner | QFile::WriteOwner),
             QFile::ReadOwner | QFile::WriteOwner);

    const QString shared = dir.filePath(QStringLiteral("wspolny.txt"));
    QFile existing(shared);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QFile::Permissions readable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(existing.setPermissions(readable));
    f.dialogs.chooseFile(shared);
    f.window->MenuItem8Click();
    QCOMPARE(QFileInfo(shared).permissions() & (others | QFile::ReadOwner | QFile::WriteOwner),
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(f.dialogs.count(Kind::Error), 0);

    const QString pipe = dir.filePath(QStringLiteral("potok"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    f.dialogs.chooseFile(pipe);
    f.window->MenuItem8Click();
    QCOMPARE(f.dialogs.shown().last(),
             (ScriptedDialogs::Shown{.kind = Kind::Error,
                                     .text = QStringLiteral("Nie można zapisać pliku %1: to potok nazwany (FIFO), a nie zwykły "
                                                    "plik.")
                                         .arg(pipe)}));
    QVERIFY(QFileInfo(pipe).isFile() == false && QFileInfo::exists(pipe));
}

void ShellTest::saveIntoMissingFolderShowsError()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.receive("abc");
    const QString name = QStringLiteral("/nonexistent-folder/konsola.txt");
    f.dialogs.chooseFile(name);
    f.chooseMenu("Tekst", "Zapisz do pliku");
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    QVERIFY(f.dialogs.shown().last().text.contains(name));
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("abc"));
    QVERIFY(!f.window->statusBar()->currentMessage().startsWith(QStringLiteral("Zapisano")));
}

void ShellTest::saveSuggestsDatedNameThenLastFolder()
{
    WindowFixture f;
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("zapis")); // no extension, and none added
    f.dialogs.chooseFile(chosen);
    auto *save = f.widget<QAction>("MenuItem8");
    save->trigger();
    save->trigger();

    const auto dialogs = f.dialogs.shown();
    QCOMPARE(dialogs.size(), 2);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QRegularExpression dated(QStringLiteral("^(.*)/konsola-\\d{8}-\\d{6}\\.txt$"));
    const auto first = dated.match(dialogs[0].prefill);
    QVERIFY2(first.hasMatch(), qPrintable(dialogs[0].prefill));
    QCOMPARE(first.captured(1), documents.isEmpty() ? QDir::homePath() : documents);
    QCOMPARE(dialogs[0].text, QStringLiteral("Pliki tekstowe (*.txt);;Wszystkie pliki (*)"));
    QVERIFY(QFile::exists(chosen));
    QVERIFY(!QFile::exists(chosen + QStringLiteral(".txt")));

    const auto second = dated.match(dialogs[1].prefill);
    QVERIFY2(second.hasMatch(), qPrintable(dialogs[1].prefill));
    QCOMPARE(second.captured(1), dir.path());
}

void ShellTest::aboutShownTwiceIsOneWindow()
{
    WindowFixture f;
    f.chooseMenu("O programie");
    f.chooseMenu("O programie");
    const auto windows = f.window->findChildren<TFormLicencje *>();
    QCOMPARE(windows.size(), 1);
    TFormLicencje *about = windows.first();
    QVERIFY(QTest::qWaitForWindowActive(about));
    auto *tabs = about->findChild<QTabWidget *>("PageControl1");
    QCOMPARE(shownCaption(tabs->tabText(tabs->currentIndex())), QStringLiteral("Company"));
    f.click(tabs->tabBar(), tabs->tabBar()->tabRect(0).center());
    f.click(about->findChild<QPushButton *>("BtnZamknijBiblioteki"));
    QVERIFY(!about->isVisible());
    QVERIFY(f.window->isVisible());

    // Reopened, it shows the tab it was closed on; Escape closes it too.
    f.chooseMenu("O programie");
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(QTest::qWaitForWindowActive(about));
    f.press(Qt::Key_Escape);
    QVERIFY(!about->isVisible());
    QVERIFY(f.window->isVisible());
    QVERIFY(TFormLicencje::licenceText().contains(QStringLiteral("Licencja: GNU LGPL")));
}

void ShellTest::aboutTextsFitAndEscapeCloses()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->MenuItem9Click();
    auto *about = f.window->aboutWindow();
    QVERIFY(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == about->windowHandle(); }));
    QCOMPARE(about->size(), QSize(320, 207));

    auto *tabs = about->findChild<QTabWidget *>("PageControl1");
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        for (const QLabel *label : tabs->widget(page)->findChildren<QLabel *>()) {
            const QRect inWindow(label->mapTo(about, QPoint(0, 0)), label->size());
            const QString what = label->text().isEmpty() ? QStringLiteral("picture") : label->text();
            QVERIFY2(about->rect().contains(inWindow), qPrintable(what));
            const bool whole = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                                 : label->sizeHint().width() <= label->width();
            QVERIFY2(whole, qPrintable(what));
        }
    }

    // Escape, as the keyboard delivers it, closes it like "Exit"; the main window goes on.
    QTest::keyClick(about->windowHandle(), Qt::Key_Escape);
    QVERIFY(!about->isVisible());
    QVERIFY(f.window->isVisible());
}

void ShellTest::ctrlXClosesWindowOutsideTextFields()
{
    WindowFixture f;
    // In the command entry Ctrl+X stays the usual Cut.
    f.type("ComboBox", QStringLiteral("name?"));
    f.press(Qt::Key_A, Qt::ControlModifier);
    f.press(Qt::Key_X, Qt::ControlModifier);
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.widget<QComboBox>("ComboBox")->currentText(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("name?"));

    // In the console, read-only, it cuts nothing and closes nothing.
    f.click("Memo");
    f.press(Qt::Key_X, Qt::ControlModifier);
    QVERIFY(f.window->isVisible());

    // Anywhere else it closes the window, as the menu says.
    f.click("OpenComBtn");
    QVERIFY(f.window->isConnected());
    f.press(Qt::Key_X, Qt::ControlModifier);
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->isConnected());
}

void ShellTest::unplugClosesPortAndTellsOnce()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.receive("before");
    f.pty.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));
    QTest::qWait(200);
    QVERIFY(f.lossToldOnce());
    QCOMPARE(f.widget<QLabel>("Status")->text(), QStringLiteral("Status: rozłączono"));
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("before"));

    // The device is back (a new pseudo-terminal): opening works again.
    Pty again;
    f.type("ComBox", again.slavePath());
    f.click("OpenComBtn");
    QVERIFY(f.window->isConnected());
    f.click("uptime");
    QCOMPARE(again.readWritten(), QByteArray("uptime\r\n"));
}

void ShellTest::hangUpKeepsWhatCameBefore()
{
    // A device writes its last words and hangs up a few milliseconds later, as an unplugged
    // adapter does. The hang-up discards whatever the program has not read by then, so the words
    // must have been read as they came, not left waiting in the kernel. A few devices in a row,
    // each after some output at the line's pace.
    WindowFixture f;
    auto again = std::make_unique<Pty>();
    Pty *device = &f.pty;
    QByteArray console;
    for (int round = 0; round < 3; ++round) {
        QVERIFY(f.openPort());
        for (int piece = 0; piece < 5; ++piece) {
            const QByteArray line = "reading " + QByteArray::number(piece) + "\r\n";
            device->write(line);
            console += line;
            QVERIFY(f.waitForConsole(console.size()));
        }
        const QByteArray marker = "last words " + QByteArray::number(round) + "\r\n";
        device->write(marker);
        console += marker;
        // Waiting in the event loop, as the program does between bytes.
        QEventLoop gap;
        QTimer::singleShot(15, &gap, &QEventLoop::quit);
        gap.exec();
        device->unplug();
        QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));
        QCOMPARE(f.window->consoleBuffer().bytes(), console);
        again = std::make_unique<Pty>();
        device = again.get();
        f.type("ComBox", device->slavePath());
    }
}

void ShellTest::codeBoxOpensOverThePromptAndBytesGoOn()
{
    // The login prompt's code box opens once the prompt is on screen. What arrives while it is up
    // goes into the console and through the replies at once, without nesting: the question asked
    // again meanwhile opens no second box, and nothing is lost or reordered.
    WindowFixture f;
    QVERIFY(f.openPort());
    QByteArray consoleWhileOpen;
    QString shownWhenOpened;
    QString shownWhileOpen;
    f.dialogs.during([&] {
        shownWhenOpened = f.widget<ConsoleTextView>("Memo")->visibleText();
        f.pty.write("later\r\n----");
        QVERIFY(f.waitForConsole(15));
        QTest::qWait(100);
        consoleWhileOpen = f.window->consoleBuffer().bytes();
        shownWhileOpen = f.widget<ConsoleTextView>("Memo")->visibleText();
    });
    f.dialogs.type(QStringLiteral("1234"));
    f.pty.write("----");
    QCOMPARE(f.pty.waitForWritten(6), QByteArray("1234\r\n"));
    QCOMPARE(shownWhenOpened, QStringLiteral("----\n"));
    QCOMPARE(consoleWhileOpen, QByteArray("----later\r\n----"));
    QCOMPARE(shownWhileOpen, QStringLiteral("----later\n----\n"));
    f.receive("OK\r\n");
    QCOMPARE(f.dialogs.count(Kind::Text), 1);
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("----later\r\n----OK\r\n"));
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

// The port closes after the question came but before its box is up: no box asks for a code that
// could no longer go out.
void ShellTest::codeBoxNotOpenedOnceThePortClosed()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    bool closed = false;
    connect(&f.window->console(), &ConsoleModel::appended, this, [&] {
        if (!closed && f.window->consoleBuffer().bytes().endsWith("----")) {
            closed = true;
            f.click("OpenComBtn");
        }
    });
    f.dialogs.type(QStringLiteral("1234"));
    f.receive("----");
    QVERIFY(closed);
    QVERIFY(!f.window->isConnected());
    QCOMPARE(f.dialogs.count(Kind::Text), 0);
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
}

void ShellTest::unplugDuringReceivePathDialogKeepsBytes()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.dialogs.during([&] {
        f.pty.write("last words");
        QTest::qWait(200);
        f.pty.unplug();
        QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));
    });
    f.pty.write("----");
    QVERIFY(f.waitForConsole(14));
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("----last words"));
    QVERIFY(f.lossToldOnce());
}

void ShellTest::dataDuringHandlerDialogKeepsArriving()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    qsizetype sizeWhileOpen = -1;
    f.dialogs.during([&] {
        f.pty.write("meanwhile");
        (void)QTest::qWaitFor([&] { return f.window->consoleBuffer().size() == 9; }, 2000);
        sizeWhileOpen = f.window->consoleBuffer().size();
    });
    f.dialogs.answer(false);
    f.click("settingsreset");
    QCOMPARE(sizeWhileOpen, 9);
}

void ShellTest::receiversNeverNest()
{
    // A receiver that opens a dialog (a nested event loop) while bytes come at the line's pace
    // is handed nothing more until it returns; then everything comes in order, as does a burst
    // far faster than the line that follows.
    Pty pty;
    SerialLink link;
    QVERIFY(!link.open(pty.slavePath()));
    QByteArray sent;
    QByteArray received;
    int depth = 0;
    int deepest = 0;
    bool dialogShown = false;
    qint64 takenInDuringDialog = 0;
    connect(&link, &SerialLink::dataReceived, this, [&](const QByteArray &bytes) {
        deepest = std::max(deepest, ++depth);
        received += bytes;
        if (!dialogShown && received.size() > 40) {
            dialogShown = true;
            QEventLoop dialog;
            QTimer::singleShot(200, &dialog, &QEventLoop::quit);
            dialog.exec();
            // Taken off the line meanwhile, not left to the kernel: a real adapter without flow
            // control would drop what overflows its buffer.
            takenInDuringDialog = link.findChild<QSerialPort *>()->bytesAvailable();
        }
        --depth;
    });
    QTimer line;
    int piece = 0;
    connect(&line, &QTimer::timeout, this, [&] {
        const QByteArray bytes = QByteArray::number(piece++).rightJustified(4, '0') + ";";
        pty.write(bytes);
        sent += bytes;
        if (piece == 100)
            line.stop();
    });
    line.start(3);
    QTRY_VERIFY(!line.isActive());
    QByteArray burst;
    for (int n = 0; burst.size() < 3000; ++n)
        burst += "burst " + QByteArray::number(n) + "\r\n";
    pty.write(burst);
    sent += burst;
    QTRY_COMPARE(received, sent);
    QVERIFY(dialogShown);
    QVERIFY(takenInDuringDialog > 0);
    QCOMPARE(deepest, 1);
}

namespace {
// Counts the queued calls delivered to an object.
class QueuedCallCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};
} // namespace

void ShellTest::harmlessErrorIsAnsweredOnce()
{
    // A pseudo-terminal refuses the modem-line calls of a serial port. Such an error leaves the
    // link open and is answered once: clearing it, which the port reports as "no error", must
    // not be answered again and again (a link once kept the event loop busy that way forever).
    Pty pty;
    SerialLink link;
    QVERIFY(!link.open(pty.slavePath()));
    auto *port = link.findChild<QSerialPort *>();
    QueuedCallCounter counter;
    link.installEventFilter(&counter);
    QVERIFY(!port->setDataTerminalReady(true));
    const auto deliverPosted = [&] {
        for (int round = 0; round < 20; ++round)
            QCoreApplication::sendPostedEvents(&link);
        return counter.count;
    };
    const int answered = deliverPosted();
    QVERIFY(answered > 0);
    QCOMPARE(deliverPosted(), answered); // quiet: nothing more was queued
    QVERIFY(link.isOpen());
    QCOMPARE(port->error(), QSerialPort::NoError);
    pty.write("still here");
    QByteArray received;
    connect(&link, &SerialLink::dataReceived, this, [&](const QByteArray &bytes) { received += bytes; });
    QTRY_COMPARE(received, QByteArray("still here"));
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
