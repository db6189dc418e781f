#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

/// The panel's numeric channel values waiting for the engine's next control cycle: one slot
/// per channel name, kept for the panel's life, each with a value and a dirty flag. A value
/// set on a slot is lock-free and allocates nothing; the engine takes the dirty slots once per
/// cycle without scanning the clean ones. The last value set before a cycle wins.
///
/// Slots live in chunks that never move; a name gets its slot on first use (under a short
/// leaf lock that the performance thread only meets for a name no widget bears).
class PendingNumbers
{
public:
    static constexpr int ChunkSize = 256;
    static constexpr int MaxChunks = 1024;
    /// Slots the taking thread raises itself in one cycle that it keeps in a list; more wait
    /// in flags that the next take scans.
    static constexpr std::uint32_t TakerListSize = 2048;

    /// What the engine keeps per slot for the current instance (performance thread only).
    struct EngineCache
    {
        void *channel = nullptr;
        std::uint64_t run = 0;
        int watched = -1; // the channel's number among the engine's watched ones, or -1
    };

    /// One name's slot. Its address never changes: the taking thread may keep it.
    struct Slot
    {
        std::atomic<double> value{0.0};
        // How the taking thread raised it since its last take (Raised); written by that
        // thread alone (clear() aside, which runs while no engine takes).
        std::atomic<std::uint32_t> raised{0};
        std::uint32_t number = 0; // the slot's number (slotFor)
        EngineCache cache;
    };

    PendingNumbers();
    ~PendingNumbers();
    PendingNumbers(const PendingNumbers &) = delete;
    PendingNumbers &operator=(const PendingNumbers &) = delete;

    /// Any thread: the slot of name, made when new; -1 for an empty name or a full store.
    int slotFor(const QString &name);
    /// Any thread: the slot numbered slot (from slotFor), which lives as long as the store.
    Slot *slotAt(int slot);
    /// Any thread, lock-free: value waits on the slot for the engine.
    void set(int slot, double value);
    /// The thread that calls takeAll (Csound's performance thread), between two calls: as
    /// set, without a read-modify-write: the slot goes into that thread's own list.
    void setFromTaker(Slot &slot, double value)
    {
        if (!setFromTakerInPlace(slot, value))
            flagFromTaker(slot);
    }
    /// setFromTaker but for a full list, calling nothing: false when the slot is still to be
    /// raised (its value is set).
    Q_ALWAYS_INLINE bool setFromTakerInPlace(Slot &slot, double value)
    {
        slot.value.store(value, std::memory_order_relaxed);
        if (slot.raised.load(std::memory_order_relaxed) != NotRaised)
            return true; // already waiting since the last take
        const std::uint32_t count = m_takerCount.load(std::memory_order_relaxed);
        if (count >= TakerListSize)
            return false;
        m_takerList[count].store(&slot, std::memory_order_relaxed);
        m_takerCount.store(count + 1, std::memory_order_relaxed);
        slot.raised.store(Listed, std::memory_order_relaxed);
        return true;
    }

    /// Any thread, for a value Csound already holds: the slot takes value and nothing new
    /// waits. A value set on the slot by another thread since the last take
    /// is taken as this one (the last value set wins); otherwise none is.
    Q_ALWAYS_INLINE void setWithoutWaiting(Slot &slot, double value)
    {
        slot.value.store(value, std::memory_order_relaxed);
    }

    // The store seen as a table of names (any thread; these take the leaf lock).
    void insert(const QString &name, double value);
    bool contains(const QString &name) const;
    double value(const QString &name, double defaultValue = 0.0) const;
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    /// Drops every waiting value. Not while an engine takes.
    void clear();

    /// Performance thread: calls take(value, cache, name) for every slot set since the last
    /// call and lowers its flag; name() gives the slot's name in UTF-8 (looked up when
    /// called). Allocates nothing.
    template <typename Take> void takeAll(Take &&take);

private:
    enum Raised : std::uint32_t {
        NotRaised = 0,
        Listed = 1,  // in m_takerList
        Flagged = 2, // the list was full: in its chunk's takerDirty flags
    };

    struct Chunk
    {
        std::array<Slot, ChunkSize> entries;
        std::array<std::atomic<std::uint64_t>, ChunkSize / 64> dirty{};
        // The slots the taking thread flagged when its list was full (Flagged).
        std::array<std::atomic<std::uint64_t>, ChunkSize / 64> takerDirty{};
        std::array<QByteArray, ChunkSize> keys; // written before the slot is handed out
    };

    // setFromTaker with the list full.
    void flagFromTaker(Slot &slot);
    const QByteArray &keyOf(const Slot &slot) const
    {
        const Chunk *chunk = m_chunks[slot.number / ChunkSize].load(std::memory_order_relaxed);
        return chunk->keys[slot.number % ChunkSize];
    }
    // Whether a value waits on the slot at i of chunk (any thread).
    static bool waits(const Chunk &chunk, std::size_t i);
    // The value waiting under name, or null when none waits.
    const std::atomic<double> *waitingValue(const QString &name) const;

