// Everything at once, for ThreadSanitizer: a performance exchanging values with a panel every
// control cycle, MIDI at 1 kHz from an input thread, score lines and panel values from the
// GUI thread, and a MIDI listener removed and destroyed in the middle of the stream.

#include "engine/csoundengine.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csoundoptions.h"
#include "engine/midihandler.h"
#include "engine/midilistener.h"
#include "enginetesting.h"
#include "panel/widgetlayout.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Plays a document's MIDI entry: each message goes to the engine and the panel's ring.
class PageListener : public MidiListener
{
public:
    PageListener(CsoundEngine *engine, WidgetLayout *panel)
        : m_engine(engine)
        , m_panel(panel)
    {}
    void queueMidiIn(std::vector<unsigned char> *message) override
    {
        ++received;
        m_engine->queueMidiIn(message);
        m_panel->queueMidiMessage(message->data(), int(message->size()));
    }
    std::atomic<int> received{0};

private:
    CsoundEngine *m_engine;
    WidgetLayout *m_panel;
};

} // namespace

class tst_CsoundEngineStress : public QObject
{
    Q_OBJECT
private slots:
    void everythingAtOnce();
};

void tst_CsoundEngineStress::everythingAtOnce()
{
    // 400 rounds of the GUI thread, about 10 ms apart (some 4000 MIDI messages meanwhile);
    // the removal halfway. A very slow machine ends it at a generous time instead.
    constexpr int rounds = 400;
    constexpr int notesWanted = 100;
    ConfigLists lists;
    WidgetLayout panel;
    ConsoleWidget console;
    CsoundEngine engine(&lists);
    engine.registerConsole(&console);
    engine.setWidgetLayout(&panel);
    engine.enableWidgets(true);
    auto *level = new ProbeWidget(QStringLiteral("level"), 0.0, QString(), &panel);
    auto *amp = new ProbeWidget(QStringLiteral("amp"), 0.0, QString(), &panel);
    auto *label = new ProbeWidget(QStringLiteral("label"), 0.0, QString(), &panel);
    auto *knob = new ProbeWidget(QStringLiteral("knob"), 0.5, QString(), &panel);
    auto *file =
        new ProbeWidget(QStringLiteral("_Browse1"), 0.0, QStringLiteral("/tmp/x.wav"), &panel);
    for (VornWidget *widget : {static_cast<VornWidget *>(level), static_cast<VornWidget *>(amp),
                               static_cast<VornWidget *>(label), static_cast<VornWidget *>(knob),
                               static_cast<VornWidget *>(file)})
        panel.registerWidget(widget);

    auto backend = std::make_unique<FakeMidiBackend>();
    FakeMidiBackend *port = backend.get();
    MidiHandler midi(std::move(backend));
    engine.setMidiHandler(&midi);
    PageListener kept(&engine, &panel);
    auto removed = std::make_unique<PageListener>(&engine, &panel);
    midi.addListener(&kept);
    midi.addListener(removed.get());

    CsoundOptions options = realTimeOptions(&lists, fixture(QStringLiteral("exchange_stress.csd")));
    QCOMPARE(engine.play(&options), 0);
    CSOUND *csound = engine.getCsound();

    // The MIDI input thread: a note on or off every millisecond.
    std::atomic<bool> done{false};
    std::thread input([&] {
        bool on = true;
        while (!done) {
            port->inject({static_cast<unsigned char>(on ? 0x90 : 0x80), 60, 100});
            on = !on;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // The GUI thread: a score line and a panel value every round; halfway the listener goes.
    QElapsedTimer clock;
    clock.start();
    int lines = 0;
    int receivedWhenRemoved = -1;
    int keptWhenRemoved = 0;
    bool deliveredAfterRemoval = false;
    auto finished = [&] {
        return lines >= rounds && !removed
               && csoundGetControlChannel(csound, "notes", nullptr) > notesWanted;
    };
    while (!finished() && clock.elapsed() < 3 * exchangeTimeoutMs) {
        engine.queueEvent(QStringLiteral("i 3 0 0"));
        ++lines;
        panel.newValue(std::pair<QString, double>(QStringLiteral("in"), lines % 10));
        if (receivedWhenRemoved < 0 && lines > rounds / 2) {
            midi.removeListener(removed.get());
            receivedWhenRemoved = removed->received;
            keptWhenRemoved = kept.received;
        } else if (removed && receivedWhenRemoved >= 0 && kept.received >= keptWhenRemoved + 300) {
            // 300 more messages have gone by: none reached it. Then it is destroyed while
            // the stream goes on.
            deliveredAfterRemoval = removed->received != receivedWhenRemoved;
            removed.reset();
        }
        QTest::qWait(10);
    }
    done = true;
    input.join();
    qInfo() << lines << "rounds of" << rounds << "in" << clock.elapsed() << "ms,"
            << kept.received.load() << "MIDI messages";

    QVERIFY(engine.isRunning());
    QVERIFY(receivedWhenRemoved > 0);
    QVERIFY(!removed); // it was destroyed during the run
    QVERIFY(!deliveredAfterRemoval);
    QVERIFY(kept.received > receivedWhenRemoved);
    // Values travelled both ways and the lines and notes arrived.
    QTRY_VERIFY_WITH_TIMEOUT(csoundGetControlChannel(csound, "events", nullptr) >= lines - 1,
                             exchangeTimeoutMs);
    QVERIFY(csoundGetControlChannel(csound, "notes", nullptr) > notesWanted);
    QVERIFY(!level->numbers().isEmpty());
    QVERIFY(!amp->numbers().isEmpty());
    QVERIFY(!label->texts().isEmpty());
    engine.stop();
    QVERIFY(engine.getCsound() == nullptr);
    midi.removeListener(&kept);
}

QTEST_MAIN(tst_CsoundEngineStress)
#include "tst_csoundenginestress.moc"
