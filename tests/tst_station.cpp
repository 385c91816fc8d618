// The bench station through the window: units on simulated controllers that come and go on one
// port, taken without a key; the result and the counters read through the accessibility tree, as
// a screen reader reads them, and each verdict heard as it comes.
#include "controller.h"
#include "history/history.h"
#include "settingsfile/settingsdocument.h"
#include "simfixture.h"
#include "station/stationwindow.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using F = SettingsField;

namespace {

// What a screen reader reads of the named widget of the station.
QString heard(QWidget *station, const char *name, QAccessible::Text text = QAccessible::Name)
{
    QWidget *widget = station->findChild<QWidget *>(QLatin1String(name));
    QAccessibleInterface *face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return face ? face->text(text) : QStringLiteral("<none: %1>").arg(QLatin1String(name));
}

// The alerts the station raised, as the screen reader is told them.
QStringList g_alerts;
void recordAlert(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Alert && event->accessibleInterface())
        g_alerts.append(event->accessibleInterface()->text(QAccessible::Name));
}

// Types the profile and the one port to watch into the station, the way a user does.
void chooseProfileAndPort(QWidget *station, const QString &profile, const QString &port)
{
    WindowDriver::type(station->findChild<QLineEdit *>(QStringLiteral("StationProfile")), profile);
    WindowDriver::click(station->findChild<QRadioButton *>(QStringLiteral("StationWatchOne")));
    WindowDriver::type(station->findChild<QLineEdit *>(QStringLiteral("StationPort")), port);
}

// Shows the station, chooses the profile, the one port (and the table, when one is given) and
// presses "Start", the way a user does; false when the window never became active.
bool startOnOnePort(StationWindow &station, const QString &profile, const QString &port, const QString &table = {})
{
    station.show();
    if (!QTest::qWaitForWindowActive(&station))
        return false;
    chooseProfileAndPort(&station, profile, port);
    if (!table.isEmpty())
        WindowDriver::type(station.findChild<QLineEdit *>(QStringLiteral("StationTable")), table);
    WindowDriver::click(station.findChild<QPushButton *>(QStringLiteral("StationStart")));
    return true;
}

} // namespace

class StationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void batchOnOnePortThatComesAndGoes();
    void tableGivesEachUnitItsRow();
    void stopFinishesTheUnitInFlight();
    void codeAskedOncePerBatch();
    void choicesAreRememberedAndRefusalsTold();
    void keyboardAlone();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString document(const QString &name, const SettingsRecord &values) const;
    // A unit set up otherwise than the profile (the simulator's factory settings).
    QString otherUnit(const QList<std::pair<SettingsField, QByteArray>> &changes) const;
    // Opens the station from the main window's menu "Plik".
    QWidget *openStation(WindowDriver &driver);

    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_config;
};

void StationTest::initTestCase()
{
    // The station remembers its choices in the user's configuration: here, the test's own.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("VARDEX_DATABASE", QFile::encodeName(m_config.filePath(QStringLiteral("history.sqlite"))));
    StationAnnouncements::announce = recordAlert;
}

void StationTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile::remove(m_config.filePath(QStringLiteral("vardextools/stanowisko.conf")));
    QFile::remove(m_config.filePath(QStringLiteral("vardextools/vardextools.conf")));
    g_alerts.clear();
}

QString StationTest::document(const QString &name, const SettingsRecord &values) const
{
    const QString file = path(name);
    const auto error = saveSettingsDocument(file, {values, QDateTime::currentDateTime(), {}}, QStringLiteral("tst_station"));
    return error ? QString() : file;
}

QString StationTest::otherUnit(const QList<std::pair<SettingsField, QByteArray>> &changes) const
{
    SettingsRecord values = Controller().settings();
    for (const auto &[field, value] : changes)
        values.store(field, value);
    return document(QStringLiteral("other.json"), values);
}

QWidget *StationTest::openStation(WindowDriver &driver)
{
    driver.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Stanowisko seryjne…"));
    QWidget *station = driver.window->stationWindow();
    if (station && QTest::qWaitForWindowExposed(station))
        return station;
    return nullptr;
}

