#include "consoleview/consoletextview.h"

#include "console/consolebuffer.h"
#include "console/consolemodel.h"
#include "console/consolenotes.h"
#include "consoleview/consoleaccessible.h"
#include "consoleview/consolefindbar.h"
#include "consoleview/consolescrollbar.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>

namespace {
constexpr qreal kMargin = 4;

int clampedInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, INT_MAX));
}
// What comes is shown at most this often: at the controller's pace a new line every few
// milliseconds, and still well within what the eye takes for at once.
// A steady stream is shown about 30 times a second.
constexpr std::chrono::milliseconds kRefreshInterval{33};
// Bytes that come after a quiet moment this long are shown at once, unless the last refresh was
// less than kMinRefreshGap ago.
constexpr std::chrono::milliseconds kPause{15};
constexpr std::chrono::milliseconds kMinRefreshGap{15};
constexpr std::chrono::milliseconds kScrollBarInterval{500};

} // namespace

namespace {
const QColor kSentColour(0x40, 0xc0, 0xff);
const QColor kTimeColour(0xa0, 0xa0, 0xa0);
const QString kSentMarker = QStringLiteral("→ ");
} // namespace

struct ConsoleTextView::Line {
    QTextLayout layout;
    QStringList sent;            // commands sent while this line was the last, drawn above it
    qint64 time = -1;            // when its first byte came, while times are shown
    QList<qsizetype> byteOfChar; // byte offset within the line of each UTF-16 position
    qreal height = 0;
    int inkWidth = -1; // how far right of the text's left edge it draws, once known

    int charAt(qsizetype byte) const
    {
        return int(std::lower_bound(byteOfChar.cbegin(), byteOfChar.cend(), byte) - byteOfChar.cbegin());
    }
};

ConsoleTextView::ConsoleTextView(const ConsoleModel &console, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_buffer(console.buffer())
    , m_notes(console.notes())
{
    connect(&console, &ConsoleModel::appended, this, &ConsoleTextView::appended);
    connect(&console, &ConsoleModel::aboutToClear, this, &ConsoleTextView::aboutToClear);
    connect(&console, &ConsoleModel::cleared, this, &ConsoleTextView::cleared);
    connect(&console, &ConsoleModel::notesChanged, this, &ConsoleTextView::notesChanged);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBar = new ConsoleScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(m_scrollBar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    ConsoleAccessible::install();
    // With assistive technology active, Qt may already have made an interface for the view while
    // it was still a plain scroll area being built, and keeps the first one it made: that one has
    // no text. Dropped here, so that the next query makes the console's own.
    if (QAccessibleInterface *early = QAccessible::queryAccessibleInterface(this);
        early && !early->textInterface())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
    setAccessibleName(QStringLiteral("Konsola"));
    verticalScrollBar()->setSingleStep(1);
    updateTextFont();

    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ConsoleTextView::refresh);
    m_scrollBarTimer.setSingleShot(true);
    // Only the scroll bar was behind; the lines in sight are already drawn.
    connect(&m_scrollBarTimer, &QTimer::timeout, this, &ConsoleTextView::updateScrollRange);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_settingRange)
            return;
        m_followEnd = value == verticalScrollBar()->maximum();
        m_pinnedLast = -1;
        if (isFollowingEnd())
            showNewLinesIndicator(false);
    });

    m_pauseAction = addToggle(QStringLiteral("Wstrzymaj przewijanie"), QStringLiteral("PauseFollow"),
                              QStringLiteral("Nowe dane nie przewijają konsoli; zaznaczenie zostaje"));
    connect(m_pauseAction, &QAction::toggled, this, &ConsoleTextView::setFollowPaused);
    m_timesAction = addToggle(QStringLiteral("Czas odbioru"), QStringLiteral("ShowTimes"),
                              QStringLiteral("Pokazuje przy każdej linii czas jej odebrania"));
    connect(m_timesAction, &QAction::toggled, this, [this](bool shown) {
        if (shown != m_timesShown)
            setTimesShown(shown);
    });
    m_hideSentAction = addToggle(QStringLiteral("Ukryj wysłane"), QStringLiteral("HideSent"),
                                 QStringLiteral("Ukrywa wysłane komendy pokazane w konsoli"));
    connect(m_hideSentAction, &QAction::toggled, this, [this](bool hidden) {
        if (hidden != m_sentHidden)
            setSentHidden(hidden);
    });

    m_newLines = new QToolButton(viewport());
    m_newLines->setObjectName(QStringLiteral("NewLinesBelow"));
    m_newLines->setText(QStringLiteral("Nowe linie poniżej ↓"));
    m_newLines->setToolTip(QStringLiteral("Przewiń do końca i śledź nowe dane"));
    m_newLines->setCursor(Qt::ArrowCursor);
    m_newLines->hide();
    connect(m_newLines, &QToolButton::clicked, this, [this] {
        setFollowPaused(false);
        scrollToEnd();
    });

    m_findBar = new ConsoleFindBar(*this, console);
    connect(m_findBar, &ConsoleFindBar::closed, this, [this] {
        setViewportMargins(0, 0, 0, 0);
        viewport()->update();
    });
    m_findAction = new QAction(QStringLiteral("Znajdź…"), this);
    m_findAction->setObjectName(QStringLiteral("FindInConsole"));
    m_findAction->setShortcut(QKeySequence::Find);
    connect(m_findAction, &QAction::triggered, this, &ConsoleTextView::openFindBar);
    addAction(m_findAction);
}

