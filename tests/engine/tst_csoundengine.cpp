#include "engine/csoundengine.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csoundoptions.h"
#include "engine/csounduserdata.h"
#include "panel/widgetlayout.h"
#include "tests/engine/enginetesting.h"
#include "tests/testing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

namespace {

const QString overflowMessage =
    QStringLiteral("\nTonelith: Message buffer overflow. Messages discarded!\n");

// Counts a signal from any thread (QSignalSpy is not meant for foreign emitters).
struct SignalCounter
{
    std::atomic<int> count{0};
};

} // namespace

class tst_CsoundEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshEngine();
    void playsInRealTime();
    void rendersToFile();
    void runOptionsBuffersCountedWithTheDocument_data();
    void runOptionsBuffersCountedWithTheDocument();
    void syntaxCheckOnly_data();
    void syntaxCheckOnly();
    void checkBeforeRunNeverStartsAThread();
    void failedCompileDestroysInstance();
    void refusedStartIsReportedAsARefusedCompile_data();
    void refusedStartIsReportedAsARefusedCompile();
    void playAfterAnUnnoticedEndJoinsQuietly();
    void htmlRunFileCompilesNothing();
    void secondPlayWhilePlaying();
    void dispatcherLimitsMessagesPerPass();
    void dispatcherWithoutLimit();
    void messagesWithoutInstanceReachConsole();
    void threeEnginesAtOnce();
    void destroyingIdleEngineIsPrompt();
    void setWidgetLayoutTwiceConnectsOnce();
    void recordsDuringRun();
    void recordingWithoutRun();
    void recordingKeepsPauseState_data();
    void recordingKeepsPauseState();
    void isRunningUnderContention();
    void userStopRacesEndOfScore();
    void stopSignalFollowsTheRunsLastMessages();
    void runsEndHandsOnAFullQueueInTurns();
    void nextRunHearsTheLastRunsMessagesFirst();
    void stuckThreadIsReaped();
    void clearConsolesKeepsTheFirst();
    void ansiKeySequences_data();
    void ansiKeySequences();
    void keyboardCallbackDeliversPressThenRelease_data();
    void keyboardCallbackDeliversPressThenRelease();
    void keyWaitsWhileKeyMutexIsBusy();

private:
    CsoundOptions runOptions(const QString &file) const;
    // A copy of beep.csd whose note lasts 30 s: a run that outlasts what a test does with it.
    QString longBeep();
    // Starts a run of longBeep() without a limit on its messages and fills its queue with
    // `count` of them ("burst 0\n", ...), as a run that prints faster than the consoles take.
    void playWithAFullQueue(int count);
    void waitForStop(SignalCounter &counter);

    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<ConsoleWidget> m_console;
    SignalCounter m_stops;
    QTemporaryDir m_dir;
};

void tst_CsoundEngine::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_lists = std::make_unique<ConfigLists>();
    QVERIFY(m_lists->rtAudioNames.contains(QStringLiteral("null")));
}

void tst_CsoundEngine::init()
{
    m_engine = std::make_unique<CsoundEngine>(m_lists.get());
    m_console = std::make_unique<ConsoleWidget>();
    m_engine->registerConsole(m_console.get());
    m_stops.count = 0;
    connect(
        m_engine.get(), &CsoundEngine::stopSignal, this, [this] { ++m_stops.count; },
        Qt::DirectConnection);
}

void tst_CsoundEngine::cleanup()
{
    m_engine.reset();
    m_console.reset();
}

CsoundOptions tst_CsoundEngine::runOptions(const QString &file) const
{
    CsoundOptions options(m_lists.get());
    options.fileName = file;
    options.runFileName1 = file;
    options.rt = true;
    options.rtAudioModule = QStringLiteral("null"); // no sound device in tests
    return options;
}

QString tst_CsoundEngine::longBeep()
{
    const QString csd = m_dir.filePath(QStringLiteral("long.csd"));
    QFile file(csd);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QString text = fixtureText(QStringLiteral("beep.csd"));
    file.write(text.replace(QLatin1String("i 1 0 0.5"), QLatin1String("i 1 0 30")).toUtf8());
    return csd;
}

void tst_CsoundEngine::playWithAFullQueue(int count)
{
    CsoundOptions options = runOptions(longBeep());
    QCOMPARE(m_engine->play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->isRunning(), exchangeTimeoutMs);
    m_engine->setConsoleBufferSize(-1);
    QMutexLocker locker(&m_engine->messageMutex);
    for (int i = 0; i < count; ++i)
        m_engine->messageQueue << QStringLiteral("burst %1\n").arg(i);
}

void tst_CsoundEngine::waitForStop(SignalCounter &counter)
{
    QTRY_VERIFY_WITH_TIMEOUT(counter.count.load() >= 1, exchangeTimeoutMs);
}

void tst_CsoundEngine::freshEngine()
{
    QVERIFY(m_engine->getCsound() == nullptr);
    QVERIFY(!m_engine->isRecording());
    QVERIFY(!m_engine->isRunning());
    QVERIFY(m_engine->getErrorLines().isEmpty());
    CsoundUserData *ud = m_engine->getUserData();
    QVERIFY(ud);
    QCOMPARE(ud->csEngine, m_engine.get());
    QCOMPARE(ud->audioOutputBuffer.size, 16384);
    QCOMPARE(ud->msgRefreshTime.load(), 50000);
}

