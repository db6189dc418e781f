#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

/// Gives another thread its turn at what a thread that works in cycles (Csound's performance
/// thread) holds while a cycle runs: Csound's own lock, which compiling code into a running
/// instance takes, and the instance's exit-jump point, which Csound's compile moves onto the
/// compiling thread's stack until it returns. A turn is a handshake: the taking thread asks,
/// the cycling thread parks between two cycles holding nothing, the taking thread works and
/// then lets it go. So the work never runs beside a cycle, and a cycle that ends by Csound's
/// exit jump (exitnow, a fatal error) jumps on its own thread's stack. Out of a turn the
/// cycling thread pays one atomic load a cycle; parked, it waits on a condition.
///
/// Any number of threads take turns, one at a time (take); one cycling thread (pass, end).
class CycleYield
{
public:
    enum class Outcome {
        Done,     ///< the work ran, the cycling thread parked (or held elsewhere) meanwhile
        Ended,    ///< the cycling thread ended its cycles first: the work did not run
        TimedOut, ///< no cycle ended before the deadline: the work did not run
    };

    /// Any thread but the cycling one: asks for a turn and waits until the cycling thread
    /// parks between two cycles, until it ends its cycles (end) or until deadline; runs work
    /// in the first case only, and lets the cycling thread go once work has returned.
    /// heldElsewhere, when given, is asked while the turn waits (with the turn's own mutex
    /// held: it may take no lock) whether the cycling thread waits between two cycles
    /// somewhere else, holding nothing, and stays there until this thread lets it go (a
    /// paused run's hold): work then runs at once.
    template <typename Work>
    Outcome take(Work &&work, std::chrono::steady_clock::time_point deadline,
                 const std::function<bool()> &heldElsewhere = {})
    {
        const std::lock_guard<std::mutex> turn(m_turnMutex);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_ended)
            return Outcome::Ended;
        m_state.store(Asked, std::memory_order_release);
        while (m_state.load(std::memory_order_relaxed) != Parked) {
            const bool elsewhere = heldElsewhere && heldElsewhere();
            const auto now = std::chrono::steady_clock::now();
            if (elsewhere || m_ended || now >= deadline) {
                // Withdrawn: the cycling thread parks only under the mutex, so it will not.
                m_state.store(Idle, std::memory_order_relaxed);
                if (!elsewhere)
                    return m_ended ? Outcome::Ended : Outcome::TimedOut;
                lock.unlock();
                work();
                return Outcome::Done;
            }
            // A hold elsewhere says nothing to this condition: it is looked at again soon.
            m_wake.wait_until(lock,
                              heldElsewhere ? std::min(deadline, now + heldPollPeriod) : deadline);
        }
        lock.unlock();
        const Release release{this};
        work();
        return Outcome::Done;
    }

    /// Cycling thread, between two cycles: parks while a turn is asked, until its work is done.
    void pass()
    {
        if (m_state.load(std::memory_order_acquire) != Asked)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_state.load(std::memory_order_relaxed) != Asked)
            return; // withdrawn meanwhile
        m_state.store(Parked, std::memory_order_relaxed);
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_state.load(std::memory_order_relaxed) != Parked; });
    }

    /// Cycling thread, once its last cycle is over: no turn is given from now on, and one that
    /// waits is refused (Ended).
    void end()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_wake.notify_all();
    }

private:
    enum State { Idle, Asked, Parked };

    // Lets the parked cycling thread go, however the work returned.
    struct Release
    {
        CycleYield *yield;
        ~Release()
        {
            const std::lock_guard<std::mutex> lock(yield->m_mutex);
            yield->m_state.store(Idle, std::memory_order_relaxed);
            yield->m_wake.notify_all();
        }
    };

    // How often a waiting turn asks whether the cycling thread is held elsewhere.
    static constexpr std::chrono::milliseconds heldPollPeriod{1};

    std::mutex m_turnMutex; // one turn at a time; held while it waits and works
    std::mutex m_mutex;     // a leaf: m_state's changes, m_ended and the condition
    std::condition_variable m_wake;
    std::atomic<int> m_state{Idle}; // changed under m_mutex; pass reads it without first
    bool m_ended = false;           // m_mutex
};
