// The console: the received bytes with their index of lines, and the view the user reads, selects
// and copies from, driven through the window against a pseudo-terminal controller.
#include "windowfixture.h"

#include "core/consolebuffer.h"
#include "shell/consoletextview.h"
#include "shell/seriallink.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>

class ConsoleTest : public QObject {
    Q_OBJECT
private slots:
    void lineIndex_data();
    void lineIndex();
    void longLineIsCutBetweenCharacters();
    void shownAndCopiedText_data();
    void shownAndCopiedText();
    void looksAndStaysReadOnly();
    void mouseSelectionCopiesShownText();
    void keyboardSelectionMovesByCharacter();
    void followsTheEnd();
    void clearingEmptiesView();
    void hugeLineWithoutLineEnd();
    void idleOpenPortLeavesEventLoopIdle();
};

namespace {
// The window shown, its port open, and its console view.
struct ShownWindow : WindowFixture {
    ConsoleTextView *view = nullptr;

    bool start()
    {
        window->show();
        view = dynamic_cast<ConsoleTextView *>(widget("Memo"));
        return view && QTest::qWaitForWindowExposed(window.get()) && openPort();
    }

    // What Ctrl+A then Ctrl+C puts on the clipboard.
    QString copyAll()
    {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }
};

QList<QByteArray> linesOf(const ConsoleBuffer &buffer)
{
    QList<QByteArray> lines;
    for (qsizetype line = 0; line < buffer.lineCount(); ++line)
        lines.append(buffer.lineText(line).toByteArray());
    return lines;
}
} // namespace

void ConsoleTest::lineIndex_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    QTest::addRow("empty") << L{} << L{""};
    QTest::addRow("no line end") << L{"abc"} << L{"abc"};
    QTest::addRow("LF, CR LF and a lone CR") << L{"a\nb\r\nc\rd"} << L{"a", "b", "c", "d"};
    QTest::addRow("CR LF split across chunks") << L{"name=X\r", "\nnext"} << L{"name=X", "next"};
    QTest::addRow("line end last") << L{"a\r\n"} << L{"a", ""};
    QTest::addRow("CR then CR LF is two line ends") << L{"a\r\r\n"} << L{"a", "", ""};
    QTest::addRow("empty lines") << L{"\n\n", "\r\n"} << L{"", "", "", ""};
    QTest::addRow("bytes kept as they are") << L{"\xc5", "\xbc\xff\x1e\n"} << L{"\xc5\xbc\xff\x1e", ""};
}

void ConsoleTest::lineIndex()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, lines);
    ConsoleBuffer buffer;
    QByteArray all;
    for (const QByteArray &chunk : chunks) {
        buffer.append(chunk);
        all += chunk;
    }
    QCOMPARE(buffer.bytes(), all);
    QCOMPARE(linesOf(buffer), lines);
    for (qsizetype line = 0; line < buffer.lineCount(); ++line) {
        QVERIFY(!buffer.isContinued(line));
        QCOMPARE(buffer.lineAt(buffer.lineStart(line)), line);
        QCOMPARE(buffer.lineAt(buffer.lineEnd(line)), line);
    }
    buffer.clear();
    QCOMPARE(linesOf(buffer), QList<QByteArray>{""});
}

void ConsoleTest::longLineIsCutBetweenCharacters()
{
    // "ż" is two bytes; one byte of padding puts a character across every kMaxLineBytes boundary.
    const QByteArray letters = QByteArray("x") + QStringLiteral("ż").toUtf8().repeated(3000);
    ConsoleBuffer buffer;
    for (qsizetype at = 0; at < letters.size(); at += 7) // in pieces, as a port delivers them
        buffer.append(QByteArrayView(letters).sliced(at, std::min<qsizetype>(7, letters.size() - at)));
    QVERIFY(buffer.lineCount() > 1);
    QByteArray joined;
    for (qsizetype line = 0; line < buffer.lineCount(); ++line) {
        const QByteArrayView text = buffer.lineText(line);
        QVERIFY(text.size() <= ConsoleBuffer::kMaxLineBytes + 3);
        QVERIFY(QString::fromUtf8(text).count(QChar::ReplacementCharacter) == 0);
        QCOMPARE(buffer.isContinued(line), line + 1 < buffer.lineCount());
        joined += text;
    }
    QCOMPARE(joined, letters);
}

