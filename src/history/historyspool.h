#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Records that could not reach a shared database, waiting in a SQLite file of this machine
// (0600) until the server answers again. A record is kept whole, under its own key, once.
class HistorySpool {
public:
    struct Opened {
        std::unique_ptr<HistorySpool> spool;
        QString error {};
    };
    static Opened open(const QString &path);
    // The spool of a server: one file a server, beside the local history.
    static QString defaultPath(const QString &serverName);

    ~HistorySpool();
    HistorySpool(const HistorySpool &) = delete;
    HistorySpool &operator=(const HistorySpool &) = delete;

    std::optional<QString> add(const QJsonObject &record);
    // The records waiting, oldest first, each with its key.
    QList<QJsonObject> waiting();
    std::optional<QString> remove(const QString &key);
    int count();

private:
    explicit HistorySpool(QString connectionName);
    QString m_connectionName {};
};
