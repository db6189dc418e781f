#pragma once

#include <atomic>
#include <chrono>

/// A cheap guard for one reader thread against a writer that replaces what it reads.
///
/// The reader (one thread at a time, e.g. Csound's performance thread in a channel callback)
/// marks itself busy with a plain store before it loads a published pointer and idle with a
/// plain store after its last use of what that pointer reaches: no read-modify-write, no
/// lock. The writer publishes the replacement first, then waitUntilIdle(): once it returns,
/// a reader still busy has loaded the replacement, so the old object may be freed.
///
/// The ordering between the reader's flag store and its pointer load is given by a process
/// wide barrier that the writer issues (membarrier on Linux); where that is not available the
/// reader pays a full fence instead.
class ReaderFlag
{
public:
    /// Reader thread: from here on the writer waits for this reader.
    void enter()
    {
        m_busy.store(1, std::memory_order_relaxed);
        readerFence();
    }
    /// Reader thread: done with everything loaded since enter().
    void leave() { m_busy.store(0, std::memory_order_release); }
    /// Writer thread, after publishing a replacement: waits until no reader can still hold
    /// what was replaced; false when a reader stayed busy past timeout (it is then still
    /// busy, and the caller must not free).
    [[nodiscard]] bool
    waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::milliseconds(200));
    /// Writer thread: true when no reader can hold what was replaced before this call
    /// (issues the same barrier; does not wait).
    [[nodiscard]] bool isIdle();

    /// Whether readers rely on the process-wide barrier (else they pay a full fence).
    static bool usesProcessBarrier() { return s_processBarrier; }
    /// Tests only, while no flag is in use: use the process-wide barrier where the system
    /// offers it (true), or the fallback that pays a full fence in every reader (false).
    /// Returns usesProcessBarrier().
    static bool useProcessBarrier(bool use);

    /// Reader and writer halves of the guard, for a scope.
    class Scope
    {
    public:
        explicit Scope(ReaderFlag &flag)
            : m_flag(flag)
        {
            m_flag.enter();
        }
        ~Scope() { m_flag.leave(); }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        ReaderFlag &m_flag;
    };

private:
    static void readerFence()
    {
        if (s_processBarrier)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    static void writerFence();
    // Registers the process for the writer's barrier; true when readers may rely on it.
    static bool registerBarrier();
    static inline const bool s_barrierRegistered = registerBarrier();
    // Set once when the program loads; changed only by useProcessBarrier.
    static inline bool s_processBarrier = s_barrierRegistered;

    std::atomic<int> m_busy{0};
};
