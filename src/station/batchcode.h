#pragma once

#include <QByteArray>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The code of a batch, asked of the user the first time a unit asks for it and kept for the
// batch's other units. The bench loop asks from its own thread; the question is shown on the
// window's thread, and the loop waits for its answer without holding the window up.
class BatchCode {
public:
    // show: on the window's thread, asks the user; none when the user gave none.
    BatchCode(QObject *window, std::function<std::optional<QByteArray>()> show);

    // For the bench loop's thread: the batch's code, asking the user once.
    std::optional<QByteArray> code();
    // No answer will come (the window goes): a wait ends with none.
    void cancel();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable answered;
        bool asked = false;
        bool cancelled = false;
        std::optional<std::optional<QByteArray>> answer;
    };

    QObject *m_window;
    std::function<std::optional<QByteArray>()> m_show;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
