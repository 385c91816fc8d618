// The configuration history at the size of a large fleet: 100,000 units of 10 versions each, on
// SQLite and on a throwaway PostgreSQL server of the benchmark's own. Lists one unit's time line,
// compares two of its versions, and records one bench unit (its read and its write with the read
// after it) as vardexctl bench does for every unit. VARDEX_BENCH_HISTORY_UNITS sets the number of
// units.
//
// The filler versions carry a short document (a few fields): a unit's time line reads no document
// and a version is found by its key, so their size changes little but the time to make them. The
// measured unit's versions are whole documents recorded through the history itself.
#include "postgresserver.h"

#include "core/settingsfields.h"
#include "history/history.h"
#include "history/historyrecorder.h"
#include "settingsfile/settingsdocument.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

// Differs in form from the filler identities (SN and seven digits), so looking it up can only
// reach the unit whose versions the history itself recorded.
const QString kMeasured = QStringLiteral("SN-MEASURED");

// Two documents of different variants hold the same values except for the URL, which ends in the
// variant. compareTwo counts on exactly one difference between them. The URL is stored after the
// loop, since the loop would put the factory value back over it.
QByteArray document(int variant)
{
    SettingsSnapshot snapshot;
    snapshot.readAt = QDateTime::currentDateTime();
    for (const SettingsFieldInfo &row : kSettingsFields)
        snapshot.values.store(row.field, row.factory);
    snapshot.values.store(SettingsField::HTTPURL, "http://example.com/vardex.php?id=" + QByteArray::number(variant));
    return settingsDocument(snapshot, QStringLiteral("bench"));
}

// Takes everything but the time from the present moment. The time is given by the caller, so that
// the recorded versions have a known order and spacing however fast they are made.
RecordStamp stampAt(qint64 ms)
{
    RecordStamp stamp = RecordStamp::now(QStringLiteral("bench_history"), QStringLiteral("/dev/ttyACM0"));
    stamp.time = QDateTime::fromMSecsSinceEpoch(ms);
    return stamp;
}

// A filled history with its recorder, kept for the whole run. The version ids stand in the order
// recorded, so the first and the last are the two furthest apart.
struct Fleet {
    std::unique_ptr<HistoryRecorder> recorder;
    qint64 unitId = 0;
    QList<qint64> versions;
};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Made on first use and started only by fleet() for the postgresql driver, so a run of the SQLite
// benchmarks alone starts no server.
PostgresServer &server()
{
    static PostgresServer server;
    return server;
}

// Unset, not a number, zero or negative all give the default of 100,000.
int unitCount()
{
    const int told = qEnvironmentVariableIntValue("VARDEX_BENCH_HISTORY_UNITS");
    return told > 0 ? told : 100000;
}

