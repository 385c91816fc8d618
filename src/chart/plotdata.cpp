#include "chart/plotdata.h"

#include "chart/readinghistory.h"

#include <algorithm>
#include <cmath>
#include <tuple>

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
                                   int maxPoints, bool steps)
{
    const qsizetype first = std::max<qsizetype>(history.firstAtOrAfter(from) - 1, 0);
    const qsizetype last = std::min(history.firstAtOrAfter(to), history.size() - 1);
    SegmentBuilder builder(steps);
    const qsizetype count = last - first + 1;
    if (count <= 0)
        return {};
    const auto sample = [&](qsizetype i) {
        const ReadingHistory::Sample &s = history.at(i);
        return std::pair{double(s.msecsSinceEpoch), s.values[reading]};
    };
    if (count <= maxPoints) {
        for (qsizetype i = first; i <= last; ++i) {
            if (i > first && history.at(i).afterGap)
                builder.gap();
            const auto [x, value] = sample(i);
            builder.add(x, value);
        }
        return builder.take();
    }

    // Two points a run: its lowest and its highest number, in the order they came. A run ends
    // early where samples are missing, so no line is drawn across; one with no number is a gap.
    const qsizetype runs = std::max(maxPoints / 2, 1);
    const qsizetype runLength = (count + runs - 1) / runs;
    for (qsizetype start = first; start <= last;) {
        if (start > first && history.at(start).afterGap)
            builder.gap();
        qsizetype low = -1;
        qsizetype high = -1;
        float lowest = 0;
        float highest = 0;
        qsizetype i = start;
        do {
            const ReadingHistory::Sample &s = history.at(i);
            if (i > start && s.afterGap)
                break;
            const float value = s.values[reading];
            if (!std::isnan(value)) {
                if (low < 0 || value < lowest)
                    std::tie(low, lowest) = std::pair{i, value};
                if (high < 0 || value > highest)
                    std::tie(high, highest) = std::pair{i, value};
            }
            ++i;
        } while (i <= last && i - start < runLength);
        start = i;
        if (low < 0) {
            builder.gap();
            continue;
        }
        for (qsizetype point : {std::min(low, high), std::max(low, high)}) {
            const auto [x, value] = sample(point);
            builder.add(x, value);
            if (low == high)
                break;
        }
    }
    return builder.take();
}
