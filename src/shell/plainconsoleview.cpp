/*
 * Received bytes pass through a stateful UTF-8 decoder, then line-end normalisation, and are
 * inserted at the end of a read-only text document. The decoder and the pending CR flag carry over
 * between chunks, so chunks must arrive in order, and clearing resets both along with the text.
 */
#include "core/consolebuffer.h"
#include "shell/consoleview.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>

namespace {

// A read-only QPlainTextEdit appended at its end, one chunk at a time.
class PlainConsoleView final : public QPlainTextEdit, public ConsoleView {
public:
    explicit PlainConsoleView(QWidget *parent)
        : QPlainTextEdit(parent)
    {
        setReadOnly(true);
        // Otherwise the document would keep undo history for every appended chunk.
        setUndoRedoEnabled(false);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    QWidget *widget() override { return this; }

    void appended(QByteArrayView chunk) override
    {
        // A character split across chunks stays in the decoder until its remaining bytes arrive,
        // so the result may be empty.
        QString text = m_decoder.decode(chunk);
        text = normaliseLineEnds(text);
        if (text.isEmpty())
            return;
        // A separate cursor leaves the user's own cursor and selection in place.
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }

    void cleared() override
    {
        clear();
        m_decoder.resetState();
        m_pendingCarriageReturn = false;
    }

    void scrollToEnd() override
    {
        moveCursor(QTextCursor::End);
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }

private:
    // CR LF and a lone CR are both one line break; a CR at the end of a chunk waits for the next.
    QString normaliseLineEnds(const QString &text)
    {
        QString out;
        out.reserve(text.size() + 1);
        for (QChar c : text) {
            // "a\r" then "\nb" yields "a", then "\nb": one break.
            if (m_pendingCarriageReturn) {
                m_pendingCarriageReturn = false;
                out += u'\n';
                if (c == u'\n')
                    continue;
            }
            if (c == u'\r')
                m_pendingCarriageReturn = true;
            else
                out += c;
        }
        return out;
    }

    QStringDecoder m_decoder{QStringDecoder::Utf8};
    bool m_pendingCarriageReturn = false;
};

} // namespace

ConsoleView *createConsoleView(const ConsoleBuffer &, QWidget *parent)
{
    // The buffer argument is ignored; a non-null parent owns the view.
    return new PlainConsoleView(parent);
}
