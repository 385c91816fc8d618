/*
 * Holds samples in a ring of blocks and finds them by time. append never lets a time fall below
 * the newest one held, and firstAtOrAfter needs that order for its binary search, on which nearest
 * builds. Indexes count from the oldest sample held, so once the ring is full each append shifts
 * them by one.
 */
#include "chart/readinghistory.h"

#include <algorithm>
#include <limits>

// The block count rounds up: a capacity of 1000 gives (1000 + 599) / 600 = 2 blocks. A capacity
// below 1 becomes 1, which keeps the modulo by m_capacity valid.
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
    // Place 1250 is slot 50 of block 2.
    std::unique_ptr<Sample[]> &block = m_blocks[std::size_t(place / kBlockSize)];
    if (!block)
        block = std::make_unique<Sample[]>(std::size_t(kBlockSize));
    return block[place % kBlockSize];
}

void ReadingHistory::append(qint64 msecsSinceEpoch, const QList<QByteArray> &fields)
{
    // The chart's time only goes forward, even when the system clock is set back.
    if (!isEmpty())
        msecsSinceEpoch = std::max(msecsSinceEpoch, newest().msecsSinceEpoch);
    // The time is settled before this call: newSlot moves the ring on, and newest() would then be
    // the slot being filled.
    Sample &sample = newSlot();
    sample.msecsSinceEpoch = msecsSinceEpoch;
    for (int i = 0; i < kReadingCount; ++i) {
        const auto number = i < fields.size() ? readingNumber(fields[i]) : std::nullopt;
        sample.values[i] = number.value_or(std::numeric_limits<float>::quiet_NaN());
    }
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
    // A time after the newest sample gives size(), so it is pulled back to the last index.
    const qsizetype after = std::min(firstAtOrAfter(msecsSinceEpoch), size() - 1);
    if (after == 0)
        return 0;
    const qint64 toAfter = at(after).msecsSinceEpoch - msecsSinceEpoch;
    const qint64 toBefore = msecsSinceEpoch - at(after - 1).msecsSinceEpoch;
    // A tie goes to the earlier sample.
    return toBefore <= toAfter ? after - 1 : after;
}
