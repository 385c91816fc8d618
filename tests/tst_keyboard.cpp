// The window without a mouse: the Tab order of each page, the status grid as one stop, the
// mnemonics, Escape in the dialogs and the About window, and a notification editor that opens only
// for an input actually chosen.
#include "windowfixture.h"

#include "common/checkgroup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <optional>

namespace {
// A focus stop as a test names it: its component name, or the caption of an unnamed item.
QString stopName(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
        return widget->objectName();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return shownCaption(button->text());
    if (qobject_cast<const QTabBar *>(widget))
        return QStringLiteral("tabs");
    return QString::fromLatin1(widget->metaObject()->className());
}

// The stops that Tab visits from the port box until it is back there.
QStringList tabCycle(WindowFixture &f)
{
    QWidget *start = f.widget(QStringLiteral("ComBox"));
    f.click(start);
    QStringList stops;
    for (int i = 0; i < 200; ++i) {
        f.press(Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (now == start)
            return stops;
        stops.append(stopName(now));
    }
    return stops; // no way back: the comparison shows where it went
}

// Presses Escape in the next modal dialog, once it is up.
void escapeNextDialog()
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        poll->deleteLater();
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    });
    poll->start(20);
}
} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void tabVisitsEachControlOnceInReadingOrder_data();
    void tabVisitsEachControlOnceInReadingOrder();
    void arrowsMoveInsideStatusGrid();
    void mnemonics_data();
    void mnemonics();
    void mnemonicsAreUnique();
    void escapeClosesDialogs();
    void notificationEditorWaitsForAChosenInput();
};

void KeyboardTest::tabVisitsEachControlOnceInReadingOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("pageStops");
    QTest::addRow("Panel Kontroli") << int(TFormProgram::kPageControlPanel)
                                    << QStringList{"OUT0",         "OUT1",       "OUT2",        "OUT3",
                                                   "OUT4",         "EdTime1",    "BtReboot",    "BtINP4CON",
                                                   "inp4conReset", "remountson", "remountsoff", "odswiez",
                                                   "AutoRefresh",  "BtWykres",   "StringGrid1"};
    QTest::addRow("Configuracja Zdarzeń")
        << int(TFormProgram::kPageEvents)
        // A group of conditions is one stop (the arrows choose inside it); a disabled editor none.
        << QStringList{"BtVIN",    "BtHis",  "vinmonon", "vinmonoff", "ListBox1", "wzrośnie powyżej",
                       "ListBox2", "wysoki", "INP1D",    "INP2D",     "INP3D",    "INP4D",
                       "downinpd", "INP1D",  "INP2D",    "INP3D",     "INP4D",    "Button1"};
    QTest::addRow("Ustawienia ogólne")
        << int(TFormProgram::kPageGeneral)
        << QStringList{"ZmienKodAutoryzacji", "ZmienNazwe", "httpver10", "httpver11", "EdURL", "UstawURL",
                       "Bthttpautosend",      "reseton",    "resetoff",  "BtUpgrade"};
    QTest::addRow("Ustawienia GSM") << int(TFormProgram::kPageGsm)
                                    << QStringList{"WprowadzPIN", "BtConfirm", "confirmoff",
                                                   "gprsstart",   "gprsstop",  "EdAPN",
                                                   "EdPWD",       "EdUser",    "BtAPN"};
    QTest::addRow("Ustawienia Numerów") << int(TFormProgram::kPageNumbers) << QStringList{"ListBoxNumRead1",
                                                                                          "EdytujNumer",
                                                                                          "Edit1",
                                                                                          "IloscNumerow",
                                                                                          "reboot",
                                                                                          "OUT0",
                                                                                          "OUT1",
                                                                                          "OUT2",
                                                                                          "OUT3",
                                                                                          "OUT4"};
    // Row by row, as they are laid out.
    QTest::addRow("Konsola") << int(TFormProgram::kPageConsole)
                             << QStringList{"adcprint1", "adcprint2", "adcprint3", "adcprint0",     "BtCode",
                                            "name1",     "uptime",    "httpsend",  "httpurl",       "httpver",
                                            "httpautosend", "version", "help",     "dthtread",      "dthhread",
                                            "ptread",    "dsread",    "gprsapn",   "signal",        "pin",
                                            "inp4con",   "inp4count", "confirm",   "acnumber",      "vinread",
                                            "vinset",    "vinhis",    "settingsreset", "restart",   "inp1aread",
                                            "inp2aread", "inp3aread", "monitoron", "upinpd",        "inpd",
                                            "outs",      "Time"};
}

