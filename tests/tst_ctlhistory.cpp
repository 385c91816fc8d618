// vardexctl's configuration history: what read, apply and bench keep, and the history
// subcommand over it, as a script runs them against the simulator; on the default SQLite file and
// on a PostgreSQL server of the test's own that goes away and comes back.
#include "controller.h"
#include "ctlprocess.h"
#include "history/history.h"
#include "postgresserver.h"
#include "settingsfile/settingsdocument.h"
#include "simfixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using F = SettingsField;

class CtlHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readsAndWritesMakeAUnitsHistory();
    void refusedDatabaseTouchesNoDevice_data();
    void refusedDatabaseTouchesNoDevice();
    void sharedServerAwayAndBack();
    void benchesSharingADatabaseShareItsTableOfUnits();
    void newerSchemaIsRefusedNotWaitedFor_data();
    void newerSchemaIsRefusedNotWaitedFor();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The test's own history and data folder (the spool of a server lives there).
    QProcessEnvironment environment(const QString &database) const;
    CtlRun history(const QStringList &arguments, const QString &database = {}) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_profile;   // the simulator's factory settings
    QString m_otherUnit; // a unit set up otherwise: its URL and hysteresis
};

void CtlHistoryTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_profile = path(QStringLiteral("profile.json"));
    m_otherUnit = path(QStringLiteral("other.json"));
    SettingsRecord other = Controller().settings();
    other.store(F::HTTPURL, "http://old.example/");
    other.store(F::VINHIS, "0.7");
    other.store(F::NAME, "Inna");
    QVERIFY(!saveSettingsDocument(m_profile, {Controller().settings(), QDateTime::currentDateTime(), {}}, "t"));
    QVERIFY(!saveSettingsDocument(m_otherUnit, {other, QDateTime::currentDateTime(), {}}, "t"));
}

QProcessEnvironment CtlHistoryTest::environment(const QString &database) const
{
    QProcessEnvironment env = ctlEnvironment();
    env.insert(QStringLiteral("VARDEX_DATABASE"), database.isEmpty() ? path(QStringLiteral("history.sqlite")) : database);
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    return env;
}

CtlRun CtlHistoryTest::history(const QStringList &arguments, const QString &database) const
{
    return runCtl(QStringList{QStringLiteral("history")} + arguments, environment(database));
}

