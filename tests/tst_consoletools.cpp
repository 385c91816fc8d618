// What a technician works with in the console beside the text itself: the command entry's
// history, following the end or not, finding text, the sent commands and the arrival times. Keys
// and clicks go to the top-level window, as the window system delivers them.
#include "windowfixture.h"

#include "consoleview/consoletextview.h"
#include "consoleview/consoletimelabels.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

class ConsoleToolsTest : public QObject {
    Q_OBJECT
private slots:
    void historyRecallsLikeATerminal();
    void pausedFollowKeepsSelectionWhileDataArrives();
    void heldMouseSelectionPausesFollowing();
    void findBarFindsAndCounts();
    void findBarFromTheContextMenu();
    void sentCommandsShownWhereSent();
    void arrivalTimesInAGutter();
    void arrivalTimesDrawAsOneText_data();
    void arrivalTimesDrawAsOneText();
};

namespace {
// The window shown and active, its port open.
struct ActiveWindow : WindowFixture {
    ConsoleTextView *view = nullptr;
    QComboBox *entry = nullptr;

    bool start()
    {
        window->show();
        window->activateWindow();
        view = widget<ConsoleTextView>("Memo");
        entry = widget<QComboBox>("ComboBox");
        return view && entry && QTest::qWaitForWindowActive(window.get()) && openPort();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    void type(const QString &text)
    {
        for (const QChar c : text) {
            const auto code = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, window->windowHandle(), code, QString(c), Qt::NoModifier);
        }
    }
    // Where a point of a widget is in the window, as the window system gives it.
    QPoint inWindow(QWidget *widget, QPoint point) const { return widget->mapTo(window.get(), point); }
    void clickOn(QWidget *widget)
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          inWindow(widget, widget->rect().center()));
    }
    // The middle of the shown line row (counted from the top of the view).
    QPoint rowPoint(int row, int x = 0) const
    {
        const int pitch = view->fontMetrics().lineSpacing();
        return inWindow(view->viewport(), QPoint(x, 4 + row * pitch + pitch / 2));
    }
    void receiveLines(int from, int to)
    {
        QByteArray lines;
        for (int i = from; i <= to; ++i)
            lines += "line " + QByteArray::number(i) + "\r\n";
        receive(lines);
    }
};
} // namespace

void ConsoleToolsTest::historyRecallsLikeATerminal()
{
    ActiveWindow f;
    QVERIFY(f.start());
    f.entry->setFocus();
    QTRY_VERIFY(f.entry->lineEdit()->hasFocus());
    // Sent with the button: Enter's own route is not what is tried here.
    const auto send = [&] { f.clickOn(f.widget<QPushButton>("SendBtn")); };
    for (const char *command : {"name?", "uptime", "version"}) {
        f.type(QString::fromLatin1(command));
        send();
        QCOMPARE(f.pty.readWritten(), QByteArray(command) + '\r');
    }
    const auto shown = [&] { return f.entry->currentText(); };
    // Up walks back and stops at the oldest; what was being typed comes back after the newest.
    f.type(QStringLiteral("adc"));
    f.key(Qt::Key_Up);
    QCOMPARE(shown(), QStringLiteral("version"));
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Up);
    QCOMPARE(shown(), QStringLiteral("name?"));
    f.key(Qt::Key_Down);
    QCOMPARE(shown(), QStringLiteral("uptime"));
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    QCOMPARE(shown(), QStringLiteral("adc"));
    f.key(Qt::Key_Down);
    QCOMPARE(shown(), QStringLiteral("adc"));
    // A recalled command is edited, with the caret at its end, and what is shown is sent.
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Backspace);
    f.type(QStringLiteral("ż"));
    send();
    QCOMPARE(f.pty.readWritten(), QStringLiteral("uptimż\r").toUtf8());
    QCOMPARE(shown(), QString());
    QCOMPARE(f.entry->count(), 4);
    QCOMPARE(f.entry->itemText(3), QStringLiteral("uptimż"));
    f.key(Qt::Key_Up);
    QCOMPARE(shown(), QStringLiteral("uptimż"));
    // Sending an empty line keeps the history as it was.
    f.entry->clearEditText();
    send();
    QCOMPARE(f.pty.readWritten(), QByteArray("\r"));
    f.key(Qt::Key_Up);
    QCOMPARE(shown(), QStringLiteral("uptimż"));
}

