#include "csoundengine.h"

#include "base/clampedint.h"
#include "base/filenames.h"
#include "base/mousechannel.h"
#include "engine/channelexchange.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csounduserdata.h"
#include "engine/enginedisplaysource.h"
#include "engine/enginelogging.h"
#include "engine/enginescopesource.h"
#include "engine/instanceretirement.h"
#include "engine/midihandler.h"
#include "engine/performancethread.h"
#include "engine/scorelines.h"
#include "panel/widgetlayout.h"
#include "widgets/vornconsole.h"
#include "widgets/vorngraph.h"
#include "widgets/vornscope.h"
#include "widgets/vorntable.h"
#include "widgets/vornwidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <cwindow.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>

namespace {

constexpr int eventQueueCapacity = 4096;

// How long the engine's destructor waits for the destruction of an ended instance before
// giving it up (a clean-up of Csound's that does not return).
constexpr int destroyWaitMs = 2000;

// How long a turn of the GUI thread's event loop may spend handing messages on before the
// rest waits for the next turn, and the most messages, and characters, handed on at once.
constexpr int deliveryShareMs = 20;
constexpr int deliverySliceMessages = 256;
constexpr qsizetype deliverySliceCharacters = 16384;

// Messages Csound holds in its message buffer, moved in order: the first `kept` of them
// (all when negative); the others are dropped without being read. Caller holds messageMutex,
// or gives a queue of its own.
void moveCsoundMessages(CSOUND *csound, QStringList &queue, int kept = -1)
{
    const int count = csoundGetMessageCnt(csound);
    for (int i = 0; i < count; ++i) {
        if (kept < 0 || i < kept)
            queue.append(QString::fromUtf8(csoundGetFirstMessage(csound)));
        csoundPopFirstMessage(csound);
    }
}

// The end of the share of `messages` from `from` on to hand on at once: deliverySliceMessages
// at most, and no more characters than deliverySliceCharacters but for the first message.
qsizetype sliceEnd(const QStringList &messages, qsizetype from)
{
    const qsizetype last = std::min<qsizetype>(messages.size(), from + deliverySliceMessages);
    qsizetype end = from + 1;
    for (qsizetype characters = messages.at(from).size(); end < last; ++end) {
        characters += messages.at(end).size();
        if (characters > deliverySliceCharacters)
            break;
    }
    return end;
}

// Whether text handed on as `messages` after text that left a line open when `lineOpen`
// leaves a line open: its last message that holds anything does not end with a line end.
bool leavesLineOpen(const QStringList &messages, bool lineOpen)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!it->isEmpty())
            return !it->endsWith(QLatin1Char('\n'));
    }
    return lineOpen;
}

// Destroys an instance of this engine's that never performed, on this thread: its keyboard
// callback off, then the rest (InstanceRetirement).
void destroyInstance(CSOUND *csound)
{
    csoundRemoveKeyboardCallback(csound, &CsoundEngine::keyEventCallback);
    InstanceRetirement::destroyHere(csound);
}

} // namespace

CsoundEngine::CsoundEngine(ConfigLists *lists)
    : options(lists)
    , consoleBufferSize(0)
    , recording(false)
    , paused(false)
    , refreshTime(50)
    , eventQueueSize(0)
{
    // Panel consoles show the engine's console view; documents make their engine first.
    VornConsole::setViewMaker(
        [](QWidget *parent) -> QTextEdit * { return new ConsoleWidget(parent); });
    QMutexLocker locker(&perfMutex);
    ud = new CsoundUserData;
    ud->audioOutputBuffer.size = 16384;
    ud->audioOutputBuffer.allocate(16384);
    ud->audioOutputBuffer.writePos = 0;
    ud->audioOutputBuffer.readPos = 0;
    ud->csEngine = this;
    ud->flags = 0;
    ud->csound = nullptr;
    ud->perfThread = nullptr;
    for (auto &value : ud->mouseValues)
        value = 0.0;
    ud->setPanel(nullptr);
    ud->midiBuffer = nullptr;
    ud->virtualMidiBuffer = nullptr;
    ud->perfMutex = &perfMutex;
    eventQueue = QList<ScorePart>(eventQueueCapacity);
    ud->msgRefreshTime = refreshTime * 1000;
    ud->runDispatcher = true;
    // Messages reach the consoles on the GUI thread, every refresh period.
    m_deliveryTimer.setInterval(refreshTime);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &CsoundEngine::deliverMessages);
    m_deliveryTimer.start();
    // Its own thread, not a pool task: a pool of two threads would starve the third
    // document's dispatcher.
    dispatcher = std::thread(&CsoundEngine::messageListDispatcher, ud);
}

CsoundEngine::~CsoundEngine()
{
    disconnect(this, &CsoundEngine::passMessages, nullptr, nullptr);
    disconnect(this, &CsoundEngine::passMessageBatch, nullptr, nullptr);
    disconnect();
    ud->runDispatcher = false;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
    }
    m_wake.notify_all();
    if (dispatcher.joinable())
        dispatcher.join();
    // The panel may have gone before the engine.
    {
        QMutexLocker locker(&destroyMutex);
        std::lock_guard<std::mutex> panelLock(ud->panelMutex);
        ud->setPanel(m_panel.data());
    }
    recording = false;
    paused = false;
    {
        std::unique_lock<QMutex> lock(perfMutex);
        stopLocked(lock, true);
    }
    {
        std::unique_lock<QMutex> lock(perfMutex);
        releaseLeftoversLocked();
    }
    // The reaper ends at once; a performance thread still stuck in its cycle keeps using the
    // run record and its instance, so both go to a thread of their own, which waits for the
    // thread without holding anything of this engine and frees the record after it.
    waitForRetiredInstances();
    CsoundUserData *record = ud;
    if (m_reaper.handOver([record] { delete record; })) {
        qCDebug(lcEngine)
            << "~CsoundEngine: a performance thread is still running; left to the reaper";
        return;
    }
    delete ud;
}

bool CsoundEngine::waitForAbandonedRuns(std::chrono::milliseconds timeout)
{
    // A finish retires the run's instance: the finishes first, then the destructions.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!PerformanceReaper::waitForFinishes(timeout))
        return false;
    return InstanceRetirement::waitForDestroyed(deadline);
}

