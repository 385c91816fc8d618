#pragma once

#include <QObject>
#include <QString>

class ConsoleModel;
class Session;
class QWidget;

// The controller's question for its code, answered with the code box. One box answers every
// command sent before it, so the box opens at most once for each command sent (and once for
// opening the port, since a locked controller may greet with its question); a question that
// came while a box was up, or about to come up, opens no other.
//
// The box opens from the event loop, never from inside the announcement of the question: every
// receiver of the console and of the replies has returned by then, so the prompt is already on
// screen, and the bytes that come while the box is up go on into the console as they arrive.
class LoginGate : public QObject {
    Q_OBJECT
public:
    LoginGate(Session &session, const ConsoleModel &console, QWidget *window);

    // A command went out, or the port opened: the controller may answer with its question.
    void commandSent();
    // The port closed or the device went away: a box not yet up no longer opens.
    void portClosed();
    // Asks for the code and sends it; false when the user cancelled.
    bool askForCode();
    // The controller asked: the box is to open unless it already answered for what was sent.
    void onLoginPrompted();

signals:
    // The user cancelled a box the controller's question opened.
    void declined();

private:
    enum class Pending { None, Ask, ToldWrongThenAsk };

    void consoleCleared();
    void openPendingBox();

    Session &m_session;
    const ConsoleModel &m_console;
    QWidget *m_window;

    bool m_boxOpen = false;
    Pending m_pending = Pending::None; // a box the controller's question asked for, not yet up
    int m_promptsExpected = 0;         // commands written (and port openings) since the box last opened
    qsizetype m_answeredUpTo = -1;     // console bytes that came before the box closed
    qsizetype m_codeSentAt = -1;       // where the console was when the code went out; -1 after any other command
};
