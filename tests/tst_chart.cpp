// "Wykres odczytów" in the program: status blocks from a pseudo-terminal controller become samples
// and lines, the CSV recording holds what arrived, and the window opens beside the main window
// without changing it. Clicks and keys go to the top-level windows, as the window system sends them.
#include "windowfixture.h"

#include "chart/chartwindow.h"
#include "chart/readingchartview.h"
#include "chart/readingssession.h"
#include "core/blocks.h"
#include "core/settingsrecord.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QWheelEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>

using Kind = ScriptedDialogs::Kind;

namespace {

// Positions of fields in the status block; the same numbers index a sample's values and name a
// reading to the chart's panes.
constexpr int kVin = 5;
constexpr int kDs1 = 12;
constexpr int kDs3 = 14;

// Every field gets its own number, 100 for field 0 and 105 for field 5, so two fields that change
// places are noticed. The given values then replace some of them; their positions must be below
// the block's field count.
QList<QByteArray> statusFields(std::initializer_list<std::pair<int, QByteArray>> values = {})
{
    QList<QByteArray> fields;
    for (int i = 0; i < kStatusBlock.fieldCount; ++i)
        fields.append(QByteArray::number(100 + i));
    for (const auto &[field, text] : values)
        fields[field] = text;
    return fields;
}

// A click where the user makes it: on the top-level window, over the widget's middle.
void clickOn(QWidget *widget)
{
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

// Goes to the given window, not to the one that has the keyboard as WindowDriver::press() does.
// Inside it the focus widget gets the key, so tests set the focus first.
void press(QWidget *top, Qt::Key key)
{
    QTest::keyClick(top->windowHandle(), key);
}

struct ChartFixture : WindowFixture {
    QTemporaryDir dir;

    ChartWindow *chart() const { return window->chartWindow(); }
    ReadingsSession &readings() const { return window->readings(); }
    template <typename T = QWidget> T *chartWidget(const QString &name) const
    {
        return chart()->findChild<T *>(name);
    }

    // The main window on screen with the port open, and the chart opened from its button.
    bool openChart()
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || !openPort())
            return false;
        // The chart's button must be on screen before clickOn(), which does not check that it is.
        showPage(TFormProgram::kPageControlPanel);
        (void)pty.readWritten(); // the page's own requests
        clickOn(widget("BtWykres"));
        return QTest::qWaitForWindowExposed(chart());
    }

    // Returns after the console has grown by the whole block, so tests look at the history
    // straight after it.
    void receiveStatus(const QList<QByteArray> &fields) { receive(formatBlock(kStatusBlock, fields)); }

    // Starts recording into a file of the test's folder through "Nagrywaj do pliku…".
    QString startRecording()
    {
        const QString name = dir.filePath(QStringLiteral("odczyty.csv"));
        // Queued before the click, because the save dialog asks for its name while the click is
        // being handled.
        dialogs.chooseFile(name);
        clickOn(chartWidget("RecordBtn"));
        return name;
    }
};

QByteArrayList fileLines(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file that ends in a line break gives an empty last piece: "a\nb\n" splits into "a", "b"
    // and "". An empty file gives one empty piece and so ends up as no lines. A "\r" before the
    // break stays on its line.
    QByteArrayList lines = file.readAll().split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A row as recorded: its time must be an ISO 8601 time with an offset, within the bounds; the
// rest must be the fields as the controller sent them, and where they came from.
void compareRow(const QByteArray &line, const QList<QByteArray> &fields, const QByteArray &source,
                const QDateTime &notBefore, const QDateTime &notAfter)
{
    const qsizetype comma = line.indexOf(',');
    const QByteArray stamp = line.first(comma);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z)$)"))
                 .match(QString::fromLatin1(stamp))
                 .hasMatch(),
             stamp.constData());
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(stamp), Qt::ISODateWithMs);
    QVERIFY(time >= notBefore.addMSecs(-1) && time <= notAfter.addMSecs(1));
    QCOMPARE(line.sliced(comma + 1), fields.join(',') + ',' + source + '\r');
}

// The settings dump of a controller with this name and version.
QByteArray settingsDump(const QByteArray &name, const QByteArray &version)
{
    QList<QByteArray> fields(kSettingsFieldCount, "0");
    fields[int(SettingsField::NAME)] = name;
    fields[int(SettingsField::VERSION)] = version;
    return formatBlock(kSettingsDump, fields);
}

