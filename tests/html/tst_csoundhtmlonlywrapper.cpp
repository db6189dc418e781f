#include "html/csoundhtmlonlywrapper.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundargumentcheck.h"
#include "engine/instanceretirement.h"
#include "engine/performancereaper.h"
#include "tests/engine/enginetesting.h"
#include "tests/engine/hangingclose.h"
#include "tests/engine/scorelinechecks.h"
#include "tests/html/bridgehostilecalls.h"
#include "tests/html/bridgeoptionchecks.h"
#include "tests/html/bridgetablechecks.h"
#include "tests/html/longcyclecompiles.h"
#include "tests/html/performanceendings.h"
#include "tests/testing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Instrument 1 marks its start, instrument 2 counts control cycles for as long as it plays.
const QString orchestra = QStringLiteral("sr = 44100\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"
                                         "instr 1\n chnset 1, \"one\"\nendin\n"
                                         "instr 2\n kc init 0\n kc += 1\n chnset kc, \"cycles\"\n"
                                         "endin\n"
                                         // counts its notes
                                         "instr 3\n icount chnget \"count\"\n"
                                         " chnset icount + 1, \"count\"\nendin\n");

// A console that is not hidden (a hidden one receives nothing) and keeps every message. A
// child of a window that is never shown: nothing is painted.
struct ShownConsole
{
    ShownConsole()
    {
        window = std::make_unique<QWidget>();
        widget = std::make_unique<ConsoleWidget>(window.get());
        QObject::connect(widget.get(), &Console::logMessage, widget.get(),
                         [this](const QString &message) { text += message; });
    }
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ConsoleWidget> widget; // goes first
    QString text;
};

// One call of a page with its answer (void calls answer 0).
struct PageCall
{
    QString name;
    QString argument;
    int answer;
};
using PageCalls = QList<PageCall>;

} // namespace

Q_DECLARE_METATYPE(PageCalls)

class tst_CsoundHtmlOnlyWrapper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eventBeforePerformWaits();
    void playStopPlay();
    void threadsAreNeverDoubled();
    void stopWithoutAnInstanceOrStart();
    void leftPageLeavesAFreshInstance();
    void busyQueueWaitsForTheNextCycle();
    void messagesReachTheShownConsoles();
    void hiddenConsoleGetsNothing();
    void consoleDeletedMidPerformance();
    void callSequencesLeaveItPlaying_data();
    void callSequencesLeaveItPlaying();
    void messagesAfterEveryReset();
    void floodOfScoreLinesPlays_data();
    void floodOfScoreLinesPlays();
    void stopWithALargeQueueIsPrompt();
    void tooLongScoreLineIsRefused();
    void scoreLinesAsCsoundReadsThem_data();
    void scoreLinesAsCsoundReadsThem();
    void scoreTextsKeepTheirCycle();
    void performanceMessagesInOrderOrCounted();
    void longMessageEndsInAWholeCharacter_data();
    void longMessageEndsInAWholeCharacter();
    void tablesRemadeWhilePageReadsAndWrites();
    void optionsThatActAreRefused();
    void hostilePageCalls_data();
    void hostilePageCalls();
    void orchestraRunsWithTheUsersRights();
    void channelsMadeWhilePagePolls();
    void performanceEndedByCsound_data();
    void performanceEndedByCsound();
    void endedPerformancesLeaveNothingBehind_data();
    void endedPerformancesLeaveNothingBehind();
    void longBufferIsGivenUp_data();
    void longBufferIsGivenUp();
    void cleanUpThatHangsIsGivenUp_data();
    void cleanUpThatHangsIsGivenUp();
    void compileDuringALongCycle_data();
    void compileDuringALongCycle();
    void compilesBeyondTheBudgetAreRefused();

private:
    // Compiles the orchestra, sends instrument 2 for an hour and plays.
    void playOrchestra();
    // Compiles the orchestra, plays instrument 1 until it has set its channel, and stops.
    void playInstrumentOne();
    // Makes one call of a page: its answer.
    int call(const PageCall &pageCall);
    // Ends the performance as end says: "stop", "page left", or the bridge destroyed (then a
    // new bridge takes its place).
    void endPerformance(const QString &end);

    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<CsoundOptions> m_options;
    std::unique_ptr<CsoundHtmlOnlyWrapper> m_bridge;
    QTemporaryDir m_folder; // copies of fixtures
};

void tst_CsoundHtmlOnlyWrapper::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_lists = std::make_unique<ConfigLists>();
    m_options = std::make_unique<CsoundOptions>(realTimeOptions(m_lists.get(), QString()));
    for (const QString &name :
         {QStringLiteral("bridge_run.csd"), QStringLiteral("score_cycles.csd"), scoreLineFixture,
          QStringLiteral("options_after_long_line.csd")})
        QVERIFY(QFile::copy(fixture(QStringLiteral("html/") + name), m_folder.filePath(name)));
}

void tst_CsoundHtmlOnlyWrapper::init()
{
    m_bridge = std::make_unique<CsoundHtmlOnlyWrapper>();
    m_bridge->createInstance();
    m_bridge->setOptions(m_options.get());
}

void tst_CsoundHtmlOnlyWrapper::cleanup()
{
    m_bridge.reset();
}

void tst_CsoundHtmlOnlyWrapper::playOrchestra()
{
    QCOMPARE(m_bridge->CompileOrc(orchestra), 0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 3600")), 0);
    m_bridge->Play();
    QVERIFY(m_bridge->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("cycles")) > 10,
                             exchangeTimeoutMs);
}

