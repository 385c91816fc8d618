// What the controller's replies change in the window, the status grid with its refresh, and the
// requests a page makes when it is opened, against a pseudo-terminal controller.
#include "windowfixture.h"

#include "common/checkgroup.h"
#include "control/outputspanel.h"
#include "core/blocks.h"
#include "core/settingsrecord.h"
#include "control/statuspanel.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using Kind = ScriptedDialogs::Kind;

namespace {

// Every field gets its own text, "s0", "s1" and so on, so a value stored under the wrong index
// shows up in a comparison. The four fields set by name below are the ones the tests look for in
// line edits or in the settings record.
QList<QByteArray> settingsValues()
{
    QList<QByteArray> fields;
    for (int i = 0; i < kSettingsFieldCount; ++i)
        fields.append("s" + QByteArray::number(i));
    fields[int(SettingsField::TIME)] = "7";
    fields[int(SettingsField::NAME)] = "Kocioł";
    // One field carries three quoted parts. The tests expect them split over EdAPN, EdUser and
    // EdPWD, without the quotes.
    fields[int(SettingsField::GPRSAPN)] = "\"internet\",\"jan\",\"tajne\"";
    fields[int(SettingsField::HTTPURL)] = "http://example.com/in.php?d=";
    return fields;
}

// Fields 24 to 28 are the five outputs. Their pattern 1, 0, 1, 0, 0 is not symmetric, so reading
// them in reverse order would give a different set of checks.
QList<QByteArray> statusValues()
{
    QList<QByteArray> fields;
    for (int i = 0; i < kStatusBlock.fieldCount; ++i)
        fields.append("v" + QByteArray::number(i));
    fields[24] = "1";
    fields[25] = "0";
    fields[26] = "1";
    fields[27] = "0";
    fields[28] = "0";
    return fields;
}

// The grid cell (column, row) of each status field, as the labels beside them name it.
QPoint cellOfField(int field)
{
    // Fields 0 to 11 fill column 1, rows 1 to 12. Row 0 holds the headings, hence the + 1.
    if (field < 12)
        return {1, field + 1};
    // Fields 12 to 19 go to column 3, rows 1 to 8: field 12 gives 12 - 11 = 1.
    if (field < 20)
        return {3, field - 11};
    if (field < 24)
        return {5, field - 19};
    // Row 5 of column 5 is left out between the two groups: field 23 lands in row 23 - 19 = 4,
    // field 24 in row 24 - 18 = 6, and field 28 in row 10.
    return {5, field - 18};
}

// Takes the column first, like the x and y of cellOfField, and swaps them for item(), which wants
// the row first. The cell must already hold an item, because item() returns null for one that was
// never set.
QString cell(const WindowFixture &f, int column, int row)
{
    return f.widget<QTableWidget>("StringGrid1")->item(row, column)->text();
}

// The order of the names is the order of the expected lists in the tests: the three GPRS parts,
// the URL, then the time.
QStringList lineTexts(const WindowFixture &f)
{
    QStringList texts;
    for (const char *name : {"EdAPN", "EdUser", "EdPWD", "EdURL", "EdTime1"})
        texts.append(f.widget<QLineEdit>(name)->text());
    return texts;
}

// The whole list is compared, so a wrong number of boxes fails a test just as a wrong state does.
QList<bool> outputChecks(const WindowFixture &f)
{
    return f.widget<CheckGroup>("CheckOUT")->checkStates();
}

} // namespace

