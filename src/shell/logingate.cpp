#include "shell/logingate.h"

#include "common/dialogs.h"
#include "common/session.h"
#include "console/consolemodel.h"
#include "core/blocks.h"
#include "core/commands.h"
#include "core/commandvalues.h"

#include <QScopedValueRollback>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace {
const QString kCodePrompt = QStringLiteral("Wprowadź kod:");
}

LoginGate::LoginGate(Session &session, const ConsoleModel &console, QWidget *window)
    : QObject(window)
    , m_session(session)
    , m_console(console)
    , m_window(window)
{
    connect(&console, &ConsoleModel::cleared, this, &LoginGate::consoleCleared);
}

void LoginGate::commandSent()
{
    ++m_promptsExpected;
    m_codeSentAt = -1;
}

void LoginGate::portClosed()
{
    m_pending = Pending::None;
    m_promptsExpected = 0;
}

void LoginGate::consoleCleared()
{
    m_answeredUpTo = -1;
    m_codeSentAt = std::min<qsizetype>(m_codeSentAt, 0);
}

bool LoginGate::askForCode()
{
    if (m_boxOpen)
        return true;
    m_promptsExpected = 0;
    std::optional<QString> code;
    {
        const QScopedValueRollback open(m_boxOpen, true);
        // Cancel sends nothing: a bare line end would only make a locked controller ask again.
        code = m_session.dialogs().text(m_window, kVardexTitle, kCodePrompt, {}, true);
    }
    // What came while the box was up answered the commands it was opened for.
    m_answeredUpTo = m_console.buffer().size();
    if (!code)
        return false;
    if (m_session.acceptValue(m_window, CommandValue::LoginCode, *code) && m_session.writeCommand(loginCommand(code->toUtf8())))
        m_codeSentAt = m_answeredUpTo;
    return true;
}

void LoginGate::onLoginPrompted()
{
    if (m_boxOpen || m_pending != Pending::None || m_promptsExpected == 0 ||
        m_console.buffer().size() <= m_answeredUpTo)
        return;
    // The controller's whole answer to the code was its question again: judged now, on the bytes
    // that brought the question, not on whatever has come by the time the box is up.
    const bool wrongCode = m_codeSentAt >= 0 &&
                           QByteArrayView(m_console.buffer().bytes()).sliced(m_codeSentAt).trimmed() == kLoginPrompt;
    m_pending = wrongCode ? Pending::ToldWrongThenAsk : Pending::Ask;
    QMetaObject::invokeMethod(this, &LoginGate::openPendingBox, Qt::QueuedConnection);
}

void LoginGate::openPendingBox()
{
    const Pending pending = std::exchange(m_pending, Pending::None);
    if (pending == Pending::None)
        return;
    if (pending == Pending::ToldWrongThenAsk) {
        m_promptsExpected = 0; // the question asked again while this is read is the one the box answers
        m_session.dialogs().message(m_window, QStringLiteral("Nieprawidłowy kod."));
    }
    if (!askForCode())
        emit declined();
}
