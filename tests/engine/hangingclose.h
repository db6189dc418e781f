#pragma once

// An audio module's close that does not return until the test lets it go (at the latest after
// the test's limit). Csound calls it from its clean-up, on the thread that cleans up; set it
// with csoundSetRtcloseCallback after the start, in place of the null module's own.

#include "tests/testing.h"

#include <atomic>
#include <chrono>
#include <thread>

struct CSOUND_;

struct HangingClose
{
    /// Ready for a close that hangs: none has begun, none is let go.
    static void arm()
    {
        closing() = false;
        letGo() = false;
    }
    static void close(CSOUND_ *)
    {
        closing() = true;
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimitMs);
        while (!letGo().load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    /// Whether a close has begun, and whether it may return.
    static std::atomic<bool> &closing()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<bool> &letGo()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
};