void ConsoleTextView::openFindBar()
{
    const int height = m_findBar->sizeHint().height();
    setViewportMargins(0, 0, 0, height);
    placeFindBar();
    m_findBar->open();
}

void ConsoleTextView::placeFindBar()
{
    const int frame = frameWidth();
    const int height = m_findBar->sizeHint().height();
    m_findBar->setGeometry(frame, this->height() - frame - height, width() - 2 * frame, height);
}

QList<QAction *> ConsoleTextView::toggles() const
{
    return {m_pauseAction, m_timesAction, m_hideSentAction};
}

void ConsoleTextView::setTimesShown(bool shown)
{
    m_timesShown = shown;
    m_timesAction->setChecked(shown);
    notesShownChanged();
}

void ConsoleTextView::setSentHidden(bool hidden)
{
    m_sentHidden = hidden;
    m_hideSentAction->setChecked(hidden);
    notesShownChanged();
}

void ConsoleTextView::notesShownChanged()
{
    forgetLayouts();
    m_repaintAll = true;
    refresh();
}

void ConsoleTextView::notesChanged()
{
    if (m_sentHidden)
        return;
    // A command goes above the line the console is on: the last one. It grows by a row, which
    // the refresh shows as it shows a new line.
    m_layouts.remove(m_buffer.lineCount() - 1);
    scheduleRefresh();
}

qreal ConsoleTextView::textLeft() const
{
    if (!m_timesShown)
        return kMargin;
    return kMargin + m_timesWidth;
}

void ConsoleTextView::setFollowPaused(bool paused)
{
    if (m_followPaused == paused)
        return;
    if (paused)
        holdWhatIsInSight();
    m_followPaused = paused;
    m_pauseAction->setChecked(paused);
    if (!paused && m_followEnd) {
        // Back to the end, where following left off.
        showNewLinesIndicator(false);
        m_repaintAll = true;
        scheduleRefresh();
    }
}

// Following is about to stop: what is shown now stays in sight as lines come, down to its last line.
void ConsoleTextView::holdWhatIsInSight()
{
    if (!isFollowingEnd())
        return;
    if (m_refreshTimer.isActive())
        refresh();
    QScrollBar *bar = verticalScrollBar();
    m_pinnedLast = bar->value() == bar->maximum() ? m_buffer.lineCount() - 1 : -1;
}

void ConsoleTextView::showNewLinesIndicator(bool shown)
{
    if (shown == m_newLines->isVisible())
        return;
    if (shown) {
        m_newLines->adjustSize();
        placeNewLinesIndicator();
    }
    m_newLines->setVisible(shown);
}

void ConsoleTextView::placeNewLinesIndicator()
{
    const QSize size = m_newLines->sizeHint();
    m_newLines->setGeometry(viewport()->width() - size.width() - int(kMargin),
                            viewport()->height() - size.height() - int(kMargin), size.width(), size.height());
}

ConsoleTextView::~ConsoleTextView() = default;

