#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Every byte received since the console was last cleared, exactly as received. This is what
// "Zapisz do pliku" writes and what the reply interpreter reads.
class ConsoleBuffer {
public:
    void append(QByteArrayView chunk) { m_bytes.append(chunk.data(), chunk.size()); }
    void clear() { m_bytes.clear(); }
    const QByteArray &bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }

private:
    QByteArray m_bytes;
};
