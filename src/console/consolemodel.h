#pragma once

#include "console/consolebuffer.h"
#include "console/consolenotes.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

// The console: every byte the controller sent since it was last cleared (the buffer), and what is
// shown beside those bytes, never in them (the notes: commands sent, arrival times). Whoever shows
// or reads the console subscribes to its signals. Receivers are called in the order they
// connected: the window connects its view before the reply router, so that the console already
// shows the prompt that the router's code box asks about.
class ConsoleModel : public QObject {
    Q_OBJECT
public:
    explicit ConsoleModel(QObject *parent = nullptr);

    const ConsoleBuffer &buffer() const { return m_buffer; }
    const ConsoleNotes &notes() const { return m_notes; }

    // Bytes received, appended in the order they came. A receiver of appended() may open a dialog,
    // whose nested event loop can bring more bytes: those wait and are appended, in order, once
    // that receiver has returned, so no receiver is ever handed bytes while it is still busy with
    // earlier ones.
    void append(const QByteArray &bytes);
    // How many bytes wait so, not yet in the buffer.
    qsizetype heldBackSize() const { return m_heldBack.size(); }
    // Empties the console and its notes.
    void clear();
    // A command went out, at the point the console had reached; its secrets are shown masked.
    void noteSent(const SentCommand &command);

signals:
    // chunk has just been appended at the end of the buffer.
    void appended(const QByteArray &chunk);
    // The buffer is about to be emptied; then it is empty.
    void aboutToClear();
    void cleared();
    // A command was noted as sent.
    void notesChanged();

private:
    ConsoleBuffer m_buffer;
    ConsoleNotes m_notes;
    bool m_appending = false; // a receiver of appended() is running
    QByteArray m_heldBack;    // what arrived meanwhile, appended once it has returned
};
