/*
 * Runs a real PostgreSQL cluster out of a temporary folder. The constructor looks up the server's
 * programs, and start() makes the folder, the cluster and the server process in that order,
 * passing its commands through run(). m_folder and m_initialised outlast stop(), so a later
 * start() brings the same cluster back with its databases, while m_pid above zero marks a running
 * server. The folder doubles as the socket directory, which is why location(), url() and
 * createDatabase() give it as the host and need start() to have made it first.
 */
#include "postgresserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString kUser = QStringLiteral("vardex");

// Debian keeps the server's programs out of PATH, one folder a major version.
QString serverPrograms()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_ctl"));
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Sorted as numbers, newest first: by name, 9 would come ahead of 16. A name that is no whole
    // number, such as 9.6, counts as 0 and goes last.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/pg_ctl")) && QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    // pg_ctl from PATH serves when no versioned folder holds both programs. The result is its
    // folder, since the callers append the program's name; an empty string means none was found,
    // which start() reports.
    return onPath.isEmpty() ? QString() : QFileInfo(onPath).absolutePath();
}

bool asRoot()
{
    return ::geteuid() == 0;
}

} // namespace

PostgresServer::PostgresServer() : m_bin(serverPrograms()) {}

PostgresServer::~PostgresServer()
{
    // Runs before the members are destroyed, so the server is stopped before m_folder deletes the
    // files under it.
    QString ignored;
    stop(ignored);
}

bool PostgresServer::run(const QStringList &command, QString &error) const
{
    QStringList arguments = command;
    QString program = arguments.takeFirst();
    if (asRoot()) {
        // As root, "initdb -D data" becomes "runuser -u nobody -- initdb -D data". The "--" keeps
        // runuser from taking -D and what follows as its own options.
        arguments = QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + arguments;
        program = QStringLiteral("runuser");
    }
    QProcess process;
    // nobody may have no access to the directory the test was started in, so the command runs in
    // the cluster's folder. m_folder must therefore exist before run() is called.
    process.setWorkingDirectory(m_folder->path());
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("%1 %2 failed: %3%4")
                    .arg(program, arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()),
                         process.errorString());
        return false;
    }
    return true;
}

bool PostgresServer::start(QString &error)
{
    if (m_pid > 0)
        return true;
    if (m_bin.isEmpty()) {
        error = QStringLiteral("PostgreSQL's initdb and pg_ctl are not installed (package postgresql)");
        return false;
    }
    if (!m_folder) {
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vardex-pg-XXXXXX"));
        if (!m_folder->isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        if (asRoot()) {
            const passwd *nobody = ::getpwnam("nobody");
            // QTemporaryDir makes the folder accessible to its owner alone, so nobody has to own
            // it before initdb can create the data directory inside.
            if (!nobody || ::chown(QFile::encodeName(m_folder->path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                error = QStringLiteral("cannot give the folder to nobody");
                return false;
            }
        }
    }
    const QString data = m_folder->filePath(QStringLiteral("data"));
    // initdb refuses a data directory that already has content, so a restart after stop() must
    // skip it.
    if (!m_initialised) {
        if (!run({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"), kUser,
                  QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--no-locale"), QStringLiteral("--no-sync")},
                 error))
            return false;
        m_initialised = true;
    }
    // With -w, pg_ctl returns once the server accepts connections, so a caller can connect as soon
    // as start() succeeds. The -l log file takes the server's output, which would otherwise go
    // into the pipes of run()'s QProcess.
    if (!run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"),
              QStringLiteral("120"), QStringLiteral("-D"), data, QStringLiteral("-l"),
              m_folder->filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
              QStringLiteral("-k %1 -c listen_addresses= -c fsync=off -c max_connections=40").arg(m_folder->path())},
             error))
        return false;
    QFile pidFile(data + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the server wrote no postmaster.pid");
        return false;
    }
    // The first line of postmaster.pid is the server's process ID. pg_ctl has exited by now, and
    // its own ID would be of no use to stop().
    m_pid = pidFile.readLine().trimmed().toLongLong();
    return m_pid > 0;
}

bool PostgresServer::stop(QString &error)
{
    if (m_pid <= 0)
        return true;
    // A fast shutdown: connections are cut at once, as when a server goes away mid-run.
    ::kill(pid_t(m_pid), SIGINT);
    QDeadlineTimer deadline(60000);
    // The server is not a child of this process, so it cannot be waited for; signal 0 delivers
    // nothing and just tells whether the process still exists. After 60 seconds it is killed
    // outright and the call reports failure.
    while (::kill(pid_t(m_pid), 0) == 0) {
        if (deadline.hasExpired()) {
            error = QStringLiteral("the server did not stop");
            ::kill(pid_t(m_pid), SIGKILL);
            break;
        }
        QThread::msleep(20);
    }
    m_pid = 0;
    return error.isEmpty();
}

HistoryLocation PostgresServer::location(const QString &database) const
{
    return {.kind = HistoryLocation::Kind::Postgres,
            .sqlitePath = {},
            .host = m_folder->path(),
            .port = 5432,
            .user = kUser,
            .database = database,
            .sslMode = {}};
}

QString PostgresServer::url(const QString &database) const
{
    // The slashes of the folder's path would end the host part of the URL, so the path travels in
    // the host parameter instead.
    return QStringLiteral("postgresql://%1@localhost/%2?host=%3").arg(kUser, database, m_folder->path());
}

bool PostgresServer::createDatabase(const QString &name, QString &error)
{
    // A fresh name for each call keeps this connection from replacing another one in Qt's
    // process-wide list.
    const QString connection = QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::Id128);
    bool created = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(m_folder->path());
        db.setPort(5432);
        db.setUserName(kUser);
        // CREATE DATABASE needs a connection to an existing database, and initdb always makes this
        // one.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            // A name the test made, never one from outside: an identifier cannot be bound.
            created = query.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
            if (!created)
                error = query.lastError().text();
        }
        db.close();
    }
    // Comes after the inner block so that db and query are already destroyed; Qt warns about a
    // connection removed while still in use.
    QSqlDatabase::removeDatabase(connection);
    return created;
}
