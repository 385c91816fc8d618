// vardexctl apply and bench as a script and a production bench run them: the real program against
// simulated controllers and a pseudo-terminal, its exit status, its output, its reports and what
// went out on the line.
#include "controller.h"
#include "core/blocks.h"
#include "ctlprocess.h"
#include "pseudoterminal.h"
#include "settingsfile/settingsdocument.h"
#include "simfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using F = SettingsField;
using Changes = QList<std::pair<SettingsField, QByteArray>>;
Q_DECLARE_METATYPE(Changes)

namespace {

// The simulator's factory settings with some fields changed.
SettingsRecord factoryWith(const Changes &changes)
{
    SettingsRecord record = Controller().settings();
    for (const auto &[field, value] : changes)
        record.store(field, value);
    return record;
}

// A unit set up otherwise than the profile (the factory settings): a URL, a hysteresis and a name
// of its own.
const Changes kOtherUnit{{F::HTTPURL, "http://old.example/"}, {F::VINHIS, "0.7"}, {F::NAME, "Inna"}};

const QByteArray kFactoryUrl = "http://example.com/vardex.php?id=01";

} // namespace

class CtlProfileTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void applyWritesAndVerifies_data();
    void applyWritesAndVerifies();
    void dryRunWritesNothing();
    void refusedProfileWritesNothing();
    void uncheckableReadWritesNothing();
    void unportableFieldIsToldAndMayBeSkipped();
    void interruptedWriteSaysWhatWasWritten_data();
    void interruptedWriteSaysWhatWasWritten();
    void benchOverUnitsThatComeAndGo();
    void benchWaitsForAHeldPort();
    void benchReportsEveryUnit();
    void applyTakesTheUnitsOwnValues();
    void applyWritesTheNumberList_data();
    void applyWritesTheNumberList();
    void skippedSlotIsLeftToTheUnit();
    void benchGivesEachUnitItsRow();

private:
    // A settings document in the test's folder.
    QString document(const QString &name, const Changes &changes) const;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A file of the test's folder, 0600, holding bytes.
    QString writeFile(const QString &name, const QByteArray &bytes) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_profile; // the factory settings
    QString m_otherUnit;
};

void CtlProfileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_profile = document(QStringLiteral("profile.json"), {});
    m_otherUnit = document(QStringLiteral("other.json"), kOtherUnit);
}

QString CtlProfileTest::document(const QString &name, const Changes &changes) const
{
    const QString file = path(name);
    const SettingsSnapshot snapshot{factoryWith(changes), QDateTime::currentDateTime(), {}};
    const auto error = saveSettingsDocument(file, snapshot, QStringLiteral("tst_ctlprofile"));
    return error ? QString() : file;
}

QString CtlProfileTest::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.fileName();
}

// The report's row of a field: what it was planned as and what the read after the write said.
QJsonObject reportedField(const QJsonObject &report, const char *field)
{
    for (const QJsonValue &row : report[QStringLiteral("fields")].toArray()) {
        if (row[QStringLiteral("field")].toString() == QLatin1String(field))
            return row.toObject();
    }
    return {};
}

void CtlProfileTest::applyWritesAndVerifies_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("applyArguments");
    QTest::addColumn<QString>("code"); // VARDEX_CODE, when set
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // in the output, in this order
    QTest::addColumn<QString>("outcome");   // of the report; empty: none, nothing was written

    const QString urlConfirmed = QStringLiteral("  potwierdzone             HTTPURL (Adres URL)");
    QTest::addRow("confirmed") << QStringList{} << QStringList{} << "" << 0
                               << QStringList{"  potwierdzone             VINHIS (Histereza napięcia zasilania)", urlConfirmed,
                                              "Zapisano i potwierdzono 2 pola."}
                               << "confirmed";
    QTest::addRow("individual name too") << QStringList{} << QStringList{"--individual", "name"} << "" << 0
                                         << QStringList{"  potwierdzone             NAME (Nazwa urządzenia)", urlConfirmed,
                                                        "Zapisano i potwierdzono 3 pola."}
                                         << "confirmed";
    QTest::addRow("after the login") << QStringList{"--code", "4321"} << QStringList{} << "4321" << 0
                                     << QStringList{urlConfirmed} << "confirmed";
    QTest::addRow("url altered") << QStringList{"--alter-command", "httpurl"} << QStringList{} << "" << 1
                                 << QStringList{"  różni się                HTTPURL (Adres URL): urządzenie podaje "
                                                "„http://example.com/vardex.php?id=00”",
                                                "Urządzenie podaje inne wartości niż profil: HTTPURL. "
                                                "Potwierdzone: VINHIS."}
                                 << "differences";
    QTest::addRow("hysteresis ignored") << QStringList{"--ignore-command", "vinhis"} << QStringList{} << "" << 1
                                        << QStringList{"  różni się                VINHIS (Histereza napięcia zasilania): "
                                                       "urządzenie podaje „0.7”"}
                                        << "differences";
    // Each answer a fifth of a second late: every command still waits for the one before.
    QTest::addRow("slow controller") << QStringList{"--answer-delay", "200"} << QStringList{} << "" << 0
                                     << QStringList{urlConfirmed, "Zapisano i potwierdzono 2 pola."} << "confirmed";
    QTest::addRow("quiet pace") << QStringList{} << QStringList{"--pace", "quiet"} << "" << 0
                                << QStringList{urlConfirmed, "Zapisano i potwierdzono 2 pola."} << "confirmed";
    QTest::addRow("pace misspelt") << QStringList{} << QStringList{"--pace", "slow"} << "" << 2 << QStringList{}
                                   << "";
    QTest::addRow("code missing") << QStringList{"--code", "4321"} << QStringList{} << "" << 6
                                  << QStringList{} << "";
    // Its first dump is under 700 bytes: it goes during the read after the write.
    QTest::addRow("unplugged") << QStringList{"--vanish-after-bytes", "700"} << QStringList{} << "" << 3
                               << QStringList{"  wysłano, niepotwierdzone HTTPURL (Adres URL)",
                                              "Utracono połączenie z urządzeniem w trakcie zapisu. "
                                              "Wysłane, niepotwierdzone: VINHIS, HTTPURL."}
                               << "device-lost";
}