namespace {
// "Panel Kontroli" asks for the settings and the status when it is shown: with the port closed,
// both questions are declined.
void showControlPanelWithPortClosed(WindowFixture &f)
{
    // Both answers are queued before the page is shown, because the questions come up while
    // showPage is still running.
    f.dialogs.answer(false).answer(false);
    f.showPage(TFormProgram::kPageControlPanel);
    // Taking the dialogs also empties the record, so the callers count their own questions from
    // zero.
    QCOMPARE(f.dialogs.take().size(), 2);
}
} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. Each test builds its own WindowFixture, so no window, port
// or dialog record carries over from one to the next.
class RepliesTest : public QObject {
    Q_OBJECT
private slots:
    void settingsDumpFillsRecordAndFields();
    void emptyGprsSettingIsNoError();
    void statusBlockFillsGridAndChecksSendingNothing();
    void incompleteBlockShowsOneErrorAndChangesNothing_data();
    void incompleteBlockShowsOneErrorAndChangesNothing();
    void everyReplyOfAChunkIsApplied();
    void numberListRefillsList();
    void loginPromptOpensBoxOnce();
    void everyReadingStandsBesideItsLabel();
    void refreshButtonRequestsStatus();
    void pageRequests_data();
    void pageRequests();
    void autoRefreshFollowsBoxAndClearButton();
    void autoRefreshDeclinedStaysOff();
    void autoRefreshEndsInsteadOfAskingAgain_data();
    void autoRefreshEndsInsteadOfAskingAgain();
    void autoRefreshOnlyOnControlPanel();
    void tickWhileDialogOpenIsSkipped();
    void readingsShownStaleWhilePortClosed();
};

void RepliesTest::settingsDumpFillsRecordAndFields()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageGsm));
    // The typed text makes EdAPN differ from both an empty field and the value in the dump, so it
    // shows whether a partial dump was applied and whether the complete one replaced it.
    f.type("EdAPN", QStringLiteral("typed by the user"));
    const QStringList before = lineTexts(f);
    const QByteArray dump = formatBlock(kSettingsDump, settingsValues());

    // The dump arrives as bytes 0 to 39, 40 to 119 and the rest. After the first two pieces
    // neither the line edits nor the record may have changed: a block counts only once its end has
    // come.
    f.receive("setread\r\n" + dump.first(40));
    f.receive(dump.sliced(40, 80));
    QCOMPARE(lineTexts(f), before);
    QVERIFY(f.window->settings().value(SettingsField::NAME).isEmpty());

    f.receive(dump.sliced(120));
    QCOMPARE(lineTexts(f), (QStringList{"internet", "jan", "tajne", "http://example.com/in.php?d=", "7"}));
    QCOMPARE(f.window->settings().text(SettingsField::NAME), QStringLiteral("Kocioł"));
    QCOMPARE(f.window->settings().value(SettingsField::HTTPURL), QByteArray("http://example.com/in.php?d="));
    QVERIFY(f.dialogs.shown().isEmpty());
    // Filling the fields from a reply must not write anything back to the device.
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void RepliesTest::emptyGprsSettingIsNoError()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    // A full dump first, so that the line edits hold text and the second dump has something to
    // clear.
    f.receive(formatBlock(kSettingsDump, settingsValues()));
    QList<QByteArray> values = settingsValues();
    values[int(SettingsField::GPRSAPN)] = "";
    values[int(SettingsField::TIME)] = "9";
    values[int(SettingsField::HTTPURL)] = "";
    f.receive(formatBlock(kSettingsDump, values));
    QCOMPARE(lineTexts(f), (QStringList{"", "", "", "", "9"}));
    // An empty field comes through the block as a single space. The record keeps that space, while
    // the line edits made from it are empty.
    QCOMPARE(f.window->settings().value(SettingsField::GPRSAPN), QByteArray(" "));
    QVERIFY(f.dialogs.shown().isEmpty());
}

