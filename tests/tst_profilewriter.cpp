// The profile write against the simulated controller in memory: the exact commands on the line,
// one at a time, the verification read and what it finds, and every way the write can stop.
#include "profile/profileplan.h"
#include "profile/profilereport.h"
#include "profile/profileverdict.h"
#include "profile/profilewriter.h"
#include "jsontexts.h"
#include "simline.h"

#include "core/blocks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using F = SettingsField;
using namespace std::chrono_literals;

namespace {
SettingsRecord factorySettings()
{
    SimLine line;
    ConsoleBuffer console;
    console.append(line.controller.settingsDump());
    ReplyRouter router(console);
    router.MemoChange();
    return router.settings();
}

// Another controller's settings: most writable fields differ from the simulator's factory ones.
SettingsRecord otherProfile()
{
    SettingsRecord profile = factorySettings();
    const std::pair<F, QByteArray> changes[] = {
        {F::VERSION, "Vardex3 HW 3.2 FW 2.09"},
        {F::CODE, "4321"},
        {F::PIN, "2222"},
        {F::ACNUMBER, "3"},
        {F::NAME, "Garaż"},
        {F::CALL_FUNCTION, "on=1,2"},
        {F::MONITOR_ONOFF, "0,2,3"},
        {F::CONFIRM, "0"},
        {F::INPD1D_UPDOWN, "0"},
        {F::INPD3D_UPDOWN, "1"},
        {F::VIN_MONITOR, "0"},
        {F::VIN_COMPARE, "11.8"},
        {F::VINHIS, "0.5"},
        {F::GPRSAPN, R"("plus","jan","tajne")"},
        {F::HTTPAUTOSEND, "300"},
        {F::HTTPVER, "0"},
        {F::INPD2DES_H, "Pompa stoi"},
        {F::VIN_UP, "Zasilanie OK"},
        {F::HTTPURL, "http://serwer/v.php?id=02"},
    };
    for (const auto &[field, value] : changes)
        profile.store(field, value);
    return profile;
}

ProfileWriter::Timing fastTiming();

// The writer on the simulated controller, quick enough for tests.
struct Rig {
    SimLine line;
    ProfileWriter writer{line};
    Rig() { writer.setTiming(fastTiming()); }
};

ProfileWriter::Timing fastTiming()
{
    ProfileWriter::Timing timing;
    timing.quietTime = 20ms;
    // Limits well above what an answer takes on a loaded machine: only the tests of a silent
    // controller wait for them.
    timing.commandLimit = 2000ms;
    timing.readLimit = 2000ms;
    timing.loginLimit = 2000ms;
    return timing;
}

QByteArrayList lines(const QList<PlannedCommand> &commands)
{
    QByteArrayList result;
    for (const PlannedCommand &c : commands)
        result.append(c.command.line());
    return result;
}

// The controller's settings as its dump lists them, every value whole.
QList<QByteArray> heldFields(const Controller &controller)
{
    QList<QByteArray> fields;
    for (int i = 0; i < kSettingsFieldCount; ++i)
        fields.append(controller.setting(F(i)));
    return fields;
}

QList<F> withVerdict(const ProfileResult &result, FieldVerdict verdict)
{
    QList<F> fields;
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        if (result.fields[i].verdict == verdict)
            fields.append(static_cast<F>(i));
    }
    return fields;
}
} // namespace

class ProfileWriterTest : public QObject {
    Q_OBJECT

private:
    // Reads the line's controller for a plan, as the window and vardexctl do first.
    std::optional<ProfilePlan> plan(ProfileWriter &writer, SimLine &line, const SettingsRecord &profile,
                                    const ProfileChoices &choices = {})
    {
        QSignalSpy read(&writer, &ProfileWriter::currentRead);
        writer.readCurrent();
        if (!read.wait(10000))
            return std::nullopt;
        line.takeSent();
        return makeProfilePlan(read.first().first().value<SettingsRecord>(), profile, choices);
    }

