/*
 * Builds the chart window and keeps its controls, its panes and the readings session in step. The
 * session owns the samples and the time window; the range box and the pause button only mirror
 * that window. A zoom, pan or range choice therefore changes the session first, and then the
 * controls are brought in line and the panes redrawn. New samples arrive as signals and are drawn
 * in one deferred pass, however many come in a burst. The widgets have to exist before the signals
 * are connected, and the first state is filled in by hand after that.
 */
#include "chart/chartwindow.h"

#include "chart/readingchartview.h"
#include "chart/readingssession.h"
#include "common/plaintext.h"
#include "files/privatefile.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr QSize kStartSize{980, 680};
constexpr int kReadingListWidth = 170;
// Holds a list row's index into kReadings. Heading rows carry no such data, which is how they are
// told from readings.
constexpr int kReadingRole = Qt::UserRole;
constexpr int kReachedRole = Qt::UserRole + 1; // a range box item that is no choice, but the zoom's

struct SpanChoice {
    const char *caption;
    std::chrono::milliseconds span;
};
// Keep the spans ascending: showSpan places a zoomed span before the first item that is not
// shorter.
constexpr std::array<SpanChoice, 6> kSpanChoices{{
    {"1 min", 1min},
    {"5 min", 5min},
    {"15 min", 15min},
    {"1 h", 1h},
    {"6 h", 6h},
    {"24 h", 24h},
}};
// An index into kSpanChoices: 1 is "5 min".
constexpr int kDefaultSpanChoice = 1;
// How near a disconnect's mark the pointer names it: a hundredth of the span shown.
constexpr qint64 kDisconnectReach = 100;

// Ticked when the window first opens: the supply and the temperatures a bench watches most.
bool tickedAtStart(int reading)
{
    // A view compares the characters, not the pointers. A label that changes in kReadings no
    // longer matches here and simply starts unticked.
    const QByteArrayView label(kReadings[reading].label);
    return label == "Vin" || label == "DTH t" || label == "DS1" || label == "DS2";
}

// A span the zoom reached, as the range box shows it: "3 min 12 s", "2 h 30 min".
QString spanText(qint64 msecs)
{
    // Rounds to the nearest second before a form is chosen, so 59 500 ms becomes 60 s and reads "1
    // min", not "60 s".
    const qint64 seconds = (msecs + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600) {
        return seconds % 60 ? QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)
                            : QStringLiteral("%1 min").arg(seconds / 60);
    }
    // From an hour up the seconds are rounded into the minutes: 8 990 s gives (8990 + 30) / 60 =
    // 150 minutes, shown as "2 h 30 min".
    const qint64 minutes = (seconds + 30) / 60;
    return minutes % 60 ? QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60)
                        : QStringLiteral("%1 h").arg(minutes / 60);
}

} // namespace

// The Qt::Window flag makes this a window of its own although it has a parent, which still deletes
// it. The session and the dialogs are held by reference and must outlive it.
ChartWindow::ChartWindow(ReadingsSession &readings, Dialogs &dialogs, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , m_readings(readings)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Wykres odczytów"));
    resize(kStartSize);

    auto *halves = new QHBoxLayout(this);
    halves->addWidget(buildReadingList());
    auto *column = new QVBoxLayout;
    column->addWidget(buildToolBar());
    m_sourceLabel = plainLabel(new QLabel(this)); // the controller's name, a path
    m_sourceLabel->setObjectName(QStringLiteral("ChartSource"));
    m_sourceLabel->setWordWrap(true);
    m_sourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_sourceLabel);
    column->addWidget(buildPanes(), 1);
    m_pointedLabel = new QLabel(this);
    m_pointedLabel->setObjectName(QStringLiteral("PointedLabel"));
    m_pointedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_pointedLabel);
    m_recordingLabel = plainLabel(new QLabel(this)); // names the file
    m_recordingLabel->setObjectName(QStringLiteral("RecordingLabel"));
    m_recordingLabel->setWordWrap(true);
    column->addWidget(m_recordingLabel);
    halves->addLayout(column, 1);

    // Connected only now, so that filling the list and the range box above set off no slots. The
    // calls that follow do that first update by hand.
    wire();
    readingsTicked();
    showSource();
    showRecordingState();
}

ChartWindow::~ChartWindow() = default;

