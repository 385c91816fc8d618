#include "console/consolemodel.h"

#include <QDateTime>

ConsoleModel::ConsoleModel(QObject *parent)
    : QObject(parent)
{}

void ConsoleModel::append(const QByteArray &bytes)
{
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

void ConsoleModel::noteSent(QByteArrayView bytes, const QStringList &secrets)
{
    m_notes.sent(m_buffer.size(), bytes, secrets);
    emit notesChanged();
}