    std::optional<ProfileResult> run(ProfileWriter &writer, const ProfilePlan &plan)
    {
        QSignalSpy finished(&writer, &ProfileWriter::finished);
        writer.start(plan);
        if (finished.isEmpty() && !finished.wait(10000))
            return std::nullopt;
        return finished.first().first().value<ProfileResult>();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<SettingsRecord>();
        qRegisterMetaType<ProfileResult>();
    }

    // A full profile: the plan's commands one by one, then one read, every written field
    // confirmed, the individual fields untouched, refresh held off throughout.
    void fullProfileIsWrittenAndConfirmed()
    {
        Rig rig;
        auto &[line, writer] = rig;
        const SettingsRecord profile = otherProfile();
        const auto p = plan(writer, line, profile);
        QVERIFY(p);
        QCOMPARE(p->field(F::NAME).action, FieldAction::Skipped);
        const auto result = run(writer, *p);
        QVERIFY(result);

        QCOMPARE(line.sent, lines(p->commands()) << "setread\r\n");
        QCOMPARE(result->outcome, WriteOutcome::Confirmed);
        QCOMPARE(withVerdict(*result, FieldVerdict::Confirmed), p->writtenFields());
        // Four individual or unwritable fields left out; the two levels that differ take the other two
        // along.
        QCOMPARE(p->writtenFields().size(), 17);
        QVERIFY(unitHoldsProfile(*result));
        for (const F f : p->writtenFields())
            QCOMPARE(line.controller.setting(f), profile.value(f));
        QCOMPARE(line.controller.setting(F::NAME), factorySettings().value(F::NAME));
        QCOMPARE(line.controller.setting(F::PIN), factorySettings().value(F::PIN));
        QCOMPARE(line.pauses, QList<bool>({true, false, true, false}));
        QVERIFY(result->bytesSent > 0 && result->bytesReceived > 0);
    }

    void identicalProfileSendsOnlyTheRead()
    {
        Rig rig;
        auto &[line, writer] = rig;
        const auto p = plan(writer, line, factorySettings(), {F::NAME, F::CODE, F::PIN, F::INP4CON});
        QVERIFY(p);
        const auto result = run(writer, *p);
        QVERIFY(result);
        QCOMPARE(line.sent, QByteArrayList{"setread\r\n"});
        QCOMPARE(result->outcome, WriteOutcome::Confirmed);
    }

    // The controller changes one command's value: exactly that field differs, with what the
    // controller reports; a controller that takes a command and keeps the old value, the same.
    void tamperedCommandGivesOneDifference_data()
    {
        QTest::addColumn<Controller::Tamper>("tamper");
        QTest::addColumn<QByteArray>("reported");
        QTest::newRow("altered") << Controller::Tamper::Alter << QByteArray("http://serwer/v.php?id=0X");
        QTest::newRow("ignored") << Controller::Tamper::Ignore << factorySettings().value(F::HTTPURL);
    }

    void tamperedCommandGivesOneDifference()
    {
        QFETCH(Controller::Tamper, tamper);
        QFETCH(QByteArray, reported);
        SimLine line;
        line.controller.tamperWith("httpurl", tamper);
        ProfileWriter writer(line);
        writer.setTiming(fastTiming());
        const auto p = plan(writer, line, otherProfile(), {F::CODE});
        QVERIFY(p);
        const auto result = run(writer, *p);
        QVERIFY(result);
        QCOMPARE(result->outcome, WriteOutcome::Differences);
        QCOMPARE(withVerdict(*result, FieldVerdict::Differs), QList<F>{F::HTTPURL});
        QCOMPARE(result->field(F::HTTPURL).reported, reported);
        QList<F> failing;
        for (const FailingField &f : failingFields(*result))
            failing.append(f.field);
        QCOMPARE(failing, QList<F>({F::CODE, F::HTTPURL}));
        // The code is changed only once everything else is confirmed.
        QVERIFY(!line.sent.contains("code=4321\r\n"));
        QCOMPARE(result->field(F::CODE).verdict, FieldVerdict::NotSent);
        QVERIFY(result->message.contains(QStringLiteral("HTTPURL")));
    }

