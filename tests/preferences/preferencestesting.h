/*
 * Replaces the audio and MIDI systems behind the preferences dialog with fixed answers, so that
 * its tests do not depend on the machine's devices. A test fills the public fields of the catalog,
 * or passes port lists to the MIDI backend's constructor, and the dialog reads them back through
 * the ordinary DeviceCatalog and MidiBackend interfaces. The backend never opens a port or sends a
 * message.
 */
#pragma once

#include "preferences/devicecatalog.h"

#include "engine/midibackend.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include <string>
#include <vector>

/// A Csound library with the modules and devices a test gives it.
class FakeCatalog : public DeviceCatalog
{
public:
    using Devices = QList<QPair<QString, QString>>;

    // What refreshModules will hand out; a change here shows in audioModules only after the next
    // refresh.
    QStringList modules = {"jack", "pa_cb", "pulse", "null"};
    QStringList midi = {"alsaraw", "alsaseq", "devfile", "portmidi", "jack", "virtual", "none"};
    bool jackRunning = false;
    QHash<QString, Devices> audioIn;
    QHash<QString, Devices> audioOut;
    QHash<QString, QHash<QString, QString>> midiIn;
    QHash<QString, Devices> midiOut;
    int refreshes = 0;

    void refreshModules() override
    {
        // Counts the calls and copies the list. Before the first call audioModules returns an
        // empty list, so a caller has to refresh first.
        ++refreshes;
        m_current = modules;
    }
    // Returns a reference to the copy, so a caller that sorts or edits it leaves the test's own
    // list as it was.
    QStringList &audioModules() override { return m_current; }
    QStringList midiModules() override { return midi; }
    bool isJackRunning() override { return jackRunning; }
    // A module the test gave no devices yields an empty list, here and in the three device lookups
    // below.
    Devices audioInputDevices(const QString &module) override { return audioIn.value(module); }
    Devices audioOutputDevices(const QString &module) override { return audioOut.value(module); }
    QHash<QString, QString> midiInputDevices(const QString &module) override
    {
        return midiIn.value(module);
    }
    Devices midiOutputDevices(const QString &module) override { return midiOut.value(module); }

private:
    QStringList m_current;
};

/// A MIDI library with fixed port names; a direction may be missing.
class FakeMidiBackend : public MidiBackend
{
public:
    FakeMidiBackend(std::vector<std::string> inputs, std::vector<std::string> outputs,
                    bool inputAvailable = true, bool outputAvailable = true)
        : m_inputs(std::move(inputs))
        , m_outputs(std::move(outputs))
        , m_inputAvailable(inputAvailable)
        , m_outputAvailable(outputAvailable)
    {}

    bool isAvailable(Direction direction) const override
    {
        return direction == Input ? m_inputAvailable : m_outputAvailable;
    }
    void setInputCallback(MessageCallback, void *) override {}
    unsigned int portCount(Direction direction) override
    {
        // A missing direction reports no ports, even if names were given for it.
        if (!isAvailable(direction))
            return 0;
        return static_cast<unsigned int>(ports(direction).size());
    }
    std::string portName(Direction direction, unsigned int port) override
    {
        const std::vector<std::string> &list = ports(direction);
        // A port number past the end gives an empty name instead of reading outside the list.
        return port < list.size() ? list[port] : std::string();
    }
    bool openPort(Direction, unsigned int, const std::string &) override { return false; }
    void closePort(Direction) override {}
    void sendMessage(const unsigned char *, std::size_t) override {}

private:
    const std::vector<std::string> &ports(Direction direction) const
    {
        return direction == Input ? m_inputs : m_outputs;
    }
    std::vector<std::string> m_inputs;
    std::vector<std::string> m_outputs;
    bool m_inputAvailable;
    bool m_outputAvailable;
};
