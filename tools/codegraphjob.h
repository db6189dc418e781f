#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QProcess;

/// The graph text written to its temporary file on a worker, as handed back to the job.
struct WrittenGraph
{
    enum Status { Written, Empty, NoFiles };
    Status status = Empty;
    QString dotFile;
    QString pngFile;
};

/// One drawing of the code graph without holding up the GUI: `dot -V` checks the program,
/// a worker thread makes the graph text and writes it to a temporary file, and `dot` draws it
/// into a temporary PNG file. Each run of `dot` is a process of its own, never waited for,
/// killed with every process it started when it passes the time limit. The temporary files
/// ("Tonelith-GraphXXXXXX.dot" and ".png" in the system's temporary folder) go when the job
/// ends, is cancelled or is deleted. One job, one graph; the program makes one graph text at a
/// time, and a cancelled job's text stops being made. GUI thread.
class CodeGraphJob : public QObject
{
    Q_OBJECT
public:
    enum class Stage { Idle, Probing, Writing, Drawing, Ended };
    enum class Failure { DotMissing, EmptyText, NoTempFiles };
    /// Makes the graph text on a worker thread. It should return soon (with any text: it is
    /// dropped) once `cancelled` is set.
    using TextMaker = std::function<QString(const std::atomic<bool> &cancelled)>;

    /// `dotProgram` is run directly, never through a shell; each run of it may take
    /// `timeLimitMs`.
    CodeGraphJob(QString dotProgram, int timeLimitMs, QObject *parent = nullptr);
    /// Cancels what still runs.
    ~CodeGraphJob() override;

    /// Starts the job. `makeDotText` runs on a worker thread, after any text still being made
    /// for another job: it must not touch GUI objects and should work on copies. GUI thread.
    void start(TextMaker makeDotText);
    /// Kills a running `dot` with the processes it started, stops the making of the text and
    /// drops it, and removes the temporary files; no signal follows. GUI thread.
    void cancel();
    /// Where the job is.
    Stage stage() const { return m_stage; }
    /// The process id of the `dot` running now; 0 when none runs.
    qint64 processId() const;
    /// The size in pixels of the graph dot has drawn, before it shrank the picture to fit its
    /// largest bitmap or the graph's size bound; invalid until drawn() or when dot did not say.
    QSize drawnGraphSize() const { return m_graphSize; }

signals:
    void stageChanged(CodeGraphJob::Stage stage);
    /// The job stopped before drawing; ended() follows.
    void failed(CodeGraphJob::Failure failure);
    /// `dot` has ended (`ok` false: it failed, did not start or was killed at the time
    /// limit); `pngFile` exists until the connected slots return. ended() follows.
    void drawn(const QString &pngFile, bool ok);
    /// The job is over (not sent after cancel()).
    void ended();

private:
    void setStage(Stage stage);
    /// Starts `dot` with `arguments`; its standard error reaches the program's own (dot's
    /// warnings about the drawing) unless `quiet` (the version query's answer is no warning).
    /// Its standard output is read when `output` (the graph's layout), else dropped.
    void launch(const QStringList &arguments, bool quiet = false, bool output = false);
    void onProcessEnded(QProcess *process, bool ok);
    void onTimeLimit();
    /// A run of `dot` has ended: the next step after the version query, the end after drawing.
    void onRunEnded(bool ok);
    void onTextWritten();
    void fail(Failure failure);
    /// Lets a process go without waiting for it: killed with the processes it started,
    /// deleted when it has ended.
    void retire(QProcess *process);
    void removeFiles();

    /// The temporary files, shared with the worker: whichever side comes last removes them
    /// (the worker when the job was cancelled while it wrote).
    struct SharedFiles;
    /// Worker thread: makes the graph text and writes it into a new temporary dot file
    /// beside an empty temporary PNG file, both left for the job (or removed at once when the
    /// job has gone meanwhile).
    static WrittenGraph writeGraph(const TextMaker &makeDotText,
                                   const std::shared_ptr<SharedFiles> &shared);

    QString m_program;
    int m_timeLimitMs;
    Stage m_stage = Stage::Idle;
    TextMaker m_makeDotText;
    QProcess *m_process = nullptr;
    QTimer m_limit;
    QFutureWatcher<WrittenGraph> m_watcher;
    std::shared_ptr<SharedFiles> m_files;
    QString m_dotFile;
    QString m_pngFile;
    QSize m_graphSize;
};
