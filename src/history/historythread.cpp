/*
 * Runs posted work through the event loop of one thread: m_context lives there, so calls queued to
 * it run there in turn. Replies are queued back to this object's own thread. Ending is one more
 * queued call, which is why it comes after the work already posted.
 */
#include "history/historythread.h"

HistoryThread::HistoryThread(QObject *parent) : QObject(parent), m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("historia"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

HistoryThread::~HistoryThread()
{
    stop();
}

void HistoryThread::end()
{
    // stop runs both in a subclass's destructor and in this one's; the second call queues nothing,
    // and its wait returns at once.
    if (m_ending)
        return;
    m_ending = true;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            if (m_atEnd)
                m_atEnd();
            m_thread.quit();
        },
        Qt::QueuedConnection);
}

void HistoryThread::stop()
{
    end();
    m_thread.wait();
}

void HistoryThread::retire()
{
    m_retired = true;
    // Connected before the end is asked, so that the thread cannot finish unnoticed and leave this
    // object undeleted.
    connect(&m_thread, &QThread::finished, this, &QObject::deleteLater);
    end();
}

void HistoryThread::post(std::function<void()> work)
{
    if (!m_ending)
        QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

void HistoryThread::reply(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)] {
            // Checked on delivery, not when queued, so a reply already on its way when retire is
            // called is dropped too.
            if (!m_retired)
                work();
        },
        Qt::QueuedConnection);
}
