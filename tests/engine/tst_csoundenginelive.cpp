// What travels into a running performance besides channels: score lines, orchestra code and
// MIDI bytes (host MIDI in and out).

#include "engine/csoundengine.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csoundoptions.h"
#include "engine/csounduserdata.h"
#include "engine/midihandler.h"
#include "enginetesting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cfgvar.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

} // namespace

class tst_CsoundEngineLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eventWhileIdleIsRefused();
    void eventsOfOneCycleArriveInQueueOrder();
    void fullQueueRefusesTheNextLine();
    void evaluateWhileRunning();
    void evaluateWhileIdle();
    void textsKeepEveryCharacter_data();
    void textsKeepEveryCharacter();
    void parseWhileTheScoreEnds();
    void midiWriteSplitsMessages_data();
    void midiWriteSplitsMessages();
    void midiReadTakesPortsBeforeKeyboard();
    void midiWithoutInstanceIsDropped();
    void csoundOrHostMidi_data();
    void csoundOrHostMidi();
    void midiDuringStopAndPlay();

private:
    CsoundOptions runOptions(const QString &file) const;
    void playLive();
    // Holds the performance between two control cycles: no queued line is taken meanwhile.
    void hold();
    void resume();

    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<ConsoleWidget> m_console;
    QTemporaryDir m_dir;
};

void tst_CsoundEngineLive::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_lists = std::make_unique<ConfigLists>();
}

void tst_CsoundEngineLive::init()
{
    m_engine = std::make_unique<CsoundEngine>(m_lists.get());
    m_console = std::make_unique<ConsoleWidget>();
    m_engine->registerConsole(m_console.get());
}

void tst_CsoundEngineLive::cleanup()
{
    m_engine->stop();
    m_engine.reset();
    m_console.reset();
}

CsoundOptions tst_CsoundEngineLive::runOptions(const QString &file) const
{
    return realTimeOptions(m_lists.get(), file);
}

void tst_CsoundEngineLive::playLive()
{
    CsoundOptions options = runOptions(fixture(QStringLiteral("exchange_live.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    QVERIFY(m_engine->isRunning());
}

void tst_CsoundEngineLive::hold()
{
    // A paused performance thread runs no control cycle, so the per-cycle callback takes
    // nothing; everything queued meanwhile goes out in the first cycle after resume(). The
    // thread holds at its next pass between two cycles: a cycle already past it when pause()
    // returns still takes what is queued, so the test waits until the thread is held.
    m_engine->pause();
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->getUserData()->pauseHold.isHeld(), exchangeTimeoutMs);
}

void tst_CsoundEngineLive::resume()
{
    m_engine->pause();
}

void tst_CsoundEngineLive::eventWhileIdleIsRefused()
{
    m_engine->queueEvent(QStringLiteral("i 1 0 1"));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_console->toPlainText().contains(QLatin1String("Csound is not running! Event ignored.")),
        exchangeTimeoutMs);
}

void tst_CsoundEngineLive::eventsOfOneCycleArriveInQueueOrder()
{
    playLive();
    hold();
    QVERIFY(m_engine->isRunning());
    // A table row before the note that reads it, then two notes in their order.
    m_engine->queueEvent(QStringLiteral("f 5 0 4 -2 11 22 33 44"));
    m_engine->queueEvent(QStringLiteral("i 3 0 0"));
    m_engine->queueEvent(QStringLiteral("i 2 0 0 1"));
    m_engine->queueEvent(QStringLiteral("i 2 0 0 2"));
    {
        QMutexLocker locker(&m_engine->eventMutex);
        QCOMPARE(m_engine->eventQueueSize, 4); // all waiting for the same cycle
    }
    resume();
    QTRY_VERIFY_WITH_TIMEOUT(m_console->toPlainText().contains(QLatin1String("event 2")),
                             exchangeTimeoutMs);
    const QString text = m_console->toPlainText();
    QVERIFY2(text.contains(QLatin1String("table 22")), qPrintable(text));
    QVERIFY(text.indexOf(QLatin1String("event 1")) < text.indexOf(QLatin1String("event 2")));
}

void tst_CsoundEngineLive::fullQueueRefusesTheNextLine()
{
    playLive();
    hold();
    for (int i = 0; i < 4096; ++i)
        m_engine->queueEvent(QStringLiteral("i 4 0 0"));
    QTest::ignoreMessage(QtDebugMsg, "Warning: event queue full, event not processed");
    m_engine->queueEvent(QStringLiteral("i 4 0 0"));
    resume();
    // Every line queued before the refused one is played, and only those (Csound reads 4096
    // lines in one cycle: slow under ThreadSanitizer on a busy machine).
    CSOUND *csound = m_engine->getCsound();
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "count", nullptr), 4096.0,
                              exchangeTimeoutMs);
    // A line queued now is played in a later cycle: the refused one never came.
    m_engine->queueEvent(QStringLiteral("i 2 0 0 7"));
    QTRY_VERIFY_WITH_TIMEOUT(m_console->toPlainText().contains(QLatin1String("event 7")),
                             exchangeTimeoutMs);
    QCOMPARE(csoundGetControlChannel(csound, "count", nullptr), 4096.0);
}

