#include "core/commandvalues.h"

#include <array>

namespace {

// Refused in every value: the line end (either half of it) and NUL.
constexpr QByteArrayView kRefusedEverywhere{"\r\n\0", 3};

struct ValueRule {
    CommandValue value;
    const char *label;
    QByteArrayView separators; // the command's own separators around this value
};

// In the order of CommandValue.
constexpr std::array<ValueRule, 16> kRules{{
    {CommandValue::LoginCode, "Kod", {}},
    {CommandValue::NewCode, "Nowy kod", {}},
    {CommandValue::DeviceName, "Nazwa urządzenia", {}},
    {CommandValue::Url, "HttpUrl", {}},
    {CommandValue::SendPeriod, "Okres wysyłania danych", {}},
    {CommandValue::Pin, "PIN", {}},
    // "gprsapn=\"APN\",\"USER\",\"PASSWORD\"": a quote would close the piece early.
    {CommandValue::Apn, "APN", "\""},
    {CommandValue::GprsUser, "UserName", "\""},
    {CommandValue::GprsPassword, "Password", "\""},
    {CommandValue::PhoneNumber, "Numer telefonu", {}},
    {CommandValue::NumberCount, "Ilość numerów", {}},
    // "reboot=0,2,t3": a comma in the delay would add to the list of outputs.
    {CommandValue::Delay, "Opóźnienie", ","},
    {CommandValue::VinThreshold, "Wartość napięcia", {}},
    {CommandValue::VinHysteresis, "Wartość histerezy", {}},
    {CommandValue::NotificationText, "Tekst powiadomienia", {}},
    {CommandValue::OperatorCode, "Kod operatora", {}},
}};

constexpr bool rulesInOrder()
{
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        if (kRules[i].value != CommandValue(i))
            return false;
    }
    return true;
}
static_assert(rulesInOrder(), "one rule per CommandValue, in its order");

const ValueRule &ruleOf(CommandValue value)
{
    return kRules[std::size_t(value)];
}

// Every refused character is ASCII, so in UTF-8 it can only stand for itself, never be part of
// another character: bytes and UTF-16 are checked alike.
bool isRefused(const ValueRule &rule, char16_t c)
{
    if (c > 0x7f)
        return false;
    const char ascii = char(c);
    return kRefusedEverywhere.contains(ascii) || rule.separators.contains(ascii);
}

QString characterName(char c)
{
    switch (c) {
    case '\r':
        return QStringLiteral("powrót karetki (CR)");
    case '\n':
        return QStringLiteral("koniec wiersza (LF)");
    case '\0':
        return QStringLiteral("znak pusty (NUL)");
    case '"':
        return QStringLiteral("cudzysłów (\")");
    case ',':
        return QStringLiteral("przecinek (,)");
    default:
        return QStringLiteral("„%1”").arg(QLatin1Char(c));
    }
}

} // namespace

QString RefusedValue::message() const
{
    return QStringLiteral("Pole „%1” zawiera niedozwolony znak: %2. Niczego nie wysłano.")
        .arg(commandValueLabel(value), characterName(character));
}

QString commandValueLabel(CommandValue value)
{
    return QString::fromUtf8(ruleOf(value).label);
}

std::optional<RefusedValue> refusedValue(CommandValue value, QByteArrayView text)
{
    const ValueRule &rule = ruleOf(value);
    for (const char c : text) {
        if (isRefused(rule, static_cast<unsigned char>(c)))
            return RefusedValue{value, c};
    }
    return std::nullopt;
}

std::optional<RefusedValue> refusedValue(CommandValue value, QStringView text)
{
    const ValueRule &rule = ruleOf(value);
    for (const QChar c : text) {
        if (isRefused(rule, c.unicode()))
            return RefusedValue{value, char(c.unicode())};
    }
    return std::nullopt;
}
