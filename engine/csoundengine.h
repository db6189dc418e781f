#pragma once

// The engine's locks and the order in which they nest with the panel's and the widgets'
// are written once, at the top of engine/channelexchange.h, with the code of Csound's
// performance thread.

#include "engine/audiorecorder.h"
#include "engine/csoundoptions.h"
#include "engine/perfflags.h"
#include "engine/performancereaper.h"
#include "engine/scorelines.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class ConfigLists;
class ConsoleWidget;
class PerformanceThread;
class MidiHandler;
class VornGraph;
class VornScope;
class VornWidget;
class WidgetLayout;
struct CsoundUserData;
struct CSOUND_;
struct windat_;

/// Drives the Csound library for one document: compiles and performs on Csound's
/// performance thread, carries Csound's messages to the consoles (a dispatcher thread of
/// its own), records, queues score events and keys. Lives as long as its document, across
/// any number of runs. Public operations are for the GUI thread unless said otherwise.
class CsoundEngine : public QObject
{
    Q_OBJECT
public:
    /// Builds the options from lists with their defaults and starts the dispatcher.
    explicit CsoundEngine(ConfigLists *lists);
    /// Stops any run (waiting for its thread as a stop does) and ends the dispatcher.
    ~CsoundEngine() override;

    /// Waits at most `timeout` for the clean-ups still under way: the instances of ended runs
    /// being destroyed (their output files closed) and the runs given up by a stop that have
    /// ended since and are being finished; true when none is left. A run still inside the
    /// cycle it was given up in is not waited for: its stop gave it two seconds, and it goes
    /// with the process. Call it before the process ends.
    static bool waitForAbandonedRuns(std::chrono::milliseconds timeout);

    /// Stores the panel in the run record and connects it to the engine.
    void setWidgetLayout(WidgetLayout *layout);
    /// Adds a console; the first one's error lists are those getErrorLines reads.
    void registerConsole(ConsoleWidget *console);
    /// Exchange channel values with the panel every control cycle (any thread).
    void enableWidgets(bool enabled);
    void setMidiHandler(MidiHandler *handler);
    /// Most messages handed to the consoles per dispatcher pass; 0 or less: no limit.
    void setConsoleBufferSize(int size);

    /// The current Csound instance, null when none. Any thread.
    CSOUND_ *getCsound();
    /// The run record (lives as long as the engine).
    CsoundUserData *getUserData();
    bool isRecording();
    /// Whether the running performance is paused (pause() flips it; a start and a stop clear
    /// it; a recording leaves it as it is). Any thread.
    bool isPaused() const { return paused; }
    /// Whether a performance thread exists and performs; false when perfMutex cannot be
    /// taken within 1 ms. Any thread.
    bool isRunning();
    /// Calls visit with the instance and the run's number (counted from 1) while a run
    /// performs, holding perfMutex so that the run cannot be torn down meanwhile; only tries
    /// the lock. False, without a call, when the lock is busy or no run performs. Any thread
    /// but the performance thread; visit must not wait for anything.
    bool visitPerformingRun(const std::function<void(CSOUND_ *, quint64)> &visit);
    /// Calls use with the current instance while holding destroyMutex, as evaluate does, so
    /// that the instance cannot be destroyed meanwhile (it need not be performing). False,
    /// without a call, when there is none, or when Csound's exit jump ended its performance
    /// (its lock is held until it goes). GUI thread; use must not take perfMutex or
    /// eventMutex (they nest outside destroyMutex).
    bool useInstance(const std::function<void(CSOUND_ *)> &use);
    /// What compileIntoInstance did.
    enum class CompileOutcome {
        Done,     ///< use ran
        NoRun,    ///< no instance, or one its performance's exit jump left: use did not run
        Ended,    ///< the performance ended first (by the exit jump too): use did not run
        TimedOut, ///< no control cycle ended within the stop's allowance: use did not run
    };
    /// The same for compiling code into the instance, whose global init Csound runs in use.
    /// While a performance plays, use runs only while its thread waits between two cycles
    /// holding nothing (PerformanceThread::takeTurn: Csound's compile takes the instance's
    /// exit-jump point, and a cycle's exit jump must not land in it), waited for at most the
    /// stop's allowance and while the performance lasts; a paused run's thread waits between
    /// two cycles already, and use runs at once. A channel callback on this thread takes the
    /// panel's calls for any thread (CompileIntoRun).
    CompileOutcome compileIntoInstance(const std::function<void(CSOUND_ *)> &use);
    /// How many instances the engine has created: it changes only under destroyMutex, so
    /// inside use of useInstance or useBetweenCycles it numbers the instance use was given
    /// (an address may come again for a later instance; this number does not). Any thread.
    quint64 instanceNumber() const { return m_instanceNumber.load(std::memory_order_acquire); }
    /// Calls use with the current instance where no control cycle runs beside it (so that no
    /// ftgen or ftfree of the orchestra frees a table meanwhile): at once while the run has
    /// no performance thread, else on that thread between two cycles, waiting for it at most
    /// timeout. Holds perfMutex, then destroyMutex, meanwhile. False, without a call, when
    /// there is no instance, when perfMutex or the end of a cycle did not come within timeout
    /// (a stop in progress) or when the thread has left its loop but is not yet joined (its
    /// clean-up may still free tables). A paused run's thread waits between two cycles: use
    /// runs at once. *cycle (when given) becomes the performanceCycle before which use ran
    /// on the performance thread, or 0 when it ran here (or not at all).
    /// GUI thread; use must not take a lock of the engine.
    bool useBetweenCycles(const std::function<void(CSOUND_ *)> &use,
                          std::chrono::milliseconds timeout, quint64 *cycle = nullptr);
    /// How many control cycles the engine's performances have begun, while the current one
    /// performs and is not paused: the count changes whenever a cycle may have run since it
    /// was read. 0 when no cycle can begin (no run, a paused one) or perfMutex is busy. GUI
    /// thread.
    quint64 performanceCycle();

