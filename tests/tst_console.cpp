// The console: the received bytes with their index of lines, and the view the user reads, selects
// and copies from, driven through the window against a pseudo-terminal controller.
#include "windowfixture.h"

#include "console/consolebuffer.h"
#include "console/consolemodel.h"
#include "console/consoletextcopy.h"
#include "consoleview/consoleannouncer.h"
#include "consoleview/consolecopy.h"
#include "consoleview/consoletextview.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <iterator>

class ConsoleTest : public QObject {
    Q_OBJECT
private slots:
    void lineIndex_data();
    void lineIndex();
    void longLineIsCutBetweenCharacters();
    void sparseIndexFindsEveryLine();
    void shownRangesReadAsTheLines();
    void indexStaysSmallForAnyStream_data();
    void indexStaysSmallForAnyStream();
    void shownAndCopiedText_data();
    void shownAndCopiedText();
    void looksAndStaysReadOnly();
    void mouseSelectionCopiesShownText();
    void keyboardSelectionMovesByCharacter();
    void followsTheEnd();
    void scrollBarShowsWhereTheViewIs();
    void followingShowsWhatAFreshDrawingShows();
    void clearingEmptiesView();
    void hugeLineWithoutLineEnd();
    void largeSelectionIsCopiedBetweenEvents();
    void accessibleConsoleReadsAsShown();
    void accessibleTextAtOffset_data();
    void accessibleTextAtOffset();
    void announcesAppendedTextOncePerFrame();
    void announcesClearedText();
};

namespace {
// The window shown, its port open, and its console view.
struct ShownWindow : WindowFixture {
    ConsoleTextView *view = nullptr;

    bool start()
    {
        view = dynamic_cast<ConsoleTextView *>(widget("Memo"));
        return view && openPort();
    }

    // The console takes the keyboard as it does from a click into it.
    void focusConsole()
    {
        if (!view->hasFocus())
            click(view->viewport(), QPoint(2, 2));
    }

