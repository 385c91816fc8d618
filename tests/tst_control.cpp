// The output controls of "Panel Kontroli" and the page "Configuracja Zdarzeń", driven through the
// window against a pseudo-terminal controller.
#include "windowfixture.h"

#include "common/checkgroup.h"
#include "core/blocks.h"
#include "core/settingsrecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using Kind = ScriptedDialogs::Kind;

// Lets std::optional<QString> travel through a test data column. No value stands for an input box
// that was cancelled, which must stay distinct from one accepted with an empty text.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Checks a group's items from a pattern such as "1010".
void setChecks(CheckGroup *group, const QString &pattern)
{
    // A character's position is the item's index, so "01010" checks items 1 and 3. Anything but
    // '1' unchecks, so earlier checks are cleared too, but items past the end of a short pattern
    // keep their state.
    for (int i = 0; i < pattern.size(); ++i)
        group->setChecked(i, pattern[i] == u'1');
}

// The reverse of setChecks(): one character per item, so a failed comparison shows at once which
// items differ.
QString checkPattern(const CheckGroup *group)
{
    QString pattern;
    for (const bool checked : group->checkStates())
        pattern += checked ? u'1' : u'0';
    return pattern;
}

// A settings dump in which every field holds its own name, except those given.
QByteArray settingsDump(const QList<std::pair<SettingsField, QByteArray>> &values)
{
    // With the field's own name as its value, a test that reads a text back from the window can
    // tell exactly which field it was taken from.
    QList<QByteArray> fields;
    for (const auto &info : kSettingsFields)
        fields.append(info.name);
    // The given values go in after the names, because each replaces the entry at its field's own
    // index and the list must have its full length by then.
    for (const auto &[field, value] : values)
        fields[SettingsRecord::index(field)] = value;
    return formatBlock(kSettingsDump, fields);
}
} // namespace

// Each test builds its own WindowFixture, acts on the controls and then compares two records: the
// bytes that reached the pseudo-terminal and the dialogs shown. readWritten() and dialogs.take()
// empty what they return, so a comparison covers only what happened since the last such call,
// while dialogs.shown() leaves its record in place. A slot with a _data partner runs once per row.
class ControlTest : public QObject {
    Q_OBJECT
private slots:
    void controlsStartState_data();
    void controlsStartState();
    void itemClickSwitchesThenAsksStatus_data();
    void itemClickSwitchesThenAsksStatus();
    void guardDeclinedWritesNothing_data();
    void guardDeclinedWritesNothing();
    void switchNotWrittenGoesBack_data();
    void switchNotWrittenGoesBack();
    void rebootSendsCheckedOutputs();
    void rebootWithNothingCheckedSaysSoAfterGuard();
    void valueBoxesSendTextAsTyped_data();
    void valueBoxesSendTextAsTyped();
    void inputGroupsSendCheckedThenUnchecked_data();
    void inputGroupsSendCheckedThenUnchecked();
    void saveSendsTextClearsAndRereads_data();
    void saveSendsTextClearsAndRereads();
    void valueThatWouldBreakTheCommandIsRefused();
    void emptyMemoComplainsBeforeGuard();
    void clickingTheInputAgainReopensEditor();
    void conditionShowsItsSettingsField_data();
    void conditionShowsItsSettingsField();
    void onlyAConditionChangeReloadsTheText();
    void statusReplySetsChecksAndSendsNothing();
};

