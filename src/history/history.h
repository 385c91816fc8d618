#pragma once

#include "history/historydatabase.h"
#include "history/historyrecord.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

class QSqlQuery;
#include <optional>

// The configuration history in one database: records kept, each in one transaction, and read
// back for the units seen, a unit's time line, a version or a write, and two versions compared.

struct StoreResult {
    bool stored = false;       // false: error says why
    bool newVersion = false;   // the read found the unit different from its last kept version
    bool alreadyKept = false;  // a record with this key was kept before (sent twice)
    qint64 versionId = 0;      // the version the read is (new or the last kept one); 0 without a read
    qint64 writeId = 0;
    QString error {};
};

struct UnitSummary {
    qint64 id = 0;
    UnitIdentity identity {};
    QString firstSeen {};
    QString lastSeen {};
    QString lastName {};
    QString lastVerdict {}; // of its last write; empty when none
    int versions = 0;
    int writes = 0;
};

// One entry of a unit's time line: a version kept, or a write.
struct HistoryEntry {
    enum class Kind { Version, Write };
    Kind kind = Kind::Version;
    qint64 id = 0;
    QString recordedAt {};
    QString station {};
    QString user {};
    QString program {};
    QString port {};
    QString controllerName {};    // a version
    QString controllerVersion {}; // a version
    QString profileName {};       // a write
    QString verdict {};           // a write
    qint64 versionId = 0;      // a write: the version read after it
};

struct StoredVersion {
    HistoryEntry entry {};
    UnitIdentity unit {};
    QString contentSha256 {};
    QJsonObject document {}; // without secrets; "secrets" says what is known of each
};

struct StoredWrite {
    HistoryEntry entry {};
    UnitIdentity unit {};
    QString profileSha256 {};
    QString unitValuesSource {};
    std::optional<int> unitValuesRow {};
    QJsonArray plan {};
};

// One place where two versions differ: a field, a number slot or what is known of a secret.
struct VersionDifference {
    QString key {};   // NAME, NUMBER3, CODE...
    QString label {}; // Polish
    QString first {};
    QString second {};
};

struct RowClaim {
    std::optional<int> row {}; // the row this unit has; none when every row is taken
    bool again = false;     // the unit had it already
    QString error {};       // the database failed
};

class History {
public:
    explicit History(std::unique_ptr<HistoryDatabase> database);

    struct Opened {
        std::unique_ptr<History> history;
        QString error {};
        bool unreachable = false; // as HistoryDatabase::Opened says
    };
    static Opened open(const HistoryLocation &location);

    HistoryDatabase &database() { return *m_database; }

    // Keeps a record made by readRecord or writeRecord: a read becomes a version only when the
    // unit's content differs from its last kept version; a write is linked to the version its
    // read after is. A record with a key already kept is not kept again.
    StoreResult store(const QJsonObject &record);

    QList<UnitSummary> units(const QString &search = {});
    // A unit by its identity text (a serial or a name), or its id.
    std::optional<UnitSummary> findUnit(const QString &text);
    QList<HistoryEntry> timeline(qint64 unitId);
    std::optional<StoredVersion> version(qint64 id);
    std::optional<StoredWrite> write(qint64 id);
    QString lastError() const { return m_error; }

    // The row of a table of unit values (known by its SHA-256) for this unit: the one it was given
    // before, or the first free one of rowCount (or preferredRow alone). A row goes to one unit
    // only, by the database's constraint, whichever bench asks first.
    RowClaim claimRow(const QString &tableSha256, const QString &tableName, int rowCount, const UnitIdentity &unit,
                      std::optional<int> preferredRow = std::nullopt);

private:
    std::optional<QString> unitId(const QJsonObject &record, qint64 &id);
    std::optional<QString> keepRead(const QJsonObject &record, qint64 unit, StoreResult &result);
    // A query for reading: false when it failed, lastError then says why.
    bool select(QSqlQuery &query, const QString &sql, const QVariantList &values);
    std::optional<qint64> keyKept(const char *table, const QString &key, std::optional<QString> &failed);

    std::unique_ptr<HistoryDatabase> m_database;
    QString m_error {};
};

// Where two versions differ, in the controller's order: the fields, the number slots, the secrets.
QList<VersionDifference> compareVersions(const StoredVersion &first, const StoredVersion &second);

// A version as a settings document to save or write again: its secrets left out.
QJsonObject versionAsProfile(const StoredVersion &version);