    // What Ctrl+A then Ctrl+C puts on the clipboard.
    QString copyAll()
    {
        QGuiApplication::clipboard()->clear();
        focusConsole();
        press(Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_C, Qt::ControlModifier);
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

namespace {
// Every line start, found the plain way: the index the console once kept in full.
QList<qsizetype> allLineStarts(const QByteArray &bytes)
{
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const qsizetype start = starts.last();
        if (c == '\n' && start == i && i > 0 && bytes.at(i - 1) == '\r')
            starts.last() = i + 1;
        else if (c == '\n' || c == '\r')
            starts.append(i + 1);
        else if (i - start >= ConsoleBuffer::kMaxLineBytes &&
                 ((uchar(c) & 0xC0) != 0x80 || i - start >= ConsoleBuffer::kMaxLineBytes + 3))
            starts.append(i);
    }
    return starts;
}
} // namespace

void ConsoleTest::sparseIndexFindsEveryLine()
{
    // Random streams of line ends, letters, broken UTF-8 and long runs, in random chunks; the
    // lines are looked up in order, backwards and at random, by number, by offset and by position
    // in the shown text.
    QRandomGenerator random(16);
    const QByteArray pieces[] = {"\r", "\n", "\r\n", "a", "xyz", "\xc5\xbc", "\x80", "\xc5"};
    for (int round = 0; round < 40; ++round) {
        ConsoleBuffer buffer;
        QByteArray all;
        while (all.size() < 60000) {
            QByteArray chunk;
            for (int n = random.bounded(1, 40); n > 0; --n) {
                const int kind = random.bounded(12);
                chunk += kind < 8    ? pieces[kind]
                         : kind < 11 ? pieces[kind - 8]
                                     : QByteArray(random.bounded(1, 2500), 'L');
            }
            buffer.append(chunk);
            all += chunk;
            const QList<qsizetype> starts = allLineStarts(all);
            QCOMPARE(buffer.lineCount(), starts.size());
            QCOMPARE(buffer.lineStart(starts.size() - 1), starts.last());
        }
        const QList<qsizetype> starts = allLineStarts(all);
        for (qsizetype line = 0; line < starts.size(); ++line)
            QCOMPARE(buffer.lineStart(line), starts.at(line));
        for (qsizetype line = starts.size() - 1; line >= 0; line -= random.bounded(1, 90))
            QCOMPARE(buffer.lineStart(line), starts.at(line));
        QList<qsizetype> shownStarts{0};
        for (qsizetype line = 0; line + 1 < starts.size(); ++line)
            shownStarts.append(shownStarts.last() + buffer.shownText(line).size() +
                               (buffer.endsWithLineEnd(line) ? 1 : 0));
        for (int probe = 0; probe < 2000; ++probe) {
            const qsizetype offset = random.bounded(all.size() + 1);
            const qsizetype line =
                std::upper_bound(starts.cbegin(), starts.cend(), offset) - starts.cbegin() - 1;
            QCOMPARE(buffer.lineAt(offset), line);
            const qsizetype some = random.bounded(starts.size());
            QCOMPARE(buffer.lineStart(some), starts.at(some));
            // A view asks for a line and then the one after it, in turn.
            const qsizetype next = std::min(some + 1, starts.size() - 1);
            QCOMPARE(buffer.lineStart(next), starts.at(next));
            QCOMPARE(buffer.shownStart(some), shownStarts.at(some));
            QCOMPARE(buffer.lineAtShown(shownStarts.at(next)), next);
        }
    }
}

void ConsoleTest::shownRangesReadAsTheLines()
{
    // Any range of the shown text, read in one pass over the bytes or copied, is that range of
    // the lines shown one by one: across line ends of every kind, cut long lines, broken and unfinished
    // letters, and a console that goes on growing between reads.
    QRandomGenerator random(14);
    const QByteArray pieces[] = {
        "\r", "\n", "\r\n", "ab", "\xc5\xbc", "\xe2\x82", "\xac", "\xff", "\xf0\x9f\x98\x80"};
    for (int round = 0; round < 20; ++round) {
        ConsoleBuffer buffer;
        for (int chunk = 0; chunk < 30; ++chunk) {
            for (int n = random.bounded(1, 60); n > 0; --n) {
                const int kind = random.bounded(int(std::size(pieces)) + 1);
                buffer.append(kind < int(std::size(pieces)) ? pieces[kind]
                                                            : QByteArray(random.bounded(1, 1500), 'L'));
            }
            QString shown;
            for (qsizetype line = 0; line < buffer.lineCount(); ++line) {
                shown += buffer.shownText(line);
                if (buffer.endsWithLineEnd(line))
                    shown += u'\n';
            }
            QCOMPARE(buffer.shownLength(), shown.size());
            QCOMPARE(buffer.shownTextBetween(0, shown.size()), shown);
            for (int probe = 0; probe < 20; ++probe) {
                const qsizetype from = random.bounded(shown.size() + 1);
                const qsizetype to = from + random.bounded(shown.size() - from + 1);
                QCOMPARE(buffer.shownTextBetween(from, to), shown.mid(from, to - from));
                // A selection of the same (as byte offsets) copied a slice at a time is the same
                // text, as UTF-8.
                const qsizetype start = buffer.offsetOfShown(from);
                const qsizetype end = buffer.offsetOfShown(to);
                ConsoleTextCopy copy(buffer, start, end);
                while (!copy.step(random.bounded(1, 3000))) {
                }
                const qsizetype first = buffer.shownPosition(start);
                QCOMPARE(QString::fromUtf8(copy.take()), shown.mid(first, buffer.shownPosition(end) - first));
            }
        }
    }
}

void ConsoleTest::indexStaysSmallForAnyStream_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addRow("bare LF") << QByteArray("\n");
    QTest::addRow("bare CR") << QByteArray("\r");
    QTest::addRow("one character and CR LF") << QByteArray("a\r\n");
    QTest::addRow("no line end") << QByteArray("x");
}

void ConsoleTest::indexStaysSmallForAnyStream()
{
    // The console may hold a stream of nothing but line ends: its index costs a small fraction
    // of what the bytes themselves take, so the console stays within twice what it received.
    QFETCH(QByteArray, line);
    ConsoleBuffer buffer;
    const QByteArray chunk = line.repeated(4096 / line.size());
    while (buffer.size() < 8 * 1000 * 1000)
        buffer.append(chunk);
    QVERIFY2(buffer.indexBytes() * 3 <= buffer.size(), qPrintable(QString::number(buffer.indexBytes())));
    const qsizetype last = buffer.lineCount() - 1;
    QCOMPARE(buffer.lineAt(buffer.size()), last);
    QCOMPARE(buffer.lineAt(buffer.lineStart(last / 2)), last / 2);
}

void ConsoleTest::shownAndCopiedText_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("copied"); // empty: as shown
    using L = QList<QByteArray>;
    QTest::addRow("CR LF and a lone CR are one break each")
        << L{"name=X\r", "\nok\rnext"} << QStringLiteral("name=X\nok\nnext") << QString();
    QTest::addRow("a letter split across reads shows whole")
        << L{"\xc5", "\xbc\xc3\xb3\xc5", "\x82w"} << QStringLiteral("żółw") << QString();
    QTest::addRow("invalid bytes as replacement characters")
        << L{"a\xff\xc5", "b\r\n\x80"} << QStringLiteral("a\uFFFD\uFFFDb\n\uFFFD") << QString();
    QTest::addRow("a letter not yet complete waits") << L{"ok\xc5"} << QStringLiteral("ok") << QString();
    QTest::addRow("a line ending in half a letter shows it replaced")
        << L{"ok\xc5", "\r\nnext\xe2\x82\n"} << QStringLiteral("ok\uFFFD\nnext\uFFFD\uFFFD\n") << QString();
    QTest::addRow("a byte-order mark is a character") << L{"\xef\xbb\xbf"
                                                           "A"}
                                                      << QStringLiteral("\uFEFFA") << QString();
    // Drawn as U+FFFD, never obeyed; copied as they came.
    QTest::addRow("C1 controls and bidirectional overrides are not obeyed")
        << L{"a\xc2\x9b" "2J \xe2\x80\xae" "cba\xe2\x81\xa6"} << QStringLiteral("a\uFFFD2J \uFFFDcba\uFFFD")
        << QStringLiteral("a\u009B2J \u202Ecba\u2066");
}

