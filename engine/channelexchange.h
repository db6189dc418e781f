#pragma once

// Every lock of a run, in the order in which they nest (outer first). A path may skip
// locks but never takes an outer one while it holds an inner one.
//
//   1. the document's run-state lock                     (document/documentpage)
//   2. CsoundEngine::eventMutex    eventQueue, eventQueueSize
//   3. CsoundEngine::perfMutex     the performance thread pointer and every change of run
//                                  state; a stop holds it while it waits for that thread
//   4. AudioRingBuffer::mutex      the scope ring's samples and positions
//   5. CsoundEngine::destroyMutex  creating, swapping and destroying an instance; the
//                                  dispatcher holds it around "read the instance, drain its
//                                  messages, read the mouse"
//   6. a compile's turn            PerformanceThread::takeTurn (base/cycleyield.h): code
//                                  compiles into the run on the GUI thread, which holds
//                                  destroyMutex, only while the performance thread waits
//                                  between two cycles holding nothing (asked, parked, done,
//                                  released), so that no cycle runs and no exit jump lands
//                                  beside it; waited for at most the stop's allowance and
//                                  while the run lasts. The code's init may take the locks
//                                  below (the panel's calls for any thread); the turn's own
//                                  mutexes are leaves, and the work runs outside them
//   7. CsoundUserData::panelMutex  the run record's panel pointer (wl) while the performance
//                                  thread exchanges values with it once a cycle; a panel that
//                                  goes away clears wl under it (after destroyMutex), and
//                                  then waits until no channel callback uses it (they hold
//                                  no lock: callbackReader, base/readerflag.h), at most the
//                                  stop's allowance: the channels of a callback that stalls
//                                  longer are never freed (CsoundUserData::setPanel)
//   8. CsoundEngine::messageMutex  messageQueue, the outbox and consoleBufferSize
//   9. the panel's locks, in their own order (panel/widgetlayout.h): widgetsMutex, then
//      valuesMutex or stringValuesMutex (the panel's channels' own, panel/panelchannels.h);
//      layoutMutex and mouseLock stand apart
//  10. VornWidget's m_stringMutex and m_messageMutex (widgets/vornwidget.h), taken inside
//      widgetsMutex for one copy
//
// Leaf locks, never held around another lock:
//   CsoundEngine::keyMutex          the key buffers
//   CsoundUserData::midiMutex       the MIDI circular buffer pointers (one copy under it)
//   CsoundUserData::stringBufferMutex  the string buffer (the dispatcher grows it); a channel's
//                                   spin lock is taken inside it for one copy into the buffer
//   CsoundEngine::m_wakeMutex       the dispatcher's sleep
//   CsoundUserData::pauseHold       a paused run's hold (base/cyclehold.h): the GUI sets or
//                                   clears it under its mutex; the performance thread waits
//                                   on it between two cycles while the run is paused
//   PerformanceReaper::m_mutex      the list of given-up performances (released around
//                                   each finish: a join, a retirement)
//   PerformanceThread::m_messageMutex  the score text for the next cycle (the performance
//                                   thread queues it from its callback and swaps it out)
//   PerformanceThread::m_doneMutex, the retired instances' list of InstanceRetirement
//   Csound's own channel spin locks (one string copy under each)
//
// On Csound's performance thread nothing waits for a lock the GUI may hold for long:
// eventMutex, keyMutex, panelMutex, valuesMutex, stringValuesMutex and stringBufferMutex are
// only tried (busy work waits for the next cycle). It reaches the widgets through the panel's
// channel index, never through widgetsMutex. It takes AudioRingBuffer::mutex (held by readers
// for one copy). It waits only between two cycles, holding nothing: in a paused run's hold,
// and parked in a compile's turn while the code compiles. It never takes perfMutex,
// destroyMutex or messageMutex. The dispatcher only ever tries perfMutex. Every wait of the
// GUI thread for the performance thread (a stop's, a compile's turn, setPanel's for a
// channel callback) lasts the stop's allowance at most (PerformanceReaper::stopAllowance);
// a stop hands what is not done by then to the reaper.

#include <QByteArray>
#include <QLoggingCategory>

struct CsoundUserData;
struct CSOUND_;

// Debug lines written on Csound's performance thread; off unless this category is enabled,
// so that a normal run formats nothing there.
Q_DECLARE_LOGGING_CATEGORY(lcEngineRealtime)

