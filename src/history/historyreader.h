#pragma once

#include "history/history.h"
#include "history/historythread.h"

#include <memory>

// A history browsed from a window: opened and read on a thread of its own, each answer handed
// back to the window's thread, so that a server that does not answer never holds the window up.
class HistoryReader : public HistoryThread {
    Q_OBJECT
public:
    explicit HistoryReader(HistoryLocation location, QObject *parent = nullptr);
    ~HistoryReader() override;

    // Opens the history when it is not open yet (again after a failure); answer has the error,
    // empty when it is open. Asked while an open still waits, it does nothing.
    void open(std::function<void(const QString &error)> answer);
    // work runs on the thread with the open history, and answer here with what it returned;
    // neither runs while the history is not open.
    template <typename Result>
    void ask(std::function<Result(History &)> work, std::function<void(const Result &)> answer)
    {
        post([this, work = std::move(work), answer = std::move(answer)] {
            if (!m_history)
                return;
            auto result = std::make_shared<const Result>(work(*m_history));
            reply([answer, result] { answer(*result); });
        });
    }

private:
    HistoryLocation m_location;
    std::unique_ptr<History> m_history; // made, used and closed on the thread only
    bool m_opening = false;              // an open was posted and not yet answered
};
