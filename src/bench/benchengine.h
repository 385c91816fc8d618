#pragma once

#include "bench/benchunit.h"
#include "line/historyrecording.h"
#include "line/logincode.h"
#include "profile/loadedprofile.h"
#include "units/unitsused.h"
#include "units/unittable.h"
#include "profile/profileplan.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// A table of unit values and which of its rows went to which unit so far.
struct BenchTable {
    QString fileName;
    UnitTable table;
    UsedRows used;
};
// Loads the table in fileName and the record of its used rows, both checked whole before any
// device is touched; a warning (a secret table others may read) goes to warn.
std::optional<Failure> openBenchTable(const QString &fileName, BenchTable &table,
                                      const std::function<void(const QString &)> &warn);

// What a bench is told once, before its first unit.
struct BenchSetup {
    QString device;      // the one port watched, which comes and goes; empty: every new port
    QString portPattern; // more paths to watch beside the controller-like ports (a shell glob)
    QString reports;     // the folder for each unit's report; empty: no reports
    LoginCode code;      // for a unit that asks for its code; none given: such a unit fails
    std::chrono::milliseconds timeout{5000};
    WritePace pace = WritePace::Answer;
    ProfileChoices choices;
    ProfileSkips skips;
    HistoryChoice history; // where each unit's read and write are recorded
    std::optional<BenchTable> units; // each unit's own values, a row each
};

// What a face gives the loop: where its sentences go, and its own way of waiting and of being
// told to stop. The loop runs on the thread that calls run(), with its event loop.
class BenchHost {
public:
    virtual ~BenchHost() = default;
    // The bench waits for the next unit.
    virtual void waiting() = 0;
    // The unit is done and still plugged: the bench waits for it to go.
    virtual void unplugAsked(const BenchUnit &unit) = 0;
    // A step of a unit's write.
    virtual void step(const QString &text) = 0;
    virtual void complain(const QString &text) = 0;
    virtual void unitTaken(int number, const QString &path) { Q_UNUSED(number) Q_UNUSED(path) }
    virtual void unitDone(const BenchUnit &unit, const BenchTally &tally) = 0;
    // Lets the event loop run for duration; false once the bench is to stop.
    virtual bool pause(std::chrono::milliseconds duration) = 0;
};

// How a batch ended.
struct BenchEnd {
    BenchTally tally;
    bool interrupted = false; // a unit's write was stopped (Ctrl+C)
    int exitStatus = 0;       // 0: every unit passed, 1: one failed, 130: interrupted
};

// The bench loop: waits for a unit to appear (the ports there at the start are left alone, unless
// the one port is given), takes it (connect, code, read, plan, write, verify, record, report),
// tells the host, and waits for it to go; until the host's pause says stop. A stop asked during a
// unit lets it finish.
BenchEnd runBenchLoop(const BenchSetup &setup, const LoadedProfile &profile, BenchHost &host);

// The paths watched that are there now.
QStringList benchPortsPresent(const BenchSetup &setup);
