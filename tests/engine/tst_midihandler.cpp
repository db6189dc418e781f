/*
 * Checks how the MIDI handler moves messages between a backend and the program: input goes to the
 * listeners in the order they were added and, for control changes, to the learn dialog; output
 * goes to the backend one message at a time. Most tests run on a fake backend made afresh by
 * init(), whose inject() plays the input thread and whose records show which ports are open and
 * what was sent. The threaded tests pin down that removeListener returns only when no delivery to
 * that listener is under way. The last test uses the real RtMidi backend.
 */
#include "engine/midihandler.h"

#include "engine/midibackend.h"
#include "engine/midilistener.h"
#include "engine/rtmidibackend.h"
#include "enginetesting.h"

#include "panel/midilearndialog.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// Copies by range, so zero bytes inside a message survive, and each char becomes its unsigned
// value: "\xB4" turns into 0xB4 even where char is signed.
Bytes toBytes(const QByteArray &data)
{
    return Bytes(data.begin(), data.end());
}

/// Records what it receives; counts deliveries that arrive after it was marked removed.
class RecordingListener : public MidiListener
{
public:
    explicit RecordingListener(std::vector<RecordingListener *> *order = nullptr)
        : m_order(order)
    {}
    virtual ~RecordingListener() = default;

    void queueMidiIn(Bytes *message) override
    {
        // Checked on entry, this finds a delivery that began after the removal; the check after
        // the sleep below finds one that was already running when the listener was marked.
        if (removed.load())
            late.fetch_add(1);
        count.fetch_add(1);
        if (!keep) {
            // A little work per message, as a document does, widens the window in which
            // a removal could overlap a delivery.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            if (removed.load())
                late.fetch_add(1);
            return;
        }
        // Deliveries come from an input thread while the test reads through messages(), so both
        // take this lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        received.push_back(*message);
        if (m_order)
            m_order->push_back(this);
    }
    std::vector<Bytes> messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy made under the lock, so the caller can compare it while deliveries go on.
        return received;
    }

    std::atomic<int> count{0};
    std::atomic<int> late{0};
    // Set by the test once removeListener has returned, not by the handler; from then on a
    // delivery counts as late.
    std::atomic<bool> removed{false};
    bool keep = true; // false: only count (streams of messages)

private:
    std::mutex m_mutex;
    std::vector<Bytes> received;
    // Not owned, and may be null. The lock is one per listener, so listeners that share this list
    // must get their messages from one thread at a time.
    std::vector<RecordingListener *> *m_order;
};

/// Holds the delivery until the test lets it go.
class BlockingListener : public RecordingListener
{
public:
    // The message is recorded before entered is released, so a test that has acquired entered
    // already finds it in count. The delivering thread then stays in here until the test releases
    // proceed.
    void queueMidiIn(Bytes *message) override
    {
        RecordingListener::queueMidiIn(message);
        entered.release();
        proceed.acquire();
    }
    // Gains one token for each delivery that has got this far.
    QSemaphore entered;
    QSemaphore proceed;
};

} // namespace

class tst_MidiHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deliversToListenersAndLearnsControlChanges_data();
    void deliversToListenersAndLearnsControlChanges();
    void nullMessageIsDropped();
    void learnerIsOptionalAndMayGo();
    void addListenerTwiceKeepsOne();
    void setListenerLeavesOnlyThatPage();

    void portNumbers_data();
    void portNumbers();
    void openingFailsWithoutClosingTheOtherPort();
    void findPortByName_data();
    void findPortByName();
    void findPortWithoutPorts();

    void sendMidiOut_data();
    void sendMidiOut();
    void sendsFromSeveralThreadsDoNotInterleave();

    void removeListenerWaitsForDeliveryInProgress();
    void removeListenerRacingDeliveries();

    void realRtMidiWithoutMidiSystem();

private:
    QString ccLabel() const { return m_learner->findChild<QLabel *>("ccLabel")->text(); }
    QString channelLabel() const { return m_learner->findChild<QLabel *>("channelLabel")->text(); }

    FakeMidiBackend *m_fake = nullptr; // owned by m_handler
    std::unique_ptr<MidiHandler> m_handler;
    std::unique_ptr<MidiLearnDialog> m_learner;
};

