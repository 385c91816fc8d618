/*
 * Holds back the steps of the first kDelayMs, keeping just the latest, and writes later ones to
 * standard error at once.
 */
#include "line/progress.h"

#include "line/standardoutput.h"

Progress::Progress(bool enabled)
    : m_enabled(enabled)
{
    m_started.start();
    m_delay.setSingleShot(true);
    QObject::connect(&m_delay, &QTimer::timeout, [this] {
        if (!m_pending.isEmpty())
            show(std::exchange(m_pending, {}));
    });
}

void Progress::step(const QString &text)
{
    if (!m_enabled)
        return;
    if (m_started.elapsed() >= kDelayMs) {
        m_pending.clear();
        show(text);
        return;
    }
    m_pending = text;
    // Runs for the rest of the delay: a step at 300 ms starts it for 700 ms, and later steps
    // replace the text without moving the deadline.
    if (!m_delay.isActive())
        m_delay.start(int(kDelayMs - m_started.elapsed()));
}

void Progress::now(const QString &text)
{
    if (!m_enabled)
        return;
    m_pending.clear();
    show(text);
}

void Progress::clear()
{
    m_pending.clear();
}

void Progress::show(const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    StandardOutput::writeError(line);
}