// A unit read twice keeps one version; a profile written to it keeps the write and the version
// read after it; the two versions compare field by field, and the first comes back as a profile
// without its secrets.
void CtlHistoryTest::readsAndWritesMakeAUnitsHistory()
{
    SimProcess sim({"--settings", m_otherUnit});
    const QStringList device{"-d", sim.devicePath()};
    const QProcessEnvironment env = environment({});
    EXPECT_STATUS(runCtl(QStringList{"read", "-o", path("a.json")} + device, env), 0);
    EXPECT_STATUS(runCtl(QStringList{"read", "-o", path("b.json")} + device, env), 0);
    EXPECT_STATUS(runCtl(QStringList{"apply", m_profile} + device, env), 0);

    CtlRun run = history({"units", "--json"});
    EXPECT_STATUS(run, 0);
    const QJsonArray units = QJsonDocument::fromJson(run.out).array();
    QCOMPARE(units.size(), 1);
    QCOMPARE(units[0]["identity"].toString(), QStringLiteral("Inna")); // a pseudo-terminal has no USB serial
    QCOMPARE(units[0]["identityKind"].toString(), QStringLiteral("name"));
    QCOMPARE(units[0]["lastVerdict"].toString(), QStringLiteral("pass"));
    QCOMPARE(units[0]["versions"].toInt(), 2);
    QVERIFY2(units[0]["writes"].toInt() == 1, qPrintable(QString::fromUtf8(history({"list", "Inna"}).out)));
    const QString lastSeen = units[0]["lastSeen"].toString();
    QVERIFY2(lastSeen.contains(u'T') && (lastSeen.endsWith(u'Z') || lastSeen.contains(u'+') || lastSeen.count(u'-') > 2),
             qPrintable(lastSeen));

    run = history({"list", "Inna", "--json"});
    EXPECT_STATUS(run, 0);
    const QJsonArray entries = QJsonDocument::fromJson(run.out)["entries"].toArray();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0]["id"].toString(), QStringLiteral("v1"));
    QCOMPARE(entries[1]["id"].toString(), QStringLiteral("w1"));
    QCOMPARE(entries[1]["versionAfter"].toString(), QStringLiteral("v2"));
    QCOMPARE(entries[2]["id"].toString(), QStringLiteral("v2"));
    QCOMPARE(entries[1]["program"].toString(), QStringLiteral("VardexTools " VARDEX_VERSION " (vardexctl)"));
    QCOMPARE(entries[1]["port"].toString(), sim.devicePath());

    run = history({"diff", "v1", "w1"});
    EXPECT_STATUS(run, 1);
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("VINHIS (Histereza napięcia zasilania): 0.7 → 0.3\n"
                            "HTTPURL (Adres URL): http://old.example/ → http://example.com/vardex.php?id=01\n"));
    EXPECT_STATUS(history({"diff", "v2", "v2"}), 0);

    // The first version has the number list read had, the one after the write none.
    run = history({"show", "v1", "--json"});
    QCOMPARE(QJsonDocument::fromJson(run.out)["document"]["numbers"].toArray().size(), 8);

    run = history({"show", "w1", "--json"});
    EXPECT_STATUS(run, 0);
    const QJsonObject write = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(write["verdict"].toString(), QStringLiteral("pass"));
    QCOMPARE(write["profile"].toString(), m_profile);

    EXPECT_STATUS(history({"export", "v1", "-o", path("restored.json")}), 0);
    const ParsedSettings restored = loadSettingsDocument(path("restored.json"));
    QFile file(path("restored.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject fields = QJsonDocument::fromJson(file.readAll())["fields"].toObject();
    QCOMPARE(fields["HTTPURL"].toString(), QStringLiteral("http://old.example/"));
    for (const char *secret : {"CODE", "PIN", "GPRSAPN"})
        QVERIFY2(!fields.contains(QLatin1String(secret)), secret);

    // --no-history keeps nothing: the unit is not seen again.
    EXPECT_STATUS(runCtl(QStringList{"read", "--no-history", "-o", path("c.json")} + device, env), 0);
    QCOMPARE(QJsonDocument::fromJson(history({"units", "--json"}).out)[0]["lastSeen"].toString(), lastSeen);

    run = history({"list", "Nikt"});
    EXPECT_STATUS(run, 2);
    QVERIFY2(run.err.contains("Historia nie zna jednostki Nikt"), run.err.constData());
    EXPECT_STATUS(history({"show", "v99"}), 2);
    EXPECT_STATUS(history({"forget", "v1"}), 2);

    // The first version restored: its fields written back and confirmed, the secrets left as the
    // unit holds them.
    QVERIFY2(restored.snapshot, qPrintable(restored.error));
    run = runCtl(QStringList{"apply", path("restored.json"), "--dry-run", "--no-history"} + device, env);
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.contains("Profil nie zawiera pól CODE, PIN, GPRSAPN: zostają wartości urządzenia."),
             run.out.constData());
    EXPECT_STATUS(runCtl(QStringList{"apply", path("restored.json"), "--no-history"} + device, env), 0);
    const ParsedSettings before = loadSettingsDocument(path("a.json"));
    EXPECT_STATUS(runCtl(QStringList{"read", "--no-history", "-o", path("d.json")} + device, env), 0);
    const ParsedSettings after = loadSettingsDocument(path("d.json"));
    QVERIFY(before.snapshot && after.snapshot);
    QCOMPARE(after.snapshot->values.value(SettingsField::HTTPURL), QByteArray("http://old.example/"));
    for (const SettingsField secret : {SettingsField::CODE, SettingsField::PIN, SettingsField::GPRSAPN})
        QCOMPARE(after.snapshot->values.value(secret), before.snapshot->values.value(secret));
}

