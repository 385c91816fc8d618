#pragma once

#include "history/historylocation.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A throwaway PostgreSQL server of the test's own: a cluster made by initdb in a temporary
// folder, listening only on a Unix socket in that folder (no TCP port), started with pg_ctl and
// stopped by the PID it wrote. Run as root (CI), the server runs as the unprivileged "nobody",
// since PostgreSQL refuses to run as root.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();

    // Makes the cluster (once) and starts the server; error says why not.
    bool start(QString &error);
    // Stops the server by its PID and waits until it is gone.
    bool stop(QString &error);
    bool isRunning() const { return m_pid > 0; }

    bool createDatabase(const QString &name, QString &error);
    // The server's database of that name, as a history location.
    HistoryLocation location(const QString &database) const;
    // The same as a URL for --database or VARDEX_DATABASE.
    QString url(const QString &database) const;

private:
    bool run(const QStringList &command, QString &error) const;

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_bin;
    bool m_initialised = false;
    qint64 m_pid = 0;
};
