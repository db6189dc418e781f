#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/// A fixed-capacity single-producer/single-consumer ring: exactly one thread pushes and
/// exactly one thread pops, neither waits, nothing is allocated after construction. The
/// ring holds up to Capacity items (a power of two). A full ring refuses a push: the caller
/// drops (and may count) the item.
///
/// Items stay in their slots: a producer may fill a slot in place (slotToWrite, then
/// publish) and a consumer may read or empty it in place (slotToRead, then release), which
/// lets a slot hold a container that is swapped in and cleared out rather than copied.
template <typename T, std::size_t Capacity> class SpscRing
{
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0,
                  "the capacity of a ring is a power of two");

public:
    static constexpr std::size_t capacity() { return Capacity; }

    /// Producer thread: copies item in; false (and nothing written) when the ring is full.
    bool tryPush(const T &item)
    {
        T *slot = slotToWrite();
        if (!slot)
            return false;
        *slot = item;
        publish();
        return true;
    }

    /// Consumer thread: moves the oldest item out; false when the ring is empty.
    bool tryPop(T &item)
    {
        T *slot = slotToRead();
        if (!slot)
            return false;
        item = *slot;
        release();
        return true;
    }

    /// Producer thread: the free slot the next push fills, or null when the ring is full.
    T *slotToWrite() { return writeSpace() > 0 ? &m_items[head() % Capacity] : nullptr; }
    /// Producer thread: the i-th free slot from the next one; i below writeSpace().
    T &freeSlot(std::size_t i) { return m_items[(head() + i) % Capacity]; }
    /// Producer thread: hands the next count filled slots to the consumer.
    void publish(std::size_t count = 1) { m_head.store(head() + count, std::memory_order_release); }
    /// Producer thread: how many items a push may still add.
    std::size_t writeSpace() const
    {
        return Capacity - (head() - m_tail.load(std::memory_order_acquire));
    }

    /// Consumer thread: the oldest item, or null when the ring is empty.
    T *slotToRead() { return readAvailable() > 0 ? &m_items[tail() % Capacity] : nullptr; }
    /// Consumer thread: the i-th item from the oldest; i below readAvailable().
    const T &item(std::size_t i) const { return m_items[(tail() + i) % Capacity]; }
    /// Consumer thread: gives the oldest count slots back to the producer.
    void release(std::size_t count = 1) { m_tail.store(tail() + count, std::memory_order_release); }
    /// Consumer thread: how many items wait.
    std::size_t readAvailable() const { return m_head.load(std::memory_order_acquire) - tail(); }

    /// Empties the ring. Only while neither thread uses it (before a run starts).
    void reset()
    {
        m_head.store(0, std::memory_order_relaxed);
        m_tail.store(0, std::memory_order_relaxed);
    }

private:
    std::size_t head() const { return m_head.load(std::memory_order_relaxed); }
    std::size_t tail() const { return m_tail.load(std::memory_order_relaxed); }

    std::array<T, Capacity> m_items{};
    std::atomic<std::size_t> m_head{0}; // written by the producer only
    std::atomic<std::size_t> m_tail{0}; // written by the consumer only
};
