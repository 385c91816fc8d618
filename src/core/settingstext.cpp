#include "core/settingstext.h"

#include "core/commandvalues.h"

#include <optional>

QString numberSlotKey(int slot)
{
    return QStringLiteral("NUMBER%1").arg(slot);
}

QString numberSlotLabel(int slot)
{
    return QStringLiteral("Numer %1").arg(slot);
}

QString displayText(QByteArrayView value)
{
    QString text = QString::fromUtf8(value);
    for (QChar &c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode()); // ␀ to ␟
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421); // ␡
        else if (isHiddenControl(c.unicode()))
            c = QChar(QChar::ReplacementCharacter); // no picture, and never acted on
    }
    return text;
}

namespace {
// Where the secret starts in the value, or nothing when none is hidden. The controller reports
// an empty setting as one space, and an empty GPRS password as "".
std::optional<qsizetype> secretStart(SettingsField field, QByteArrayView value, bool revealSecrets)
{
    const auto isEmpty = [](QByteArrayView secret) {
        secret = secret.trimmed();
        return secret.isEmpty() || secret == "\"\"";
    };
    switch (revealSecrets ? Secrecy::None : settingsField(field).secrecy) {
    case Secrecy::None:
        return std::nullopt;
    case Secrecy::Whole:
        return isEmpty(value) ? std::nullopt : std::optional<qsizetype>(0);
    case Secrecy::AfterSecondComma: {
        const qsizetype first = value.indexOf(',');
        const qsizetype second = first < 0 ? -1 : value.sliced(first + 1).indexOf(',');
        // Without two commas there is no telling where the password is: hide it all.
        if (second < 0)
            return isEmpty(value) ? std::nullopt : std::optional<qsizetype>(0);
        const qsizetype start = first + 1 + second + 1;
        return isEmpty(value.sliced(start)) ? std::nullopt : std::optional(start);
    }
    }
    return std::nullopt;
}
} // namespace

QString displayText(SettingsField field, QByteArrayView value, bool revealSecrets)
{
    const auto secret = secretStart(field, value, revealSecrets);
    if (!secret)
        return displayText(value);
    return displayText(value.first(*secret)) + QString::fromUtf16(kMask);
}

bool isMasked(SettingsField field, QByteArrayView value, bool revealSecrets)
{
    return secretStart(field, value, revealSecrets).has_value();
}

bool isExactUtf8(QByteArrayView value)
{
    return QString::fromUtf8(value).toUtf8() == value;
}