// Three units on one port, one after another: one takes the profile, one answers a command
// otherwise than it was told (FAIL with the field), one is unplugged during its write. Nothing is
// typed between units; each result stays until the next unit is taken.
void StationTest::batchOnOnePortThatComesAndGoes()
{
    const QString otherFile = otherUnit({{F::HTTPURL, "http://old.example/"}, {F::NAME, "Inna"}});
    const QString profile = document(QStringLiteral("profile.json"), Controller().settings());
    const QString port = path(QStringLiteral("ttyUnit"));
    const QString reports = path(QStringLiteral("raporty"));

    SimProcess mainController;
    WindowDriver driver;
    driver.window = std::make_unique<TFormProgram>(driver.dialogs, mainController.devicePath());
    driver.window->show();
    QVERIFY(QTest::qWaitForWindowActive(driver.window.get()));
    QWidget *station = openStation(driver);
    QVERIFY(station);
    // The database named in the main window, after the station was opened, takes the batch.
    const QString history = path(QStringLiteral("partia.sqlite"));
    driver.dialogs.type(history);
    driver.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Baza historii…"));
    QCOMPARE(driver.dialogs.take().size(), 1);
    chooseProfileAndPort(station, profile, port);
    WindowDriver::type(station->findChild<QLineEdit *>(QStringLiteral("StationReports")), reports);
    WindowDriver::click(station->findChild<QPushButton *>(QStringLiteral("StationStart")));
    QTRY_VERIFY_WITH_TIMEOUT(heard(station, "StationState").startsWith(QStringLiteral("Czekam na sterownik")), 5000);
    QCOMPARE(driver.dialogs.shown().size(), 0);

    struct Unit {
        QStringList simArguments;
        QString verdict;
        QString reason;
        QString fields;
    };
    const Unit units[] = {
        {{}, QStringLiteral("PASS"), {}, {}},
        {{"--alter-command", "httpurl"},
         QStringLiteral("FAIL"),
         QStringLiteral("niezgodna z profilem: HTTPURL (różni się) — sprawdź raport"),
         QStringLiteral("Pola: HTTPURL")},
        // Unplugged in the middle of the read after the write (its first dump is under 700 bytes).
        {{"--vanish-after-bytes", "700"},
         QStringLiteral("FAIL"),
         QStringLiteral("zniknęła w trakcie zapisu (1 z 1 polecenia) — podłącz ponownie"),
         QStringLiteral("Pola: HTTPURL")},
    };
    int number = 0;
    for (const Unit &unit : units) {
        ++number;
        {
            SimProcess sim(QStringList{"--link", port, "--settings", otherFile} + unit.simArguments);
            const QString tag = QStringLiteral("u0%1").arg(number);
            QTRY_VERIFY_WITH_TIMEOUT(heard(station, "StationUnit").startsWith(tag), 15000);
            QCOMPARE(heard(station, "StationUnit"), QStringLiteral("%1 · %2 · „Inna”").arg(tag, port));
            QCOMPARE(heard(station, "StationVerdict", QAccessible::Name),
                     QStringLiteral("Jednostka %1: %2%3")
                         .arg(tag, unit.verdict, unit.reason.isEmpty() ? QString() : QStringLiteral(", ") + unit.reason));
            QCOMPARE(station->findChild<QLabel *>(QStringLiteral("StationVerdict"))->text(), unit.verdict);
            QCOMPARE(heard(station, "StationReason"), unit.reason);
            QCOMPARE(heard(station, "StationFields"), unit.fields);
            QCOMPARE(g_alerts.size(), number);
            QCOMPARE(g_alerts.last(), heard(station, "StationVerdict"));
            // A unit still plugged is asked to go; one that went during its write is not.
            if (number < 3)
                QTRY_COMPARE(heard(station, "StationState"), QStringLiteral("Odłącz jednostkę %1 (%2).").arg(tag, port));
        }
        // Gone: the result stays until the next unit is taken.
        QTRY_VERIFY_WITH_TIMEOUT(heard(station, "StationState").startsWith(QStringLiteral("Czekam na sterownik")), 5000);
        QCOMPARE(station->findChild<QLabel *>(QStringLiteral("StationVerdict"))->text(), unit.verdict);
    }
    QCOMPARE(heard(station, "StationCounters"), QStringLiteral("Jednostek: 3, PASS: 1, FAIL: 2 (u02, u03)."));
    // Colour: green for PASS, red for FAIL, as the last unit shows.
    const QColor shown = station->findChild<QLabel *>(QStringLiteral("StationVerdict"))->palette().color(QPalette::Window);
    QVERIFY2(shown.red() > 150 && shown.green() < 60, qPrintable(shown.name()));

    // Stop ends the batch; the setup can be changed again.
    WindowDriver::click(station->findChild<QPushButton *>(QStringLiteral("StationStop")));
    QTRY_VERIFY_WITH_TIMEOUT(station->findChild<QPushButton *>(QStringLiteral("StationStart"))->isEnabled(), 5000);
    QCOMPARE(heard(station, "StationState"),
             QStringLiteral("Partia zakończona. Jednostek: 3, PASS: 1, FAIL: 2 (u02, u03)."));

    QStringList names;
    for (const QFileInfo &info : QDir(reports).entryInfoList(QDir::Files, QDir::Name)) {
        names.append(info.fileName().section(u'-', 2));
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
    }
    QCOMPARE(names, (QStringList{"u01-PASS-ttyUnit.json", "u02-FAIL-ttyUnit.json", "u03-FAIL-ttyUnit.json"}));
    History::Opened kept = History::open(*parseHistoryLocation(history).location);
    QVERIFY2(kept.history, qPrintable(kept.error));
    const std::optional<UnitSummary> unit = kept.history->findUnit(QStringLiteral("Inna"));
    QVERIFY(unit);
    QCOMPARE(unit->writes, 3);
    // The main window's own controller was never written to by the station.
    QCOMPARE(driver.dialogs.shown().size(), 0);
}

