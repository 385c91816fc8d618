/*
 * Owns the chart window's widgets and the one time window its panes share. A status block enters
 * through addStatus(), which stores it, moves the time window, records it when recording is on and
 * queues a redraw; replot() then hands the history and the time window to the panes that have
 * readings. Control comes back as pane signals, which change the time window or the pause button
 * and lead to a redraw. The pause button's checked state stands for "not following", so code that
 * changes one must keep the other in step. The builders must run before wire(), which connects the
 * widgets they create.
 */
#include "chart/chartwindow.h"

#include "chart/readingchartview.h"
#include "common/dialogs.h"
#include "common/plaintext.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr QSize kStartSize{980, 660};
constexpr int kReadingListWidth = 170;
// Holds an item's index into kReadings. Group headings carry no data under this role, which is how
// readingsTicked() tells them from readings.
constexpr int kReadingRole = Qt::UserRole;

struct SpanChoice {
    const char *caption;
    std::chrono::milliseconds span;
};
constexpr std::array<SpanChoice, 6> kSpanChoices{{
    {"1 min", 1min},
    {"5 min", 5min},
    {"15 min", 15min},
    {"1 h", 1h},
    {"6 h", 6h},
    {"24 h", 24h},
}};
// An index into kSpanChoices: 1 is "5 min". It must match TimeWindow::kDefaultSpan, because the
// box is set before wire() connects it and so setSpanFromBox() does not run for this first choice.
constexpr int kDefaultSpanChoice = 1;

// Ticked when the window first opens: the supply and the temperatures a bench watches most.
bool tickedAtStart(int reading)
{
    // Matched by the label's text, so a label changed in kReadings must be changed here too, or
    // that reading starts unticked.
    const QByteArrayView label(kReadings[reading].label);
    return label == "Vin" || label == "DTH t" || label == "DS1" || label == "DS2";
}

QString timeText(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("HH:mm:ss"));
}

// NaN stands for a field without a number and is shown in words instead of as a figure.
QString valueText(float value)
{
    return std::isnan(value) ? QStringLiteral("brak liczby") : numberText(value);
}

} // namespace

ChartWindow::ChartWindow(Dialogs &dialogs, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Wykres odczytów"));
    resize(kStartSize);

    auto *halves = new QHBoxLayout(this);
    halves->addWidget(buildReadingList());
    auto *column = new QVBoxLayout;
    column->addWidget(buildToolBar());
    column->addWidget(buildPanes(), 1);
    m_pointedLabel = new QLabel(this);
    m_pointedLabel->setObjectName(QStringLiteral("PointedLabel"));
    m_pointedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_pointedLabel);
    m_recordingLabel = plainLabel(new QLabel(this)); // names the file
    m_recordingLabel->setObjectName(QStringLiteral("RecordingLabel"));
    column->addWidget(m_recordingLabel);
    halves->addLayout(column, 1);

    // The ticks were set while nothing was connected, so readingsTicked() is called by hand to
    // give the panes their first readings and hide the empty ones. showRecordingState() likewise
    // gives the record button its first caption.
    wire();
    readingsTicked();
    showRecordingState();
}

ChartWindow::~ChartWindow() = default;

QWidget *ChartWindow::buildReadingList()
{
    m_readingList = new QListWidget(this);
    m_readingList->setObjectName(QStringLiteral("ReadingList"));
    m_readingList->setAccessibleName(QStringLiteral("Odczyty na wykresie"));
    m_readingList->setFixedWidth(kReadingListWidth);
    for (ReadingKind axis : kReadingAxes) {
        auto *heading = new QListWidgetItem(axisTitle(axis), m_readingList);
        // Enabled but neither selectable nor checkable, so a heading cannot be ticked.
        heading->setFlags(Qt::ItemIsEnabled);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        // Scans all readings once per axis, so rows are grouped by kind and a row number says
        // nothing about the reading. The index is therefore stored in the item.
        for (int reading = 0; reading < kReadingCount; ++reading) {
            if (kReadings[reading].kind != axis)
                continue;
            auto *item = new QListWidgetItem(readingLabel(reading), m_readingList);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(tickedAtStart(reading) ? Qt::Checked : Qt::Unchecked);
            item->setData(kReadingRole, reading);
        }
    }
    return m_readingList;
}

