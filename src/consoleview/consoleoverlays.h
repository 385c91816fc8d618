#pragma once

#include <QObject>

class ConsoleFindBar;
class QAbstractScrollArea;
class QToolButton;

// What the console shows over or beside its text: the "Nowe linie poniżej ↓" button in the
// bottom right corner of the text, and the find bar below the text, beside the scroll bar (the
// view gives it the room with a bottom margin of its viewport).
class ConsoleOverlays : public QObject {
    Q_OBJECT
public:
    ConsoleOverlays(QAbstractScrollArea *view, ConsoleFindBar *findBar);

    QToolButton *newLines() const { return m_newLines; }
    void showNewLines(bool shown);
    // The room the find bar takes below the text while it is open.
    int findBarRoom() const;
    // Puts both where they go; after every change of the view's size or margins.
    void place();

signals:
    // The user takes the button back to the end.
    void newLinesTaken();

private:
    QAbstractScrollArea *m_view;
    ConsoleFindBar *m_findBar;
    QToolButton *m_newLines;
};