    // The code goes after everything else is verified, then one more read confirms it.
    void codeGoesLastWithItsOwnRead()
    {
        Rig rig;
        auto &[line, writer] = rig;
        SettingsRecord profile = factorySettings();
        profile.store(F::CODE, "4321");
        profile.store(F::ACNUMBER, "4");
        const auto p = plan(writer, line, profile, {F::CODE});
        QVERIFY(p);
        const auto result = run(writer, *p);
        QVERIFY(result);
        QCOMPARE(line.sent, QByteArrayList({"acnumber=4\r\n", "setread\r\n", "code=4321\r\n", "setread\r\n"}));
        QCOMPARE(result->outcome, WriteOutcome::Confirmed);
        QCOMPARE(result->field(F::CODE).verdict, FieldVerdict::Confirmed);
        QCOMPARE(line.sentCommands[2].shown(u"*"), QStringLiteral("code=*"));
    }

    void noAnswerToTheReadLeavesEveryWriteUnconfirmed()
    {
        Rig rig;
        auto &[line, writer] = rig;
        const auto p = plan(writer, line, otherProfile());
        QVERIFY(p);
        line.answerReads = false;
        const auto result = run(writer, *p);
        QVERIFY(result);
        QCOMPARE(result->outcome, WriteOutcome::NoAnswer);
        QCOMPARE(withVerdict(*result, FieldVerdict::NoAnswer), p->writtenFields());
        QVERIFY(!unitHoldsProfile(*result));
    }

