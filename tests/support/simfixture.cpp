#include "simfixture.h"

#include <QAbstractButton>
#include <QTabWidget>

SimProcess::SimProcess(const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(VARDEX_SIM_PATH));
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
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
    , window(std::make_unique<TFormProgram>(dialogs, sim.devicePath()))
{}

void SimWindowFixture::click(const QString &buttonName)
{
    auto *button = widget<QAbstractButton>(buttonName);
    QVERIFY2(button, qPrintable(buttonName));
    button->click();
}

bool SimWindowFixture::openPort()
{
    if (!window->isConnected())
        click(QStringLiteral("OpenComBtn"));
    return window->isConnected();
}

void SimWindowFixture::showPage(int index)
{
    widget<QTabWidget>(QStringLiteral("PageControl"))->setCurrentIndex(index);
}

bool SimWindowFixture::waitForConsoleEnd(QByteArrayView tail, int timeoutMs)
{
    return QTest::qWaitFor([&] { return window->consoleBuffer().bytes().endsWith(tail); }, timeoutMs);
}
