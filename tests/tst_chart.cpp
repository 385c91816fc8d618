// "Wykres odczytów" in the program: status blocks from a pseudo-terminal controller become samples
// and lines, the CSV recording holds what arrived, and the window opens beside the main window
// without changing it. Clicks and keys go to the top-level windows, as the window system sends them.
#include "windowfixture.h"

#include "chart/chartwindow.h"
#include "chart/readingchartview.h"
#include "core/blocks.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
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

    // Tests also use this before the chart was ever opened, so the main window must have its chart
    // window from the start.
    ChartWindow *chart() const { return window->chartWindow(); }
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
// rest must be the fields as the controller sent them.
void compareRow(const QByteArray &line, const QList<QByteArray> &fields, const QDateTime &notBefore,
                const QDateTime &notAfter)
{
    // The time holds no comma, so the first one ends it; everything after it is the fields.
    const qsizetype comma = line.indexOf(',');
    const QByteArray stamp = line.first(comma);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z)$)"))
                 .match(QString::fromLatin1(stamp))
                 .hasMatch(),
             stamp.constData());
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(stamp), Qt::ISODateWithMs);
    QVERIFY(time >= notBefore.addMSecs(-1) && time <= notAfter.addMSecs(1));
    // The fields are joined as they are, blanks and unreadable texts included. The "\r" is what
    // fileLines() leaves of the row's line end.
    QCOMPARE(line.sliced(comma + 1), fields.join(',') + '\r');
}

} // namespace

// Qt Test runs each private slot as a test of its own. Each builds a new ChartFixture, so no
// window, script or folder passes from one test to the next.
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
};

void ChartTest::statusBlocksBecomeSamplesWithGaps()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    // Three blocks with one bad value in each of two readings: Vin is no number in the second
    // block, DS1 is blank in the third.
    f.receiveStatus(statusFields({{kVin, "12.30"}, {kDs1, "21.5"}}));
    f.receiveStatus(statusFields({{kVin, "abc"}, {kDs1, "21.6"}}));
    f.receiveStatus(statusFields({{kVin, "12.5"}, {kDs1, " "}}));

    const ReadingHistory &history = f.chart()->history();
    // A bad value does not cost the block its sample: there are three, with NaN in the place of
    // what could not be read.
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.at(0).values[kVin], 12.3f);
    QVERIFY(std::isnan(history.at(1).values[kVin]));
    QVERIFY(std::isnan(history.at(2).values[kDs1]));
    // The grid keeps showing the texts as they came.
    QCOMPARE(f.widget<QTableWidget>("StringGrid1")->item(6, 1)->text(), QStringLiteral("12.5"));

    const auto t = [&](int i) { return double(history.at(i).msecsSinceEpoch); };
    // The NaN in the middle breaks Vin's line into two pieces of one point each, at samples 0 and
    // 2. The value 12.3 needs the f, because the history holds floats and 12.3f widened to double
    // differs from 12.3; 12.5 is exact in both.
    const QList<QList<QPointF>> vin{{{t(0), 12.3f}}, {{t(2), 12.5}}};
    // Tries again while the event loop runs, since the pane may take in new samples only after
    // receive() has returned.
    QTRY_COMPARE(f.chart()->pane(ReadingKind::Analog)->drawnPieces(kVin), vin);
    // DS1's gap comes last, so its first two samples stay joined in one piece.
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
    // One sample is needed, because the last check compares the time window's end with the newest
    // sample.
    f.receiveStatus(statusFields());
    auto *list = f.chartWidget<QListWidget>("ReadingList");
    // Gives null when no row has the label, which the check below catches before the item is used.
    const auto itemOf = [&](const QString &label) {
        return list->findItems(label, Qt::MatchExactly).value(0);
    };
    QVERIFY(itemOf("DS3") && itemOf("DS3")->checkState() == Qt::Unchecked);

    list->setFocus();
    list->setCurrentItem(itemOf("DS2"));
    // DS3 must be the row right below DS2, and unticked, for Down and Space to tick it.
    press(f.chart(), Qt::Key_Down);
    press(f.chart(), Qt::Key_Space);
    QCOMPARE(itemOf("DS3")->checkState(), Qt::Checked);
    ReadingChartView *temperatures = f.chart()->pane(ReadingKind::Temperature);
    // Ticking the row must reach the pane at once, with no further step.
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
    // The pane, not the list, has to have the focus for the keys that follow.
    states->setFocus();
    const qint64 span = f.chart()->timeWindow().span();
    press(f.chart(), Qt::Key_Plus);
    QVERIFY(f.chart()->timeWindow().span() < span);
    // Taken after zooming in, so that the next check measures only what Left does.
    const qint64 end = f.chart()->timeWindow().to();
    press(f.chart(), Qt::Key_Left);
    QVERIFY(f.chart()->timeWindow().to() < end);
    QVERIFY(f.chartWidget<QPushButton>("PauseBtn")->isChecked());
    press(f.chart(), Qt::Key_End);
    QVERIFY(!f.chartWidget<QPushButton>("PauseBtn")->isChecked());
    QCOMPARE(f.chart()->timeWindow().to(), f.chart()->history().newest().msecsSinceEpoch);
}