void tst_CsoundEngine::playsInRealTime()
{
    CsoundOptions options = runOptions(fixture("beep.csd"));
    QCOMPARE(m_engine->play(&options), 0);
    QVERIFY(m_engine->isRunning());
    QVERIFY(m_engine->getCsound() != nullptr);
    // The start-up text reaches the console while the run lasts.
    QTRY_VERIFY_WITH_TIMEOUT(!m_console->toPlainText().isEmpty(), exchangeTimeoutMs);
    waitForStop(m_stops);
    QVERIFY(waitForDispatcherPass(m_engine.get())); // more passes: still exactly one stop
    QCOMPARE(m_stops.count.load(), 1);
    QVERIFY(m_engine->getCsound() == nullptr);
    QVERIFY(!m_engine->isRunning());
    QVERIFY(m_console->toPlainText().contains(QLatin1String("end of score")));
    // The ring buffer keeps the run's size: 2 channels x 2048 samples.
    QCOMPARE(m_engine->getUserData()->audioOutputBuffer.size, 2 * 2048);
}

void tst_CsoundEngine::runOptionsBuffersCountedWithTheDocument_data()
{
    // A buffer size of the run options, within its bound, and the document's own header: the
    // two together past what Csound can count (the flag is left out), or not (it reaches
    // Csound after the compile). The run plays either way.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("leftOut");
    QTest::addColumn<QString>("buffered"); // what Csound says of the buffer it made
    // clang-format off
    QTest::addRow("past the bound with the header's channels") << "--iobufsamps=1048576" << "nchnls = 129" << true << QString();
    QTest::addRow("within the bound with the header's ksmps") << "-b-4" << "ksmps = 32\nnchnls = 2" << false << "audio buffered in 128 sample-frame blocks";
    // clang-format on
}

void tst_CsoundEngine::runOptionsBuffersCountedWithTheDocument()
{
    QFETCH(QString, flag);
    QFETCH(QString, header);
    QFETCH(bool, leftOut);
    QFETCH(QString, buffered);
    const QString csd = m_dir.filePath(QStringLiteral("header.csd"));
    QVERIFY(
        writeFile(csd, csdWithSections(QString(),
                                       header
                                           + QStringLiteral("\n0dbfs = 1\ninstr 1\n"
                                                            " prints \"header plays\\n\"\nendin"),
                                       QStringLiteral("i1 0 0.1"))));
    CsoundOptions options = runOptions(csd);
    options.additionalFlagsActive = true;
    options.additionalFlags = flag;
    QCOMPARE(m_engine->play(&options), 0);
    waitForStop(m_stops);
    QVERIFY(waitForDispatcherPass(m_engine.get()));
    const QString text = m_console->toPlainText();
    QVERIFY2(text.contains(QLatin1String("header plays")), qPrintable(text));
    const QString line = QStringLiteral("The run options' flag \"%1\" is left out: ").arg(flag);
    QCOMPARE(text.contains(line), leftOut);
    if (!buffered.isEmpty())
        QVERIFY2(text.contains(buffered), qPrintable(text));
}

void tst_CsoundEngine::rendersToFile()
{
    const QString output = m_dir.filePath(QStringLiteral("render.wav"));
    CsoundOptions options = runOptions(fixture("beep.csd"));
    options.rt = false;
    options.fileOutputFilenameActive = true;
    options.fileOutputFilename = output;
    QCOMPARE(m_engine->play(&options), 0);
    waitForStop(m_stops);
    QVERIFY(waitForDispatcherPass(m_engine.get()));
    QCOMPARE(m_stops.count.load(), 1);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(12);
    QVERIFY(header.startsWith("RIFF"));
    QCOMPARE(header.mid(8, 4), QByteArray("WAVE"));
    QVERIFY(file.size() > 44100); // half a second of stereo 24-bit sound
}

void tst_CsoundEngine::syntaxCheckOnly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("errorSignals");
    // clang-format off
    QTest::addRow("wrong file")   << "syntax-error.csd" << -3 << 1;
    QTest::addRow("correct file") << "ok.csd"           << 0  << 0;
    // clang-format on
}

void tst_CsoundEngine::syntaxCheckOnly()
{
    QFETCH(QString, file);
    QFETCH(int, result);
    QFETCH(int, errorSignals);
    QString consoleAtErrorLines;
    int errorCount = 0;
    connect(m_engine.get(), &CsoundEngine::errorLines, this,
            [&](QList<std::pair<int, QString>> lines) {
                ++errorCount;
                consoleAtErrorLines = m_console->toPlainText();
                QVERIFY(!lines.isEmpty());
                QCOMPARE(lines.first().first, 12); // the line without its comma
            });
    CsoundOptions options = runOptions(fixture(file));
    options.syntaxCheckOnly = true;
    QCOMPARE(m_engine->play(&options), result);
    QCOMPARE(errorCount, errorSignals);
    QVERIFY(m_engine->getCsound() == nullptr);
    QVERIFY(!m_engine->isRunning());
    if (errorSignals > 0) {
        // The compile messages were in the console when errorLines came.
        QVERIFY(consoleAtErrorLines.contains(QLatin1String("syntax error")));
        QVERIFY(consoleAtErrorLines.contains(QLatin1String("Parsing failed")));
    }
    QVERIFY(waitForDispatcherPass(m_engine.get()));
    QCOMPARE(m_stops.count.load(), 0);
}

