/*
 * Keeps whole records as compact JSON in one SQLite table, keyed by the "key" each record carries.
 * open makes the file and the table, add queues a record, waiting lists the queue, and remove
 * takes a record out once the caller has delivered it. Methods find the database by the connection
 * name, which belongs to this object from open to its destructor.
 */
#include "history/historyspool.h"

#include "history/historydatabase.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

HistorySpool::HistorySpool(QString connectionName) : m_connectionName(std::move(connectionName)) {}

HistorySpool::~HistorySpool()
{
    {
        // The handle lives in a block of its own: removeDatabase must find no QSqlDatabase copy
        // still in use, or Qt warns and leaves that copy unusable. The false keeps a closed
        // connection from being opened just to be closed.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString HistorySpool::defaultPath(const QString &serverName)
{
    // The first 12 hex digits of the checksum make a short name fit for a file, whatever
    // characters the server's name has. The same name gives the same file on each run, so records
    // left by an earlier run are found again.
    const QByteArray tag = QCryptographicHash::hash(serverName.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return QFileInfo(defaultHistoryPath()).absolutePath() + QStringLiteral("/spool-%1.sqlite").arg(QLatin1String(tag));
}

HistorySpool::Opened HistorySpool::open(const QString &path)
{
    // Made before the database is opened, so that each failed return below removes the connection
    // through the destructor.
    std::unique_ptr<HistorySpool> spool(new HistorySpool(uniqueConnectionName("spool")));
    if (auto failed = openPrivateSqlite(path, spool->m_connectionName))
        return {.spool = nullptr, .error = *failed};
    QSqlQuery query(QSqlDatabase::database(spool->m_connectionName, false));
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS spool (record_key TEXT PRIMARY KEY,"
                                   " queued_ms BIGINT NOT NULL, record TEXT NOT NULL)")))
        return {.spool = nullptr,
                .error = QStringLiteral("Nie można przygotować kolejki historii %1: %2").arg(path, query.lastError().text())};
    return {.spool = std::move(spool)};
}

std::optional<QString> HistorySpool::add(const QJsonObject &record)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // A key already in the queue counts as success: the record waiting there keeps its text and
    // its place.
    query.prepare(QStringLiteral("INSERT INTO spool (record_key, queued_ms, record) VALUES (?, ?, ?)"
                                 " ON CONFLICT (record_key) DO NOTHING"));
    query.addBindValue(record.value(QStringLiteral("key")).toString());
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    query.addBindValue(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    if (!query.exec())
        return QStringLiteral("Nie można odłożyć zapisu historii do kolejki: %1").arg(query.lastError().text());
    return std::nullopt;
}

QList<QJsonObject> HistorySpool::waiting()
{
    QList<QJsonObject> records;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    // Records queued in the same millisecond are told apart by rowid, the order of insertion. A
    // query that fails gives an empty list, as an empty queue does.
    if (!query.exec(QStringLiteral("SELECT record FROM spool ORDER BY queued_ms, rowid")))
        return records;
    // The list is read to its end before it is returned, so the caller can remove records while
    // going through it.
    while (query.next())
        records.append(QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object());
    return records;
}

std::optional<QString> HistorySpool::remove(const QString &key)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM spool WHERE record_key = ?"));
    query.addBindValue(key);
    // A key that is not in the queue is no error: the DELETE succeeds with no row touched.
    if (!query.exec())
        return QStringLiteral("Nie można usunąć zapisu z kolejki historii: %1").arg(query.lastError().text());
    return std::nullopt;
}

int HistorySpool::count()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Zero also when the count cannot be read.
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM spool")) && query.next() ? query.value(0).toInt() : 0;
}
