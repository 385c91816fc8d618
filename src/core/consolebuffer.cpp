#include "core/consolebuffer.h"

#include <algorithm>

namespace {
// Address space taken at the start for the bytes and for the index. Blocks this large come straight
// from the kernel (glibc maps anything over 32 MiB), and growing such a block past its end is a
// remap of its pages rather than a copy of everything received so far, which for a console of
// hundreds of MB would stall the window and briefly need its memory twice. Pages not yet written
// take no memory.
constexpr qsizetype kReservedBytes = qsizetype(64) << 20;
constexpr qsizetype kReservedLines = kReservedBytes / qsizetype(sizeof(qsizetype));

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

ConsoleBuffer::ConsoleBuffer()
{
    reserveAddressSpace();
}

void ConsoleBuffer::reserveAddressSpace()
{
    m_bytes.reserve(kReservedBytes);
    m_lineStarts.reserve(kReservedLines);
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
    m_lineStarts = {0};
    reserveAddressSpace();
}

void ConsoleBuffer::index(qsizetype from)
{
    const char *data = m_bytes.constData();
    const qsizetype end = m_bytes.size();
    qsizetype start = m_lineStarts.last();
    for (qsizetype i = from; i < end; ++i) {
        const char c = data[i];
        if (c == '\n') {
            // A CR just before has already ended the line: CR LF is one line end.
            if (start == i && i > 0 && data[i - 1] == '\r')
                m_lineStarts.last() = start = i + 1;
            else
                m_lineStarts.append(start = i + 1);
        } else if (c == '\r') {
            m_lineStarts.append(start = i + 1);
        } else if (i - start >= kMaxLineBytes && (!isContinuationByte(c) || i - start >= kMaxLineBytes + 3)) {
            // Cut before a character's first byte; a run of stray continuation bytes is cut anyway.
            m_lineStarts.append(start = i);
        }
    }
}

qsizetype ConsoleBuffer::lineEnd(qsizetype line) const
{
    if (line + 1 >= m_lineStarts.size())
        return m_bytes.size();
    const qsizetype next = m_lineStarts.at(line + 1);
    const char last = m_bytes.at(next - 1);
    if (last == '\r')
        return next - 1;
    if (last != '\n')
        return next; // cut for length
    return (next - 2 >= m_lineStarts.at(line) && m_bytes.at(next - 2) == '\r') ? next - 2 : next - 1;
}

QByteArrayView ConsoleBuffer::lineText(qsizetype line) const
{
    const qsizetype start = lineStart(line);
    return QByteArrayView(m_bytes).sliced(start, lineEnd(line) - start);
}

bool ConsoleBuffer::isContinued(qsizetype line) const
{
    return line + 1 < m_lineStarts.size() && lineEnd(line) == m_lineStarts.at(line + 1);
}

qsizetype ConsoleBuffer::lineAt(qsizetype offset) const
{
    const auto after = std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), offset);
    return std::max<qsizetype>(0, (after - m_lineStarts.cbegin()) - 1);
}