void ControlTest::controlsStartState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // What counts as the caption depends on the kind: the text of a button, label, line edit or
    // memo, the title of a group, or a list's items joined with commas.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    // Controls are expected enabled unless a row says otherwise. The rows that pass false are the
    // two notification memos and their save buttons, which wait for an input to be chosen.
    const auto row = [](const char *name, const char *kind, const char *caption, bool enabled = true) {
        QTest::addRow("%s", name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                                  << QString::fromUtf8(caption) << enabled;
    };
    row("CheckOUT", "CheckGroup", "reboot");
    row("Label9", "QLabel", "Opóźnienie t=");
    row("EdTime1", "QLineEdit", "3");
    row("Label10", "QLabel", "[s]");
    row("BtReboot", "QPushButton", "Wykonaj z opóźnieniem");
    row("BtINP4CON", "QPushButton", "Włącz zliczanie impulsów na we INP4D");
    row("inp4conReset", "QPushButton", "Wyzeruj licznik inp4con");
    row("remountson", "QPushButton", "Zapamiętaj stany wyjść po ponownym uruchomieniu");
    row("remountsoff", "QPushButton", "Nie zapamiętuj stanów wyjść po ponownym uruchomieniu");
    row("BtVIN", "QPushButton", "Ustaw parametr VINset");
    row("BtHis", "QPushButton", "Ustaw parametr VINhis");
    row("vinmonon", "QPushButton", "Włącz monitorowanie VIN");
    row("vinmonoff", "QPushButton", "Wyłącz monitorowanie VIN");
    row("desanalog", "QGroupBox", "desanalog- treść powiadomień we analogowych: ");
    row("ListBox1", "QListWidget", "1 - Vin");
    row("RadioGroup1", "RadioGroup", "Treść komunikatu jeśli: ");
    row("MemoDesanalog", "QPlainTextEdit", "", false);
    row("BtDesanalog", "QPushButton", "Save", false);
    row("desinpd", "QGroupBox", "desinpd- treść powiadomień we logicznych: ");
    row("ListBox2", "QListWidget", "INP1D,INP2D,INP3D,INP4D");
    row("RadioGroup2", "RadioGroup", "Treść kom jeśli zmieni się na");
    row("MemoDesinpd", "QPlainTextEdit", "", false);
    row("BtDesinpd", "QPushButton", "Zapisz", false);
    row("UpDownPD", "CheckGroup", "upinpd/downinpd- aktywne stanem wysokim: ");
    row("downinpd", "QPushButton", "Zaznacz wejścia logiczne");
    row("CGmonitoron", "CheckGroup", "monitor on – monitorowanie wejść logicznych");
    row("Button1", "QPushButton", "Włącz zaznaczone");
}

void ControlTest::controlsStartState()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    WindowFixture f;
    auto *control = f.widget(name);
    QVERIFY2(control, qPrintable(name));
    // className() gives the exact class, so a control replaced by a subclass with its own
    // meta-object fails here, although the casts below would still accept it.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->isEnabled(), enabled);
    QString shown;
    // The radio and check groups have no branch of their own; their captions are read through the
    // QGroupBox one at the end of this chain.
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        shown = shownCaption(button->text());
    else if (auto *label = qobject_cast<QLabel *>(control))
        shown = shownCaption(label->text());
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        shown = edit->text();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        shown = memo->toPlainText();
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        shown = shownCaption(group->title());
    // A list has no caption, so its items stand in for it: four rows become
    // "INP1D,INP2D,INP3D,INP4D". Row -1 means that nothing is selected yet.
    if (auto *list = qobject_cast<QListWidget *>(control)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items.append(list->item(i)->text());
        shown = items.join(u',');
        QCOMPARE(list->currentRow(), -1);
    }
    QCOMPARE(shown, caption);
    if (auto *radio = qobject_cast<RadioGroup *>(control))
        QCOMPARE(radio->itemIndex(), -1);
    // The expected pattern is built from the group's own count, a '0' for each item, so it fits
    // groups of different sizes.
    if (auto *checks = qobject_cast<CheckGroup *>(control))
        QCOMPARE(checkPattern(checks), QString(checks->count(), u'0'));
    QVERIFY(f.dialogs.shown().isEmpty());
}

void ControlTest::itemClickSwitchesThenAsksStatus_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("item");
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("check OUT0") << "00000" << 0 << QByteArray("on=0\r\ninpread\r\n");
    // In "10010" item 2 is off, so the click turns it on and sends "on=2". A click on an item that
    // was on sends "off=" instead, and the status request follows either way.
    QTest::addRow("check OUT2") << "10010" << 2 << QByteArray("on=2\r\ninpread\r\n");
    QTest::addRow("uncheck OUT4") << "00001" << 4 << QByteArray("off=4\r\ninpread\r\n");
    QTest::addRow("uncheck OUT0") << "11111" << 0 << QByteArray("off=0\r\ninpread\r\n");
}

