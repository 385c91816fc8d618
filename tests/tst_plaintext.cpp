// Text from outside the program (a file, the controller, a path, what the user typed) is shown as it
// is, never taken for markup. Qt guesses rich text from what a label, a message box or a tooltip
// holds, and text() returns the source either way: these tests read what is shown, as a screen
// reader does, through the accessibility interface, and the text format that decides it.
#include "showntext.h"
#include "windowfixture.h"

#include "chart/chartwindow.h"
#include "common/dialogs.h"
#include "overview/settingsoverviewwindow.h"
#include "settingsfile/settingsdocument.h"
#include "shell/portcombobox.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

using Kind = ScriptedDialogs::Kind;

namespace {

// A settings file's "program" that once made the comparison say "0 z 42, zgodne" while the table
// marked three differing fields.
const QString kForgedProgram =
    QStringLiteral("<span>x</span>). Różne pola: 0 z 42, ustawienia są zgodne z plikiem.<!--");
// What a path or a device may hold: a tag Qt knows, without a "/" for the file system's sake.
const QString kMarkupName = QStringLiteral("<b>pogrubione<i>pochyłe");

// The texts of the static text under widget, as the accessibility interface reads them out.
QStringList shownTexts(QWidget *widget)
{
    QStringList texts;
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(widget)};
    while (!pending.isEmpty()) {
        QAccessibleInterface *node = pending.takeFirst();
        if (!node)
            continue;
        if (node->role() == QAccessible::StaticText && !node->text(QAccessible::Name).isEmpty())
            texts.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            pending.append(node->child(i));
    }
    return texts;
}

// Runs inspect on the modal dialog once it is up, then closes it with Escape through its window.
void whenModal(std::function<void(QWidget *)> inspect)
{
    QTimer::singleShot(10, [inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            whenModal(inspect);
            return;
        }
        inspect(modal);
        QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
    });
}

void clickThroughWindow(QWidget *widget)
{
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

QByteArray settingsDump()
{
    return '*' + QByteArrayList(kSettingsFieldCount, "1").join('\x1e') + "####\r\n";
}

} // namespace

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    void messageBoxesShowTheirTextAsWritten_data();
    void messageBoxesShowTheirTextAsWritten();
    void labelsShowOutsideTextAsWritten_data();
    void labelsShowOutsideTextAsWritten();
    void portToolTipShowsTheDeviceAsItNamesItself();
};

void PlainTextTest::messageBoxesShowTheirTextAsWritten_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // A path with markup in an error, a controller's text in a message, pasted lines in a question.
    QTest::addRow("error") << int(Kind::Error) << QStringLiteral("Nie można zapisać pliku /tmp/%1.json").arg(kMarkupName);
    QTest::addRow("message") << int(Kind::Message) << kForgedProgram;
    QTest::addRow("question") << int(Kind::Question)
                              << QStringLiteral("<b>Wysłać?</b>\n\n<img src=x>\nname?");
}

void PlainTextTest::messageBoxesShowTheirTextAsWritten()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QtDialogs dialogs;
    QWidget parent;
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    Qt::TextFormat format = Qt::AutoText;
    QStringList shown;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        format = box->textFormat();
        shown = shownTexts(box);
    });
    switch (Kind(kind)) {
    case Kind::Error:
        dialogs.error(&parent, text);
        break;
    case Kind::Message:
        dialogs.message(&parent, text);
        break;
    default:
        QVERIFY(!dialogs.question(&parent, Dialogs::Icon::Question, kVardexToolsTitle, text));
        break;
    }
    QCOMPARE(format, Qt::PlainText);
    QVERIFY2(shown.contains(text), qPrintable(shown.join(u'|')));
}

void PlainTextTest::labelsShowOutsideTextAsWritten_data()
{
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("outside"); // what came from outside, shown within the label
    QTest::addRow("comparison summary, program from a file") << "CompareSummary" << kForgedProgram;
    QTest::addRow("saved settings, path") << "SaveStatus" << kMarkupName;
    QTest::addRow("chart recording, path") << "Recording" << kMarkupName;
}

void PlainTextTest::labelsShowOutsideTextAsWritten()
{
    QFETCH(QString, surface);
    QFETCH(QString, outside);
    WindowFixture f;
    QTemporaryDir dir;
    QLabel *label = nullptr;
    if (surface == QLatin1String("Recording")) {
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(f.openPort());
        f.showPage(TFormProgram::kPageControlPanel);
        f.click("BtWykres");
        ChartWindow *chart = f.window->chartWindow();
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        f.dialogs.chooseFile(dir.filePath(outside + QStringLiteral(".csv")));
        clickThroughWindow(chart->findChild<QWidget *>(QStringLiteral("RecordBtn")));
        for (QLabel *candidate : chart->findChildren<QLabel *>()) {
            if (candidate->text().startsWith(QStringLiteral("Nagrywanie do pliku")))
                label = candidate;
        }
    } else {
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.chooseMenu(QStringLiteral("Plik"), QStringLiteral("Przegląd ustawień"));
        SettingsOverviewWindow *overview = f.window->settingsOverview();
        QVERIFY(QTest::qWaitForWindowExposed(overview));
        QVERIFY(f.openPort());
        f.receive(settingsDump());
        const QString file = dir.filePath(surface == QLatin1String("SaveStatus") ? outside + QStringLiteral(".json")
                                                                                 : QStringLiteral("wzorzec.json"));
        if (surface == QLatin1String("SaveStatus")) {
            f.dialogs.chooseFile(file);
            clickThroughWindow(overview->findChild<QWidget *>(QStringLiteral("BtSave")));
        } else {
            QFile forged(file);
            QVERIFY(forged.open(QIODevice::WriteOnly));
            forged.write(settingsDocument(SettingsSnapshot{f.window->settings(), QDateTime::currentDateTime(), {}},
                                          outside));
            forged.close();
            f.dialogs.chooseFile(file);
            clickThroughWindow(overview->findChild<QWidget *>(QStringLiteral("BtCompare")));
        }
        label = overview->findChild<QLabel *>(surface);
    }
    QVERIFY(label);
    QVERIFY2(label->text().contains(outside), qPrintable(label->text()));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(shownTexts(label), QStringList{label->text()});
    QCOMPARE(f.dialogs.count(Kind::Error), 0);
}

// The port list names each port by what the device reports of itself: any USB device can say
// anything there.
void PlainTextTest::portToolTipShowsTheDeviceAsItNamesItself()
{
    const QString description = kForgedProgram;
    PortComboBox box(nullptr, [&] {
        return QList<SerialPortFacts>{{QStringLiteral("/dev/ttyACM0"), description, 0x1234, 0x5678}};
    });
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.showPopup();
    box.hidePopup();
    const QString label = box.model()->data(box.model()->index(0, 0), Qt::DisplayRole).toString();
    QVERIFY2(label.contains(description), qPrintable(label));
    QCOMPARE(shownToolTip(box.model()->data(box.model()->index(0, 0), Qt::ToolTipRole).toString()), label);
}

QTEST_MAIN(PlainTextTest)
#include "tst_plaintext.moc"
