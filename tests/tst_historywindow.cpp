// The configuration history through the window: its own reads and writes kept, and "Historia
// konfiguracji" showing the units a SQLite history in a temporary folder
// has seen, two versions compared, a version saved as a profile without its secrets, and a
// version written back to the simulator through the profile write dialog.
#include "controller.h"
#include "history/historyrecorder.h"
#include "historywindow/historywindow.h"
#include "overview/profilewritedialog.h"
#include "overview/settingsoverviewwindow.h"
#include "profile/profileverdict.h"
#include "settingsfile/settingsdocument.h"
#include "simfixture.h"
#include "simsettings.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using F = SettingsField;
using Column = ProfileWriteDialog::Column;

namespace {

QByteArray documentOf(const SettingsRecord &values, const std::optional<QByteArrayList> &numbers)
{
    return settingsDocument({values, QDateTime::currentDateTime(), {}, numbers}, QStringLiteral("test"));
}

// A history in the folder, the window's database for this test; reads recorded as vardexctl would.
struct TestHistory {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.sqlite"));

    TestHistory() { qputenv("VARDEX_DATABASE", path.toUtf8()); }
    ~TestHistory() { qunsetenv("VARDEX_DATABASE"); }
    // The time line of a unit as the history now holds it; empty before its first record.
    QList<HistoryEntry> timeline(const QString &unit) const
    {
        History::Opened opened = History::open(*parseHistoryLocation(path).location);
        if (!opened.history)
            return {};
        const auto found = opened.history->findUnit(unit);
        return found ? opened.history->timeline(found->id) : QList<HistoryEntry>{};
    }
    std::optional<StoredVersion> version(qint64 id) const
    {
        History::Opened opened = History::open(*parseHistoryLocation(path).location);
        return opened.history ? opened.history->version(id) : std::nullopt;
    }
    // Reads with the number list given, or (none) reads of the settings alone.
    bool record(const QString &unit, const QList<SettingsRecord> &reads,
                const std::optional<QByteArrayList> &numbers = std::nullopt) const
    {
        HistoryRecorder::Opened opened = HistoryRecorder::open(*parseHistoryLocation(path).location);
        if (!opened.recorder)
            return false;
        for (const SettingsRecord &read : reads) {
            const auto outcome = opened.recorder->recordRead(RecordStamp::now(QStringLiteral("test"), QStringLiteral("/dev/ttyUSB0")),
                                                             {UnitIdentity::Kind::Name, unit}, documentOf(read, numbers));
            if (outcome.status != HistoryRecorder::Outcome::Status::Kept)
                return false;
        }
        return true;
    }
};

struct HistoryView {
    WindowDriver &f;
    HistoryWindow *window = nullptr;

