/*
 * Draws the readings of one kind against time and turns mouse and key input into requests.
 * setReadings() chooses the lines, and plot() fills them from the history and sets the axes. The
 * view does not move its own time range: it emits zoom, pan or follow signals and shows the result
 * at the next plot(). That call also stores the start and span which timeAt() and the arrow keys
 * work from.
 */
#include "chart/readingchartview.h"

#include "chart/plotdata.h"
#include "chart/readinghistory.h"

#include <QCategoryAxis>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace {

// Distinct colours for the readings of one pane, in field order (the temperatures are ten).
const std::array<QColor, 10> kLineColours{
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
    QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};

// 0/1 readings are drawn one above the other, each in its own lane.
constexpr double kLaneHeight = 1.5;
constexpr double kLaneMargin = 0.25;

// The two factors are inverse, so a step out undoes a step in: 5 min becomes 4 min and then 5 min
// again.
constexpr double kZoomIn = 0.8;
constexpr double kZoomOut = 1 / kZoomIn;
constexpr int kPanStepsPerWindow = 10;

QColor lineColour(int reading)
{
    const ReadingKind axis = kReadings[reading].kind;
    // Counts the earlier readings of the same kind, ticked or not, so a reading keeps its colour
    // when others are switched on or off. Past the last colour they start over.
    const auto place = std::count_if(kReadings.begin(), kReadings.begin() + reading,
                                     [axis](const Reading &r) { return r.kind == axis; });
    return kLineColours[std::size_t(place) % kLineColours.size()];
}

} // namespace

ReadingChartView::ReadingChartView(ReadingKind axis, QWidget *parent)
    : QChartView(parent)
    , m_axis(axis)
{
    setObjectName(QStringLiteral("ChartPane%1").arg(int(axis)));
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and pointing at a time would not
    // work.
    setMouseTracking(true);
    setAccessibleName(axisTitle(axis));

    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QDateTimeAxis(chart);
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTickCount(7);
    // A time axis that starts out without a range of real times is laid out with no room for its
    // labels, and never gets it once the pane is shown.
    const QDateTime now = QDateTime::currentDateTime();
    m_timeAxis->setRange(now.addMSecs(-TimeWindow::kDefaultSpan.count()), now);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    if (isStates()) {
        m_valueAxis = new QCategoryAxis(chart);
    } else {
        m_valueAxis = new QValueAxis(chart);
        m_valueAxis->setTitleText(axisUnit(axis));
    }
    chart->addAxis(m_valueAxis, Qt::AlignLeft);
    // Set once the chart is dressed, so the view takes its size from the axes. The view was
    // built with a default chart, which setChart() lets go of but does not delete.
    std::unique_ptr<QChart> builtIn(this->chart());
    setChart(chart);
}

void ReadingChartView::setReadings(const QList<int> &readings)
{
    if (readings == m_readings)
        return;
    m_readings = readings;
    for (const QList<QLineSeries *> &pieces : std::as_const(m_pieces)) {
        for (QLineSeries *series : pieces) {
            // removeSeries() hands the series back to the caller, so it has to be deleted here.
            chart()->removeSeries(series);
            delete series;
        }
    }
    m_pieces.clear();
    // Lanes depend only on which readings are chosen, so they are laid out here once; a value axis
    // is fitted again in every plot().
    if (isStates())
        buildStateLanes();
}

// Returns the series for one piece of a reading's line, creating those missing up to the index.
// They are kept for reuse until the readings change.
QLineSeries *ReadingChartView::piece(int reading, qsizetype index)
{
    QList<QLineSeries *> &pieces = m_pieces[reading];
    while (pieces.size() <= index) {
        auto *series = new QLineSeries;
        series->setName(readingLabel(reading));
        QPen pen(lineColour(reading));
        pen.setWidthF(1.5);
        series->setPen(pen);
        chart()->addSeries(series);
        // A series can be attached to an axis only once both belong to the chart, so addSeries()
        // comes first.
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_valueAxis);
        // One legend entry a reading, however many pieces its line is in.
        if (!pieces.isEmpty()) {
            for (QLegendMarker *marker : chart()->legend()->markers(series))
                marker->setVisible(false);
        }
        pieces.append(series);
    }
    return pieces[index];
}

