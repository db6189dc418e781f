#include "performancethread.h"

#include "engine/csoundcompat.h"
#include "engine/instanceretirement.h"

#include <thread>

namespace {

// The performance whose cycles this thread runs: score text queued from its cycle callback
// goes to Csound at once.
thread_local const PerformanceThread *t_performing = nullptr;

} // namespace

bool PerformanceThread::isExitJump(int result)
{
    return result < 0 || result >= CSOUND_EXITJMP_SUCCESS;
}

PerformanceThread::PerformanceThread(CSOUND *csound, CycleCallback callback, void *data)
    : m_csound(csound)
    , m_callback(callback)
    , m_data(data)
{}

PerformanceThread::~PerformanceThread()
{
    if (m_started)
        join();
}

void PerformanceThread::play()
{
    m_started = true;
    // Detached: after an exit jump the thread outlives this object until it has destroyed
    // the instance; join() waits only for what it does with this object.
    std::thread(&PerformanceThread::run, this).detach();
}

void PerformanceThread::stop()
{
    m_stopRequested.store(true, std::memory_order_release);
}

void PerformanceThread::inputMessage(const char *text)
{
    if (t_performing == this) {
        // Between two cycles on the thread itself: no copy, no lock, and Csound reads the
        // text in the cycle that follows.
        csoundInputMessage(m_csound, text);
        return;
    }
    const std::lock_guard<std::mutex> lock(m_messageMutex);
    m_messages.emplace_back(text);
    m_messagesWaiting.store(true, std::memory_order_release);
}

int PerformanceThread::join()
{
    std::unique_lock<std::mutex> lock(m_doneMutex);
    m_doneCondition.wait(lock, [this] { return m_done; });
    return status();
}

void PerformanceThread::sendMessages()
{
    if (!m_messagesWaiting.load(std::memory_order_acquire))
        return;
    {
        // Held only to swap: the queue keeps its capacity, and the texts are sent outside.
        const std::lock_guard<std::mutex> lock(m_messageMutex);
        m_sending.swap(m_messages);
        m_messagesWaiting.store(false, std::memory_order_relaxed);
    }
    for (const std::string &text : m_sending)
        csoundInputMessage(m_csound, text.c_str());
    m_sending.clear();
}

void PerformanceThread::run()
{
    CSOUND *const csound = m_csound;
    t_performing = this;
    int result = 0;
    while (!m_stopRequested.load(std::memory_order_acquire)) {
        sendMessages(); // the text queued during the last cycle, before the next one
        if (m_callback)
            m_callback(m_data);
        result = csoundPerformKsmps(csound);
        if (result != 0)
            break;
    }
    t_performing = nullptr; // this object may go once the thread says it is done
    if (result == 0)
        result = 1; // stopped between two cycles
    const bool leftByJump = isExitJump(result);
    if (leftByJump)
        InstanceRetirement::holdForRetirement(csound); // before anyone can see the end
    m_status.store(result, std::memory_order_release);
    csoundCleanup(csound); // its output closed, on the thread that performed it
    {
        // Notified under the lock: once a joiner sees the flag, it may free this object.
        const std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done = true;
        m_doneCondition.notify_all();
    }
    if (leftByJump)
        InstanceRetirement::destroyWhenRetired(csound);
}
