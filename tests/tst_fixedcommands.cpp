// Every button that writes a command of its own, with nothing typed: one row each, clicked
// through the window on its page, and the exact bytes that reach the line.

#include "windowfixture.h"

#include "common/checkgroup.h"
#include "shell/consolecommands.h"

#include <QPushButton>
#include <QTest>

class FixedCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void pageButtonsWriteTheirCommand_data();
    void pageButtonsWriteTheirCommand();
    void quickCommandsWriteTheirCommand_data();
    void quickCommandsWriteTheirCommand();
};

void FixedCommandsTest::pageButtonsWriteTheirCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("written");
    const struct {
        const char *button;
        const char *written; // without the line end; empty for a button that has no command
    } rows[] = {
        // "Panel Kontroli"
        {"BtINP4CON", "inp4con=1"},
        {"inp4conReset", "inp4con=0"},
        {"remountson", ""},
        {"remountsoff", ""},
        // "Configuracja Zdarzeń"
        {"vinmonon", "vinmon=1"},
        {"vinmonoff", "vinmon=0"},
        // "Ustawienia ogólne"
        {"httpver10", "httpver=0"},
        {"httpver11", "httpver=1"},
        {"reseton", "settingsreset=1"},
        {"resetoff", "settingsreset=0"},
        {"BtUpgrade", "upgrade"},
        // "Ustawienia GSM"
        {"BtConfirm", "confirm=1"},
        {"confirmoff", "confirm=0"},
        {"gprsstart", "gprsstart"},
        {"gprsstop", "gprsstop"},
    };
    for (const auto &row : rows) {
        const QByteArray command(row.written);
        QTest::addRow("%s", row.button) << QString::fromLatin1(row.button)
                                        << (command.isEmpty() ? command : command + "\r\n");
    }
}

void FixedCommandsTest::pageButtonsWriteTheirCommand()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, written);
    WindowFixture f;
    QVERIFY(f.pageOf(button) >= 0);
    QVERIFY(f.openOn(f.pageOf(button)));
    f.click(button);
    QCOMPARE(f.pty.readWritten(), written);
    QVERIFY(f.dialogs.shown().isEmpty());
    QVERIFY(f.window->isConnected()); // upgrade mode, too, leaves the port open
    // Only the output checks' own clicks switch outputs.
    QVERIFY(!f.widget<CheckGroup>("CheckOUT")->checkStates().contains(true));
}

void FixedCommandsTest::quickCommandsWriteTheirCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("written");
    for (const QuickCommand &command : kQuickCommands) {
        if (!command.confirm)
            QTest::addRow("%s", command.name)
                << QString::fromLatin1(command.name) << QString::fromUtf8(command.caption)
                << QByteArray(command.command) + "\r\n";
    }
    // Where caption and command differ, the command is the one written.
    QTest::addRow("caption acdprint=0") << "adcprint0"
                                        << "acdprint=0" << QByteArray("adcprint=0\r\n");
    QTest::addRow("caption signal?") << "signal"
                                     << "signal?" << QByteArray("signal\r\n");
    QTest::addRow("caption ptread") << "ptread"
                                    << "ptread" << QByteArray("ptread?\r\n");
}

void FixedCommandsTest::quickCommandsWriteTheirCommand()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QByteArray, written);
    WindowFixture f;
    QVERIFY(f.openPort());
    auto *widget = f.widget<QPushButton>(button);
    QVERIFY(widget);
    QCOMPARE(widget->text(), caption);
    QVERIFY(!widget->toolTip().isEmpty());
    f.click(widget);
    f.click(widget);
    QCOMPARE(f.pty.readWritten(), written + written);
    QVERIFY(f.dialogs.shown().isEmpty());
}

QTEST_MAIN(FixedCommandsTest)
#include "tst_fixedcommands.moc"
