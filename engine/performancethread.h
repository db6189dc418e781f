#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct CSOUND_;

/// The thread a document's run performs on: Csound's control cycles, each after the cycle
/// callback, until a stop, the score's end, an error or Csound's exit jump, then Csound's
/// clean-up (the output closed) on the same thread. The engine's own, in place of the Csound
/// library's performance thread class, which ends its thread right after an exit jump: that
/// jump leaves the instance's API lock held by this thread, and only this thread can then
/// destroy the instance. So after the jump the thread stays, without this object, until the
/// instance is retired, and destroys it (InstanceRetirement).
class PerformanceThread
{
public:
    /// Called on the thread before every control cycle, with the data given.
    using CycleCallback = void (*)(void *data);

    /// For csound, started and not performed yet; nothing runs before play.
    PerformanceThread(CSOUND_ *csound, CycleCallback callback, void *data);
    /// join(), once play has run.
    ~PerformanceThread();
    PerformanceThread(const PerformanceThread &) = delete;
    PerformanceThread &operator=(const PerformanceThread &) = delete;

    /// Starts the thread. Once, on the thread that made the object.
    void play();
    /// Asks the performance to end before its next control cycle. Any thread.
    void stop();
    /// 0 while it performs (and before play); once it has ended, Csound's answer: positive
    /// after a stop (1) or the score's end, negative on an error, and after the exit jump
    /// Csound's (code - 256) | 256, negative or from 256 up. Set before Csound's clean-up
    /// runs. Any thread.
    int status() const { return m_status.load(std::memory_order_acquire); }
    /// Whether the performance has ended by Csound's exit jump (status() says so): this thread
    /// holds the instance's API lock then, and any other call that takes it waits for good.
    /// Any thread.
    bool leftByExitJump() const { return isExitJump(status()); }
    /// Whether result, an answer of csoundPerformKsmps, comes from Csound's exit jump, which
    /// gives (code - 256) | 256: negative, or from 256 up. A negative answer of another kind
    /// is taken for it too (nothing is lost: such an instance is only destroyed by the thread
    /// that performed it).
    static bool isExitJump(int result);
    /// Queues score text for Csound, handed to it before the next control cycle (the text is
    /// copied). Any thread; from the performance thread's cycle callback the text goes to
    /// Csound at once, neither copied nor locked.
    void inputMessage(const char *text);
    /// Waits until the performance has ended and the thread is done with this object,
    /// Csound's clean-up included, but not the destruction of an instance left by the exit
    /// jump, which goes on without it. status(). Any thread but the performance thread.
    int join();

private:
    void run();
    // Performance thread: the queued score text to Csound.
    void sendMessages();

    CSOUND_ *const m_csound;
    const CycleCallback m_callback;
    void *const m_data;
    bool m_started = false;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_status{0};
    std::mutex m_messageMutex;
    std::vector<std::string> m_messages; // m_messageMutex
    std::vector<std::string> m_sending;  // the performance thread's
    std::atomic<bool> m_messagesWaiting{false};
    std::mutex m_doneMutex;
    std::condition_variable m_doneCondition;
    bool m_done = false; // m_doneMutex: the thread no longer uses this object
};