// With a table of unit values, each unit gets the next row: its name is the row's, and the window
// says which row it got.
void StationTest::tableGivesEachUnitItsRow()
{
    const QString profile = document(QStringLiteral("profile.json"), Controller().settings());
    const QString table = path(QStringLiteral("jednostki.csv"));
    {
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("NAME;Miejsce\r\nPompa 1;hala A\r\nPompa 2;hala B\r\n");
    }
    const QString port = path(QStringLiteral("ttyUnit"));
    ScriptedDialogs dialogs;
    StationWindow station(dialogs, nullptr, path(QStringLiteral("stanowisko.conf")));
    QVERIFY(startOnOnePort(station, profile, port, table));
    QVERIFY2(station.isRunning(), dialogs.shown().isEmpty() ? "" : qPrintable(dialogs.shown().first().text));
    for (int row = 1; row <= 2; ++row) {
        SimProcess sim({"--link", port});
        QTRY_VERIFY2_WITH_TIMEOUT(heard(&station, "StationUnit").startsWith(QStringLiteral("u0%1").arg(row)),
                                  qPrintable(heard(&station, "StationNotes", QAccessible::Value)), 15000);
        QCOMPARE(heard(&station, "StationUnit"),
                 QStringLiteral("u0%1 · %2 · „Pompa %1” · wiersz %1").arg(row).arg(port));
        QCOMPARE(station.findChild<QLabel *>(QStringLiteral("StationVerdict"))->text(), QStringLiteral("PASS"));
        QTRY_VERIFY(heard(&station, "StationState").startsWith(QStringLiteral("Odłącz")));
        sim.finish();
        QTRY_VERIFY_WITH_TIMEOUT(heard(&station, "StationState").startsWith(QStringLiteral("Czekam")), 5000);
    }
    QCOMPARE(heard(&station, "StationCounters"), QStringLiteral("Jednostek: 2, PASS: 2, FAIL: 0."));
    station.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!station.isRunning(), 5000);
}

