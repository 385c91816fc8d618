#include "chart/readingchartview.h"

#include "chart/plotdata.h"
#include "chart/readinghistory.h"

#include <QAccessibleWidget>
#include <QCategoryAxis>
#include <QDateTime>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Distinct colours for the readings of one pane, in field order (the temperatures are ten).
const std::array<QColor, 10> kLineColours{
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
    QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
const QColor kDisconnectColour(0xa0, 0x20, 0x20);

// 0/1 readings are drawn one above the other, each in its own lane.
constexpr double kLaneHeight = 1.5;
constexpr double kLaneMargin = 0.25;

// The two factors are inverse, so a step out undoes a step in: 5 min becomes 4 min and then 5 min
// again.
constexpr double kZoomIn = 0.8;
constexpr double kZoomOut = 1 / kZoomIn;
constexpr int kPanStepsPerWindow = 10;

// Round steps of the time axis, and the room a time label takes.
constexpr std::array<std::chrono::milliseconds, 17> kTimeSteps{
    1s, 2s, 5s, 10s, 15s, 30s, 1min, 2min, 5min, 10min, 15min, 30min, 1h, 2h, 3h, 6h, 12h};
constexpr double kPixelsPerTimeTick = 70;
// The height a value label needs: Qt Charts cuts a label shorter to "…" that has less.
constexpr double kPixelsPerValueLabel = 24;
// The 0/1 pane grows with its lanes, so that each lane's 0 and 1 keep that room.
constexpr int kStatesPaneFrame = 70;

QPen linePen(int reading)
{
    const ReadingKind axis = kReadings[reading].kind;
    const auto place = std::count_if(kReadings.begin(), kReadings.begin() + reading,
                                     [axis](const Reading &r) { return r.kind == axis; });
    // Square corners, as the steps of the 0/1 lanes are.
    return QPen(kLineColours[std::size_t(place) % kLineColours.size()], 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}
constexpr double kLonePointRadius = 3;

// 1, 2 or 5 times a power of ten, the smallest at least as large as the step asked for.
double roundStep(double step)
{
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= step)
            return factor * power;
    }
    return 10 * power;
}

// A pane is a chart to a screen reader, not the scroll area Qt takes a chart view for: its name is
// what it shows, its description the time shown, the newest values and the disconnects, as the
// picture shows them to the eye.
class PaneAccessible final : public QAccessibleWidget {
public:
    explicit PaneAccessible(QWidget *pane)
        : QAccessibleWidget(pane, QAccessible::Chart)
    {}
};

QAccessibleInterface *paneFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ReadingChartView") && object && object->isWidgetType())
        return new PaneAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

ReadingChartView::ReadingChartView(ReadingKind axis, QWidget *parent)
    : QChartView(parent)
    , m_axis(axis)
{
    static const bool accessible = [] {
        QAccessible::installFactory(paneFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("ChartPane%1").arg(int(axis)));
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(kMinimumSize);
    setAccessibleName(axisTitle(axis));

    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QCategoryAxis(chart);
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // An axis that starts out without a range of real times is laid out with no room for its
    // labels, and never gets it once the pane is shown.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_from = now - TimeWindow::kDefaultSpan.count();
    m_span = TimeWindow::kDefaultSpan.count();
    placeTimeTicks(m_from, now);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    if (isStates()) {
        m_valueAxis = new QCategoryAxis(chart);
    } else {
        auto *values = new QValueAxis(chart);
        values->setTitleText(axisUnit(axis));
        values->setTickType(QValueAxis::TicksDynamic);
        values->setTickAnchor(0);
        m_valueAxis = values;
    }
    chart->addAxis(m_valueAxis, Qt::AlignLeft);
    // As many time ticks as the width has room for.
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        placeTimeTicks(m_from, m_from + m_span);
        if (!isStates())
            fitValueAxis(m_low, m_high);
        emit plotAreaChanged();
    });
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
    for (QLineSeries *series : std::as_const(m_legend)) {
        chart()->removeSeries(series);
        delete series;
    }
    m_legend.clear();
    m_lines.clear();
    // Each reading's entry of the legend: a series with the line's pen, and no points. The lines
    // themselves are drawn over the scene (drawForeground).
    for (int reading : readings) {
        auto *series = new QLineSeries;
        series->setName(readingLabel(reading));
        series->setPen(linePen(reading));
        chart()->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_valueAxis);
        m_legend.append(series);
    }
    if (isStates())
        buildStateLanes();
}

