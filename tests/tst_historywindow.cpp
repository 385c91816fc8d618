// The configuration history through the window: its own reads and writes kept, and "Historia
// konfiguracji" showing the units a SQLite history in a temporary folder
// has seen, two versions compared, a version saved as a profile without its secrets, and a
// version written back to the simulator through the profile write dialog.
#include "controller.h"
#include "core/settingstext.h"
#include "history/historyrecorder.h"
#include "history/historysetting.h"
#include "history/historyspool.h"
#include "line/queuedhistory.h"
#include "historywindow/historywindow.h"
#include "overview/profilewritedialog.h"
#include "overview/settingsoverviewwindow.h"
#include "profile/profileverdict.h"
#include "settingsfile/settingsdocument.h"
#include "simfixture.h"
#include "simsettings.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using F = SettingsField;
using Column = ProfileWriteDialog::Column;

namespace {

QByteArray documentOf(const SettingsRecord &values, const std::optional<QByteArrayList> &numbers)
{
    return settingsDocument({values, QDateTime::currentDateTime(), {}, numbers}, QStringLiteral("test"));
}

// A history file as the test reads it: what the window recorded there.
struct HistoryFile {
    QString path;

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
};

struct TemporaryFolder {
    QTemporaryDir dir;
};

// A history in the folder, the window's database for this test; reads recorded as vardexctl would.
struct TestHistory : TemporaryFolder, HistoryFile {
    TestHistory() : HistoryFile{dir.filePath(QStringLiteral("history.sqlite"))} { qputenv("VARDEX_DATABASE", path.toUtf8()); }
    ~TestHistory() { qunsetenv("VARDEX_DATABASE"); }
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

// A database server on 127.0.0.1 that takes each connection and never answers it, until it is let
// go; then it closes what it holds and every connection after. It runs on a thread of its own,
// so it takes a connection whatever the window's thread is doing.
class SilentServer {
public:
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~SilentServer()
    {
        m_thread = {};
        if (m_listener >= 0)
            ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    int taken() const { return m_taken; }
    // A connection is held, unanswered, and its client is still waiting on it.
    bool holding() const { return m_holding; }
    // A client gave up waiting on a connection before it was let go.
    bool clientGaveUp() const { return m_gaveUp; }
    void release() { m_released = true; }

private:
    void serve(std::stop_token stop)
    {
        QList<int> held;
        while (!stop.stop_requested()) {
            if (m_released) {
                for (int fd : std::as_const(held))
                    ::close(fd);
                held.clear();
            }
            m_holding = !held.isEmpty();
            QList<pollfd> watched{{m_listener, POLLIN, 0}};
            for (int fd : std::as_const(held))
                watched.append({fd, POLLIN, 0});
            if (::poll(watched.data(), nfds_t(watched.size()), 20) <= 0)
                continue;
            if (watched[0].revents & POLLIN) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    ++m_taken;
                    held.append(client);
                }
            }
            for (qsizetype i = 1; i < watched.size(); ++i) {
                if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char bytes[256];
                // What the client sends is read and left unanswered; an end means it gave up.
                if (::read(watched[i].fd, bytes, sizeof bytes) <= 0) {
                    m_gaveUp = true;
                    ::close(watched[i].fd);
                    held.removeOne(watched[i].fd);
                }
            }
        }
        for (int fd : std::as_const(held))
            ::close(fd);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<int> m_taken = 0;
    std::atomic<bool> m_holding = false;
    std::atomic<bool> m_gaveUp = false;
    std::atomic<bool> m_released = false;
    std::jthread m_thread;
};

// The controller's answer to a read of its settings.
QByteArray settingsReply(Controller &unit)
{
    return unit.feed("setread\r\n");
}

// Names the window's history database through "Plik" → "Baza historii…", as typed.
void nameDatabase(WindowDriver &f, const std::optional<QString> &typed)
{
    f.dialogs.type(typed);
    f.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Baza historii…"));
}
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

