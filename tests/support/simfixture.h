#pragma once

#include "windowfixture.h"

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
    // Ends it and gives what reached it, byte for byte, from its log of a run with --verbose (whose
    // standard error is then the test's to read).
    QByteArray receivedBytes();

private:
    QProcess m_process;
    QString m_devicePath;
};

// The main window on a simulated controller.
struct SimWindowFixture : WindowDriver {
    SimProcess sim;

    explicit SimWindowFixture(const QStringList &simArguments = {});
    // The window goes before its device, as it would at exit.
    ~SimWindowFixture() { window.reset(); }
};
