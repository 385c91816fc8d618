#pragma once

// The time limit of one input, in processor time: FUZZ_CPU_SECONDS of it, and the input is
// reported as too slow (an abort, which libFuzzer keeps the input of). libFuzzer's own -timeout
// counts the wall clock, which a loaded machine stretches many times over; it stays only as a
// guard against an input that hangs without working.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

class ProcessorTimeLimit {
public:
    ProcessorTimeLimit()
    {
        const char *seconds = std::getenv("FUZZ_CPU_SECONDS");
        m_seconds = seconds ? std::atol(seconds) : 0;
        if (m_seconds <= 0)
            return;
        std::signal(SIGXCPU, [](int) {
            static const char message[] = "==fuzz== the input took more processor time than FUZZ_CPU_SECONDS\n";
            [[maybe_unused]] const auto n = ::write(STDERR_FILENO, message, sizeof message - 1);
            std::abort();
        });
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGXCPU;
        if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &m_timer) != 0) {
            std::perror("timer_create");
            std::abort();
        }
    }

    // The limit armed for the input that starts now, until the end of the scope.
    class Armed {
    public:
        explicit Armed(ProcessorTimeLimit &limit)
            : m_limit(limit)
        {
            m_limit.start();
        }
        ~Armed() { m_limit.stop(); }
        Armed(const Armed &) = delete;
        Armed &operator=(const Armed &) = delete;

    private:
        ProcessorTimeLimit &m_limit;
    };

private:
    void start()
    {
        if (m_seconds > 0) {
            timespec now{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            itimerspec limit{};
            limit.it_value = {now.tv_sec + m_seconds, now.tv_nsec};
            ::timer_settime(m_timer, TIMER_ABSTIME, &limit, nullptr);
        }
    }

    void stop()
    {
        if (m_seconds > 0) {
            const itimerspec off{};
            ::timer_settime(m_timer, 0, &off, nullptr);
        }
    }

    long m_seconds = 0;
    timer_t m_timer{};
};
