// One line, one writer: the main window and the bench station never have the same serial port at
// once. Pseudo-terminals play the controllers, reached both by their own node and through a link
// (as /dev/serial/by-id/… leads to /dev/ttyACM0), and every byte that reaches the line is checked.
#include "controller.h"
#include "link/devicereturn.h"
#include "link/portclaims.h"
#include "shell/connection.h"
#include "settingsfile/settingsdocument.h"
#include "station/stationwindow.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using Kind = ScriptedDialogs::Kind;

namespace {

bool pointLink(const QString &link, const QString &target)
{
    QFile::remove(link);
    return QFile::link(target, link);
}

// Serial numbers made up for pseudo-terminals, by the device node.
class FakeProbe final : public PortProbe {
public:
    std::map<QString, QString> serials;

    QString serialNumberAt(const QString &path) const override
    {
        const auto found = serials.find(QFileInfo(path).canonicalFilePath());
        return found == serials.end() ? QString() : found->second;
    }
};

// The main window and its station, a pseudo-terminal controller behind a link.
struct SharedPortFixture : WindowDriver {
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("vardex"));
    std::unique_ptr<Pty> device = std::make_unique<Pty>();
    StationWindow *station = nullptr;
    FakeProbe probe;

    // The window's port box holds the link, or the node it leads to.
    enum class WindowOn { Link, Node };
    explicit SharedPortFixture(WindowOn on = WindowOn::Link)
    {
        pointLink(link, device->slavePath());
        start(on == WindowOn::Link ? link : device->slavePath());
        window->findChild<Connection *>()->setPortProbe(&probe);
    }
    ~SharedPortFixture()
    {
        if (station && station->isRunning()) {
            station->stop();
            QVERIFY(QTest::qWaitFor([&] { return !station->isRunning(); }, 15000));
        }
        window.reset();
    }

    void unplug()
    {
        device->unplug();
        QFile::remove(link);
    }
    Pty &plugIn()
    {
        device = std::make_unique<Pty>();
        pointLink(link, device->slavePath());
        return *device;
    }

    // Opens the station from the menu "Plik" and starts a batch on one port, the way a user does.
    bool startStation(const QString &port)
    {
        const QString profile = dir.filePath(QStringLiteral("profile.json"));
        if (saveSettingsDocument(profile, {Controller().settings(), QDateTime::currentDateTime(), {}},
                                 QStringLiteral("tst_portshare")))
            return false;
        chooseMenu(QStringLiteral("Plik"), QStringLiteral("Stanowisko seryjne…"));
        station = window->stationWindow();
        if (!station || !QTest::qWaitForWindowActive(station))
            return false;
        type(station->findChild<QLineEdit *>(QStringLiteral("StationProfile")), profile);
        click(station->findChild<QRadioButton *>(QStringLiteral("StationWatchOne")));
        type(station->findChild<QLineEdit *>(QStringLiteral("StationPort")), port);
        click(station->findChild<QPushButton *>(QStringLiteral("StationStart")));
        return station->isRunning();
    }
    QString stationNotes() const
    {
        return station->findChild<QPlainTextEdit *>(QStringLiteral("StationNotes"))->toPlainText();
    }
    QString stationState() const { return station->findChild<QLabel *>(QStringLiteral("StationState"))->text(); }
    // Back to the main window, as a user clicks into it.
    void activateMain()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
};

} // namespace

class PortShareTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void claimsKnowOnePortByEveryName_data();
    void claimsKnowOnePortByEveryName();
    void stationLeavesTheWindowsPortAlone_data();
    void stationLeavesTheWindowsPortAlone();
    void windowRefusesThePortTheStationHas_data();
    void windowRefusesThePortTheStationHas();

private:
    QTemporaryDir m_config;
};