        // The history is read on a thread of its own: each answer comes a moment later.
        QTRY_COMPARE(h.column("HistoryUnits", HistoryWindow::IdentityColumn).size(), 2);
        f.type(h.widget<QLineEdit>("HistorySearch"), QStringLiteral("Gar"));
        QTRY_COMPARE(h.column("HistoryUnits", HistoryWindow::IdentityColumn), QStringList{QStringLiteral("Garaż")});
        f.type(h.widget<QLineEdit>("HistorySearch"), QStringLiteral("Kot"));
        QTRY_COMPARE(h.column("HistoryUnits", HistoryWindow::IdentityColumn), QStringList{QStringLiteral("Kotłownia")});
        // The one unit found is chosen: its two versions (the read that changed nothing is none).
        QTRY_COMPARE(h.column("HistoryEntries", HistoryWindow::EntryColumn),
                     QStringList({QStringLiteral("wersja v1"), QStringLiteral("wersja v2")}));
        QVERIFY(!h.widget<QPushButton>("HistorySaveProfile")->isEnabled());
        // Times as this bench's clock shows them, to the second; the tooltip keeps the moment as
        // it was recorded, to the millisecond.
        for (const auto &[table, column] : {std::pair{"HistoryEntries", int(HistoryWindow::TimeColumn)},
                                            std::pair{"HistoryUnits", int(HistoryWindow::LastSeenColumn)}}) {
            const QTableWidgetItem *item = h.widget(table)->item(0, column);
            const QString tip = QTextDocumentFragment::fromHtml(item->toolTip()).toPlainText();
            const QDateTime recorded = QDateTime::fromString(tip, Qt::ISODateWithMs);
            QVERIFY2(recorded.isValid() && tip.contains(u'.'), qPrintable(tip));
            QCOMPARE(item->text(), recorded.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }

        h.clickRow("HistoryEntries", 0);
        h.clickRow("HistoryEntries", 1, Qt::ControlModifier);
        QTRY_COMPARE(h.column("HistoryDifferences", HistoryWindow::FieldColumn),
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
        QTRY_VERIFY(QFile::exists(file));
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
        QTRY_VERIFY(h.window->findChild<ProfileWriteDialog *>());
        auto *dialog = h.window->findChild<ProfileWriteDialog *>();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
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
        // The write shows in the open window without reopening it (the reads before and after
        // it, with the number list, are versions of their own), the unit and the version chosen kept.
        QTRY_COMPARE(h.column("HistoryEntries", HistoryWindow::EntryColumn),
                     QStringList({QStringLiteral("wersja v2"), QStringLiteral("wersja v3"), QStringLiteral("wersja v4"),
                                  QStringLiteral("wersja v5"), QStringLiteral("zapis w1")}));
        const QTableWidget *units = h.widget("HistoryUnits");
        QTRY_COMPARE(units->item(units->currentRow(), HistoryWindow::VerdictColumn)->text(), QStringLiteral("PASS"));
        QCOMPARE(units->selectedItems().first()->text(), QStringLiteral("Kotłownia"));
        const QModelIndexList chosen = h.widget("HistoryEntries")->selectionModel()->selectedRows();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().row(), 0);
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
        QTRY_COMPARE(kinds(history.timeline(unit)), QStringList{QStringLiteral("version")});
        const auto first = history.timeline(unit);
        QCOMPARE(first[0].program, QStringLiteral("VardexTools " VARDEX_VERSION " (vardextools)"));
        QCOMPARE(first[0].port, f.sim.devicePath());
        // Unchanged: nothing new, as the next version's number shows.
        QVERIFY(readGeneralPage(f));

        f.type(QStringLiteral("EdURL"), QStringLiteral("https://example.org/v.php?n=2"));
        f.click("UstawURL");
        QVERIFY(f.waitForConsoleEnd("OK\r\n"));
        QVERIFY(readGeneralPage(f));
        QTRY_COMPARE(kinds(history.timeline(unit)), QStringList({QStringLiteral("version"), QStringLiteral("version")}));
        const auto changed = history.timeline(unit);
        QCOMPARE(changed[1].id, first[0].id + 1);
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
        QTRY_VERIFY2(kinds(history.timeline(unit)).contains(QStringLiteral("write pass")),
                     qPrintable(kinds(history.timeline(unit)).join(u',')));
        const auto written = history.timeline(unit);
        const auto entry = std::find_if(written.begin(), written.end(),
                                        [](const HistoryEntry &e) { return e.kind == HistoryEntry::Kind::Write; });
        QCOMPARE(entry->profileName, file);
        // The read after the write found the unit as it was first: no difference from it.
        const auto after = history.version(entry->versionId);
        QVERIFY(after);
        QCOMPARE(compareVersions(*history.version(changed[0].id), *after).size(), 0);
        QCOMPARE(f.dialogs.count(ScriptedDialogs::Kind::Error), 0);
    }

