#include "enginenamecache.h"

#include <cstring>

EngineNameCache::EngineNameCache()
    : m_lines(new Line[LineCount])
{}

EngineNameCache::Line &EngineNameCache::makeLine(const char *name, const ChannelIndex &index,
                                                 std::size_t home)
{
    const std::uint64_t generation = index.generation();
    // The first line of the probe sequence that is free or belongs to an older index, else
    // the home line (its name is looked up again when it comes back).
    Line *free = nullptr;
    for (int probe = 0; probe < Probes && !free; ++probe) {
        Line &line = m_lines[(home + std::size_t(probe)) & (LineCount - 1)];
        if (line.pointer == nullptr || line.generation != generation)
            free = &line;
    }
    const std::size_t length = std::strlen(name);
    const bool kept = length < LineBytes;
    Line &line = kept ? (free ? *free : m_lines[home & (LineCount - 1)]) : m_spare;
    line.pointer = kept ? name : nullptr;
    line.generation = generation;
    line.entry = index.find(name, qsizetype(length));
    line.reader = line.entry ? line.entry->reader : nullptr;
    line.readerField = line.entry ? line.entry->readerField : ChannelIndex::Field::Value;
    line.onlyTarget = nullptr;
    if (line.entry) {
        const ChannelIndex::Range targets = index.values(*line.entry);
        if (targets.last - targets.first == 1) {
            line.onlyTarget = targets.first->widget;
            line.onlyTargetField = targets.first->field;
        }
    }
    line.pendingSlot = NotAsked;
    line.length = std::uint8_t(kept ? length : 0);
    if (kept)
        std::memcpy(line.bytes, name, length + 1);
    return line;
}