void CsoundEngine::setWidgetLayout(WidgetLayout *layout)
{
    {
        QMutexLocker locker(&destroyMutex);                    // the dispatcher reads wl under it
        std::lock_guard<std::mutex> panelLock(ud->panelMutex); // the performance thread too
        ud->setPanel(layout);
    }
    if (m_panel && m_panel != layout)
        disconnect(m_panel, &WidgetLayout::detaching, this, &CsoundEngine::detachPanel);
    m_panel = layout;
    if (!layout)
        return;
    // Direct: the panel is still whole while it says so, and waits until it is let go.
    connect(layout, &WidgetLayout::detaching, this, &CsoundEngine::detachPanel,
            Qt::ConnectionType(Qt::UniqueConnection | Qt::DirectConnection));
    // Unique, so that setting the same panel again does not double keys or messages.
    connect(layout, &WidgetLayout::keyPressed, this, &CsoundEngine::keyPressForCsound,
            Qt::UniqueConnection);
    connect(layout, &WidgetLayout::keyReleased, this, &CsoundEngine::keyReleaseForCsound,
            Qt::UniqueConnection);
    connect(layout, &WidgetLayout::registerScope, this, &CsoundEngine::registerScope,
            Qt::UniqueConnection);
    connect(layout, &WidgetLayout::registerGraph, this, &CsoundEngine::registerGraph,
            Qt::UniqueConnection);
    connect(layout, &WidgetLayout::requestCsoundUserData, this,
            &CsoundEngine::requestCsoundUserData, Qt::UniqueConnection);
    connect(this, &CsoundEngine::passMessageBatch, layout, &WidgetLayout::appendMessages,
            Qt::UniqueConnection);
}

void CsoundEngine::detachPanel(WidgetLayout *layout)
{
    QMutexLocker locker(&destroyMutex);
    std::lock_guard<std::mutex> panelLock(ud->panelMutex); // waits for one cycle's exchange
    if (ud->wl == layout)
        ud->setPanel(nullptr);
}

void CsoundEngine::registerConsole(ConsoleWidget *console)
{
    if (!console)
        return;
    consoles.append(console);
    connect(this, &CsoundEngine::passMessageBatch, console, &Console::appendMessages,
            Qt::UniqueConnection);
}

void CsoundEngine::enableWidgets(bool enabled)
{
    ud->enableWidgets = enabled;
}

void CsoundEngine::setMidiHandler(MidiHandler *handler)
{
    ud->midiHandler = handler;
}

void CsoundEngine::setConsoleBufferSize(int size)
{
    QMutexLocker locker(&messageMutex); // read by the dispatcher under it
    consoleBufferSize = size;
}

void CsoundEngine::setFlags(PerfFlags flags)
{
    ud->flags = flags;
}

CSOUND *CsoundEngine::getCsound()
{
    return ud->csound;
}

CsoundUserData *CsoundEngine::getUserData()
{
    return ud;
}

bool CsoundEngine::isRecording()
{
    return recording;
}

bool CsoundEngine::isRunning()
{
    if (!perfMutex.tryLock(1)) {
        qCDebug(lcEngine) << "isRunning:"
                          << "Could not acquire lock";
        return false;
    }
    PerformanceThread *thread = ud->perfThread;
    const bool running = thread && thread->status() == 0;
    perfMutex.unlock();
    return running;
}