void ConsoleTextView::appended()
{
    // The line that was last may have grown; every other line laid out so far is unchanged.
    m_layouts.remove(m_laidOutLines - 1);
    m_laidOutLines = m_buffer.lineCount();
    if (!isFollowingEnd()) {
        // The caret and the selection stay where the user put them.
        showNewLinesIndicator(true);
    } else if (m_anchor == m_caret) {
        m_anchor = m_caret = m_buffer.size();
    }
    // Bytes after a pause (an answer, or the next batch of a trickle) are shown at once; within
    // a steady stream refreshes keep to the frame.
    const bool afterPause =
        !m_lastAppend.isValid() || std::chrono::milliseconds(m_lastAppend.elapsed()) >= kPause;
    m_lastAppend.start();
    scheduleRefresh(afterPause);
}

void ConsoleTextView::aboutToClear()
{
    if (ConsoleAnnouncements::listening() && m_announcedLength > 0)
        m_removedText = m_buffer.shownTextBetween(0, m_announcedLength);
}

void ConsoleTextView::cleared()
{
    forgetLayouts();
    m_laidOutLines = 1;
    m_pinnedLast = -1;
    m_anchor = m_caret = 0;
    if (ConsoleAnnouncements::listening() && !m_removedText.isEmpty()) {
        QAccessibleTextRemoveEvent removed(this, 0, m_removedText);
        ConsoleAnnouncements::announce(&removed);
        m_announcedLength = 0;
    }
    m_removedText = QString();
    m_repaintAll = true;
    refresh();
    scrollToEnd();
}

void ConsoleTextView::scrollToEnd()
{
    if (m_anchor != m_caret)
        m_repaintAll = true; // the selection goes
    m_anchor = m_caret = m_buffer.size();
    m_followEnd = true;
    if (!m_followPaused)
        showNewLinesIndicator(false);
    scheduleRefresh();
}

void ConsoleTextView::scheduleRefresh(bool afterPause)
{
    using std::chrono::milliseconds;
    const milliseconds sinceLast =
        m_lastRefresh.isValid() ? milliseconds(m_lastRefresh.elapsed()) : kRefreshInterval;
    const milliseconds wait = afterPause ? kMinRefreshGap - sinceLast : kRefreshInterval - sinceLast;
    // The next turn of the event loop, so that everything that came in this one is shown at once.
    const milliseconds due = std::max(wait, milliseconds(0));
    if (!m_refreshTimer.isActive() || m_refreshTimer.remainingTimeAsDuration() > due)
        m_refreshTimer.start(due);
}

void ConsoleTextView::refresh()
{
    m_refreshTimer.stop();
    m_lastRefresh.start();
    if (isFollowingEnd()) {
        m_pinnedLast = -1;
        showNewLinesIndicator(false);
    }
    const bool wasAtEnd = isScrolledToEnd();
    updateScrollRange();
    repaintChanges(wasAtEnd);
    announceText();
}

// Whether the view shows the end of a console that overflows it: the last line at the bottom.
bool ConsoleTextView::isScrolledToEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return isFollowingEnd() && bar->maximum() > 0 && bar->value() == bar->maximum();
}

// At the end of a console that overflows the view, what was drawn moves up by the height of
// what came: the drawn pixels are moved and only the lines that changed are painted. Anything
// else repaints the view.
void ConsoleTextView::repaintChanges(bool wasAtEnd)
{
    const qsizetype count = m_buffer.lineCount();
    const qsizetype formerLast = std::min(m_paintedLineCount, count) - 1;
    const int height = viewport()->height();
    int changed = 0; // from the line that was last down to the end
    for (qsizetype line = count - 1; line >= formerLast && changed < height; --line)
        changed += int(lineHeight(line));
    const int shift = changed - m_paintedLastHeight;
    if (!m_repaintAll && wasAtEnd && isScrolledToEnd() && shift >= 0 && changed + 2 * int(kMargin) < height) {
        // Right of everything drawn so far the view is bare background: only as wide as the
        // widest of that and the new lines needs moving, drawing and sending to the screen.
        int inkRight = m_inkRight;
        for (qsizetype line = count - 1; line >= formerLast && line >= 0; --line)
            inkRight = std::max(inkRight, inkRightOf(layoutOf(line)));
        const int width = std::min(inkRight, viewport()->width());
        if (shift > 0)
            viewport()->scroll(0, -shift, QRect(0, 0, width, height));
        viewport()->update(0, height - int(kMargin) - changed, width, changed + int(kMargin));
    } else {
        viewport()->update();
        m_inkRight = 0; // what it draws is all there will be
    }
    m_repaintAll = false;
    m_paintedLineCount = count;
    m_paintedLastHeight = int(lineHeight(count - 1));
}

