/*
 * Plays the device end of a serial line over a pseudo-terminal pair. What the program sends is
 * taken off by drain(), straight from the master or, once readInBackground() has run, from the
 * buffer its thread fills. Bytes that write() drains while waiting for room go to m_pending, which
 * the next readWritten() or waitForWritten() returns first, so their order is kept.
 */
#include "pseudoterminal.h"

#include <QDeadlineTimer>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

Pty::Pty()
{
    char name[256] = {};
    termios raw{};
    // Without raw mode the terminal would echo the controller's bytes back to the master and
    // translate line ends.
    cfmakeraw(&raw);
    if (::openpty(&m_master, &m_slaveKeepAlive, name, &raw, nullptr) != 0) {
        m_master = -1;
        return;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
}

Pty::~Pty()
{
    unplug();
}

void Pty::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // The program has not read yet: let it run.
            m_pending += drain();
            QTest::qWait(1);
        }
    }
}

QByteArray Pty::drain()
{
    if (!m_reader.joinable())
        return readAvailable();
    const std::lock_guard lock(m_readMutex);
    return std::exchange(m_readInBackground, {});
}

QByteArray Pty::readAvailable()
{
    QByteArray out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // The master is non-blocking, so the loop ends with EAGAIN once nothing is left to read.
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

QByteArray Pty::readWritten(int quietMs, int timeoutMs)
{
    QByteArray out = std::exchange(m_pending, {});
    QDeadlineTimer deadline(timeoutMs);
    QDeadlineTimer quiet(quietMs);
    while (!deadline.hasExpired() && !quiet.hasExpired()) {
        QTest::qWait(5);
        const QByteArray more = drain();
        if (!more.isEmpty()) {
            out += more;
            // Each arrival restarts the quiet period: with 150 ms, bytes seen at 100 ms move the
            // end to about 250 ms.
            quiet.setRemainingTime(quietMs);
        }
    }
    return out;
}

QByteArray Pty::waitForWritten(qsizetype count, int timeoutMs)
{
    QByteArray out = std::exchange(m_pending, {});
    QDeadlineTimer deadline(timeoutMs);
    // Bytes from m_pending count too: with 3 held and a count of 10, 7 more are awaited. A timeout
    // returns fewer.
    while (out.size() < count && !deadline.hasExpired()) {
        QTest::qWait(5);
        out += drain();
    }
    return out;
}

void Pty::readInBackground()
{
    if (isValid() && !m_reader.joinable())
        m_reader = std::jthread([this](std::stop_token stop) { readUntilStopped(stop); });
}

void Pty::readUntilStopped(std::stop_token stop)
{
    using namespace std::chrono_literals;
    constexpr auto kPollInterval = 10ms;
    while (!stop.stop_requested()) {
        pollfd master{m_master, POLLIN, 0};
        if (::poll(&master, 1, int(kPollInterval.count())) <= 0)
            continue;
        const QByteArray bytes = readAvailable();
        if (bytes.isEmpty()) {
            // A hang-up or an error wakes poll at once: wait as if nothing had come.
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        const std::lock_guard lock(m_readMutex);
        m_readInBackground += bytes;
    }
}

// Assigning an empty jthread requests a stop and joins; the poll timeout lets the thread notice.
// With both descriptors at -1, the destructor's later call closes nothing twice.
void Pty::unplug()
{
    // The reader stops before the descriptor it reads goes.
    m_reader = {};
    if (m_slaveKeepAlive >= 0)
        ::close(m_slaveKeepAlive);
    if (m_master >= 0)
        ::close(m_master);
    m_slaveKeepAlive = m_master = -1;
}
