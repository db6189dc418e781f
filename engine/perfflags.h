#pragma once

/// Per-document switches built by the main window from the settings and stored in the run
/// record (CsoundUserData::flags): an int of PerfFlag bits.
using PerfFlags = int;

namespace PerfFlag {
enum : int {
    noBuffer = 1,   // no copy of the output into the scope ring buffer
    noPython = 2,   // carried; nothing in the engine acts on it
    noMessages = 4, // carried; nothing in the engine acts on it
    noEvents = 8,   // queued score events are not sent
};
} // namespace PerfFlag
