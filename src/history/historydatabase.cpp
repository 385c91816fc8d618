#include "history/historydatabase.h"

#include "files/systemreason.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The schema, step by step: a database at version N gets the steps after N. Never change a step
// that has been released; add one. "%ID%" is each driver's own key column that numbers itself.
struct SchemaStep {
    int version;
    QStringList statements;
};

const QList<SchemaStep> &schemaSteps()
{
    static const QList<SchemaStep> steps{
        {1,
         {
             QStringLiteral("CREATE TABLE units ("
                            " id %ID%,"
                            " identity_kind TEXT NOT NULL," // usb-serial or name
                            " identity TEXT NOT NULL,"
                            " first_seen TEXT NOT NULL,"
                            " last_seen TEXT NOT NULL,"
                            " last_seen_ms BIGINT NOT NULL,"
                            " last_name TEXT NOT NULL,"
                            " last_verdict TEXT,"
                            " UNIQUE (identity_kind, identity))"),
             QStringLiteral("CREATE TABLE versions ("
                            " id %ID%,"
                            " unit_id BIGINT NOT NULL REFERENCES units (id),"
                            " recorded_at TEXT NOT NULL," // ISO 8601 with the station's offset
                            " recorded_ms BIGINT NOT NULL,"
                            " station TEXT NOT NULL,"
                            " os_user TEXT NOT NULL,"
                            " program TEXT NOT NULL,"
                            " port TEXT NOT NULL,"
                            " controller_name TEXT NOT NULL,"
                            " controller_version TEXT NOT NULL,"
                            " content_sha256 TEXT NOT NULL,"
                            " document TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX versions_of_unit ON versions (unit_id, recorded_ms)"),
             QStringLiteral("CREATE TABLE writes ("
                            " id %ID%,"
                            " unit_id BIGINT NOT NULL REFERENCES units (id),"
                            " recorded_at TEXT NOT NULL,"
                            " recorded_ms BIGINT NOT NULL,"
                            " station TEXT NOT NULL,"
                            " os_user TEXT NOT NULL,"
                            " program TEXT NOT NULL,"
                            " port TEXT NOT NULL,"
                            " profile_name TEXT NOT NULL,"
                            " profile_sha256 TEXT NOT NULL,"
                            " plan TEXT NOT NULL,"
                            " results TEXT NOT NULL,"
                            " verdict TEXT NOT NULL,"
                            " version_id BIGINT REFERENCES versions (id))"),
             QStringLiteral("CREATE INDEX writes_of_unit ON writes (unit_id, recorded_ms)"),
         }},
        {2,
         {
             // Every record carries the key it was made with, so that one sent again (from the
             // spool, after a connection broke at its commit) is kept once.
             QStringLiteral("ALTER TABLE versions ADD COLUMN record_key TEXT"),
             QStringLiteral("CREATE UNIQUE INDEX versions_by_key ON versions (record_key)"),
             QStringLiteral("ALTER TABLE writes ADD COLUMN record_key TEXT"),
             QStringLiteral("CREATE UNIQUE INDEX writes_by_key ON writes (record_key)"),
             QStringLiteral("ALTER TABLE writes ADD COLUMN unit_values_source TEXT"),
             QStringLiteral("ALTER TABLE writes ADD COLUMN unit_values_row INTEGER"),
             // A row of a table of unit values goes to one unit, and a unit gets one row of a
             // table: both are the server's constraints, whichever bench asks first.
             QStringLiteral("CREATE TABLE unit_rows ("
                            " table_sha256 TEXT NOT NULL,"
                            " row_number INTEGER NOT NULL,"
                            " unit_id BIGINT NOT NULL REFERENCES units (id),"
                            " table_name TEXT NOT NULL,"
                            " claimed_at TEXT NOT NULL,"
                            " station TEXT NOT NULL,"
                            " PRIMARY KEY (table_sha256, row_number),"
                            " UNIQUE (table_sha256, unit_id))"),
         }},
    };
    return steps;
}
static_assert(HistoryDatabase::kSchemaVersion == 2, "a new schema version needs its step above");

