#pragma once

#include "pseudoterminal.h"
#include "scripteddialogs.h"
#include "shell/formprogram.h"

#include <QTest>

#include <memory>

// The main window on a pseudo-terminal controller, with scripted dialogs.
struct WindowFixture {
    Pty pty;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormProgram> window;

    WindowFixture()
        : window(std::make_unique<TFormProgram>(dialogs, pty.slavePath()))
    {
    }

    template <typename T = QWidget> T *widget(const QString &name) const { return window->findChild<T *>(name); }

    void click(const QString &buttonName);
    // Opens the port through "OPEN/CLOSE COM port"; true when it is open.
    bool openPort();
    // Bytes from the controller, then lets the program take them in.
    void receive(const QByteArray &bytes);
    // Waits until the console holds at least size bytes.
    bool waitForConsole(qsizetype size, int timeoutMs = 3000);
    void showPage(int index);
};
