/*
 * Compares the console's text length, caret and anchor with those last told and sends an
 * accessibility event for each difference, so a call with nothing changed sends none. A clear
 * takes a call on each side of it: the text has to be read while it is still there, and its
 * removal told afterwards.
 */
#include "consoleview/consoleannouncer.h"

#include "console/consolebuffer.h"
#include "consoleview/consoleselection.h"

#include <algorithm>
#include <climits>

namespace {
int clampedInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, INT_MAX));
}
} // namespace

ConsoleAnnouncer::ConsoleAnnouncer(QObject *console, const ConsoleBuffer &buffer,
                                   const ConsoleSelection &selection)
    : m_console(console)
    , m_buffer(buffer)
    , m_selection(selection)
{}

void ConsoleAnnouncer::announceText()
{
    if (!ConsoleAnnouncements::listening()) {
        // With -1 here, the first call once something listens only records the length, so text
        // already present is not announced as new.
        m_length = m_caret = m_anchor = -1;
        return;
    }
    const qsizetype length = m_buffer.shownLength();
    if (m_length >= 0 && length > m_length) {
        QAccessibleTextInsertEvent inserted(m_console, clampedInt(m_length),
                                            m_buffer.shownTextBetween(m_length, length));
        ConsoleAnnouncements::announce(&inserted);
    }
    m_length = length;
    announceCaret();
}

void ConsoleAnnouncer::announceCaret()
{
    if (!ConsoleAnnouncements::listening())
        return;
    const qsizetype caret = m_buffer.shownPosition(m_selection.caret());
    const qsizetype anchor = m_selection.isEmpty() ? caret : m_buffer.shownPosition(m_selection.anchor());
    // Extending a selection from 5..9 to 5..12 leaves the anchor at 5, so the caret's move has to
    // count as well.
    if (anchor != m_anchor || (anchor != caret && caret != m_caret)) {
        QAccessibleTextSelectionEvent selected(m_console, clampedInt(std::min(anchor, caret)),
                                               clampedInt(std::max(anchor, caret)));
        selected.setCursorPosition(clampedInt(caret));
        ConsoleAnnouncements::announce(&selected);
    }
    if (caret != m_caret) {
        QAccessibleTextCursorEvent moved(m_console, clampedInt(caret));
        ConsoleAnnouncements::announce(&moved);
    }
    m_caret = caret;
    m_anchor = anchor;
}

void ConsoleAnnouncer::aboutToClear()
{
    // Read up to m_length, not the present end: text never announced is not reported as removed.
    if (ConsoleAnnouncements::listening() && m_length > 0)
        m_removedText = m_buffer.shownTextBetween(0, m_length);
}

void ConsoleAnnouncer::cleared()
{
    if (ConsoleAnnouncements::listening() && !m_removedText.isEmpty()) {
        QAccessibleTextRemoveEvent removed(m_console, 0, m_removedText);
        ConsoleAnnouncements::announce(&removed);
        m_length = 0;
    }
    m_removedText = QString();
}
