#include "html/csoundhtmlonlywrapper.h"

#include "html/htmllogging.h"

#include "base/cyclerequest.h"

#include "engine/consolewidget.h"
#include "engine/csoundargumentcheck.h"
#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "engine/scorelines.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>

#include <csound_threaded.hpp>

#include <algorithm>
#include <chrono>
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

// The instance, its performance thread and run flag, as the library's threaded class keeps
// them, with a performance routine and an event queue of our own: the library's queue locks
// its mutex every cycle, where a page pushing an event would make the performance thread
// wait, and hands Csound the whole queue in one cycle. Here the thread only tries the lock
// (a busy queue waits for the next cycle) and sends at most a cycle's share of score text
// (CycleEventBudget), so that a cycle's cost stays bounded however much a page queued, and a
// stop comes within a cycle. A page's text is queued in one piece, sent in one cycle while
// it fits a cycle's share. Sent events stay in the queue for the GUI thread to free.
class PageCsound : public CsoundThreaded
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

    explicit PageCsound(CsoundHtmlOnlyWrapper *bridge)
        : CsoundThreaded(static_cast<void *>(bridge))
    {}
    ~PageCsound() override
    {
        Stop();
        Join();
    }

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
    int ScoreEvent(char opcode, const MYFLT *pfields, long pfield_count) override
    {
        // Counted as the text it stands for, about a number's width a field.
        std::vector<QueuedEvent> events(1);
        events[0].event = std::make_unique<CsoundScoreEvent>(opcode, pfields, pfield_count);
        events[0].bytes = 8 * std::max(1L, pfield_count);
        pushAndHold(std::move(events));
        return 0;
    }
    void InputMessage(const char *message) override { (void)ReadScore(message); }
    int ReadScore(const char *score) override
    {
        ScoreLines split = splitScoreLines(QString::fromUtf8(score));
        queueParts(std::move(split.parts));
        return split.tooLong.isEmpty() && split.refused.isEmpty() ? 0 : -1;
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

    /// GUI thread: starts the performance thread unless one plays, after joining one that
    /// has ended. False while one plays.
    bool startThread()
    {
        if (m_playing)
            return false;
        if (performance_thread.joinable())
            performance_thread.join(); // ended by itself: nothing left to wait for
        m_endedByCsound = false;
        m_leftByJump = false;
        // Set here, not on the new thread, so that a stop right after the start is not lost.
        keep_running = true;
        m_request.beginRun();
        m_playing = true;
        Perform(); // runs PerformRoutine on a new thread
        return true;
    }
    bool isPlaying() const { return m_playing; }
    /// Any thread: whether Csound ended the last performance itself (the end of its score, an
    /// "e" event, exitnow, an error), not a stop.
    bool endedByCsound() const { return m_endedByCsound; }
    /// Any thread: whether Csound left the last performance by its exit jump (exitnow, a fatal
    /// error). Csound 6.18 keeps the instance's API lock held then, for good: a call that
    /// takes it (a compile, a score, a reset, a performance) would wait for ever. The
    /// performance thread is ending or has ended.
    bool leftByJump() const { return m_leftByJump; }
    /// GUI thread: joins a performance thread that has left its loop or is leaving it.
    void joinEnded()
    {
        if (performance_thread.joinable())
            performance_thread.join();
    }
    /// GUI thread, no performance thread: puts fresh, a new instance, in the place of this
    /// one, which it returns for the caller to give up.
    CSOUND *replaceInstance(CSOUND *fresh)
    {
        CSOUND *old = csound;
        csound = fresh;
        m_endedByCsound = false;
        m_leftByJump = false;
        return old;
    }
    /// GUI thread: the control cycles begun by the performances so far while one plays
    /// (changed whenever a cycle may have run since), 0 while none does.
    quint64 performanceCycle() const { return m_playing ? m_request.cycles() : 0; }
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
        if (!m_playing) {
            use(csound); // only this thread could start a performance
            return true;
        }
        const std::function<void()> call = [&use, cycle, this] {
            *cycle = m_request.cycles();
            use(csound);
        };
        switch (m_request.call(call, timeout, [this] { return !m_playing; })) {
        case CycleRequest::Outcome::Done:
            return true;
        case CycleRequest::Outcome::Ended:
            use(csound); // the performance has left its loop
            return true;
        case CycleRequest::Outcome::TimedOut:
            break;
        }
        return false; // the cycle took too long: nothing was done
    }

    /// Performance thread.
    int PerformRoutine() override
    {
        Message("Began CsoundThreaded::PerformRoutine()...\n");
        int result = 0;
        while (keep_running) {
            m_request.serve();
            sendEvents();
            result = PerformKsmps();
            if (result != 0) {
                // Csound returns from its exit jump with (code - 256) | 256, below 0 or from
                // 256 up; from a score's end (its last event, an "e", a stop) with 1 or 2. A
                // stop is no end of Csound's own.
                m_leftByJump = result < 0 || result >= CSOUND_EXITJMP_SUCCESS;
                m_endedByCsound = m_leftByJump || keep_running;
                Message("CsoundThreaded::PerformRoutine(): CsoundThreaded::PerformKsmps() "
                        "ended with %d...\n",
                        result);
                break;
            }
        }
        keep_running = false;
        m_request.serve();
        if (!m_leftByJump) {
            // Events queued during the run go with it (the GUI thread frees them). The last
            // cycle is over: waiting here for a page that is queueing delays no cycle. After
            // Csound's exit jump this thread holds Csound's API lock for good, which a cycle
            // takes inside the queue's lock: the GUI thread drops them as it gives the
            // instance up.
            const std::lock_guard<std::mutex> lock(m_queueMutex);
            m_sent = m_queue.size();
        }
        Message("Ended CsoundThreaded::PerformRoutine() with %d.\n", result);
        m_playing = false;
        return result;
    }