// Tells assistive technology, if any listens, of the text appended since it was last told.
void ConsoleTextView::announceText()
{
    if (!ConsoleAnnouncements::listening()) {
        m_announcedLength = m_announcedCaret = m_announcedAnchor = -1;
        return;
    }
    const qsizetype length = m_buffer.shownLength();
    if (m_announcedLength >= 0 && length > m_announcedLength) {
        QAccessibleTextInsertEvent inserted(this, clampedInt(m_announcedLength),
                                            m_buffer.shownTextBetween(m_announcedLength, length));
        ConsoleAnnouncements::announce(&inserted);
    }
    m_announcedLength = length;
    announceCaret();
}

void ConsoleTextView::announceCaret()
{
    if (!ConsoleAnnouncements::listening())
        return;
    const qsizetype caret = m_buffer.shownPosition(m_caret);
    const qsizetype anchor = m_anchor == m_caret ? caret : m_buffer.shownPosition(m_anchor);
    if (anchor != m_announcedAnchor || (anchor != caret && caret != m_announcedCaret)) {
        QAccessibleTextSelectionEvent selected(this, clampedInt(std::min(anchor, caret)),
                                               clampedInt(std::max(anchor, caret)));
        selected.setCursorPosition(clampedInt(caret));
        ConsoleAnnouncements::announce(&selected);
    }
    if (caret != m_announcedCaret) {
        QAccessibleTextCursorEvent moved(this, clampedInt(caret));
        ConsoleAnnouncements::announce(&moved);
    }
    m_announcedCaret = caret;
    m_announcedAnchor = anchor;
}

void ConsoleTextView::updateScrollRange()
{
    // The last page: the lines from the end back until they fill the viewport.
    const qreal room = viewport()->height() - 2 * kMargin;
    qsizetype top = m_buffer.lineCount() - 1;
    for (qreal filled = 0; top > 0; --top) {
        filled += lineHeight(top);
        if (filled >= room)
            break;
    }
    QScrollBar *bar = verticalScrollBar();
    const bool follow = isFollowingEnd();
    // Following the end as lines trickle in, the handle would move by a pixel or so with each
    // refresh and the scroll bar be repainted every time: it is brought up to date twice a
    // second instead, by the first refresh after its time is due (the timer only catches up once
    // lines stop coming, so that it wakes nobody while they come). The lines shown do not depend
    // on it while the view follows the end.
    const bool onlyGrown = isScrolledToEnd() && top > bar->maximum();
    if (onlyGrown && m_scrollBarUpdated.isValid() &&
        m_scrollBarUpdated.elapsed() < kScrollBarInterval.count()) {
        m_scrollBarTimer.start(kScrollBarInterval);
        return;
    }
    m_scrollBarTimer.stop();
    m_scrollBarUpdated.start();
    m_settingRange = true;
    {
        const ConsoleScrollBar::Changes changes(m_scrollBar);
        bar->setRange(0, int(std::min<qsizetype>(top, INT_MAX)));
        bar->setPageStep(std::max(1, int(room / m_pitch)));
        if (follow)
            bar->setValue(bar->maximum());
    }
    m_settingRange = false;
    // Paused at the end, the end stays where following is to pick it up again.
    m_followEnd = m_followEnd || bar->value() == bar->maximum();
}

qreal ConsoleTextView::wrapWidth() const
{
    return std::max<qreal>(1, viewport()->width() - kMargin - textLeft());
}

ConsoleTextView::Line &ConsoleTextView::layoutOf(qsizetype line)
{
    if (Line *known = m_layouts.object(line))
        return *known;
    auto *entry = new Line;
    const qsizetype start = m_buffer.lineStart(line);
    if (!m_sentHidden) {
        const qsizetype next =
            line + 1 < m_buffer.lineCount() ? m_buffer.lineStart(line + 1) : m_buffer.size() + 1;
        for (const ConsoleNotes::Sent &sent : m_notes.sentBetween(start, next))
            entry->sent.append(kSentMarker + sent.text);
    }
    if (m_timesShown && start < m_buffer.size())
        entry->time = m_notes.arrivalOf(start);
    const QString text = m_buffer.shownText(line);
    entry->byteOfChar = byteOffsetsOfShown(text, m_buffer.lineText(line));
    entry->layout.setText(text);
    entry->layout.setFont(m_textFont);
    entry->layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    entry->layout.setTextOption(option);
    const qreal textTop = entry->sent.size() * m_pitch;
    qreal y = textTop;
    entry->layout.beginLayout();
    for (QTextLine row = entry->layout.createLine(); row.isValid(); row = entry->layout.createLine()) {
        row.setLineWidth(wrapWidth());
        row.setPosition(QPointF(0, y));
        y += m_pitch;
    }
    entry->layout.endLayout();
    entry->height = std::max<qreal>(y, textTop + m_pitch);
    m_layouts.insert(line, entry);
    return *entry;
}

