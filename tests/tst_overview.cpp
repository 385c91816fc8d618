// "Przegląd ustawień" through its window: opened from the menu, filled by settings dumps from a
// pseudo-terminal controller, saved, compared, and once end to end on the simulator.
#include "controller.h"
#include "core/blocks.h"
#include "core/settingstext.h"
#include "overview/settingsoverviewwindow.h"
#include "simfixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using F = SettingsField;
using Column = SettingsOverviewWindow::Column;
using Kind = ScriptedDialogs::Kind;

namespace {
// fromUtf16 gets no length here, so it reads kMask up to its terminating zero.
const QString kMaskText = QString::fromUtf16(kMask);
// The tests compare this with the dialog's whole filter string, so the wording, the order and the
// ";;" separator all count.
const QString kFilter = QStringLiteral("Ustawienia VardexTools (*.json);;Wszystkie pliki (*)");

// The simulated controller's dump with some values changed.
QByteArray dumpWith(const QMap<F, QByteArray> &changes = {})
{
    const Controller controller;
    QByteArrayList fields;
    // A field's place in the dump is its enum value, so the loop must run in enum order without
    // gaps. A key present in changes wins even when its value is empty. A value must not contain
    // 0x1e, which would shift the fields after it.
    for (int i = 0; i < kSettingsFieldCount; ++i)
        fields.append(changes.value(F(i), controller.setting(F(i))));
    // The record is '*', the values joined by 0x1e, then "####" and a line end: two fields "a" and
    // "b" would give *a, 0x1e, b####.
    return '*' + fields.join('\x1e') + "####\r\n";
}

// Opens the overview as a user does, with its shortcut pressed on the main window.
SettingsOverviewWindow *openOverview(WindowDriver &f)
{
    f.window->show();
    f.window->activateWindow(); // as a click on it would, after another window had the focus
    // The shortcut acts in the active window, so the key is sent only after activation. A failure
    // gives nullptr, which callers check with QVERIFY right away, since every Overview lookup
    // dereferences the window.
    if (!QTest::qWaitForWindowActive(f.window.get()))
        return nullptr;
    QTest::keyClick(f.window->windowHandle(), Qt::Key_P, Qt::ControlModifier);
    SettingsOverviewWindow *overview = f.window->settingsOverview();
    return QTest::qWaitForWindowExposed(overview) ? overview : nullptr;
}

// A click where the window system would deliver it: at the widget's centre, through its window.
void clickThroughWindow(QWidget *widget)
{
    // The position is worked out in the top-level window's coordinates: an 80x30 button at (10,
    // 20) has its centre at (39, 14) and is clicked at (49, 34). The window must have been shown,
    // or there is no window handle to click through. Unlike a call to click(), this also depends
    // on the widget being visible and reachable at that point.
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

// A view of the window that does not own it. Nothing is cached: each call looks its widget up by
// object name. Tests keep using the same Overview after closing and reopening, so they rely on the
// main window keeping one overview window for its whole life.
struct Overview {
    SettingsOverviewWindow *window;

    template <typename T = QWidget> T *widget(const char *name) const
    {
        // Gives nullptr when no child has both this name and type T. The helpers below dereference
        // the result unchecked, so a renamed widget crashes the test instead of failing a
        // comparison.
        return window->findChild<T *>(QLatin1String(name));
    }
    QTableWidget *table() const { return widget<QTableWidget>("SettingsTable"); }
    QString cell(F field, int column) const
    {
        return table()->item(SettingsRecord::index(field), column)->text();
    }
    QString summary() const { return widget<QLabel>("CompareSummary")->text(); }
    void click(const char *name) const { clickThroughWindow(widget(name)); }
    // The rows that the comparison marks as differing, by field.
    QList<F> marked() const
    {
        QList<F> fields;
        // Covers the settings rows alone; number list rows come after them and must be checked
        // separately. Fields are returned in row order, so an expected list has to be written in
        // that order too, such as PIN, NAME, HTTPURL.
        for (int row = 0; row < kSettingsFieldCount; ++row) {
            if (table()->item(row, Column::MatchColumn)->text() == QStringLiteral("≠ różni się"))
                fields.append(F(row));
        }
        return fields;
    }
};

// What a screen reader reads out for a field's value.
QString accessibleCell(QTableWidget *table, F field)
{
    // Asks through the accessibility interface and not the item's text, so a secret masked on
    // screen but still exposed to assistive tools would be caught.
    QAccessibleTableInterface *cells = QAccessible::queryAccessibleInterface(table)->tableInterface();
    return cells->cellAt(SettingsRecord::index(field), Column::ValueColumn)->text(QAccessible::Name);
}

mode_t fileMode(const QString &fileName)
{
    // The mask keeps the permission bits plus setuid, setgid and sticky, and drops the file type.
    // A file that cannot be examined gives 0, which never equals the expected 0600.
    struct stat status {};
    return ::stat(QFile::encodeName(fileName).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}
} // namespace

// Qt Test runs the private slots in this order, and runs a test once for each row of the slot with
// the same name plus "_data". Each test builds its own fixture, so none depends on what another
// left behind.
class OverviewTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnceAndReadsThroughTheGuard();
    void tableShowsTheDumpWithSecretsMasked();
    void savedFileHoldsTheReadExactly();
    void comparisonMarksExactlyTheChangedFields();
    void refusedFileLeavesTheComparisonAsItWas_data();
    void refusedFileLeavesTheComparisonAsItWas();
    void renamedControllerDiffersInNameAndUrlOnly();
    void cellsFitAndLongValuesShowWhole();
    void readWaitsAndSaysWhenNothingCame();
    void valuesOfAnotherPortAreMarked();
};

void OverviewTest::opensOnceAndReadsThroughTheGuard()
{
    WindowFixture f;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    // The second press goes to the main window while the overview is open. The search counts its
    // descendants, so a second overview made by the shortcut would raise the count to 2.
    QTest::keyClick(f.window->windowHandle(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(f.window->findChildren<SettingsOverviewWindow *>().size(), 1);
    QCOMPARE(o.window->windowTitle(), QStringLiteral("Przegląd ustawień"));
    QCOMPARE(o.widget<QLabel>("ReadTime")->text(), QStringLiteral("Ustawień jeszcze nie odczytano."));
    QVERIFY(!o.widget("BtSave")->isEnabled());
    QVERIFY(o.table()->isColumnHidden(Column::FileValueColumn));

    // Port closed: the connect question, and No sends nothing.
    o.click("BtRead");
    // value(0) gives an empty entry when no dialog came up, so the test then fails on the
    // comparison and does not index past the end of the list.
    QCOMPARE(f.dialogs.take().value(0).text,
             QStringLiteral("Nie ustanowiono połączenia z urządzeniem, czy chcesz ustanowić połączenie?"));
    QVERIFY(!f.window->isConnected());
    // The answer is set before the click, because the question comes up and is settled while the
    // click is being handled.
    f.dialogs.answer(true);
    o.click("BtRead");
    QVERIFY(f.window->isConnected());
    // The settings, then the number list, which the saved document holds too.
    QCOMPARE(f.pty.readWritten(), QByteArray("setread\r\nnumread=1\r\n"));

    // Escape closes it, the main window goes on.
    QTest::keyClick(o.window->windowHandle(), Qt::Key_Escape);
    QVERIFY(!o.window->isVisible());
    QVERIFY(f.window->isVisible());
}

void OverviewTest::tableShowsTheDumpWithSecretsMasked()
{
    WindowFixture f;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    QVERIFY(f.openPort());
    const QByteArray gprs = R"("internet","jan","tajne")";
    // 0xb3 alone is not valid UTF-8, which forces the replacement character and the hex tooltip
    // checked below. A hex escape takes in every hex digit after it: "\xb3o" stops at the 'o', but
    // a following letter from a to f would change the byte. The line break inside VIN_DOWN must
    // neither end the record nor split the cell's text into two lines.
    f.receive(dumpWith({{F::GPRSAPN, gprs}, {F::NAME, "Kot\xb3ownia"}, {F::VIN_DOWN, "dwie\r\nlinie"}}));

    const Controller controller;
    QTableWidget *table = o.table();
    for (int row = 0; row < kSettingsFieldCount; ++row) {
        QCOMPARE(table->item(row, Column::NumberColumn)->text(), QString::number(row));
        QCOMPARE(table->item(row, Column::NameColumn)->text(), QString::fromUtf8(kSettingsFields[row].label));
    }
    QCOMPARE(o.cell(F::NAME, Column::NameColumn), QStringLiteral("Nazwa urządzenia"));
    QCOMPARE(o.cell(F::HTTPURL, Column::NameColumn), QStringLiteral("Adres URL"));
    QCOMPARE(o.cell(F::VERSION, Column::ValueColumn), QStringLiteral("Vardex3 HW 3.1 FW 2.07 (symulator)"));
    QCOMPARE(o.cell(F::INPD1DES_L, Column::ValueColumn), QStringLiteral("Drzwi zamknięte"));
    QCOMPARE(o.cell(F::HTTPURL, Column::ValueColumn), QStringLiteral("http://example.com/vardex.php?id=01"));
    QCOMPARE(o.cell(F::VIN_DOWN, Column::ValueColumn), QStringLiteral("dwie␍␊linie"));
    QCOMPARE(o.cell(F::NAME, Column::ValueColumn), QStringLiteral("Kot\uFFFDownia"));
    // The tooltip lists the bytes of the whole value, not just the bad one: K, o, t are 4b 6f 74,
    // then b3, then the five bytes of "ownia".
    QCOMPARE(table->item(SettingsRecord::index(F::NAME), Column::ValueColumn)->toolTip(),
             QStringLiteral("Bajty spoza UTF-8, szesnastkowo: 4b 6f 74 b3 6f 77 6e 69 61"));
    // Just the start is compared, since the time of the read follows it.
    QVERIFY2(o.widget<QLabel>("ReadTime")->text().startsWith(
                 QStringLiteral("Urządzenie: „Kot\uFFFDownia” (Vardex3 HW 3.1 FW 2.07 (symulator)), port %1, "
                                "odczyt z ")
                     .arg(f.pty.slavePath())),
             qPrintable(o.widget<QLabel>("ReadTime")->text()));
    QVERIFY(o.widget("StaleNote")->isHidden());

    // The code, the PIN and the GPRS password stay hidden, from screen readers too.
    QCOMPARE(o.cell(F::CODE, Column::ValueColumn), kMaskText);
    QCOMPARE(o.cell(F::PIN, Column::ValueColumn), kMaskText);
    // This field holds three quoted parts in one value. The mask replaces the third together with
    // its quotes, and the first two stay readable.
    QCOMPARE(o.cell(F::GPRSAPN, Column::ValueColumn), QStringLiteral(R"("internet","jan",)") + kMaskText);
    // Screen readers get words in place of the mask characters. The next line checks that an
    // ordinary field is still read out by its value.
    QCOMPARE(accessibleCell(table, F::PIN), QStringLiteral("wartość ukryta"));
    QCOMPARE(accessibleCell(table, F::TIME), QStringLiteral("3"));

    o.click("ShowSecrets");
    QCOMPARE(o.cell(F::CODE, Column::ValueColumn), QStringLiteral("1234"));
    QCOMPARE(o.cell(F::PIN, Column::ValueColumn), QStringLiteral("1111"));
    QCOMPARE(accessibleCell(table, F::PIN), QStringLiteral("1111"));
    QCOMPARE(o.cell(F::GPRSAPN, Column::ValueColumn), QString::fromUtf8(gprs));

    // Closed and opened again, they are hidden again.
    o.click("BtClose");
    // The tick must not outlive the window's closing, or secrets would be on screen as soon as it
    // opens again.
    QVERIFY(openOverview(f));
    QVERIFY(!o.widget<QCheckBox>("ShowSecrets")->isChecked());
    QCOMPARE(o.cell(F::PIN, Column::ValueColumn), kMaskText);
    QCOMPARE(f.dialogs.shown().size(), 0);
}

void OverviewTest::savedFileHoldsTheReadExactly()
{
    WindowFixture f;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    QVERIFY(f.openPort());
    // The bounds leave a millisecond of slack on each side of the moment the dump arrives; the
    // saved read time is checked against them below.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    // 0xc0 0xaf is an overlong encoding of '/', which UTF-8 forbids. Both bytes have to come back
    // from the file as they were, not as a slash or replacement characters.
    f.receive(dumpWith({{F::NAME, "Kot\xb3ownia"}, {F::INPD2DES_H, "\xc0\xaf"}}));
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    // A name typed without an extension gets the filter's; the dialog suggests a fresh name.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("kotlownia.json"));
    f.dialogs.chooseFile(dir.filePath(QStringLiteral("kotlownia")));
    o.click("BtSave");
    const auto asked = f.dialogs.take();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Zapisz ustawienia"));
    QCOMPARE(asked[0].text, kFilter);
    // The suggested name contains the current time, so its shape is checked and not its digits:
    // eight for the date, six for the time.
    QVERIFY2(QRegularExpression(QStringLiteral("/ustawienia-\\d{8}-\\d{6}\\.json$")).match(asked[0].prefill).hasMatch(),
             qPrintable(asked[0].prefill));
    // The file holds the code and the PIN unmasked, so its owner alone may read or write it. The
    // comparison is exact: one more permission bit fails it.
    QCOMPARE(fileMode(fileName), mode_t(0600));
    const ParsedSettings saved = loadSettingsDocument(fileName);
    QVERIFY2(saved.snapshot, qPrintable(saved.error));
    for (const SettingsFieldInfo &row : kSettingsFields)
        QCOMPARE(saved.snapshot->values.value(row.field), f.window->settings().value(row.field));
    // Compared with the literal as well, because the loop above would still pass if the window and
    // the file had both lost the byte in the same way.
    QCOMPARE(saved.snapshot->values.value(F::NAME), QByteArray("Kot\xb3ownia"));
    QVERIFY(saved.snapshot->readAt >= before && saved.snapshot->readAt <= after);
    QCOMPARE(saved.snapshot->program, QStringLiteral("VardexTools " VARDEX_VERSION));
    QCOMPARE(o.widget<QLabel>("SaveStatus")->text(),
             QStringLiteral("Zapisano ustawienia w pliku %1.").arg(fileName));
    // Only settings came: the document is of the first version, and says nothing of numbers.
    QVERIFY(!saved.snapshot->numbers);

    // The number list after them belongs to that read: saved as version 2, slot by slot.
    f.receive(formatBlock(kNumberList, {"+48600100200", "", "+48 3"}));
    const QString withNumbers = dir.filePath(QStringLiteral("numery.json"));
    f.dialogs.chooseFile(withNumbers);
    o.click("BtSave");
    // Drops the record of this save's dialog, so that entry 0 of the next take() is the cancelled
    // one.
    f.dialogs.take();
    const ParsedSettings second = loadSettingsDocument(withNumbers);
    QVERIFY2(second.snapshot, qPrintable(second.error));
    // The empty middle slot comes back as a single space. It must not be dropped, or the third
    // number would move to slot 2.
    QCOMPARE(second.snapshot->numbers, (QByteArrayList{"+48600100200", " ", "+48 3"}));

    // Cancel writes nothing; a folder that is not there is reported. The next save starts in the
    // folder of the last.
    o.click("BtSave");
    QCOMPARE(QFileInfo(f.dialogs.take().value(0).prefill).absolutePath(), dir.path());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"kotlownia.json", "numery.json"}));
    const QString nowhere = dir.filePath(QStringLiteral("brak/x.json"));
    f.dialogs.chooseFile(nowhere);
    o.click("BtSave");
    const auto shown = f.dialogs.take();
    // Two entries: the save dialog, then the error message.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].kind, Kind::Error);
    QVERIFY2(shown[1].text.startsWith(QStringLiteral("Nie można zapisać pliku ") + nowhere),
             qPrintable(shown[1].text));
    QVERIFY(!QFile::exists(nowhere));
}

