// The one verdict of a profile write, through the engine on the simulated controller: whether the
// unit holds its profile, which fields keep it from doing so, what the summary says first, and the
// exit status vardexctl apply gives it. The window's colour and the bench's PASS read the same
// verdict (their own tests show each face).
#include "line/profilerun.h"
#include "profile/profiletexts.h"
#include "profile/profileverdict.h"
#include "profile/profilewriter.h"
#include "simline.h"

#include <QSignalSpy>
#include <QTest>

using F = SettingsField;
using namespace std::chrono_literals;
using Changes = QList<std::pair<F, QByteArray>>;
using Failing = QList<std::pair<F, FieldVerdict>>;
// The test table stores its columns by metatype, so a type of its own must be declared before
// addColumn and QFETCH can use it. The alias is needed too: written out, the type has a comma,
// which the macro would read as a second argument.
Q_DECLARE_METATYPE(Changes)
Q_DECLARE_METATYPE(Failing)

namespace {
// How the simulated unit misbehaves for a row.
enum class Fault { None, AlterVinhis, IgnoreVinhis, LostAfterOneCommand, NoReadAfterWrite };
} // namespace
// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(Fault)

class ProfileVerdictTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The spies keep signal arguments as QVariant, so both types are registered here, once,
        // before the first row runs.
        qRegisterMetaType<SettingsRecord>();
        qRegisterMetaType<ProfileResult>();
    }

    void verdictOfAWrite_data()
    {
        QTest::addColumn<Changes>("profile"); // the unit's own settings with these changes
        QTest::addColumn<QList<F>>("chosen");
        QTest::addColumn<QList<F>>("skipped");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("held");
        QTest::addColumn<Failing>("failing");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("summary"); // how the summary begins

        // The order matters to the lost-connection row: VINHIS is expected to go out first,
        // HTTPURL second.
        const Changes two{{F::VINHIS, "0.5"}, {F::HTTPURL, "http://serwer/v.php"}};
        QTest::addRow("nothing to write") << Changes{} << QList<F>{} << QList<F>{} << Fault::None << true << Failing{} << 0
                                          << "Nic nie wymagało zapisu.";
        QTest::addRow("written and confirmed") << two << QList<F>{} << QList<F>{} << Fault::None << true << Failing{} << 0
                                               << "Zapisano i potwierdzono 2 pola.";
        // NAME differs from the unit's here, yet with nothing in "chosen" it is neither written
        // nor counted as failing.
        QTest::addRow("own name left to the unit")
            << Changes{{F::NAME, "Garaż"}} << QList<F>{} << QList<F>{} << Fault::None << true << Failing{} << 0
            << "Nic nie wymagało zapisu.";
        QTest::addRow("own name chosen") << Changes{{F::NAME, "Garaż"}} << QList<F>{F::NAME} << QList<F>{} << Fault::None << true
                                         << Failing{} << 0 << "Zapisano i potwierdzono 1 pole.";
        // One wrong value fails the whole profile with status 1, though HTTPURL is still listed as
        // confirmed.
        QTest::addRow("taken wrongly") << two << QList<F>{} << QList<F>{} << Fault::AlterVinhis << false
                                       << Failing{{F::VINHIS, FieldVerdict::Differs}} << 1
                                       << "Urządzenie podaje inne wartości niż profil: VINHIS. Potwierdzone: HTTPURL.";
        // An OK to the command is not enough: the field differs just as if it had been altered.
        QTest::addRow("answered OK, not taken") << two << QList<F>{} << QList<F>{} << Fault::IgnoreVinhis << false
                                                << Failing{{F::VINHIS, FieldVerdict::Differs}} << 1
                                                << "Urządzenie podaje inne wartości niż profil: VINHIS.";
        QTest::addRow("firmware version is the unit's own")
            << Changes{{F::VERSION, "Vardex3 HW 3.2 FW 2.09"}} << QList<F>{} << QList<F>{} << Fault::None << true
            << Failing{} << 0 << "Nic nie wymagało zapisu.";
        // Unlike VERSION above, a difference in TIME counts against the unit, even though VINHIS
        // is written and confirmed.
        QTest::addRow("no command carries it")
            << Changes{{F::TIME, "5"}, {F::VINHIS, "0.5"}} << QList<F>{} << QList<F>{} << Fault::None << false
            << Failing{{F::TIME, FieldVerdict::NotPortable}} << 1
            << "Zapis niezgodny z profilem: tych pól nie da się przenieść: TIME. Potwierdzone: VINHIS.";
        // Skipping CONFIRM takes it out of the verdict and out of the count, so only VINHIS makes
        // up the "1 pole".
        QTest::addRow("unknown form, skipped knowingly")
            << Changes{{F::CONFIRM, "tak"}, {F::VINHIS, "0.5"}} << QList<F>{} << QList<F>{F::CONFIRM} << Fault::None
            << true << Failing{} << 0 << "Zapisano i potwierdzono 1 pole.";
        // VINHIS went out but was never read back, so it is unverified; HTTPURL never left. This
        // has its own status, 3, apart from the 1 of a plain difference.
        QTest::addRow("lost during the write")
            << two << QList<F>{} << QList<F>{} << Fault::LostAfterOneCommand << false
            << Failing{{F::VINHIS, FieldVerdict::Unverified}, {F::HTTPURL, FieldVerdict::NotSent}} << 3
            << "Utracono połączenie z urządzeniem w trakcie zapisu.";
        QTest::addRow("no read after the write")
            << two << QList<F>{} << QList<F>{} << Fault::NoReadAfterWrite << false
            << Failing{{F::VINHIS, FieldVerdict::NoAnswer}, {F::HTTPURL, FieldVerdict::NoAnswer}} << 5
            << "Urządzenie nie przysłało ustawień po zapisie";
    }

    void verdictOfAWrite()
    {
        QFETCH(Changes, profile);
        QFETCH(QList<F>, chosen);
        QFETCH(QList<F>, skipped);
        QFETCH(Fault, fault);
        QFETCH(bool, held);
        QFETCH(Failing, failing);
        QFETCH(int, exitStatus);
        QFETCH(QString, summary);

        SimLine line;
        ProfileWriter writer(line);
        ProfileWriter::Timing timing;
        // Shortened so that the limits of 500 ms run out well within the waits of 2 s and 10 s
        // below.
        timing.quietTime = 20ms;
        timing.commandLimit = 500ms;
        timing.readLimit = 500ms;
        writer.setTiming(timing);

        // The spy must exist before the read starts, or an early signal would be lost.
        QSignalSpy read(&writer, &ProfileWriter::currentRead);
        writer.readCurrent();
        QVERIFY(read.wait(2000));
        const SettingsRecord current = read.first().first().value<SettingsRecord>();
        // Starting from the unit's own values leaves the row's changes as the only differences the
        // plan can find.
        SettingsRecord wanted = current;
        for (const auto &[field, value] : profile)
            wanted.store(field, value);
        const ProfilePlan plan = makeProfilePlan(current, wanted, ProfileChoices(chosen.begin(), chosen.end()),
                                                 ProfileSkips{.fields = {skipped.begin(), skipped.end()}});

        // Faults are set only after the first read: with answerReads already false, that read
        // would fail and no plan could be made.
        switch (fault) {
        case Fault::None:
            break;
        case Fault::AlterVinhis:
            line.controller.tamperWith("vinhis", Controller::Tamper::Alter);
            break;
        case Fault::IgnoreVinhis:
            line.controller.tamperWith("vinhis", Controller::Tamper::Ignore);
            break;
        case Fault::LostAfterOneCommand:
            // The limit counts from the line's start, and "sent" already holds the read's traffic.
            // With one entry there the limit is 2, which lets a single write command through.
            line.loseAfterCommands = int(line.sent.size()) + 1;
            break;
        case Fault::NoReadAfterWrite:
            line.answerReads = false;
            break;
        }
        QSignalSpy finished(&writer, &ProfileWriter::finished);
        writer.start(plan);
        QVERIFY(finished.wait(10000));
        const ProfileResult result = finished.first().first().value<ProfileResult>();

        QCOMPARE(unitHoldsProfile(result), held);
        // Turned into pairs so that the comparison covers fields, verdicts and their order; an
        // extra failing field breaks it too.
        Failing found;
        for (const FailingField &f : failingFields(result))
            found.append({f.field, f.result});
        QCOMPARE(found, failing);
        QCOMPARE(exitCode(exitStatusOf(result)), exitStatus);
        // Only the beginning is compared, so a row may leave out what follows, such as the
        // confirmed fields.
        QVERIFY2(result.message.startsWith(summary), qPrintable(result.message));
    }
};

// No window is needed, but the spies' wait() needs the event loop of the application object this
// macro creates.
QTEST_GUILESS_MAIN(ProfileVerdictTest)
#include "tst_profileverdict.moc"
