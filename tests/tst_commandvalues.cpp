// What may go into a device command: the rule for each value, and the framing property of every
// composer on random values made mostly of the characters that break commands.
#include "composers.h"

#include "core/commandvalues.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <ostream>

using V = CommandValue;

namespace {

struct RuleCase {
    const char *name;
    CommandValue value;
    QByteArray text;
    std::optional<char> refused; // the character reported, if the value is refused
};

void PrintTo(const RuleCase &c, std::ostream *out)
{
    *out << c.name;
}

class Rule : public testing::TestWithParam<RuleCase> {};

TEST_P(Rule, RefusesTheFirstBadCharacterInBytesAndTextAlike)
{
    const RuleCase &c = GetParam();
    for (const std::optional<RefusedValue> &result :
         {refusedValue(c.value, QByteArrayView(c.text)), refusedValue(c.value, QString::fromUtf8(c.text))}) {
        ASSERT_EQ(result.has_value(), c.refused.has_value());
        if (result) {
            EXPECT_EQ(result->value, c.value);
            EXPECT_EQ(result->character, *c.refused);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, Rule,
    testing::Values(RuleCase{"plain_name", V::DeviceName, "Garaż 2", {}},
                    RuleCase{"empty_pin", V::Pin, "", {}}, RuleCase{"one_blank", V::NumberCount, " ", {}},
                    RuleCase{"two_lines_of_text", V::NotificationText, "Drzwi\nreboot=0,t3", '\n'},
                    RuleCase{"pasted_number", V::PhoneNumber, "+48600100200\r\nsettingsreset", '\r'},
                    RuleCase{"lone_cr_in_code", V::LoginCode, "12\r", '\r'},
                    RuleCase{"nul_in_url", V::Url, QByteArray("http://a\0b", 10), '\0'},
                    RuleCase{"reported_name", V::DeviceName, "Dom\r\nsettingsreset", '\r'},
                    RuleCase{"quote_in_apn", V::Apn, "internet\",\"evil", '"'},
                    RuleCase{"quote_in_user", V::GprsUser, "a\"", '"'},
                    RuleCase{"quote_in_password", V::GprsPassword, "\"", '"'},
                    RuleCase{"comma_in_apn_is_fine", V::Apn, "a,b", {}},
                    RuleCase{"comma_in_delay", V::Delay, "3,1", ','},
                    RuleCase{"quote_in_delay_is_fine", V::Delay, "3\"", {}},
                    RuleCase{"comma_in_notification_is_fine", V::NotificationText, "Alarm, drzwi: 1", {}},
                    RuleCase{"quote_in_name_is_fine", V::DeviceName, "\"Dom\"", {}},
                    RuleCase{"first_of_several", V::Delay, "1,2\n", ','},
                    // Bytes above ASCII are never taken for a refused character.
                    RuleCase{"utf8_and_stray_bytes", V::OperatorCode, "*100#\xc5\xbc\xff\x8d", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RefusedValueMessage, NamesTheFieldAndTheCharacter)
{
    EXPECT_EQ(refusedValue(V::DeviceName, "Dom\r\n")->message(),
              QStringLiteral("Pole „Nazwa urządzenia” zawiera niedozwolony znak: powrót karetki (CR). "
                             "Niczego nie wysłano."));
    EXPECT_EQ(refusedValue(V::NotificationText, "a\nb")->message(),
              QStringLiteral("Pole „Tekst powiadomienia” zawiera niedozwolony znak: koniec wiersza (LF). "
                             "Niczego nie wysłano."));
    EXPECT_EQ(
        refusedValue(V::GprsPassword, "x\"")->message(),
        QStringLiteral("Pole „Password” zawiera niedozwolony znak: cudzysłów (\"). Niczego nie wysłano."));
    EXPECT_EQ(
        refusedValue(V::Delay, "3,1")->message(),
        QStringLiteral("Pole „Opóźnienie” zawiera niedozwolony znak: przecinek (,). Niczego nie wysłano."));
    EXPECT_EQ(refusedValue(V::Pin, QByteArray("1\0", 2))->message(),
              QStringLiteral("Pole „PIN” zawiera niedozwolony znak: znak pusty (NUL). Niczego nie wysłano."));
}

// Values drawn mostly from what breaks commands: line ends, NUL, the separators of every command,
// RS, bytes of UTF-8 and stray bytes.
QByteArray nastyValue(QRandomGenerator &random)
{
    static const QList<QByteArray> pieces{
        "\r", "\n", "\r\n", QByteArray(1, '\0'), "\"",   ",",    ":",    "=", "t",
        " ",  "1",  "a",    "\xc5\xbc",          "\xff", "\x1e", "\",\""};
    QByteArray value;
    const int length = random.bounded(6);
    for (int i = 0; i < length; ++i)
        value += pieces[random.bounded(int(pieces.size()))];
    return value;
}

bool holdsAnyOf(const QByteArray &value, QByteArrayView characters)
{
    for (const char c : characters) {
        if (value.contains(c))
            return true;
    }
    return false;
}

TEST(EveryComposer, AcceptedValuesMakeExactlyOneLineAndReadBack)
{
    QRandomGenerator random(13);
    for (const Composer &composer : everyComposer()) {
        SCOPED_TRACE(composer.name);
        int accepted = 0;
        for (int round = 0; round < 3000; ++round) {
            QList<QByteArray> values;
            for (qsizetype i = 0; i < composer.values.size(); ++i)
                values.append(nastyValue(random));
            const std::optional<QByteArray> broken = brokenFraming(composer, values);
            ASSERT_FALSE(broken) << broken->constData();

            bool passes = true;
            for (qsizetype i = 0; i < values.size(); ++i) {
                const CommandValue value = composer.values[i];
                const QByteArrayView separators =
                    value == V::Delay                                                       ? ","
                    : (value == V::Apn || value == V::GprsUser || value == V::GprsPassword) ? "\""
                                                                                            : "";
                const bool expectRefused =
                    holdsAnyOf(values[i], QByteArrayView("\r\n\0", 3)) || holdsAnyOf(values[i], separators);
                ASSERT_EQ(refusedValue(value, values[i]).has_value(), expectRefused)
                    << values[i].toPercentEncoding().constData();
                passes = passes && !expectRefused;
            }
            accepted += passes ? 1 : 0;
        }
        // The property was tried on accepted values, not only on refused ones.
        EXPECT_GT(accepted, 20);
    }
}

} // namespace
