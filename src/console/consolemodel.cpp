#include "console/consolemodel.h"

#include <QDateTime>
#include <QScopedValueRollback>

#include <utility>

ConsoleModel::ConsoleModel(QObject *parent)
    : QObject(parent)
{}

void ConsoleModel::append(const QByteArray &bytes)
{
    m_heldBack += bytes;
    if (m_appending)
        return;
    const QScopedValueRollback appending(m_appending, true);
    while (!m_heldBack.isEmpty()) {
        const QByteArray chunk = std::exchange(m_heldBack, {});
        m_notes.arrived(m_buffer.size(), QDateTime::currentMSecsSinceEpoch());
        m_buffer.append(chunk);
        emit appended(chunk);
    }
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
