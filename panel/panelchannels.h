#pragma once

// The panel's half of the channel exchange with the engine.
//
// Words of the hot path (the engine's channel callbacks, millions of calls a second):
//   reader       a thread that loads the published channel index and uses what it reaches
//                (the index, its widgets) until it leaves. The engine's performance thread is
//                the one reader that raises a ReaderFlag (m_engineReader); every other thread
//                counts itself in m_indexReaders (Read).
//   line         the engine's memory of one channel name (EngineNameCache::Line): one cache
//                line keyed by the name pointer Csound hands over, holding the widget an
//                invalue reads, the one an outvalue writes and the name's slot.
//   slot         a name's place in the pending numbers (PendingNumbers::Slot), where a value
//                waits for the engine's next cycle; its address never changes.
//   taker        the thread that takes the pending numbers each cycle (the performance
//                thread); it may raise its own slots without a read-modify-write.
//   in place     the common case, inline and calling nothing: the line of the name that
//                followed the last call's line, for the current index, with plain widgets.
//   beyond place everything else: a call out of line that finds or makes the line, or takes
//                the text path (a "channel/property" name, a preset recall).
//
// Locks, in the panel's order (panel/widgetlayout.h): the panel's widgetsMutex, then
// valuesMutex or stringValuesMutex, never both at once. The performance thread only tries
// valuesMutex and stringValuesMutex (engine/channelexchange.cpp); a text outvalue takes
// stringValuesMutex waiting, and a number on a name no widget bears takes the pending numbers'
// leaf lock the first time that name is seen. The index itself is read without a lock.

#include "base/readerflag.h"
#include "panel/channelindex.h"
#include "panel/enginenamecache.h"
#include "panel/pendingnumbers.h"
#include "widgets/vornwidget.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

class QObject;
class QThread;

/// The channel index of a panel with its read-copy-update, the engine's name cache, the
/// values waiting for the engine and the calls the engine makes. Held by the panel
/// (WidgetLayout); the engine reaches it through WidgetLayout::channels().
///
/// The index is published by an atomic swap on the GUI thread. A reader counts itself in
/// m_indexReaders (any thread, Read) or raises m_engineReader (the engine's performance
/// thread) before it loads the index, and leaves when done. A replaced index, and a widget
/// the panel has taken out, are freed only once no reader is counted or raised: by the
/// publisher's next change or the panel's refresh tick, both on the GUI thread.
class PanelChannels
{
public:
    /// owner: the panel; its thread is the GUI thread. recallPreset: makes a recall of a
    /// preset by list index (true) or number, on the GUI thread.
    PanelChannels(QObject *owner, std::function<void(bool byIndex, int number)> recallPreset);
    /// Frees the index. The panel has taken its widgets out and waited for the readers.
    ~PanelChannels();
    PanelChannels(const PanelChannels &) = delete;
    PanelChannels &operator=(const PanelChannels &) = delete;

    // The index (GUI thread unless said otherwise).
    /// A reader of the channel index: while it lives, the index it holds and every widget
    /// that index names stay alive. Any thread; cheap (two atomic operations). Readers do
    /// not nest waits: never publish an index while holding one.
    class Read
    {
    public:
        explicit Read(PanelChannels *channels);
        ~Read();
        Read(const Read &) = delete;
        Read &operator=(const Read &) = delete;
        const ChannelIndex *index() const { return m_index; }

    private:
        PanelChannels *m_channels;
        const ChannelIndex *m_index;
    };
    /// Builds the index of these widgets' names (in panel order) and publishes it at once;
    /// the replaced one is freed once no reader holds it.
    void publishIndex(const QList<ChannelIndex::WidgetNames> &names);
    /// Waits (briefly) until no reader holds an index published before this call, and then
    /// frees what was retired; false when one still did after 200 ms: then nothing that
    /// reader may hold may be freed (retire it instead).
    [[nodiscard]] bool waitForReaders();
    /// Keeps a widget taken out of the index (hidden, disconnected) until no reader can be
    /// inside it, then deletes it later (deleteLater).
    void retireWidget(QObject *widget);
    /// Frees what was retired when no reader can hold it (the refresh tick, the next publish).
    /// Never on the performance thread.
    void freeRetired();
    /// The panel goes while a reader still stalls: this object is left to it, never freed (the
    /// panel does not delete it), with its index and what it retired (the widgets lose their
    /// parent so that the panel does not delete them).
    void abandonRetired();
    /// A reader outside the counts above stalled inside this object: the engine's channel
    /// callbacks, which raise a flag of their own before they load it (CsoundUserData::setPanel).
    /// The panel then never frees this object, nor what it retired.
    void holdForStalledReader() { m_heldByStalledReader = true; }
    bool heldByStalledReader() const { return m_heldByStalledReader; }