// A wheel turn over a point of a widget, delivered to its top-level window.
void turnWheel(QWidget *widget, QPoint at, int steps)
{
    QWidget *top = widget->window();
    const QPointF local = widget->mapTo(top, at);
    QWheelEvent wheel(local, top->mapToGlobal(local), {}, QPoint(0, steps * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(top->windowHandle(), &wheel);
}

// Where a time is drawn across a pane, in the pane's coordinates.
double xOfTime(const ReadingChartView *pane, const TimeWindow &window, qint64 msecs)
{
    const QRectF area = pane->plotRect();
    return area.left() + double(msecs - window.from()) / double(window.span()) * area.width();
}

} // namespace

class ChartTest : public QObject {
    Q_OBJECT
private slots:
    void statusBlocksBecomeSamplesWithGaps();
    void readingsAreNamedAsInTheGrid();
    void openedFromButtonAndMenuAsOneWindowBesideTheMainWindow();
    void keyboardTicksReadingsAndMovesTheTimeWindow();
    void recordingWritesEveryBlockUntilStopped();
    void recordingKeepsEveryRowWhenTheDeviceVanishes();
    void recordingCancelledOrUnwritableRecordsNothing();
    void chartSavedAsPng();
    void aDisconnectBreaksEveryLineAndIsMarked();
    void chartAndRecordingNameTheControllerAndPort();
    void panesLineUpWithTicksOnRoundValuesAndTimes();
    void zoomFollowsThePointerAndTheRangeBoxFollowsTheZoom();
    void focusedPaneTakesTheKeysAndShowsIt();
    void recordingShowsInTheMainWindowUntilItStops();
    void saveDialogsSuggestANameAndAddTheExtension();
    void linesAreDrawnWhereTheAxesPlaceTheirValues();
};

void ChartTest::statusBlocksBecomeSamplesWithGaps()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    f.receiveStatus(statusFields({{kVin, "12.30"}, {kDs1, "21.5"}}));
    f.receiveStatus(statusFields({{kVin, "abc"}, {kDs1, "21.6"}}));
    f.receiveStatus(statusFields({{kVin, "12.5"}, {kDs1, " "}}));

    const ReadingHistory &history = f.readings().history();
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.at(0).values[kVin], 12.3f);
    QVERIFY(std::isnan(history.at(1).values[kVin]));
    QVERIFY(std::isnan(history.at(2).values[kDs1]));
    // The grid keeps showing the texts as they came.
    QCOMPARE(f.widget<QTableWidget>("StringGrid1")->item(6, 1)->text(), QStringLiteral("12.5"));

    const auto t = [&](int i) { return double(history.at(i).msecsSinceEpoch); };
    const QList<QList<QPointF>> vin{{{t(0), 12.3f}}, {{t(2), 12.5}}};
    QTRY_COMPARE(f.chart()->pane(ReadingKind::Analog)->drawnPieces(kVin), vin);
    const QList<QList<QPointF>> ds1{{{t(0), 21.5}, {t(1), 21.6f}}};
    QCOMPARE(f.chart()->pane(ReadingKind::Temperature)->drawnPieces(kDs1), ds1);
    QVERIFY(f.dialogs.shown().isEmpty());
    QCOMPARE(f.pty.readWritten(), QByteArray()); // the chart sends nothing
}

void ChartTest::readingsAreNamedAsInTheGrid()
{
    ChartFixture f;
    // The grid's labels as shown, down column 0, then 2, then 4, skipping "--" and the header row:
    // the fields in order, named as the chart names them.
    const auto *grid = f.widget<QTableWidget>("StringGrid1");
    QStringList gridLabels;
    for (int column : {0, 2, 4}) {
        // Row 0 is the header, so in the first column field n stands in row n + 1: Vin, field 5,
        // is in row 6. Each label's value is in the column to its right.
        for (int row = 1; row < grid->rowCount(); ++row) {
            if (grid->item(row, column)->text() != QStringLiteral("--"))
                gridLabels.append(grid->item(row, column)->text());
        }
    }
    QStringList chartLabels;
    for (int reading = 0; reading < kReadingCount; ++reading)
        chartLabels.append(readingLabel(reading));
    QCOMPARE(chartLabels, gridLabels);

    const auto *list = f.chartWidget<QListWidget>("ReadingList");
    QStringList listed;
    for (int row = 0; row < list->count(); ++row) {
        // Rows that cannot be ticked are not readings and are left out.
        if (list->item(row)->flags() & Qt::ItemIsUserCheckable)
            listed.append(list->item(row)->text());
    }
    // The list may have its own order, so only the names are compared here. The grid's order was
    // already checked above, so sorting gridLabels now loses nothing.
    std::sort(listed.begin(), listed.end());
    std::sort(gridLabels.begin(), gridLabels.end());
    QCOMPARE(listed, gridLabels);
}

