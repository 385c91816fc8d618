#include "consoleview/consolefollow.h"

#include "console/consolebuffer.h"
#include "consoleview/consolelayouts.h"
#include "consoleview/consolescrollbar.h"

#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {
constexpr qreal kMargin = ConsoleLayouts::kMargin;
constexpr std::chrono::milliseconds kScrollBarInterval{500};

int clampedInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, INT_MAX));
}
} // namespace

ConsoleFollow::ConsoleFollow(const ConsoleBuffer &buffer, ConsoleLayouts &layouts, ConsoleScrollBar *bar,
                             QWidget *viewport)
    : m_buffer(buffer)
    , m_layouts(layouts)
    , m_bar(bar)
    , m_viewport(viewport)
{
    m_scrollBarTimer.setSingleShot(true);
    // Only the scroll bar was behind; the lines in sight are already drawn.
    connect(&m_scrollBarTimer, &QTimer::timeout, this, &ConsoleFollow::updateScrollRange);
    connect(m_bar, &QScrollBar::valueChanged, this, &ConsoleFollow::scrolled);
}

// The user moved the view.
void ConsoleFollow::scrolled(int value)
{
    if (m_settingRange)
        return;
    m_followEnd = value == m_bar->maximum();
    m_pinnedLast = -1;
    // Scrolled back to the end, following takes up again with the selection kept.
    if (m_followEnd && !m_dragging)
        m_heldBySelection = false;
    if (isFollowing())
        emit resumed();
}

void ConsoleFollow::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    if (paused)
        holdWhatIsInSight();
    m_paused = paused;
    if (!paused) {
        // Back to where following left off; a selection kept no longer holds the view.
        m_heldBySelection = false;
        if (isFollowing())
            emit resumed();
    }
}

void ConsoleFollow::startDrag()
{
    holdWhatIsInSight();
    m_dragging = true;
}

void ConsoleFollow::endDrag(bool selectionKept)
{
    if (selectionKept)
        m_heldBySelection = true;
    m_dragging = false;
    if (isFollowing())
        emit resumed(); // what came during the drag is brought into sight
}

void ConsoleFollow::holdForSelection(bool held)
{
    if (held == m_heldBySelection)
        return;
    if (held) {
        holdWhatIsInSight();
        m_heldBySelection = true;
    } else {
        m_heldBySelection = false;
        if (isFollowing())
            emit resumed();
    }
}

void ConsoleFollow::toEnd()
{
    m_followEnd = true;
    m_heldBySelection = false;
    if (isFollowing())
        emit resumed();
}

bool ConsoleFollow::refreshed()
{
    if (!isFollowing())
        return false;
    m_pinnedLast = -1;
    return true;
}

void ConsoleFollow::cleared()
{
    m_pinnedLast = -1;
}

// What is shown now stays in sight as lines come, down to its last line.
void ConsoleFollow::holdWhatIsInSight()
{
    if (!isFollowing())
        return;
    emit aboutToHold();
    m_pinnedLast = m_bar->value() == m_bar->maximum() ? m_buffer.lineCount() - 1 : -1;
}

bool ConsoleFollow::isScrolledToEnd() const
{
    return isFollowing() && m_bar->maximum() > 0 && m_bar->value() == m_bar->maximum();
}

void ConsoleFollow::updateScrollRange()
{
    // The last page: the lines from the end back until they fill the viewport.
    const qreal room = m_viewport->height() - 2 * kMargin;
    qsizetype top = m_buffer.lineCount() - 1;
    for (qreal filled = 0; top > 0; --top) {
        filled += m_layouts.height(top);
        if (filled >= room)
            break;
    }
    const bool follow = isFollowing();
    // Following the end as lines trickle in, the handle would move by a pixel or so with each
    // refresh and the scroll bar be repainted every time: it is brought up to date twice a
    // second instead, by the first refresh after its time is due (the timer only catches up once
    // lines stop coming, so that it wakes nobody while they come). The lines shown do not depend
    // on it while the view follows the end.
    const bool onlyGrown = isScrolledToEnd() && top > m_bar->maximum();
    if (onlyGrown && m_scrollBarUpdated.isValid() &&
        m_scrollBarUpdated.elapsed() < kScrollBarInterval.count()) {
        m_scrollBarTimer.start(kScrollBarInterval);
        return;
    }
    m_scrollBarTimer.stop();
    m_scrollBarUpdated.start();
    m_settingRange = true;
    {
        const ConsoleScrollBar::Changes changes(m_bar);
        m_bar->setRange(0, clampedInt(top));
        m_bar->setPageStep(std::max(1, int(room / m_layouts.pitch())));
        if (follow)
            m_bar->setValue(m_bar->maximum());
    }
    m_settingRange = false;
    // Stopped at the end, the end stays where following is to pick it up again.
    m_followEnd = m_followEnd || m_bar->value() == m_bar->maximum();
}