    /// Resets every registered console but the first. GUI thread.
    void clearConsoles();
    /// Appends text to the message queue; the dispatcher shows it. Any thread.
    void queueMessage(QString text);
    /// Moves every pending message towards the consoles and the panel, ending the last line
    /// when the text leaves it open, then flushes the panel's graph buffer. On the GUI thread
    /// one share of them is handed on at once and the rest at the next turns of the event
    /// loop, as the dispatcher's are (a stop announced meanwhile is signalled after them);
    /// elsewhere the GUI thread hands them on next. Called as a run ends or fails to start.
    void flushQueues();
    /// The first console's error lines: pairs of line number and text. GUI thread.
    QList<std::pair<int, QString>> getErrorLines();

    /// Checks the syntax of the options' run file: 0 correct, -3 otherwise. GUI thread.
    [[nodiscard]] int checkSyntax();
    /// Creates, compiles and starts an instance on a performance thread: 0 or -3.
    [[nodiscard]] int runCsound();
    /// Stops the performance thread and waits for it, Csound's clean-up included, at most the
    /// stop's allowance (what takes longer goes to the reaper), emits stopSignal once.
    void stopCsound();
    /// Destroys the current instance (flushing its messages). Caller holds perfMutex.
    void cleanupCsound();

    /// Key codes that Csound's sensekey gets for a Qt key (ANSI sequences for special keys).
    QList<int> getAnsiKeySequence(int key);
    /// Oldest queued key press / release, or -1 when none or keyMutex is busy. Any thread.
    int popKeyPressEvent();
    int popKeyReleaseEvent();
    /// Performance thread, every control cycle: sends the queued score lines, oldest first.
    /// Never waits for eventMutex: while the GUI holds it the lines wait for the next cycle.
    /// Each line goes through PerformanceThread::inputMessage, which on that thread hands it
    /// to Csound at once.
    void processEventQueue();
    /// Performance thread, every control cycle: hands the cycle's output to the recorder.
    void recordCycle(const double *samples, long count, double factor);
    /// MIDI input thread: one message for Csound's MIDI input (dropped without a run).
    void queueMidiIn(std::vector<unsigned char> *message);
    /// GUI thread: bytes from the virtual keyboard (dropped without a run).
    void queueVirtualMidiIn(std::vector<unsigned char> &message);
    /// GUI thread, inside runCsound: channel callbacks, channel lists and first values
    /// (ChannelExchange::setupChannels).
    void setupChannels();
    /// Performance thread: hands an output string (or number) to the panel.
    void passOutString(QString name, QString text);
    void passOutValue(QString name, double value);

