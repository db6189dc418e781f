#pragma once

#include "base/cyclehold.h"
#include "base/cyclerequest.h"
#include "base/mousechannel.h"
#include "base/readerflag.h"
#include "base/spscring.h"
#include "engine/audioringbuffer.h"
#include "engine/perfflags.h"
#include "engine/watchedchannels.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CsoundEngine;
class PerformanceThread;
class MidiHandler;
class QMutex;
class PanelChannels;
class WidgetLayout;
struct CSOUND_;

/// Emptied pending-value stores of the panel, on their way to the dispatcher, which frees
/// them: the performance thread swaps a store it has sent with an empty slot here instead
/// of freeing its entries itself. One producer (the performance thread), one consumer (the
/// dispatcher).
template <typename Value> class RetiredStores
{
public:
    /// Performance thread: leaves `store` empty without freeing anything, or returns false
    /// when every slot is taken (the caller then empties it in place).
    bool retire(QHash<QString, Value> &store)
    {
        QHash<QString, Value> *slot = m_ring.slotToWrite();
        if (!slot)
            return false;
        slot->swap(store); // the slot was emptied by release(): store leaves empty
        m_ring.publish();
        return true;
    }
    /// Dispatcher thread: frees every retired store.
    void release()
    {
        while (QHash<QString, Value> *slot = m_ring.slotToRead()) {
            slot->clear();
            m_ring.release();
        }
    }

private:
    // Sends per dispatcher period (50 ms) before the performance thread frees: a value sent
    // every control cycle of 32 samples at 48 kHz still finds a slot.
    SpscRing<QHash<QString, Value>, 64> m_ring;
};

/// The run record of one engine: handed to Csound as the host data of every instance the
/// engine creates and to the performance thread as the argument of the per-cycle callback.
/// Allocated by the engine's constructor, freed by its destructor. Which lock guards which
/// field is written in channelexchange.h; fields read across threads without a lock are atomic.
struct CsoundUserData
{
    int compileResult = 0; // last csoundCompile result (256: a syntax check passed)
    /// The current instance, null when none. Written under destroyMutex (and perfMutex).
    std::atomic<CSOUND_ *> csound{nullptr};
    /// The current performance thread, null when none. Written under perfMutex.
    std::atomic<PerformanceThread *> perfThread{nullptr};
    CsoundEngine *csEngine = nullptr;
    WidgetLayout *wl = nullptr;         // the document's panel; set before any run
    MidiHandler *midiHandler = nullptr; // receiver of Csound's MIDI output
    QMutex *perfMutex = nullptr;        // the engine's perfMutex
    std::atomic<bool> runDispatcher{true};
    /// Mouse x, y, relative x, relative y, button 1, button 2: written by the dispatcher,
    /// read on the performance thread (invalue "_Mouse..." channels).
    std::array<std::atomic<double>, MouseChannelCount> mouseValues{};
    AudioRingBuffer audioOutputBuffer;
    std::atomic<bool> enableWidgets{false};
    std::atomic<int> flags{0}; // PerfFlags bits
    double zerodBFS = 1.0;
    int numChnls = 0;
    int sampleRate = 0;
    long ksmps = 0;
    std::atomic<int> msgRefreshTime{50000}; // dispatcher sleep in microseconds
    /// The channels the panel shows, watched for what the orchestra writes there: set up by
    /// setupChannels before the run, then the performance thread's alone.
    WatchedChannels watchedChannels;
    /// Where the performance thread copies the watched string channels and encodes the
    /// panel's pending texts. Sized by setupChannels from the channels' data sizes and grown by the
    /// dispatcher when a text outgrows it (stringBufferWanted); the performance thread only
    /// try-locks stringBufferMutex.
    std::vector<char> stringBuffer;
    std::mutex stringBufferMutex;
    /// Held by the performance thread (only tried) while it exchanges values with wl, and by
    /// a panel that goes away while it clears wl.
    std::mutex panelMutex;
    /// wl's channels as the channel callbacks see them: they raise callbackReader, load it,
    /// and leave, taking no lock (they run hundreds of times a cycle). Written only through
    /// setPanel.
    std::atomic<PanelChannels *> callbackChannels{nullptr};
    ReaderFlag callbackReader;
    std::atomic<int> stringBufferWanted{0};
    /// The panel's pending text stores once sent, freed by the dispatcher.
    RetiredStores<QString> retiredStringValues;
    /// The number of the instance set up for the exchange, never 0 and never used twice in
    /// the process (GUI thread, before the performance thread starts): the panel's pending
    /// slots keep a Csound channel per run.
    std::uint64_t channelRun = 0;
    QString outputFileName;
    /// Csound circular buffers of the current instance: bytes from the MIDI ports and from
    /// the virtual keyboard. Written (by queueMidiIn / queueVirtualMidiIn) and cleared
    /// (before the instance is destroyed) only under midiMutex; a write that finds null drops
    /// its bytes.
    std::atomic<void *> midiBuffer{nullptr};
    std::atomic<void *> virtualMidiBuffer{nullptr};
    std::mutex midiMutex;
    /// GUI thread, under panelMutex: the panel of the exchange and the callbacks; returns once
    /// no callback can still use the panel it replaces, or after the stop's allowance, with
    /// the replaced panel's channels marked as held by a stalled callback: the panel then
    /// never frees them (PanelChannels::holdForStalledReader).
    void setPanel(WidgetLayout *panel); // channelexchange.cpp
    /// Debug builds: the thread of the current run's first cycle (none before it).
    std::atomic<std::thread::id> performanceThread{};
    /// A call of the GUI thread (a page reading or writing a table) that the performance
    /// thread runs between two cycles, where no ftgen or ftfree of the orchestra runs beside
    /// it (CsoundEngine::useBetweenCycles).
    CycleRequest betweenCycles;
    /// Holds a paused run's performance thread between two cycles (CsoundEngine::pause):
    /// there the GUI thread knows that no cycle runs until it lets the thread go on.
    CycleHold pauseHold;
};