void tst_CsoundHtmlOnlyWrapper::playInstrumentOne()
{
    QCOMPARE(m_bridge->compileOrc(orchestra), 0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i1 0 1")), 0);
    QCOMPARE(m_bridge->Play(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("one")), 1.0,
                              exchangeTimeoutMs);
    m_bridge->stop();
}

void tst_CsoundHtmlOnlyWrapper::eventBeforePerformWaits()
{
    QCOMPARE(m_bridge->compileOrc(orchestra), 0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i1 0 1")), 0);
    QCOMPARE(m_bridge->start(), 0);
    QCOMPARE(m_bridge->getControlChannel(QStringLiteral("one")), 0.0);
    QCOMPARE(m_bridge->perform(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("one")), 1.0,
                              exchangeTimeoutMs);
    QCOMPARE(m_bridge->getKsmps(), 32);
}

void tst_CsoundHtmlOnlyWrapper::playStopPlay()
{
    playOrchestra();
    m_bridge->stop(); // joins and resets
    QVERIFY(!m_bridge->isPlaying());
    QCOMPARE(m_bridge->getControlChannel(QStringLiteral("cycles")), 0.0);
    // The idle instance compiles and plays again.
    playOrchestra();
    m_bridge->Stop();
    QVERIFY(!m_bridge->isPlaying());
}

void tst_CsoundHtmlOnlyWrapper::threadsAreNeverDoubled()
{
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    const QString began = QStringLiteral("Began CsoundThreaded::PerformRoutine()");
    playOrchestra();
    // A second perform while one plays starts nothing; the calls that would start Csound
    // again are refused, each with a console line, and compile nothing.
    QCOMPARE(m_bridge->perform(), -1);
    QCOMPARE(m_bridge->Start(), -1);
    QCOMPARE(m_bridge->Play(), -1);
    QCOMPARE(m_bridge->PlayCsd(m_folder.filePath(QStringLiteral("bridge_run.csd"))), -1);
    for (const char *call : {"Start", "Play", "PlayCsd"})
        QVERIFY2(
            console.text.contains(QLatin1String(call) + QLatin1String(": Csound performs already")),
            call);
    QVERIFY(!console.text.contains(QLatin1String("already started")));
    QVERIFY(!console.text.contains(QLatin1String("system constants")));
    QTRY_VERIFY_WITH_TIMEOUT(console.text.contains(began), exchangeTimeoutMs);
    QCOMPARE(console.text.count(began), 1);
    // reset is refused while it plays.
    m_bridge->reset();
    QVERIFY(m_bridge->isPlaying());
    QCOMPARE(m_bridge->getKsmps(), 32);
    // A performance that ended by itself is joined, and a new thread starts.
    m_bridge->stop();
    QCOMPARE(m_bridge->compileCsdText(
                 QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n") + orchestra
                 + QStringLiteral("</CsInstruments>\n<CsScore>\ni1 0 0.05\n</CsScore>\n"
                                  "</CsoundSynthesizer>\n")),
             0);
    m_bridge->Play();
    QTRY_VERIFY_WITH_TIMEOUT(!m_bridge->isPlaying(), exchangeTimeoutMs);
    QCOMPARE(m_bridge->getControlChannel(QStringLiteral("one")), 1.0);
    QCOMPARE(m_bridge->perform(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(console.text.count(began), 3, exchangeTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_bridge->isPlaying(), exchangeTimeoutMs);
    // A file that does not compile still starts a thread.
    m_bridge->stop();
    m_bridge->PlayCsd(QStringLiteral("missing.csd"));
    QTRY_COMPARE_WITH_TIMEOUT(console.text.count(began), 4, exchangeTimeoutMs);
}

void tst_CsoundHtmlOnlyWrapper::stopWithoutAnInstanceOrStart()
{
    CsoundHtmlOnlyWrapper bare; // no instance yet
    bare.stop();
    QVERIFY(!bare.hasInstance());
    QVERIFY(!bare.isPlaying());
    QCOMPARE(bare.getKsmps(), -1);
    QCOMPARE(bare.perform(), -1);
    // With an instance that never started, stop only resets it.
    m_bridge->stop();
    QVERIFY(!m_bridge->isPlaying());
    QCOMPARE(m_bridge->compileOrc(orchestra), 0);
}

void tst_CsoundHtmlOnlyWrapper::leftPageLeavesAFreshInstance()
{
    // The page that drove the instance goes (another page is loaded, or the same one again):
    // the next page finds an instance as a new one, with nothing of the last page's left.
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    playOrchestra();
    m_bridge->leavePage();
    QVERIFY(!m_bridge->isPlaying());
    QCOMPARE(m_bridge->getControlChannel(QStringLiteral("cycles")), 0.0);
    // A page that queued a note and never played: the note goes with it.
    QCOMPARE(m_bridge->compileOrc(orchestra), 0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i1 0 1")), 0);
    m_bridge->leavePage();
    // The next page's greeting, before it starts Csound, stays out of the console.
    console.text.clear();
    m_bridge->message(QStringLiteral("Initialized csound.\n"));
    QCoreApplication::processEvents();
    QVERIFY(!console.text.contains(QStringLiteral("Initialized csound.")));
    playOrchestra();
    QCOMPARE(m_bridge->getControlChannel(QStringLiteral("one")), 0.0);
    QVERIFY2(!console.text.contains(QLatin1String("system constants")), qPrintable(console.text));
    m_bridge->leavePage();
    QVERIFY(!m_bridge->isPlaying());
}

void tst_CsoundHtmlOnlyWrapper::busyQueueWaitsForTheNextCycle()
{
    playOrchestra();
    double before = 0.0;
    {
        // A page holding the queue's lock (pushing) does not stop the performance: its time
        // goes on while the lock is held (a generous bound ends the wait if it does not).
        std::unique_lock<std::mutex> held = m_bridge->queueAndHold(QStringLiteral("i1 0 1"));
        before = m_bridge->getScoreTime();
        QElapsedTimer clock;
        clock.start();
        while (m_bridge->getScoreTime() <= before && clock.elapsed() < exchangeTimeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QVERIFY(m_bridge->getScoreTime() > before);
        QCOMPARE(m_bridge->getControlChannel(QStringLiteral("one")), 0.0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("one")), 1.0,
                              exchangeTimeoutMs);
}

void tst_CsoundHtmlOnlyWrapper::messagesReachTheShownConsoles()
{
    ShownConsole first;
    ShownConsole second;
    m_bridge->registerConsole(first.widget.get());
    // Before the first start, Csound prints by itself: no console receives it.
    m_bridge->message(QStringLiteral("Initialized csound.\n"));
    QCoreApplication::processEvents();
    QVERIFY(!first.text.contains(QStringLiteral("Initialized csound.")));
    m_bridge->registerConsole(second.widget.get());
    m_bridge->registerConsole(second.widget.get()); // once only
    playOrchestra();
    m_bridge->message(QStringLiteral("from the page\n"));
    QTRY_VERIFY_WITH_TIMEOUT(second.text.contains(QStringLiteral("from the page")),
                             exchangeTimeoutMs);
    QVERIFY(first.text.contains(QStringLiteral("from the page")));
    QCOMPARE(second.text.count(QStringLiteral("from the page")), 1);
    // Messages of the performance thread arrive too.
    m_bridge->stop();
    QTRY_VERIFY_WITH_TIMEOUT(
        second.text.contains(QStringLiteral("Ended CsoundThreaded::PerformRoutine()")),
        exchangeTimeoutMs);
}

void tst_CsoundHtmlOnlyWrapper::hiddenConsoleGetsNothing()
{
    ShownConsole console;
    console.widget->hide();
    m_bridge->registerConsole(console.widget.get());
    playOrchestra();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("only in the log"));
    m_bridge->message(QStringLiteral("only in the log\n"));
    QCoreApplication::processEvents();
    QVERIFY(console.text.isEmpty());
}

void tst_CsoundHtmlOnlyWrapper::consoleDeletedMidPerformance()
{
    auto console = std::make_unique<ShownConsole>();
    m_bridge->registerConsole(console->widget.get());
    playOrchestra();
    // Messages keep coming from the performance thread while the console goes.
    for (int i = 0; i < 50; ++i)
        (void)m_bridge->readScore(QStringLiteral("i 1 0 0.01\n"));
    console.reset();
    m_bridge->message(QStringLiteral("nobody listens\n"));
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->getScoreTime() > 0.2, exchangeTimeoutMs);
    m_bridge->stop();
}

void tst_CsoundHtmlOnlyWrapper::endPerformance(const QString &end)
{
    if (end == QLatin1String("stop")) {
        m_bridge->stop();
    } else if (end == QLatin1String("page left")) {
        m_bridge->leavePage();
    } else {
        m_bridge.reset();
        init();
    }
}

int tst_CsoundHtmlOnlyWrapper::call(const PageCall &pageCall)
{
    CsoundHtmlOnlyWrapper &b = *m_bridge;
    const QString &name = pageCall.name;
    const QString &argument = pageCall.argument;
    if (name == QLatin1String("compileOrc"))
        return b.compileOrc(argument.isEmpty() ? orchestra : argument);
    if (name == QLatin1String("readScore"))
        return b.readScore(argument);
    if (name == QLatin1String("setOption"))
        return b.setOption(argument);
    if (name == QLatin1String("setGlobalEnv"))
        return b.setGlobalEnv(argument.section(QLatin1Char('='), 0, 0),
                              argument.section(QLatin1Char('='), 1));
    if (name == QLatin1String("start"))
        return b.start();
    if (name == QLatin1String("perform"))
        return b.perform();
    if (name == QLatin1String("Start"))
        return b.Start();
    if (name == QLatin1String("Play"))
        return b.Play();
    if (name == QLatin1String("PlayCsd"))
        return b.PlayCsd(m_folder.filePath(argument));
    if (name == QLatin1String("getSr"))
        return b.getSr();
    if (name == QLatin1String("stop")) {
        b.stop();
        return 0;
    }
    if (name == QLatin1String("reset")) {
        b.reset();
        return 0;
    }
    qWarning() << "no page call" << name;
    return -999;
}

void tst_CsoundHtmlOnlyWrapper::optionsThatActAreRefused()
{
    ShownConsole shown;
    m_bridge->registerConsole(shown.widget.get());
    OptionTraps traps;
    refuseOptionsThatAct(m_bridge.get(), traps, [&shown] { return shown.text; });
    if (QTest::currentTestFailed())
        return;
    // The options a page sets for a run are taken, and the run plays: none of the refused
    // ones reached the instance, whose start would have loaded or run what they name.
    for (const char *flag : {"-n", "-odac", "-+rtaudio=null", "-m0", "-d", "--nodisplays", "-b256",
                             "-B1024", "-r44100", "-k1378.125", "--sample-accurate"})
        QVERIFY2(m_bridge->setOption(QLatin1String(flag)) == 0, flag);
    playInstrumentOne();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(traps.readers(), 0);
    QVERIFY(!QFile::exists(traps.mark));
    // The trap works: the library leaves its mark once loaded (only now, in this process).
    QLibrary marker(QStringLiteral(TONELITH_MARKER_LIBRARY));
    QVERIFY2(marker.load(), qPrintable(marker.errorString()));
    QVERIFY(QFile::exists(traps.mark));
}

void tst_CsoundHtmlOnlyWrapper::hostilePageCalls_data()
{
    addHostileCallRows();
    // clang-format off
    QTest::addRow("PlayCsd of a device or a FIFO")
        << HostileCalls{{"PlayCsd", "/dev/zero", -1, "not a regular file"},
                        {"PlayCsd", "%QUIET%", -1, "not a regular file"},
                        {"isPlaying", "", 0, QString()}};
    // Without the run options' own devices after the page's, ALSA's file plugin would run
    // the program as it opens the output.
    QTest::addRow("ALSA output device, played without the run options' devices")
        << HostileCalls{{"runOptionsUnused", "", 0, QString()},
                        {"setOption", "-+rtaudio=alsa", 0, QString()},
                        {"setOption", "-odac:file:'|touch %MARK%'", -1, "runs a program"},
                        {"setOption", "-odac", 0, QString()},
                        {"compileOrc", "", 0, QString()}, {"readScore", "i1 0 1", 0, QString()},
                        {"Play", "", anyAnswer, QString()}, {"stop", "", 0, QString()}};
    QTest::addRow("ALSA input device, played without the run options' devices")
        << HostileCalls{{"runOptionsUnused", "", 0, QString()},
                        {"setOption", "-+rtaudio=alsa", 0, QString()},
                        {"setOption", "-iadc:file:'|touch %MARK%'", -1, "runs a program"},
                        {"setOption", "-odac", 0, QString()},
                        {"compileOrc", "", 0, QString()}, {"readScore", "i1 0 1", 0, QString()},
                        {"Play", "", anyAnswer, QString()}, {"stop", "", 0, QString()}};
    // The flags a page's <CsOptions> may set reach Csound, one written with a blank too.
    QTest::addRow("CsOptions taken beside those left out")
        << HostileCalls{{"compileCsdText", csdWithOptions("-@%FIFO% --ksmps=64 -o dac"), 0,
                         "of <CsOptions> is left out: it reads more options"},
                        {"getKsmps", "", 64, QString()}};
    // A CSD file whose section Csound finds after a line of 4,095 bytes, and ends at its end
    // tag as spelt only.
    QTest::addRow("PlayCsd of a file with options after a long line")
        << HostileCalls{{"PlayCsd", "options_after_long_line.csd", 0,
                         "\"-@/dev/zero\" of <CsOptions> is left out: it reads more options"},
                        {"getNchnls", "", 3, QString()}};
    // Numbers each within their bounds that together make a buffer of more bytes than Csound
    // can count: the call that would is refused, whichever it is, on either side.
    const QString refused = QStringLiteral("setOption: the option \"%1\" is refused: ");
    QTest::addRow("setOption's numbers: output buffer")
        << HostileCalls{{"setOption", "-b-16", 0, QString()},
                        {"setOption", "--ksmps=65536", 0, QString()},
                        {"setOption", "--nchnls=256", -1, refused.arg("--nchnls=256")
                             + "the output buffer (-b) would take 2147483648 bytes"},
                        {"compileOrc", "", 0, QString()}, {"readScore", "i1 0 1", 0, QString()},
                        {"Play", "", 0, QString()}, {"stop", "", 0, QString()}};
    QTest::addRow("setOption's numbers: input buffer")
        << HostileCalls{{"setOption", "--nchnls_i=256", 0, QString()},
                        {"setOption", "-b-16", 0, QString()},
                        {"setOption", "--ksmps=65536", -1, refused.arg("--ksmps=65536")
                             + "the input buffer (-b) would take 2147483648 bytes"}};
    QTest::addRow("setOption's numbers: hardware buffer")
        << HostileCalls{{"setOption", "--nchnls=256", 0, QString()},
                        {"setOption", "-B1048576", -1, refused.arg("-B1048576") + "the output buffer (-B)"}};
    QTest::addRow("setOption's numbers with the orchestra header's")
        << HostileCalls{{"compileOrc", "sr=65536\nksmps=65536\nnchnls=256\n0dbfs=1\ninstr 1\nendin\n", 0, QString()},
                        {"setOption", "-b-16", -1, refused.arg("-b-16") + "the output buffer (-b)"}};
    // The header compiled after the flag: Play starts nothing.
    QTest::addRow("a header compiled after the page's buffer, played")
        << HostileCalls{{"runOptionsWithoutBuffers", "", 0, QString()},
                        {"setOption", "-b-16", 0, QString()},
                        {"compileOrc", "sr=65536\nksmps=65536\nnchnls=256\n0dbfs=1\ninstr 1\nendin\n", 0, QString()},
                        {"setOption", "-m0", 0, QString()},
                        {"Play", "", -1, "start: Csound is not started: the output buffer (-b) would take 2147483648 bytes"},
                        {"isPlaying", "", 0, QString()}};
    // The run options come after the page's flags: theirs are counted with the page's numbers.
    QTest::addRow("the run options' buffer with the page's channels")
        << HostileCalls{{"runOptionsWithLargeBuffer", "", 0, QString()},
                        {"setOption", "--nchnls=129", 0, QString()},
                        {"compileOrc", "", 0, QString()}, {"readScore", "i1 0 1", 0, QString()},
                        {"Play", "", 0, "The run options' flag \"-b1048576\" is left out: the output buffer (-b)"},
                        {"isPlaying", "", 1, QString()}, {"stop", "", 0, QString()}};
    QTest::addRow("the run options' buffer with the page's input channels")
        << HostileCalls{{"runOptionsWithLargeBuffer", "", 0, QString()},
                        {"setOption", "--nchnls_i=129", 0, QString()},
                        {"compileOrc", "", 0, QString()}, {"readScore", "i1 0 1", 0, QString()},
                        {"Play", "", 0, "The run options' flag \"-b1048576\" is left out: the input buffer (-b)"},
                        {"isPlaying", "", 1, QString()}, {"stop", "", 0, QString()}};
    // clang-format on
}

void tst_CsoundHtmlOnlyWrapper::hostilePageCalls()
{
    QFETCH(HostileCalls, calls);
    ShownConsole shown;
    m_bridge->registerConsole(shown.widget.get());
    OptionTraps traps;
    QTemporaryDir folder;
    const QString quiet = folder.filePath(QStringLiteral("quiet.csd"));
    QVERIFY(mkfifo(QFile::encodeName(quiet).constData(), 0600) == 0);
    CsoundOptions unused = realTimeOptions(m_lists.get(), QString());
    unused.rtUseOptions = false;
    CsoundOptions withoutBuffers = realTimeOptions(m_lists.get(), QString());
    withoutBuffers.bufferSizeActive = withoutBuffers.HwBufferSizeActive = false;
    CsoundOptions largeBuffer = withoutBuffers;
    largeBuffer.bufferSizeActive = true;
    largeBuffer.bufferSize = CsoundArgumentCheck::maxBufferFrames;
    const auto own = [&](const QString &name, const QString &argument) {
        if (name == QLatin1String("runOptionsUnused")) {
            m_bridge->setOptions(&unused);
            return 0;
        }
        if (name == QLatin1String("runOptionsWithoutBuffers")) {
            m_bridge->setOptions(&withoutBuffers);
            return 0;
        }
        if (name == QLatin1String("runOptionsWithLargeBuffer")) {
            m_bridge->setOptions(&largeBuffer);
            return 0;
        }
        if (name == QLatin1String("PlayCsd"))
            return m_bridge->PlayCsd(QDir::isAbsolutePath(argument) ? argument
                                                                    : m_folder.filePath(argument));
        if (name == QLatin1String("isPlaying"))
            return m_bridge->isPlaying() ? 1 : 0;
        if (name == QLatin1String("getKsmps"))
            return m_bridge->getKsmps();
        if (name == QLatin1String("getNchnls"))
            return m_bridge->getNchnls();
        return call({name, argument, 0});
    };
    makeHostileCalls(
        m_bridge.get(), calls, traps, quiet, [&shown] { return shown.text; }, own);
    if (QTest::currentTestFailed())
        return;
    // The next ordinary run plays, and nothing was loaded or run meanwhile.
    m_bridge->stop();
    m_bridge->setOptions(m_options.get());
    playInstrumentOne();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(traps.readers(), 0);
    QVERIFY(!QFile::exists(traps.mark));
}

void tst_CsoundHtmlOnlyWrapper::orchestraRunsWithTheUsersRights()
{
    // What the bridge refuses keeps a page's calls from hanging or ending the program; the
    // orchestra a page compiles runs programs and writes files, as a document's does.
    QTemporaryDir folder;
    const QString ran = folder.filePath(QStringLiteral("ran.txt"));
    const QString written = folder.filePath(QStringLiteral("written.txt"));
    QCOMPARE(m_bridge->compileOrc(
                 QStringLiteral("sr = 44100\nksmps = 32\nnchnls = 2\n0dbfs = 1\ninstr 1\n"
                                " i1 system_i 1, \"touch '%1'\"\n"
                                " fprints \"%2\", \"written\\n\"\n"
                                " turnoff\nendin\n")
                     .arg(ran, written)),
             0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i1 0 1")), 0);
    QCOMPARE(m_bridge->Play(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ran) && QFile::exists(written), exchangeTimeoutMs);
    m_bridge->stop();
}

void tst_CsoundHtmlOnlyWrapper::callSequencesLeaveItPlaying_data()
{
    // "no device": the program's default settings on a machine without a sound card (ALSA's
    // output cannot open the device); "null": the null audio module, which always plays.
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("additionalFlags"); // of the run options; empty: none
    QTest::addColumn<PageCalls>("calls");
    QTest::addColumn<QString>("console"); // a line the console shows; empty: none expected
    // clang-format off
    QTest::addRow("default settings, no sound device") << "no device" << QString()
        << PageCalls{{"compileOrc", "", 0}, {"readScore", "i1 0 0.01", 0}, {"Play", "", -1}}
        << "Csound could not start";
    QTest::addRow("-n from the page, no sound device") << "no device" << QString()
        << PageCalls{{"setOption", "-n", 0}, {"compileOrc", "", 0}, {"readScore", "i1 0 0.01", 0},
                     {"Play", "", -1}}
        << "Csound could not start";
    QTest::addRow("every way to perform after a failed start") << "no device" << QString()
        << PageCalls{{"compileOrc", "", 0}, {"start", "", -1}, {"perform", "", -1},
                     {"Start", "", -1}, {"Play", "", -1}, {"PlayCsd", "bridge_run.csd", -1}, {"perform", "", -1}}
        << "does not perform";
    QTest::addRow("setOption without a value") << "null" << QString()
        << PageCalls{{"setOption", "-o", -1}, {"setOption", "-m", -1}, {"compileOrc", "", 0},
                     {"setOption", "-i", -1}}
        << "the option \"-o\" is refused";
    QTest::addRow("setOption of an unknown flag") << "null" << QString()
        << PageCalls{{"setOption", "--no-such-flag", -1}}
        << "the option \"--no-such-flag\" is refused";
    QTest::addRow("setOption of bare words") << "null" << QString()
        << PageCalls{{"setOption", "page.csd", -1}, {"setOption", "dac", -1},
                     {"setOption", "", -1}}
        << "the option \"dac\" is refused";
    QTest::addRow("setOption of a utility") << "null" << QString()
        << PageCalls{{"setOption", "-Usndinfo", -1}, {"setOption", "--help", -1}}
        << "the option \"--help\" is refused";
    QTest::addRow("setOption taken, then played") << "null" << QString()
        << PageCalls{{"setOption", "-o", -1}, {"setOption", "-odac", 0}, {"setOption", "-m0", 0},
                     {"compileOrc", "", 0}, {"readScore", "i1 0 0.01", 0}, {"Play", "", 0}}
        << "the option \"-o\" is refused";
    // The run options' sample rate holds from the start: the orchestra follows it.
    QTest::addRow("run options written with blanks") << "null" << "-r 48000 -m 0 -o dac"
        << PageCalls{{"Play", "", 0}, {"getSr", "", 48000}, {"compileOrc", "", 0}}
        << QString();
    QTest::addRow("run options Csound refuses") << "null" << "--no-such-flag -r 48000 stray -o"
        << PageCalls{{"Play", "", 0}, {"getSr", "", 48000}, {"compileOrc", "", 0}}
        << "Csound refuses the flag \"--no-such-flag\" of the run options, skipped";
    // Csound's line events end the program on a score loop or a string left open.
    QTest::addRow("readScore of lines Csound's line events cannot take") << "null" << QString()
        << PageCalls{{"compileOrc", "", 0}, {"Play", "", 0},
                     {"readScore", "{ 3 CNT\ni3 0 0.01\n}", -1}, {"readScore", "{ 3 CNT", -1},
                     {"readScore", "i3 0 0.01 \"open", -1},
                     {"readScore", "#define X #i3 0 0.01#\n$X", 0}, {"readScore", "i1 0 0.01", 0}}
        << "cannot take the score line \"{ 3 CNT\"";
    QTest::addRow("setGlobalEnv of names Csound cannot take") << "null" << QString()
        << PageCalls{{"setGlobalEnv", "a b=x", -1}, {"setGlobalEnv", "%s%n=x", -1},
                     {"setGlobalEnv", "\u00e9=x", -1}, {"setGlobalEnv", "=x", -1},
                     {"setGlobalEnv", "9LIVES=x", -1}, {"setGlobalEnv", "POISON\n=x", -1},
                     {"setGlobalEnv", "TONELITH_PAGE_ENV=1", 0},
                     {"compileOrc", "", 0}}
        << "\"a b\" is not a name";
    // clang-format on
}

void tst_CsoundHtmlOnlyWrapper::callSequencesLeaveItPlaying()
{
    QFETCH(QString, audio);
    QFETCH(QString, additionalFlags);
    QFETCH(PageCalls, calls);
    QFETCH(QString, console);
    ShownConsole shown;
    m_bridge->registerConsole(shown.widget.get());
    CsoundOptions options = realTimeOptions(m_lists.get(), QString());
    if (audio == QLatin1String("no device")) {
        QVERIFY(m_lists->rtAudioNames.contains(QStringLiteral("alsa")));
        options = CsoundOptions(m_lists.get()); // the program's defaults
        options.rtAudioModule = QStringLiteral("alsa");
        options.rtOutputDevice = QStringLiteral("dac:no-such-device");
    }
    options.additionalFlags = additionalFlags;
    options.additionalFlagsActive = !additionalFlags.isEmpty();
    m_bridge->setOptions(&options);

    for (const PageCall &pageCall : std::as_const(calls))
        QVERIFY2(call(pageCall) == pageCall.answer,
                 qPrintable(pageCall.name + QLatin1Char(' ') + pageCall.argument));
    if (!console.isEmpty())
        QTRY_VERIFY2_WITH_TIMEOUT(shown.text.contains(console), qPrintable(shown.text),
                                  exchangeTimeoutMs);
    else
        QVERIFY2(!shown.text.contains(QLatin1String("refuse")), qPrintable(shown.text));

    // Then an ordinary run plays: instrument 1 sets its channel.
    m_bridge->stop();
    m_bridge->setOptions(m_options.get());
    playInstrumentOne();
    if (QTest::currentTestFailed())
        return;
    // And a new instance of the program sets its environment up and compiles.
    CsoundHtmlOnlyWrapper other;
    other.createInstance();
    QCOMPARE(other.compileOrc(orchestra), 0);
}

void tst_CsoundHtmlOnlyWrapper::messagesAfterEveryReset()
{
    // Csound puts its own printer (the terminal, with colour escapes) back at every reset:
    // the instance's messages still go to the console after a stop or a reset.
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    playOrchestra();
    m_bridge->stop();
    QTRY_VERIFY_WITH_TIMEOUT(console.text.contains(QStringLiteral("resetting Csound instance")),
                             exchangeTimeoutMs);
    m_bridge->message(QStringLiteral("after the stop\n"));
    QVERIFY2(console.text.contains(QStringLiteral("after the stop")), qPrintable(console.text));
    playOrchestra();
    m_bridge->stop();
    QCOMPARE(console.text.count(QStringLiteral("resetting Csound instance")), 2);
    m_bridge->reset();
    QCOMPARE(console.text.count(QStringLiteral("resetting Csound instance")), 3);
    m_bridge->message(QStringLiteral("after the reset\n"));
    QVERIFY(console.text.contains(QStringLiteral("after the reset")));
}

void tst_CsoundHtmlOnlyWrapper::floodOfScoreLinesPlays_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("oneText");
    // A page's loop of readScore calls, each a line without its line feed, overran Csound's
    // line buffer once more than 32 KB of them reached it in one cycle.
    // clang-format off
    QTest::addRow("40,000 calls of one line") << 40000 << false;
    QTest::addRow("one text of 40,000 lines") << 40000 << true;
    // clang-format on
}

void tst_CsoundHtmlOnlyWrapper::floodOfScoreLinesPlays()
{
    QFETCH(int, lines);
    QFETCH(bool, oneText);
    QCOMPARE(m_bridge->compileOrc(orchestra), 0);
    const QString line = QStringLiteral("i3 0 0.001");
    if (oneText) {
        QCOMPARE(m_bridge->readScore((line + QLatin1Char('\n')).repeated(lines)), 0);
    } else {
        for (int i = 0; i < lines; ++i)
            QCOMPARE(m_bridge->readScore(line), 0);
    }
    m_bridge->Play();
    // Every note plays, a cycle's share at a time.
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("count")), double(lines),
                              4 * exchangeTimeoutMs);
    m_bridge->stop();
}

void tst_CsoundHtmlOnlyWrapper::stopWithALargeQueueIsPrompt()
{
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    // Instrument 7 counts its notes and says so every 1,000 of them. Control cycles of 50 ms:
    // the performance would take more than half a minute to play the whole queue, a cycle's
    // share at a time.
    constexpr int lines = 100000;
    QCOMPARE(m_bridge->compileOrc(QStringLiteral("sr = 44100\nksmps = 2205\nnchnls = 2\n"
                                                 "0dbfs = 1\n"
                                                 "instr 7\n icount chnget \"count\"\n"
                                                 " chnset icount + 1, \"count\"\n"
                                                 " if icount % 1000 == 0 then\n"
                                                 "  prints \"played %d\\n\", icount\n"
                                                 " endif\nendin\n")),
             0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i7 0 0.001\n").repeated(lines)), 0);
    m_bridge->Play();
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("count")) > 0,
                             exchangeTimeoutMs);
    m_bridge->stop();
    // The stop ends the performance within a cycle: it does not play the rest of the queue
    // first, a cycle's share at a time (the benchmark bench_htmlstop measures how long it
    // takes).
    QTRY_VERIFY_WITH_TIMEOUT(
        console.text.contains(QStringLiteral("Ended CsoundThreaded::PerformRoutine()")),
        exchangeTimeoutMs);
    static const QRegularExpression played(QStringLiteral("played (\\d+)\n"));
    int lastPlayed = -1;
    for (const QRegularExpressionMatch &match : played.globalMatch(console.text))
        lastPlayed = std::max(lastPlayed, match.captured(1).toInt());
    QVERIFY2(lastPlayed >= 0, qPrintable(console.text.right(2000)));
    QVERIFY2(lastPlayed < lines - 1000, qPrintable(QString::number(lastPlayed)));
    // What the stopped performance did not send goes with it. (The next one renders to no
    // output, unpaced: Csound's null audio module can hold a second real-time run back.)
    m_bridge->setOptions(nullptr);
    QCOMPARE(m_bridge->setOption(QStringLiteral("-n")), 0);
    QCOMPARE(m_bridge->compileOrc(orchestra), 0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i1 0 0.01")), 0);
    m_bridge->Play();
    // Queued behind whatever the stop had left, the note would play only after all of it.
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("one")), 1.0,
                              exchangeTimeoutMs);
    QCOMPARE(m_bridge->getControlChannel(QStringLiteral("count")), 0.0);
}