void ChartTest::openedFromButtonAndMenuAsOneWindowBesideTheMainWindow()
{
    ChartFixture f;
    // Size and tab captions are noted before the chart opens, to be compared at the end.
    const QSize mainSize = f.window->size();
    auto *pages = f.widget<QTabWidget>("PageControl");
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i)
        tabs.append(pages->tabText(i));

    QVERIFY(f.openChart());
    QCOMPARE(f.chart()->windowTitle(), QStringLiteral("Wykres odczytów"));
    QVERIFY(f.chart()->isWindow() && !f.chart()->isModal());
    // Closing only hides the chart: chart() is used again right away, and the menu has to bring
    // back that same window.
    f.chart()->close();
    QVERIFY(!f.chart()->isVisible());
    f.window->findChild<QAction *>("MenuWykres")->trigger();
    QVERIFY(f.chart()->isVisible());
    // Asked for once more while it is already open, which must not create a second one.
    f.window->MenuWykresClick();
    QCOMPARE(f.window->findChildren<ChartWindow *>().size(), 1);

    QCOMPARE(f.window->size(), mainSize);
    QCOMPARE(pages->count(), tabs.size());
    for (int i = 0; i < pages->count(); ++i)
        QCOMPARE(pages->tabText(i), tabs[i]);
    // The page numbers in TFormProgram have to go on matching the real tabs, as showPage() clicks
    // by number.
    QCOMPARE(pages->indexOf(f.widget("ControlPanel")), TFormProgram::kPageControlPanel);
    QCOMPARE(pages->indexOf(f.widget("Scheduler")), TFormProgram::kPageScheduler);
    QCOMPARE(f.widget<QPushButton>("BtWykres")->parentWidget(), f.widget("AutoRefresh")->parentWidget());
}

void ChartTest::keyboardTicksReadingsAndMovesTheTimeWindow()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    f.receiveStatus(statusFields());
    auto *list = f.chartWidget<QListWidget>("ReadingList");
    const auto itemOf = [&](const QString &label) {
        return list->findItems(label, Qt::MatchExactly).value(0);
    };
    QVERIFY(itemOf("DS3") && itemOf("DS3")->checkState() == Qt::Unchecked);

    list->setFocus();
    list->setCurrentItem(itemOf("DS2"));
    press(f.chart(), Qt::Key_Down);
    press(f.chart(), Qt::Key_Space);
    QCOMPARE(itemOf("DS3")->checkState(), Qt::Checked);
    ReadingChartView *temperatures = f.chart()->pane(ReadingKind::Temperature);
    QVERIFY(temperatures->readings().contains(kDs3));

    // Every reading unticked: no pane, a hint instead.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->flags() & Qt::ItemIsUserCheckable)
            list->item(row)->setCheckState(Qt::Unchecked);
    }
    QVERIFY(f.chartWidget("ChartHint")->isVisible());
    QVERIFY(!temperatures->isVisible());
    itemOf("OUT2")->setCheckState(Qt::Checked);
    QVERIFY(f.chart()->pane(ReadingKind::State)->isVisible());
    QVERIFY(!f.chartWidget("ChartHint")->isVisible());

    // The pane's keys: + zooms in, Left pans back and pauses, End follows the newest sample again.
    ReadingChartView *states = f.chart()->pane(ReadingKind::State);
    states->setFocus();
    const qint64 span = f.readings().timeWindow().span();
    press(f.chart(), Qt::Key_Plus);
    QVERIFY(f.readings().timeWindow().span() < span);
    const qint64 end = f.readings().timeWindow().to();
    press(f.chart(), Qt::Key_Left);
    QVERIFY(f.readings().timeWindow().to() < end);
    QVERIFY(f.chartWidget<QPushButton>("PauseBtn")->isChecked());
    press(f.chart(), Qt::Key_End);
    QVERIFY(!f.chartWidget<QPushButton>("PauseBtn")->isChecked());
    QCOMPARE(f.readings().timeWindow().to(), f.readings().history().newest().msecsSinceEpoch);
}