void ReadingChartView::plot(const ReadingHistory &history, const TimeWindow &window)
{
    m_from = window.from();
    m_span = std::max<qint64>(window.span(), 1);

    // However many samples the window holds, a line is drawn with a few points a pixel column.
    const double width = chart()->plotArea().width();
    const int columns = width > 0 ? int(std::ceil(width)) : kUnlaidColumns;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    m_lines.clear();
    for (qsizetype lane = 0; lane < m_readings.size(); ++lane) {
        QList<QList<QPointF>> &pieces = m_lines[m_readings[lane]];
        pieces = plotSegments(history, m_readings[lane], window.from(), window.to(), columns, isStates());
        const double offset = isStates() ? double(lane) * kLaneHeight : 0;
        for (QList<QPointF> &points : pieces) {
            for (QPointF &point : points) {
                point.ry() += offset;
                low = std::min(low, point.y());
                high = std::max(high, point.y());
            }
        }
    }
    placeTimeTicks(window.from(), window.to());
    if (!isStates())
        fitValueAxis(low, high);
    m_disconnects.clear();
    for (qint64 at : history.disconnects()) {
        if (at >= window.from() && at <= window.to())
            m_disconnects.append(at);
    }
    // The lines and the marks are drawn over the scene, which knows nothing of them.
    viewport()->update();
    describe(history);
}

// Ticks on round times, as many as the plot's width has room for labels.
void ReadingChartView::placeTimeTicks(qint64 from, qint64 to)
{
    const double width = chart() && chart()->plotArea().width() > 0 ? chart()->plotArea().width() : 600;
    const auto most = std::max<qint64>(qint64(width / kPixelsPerTimeTick), 2);
    qint64 step = kTimeSteps.back().count();
    for (std::chrono::milliseconds candidate : kTimeSteps) {
        if ((to - from) / candidate.count() <= most) {
            step = candidate.count();
            break;
        }
    }
    // Round in local time: 10:00, not 10:00 UTC.
    const qint64 offset = localOffsetMsecs(from);
    QList<qint64> ticks;
    for (qint64 tick = ((from + offset + step - 1) / step) * step - offset; tick <= to; tick += step)
        ticks.append(tick);
    m_timeAxis->setRange(double(from), double(to));
    if (ticks == m_timeTicks)
        return;
    m_timeTicks = ticks;
    for (const QString &label : m_timeAxis->categoriesLabels())
        m_timeAxis->remove(label);
    m_timeAxis->setStartValue(double(from));
    const QString format = step < std::chrono::milliseconds(1min).count() ? QStringLiteral("HH:mm:ss")
                                                                          : QStringLiteral("HH:mm");
    for (qint64 tick : std::as_const(ticks)) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(tick);
        QString label = time.toString(format);
        // A window longer than a day meets a time twice: the second one says its day.
        if (m_timeAxis->categoriesLabels().contains(label))
            label = time.toString(QStringLiteral("d.MM ")) + label;
        m_timeAxis->append(label, double(tick));
    }
}

// Ticks on round values, as many as the height has room for, the range ending on ticks.
void ReadingChartView::fitValueAxis(double low, double high)
{
    m_low = low;
    m_high = high;
    if (low > high) {
        low = 0;
        high = 1;
    }
    const double margin = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.05, 0.5);
    low -= margin;
    high += margin;
    const double height = chart()->plotArea().height() > 0 ? chart()->plotArea().height() : 100;
    const int most = std::max(2, int(height / kPixelsPerValueLabel));
    double step = roundStep((high - low) / (most - 1));
    while ((std::ceil(high / step) - std::floor(low / step)) + 1 > most)
        step = roundStep(step * 1.01);
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    auto *values = static_cast<QValueAxis *>(m_valueAxis);
    values->setTickInterval(step);
    const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    values->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    values->setRange(low, high);
}

void ReadingChartView::buildStateLanes()
{
    auto *lanes = static_cast<QCategoryAxis *>(m_valueAxis);
    for (const QString &label : lanes->categoriesLabels())
        lanes->remove(label);
    lanes->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    lanes->setStartValue(-kLaneMargin);
    // Each lane's 0 and 1, named with its reading (an axis takes each label once).
    for (qsizetype lane = 0; lane < m_readings.size(); ++lane) {
        const QString name = readingLabel(m_readings[lane]);
        for (int state : {0, 1})
            lanes->append(QStringLiteral("%1: %2").arg(name).arg(state), double(lane) * kLaneHeight + state);
    }
    lanes->setRange(-kLaneMargin, std::max<double>(double(m_readings.size()) * kLaneHeight - kLaneMargin, 1));
    setMinimumHeight(std::max(kMinimumSize.height(),
                              kStatesPaneFrame + int(2 * kPixelsPerValueLabel * double(m_readings.size()))));
}

QStringList ReadingChartView::valueTickLabels() const
{
    if (isStates())
        return static_cast<QCategoryAxis *>(m_valueAxis)->categoriesLabels();
    const auto *values = static_cast<QValueAxis *>(m_valueAxis);
    QStringList labels;
    const double step = values->tickInterval();
    for (double tick = std::ceil(values->min() / step - 1e-9) * step; tick <= values->max() + step * 1e-9; tick += step)
        labels.append(QString::asprintf(qPrintable(values->labelFormat()), tick + 0.0));
    return labels;
}

