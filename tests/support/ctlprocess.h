#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// vardexctl run as a script runs it. The event loop runs while it works, so that a pseudo-terminal
// or a simulator in the test's own process keeps answering.
struct CtlRun {
    int status = -1; // the exit status; -1 when it crashed or did not end in time
    QByteArray out;
    QByteArray err;

    // Status and both outputs, for a failure message.
    QString describe() const;
};

// The test's environment without VARDEX_CODE.
QProcessEnvironment ctlEnvironment();
// Starts vardexctl (VARDEX_CTL_PATH) with the arguments.
bool startCtl(QProcess &process, const QStringList &arguments, const QProcessEnvironment &environment = ctlEnvironment());
// Waits for it to end (killed after timeoutMs) and collects what it printed.
CtlRun finishCtl(QProcess &process, int timeoutMs = 20000);
CtlRun runCtl(const QStringList &arguments, const QProcessEnvironment &environment = ctlEnvironment());
// Sends SIGINT, as Ctrl+C in a terminal does.
void interruptCtl(QProcess &process);

// The run is evaluated once: QVERIFY2 evaluates its message whether or not the check fails, so a
// runCtl(...) given here twice would run the program twice.
#define EXPECT_STATUS(run, expected)                                                                  \
    do {                                                                                              \
        const CtlRun &expectedRun_ = (run);                                                           \
        QVERIFY2(expectedRun_.status == (expected), qPrintable(expectedRun_.describe()));             \
    } while (false)
