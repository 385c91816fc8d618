#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Every byte received since the console was last cleared, exactly as received. This is what
// "Zapisz do pliku" writes and what the reply interpreter reads.
//
// Beside the bytes it keeps where each shown line starts, updated as bytes arrive, so that a view
// can find any line at once however large the console has grown. LF, CR LF and a lone CR each end
// a line (a CR LF split across two chunks is still one line end). A line that runs on for
// kMaxLineBytes without a line end is continued on a new shown line, cut between two characters,
// so that nothing ever has to lay out an unbounded line.
class ConsoleBuffer {
public:
    static constexpr qsizetype kMaxLineBytes = 1024;

    ConsoleBuffer();

    void append(QByteArrayView chunk);
    void clear();
    const QByteArray &bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Shown lines: at least one (an empty console shows one empty line).
    qsizetype lineCount() const { return m_lineStarts.size(); }
    qsizetype lineStart(qsizetype line) const { return m_lineStarts.at(line); }
    // Where the line's text ends, before its line end (if it has one).
    qsizetype lineEnd(qsizetype line) const;
    // The line's text without its line end.
    QByteArrayView lineText(qsizetype line) const;
    // True when the line was cut for length rather than ended by a line end; the last line,
    // still open, is neither.
    bool isContinued(qsizetype line) const;
    // The line holding the byte at offset (offsets at a line end belong to the line it ends).
    qsizetype lineAt(qsizetype offset) const;

private:
    void index(qsizetype from);
    void reserveAddressSpace();

    QByteArray m_bytes;
    QList<qsizetype> m_lineStarts{0};
};