// The fields that differ are written, the read after them confirms each, the exit status says
// whether all were, and the report (0600) says the same, with the profile's checksum.
void CtlProfileTest::applyWritesAndVerifies()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, applyArguments);
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QString, outcome);
    SimProcess sim(QStringList{"--settings", m_otherUnit} + simArguments);
    QProcessEnvironment environment = ctlEnvironment();
    if (!code.isEmpty())
        environment.insert(QStringLiteral("VARDEX_CODE"), code);
    const QString report = path(QStringLiteral("report.json"));
    const CtlRun run = runCtl(QStringList{"apply", m_profile, "-d", sim.devicePath(), "--report", report} + applyArguments,
                              environment);
    EXPECT_STATUS(run, status);
    const QString out = QString::fromUtf8(run.out);
    qsizetype at = 0;
    for (const QString &line : lines) {
        at = out.indexOf(line + u'\n', at);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral("\nnot in\n") + out));
    }
    // The unit's own name stays unless asked for.
    QCOMPARE(out.contains(QStringLiteral("NAME")), applyArguments.contains(QStringLiteral("name")));

    QVERIFY(!run.out.contains("4321") && !run.err.contains("4321"));
    if (outcome.isEmpty()) {
        QVERIFY(!QFile::exists(report));
        return;
    }
    QCOMPARE(QFile::permissions(report) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(written[QStringLiteral("outcome")].toString(), outcome);
    QFile profile(m_profile);
    QVERIFY(profile.open(QIODevice::ReadOnly));
    QCOMPARE(written[QStringLiteral("profile")][QStringLiteral("sha256")].toString(),
             QString::fromLatin1(QCryptographicHash::hash(profile.readAll(), QCryptographicHash::Sha256).toHex()));

    // What the controller now holds, as a script would check it.
    if (status == 3)
        return;
    const CtlRun compare = runCtl({"compare", m_profile, "-d", sim.devicePath()}, environment);
    EXPECT_STATUS(compare, status == 0 ? 0 : 1);
}

// The plan and the exact commands, secrets masked; on the line nothing but the read.
void CtlProfileTest::dryRunWritesNothing()
{
    const SettingsRecord unit = factoryWith(kOtherUnit + Changes{{F::PIN, "9876"}});
    Controller controller;
    controller.loadSettings(unit);
    Pty pty;
    QProcess process;
    QVERIFY(startCtl(process, {"apply", m_profile, "-d", pty.slavePath(), "--dry-run", "--individual", "PIN"}));
    QCOMPARE(pty.waitForWritten(9), QByteArray("setread\r\n"));
    pty.write(controller.settingsDump());
    CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 0);
    QCOMPARE(pty.readWritten(300), QByteArray());
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.endsWith(QStringLiteral("Polecenia, w kolejności wysyłania:\n"
                                         "  pin=●●●●●●\n"
                                         "  vinhis=0.3\n"
                                         "  httpurl=%1\n"
                                         "Próba (--dry-run): niczego nie zapisano.\n")
                              .arg(QString::fromLatin1(kFactoryUrl))),
             run.out.constData());
    QVERIFY(out.contains(QStringLiteral("  zapisz                   HTTPURL (Adres URL): „http://old.example/” → „%1”\n")
                             .arg(QString::fromLatin1(kFactoryUrl))));
    QVERIFY(out.contains(QStringLiteral("  pominięte                NAME (Nazwa urządzenia): „Inna” → „Kotłownia”")));
    QVERIFY(!run.out.contains("9876") && !run.out.contains(controller.setting(F::PIN)));

    // The same as JSON, and the simulator's settings untouched by it.
    SimProcess sim({"--settings", m_otherUnit});
    run = runCtl({"apply", m_profile, "-d", sim.devicePath(), "--dry-run", "--json"});
    EXPECT_STATUS(run, 0);
    const QJsonObject plan = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(plan[QStringLiteral("outcome")].toString(), QStringLiteral("dry-run"));
    QCOMPARE(plan[QStringLiteral("commands")].toArray().size(), 2);
    run = runCtl({"compare", m_otherUnit, "-d", sim.devicePath(), "--all"});
    EXPECT_STATUS(run, 0);
}