void ConsoleTest::shownAndCopiedText()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, shown);
    QFETCH(QString, copied);
    ShownWindow f;
    QVERIFY(f.start());
    QByteArray all;
    for (const QByteArray &chunk : chunks) {
        f.receive(chunk);
        all += chunk;
    }
    QCOMPARE(f.window->consoleBuffer().bytes(), all);
    QTRY_COMPARE(f.view->visibleText(), shown + u'\n');
    QCOMPARE(f.copyAll(), copied.isEmpty() ? shown : copied);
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
    f.focusConsole();
    QVERIFY(f.view->hasFocus());
    f.typeText(QStringLiteral("typed"));
    f.press(Qt::Key_Backspace);
    f.press(Qt::Key_V, Qt::ControlModifier);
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
    f.drag(area, QPoint(0, 4 + pitch / 2), QPoint(area->width() - 1, 4 + pitch + pitch / 2));
    QCOMPARE(f.view->selectedText(), QStringLiteral("first line\nsecond ż line"));
    QGuiApplication::clipboard()->clear();
    f.press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond ż line"));
    // A double click selects the word under the pointer.
    f.doubleClick(area, QPoint(4 + f.view->fontMetrics().horizontalAdvance(QStringLiteral("th")),
                               4 + 2 * pitch + pitch / 2));
    QCOMPARE(f.view->selectedText(), QStringLiteral("third"));
    // The next chunk leaves the selection as it was.
    f.receive("more");
    QCOMPARE(f.view->selectedText(), QStringLiteral("third"));
}