void OverviewTest::comparisonMarksExactlyTheChangedFields()
{
    WindowFixture f;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    QVERIFY(f.openPort());
    f.receive(dumpWith());
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("wzorzec.json"));
    f.dialogs.chooseFile(reference);
    o.click("BtSave");

    f.receive(
        dumpWith({{F::NAME, "Pompownia"}, {F::HTTPURL, "https://example.org/v.php"}, {F::PIN, "2222"}}));
    f.dialogs.chooseFile(reference);
    o.click("BtCompare");
    // Entry 0 is the earlier save dialog, which was not taken yet, so the open dialog is entry 1.
    QCOMPARE(f.dialogs.take().value(1),
             (ScriptedDialogs::Shown{.kind = Kind::OpenFile, .title = "Porównaj z plikiem", .text = kFilter}));
    QVERIFY(!o.table()->isColumnHidden(Column::FileValueColumn));
    QVERIFY(!o.table()->isColumnHidden(Column::MatchColumn));
    QCOMPARE(o.marked(), (QList<F>{F::PIN, F::NAME, F::HTTPURL}));
    QCOMPARE(o.cell(F::NAME, Column::FileValueColumn), QStringLiteral("Kotłownia"));
    QCOMPARE(o.cell(F::NAME, Column::ValueColumn), QStringLiteral("Pompownia"));
    QCOMPARE(o.cell(F::PIN, Column::FileValueColumn), kMaskText); // a changed secret still stays hidden
    QCOMPARE(o.cell(F::TIME, Column::MatchColumn), QStringLiteral("zgodne"));
    // The total of 42 is written out in the expected texts, here and below, so a change in the
    // number of fields has to be made in them too.
    QVERIFY2(o.summary().endsWith(
                 QStringLiteral("Różne pola: 3 z 42: PIN karty SIM, Nazwa urządzenia, Adres URL.")),
             qPrintable(o.summary()));

    // A new read is compared as it arrives.
    f.receive(dumpWith());
    QCOMPARE(o.marked(), QList<F>());
    QVERIFY2(o.summary().endsWith(QStringLiteral("Różne pola: 0 z 42, ustawienia są zgodne z plikiem.")),
             qPrintable(o.summary()));
    // Comparing again on a new read must use the file already chosen, without asking for it.
    QCOMPARE(f.dialogs.shown().size(), 0);

    // With the number list: each slot a row of its own, compared with a file that holds one too
    // (a list longer by a slot differs in it), and a file without one says so.
    f.receive(formatBlock(kNumberList, {"+48111", "+48222"}));
    QVERIFY2(o.summary().endsWith(QStringLiteral("Plik nie zawiera listy numerów: numerów nie porównano.")),
             qPrintable(o.summary()));
    const QString withNumbers = dir.filePath(QStringLiteral("numery.json"));
    // The file gets two slots, +48111 and +48222, and the next read brings three. Slot 1 agrees,
    // slot 2 has another number, and slot 3 exists on the controller alone, which counts as a
    // difference: "Numer 2, Numer 3".
    f.dialogs.chooseFile(withNumbers);
    o.click("BtSave");
    f.receive(formatBlock(kNumberList, {"+48111", "+48999", "+48333"}));
    f.dialogs.chooseFile(withNumbers);
    o.click("BtCompare");
    QTableWidget *table = o.table();
    // Slot n is at row kSettingsFieldCount + n - 1, so "Numer 2" is at + 1. The count of differing
    // fields stays 0, as numbers are counted apart.
    QCOMPARE(table->rowCount(), kSettingsFieldCount + 3);
    QCOMPARE(table->item(kSettingsFieldCount + 1, Column::NameColumn)->text(), QStringLiteral("Numer 2"));
    QCOMPARE(table->item(kSettingsFieldCount + 1, Column::ValueColumn)->text(), QStringLiteral("+48999"));
    QCOMPARE(table->item(kSettingsFieldCount + 1, Column::FileValueColumn)->text(), QStringLiteral("+48222"));
    QCOMPARE(table->item(kSettingsFieldCount, Column::MatchColumn)->text(), QStringLiteral("zgodne"));
    QCOMPARE(table->item(kSettingsFieldCount + 2, Column::MatchColumn)->text(), QStringLiteral("≠ różni się"));
    QVERIFY2(o.summary().endsWith(QStringLiteral("Różne pola: 0 z 42. Różne numery: 2: Numer 2, Numer 3.")),
             qPrintable(o.summary()));
}