QWidget *ChartWindow::buildToolBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto *spanLabel = new QLabel(QStringLiteral("Zakres:"), bar);
    row->addWidget(spanLabel);
    m_spanBox = new QComboBox(bar);
    m_spanBox->setObjectName(QStringLiteral("SpanBox"));
    // The span travels as milliseconds in the item data, for example 300000 for "5 min";
    // setSpanFromBox() reads it back as the same integer type.
    for (const SpanChoice &choice : kSpanChoices)
        m_spanBox->addItem(QString::fromLatin1(choice.caption), qlonglong(choice.span.count()));
    m_spanBox->setCurrentIndex(kDefaultSpanChoice);
    spanLabel->setBuddy(m_spanBox);
    row->addWidget(m_spanBox);
    m_pauseBtn = new QPushButton(QStringLiteral("Wstrzymaj"), bar);
    m_pauseBtn->setObjectName(QStringLiteral("PauseBtn"));
    m_pauseBtn->setCheckable(true);
    m_pauseBtn->setToolTip(QStringLiteral("Zatrzymuje przesuwanie wykresu; odczyty są nadal zbierane"));
    row->addWidget(m_pauseBtn);
    row->addStretch();
    m_recordBtn = new QPushButton(bar);
    m_recordBtn->setObjectName(QStringLiteral("RecordBtn"));
    row->addWidget(m_recordBtn);
    m_exportBtn = new QPushButton(QStringLiteral("Zapisz obraz PNG…"), bar);
    m_exportBtn->setObjectName(QStringLiteral("ExportBtn"));
    row->addWidget(m_exportBtn);
    return bar;
}