void tst_CsoundHtmlOnlyWrapper::tooLongScoreLineIsRefused()
{
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    QCOMPARE(m_bridge->compileOrc(orchestra), 0);
    // The line too long for a cycle is refused, the others are queued.
    const QString tooLong = QStringLiteral("i3 0 0.001 ") + QString(20000, QLatin1Char('1'));
    QCOMPARE(m_bridge->readScore(QStringLiteral("i1 0 0.01\n") + tooLong
                                 + QStringLiteral("\ni3 0 0.001\n")),
             -1);
    QVERIFY(console.text.contains(QStringLiteral("too long to send to Csound")));
    m_bridge->Play();
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("count")), 1.0,
                              exchangeTimeoutMs);
    QCOMPARE(m_bridge->getControlChannel(QStringLiteral("one")), 1.0);
    // A note queued now plays after all that was queued before: the refused line never did.
    QCOMPARE(m_bridge->readScore(QStringLiteral("i3 0 0.001")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("count")), 2.0,
                              exchangeTimeoutMs);
}

void tst_CsoundHtmlOnlyWrapper::scoreLinesAsCsoundReadsThem_data()
{
    addScoreLineRows();
}

void tst_CsoundHtmlOnlyWrapper::scoreLinesAsCsoundReadsThem()
{
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    QCOMPARE(m_bridge->PlayCsd(m_folder.filePath(scoreLineFixture)), 0);
    QVERIFY(m_bridge->isPlaying());
    QCOMPARE(m_bridge->compileOrc(scoreLineInstruments), 0);
    checkScoreLineRow([this](const QString &text) { return m_bridge->ReadScore(text); },
                      [&console] { return console.text; });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_bridge->isPlaying());
    // The next ordinary run plays.
    m_bridge->stop();
    playInstrumentOne();
}