void OverviewTest::refusedFileLeavesTheComparisonAsItWas_data()
{
    QTest::addColumn<QByteArray>("contents");
    // The reason is looked for anywhere in the error message, so a row may give just a fragment of
    // it.
    QTest::addColumn<QString>("reason");
    QTest::addRow("malformed") << QByteArray("{\"format\": \"VardexTools-settings\", ")
                               << QStringLiteral("To nie jest plik ustawień VardexTools: błąd składni JSON");
    QTest::addRow("other version") << QByteArray(R"({"format": "VardexTools-settings", "version": 3})")
                                   << QStringLiteral(
                                          "Plik zapisano w formacie ustawień w wersji 3, a ten program "
                                          "zna tylko wersje od 1 do 2.");
    // The brackets balance, so the text is well-formed JSON and is refused for its depth, not for
    // its syntax.
    QTest::addRow("nested too deep") << QByteArray(1001, '[') + QByteArray(1001, ']')
                                     << QStringLiteral("Plik ustawień jest zagnieżdżony zbyt głęboko");
    // The three bytes of the mark must be skipped before parsing: the expected complaint is about
    // the version, which can be found only once the JSON has been read.
    QTest::addRow("byte-order mark before another format")
        << QByteArray("\xef\xbb\xbf{\"format\": \"VardexTools-settings\", \"version\": 3}")
        << QStringLiteral("w wersji 3");
}