    mutable std::mutex m_namesMutex; // m_slots and making chunks
    QHash<QString, int> m_slots;
    std::array<std::atomic<Chunk *>, MaxChunks> m_chunks{};
    std::array<std::atomic<std::uint64_t>, MaxChunks / 64> m_dirtyChunks{};
    std::atomic<bool> m_anyDirty{false};
    // The taking thread's own: the slots it raised in the order it first raised them
    // (followed by TakerAhead spare entries that point to m_spareSlot), and whether any had
    // to be flagged instead.
    static constexpr std::uint32_t TakerAhead = 8;
    Slot m_spareSlot;
    std::unique_ptr<std::atomic<Slot *>[]> m_takerList;
    std::atomic<std::uint32_t> m_takerCount{0};
    std::array<std::atomic<std::uint64_t>, MaxChunks / 64> m_takerDirtyChunks{};
    std::atomic<bool> m_takerFlagged{false};
};

template <typename Take> void PendingNumbers::takeAll(Take &&take)
{
    // The others' values first, leaving the slots the taker raised as well to its own passes
    // below, so that a slot raised by both is taken once, with the last value set.
    if (m_anyDirty.load(std::memory_order_relaxed) && m_anyDirty.exchange(false)) {
        for (std::size_t word = 0; word < m_dirtyChunks.size(); ++word) {
            if (!m_dirtyChunks[word].load(std::memory_order_relaxed))
                continue;
            std::uint64_t chunks = m_dirtyChunks[word].exchange(0, std::memory_order_acquire);
            while (chunks) {
                const int bit = __builtin_ctzll(chunks);
                chunks &= chunks - 1;
                Chunk *chunk =
                    m_chunks[word * 64 + std::size_t(bit)].load(std::memory_order_acquire);
                if (!chunk)
                    continue;
                for (std::size_t part = 0; part < chunk->dirty.size(); ++part) {
                    if (!chunk->dirty[part].load(std::memory_order_relaxed))
                        continue;
                    std::uint64_t waiting =
                        chunk->dirty[part].exchange(0, std::memory_order_acquire);
                    while (waiting) {
                        const std::size_t i = part * 64 + std::size_t(__builtin_ctzll(waiting));
                        waiting &= waiting - 1;
                        Slot &slot = chunk->entries[i];
                        if (slot.raised.load(std::memory_order_relaxed) == NotRaised)
                            take(slot.value.load(std::memory_order_relaxed), slot.cache,
                                 [&]() -> const QByteArray & { return chunk->keys[i]; });
                    }
                }
            }
        }
    }
    // The taker's list, in the order its slots were first raised.
    const std::uint32_t listed = m_takerCount.load(std::memory_order_relaxed);
    if (listed) {
        m_takerCount.store(0, std::memory_order_relaxed);
        std::atomic<Slot *> *const list = m_takerList.get();
        for (std::uint32_t n = 0; n < listed; ++n) {
            // Fetched ahead: the slots, and for the slots fetched earlier the engine's
            // channels that the take writes (past the cycle's end the list holds older slots
            // or the spare, whose channel is null: a prefetch never faults).
            __builtin_prefetch(list[n + TakerAhead].load(std::memory_order_relaxed), 1);
            __builtin_prefetch(
                list[n + TakerAhead / 2].load(std::memory_order_relaxed)->cache.channel, 1);
            Slot &slot = *list[n].load(std::memory_order_relaxed);
            slot.raised.store(NotRaised, std::memory_order_relaxed);
            take(slot.value.load(std::memory_order_relaxed), slot.cache,
                 [&]() -> const QByteArray & { return keyOf(slot); });
        }
    }
    // And those it flagged once its list was full.
    if (m_takerFlagged.load(std::memory_order_relaxed)) {
        m_takerFlagged.store(false, std::memory_order_relaxed);
        for (std::size_t word = 0; word < m_takerDirtyChunks.size(); ++word) {
            std::uint64_t chunks = m_takerDirtyChunks[word].load(std::memory_order_relaxed);
            if (!chunks)
                continue;
            m_takerDirtyChunks[word].store(0, std::memory_order_relaxed);
            while (chunks) {
                const int bit = __builtin_ctzll(chunks);
                chunks &= chunks - 1;
                Chunk *chunk =
                    m_chunks[word * 64 + std::size_t(bit)].load(std::memory_order_acquire);
                for (std::size_t part = 0; part < chunk->takerDirty.size(); ++part) {
                    std::uint64_t waiting = chunk->takerDirty[part].load(std::memory_order_relaxed);
                    if (!waiting)
                        continue;
                    chunk->takerDirty[part].store(0, std::memory_order_relaxed);
                    while (waiting) {
                        const std::size_t i = part * 64 + std::size_t(__builtin_ctzll(waiting));
                        waiting &= waiting - 1;
                        Slot &slot = chunk->entries[i];
                        slot.raised.store(NotRaised, std::memory_order_relaxed);
                        take(slot.value.load(std::memory_order_relaxed), slot.cache,
                             [&]() -> const QByteArray & { return chunk->keys[i]; });
                    }
                }
            }
        }
    }
}
