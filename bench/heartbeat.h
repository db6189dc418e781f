// The GUI thread's beat for the benchmarks: a zero-interval timer whose longest gap between two
// beats is the longest stall of the event loop, with the thread's own CPU time in it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace bench {

/// The calling thread's CPU time, in nanoseconds.
inline qint64 threadCpuNs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

/// Beats on the GUI thread and keeps the longest gap between two beats.
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestCpu = cpu - m_lastCpu;
            }
            m_longestWork = std::max(m_longestWork, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void restart()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_longestWork = 0;
        m_lastCpu = threadCpuNs();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double longestMs() const { return m_longest / 1e6; }
    /// The GUI thread's own CPU time within the longest stall: far below the stall, the
    /// thread was waiting for a core (a loaded machine), not working.
    double longestCpuMs() const { return m_longestCpu / 1e6; }
    /// The most CPU time the GUI thread spent between two beats: the longest stall of its own
    /// making, whatever the load of the machine.
    double longestWorkMs() const { return m_longestWork / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
    qint64 m_longestWork = 0;
};

} // namespace bench