/// The channel exchange between a run and its panel: the per-cycle callback and what it
/// calls, Csound's channel callbacks, and the GUI and dispatcher halves that prepare and
/// serve them. Every function says which thread calls it; the data is the engine's run
/// record. The panel's half is its PanelChannels (panel/panelchannels.h), which the channel
/// callbacks reach through CsoundUserData::callbackChannels.
namespace ChannelExchange {

/// Performance thread, before every control cycle: runs the GUI thread's waiting call
/// between cycles (CsoundUserData::betweenCycles), waits there while the run is paused
/// (CsoundUserData::pauseHold), copies the output to the scope ring and
/// the recorder, exchanges channel values with the panel (readWidgetValues, then
/// writeWidgetValues), sends the queued score lines.
void performCycle(CsoundUserData *ud);
/// Performance thread: what anyone but the panel wrote to the channels its widgets show
/// (chnset, outvalue, declared output channels) to their widgets, as the watch of those
/// channels finds it (CsoundUserData::watchedChannels, a few channels a cycle); allocates
/// only the text of a changed string.
void writeWidgetValues(CsoundUserData *ud);
/// Performance thread: the panel's pending values to Csound, each then known to the watch of
/// the widgets' channels as what its channel holds. Only tries the panel's stores (busy values
/// wait a cycle); allocates nothing itself (a channel name of over 170 characters aside).
void readWidgetValues(CsoundUserData *ud);
/// Performance thread: Csound's outvalue / invalue channel callbacks. channelType is the
/// channel's const CS_TYPE* (its varTypeName is "k", "S", ...). Also called on the thread
/// that compiles, for code that runs at init time: before the run starts, and inside a
/// CompileIntoRun scope during it.
void outputValueCallback(CSOUND_ *csound, const char *channelName, void *value,
                         const void *channelType);
void inputValueCallback(CSOUND_ *csound, const char *channelName, void *value,
                        const void *channelType);

/// Marks the current thread, for the scope's life, as compiling code into a running
/// instance (Csound runs the code's global init there, while the performance thread waits
/// between two cycles). The
/// channel callbacks made meanwhile on this thread take the panel's thread-safe calls instead
/// of the performance thread's lock-free path, whose name cache and reader flag serve one
/// thread only.
class CompileIntoRun
{
public:
    CompileIntoRun();
    ~CompileIntoRun();
    CompileIntoRun(const CompileIntoRun &) = delete;
    CompileIntoRun &operator=(const CompileIntoRun &) = delete;

private:
    bool m_outer; // a scope around this one (they nest)
};

/// Any thread but the performance thread: the whole text of a string channel, copied under
/// the channel's own lock. record and lock are the channel's, as csoundGetChannelPtr and
/// csoundGetChannelLock give them; they hold until the instance is reset or destroyed, but
/// finding them reads Csound's channel table, which a performance may be growing: find them
/// where no cycle runs.
QByteArray copyStringChannel(const void *record, int *lock);

/// GUI thread, before the performance thread exists: installs the channel callbacks,
/// watches the output channels and every channel of the widgets (those not made yet are made
/// by none but the orchestra), hands the panel's current values to the input channels and
/// sizes the string buffer.
void setupChannels(CsoundUserData *ud);
/// GUI thread, before a performance thread: forgets the watched channels and the caches.
void clearChannelLists(CsoundUserData *ud);
/// Dispatcher thread: frees the panel stores the performance thread has sent and grows the
/// string buffer to what it asked for.
void serve(CsoundUserData *ud);

/// Debug builds: the first cycle of a run records its thread (performCycle);
/// checkPerformanceThread ends the program with a message when a per-cycle entry point runs
/// on another thread once one is recorded; forgetPerformanceThread clears the record before
/// a run starts (GUI thread). Release builds do nothing.
void notePerformanceThread(CsoundUserData *ud);
#ifndef NDEBUG
void checkPerformanceThread(const CsoundUserData *ud, const char *where);
#else
inline void checkPerformanceThread(const CsoundUserData *, const char *) {}
#endif
void forgetPerformanceThread(CsoundUserData *ud);

/// Any thread, a signal handler too (it reads one thread-local flag): true on a thread that
/// has run a control cycle of a document's performance, a performance thread.
bool isPerformanceThread();

} // namespace ChannelExchange
