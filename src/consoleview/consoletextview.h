#pragma once

#include "consoleview/consolefollow.h"
#include "consoleview/consolelayouts.h"
#include "consoleview/consoleselection.h"
#include "consoleview/consoleview.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <memory>

class ConsoleAnnouncer;
class ConsoleBuffer;
class ConsoleCopy;
class ConsoleFindBar;
class ConsoleModel;
class ConsoleOverlays;
class ConsoleScrollBar;
class Dialogs;
class QToolButton;

// The console: shows the console buffer read-only, laying out (ConsoleLayouts) and painting only
// the lines in sight, so that its cost does not grow with the console. Chunks may come thousands
// of times a second; the view repaints at most about 30 times a second, and while it follows the
// end (ConsoleFollow) it paints only the lines that came. Bytes are shown as UTF-8, invalid bytes
// as U+FFFD; a character still incomplete at the end waits for its other bytes.
// Text can be selected with the mouse and the keyboard (Shift with the arrows, Home, End; Ctrl+A),
// kept as two offsets (ConsoleSelection), and copied with Ctrl+C (ConsoleCopy). Assistive
// technology reads it through ConsoleAccessible; while one listens, what was appended in a frame
// is announced once at the end of the frame (ConsoleAnnouncer).
class ConsoleTextView final : public QAbstractScrollArea, public ConsoleView {
    Q_OBJECT
public:
    ConsoleTextView(const ConsoleModel &console, Dialogs &dialogs, QWidget *parent = nullptr);
    ~ConsoleTextView() override;

    QWidget *widget() override { return this; }
    void scrollToEnd() override;
    QList<QAction *> toggles() const override;
    QAction *findAction() const override { return m_findAction; }
    ConsoleFindBar *findBar() const { return m_findBar; }

    // The selected text as copied: line ends as "\n", no break where a long line was continued.
    QString selectedText() const;
    // The text of the lines now in sight, one "\n" after each line shown.
    QString visibleText();
    // Whether what comes is brought into sight (see ConsoleFollow).
    bool isFollowingEnd() const { return m_follow.isFollowing(); }
    void setFollowPaused(bool paused);
    void setTimesShown(bool shown);
    void setSentHidden(bool hidden);
    // The sent commands shown in sight, as drawn ("→ name?"), top to bottom.
    QStringList visibleSent();
    // The arrival times shown in sight, as drawn, top to bottom.
    QStringList visibleTimes();
    // Shown while lines came below what is in sight.
    QToolButton *newLinesIndicator() const;
    void selectAll();
    void copy();
    // A copy to the clipboard is under way.
    bool isCopying() const;
    // What came is not drawn yet: a refresh is due.
    bool isRefreshPending() const { return m_refreshTimer.isActive(); }

    // Byte offsets in the buffer, for assistive technology.
    const ConsoleBuffer &buffer() const { return m_buffer; }
    qsizetype anchor() const { return m_selection.anchor(); }
    qsizetype caret() const { return m_selection.caret(); }
    void select(qsizetype anchor, qsizetype caret);
    // The character at a point of the viewport, and where the one at offset is drawn (null when
    // out of sight).
    qsizetype offsetAt(const QPoint &position);
    QRect characterRect(qsizetype offset);
    void showOffset(qsizetype offset);

signals:
    // The caret or the selection moved.
    void selectionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What the console did.
    void appended();
    void aboutToClear();
    void cleared();
    void notesChanged();

    QAction *addToggle(const QString &text, const QString &name, const QString &toolTip);
    void moveCaret(qsizetype offset, bool keepAnchor);
    // The selection was changed by the user (or for them): shown, told and offered.
    void selectionMoved();
    void refresh();
    void refreshAll();
    void repaintChanges(bool wasAtEnd);
    void scheduleRefresh(bool afterPause = false);
    void resumed();
    void openFindBar();
    void findBarClosed();
    void matchLost(qsizetype from, qsizetype to);
    void fitViewport();
    QList<QTextLayout::FormatRange> matchesIn(qsizetype line, const QList<qsizetype> &matches);

    const ConsoleModel &m_console;
    const ConsoleBuffer &m_buffer;
    ConsoleLayouts m_layouts;
    ConsoleSelection m_selection;
    ConsoleScrollBar *m_scrollBar;
    ConsoleFollow m_follow;
    std::unique_ptr<ConsoleAnnouncer> m_announcer;
    ConsoleCopy *m_copy = nullptr;
    ConsoleFindBar *m_findBar = nullptr;
    ConsoleOverlays *m_overlays = nullptr;
    QTimer m_refreshTimer;
    QElapsedTimer m_lastRefresh;
    QElapsedTimer m_lastAppend;
    QAction *m_pauseAction = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_timesAction = nullptr;
    QAction *m_hideSentAction = nullptr;
    bool m_repaintAll = true; // more than the lines at the end has changed since the last paint
    qsizetype m_paintedLineCount = 1;
    int m_paintedLastHeight = 0;
    int m_inkRight = 0; // right of this the view shows only background
};
