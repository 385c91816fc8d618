// The configuration commands composed for the settings pages, checked byte for byte.
#include "core/commands.h"
#include "core/settingscommands.h"

#include <gtest/gtest.h>

namespace {
// The bytes composed, and the command as it is shown with "*" for each secret part: the same
// bytes when nothing is secret.
struct Case {
    // Names the row in a failure report.
    const char *what;
    SentCommand composed;
    QByteArray expected;
    // Left null when the command holds no secret; expectAll() then requires the shown form to
    // equal the bytes composed.
    const char *shown = nullptr;
};

// Uses EXPECT and not ASSERT, so one wrong row does not hide the rows after it. The expected bytes
// have no line end, as composing a command does not add one.
void expectAll(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        // All rows fail at the same source lines, so this trace is what tells them apart.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.composed.text().toStdString(), c.expected.toStdString());
        EXPECT_EQ(c.composed.shown(u"*").toStdString(), c.shown ? std::string(c.shown) : c.expected.toStdString());
    }
}
} // namespace

// The composers neither trim nor check: blanks, empty values and a count of 7 pass through. Login
// is the bare code without a keyword, so its shown form is a lone star. An empty PIN is shown as
// "pin=" with no star, as there is nothing to hide.
TEST(SettingsCommands, TypedTextGoesOutAsTyped)
{
    expectAll({
        {"login", loginCommand("1234"), "1234", "*"},
        {"code", codeCommand("1234"), "code=1234", "code=*"},
        {"name in UTF-8", nameCommand(QStringLiteral("Garaż").toUtf8()), "name=Gara\xc5\xbc"},
        {"name of one blank", nameCommand(" "), "name= "},
        {"empty name", nameCommand(""), "name="},
        {"url", urlCommand("http://example.org/a?b=1&c=2"), "httpurl=http://example.org/a?b=1&c=2"},
        {"empty url", urlCommand(""), "httpurl="},
        {"period", autosendCommand("60"), "httpautosend=60"},
        {"period off", autosendCommand("0"), "httpautosend=0"},
        {"period cancelled", autosendCommand(""), "httpautosend="},
        {"pin", pinCommand("0000"), "pin=0000", "pin=*"},
        {"empty pin", pinCommand(""), "pin=", "pin="},
        {"count out of range", countCommand("7"), "acnumber=7"},
        {"count never read", countCommand(""), "acnumber="},
    });
}

// Most switches end in =1 or =0, but GPRS uses two separate words, and the HTTP version is given
// as 0 or 1 rather than as its number.
TEST(SettingsCommands, FixedWords)
{
    expectAll({
        {"HTTP 1.0", httpVersionCommand(HttpVersion::Http10), "httpver=0"},
        {"HTTP 1.1", httpVersionCommand(HttpVersion::Http11), "httpver=1"},
        {"factory reset", factoryResetCommand(true), "settingsreset=1"},
        {"no factory reset", factoryResetCommand(false), "settingsreset=0"},
        {"upgrade", upgradeCommand(), "upgrade"},
        {"confirmation on", confirmationCommand(true), "confirm=1"},
        {"confirmation off", confirmationCommand(false), "confirm=0"},
        {"GPRS start", gprsSwitchCommand(true), "gprsstart"},
        {"GPRS stop", gprsSwitchCommand(false), "gprsstop"},
        {"settings request", settingsReadCommand(), "setread"},
        {"status request", statusReadCommand(), "inpread"},
        {"number list request", numberListReadCommand(), "numread=1"},
    });
}

// All three pieces keep their quotes even when empty. Nothing is escaped: a quote inside the APN
// goes straight in, so refusing one is left to the caller. Only the password is starred when
// shown, a blank one included, and its quotes stay.
TEST(SettingsCommands, GprsQuotesEveryPieceUserBeforePassword)
{
    expectAll({
        {"apn only", gprsCommand("internet", "", ""), R"(gprsapn="internet","","")"},
        {"all empty", gprsCommand("", "", ""), R"(gprsapn="","","")"},
        {"user before password", gprsCommand("apn", "user", "secret"), R"(gprsapn="apn","user","secret")",
         R"(gprsapn="apn","user","*")"},
        {"nothing escaped", gprsCommand("a\"b", "c,d", " "), R"(gprsapn="a"b","c,d"," ")", R"(gprsapn="a"b","c,d","*")"},
    });
}

// Takes the list row counted from 0 and adds one, so row 2 gives slot 3 and the "nothing selected"
// row -1 gives slot 0.
TEST(SettingsCommands, NumberGoesToSlotAfterSelection)
{
    expectAll({
        {"third entry", numberCommand(2, "+48600100200"), "number=3:+48600100200"},
        {"first entry", numberCommand(0, "600"), "number=1:600"},
        {"no selection is slot 0", numberCommand(-1, "600"), "number=0:600"},
        {"a single blank is kept", numberCommand(1, " "), "number=2: "},
        {"spaces kept as typed", numberCommand(0, " 600 100 "), "number=1: 600 100 "},
    });
}

// An output's position in the list is its number, and a list may be shorter than five: {true}
// means output 0 alone. On and off ignore the delay they are handed. An empty command is the
// result when there is no reaction, no output, or a reboot without a delay.
TEST(SettingsCommands, CallReactionFromOutputsAndDelay)
{
    const QList<bool> none{false, false, false, false, false};
    const QList<bool> out0and2{true, false, true, false, false};
    const QList<bool> out1and3{false, true, false, true, false};
    const QList<bool> out4{false, false, false, false, true};
    const QList<bool> all{true, true, true, true, true};
    expectAll({
        {"reboot", callReactionCommand(CallReaction::Reboot, out0and2, "3"), "call=reboot=0,2,t3"},
        {"reboot delay as typed", callReactionCommand(CallReaction::Reboot, {true}, "2.5"),
         "call=reboot=0,t2.5"},
        {"on, last output", callReactionCommand(CallReaction::On, out4, "3"), "call=on=4"},
        {"off", callReactionCommand(CallReaction::Off, out1and3, ""), "call=off=1,3"},
        {"off, every output", callReactionCommand(CallReaction::Off, all, "3"), "call=off=0,1,2,3,4"},
        {"no reaction", callReactionCommand(CallReaction::None, out0and2, "3"), ""},
        {"no output, reboot", callReactionCommand(CallReaction::Reboot, none, "3"), ""},
        {"no output, on", callReactionCommand(CallReaction::On, none, "3"), ""},
        {"no output, off", callReactionCommand(CallReaction::Off, none, "3"), ""},
        {"reboot without delay", callReactionCommand(CallReaction::Reboot, {false, false, true}, ""), ""},
    });
}

// An empty code composes an empty command, unlike an empty name or URL, which still gives the
// keyword with its equals sign.
TEST(SettingsCommands, OperatorCodeKeepsItsSigns)
{
    expectAll({
        {"asterisk and hash", operatorCodeCommand("*100#"), "cusd=*100#"},
        {"nested code", operatorCodeCommand("*101*1*2#"), "cusd=*101*1*2#"},
        {"a single blank is a code", operatorCodeCommand(" "), "cusd= "},
        {"empty sends nothing", operatorCodeCommand(""), ""},
    });
}
