// The program as a desktop sees it: the port box's list of serial ports, the licence list of the
// About window, and Qt's own Polish texts.
#include "windowfixture.h"

#include "shell/aboutwindow.h"
#include "shell/portcombobox.h"
#include "shell/qttranslation.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QtCharts/qtchartsversion.h>
#include <QtSerialPort/qtserialportversion.h>

// Checks what a user of the desktop meets: port labels and their order, the port box under real
// key presses, the licence text and the captions of Qt's standard buttons. The ports mostly come
// in as plain values or through a callable handed to the box, so only the test of the whole window
// sees the machine's own ports. The box tests share three helpers and need them in order: the
// window must be active before keys are pressed, and the list is opened before its rows are read
// back.
Q_DECLARE_METATYPE(SerialPortFacts)

namespace {
// Reads the display role because itemText() gives the edit role in an editable box. The two differ
// here: a row shows "/dev/ttyUSB3 – FT232R USB UART (USB 0403:6001)", but choosing it enters only
// the path.
QStringList displayed(const QComboBox &box)
{
    QStringList rows;
    for (int row = 0; row < box.count(); ++row)
        rows.append(box.itemData(row, Qt::DisplayRole).toString());
    return rows;
}

// Showing and activating a window are only requests to the window system, and until it is active
// none of its widgets has the focus. A failed QVERIFY leaves this helper alone: the test is marked
// as failed, but its caller runs on.
void showActive(QWidget &widget)
{
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
}

// Alt+Down in the box, as the keyboard opens its list.
void openList(QComboBox &box)
{
    // A click on the line edit gives the focus to the box, which is the line edit's focus proxy.
    // The key press after it names no widget, so the focus has to be right first.
    if (!box.hasFocus())
        WindowDriver::click(box.lineEdit());
    WindowDriver::press(Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(box.view()->isVisible());
}
} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row.
class DesktopTest : public QObject {
    Q_OBJECT
private slots:
    void portListEntries_data();
    void portListEntries();
    void portBoxListsPortsAfreshAndKeepsText();
    void portBoxWithoutPortsSaysSo();
    void windowPortBoxKeepsDevice();
    void licenceListNamesBuildVersions();
    void qtDialogButtons_data();
    void qtDialogButtons();
};

// USB ids print as four lowercase hex digits, zeros kept: 0x0483 gives "0483" and 0x1a86 gives
// "1a86". With a description they stand in brackets after it, without one they take its place.
void DesktopTest::portListEntries_data()
{
    QTest::addColumn<QList<SerialPortFacts>>("ports");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("paths");

    QTest::addRow("description and USB ids")
        << QList<SerialPortFacts>{{"/dev/ttyACM0", "Vardex Controller", 0x0483, 0x5740}}
        << QStringList{"/dev/ttyACM0 – Vardex Controller (USB 0483:5740)"} << QStringList{"/dev/ttyACM0"};
    QTest::addRow("USB ids only") << QList<SerialPortFacts>{{"/dev/ttyUSB0", "", 0x1a86, 0x7523}}
                                  << QStringList{"/dev/ttyUSB0 – USB 1a86:7523"} << QStringList{"/dev/ttyUSB0"};
    // A description of blanks counts as none, so the label is the bare path with no dash after it.
    QTest::addRow("nothing known, blank description")
        << QList<SerialPortFacts>{{"/dev/ttyS0", "  ", std::nullopt, std::nullopt}} << QStringList{"/dev/ttyS0"}
        << QStringList{"/dev/ttyS0"};
    // Half a pair of ids is not shown: 10c4 without a product id is left out and the description
    // stays.
    QTest::addRow("vendor without product")
        << QList<SerialPortFacts>{{"/dev/ttyUSB1", "CP2102", 0x10c4, std::nullopt}}
        << QStringList{"/dev/ttyUSB1 – CP2102"} << QStringList{"/dev/ttyUSB1"};
    // Numbers in the paths compare as numbers: ttyACM2 comes before ttyACM10, while a plain text
    // comparison would put "10" first. The order of the input does not matter.
    QTest::addRow("natural order of paths")
        << QList<SerialPortFacts>{{"/dev/ttyUSB0", "", {}, {}},
                                  {"/dev/ttyACM10", "", {}, {}},
                                  {"/dev/ttyACM2", "", {}, {}},
                                  {"/dev/ttyACM0", "", {}, {}}}
        << QStringList{"/dev/ttyACM0", "/dev/ttyACM2", "/dev/ttyACM10", "/dev/ttyUSB0"}
        << QStringList{"/dev/ttyACM0", "/dev/ttyACM2", "/dev/ttyACM10", "/dev/ttyUSB0"};
    QTest::addRow("no ports") << QList<SerialPortFacts>{} << QStringList{} << QStringList{};
}

void DesktopTest::portListEntries()
{
    QFETCH(QList<SerialPortFacts>, ports);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, paths);
    QStringList gotLabels;
    QStringList gotPaths;
    // The leading :: is needed: inside the class the plain name finds this test slot, not the free
    // function.
    for (const PortListEntry &entry : ::portListEntries(ports)) {
        gotLabels.append(entry.label);
        gotPaths.append(entry.path);
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotPaths, paths);
}

