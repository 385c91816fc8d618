#pragma once

#include <QList>

class ConsoleModel;
class Dialogs;
class QAction;
class QWidget;

// How the window shows its console. The view subscribes to the model when it is made and may
// repaint whenever it likes. While it follows the end, what comes is brought into sight.
class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    virtual QWidget *widget() = 0;
    // Caret to the end, end in sight.
    virtual void scrollToEnd() = 0;
    // The view's own switches ("Wstrzymaj przewijanie" and the like), for the window to place.
    // They change only what is shown and start off at each run.
    virtual QList<QAction *> toggles() const { return {}; }
    // Opens the view's find bar (Ctrl+F).
    virtual QAction *findAction() const { return nullptr; }
};

// The console widget of the window, showing the model's bytes with its notes, read by assistive
// technology; its questions (a large copy) go through dialogs.
ConsoleView *createConsoleView(const ConsoleModel &console, Dialogs &dialogs, QWidget *parent);
