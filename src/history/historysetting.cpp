/*
 * Stores and reads back the name of the window's database under one settings key, and turns it
 * into a location. Each call opens its own QSettings, on the INI file given or on the user's
 * configuration, so HistorySetting holds no copy of the name. A text is parsed before it is
 * stored, and parsed again each time the location is asked for.
 */
#include "history/historysetting.h"

#include <QSettings>

#include <memory>

namespace {

const QString kKey = QStringLiteral("historia/baza");

std::unique_ptr<QSettings> openSettings(const QString &file)
{
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("vardextools"), QStringLiteral("vardextools"));
}

} // namespace

ParsedLocation windowHistoryLocation(const QString &named)
{
    return parseHistoryLocation(named.isEmpty() ? qEnvironmentVariable("VARDEX_DATABASE") : named);
}

QString HistorySetting::named() const
{
    return openSettings(m_settingsFile)->value(kKey).toString();
}

std::optional<QString> HistorySetting::name(const QString &text) const
{
    const auto settings = openSettings(m_settingsFile);
    if (text.isEmpty()) {
        // With the key gone named returns an empty text, and windowHistoryLocation turns to
        // VARDEX_DATABASE again.
        settings->remove(kKey);
    } else {
        const ParsedLocation parsed = parseHistoryLocation(text);
        if (!parsed.location)
            return parsed.error;
        // A relative path is kept as the file it named when it was typed, wherever the window
        // starts next.
        settings->setValue(kKey, parsed.location->isServer() ? text : parsed.location->sqlitePath);
    }
    // QSettings may hold a change back in memory, so a failed write shows in status only after
    // sync.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        return QStringLiteral("Nie można zapisać ustawienia w %1.").arg(settings->fileName());
    return std::nullopt;
}
