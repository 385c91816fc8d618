/*
 * Keeps two records against console offsets: notes sorted by offset, and a pair of parallel lists
 * saying where and when bytes arrived. The order lets lookups use binary search. The parallel
 * lists must change together, because an index found in the offsets is used to read the times.
 */
#include "console/consolenotes.h"

#include <algorithm>

void ConsoleNotes::sent(qsizetype offset, const SentCommand &command)
{
    insert(Sent{offset, command.shown(kMask)});
}

void ConsoleNotes::connectionNoted(qsizetype offset, const QString &text)
{
    insert(Sent{offset, text, Kind::Connection});
}

void ConsoleNotes::insert(Sent note)
{
    // Kept in order of offset, which a clear of the console may otherwise upset.
    const auto at = std::upper_bound(m_sent.cbegin(), m_sent.cend(), note.offset,
                                     [](qsizetype value, const Sent &each) { return value < each.offset; });
    // The upper bound puts a note after those already at its offset, so notes at one offset keep
    // the order they came in.
    m_sent.insert(at - m_sent.cbegin(), std::move(note));
}

QList<ConsoleNotes::Sent> ConsoleNotes::sentBetween(qsizetype from, qsizetype to) const
{
    const auto first =
        std::lower_bound(m_sent.cbegin(), m_sent.cend(), from,
                         [](const Sent &each, qsizetype value) { return each.offset < value; });
    QList<Sent> found;
    for (auto it = first; it != m_sent.cend() && it->offset < to; ++it)
        found.append(*it);
    return found;
}

void ConsoleNotes::arrived(qsizetype offset, qint64 msecs)
{
    if (!m_arrivalTimes.isEmpty() && m_arrivalTimes.last() == msecs)
        return;
    // No byte came since the last entry, so that entry takes the new time and the offsets stay
    // distinct.
    if (!m_arrivalOffsets.isEmpty() && m_arrivalOffsets.last() == offset) {
        m_arrivalTimes.last() = msecs;
        return;
    }
    m_arrivalOffsets.append(offset);
    m_arrivalTimes.append(msecs);
}

qint64 ConsoleNotes::arrivalOf(qsizetype offset) const
{
    const auto after = std::upper_bound(m_arrivalOffsets.cbegin(), m_arrivalOffsets.cend(), offset);
    if (after == m_arrivalOffsets.cbegin())
        return -1;
    // The last entry at or before the byte covers it: with offsets 0 and 80 at times 100 and 105,
    // byte 60 gives 100.
    return m_arrivalTimes.at(after - m_arrivalOffsets.cbegin() - 1);
}

void ConsoleNotes::clear()
{
    m_sent.clear();
    m_arrivalOffsets.clear();
    m_arrivalTimes.clear();
}

qsizetype ConsoleNotes::memoryBytes() const
{
    qsizetype bytes = m_arrivalOffsets.capacity() * qsizetype(sizeof(qsizetype)) +
                      m_arrivalTimes.capacity() * qsizetype(sizeof(qint64)) +
                      m_sent.capacity() * qsizetype(sizeof(Sent));
    for (const Sent &each : m_sent)
        bytes += each.text.capacity() * 2;
    return bytes;
}
