#pragma once

#include <QObject>
#include <QString>

class ConsoleModel;
class Session;
class QWidget;

// The controller's question for its code, answered with the code box. One box answers every
// command sent before it, so the box opens at most once for each command sent (and once for
// opening the port, since a locked controller may greet with its question); a question that
// came while a box was up opens no other.
class LoginGate : public QObject {
    Q_OBJECT
public:
    LoginGate(Session &session, const ConsoleModel &console, QWidget *window);

    // A command went out, or the port opened: the controller may answer with its question.
    void commandSent();
    // Asks for the code and sends it; false when the user cancelled.
    bool askForCode();
    // The controller asked: the box opens unless it already answered for what was sent.
    void onLoginPrompted();

signals:
    // The user cancelled a box the controller's question opened.
    void declined();

private:
    void consoleCleared();

    Session &m_session;
    const ConsoleModel &m_console;
    QWidget *m_window;

    bool m_boxOpen = false;
    int m_promptsExpected = 0;     // commands written (and port openings) since the box last opened
    qsizetype m_answeredUpTo = -1; // console bytes (held back ones too) that came before it closed
    qsizetype m_codeSentAt = -1;   // where the console was when the code went out; -1 after any other command
};
