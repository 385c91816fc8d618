#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;

// Ctrl+C (SIGINT) and SIGTERM, taken as events of the event loop rather than ending the process:
// a command finishes what is in flight and stops cleanly. A second signal ends the process at
// once, for a controller that never answers.
class Interruption : public QObject {
    Q_OBJECT
public:
    // Blocks the signals for every thread; call first thing in main, before any thread starts.
    static void blockTermination();
    // Watches the blocked signals; one instance for the process, made after the application.
    Interruption();
    ~Interruption() override;

    static bool requested();
    // The watcher, while there is one.
    static Interruption *instance();
    // Lets the event loop run for duration; false when Ctrl+C came meanwhile (or before).
    static bool pause(std::chrono::milliseconds duration);
    // For a wait outside the event loop (a blocked write): the descriptor that becomes readable
    // when a signal comes (-1 when there is none), and taking what came, as the event loop would.
    static int signalDescriptor();
    static void takeSignals();

signals:
    void requestedNow();

private:
    void take();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