void ChartTest::recordingWritesEveryBlockUntilStopped()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    f.receiveStatus(statusFields()); // before the recording: not in the file
    const QString name = f.startRecording();
    // onlyShown() is empty unless exactly one dialog was shown, so this also relies on nothing
    // else having come up.
    QCOMPARE(f.dialogs.onlyShown()->kind, Kind::SaveFile);
    QCOMPARE(f.dialogs.onlyShown()->title, QStringLiteral("Nagrywaj do pliku"));
    QCOMPARE(f.chartWidget<QPushButton>("RecordBtn")->text(), QStringLiteral("Zatrzymaj nagrywanie"));

    const QList<QList<QByteArray>> blocks{
        statusFields({{kVin, "12.30"}, {kDs1, " "}}),
        statusFields({{kVin, "err"}, {kDs1, "-0.5"}}),
    };
    // The two times enclose both blocks; compareRow() wants each row's time between them, give or
    // take a millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    for (const auto &fields : blocks)
        f.receiveStatus(fields);
    const QDateTime after = QDateTime::currentDateTime();
    // The count is 2, not 3: the block that came before the recording is not counted.
    QVERIFY(f.chartWidget<QLabel>("RecordingLabel")->text().contains(QStringLiteral("zapisane wiersze: 2")));

    clickOn(f.chartWidget("RecordBtn"));
    QCOMPARE(f.chartWidget<QPushButton>("RecordBtn")->text(), QStringLiteral("Nagrywaj do pliku…"));
    f.receiveStatus(statusFields()); // after: not in the file

    const QByteArrayList lines = fileLines(name);
    // The header and two rows; the blocks sent before and after the recording would make it five.
    QCOMPARE(lines.size(), 3);
    // header() includes its line break, which fileLines() took off, so it is put back for the
    // comparison.
    QCOMPARE(lines[0] + '\n', CsvRecorder::header());
    for (int i = 0; i < 2; ++i)
        compareRow(lines[i + 1], blocks[i], before, after);
    // Still only the save dialog: stopping the recording asks and reports nothing.
    QCOMPARE(f.dialogs.shown().size(), 1);
}

void ChartTest::recordingKeepsEveryRowWhenTheDeviceVanishes()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    const QString name = f.startRecording();
    const QDateTime before = QDateTime::currentDateTime();
    // Vin is 12, 13 and 14, so a lost, repeated or swapped row shows.
    for (int i = 0; i < 3; ++i)
        f.receiveStatus(statusFields({{kVin, QByteArray::number(12 + i)}}));
    // These 40 bytes never become a whole block, so they must not leave a row.
    f.receive(formatBlock(kStatusBlock, statusFields()).first(40)); // half a block, then gone
    f.pty.unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.window->isConnected(); }, 3000));
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(f.dialogs.count(Kind::Error), 1); // the lost connection, nothing about the file

    // Read while the recording still holds the file open: every whole block is there.
    QVERIFY(f.chart()->recorder().isRecording());
    const QByteArrayList lines = fileLines(name);
    // The header and three rows. Nothing has stopped the recording, so each row must reach the
    // file as its block arrives; one still held in a buffer would be missing here.
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 3; ++i)
        compareRow(lines[i + 1], statusFields({{kVin, QByteArray::number(12 + i)}}), before, after);
}

void ChartTest::recordingCancelledOrUnwritableRecordsNothing()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    // The script is empty, so the dialog returns an empty name, which stands for Cancel.
    clickOn(f.chartWidget("RecordBtn")); // the save dialog cancelled
    // take() also empties the log, so the counts below start again from zero.
    QCOMPARE(f.dialogs.take().size(), 1);
    QVERIFY(!f.chart()->recorder().isRecording());

    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString name = f.dir.filePath(QStringLiteral("missing/odczyty.csv"));
    f.dialogs.chooseFile(name);
    clickOn(f.chartWidget("RecordBtn"));
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
    QVERIFY(
        f.dialogs.shown().last().text.startsWith(QStringLiteral("Nie można zapisać pliku %1: ").arg(name)));
    QVERIFY(!f.chart()->recorder().isRecording());
    QCOMPARE(f.chartWidget<QPushButton>("RecordBtn")->text(), QStringLiteral("Nagrywaj do pliku…"));
    // A block that arrives after the failed start must not bring up a second error.
    f.receiveStatus(statusFields());
    QCOMPARE(f.dialogs.count(Kind::Error), 1);
}

void ChartTest::chartSavedAsPng()
{
    ChartFixture f;
    QVERIFY(f.openChart());
    f.receiveStatus(statusFields());
    // Vin goes from 105, its default here, to 101, so the picture has two samples to draw between.
    f.receiveStatus(statusFields({{kVin, "101"}}));
    const QString name = f.dir.filePath(QStringLiteral("wykres.png"));
    f.dialogs.chooseFile(name);
    clickOn(f.chartWidget("ExportBtn"));
    // The image is null if the file is absent or cannot be read as a picture, so this covers the
    // writing too.
    QImage picture(name);
    QVERIFY(!picture.isNull());
    // The picture is in device pixels: an area of 600 by 400 at a ratio of 2 gives 1200 by 800.
    QCOMPARE(picture.size(), f.chartWidget("PaneArea")->size() * f.chart()->devicePixelRatio());
    QCOMPARE(f.dialogs.onlyShown()->title, QStringLiteral("Zapisz obraz PNG"));
}

QTEST_MAIN(ChartTest)
#include "tst_chart.moc"