// "Stop" pressed while a unit is being written: the unit is written and verified to the end, its
// verdict shown, and no other unit is taken.
void StationTest::stopFinishesTheUnitInFlight()
{
    const QString otherFile = otherUnit({{F::HTTPURL, "http://old.example/"}, {F::VINHIS, "0.7"}});
    const QString profile = document(QStringLiteral("profile.json"), Controller().settings());
    const QString port = path(QStringLiteral("ttyUnit"));
    ScriptedDialogs dialogs;
    StationWindow station(dialogs, nullptr, path(QStringLiteral("stanowisko.conf")));
    QVERIFY(startOnOnePort(station, profile, port));
    SimProcess sim({"--link", port, "--settings", otherFile, "--answer-delay", "400"});
    QTRY_VERIFY_WITH_TIMEOUT(heard(&station, "StationState").startsWith(QStringLiteral("[1/2]")), 15000);
    WindowDriver::click(station.findChild<QPushButton *>(QStringLiteral("StationStop")));
    QTRY_VERIFY_WITH_TIMEOUT(!station.isRunning(), 15000);
    QCOMPARE(heard(&station, "StationVerdict"), QStringLiteral("Jednostka u01: PASS"));
    QCOMPARE(heard(&station, "StationState"), QStringLiteral("Partia zakończona. Jednostek: 1, PASS: 1, FAIL: 0."));
}

// No code typed in the station: the first unit that asks for it brings one masked question, and
// the answer serves the batch's other units.
void StationTest::codeAskedOncePerBatch()
{
    const QString profile = document(QStringLiteral("profile.json"), Controller().settings());
    const QString port = path(QStringLiteral("ttyUnit"));
    ScriptedDialogs dialogs;
    dialogs.type(QStringLiteral("4321"));
    StationWindow station(dialogs, nullptr, path(QStringLiteral("stanowisko.conf")));
    QVERIFY(startOnOnePort(station, profile, port));
    QVERIFY(station.isRunning());
    for (int unit = 1; unit <= 2; ++unit) {
        SimProcess sim({"--link", port, "--code", "4321"});
        QTRY_VERIFY2_WITH_TIMEOUT(heard(&station, "StationVerdict").startsWith(QStringLiteral("Jednostka u0%1").arg(unit)),
                                  qPrintable(heard(&station, "StationNotes", QAccessible::Value)), 15000);
        QCOMPARE(heard(&station, "StationVerdict"), QStringLiteral("Jednostka u0%1: PASS").arg(unit));
        sim.finish();
        QTRY_VERIFY_WITH_TIMEOUT(heard(&station, "StationState").startsWith(QStringLiteral("Czekam")), 5000);
    }
    QCOMPARE(dialogs.shown().size(), 1);
    QCOMPARE(dialogs.shown().first().kind, ScriptedDialogs::Kind::Text);
    QCOMPARE(dialogs.shown().first().text, QStringLiteral("Jednostka prosi o kod autoryzacji. Kod dla tej partii:"));
    QVERIFY(dialogs.shown().first().masked);
    station.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!station.isRunning(), 5000);
}