void ConsoleToolsTest::pausedFollowKeepsSelectionWhileDataArrives()
{
    ActiveWindow f;
    QVERIFY(f.start());
    f.receiveLines(1, 300);
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 300\n\n")));
    auto *pause = f.widget<QToolButton>("PauseFollowBtn");
    QVERIFY(pause && pause->isVisible());
    QCOMPARE(pause->text(), QStringLiteral("Wstrzymaj przewijanie"));
    f.clickOn(pause);
    QVERIFY(pause->isChecked());
    // The user selects the top line in sight while the controller goes on sending.
    const QString inSight = f.view->visibleText();
    QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, f.rowPoint(1));
    QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, Qt::ShiftModifier,
                      f.rowPoint(1, f.view->viewport()->width() - 1));
    const QString top = f.view->selectedText();
    QVERIFY2(top.startsWith(QStringLiteral("line ")) && inSight.contains(top), qPrintable(top));
    for (int i = 301; i <= 340; i += 10) {
        f.receiveLines(i, i + 9);
        QTest::qWait(40);
    }
    // The same lines stay in sight; the open last line has filled.
    QVERIFY(f.view->visibleText().startsWith(inSight.chopped(1)));
    QCOMPARE(f.view->selectedText(), top);
    QVERIFY(!f.view->isFollowingEnd());
    QVERIFY(f.view->newLinesIndicator()->isVisible());
    QGuiApplication::clipboard()->clear();
    f.key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), top);
    // Switched off, the view goes to the end and follows again, the selection still there.
    f.clickOn(pause);
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 340\n\n")));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!f.view->newLinesIndicator()->isVisible());
    QCOMPARE(f.view->selectedText(), top);

    // Scrolled up by hand it pauses too, until the indicator takes the user back down.
    f.key(Qt::Key_Home, Qt::ControlModifier);
    QTRY_VERIFY(f.view->visibleText().startsWith(QStringLiteral("line 1\n")));
    f.receiveLines(341, 345);
    QTRY_VERIFY(f.view->newLinesIndicator()->isVisible());
    QVERIFY(f.view->visibleText().startsWith(QStringLiteral("line 1\n")));
    f.clickOn(f.view->newLinesIndicator());
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 345\n\n")));
    QVERIFY(f.view->isFollowingEnd());
    QVERIFY(!pause->isChecked());
}