void ConsoleTest::keyboardSelectionMovesByCharacter()
{
    ShownWindow f;
    QVERIFY(f.start());
    f.receive("\xc5\xbc\xc3\xb3\xc5\x82w\r\nab");
    f.focusConsole();
    f.press(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        f.press(Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("żół"));
    f.press(Qt::Key_End, Qt::ShiftModifier);
    f.press(Qt::Key_Right, Qt::ShiftModifier); // over CR LF as one
    f.press(Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("żółw\na"));
    f.press(Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("ż"));
    f.press(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.view->selectedText(), QStringLiteral("żółw\nab"));
    f.press(Qt::Key_Left);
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
    // The user drags the scroll bar's handle to the top; the start is in sight and the view no
    // longer follows.
    QStyleOptionSlider handle;
    handle.initFrom(bar);
    handle.orientation = Qt::Vertical;
    handle.minimum = bar->minimum();
    handle.maximum = bar->maximum();
    handle.sliderPosition = handle.sliderValue = bar->value();
    handle.pageStep = bar->pageStep();
    handle.singleStep = bar->singleStep();
    const QRect handleRect =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &handle, QStyle::SC_ScrollBarSlider, bar);
    f.drag(bar, handleRect.center(), QPoint(handleRect.center().x(), -bar->height()));
    QCOMPARE(bar->value(), 0);
    QVERIFY(!f.view->isFollowingEnd());
    QVERIFY(f.view->visibleText().startsWith(QStringLiteral("line 1\nline 2\n")));
    // New bytes wait below until the user is back at the end.
    f.receive("line 501");
    QTest::qWait(100);
    QVERIFY(f.view->visibleText().startsWith(QStringLiteral("line 1\nline 2\n")));
    QVERIFY(f.view->newLinesIndicator()->isVisible());
    bar->setValue(bar->maximum());
    QVERIFY(f.view->isFollowingEnd());
    f.receive("\r\nline 502");
    QTRY_VERIFY2(f.view->visibleText().endsWith(QStringLiteral("line 501\nline 502\n")),
                 qPrintable(QStringLiteral("%1 at %2 of %3")
                                .arg(f.view->visibleText().right(40))
                                .arg(bar->value())
                                .arg(bar->maximum())));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!f.view->newLinesIndicator()->isVisible());
}

