#pragma once

#include <QByteArrayView>
#include <QList>

class ConsoleBuffer;
class ConsoleNotes;
class QAction;
class QWidget;

// How the console shows its buffer. The buffer is the model; a view is told what was appended
// and may repaint whenever it likes. While it follows the end, what comes is brought into sight.
class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    virtual QWidget *widget() = 0;
    // chunk has just been appended at the end of the buffer.
    virtual void appended(QByteArrayView chunk) = 0;
    // The buffer is about to be emptied, then is empty.
    virtual void aboutToClear() {}
    virtual void cleared() = 0;
    // A command was sent or the notes otherwise grew.
    virtual void notesChanged() {}
    // Caret to the end, end in sight.
    virtual void scrollToEnd() = 0;
    // The view's own switches ("Wstrzymaj przewijanie" and the like), for the window to place.
    // They change only what is shown and start off at each run.
    virtual QList<QAction *> toggles() const { return {}; }
    // Opens the view's find bar (Ctrl+F).
    virtual QAction *findAction() const { return nullptr; }
};

// The console widget of the window, named "Memo", showing buffer with its notes.
ConsoleView *createConsoleView(const ConsoleBuffer &buffer, const ConsoleNotes &notes, QWidget *parent);