void ChartTest::recordingWritesEveryBlockUntilStopped()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    f.receiveStatus(statusFields()); // before the recording: not in the file
    const QString name = f.startRecording();
    QCOMPARE(f.dialogs.onlyShown()->kind, Kind::SaveFile);
    QCOMPARE(f.dialogs.onlyShown()->title, QStringLiteral("Nagrywaj do pliku"));
    QCOMPARE(f.chartWidget<QPushButton>("RecordBtn")->text(), QStringLiteral("Zatrzymaj nagrywanie"));

    const QList<QList<QByteArray>> blocks{
        statusFields({{kVin, "12.30"}, {kDs1, " "}}),
        statusFields({{kVin, "err"}, {kDs1, "-0.5"}}),
    };
    const QDateTime before = QDateTime::currentDateTime();
    for (const auto &fields : blocks)
        f.receiveStatus(fields);
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(f.chartWidget<QLabel>("RecordingLabel")->text().contains(QStringLiteral("zapisane wiersze: 2")));

    clickOn(f.chartWidget("RecordBtn"));
    QCOMPARE(f.chartWidget<QPushButton>("RecordBtn")->text(), QStringLiteral("Nagrywaj do pliku…"));
    f.receiveStatus(statusFields()); // after: not in the file

    const QByteArrayList lines = fileLines(name);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0] + '\n', CsvRecorder::header());
    for (int i = 0; i < 2; ++i)
        compareRow(lines[i + 1], blocks[i], f.pty.slavePath().toUtf8() + ",,", before, after);
    QCOMPARE(f.dialogs.shown().size(), 1);
}

void ChartTest::recordingKeepsEveryRowWhenTheDeviceVanishes()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    const QString name = f.startRecording();
    const QDateTime before = QDateTime::currentDateTime();
    for (int i = 0; i < 3; ++i)
        f.receiveStatus(statusFields({{kVin, QByteArray::number(12 + i)}}));
    f.receive(formatBlock(kStatusBlock, statusFields()).first(40)); // half a block, then gone
    f.pty.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(f.dialogs.count(Kind::Error), 0); // nothing about the file
    QVERIFY(f.lossToldOnce());

    // Read while the recording still holds the file open: every whole block is there.
    QVERIFY(f.readings().recorder().isRecording());
    const QByteArrayList lines = fileLines(name);
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 3; ++i)
        compareRow(lines[i + 1], statusFields({{kVin, QByteArray::number(12 + i)}}), f.pty.slavePath().toUtf8() + ",,",
                   before, after);
}

void ChartTest::recordingCancelledOrUnwritableRecordsNothing()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    clickOn(f.chartWidget("RecordBtn")); // the save dialog cancelled
    QCOMPARE(f.dialogs.take().size(), 1);
    QVERIFY(!f.readings().recorder().isRecording());

    const QString name = f.dir.filePath(QStringLiteral("missing/odczyty.csv"));
    f.dialogs.chooseFile(name);
    clickOn(f.chartWidget("RecordBtn"));
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    QVERIFY(
        f.dialogs.shown().last().text.startsWith(QStringLiteral("Nie można zapisać pliku %1: ").arg(name)));
    QVERIFY(!f.readings().recorder().isRecording());
    QCOMPARE(f.chartWidget<QPushButton>("RecordBtn")->text(), QStringLiteral("Nagrywaj do pliku…"));
    f.receiveStatus(statusFields());
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
}

void ChartTest::chartSavedAsPng()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    f.receiveStatus(statusFields());
    f.receiveStatus(statusFields({{kVin, "101"}}));
    const QString name = f.dir.filePath(QStringLiteral("wykres.png"));
    f.dialogs.chooseFile(name);
    clickOn(f.chartWidget("ExportBtn"));
    QImage picture(name);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), f.chartWidget("PaneArea")->size() * f.chart()->devicePixelRatio());
    QCOMPARE(f.dialogs.onlyShown()->title, QStringLiteral("Zapisz obraz PNG"));

    const QString missing = f.dir.filePath(QStringLiteral("brak/wykres.png"));
    f.dialogs.chooseFile(missing);
    clickOn(f.chartWidget("ExportBtn"));
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    QCOMPARE(f.dialogs.shown().last().text,
             QStringLiteral("Nie można zapisać pliku %1: nie ma takiego pliku ani folderu.").arg(missing));
}