void tst_MidiHandler::init()
{
    auto fake = std::make_unique<FakeMidiBackend>();
    // Taken before the fake is moved into the handler, since the unique_ptr is empty afterwards.
    m_fake = fake.get();
    m_fake->ports[MidiBackend::Input] = {"Keys 20:0", "Pads 24:0"};
    m_fake->ports[MidiBackend::Output] = {"Synth 28:0", "Drums 32:0"};
    m_handler = std::make_unique<MidiHandler>(std::move(fake));
    m_learner = std::make_unique<MidiLearnDialog>();
    m_handler->setMidiLearner(m_learner.get());
}

void tst_MidiHandler::cleanup()
{
    // From here until the next init() m_fake points to nothing, as the backend goes with the
    // handler.
    m_handler.reset();
    m_learner.reset();
}

// A control change has 0xB in the upper half of its first byte and the channel, counted from 0, in
// the lower half: 0xB4 0x07 is shown as channel 5, controller 7. Other kinds of message and
// control changes that are too short still reach the listeners but leave the labels at "(none)".
void tst_MidiHandler::deliversToListenersAndLearnsControlChanges_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("channel"); // the learner's labels; "(none)": not learned
    QTest::addColumn<QString>("controller");
    // clang-format off
    QTest::addRow("control change")         << QByteArray("\xB4\x07\x64", 3) << "5"  << "7";
    QTest::addRow("control change ch 16")   << QByteArray("\xBF\x40\x7F", 3) << "16" << "64";
    // Only the low seven bits of the controller byte count: 0x85 & 0x7F is 5.
    QTest::addRow("data byte masked")       << QByteArray("\xB0\x85\x00", 3) << "1"  << "5";
    QTest::addRow("note on not learned")    << QByteArray("\x90\x3C\x64", 3) << "(none)" << "(none)";
    QTest::addRow("note off not learned")   << QByteArray("\x81\x3C\x00", 3) << "(none)" << "(none)";
    QTest::addRow("poly pressure not learned") << QByteArray("\xA0\x3C\x10", 3) << "(none)" << "(none)";
    QTest::addRow("program change 2 bytes") << QByteArray("\xC0\x05", 2)     << "(none)" << "(none)";
    QTest::addRow("short control change")   << QByteArray("\xB0\x07", 2)     << "(none)" << "(none)";
    QTest::addRow("clock 1 byte")           << QByteArray("\xF8", 1)         << "(none)" << "(none)";
    // clang-format on
}

void tst_MidiHandler::deliversToListenersAndLearnsControlChanges()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, channel);
    QFETCH(QString, controller);

    // Both listeners write to this one list, which shows the order across them; their own records
    // could not.
    std::vector<RecordingListener *> order;
    RecordingListener first(&order);
    RecordingListener second(&order);
    m_handler->addListener(&first);
    m_handler->addListener(&second);

    // From another thread, as RtMidi's input thread delivers.
    std::thread input([this, &message] { m_fake->inject(toBytes(message)); });
    // Joining first means the delivery is over before the records are read, and that any call for
    // the dialog is already queued.
    input.join();

    const std::vector<Bytes> expected{toBytes(message)};
    QCOMPARE(first.messages(), expected);
    QCOMPARE(second.messages(), expected);
    QCOMPARE(order, (std::vector<RecordingListener *>{&first, &second}));

    // The dialog is reached only through the GUI thread's event loop.
    QCOMPARE(ccLabel(), QString("(none)"));
    // Every call posted to it so far is delivered.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ccLabel(), controller);
    QCOMPARE(channelLabel(), channel);
}

void tst_MidiHandler::nullMessageIsDropped()
{
    RecordingListener listener;
    m_handler->addListener(&listener);
    // Besides keeping the line out of the log, this makes the test fail if the line is not
    // printed.
    QTest::ignoreMessage(QtDebugMsg, "MidiHandler::passMidiMessage Error: message is NULL");
    m_handler->passMidiMessage(nullptr);
    QCOMPARE(listener.count.load(), 0);
}