    // The engine's calls, keyed by the name's UTF-8 bytes as Csound hands them over.
    // Csound's performance thread of this panel's engine, one thread at a time
    // (m_engineReader); they allocate nothing and wait for no lock once a name has been
    // seen, unless it needs the slow path (a name with "/", a preset channel), which then
    // behaves as the text forms below.
    /// getValueForChannel. Inline, as newEngineValue: the engine's callbacks call them
    /// millions of times a second.
    Q_ALWAYS_INLINE double valueForChannel(const char *channel, double defaultValue = 0.0)
    {
        double value = 0.0;
        if (tryValueForChannel(channel, &value, defaultValue))
            return value;
        return valueForChannelBeyondPlace(channel, defaultValue);
    }
    /// valueForChannel's common case, in place and calling nothing (so that a caller can be
    /// a leaf): a name seen just as often before, read from a widget with plain values or
    /// borne by none (defaultValue). False when the call must go through valueForChannel.
    Q_ALWAYS_INLINE bool tryValueForChannel(const char *channel, double *value, double defaultValue)
    {
        m_engineReader.enter();
        bool found = false;
        if (const EngineNameCache::Line *line = m_engineNames.lineInPlace(channel, engineIndex())) {
            if (line->flags & EngineNameCache::ReaderPlain) {
                *value = line->reader->engineValue(line->flags & EngineNameCache::ReaderSecond);
                found = true;
            } else if (!line->reader) {
                *value = defaultValue;
                found = true;
            }
        }
        m_engineReader.leave();
        return found;
    }
    /// getStringForChannel (the copy of a widget's text shares its data: nothing allocated).
    QString stringForChannel(const char *channel);
    /// setValue(channel, value): an output channel changed.
    void setEngineValue(const char *channel, double value);
    /// The engine found a number in channel that the panel did not write (a chnset of the
    /// orchestra): its widgets take it as they take an output channel's, and a value of the
    /// panel still waiting for the engine on that name gives way to it (Csound holds it
    /// already), as an outvalue's does. Looks the name up in the index, not in the name cache
    /// that follows the callbacks' order.
    void takeWrittenValue(const char *channel, double value);
    /// The same for a text: the channel's widgets take it as they take an output string's.
    void takeWrittenText(const char *channel, const QString &text);
    /// newValue(pair): an outvalue from the orchestra. waits: whether the value also waits in
    /// newValues for the engine's next cycle, as a value from anywhere else does; false where
    /// the engine's Csound has written it into its channel itself (setWithoutWaiting: of the
    /// values set on the name in one cycle, the last is still the one taken).
    Q_ALWAYS_INLINE void newEngineValue(const char *channel, double value, bool waits = true)
    {
        if (!(waits ? tryNewEngineValue<true>(channel, value)
                    : tryNewEngineValue<false>(channel, value)))
            newEngineValueBeyondPlace(channel, value, waits);
    }
    /// newEngineValue's common case, in place and calling nothing: a name seen just as often
    /// before whose one widget has plain values, or that no widget bears. False when the call
    /// must go through newEngineValue (which then does again, the same way, what this one
    /// did).
    template <bool Waits = true>
    Q_ALWAYS_INLINE bool tryNewEngineValue(const char *channel, double value)
    {
        m_engineReader.enter();
        bool placed = false;
        if (EngineNameCache::Line *line = m_engineNames.lineInPlace(channel, engineIndex())) {
            const std::uint8_t flags = line->flags;
            if (flags & EngineNameCache::OutInPlace) {
                if (flags & EngineNameCache::TargetPlain)
                    line->onlyTarget->setEngineValue(value, flags & EngineNameCache::TargetSecond);
                if constexpr (Waits) {
                    placed = newValues.setFromTakerInPlace(*line->pending, value);
                } else {
                    newValues.setWithoutWaiting(*line->pending, value);
                    placed = true;
                }
            }
        }
        m_engineReader.leave();
        return placed;
    }

