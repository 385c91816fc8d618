#include "chart/readinghistory.h"

#include <algorithm>
#include <limits>

ReadingHistory::ReadingHistory(qsizetype capacity)
    : m_capacity(std::max<qsizetype>(capacity, 1))
{}

void ReadingHistory::append(qint64 msecsSinceEpoch, const QList<QByteArray> &fields)
{
    // The chart's time only goes forward, even when the system clock is set back.
    if (!m_samples.empty())
        msecsSinceEpoch = std::max(msecsSinceEpoch, newest().msecsSinceEpoch);
    if (size() == m_capacity)
        m_samples.pop_front();
    Sample &sample = m_samples.emplace_back();
    sample.msecsSinceEpoch = msecsSinceEpoch;
    for (int i = 0; i < kReadingCount; ++i) {
        const auto number = i < fields.size() ? readingNumber(fields[i]) : std::nullopt;
        sample.values[i] = number.value_or(std::numeric_limits<float>::quiet_NaN());
    }
}

qsizetype ReadingHistory::firstAtOrAfter(qint64 msecsSinceEpoch) const
{
    const auto found =
        std::partition_point(m_samples.begin(), m_samples.end(), [msecsSinceEpoch](const Sample &s) {
            return s.msecsSinceEpoch < msecsSinceEpoch;
        });
    return qsizetype(found - m_samples.begin());
}

qsizetype ReadingHistory::nearest(qint64 msecsSinceEpoch) const
{
    if (m_samples.empty())
        return -1;
    const qsizetype after = std::min(firstAtOrAfter(msecsSinceEpoch), size() - 1);
    if (after == 0)
        return 0;
    const qint64 toAfter = at(after).msecsSinceEpoch - msecsSinceEpoch;
    const qint64 toBefore = msecsSinceEpoch - at(after - 1).msecsSinceEpoch;
    return toBefore <= toAfter ? after - 1 : after;
}
