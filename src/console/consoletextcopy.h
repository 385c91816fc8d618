#pragma once

#include <QByteArray>

class ConsoleBuffer;

// The shown text of a range of the console (as ConsoleBuffer::shownTextBetween gives it: line ends
// as "\n", nothing where a long line was continued, U+FFFD for a byte that is no character), as
// UTF-8, gathered a slice at a time: a selection of hundreds of MB is copied without holding the
// window up. The caller runs step() while it returns false, giving the event loop its turn in
// between. The range is of byte offsets, as a selection keeps them; the buffer must keep those
// bytes until the copy is taken (it only grows until it is cleared).
class ConsoleTextCopy {
public:
    ConsoleTextCopy(const ConsoleBuffer &buffer, qsizetype from, qsizetype to);

    // Copies the lines of about budget bytes more. True once the whole range is copied.
    bool step(qsizetype budget);
    bool isDone() const { return m_line < 0; }
    // Bytes of the range copied so far, and all of them.
    qsizetype done() const { return m_at - m_from; }
    qsizetype total() const { return m_to - m_from; }
    // The text, once done.
    QByteArray take() { return std::move(m_text); }

    // The whole range at once.
    static QByteArray textBetween(const ConsoleBuffer &buffer, qsizetype from, qsizetype to);

private:
    void copyLine();

    const ConsoleBuffer &m_buffer;
    qsizetype m_from;
    qsizetype m_to;
    qsizetype m_at;   // where the line being copied starts, or the range if later
    qsizetype m_line; // the line being copied; -1 when done
    QByteArray m_text;
};
