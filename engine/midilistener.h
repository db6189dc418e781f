#pragma once

#include <vector>

/// A receiver of incoming MIDI messages (the document page). Declared here so that the
/// MIDI handler can deliver to documents without the engine library knowing them.
class MidiListener
{
public:
    /// MIDI input thread: one incoming message (status byte and data bytes). The message
    /// is only valid during the call and is shared with the other listeners.
    virtual void queueMidiIn(std::vector<unsigned char> *message) = 0;

protected:
    ~MidiListener() = default; // never deleted through this interface
};