    // The performance thread's code lives in engine/channelexchange.cpp; these forward to it.
    /// Performance thread, before every control cycle; data is the run record.
    static void csThread(void *data);
    /// Performance thread: changed output channels to the panel (whose setValue takes its
    /// widget lock); allocates only the text of a changed output string.
    static void writeWidgetValues(CsoundUserData *ud);
    /// Performance thread: the panel's pending values to Csound. Only tries the panel's
    /// stores (busy values wait a cycle); allocates nothing itself (a channel name of over
    /// 170 characters aside).
    static void readWidgetValues(CsoundUserData *ud);
    /// Performance thread: Csound's outvalue / invalue channel callbacks. channelType is
    /// the channel's const CS_TYPE* (its varTypeName is "k", "S", ...).
    static void outputValueCallback(CSOUND_ *csound, const char *channelName, void *value,
                                    const void *channelType);
    static void inputValueCallback(CSOUND_ *csound, const char *channelName, void *value,
                                   const void *channelType);
    /// Performance thread: Csound's keyboard callback (key and text events).
    static int keyEventCallback(void *userData, void *p, unsigned int type);
    /// Performance thread: host MIDI callbacks.
    static int midiInOpenCb(CSOUND_ *csound, void **userData, const char *devName);
    static int midiReadCb(CSOUND_ *csound, void *userData, unsigned char *buf, int nBytes);
    static int midiInCloseCb(CSOUND_ *csound, void *userData);
    static int midiOutOpenCb(CSOUND_ *csound, void **userData, const char *devName);
    static int midiWriteCb(CSOUND_ *csound, void *userData, const unsigned char *buf, int nBytes);
    static int midiOutCloseCb(CSOUND_ *csound, void *userData);
    static const char *midiErrorStringCb(int errorCode);
    /// Thread that drives Csound (GUI at compile, performance thread after): graphs.
    static void makeGraphCallback(CSOUND_ *csound, windat_ *windat, const char *name);
    static void drawGraphCallback(CSOUND_ *csound, windat_ *windat);
    static void killGraphCallback(CSOUND_ *csound, windat_ *windat);
    static int exitGraphCallback(CSOUND_ *csound);
    /// The dispatcher's loop (its own thread); data is the run record.
    static void messageListDispatcher(void *data);

public slots:
    /// Starts a run with a copy of options (null: the last ones). 0 when a run started or
    /// one is playing; the syntax check's result when only a check was asked or it
    /// failed; -3 when compiling or starting failed.
    int play(CsoundOptions *options);
    /// Stops the recording and the run.
    void stop();
    void pause();
    /// Records the running performance to filename (format 0 16-bit, 1 24-bit, 2 float).
    /// Always 0; nothing is recorded without a run.
    int startRecording(int format, QString filename);
    void stopRecording();
    void setFlags(PerfFlags flags);
    /// Queues score text for the next control cycle, as queueScore does, without an answer;
    /// delay is not used.
    void queueEvent(QString eventLine, int delay = 0);
    /// Queues score text for the next control cycles of the running performance: its lines
    /// go to Csound together, in one cycle while they fit what a cycle sends
    /// (CycleEventBudget), else in parts of that size in successive cycles; texts queued
    /// earlier go first. At most 4096 texts or parts wait: a text that does not fit is not
    /// queued at all. 0 when every line was queued; -1 when none runs, the queue is full or a
    /// line was refused (too long, or one Csound's line events cannot take: the console says
    /// so, and the text's other lines are queued). GUI thread.
    [[nodiscard]] int queueScore(const QString &text);
    /// Compiles orchestra code into the running instance (compileIntoInstance), and says in
    /// the console whether it was: not without a run, after Csound's exit jump or when no
    /// control cycle ends within the stop's allowance ("Code not evaluated").
    void evaluate(QString code);
    /// Whether code parses as orchestra code in the current instance (nothing is compiled),
    /// parsed as code compiled into the run is (compileIntoInstance: Csound's parser writes
    /// the instance's state and takes its exit-jump point too). False without an instance, and
    /// when the parse's turn is refused (the console then says why the code is not evaluated,
    /// as evaluate does): then *hadInstance (when given) is false. GUI thread.
    [[nodiscard]] bool parsesAsOrchestra(const QString &code, bool *hadInstance = nullptr);
    void keyPressForCsound(int key);
    void keyReleaseForCsound(int key);
    void registerScope(VornScope *scope);
    void registerGraph(VornGraph *graph);
    void requestCsoundUserData(VornWidget *widget);

signals:
    /// After a failed syntax check or compile: (line number, text) pairs to mark.
    void errorLines(QList<std::pair<int, QString>> lines);
    /// One console message, emitted on the GUI thread within a refresh period or two.
    void passMessages(QString msg);
    /// The same messages, a share at a time, right after passMessages has passed each: the
    /// consoles take them in one edit.
    void passMessageBatch(const QStringList &messages);
    /// A performance thread has been stopped and released; always on the GUI thread (after
    /// the messages of the clean-up when the dispatcher noticed the end of the score).
    void stopSignal();
    void breakpointReached();

private:
    friend class tst_CsoundEngine; // holds keyMutex and eventMutex to show the try-locks
    friend class tst_CsoundEngineLive;
    friend class tst_CsoundEngineFaults; // paces its sender by the queue's fill

