#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

/// One call that a waiting thread hands to a thread that works in cycles (Csound's
/// performance thread), which runs it between two of its cycles: there nothing of a cycle
/// (an ftgen or ftfree of the orchestra, say) runs beside the call. It also counts the
/// cycles, so that the waiting thread can tell whether one has begun since a call was run.
/// The cycling thread pays an atomic store and two loads a cycle while no call waits: no
/// lock, no allocation.
///
/// One waiting thread at a time (the GUI thread); one cycling thread.
class CycleRequest
{
public:
    enum class Outcome {
        Done,     ///< the cycling thread ran the call
        TimedOut, ///< no cycle ended within the timeout: the call was not run
        Ended,    ///< the cycling thread stopped cycling first: the call was not run
    };

    /// Waiting thread: posts use and waits until the cycling thread has run it, until
    /// timeout has passed or until ended() says that no cycle will come. use is run only
    /// in the first case, and is no longer reachable from the cycling thread on return.
    Outcome call(const std::function<void()> &use, std::chrono::milliseconds timeout,
                 const std::function<bool()> &ended)
    {
        m_request.store(&use, std::memory_order_relaxed);
        m_state.store(Posted, std::memory_order_release);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const int state = m_state.load(std::memory_order_acquire);
            if (state == Done) {
                m_state.store(Idle, std::memory_order_relaxed);
                return Outcome::Done;
            }
            if (state == Posted) {
                const bool over = ended();
                if (over || std::chrono::steady_clock::now() > deadline) {
                    int expected = Posted;
                    if (m_state.compare_exchange_strong(expected, Idle, std::memory_order_acq_rel))
                        return over ? Outcome::Ended : Outcome::TimedOut;
                    continue; // taken meanwhile: done within microseconds
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    /// Cycling thread, between two cycles, once before every cycle: counts the cycle about
    /// to begin and runs the posted call, if one waits.
    void serve()
    {
        m_cycles.store(m_cycles.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        if (m_state.load(std::memory_order_relaxed) != Posted)
            return;
        int expected = Posted;
        if (!m_state.compare_exchange_strong(expected, Taken, std::memory_order_acq_rel))
            return; // withdrawn by its thread meanwhile
        (*m_request.load(std::memory_order_relaxed))();
        m_state.store(Done, std::memory_order_release);
    }

    /// Any thread: how many cycles have begun (serve calls), counted over the object's
    /// life; a call that serve runs runs before cycle number cycles(), as read in the call.
    quint64 cycles() const { return m_cycles.load(std::memory_order_acquire); }
    /// Waiting thread, while no thread cycles: counts one cycle more, so that no count read
    /// during an earlier run of cycles equals one of the next run before its first cycle.
    void beginRun() { m_cycles.store(cycles() + 1, std::memory_order_release); }

private:
    enum State { Idle, Posted, Taken, Done };

    std::atomic<const std::function<void()> *> m_request{nullptr};
    std::atomic<int> m_state{Idle};
    std::atomic<quint64> m_cycles{0}; // written by the cycling thread, or by beginRun
};
