/*
 * Keeps timed samples in a ring of blocks, overwriting the oldest once the capacity is reached.
 * append keeps the times from going backwards, decides from the wait and the ended mark whether
 * the line breaks, and only then takes a slot. connectionEnded sets that mark for the next append
 * and lists the time in the same order. The lookups halve the index range, which works only
 * because of this order.
 */
#include "chart/readinghistory.h"

#include <algorithm>
#include <limits>

// m_capacity has to stay declared before m_blocks, whose size is worked out from it, rounding up:
// 600 samples need one block, 601 need two.
ReadingHistory::ReadingHistory(qsizetype capacity)
    : m_capacity(std::max<qsizetype>(capacity, 1))
    , m_blocks(std::size_t((m_capacity + kBlockSize - 1) / kBlockSize))
{
}

// The place for the next sample: after the newest, or the oldest's once the ring is full.
ReadingHistory::Sample &ReadingHistory::newSlot()
{
    qsizetype place = 0;
    if (m_size < m_capacity) {
        place = (m_oldest + m_size) % m_capacity;
        ++m_size;
    } else {
        place = m_oldest;
        m_oldest = (m_oldest + 1) % m_capacity;
    }
    std::unique_ptr<Sample[]> &block = m_blocks[std::size_t(place / kBlockSize)];
    if (!block)
        block = std::make_unique<Sample[]>(std::size_t(kBlockSize));
    // A reused slot still holds the dropped sample, so append has to write all its members.
    return block[place % kBlockSize];
}

void ReadingHistory::append(qint64 msecsSinceEpoch, const QList<QByteArray> &fields)
{
    // The chart's time only goes forward, even when the system clock is set back.
    if (!isEmpty())
        msecsSinceEpoch = std::max(msecsSinceEpoch, newest().msecsSinceEpoch);
    // Judged before newSlot, after which newest() would be the slot being filled. An ended
    // connection skips isLongWait, so the time spent disconnected does not enter the usual
    // interval.
    const bool afterGap = !isEmpty() && (m_ended || isLongWait(msecsSinceEpoch - newest().msecsSinceEpoch));
    m_ended = false;
    Sample &sample = newSlot();
    sample.msecsSinceEpoch = msecsSinceEpoch;
    sample.afterGap = afterGap;
    while (!m_disconnects.isEmpty() && m_disconnects.first() < at(0).msecsSinceEpoch)
        m_disconnects.removeFirst();
    for (int i = 0; i < kReadingCount; ++i) {
        const auto number = i < fields.size() ? readingNumber(fields[i]) : std::nullopt;
        sample.values[i] = number.value_or(std::numeric_limits<float>::quiet_NaN());
    }
}

// Whether a wait this long is a gap; the wait joins those the usual interval is taken from, so
// that a slower refresh is soon usual too.
bool ReadingHistory::isLongWait(qint64 interval)
{
    bool gap = false;
    if (m_intervalCount >= kJudgedAfter) {
        std::array<qint64, kUsualIntervals> latest = m_intervals;
        // Waits of 1000, 5000 and 1000 ms have the median 1000, so a new wait is a gap above 2000.
        // An even count takes the upper of the two middle ones.
        const auto middle = latest.begin() + m_intervalCount / 2;
        std::nth_element(latest.begin(), middle, latest.begin() + m_intervalCount);
        gap = interval > kGapFactor * *middle;
    }
    m_intervals[std::size_t(m_nextInterval)] = interval;
    m_nextInterval = (m_nextInterval + 1) % kUsualIntervals;
    m_intervalCount = std::min(m_intervalCount + 1, kUsualIntervals);
    return gap;
}

void ReadingHistory::connectionEnded(qint64 msecsSinceEpoch)
{
    if (isEmpty() || m_ended)
        return;
    m_ended = true;
    m_disconnects.append(std::max(msecsSinceEpoch, newest().msecsSinceEpoch));
}

qsizetype ReadingHistory::firstAtOrAfter(qint64 msecsSinceEpoch) const
{
    qsizetype low = 0;
    qsizetype high = m_size;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (at(middle).msecsSinceEpoch < msecsSinceEpoch)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

qsizetype ReadingHistory::nearest(qint64 msecsSinceEpoch) const
{
    if (isEmpty())
        return -1;
    const qsizetype after = std::min(firstAtOrAfter(msecsSinceEpoch), size() - 1);
    if (after == 0)
        return 0;
    // Past the newest sample toAfter is negative, so the newest wins; a tie goes to the earlier
    // sample.
    const qint64 toAfter = at(after).msecsSinceEpoch - msecsSinceEpoch;
    const qint64 toBefore = msecsSinceEpoch - at(after - 1).msecsSinceEpoch;
    return toBefore <= toAfter ? after - 1 : after;
}
