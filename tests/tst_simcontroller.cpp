// The simulated controller without a pseudo-terminal: commands in, answers out.
#include "controller.h"

#include "core/blocks.h"
#include "shell/consolecommands.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using F = SettingsField;

namespace {

// The fields of one whole block, framed as the program expects it; nothing when it is not.
QList<QByteArray> fieldsOf(const QByteArray &answer, const BlockKind &kind)
{
    // The end mark is four copies of the kind's end character followed by CR LF, six bytes in all.
    const QByteArray end = QByteArray(4, kind.end) + "\r\n";
    // A start character found a second time means two blocks ran together or a field contains it,
    // and both are refused. The empty list then fails the callers' size checks.
    if (!answer.startsWith(kind.start) || !answer.endsWith(end) || answer.count(kind.start) != 1)
        return {};
    // One start byte and the six end bytes are cut away, so a 20-byte answer leaves 13 bytes to
    // split. Empty fields stay in the list, which keeps the later ones at their fixed positions.
    return answer.mid(1, answer.size() - 1 - end.size()).split(kRecordSeparator);
}

QList<QByteArray> statusFields(const Controller &c)
{
    return fieldsOf(c.statusBlock(), kStatusBlock);
}

QByteArray outputsInStatus(const Controller &c)
{
    // Fields 24 to 28 hold the outputs, one digit for each, with output 0 first: "10000" means
    // that output 0 alone is on. A refused block gives an empty string here, which matches none of
    // the expected values.
    return statusFields(c).mid(24, 5).join();
}

} // namespace

TEST(SimController, BlocksAreFramedAsTheProgramReadsThem)
{
    Controller c;
    const QList<QByteArray> dump = fieldsOf(c.feed("setread\r\n"), kSettingsDump);
    ASSERT_EQ(dump.size(), kSettingsFieldCount);
    SettingsRecord record;
    // The dump goes through the program's own record as well, so the loop can compare what the
    // program would read with what the controller holds.
    record.storeDump(dump);
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        const auto field = static_cast<SettingsField>(i);
        EXPECT_FALSE(c.setting(field).isEmpty()) << kSettingsFields[i].name;
        // The width is checked against a size in bytes, not letters: "Kotłownia" has 9 letters but
        // takes 10 bytes in UTF-8.
        EXPECT_LE(c.setting(field).size(), kSettingsFields[i].width) << kSettingsFields[i].name;
        EXPECT_EQ(record.value(field), c.setting(field)) << kSettingsFields[i].name;
    }
    EXPECT_EQ(record.value(F::TIME), "3");
    EXPECT_EQ(record.value(F::GPRSAPN), R"("internet","","")");

    EXPECT_EQ(fieldsOf(c.feed("inpread\r\n"), kStatusBlock).size(), 29);

    // Slots count from 1 and the list from 0, so numbers[2] is slot 3; being empty, it must still
    // take its place in the list.
    const QList<QByteArray> numbers = fieldsOf(c.feed("numread=1\r\n"), kNumberList);
    ASSERT_EQ(numbers.size(), Controller::kNumberSlots);
    EXPECT_EQ(numbers[0], "+48600100200");
    EXPECT_EQ(numbers[2], "");
}

TEST(SimController, EveryLineEndEndsACommand)
{
    Controller c;
    QByteArray answers;
    // The answers come at the first CR, at the LF ending the second piece, at the CR of the third,
    // and at the lone CR after "na" and "me?". The LF left over after a CR must add nothing, or
    // there would be more than four.
    for (QByteArrayView piece : {"name?\r", "\nname?\n", "name?\r\n", "na", "me?", "\r", "\n"})
        answers += c.feed(piece);
    EXPECT_EQ(answers, QByteArray("name=Kotłownia\r\n").repeated(4));
    // A bare line end (a cancelled login box) is not a command.
    EXPECT_EQ(c.feed("\r\n\n\r"), "");
}

// The command is written without its line end, and the stored text must match the dumped field
// byte for byte.
struct SetterCase {
    const char *command;
    F field;
    const char *stored;
};

class SimSetters : public testing::TestWithParam<SetterCase> {};

