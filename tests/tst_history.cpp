// The configuration history on both of its drivers: SQLite in a temporary folder and a throwaway
// PostgreSQL server of the test's own.
#include "postgresserver.h"

#include "history/history.h"
#include "history/historyrecorder.h"
#include "history/historyspool.h"
#include "settingsfile/settingsdocument.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Secrets no other value of the fixture contains, looked for in every column afterwards.
const QByteArray kCode = "9Q7Z";
// writeFacts() puts this value into its plan as well, twice as a field value and once inside a
// command. A write therefore carries the PIN towards the database by a second way, next to the
// settings document.
const QByteArray kPin = "4Kx8";
// The third quoted part of GPRSAPN in document(). FirstRead expects the stored visible part to end
// with the comma after "jan", just before this value would begin.
const QByteArray kGprsPassword = "hasloGPRS-Tajne";

using Values = QList<std::pair<SettingsField, QByteArray>>;

// A settings document as the program writes it, with a number list as version 2 adds.
QByteArray document(const Values &changes = {}, const QStringList &numbers = {"+48600100200", "", ""})
{
    // Every field gets a value before the named ones are set, and all of it is fixed. Two
    // documents therefore differ just by the arguments given, which lets the comparisons below
    // expect an exact number of differences.
    SettingsSnapshot snapshot;
    // An hour before the times stamp() gives, so a test that reads back 09:00 knows it got the
    // time of recording and not the time of reading.
    snapshot.readAt = QDateTime::fromString(QStringLiteral("2027-01-04T08:00:00.000+01:00"), Qt::ISODateWithMs);
    for (int i = 0; i < kSettingsFieldCount; ++i)
        snapshot.values.store(SettingsField(i), "0");
    snapshot.values.store(SettingsField::NAME, "Kotłownia");
    snapshot.values.store(SettingsField::VERSION, "Vardex3 FW 2.07");
    snapshot.values.store(SettingsField::HTTPURL, "http://example.com/a");
    snapshot.values.store(SettingsField::CODE, kCode);
    snapshot.values.store(SettingsField::PIN, kPin);
    // The quotes and commas belong to the value: one field holds three quoted parts, and only the
    // last of them is a secret.
    snapshot.values.store(SettingsField::GPRSAPN, "\"internet\",\"jan\",\"" + kGprsPassword + "\"");
    // Applied last, so a change replaces the default above it: document({{SettingsField::PIN,
    // "5X5X"}}) holds 5X5X in place of kPin. If a field is listed twice, the later entry is stored
    // over the earlier.
    for (const auto &[field, value] : changes)
        snapshot.values.store(field, value);
    // The program's own writer makes the document, so the secrets take whatever form it gives
    // them. It is parsed again only to put the number list in.
    QJsonObject object = QJsonDocument::fromJson(settingsDocument(snapshot, QStringLiteral("test"))).object();
    // Empty strings stay in the list because position matters: ChangedRead fills the second entry
    // and expects a difference named NUMBER2.
    object.insert(QStringLiteral("numbers"), QJsonArray::fromStringList(numbers));
    return QJsonDocument(object).toJson();
}

// Gives the facts of one recording, alike in all but the minute. The minute is padded to two
// digits, so 5 becomes 09:05:00.000+01:00; it has to lie between 0 and 59, since "09:60" is no
// valid time and would give an invalid QDateTime.
RecordStamp stamp(int minute)
{
    return {.time = QDateTime::fromString(QStringLiteral("2027-01-04T09:%1:00.000+01:00").arg(minute, 2, 10, QLatin1Char('0')),
                                          Qt::ISODateWithMs),
            .station = QStringLiteral("stanowisko-1"),
            .user = QStringLiteral("jan"),
            .program = QStringLiteral("vardexctl 1.0"),
            .port = QStringLiteral("/dev/ttyACM0")};
}

// The unit most tests record for. It is known by a USB serial, while its name "Kotłownia" comes
// from the document, so the two can be checked apart.
const UnitIdentity kUnit{.kind = UnitIdentity::Kind::UsbSerial, .value = QStringLiteral("A1B2C3")};

// The verdict is put in as given and is not worked out from the plan: the PIN entry says "differs"
// even under "pass". Tests may thus choose a verdict freely, but must not expect it to agree with
// the results.
WriteFacts writeFacts(const QString &verdict)
{
    return {.profileName = QStringLiteral("profil.json"),
            .profileSha256 = QStringLiteral("ab12"),
            .unitValuesSource = QStringLiteral("units.csv"),
            .unitValuesRow = 3,
            .plan = QJsonArray{QJsonObject{{"field", "HTTPURL"}, {"action", "write"}, {"now", "http://example.com/a"},
                                           {"profile", "http://example.com/b"}, {"result", "confirmed"}},
                               QJsonObject{{"field", "PIN"}, {"action", "write"}, {"now", QString::fromLatin1(kPin)},
                                           {"profile", QString::fromLatin1(kPin)},
                                           {"commands", QJsonArray{QStringLiteral("pin=") + QString::fromLatin1(kPin)}},
                                           {"result", "differs"}}},
            .verdict = verdict};
}

// The schema as the first release made it, with a unit and a version in it.
const QStringList kFirstSchema{
    "CREATE TABLE vardex_schema (version INTEGER NOT NULL)",
    "INSERT INTO vardex_schema (version) VALUES (1)",
    "CREATE TABLE units (id %ID%, identity_kind TEXT NOT NULL, identity TEXT NOT NULL, first_seen TEXT NOT NULL,"
    " last_seen TEXT NOT NULL, last_seen_ms BIGINT NOT NULL, last_name TEXT NOT NULL, last_verdict TEXT,"
    " UNIQUE (identity_kind, identity))",
    "CREATE TABLE versions (id %ID%, unit_id BIGINT NOT NULL REFERENCES units (id), recorded_at TEXT NOT NULL,"
    " recorded_ms BIGINT NOT NULL, station TEXT NOT NULL, os_user TEXT NOT NULL, program TEXT NOT NULL,"
    " port TEXT NOT NULL, controller_name TEXT NOT NULL, controller_version TEXT NOT NULL,"
    " content_sha256 TEXT NOT NULL, document TEXT NOT NULL)",
    "CREATE INDEX versions_of_unit ON versions (unit_id, recorded_ms)",
    "CREATE TABLE writes (id %ID%, unit_id BIGINT NOT NULL REFERENCES units (id), recorded_at TEXT NOT NULL,"
    " recorded_ms BIGINT NOT NULL, station TEXT NOT NULL, os_user TEXT NOT NULL, program TEXT NOT NULL,"
    " port TEXT NOT NULL, profile_name TEXT NOT NULL, profile_sha256 TEXT NOT NULL, plan TEXT NOT NULL,"
    " results TEXT NOT NULL, verdict TEXT NOT NULL, version_id BIGINT REFERENCES versions (id))",
    "CREATE INDEX writes_of_unit ON writes (unit_id, recorded_ms)",
    "INSERT INTO units (identity_kind, identity, first_seen, last_seen, last_seen_ms, last_name)"
    " VALUES ('name', 'Stara', '2026-12-01T10:00:00.000+01:00', '2026-12-01T10:00:00.000+01:00', 1, 'Stara')",
    "INSERT INTO versions (unit_id, recorded_at, recorded_ms, station, os_user, program, port, controller_name,"
    " controller_version, content_sha256, document) VALUES (1, '2026-12-01T10:00:00.000+01:00', 1, 'st', 'jan',"
    " 'vardexctl 0.9', '/dev/ttyACM0', 'Stara', 'FW 2.05', 'x', '{\"fields\":{\"NAME\":\"Stara\"}}')",
};