// Covers three lifetimes: no dialog set, a dialog destroyed while a call to it is queued, and a
// handler destroyed while its call is queued. In each case the queue is emptied afterwards, so a
// stale call would run here and not in some later test.
void tst_MidiHandler::learnerIsOptionalAndMayGo()
{
    Bytes cc{0xB2, 10, 1};
    m_handler->setMidiLearner(nullptr);
    m_handler->passMidiMessage(&cc);
    QCoreApplication::sendPostedEvents(); // every call posted so far is delivered
    QCOMPARE(ccLabel(), QString("(none)"));

    // A call still queued when the dialog goes finds no dialog.
    m_handler->setMidiLearner(m_learner.get());
    m_handler->passMidiMessage(&cc);
    m_learner.reset();
    QCoreApplication::sendPostedEvents();

    // And one queued when the handler goes is dropped with it.
    m_learner = std::make_unique<MidiLearnDialog>();
    m_handler->setMidiLearner(m_learner.get());
    m_handler->passMidiMessage(&cc);
    // The dialog outlives the handler here, so its label can show that the queued call had no
    // effect.
    m_handler.reset();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ccLabel(), QString("(none)"));
}

void tst_MidiHandler::addListenerTwiceKeepsOne()
{
    RecordingListener listener;
    m_handler->addListener(&listener);
    m_handler->addListener(&listener);
    m_fake->inject({0x90, 60, 100});
    QCOMPARE(listener.count.load(), 1);

    m_handler->removeListener(&listener);
    m_handler->removeListener(&listener); // not a listener any more: nothing happens
    // One removal must be enough after two additions: had the listener been kept twice, the count
    // could rise again here.
    m_fake->inject({0x90, 60, 100});
    QCOMPARE(listener.count.load(), 1);
}

void tst_MidiHandler::setListenerLeavesOnlyThatPage()
{
    RecordingListener first;
    RecordingListener second;
    m_handler->addListener(&first);
    m_handler->addListener(&second);
    // Replaces the whole list, so the first listener gets nothing of the message that follows.
    m_handler->setListener(&second);
    m_fake->inject({0xB0, 1, 2});
    QCOMPARE(first.count.load(), 0);
    QCOMPARE(second.count.load(), 1);
}

// Port 9997 is tried like an ordinary number and fails, since the fake lists only two ports; the
// port open before is closed all the same, hence -1. For 9998, 9999 and -1 the port is closed too,
// but no error line is expected.
void tst_MidiHandler::portNumbers_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("openAfter"); // -1: closed
    QTest::addColumn<QString>("debugLine");
    // clang-format off
    QTest::addRow("in 1 opens")           << false << 1    << 1  << "Tonelith::openMidiPort opened port 1";
    // Port 0 is already open when this row runs, and the expected line shows that it is opened
    // again, not skipped.
    QTest::addRow("in 0 reopens")         << false << 0    << 0  << "Tonelith::openMidiPort opened port 0";
    QTest::addRow("in 9999 no port")      << false << 9999 << -1 << "";
    QTest::addRow("in 9998 closes")       << false << 9998 << -1 << "";
    QTest::addRow("in -1 closes")         << false << -1   << -1 << "";
    QTest::addRow("in 9997 fails")        << false << 9997 << -1 << "Error opening MIDI port 9997";
    QTest::addRow("out 1 opens")          << true  << 1    << 1  << "Tonelith::openMidiOutPort opened port 1";
    QTest::addRow("out 9999 no port")     << true  << 9999 << -1 << "";
    QTest::addRow("out -1 closes")        << true  << -1   << -1 << "";
    QTest::addRow("out 9997 fails")       << true  << 9997 << -1 << "Error opening MIDI out port 9997";
    // clang-format on
}

void tst_MidiHandler::portNumbers()
{
    QFETCH(bool, output);
    QFETCH(int, port);
    QFETCH(int, openAfter);
    QFETCH(QString, debugLine);
    const MidiBackend::Direction direction = output ? MidiBackend::Output : MidiBackend::Input;
    const MidiBackend::Direction other = output ? MidiBackend::Input : MidiBackend::Output;

    // Both ports open on port 0 first, so that closing shows.
    m_handler->setMidiInterface(0);
    m_handler->setMidiOutInterface(0);
    QCOMPARE(m_fake->openPorts[MidiBackend::Input], 0);
    QCOMPARE(m_fake->openPorts[MidiBackend::Output], 0);

    // Has to be set up before the call that prints the line; a line that does not come fails the
    // row.
    if (!debugLine.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, debugLine.toUtf8().constData());
    if (output)
        m_handler->setMidiOutInterface(port);
    else
        m_handler->setMidiInterface(port);

    QCOMPARE(m_fake->openPorts[direction], openAfter);
    if (openAfter != -1)
        QCOMPARE(m_fake->openNames[direction], std::string(output ? "MIDI out" : "MIDI in"));
    // Whatever happened to one direction, the other must still be on the port 0 it was given
    // above.
    QCOMPARE(m_fake->openPorts[other], 0);
}