qreal ConsoleTextView::lineHeight(qsizetype line)
{
    return layoutOf(line).height;
}

// One of the console's on/off choices in its context menu.
QAction *ConsoleTextView::addToggle(const QString &text, const QString &name, const QString &toolTip)
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    action->setCheckable(true);
    action->setToolTip(toolTip);
    return action;
}

// The console's text is plain: Latin and Polish letters need no typographic shaping, and
// skipping it (and kerning) takes most of the cost of laying out each arriving line.
void ConsoleTextView::updateTextFont()
{
    m_textFont = font();
    m_textFont.setStyleStrategy(QFont::StyleStrategy(m_textFont.styleStrategy() | QFont::PreferNoShaping));
    m_textFont.setKerning(false);
    const QFontMetrics metrics(m_textFont);
    m_pitch = metrics.lineSpacing();
    m_ascent = metrics.ascent();
    m_timesWidth = QFontMetricsF(m_textFont).horizontalAdvance(QStringLiteral("00:00:00.000  "));
    m_timeLabels.setFont(m_textFont);
}

void ConsoleTextView::forgetLayouts()
{
    m_layouts.clear();
}

QList<ConsoleTextView::Placed> ConsoleTextView::placedLines()
{
    QList<Placed> placed;
    const qreal height = viewport()->height();
    const qsizetype count = m_buffer.lineCount();
    QScrollBar *bar = verticalScrollBar();
    const bool pinned = m_pinnedLast >= 0 && !isFollowingEnd();
    if (!pinned && (bar->value() < bar->maximum() || count == 1)) {
        qreal top = kMargin;
        for (qsizetype line = std::min<qsizetype>(bar->value(), count - 1); line < count && top < height;
             ++line) {
            placed.append({line, top});
            top += lineHeight(line);
        }
        return placed;
    }
    // At the end the last line sits at the bottom, even when a long line fills more than the view.
    qreal bottom = height - kMargin;
    const qsizetype last = pinned ? std::min(m_pinnedLast, count - 1) : count - 1;
    for (qsizetype line = last; line >= 0 && bottom > 0; --line) {
        bottom -= lineHeight(line);
        placed.prepend({line, bottom});
    }
    if (bottom > kMargin) { // everything fits: from the top
        for (Placed &each : placed)
            each.top -= bottom - kMargin;
    }
    return placed;
}

bool ConsoleTextView::event(QEvent *event)
{
    // Ctrl+X has nothing to cut here, yet it must not reach the window's Ctrl+X (quit): whoever
    // meant Ctrl+C would lose the console.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cut)) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void ConsoleTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setFont(m_textFont);
    painter.setPen(palette().color(QPalette::Text));
    const qsizetype selectionStart = std::min(m_anchor, m_caret);
    const qsizetype selectionEnd = std::max(m_anchor, m_caret);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const QRect dirty = event->rect();
    // A paint between two refreshes draws lines that the next refresh would take for new.
    const qsizetype count = m_buffer.lineCount();
    if (count != m_paintedLineCount || int(lineHeight(count - 1)) != m_paintedLastHeight)
        m_repaintAll = true;
    const QList<Placed> placedInSight = placedLines();
    QList<qsizetype> matches;
    const ConsoleSearch &search = m_findBar->search();
    if (m_findBar->isVisible() && search.hasPattern() && !placedInSight.isEmpty()) {
        matches =
            search.matchesBetween(m_buffer.lineStart(placedInSight.first().line) - search.patternSize() + 1,
                                  m_buffer.lineEnd(placedInSight.last().line));
    }
    int inkRight = m_inkRight;
    for (const Placed &placed : placedInSight) {
        Line &line = layoutOf(placed.line);
        if (placed.top > dirty.bottom() + 1 || placed.top + line.height < dirty.top())
            continue;
        inkRight = std::max(inkRight, inkRightOf(line));
        QList<QTextLayout::FormatRange> selections = matchesIn(placed.line, matches);
        const qsizetype start = m_buffer.lineStart(placed.line);
        if (selectionStart < selectionEnd && selectionEnd > start &&
            selectionStart <= m_buffer.lineEnd(placed.line)) {
            const int from = line.charAt(selectionStart - start);
            const int to = line.charAt(selectionEnd - start);
            selections.append({from, to - from, selected});
        }
        drawNotes(painter, line, placed.top);
        line.layout.draw(&painter, QPointF(textLeft(), placed.top), selections);
    }
    m_inkRight = inkRight;
}

