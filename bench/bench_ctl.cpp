// vardexctl apply as a production script runs it: the real program, started once per unit, against
// vardex-sim on a pseudo-terminal. Each cycle applies one of two profiles in turn, so that every
// cycle writes and verifies the same three fields. Reports the wall time of a cycle (process start,
// opening the port, the read, the plan, the write, the verification, the exit), beside the
// writer's own part of it; a dry run gives the cost of everything but the write.
#include "controller.h"
#include "settingsfile/settingsdocument.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
using F = SettingsField;

constexpr int kCycles = 100;

// The simulator's factory settings with the URL, the hysteresis and a notification text changed.
QString profile(const QTemporaryDir &dir, int variant)
{
    SettingsSnapshot snapshot;
    snapshot.values = Controller().settings();
    const QByteArray n = QByteArray::number(variant);
    snapshot.values.store(F::HTTPURL, "https://example.org/v.php?profile=" + n);
    snapshot.values.store(F::VINHIS, "0." + n);
    snapshot.values.store(F::VIN_UP, "Napięcie za wysokie " + n);
    snapshot.readAt = QDateTime::currentDateTime();
    const QString file = dir.filePath(QStringLiteral("profile%1.json").arg(variant));
    return saveSettingsDocument(file, snapshot, QStringLiteral("bench_ctl")) ? QString() : file;
}

struct Sim {
    QProcess process;
    QString device;

    Sim()
    {
        process.setProgram(QStringLiteral(VARDEX_SIM_PATH));
        process.start();
        if (process.waitForReadyRead(5000))
            device = QString::fromLocal8Bit(process.readLine().trimmed());
    }
    ~Sim()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(2000))
            process.kill();
    }
};

void applyCycles(benchmark::State &state, bool dryRun)
{
    QTemporaryDir dir;
    Sim sim;
    const QString profiles[] = {profile(dir, 1), profile(dir, 2)};
    if (sim.device.isEmpty() || profiles[0].isEmpty() || profiles[1].isEmpty()) {
        state.SkipWithError("vardex-sim did not start, or the profiles could not be written");
        return;
    }
    int cycle = 0;
    double writerMs = 0;
    int commands = 0;
    for (auto _ : state) {
        QStringList arguments{QStringLiteral("apply"), profiles[cycle++ % 2], QStringLiteral("-d"), sim.device,
                              QStringLiteral("--json"), QStringLiteral("--quiet")};
        if (dryRun)
            arguments.append(QStringLiteral("--dry-run"));
        QProcess ctl;
        QElapsedTimer clock;
        clock.start();
        ctl.start(QStringLiteral(VARDEX_CTL_PATH), arguments);
        ctl.waitForFinished(30000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const QJsonObject result = QJsonDocument::fromJson(ctl.readAllStandardOutput()).object();
        if (ctl.exitStatus() != QProcess::NormalExit || ctl.exitCode() != 0) {
            state.SkipWithError(qPrintable(QStringLiteral("vardexctl apply ended with %1: %2")
                                               .arg(ctl.exitCode())
                                               .arg(QString::fromUtf8(ctl.readAllStandardError()))));
            return;
        }
        writerMs += result[QStringLiteral("elapsedMs")].toDouble();
        commands = result[QStringLiteral("commandsSent")].toInt();
    }
    if (!dryRun) {
        state.counters["writer_ms"] = benchmark::Counter(writerMs, benchmark::Counter::kAvgIterations);
        state.counters["commands"] = commands;
    }
}

void BM_ApplyAndVerify(benchmark::State &state)
{
    applyCycles(state, false);
}
void BM_ApplyDryRun(benchmark::State &state)
{
    applyCycles(state, true);
}
BENCHMARK(BM_ApplyAndVerify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kCycles);
BENCHMARK(BM_ApplyDryRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kCycles);
} // namespace
