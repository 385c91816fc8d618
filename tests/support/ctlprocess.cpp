/*
 * Drives the command-line program through QProcess and boils a run down to a CtlRun. runCtl()
 * chains startCtl() and finishCtl(); a test that must act while the program runs calls those two
 * itself, with interruptCtl() in between if it wants.
 */
#include "ctlprocess.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

QString CtlRun::describe() const
{
    return QStringLiteral("status %1\nstdout: %2\nstderr: %3")
        .arg(status)
        .arg(QString::fromUtf8(out), QString::fromUtf8(err));
}

QProcessEnvironment ctlEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VARDEX_CODE"));
    // The configuration history of the test's own runs, never the user's.
    static const QTemporaryDir history;
    // The folder is made on the first call and shared by later ones in this process, so a run sees
    // the history that earlier runs left.
    environment.insert(QStringLiteral("VARDEX_DATABASE"), history.filePath(QStringLiteral("history.sqlite")));
    return environment;
}

bool startCtl(QProcess &process, const QStringList &arguments, const QProcessEnvironment &environment)
{
    process.setProgram(QStringLiteral(VARDEX_CTL_PATH));
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.start();
    return process.waitForStarted();
}

CtlRun finishCtl(QProcess &process, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Polling through qWait keeps events flowing; a blocking waitForFinished would starve a
    // simulator in this process that the program waits on.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(5);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAllStandardOutput(), process.readAllStandardError()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

CtlRun runCtl(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    if (!startCtl(process, arguments, environment))
        return {};
    return finishCtl(process);
}

void interruptCtl(QProcess &process)
{
    ::kill(pid_t(process.processId()), SIGINT);
}