void DesktopTest::portBoxListsPortsAfreshAndKeepsText()
{
    // The lambda holds this list by reference, so a port appended later is there the next time the
    // box asks.
    QList<SerialPortFacts> present{{"/dev/ttyACM0", "Vardex Controller", 0x0483, 0x5740}};
    PortComboBox box(nullptr, [&] { return present; });
    // Watches the model while the box refills it, and turns a broken insert, removal or index into
    // a test failure.
    QAbstractItemModelTester tester(box.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    box.setEditText(QStringLiteral("/dev/ttyUSB3"));
    showActive(box);

    openList(box);
    QCOMPARE(displayed(box), QStringList{"/dev/ttyACM0 – Vardex Controller (USB 0483:5740)"});
    // A QComboBox makes its first row current when rows come into an empty box, which would
    // overwrite the typed path. The text has to outlive the filling.
    QCOMPARE(box.currentText(), QStringLiteral("/dev/ttyUSB3"));
    WindowDriver::press(Qt::Key_Escape);
    QTRY_VERIFY(!box.view()->isVisible());

    // An adapter plugged in since the list was last open shows up, and being the port in the box,
    // it is the highlighted entry.
    present.append({"/dev/ttyUSB3", "FT232R USB UART", 0x0403, 0x6001});
    openList(box);
    // Two rows, not three: opening the list replaces the old rows instead of adding to them.
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.itemData(1, Qt::DisplayRole).toString(),
             QStringLiteral("/dev/ttyUSB3 – FT232R USB UART (USB 0403:6001)"));
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(box.currentText(), QStringLiteral("/dev/ttyUSB3"));
    // The labels are longer than the box is wide, and show whole.
    QVERIFY(box.view()->viewport()->width() >= box.view()->sizeHintForColumn(0));

    // Choosing a port puts its path, and only its path, in the box.
    WindowDriver::press(Qt::Key_Up);
    // Up went from row 1 to row 0, so Return takes /dev/ttyACM0.
    WindowDriver::press(Qt::Key_Return);
    QTRY_VERIFY(!box.view()->isVisible());
    QCOMPARE(box.currentText(), QStringLiteral("/dev/ttyACM0"));

    // The box still takes any path typed by hand.
    WindowDriver::type(&box, QStringLiteral("/dev/ttyS9"));
    QCOMPARE(box.currentText(), QStringLiteral("/dev/ttyS9"));
    openList(box);
    QCOMPARE(box.currentText(), QStringLiteral("/dev/ttyS9"));
    // No listed port has this path, so no row is current, and the typed text stays all the same.
    QCOMPARE(box.currentIndex(), -1);
}

void DesktopTest::portBoxWithoutPortsSaysSo()
{
    PortComboBox box(nullptr, [] { return QList<SerialPortFacts>{}; });
    box.setEditText(QStringLiteral("/dev/ttyACM0"));
    showActive(box);
    openList(box);
    QCOMPARE(displayed(box), QStringList{PortComboBox::noPortsText()});
    // The row is only a notice. Being disabled, it cannot be chosen and so cannot put its text in
    // the box as a device path.
    QVERIFY(!box.model()->flags(box.model()->index(0, 0)).testFlag(Qt::ItemIsEnabled));
    QCOMPARE(box.currentText(), QStringLiteral("/dev/ttyACM0"));
}

