#include "consoleview/consoletextview.h"

#include "console/consolebuffer.h"
#include "console/consolemodel.h"
#include "consoleview/consoleannouncer.h"
#include "consoleview/consolecopy.h"
#include "consoleview/consolefindbar.h"
#include "consoleview/consoleoverlays.h"
#include "consoleview/consolescrollbar.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <chrono>

namespace {
constexpr qreal kMargin = ConsoleLayouts::kMargin;
// What comes is shown at most this often: at the controller's pace a new line every few
// milliseconds, and still well within what the eye takes for at once.
// A steady stream is shown about 30 times a second.
constexpr std::chrono::milliseconds kRefreshInterval{33};
// Bytes that come after a quiet moment this long are shown at once, unless the last refresh was
// less than kMinRefreshGap ago.
constexpr std::chrono::milliseconds kPause{15};
constexpr std::chrono::milliseconds kMinRefreshGap{15};
} // namespace

ConsoleTextView::ConsoleTextView(const ConsoleModel &console, Dialogs &dialogs, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_console(console)
    , m_buffer(console.buffer())
    , m_layouts(console.buffer(), console.notes())
    , m_selection(console.buffer())
    , m_scrollBar(new ConsoleScrollBar(Qt::Vertical, this))
    , m_follow(console.buffer(), m_layouts, m_scrollBar, viewport())
    , m_announcer(std::make_unique<ConsoleAnnouncer>(this, console.buffer(), m_selection))
    , m_copy(new ConsoleCopy(console, dialogs, this))
    , m_findBar(new ConsoleFindBar(console, this))
    , m_overlays(new ConsoleOverlays(this, m_findBar))
{
    connect(&console, &ConsoleModel::appended, this, &ConsoleTextView::appended);
    connect(&console, &ConsoleModel::aboutToClear, this, &ConsoleTextView::aboutToClear);
    connect(&console, &ConsoleModel::cleared, this, &ConsoleTextView::cleared);
    connect(&console, &ConsoleModel::notesChanged, this, &ConsoleTextView::notesChanged);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(m_scrollBar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollBar->setSingleStep(1);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setAccessibleName(QStringLiteral("Konsola"));
    m_layouts.setFont(font());

    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ConsoleTextView::refresh);
    connect(&m_follow, &ConsoleFollow::resumed, this, &ConsoleTextView::resumed);
    connect(&m_follow, &ConsoleFollow::aboutToHold, this, [this] {
        if (m_refreshTimer.isActive())
            refresh();
    });
    connect(m_copy, &ConsoleCopy::copyingChanged, this, [this](bool copying) {
        viewport()->setCursor(copying ? Qt::BusyCursor : Qt::IBeamCursor);
    });

    m_pauseAction = addToggle(QStringLiteral("Wstrzymaj przewijanie"), QStringLiteral("PauseFollow"),
                              QStringLiteral("Nowe dane nie przewijają konsoli; zaznaczenie zostaje"));
    connect(m_pauseAction, &QAction::toggled, this, &ConsoleTextView::setFollowPaused);
    m_timesAction = addToggle(QStringLiteral("Czas odbioru"), QStringLiteral("ShowTimes"),
                              QStringLiteral("Pokazuje przy każdej linii czas jej odebrania"));
    connect(m_timesAction, &QAction::toggled, this, [this](bool shown) {
        if (shown != m_layouts.timesShown())
            setTimesShown(shown);
    });
    m_hideSentAction = addToggle(QStringLiteral("Ukryj wysłane"), QStringLiteral("HideSent"),
                                 QStringLiteral("Ukrywa wysłane komendy pokazane w konsoli"));
    connect(m_hideSentAction, &QAction::toggled, this, [this](bool hidden) {
        if (hidden != m_layouts.sentHidden())
            setSentHidden(hidden);
    });

    connect(m_overlays, &ConsoleOverlays::newLinesTaken, this, [this] {
        setFollowPaused(false);
        m_follow.toEnd();
    });
    connect(this, &ConsoleTextView::selectionChanged, m_findBar,
            [this] { m_findBar->setCaret(m_selection.caret()); });
    connect(m_findBar, &ConsoleFindBar::matchFound, this, &ConsoleTextView::select);
    connect(m_findBar, &ConsoleFindBar::matchLost, this, &ConsoleTextView::matchLost);
    connect(m_findBar, &ConsoleFindBar::highlightsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(m_findBar, &ConsoleFindBar::closed, this, &ConsoleTextView::findBarClosed);
    m_findAction = new QAction(QStringLiteral("Znajdź…"), this);
    m_findAction->setObjectName(QStringLiteral("FindInConsole"));
    m_findAction->setShortcut(QKeySequence::Find);
    connect(m_findAction, &QAction::triggered, this, &ConsoleTextView::openFindBar);
    addAction(m_findAction);
}

ConsoleTextView::~ConsoleTextView() = default;

QList<QAction *> ConsoleTextView::toggles() const
{
    return {m_pauseAction, m_timesAction, m_hideSentAction};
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

QToolButton *ConsoleTextView::newLinesIndicator() const
{
    return m_overlays->newLines();
}

void ConsoleTextView::openFindBar()
{
    m_findBar->show();
    fitViewport();
    m_findBar->open();
}

void ConsoleTextView::findBarClosed()
{
    fitViewport();
    setFocus(Qt::OtherFocusReason);
}

// The text gives the open find bar its room below.
void ConsoleTextView::fitViewport()
{
    setViewportMargins(0, 0, 0, m_overlays->findBarRoom());
    m_overlays->place();
    viewport()->update();
}

// The bar found nothing where it had found a match: that match is no longer shown selected.
void ConsoleTextView::matchLost(qsizetype from, qsizetype to)
{
    if (m_selection.start() != from || m_selection.end() != to)
        return;
    m_selection.select(from, from);
    selectionMoved();
}

void ConsoleTextView::setTimesShown(bool shown)
{
    m_layouts.setTimesShown(shown);
    m_timesAction->setChecked(shown);
    refreshAll();
}

void ConsoleTextView::setSentHidden(bool hidden)
{
    m_layouts.setSentHidden(hidden);
    m_hideSentAction->setChecked(hidden);
    refreshAll();
}

void ConsoleTextView::setFollowPaused(bool paused)
{
    m_follow.setPaused(paused);
    m_pauseAction->setChecked(paused);
}

// Following again: back to the end, where following left off.
void ConsoleTextView::resumed()
{
    m_overlays->showNewLines(false);
    m_repaintAll = true;
    scheduleRefresh();
}

void ConsoleTextView::notesChanged()
{
    // The refresh shows the row it grows by as it shows a new line.
    m_layouts.sentNoted();
    scheduleRefresh();
}

void ConsoleTextView::appended()
{
    m_layouts.appended();
    if (!isFollowingEnd()) {
        // The caret and the selection stay where the user put them.
        m_overlays->showNewLines(true);
    } else if (m_selection.isEmpty()) {
        m_selection.toEnd();
        emit selectionChanged();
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
    m_announcer->aboutToClear();
}

void ConsoleTextView::cleared()
{
    m_layouts.cleared();
    m_follow.cleared();
    m_selection.select(0, 0);
    m_follow.holdForSelection(false);
    m_announcer->cleared();
    emit selectionChanged();
    refreshAll();
    scrollToEnd();
}

void ConsoleTextView::scrollToEnd()
{
    if (!m_selection.isEmpty())
        m_repaintAll = true; // the selection goes
    m_selection.toEnd();
    emit selectionChanged();
    m_follow.toEnd();
    if (!m_follow.isPaused())
        m_overlays->showNewLines(false);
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
    if (m_follow.refreshed())
        m_overlays->showNewLines(false);
    const bool wasAtEnd = m_follow.isScrolledToEnd();
    m_follow.updateScrollRange();
    repaintChanges(wasAtEnd);
    m_announcer->announceText();
}

// Everything is laid out and drawn anew.
void ConsoleTextView::refreshAll()
{
    m_repaintAll = true;
    refresh();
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
        changed += int(m_layouts.height(line));
    const int shift = changed - m_paintedLastHeight;
    if (!m_repaintAll && wasAtEnd && m_follow.isScrolledToEnd() && shift >= 0 &&
        changed + 2 * int(kMargin) < height) {
        // Right of everything drawn so far the view is bare background: only as wide as the
        // widest of that and the new lines needs moving, drawing and sending to the screen.
        int inkRight = m_inkRight;
        for (qsizetype line = count - 1; line >= formerLast && line >= 0; --line)
            inkRight = std::max(inkRight, m_layouts.inkRight(m_layouts.line(line)));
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
    m_paintedLastHeight = int(m_layouts.height(count - 1));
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
    painter.setFont(m_layouts.font());
    painter.setPen(palette().color(QPalette::Text));
    const qsizetype selectionStart = m_selection.start();
    const qsizetype selectionEnd = m_selection.end();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const QRect dirty = event->rect();
    // A paint between two refreshes draws lines that the next refresh would take for new.
    const qsizetype count = m_buffer.lineCount();
    if (count != m_paintedLineCount || int(m_layouts.height(count - 1)) != m_paintedLastHeight)
        m_repaintAll = true;
    const QList<ConsolePlaced> placedInSight = m_follow.placedLines();
    QList<qsizetype> matches;
    const ConsoleSearch &search = m_findBar->search();
    if (m_findBar->isVisible() && search.hasPattern() && !placedInSight.isEmpty()) {
        matches =
            search.matchesBetween(m_buffer.lineStart(placedInSight.first().line) - search.patternSize() + 1,
                                  m_buffer.lineEnd(placedInSight.last().line));
    }
    int inkRight = m_inkRight;
    for (const ConsolePlaced &placed : placedInSight) {
        ConsoleLine &line = m_layouts.line(placed.line);
        if (placed.top > dirty.bottom() + 1 || placed.top + line.height < dirty.top())
            continue;
        inkRight = std::max(inkRight, m_layouts.inkRight(line));
        QList<QTextLayout::FormatRange> formats = matchesIn(placed.line, matches);
        const qsizetype start = m_buffer.lineStart(placed.line);
        if (selectionStart < selectionEnd && selectionEnd > start &&
            selectionStart <= m_buffer.lineEnd(placed.line)) {
            const int from = line.charAt(selectionStart - start);
            const int to = line.charAt(selectionEnd - start);
            formats.append({from, to - from, selected});
        }
        m_layouts.draw(painter, line, placed.top, formats);
    }
    m_inkRight = inkRight;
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
    const ConsoleLine &shown = m_layouts.line(line);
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

QStringList ConsoleTextView::visibleSent()
{
    QStringList sent;
    for (const qsizetype line : m_follow.linesInSight())
        sent += m_layouts.line(line).sent;
    return sent;
}

QStringList ConsoleTextView::visibleTimes()
{
    QStringList times;
    for (const qsizetype line : m_follow.linesInSight()) {
        if (const qint64 time = m_layouts.line(line).time; time >= 0)
            times.append(ConsoleTimeLabels::text(time));
    }
    return times;
}

QString ConsoleTextView::visibleText()
{
    QString text;
    for (const qsizetype line : m_follow.linesInSight())
        text += m_layouts.line(line).layout.text() + u'\n';
    return text;
}

qsizetype ConsoleTextView::offsetAt(const QPoint &position)
{
    return m_follow.offsetAt(position);
}

QRect ConsoleTextView::characterRect(qsizetype offset)
{
    return m_follow.characterRect(offset);
}

void ConsoleTextView::showOffset(qsizetype offset)
{
    m_follow.ensureLineInSight(m_buffer.lineAt(std::clamp<qsizetype>(offset, 0, m_buffer.size())));
}

QString ConsoleTextView::selectedText() const
{
    return m_buffer.shownTextBetween(m_buffer.shownPosition(m_selection.start()),
                                     m_buffer.shownPosition(m_selection.end()));
}

void ConsoleTextView::select(qsizetype anchor, qsizetype caret)
{
    m_selection.select(anchor, m_selection.caret());
    moveCaret(caret, true);
}

void ConsoleTextView::moveCaret(qsizetype offset, bool keepAnchor)
{
    m_selection.moveCaret(offset, keepAnchor);
    m_follow.ensureLineInSight(m_buffer.lineAt(m_selection.caret()));
    selectionMoved();
}

void ConsoleTextView::selectionMoved()
{
    m_follow.holdForSelection(!m_selection.isEmpty());
    viewport()->update();
    m_announcer->announceCaret();
    m_copy->offerSelection(m_selection.start(), m_selection.end());
    emit selectionChanged();
}

void ConsoleTextView::selectAll()
{
    m_selection.selectAll();
    selectionMoved();
}

void ConsoleTextView::copy()
{
    m_copy->copy(m_selection.start(), m_selection.end());
}

bool ConsoleTextView::isCopying() const
{
    return m_copy->isCopying();
}

void ConsoleTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        return copy();
    if (event->matches(QKeySequence::SelectAll))
        return selectAll();
    if (m_findBar->isVisible()) {
        if (event->matches(QKeySequence::FindNext))
            return m_findBar->findNext();
        if (event->matches(QKeySequence::FindPrevious))
            return m_findBar->findPrevious();
        if (event->key() == Qt::Key_Escape)
            return m_findBar->close();
    }
    if (const auto move = m_selection.moveFor(event, m_layouts)) {
        moveCaret(move->caret, move->keepAnchor);
        // Taken back to the end without a selection, the view follows it again.
        if (m_selection.isEmpty() && m_selection.caret() == m_buffer.size())
            m_follow.toEnd();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ConsoleTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    m_follow.startDrag();
    const qsizetype offset = offsetAt(event->position().toPoint());
    m_selection.moveCaret(offset, event->modifiers() & Qt::ShiftModifier);
    viewport()->update();
}

void ConsoleTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_follow.isDragging())
        return QAbstractScrollArea::mouseMoveEvent(event);
    // Dragging past the top or bottom edge scrolls on.
    const int y = event->position().toPoint().y();
    if (y < 0)
        m_scrollBar->setValue(m_scrollBar->value() - 1);
    else if (y > viewport()->height())
        m_scrollBar->setValue(m_scrollBar->value() + 1);
    m_selection.moveCaret(offsetAt(event->position().toPoint()), true);
    viewport()->update();
}

void ConsoleTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_follow.isDragging())
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_follow.endDrag(!m_selection.isEmpty());
    selectionMoved();
}

void ConsoleTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const auto [from, to] = m_layouts.wordAt(offsetAt(event->position().toPoint()));
    m_selection.select(from, to);
    selectionMoved();
}

void ConsoleTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(QStringLiteral("Kopiuj"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(!m_selection.isEmpty());
    connect(copyAction, &QAction::triggered, this, &ConsoleTextView::copy);
    QAction *selectAllAction = menu.addAction(QStringLiteral("Zaznacz wszystko"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    connect(selectAllAction, &QAction::triggered, this, &ConsoleTextView::selectAll);
    menu.addAction(m_findAction);
    menu.addSeparator();
    menu.addActions(toggles());
    menu.exec(event->globalPos());
}

void ConsoleTextView::scrollContentsBy(int, int)
{
    // Following the end, refresh() repaints what moved.
    if (!m_follow.isSettingRange()) {
        m_repaintAll = true;
        viewport()->update();
    }
}

void ConsoleTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_overlays->place();
    m_layouts.setViewportWidth(viewport()->width());
    refreshAll();
}

void ConsoleTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layouts.setFont(font());
        refreshAll();
    }
}
