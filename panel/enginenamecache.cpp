/*
 * Finds or makes the line for a channel name once lineInPlace has failed. lineAfterMiss tries the
 * line linked from the previous call, then the hashed probe sequence, and last has makeLine fill a
 * line from the index. Each way ends in follow, which links the line after the previous one, so a
 * repeated call order is found without hashing. Lines of an older index are not cleared: their
 * generation no longer matches, and makeLine may reuse them.
 */
#include "enginenamecache.h"

#include "widgets/vornwidget.h"

#include <cstring>

static_assert(sizeof(EngineNameCache::Line) == 64, "a line is one cache line");

EngineNameCache::EngineNameCache()
    : m_lines(new Line[LineCount])
    , m_far(new Far[LineCount])
{}

EngineNameCache::Line &EngineNameCache::lineAfterMiss(const char *name, const ChannelIndex &index)
{
    const std::uint32_t generation = std::uint32_t(index.generation());
    if (Line *next = m_last->next) {
        // Names that lineInPlace refuses, such as one of 16 bytes or more, still hit here through
        // holds. The pointer test must come first: next may be m_spare, which is outside m_lines,
        // and its null pointer stops the subtraction.
        if (next->pointer == name && next->generation == generation
            && holds(std::size_t(next - m_lines.get()), name)) {
            follow(*next);
            return *next;
        }
    }
    const std::size_t home = homeOf(name);
    for (int probe = 0; probe < Probes; ++probe) {
        const std::size_t at = (home + std::size_t(probe)) & (LineCount - 1);
        Line &line = m_lines[at];
        if (line.pointer == name && line.generation == generation && holds(at, name)) {
            follow(line);
            return line;
        }
    }
    Line &made = makeLine(name, index, home);
    follow(made);
    return made;
}

EngineNameCache::Line &EngineNameCache::makeLine(const char *name, const ChannelIndex &index,
                                                 std::size_t home)
{
    const std::uint32_t generation = std::uint32_t(index.generation());
    // The first line of the probe sequence that is free or belongs to an older index, else
    // the home line (its name is looked up again when it comes back).
    std::size_t at = home & (LineCount - 1);
    for (int probe = 0; probe < Probes; ++probe) {
        const std::size_t candidate = (home + std::size_t(probe)) & (LineCount - 1);
        if (m_lines[candidate].pointer == nullptr || m_lines[candidate].generation != generation) {
            at = candidate;
            break;
        }
    }
    const std::size_t length = std::strlen(name);
    const bool kept = length < LineBytes;
    Line &line = kept ? m_lines[at] : m_spare;
    Far &far = kept ? m_far[at] : m_spareFar;
    // The reset also drops next and pending, so both are learned again, and leaves the zeros that
    // must follow a shorter name.
    line = Line();
    far = Far();
    line.pointer = kept ? name : nullptr;
    line.generation = generation;
    far.entry = index.find(name, qsizetype(length));
    if (!far.entry)
        line.flags |= NoTargets;
    if (const ChannelIndex::Entry *entry = far.entry) {
        line.reader = entry->reader;
        if (entry->readerField == ChannelIndex::Field::Value2)
            line.flags |= ReaderSecond;
        if (line.reader && line.reader->hasPlainValues())
            line.flags |= ReaderPlain;
        const ChannelIndex::Range targets = index.values(*entry);
        if (targets.isEmpty())
            line.flags |= NoTargets;
        if (targets.last - targets.first == 1) {
            line.onlyTarget = targets.first->widget;
            if (targets.first->field == ChannelIndex::Field::Value2)
                line.flags |= TargetSecond;
            if (line.onlyTarget->hasPlainValues())
                line.flags |= TargetPlain;
        }
    }
    if (kept) {
        line.length = std::uint8_t(length);
        // holdsInHead reads one word for up to 8 bytes with the zero, two for up to 16, all
        // within the page the name starts in.
        const std::size_t count = length + 1;
        // With its zero, "freq" counts 5 bytes: one word is read and lastShift is 64 - 8 * 5 = 24,
        // dropping the three bytes after the zero.
        if (count <= Line::HeadBytes
            && enginenamecache_detail::inOnePage(name, count <= 8 ? 8 : 16)) {
            line.flags |= InHead;
            line.lastShift = lastWordShift(count);
        }
        const std::size_t head = std::min(length + 1, Line::HeadBytes);
        std::memcpy(line.head, name, head);
        // The longest kept name, 63 bytes, puts 16 bytes in head and 48 in tail, filling both.
        if (length + 1 > head)
            std::memcpy(far.tail, name + head, length + 1 - head);
    }
    return line;
}