void ControlTest::itemClickSwitchesThenAsksStatus()
{
    QFETCH(QString, before);
    QFETCH(int, item);
    QFETCH(QByteArray, written);
    WindowFixture f;
    // The comparison with nothing written, below, relies on openOn() having already taken away
    // whatever opening the page sends.
    QVERIFY(f.openOn(TFormProgram::kPageControlPanel));
    auto *outputs = f.widget<CheckGroup>("CheckOUT");
    setChecks(outputs, before);
    QCOMPARE(f.pty.readWritten(), QByteArray()); // set by the program: nothing goes out
    f.click(outputs->item(item));
    QCOMPARE(f.pty.readWritten(), written);
    QVERIFY(f.dialogs.shown().isEmpty());
}

void ControlTest::guardDeclinedWritesNothing_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"CheckOUT", "BtReboot", "BtINP4CON", "inp4conReset", "BtVIN", "BtHis", "vinmonon",
                             "vinmonoff", "BtDesanalog", "BtDesinpd", "downinpd", "Button1"})
        QTest::addRow("%s", name) << QString::fromLatin1(name);
}

void ControlTest::guardDeclinedWritesNothing()
{
    QFETCH(QString, control);
    WindowFixture f;
    // One output is on from the start, so the pattern at the end is not all zeros: had a declined
    // click on item 3 stayed, it would read "01010" instead of "01000".
    f.widget<CheckGroup>("CheckOUT")->setChecked(1, true);
    // Opening a page asks to connect too: declined, it leaves the page shown.
    f.dialogs.answer(false);
    f.showPage(TFormProgram::kPageEvents);
    // Choosing an input is what enables its memo and button, so it has to come before the typing.
    // Both editors are filled in every row, which lets one set of checks at the end serve all the
    // controls.
    for (const char *list : {"ListBox1", "ListBox2"})
        f.chooseRow(f.widget<QListWidget>(list), 0);
    f.type("MemoDesanalog", QStringLiteral("tekst"));
    f.type("MemoDesinpd", QStringLiteral("tekst"));
    // A control on another page needs that page shown before it can be clicked, which adds two
    // questions to the one from the events page: 1 + 2 = 3.
    if (f.pageOf(control) != TFormProgram::kPageEvents)
        f.showPage(f.pageOf(control));
    // Declined: the events page asks once, "Panel Kontroli" twice (settings, then status).
    QCOMPARE(f.dialogs.take().size(), f.pageOf(control) == TFormProgram::kPageEvents ? 1 : 3);

    f.dialogs.answer(false);
    // CheckOUT names a whole group, so the click goes to one of its boxes, one that is still
    // unchecked.
    if (control == QLatin1String("CheckOUT"))
        f.click(f.widget<CheckGroup>("CheckOUT")->item(3));
    else
        f.click(control);

    // Only the connect question: no input box, no message, and nothing on the line.
    QCOMPARE(f.dialogs.shown().size(), 1);
    QCOMPARE(f.dialogs.shown().first().kind, Kind::Question);
    QVERIFY(!f.window->isConnected());
    QCOMPARE(f.pty.readWritten(), QByteArray());
    // A clicked output goes back, since the controller was not told; the texts and their buttons
    // are kept for a retry.
    QCOMPARE(checkPattern(f.widget<CheckGroup>("CheckOUT")), QStringLiteral("01000"));
    for (const char *memo : {"MemoDesanalog", "MemoDesinpd"}) {
        QCOMPARE(f.widget<QPlainTextEdit>(memo)->toPlainText(), QStringLiteral("tekst"));
        QVERIFY(f.widget<QPlainTextEdit>(memo)->isEnabled());
    }
    QVERIFY(f.widget<QPushButton>("BtDesanalog")->isEnabled());
    QVERIFY(f.widget<QPushButton>("BtDesinpd")->isEnabled());
}

void ControlTest::switchNotWrittenGoesBack_data()
{
    QTest::addColumn<QString>("path"); // empty: the fixture's device, and the user answers No
    QTest::addRow("connecting declined") << QString();
    // Here the user agrees to connect but the path leads to no device. The tick has to go back
    // just as it does after a No.
    QTest::addRow("device missing") << QStringLiteral("/dev/ttyNOSUCH9");
}

