/*
 * Turns console lines into laid-out text on demand, draws them, and converts between byte offsets
 * in the buffer and UTF-16 positions in the shown text. line() builds an entry once and keeps it
 * in m_lines; drawing, measuring and caret movement all work from such entries. The setters empty
 * that cache, while appended() and sentNoted() drop just the entry of the last line. These calls
 * must come before the changed line is next looked up, or line() hands back its old layout.
 */
#include "consoleview/consolelayouts.h"

#include "core/commandvalues.h"

#include "console/consolebuffer.h"
#include "console/consolenotes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const QColor kSentColour(0x40, 0xc0, 0xff);
const QColor kConnectionColour(0xff, 0xb0, 0x40);
const QColor kTimeColour(0xa0, 0xa0, 0xa0);
const QString kSentMarker = QStringLiteral("→ ");
const QString kConnectionMarker = QStringLiteral("● ");
} // namespace

int ConsoleLine::charAt(qsizetype byte) const
{
    // A byte inside a multi-byte character gives the position after that character: with offsets
    // {0, 1, 3, 4}, bytes 2 and 3 both give 2. A byte past the last offset gives the list's size.
    return int(std::lower_bound(byteOfChar.cbegin(), byteOfChar.cend(), byte) - byteOfChar.cbegin());
}

ConsoleLayouts::ConsoleLayouts(const ConsoleBuffer &buffer, const ConsoleNotes &notes)
    : m_buffer(buffer)
    , m_notes(notes)
{}

// The console's text is plain: Latin and Polish letters need no typographic shaping, and
// skipping it (and kerning) takes most of the cost of laying out each arriving line.
void ConsoleLayouts::setFont(const QFont &font)
{
    m_font = font;
    m_font.setStyleStrategy(QFont::StyleStrategy(m_font.styleStrategy() | QFont::PreferNoShaping));
    m_font.setKerning(false);
    const QFontMetrics metrics(m_font);
    m_pitch = metrics.lineSpacing();
    m_ascent = metrics.ascent();
    // Measured after the style strategy and kerning are set, so that the gutter fits the font the
    // times are drawn in.
    m_timesWidth = QFontMetricsF(m_font).horizontalAdvance(QStringLiteral("00:00:00.000  "));
    m_timeLabels.setFont(m_font);
    forget();
}

void ConsoleLayouts::setViewportWidth(int width)
{
    m_viewportWidth = width;
    forget();
}

void ConsoleLayouts::setTimesShown(bool shown)
{
    m_timesShown = shown;
    forget();
}

void ConsoleLayouts::setSentHidden(bool hidden)
{
    m_sentHidden = hidden;
    forget();
}

void ConsoleLayouts::appended()
{
    // m_laidOutLines still holds the count from the previous call, so this is the line that was
    // last then. Going from 5 lines to 8 drops entry 4 and stores 8 for the next call.
    m_lines.remove(m_laidOutLines - 1);
    m_laidOutLines = m_buffer.lineCount();
}

void ConsoleLayouts::sentNoted()
{
    m_lines.remove(m_buffer.lineCount() - 1);
}

void ConsoleLayouts::cleared()
{
    forget();
    m_laidOutLines = 1;
}

qreal ConsoleLayouts::textLeft() const
{
    return m_timesShown ? kMargin + m_timesWidth : kMargin;
}

qreal ConsoleLayouts::wrapWidth() const
{
    // A view narrower than its margins and gutter would give a negative width; 1 still lets the
    // layout place text.
    return std::max<qreal>(1, m_viewportWidth - kMargin - textLeft());
}

// The cache owns the entry returned. A later call that inserts another line may evict it, and
// forget() deletes it, so the reference is for immediate use.
ConsoleLine &ConsoleLayouts::line(qsizetype line)
{
    if (ConsoleLine *known = m_lines.object(line))
        return *known;
    auto *entry = new ConsoleLine;
    const qsizetype start = m_buffer.lineStart(line);
    // The last line's range reaches one past the buffer's size, so it is not empty even when the
    // line has no bytes: at size 100 an empty last line asks for 100 to 101.
    const qsizetype next = line + 1 < m_buffer.lineCount() ? m_buffer.lineStart(line + 1) : m_buffer.size() + 1;
    // "Ukryj wysłane" hides the commands; the connection's news always shows.
    for (const ConsoleNotes::Sent &sent : m_notes.sentBetween(start, next)) {
        const bool connection = sent.kind == ConsoleNotes::Kind::Connection;
        if (m_sentHidden && !connection)
            continue;
        entry->sent.append((connection ? kConnectionMarker : kSentMarker) + sent.text);
        entry->connectionNote.append(connection);
    }
    // A line without bytes has no arrival to look up; its time stays -1 and draw() leaves the
    // gutter blank.
    if (m_timesShown && start < m_buffer.size())
        entry->time = m_notes.arrivalOf(start);
    QString text = m_buffer.shownText(line);
    entry->byteOfChar = byteOffsetsOfShown(text, m_buffer.lineText(line));
    // A C1 control or a bidirectional override from the controller is drawn as U+FFFD, never
    // obeyed (one would turn the rest of the line around): one character for one, so that the
    // offsets above still hold.
    for (QChar &c : text) {
        if (isHiddenControl(c.unicode()))
            c = QChar(QChar::ReplacementCharacter);
    }
    entry->layout.setText(text);
    entry->layout.setFont(m_font);
    entry->layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    entry->layout.setTextOption(option);
    // Text rows are positioned below the sent rows: with two of them and a pitch of 16, the text
    // starts at 32, and two wrapped rows make a height of 64.
    const qreal textTop = entry->sent.size() * m_pitch;
    qreal y = textTop;
    entry->layout.beginLayout();
    for (QTextLine row = entry->layout.createLine(); row.isValid(); row = entry->layout.createLine()) {
        row.setLineWidth(wrapWidth());
        row.setPosition(QPointF(0, y));
        y += m_pitch;
    }
    entry->layout.endLayout();
    entry->height = std::max<qreal>(y, textTop + m_pitch);
    m_lines.insert(line, entry);
    return *entry;
}

