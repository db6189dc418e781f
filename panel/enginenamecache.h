#pragma once

#include "panel/channelindex.h"

#include <cstddef>
#include <cstdint>
#include <memory>

/// Csound's performance thread's memory of the channel names it has looked up: Csound hands
/// the channel callbacks the same name pointer on every call of an opcode, so a line keyed
/// by that pointer finds the name's index entry without hashing the name. A line holds the
/// name's bytes too and is used only when they still match (an opcode's name buffer may be
/// reused for another name), and only for the index it was made for.
///
/// One thread only (the panel's engine), under the panel's engine reader flag. Allocates
/// nothing after construction.
class EngineNameCache
{
public:
    static constexpr std::size_t LineBytes = 32; // names up to 31 bytes are kept
    static constexpr int NotAsked = -2;          // pendingSlot not looked up yet
    static constexpr int SlowPath = -3;          // the name always takes the text path

    struct alignas(64) Line
    {
        const char *pointer = nullptr;
        std::uint64_t generation = 0;
        const ChannelIndex::Entry *entry = nullptr;
        VornWidget *reader = nullptr; // the entry's, kept here for invalue
        ChannelIndex::Field readerField = ChannelIndex::Field::Value;
        // The only widget an outvalue on the name reaches, when there is exactly one (the
        // common case): kept here so that the index's target list is not read.
        VornWidget *onlyTarget = nullptr;
        ChannelIndex::Field onlyTargetField = ChannelIndex::Field::Value;
        int pendingSlot = NotAsked;
        std::uint8_t length = 0;
        char bytes[LineBytes] = {};
    };

    EngineNameCache();

    /// The line of name for index: found by pointer and checked, or made from a lookup in
    /// index. A name too long to keep is looked up each time into a spare line, valid until
    /// the next call.
    Line &lineFor(const char *name, const ChannelIndex &index)
    {
        const std::uint64_t generation = index.generation();
        const std::size_t home = homeOf(name);
        for (int probe = 0; probe < Probes; ++probe) {
            Line &line = m_lines[(home + std::size_t(probe)) & (LineCount - 1)];
            if (holds(line, name, generation))
                return line;
        }
        return makeLine(name, index, home);
    }

private:
    static constexpr std::size_t LineCount = 2048; // a power of two
    static constexpr int Probes = 4;

    static std::size_t homeOf(const char *name)
    {
        return std::size_t(
            (std::uint64_t(reinterpret_cast<std::uintptr_t>(name)) * 0x9E3779B97F4A7C15ull) >> 40);
    }
    static bool holds(const Line &line, const char *name, std::uint64_t generation)
    {
        if (line.pointer != name || line.generation != generation)
            return false;
        // Byte by byte up to and with the line's terminating zero: stops at the first
        // difference, so nothing past the end of a shorter name is read.
        for (std::size_t i = 0; i <= line.length; ++i) {
            if (name[i] != line.bytes[i])
                return false;
        }
        return true;
    }
    Line &makeLine(const char *name, const ChannelIndex &index, std::size_t home);

    std::unique_ptr<Line[]> m_lines;
    Line m_spare;
};
