/*
 * Moves one index over the sent commands; an index equal to the list size stands for the draft.
 */
#include "core/commandhistory.h"

void CommandHistory::add(const QString &command)
{
    if (!command.isEmpty())
        m_commands.append(command);
    m_position = m_commands.size();
    m_draft.clear();
}

QString CommandHistory::older(const QString &shown)
{
    if (m_position == 0)
        return shown;
    // Saved only when leaving the draft, so edits to a recalled command are dropped.
    if (m_position == m_commands.size())
        m_draft = shown;
    return m_commands.at(--m_position);
}

QString CommandHistory::newer(const QString &shown)
{
    if (m_position >= m_commands.size())
        return shown;
    ++m_position;
    return m_position == m_commands.size() ? m_draft : m_commands.at(m_position);
}
