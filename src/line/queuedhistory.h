#pragma once

#include "line/historyrecording.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

// The history of a window: each record is handed to a thread of its own, which opens the
// database there (a connection is used only by the thread that made it) and keeps the records in
// the order they were handed over, so that a database that does not answer (a server away, for
// up to its connect timeout) never holds up the window's events. What became of the records
// comes back as signals, delivered in the thread that made this object.
class QueuedHistory : public QObject {
    Q_OBJECT
public:
    QueuedHistory(const HistoryChoice &choice, const QString &program, QObject *parent = nullptr);
    // Keeps every record handed over before it returns: a server away is given up on within its
    // connect timeout and the records wait in its spool.
    ~QueuedHistory() override;

    // Ends the thread once the records handed over are kept, and deletes this object then,
    // without waiting for it.
    void retire();

    // serial: the USB serial number of the port the unit is on, empty where it has none (the
    // unit is then known by its name). The values are copied for the thread.
    void recordRead(const QString &device, const QString &serial, const SettingsSnapshot &snapshot);
    void recordWrite(const QString &device, const QString &serial, const LoadedProfile &profile,
                     const ProfileReportContext &context, const ProfileResult &result);

signals:
    // What the user should know of the history (Polish): it cannot be kept, or a record waits
    // for the server.
    void told(const QString &text);
    // A record was taken care of: kept, found unchanged, put in the spool or refused.
    void recorded();

private:
    struct Worker;
    void hand(std::function<void(Worker &)> work);
    void finish();

    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives in m_thread: the queued calls run there
    Worker *m_worker = nullptr;          // made, used and deleted in m_thread only
    bool m_finishing = false;
};
