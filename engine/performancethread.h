#pragma once

#include "base/cycleyield.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct CSOUND_;

/// The thread a performance runs on, a document's run and an .html page's own instance
/// alike: Csound's control cycles, each after the owner's cycle callback, until a stop, the
/// score's end, an error or Csound's exit jump; then, on the same thread, Csound's clean-up
/// (the output closed). In place of the Csound library's performance thread class, which
/// ends its thread right after an exit jump: that jump leaves the instance's API lock held
/// by this thread, and only this thread can then destroy the instance. So after the jump the
/// thread stays, without this object, until the instance is retired, and destroys it
/// (InstanceRetirement). Between two cycles it gives code compiled into the instance its
/// turn (takeTurn), so that no compile runs beside a cycle.
class PerformanceThread
{
public:
    /// Called on the thread, with the routine's data.
    using Callback = void (*)(void *data);
    /// Called on the thread once the loop is left, with Csound's last answer (0 when a stop
    /// ended the loop between two cycles), before anyone can see the end (status).
    using EndCallback = void (*)(void *data, int answer);
    /// When Csound's clean-up runs on the thread after the last cycle: always (a document's
    /// run, whose instance is given up next), or only after a stop (a page's instance, which
    /// may perform again after its score's end; the clean-up of an instance the exit jump left
    /// goes with its destruction).
    enum class CleanUp { Always, AfterStop };
    /// What the thread calls, and how it ends.
    struct Routine
    {
        Callback beforeCycle = nullptr; // before every control cycle
        Callback began = nullptr;       // once, before the first
        EndCallback ended = nullptr;
        void *data = nullptr;
        CleanUp cleanUp = CleanUp::Always;
    };

    /// For csound, started and not performed yet; nothing runs before play.
    PerformanceThread(CSOUND_ *csound, const Routine &routine);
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
    /// Whether Csound ended the performance itself (the score's end, an e event, the exit
    /// jump, an error) rather than a stop; false while it performs. Any thread.
    bool endedByCsound() const { return m_endedByCsound.load(std::memory_order_acquire); }
    /// Whether result, an answer of csoundPerformKsmps, comes from Csound's exit jump, which
    /// gives (code - 256) | 256: negative, or from 256 up. A negative answer of another kind
    /// is taken for it too (nothing is lost: such an instance is only destroyed by the thread
    /// that performed it).
    static bool isExitJump(int result);
    /// Queues score text for Csound, handed to it before the next control cycle (the text is
    /// copied). Any thread; from the performance thread's cycle callback the text goes to
    /// Csound at once, neither copied nor locked.
    void inputMessage(const char *text);
    /// Runs work (code compiled into the instance) while the thread waits between two cycles
    /// holding nothing, once it parks there (CycleYield): never beside a cycle, so a cycle's
    /// exit jump cannot land in the compile. Refused (work not run) when the performance ends
    /// first (Ended: status() tells how) or no cycle ends before deadline (TimedOut); heldElsewhere
    /// as for CycleYield::take. Any thread but the performance thread, after play, while this
    /// object lives.
    template <typename Work>
    CycleYield::Outcome takeTurn(Work &&work, std::chrono::steady_clock::time_point deadline,
                                 const std::function<bool()> &heldElsewhere = {})
    {
        return m_turn.take(std::forward<Work>(work), deadline, heldElsewhere);
    }
    /// Waits until the performance has ended and the thread is done with this object,
    /// Csound's clean-up included, but not the destruction of an instance left by the exit
    /// jump, which goes on without it. status(). Any thread but the performance thread.
    int join();
    /// join() for at most until deadline: true when the thread is done with this object.
    [[nodiscard]] bool waitUntilDone(std::chrono::steady_clock::time_point deadline);
    /// Whether the thread is done with this object (join returns at once). Any thread.
    [[nodiscard]] bool isDone();

private:
    void run();
    // Performance thread: the queued score text to Csound.
    void sendMessages();

    CSOUND_ *const m_csound;
    const Routine m_routine;
    bool m_started = false;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_status{0};
    std::atomic<bool> m_endedByCsound{false}; // set before m_status
    CycleYield m_turn;
    std::mutex m_messageMutex;
    std::vector<std::string> m_messages; // m_messageMutex
    std::vector<std::string> m_sending;  // the performance thread's
    std::atomic<bool> m_messagesWaiting{false};
    std::mutex m_doneMutex;
    std::condition_variable m_doneCondition;
    bool m_done = false; // m_doneMutex: the thread no longer uses this object
};
