#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include <QObject>
#include <QTimer>

// The calling thread's CPU time so far.
inline std::chrono::nanoseconds threadCpu()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The longest time between two ticks of a 1 ms timer on this thread, and
// the most CPU time this thread spent between two ticks: on a loaded
// machine a thread that does nothing long is still kept waiting for a
// processor, which the first counts and the second does not.
class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = {};
        m_busiest = {};
        m_last = Clock::now();
        m_lastCpu = threadCpu();
        m_timer.start(1);
    }
    // The longest gap and the most CPU time between ticks, in milliseconds.
    std::pair<double, double> stop()
    {
        m_timer.stop();
        tick();
        return {std::chrono::duration<double, std::milli>(m_longest).count(),
                std::chrono::duration<double, std::milli>(m_busiest).count()};
    }
    // Where the longest gap fell, for a profile's timeline.
    std::pair<Clock::time_point, Clock::time_point> longestGap() const
    {
        return {m_longestEnd - m_longest, m_longestEnd};
    }

private:
    void tick()
    {
        const Clock::time_point now = Clock::now();
        const std::chrono::nanoseconds cpu = threadCpu();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestEnd = now;
        }
        m_busiest = std::max(m_busiest, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    Clock::time_point m_longestEnd;
    std::chrono::nanoseconds m_lastCpu{};
    Clock::duration m_longest{};
    std::chrono::nanoseconds m_busiest{};
};
