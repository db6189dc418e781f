#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The MIDI library as the MIDI handler sees it: one input and one output port, each closed
/// or open on one port number. RtMidiBackend is the real one; tests put in their own.
/// Port and list calls come from the GUI thread; sendMessage from the sending threads,
/// serialised by the caller; the input callback runs on the backend's input thread.
class MidiBackend
{
public:
    enum Direction { Input, Output };
    /// Called on the input thread with each incoming message and the registered user data.
    using MessageCallback = void (*)(std::vector<unsigned char> *message, void *userData);

    virtual ~MidiBackend() = default;

    /// Whether the library object of that direction exists. Without it, every call on that
    /// direction does nothing (no ports, nothing opened, nothing sent).
    virtual bool isAvailable(Direction direction) const = 0;
    /// Installs the receiver of incoming messages (before any port is opened).
    virtual void setInputCallback(MessageCallback callback, void *userData) = 0;
    /// The number of ports in the library's current list.
    virtual unsigned int portCount(Direction direction) = 0;
    /// Name of port number `port` (UTF-8), empty when there is no such port.
    virtual std::string portName(Direction direction, unsigned int port) = 0;
    /// Opens port number `port` under the port name `name`; false when it could not be
    /// opened (the port is then closed).
    [[nodiscard]] virtual bool openPort(Direction direction, unsigned int port,
                                        const std::string &name) = 0;
    /// Closes the port; nothing happens when it is closed already.
    virtual void closePort(Direction direction) = 0;
    /// Sends one message through the output port (nothing when it is closed).
    virtual void sendMessage(const unsigned char *bytes, std::size_t size) = 0;
};