    // Stopped midway: nothing more goes out, and the result says what was sent and what not.
    void stopsMidway_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<WriteOutcome>("outcome");
        QTest::newRow("cancel") << "cancel" << WriteOutcome::Cancelled;
        QTest::newRow("device lost") << "lost" << WriteOutcome::DeviceLost;
        QTest::newRow("login prompt") << "login" << WriteOutcome::LoginPrompted;
        // The prompt in the same chunk as the third command's answer line: seen before the fourth.
        QTest::newRow("login prompt after the answer") << "prompt" << WriteOutcome::LoginPrompted;
    }

    void stopsMidway()
    {
        QFETCH(QString, how);
        QFETCH(WriteOutcome, outcome);
        Rig rig;
        auto &[line, writer] = rig;
        const auto p = plan(writer, line, otherProfile());
        QVERIFY(p);
        QSignalSpy finished(&writer, &ProfileWriter::finished);
        if (how == u"lost")
            line.loseAfterCommands = 3;
        if (how == u"prompt")
            line.answerFilter = [&](const QByteArray &, const QByteArray &answer) {
                return line.sent.size() == 3 ? answer + "----" : answer;
            };
        connect(&writer, &ProfileWriter::progress, this, [&](int done) {
            if (done != 3)
                return;
            if (how == u"cancel")
                writer.cancel();
            else if (how == u"login")
                line.deliver("----");
        });
        writer.start(*p);
        QVERIFY(finished.wait(10000));
        const auto result = finished.first().first().value<ProfileResult>();
        QCOMPARE(result.outcome, outcome);
        QTest::qWait(100);
        QCOMPARE(line.sent.size(), 3);
        QCOMPARE(result.commandsSent, 3);
        // A field counts as sent once all of its commands went out (the monitoring takes two).
        QList<F> sent;
        for (const F f : p->writtenFields()) {
            if (std::all_of(p->field(f).commands.begin(), p->field(f).commands.end(),
                            [&](const SentCommand &c) { return line.sent.contains(c.line()); }))
                sent.append(f);
        }
        QCOMPARE(sent, QList<F>({F::ACNUMBER, F::CALL_FUNCTION}));
        QCOMPARE(withVerdict(result, FieldVerdict::Unverified), sent);
        QCOMPARE(withVerdict(result, FieldVerdict::Confirmed).size(), 0);
        QCOMPARE(withVerdict(result, FieldVerdict::NotSent).size(), p->writtenFields().size() - sent.size());
        QVERIFY(result.message.contains(QStringLiteral("Nie wysłano")));
        QCOMPARE(line.pauses.last(), false);
    }

    // Only the bytes the read after the write brought confirm a field: never the record's cut of a
    // longer value, and nothing at all from a dump whose fields may have moved (one more or fewer
    // than 42, a separator or a start character inside a value) or hold more than a field can.
    void verificationTakesOnlyWhatWasReported_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QByteArray>("wanted");
        QTest::addColumn<QByteArray>("reported"); // what the controller reports there; null: as held
        QTest::addColumn<QString>("shape");
        QTest::addColumn<FieldVerdict>("verdict");
        QTest::addColumn<WriteOutcome>("outcome");
        const int vinhis = SettingsRecord::index(F::VINHIS);
        const auto ok = FieldVerdict::Confirmed, unchecked = FieldVerdict::Uncheckable;
        QTest::newRow("exact") << vinhis << QByteArray("0.5") << QByteArray() << "" << ok << WriteOutcome::Confirmed;
        QTest::newRow("cut") << vinhis << QByteArray("0.5") << QByteArray("0.") << "" << FieldVerdict::Differs
                             << WriteOutcome::Differences;
        QTest::newRow("over its width") << vinhis << QByteArray("0.5") << QByteArray("0.5XYZ") << "" << unchecked
                                        << WriteOutcome::Uncheckable;
        QTest::newRow("code over its width") << SettingsRecord::index(F::CODE) << QByteArray("7777")
                                             << QByteArray("77779") << "" << unchecked << WriteOutcome::Uncheckable;
        QTest::newRow("41 fields") << vinhis << QByteArray("0.5") << QByteArray() << "41" << unchecked
                                   << WriteOutcome::Uncheckable;
        QTest::newRow("43 fields") << vinhis << QByteArray("0.5") << QByteArray() << "43" << unchecked
                                   << WriteOutcome::Uncheckable;
        QTest::newRow("RS inside a value") << vinhis << QByteArray("0.5") << QByteArray() << "rs" << unchecked
                                           << WriteOutcome::Uncheckable;
        QTest::newRow("start inside a value") << vinhis << QByteArray("0.5") << QByteArray() << "star" << unchecked
                                              << WriteOutcome::Uncheckable;
    }

    void verificationTakesOnlyWhatWasReported()
    {
        QFETCH(int, field);
        QFETCH(QByteArray, wanted);
        QFETCH(QByteArray, reported);
        QFETCH(QString, shape);
        QFETCH(FieldVerdict, verdict);
        QFETCH(WriteOutcome, outcome);
        Rig rig;
        auto &[line, writer] = rig;
        SettingsRecord profile = factorySettings();
        profile.store(F(field), wanted);
        const auto p = plan(writer, line, profile, {F::CODE});
        QVERIFY(p);
        QCOMPARE(p->writtenFields(), QList<F>{F(field)});
        // Every read once the controller holds the profile's value comes back in the row's shape.
        line.answerFilter = [&](const QByteArray &command, const QByteArray &answer) {
            if (command != "setread" || line.controller.setting(F(field)) != wanted)
                return answer;
            QList<QByteArray> fields = heldFields(line.controller);
            if (!reported.isNull())
                fields[field] = reported;
            if (shape == u"41")
                fields.removeLast();
            else if (shape == u"43")
                fields.append("1");
            else if (shape == u"rs")
                fields[SettingsRecord::index(F::NAME)] += "\x1e" "b";
            else if (shape == u"star")
                fields[SettingsRecord::index(F::INPD1DES_H)] = "Alarm *";
            return formatBlock(kSettingsDump, fields);
        };
        const auto result = run(writer, *p);
        QVERIFY(result);
        for (const SentCommand &command : p->field(F(field)).commands)
            QVERIFY(line.sent.contains(command.line()));
        QCOMPARE(result->outcome, outcome);
        QCOMPARE(result->field(F(field)).verdict, verdict);
        QCOMPARE(unitHoldsProfile(*result), verdict == FieldVerdict::Confirmed);
        if (shape.isEmpty())
            QCOMPARE(result->field(F(field)).reported, reported.isNull() ? wanted : reported);
        else
            QCOMPARE(result->field(F(field)).reported, std::nullopt);
        QCOMPARE(result->message.contains(QStringLiteral("nie do sprawdzenia")), verdict == FieldVerdict::Uncheckable);
    }

    // A read for the plan whose fields may have moved plans nothing: the read fails and says why.
    void readForThePlanRefusesAnUncheckableDump()
    {
        Rig rig;
        auto &[line, writer] = rig;
        line.answerFilter = [&](const QByteArray &, const QByteArray &) {
            return formatBlock(kSettingsDump, heldFields(line.controller) << "1");
        };
        QSignalSpy failed(&writer, &ProfileWriter::readFailed);
        QSignalSpy read(&writer, &ProfileWriter::currentRead);
        writer.readCurrent();
        QVERIFY(failed.wait(10000));
        QVERIFY(read.isEmpty());
        QVERIFY2(failed.first().first().toString().contains(QStringLiteral("nie do sprawdzenia (odebrano pól: 43 zamiast 42)")),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(line.pauses, QList<bool>({true, false}));
    }

    // However slow the controller, each command goes out only once the answer to the one before
    // has come, and the last one's before the read.
    void eachCommandWaitsForTheAnswerBefore()
    {
        Rig rig;
        auto &[line, writer] = rig;
        const auto p = plan(writer, line, otherProfile());
        QVERIFY(p);
        line.answerDelay = 60ms; // three times the quiet time
        // No limit a loaded machine could reach: only a writer that goes ahead sends early.
        ProfileWriter::Timing timing = fastTiming();
        timing.commandLimit = 30s;
        writer.setTiming(timing);
        const auto result = run(writer, *p);
        QVERIFY(result);
        QCOMPARE(result->outcome, WriteOutcome::Confirmed);
        QCOMPARE(line.sent.size(), p->commandCount() + 1);
        for (int i = 0; i < line.sent.size(); ++i)
            QCOMPARE(line.answersBeforeSend[i], i);
        QVERIFY(result->unanswered.isEmpty());
    }

    // A controller that answers nothing: at the answer pace each command holds the write for the
    // limit and is named in the result; the quiet pace goes on after the quiet time, as it must for
    // such a controller. Either way every command goes out once and the read decides.
    void silentControllerAtEitherPace_data()
    {
        QTest::addColumn<WritePace>("pace");
        QTest::newRow("answer") << WritePace::Answer;
        QTest::newRow("quiet") << WritePace::Quiet;
    }

    void silentControllerAtEitherPace()
    {
        QFETCH(WritePace, pace);
        Rig rig;
        auto &[line, writer] = rig;
        ProfileWriter::Timing timing = fastTiming();
        timing.pace = pace;
        timing.commandLimit = 100ms;
        writer.setTiming(timing);
        SettingsRecord profile = factorySettings();
        profile.store(F::VINHIS, "0.5");
        profile.store(F::HTTPURL, "http://serwer/v.php");
        const auto p = plan(writer, line, profile);
        QVERIFY(p);
        line.answerFilter = [](const QByteArray &command, const QByteArray &answer) {
            return command == "setread" ? answer : QByteArray();
        };
        const auto result = run(writer, *p);
        QVERIFY(result);
        QCOMPARE(line.sent, lines(p->commands()) << "setread\r\n");
        QCOMPARE(result->outcome, WriteOutcome::Confirmed);
        if (pace == WritePace::Quiet) {
            QVERIFY(result->unanswered.isEmpty());
            return;
        }
        QStringList shown;
        for (const PlannedCommand &c : p->commands())
            shown.append(c.shown());
        QCOMPARE(result->unanswered, shown);
        QVERIFY(result->message.contains(QStringLiteral("Bez odpowiedzi w ciągu 0.1 s: vinhis=0.5")));
    }

    // A refused profile writes nothing at all, not even the read.
    void refusedProfileWritesNothing()
    {
        Rig rig;
        auto &[line, writer] = rig;
        SettingsRecord profile = otherProfile();
        profile.store(F::VIN_DOWN, "Niskie\r\nsettingsreset");
        const auto p = plan(writer, line, profile);
        QVERIFY(p);
        QVERIFY(p->isRefused());
        const auto result = run(writer, *p);
        QVERIFY(result);
        QCOMPARE(result->outcome, WriteOutcome::Refused);
        QVERIFY(line.sent.isEmpty());
        QVERIFY(result->message.contains(QStringLiteral("VIN_DOWN")));
    }

    // A locked controller asks for its code during the read for the plan: the host answers it
    // and the read is asked again.
    void readForThePlanWaitsForTheLogin()
    {
        SimLine line(QByteArray("1234"));
        // The user takes a moment to type the code.
        connect(&line, &ProfileLine::loginPrompted, this, [&] {
            line.busy = true;
            QTimer::singleShot(100ms, &line, [&] {
                line.busy = false;
                line.deliver(line.controller.feed("1234\r\n"));
            });
        });
        ProfileWriter writer(line);
        writer.setTiming(fastTiming());
        QSignalSpy read(&writer, &ProfileWriter::currentRead);
        writer.readCurrent();
        QVERIFY(read.wait(10000));
        QCOMPARE(line.sent, QByteArrayList({"setread\r\n", "setread\r\n"}));
    }

    // The report names the controller and the profile and holds no secret.
    void reportHoldsEveryFieldAndNoSecret()
    {
        Rig rig;
        auto &[line, writer] = rig;
        const auto p = plan(writer, line, otherProfile(), {F::PIN, F::CODE});
        QVERIFY(p);
        const auto result = run(writer, *p);
        QVERIFY(result);
        ProfileReportContext context;
        context.time = QDateTime::currentDateTime();
        context.program = QStringLiteral("VardexTools 1.0");
        context.device = QStringLiteral("/dev/ttyACM0");
        context.usbVendorId = QStringLiteral("1a86");
        context.usbSerialNumber = QStringLiteral("A1");
        context.profileFileName = QStringLiteral("profil.json");
        context.profileSha256 = sha256Hex("{}");
        const QByteArray report = profileReport(*result, context);
        const QString texts = jsonTexts(report);
        for (const char *secret : {"4321", "2222", "1234", "1111", "tajne"})
            QVERIFY2(!texts.contains(QLatin1String(secret)), secret);
        const QJsonObject json = QJsonDocument::fromJson(report).object();
        QCOMPARE(json.value(u"fields").toArray().size(), kSettingsFieldCount);
        QCOMPARE(json.value(u"outcome").toString(), QStringLiteral("confirmed"));
        QCOMPARE(json.value(u"profile").toObject().value(u"sha256").toString(),
                 QStringLiteral("44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"));
        QCOMPARE(json.value(u"port").toObject().value(u"usb").toObject().value(u"serialNumber").toString(),
                 QStringLiteral("A1"));
        const QJsonObject url = json.value(u"fields").toArray().at(SettingsRecord::index(F::HTTPURL)).toObject();
        // Identifiers for programs, the Polish words beside them for people.
        QCOMPARE(url.value(u"action").toString(), QStringLiteral("write"));
        QCOMPARE(url.value(u"actionText").toString(), QStringLiteral("zapisz"));
        QCOMPARE(url.value(u"result").toString(), QStringLiteral("confirmed"));
        QCOMPARE(url.value(u"resultText").toString(), QStringLiteral("potwierdzone"));
        QCOMPARE(json.value(u"verdict").toString(), QStringLiteral("pass"));
        QCOMPARE(json.value(u"failing").toArray(), QJsonArray());
        // The time with its offset from UTC, so that a report read elsewhere tells the moment.
        const QString time = json.value(u"time").toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"))
                     .match(time)
                     .hasMatch(),
                 qPrintable(time));
    }
};

QTEST_GUILESS_MAIN(ProfileWriterTest)
#include "tst_profilewriter.moc"
