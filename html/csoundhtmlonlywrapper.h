#pragma once

#include "html/csoundpagebridge.h"

#include "engine/performancereaper.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cstdarg>
#include <memory>
#include <mutex>

class ConsoleWidget;
class CsoundOptions;
class PageCsound;

/// The "csound" object of an .html document's page: a Csound instance of its own, with one
/// performance thread, which the page compiles, starts, feeds and stops itself. Its Csound
/// messages go to the registered consoles while the one registered last is shown. The
/// calls of the page run on the GUI thread; the instance performs on its own thread (the
/// PerformanceThread a document's run performs on). Code the page compiles during a
/// performance compiles while that thread waits between two cycles. A stop (stop,
/// leavePage, the bridge's end) waits at most the stop's allowance for the performance to
/// end, its clean-up included, as a document's does, and then gives it up, instance and
/// thread, to a reaper: the bridge goes on with a new instance.
class CsoundHtmlOnlyWrapper : public CsoundPageBridge
{
    Q_OBJECT
public:
    explicit CsoundHtmlOnlyWrapper(QObject *parent = nullptr);
    /// Stops the performance, then gives the instance up (destroyed off this thread).
    ~CsoundHtmlOnlyWrapper() override;

    // For the program's own code, not published to pages (they take native pointers).
    /// Creates the instance unless it exists: creating one initialises the Csound library,
    /// which waits for the first .html page.
    void createInstance();
    bool hasInstance() const { return m_csound != nullptr; }
    /// The console that receives the messages (the earlier ones keep receiving them too).
    void registerConsole(ConsoleWidget *console);
    /// The run options start applies; not owned.
    void setOptions(CsoundOptions *options);
    /// The page that drove the instance is gone: stops the performance, drops the events
    /// still queued and resets the instance, which then is as a new one (its messages reach
    /// the consoles again from the next start). GUI thread.
    void leavePage();
    /// Queues one score event ('f': a table, any other type: an instrument) for the
    /// performance thread; 0, or -1 without an instance.
    [[nodiscard]] int scoreEvent(char type, const double *pFields, long numFields);

public slots:
    /// Applies the run options (those Csound refuses, and those that would make an audio
    /// buffer larger than it can count, are skipped, each with a console line), sends the
    /// messages to the consoles from now on and starts the instance: Csound's result; -1
    /// without an instance and, with a console line, when the buffers the page's flags and
    /// orchestra header make are larger than Csound can count (a start that failed).
    int start();
    /// Starts the performance thread: 0; -1 while one plays (an ended one is joined first)
    /// and, with a console line, after a start that failed, until a stop or reset.
    int perform();
    /// Stops the performance, then resets the instance (a performance given up leaves a new
    /// one in its place).
    void stop();
    /// Whether the performance thread plays.
    bool isPlaying();
    /// Resets the instance; refused (with a debug line) while the thread plays.
    void reset();
    /// Queues score text for the performance thread (held until one runs), all its lines
    /// together; a performance sends at most a cycle's share of text each control cycle
    /// (CycleEventBudget), a text that fits it in one cycle. 0; -1 when a line was too long
    /// to send or one Csound's line events cannot take (the console says so; the other lines
    /// are queued).
    int readScore(const QString &text);
    /// A Csound message of the instance: to the consoles once start has run.
    void message(const QString &text);
    /// Installs nothing; writes the object to the debug log.
    void setMessageCallback(QObject *callback);
    /// Sets a process-wide Csound environment variable: Csound's result; -1 for a name that
    /// is not [A-Za-z_][A-Za-z0-9_]*.
    int setGlobalEnv(const QString &name, const QString &value);

