#pragma once

#include "consoleview/consoletimelabels.h"

#include <QCache>
#include <QFont>
#include <QStringList>
#include <QTextLayout>

class ConsoleBuffer;
class ConsoleNotes;
class QPainter;

// One shown line of the console as laid out for the screen: its text wrapped at the view's width,
// the commands sent while it was the last (drawn above it) and its arrival time.
struct ConsoleLine {
    QTextLayout layout;
    QStringList sent;            // as drawn: "→ name?", or the connection's news
    QList<bool> connectionNote;  // for each of sent: the connection's news rather than a command
    qint64 time = -1;            // when its first byte came, while times are shown
    QList<qsizetype> byteOfChar; // byte offset within the line of each UTF-16 position
    qreal height = 0;
    int inkWidth = -1; // how far right of the text's left edge it draws, once known

    // The UTF-16 position of the character at byte (within the line).
    int charAt(qsizetype byte) const;
};

// The layout cache of the console view: only lines that are looked at are laid out, and the last
// couple of thousand are kept, so that its cost does not grow with the console. A line without a
// line end is continued every ConsoleBuffer::kMaxLineBytes, so no line is unbounded. Lines are
// wrapped at the width given; the geometry is in whole pixels per row (the pitch), so that moving
// drawn lines up keeps them on the grid.
class ConsoleLayouts {
public:
    static constexpr qreal kMargin = 4;

    ConsoleLayouts(const ConsoleBuffer &buffer, const ConsoleNotes &notes);

    // Each forgets every layout.
    void setFont(const QFont &font);
    void setViewportWidth(int width);
    void setTimesShown(bool shown);
    void setSentHidden(bool hidden);
    bool timesShown() const { return m_timesShown; }
    bool sentHidden() const { return m_sentHidden; }

    ConsoleLine &line(qsizetype line);
    qreal height(qsizetype line) { return this->line(line).height; }
    // Right of this the line draws only background: its text, the commands sent above it, and room
    // for what marks a selection at its end.
    int inkRight(ConsoleLine &line);
    qreal textLeft() const;
    int pitch() const { return m_pitch; }
    const QFont &font() const { return m_font; }

    void forget() { m_lines.clear(); }
    // Bytes came: the line that was last may have grown, every other line is as laid out.
    void appended();
    // A command went out (or the connection's news came): it is drawn above the last line,
    // which grows by a row.
    void sentNoted();
    void cleared();

    // Draws the line with its notes at top, with the given formats over its text.
    void draw(QPainter &painter, ConsoleLine &line, qreal top, const QList<QTextLayout::FormatRange> &formats);

    // Where the character after (before) the one at offset starts, across line ends.
    qsizetype nextCharacter(qsizetype offset);
    qsizetype previousCharacter(qsizetype offset);
    // The offset at the same column in the line above (-1) or below (1).
    qsizetype lineAboveOrBelow(qsizetype offset, int direction);
    // The word around offset: the characters up to white space on either side.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype offset);

private:
    qreal wrapWidth() const;

    const ConsoleBuffer &m_buffer;
    const ConsoleNotes &m_notes;
    QCache<qsizetype, ConsoleLine> m_lines{2000};
    QFont m_font;
    int m_pitch = 1;
    int m_ascent = 0;
    int m_viewportWidth = 1;
    qreal m_timesWidth = 0; // the gutter of arrival times
    ConsoleTimeLabels m_timeLabels;
    bool m_timesShown = false;
    bool m_sentHidden = false;
    qsizetype m_laidOutLines = 1; // line count when the layouts were last brought up to date
};