// The pane's summary for a screen reader: the time shown, the newest values, the disconnects.
void ReadingChartView::describe(const ReadingHistory &history)
{
    QString text = QStringLiteral("%1–%2").arg(clockText(m_from), clockText(m_from + m_span));
    if (!history.isEmpty()) {
        QStringList newest;
        for (int reading : std::as_const(m_readings))
            newest.append(readingLabel(reading) + QStringLiteral(": ") + valueText(history.newest().values[reading]));
        text += QStringLiteral(", odczyt z %1: %2").arg(clockText(history.newest().msecsSinceEpoch),
                                                        newest.join(QStringLiteral(", ")));
    }
    if (!m_disconnects.isEmpty()) {
        QStringList times;
        for (qint64 at : std::as_const(m_disconnects))
            times.append(clockText(at));
        text += QStringLiteral("; rozłączono o %1").arg(times.join(QStringLiteral(", ")));
    }
    setAccessibleDescription(text);
}

QList<QList<QPointF>> ReadingChartView::drawnPieces(int reading) const
{
    return m_lines.value(reading);
}

QRectF ReadingChartView::plotRect() const
{
    return mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
}

void ReadingChartView::setAlignment(int left, int right)
{
    if (left == m_alignLeft && right == m_alignRight)
        return;
    m_alignLeft = left;
    m_alignRight = right;
    chart()->setMargins(QMargins(4 + left, 4, 4 + right, 4));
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

double ReadingChartView::xOf(qint64 msecs) const
{
    const QRectF area = chart()->plotArea();
    return area.left() + double(msecs - m_from) / double(m_span) * area.width();
}

// The lines, each piece one polyline (far cheaper to stroke than a series' segments one by one);
// the disconnects as dashed lines across the plot, each with a mark on the time axis; and the
// keyboard focus as a frame, so that it is plain where the keys go.
void ReadingChartView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    painter->save();
    const QRectF area = chart()->mapRectToScene(chart()->plotArea());
    drawLines(painter, area);
    for (qint64 at : std::as_const(m_disconnects)) {
        const double x = chart()->mapToScene(QPointF(xOf(at), 0)).x();
        QPen dashed(kDisconnectColour, 1.5, Qt::DashLine);
        painter->setPen(dashed);
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter->setPen(Qt::NoPen);
        painter->setBrush(kDisconnectColour);
        const QPointF mark[] = {{x, area.bottom() - 7}, {x - 5, area.bottom() + 2}, {x + 5, area.bottom() + 2}};
        painter->drawPolygon(mark, 3);
    }
    if (hasFocus()) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter->drawRect(mapToScene(viewport()->rect()).boundingRect().adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

void ReadingChartView::drawLines(QPainter *painter, const QRectF &area) const
{
    const auto *values = static_cast<const QValueAxis *>(m_valueAxis); // the lanes' axis is one too
    const double valueSpan = values->max() - values->min();
    if (area.isEmpty() || valueSpan <= 0)
        return;
    const double xScale = area.width() / double(m_span);
    const double yScale = area.height() / valueSpan;
    painter->save();
    painter->setClipRect(area, Qt::IntersectClip);
    QList<QPointF> shown;
    QList<QLineF> segments;
    for (int reading : std::as_const(m_readings)) {
        const QPen pen = linePen(reading);
        painter->setPen(pen);
        painter->setBrush(pen.color());
        for (const QList<QPointF> &piece : m_lines.value(reading)) {
            shown.resize(piece.size());
            std::transform(piece.begin(), piece.end(), shown.begin(), [&](const QPointF &point) {
                return QPointF(area.left() + (point.x() - double(m_from)) * xScale,
                               area.bottom() - (point.y() - values->min()) * yScale);
            });
            // A lone number between gaps would draw nothing as a line. The segments are drawn
            // one by one: a polyline of thousands of points, each pixel column's lowest and
            // highest, is one outline crossing itself at every column, many times slower to fill.
            if (shown.size() == 1) {
                painter->drawEllipse(shown.first(), kLonePointRadius, kLonePointRadius);
                continue;
            }
            segments.resize(shown.size() - 1);
            for (qsizetype i = 1; i < shown.size(); ++i)
                segments[i - 1] = QLineF(shown[i - 1], shown[i]);
            painter->drawLines(segments.constData(), int(segments.size()));
        }
    }
    painter->restore();
}

void ReadingChartView::focusInEvent(QFocusEvent *event)
{
    QChartView::focusInEvent(event);
    viewport()->update();
}

void ReadingChartView::focusOutEvent(QFocusEvent *event)
{
    QChartView::focusOutEvent(event);
    viewport()->update();
}

void ReadingChartView::wheelEvent(QWheelEvent *event)
{
    const double factor = event->angleDelta().y() > 0 ? kZoomIn : kZoomOut;
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    if (chart()->plotArea().contains(at))
        emit zoomAboutRequested(factor, timeAt(at.x()));
    else
        emit zoomRequested(factor);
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
        emit panRequested(-m_span / kPanStepsPerWindow);
        break;
    case Qt::Key_Right:
        emit panRequested(m_span / kPanStepsPerWindow);
        break;
    case Qt::Key_PageUp:
        emit panRequested(-m_span);
        break;
    case Qt::Key_PageDown:
        emit panRequested(m_span);
        break;
    case Qt::Key_Plus:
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
        return;
    }
    event->accept();
}
