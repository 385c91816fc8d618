#include "chart/plotdata.h"

#include "chart/readinghistory.h"

#include <algorithm>
#include <cmath>

void TimeWindow::sampleArrived(qint64 msecsSinceEpoch)
{
    m_newest = msecsSinceEpoch;
    if (m_following)
        m_end = msecsSinceEpoch;
}

void TimeWindow::setFollowing(bool following, qint64 newestMsecs)
{
    m_following = following;
    if (following)
        m_end = newestMsecs;
}

void TimeWindow::setSpan(qint64 span)
{
    span = std::clamp<qint64>(span, kMinSpan.count(), kMaxSpan.count());
    if (!m_following)
        m_end += (span - m_span) / 2;
    m_span = span;
    keepBeforeNewest();
}

void TimeWindow::zoom(double factor, qint64 about)
{
    const qint64 span = std::clamp<qint64>(qint64(double(m_span) * factor), kMinSpan.count(), kMaxSpan.count());
    const double place = std::clamp(double(about - from()) / double(m_span), 0.0, 1.0);
    const qint64 end = about + qint64((1 - place) * double(span));
    m_span = span;
    if (m_following && m_newest && end < *m_newest)
        m_following = false;
    if (!m_following)
        m_end = end;
    keepBeforeNewest();
}

void TimeWindow::pan(qint64 delta)
{
    m_following = false;
    m_end += delta;
    keepBeforeNewest();
}

// What comes after the newest sample is not known yet: the window shows none of it.
void TimeWindow::keepBeforeNewest()
{
    if (m_newest)
        m_end = std::min(m_end, *m_newest);
}

namespace {

// Collects the points of one reading into pieces of line.
class SegmentBuilder {
public:
    explicit SegmentBuilder(bool steps)
        : m_steps(steps)
    {}

    void add(double x, float value)
    {
        if (std::isnan(value)) {
            gap();
            return;
        }
        if (m_current.isEmpty())
            m_current.reserve(64);
        else if (m_steps && m_current.last().y() != value)
            m_current.append({x, m_current.last().y()});
        m_current.append({x, value});
    }

    void gap()
    {
        // The exchange leaves the current piece empty, so repeated gaps add no empty pieces.
        if (!m_current.isEmpty())
            m_segments.append(std::exchange(m_current, {}));
    }

    QList<QList<QPointF>> take()
    {
        gap();
        return std::move(m_segments);
    }

private:
    bool m_steps;
    QList<QPointF> m_current;
    QList<QList<QPointF>> m_segments;
};

} // namespace

QList<QList<QPointF>> plotSegments(const ReadingHistory &history, int reading, qint64 from, qint64 to,
                                   int columns, bool steps)
{
    const qsizetype first = std::max<qsizetype>(history.firstAtOrAfter(from) - 1, 0);
    const qsizetype last = std::min(history.firstAtOrAfter(to), history.size() - 1);
    SegmentBuilder builder(steps);
    const qsizetype count = last - first + 1;
    if (count <= 0)
        return {};
    columns = std::max(columns, 1);
    if (count <= kPointsPerColumn * columns) {
        bool later = false;
        history.forEach(first, last, [&](const ReadingHistory::Sample &s) {
            if (std::exchange(later, true) && s.afterGap)
                builder.gap();
            builder.add(double(s.msecsSinceEpoch), s.values[reading]);
        });
        return builder.take();
    }

    // Two points a pixel column: the lowest and the highest number of its samples, in the order
    // they came. The columns are whole multiples of their span since the epoch, not counted from
    // the window's start: as the window follows the newest sample, every column keeps its samples
    // and the line moves without changing its shape. A column ends early where samples are
    // missing, so no line is drawn across; one with no number is a gap. A text that is no number
    // among numbers is narrower than the column: left out.
    const double columnsPerMsec = double(columns) / double(std::max<qint64>(to - from, 1));
    struct Extreme {
        double x = 0;
        float value = 0;
        qsizetype order = -1; // none yet
    };
    qint64 column = 0;
    Extreme low;
    Extreme high;
    const auto endColumn = [&] {
        if (low.order < 0) {
            builder.gap();
            return;
        }
        const auto [earlier, later] = low.order <= high.order ? std::pair{low, high} : std::pair{high, low};
        builder.add(earlier.x, earlier.value);
        if (later.order != earlier.order)
            builder.add(later.x, later.value);
    };
    qsizetype order = 0;
    history.forEach(first, last, [&](const ReadingHistory::Sample &s) {
        const qint64 at = s.msecsSinceEpoch;
        const double place = double(at) * columnsPerMsec;
        auto columnHere = qint64(place); // floor(), without a call to the library for it
        if (double(columnHere) > place)
            --columnHere;
        const bool afterGap = order > 0 && s.afterGap;
        if (order == 0 || afterGap || columnHere != column) {
            if (order > 0)
                endColumn();
            if (afterGap)
                builder.gap();
            column = columnHere;
            low = high = {};
        }
        const float value = s.values[reading];
        if (!std::isnan(value)) {
            if (low.order < 0 || value < low.value)
                low = {double(at), value, order};
            if (high.order < 0 || value > high.value)
                high = {double(at), value, order};
        }
        ++order;
    });
    endColumn();
    return builder.take();
}
