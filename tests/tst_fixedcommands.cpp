// Every button that writes a command of its own, with nothing typed: one row each, clicked
// through the window on its page, and the exact bytes that reach the line.

#include "windowfixture.h"

#include "common/checkgroup.h"

#include <QPushButton>
#include <QTest>

namespace {
// Each quick command of "Konsola" with its caption and the bytes it writes. The caption is not
// always the command: "acdprint=0" writes "adcprint=0", "signal?" writes "signal", and "httpurl",
// "httpver", "httpautosend" and "ptread" write their question.
struct QuickCommandRow {
    const char *button;
    const char *caption;
    const char *written;
};
constexpr QuickCommandRow kQuickCommandRows[] = {
    {"adcprint1", "adcprint=1", "adcprint=1\r\n"},
    {"adcprint2", "adcprint=2", "adcprint=2\r\n"},
    {"adcprint3", "adcprint=3", "adcprint=3\r\n"},
    {"adcprint0", "acdprint=0", "adcprint=0\r\n"},
    {"BtCode", "code?", "code?\r\n"},
    {"name1", "name?", "name?\r\n"},
    {"uptime", "uptime", "uptime\r\n"},
    {"httpsend", "httpsend", "httpsend\r\n"},
    {"httpurl", "httpurl", "httpurl?\r\n"},
    {"httpver", "httpver", "httpver?\r\n"},
    {"httpautosend", "httpautosend", "httpautosend?\r\n"},
    {"version", "version", "version\r\n"},
    {"help", "help", "help\r\n"},
    {"dthtread", "dthtread", "dthtread\r\n"},
    {"dthhread", "dthhread", "dthhread\r\n"},
    {"ptread", "ptread", "ptread?\r\n"},
    {"dsread", "dsread", "dsread\r\n"},
    {"gprsapn", "gprsapn?", "gprsapn?\r\n"},
    {"signal", "signal?", "signal\r\n"},
    {"pin", "pin?", "pin?\r\n"},
    {"inp4con", "inp4con?", "inp4con?\r\n"},
    {"inp4count", "inp4count?", "inp4count?\r\n"},
    {"confirm", "confirm?", "confirm?\r\n"},
    {"acnumber", "acnumber?", "acnumber?\r\n"},
    {"vinread", "vinread", "vinread\r\n"},
    {"vinset", "vinset?", "vinset?\r\n"},
    {"vinhis", "vinhis?", "vinhis?\r\n"},
    {"restart", "restart", "restart\r\n"},
    {"inp1aread", "inp1aread", "inp1aread\r\n"},
    {"inp2aread", "inp2aread", "inp2aread\r\n"},
    {"inp3aread", "inp3aread", "inp3aread\r\n"},
    {"monitoron", "monitoron?", "monitoron?\r\n"},
    {"upinpd", "upinpd?", "upinpd?\r\n"},
    {"inpd", "inpd", "inpd\r\n"},
    {"outs", "outs", "outs\r\n"},
    {"Time", "time?", "time?\r\n"},
};
} // namespace

class FixedCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void pageButtonsWriteTheirCommand_data();
    void pageButtonsWriteTheirCommand();
    void quickCommandsWriteTheirCommand_data();
    void quickCommandsWriteTheirCommand();
    void everyQuickCommandHasItsRow();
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
    for (const auto &row : kQuickCommandRows)
        QTest::addRow("%s", row.button) << QString::fromLatin1(row.button) << QString::fromLatin1(row.caption)
                                        << QByteArray(row.written);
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

// The page holds these buttons and the factory reset (which asks first, tested with the shell).
void FixedCommandsTest::everyQuickCommandHasItsRow()
{
    WindowFixture f;
    QStringList expected{QStringLiteral("settingsreset")};
    for (const auto &row : kQuickCommandRows)
        expected.append(QString::fromLatin1(row.button));
    QStringList onPage;
    for (const QPushButton *button : f.widget("Console")->findChildren<QPushButton *>())
        onPage.append(button->objectName());
    expected.sort();
    onPage.sort();
    QCOMPARE(onPage, expected);
}

QTEST_MAIN(FixedCommandsTest)
#include "tst_fixedcommands.moc"