void ControlTest::switchNotWrittenGoesBack()
{
    QFETCH(QString, path);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.showPage(TFormProgram::kPageControlPanel); // its requests asked to connect: declined
    QVERIFY(f.openPort());
    // The last five of the 29 fields are the output states: 24 zeros, then 1,0,0,0,0, so OUT0 is
    // reported on and the others off. This is the state an unsent click must return to.
    f.receive(formatBlock(kStatusBlock, QList<QByteArray>(24, "0") + QList<QByteArray>{"1", "0", "0", "0", "0"}));
    // The port is open, so this click closes it. Any dialogs so far are then dropped, leaving the
    // next take() with those of the mouse click alone.
    f.click("OpenComBtn");
    f.dialogs.take();
    if (!path.isEmpty())
        f.widget<QComboBox>("ComBox")->setEditText(path);

    // The user ticks OUT2 with the mouse, the port closed.
    f.dialogs.answer(!path.isEmpty());
    QCheckBox *out2 = f.widget<CheckGroup>("CheckOUT")->item(2);
    // The event goes to the top-level window, so the point, 4 pixels in from the box's left edge
    // and at half its height, is mapped to window coordinates first.
    QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, out2->mapTo(f.window.get(), QPoint(4, out2->height() / 2)));
    // Only the first dialog is compared, so whatever a failed opening may show after the question
    // does not matter here.
    QCOMPARE(f.dialogs.take().first().kind, Kind::Question);
    QCOMPARE(checkPattern(f.widget<CheckGroup>("CheckOUT")), QStringLiteral("10000"));

    // Connected again, the reboot names only what the controller reported on.
    f.widget<QComboBox>("ComBox")->setEditText(f.pty.slavePath());
    QVERIFY(f.openPort());
    // The "t3" comes from the time box's starting text. Had the OUT2 tick survived, the command
    // would read "reboot=0,2,t3" and restart an output that was never switched on.
    f.click("BtReboot");
    QCOMPARE(f.pty.readWritten(), QByteArray("reboot=0,t3\r\n"));
}

void ControlTest::rebootSendsCheckedOutputs()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageControlPanel));
    auto *outputs = f.widget<CheckGroup>("CheckOUT");
    // Checked items go out by index in rising order, followed by "t" and the text of the time box,
    // which starts as "3".
    setChecks(outputs, "01010");
    f.click("BtReboot");
    QCOMPARE(f.pty.readWritten(), QByteArray("reboot=1,3,t3\r\n"));

    // An empty time drops the whole "t" part together with its comma, so the command ends after
    // the last output.
    f.type("EdTime1", QString());
    f.click("BtReboot");
    QCOMPARE(f.pty.readWritten(), QByteArray("reboot=1,3\r\n"));

    setChecks(outputs, "11111");
    f.type("EdTime1", QStringLiteral("2.5"));
    f.click("BtReboot");
    QCOMPARE(f.pty.readWritten(), QByteArray("reboot=0,1,2,3,4,t2.5\r\n"));
    // The reboot leaves the checks as they were and asks for no status.
    QCOMPARE(checkPattern(outputs), QStringLiteral("11111"));
    QVERIFY(f.dialogs.shown().isEmpty());
}

void ControlTest::rebootWithNothingCheckedSaysSoAfterGuard()
{
    WindowFixture f;
    // Declining lets the page open without a connection, so that the reboot click is what asks to
    // connect. The answer is changed to Yes only once these first questions are taken away.
    f.dialogs.answer(false);
    f.showPage(TFormProgram::kPageControlPanel);
    f.dialogs.take();
    f.dialogs.answer(true);
    f.click("BtReboot");
    // Agreeing opened the port although there turned out to be nothing to send: the connect
    // question comes before the look at the checks.
    QVERIFY(f.window->isConnected());
    const auto shown = f.dialogs.take();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, Kind::Question);
    QCOMPARE(shown[1].kind, Kind::Message);
    QCOMPARE(shown[1].text, QStringLiteral("Nothing to do."));
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void ControlTest::valueBoxesSendTextAsTyped_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QByteArray>("written");
    const QString voltage = QStringLiteral("Wprowadź wartość napięcia:");
    const QString hysteresis = QStringLiteral("Wprowadź wartość histerezy:");
    QTest::addRow("threshold") << "BtVIN" << std::optional<QString>("12") << voltage << QByteArray("vinset=12\r\n");
    QTest::addRow("threshold cancelled") << "BtVIN" << std::optional<QString>() << voltage << QByteArray();
    // A box accepted empty still sends its command, with nothing after the equals sign; the
    // cancelled box above sends nothing.
    QTest::addRow("threshold empty") << "BtVIN" << std::optional<QString>("") << voltage
                                     << QByteArray("vinset=\r\n");
    // The comma goes out as typed and is not turned into a point. It is allowed here because this
    // command carries a single value, unlike the reboot's list of outputs.
    QTest::addRow("hysteresis comma") << "BtHis" << std::optional<QString>("0,5") << hysteresis
                                      << QByteArray("vinhis=0,5\r\n");
    QTest::addRow("hysteresis cancelled")
        << "BtHis" << std::optional<QString>() << hysteresis << QByteArray();
}

