#pragma once

#include "panel/channelindex.h"
#include "panel/pendingnumbers.h"
#include "widgets/vornwidget.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

/// Csound's performance thread's memory of the channel names it has looked up: Csound hands
/// the channel callbacks the same name pointer on every call of an opcode, so a line keyed
/// by that pointer finds the name's index entry without hashing the name. A line holds the
/// name's bytes too and is used only when they still match (an opcode's name buffer may be
/// reused for another name), and only for the index it was made for.
///
/// A line is one cache line holding all that an invalue or outvalue on a plain name needs;
/// the rest of what it keeps (the index entry, the bytes of a long name) lies apart.
///
/// One thread only (the panel's engine), under the panel's engine reader flag. Allocates
/// nothing after construction.
class EngineNameCache
{
public:
    static constexpr std::size_t LineBytes = 64; // names up to 63 bytes are kept
    static constexpr std::size_t HeadWords = 2;  // name bytes kept in the line itself, / 8

    /// What a line says of its widgets (Line::flags).
    enum Flag : std::uint8_t {
        ReaderSecond = 1,  // the reader answers with its second value
        ReaderPlain = 2,   // the reader has plain values (VornWidget::hasPlainValues)
        TargetSecond = 4,  // the only target takes the second value
        TargetPlain = 8,   // the only target has plain values
        PendingAsked = 16, // pending is looked up (null: the name takes the text path)
        NoTargets = 32,    // an outvalue on the name reaches no widget
        InHead = 64,       // the name's bytes lie in head, and the words holdsInHead reads
                           // at pointer lie in pointer's memory page
        OutInPlace = 128,  // pending is known, and the only target has plain values or there
                           // is none: an outvalue on the name is served in place
    };

    struct alignas(64) Line
    {
        const char *pointer = nullptr;
        // The entry's reader (invalue), kept here so that the entry is not read.
        VornWidget *reader = nullptr;
        // The only widget an outvalue on the name reaches, when there is exactly one (the
        // common case): kept here so that the index's target list is not read.
        VornWidget *onlyTarget = nullptr;
        // The line of the call that followed this one last time: Csound calls an
        // instrument's opcodes in the same order every cycle, so the lines and widgets of the
        // next calls can be fetched into the cache while this one runs.
        Line *next = nullptr;
        // Where an outvalue on the name waits for the engine's next cycle, once asked
        // (PendingAsked).
        PendingNumbers::Slot *pending = nullptr;
        // The low half of the index's generation: indexes are built on panel edits, so one
        // 2^32 builds older is never met.
        std::uint32_t generation = 0;
        std::uint8_t length = 0;
        std::uint8_t flags = 0;
        // For an InHead name: the shift that drops the bytes past its zero from the last
        // word holdsInHead compares (lastWordShift).
        std::uint8_t lastShift = 0;
        // The name's first bytes with its terminating zero, zeros after it (the rest of a
        // longer name is in the line's far part).
        std::uint64_t head[HeadWords] = {};
        static constexpr std::size_t HeadBytes = sizeof head;
    };

    EngineNameCache();

    /// The line of name for index: found by pointer and checked, or made from a lookup in
    /// index. A name too long to keep is looked up each time into a spare line, valid until
    /// the next call.
    Q_ALWAYS_INLINE Line &lineFor(const char *name, const ChannelIndex &index)
    {
        if (Line *line = lineInPlace(name, index))
            return *line;
        return lineAfterMiss(name, index);
    }
    /// lineFor's common case, in place and calling nothing: the line that followed the last
    /// call's line last time, when it is name's line for index and name's bytes all lie in
    /// it; null otherwise (lineFor then finds or makes the line).
    Q_ALWAYS_INLINE Line *lineInPlace(const char *name, const ChannelIndex &index)
    {
        Line *next = m_last->next;
        if (next && next->pointer == name && next->generation == std::uint32_t(index.generation())
            && (next->flags & InHead) && holdsInHead(*next, name)) {
            m_last = next;
            fetchAfter(*next);
            return next;
        }
        return nullptr;
    }
    /// The index entry of a line lineFor returned (null for a name no widget bears).
    const ChannelIndex::Entry *entry(const Line &line) const { return farOf(line).entry; }

private:
    static constexpr std::size_t LineCount = 2048; // a power of two
    static constexpr int Probes = 4;

    struct Far
    {
        const ChannelIndex::Entry *entry = nullptr;
        // Bytes HeadBytes.. of a longer name, zeros after its end.
        std::uint64_t tail[(LineBytes - Line::HeadBytes) / 8] = {};
    };

