#include "console/consoletextcopy.h"

#include "console/consolebuffer.h"

#include <algorithm>

ConsoleTextCopy::ConsoleTextCopy(const ConsoleBuffer &buffer, qsizetype from, qsizetype to)
    : m_buffer(buffer)
    , m_from(std::clamp<qsizetype>(std::min(from, to), 0, buffer.size()))
    , m_to(std::clamp<qsizetype>(std::max(from, to), 0, buffer.size()))
    , m_at(m_from)
    , m_line(m_from < m_to ? buffer.lineAt(m_from) : -1)
{
    // Valid UTF-8 copies as it came; only a byte that is no character grows (to three bytes).
    m_text.reserve(total());
}

bool ConsoleTextCopy::step(qsizetype budget)
{
    const qsizetype until = m_at + std::max<qsizetype>(1, budget);
    while (!isDone() && m_at < until)
        copyLine();
    return isDone();
}

// One shown line of the range, and the "\n" after it when the range goes on past its line end.
void ConsoleTextCopy::copyLine()
{
    const qsizetype start = m_buffer.lineStart(m_line);
    const qsizetype textEnd = m_buffer.lineEnd(m_line);
    const bool last = m_line + 1 >= m_buffer.lineCount();
    const qsizetype next = last ? m_buffer.size() : m_buffer.lineStart(m_line + 1);
    const qsizetype from = std::max(m_from, start);
    const qsizetype to = std::min(m_to, textEnd);
    const QByteArrayView bytes = QByteArrayView(m_buffer.bytes()).sliced(from, std::max<qsizetype>(0, to - from));
    if (!last && bytes.isValidUtf8()) {
        m_text.append(bytes);
    } else if (from < to) {
        // Shown as the view shows it: a byte that is no character as U+FFFD, and on the open
        // last line a character still waiting for its other bytes left out.
        const QString shown = m_buffer.shownText(m_line);
        const QList<qsizetype> offsets = byteOffsetsOfShown(shown, m_buffer.lineText(m_line));
        const auto columnOf = [&](qsizetype offset) {
            const auto at = std::lower_bound(offsets.cbegin(), offsets.cend(), offset - start);
            return std::min<qsizetype>(at - offsets.cbegin(), shown.size());
        };
        const qsizetype first = columnOf(from);
        m_text.append(QStringView(shown).sliced(first, columnOf(to) - first).toUtf8());
    }
    if (!last && m_buffer.endsWithLineEnd(m_line) && m_to >= next)
        m_text.append('\n');
    m_at = next;
    if (last || m_to <= next)
        m_line = -1;
    else
        ++m_line;
}

QByteArray ConsoleTextCopy::textBetween(const ConsoleBuffer &buffer, qsizetype from, qsizetype to)
{
    ConsoleTextCopy copy(buffer, from, to);
    copy.step(copy.total());
    return copy.take();
}