void PortShareTest::initTestCase()
{
    // The station remembers its choices in the user's configuration: here, the test's own.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void PortShareTest::claimsKnowOnePortByEveryName_data()
{
    // The first claim is the window's, on the pseudo-terminal's link with serial number "A1"; the
    // second is the bench's or the window's own.
    QTest::addColumn<QString>("second");       // "node", "link", "other link", "other", "absent"
    QTest::addColumn<QString>("serialNumber"); // the second claim's
    QTest::addColumn<bool>("sameHolder");
    QTest::addColumn<bool>("refused");
    QTest::addRow("the node the link leads to") << "node" << "" << false << true;
    QTest::addRow("the link itself") << "link" << "" << false << true;
    QTest::addRow("another link to the node") << "other link" << "" << false << true;
    QTest::addRow("the same device elsewhere") << "other" << "A1" << false << true;
    QTest::addRow("another device") << "other" << "B2" << false << false;
    QTest::addRow("the holder's own second claim") << "node" << "" << true << false;
    QTest::addRow("a path with nothing behind it") << "absent" << "" << false << false;
}

void PortShareTest::claimsKnowOnePortByEveryName()
{
    QFETCH(QString, second);
    QFETCH(QString, serialNumber);
    QFETCH(bool, sameHolder);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    Pty device, other;
    const QString link = dir.filePath(QStringLiteral("by-id-A1"));
    QVERIFY(QFile::link(device.slavePath(), link));
    QVERIFY(QFile::link(device.slavePath(), dir.filePath(QStringLiteral("ttyA1"))));
    const QMap<QString, QString> paths{{"node", device.slavePath()},
                                       {"link", link},
                                       {"other link", dir.filePath(QStringLiteral("ttyA1"))},
                                       {"other", other.slavePath()},
                                       {"absent", dir.filePath(QStringLiteral("gone"))}};

    PortClaim window;
    QCOMPARE(window.take(PortHolder::Window, link, QStringLiteral("A1")), std::nullopt);
    PortClaim bench;
    const auto holder = bench.take(sameHolder ? PortHolder::Window : PortHolder::Bench, paths[second], serialNumber);
    QCOMPARE(holder, refused ? std::optional(PortHolder::Window) : std::nullopt);
    QCOMPARE(bench.isHeld(), !refused);
    // Released, the port is free for the other holder, which then has it.
    window.release();
    QCOMPARE(bench.take(PortHolder::Bench, paths[second], serialNumber), std::nullopt);
    const bool samePort = refused || sameHolder;
    QCOMPARE(window.take(PortHolder::Window, link, QStringLiteral("A1")),
             samePort ? std::optional(PortHolder::Bench) : std::nullopt);
}

void PortShareTest::stationLeavesTheWindowsPortAlone_data()
{
    QTest::addColumn<bool>("replugged");
    QTest::addRow("the window has it open") << false;
    QTest::addRow("the window awaits it back") << true;
}

// The station is never given the window's port: not while the window has it open (the station
// watching the node the window's link leads to), nor when it comes back from a re-plug before the
// window has taken it back (its serial number not yet told). Said once in the station's notes;
// nothing of the station reaches the line.
void PortShareTest::stationLeavesTheWindowsPortAlone()
{
    QFETCH(bool, replugged);
    SharedPortFixture f;
    f.probe.serials[f.device->slavePath()] = QStringLiteral("A1");
    QVERIFY(f.openPort());
    QString watched = f.device->slavePath();
    if (replugged) {
        f.unplug();
        QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 10000));
        f.probe.serials.clear(); // its node may be given to the next pseudo-terminal
        watched = f.link;
    }
    QVERIFY(f.startStation(watched));
    if (replugged) {
        QTRY_VERIFY_WITH_TIMEOUT(f.stationState().startsWith(QStringLiteral("Czekam na sterownik")), 5000);
        f.plugIn();
    }
    const QString leftAlone = QStringLiteral("Pomijam port %1: używa go okno główne programu. Gdy go zwolni, "
                                             "podłącz jednostkę ponownie.")
                                  .arg(watched);
    QTRY_VERIFY_WITH_TIMEOUT(f.stationNotes().contains(leftAlone), 5000);
    QTest::qWait(600); // the station looks at its port every 200 ms
    QCOMPARE(f.stationNotes(), leftAlone);
    QCOMPARE(f.device->readWritten(50, 200), QByteArray());
    QVERIFY(f.stationState().startsWith(QStringLiteral("Czekam na sterownik")));
    if (replugged) {
        QVERIFY(!f.window->isConnected());
        f.probe.serials[f.device->slavePath()] = QStringLiteral("A1");
        QVERIFY(QTest::qWaitFor([&] { return f.window->isConnected(); }, 10000));
    }
    QVERIFY(f.window->isConnected());
    QCOMPARE(f.dialogs.shown().size(), 0);
}

void PortShareTest::windowRefusesThePortTheStationHas_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addRow("OPEN/CLOSE COM port") << false;
    QTest::addRow("the connect question") << true;
}

// While the station writes a unit (here: waits for its first answer), the window's open of the same
// port, under its other name, is refused naming the station; nothing of the window reaches the line
// and the question to connect does not come again by itself.
void PortShareTest::windowRefusesThePortTheStationHas()
{
    QFETCH(bool, asked);
    SharedPortFixture f(SharedPortFixture::WindowOn::Node);
    Pty &device = *f.device;
    QVERIFY(f.startStation(f.link));
    QCOMPARE(device.waitForWritten(9, 10000), QByteArray("setread\r\n"));

    f.activateMain();
    if (asked) {
        f.dialogs.answer(true);
        f.showPage(TFormProgram::kPageConsole);
        f.click(QStringLiteral("uptime"));
    } else {
        f.click(QStringLiteral("OpenComBtn"));
    }
    const QString refusal = QStringLiteral("Could not open device %1\nPortu używa już stanowisko seryjne. Dwa "
                                           "połączenia na jednej linii pomieszałyby polecenia: otwórz go, gdy "
                                           "stanowisko seryjne go zwolni.")
                                .arg(device.slavePath());
    QList<ScriptedDialogs::Shown> expected{{.kind = Kind::Error, .text = refusal}};
    if (asked)
        expected.prepend({.kind = Kind::Question,
                          .title = kWarningTitle,
                          .text = QStringLiteral("Nie ustanowiono połączenia z urządzeniem, czy chcesz ustanowić "
                                                 "połączenie?")});
    QCOMPARE(f.dialogs.take(), expected);
    QVERIFY(!f.window->isConnected());
    QCOMPARE(f.widget<QLabel>(QStringLiteral("Status"))->text(), QStringLiteral("Status: rozłączono"));
    QCOMPARE(device.readWritten(50, 300), QByteArray());
    QCOMPARE(f.dialogs.shown().size(), 0);
}

QTEST_MAIN(PortShareTest)
#include "tst_portshare.moc"