// One program opening the history the moment it is told to, as a bench or a window does at its
// start, then recording a read and a write of units of its own and a read of one unit every
// program sees. It says "ready" once started, opens at the line the test sends, and prints what
// it got: "kept", or why not.
constexpr char kOpenAndRecord[] = "--open-and-record";
// With 3 units a program keeps 3 reads, 3 writes with a version each, and one shared read: 7
// versions and 3 writes. programsOpeningAtOnce() builds its expected counts from this constant, so
// both sides change together.
constexpr int kUnitsEach = 3;

// Runs in a child process. The arguments are the history's location, the spool file and a prefix
// for unit names. It returns 0 when everything was kept, 1 after printing a reason, and 2 when the
// location can't be parsed or the input ends before the starting line.
int openAndRecord(const QStringList &arguments)
{
    const ParsedLocation parsed = parseHistoryLocation(arguments.value(0));
    const QString spool = arguments.value(1);
    const QString prefix = arguments.value(2);
    // Said before the location is checked, so the parent gets its line even when the arguments are
    // bad. The flush is needed because output to a pipe is held in a buffer; without it both sides
    // would wait for each other.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char line[16];
    // fgets() holds the program here until the parent writes "go\n". The text itself isn't looked
    // at; any line releases it, and the end of input makes it give up.
    if (!parsed.location || !std::fgets(line, sizeof line, stdin))
        return 2;
    // Returns 1, the exit code of a failure, so a caller can print and leave in one statement. The
    // last call, which prints "kept", ignores that value and returns 0 itself.
    const auto say = [](const QString &text) {
        std::fputs(qPrintable(text + u'\n'), stdout);
        return 1;
    };
    HistoryRecorder::Opened opened = HistoryRecorder::open(*parsed.location, spool);
    if (!opened.recorder)
        return say(QStringLiteral("refused: ") + opened.error);
    // A warning counts as a failure although there is a recorder: opening together with others
    // must go as cleanly as opening alone.
    if (!opened.warning.isEmpty())
        return say(QStringLiteral("warning: ") + opened.warning);
    // Strict on purpose: a record put aside in the spool, or one found equal to the version before
    // it, fails here. The records below are therefore built so that each differs from the last one
    // of its unit.
    const auto kept = [&](const HistoryRecorder::Outcome &outcome, const QString &what) {
        if (outcome.status == HistoryRecorder::Outcome::Status::Kept && outcome.stored.newVersion)
            return true;
        say(QStringLiteral("%1 not kept as a new version (%2): %3").arg(what).arg(int(outcome.status)).arg(outcome.message));
        return false;
    };
    // The prefix, such as "P3-", also serves as the controller's name in the documents. That makes
    // the shared unit's read differ from program to program.
    const QByteArray name = prefix.toUtf8();
    for (int i = 0; i < kUnitsEach; ++i) {
        // The prefix keeps the units of the programs apart: the program given "P3-" records P3-0,
        // P3-1 and P3-2.
        const UnitIdentity unit{.kind = UnitIdentity::Kind::UsbSerial, .value = prefix + QString::number(i)};
        // The write's document carries another name, "P3-" becoming "P3--after". With the same
        // name the read after the write would equal the read just kept, no new version would be
        // made, and kept() would report a failure.
        if (!kept(opened.recorder->recordRead(stamp(i), unit, document({{SettingsField::NAME, name}})), unit.value) ||
            !kept(opened.recorder->recordWrite(stamp(i), unit, writeFacts(QStringLiteral("pass")),
                                               document({{SettingsField::NAME, name + "-after"}})),
                  unit.value + QStringLiteral(" write")))
            return 1;
    }
    // The same identity in every program, so they compete to create one unit. Each program reads
    // it once under its own name, so whichever order they arrive in, each read differs from the
    // one before and makes a version.
    const UnitIdentity shared{.kind = UnitIdentity::Kind::Name, .value = QStringLiteral("Wspólna")};
    if (!kept(opened.recorder->recordRead(stamp(30), shared, document({{SettingsField::NAME, name}})), shared.value))
        return 1;
    // The parent compares the whole remaining output with this word, so a run that goes well must
    // print nothing else after "ready".
    say(QStringLiteral("kept"));
    return 0;
}

// Another program taking the file out of write-ahead logging, which SQLite lets it do only when no
// other program has the file open: prints the mode the file is in afterwards, or why not.
constexpr char kLeaveWriteAheadLog[] = "--leave-write-ahead-log";

// Runs in a child process and returns 0 whether or not the mode could be changed. The outcome is
// in the printed text alone, which the parent has to read.
int leaveWriteAheadLog(const QString &path)
{
    QString said;
    {
        // The inner block ends the lives of the query and the database object before
        // removeDatabase() is called; Qt requires that no object still uses a connection when it
        // is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (!db.open())
            said = db.lastError().text();
        else if (query.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && query.next())
            said = query.value(0).toString();
        else
            said = query.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    std::fputs(qPrintable(said), stdout);
    return 0;
}

// Each scenario is one row per driver in behaviour_data(). Migration and NewerSchema also prepare
// the database before it is opened, so a new scenario may need a place there as well as in the
// switch.
enum class Case { FirstRead, UnchangedRead, ChangedRead, SecretChanged, Write, SecretsAbsent, Migration, NewerSchema };

} // namespace

