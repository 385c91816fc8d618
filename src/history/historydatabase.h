#pragma once

#include "history/historylocation.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;

// One connection of the history's own (never Qt's default one), opened and used from the thread
// that opened it. The file of a SQLite history is the owner's alone (0600, its folder 0700) and
// keeps a write-ahead log. At open the schema is brought to the current version, each step in
// one transaction.
class HistoryDatabase {
public:
    // The schema this program writes. Older databases are migrated forward at open; a newer one
    // is refused, since this program would not know what it holds.
    static constexpr int kSchemaVersion = 2;

    struct Opened {
        std::unique_ptr<HistoryDatabase> database;
        QString error {}; // Polish, for the user
        // The database did not answer (a server away); false when it answered and refused, as
        // for a schema newer than this program's.
        bool unreachable = false;
    };
    static Opened open(const HistoryLocation &location);

    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase &) = delete;
    HistoryDatabase &operator=(const HistoryDatabase &) = delete;

    const HistoryLocation &location() const { return m_location; }
    QSqlDatabase connection() const;
    int schemaVersion() const;

    // Runs work inside one transaction: committed when it returns nothing, rolled back when it
    // returns an error (or a statement fails). The error says what went wrong.
    std::optional<QString> inTransaction(const std::function<std::optional<QString>()> &work);

    // A statement with bound values; the error of a failed one says which and why.
    std::optional<QString> exec(QSqlQuery &query, const QString &sql, const QVariantList &values = {});
    // True when the last error came from the connection itself (the server went away), not from
    // what was asked.
    bool connectionBroken() const { return m_broken; }
    // Opens the connection again after it broke.
    std::optional<QString> reconnect();

private:
    HistoryDatabase(const HistoryLocation &location, QString connectionName);
    std::optional<QString> connect();
    std::optional<QString> migrate();

    HistoryLocation m_location;
    QString m_connectionName {};
    bool m_broken = false;
};

// Opens a SQLite file as the owner's alone, under a connection of the given name, in WAL mode.
std::optional<QString> openPrivateSqlite(const QString &path, const QString &connectionName,
                                         std::chrono::milliseconds busyTimeout = std::chrono::seconds(10));
// A connection name no other part of the program uses.
QString uniqueConnectionName(const char *purpose);