// Makes the filler rows inside the database with one INSERT ... SELECT per table, not row by row
// through the recorder. On failure it returns false with the reason in error.
bool fill(History &history, bool postgres, QString &error)
{
    HistoryDatabase &db = history.database();
    // The two dialects differ in how they count from 1 to the bound number of units:
    // generate_series in PostgreSQL, a recursive query in SQLite. Both pad the number alike, so
    // unit 42 is SN0000042 in either.
    const QString units = postgres
        ? QStringLiteral("INSERT INTO units (identity_kind, identity, first_seen, last_seen, last_seen_ms, last_name)"
                         " SELECT 'usb-serial', 'SN' || lpad(i::text, 7, '0'), '2026-12-01T08:00:00.000+01:00',"
                         " '2026-12-01T08:00:00.000+01:00', i, 'Jednostka ' || i FROM generate_series(1, ?) AS s(i)")
        : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                         " INSERT INTO units (identity_kind, identity, first_seen, last_seen, last_seen_ms, last_name)"
                         " SELECT 'usb-serial', printf('SN%07d', i), '2026-12-01T08:00:00.000+01:00',"
                         " '2026-12-01T08:00:00.000+01:00', i, 'Jednostka ' || i FROM n");
    // Pairs every unit in the table with k from 1 to 10. The time u.id * 10 + k keeps the units'
    // ranges apart: id 3 gets 31 to 40, id 4 gets 41 to 50. The hash column is made from the id
    // and k, not from the document, which is the same text in every row.
    const QString versions = postgres
        ? QStringLiteral("INSERT INTO versions (unit_id, recorded_at, recorded_ms, station, os_user, program, port,"
                         " controller_name, controller_version, content_sha256, document)"
                         " SELECT u.id, '2026-12-01T08:00:00.000+01:00', u.id * 10 + k, 'stanowisko', 'jan', 'bench',"
                         " '/dev/ttyACM0', u.last_name, 'FW 2.07', md5(u.id::text || k::text), ?"
                         " FROM units u, generate_series(1, 10) AS g(k)")
        : QStringLiteral("WITH RECURSIVE g(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM g WHERE k < 10)"
                         " INSERT INTO versions (unit_id, recorded_at, recorded_ms, station, os_user, program, port,"
                         " controller_name, controller_version, content_sha256, document)"
                         " SELECT u.id, '2026-12-01T08:00:00.000+01:00', u.id * 10 + k, 'stanowisko', 'jan', 'bench',"
                         " '/dev/ttyACM0', u.last_name, 'FW 2.07', hex(u.id * 10 + k), ? FROM units u, g");
    const QString filler = QStringLiteral(R"({"fields":{"NAME":"Jednostka","HTTPURL":"http://example.com/a","VINHIS":"0.5"}})");
    // The units go in first because the versions are selected from them; an error there is
    // returned before the versions are tried.
    const auto failed = db.inTransaction([&]() -> std::optional<QString> {
        QSqlQuery query(db.connection());
        if (auto failed = db.exec(query, units, {unitCount()}))
            return failed;
        return db.exec(query, versions, {filler});
    });
    if (failed) {
        error = *failed;
        return false;
    }
    // Gathers the planner's statistics now that the tables are full, so that the queries measured
    // are planned for their real size.
    QSqlQuery query(db.connection());
    query.exec(QStringLiteral("ANALYZE"));
    return true;
}

// Makes the history of a driver once and hands the same one to each benchmark that asks, as
// filling it takes far longer than what is measured. Returns null when it can't be made, with the
// reason on stderr.
Fleet *fleet(const std::string &driver)
{
    static std::map<std::string, std::unique_ptr<Fleet>> fleets;
    auto &made = fleets[driver];
    if (made)
        return made.get();
    const bool postgres = driver == "postgresql";
    QString error;
    HistoryLocation location{.sqlitePath = folder().filePath(QStringLiteral("history.sqlite"))};
    if (postgres) {
        if (!server().start(error) || !server().createDatabase(QStringLiteral("fleet"), error)) {
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
            return nullptr;
        }
        location = server().location(QStringLiteral("fleet"));
    }
    auto result = std::make_unique<Fleet>();
    HistoryRecorder::Opened opened = HistoryRecorder::open(location, folder().filePath(QStringLiteral("spool.sqlite")));
    if (!opened.recorder) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error));
        return nullptr;
    }
    result->recorder = std::move(opened.recorder);
    QElapsedTimer took;
    took.start();
    // Must come before the measured unit is recorded: the filler versions go to every unit
    // present, and the measured one would get ten more.
    if (!fill(*result->recorder->history(), postgres, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return nullptr;
    }
    // Ten reads a minute apart, from 1800000000000 to 1800000540000 ms, each with another URL so
    // that its content is new.
    const UnitIdentity unit{.kind = UnitIdentity::Kind::UsbSerial, .value = kMeasured};
    for (int i = 0; i < 10; ++i)
        result->versions.append(
            result->recorder->recordRead(stampAt(1800000000000 + i * 60000), unit, document(i)).stored.versionId);
    result->unitId = result->recorder->history()->findUnit(kMeasured)->id;
    std::fprintf(stderr, "%s: %d units of 10 versions made in %.1f s\n", driver.c_str(), unitCount() + 1,
                 double(took.elapsed()) / 1000.0);
    // Stored only when complete. After a failure the map's entry stays empty, and the next call
    // tries again.
    made = std::move(result);
    return made.get();
}

