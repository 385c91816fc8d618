/*
 * Files each note and arrival under the size the buffer has at that moment, then tells the
 * listeners by signal.
 */
#include "console/consolemodel.h"

#include <QDateTime>

ConsoleModel::ConsoleModel(QObject *parent)
    : QObject(parent)
{}

void ConsoleModel::append(const QByteArray &bytes)
{
    // Must come before the append, while the size is still the offset of the first new byte.
    m_notes.arrived(m_buffer.size(), QDateTime::currentMSecsSinceEpoch());
    m_buffer.append(bytes);
    emit appended(bytes);
}

void ConsoleModel::clear()
{
    emit aboutToClear();
    m_buffer.clear();
    m_notes.clear();
    emit cleared();
}

void ConsoleModel::noteSent(const SentCommand &command)
{
    m_notes.sent(m_buffer.size(), command);
    emit notesChanged();
}

void ConsoleModel::noteConnection(const QString &text)
{
    m_notes.connectionNoted(m_buffer.size(), text);
    emit notesChanged();
}
