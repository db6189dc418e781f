/*
 * Polls performances that were given up and runs each one's finish once its ended function answers
 * true. take fills the list and starts the polling thread at the first run; loop, and after
 * handOver a detached thread, both work through finishEnded. The two counts are shared by the
 * reapers under a mutex of their own, apart from each list's lock. No take may follow handOver,
 * which ends the polling thread and moves the list away.
 */
#include "performancereaper.h"

namespace {

// How often a reaper looks whether its performances have ended.
constexpr std::chrono::milliseconds lookPeriod{100};

// Counts over every reaper: the performances taken and not finished yet, and those being
// finished.
struct Reaping
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int finishing = 0;
};

Reaping &reaping()
{
    static auto *state = new Reaping; // outlives every orphan thread, even at exit
    return *state;
}

void count(int running, int finishing)
{
    Reaping &state = reaping();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.running += running;
        state.finishing += finishing;
    }
    state.changed.notify_all();
}

} // namespace

PerformanceReaper::~PerformanceReaper()
{
    handOver();
}

void PerformanceReaper::take(Ended ended, Finish finish)
{
    count(1, 0);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_runs.push_back({std::move(ended), std::move(finish)});
    if (!m_thread.joinable())
        m_thread = std::thread(&PerformanceReaper::loop, this);
    m_wake.notify_all();
}

void PerformanceReaper::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        finishEnded(m_runs, lock, false);
        // On quitting, the runs still inside their cycle stay in the list: handOver takes them.
        if (m_quit)
            return;
        m_wake.wait_for(lock, lookPeriod);
    }
}

void PerformanceReaper::finishEnded(std::vector<Run> &runs, std::unique_lock<std::mutex> &lock,
                                    bool ownerGone)
{
    for (auto it = runs.begin(); it != runs.end();) {
        if (!it->ended()) {
            ++it;
            continue;
        }
        // Moved out before the lock is released: a take during finish may reallocate the vector
        // and invalidate the iterator.
        const Run run = std::move(*it);
        runs.erase(it);
        // Both counts change under one lock: a lone run goes from (1, 0) to (0, 1), so no reader
        // finds it in neither.
        count(-1, 1);
        lock.unlock();
        run.finish(ownerGone);
        count(0, -1);
        lock.lock();
        // The list may have grown meanwhile, so the scan restarts: with A running and B ended, A
        // is asked, B finished, then A asked again.
        it = runs.begin();
    }
}

bool PerformanceReaper::handOver(std::function<void()> afterAll)
{
    if (m_handedOver)
        return false;
    m_handedOver = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Read without the lock, as the joined thread was the list's other user.
    if (m_runs.empty())
        return false;
    // Captures the list and afterAll but not this, since the reaper may be destroyed while the
    // thread still polls.
    std::thread([runs = std::move(m_runs), afterAll = std::move(afterAll)]() mutable {
        std::mutex mutex; // this thread's alone: finishEnded releases it around each finish
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            finishEnded(runs, lock, true);
            if (runs.empty())
                break;
            lock.unlock();
            std::this_thread::sleep_for(lookPeriod);
            lock.lock();
        }
        lock.unlock();
        if (afterAll)
            afterAll();
    }).detach();
    return true;
}

bool PerformanceReaper::waitForFinishes(std::chrono::milliseconds timeout)
{
    Reaping &state = reaping();
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.changed.wait_for(lock, timeout, [&state] { return state.finishing == 0; });
}

int PerformanceReaper::stillRunning()
{
    Reaping &state = reaping();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.running;
}