void RepliesTest::statusBlockFillsGridAndChecksSendingNothing()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    QList<QByteArray> values = statusValues();
    values[3] = "12\r\n34"; // a field with a line end stays in its one cell
    // This makes 30 fields for a block of 29. The extra one must be ignored, not reported as an
    // error, and must not spill into a cell.
    values.append("surplus");
    f.receive("inpread\r\n" + formatBlock(kStatusBlock, values));

    for (int i = 0; i < kStatusBlock.fieldCount; ++i) {
        const QPoint at = cellOfField(i);
        QCOMPARE(cell(f, at.x(), at.y()), QString::fromUtf8(values[i]));
    }
    QCOMPARE(outputChecks(f), (QList<bool>{true, false, true, false, false}));
    // These value cells belong to no field. A shifted column or the surplus value would be likely
    // to land in one of them.
    for (const auto &[column, row] : {std::pair{3, 9}, {3, 12}, {5, 5}, {5, 11}, {5, 12}})
        QVERIFY(cell(f, column, row).isEmpty());
    QVERIFY(f.dialogs.shown().isEmpty());
    // Boxes set by a reply must stay silent. If they wrote to the port as a user's click may,
    // reading the state would command the outputs.
    QCOMPARE(f.pty.readWritten(), QByteArray());

    // Only exactly "1" checks an output.
    values = statusValues();
    // Outputs 0 and 2 were checked by the previous block and are now "1 " and " ", so the test
    // also shows that a reply clears boxes as well as setting them.
    values[24] = "1 ";
    values[25] = "1";
    values[26] = " ";
    f.receive(formatBlock(kStatusBlock, values));
    QCOMPARE(outputChecks(f), (QList<bool>{false, true, false, false, false}));
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void RepliesTest::incompleteBlockShowsOneErrorAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    // A '*' ends the dump for the reader, so one inside a text cuts the block short there: 19
    // fields are counted where 42 are expected.
    QList<QByteArray> cutByStar = settingsValues();
    cutByStar[int(SettingsField::INPD1DES_H)] = "Alarm *1";
    QTest::addRow("settings dump cut by a '*' in a text")
        << formatBlock(kSettingsDump, cutByStar)
        << QStringLiteral("Odpowiedź urządzenia była niekompletna (odczyt ustawień): odebrano pól: 19 z "
                          "oczekiwanych 42. Niczego nie zmieniono.");
    // Exactly one field short, the smallest shortfall that must still be refused.
    QTest::addRow("status block of 28 fields")
        << formatBlock(kStatusBlock, statusValues().first(28))
        << QStringLiteral("Odpowiedź urządzenia była niekompletna (stan wejść i wyjść): odebrano pól: 28 z "
                          "oczekiwanych 29. Niczego nie zmieniono.");
}

void RepliesTest::incompleteBlockShowsOneErrorAndChangesNothing()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    WindowFixture f;
    QVERIFY(f.openPort());
    // Good blocks of both kinds go in first, so that "nothing changed" is checked against real
    // values and not against an empty window.
    f.receive(formatBlock(kSettingsDump, settingsValues()));
    f.receive(formatBlock(kStatusBlock, statusValues()));
    const QStringList texts = lineTexts(f);
    const QByteArray name = f.window->settings().value(SettingsField::NAME);
    const QByteArray lastText = f.window->settings().value(SettingsField::HTTPURL);

    f.receive(reply);
    // A device repeating the broken block is not answered with one message each time.
    f.receive(reply);
    // With two copies in one read, the broken block has now come four times, and a single message
    // has been shown for all of them.
    f.receive(reply + reply);

    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    QCOMPARE(f.dialogs.shown().first().text, error);
    QCOMPARE(lineTexts(f), texts);
    QCOMPARE(f.window->settings().value(SettingsField::NAME), name);
    QCOMPARE(f.window->settings().value(SettingsField::HTTPURL), lastText);
    QCOMPARE(f.window->settings().value(SettingsField::VERSION), QByteArray("s0"));
    QCOMPARE(cell(f, 1, 1), QStringLiteral("v0"));
    QCOMPARE(outputChecks(f), (QList<bool>{true, false, true, false, false}));
    QCOMPARE(f.pty.readWritten(), QByteArray());

    // The next complete reply is taken as usual.
    QList<QByteArray> values = statusValues();
    // The changed first field proves that the reader has found its place again after the broken
    // blocks and applies the new one.
    values[0] = "new";
    f.receive(formatBlock(kStatusBlock, values));
    QCOMPARE(cell(f, 1, 1), QStringLiteral("new"));
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    // After a good reply of its kind, the broken one is reported again.
    f.receive(formatBlock(kSettingsDump, settingsValues()) + formatBlock(kStatusBlock, statusValues()));
    // Good blocks of both kinds were sent just before, because the broken reply may be of either
    // kind depending on the row. Each good one allows the next broken one of its kind to be
    // reported, which brings the count to two.
    f.receive(reply);
    QCOMPARE(f.dialogs.count(Kind::Error), 2);
    QCOMPARE(f.dialogs.shown().last().text, error);
}