void tst_CsoundHtmlOnlyWrapper::scoreTextsKeepTheirCycle()
{
    QCOMPARE(m_bridge->PlayCsd(m_folder.filePath(QStringLiteral("score_cycles.csd"))), 0);
    QVERIFY(m_bridge->isPlaying());
    checkScoreTextsKeepTheirCycle(
        m_bridge.get(), [this](const QString &text) { return m_bridge->readScore(text); });
    m_bridge->stop();
}

void tst_CsoundHtmlOnlyWrapper::performanceMessagesInOrderOrCounted()
{
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    // One note prints 3,000 lines in one init pass on the performance thread: more than the
    // ring holds until the GUI thread next drains it.
    QCOMPARE(m_bridge->compileOrc(orchestra
                                  + QStringLiteral("instr 4\n icount = 0\nnext:\n"
                                                   " prints \"line %d end\\n\", icount\n"
                                                   " icount += 1\n if icount < 3000 igoto next\n"
                                                   "endin\n")),
             0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i4 0 0.01\ni2 0 3600")), 0);
    m_bridge->Play();
    QTRY_VERIFY_WITH_TIMEOUT(console.text.contains(QStringLiteral("messages discarded")),
                             exchangeTimeoutMs);
    // What arrived is whole and in order; every line missing is counted as discarded, once
    // the note has printed them all (a drain while it prints counts the drops so far, a slow
    // machine's next drain the others).
    int received = 0;
    int discarded = 0;
    bool inOrder = true;
    const auto count = [&] {
        static const QRegularExpression pattern(QStringLiteral("line (\\d+) end\n"));
        static const QRegularExpression notice(QStringLiteral("(\\d+) Csound messages discarded"));
        received = 0;
        discarded = 0;
        int last = -1;
        for (const QRegularExpressionMatch &match : pattern.globalMatch(console.text)) {
            const int number = match.captured(1).toInt();
            inOrder = inOrder && number > last;
            last = number;
            ++received;
        }
        for (const QRegularExpressionMatch &match : notice.globalMatch(console.text))
            discarded += match.captured(1).toInt();
        return received + discarded;
    };
    QTRY_VERIFY_WITH_TIMEOUT(count() >= 3000, exchangeTimeoutMs);
    QVERIFY(inOrder);
    QVERIFY2(received > 500, qPrintable(QString::number(received)));
    QVERIFY(received < 3000);
    // Later messages arrive again.
    m_bridge->message(QStringLiteral("after the flood\n"));
    QVERIFY(console.text.contains(QStringLiteral("after the flood")));
    m_bridge->stop();
    QTRY_VERIFY_WITH_TIMEOUT(
        console.text.contains(QStringLiteral("Ended CsoundThreaded::PerformRoutine()")),
        exchangeTimeoutMs);
}

void tst_CsoundHtmlOnlyWrapper::longMessageEndsInAWholeCharacter_data()
{
    QTest::addColumn<QString>("message"); // as printed: past the 4,095 bytes a message keeps
    const QString z = QStringLiteral("<Z");
    // clang-format off
    QTest::addRow("ASCII")          << z + QStringLiteral("b").repeated(5000);
    QTest::addRow("2-byte")         << z + QStringLiteral("\u00e9").repeated(2048);
    QTest::addRow("3-byte")         << z + QStringLiteral("\u20ac").repeated(1400);
    QTest::addRow("4-byte")         << z + QStringLiteral("\U0001D11E").repeated(1100);
    QTest::addRow("own line end cut off")
        << z + QStringLiteral("b").repeated(5000) + QLatin1Char('\n');
    QTest::addRow("line end the last byte kept")
        << z + QStringLiteral("b").repeated(4092) + QLatin1Char('\n') + QStringLiteral("c").repeated(100);
    // clang-format on
}

void tst_CsoundHtmlOnlyWrapper::longMessageEndsInAWholeCharacter()
{
    // A message printed on the performance thread, longer than the bridge keeps of one: the
    // console shows its start up to the last character that fits whole, and that ends its
    // line, so the next message starts a line of its own.
    QFETCH(QString, message);
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    QString expected;
    for (const QChar *at = message.constData(); at < message.constData() + message.size();) {
        const int width = at->isHighSurrogate() ? 2 : 1;
        const QString next = QString(at, width);
        if ((expected + next).toUtf8().size() > 4095)
            break;
        expected += next;
        at += width;
    }
    QVERIFY(expected.size() < message.size());
    if (!expected.endsWith(QLatin1Char('\n')))
        expected += QLatin1Char('\n');
    QString printed = message;
    printed.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    QCOMPARE(m_bridge->compileOrc(orchestra + QStringLiteral("instr 5\n prints \"") + printed
                                  + QStringLiteral("\"\n prints \"after the long one\\n\"\n"
                                                   "endin\n")),
             0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i5 0 0.01\ni2 0 3600")), 0);
    QCOMPARE(m_bridge->Play(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(console.text.contains(QStringLiteral("after the long one")),
                             exchangeTimeoutMs);
    const qsizetype start = console.text.indexOf(QStringLiteral("<Z"));
    QVERIFY(start >= 0);
    const QString shown =
        console.text.mid(start, console.text.indexOf(QStringLiteral("after the long one")) - start);
    QVERIFY(!shown.contains(QChar::ReplacementCharacter));
    QCOMPARE(shown, expected);
    const QStringList lines = console.widget->toPlainText().split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("after the long one")),
             qPrintable(lines.filter(QStringLiteral("after the long one")).join('|')));
    m_bridge->stop();
}

void tst_CsoundHtmlOnlyWrapper::tablesRemadeWhilePageReadsAndWrites()
{
    // Instrument 6 makes table 100 when a note starts and frees it when it ends; instrument
    // 5 starts one each cycle, about 4,400 remakes a second. Table 101 stays.
    QCOMPARE(m_bridge->compileOrc(QStringLiteral("sr = 44100\nksmps = 10\nnchnls = 2\n0dbfs = 1\n"
                                                 "gi101 ftgen 101, 0, 64, -2, 0\n"
                                                 "instr 5\n event \"i\", 6, 0, 1/kr\nendin\n"
                                                 "instr 6\n itable ftgen 100, 0, 4096, 10, 1\n"
                                                 " ftfree 100, 1\nendin\n")),
             0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i5 0 3600")), 0);
    m_bridge->Play();
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->getScoreTime() > 0.05, exchangeTimeoutMs);
    readAndWriteRemadeTables(m_bridge.get());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_bridge->isPlaying());
    m_bridge->stop();
}

void tst_CsoundHtmlOnlyWrapper::channelsMadeWhilePagePolls()
{
    QCOMPARE(m_bridge->compileOrc(QStringLiteral("sr = 44100\nksmps = 10\nnchnls = 2\n0dbfs = 1\n")
                                  + channelMakingInstruments),
             0);
    m_bridge->Play();
    QVERIFY(m_bridge->isPlaying());
    pollChannelsTheOrchestraMakes(
        m_bridge.get(), [this](const QString &text) { return m_bridge->readScore(text); }, 4);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_bridge->isPlaying());
    m_bridge->stop();
}

