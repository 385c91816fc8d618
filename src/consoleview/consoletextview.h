#pragma once

#include "consoleview/consoletimelabels.h"
#include "consoleview/consoleview.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextLayout>
#include <QTimer>

class ConsoleBuffer;
class ConsoleFindBar;
class ConsoleModel;
class ConsoleScrollBar;
class ConsoleNotes;
class QPainter;
class QToolButton;

// The console: shows the console buffer read-only, laying out and painting only the lines in
// sight, so that its cost does not grow with the console. Lines are wrapped at the widget's width;
// a line without a line end is continued on a new line every ConsoleBuffer::kMaxLineBytes bytes.
// The scroll bar counts lines. Chunks may come thousands of times a second; the view repaints at
// most about 30 times a second, and while it follows the end it paints only the lines that came. Bytes are
// shown as UTF-8, invalid bytes as U+FFFD; a character still incomplete at the end waits for its other bytes.
// Text can be selected with the mouse and the keyboard (Shift with the arrows, Home, End; Ctrl+A) and copied
// with Ctrl+C. Assistive technology reads it through ConsoleAccessible; while one listens, what was appended
// in a frame is announced once at the end of the frame.
class ConsoleTextView final : public QAbstractScrollArea, public ConsoleView {
    Q_OBJECT
public:
    explicit ConsoleTextView(const ConsoleModel &console, QWidget *parent = nullptr);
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
    // Whether what comes is brought into sight: the end was in sight, and following is neither
    // switched off ("Wstrzymaj przewijanie") nor held by a mouse selection.
    bool isFollowingEnd() const { return m_followEnd && !m_followPaused && !m_selecting; }
    void setFollowPaused(bool paused);
    void setTimesShown(bool shown);
    void setSentHidden(bool hidden);
    // The sent commands shown in sight, as drawn ("→ name?"), top to bottom.
    QStringList visibleSent();
    // The arrival times shown in sight, as drawn, top to bottom.
    QStringList visibleTimes();
    // Shown while lines came below what is in sight.
    QToolButton *newLinesIndicator() const { return m_newLines; }
    void selectAll();
    void copy() const;

    // Byte offsets in the buffer, for assistive technology.
    const ConsoleBuffer &buffer() const { return m_buffer; }
    qsizetype anchor() const { return m_anchor; }
    qsizetype caret() const { return m_caret; }
    void select(qsizetype anchor, qsizetype caret);
    // The character at a point of the viewport, and where the one at offset is drawn (null when
    // out of sight).
    qsizetype offsetAt(const QPoint &position);
    QRect characterRect(qsizetype offset);
    void showOffset(qsizetype offset);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void updateTextFont();
    QAction *addToggle(const QString &text, const QString &name, const QString &toolTip);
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

    struct Line;
    struct Placed {
        qsizetype line = 0;
        qreal top = 0;
    };

    Line &layoutOf(qsizetype line);
    qreal lineHeight(qsizetype line);
    int inkRightOf(Line &line);
    QList<Placed> placedLines();
    qsizetype nextCharacter(qsizetype offset) const;
    qsizetype previousCharacter(qsizetype offset) const;
    qsizetype lineAboveOrBelow(qsizetype offset, int direction);
    void moveCaret(qsizetype offset, bool keepAnchor);
    void ensureLineInSight(qsizetype line);
    void refresh();
    bool isScrolledToEnd() const;
    void repaintChanges(bool wasAtEnd);
    void scheduleRefresh(bool afterPause = false);
    void updateScrollRange();
    void forgetLayouts();
    qreal wrapWidth() const;
    qreal textLeft() const;
    void drawNotes(QPainter &painter, Line &line, qreal top);
    void notesShownChanged();
    void copyToSelectionClipboard() const;
    void announceText();
    void announceCaret();
    void showNewLinesIndicator(bool shown);
    void holdWhatIsInSight();
    void openFindBar();
    void placeFindBar();
    QList<QTextLayout::FormatRange> matchesIn(qsizetype line, const QList<qsizetype> &matches);
    void placeNewLinesIndicator();

    const ConsoleBuffer &m_buffer;
    QCache<qsizetype, Line> m_layouts{2000};
    QFont m_textFont;
    int m_pitch = 1; // whole pixels, so that moving drawn lines up keeps them on the grid
    int m_ascent = 0;
    qreal m_timesWidth = 0; // the gutter of arrival times
    ConsoleTimeLabels m_timeLabels;
    QTimer m_refreshTimer;
    ConsoleScrollBar *m_scrollBar = nullptr;
    QTimer m_scrollBarTimer; // brings the scroll bar up to date after lines stop coming
    QElapsedTimer m_scrollBarUpdated;
    QElapsedTimer m_lastRefresh;
    QElapsedTimer m_lastAppend;
    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
    qsizetype m_laidOutLines = 1; // line count when the layouts were last brought up to date
    bool m_followEnd = true;      // the end is in sight, or was when following was paused
    bool m_followPaused = false;  // "Wstrzymaj przewijanie"
    qsizetype m_pinnedLast = -1;  // following stopped with the end in sight: the line kept at the bottom
    QAction *m_pauseAction = nullptr;
    QToolButton *m_newLines = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_timesAction = nullptr;
    QAction *m_hideSentAction = nullptr;
    const ConsoleNotes &m_notes;
    bool m_timesShown = false;
    bool m_sentHidden = false;
    ConsoleFindBar *m_findBar = nullptr;
    bool m_selecting = false;    // a mouse drag is selecting
    bool m_settingRange = false; // the view itself moves the scroll bar
    bool m_repaintAll = true;    // more than the lines at the end has changed since the last paint
    qsizetype m_paintedLineCount = 1;
    int m_paintedLastHeight = 0;
    int m_inkRight = 0; // right of this the view shows only background
    // What assistive technology was last told, in positions of the shown text; -1 while none listens.
    qsizetype m_announcedLength = -1;
    qsizetype m_announcedCaret = -1;
    qsizetype m_announcedAnchor = -1;
    QString m_removedText; // the text a clear is about to remove, while one listens
};
