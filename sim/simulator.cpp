/*
 * Puts a controller object behind the master end of a pseudo-terminal, so that a program opening
 * the slave path talks to it as over a serial line. Bytes read go to the controller; its answers,
 * sent at once or after the answer delay, join one outgoing buffer with whatever the ticker draws
 * from it as time passes. A single routine drains that buffer, held back by a full line, a pause
 * between pieces or the byte limit. Nothing moves until open() succeeds, because it creates the
 * descriptors and notifiers and starts the ticker.
 */
#include "simulator.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
constexpr auto kTickPeriod = 100ms;
constexpr int kLargestChunk = 24;
constexpr int kLongestPauseMs = 15;
constexpr auto kGraceBeforeVanishing = 300ms;
} // namespace

Simulator::Simulator(const SimulatorOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_controller(options.lockCode, options.seed)
    , m_random(options.seed + 1)
{
    if (options.settings)
        m_controller.loadSettings(*options.settings);
    if (options.numbers)
        m_controller.loadNumbers(*options.numbers);
    if (!options.tamperedWord.isEmpty())
        m_controller.tamperWith(options.tamperedWord, options.tamper);
    m_ticker.setInterval(kTickPeriod);
    m_chunkPause.setSingleShot(true);
    m_answerDue.setSingleShot(true);
    // Qt's default coarse timer may be off by some 5% of its interval, which would blur a long
    // answer delay.
    m_answerDue.setTimerType(Qt::PreciseTimer);
    m_uptime.start();
    connect(&m_ticker, &QTimer::timeout, this, &Simulator::tick);
    connect(&m_answerDue, &QTimer::timeout, this, &Simulator::sendDueAnswers);
    connect(&m_chunkPause, &QTimer::timeout, this, &Simulator::flush);
}

Simulator::~Simulator()
{
    if (m_slaveKeepAlive >= 0)
        ::close(m_slaveKeepAlive);
    if (m_master >= 0)
        ::close(m_master);
}

bool Simulator::open()
{
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw); // no echo, no line editing: bytes pass as they are
    if (::openpty(&m_master, &m_slaveKeepAlive, name, &raw, nullptr) != 0) {
        m_error =
            QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        m_master = m_slaveKeepAlive = -1;
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &Simulator::readCommands);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // A line with room is writable all the time, so this would fire endlessly if left on; flush()
    // enables it only after a write could not go through.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &Simulator::flush);

    m_clock.start();
    m_ticker.start();
    if (m_options.vanishAfterSeconds >= 0)
        QTimer::singleShot(std::chrono::seconds(m_options.vanishAfterSeconds), this, &Simulator::vanish);
    return true;
}

void Simulator::readCommands()
{
    char buffer[4096];
    // Input beyond 4096 bytes stays in the line and makes the notifier fire again.
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    const QByteArrayView bytes(buffer, n);
    if (m_options.verbose)
        std::fprintf(stderr, "<< %s\n", bytes.toByteArray().toPercentEncoding(" =?,:\"*#").constData());
    const QByteArray answer = m_controller.feed(bytes);
    if (m_options.answerDelay.count() <= 0) {
        send(answer);
    } else if (!answer.isEmpty()) {
        // A slow controller: the answer goes out later, still after every answer before it.
        m_delayed.append({m_uptime.elapsed() + m_options.answerDelay.count(), answer});
        // A running timer already stands for the oldest entry. With a 200 ms delay, answers made
        // at 0 and 50 are due at 200 and 250: the timer fires at 200, then sendDueAnswers()
        // restarts it for the last 50.
        if (!m_answerDue.isActive())
            m_answerDue.start(m_options.answerDelay);
    }
    if (!m_flooded && !m_options.floodWord.isEmpty() && bytes.contains(m_options.floodWord)) {
        m_flooded = true;
        m_floodLeft = m_options.floodBytes;
        // A pending pause or blocked write calls flush() later anyway, and that call picks up
        // m_floodLeft.
        if (!m_chunkPause.isActive() && !m_writeNotifier->isEnabled())
            flush();
    }
}