void tst_CsoundEngine::checkBeforeRunNeverStartsAThread()
{
    int errorCount = 0;
    connect(m_engine.get(), &CsoundEngine::errorLines, this, [&] { ++errorCount; });
    CsoundOptions options = runOptions(fixture("syntax-error.csd"));
    options.checkSyntaxBeforeRun = true;
    QCOMPARE(m_engine->play(&options), -3);
    QCOMPARE(errorCount, 1);
    QVERIFY(m_engine->getUserData()->perfThread.load() == nullptr);
    QVERIFY(m_engine->getCsound() == nullptr);
    QVERIFY(!m_engine->isRunning());

    // The same switch on a correct file checks and then runs.
    options = runOptions(fixture("ok.csd"));
    options.checkSyntaxBeforeRun = true;
    QCOMPARE(m_engine->play(&options), 0);
    waitForStop(m_stops);
}

void tst_CsoundEngine::failedCompileDestroysInstance()
{
    bool instanceGoneAtErrorLines = false;
    QString consoleAtErrorLines;
    int errorCount = 0;
    connect(m_engine.get(), &CsoundEngine::errorLines, this, [&] {
        ++errorCount;
        instanceGoneAtErrorLines = m_engine->getCsound() == nullptr;
        consoleAtErrorLines = m_console->toPlainText();
    });
    CsoundOptions options = runOptions(fixture("syntax-error.csd"));
    QCOMPARE(m_engine->play(&options), -3);
    QCOMPARE(errorCount, 1);
    QVERIFY(instanceGoneAtErrorLines);
    // The compile messages, the instance's last words included, were shown first.
    QVERIFY(consoleAtErrorLines.contains(QLatin1String("syntax error")));
    QVERIFY(consoleAtErrorLines.contains(QLatin1String("Parsing failed")));
    QVERIFY(!m_engine->isRunning());
    // A later good run still works.
    options = runOptions(fixture("ok.csd"));
    QCOMPARE(m_engine->play(&options), 0);
    waitForStop(m_stops);
    QCOMPARE(m_stops.count.load(), 1);
}

void tst_CsoundEngine::refusedStartIsReportedAsARefusedCompile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("output"); // a render's file in the test's folder; empty: real time
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("reason"); // in the console when errorLines comes
    // clang-format off
    QTest::addRow("init error of the header")
        << "header-init-error.csd" << "" << QList<int>{10} << "header init errors";
    QTest::addRow("render into a folder that does not exist")
        << "ok.csd" << "no-such-folder/render.wav" << QList<int>{} << "cannot open";
    // clang-format on
}

// Csound compiles these and refuses them at their start: reported as a refused compile is,
// once, with the lines Csound names, and nothing is left running or allocated.
void tst_CsoundEngine::refusedStartIsReportedAsARefusedCompile()
{
    QFETCH(QString, file);
    QFETCH(QString, output);
    QFETCH(QList<int>, lines);
    QFETCH(QString, reason);
    const QString copy = m_dir.filePath(file);
    QFile::remove(copy);
    QVERIFY(QFile::copy(fixture(file), copy));
    int errorCount = 0;
    QList<int> reported;
    bool instanceGoneAtErrorLines = false;
    QString consoleAtErrorLines;
    connect(m_engine.get(), &CsoundEngine::errorLines, this,
            [&](QList<std::pair<int, QString>> errors) {
                ++errorCount;
                for (const auto &error : errors)
                    reported << error.first;
                instanceGoneAtErrorLines = m_engine->getCsound() == nullptr;
                consoleAtErrorLines = m_console->toPlainText();
            });
    CsoundOptions options = runOptions(copy);
    if (!output.isEmpty()) {
        options.rt = false;
        options.fileOutputFilenameActive = true;
        options.fileOutputFilename = m_dir.filePath(output);
    }
    QCOMPARE(m_engine->play(&options), -3);
    QCOMPARE(errorCount, 1);
    QCOMPARE(reported, lines);
    QVERIFY(instanceGoneAtErrorLines);
    QVERIFY2(consoleAtErrorLines.contains(reason), qPrintable(consoleAtErrorLines));
    QVERIFY(!m_engine->isRunning());
    QVERIFY(m_engine->getCsound() == nullptr);
    QVERIFY(m_engine->getUserData()->perfThread.load() == nullptr);
    QVERIFY(waitForDispatcherPass(m_engine.get()));
    QCOMPARE(errorCount, 1);
    QCOMPARE(m_stops.count.load(), 0); // nothing ran, so nothing stops
    // A later good run still works.
    options = runOptions(fixture("ok.csd"));
    QCOMPARE(m_engine->play(&options), 0);
    waitForStop(m_stops);
    QCOMPARE(errorCount, 1);
}