void tst_CsoundHtmlOnlyWrapper::performanceEndedByCsound_data()
{
    QTest::addColumn<QString>("ending"); // an orchestra line that ends the performance
    QTest::addColumn<QString>("next");   // what comes after it
    // What a page or the dock does next: calls that take Csound's own lock (a compile, an
    // evaluation, a score, a start), a stop, a reset, another page (a reload, another tab, a
    // quit) and the bridge's end (the window closing).
    const QStringList nexts = {QStringLiteral("calls"), QStringLiteral("stop"),
                               QStringLiteral("reset"), QStringLiteral("page left"),
                               QStringLiteral("bridge destroyed")};
    for (const PerformanceEnding &ending : performanceEndings()) {
        for (const QString &next : nexts)
            QTest::addRow("%s, then %s", ending.name, qPrintable(next)) << ending.line << next;
    }
}

void tst_CsoundHtmlOnlyWrapper::performanceEndedByCsound()
{
    // Csound ends the page's performance itself, and may keep its API lock held for good
    // (exitnow): nothing after it waits, and the page plays again.
    QFETCH(QString, ending);
    QFETCH(QString, next);
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    QCOMPARE(m_bridge->compileOrc(orchestra + QStringLiteral("instr 9\n ") + ending
                                  + QStringLiteral("\nendin\n")),
             0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 3600\ni9 0.05 1")), 0);
    QCOMPARE(m_bridge->Play(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_bridge->isPlaying(), exchangeTimeoutMs);
    if (next == QLatin1String("calls")) {
        // Each answers; none reaches the instance Csound left.
        (void)m_bridge->compileOrc(orchestra);
        (void)m_bridge->evalCode(QStringLiteral("return 1"));
        (void)m_bridge->readScore(QStringLiteral("i1 0 1"));
        (void)m_bridge->getControlChannel(QStringLiteral("one"));
        (void)m_bridge->tableLength(1);
        (void)m_bridge->Play();
    } else if (next == QLatin1String("stop")) {
        m_bridge->stop();
    } else if (next == QLatin1String("reset")) {
        m_bridge->reset();
    } else if (next == QLatin1String("page left")) {
        m_bridge->leavePage();
    } else {
        m_bridge.reset();
        init();
    }
    m_bridge->stop();
    playInstrumentOne();
}

void tst_CsoundHtmlOnlyWrapper::endedPerformancesLeaveNothingBehind_data()
{
    addPerformanceEndingRows();
}

void tst_CsoundHtmlOnlyWrapper::endedPerformancesLeaveNothingBehind()
{
    // A page plays an orchestra that ends its own performance, again and again: each
    // instance Csound ended goes (one left by the exit jump through its own performance
    // thread, which alone can destroy it), and the threads with it.
    QFETCH(QString, ending);
    const QString ends =
        orchestra + QStringLiteral("instr 9\n ") + ending + QStringLiteral("\nendin\n");
    constexpr int runs = 20;
    int before = 0;
    for (int run = 0; run < runs; ++run) {
        QCOMPARE(m_bridge->compileOrc(ends), 0);
        QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 3600\ni9 0.01 1")), 0);
        QCOMPARE(m_bridge->Play(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bridge->isPlaying(), exchangeTimeoutMs);
        m_bridge->stop();
        QVERIFY(InstanceRetirement::waitForDestroyed(std::chrono::steady_clock::now()
                                                     + std::chrono::milliseconds(waitLimitMs)));
        if (run == 0)
            before = threadCount();
    }
    QVERIFY(before > 0);
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= before, exchangeTimeoutMs);
    playInstrumentOne();
}

void tst_CsoundHtmlOnlyWrapper::longBufferIsGivenUp_data()
{
    QTest::addColumn<QString>("end"); // what ends the performance
    QTest::addRow("stop") << QStringLiteral("stop");
    QTest::addRow("page left") << QStringLiteral("page left");
    QTest::addRow("bridge destroyed") << QStringLiteral("bridge destroyed");
}

void tst_CsoundHtmlOnlyWrapper::longBufferIsGivenUp()
{
    // A page's flags, each within its bound, make audio buffers of 1,048,576 sample frames:
    // at 4,410 Hz the null module takes four minutes to write one, inside one control cycle.
    // A stop gives the performance up after the two seconds a document's run gets, rather
    // than wait the buffer out (which would outlast this test's own time limit), and the
    // page plays again at once.
    QFETCH(QString, end);
    CsoundOptions options = *m_options;
    options.bufferSizeActive = options.HwBufferSizeActive = false; // the page's sizes count
    m_bridge->setOptions(&options);
    for (const char *flag : {"-b-16", "--ksmps=65536", "--sample-rate=4410"})
        QCOMPARE(m_bridge->setOption(QLatin1String(flag)), 0);
    QCOMPARE(m_bridge->compileOrc(QStringLiteral("nchnls = 1\n0dbfs = 1\ninstr 1\n"
                                                 " a1 oscili 0.1, 440\n out a1\nendin\n")),
             0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i1 0 3600")), 0);
    QCOMPARE(m_bridge->Play(), 0);
    // Its first cycle has begun (the count starts at 1 with the run): it reads a buffer of
    // the input, and then writes one.
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->performanceCycle() >= 2, exchangeTimeoutMs);
    const int running = PerformanceReaper::stillRunning();
    endPerformance(end);
    QVERIFY(!m_bridge->isPlaying());
    // Given up inside its cycle, not waited for.
    QCOMPARE(PerformanceReaper::stillRunning(), running + 1);
    m_bridge->setOptions(m_options.get());
    playInstrumentOne();
}

void tst_CsoundHtmlOnlyWrapper::cleanUpThatHangsIsGivenUp_data()
{
    longBufferIsGivenUp_data();
}

void tst_CsoundHtmlOnlyWrapper::cleanUpThatHangsIsGivenUp()
{
    // A stop's clean-up closes the audio device on the performance thread. A close that hangs
    // holds the stop no longer than the stop's allowance: the performance goes to the reaper,
    // the page plays again at once, and the reaper finishes it once the close returns.
    QFETCH(QString, end);
    HangingClose::arm();
    playOrchestra();
    QVERIFY(m_bridge->withInstance(
        [](CSOUND *csound) { csoundSetRtcloseCallback(csound, &HangingClose::close); }));
    const int running = PerformanceReaper::stillRunning();
    endPerformance(end);
    QVERIFY(HangingClose::closing().load());
    QVERIFY(!m_bridge->isPlaying());
    QCOMPARE(PerformanceReaper::stillRunning(), running + 1);
    playInstrumentOne();
    QVERIFY(!HangingClose::letGo().load()); // the first performance's close still hangs
    HangingClose::letGo() = true;
    QTRY_COMPARE_WITH_TIMEOUT(PerformanceReaper::stillRunning(), running, exchangeTimeoutMs);
}

void tst_CsoundHtmlOnlyWrapper::compileDuringALongCycle_data()
{
    addLongCycleCompileRows(false);
}

void tst_CsoundHtmlOnlyWrapper::compileDuringALongCycle()
{
    // A page's compiles into its own instance, asked while one long control cycle is under
    // way (longcyclecompiles.h).
    QFETCH(QString, call);
    QFETCH(bool, jumps);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString code = folder.filePath(QStringLiteral("code.csd"));
    QVERIFY(writeFile(code, longCycleCodeCsd().toUtf8()));
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    QCOMPARE(m_bridge->compileOrc(longCycleOrchestra(jumps)), 0);
    QCOMPARE(m_bridge->readScore(longCycleScore()), 0);
    QCOMPARE(m_bridge->Play(), 0);
    CSOUND *csound = nullptr;
    QVERIFY(m_bridge->withInstance([&csound](CSOUND *instance) { csound = instance; }));
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "inCycle", nullptr), 1.0,
                              exchangeTimeoutMs);
    double answer = 0.0;
    {
        const LongCycleRelease release(csound, std::chrono::milliseconds(300));
        answer = compileLongCycleCode(*m_bridge, call, code);
    }
    if (jumps) {
        // Not compiled: the performance ended first, and the page plays again.
        QCOMPARE(answer, -1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bridge->isPlaying(), exchangeTimeoutMs);
        QVERIFY(console.text.contains(QStringLiteral("Csound ended the performance")));
        QTRY_VERIFY_WITH_TIMEOUT(console.text.contains(QStringLiteral("long cycle over")),
                                 exchangeTimeoutMs);
        m_bridge->stop();
        playInstrumentOne();
    } else {
        // Compiled once the cycle was over, before the next one; the performance goes on.
        QCOMPARE(answer, call == QLatin1String("evalCode") ? 7.0 : 0.0);
        QCOMPARE(csoundGetControlChannel(csound, "compiled", nullptr), 42.0);
        QCOMPARE(csoundGetControlChannel(csound, "seenInCycle", nullptr), 0.0);
        QVERIFY(m_bridge->isPlaying());
        m_bridge->stop();
    }
}