// Nothing is open at first. Output takes port 1, then input asks for port 5 of a list of two and
// stays closed, without touching the output.
void tst_MidiHandler::openingFailsWithoutClosingTheOtherPort()
{
    m_handler->openMidiOutPort(1);
    QTest::ignoreMessage(QtDebugMsg, "Error opening MIDI port 5");
    m_handler->openMidiInPort(5);
    QCOMPARE(m_fake->openPorts[MidiBackend::Input], -1);
    QCOMPARE(m_fake->openPorts[MidiBackend::Output], 1);

    m_handler->closeMidiOutPort();
    QCOMPARE(m_fake->openPorts[MidiBackend::Output], -1);
}

// A port matches when its name begins with the wanted one, and the first match wins; 9999 means
// none. When the wanted name ends in a blank and ALSA numbers, these are taken off first, because
// they can differ from the saved ones: "Keystation 88 25:1" is looked up as "Keystation 88" and
// finds index 2.
void tst_MidiHandler::findPortByName_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut"); // the ALSA numbers are taken off
    QTest::addColumn<int>("expected");
    const QStringList alsa{"Midi Through:Midi Through Port-0 14:0", "Keystation 20:0",
                           "Keystation 88 24:0", "Synth"};
    // clang-format off
    QTest::addRow("prefix")                 << false << alsa << "Keystation"          << false << 1;
    QTest::addRow("whole ALSA name")        << false << alsa << "Keystation 88 24:0"  << true  << 2;
    QTest::addRow("numbers changed")        << false << alsa << "Keystation 88 25:1"  << true  << 2;
    // Cut to "Keystation", the name fits both indexes 1 and 2, and the lower one is taken.
    QTest::addRow("cut name is a prefix")   << false << alsa << "Keystation 99:0"     << true  << 1;
    QTest::addRow("colon in the name")      << false << alsa << "Midi Through:Midi Through Port-0 15:0" << true << 0;
    // With nothing in front of the numbers they are not cut, which would leave an empty name and
    // so match the first port. The name is looked up whole and no port begins with it.
    QTest::addRow("numbers at position 0")  << false << alsa << " 20:0"               << false << 9999;
    QTest::addRow("no blank before numbers")<< false << alsa << "Keystation20:0"      << false << 9999;
    QTest::addRow("case sensitive")         << false << alsa << "keystation"          << false << 9999;
    QTest::addRow("saved name gone")        << false << alsa << "Gone 20:0"           << true  << 9999;
    // Every name begins with the empty string, so index 0 is found; the last row shows that an
    // empty list still gives 9999.
    QTest::addRow("empty name: first port") << false << alsa << ""                    << false << 0;
    QTest::addRow("UTF-8 port name")        << false << QStringList{"Clavier \u00e9l\u00e9ctrique 20:0"} << "Clavier \u00e9l\u00e9ctrique" << false << 0;
    QTest::addRow("output list")            << true  << QStringList{"Out A 128:0", "Synth 129:0"} << "Synth 130:0" << true << 1;
    QTest::addRow("output empty list")      << true  << QStringList{} << "" << false << 9999;
    // clang-format on
}

void tst_MidiHandler::findPortByName()
{
    QFETCH(bool, output);
    QFETCH(QStringList, ports);
    QFETCH(QString, name);
    QFETCH(bool, cut);
    QFETCH(int, expected);

    // A reference, so the rows replace the names that init() gave the fake itself.
    auto &list = m_fake->ports[output ? MidiBackend::Output : MidiBackend::Input];
    list.clear();
    // toStdString() encodes as UTF-8, so the accented row passes only if the handler decodes port
    // names the same way.
    for (const QString &port : ports)
        list.push_back(port.toStdString());

    if (cut)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("seems to be Alsa device"));
    // The pattern is anchored at its end, so the index in the printed line must be exactly the
    // expected one.
    if (expected != 9999)
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QString("^Found port for .*: %1$").arg(expected)));
    const int port =
        output ? m_handler->findMidiOutPortByName(name) : m_handler->findMidiInPortByName(name);
    QCOMPARE(port, expected);
}