void tst_CsoundEngine::playAfterAnUnnoticedEndJoinsQuietly()
{
    // With the dispatcher ended nothing notices the end of the score: the run stays "ended"
    // until the next play, which joins and cleans it up without a stopSignal for it.
    CsoundUserData *ud = m_engine->getUserData();
    ud->runDispatcher = false;
    {
        std::lock_guard<std::mutex> lock(m_engine->m_wakeMutex);
    }
    m_engine->m_wake.notify_all();
    m_engine->dispatcher.join();

    CsoundOptions options = runOptions(fixture("ok.csd")); // a 0.1 s score
    QCOMPARE(m_engine->play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), exchangeTimeoutMs);
    QVERIFY(ud->perfThread.load() != nullptr); // ended, not stopped
    QVERIFY(m_engine->getCsound() != nullptr);

    // The next run lasts until it is stopped, so that it still performs when asked.
    const QString csd = longBeep();
    QVERIFY(!csd.isEmpty());
    options = runOptions(csd);
    QCOMPARE(m_engine->play(&options), 0);
    QVERIFY(m_engine->isRunning());
    QVERIFY(m_engine->getCsound() != nullptr);
    QCOMPARE(m_stops.count.load(), 0);
    m_engine->stop();
    QCOMPARE(m_stops.count.load(), 1);
    QVERIFY(m_engine->getCsound() == nullptr);
}

