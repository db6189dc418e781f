#include "midihandler.h"

#include "engine/enginelogging.h"
#include "engine/midilistener.h"
#include "engine/rtmidibackend.h"

#include "panel/midilearndialog.h"

#include <QDebug>
#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr unsigned int highestPortNumber = 9997; // higher numbers mean "no port"
constexpr int noPort = 9999;
constexpr unsigned int inputQueueSize = 100; // messages

std::unique_ptr<MidiBackend> makeRtMidiBackend(int api)
{
    qCDebug(lcEngine) << "Using RtMidi API:" << api;
    return std::make_unique<RtMidiBackend>(api, "Tonelith", inputQueueSize);
}

} // namespace

MidiHandler::MidiHandler(int api, QObject *parent)
    : MidiHandler(makeRtMidiBackend(api), parent)
{}

MidiHandler::MidiHandler(std::unique_ptr<MidiBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    m_backend->setInputCallback(&MidiHandler::inputCallback, this);
}

MidiHandler::~MidiHandler()
{
    // Ending the backend ends its input thread; a delivery from elsewhere is waited for.
    // Under m_sendMutex, so that a late send finds no backend rather than a dying one.
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_backend.reset();
    }
    waitForDelivery();
}

void MidiHandler::addListener(MidiListener *page)
{
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    if (std::find(m_listeners.begin(), m_listeners.end(), page) == m_listeners.end())
        m_listeners.push_back(page);
}

void MidiHandler::removeListener(MidiListener *page)
{
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), page),
                          m_listeners.end());
    }
    // A delivery that copied the list before the removal may still be calling `page`:
    // the caller may destroy it once we return.
    waitForDelivery();
}

void MidiHandler::setListener(MidiListener *page)
{
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        m_listeners.assign(1, page);
    }
    waitForDelivery();
}

void MidiHandler::setMidiLearner(MidiLearnDialog *learner)
{
    m_midiLearner = learner;
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    m_hasLearner = learner != nullptr;
}

void MidiHandler::passMidiMessage(std::vector<unsigned char> *message)
{
    if (!message) {
        qCDebug(lcEngine) << "MidiHandler::passMidiMessage Error: message is NULL";
        return;
    }
    std::lock_guard<std::mutex> delivery(m_deliveryMutex);
    bool hasLearner = false;
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        m_delivery = m_listeners; // reuses m_delivery's storage once it is large enough
        hasLearner = m_hasLearner;
    }
    for (MidiListener *listener : m_delivery)
        listener->queueMidiIn(message);

    // Only a control change teaches a controller number: a note would bind the widget to a
    // controller that its key never sends.
    if (!hasLearner || message->size() < 3 || ((*message)[0] & 0xF0) != 0xB0)
        return;
    const int channel = ((*message)[0] & 0x0F) + 1;
    const int controller = (*message)[1] & 0x7F;
    // The dialog changes its labels, so it is reached only on the GUI thread, where it is
    // also looked up: it may be gone or replaced by the time the call runs.
    QMetaObject::invokeMethod(
        this, [this, channel, controller] { passToLearner(channel, controller); },
        Qt::QueuedConnection);
}

void MidiHandler::passToLearner(int channel, int controller)
{
    if (m_midiLearner)
        m_midiLearner->setMidiController(channel, controller);
}

void MidiHandler::sendMidiOut(std::vector<unsigned char> *message)
{
    if (message)
        sendMidiOut(message->data(), message->size());
}

void MidiHandler::sendMidiOut(const unsigned char *bytes, std::size_t size)
{
    if (!bytes || size == 0)
        return;
    // Several performance threads may send at once; one message must leave whole. The lock
    // is held only for one send, so a performance thread waits at most that long.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_backend)
        m_backend->sendMessage(bytes, size);
}

void MidiHandler::setMidiInterface(int port)
{
    // A negative number counts as large: it closes the port.
    if (static_cast<unsigned int>(port) <= highestPortNumber)
        openMidiInPort(port);
    else
        closeMidiInPort();
}

void MidiHandler::setMidiOutInterface(int port)
{
    if (static_cast<unsigned int>(port) <= highestPortNumber)
        openMidiOutPort(port);
    else
        closeMidiOutPort();
}

void MidiHandler::openMidiInPort(int port)
{
    // Not under m_deliveryMutex: closing the input port joins the input thread, which may
    // be waiting for that lock.
    m_backend->closePort(MidiBackend::Input);
    if (m_backend->openPort(MidiBackend::Input, static_cast<unsigned int>(port), "MIDI in"))
        qCDebug(lcEngine) << "Tonelith::openMidiPort opened port" << port;
    else
        qCDebug(lcEngine) << "Error opening MIDI port" << port;
}

void MidiHandler::openMidiOutPort(int port)
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_backend->closePort(MidiBackend::Output);
    if (m_backend->openPort(MidiBackend::Output, static_cast<unsigned int>(port), "MIDI out"))
        qCDebug(lcEngine) << "Tonelith::openMidiOutPort opened port" << port;
    else
        qCDebug(lcEngine) << "Error opening MIDI out port" << port;
}

void MidiHandler::closeMidiInPort()
{
    m_backend->closePort(MidiBackend::Input);
}

void MidiHandler::closeMidiOutPort()
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_backend->closePort(MidiBackend::Output);
}

int MidiHandler::findMidiInPortByName(QString name)
{
    return findPortByName(MidiBackend::Input, name);
}

int MidiHandler::findMidiOutPortByName(QString name)
{
    return findPortByName(MidiBackend::Output, name);
}

int MidiHandler::findPortByName(MidiBackend::Direction direction, QString name)
{
    // ALSA lists ports as "Name client:port"; the numbers change between sessions, so a
    // saved name is compared without them. A name that is only the numbers stays whole.
    static const QRegularExpression alsaNumbers(QStringLiteral("(\\s\\d+):(\\d+)$"));
    const QRegularExpressionMatch match = alsaNumbers.match(name);
    if (match.hasMatch() && match.capturedStart() > 0) {
        qCDebug(lcEngine).noquote() << name << "seems to be Alsa device. Excluding port part.";
        name.truncate(match.capturedStart());
    }
    const unsigned int count = m_backend->portCount(direction);
    for (unsigned int i = 0; i < count; ++i) {
        const QString portName = QString::fromStdString(m_backend->portName(direction, i));
        if (portName.startsWith(name)) {
            qCDebug(lcEngine).noquote().nospace() << "Found port for " << name << ": " << i;
            return static_cast<int>(i);
        }
    }
    return noPort;
}

void MidiHandler::inputCallback(std::vector<unsigned char> *message, void *userData)
{
    static_cast<MidiHandler *>(userData)->passMidiMessage(message);
}

void MidiHandler::waitForDelivery()
{
    std::lock_guard<std::mutex> wait(m_deliveryMutex);
}