// What page 0 asks for arrives in one read, between lines of automatic analog printing: every
// reply in it counts, in order, and none of them again with the next chunk.
void RepliesTest::everyReplyOfAChunkIsApplied()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    const QByteArray analog = "INP1A=512 INP2A=3 INP3A=1023\r\n";
    QList<QByteArray> status = statusValues();
    status[0] = "first";
    QList<QByteArray> laterStatus = statusValues();
    laterStatus[0] = "last";
    // Two status blocks in one chunk differ in field 0, "first" and "last". The grid must end on
    // the later one, which shows that the replies are applied in the order received.
    f.receive(analog + formatBlock(kSettingsDump, settingsValues()) + analog +
              formatBlock(kStatusBlock, status) + analog + formatBlock(kStatusBlock, laterStatus) + analog);

    QCOMPARE(lineTexts(f), (QStringList{"internet", "jan", "tajne", "http://example.com/in.php?d=", "7"}));
    QCOMPARE(f.window->settings().text(SettingsField::NAME), QStringLiteral("Kocioł"));
    QCOMPARE(cell(f, 1, 1), QStringLiteral("last"));
    QCOMPARE(outputChecks(f), (QList<bool>{true, false, true, false, false}));

    // The dump had put "7" here. If the next chunk made the window apply the old dump again, the
    // "5" would be overwritten.
    f.widget<QLineEdit>("EdTime1")->setText(QStringLiteral("5"));
    f.receive(analog);
    QCOMPARE(f.widget<QLineEdit>("EdTime1")->text(), QStringLiteral("5"));
    QVERIFY(f.dialogs.shown().isEmpty());
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void RepliesTest::numberListRefillsList()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageNumbers));
    auto *list = f.widget<QListWidget>("ListBoxNumRead1");
    f.receive(formatBlock(kNumberList, {"a", "b", "c", "d", "e", "f"}));
    // Row 4 exists in the list of six but not in the list of four that follows, so a selection
    // kept by its index would point past the end. After the refill nothing is selected.
    f.chooseRow(list, 4);
    QCOMPARE(list->currentRow(), 4);
    f.receive(formatBlock(kNumberList, {"+48600100200", "", "+48600300400", "+48600500600"}));
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->item(0)->text(), QStringLiteral("+48600100200"));
    // An empty number keeps its row, shown as a space. Dropping it would move the later numbers up
    // and break the match between row and position.
    QCOMPARE(list->item(1)->text(), QStringLiteral(" "));
    QCOMPARE(list->item(3)->text(), QStringLiteral("+48600500600"));
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void RepliesTest::loginPromptOpensBoxOnce()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    // Four dashes followed by a line end are ordinary text. The prompt is four dashes with nothing
    // behind them.
    f.receive("Podaj kod\r\n----\r\n");
    QVERIFY(f.dialogs.shown().isEmpty());

    f.dialogs.type(QStringLiteral("1234"));
    // The prompt is split over two reads, so it has to be recognised in what has been gathered so
    // far and not in the last chunk alone.
    f.receive("--");
    f.receive("--");
    QCOMPARE(f.dialogs.count(Kind::Text), 1);
    QCOMPARE(f.dialogs.shown().first().text, QStringLiteral("Wprowadź kod:"));
    QCOMPARE(f.pty.readWritten(), QByteArray("1234\r\n"));

    f.receive("OK\r\n");
    QCOMPARE(f.dialogs.count(Kind::Text), 1);
    QCOMPARE(f.pty.readWritten(), QByteArray());

    // Cancel writes nothing: a bare line end would only make the controller ask again.
    f.dialogs.type(std::nullopt);
    // The code sent above counts as something sent since the last box, so this prompt may open the
    // second one.
    f.receive("----");
    QCOMPARE(f.dialogs.count(Kind::Text), 2);
    QCOMPARE(f.pty.readWritten(), QByteArray());
    // Nothing was sent since: the controller asking again opens no box.
    f.receive("----");
    QCOMPARE(f.dialogs.count(Kind::Text), 2);
    // A code holding a line end would be two commands.
    f.click("name1");
    QCOMPARE(f.pty.readWritten(), QByteArray("name?\r\n"));
    // If this text were written as typed, the controller would receive "1234" and then
    // "settingsreset" as a command of its own. The whole entry is refused, and not even the part
    // before the line end goes out.
    f.dialogs.type(QStringLiteral("1234\r\nsettingsreset"));
    f.receive("----");
    QCOMPARE(f.dialogs.count(Kind::Text), 3);
    QCOMPARE(f.pty.readWritten(), QByteArray());
    QCOMPARE(
        f.dialogs.shown().last().text,
        QStringLiteral("Pole „Kod” zawiera niedozwolony znak: powrót karetki (CR). Niczego nie wysłano."));
}