// Rows are grouped by axis, so a row's position is not the reading's index; the index travels with
// the item instead.
QWidget *ChartWindow::buildReadingList()
{
    m_readingList = new QListWidget(this);
    m_readingList->setObjectName(QStringLiteral("ReadingList"));
    m_readingList->setAccessibleName(QStringLiteral("Odczyty na wykresie"));
    m_readingList->setFixedWidth(kReadingListWidth);
    for (ReadingKind axis : kReadingAxes) {
        auto *heading = new QListWidgetItem(axisTitle(axis), m_readingList);
        // Without the checkable and selectable flags a heading can be neither ticked nor picked.
        heading->setFlags(Qt::ItemIsEnabled);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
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
    // Each item carries its span in milliseconds, the value showSpan looks up and setSpanFromBox
    // passes on to the time window.
    for (const SpanChoice &choice : kSpanChoices)
        m_spanBox->addItem(QString::fromLatin1(choice.caption), qlonglong(choice.span.count()));
    m_spanBox->setCurrentIndex(kDefaultSpanChoice);
    m_spanBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Lets eventFilter see the End key before the box acts on it.
    m_spanBox->installEventFilter(this);
    spanLabel->setBuddy(m_spanBox);
    row->addWidget(m_spanBox);
    m_pauseBtn = new QPushButton(QStringLiteral("Wstrzymaj"), bar);
    m_pauseBtn->setObjectName(QStringLiteral("PauseBtn"));
    m_pauseBtn->setCheckable(true);
    m_pauseBtn->setToolTip(QStringLiteral("Zatrzymuje przesuwanie wykresu; odczyty są nadal zbierane"));
    row->addWidget(m_pauseBtn);
    row->addStretch();
    // Made without a text: showRecordingState gives it one that fits the recorder's state.
    m_recordBtn = new QPushButton(bar);
    m_recordBtn->setObjectName(QStringLiteral("RecordBtn"));
    row->addWidget(m_recordBtn);
    m_exportBtn = new QPushButton(QStringLiteral("Zapisz obraz PNG…"), bar);
    m_exportBtn->setObjectName(QStringLiteral("ExportBtn"));
    row->addWidget(m_exportBtn);
    return bar;
}

// The panes one above the other; a window too low for all of them at a readable size scrolls.
QWidget *ChartWindow::buildPanes()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("PaneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The panes stretch with the window, and scrolling starts once their minimum heights no longer
    // fit.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // the panes take the focus
    m_paneArea = new QWidget(scroll);
    m_paneArea->setObjectName(QStringLiteral("PaneArea"));
    auto *column = new QVBoxLayout(m_paneArea);
    column->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new QLabel(
        QStringLiteral("Zaznacz na liście odczyty, które mają być pokazane na wykresie."), m_paneArea);
    m_placeholder->setObjectName(QStringLiteral("ChartHint"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    column->addWidget(m_placeholder, 1);
    // Every axis gets its pane once. Panes are later hidden and shown but not recreated, so the
    // pointers in m_panes and the connections made to them stay valid.
    for (ReadingKind axis : kReadingAxes) {
        auto *pane = new ReadingChartView(axis, m_paneArea);
        column->addWidget(pane, 1);
        m_panes.append(pane);
    }
    scroll->setWidget(m_paneArea);
    // With the horizontal scroll bar off, a narrower area would cut a pane's side off with no way
    // to reach it.
    scroll->setMinimumWidth(ReadingChartView::kMinimumSize.width());
    scroll->setMinimumHeight(ReadingChartView::kMinimumSize.height());
    return scroll;
}

void ChartWindow::wire()
{
    connect(m_readingList, &QListWidget::itemChanged, this, &ChartWindow::readingsTicked);
    connect(m_spanBox, &QComboBox::currentIndexChanged, this, &ChartWindow::setSpanFromBox);
    // Listens to toggled, which setChecked emits too; windowMoved therefore blocks the button's
    // signals when it sets the state itself.
    connect(m_pauseBtn, &QPushButton::toggled, this, [this](bool paused) {
        m_readings.timeWindow().setFollowing(!paused, m_readings.latest());
        replot();
    });
    connect(m_recordBtn, &QPushButton::clicked, this, &ChartWindow::RecordBtnClick);
    connect(m_exportBtn, &QPushButton::clicked, this, &ChartWindow::ExportBtnClick);
    for (ReadingChartView *pane : std::as_const(m_panes)) {
        connect(pane, &ReadingChartView::zoomRequested, this, [this](double factor) {
            m_readings.timeWindow().zoom(factor);
            windowMoved();
        });
        connect(pane, &ReadingChartView::zoomAboutRequested, this, [this](double factor, qint64 about) {
            m_readings.timeWindow().zoom(factor, about);
            windowMoved();
        });
        connect(pane, &ReadingChartView::panRequested, this, [this](qint64 delta) {
            m_readings.timeWindow().pan(delta);
            windowMoved();
        });
        connect(pane, &ReadingChartView::followRequested, this, &ChartWindow::follow);
        // The signal carries only a time, so the pane is captured: its ticked readings decide
        // which values are shown.
        connect(pane, &ReadingChartView::timePointed, this,
                [this, pane](qint64 msecs) { showPointedTime(pane, msecs); });
        // A plot of another width has other pixel columns to thin the lines to.
        connect(pane, &ReadingChartView::plotAreaChanged, this, [this] {
            // Both are deferred, so several panes resized together cost one alignment and one
            // redraw.
            scheduleAlignment();
            scheduleReplot();
        });
    }
    connect(&m_readings, &ReadingsSession::samplesChanged, this, &ChartWindow::scheduleReplot);
    connect(&m_readings, &ReadingsSession::sourceChanged, this, &ChartWindow::showSource);
    connect(&m_readings, &ReadingsSession::recordingChanged, this, &ChartWindow::showRecordingState);
    // Shown once the reply that brought the failing row has been dealt with: no dialog's loop
    // runs inside a receiver of the replies.
    connect(&m_readings, &ReadingsSession::recordingFailed, this,
            [this](const QString &error) { m_dialogs.error(this, error); }, Qt::QueuedConnection);
}

// Gives null when no pane has this axis. The pane returned may be hidden, as one with nothing
// ticked is.
ReadingChartView *ChartWindow::pane(ReadingKind axis) const
{
    for (ReadingChartView *pane : m_panes) {
        if (pane->axis() == axis)
            return pane;
    }
    return nullptr;
}

// Deals the ticked readings out to the panes by axis. It runs again from scratch on each change in
// the list, so no pane keeps a reading that was unticked.
void ChartWindow::readingsTicked()
{
    QList<int> ticked;
    for (int row = 0; row < m_readingList->count(); ++row) {
        const QListWidgetItem *item = m_readingList->item(row);
        if (item->data(kReadingRole).isValid() && item->checkState() == Qt::Checked)
            ticked.append(item->data(kReadingRole).toInt());
    }
    // The list's order is by axis; sorting brings the readings back to the order of kReadings.
    std::sort(ticked.begin(), ticked.end());
    for (ReadingChartView *pane : std::as_const(m_panes)) {
        QList<int> readings;
        std::copy_if(ticked.begin(), ticked.end(), std::back_inserter(readings),
                     [pane](int r) { return kReadings[r].kind == pane->axis(); });
        // An empty list is passed on as well: it clears the pane's readings, and replot skips the
        // pane because of it.
        pane->setReadings(readings);
        pane->setVisible(!readings.isEmpty());
    }
    m_placeholder->setVisible(ticked.isEmpty());
    replot();
    scheduleAlignment();
}

void ChartWindow::showSource()
{
    m_sourceLabel->setText(m_readings.sourceText());
}

// Runs what once the event loop is back, however often it was asked for meanwhile.
void ChartWindow::later(bool &pending, void (ChartWindow::*what)())
{
    // A request made while one is waiting is dropped, since the waiting run will see the newest
    // state anyway.
    if (pending)
        return;
    pending = true;
    // The flag is captured by reference, so it must be a member of this window and not a local.
    // With this as its context, the timer does not fire once the window is destroyed.
    QTimer::singleShot(0, this, [this, &pending, what] {
        // Cleared before the call, so that a request made while what is running queues another run
        // instead of being lost.
        pending = false;
        (this->*what)();
    });
}

// Blocks that come in a burst are drawn once, after the last of them.
void ChartWindow::scheduleReplot()
{
    // Nothing is queued for a hidden window, because showEvent redraws it.
    if (isVisible())
        later(m_replotPending, &ChartWindow::replot);
}

void ChartWindow::replot()
{
    // A hidden window draws nothing; showing it draws what came meanwhile.
    if (!isVisible())
        return;
    // The panes are drawn from the same history and the same time window, which keeps their time
    // axes equal.
    for (ReadingChartView *pane : std::as_const(m_panes)) {
        if (!pane->readings().isEmpty())
            pane->plot(m_readings.history(), m_readings.timeWindow());
    }
}

// The panes' plot areas start and end at the same x, so that a time is at one place in all of
// them, whatever the width of their value labels and legends.
void ChartWindow::scheduleAlignment()
{
    later(m_alignmentPending, &ChartWindow::alignPanes);
}

// Takes each pane's edges without the alignment it already has, and moves all of them to the
// innermost ones. With plots starting at 70 (10 of it alignment) and at 50 (none), the natural
// edges are 60 and 50; the common edge is 60, and the panes get 0 and 10. Removing the old
// alignment first lets the margins shrink again when a wide pane is hidden.
void ChartWindow::alignPanes()
{
    QList<ReadingChartView *> shown;
    // isHidden tells whether the pane itself was hidden, so the shown panes count even while the
    // window is not visible.
    std::copy_if(m_panes.begin(), m_panes.end(), std::back_inserter(shown),
                 [](const ReadingChartView *pane) { return !pane->isHidden(); });
    // The first pane replaces both infinities. With no pane shown the second loop does not run
    // either, so they are not rounded to int.
    double left = -std::numeric_limits<double>::infinity();
    double right = std::numeric_limits<double>::infinity();
    for (const ReadingChartView *pane : std::as_const(shown)) {
        // Brought into the pane area's coordinates, since each pane measures from its own corner.
        const QRectF area = pane->plotRect().translated(pane->mapTo(m_paneArea, QPoint(0, 0)));
        left = std::max(left, area.left() - pane->alignmentLeft());
        right = std::min(right, area.right() + pane->alignmentRight());
    }
    for (ReadingChartView *pane : std::as_const(shown)) {
        const QRectF area = pane->plotRect().translated(pane->mapTo(m_paneArea, QPoint(0, 0)));
        pane->setAlignment(int(std::lround(left - (area.left() - pane->alignmentLeft()))),
                           int(std::lround((area.right() + pane->alignmentRight()) - right)));
    }
}

// Serves both the panes' own request and the End key in the range box. Going through windowMoved
// also releases the pause button.
void ChartWindow::follow()
{
    m_readings.timeWindow().setFollowing(true, m_readings.latest());
    windowMoved();
}

// The window was zoomed, panned or set to follow: the pause button and the range box say so.
void ChartWindow::windowMoved()
{
    {
        // Without the blocker setChecked would emit toggled, and the pause slot would set the
        // following state and redraw a second time.
        const QSignalBlocker quiet(m_pauseBtn);
        m_pauseBtn->setChecked(!m_readings.timeWindow().isFollowing());
    }
    showSpan();
    replot();
}

// The range box shows the span the window has: one of its choices, or the one the zoom reached,
// in its place among them.
void ChartWindow::showSpan()
{
    // Removing or inserting an item can change the current index. Unblocked, that would run
    // setSpanFromBox and give the window the span of a neighbouring item.
    const QSignalBlocker quiet(m_spanBox);
    const qint64 span = m_readings.timeWindow().span();
    // The earlier zoomed span goes first, so there is at most one such item and the search below
    // finds fixed choices only.
    if (const int reached = m_spanBox->findData(true, kReachedRole); reached >= 0)
        m_spanBox->removeItem(reached);
    if (const int choice = m_spanBox->findData(qlonglong(span)); choice >= 0) {
        m_spanBox->setCurrentIndex(choice);
        return;
    }
    int place = 0;
    // For 192 000 ms the loop passes "1 min" (60 000) and stops at "5 min" (300 000), so "3 min 12
    // s" goes in at place 1. A span longer than all the choices ends up last.
    while (place < m_spanBox->count() && m_spanBox->itemData(place).toLongLong() < span)
        ++place;
    m_spanBox->insertItem(place, spanText(span), qlonglong(span));
    m_spanBox->setItemData(place, true, kReachedRole);
    m_spanBox->setCurrentIndex(place);
}

void ChartWindow::setSpanFromBox()
{
    if (m_spanBox->currentData(kReachedRole).toBool())
        return; // the span the zoom reached: already the window's
    // Choosing a fixed range also drops the zoom's item from the box, through windowMoved and
    // showSpan.
    m_readings.timeWindow().setSpan(m_spanBox->currentData().toLongLong());
    windowMoved();
}

// End follows the newest sample from the range box too, where it would pick the last range.
bool ChartWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before the cast, which is valid for key events only. Returning true
    // keeps the key from the box, which would otherwise jump to its last item.
    if (watched == m_spanBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_End) {
        follow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChartWindow::showPointedTime(ReadingChartView *pane, qint64 msecsSinceEpoch)
{
    const ReadingHistory &history = m_readings.history();
    // A negative time means none is pointed at. It gives the same negative index as finding no
    // sample, and both clear the label.
    const qsizetype index = msecsSinceEpoch < 0 ? -1 : history.nearest(msecsSinceEpoch);
    if (index < 0) {
        m_pointedLabel->clear();
        return;
    }
    // The label shows the time of the nearest sample, not the pointer's, so the time and the
    // values belong together.
    const ReadingHistory::Sample &sample = history.at(index);
    QStringList values;
    for (int reading : pane->readings())
        values.append(readingLabel(reading) + QStringLiteral(": ") + valueText(sample.values[reading]));
    QString text = clockText(sample.msecsSinceEpoch) + QStringLiteral("  ") + values.join(QStringLiteral("  "));
    // Pointing at a disconnect's mark names it.
    for (qint64 at : pane->markedDisconnects()) {
        // Measured from the pointer, not from the sample: with 5 min shown the reach is 300 000 /
        // 100 = 3 000 ms to either side. Marks closer together than that can all be named.
        if (std::abs(at - msecsSinceEpoch) <= m_readings.timeWindow().span() / kDisconnectReach)
            text += QStringLiteral("  (rozłączono o %1)").arg(clockText(at));
    }
    m_pointedLabel->setText(text);
    pane->setToolTip(text);
}

// One button does both, and the recorder's state decides which. The button's text is left to
// showRecordingState, which the session's recordingChanged signal calls.
void ChartWindow::RecordBtnClick()
{
    if (m_readings.recorder().isRecording()) {
        m_readings.stopRecording();
        return;
    }
    const QString fileName =
        m_recordingPlace.ask(m_dialogs, this, QStringLiteral("Nagrywaj do pliku"), QStringLiteral("Pliki CSV (*.csv)"));
    if (fileName.isEmpty())
        return;
    // This reports a recording that could not start; one that fails later comes through
    // recordingFailed.
    if (const auto error = m_readings.startRecording(fileName))
        m_dialogs.error(this, *error);
}

void ChartWindow::showRecordingState()
{
    m_recordBtn->setText(m_readings.recorder().isRecording() ? QStringLiteral("Zatrzymaj nagrywanie")
                                                             : QStringLiteral("Nagrywaj do pliku…"));
    m_recordingLabel->setText(m_readings.recordingText());
}

void ChartWindow::ExportBtnClick()
{
    // Asked before the panes are grabbed, so the picture shows them as they are once the dialog
    // has closed.
    const QString fileName =
        m_picturePlace.ask(m_dialogs, this, QStringLiteral("Zapisz obraz PNG"), QStringLiteral("Obrazy PNG (*.png)"));
    if (fileName.isEmpty())
        return;
    // Written whole or not at all, and a failure in the system's words.
    QByteArray picture;
    QBuffer buffer(&picture);
    // The picture is encoded in memory first, so a failure here leaves an existing file untouched.
    // Grabbing the pane area takes in panes scrolled out of sight but leaves out the tool bar and
    // the labels.
    if (!buffer.open(QIODevice::WriteOnly) || !m_paneArea->grab().save(&buffer, "PNG")) {
        m_dialogs.error(this, QStringLiteral("Nie można zapisać pliku %1: nie udało się utworzyć obrazu.").arg(fileName));
        return;
    }
    if (const auto error = writeFileAtomically(fileName, picture))
        m_dialogs.error(this, *error);
}

void ChartWindow::showAndRaise()
{
    // On a window that is already open show changes nothing, so raise lifts it above the others
    // and activateWindow asks for the keyboard focus.
    show();
    raise();
    activateWindow();
}

void ChartWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Draws the samples that came while the window was hidden. Qt already counts the window as
    // visible here, so replot does not return early.
    replot();
    scheduleAlignment();
}