QWidget *ChartWindow::buildPanes()
{
    m_paneArea = new QWidget(this);
    m_paneArea->setObjectName(QStringLiteral("PaneArea"));
    auto *column = new QVBoxLayout(m_paneArea);
    column->setContentsMargins(0, 0, 0, 0);
    // The hint and the panes share one column with equal stretch. readingsTicked() shows either
    // the hint or the panes in use, and hidden widgets take no room.
    m_placeholder = new QLabel(
        QStringLiteral("Zaznacz na liście odczyty, które mają być pokazane na wykresie."), m_paneArea);
    m_placeholder->setObjectName(QStringLiteral("ChartHint"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    column->addWidget(m_placeholder, 1);
    for (ReadingKind axis : kReadingAxes) {
        auto *pane = new ReadingChartView(axis, m_paneArea);
        column->addWidget(pane, 1);
        m_panes.append(pane);
    }
    return m_paneArea;
}

void ChartWindow::wire()
{
    connect(m_readingList, &QListWidget::itemChanged, this, &ChartWindow::readingsTicked);
    connect(m_spanBox, &QComboBox::currentIndexChanged, this, &ChartWindow::setSpanFromBox);
    // Runs for clicks and for setChecked() alike, so unchecking the button from code is enough to
    // resume. The time passed along matters only when resuming; with no samples yet it is 0.
    connect(m_pauseBtn, &QPushButton::toggled, this, [this](bool paused) {
        m_window.setFollowing(!paused, m_history.isEmpty() ? 0 : m_history.newest().msecsSinceEpoch);
        replot();
    });
    connect(m_recordBtn, &QPushButton::clicked, this, &ChartWindow::RecordBtnClick);
    connect(m_exportBtn, &QPushButton::clicked, this, &ChartWindow::ExportBtnClick);
    for (ReadingChartView *pane : std::as_const(m_panes)) {
        connect(pane, &ReadingChartView::zoomRequested, this, [this](double factor) {
            m_window.zoom(factor);
            replot();
        });
        connect(pane, &ReadingChartView::panRequested, this, [this](qint64 delta) {
            m_window.pan(delta);
            // pan() has already stopped the following. The button only has to show it, and with
            // its signal let through the handler above would redraw a second time.
            const QSignalBlocker quiet(m_pauseBtn);
            m_pauseBtn->setChecked(true);
            replot();
        });
        // Goes through the button so that its state and the time window change together. When the
        // button is already unchecked no signal comes and nothing is redrawn.
        connect(pane, &ReadingChartView::followRequested, this, [this] { m_pauseBtn->setChecked(false); });
        connect(pane, &ReadingChartView::timePointed, this,
                [this, pane](qint64 msecs) { showPointedTime(pane, msecs); });
    }
}

// Gives nullptr when no pane has this axis.
ReadingChartView *ChartWindow::pane(ReadingKind axis) const
{
    for (ReadingChartView *pane : m_panes) {
        if (pane->axis() == axis)
            return pane;
    }
    return nullptr;
}

// Rebuilds the selection of every pane from the whole list, whichever item changed. Panes whose
// readings stay the same keep their lines, since setReadings() returns early on an equal list.
void ChartWindow::readingsTicked()
{
    QList<int> ticked;
    for (int row = 0; row < m_readingList->count(); ++row) {
        const QListWidgetItem *item = m_readingList->item(row);
        if (item->data(kReadingRole).isValid() && item->checkState() == Qt::Checked)
            ticked.append(item->data(kReadingRole).toInt());
    }
    // Rows run group by group, so the indexes can be out of order across groups. Sorting gives
    // each pane an ascending list however the rows are arranged, and the order decides the lanes
    // of 0/1 readings.
    std::sort(ticked.begin(), ticked.end());
    for (ReadingChartView *pane : std::as_const(m_panes)) {
        QList<int> readings;
        std::copy_if(ticked.begin(), ticked.end(), std::back_inserter(readings),
                     [pane](int r) { return kReadings[r].kind == pane->axis(); });
        pane->setReadings(readings);
        pane->setVisible(!readings.isEmpty());
    }
    m_placeholder->setVisible(ticked.isEmpty());
    replot();
}

void ChartWindow::addStatus(const QList<QByteArray> &fields, const QDateTime &arrival)
{
    // The sample must be in the history first, because the next line takes the time from the
    // newest one. Both happen whether or not the window is visible, so nothing is missed while it
    // is closed.
    m_history.append(arrival.toMSecsSinceEpoch(), fields);
    m_window.sampleArrived(m_history.newest().msecsSinceEpoch);
    // No error comes back both after a written row and when no recording runs, hence the second
    // test before the row count is refreshed. After an error the recorder has already closed its
    // file; stopRecording() updates the widgets and reports it.
    if (const auto error = m_recorder.record(arrival, fields))
        stopRecording(*error);
    else if (m_recorder.isRecording())
        showRecordingState();
    scheduleReplot();
}

// Blocks that come in a burst are drawn once, after the last of them.
void ChartWindow::scheduleReplot()
{
    if (m_replotPending)
        return;
    m_replotPending = true;
    // A zero timer fires when control returns to the event loop, so three blocks handled before
    // that give one redraw. The flag is cleared before drawing, so a request made during replot()
    // queues a new one. With this window as context, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_replotPending = false;
        replot();
    });
}