    int CompileCsd(const QString &filename) { return compileCsd(filename); }
    int CompileCsdText(const QString &text) { return compileCsdText(text); }
    int CompileOrc(const QString &text) { return compileOrc(text); }
    double EvalCode(const QString &text) { return evalCode(text); }
    double Get0dBFS() { return get0dBFS(); }
    double GetScoreTime() { return getScoreTime(); }
    int ReadScore(const QString &text) { return readScore(text); }
    int Event(const QString &text) { return readScore(text); }
    void Reset() { reset(); }
    void SetChannel(const QString &name, double value) { setControlChannel(name, value); }
    void SetStringChannel(const QString &name, const QString &value)
    {
        setStringChannel(name, value);
    }
    void Stop() { stop(); }
    void SetTable(int table_number, int index, double value)
    {
        tableSet(table_number, index, value);
    }
    /// start, then perform: 0; -1 when the start failed, and (with a console line, nothing
    /// done) while the instance performs.
    int Start();
    /// As Start.
    int Play();
    /// Compiles the CSD file, then Start, whatever the compile answered: Start's answer;
    /// -1 (with a console line, nothing compiled) while the instance performs, and (nothing
    /// started) for a name that opens what is no regular file (compileCsd).
    int PlayCsd(const QString &csd);

signals:
    /// Csound messages of the instance, in order, for the registered console: it takes them
    /// in one edit.
    void passMessages(const QStringList &messages);

protected:
    /// To the consoles, as a message of the instance goes (deliverMessage).
    void report(const QString &line) override;
    bool withInstance(const std::function<void(CSOUND_ *)> &use) override;
    /// The same, and the page's performance waits between two cycles meanwhile.
    bool withInstanceCompiling(const std::function<void(CSOUND_ *)> &use) override;
    /// Between two control cycles of a performance (on its thread), so that no ftgen or
    /// ftfree of the orchestra frees a table meanwhile; directly while none plays. A
    /// performance that does not reach the end of a cycle in time: false, said once.
    bool withTables(const std::function<void(CSOUND_ *)> &use, quint64 *cycle) override;
    quint64 performanceCycle() override;
    quint64 instanceNumber() override { return m_instanceNumber; }

private:
    using MessageHandler = void (*)(CSOUND_ *, int, const char *, va_list);
    // Whether the instance started since it was made or reset; a failed start leaves it
    // unable to perform.
    enum class StartState { Idle, Started, Failed };

    friend class tst_CsoundHtmlOnlyWrapper; // holds the event queue's lock
    friend class PageCsound;

    // Queues text and returns with the event queue's lock held, as a page pushing an event
    // holds it (the tests hold it longer). An instance must exist.
    std::unique_lock<std::mutex> queueAndHold(const QString &text);
    // GUI thread: true, after a console line naming call, while the instance performs.
    bool refusedWhilePerforming(const char *call);
    // GUI thread: gives the instance the run options' flags that Csound takes.
    void applyOptions(CSOUND_ *csound);
    // GUI thread, no performance thread: csoundReset, which also puts Csound's own printer
    // back (colour escapes, to the terminal); the instance's handler is set again. An instance
    // whose performance Csound ended itself is replaced instead (replaceInstance).
    void resetInstance();
    // GUI thread, no performance thread: a new instance, with the instance's handler, takes
    // the place of the one there, which is given up (InstanceRetirement, as the engine gives
    // up the instance of an ended run).
    void replaceInstance();
    // GUI thread: a new instance (and PageCsound), its messages to handler, in the place of
    // none.
    void makeInstance(MessageHandler handler);
    // GUI thread: stops the performance and waits for it to end, Csound's clean-up included,
    // at most the stop's allowance: true when it has (none played, or it ended; its thread is
    // done with it). Otherwise the
    // performance, its instance and thread, goes to the reaper, and there is no instance
    // until makeInstance: false.
    bool endPerformance();
    // GUI thread: whether there is an instance to call. One that Csound's exit jump left
    // unusable is replaced first, before any call can wait for its API lock.
    bool hasUsableInstance();
    // GUI thread: a message of the instance, passed on while the console is shown, and
    // copied to the debug lines (logText).
    void deliverMessage(const QString &text);
    // The same for messages in order, passed on together.
    void deliverMessages(const QStringList &texts);
    // GUI thread, on the message timer and before a message of its own: passes on what
    // other threads printed, in order, and says how many messages the full ring dropped.
    void deliverWaitingMessages();
    // Any thread: one Csound message, formatted.
    static QString formatMessage(const char *format, va_list arguments);
    // Any thread: the message callback before the first start (debug log only, whole lines
    // on the GUI thread).
    static void logMessage(CSOUND_ *csound, int attributes, const char *format, va_list arguments);
    // Any thread: Csound's message callback (host data: the PageCsound). The GUI thread's
    // messages go to the consoles at once; those of other threads wait in its ring.
    static void messageCallback(CSOUND_ *csound, int attributes, const char *format,
                                va_list arguments);

    QPointer<ConsoleWidget> m_console; // not owned; may go first
    QTimer m_messageTimer;
    CsoundOptions *m_options = nullptr;
    MessageHandler m_messageHandler = nullptr; // the one the instance has; null: none yet
    StartState m_startState = StartState::Idle;
    // The instances made or reset so far: only this thread makes or resets one, while no
    // performance thread runs.
    quint64 m_instanceNumber = 0;
    std::unique_ptr<PageCsound> m_csound;
    // Performances a stop gave up, with their PageCsound: their thread may outlive the bridge.
    PerformanceReaper m_reaper;
};