// The grid is read by its labels: each value stands right of the name of what it measures (the
// value cells as placed by cellOfField), and the label cells no field fills read "--".
void RepliesTest::everyReadingStandsBesideItsLabel()
{
    WindowFixture f;
    // One entry per grid row, holding the label cells of columns 0, 2 and 4; row 0 is the
    // headings.
    const QList<QStringList> labels{
        {"Czujnik", "Czujnik", "Czujnik"},
        {"Vin (ADC)", "DS1", "INP1D"},
        {"PT1000 (ADC)", "DS2", "INP2D"},
        {"INP1A (ADC)", "DS3", "INP3D"},
        {"INP2A (ADC)", "DS4", "INP4D"},
        {"INP3A (ADC)", "DS5", "--"},
        {"Vin", "DS6", "OUT0"},
        {"PT100", "DS7", "OUT1"},
        {"INP1A", "DS8", "OUT2"},
        {"INP2A", "--", "OUT3"},
        {"INP3A", "--", "OUT4"},
        {"DTH t", "--", "--"},
        {"DTH w", "--", "--"},
    };
    for (int row = 0; row < labels.size(); ++row)
        QCOMPARE((QStringList{cell(f, 0, row), cell(f, 2, row), cell(f, 4, row)}), labels[row]);
    for (int column : {1, 3, 5})
        QCOMPARE(cell(f, column, 0), QStringLiteral("Wartość"));
    // The same labels in the order of the fields of a status block. As the two lists are written
    // out separately, a slip in cellOfField shows up as a mismatch.
    const QStringList fieldLabels{"Vin (ADC)", "PT1000 (ADC)", "INP1A (ADC)", "INP2A (ADC)", "INP3A (ADC)", "Vin",
                                  "PT100",     "INP1A",        "INP2A",       "INP3A",       "DTH t",       "DTH w",
                                  "DS1",       "DS2",          "DS3",         "DS4",         "DS5",         "DS6",
                                  "DS7",       "DS8",          "INP1D",       "INP2D",       "INP3D",       "INP4D",
                                  "OUT0",      "OUT1",         "OUT2",        "OUT3",        "OUT4"};
    for (int field = 0; field < fieldLabels.size(); ++field) {
        const QPoint at = cellOfField(field);
        // The label stands one column left of the value. Field 24 is placed at column 5, row 6,
        // and the label at column 4, row 6 is "OUT0".
        QCOMPARE(cell(f, at.x() - 1, at.y()), fieldLabels[field]);
    }
}

void RepliesTest::refreshButtonRequestsStatus()
{
    WindowFixture f;
    showControlPanelWithPortClosed(f);
    f.dialogs.answer(false);
    f.click("odswiez");
    QCOMPARE(f.dialogs.count(Kind::Question), 1);
    QVERIFY(!f.window->isConnected());

    // One Yes serves both clicks: the first connects and sends its request, the second finds the
    // port open and sends at once.
    f.dialogs.answer(true);
    f.click("odswiez");
    f.click("odswiez");
    QCOMPARE(f.pty.readWritten(), QByteArray("inpread\r\ninpread\r\n"));
}

