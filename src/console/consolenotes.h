#pragma once

#include "core/sentcommand.h"

#include <QList>
#include <QString>

// What the console view shows beside the received bytes, never in them: the commands the program
// sent, each at the offset the console had reached when it went out, and the time the bytes
// arrived. Offsets are those of the console buffer.
//
// Times are kept per arrival, not per line: a new entry only when the clock has moved on by a
// millisecond, so the cost is bounded by the time the console ran, not by how short its lines are.
class ConsoleNotes {
public:
    // A command the program sent, or something that happened to the connection (the device
    // lost, opened again), told where the console had got to.
    enum class Kind { Command, Connection };
    struct Sent {
        qsizetype offset = 0;
        QString text; // as shown: line end taken off, secrets masked
        Kind kind = Kind::Command;
        bool operator==(const Sent &) const = default;
    };

    // command was sent when the console held offset bytes; its secrets are shown as kMask.
    void sent(qsizetype offset, const SentCommand &command);
    // What happened to the connection when the console held offset bytes.
    void connectionNoted(qsizetype offset, const QString &text);
    // The notes at offsets in [from, to), in order.
    QList<Sent> sentBetween(qsizetype from, qsizetype to) const;

    // Bytes from offset on arrived at msecs (since the epoch).
    void arrived(qsizetype offset, qint64 msecs);
    // When the byte at offset arrived; -1 when nothing is known.
    qint64 arrivalOf(qsizetype offset) const;

    void clear();
    // Bytes the notes take, for the memory benchmark.
    qsizetype memoryBytes() const;

    static inline const QString kMask = QStringLiteral("••••");

private:
    void insert(Sent note);

    QList<Sent> m_sent;
    QList<qsizetype> m_arrivalOffsets;
    QList<qint64> m_arrivalTimes;
};
