/*
 * Starts the simulator, takes the first line it prints as the device path and opens the main
 * window on that path. The constructor blocks until that line is there, so devicePath() can be
 * used at once. receivedBytes() ends the process before it reads, because the log is complete only
 * then.
 */
#include "simfixture.h"


SimProcess::SimProcess(const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(VARDEX_SIM_PATH));
    m_process.setArguments(arguments);
    // With --verbose its log of every command is the test's to read; otherwise its complaints show.
    m_process.setProcessChannelMode(arguments.contains(QStringLiteral("--verbose")) ? QProcess::SeparateChannels
                                                                                   : QProcess::ForwardedErrorChannel);
    m_process.start();
    // Output may come in pieces, so this waits for a whole line; five silent seconds or an early
    // exit end the wait.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
    }
    m_devicePath = QString::fromLocal8Bit(m_process.readLine().trimmed());
}

SimProcess::~SimProcess()
{
    if (m_process.state() != QProcess::NotRunning && !finish())
        m_process.kill();
    m_process.waitForFinished(1000);
}

bool SimProcess::finish(int timeoutMs)
{
    m_process.closeWriteChannel();
    return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

SimWindowFixture::SimWindowFixture(const QStringList &simArguments)
    : sim(simArguments)
{
    start(sim.devicePath());
}

QByteArray SimProcess::receivedBytes()
{
    if (!finish())
        return "(the simulator did not end)";
    QByteArray bytes;
    for (const QByteArray &line : m_process.readAllStandardError().split('\n')) {
        // "<< a%0D" adds "a" and a carriage return; lines with another start are skipped.
        if (line.startsWith("<< "))
            bytes += QByteArray::fromPercentEncoding(line.mid(3));
    }
    return bytes;
}
