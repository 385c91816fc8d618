#pragma once

#include "scripteddialogs.h"
#include "shell/formprogram.h"

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <memory>

// vardex-sim as a child process: started with the given options, its device path read from the
// first line of its output, ended by closing its input as its starter going away would.
class SimProcess {
public:
    explicit SimProcess(const QStringList &arguments = {});
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    QString devicePath() const { return m_devicePath; }
    QProcess &process() { return m_process; }
    // Closes its input and waits for it to end; true when it ended by itself with status 0.
    bool finish(int timeoutMs = 3000);

private:
    QProcess m_process;
    QString m_devicePath;
};

// The main window on a simulated controller, with scripted dialogs.
struct SimWindowFixture {
    SimProcess sim;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormProgram> window;

    explicit SimWindowFixture(const QStringList &simArguments = {});

    template <typename T = QWidget> T *widget(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    void click(const QString &buttonName);
    // Opens the port through "OPEN/CLOSE COM port"; true when it is open.
    bool openPort();
    void showPage(int index);
    // Runs the event loop until the console ends with the given bytes.
    bool waitForConsoleEnd(QByteArrayView tail, int timeoutMs = 5000);
};