void RepliesTest::pageRequests_data()
{
    // Each row gives the page, whether the port is open beforehand, the answers queued, the number
    // of questions expected and the exact bytes written.
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("control panel") << 0 << true << QList<bool>{} << 0 << QByteArray("setread\r\ninpread\r\n");
    QTest::addRow("control panel, closed, No twice")
        << 0 << false << QList<bool>{false, false} << 2 << QByteArray();
    // The two requests of this page ask separately. No drops "setread" only, and Yes to the second
    // question opens the port and sends "inpread" alone.
    QTest::addRow("control panel, closed, No then Yes")
        << 0 << false << QList<bool>{false, true} << 2 << QByteArray("inpread\r\n");
    // After Yes to the first question the port is open, so the second request goes out without
    // asking.
    QTest::addRow("control panel, closed, Yes")
        << 0 << false << QList<bool>{true} << 1 << QByteArray("setread\r\ninpread\r\n");
    QTest::addRow("events") << 1 << true << QList<bool>{} << 0 << QByteArray("setread\r\n");
    QTest::addRow("scheduler (hidden)") << 2 << true << QList<bool>{} << 0 << QByteArray();
    QTest::addRow("general") << 3 << true << QList<bool>{} << 0 << QByteArray("setread\r\n");
    QTest::addRow("gsm, closed, Yes") << 4 << false << QList<bool>{true} << 1 << QByteArray("setread\r\n");
    QTest::addRow("numbers") << 5 << true << QList<bool>{} << 0 << QByteArray("numread=1\r\n");
    QTest::addRow("numbers, closed, No") << 5 << false << QList<bool>{false} << 1 << QByteArray();
}

void RepliesTest::pageRequests()
{
    QFETCH(int, page);
    QFETCH(bool, portOpen);
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(QByteArray, written);
    WindowFixture f;
    if (portOpen)
        QVERIFY(f.openPort());
    // Queued before the page changes, since the questions appear during the change itself.
    for (bool yes : answers)
        f.dialogs.answer(yes);
    if (page == TFormProgram::kPageScheduler) // no tab to click: only the program could show it
        f.widget<QTabWidget>("PageControl")->setCurrentIndex(page);
    else
        f.showPage(page);
    QCOMPARE(f.dialogs.count(Kind::Question), questions);
    QCOMPARE(f.pty.readWritten(), written);

    // Back on the console nothing is requested.
    f.dialogs.take();
    f.showPage(TFormProgram::kPageConsole);
    QVERIFY(f.dialogs.shown().isEmpty());
    // In the rows answered only with No the port was never opened, so there is nothing to read
    // back.
    if (f.window->isConnected())
        QCOMPARE(f.pty.readWritten(), QByteArray());
}

void RepliesTest::autoRefreshFollowsBoxAndClearButton()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.showPage(TFormProgram::kPageControlPanel);
    // The page's own requests are read off first, because the comparisons below expect the exact
    // bytes of the ticks.
    QCOMPARE(f.pty.readWritten(), QByteArray("setread\r\ninpread\r\n"));
    auto *box = f.widget<QCheckBox>("AutoRefresh");
    auto *timer = f.widget<QTimer>("TimerAutoRefresh");
    auto *clear = f.widget<QPushButton>("ClearBtn");

    f.click(box);
    QVERIFY(timer->isActive());
    QVERIFY(!clear->isEnabled());
    // Nothing goes out at once: the first request comes with the first tick, a second later.
    QCOMPARE(f.pty.readWritten(300), QByteArray());
    // Each request is 9 bytes, so 18 bytes are two ticks. At one tick a second, 4000 ms leaves
    // room for a slow machine.
    QCOMPARE(f.pty.waitForWritten(18, 4000), QByteArray("inpread\r\ninpread\r\n"));

    f.click(box);
    QVERIFY(!timer->isActive());
    QVERIFY(clear->isEnabled());
    // 1300 ms is longer than one period, so a timer still running would have written by then.
    QCOMPARE(f.pty.readWritten(1300), QByteArray());
    QVERIFY(f.dialogs.shown().isEmpty());
}

void RepliesTest::autoRefreshDeclinedStaysOff()
{
    WindowFixture f;
    showControlPanelWithPortClosed(f);
    auto *box = f.widget<QCheckBox>("AutoRefresh");
    auto *timer = f.widget<QTimer>("TimerAutoRefresh");
    auto *clear = f.widget<QPushButton>("ClearBtn");
    // The box, the timer and the clear button have to agree: refresh off means unchecked, not
    // ticking, and clearing allowed.
    const auto isOff = [&] { return !box->isChecked() && !timer->isActive() && clear->isEnabled(); };

    // Ticking still offers to connect; declining leaves the box, the timer and the button off.
    f.dialogs.answer(false);
    f.click(box);
    QVERIFY(isOff());
    QCOMPARE(f.dialogs.count(Kind::Question), 1);

    f.dialogs.answer(true);
    f.click(box);
    QVERIFY(f.window->isConnected());
    QVERIFY(box->isChecked() && timer->isActive() && !clear->isEnabled());

    // Closing the port by hand ends it, asking nothing.
    f.click("OpenComBtn");
    QVERIFY(isOff());
    // Still the two questions from the clicks on the box; closing the port added none.
    QCOMPARE(f.dialogs.count(Kind::Question), 2);
}