void ReadingChartView::plot(const ReadingHistory &history, const TimeWindow &window)
{
    m_from = window.from();
    // At least 1, so the span kept for timeAt() is never zero.
    m_span = std::max<qint64>(window.span(), 1);

    // Start values reversed on purpose: if no point is drawn, low stays above high and
    // fitValueAxis() can tell.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (qsizetype lane = 0; lane < m_readings.size(); ++lane) {
        const int reading = m_readings[lane];
        QList<QList<QPointF>> segments =
            plotSegments(history, reading, window.from(), window.to(), kMaxPointsPerLine, isStates());
        // Lifts a 0/1 line into its lane: in lane 2 the offset is 3, so 0 and 1 are drawn at 3 and
        // 4.
        const double offset = isStates() ? double(lane) * kLaneHeight : 0;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            QList<QPointF> &points = segments[i];
            for (QPointF &point : points) {
                point.ry() += offset;
                low = std::min(low, point.y());
                high = std::max(high, point.y());
            }
            QLineSeries *series = piece(reading, i);
            // A lone number between gaps would draw nothing as a line.
            series->setPointsVisible(points.size() == 1);
            series->replace(points);
        }
        // Pieces left from an earlier plot are emptied, not deleted. With three pieces before and
        // one now, the last two would otherwise still show old points.
        for (QLineSeries *unused : m_pieces.value(reading).mid(segments.size()))
            unused->clear();
    }
    // After the series: one attached meanwhile resets the axes' ranges.
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(window.from()),
                         QDateTime::fromMSecsSinceEpoch(window.to()));
    if (!isStates())
        fitValueAxis(low, high);
}

void ReadingChartView::fitValueAxis(double low, double high)
{
    if (low > high) {
        low = 0;
        high = 1;
    }
    // Values from 10 to 20 give a margin of 0.5. A flat line has no height to take 5% of, so its
    // own size is used: 12 gives 11.4 to 12.6, and 0 gives -0.5 to 0.5.
    const double margin = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.05, 0.5);
    m_valueAxis->setRange(low - margin, high + margin);
}

void ReadingChartView::buildStateLanes()
{
    auto *lanes = static_cast<QCategoryAxis *>(m_valueAxis);
    // Old categories go first, since the axis ignores a label it already has.
    for (const QString &label : lanes->categoriesLabels())
        lanes->remove(label);
    lanes->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    lanes->setStartValue(-kLaneMargin);
    // Each category ends where the next begins: lane 0 spans -0.25 to 1.25 and lane 1 spans 1.25
    // to 2.75, around its line between 1.5 and 2.5. With two lanes the range below also ends at
    // 2.75.
    for (qsizetype lane = 0; lane < m_readings.size(); ++lane)
        lanes->append(readingLabel(m_readings[lane]), double(lane) * kLaneHeight + 1 + kLaneMargin);
    lanes->setRange(-kLaneMargin, std::max<double>(double(m_readings.size()) * kLaneHeight - kLaneMargin, 1));
}

// Leaves out emptied series. The points are as drawn, so those of 0/1 readings include the lane
// offset.
QList<QList<QPointF>> ReadingChartView::drawnPieces(int reading) const
{
    QList<QList<QPointF>> pieces;
    for (const QLineSeries *series : m_pieces.value(reading)) {
        if (series->count() > 0)
            pieces.append(series->points());
    }
    return pieces;
}

qint64 ReadingChartView::timeAt(double x) const
{
    const QRectF area = chart()->plotArea();
    if (area.width() <= 0)
        return m_from;
    // Linear across the plot: with a span of 300000 ms, halfway means 150000 ms after the start.
    // An x outside the plot gives a time outside the range, so a drag can go on past the edge.
    return m_from + qint64((x - area.left()) / area.width() * double(m_span));
}

void ReadingChartView::wheelEvent(QWheelEvent *event)
{
    emit zoomRequested(event->angleDelta().y() > 0 ? kZoomIn : kZoomOut);
    event->accept();
}

void ReadingChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Goes from view to scene to chart coordinates, the ones plotArea() uses.
        m_dragX = chart()->mapFromScene(mapToScene(event->position().toPoint())).x();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void ReadingChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    if (m_dragX) {
        // Dragging right gives a negative delta, so earlier times come in and the plot follows the
        // pointer: 10 of 500 pixels at 300000 ms is -6000 ms. Both times are taken before the
        // signal, because a redraw in response changes the start they are measured from.
        const qint64 delta = timeAt(*m_dragX) - timeAt(at.x());
        m_dragX = at.x();
        if (delta != 0)
            emit panRequested(delta);
    }
    emit timePointed(chart()->plotArea().contains(at) ? timeAt(at.x()) : -1);
    event->accept();
}

void ReadingChartView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragX.reset();
    unsetCursor();
    event->accept();
}

void ReadingChartView::leaveEvent(QEvent *event)
{
    // Tells the listener that the pointer is gone, so no stale reading stays in the label.
    emit timePointed(-1);
    QChartView::leaveEvent(event);
}

void ReadingChartView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // A tenth of the span, 30 s for 5 min; negative is earlier.
        emit panRequested(-m_span / kPanStepsPerWindow);
        break;
    case Qt::Key_Right:
        emit panRequested(m_span / kPanStepsPerWindow);
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the key works without Shift too.
    case Qt::Key_Equal:
        emit zoomRequested(kZoomIn);
        break;
    case Qt::Key_Minus:
        emit zoomRequested(kZoomOut);
        break;
    case Qt::Key_End:
        emit followRequested();
        break;
    default:
        QChartView::keyPressEvent(event);
        // Returns before accept(), leaving the base class's decision on the event in place.
        return;
    }
    event->accept();
}