QList<ConsolePlaced> ConsoleFollow::placedLines()
{
    QList<ConsolePlaced> placed;
    const qreal height = m_viewport->height();
    const qsizetype count = m_buffer.lineCount();
    const bool pinned = m_pinnedLast >= 0 && !isFollowing();
    if (!pinned && (m_bar->value() < m_bar->maximum() || count == 1)) {
        qreal top = kMargin;
        for (qsizetype line = std::min<qsizetype>(m_bar->value(), count - 1); line < count && top < height;
             ++line) {
            placed.append({line, top});
            top += m_layouts.height(line);
        }
        return placed;
    }
    // At the end the last line sits at the bottom, even when a long line fills more than the view.
    qreal bottom = height - kMargin;
    const qsizetype last = pinned ? std::min(m_pinnedLast, count - 1) : count - 1;
    for (qsizetype line = last; line >= 0 && bottom > 0; --line) {
        bottom -= m_layouts.height(line);
        placed.prepend({line, bottom});
    }
    if (bottom > kMargin) { // everything fits: from the top
        for (ConsolePlaced &each : placed)
            each.top -= bottom - kMargin;
    }
    return placed;
}

void ConsoleFollow::ensureLineInSight(qsizetype line)
{
    for (const ConsolePlaced &placed : placedLines()) {
        if (placed.line == line && placed.top >= 0 && placed.top + m_layouts.height(line) <= m_viewport->height())
            return;
    }
    if (line <= m_bar->value()) {
        m_bar->setValue(clampedInt(line));
        return;
    }
    // Bring the line in at the bottom.
    const qreal room = m_viewport->height() - 2 * kMargin;
    qsizetype top = line;
    for (qreal filled = m_layouts.height(line); top > 0 && filled + m_layouts.height(top - 1) <= room; --top)
        filled += m_layouts.height(top - 1);
    m_bar->setValue(clampedInt(top));
}

QList<qsizetype> ConsoleFollow::linesInSight()
{
    QList<qsizetype> lines;
    for (const ConsolePlaced &placed : placedLines()) {
        if (placed.top >= 0 && placed.top + m_layouts.height(placed.line) <= m_viewport->height())
            lines.append(placed.line);
    }
    return lines;
}

qsizetype ConsoleFollow::offsetAt(const QPoint &position)
{
    const QList<ConsolePlaced> placed = placedLines();
    for (const ConsolePlaced &each : placed) {
        ConsoleLine &line = m_layouts.line(each.line);
        if (position.y() >= each.top + line.height && &each != &placed.last())
            continue;
        const qreal y = position.y() - each.top;
        QTextLine row = line.layout.lineAt(0);
        for (int i = 1; i < line.layout.lineCount() && line.layout.lineAt(i).y() <= y; ++i)
            row = line.layout.lineAt(i);
        int column = row.isValid() ? row.xToCursor(position.x() - m_layouts.textLeft()) : 0;
        if (y >= line.height) // below the last line
            column = int(line.byteOfChar.size()) - 1;
        column = std::clamp(column, 0, int(line.byteOfChar.size()) - 1);
        return m_buffer.lineStart(each.line) + line.byteOfChar.at(column);
    }
    return m_buffer.size();
}

QRect ConsoleFollow::characterRect(qsizetype offset)
{
    const qsizetype line = m_buffer.lineAt(offset);
    for (const ConsolePlaced &placed : placedLines()) {
        if (placed.line != line)
            continue;
        ConsoleLine &shown = m_layouts.line(line);
        const int column = shown.charAt(offset - m_buffer.lineStart(line));
        const QTextLine row = shown.layout.lineForTextPosition(column);
        if (!row.isValid())
            return {};
        const qreal x = row.cursorToX(column);
        const qreal next = column < shown.layout.text().size()
                               ? row.cursorToX(column + 1)
                               : x + QFontMetricsF(m_layouts.font()).averageCharWidth();
        return QRectF(m_layouts.textLeft() + x, placed.top + row.y(), std::max<qreal>(1, next - x), row.height())
            .toAlignedRect();
    }
    return {};
}