QString driverName(HistoryLocation::Kind kind)
{
    return kind == HistoryLocation::Kind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

// The file made the owner's alone before SQLite opens it: the WAL and its index take its mode.
// A file already there is looked at and narrowed by its name, never opened here: closing a
// descriptor of it would drop every lock SQLite holds on it for this program's other connections,
// and another program could then take the file from under them (checkpoint and remove a
// write-ahead log still in use).
std::optional<QString> preparePrivateFile(const QString &path)
{
    const QFileInfo info(path);
    // A folder made for the history is its owner's alone; one that was there is left as it is.
    if (!info.absoluteDir().exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return QStringLiteral("Nie można utworzyć katalogu historii %1.").arg(info.absolutePath());
        QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray name = QFile::encodeName(path);
    const auto unopened = [&path](int error) {
        return QStringLiteral("Nie można otworzyć pliku historii %1: %2").arg(path, systemReason(error));
    };
    // Two connections of this program making the file at once: the second looks at it only once
    // the first has closed the one it made.
    static QMutex making;
    const QMutexLocker locked(&making);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        if (errno != ENOENT)
            return unopened(errno);
        // Made new, it is open nowhere else, so closing it drops no lock. Made by another program
        // meanwhile, it is looked at as one already there.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd >= 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (errno != EEXIST || ::lstat(name.constData(), &status) != 0)
            return unopened(errno);
    }
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("Plik historii %1 nie jest zwykłym plikiem.").arg(path);
    if ((status.st_mode & 0077) != 0 && ::fchmodat(AT_FDCWD, name.constData(), S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0)
        return QStringLiteral("Nie można zawęzić praw pliku historii %1 do 0600: %2").arg(path, systemReason(errno));
    return std::nullopt;
}

// Puts the file in write-ahead logging, the mode it keeps from then on. The switch needs the file
// alone, and SQLite does not wait for that as it waits for a write: it refuses at once when another
// program holds the file, as when programs open a new history at the same moment. The switch is
// tried again for as long as a write would wait. The error says why not.
std::optional<QString> useWriteAheadLog(QSqlQuery &query, std::chrono::milliseconds busyTimeout)
{
    constexpr std::chrono::milliseconds kAgainAfter{5};
    const QString kBusy = QStringLiteral("5"); // SQLITE_BUSY, as the driver gives it
    const QDeadlineTimer deadline(busyTimeout);
    for (;;) {
        // A file already in the mode is only read: no program waits for it.
        for (const QString &pragma : {QStringLiteral("PRAGMA journal_mode"), QStringLiteral("PRAGMA journal_mode=WAL")}) {
            if (!query.exec(pragma))
                break;
            if (query.next() && query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
                return std::nullopt;
        }
        if (!query.lastError().isValid()) // answered, but left the file as it was
            return QStringLiteral("SQLite nie prowadzi dla niego dziennika zapisu z wyprzedzeniem (WAL).");
        if (query.lastError().nativeErrorCode() != kBusy || deadline.hasExpired())
            return errorText(query.lastError());
        QThread::msleep(kAgainAfter.count());
    }
}

} // namespace

QString uniqueConnectionName(const char *purpose)
{
    static QAtomicInt counter;
    return QStringLiteral("vardex-%1-%2").arg(QLatin1String(purpose)).arg(counter.fetchAndAddRelaxed(1));
}

std::optional<QString> openPrivateSqlite(const QString &path, const QString &connectionName,
                                         std::chrono::milliseconds busyTimeout)
{
    if (auto failed = preparePrivateFile(path))
        return failed;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!db.isValid())
        return QStringLiteral("Brak sterownika SQLite dla Qt (pakiet libqt6sql6-sqlite).");
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout.count()));
    if (!db.open())
        return QStringLiteral("Nie można otworzyć pliku historii %1: %2").arg(path, errorText(db.lastError()));
    QSqlQuery query(db);
    if (auto failed = useWriteAheadLog(query, busyTimeout))
        return QStringLiteral("Nie można przygotować pliku historii %1: %2").arg(path, *failed);
    for (const QString &pragma : {QStringLiteral("PRAGMA foreign_keys=ON"), QStringLiteral("PRAGMA synchronous=NORMAL")}) {
        if (!query.exec(pragma))
            return QStringLiteral("Nie można przygotować pliku historii %1: %2").arg(path, errorText(query.lastError()));
    }
    return std::nullopt;
}

HistoryDatabase::HistoryDatabase(const HistoryLocation &location, QString connectionName)
    : m_location(location), m_connectionName(std::move(connectionName))
{
}

HistoryDatabase::~HistoryDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase HistoryDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

HistoryDatabase::Opened HistoryDatabase::open(const HistoryLocation &location)
{
    std::unique_ptr<HistoryDatabase> database(new HistoryDatabase(location, uniqueConnectionName("history")));
    if (auto failed = database->connect())
        return {.database = nullptr, .error = *failed, .unreachable = database->connectionBroken()};
    if (auto failed = database->migrate())
        return {.database = nullptr, .error = *failed, .unreachable = database->connectionBroken()};
    return {.database = std::move(database)};
}

std::optional<QString> HistoryDatabase::connect()
{
    if (m_location.kind == HistoryLocation::Kind::Sqlite)
        return openPrivateSqlite(m_location.sqlitePath, m_connectionName, m_location.busyTimeout);
    QSqlDatabase db = QSqlDatabase::addDatabase(driverName(m_location.kind), m_connectionName);
    if (!db.isValid())
        return QStringLiteral("Brak sterownika PostgreSQL dla Qt (pakiet libqt6sql6-psql).");
    db.setHostName(m_location.host);
    if (m_location.port > 0)
        db.setPort(m_location.port);
    db.setUserName(m_location.user);
    db.setDatabaseName(m_location.database);
    // No password here: libpq reads ~/.pgpass or PGPASSWORD itself.
    QString options = QStringLiteral("connect_timeout=5;application_name=vardextools");
    if (!m_location.sslMode.isEmpty())
        options += QStringLiteral(";sslmode=") + m_location.sslMode;
    db.setConnectOptions(options);
    return reconnect();
}