    bool open()
    {
        f.window->show();
        f.window->activateWindow();
        if (!QTest::qWaitForWindowActive(f.window.get()))
            return false;
        f.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Historia konfiguracji"));
        window = f.window->historyWindow();
        return window && QTest::qWaitForWindowExposed(window);
    }
    template <typename T = QTableWidget> T *widget(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QStringList column(const char *table, int column) const
    {
        QStringList texts;
        auto *t = widget(table);
        for (int row = 0; row < t->rowCount(); ++row)
            texts.append(t->item(row, column)->text());
        return texts;
    }
    // A click on a row of a table, with Ctrl to add it to the rows chosen.
    void clickRow(const char *table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        auto *t = widget(table);
        const QRect rect = t->visualItemRect(t->item(row, 0));
        const QPoint point = t->viewport()->mapTo(window, rect.center());
        if (!window->isActiveWindow()) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, modifiers, point);
    }
};
} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The units are listed and searched; two versions of one compare where they differ only; the
    // first is saved as a profile that leaves the secrets out and loads again.
    void unitsAreListedComparedAndSavedAsProfile()
    {
        TestHistory history;
        const SettingsRecord first = settingsWith({});
        const SettingsRecord changed = settingsWith({{F::HTTPURL, "http://inny.example/"}, {F::PIN, "2222"}});
        const QByteArrayList numbers{"+48600100200", "+48600300400"};
        QVERIFY(history.record(QStringLiteral("Kotłownia"), {first, first, changed}, numbers));
        QVERIFY(history.record(QStringLiteral("Garaż"), {settingsWith({{F::NAME, "Garaż"}})}));
        WindowFixture f;
        HistoryView h{f};
        QVERIFY(h.open());

        QCOMPARE(h.column("HistoryUnits", HistoryWindow::IdentityColumn).size(), 2);
        f.type(h.widget<QLineEdit>("HistorySearch"), QStringLiteral("Gar"));
        QCOMPARE(h.column("HistoryUnits", HistoryWindow::IdentityColumn), QStringList{QStringLiteral("Garaż")});
        f.type(h.widget<QLineEdit>("HistorySearch"), QStringLiteral("Kot"));
        QCOMPARE(h.column("HistoryUnits", HistoryWindow::IdentityColumn), QStringList{QStringLiteral("Kotłownia")});
        // The one unit found is chosen: its two versions (the read that changed nothing is none).
        QCOMPARE(h.column("HistoryEntries", HistoryWindow::EntryColumn),
                 QStringList({QStringLiteral("wersja v1"), QStringLiteral("wersja v2")}));
        QVERIFY(!h.widget<QPushButton>("HistorySaveProfile")->isEnabled());

        h.clickRow("HistoryEntries", 0);
        h.clickRow("HistoryEntries", 1, Qt::ControlModifier);
        QCOMPARE(h.column("HistoryDifferences", HistoryWindow::FieldColumn),
                 QStringList({QStringLiteral("PIN karty SIM (PIN)"), QStringLiteral("Adres URL (HTTPURL)")}));
        QCOMPARE(h.column("HistoryDifferences", HistoryWindow::SecondColumn)[1], QStringLiteral("http://inny.example/"));
        QCOMPARE(h.widget<QLabel>("HistoryCompared")->text(),
                 QStringLiteral("wersja v1 i wersja v2 różnią się w 2 miejscach; pokazano tylko różnice."));
        const QString shown = h.column("HistoryDifferences", HistoryWindow::FirstColumn).join(u'|') +
                              h.column("HistoryDifferences", HistoryWindow::SecondColumn).join(u'|');
        QVERIFY2(!shown.contains(QStringLiteral("2222")) && !shown.contains(QStringLiteral("1111")), qPrintable(shown));
        QVERIFY(!h.widget<QPushButton>("HistorySaveProfile")->isEnabled()); // two chosen: which one?

        h.clickRow("HistoryEntries", 0);
        const QString file = history.dir.filePath(QStringLiteral("v1.json"));
        f.dialogs.chooseFile(file);
        f.click(h.widget<QPushButton>("HistorySaveProfile"));
        const ParsedSettings saved = loadSettingsDocument(file);
        QVERIFY2(saved.snapshot, qPrintable(saved.error));
        QCOMPARE(saved.snapshot->notCarried, QList<F>({F::CODE, F::PIN, F::GPRSAPN}));
        QCOMPARE(saved.snapshot->values.value(F::HTTPURL), first.value(F::HTTPURL));
        QCOMPARE(saved.snapshot->numbers, std::optional(numbers));
        QFile text(file);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QByteArray json = text.readAll();
        QVERIFY(!json.contains("\"PIN\"") && !json.contains("1111") && !json.contains("\"CODE\""));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        QCOMPARE(f.dialogs.count(ScriptedDialogs::Kind::Error), 0);
    }

    // The window follows the unit read, and its first version goes back onto it through the
    // profile write dialog: every field it carries confirmed, the secrets left as the unit has them.
    void restoreWritesAVersionBackOnTheSimulator()
    {
        TestHistory history;
        const SettingsRecord first = settingsWith({});
        const SettingsRecord changed = settingsWith({{F::HTTPURL, "http://inny.example/"}, {F::PIN, "2222"}});
        QVERIFY(history.record(QStringLiteral("Garaż"), {settingsWith({{F::NAME, "Garaż"}})}));
        QVERIFY(history.record(QStringLiteral("Kotłownia"), {first, changed}));
        SettingsSnapshot now{changed, QDateTime::currentDateTime(), {}};
        const QString unit = history.dir.filePath(QStringLiteral("unit.json"));
        QVERIFY(!saveSettingsDocument(unit, now, QStringLiteral("test")));
        SimWindowFixture f({QStringLiteral("--settings"), unit});
        HistoryView h{f};
        QVERIFY(h.open());
        QVERIFY(!h.widget<QTableWidget>("HistoryUnits")->selectionModel()->hasSelection());

        // A read in the overview: the history window chooses the unit it came from.
        QVERIFY(f.openPort());
        f.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Przegląd ustawień"));
        SettingsOverviewWindow *overview = f.window->settingsOverview();
        QVERIFY(QTest::qWaitForWindowExposed(overview));
        f.click(overview->findChild<QPushButton *>(QStringLiteral("BtRead")));
        QVERIFY(QTest::qWaitFor([&] { return h.column("HistoryEntries", HistoryWindow::EntryColumn).size() == 2; }, 5000));
        QCOMPARE(h.widget("HistoryUnits")->selectedItems().first()->text(), QStringLiteral("Kotłownia"));

        h.clickRow("HistoryEntries", 0);
        f.click(h.widget<QPushButton>("HistoryRestore"));
        auto *dialog = h.window->findChild<ProfileWriteDialog *>();
        QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog));
        auto *write = dialog->findChild<QPushButton *>(QStringLiteral("ProfileWrite"));
        QVERIFY(QTest::qWaitFor([&] { return write->isEnabled(); }, 5000));
        auto *preview = dialog->findChild<QTableWidget *>(QStringLiteral("ProfilePreview"));
        const auto cell = [&](F field, int column) { return preview->item(SettingsRecord::index(field), column)->text(); };
        QCOMPARE(cell(F::HTTPURL, Column::ActionColumn), QStringLiteral("zapisz"));
        for (const F secret : {F::CODE, F::PIN, F::GPRSAPN}) {
            QCOMPARE(cell(secret, Column::ActionColumn),
                     QStringLiteral("pominięte: profil go nie zawiera: zostaje wartość urządzenia"));
            QCOMPARE(cell(secret, Column::ProfileColumn), QStringLiteral("—"));
        }
        f.click(write);
        QVERIFY(QTest::qWaitFor([&] { return dialog->result().has_value(); }, 20000));
        QVERIFY2(unitHoldsProfile(*dialog->result()),
                 qPrintable(dialog->findChild<QLabel *>(QStringLiteral("ProfileStatus"))->text()));
        QCOMPARE(dialog->result()->field(F::HTTPURL).reported, first.value(F::HTTPURL));
        QCOMPARE(dialog->result()->field(F::PIN).reported, QByteArray("2222"));
        QCOMPARE(f.dialogs.count(ScriptedDialogs::Kind::Error), 0);
    }