TEST_P(SimSetters, NextDumpShowsTheChange)
{
    const SetterCase &s = GetParam();
    Controller c;
    EXPECT_EQ(c.feed(QByteArray(s.command) + "\r\n"), "OK\r\n");
    const QList<QByteArray> dump = fieldsOf(c.settingsDump(), kSettingsDump);
    ASSERT_EQ(dump.size(), kSettingsFieldCount);
    EXPECT_EQ(dump[SettingsRecord::index(s.field)], s.stored);
}

// Numbering differs between commands: desinpd counts inputs from 1, while upinpd and downinpd
// count from 0, so upinpd=2 sets the field of input 3. In desanalog and desinpd the text after the
// second colon is kept whole, even with another colon in it. The result "0,1,3" for monitoron=3
// shows that a new controller already monitors 0 and 1 and that the command adds to them.
INSTANTIATE_TEST_SUITE_P(
    All, SimSetters,
    testing::Values(SetterCase{"name=Pompownia Łąka", F::NAME, "Pompownia Łąka"},
                    SetterCase{"code=4321", F::CODE, "4321"}, SetterCase{"pin=0000", F::PIN, "0000"},
                    SetterCase{"pin=", F::PIN, ""}, SetterCase{"httpver=0", F::HTTPVER, "0"},
                    SetterCase{"httpurl=http://a.b/c?x=1", F::HTTPURL, "http://a.b/c?x=1"},
                    SetterCase{"httpautosend=300", F::HTTPAUTOSEND, "300"},
                    SetterCase{R"(gprsapn="plus","u","p")", F::GPRSAPN, R"("plus","u","p")"},
                    SetterCase{"confirm=0", F::CONFIRM, "0"}, SetterCase{"acnumber=4", F::ACNUMBER, "4"},
                    SetterCase{"vinset=12.5", F::VIN_COMPARE, "12.5"},
                    SetterCase{"vinhis=0,5", F::VINHIS, "0,5"}, SetterCase{"vinmon=0", F::VIN_MONITOR, "0"},
                    SetterCase{"inp4con=1", F::INP4CON, "1"}, SetterCase{"adcprint=2", F::ACDPRINT, "2"},
                    SetterCase{"call=on=1,2", F::CALL_FUNCTION, "on=1,2"},
                    SetterCase{"call=reboot=0,2,t3", F::CALL_FUNCTION, "reboot=0,2,t3"},
                    SetterCase{"desanalog=0:1:Niskie napiecie", F::VIN_DOWN, "Niskie napiecie"},
                    SetterCase{"desanalog=0:0:", F::VIN_UP, ""},
                    SetterCase{"desinpd=2:0:Drzwi: otwarte", F::INPD2DES_H, "Drzwi: otwarte"},
                    SetterCase{"desinpd=4:1:Koniec", F::INPD4DES_L, "Koniec"},
                    SetterCase{"upinpd=2", F::INPD3D_UPDOWN, "1"},
                    SetterCase{"downinpd=0,1", F::INPD1D_UPDOWN, "0"},
                    SetterCase{"monitoron=3", F::MONITOR_ONOFF, "0,1,3"},
                    SetterCase{"monitoroff=0,1,2,3", F::MONITOR_ONOFF, ""}));

TEST(SimController, BadCommandsAnswerAnErrorLineAndChangeNothing)
{
    // Several of these sit just outside a range: outputs end at 4, desinpd accepts 1 to 4 and
    // upinpd 0 to 3. An empty value is an error for confirm, although pin accepts one.
    for (const char *command : {"bogus",
                                "name",
                                "httpver=2",
                                "confirm=",
                                "on=5",
                                "off=a",
                                "on=",
                                "reboot=7,t3",
                                "reboot=1,tx",
                                "number=0:+48111",
                                "number=9:+48111",
                                "number=1",
                                "desinpd=0:0:x",
                                "desinpd=5:0:x",
                                "desanalog=0:-1:x",
                                "upinpd=4",
                                "monitoron=",
                                "call=blink=1",
                                "numread=2",
                                "adcprint=4",
                                "xyz?"}) {
        Controller c;
        // The three blocks together are the state to compare. No time is advanced between the two
        // snapshots, so drifting analog values do not disturb the comparison.
        const QByteArray before = c.settingsDump() + c.statusBlock() + c.numberList();
        const QByteArray answer = c.feed(QByteArray(command) + "\r\n");
        EXPECT_TRUE(answer.startsWith("ERROR") && answer.endsWith("\r\n") && answer.count('\n') == 1)
            << command << ": " << answer.constData();
        EXPECT_EQ(c.settingsDump() + c.statusBlock() + c.numberList(), before) << command;
    }
}