// A read for the plan whose fields may have moved, or hold more than their fields, plans nothing:
// nothing but the read goes out.
void CtlProfileTest::uncheckableReadWritesNothing()
{
    Controller controller;
    QList<QByteArray> fields;
    for (int i = 0; i < kSettingsFieldCount; ++i)
        fields.append(controller.setting(F(i)));
    QList<QByteArray> overlong = fields;
    overlong[int(F::CODE)] = "77779";
    fields[int(F::NAME)] += "\x1e" "b";
    for (const auto &[dump, problem] : {std::pair{formatBlock(kSettingsDump, fields), "odebrano pól: 43 zamiast 42"},
                                        std::pair{formatBlock(kSettingsDump, overlong), "pole CODE ma 5 bajtów, a mieści 4"}}) {
        Pty pty;
        QProcess process;
        QVERIFY(startCtl(process, {"apply", m_otherUnit, "-d", pty.slavePath()}));
        QCOMPARE(pty.waitForWritten(9), QByteArray("setread\r\n"));
        pty.write(dump);
        const CtlRun run = finishCtl(process);
        EXPECT_STATUS(run, 5);
        QVERIFY2(run.err.contains("nie do sprawdzenia") && run.err.contains(problem), run.err.constData());
        QVERIFY(!run.err.contains("77779"));
        QCOMPARE(pty.readWritten(200), QByteArray());
    }
}

// A value that would end a command refuses the whole profile, before the device is opened.
void CtlProfileTest::refusedProfileWritesNothing()
{
    const QString broken =
        document(QStringLiteral("broken.json"), {{F::VIN_UP, "Za wysokie\r\nreboot=0,1,t1"}, {F::VINHIS, "0.4"}});
    Pty pty;
    QProcess process;
    QVERIFY(startCtl(process, {"apply", broken, "-d", pty.slavePath(), "--json"}));
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 4);
    QVERIFY2(run.err.contains("VIN_UP") && run.err.contains("Niczego nie zapisano"), run.err.constData());
    QCOMPARE(QJsonDocument::fromJson(run.out)[QStringLiteral("exitStatus")].toInt(), 4);
    QCOMPARE(pty.readWritten(200), QByteArray());

    QFile foreign(path(QStringLiteral("foreign.json")));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write(R"({"format": "something else"})");
    foreign.close();
    EXPECT_STATUS(runCtl({"apply", foreign.fileName(), "-d", pty.slavePath()}), 4);
    EXPECT_STATUS(runCtl({"bench", foreign.fileName(), "-d", pty.slavePath()}), 4);
    EXPECT_STATUS(runCtl({"bench", broken, "-d", pty.slavePath()}), 4);
    // Nested past the JSON reader's limit: a refusal like the others, not an abort.
    QFile deep(path(QStringLiteral("deep.json")));
    QVERIFY(deep.open(QIODevice::WriteOnly));
    deep.write(QByteArray(1001, '[') + QByteArray(1001, ']'));
    deep.close();
    for (const char *command : {"apply", "bench"}) {
        const CtlRun refused = runCtl({command, deep.fileName(), "-d", pty.slavePath()});
        EXPECT_STATUS(refused, 4);
        QVERIFY2(refused.err.contains("Plik ustawień jest zagnieżdżony zbyt głęboko"), refused.err.constData());
    }
    QCOMPARE(pty.readWritten(100), QByteArray());
}

// A field no command sets that differs: the plan says so before writing, the write then fails
// the unit though every command was confirmed, and --skip leaves the field out knowingly.
void CtlProfileTest::unportableFieldIsToldAndMayBeSkipped()
{
    const QString profile = document(QStringLiteral("time.json"), {{F::TIME, "5"}});
    SimProcess sim({"--settings", m_otherUnit});
    CtlRun run = runCtl({"apply", profile, "-d", sim.devicePath(), "--dry-run"});
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.contains("Tych pól nie da się przenieść: TIME (sterownik nie ma polecenia, które zapisuje to "
                              "pole). Urządzenie nie będzie zgodne z profilem. Świadomie pomija je --skip TIME.\n"),
             run.out.constData());

    run = runCtl({"apply", profile, "-d", sim.devicePath()});
    EXPECT_STATUS(run, 1);
    QVERIFY2(run.out.startsWith("  niezgodne z profilem     TIME (Domyślny czas restartu wyjścia [s])\n") &&
                 run.out.endsWith("Zapis niezgodny z profilem: tych pól nie da się przenieść: TIME. "
                                  "Potwierdzone: VINHIS, HTTPURL.\n"),
             run.out.constData());

    // For programs: the field and an identifier, the Polish words beside them.
    run = runCtl({"apply", profile, "-d", sim.devicePath(), "--json"});
    EXPECT_STATUS(run, 1);
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(json[QStringLiteral("verdict")].toString(), QStringLiteral("fail"));
    QCOMPARE(json[QStringLiteral("exitStatus")].toInt(), 1);
    QCOMPARE(json[QStringLiteral("failing")].toArray(),
             (QJsonArray{QJsonObject{{QStringLiteral("field"), QStringLiteral("TIME")},
                                     {QStringLiteral("result"), QStringLiteral("not-portable")},
                                     {QStringLiteral("resultText"), QStringLiteral("niezgodne z profilem")}}}));

    run = runCtl({"apply", profile, "-d", sim.devicePath(), "--skip", "time"});
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.endsWith("Nic nie wymagało zapisu.\n"), run.out.constData());
    EXPECT_STATUS(runCtl({"apply", profile, "-d", sim.devicePath(), "--skip", "CZAS"}), 2);
}