void tst_CsoundEngine::htmlRunFileCompilesNothing()
{
    const QString page = m_dir.filePath(QStringLiteral("X.HTML"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body></body></html>\n");
    file.close();
    CsoundOptions options = runOptions(page);
    QCOMPARE(m_engine->play(&options), 0);
    QVERIFY(m_engine->getCsound() != nullptr);
    QVERIFY(!m_engine->isRunning());
    QVERIFY(m_engine->getUserData()->perfThread.load() == nullptr);
    // The next run replaces the page's instance.
    options = runOptions(fixture("ok.csd"));
    QCOMPARE(m_engine->play(&options), 0);
    waitForStop(m_stops);
    QVERIFY(m_engine->getCsound() == nullptr);
}

void tst_CsoundEngine::secondPlayWhilePlaying()
{
    const QString csd = longBeep(); // still performing at the second play, however slow
    QVERIFY(!csd.isEmpty());
    CsoundOptions options = runOptions(csd);
    QCOMPARE(m_engine->play(&options), 0);
    CSOUND *first = m_engine->getCsound();
    QCOMPARE(m_engine->play(&options), 0);
    QCOMPARE(m_engine->getCsound(), first);
    m_engine->stop();
    QCOMPARE(m_stops.count.load(), 1);
    QVERIFY(m_engine->getCsound() == nullptr);
    m_engine->stop(); // nothing left to stop: no second signal
    QCOMPARE(m_stops.count.load(), 1);
}

void tst_CsoundEngine::dispatcherLimitsMessagesPerPass()
{
    QStringList received;
    connect(m_engine.get(), &CsoundEngine::passMessages, this,
            [&](QString message) { received << message; });
    m_engine->setConsoleBufferSize(3);
    for (int i = 1; i <= 5; ++i)
        m_engine->queueMessage(QStringLiteral("message %1\n").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 4, exchangeTimeoutMs);
    // Later passes hand on the markers only: the discarded messages never come.
    QVERIFY(waitForDispatcherPass(m_engine.get()));
    const QStringList expected{"message 1\n", "message 2\n", "message 3\n", overflowMessage};
    QCOMPARE(received.mid(0, 4), expected);
    QCOMPARE(received.size(), 6);
    for (int i = 4; i < received.size(); ++i)
        QVERIFY2(received.at(i).startsWith(QLatin1String("[pass ")), qPrintable(received.at(i)));
}

void tst_CsoundEngine::dispatcherWithoutLimit()
{
    QStringList received;
    connect(m_engine.get(), &CsoundEngine::passMessages, this,
            [&](QString message) { received << message; });
    m_engine->setConsoleBufferSize(-1);
    for (int i = 1; i <= 50; ++i)
        m_engine->queueMessage(QStringLiteral("m%1\n").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 50, exchangeTimeoutMs);
    QCOMPARE(received.last(), QStringLiteral("m50\n"));
}

void tst_CsoundEngine::messagesWithoutInstanceReachConsole()
{
    m_engine->evaluate(QStringLiteral("instr 2\nendin\n"));
    m_engine->queueEvent(QStringLiteral("i 1 0 1"));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_console->toPlainText().contains(QLatin1String("Csound is not running! Event ignored.")),
        exchangeTimeoutMs);
    // The engine's own message carries its line end, so the console shows it.
    QVERIFY(m_console->toPlainText().contains(
        QLatin1String("Csound is not running. Code not evaluated.")));
}

void tst_CsoundEngine::threeEnginesAtOnce()
{
    // More engines than a small thread pool has threads: each must still get its messages
    // and notice its end.
    constexpr int count = 3;
    std::vector<std::unique_ptr<CsoundEngine>> engines;
    std::vector<std::unique_ptr<ConsoleWidget>> consoles;
    SignalCounter stops[count];
    for (int i = 0; i < count; ++i) {
        engines.push_back(std::make_unique<CsoundEngine>(m_lists.get()));
        consoles.push_back(std::make_unique<ConsoleWidget>());
        engines[i]->registerConsole(consoles[i].get());
        SignalCounter *counter = &stops[i];
        connect(
            engines[i].get(), &CsoundEngine::stopSignal, this, [counter] { ++counter->count; },
            Qt::DirectConnection);
    }
    for (int i = 0; i < count; ++i) {
        CsoundOptions options = runOptions(fixture("ok.csd"));
        QCOMPARE(engines[i]->play(&options), 0);
    }
    for (int i = 0; i < count; ++i) {
        waitForStop(stops[i]);
        QTRY_VERIFY_WITH_TIMEOUT(consoles[i]->toPlainText().contains(QLatin1String("end of score")),
                                 exchangeTimeoutMs);
        QVERIFY(engines[i]->getCsound() == nullptr);
    }
    for (int i = 0; i < count; ++i) {
        QVERIFY(waitForDispatcherPass(engines[i].get()));
        QCOMPARE(stops[i].count.load(), 1);
    }
}

void tst_CsoundEngine::destroyingIdleEngineIsPrompt()
{
    // A dispatcher asleep for a minute between passes: the engine wakes it rather than
    // waiting out its sleep.
    constexpr int periodMs = 60000;
    auto engine = std::make_unique<CsoundEngine>(m_lists.get());
    bool handedOn = false;
    connect(engine.get(), &CsoundEngine::passMessages, this,
            [&](const QString &message) { handedOn = handedOn || message == "asleep\n"; });
    // Queued before the period changes, the marker is handed on at the latest by the first
    // pass that has read the new period; from then on the dispatcher sleeps a minute.
    engine->queueMessage(QStringLiteral("asleep\n"));
    engine->getUserData()->msgRefreshTime = periodMs * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(handedOn, exchangeTimeoutMs);
    QElapsedTimer timer;
    timer.start();
    engine.reset();
    QVERIFY2(timer.elapsed() < periodMs, qPrintable(QString::number(timer.elapsed())));
}

void tst_CsoundEngine::setWidgetLayoutTwiceConnectsOnce()
{
    WidgetLayout layout;
    m_engine->setWidgetLayout(&layout);
    m_engine->setWidgetLayout(&layout);
    QCOMPARE(m_engine->getUserData()->wl, &layout);
    // One key press reaches the engine once.
    emit layout.keyPressed(65);
    QCOMPARE(m_engine->popKeyPressEvent(), 65);
    QCOMPARE(m_engine->popKeyPressEvent(), -1);
    m_engine->setWidgetLayout(nullptr);
}

void tst_CsoundEngine::recordsDuringRun()
{
    const QString output = m_dir.filePath(QStringLiteral("recording.wav"));
    const QString csd = longBeep();
    QVERIFY(!csd.isEmpty());
    CsoundOptions options = runOptions(csd);
    QCOMPARE(m_engine->play(&options), 0);
    QCOMPARE(m_engine->startRecording(1, output), 0);
    QVERIFY(m_engine->isRecording());
    // Sound reaches the file while the run lasts.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 44, exchangeTimeoutMs);
    m_engine->stopRecording();
    QVERIFY(!m_engine->isRecording());
    QCOMPARE(m_stops.count.load(), 0); // the run goes on
    m_engine->stop();
    QCOMPARE(m_stops.count.load(), 1);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(44);
    QVERIFY(header.startsWith("RIFF"));
    QCOMPARE(header.mid(8, 4), QByteArray("WAVE"));
    // Bits per sample of the fmt chunk: 24.
    const int bits =
        static_cast<unsigned char>(header[34]) | (static_cast<unsigned char>(header[35]) << 8);
    QCOMPARE(bits, 24);
    QVERIFY(file.size() > 44);
}

void tst_CsoundEngine::recordingWithoutRun()
{
    const QString output = m_dir.filePath(QStringLiteral("nothing.wav"));
    QCOMPARE(m_engine->startRecording(1, output), 0);
    QVERIFY(!m_engine->isRecording());
    m_engine->stopRecording();
    QVERIFY(!QFileInfo::exists(output));
}

void tst_CsoundEngine::recordingKeepsPauseState_data()
{
    QTest::addColumn<bool>("pausedBeforeStart");
    QTest::addColumn<bool>("pausedBeforeStop");
    // clang-format off
    QTest::addRow("started and stopped while paused") << true  << true;
    QTest::addRow("started paused, stopped playing")  << true  << false;
    QTest::addRow("started playing, stopped paused")  << false << true;
    // clang-format on
}

// Starting or stopping a recording leaves the performance's pause state as it is, so the next
// Pause does what the tab's icon says.
void tst_CsoundEngine::recordingKeepsPauseState()
{
    QFETCH(bool, pausedBeforeStart);
    QFETCH(bool, pausedBeforeStop);
    const QString output = m_dir.filePath(QStringLiteral("paused.wav"));
    // A run that lasts while the rows turn things over.
    const QString csd = longBeep();
    QVERIFY(!csd.isEmpty());
    CsoundOptions options = runOptions(csd);
    QCOMPARE(m_engine->play(&options), 0);
    if (pausedBeforeStart)
        m_engine->pause();
    QCOMPARE(m_engine->isPaused(), pausedBeforeStart);
    QCOMPARE(m_engine->startRecording(1, output), 0);
    QVERIFY(m_engine->isRecording());
    QCOMPARE(m_engine->isPaused(), pausedBeforeStart);
    if (pausedBeforeStop != pausedBeforeStart)
        m_engine->pause();
    QCOMPARE(m_engine->isPaused(), pausedBeforeStop);
    m_engine->stopRecording();
    QVERIFY(!m_engine->isRecording());
    QCOMPARE(m_engine->isPaused(), pausedBeforeStop);
    QVERIFY(m_engine->isRunning());
    // The next Pause turns the state over, as the performance does.
    m_engine->pause();
    QCOMPARE(m_engine->isPaused(), !pausedBeforeStop);
    m_engine->stop();
    QVERIFY(!m_engine->isPaused());
}

void tst_CsoundEngine::isRunningUnderContention()
{
    const QString csd = longBeep();
    QVERIFY(!csd.isEmpty());
    CsoundOptions options = runOptions(csd);
    QCOMPARE(m_engine->play(&options), 0);
    QVERIFY(m_engine->isRunning());
    QMutex *perfMutex = m_engine->getUserData()->perfMutex;
    // The holder lets go when told, or after a generous time, so that a call that waited for
    // the mutex fails the check below rather than hanging.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        perfMutex->lock();
        held = true;
        QElapsedTimer holding;
        holding.start();
        while (!release && holding.elapsed() < exchangeTimeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held = false;
        perfMutex->unlock();
    });
    while (!held)
        std::this_thread::yield();
    const bool running = m_engine->isRunning();
    const bool returnedWhileHeld = held;
    release = true;
    holder.join();
    QVERIFY(!running);
    QVERIFY(returnedWhileHeld);
    // Free again, the mutex is taken at once (the dispatcher holds it only for a moment).
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->isRunning(), exchangeTimeoutMs);
    m_engine->stop();
    QCOMPARE(m_stops.count.load(), 1);
}

