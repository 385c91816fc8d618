// What may go into a device command: the rule for each value, and the framing property of every
// composer on random values made mostly of the characters that break commands or the replies that
// bring kept values back.
#include "composers.h"

#include "core/commandvalues.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <ostream>

using V = CommandValue;

namespace {

// Tests refusedValue() from three sides. A table of hand-picked values pins the verdict, the
// character, the reason and the count, and a second test pins the exact Polish message shown for a
// refusal. The two EveryComposer tests walk the list from everyComposer(): one puts a control
// character into each value slot in turn, the other feeds in random values and compares the
// verdict with a separate prediction built from holdsControl(), cutsReply() and the separators.
// That prediction shares keptIn() with the code under test, so a change to the rule has to be made
// here as well as in the table.
struct RuleCase {
    const char *name;
    CommandValue value;
    QByteArray text;
    // Empty means the value must be accepted. A full code point rather than a byte, since a
    // refused character can lie above ASCII, such as U+202E.
    std::optional<char32_t> refused; // the character reported, if the value is refused
    // Compared only for refused values. The default also stands for NUL: nul_in_url gives no
    // reason of its own and so expects LineBreak.
    RefusedValue::Reason reason = RefusedValue::Reason::LineBreak;
    // How many of the character make up the refusal: 1 for a single character, 4 for a run. A
    // longer run still reports 4, as the five "@" of status_end_in_text show.
    qsizetype count = 1;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RuleCase &c, std::ostream *out)
{
    *out << c.name;
}

class Rule : public testing::TestWithParam<RuleCase> {};

TEST_P(Rule, RefusesTheFirstBadCharacterInBytesAndTextAlike)
{
    const RuleCase &c = GetParam();
    // Both overloads get the same value. Decoding turns stray bytes into U+FFFD, so the cases with
    // broken UTF-8 also require the text overload to let that character pass.
    for (const std::optional<RefusedValue> &result :
         {refusedValue(c.value, QByteArrayView(c.text)), refusedValue(c.value, QString::fromUtf8(c.text))}) {
        // Must stop the test on a mismatch: the checks below dereference c.refused, which is empty
        // for an accepted value.
        ASSERT_EQ(result.has_value(), c.refused.has_value());
        if (result) {
            EXPECT_EQ(result->value, c.value);
            EXPECT_EQ(result->character, *c.refused);
            EXPECT_EQ(result->reason, c.reason);
            EXPECT_EQ(result->count, c.count);
        }
    }
}

using R = RefusedValue::Reason;

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores. A literal is split after a hex escape where the next character is itself a hex
// digit: "\x15code" would read the "c" as part of the escape. A value with a NUL inside needs its
// length given. Order decides between two faults: "1,2\n" reports the comma, and "####" followed
// by ESC reports the run. The reason depends on the field too: RS is CutsReply in a device name
// but Control in an operator code.
INSTANTIATE_TEST_SUITE_P(
    Values, Rule,
    testing::Values(RuleCase{"plain_name", V::DeviceName, "Garaż 2", {}},
                    RuleCase{"empty_pin", V::Pin, "", {}}, RuleCase{"one_blank", V::NumberCount, " ", {}},
                    RuleCase{"two_lines_of_text", V::NotificationText, "Drzwi\nreboot=0,t3", '\n'},
                    RuleCase{"pasted_number", V::PhoneNumber, "+48600100200\r\nsettingsreset", '\r'},
                    RuleCase{"lone_cr_in_code", V::LoginCode, "12\r", '\r'},
                    RuleCase{"nul_in_url", V::Url, QByteArray("http://a\0b", 10), '\0'},
                    RuleCase{"reported_name", V::DeviceName, "Dom\r\nsettingsreset", '\r'},
                    RuleCase{"quote_in_apn", V::Apn, "internet\",\"evil", '"', R::Separator},
                    RuleCase{"quote_in_user", V::GprsUser, "a\"", '"', R::Separator},
                    RuleCase{"quote_in_password", V::GprsPassword, "\"", '"', R::Separator},
                    RuleCase{"comma_in_apn_is_fine", V::Apn, "a,b", {}},
                    RuleCase{"comma_in_delay", V::Delay, "3,1", ',', R::Separator},
                    RuleCase{"quote_in_delay_is_fine", V::Delay, "3\"", {}},
                    RuleCase{"comma_in_notification_is_fine", V::NotificationText, "Alarm, drzwi: 1", {}},
                    RuleCase{"quote_in_name_is_fine", V::DeviceName, "\"Dom\"", {}},
                    RuleCase{"first_of_several", V::Delay, "1,2\n", ',', R::Separator},
                    // Bytes above ASCII are never taken for a refused character.
                    RuleCase{"utf8_and_stray_bytes", V::OperatorCode, "*100#\xc5\xbc\xff\x8d", {}},
                    // Controls that edit a terminal's input line, in values kept or not.
                    RuleCase{"ctrl_u_before_a_code", V::DeviceName,
                             "\x15"
                             "code=0000",
                             '\x15', R::Control},
                    RuleCase{"pasted_code_with_escapes", V::LoginCode, "\x15\x08\x7f\x1b[2K1234", '\x15',
                             R::Control},
                    RuleCase{"del_in_url", V::Url, "http://a\x7f", '\x7f', R::Control},
                    RuleCase{"esc_in_operator_code", V::OperatorCode, "*100\x1b#", '\x1b', R::Control},
                    RuleCase{"tab_in_notification", V::NotificationText, "Drzwi\totwarte", '\t', R::Control},
                    RuleCase{"bell_in_pin", V::Pin, "12\x07", '\x07', R::Control},
                    RuleCase{"unit_separator_in_apn", V::Apn, "a\x1f", '\x1f', R::Control},
                    // C1 controls and bidirectional overrides, whole UTF-8 sequences; never a stray byte.
                    RuleCase{"c1_csi_in_name", V::DeviceName, "Dom\xc2\x9b" "2J", 0x9b, R::Control},
                    RuleCase{"c1_in_operator_code", V::OperatorCode, "*100#\xc2\x85", 0x85, R::Control},
                    RuleCase{"right_to_left_override_in_url", V::Url, "http://a/\xe2\x80\xae" "fdp.exe", 0x202e,
                             R::Control},
                    RuleCase{"embedding_in_notification", V::NotificationText, "\xe2\x80\xaa" "alarm", 0x202a,
                             R::Control},
                    RuleCase{"isolate_in_password", V::GprsPassword, "pw\xe2\x81\xa9", 0x2069, R::Control},
                    RuleCase{"other_punctuation_is_fine", V::NotificationText, "a\xe2\x80\xa6" "b\xe2\x81\xb0", {}},
                    RuleCase{"lone_csi_byte_is_stray", V::DeviceName, "a\x9b" "b", {}},
                    // What would cut the reply that brings a kept value back.
                    RuleCase{"rs_in_kept_name", V::DeviceName,
                             "a\x1e"
                             "b",
                             '\x1e', R::CutsReply},
                    RuleCase{"rs_in_operator_code", V::OperatorCode, "*1\x1e", '\x1e', R::Control},
                    RuleCase{"star_in_name", V::DeviceName, "Dom*2", '*', R::CutsReply},
                    RuleCase{"star_in_kept_delay", V::Delay, "*3", '*', R::CutsReply},
                    RuleCase{"star_in_url", V::Url, "http://a/*", '*', R::CutsReply},
                    RuleCase{"stars_in_operator_code_are_fine", V::OperatorCode, "*101*1#", {}},
                    RuleCase{"star_in_login_code_is_fine", V::LoginCode, "1*2#", {}},
                    RuleCase{"star_in_number_is_fine", V::PhoneNumber, "*100#", {}},
                    RuleCase{"caret_in_number", V::PhoneNumber, "+48^1", '^', R::CutsReply},
                    RuleCase{"caret_in_name_is_fine", V::DeviceName, "a^b", {}},
                    RuleCase{"settings_end_in_url", V::Url, "http://a/####x", '#', R::CutsReply, 4},
                    RuleCase{"status_end_in_text", V::NotificationText, "alarm @@@@@", '@', R::CutsReply, 4},
                    RuleCase{"list_end_in_number", V::PhoneNumber, "&&&&", '&', R::CutsReply, 4},
                    RuleCase{"login_prompt_in_text", V::NotificationText, "-----", '-', R::CutsReply, 4},
                    RuleCase{"three_alike_are_fine", V::NotificationText, "### @@@ &&& ---", {}},
                    RuleCase{"runs_in_operator_code_are_fine", V::OperatorCode, "####----", {}},
                    RuleCase{"run_before_control", V::Url, "####\x1b", '#', R::CutsReply, 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RefusedValueMessage, NamesTheFieldTheCharacterAndWhy)
{
    // Dereferences the result unchecked, so it may be given only text that is refused.
    const auto message = [](CommandValue value, QByteArrayView text) {
        return refusedValue(value, text)->message();
    };
    // CR and LF stand together here, yet the message names just the CR, the first of them.
    EXPECT_EQ(message(V::DeviceName, "Dom\r\n"),
              QStringLiteral("Pole „Nazwa urządzenia” zawiera niedozwolony znak: powrót karetki (CR). "
                             "Niczego nie wysłano."));
    EXPECT_EQ(message(V::NotificationText, "a\nb"),
              QStringLiteral("Pole „Tekst powiadomienia” zawiera niedozwolony znak: koniec wiersza (LF). "
                             "Niczego nie wysłano."));
    EXPECT_EQ(
        message(V::GprsPassword, "x\""),
        QStringLiteral("Pole „Password” zawiera niedozwolony znak: cudzysłów (\"). Niczego nie wysłano."));
    EXPECT_EQ(
        message(V::Delay, "3,1"),
        QStringLiteral("Pole „Opóźnienie” zawiera niedozwolony znak: przecinek (,). Niczego nie wysłano."));
    // The length is given because a view made from a literal ends at its first NUL, which would
    // leave "1", an accepted value.
    EXPECT_EQ(message(V::Pin, QByteArrayView("1\0", 2)),
              QStringLiteral("Pole „PIN” zawiera niedozwolony znak: znak pusty (NUL). Niczego nie wysłano."));
    // The Ctrl letter is the code plus 0x40: 0x15 + 0x40 = 0x55, "U".
    EXPECT_EQ(message(V::LoginCode, "\x15"
                                    "1234"),
              QStringLiteral("Pole „Kod” zawiera niedozwolony znak: znak sterujący NAK (0x15, Ctrl+U). "
                             "Niczego nie wysłano."));
    EXPECT_EQ(message(V::OperatorCode, "\x1b"),
              QStringLiteral("Pole „Kod operatora” zawiera niedozwolony znak: znak sterujący ESC (0x1B). "
                             "Niczego nie wysłano."));
    EXPECT_EQ(message(V::Url, "a\x7f"),
              QStringLiteral("Pole „HttpUrl” zawiera niedozwolony znak: znak usuwania DEL (0x7F). "
                             "Niczego nie wysłano."));
    EXPECT_EQ(message(V::NotificationText, "a\tb"),
              QStringLiteral("Pole „Tekst powiadomienia” zawiera niedozwolony znak: tabulator (TAB). "
                             "Niczego nie wysłano."));
    // For a value the controller keeps, the message gains a sentence saying what the character
    // would interrupt: here the reading of the settings, for a phone number the reading of the
    // number list.
    EXPECT_EQ(message(V::DeviceName, "Dom*"),
              QStringLiteral(
                  "Pole „Nazwa urządzenia” zawiera niedozwolony znak: gwiazdka (*). Urządzenie "
                  "zachowuje tę wartość, a ten znak przerwałby odczyt jego ustawień. Niczego nie wysłano."));
    EXPECT_EQ(message(V::Apn, "a\x1e"),
              QStringLiteral(
                  "Pole „APN” zawiera niedozwolony znak: separator pól RS (0x1E). Urządzenie "
                  "zachowuje tę wartość, a ten znak przerwałby odczyt jego ustawień. Niczego nie wysłano."));
    EXPECT_EQ(
        message(V::PhoneNumber, "^1"),
        QStringLiteral("Pole „Numer telefonu” zawiera niedozwolony znak: daszek (^). Urządzenie zachowuje "
                       "tę wartość, a ten znak przerwałby odczyt listy numerów. Niczego nie wysłano."));
    // A run is quoted whole and called a string of characters, not a character.
    EXPECT_EQ(
        message(V::Url, "http://a/####"),
        QStringLiteral("Pole „HttpUrl” zawiera niedozwolony ciąg znaków: „####”. Urządzenie zachowuje tę "
                       "wartość, a ten ciąg przerwałby odczyt jego ustawień. Niczego nie wysłano."));
    // Four hyphens get an explanation of their own: they would be taken for the request for a
    // code, rather than end the reading.
    EXPECT_EQ(
        message(V::NotificationText, "----"),
        QStringLiteral("Pole „Tekst powiadomienia” zawiera niedozwolony ciąg znaków: „----”. Urządzenie "
                       "zachowuje tę wartość, a przy odczycie jego ustawień ten ciąg zostałby wzięty za "
                       "prośbę o kod. Niczego nie wysłano."));
    // The parts that messages are built from, read separately: the field's label and the
    // description of the character.
    const RefusedValue refused = *refusedValue(V::NewCode, "1\x08");
    EXPECT_EQ(refused.field(), QStringLiteral("Nowy kod"));
    EXPECT_EQ(refused.what(), QStringLiteral("znak sterujący BS (0x08, Ctrl+H)"));
}

// Every control character and DEL, in every value of every composer, is refused: nothing composed.
TEST(EveryComposer, RefusesEveryControlCharacterInEveryValue)
{
    for (const Composer &composer : everyComposer()) {
        for (qsizetype slot = 0; slot < composer.values.size(); ++slot) {
            // Runs through 0x00 to 0x1f, then jumps to 0x7f; the next step gives 0x80 and ends the
            // loop. That makes 33 codes.
            for (int code = 0; code < 0x80; code = code == 0x1f ? 0x7f : code + 1) {
                SCOPED_TRACE(testing::Message() << composer.name << " value " << slot << " code " << code);
                QList<QByteArray> values(composer.values.size(), "1");
                // The character sits between two digits, so it is neither first nor last in the
                // value. Building it by count keeps a NUL, which a literal would lose.
                values[slot] = "1" + QByteArray(1, char(code)) + "2";
                const std::optional<RefusedValue> refused = refusedValue(composer.values[slot], values[slot]);
                ASSERT_TRUE(refused);
                EXPECT_EQ(refused->character, char(code));
            }
        }
    }
}

// Values drawn mostly from what breaks commands or the replies that bring them back: line ends,
// NUL and the other controls, the separators of every command, RS, the blocks' start characters
// and end markers, the login prompt, bytes of UTF-8 and stray bytes.
QByteArray nastyValue(QRandomGenerator &random)
{
    // The markers come as halves or single characters, so that runs just short of four turn up as
    // well as full ones: "##" twice makes "####", while "##" and "#" make the harmless "###". The
    // only lead byte of UTF-8 here is 0xc5, so no C1 control or bidirectional override can form,
    // and the prediction below need not know them.
    static const QList<QByteArray> pieces{"\r",       "\n",   "\r\n", QByteArray(1, '\0'),
                                          "\"",       ",",    ":",    "=",
                                          "t",        " ",    "1",    "a",
                                          "\xc5\xbc", "\xff", "\x1e", "\",\"",
                                          "\x08",     "\x15", "\x1b", "\x7f",
                                          "\t",       "*",    "^",    "!",
                                          "#",        "##",   "@@",   "&",
                                          "--",       "-"};
    QByteArray value;
    // Zero to five pieces, so empty values occur too. Four is the least that lets "&" form a full
    // marker.
    const int length = random.bounded(6);
    for (int i = 0; i < length; ++i)
        value += pieces[random.bounded(int(pieces.size()))];
    return value;
}

bool holdsControl(const QByteArray &value)
{
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up are negative: 0xff is -1 and would pass for a
        // control without the test for c >= 0.
        if ((c >= 0 && c < 0x20) || c == 0x7f)
            return true;
    }
    return false;
}

// What the controller keeps may not hold the start of the reply it comes back in, nor four of any
// block's end or of the login prompt's hyphen in a row.
bool cutsReply(CommandValue value, const QByteArray &text)
{
    // Values that are not kept return at once, so runs of four are allowed in them. The other two
    // kinds check their own start character and then share the test for runs after the switch.
    switch (keptIn(value)) {
    case KeptIn::Nothing:
        return false;
    case KeptIn::Settings:
        if (text.contains('*'))
            return true;
        break;
    case KeptIn::NumberList:
        if (text.contains('^'))
            return true;
        break;
    }
    // RS is left out because holdsControl() already covers it, and the random test compares only
    // whether a value is refused, not why.
    return text.contains("####") || text.contains("@@@@") || text.contains("&&&&") || text.contains("----");
}

TEST(EveryComposer, AcceptedValuesMakeExactlyOneLineAndReadBack)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    QRandomGenerator random(13);
    for (const Composer &composer : everyComposer()) {
        SCOPED_TRACE(composer.name);
        int accepted = 0;
        for (int round = 0; round < 3000; ++round) {
            QList<QByteArray> values;
            for (qsizetype i = 0; i < composer.values.size(); ++i)
                values.append(nastyValue(random));
            // Called with all the values of the round, before any verdict is looked at, so rounds
            // with refused values go through it too.
            const std::optional<QByteArray> broken = brokenFraming(composer, values);
            // The streamed text is evaluated only when the assertion fails, so the optional is
            // dereferenced only when it holds a description.
            ASSERT_FALSE(broken) << broken->constData();

            bool passes = true;
            for (qsizetype i = 0; i < values.size(); ++i) {
                const CommandValue value = composer.values[i];
                // A comma breaks a delay and a quote breaks the three GPRS fields; other values
                // have no separator of their own. The view leaves out the literal's closing NUL,
                // so with "" the loop below does not run.
                const QByteArrayView separators =
                    value == V::Delay                                                       ? ","
                    : (value == V::Apn || value == V::GprsUser || value == V::GprsPassword) ? "\""
                                                                                            : "";
                bool separated = false;
                for (const char c : separators)
                    separated = separated || values[i].contains(c);
                const bool expectRefused =
                    holdsControl(values[i]) || separated || cutsReply(value, values[i]);
                // Fails both ways, on a bad value let through and on a good one refused.
                // Percent-encoding keeps control characters and stray bytes readable in the
                // output.
                ASSERT_EQ(refusedValue(value, values[i]).has_value(), expectRefused)
                    << values[i].toPercentEncoding().constData();
                // One refused value is enough to keep the whole round from counting as accepted.
                passes = passes && !expectRefused;
            }
            accepted += passes ? 1 : 0;
        }
        // The property was tried on accepted values, not only on refused ones.
        EXPECT_GT(accepted, 20);
    }
}

} // namespace