void ControlTest::valueBoxesSendTextAsTyped()
{
    QFETCH(QString, button);
    QFETCH(std::optional<QString>, typed);
    QFETCH(QString, prompt);
    QFETCH(QByteArray, written);
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageEvents));
    f.dialogs.type(typed);
    f.click(button);
    QCOMPARE(f.pty.readWritten(), written);
    // Exactly one dialog may appear, and its kind, title and prompt must all match. A cancelled
    // box adds no message afterwards.
    QCOMPARE(f.dialogs.onlyShown(), ScriptedDialogs::Shown({.kind = Kind::Text, .title = QStringLiteral("Vardex Tools"), .text = prompt}));
}

void ControlTest::inputGroupsSendCheckedThenUnchecked_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("checks");
    QTest::addColumn<QByteArray>("written");
    // Pattern "1010" has items 0 and 2 checked and 1 and 3 not, giving "upinpd=0,2" and then
    // "downinpd=1,3". The checked half goes first.
    QTest::addRow("levels INP1D INP3D") << "UpDownPD" << "downinpd" << "1010"
                                        << QByteArray("upinpd=0,2\r\ndowninpd=1,3\r\n");
    QTest::addRow("levels INP1D") << "UpDownPD" << "downinpd" << "1000"
                                  << QByteArray("upinpd=0\r\ndowninpd=1,2,3\r\n");
    // A half without items is left out altogether, so no command goes out with an empty list. The
    // same holds for "monitoroff" when every input is checked.
    QTest::addRow("levels none") << "UpDownPD" << "downinpd" << "0000" << QByteArray("downinpd=0,1,2,3\r\n");
    QTest::addRow("monitoring INP4D") << "CGmonitoron" << "Button1" << "0001"
                                      << QByteArray("monitoron=3\r\nmonitoroff=0,1,2\r\n");
    QTest::addRow("monitoring all") << "CGmonitoron" << "Button1" << "1111"
                                    << QByteArray("monitoron=0,1,2,3\r\n");
    QTest::addRow("monitoring none") << "CGmonitoron" << "Button1" << "0000"
                                     << QByteArray("monitoroff=0,1,2,3\r\n");
}

void ControlTest::inputGroupsSendCheckedThenUnchecked()
{
    QFETCH(QString, group);
    QFETCH(QString, button);
    QFETCH(QString, checks);
    QFETCH(QByteArray, written);
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageEvents));
    // Ticked by the user: a click changes only the check.
    auto *inputs = f.widget<CheckGroup>(group);
    // The boxes start unchecked, so clicking only those marked '1' gives the whole pattern.
    for (int i = 0; i < checks.size(); ++i) {
        if (checks[i] == u'1')
            f.click(inputs->item(i));
    }
    // Unlike the output boxes, these write nothing when clicked; their state goes out with the
    // button below them.
    QCOMPARE(f.pty.readWritten(), QByteArray());
    f.click(button);
    QCOMPARE(f.pty.readWritten(), written);
    QCOMPARE(checkPattern(inputs), checks);
}

