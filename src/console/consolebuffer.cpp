#include "console/consolebuffer.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {
// Address space taken at the start for the bytes, unless the console is made with less. Blocks this large
// come straight from the kernel (glibc maps anything over 32 MiB), and growing such a block past its end is a
// remap of its pages rather than a copy of everything received so far, which for a console of hundreds of MB
// would stall the window and briefly need its memory twice. Pages not yet written take no memory.

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A line this long is cut before the byte at position (from the line's start): before a
// character's first byte, or anyway once a run of stray continuation bytes has gone on too long.
bool cutsBefore(qsizetype position, char c)
{
    return position >= ConsoleBuffer::kMaxLineBytes &&
           (!isContinuationByte(c) || position >= ConsoleBuffer::kMaxLineBytes + 3);
}
bool isAscii(QByteArrayView bytes)
{
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    // Four words a step, without a branch for each: most text is ASCII throughout.
    for (; end - p >= 32; p += 32) {
        quint64 words[4];
        std::memcpy(words, p, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & kHighBits)
            return false;
    }
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        if (word & kHighBits)
            return false;
    }
    for (; p < end; ++p) {
        if (*p & 0x80)
            return false;
    }
    return true;
}

// Where c first occurs in data between from and to, or to: memchr, which takes many bytes a step.
qsizetype findByte(const char *data, qsizetype from, qsizetype to, char c)
{
    const void *found = from < to ? std::memchr(data + from, c, std::size_t(to - from)) : nullptr;
    return found ? static_cast<const char *>(found) - data : to;
}

// Stateless, so that a character cut short at the end shows as U+FFFD; a byte-order mark is a
// character like any other.
QStringDecoder lineDecoder()
{
    return QStringDecoder(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

qsizetype shownLengthOf(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return bytes.size();
    // A line is at most kMaxLineBytes + 3 bytes and decodes to no more UTF-16 units than bytes.
    QChar units[ConsoleBuffer::kMaxLineBytes + 4];
    QStringDecoder decoder = lineDecoder();
    return decoder.appendToBuffer(units, bytes) - units;
}

// How many bytes at the end begin a character that is still waiting for the rest of its bytes.
qsizetype incompleteTail(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, bytes.size()); ++back) {
        const auto c = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if (isContinuationByte(char(c)))
            continue;
        const qsizetype needed = c >= 0xF0 && c <= 0xF4  ? 4
                                 : c >= 0xE0 && c < 0xF0 ? 3
                                 : c >= 0xC2 && c < 0xE0 ? 2
                                                         : 1;
        return needed > back ? back : 0;
    }
    return 0;
}
} // namespace

ConsoleBuffer::ConsoleBuffer(qsizetype reservedBytes)
    : m_reservedBytes(reservedBytes)
{
    reserveAddressSpace();
}

void ConsoleBuffer::reserveAddressSpace()
{
    m_bytes.reserve(m_reservedBytes);
}

void ConsoleBuffer::append(QByteArrayView chunk)
{
    const qsizetype from = m_bytes.size();
    // Grown here with reserve(), which resizes the block in place (a remap, as above);
    // append() alone would allocate anew and copy.
    if (from + chunk.size() > m_bytes.capacity())
        m_bytes.reserve(std::max(from + chunk.size(), 2 * m_bytes.capacity()));
    m_bytes.append(chunk.data(), chunk.size());
    index(from);
}

void ConsoleBuffer::clear()
{
    m_bytes.clear();
    m_marks = {Mark{}};
    m_marks.squeeze();
    m_lineCount = 1;
    m_lastStart = 0;
    m_shownBeforeLast = 0;
    m_asciiFrom = 0;
    m_recent = {};
    reserveAddressSpace();
}

void ConsoleBuffer::startLine(qsizetype start, qsizetype textEnd, bool lineEnd)
{
    const QByteArrayView text = QByteArrayView(m_bytes).sliced(m_lastStart, textEnd - m_lastStart);
    m_shownBeforeLast += (m_lastStart >= m_asciiFrom ? text.size() : shownLengthOf(text)) + (lineEnd ? 1 : 0);
    m_lastStart = start;
    const Mark &mark = m_marks.last();
    if (m_lineCount - mark.line >= kMarkLines || start - mark.start >= kMarkBytes)
        m_marks.append({m_lineCount, start, m_shownBeforeLast});
    ++m_lineCount;
}

