/*
 * Presents the console view to assistive technology as read-only text. Positions on this side are
 * int counts of shown UTF-16 units, while the view's caret, anchor and selection are byte offsets,
 * so calls convert through the buffer's shownPosition() and offsetOfShown(). The queries for text
 * at, before and after a position all rest on boundsAt(), which finds the unit around it; the
 * neighbours are found by asking again just outside that unit.
 */
#include "consoleview/consoleaccessible.h"

#include "console/consolebuffer.h"
#include "consoleview/consoletextview.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace {
// Qt's text interface counts in int, so a position beyond INT_MAX is reported as INT_MAX instead
// of wrapping to a negative number.
int clampedInt(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, 0, INT_MAX));
}

// Returning null for other classes lets Qt go on to its other factories.
QAccessibleInterface *consoleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ConsoleTextView") && object && object->isWidgetType())
        return new ConsoleAccessible(static_cast<ConsoleTextView *>(object));
    return nullptr;
}
} // namespace

ConsoleAccessible::ConsoleAccessible(ConsoleTextView *view)
    : QAccessibleWidget(view, QAccessible::Terminal)
{}

void ConsoleAccessible::install()
{
    // The static is initialised once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(consoleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ConsoleAccessible::forgetEarlyInterface(ConsoleTextView *view)
{
    // Qt caches one interface per object. One made before the factory could serve this view has no
    // text interface; once it is deleted, the next query can build a ConsoleAccessible.
    if (QAccessibleInterface *early = QAccessible::queryAccessibleInterface(view);
        early && !early->textInterface())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
}

ConsoleTextView *ConsoleAccessible::view() const
{
    return static_cast<ConsoleTextView *>(widget());
}

void *ConsoleAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast must be explicit: the result is a void pointer, and the text interface part may lie
    // at another address than the object itself.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ConsoleAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.readOnly = true;
    state.selectableText = true;
    return state;
}

int ConsoleAccessible::characterCount() const
{
    return clampedInt(view()->buffer().shownLength());
}

QString ConsoleAccessible::text(int startOffset, int endOffset) const
{
    return view()->buffer().shownTextBetween(startOffset, endOffset);
}

int ConsoleAccessible::cursorPosition() const
{
    return clampedInt(view()->buffer().shownPosition(view()->caret()));
}

void ConsoleAccessible::setCursorPosition(int position)
{
    const qsizetype offset = view()->buffer().offsetOfShown(position);
    // Equal ends make an empty selection, which selectionCount() reports as none.
    view()->select(offset, offset);
}

int ConsoleAccessible::selectionCount() const
{
    return view()->anchor() != view()->caret() ? 1 : 0;
}

void ConsoleAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // The outputs are already 0 here, so a caller asking for a selection that does not exist reads
    // an empty range. Below, the ends are put in order, since the anchor may lie after the caret.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    const ConsoleBuffer &buffer = view()->buffer();
    *startOffset = clampedInt(buffer.shownPosition(std::min(view()->anchor(), view()->caret())));
    *endOffset = clampedInt(buffer.shownPosition(std::max(view()->anchor(), view()->caret())));
}

void ConsoleAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void ConsoleAccessible::removeSelection(int selectionIndex)
{
    // Collapses onto the caret, so the cursor position stays the same.
    if (selectionIndex == 0)
        view()->select(view()->caret(), view()->caret());
}

void ConsoleAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const ConsoleBuffer &buffer = view()->buffer();
    view()->select(buffer.offsetOfShown(startOffset), buffer.offsetOfShown(endOffset));
}