// The tests share one PostgreSQL server and one temporary folder, but each row takes a database of
// its own from freshLocation(), so what one test leaves behind is not seen by the next. Tests that
// need several programs start this same executable again with a special first argument, which
// main() handles before any test runs.
class HistoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void behaviour_data();
    void behaviour();
    void sqliteFileIsPrivateWithWriteAheadLog();
    void sqliteFileAlreadyThere_data();
    void sqliteFileAlreadyThere();
    void locations_data();
    void locations();
    void rowsOfAUnitsTableAreGivenOnceAcrossBenches();
    void recordsWaitForAServerAwayAndArriveOnce();
    void programsOpeningAtOnce_data();
    void programsOpeningAtOnce();
    void aSecondConnectionLeavesTheFileHeld();

private:
    // A fresh, empty history location on the driver named.
    HistoryLocation freshLocation(const QString &driver);
    // The location must hold no tables yet, as the CREATE statements have no IF NOT EXISTS and
    // would fail on a second run.
    void createFirstSchema(const HistoryLocation &location);
    // The schema as this program makes it, then marked as a later program's.
    void createNewerSchema(const HistoryLocation &location, int version);

    // Started once in initTestCase(). recordsWaitForAServerAwayAndArriveOnce() stops and starts it
    // again and counts on the databases surviving that.
    PostgresServer m_server;
    // Holds the SQLite histories and the spool files. QTemporaryDir removes the folder with its
    // contents when the test object goes.
    QTemporaryDir m_folder;
    // Raised by each freshLocation() and used in its names. behaviour() and
    // programsOpeningAtOnce() also build their spool names from it, so they must read it after
    // asking for the location.
    int m_databases = 0;
};

// Qt Test calls this first and runs no test function if it fails. The server is thus a condition
// for the SQLite rows too.
void HistoryTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
}

// For SQLite this only makes up a path, such as history1.sqlite, and leaves creating the file to
// whoever opens it. For the server the empty database exists on return. Any name other than
// "sqlite" means the server.
HistoryLocation HistoryTest::freshLocation(const QString &driver)
{
    const QString name = QStringLiteral("history%1").arg(++m_databases);
    if (driver == QLatin1String("sqlite"))
        return {.sqlitePath = m_folder.filePath(name + QStringLiteral(".sqlite"))};
    QString error;
    // QVERIFY can't be used here, since it leaves with a bare return and this function returns a
    // value. qFatal() ends the whole run instead.
    if (!m_server.createDatabase(name, error))
        qFatal("cannot create the database: %s", qPrintable(error));
    return m_server.location(name);
}

