#pragma once

#include <chrono>

struct CSOUND_;

/// Gives up the Csound instances the program is done with, destroying each off the caller's
/// thread, so that neither the caller nor a lock it holds waits for Csound's clean-up.
///
/// Csound 6.18 leaves an instance's API lock (a recursive mutex) held by the thread that
/// performed it when the performance leaves by Csound's exit jump (exitnow, a fatal error in
/// a control cycle): csoundPerformKsmps returns from its setjmp without unlocking. A mutex is
/// unlocked only by its owner, so any other thread's csoundDestroy would wait for that lock
/// for ever, and the instance's memory with it. The thread that performed the instance
/// therefore destroys it itself: it says so before it says that its performance has ended
/// (holdForRetirement), and destroys the instance once it is retired (destroyWhenRetired).
/// An instance never performed, or performed without the jump, goes on a thread of its own.
class InstanceRetirement
{
public:
    /// Takes csound out of service and has it destroyed: first, here, clears its host data
    /// and the callbacks through which it reaches the program (its messages go nowhere from
    /// now on; graphs, channels), so that nothing it does while it goes touches the program;
    /// then destroys it on a thread of its own or, when a performance thread holds its lock
    /// (holdForRetirement), on that thread. The instance must be done with: no thread
    /// performs it any more (one stuck in a cycle is retired once it has left it) and nothing
    /// calls it. Any thread; returns at once. A null csound: nothing.
    static void retire(CSOUND_ *csound);
    /// Destroys csound on the calling thread now, its host data and callbacks cleared first:
    /// for an instance this thread made and that never performed (a syntax check, a compile
    /// that failed). Any thread.
    static void destroyHere(CSOUND_ *csound);

    /// The thread that performed csound, once Csound's exit jump has ended the performance,
    /// before it says that the performance has ended: retire will hand the instance to this
    /// thread (destroyWhenRetired) rather than destroy it on another.
    static void holdForRetirement(CSOUND_ *csound);
    /// The same thread, after holdForRetirement: waits until csound is retired, then destroys
    /// it here.
    static void destroyWhenRetired(CSOUND_ *csound);

    /// Waits until every instance retired so far has been destroyed, at most until deadline:
    /// true when none is left. Any thread.
    static bool waitForDestroyed(std::chrono::steady_clock::time_point deadline);
    /// When an instance was last retired (the clock's epoch before the first). Any thread.
    static std::chrono::steady_clock::time_point lastRetired();
};