void ConsoleToolsTest::heldMouseSelectionPausesFollowing()
{
    ActiveWindow f;
    QVERIFY(f.start());
    f.receiveLines(1, 300);
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 300\n\n")));
    const QString inSight = f.view->visibleText();
    QWindow *screen = f.window->windowHandle();
    QTest::mousePress(screen, Qt::LeftButton, {}, f.rowPoint(1));
    QTest::mouseMove(screen, f.rowPoint(2, 30));
    f.receiveLines(301, 320);
    QTest::qWait(100);
    // The same lines stay in sight; the open last line has filled.
    QVERIFY(f.view->visibleText().startsWith(inSight.chopped(1)));
    QTest::mouseRelease(screen, Qt::LeftButton, {}, f.rowPoint(2, 30));
    const QString selected = f.view->selectedText();
    QVERIFY2(selected.startsWith(QStringLiteral("line ")) && inSight.contains(selected.section(u'\n', 0, 0)),
             qPrintable(selected));
    // Let go, the view stays where it is while the selection is there, however long lines come.
    QScrollBar *bar = f.view->verticalScrollBar();
    const int lastPage = bar->maximum();
    f.receiveLines(321, 340);
    QTRY_VERIFY(bar->maximum() >= lastPage + 20 && !f.view->isRefreshPending());
    QVERIFY(f.view->visibleText().startsWith(inSight.chopped(1)));
    QVERIFY(!f.view->isFollowingEnd());
    QVERIFY(f.view->newLinesIndicator()->isVisible());
    // Taken back to the end, it follows again, the selection still there for copying.
    f.clickOn(f.view->newLinesIndicator());
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 340\n\n")));
    QVERIFY(f.view->isFollowingEnd());
    QCOMPARE(f.view->selectedText(), selected);
    f.receiveLines(341, 345);
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 345\n\n")));
    // Extended by a key, the selection holds the view again, until the user pages down to the end.
    f.key(Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(!f.view->isFollowingEnd());
    const QString held = f.view->visibleText();
    f.receiveLines(346, 350);
    QTRY_VERIFY(f.view->newLinesIndicator()->isVisible() && !f.view->isRefreshPending());
    QCOMPARE(f.view->visibleText(), held);
    for (int page = 0; page < 100 && bar->value() < bar->maximum(); ++page)
        f.key(Qt::Key_PageDown);
    QVERIFY(f.view->isFollowingEnd());
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 350\n\n")));
    QCOMPARE(f.view->selectedText().size(), selected.size() + 1);
}

namespace {
bool showsColour(QWidget *widget, QColor colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}
} // namespace

void ConsoleToolsTest::findBarFindsAndCounts()
{
    ActiveWindow f;
    QVERIFY(f.start());
    f.receive("name?\r\nOK\r\n");
    f.receiveLines(1, 200);
    f.receive("time=3\r\nok\r\n");
    f.receiveLines(201, 210);
    f.receive("pin\r\nO");
    f.receive("K\r\n");
    const QByteArray &bytes = f.window->consoleBuffer().bytes();
    const qsizetype newest = bytes.lastIndexOf("OK");
    f.key(Qt::Key_F, Qt::ControlModifier);
    auto *text = f.widget<QLineEdit>("FindText");
    QVERIFY(text && text->isVisible());
    QTRY_VERIFY(text->hasFocus());
    f.type(QStringLiteral("OK"));
    // The newest match first, the one nearest the end where the user was.
    QCOMPARE(f.view->selectedText(), QStringLiteral("OK"));
    QCOMPARE(std::min(f.view->anchor(), f.view->caret()), newest);
    auto *count = f.widget<QLabel>("FindCount");
    QTRY_COMPARE(count->text(), QStringLiteral("3 z 3"));
    QVERIFY(showsColour(f.view->viewport(), QColor(0xff, 0xe0, 0x40)));
    // Enter goes on from there, round to the oldest; Shift+Enter back.
    f.key(Qt::Key_Return);
    QCOMPARE(std::min(f.view->anchor(), f.view->caret()), bytes.indexOf("OK"));
    QVERIFY(f.view->visibleText().contains(QStringLiteral("OK\nline 1\n")));
    QCOMPARE(count->text(), QStringLiteral("1 z 3"));
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(std::min(f.view->anchor(), f.view->caret()), newest);
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("ok"));
    QCOMPARE(count->text(), QStringLiteral("2 z 3"));
    // Match case leaves two.
    f.clickOn(f.widget<QCheckBox>("FindMatchCase"));
    QTRY_COMPARE(count->text(), QStringLiteral("1 z 2"));
    QCOMPARE(f.view->selectedText(), QStringLiteral("OK"));
    // What arrives while the bar is open is counted too.
    f.receive("OK\r\n");
    QTRY_COMPARE(count->text(), QStringLiteral("1 z 3"));
    // Nothing found: the match found before is no longer marked.
    text->setFocus();
    f.type(QStringLiteral("X"));
    QTRY_COMPARE(count->text(), QStringLiteral("Nie znaleziono"));
    QCOMPARE(f.view->selectedText(), QString());
    QVERIFY(!showsColour(f.view->viewport(), QColor(0xff, 0xe0, 0x40)));
    f.key(Qt::Key_Escape);
    QVERIFY(!text->isVisible());
    QVERIFY(f.view->hasFocus());
    // The bar lies within the console, beside its scroll bar, where its close button can be
    // clicked.
    f.key(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(text->isVisible());
    const auto onWindow = [&](QWidget *widget) { return QRect(f.inWindow(widget, QPoint()), widget->size()); };
    auto *close = f.widget<QToolButton>("FindClose");
    QVERIFY(onWindow(f.view).contains(onWindow(f.widget<QWidget>("FindBar"))));
    QVERIFY(!onWindow(close).intersects(onWindow(f.view->verticalScrollBar())));
    f.clickOn(close);
    QVERIFY(!text->isVisible());
    // Nothing of it reached the console's bytes or the line.
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void ConsoleToolsTest::findBarFromTheContextMenu()
{
    ActiveWindow f;
    QVERIFY(f.start());
    f.receive("OK\r\n");
    QStringList entries;
    // The menu is a window of its own: the arrows walk down to "Znajdź…" and Return takes it, the
    // keys going to the popup as the window system sends them.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !QTest::qWaitForWindowExposed(menu))
            return;
        for (QAction *action : menu->actions())
            entries.append(action->text());
        QWindow *popup = menu->windowHandle();
        const auto onFind = [menu] {
            return menu->activeAction() && menu->activeAction()->text() == QStringLiteral("Znajdź…");
        };
        for (qsizetype i = 0; i < entries.size() && !onFind(); ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, onFind() ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::mouseClick(f.window->windowHandle(), Qt::RightButton, {}, f.rowPoint(0, 10));
    QTRY_VERIFY(entries.contains(QStringLiteral("Wstrzymaj przewijanie")));
    QCOMPARE(entries.first(3), (QStringList{"Kopiuj", "Zaznacz wszystko", "Znajdź…"}));
    QTRY_VERIFY(f.widget<QLineEdit>("FindText")->isVisible());
}

void ConsoleToolsTest::sentCommandsShownWhereSent()
{
    ActiveWindow f;
    QVERIFY(f.start());
    f.showPage(TFormProgram::kPageConsole);
    f.receive("boot\r\n");
    f.click("name1");
    QCOMPARE(f.pty.readWritten(), QByteArray("name?\r\n"));
    f.receive("name=X\r\n");
    QTRY_COMPARE(f.view->visibleSent(), QStringList{QStringLiteral("→ name?")});
    // Drawn between the line before it went out and the answer.
    const int pitch = f.view->fontMetrics().lineSpacing();
    QCOMPARE(f.view->characterRect(6).top() - f.view->characterRect(0).top(), 2 * pitch);

    // The code, the GPRS password and the PIN show masked; the line gets them as typed.
    f.dialogs.type(QStringLiteral("12345"));
    f.click("zaloguj");
    QCOMPARE(f.pty.readWritten(), QByteArray("12345\r\n"));
    f.showPage(TFormProgram::kPageGsm);
    QCOMPARE(f.pty.readWritten(), QByteArray("setread\r\n"));
    f.widget<QLineEdit>("EdAPN")->setText(QStringLiteral("internet"));
    f.widget<QLineEdit>("EdUser")->setText(QStringLiteral("jan"));
    f.widget<QLineEdit>("EdPWD")->setText(QStringLiteral("tajne"));
    f.click("BtAPN");
    QVERIFY(f.pty.readWritten().contains("tajne"));
    f.dialogs.type(QStringLiteral("9876"));
    f.click("WprowadzPIN");
    QCOMPARE(f.pty.readWritten(), QByteArray("pin=9876\r\n"));
    // The free-text line is a raw terminal: shown as typed.
    f.entry->setEditText(QStringLiteral("code?"));
    f.click("SendBtn");
    QTRY_COMPARE(f.view->visibleSent().size(), 6);
    const QStringList sent = f.view->visibleSent();
    QCOMPARE(sent.at(1), QStringLiteral("→ ••••"));
    QCOMPARE(sent.at(2), QStringLiteral("→ setread"));
    QCOMPARE(sent.at(3), QStringLiteral(R"(→ gprsapn="internet","jan","••••")"));
    QCOMPARE(sent.at(4), QStringLiteral("→ pin=••••"));
    QCOMPARE(sent.at(5), QStringLiteral("→ code?"));

    // Hidden, and in no case part of the console's bytes.
    f.clickOn(f.widget<QToolButton>("HideSentBtn"));
    QTRY_COMPARE(f.view->visibleSent(), QStringList());
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("boot\r\nname=X\r\n"));
    QTRY_VERIFY(f.view->visibleText().startsWith(QStringLiteral("boot\nname=X\n")));
    QCOMPARE(f.view->characterRect(6).top() - f.view->characterRect(0).top(), pitch);
}

void ConsoleToolsTest::arrivalTimesInAGutter()
{
    ActiveWindow f;
    QVERIFY(f.start());
    f.receive("first\r\n");
    QTest::qWait(20);
    f.receive("second\r\nthi");
    const int textLeft = f.view->characterRect(0).left();
    QCOMPARE(f.view->visibleTimes(), QStringList());
    auto *times = f.widget<QToolButton>("ShowTimesBtn");
    QVERIFY(times && !times->isChecked());
    f.clickOn(times);
    const QStringList shown = f.view->visibleTimes();
    QCOMPARE(shown.size(), 3);
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    for (const QString &time : shown)
        QVERIFY2(clock.match(time).hasMatch(), qPrintable(time));
    QVERIFY(shown.at(0) < shown.at(1));
    QCOMPARE(shown.at(1), shown.at(2)); // the third line began in the same chunk
    QVERIFY(f.view->characterRect(0).left() >
            textLeft + f.view->fontMetrics().horizontalAdvance(shown.at(0)));
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("first\r\nsecond\r\nthi"));
    // Selecting and copying takes the text alone.
    f.view->setFocus();
    f.key(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("first\nsecond\nthi"));
    f.clickOn(times);
    QCOMPARE(f.view->visibleTimes(), QStringList());
    QCOMPARE(f.view->characterRect(0).left(), textLeft);
}

void ConsoleToolsTest::arrivalTimesDrawAsOneText_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QPointF>("topLeft");
    const QFont plain = QApplication::font();
    QFont fractional = plain;
    fractional.setPixelSize(13);
    fractional.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    QFont large = QFont(QStringLiteral("Monospace"));
    large.setPointSizeF(15.5);
    QTest::addRow("application font") << plain << QPointF(4, 0);
    QTest::addRow("advances in fractions of a pixel") << fractional << QPointF(4.5, 2);
    QTest::addRow("large monospace") << large << QPointF(4, 7.25);
}

