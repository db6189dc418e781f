#include "html/csoundhtmlonlywrapper.h"

#include "html/htmllogging.h"

#include "engine/consolewidget.h"
#include "engine/csoundargumentcheck.h"
#include "engine/csoundcompat.h"
#include "engine/csoundoptions.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>
#include <QThread>

#include <csound_threaded.hpp>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Score text for the performance thread, sent as a page's live events are.
struct PageTextEvent : CsoundEvent
{
    explicit PageTextEvent(const char *text)
        : text(text)
    {}
    int operator()(CSOUND *csound) override
    {
        csoundEventString(csound, text.c_str(), 0);
        return 0;
    }
    std::string text;
};

} // namespace

// The instance, its performance thread and run flag, as the library's threaded class keeps
// them, with a performance routine and an event queue of our own: the library's queue locks
// its mutex every cycle, where a page pushing an event would make the performance thread
// wait. Here the thread only tries the lock; a busy queue waits for the next cycle.
class PageCsound : public CsoundThreaded
{
public:
    explicit PageCsound(CsoundHtmlOnlyWrapper *bridge)
        : CsoundThreaded(static_cast<void *>(bridge))
    {
        m_taken.reserve(64);
    }
    ~PageCsound() override
    {
        Stop();
        Join();
    }

    /// GUI thread: queues an event for the performance thread (which deletes it); returns
    /// with the queue's lock held.
    std::unique_lock<std::mutex> pushAndHold(std::unique_ptr<CsoundEvent> event)
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(event));
        return lock;
    }
    void push(std::unique_ptr<CsoundEvent> event) { pushAndHold(std::move(event)); }
    int ScoreEvent(char opcode, const MYFLT *pfields, long pfield_count) override
    {
        push(std::make_unique<CsoundScoreEvent>(opcode, pfields, pfield_count));
        return 0;
    }
    void InputMessage(const char *message) override
    {
        push(std::make_unique<PageTextEvent>(message));
    }
    int ReadScore(const char *score) override
    {
        push(std::make_unique<PageTextEvent>(score));
        return 0;
    }

    /// GUI thread: starts the performance thread unless one plays, after joining one that
    /// has ended. False while one plays.
    bool startThread()
    {
        if (m_playing)
            return false;
        if (performance_thread.joinable())
            performance_thread.join(); // ended by itself: nothing left to wait for
        // Set here, not on the new thread, so that a stop right after the start is not lost.
        keep_running = true;
        m_playing = true;
        Perform(); // runs PerformRoutine on a new thread
        return true;
    }
    bool isPlaying() const { return m_playing; }

    /// Performance thread.
    int PerformRoutine() override
    {
        Message("Began CsoundThreaded::PerformRoutine()...\n");
        int result = 0;
        while (keep_running) {
            sendEvents();
            result = PerformKsmps();
            if (result != 0) {
                Message("CsoundThreaded::PerformRoutine(): CsoundThreaded::PerformKsmps() "
                        "ended with %d...\n",
                        result);
                break;
            }
        }
        keep_running = false;
        {
            // Events queued during the run go with it; while a page is queueing one, the
            // queue stays as it is for the next performance.
            std::unique_lock<std::mutex> lock(m_queueMutex, std::try_to_lock);
            if (lock.owns_lock())
                m_queue.swap(m_taken);
        }
        m_taken.clear();
        Message("Ended CsoundThreaded::PerformRoutine() with %d.\n", result);
        m_playing = false;
        return result;
    }

private:
    friend class tst_CsoundHtmlOnlyWrapper;

    // Performance thread, every cycle: hands the queued events to Csound, oldest first.
    void sendEvents()
    {
        {
            std::unique_lock<std::mutex> lock(m_queueMutex, std::try_to_lock);
            if (!lock.owns_lock() || m_queue.empty())
                return; // a page is queueing: the events go next cycle
            m_queue.swap(m_taken);
        }
        for (const std::unique_ptr<CsoundEvent> &event : m_taken)
            (*event)(csound);
        m_taken.clear(); // the vector keeps its capacity
    }

    std::mutex m_queueMutex;
    std::vector<std::unique_ptr<CsoundEvent>> m_queue; // m_queueMutex
    std::vector<std::unique_ptr<CsoundEvent>> m_taken; // the performance thread's
    std::atomic<bool> m_playing{false};
};

CsoundHtmlOnlyWrapper::CsoundHtmlOnlyWrapper(QObject *parent)
    : CsoundPageBridge(parent)
{
    m_messageTimer.setInterval(50); // the engine consoles' refresh period
    connect(&m_messageTimer, &QTimer::timeout, this,
            &CsoundHtmlOnlyWrapper::deliverWaitingMessages);
    m_messageTimer.start();
}

CsoundHtmlOnlyWrapper::~CsoundHtmlOnlyWrapper()
{
    if (!m_csound)
        return;
    m_csound->Stop();
    m_csound->Join();
    // The messages of the reset and the destruction go to the debug log only.
    csoundSetHostData(m_csound->GetCsound(), nullptr);
    m_messageHandler = &CsoundHtmlOnlyWrapper::logMessage;
    resetInstance();
    m_csound.reset();
}