// Closed by hand, opened again, then unplugged: no piece of line joins the samples on the two sides
// of a disconnect, each disconnect is marked, and the recording has only the rows that arrived.
void ChartTest::aDisconnectBreaksEveryLineAndIsMarked()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    const QString name = f.startRecording();
    for (int i = 0; i < 3; ++i)
        f.receiveStatus(statusFields({{kVin, "12.5"}, {kDs1, "21.5"}}));
    f.click("OpenComBtn");
    QVERIFY(!f.window->isConnected());
    const qint64 closedAt = QDateTime::currentMSecsSinceEpoch();
    QTest::qWait(20);
    QVERIFY(f.openPort());
    (void)f.pty.readWritten();
    for (int i = 0; i < 2; ++i)
        f.receiveStatus(statusFields({{kVin, "12.7"}, {kDs1, "21.7"}}));
    f.pty.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));

    const ReadingHistory &history = f.readings().history();
    QCOMPARE(history.size(), 5);
    QCOMPARE(history.disconnects().size(), 2);
    const qint64 first = history.disconnects()[0];
    QVERIFY(first >= history.at(2).msecsSinceEpoch && first <= closedAt + 1);
    QVERIFY(first < history.at(3).msecsSinceEpoch);
    for (auto [axis, reading] : {std::pair{ReadingKind::Analog, kVin}, {ReadingKind::Temperature, kDs1}}) {
        ReadingChartView *pane = f.chart()->pane(axis);
        // The pieces are told apart by the samples' order, not their times: the last sample before
        // the close may well have arrived in the same millisecond as the close.
        const auto points = [&](qsizetype from, qsizetype to) {
            QList<QPointF> piece;
            for (qsizetype i = from; i < to; ++i)
                piece.append({double(history.at(i).msecsSinceEpoch), history.at(i).values[reading]});
            return piece;
        };
        QTRY_COMPARE(pane->drawnPieces(reading), (QList<QList<QPointF>>{points(0, 3), points(3, 5)}));
        QTRY_COMPARE(pane->markedDisconnects(), history.disconnects());
        // A screen reader hears of them as the eye sees them.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(pane);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Chart);
        QVERIFY2(accessible->text(QAccessible::Description).contains(QStringLiteral("rozłączono o ")),
                 qPrintable(accessible->text(QAccessible::Description)));
    }
    // The mark is drawn where the line breaks: across the plot, and on the time axis.
    ReadingChartView *pane = f.chart()->pane(ReadingKind::Analog);
    const QImage picture = pane->grab().toImage();
    const QRectF area = pane->plotRect();
    const int x = int(std::lround(xOfTime(pane, f.readings().timeWindow(), first) * pane->devicePixelRatio()));
    const int axisY = int((area.bottom() - 2) * pane->devicePixelRatio());
    QCOMPARE(picture.pixelColor(x, axisY).red() > 120 && picture.pixelColor(x, axisY).green() < 80, true);
    // Pointing at it names it (here at the plot's right edge, where the newest time is).
    const QPoint mark(int(xOfTime(pane, f.readings().timeWindow(), first)) - 2, int(area.center().y()));
    QTest::mouseMove(f.chart()->windowHandle(), pane->mapTo(f.chart(), mark));
    QTRY_VERIFY2(f.chartWidget<QLabel>("PointedLabel")->text().contains(QStringLiteral("(rozłączono o ")),
                 qPrintable(f.chartWidget<QLabel>("PointedLabel")->text()));

    // Nothing invented in the file: the gap is in the rows' times.
    QCOMPARE(fileLines(name).size(), 1 + 5);
}