void tst_MidiHandler::findPortWithoutPorts()
{
    m_fake->ports[MidiBackend::Input].clear();
    QCOMPARE(m_handler->findMidiInPortByName(QString()), 9999);
    // The input list is not the output list.
    QCOMPARE(m_handler->findMidiOutPortByName("Keys"), 9999);
    // Found in the list from init(), where "Drums 32:0" is the second output.
    QCOMPARE(m_handler->findMidiOutPortByName("Drums"), 1);
}

void tst_MidiHandler::sendMidiOut_data()
{
    QTest::addColumn<QByteArray>("message");
    // clang-format off
    QTest::addRow("note on")     << QByteArray("\x90\x3C\x64", 3);
    QTest::addRow("one byte")    << QByteArray("\xF8", 1);
    QTest::addRow("sysex")       << QByteArray("\xF0\x7E\x7F\x06\x01\xF7", 6);
    QTest::addRow("empty")       << QByteArray();
    // clang-format on
}

void tst_MidiHandler::sendMidiOut()
{
    QFETCH(QByteArray, message);
    Bytes bytes = toBytes(message);
    m_handler->sendMidiOut(&bytes);
    // A null message must add nothing to what the fake has recorded, and neither may an empty one,
    // for which the expected list is empty.
    m_handler->sendMidiOut(nullptr);
    const std::vector<Bytes> expected =
        message.isEmpty() ? std::vector<Bytes>{} : std::vector<Bytes>{bytes};
    QCOMPARE(m_fake->sent(), expected);
}

void tst_MidiHandler::sendsFromSeveralThreadsDoNotInterleave()
{
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    // A starting gate: each thread adds itself and spins until all four are there, so that their
    // sends really compete.
    std::atomic<int> ready{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([this, t, &ready] {
            ready.fetch_add(1);
            while (ready.load() < threads)
                std::this_thread::yield(); // start together
            for (int i = 0; i < perThread; ++i) {
                // The first two bytes both carry the thread's number, so a mixed message shows:
                // thread 2 sends 0x92 followed by 2, and the check at the end wants 0x90 plus the
                // second byte.
                Bytes message{static_cast<unsigned char>(0x90 + t), static_cast<unsigned char>(t),
                              static_cast<unsigned char>(i & 0x7F)};
                m_handler->sendMidiOut(&message);
            }
        });
    }
    for (std::thread &sender : senders)
        sender.join();

    QCOMPARE(m_fake->overlaps.load(), 0);
    const std::vector<Bytes> sent = m_fake->sent();
    // 4 threads with 2000 messages each make 8000; fewer would mean that some were lost.
    QCOMPARE(int(sent.size()), threads * perThread);
    for (const Bytes &message : sent) {
        QCOMPARE(int(message.size()), 3);
        QCOMPARE(int(message[0]), 0x90 + message[1]);
    }
}

// Holds one delivery inside the first listener while another thread removes that listener. The
// removal must not return before the delivery is let go, since its caller may destroy the listener
// right afterwards.
void tst_MidiHandler::removeListenerWaitsForDeliveryInProgress()
{
    BlockingListener blocking;
    RecordingListener other;
    m_handler->addListener(&blocking);
    m_handler->addListener(&other);

    std::thread input([this] { m_fake->inject({0x90, 60, 100}); });
    // Once this succeeds the input thread is known to be inside the blocking listener, so the
    // removal below starts in the middle of a delivery.
    QVERIFY(blocking.entered.tryAcquire(1, exchangeTimeoutMs));

    std::atomic<bool> removed{false};
    std::thread remover([this, &blocking, &removed] {
        m_handler->removeListener(&blocking);
        removed.store(true);
    });
    // Gives the remover time to return wrongly. The flag is read before proceed is released,
    // because afterwards the removal is free to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool waited = !removed.load(); // still delivering to it

    blocking.proceed.release();
    remover.join();
    input.join();
    // Checked only after both joins: a failed check returns from the test, and destroying a
    // std::thread that has not been joined ends the program.
    QVERIFY(waited);
    QVERIFY(removed.load());
    QCOMPARE(other.count.load(), 1); // the delivery in progress was completed

    blocking.proceed.release(); // would let a wrong delivery through instead of hanging
    m_fake->inject({0x90, 61, 100});
    QCOMPARE(blocking.count.load(), 1);
    QCOMPARE(other.count.load(), 2);
}