private:
    friend class tst_CsoundHtmlOnlyWrapper;

    // Performance thread, every cycle: hands the queued events to Csound, oldest first, at
    // most a cycle's budget of them; they stay where they are for the GUI thread to free.
    void sendEvents()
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

    std::mutex m_queueMutex;
    std::vector<QueuedEvent> m_queue;   // m_queueMutex
    std::size_t m_sent = 0;             // m_queueMutex: the front that went to Csound
    std::vector<QueuedEvent> m_retired; // the GUI thread's: sent, freed a part a tick
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_endedByCsound{false}; // set before m_playing goes false
    std::atomic<bool> m_leftByJump{false};    // the same
    // One table call of the GUI thread for the performance thread: the GUI thread posts it
    // and waits; the thread takes it between two cycles and marks it done.
    CycleRequest m_request;
};

CsoundHtmlOnlyWrapper::CsoundHtmlOnlyWrapper(QObject *parent)
    : CsoundPageBridge(parent)
    , m_messages(std::make_unique<MessageRing>())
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
    m_csound->Stop();
    m_csound->Join();
    // The messages of the reset and the destruction go to the debug log only.
    m_messageHandler = &CsoundHtmlOnlyWrapper::logMessage;
    resetInstance();
    csoundSetHostData(m_csound->GetCsound(), nullptr);
    m_csound.reset();
}

void CsoundHtmlOnlyWrapper::createInstance()
{
    if (m_csound)
        return;
    initializeCsoundLibrary(); // before the instance the page's Csound object makes
    m_csound = std::make_unique<PageCsound>(this);
    ++m_instanceNumber;
    // Until the first start the instance's messages go to the debug log only; Csound's own
    // printer would write them, with colour escapes, to the terminal.
    m_messageHandler = &CsoundHtmlOnlyWrapper::logMessage;
    csoundSetMessageCallback(m_csound->GetCsound(), m_messageHandler);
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
    CSOUND *fresh = createCsound(this);
    if (m_messageHandler)
        csoundSetMessageCallback(fresh, m_messageHandler);
    CsoundEngine::retireInstance(m_csound->replaceInstance(fresh));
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
        m_csound->joinEnded(); // it only has its last message to print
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
    CsoundArgumentCheck::BufferNumbers numbers = bufferNumbers(csound);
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
    m_csound->Stop();
    m_csound->Join();
    resetInstance();
}

void CsoundHtmlOnlyWrapper::leavePage()
{
    if (!m_csound)
        return;
    m_csound->Stop();
    m_csound->Join();
    m_csound->dropQueued();
    deliverWaitingMessages(); // the performance's last words, to the page's console
    // As a new instance: its messages go to the debug log until the next page starts it.
    m_messageHandler = &CsoundHtmlOnlyWrapper::logMessage;
    resetInstance();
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
    auto *bridge = static_cast<CsoundHtmlOnlyWrapper *>(csoundGetHostData(csound));
    if (bridge && std::this_thread::get_id() == bridge->m_guiThread) {
        bridge->logText(text, false);
        return;
    }
    // Another thread, or an instance being destroyed: each line of the piece on its own.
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
    auto *bridge = static_cast<CsoundHtmlOnlyWrapper *>(csoundGetHostData(csound));
    if (!bridge) {
        logMessage(csound, attributes, format, arguments);
        return;
    }
    if (std::this_thread::get_id() != bridge->m_guiThread) {
        bridge->writeMessage(format, arguments);
        return;
    }
    const QString text = formatMessage(format, arguments);
    if (text.isEmpty())
        return;
    bridge->deliverWaitingMessages(); // what the performance printed before comes first
    bridge->deliverMessage(text);
}

void CsoundHtmlOnlyWrapper::writeMessage(const char *format, va_list arguments)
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

void CsoundHtmlOnlyWrapper::deliverWaitingMessages()
{
    // All that waits in one edit of the console: it is laid out once.
    QStringList waiting;
    QByteArray bytes;
    while (m_messages->tryRead(bytes))
        waiting.append(QString::fromUtf8(bytes));
    if (const int dropped = m_messages->takeDropped(); dropped > 0)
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
