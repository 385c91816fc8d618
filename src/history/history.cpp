/*
 * Keeps units, the versions of settings read from them, the writes made to them and the table rows
 * claimed for them in an SQL database. A JSON record goes through store, which in one transaction
 * finds or makes the unit, keeps or reuses a version, then adds the write that refers to it.
 * Lookups read columns by position, so a SELECT and the code reading its rows must change
 * together. A failed lookup leaves its text in m_error, which the next lookup replaces.
 * compareVersions and versionAsProfile work on versions already loaded, without the database.
 */
#include "history/history.h"

#include "core/isotime.h"
#include "core/settingstext.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

// Whatever is not an array is written as an object, so a missing value is stored as "{}" and not
// as an empty text. parsed turns the text back.
QString compact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// Text that is not JSON gives an empty object, and toArray on that gives an empty array. version
// and write therefore return an empty document or plan for such a row instead of failing.
QJsonValue parsed(const QVariant &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// A null that still carries an integer type, for binding to the integer columns version_id and
// unit_values_row when there is nothing to refer to.
QVariant nullInteger()
{
    return QVariant(QMetaType::fromType<qlonglong>());
}

// A kind name that kindFromName does not know is taken as Name, so a row with such a kind is still
// listed with its identity text.
UnitIdentity identityOf(const QVariant &kind, const QVariant &value)
{
    return {.kind = UnitIdentity::kindFromName(kind.toString()).value_or(UnitIdentity::Kind::Name),
            .value = value.toString()};
}

// The columns every entry has, in this order, after its id.
const QString kStampColumns = QStringLiteral("recorded_at, station, os_user, program, port");

// Reads five neighbouring columns in the order of kStampColumns, with first as the index of
// recorded_at. The callers select the id at 0 and pass 1, so their own columns start at 6.
void readStamp(const QSqlQuery &query, int first, HistoryEntry &entry)
{
    entry.recordedAt = query.value(first).toString();
    entry.station = query.value(first + 1).toString();
    entry.user = query.value(first + 2).toString();
    entry.program = query.value(first + 3).toString();
    entry.port = query.value(first + 4).toString();
}

// unitOf reads these by position, and the query using them has to call the units table u. The
// counts are subqueries, so a unit without versions or writes is still listed, with 0, and the two
// counts do not multiply each other as they would in a double join.
const QString kUnitColumns = QStringLiteral(
    "u.id, u.identity_kind, u.identity, u.first_seen, u.last_seen, u.last_name, u.last_verdict,"
    " (SELECT COUNT(*) FROM versions v WHERE v.unit_id = u.id),"
    " (SELECT COUNT(*) FROM writes w WHERE w.unit_id = u.id)");

// The query must already stand on a row: this reads it and does not move on.
UnitSummary unitOf(const QSqlQuery &query)
{
    return {.id = query.value(0).toLongLong(),
            .identity = identityOf(query.value(1), query.value(2)),
            .firstSeen = query.value(3).toString(),
            .lastSeen = query.value(4).toString(),
            .lastName = query.value(5).toString(),
            .lastVerdict = query.value(6).toString(),
            .versions = query.value(7).toInt(),
            .writes = query.value(8).toInt()};
}

// Makes a pattern that finds text anywhere, in lower case to match the LOWER in the query of
// units.
QString likePattern(const QString &text)
{
    QString escaped = text.toLower();
    // The backslash has to be doubled first, or the ones put before % and _ would be doubled too.
    // "A_1%" becomes "%a\_1\%%", in which only the outer signs are wildcards.
    escaped.replace(u'\\', QLatin1String("\\\\")).replace(u'%', QLatin1String("\\%")).replace(u'_', QLatin1String("\\_"));
    return u'%' + escaped + u'%';
}

} // namespace

History::History(std::unique_ptr<HistoryDatabase> database) : m_database(std::move(database)) {}

History::Opened History::open(const HistoryLocation &location)
{
    HistoryDatabase::Opened opened = HistoryDatabase::open(location);
    // No History is made without a database, so the other methods can use m_database without
    // checking it.
    if (!opened.database)
        return {.history = nullptr, .error = opened.error, .unreachable = opened.unreachable};
    return {.history = std::make_unique<History>(std::move(opened.database))};
}

