#pragma once

#include "engine/midibackend.h"

#include <memory>

class RtMidiIn;
class RtMidiOut;

/// MidiBackend over the RtMidi library. An RtMidi object that cannot be created (no MIDI
/// system, as on a machine without an ALSA sequencer) is left out: that direction then
/// has no ports and does nothing. RtMidi's errors are caught here, at each call into it.
class RtMidiBackend : public MidiBackend
{
public:
    /// Creates the input object (input queue of `queueSize` messages) and the output object
    /// for RtMidi system interface `api` under the client name `clientName`.
    RtMidiBackend(int api, const std::string &clientName, unsigned int queueSize);
    /// Closes the ports; the input thread has ended when it returns.
    ~RtMidiBackend() override;

    bool isAvailable(Direction direction) const override;
    void setInputCallback(MessageCallback callback, void *userData) override;
    unsigned int portCount(Direction direction) override;
    std::string portName(Direction direction, unsigned int port) override;
    [[nodiscard]] bool openPort(Direction direction, unsigned int port,
                                const std::string &name) override;
    void closePort(Direction direction) override;
    void sendMessage(const unsigned char *bytes, std::size_t size) override;

private:
    /// RtMidi's input thread: forwards the message without its time stamp.
    static void onRtMidiMessage(double timeStamp, std::vector<unsigned char> *message,
                                void *userData);

    std::unique_ptr<RtMidiIn> m_in;   // null when RtMidi could not create it
    std::unique_ptr<RtMidiOut> m_out; // null when RtMidi could not create it
    MessageCallback m_callback = nullptr;
    void *m_callbackData = nullptr;
};
