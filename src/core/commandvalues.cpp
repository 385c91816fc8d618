#include "core/commandvalues.h"

#include "core/blocks.h"

#include <array>

namespace {

constexpr qsizetype kRunLength = 4; // a block end marker and the login prompt are four alike

struct ValueRule {
    CommandValue value;
    const char *label;
    QByteArrayView separators; // the command's own separators around this value
    KeptIn kept;
};

using K = KeptIn;

// In the order of CommandValue.
constexpr std::array<ValueRule, 16> kRules{{
    // The login code is compared, never kept; the new code is kept in the settings.
    {CommandValue::LoginCode, "Kod", {}, K::Nothing},
    {CommandValue::NewCode, "Nowy kod", {}, K::Settings},
    {CommandValue::DeviceName, "Nazwa urządzenia", {}, K::Settings},
    {CommandValue::Url, "HttpUrl", {}, K::Settings},
    {CommandValue::SendPeriod, "Okres wysyłania danych", {}, K::Settings},
    {CommandValue::Pin, "PIN", {}, K::Settings},
    // "gprsapn=\"APN\",\"USER\",\"PASSWORD\"": a quote would close the piece early.
    {CommandValue::Apn, "APN", "\"", K::Settings},
    {CommandValue::GprsUser, "UserName", "\"", K::Settings},
    {CommandValue::GprsPassword, "Password", "\"", K::Settings},
    {CommandValue::PhoneNumber, "Numer telefonu", {}, K::NumberList},
    {CommandValue::NumberCount, "Ilość numerów", {}, K::Settings},
    // "reboot=0,2,t3": a comma in the delay would add to the list of outputs. The call reaction
    // that carries a delay is kept in the settings.
    {CommandValue::Delay, "Opóźnienie", ",", K::Settings},
    {CommandValue::VinThreshold, "Wartość napięcia", {}, K::Settings},
    {CommandValue::VinHysteresis, "Wartość histerezy", {}, K::Settings},
    {CommandValue::NotificationText, "Tekst powiadomienia", {}, K::Settings},
    // Sent to the operator as typed (*100#, *101*1#) and never kept.
    {CommandValue::OperatorCode, "Kod operatora", {}, K::Nothing},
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

// Four of these in a row may not sit in a kept value. Any block's end marker cuts whatever block it
// sits in: the interpreter takes it for the end of a block of its own kind, and a block never
// starts before the previous one ended. The login prompt, where a read of the console happens to
// stop after it, opens the code box in the middle of the reply.
constexpr std::array<char, 4> kRunCharacters{kSettingsDump.end, kStatusBlock.end, kNumberList.end,
                                             kLoginPrompt[0]};

bool isRunCharacter(char16_t c)
{
    for (const char end : kRunCharacters) {
        if (c == char16_t(end))
            return true;
    }
    return false;
}

char16_t startOf(KeptIn kept)
{
    return kept == KeptIn::Settings ? kSettingsDump.start : kNumberList.start;
}

// Every refused character but the C1 controls and the bidirectional ones is ASCII, so in UTF-8 it
// can only stand for itself, never be part of another character: bytes and UTF-16 are checked
// alike. Those others are found by their whole UTF-8 sequence; a stray byte is never one of them.
// The character at i that is not ASCII, when it is one of the hidden controls.
char32_t hiddenControlAt(QStringView text, qsizetype i)
{
    return isHiddenControl(text[i].unicode()) ? text[i].unicode() : 0;
}

char32_t hiddenControlAt(QByteArrayView text, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    char32_t c = 0;
    if (byte(0) == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f)
        c = byte(1);
    else if (byte(0) == 0xe2 && (byte(1) == 0x80 || byte(1) == 0x81) && byte(2) >= 0x80 && byte(2) <= 0xbf)
        c = 0x2000 + char32_t((byte(1) & 0x3f) << 6) + (byte(2) & 0x3f);
    return isHiddenControl(c) ? c : 0;
}

template <typename Text> std::optional<RefusedValue> firstRefused(CommandValue value, Text text)
{
    using Reason = RefusedValue::Reason;
    const ValueRule &rule = ruleOf(value);
    const auto at = [&](qsizetype i) -> char16_t {
        if constexpr (std::is_same_v<Text, QStringView>)
            return text[i].unicode();
        else
            return static_cast<unsigned char>(text[i]);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = at(i);
        if (c > 0x7f) {
            if (const char32_t hidden = hiddenControlAt(text, i))
                return RefusedValue{value, hidden, 1, Reason::Control};
            continue;
        }
        const char ascii = char(c);
        if (c == '\r' || c == '\n' || c == '\0')
            return RefusedValue{value, char32_t(c), 1, Reason::LineBreak};
        if (rule.separators.contains(ascii))
            return RefusedValue{value, char32_t(c), 1, Reason::Separator};
        if (rule.kept != KeptIn::Nothing) {
            if (c == char16_t(kRecordSeparator) || c == startOf(rule.kept))
                return RefusedValue{value, char32_t(c), 1, Reason::CutsReply};
            if (isRunCharacter(c) && i + kRunLength <= text.size()) {
                qsizetype run = 1;
                while (run < kRunLength && at(i + run) == c)
                    ++run;
                if (run == kRunLength)
                    return RefusedValue{value, char32_t(c), kRunLength, Reason::CutsReply};
            }
        }
        if (c < 0x20 || c == 0x7f)
            return RefusedValue{value, char32_t(c), 1, Reason::Control};
    }
    return std::nullopt;
}

// The names of the C0 controls, by code.
constexpr std::array<const char *, 32> kControlNames{"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                                     "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                                     "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                                     "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

QString characterName(char32_t c)
{
    const QString codePoint = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    if (c >= 0x80 && c <= 0x9f)
        return QStringLiteral("znak sterujący C1 (%1)").arg(codePoint);
    if (c > 0x7f)
        return QStringLiteral("znak zmiany kierunku tekstu (%1)").arg(codePoint);
    switch (char(c)) {
    case '\r':
        return QStringLiteral("powrót karetki (CR)");
    case '\n':
        return QStringLiteral("koniec wiersza (LF)");
    case '\0':
        return QStringLiteral("znak pusty (NUL)");
    case '\t':
        return QStringLiteral("tabulator (TAB)");
    case kRecordSeparator:
        return QStringLiteral("separator pól RS (0x1E)");
    case '\x7f':
        return QStringLiteral("znak usuwania DEL (0x7F)");
    case '"':
        return QStringLiteral("cudzysłów (\")");
    case ',':
        return QStringLiteral("przecinek (,)");
    case '*':
        return QStringLiteral("gwiazdka (*)");
    case '^':
        return QStringLiteral("daszek (^)");
    default:
        break;
    }
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20) {
        const QString hex =
            QStringLiteral("0x%1").arg(QString::number(code, 16).toUpper().rightJustified(2, u'0'));
        // Most arrive from a key held with Ctrl: say which, the user may not know the name.
        const QString key =
            code >= 1 && code <= 26 ? QStringLiteral(", Ctrl+%1").arg(QChar(u'A' + code - 1)) : QString();
        return QStringLiteral("znak sterujący %1 (%2%3)").arg(QLatin1String(kControlNames[code]), hex, key);
    }
    return QStringLiteral("„%1”").arg(QLatin1Char(char(c)));
}

} // namespace

bool isHiddenControl(char32_t c)
{
    return (c >= 0x80 && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString RefusedValue::field() const
{
    return commandValueLabel(value);
}

QString RefusedValue::what() const
{
    if (count > 1)
        return QStringLiteral("„%1”").arg(QString(count, QLatin1Char(char(character))));
    return characterName(character);
}

QString RefusedValue::message() const
{
    if (reason != Reason::CutsReply)
        return QStringLiteral("Pole „%1” zawiera niedozwolony znak: %2. Niczego nie wysłano.")
            .arg(field(), what());
    const QString reply = keptIn(value) == KeptIn::NumberList ? QStringLiteral("listy numerów")
                                                              : QStringLiteral("jego ustawień");
    if (count > 1 && character == kLoginPrompt[0]) {
        return QStringLiteral(
                   "Pole „%1” zawiera niedozwolony ciąg znaków: %2. Urządzenie zachowuje tę wartość, "
                   "a przy odczycie %3 ten ciąg zostałby wzięty za prośbę o kod. Niczego nie wysłano.")
            .arg(field(), what(), reply);
    }
    if (count > 1) {
        return QStringLiteral(
                   "Pole „%1” zawiera niedozwolony ciąg znaków: %2. Urządzenie zachowuje tę wartość, "
                   "a ten ciąg przerwałby odczyt %3. Niczego nie wysłano.")
            .arg(field(), what(), reply);
    }
    return QStringLiteral("Pole „%1” zawiera niedozwolony znak: %2. Urządzenie zachowuje tę wartość, "
                          "a ten znak przerwałby odczyt %3. Niczego nie wysłano.")
        .arg(field(), what(), reply);
}

QString commandValueLabel(CommandValue value)
{
    return QString::fromUtf8(ruleOf(value).label);
}

KeptIn keptIn(CommandValue value)
{
    return ruleOf(value).kept;
}

std::optional<RefusedValue> refusedValue(CommandValue value, QByteArrayView text)
{
    return firstRefused(value, text);
}

std::optional<RefusedValue> refusedValue(CommandValue value, QStringView text)
{
    return firstRefused(value, text);
}