void OverviewTest::refusedFileLeavesTheComparisonAsItWas()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    WindowFixture f;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    QVERIFY(f.openPort());
    f.receive(dumpWith());
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("dobry.json"));
    f.dialogs.chooseFile(good);
    o.click("BtSave");
    // The name is changed so that the comparison has a marked row to lose. With no differences, a
    // comparison wiped by the refused file could pass for one left alone.
    f.receive(dumpWith({{F::NAME, "Inna"}}));
    f.dialogs.chooseFile(good);
    o.click("BtCompare");
    const QString summary = o.summary();
    // Clears the save and open dialogs, so that the refused file's open dialog and its error are
    // the two entries counted below.
    f.dialogs.take();

    const QString bad = dir.filePath(QStringLiteral("zly.json"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closing flushes the contents to disk before the overview reads them.
    file.close();
    f.dialogs.chooseFile(bad);
    o.click("BtCompare");
    const auto shown = f.dialogs.take();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].kind, Kind::Error);
    QVERIFY2(shown[1].text.startsWith(QStringLiteral("Nie można porównać z plikiem %1.\n").arg(bad)),
             qPrintable(shown[1].text));
    QVERIFY2(shown[1].text.contains(reason), qPrintable(shown[1].text));
    QCOMPARE(o.summary(), summary);
    QCOMPARE(o.marked(), QList<F>{F::NAME});
}