void Simulator::sendDueAnswers()
{
    const qint64 now = m_uptime.elapsed();
    while (!m_delayed.isEmpty() && m_delayed.first().first <= now)
        send(m_delayed.takeFirst().second);
    if (!m_delayed.isEmpty())
        m_answerDue.start(std::chrono::milliseconds(m_delayed.first().first - now));
}

void Simulator::tick()
{
    if (m_master < 0)
        return;
    // Passes on the time really elapsed, so a tick that comes after 130 ms advances the controller
    // by 130, not by the nominal 100.
    const auto now = std::chrono::milliseconds(m_clock.restart());
    send(m_controller.advance(now));
}

void Simulator::send(const QByteArray &bytes)
{
    // vanish() does not stop m_answerDue, so a delayed answer can still arrive here; the
    // descriptor test returns before the write notifier, null by then, is used.
    if (bytes.isEmpty() || m_silent || m_master < 0)
        return;
    m_outgoing += bytes;
    if (!m_chunkPause.isActive() && !m_writeNotifier->isEnabled())
        flush();
}

// Writes what is waiting: all of it, or with --chunks one random piece and then a short pause.
void Simulator::flush()
{
    m_writeNotifier->setEnabled(false);
    while (!m_outgoing.isEmpty() || m_floodLeft > 0) {
        if (m_outgoing.isEmpty()) {
            // The flood a piece at a time, so that answers queued meanwhile go out between.
            static const QByteArray kNoise =
                QByteArray("szum na linii 0123456789 abcdefghijklmnopqrstuvwxyz ").repeated(2) + "\r\n";
            const qint64 piece = std::min<qint64>(m_floodLeft, 64 * 1024);
            // kNoise is 106 bytes, so a 65536-byte piece takes 618 + 1 copies, 65614 bytes, cut
            // back to 65536. The extra copy covers the division's rounding down.
            m_outgoing = kNoise.repeated(int(piece / kNoise.size()) + 1).left(piece);
            m_floodLeft -= piece;
        }
        qint64 size = m_outgoing.size();
        if (m_options.chunks)
            size = std::min<qint64>(size, 1 + m_random.bounded(kLargestChunk));
        // Ends exactly on the limit: with 100 allowed and 90 written, at most 10 go out. A limit
        // of 0 gives size 0, which skips the write but still reaches the limit check below.
        if (m_options.vanishAfterBytes >= 0)
            size = std::min(size, m_options.vanishAfterBytes - m_written);
        const ssize_t n = size > 0 ? ::write(m_master, m_outgoing.constData(), size_t(size)) : 0;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                m_writeNotifier->setEnabled(true);
            return;
        }
        // A write may take only part of the bytes; the rest stays at the front for the next round.
        m_outgoing.remove(0, n);
        m_written += n;
        if (m_options.vanishAfterBytes >= 0 && m_written >= m_options.vanishAfterBytes) {
            // Closing at once would throw away what the program has not read yet: go silent,
            // and away a moment later.
            m_silent = true;
            m_readNotifier->setEnabled(false);
            m_ticker.stop();
            QTimer::singleShot(kGraceBeforeVanishing, this, &Simulator::vanish);
            return;
        }
        if (m_options.chunks && !m_outgoing.isEmpty()) {
            m_chunkPause.start(m_random.bounded(kLongestPauseMs + 1));
            return;
        }
    }
}

// As an unplugged device: the line is gone at once, mid-answer if need be.
void Simulator::vanish()
{
    // Both the time limit and the byte limit can lead here; the later call finds -1 and returns,
    // so vanished() is emitted once.
    if (m_master < 0)
        return;
    m_ticker.stop();
    m_chunkPause.stop();
    // This may run inside a notifier's own signal: disable now, delete later.
    for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_readNotifier = m_writeNotifier = nullptr;
    ::close(m_slaveKeepAlive);
    ::close(m_master);
    // Reset before the signal, so that neither its receivers nor the destructor meet closed
    // descriptors.
    m_master = m_slaveKeepAlive = -1;
    emit vanished();
}
