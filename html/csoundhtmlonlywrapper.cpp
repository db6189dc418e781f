#include "html/csoundhtmlonlywrapper.h"

#include "html/htmllogging.h"

#include "base/cyclerequest.h"
#include "base/cycleyield.h"
#include "base/textring.h"

#include "engine/consolewidget.h"
#include "engine/csoundargumentcheck.h"
#include "engine/csoundcompat.h"
#include "engine/csoundoptions.h"
#include "engine/instanceretirement.h"
#include "engine/performancethread.h"
#include "engine/scorelines.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>

#include <csound_threaded.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The most sent events the GUI thread frees on one tick of the bridge's timer.
constexpr std::size_t maxRetiredPerTick = 20000;

} // namespace

// The instance of a page, its performance thread (the one a document's run performs on, with
// this object's calls), its event queue and the ring its performance's messages wait in. The
// library's threaded class locks its
// queue's mutex every cycle, where a page pushing an event would make the performance
// thread wait, and hands Csound the whole queue in one cycle. Here the thread only tries the
// lock (a busy queue waits for the next cycle) and sends at most a cycle's share of score
// text (CycleEventBudget), so that a cycle's cost stays bounded however much a page queued,
// and a stop comes within a cycle. A page's text is queued in one piece, sent in one cycle
// while it fits a cycle's share. Sent events stay in the queue for the GUI thread to free.
// The instance's host data is this object, which outlives its performance: a performance
// given up by a stop may go on printing after the bridge has gone.
class PageCsound
{
public:
    /// A queued event: a part of a page's score text, lines ended by their line feeds
    /// (Csound adds a missing one past the end of its line buffer), or else an event object.
    struct QueuedEvent
    {
        QByteArray text;
        std::unique_ptr<CsoundEvent> event;
        qsizetype bytes = 0; // the event's share of a cycle's budget
        int lines = 1;
    };
    using MessageRing = TextRing<256, 1024>;

    /// GUI thread: a new instance, its messages for bridge.
    explicit PageCsound(CsoundHtmlOnlyWrapper *bridge)
        : m_bridge(bridge)
        , m_messages(std::make_unique<MessageRing>())
        , m_csound(createCsound(this))
    {}
    /// GUI thread, the performance ended: its instance, if it still has one, is retired.
    ~PageCsound()
    {
        Stop();
        Join();
        InstanceRetirement::retire(takeInstance());
    }
    PageCsound(const PageCsound &) = delete;
    PageCsound &operator=(const PageCsound &) = delete;

    CSOUND *GetCsound() const { return m_csound; }
    /// GUI thread: compiles code into the instance with use: at once while no performance
    /// plays; during one, only while its thread waits between two cycles holding nothing
    /// (PerformanceThread::takeTurn), waited for until deadline. Once the performance ended
    /// meanwhile, its thread done with the instance: at once too, unless Csound's exit jump
    /// ended it (Ended: use not run; the instance cannot take it).
    CycleYield::Outcome compileInto(const std::function<void(CSOUND *)> &use,
                                    std::chrono::steady_clock::time_point deadline)
    {
        const auto compile = [this, &use] { use(m_csound); };
        if (!m_thread) {
            compile();
            return CycleYield::Outcome::Done;
        }
        const CycleYield::Outcome outcome = m_thread->takeTurn(compile, deadline);
        if (outcome != CycleYield::Outcome::Ended)
            return outcome;
        if (!m_thread->waitUntilDone(deadline))
            return CycleYield::Outcome::TimedOut;
        if (leftByJump())
            return CycleYield::Outcome::Ended; // its lock is held for good
        compile();
        return CycleYield::Outcome::Done;
    }
    /// GUI thread, no performance thread: the instance goes to the caller (this object has
    /// none from now on).
    CSOUND *takeInstance()
    {
        CSOUND *csound = m_csound;
        m_csound = nullptr;
        return csound;
    }
    /// The bridge the instance's messages are for: GUI thread only; null once the bridge has
    /// given the performance up.
    CsoundHtmlOnlyWrapper *bridge() const { return m_bridge; }
    void forgetBridge() { m_bridge = nullptr; }
    std::thread::id guiThread() const { return m_guiThread; }
    /// GUI thread: the messages printed on other threads.
    MessageRing &messages() { return *m_messages; }

