#pragma once

#include "console/consolesearch.h"

#include <QTimer>
#include <QWidget>

class ConsoleModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The console's find bar: the text to find, next and previous, match case and where the match
// shown is among all ("3 z 6"). The console is searched a slice at a time between events, so
// typing never waits for a large console; the match nearest before the caret (the newest, while
// the view follows the end) is looked for first. While the bar is open the view marks the matches
// in sight. It tells the view what it found through its signals and learns the caret through
// setCaret.
class ConsoleFindBar : public QWidget {
    Q_OBJECT
public:
    ConsoleFindBar(const ConsoleModel &console, QWidget *parent);

    // Shows the bar with its text selected for typing over, and looks for it again.
    void open();
    void close();
    void findNext();
    void findPrevious();

    const ConsoleSearch &search() const { return m_search; }
    // Where the view's caret is: a look starts there when no match is shown.
    void setCaret(qsizetype caret) { m_caret = caret; }

signals:
    // A match to select and bring into sight.
    void matchFound(qsizetype from, qsizetype to);
    // The match selected last is no longer one (the text changed, nothing found).
    void matchLost(qsizetype from, qsizetype to);
    // The matches to mark are others.
    void highlightsChanged();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the console did since: the count goes on over new bytes or starts again.
    void appended();
    void cleared();
    void patternChanged();
    void find(qsizetype from, ConsoleSearch::Direction direction);
    void work();
    void showResult();
    void showCount();
    void loseSelectedMatch();

    ConsoleSearch m_search;
    QTimer m_worker;
    qsizetype m_caret = 0;
    qsizetype m_current = -1;
    qsizetype m_currentNumber = 0;             // its place among all, counted from 1; 0 until known
    std::pair<qsizetype, qsizetype> m_selected{-1, -1}; // the match last handed to the view
    bool m_looking = false; // a find is under way and its result not yet shown

    QLineEdit *m_text;
    QToolButton *m_previous;
    QToolButton *m_next;
    QCheckBox *m_matchCase;
    QLabel *m_count;
};
