// The same device taken back by itself: a pseudo-terminal behind a link (as the simulator's
// --link makes) is taken away and given back while the window watches it, another device shows
// up on the same path, and an open is refused for a moment.
#include "chart/readingssession.h"
#include "controller.h"
#include "link/deviceaccess.h"
#include "link/devicereturn.h"
#include "link/seriallink.h"
#include "shell/connection.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>

using Kind = ScriptedDialogs::Kind;

namespace {

// Serial numbers made up for pseudo-terminals, by the device a path leads to.
class FakeProbe final : public PortProbe {
public:
    std::map<QString, QString> serials; // canonical device path -> serial number

    QString serialNumberAt(const QString &path) const override
    {
        const auto found = serials.find(QFileInfo(path).canonicalFilePath());
        return found == serials.end() ? QString() : found->second;
    }
    std::map<QString, QString> links; // device -> the link the system would list it by

    QString pathOfSerialNumber(const QString &serialNumber) const override
    {
        for (const auto &[device, serial] : serials)
            if (serial == serialNumber && links.contains(device))
                return links.at(device);
        return {};
    }
};

bool pointLink(const QString &link, const QString &target)
{
    QFile::remove(link);
    return QFile::link(target, link);
}

// The window on a link to a pseudo-terminal, the link re-pointed as a device goes and comes.
struct LinkFixture : WindowDriver {
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("vardex"));
    std::unique_ptr<Pty> device = std::make_unique<Pty>();
    FakeProbe probe;

    LinkFixture()
    {
        pointLink(link, device->slavePath());
        start(link);
        window->findChild<Connection *>()->setPortProbe(&probe);
    }
    ~LinkFixture() { window.reset(); }

    void unplug()
    {
        device->unplug();
        QFile::remove(link);
    }
    // A new device behind the link (or behind another link, given).
    Pty &plugIn(const QString &at = {})
    {
        device = std::make_unique<Pty>();
        pointLink(at.isEmpty() ? link : at, device->slavePath());
        return *device;
    }
    // Ticks "Odśwież automatycznie" on "Panel Kontroli", its ticks quickened.
    void startAutoRefresh()
    {
        showPage(TFormProgram::kPageControlPanel);
        click(QStringLiteral("AutoRefresh"));
        widget<QTimer>(QStringLiteral("TimerAutoRefresh"))->setInterval(100);
    }
    bool autoRefreshTicked() const { return widget<QCheckBox>(QStringLiteral("AutoRefresh"))->isChecked(); }
    QString status() const { return widget<QLabel>(QStringLiteral("Status"))->text(); }
};

} // namespace

class ReconnectTest : public QObject {
    Q_OBJECT
private slots:
    void sameDeviceTakenBack_data();
    void sameDeviceTakenBack();
    void otherDeviceOnThePathIsAsked_data();
    void otherDeviceOnThePathIsAsked();
    void sameSerialNumberOnAnotherPort();
    void refusedOpenIsTriedAgain_data();
    void refusedOpenIsTriedAgain();
    void busyDeviceNamesItsHolder_data();
    void busyDeviceNamesItsHolder();
};

void ReconnectTest::sameDeviceTakenBack_data()
{
    QTest::addColumn<bool>("reconnecting");
    QTest::addRow("reconnecting") << true;
    QTest::addRow("turned off") << false;
}

void ReconnectTest::sameDeviceTakenBack()
{
    QFETCH(bool, reconnecting);
    LinkFixture f;
    QVERIFY(f.openPort());
    if (!reconnecting)
        f.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Połącz ponownie automatycznie"));
    f.startAutoRefresh();
    QVERIFY(f.device->waitForWritten(9).endsWith("inpread\r\n"));
    const QByteArray block = Controller().statusBlock();
    f.device->write(block); // a sample for the chart to break at the loss
    QVERIFY(QTest::qWaitFor([&] { return !f.window->readings().history().isEmpty(); }, 10000));

    f.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 10000));
    QTest::qWait(500); // ticks of the refresh while the device is away
    QVERIFY(f.lossToldOnce());
    QCOMPARE(f.status(), QStringLiteral("Status: rozłączono"));
    QCOMPARE(f.widget<QLabel>("Status")->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(f.autoRefreshTicked(), reconnecting);
    // A command while away asks nothing, sends nothing, and says so.
    if (reconnecting) {
        f.showPage(TFormProgram::kPageConsole);
        f.click(QStringLiteral("uptime"));
        QCOMPARE(f.dialogs.shown().size(), 0);
        QVERIFY(f.window->statusBar()->currentMessage().contains(QStringLiteral("nic nie wysłano")));
        f.showPage(TFormProgram::kPageControlPanel);
    }

    Pty &back = f.plugIn();
    if (!reconnecting) {
        QTest::qWait(600);
        QVERIFY(!f.window->isConnected());
        QCOMPARE(back.readWritten(50, 200), QByteArray());
        return;
    }
    // Back by itself (a look at the ports every 200 ms; the waits leave room for a loaded
    // machine), and the refresh with it: the first bytes on the line are its request.
    QVERIFY(QTest::qWaitFor([&] { return f.window->isConnected(); }, 10000));
    QCOMPARE(f.status(), QStringLiteral("Status: połączono"));
    QVERIFY(f.awayNotice().isEmpty());
    QVERIFY(back.waitForWritten(9, 10000).startsWith("inpread\r\n"));
    QCOMPARE(f.connectionNotes().size(), 2);
    QCOMPARE(f.connectionNotes().last(), QStringLiteral("Połączono ponownie z urządzeniem %1.").arg(f.link));
    QCOMPARE(f.window->readings().history().disconnects().size(), 1);
    QVERIFY(f.dialogs.shown().isEmpty());
    // The notes are beside the bytes, never in them.
    QCOMPARE(f.window->consoleBuffer().bytes(), block);
}

