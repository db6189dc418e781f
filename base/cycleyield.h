#pragma once

#include <atomic>
#include <mutex>

/// Gives another thread its turn beside a thread that works in cycles (Csound's performance
/// thread) when what that thread needs is a lock each cycle holds from its start to its end
/// (Csound's own, which compiling code into a running instance takes): cycles that follow each
/// other within microseconds would keep it from a waiting thread for seconds. While a turn is
/// wanted or taken, the cycling thread waits between two cycles, holding nothing. Out of a
/// turn it pays one atomic load a cycle.
///
/// Any number of threads take turns (take); one cycling thread (pass, tryHold).
class CycleYield
{
public:
    /// Any thread but the cycling one: runs work once the cycling thread waits between two
    /// cycles, or has no cycle under way; work may wait for the lock the cycles hold.
    template <typename Work> void take(Work &&work)
    {
        m_wanted.fetch_add(1);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            work();
        }
        m_wanted.fetch_sub(1);
    }
    /// Cycling thread, between two cycles: waits while a turn is wanted or taken.
    void pass()
    {
        if (m_wanted.load(std::memory_order_relaxed) > 0) {
            const std::lock_guard<std::mutex> lock(m_mutex);
        }
    }
    /// Cycling thread: the turn held for work that may not run beside one, when no turn is
    /// wanted or taken now; else a lock that owns nothing. Never waits.
    std::unique_lock<std::mutex> tryHold()
    {
        if (m_wanted.load(std::memory_order_relaxed) > 0)
            return std::unique_lock<std::mutex>(m_mutex, std::defer_lock);
        return std::unique_lock<std::mutex>(m_mutex, std::try_to_lock);
    }

private:
    std::mutex m_mutex;
    std::atomic<int> m_wanted{0};
};
