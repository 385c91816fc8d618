#include "shell/commandentryhistory.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

CommandEntryHistory::CommandEntryHistory(QComboBox *entry)
    : QObject(entry)
    , m_entry(entry)
{
    // Keys reach the combo box or its line, depending on which the window gave the focus.
    m_entry->installEventFilter(this);
    m_entry->lineEdit()->installEventFilter(this);
}

void CommandEntryHistory::sent(const QString &command)
{
    m_history.add(command);
}

bool CommandEntryHistory::eventFilter(QObject *watched, QEvent *event)
{
    // The combo box would step through its items on these keys, on a position of its own; with
    // Alt they still open its list.
    if (event->type() != QEvent::KeyPress || (watched != m_entry && watched != m_entry->lineEdit()))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool up = key->key() == Qt::Key_Up;
    if ((!up && key->key() != Qt::Key_Down) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QLineEdit *line = m_entry->lineEdit();
    const QString shown = line->text();
    const QString recalled = up ? m_history.older(shown) : m_history.newer(shown);
    if (recalled != shown) {
        m_entry->setCurrentIndex(-1);
        line->setText(recalled);
        line->end(false);
    }
    return watched == line || watched == m_entry;
}