void ReconnectTest::otherDeviceOnThePathIsAsked_data()
{
    QTest::addColumn<bool>("take");
    QTest::addRow("taken") << true;
    QTest::addRow("declined") << false;
}

void ReconnectTest::otherDeviceOnThePathIsAsked()
{
    QFETCH(bool, take);
    LinkFixture f;
    f.probe.serials[f.device->slavePath()] = QStringLiteral("A1");
    QVERIFY(f.openPort());
    f.startAutoRefresh();
    QVERIFY(f.device->waitForWritten(9).endsWith("inpread\r\n"));
    f.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 10000));

    f.dialogs.answer(take);
    Pty &other = f.plugIn();
    f.probe.serials[other.slavePath()] = QStringLiteral("B2");
    QVERIFY(QTest::qWaitFor([&] { return f.dialogs.count(Kind::Question) == 1; }, 10000));
    const auto asked = f.dialogs.shown().last();
    QCOMPARE(asked.text, QStringLiteral("Pod %1 jest teraz inne urządzenie (numer seryjny B2) niż to, z którym program "
                                        "był połączony (numer seryjny A1). Połączyć się z nim?")
                             .arg(f.link));
    QCOMPARE(f.window->isConnected(), take);
    QTest::qWait(400);
    QCOMPARE(f.dialogs.count(Kind::Question), 1); // asked once
    if (take) {
        QVERIFY(other.waitForWritten(9, 10000).startsWith("inpread\r\n"));
    } else {
        QVERIFY(!f.autoRefreshTicked());
        QCOMPARE(other.readWritten(50, 200), QByteArray());
        QVERIFY(f.connectionNotes().last().startsWith(QStringLiteral("Przestano czekać na urządzenie")));
    }
}

void ReconnectTest::sameSerialNumberOnAnotherPort()
{
    LinkFixture f;
    f.probe.serials[f.device->slavePath()] = QStringLiteral("A1");
    QVERIFY(f.openPort());
    f.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 10000));

    const QString elsewhere = f.dir.filePath(QStringLiteral("vardex-2"));
    Pty &back = f.plugIn(elsewhere);
    f.probe.serials[back.slavePath()] = QStringLiteral("A1");
    f.probe.links[back.slavePath()] = elsewhere;
    QVERIFY(QTest::qWaitFor([&] { return f.window->isConnected(); }, 10000));
    QCOMPARE(f.widget<QComboBox>("ComBox")->currentText(), elsewhere);
    QVERIFY(f.dialogs.shown().isEmpty());
}

void ReconnectTest::refusedOpenIsTriedAgain_data()
{
    QTest::addColumn<int>("refusals");
    QTest::addColumn<bool>("opened");
    QTest::addRow("refused for a moment") << 3 << true;
    QTest::addRow("refused for good") << 1000 << false;
}

// A fresh device node refuses access until udev has set its group: the open is tried again
// for the grace, then the reason is told.
void ReconnectTest::refusedOpenIsTriedAgain()
{
    QFETCH(int, refusals);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyACM0"));
    QFile node(path);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    FakeProbe probe;
    int tries = 0;
    DeviceReturn back([&](const QString &) -> std::optional<QString> {
        if (++tries <= refusals)
            return QStringLiteral("Brak dostępu do urządzenia.");
        return std::nullopt;
    }, &probe);
    QString returned, failure;
    connect(&back, &DeviceReturn::returned, this, [&](const QString &at) { returned = at; });
    connect(&back, &DeviceReturn::gaveUp, this, [&](const QString &why) { failure = why; });
    back.await({path, {}});
    QVERIFY(QTest::qWaitFor([&] { return !back.isAwaiting(); }, int(DeviceReturn::kGrace.count()) + 3000));
    QCOMPARE(returned, opened ? path : QString());
    QCOMPARE(failure, opened ? QString() : QStringLiteral("Brak dostępu do urządzenia."));
    QVERIFY(tries > (opened ? refusals : 5));
}

void ReconnectTest::busyDeviceNamesItsHolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("reason");
    QTest::addRow("another program") << QStringLiteral("minicom")
                                     << QStringLiteral("Urządzenie jest zajęte: używa go inny program: minicom (PID %1). "
                                                       "Zamknij go i spróbuj ponownie.");
    QTest::addRow("ModemManager") << QStringLiteral("ModemManager")
                                  << QStringLiteral("Urządzenie zajmuje ModemManager, który przez kilka sekund po "
                                                    "podłączeniu sprawdza, czy nowe urządzenie ttyACM nie jest "
                                                    "modemem. Odczekaj chwilę i spróbuj ponownie; na stałe pomaga "
                                                    "reguła udev, która każe mu pomijać sterownik (README, "
                                                    "„Podłączanie sterownika”).");
}

// Another program holds the device (this one's own descriptors do not count): named by what the
// system calls it.
void ReconnectTest::busyDeviceNamesItsHolder()
{
    QFETCH(QString, program);
    QFETCH(QString, reason);
    Pty device;
    QTemporaryDir dir;
    const QString named = dir.filePath(program);
    QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("sleep")), named));
    QProcess holder;
    holder.setStandardInputFile(device.slavePath());
    holder.start(named, {QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    const qint64 pid = holder.processId();
    QTRY_COMPARE(deviceHolders(device.slavePath()), (QList<DeviceHolder>{{pid, program}}));
    QCOMPARE(openFailureReason(device.slavePath(), QSerialPort::PermissionError, {}),
             reason.contains(u'%') ? reason.arg(pid) : reason);
    holder.kill();
    holder.waitForFinished();
}

QTEST_MAIN(ReconnectTest)
#include "tst_reconnect.moc"