void ConsoleTest::shownAndCopiedText_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("shown");
    using L = QList<QByteArray>;
    QTest::addRow("CR LF and a lone CR are one break each")
        << L{"name=X\r", "\nok\rnext"} << QStringLiteral("name=X\nok\nnext");
    QTest::addRow("a letter split across reads shows whole")
        << L{"\xc5", "\xbc\xc3\xb3\xc5", "\x82w"} << QStringLiteral("żółw");
    QTest::addRow("invalid bytes as replacement characters")
        << L{"a\xff\xc5", "b\r\n\x80"} << QStringLiteral("a\uFFFD\uFFFDb\n\uFFFD");
    QTest::addRow("a letter not yet complete waits") << L{"ok\xc5"} << QStringLiteral("ok");
}

void ConsoleTest::shownAndCopiedText()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, shown);
    ShownWindow f;
    QVERIFY(f.start());
    QByteArray all;
    for (const QByteArray &chunk : chunks) {
        f.receive(chunk);
        all += chunk;
    }
    QCOMPARE(f.window->consoleBuffer().bytes(), all);
    QTRY_COMPARE(f.view->visibleText(), shown + u'\n');
    QCOMPARE(f.copyAll(), shown);
}

void ConsoleTest::looksAndStaysReadOnly()
{
    ShownWindow f;
    QVERIFY(f.start());
    QCOMPARE(f.view->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(f.view->palette().color(QPalette::Text), QColor(Qt::green));
    QCOMPARE(f.view->font().family(), QStringLiteral("Arial"));
    QCOMPARE(f.view->font().pixelSize(), 11);
    QCOMPARE(f.view->toolTip(), QStringLiteral("Ala ma kota"));
    QVERIFY(f.view->verticalScrollBar()->isVisible());
    QVERIFY(!f.view->horizontalScrollBar()->isVisible());
    f.receive("text");
    f.view->setFocus();
    QTest::keyClicks(f.view, "typed");
    QTest::keyClick(f.view, Qt::Key_Backspace);
    QTest::keyClick(f.view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.window->consoleBuffer().bytes(), QByteArray("text"));
    QTRY_COMPARE(f.view->visibleText(), QStringLiteral("text\n"));
}

void ConsoleTest::mouseSelectionCopiesShownText()
{
    ShownWindow f;
    QVERIFY(f.start());
    f.receive("first line\r\nsecond \xc5\xbc line\r\nthird\r\n");
    QTRY_COMPARE(f.view->visibleText(), QStringLiteral("first line\nsecond ż line\nthird\n\n"));
    const int pitch = f.view->fontMetrics().lineSpacing();
    QWidget *area = f.view->viewport();
    // From left of the first line to right of the second, dragging.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(0, 4 + pitch / 2));
    QTest::mouseMove(area, QPoint(area->width() - 1, 4 + pitch + pitch / 2));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() - 1, 4 + pitch + pitch / 2));
    QCOMPARE(f.view->selectedText(), QStringLiteral("first line\nsecond ż line"));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond ż line"));
    // A double click selects the word under the pointer.
    QTest::mouseDClick(
        area, Qt::LeftButton, {},
        QPoint(4 + f.view->fontMetrics().horizontalAdvance(QStringLiteral("th")), 4 + 2 * pitch + pitch / 2));
    QCOMPARE(f.view->selectedText(), QStringLiteral("third"));
    // The next chunk puts the caret at the end again, as every change of the console does.
    f.receive("more");
    QCOMPARE(f.view->selectedText(), QString());
}