namespace {

// A connection of the test's own, past the program: for what it makes or looks at itself.
template<typename Work>
void onOwnConnection(const HistoryLocation &location, Work work)
{
    // One fixed name serves every call, so calls must not be nested: adding a second connection
    // under the same name would replace the first while it is in use.
    const QString connection = QStringLiteral("test-own");
    {
        // The block destroys the query and the database object before the connection is removed
        // below, as Qt demands.
        QSqlDatabase db = QSqlDatabase::addDatabase(location.isServer() ? "QPSQL" : "QSQLITE", connection);
        db.setDatabaseName(location.isServer() ? location.database : location.sqlitePath);
        // Host, port and user matter to the server driver. SQLite uses the database name alone, so
        // they can be set for both without a branch.
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setUserName(location.user);
        // A failed check leaves only this function: the failure is recorded and work() is not
        // called, but the calling test runs on. The same holds for checks inside the lambdas
        // passed in.
        QVERIFY(db.open());
        QSqlQuery query(db);
        work(query);
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

// Builds the old tables by plain SQL, past the program, because the program itself would create
// the current schema.
void HistoryTest::createFirstSchema(const HistoryLocation &location)
{
    // Both forms number rows by themselves, starting at 1 in an empty table. The old version row
    // refers to unit 1, so it depends on the unit inserted just before it getting that number.
    const QString id = location.isServer() ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                           : QStringLiteral("INTEGER PRIMARY KEY");
    onOwnConnection(location, [&](QSqlQuery &query) {
        // Each statement is copied on purpose: replace() changes the string it is called on, and
        // the list is constant and used for both drivers.
        for (QString statement : kFirstSchema)
            QVERIFY2(query.exec(statement.replace(QLatin1String("%ID%"), id)), qPrintable(statement));
    });
}

// The program makes its real schema first and only the number is raised, so a later refusal can
// come from nothing but the number. The history is closed on return, which makes the next open a
// fresh one.
void HistoryTest::createNewerSchema(const HistoryLocation &location, int version)
{
    History::Opened created = History::open(location);
    QVERIFY2(created.history, qPrintable(created.error));
    QSqlQuery query(created.history->database().connection());
    // No WHERE is needed, since the table holds a single row; programsOpeningAtOnce() checks that.
    QVERIFY(query.exec(QStringLiteral("UPDATE vardex_schema SET version = %1").arg(version)));
}

void HistoryTest::behaviour_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<Case>("scenario");
    // Two drivers times eight scenarios give 16 rows, named like "sqlite: first read". The list's
    // type is spelled out because the compiler can't deduce pairs from nested braces.
    for (const char *driver : {"sqlite", "postgresql"}) {
        for (const auto &[name, scenario] : std::initializer_list<std::pair<const char *, Case>>{
                 {"first read", Case::FirstRead},
                 {"unchanged read", Case::UnchangedRead},
                 {"changed read", Case::ChangedRead},
                 {"secret changed", Case::SecretChanged},
                 {"write with its verdict", Case::Write},
                 {"secrets absent from every column", Case::SecretsAbsent},
                 {"migration from the first schema", Case::Migration},
                 {"newer schema refused", Case::NewerSchema},
             })
            QTest::addRow("%s: %s", driver, name) << QString::fromLatin1(driver) << scenario;
    }
}

// Apart from the newer schema, which ends early, every scenario starts from the same state: a
// recorder opened without a warning and one read of kUnit stored at 09:00. The switch then adds
// what is particular to it.
void HistoryTest::behaviour()
{
    QFETCH(QString, driver);
    QFETCH(Case, scenario);
    const HistoryLocation location = freshLocation(driver);

    // Has to come before the recorder is opened, since opening is what brings an old schema up to
    // date.
    if (scenario == Case::Migration)
        createFirstSchema(location);
    if (scenario == Case::NewerSchema) {
        // 99 only has to be higher than any version this program knows. The message must repeat
        // the number found in the database, not the program's own.
        createNewerSchema(location, 99);
        const History::Opened refused = History::open(location);
        QVERIFY(!refused.history);
        QVERIFY2(refused.error.contains(QStringLiteral("nowszy układ (wersja 99)")), qPrintable(refused.error));
        return;
    }

    // Each row has its own spool, named by the database's number, so records waiting from one row
    // can't be sent into the history of another.
    HistoryRecorder::Opened opened = HistoryRecorder::open(location, m_folder.filePath(QStringLiteral("spool-%1").arg(m_databases)));
    QVERIFY2(opened.recorder, qPrintable(opened.error));
    QVERIFY2(opened.warning.isEmpty(), qPrintable(opened.warning));
    HistoryRecorder &recorder = *opened.recorder;
    // The checks read through the recorder's own history, so both references are good only while
    // opened is in scope.
    History &history = *recorder.history();
    QCOMPARE(history.database().schemaVersion(), HistoryDatabase::kSchemaVersion);

    // The failure text joins the recorder's message and the store's error, as either may hold the
    // reason.
    const auto first = recorder.recordRead(stamp(0), kUnit, document());
    QVERIFY2(first.status == HistoryRecorder::Outcome::Status::Kept, qPrintable(first.message + first.stored.error));
    QVERIFY(first.stored.newVersion);

    switch (scenario) {
    case Case::FirstRead: {
        const QList<UnitSummary> units = history.units();
        QCOMPARE(units.size(), 1);
        QCOMPARE(units[0].identity, kUnit);
        QCOMPARE(units[0].lastName, QStringLiteral("Kotłownia"));
        QCOMPARE(units[0].versions, 1);
        // The version is looked up by the id the recorder returned, which also shows that this id
        // is the one under which the version can be read back.
        const auto version = history.version(first.stored.versionId);
        QVERIFY(version);
        // The stamp's time with its offset, and not the 08:00 at which document() says the
        // settings were read.
        QCOMPARE(version->entry.recordedAt, QStringLiteral("2027-01-04T09:00:00.000+01:00"));
        QCOMPARE(version->entry.station, QStringLiteral("stanowisko-1"));
        QCOMPARE(version->entry.controllerVersion, QStringLiteral("Vardex3 FW 2.07"));
        QCOMPARE(version->document["secrets"]["PIN"]["state"].toString(), QStringLiteral("set"));
        QVERIFY(version->document["secrets"]["PIN"]["changed"].isNull()); // never seen before: not known
        // The first two quoted parts with their commas are kept readable; the third, the password,
        // is left out.
        QCOMPARE(version->document["secrets"]["GPRSAPN"]["visible"].toString(), QStringLiteral("\"internet\",\"jan\","));
        QCOMPARE(version->document["numbers"][0].toString(), QStringLiteral("+48600100200"));
        // A version can be turned back into a profile, but the notes about secrets must not go
        // with it, since they hold states and no values that could be written.
        QVERIFY(!versionAsProfile(*version).contains(QStringLiteral("secrets")));
        break;
    }
    case Case::UnchangedRead: {
        // The same settings five minutes later: no second version, the old id is returned, and the
        // timeline stays at one entry. Only the unit's last sighting moves on, to 09:05.
        const auto again = recorder.recordRead(stamp(5), kUnit, document());
        QVERIFY(again.stored.stored);
        QVERIFY(!again.stored.newVersion);
        QCOMPARE(again.stored.versionId, first.stored.versionId);
        QCOMPARE(history.timeline(history.units()[0].id).size(), 1);
        QCOMPARE(history.units()[0].lastSeen, QStringLiteral("2027-01-04T09:05:00.000+01:00"));
        // A document of format 1 carries no numbers: its settings alone are compared.
        QJsonObject withoutNumbers = QJsonDocument::fromJson(document()).object();
        // The key is removed altogether, not set to an empty list, because the point is a document
        // that says nothing about numbers.
        withoutNumbers.remove(QStringLiteral("numbers"));
        const auto older = recorder.recordRead(stamp(6), kUnit, QJsonDocument(withoutNumbers).toJson());
        QVERIFY(older.stored.stored);
        QVERIFY(!older.stored.newVersion);
        // ... and the numbers of the next read that has them, against the last version that had them.
        QVERIFY(!recorder.recordRead(stamp(7), kUnit, document()).stored.newVersion);
        // The third number goes from empty to +48700 and nothing else differs. This shows that
        // numbers still count after a document without them came in between.
        QVERIFY(recorder.recordRead(stamp(8), kUnit, document({}, {"+48600100200", "", "+48700"})).stored.newVersion);
        break;
    }
    case Case::ChangedRead: {
        // One setting and the second of the three numbers change. Exactly two differences may come
        // out, the setting before the number, with numbers counted from 1 in their names.
        const auto changed = recorder.recordRead(stamp(5), kUnit,
                                                 document({{SettingsField::HTTPURL, "http://example.com/b"}},
                                                          {"+48600100200", "+48600300400", ""}));
        QVERIFY(changed.stored.newVersion);
        const QList<VersionDifference> differences =
            compareVersions(*history.version(first.stored.versionId), *history.version(changed.stored.versionId));
        QCOMPARE(differences.size(), 2);
        QCOMPARE(differences[0].key, QStringLiteral("HTTPURL"));
        QCOMPARE(differences[0].first, QStringLiteral("http://example.com/a"));
        QCOMPARE(differences[0].second, QStringLiteral("http://example.com/b"));
        QCOMPARE(differences[1].key, QStringLiteral("NUMBER2"));
        QCOMPARE(differences[1].second, QStringLiteral("+48600300400"));
        break;
    }
    case Case::SecretChanged: {
        // Set before and set after: only this run's memory of the value tells that it changed.
        const auto changed = recorder.recordRead(stamp(5), kUnit, document({{SettingsField::PIN, "5X5X"}}));
        QVERIFY(changed.stored.newVersion);
        // Both documents merely say that a PIN is set, so comparing states would show nothing. The
        // expected line comes from the "changed" mark stored with the later version.
        const QList<VersionDifference> differences =
            compareVersions(*history.version(first.stored.versionId), *history.version(changed.stored.versionId));
        QCOMPARE(differences.size(), 1);
        QCOMPARE(differences[0].key, QStringLiteral("PIN"));
        // "ustawione" means "set" and "ustawione, zmienione" means "set, changed": a reader learns
        // that the PIN is new but sees neither value.
        QCOMPARE(differences[0].first, QStringLiteral("ustawione"));
        QCOMPARE(differences[0].second, QStringLiteral("ustawione, zmienione"));
        break;
    }
    case Case::Write: {
        // The verdict is "fail" on purpose: a failed write is recorded like a good one, together
        // with the version read after it.
        const auto written = recorder.recordWrite(stamp(5), kUnit, writeFacts(QStringLiteral("fail")),
                                                  document({{SettingsField::HTTPURL, "http://example.com/b"}}));
        QVERIFY2(written.stored.stored, qPrintable(written.message));
        QVERIFY(written.stored.newVersion);
        const auto write = history.write(written.stored.writeId);
        QVERIFY(write);
        QCOMPARE(write->entry.verdict, QStringLiteral("fail"));
        QCOMPARE(write->entry.versionId, written.stored.versionId);
        QCOMPARE(write->entry.profileName, QStringLiteral("profil.json"));
        QCOMPARE(write->unitValuesRow, std::optional<int>(3));
        // Entry 1 of the plan is the PIN. Its result has to survive storing, while SecretsAbsent
        // checks that its value does not.
        QCOMPARE(write->plan[1]["result"].toString(), QStringLiteral("differs"));
        QCOMPARE(history.units()[0].lastVerdict, QStringLiteral("fail"));
        const QList<HistoryEntry> timeline = history.timeline(history.units()[0].id);
        // Oldest first: the version from the first read, the write, then the version read after
        // it. The last two share one time, 09:05, and the write is expected before the version it
        // led to.
        QCOMPARE(timeline.size(), 3);
        QCOMPARE(timeline[1].kind, HistoryEntry::Kind::Write);
        QCOMPARE(timeline[2].id, written.stored.versionId);
        // A write whose read after finds nothing new is linked to the version kept before.
        const auto again = recorder.recordWrite(stamp(9), kUnit, writeFacts(QStringLiteral("pass")),
                                                document({{SettingsField::HTTPURL, "http://example.com/b"}}));
        QVERIFY(!again.stored.newVersion);
        QCOMPARE(history.write(again.stored.writeId)->entry.versionId, written.stored.versionId);
        break;
    }
    case Case::SecretsAbsent: {
        // The code changes here and goes back to kCode with the write below, so the secrets pass
        // through a changed state too before the tables are searched.
        recorder.recordRead(stamp(5), kUnit, document({{SettingsField::CODE, "8R6Y"}}));
        recorder.recordWrite(stamp(9), kUnit, writeFacts(QStringLiteral("pass")), document());
        // Counts the cells looked at. Empty tables would satisfy the search without proving
        // anything, so the check after the loops demands more than 40.
        int cells = 0;
        // The list is written out by hand, so a table added to the schema is searched only once it
        // is named here.
        for (const char *table : {"units", "versions", "writes", "unit_rows", "vardex_schema"}) {
            QSqlQuery query(history.database().connection());
            QVERIFY(query.exec(QStringLiteral("SELECT * FROM ") + QLatin1String(table)));
            while (query.next()) {
                for (int column = 0; column < query.record().count(); ++column, ++cells) {
                    const QString cell = query.value(column).toString();
                    // A search within the text, not a comparison of whole cells, because a secret
                    // could sit deep inside a stored document or a command such as pin= followed
                    // by the value.
                    for (const QByteArray &secret : {kCode, kPin, kGprsPassword})
                        QVERIFY2(!cell.contains(QString::fromLatin1(secret)),
                                 qPrintable(QStringLiteral("%1.%2").arg(QLatin1String(table), query.record().fieldName(column))));
                }
            }
        }
        QVERIFY2(cells > 40, qPrintable(QString::number(cells)));
        break;
    }
    case Case::Migration: {
        const QList<UnitSummary> units = history.units();
        // Two units: "Stara" from the old database and kUnit, read after the migration.
        QCOMPARE(units.size(), 2);
        const auto old = history.findUnit(QStringLiteral("Stara"));
        QVERIFY(old);
        QCOMPARE(old->identity.kind, UnitIdentity::Kind::Name);
        // The old version must still hang on its unit and be readable, here with the program name
        // it was recorded under.
        QCOMPARE(history.timeline(old->id).size(), 1);
        QCOMPARE(history.version(history.timeline(old->id)[0].id)->entry.program, QStringLiteral("vardexctl 0.9"));
        // The first schema's writes table has no columns for the source and row of the unit
        // values. Getting row 3 back shows that a migrated database can take what newer writes
        // carry.
        const auto written = recorder.recordWrite(stamp(5), kUnit, writeFacts(QStringLiteral("pass")), document());
        QCOMPARE(history.write(written.stored.writeId)->unitValuesRow, std::optional<int>(3));
        break;
    }
    // Never reached, because this scenario returned above. It is listed so that the switch names
    // every enumerator.
    case Case::NewerSchema:
        break;
    }
}

void HistoryTest::sqliteFileIsPrivateWithWriteAheadLog()
{
    // Neither folder exists yet, so opening the history has to create the whole path.
    const HistoryLocation location{.sqlitePath = m_folder.filePath(QStringLiteral("private/deeper/history.sqlite"))};
    History::Opened opened = History::open(location);
    QVERIFY2(opened.history, qPrintable(opened.error));
    HistoryRecorder::Opened recorder = HistoryRecorder::open(location);
    // The record makes sure the log has been written to. SQLite deletes the -wal and -shm files
    // when the last connection closes, so both histories have to stay open while the files are
    // examined.
    const auto kept = recorder.recorder->recordRead(stamp(0), kUnit, document());
    QVERIFY2(kept.stored.stored, qPrintable(kept.message));
    for (const char *suffix : {"", "-wal", "-shm"}) {
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(location.sqlitePath + QLatin1String(suffix)).constData(), &status), 0);
        // The mask removes the file type, leaving the permission bits. 0600 is reading and writing
        // for the owner alone; the side files matter as much as the main one, since the log holds
        // records too.
        QCOMPARE(status.st_mode & 0777, 0600u);
    }
    struct stat folder {};
    // Only the innermost folder, "deeper", is examined here.
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(location.sqlitePath).absolutePath()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, 0700u);
    QSqlQuery query(opened.history->database().connection());
    QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
    // Connections must have names of their own. One under Qt's default name could be replaced by,
    // or replace, a connection made elsewhere in the program without a name.
    QVERIFY(!opened.history->database().connection().connectionName().isEmpty());
    QVERIFY(!QSqlDatabase::contains(QSqlDatabase::defaultConnection));
}

