#pragma once

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QList>
#include <QString>

#include <optional>

class ConsoleBuffer;

// Finds text in the console's bytes, a slice at a time, so that a console of any size is
// searched without holding the window up: the caller runs step() while it returns false, giving
// the event loop its turn in between. The bytes are searched as they are stored, so a match
// may span the chunks the bytes came in and the places where a long line is continued on screen.
//
// Without match case, letters are compared by their lower case where both cases take the same
// number of bytes in UTF-8: ASCII and the two-byte letters (Polish, the rest of Latin, Greek,
// Cyrillic). Other characters must match exactly.
class ConsoleSearch {
public:
    enum class Direction { Forward, Backward };

    explicit ConsoleSearch(const ConsoleBuffer &buffer);

    // A new text to find; the count starts again and any look under way ends.
    void setPattern(const QString &text, bool matchCase);
    bool hasPattern() const { return !m_needle.isEmpty(); }
    qsizetype patternSize() const { return m_needle.size(); }

    // Starts a look for the match nearest to from: forward, the first starting after from;
    // backward, the last starting before it; either way once around the console.
    void find(qsizetype from, Direction direction);
    bool isFinding() const { return !m_ranges.isEmpty(); }
    // Where the last look ended: the start of its match, or nothing when there is none.
    std::optional<qsizetype> found() const { return m_found; }

    // Matches counted so far, and whether the count has reached the end of the console.
    qsizetype count() const { return m_count; }
    bool isCounted() const;
    // How many matches start before offset, once the count has got that far; reads at most
    // kCountMarkBytes of the console.
    std::optional<qsizetype> countBefore(qsizetype offset) const;
    static constexpr qsizetype kCountMarkBytes = qsizetype(1) << 20;

    // Does up to budget bytes of the work pending: the look first, then the count. True when
    // nothing is left to do (until more bytes arrive).
    bool step(qsizetype budget);

    // The console was emptied.
    void reset();

    // Starts of the matches that start in [from, to) and end within the console.
    QList<qsizetype> matchesBetween(qsizetype from, qsizetype to) const;

private:
    struct Range {
        qsizetype from = 0;
        qsizetype to = 0;
    };
    // The count at every kCountMarkBytes of the console.
    struct CountMark {
        qsizetype offset = 0;
        qsizetype before = 0; // matches starting before offset
    };

    // The first (or last) match starting in [from, to), or -1.
    qsizetype firstIn(qsizetype from, qsizetype to) const;
    qsizetype lastIn(qsizetype from, qsizetype to) const;
    // Calls visit with each match start in [from, to) in order; stops when it returns false.
    template <typename Visit> void forEachIn(qsizetype from, qsizetype to, Visit visit) const;
    void stepFind(qsizetype budget);
    void stepCount(qsizetype budget);
    // Where a match can last start: the needle must fit before the end.
    qsizetype lastStart() const;

    const ConsoleBuffer &m_buffer;
    QByteArray m_needle; // folded unless matching case
    bool m_matchCase = true;
    QByteArrayMatcher m_matcher;
    Direction m_direction = Direction::Forward;
    QList<Range> m_ranges; // still to look through, in the direction of the look
    std::optional<qsizetype> m_found;
    qsizetype m_count = 0;
    qsizetype m_countedTo = 0; // matches starting before this are counted
    QList<CountMark> m_countMarks{CountMark{}};
};

// UTF-8 bytes with every letter in lower case where that keeps its length in bytes; bytes that
// are not valid UTF-8 are kept as they are.
QByteArray foldCase(QByteArrayView bytes);