void ConsoleTest::keyboardSelectionMovesByCharacter()
{
    ShownWindow f;
    QVERIFY(f.start());
    f.receive("\xc5\xbc\xc3\xb3\xc5\x82w\r\nab");
    f.view->setFocus();
    QTest::keyClick(f.view, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(f.view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("żół"));
    QTest::keyClick(f.view, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(f.view, Qt::Key_Right, Qt::ShiftModifier); // over CR LF as one
    QTest::keyClick(f.view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("żółw\na"));
    QTest::keyClick(f.view, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("ż"));
    QTest::keyClick(f.view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("żółw\nab"));
    QTest::keyClick(f.view, Qt::Key_Left);
    QCOMPARE(f.view->selectedText(), QString());
}

void ConsoleTest::followsTheEnd()
{
    ShownWindow f;
    QVERIFY(f.start());
    QByteArray lines;
    for (int i = 1; i <= 500; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    f.receive(lines);
    QScrollBar *bar = f.view->verticalScrollBar();
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 499\nline 500\n\n")));
    QTRY_VERIFY(bar->maximum() > 400);
    QCOMPARE(bar->value(), bar->maximum());
    // The user scrolls back; the start is in sight and the view no longer follows.
    bar->setValue(0);
    QVERIFY(!f.view->isFollowingEnd());
    QVERIFY(f.view->visibleText().startsWith(QStringLiteral("line 1\nline 2\n")));
    // New bytes bring the end back in sight.
    f.receive("line 501");
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("line 500\nline 501\n")));
    QVERIFY(f.view->isFollowingEnd());
    QCOMPARE(bar->value(), bar->maximum());
}

void ConsoleTest::clearingEmptiesView()
{
    ShownWindow f;
    QVERIFY(f.start());
    QByteArray lines;
    for (int i = 1; i <= 100; ++i)
        lines += "old " + QByteArray::number(i) + "\n";
    f.receive(lines);
    QTRY_VERIFY(f.view->verticalScrollBar()->maximum() > 0);
    f.click("ClearBtn");
    QCOMPARE(f.view->visibleText(), QStringLiteral("\n"));
    QCOMPARE(f.view->verticalScrollBar()->maximum(), 0);
    QCOMPARE(f.copyAll(), QString());
    f.receive("new");
    QTRY_COMPARE(f.view->visibleText(), QStringLiteral("new\n"));
}

void ConsoleTest::hugeLineWithoutLineEnd()
{
    ShownWindow f;
    QVERIFY(f.start());
    QByteArray huge = QByteArray("0123456789abcdef").repeated(64 * 1024); // 1 MiB, no line end
    huge += "THE END";
    f.pty.write(huge);
    QVERIFY(f.waitForConsole(huge.size(), 30000));
    QCOMPARE(f.window->consoleBuffer().bytes(), huge);
    // Shown wrapped, its end in sight at the bottom.
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("THE END\n")));
    QCOMPARE(f.view->verticalScrollBar()->value(), f.view->verticalScrollBar()->maximum());
    // Copied whole, without breaks where it was continued on a new line.
    QCOMPARE(f.copyAll().toLatin1(), huge);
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

void ConsoleTest::idleOpenPortLeavesEventLoopIdle()
{
    // With the port open and nothing arriving, the window has nothing to do: no stream of
    // queued calls (once seen as a link answering its own "no error" report forever).
    ShownWindow f;
    QVERIFY(f.start());
    f.receive("some output\r\n");
    QueuedCallCounter counter;
    f.window->findChild<SerialLink *>()->installEventFilter(&counter);
    QTest::qWait(300);
    QVERIFY2(counter.count < 5, qPrintable(QString::number(counter.count)));
    QVERIFY(f.window->isConnected());
}

QTEST_MAIN(ConsoleTest)
#include "tst_console.moc"