bool CsoundEngine::visitPerformingRun(const std::function<void(CSOUND *, quint64)> &visit)
{
    std::unique_lock<QMutex> lock(perfMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false; // a run starts or stops: the caller keeps what it had
    PerformanceThread *thread = ud->perfThread;
    CSOUND *csound = ud->csound;
    if (!thread || !csound || thread->status() != 0)
        return false;
    visit(csound, m_runNumber);
    return true;
}

CSOUND *CsoundEngine::callableInstance()
{
    CSOUND *csound = ud->csound;
    // While destroyMutex is held and the record names an instance, the run's thread object
    // stays: it is deleted only once the instance has left the record.
    PerformanceThread *thread = ud->perfThread;
    if (csound && thread && thread->leftByExitJump())
        return nullptr; // until the dispatcher stops the run and retires its instance
    return csound;
}

bool CsoundEngine::useInstance(const std::function<void(CSOUND *)> &use)
{
    QMutexLocker locker(&destroyMutex); // the instance cannot go while it is used
    CSOUND *csound = callableInstance();
    if (!csound)
        return false;
    use(csound);
    return true;
}

CsoundEngine::CompileOutcome
CsoundEngine::compileIntoInstance(const std::function<void(CSOUND *)> &use)
{
    QMutexLocker locker(&destroyMutex); // the instance cannot go while it compiles
    CSOUND *csound = callableInstance();
    if (!csound)
        return CompileOutcome::NoRun;
    const auto compile = [&use, csound] {
        ChannelExchange::CompileIntoRun scope;
        use(csound);
    };
    // While destroyMutex is held and the record names an instance, its thread object stays.
    PerformanceThread *thread = ud->perfThread;
    if (!thread) {
        compile(); // no performance thread: no cycle runs (an instance kept for a page)
        return CompileOutcome::Done;
    }
    // Csound's compile takes the exit-jump point of the instance before it waits for the
    // lock a cycle holds: beside a cycle that ends by the jump, the jump would land here.
    const auto deadline = std::chrono::steady_clock::now() + PerformanceReaper::stopAllowance;
    switch (thread->takeTurn(compile, deadline, [this] { return ud->pauseHold.isHeld(); })) {
    case CycleYield::Outcome::Done:
        return CompileOutcome::Done;
    case CycleYield::Outcome::TimedOut:
        return CompileOutcome::TimedOut;
    case CycleYield::Outcome::Ended:
        break;
    }
    return CompileOutcome::Ended; // until the dispatcher stops the run and retires its instance
}

bool CsoundEngine::useBetweenCycles(const std::function<void(CSOUND *)> &use,
                                    std::chrono::milliseconds timeout, quint64 *cycle)
{
    if (cycle)
        *cycle = 0;
    // No run starts, stops or swaps its thread meanwhile (perfMutex), nor goes (destroyMutex).
    // The performance thread takes neither, so it can serve the call while they are held.
    // perfMutex is waited for no longer than the call would be: a stop holding it waits for
    // a thread.
    if (!perfMutex.tryLock(static_cast<int>(timeout.count())))
        return false;
    std::unique_lock<QMutex> perfLock(perfMutex, std::adopt_lock);
    QMutexLocker locker(&destroyMutex);
    CSOUND *csound = ud->csound;
    if (!csound)
        return false;
    PerformanceThread *thread = ud->perfThread;
    if (!thread) {
        use(csound); // only this thread could start one, under perfMutex
        return true;
    }
    if (thread->status() != 0)
        return false; // left its loop: its clean-up may free tables until it is joined
    if (ud->pauseHold.isHeld()) {
        use(csound); // paused between two cycles: none runs until this thread resumes it
        return true;
    }
    CycleRequest &request = ud->betweenCycles;
    const std::function<void()> call = [&use, csound, cycle, &request] {
        if (cycle)
            *cycle = request.cycles();
        use(csound);
    };
    const CycleRequest::Outcome outcome = request.call(
        call, timeout, [this, thread] { return thread->status() != 0 || ud->pauseHold.isHeld(); });
    if (outcome == CycleRequest::Outcome::Ended && ud->pauseHold.isHeld()) {
        use(csound); // paused meanwhile, the call not taken
        return true;
    }
    return outcome == CycleRequest::Outcome::Done;
}

quint64 CsoundEngine::performanceCycle()
{
    std::unique_lock<QMutex> lock(perfMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return 0; // a run starts or stops
    PerformanceThread *thread = ud->perfThread;
    if (!thread || !ud->csound || thread->status() != 0 || ud->pauseHold.isHeld())
        return 0;
    return ud->betweenCycles.cycles();
}

void CsoundEngine::clearConsoles()
{
    for (int i = 1; i < consoles.size(); ++i) {
        if (consoles[i])
            consoles[i]->reset();
    }
}

void CsoundEngine::resetConsoles()
{
    for (const QPointer<ConsoleWidget> &console : std::as_const(consoles)) {
        if (console)
            console->reset();
    }
}

void CsoundEngine::queueMessage(QString text)
{
    QMutexLocker locker(&messageMutex);
    messageQueue.append(text);
}

// ---------------------------------------------------------------------------------------
// Starting and stopping

int CsoundEngine::play(CsoundOptions *newOptions)
{
    {
        QMutexLocker locker(&perfMutex);
        PerformanceThread *thread = ud->perfThread;
        if (thread && thread->status() == 0) {
            qCDebug(lcEngine) << "play:"
                              << "Already playing";
            return 0;
        }
        if (newOptions)
            options = *newOptions;
    }
    if (options.syntaxCheckOnly)
        return checkSyntax();
    if (options.checkSyntaxBeforeRun) {
        qCDebug(lcEngine) << "play:"
                          << "Checking Syntax";
        const int result = checkSyntax();
        if (result != 0) {
            qCDebug(lcEngine) << "play:"
                              << "Syntax check failed with return code:" << result;
            return result;
        }
        qCDebug(lcEngine) << "play:"
                          << "Syntax check ok, running csound";
    }
    return runCsound();
}

int CsoundEngine::checkSyntax()
{
    qCDebug(lcEngine) << "checkSyntax:"
                      << "$$$ checkSyntax 0";
    resetEventQueue();
    std::unique_lock<QMutex> lock(perfMutex);
    qCDebug(lcEngine) << "checkSyntax:"
                      << "$$$ checkSyntax 1";
    CsoundOptions checkOptions = options;
    checkOptions.syntaxCheckOnly = true;
    // The check's instance stays out of the run record: a run that has ended but not yet
    // been stopped keeps its own, and the dispatcher never sees the check's messages.
    CSOUND *csound = createCsound(ud);
    qCDebug(lcEngine) << "checkSyntax:"
                      << "$$$ checkSyntax 2";
    enterRunFolder(checkOptions);
    csoundCreateMessageBuffer(csound, 0);

    // A passed check returns 256.
    const bool passed = compileOrGiveUp(csound, checkOptions, 256, lock, [this, csound] {
        // Not in the run record: flushQueues would not see its messages.
        {
            QMutexLocker locker(&messageMutex);
            moveCsoundMessages(csound, messageQueue);
        }
        flushQueues();
        destroyInstance(csound);
    });
    if (!passed)
        return -3;
    qCDebug(lcEngine) << "checkSyntax:"
                      << "Syntax check ok, return code: " << ud->compileResult;
    {
        destroyInstance(csound); // a passed check's messages go with it
        lock.unlock();
        queueMessage(tr("Syntax check passed: the syntax is correct.\n"));
        flushQueues();
    }
    return 0;
}

void CsoundEngine::resetEventQueue()
{
    QMutexLocker locker(&eventMutex); // eventMutex nests outside perfMutex
    eventQueueSize = 0;
}

void CsoundEngine::enterRunFolder(const CsoundOptions &runOptions)
{
    ud->msgRefreshTime = refreshTime * 1000;
    if (!runOptions.runFileName1.isEmpty())
        setCurrentFolder(QFileInfo(runOptions.runFileName1).absolutePath());
    // The last run's messages still on their way belong before the fresh start.
    handOnTaken();
    resetConsoles();
}

bool CsoundEngine::compileOrGiveUp(CSOUND *csound, const CsoundOptions &runOptions, int success,
                                   std::unique_lock<QMutex> &lock,
                                   const std::function<void()> &discard)
{
    // The vector is sized from the flag count: no number of flags overruns it. A run's flags
    // that size the audio buffers wait for the compile, which reads the document's own
    // numbers, and are counted with them before the start.
    QStringList leftOut;
    std::vector<QByteArray> bufferFlags;
    const bool run = !runOptions.syntaxCheckOnly;
    CsoundOptions::ArgumentVector arguments =
        runOptions.generateCmdLine(&leftOut, run ? &bufferFlags : nullptr);
    for (const QString &line : std::as_const(leftOut))
        queueMessage(line + QLatin1Char('\n'));
    leftOut.clear();
    if (run) {
        ud->compileResult = compileArguments(csound, arguments.argc(), arguments.argv());
        if (ud->compileResult == success)
            CsoundOptions::setDeferredBufferFlags(csound, bufferFlags, &leftOut);
    } else {
        ud->compileResult = csoundCompile(csound, arguments.argc(), arguments.argv());
    }
    for (const QString &line : std::as_const(leftOut))
        queueMessage(line + QLatin1Char('\n'));
    for (const QByteArray &argument : arguments.arguments())
        qCDebug(lcEngine) << argument;
    for (const QByteArray &argument : bufferFlags)
        qCDebug(lcEngine) << argument;
    if (ud->compileResult == success)
        return true;
    qCDebug(lcEngine) << (runOptions.syntaxCheckOnly ? "Csound syntax check failed! "
                                                     : "Csound compile failed! ")
                      << ud->compileResult;
    giveUpRun(lock, discard);
    return false;
}

void CsoundEngine::giveUpRun(std::unique_lock<QMutex> &lock, const std::function<void()> &discard)
{
    discard(); // the refused instance goes once its messages are shown
    lock.unlock();
    stop();
    handOnTaken(); // the consoles find the error lines in all of them
    emit errorLines(getErrorLines());
}

CSOUND *CsoundEngine::createInstance()
{
    QMutexLocker locker(&destroyMutex);
    CSOUND *csound = createCsound(ud);
    csoundCreateMessageBuffer(csound, 0);
    void *midiBuffer = csoundCreateCircularBuffer(csound, 1024, 1);
    void *virtualMidiBuffer = csoundCreateCircularBuffer(csound, 1024, 1);
    csoundFlushCircularBuffer(csound, midiBuffer);
    ud->csound = csound;
    m_instanceNumber.fetch_add(1, std::memory_order_acq_rel);
    // The MIDI writers see the buffers only once the instance they belong to is named.
    std::lock_guard<std::mutex> midiLock(ud->midiMutex);
    ud->midiBuffer = midiBuffer;
    ud->virtualMidiBuffer = virtualMidiBuffer;
    return csound;
}

void CsoundEngine::releaseLeftoversLocked()
{
    // A run that ended by itself and that the dispatcher has not stopped yet: taken out
    // quietly (the caller starts a new run at once, so no stopSignal).
    if (PerformanceThread *thread = ud->perfThread) {
        thread->stop();
        const TakenRun run = takeRunLocked(thread);
        if (run.csound)
            retireRunInstance(run.csound);
        return;
    }
    // An instance kept for an HTML page, or one whose compile or start failed.
    if (ud->csound)
        cleanupCsound();
}

int CsoundEngine::runCsound()
{
    resetEventQueue();
    std::unique_lock<QMutex> lock(perfMutex);
    PerformanceThread *running = ud->perfThread;
    if (running && running->status() == 0) {
        qCDebug(lcEngine) << "runCsound:"
                          << "Already playing";
        return 0;
    }
    releaseLeftoversLocked();
    ud->audioOutputBuffer.clear();
    enterRunFolder(options);

    CSOUND *csound = createInstance();
    if (!options.useCsoundMidi) {
        csoundSetHostMIDIIO(csound);
        csoundSetExternalMidiInOpenCallback(csound, &CsoundEngine::midiInOpenCb);
        csoundSetExternalMidiReadCallback(csound, &CsoundEngine::midiReadCb);
        csoundSetExternalMidiInCloseCallback(csound, &CsoundEngine::midiInCloseCb);
        csoundSetExternalMidiOutOpenCallback(csound, &CsoundEngine::midiOutOpenCb);
        csoundSetExternalMidiWriteCallback(csound, &CsoundEngine::midiWriteCb);
        csoundSetExternalMidiOutCloseCallback(csound, &CsoundEngine::midiOutCloseCb);
        csoundSetExternalMidiErrorStringCallback(csound, &CsoundEngine::midiErrorStringCb);
    }
    csoundRegisterKeyboardCallback(csound, &CsoundEngine::keyEventCallback, ud,
                                   CSOUND_CALLBACK_KBD_EVENT | CSOUND_CALLBACK_KBD_TEXT);
    csoundKeyPress(csound, 0);
    if (!options.useCsoundMidi) {
        csoundSetOption(csound, "-+rtmidi=hostbased");
        csoundSetOption(csound, "-M0");
        csoundSetOption(csound, "-Q0");
    }
    csoundSetIsGraphable(csound, 1);
    csoundSetMakeGraphCallback(csound, &CsoundEngine::makeGraphCallback);
    csoundSetDrawGraphCallback(csound, &CsoundEngine::drawGraphCallback);
    csoundSetKillGraphCallback(csound, &CsoundEngine::killGraphCallback);
    csoundSetExitGraphCallback(csound, &CsoundEngine::exitGraphCallback);

    const bool html = options.runFileName1.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
    if (!html) {
        qCDebug(lcEngine) << "------------ Compiling csd...";
        const auto discard = [this] {
            flushQueues();
            cleanupCsound();
        };
        if (!compileOrGiveUp(csound, options, 0, lock, discard))
            return -3;
        // compileOrGiveUp compiled without starting.
        if (csoundStart(csound) != 0) {
            // Refused at its start (an init error of the header, an output that cannot be
            // opened): reported as a refused compile is, its lines with it.
            qCDebug(lcEngine) << "runCsound:"
                              << "csoundStart() failed";
            giveUpRun(lock, discard);
            return -3;
        }
    }
    ud->zerodBFS = csoundGet0dBFS(csound);
    ud->sampleRate = clampedInt(csoundGetSr(csound)); // Csound takes any sr, 1e300 too
    ud->numChnls = csoundGetChannels(csound, 0);
    ud->ksmps = static_cast<long>(csoundGetKsmps(csound));
    if (ud->enableWidgets) {
        setupChannels();
    } else {
        // Widgets switched on later in this run exchange nothing rather than the channels
        // of an earlier run (whose names would create channels in this instance).
        ChannelExchange::clearChannelLists(ud);
    }
    // Sized before the performance thread writes into it.
    ud->audioOutputBuffer.allocate(ud->numChnls * 2048);
    if (!html) {
        PerformanceThread::Routine routine;
        routine.beforeCycle = &CsoundEngine::csThread;
        routine.data = ud;
        auto *thread = new PerformanceThread(csound, routine);
        ChannelExchange::forgetPerformanceThread(ud);
        ud->perfThread = thread;
        ++m_runNumber;
        ud->pauseHold.release();
        ud->betweenCycles.beginRun(); // no stamp of an earlier run's cycles holds for this one
        thread->play();
        paused = false;
    }
    return 0;
}

void CsoundEngine::stop()
{
    recording = false;
    paused = false;
    std::unique_lock<QMutex> lock(perfMutex);
    stopLocked(lock, true);
}

void CsoundEngine::stopCsound()
{
    std::unique_lock<QMutex> lock(perfMutex);
    stopLocked(lock, false);
}

void CsoundEngine::stopLocked(std::unique_lock<QMutex> &lock, bool stopRecord)
{
    PerformanceThread *thread = ud->perfThread;
    if (!thread)
        return;
    if (stopRecord)
        m_recorder.stop(); // under perfMutex: no race with the dispatcher's stop
    thread->stop();
    // A paused thread goes on from its hold into its last cycle and then takes the stop.
    ud->pauseHold.release();
    paused = false;
    const TakenRun run = takeRunLocked(thread);
    m_recorder.stop(); // the run is over (a given-up thread's later pushes are ignored)
    lock.unlock();
    if (run.csound) {
        retireRunInstance(run.csound);
        flushQueues();
    }
    announceStop(run.status); // says how it stopped after the run's last messages
}

CsoundEngine::TakenRun CsoundEngine::takeRunLocked(PerformanceThread *thread)
{
    // A stopped performance leaves within a control cycle, and Csound's clean-up then closes
    // the audio device and the output file on that thread; nothing there waits for
    // perfMutex. Whatever takes longer than the stop's allowance is left to the reaper.
    const auto deadline = std::chrono::steady_clock::now() + PerformanceReaper::stopAllowance;
    TakenRun run;
    if (thread->waitUntilDone(deadline)) {
        // Ended (a stop, the score's end, an error or the exit jump), clean-up done: the
        // instance leaves the record before the thread object goes (callableInstance), and
        // is retired, destroyed off the locks and off this thread (after the exit jump, by
        // the performance thread itself).
        run.status = thread->status();
        run.csound = takeRunInstance();
        ud->perfThread = nullptr;
        delete thread;
        return run;
    }
    qCDebug(lcEngine) << "stopCsound:"
                      << "Csound's performance thread failed to stop, stopping csound";
    // The thread may still use its instance: the reaper takes both, and gives them up once
    // the thread is done. The run record no longer names them.
    CSOUND *csound = nullptr;
    {
        QMutexLocker locker(&destroyMutex);
        // The thread's own fields are its own while it runs: its callback stays installed
        // and finds no instance in the run record (csThread returns at once). Once its
        // stuck cycle returns, the stop request already queued ends its loop.
        forgetMidiBuffers();
        csound = ud->csound;
        ud->perfThread = nullptr;
        ud->csound = nullptr;
    }
    handToReaper(thread, csound);
    return run;
}

void CsoundEngine::cleanupCsound()
{
    CSOUND *csound = ud->csound;
    if (!csound) {
        qCDebug(lcEngine) << "cleanupCsound:"
                          << "csound is null";
        return;
    }
    QMutexLocker locker(&destroyMutex);
    // The circular buffers go with the instance: no MIDI write may reach them once its
    // destruction has begun.
    forgetMidiBuffers();
    if (ud->wl)
        ud->wl->releaseDisplays(); // they point into the instance's tables
    flushQueues();
    destroyInstance(csound); // it never performed: no thread holds its lock
    ud->csound = nullptr;
}

CSOUND *CsoundEngine::takeRunInstance()
{
    QMutexLocker locker(&destroyMutex);
    forgetMidiBuffers();
    CSOUND *csound = ud->csound;
    ud->csound = nullptr;
    if (csound && ud->wl)
        ud->wl->releaseDisplays(); // they point into the instance's tables
    return csound;
}

void CsoundEngine::retireRunInstance(CSOUND *csound)
{
    csoundRemoveKeyboardCallback(csound, &CsoundEngine::keyEventCallback);
    {
        // Its last words (the performance's summary) go to the consoles first; read before
        // messageMutex is taken, as the dispatcher reads them.
        QStringList last;
        moveCsoundMessages(csound, last);
        QMutexLocker messages(&messageMutex);
        messageQueue.append(std::move(last));
    }
    InstanceRetirement::retire(csound);
}

void CsoundEngine::waitForRetiredInstances()
{
    const auto deadline =
        InstanceRetirement::lastRetired() + std::chrono::milliseconds(destroyWaitMs);
    if (!InstanceRetirement::waitForDestroyed(deadline))
        qCDebug(lcEngine) << "~CsoundEngine: Csound's clean-up of an ended instance did not "
                             "return; the instance is given up";
}

void CsoundEngine::forgetMidiBuffers()
{
    std::lock_guard<std::mutex> lock(ud->midiMutex);
    ud->midiBuffer = nullptr;
    ud->virtualMidiBuffer = nullptr;
}

void CsoundEngine::handToReaper(PerformanceThread *thread, CSOUND *csound)
{
    m_reaper.take([thread] { return thread->isDone(); },
                  [this, thread, csound](bool engineGone) {
                      thread->join();
                      delete thread;
                      if (!csound)
                          return;
                      if (engineGone)
                          InstanceRetirement::retire(csound);
                      else
                          retireRunInstance(csound); // its last words reach the consoles
                  });
}

void CsoundEngine::pause()
{
    QMutexLocker locker(&perfMutex);
    PerformanceThread *thread = ud->perfThread;
    if (thread && thread->status() == 0) {
        // Held in the per-cycle callback, between two cycles, rather than by the thread's
        // own pause, which takes effect after the cycle in progress at a moment nobody can
        // see: held there, the GUI thread knows when no cycle runs (useBetweenCycles).
        if (paused)
            ud->pauseHold.release();
        else
            ud->pauseHold.hold();
        paused = !paused;
        qCDebug(lcEngine) << "Paused: " << (paused ? "true" : "false");
    }
}

int CsoundEngine::startRecording(int format, QString filename)
{
    const int bits = format * 8 + 16;
    qCDebug(lcEngine, "start recording (%i-bit samples): %s", bits,
            filename.toLocal8Bit().constData());
    // A recording neither pauses nor resumes the performance: `paused` stays as it is.
    QMutexLocker locker(&perfMutex);
    PerformanceThread *thread = ud->perfThread;
    if (thread) {
        ud->outputFileName = filename;
        // Our own recorder: Csound 6.18's Record/StopRecord can deadlock the
        // performance thread (its record thread waits for a wake-up that never comes).
        recording = m_recorder.start(filename, bits, ud->numChnls, ud->sampleRate);
    }
    return 0;
}

void CsoundEngine::stopRecording()
{
    recording = false;
    QMutexLocker locker(&perfMutex);
    m_recorder.stop();
}

// ---------------------------------------------------------------------------------------
// Messages

void CsoundEngine::messageListDispatcher(void *data)
{
    auto *ud = static_cast<CsoundUserData *>(data);
    CsoundEngine *engine = ud->csEngine;
    while (ud->runDispatcher) {
        // The period is read before the pass: a pass that follows a change of period hands
        // on what was queued before the change, and only then sleeps the new period.
        const std::chrono::microseconds period(ud->msgRefreshTime.load());
        engine->dispatchOnce();
        std::unique_lock<std::mutex> lock(engine->m_wakeMutex);
        engine->m_wake.wait_for(lock, period, [ud] { return !ud->runDispatcher; });
    }
}

void CsoundEngine::dispatchOnce()
{
    // 1. A performance that ended by itself is stopped here. perfMutex is only tried: a
    // stop that holds it is waiting for a thread, and the next pass looks again.
    {
        std::unique_lock<QMutex> lock(perfMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            PerformanceThread *thread = ud->perfThread;
            if (thread && thread->status() != 0) {
                recording = false;
                paused = false;
                stopLocked(lock, true);
            }
        }
    }
    // 2. Mouse values and Csound's messages, never while an instance is made or destroyed.
    {
        QMutexLocker locker(&destroyMutex);
        CSOUND *csound = ud->csound;
        if (csound) {
            if (ud->wl) {
                QList<double> values(MouseChannelCount);
                for (int i = 0; i < MouseChannelCount; ++i)
                    values[i] = ud->mouseValues[i];
                ud->wl->getMouseValues(&values);
                for (int i = 0; i < MouseChannelCount; ++i)
                    ud->mouseValues[i] = values[i];
            }
            // Read without messageMutex, which the GUI thread takes to hand messages on: a
            // burst of them (a line printed in half a million pieces) is read meanwhile.
            // What this pass cannot hand on is dropped unread.
            int kept = -1;
            {
                QMutexLocker messages(&messageMutex);
                if (consoleBufferSize > 0)
                    kept = std::max(0, consoleBufferSize + 1 - int(messageQueue.size()));
            }
            QStringList fresh;
            moveCsoundMessages(csound, fresh, kept);
            QMutexLocker messages(&messageMutex);
            messageQueue.append(std::move(fresh));
        }
    }
    // What the per-cycle exchange left for a thread that may allocate.
    ChannelExchange::serve(ud);
    if (const int dropped = m_droppedEvents.exchange(0); dropped > 0)
        queueMessage(tr("%n score events not sent: the queue is full\n", nullptr, dropped));
    // 3. Hand at most consoleBufferSize messages on to the consoles (deliverMessages emits
    // them on the GUI thread).
    QMutexLocker messages(&messageMutex);
    int moved = 0;
    while (!messageQueue.isEmpty()) {
        if (consoleBufferSize > 0 && moved >= consoleBufferSize) {
            messageQueue.clear();
            messageQueue.append(tr("\nTonelith: Message buffer overflow. Messages discarded!\n"));
            break;
        }
        m_outbox.append(messageQueue.takeFirst());
        ++moved;
    }
    m_lineOpen = leavesLineOpen(m_outbox, m_lineOpen);
}

void CsoundEngine::announceStop(int status)
{
    if (QThread::currentThread() == thread()) {
        if (m_delivered < m_taken.size()) {
            // The run's last messages are still being handed on: its stop comes after them.
            m_stopsDue.append({m_taken.size(), status});
            return;
        }
        logStop(status);
        emit stopSignal();
        return;
    }
    // Signalled by deliverMessages, after the clean-up's messages (handed on before this).
    QMutexLocker locker(&messageMutex);
    m_pendingStops.append(status);
}

void CsoundEngine::logStop(int status)
{
    if (status > 0)
        qCDebug(lcEngine) << "stopCsound:"
                          << "Csound stopped OK";
    else if (status < 0)
        qCDebug(lcEngine) << "stopCsound:"
                          << "Error when stopping csound";
}

void CsoundEngine::deliverMessages()
{
    takeHandedOn();
    // A share at a time: a burst of messages leaves the window answering.
    QElapsedTimer share;
    share.start();
    const QPointer<CsoundEngine> alive(this);
    while (true) {
        while (!m_stopsDue.isEmpty() && m_stopsDue.constFirst().first <= m_delivered) {
            logStop(m_stopsDue.takeFirst().second);
            emit stopSignal();
            if (!alive)
                return; // its receiver ended the engine
        }
        if (m_delivered >= m_taken.size())
            break;
        if (share.elapsed() >= deliveryShareMs) {
            // The rest at the next turn, and each turn one share only.
            if (m_deliveryTimer.interval() != 0)
                m_deliveryTimer.setInterval(0);
            return;
        }
        handOn(sliceEnd(m_taken, m_delivered));
    }
    // Every stop was due by now: each is due where the messages taken with it end.
    m_taken.clear();
    m_delivered = 0;
    if (m_deliveryTimer.interval() != refreshTime)
        m_deliveryTimer.setInterval(refreshTime);
}

void CsoundEngine::handOn(qsizetype end)
{
    const QStringList slice = m_taken.mid(m_delivered, end - m_delivered);
    m_delivered = end;
    for (const QString &message : slice)
        emit passMessages(message);
    emit passMessageBatch(slice);
}

void CsoundEngine::handOnShare()
{
    QElapsedTimer share;
    share.start();
    while (m_delivered < m_taken.size()) {
        if (share.elapsed() >= deliveryShareMs) {
            if (m_deliveryTimer.interval() != 0)
                m_deliveryTimer.setInterval(0);
            return;
        }
        handOn(sliceEnd(m_taken, m_delivered));
    }
}

void CsoundEngine::takeHandedOn()
{
    // The stops with the outbox: the dispatcher hands a stopped run's last messages on before
    // it counts the stop, so every message of a stop counted here is in the outbox taken with
    // it, and the stop is due once they are out. Whoever ends the program on stopSignal has
    // heard its run's last messages.
    QMutexLocker locker(&messageMutex);
    m_taken.append(std::move(m_outbox));
    m_outbox.clear();
    for (const int status : std::as_const(m_pendingStops))
        m_stopsDue.append({m_taken.size(), status});
    m_pendingStops.clear();
}

void CsoundEngine::handOnTaken()
{
    takeHandedOn();
    while (m_delivered < m_taken.size())
        handOn(sliceEnd(m_taken, m_delivered));
}

void CsoundEngine::flushQueues()
{
    const bool onGuiThread = QThread::currentThread() == thread();
    QStringList last; // read before messageMutex is taken, as the dispatcher reads them
    if (CSOUND *csound = ud->csound)
        moveCsoundMessages(csound, last);
    QMutexLocker locker(&messageMutex);
    messageQueue.append(std::move(last));
    // The run is over: a line its text left open is ended, so that the consoles and the log
    // show it whole (Csound's last words before it gives up, an unknown flag's, have no end).
    m_lineOpen = leavesLineOpen(messageQueue, m_lineOpen);
    if (m_lineOpen)
        messageQueue.append(QStringLiteral("\n"));
    m_lineOpen = false;
    if (!onGuiThread) {
        // A clean-up on the dispatcher's thread: the GUI thread delivers them next.
        m_outbox.append(messageQueue);
        messageQueue.clear();
        locker.unlock();
    } else {
        // Messages the dispatcher has already handed on come first, so the order holds. A
        // share of them goes now and the rest at the next turns, as deliverMessages hands on
        // a burst: a run that ends with thousands of messages waiting leaves the window
        // answering. Stops the dispatcher made stay for deliverMessages, which signals them
        // after their messages, as it does a stop announced before these are out.
        m_taken.append(std::move(m_outbox));
        m_outbox.clear();
        m_taken.append(messageQueue);
        messageQueue.clear();
        locker.unlock();
        handOnShare();
    }
    if (ud->wl)
        ud->wl->flushGraphBuffer();
}

QList<std::pair<int, QString>> CsoundEngine::getErrorLines()
{
    QList<std::pair<int, QString>> lines;
    if (consoles.isEmpty() || !consoles.first())
        return lines;
    const ConsoleWidget *console = consoles.first();
    for (int i = 0; i < console->errorLines.size(); ++i)
        lines.append({console->errorLines[i], console->errorTexts.value(i)});
    return lines;
}

// ---------------------------------------------------------------------------------------
// Panel widgets

void CsoundEngine::registerScope(VornScope *scope)
{
    if (!scope)
        return;
    scope->setUd(ud);
    scope->setScopeSource(std::make_unique<EngineScopeSource>(this));
}

void CsoundEngine::registerGraph(VornGraph *graph)
{
    if (!graph)
        return;
    graph->engineUserData = ud;
    graph->setDisplaySource(std::make_unique<EngineDisplaySource>(this));
}

void CsoundEngine::requestCsoundUserData(VornWidget *widget)
{
    if (!widget)
        return;
    widget->setCsoundUserData(ud);
    if (auto *table = qobject_cast<VornTable *>(widget))
        table->setDisplaySource(std::make_unique<EngineDisplaySource>(this));
}

// ---------------------------------------------------------------------------------------
// Per-cycle callback and channels: the code is in channelexchange.cpp

void CsoundEngine::csThread(void *data)
{
    ChannelExchange::performCycle(static_cast<CsoundUserData *>(data));
}

void CsoundEngine::writeWidgetValues(CsoundUserData *ud)
{
    ChannelExchange::writeWidgetValues(ud);
}

void CsoundEngine::readWidgetValues(CsoundUserData *ud)
{
    ChannelExchange::readWidgetValues(ud);
}

void CsoundEngine::setupChannels()
{
    ChannelExchange::setupChannels(ud);
}

void CsoundEngine::outputValueCallback(CSOUND *csound, const char *channelName, void *value,
                                       const void *channelType)
{
    ChannelExchange::outputValueCallback(csound, channelName, value, channelType);
}

void CsoundEngine::inputValueCallback(CSOUND *csound, const char *channelName, void *value,
                                      const void *channelType)
{
    ChannelExchange::inputValueCallback(csound, channelName, value, channelType);
}

void CsoundEngine::recordCycle(const double *samples, long count, double factor)
{
    m_recorder.push(samples, count, factor);
}

void CsoundEngine::passOutString(QString name, QString text)
{
    // Performance thread, inside a channel callback (which holds callbackReader).
    if (PanelChannels *channels = ud->callbackChannels.load(std::memory_order_acquire))
        channels->newValue(name, text);
}

void CsoundEngine::passOutValue(QString name, double value)
{
    if (ud->wl)
        ud->wl->newValue(std::pair<QString, double>(name, value));
}

// ---------------------------------------------------------------------------------------
// Score events, evaluation, keys and MIDI

void CsoundEngine::queueEvent(QString eventLine, int delay)
{
    Q_UNUSED(delay);
    (void)queueScore(eventLine);
}

int CsoundEngine::queueScore(const QString &text)
{
    if (!isRunning()) {
        queueMessage(tr("Csound is not running! Event ignored.\n"));
        return -1;
    }
    ScoreLines split = splitScoreLines(text);
    for (const qsizetype size : std::as_const(split.tooLong))
        queueMessage(
            tr("A score line of %1 characters is too long to send to Csound.\n").arg(size));
    for (const QString &line : std::as_const(split.refused))
        queueMessage(refusedScoreLineMessage(line));
    int lines = 0;
    for (const ScorePart &part : std::as_const(split.parts))
        lines += part.lines;
    // All of the text's parts or none, under one lock: the performance thread never sees a
    // text half queued.
    QMutexLocker locker(&eventMutex);
    const bool fits = eventQueueSize + split.parts.size() <= eventQueueCapacity;
    if (fits) {
        for (ScorePart &part : split.parts) {
            eventQueue[eventQueueSize.load()] = std::move(part);
            ++eventQueueSize;
        }
    }
    locker.unlock();
    if (!fits) {
        qCDebug(lcEngine) << "Warning: event queue full, event not processed";
        m_droppedEvents += lines; // the dispatcher reports them once per burst
    }
    return fits && split.tooLong.isEmpty() && split.refused.isEmpty() ? 0 : -1;
}

void CsoundEngine::processEventQueue()
{
    // Performance thread. eventMutex is only tried: while the GUI is queueing a text, the
    // whole queue waits for the next cycle. The texts were converted when queued and go out
    // oldest first, so an "f" row reaches Csound before the "i" rows queued after it. The
    // thread pointer is read without perfMutex: a stop joins this very thread before it
    // clears the pointer (only a thread that a stop gave up may find it null, and then
    // drops the lines). On this thread inputMessage hands each text to Csound at once
    // (Csound copies it into its own line buffer): the messages sent here all reach Csound
    // before its next cycle, which reads them together.
    ChannelExchange::checkPerformanceThread(ud, "processEventQueue");
    if (eventQueueSize.load(std::memory_order_relaxed) == 0)
        return; // a text queued meanwhile goes out next cycle
    std::unique_lock<QMutex> lock(eventMutex, std::try_to_lock);
    if (!lock.owns_lock() || eventQueueSize == 0)
        return;
    PerformanceThread *thread = ud->perfThread;
    // At most a cycle's budget of whole parts (always at least one); the rest moves to the
    // front of the queue (swaps: nothing is allocated) for the next cycle.
    int sent = 0;
    CycleEventBudget budget;
    for (; sent < eventQueueSize; ++sent) {
        const ScorePart &part = eventQueue[sent];
        if (!budget.admit(part.text.size(), part.lines))
            break;
        if (thread)
            thread->inputMessage(part.text.constData());
        else
            qCDebug(lcEngineRealtime) << "processEventQueue:"
                                      << "WARNING: ud->perfThread is NULL";
    }
    for (int i = sent; i < eventQueueSize; ++i)
        std::swap(eventQueue[i - sent], eventQueue[i]);
    eventQueueSize -= sent;
}

void CsoundEngine::evaluate(QString code)
{
    const QByteArray text = code.toUtf8();
    const CompileOutcome outcome = compileIntoInstance(
        [&text](CSOUND *csound) { csoundCompileOrc(csound, text.constData()); });
    // With its line end: the console shows text only once a line is complete.
    if (outcome == CompileOutcome::Done)
        queueMessage(tr("Csound code evaluated.\n"));
    else
        sayNotEvaluated(outcome);
}

void CsoundEngine::sayNotEvaluated(CompileOutcome outcome)
{
    if (outcome == CompileOutcome::TimedOut)
        queueMessage(tr("The performance did not reach the end of a control cycle within %1 ms. "
                        "Code not evaluated.\n")
                         .arg(PerformanceReaper::stopAllowance.count()));
    else
        queueMessage(tr("Csound is not running. Code not evaluated.\n"));
}

bool CsoundEngine::parsesAsOrchestra(const QString &code, bool *hadInstance)
{
    const QByteArray text = code.toUtf8();
    bool parses = false;
    const CompileOutcome outcome = compileIntoInstance([&text, &parses](CSOUND *csound) {
        TREE *tree = csoundParseOrc(csound, text.constData());
        parses = tree != nullptr;
        // Only whether the text parses is asked; the tree itself is not needed.
        if (tree)
            csoundDeleteTree(csound, tree);
    });
    if (hadInstance)
        *hadInstance = outcome == CompileOutcome::Done;
    if (outcome != CompileOutcome::Done && outcome != CompileOutcome::NoRun)
        sayNotEvaluated(outcome);
    return parses;
}

void CsoundEngine::keyPressForCsound(int key)
{
    const QList<int> codes = getAnsiKeySequence(key);
    QMutexLocker locker(&keyMutex);
    keyPressBuffer.append(codes);
}

void CsoundEngine::keyReleaseForCsound(int key)
{
    QMutexLocker locker(&keyMutex);
    keyReleaseBuffer.append(key);
}

QList<int> CsoundEngine::getAnsiKeySequence(int key)
{
    if (key <= 254)
        return {key};
    switch (key) {
    case Qt::Key_Escape:
        return {27};
    case Qt::Key_Tab:
        return {9};
    case Qt::Key_Backspace:
        return {127};
    case Qt::Key_Insert:
        return {27, 91, 50, 126};
    case Qt::Key_Delete:
        return {27, 91, 51, 126};
    case Qt::Key_Home:
        return {27, 91, 72};
    case Qt::Key_End:
        return {27, 91, 70};
    case Qt::Key_Left:
        return {27, 91, 68};
    case Qt::Key_Up:
        return {27, 91, 65};
    case Qt::Key_Right:
        return {27, 91, 67};
    case Qt::Key_Down:
        return {27, 91, 66};
    case Qt::Key_PageUp:
        return {27, 53, 126};
    case Qt::Key_PageDown:
        return {27, 52, 126};
    case Qt::Key_F1:
        return {27, 91, 80};
    case Qt::Key_F2:
        return {27, 79, 81};
    case Qt::Key_F3:
        return {27, 79, 82};
    case Qt::Key_F4:
        return {27, 79, 83};
    case Qt::Key_F5:
        return {27, 91, 49, 53, 126};
    case Qt::Key_F6:
        return {27, 91, 49, 55, 126};
    case Qt::Key_F7:
        return {27, 91, 49, 56, 126};
    case Qt::Key_F8:
        return {27, 91, 49, 57, 126};
    case Qt::Key_F9:
        return {27, 91, 50, 48, 126};
    case Qt::Key_F10:
        return {27, 91, 50, 49, 126};
    case Qt::Key_F11:
        return {27, 91, 50, 51, 126};
    case Qt::Key_F12:
        return {27, 91, 50, 52, 126};
    default:
        return {};
    }
}

int CsoundEngine::popKeyPressEvent()
{
    if (!keyMutex.tryLock())
        return -1;
    const int code = keyPressBuffer.isEmpty() ? -1 : keyPressBuffer.takeFirst();
    keyMutex.unlock();
    return code;
}

int CsoundEngine::popKeyReleaseEvent()
{
    if (!keyMutex.tryLock())
        return -1;
    const int code = keyReleaseBuffer.isEmpty() ? -1 : keyReleaseBuffer.takeFirst();
    keyMutex.unlock();
    return code;
}

int CsoundEngine::keyEventCallback(void *userData, void *p, unsigned int type)
{
    // Performance thread. keyMutex is only tried; a key pending behind a busy lock waits for
    // a later call, and *p stays untouched while nothing is taken.
    if (type != CSOUND_CALLBACK_KBD_EVENT && type != CSOUND_CALLBACK_KBD_TEXT)
        return 1;
    auto *ud = static_cast<CsoundUserData *>(userData);
    CsoundEngine *engine = ud->csEngine;
    int *value = static_cast<int *>(p);
    const int pressed = engine->popKeyPressEvent();
    if (pressed >= 0) {
        *value = pressed;
        qCDebug(lcEngineRealtime) << "Pressed: " << pressed;
        return 0;
    }
    if (type == CSOUND_CALLBACK_KBD_TEXT)
        return 0;
    const int released = engine->popKeyReleaseEvent();
    if (released >= 0) {
        *value = released | 0x10000;
        qCDebug(lcEngineRealtime) << "Released: " << released;
    }
    return 0;
}

void CsoundEngine::queueMidiIn(std::vector<unsigned char> *message)
{
    // MIDI input thread.
    if (message)
        writeMidiBytes(ud->midiBuffer, message->data(), message->size());
}

void CsoundEngine::queueVirtualMidiIn(std::vector<unsigned char> &message)
{
    writeMidiBytes(ud->virtualMidiBuffer, message.data(), message.size());
}

void CsoundEngine::writeMidiBytes(std::atomic<void *> &buffer, const unsigned char *bytes,
                                  std::size_t size)
{
    // midiMutex is held only for the copy into Csound's buffer; the clean-up clears the
    // buffer pointers under it before the instance is reset, so a buffer seen here is alive.
    if (!bytes || size == 0)
        return;
    std::lock_guard<std::mutex> lock(ud->midiMutex);
    void *target = buffer.load();
    CSOUND *csound = ud->csound.load();
    if (!target || !csound)
        return; // no instance: the bytes are dropped
    csoundWriteCircularBuffer(csound, target, bytes, static_cast<int>(size));
}

int CsoundEngine::midiInOpenCb(CSOUND *csound, void **userData, const char *devName)
{
    Q_UNUSED(devName);
    void *hostData = csoundGetHostData(csound);
    if (!hostData) {
        qCDebug(lcEngine) << "Error! userData not set for midiInOpenCb";
        return -1;
    }
    *userData = hostData;
    return 0;
}

int CsoundEngine::midiReadCb(CSOUND *csound, void *userData, unsigned char *buf, int nBytes)
{
    // Performance thread: bytes of the MIDI ports first, then those of the virtual keyboard.
    Q_UNUSED(userData);
    auto *ud = static_cast<CsoundUserData *>(csoundGetHostData(csound));
    // An instance the run record no longer names (given up by a stop) reads nothing.
    if (!ud || ud->csound.load() != csound)
        return 0;
    void *midiBuffer = ud->midiBuffer;
    void *virtualMidiBuffer = ud->virtualMidiBuffer;
    if (!midiBuffer || !virtualMidiBuffer)
        return 0;
    int count = csoundReadCircularBuffer(csound, midiBuffer, buf, nBytes);
    count += csoundReadCircularBuffer(csound, virtualMidiBuffer, buf + count, nBytes - count);
    return count;
}

int CsoundEngine::midiInCloseCb(CSOUND *csound, void *userData)
{
    Q_UNUSED(csound);
    Q_UNUSED(userData);
    return 0;
}

int CsoundEngine::midiOutOpenCb(CSOUND *csound, void **userData, const char *devName)
{
    Q_UNUSED(devName);
    void *hostData = csoundGetHostData(csound);
    if (!hostData) {
        qCDebug(lcEngine) << "Error! userData not set for midiOutOpenCb";
        return -1;
    }
    *userData = hostData;
    return 0;
}

int CsoundEngine::midiWriteCb(CSOUND *csound, void *userData, const unsigned char *buf, int nBytes)
{
    // Performance thread: splits the bytes into messages at every status byte.
    Q_UNUSED(userData);
    auto *ud = static_cast<CsoundUserData *>(csoundGetHostData(csound));
    if (!ud || !ud->midiHandler || !buf || nBytes <= 0)
        return 0;
    int start = 0;
    for (int i = 1; i < nBytes; ++i) {
        if (buf[i] & 0x80) {
            ud->midiHandler->sendMidiOut(buf + start, static_cast<std::size_t>(i - start));
            start = i;
        }
    }
    ud->midiHandler->sendMidiOut(buf + start, static_cast<std::size_t>(nBytes - start));
    return 0;
}

int CsoundEngine::midiOutCloseCb(CSOUND *csound, void *userData)
{
    Q_UNUSED(csound);
    Q_UNUSED(userData);
    return 0;
}

const char *CsoundEngine::midiErrorStringCb(int errorCode)
{
    Q_UNUSED(errorCode);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Graphs

void CsoundEngine::makeGraphCallback(CSOUND *csound, windat_ *windat, const char *name)
{
    Q_UNUSED(name);
    auto *ud = static_cast<CsoundUserData *>(csoundGetHostData(csound));
    if (ud && ud->wl)
        ud->wl->appendCurve(windat);
}

void CsoundEngine::drawGraphCallback(CSOUND *csound, windat_ *windat)
{
    auto *ud = static_cast<CsoundUserData *>(csoundGetHostData(csound));
    if (ud && ud->wl)
        ud->wl->updateCurve(windat);
}

void CsoundEngine::killGraphCallback(CSOUND *csound, windat_ *windat)
{
    auto *ud = static_cast<CsoundUserData *>(csoundGetHostData(csound));
    if (ud && ud->wl)
        ud->wl->killCurve(windat);
}

int CsoundEngine::exitGraphCallback(CSOUND *csound)
{
    auto *ud = static_cast<CsoundUserData *>(csoundGetHostData(csound));
    if (ud && ud->wl)
        return ud->wl->killCurves(csound);
    return 0;
}
