// Runs of the engine through faults, each test function in a process of its own (see
// CMakeLists.txt): a performance that calls exitnow, a performance thread stuck in its
// cycle, long score text from another thread, a full event queue, a panel deleted during a
// run or while a channel callback stalls inside it, widget values before the first control
// cycle and a sample rate beyond the int range.

#include "engine/csoundengine.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csounduserdata.h"
#include "engine/instanceretirement.h"
#include "engine/performancereaper.h"
#include "engine/performancethread.h"
#include "enginetesting.h"
#include "hangingclose.h"
#include "panel/widgetlayout.h"
#include "tests/html/performanceendings.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class tst_CsoundEngineFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exitnowEndsTheRun();
    void callsRefusedAfterTheExitJump();
    void endedRunsLeaveNothingBehind_data();
    void endedRunsLeaveNothingBehind();
    void stuckThreadDoesNotHoldTheDestructor();
    void cleanUpThatHangs_data();
    void cleanUpThatHangs();
    void longScoreTextArrivesInOrder();
    void fullQueueSaysSoOnce();
    void panelDeletedDuringARun();
    void panelOfAStalledCallbackKeepsItsChannels();
    void widgetValueBeforeTheFirstCycle();
    void hostileSampleRate();

private:
    CsoundOptions runOptions(const QString &file) const
    {
        return realTimeOptions(m_lists.get(), file);
    }
    QString consoleText() const { return m_console->toPlainText(); }

    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<ConsoleWidget> m_console;
    QTemporaryDir m_dir;
};

void tst_CsoundEngineFaults::initTestCase()
{
    // As the program does: an instance given up in Csound's hanging reset must not hold the
    // process at its exit.
    csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_lists = std::make_unique<ConfigLists>();
}

void tst_CsoundEngineFaults::init()
{
    m_engine = std::make_unique<CsoundEngine>(m_lists.get());
    m_console = std::make_unique<ConsoleWidget>();
    m_engine->registerConsole(m_console.get());
}

void tst_CsoundEngineFaults::cleanup()
{
    if (m_engine)
        m_engine->stop();
    m_engine.reset();
    m_console.reset();
}