// Returns the half-open range [first, second) of the unit holding offset. The callers check that
// offset is not negative; at the end of the text the range is empty.
std::pair<int, int> ConsoleAccessible::boundsAt(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const ConsoleBuffer &buffer = view()->buffer();
    const int count = characterCount();
    if (boundaryType == QAccessible::NoBoundary)
        return {0, count};
    if (offset >= count)
        return {count, count};
    if (boundaryType == QAccessible::CharBoundary) {
        // A character outside the basic plane takes two units, so one at 10 gives 10 to 12. The
        // sum is done in qsizetype because offset + 2 could overflow an int.
        const QString here = buffer.shownTextBetween(offset, qsizetype(offset) + 2);
        const bool pair = here.size() == 2 && here.at(0).isHighSurrogate() && here.at(1).isLowSurrogate();
        return {offset, offset + (pair ? 2 : 1)};
    }
    // Lines, and the words and sentences within them: a line end always ends both.
    const qsizetype line = buffer.lineAtShown(offset);
    const int lineStart = clampedInt(buffer.shownStart(line));
    // The line end belongs to its line: "ok" with a line end, starting at 20, gives 20 to 23.
    QString text = buffer.shownText(line);
    if (buffer.endsWithLineEnd(line))
        text += u'\n';
    if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary)
        return {lineStart, lineStart + int(text.size())};
    QTextBoundaryFinder finder(boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                         : QTextBoundaryFinder::Sentence,
                               text);
    finder.setPosition(offset - lineStart);
    // An offset on a boundary starts its own unit. With "get ok" starting at 20, offset 25 gives
    // the word 24 to 26, and offset 23 gives the space, 23 to 24.
    const qsizetype from = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    finder.setPosition(offset - lineStart);
    qsizetype to = finder.toNextBoundary();
    if (to < 0)
        to = text.size();
    return {lineStart + int(std::max<qsizetype>(0, from)), lineStart + int(to)};
}

QString ConsoleAccessible::textOf(std::pair<int, int> bounds, int *startOffset, int *endOffset) const
{
    *startOffset = bounds.first;
    *endOffset = bounds.second;
    return text(bounds.first, bounds.second);
}

QString ConsoleAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    // An offset equal to the count is allowed, as the cursor can stand after the last character.
    if (offset < 0 || offset > characterCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return textOf(boundsAt(offset, boundaryType), startOffset, endOffset);
}

QString ConsoleAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    // Without a boundary the unit is the whole text, which has nothing before it, so this is
    // answered like a bad offset, with -1.
    if (offset < 0 || offset > characterCount() || boundaryType == QAccessible::NoBoundary) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const int here = boundsAt(offset, boundaryType).first;
    if (here == 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    // The position just before this unit lies in the previous one. From the end of the text this
    // gives the last unit.
    return textOf(boundsAt(here - 1, boundaryType), startOffset, endOffset);
}

QString ConsoleAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const
{
    const int count = characterCount();
    if (offset < 0 || offset > count || boundaryType == QAccessible::NoBoundary) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const int next = boundsAt(offset, boundaryType).second;
    // After the last unit next equals the count, and boundsAt() gives an empty range there, not
    // the -1 of a bad offset.
    return textOf(boundsAt(std::min(next, count), boundaryType), startOffset, endOffset);
}

QRect ConsoleAccessible::characterRect(int offset) const
{
    const QRect inView = view()->characterRect(view()->buffer().offsetOfShown(offset));
    if (inView.isNull())
        return {};
    // The view answers in viewport coordinates, while accessibility clients expect screen
    // coordinates; offsetAtPoint() maps the other way.
    return QRect(view()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

int ConsoleAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint inView = view()->viewport()->mapFromGlobal(point);
    // Tested first, so that a point outside the viewport gives -1 and not the offset of some
    // character near it.
    if (!view()->viewport()->rect().contains(inView))
        return -1;
    return clampedInt(view()->buffer().shownPosition(view()->offsetAt(inView)));
}

void ConsoleAccessible::scrollToSubstring(int startIndex, int)
{
    // Only the start is brought into view; the end index is not used.
    view()->showOffset(view()->buffer().offsetOfShown(startIndex));
}

QString ConsoleAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One look throughout: no attributes.
    *startOffset = 0;
    *endOffset = characterCount();
    Q_UNUSED(offset);
    return {};
}
