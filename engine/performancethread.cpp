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

PerformanceThread::PerformanceThread(CSOUND *csound, const Routine &routine)
    : m_csound(csound)
    , m_routine(routine)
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

bool PerformanceThread::waitUntilDone(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_doneMutex);
    return m_doneCondition.wait_until(lock, deadline, [this] { return m_done; });
}

bool PerformanceThread::isDone()
{
    const std::lock_guard<std::mutex> lock(m_doneMutex);
    return m_done;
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
    void *const data = m_routine.data;
    t_performing = this;
    if (m_routine.began)
        m_routine.began(data);
    int answer = 0;
    while (!m_stopRequested.load(std::memory_order_acquire)) {
        m_turn.pass();  // code compiled into the instance: its turn, between two cycles
        sendMessages(); // the text queued during the last cycle, before the next one
        if (m_routine.beforeCycle)
            m_routine.beforeCycle(data);
        answer = csoundPerformKsmps(csound);
        if (answer != 0)
            break;
    }
    t_performing = nullptr; // this object may go once the thread says it is done
    const bool leftByJump = isExitJump(answer);
    const bool endedByCsound = leftByJump || (answer != 0 && !m_stopRequested.load());
    if (m_routine.ended)
        m_routine.ended(data, answer);
    if (leftByJump)
        InstanceRetirement::holdForRetirement(csound); // before anyone can see the end
    m_endedByCsound.store(endedByCsound, std::memory_order_release);
    m_status.store(answer != 0 ? answer : 1, std::memory_order_release); // 1: stopped
    m_turn.end(); // a compile waiting for a turn is refused, and finds the end told (status)
    if (m_routine.cleanUp == CleanUp::Always || !endedByCsound)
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