    // Stops the run while perfMutex is held by `lock`; releases it before stopSignal.
    void stopLocked(std::unique_lock<QMutex> &lock, bool stopRecord);
    // A run taken out of the record: its instance, for the caller to retire outside perfMutex
    // (null when none), and its thread's status (0: the thread was given up to the reaper).
    struct TakenRun
    {
        CSOUND_ *csound = nullptr;
        int status = 0;
    };
    // perfMutex held, the run's thread asked to stop: waits at most the stop's allowance for
    // the thread to be done, Csound's clean-up included, then takes the run out of the record:
    // a thread done is deleted and its instance returned; one still inside its cycle or its
    // clean-up goes to the reaper with its instance (handToReaper).
    TakenRun takeRunLocked(PerformanceThread *thread);
    // Joins an ended run and destroys any instance left (failed, html, ended). perfMutex held.
    void releaseLeftoversLocked();
    // The steps a syntax check and a run share. No score line queued before them is sent.
    void resetEventQueue();
    // The message refresh period, the run file's folder as the working folder, fresh
    // consoles. perfMutex held.
    void enterRunFolder(const CsoundOptions &runOptions);
    // Compiles csound with runOptions' command line; true when Csound returns success. A
    // run's instance is compiled without starting (csoundStart is the caller's), its buffer
    // sizes of the run options given after the compile, counted with the document's own
    // numbers. On failure giveUpRun(lock, discard); false.
    bool compileOrGiveUp(CSOUND_ *csound, const CsoundOptions &runOptions, int success,
                         std::unique_lock<QMutex> &lock, const std::function<void()> &discard);
    // A run or check Csound refused, at its compile or at its start: discard shows the
    // instance's messages and destroys it, lock (perfMutex) is released, the run is stopped
    // and errorLines emitted once.
    void giveUpRun(std::unique_lock<QMutex> &lock, const std::function<void()> &discard);
    // destroyMutex held: the current instance, or null when there is none or when its
    // performance has left by Csound's exit jump, which keeps its lock held for good: every
    // call that takes it would wait for ever (and hold destroyMutex meanwhile).
    CSOUND_ *callableInstance();
    // Says in the console why code was not evaluated (a compile's outcome other than Done).
    void sayNotEvaluated(CompileOutcome outcome);
    // Creates the instance with its message buffer under destroyMutex. perfMutex held.
    CSOUND_ *createInstance();
    // Moves Csound's pending messages of csound into messageQueue (messageMutex held).
    void drainMessages(CSOUND_ *csound);
    // One dispatcher pass (dispatcher thread).
    void dispatchOnce();
    // GUI thread, every refresh period: emits the messages the dispatcher handed on, each
    // stopSignal of a run the dispatcher stopped once the messages before it are out. No Qt
    // event crosses threads for them. A turn spends deliveryShareMs on them at most; the
    // rest goes at the next turns of the event loop (the timer then fires every turn).
    void deliverMessages();
    // Takes the outbox into m_taken, each stop the dispatcher counted due where the messages
    // taken with it end (GUI thread; takes messageMutex).
    void takeHandedOn();
    // Emits the messages taken from m_delivered up to end (GUI thread).
    void handOn(qsizetype end);
    // Hands on what is taken for the share of one turn; what is left goes at the next turns,
    // the delivery timer firing every turn until it is out (GUI thread).
    void handOnShare();
    // Hands on every message handed on so far, now: before the consoles start afresh, and
    // before what they made of a failed compile's messages is read. Stops stay for
    // deliverMessages (GUI thread).
    void handOnTaken();
    // stopSignal now on the GUI thread; from another thread through deliverMessages. status:
    // the performance thread's (positive: it ended; negative: it failed; 0: given up).
    void announceStop(int status);
    // The debug line of a stop of that status, written as it is signalled: after the run's
    // messages.
    static void logStop(int status);
    // Clears both MIDI buffer pointers under midiMutex (before the instance is reset).
    void forgetMidiBuffers();
    // Copies one message into a MIDI circular buffer of the current instance, or drops it.
    void writeMidiBytes(std::atomic<void *> &buffer, const unsigned char *bytes, std::size_t size);
    // Takes over a performance thread that did not stop in time, and its instance: the reaper
    // joins and frees the thread and gives the instance up once the thread is done (its cycle
    // left and Csound's clean-up over).
    void handToReaper(PerformanceThread *thread, CSOUND_ *csound);
    // Takes the instance of the run whose thread has ended (joined) out of the run record,
    // the panel's displays let go first, and returns it. perfMutex held.
    CSOUND_ *takeRunInstance();
    // Takes the run's instance, whose performance has ended (and is joined), out of service:
    // its last messages to messageQueue, then InstanceRetirement::retire. The panel has let
    // go of its displays before. Any thread.
    void retireRunInstance(CSOUND_ *csound);
    // Destructor: waits for the retired instances' destruction (this engine's and others'),
    // giving up an instance that has not gone within two seconds of its retirement.
    void waitForRetiredInstances();
    // GUI thread: the panel is going; the performance thread no longer reads it.
    void detachPanel(WidgetLayout *layout);
    // reset() on every registered console, first to last. GUI thread.
    void resetConsoles();

