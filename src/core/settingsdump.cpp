#include "core/settingsdump.h"

#include "core/commands.h"
#include "core/replyinterpreter.h"

#include <QStringList>

SettingsDump::SettingsDump(QByteArrayView content)
    : m_fields(splitFields(content))
{}

std::optional<QByteArray> SettingsDump::value(SettingsField field) const
{
    const int i = SettingsRecord::index(field);
    if (i >= m_fields.size())
        return std::nullopt;
    return m_fields[i];
}

std::optional<QString> SettingsDump::problem() const
{
    // A count other than 42 means the positions no longer say which value is which (an RS inside
    // a value adds a field, a start character inside one loses the fields before it).
    if (m_fields.size() != kSettingsFieldCount)
        return QStringLiteral("odebrano pól: %1 zamiast %2").arg(m_fields.size()).arg(kSettingsFieldCount);
    QStringList overlong;
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        const SettingsFieldInfo &info = kSettingsFields[std::size_t(i)];
        if (m_fields[i].size() > info.width)
            overlong.append(QStringLiteral("pole %1 ma %2, a mieści %3")
                                .arg(QLatin1String(info.name), polishCount(m_fields[i].size(), "bajt", "bajty", "bajtów"))
                                .arg(info.width));
    }
    if (!overlong.isEmpty())
        return overlong.join(QStringLiteral("; "));
    return std::nullopt;
}

SettingsRecord SettingsDump::record() const
{
    SettingsRecord record;
    record.storeDump(m_fields);
    return record;
}