// Line ends are found with memchr; the bytes between them are looked at only where a long line may
// have to be cut.
void ConsoleBuffer::index(qsizetype from)
{
    const char *data = m_bytes.constData();
    const qsizetype end = m_bytes.size();
    if (!isAscii(QByteArrayView(m_bytes).sliced(from)))
        m_asciiFrom = end;
    const auto find = [data, end](char c, qsizetype at) { return findByte(data, at, end, c); };
    qsizetype start = m_lastStart;
    qsizetype nextLf = find('\n', from);
    qsizetype nextCr = find('\r', from);
    for (qsizetype i = from; i < end;) {
        const qsizetype lineEnd = std::min(nextLf, nextCr);
        // A line end takes precedence over a cut at the same byte.
        qsizetype cut = std::max(i, start + kMaxLineBytes);
        while (cut < lineEnd && !cutsBefore(cut - start, data[cut]))
            ++cut;
        if (cut < lineEnd) {
            startLine(start = cut, cut, false);
            i = cut + 1;
            continue;
        }
        if (lineEnd == end)
            break;
        if (data[lineEnd] == '\n') {
            // A CR just before has already ended the line: CR LF is one line end.
            if (start == lineEnd && lineEnd > 0 && data[lineEnd - 1] == '\r') {
                m_lastStart = start = lineEnd + 1;
                if (m_marks.last().line == m_lineCount - 1)
                    m_marks.last().start = start;
            } else {
                startLine(start = lineEnd + 1, lineEnd, true);
            }
            nextLf = find('\n', lineEnd + 1);
        } else {
            startLine(start = lineEnd + 1, lineEnd, true);
            nextCr = find('\r', lineEnd + 1);
        }
        i = lineEnd + 1;
    }
}

// The start of the line after the one starting at start, which must not be the last line.
qsizetype ConsoleBuffer::nextLineStart(qsizetype start) const
{
    const char *data = m_bytes.constData();
    const qsizetype end = m_bytes.size();
    // A line end further than this is past where a long line is cut. Looked for in a short stretch
    // first, since most lines are short and memchr takes the whole stretch it is given.
    const qsizetype reach = std::min(end, start + kMaxLineBytes + 4);
    const auto firstLineEnd = [data](qsizetype from, qsizetype to) {
        return findByte(data, from, findByte(data, from, to, '\n'), '\r');
    };
    constexpr qsizetype kShortLine = 128;
    qsizetype lineEnd = firstLineEnd(start, std::min(reach, start + kShortLine));
    if (lineEnd == std::min(reach, start + kShortLine) && lineEnd < reach)
        lineEnd = firstLineEnd(lineEnd, reach);
    for (qsizetype i = start + kMaxLineBytes; i < lineEnd; ++i) {
        if (cutsBefore(i - start, data[i]))
            return i;
    }
    if (lineEnd == end)
        return end;
    if (data[lineEnd] == '\n')
        return lineEnd + 1;
    return (lineEnd + 1 < end && data[lineEnd + 1] == '\n') ? lineEnd + 2 : lineEnd + 1;
}

// Where the text of the line starting at start ends, and where the next line starts; not for the
// last line.
ConsoleBuffer::Span ConsoleBuffer::spanOf(qsizetype start) const
{
    const qsizetype next = nextLineStart(start);
    const char last = m_bytes.at(next - 1);
    const bool lineEnd = last == '\r' || last == '\n';
    const qsizetype textEnd = !lineEnd ? next
                              : (last == '\n' && next - 2 >= start && m_bytes.at(next - 2) == '\r')
                                  ? next - 2
                                  : next - 1;
    return {textEnd, next, lineEnd};
}

// The line after at, with where it starts in bytes and in the shown text.
ConsoleBuffer::Mark ConsoleBuffer::advance(Mark at) const
{
    const Span span = spanOf(at.start);
    const QByteArrayView text = QByteArrayView(m_bytes).sliced(at.start, span.textEnd - at.start);
    at.shown += (at.start >= m_asciiFrom ? text.size() : shownLengthOf(text)) + (span.lineEnd ? 1 : 0);
    at.start = span.next;
    ++at.line;
    return at;
}

// The last mark (the sparse index's or the most recent one) whose field is at most value.
ConsoleBuffer::Mark ConsoleBuffer::markAtOrBefore(qsizetype Mark::*field, qsizetype value) const
{
    const auto after =
        std::upper_bound(m_marks.cbegin(), m_marks.cend(), value,
                         [field](qsizetype wanted, const Mark &mark) { return wanted < mark.*field; });
    Mark best = *(after - 1);
    for (const Mark &recent : m_recent) {
        if (recent.*field <= value && recent.*field > best.*field)
            best = recent;
    }
    return best;
}

void ConsoleBuffer::remember(const Mark &found) const
{
    if (found.line != m_recent[0].line)
        m_recent = {found, m_recent[0]};
}

qsizetype ConsoleBuffer::lineStart(qsizetype line) const
{
    Q_ASSERT(line >= 0 && line < m_lineCount);
    if (line >= m_lineCount - 1)
        return m_lastStart;
    Mark at = markAtOrBefore(&Mark::line, line);
    while (at.line < line)
        at = advance(at);
    remember(at);
    return at.start;
}

qsizetype ConsoleBuffer::lineEnd(qsizetype line) const
{
    if (line + 1 >= m_lineCount)
        return m_bytes.size();
    const qsizetype start = lineStart(line);
    const qsizetype next = lineStart(line + 1);
    const char last = m_bytes.at(next - 1);
    if (last == '\r')
        return next - 1;
    if (last != '\n')
        return next; // cut for length
    return (next - 2 >= start && m_bytes.at(next - 2) == '\r') ? next - 2 : next - 1;
}

