#pragma once

#include "html/csoundpagebridge.h"

#include <QPointer>

class CsoundEngine;
class PerformanceThread;
struct CsoundUserData;

/// The "csound" object of a page inside a .csd document: the page's calls reach the Csound
/// instance of that document's run, which the document's engine creates and destroys; the
/// bridge only borrows it while attached. Every instance call holds the engine's destroy
/// lock, so a run that ends meanwhile cannot pull the instance away. GUI thread.
class CsoundHtmlWrapper : public CsoundPageBridge
{
    Q_OBJECT
public:
    explicit CsoundHtmlWrapper(QObject *parent = nullptr);

    // For the program's own code, not published to pages (they take or give native pointers).
    /// Attaches the bridge to the engine (null detaches). The engine may go first.
    void setCsoundEngine(CsoundEngine *engine);
    /// The engine's current instance; null while detached or between runs.
    CSOUND_ *getCsound();
    /// The performance thread of the engine's run; null while detached or without a run.
    PerformanceThread *getThread();
    /// The engine's run record; null while detached.
    CsoundUserData *getUserData();
    /// Sends one score event ('f': a table, any other type: an instrument) with numFields
    /// p-fields; 0, or -1 without an instance.
    [[nodiscard]] int scoreEvent(char type, const double *pFields, long numFields);
    /// Runs a Csound utility on the instance; its result, or -1 without an instance.
    [[nodiscard]] int runUtility(const QString &command, int argc, char **argv);
    /// The engine the bridge is attached to, or null.
    CsoundEngine *engine() const;

public slots:
    /// Queues score text for the next control cycles of the playing run
    /// (CsoundEngine::queueScore): 0; -1 when no run plays (nothing is sent), when the
    /// engine's queue is full or when a line was refused (the console says so).
    int readScore(const QString &text);
    /// Resets the instance; refused (with a debug line) while a run's thread is there.
    void reset();
    /// Starts the instance; its result, or -1 without an instance and (with a console line)
    /// when its audio buffers would be larger than Csound can count.
    int start();
    /// A playing run keeps its performance thread: 0; -1 when none plays.
    int perform();
    /// Lets go of the engine; the run is not touched.
    void stop();
    /// Whether the attached engine's run plays.
    bool isPlaying();
    /// Writes the text to the debug log and, while a run plays, to the run's console.
    void message(const QString &text);
    /// Installs nothing: pages get the console's messages by the document's console.
    void setMessageCallback(QObject *callback);
    /// Sets a process-wide Csound environment variable: Csound's result; -1 while detached
    /// or for a name that is not [A-Za-z_][A-Za-z0-9_]*.
    int setGlobalEnv(const QString &name, const QString &value);

protected:
    /// To the console of the document whose engine was attached last (the page's own), by
    /// the engine's messages, also after the page let go of it; the debug log always.
    void report(const QString &line) override;
    /// Without an instance: false, said once in the console.
    bool withInstance(const std::function<void(CSOUND_ *)> &use) override;
    /// Through the engine's compileIntoInstance; without an instance, or once its run ended
    /// or kept no control cycle's end within the stop's allowance: false, said once.
    bool withInstanceCompiling(const std::function<void(CSOUND_ *)> &use) override;
    /// Between two control cycles of the run's performance (on its thread), so that no ftgen
    /// or ftfree of the orchestra frees a table meanwhile; directly while the run has no
    /// performance thread or is paused (CsoundEngine::useBetweenCycles). Without an instance,
    /// or when the performance does not reach the end of a cycle in time: false, said once.
    bool withTables(const std::function<void(CSOUND_ *)> &use, quint64 *cycle) override;
    quint64 performanceCycle() override;
    /// The engine's count of instances (CsoundEngine::instanceNumber).
    quint64 instanceNumber() override;

private:
    QPointer<CsoundEngine> m_engine;        // closing its document deletes it
    QPointer<CsoundEngine> m_consoleEngine; // the last one attached: its console hears us
};