    static std::size_t homeOf(const char *name)
    {
        return std::size_t(
            (std::uint64_t(reinterpret_cast<std::uintptr_t>(name)) * 0x9E3779B97F4A7C15ull) >> 40);
    }
    const Far &farOf(const Line &line) const
    {
        return &line == &m_spare ? m_spareFar : m_far[std::size_t(&line - m_lines.get())];
    }
    // lineFor beyond its common case: a name on the chain whose bytes do not all lie in its
    // line, a line found by the hash, a line made.
    Line &lineAfterMiss(const char *name, const ChannelIndex &index);
    // Links line after the previous call's line, and fetches what the calls after it read.
    void follow(Line &line)
    {
        if (m_last->next != &line && m_last != &line)
            m_last->next = &line;
        m_last = &line;
        fetchAfter(line);
    }
    // Fetches what the next call reads beyond its line: the name and the widget (the line
    // itself is read here; an outvalue only stores into its slot). Only a hint: a stale link
    // costs a wasted fetch, never a wrong answer.
    Q_ALWAYS_INLINE static void fetchAfter(const Line &line)
    {
        if (const Line *next = line.next) {
            __builtin_prefetch(next->pointer);
            // The widget an outvalue writes, else the one an invalue reads (most often the
            // same).
            if (const VornWidget *widget = next->onlyTarget ? next->onlyTarget : next->reader)
                __builtin_prefetch(widget->engineValuesAddress());
        }
    }
    // Whether name is the name kept in line at: its bytes up to and with the terminating
    // zero.
    Q_ALWAYS_INLINE bool holds(std::size_t at, const char *name) const
    {
        const Line &line = m_lines[at];
        const std::size_t count = std::size_t(line.length) + 1;
        // The compiler is not to reason about the array a name given as a literal lies in:
        // the words read past its end are meant (see sameBytes).
        asm("" : "+r"(name));
        if (count <= Line::HeadBytes)
            return sameBytes(name, line.head, count);
        return sameBytes(name, line.head, Line::HeadBytes)
               && sameBytes(name + Line::HeadBytes, m_far[at].tail, count - Line::HeadBytes);
    }
    // holds for an InHead line whose pointer is name.
    static bool holdsInHead(const Line &line, const char *name);
    // Line::lastShift for a name of count bytes with its zero (1 to HeadBytes).
    static std::uint8_t lastWordShift(std::size_t count)
    {
        return std::uint8_t(64 - 8 * ((count - 1) % 8 + 1));
    }
    static bool sameBytes(const char *name, const std::uint64_t *kept, std::size_t count);
    Line &makeLine(const char *name, const ChannelIndex &index, std::size_t home);

    std::unique_ptr<Line[]> m_lines;
    std::unique_ptr<Far[]> m_far; // index for index with m_lines
    Line m_spare;
    Far m_spareFar;
    Line *m_last = &m_spare; // the line of the last call
};

namespace enginenamecache_detail {

// Whether count bytes at bytes lie in one memory page (the smallest page of the platforms we
// run on).
inline bool inOnePage(const char *bytes, std::size_t count)
{
    constexpr std::uintptr_t pageBytes = 4096;
    return (reinterpret_cast<std::uintptr_t>(bytes) & (pageBytes - 1)) <= pageBytes - count;
}

// Loads the 8 bytes at bytes into word when they lie in one memory page (and so can be read
// whatever the string's length); false otherwise. The bytes after a string's end are read
// but never decide a comparison (see sameBytes): the sanitizers are told not to check them.

__attribute__((no_sanitize("address", "thread"))) inline bool loadWord(const char *bytes,
                                                                       std::uint64_t *word)
{
    if (!inOnePage(bytes, 8))
        return false;
    std::memcpy(word, bytes, 8);
    return true;
}

// The 8 bytes at bytes, known to lie in one page (the bytes after a string's end are read as
// in loadWord).
__attribute__((no_sanitize("address", "thread"))) inline std::uint64_t
loadWordInPage(const char *bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// The bits of a word's first count (1 to 8) bytes in memory order.
inline std::uint64_t firstBytesMask(std::size_t count)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return ~std::uint64_t(0) >> (64 - 8 * count);
#else
    return ~std::uint64_t(0) << (64 - 8 * count);
#endif
}

} // namespace enginenamecache_detail

// Word by word: kept holds a zero-terminated name whose terminating zero is byte count - 1
// and zeros after it. A word read from name may run past name's end (never past its page),
// but only the first count bytes are compared, and the comparison fails at name's end if it
// is shorter (its zero against a kept non-zero byte); so a longer kept name never matches a
// shorter one, and equal words mean equal names.
Q_ALWAYS_INLINE bool EngineNameCache::sameBytes(const char *name, const std::uint64_t *kept,
                                                std::size_t count)
{
    for (std::size_t at = 0; at < count; at += 8) {
        const std::size_t left = count - at;
        const std::uint64_t mask = enginenamecache_detail::firstBytesMask(left < 8 ? left : 8);
        std::uint64_t word = 0;
        if (!enginenamecache_detail::loadWord(name + at, &word)) {
            // Near the end of a page: byte by byte, stopping at the first difference, so
            // nothing past the end of a shorter name is read.
            const auto *keptBytes = reinterpret_cast<const unsigned char *>(kept);
            for (std::size_t i = at; i < count; ++i) {
                if (static_cast<unsigned char>(name[i]) != keptBytes[i])
                    return false;
            }
            return true;
        }
        if ((word ^ kept[at / 8]) & mask)
            return false;
    }
    return true;
}

// sameBytes on the head alone, for an InHead line: one word or two, read at name, which is
// the line's pointer, so that they lie in its page.
Q_ALWAYS_INLINE bool EngineNameCache::holdsInHead(const Line &line, const char *name)
{
    // As in holds: the words read past a literal's end are meant.
    asm("" : "+r"(name));
    const auto differ = [&line](std::uint64_t word, std::uint64_t kept) {
    // Only the name's bytes count: those past its zero are shifted out.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return ((word ^ kept) << line.lastShift) != 0;
#else
        return ((word ^ kept) >> line.lastShift) != 0;
#endif
    };
    const std::uint64_t first = enginenamecache_detail::loadWordInPage(name);
    if (line.length < 8)
        return !differ(first, line.head[0]);
    return first == line.head[0]
           && !differ(enginenamecache_detail::loadWordInPage(name + 8), line.head[1]);
}
