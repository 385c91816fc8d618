#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class ConsoleBuffer;
class ConsoleLayouts;
class ConsoleScrollBar;
class QPoint;
class QRect;
class QWidget;

// A line of the console where it is drawn now: its top in the viewport.
struct ConsolePlaced {
    qsizetype line = 0;
    qreal top = 0;
};

// Which part of the console is in sight, where each of its characters is drawn, and whether what comes is brought into sight: following
// the end. The scroll bar counts lines. Following stops while it is paused ("Wstrzymaj
// przewijanie"), while the user scrolls up, while a mouse drag selects and while a selection is
// kept, and starts again when the user goes back to the end (scrolls there, or takes the
// new-lines button). Stopped with the end in sight, the lines then shown stay in sight.
class ConsoleFollow : public QObject {
    Q_OBJECT
public:
    ConsoleFollow(const ConsoleBuffer &buffer, ConsoleLayouts &layouts, ConsoleScrollBar *bar, QWidget *viewport);

    bool isFollowing() const { return m_followEnd && !m_paused && !m_dragging && !m_heldBySelection; }
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    // A mouse drag selects; let go, the selection it made is kept or not.
    void startDrag();
    void endDrag(bool selectionKept);
    bool isDragging() const { return m_dragging; }
    // A selection was made (held) or is gone.
    void holdForSelection(bool held);
    // The user went back to the end: following again, unless paused.
    void toEnd();
    // The view was refreshed: true when it follows the end.
    bool refreshed();
    void cleared();

    // Whether the view shows the end of a console that overflows it: the last line at the bottom.
    bool isScrolledToEnd() const;
    // Whether the view itself moves the scroll bar (the lines in sight are then its own doing).
    bool isSettingRange() const { return m_settingRange; }
    // Brings the scroll bar's range up to the lines there are.
    void updateScrollRange();
    QList<ConsolePlaced> placedLines();
    // The lines wholly in sight, top to bottom.
    QList<qsizetype> linesInSight();
    void ensureLineInSight(qsizetype line);
    // The character at a point of the viewport, and where the one at offset is drawn (null when
    // out of sight).
    qsizetype offsetAt(const QPoint &position);
    QRect characterRect(qsizetype offset);

signals:
    // Following again: what came meanwhile is to be brought into sight.
    void resumed();
    // Following is about to stop: what came and is not yet drawn must be drawn first, as it is
    // to stay in sight.
    void aboutToHold();

private:
    void holdWhatIsInSight();
    void scrolled(int value);

    const ConsoleBuffer &m_buffer;
    ConsoleLayouts &m_layouts;
    ConsoleScrollBar *m_bar;
    QWidget *m_viewport;
    bool m_followEnd = true; // the end is in sight, or was when following stopped
    bool m_paused = false;
    bool m_dragging = false;
    bool m_heldBySelection = false;
    qsizetype m_pinnedLast = -1; // following stopped with the end in sight: the line kept at the bottom
    bool m_settingRange = false;
    QTimer m_scrollBarTimer; // brings the scroll bar up to date after lines stop coming
    QElapsedTimer m_scrollBarUpdated;
};