namespace {
// A widget as it is on the screen, and as it should look now.
bool isUpToDate(QWidget *widget)
{
    const QRect onWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    const QImage shown = widget->screen()
                             ->grabWindow(widget->window()->winId())
                             .copy(onWindow)
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return shown == widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
} // namespace

void ConsoleTest::scrollBarShowsWhereTheViewIs()
{
    // Following the end, the handle shrinks and stays at the bottom as lines come; a line that
    // does not change how the handle looks does not repaint the scroll bar.
    ShownWindow f;
    QVERIFY(f.start());
    QScrollBar *bar = f.view->verticalScrollBar();
    int sent = 0;
    const auto receiveLines = [&](int count) {
        QByteArray lines;
        for (const int end = sent + count; sent < end;)
            lines += "line " + QByteArray::number(++sent) + "\r\n";
        f.receive(lines);
        const QString last = QStringLiteral("line %1\n\n").arg(sent);
        QTRY_VERIFY(f.view->visibleText().endsWith(last));
        QTest::qWait(600); // the scroll bar follows twice a second
    };
    for (const int count : {40, 60, 200, 1000}) {
        receiveLines(count);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY2(isUpToDate(bar), qPrintable(QString::number(sent)));
    }
    receiveLines(20000);
    PaintCounter counter;
    bar->installEventFilter(&counter);
    for (int line = 0; line < 3; ++line)
        receiveLines(1);
    QCOMPARE(counter.paints, 0);
    QVERIFY(isUpToDate(bar));
}

void ConsoleTest::followingShowsWhatAFreshDrawingShows()
{
    // Following the end, only the new lines are drawn and the rest is moved up: a long line
    // going up and out of sight, and the unfinished line at the bottom growing, leave nothing
    // behind.
    ShownWindow f;
    QVERIFY(f.start());
    int sent = 0;
    // The screen is compared once the view's refresh (on its own clock) has run and its frame has
    // reached the screen (after the refresh, in a later event): a fixed wait may end between the
    // two on a loaded machine. Nothing is grabbed before the refresh, as a paint in between
    // would make it draw everything anew.
    const auto receive = [&](const QByteArray &text) {
        const QByteArray tag = " " + QByteArray::number(++sent);
        f.receive("\r\n" + text + tag);
        QTRY_VERIFY(f.view->visibleText().endsWith(QString::fromLatin1(tag + "\n")) &&
                    !f.view->isRefreshPending());
    };
    const auto shownAsDrawn = [&] { return isUpToDate(f.view->viewport()); };
    for (int line = 0; line < 30; ++line)
        receive("short");
    receive(QByteArray(150, 'W'));
    for (int line = 0; line < 40; ++line) {
        receive(line % 7 == 0 ? QByteArray(60, 'M') : QByteArray("short"));
        QTRY_VERIFY2(shownAsDrawn(), qPrintable(QString::number(sent)));
    }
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

void ConsoleTest::largeSelectionIsCopiedBetweenEvents()
{
    // A console a little larger than the copy that asks first.
    ShownWindow f;
    QVERIFY(f.start());
    QByteArray chunk;
    while (chunk.size() < 1024 * 1024)
        chunk += "INP1D=0 VIN=1234 \xc5\xbc\xc3\xb3\xc5\x82w ok\r\n";
    while (f.window->consoleBuffer().size() <= ConsoleCopy::kQuestionBytes)
        f.window->console().append(chunk);
    QTRY_VERIFY(f.view->visibleText().endsWith(QStringLiteral("ok\n\n")) && !f.view->isRefreshPending());
    QGuiApplication::clipboard()->clear();
    f.focusConsole();

    // Ctrl+A selects everything and holds the view where it is; Shift+Left takes the last line
    // end off again.
    f.press(Qt::Key_A, Qt::ControlModifier);
    const QString inSight = f.view->visibleText();
    f.window->console().append("more\r\n");
    QTRY_VERIFY(f.view->newLinesIndicator()->isVisible() && !f.view->isRefreshPending());
    const QString held = inSight.chopped(1) + QStringLiteral("more\n"); // the open last line filled
    QCOMPARE(f.view->visibleText(), held);
    f.press(Qt::Key_Left, Qt::ShiftModifier);
    const qsizetype selectedEnd = f.window->consoleBuffer().size() - 2 - qsizetype(strlen("more\r\n"));
    QCOMPARE(std::pair(f.view->anchor(), f.view->caret()), std::pair(qsizetype(0), selectedEnd));
    QByteArray expected = f.window->consoleBuffer().bytes().first(selectedEnd);
    expected.replace("\r\n", "\n");

    // Ctrl+C asks first; No copies nothing.
    f.press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.dialogs.take().size(), 1);
    QVERIFY(!f.view->isCopying());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    // Yes: copied a slice at a time, the window taking its events in between, then whole.
    f.dialogs.answer(true);
    int turns = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { turns += f.view->isCopying(); });
    ticker.start(0);
    f.press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.dialogs.take().size(), 1);
    QVERIFY(f.view->isCopying());
    QTRY_VERIFY_WITH_TIMEOUT(!f.view->isCopying(), 60000);
    QVERIFY2(turns > 1, qPrintable(QString::number(turns)));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(expected));
    // The view stayed where it was throughout.
    QCOMPARE(f.view->visibleText(), held);
}

namespace {
// The console as assistive technology reads it: the text of the test below.
const QByteArray kAccessibleBytes = "name=Dom\r\nok\r\xc5\xbc\xc3\xb3\xc5\x82w \xff end\r\ntail\xc5";
const QString kAccessibleText = QStringLiteral("name=Dom\nok\nżółw \uFFFD end\ntail");

QAccessibleTextInterface *accessibleText(QWidget *view)
{
    QAccessibleInterface *console = QAccessible::queryAccessibleInterface(view);
    return console ? console->textInterface() : nullptr;
}

// Stands in for Qt's accessibility while it lives: listening, and keeping what the console told.
struct AnnouncementRecorder {
    struct Told {
        QAccessible::Event type;
        int position;
        QString text;
    };
    static inline QList<Told> told;