// A technician saves a controller's settings, renames it and changes its URL on the general
// page; the comparison with the saved file shows exactly those two fields.
void OverviewTest::renamedControllerDiffersInNameAndUrlOnly()
{
    SimWindowFixture f;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    f.dialogs.answer(true); // connect when asked
    o.click("BtRead");
    // The simulator answers in its own time, so the test polls the table, for at most 5 s, before
    // it saves what was read.
    QVERIFY(QTest::qWaitFor(
        [&] { return o.cell(F::NAME, Column::ValueColumn) == QStringLiteral("Kotłownia"); }, 5000));
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("kotlownia.json"));
    f.dialogs.chooseFile(saved);
    o.click("BtSave");

    // On "Ustawienia ogólne", which reads the settings as it opens.
    f.showPage(TFormProgram::kPageGeneral);
    // Waits for the end of the settings dump that the page asked for, so the edits below start
    // after that answer and not in the middle of it.
    QVERIFY(f.waitForConsoleEnd("####\r\n"));
    f.dialogs.type(QStringLiteral("Pompownia Łąka"));
    f.click("ZmienNazwe");
    f.widget<QLineEdit>("EdURL")->setText(QStringLiteral("https://example.org/v.php?n=2"));
    f.click("UstawURL");
    // One OK for each command, name and URL. Both must have been accepted before the settings are
    // read back.
    QVERIFY(f.waitForConsoleEnd("OK\r\nOK\r\n"));

    o.click("BtRead");
    QVERIFY(QTest::qWaitFor(
        [&] { return o.cell(F::NAME, Column::ValueColumn) == QStringLiteral("Pompownia Łąka"); }, 5000));
    f.dialogs.chooseFile(saved);
    o.click("BtCompare");
    QCOMPARE(o.marked(), (QList<F>{F::NAME, F::HTTPURL}));
    // The connect, file and name dialogs are expected here, so errors are counted and not dialogs
    // in general.
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
}

