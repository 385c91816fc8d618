#pragma once

#include <QByteArrayView>

class ConsoleBuffer;
class QWidget;

// How the console shows its buffer. The buffer is the model; a view is told what was appended
// and may repaint whenever it likes.
class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    virtual QWidget *widget() = 0;
    // chunk has just been appended at the end of the buffer.
    virtual void appended(QByteArrayView chunk) = 0;
    // The buffer is about to be emptied, then is empty.
    virtual void aboutToClear() {}
    virtual void cleared() = 0;
    // Caret to the end, end in sight.
    virtual void scrollToEnd() = 0;
};

// The console widget of the window, named "Memo", showing buffer.
ConsoleView *createConsoleView(const ConsoleBuffer &buffer, QWidget *parent);
