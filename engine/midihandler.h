#pragma once

// Locks of the MIDI handler, in the order in which they nest (outer first):
//   m_deliveryMutex, m_listenersMutex.
// m_deliveryMutex  held by the input thread for the whole delivery of one message;
//                  removing a listener or the learner waits on it, so that nothing reaches
//                  them once the removal has returned.
// m_listenersMutex m_listeners and m_hasLearner; held only to change or copy them.
// m_sendMutex      the output port: sends from several performance threads, and opening
//                  and closing it on the GUI thread, never overlap.
// A listener's queueMidiIn runs under m_deliveryMutex: it must not add or remove
// listeners, and nobody may call removeListener while holding a lock that queueMidiIn takes.

#include "engine/midibackend.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class MidiLearnDialog;
class MidiListener;

/// The program's own MIDI ports: one RtMidi input and one output port. Every incoming
/// message goes, on the MIDI input thread, to each listening document and then (control
/// changes only, queued to the GUI thread) to the MIDI-learn dialog. Csound's MIDI output
/// leaves through sendMidiOut. Port numbers 0 to 9997 name a port of the current list;
/// any other number, 9999 in particular, means "no port".
class MidiHandler : public QObject
{
    Q_OBJECT
public:
    /// GUI thread: opens RtMidi system interface `api` under the client name "Tonelith".
    /// When RtMidi cannot create its objects the handler works without ports: every port
    /// call then does nothing.
    MidiHandler(int api, QObject *parent);
    /// GUI thread: the same over another backend (tests).
    explicit MidiHandler(std::unique_ptr<MidiBackend> backend, QObject *parent = nullptr);
    /// Closes the ports; no delivery runs once it has returned.
    ~MidiHandler() override;

    /// GUI thread: `page` receives every incoming message (kept once; not owned).
    void addListener(MidiListener *page);
    /// GUI thread: `page` receives nothing more; waits for a delivery in progress.
    void removeListener(MidiListener *page);
    /// GUI thread: `page` becomes the only listener; waits for a delivery in progress.
    void setListener(MidiListener *page);
    /// GUI thread: the dialog that learns channel and controller of incoming control
    /// changes, or null. Forgotten when it is destroyed.
    void setMidiLearner(MidiLearnDialog *learner);

    /// MIDI input thread: hands one message to every listener, in the order they were
    /// added, then a control change to the learner (queued to its thread).
    void passMidiMessage(std::vector<unsigned char> *message);
    /// Any thread (Csound's performance threads): sends one message through the output
    /// port; an empty or null message is dropped. Sends never interleave.
    void sendMidiOut(std::vector<unsigned char> *message);
    /// Any thread: the same for `size` bytes at `bytes` (no vector needed).
    void sendMidiOut(const unsigned char *bytes, std::size_t size);

    /// GUI thread: opens input port `port` when it is 0 to 9997, else closes the input port.
    void setMidiInterface(int port);
    /// GUI thread: the same for the output port.
    void setMidiOutInterface(int port);
    /// GUI thread: closes, then opens port `port` under the name "MIDI in" / "MIDI out".
    /// A failure is logged and leaves the port closed.
    void openMidiInPort(int port);
    void openMidiOutPort(int port);
    /// GUI thread: closes the input / output port.
    void closeMidiInPort();
    void closeMidiOutPort();
    /// GUI thread: the number of the first current port whose name begins with `name`, or
    /// 9999. A trailing " client:port" pair (ALSA numbers, "Synth 20:0") is cut off first.
    int findMidiInPortByName(QString name);
    int findMidiOutPortByName(QString name);

private:
    /// The backend's input thread; userData is the handler.
    static void inputCallback(std::vector<unsigned char> *message, void *userData);
    int findPortByName(MidiBackend::Direction direction, QString name);
    /// GUI thread (queued from the input thread): hands a learned controller to the dialog.
    void passToLearner(int channel, int controller);
    void waitForDelivery();

    std::vector<MidiListener *> m_listeners; // not owned; guarded by m_listenersMutex
    // The learner is touched on the GUI thread only; the input thread only sees whether
    // there is one (m_hasLearner, guarded by m_listenersMutex) and queues a call.
    QPointer<MidiLearnDialog> m_midiLearner;
    bool m_hasLearner = false;

    std::unique_ptr<MidiBackend> m_backend; // the RtMidi input and output objects

    std::mutex m_listenersMutex;
    std::mutex m_deliveryMutex;
    std::mutex m_sendMutex;
    // The input thread's copy of m_listeners, kept between deliveries so that copying
    // does not allocate once it has grown. Guarded by m_deliveryMutex.
    std::vector<MidiListener *> m_delivery;
};
