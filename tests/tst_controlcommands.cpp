// Commands of the output controls and the event page, composed without a window.
#include "core/controlcommands.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {
// The case tables write check states as 1 and 0 to keep their rows short. Any non-zero number
// becomes true, and its position in the list is the zero-based index of the output or input, so
// {0, 1, 0} means that only index 1 is checked.
QList<bool> checks(std::initializer_list<int> states)
{
    QList<bool> result;
    for (const int state : states)
        result.append(state != 0);
    return result;
}
} // namespace

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace beside QByteArray. In the unnamed namespace above it would not be found, and failed
// comparisons would fall back on generic printing.
void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

TEST(OutputSwitch, OnForCheckedOffForUnchecked)
{
    EXPECT_EQ(outputSwitchCommand(2, true), "on=2");
    EXPECT_EQ(outputSwitchCommand(0, false), "off=0");
    EXPECT_EQ(outputSwitchCommand(4, false), "off=4");
}

// The delay is text, not a number, because it goes into the command as typed. An empty optional in
// command means that no command may be built.
struct RebootCase {
    const char *name;
    QList<bool> outputs;
    QString delay;
    std::optional<QByteArray> command;
};

class Reboot : public testing::TestWithParam<RebootCase> {};

TEST_P(Reboot, ListsCheckedOutputsThenDelayAsTyped)
{
    // An empty optional equals only another empty one, so with nothing checked a bare "reboot=t3"
    // fails here just as any other text would.
    EXPECT_EQ(rebootCommand(GetParam().outputs, GetParam().delay), GetParam().command);
}

