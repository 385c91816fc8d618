/*
 * Runs the simulator as a child process for as long as its object lives, and opens the main window
 * on the device path that the simulator prints first.
 */
#include "simfixture.h"


SimProcess::SimProcess(const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(VARDEX_SIM_PATH));
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    // The line may come in pieces, so the loop waits until it is whole, up to 5 seconds for each
    // piece.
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