    /// GUI thread: queues events (parts of score text, or an event object) for the
    /// performance thread, all under one hold of the queue's lock, so that the thread sends
    /// them from the same cycle on; returns with the lock held.
    std::unique_lock<std::mutex> pushAndHold(std::vector<QueuedEvent> events)
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        // The sent front goes once it is half the queue: a page queueing during a long
        // performance frees what was sent, at a cost that does not grow with the queue.
        if (m_sent > 0 && m_sent * 2 >= m_queue.size())
            retireSentLocked();
        for (QueuedEvent &event : events)
            m_queue.push_back(std::move(event));
        return lock;
    }
    int ScoreEvent(char opcode, const MYFLT *pfields, long pfield_count)
    {
        // Counted as the text it stands for, about a number's width a field.
        std::vector<QueuedEvent> events(1);
        events[0].event = std::make_unique<CsoundScoreEvent>(opcode, pfields, pfield_count);
        events[0].bytes = 8 * std::max(1L, pfield_count);
        pushAndHold(std::move(events));
        return 0;
    }
    /// GUI thread: queues the parts of one score text together (splitScoreLines); returns
    /// with the queue's lock held.
    std::unique_lock<std::mutex> queueParts(QList<ScorePart> parts)
    {
        std::vector<QueuedEvent> events(static_cast<std::size_t>(parts.size()));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QueuedEvent &event = events[static_cast<std::size_t>(i)];
            event.bytes = parts[i].text.size();
            event.lines = parts[i].lines;
            event.text = std::move(parts[i].text);
        }
        return pushAndHold(std::move(events));
    }
    /// GUI thread: frees what the performance thread has sent, outside the queue's lock when
    /// it is all of it, and then at most maxRetiredPerTick events a call, so that no call
    /// holds the GUI thread for long however much a page queued.
    void retireSent()
    {
        {
            const std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_sent > 0 && m_sent * 2 >= m_queue.size())
                retireSentLocked();
        }
        m_retired.resize(m_retired.size() - std::min(m_retired.size(), maxRetiredPerTick));
    }

    /// GUI thread: starts the performance thread unless one plays, after letting go of one
    /// that has ended. False while one plays.
    bool startThread()
    {
        if (isPlaying())
            return false;
        forgetPerformance(); // ended by itself: nothing left to wait for
        m_request.beginRun();
        PerformanceThread::Routine routine;
        routine.beforeCycle = &PageCsound::beforeCycle;
        routine.began = &PageCsound::began;
        routine.ended = &PageCsound::ended;
        routine.data = this;
        // The instance performs again after its score's end (a rewind, a perform): only a
        // stop's end cleans it up on the thread.
        routine.cleanUp = PerformanceThread::CleanUp::AfterStop;
        m_thread = std::make_unique<PerformanceThread>(m_csound, routine);
        m_thread->play();
        return true;
    }
    /// GUI thread: asks the performance to end before its next cycle (a cycle under way ends
    /// first).
    void Stop()
    {
        if (m_thread)
            m_thread->stop();
        if (m_csound)
            csoundStop(m_csound);
    }
    /// GUI thread, the reaper's once given up: waits until the performance thread is done
    /// with this object (after an exit jump it goes on without it until the instance is
    /// retired, and destroys it). For a performance that ended or was given up: Csound's
    /// clean-up of a stop, which can take long, is waited for by waitForEnd.
    void Join()
    {
        if (m_thread)
            m_thread->join();
    }
    /// GUI thread: waits at most timeout for the performance to end and its thread to be done
    /// with this object, the clean-up of a stop included; true when it is (or none plays).
    bool waitForEnd(std::chrono::milliseconds timeout)
    {
        return !m_thread || m_thread->waitUntilDone(std::chrono::steady_clock::now() + timeout);
    }
    /// GUI thread: whether a performance thread plays.
    bool isPlaying() const { return m_thread && m_thread->status() == 0; }
    /// Any thread once given up (the reaper): whether the performance thread is done with
    /// this object.
    bool isDone() const { return !m_thread || m_thread->isDone(); }
    /// GUI thread: whether Csound ended the last performance itself (the end of its score, an
    /// "e" event, exitnow, an error), not a stop.
    bool endedByCsound() const { return m_thread && m_thread->endedByCsound(); }
    /// GUI thread: whether Csound left the last performance by its exit jump (exitnow, a fatal
    /// error). Csound 6.18 keeps the instance's API lock held then by the performance thread:
    /// a call that takes it (a compile, a score, a reset, a performance) would wait for ever.
    /// The performance thread destroys the instance once it is retired.
    bool leftByJump() const { return m_thread && m_thread->leftByExitJump(); }
    /// GUI thread, no performance playing: lets go of the last performance's thread, once
    /// done with this object; its answers (endedByCsound, leftByJump) go with it.
    void forgetPerformance()
    {
        Join();
        m_thread.reset();
    }
    /// GUI thread, no performance thread: puts fresh, a new instance, in the place of this
    /// one, which it returns for the caller to give up.
    CSOUND *replaceInstance(CSOUND *fresh)
    {
        forgetPerformance();
        CSOUND *old = m_csound;
        m_csound = fresh;
        return old;
    }
    /// GUI thread: the control cycles begun by the performances so far while one plays
    /// (changed whenever a cycle may have run since), 0 while none does.
    quint64 performanceCycle() const { return isPlaying() ? m_request.cycles() : 0; }
    /// GUI thread, no performance thread: the events still queued go unsent (the GUI thread
    /// frees them as it frees sent ones).
    void dropQueued()
    {
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        m_sent = m_queue.size();
    }

    /// GUI thread: calls use with the instance where no control cycle runs meanwhile: at
    /// once while no performance plays, else on the performance thread between two cycles,
    /// waiting for it at most timeout. False (use not called) when it timed out. *cycle
    /// becomes the performanceCycle before which use ran there, or 0.
    bool useBetweenCycles(const std::function<void(CSOUND *)> &use,
                          std::chrono::milliseconds timeout, quint64 *cycle)
    {
        *cycle = 0;
        if (!isPlaying()) {
            use(m_csound); // only this thread could start a performance
            return true;
        }
        const std::function<void()> call = [&use, cycle, this] {
            *cycle = m_request.cycles();
            use(m_csound);
        };
        switch (m_request.call(call, timeout, [this] { return !isPlaying(); })) {
        case CycleRequest::Outcome::Done:
            return true;
        case CycleRequest::Outcome::Ended:
            use(m_csound); // the performance has left its loop
            return true;
        case CycleRequest::Outcome::TimedOut:
            break;
        }
        return false; // the cycle took too long: nothing was done
    }

    /// Performance thread (any thread but the GUI's): copies one formatted message into the
    /// ring, or counts it dropped; one past 4,095 bytes is cut after its last whole character
    /// and ends its line there. Never waits, allocates nothing.
    void writeMessage(const char *format, va_list arguments);

