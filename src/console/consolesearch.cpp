/*
 * Searches the console's bytes in slices: find() queues ranges of possible match starts, and
 * step() works through them first, then carries on the count from where it stopped. Both go
 * through forEachIn(), which folds a slice the way the needle was folded and reports match starts.
 * Appended bytes need no call, since lastStart() follows the buffer's size and the count becomes
 * unfinished again; an emptied buffer needs reset().
 */
#include "console/consolesearch.h"

#include "console/consolebuffer.h"

#include <QChar>

#include <algorithm>

QByteArray foldCase(QByteArrayView bytes)
{
    QByteArray folded(bytes.size(), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const uchar *>(bytes.data());
    auto *out = reinterpret_cast<uchar *>(folded.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const uchar byte = in[i];
        if (byte < 0x80) {
            out[i++] = byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
            continue;
        }
        if ((byte & 0xe0) == 0xc0 && i + 1 < size && (in[i + 1] & 0xc0) == 0x80) {
            const char32_t code = char32_t(byte & 0x1f) << 6 | (in[i + 1] & 0x3f);
            const char32_t lower = QChar::toLower(code);
            // The folded copy must keep every offset, so a letter changes only if its lower case
            // is two bytes too. Ł (C5 81, U+0141) becomes C5 82, while Ⱥ (U+023A) stays, as its
            // lower case U+2C65 takes three. A pair that decodes below 0x80 is not valid UTF-8 and
            // is kept.
            const bool sameLength = code >= 0x80 && lower >= 0x80 && lower < 0x800;
            out[i] = sameLength ? uchar(0xc0 | lower >> 6) : byte;
            out[i + 1] = sameLength ? uchar(0x80 | (lower & 0x3f)) : in[i + 1];
            i += 2;
            continue;
        }
        out[i++] = byte;
    }
    return folded;
}

ConsoleSearch::ConsoleSearch(const ConsoleBuffer &buffer)
    : m_buffer(buffer)
{}

void ConsoleSearch::setPattern(const QString &text, bool matchCase)
{
    m_matchCase = matchCase;
    m_needle = matchCase ? text.toUtf8() : foldCase(text.toUtf8());
    m_matcher.setPattern(m_needle);
    reset();
}

void ConsoleSearch::reset()
{
    m_ranges.clear();
    m_found.reset();
    m_count = 0;
    m_countedTo = 0;
    // The mark at offset 0 must be there: stepCount() reads the last mark and countBefore() steps
    // back to one.
    m_countMarks = {CountMark{}};
}

qsizetype ConsoleSearch::lastStart() const
{
    // Negative when the needle is longer than the console, which makes isCounted() true at once
    // and leaves find() with empty ranges.
    return m_buffer.size() - m_needle.size();
}

bool ConsoleSearch::isCounted() const
{
    return !hasPattern() || m_countedTo > lastStart();
}

void ConsoleSearch::find(qsizetype from, Direction direction)
{
    m_found.reset();
    m_ranges.clear();
    m_direction = direction;
    if (!hasPattern())
        return;
    // Fixed when the look starts, so matches completed by later bytes are not part of it.
    const qsizetype end = std::max<qsizetype>(0, lastStart() + 1);
    from = std::clamp<qsizetype>(from, 0, end);
    // With end 100 and from 30, forward looks through 30 to 99, then 0 to 29; backward goes down
    // from 29 to 0, then from 99 to 30.
    if (direction == Direction::Forward)
        m_ranges = {{from, end}, {0, from}};
    else
        m_ranges = {{0, from}, {from, end}};
}

bool ConsoleSearch::step(qsizetype budget)
{
    if (!hasPattern())
        return true;
    if (isFinding())
        stepFind(budget);
    else if (!isCounted())
        stepCount(budget);
    return !isFinding() && isCounted();
}

void ConsoleSearch::stepFind(qsizetype budget)
{
    Range &range = m_ranges.first();
    qsizetype match = -1;
    if (m_direction == Direction::Forward) {
        const qsizetype to = std::min(range.to, range.from + budget);
        match = firstIn(range.from, to);
        range.from = to;
    } else {
        // Backward eats the range from its top, so the last match of the first slice that has one
        // is the nearest.
        const qsizetype from = std::max(range.from, range.to - budget);
        match = lastIn(from, range.to);
        range.to = from;
    }
    if (match >= 0) {
        m_found = match;
        m_ranges.clear();
    } else if (range.from >= range.to) {
        m_ranges.removeFirst();
    }
}

void ConsoleSearch::stepCount(qsizetype budget)
{
    // Never passes the last possible start, so a match whose end has not arrived yet is counted
    // later, once it is whole.
    const qsizetype to = std::min(lastStart() + 1, m_countedTo + budget);
    while (m_countedTo < to) {
        const qsizetype mark = m_countMarks.last().offset + kCountMarkBytes;
        // Pieces stop exactly at a mark, so that m_count is then the number of matches starting
        // before it.
        const qsizetype until = std::min(to, mark);
        forEachIn(m_countedTo, until, [this](qsizetype) {
            ++m_count;
            return true;
        });
        m_countedTo = until;
        if (until == mark)
            m_countMarks.append({mark, m_count});
    }
}

std::optional<qsizetype> ConsoleSearch::countBefore(qsizetype offset) const
{
    if (!hasPattern() || (offset > m_countedTo && !isCounted()))
        return std::nullopt;
    const auto after = std::upper_bound(m_countMarks.cbegin(), m_countMarks.cend(), offset,
                                        [](qsizetype wanted, const CountMark &mark) { return wanted < mark.offset; });
    // Counting resumes at the nearest mark at or below offset: for 2.5 MiB it takes the total at 2
    // MiB and reads half a MiB.
    const CountMark &mark = *(after - 1);
    qsizetype before = mark.before;
    forEachIn(mark.offset, offset, [&](qsizetype) {
        ++before;
        return true;
    });
    return before;
}

template <typename Visit> void ConsoleSearch::forEachIn(qsizetype from, qsizetype to, Visit visit) const
{
    to = std::min(to, lastStart() + 1);
    if (!hasPattern() || from >= to)
        return;
    // The slice holds every byte of the matches that start in it.
    const QByteArrayView slice =
        QByteArrayView(m_buffer.bytes()).sliced(from, to - from + m_needle.size() - 1);
    // A two-byte letter cut by the slice's edge stays unfolded, but no match can hold half a
    // letter, as the needle is made of whole characters.
    const QByteArray folded = m_matchCase ? QByteArray() : foldCase(slice);
    const QByteArrayView haystack = m_matchCase ? slice : QByteArrayView(folded);
    // Moving on by one byte lets matches overlap: "aa" is found twice in "aaa".
    for (qsizetype at = m_matcher.indexIn(haystack); at >= 0 && at < to - from;
         at = m_matcher.indexIn(haystack, at + 1)) {
        if (!visit(from + at))
            return;
    }
}

qsizetype ConsoleSearch::firstIn(qsizetype from, qsizetype to) const
{
    qsizetype first = -1;
    forEachIn(from, to, [&](qsizetype at) {
        first = at;
        return false;
    });
    return first;
}

qsizetype ConsoleSearch::lastIn(qsizetype from, qsizetype to) const
{
    qsizetype last = -1;
    forEachIn(from, to, [&](qsizetype at) {
        last = at;
        return true;
    });
    return last;
}

QList<qsizetype> ConsoleSearch::matchesBetween(qsizetype from, qsizetype to) const
{
    QList<qsizetype> matches;
    forEachIn(std::max<qsizetype>(0, from), to, [&](qsizetype at) {
        matches.append(at);
        return true;
    });
    return matches;
}
