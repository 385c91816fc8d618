// The reply router on its own: what arrives in the console buffer, what it announces.
#include "core/blocks.h"
#include "console/consolebuffer.h"
#include "core/settingsrecord.h"
#include "replies/replyrouter.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Numbers the fields from 0, so that "s6" can be recognised as field 6 of a dump.
QList<QByteArray> numberedFields(const char *prefix, int count)
{
    QList<QByteArray> fields;
    for (int i = 0; i < count; ++i)
        fields.append(prefix + QByteArray::number(i));
    return fields;
}

// The router over its own console, with a spy on every signal.
struct RoutedConsole {
    // The order of the members matters: the router takes a reference to the console and the spies
    // connect to the router, so each must be built after what it uses. Destruction then runs in
    // reverse.
    ConsoleBuffer console;
    ReplyRouter router{console};
    QSignalSpy login{&router, &ReplyRouter::loginPrompted};
    QSignalSpy settings{&router, &ReplyRouter::settingsRead};
    QSignalSpy status{&router, &ReplyRouter::statusRead};
    QSignalSpy numbers{&router, &ReplyRouter::numbersRead};
    QSignalSpy rejected{&router, &ReplyRouter::replyRejected};

    // Appends the bytes in pieces of chunkSize, running the router after each as the window does.
    void receive(const QByteArray &bytes, qsizetype chunkSize = 7)
    {
        // Seven bytes at a time cuts the blocks within fields and markers, with a shorter last
        // piece. chunkSize must be positive or the loop would not advance. Empty input never runs
        // the router.
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            console.append(QByteArrayView(bytes).sliced(at, std::min(chunkSize, bytes.size() - at)));
            // Takes no bytes, as the router reads the console it was built on; the append has to
            // come first.
            router.MemoChange();
        }
    }
    // Which signals fired, by name, in the order of the columns below.
    QList<int> counts() const
    {
        // The test rows list their expected counts in this same order.
        return {int(login.count()), int(settings.count()), int(status.count()), int(numbers.count()),
                int(rejected.count())};
    }
};

} // namespace

class ReplyRouterTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the slot with the _data suffix first and runs the test of the same name once
    // for each row it adds.
    void announcesEachReplyOnceWhenComplete_data();
    void announcesEachReplyOnceWhenComplete();
    void settingsHeldAndAnnounced();
    void shortDumpRejectedAndSettingsKept();
};

void ReplyRouterTest::announcesEachReplyOnceWhenComplete_data()
{
    // The column names and types must match the QFETCH lines of the test.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("counts"); // login, settings, status, numbers, rejected

    QTest::addRow("plain text") << QByteArray("name: Garaż\r\nOK\r\n") << QList<int>{0, 0, 0, 0, 0};
    QTest::addRow("login prompt") << QByteArray("Vardex\r\n----") << QList<int>{1, 0, 0, 0, 0};
    QTest::addRow("settings dump") << formatBlock(kSettingsDump,
                                                  numberedFields("s", kSettingsDump.fieldCount))
                                   << QList<int>{0, 1, 0, 0, 0};
    QTest::addRow("status block") << formatBlock(kStatusBlock, numberedFields("v", kStatusBlock.fieldCount))
                                  << QList<int>{0, 0, 1, 0, 0};
    QTest::addRow("number list") << formatBlock(kNumberList, {"+48600100200", "", "+48600300400"})
                                 << QList<int>{0, 0, 0, 1, 0};
    // Three fields are too few, so the block counts as rejected and not as a status.
    QTest::addRow("short status block")
        << formatBlock(kStatusBlock, numberedFields("v", 3)) << QList<int>{0, 0, 0, 0, 1};
}

void ReplyRouterTest::announcesEachReplyOnceWhenComplete()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, counts);
    RoutedConsole routed;
    routed.receive(bytes);
    QCOMPARE(routed.counts(), counts);
    // Only one row brings a status block, so the payload is checked only where the signal fired.
    if (routed.status.count() == 1)
        QCOMPARE(routed.status.first().first().value<QList<QByteArray>>(),
                 numberedFields("v", kStatusBlock.fieldCount));
    // The empty middle number arrives as one space.
    if (routed.numbers.count() == 1)
        QCOMPARE(routed.numbers.first().first().value<QList<QByteArray>>(),
                 (QList<QByteArray>{"+48600100200", " ", "+48600300400"}));
}

void ReplyRouterTest::settingsHeldAndAnnounced()
{
    RoutedConsole routed;
    QList<QByteArray> fields = numberedFields("s", kSettingsDump.fieldCount);
    fields[SettingsRecord::index(SettingsField::HTTPURL)] = "http://example.com/in.php?d=";
    // Subscribers read the record they are handed, already filled.
    QByteArray urlSeen;
    // Connected before any bytes arrive, because the record has to be looked at during the signal;
    // reading it afterwards would not show that it was filled in time.
    connect(&routed.router, &ReplyRouter::settingsRead, this,
            [&](const SettingsRecord &settings) { urlSeen = settings.value(SettingsField::HTTPURL); });

    // The echoed command in front of the block must not hinder its reading.
    routed.receive("setread\r\n" + formatBlock(kSettingsDump, fields));

    QCOMPARE(urlSeen, QByteArray("http://example.com/in.php?d="));
    QCOMPARE(routed.router.settings().value(SettingsField::NAME), QByteArray("s6"));
}

void ReplyRouterTest::shortDumpRejectedAndSettingsKept()
{
    RoutedConsole routed;
    routed.receive(formatBlock(kSettingsDump, numberedFields("s", kSettingsDump.fieldCount)));
    // Other values than in the first dump, so a partial overwrite would show as "x6" in the name.
    routed.receive(formatBlock(kSettingsDump, numberedFields("x", 40)));

    // Still 1 from the first dump: the short one is announced only as rejected.
    QCOMPARE(routed.settings.count(), 1);
    QCOMPARE(routed.rejected.count(), 1);
    QVERIFY(routed.rejected.first().first().toString().contains(
        QStringLiteral("odebrano pól: 40 z oczekiwanych 42")));
    QCOMPARE(routed.router.settings().value(SettingsField::NAME), QByteArray("s6"));
}

// Runs the tests with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ReplyRouterTest)
#include "tst_replyrouter.moc"