int ConsoleLayouts::inkRight(ConsoleLine &line)
{
    // Measured on first use and kept without textLeft(), which is added on return.
    if (line.inkWidth < 0) {
        // This is the width of the text unwrapped, so a wrapped line may report more than the
        // viewport's width; the view caps it when repainting.
        qreal widest = line.layout.maximumWidth();
        const QFontMetricsF metrics(m_font);
        for (const QString &sent : line.sent)
            widest = std::max(widest, metrics.horizontalAdvance(sent));
        line.inkWidth = int(std::ceil(widest)) + m_pitch;
    }
    return int(std::ceil(textLeft())) + line.inkWidth;
}

void ConsoleLayouts::draw(QPainter &painter, ConsoleLine &line, qreal top,
                          const QList<QTextLayout::FormatRange> &formats)
{
    if (!line.sent.isEmpty() || line.time >= 0) {
        const QPen textPen = painter.pen();
        painter.setPen(kSentColour);
        qreal y = top;
        for (qsizetype i = 0; i < line.sent.size(); ++i) {
            painter.setPen(line.connectionNote.at(i) ? kConnectionColour : kSentColour);
            painter.drawText(QPointF(textLeft(), y + m_ascent), line.sent.at(i));
            y += m_pitch;
        }
        if (line.time >= 0) {
            painter.setPen(kTimeColour);
            // By now y has passed the sent rows, so the time stands level with the first row of
            // text.
            m_timeLabels.draw(painter, QPointF(kMargin, y), line.time);
        }
        // The layout draws unformatted text with the painter's pen, which must not stay in a
        // note's colour.
        painter.setPen(textPen);
    }
    // The rows already carry the offset of the sent rows, so top is passed unchanged.
    line.layout.draw(&painter, QPointF(textLeft(), top), formats);
}

qsizetype ConsoleLayouts::nextCharacter(qsizetype offset)
{
    const qsizetype line = m_buffer.lineAt(offset);
    const QList<qsizetype> &chars = this->line(line).byteOfChar;
    // The first offset strictly beyond the caret: in a line starting at 100 with offsets {0, 1, 3,
    // 4}, 101 goes to 103, and 104 goes on to the next line.
    const auto next = std::upper_bound(chars.cbegin(), chars.cend(), offset - m_buffer.lineStart(line));
    if (next != chars.cend())
        return m_buffer.lineStart(line) + *next;
    return line + 1 < m_buffer.lineCount() ? m_buffer.lineStart(line + 1) : m_buffer.size();
}

qsizetype ConsoleLayouts::previousCharacter(qsizetype offset)
{
    const qsizetype line = m_buffer.lineAt(offset);
    const QList<qsizetype> &chars = this->line(line).byteOfChar;
    const auto here = std::lower_bound(chars.cbegin(), chars.cend(), offset - m_buffer.lineStart(line));
    if (here != chars.cbegin())
        return m_buffer.lineStart(line) + *(here - 1);
    // From a line's start the caret goes to the end of the line above, and at the start of the
    // console it stays at 0.
    return line > 0 ? m_buffer.lineEnd(line - 1) : 0;
}

qsizetype ConsoleLayouts::lineAboveOrBelow(qsizetype offset, int direction)
{
    const qsizetype line = m_buffer.lineAt(offset);
    // Above the first line or below the last, the target is the line itself and the caret keeps
    // its column.
    const qsizetype target = std::clamp<qsizetype>(line + direction, 0, m_buffer.lineCount() - 1);
    const int column = this->line(line).charAt(offset - m_buffer.lineStart(line));
    const QList<qsizetype> &chars = this->line(target).byteOfChar;
    // The column counts UTF-16 positions, not pixels or wrapped rows. A shorter target line takes
    // the caret to its last offset: column 10 in a line of 4 characters lands at its end.
    return m_buffer.lineStart(target) + chars.at(std::min<qsizetype>(column, chars.size() - 1));
}

std::pair<qsizetype, qsizetype> ConsoleLayouts::wordAt(qsizetype offset)
{
    const qsizetype line = m_buffer.lineAt(offset);
    const ConsoleLine &shown = this->line(line);
    const QString text = shown.layout.text();
    int from = shown.charAt(offset - m_buffer.lineStart(line));
    int to = from;
    // On white space just after a word, the word before is taken: in "ab cd", position 2 gives 0
    // to 2 and position 3 gives 3 to 5. Between two spaces the range is empty.
    while (from > 0 && !text.at(from - 1).isSpace())
        --from;
    while (to < text.size() && !text.at(to).isSpace())
        ++to;
    const qsizetype start = m_buffer.lineStart(line);
    // Here to may equal the text's length, so byteOfChar needs an entry for the end of the line
    // too.
    return {start + shown.byteOfChar.at(from), start + shown.byteOfChar.at(to)};
}
