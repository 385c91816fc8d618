#pragma once

#include <QAccessibleWidget>

class ConsoleTextView;

// What screen readers and UI automation see of the console: a terminal, its read-only,
// multi-line text the console as shown (line ends as "\n"). Every query reads only the part of the
// console it asks for, so the console may hold hundreds of MB.
class ConsoleAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ConsoleAccessible(ConsoleTextView *view);

    // Registers the factory that gives every ConsoleTextView this interface; once is enough.
    static void install();
    // With assistive technology active, Qt may already have made an interface for the view while
    // it was still a plain scroll area being built, and keeps the first one it made: that one has
    // no text. Dropped once the view is made, so that the next query makes the console's own.
    static void forgetEarlyInterface(ConsoleTextView *view);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    ConsoleTextView *view() const;
    // The bounds of the piece of text of the given kind around offset.
    std::pair<int, int> boundsAt(int offset, QAccessible::TextBoundaryType boundaryType) const;
    QString textOf(std::pair<int, int> bounds, int *startOffset, int *endOffset) const;
};
