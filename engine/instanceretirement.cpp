#include "instanceretirement.h"

#include "engine/csoundcompat.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The instances retired and not destroyed yet, and those a performance thread holds.
struct Retirements
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CSOUND *> held;     // their performance thread waits for their retirement
    std::vector<CSOUND *> handedOn; // retired while held: their thread destroys them
    int destroying = 0;             // retired, not destroyed yet
    std::chrono::steady_clock::time_point lastRetired;
};

Retirements &retirements()
{
    static auto *state = new Retirements; // outlives every thread destroying, even at exit
    return *state;
}

// What an instance says while it goes: nothing reaches the program or the terminal.
void silentMessage(CSOUND *, int, const char *, va_list) {}

// Takes the program's host data and callbacks off an instance. Its keyboard callbacks stay:
// Csound calls them only from a performance's sensekey.
void detach(CSOUND *csound)
{
    csoundSetHostData(csound, nullptr);
    csoundSetMessageCallback(csound, &silentMessage);
    csoundSetIsGraphable(csound, 0);
    csoundSetMakeGraphCallback(csound, nullptr);
    csoundSetDrawGraphCallback(csound, nullptr);
    csoundSetKillGraphCallback(csound, nullptr);
    csoundSetExitGraphCallback(csound, nullptr);
    csoundSetInputChannelCallback(csound, nullptr);
    csoundSetOutputChannelCallback(csound, nullptr);
}

// Destroys a detached instance. csoundDestroy cleans up by itself: no csoundReset before it,
// which would load every plugin again only to unload it. Its message buffer goes first (of
// an instance without one, Csound says that it has none, to the silent printer), and puts
// Csound's own printer back, so the silent one is set again.
void destroy(CSOUND *csound)
{
    csoundDestroyMessageBuffer(csound);
    csoundSetMessageCallback(csound, &silentMessage);
    csoundDestroy(csound);
}

void countDestroyed()
{
    Retirements &state = retirements();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        --state.destroying;
    }
    state.changed.notify_all();
}

} // namespace

void InstanceRetirement::retire(CSOUND *csound)
{
    if (!csound)
        return;
    detach(csound);
    Retirements &state = retirements();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        ++state.destroying;
        state.lastRetired = std::chrono::steady_clock::now();
        const auto held = std::find(state.held.begin(), state.held.end(), csound);
        if (held != state.held.end()) {
            state.held.erase(held);
            state.handedOn.push_back(csound);
            state.changed.notify_all(); // under the lock: the holder may be waiting
            return;
        }
    }
    std::thread([csound] {
        destroy(csound);
        countDestroyed();
    }).detach();
}

void InstanceRetirement::destroyHere(CSOUND *csound)
{
    if (!csound)
        return;
    detach(csound);
    destroy(csound);
}

void InstanceRetirement::holdForRetirement(CSOUND *csound)
{
    Retirements &state = retirements();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.held.push_back(csound);
}

void InstanceRetirement::destroyWhenRetired(CSOUND *csound)
{
    Retirements &state = retirements();
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.changed.wait(lock, [&state, csound] {
            return std::find(state.handedOn.begin(), state.handedOn.end(), csound)
                   != state.handedOn.end();
        });
        state.handedOn.erase(std::find(state.handedOn.begin(), state.handedOn.end(), csound));
    }
    destroy(csound); // this thread holds its lock: the clean-up takes it again and goes on
    countDestroyed();
}

bool InstanceRetirement::waitForDestroyed(std::chrono::steady_clock::time_point deadline)
{
    Retirements &state = retirements();
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.changed.wait_until(lock, deadline, [&state] { return state.destroying == 0; });
}

std::chrono::steady_clock::time_point InstanceRetirement::lastRetired()
{
    Retirements &state = retirements();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.lastRetired;
}