void HistoryTest::sqliteFileAlreadyThere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // No error text means that opening must succeed and that the permissions are checked
    // afterwards. The other two rows must be refused as "not a regular file".
    QTest::addRow("readable by others") << "wide" << "";
    QTest::addRow("symbolic link") << "link" << "nie jest zwykłym plikiem";
    QTest::addRow("pipe, never waited on") << "pipe" << "nie jest zwykłym plikiem";
}

void HistoryTest::sqliteFileAlreadyThere()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const HistoryLocation location = freshLocation(QStringLiteral("sqlite"));
    const QByteArray path = QFile::encodeName(location.sqlitePath);
    if (kind == QLatin1String("wide")) {
        // The history is a temporary, closed at the end of the statement, so the file is there and
        // not in use when its permissions are widened to 0644.
        QVERIFY(History::open(location).history);
        QCOMPARE(::chmod(path.constData(), 0644), 0);
    } else if (kind == QLatin1String("link")) {
        // The link leads to a good history under the next number. A refusal can therefore be due
        // to the link alone and not to what lies behind it.
        const HistoryLocation target = freshLocation(QStringLiteral("sqlite"));
        QVERIFY(History::open(target).history);
        QCOMPARE(::symlink(QFile::encodeName(target.sqlitePath).constData(), path.constData()), 0);
    } else {
        // Opening a pipe just for reading normally blocks until someone opens the other end, and
        // here nobody does. The refusal has to come without such a wait, or the test would hang.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    }
    const History::Opened opened = History::open(location);
    if (!error.isEmpty()) {
        QVERIFY(!opened.history);
        QVERIFY2(opened.error.contains(error), qPrintable(opened.error));
        return;
    }
    QVERIFY2(opened.history, qPrintable(opened.error));
    struct stat status {};
    QCOMPARE(::stat(path.constData(), &status), 0);
    // Opening an existing file has narrowed it again: 0644 before, 0600 after.
    QCOMPARE(status.st_mode & 0777, 0600u);
}