void CsoundHtmlOnlyWrapper::createInstance()
{
    if (m_csound)
        return;
    m_csound = std::make_unique<PageCsound>(this);
    // Until the first start the instance's messages go to the debug log only; Csound's own
    // printer would write them, with colour escapes, to the terminal.
    m_messageHandler = &CsoundHtmlOnlyWrapper::logMessage;
    csoundSetMessageCallback(m_csound->GetCsound(), m_messageHandler);
}

void CsoundHtmlOnlyWrapper::resetInstance()
{
    CSOUND *csound = m_csound->GetCsound();
    csoundReset(csound);
    if (m_messageHandler)
        csoundSetMessageCallback(csound, m_messageHandler);
    m_startState = StartState::Idle;
}

bool CsoundHtmlOnlyWrapper::withInstance(const std::function<void(CSOUND *)> &use)
{
    if (!m_csound)
        return false;
    use(m_csound->GetCsound());
    return true;
}

void CsoundHtmlOnlyWrapper::registerConsole(ConsoleWidget *console)
{
    m_console = console;
    if (console)
        connect(this, &CsoundHtmlOnlyWrapper::passMessages, console, &Console::appendMessage,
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
    if (!m_csound)
        return -1;
    CSOUND *csound = m_csound->GetCsound();
    m_messageHandler = &CsoundHtmlOnlyWrapper::messageCallback;
    csoundSetMessageCallback(csound, m_messageHandler);
    if (m_startState == StartState::Started) // Csound says it is started already
        return csoundStart(csound);
    if (m_options)
        applyOptions(csound);
    const int result = csoundStart(csound);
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
    std::vector<CsoundArgumentCheck::Refusal> refused;
    const std::vector<QByteArray> flags =
        CsoundArgumentCheck::settableFlags(m_options->generateFlagArguments(), &refused);
    for (const CsoundArgumentCheck::Refusal &refusal : refused)
        report(tr("Csound refuses the flag \"%1\" of the run options, skipped%2\n")
                   .arg(refusal.flag, refusal.reason.isEmpty()
                                          ? QString()
                                          : QStringLiteral(": ") + refusal.reason));
    for (const QByteArray &flag : flags)
        (void)csoundSetOption(csound, flag.constData()); // checked: Csound takes it
}

int CsoundHtmlOnlyWrapper::perform()
{
    if (!m_csound)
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

int CsoundHtmlOnlyWrapper::Start()
{
    (void)start(); // fails harmlessly while a thread plays: Csound is started already
    if (perform() != 0 && m_startState == StartState::Failed)
        return -1;
    return 0;
}

int CsoundHtmlOnlyWrapper::Play()
{
    return Start();
}

int CsoundHtmlOnlyWrapper::PlayCsd(const QString &csd)
{
    (void)compileCsd(csd);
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
    return m_csound->ReadScore(text.toLocal8Bit().constData());
}

std::unique_lock<std::mutex> CsoundHtmlOnlyWrapper::queueAndHold(const QString &text)
{
    return m_csound->pushAndHold(std::make_unique<PageTextEvent>(text.toLocal8Bit().constData()));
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
    qCDebug(lcHtml).noquote() << line.trimmed();
    deliverMessage(line);
}

QString CsoundHtmlOnlyWrapper::logMessageText(const char *format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return QString();
    QByteArray bytes(length, '\0');
    std::vsnprintf(bytes.data(), static_cast<size_t>(length) + 1, format, arguments);
    const QString text = QString::fromUtf8(bytes);
    qCDebug(lcHtml).noquote() << text;
    return text;
}

void CsoundHtmlOnlyWrapper::logMessage(CSOUND *, int, const char *format, va_list arguments)
{
    (void)logMessageText(format, arguments);
}

void CsoundHtmlOnlyWrapper::messageCallback(CSOUND *csound, int attributes, const char *format,
                                            va_list arguments)
{
    Q_UNUSED(attributes);
    // Runs on the thread that makes Csound print: the GUI thread during page calls, the
    // performance thread while it performs. It only formats, logs and hands the text to the
    // GUI thread, which alone looks at the console.
    const QString text = logMessageText(format, arguments);
    if (text.isEmpty())
        return;
    auto *bridge = static_cast<CsoundHtmlOnlyWrapper *>(csoundGetHostData(csound));
    if (!bridge)
        return;
    if (QThread::currentThread() == bridge->thread()) {
        bridge->deliverMessage(text); // a page call on the GUI thread
        return;
    }
    const std::lock_guard<std::mutex> lock(bridge->m_messagesMutex); // held for an append
    bridge->m_waitingMessages.append(text);
}

void CsoundHtmlOnlyWrapper::deliverWaitingMessages()
{
    QStringList messages;
    {
        const std::lock_guard<std::mutex> lock(m_messagesMutex);
        messages.swap(m_waitingMessages);
    }
    for (const QString &text : std::as_const(messages))
        deliverMessage(text);
}

void CsoundHtmlOnlyWrapper::deliverMessage(const QString &text)
{
    if (m_console && !m_console->isHidden())
        emit passMessages(text);
}
