/*
 * Turns SIGINT and SIGTERM into readable data on a descriptor, so that they are handled in
 * ordinary code and not in a signal handler. blockTermination() must come first, since a signal
 * that is not blocked takes its default action instead of waiting for the descriptor. take() then
 * reads what came, either from the event loop's notifier or through takeSignals(), sets
 * g_requested and emits requestedNow().
 */
#include "line/interruption.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <poll.h>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Never reset: after the first signal each later pause() returns false at once.
bool g_requested = false;
Interruption *g_instance = nullptr;

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// A short message on standard error, only when it takes it at once: a signal is never held up
// by a reader that stopped reading.
void tell(const char *message, size_t size)
{
    pollfd error{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&error, 1, 0) == 1 && (error.revents & POLLOUT)) {
        [[maybe_unused]] const auto n = ::write(STDERR_FILENO, message, size);
    }
}

} // namespace

void Interruption::blockTermination()
{
    const sigset_t set = terminationSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

Interruption::Interruption()
{
    const sigset_t set = terminationSignals();
    g_instance = this;
    // Non-blocking, so that the reading loop in take() ends when no signal is left.
    m_fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Interruption::take);
}

Interruption::~Interruption()
{
    g_instance = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Interruption::requested()
{
    return g_requested;
}

Interruption *Interruption::instance()
{
    return g_instance;
}

void Interruption::take()
{
    signalfd_siginfo info{};
    while (::read(m_fd, &info, sizeof info) == sizeof info) {
        // The flag outlives the call, so the second signal may come much later or in the same
        // loop: SIGINT and SIGTERM pending together end the process here. _exit() runs no
        // destructors or exit handlers.
        if (g_requested) {
            static const char message[] = "vardexctl: przerwano natychmiast\n";
            tell(message, sizeof message - 1);
            ::_exit(130);
        }
        g_requested = true;
        static const char message[] =
            "vardexctl: przerywam po bieżącym poleceniu (Ctrl+C jeszcze raz przerywa natychmiast)\n";
        tell(message, sizeof message - 1);
    }
    emit requestedNow();
}

int Interruption::signalDescriptor()
{
    return g_instance ? g_instance->m_fd : -1;
}

void Interruption::takeSignals()
{
    if (g_instance)
        g_instance->take();
}

bool Interruption::pause(std::chrono::milliseconds duration)
{
    // A request made earlier has already emitted its signal, so without this test the loop would
    // wait out the whole duration.
    if (g_requested)
        return false;
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    // The loop is the connection's context, so the connection goes when this local loop is
    // destroyed.
    if (g_instance)
        connect(g_instance, &Interruption::requestedNow, &loop, &QEventLoop::quit);
    loop.exec();
    return !g_requested;
}