void KeyboardTest::tabVisitsEachControlOnceInReadingOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, pageStops);
    WindowFixture f; // port closed: the page's requests are declined
    f.showPage(page);
    const QStringList topBar{"OpenComBtn", "zaloguj", "cuds", "Button2", "tabs"};
    const QStringList bottom{"Memo",           "ComboBox",     "SendBtn",    "ClearBtn",
                             "PauseFollowBtn", "ShowTimesBtn", "HideSentBtn"};
    QCOMPARE(tabCycle(f), topBar + pageStops + bottom);
}

void KeyboardTest::arrowsMoveInsideStatusGrid()
{
    WindowFixture f;
    f.showPage(TFormProgram::kPageControlPanel);
    auto *grid = f.widget<QTableWidget>("StringGrid1");
    f.click("AutoRefresh");
    f.click("AutoRefresh"); // declined twice: the box is as it was, and has the focus
    f.press(Qt::Key_Tab);   // the chart's button
    f.press(Qt::Key_Tab);
    QCOMPARE(stopName(QApplication::focusWidget()), QStringLiteral("StringGrid1"));
    const QModelIndex start = grid->currentIndex();
    f.press(Qt::Key_Down);
    f.press(Qt::Key_Right);
    QCOMPARE(grid->currentIndex().row(), start.row() + 1);
    QCOMPARE(grid->currentIndex().column(), start.column() + 1);
    f.press(Qt::Key_Tab);
    QCOMPARE(stopName(QApplication::focusWidget()), QStringLiteral("Memo"));
    f.press(Qt::Key_Backtab);
    QCOMPARE(stopName(QApplication::focusWidget()), QStringLiteral("StringGrid1"));
}

void KeyboardTest::mnemonics_data()
{
    QTest::addColumn<int>("page"); // shown first
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("pageAfter");
    QTest::addColumn<QString>("focused"); // empty: not checked
    QTest::addRow("Alt+R: the port box") << 6 << Qt::Key_R << 6 << "ComBox";
    QTest::addRow("Alt+G: GSM page") << 6 << Qt::Key_G << int(TFormProgram::kPageGsm) << "";
    QTest::addRow("Alt+K: console page") << 3 << Qt::Key_K << int(TFormProgram::kPageConsole) << "";
    QTest::addRow("Alt+H: the URL") << 3 << Qt::Key_H << 3 << "EdURL";
    QTest::addRow("Alt+A: the APN") << 4 << Qt::Key_A << 4 << "EdAPN";
    QTest::addRow("Alt+S: the password") << 4 << Qt::Key_S << 4 << "EdPWD";
    QTest::addRow("Alt+M: the user") << 4 << Qt::Key_M << 4 << "EdUser";
    QTest::addRow("Alt+A: the number list") << 5 << Qt::Key_A << 5 << "ListBoxNumRead1";
}

void KeyboardTest::mnemonics()
{
    QFETCH(int, page);
    QFETCH(Qt::Key, key);
    QFETCH(int, pageAfter);
    QFETCH(QString, focused);
    WindowFixture f;
    f.showPage(page);
    f.click("Memo"); // the console has the keyboard, as after reading in it
    f.press(key, Qt::AltModifier);
    QCOMPARE(f.widget<QTabWidget>("PageControl")->currentIndex(), pageAfter);
    if (!focused.isEmpty())
        QCOMPARE(stopName(QApplication::focusWidget()), focused);
}

namespace {
// The letter that Alt takes to the control, or nothing: the one after a single "&".
std::optional<QChar> mnemonic(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toLower();
        ++i;
    }
    return std::nullopt;
}

// Every caption in sight that has a mnemonic, with what it belongs to.
QList<std::pair<QChar, QString>> mnemonicsInSight(QWidget *window)
{
    QList<std::pair<QChar, QString>> found;
    const auto add = [&](const QString &caption) {
        if (const auto letter = mnemonic(caption))
            found.append({*letter, shownCaption(caption)});
    };
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window) || widget->window() != window)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            add(button->text());
        else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            add(label->text());
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            add(group->title());
        else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->isTabVisible(i))
                    add(tabs->tabText(i));
            }
        } else if (auto *bar = qobject_cast<QMenuBar *>(widget)) {
            for (QAction *action : bar->actions())
                add(action->text());
        }
    }
    return found;
}

QStringList clashes(const QList<std::pair<QChar, QString>> &mnemonics)
{
    QStringList found;
    for (qsizetype i = 0; i < mnemonics.size(); ++i) {
        for (qsizetype j = i + 1; j < mnemonics.size(); ++j) {
            if (mnemonics[i].first == mnemonics[j].first)
                found.append(QStringLiteral("Alt+%1: \"%2\" and \"%3\"")
                                 .arg(mnemonics[i].first.toUpper(), mnemonics[i].second, mnemonics[j].second));
        }
    }
    return found;
}
} // namespace

