#pragma once

#include <QWidget>

class Session;
struct QuickCommand;

// "Konsola": the 37 quick-command buttons, built from one table.
class ConsolePage : public QWidget {
    Q_OBJECT
public:
    explicit ConsolePage(Session &session, QWidget *parent = nullptr);

    // A quick-command button's click: the guard, the factory-reset question where asked for, the command.
    void quickCommandClick(const QuickCommand &command);

private:
    Session &m_session;
};
