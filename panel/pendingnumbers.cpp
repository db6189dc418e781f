#include "pendingnumbers.h"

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
    const int slot = int(m_slots.size());
    const int chunkNumber = slot / ChunkSize;
    if (chunkNumber >= MaxChunks)
        return -1;
    Chunk *chunk = m_chunks[std::size_t(chunkNumber)].load(std::memory_order_relaxed);
    if (!chunk) {
        chunk = new Chunk;
        m_chunks[std::size_t(chunkNumber)].store(chunk, std::memory_order_release);
    }
    chunk->keys[std::size_t(slot % ChunkSize)] = name.toUtf8();
    m_slots.insert(name, slot);
    return slot;
}

void PendingNumbers::set(int slot, double value)
{
    if (slot < 0)
        return;
    Chunk *chunk = m_chunks[std::size_t(slot / ChunkSize)].load(std::memory_order_acquire);
    const std::size_t i = std::size_t(slot % ChunkSize);
    chunk->values[i].store(value, std::memory_order_relaxed);
    chunk->dirty[i / 64].fetch_or(std::uint64_t(1) << (i % 64), std::memory_order_release);
    const std::size_t chunkNumber = std::size_t(slot / ChunkSize);
    m_dirtyChunks[chunkNumber / 64].fetch_or(std::uint64_t(1) << (chunkNumber % 64),
                                             std::memory_order_release);
    m_anyDirty.store(true);
}

void PendingNumbers::insert(const QString &name, double value)
{
    set(slotFor(name), value);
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
    const std::uint64_t flags = chunk->dirty[i / 64].load() | chunk->takerDirty[i / 64].load();
    if (!((flags >> (i % 64)) & 1u))
        return nullptr;
    return &chunk->values[i];
}

bool PendingNumbers::contains(const QString &name) const
{
    return waitingValue(name) != nullptr;
}

double PendingNumbers::value(const QString &name, double defaultValue) const
{
    const std::atomic<double> *waiting = waitingValue(name);
    return waiting ? waiting->load() : defaultValue;
}

qsizetype PendingNumbers::size() const
{
    qsizetype count = 0;
    for (const std::atomic<Chunk *> &chunk : m_chunks) {
        const Chunk *c = chunk.load(std::memory_order_acquire);
        if (!c)
            break; // chunks are made in order
        for (std::size_t part = 0; part < c->dirty.size(); ++part)
            count += __builtin_popcountll(c->dirty[part].load() | c->takerDirty[part].load());
    }
    return count;
}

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
    }
}