// How far right a line draws: its text, the commands sent above it, and room for what marks a
// selection at its end.
int ConsoleTextView::inkRightOf(Line &line)
{
    if (line.inkWidth < 0) {
        qreal widest = line.layout.maximumWidth();
        const QFontMetricsF metrics(m_textFont);
        for (const QString &sent : line.sent)
            widest = std::max(widest, metrics.horizontalAdvance(sent));
        line.inkWidth = int(std::ceil(widest)) + m_pitch;
    }
    return int(std::ceil(textLeft())) + line.inkWidth;
}

// The matches of the find bar that show on the line; the current one is also the selection.
QList<QTextLayout::FormatRange> ConsoleTextView::matchesIn(qsizetype line, const QList<qsizetype> &matches)
{
    QList<QTextLayout::FormatRange> ranges;
    if (matches.isEmpty())
        return ranges;
    QTextCharFormat match;
    match.setBackground(QColor(0xff, 0xe0, 0x40));
    match.setForeground(Qt::black);
    const Line &shown = layoutOf(line);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype end = m_buffer.lineEnd(line);
    const qsizetype size = m_findBar->search().patternSize();
    for (const qsizetype at : matches) {
        if (at + size <= start || at >= end)
            continue;
        const int from = shown.charAt(std::max(at, start) - start);
        const int to = shown.charAt(std::min(at + size, end) - start);
        ranges.append({from, to - from, match});
    }
    return ranges;
}

// The sent commands above the line's text and its time in the gutter.
void ConsoleTextView::drawNotes(QPainter &painter, Line &line, qreal top)
{
    if (line.sent.isEmpty() && line.time < 0)
        return;
    const QPen textPen = painter.pen();
    painter.setPen(kSentColour);
    qreal y = top;
    for (const QString &sent : line.sent) {
        painter.drawText(QPointF(textLeft(), y + m_ascent), sent);
        y += m_pitch;
    }
    if (line.time >= 0) {
        painter.setPen(kTimeColour);
        m_timeLabels.draw(painter, QPointF(kMargin, y), line.time);
    }
    painter.setPen(textPen);
}

QStringList ConsoleTextView::visibleSent()
{
    QStringList sent;
    for (const Placed &placed : placedLines()) {
        if (placed.top >= 0 && placed.top + lineHeight(placed.line) <= viewport()->height())
            sent += layoutOf(placed.line).sent;
    }
    return sent;
}

QStringList ConsoleTextView::visibleTimes()
{
    QStringList times;
    for (const Placed &placed : placedLines()) {
        const Line &line = layoutOf(placed.line);
        if (line.time >= 0 && placed.top >= 0 && placed.top + line.height <= viewport()->height())
            times.append(ConsoleTimeLabels::text(line.time));
    }
    return times;
}

QString ConsoleTextView::visibleText()
{
    QString text;
    for (const Placed &placed : placedLines()) {
        if (placed.top >= 0 && placed.top + lineHeight(placed.line) <= viewport()->height())
            text += layoutOf(placed.line).layout.text() + u'\n';
    }
    return text;
}

qsizetype ConsoleTextView::offsetAt(const QPoint &position)
{
    const QList<Placed> placed = placedLines();
    for (const Placed &each : placed) {
        Line &line = layoutOf(each.line);
        if (position.y() >= each.top + line.height && &each != &placed.last())
            continue;
        const qreal y = position.y() - each.top;
        QTextLine row = line.layout.lineAt(0);
        for (int i = 1; i < line.layout.lineCount() && line.layout.lineAt(i).y() <= y; ++i)
            row = line.layout.lineAt(i);
        int column = row.isValid() ? row.xToCursor(position.x() - textLeft()) : 0;
        if (y >= line.height) // below the last line
            column = int(line.byteOfChar.size()) - 1;
        column = std::clamp(column, 0, int(line.byteOfChar.size()) - 1);
        return m_buffer.lineStart(each.line) + line.byteOfChar.at(column);
    }
    return m_buffer.size();
}