void CtlProfileTest::interruptedWriteSaysWhatWasWritten_data()
{
    QTest::addColumn<QString>("subcommand");
    QTest::addColumn<QString>("out"); // the end of standard output
    QTest::addColumn<QString>("err"); // in standard error
    QTest::addRow("apply") << "apply" << "Zapis przerwano. Wysłane, niepotwierdzone: VINHIS. Nie wysłano: HTTPURL.\n"
                           << "Przerwano po bieżącym poleceniu. Zapis przerwano. Wysłane, niepotwierdzone: VINHIS. "
                              "Nie wysłano: HTTPURL.";
    QTest::addRow("bench") << "bench"
                           << "„Inna”: FAIL: przerwano (1 z 2 poleceń)\n"
                              "Jednostek: 1, PASS: 0, FAIL: 1 (u01).\n"
                           << "Zapis przerwano. Wysłane, niepotwierdzone: VINHIS. Nie wysłano: HTTPURL.";
}

// Ctrl+C after the first command: the second never goes out, and the message says which field
// was sent and not confirmed and which was not sent.
void CtlProfileTest::interruptedWriteSaysWhatWasWritten()
{
    QFETCH(QString, subcommand);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Controller controller;
    controller.loadSettings(factoryWith(kOtherUnit));
    Pty pty;
    QProcess process;
    QVERIFY(startCtl(process, {subcommand, m_profile, "-d", pty.slavePath()}));
    QCOMPARE(pty.waitForWritten(9), QByteArray("setread\r\n"));
    pty.write(controller.settingsDump());
    QCOMPARE(pty.waitForWritten(12), QByteArray("vinhis=0.3\r\n"));
    interruptCtl(process);
    const CtlRun run = finishCtl(process);
    EXPECT_STATUS(run, 130);
    QCOMPARE(pty.readWritten(300), QByteArray());
    QVERIFY2(run.out.endsWith(out.toUtf8()), qPrintable(run.describe()));
    QVERIFY2(run.err.contains(err.toUtf8()), qPrintable(run.describe()));
}

// Four units come and go: one takes the URL wrongly, one is unplugged during the write. A
// controller that was there when the bench started is left alone.
void CtlProfileTest::benchOverUnitsThatComeAndGo()
{
    const QString unitPattern = path(QStringLiteral("unit*"));
    const QString reports = path(QStringLiteral("reports"));
    SimProcess present({"--link", path(QStringLiteral("unit0")), "--settings", m_otherUnit});
    QProcess bench;
    QVERIFY(startCtl(bench, {"bench", m_profile, "--port-pattern", unitPattern, "--reports", reports}));
    // The bench has looked at the ports there are once it waits.
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += bench.readAllStandardError()).contains("Czekam na sterownik"), 5000);
    // The unit already there is left alone, and the operator told how to take it.
    QVERIFY2(err.contains("Pomijam porty podłączone przed startem: " + QFile::encodeName(path(QStringLiteral("unit0"))) +
                          ". Jednostkę już podłączoną odłącz i podłącz ponownie albo wskaż jej port: -d PORT."),
             err.constData());
#define WAIT_FOR_UNIT(n) QTRY_VERIFY_WITH_TIMEOUT(bench.peek(1 << 16).contains(" u0" #n " "), 10000)

    {
        SimProcess unit({"--link", path(QStringLiteral("unit1")), "--settings", m_otherUnit});
        WAIT_FOR_UNIT(1);
    }
    {
        SimProcess unit({"--link", path(QStringLiteral("unit2")), "--settings", m_otherUnit, "--alter-command", "httpurl"});
        WAIT_FOR_UNIT(2);
    }
    {
        SimProcess unit({"--link", path(QStringLiteral("unit3")), "--settings", m_otherUnit});
        WAIT_FOR_UNIT(3);
    }
    {
        // Unplugged in the middle of the read after the write (its first dump is under 700 bytes).
        SimProcess unit({"--link", path(QStringLiteral("unit4")), "--settings", m_otherUnit, "--vanish-after-bytes", "700"});
        WAIT_FOR_UNIT(4);
    }
    interruptCtl(bench);
    const CtlRun run = finishCtl(bench);
    EXPECT_STATUS(run, 1);
    const QString out = QString::fromUtf8(run.out);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    // Each line: the time, the unit, its port and name, and the verdict with what to do.
    const QString verdicts[] = {
        QStringLiteral("PASS"),
        QStringLiteral("FAIL: niezgodna z profilem: HTTPURL (różni się) — sprawdź raport"),
        QStringLiteral("PASS"),
        QStringLiteral("FAIL: zniknęła w trakcie zapisu (2 z 2 poleceń) — podłącz ponownie"),
    };
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
    for (int unit = 1; unit <= 4; ++unit) {
        const QString line = lines[unit - 1];
        QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(line.mid(9), QStringLiteral("u0%1 %2 „Inna”: %3")
                                  .arg(unit)
                                  .arg(path(QStringLiteral("unit%1").arg(unit)), verdicts[unit - 1]));
    }
    QCOMPARE(lines[4], QStringLiteral("Jednostek: 4, PASS: 2, FAIL: 2 (u02, u04)."));
    // A unit still there is asked to go; one that went during its write is not.
    err += run.err;
    QVERIFY2(err.contains("Odłącz jednostkę u01") && !err.contains("Odłącz jednostkę u04"), err.constData());

    const QFileInfoList files = QDir(reports).entryInfoList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 4);
    QStringList outcomes;
    for (const QFileInfo &info : files) {
        QCOMPARE(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        outcomes.append(QJsonDocument::fromJson(file.readAll())[QStringLiteral("outcome")].toString());
    }
    QCOMPARE(outcomes, (QStringList{"confirmed", "differences", "confirmed", "device-lost"}));
    // The controller that was there from the start kept its own settings.
    EXPECT_STATUS(runCtl({"compare", m_otherUnit, "-d", present.devicePath(), "--all"}), 0);
}