    AnnouncementRecorder()
    {
        told.clear();
        ConsoleAnnouncements::listening = [] { return true; };
        ConsoleAnnouncements::announce = [](QAccessibleEvent *event) {
            if (event->type() == QAccessible::TextInserted) {
                const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
                told.append({event->type(), inserted->changePosition(), inserted->textInserted()});
            } else if (event->type() == QAccessible::TextRemoved) {
                const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
                told.append({event->type(), removed->changePosition(), removed->textRemoved()});
            }
        };
    }
    ~AnnouncementRecorder()
    {
        ConsoleAnnouncements::listening = &QAccessible::isActive;
        ConsoleAnnouncements::announce = &QAccessible::updateAccessibility;
    }
};

bool operator==(const AnnouncementRecorder::Told &a, const AnnouncementRecorder::Told &b)
{
    return a.type == b.type && a.position == b.position && a.text == b.text;
}

char *toString(const AnnouncementRecorder::Told &told)
{
    return QTest::toString(QStringLiteral("%1 at %2: %3")
                               .arg(told.type == QAccessible::TextInserted ? "inserted" : "removed")
                               .arg(told.position)
                               .arg(told.text));
}
} // namespace

void ConsoleTest::accessibleConsoleReadsAsShown()
{
    ShownWindow f;
    QVERIFY(f.start());
    f.receive(kAccessibleBytes);
    QAccessibleInterface *console = QAccessible::queryAccessibleInterface(f.view);
    QVERIFY(console);
    QCOMPARE(console->role(), QAccessible::Terminal);
    QVERIFY(console->state().multiLine);
    QVERIFY(console->state().readOnly);
    QCOMPARE(console->text(QAccessible::Name), QStringLiteral("Konsola"));
    QCOMPARE(console->text(QAccessible::Description), QStringLiteral("Ala ma kota"));
    QAccessibleTextInterface *text = console->textInterface();
    QVERIFY(text);

    // The whole text and every range of it, as shown: the letter still waiting for its second
    // byte is not there yet.
    const QString &shown = kAccessibleText;
    QCOMPARE(text->characterCount(), shown.size());
    for (int from = 0; from <= shown.size(); ++from) {
        for (int to = from; to <= shown.size(); ++to)
            QCOMPARE(text->text(from, to), shown.mid(from, to - from));
    }
    // Every change of the console puts the caret at its end.
    QCOMPARE(text->cursorPosition(), shown.size());

    // A selection made by assistive technology is the view's, and the other way round.
    text->setSelection(0, 9, 11);
    QCOMPARE(f.view->selectedText(), QStringLiteral("ok"));
    QCOMPARE(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(9, 11));
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.view->setFocus();
    QTest::keyClick(f.window->windowHandle(), Qt::Key_Right, Qt::ShiftModifier); // over the line end
    QTest::keyClick(f.window->windowHandle(), Qt::Key_Right, Qt::ShiftModifier);
    text->selection(0, &start, &end);
    QCOMPARE(text->text(start, end), QStringLiteral("ok\nż"));
    QCOMPARE(text->cursorPosition(), 13);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);

    // Where a character is drawn on the screen, and back.
    const QRect letter = text->characterRect(10);
    QVERIFY(!letter.isEmpty());
    QVERIFY(QRect(f.view->mapToGlobal(QPoint(0, 0)), f.view->size()).contains(letter));
    QCOMPARE(text->offsetAtPoint(QPoint(letter.left() + 1, letter.center().y())), 10);

    // The letter completed.
    f.receive("\xbc\r\n");
    QCOMPARE(text->text(0, text->characterCount()), shown + QStringLiteral("ż\n"));
}

void ConsoleTest::accessibleTextAtOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("after");
    QTest::addRow("character") << 1 << QAccessible::CharBoundary << "n"
                               << "a"
                               << "m";
    QTest::addRow("character at the start") << 0 << QAccessible::CharBoundary << ""
                                            << "n"
                                            << "a";
    QTest::addRow("letter of two bytes") << 12 << QAccessible::CharBoundary << "\n"
                                         << "ż"
                                         << "ó";
    QTest::addRow("word") << 6 << QAccessible::WordBoundary << "="
                          << "Dom"
                          << "\n";
    QTest::addRow("word of letters of two bytes") << 13 << QAccessible::WordBoundary << "\n"
                                                  << "żółw"
                                                  << " ";
    QTest::addRow("line") << 10 << QAccessible::LineBoundary << "name=Dom\n"
                          << "ok\n"
                          << "żółw \uFFFD end\n";
    QTest::addRow("last line") << 25 << QAccessible::LineBoundary << "żółw \uFFFD end\n"
                               << "tail"
                               << "";
    QTest::addRow("at the end") << int(kAccessibleText.size()) << QAccessible::CharBoundary << "l"
                                << ""
                                << "";
    QTest::addRow("everything") << 5 << QAccessible::NoBoundary << "" << kAccessibleText << "";
}