// In the first row positions 1 and 3 are set and the delay is "3", which gives "reboot=1,3,t3". An
// empty delay drops the whole t part with its comma. The row names become test names, so they must
// be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Examples, Reboot,
    testing::Values(RebootCase{"out1_out3", checks({0, 1, 0, 1, 0}), "3", "reboot=1,3,t3"},
                    RebootCase{"out4_no_delay", checks({0, 0, 0, 0, 1}), "", "reboot=4"},
                    RebootCase{"all", checks({1, 1, 1, 1, 1}), "10", "reboot=0,1,2,3,4,t10"},
                    RebootCase{"out0", checks({1, 0, 0, 0, 0}), "3", "reboot=0,t3"},
                    RebootCase{"out0_out4_no_delay", checks({1, 0, 0, 0, 1}), "", "reboot=0,4"},
                    RebootCase{"decimal_delay", checks({0, 1, 0, 0, 0}), "2.5", "reboot=1,t2.5"},
                    RebootCase{"delay_with_letters_and_spaces", checks({0, 0, 1, 0, 0}), " 5 s", "reboot=2,t 5 s"},
                    RebootCase{"none_checked", checks({0, 0, 0, 0, 0}), "3", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimpleCommands, FixedWordsAndValuesAsTyped)
{
    EXPECT_EQ(pulseCounterCommand(true), "inp4con=1");
    EXPECT_EQ(pulseCounterCommand(false), "inp4con=0");
    EXPECT_EQ(vinMonitorCommand(true), "vinmon=1");
    EXPECT_EQ(vinMonitorCommand(false), "vinmon=0");
    EXPECT_EQ(vinThresholdCommand("12"), "vinset=12");
    // Unlike the reboot delay, an empty value keeps its place: the word and the equals sign still
    // go out.
    EXPECT_EQ(vinThresholdCommand(""), "vinset=");
    EXPECT_EQ(vinHysteresisCommand("0,5"), "vinhis=0,5");
    EXPECT_EQ(vinHysteresisCommand(" 1 V"), "vinhis= 1 V");
}

TEST(NotificationCommands, IndexesAndTextAsHeld)
{
    EXPECT_EQ(analogNotificationCommand(0, 1, "Niskie napiecie"), "desanalog=0:1:Niskie napiecie");
    // Digital inputs are counted from 0 in the call and from 1 in the command, so input 1 goes out
    // as 2. The analog index above goes out unchanged, and so does the condition in both.
    EXPECT_EQ(digitalNotificationCommand(1, 1, "Drzwi otwarte"), "desinpd=2:1:Drzwi otwarte");
    EXPECT_EQ(digitalNotificationCommand(0, 0, "a"), "desinpd=1:0:a");
    EXPECT_EQ(digitalNotificationCommand(3, 0, "a"), "desinpd=4:0:a");
    // No condition ever chosen: the radio group's -1 goes out as it is.
    EXPECT_EQ(analogNotificationCommand(0, -1, "x"), "desanalog=0:-1:x");
    // Spaces, colons, line breaks and Polish letters are neither trimmed nor escaped.
    EXPECT_EQ(analogNotificationCommand(0, 0, "   "), "desanalog=0:0:   ");
    EXPECT_EQ(digitalNotificationCommand(2, 0, "a:b\nc "), "desinpd=3:0:a:b\nc ");
    EXPECT_EQ(digitalNotificationCommand(2, 1, QStringLiteral("Zażółć")), "desinpd=3:1:Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87");
    // At 150 characters the text still goes out whole; the builder does not shorten it.
    const QString longText(150, QLatin1Char('x'));
    EXPECT_EQ(analogNotificationCommand(0, 0, longText), "desanalog=0:0:" + longText.toUtf8());
}

TEST(NotificationFields, EachInputAndConditionHasItsField)
{
    EXPECT_EQ(analogNotificationField(0), SettingsField::VIN_UP);
    EXPECT_EQ(analogNotificationField(1), SettingsField::VIN_DOWN);
    EXPECT_EQ(analogNotificationField(-1), std::nullopt);
    EXPECT_EQ(analogNotificationField(2), std::nullopt);

    // The row is the zero-based input and the column the condition, 0 for the _H field and 1 for
    // the _L one. Input 1 with condition 0 is therefore INPD2DES_H, the field counting from 1.
    const SettingsField expected[4][2] = {
        {SettingsField::INPD1DES_H, SettingsField::INPD1DES_L},
        {SettingsField::INPD2DES_H, SettingsField::INPD2DES_L},
        {SettingsField::INPD3DES_H, SettingsField::INPD3DES_L},
        {SettingsField::INPD4DES_H, SettingsField::INPD4DES_L},
    };
    for (int input = 0; input < 4; ++input) {
        for (int condition = 0; condition < 2; ++condition)
            EXPECT_EQ(digitalNotificationField(input, condition), expected[input][condition]) << input << condition;
    }
    // Each index is tried just outside its range while the other is valid, so both bounds are
    // checked separately.
    EXPECT_EQ(digitalNotificationField(-1, 0), std::nullopt);
    EXPECT_EQ(digitalNotificationField(4, 0), std::nullopt);
    EXPECT_EQ(digitalNotificationField(0, -1), std::nullopt);
    EXPECT_EQ(digitalNotificationField(0, 2), std::nullopt);
}

// The same check states feed two command builders, whose expected lists are levels and monitoring.
// The field named checks hides the helper function only inside this struct; the tables below still
// call the helper.
struct PairCase {
    const char *name;
    QList<bool> checks;
    QByteArrayList levels;
    QByteArrayList monitoring;
};

class CheckedPair : public testing::TestWithParam<PairCase> {};

TEST_P(CheckedPair, CheckedFirstAndNoEmptyList)
{
    EXPECT_EQ(inputPolarityCommands(GetParam().checks), GetParam().levels);
    EXPECT_EQ(inputMonitoringCommands(GetParam().checks), GetParam().monitoring);
}

// States {1, 0, 1, 0} split into checked 0,2 and unchecked 1,3, hence two commands, the checked
// one first. With all four checked the unchecked group is empty and its command is left out,
// rather than sent with nothing after the equals sign.
INSTANTIATE_TEST_SUITE_P(
    Examples, CheckedPair,
    testing::Values(PairCase{"inp1_inp3", checks({1, 0, 1, 0}), {"upinpd=0,2", "downinpd=1,3"},
                             {"monitoron=0,2", "monitoroff=1,3"}},
                    PairCase{"all", checks({1, 1, 1, 1}), {"upinpd=0,1,2,3"}, {"monitoron=0,1,2,3"}},
                    PairCase{"none", checks({0, 0, 0, 0}), {"downinpd=0,1,2,3"}, {"monitoroff=0,1,2,3"}},
                    PairCase{"inp4_only", checks({0, 0, 0, 1}), {"upinpd=3", "downinpd=0,1,2"},
                             {"monitoron=3", "monitoroff=0,1,2"}},
                    PairCase{"inp1_only", checks({1, 0, 0, 0}), {"upinpd=0", "downinpd=1,2,3"},
                             {"monitoron=0", "monitoroff=1,2,3"}}),
    [](const auto &info) { return std::string(info.param.name); });
