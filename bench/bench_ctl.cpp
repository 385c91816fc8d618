// vardexctl apply as a production script runs it: the real program, started once per unit, against
// vardex-sim on a pseudo-terminal. Each cycle applies one of two profiles in turn, so that every
// cycle writes and verifies the same fields. Reports the wall time of a cycle (process start,
// opening the port, the read, the plan, the write, the verification, the exit), beside the
// writer's own part of it; a dry run gives the cost of everything but the write. Then a full
// profile (every writable field) at either pace, against a controller that answers at once or
// 50 ms late: the write and its verification beside the time their bytes take on the line.
#include "controller.h"
#include "fullprofile.h"
#include "settingsfile/settingsdocument.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {
using F = SettingsField;

constexpr int kCycles = 100;
constexpr int kFullProfileCycles = 10;

QString saveProfile(const QTemporaryDir &dir, const QString &name, const SettingsRecord &values)
{
    SettingsSnapshot snapshot;
    snapshot.values = values;
    snapshot.readAt = QDateTime::currentDateTime();
    const QString file = dir.filePath(name);
    return saveSettingsDocument(file, snapshot, QStringLiteral("bench_ctl")) ? QString() : file;
}

// The simulator's factory settings with the URL, the hysteresis and a notification text changed.
QString smallProfile(const QTemporaryDir &dir, int variant)
{
    SettingsRecord values = Controller().settings();
    const QByteArray n = QByteArray::number(variant);
    values.store(F::HTTPURL, "https://example.org/v.php?profile=" + n);
    values.store(F::VINHIS, "0." + n);
    values.store(F::VIN_UP, "Napięcie za wysokie " + n);
    return saveProfile(dir, QStringLiteral("profile%1.json").arg(variant), values);
}

struct Sim {
    QProcess process;
    QString device;

    explicit Sim(const QStringList &arguments = {})
    {
        process.setProgram(QStringLiteral(VARDEX_SIM_PATH));
        process.setArguments(arguments);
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

// vardexctl apply with arguments, its wall time in wallNs; its JSON result, or none with the
// error said into the state.
std::optional<QJsonObject> apply(benchmark::State &state, const QStringList &arguments, qint64 &wallNs)
{
    QProcess ctl;
    QElapsedTimer clock;
    clock.start();
    ctl.start(QStringLiteral(VARDEX_CTL_PATH), QStringList{QStringLiteral("apply")} + arguments);
    ctl.waitForFinished(60000);
    wallNs = clock.nsecsElapsed();
    if (ctl.exitStatus() != QProcess::NormalExit || ctl.exitCode() != 0) {
        state.SkipWithError(qPrintable(QStringLiteral("vardexctl apply ended with %1: %2")
                                           .arg(ctl.exitCode())
                                           .arg(QString::fromUtf8(ctl.readAllStandardError()))));
        return std::nullopt;
    }
    return QJsonDocument::fromJson(ctl.readAllStandardOutput()).object();
}

void applyCycles(benchmark::State &state, bool dryRun)
{
    QTemporaryDir dir;
    Sim sim;
    const QString profiles[] = {smallProfile(dir, 1), smallProfile(dir, 2)};
    if (sim.device.isEmpty() || profiles[0].isEmpty() || profiles[1].isEmpty()) {
        state.SkipWithError("vardex-sim did not start, or the profiles could not be written");
        return;
    }
    int cycle = 0;
    double writerMs = 0;
    int commands = 0;
    for (auto _ : state) {
        QStringList arguments{profiles[cycle++ % 2], QStringLiteral("-d"), sim.device, QStringLiteral("--json"),
                              QStringLiteral("--quiet")};
        if (dryRun)
            arguments.append(QStringLiteral("--dry-run"));
        qint64 wallNs = 0;
        const auto result = apply(state, arguments, wallNs);
        if (!result)
            return;
        state.SetIterationTime(double(wallNs) / 1e9);
        writerMs += (*result)[QStringLiteral("elapsedMs")].toDouble();
        commands = (*result)[QStringLiteral("commandsSent")].toInt();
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

// A full profile, its two variants in turn so that every field is written each time, the
// individual and opt-in fields named. The time of an iteration is the writer's (from the start of
// the write to the verification's last answer); line_ms is what the bytes of the write and the
// verification take at 115200 baud, ratio the one over the other; wall_ms the whole vardexctl run.
// Arguments: the pace (0 answer, 1 quiet) and the controller's answer delay in ms.
void BM_FullProfile(benchmark::State &state)
{
    const bool quiet = state.range(0) == 1;
    QTemporaryDir dir;
    Sim sim({QStringLiteral("--answer-delay"), QString::number(state.range(1))});
    const QString profiles[] = {saveProfile(dir, QStringLiteral("full1.json"), fullProfile(false)),
                                saveProfile(dir, QStringLiteral("full2.json"), fullProfile(true))};
    if (sim.device.isEmpty() || profiles[0].isEmpty() || profiles[1].isEmpty()) {
        state.SkipWithError("vardex-sim did not start, or the profiles could not be written");
        return;
    }
    int cycle = 0;
    double writerMs = 0, lineMs = 0, wallMs = 0;
    int commands = 0;
    for (auto _ : state) {
        const QStringList arguments{profiles[cycle++ % 2],
                                    QStringLiteral("-d"),
                                    sim.device,
                                    QStringLiteral("--json"),
                                    QStringLiteral("--quiet"),
                                    QStringLiteral("--individual"),
                                    QStringLiteral("NAME,CODE,PIN"),
                                    QStringLiteral("--opt-in"),
                                    QStringLiteral("INP4CON"),
                                    QStringLiteral("--pace"),
                                    quiet ? QStringLiteral("quiet") : QStringLiteral("answer")};
        qint64 wallNs = 0;
        const auto result = apply(state, arguments, wallNs);
        if (!result)
            return;
        if (!(*result)[QStringLiteral("unanswered")].toArray().isEmpty()) {
            state.SkipWithError("a command was left unanswered");
            return;
        }
        const double elapsed = (*result)[QStringLiteral("elapsedMs")].toDouble();
        state.SetIterationTime(elapsed / 1000.0);
        writerMs += elapsed;
        lineMs += (*result)[QStringLiteral("lineTimeMs")].toDouble();
        wallMs += double(wallNs) / 1e6;
        commands = (*result)[QStringLiteral("commandsSent")].toInt();
    }
    state.counters["line_ms"] = benchmark::Counter(lineMs, benchmark::Counter::kAvgIterations);
    state.counters["wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = lineMs > 0 ? writerMs / lineMs : 0;
    state.counters["commands"] = commands;
}

BENCHMARK(BM_ApplyAndVerify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kCycles);
BENCHMARK(BM_ApplyDryRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kCycles);
BENCHMARK(BM_FullProfile)
    ->ArgNames({"quiet", "delay_ms"})
    ->Args({0, 0})
    ->Args({0, 50})
    ->Args({1, 0})
    ->Args({1, 50})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFullProfileCycles);
} // namespace