void ConsoleTest::accessibleTextAtOffset()
{
    QFETCH(int, offset);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(QString, before);
    QFETCH(QString, at);
    QFETCH(QString, after);
    ShownWindow f;
    QVERIFY(f.start());
    f.receive(kAccessibleBytes);
    QAccessibleTextInterface *text = accessibleText(f.view);
    QVERIFY(text);
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(offset, boundary, &start, &end), at);
    QCOMPARE(kAccessibleText.mid(start, end - start), at);
    QCOMPARE(text->textBeforeOffset(offset, boundary, &start, &end), before);
    if (!before.isEmpty())
        QCOMPARE(kAccessibleText.mid(start, end - start), before);
    QCOMPARE(text->textAfterOffset(offset, boundary, &start, &end), after);
    if (!after.isEmpty())
        QCOMPARE(kAccessibleText.mid(start, end - start), after);
}

void ConsoleTest::announcesAppendedTextOncePerFrame()
{
    // Chunks come far more often than frames: what came within a frame is told at once, once.
    AnnouncementRecorder recorder;
    ConsoleModel console;
    ScriptedDialogs dialogs;
    ConsoleTextView view(console, dialogs);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(50);
    recorder.told.clear();
    const auto receive = [&](const QByteArray &chunk) {
        console.append(chunk);
        view.scrollToEnd();
    };
    for (int i = 0; i < 50; ++i)
        receive("line\r\n");
    receive("\xc5"); // half a letter is not shown yet
    using Told = AnnouncementRecorder::Told;
    QTRY_COMPARE(recorder.told.size(), 1);
    QCOMPARE(recorder.told.first(),
             (Told{QAccessible::TextInserted, 0, QStringLiteral("line\n").repeated(50)}));
    receive("\xbc!");
    QTRY_COMPARE(recorder.told.size(), 2);
    QCOMPARE(recorder.told.last(), (Told{QAccessible::TextInserted, 250, QStringLiteral("ż!")}));
    QTest::qWait(100);
    QCOMPARE(recorder.told.size(), 2); // nothing while nothing arrives

    // Within one frame: a CR LF split across chunks is one line end, a line ending in half a
    // letter shows it replaced, and a letter still incomplete at the end waits for the next frame.
    for (const char *chunk : {"x\r", "\ny\xc5", "\r\n", "z\xe2\x82"})
        receive(chunk);
    QTRY_COMPARE(recorder.told.size(), 3);
    QCOMPARE(recorder.told.last(), (Told{QAccessible::TextInserted, 252, QStringLiteral("x\ny\uFFFD\nz")}));
    receive("\xac");
    QTRY_COMPARE(recorder.told.size(), 4);
    QCOMPARE(recorder.told.last(), (Told{QAccessible::TextInserted, 258, QStringLiteral("€")}));
}

void ConsoleTest::announcesClearedText()
{
    ShownWindow f;
    QVERIFY(f.start());
    f.receive("old\r\n");
    f.receive("more");
    AnnouncementRecorder recorder; // from now on someone listens: what is there is not news
    using Told = AnnouncementRecorder::Told;
    QTest::qWait(100);
    QCOMPARE(recorder.told, QList<Told>{});
    f.click("ClearBtn");
    QCOMPARE(recorder.told.last(), (Told{QAccessible::TextRemoved, 0, QStringLiteral("old\nmore")}));
    f.receive("new");
    QTRY_COMPARE(recorder.told.last(), (Told{QAccessible::TextInserted, 0, QStringLiteral("new")}));
}

QTEST_MAIN(ConsoleTest)
#include "tst_console.moc"