std::optional<QString> HistoryDatabase::reconnect()
{
    QSqlDatabase db = connection();
    db.close();
    if (!db.open()) {
        m_broken = true;
        return QStringLiteral("Nie można połączyć się z bazą historii %1: %2")
            .arg(m_location.displayName(), errorText(db.lastError()));
    }
    m_broken = false;
    if (m_location.isServer()) {
        // "already exists, skipping" and the like are not for the user's terminal.
        QSqlQuery query(db);
        query.exec(QStringLiteral("SET client_min_messages = warning"));
    }
    return std::nullopt;
}

int HistoryDatabase::schemaVersion() const
{
    QSqlQuery query(connection());
    if (!query.exec(QStringLiteral("SELECT version FROM vardex_schema")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

std::optional<QString> HistoryDatabase::exec(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    // A statement without values runs as it is: PostgreSQL prepares no schema statements.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            return QStringLiteral("Baza historii odrzuciła zapytanie: %1").arg(errorText(query.lastError()));
        return std::nullopt;
    }
    if (!query.prepare(sql))
        return QStringLiteral("Baza historii odrzuciła zapytanie: %1").arg(errorText(query.lastError()));
    for (const QVariant &value : values) {
        // A text not given is empty, not NULL: the columns of texts take no NULL.
        const bool missingText = value.typeId() == QMetaType::QString && value.toString().isNull();
        query.addBindValue(missingText ? QVariant(QStringLiteral("")) : value);
    }
    if (!query.exec())
        return QStringLiteral("Baza historii odrzuciła zapytanie: %1").arg(errorText(query.lastError()));
    return std::nullopt;
}

std::optional<QString> HistoryDatabase::inTransaction(const std::function<std::optional<QString>()> &work)
{
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        m_broken = true;
        return QStringLiteral("Brak połączenia z bazą historii %1.").arg(m_location.displayName());
    }
    QSqlQuery query(db);
    // SQLite takes the write lock at once, so that two programs writing never deadlock on an upgrade.
    const QString begin = m_location.isServer() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
    // Statements of the transaction itself are not prepared: PostgreSQL prepares no BEGIN.
    const auto control = [&](const QString &sql) -> std::optional<QString> {
        if (query.exec(sql))
            return std::nullopt;
        return QStringLiteral("Baza historii odrzuciła %1: %2").arg(sql, errorText(query.lastError()));
    };
    std::optional<QString> failed = control(begin);
    if (!failed) {
        failed = work();
        if (!failed)
            failed = control(QStringLiteral("COMMIT"));
    }
    if (!failed)
        return std::nullopt;
    control(QStringLiteral("ROLLBACK"));
    // A statement refused for what it asked leaves the connection answering; a server gone does not.
    QSqlQuery probe(db);
    m_broken = !probe.exec(QStringLiteral("SELECT 1"));
    return failed;
}

std::optional<QString> HistoryDatabase::migrate()
{
    const QString id = m_location.isServer() ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                             : QStringLiteral("INTEGER PRIMARY KEY");
    std::optional<QString> failed = inTransaction([&]() -> std::optional<QString> {
        QSqlQuery query(connection());
        // Two benches starting at once on one server: the second waits for the first's migration.
        if (m_location.isServer()) {
            if (auto failed = exec(query, QStringLiteral("SELECT pg_advisory_xact_lock(7305)")))
                return failed;
        }
        if (auto failed = exec(query, QStringLiteral("CREATE TABLE IF NOT EXISTS vardex_schema (version INTEGER NOT NULL)")))
            return failed;
        if (auto failed = exec(query, QStringLiteral("SELECT version FROM vardex_schema")))
            return failed;
        int version = 0;
        if (query.next()) {
            version = query.value(0).toInt();
        } else if (auto failed = exec(query, QStringLiteral("INSERT INTO vardex_schema (version) VALUES (0)"))) {
            return failed;
        }
        if (version > kSchemaVersion)
            return QStringLiteral("Baza historii %1 ma nowszy układ (wersja %2) niż zna ten program (wersja %3); "
                                  "użyj nowszej wersji programu.")
                .arg(m_location.displayName())
                .arg(version)
                .arg(kSchemaVersion);
        for (const SchemaStep &step : schemaSteps()) {
            if (step.version <= version)
                continue;
            for (QString statement : step.statements) {
                if (auto failed = exec(query, statement.replace(QLatin1String("%ID%"), id)))
                    return failed;
            }
            if (auto failed = exec(query, QStringLiteral("UPDATE vardex_schema SET version = ?"), {step.version}))
                return failed;
        }
        return std::nullopt;
    });
    if (failed)
        return QStringLiteral("Nie można przygotować bazy historii %1. %2").arg(m_location.displayName(), *failed);
    return std::nullopt;
}
