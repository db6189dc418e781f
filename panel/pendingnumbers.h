#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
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

    /// What the engine keeps per slot for the current instance (performance thread only).
    struct EngineCache
    {
        void *channel = nullptr;
        std::uint64_t run = 0;
    };

    PendingNumbers() = default;
    ~PendingNumbers();
    PendingNumbers(const PendingNumbers &) = delete;
    PendingNumbers &operator=(const PendingNumbers &) = delete;

    /// Any thread: the slot of name, made when new; -1 for an empty name or a full store.
    int slotFor(const QString &name);
    /// Any thread, lock-free: value waits on the slot for the engine.
    void set(int slot, double value);
    /// The thread that calls takeAll (Csound's performance thread), between two calls: as
    /// set, without a read-modify-write (its own flags, which only it takes).
    void setFromTaker(int slot, double value)
    {
        if (slot < 0)
            return;
        const std::size_t chunkNumber = std::size_t(slot / ChunkSize);
        Chunk *chunk = m_chunks[chunkNumber].load(std::memory_order_acquire);
        const std::size_t i = std::size_t(slot % ChunkSize);
        chunk->values[i].store(value, std::memory_order_relaxed);
        // Plain loads and stores: only this thread raises or lowers these flags.
        std::atomic<std::uint64_t> &word = chunk->takerDirty[i / 64];
        word.store(word.load(std::memory_order_relaxed) | std::uint64_t(1) << (i % 64),
                   std::memory_order_relaxed);
        std::atomic<std::uint64_t> &chunks = m_takerDirtyChunks[chunkNumber / 64];
        chunks.store(chunks.load(std::memory_order_relaxed)
                         | std::uint64_t(1) << (chunkNumber % 64),
                     std::memory_order_relaxed);
        m_takerAnyDirty.store(true, std::memory_order_relaxed);
    }

    // The store seen as a table of names (any thread; these take the leaf lock).
    void insert(const QString &name, double value);
    bool contains(const QString &name) const;
    double value(const QString &name, double defaultValue = 0.0) const;
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    /// Drops every waiting value.
    void clear();

    /// Performance thread: calls take(key, value, cache) for every slot set since the last
    /// call (key is the name in UTF-8) and lowers its flag. Allocates nothing.
    template<typename Take> void takeAll(Take &&take);

private:
    struct Chunk
    {
        std::array<std::atomic<double>, ChunkSize> values{};
        std::array<std::atomic<std::uint64_t>, ChunkSize / 64> dirty{};
        // Raised by setFromTaker only: written by the taking thread alone (clear() aside,
        // which runs while no engine takes).
        std::array<std::atomic<std::uint64_t>, ChunkSize / 64> takerDirty{};
        std::array<QByteArray, ChunkSize> keys; // written before the slot is handed out
        std::array<EngineCache, ChunkSize> caches;
    };

    // The value waiting under name, or null when none waits.
    const std::atomic<double> *waitingValue(const QString &name) const;

    mutable std::mutex m_namesMutex; // m_slots and making chunks
    QHash<QString, int> m_slots;
    std::array<std::atomic<Chunk *>, MaxChunks> m_chunks{};
    std::array<std::atomic<std::uint64_t>, MaxChunks / 64> m_dirtyChunks{};
    std::atomic<bool> m_anyDirty{false};
    std::array<std::atomic<std::uint64_t>, MaxChunks / 64> m_takerDirtyChunks{};
    std::atomic<bool> m_takerAnyDirty{false};
};

template<typename Take> void PendingNumbers::takeAll(Take &&take)
{
    // The taker's own flags and the others' together, so that a slot raised by both is
    // taken once, with the last value set.
    const bool taker = m_takerAnyDirty.load(std::memory_order_relaxed);
    const bool others = m_anyDirty.load(std::memory_order_relaxed) && m_anyDirty.exchange(false);
    if (!taker && !others)
        return;
    if (taker)
        m_takerAnyDirty.store(false, std::memory_order_relaxed);
    // The taker's flags are read and lowered with plain loads and stores (only this thread
    // writes them); the others' with an exchange, and only where one is raised.
    const auto takeWord = [](std::atomic<std::uint64_t> &shared,
                             std::atomic<std::uint64_t> &own) {
        std::uint64_t bits = own.load(std::memory_order_relaxed);
        if (bits)
            own.store(0, std::memory_order_relaxed);
        if (shared.load(std::memory_order_relaxed))
            bits |= shared.exchange(0, std::memory_order_acquire);
        return bits;
    };
    for (std::size_t word = 0; word < m_dirtyChunks.size(); ++word) {
        std::uint64_t chunks = takeWord(m_dirtyChunks[word], m_takerDirtyChunks[word]);
        while (chunks) {
            const int bit = __builtin_ctzll(chunks);
            chunks &= chunks - 1;
            Chunk *chunk = m_chunks[word * 64 + std::size_t(bit)].load(std::memory_order_acquire);
            if (!chunk)
                continue;
            for (std::size_t part = 0; part < chunk->dirty.size(); ++part) {
                std::uint64_t waiting = takeWord(chunk->dirty[part], chunk->takerDirty[part]);
                while (waiting) {
                    const std::size_t i = part * 64 + std::size_t(__builtin_ctzll(waiting));
                    waiting &= waiting - 1;
                    take(chunk->keys[i], chunk->values[i].load(std::memory_order_relaxed),
                         chunk->caches[i]);
                }
            }
        }
    }
}