private:
    friend class tst_CsoundHtmlOnlyWrapper;

    // Performance thread, the thread's calls (PerformanceThread::Routine); data is this.
    static void began(void *data)
    {
        csoundMessage(static_cast<PageCsound *>(data)->m_csound,
                      "Began CsoundThreaded::PerformRoutine()...\n");
    }
    static void beforeCycle(void *data)
    {
        auto *page = static_cast<PageCsound *>(data);
        page->m_request.serve();
        page->sendEvents(page->m_csound); // replaced only while no performance plays
    }
    static void ended(void *data, int answer)
    {
        auto *page = static_cast<PageCsound *>(data);
        CSOUND *const csound = page->m_csound;
        // From a score's end (its last event, an "e", a stop) Csound answers 1 or 2.
        if (answer != 0)
            csoundMessage(csound,
                          "CsoundThreaded::PerformRoutine(): CsoundThreaded::PerformKsmps() "
                          "ended with %d...\n",
                          answer);
        page->m_request.serve();
        if (!PerformanceThread::isExitJump(answer)) {
            // Events queued during the run go with it (the GUI thread frees them). The last
            // cycle is over: waiting here for a page that is queueing delays no cycle. After
            // Csound's exit jump this thread holds Csound's API lock for good, which a cycle
            // takes inside the queue's lock: the GUI thread drops them as it gives the
            // instance up.
            const std::lock_guard<std::mutex> lock(page->m_queueMutex);
            page->m_sent = page->m_queue.size();
        }
        csoundMessage(csound, "Ended CsoundThreaded::PerformRoutine() with %d.\n", answer);
    }

    // Performance thread, every cycle: hands the queued events to Csound, oldest first, at
    // most a cycle's budget of them; they stay where they are for the GUI thread to free.
    void sendEvents(CSOUND *csound)
    {
        std::unique_lock<std::mutex> lock(m_queueMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return; // a page is queueing: the events go next cycle
        CycleEventBudget budget;
        for (; m_sent < m_queue.size(); ++m_sent) {
            QueuedEvent &queued = m_queue[m_sent];
            if (!budget.admit(queued.bytes, queued.lines))
                break;
            if (queued.event)
                (*queued.event)(csound);
            else
                csoundEventString(csound, queued.text.constData(), 0);
        }
    }

    // m_queueMutex held, GUI thread: takes the sent front out of the queue. A queue sent
    // whole moves to m_retired at no cost; a front is erased (its events freed) here.
    void retireSentLocked()
    {
        if (m_sent == m_queue.size() && m_retired.empty()) {
            m_retired.swap(m_queue);
        } else {
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_sent));
        }
        m_sent = 0;
    }

    CsoundHtmlOnlyWrapper *m_bridge; // the GUI thread's
    const std::thread::id m_guiThread = std::this_thread::get_id();
    // Messages printed on the performance thread wait in a fixed ring for the GUI thread's
    // timer, which formats, logs and shows them: that thread takes no lock, allocates
    // nothing and writes no log. m_writingMessage keeps a second printing thread (an audio
    // module's, rare) out of the single-producer ring: it drops its message instead.
    std::unique_ptr<MessageRing> m_messages;
    std::atomic_flag m_writingMessage = ATOMIC_FLAG_INIT;
    CSOUND *m_csound;
    std::mutex m_queueMutex;
    std::vector<QueuedEvent> m_queue;   // m_queueMutex
    std::size_t m_sent = 0;             // m_queueMutex: the front that went to Csound
    std::vector<QueuedEvent> m_retired; // the GUI thread's: sent, freed a part a tick
    // The thread of the performance playing, or of the last one until it is let go
    // (forgetPerformance). Only the GUI thread changes it.
    std::unique_ptr<PerformanceThread> m_thread;
    // One table call of the GUI thread for the performance thread: the GUI thread posts it
    // and waits; the thread takes it between two cycles and marks it done.
    CycleRequest m_request;
};

