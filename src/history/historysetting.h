#pragma once

#include "history/historylocation.h"

#include <QString>

#include <optional>

// Which database the window keeps its history in, for its own reads and writes, for "Historia
// konfiguracji" and for the bench station: the one the user named in the window when they named
// one, else VARDEX_DATABASE, as vardexctl takes it, else this user's history file.
ParsedLocation windowHistoryLocation(const QString &named);

// The database the user named in the window, remembered in the user's configuration (or in the
// file given). Only a text parseHistoryLocation takes is kept; empty names none.
class HistorySetting {
public:
    explicit HistorySetting(QString settingsFile = {}) : m_settingsFile(std::move(settingsFile)) {}

    QString named() const;
    // Keeps text when it names a database, else changes nothing and says why (Polish).
    std::optional<QString> name(const QString &text) const;
    ParsedLocation location() const { return windowHistoryLocation(named()); }

private:
    QString m_settingsFile;
};