void HistoryTest::locations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("error");
    const QString noPassword = QStringLiteral("Hasła bazy nie podaje się w adresie");
    QTest::addRow("server") << "postgresql://jan@db.example:5433/vardex" << "db.example" << 5433 << "jan" << "vardex" << "";
    // The host parameter takes the place of localhost, and -1 is what a location holds when the
    // address names no port.
    QTest::addRow("socket folder") << "postgres://jan@localhost/vardex?host=/run/pg" << "/run/pg" << -1 << "jan" << "vardex" << "";
    // In rows with an error the columns for host, port, user and database are mere fillers, since
    // locations() returns before it compares them.
    QTest::addRow("password in the address") << "postgresql://jan:tajne@db/vardex" << "" << 0 << "" << "" << noPassword;
    QTest::addRow("password as a parameter") << "postgresql://jan@db/vardex?password=x" << "" << 0 << "" << "" << noPassword;
    QTest::addRow("no database") << "postgresql://jan@db/" << "" << 0 << "" << "" << "brak nazwy bazy";
    QTest::addRow("other kind") << "mysql://jan@db/vardex" << "" << 0 << "" << "" << "Nieznany rodzaj bazy: mysql";
}

void HistoryTest::locations()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, error);
    const ParsedLocation parsed = parseHistoryLocation(text);
    if (!error.isEmpty()) {
        QVERIFY(!parsed.location);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        // The message is likely to be shown or logged, so it must not repeat the password typed
        // into the address.
        QVERIFY(!parsed.error.contains(QStringLiteral("tajne")));
        return;
    }
    QVERIFY2(parsed.location, qPrintable(parsed.error));
    QVERIFY(parsed.location->isServer());
    QCOMPARE(parsed.location->host, host);
    QCOMPARE(parsed.location->port, port);
    QCOMPARE(parsed.location->user, user);
    QCOMPARE(parsed.location->database, database);
    // An empty text is not an error but stands for the default SQLite file. It needs no row of its
    // own and is checked along with each good address.
    QCOMPARE(parseHistoryLocation(QString()).location->sqlitePath, defaultHistoryPath());
}

namespace {

// One bench: its own connection, in its own thread, claiming a row for each of its units.
class Bench : public QThread {
public:
    // The location and the prefix are taken by value and moved in, so the thread works on its own
    // copies.
    Bench(HistoryLocation location, QString prefix, int units, int rows)
        : m_location(std::move(location)), m_prefix(std::move(prefix)), m_units(units), m_rows(rows)
    {
    }
    // This and the two results below are written by run() without a lock; the test may read them
    // only after wait() has returned.
    QList<int> claimed;
    // Claims answered with neither a row nor an error, which is how a full table says no.
    int refused = 0;
    QString error;

protected:
    void run() override
    {
        // Opened inside run() because a Qt SQL connection may be used only in the thread that
        // created it. It also gives each bench a connection of its own, as separate programs would
        // have.
        History::Opened opened = History::open(m_location);
        if (!opened.history) {
            error = opened.error;
            return;
        }
        for (int i = 0; i < m_units; ++i) {
            const UnitIdentity unit{.kind = UnitIdentity::Kind::UsbSerial, .value = m_prefix + QString::number(i)};
            // Both benches name the same table key and so draw from the same rows, while their
            // unit prefixes differ. After an error the loop goes on, and error keeps the last one.
            const RowClaim claim = opened.history->claimRow(QStringLiteral("t4bl3"), QStringLiteral("units.csv"), m_rows, unit);
            if (!claim.error.isEmpty())
                error = claim.error;
            else if (claim.row)
                claimed.append(*claim.row);
            else
                ++refused;
        }
    }

private:
    HistoryLocation m_location;
    QString m_prefix;
    int m_units;
    int m_rows;
};

} // namespace

void HistoryTest::rowsOfAUnitsTableAreGivenOnceAcrossBenches()
{
    // Each bench asks for 40 units, together 80 claims on 40 rows. Half of them must be refused,
    // however the two threads happen to interleave.
    constexpr int kRows = 40;
    const HistoryLocation location = freshLocation(QStringLiteral("postgresql"));
    History::Opened created = History::open(location); // the schema made before both start
    QVERIFY2(created.history, qPrintable(created.error));
    Bench first(location, QStringLiteral("A-"), kRows, kRows);
    Bench second(location, QStringLiteral("B-"), kRows, kRows);
    first.start();
    second.start();
    QVERIFY(first.wait(120000) && second.wait(120000));
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
    // Sorted and compared with 1 to 40: a row given twice or left out would show at once. Which
    // bench got which row is left to chance and not checked.
    QList<int> all = first.claimed + second.claimed;
    std::sort(all.begin(), all.end());
    QList<int> expected(kRows);
    std::iota(expected.begin(), expected.end(), 1);
    QCOMPARE(all, expected);
    QCOMPARE(first.refused + second.refused, kRows);

    // A unit that comes back gets its row again; a preferred row taken by another is refused.
    const UnitIdentity unit{.kind = UnitIdentity::Kind::UsbSerial, .value = QStringLiteral("A-0")};
    const RowClaim again = created.history->claimRow(QStringLiteral("t4bl3"), QStringLiteral("units.csv"), kRows, unit);
    QVERIFY(again.again);
    // A-0 is the first unit that bench claims for, so the row it got stands at the head of its
    // list.
    QCOMPARE(again.row, std::optional<int>(first.claimed.value(0)));
    const UnitIdentity stranger{.kind = UnitIdentity::Kind::UsbSerial, .value = QStringLiteral("C-0")};
    // The last argument is the preferred row. Row 1 went to one of the benches, so a unit without
    // a row gets none here.
    QVERIFY(!created.history->claimRow(QStringLiteral("t4bl3"), QStringLiteral("units.csv"), kRows, stranger, 1).row);
    // Rows are counted per table key: under another key row 1 is free, even for the unit just
    // refused.
    QCOMPARE(created.history->claimRow(QStringLiteral("other"), QStringLiteral("b.csv"), 1, stranger, 1).row,
             std::optional<int>(1));
}