void PageCsound::writeMessage(const char *format, va_list arguments)
{
    // Performance thread. A longer message is cut (Csound's own buffer cuts at 16 KB), after
    // its last whole character, and ends its line there: what follows it is another message,
    // which must not run on in the console line of the cut one.
    char text[4096];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    if (length <= 0)
        return;
    std::size_t size = static_cast<std::size_t>(length);
    if (size >= sizeof text) {
        size = wholeUtf8Length(text, sizeof text - 1);
        if (size == 0 || text[size - 1] != '\n')
            text[size++] = '\n'; // in the byte vsnprintf's terminator took
    }
    if (m_writingMessage.test_and_set(std::memory_order_acquire)) {
        m_messages->countDropped(); // another thread is writing
        return;
    }
    (void)m_messages->tryWrite(text, size); // a full ring counts the drop
    m_writingMessage.clear(std::memory_order_release);
}

CsoundHtmlOnlyWrapper::CsoundHtmlOnlyWrapper(QObject *parent)
    : CsoundPageBridge(parent)
{
    m_messageTimer.setInterval(50); // the engine consoles' refresh period
    connect(&m_messageTimer, &QTimer::timeout, this, [this] {
        deliverWaitingMessages();
        if (m_csound)
            m_csound->retireSent();
    });
    m_messageTimer.start();
}

