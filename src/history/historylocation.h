#pragma once

#include <QString>

#include <chrono>
#include <optional>

// Where the history is kept: a SQLite file on this machine, or a PostgreSQL database named by a
// URL (postgresql://user@host:port/database). The password never comes from the URL: libpq takes
// it from ~/.pgpass or PGPASSWORD, as psql does.
struct HistoryLocation {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString sqlitePath {};
    // PostgreSQL: the host is a name, an address or the folder of a Unix socket.
    QString host {};
    int port = -1;
    QString user {};
    QString database {};
    QString sslMode {};
    // SQLite: how long a record waits for another program's write to the file (a window records
    // on a thread of its own, so the wait never holds its events up).
    std::chrono::milliseconds busyTimeout{10000};

    bool isServer() const { return kind == Kind::Postgres; }
    // For messages and the record of where a unit's history went: never holds a password.
    QString displayName() const;
};

struct ParsedLocation {
    std::optional<HistoryLocation> location;
    QString error {}; // Polish, for the user
};

// The SQLite file both programs share when none is named: the window's data folder.
QString defaultHistoryPath();

// A text as --database or VARDEX_DATABASE give it: a postgresql:// (or postgres://) URL, or a
// path of a SQLite file; empty for the default file. A URL holding a password is refused.
ParsedLocation parseHistoryLocation(const QString &text);
