#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>

// Every byte received since the console was last cleared, exactly as received. This is what
// "Zapisz do pliku" writes and what the reply interpreter reads.
//
// Beside the bytes it keeps an index of the shown lines, updated as bytes arrive, so that a view
// can find any line quickly however large the console has grown. LF, CR LF and a lone CR each end
// a line (a CR LF split across two chunks is still one line end). A line that runs on for
// kMaxLineBytes without a line end is continued on a new shown line, cut between two characters,
// so that nothing ever has to lay out an unbounded line.
//
// The shown text is the lines decoded as UTF-8 and joined by "\n" (nothing where a long line was
// continued). Each byte that is not part of a valid character shows as one U+FFFD; on the open last
// line a character whose other bytes have not come yet is left out until they do. The index also
// counts the shown characters (UTF-16 units), so that a position in the shown text, as assistive
// technology asks for it, is found as quickly as a line.
//
// The index is sparse: it marks where every kMarkLines-th line starts, or the first line start
// after kMarkBytes without a mark, and finds the lines in between by reading the bytes. A stream of
// bare line ends thus costs a fraction of a byte of index per line, while a look-up never reads
// more than a few kilobytes; looking up the line after the one last found reads only that line.
class ConsoleBuffer {
public:
    static constexpr qsizetype kMaxLineBytes = 1024;
    static constexpr qsizetype kMarkLines = 128;
    static constexpr qsizetype kMarkBytes = 1024;

    static constexpr qsizetype kReservedBytes = qsizetype(64) << 20;

    // reservedBytes: the address space taken up front for the bytes (see consolebuffer.cpp). The
    // fuzzer, which makes a console for every input, takes less.
    explicit ConsoleBuffer(qsizetype reservedBytes = kReservedBytes);

    void append(QByteArrayView chunk);
    void clear();
    const QByteArray &bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Shown lines: at least one (an empty console shows one empty line).
    qsizetype lineCount() const { return m_lineCount; }
    qsizetype lineStart(qsizetype line) const;
    // Where the line's text ends, before its line end (if it has one).
    qsizetype lineEnd(qsizetype line) const;
    // The line's text without its line end.
    QByteArrayView lineText(qsizetype line) const;
    // True when the line was cut for length rather than ended by a line end; the last line,
    // still open, is neither.
    bool isContinued(qsizetype line) const;
    // The line holding the byte at offset (offsets at a line end belong to the line it ends).
    qsizetype lineAt(qsizetype offset) const;

    // The line's shown text, without its line end.
    QString shownText(qsizetype line) const;
    // Length of the whole shown text.
    qsizetype shownLength() const { return m_shownBeforeLast + shownText(m_lineCount - 1).size(); }
    // Where the line starts in the shown text.
    qsizetype shownStart(qsizetype line) const;
    // The line holding the shown character at position (the "\n" after a line belongs to it).
    qsizetype lineAtShown(qsizetype position) const;
    // The shown text from position from up to to, in time proportional to its length.
    QString shownTextBetween(qsizetype from, qsizetype to) const;
    // The position in the shown text of the character at the byte offset, and back.
    qsizetype shownPosition(qsizetype offset) const;
    qsizetype offsetOfShown(qsizetype position) const;

    // Whether a line end, rather than a cut for length, follows the line in the shown text.
    bool endsWithLineEnd(qsizetype line) const { return line + 1 < m_lineCount && !isContinued(line); }

    // Bytes the index takes, for the memory benchmark.
    qsizetype indexBytes() const { return m_marks.capacity() * qsizetype(sizeof(Mark)); }

private:
    struct Mark {
        qsizetype line = 0;
        qsizetype start = 0;
        qsizetype shown = 0; // shown characters before the line
    };

    struct Span {
        qsizetype textEnd = 0; // where the line's text ends
        qsizetype next = 0;    // where the next line starts
        bool lineEnd = false;  // a line end, rather than a cut for length, lies between
    };

    void index(qsizetype from);
    // A new line starts at start; the one before ended its text at textEnd, with a line end or not.
    void startLine(qsizetype start, qsizetype textEnd, bool lineEnd);
    Span spanOf(qsizetype start) const;
    Mark advance(Mark at) const;
    // The line holding the shown character at position.
    Mark markAtShown(qsizetype position) const;
    qsizetype nextLineStart(qsizetype start) const;
    Mark markAtOrBefore(qsizetype Mark::*field, qsizetype value) const;
    // Keeps a found line among the recent ones, from which the next look-ups start.
    void remember(const Mark &found) const;
    void reserveAddressSpace();

    qsizetype columnOf(qsizetype line, qsizetype offset) const;

    qsizetype m_reservedBytes;
    QByteArray m_bytes;
    QList<Mark> m_marks{Mark{}};
    qsizetype m_lineCount = 1;
    qsizetype m_lastStart = 0;       // where the last (open) line starts
    qsizetype m_shownBeforeLast = 0; // shown characters before it
    // Every byte from here on is ASCII, so a line after it shows as many characters as it has
    // bytes. Moved to the end of each chunk that holds anything else.
    qsizetype m_asciiFrom = 0;
    // The two lines last found, latest first, never the open last line (whose start a later LF
    // may still move). Two, because a view asks for a line and the one after it in turn.
    mutable std::array<Mark, 2> m_recent{};
};

// For each UTF-16 position of a line's shown text, the offset in its bytes of the character there;
// then the offset just past the last character.
QList<qsizetype> byteOffsetsOfShown(const QString &text, QByteArrayView bytes);