void ConsoleToolsTest::arrivalTimesDrawAsOneText()
{
    // The time is drawn in pieces that are kept between lines; on screen it must be exactly the
    // whole time drawn at once, in any font.
    QFETCH(QFont, font);
    QFETCH(QPointF, topLeft);
    ConsoleTimeLabels labels;
    labels.setFont(font);
    // Three times a row apart, as lines come.
    const auto drawn = [&](const std::function<void(QPainter &, QPointF, qint64)> &draw) {
        QImage image(240, 90, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        QPointF at = topLeft;
        for (const qint64 msecs : {qint64(0), qint64(1'700'000'123'456), qint64(1'700'000'123'999)}) {
            draw(painter, at, msecs);
            at.ry() += 27;
        }
        return image;
    };
    for (const qint64 shift : {qint64(0), qint64(7), qint64(1'001)}) {
        const QImage pieces = drawn(
            [&](QPainter &painter, QPointF at, qint64 msecs) { labels.draw(painter, at, msecs + shift); });
        const QImage whole = drawn([&](QPainter &painter, QPointF at, qint64 msecs) {
            QStaticText text(ConsoleTimeLabels::text(msecs + shift));
            text.setTextFormat(Qt::PlainText);
            painter.drawStaticText(at, text);
        });
        QCOMPARE(pieces, whole);
    }
    QCOMPARE(ConsoleTimeLabels::text(1'700'000'123'005).right(4), QStringLiteral(".005"));
}

QTEST_MAIN(ConsoleToolsTest)
#include "tst_consoletools.moc"