void ChartTest::chartAndRecordingNameTheControllerAndPort()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    const QString port = f.pty.slavePath();
    auto *source = f.chartWidget<QLabel>("ChartSource");
    QVERIFY2(source->text().startsWith(QStringLiteral("Port %1, połączono o ").arg(port)), qPrintable(source->text()));
    f.receive(settingsDump("<b>Pompownia</b>", "Vardex3 FW 2.07"));
    QVERIFY2(source->text().startsWith(
                 QStringLiteral("Urządzenie: „<b>Pompownia</b>” (Vardex3 FW 2.07), port %1, połączono o ").arg(port)),
             qPrintable(source->text()));
    QCOMPARE(source->textFormat(), Qt::PlainText);

    const QString name = f.startRecording();
    f.receiveStatus(statusFields());
    f.click("OpenComBtn");
    QVERIFY(source->text().contains(QStringLiteral(", rozłączono o ")));
    QVERIFY(f.openPort());
    // Another connection may be another controller: its name is not taken for the old one's.
    QVERIFY(!source->text().contains(QStringLiteral("Pompownia")));
    f.receiveStatus(statusFields());

    const QByteArrayList lines = fileLines(name);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(",Port,Urządzenie,Wersja\r"));
    QVERIFY2(lines[1].endsWith(',' + port.toUtf8() + ",<b>Pompownia</b>,Vardex3 FW 2.07\r"), lines[1].constData());
    QVERIFY2(lines[2].endsWith(',' + port.toUtf8() + ",,\r"), lines[2].constData());
}

void ChartTest::panesLineUpWithTicksOnRoundValuesAndTimes()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    auto *list = f.chartWidget<QListWidget>("ReadingList");
    for (const char *label : {"Vin (ADC)", "OUT2", "INP1D", "DTH w"})
        list->findItems(QString::fromLatin1(label), Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
    for (int i = 0; i < 6; ++i) {
        f.receiveStatus(statusFields({{0, QByteArray::number(3000 + 97 * i)},
                                      {kVin, QByteArray::number(12.546 + 0.0371 * i)},
                                      {kDs1, QByteArray::number(-3.7 + 1.3 * i)},
                                      {11, "45.2"},
                                      {21, QByteArray::number(i % 2)},
                                      {27, "1"}}));
    }
    QList<ReadingChartView *> shown;
    for (ReadingKind axis : kReadingAxes)
        shown.append(f.chart()->pane(axis));
    const auto edges = [&](ReadingChartView *pane) {
        return pane->plotRect().translated(pane->mapTo(f.chart(), QPoint(0, 0)));
    };
    for (ReadingChartView *pane : std::as_const(shown))
        QVERIFY(pane->isVisible());
    QTRY_VERIFY(std::all_of(shown.begin(), shown.end(), [&](ReadingChartView *pane) {
        return std::abs(edges(pane).left() - edges(shown[0]).left()) <= 1 &&
               std::abs(edges(pane).right() - edges(shown[0]).right()) <= 1;
    }));

    for (ReadingChartView *pane : std::as_const(shown)) {
        QVERIFY2(pane->timeTicks().size() >= 3, qPrintable(QStringLiteral("%1 %2 ticks, %3 px").arg(pane->objectName()).arg(pane->timeTicks().size()).arg(pane->plotRect().width())));
        for (qint64 tick : pane->timeTicks()) {
            const QTime time = QDateTime::fromMSecsSinceEpoch(tick).time();
            QVERIFY2(time.msec() == 0 && time.second() == 0, qPrintable(time.toString()));
        }
        if (pane->axis() == ReadingKind::State) {
            QCOMPARE(pane->valueTickLabels(), (QStringList{"INP1D: 0", "INP1D: 1", "OUT2: 0", "OUT2: 1"}));
            continue;
        }
        // Evenly 1, 2 or 5 times a power of ten apart, written with no more decimals than that needs.
        const QStringList labels = pane->valueTickLabels();
        QVERIFY2(labels.size() >= 3, qPrintable(labels.join(u' ')));
        const double step = labels[1].toDouble() - labels[0].toDouble();
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        QVERIFY2(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6,
                 qPrintable(labels.join(u' ')));
        for (const QString &label : labels) {
            QVERIFY2(std::abs(std::remainder(label.toDouble(), step)) < step * 1e-6, qPrintable(labels.join(u' ')));
            QVERIFY2(label.section(u'.', 1).size() <= std::max(0, int(-std::floor(std::log10(step) + 1e-9))),
                     qPrintable(labels.join(u' ')));
        }
    }

    // Made as small as it goes, every pane keeps a readable size: the panes scroll instead.
    f.chart()->resize(f.chart()->minimumSizeHint());
    QTest::qWait(50);
    for (ReadingChartView *pane : std::as_const(shown))
        QVERIFY(pane->height() >= ReadingChartView::kMinimumSize.height());
}