void tst_CsoundEngine::userStopRacesEndOfScore()
{
    // A user stop around the moment the score ends by itself: exactly one stopSignal.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> offset(60, 160);
    for (int round = 0; round < 12; ++round) {
        m_stops.count = 0;
        CsoundOptions options = runOptions(fixture("ok.csd")); // a 0.1 s score
        QCOMPARE(m_engine->play(&options), 0);
        QTest::qWait(offset(random));
        m_engine->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_stops.count.load(), 1, exchangeTimeoutMs);
        QVERIFY(waitForDispatcherPass(m_engine.get())); // passes after the stop
        QCOMPARE(m_stops.count.load(), 1);
        QVERIFY(m_engine->getCsound() == nullptr);
        QVERIFY(!m_engine->isRunning());
    }
}

void tst_CsoundEngine::stopSignalFollowsTheRunsLastMessages()
{
    // The dispatcher hands a stopped run's last messages on and then counts the stop, at any
    // moment of a delivery on the GUI thread: here while the delivery passes a message on.
    // Whoever ends the program on stopSignal has heard the run's last messages.
    QStringList heard;
    QList<QStringList> heardAtStop;
    connect(m_engine.get(), &CsoundEngine::passMessages, this,
            [this, &heard](const QString &message) {
                heard << message;
                if (message != QLatin1String("first"))
                    return;
                QMutexLocker locker(&m_engine->messageMutex);
                m_engine->m_outbox << QStringLiteral("last");
                m_engine->m_pendingStops << 1;
            });
    connect(m_engine.get(), &CsoundEngine::stopSignal, this,
            [&heard, &heardAtStop] { heardAtStop << heard; });
    {
        QMutexLocker locker(&m_engine->messageMutex);
        m_engine->m_outbox << QStringLiteral("first");
    }
    QTRY_COMPARE_WITH_TIMEOUT(heardAtStop.size(), 1, exchangeTimeoutMs);
    QCOMPARE(heardAtStop.first(), (QStringList{"first", "last"}));
}

