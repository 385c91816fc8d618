/*
 * Keeps the anchor and caret as byte offsets and works out where a caret key leads. Every change
 * goes through select(), which clamps to the buffer's size at that moment, so the offsets must be
 * set again once the buffer is cleared. moveFor() changes nothing itself: the view passes its
 * result to moveCaret().
 */
#include "consoleview/consoleselection.h"

#include "console/consolebuffer.h"
#include "consoleview/consolelayouts.h"

#include <QKeyEvent>

#include <algorithm>
#include <functional>

ConsoleSelection::ConsoleSelection(const ConsoleBuffer &buffer)
    : m_buffer(buffer)
{}

void ConsoleSelection::select(qsizetype anchor, qsizetype caret)
{
    // The size itself is allowed, as the caret may stand after the last byte. The two are not
    // sorted: select(50, 20) keeps 50 as the fixed end, so extending the selection later still
    // starts there.
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_buffer.size());
    m_caret = std::clamp<qsizetype>(caret, 0, m_buffer.size());
}

void ConsoleSelection::moveCaret(qsizetype offset, bool keepAnchor)
{
    // With the anchor at 10, moving to 30 selects 10 to 30 when it is kept; otherwise both become
    // 30 and the selection is empty.
    select(keepAnchor ? m_anchor : offset, offset);
}

void ConsoleSelection::toEnd()
{
    select(m_buffer.size(), m_buffer.size());
}

void ConsoleSelection::selectAll()
{
    select(0, m_buffer.size());
}

std::optional<ConsoleSelection::Move> ConsoleSelection::moveFor(const QKeyEvent *event,
                                                                ConsoleLayouts &layouts) const
{
    struct Keys {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
    };
    const qsizetype caret = m_caret;
    const auto lineOfCaret = [&] { return m_buffer.lineAt(caret); };
    // The targets are functions so that just the matching key's one runs; some of them lay out
    // lines. They capture locals by reference and must not outlive this call.
    const std::pair<Keys, std::function<qsizetype()>> moves[] = {
        {{QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
         [&] { return layouts.nextCharacter(caret); }},
        {{QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
         [&] { return layouts.previousCharacter(caret); }},
        {{QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
         [&] { return layouts.lineAboveOrBelow(caret, 1); }},
        {{QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
         [&] { return layouts.lineAboveOrBelow(caret, -1); }},
        {{QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
         [&] { return m_buffer.lineStart(lineOfCaret()); }},
        {{QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
         [&] { return m_buffer.lineEnd(lineOfCaret()); }},
        {{QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
         [] { return qsizetype(0); }},
        {{QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
         [&] { return m_buffer.size(); }},
    };
    for (const auto &[keys, target] : moves) {
        if (event->matches(keys.move) || event->matches(keys.select))
            return Move{target(), event->matches(keys.select)};
    }
    // The view hands a key without a move to QAbstractScrollArea.
    return std::nullopt;
}
