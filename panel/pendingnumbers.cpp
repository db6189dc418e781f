/*
 * Names map to dense slot numbers under a mutex; after that, values travel through atomics in
 * chunks that stay where they were allocated. A set from another thread stores the value, then
 * raises flags from the slot outward to the whole store, and takeAll lowers them from the outside
 * in. The taking thread marks its own slots in a list, or in separate flags once that is full.
 * Lookups by name check both kinds of mark.
 */
#include "pendingnumbers.h"

PendingNumbers::PendingNumbers()
    : m_takerList(new std::atomic<Slot *>[TakerListSize + TakerAhead])
{
    // takeAll reads up to eight entries past the last listed slot and dereferences the one four
    // ahead, so no entry may be null, even before the first set.
    for (std::uint32_t n = 0; n < TakerListSize + TakerAhead; ++n)
        m_takerList[n].store(&m_spareSlot, std::memory_order_relaxed);
}

PendingNumbers::~PendingNumbers()
{
    for (std::atomic<Chunk *> &chunk : m_chunks)
        delete chunk.load();
}

int PendingNumbers::slotFor(const QString &name)
{
    if (name.isEmpty())
        return -1;
    std::lock_guard<std::mutex> lock(m_namesMutex);
    const auto found = m_slots.constFind(name);
    if (found != m_slots.constEnd())
        return found.value();
    // Names are never removed, so the map's size is the next free number: with 299 names stored, a
    // new one gets slot 299, entry 43 of chunk 1.
    const int slot = int(m_slots.size());
    const int chunkNumber = slot / ChunkSize;
    if (chunkNumber >= MaxChunks)
        return -1;
    Chunk *chunk = m_chunks[std::size_t(chunkNumber)].load(std::memory_order_relaxed);
    if (!chunk) {
        chunk = new Chunk;
        for (std::size_t i = 0; i < chunk->entries.size(); ++i)
            chunk->entries[i].number = std::uint32_t(chunkNumber * ChunkSize) + std::uint32_t(i);
        // Release pairs with the acquire loads elsewhere: a thread that sees the pointer also sees
        // the numbers filled in above.
        m_chunks[std::size_t(chunkNumber)].store(chunk, std::memory_order_release);
    }
    chunk->keys[std::size_t(slot % ChunkSize)] = name.toUtf8();
    m_slots.insert(name, slot);
    return slot;
}

PendingNumbers::Slot *PendingNumbers::slotAt(int slot)
{
    if (slot < 0 || slot >= MaxChunks * ChunkSize)
        return nullptr;
    Chunk *chunk = m_chunks[std::size_t(slot / ChunkSize)].load(std::memory_order_acquire);
    return chunk ? &chunk->entries[std::size_t(slot % ChunkSize)] : nullptr;
}

void PendingNumbers::set(int slot, double value)
{
    if (slot < 0)
        return;
    Chunk *chunk = m_chunks[std::size_t(slot / ChunkSize)].load(std::memory_order_acquire);
    const std::size_t i = std::size_t(slot % ChunkSize);
    chunk->entries[i].value.store(value, std::memory_order_relaxed);
    // Release, after the value: a take that acquires this bit reads this value or a later one.
    // Slot 300 is bit 44 of word 0 in chunk 1.
    chunk->dirty[i / 64].fetch_or(std::uint64_t(1) << (i % 64), std::memory_order_release);
    const std::size_t chunkNumber = std::size_t(slot / ChunkSize);
    m_dirtyChunks[chunkNumber / 64].fetch_or(std::uint64_t(1) << (chunkNumber % 64),
                                             std::memory_order_release);
    // Raised last, because takeAll skips all the flags below while this is false.
    m_anyDirty.store(true);
}

void PendingNumbers::flagFromTaker(Slot &slot)
{
    // Plain loads and stores: only the taking thread raises or lowers these flags.
    const std::size_t chunkNumber = slot.number / ChunkSize;
    const std::size_t i = slot.number % ChunkSize;
    Chunk *chunk = m_chunks[chunkNumber].load(std::memory_order_relaxed);
    std::atomic<std::uint64_t> &word = chunk->takerDirty[i / 64];
    word.store(word.load(std::memory_order_relaxed) | std::uint64_t(1) << (i % 64),
               std::memory_order_relaxed);
    std::atomic<std::uint64_t> &chunks = m_takerDirtyChunks[chunkNumber / 64];
    chunks.store(chunks.load(std::memory_order_relaxed) | std::uint64_t(1) << (chunkNumber % 64),
                 std::memory_order_relaxed);
    // Until takeAll lowers this, further sets from the taking thread only replace the value.
    slot.raised.store(Flagged, std::memory_order_relaxed);
    m_takerFlagged.store(true, std::memory_order_relaxed);
}

void PendingNumbers::insert(const QString &name, double value)
{
    set(slotFor(name), value);
}

bool PendingNumbers::waits(const Chunk &chunk, std::size_t i)
{
    return ((chunk.dirty[i / 64].load() >> (i % 64)) & 1u)
           || chunk.entries[i].raised.load() != NotRaised;
}

const std::atomic<double> *PendingNumbers::waitingValue(const QString &name) const
{
    int slot = -1;
    {
        std::lock_guard<std::mutex> lock(m_namesMutex);
        slot = m_slots.value(name, -1);
    }
    if (slot < 0)
        return nullptr;
    const Chunk *chunk = m_chunks[std::size_t(slot / ChunkSize)].load(std::memory_order_acquire);
    const std::size_t i = std::size_t(slot % ChunkSize);
    return waits(*chunk, i) ? &chunk->entries[i].value : nullptr;
}

bool PendingNumbers::contains(const QString &name) const
{
    return waitingValue(name) != nullptr;
}

double PendingNumbers::value(const QString &name, double defaultValue) const
{
    const std::atomic<double> *waiting = waitingValue(name);
    // If the slot is taken between the check and this load, the result is still the slot's stored
    // value, not the default.
    return waiting ? waiting->load() : defaultValue;
}

qsizetype PendingNumbers::size() const
{
    qsizetype count = 0;
    for (const std::atomic<Chunk *> &chunk : m_chunks) {
        const Chunk *c = chunk.load(std::memory_order_acquire);
        if (!c)
            break; // chunks are made in order
        for (std::size_t i = 0; i < c->entries.size(); ++i)
            count += waits(*c, i) ? 1 : 0;
    }
    return count;
}

// Only the marks go: names, slot numbers and stored values stay, so numbers already handed out
// remain usable.
void PendingNumbers::clear()
{
    for (std::atomic<Chunk *> &chunk : m_chunks) {
        Chunk *c = chunk.load(std::memory_order_acquire);
        if (!c)
            break;
        for (std::atomic<std::uint64_t> &word : c->dirty)
            word.store(0);
        for (std::atomic<std::uint64_t> &word : c->takerDirty)
            word.store(0);
        // Goes together with zeroing m_takerCount: a slot left raised but in no list would never
        // be listed again.
        for (Slot &slot : c->entries)
            slot.raised.store(NotRaised);
    }
    for (std::atomic<std::uint64_t> &word : m_takerDirtyChunks)
        word.store(0);
    m_takerCount.store(0);
    m_takerFlagged.store(false);
}