CsoundHtmlOnlyWrapper::~CsoundHtmlOnlyWrapper()
{
    if (!m_csound)
        return;
    // The messages of the instance's end go to the debug log only.
    m_messageHandler = &CsoundHtmlOnlyWrapper::logMessage;
    if (endPerformance())
        InstanceRetirement::retire(m_csound->takeInstance());
    m_csound.reset();
}

void CsoundHtmlOnlyWrapper::createInstance()
{
    if (m_csound)
        return;
    // Until the first start the instance's messages go to the debug log only; Csound's own
    // printer would write them, with colour escapes, to the terminal.
    makeInstance(&CsoundHtmlOnlyWrapper::logMessage);
}

void CsoundHtmlOnlyWrapper::makeInstance(MessageHandler handler)
{
    initializeCsoundLibrary(); // before the instance the page's Csound object makes
    m_csound = std::make_unique<PageCsound>(this);
    ++m_instanceNumber;
    m_messageHandler = handler;
    csoundSetMessageCallback(m_csound->GetCsound(), m_messageHandler);
    m_startState = StartState::Idle;
}

bool CsoundHtmlOnlyWrapper::endPerformance()
{
    m_csound->Stop();
    if (m_csound->waitForEnd(PerformanceReaper::stopAllowance)) {
        m_csound->Join();
        return true;
    }
    // A cycle that does not end, a long audio buffer being written: given up as the engine
    // gives up a document's run, with everything the performance thread uses; a reaper
    // finishes it once the cycle has ended. What it says from now on goes to the debug log.
    qCDebug(lcHtml) << "CsoundHtmlOnlyWrapper: the performance did not stop in time; given up";
    deliverWaitingMessages();
    m_csound->forgetBridge();
    PageCsound *page = m_csound.release();
    m_reaper.take([page] { return page->isDone(); },
                  [page](bool) {
                      page->Join();
                      InstanceRetirement::retire(page->takeInstance());
                      delete page;
                  });
    return false;
}

void CsoundHtmlOnlyWrapper::resetInstance()
{
    // An instance whose performance Csound ended itself may hold its API lock for good (the
    // exit jump), and Csound's reset would wait for it here: it is given up instead, as the
    // engine gives up the instance of every run that ended.
    if (m_csound->endedByCsound()) {
        replaceInstance();
        return;
    }
    CSOUND *csound = m_csound->GetCsound();
    csoundReset(csound);
    ++m_instanceNumber; // its channels went with it
    if (m_messageHandler)
        csoundSetMessageCallback(csound, m_messageHandler);
    m_startState = StartState::Idle;
}

void CsoundHtmlOnlyWrapper::replaceInstance()
{
    if (m_csound->leftByJump())
        m_csound->dropQueued(); // its performance could not let them go
    CSOUND *fresh = createCsound(m_csound.get());
    if (m_messageHandler)
        csoundSetMessageCallback(fresh, m_messageHandler);
    // After the exit jump its performance thread destroys it, once retired.
    InstanceRetirement::retire(m_csound->replaceInstance(fresh));
    ++m_instanceNumber; // its channels went with it
    m_startState = StartState::Idle;
    qCDebug(lcHtml) << "CsoundHtmlOnlyWrapper: the instance whose performance Csound ended is "
                       "given up for a new one";
}

