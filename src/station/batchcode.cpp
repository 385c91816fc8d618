/*
 * Carries one question across threads: code() posts it to the window's thread once and blocks
 * until the answer or cancel() wakes it.
 */
#include "station/batchcode.h"

#include <QMetaObject>

BatchCode::BatchCode(QObject *window, std::function<std::optional<QByteArray>()> show)
    : m_window(window), m_show(std::move(show))
{}

std::optional<QByteArray> BatchCode::code()
{
    std::unique_lock lock(m_state->mutex);
    if (!m_state->asked) {
        m_state->asked = true;
        // Queued to the window's thread; a window gone by then drops the call, and cancel() has
        // ended the wait.
        QMetaObject::invokeMethod(
            m_window,
            [state = m_state, show = m_show] {
                // Asked before the mutex is taken, so cancel() can get through while the user is
                // still typing.
                std::optional<QByteArray> typed = show();
                const std::lock_guard answered(state->mutex);
                state->answer = std::move(typed);
                state->answered.notify_all();
            },
            Qt::QueuedConnection);
    }
    m_state->answered.wait(lock, [this] { return m_state->answer.has_value() || m_state->cancelled; });
    // An outer value holding none means the user gave no code; later calls return that none
    // without asking again.
    return m_state->answer ? *m_state->answer : std::nullopt;
}

void BatchCode::cancel()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    m_state->answered.notify_all();
}
