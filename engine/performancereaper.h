#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// Takes over the performances a stop gave up waiting for (a thread inside a control cycle
/// that does not end in time, a long audio buffer being written, a clean-up whose device does
/// not close): looks at them on a thread
/// of its own ten times a second and finishes each once it has ended (its thread joined, its
/// instance given up). Nothing waits for one still inside its cycle: when the reaper's owner
/// goes, the reaper hands those to a thread of their own, which finishes each as it ends,
/// and the program may end before they do (their threads hold nothing of it).
class PerformanceReaper
{
public:
    /// Whether the performance has ended (its thread done with what finish frees): cheap,
    /// called on the reaper's thread.
    using Ended = std::function<bool()>;
    /// Finishes an ended performance, on the reaper's thread. ownerGone: the reaper's owner
    /// has gone (handOver), so finish must not reach it.
    using Finish = std::function<void(bool ownerGone)>;

    /// How long a stop waits for a performance to end (its cycle left and Csound's clean-up
    /// done) before it gives it up; the longest any wait of the GUI thread for a performance
    /// thread lasts.
    static constexpr std::chrono::milliseconds stopAllowance{2000};

    PerformanceReaper() = default;
    /// handOver(), unless the owner has called it.
    ~PerformanceReaper();
    PerformanceReaper(const PerformanceReaper &) = delete;
    PerformanceReaper &operator=(const PerformanceReaper &) = delete;

    /// Takes over a performance. Owner's threads (not the reaper's own).
    void take(Ended ended, Finish finish);
    /// The owner is going: ends the reaper's thread (after the finish under way, if any) and
    /// hands the performances still running to a thread of their own, which finishes each
    /// once it ends (ownerGone) and then calls afterAll. True when there were any (afterAll
    /// then runs there, later); false when none was left (afterAll is not called). Takes
    /// nothing more after it.
    bool handOver(std::function<void()> afterAll = {});

    /// Waits at most timeout while a reaper is finishing an ended performance: true when
    /// none is. A performance still inside its cycle is not waited for. Any thread.
    static bool waitForFinishes(std::chrono::milliseconds timeout);
    /// How many performances given up are still inside their cycle, those of reapers whose
    /// owner has gone included. Any thread.
    static int stillRunning();

private:
    struct Run
    {
        Ended ended;
        Finish finish;
    };
    void loop();
    // Finishes the runs that have ended, releasing lock around each finish.
    static void finishEnded(std::vector<Run> &runs, std::unique_lock<std::mutex> &lock,
                            bool ownerGone);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Run> m_runs; // m_mutex
    std::thread m_thread;
    bool m_quit = false; // m_mutex
    bool m_handedOver = false;
};