// Has three outcomes: the id of the row with this key; nothing with failed empty, when there is no
// such row; nothing with failed set, when the query did not run. The caller must look at failed
// before it takes nothing to mean a new record. The table name goes into the SQL text, as a
// placeholder cannot stand for a name, so it must be a constant from the code.
std::optional<qint64> History::keyKept(const char *table, const QString &key, std::optional<QString> &failed)
{
    QSqlQuery query(m_database->connection());
    failed = m_database->exec(query, QStringLiteral("SELECT id FROM %1 WHERE record_key = ?").arg(QLatin1String(table)),
                              {key});
    if (failed || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// Gives the id of the record's unit, adding the unit when it is new, and moves its last sighting
// forward. store and claimRow both call it inside their transaction, so a unit added here belongs
// to the same change as the version, write or claim that needed it.
std::optional<QString> History::unitId(const QJsonObject &record, qint64 &id)
{
    const QJsonObject unit = record.value(QStringLiteral("unit")).toObject();
    const QString kind = unit.value(QStringLiteral("kind")).toString();
    const QString identity = unit.value(QStringLiteral("identity")).toString();
    const QString at = record.value(QStringLiteral("at")).toString();
    const qint64 ms = record.value(QStringLiteral("ms")).toInteger();
    const QJsonObject read = record.value(QStringLiteral("read")).toObject();
    QSqlQuery query(m_database->connection());
    // Two stations seeing a new unit at once: the constraint keeps one row, both use it.
    if (auto failed = m_database->exec(
            query,
            QStringLiteral("INSERT INTO units (identity_kind, identity, first_seen, last_seen, last_seen_ms, last_name)"
                           " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (identity_kind, identity) DO NOTHING"),
            {kind, identity, at, at, ms, read.value(QStringLiteral("name")).toString()}))
        return failed;
    // When the insert meets an existing unit it adds nothing, so the id is looked up by identity
    // in both cases.
    if (auto failed = m_database->exec(query, QStringLiteral("SELECT id FROM units WHERE identity_kind = ? AND identity = ?"),
                                       {kind, identity}))
        return failed;
    if (!query.next())
        return QStringLiteral("Baza historii nie podała jednostki %1.").arg(identity);
    id = query.value(0).toLongLong();
    // A record sent late from the spool does not make the unit seen earlier than it was.
    if (auto failed = m_database->exec(query,
                                       QStringLiteral("UPDATE units SET last_seen = ?, last_seen_ms = ? WHERE id = ? AND last_seen_ms <= ?"),
                                       {at, ms, id, ms}))
        return failed;
    // claimRow passes a record without a read; its missing name must not replace the one already
    // kept. The time condition lets only the newest record rename the unit: with last_seen_ms at
    // 2000, a record of 1500 changes neither time nor name, while one of 2500 has just set
    // last_seen_ms to 2500 and so passes here as well.
    if (!read.isEmpty()) {
        if (auto failed = m_database->exec(query, QStringLiteral("UPDATE units SET last_name = ? WHERE id = ? AND last_seen_ms <= ?"),
                                           {read.value(QStringLiteral("name")).toString(), id, ms}))
            return failed;
    }
    return std::nullopt;
}

// Decides whether a read becomes a new version or is the same as the last one, and puts the
// version's id in result either way. The sha256 text has two parts around the first colon: the
// content, then the numbers, with "-" for numbers that were not read.
std::optional<QString> History::keepRead(const QJsonObject &record, qint64 unit, StoreResult &result)
{
    const QJsonObject read = record.value(QStringLiteral("read")).toObject();
    const QString key = read.value(QStringLiteral("key")).toString();
    std::optional<QString> failed;
    // The same record sent again finds its own row by key, before any comparison with other
    // versions.
    if (const auto kept = keyKept("versions", key, failed)) {
        result.versionId = *kept;
        return std::nullopt;
    }
    if (failed)
        return failed;
    QSqlQuery query(m_database->connection());
    // The id breaks a tie between versions recorded in the same millisecond, so one row is always
    // the last.
    if (auto failed = m_database->exec(query,
                                       QStringLiteral("SELECT id, content_sha256 FROM versions WHERE unit_id = ?"
                                                      " ORDER BY recorded_ms DESC, id DESC LIMIT 1"),
                                       {unit}))
        return failed;
    const QString sha = read.value(QStringLiteral("sha256")).toString();
    const bool found = query.next();
    const qint64 lastId = found ? query.value(0).toLongLong() : 0;
    // Only the content part counts at this point, and a secret reported as changed forces a new
    // version even when that part is equal. A unit without versions gets its first one, since
    // found is false.
    bool same = found && query.value(1).toString().section(u':', 0, 0) == sha.section(u':', 0, 0) &&
                !read.value(QStringLiteral("secretChanged")).toBool();
    // The numbers against the last version that had them read; a read without them says nothing.
    const QString numbers = sha.section(u':', 1);
    // With "aa:11" kept and then "aa:-" read, content alone decides and no version is added. With
    // "aa:-" as the last version and "aa:22" read, the numbers are compared with the newest row
    // not ending in ":-"; if there is none, the read is the first with numbers and becomes a new
    // version.
    if (same && numbers != QLatin1String("-")) {
        if (auto failed = m_database->exec(query,
                                           QStringLiteral("SELECT content_sha256 FROM versions WHERE unit_id = ? AND"
                                                          " content_sha256 NOT LIKE ? ORDER BY recorded_ms DESC, id DESC LIMIT 1"),
                                           {unit, QStringLiteral("%:-")}))
            return failed;
        same = query.next() && query.value(0).toString().section(u':', 1) == numbers;
    }
    // The id is that of the last version, not of the row that supplied the numbers. With version 7
    // as "bb:11" and version 8 as "aa:-", a read of "aa:11" matches the content of 8 and the
    // numbers of 7, and gives 8.
    if (same) {
        result.versionId = lastId;
        return std::nullopt;
    }
    // kStampColumns expands to five names between unit_id and recorded_ms, so the values must keep
    // its order: at, station, user, program, port.
    if (auto failed = m_database->exec(
            query,
            QStringLiteral("INSERT INTO versions (unit_id, %1, recorded_ms, controller_name, controller_version,"
                           " content_sha256, document, record_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                           " RETURNING id")
                .arg(kStampColumns),
            {unit, record.value(QStringLiteral("at")).toString(), record.value(QStringLiteral("station")).toString(),
             record.value(QStringLiteral("user")).toString(), record.value(QStringLiteral("program")).toString(),
             record.value(QStringLiteral("port")).toString(), record.value(QStringLiteral("ms")).toInteger(),
             read.value(QStringLiteral("name")).toString(), read.value(QStringLiteral("version")).toString(), sha,
             compact(read.value(QStringLiteral("document"))), key}))
        return failed;
    if (!query.next())
        return QStringLiteral("Baza historii nie podała numeru nowej wersji.");
    result.versionId = query.value(0).toLongLong();
    result.newVersion = true;
    return std::nullopt;
}

// Stores one record whole or reports an error. Sending the same record again is expected: its key
// is found, alreadyKept is set and no second row is added, so a sender that does not know whether
// the first attempt arrived can repeat it. A record of a kind other than "write" is handled as a
// read.
StoreResult History::store(const QJsonObject &record)
{
    StoreResult result;
    const bool isWrite = record.value(QStringLiteral("kind")).toString() == QLatin1String("write");
    std::optional<QString> failed = m_database->inTransaction([&]() -> std::optional<QString> {
        std::optional<QString> failed;
        // A write found by its key ends here, as its unit and version were stored in the same
        // transaction as the write. A read found by its key goes on, because keepRead still has to
        // supply the id of its version.
        if (isWrite) {
            if (const auto kept = keyKept("writes", record.value(QStringLiteral("key")).toString(), failed)) {
                result.alreadyKept = true;
                result.writeId = *kept;
                return std::nullopt;
            }
        } else if (keyKept("versions", record.value(QStringLiteral("read")).toObject().value(QStringLiteral("key")).toString(),
                           failed)) {
            result.alreadyKept = true;
        }
        if (failed)
            return failed;
        qint64 unit = 0;
        if (auto failed = unitId(record, unit))
            return failed;
        // The read goes before the write, so that the row in writes can hold the id of the version
        // that came with it. A write without a read leaves versionId at zero, which is stored as
        // NULL.
        if (record.contains(QStringLiteral("read"))) {
            if (auto failed = keepRead(record, unit, result))
                return failed;
        }
        if (!isWrite)
            return std::nullopt;

        // Only the plan rows that have a result are collected here: from a plan of three fields of
        // which two carry a result, results gets two entries, while the plan column keeps all
        // three.
        QJsonArray results;
        for (const QJsonValue &row : record.value(QStringLiteral("plan")).toArray()) {
            const QJsonObject field = row.toObject();
            if (field.contains(QStringLiteral("result")))
                results.append(QJsonObject{{QStringLiteral("field"), field.value(QStringLiteral("field"))},
                                           {QStringLiteral("result"), field.value(QStringLiteral("result"))}});
        }
        const QJsonObject profile = record.value(QStringLiteral("profile")).toObject();
        const QJsonObject unitValues = record.value(QStringLiteral("unitValues")).toObject();
        const QString verdict = record.value(QStringLiteral("verdict")).toString();
        QSqlQuery query(m_database->connection());
        if (auto failed = m_database->exec(
                query,
                QStringLiteral("INSERT INTO writes (unit_id, %1, recorded_ms, profile_name, profile_sha256, plan, results,"
                               " verdict, version_id, record_key, unit_values_source, unit_values_row)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id")
                    .arg(kStampColumns),
                {unit, record.value(QStringLiteral("at")).toString(), record.value(QStringLiteral("station")).toString(),
                 record.value(QStringLiteral("user")).toString(), record.value(QStringLiteral("program")).toString(),
                 record.value(QStringLiteral("port")).toString(), record.value(QStringLiteral("ms")).toInteger(),
                 profile.value(QStringLiteral("name")).toString(), profile.value(QStringLiteral("sha256")).toString(),
                 compact(record.value(QStringLiteral("plan"))), compact(results), verdict,
                 result.versionId ? QVariant(result.versionId) : nullInteger(),
                 record.value(QStringLiteral("key")).toString(), unitValues.value(QStringLiteral("source")).toString(),
                 unitValues.contains(QStringLiteral("row")) ? QVariant(unitValues.value(QStringLiteral("row")).toInteger())
                                                            : nullInteger()}))
            return failed;
        if (!query.next())
            return QStringLiteral("Baza historii nie podała numeru zapisu.");
        result.writeId = query.value(0).toLongLong();
        return m_database->exec(query, QStringLiteral("UPDATE units SET last_verdict = ? WHERE id = ?"), {verdict, unit});
    });
    // Ids and flags may have been set before the step that failed. Starting from a fresh result
    // keeps a failed store from reporting a version or a write that is not in the database.
    if (failed) {
        result = StoreResult{.error = *failed};
        m_error = *failed;
        return result;
    }
    result.stored = true;
    return result;
}

// Success clears m_error, so after a lookup with an empty answer an empty m_error means nothing
// was found and a filled one means the query failed.
bool History::select(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    const std::optional<QString> failed = m_database->exec(query, sql, values);
    m_error = failed.value_or(QString());
    return !failed;
}

// Lists the units last seen first: all of them for an empty search, otherwise those with the text
// in their identity or last name, whatever its case. A failed query gives an empty list and sets
// m_error.
QList<UnitSummary> History::units(const QString &search)
{
    QSqlQuery query(m_database->connection());
    // Rows are read once, from first to last, so the driver need not keep those already passed.
    query.setForwardOnly(true);
    std::optional<QString> failed;
    if (search.isEmpty()) {
        failed = m_database->exec(query, QStringLiteral("SELECT %1 FROM units u ORDER BY u.last_seen_ms DESC, u.id DESC")
                                             .arg(kUnitColumns));
    } else {
        // The ESCAPE clause is what gives the backslashes from likePattern their meaning; the two
        // have to use the same character.
        failed = m_database->exec(query,
                                  QStringLiteral("SELECT %1 FROM units u WHERE LOWER(u.identity) LIKE ? ESCAPE '\\'"
                                                 " OR LOWER(u.last_name) LIKE ? ESCAPE '\\'"
                                                 " ORDER BY u.last_seen_ms DESC, u.id DESC")
                                      .arg(kUnitColumns),
                                  {likePattern(search), likePattern(search)});
    }
    m_error = failed.value_or(QString());
    QList<UnitSummary> units;
    while (!failed && query.next())
        units.append(unitOf(query));
    return units;
}

// Takes text as an identity first and as a row id only when no identity equals it. For "12", a
// unit whose identity is "12" wins over the unit with id 12. If two kinds share an identity, the
// order by kind settles which one is returned.
std::optional<UnitSummary> History::findUnit(const QString &text)
{
    QSqlQuery query(m_database->connection());
    if (!select(query,
                                       QStringLiteral("SELECT %1 FROM units u WHERE u.identity = ? ORDER BY u.identity_kind DESC")
                                           .arg(kUnitColumns),
                                       {text}))
        return std::nullopt;
    if (query.next())
        return unitOf(query);
    bool isNumber = false;
    const qint64 id = text.toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    if (!select(query, QStringLiteral("SELECT %1 FROM units u WHERE u.id = ?").arg(kUnitColumns), {id}))
        return std::nullopt;
    return query.next() ? std::optional(unitOf(query)) : std::nullopt;
}

// Joins versions and writes into one list, oldest first. The versions are loaded in order and each
// write is then inserted at its place. If the second query fails, the versions alone are returned
// with m_error set, so the caller has to check the error even when the list is not empty.
QList<HistoryEntry> History::timeline(qint64 unitId)
{
    QList<HistoryEntry> entries;
    QSqlQuery query(m_database->connection());
    query.setForwardOnly(true);
    if (!select(query,
                                       QStringLiteral("SELECT id, %1, controller_name, controller_version, recorded_ms"
                                                      " FROM versions WHERE unit_id = ? ORDER BY recorded_ms, id")
                                           .arg(kStampColumns),
                                       {unitId}))
        return entries;
    // The times in milliseconds, index for index with entries, as an entry holds its time only as
    // text. Whatever is inserted into one list must go into the other at the same index.
    QList<qint64> times;
    while (query.next()) {
        HistoryEntry entry{.kind = HistoryEntry::Kind::Version, .id = query.value(0).toLongLong()};
        readStamp(query, 1, entry);
        entry.controllerName = query.value(6).toString();
        entry.controllerVersion = query.value(7).toString();
        entries.append(entry);
        times.append(query.value(8).toLongLong());
    }
    if (!select(query,
                                       QStringLiteral("SELECT id, %1, profile_name, verdict, version_id, recorded_ms"
                                                      " FROM writes WHERE unit_id = ? ORDER BY recorded_ms, id")
                                           .arg(kStampColumns),
                                       {unitId}))
        return entries;
    while (query.next()) {
        HistoryEntry entry{.kind = HistoryEntry::Kind::Write, .id = query.value(0).toLongLong()};
        readStamp(query, 1, entry);
        entry.profileName = query.value(6).toString();
        entry.verdict = query.value(7).toString();
        // A NULL version_id reads as 0, which is how an entry shows a write without a version.
        entry.versionId = query.value(8).toLongLong();
        // A write goes before the version read after it.
        const qint64 ms = query.value(9).toLongLong();
        qsizetype at = 0;
        // The search stops at the first time that is not earlier. With versions at 100 and 200, a
        // write at 200 gets index 1, ahead of the version with the same time.
        while (at < times.size() && times[at] < ms)
            ++at;
        entries.insert(at, entry);
        times.insert(at, ms);
    }
    return entries;
}

// Nothing is returned both for an unknown id and for a failed query; m_error is empty in the first
// case.
std::optional<StoredVersion> History::version(qint64 id)
{
    QSqlQuery query(m_database->connection());
    // The names in kStampColumns come without a table alias, so the join works only while units
    // has no column with one of those names. The same holds for the query in write.
    if (!select(query,
                                       QStringLiteral("SELECT v.id, %1, v.controller_name, v.controller_version,"
                                                      " v.content_sha256, v.document, u.identity_kind, u.identity"
                                                      " FROM versions v JOIN units u ON u.id = v.unit_id WHERE v.id = ?")
                                           .arg(kStampColumns),
                                       {id}))
        return std::nullopt;
    if (!query.next())
        return std::nullopt;
    StoredVersion version;
    version.entry = {.kind = HistoryEntry::Kind::Version, .id = query.value(0).toLongLong()};
    readStamp(query, 1, version.entry);
    version.entry.controllerName = query.value(6).toString();
    version.entry.controllerVersion = query.value(7).toString();
    version.contentSha256 = query.value(8).toString();
    version.document = parsed(query.value(9)).toObject();
    version.unit = identityOf(query.value(10), query.value(11));
    return version;
}

std::optional<StoredWrite> History::write(qint64 id)
{
    QSqlQuery query(m_database->connection());
    if (!select(query,
                                       QStringLiteral("SELECT w.id, %1, w.profile_name, w.verdict, w.version_id,"
                                                      " w.profile_sha256, w.unit_values_source, w.unit_values_row, w.plan,"
                                                      " u.identity_kind, u.identity"
                                                      " FROM writes w JOIN units u ON u.id = w.unit_id WHERE w.id = ?")
                                           .arg(kStampColumns),
                                       {id}))
        return std::nullopt;
    if (!query.next())
        return std::nullopt;
    StoredWrite write;
    write.entry = {.kind = HistoryEntry::Kind::Write, .id = query.value(0).toLongLong()};
    readStamp(query, 1, write.entry);
    write.entry.profileName = query.value(6).toString();
    write.entry.verdict = query.value(7).toString();
    write.entry.versionId = query.value(8).toLongLong();
    write.profileSha256 = query.value(9).toString();
    write.unitValuesSource = query.value(10).toString();
    // Zero would look like a row number, so a NULL leaves unitValuesRow unset instead of going
    // through toInt.
    if (!query.value(11).isNull())
        write.unitValuesRow = query.value(11).toInt();
    write.plan = parsed(query.value(12)).toArray();
    write.unit = identityOf(query.value(13), query.value(14));
    return write;
}

// Gives a unit a row of a table, identified by the table's hash. A unit that already has a row
// there gets the same one with again set, even if preferredRow names another. Otherwise
// preferredRow is the only candidate when given, tried as it stands, and without it the free rows
// are tried from the lowest. When every candidate is refused, the claim comes back without a row
// and without an error.
RowClaim History::claimRow(const QString &tableSha256, const QString &tableName, int rowCount, const UnitIdentity &unit,
                           std::optional<int> preferredRow)
{
    RowClaim claim;
    const RecordStamp stamp = RecordStamp::now({}, {});
    const QString at = isoTime(stamp.time);
    const std::optional<QString> failed = m_database->inTransaction([&]() -> std::optional<QString> {
        qint64 id = 0;
        // Just enough of a record for unitId. It has no read, so the unit's last name stays, but a
        // claim does count as seeing the unit and moves its last sighting.
        const QJsonObject record{{QStringLiteral("unit"), QJsonObject{{QStringLiteral("kind"), unit.kindName()},
                                                                      {QStringLiteral("identity"), unit.value}}},
                                 {QStringLiteral("at"), at},
                                 {QStringLiteral("ms"), stamp.time.toMSecsSinceEpoch()}};
        if (auto failed = unitId(record, id))
            return failed;
        QSqlQuery query(m_database->connection());
        if (auto failed = m_database->exec(query,
                                           QStringLiteral("SELECT row_number FROM unit_rows WHERE table_sha256 = ? AND unit_id = ?"),
                                           {tableSha256, id}))
            return failed;
        if (query.next()) {
            claim.row = query.value(0).toInt();
            claim.again = true;
            return std::nullopt;
        }
        QList<int> candidates;
        if (preferredRow) {
            candidates.append(*preferredRow);
        } else {
            if (auto failed = m_database->exec(query, QStringLiteral("SELECT row_number FROM unit_rows WHERE table_sha256 = ?"),
                                               {tableSha256}))
                return failed;
            QSet<int> taken;
            while (query.next())
                taken.insert(query.value(0).toInt());
            // Rows count from 1 to rowCount inclusive: with 4 rows and 1 and 3 taken, the
            // candidates are 2 and 4.
            for (int row = 1; row <= rowCount; ++row) {
                if (!taken.contains(row))
                    candidates.append(row);
            }
        }
        // The insert is the claim: a row another bench took meanwhile is refused by the key.
        for (const int row : candidates) {
            if (auto failed = m_database->exec(
                    query,
                    QStringLiteral("INSERT INTO unit_rows (table_sha256, row_number, unit_id, table_name, claimed_at, station)"
                                   " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING row_number"),
                    {tableSha256, row, id, tableName, at, stamp.station}))
                return failed;
            // A refused insert is not an error but returns no row, so the loop goes on to the next
            // candidate.
            if (query.next()) {
                claim.row = row;
                return std::nullopt;
            }
        }
        return std::nullopt;
    });
    if (failed)
        claim.error = *failed;
    return claim;
}

namespace {

// One line of a comparison: key and label say which setting it is, value is the text shown and
// compared.
struct Comparable {
    QString key;
    QString label;
    QString value;
    bool changed = false; // a secret known to have changed since the read before this version's
};

// A value as the document keeps it (a string, or {"hex": ...} for bytes that are not UTF-8), as a
// table cell shows it; bytes that are not UTF-8 as their hexadecimal digits.
QString valueText(const QJsonValue &value)
{
    if (value.isString())
        return displayText(value.toString().toUtf8());
    return QStringLiteral("0x") + value.toObject().value(QStringLiteral("hex")).toString();
}

// Lists a document's settings in a fixed order: one item for each row of kSettingsFields, present
// in the document or not, then the numbers. compareVersions pairs items by index and depends on
// this, so a field must not be skipped here.
QList<Comparable> comparables(const QJsonObject &document, bool withNumbers)
{
    QList<Comparable> items;
    const QJsonObject fields = document.value(QStringLiteral("fields")).toObject();
    const QJsonObject secrets = document.value(QStringLiteral("secrets")).toObject();
    for (const SettingsFieldInfo &row : kSettingsFields) {
        const QString key = QLatin1String(row.name);
        const QString label = QString::fromUtf8(row.label);
        if (row.secrecy == Secrecy::None) {
            items.append({key, label, valueText(fields.value(key))});
            continue;
        }
        // The value of a secret is never shown as such, only its state: "ustawione" or "puste".
        // Where the document has a visible part, that goes first: "ab" with a set password reads
        // "ab (hasło ustawione)".
        const QJsonObject state = secrets.value(key).toObject();
        QString text = state.value(QStringLiteral("state")).toString() == QLatin1String("set")
                           ? QStringLiteral("ustawione")
                           : QStringLiteral("puste");
        if (state.contains(QStringLiteral("visible")))
            text = state.value(QStringLiteral("visible")).toString() + QStringLiteral(" (hasło ") + text + u')';
        items.append({key, label, text, state.value(QStringLiteral("changed")).toBool()});
    }
    const QJsonArray numbers = document.value(QStringLiteral("numbers")).toArray();
    // Slots are named from 1 while the array counts from 0.
    for (qsizetype i = 0; withNumbers && i < numbers.size(); ++i)
        items.append({numberSlotKey(i + 1), numberSlotLabel(i + 1),
                      valueText(numbers[i])});
    return items;
}

} // namespace

// Gives the settings that differ, in the order of comparables. second has to be the later read, as
// only its changed flags are used.
QList<VersionDifference> compareVersions(const StoredVersion &first, const StoredVersion &second)
{
    // The number lists are compared where both reads had one: a read that did not ask for it
    // says nothing about the numbers.
    const auto hasNumbers = [](const StoredVersion &v) { return v.document.value(QStringLiteral("numbers")).isArray(); };
    const bool withNumbers = hasNumbers(first) && hasNumbers(second);
    const QList<Comparable> a = comparables(first.document, withNumbers);
    const QList<Comparable> b = comparables(second.document, withNumbers);
    QList<VersionDifference> differences;
    // The lists can differ in length only by their numbers, which come last, so equal indexes
    // always mean the same setting. With 3 numbers in first and 5 in second, slots 4 and 5 are
    // compared with an empty left side.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const Comparable &any = i < a.size() ? a[i] : b[i];
        const QString left = i < a.size() ? a[i].value : QString();
        QString right = i < b.size() ? b[i].value : QString();
        // A secret whose state reads the same may still have changed: the later read knew.
        const bool changed = i < b.size() && b[i].changed;
        if (changed)
            right += QStringLiteral(", zmienione");
        // The last condition reports a slot that only one list has, even when its text is empty
        // and so equals the empty text standing in for the missing side.
        if (left != right || changed || (i < a.size()) != (i < b.size()))
            differences.append({any.key, any.label, left, right});
    }
    return differences;
}

// Works on a copy, so version keeps its secrets. That section describes the state of secrets
// rather than settings to write, so it is left out while the rest of the document stays as stored.
QJsonObject versionAsProfile(const StoredVersion &version)
{
    QJsonObject document = version.document;
    document.remove(QStringLiteral("secrets"));
    return document;
}
