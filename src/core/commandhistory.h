#pragma once

#include <QString>
#include <QStringList>

// The commands sent from the command entry, walked like a shell's history: older() steps back
// from the text being typed, newer() forward and finally back to that text. What the user typed
// before stepping back is kept as the draft, so nothing typed is lost by a stray Up.
class CommandHistory {
public:
    // A sent command; the walk starts again from a fresh entry.
    void add(const QString &command);
    // The text to show after Up or Down, given the text shown now; the same text at either end.
    QString older(const QString &shown);
    QString newer(const QString &shown);
    const QStringList &commands() const { return m_commands; }

private:
    QStringList m_commands;
    qsizetype m_position = 0; // m_commands.size() while on the draft
    QString m_draft;
};