// Alt and a letter reaches one control: on every page, among everything in sight with it (the
// menu bar, the bars, the tabs), and in every menu.
void KeyboardTest::mnemonicsAreUnique()
{
    WindowFixture f;
    auto *pages = f.widget<QTabWidget>("PageControl");
    for (int page = 0; page < pages->count(); ++page) {
        if (!pages->isTabVisible(page))
            continue;
        pages->setCurrentIndex(page);
        QVERIFY2(!mnemonicsInSight(f.window.get()).isEmpty(), "no mnemonics found");
        const QStringList found = clashes(mnemonicsInSight(f.window.get()));
        QVERIFY2(found.isEmpty(), qPrintable(pages->tabText(page) + QStringLiteral(": ") + found.join(QStringLiteral("; "))));
    }
    for (QMenu *menu : f.window->menuBar()->findChildren<QMenu *>()) {
        QList<std::pair<QChar, QString>> items;
        for (QAction *action : menu->actions()) {
            if (const auto letter = mnemonic(action->text()))
                items.append({*letter, action->text()});
            else if (!action->isSeparator())
                QFAIL(qPrintable(QStringLiteral("no mnemonic: ") + action->text()));
        }
        const QStringList found = clashes(items);
        QVERIFY2(found.isEmpty(), qPrintable(menu->title() + QStringLiteral(": ") + found.join(QStringLiteral("; "))));
    }

    // Alt+W opens "Widok"; the command line is not sent.
    f.click("Memo");
    f.press(Qt::Key_W, Qt::AltModifier);
    QMenu *view = f.window->menuBar()->actions().value(2)->menu();
    QVERIFY(QTest::qWaitFor([view] { return view->isVisible(); }, 2000));
    QCOMPARE(shownCaption(view->title()), QStringLiteral("Widok"));
    f.press(Qt::Key_Escape);
}

void KeyboardTest::escapeClosesDialogs()
{
    // The program's own dialogs: Escape answers No, cancels, or closes, and nothing is chosen.
    QtDialogs dialogs;
    QWidget parent;
    parent.show();
    escapeNextDialog();
    QVERIFY(!dialogs.question(&parent, Dialogs::Icon::Warning, QStringLiteral("Ostrzeżenie"),
                              QStringLiteral("?")));
    escapeNextDialog();
    QVERIFY(!dialogs.text(&parent, QStringLiteral("Vardex"), QStringLiteral("Wprowadź kod:"), {}, true));
    escapeNextDialog();
    dialogs.message(&parent, QStringLiteral("Nie wprowadzono tresci."));
    escapeNextDialog();
    dialogs.error(&parent, QStringLiteral("Could not open device /dev/ttyACM9"));
    escapeNextDialog();
    QCOMPARE(dialogs.saveFileName(&parent), QString());
    QVERIFY(!dialogs.anyOpen());
}

void KeyboardTest::notificationEditorWaitsForAChosenInput()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageEvents));
    auto *inputs = f.widget<QListWidget>("ListBox2");
    auto *memo = f.widget<QPlainTextEdit>("MemoDesinpd");
    auto *save = f.widget<QPushButton>("BtDesinpd");

    // Tab from the analog conditions into the list: a row becomes current, none is chosen.
    f.click(f.widget<RadioGroup>("RadioGroup1")->item(1));
    f.press(Qt::Key_Tab);
    QVERIFY(inputs->hasFocus());
    QVERIFY(inputs->selectedItems().isEmpty());
    QVERIFY(!memo->isEnabled());
    QVERIFY(!save->isEnabled());

    // Down chooses the next input; Enter on the chosen one opens the editor again after a save.
    f.press(Qt::Key_Down);
    QCOMPARE(inputs->selectedItems().value(0), inputs->item(1));
    QVERIFY(memo->isEnabled());
    QVERIFY(save->isEnabled());
    f.type(memo, QStringLiteral("Drzwi"));
    f.click(save);
    QCOMPARE(f.pty.readWritten(), QByteArray("desinpd=2:-1:Drzwi\r\nsetread\r\n"));
    QVERIFY(!memo->isEnabled());
    f.click(f.widget<RadioGroup>("RadioGroup1")->item(0));
    f.press(Qt::Key_Tab);
    f.press(Qt::Key_Return);
    QVERIFY(memo->isEnabled());
    QVERIFY(save->isEnabled());
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