void ControlTest::saveSendsTextClearsAndRereads_data()
{
    QTest::addColumn<QString>("editor"); // "analog" or "digital"
    // The row in the list, counted from 0. The digital editor sends it counted from 1, so row 1
    // becomes "desinpd=2", while the analog row 0 goes out as 0.
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("condition"); // -1: never chosen
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::addRow("VIN below") << "analog" << 0 << 1 << "Niskie napiecie"
                               << QByteArray("desanalog=0:1:Niskie napiecie\r\n");
    // With no condition chosen, the radio group's index of -1 is sent as it is; the save is not
    // refused.
    QTest::addRow("VIN no condition") << "analog" << 0 << -1 << "x" << QByteArray("desanalog=0:-1:x\r\n");
    QTest::addRow("INP2D low") << "digital" << 1 << 1 << "Drzwi otwarte"
                               << QByteArray("desinpd=2:1:Drzwi otwarte\r\n");
    // Spaces alone count as a text and are sent unshortened. Only a truly empty memo brings up the
    // message tested in emptyMemoComplainsBeforeGuard().
    QTest::addRow("INP1D high spaces") << "digital" << 0 << 0 << "   " << QByteArray("desinpd=1:0:   \r\n");
    // A colon inside the text is allowed, although colons also separate the parts before it,
    // because the text is the last part. The trailing space is kept and the Polish letters go out
    // as UTF-8.
    QTest::addRow("INP4D colon") << "digital" << 3 << 0 << "Alarm: drzwi zamknięte "
                                 << QStringLiteral("desinpd=4:0:Alarm: drzwi zamknięte \r\n").toUtf8();
}

// What the user types, pastes or was shown from the controller's settings never becomes a second
// command, nor moves the parts of its own: nothing is written, one message says why.
void ControlTest::valueThatWouldBreakTheCommandIsRefused()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageControlPanel));
    // Checks one refusal and empties both records for the next. The message is looked for last,
    // since the voltage and hysteresis buttons show their input box before it.
    const auto refused = [&](const char *field, const char *character) {
        QCOMPARE(f.pty.readWritten(), QByteArray());
        const auto shown = f.dialogs.take();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last().kind, Kind::Message);
        QCOMPARE(shown.last().text,
                 QStringLiteral("Pole „%1” zawiera niedozwolony znak: %2. Niczego nie wysłano.")
                     .arg(QString::fromUtf8(field), QString::fromUtf8(character)));
    };

    setChecks(f.widget<CheckGroup>("CheckOUT"), "01000");
    // The comma separates the outputs in a reboot command, so "3,1" would give "reboot=1,t3,1",
    // with an extra part after the time.
    f.widget<QLineEdit>("EdTime1")->setText(QStringLiteral("3,1"));
    f.click("BtReboot");
    refused("Opóźnienie", "przecinek (,)");

    f.showPage(TFormProgram::kPageEvents);
    // Showing a page with the port open writes its request for the settings. It is read away here,
    // or refused() would take it for a command that got through.
    f.pty.readWritten();

    // Sent as typed, the line break would end "vinset=12" and make "vinmon=0" a command of its
    // own.
    f.dialogs.type(QStringLiteral("12\nvinmon=0"));
    f.click("BtVIN");
    refused("Wartość napięcia", "koniec wiersza (LF)");
    // A carriage return is refused even as the last character, with nothing after it.
    f.dialogs.type(QStringLiteral("1\r"));
    f.click("BtHis");
    refused("Wartość histerezy", "powrót karetki (CR)");

    // A notification typed in two lines: the editor keeps its text for the user to mend.
    auto *memo = f.widget<QPlainTextEdit>("MemoDesinpd");
    // The row is set by the program, not by a click, and the editor opens all the same, as the
    // check that it is enabled shows.
    f.widget<QListWidget>("ListBox2")->setCurrentRow(1);
    memo->setPlainText(QStringLiteral("Drzwi\nreboot=0,t3"));
    f.click("BtDesinpd");
    refused("Tekst powiadomienia", "koniec wiersza (LF)");
    QCOMPARE(memo->toPlainText(), QStringLiteral("Drzwi\nreboot=0,t3"));
    QVERIFY(memo->isEnabled());
}