void CtlHistoryTest::refusedDatabaseTouchesNoDevice_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::addRow("password in the address") << QStringList{"read", "--database", "postgresql://jan:tajne@db/h"}
                                             << QByteArray("Hasła bazy nie podaje się w adresie");
    QTest::addRow("unknown kind") << QStringList{"apply", "PROFILE", "--database", "mysql://db/h"}
                                  << QByteArray("Nieznany rodzaj bazy: mysql");
}

// A database named wrongly is bad usage, said before the controller is touched; the password
// given in it is never repeated.
void CtlHistoryTest::refusedDatabaseTouchesNoDevice()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    arguments.replaceInStrings(QStringLiteral("PROFILE"), m_profile);
    SimProcess sim({"--verbose"});
    const CtlRun run = runCtl(arguments + QStringList{"-d", sim.devicePath()}, environment({}));
    EXPECT_STATUS(run, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QVERIFY(!run.err.contains("tajne"));
    QVERIFY(sim.finish());
    QVERIFY2(!sim.process().readAllStandardError().contains("setread"), "the controller was read");
}

// Writes to a shared server go on while it is away: the record waits on this machine, the
// output says so, the write's verdict is untouched, and the record reaches the server once it
// answers again.
void CtlHistoryTest::sharedServerAwayAndBack()
{
    PostgresServer server;
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    QVERIFY2(server.createDatabase(QStringLiteral("shared"), error), qPrintable(error));
    const QString url = server.url(QStringLiteral("shared"));
    const QProcessEnvironment env = environment(url);

    SimProcess sim({"--settings", m_otherUnit});
    const QStringList device{"-d", sim.devicePath()};
    EXPECT_STATUS(runCtl(QStringList{"read", "-o", path("a.json")} + device, env), 0);
    QVERIFY2(server.stop(error), qPrintable(error));
    CtlRun run = runCtl(QStringList{"apply", m_profile} + device, env);
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.err.contains("Zapisy historii czekają w kolejce na tym komputerze."), run.err.constData());
    QVERIFY2(run.err.contains("historia w kolejce (2 czeka na serwer)"), run.err.constData());

    QVERIFY2(server.start(error), qPrintable(error));
    EXPECT_STATUS(runCtl(QStringList{"read", "-o", path("b.json")} + device, env), 0);
    run = history({"list", "Inna", "--json"}, url);
    EXPECT_STATUS(run, 0);
    QStringList ids;
    for (const QJsonValue &entry : QJsonDocument::fromJson(run.out)["entries"].toArray())
        ids.append(entry["id"].toString());
    QCOMPARE(ids, (QStringList{"v1", "w1", "v2"}));
}

