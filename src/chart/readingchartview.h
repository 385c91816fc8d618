#pragma once

#include "chart/readings.h"

#include <QChartView>
#include <QHash>
#include <QList>
#include <QPointF>

class QAbstractAxis;
class QDateTimeAxis;
class QLineSeries;
class ReadingHistory;
class TimeWindow;

// One pane of the chart: the readings that share an axis (ADC counts, temperatures, ...) over the
// time window. Dragging or the arrow keys pan, the wheel or +/- zoom, End follows the newest
// sample again; pointing at the plot names the time under the pointer.
class ReadingChartView : public QChartView {
    Q_OBJECT
public:
    // Points a line may have before it is thinned: about two a pixel of a wide window.
    static constexpr int kMaxPointsPerLine = 4000;

    explicit ReadingChartView(ReadingKind axis, QWidget *parent = nullptr);

    ReadingKind axis() const { return m_axis; }
    // The readings drawn here, in field order.
    void setReadings(const QList<int> &readings);
    const QList<int> &readings() const { return m_readings; }
    // Draws the readings' samples that fall in the window.
    void plot(const ReadingHistory &history, const TimeWindow &window);
    // The pieces of line drawn for a reading, as the series hold them.
    QList<QList<QPointF>> drawnPieces(int reading) const;

signals:
    void zoomRequested(double factor);
    void panRequested(qint64 delta);
    void followRequested();
    // The pointer is over the plot at this time; a negative time when it left.
    void timePointed(qint64 msecsSinceEpoch);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineSeries *piece(int reading, qsizetype index);
    void fitValueAxis(double low, double high);
    void buildStateLanes();
    qint64 timeAt(double x) const;
    bool isStates() const { return m_axis == ReadingKind::State; }

    ReadingKind m_axis;
    QDateTimeAxis *m_timeAxis = nullptr;
    QAbstractAxis *m_valueAxis = nullptr;
    QList<int> m_readings;
    QHash<int, QList<QLineSeries *>> m_pieces; // per reading; the first one carries the legend
    qint64 m_from = 0;
    qint64 m_span = 1;
    std::optional<double> m_dragX;
};