// The device given with -d, held by another program when it appears: the bench says so, tries
// again, and takes it once it is free. One JSON object a line.
void CtlProfileTest::benchWaitsForAHeldPort()
{
    SimProcess unit({"--settings", m_otherUnit});
    const QString link = path(QStringLiteral("ttyACM9"));
    QVERIFY(QFile::link(unit.devicePath(), link));
    QProcess holder;
    QVERIFY(startCtl(holder, {"status", "-d", link, "--watch", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(holder.peek(1 << 12).contains('\n'), 5000);

    QProcess bench;
    QVERIFY(startCtl(bench, {"bench", m_profile, "-d", link, "--json"}));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += bench.readAllStandardError()).contains("jest zajęty przez inny program"), 5000);
    interruptCtl(holder);
    EXPECT_STATUS(finishCtl(holder), 0);
    QTRY_VERIFY_WITH_TIMEOUT(bench.peek(1 << 12).contains("\"result\""), 10000);
    interruptCtl(bench);
    const CtlRun run = finishCtl(bench);
    EXPECT_STATUS(run, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QJsonObject unitResult = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(unitResult[QStringLiteral("device")].toString(), link);
    QCOMPARE(unitResult[QStringLiteral("result")].toString(), QStringLiteral("PASS"));
    QCOMPARE(unitResult[QStringLiteral("outcome")].toString(), QStringLiteral("confirmed"));
    QCOMPARE(unitResult[QStringLiteral("failing")].toArray(), QJsonArray());
    QCOMPARE(unitResult[QStringLiteral("exitStatus")].toInt(-1), 0);
    QCOMPARE(unitResult[QStringLiteral("name")].toString(), QStringLiteral("Inna"));
    QCOMPARE(QJsonDocument::fromJson(lines[1])[QStringLiteral("exitStatus")].toInt(-1), 0);
    QCOMPARE(QJsonDocument::fromJson(lines[1])[QStringLiteral("summary")].toObject(),
             (QJsonObject{{QStringLiteral("units"), 1},
                          {QStringLiteral("passed"), 1},
                          {QStringLiteral("failed"), 0},
                          {QStringLiteral("failedUnits"), QJsonArray()}}));
}

// Every unit the bench takes leaves a report named after its time, number, verdict and port, also
// one that fails before anything is written to it.
void CtlProfileTest::benchReportsEveryUnit()
{
    const QString reports = path(QStringLiteral("reports"));
    QProcessEnvironment environment = ctlEnvironment();
    environment.insert(QStringLiteral("VARDEX_CODE"), QStringLiteral("1111"));
    QProcess bench;
    bench.setProcessEnvironment(environment);
    QVERIFY(startCtl(bench,
                     {"bench", m_profile, "--port-pattern", path(QStringLiteral("unit*")), "--reports", reports, "--bell"}));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += bench.readAllStandardError()).contains("Czekam na sterownik"), 5000);
    const QStringList units[] = {
        {"--code", "4321"},            // refuses the code it is given
        {"--vanish-after-bytes", "1"}, // gone at its first answer
        {},
    };
    for (int n = 1; n <= 3; ++n) {
        SimProcess unit(QStringList{"--link", path(QStringLiteral("unit%1").arg(n)), "--settings", m_otherUnit} + units[n - 1]);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(reports).entryList(QDir::Files).size() == n, 20000);
    }
    interruptCtl(bench);
    const CtlRun run = finishCtl(bench);
    EXPECT_STATUS(run, 1);
    QCOMPARE((err + run.err).count('\a'), 3); // a bell for each verdict
    QVERIFY2(run.out.endsWith("Jednostek: 3, PASS: 1, FAIL: 2 (u01, u02).\n"), run.out.constData());

    const QFileInfoList files = QDir(reports).entryInfoList(QDir::Files, QDir::Name);
    const QRegularExpression name(QStringLiteral("^\\d{8}-\\d{6}-u0(\\d)-(PASS|FAIL)-unit(\\d)\\.json$"));
    const QStringList verdicts{"FAIL", "FAIL", "PASS"};
    const QStringList outcomes{"login-failed", "device-error", "confirmed"};
    const int statuses[] = {6, 3, 0}; // as apply would exit
    QCOMPARE(files.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QRegularExpressionMatch match = name.match(files[i].fileName());
        QVERIFY2(match.hasMatch(), qPrintable(files[i].fileName()));
        QCOMPARE(match.captured(1).toInt(), i + 1);
        QCOMPARE(match.captured(2), verdicts[i]);
        QCOMPARE(match.captured(3).toInt(), i + 1);
        QFile file(files[i].filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(report[QStringLiteral("outcome")].toString(), outcomes[i]);
        QCOMPARE(report[QStringLiteral("verdict")].toString(), i == 2 ? QStringLiteral("pass") : QStringLiteral("fail"));
        QCOMPARE(report[QStringLiteral("exitStatus")].toInt(-1), statuses[i]);
        QCOMPARE(report[QStringLiteral("profile")][QStringLiteral("file")].toString(), m_profile);
    }
}

