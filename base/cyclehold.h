#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

/// Holds a thread that works in cycles (Csound's performance thread) between two of its
/// cycles while another thread (the GUI thread) asks it to, and says when it waits there:
/// while it does, no cycle runs until that thread lets it go, and what the cycles touch (the
/// orchestra's tables, say) can be used in place. The cycling thread pays one atomic load a
/// cycle while not held; held, it waits on a condition (it has nothing to do).
///
/// One holding thread (hold, release, isHeld); one cycling thread (pass).
class CycleHold
{
public:
    /// Holding thread: the cycling thread waits at its next pass.
    void hold()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hold.store(true, std::memory_order_release);
    }
    /// Holding thread: lets the cycling thread go on (a thread not held: nothing).
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_hold.store(false, std::memory_order_release);
        }
        m_wake.notify_all();
    }
    /// Holding thread: whether the cycling thread waits in pass now, held: then it stays
    /// there until release, and what its cycles wrote is seen here.
    bool isHeld() const
    {
        return m_hold.load(std::memory_order_acquire) && m_waiting.load(std::memory_order_acquire);
    }
    /// Cycling thread, between two cycles: waits while held.
    void pass()
    {
        if (!m_hold.load(std::memory_order_acquire))
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiting.store(true, std::memory_order_release);
        m_wake.wait(lock, [this] { return !m_hold.load(std::memory_order_acquire); });
        m_waiting.store(false, std::memory_order_release);
    }

private:
    std::mutex m_mutex; // a leaf: nothing else is locked under it
    std::condition_variable m_wake;
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_waiting{false};
};