void ControlTest::saveSendsTextClearsAndRereads()
{
    QFETCH(QString, editor);
    QFETCH(int, input);
    QFETCH(int, condition);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    const bool analog = editor == QLatin1String("analog");
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageEvents));
    auto *list = f.widget<QListWidget>(analog ? "ListBox1" : "ListBox2");
    auto *radio = f.widget<RadioGroup>(analog ? "RadioGroup1" : "RadioGroup2");
    auto *memo = f.widget<QPlainTextEdit>(analog ? "MemoDesanalog" : "MemoDesinpd");
    auto *save = f.widget<QPushButton>(analog ? "BtDesanalog" : "BtDesinpd");

    f.chooseRow(list, input);
    QVERIFY(memo->isEnabled());
    QVERIFY(save->isEnabled());
    // A condition of -1 means that the user never chose one, so the radio group is left untouched.
    if (condition >= 0)
        f.click(radio->item(condition));
    // Typed after the condition is chosen, because a change of condition loads that condition's
    // own text over whatever the memo holds.
    f.type(memo, text);
    f.click(save);

    // The settings are asked for again straight after the save, so that the window learns what the
    // controller now holds.
    QCOMPARE(f.pty.readWritten(), written + "setread\r\n");
    QCOMPARE(memo->toPlainText(), QString());
    QVERIFY(!memo->isEnabled());
    QVERIFY(!save->isEnabled());
    // Only the text and the editor's enabled state are reset. The chosen input and condition stay,
    // so the next text for them needs no new choice of condition.
    QCOMPARE(list->currentRow(), input);
    QCOMPARE(radio->itemIndex(), condition);
    QVERIFY(f.dialogs.shown().isEmpty());
}

void ControlTest::emptyMemoComplainsBeforeGuard()
{
    WindowFixture f;
    f.dialogs.answer(false);
    f.showPage(TFormProgram::kPageEvents);
    f.dialogs.take();
    for (const char *name : {"ListBox1", "ListBox2"})
        f.chooseRow(f.widget<QListWidget>(name), 0);
    for (const char *button : {"BtDesanalog", "BtDesinpd"}) {
        f.click(button);
        const auto shown = f.dialogs.take();
        // The message stands alone, with no connect question before it: an empty text is noticed
        // before the guard. The reboot does it the other way round and asks first.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Kind::Message);
        QCOMPARE(shown[0].text, QStringLiteral("Nie wprowadzono tresci."));
        QVERIFY(f.widget<QPushButton>(button)->isEnabled());
    }
    QVERIFY(!f.window->isConnected());
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void ControlTest::clickingTheInputAgainReopensEditor()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    // The port is already open, so showing the page sends the "setread" that comes first in the
    // bytes compared below.
    f.showPage(TFormProgram::kPageEvents);
    auto *list = f.widget<QListWidget>("ListBox2");
    auto *memo = f.widget<QPlainTextEdit>("MemoDesinpd");
    const auto clickInput = [&](int row) { f.chooseRow(list, row); };
    clickInput(2);
    QVERIFY(memo->isEnabled());
    f.type(memo, QStringLiteral("Zalanie"));
    f.click("BtDesinpd");
    QVERIFY(!memo->isEnabled());
    QCOMPARE(f.pty.readWritten(), QByteArray("setread\r\ndesinpd=3:-1:Zalanie\r\nsetread\r\n"));

    // The same input, still selected, opens the editor again on a click.
    clickInput(2);
    // The list's current row did not change, so reacting to row changes alone would leave the
    // editor shut after every save.
    QVERIFY(memo->isEnabled());
    QVERIFY(f.widget<QPushButton>("BtDesinpd")->isEnabled());
}

void ControlTest::conditionShowsItsSettingsField_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("input"); // -1: the analog editor does not look at its list
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("field");
    QTest::addRow("VIN above") << "analog" << -1 << 0 << "VIN_UP";
    QTest::addRow("VIN below") << "analog" << -1 << 1 << "VIN_DOWN";
    for (int input = 0; input < 4; ++input) {
        // Inputs count from 0 and field names from 1, so input 2 with condition 0 expects
        // "INPD3DES_H", and with condition 1 "INPD3DES_L".
        QTest::addRow("INP%dD high", input + 1) << "digital" << input << 0 << QStringLiteral("INPD%1DES_H").arg(input + 1);
        QTest::addRow("INP%dD low", input + 1) << "digital" << input << 1 << QStringLiteral("INPD%1DES_L").arg(input + 1);
    }
}