// One unit's own values, from a row of a table or typed, written and confirmed in place of the
// profile's; a table with a fault is refused before the device hears anything.
void CtlProfileTest::applyTakesTheUnitsOwnValues()
{
    const QString table = writeFile(QStringLiteral("units.csv"), "\xef\xbb\xbfNAME,PIN,Klient\r\n"
                                                                 "Kotłownia 1,1234,\"Kowalski, Nowak\"\r\n"
                                                                 "Kotłownia 2,,Zieliński\r\n");
    SimProcess sim({"--settings", m_otherUnit});
    const QString report = path(QStringLiteral("apply.json"));
    CtlRun run = runCtl({"apply", m_profile, "-d", sim.devicePath(), "--units", table, "--row", "1", "--report", report});
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.contains("  potwierdzone             NAME (Nazwa urządzenia)"), run.out.constData());
    QVERIFY2(run.out.contains("  potwierdzone             PIN"), run.out.constData());
    QVERIFY2(!run.out.contains("1234") && !run.err.contains("1234"), run.out.constData());
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray reportBytes = file.readAll();
    const QJsonObject written = QJsonDocument::fromJson(reportBytes).object();
    QCOMPARE(reportedField(written, "NAME")[QStringLiteral("reported")].toString(), QStringLiteral("Kotłownia 1"));
    QCOMPARE(written[QStringLiteral("unitValues")][QStringLiteral("row")].toInt(), 1);
    // The table holds PINs: neither they nor its other columns are copied into the report.
    QVERIFY(!reportBytes.contains("1234"));
    QVERIFY(!reportBytes.contains("Kowalski"));

    // Typed for this unit, over the table's row: the row's name is replaced, its PIN kept empty.
    run = runCtl({"apply", m_profile, "-d", sim.devicePath(), "--units", table, "--row", "2", "--set", "NAME=Pompownia"});
    EXPECT_STATUS(run, 0);
    QVERIFY2(run.out.contains("Zapisano i potwierdzono 1 pole."), run.out.constData());
    EXPECT_STATUS(runCtl({"compare", document(QStringLiteral("expected.json"), {{F::NAME, "Pompownia"}, {F::PIN, "1234"}}),
                          "-d", sim.devicePath(), "--all"}),
                  0);

    // Refused whole before anything goes out: the pseudo-terminal hears nothing.
    Pty pty;
    const QString hostile = writeFile(QStringLiteral("hostile.csv"), "NAME;PIN\nA;1\nB\x1b[2J;2\n");
    const struct {
        QStringList arguments;
        QByteArray message;
    } refusals[] = {
        {{"--units", hostile, "--row", "1"}, "Tabela " + QFile::encodeName(hostile) + ", wiersz 2, kolumna NAME: znak sterujący ESC"},
        {{"--units", table, "--row", "3"}, "--row: tabela ma wiersze od 1 do 2, a podano „3”."},
        {{"--units", table}, "--units bez --row"},
        {{"--set", "PINN=1"}, "--set: „PINN” nie jest kluczem"},
        {{"--set", "NUMBER1=+48&&&&1"}, "--set NUMBER1: „&&&&” nie może być w wartości NUMBER1"},
    };
    for (const auto &refusal : refusals) {
        run = runCtl(QStringList{"apply", m_profile, "-d", pty.slavePath()} + refusal.arguments);
        EXPECT_STATUS(run, 2);
        QVERIFY2(run.err.contains(refusal.message), run.err.constData());
    }
    QCOMPARE(pty.readWritten(100), QByteArray());
}

// The simulator's factory list as the reply interpreter gives it: a blank slot as one space, the last
// as it came.
const QByteArrayList kFactoryNumbers{"+48600100200", "+48600300400", " ", " ", " ", " ", " ", ""};

void CtlProfileTest::applyWritesTheNumberList_data()
{
    QTest::addColumn<QByteArrayList>("numbers"); // the profile's
    QTest::addColumn<QStringList>("extra");      // more arguments of apply or of the simulator
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines");
    QByteArrayList differing = kFactoryNumbers;
    differing[0] = "+48111222333";
    differing[3] = "+48 444";
    QByteArrayList blank = kFactoryNumbers;
    blank[1] = " ";
    QTest::addRow("equal") << kFactoryNumbers << QStringList{} << 0 << QStringList{"Nic nie wymagało zapisu."};
    QTest::addRow("differing") << differing << QStringList{} << 0
                               << QStringList{"  potwierdzone             NUMBER1 (Numer 1)",
                                              "  potwierdzone             NUMBER4 (Numer 4)",
                                              "Zapisano i potwierdzono 2 pola."};
    QTest::addRow("blanked") << blank << QStringList{} << 0
                             << QStringList{"  potwierdzone             NUMBER2 (Numer 2)"};
    QTest::addRow("more slots in the profile") << kFactoryNumbers + QByteArrayList{"+48999"} << QStringList{} << 1
                                               << QStringList{"  niezgodne z profilem     NUMBER9 (Numer 9)",
                                                              "tych pól nie da się przenieść: NUMBER9."};
    QTest::addRow("more slots on the unit") << QByteArrayList{"+48111222333", "+48600300400"} << QStringList{} << 0
                                            << QStringList{"  potwierdzone             NUMBER1 (Numer 1)"};
    QTest::addRow("the unit's own number") << kFactoryNumbers << QStringList{"--set", "NUMBER3=+48 333"} << 0
                                           << QStringList{"  potwierdzone             NUMBER3 (Numer 3)"};
    QTest::addRow("number altered") << differing << QStringList{"sim", "--alter-command", "number"} << 1
                                    << QStringList{"  różni się                NUMBER1 (Numer 1): urządzenie podaje „+4811122233X”",
                                                   "Urządzenie podaje inne wartości niż profil: NUMBER1, NUMBER4."};
}

