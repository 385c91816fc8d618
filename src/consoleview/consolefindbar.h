#pragma once

#include "console/consolesearch.h"

#include <QTimer>
#include <QWidget>

class ConsoleModel;
class ConsoleTextView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The console's find bar: the text to find, next and previous, match case and the number of
// matches. The console is searched a slice at a time between events, so typing never waits for
// a large console; the match nearest before the caret (the newest, while the view follows the end)
// is looked for first. While the bar is open the view marks the matches in sight.
class ConsoleFindBar : public QWidget {
    Q_OBJECT
public:
    ConsoleFindBar(ConsoleTextView &view, const ConsoleModel &console);

    // Shows the bar with its text selected for typing over, and looks for it again.
    void open();
    void close();
    void findNext();
    void findPrevious();

    const ConsoleSearch &search() const { return m_search; }
    // The match shown now, as a byte offset; -1 for none.
    qsizetype currentMatch() const { return m_current; }

signals:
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

    ConsoleTextView &m_view;
    ConsoleSearch m_search;
    QTimer m_worker;
    qsizetype m_current = -1;
    bool m_looking = false; // a find is under way and its result not yet shown

    QLineEdit *m_text;
    QToolButton *m_previous;
    QToolButton *m_next;
    QCheckBox *m_matchCase;
    QLabel *m_count;
};