    // The same operations by name as text: any thread unless said otherwise.
    /// Performance thread: an output control channel changed. A uuid in place of the
    /// channel addresses that one widget.
    void setValue(const QString &channel, double value);
    /// Performance thread: an output string channel changed.
    void setValue(const QString &channel, const QString &value);
    /// Sets a channel from outside and keeps the value for the engine's next cycle (see
    /// WidgetLayout::newValue). waits as in newEngineValue.
    void newValue(const QString &channel, double value, bool waits = true);
    void newValue(const QString &channel, const QString &text);
    /// Every widget on the name (as its channel or second channel) shows value; nothing waits
    /// for the engine. GUI thread.
    void showValue(const QString &name, double value);
    /// Value of the first widget on channel, second channel or uuid, else defaultValue.
    double getValueForChannel(const QString &channel, double defaultValue = 0.0);
    /// Text of the first widget on channel (or uuid), else empty.
    QString getStringForChannel(const QString &channel);
    /// Drops the numeric values the engine has not taken yet (text values stay).
    void flush() { newValues.clear(); }
    /// GUI thread: the preset recall noted off the GUI thread since the last call, if any.
    bool takePendingPreset(bool *byIndex, int *number);

    // Values waiting for the engine. Its per-cycle read only try-locks valuesMutex and
    // stringValuesMutex: a writer holding one keeps the whole batch for a later cycle.
    // newValues itself needs no lock (see PendingNumbers).
    PendingNumbers newValues;
    QHash<QString, QString> newStringValues;
    QMutex valuesMutex;
    QMutex stringValuesMutex;

private:
    // The engine's calls beyond their inline common case (performance thread, see above).
    // outvalue on line's name beyond the common case: false when the name takes the text
    // path (newEngineValueAsText, outside m_engineReader). waits as in newEngineValue.
    bool giveEngineValue(const char *channel, double value, EngineNameCache::Line &line,
                         bool waits);
    void newEngineValueAsText(const char *channel, double value, bool waits);
    double readerValue(const EngineNameCache::Line &line, double defaultValue);
    // newEngineValue and valueForChannel beyond their common case.
    void newEngineValueBeyondPlace(const char *channel, double value, bool waits);
    double valueForChannelBeyondPlace(const char *channel, double defaultValue);

    // The index as the engine's calls see it (under m_engineReader).
    const ChannelIndex &engineIndex() const
    {
        return *m_channelIndex.load(std::memory_order_acquire);
    }

    std::atomic<ChannelIndex *> m_channelIndex{nullptr};
    std::atomic<int> m_indexReaders{0};
    // Held by the engine's calls instead of m_indexReaders (no read-modify-write per call);
    // m_engineNames is theirs alone.
    ReaderFlag m_engineReader;
    EngineNameCache m_engineNames;
    QList<ChannelIndex *> m_retiredIndexes;    // GUI thread
    QList<QPointer<QObject>> m_retiredWidgets; // GUI thread

    QThread *const m_ownerThread; // the panel's, read by a reader that may outlive the panel
    std::function<void(bool, int)> m_recallPreset;
    bool m_heldByStalledReader = false; // GUI thread
    // A preset recall noted off the GUI thread for the next tick: PresetPending, PresetByIndex
    // and the number in the low 32 bits; 0 when none waits.
    static constexpr std::uint64_t PresetPending = std::uint64_t(1) << 33;
    static constexpr std::uint64_t PresetByIndex = std::uint64_t(1) << 32;
    std::atomic<std::uint64_t> m_pendingPreset{0};
};