void RepliesTest::autoRefreshEndsInsteadOfAskingAgain_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<int>("questions");
    QTest::addRow("device lost, not reconnecting") << true << 0;
    QTest::addRow("port closed by hand") << false << 0;
}

void RepliesTest::autoRefreshEndsInsteadOfAskingAgain()
{
    QFETCH(bool, unplugged);
    QFETCH(int, questions);
    WindowFixture f;
    QVERIFY(f.openPort());
    f.showPage(TFormProgram::kPageControlPanel);
    auto *box = f.widget<QCheckBox>("AutoRefresh");
    auto *timer = f.widget<QTimer>("TimerAutoRefresh");
    f.click(box);
    // A short interval on the running timer lets the test see many ticks without waiting seconds
    // for them.
    timer->setInterval(50);
    // The page's two requests make 18 bytes, so 27 means that at least one tick has written and
    // the refresh is really running before it is interrupted.
    QVERIFY(f.pty.waitForWritten(27).endsWith("inpread\r\n"));

    if (unplugged) {
        // This menu item is clicked to switch automatic reconnecting off, so that the loss is
        // final for this test.
        f.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Połącz ponownie automatycznie"));
        f.pty.unplug();
        QVERIFY(QTest::qWaitFor([&] { return !f.awayNotice().isEmpty(); }, 3000));
    } else {
        f.click("OpenComBtn");
    }
    // Many ticks' worth of time: nothing asks to connect again.
    QTest::qWait(600);
    QCOMPARE(f.dialogs.count(Kind::Question), questions);
    QVERIFY(!box->isChecked());
    QVERIFY(!timer->isActive());
    QVERIFY(f.widget<QPushButton>("ClearBtn")->isEnabled());
    // A lost device is reported in the away notice, a port closed by hand in the status bar. Both
    // messages must end by saying that the refresh was stopped.
    const QString notice = unplugged ? f.awayNotice() : f.window->statusBar()->currentMessage();
    QVERIFY2(notice.endsWith(QStringLiteral("Zatrzymano automatyczne odświeżanie.")), qPrintable(notice));
}

void RepliesTest::autoRefreshOnlyOnControlPanel()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageControlPanel));
    auto *timer = f.widget<QTimer>("TimerAutoRefresh");
    f.click("AutoRefresh");
    timer->setInterval(50);

    // On the console page the ticks are idle.
    f.showPage(TFormProgram::kPageConsole);
    f.pty.readWritten(); // ticks before the page changed
    // Some eight ticks pass in 400 ms, and none may write while the console page is shown.
    QCOMPARE(f.pty.readWritten(400), QByteArray());
    f.showPage(TFormProgram::kPageControlPanel);
    // Showing the page again sends its own two requests, and the ticks then go on without the box
    // being clicked again. The 36 bytes waited for are those two requests and two ticks.
    QVERIFY(f.pty.waitForWritten(36).startsWith("setread\r\ninpread\r\ninpread\r\n"));
    f.showPage(TFormProgram::kPageGeneral);
    QTest::qWait(20);
    const QByteArray afterLeaving = f.pty.readWritten(400);
    // A tick may have slipped in before the page changed; none after.
    QVERIFY2(
        QRegularExpression("^(inpread\r\n)*setread\r\n$").match(QString::fromLatin1(afterLeaving)).hasMatch(),
        afterLeaving.constData());
    // Leaving the page makes the ticks idle but does not stop the timer, which is why coming back
    // needs no click.
    QVERIFY(timer->isActive());
}