TEST(SimController, EveryConsoleButtonAnswersOneLine)
{
    // The commands come from the console's own table, so a button added there is checked here too.
    // A new controller for each keeps one command's effect from reaching the next.
    for (const QuickCommand &q : kQuickCommands) {
        Controller c;
        const QByteArray answer = c.feed(QByteArray(q.command) + "\r\n");
        EXPECT_TRUE(answer.endsWith("\r\n") && answer.count('\n') == 1)
            << q.command << ": " << answer.constData();
        EXPECT_FALSE(answer.startsWith("ERROR")) << q.command << ": " << answer.constData();
    }
    Controller c;
    c.feed("name=Kocioł\r\n");
    EXPECT_EQ(c.feed("name?\r\n"), "name=Kocioł\r\n");
    EXPECT_EQ(c.feed("time?\r\n"), "time=3\r\n");
    EXPECT_EQ(c.feed("outs\r\n"), "OUT0=1 OUT1=0 OUT2=0 OUT3=0 OUT4=0\r\n");
}

TEST(SimController, OutputsFollowOnOffAndReboot)
{
    Controller c;
    EXPECT_EQ(outputsInStatus(c), "10000");
    // Both commands arrive in one feed and run in order: 10000 becomes 10100, then 00100.
    c.feed("on=2\r\noff=0\r\n");
    EXPECT_EQ(outputsInStatus(c), "00100");

    // Listed outputs go off, and come back on when the delay is over.
    c.feed("on=1\r\nreboot=1,2,t2.5\r\n");
    // on=1 made it 01100 before the reboot cleared outputs 1 and 2. The delay of 2.5 s must end at
    // exactly 2500 ms, hence the steps of 2499 ms and 1 ms.
    EXPECT_EQ(outputsInStatus(c), "00000");
    c.advance(2499ms);
    EXPECT_EQ(outputsInStatus(c), "00000");
    c.advance(1ms);
    EXPECT_EQ(outputsInStatus(c), "01100");

    // Without a delay part the default switch-on time applies.
    c.feed("time?\r\nreboot=4\r\n");
    // The default is the TIME setting of 3 s, reached here as 2900 ms plus 100 ms. Output 4 was
    // off before the command, so a reboot ends with the output on whatever its earlier state.
    c.advance(2900ms);
    EXPECT_FALSE(c.output(4));
    c.advance(100ms);
    EXPECT_TRUE(c.output(4));
}

TEST(SimController, NumbersAreKeptBySlot)
{
    Controller c;
    EXPECT_EQ(c.feed("number=3:+48 500 600 700\r\n"), "OK\r\n");
    // A single space is a value like any other: it replaces the number in slot 1 and is not
    // trimmed to nothing. Slot 2 is left alone and keeps its starting number.
    EXPECT_EQ(c.feed("number=1: \r\n"), "OK\r\n");
    const QList<QByteArray> list = fieldsOf(c.feed("numread=1\r\n"), kNumberList);
    ASSERT_EQ(list.size(), Controller::kNumberSlots);
    EXPECT_EQ(list[0], " ");
    EXPECT_EQ(list[1], "+48600300400");
    EXPECT_EQ(list[2], "+48 500 600 700");
}