// Adds and removes listeners under a steady stream of messages. The staying listener measures the
// stream: its count shows that deliveries went on after each removal, so a late one had its chance
// to happen.
void tst_MidiHandler::removeListenerRacingDeliveries()
{
    RecordingListener staying;
    staying.keep = false;
    m_handler->addListener(&staying);
    std::atomic<bool> stop{false};
    std::thread input([this, &stop] {
        while (!stop.load()) {
            m_fake->inject({0x90, 60, 64});
            std::this_thread::yield();
        }
    });
    // Ends the stream however the test leaves (a failed check returns early).
    struct Stopper
    {
        // References to locals declared earlier; the stopper is declared last and so destroyed
        // first, while the flag and the thread still exist.
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Stopper()
        {
            stop.store(true);
            thread.join();
        }
    } stopper{stop, input};

    for (int round = 0; round < 20; ++round) {
        auto *leaving = new RecordingListener;
        leaving->keep = false;
        m_handler->addListener(leaving);
        // Ten deliveries prove that the stream reaches the new listener before it is taken away.
        QTRY_VERIFY_WITH_TIMEOUT(leaving->count.load() >= 10, waitLimitMs);
        m_handler->removeListener(leaving);
        leaving->removed.store(true); // a delivery from now on would be too late
        // Fifty more deliveries to the staying listener must pass before the verdict: if it stands
        // at 300 now, the wait lasts until 350.
        const int target = staying.count.load() + 50;
        QTRY_VERIFY_WITH_TIMEOUT(staying.count.load() >= target, waitLimitMs);
        // Copied out before the delete, as the check comes after it; checking last also means that
        // a failure does not leak the listener.
        const int late = leaving->late.load();
        delete leaving; // the sanitizers catch a delivery to the destroyed listener
        QCOMPARE(late, 0);
    }
}

void tst_MidiHandler::realRtMidiWithoutMidiSystem()
{
    // On a machine without a MIDI system RtMidi throws from its constructors; elsewhere the
    // ports exist. Either way nothing here may crash or open a port that is not there.
    MidiHandler handler(0, nullptr);
    RecordingListener listener;
    handler.addListener(&listener);
    handler.setMidiLearner(m_learner.get());

    // Chosen so that no port of the machine is likely to match, which gives 9999 with or without a
    // MIDI system.
    QCOMPARE(handler.findMidiInPortByName("No such port, surely 20:0"), 9999);
    QCOMPARE(handler.findMidiOutPortByName("No such port, surely"), 9999);
    handler.setMidiInterface(9997);
    handler.setMidiOutInterface(9997);
    handler.setMidiInterface(9999);
    handler.setMidiOutInterface(9999);
    Bytes message{0x90, 60, 100};
    handler.sendMidiOut(&message);
    handler.closeMidiInPort();
    handler.closeMidiOutPort();

    // Delivery does not depend on the ports.
    handler.passMidiMessage(&message);
    QCOMPARE(listener.count.load(), 1);

    // A missing MIDI system is said once in a run of the program (the preferences make a
    // backend at each opening): the second backend is quiet.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("RtMidiBackend")));
    // Made after the handler, whose own backend may already have given the one warning; any
    // further one now fails the test.
    RtMidiBackend backend(0, "Tonelith test", 100);
    // Input and output are asked separately, as either can be missing without the other. Where a
    // direction is available its block is skipped.
    if (!backend.isAvailable(MidiBackend::Input)) {
        QCOMPARE(backend.portCount(MidiBackend::Input), 0u);
        QVERIFY(!backend.openPort(MidiBackend::Input, 0, "MIDI in"));
    }
    if (!backend.isAvailable(MidiBackend::Output)) {
        QCOMPARE(backend.portCount(MidiBackend::Output), 0u);
        QCOMPARE(backend.portName(MidiBackend::Output, 0), std::string());
        // Without an output this must simply return; there is no result to check.
        backend.sendMessage(message.data(), message.size());
    }
}

QTEST_MAIN(tst_MidiHandler)
#include "tst_midihandler.moc"
