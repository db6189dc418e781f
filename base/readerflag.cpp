/*
 * Gives the writer its half of the guard: a fence first, then a look at the busy flag. Reader and
 * writer fences consult the same s_processBarrier, so they must change together.
 */
#include "readerflag.h"

#include <thread>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Called once when the program loads (s_processBarrier).
bool ReaderFlag::registerBarrier()
{
#if defined(__linux__) && defined(__NR_membarrier)
    const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED))
        return false;
    // The private expedited barrier fails in a process that has not registered for it.
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
    return false;
#endif
}

bool ReaderFlag::useProcessBarrier(bool use)
{
    s_processBarrier = use && s_barrierRegistered;
    return s_processBarrier;
}

void ReaderFlag::writerFence()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
#if defined(__linux__) && defined(__NR_membarrier)
    // Makes the process's running threads pass a full barrier, which is why readers need only a
    // compiler fence.
    if (s_processBarrier)
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
#endif
}

bool ReaderFlag::isIdle()
{
    writerFence();
    return m_busy.load(std::memory_order_acquire) == 0;
}

bool ReaderFlag::waitUntilIdle(std::chrono::milliseconds timeout)
{
    writerFence();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_busy.load(std::memory_order_acquire) != 0) {
        // Checked only after a busy read, so even a zero timeout looks at the flag once.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