    // The window's history database is named in the window: Cancel and a refused address change
    // nothing; a file named takes the records, the history window and the next run at once and is
    // remembered; naming none goes back to VARDEX_DATABASE.
    void theDatabaseIsNamedInTheWindow()
    {
        TestHistory fromEnvironment;
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("wybrana.sqlite"));
        const HistoryFile named{chosen};
        WindowFixture f;
        HistoryView h{f};
        QVERIFY(h.open());
        auto *database = h.widget<QLabel>("HistoryDatabase");
        QCOMPARE(database->text(), QStringLiteral("Baza historii: ") + fromEnvironment.path);

        nameDatabase(f, std::nullopt);
        const ScriptedDialogs::Shown asked = f.dialogs.take().first();
        QCOMPARE(asked.title, QStringLiteral("Baza historii"));
        QVERIFY2(asked.text.contains(QStringLiteral("postgresql://użytkownik@serwer/baza")) &&
                     asked.text.contains(QStringLiteral("~/.pgpass")) && asked.text.contains(QStringLiteral("PGPASSWORD")),
                 qPrintable(asked.text));
        QCOMPARE(asked.prefill, QString());
        const struct {
            QString typed;
            QString reason;
        } refused[] = {
            {QStringLiteral("postgresql://jan:tajne@serwer/baza"), QStringLiteral("Hasła bazy nie podaje się w adresie")},
            {QStringLiteral("mysql://serwer/baza"), QStringLiteral("Nieznany rodzaj bazy: mysql.")},
            {QStringLiteral("postgresql://jan@serwer/"), QStringLiteral("W adresie bazy brak nazwy bazy")},
        };
        for (const auto &[typed, reason] : refused) {
            nameDatabase(f, typed);
            const QList<ScriptedDialogs::Shown> shown = f.dialogs.take();
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown[1].kind, ScriptedDialogs::Kind::Error);
            QVERIFY2(shown[1].text.startsWith(reason), qPrintable(shown[1].text));
            QVERIFY2(!shown[1].text.contains(QStringLiteral("tajne")), qPrintable(shown[1].text));
        }
        QCOMPARE(HistorySetting(f.settingsFile()).named(), QString());
        QCOMPARE(database->text(), QStringLiteral("Baza historii: ") + fromEnvironment.path);

        nameDatabase(f, chosen);
        QCOMPARE(f.dialogs.take().size(), 1);
        QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Baza historii: %1.").arg(chosen));
        QCOMPARE(database->text(), QStringLiteral("Baza historii: ") + chosen);
        Controller unit;
        QVERIFY(f.openPort());
        f.receive(settingsReply(unit));
        const QString name = displayText(unit.setting(F::NAME));
        // The read is kept in the file named, and the open history window lists its unit.
        QTRY_COMPARE(h.column("HistoryUnits", HistoryWindow::IdentityColumn), QStringList{name});
        QCOMPARE(named.timeline(name).size(), 1);
        QCOMPARE(fromEnvironment.timeline(name).size(), 0);