// A run stopped with a full queue (a burst it printed, not yet shown) hands its messages on
// over several turns of the event loop, every one of them in order, and its stop is signalled
// after the last.
void tst_CsoundEngine::runsEndHandsOnAFullQueueInTurns()
{
    constexpr int count = 50000; // far more than the consoles take in a turn's share
    QStringList heard;
    connect(m_engine.get(), &CsoundEngine::passMessages, this,
            [&heard](const QString &message) { heard << message; });
    int heardAtStop = -1;
    connect(m_engine.get(), &CsoundEngine::stopSignal, this,
            [&heard, &heardAtStop] { heardAtStop = int(heard.size()); });
    playWithAFullQueue(count);
    if (QTest::currentTestFailed())
        return;
    const int before = int(heard.size());
    m_engine->stop();
    QVERIFY(!m_engine->isRunning());
    // Stop has returned with most of them still to go, and no stop signalled yet.
    QVERIFY2(heard.size() - before < count, qPrintable(QString::number(heard.size() - before)));
    QCOMPARE(m_stops.count.load(), 0);
    bool turned = false;
    QTimer::singleShot(0, this, [&turned] { turned = true; });
    waitForStop(m_stops);
    QVERIFY(turned); // the event loop went on meanwhile
    QCOMPARE(m_stops.count.load(), 1);
    QCOMPARE(heardAtStop, int(heard.size()));
    const QStringList burst = heard.filter(QStringLiteral("burst "));
    QCOMPARE(burst.size(), count);
    for (int i = 0; i < count; i += 9973)
        QCOMPARE(burst.at(i), QStringLiteral("burst %1\n").arg(i));
    QCOMPARE(burst.last(), QStringLiteral("burst %1\n").arg(count - 1));
}

// A run started while the last one's messages are still being handed on: they all come first,
// and only then do the consoles start afresh.
void tst_CsoundEngine::nextRunHearsTheLastRunsMessagesFirst()
{
    constexpr int count = 50000;
    QStringList heard;
    connect(m_engine.get(), &CsoundEngine::passMessages, this,
            [&heard](const QString &message) { heard << message; });
    playWithAFullQueue(count);
    if (QTest::currentTestFailed())
        return;
    m_engine->stop();
    const int atStop = int(heard.size());
    CsoundOptions options = runOptions(longBeep());
    QCOMPARE(m_engine->play(&options), 0);
    const int atPlay = int(heard.size());
    QVERIFY(atPlay > atStop);
    QCOMPARE(heard.filter(QStringLiteral("burst ")).size(), count);
    // The console shows the new run only.
    QVERIFY(!m_console->toPlainText().contains(QLatin1String("burst ")));
    m_engine->stop();
    waitForStop(m_stops);
}

void tst_CsoundEngine::stuckThreadIsReaped()
{
    CsoundOptions options = runOptions(fixture("stuck.csd"));
    QCOMPARE(m_engine->play(&options), 0);
    // The line printed just before system_i, in the same init pass: the performance thread
    // now sits in it.
    QTRY_VERIFY_WITH_TIMEOUT(m_console->toPlainText().contains(QLatin1String("sleeping now")),
                             exchangeTimeoutMs);
    QElapsedTimer timer;
    timer.start();
    m_engine->stop();
    // Given up after about two seconds; the run record forgets the thread and instance.
    QVERIFY(timer.elapsed() >= 1500);
    QCOMPARE(m_stops.count.load(), 1);
    QVERIFY(m_engine->getCsound() == nullptr);
    QVERIFY(!m_engine->isRunning());
    // The reaper joins and destroys them once the thread ends, after the engine has gone.
    m_engine.reset();
    QCOMPARE(m_stops.count.load(), 1);
    // The thread's sleep ends within a few seconds; then its instance is gone.
    QTRY_COMPARE_WITH_TIMEOUT(PerformanceReaper::stillRunning(), 0, waitLimitMs);
    QVERIFY(CsoundEngine::waitForAbandonedRuns(std::chrono::milliseconds(waitLimitMs)));
}

void tst_CsoundEngine::clearConsolesKeepsTheFirst()
{
    m_console->appendMessage(QStringLiteral("first\n"));
    m_engine->clearConsoles(); // one console: nothing changes
    QCOMPARE(m_console->toPlainText(), QStringLiteral("first\n"));
    ConsoleWidget second;
    m_engine->registerConsole(&second);
    second.appendMessage(QStringLiteral("second\n"));
    m_engine->clearConsoles();
    QCOMPARE(m_console->toPlainText(), QStringLiteral("first\n"));
    QVERIFY(second.toPlainText().isEmpty());
}