QByteArrayView ConsoleBuffer::lineText(qsizetype line) const
{
    const qsizetype start = lineStart(line);
    return QByteArrayView(m_bytes).sliced(start, lineEnd(line) - start);
}

bool ConsoleBuffer::isContinued(qsizetype line) const
{
    return line + 1 < m_lineCount && lineEnd(line) == lineStart(line + 1);
}

qsizetype ConsoleBuffer::lineAt(qsizetype offset) const
{
    if (offset >= m_lastStart)
        return m_lineCount - 1;
    Mark at = markAtOrBefore(&Mark::start, std::max<qsizetype>(0, offset));
    while (nextLineStart(at.start) <= offset)
        at = advance(at);
    remember(at);
    return at.line;
}

QString ConsoleBuffer::shownText(qsizetype line) const
{
    QByteArrayView text = lineText(line);
    if (line == m_lineCount - 1)
        text.chop(incompleteTail(text));
    return lineDecoder().decode(text);
}

qsizetype ConsoleBuffer::shownStart(qsizetype line) const
{
    if (line >= m_lineCount - 1)
        return m_shownBeforeLast;
    lineStart(line);
    return m_recent[0].shown;
}

ConsoleBuffer::Mark ConsoleBuffer::markAtShown(qsizetype position) const
{
    if (position >= m_shownBeforeLast)
        return {m_lineCount - 1, m_lastStart, m_shownBeforeLast};
    Mark at = markAtOrBefore(&Mark::shown, std::max<qsizetype>(0, position));
    for (Mark next = advance(at); next.shown <= position; next = advance(at))
        at = next;
    remember(at);
    return at;
}

qsizetype ConsoleBuffer::lineAtShown(qsizetype position) const
{
    return markAtShown(position).line;
}

// One pass over the bytes of the range: each line is found and decoded once. A refresh of the
// console tells assistive technology of all that came since the last, which may be megabytes.
QString ConsoleBuffer::shownTextBetween(qsizetype from, qsizetype to) const
{
    const qsizetype length = shownLength();
    from = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, from, length);
    QString text;
    if (from == to)
        return text;
    text.reserve(to - from);
    QChar decoded[kMaxLineBytes + 4]; // a line decodes to no more UTF-16 units than it has bytes
    QStringDecoder decoder = lineDecoder();
    const QByteArrayView bytes(m_bytes);
    for (Mark at = markAtShown(from); at.shown < to;) {
        const bool last = at.line == m_lineCount - 1;
        const Span span = last ? Span{m_bytes.size(), m_bytes.size(), false} : spanOf(at.start);
        QByteArrayView line = bytes.sliced(at.start, span.textEnd - at.start);
        if (last)
            line.chop(incompleteTail(line));
        const qsizetype size = decoder.appendToBuffer(decoded, line) - decoded;
        const qsizetype skip = std::max<qsizetype>(0, from - at.shown);
        const qsizetype end = std::min(to - at.shown, size);
        if (end > skip)
            text.append(decoded + skip, end - skip);
        if (span.lineEnd && at.shown + size >= from && at.shown + size < to)
            text.append(u'\n');
        if (last)
            break;
        if (at.line > m_recent[0].line)
            m_recent[0] = at;
        at = {at.line + 1, span.next, at.shown + size + (span.lineEnd ? 1 : 0)};
    }
    return text;
}

// The shown column of the character at offset within line; offsets in the line end count as its end.
qsizetype ConsoleBuffer::columnOf(qsizetype line, qsizetype offset) const
{
    const QString text = shownText(line);
    const QList<qsizetype> offsets = byteOffsetsOfShown(text, lineText(line));
    const auto at = std::lower_bound(offsets.cbegin(), offsets.cend(), offset - lineStart(line));
    return std::min<qsizetype>(at - offsets.cbegin(), text.size());
}

qsizetype ConsoleBuffer::shownPosition(qsizetype offset) const
{
    const qsizetype line = lineAt(std::clamp<qsizetype>(offset, 0, size()));
    return shownStart(line) + columnOf(line, offset);
}

qsizetype ConsoleBuffer::offsetOfShown(qsizetype position) const
{
    const qsizetype line = lineAtShown(std::clamp<qsizetype>(position, 0, shownLength()));
    const qsizetype column = position - shownStart(line);
    const QString text = shownText(line);
    if (column >= text.size())
        return lineEnd(line);
    return lineStart(line) + byteOffsetsOfShown(text, lineText(line)).at(column);
}

QList<qsizetype> byteOffsetsOfShown(const QString &text, QByteArrayView bytes)
{
    QList<qsizetype> offsets;
    offsets.reserve(text.size() + 1);
    qsizetype byte = 0;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        int length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // Each byte that is not part of a valid character shows as one U+FFFD.
        if (code == 0xFFFD && !bytes.sliced(byte).startsWith("\xEF\xBF\xBD"))
            length = 1;
        offsets.append(byte);
        if (pair)
            offsets.append(byte);
        byte += length;
        i += pair ? 2 : 1;
    }
    offsets.append(byte);
    return offsets;
}
