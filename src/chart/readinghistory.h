#pragma once

#include "chart/readings.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

// The chart's memory of the status blocks: one sample per block, each reading a number or a gap
// (NaN). It keeps the newest kCapacity samples, a whole day at one a second; older ones are
// dropped from the chart (the recording keeps them all). It also knows where samples are missing:
// where the connection ended, and where the wait for a block was much longer than usual (a dialog
// held the automatic refresh, the controller was busy), so that no line is drawn across.
class ReadingHistory {
public:
    struct Sample {
        qint64 msecsSinceEpoch = 0; // arrival
        std::array<float, kReadingCount> values{};
        // Not to be joined to the sample before: the connection ended between them, or the wait
        // for this one was longer than kGapFactor times the usual interval.
        bool afterGap = false;
    };

    static constexpr qsizetype kCapacity = std::chrono::seconds(std::chrono::hours(24)).count();
    // The samples live in a ring of blocks, each allocated once, when it is first needed; so an
    // append never moves what is held and a full day costs one block more than its samples.
    static constexpr qsizetype kBlockSize = 600;
    // The heap a full history takes: its blocks, the allocator's few bytes for each, the block
    // list. About 11.1 MB (128 bytes a sample).
    static constexpr std::size_t kMemoryBound =
        std::size_t((kCapacity + kBlockSize - 1) / kBlockSize) *
        (kBlockSize * sizeof(Sample) + 32 + sizeof(std::unique_ptr<Sample[]>));

    // The usual interval is the median of the last kUsualIntervals intervals; until there are
    // kJudgedAfter of them no wait counts as a gap.
    static constexpr int kUsualIntervals = 15;
    static constexpr int kJudgedAfter = 3;
    static constexpr qint64 kGapFactor = 2;

    explicit ReadingHistory(qsizetype capacity = kCapacity);

    // One status block's fields in field order: missing fields and texts that are no number are
    // gaps; fields after the last reading are ignored.
    void append(qint64 msecsSinceEpoch, const QList<QByteArray> &fields);
    // The connection ended (the port closed or the device lost): the next sample starts a new
    // piece of line, and the time is kept as a disconnect while samples before it are held. A
    // second end with no sample since is the same disconnect.
    void connectionEnded(qint64 msecsSinceEpoch);
    // The disconnects not older than the oldest sample held, oldest first.
    const QList<qint64> &disconnects() const { return m_disconnects; }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    qsizetype capacity() const { return m_capacity; }
    // The i-th sample from the oldest held.
    const Sample &at(qsizetype i) const { return slot((m_oldest + i) % m_capacity); }
    const Sample &newest() const { return at(m_size - 1); }

    // Calls visit(sample) for the samples first to last (indices from the oldest held), in order;
    // cheaper than at() for each, a block of the ring at a time.
    template <typename Visit> void forEach(qsizetype first, qsizetype last, Visit &&visit) const
    {
        for (qsizetype i = std::max<qsizetype>(first, 0); i <= std::min(last, m_size - 1);) {
            const qsizetype place = (m_oldest + i) % m_capacity;
            const qsizetype inBlock = place % kBlockSize;
            const qsizetype run = std::min({kBlockSize - inBlock, m_capacity - place, last - i + 1});
            const Sample *samples = &m_blocks[std::size_t(place / kBlockSize)][inBlock];
            for (qsizetype k = 0; k < run; ++k)
                visit(samples[k]);
            i += run;
        }
    }

    // The index of the first sample that arrived at or after the time (size() when none did).
    qsizetype firstAtOrAfter(qint64 msecsSinceEpoch) const;
    // The index of the sample that arrived nearest to the time; -1 when there are none.
    qsizetype nearest(qint64 msecsSinceEpoch) const;

private:
    const Sample &slot(qsizetype place) const
    {
        return m_blocks[std::size_t(place / kBlockSize)][place % kBlockSize];
    }
    Sample &newSlot();
    bool isLongWait(qint64 interval);

    qsizetype m_capacity;
    std::vector<std::unique_ptr<Sample[]>> m_blocks; // empty until first written
    qsizetype m_oldest = 0;                          // the place in the ring of the oldest sample
    qsizetype m_size = 0;
    std::array<qint64, kUsualIntervals> m_intervals{}; // a ring of the latest, m_intervalCount held
    int m_intervalCount = 0;
    int m_nextInterval = 0;
    bool m_ended = false; // the connection ended after the newest sample
    QList<qint64> m_disconnects;
};
