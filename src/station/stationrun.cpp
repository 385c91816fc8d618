/*
 * Runs the bench loop for one batch on a worker thread. start() hands the loop the setup, the
 * profile and Host, whose callbacks become this object's signals, with finished emitted once the
 * loop has returned. A stop travels the other way through an atomic flag, which pause() reports to
 * the loop.
 */
#include "station/stationrun.h"

#include <QEventLoop>
#include <QTimer>

// The loop's host on the batch's thread: each sentence is queued to the window's thread.
struct StationRun::Host final : BenchHost {
    Host(StationRun &run, BenchSetup setup, LoadedProfile profile)
        : run(run), setup(std::move(setup)), profile(std::move(profile))
    {
    }

    void waiting() override { emit run.waiting(); }
    void unplugAsked(const BenchUnit &unit) override { emit run.unplugAsked(unit); }
    void step(const QString &text) override { emit run.step(text); }
    void complain(const QString &text) override { emit run.complained(text); }
    void unitTaken(int number, const QString &path) override { emit run.unitTaken(number, path); }
    void unitDone(const BenchUnit &unit, const BenchTally &tally) override { emit run.unitDone(unit, tally); }
    bool pause(std::chrono::milliseconds duration) override
    {
        if (stop)
            return false;
        // Events of this thread are still handled during the wait. A stop does not cut it short:
        // set 100 ms into a 500 ms pause, it shows in the result after the full 500.
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
        return !stop;
    }

    StationRun &run;
    const BenchSetup setup;
    const LoadedProfile profile;
    std::atomic<bool> stop = false;
};

StationRun::StationRun(BenchSetup setup, LoadedProfile profile, QObject *parent)
    : QObject(parent), m_host(std::make_unique<Host>(*this, std::move(setup), std::move(profile)))
{
}

StationRun::~StationRun()
{
    // The thread's function uses this object and m_host, so both must outlive it.
    if (m_thread) {
        stop();
        m_thread->wait();
    }
}

void StationRun::stop()
{
    m_host->stop = true;
}

void StationRun::start()
{
    // The signals are emitted on the batch's thread and queued to this object's.
    m_thread.reset(QThread::create([this] {
        const BenchEnd end = runBenchLoop(m_host->setup, m_host->profile, *m_host);
        emit finished(end);
    }));
    m_thread->setObjectName(QStringLiteral("StationRun"));
    m_thread->start();
}
