#pragma once

#include "line/historyrecording.h"

#include "history/historythread.h"

#include <functional>

// The history of a window: each record is handed to a thread of its own, which opens the
// database there and keeps the records in the order they were handed over, so that a database
// that does not answer (a server away, for up to its connect timeout) never holds up the window's
// events. What became of the records comes back as signals, delivered in the thread that made
// this object. Destroyed, it keeps every record handed over first: a server away is given up on
// within its connect timeout and the records wait in its spool. retire() lets it do so on its own.
class QueuedHistory : public HistoryThread {
    Q_OBJECT
public:
    QueuedHistory(const HistoryChoice &choice, const QString &program, QObject *parent = nullptr);
    ~QueuedHistory() override;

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

    Worker *m_worker = nullptr; // made, used and deleted on the thread only
};