void ChartTest::zoomFollowsThePointerAndTheRangeBoxFollowsTheZoom()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    for (int i = 0; i < 3; ++i)
        f.receiveStatus(statusFields());
    ReadingChartView *pane = f.chart()->pane(ReadingKind::Analog);
    QTRY_VERIFY(pane->plotRect().width() > 100);
    const TimeWindow &window = f.readings().timeWindow();
    auto *spanBox = f.chartWidget<QComboBox>("SpanBox");
    auto *pauseBtn = f.chartWidget<QPushButton>("PauseBtn");

    // In, about a point a quarter across: the time there stays under the pointer.
    const QRectF area = pane->plotRect();
    const QPoint at(int(area.left() + area.width() / 4), int(area.center().y()));
    const double place = (at.x() - area.left()) / area.width();
    const qint64 pointed = window.from() + qint64(place * double(window.span()));
    turnWheel(pane, at, 1);
    QCOMPARE(window.span(), 4 * 60'000);
    QVERIFY(std::abs(window.from() + qint64(place * double(window.span())) - pointed) < 1000);
    QVERIFY(pauseBtn->isChecked());
    QCOMPARE(spanBox->currentText(), QStringLiteral("4 min"));

    // A range chosen in the box, then End there: the newest sample, the range kept, nothing later.
    spanBox->setFocus();
    WindowDriver::press(Qt::Key_Down);
    WindowDriver::press(Qt::Key_Down);
    QCOMPARE(spanBox->currentText(), QStringLiteral("15 min"));
    QCOMPARE(spanBox->count(), 6);
    QCOMPARE(window.span(), 15 * 60'000);
    WindowDriver::press(Qt::Key_End);
    QCOMPARE(spanBox->currentText(), QStringLiteral("15 min"));
    QCOMPARE(window.span(), 15 * 60'000);
    QVERIFY(window.isFollowing() && !pauseBtn->isChecked());
    QCOMPARE(window.to(), f.readings().history().newest().msecsSinceEpoch);
    // Out, about the middle, while following: the end stays on the newest sample.
    turnWheel(pane, pane->plotRect().center().toPoint(), -1);
    QVERIFY(window.isFollowing());
    QCOMPARE(window.to(), f.readings().history().newest().msecsSinceEpoch);
    QCOMPARE(spanBox->currentText(), QStringLiteral("18 min 45 s"));
}

void ChartTest::focusedPaneTakesTheKeysAndShowsIt()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    f.receiveStatus(statusFields());
    ReadingChartView *pane = f.chart()->pane(ReadingKind::Temperature);
    const QColor highlight = pane->palette().color(QPalette::Highlight);
    QVERIFY(pane->grab().toImage().pixelColor(1, 1) != highlight);
    WindowDriver::click(pane);
    QVERIFY(pane->hasFocus());
    QCOMPARE(pane->grab().toImage().pixelColor(int(pane->devicePixelRatio()), int(pane->devicePixelRatio())),
             highlight);
    const qint64 span = f.readings().timeWindow().span();
    WindowDriver::press(Qt::Key_Minus);
    QVERIFY(f.readings().timeWindow().span() > span);
    WindowDriver::press(Qt::Key_PageUp);
    QVERIFY(f.chartWidget<QPushButton>("PauseBtn")->isChecked());
    WindowDriver::press(Qt::Key_End);
    QVERIFY(f.readings().timeWindow().isFollowing());
}

void ChartTest::recordingShowsInTheMainWindowUntilItStops()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    auto *indicator = f.widget<QLabel>("RecordingIndicator");
    QVERIFY(indicator && f.widget<QStatusBar>("StatusBar1")->isAncestorOf(indicator));
    QVERIFY(!indicator->isVisible());
    f.startRecording();
    f.receiveStatus(statusFields());
    f.chart()->close();
    QVERIFY(indicator->isVisible());
    QCOMPARE(indicator->text(), QStringLiteral("● Nagrywanie odczytów: odczyty.csv (wiersze: 1)"));
    f.receiveStatus(statusFields()); // still recorded with the chart closed
    QCOMPARE(indicator->text(), QStringLiteral("● Nagrywanie odczytów: odczyty.csv (wiersze: 2)"));
    f.window->MenuWykresClick();
    WindowDriver::click(f.chartWidget("RecordBtn"));
    QVERIFY(!indicator->isVisible());
}

