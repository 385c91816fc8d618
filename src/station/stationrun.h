#pragma once

#include "bench/benchengine.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

// One batch of the bench loop on a thread of its own, so that the window never waits for a unit:
// what the loop tells its host comes to the window as signals, in order. Stop lets the unit in
// flight finish; the batch then ends in finished.
class StationRun : public QObject {
    Q_OBJECT
public:
    StationRun(BenchSetup setup, LoadedProfile profile, QObject *parent = nullptr);
    ~StationRun() override;

    void start();
    void stop();
    bool isRunning() const { return m_thread && m_thread->isRunning(); }

signals:
    void waiting();
    void unitTaken(int number, const QString &path);
    void step(const QString &text);
    void complained(const QString &text);
    void unitDone(const BenchUnit &unit, const BenchTally &tally);
    void unplugAsked(const BenchUnit &unit);
    void finished(const BenchEnd &end);

private:
    struct Host;

    std::unique_ptr<Host> m_host;
    std::unique_ptr<QThread> m_thread;
};