// Called before the timed loop, so the filling is not measured. On null the benchmark is already
// marked as skipped and the caller has only to return.
Fleet *fleetFor(benchmark::State &state, const std::string &driver)
{
    Fleet *f = fleet(driver);
    if (!f)
        state.SkipWithError("no history");
    return f;
}

// Times the look-up by identity together with the time line.
void listUnit(benchmark::State &state, const std::string &driver)
{
    Fleet *f = fleetFor(state, driver);
    if (!f)
        return;
    History &history = *f->recorder->history();
    for (auto _ : state) {
        const auto unit = history.findUnit(kMeasured);
        const QList<HistoryEntry> entries = history.timeline(unit->id);
        if (entries.size() != 10)
            state.SkipWithError("wrong time line");
        benchmark::DoNotOptimize(entries);
    }
    state.SetLabel("one unit's 10 versions among " + std::to_string(unitCount()) + " units");
}

// Both documents are read from the database in each pass. The versions are variants 0 and 9, so
// only the URL differs.
void compareTwo(benchmark::State &state, const std::string &driver)
{
    Fleet *f = fleetFor(state, driver);
    if (!f)
        return;
    History &history = *f->recorder->history();
    for (auto _ : state) {
        const auto first = history.version(f->versions.first());
        const auto second = history.version(f->versions.last());
        const QList<VersionDifference> differences = compareVersions(*first, *second);
        if (differences.size() != 1)
            state.SkipWithError("wrong differences");
        benchmark::DoNotOptimize(differences);
    }
}

// A unit of the bench: the read before the write (a new unit, so a version), and the write with
// its plan of 42 fields and the read after it (another version).
void recordBenchUnit(benchmark::State &state, const std::string &driver)
{
    Fleet *f = fleetFor(state, driver);
    if (!f)
        return;
    QJsonArray plan;
    for (const SettingsFieldInfo &row : kSettingsFields)
        plan.append(QJsonObject{{"field", QLatin1String(row.name)}, {"action", "unchanged"}, {"now", row.factory}});
    const WriteFacts facts{.profileName = QStringLiteral("profil.json"),
                           .profileSha256 = QStringLiteral("ab"),
                           .unitValuesSource = {},
                           .unitValuesRow = std::nullopt,
                           .plan = plan,
                           .verdict = QStringLiteral("pass")};
    // The two differ in the URL, so the read after the write has new content and makes a second
    // version.
    const QByteArray before = document(100);
    const QByteArray after = document(101);
    int n = 0;
    for (auto _ : state) {
        // Within a run each pass has a unit of its own and a stamp one millisecond later: BENCH-1
        // at 1900000000001, BENCH-2 at 1900000000002.
        const UnitIdentity unit{.kind = UnitIdentity::Kind::UsbSerial, .value = QStringLiteral("BENCH-%1").arg(++n)};
        const RecordStamp stamp = stampAt(1900000000000 + n);
        const auto read = f->recorder->recordRead(stamp, unit, before);
        const auto write = f->recorder->recordWrite(stamp, unit, facts, QByteArrayView(after));
        if (!read.stored.stored || !write.stored.newVersion)
            state.SkipWithError("not recorded");
    }
}

} // namespace

BENCHMARK_CAPTURE(listUnit, sqlite, std::string("sqlite"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compareTwo, sqlite, std::string("sqlite"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordBenchUnit, sqlite, std::string("sqlite"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listUnit, postgresql, std::string("postgresql"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compareTwo, postgresql, std::string("postgresql"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(recordBenchUnit, postgresql, std::string("postgresql"))->Unit(benchmark::kMillisecond);
