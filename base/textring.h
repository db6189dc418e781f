#pragma once

#include "base/spscring.h"
#include "base/utf8.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

/// Messages from one producer thread to one consumer thread, in fixed pieces: the producer
/// copies a message in whole (over as many pieces as it needs) or not at all, without
/// waiting or allocating; the consumer takes the messages back in order. A message that does
/// not fit is dropped and counted. Exactly one thread writes at a time and one reads.
template <std::size_t PieceBytes, std::size_t Pieces> class TextRing
{
public:
    /// Producer thread: copies the message in; false (nothing written, one drop counted)
    /// when the ring lacks the room.
    bool tryWrite(const char *text, std::size_t length)
    {
        const std::size_t needed = std::max<std::size_t>(1, (length + PieceText - 1) / PieceText);
        if (needed > m_ring.writeSpace()) {
            countDropped();
            return false;
        }
        for (std::size_t i = 0; i < needed; ++i) {
            Piece &piece = m_ring.freeSlot(i);
            const std::size_t offset = i * PieceText;
            piece.length = static_cast<unsigned short>(std::min(PieceText, length - offset));
            piece.last = i + 1 == needed;
            std::memcpy(piece.text, text + offset, piece.length);
        }
        m_ring.publish(needed);
        return true;
    }

    /// Consumer thread: moves the oldest whole message into message (replacing its
    /// contents); false when none waits.
    bool tryRead(QByteArray &message)
    {
        message.clear();
        const std::size_t available = m_ring.readAvailable();
        std::size_t count = 0;
        while (count < available && !m_ring.item(count).last)
            ++count;
        if (count == available)
            return false; // the producer publishes a message whole: nothing waits
        ++count;
        for (std::size_t i = 0; i < count; ++i) {
            const Piece &piece = m_ring.item(i);
            message.append(piece.text, piece.length);
        }
        m_ring.release(count);
        return true;
    }

    /// Any thread: counts a message dropped by its writer (one that could not write now).
    void countDropped() { m_dropped.fetch_add(1, std::memory_order_relaxed); }
    /// Any thread: the messages dropped since the last call.
    int takeDropped() { return m_dropped.exchange(0, std::memory_order_relaxed); }

private:
    struct Piece
    {
        unsigned short length = 0;
        bool last = false;
        char text[PieceBytes - 4] = {};
    };
    static constexpr std::size_t PieceText = PieceBytes - 4;
    static_assert(PieceBytes > 4 && PieceBytes - 4 <= 0xffff, "a piece's length fits its field");

    SpscRing<Piece, Pieces> m_ring;
    std::atomic<int> m_dropped{0};
};
