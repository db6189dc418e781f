#pragma once

#include "engine/audioringbuffer.h"
#include "engine/perfflags.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QByteArray>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

class CsoundEngine;
class CsoundPerformanceThread;
class MidiHandler;
class QMutex;
class WidgetLayout;
struct CSOUND_;

/// The run record of one engine: handed to Csound as the host data of every instance the
/// engine creates and to the performance thread as the argument of the per-cycle callback.
/// Allocated by the engine's constructor, freed by its destructor. Which lock guards which
/// field is written in csoundengine.h; fields read across threads without a lock are atomic.
struct CsoundUserData
{
    int compileResult = 0; // last csoundCompile result (256: a syntax check passed)
    /// The current instance, null when none. Written under destroyMutex (and perfMutex).
    std::atomic<CSOUND_ *> csound{nullptr};
    /// The current performance thread, null when none. Written under perfMutex.
    std::atomic<CsoundPerformanceThread *> perfThread{nullptr};
    CsoundEngine *csEngine = nullptr;
    WidgetLayout *wl = nullptr;         // the document's panel; set before any run
    MidiHandler *midiHandler = nullptr; // receiver of Csound's MIDI output
    QMutex *perfMutex = nullptr;        // the engine's perfMutex
    std::atomic<bool> runDispatcher{true};
    /// Mouse x, y, relative x, relative y, button 1, button 2: written by the dispatcher,
    /// read on the performance thread (invalue "_Mouse..." channels).
    std::array<std::atomic<double>, 6> mouseValues{};
    AudioRingBuffer audioOutputBuffer;
    std::atomic<bool> enableWidgets{false};
    std::atomic<int> flags{0}; // PerfFlags bits
    double zerodBFS = 1.0;
    int numChnls = 0;
    int sampleRate = 0;
    long ksmps = 0;
    std::atomic<int> msgRefreshTime{50000}; // dispatcher sleep in microseconds
    QStringList outputChannelNames;
    QStringList outputStringChannelNames;
    QList<QVariant> previousOutputValues;
    QList<QVariant> previousStringValues;
    /// The same channel names in the local 8-bit encoding, made once by setupChannels so
    /// that the performance thread encodes nothing.
    QList<QByteArray> outputChannelKeys;
    QList<QByteArray> outputStringChannelKeys;
    /// Per output string channel: the bytes read in the last cycle (only a change of them
    /// builds a text for the panel).
    QList<QByteArray> previousStringBytes;
    /// Where the performance thread copies output string channels. Sized by setupChannels
    /// from the channels' data sizes and grown by the dispatcher when a channel outgrows it
    /// (stringBufferWanted); the performance thread only try-locks stringBufferMutex.
    std::vector<char> stringBuffer;
    std::mutex stringBufferMutex;
    std::atomic<int> stringBufferWanted{0};
    QString outputFileName;
    /// Csound circular buffers of the current instance: bytes from the MIDI ports and from
    /// the virtual keyboard. Written (by queueMidiIn / queueVirtualMidiIn) and cleared
    /// (before the instance is reset) only under midiMutex; a write that finds null drops
    /// its bytes.
    std::atomic<void *> midiBuffer{nullptr};
    std::atomic<void *> virtualMidiBuffer{nullptr};
    std::mutex midiMutex;
};
