#include "windowfixture.h"

#include <QAbstractButton>
#include <QTabWidget>

void WindowFixture::click(const QString &buttonName)
{
    auto *button = widget<QAbstractButton>(buttonName);
    QVERIFY2(button, qPrintable(buttonName));
    button->click();
}

bool WindowFixture::openPort()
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

bool WindowFixture::waitForConsole(qsizetype size, int timeoutMs)
{
    return QTest::qWaitFor([&] { return window->consoleBuffer().size() >= size; }, timeoutMs);
}

void WindowFixture::showPage(int index)
{
    widget<QTabWidget>(QStringLiteral("PageControl"))->setCurrentIndex(index);
}