// One recorder lives through a server stop and restart: units 0 to 2 are kept directly, 3 to 5
// wait in the spool, and unit 6 finds the server back.
void HistoryTest::recordsWaitForAServerAwayAndArriveOnce()
{
    const HistoryLocation location = freshLocation(QStringLiteral("postgresql"));
    const QString spool = m_folder.filePath(QStringLiteral("spool-away.sqlite"));
    HistoryRecorder::Opened opened = HistoryRecorder::open(location, spool);
    QVERIFY2(opened.recorder, qPrintable(opened.error));
    HistoryRecorder &recorder = *opened.recorder;
    // No pause between attempts, so the first record after the restart is expected to reach the
    // server and not to wait for a later try.
    recorder.setRetryInterval(std::chrono::milliseconds(0));
    const auto unit = [](int i) { return UnitIdentity{.kind = UnitIdentity::Kind::UsbSerial, .value = QString::number(i)}; };

    int minute = 0;
    // Each record gets its own minute and its own unit. The documents are alike, but as versions
    // are compared within a unit, each record still makes one.
    const auto recordUnit = [&](int i) {
        return recorder.recordWrite(stamp(minute++), unit(i), writeFacts(QStringLiteral("pass")), document());
    };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(recordUnit(i).status, HistoryRecorder::Outcome::Status::Kept);

    QString error;
    QVERIFY2(m_server.stop(error), qPrintable(error));
    for (int i = 3; i < 6; ++i)
        QCOMPARE(recordUnit(i).status, HistoryRecorder::Outcome::Status::Spooled);
    QCOMPARE(recorder.waitingInSpool(), 3);
    QVERIFY2(m_server.start(error), qPrintable(error));

    // A single call does both: it sends the three waiting records and keeps its own. sentFromSpool
    // counts only those that had waited, so 3 and not 4.
    const auto back = recordUnit(6);
    QCOMPARE(back.status, HistoryRecorder::Outcome::Status::Kept);
    QCOMPARE(back.sentFromSpool, 3);
    QCOMPARE(recorder.waitingInSpool(), 0);

    // Asked for after the restart, so the test doesn't rely on a pointer obtained before the
    // server went away.
    History &history = *recorder.history();
    QCOMPARE(history.units().size(), 7);
    QSqlQuery query(history.database().connection());
    // 3 direct, 3 from the spool and 1 after it make 7. Equal totals for rows and distinct keys
    // mean that nothing was sent twice.
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT record_key) FROM writes")) && query.next());
    QCOMPARE(query.value(0).toInt(), 7);
    QCOMPARE(query.value(1).toInt(), 7);
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM versions")) && query.next());
    QCOMPARE(query.value(0).toInt(), 7);

    // A record sent again, as when its commit's answer was lost, is kept once.
    const PreparedRecord record = writeRecord(stamp(30), unit(9), writeFacts(QStringLiteral("pass")), document(),
                                              *std::make_unique<SecretMemory>());
    // Stored past the recorder so that the very same record, with the same key, can be handed over
    // twice. The second time must still report success, as the record is in the database, and add
    // no row: 7 becomes 8.
    QVERIFY(history.store(*record.record).stored);
    const StoreResult twice = history.store(*record.record);
    QVERIFY(twice.stored);
    QVERIFY(twice.alreadyKept);
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM writes")) && query.next());
    QCOMPARE(query.value(0).toInt(), 8);
}

void HistoryTest::programsOpeningAtOnce_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("schema"); // what the database holds before: 0 nothing, else that version
    for (const char *driver : {"sqlite", "postgresql"}) {
        QTest::addRow("%s: fresh", driver) << QString::fromLatin1(driver) << 0;
        QTest::addRow("%s: first schema", driver) << QString::fromLatin1(driver) << 1;
        QTest::addRow("%s: newer schema", driver) << QString::fromLatin1(driver) << 99;
    }
}