bool CsoundHtmlOnlyWrapper::hasUsableInstance()
{
    if (!m_csound)
        return false;
    if (m_csound->leftByJump()) {
        m_csound->Join(); // it only has its last message to print
        replaceInstance();
    }
    return true;
}

bool CsoundHtmlOnlyWrapper::withInstance(const std::function<void(CSOUND *)> &use)
{
    if (!hasUsableInstance())
        return false;
    use(m_csound->GetCsound());
    return true;
}

bool CsoundHtmlOnlyWrapper::withInstanceCompiling(const std::function<void(CSOUND *)> &use)
{
    if (!hasUsableInstance())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + PerformanceReaper::stopAllowance;
    switch (m_csound->compileInto(use, deadline)) {
    case CycleYield::Outcome::Done:
        reached();
        return true;
    case CycleYield::Outcome::Ended:
        refuse(Refusal::CompileEnded); // Csound's exit jump: the next call finds a new instance
        return false;
    case CycleYield::Outcome::TimedOut:
        refuse(Refusal::CompileTimeout);
        return false;
    }
    return false;
}

bool CsoundHtmlOnlyWrapper::withTables(const std::function<void(CSOUND *)> &use, quint64 *cycle)
{
    *cycle = 0;
    if (!hasUsableInstance())
        return false;
    if (m_csound->useBetweenCycles(use, tableCallTimeout, cycle)) {
        reached();
        return true;
    }
    refuse(Refusal::CycleTimeout);
    return false;
}

quint64 CsoundHtmlOnlyWrapper::performanceCycle()
{
    return m_csound ? m_csound->performanceCycle() : 0;
}

void CsoundHtmlOnlyWrapper::registerConsole(ConsoleWidget *console)
{
    m_console = console;
    if (console)
        connect(this, &CsoundHtmlOnlyWrapper::passMessages, console, &Console::appendMessages,
                Qt::UniqueConnection);
}

void CsoundHtmlOnlyWrapper::setOptions(CsoundOptions *options)
{
    m_options = options;
}

int CsoundHtmlOnlyWrapper::scoreEvent(char type, const double *pFields, long numFields)
{
    if (!m_csound)
        return -1;
    return m_csound->ScoreEvent(type == 'f' ? 'f' : 'i', pFields, numFields);
}

int CsoundHtmlOnlyWrapper::start()
{
    if (!hasUsableInstance())
        return -1;
    CSOUND *csound = m_csound->GetCsound();
    m_messageHandler = &CsoundHtmlOnlyWrapper::messageCallback;
    csoundSetMessageCallback(csound, m_messageHandler);
    if (m_startState == StartState::Started) // Csound says it is started already
        return csoundStart(csound);
    if (m_options)
        applyOptions(csound);
    // The orchestra header, compiled after the page's flags, may make their buffers larger
    // than Csound can count.
    const int result = refusedForBuffers("start", csound) ? -1 : csoundStart(csound);
    if (result == 0) {
        m_startState = StartState::Started;
    } else {
        // Its output, say, did not open: Csound's performance would crash on it.
        m_startState = StartState::Failed;
        report(tr("Csound could not start (%1): it cannot perform until it is stopped or "
                  "reset\n")
                   .arg(result));
    }
    return result;
}