void tst_CsoundEngine::ansiKeySequences_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("codes");
    // clang-format off
    QTest::addRow("letter")    << 65                    << QList<int>{65};
    QTest::addRow("latin-1")   << 233                   << QList<int>{233};
    QTest::addRow("254")       << 254                   << QList<int>{254};
    QTest::addRow("escape")    << int(Qt::Key_Escape)   << QList<int>{27};
    QTest::addRow("tab")       << int(Qt::Key_Tab)      << QList<int>{9};
    QTest::addRow("backspace") << int(Qt::Key_Backspace) << QList<int>{127};
    QTest::addRow("insert")    << int(Qt::Key_Insert)   << QList<int>{27, 91, 50, 126};
    QTest::addRow("delete")    << int(Qt::Key_Delete)   << QList<int>{27, 91, 51, 126};
    QTest::addRow("home")      << int(Qt::Key_Home)     << QList<int>{27, 91, 72};
    QTest::addRow("end")       << int(Qt::Key_End)      << QList<int>{27, 91, 70};
    QTest::addRow("left")      << int(Qt::Key_Left)     << QList<int>{27, 91, 68};
    QTest::addRow("up")        << int(Qt::Key_Up)       << QList<int>{27, 91, 65};
    QTest::addRow("right")     << int(Qt::Key_Right)    << QList<int>{27, 91, 67};
    QTest::addRow("down")      << int(Qt::Key_Down)     << QList<int>{27, 91, 66};
    QTest::addRow("page up")   << int(Qt::Key_PageUp)   << QList<int>{27, 53, 126};
    QTest::addRow("page down") << int(Qt::Key_PageDown) << QList<int>{27, 52, 126};
    QTest::addRow("F1")        << int(Qt::Key_F1)       << QList<int>{27, 91, 80};
    QTest::addRow("F2")        << int(Qt::Key_F2)       << QList<int>{27, 79, 81};
    QTest::addRow("F3")        << int(Qt::Key_F3)       << QList<int>{27, 79, 82};
    QTest::addRow("F4")        << int(Qt::Key_F4)       << QList<int>{27, 79, 83};
    QTest::addRow("F5")        << int(Qt::Key_F5)       << QList<int>{27, 91, 49, 53, 126};
    QTest::addRow("F6")        << int(Qt::Key_F6)       << QList<int>{27, 91, 49, 55, 126};
    QTest::addRow("F7")        << int(Qt::Key_F7)       << QList<int>{27, 91, 49, 56, 126};
    QTest::addRow("F8")        << int(Qt::Key_F8)       << QList<int>{27, 91, 49, 57, 126};
    QTest::addRow("F9")        << int(Qt::Key_F9)       << QList<int>{27, 91, 50, 48, 126};
    QTest::addRow("F10")       << int(Qt::Key_F10)      << QList<int>{27, 91, 50, 49, 126};
    QTest::addRow("F11")       << int(Qt::Key_F11)      << QList<int>{27, 91, 50, 51, 126};
    QTest::addRow("F12")       << int(Qt::Key_F12)      << QList<int>{27, 91, 50, 52, 126};
    QTest::addRow("other")     << int(Qt::Key_Shift)    << QList<int>{};
    // clang-format on
}

void tst_CsoundEngine::ansiKeySequences()
{
    QFETCH(int, key);
    QFETCH(QList<int>, codes);
    QCOMPARE(m_engine->getAnsiKeySequence(key), codes);
}

void tst_CsoundEngine::keyboardCallbackDeliversPressThenRelease_data()
{
    QTest::addColumn<unsigned int>("type");
    QTest::addRow("key event") << unsigned(CSOUND_CALLBACK_KBD_EVENT);
    QTest::addRow("text event") << unsigned(CSOUND_CALLBACK_KBD_TEXT);
}

void tst_CsoundEngine::keyboardCallbackDeliversPressThenRelease()
{
    QFETCH(unsigned int, type);
    CsoundUserData *ud = m_engine->getUserData();
    m_engine->keyPressForCsound(65);
    m_engine->keyReleaseForCsound(65);
    int value = -1;
    QCOMPARE(CsoundEngine::keyEventCallback(ud, &value, type), 0);
    QCOMPARE(value, 65);
    value = -1;
    QCOMPARE(CsoundEngine::keyEventCallback(ud, &value, type), 0);
    if (type == CSOUND_CALLBACK_KBD_EVENT) {
        QCOMPARE(value, 65 | 65536); // 65601
        value = -1;
        QCOMPARE(CsoundEngine::keyEventCallback(ud, &value, type), 0);
    }
    QCOMPARE(value, -1); // nothing pending (a text event takes no releases): untouched
    // Any other event type is not ours.
    QCOMPARE(CsoundEngine::keyEventCallback(ud, &value, 0), 1);
    QCOMPARE(CsoundEngine::keyEventCallback(ud, &value, 4), 1);
    QCOMPARE(value, -1);
}

void tst_CsoundEngine::keyWaitsWhileKeyMutexIsBusy()
{
    CsoundUserData *ud = m_engine->getUserData();
    m_engine->keyPressForCsound(Qt::Key_F5);
    int value = -1;
    {
        // Held by another thread, as the GUI would while queueing a key.
        // It lets go when told, or after a generous time (a callback that waited then fails).
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::thread gui([&] {
            QMutexLocker locker(&m_engine->keyMutex);
            held = true;
            QElapsedTimer holding;
            holding.start();
            while (!release && holding.elapsed() < exchangeTimeoutMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            held = false;
        });
        while (!held)
            std::this_thread::yield();
        const int result = CsoundEngine::keyEventCallback(ud, &value, CSOUND_CALLBACK_KBD_EVENT);
        const bool returnedWhileHeld = held;
        release = true;
        gui.join();
        QCOMPARE(result, 0);
        QVERIFY(returnedWhileHeld); // returned at once
    }
    QCOMPARE(value, -1);
    // The sequence is still there, whole and in order.
    QList<int> received;
    while (CsoundEngine::keyEventCallback(ud, &value, CSOUND_CALLBACK_KBD_EVENT) == 0
           && value != -1) {
        received << value;
        value = -1;
    }
    QCOMPARE(received, (QList<int>{27, 91, 49, 53, 126}));
}

QTEST_MAIN(tst_CsoundEngine)
#include "tst_csoundengine.moc"
