#pragma once

#include <QtGlobal>

#include <optional>

class ConsoleBuffer;
class ConsoleLayouts;
class QKeyEvent;

// The console's caret and selection: two byte offsets into the console's bytes, the anchor where
// the selection began and the caret where it ends. Whatever is selected, of a line or of 160 MB,
// costs these two numbers; its text is read only when it is copied.
class ConsoleSelection {
public:
    explicit ConsoleSelection(const ConsoleBuffer &buffer);

    qsizetype anchor() const { return m_anchor; }
    qsizetype caret() const { return m_caret; }
    qsizetype start() const { return std::min(m_anchor, m_caret); }
    qsizetype end() const { return std::max(m_anchor, m_caret); }
    bool isEmpty() const { return m_anchor == m_caret; }
    bool operator==(const ConsoleSelection &other) const
    {
        return m_anchor == other.m_anchor && m_caret == other.m_caret;
    }

    // Both clamped to the console.
    void select(qsizetype anchor, qsizetype caret);
    // The caret to offset, the anchor with it unless the selection is extended.
    void moveCaret(qsizetype offset, bool keepAnchor);
    void selectAll();
    // Caret and anchor at the end of the console.
    void toEnd();

    // Where a key that moves the caret (arrows, Home, End, with Ctrl and Shift) takes it, and
    // whether it extends the selection; nothing for any other key.
    struct Move {
        qsizetype caret = 0;
        bool keepAnchor = false;
    };
    std::optional<Move> moveFor(const QKeyEvent *event, ConsoleLayouts &layouts) const;

private:
    const ConsoleBuffer &m_buffer;
    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
};