TEST(SimController, LockedUntilTheRightCode)
{
    // Passing a code starts the controller locked; the other tests pass none and can send commands
    // at once.
    Controller c(QByteArray("9876"));
    EXPECT_TRUE(c.isLocked());
    EXPECT_EQ(c.setting(F::CODE), "9876");
    EXPECT_EQ(c.feed("setread\r\n"), "----");
    EXPECT_EQ(c.feed("\r\n"), ""); // a cancelled login box
    EXPECT_EQ(c.feed("1234\r\n"), "----");
    // While locked, a line that is not the code gets the prompt again, even if it is a valid
    // command.
    EXPECT_EQ(c.feed("inpread\r\n"), kLoginPrompt);
    EXPECT_EQ(c.advance(10s), "");
    EXPECT_EQ(c.feed("9876\r\n"), "LOGIN OK\r\n");
    EXPECT_FALSE(c.isLocked());
    EXPECT_EQ(c.feed("setread\r\n"), c.settingsDump());

    // A new code counts from the next login; a restart asks for it again.
    c.feed("code=5555\r\n");
    // The restart is still accepted and answered after the code change, and the lock closes behind
    // that answer. From then on the old code is refused.
    EXPECT_EQ(c.feed("restart\r\n"), "restart\r\n");
    EXPECT_EQ(c.feed("name?\r\n"), "----");
    EXPECT_EQ(c.feed("9876\r\n"), "----");
    EXPECT_EQ(c.feed("5555\r\n"), "LOGIN OK\r\n");
}

TEST(SimController, FactoryReset)
{
    Controller c;
    c.feed("name=X\r\nnumber=5:+48999\r\n");
    // settingsreset=1 merely sets a flag that the restart acts on, so the order of the commands in
    // this feed matters.
    c.feed("settingsreset=1\r\nsettingsreset=0\r\nrestart\r\n");
    EXPECT_EQ(c.setting(F::NAME), "X"); // the flag was cleared again before the restart
    c.feed("settingsreset=1\r\nrestart\r\n");
    EXPECT_EQ(c.setting(F::NAME), "Kotłownia");
    EXPECT_EQ(c.number(5), "");
    c.feed("name=Y\r\n");
    // Without a value the reset happens at once, with no restart needed.
    EXPECT_EQ(c.feed("settingsreset\r\n"), "OK\r\n");
    EXPECT_EQ(c.setting(F::NAME), "Kotłownia");
}

TEST(SimController, AnalogValuesDriftSlowlyWithinRange)
{
    Controller c;
    const QList<QByteArray> start = statusFields(c);
    double largestVinStep = 0;
    double previousVin = start[5].toDouble();
    for (int second = 0; second < 120; ++second) {
        c.advance(1s);
        const QList<QByteArray> now = statusFields(c);
        // This must stop the test before now[5] is read, since a refused block gives an empty
        // list.
        ASSERT_EQ(now.size(), 29);
        const double vin = now[5].toDouble();
        largestVinStep = std::max(largestVinStep, std::abs(vin - previousVin));
        previousVin = vin;
        EXPECT_GE(vin, 11.6);
        EXPECT_LE(vin, 12.9);
        EXPECT_EQ(now.mid(20), start.mid(20)); // inputs and outputs stay put
    }
    // Without this check, values that never moved would pass the range and step limits.
    EXPECT_NE(statusFields(c).mid(0, 20), start.mid(0, 20));
    // The limit applies to the change within one second: 12.30 to 12.34 passes, 12.30 to 12.40
    // does not.
    EXPECT_LE(largestVinStep, 0.05);
}

TEST(SimController, AdcPrintPrintsEveryTwoSeconds)
{
    Controller c;
    EXPECT_EQ(c.advance(5s), "");
    c.feed("adcprint=1\r\n");
    // The two seconds count from the command, not from the start of the controller. Counted from
    // the start, a line would fall due at 6 s, which is within this wait.
    EXPECT_EQ(c.advance(1900ms), "");
    const QByteArray printed = c.advance(100ms);
    EXPECT_TRUE(printed.startsWith("VIN=") && printed.endsWith("\r\n")) << printed.constData();
    // One long advance returns the lines of all periods that ended in it, here two.
    EXPECT_EQ(c.advance(4s).count('\n'), 2);
    c.feed("adcprint=0\r\n");
    EXPECT_EQ(c.advance(10s), "");
}