        // Remembered: offered the next time, and none named goes back to VARDEX_DATABASE.
        nameDatabase(f, QString());
        QCOMPARE(f.dialogs.take().first().prefill, chosen);
        QCOMPARE(HistorySetting(f.settingsFile()).named(), QString());
        QCOMPARE(database->text(), QStringLiteral("Baza historii: ") + fromEnvironment.path);
        unit.loadSettings(settingsWith({{F::HTTPURL, "http://inny.example/"}}));
        f.receive(settingsReply(unit));
        QTRY_COMPARE(fromEnvironment.timeline(name).size(), 1);
        QCOMPARE(named.timeline(name).size(), 1);
    }

    // Reads handed over one after another are kept in the order they came, the open history
    // window shows each new version in the unit's time line, with the version chosen kept, and
    // closing the window keeps those still on their way.
    void recordsArriveInOrderAndTheOpenWindowFollows()
    {
        TestHistory history;
        WindowFixture f;
        HistoryView h{f};
        QVERIFY(h.open());
        Controller unit;
        const QString name = displayText(unit.setting(F::NAME));
        QVERIFY(f.openPort());
        f.receive(settingsReply(unit));
        QTRY_COMPARE(h.column("HistoryEntries", HistoryWindow::EntryColumn), QStringList{QStringLiteral("wersja v1")});
        h.clickRow("HistoryEntries", 0);
        const QList<QByteArray> urls{"http://v2.example/", "http://v3.example/", "http://v4.example/"};
        for (const QByteArray &url : urls) {
            unit.loadSettings(settingsWith({{F::HTTPURL, url}}));
            f.receive(settingsReply(unit));
        }
        QTRY_COMPARE(h.column("HistoryEntries", HistoryWindow::EntryColumn).size(), 4);
        const QList<HistoryEntry> entries = history.timeline(name);
        QCOMPARE(entries.size(), 4);
        for (int i = 0; i < urls.size(); ++i) {
            const QList<VersionDifference> differences =
                compareVersions(*history.version(entries[i].id), *history.version(entries[i + 1].id));
            QCOMPARE(differences.size(), 1);
            QCOMPARE(differences[0].second, QString::fromLatin1(urls[i]));
        }
        const QModelIndexList chosen = h.widget("HistoryEntries")->selectionModel()->selectedRows();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().row(), 0);

        // Closed straight after reads while another program writes the file for a moment: every
        // read handed over is kept before the window goes.
        std::latch locked(1);
        std::jthread writer([&] {
            const QString connection = QStringLiteral("another-program");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
                db.setDatabaseName(history.path);
                QSqlQuery query(db);
                const bool began = db.open() && query.exec(QStringLiteral("BEGIN IMMEDIATE"));
                locked.count_down();
                if (began) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    query.exec(QStringLiteral("COMMIT"));
                }
            }
            QSqlDatabase::removeDatabase(connection);
        });
        locked.wait();
        for (const char *url : {"http://v5.example/", "http://v6.example/", "http://v7.example/"}) {
            unit.loadSettings(settingsWith({{F::HTTPURL, url}}));
            f.receive(settingsReply(unit));
        }
        f.window.reset();
        QCOMPARE(history.timeline(name).size(), 7);
    }

    // A PostgreSQL server that takes the connections and never answers holds only the threads of
    // the recording and of the history window: the window goes on sending what is typed while
    // both wait, and the record, once the server is given up on, waits in the spool and is said
    // in the status bar.
    void aServerThatDoesNotAnswerNeverHoldsTheWindow()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path())); // where the spool is kept
        SilentServer server;
        QVERIFY(server.port() > 0);
        const QString address = QStringLiteral("postgresql://nikt@127.0.0.1:%1/historia").arg(server.port());
        const QString shown = parseHistoryLocation(address).location->displayName();
        WindowFixture f;
        nameDatabase(f, address);
        QCOMPARE(f.dialogs.take().size(), 1);
        QVERIFY(f.openPort());
        Controller unit;
        f.receive(settingsReply(unit));
        QTRY_COMPARE(server.taken(), 1);
        // "Historia konfiguracji" opens its own connection, and waits on the server too.
        HistoryView h{f};
        QVERIFY(h.open());
        QTRY_COMPARE(server.taken(), 2);
        QCOMPARE(h.widget<QLabel>("HistoryStatus")->text(), QStringLiteral("Otwieram historię %1…").arg(shown));

        // Back to the main window, as the window manager brings it forward at a click, and a
        // command typed there.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.click(f.widget(QStringLiteral("ComboBox")));
        f.typeText(QStringLiteral("version\n"));
        QCOMPARE(f.pty.readWritten(), QByteArray("version\r"));
        QVERIFY2(server.holding() && !server.clientGaveUp(), "the record was given up on before the window answered");

        server.release();
        auto *bar = f.window->statusBar();
        QTRY_VERIFY2_WITH_TIMEOUT(bar->currentMessage().contains(QStringLiteral("czekają w kolejce")),
                                  qPrintable(bar->currentMessage()), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(h.widget<QLabel>("HistoryStatus")->text().startsWith(
                                      QStringLiteral("Nie można otworzyć historii %1: ").arg(shown)),
                                  qPrintable(h.widget<QLabel>("HistoryStatus")->text()), 15000);
        f.window.reset(); // keeps what was handed over before it goes
        HistorySpool::Opened spool = HistorySpool::open(HistorySpool::defaultPath(shown));
        QVERIFY2(spool.spool, qPrintable(spool.error));
        QCOMPARE(spool.spool->count(), 1);
        qunsetenv("XDG_DATA_HOME");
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
        QSignalSpy recorded(f.window->findChild<QueuedHistory *>(), &QueuedHistory::recorded);
        QVERIFY(f.openPort());
        QVERIFY(readGeneralPage(f));
        QTRY_VERIFY2(bar->currentMessage().contains(QStringLiteral("Historia")), qPrintable(bar->currentMessage()));
        bar->clearMessage();
        const qsizetype before = recorded.size();
        QVERIFY(readGeneralPage(f));
        QTRY_VERIFY(recorded.size() > before);
        QCOMPARE(bar->currentMessage(), QString());
        QCOMPARE(f.dialogs.shown().size(), 0);
        qunsetenv("VARDEX_DATABASE");
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "tst_historywindow.moc"