// Two benches on one server, each with its own copy of one table of unit values: a row the one
// gave is not given by the other, though neither's own record of used rows knows it; with the
// server away, a unit gets no row and nothing is written to it.
void CtlHistoryTest::benchesSharingADatabaseShareItsTableOfUnits()
{
    PostgresServer server;
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    QVERIFY2(server.createDatabase(QStringLiteral("shared"), error), qPrintable(error));
    const QProcessEnvironment env = environment(server.url(QStringLiteral("shared")));
    QProcess benches[2];
    for (const QString &bench : {QStringLiteral("a"), QStringLiteral("b")}) {
        QVERIFY(QDir(m_dir->path()).mkpath(bench));
        QFile table(path(bench + QStringLiteral("/units.csv")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("NAME\nKotłownia 1\nKotłownia 2\nKotłownia 3\n");
        table.close();
        QProcess &process = benches[bench == QStringLiteral("b")];
        QVERIFY(startCtl(process, {"bench", m_profile, "--port-pattern", path(bench + QStringLiteral("/unit*")), "--units",
                                   table.fileName()}, env));
        QByteArray err;
        QVERIFY(QTest::qWaitFor([&] { return (err += process.readAllStandardError()).contains("Czekam na sterownik"); }, 10000));
    }
    // Plugs a unit into a bench; the line the bench printed for it.
    const auto plug = [&](int bench, const QString &name) {
        SimProcess unit({"--link", path(name), "--settings", m_otherUnit});
        const QByteArray port = path(name).toUtf8();
        QByteArray line;
        const bool printed = QTest::qWaitFor([&] {
            const QByteArray out = benches[bench].peek(1 << 16);
            const qsizetype at = out.indexOf(port);
            const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
            line = out.mid(at + port.size(), end - at - port.size());
            return end >= 0;
        }, 20000);
        benches[bench].readAllStandardOutput();
        return printed ? QString::fromUtf8(line) : QString();
    };
    QCOMPARE(plug(0, QStringLiteral("a/unit1")), QStringLiteral(" „Kotłownia 1” wiersz 1: PASS"));
    QCOMPARE(plug(1, QStringLiteral("b/unit1")), QStringLiteral(" „Kotłownia 2” wiersz 2: PASS"));
    QCOMPARE(plug(0, QStringLiteral("a/unit2")), QStringLiteral(" „Kotłownia 3” wiersz 3: PASS"));
    QCOMPARE(plug(1, QStringLiteral("b/unit2")), QStringLiteral(": FAIL: wszystkie wiersze tabeli wykorzystane"));
    QVERIFY2(server.stop(error), qPrintable(error));
    const QString away = plug(0, QStringLiteral("a/unit3"));
    QVERIFY2(away.startsWith(QStringLiteral(": FAIL: nie zarezerwowano wiersza tabeli w bazie historii (")), qPrintable(away));
    for (QProcess &process : benches) {
        interruptCtl(process);
        finishCtl(process);
    }
    // Each bench's own record: the rows it gave.
    for (const auto &[bench, rows] : {std::pair{"a", 2}, std::pair{"b", 1}}) {
        QFile used(path(QStringLiteral("%1/units.csv.used").arg(QLatin1String(bench))));
        QVERIFY(used.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(used.readAll())[QStringLiteral("rows")].toArray().size(), rows);
    }
}

void CtlHistoryTest::newerSchemaIsRefusedNotWaitedFor_data()
{
    QTest::addColumn<bool>("server");
    QTest::addRow("SQLite") << false;
    QTest::addRow("PostgreSQL") << true;
}

// A history a newer program made is refused at the start, a server's as a file's: the write goes
// on with its own verdict, nothing is kept for the database and nothing waits for it.
void CtlHistoryTest::newerSchemaIsRefusedNotWaitedFor()
{
    QFETCH(bool, server);
    PostgresServer postgres;
    QString database = path(QStringLiteral("newer.sqlite"));
    HistoryLocation location{.sqlitePath = database};
    if (server) {
        QString error;
        QVERIFY2(postgres.start(error), qPrintable(error));
        QVERIFY2(postgres.createDatabase(QStringLiteral("newer"), error), qPrintable(error));
        database = postgres.url(QStringLiteral("newer"));
        location = postgres.location(QStringLiteral("newer"));
    }
    {
        History::Opened made = History::open(location);
        QVERIFY2(made.history, qPrintable(made.error));
        QSqlQuery query(made.history->database().connection());
        QVERIFY(query.exec(QStringLiteral("UPDATE vardex_schema SET version = 99")));
    }
    SimProcess sim({"--settings", m_otherUnit});
    const CtlRun run = runCtl({"apply", m_profile, "-d", sim.devicePath()}, environment(database));
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.err.contains("ma nowszy układ (wersja 99) niż zna ten program (wersja 2); użyj nowszej wersji programu. "
                              "Historia nie będzie prowadzona w tym przebiegu."),
             run.err.constData());
    QVERIFY2(!run.err.contains("kolejce"), run.err.constData());
    QVERIFY2(QDir(path(QStringLiteral("data/vardextools"))).entryList({QStringLiteral("spool-*")}, QDir::Files).isEmpty(),
             "a spool was made for a server that refuses");
    QCOMPARE(History::open(location).history, nullptr);
}

QTEST_GUILESS_MAIN(CtlHistoryTest)
#include "tst_ctlhistory.moc"
