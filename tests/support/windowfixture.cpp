#include "windowfixture.h"

#include <QAbstractButton>
#include <QTabWidget>

void WindowDriver::click(const QString &buttonName)
{
    auto *button = widget<QAbstractButton>(buttonName);
    QVERIFY2(button, qPrintable(buttonName));
    button->click();
}

bool WindowDriver::openPort()
{
    if (!window->isConnected())
        click(QStringLiteral("OpenComBtn"));
    return window->isConnected();
}

void WindowFixture::receive(const QByteArray &bytes)
{
    const qsizetype target = window->consoleBuffer().size() + bytes.size();
    pty.write(bytes);
    waitForConsole(target);
}

bool WindowDriver::waitForConsole(qsizetype size, int timeoutMs)
{
    return QTest::qWaitFor([&] { return window->consoleBuffer().size() >= size; }, timeoutMs);
}

void WindowDriver::showPage(int index)
{
    widget<QTabWidget>(QStringLiteral("PageControl"))->setCurrentIndex(index);
}

bool WindowDriver::waitForConsoleEnd(QByteArrayView tail, int timeoutMs)
{
    return QTest::qWaitFor([&] { return window->consoleBuffer().bytes().endsWith(tail); }, timeoutMs);
}
