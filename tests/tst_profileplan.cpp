// The profile engine without a line: the stored forms it can write again, the plan it makes from
// the controller's settings, a profile and the user's ticks, and the value check that refuses a
// whole profile.
#include "controller.h"
#include "core/replyinterpreter.h"
#include "profile/profileplan.h"
#include "profile/profileverdict.h"
#include "profile/profiletexts.h"
#include "profile/storedforms.h"

#include <gtest/gtest.h>

using F = SettingsField;

namespace {
// Builds a controller's settings and a profile, lets makeProfilePlan compare them and checks what
// it decides for each field: an action, the commands and a reason. The settings come from the
// simulated controller's own dump, with() changes single values in a copy, and the last argument
// of makeProfilePlan lists the ticked fields. allCommands joins the ordinary commands and the
// separate code command, so a test can check the whole output or that there is none. Tables of
// cases cover stored forms, ticks and refused values; single tests cover rules that span several
// fields.
SettingsRecord simulatorSettings()
{
    const QList<Reply> replies = ReplyInterpreter().read(Controller().settingsDump());
    SettingsRecord record;
    // value(0) gives a default Reply when the dump yields none, where at(0) would be out of range.
    record.storeDump(replies.value(0).fields);
    return record;
}

// Takes the record by value, so the caller's stays as it was. Pairs are stored in order and the
// last one for a field wins, which the refusal cases rely on.
SettingsRecord with(SettingsRecord record, std::initializer_list<std::pair<F, QByteArray>> values)
{
    for (const auto &[field, value] : values)
        record.store(field, value);
    return record;
}

QByteArrayList allCommands(const ProfilePlan &plan)
{
    QByteArrayList result;
    for (const PlannedCommand &c : plan.sendingOrder())
        result.append(c.command.text());
    return result;
}
} // namespace

// Each stored form the commands write, and forms that are not: the command composed from what was
// read, or nothing.
struct StoredFormCase {
    const char *name;
    F field;
    // The value as a profile holds it, in the form the controller reports rather than the form a
    // command takes; the two can differ, as 1.1 and httpver=1 do.
    QByteArray stored;
    QByteArrayList commands; // empty: not writable
};

class StoredForms : public ::testing::TestWithParam<StoredFormCase> {};

TEST_P(StoredForms, BecomeTheirCommandsOrNothing)
{
    const StoredFormCase &c = GetParam();
    const SettingsRecord current = with(simulatorSettings(), {{c.field, "zzz"}});
    const ProfilePlan plan = makeProfilePlan(current, with(current, {{c.field, c.stored}}), {c.field});
    const FieldPlan &fp = plan.field(c.field);
    if (c.commands.isEmpty()) {
        EXPECT_EQ(fp.action, FieldAction::NotWritable);
        EXPECT_TRUE(fp.commands.isEmpty());
        EXPECT_FALSE(fp.reason.isEmpty());
    } else {
        EXPECT_EQ(fp.action, FieldAction::Write) << fp.reason.toStdString();
        EXPECT_EQ(commandTexts(fp.commands), c.commands);
    }
}