qsizetype ConsoleTextView::nextCharacter(qsizetype offset) const
{
    auto *self = const_cast<ConsoleTextView *>(this);
    const qsizetype line = m_buffer.lineAt(offset);
    const QList<qsizetype> &chars = self->layoutOf(line).byteOfChar;
    const auto next = std::upper_bound(chars.cbegin(), chars.cend(), offset - m_buffer.lineStart(line));
    if (next != chars.cend())
        return m_buffer.lineStart(line) + *next;
    return line + 1 < m_buffer.lineCount() ? m_buffer.lineStart(line + 1) : m_buffer.size();
}

qsizetype ConsoleTextView::previousCharacter(qsizetype offset) const
{
    auto *self = const_cast<ConsoleTextView *>(this);
    const qsizetype line = m_buffer.lineAt(offset);
    const QList<qsizetype> &chars = self->layoutOf(line).byteOfChar;
    const auto here = std::lower_bound(chars.cbegin(), chars.cend(), offset - m_buffer.lineStart(line));
    if (here != chars.cbegin())
        return m_buffer.lineStart(line) + *(here - 1);
    return line > 0 ? m_buffer.lineEnd(line - 1) : 0;
}

qsizetype ConsoleTextView::lineAboveOrBelow(qsizetype offset, int direction)
{
    const qsizetype line = m_buffer.lineAt(offset);
    const qsizetype target = std::clamp<qsizetype>(line + direction, 0, m_buffer.lineCount() - 1);
    const int column = layoutOf(line).charAt(offset - m_buffer.lineStart(line));
    const QList<qsizetype> &chars = layoutOf(target).byteOfChar;
    return m_buffer.lineStart(target) + chars.at(std::min<qsizetype>(column, chars.size() - 1));
}

void ConsoleTextView::moveCaret(qsizetype offset, bool keepAnchor)
{
    m_caret = std::clamp<qsizetype>(offset, 0, m_buffer.size());
    if (!keepAnchor)
        m_anchor = m_caret;
    ensureLineInSight(m_buffer.lineAt(m_caret));
    viewport()->update();
    announceCaret();
}

void ConsoleTextView::select(qsizetype anchor, qsizetype caret)
{
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_buffer.size());
    moveCaret(caret, true);
}

void ConsoleTextView::showOffset(qsizetype offset)
{
    ensureLineInSight(m_buffer.lineAt(std::clamp<qsizetype>(offset, 0, m_buffer.size())));
}

QRect ConsoleTextView::characterRect(qsizetype offset)
{
    const qsizetype line = m_buffer.lineAt(offset);
    for (const Placed &placed : placedLines()) {
        if (placed.line != line)
            continue;
        Line &shown = layoutOf(line);
        const int column = shown.charAt(offset - m_buffer.lineStart(line));
        const QTextLine row = shown.layout.lineForTextPosition(column);
        if (!row.isValid())
            return {};
        const qreal x = row.cursorToX(column);
        const qreal next = column < shown.layout.text().size() ? row.cursorToX(column + 1)
                                                               : x + QFontMetricsF(font()).averageCharWidth();
        return QRectF(textLeft() + x, placed.top + row.y(), std::max<qreal>(1, next - x), row.height())
            .toAlignedRect();
    }
    return {};
}

void ConsoleTextView::ensureLineInSight(qsizetype line)
{
    QScrollBar *bar = verticalScrollBar();
    for (const Placed &placed : placedLines()) {
        if (placed.line == line && placed.top >= 0 && placed.top + lineHeight(line) <= viewport()->height())
            return;
    }
    if (line <= bar->value()) {
        bar->setValue(int(line));
        return;
    }
    // Bring the line in at the bottom.
    const qreal room = viewport()->height() - 2 * kMargin;
    qsizetype top = line;
    for (qreal filled = lineHeight(line); top > 0 && filled + lineHeight(top - 1) <= room; --top)
        filled += lineHeight(top - 1);
    bar->setValue(int(std::min<qsizetype>(top, INT_MAX)));
}

QString ConsoleTextView::selectedText() const
{
    return m_buffer.shownTextBetween(m_buffer.shownPosition(std::min(m_anchor, m_caret)),
                                     m_buffer.shownPosition(std::max(m_anchor, m_caret)));
}

