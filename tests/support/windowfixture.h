#pragma once

#include "pseudoterminal.h"
#include "scripteddialogs.h"
#include "shell/formprogram.h"

#include <QTest>

#include <memory>

// The main window with scripted dialogs, and what tests do with it. The fixtures below give it
// its controller.
struct WindowDriver {
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormProgram> window;

    template <typename T = QWidget> T *widget(const QString &name) const { return window->findChild<T *>(name); }

    void click(const QString &buttonName);
    // Opens the port through "OPEN/CLOSE COM port"; true when it is open.
    bool openPort();
    void showPage(int index);
    // Waits until the console holds at least size bytes.
    bool waitForConsole(qsizetype size, int timeoutMs = 3000);
    // Waits until the console ends with the given bytes.
    bool waitForConsoleEnd(QByteArrayView tail, int timeoutMs = 5000);

protected:
    void start(const QString &devicePath) { window = std::make_unique<TFormProgram>(dialogs, devicePath); }
};

// The main window on a pseudo-terminal controller.
struct WindowFixture : WindowDriver {
    Pty pty;

    WindowFixture() { start(pty.slavePath()); }
    // The window goes before its device, as it would at exit.
    ~WindowFixture() { window.reset(); }

    // Bytes from the controller, then lets the program take them in.
    void receive(const QByteArray &bytes);
};
