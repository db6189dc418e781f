#include "rtmidibackend.h"
#include "engine/enginelogging.h"

#include <QDebug>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <rtmidi/RtMidi.h>

#include <atomic>

namespace {

// A missing MIDI system stays missing: the preferences make a backend of their own at each
// opening, and the terminal hears of it once in a run of the program.
void warnNoMidiSystem(const QString &text)
{
    static std::atomic<bool> warned{false};
    if (warned.exchange(true))
        qCDebug(lcEngine).noquote() << text;
    else
        qWarning().noquote() << text;
}

} // namespace

RtMidiBackend::RtMidiBackend(int api, const std::string &clientName, unsigned int queueSize)
{
#ifdef Q_OS_LINUX
    // Without an ALSA sequencer, ALSA and RtMidi would each print an error for each of the
    // two objects: one warning says it instead.
    const bool alsa = api == RtMidi::UNSPECIFIED || api == RtMidi::LINUX_ALSA;
    if (alsa && !QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) {
        warnNoMidiSystem(QStringLiteral(
            "RtMidiBackend: no ALSA sequencer (/dev/snd/seq): no MIDI input or output"));
        return;
    }
#endif
    // RtMidi throws from its constructors when the MIDI system is missing: the program then
    // goes on without that port.
    QStringList errors;
    try {
        m_in = std::make_unique<RtMidiIn>(static_cast<RtMidi::Api>(api), clientName, queueSize);
    } catch (const RtMidiError &error) {
        errors << QStringLiteral("no MIDI input: ") + QString::fromStdString(error.getMessage());
    }
    try {
        m_out = std::make_unique<RtMidiOut>(static_cast<RtMidi::Api>(api), clientName);
    } catch (const RtMidiError &error) {
        errors << QStringLiteral("no MIDI output: ") + QString::fromStdString(error.getMessage());
    }
    if (!errors.isEmpty())
        warnNoMidiSystem(QStringLiteral("RtMidiBackend: ") + errors.join(QStringLiteral("; ")));
}

RtMidiBackend::~RtMidiBackend()
{
    // Deleting the input object closes its port and ends RtMidi's input thread.
    closePort(Input);
    closePort(Output);
}

bool RtMidiBackend::isAvailable(Direction direction) const
{
    return direction == Input ? m_in != nullptr : m_out != nullptr;
}

void RtMidiBackend::setInputCallback(MessageCallback callback, void *userData)
{
    m_callback = callback;
    m_callbackData = userData;
    if (!m_in)
        return;
    try {
        m_in->setCallback(&RtMidiBackend::onRtMidiMessage, this);
    } catch (const RtMidiError &error) {
        error.printMessage();
    }
}

unsigned int RtMidiBackend::portCount(Direction direction)
{
    try {
        if (direction == Input)
            return m_in ? m_in->getPortCount() : 0;
        return m_out ? m_out->getPortCount() : 0;
    } catch (const RtMidiError &error) {
        error.printMessage();
    }
    return 0;
}

std::string RtMidiBackend::portName(Direction direction, unsigned int port)
{
    try {
        if (direction == Input)
            return m_in ? m_in->getPortName(port) : std::string();
        return m_out ? m_out->getPortName(port) : std::string();
    } catch (const RtMidiError &error) {
        error.printMessage();
    }
    return std::string();
}

bool RtMidiBackend::openPort(Direction direction, unsigned int port, const std::string &name)
{
    RtMidi *midi = direction == Input ? static_cast<RtMidi *>(m_in.get()) : m_out.get();
    if (!midi)
        return false;
    try {
        midi->openPort(port, name);
    } catch (const RtMidiError &error) {
        error.printMessage();
        return false;
    }
    // Some failures are only warnings to RtMidi: it prints them and leaves the port closed.
    return midi->isPortOpen();
}

void RtMidiBackend::closePort(Direction direction)
{
    RtMidi *midi = direction == Input ? static_cast<RtMidi *>(m_in.get()) : m_out.get();
    if (!midi)
        return;
    try {
        midi->closePort();
    } catch (const RtMidiError &error) {
        error.printMessage();
    }
}

void RtMidiBackend::sendMessage(const unsigned char *bytes, std::size_t size)
{
    if (!m_out)
        return;
    try {
        m_out->sendMessage(bytes, size);
    } catch (const RtMidiError &error) {
        error.printMessage();
    }
}

void RtMidiBackend::onRtMidiMessage(double timeStamp, std::vector<unsigned char> *message,
                                    void *userData)
{
    Q_UNUSED(timeStamp);
    auto *backend = static_cast<RtMidiBackend *>(userData);
    if (backend->m_callback)
        backend->m_callback(message, backend->m_callbackData);
}