// Every column is wide enough for its texts, the marks in bold included; a value cut short by its
// column shows whole, as plain text, where the pointer rests; an empty secret shows as empty.
void OverviewTest::cellsFitAndLongValuesShowWhole()
{
    WindowFixture f;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    QVERIFY(f.openPort());
    // The tags show whether the tooltip treats the address as rich text, and the 150 letters make
    // it too long for its column.
    const QByteArray url = "http://example.com/<b>vardex</b>.php?id=" + QByteArray(150, 'x');
    // The blank PIN is in both dumps, so the URL is the sole difference.
    f.receive(dumpWith({{F::PIN, " "}}));
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("wzorzec.json"));
    f.dialogs.chooseFile(reference);
    o.click("BtSave");
    f.receive(dumpWith({{F::HTTPURL, url}, {F::PIN, " "}}));
    f.dialogs.chooseFile(reference);
    o.click("BtCompare");
    QCOMPARE(o.marked(), QList<F>{F::HTTPURL});

    QTableWidget *table = o.table();
    // The value columns are left out: their texts may be cut, which is what the tooltips are for.
    for (int column : {int(Column::NumberColumn), int(Column::NameColumn), int(Column::MatchColumn)}) {
        for (int row = 0; row < kSettingsFieldCount; ++row) {
            const QTableWidgetItem *item = table->item(row, column);
            // Measured in the item's own font, because a bold mark is wider than the same text in
            // the table's normal font.
            const int needed = QFontMetrics(item->font()).horizontalAdvance(item->text());
            QVERIFY2(table->visualItemRect(item).width() > needed,
                     qPrintable(QStringLiteral("column %1, row %2: %3").arg(column).arg(row).arg(item->text())));
        }
    }
    // A mask here would suggest that a PIN is set.
    QCOMPARE(o.cell(F::PIN, Column::ValueColumn), QStringLiteral(" "));
    QCOMPARE(accessibleCell(table, F::PIN), QStringLiteral(" "));

    const auto toolTipAt = [&](F field) -> QString {
        QToolTip::hideText();
        // Hiding may take effect with a delay, and a tooltip left from the previous call would
        // pass for the new one. The text returned on failure matches neither expected result.
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
            return QStringLiteral("(the last tooltip stayed)");
        QTableWidgetItem *item = table->item(SettingsRecord::index(field), Column::ValueColumn);
        table->scrollToItem(item); // as the wheel would
        // Taken after scrolling, which moves the item within the viewport.
        const QRect rect = table->visualItemRect(item);
        QWindow *window = o.window->windowHandle();
        const QPoint at = table->viewport()->mapTo(o.window, rect.center());
        // Stops one pixel away first, so the second event is a real movement even if the pointer
        // already rested on the target.
        QTest::mouseMove(window, at + QPoint(1, 0));
        QTest::mouseMove(window, at);
        // An empty string means that no tooltip appeared within 2 s, so the check of TIME waits
        // out that whole time.
        return QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000) ? QToolTip::text() : QString();
    };
    // The expected text has its tags escaped, so they show as typed, and its white space
    // preserved.
    QCOMPARE(toolTipAt(F::HTTPURL), Qt::convertFromPlainText(QString::fromUtf8(url), Qt::WhiteSpacePre));
    QCOMPARE(toolTipAt(F::TIME), QString()); // whole in its cell already
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
}