void CsoundHtmlOnlyWrapper::applyOptions(CSOUND *csound)
{
    // The flags of a .csd run, from the same argument vector; only those Csound takes reach
    // csoundSetOption (a flag written with a blank before its value becomes one argument).
    QStringList leftOut; // numbers Csound cannot use
    std::vector<CsoundArgumentCheck::Refusal> refused;
    const std::vector<QByteArray> flags =
        CsoundArgumentCheck::settableFlags(m_options->generateFlagArguments(&leftOut), &refused);
    for (const QString &line : std::as_const(leftOut))
        report(line + QLatin1Char('\n'));
    for (const CsoundArgumentCheck::Refusal &refusal : refused)
        report(tr("Csound refuses the flag \"%1\" of the run options, skipped%2\n")
                   .arg(refusal.flag, refusal.reason.isEmpty()
                                          ? QString()
                                          : QStringLiteral(": ") + refusal.reason));
    // They come after the page's own flags and its orchestra header: the buffers are counted
    // with the numbers in force.
    CsoundArgumentCheck::BufferNumbers numbers = CsoundArgumentCheck::numbersInForce(csound);
    for (const QByteArray &flag : flags) {
        const QString reason = CsoundArgumentCheck::bufferRefusal(flag, &numbers);
        if (reason.isEmpty())
            (void)csoundSetOption(csound, flag.constData()); // checked: Csound takes it
        else
            report(CsoundOptions::leftOutLine(QString::fromLocal8Bit(flag), reason)
                   + QLatin1Char('\n'));
    }
}

int CsoundHtmlOnlyWrapper::perform()
{
    if (!hasUsableInstance())
        return -1;
    if (m_startState == StartState::Failed) {
        report(tr("perform: Csound did not start, so it does not perform\n"));
        return -1;
    }
    if (!m_csound->startThread()) {
        qCDebug(lcHtml) << "CsoundHtmlOnlyWrapper::perform:"
                        << "already performing";
        return -1;
    }
    return 0;
}

bool CsoundHtmlOnlyWrapper::refusedWhilePerforming(const char *call)
{
    if (!isPlaying())
        return false;
    report(tr("%1: Csound performs already; stop it before starting it again\n")
               .arg(QLatin1String(call)));
    return true;
}

int CsoundHtmlOnlyWrapper::Start()
{
    if (refusedWhilePerforming("Start"))
        return -1;
    (void)start(); // fails after a performance that ended by itself: Csound is started
    if (perform() != 0 && m_startState == StartState::Failed)
        return -1;
    return 0;
}

int CsoundHtmlOnlyWrapper::Play()
{
    if (refusedWhilePerforming("Play"))
        return -1;
    return Start();
}

int CsoundHtmlOnlyWrapper::PlayCsd(const QString &csd)
{
    if (refusedWhilePerforming("PlayCsd"))
        return -1;
    bool refused = false;
    (void)compileCsdFile(csd, &refused);
    if (refused)
        return -1; // no regular file: there is nothing to play
    return Start();
}

void CsoundHtmlOnlyWrapper::stop()
{
    if (!m_csound)
        return;
    if (endPerformance())
        resetInstance();
    else
        makeInstance(m_messageHandler); // in place of the one given up
}

void CsoundHtmlOnlyWrapper::leavePage()
{
    if (!m_csound)
        return;
    const bool ended = endPerformance();
    if (ended)
        m_csound->dropQueued();
    deliverWaitingMessages(); // the performance's last words, to the page's console
    // As a new instance: its messages go to the debug log until the next page starts it.
    if (ended) {
        m_messageHandler = &CsoundHtmlOnlyWrapper::logMessage;
        resetInstance();
    } else {
        makeInstance(&CsoundHtmlOnlyWrapper::logMessage);
    }
}

bool CsoundHtmlOnlyWrapper::isPlaying()
{
    return m_csound && m_csound->isPlaying();
}

void CsoundHtmlOnlyWrapper::reset()
{
    if (isPlaying()) {
        qCDebug(lcHtml) << "CsoundHtmlOnlyWrapper::reset:"
                        << "refused while Csound performs";
        return;
    }
    if (m_csound)
        resetInstance();
}

int CsoundHtmlOnlyWrapper::readScore(const QString &text)
{
    if (!m_csound)
        return -1;
    ScoreLines split = splitScoreLines(text);
    (void)m_csound->queueParts(std::move(split.parts));
    if (!split.tooLong.isEmpty())
        deliverMessage(tr("A score line of over %1 bytes is too long to send to Csound.\n")
                           .arg(maxEventBytesPerCycle));
    for (const QString &line : std::as_const(split.refused))
        deliverMessage(refusedScoreLineMessage(line));
    return split.tooLong.isEmpty() && split.refused.isEmpty() ? 0 : -1;
}