void tst_CsoundEngineLive::evaluateWhileRunning()
{
    playLive();
    m_engine->evaluate(QStringLiteral("instr 9\nprints \"hi\\n\"\nendin\n"));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_console->toPlainText().contains(QLatin1String("Csound code evaluated.")),
        exchangeTimeoutMs);
    m_engine->queueEvent(QStringLiteral("i 9 0 0"));
    QTRY_VERIFY_WITH_TIMEOUT(m_console->toPlainText().contains(QLatin1String("\nhi\n")),
                             exchangeTimeoutMs);
}

void tst_CsoundEngineLive::evaluateWhileIdle()
{
    m_engine->evaluate(QStringLiteral("instr 9\nendin\n"));
    // Shown, not held back as a partial line.
    QTRY_VERIFY_WITH_TIMEOUT(m_console->toPlainText().contains(
                                 QLatin1String("Csound is not running. Code not evaluated.")),
                             exchangeTimeoutMs);
}

void tst_CsoundEngineLive::textsKeepEveryCharacter_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("shown");
    const QString text = QStringLiteral("caf\u00e9 \u65e5\u672c \u03c9");
    QTest::addRow("evaluated code")
        << QStringLiteral("instr 9\nputs \"%1 9\", 1\nendin\n").arg(text)
        << QStringLiteral("i 9 0 0") << text + QStringLiteral(" 9");
    QTest::addRow("score line") << QString() << QStringLiteral("i 6 0 0 \"%1 6\"").arg(text)
                                << text + QStringLiteral(" 6");
}

void tst_CsoundEngineLive::textsKeepEveryCharacter()
{
    // Evaluated code and score lines reach Csound in UTF-8, as the document does: characters
    // outside Latin-1 are not lost on the way.
    QFETCH(QString, code);
    QFETCH(QString, event);
    QFETCH(QString, shown);
    playLive();
    if (!code.isEmpty()) {
        m_engine->evaluate(code);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_console->toPlainText().contains(QLatin1String("Csound code evaluated.")),
            exchangeTimeoutMs);
    }
    m_engine->queueEvent(event);
    QTRY_VERIFY_WITH_TIMEOUT(m_console->toPlainText().contains(shown), exchangeTimeoutMs);
}

