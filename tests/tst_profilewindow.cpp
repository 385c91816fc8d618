// "Zapisz do urządzenia…" through the window: a saved profile picked in the settings overview,
// its preview, the write and the verification on the simulator, and a hostile profile that
// writes nothing.
#include "controller.h"
#include "jsontexts.h"
#include "common/windowplacement.h"
#include "overview/profilewritedialog.h"
#include "overview/settingsoverviewwindow.h"
#include "profile/profileverdict.h"
#include "showntext.h"
#include "simfixture.h"
#include "simsettings.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using F = SettingsField;
using Column = ProfileWriteDialog::Column;
using Kind = ScriptedDialogs::Kind;

namespace {
QString saveDocument(const QTemporaryDir &dir, const QString &name, const SettingsRecord &values)
{
    const QString path = dir.filePath(name);
    const auto error = saveSettingsDocument(path, {values, QDateTime::currentDateTime(), {}}, QStringLiteral("test"));
    return error ? QString() : path;
}

// The second controller: its own name, PIN and code, and a different configuration.
SettingsRecord secondController()
{
    return settingsWith({{F::NAME, "Garaż"},
                         {F::PIN, "2222"},
                         {F::ACNUMBER, "4"},
                         {F::CALL_FUNCTION, "off=3"},
                         {F::MONITOR_ONOFF, "1"},
                         {F::CONFIRM, "0"},
                         {F::INPD3D_UPDOWN, "1"},
                         {F::VIN_COMPARE, "12.2"},
                         {F::GPRSAPN, R"("plus","","")"},
                         {F::HTTPVER, "0"},
                         {F::INPD1DES_H, "Brama otwarta"},
                         {F::HTTPURL, "http://inny.example/x"}});
}

struct ProfileWindow {
    WindowDriver &f;
    SettingsOverviewWindow *overview = nullptr;
    ProfileWriteDialog *dialog = nullptr;

    // Opens the overview, picks the profile and waits for the preview.
    bool open(const QString &profile)
    {
        f.window->show();
        f.window->activateWindow();
        if (!QTest::qWaitForWindowActive(f.window.get()))
            return false;
        QTest::keyClick(f.window->windowHandle(), Qt::Key_P, Qt::ControlModifier);
        overview = f.window->settingsOverview();
        if (!QTest::qWaitForWindowExposed(overview))
            return false;
        f.dialogs.chooseFile(profile).answer(true); // the profile, then Yes to connecting
        f.click(overview->findChild<QPushButton *>(QStringLiteral("BtWriteProfile")));
        dialog = overview->findChild<ProfileWriteDialog *>();
        return dialog && QTest::qWaitForWindowExposed(dialog);
    }
    bool waitForPreview() const
    {
        return QTest::qWaitFor([&] { return widget<QPushButton>("ProfileWrite")->isEnabled(); }, 5000);
    }
    template <typename T> T *widget(const char *name) const { return dialog->findChild<T *>(QLatin1String(name)); }
    QString cell(F field, int column) const
    {
        return widget<QTableWidget>("ProfilePreview")->item(SettingsRecord::index(field), column)->text();
    }
    QList<F> rowsWith(int column, const QString &prefix) const
    {
        QList<F> fields;
        for (int i = 0; i < kSettingsFieldCount; ++i) {
            if (cell(F(i), column).startsWith(prefix))
                fields.append(F(i));
        }
        return fields;
    }
    bool write()
    {
        f.click(widget<QPushButton>("ProfileWrite"));
        return QTest::qWaitFor([&] { return dialog->result().has_value(); }, 20000);
    }
    QString status() const { return widget<QLabel>("ProfileStatus")->text(); }
    // The summary's colour: green only when the unit holds its profile, as vardexctl's exit 0.
    QColor statusColor() const { return widget<QLabel>("ProfileStatus")->palette().color(QPalette::WindowText); }
    // Clicks the tick of a field's action, where the window system would deliver it.
    void tick(F field) const { tickRow(SettingsRecord::index(field)); }
    void tickRow(int row) const
    {
        auto *table = widget<QTableWidget>("ProfilePreview");
        QTableWidgetItem *item = table->item(row, Column::ActionColumn);
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.rect = table->visualItemRect(item);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
        WindowDriver::click(table->viewport(), box.center());
    }
};
} // namespace

class ProfileWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A unit set up like the first: the preview shows what changes, the write confirms every
    // field, the unit's own name and PIN stay, and the report is saved for the owner only. The
    // same at the quiet pace ("Czekaj na ciszę"), for a controller that answers nothing.
    void profileIsWrittenAndEveryFieldConfirmed_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("at the answer pace") << false;
        QTest::newRow("at the quiet pace") << true;
    }

    void profileIsWrittenAndEveryFieldConfirmed()
    {
        QFETCH(bool, quiet);
        QTemporaryDir dir;
        const QString profile = saveDocument(dir, QStringLiteral("pierwszy.json"), settingsWith({}));
        const QString second = saveDocument(dir, QStringLiteral("drugi.json"), secondController());
        SimWindowFixture f({QStringLiteral("--settings"), second});
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QVERIFY(w.waitForPreview());

        QCOMPARE(w.cell(F::NAME, Column::NowColumn), QStringLiteral("Garaż"));
        QCOMPARE(w.cell(F::NAME, Column::ProfileColumn), QStringLiteral("Kotłownia"));
        // A profile without a number list (version 1) has no rows for its slots, and says so.
        QCOMPARE(w.widget<QTableWidget>("ProfilePreview")->rowCount(), kSettingsFieldCount);
        QVERIFY2(w.status().contains(QStringLiteral("Lista numerów: profil jej nie zawiera")), qPrintable(w.status()));
        QVERIFY(w.cell(F::NAME, Column::ActionColumn).startsWith(QStringLiteral("pominięte")));
        QVERIFY(!w.cell(F::PIN, Column::NowColumn).contains(QStringLiteral("2222")));
        const QList<F> planned = w.rowsWith(Column::ActionColumn, QStringLiteral("zapisz"));
        QCOMPARE(planned.size(), 13); // nine fields and the four active levels, written as one group

        auto *quietPace = w.widget<QCheckBox>("ProfileQuietPace");
        if (quiet)
            f.click(quietPace);
        QCOMPARE(quietPace->isChecked(), quiet);
        QVERIFY(w.write());
        QCOMPARE(w.dialog->result()->pace, quiet ? WritePace::Quiet : WritePace::Answer);
        QVERIFY(!quietPace->isEnabled());
        QVERIFY(unitHoldsProfile(*w.dialog->result()));
        QCOMPARE(w.statusColor(), QColor(0, 110, 0));
        QCOMPARE(w.rowsWith(Column::ResultColumn, QStringLiteral("potwierdzone")), planned);
        // What was done, and what the controller holds now.
        QCOMPARE(w.rowsWith(Column::ActionColumn, QStringLiteral("zapisano")), planned);
        QCOMPARE(w.cell(F::HTTPURL, Column::NowColumn), w.cell(F::HTTPURL, Column::ProfileColumn));
        QCOMPARE(w.cell(F::NAME, Column::NowColumn), QStringLiteral("Garaż"));
        const QTableWidgetItem *pin =
            w.widget<QTableWidget>("ProfilePreview")->item(SettingsRecord::index(F::PIN), Column::NowColumn);
        QVERIFY(!pin->text().contains(QStringLiteral("2222")) &&
                !pin->toolTip().contains(QStringLiteral("2222")));
        QVERIFY(w.rowsWith(Column::ResultColumn, QStringLiteral("różni się")).isEmpty());
        QCOMPARE(w.dialog->result()->field(F::NAME).reported, QByteArray("Garaż"));
        QCOMPARE(w.dialog->result()->field(F::PIN).reported, QByteArray("2222"));

        const QString report = dir.filePath(QStringLiteral("raport.json"));
        f.dialogs.chooseFile(report);
        f.click(w.widget<QPushButton>("ProfileSaveReport"));
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray json = file.readAll();
        QVERIFY(json.contains("\"potwierdzone\""));
        const QString texts = jsonTexts(json);
        QVERIFY(!texts.contains(QStringLiteral("2222")) && !texts.contains(QStringLiteral("1111")));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(report).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        QCOMPARE(f.dialogs.count(Kind::Error), 0);
    }

    // The controller takes one command wrongly: exactly that field differs, and nothing is green.
    // A profile that carries the number list: the preview reads the unit's list, says which slots
    // it writes, and the write confirms them by a list read afresh.
    void numberListIsWrittenAndConfirmed()
    {
        QTemporaryDir dir;
        SettingsSnapshot snapshot{settingsWith({}), QDateTime::currentDateTime(), {}};
        snapshot.numbers = QByteArrayList{"+48600100200", "+48 777", " ", " ", " ", " ", " ", ""};
        const QString profile = dir.filePath(QStringLiteral("numery.json"));
        QVERIFY(!saveSettingsDocument(profile, snapshot, QStringLiteral("test")));
        SimWindowFixture f;
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QVERIFY(w.waitForPreview());
        QVERIFY2(w.status().contains(QStringLiteral("Numery do zapisania: NUMBER2.")), qPrintable(w.status()));
        QCOMPARE(w.dialog->plan().writtenSlots(), QList<int>{2});
        QVERIFY(w.write());
        const ProfileResult result = *w.dialog->result();
        QVERIFY2(unitHoldsProfile(result), qPrintable(result.message));
        QCOMPARE(result.numbers[1].verdict, FieldVerdict::Confirmed);
        QCOMPARE(result.numbers[1].reported, QByteArray("+48 777"));
        QVERIFY2(w.status().contains(QStringLiteral("Zapisano i potwierdzono")), qPrintable(w.status()));
    }

    // "Wartości jednostki…": a row of a table (the first not given out offered) in place of the
    // profile's values, shown with its source, written and confirmed in every field and slot.
    void unitValuesFromATableRowAreWrittenAndConfirmed()
    {
        QTemporaryDir dir;
        SettingsSnapshot snapshot{settingsWith({}), QDateTime::currentDateTime(), {}};
        snapshot.numbers = QByteArrayList{"+48600100200", "+48600300400", " ", " ", " ", " ", " ", ""};
        const QString profile = dir.filePath(QStringLiteral("profil.json"));
        QVERIFY(!saveSettingsDocument(profile, snapshot, QStringLiteral("test")));
        const QString table = dir.filePath(QStringLiteral("units.csv"));
        {
            QFile file(table);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("NAME;PIN;NUMBER3\nKotłownia 1;4001;+48 601\nKotłownia 2;4002;+48 602\n");
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        SimWindowFixture f;
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QVERIFY(w.waitForPreview());
        f.dialogs.take();
        f.dialogs.chooseFile(table).type(QStringLiteral("2"));
        f.click(w.widget<QPushButton>("ProfileUnitValues"));
        const auto asked = f.dialogs.take();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].prefill, QStringLiteral("1")); // the first row no unit has had
        const QString shown = w.widget<QLabel>("ProfileUnitValuesShown")->text();
        QVERIFY2(shown.startsWith(QStringLiteral("Wartości jednostki (") + table + QStringLiteral(", wiersz 2): PIN=")) &&
                     shown.endsWith(QStringLiteral("NAME=Kotłownia 2, NUMBER3=+48 602")) && !shown.contains(QStringLiteral("4002")),
                 qPrintable(shown));
        QCOMPARE(w.cell(F::NAME, Column::ProfileColumn), QStringLiteral("Kotłownia 2"));
        QVERIFY(w.cell(F::NAME, Column::ActionColumn).startsWith(QStringLiteral("zapisz")));
        QVERIFY(w.write());
        const ProfileResult result = *w.dialog->result();
        QVERIFY2(unitHoldsProfile(result), qPrintable(result.message));
        QCOMPARE(result.field(F::NAME).reported, QByteArray("Kotłownia 2"));
        QCOMPARE(result.field(F::PIN).verdict, FieldVerdict::Confirmed);
        QCOMPARE(result.numbers[2].verdict, FieldVerdict::Confirmed);
        QCOMPARE(result.numbers[2].reported, QByteArray("+48 602"));
    }

    // Each slot of the number list is a row after the fields, its now and profile drawn as the
    // fields' are, its action with the command as a tooltip; its tick leaves it to the unit, so
    // that nothing goes out for it and the unit still holds its profile; after the write each
    // written slot shows what the list read afresh confirmed.
    void numberSlotsAreRowsOfThePreview()
    {
        QTemporaryDir dir;
        QByteArrayList factory{"+48600100200", "+48600300400", " ", " ", " ", " ", " ", ""};
        SettingsSnapshot unit{settingsWith({}), QDateTime::currentDateTime(), {}};
        unit.numbers = factory;
        (*unit.numbers)[1] = "+48\x1b[2J";
        const QString unitFile = dir.filePath(QStringLiteral("unit.json"));
        QVERIFY(!saveSettingsDocument(unitFile, unit, QStringLiteral("test")));
        SettingsSnapshot snapshot{settingsWith({}), QDateTime::currentDateTime(), {}};
        snapshot.numbers = factory;
        (*snapshot.numbers)[0] = "+48111222333";
        (*snapshot.numbers)[1] = "+48 222";
        (*snapshot.numbers)[3] = "+48 444";
        const QString profile = dir.filePath(QStringLiteral("numery.json"));
        QVERIFY(!saveSettingsDocument(profile, snapshot, QStringLiteral("test")));
        SimWindowFixture f({QStringLiteral("--settings"), unitFile, QStringLiteral("--verbose")});
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QVERIFY(w.waitForPreview());

        auto *table = w.widget<QTableWidget>("ProfilePreview");
        QCOMPARE(table->rowCount(), kSettingsFieldCount + 8);
        const auto slotCell = [&](int slot, int column) { return table->item(kSettingsFieldCount + slot - 1, column); };
        for (int slot = 1; slot <= 8; ++slot) {
            QCOMPARE(slotCell(slot, Column::FieldColumn)->text(), QStringLiteral("Numer %1").arg(slot));
            QCOMPARE(slotCell(slot, Column::FieldColumn)->toolTip(), QStringLiteral("NUMBER%1").arg(slot));
        }
        QCOMPARE(slotCell(2, Column::NowColumn)->text(), QStringLiteral("+48␛[2J"));
        QAccessibleInterface *cells = QAccessible::queryAccessibleInterface(table);
        QCOMPARE(cells->tableInterface()->cellAt(kSettingsFieldCount + 1, Column::NowColumn)->text(QAccessible::Name),
                 QStringLiteral("+48␛[2J"));
        for (int slot : {1, 2, 4}) {
            QCOMPARE(slotCell(slot, Column::ActionColumn)->text(), QStringLiteral("zapisz"));
            QCOMPARE(slotCell(slot, Column::ActionColumn)->checkState(), Qt::Unchecked);
        }
        QCOMPARE(shownToolTip(slotCell(4, Column::ActionColumn)->toolTip()), QStringLiteral("number=4:+48 444"));
        // "Tylko zmiany" hides the slots that stay, counted with the fields.
        int unchanged = 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            const bool same = table->item(row, Column::ActionColumn)->text() == QStringLiteral("bez zmian");
            QCOMPARE(table->isRowHidden(row), same);
            unchanged += same ? 1 : 0;
        }
        QCOMPARE(w.widget<QLabel>("ProfileHiddenCount")->text(), QStringLiteral("Ukryto %1 pól bez zmian.").arg(unchanged));
        QVERIFY(table->isRowHidden(kSettingsFieldCount + 2));

        w.tickRow(kSettingsFieldCount); // slot 1 stays the unit's
        QVERIFY(QTest::qWaitFor([&] { return slotCell(1, Column::ActionColumn)->text().startsWith(QStringLiteral("pominięte")); },
                                1000));
        QCOMPARE(slotCell(1, Column::ActionColumn)->checkState(), Qt::Checked);
        QVERIFY2(w.status().contains(QStringLiteral("Numery do zapisania: NUMBER2, NUMBER4. Numery urządzenia zostają: "
                                                    "NUMBER1.")),
                 qPrintable(w.status()));
        QVERIFY(w.write());
        const ProfileResult result = *w.dialog->result();
        QVERIFY2(unitHoldsProfile(result), qPrintable(result.message));
        QCOMPARE(w.statusColor(), QColor(0, 110, 0));
        for (int slot : {2, 4}) {
            QCOMPARE(slotCell(slot, Column::ActionColumn)->text(), QStringLiteral("zapisano"));
            QCOMPARE(slotCell(slot, Column::ResultColumn)->text(), QStringLiteral("potwierdzone"));
            QCOMPARE(slotCell(slot, Column::NowColumn)->text(), slotCell(slot, Column::ProfileColumn)->text());
        }
        QCOMPARE(slotCell(1, Column::ResultColumn)->text(), QString());
        QCOMPARE(slotCell(1, Column::NowColumn)->text(), QStringLiteral("+48600100200"));
        QVERIFY(!(slotCell(1, Column::ActionColumn)->flags() & Qt::ItemIsUserCheckable));
        const QByteArray line = f.sim.receivedBytes();
        QVERIFY2(line.endsWith("setread\r\nnumread=1\r\nnumber=2:+48 222\r\nnumber=4:+48 444\r\nsetread\r\nnumread=1\r\n"),
                 line.constData());
        QVERIFY2(!line.contains("number=1:"), line.constData());
    }

    void alteredCommandGivesExactlyOneDifference()
    {
        QTemporaryDir dir;
        const QString profile = saveDocument(dir, QStringLiteral("pierwszy.json"), settingsWith({}));
        const QString second = saveDocument(dir, QStringLiteral("drugi.json"), secondController());
        SimWindowFixture f({QStringLiteral("--settings"), second, QStringLiteral("--alter-command"), QStringLiteral("httpurl")});
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QVERIFY(w.waitForPreview());
        w.tick(F::PIN);
        QVERIFY(QTest::qWaitFor([&] { return w.cell(F::PIN, Column::ActionColumn) == QStringLiteral("zapisz"); }, 1000));
        QVERIFY(w.write());
        QCOMPARE(w.rowsWith(Column::ResultColumn, QStringLiteral("różni się")), QList<F>{F::HTTPURL});
        QCOMPARE(w.cell(F::PIN, Column::ResultColumn), QStringLiteral("potwierdzone"));
        // The console shows the PIN's command masked.
        QStringList sent;
        for (const auto &note : f.window->console().notes().sentBetween(0, f.window->consoleBuffer().size() + 1))
            sent.append(note.text);
        QVERIFY2(sent.contains(QStringLiteral("pin=••••")), qPrintable(sent.join(u'|')));
        QVERIFY(!sent.join(u'|').contains(QStringLiteral("1111")));
        QVERIFY(w.cell(F::HTTPURL, Column::ResultColumn).endsWith(QStringLiteral("vardex.php?id=00”")));
        QVERIFY(w.cell(F::HTTPURL, Column::NowColumn).endsWith(QStringLiteral("vardex.php?id=00")));
        QCOMPARE(w.cell(F::HTTPURL, Column::ActionColumn), QStringLiteral("zapisano"));
        QVERIFY(!unitHoldsProfile(*w.dialog->result()));
        QCOMPARE(w.statusColor(), QColor(180, 0, 0));
        QVERIFY(w.status().contains(QStringLiteral("HTTPURL")));
    }

    // The preview on the smallest screen the window is made for: the header names the controller,
    // its version and its port, "Wynik" is in sight without scrolling, a long value is cut in the
    // middle with its whole in the tooltip and the accessible text, and "Tylko zmiany" (on at
    // first, Alt+T from the keyboard) hides the fields the write leaves as they are.
    void previewReadsWholeAtTheSmallestScreen()
    {
        const QString url =
            QStringLiteral("http://bardzo-dluga-nazwa-serwera.example/sciezka/do/skryptu/vardex.php?id=77");
        QTemporaryDir dir;
        const QString profile =
            saveDocument(dir, QStringLiteral("pierwszy.json"), settingsWith({{F::HTTPURL, url.toUtf8()}}));
        const QString second = saveDocument(dir, QStringLiteral("drugi.json"), secondController());
        SimWindowFixture f({QStringLiteral("--settings"), second});
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QVERIFY(w.waitForPreview());
        // Opened on the screen of 1024 × 700 (CTest gives this test such a screen) with room for
        // the frame and a panel.
        const QRect screen = w.dialog->screen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(1024, 700));
        QVERIFY(screen.contains(w.dialog->frameGeometry()));
        const QSize outer = w.dialog->size() + kFrameAllowance;
        QVERIFY(outer.width() <= screen.width() && outer.height() <= screen.height());

        QCOMPARE(
            w.widget<QLabel>("ProfileTarget")->text(),
            QStringLiteral("Urządzenie: „Garaż”, wersja %1, port %2")
                .arg(QString::fromLatin1(Controller().settings().value(F::VERSION)), f.sim.devicePath()));
        QCOMPARE(w.widget<QLabel>("ProfileTarget")->textFormat(), Qt::PlainText);

        auto *table = w.widget<QTableWidget>("ProfilePreview");
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        const QHeaderView *header = table->horizontalHeader();
        QVERIFY(header->sectionViewportPosition(Column::ResultColumn) +
                    header->sectionSize(Column::ResultColumn) <=
                table->viewport()->width());
        const int row = SettingsRecord::index(F::HTTPURL);
        QVERIFY(table->fontMetrics().horizontalAdvance(url) > header->sectionSize(Column::ProfileColumn));
        QCOMPARE(shownToolTip(table->item(row, Column::ProfileColumn)->toolTip()), url);
        QAccessibleInterface *cells = QAccessible::queryAccessibleInterface(table);
        QVERIFY(cells && cells->tableInterface());
        QCOMPARE(cells->tableInterface()->cellAt(row, Column::ProfileColumn)->text(QAccessible::Name), url);

        const auto visibleRows = [&] {
            QList<F> rows;
            for (int i = 0; i < kSettingsFieldCount; ++i) {
                if (!table->isRowHidden(i))
                    rows.append(F(i));
            }
            return rows;
        };
        auto *onlyChanges = w.widget<QCheckBox>("ProfileOnlyChanges");
        auto *hidden = w.widget<QLabel>("ProfileHiddenCount");
        QVERIFY(onlyChanges->isChecked());
        const QList<F> unchanged = w.rowsWith(Column::ActionColumn, QStringLiteral("bez zmian"));
        QVERIFY(!unchanged.isEmpty());
        QCOMPARE(visibleRows().size(), kSettingsFieldCount - unchanged.size());
        for (F field : unchanged)
            QVERIFY(table->isRowHidden(SettingsRecord::index(field)));
        QVERIFY(visibleRows().contains(F::NAME)); // skipped, and told
        QCOMPARE(hidden->text(), QStringLiteral("Ukryto %1 pól bez zmian.").arg(unchanged.size()));

        w.dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.dialog));
        QTest::keyClick(w.dialog->windowHandle(), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(!onlyChanges->isChecked()); // a mnemonic clicks as if pressed for a moment
        QCOMPARE(visibleRows().size(), kSettingsFieldCount);
        QVERIFY(hidden->text().isEmpty());

        // Tab leaves the table for the buttons, Shift+Tab for the tick above it.
        f.click(table->viewport(), table->visualItemRect(table->item(0, Column::NowColumn)).center());
        QVERIFY(table->hasFocus());
        f.press(Qt::Key_Tab);
        QVERIFY(!table->hasFocus());
        f.press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(table->hasFocus());
        f.press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(onlyChanges->hasFocus());
    }

    // A field no command sets differs: the preview says so before anything is written, and a tick
    // leaves it out knowingly, so that the unit then holds its profile.
    void unportableFieldIsToldAndMayBeSkipped()
    {
        QTemporaryDir dir;
        const QString profile = saveDocument(dir, QStringLiteral("czas.json"), settingsWith({{F::TIME, "5"}}));
        const QString second = saveDocument(dir, QStringLiteral("drugi.json"), secondController());
        SimWindowFixture f({QStringLiteral("--settings"), second});
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QVERIFY(w.waitForPreview());
        QVERIFY2(w.status().contains(QStringLiteral("Tych pól nie da się przenieść: TIME (")), qPrintable(w.status()));
        QVERIFY(w.cell(F::TIME, Column::ActionColumn).startsWith(QStringLiteral("nie do zapisania")));
        w.tick(F::TIME);
        QVERIFY(QTest::qWaitFor([&] { return w.cell(F::TIME, Column::ActionColumn).startsWith(QStringLiteral("pominięte")); },
                                1000));
        QVERIFY(!w.status().contains(QStringLiteral("Tych pól")));
        QVERIFY(w.write());
        QVERIFY(unitHoldsProfile(*w.dialog->result()));
        QCOMPARE(w.statusColor(), QColor(0, 110, 0));
    }

    // A profile holding a line end in a notification text is refused whole: the preview names the
    // field and the character, and nothing but the read reaches the line.
    void hostileProfileWritesNothing()
    {
        QTemporaryDir dir;
        const QString profile = saveDocument(
            dir, QStringLiteral("zly.json"),
            settingsWith({{F::HTTPURL, "http://inny.example/"}, {F::VIN_DOWN, "Niskie\r\nsettingsreset"}}));
        WindowFixture f;
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QCOMPARE(f.pty.waitForWritten(9), QByteArray("setread\r\n"));
        f.receive(Controller().settingsDump());
        QVERIFY(QTest::qWaitFor([&] { return w.status().startsWith(QStringLiteral("Profil odrzucony")); }, 3000));
        QVERIFY(w.status().contains(QStringLiteral("VIN_DOWN")));
        QVERIFY(!w.widget<QPushButton>("ProfileWrite")->isEnabled());
        f.click(w.widget<QPushButton>("ProfileWrite"));
        QCOMPARE(f.pty.readWritten(), QByteArray());
        QCOMPARE(w.cell(F::HTTPURL, Column::ActionColumn).left(16), QStringLiteral("nie do zapisania"));
    }

    // A file that is no profile is refused when picked, with its reason: no preview opens, the
    // controller is not even read, and the window goes on (a pipe is never waited on).
    void refusedFileOpensNothingAndSendsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addRow("nested too deep") << "deep" << "Plik ustawień jest zagnieżdżony zbyt głęboko";
        QTest::addRow("a pipe") << "pipe" << "To nie jest zwykły plik.";
        QTest::addRow("other format") << "foreign" << "To nie jest plik ustawień VardexTools: ";
    }
    void refusedFileOpensNothingAndSendsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString profile = dir.filePath(QStringLiteral("profil.json"));
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(profile).constData(), 0600), 0);
        } else {
            QFile file(profile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind == QLatin1String("deep") ? QByteArray(1001, '[') + QByteArray(1001, ']')
                                                     : QByteArray(R"({"format": "inny"})"));
        }
        WindowFixture f;
        ProfileWindow w{f};
        QVERIFY(!w.open(profile));
        const auto shown = f.dialogs.take();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].kind, Kind::Message);
        QVERIFY2(shown[1].text.startsWith(QStringLiteral("Profil profil.json odrzucony: ")),
                 qPrintable(shown[1].text));
        QVERIFY2(shown[1].text.contains(reason), qPrintable(shown[1].text));
        QCOMPARE(f.pty.readWritten(), QByteArray());
    }

    // The profile's name and values are shown as written, never taken for markup: in the file's
    // label, the status and the tooltip with the exact commands.
    void markupInAProfileShowsAsWritten()
    {
        const QString markup = QStringLiteral("<b>pogrubione<i>pochyłe");
        QTemporaryDir dir;
        const QString profile = saveDocument(dir, markup + QStringLiteral(".json"),
                                             settingsWith({{F::HTTPURL, "http://x.example/" + markup.toUtf8()}}));
        WindowFixture f;
        ProfileWindow w{f};
        QVERIFY(w.open(profile));
        QCOMPARE(f.pty.waitForWritten(9), QByteArray("setread\r\n"));
        f.receive(Controller().settingsDump());
        QVERIFY(w.waitForPreview());

        auto *file = w.widget<QLabel>("ProfileFile");
        QVERIFY(file->text().contains(markup));
        QCOMPARE(file->textFormat(), Qt::PlainText);
        QVERIFY(shownToolTip(file->toolTip()).startsWith(profile));
        QCOMPARE(w.widget<QLabel>("ProfileStatus")->textFormat(), Qt::PlainText);
        const QString commands = w.widget<QTableWidget>("ProfilePreview")
                                     ->item(SettingsRecord::index(F::HTTPURL), Column::ActionColumn)
                                     ->toolTip();
        QCOMPARE(shownToolTip(commands), QStringLiteral("httpurl=http://x.example/") + markup);
    }
};

QTEST_MAIN(ProfileWindowTest)
#include "tst_profilewindow.moc"