void ChartTest::saveDialogsSuggestANameAndAddTheExtension()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    f.receiveStatus(statusFields());
    f.dialogs.chooseFile(f.dir.filePath(QStringLiteral("zapis")));
    WindowDriver::click(f.chartWidget("RecordBtn"));
    f.dialogs.chooseFile(f.dir.filePath(QStringLiteral("obraz")));
    WindowDriver::click(f.chartWidget("ExportBtn"));
    const QList<ScriptedDialogs::Shown> shown = f.dialogs.take();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(/odczyty-\d{8}-\d{6}\.csv$)")).match(shown[0].prefill).hasMatch(),
             qPrintable(shown[0].prefill));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(/wykres-\d{8}-\d{6}\.png$)")).match(shown[1].prefill).hasMatch(),
             qPrintable(shown[1].prefill));
    QVERIFY(f.readings().recorder().isRecording());
    QCOMPARE(f.readings().recorder().fileName(), f.dir.filePath(QStringLiteral("zapis.csv")));
    QVERIFY(!QImage(f.dir.filePath(QStringLiteral("obraz.png"))).isNull());
    // The next save starts in the folder saved to.
    WindowDriver::click(f.chartWidget("RecordBtn")); // stops
    WindowDriver::click(f.chartWidget("RecordBtn"));
    QVERIFY(f.dialogs.take().value(0).prefill.startsWith(f.dir.path() + u'/'));
}

// A pane on its own, drawing an hour of Vin (a rise and a fall, then a day of samples with one
// spike): the line's colour is where Qt Charts' own axes place each value, and not elsewhere.
void ChartTest::linesAreDrawnWhereTheAxesPlaceTheirValues()
{
    constexpr qint64 kStart = 1'800'000'000'000;
    ReadingHistory history;
    const auto add = [&](qint64 second, const QByteArray &vin) {
        QList<QByteArray> fields(kReadingCount, "0");
        fields[kVin] = vin;
        history.append(kStart + second * 1000, fields);
    };
    add(0, "12");
    add(1800, "13");
    add(3600, "12");
    ReadingChartView pane(ReadingKind::Analog);
    pane.setReadings({kVin});
    pane.resize(700, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    TimeWindow window;
    window.setSpan(3600 * 1000);
    window.sampleArrived(history.newest().msecsSinceEpoch);
    pane.plot(history, window);
    QTRY_VERIFY(pane.plotRect().width() > 400);
    pane.plot(history, window); // laid out: as many columns as the plot is wide

    const QColor line(0x1f, 0x77, 0xb4); // the first of a pane's colours
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 90;
    };
    // Whether the line passes through the point of the value at the time (within a pixel: the line
    // is a pixel and a half wide, and smoothed).
    const auto drawnAt = [&](qint64 second, double value) {
        const QImage picture = pane.grab().toImage();
        const QPointF inChart = pane.chart()->mapToPosition(QPointF(double(kStart + second * 1000), value),
                                                            pane.chart()->series().first());
        const QPoint at = pane.viewport()->mapTo(&pane, pane.mapFromScene(pane.chart()->mapToScene(inChart)));
        for (int dx : {-1, 0, 1}) {
            for (int dy : {-1, 0, 1}) {
                if (near(picture.pixelColor((at + QPoint(dx, dy)) * pane.devicePixelRatio()), line))
                    return true;
            }
        }
        return false;
    };
    QVERIFY(drawnAt(900, 12.5));  // halfway up the rise
    QVERIFY(drawnAt(2700, 12.5)); // and down the fall
    QVERIFY(!drawnAt(900, 12.9));
    QVERIFY(!drawnAt(1800, 12.2));

    // A day at one a second, 12 V but one second of 14 V: thinned to the plot's columns, the spike
    // stays, and a day costs no more points than twice the columns.
    ReadingHistory day;
    for (qint64 second = 0; second < ReadingHistory::kCapacity; ++second) {
        QList<QByteArray> fields(kReadingCount, "0");
        fields[kVin] = second == 50'000 ? "14" : "12";
        day.append(kStart + second * 1000, fields);
    }
    window.setSpan(24 * 3600 * 1000);
    window.sampleArrived(day.newest().msecsSinceEpoch);
    pane.plot(day, window);
    qsizetype points = 0;
    for (const QList<QPointF> &piece : pane.drawnPieces(kVin))
        points += piece.size();
    QVERIFY2(points <= 2 * (qsizetype(pane.plotRect().width()) + 2), qPrintable(QString::number(points)));
    QVERIFY(drawnAt(50'000, 13.9));
    QVERIFY(!drawnAt(40'000, 13.9));
}

QTEST_MAIN(ChartTest)
#include "tst_chart.moc"