std::unique_lock<std::mutex> CsoundHtmlOnlyWrapper::queueAndHold(const QString &text)
{
    return m_csound->queueParts(splitScoreLines(text).parts);
}

void CsoundHtmlOnlyWrapper::message(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    withInstance([&bytes](CSOUND *csound) { csoundMessageS(csound, 0, "%s", bytes.constData()); });
}

void CsoundHtmlOnlyWrapper::setMessageCallback(QObject *callback)
{
    qCDebug(lcHtml) << "CsoundHtmlOnlyWrapper::setMessageCallback: " << callback;
    if (callback)
        callback->dumpObjectInfo();
}

int CsoundHtmlOnlyWrapper::setGlobalEnv(const QString &name, const QString &value)
{
    return setCheckedGlobalEnv(name, value);
}

void CsoundHtmlOnlyWrapper::report(const QString &line)
{
    deliverMessage(line);
}

QString CsoundHtmlOnlyWrapper::formatMessage(const char *format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return QString();
    QByteArray bytes(length, '\0');
    std::vsnprintf(bytes.data(), static_cast<size_t>(length) + 1, format, arguments);
    return QString::fromUtf8(bytes);
}

void CsoundHtmlOnlyWrapper::logMessage(CSOUND *csound, int, const char *format, va_list arguments)
{
    if (!lcHtml().isDebugEnabled())
        return; // nothing is formatted for nobody
    const QString text = formatMessage(format, arguments);
    const auto *page = static_cast<const PageCsound *>(csoundGetHostData(csound));
    if (page && std::this_thread::get_id() == page->guiThread() && page->bridge()) {
        page->bridge()->logText(text, false);
        return;
    }
    // Another thread, an instance given up or being destroyed: each line of the piece on its
    // own.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        qCDebug(lcHtml).noquote() << line;
}

void CsoundHtmlOnlyWrapper::messageCallback(CSOUND *csound, int attributes, const char *format,
                                            va_list arguments)
{
    Q_UNUSED(attributes);
    // Runs on the thread that makes Csound print: the GUI thread during page calls, the
    // performance thread while it performs. Only the GUI thread formats into a QString,
    // logs and looks at the console; the others leave the text in the ring.
    auto *page = static_cast<PageCsound *>(csoundGetHostData(csound));
    if (page && std::this_thread::get_id() != page->guiThread()) {
        page->writeMessage(format, arguments);
        return;
    }
    CsoundHtmlOnlyWrapper *bridge = page ? page->bridge() : nullptr;
    if (!bridge) {
        logMessage(csound, attributes, format, arguments);
        return;
    }
    const QString text = formatMessage(format, arguments);
    if (text.isEmpty())
        return;
    bridge->deliverWaitingMessages(); // what the performance printed before comes first
    bridge->deliverMessage(text);
}

void CsoundHtmlOnlyWrapper::deliverWaitingMessages()
{
    if (!m_csound)
        return;
    PageCsound::MessageRing &messages = m_csound->messages();
    // All that waits in one edit of the console: it is laid out once.
    QStringList waiting;
    QByteArray bytes;
    while (messages.tryRead(bytes))
        waiting.append(QString::fromUtf8(bytes));
    if (const int dropped = messages.takeDropped(); dropped > 0)
        waiting.append(tr("Tonelith: %n Csound messages discarded: they came faster than the "
                          "console could take them.\n",
                          nullptr, dropped));
    deliverMessages(waiting);
}

void CsoundHtmlOnlyWrapper::deliverMessage(const QString &text)
{
    deliverMessages(QStringList{text});
}

void CsoundHtmlOnlyWrapper::deliverMessages(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    const bool shown = m_console && !m_console->isHidden();
    if (shown)
        emit passMessages(texts);
    for (const QString &text : texts)
        logText(text, shown);
}