// Benches and windows started together on one database: every one opens it, each record is kept
// once, and the schema is made (or migrated) once; a schema newer than the program's is refused by
// every one, with nothing written.
void HistoryTest::programsOpeningAtOnce()
{
    QFETCH(QString, driver);
    QFETCH(int, schema);
    // Eight programs with three units each make 24 units of their own, plus the shared one.
    constexpr int kPrograms = 8;
    const HistoryLocation location = freshLocation(driver);
    // The database is prepared before any program starts. With schema 0 nothing is made, and the
    // programs compete to create the tables.
    if (schema == 1)
        createFirstSchema(location);
    if (schema > HistoryDatabase::kSchemaVersion)
        createNewerSchema(location, schema);
    // The location travels to the children as text, which each parses again: an address for the
    // server, a path for SQLite.
    const QString where = location.isServer() ? m_server.url(location.database) : location.sqlitePath;
    // One spool file for all eight programs, so they compete for it as well as for the database.
    const QString spool = m_folder.filePath(QStringLiteral("spool-at-once-%1.sqlite").arg(m_databases));

    // Held by pointer because a QProcess can be neither copied nor moved, which a growing vector
    // of plain objects would need.
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        auto &program = programs.emplace_back(std::make_unique<QProcess>());
        // Errors go straight to the test's own error output, so they are visible and don't mix
        // with the lines read from standard output.
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QCoreApplication::applicationFilePath(),
                       {QLatin1String(kOpenAndRecord), where, spool, QStringLiteral("P%1-").arg(i)});
    }
    // Released together once every one has started.
    for (auto &program : programs) {
        QVERIFY(program->waitForStarted(30000));
        // waitForReadyRead() returns on any bytes, so it is repeated until a whole line is there.
        // A timeout ends the loop too, and the comparison below then fails.
        while (!program->canReadLine() && program->waitForReadyRead(30000)) {
        }
        QCOMPARE(program->readLine(), QByteArray("ready\n"));
    }
    // A QProcess writes from its buffer only when waited on.
    for (auto &program : programs)
        program->write("go\n");
    // Kept apart from the queuing loop: the starting lines leave here, one right after another, so
    // the programs begin as close together as possible.
    for (auto &program : programs)
        QVERIFY(program->waitForBytesWritten(30000));
    for (auto &program : programs) {
        QVERIFY(program->waitForFinished(120000));
        // The "ready" line was already taken out, so what is left is the one line with the
        // outcome.
        const QString said = QString::fromUtf8(program->readAllStandardOutput()).trimmed();
        if (schema > HistoryDatabase::kSchemaVersion) {
            QVERIFY2(said.startsWith(QStringLiteral("refused: ")) && said.contains(QStringLiteral("nowszy układ (wersja 99)")),
                     qPrintable(said));
            // Being refused is not the same as the server being away: records put aside here could
            // never be delivered, so the spool file must not even have been created.
            QVERIFY2(!QFile::exists(spool), "records were made to wait for a server that refuses them");
            continue;
        }
        QVERIFY2(program->exitCode() == 0, qPrintable(said));
        QCOMPARE(said, QStringLiteral("kept"));
    }

    History::Opened after = History::open(location);
    if (schema > HistoryDatabase::kSchemaVersion) {
        QVERIFY(!after.history);
        // The program refuses this database, so its contents can be looked at only through the
        // test's own connection. The three counts are added into one number, and the version must
        // still be the 99 that was set.
        onOwnConnection(location, [&](QSqlQuery &query) {
            QVERIFY(query.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM units) + (SELECT COUNT(*) FROM versions)"
                                              " + (SELECT COUNT(*) FROM writes), (SELECT version FROM vardex_schema)")) &&
                    query.next());
            QCOMPARE(query.value(0).toInt(), 0);
            QCOMPARE(query.value(1).toInt(), schema);
        });
        return;
    }
    QVERIFY2(after.history, qPrintable(after.error));
    History &history = *after.history;
    QCOMPARE(history.database().schemaVersion(), HistoryDatabase::kSchemaVersion);
    QSqlQuery query(history.database().connection());
    // Two programs that each believed they had made the schema would leave two rows here.
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM vardex_schema")) && query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    const int before = schema == 1 ? 1 : 0; // the first schema's own unit and version
    // Each unit of its own read and written, and the one unit read by every program.
    QCOMPARE(history.units().size(), before + kPrograms * kUnitsEach + 1);
    // 8 programs with 7 versions each make 56, and the old schema's version adds one to the row
    // count. COUNT(DISTINCT) skips NULL, so that old version, recorded without a key, is missing
    // from the second number.
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT record_key) FROM versions")) && query.next());
    QCOMPARE(query.value(0).toInt(), before + kPrograms * (2 * kUnitsEach + 1));
    QCOMPARE(query.value(1).toInt(), kPrograms * (2 * kUnitsEach + 1));
    QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT record_key) FROM writes")) && query.next());
    // 8 programs times 3 units make 24 writes, each with its own key.
    QCOMPARE(query.value(0).toInt(), kPrograms * kUnitsEach);
    QCOMPARE(query.value(1).toInt(), kPrograms * kUnitsEach);
    // One timeline holding a version from each program shows that the competing reads found the
    // same unit and did not each create one.
    QCOMPARE(history.timeline(history.findUnit(QStringLiteral("Wspólna"))->id).size(), kPrograms);
    // For the server the spool must open and be empty: nothing was put aside and forgotten, even
    // if the server was briefly busy.
    if (location.isServer()) {
        HistorySpool::Opened left = HistorySpool::open(spool);
        QVERIFY2(left.spool, qPrintable(left.error));
        QCOMPARE(left.spool->count(), 0);
    }
}

// A window has several connections to one history (its own records, the history window, the
// station's bench): opening one more must not let another program take the file from the others.
void HistoryTest::aSecondConnectionLeavesTheFileHeld()
{
    const HistoryLocation location = freshLocation(QStringLiteral("sqlite"));
    History::Opened first = History::open(location);
    QVERIFY2(first.history, qPrintable(first.error));
    SecretMemory secrets;
    // Something has to be written first, so that the log is in use when the other program tries to
    // remove it.
    QVERIFY(first.history->store(*readRecord(stamp(0), kUnit, document(), secrets).record).stored);
    // POSIX file locks belong to the process, and closing any descriptor of a file drops all the
    // process's locks on it. An open that looked at the file through a descriptor of its own would
    // thereby release what the first connection holds.
    History::Opened second = History::open(location);
    QVERIFY2(second.history, qPrintable(second.error));

    // It has to be another process, because such locks don't hold against the process that owns
    // them.
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {QLatin1String(kLeaveWriteAheadLog), location.sqlitePath});
    QVERIFY(other.waitForFinished(30000));
    const QString said = QString::fromUtf8(other.readAllStandardOutput());
    // Leaving write-ahead logging needs the file for oneself, so SQLite's "database is locked" is
    // the answer wanted here. Had it printed "delete", the hold on the file would have been lost.
    QVERIFY2(said.contains(QStringLiteral("database is locked")), qPrintable(said));
    QVERIFY(QFile::exists(location.sqlitePath + QStringLiteral("-wal")));
    const UnitIdentity later{.kind = UnitIdentity::Kind::UsbSerial, .value = QStringLiteral("LATER")};
    // Stored through the first connection and looked up through the second: both must still work
    // on the same database after the attempt.
    QVERIFY(first.history->store(*readRecord(stamp(1), later, document(), secrets).record).stored);
    QVERIFY(second.history->findUnit(QStringLiteral("LATER")));
}

// Written out instead of using QTEST_MAIN, because the child modes have to be picked out before Qt
// Test reads the arguments, which it would reject as unknown options.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // mid(2) drops the program's name and the mode, leaving the location, the spool and the prefix
    // in the order openAndRecord() expects.
    if (argc > 1 && qstrcmp(argv[1], kOpenAndRecord) == 0)
        return openAndRecord(application.arguments().mid(2));
    // Two arguments are required here, as at(2) must not go past the end of the list.
    if (argc > 2 && qstrcmp(argv[1], kLeaveWriteAheadLog) == 0)
        return leaveWriteAheadLog(application.arguments().at(2));
    HistoryTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_history.moc"