void OverviewTest::readWaitsAndSaysWhenNothingCame()
{
    WindowFixture f;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    QVERIFY(f.openPort());
    auto *state = o.widget<QLabel>("ReadState");
    o.click("BtRead");
    QCOMPARE(f.pty.readWritten(), QByteArray("setread\r\nnumread=1\r\n"));
    QCOMPARE(state->text(), QStringLiteral("Czekam na odpowiedź urządzenia…"));
    // Nothing answers on the pseudo-terminal, so the window's own 5 s limit must run out. The 8 s
    // here leave room for that; a wait under 5 s would always fail.
    QVERIFY(QTest::qWaitFor([&] { return state->text() != QStringLiteral("Czekam na odpowiedź urządzenia…"); },
                            8000));
    QCOMPARE(state->text(), QStringLiteral("Urządzenie nie przysłało ustawień w ciągu 5 s."));

    // The answer, late or not, clears the notice.
    o.click("BtRead");
    f.receive(dumpWith());
    QCOMPARE(state->text(), QString());
    QCOMPARE(o.cell(F::NAME, Column::ValueColumn), QStringLiteral("Kotłownia"));
}

// Values read from one controller, then another port opened: they are marked as another
// connection's until the second controller is read.
void OverviewTest::valuesOfAnotherPortAreMarked()
{
    SimWindowFixture f;
    SimProcess second;
    const Overview o{openOverview(f)};
    QVERIFY(o.window);
    f.dialogs.answer(true);
    o.click("BtRead");
    QVERIFY(QTest::qWaitFor(
        [&] { return o.cell(F::NAME, Column::ValueColumn) == QStringLiteral("Kotłownia"); }, 5000));
    auto *note = o.widget<QLabel>("StaleNote");
    const int nameRow = SettingsRecord::index(F::NAME);
    // The normal brush is remembered and compared later, so the test does not depend on a
    // particular colour or palette.
    const QBrush current = o.table()->item(nameRow, Column::ValueColumn)->foreground();
    QVERIFY(note->isHidden());

    // The port is open at this point, so the button closes it.
    f.click("OpenComBtn");
    QCOMPARE(note->text(), QStringLiteral("Port %1 jest zamknięty: te wartości pochodzą z zakończonego połączenia "
                                          "i mogą być nieaktualne.")
                               .arg(f.sim.devicePath()));
    f.widget<QComboBox>("ComBox")->setEditText(second.devicePath());
    QVERIFY(f.openPort());
    // Opening the second port sends no new values to the table, so the note stays and now names
    // both ports.
    QVERIFY(!note->isHidden());
    QCOMPARE(note->text(), QStringLiteral("Te wartości odczytano przez port %1, a teraz otwarty jest port %2: mogą "
                                          "należeć do innego urządzenia. Odczytaj je ponownie.")
                               .arg(f.sim.devicePath(), second.devicePath()));
    QVERIFY(o.table()->item(nameRow, Column::ValueColumn)->foreground() != current);

    // The second controller renamed from the console, the overview opened again and read.
    o.click("BtClose");
    // The window manager activates the main window as the overview goes (offscreen does not).
    f.window->activateWindow();
    // The typing below and the shortcut in openOverview both need the main window active.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // The new name differs from the one still in the table, so the wait after BtRead cannot be
    // satisfied by the first controller's values.
    f.type("ComboBox", QStringLiteral("name=Hydrofornia\n"));
    QVERIFY(f.waitForConsoleEnd("OK\r\n"));
    QVERIFY(openOverview(f));
    // Closing and reopening must not make the old values look current; a read from the second
    // controller does that.
    QVERIFY(!note->isHidden());
    o.click("BtRead");
    QVERIFY(QTest::qWaitFor(
        [&] { return o.cell(F::NAME, Column::ValueColumn) == QStringLiteral("Hydrofornia"); }, 5000));
    QVERIFY(note->isHidden());
    QCOMPARE(o.table()->item(nameRow, Column::ValueColumn)->foreground(), current);
    QVERIFY2(o.widget<QLabel>("ReadTime")->text().startsWith(
                 QStringLiteral("Urządzenie: „Hydrofornia” (Vardex3 HW 3.1 FW 2.07 (symulator)), port %1, ")
                     .arg(second.devicePath())),
             qPrintable(o.widget<QLabel>("ReadTime")->text()));
    // Nothing was taken from the list during the test, so it covers every dialog since the start,
    // the second port's opening included.
    QCOMPARE(f.dialogs.shown().size(), 1); // the connect question at the start
}

// The Q_OBJECT class is defined in this source file and not in a header, so its moc output has to
// be included here, after the class.
QTEST_MAIN(OverviewTest)
#include "tst_overview.moc"