private:
    // Reads the settings again through the general page, with the URL box emptied first so that
    // the read is seen to have come.
    static bool readGeneralPage(WindowDriver &f)
    {
        auto *url = f.widget<QLineEdit>(QStringLiteral("EdURL"));
        if (url->isVisible())
            f.type(url, QString());
        f.showPage(TFormProgram::kPageConsole);
        f.showPage(TFormProgram::kPageGeneral);
        return QTest::qWaitFor([&] { return !url->text().isEmpty(); }, 5000);
    }
    static QStringList kinds(const QList<HistoryEntry> &entries)
    {
        QStringList texts;
        for (const HistoryEntry &entry : entries)
            texts.append(entry.kind == HistoryEntry::Kind::Version ? QStringLiteral("version")
                                                                   : QStringLiteral("write ") + entry.verdict);
        return texts;
    }

private slots:
    // A read is kept once, an unchanged read adds nothing, a URL sent from the general page is the
    // one difference of the next version, and a profile written from the overview is kept with
    // its verdict and the version read after it.
    void readsAndWritesAreKept()
    {
        TestHistory history;
        SimWindowFixture f;
        QCOMPARE(qEnvironmentVariable("VARDEX_DATABASE"), history.path);
        const QString unit = QStringLiteral("Kotłownia"); // the pseudo-terminal has no serial number
        QVERIFY(f.openPort());
        QVERIFY(readGeneralPage(f));
        const auto first = history.timeline(unit);
        QCOMPARE(kinds(first), QStringList{QStringLiteral("version")});
        QCOMPARE(first[0].program, QStringLiteral("VardexTools " VARDEX_VERSION " (vardextools)"));
        QCOMPARE(first[0].port, f.sim.devicePath());
        QVERIFY(readGeneralPage(f));
        QCOMPARE(kinds(history.timeline(unit)), QStringList{QStringLiteral("version")});

        f.type(QStringLiteral("EdURL"), QStringLiteral("https://example.org/v.php?n=2"));
        f.click("UstawURL");
        QVERIFY(f.waitForConsoleEnd("OK\r\n"));
        QVERIFY(readGeneralPage(f));
        const auto changed = history.timeline(unit);
        QCOMPARE(kinds(changed), QStringList({QStringLiteral("version"), QStringLiteral("version")}));
        const QList<VersionDifference> differences =
            compareVersions(*history.version(changed[0].id), *history.version(changed[1].id));
        QCOMPARE(differences.size(), 1);
        QCOMPARE(differences[0].key, QStringLiteral("HTTPURL"));
        QCOMPARE(differences[0].second, QStringLiteral("https://example.org/v.php?n=2"));

        // The first URL back, as a profile written from the overview.
        SettingsRecord profile = f.window->settings();
        profile.store(F::HTTPURL, differences[0].first.toUtf8());
        const QString file = history.dir.filePath(QStringLiteral("profil.json"));
        QVERIFY(!saveSettingsDocument(file, {profile, QDateTime::currentDateTime(), {}}, QStringLiteral("test")));
        QTest::keyClick(f.window->windowHandle(), Qt::Key_P, Qt::ControlModifier);
        SettingsOverviewWindow *overview = f.window->settingsOverview();
        QVERIFY(QTest::qWaitForWindowExposed(overview));
        f.dialogs.chooseFile(file);
        f.click(overview->findChild<QPushButton *>(QStringLiteral("BtWriteProfile")));
        auto *dialog = overview->findChild<ProfileWriteDialog *>();
        QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog));
        auto *write = dialog->findChild<QPushButton *>(QStringLiteral("ProfileWrite"));
        QVERIFY(QTest::qWaitFor([&] { return write->isEnabled(); }, 5000));
        f.click(write);
        QVERIFY(QTest::qWaitFor([&] { return dialog->result().has_value(); }, 20000));
        QVERIFY(unitHoldsProfile(*dialog->result()));
        const auto written = history.timeline(unit);
        QVERIFY2(kinds(written).contains(QStringLiteral("write pass")), qPrintable(kinds(written).join(u',')));
        const auto entry = std::find_if(written.begin(), written.end(),
                                        [](const HistoryEntry &e) { return e.kind == HistoryEntry::Kind::Write; });
        QCOMPARE(entry->profileName, file);
        // The read after the write found the unit as it was first: no difference from it.
        const auto after = history.version(entry->versionId);
        QVERIFY(after);
        QCOMPARE(compareVersions(*history.version(changed[0].id), *after).size(), 0);
        QCOMPARE(f.dialogs.count(ScriptedDialogs::Kind::Error), 0);
    }

    // A history that cannot be kept is said once in the status bar, never in a box, and the
    // window goes on reading.
    void aFailingHistoryIsSaidOnceInTheStatusBar()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("plik")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("VARDEX_DATABASE", dir.filePath(QStringLiteral("plik/history.sqlite")).toUtf8());
        SimWindowFixture f;
        auto *bar = f.window->statusBar();
        QVERIFY(f.openPort());
        QVERIFY(readGeneralPage(f));
        QVERIFY2(bar->currentMessage().contains(QStringLiteral("Historia")), qPrintable(bar->currentMessage()));
        bar->clearMessage();
        QVERIFY(readGeneralPage(f));
        QCOMPARE(bar->currentMessage(), QString());
        QCOMPARE(f.dialogs.shown().size(), 0);
        qunsetenv("VARDEX_DATABASE");
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "tst_historywindow.moc"