// The number list as fields of the profile: planned slot by slot, written with the numbers page's
// command, and confirmed by a list read afresh after the write.
void CtlProfileTest::applyWritesTheNumberList()
{
    QFETCH(QByteArrayList, numbers);
    QFETCH(QStringList, extra);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    const QString profile = path(QStringLiteral("numbers.json"));
    SettingsSnapshot snapshot{Controller().settings(), QDateTime::currentDateTime(), {}};
    snapshot.numbers = numbers;
    QVERIFY(!saveSettingsDocument(profile, snapshot, QStringLiteral("tst_ctlprofile")));
    const bool forSim = extra.value(0) == QLatin1String("sim");
    SimProcess sim(forSim ? extra.mid(1) : QStringList{});
    const CtlRun run = runCtl(QStringList{"apply", profile, "-d", sim.devicePath()} + (forSim ? QStringList{} : extra));
    EXPECT_STATUS(run, status);
    const QString out = QString::fromUtf8(run.out);
    for (const QString &line : lines)
        QVERIFY2(out.contains(line), qPrintable(out));
}

// --skip NUMBERk leaves the slot to the unit: its number stays, nothing goes out for it, and the
// unit holds its profile; a slot neither the profile nor the unit's values have is bad usage,
// told before the controller is touched.
void CtlProfileTest::skippedSlotIsLeftToTheUnit()
{
    QByteArrayList numbers = kFactoryNumbers;
    numbers[0] = "+48111222333";
    numbers[3] = "+48 444";
    const QString profile = path(QStringLiteral("numbers.json"));
    SettingsSnapshot snapshot{Controller().settings(), QDateTime::currentDateTime(), {}};
    snapshot.numbers = numbers;
    QVERIFY(!saveSettingsDocument(profile, snapshot, QStringLiteral("tst_ctlprofile")));
    {
        SimProcess sim({"--verbose"});
        const CtlRun run = runCtl({"apply", profile, "-d", sim.devicePath(), "--skip", "number1", "--dry-run"});
        EXPECT_STATUS(run, 0);
        QVERIFY2(run.out.contains("  pominięte                NUMBER1 (Numer 1): „+48600100200” → „+48111222333” "
                                  "(pominięte na życzenie: zostaje numer urządzenia)\n"),
                 run.out.constData());
        QVERIFY2(run.out.contains("Polecenia, w kolejności wysyłania:\n  number=4:+48 444\n"), run.out.constData());
        QCOMPARE(sim.receivedBytes(), QByteArray("setread\r\nnumread=1\r\n"));
    }
    {
        SimProcess sim({"--verbose"});
        const CtlRun run = runCtl({"apply", profile, "-d", sim.devicePath(), "--skip", "TIME,NUMBER1", "--json"});
        EXPECT_STATUS(run, 0);
        const QJsonArray listed = QJsonDocument::fromJson(run.out)[QStringLiteral("numbers")].toArray();
        QCOMPARE(listed[0][QStringLiteral("action")].toString(), QStringLiteral("skipped"));
        QCOMPARE(listed[0][QStringLiteral("reported")].toString(), QStringLiteral("+48600100200"));
        QCOMPARE(listed[3][QStringLiteral("result")].toString(), QStringLiteral("confirmed"));
        QCOMPARE(sim.receivedBytes(),
                 QByteArray("setread\r\nnumread=1\r\nnumber=4:+48 444\r\nsetread\r\nnumread=1\r\n"));
    }
    // The unit's own value in a skipped slot is written all the same: the skip keeps only the
    // profile's number out.
    {
        SimProcess sim({"--verbose"});
        EXPECT_STATUS(runCtl({"apply", profile, "-d", sim.devicePath(), "--skip", "NUMBER1,NUMBER4", "--set",
                              "NUMBER4=+48 404"}),
                      0);
        QCOMPARE(sim.receivedBytes(),
                 QByteArray("setread\r\nnumread=1\r\nnumber=4:+48 404\r\nsetread\r\nnumread=1\r\n"));
    }
    const QString firstVersion = document(QStringLiteral("v1.json"), {});
    const struct {
        QStringList arguments;
        QByteArray message;
    } refused[] = {
        {{"apply", profile, "--skip", "NUMBER9"},
         "--skip NUMBER9: tej pozycji listy numerów nie ma ani profil (ma ich 8), ani wartości jednostki."},
        {{"bench", profile, "--skip", "NUMBER9"}, "--skip NUMBER9: tej pozycji listy numerów nie ma ani profil"},
        {{"apply", firstVersion, "--skip", "NUMBER1"}, "--skip NUMBER1: profil nie zawiera listy numerów"},
        {{"apply", profile, "--skip", "NUMBER0"}, "--skip: NUMBER0 nie jest polem ustawień ani pozycją listy numerów"},
    };
    for (const auto &[arguments, message] : refused) {
        SimProcess sim({"--verbose"});
        const CtlRun run = runCtl(arguments + QStringList{"-d", sim.devicePath()});
        EXPECT_STATUS(run, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QCOMPARE(sim.receivedBytes(), QByteArray());
    }
}

// Four units on a bench with a table of three rows: each of the first three gets the next row
// (its own name and PIN, verified), the fourth is told the table is used up, and a bench started
// again knows the rows were given out.
void CtlProfileTest::benchGivesEachUnitItsRow()
{
    const QString table = writeFile(QStringLiteral("units.csv"), "NAME;PIN;NUMBER3;Klient\n"
                                                                 "Kotłownia 1;4001;+48 601;Kowalski\n"
                                                                 "Kotłownia 2;4002;+48 602;\"Nowak; Sp. z o.o.\"\n"
                                                                 "Kotłownia 3;4003;+48 603;Zieliński\n");
    const QString reports = path(QStringLiteral("reports"));
    // A bench over the units from to to, each taken in turn, then stopped; the units it printed.
    const auto runBench = [&](int from, int to, int &printed) {
        QProcess bench;
        printed = 0;
        if (!startCtl(bench, {"bench", m_profile, "--port-pattern", path(QStringLiteral("unit*")), "--units", table,
                              "--reports", reports}))
            return CtlRun{};
        QByteArray err;
        if (QTest::qWaitFor([&] { return (err += bench.readAllStandardError()).contains("Czekam na sterownik"); }, 5000)) {
            for (int n = from; n <= to; ++n) {
                SimProcess unit({"--link", path(QStringLiteral("unit%1").arg(n)), "--settings", m_otherUnit});
                const QByteArray tag = QStringLiteral(" u%1 ").arg(n - from + 1, 2, 10, QLatin1Char('0')).toUtf8();
                if (!QTest::qWaitFor([&] { return bench.peek(1 << 16).contains(tag); }, 20000))
                    break;
                ++printed;
            }
        }
        interruptCtl(bench);
        return finishCtl(bench);
    };
    int printed = 0;
    CtlRun run = runBench(1, 4, printed);
    QCOMPARE(printed, 4);
    EXPECT_STATUS(run, 1);
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(lines[n - 1].mid(9), QStringLiteral("u0%1 %2 „Kotłownia %1” wiersz %1: PASS").arg(n).arg(path(QStringLiteral("unit%1").arg(n))));
    QCOMPARE(lines[3].mid(9), QStringLiteral("u04 %1: FAIL: wszystkie wiersze tabeli wykorzystane").arg(path(QStringLiteral("unit4"))));
    for (const char *pin : {"4001", "4002", "4003"})
        QVERIFY(!run.out.contains(pin) && !run.err.contains(pin));

    // Each report: the unit's own name and PIN confirmed, the row named, nothing of the table
    // copied out (it holds PINs).
    const QFileInfoList files = QDir(reports).entryInfoList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 4);
    for (int n = 1; n <= 3; ++n) {
        QFile file(files[n - 1].filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QJsonObject report = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(reportedField(report, "NAME")[QStringLiteral("reported")].toString(), QStringLiteral("Kotłownia %1").arg(n));
        QCOMPARE(reportedField(report, "PIN")[QStringLiteral("result")].toString(), QStringLiteral("confirmed"));
        QCOMPARE(report[QStringLiteral("unitValues")][QStringLiteral("row")].toInt(), n);
        // The customer's number in its slot, confirmed by the list read after the write.
        const QJsonObject slot = report[QStringLiteral("numbers")].toArray()[2].toObject();
        QCOMPARE(slot[QStringLiteral("field")].toString(), QStringLiteral("NUMBER3"));
        QCOMPARE(slot[QStringLiteral("reported")].toString(), QStringLiteral("+48 60%1").arg(n));
        QCOMPARE(slot[QStringLiteral("result")].toString(), QStringLiteral("confirmed"));
        // Never as a value (the PIN's row shows the mask); digits alone may stand in a checksum.
        QVERIFY(!bytes.contains('"' + QByteArray::number(4000 + n) + '"'));
        QVERIFY(!bytes.contains("Nowak"));
    }

    // The table as it was; beside it, which row went where, for the owner only.
    QFile used(table + QStringLiteral(".used"));
    QVERIFY(used.open(QIODevice::ReadOnly));
    QCOMPARE(used.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
    const QJsonArray rows = QJsonDocument::fromJson(used.readAll())[QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 3);
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(rows[n - 1][QStringLiteral("row")].toInt(), n);
        QCOMPARE(rows[n - 1][QStringLiteral("name")].toString(), QStringLiteral("Kotłownia %1").arg(n));
        QCOMPARE(rows[n - 1][QStringLiteral("verdict")].toString(), QStringLiteral("PASS"));
        QVERIFY(QDateTime::fromString(rows[n - 1][QStringLiteral("time")].toString(), Qt::ISODate).isValid());
    }

    // Started again: the rows given out stay given out.
    run = runBench(5, 5, printed);
    QCOMPARE(printed, 1);
    QVERIFY2(run.out.contains("FAIL: wszystkie wiersze tabeli wykorzystane"), run.out.constData());
}

QTEST_GUILESS_MAIN(CtlProfileTest)
#include "tst_ctlprofile.moc"