// The setup is remembered for the next batch, the code never; a profile that cannot be used is
// told, and nothing starts.
void StationTest::choicesAreRememberedAndRefusalsTold()
{
    const QString profile = document(QStringLiteral("profile.json"), Controller().settings());
    const QString config = m_config.filePath(QStringLiteral("vardextools/stanowisko.conf"));
    {
        ScriptedDialogs dialogs;
        StationWindow station(dialogs);
        station.show();
        QVERIFY(QTest::qWaitForWindowActive(&station));
        WindowDriver::type(station.findChild<QLineEdit *>(QStringLiteral("StationProfile")), path("brak.json"));
        WindowDriver::type(station.findChild<QLineEdit *>(QStringLiteral("StationCode")), QStringLiteral("7777"));
        WindowDriver::click(station.findChild<QPushButton *>(QStringLiteral("StationStart")));
        QVERIFY(dialogs.onlyShown());
        QCOMPARE(dialogs.onlyShown()->kind, ScriptedDialogs::Kind::Error);
        QVERIFY2(dialogs.onlyShown()->text.contains(path("brak.json")), qPrintable(dialogs.onlyShown()->text));
        QVERIFY(!station.isRunning());

        WindowDriver::type(station.findChild<QLineEdit *>(QStringLiteral("StationProfile")), profile);
        // The reports folder chosen in a folder dialog that starts where the field points.
        QVERIFY(QDir().mkdir(path("raporty")));
        WindowDriver::type(station.findChild<QLineEdit *>(QStringLiteral("StationReports")), m_dir->path());
        dialogs.take();
        dialogs.chooseFile(path("raporty"));
        WindowDriver::click(station.findChild<QPushButton *>(QStringLiteral("StationReportsBrowse")));
        QCOMPARE(dialogs.take(), (QList<ScriptedDialogs::Shown>{{.kind = ScriptedDialogs::Kind::Folder,
                                                                 .title = QStringLiteral("Katalog raportów"),
                                                                 .prefill = m_dir->path()}}));
        WindowDriver::click(station.findChild<QCheckBox *>(QStringLiteral("StationSound")));
        WindowDriver::click(station.findChild<QPushButton *>(QStringLiteral("StationStart")));
        QVERIFY(station.isRunning());
        // Keyboard alone: Stop has the focus once the batch runs.
        QVERIFY(station.findChild<QPushButton *>(QStringLiteral("StationStop"))->hasFocus());
        WindowDriver::press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!station.isRunning(), 5000);
    }
    QFile saved(config);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY2(!saved.readAll().contains("7777"), "the code is never remembered");

    ScriptedDialogs dialogs;
    StationWindow station(dialogs);
    QCOMPARE(station.findChild<QLineEdit *>(QStringLiteral("StationProfile"))->text(), profile);
    QCOMPARE(station.findChild<QLineEdit *>(QStringLiteral("StationReports"))->text(), path("raporty"));
    QVERIFY(station.findChild<QRadioButton *>(QStringLiteral("StationWatchNew"))->isChecked());
    QVERIFY(station.findChild<QCheckBox *>(QStringLiteral("StationSound"))->isChecked());
    QCOMPARE(station.findChild<QLineEdit *>(QStringLiteral("StationCode"))->text(), QString());
}

// The whole setup and the batch by keyboard: each field by its caption's letter, Start and Stop.
void StationTest::keyboardAlone()
{
    const QString profile = document(QStringLiteral("profile.json"), Controller().settings());
    ScriptedDialogs dialogs;
    StationWindow station(dialogs, nullptr, path(QStringLiteral("stanowisko.conf")));
    station.show();
    QVERIFY(QTest::qWaitForWindowActive(&station));
    const auto field = [&](const char *name) { return station.findChild<QWidget *>(QLatin1String(name)); };
    const std::pair<Qt::Key, const char *> letters[] = {
        {Qt::Key_P, "StationProfile"}, {Qt::Key_T, "StationTable"}, {Qt::Key_K, "StationReports"},
        {Qt::Key_U, "StationCode"},    {Qt::Key_J, "StationWatchOne"}, {Qt::Key_D, "StationSound"},
        {Qt::Key_N, "StationWatchNew"},
    };
    for (const auto &[key, name] : letters) {
        WindowDriver::press(key, Qt::AltModifier);
        QVERIFY2(field(name)->hasFocus(), name);
    }
    WindowDriver::press(Qt::Key_P, Qt::AltModifier);
    WindowDriver::typeText(profile);
    WindowDriver::press(Qt::Key_S, Qt::AltModifier);
    // A button's letter clicks it as a click would show, a moment later.
    QTRY_VERIFY(station.isRunning());
    WindowDriver::press(Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!station.isRunning(), 5000);
    QVERIFY(dialogs.shown().isEmpty());
}

QTEST_MAIN(StationTest)
#include "tst_station.moc"