void DesktopTest::windowPortBoxKeepsDevice()
{
    // The ports present on this machine, whatever they are, do not replace the device named at start.
    WindowFixture f;
    auto *box = f.widget<PortComboBox>("ComBox");
    QVERIFY(box);
    openList(*box);
    f.press(Qt::Key_Escape);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentText(), f.pty.slavePath());
    // The kept text is still a path that opens, not just one that looks right.
    QVERIFY(f.openPort());
}

void DesktopTest::licenceListNamesBuildVersions()
{
    const QString text = TFormLicencje::licenceText();
    // The space after the version ends it, so that 6.4.2 is not found inside 6.4.20.
    QVERIFY2(text.contains(QStringLiteral("Qt %1 ").arg(QT_VERSION_STR)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Qt SerialPort %1").arg(QTSERIALPORT_VERSION_STR)), qPrintable(text));
    QVERIFY2(text.contains(
                 QStringLiteral("Qt Charts %1\n%2\nLicencja: GNU GPL v3")
                     .arg(QTCHARTS_VERSION_STR, QStringLiteral("The Qt Company Ltd and other contributors"))),
             qPrintable(text));
    // The program's own entry has to come first, hence startsWith.
    QVERIFY2(text.startsWith(QStringLiteral("VardexTools %1\nVardex Systems\nLicencja: GNU GPL v3 lub nowsza")
                                 .arg(QStringLiteral(VARDEX_VERSION))),
             qPrintable(text));
#if defined(__GNUC__) && !defined(__clang__)
    // Clang defines __GNUC__ as well, with the version of a GCC that it imitates, so this part is
    // for GCC alone.
    const QString gcc = QStringLiteral("%1.%2.%3").arg(__GNUC__).arg(__GNUC_MINOR__).arg(__GNUC_PATCHLEVEL__);
    QVERIFY2(text.contains(QStringLiteral("libstdc++")) && text.contains(gcc), qPrintable(text));
#endif
    // Entries apart by an empty line: a name, maybe a credit line, then the licence.
    const QStringList entries = text.split(QStringLiteral("\n\n"));
    QVERIFY(entries.size() >= 3);
    for (const QString &entry : entries) {
        const QStringList lines = entry.split(u'\n');
        QVERIFY2(lines.size() == 2 || lines.size() == 3, qPrintable(entry));
        // Three line ends in a row would leave an empty first line in the next entry, and one at
        // the very end an empty last line.
        QVERIFY2(!lines.contains(QString()), qPrintable(entry));
        QVERIFY2(!lines.first().startsWith(QStringLiteral("Licencja: ")), qPrintable(entry));
        QVERIFY2(lines.last().startsWith(QStringLiteral("Licencja: ")), qPrintable(entry));
    }
}

void DesktopTest::qtDialogButtons_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("captions");
    QTest::addRow("Polish translation installed") << true << QStringList{"Tak", "Nie", "Anuluj"};
    QTest::addRow("translation missing") << false << QStringList{"Yes", "No", "Cancel"};
}

void DesktopTest::qtDialogButtons()
{
    QFETCH(bool, installed);
    QFETCH(QStringList, captions);
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without Qt's file only the Polish row is skipped; the English one still runs.
    if (installed && !QFile::exists(qtFolder + QStringLiteral("/qtbase_pl.qm")))
        QSKIP("Qt's Polish translation (qt6-translations-l10n) is not installed");
    QTemporaryDir empty;
    // The temporary folder holds no translation, so the call has to report false and leave the
    // captions in English.
    QCOMPARE(installPolishQtTranslation(*qApp, installed ? QString() : empty.path()), installed);

    // Built after the translator is installed, because the buttons get their texts when they are
    // made. The box is never shown.
    QMessageBox box(QMessageBox::Question, QStringLiteral("VardexTools"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QStringList shown;
    for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        shown.append(box.button(button)->text().remove(u'&'));
    // Runs before the comparison, which returns from the test on failure. A translator left behind
    // would give the next row "Tak" where it expects "Yes". Deleting a QTranslator also takes it
    // out of the application.
    qDeleteAll(qApp->findChildren<QTranslator *>());
    QCOMPARE(shown, captions);
}

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