// After exitnow Csound keeps the instance's lock held by the performance thread: the run still
// ends with one stop signal, the engine's lock stays free and the next run works.
void tst_CsoundEngineFaults::exitnowEndsTheRun()
{
    QSignalSpy stopped(m_engine.get(), &CsoundEngine::stopSignal);
    CsoundOptions options = runOptions(fixture(QStringLiteral("exitnow.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, exchangeTimeoutMs);
    QVERIFY(!m_engine->isRunning());
    // The engine's lock is free (the dispatcher may hold it for a moment of its pass).
    QMutex *perfMutex = m_engine->getUserData()->perfMutex;
    QVERIFY(perfMutex->tryLock(exchangeTimeoutMs));
    perfMutex->unlock();
    m_engine->stop(); // takes that lock
    QCOMPARE(stopped.count(), 1);
    CsoundOptions next = runOptions(fixture(QStringLiteral("ok.csd")));
    QCOMPARE(m_engine->play(&next), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, exchangeTimeoutMs);
}

// Between Csound's exit jump and the dispatcher's stop, the instance's lock is held by its
// performance thread: a page's call, an evaluation or a parse must not reach it (each would
// wait for good, holding the engine's destroy lock, which the stop needs).
void tst_CsoundEngineFaults::callsRefusedAfterTheExitJump()
{
    QSignalSpy stopped(m_engine.get(), &CsoundEngine::stopSignal);
    CsoundOptions options = runOptions(fixture(QStringLiteral("exitnow.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    QMutex *perfMutex = m_engine->getUserData()->perfMutex;
    perfMutex->lock(); // the dispatcher does not stop the ended run meanwhile
    PerformanceThread *thread = m_engine->getUserData()->perfThread;
    QVERIFY(thread);
    QTRY_VERIFY_WITH_TIMEOUT(thread->leftByExitJump(), exchangeTimeoutMs);
    bool used = false;
    QVERIFY(!m_engine->useInstance([&used](CSOUND *) { used = true; }));
    QVERIFY(!used);
    bool hadInstance = true;
    QVERIFY(!m_engine->parsesAsOrchestra(QStringLiteral("instr 5\nendin\n"), &hadInstance));
    QVERIFY(!hadInstance);
    m_engine->evaluate(QStringLiteral("instr 5\nendin\n"));
    perfMutex->unlock();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, exchangeTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(consoleText().contains(QLatin1String("Code not evaluated")),
                             exchangeTimeoutMs);
}

void tst_CsoundEngineFaults::endedRunsLeaveNothingBehind_data()
{
    addPerformanceEndingRows();
}

// Runs that Csound ends itself, by its exit jump or an "e": each run's instance is destroyed
// once the run has stopped, and the threads the runs made end (an instance left by exitnow
// used to keep a thread waiting for its lock, and its memory, for good).
void tst_CsoundEngineFaults::endedRunsLeaveNothingBehind()
{
    QFETCH(QString, ending);
    const QString csd = m_dir.filePath(QStringLiteral("ends.csd"));
    QVERIFY(writeFile(csd, fixtureText(QStringLiteral("exitnow.csd"))
                               .replace(QStringLiteral("  exitnow\n"),
                                        QStringLiteral("  ") + ending + QStringLiteral("\n"))
                               .toUtf8()));
    QSignalSpy stopped(m_engine.get(), &CsoundEngine::stopSignal);
    CsoundOptions options = runOptions(csd);
    constexpr int runs = 10;
    int before = 0;
    for (int run = 1; run <= runs; ++run) {
        QCOMPARE(m_engine->play(&options), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), run, exchangeTimeoutMs);
        QVERIFY(InstanceRetirement::waitForDestroyed(std::chrono::steady_clock::now()
                                                     + std::chrono::milliseconds(waitLimitMs)));
        if (run == 1)
            before = threadCount();
    }
    QVERIFY(consoleText().contains(QLatin1String("before exitnow")));
    QVERIFY(before > 0);
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= before, waitLimitMs);
}

// An endless control cycle: the engine's destructor gives the thread up like a stop does.
void tst_CsoundEngineFaults::stuckThreadDoesNotHoldTheDestructor()
{
    CsoundOptions options = runOptions(fixture(QStringLiteral("endless.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    // The line printed when the instrument starts, just before its endless cycle.
    QTRY_VERIFY_WITH_TIMEOUT(consoleText().contains(QLatin1String("cycling now")),
                             exchangeTimeoutMs);
    // The thread never ends by itself: that the destructor returns at all is the check.
    m_engine.reset();
    QVERIFY(!m_engine);
}

// 10,000 lines from another thread and a 44 KB text at once reach Csound whole and in order.
void tst_CsoundEngineFaults::longScoreTextArrivesInOrder()
{
    const QString out = m_dir.filePath(QStringLiteral("order.txt"));
    const QString csd = m_dir.filePath(QStringLiteral("events_order.csd"));
    {
        QFile file(csd);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixtureText(QStringLiteral("events_order.csd"))
                       .replace(QLatin1String("OUTFILE"), out)
                       .toUtf8());
    }
    CsoundOptions options = runOptions(csd);
    QCOMPARE(m_engine->play(&options), 0);
    constexpr int threadLines = 10000;
    // The sender waits while the queue is nearly full, as a well-behaved producer would (a
    // sanitizer build performs slowly): every line must arrive.
    auto waitForRoom = [this](int room) {
        for (;;) {
            {
                QMutexLocker locker(&m_engine->eventMutex);
                if (m_engine->eventQueueSize <= 4096 - room)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread sender([this, &waitForRoom] {
        for (int i = 0; i < threadLines; ++i) {
            if (i % 100 == 0)
                waitForRoom(100);
            m_engine->queueEvent(QStringLiteral("i 2 0 0 %1").arg(i));
        }
    });
    sender.join();
    // A code-pad selection of 44 KB: one text of many lines, longer than Csound's buffer.
    QString text;
    int next = threadLines;
    while (text.size() < 44 * 1024)
        text += QStringLiteral("i 2 0 0 %1\n").arg(next++);
    const int total = next;
    waitForRoom(4096);
    m_engine->queueEvent(text);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(out);
            return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= total;
        }(),
        exchangeTimeoutMs);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i < total; ++i)
        QCOMPARE(lines.at(i), QByteArray::number(i));
    QVERIFY(!consoleText().contains(QLatin1String("not sent")));
}

// Lines refused by a full queue are said once in the console, with their number. The queue
// holds 4096 texts (a text of many lines goes in parts of a cycle's share); a text that does
// not fit is refused whole.
void tst_CsoundEngineFaults::fullQueueSaysSoOnce()
{
    CsoundOptions options = runOptions(fixture(QStringLiteral("exchange_live.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    m_engine->pause(); // no control cycle takes a line meanwhile
    QCOMPARE(m_engine->queueScore(QStringLiteral("i 4 0 0\n").repeated(4096 + 3)), 0);
    while (m_engine->eventQueueSize < 4096)
        QCOMPARE(m_engine->queueScore(QStringLiteral("i 4 0 0")), 0);
    QCOMPARE(m_engine->queueScore(QStringLiteral("i 4 0 0\ni 4 0 0\ni 4 0 0")), -1);
    QTRY_VERIFY_WITH_TIMEOUT(
        consoleText().contains(QLatin1String("3 score events not sent: the queue is full")),
        exchangeTimeoutMs);
    QVERIFY(waitForDispatcherPass(m_engine.get())); // later passes say nothing more
    QCOMPARE(consoleText().count(QLatin1String("not sent")), 1);
    m_engine->pause();
}

// A panel deleted while the performance reads it is let go first (AddressSanitizer sees a
// read of the freed panel otherwise).
void tst_CsoundEngineFaults::panelDeletedDuringARun()
{
    auto panel = std::make_unique<WidgetLayout>();
    panel->loadXmlWidgets(panelWith(QStringLiteral(
        "<bsbObject type=\"BSBHSlider\" version=\"2\"><objectName>btn</objectName><x>5</x>"
        "<y>5</y><width>100</width><height>20</height><minimum>0</minimum><maximum>1</maximum>"
        "<value>0.5</value></bsbObject>")));
    m_engine->setWidgetLayout(panel.get());
    m_engine->enableWidgets(true);
    CsoundOptions options = runOptions(fixture(QStringLiteral("panel_exchange.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    // The performance reads the panel's slider (0.5) and echoes it doubled.
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(m_engine->getCsound(), "echo", nullptr), 1.0,
                              exchangeTimeoutMs);
    panel.reset();
    QCOMPARE(m_engine->getUserData()->wl, nullptr);
    // Cycles after the panel went.
    const double gone = csoundGetScoreTime(m_engine->getCsound());
    QTRY_VERIFY_WITH_TIMEOUT(csoundGetScoreTime(m_engine->getCsound()) > gone + 0.1,
                             exchangeTimeoutMs);
    QVERIFY(m_engine->isRunning());
}

void tst_CsoundEngineFaults::panelOfAStalledCallbackKeepsItsChannels()
{
    // A channel callback takes no lock and is out within microseconds. One that stalls inside
    // the panel's channels (a thread without a processor) while the panel goes is waited for
    // the stop's allowance; then the panel goes without them, and the callback that goes on
    // later still finds them whole.
    auto panel = std::make_unique<WidgetLayout>();
    m_engine->setWidgetLayout(panel.get());
    CsoundUserData *ud = m_engine->getUserData();
    std::atomic<bool> inside{false};
    std::atomic<bool> goOn{false};
    PanelChannels *held = nullptr;
    double value = -1.0;
    std::thread callback([&] {
        // As a channel callback enters (ChannelExchange's placeValue).
        ud->callbackReader.enter();
        PanelChannels *channels = ud->callbackChannels.load(std::memory_order_acquire);
        held = channels;
        inside = true;
        while (!goOn.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        value = channels->valueForChannel("unknown", 3.0);
        ud->callbackReader.leave();
    });
    QTRY_VERIFY_WITH_TIMEOUT(inside.load(), waitLimitMs);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setPanel: a channel callback still"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("PanelChannels: a channel reader is"));
    panel.reset();
    QCOMPARE(ud->wl, nullptr);
    QVERIFY(held->heldByStalledReader());
    goOn = true;
    callback.join();
    QCOMPARE(value, 3.0); // read from the channels the panel left (a race checker sees a free)
}

void tst_CsoundEngineFaults::cleanUpThatHangs_data()
{
    QTest::addColumn<bool>("byStop"); // else the score's end, which the dispatcher stops
    QTest::addRow("a stop") << true;
    QTest::addRow("the score's end") << false;
}

void tst_CsoundEngineFaults::cleanUpThatHangs()
{
    // Csound's clean-up closes the audio device and the output file on the performance thread
    // after the last cycle. A close that hangs holds the stop that waits for it, the user's or
    // the dispatcher's at the score's end, no longer than the stop's allowance: the stop is
    // said, the run goes to the reaper, the next run plays, and the reaper finishes the run
    // once the close returns.
    QFETCH(bool, byStop);
    const QString document = m_dir.filePath(QStringLiteral("hanging_close.csd"));
    QVERIFY(writeFile(
        document, fixtureText(QStringLiteral("ok.csd"))
                      .replace(QStringLiteral("i 1 0 0.1"),
                               byStop ? QStringLiteral("i 1 0 3600") : QStringLiteral("i 1 0 0.5"))
                      .toUtf8()));
    HangingClose::arm();
    const int givenUp = PerformanceReaper::stillRunning();
    QSignalSpy stopped(m_engine.get(), &CsoundEngine::stopSignal);
    CsoundOptions options = runOptions(document);
    QCOMPARE(m_engine->play(&options), 0);
    // Set after the start, in place of the null module's own; read at the clean-up.
    csoundSetRtcloseCallback(m_engine->getCsound(), &HangingClose::close);
    if (byStop)
        m_engine->stop();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, exchangeTimeoutMs);
    QVERIFY(HangingClose::closing().load());
    QVERIFY(!m_engine->isRunning());
    QCOMPARE(PerformanceReaper::stillRunning(), givenUp + 1);
    CsoundOptions next = runOptions(fixture(QStringLiteral("ok.csd")));
    QCOMPARE(m_engine->play(&next), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, exchangeTimeoutMs);
    QVERIFY(!HangingClose::letGo().load()); // the first run's close still hangs
    HangingClose::letGo() = true;
    QTRY_COMPARE_WITH_TIMEOUT(PerformanceReaper::stillRunning(), givenUp, exchangeTimeoutMs);
    QVERIFY(CsoundEngine::waitForAbandonedRuns(std::chrono::milliseconds(waitLimitMs)));
}

// A slider's value reaches chnget at the first cycle without a chn_k declaration.
void tst_CsoundEngineFaults::widgetValueBeforeTheFirstCycle()
{
    auto panel = std::make_unique<WidgetLayout>();
    panel->loadXmlWidgets(panelWith(QStringLiteral(
        "<bsbObject type=\"BSBHSlider\" version=\"2\"><objectName>amp</objectName><x>5</x>"
        "<y>5</y><width>100</width><height>20</height><minimum>0</minimum><maximum>1</maximum>"
        "<value>0.25</value></bsbObject>")));
    m_engine->setWidgetLayout(panel.get());
    m_engine->enableWidgets(true);
    CsoundOptions options = runOptions(fixture(QStringLiteral("first_cycle.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(consoleText().contains(QLatin1String("first cycle amp")),
                             exchangeTimeoutMs);
    QVERIFY2(consoleText().contains(QLatin1String("first cycle amp 0.25")),
             qPrintable(consoleText()));
    m_engine->stop();
    m_engine->setWidgetLayout(nullptr);
}

// A sample rate beyond the int range starts and ends a run like any other.
void tst_CsoundEngineFaults::hostileSampleRate()
{
    QSignalSpy stopped(m_engine.get(), &CsoundEngine::stopSignal);
    CsoundOptions options = runOptions(fixture(QStringLiteral("hostile_sr.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, exchangeTimeoutMs);
    QVERIFY(!m_engine->isRunning());
}

QTEST_MAIN(tst_CsoundEngineFaults)
#include "tst_csoundenginefaults.moc"
