#pragma once

#include "chart/readings.h"

#include <QChartView>
#include <QHash>
#include <QList>
#include <QPointF>

#include <limits>
#include <optional>

class QCategoryAxis;
class QLineSeries;
class ReadingHistory;
class TimeWindow;

// One pane of the chart: the readings that share an axis (ADC counts, temperatures, ...) over the
// time window, with the disconnects marked where the line breaks. Dragging or the arrow keys pan,
// the wheel (about the pointer) or +/- zoom, End follows the newest sample again; pointing at the
// plot names the time under the pointer. Ticks fall on round values and round times.
class ReadingChartView : public QChartView {
    Q_OBJECT
public:
    // The pixel columns a line is thinned to before the pane is laid out.
    static constexpr int kUnlaidColumns = 1000;
    // Below this the axis labels no longer fit beside the plot.
    static constexpr QSize kMinimumSize{340, 130};

    explicit ReadingChartView(ReadingKind axis, QWidget *parent = nullptr);

    ReadingKind axis() const { return m_axis; }
    // The readings drawn here, in field order.
    void setReadings(const QList<int> &readings);
    const QList<int> &readings() const { return m_readings; }
    // Draws the readings' samples that fall in the window, and the disconnects in it.
    void plot(const ReadingHistory &history, const TimeWindow &window);
    // The pieces of line drawn for a reading.
    QList<QList<QPointF>> drawnPieces(int reading) const;
    // The disconnects marked, in ms since the epoch.
    const QList<qint64> &markedDisconnects() const { return m_disconnects; }
    // The times the time axis has ticks at, and the labels of the value axis' ticks.
    const QList<qint64> &timeTicks() const { return m_timeTicks; }
    QStringList valueTickLabels() const;
    // The plot area in the view's coordinates.
    QRectF plotRect() const;
    // Room added left and right of the plot so that it lines up with the other panes'.
    void setAlignment(int left, int right);
    int alignmentLeft() const { return m_alignLeft; }
    int alignmentRight() const { return m_alignRight; }

signals:
    void zoomRequested(double factor);
    void zoomAboutRequested(double factor, qint64 aboutMsecs);
    void panRequested(qint64 delta);
    void followRequested();
    // The pointer is over the plot at this time; a negative time when it left.
    void timePointed(qint64 msecsSinceEpoch);
    void plotAreaChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void drawLines(QPainter *painter, const QRectF &area) const;
    void fitValueAxis(double low, double high);
    void buildStateLanes();
    void placeTimeTicks(qint64 from, qint64 to);
    void describe(const ReadingHistory &history);
    qint64 timeAt(double x) const;
    double xOf(qint64 msecs) const;
    bool isStates() const { return m_axis == ReadingKind::State; }

    ReadingKind m_axis;
    QCategoryAxis *m_timeAxis = nullptr;
    QAbstractAxis *m_valueAxis = nullptr;
    QList<int> m_readings;
    QList<QLineSeries *> m_legend;              // a series a reading, without points: its legend entry
    QHash<int, QList<QList<QPointF>>> m_lines; // per reading: the pieces drawn
    QList<qint64> m_disconnects;
    QList<qint64> m_timeTicks;
    double m_low = std::numeric_limits<double>::infinity(); // the values drawn, before margins
    double m_high = -std::numeric_limits<double>::infinity();
    qint64 m_from = 0;
    qint64 m_span = 1;
    int m_alignLeft = 0;
    int m_alignRight = 0;
    std::optional<double> m_dragX;
};