void ChartWindow::replot()
{
    // A hidden window draws nothing; showing it draws what came meanwhile.
    if (!isVisible())
        return;
    for (ReadingChartView *pane : std::as_const(m_panes)) {
        if (pane->readings().isEmpty())
            continue;
        pane->plot(m_history, m_window);
        // What the pane shows now, for a screen reader.
        if (!m_history.isEmpty()) {
            QStringList newest;
            for (int reading : pane->readings())
                newest.append(readingLabel(reading) + QStringLiteral(": ") +
                              valueText(m_history.newest().values[reading]));
            pane->setAccessibleDescription(timeText(m_history.newest().msecsSinceEpoch) +
                                           QStringLiteral(" ") + newest.join(QStringLiteral(", ")));
        }
    }
}

void ChartWindow::showPointedTime(ReadingChartView *pane, qint64 msecsSinceEpoch)
{
    // A negative time is how a pane says that the pointer is off its plot. Otherwise the values
    // come from the nearest stored sample, so the time shown is that sample's and can differ from
    // the one pointed at.
    const qsizetype index = msecsSinceEpoch < 0 ? -1 : m_history.nearest(msecsSinceEpoch);
    if (index < 0) {
        m_pointedLabel->clear();
        return;
    }
    const ReadingHistory::Sample &sample = m_history.at(index);
    QStringList values;
    for (int reading : pane->readings())
        values.append(readingLabel(reading) + QStringLiteral(": ") + valueText(sample.values[reading]));
    const QString text =
        timeText(sample.msecsSinceEpoch) + QStringLiteral("  ") + values.join(QStringLiteral("  "));
    m_pointedLabel->setText(text);
    pane->setToolTip(text);
}

void ChartWindow::setSpanFromBox()
{
    m_window.setSpan(m_spanBox->currentData().toLongLong());
    replot();
}

void ChartWindow::RecordBtnClick()
{
    if (m_recorder.isRecording()) {
        stopRecording();
        return;
    }
    const QString fileName =
        m_dialogs.saveFileName(this, QStringLiteral("Nagrywaj do pliku"), QStringLiteral("Pliki CSV (*.csv)"));
    // An empty name means no file was chosen; the state stays as it was.
    if (fileName.isEmpty())
        return;
    if (const auto error = m_recorder.start(fileName))
        m_dialogs.error(this, *error);
    // Runs after success and failure alike. start() can open the file and still fail on the
    // header, closing it again, so the widgets take their state from the recorder and not from the
    // outcome here.
    showRecordingState();
}

void ChartWindow::stopRecording(const QString &error)
{
    m_recorder.stop();
    // The button and label change before the error is shown, so they already say the recording has
    // ended. An empty error is an ordinary stop by the user.
    showRecordingState();
    if (!error.isEmpty())
        m_dialogs.error(this, error);
}

void ChartWindow::showRecordingState()
{
    const bool recording = m_recorder.isRecording();
    m_recordBtn->setText(recording ? QStringLiteral("Zatrzymaj nagrywanie")
                                   : QStringLiteral("Nagrywaj do pliku…"));
    m_recordingLabel->setText(recording ? QStringLiteral("Nagrywanie do pliku %1 (zapisane wiersze: %2)")
                                              .arg(QDir::toNativeSeparators(m_recorder.fileName()))
                                              .arg(m_recorder.rowCount())
                                        : QString());
}

void ChartWindow::ExportBtnClick()
{
    const QString fileName =
        m_dialogs.saveFileName(this, QStringLiteral("Zapisz obraz PNG"), QStringLiteral("Obrazy PNG (*.png)"));
    if (fileName.isEmpty())
        return;
    // The format is given explicitly, so a name typed without the .png ending still gets a PNG
    // picture.
    QImageWriter writer(fileName, "png");
    // Grabs the pane area alone: the visible panes, or the hint when nothing is ticked, without
    // the list and the buttons.
    if (!writer.write(m_paneArea->grab().toImage()))
        m_dialogs.error(this,
                        QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileName, writer.errorString()));
}

void ChartWindow::showAndRaise()
{
    show();
    raise();
    activateWindow();
}

void ChartWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible here, so replot() does not return early and the samples
    // stored while it was hidden get drawn.
    replot();
}
