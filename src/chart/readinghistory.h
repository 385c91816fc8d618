#pragma once

#include "chart/readings.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <chrono>
#include <deque>

// The chart's memory of the status blocks: one sample per block, each reading a number or a gap
// (NaN). It keeps the newest kCapacity samples, a whole day at one a second; older ones are
// dropped from the chart (the recording keeps them all).
class ReadingHistory {
public:
    struct Sample {
        qint64 msecsSinceEpoch = 0; // arrival
        std::array<float, kReadingCount> values{};
    };

    static constexpr qsizetype kCapacity = std::chrono::seconds(std::chrono::hours(24)).count();
    // Each sample takes sizeof(Sample) bytes (124, 128 with alignment) in blocks of the deque,
    // whose own bookkeeping adds under 2 %: about 11 MB for a full history.
    static constexpr std::size_t kMemoryBound = kCapacity * sizeof(Sample) * 102 / 100;

    explicit ReadingHistory(qsizetype capacity = kCapacity);

    // One status block's fields in field order: missing fields and texts that are no number are
    // gaps; fields after the last reading are ignored.
    void append(qint64 msecsSinceEpoch, const QList<QByteArray> &fields);
    void clear() { m_samples.clear(); }

    qsizetype size() const { return qsizetype(m_samples.size()); }
    bool isEmpty() const { return m_samples.empty(); }
    qsizetype capacity() const { return m_capacity; }
    const Sample &at(qsizetype i) const { return m_samples[std::size_t(i)]; }
    const Sample &newest() const { return m_samples.back(); }

    // The index of the first sample that arrived at or after the time (size() when none did).
    qsizetype firstAtOrAfter(qint64 msecsSinceEpoch) const;
    // The index of the sample that arrived nearest to the time; -1 when there are none.
    qsizetype nearest(qint64 msecsSinceEpoch) const;

private:
    qsizetype m_capacity;
    std::deque<Sample> m_samples;
};