// What no command carries fails the write unless it is the unit's own (its firmware version) or
// the user leaves it out knowingly; a skip does not stop a field that can be written.
TEST(Unportable, FieldsAreToldAndMayBeSkipped)
{
    const SettingsRecord current = simulatorSettings();
    const SettingsRecord profile =
        with(current, {{F::VERSION, "Vardex3 HW 3.2 FW 2.09"}, {F::TIME, "5"}, {F::HTTPURL, "http://inny/"}});
    const ProfilePlan told = makeProfilePlan(current, profile, {});
    EXPECT_EQ(told.field(F::VERSION).action, FieldAction::Skipped);
    EXPECT_EQ(told.unportableFields(), QList<F>{F::TIME});

    const ProfilePlan skipped = makeProfilePlan(current, profile, {}, {.fields = {F::TIME, F::HTTPURL}});
    EXPECT_EQ(skipped.field(F::TIME).action, FieldAction::Skipped);
    EXPECT_TRUE(skipped.field(F::TIME).skippedOnRequest);
    EXPECT_EQ(skipped.field(F::HTTPURL).action, FieldAction::Write);
    EXPECT_TRUE(skipped.unportableFields().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredForms,
    ::testing::Values(
        StoredFormCase{"ConfirmOn", F::CONFIRM, "1", {"confirm=1"}},
        StoredFormCase{"ConfirmOff", F::CONFIRM, "0", {"confirm=0"}},
        StoredFormCase{"ConfirmWord", F::CONFIRM, "on", {}},
        StoredFormCase{"ConfirmPadded", F::CONFIRM, "1 ", {}},
        StoredFormCase{"VinMonitor", F::VIN_MONITOR, "0", {"vinmon=0"}},
        StoredFormCase{"PulseCounter", F::INP4CON, "1", {"inp4con=1"}},
        StoredFormCase{"HttpVersionDigit", F::HTTPVER, "0", {"httpver=0"}},
        StoredFormCase{"HttpVersionName", F::HTTPVER, "1.1", {"httpver=1"}},
        StoredFormCase{"HttpVersionUnknown", F::HTTPVER, "2", {}},
        StoredFormCase{"PrintModeOff", F::ACDPRINT, "0", {"adcprint=0"}},
        StoredFormCase{"PrintModeSensors", F::ACDPRINT, "3", {"adcprint=3"}},
        StoredFormCase{"PrintModeUnknown", F::ACDPRINT, "4", {}},
        StoredFormCase{"MonitoringSome", F::MONITOR_ONOFF, "0,2", {"monitoron=0,2", "monitoroff=1,3"}},
        StoredFormCase{"MonitoringAll", F::MONITOR_ONOFF, "0,1,2,3", {"monitoron=0,1,2,3"}},
        StoredFormCase{"MonitoringUnordered", F::MONITOR_ONOFF, "2,0", {}},
        StoredFormCase{"MonitoringTwice", F::MONITOR_ONOFF, "1,1", {}},
        StoredFormCase{"MonitoringOutOfRange", F::MONITOR_ONOFF, "4", {}},
        StoredFormCase{"MonitoringSpaced", F::MONITOR_ONOFF, "0, 2", {}},
        StoredFormCase{"CallReboot", F::CALL_FUNCTION, "reboot=0,2,t3", {"call=reboot=0,2,t3"}},
        StoredFormCase{"CallRebootWithWord", F::CALL_FUNCTION, "call=reboot=1,t2.5", {"call=reboot=1,t2.5"}},
        StoredFormCase{"CallOn", F::CALL_FUNCTION, "on=4", {"call=on=4"}},
        StoredFormCase{"CallOff", F::CALL_FUNCTION, "off=0,1,2,3,4", {"call=off=0,1,2,3,4"}},
        StoredFormCase{"CallRebootWithoutDelay", F::CALL_FUNCTION, "reboot=0", {}},
        StoredFormCase{"CallRebootEmptyDelay", F::CALL_FUNCTION, "reboot=0,t", {}},
        StoredFormCase{"CallNoOutputs", F::CALL_FUNCTION, "on=", {}},
        StoredFormCase{"CallOutputSix", F::CALL_FUNCTION, "off=6", {}},
        StoredFormCase{"CallUnknownReaction", F::CALL_FUNCTION, "toggle=1", {}},
        StoredFormCase{"GprsApnOnly", F::GPRSAPN, R"("internet","","")", {R"(gprsapn="internet","","")"}},
        StoredFormCase{"GprsFull", F::GPRSAPN, R"("apn.x","u,1","p")", {R"(gprsapn="apn.x","u,1","p")"}},
        StoredFormCase{"GprsTwoPieces", F::GPRSAPN, R"("internet","")", {}},
        // Cut at 30 bytes: the closing quote is gone.
        StoredFormCase{"GprsCut", F::GPRSAPN, R"("internet.example.pl","user",)", {}},
        StoredFormCase{"GprsUnquoted", F::GPRSAPN, "internet,,", {}},
        StoredFormCase{"Url", F::HTTPURL, "http://h/x?a=1", {"httpurl=http://h/x?a=1"}},
        StoredFormCase{"UrlEmpty", F::HTTPURL, "", {"httpurl="}},
        StoredFormCase{"NameEmpty", F::NAME, " ", {}},
        StoredFormCase{"TextEmpty", F::INPD2DES_L, " ", {}},
        StoredFormCase{"DigitalText", F::INPD2DES_L, "Drzwi: otwarte", {"desinpd=2:1:Drzwi: otwarte"}},
        StoredFormCase{"AnalogText", F::VIN_DOWN, "Niskie", {"desanalog=0:1:Niskie"}},
        StoredFormCase{"TextFullWidth", F::VIN_UP, QByteArray(100, 'a'), {}},
        StoredFormCase{"TextNotUtf8", F::VIN_UP, "\xff\xfe", {}},
        StoredFormCase{"Threshold", F::VIN_COMPARE, "11,5", {"vinset=11,5"}},
        StoredFormCase{"Hysteresis", F::VINHIS, "0.5", {"vinhis=0.5"}},
        StoredFormCase{"Period", F::HTTPAUTOSEND, "0", {"httpautosend=0"}},
        StoredFormCase{"Count", F::ACNUMBER, "4", {"acnumber=4"}},
        StoredFormCase{"Pin", F::PIN, "0000", {"pin=0000"}},
        StoredFormCase{"NoCommandTime", F::TIME, "5", {}},
        StoredFormCase{"NoCommandRemounts", F::REMOUNTS, "0", {}},
        StoredFormCase{"NoCommandDebug", F::DEBUGMODEM, "1", {}},
        StoredFormCase{"NoCommandAnalogText", F::INP2ADES_UP, "x", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProfilePlan, EqualFieldsAreUnchangedAndAnIdenticalProfileWritesNothing)
{
    const SettingsRecord settings = simulatorSettings();
    // The same record stands on both sides. The ticks show that choosing a field does not force a
    // write when its value is already there.
    const ProfilePlan plan = makeProfilePlan(settings, settings, {F::NAME, F::CODE, F::PIN, F::INP4CON});
    // The plan has an entry for each settings field, not only for those that differ.
    ASSERT_EQ(plan.fields.size(), kSettingsFieldCount);
    // This includes fields without a command, such as VERSION: equality is decided before whether
    // a field can be written.
    for (const FieldPlan &fp : plan.fields)
        EXPECT_EQ(fp.action, FieldAction::Unchanged) << kSettingsFields[SettingsRecord::index(fp.field)].name;
    EXPECT_TRUE(allCommands(plan).isEmpty());
    EXPECT_FALSE(plan.isRefused());
}

// Individual fields are each controller's own, opt-in ones do more than set a value: none is
// written unless ticked for this write, and the reason is said either way.
struct ChoiceCase {
    const char *name;
    F field;
    // Must differ from the "9" that the test stores as the current value, or there would be
    // nothing to write.
    QByteArray wanted;
    // The kind expected for this field with this value; the value matters too, as the two ACDPRINT
    // cases show.
    FieldChoice choice;
};

class Choices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choices, AreWrittenOnlyWhenTicked)
{
    const ChoiceCase &c = GetParam();
    // "9" need not be a form that can be written: only the profile's value goes into a command.
    const SettingsRecord current = with(simulatorSettings(), {{c.field, "9"}});
    const SettingsRecord profile = with(current, {{c.field, c.wanted}});
    // The two plans differ only in the tick, so any difference in the action comes from it.
    const FieldPlan untickedPlan = makeProfilePlan(current, profile, {}).field(c.field);
    const FieldPlan tickedPlan = makeProfilePlan(current, profile, {c.field}).field(c.field);
    EXPECT_EQ(untickedPlan.choice, c.choice);
    // Such a field is written without being asked for, so the ticked plan has nothing more to
    // show.
    if (c.choice == FieldChoice::Always) {
        EXPECT_EQ(untickedPlan.action, FieldAction::Write);
        return;
    }
    EXPECT_EQ(untickedPlan.action, FieldAction::Skipped);
    EXPECT_FALSE(untickedPlan.reason.isEmpty());
    EXPECT_EQ(tickedPlan.action, FieldAction::Write);
    EXPECT_TRUE(tickedPlan.chosen);
}

// ACDPRINT appears twice: turning printing on with "2" needs a tick, turning it off with "0" does
// not.
INSTANTIATE_TEST_SUITE_P(Cases, Choices,
                         ::testing::Values(ChoiceCase{"Name", F::NAME, "Garaż", FieldChoice::Individual},
                                           ChoiceCase{"Code", F::CODE, "9876", FieldChoice::Individual},
                                           ChoiceCase{"Pin", F::PIN, "2222", FieldChoice::Individual},
                                           ChoiceCase{"CounterOn", F::INP4CON, "1", FieldChoice::OptIn},
                                           ChoiceCase{"PrintingOn", F::ACDPRINT, "2", FieldChoice::OptIn},
                                           ChoiceCase{"PrintingOff", F::ACDPRINT, "0", FieldChoice::Always}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ProfilePlan, CounterResetSaysItResetsTheCounter)
{
    SettingsRecord current = with(simulatorSettings(), {{F::INP4CON, "1"}});
    // Going from 1 to 0 without a tick: the field is skipped, and the reason must name this side
    // effect, not just say that a tick is needed.
    const FieldPlan fp = makeProfilePlan(current, with(current, {{F::INP4CON, "0"}}), {}).field(F::INP4CON);
    EXPECT_EQ(fp.action, FieldAction::Skipped);
    EXPECT_TRUE(fp.reason.contains(QStringLiteral("zeruje licznik"))) << fp.reason.toStdString();
}

// The four active levels go out as one pair for all four inputs: all or nothing.
TEST(ProfilePlan, ActiveLevelsAreOneGroupWrittenWhole)
{
    const SettingsRecord current = with(simulatorSettings(), {{F::INPD1D_UPDOWN, "1"},
                                                              {F::INPD2D_UPDOWN, "1"},
                                                              {F::INPD3D_UPDOWN, "0"},
                                                              {F::INPD4D_UPDOWN, "1"}});
    const ProfilePlan plan = makeProfilePlan(current, with(current, {{F::INPD3D_UPDOWN, "1"}, {F::INPD4D_UPDOWN, "0"}}), {});
    for (F f : {F::INPD1D_UPDOWN, F::INPD2D_UPDOWN, F::INPD3D_UPDOWN, F::INPD4D_UPDOWN}) {
        EXPECT_EQ(plan.field(f).action, FieldAction::Write);
        EXPECT_EQ(commandTexts(plan.field(f).commands), QByteArrayList({"upinpd=0,1,2", "downinpd=3"}));
    }
    // The pair goes out once, not once per input.
    EXPECT_EQ(allCommands(plan), QByteArrayList({"upinpd=0,1,2", "downinpd=3"}));

    // One level in an unknown form: the group stays as it is; the others that differ say why.
    const ProfilePlan unknown =
        makeProfilePlan(current, with(current, {{F::INPD1D_UPDOWN, "high"}, {F::INPD4D_UPDOWN, "0"}}), {});
    EXPECT_EQ(unknown.field(F::INPD1D_UPDOWN).action, FieldAction::NotWritable);
    EXPECT_EQ(unknown.field(F::INPD4D_UPDOWN).action, FieldAction::NotWritable);
    EXPECT_TRUE(unknown.field(F::INPD4D_UPDOWN).reason.contains(QStringLiteral("INPD1D_UPDOWN")));
    EXPECT_EQ(unknown.field(F::INPD2D_UPDOWN).action, FieldAction::Unchanged);
    EXPECT_TRUE(allCommands(unknown).isEmpty());
}

// A profile is outside input: one value that may not go into its command refuses the whole
// profile, naming the field and the character, and nothing is planned for writing.
struct RefusalCase {
    const char *name;
    F field;
    QByteArray value;
    // The first forbidden character in the value: for "A\r\nrestart" that is the carriage return,
    // not the line feed after it.
    char character;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, RefuseTheWholeProfile)
{
    const RefusalCase &c = GetParam();
    const SettingsRecord current = simulatorSettings();
    // The two valid changes would be written if only the bad field were dropped, so they prove
    // that the whole profile is refused. The bad value comes last and so replaces the valid URL
    // when the case is about HTTPURL itself.
    const SettingsRecord profile =
        with(current, {{F::HTTPURL, "http://other/"}, {F::VIN_COMPARE, "12.0"}, {c.field, c.value}});
    // The individual fields are ticked, so a bad name is a value the user did choose to write.
    const ProfilePlan plan = makeProfilePlan(current, profile, {F::NAME, F::CODE, F::PIN});
    // Stops here if there is no refusal, as the next lines dereference it.
    ASSERT_TRUE(plan.isRefused());
    EXPECT_EQ(plan.refusal->field, c.field);
    EXPECT_EQ(plan.refusal->character, c.character);
    EXPECT_TRUE(plan.refusal->message.contains(QLatin1String(kSettingsFields[SettingsRecord::index(c.field)].name)))
        << plan.refusal->message.toStdString();
    EXPECT_TRUE(allCommands(plan).isEmpty());
    // Besides the commands, the list of fields to be written must be empty too.
    EXPECT_TRUE(plan.writtenFields().isEmpty());
}

// Commands end with a line end, so "A\r\nrestart" as a name would put a second command on the
// line. The URL gives its length, 10, because a QByteArray made from a plain literal would stop at
// the NUL and lose the character under test. A single forbidden character inside a quoted GPRS
// value or a call reaction refuses the profile just as it does in plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(RefusalCase{"NameWithLineEnd", F::NAME, "A\r\nrestart", '\r'},
                      RefusalCase{"UrlWithNul", F::HTTPURL, QByteArray("http://a\0b", 10), '\0'},
                      RefusalCase{"TextWithLineFeed", F::INPD1DES_H, "x\nsettingsreset", '\n'},
                      RefusalCase{"PasswordWithCarriageReturn", F::GPRSAPN, "\"a\",\"b\",\"c\rd\"", '\r'},
                      RefusalCase{"CallWithCarriageReturn", F::CALL_FUNCTION, "on=1\rrestart", '\r'},
                      RefusalCase{"NameWithEscape", F::NAME, "A\x1b[2J", '\x1b'},
                      // Kept by the controller, it would cut the settings when read back.
                      RefusalCase{"TextWithEndMarker", F::VIN_UP, "a####b", '#'}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProfilePlan, CodeGoesLastAndSecretsAreMaskedInWhatIsShown)
{
    const SettingsRecord current = simulatorSettings();
    const SettingsRecord profile = with(current, {{F::CODE, "4321"},
                                                  {F::PIN, "9999"},
                                                  {F::ACNUMBER, "3"},
                                                  {F::GPRSAPN, R"("plus","jan","tajne")"},
                                                  {F::HTTPURL, "http://x/"}});
    const ProfilePlan plan = makeProfilePlan(current, profile, {F::CODE, F::PIN});
    QByteArrayList texts;
    QStringList shown;
    for (const PlannedCommand &c : plan.commands()) {
        texts.append(c.command.text());
        shown.append(c.shown());
    }
    EXPECT_EQ(texts, QByteArrayList({"pin=9999", "acnumber=3", R"(gprsapn="plus","jan","tajne")", "httpurl=http://x/"}));
    EXPECT_EQ(shown, QStringList({QStringLiteral("pin=●●●●●●"), QStringLiteral("acnumber=3"),
                                  QStringLiteral(R"(gprsapn="plus","jan","●●●●●●")"), QStringLiteral("httpurl=http://x/")}));
    ASSERT_TRUE(plan.codeCommand());
    EXPECT_EQ(plan.codeCommand()->command.text(), "code=4321");
    EXPECT_EQ(plan.codeCommand()->shown(), QStringLiteral("code=●●●●●●"));
}

// A profile without its secrets leaves the unit's own: nothing written for them even when ticked,
// nothing failed for them, and the preview says so.
TEST(ProfilePlan, SecretsNotCarriedAreLeftToTheUnit)
{
    const SettingsRecord current = simulatorSettings();
    const SettingsRecord profile = with(current, {{F::CODE, ""}, {F::PIN, ""}, {F::GPRSAPN, ""}, {F::ACNUMBER, "3"}});
    const QList<SettingsField> notCarried{F::CODE, F::PIN, F::GPRSAPN};
    const ProfilePlan plan = makeProfilePlan(current, profile, {F::CODE, F::PIN}, {}, notCarried);
    EXPECT_FALSE(plan.isRefused());
    for (const SettingsField f : notCarried) {
        EXPECT_EQ(plan.field(f).action, FieldAction::Skipped) << settingsField(f).name;
        EXPECT_TRUE(plan.field(f).notCarried);
        EXPECT_EQ(plan.field(f).wanted, current.value(f));
    }
    EXPECT_EQ(allCommands(plan), QByteArrayList({"acnumber=3"}));
    EXPECT_FALSE(plan.codeCommand());
    EXPECT_TRUE(plan.unportableFields().isEmpty());
    EXPECT_TRUE(planText(plan).contains(
        QStringLiteral("Profil nie zawiera pól CODE, PIN, GPRSAPN: zostają wartości urządzenia.")));
}

// Whatever the profile holds, the plan never composes a command that resets, restarts or
// upgrades the controller.
TEST(ProfilePlan, NeverResetsRestartsOrUpgrades)
{
    const SettingsRecord current = simulatorSettings();
    SettingsRecord profile;
    // Besides bare command words, the list has forms that some field accepts: "reboot=0,t1" and
    // "on=0" as a call reaction, "1" as a switch and the quoted triple as GPRS values. With those
    // the plan has something to compose.
    const QByteArrayList hostile = {"settingsreset", "restart", "upgrade", "reboot=0,t1", "on=0", "1",
                                    "\"settingsreset\",\"\",\"\""};
    for (const QByteArray &value : hostile) {
        // Each round stores the same value in all fields, overwriting the round before, so a value
        // also lands where its form does not belong.
        for (int i = 0; i < kSettingsFieldCount; ++i)
            profile.store(static_cast<F>(i), value);
        // Ticks the fields that the choice cases above list as individual or opt-in, so they are
        // not left out as skipped.
        const ProfilePlan plan = makeProfilePlan(current, profile, {F::NAME, F::CODE, F::PIN, F::INP4CON, F::ACDPRINT});
        for (const QByteArray &command : allCommands(plan)) {
            const QByteArray word = command.left(command.indexOf('='));
            EXPECT_NE(word, "settingsreset");
            EXPECT_NE(word, "restart");
            EXPECT_NE(word, "upgrade");
        }
    }
}

// The number list slot by slot: the page's own command for a slot that differs, a blank written as
// the list shows it, a slot the controller lacks not writable, a slot the profile lacks left alone,
// and a number that may not go into its command refusing the whole plan.
TEST(ProfilePlan, NumberListPlannedSlotBySlot)
{
    const SettingsRecord settings = Controller().settings();
    ProfilePlan plan = makeProfilePlan(settings, settings, {});
    EXPECT_FALSE(plan.numbersCarried);
    planNumbers(plan, {"+48600100200", "+48600300400", " ", ""}, {"+48600100200", " ", "+48 3", "", "+48 5"}, {3});
    ASSERT_EQ(plan.numbers.size(), 5);
    const FieldAction expected[] = {FieldAction::Unchanged, FieldAction::Write, FieldAction::Write,
                                    FieldAction::Unchanged, FieldAction::NotWritable};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(plan.numbers[i].action, expected[i]) << "slot " << i + 1;
    EXPECT_TRUE(plan.numbers[2].chosen);
    EXPECT_FALSE(plan.numbers[1].chosen);
    QByteArrayList sent;
    for (const PlannedCommand &c : plan.sendingOrder())
        sent.append(c.command.text());
    EXPECT_EQ(sent, (QByteArrayList{"number=2: ", "number=3:+48 3"}));
    EXPECT_EQ(plan.sendingOrder().last().slot, 3);
    EXPECT_EQ(plan.writtenSlots(), (QList<int>{2, 3}));

    planNumbers(plan, {"1", "2", "3"}, {"1"});
    EXPECT_EQ(plan.numbers[1].action, FieldAction::Skipped);
    EXPECT_EQ(plan.numbers[2].action, FieldAction::Skipped);
    EXPECT_FALSE(plan.isRefused());

    // A blank slot is blank whether kept as one space (as the list shows it) or empty.
    planNumbers(plan, {" ", "", "+48 1"}, {"", " ", " "});
    EXPECT_EQ(plan.writtenSlots(), QList<int>{3});

    planNumbers(plan, {"1", "2"}, {"1", "+48^9"});
    ASSERT_TRUE(plan.isRefused());
    EXPECT_EQ(plan.refusal->slot, 2);
    EXPECT_TRUE(plan.refusal->message.contains(QStringLiteral("NUMBER2"))) << qPrintable(plan.refusal->message);
}

// Each slot shared (written from the profile), left to the unit on the user's word, given by the
// unit's own values, or had by one side only; and whether the verdict then holds the unit to the
// profile when the read after the write finds the unit's own number there.
TEST(ProfilePlan, NumberSlotSharedSkippedOrOwn)
{
    struct Case {
        const char *name;
        QByteArrayList current, wanted;
        QSet<int> own, skipped;
        FieldAction action;
        bool onRequest;
        QByteArrayList commands;
        bool failsWhenKept; // the unit still reports current after the write
    };
    const Case cases[] = {
        {"shared, differing", {"+48 1"}, {"+48 2"}, {}, {}, FieldAction::Write, false, {"number=1:+48 2"}, true},
        {"skipped, differing", {"+48 1"}, {"+48 2"}, {}, {1}, FieldAction::Skipped, true, {}, false},
        {"skipped, the same", {"+48 1"}, {"+48 1"}, {}, {1}, FieldAction::Skipped, true, {}, false},
        {"own value, skipped too", {"+48 1"}, {"+48 3"}, {1}, {1}, FieldAction::Write, false, {"number=1:+48 3"}, true},
        {"only the profile has it", {}, {"+48 2"}, {}, {}, FieldAction::NotWritable, false, {}, true},
        {"only the profile has it, skipped", {}, {"+48 2"}, {}, {1}, FieldAction::Skipped, true, {}, false},
        {"only the controller has it", {"+48 1"}, {}, {}, {}, FieldAction::Skipped, false, {}, false},
        {"a number no command may carry, skipped", {"+48 1"}, {"+48^9"}, {}, {1}, FieldAction::Skipped, true, {}, false},
    };
    const SettingsRecord settings = Controller().settings();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileResult result;
        result.plan = makeProfilePlan(settings, settings, {});
        result.fields = QList<FieldResult>(kSettingsFieldCount);
        planNumbers(result.plan, c.current, c.wanted, c.own, {.numberSlots = c.skipped});
        ASSERT_EQ(result.plan.numbers.size(), 1);
        const NumberPlan &np = result.plan.numbers.first();
        EXPECT_EQ(np.action, c.action);
        EXPECT_EQ(np.skippedOnRequest, c.onRequest);
        EXPECT_FALSE(result.plan.isRefused());
        EXPECT_EQ(allCommands(result.plan), c.commands);
        FieldResult kept;
        if (!c.current.isEmpty())
            kept.reported = c.current.first();
        if (np.action == FieldAction::Write)
            kept.verdict = FieldVerdict::Differs;
        result.numbers = {kept};
        EXPECT_EQ(!failingFields(result).isEmpty(), c.failsWhenKept);
    }
}

// A skip names a slot the profile's list or the unit's own values have; any other is bad usage
// before a device is touched.
TEST(ProfilePlan, SkippedSlotMustBeOnAList)
{
    EXPECT_FALSE(unknownSkippedSlot({.numberSlots = {1, 8}}, 8, {}));
    EXPECT_FALSE(unknownSkippedSlot({.numberSlots = {9}}, 8, {9}));
    EXPECT_FALSE(unknownSkippedSlot({.numberSlots = {2}}, std::nullopt, {2}));
    const auto beyond = unknownSkippedSlot({.numberSlots = {12, 9, 3}}, 8, {});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(*beyond, QStringLiteral("--skip NUMBER9: tej pozycji listy numerów nie ma ani profil (ma ich 8), ani "
                                      "wartości jednostki."));
    const auto noList = unknownSkippedSlot({.numberSlots = {1}}, std::nullopt, {});
    ASSERT_TRUE(noList);
    EXPECT_TRUE(noList->contains(QStringLiteral("wersji 1"))) << qPrintable(*noList);
}
