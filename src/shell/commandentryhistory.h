#pragma once

#include "core/commandhistory.h"

#include <QObject>

class QComboBox;

// Up and Down in the command entry recall the commands sent from it, as in a terminal; the text
// recalled can be edited before it is sent.
class CommandEntryHistory : public QObject {
    Q_OBJECT
public:
    explicit CommandEntryHistory(QComboBox *entry);

    // The entry's text was sent: the next Up starts from it.
    void sent(const QString &command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_entry;
    CommandHistory m_history;
};