    QList<QPointer<ConsoleWidget>> consoles; // not owned; a console may go first
    std::thread dispatcher;
    CsoundUserData *ud;
    CsoundOptions options;
    int consoleBufferSize;
    QMutex messageMutex;
    QStringList messageQueue;
    QMutex keyMutex;
    QList<int> keyPressBuffer;
    QList<int> keyReleaseBuffer;
    std::atomic<bool> recording;
    std::atomic<bool> paused;
    QMutex perfMutex;
    QMutex eventMutex;
    QMutex destroyMutex;
    QList<ScorePart> eventQueue;         // parts of queued texts, oldest first (splitScoreLines)
    std::atomic<int> m_droppedEvents{0}; // lines a full queue refused, not yet reported
    int refreshTime;
    // Written under eventMutex; the performance thread reads it first without the lock, so
    // that a cycle with nothing queued takes no lock.
    std::atomic<int> eventQueueSize;
    quint64 m_runNumber = 0;                  // the runs started so far (perfMutex)
    std::atomic<quint64> m_instanceNumber{0}; // the instances created so far (destroyMutex)

    AudioRecorder m_recorder;       // records the running performance
    QPointer<WidgetLayout> m_panel; // the panel set by setWidgetLayout; may go first
    QStringList m_outbox;           // handed on by the dispatcher (messageMutex)
    bool m_lineOpen = false;        // the text handed on so far leaves a line open (messageMutex)
    QList<int> m_pendingStops; // statuses of the dispatcher's stops, not yet due (messageMutex)
    // Taken from the outbox and not yet all handed on (GUI thread): m_taken up to m_delivered
    // is out; each stop is due once m_delivered reaches its place.
    QStringList m_taken;
    qsizetype m_delivered = 0;
    QList<std::pair<qsizetype, int>> m_stopsDue; // (place, status)
    QTimer m_deliveryTimer; // deliverMessages, every refresh period (every turn while behind)

    // The dispatcher sleeps on this so that the destructor wakes it at once.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;

    // Performance threads that did not stop in time, with their instances.
    PerformanceReaper m_reaper;
};