void ControlTest::conditionShowsItsSettingsField()
{
    QFETCH(QString, editor);
    QFETCH(int, input);
    QFETCH(int, condition);
    QFETCH(QString, field);
    const bool analog = editor == QLatin1String("analog");
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageEvents));
    // Without overrides each field holds its own name, so the memo's text itself tells which field
    // was looked up.
    f.receive(settingsDump({}));
    if (input >= 0)
        f.chooseRow(f.widget<QListWidget>("ListBox2"), input);
    f.click(f.widget<RadioGroup>(analog ? "RadioGroup1" : "RadioGroup2")->item(condition));
    auto *memo = f.widget<QPlainTextEdit>(analog ? "MemoDesanalog" : "MemoDesinpd");
    QCOMPARE(memo->toPlainText(), field);
    // Loading a text does not open the editor: only choosing an input does.
    QCOMPARE(memo->isEnabled(), input >= 0);
    // The texts come from the settings already received; neither choosing an input nor changing
    // the condition asks the controller for anything.
    QCOMPARE(f.pty.readWritten(), QByteArray());
}

void ControlTest::onlyAConditionChangeReloadsTheText()
{
    WindowFixture f;
    QVERIFY(f.openOn(TFormProgram::kPageEvents));
    f.receive(settingsDump({{SettingsField::INPD3DES_H, "Wysoki 3"}, {SettingsField::INPD3DES_L, ""}}));
    auto *list = f.widget<QListWidget>("ListBox2");
    auto *conditions = f.widget<RadioGroup>("RadioGroup2");
    auto *memo = f.widget<QPlainTextEdit>("MemoDesinpd");

    // No input chosen yet: the condition has nothing to show.
    f.click(conditions->item(0));
    QCOMPARE(memo->toPlainText(), QString());
    // Moves the condition away from 0, so that the click on 0 after the input is chosen is a real
    // change. Without this step 0 would already be selected and the text would not load.
    f.click(conditions->item(1));
    f.chooseRow(list, 2);
    f.click(conditions->item(0));
    QCOMPARE(memo->toPlainText(), QStringLiteral("Wysoki 3"));

    // The condition already chosen, or another input, keeps what was typed.
    f.type(memo, QStringLiteral("Zmieniony"));
    f.click(conditions->item(0));
    f.chooseRow(list, 0);
    QCOMPARE(memo->toPlainText(), QStringLiteral("Zmieniony"));
    f.click("BtDesinpd");
    // The command takes its input from the list as it stands when saving: the text was typed for
    // row 2 but goes out for row 0, as "1:0".
    QCOMPARE(f.pty.readWritten(), QByteArray("desinpd=1:0:Zmieniony\r\nsetread\r\n"));

    // A text the controller reported empty is held as one space, and that space is sent back.
    f.chooseRow(list, 2);
    // The save has just cleared the memo and left the condition at 0, so choosing 1 is a change
    // and loads the low text of input 3.
    f.click(conditions->item(1));
    QCOMPARE(memo->toPlainText(), QStringLiteral(" "));
    // The single space is enough to pass the check for an empty text, so no message appears and
    // the command ends in that space.
    f.click("BtDesinpd");
    QCOMPARE(f.pty.readWritten(), QByteArray("desinpd=3:1: \r\nsetread\r\n"));
    QVERIFY(f.dialogs.shown().isEmpty());
}

void ControlTest::statusReplySetsChecksAndSendsNothing()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    auto *outputs = f.widget<CheckGroup>("CheckOUT");
    // Chosen to differ from the reply in items 0, 1, 2 and 4, so the test sees the reply both set
    // checks and clear them.
    setChecks(outputs, "01001");
    QList<QByteArray> fields(kStatusBlock.fieldCount, "0");
    // Field 24 is OUT0 and the other outputs follow in order, so fields 24 and 26 set to "1" give
    // the pattern "10100".
    fields[24] = "1";
    fields[26] = "1";
    f.receive(formatBlock(kStatusBlock, fields));
    QCOMPARE(checkPattern(outputs), QStringLiteral("10100"));
    // Checks set by a reply must not count as clicks. Otherwise each would send a switch command
    // and a new status request, and the answer to that would start it over.
    QCOMPARE(f.pty.readWritten(), QByteArray());
    QVERIFY(f.dialogs.shown().isEmpty());
}

// The test class is declared in this source file rather than in a header, so the code moc makes
// for it has to be included after it.
QTEST_MAIN(ControlTest)
#include "tst_control.moc"