void RepliesTest::tickWhileDialogOpenIsSkipped()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.showPage(TFormProgram::kPageControlPanel);
    f.click("AutoRefresh");
    f.widget<QTimer>("TimerAutoRefresh")->setInterval(50);
    QVERIFY(f.pty.waitForWritten(27).endsWith("inpread\r\n"));

    // Ticks that come while a dialog is open (here the code box) must not write: the answer would
    // bring the controller's question on top of it.
    QByteArray writtenWhileOpen = "(the box did not open)";
    f.dialogs.during([&] {
        QTest::qWait(60);
        f.pty.readWritten(); // a tick that came before the box
        // Around ten ticks at 50 ms fall into this wait, all while the box is open.
        QTest::qWait(500);
        writtenWhileOpen = f.pty.readWritten();
    });
    f.dialogs.type(std::nullopt);
    f.click("zaloguj");
    QCOMPARE(writtenWhileOpen, QByteArray());
    // The ticks were skipped, not ended: the box stays checked and requests follow again once the
    // dialog is gone.
    QVERIFY(f.widget<QCheckBox>("AutoRefresh")->isChecked());
    QVERIFY(f.pty.waitForWritten(18).startsWith("inpread\r\ninpread\r\n"));
}

void RepliesTest::readingsShownStaleWhilePortClosed()
{
    WindowFixture f;
    auto *grid = f.widget<QTableWidget>("StringGrid1");
    auto *outputs = f.widget<CheckGroup>("CheckOUT");
    // Greyed like a disabled widget while staying usable, and saying why to the eye and to a
    // screen reader.
    const auto greyed = [](QWidget *view) {
        const QPalette colours = view->palette();
        // Compares the colours an active view uses with those of its disabled state, for both text
        // roles. Equal pairs mean that it looks disabled, while shownStale separately requires it
        // to be enabled.
        return colours.color(QPalette::Active, QPalette::Text) ==
                   colours.color(QPalette::Disabled, QPalette::Text) &&
               colours.color(QPalette::Active, QPalette::WindowText) ==
                   colours.color(QPalette::Disabled, QPalette::WindowText);
    };
    const auto said = [](QWidget *view) {
        return QAccessible::queryAccessibleInterface(view)->text(QAccessible::Description);
    };
    const auto shownStale = [&](QWidget *view) {
        // The tooltip and the accessible description must be the same text, so that both kinds of
        // user are told the same reason.
        return view->isEnabled() && greyed(view) && !view->toolTip().isEmpty() &&
               said(view) == view->toolTip();
    };
    const auto shownLive = [&](QWidget *view) {
        return view->isEnabled() && !greyed(view) && view->toolTip().isEmpty() && said(view).isEmpty();
    };
    const auto bothStale = [&] { return shownStale(grid) && shownStale(outputs); };
    const auto bothLive = [&] { return shownLive(grid) && shownLive(outputs); };
    const QByteArray status = formatBlock(kStatusBlock, statusValues());
    // Anchored at the end: the explanation has to close with the time of the last reading.
    const QRegularExpression lastReading(QStringLiteral("Ostatni odczyt: \\d\\d:\\d\\d:\\d\\d\\.$"));

    QVERIFY(bothStale()); // nothing read yet
    QVERIFY(f.openPort());
    QVERIFY(bothStale());                        // connected, but nothing read since
    QCOMPARE(f.pty.readWritten(), QByteArray()); // and nothing asked for on connecting
    f.receive(status);
    QVERIFY(bothLive());

    f.click("OpenComBtn");
    QVERIFY(bothStale());
    QVERIFY2(lastReading.match(grid->toolTip()).hasMatch(), qPrintable(grid->toolTip()));
    QCOMPARE(cell(f, 1, 1), QStringLiteral("v0")); // the values stay, marked

    // Opening the port again does not make the old values current. They stay marked until a new
    // status block arrives.
    QVERIFY(f.openPort());
    QVERIFY(bothStale());
    QCOMPARE(f.pty.readWritten(), QByteArray());
    f.receive(status);
    QVERIFY(bothLive());

    // Losing the device must mark the readings just as closing the port by hand does.
    f.pty.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));
    QVERIFY(bothStale());
    QVERIFY2(lastReading.match(outputs->toolTip()).hasMatch(), qPrintable(outputs->toolTip()));
}

// QTEST_MAIN supplies main and the application object that widgets need. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(RepliesTest)
#include "tst_replies.moc"