void tst_CsoundEngineLive::parseWhileTheScoreEnds()
{
    // The dispatcher destroys the instance when the score ends; a parse asked for meanwhile
    // finds either the whole instance or none (the sanitizer pass watches the two threads).
    QString text = fixtureText(QStringLiteral("beep.csd"));
    text.replace(QStringLiteral("i 1 0 0.5"), QStringLiteral("i 1 0 0.2"));
    const QString path = m_dir.filePath(QStringLiteral("short.csd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    CsoundOptions options = runOptions(path);
    QCOMPARE(m_engine->play(&options), 0);
    int parsed = 0;
    int withoutInstance = 0;
    QElapsedTimer clock;
    clock.start();
    while (withoutInstance < 20 && clock.elapsed() < exchangeTimeoutMs) {
        bool hadInstance = false;
        if (m_engine->parsesAsOrchestra(QStringLiteral("instr 3\nendin\n"), &hadInstance))
            ++parsed;
        if (!hadInstance)
            ++withoutInstance;
    }
    QVERIFY(parsed > 0);
    QCOMPARE(withoutInstance, 20); // the score ended while parses went on
    QVERIFY(!m_engine->parsesAsOrchestra(QStringLiteral("instr 3\nendin\n")));
}

void tst_CsoundEngineLive::midiWriteSplitsMessages_data()
{
    QTest::addColumn<Bytes>("written");
    QTest::addColumn<std::vector<Bytes>>("sent");
    // clang-format off
    QTest::addRow("note on and off") << Bytes{144, 60, 100, 128, 60, 0}
                                     << std::vector<Bytes>{{144, 60, 100}, {128, 60, 0}};
    QTest::addRow("one byte")        << Bytes{248} << std::vector<Bytes>{{248}};
    QTest::addRow("nothing")         << Bytes{}    << std::vector<Bytes>{};
    QTest::addRow("data bytes stay with their status")
                                     << Bytes{144, 60, 100, 62, 90, 192, 5}
                                     << std::vector<Bytes>{{144, 60, 100, 62, 90}, {192, 5}};
    // clang-format on
}

void tst_CsoundEngineLive::midiWriteSplitsMessages()
{
    QFETCH(Bytes, written);
    QFETCH(std::vector<Bytes>, sent);
    auto backend = std::make_unique<FakeMidiBackend>();
    FakeMidiBackend *port = backend.get();
    MidiHandler handler(std::move(backend));
    m_engine->setMidiHandler(&handler);
    CsoundUserData *ud = m_engine->getUserData();
    CSOUND *csound = csoundCreate(ud); // the callback finds the run record as host data
    QCOMPARE(CsoundEngine::midiWriteCb(csound, ud, written.data(), int(written.size())), 0);
    csoundDestroy(csound);
    QCOMPARE(port->sent(), sent);
}

void tst_CsoundEngineLive::midiReadTakesPortsBeforeKeyboard()
{
    // An HTML run file gives an instance with its MIDI buffers and no performance thread, so
    // the test plays Csound's part and reads.
    const QString page = m_dir.filePath(QStringLiteral("page.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>\n");
    file.close();
    CsoundOptions options = runOptions(page);
    QCOMPARE(m_engine->play(&options), 0);
    CSOUND *csound = m_engine->getCsound();
    QVERIFY(csound);
    Bytes keyboard{0x90, 1, 2};
    Bytes port{0x80, 3, 4};
    m_engine->queueVirtualMidiIn(keyboard);
    m_engine->queueMidiIn(&port);
    unsigned char buffer[16] = {};
    CsoundUserData *ud = m_engine->getUserData();
    QCOMPARE(CsoundEngine::midiReadCb(csound, ud, buffer, 4), 4);
    QCOMPARE(Bytes(buffer, buffer + 4), (Bytes{0x80, 3, 4, 0x90}));
    QCOMPARE(CsoundEngine::midiReadCb(csound, ud, buffer, 16), 2);
    QCOMPARE(Bytes(buffer, buffer + 2), (Bytes{1, 2}));
    QCOMPARE(CsoundEngine::midiReadCb(csound, ud, buffer, 16), 0);
}

void tst_CsoundEngineLive::midiWithoutInstanceIsDropped()
{
    Bytes message{0x90, 60, 100};
    m_engine->queueMidiIn(&message);
    m_engine->queueVirtualMidiIn(message);
    QCOMPARE(m_engine->getUserData()->midiBuffer.load(), nullptr);
    // Nothing of it reaches a later run.
    const QString page = m_dir.filePath(QStringLiteral("later.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    CsoundOptions options = runOptions(page);
    QCOMPARE(m_engine->play(&options), 0);
    unsigned char buffer[16] = {};
    QCOMPARE(CsoundEngine::midiReadCb(m_engine->getCsound(), m_engine->getUserData(), buffer, 16),
             0);
}

void tst_CsoundEngineLive::csoundOrHostMidi_data()
{
    QTest::addColumn<bool>("useCsoundMidi");
    QTest::addRow("host MIDI") << false;
    QTest::addRow("Csound's own MIDI") << true;
}

void tst_CsoundEngineLive::csoundOrHostMidi()
{
    QFETCH(bool, useCsoundMidi);
    CsoundOptions options = runOptions(fixture(QStringLiteral("exchange_live.csd")));
    options.useCsoundMidi = useCsoundMidi;
    options.rtMidiModule = QStringLiteral("null");
    QCOMPARE(m_engine->play(&options), 0);
    CSOUND *csound = m_engine->getCsound();
    const csCfgVariable_t *module = csoundQueryConfigurationVariable(csound, "rtmidi");
    QVERIFY(module);
    const QByteArray moduleName(reinterpret_cast<const char *>(module->s.p));
    Bytes note{0x90, 60, 100};
    for (int i = 0; i < 3; ++i) {
        m_engine->queueMidiIn(&note);
        QTest::qWait(30);
    }
    if (useCsoundMidi) {
        // Csound's own module, no "-+rtmidi=hostbased" (nor its "-M0"/"-Q0"), and our
        // callbacks are not installed: the queued bytes go nowhere.
        QVERIFY2(moduleName != "hostbased", moduleName.constData());
        // A line queued after the notes is played in a later cycle: they would be read by then.
        m_engine->queueEvent(QStringLiteral("i 2 0 0 8"));
        QTRY_VERIFY_WITH_TIMEOUT(m_console->toPlainText().contains(QLatin1String("event 8")),
                                 exchangeTimeoutMs);
        QCOMPARE(csoundGetControlChannel(csound, "notes", nullptr), 0.0);
    } else {
        QCOMPARE(moduleName, QByteArray("hostbased"));
        QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "notes", nullptr), 3.0,
                                  exchangeTimeoutMs);
    }
}

void tst_CsoundEngineLive::midiDuringStopAndPlay()
{
    // A MIDI input thread writes at 1 kHz while runs start and stop: no write may reach the
    // buffers of an instance being reset (AddressSanitizer watches).
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::thread midi([&] {
        Bytes note{0x90, 60, 100};
        Bytes off{0x80, 60, 0};
        while (!done) {
            m_engine->queueMidiIn(&note);
            m_engine->queueMidiIn(&off);
            ++written;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // 20 rounds at least, more while the MIDI thread has not had its share of the machine.
    int rounds = 0;
    for (; rounds < 20 || (written <= 20 && rounds < 200); ++rounds) {
        CsoundOptions options = runOptions(fixture(QStringLiteral("exchange_live.csd")));
        QCOMPARE(m_engine->play(&options), 0);
        QTest::qWait(20);
        m_engine->stop();
        QVERIFY(m_engine->getCsound() == nullptr);
    }
    done = true;
    midi.join();
    qInfo() << rounds << "runs," << written.load() << "MIDI writes";
    QVERIFY(written > 20);
}

QTEST_MAIN(tst_CsoundEngineLive)
#include "tst_csoundenginelive.moc"