void ConsoleTextView::selectAll()
{
    m_anchor = 0;
    m_caret = m_buffer.size();
    viewport()->update();
    announceCaret();
    copyToSelectionClipboard();
}

void ConsoleTextView::copy() const
{
    if (m_anchor != m_caret)
        QGuiApplication::clipboard()->setText(selectedText());
}

void ConsoleTextView::copyToSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_anchor != m_caret && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ConsoleTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (m_findBar->isVisible()) {
        if (event->matches(QKeySequence::FindNext))
            return m_findBar->findNext();
        if (event->matches(QKeySequence::FindPrevious))
            return m_findBar->findPrevious();
        if (event->key() == Qt::Key_Escape)
            return m_findBar->close();
    }
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
    };
    const auto lineOfCaret = [this] { return m_buffer.lineAt(m_caret); };
    const std::pair<Move, std::function<qsizetype()>> moves[] = {
        {{QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
         [&] { return nextCharacter(m_caret); }},
        {{QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
         [&] { return previousCharacter(m_caret); }},
        {{QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
         [&] { return lineAboveOrBelow(m_caret, 1); }},
        {{QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
         [&] { return lineAboveOrBelow(m_caret, -1); }},
        {{QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
         [&] { return m_buffer.lineStart(lineOfCaret()); }},
        {{QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
         [&] { return m_buffer.lineEnd(lineOfCaret()); }},
        {{QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
         [] { return qsizetype(0); }},
        {{QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
         [&] { return m_buffer.size(); }},
    };
    for (const auto &[keys, target] : moves) {
        if (event->matches(keys.move) || event->matches(keys.select)) {
            const bool select = event->matches(keys.select);
            moveCaret(target(), select);
            if (select)
                copyToSelectionClipboard();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ConsoleTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    holdWhatIsInSight();
    m_selecting = true;
    const qsizetype offset = offsetAt(event->position().toPoint());
    m_caret = offset;
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = offset;
    viewport()->update();
}

void ConsoleTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging past the top or bottom edge scrolls on.
    const int y = event->position().toPoint().y();
    QScrollBar *bar = verticalScrollBar();
    if (y < 0)
        bar->setValue(bar->value() - 1);
    else if (y > viewport()->height())
        bar->setValue(bar->value() + 1);
    m_caret = offsetAt(event->position().toPoint());
    viewport()->update();
}

void ConsoleTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_selecting = false;
    announceCaret();
    copyToSelectionClipboard();
    if (isFollowingEnd())
        scheduleRefresh(); // what came during the drag is brought into sight
}

void ConsoleTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    // Selects the word under the pointer: the characters up to white space on either side.
    const qsizetype offset = offsetAt(event->position().toPoint());
    const qsizetype line = m_buffer.lineAt(offset);
    const Line &shown = layoutOf(line);
    const QString text = shown.layout.text();
    int from = shown.charAt(offset - m_buffer.lineStart(line));
    int to = from;
    while (from > 0 && !text.at(from - 1).isSpace())
        --from;
    while (to < text.size() && !text.at(to).isSpace())
        ++to;
    m_anchor = m_buffer.lineStart(line) + shown.byteOfChar.at(from);
    m_caret = m_buffer.lineStart(line) + shown.byteOfChar.at(to);
    viewport()->update();
    announceCaret();
    copyToSelectionClipboard();
}

void ConsoleTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // Qt's own captions for these, so that its translation applies.
    QAction *copyAction = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(m_anchor != m_caret);
    connect(copyAction, &QAction::triggered, this, [this] { copy(); });
    QAction *selectAllAction =
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    connect(selectAllAction, &QAction::triggered, this, [this] { selectAll(); });
    menu.addAction(m_findAction);
    menu.addSeparator();
    menu.addActions(toggles());
    menu.exec(event->globalPos());
}

void ConsoleTextView::scrollContentsBy(int, int)
{
    // Following the end, refresh() repaints what moved.
    if (!m_settingRange) {
        m_repaintAll = true;
        viewport()->update();
    }
}

void ConsoleTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeNewLinesIndicator();
    placeFindBar();
    forgetLayouts();
    m_repaintAll = true;
    refresh();
}

void ConsoleTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateTextFont();
        forgetLayouts();
        m_repaintAll = true;
        refresh();
    }
}

ConsoleView *createConsoleView(const ConsoleModel &console, QWidget *parent)
{
    return new ConsoleTextView(console, parent);
}
