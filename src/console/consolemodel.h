#pragma once

#include "console/consolebuffer.h"
#include "console/consolenotes.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

// The console: every byte the controller sent since it was last cleared (the buffer), and what is
// shown beside those bytes, never in them (the notes: commands sent, arrival times). Whoever shows
// or reads the console subscribes to its signals; no receiver depends on another having run
// first, and none opens a dialog while it is handed bytes.
class ConsoleModel : public QObject {
    Q_OBJECT
public:
    explicit ConsoleModel(QObject *parent = nullptr);

    const ConsoleBuffer &buffer() const { return m_buffer; }
    const ConsoleNotes &notes() const { return m_notes; }

    // Bytes received, appended in the order they came.
    void append(const QByteArray &bytes);
    // Empties the console and its notes.
    void clear();
    // A command went out, at the point the console had reached; its secrets are shown masked.
    void noteSent(const SentCommand &command);
    // Something happened to the connection (the device lost, opened again): told beside the
    // bytes, never among them.
    void noteConnection(const QString &text);

signals:
    // chunk has just been appended at the end of the buffer.
    void appended(const QByteArray &chunk);
    // The buffer is about to be emptied; then it is empty.
    void aboutToClear();
    void cleared();
    // A command was noted as sent, or the connection's news.
    void notesChanged();

private:
    ConsoleBuffer m_buffer;
    ConsoleNotes m_notes;
};