void tst_CsoundHtmlOnlyWrapper::compilesBeyondTheBudgetAreRefused()
{
    // A page compiling in a loop during a performance: Csound keeps memory for every compile,
    // so the bridge lets through its burst at once and its rate after; every other call is
    // answered at once with -1, said once, and compiles nothing. The budget comes back.
    ShownConsole console;
    m_bridge->registerConsole(console.widget.get());
    playOrchestra();
    constexpr int calls = 1000;
    int admitted = 0;
    int refused = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < calls; ++i) {
        const double answer = i % 2 ? m_bridge->evalCode(QStringLiteral("return 1"))
                                    : m_bridge->compileOrc(QStringLiteral("instr 5\nendin\n"));
        if (answer == -1.0)
            ++refused;
        else if (answer == (i % 2 ? 1.0 : 0.0))
            ++admitted;
    }
    const double seconds = clock.elapsed() / 1000.0;
    QCOMPARE(admitted + refused, calls);
    QVERIFY2(admitted >= CsoundPageBridge::compileBurst, qPrintable(QString::number(admitted)));
    QVERIFY2(admitted <= CsoundPageBridge::compileBurst
                             + CsoundPageBridge::compilesPerSecond * seconds + 1,
             qPrintable(QString::number(admitted)));
    QCOMPARE(console.text.count(QStringLiteral("Csound keeps memory for every compile")), 1);
    QVERIFY(QTest::qWaitFor(
        [this] { return m_bridge->compileOrc(QStringLiteral("instr 6\nendin\n")) == 0; },
        exchangeTimeoutMs));
    QVERIFY(m_bridge->isPlaying());
    m_bridge->stop();
}

QTEST_MAIN(tst_CsoundHtmlOnlyWrapper)
#include "tst_csoundhtmlonlywrapper.moc"
