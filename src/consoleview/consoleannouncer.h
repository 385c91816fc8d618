#pragma once

#include <QAccessible>
#include <QString>

class ConsoleBuffer;
class ConsoleSelection;

// Whether assistive technology listens, and how the console tells it of a change: Qt's
// accessibility. Tests put a recorder in their place, as no headless platform has one.
namespace ConsoleAnnouncements {
inline bool (*listening)() = &QAccessible::isActive;
inline void (*announce)(QAccessibleEvent *event) = &QAccessible::updateAccessibility;
} // namespace ConsoleAnnouncements

// Tells assistive technology, while one listens, what changed in the console's text and where its
// caret and selection are, in positions of the shown text (as ConsoleAccessible reads it). The
// view calls it once a frame, so what was appended in a frame is announced once.
class ConsoleAnnouncer {
public:
    ConsoleAnnouncer(QObject *console, const ConsoleBuffer &buffer, const ConsoleSelection &selection);

    // The text appended since it was last told, then the caret.
    void announceText();
    void announceCaret();
    // Around a clear: the text about to go, then its removal.
    void aboutToClear();
    void cleared();

private:
    QObject *m_console;
    const ConsoleBuffer &m_buffer;
    const ConsoleSelection &m_selection;
    // What was last told; -1 while none listens.
    qsizetype m_length = -1;
    qsizetype m_caret = -1;
    qsizetype m_anchor = -1;
    QString m_removedText; // the text a clear is about to remove, while one listens
};
