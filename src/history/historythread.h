#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

// A thread of its own for a history's database connection, which Qt lets only the thread that
// made it use: what is posted runs there one at a time, in the order posted, so that a database
// that does not answer (a server away, up to its connect timeout) holds up that thread alone.
class HistoryThread : public QObject {
    Q_OBJECT
public:
    explicit HistoryThread(QObject *parent = nullptr);
    // Runs what was posted, then ends the thread.
    ~HistoryThread() override;

    // Ends the thread once what was posted has run, and deletes this object then, without
    // waiting; replies still on their way are dropped.
    void retire();

protected:
    // Runs work on the thread, behind everything posted before it; nothing once the end is asked.
    void post(std::function<void()> work);
    // Called on the thread: runs work in the thread that made this object, unless it retired.
    void reply(std::function<void()> work);
    // What runs on the thread last, before it ends: what was opened there is closed there.
    void atEnd(std::function<void()> last) { m_atEnd = std::move(last); }
    // Asks the end behind everything posted and waits for it. A subclass calls it from its own
    // destructor, while what its last work uses is still there.
    void stop();

private:
    void end();

    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives in m_thread: what is posted runs there
    std::function<void()> m_atEnd;
    bool m_ending = false;
    bool m_retired = false;
};
