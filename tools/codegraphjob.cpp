#include "codegraphjob.h"

#include "tools/toolslogging.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

struct CodeGraphJob::SharedFiles
{
    QMutex mutex;
    bool abandoned = false;             // the job was cancelled or deleted
    QStringList names;                  // made by the worker, not yet removed
    std::atomic<bool> cancelled{false}; // read by the text maker without the mutex
};

namespace {

/// The start of a long text, for one debug line: the whole graph text in one line would fill a
/// log file and say nothing more.
QString excerpt(const QString &text)
{
    constexpr qsizetype shownLength = 240;
    if (text.size() <= shownLength)
        return text;
    qsizetype cut = shownLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

/// The size in pixels of a graph at dot's 96 dots per inch, from the first line of its plain
/// layout text: "graph <scale> <width> <height>", the width and height in inches before the
/// scale. Invalid when the text does not begin so.
QSize layoutSize(const QByteArray &plain)
{
    const QList<QByteArray> words = plain.left(plain.indexOf('\n')).simplified().split(' ');
    if (words.size() < 4 || words.at(0) != "graph")
        return QSize();
    bool wideOk = false;
    bool highOk = false;
    const double width = words.at(2).toDouble(&wideOk) * 96;
    const double height = words.at(3).toDouble(&highOk) * 96;
    if (!wideOk || !highOk || !(width >= 1 && width < 1e9) || !(height >= 1 && height < 1e9))
        return QSize();
    return QSize(qRound(width), qRound(height));
}

} // namespace

CodeGraphJob::CodeGraphJob(QString dotProgram, int timeLimitMs, QObject *parent)
    : QObject(parent)
    , m_program(std::move(dotProgram))
    , m_timeLimitMs(timeLimitMs)
    , m_files(std::make_shared<SharedFiles>())
{
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    connect(&m_limit, &QTimer::timeout, this, &CodeGraphJob::onTimeLimit);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &CodeGraphJob::onTextWritten);
}

CodeGraphJob::~CodeGraphJob()
{
    cancel();
}

void CodeGraphJob::start(TextMaker makeDotText)
{
    if (m_stage != Stage::Idle)
        return;
    m_makeDotText = std::move(makeDotText);
    if (m_program.isEmpty()) {
        fail(Failure::DotMissing);
        return;
    }
    setStage(Stage::Probing);
    launch({QStringLiteral("-V")}, true);
}

void CodeGraphJob::cancel()
{
    if (m_stage == Stage::Ended)
        return;
    qCDebug(lcTools) << "CodeGraphJob::cancel" << int(m_stage);
    m_stage = Stage::Ended;
    m_limit.stop();
    m_watcher.disconnect(this);
    m_files->cancelled.store(true, std::memory_order_relaxed);
    if (m_process)
        retire(std::exchange(m_process, nullptr));
    {
        const QMutexLocker locker(&m_files->mutex);
        m_files->abandoned = true;
    }
    removeFiles();
}

qint64 CodeGraphJob::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void CodeGraphJob::setStage(Stage stage)
{
    m_stage = stage;
    emit stageChanged(stage);
}

void CodeGraphJob::launch(const QStringList &arguments, bool quiet, bool output)
{
    auto *process = new QProcess(this);
    m_process = process;
    if (quiet)
        process->setStandardErrorFile(QProcess::nullDevice());
    else
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!output)
        process->setStandardOutputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // A process group of its own, named by its process id: a `dot` that is a wrapper script
    // ends with the program it started (retire() kills the group).
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    connect(process, &QProcess::finished, this,
            [this, process](int code, QProcess::ExitStatus status) {
                onProcessEnded(process, status == QProcess::NormalExit && code == 0);
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onProcessEnded(process, false);
    });
    m_limit.start(m_timeLimitMs);
    process->start(m_program, arguments);
}

void CodeGraphJob::onProcessEnded(QProcess *process, bool ok)
{
    if (process != m_process)
        return;
    m_limit.stop();
    m_process = nullptr;
    process->deleteLater();
    if (ok && m_stage == Stage::Drawing)
        m_graphSize = layoutSize(process->readAllStandardOutput());
    onRunEnded(ok);
}

void CodeGraphJob::onTimeLimit()
{
    if (!m_process)
        return;
    qCDebug(lcTools) << "CodeGraphJob::onTimeLimit:" << m_program << "ran for" << m_timeLimitMs
                     << "ms";
    // It counts as a failed run at once; the process is killed and goes when it has ended.
    retire(std::exchange(m_process, nullptr));
    onRunEnded(false);
}

void CodeGraphJob::onRunEnded(bool ok)
{
    if (m_stage == Stage::Probing) {
        if (!ok) {
            fail(Failure::DotMissing);
            return;
        }
        setStage(Stage::Writing);
        m_watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                              &CodeGraphJob::writeGraph, m_makeDotText, m_files));
        return;
    }
    if (m_stage != Stage::Drawing)
        return;
    m_stage = Stage::Ended;
    emit drawn(m_pngFile, ok);
    removeFiles();
    emit ended();
}

void CodeGraphJob::onTextWritten()
{
    if (m_stage != Stage::Writing)
        return;
    const WrittenGraph written = m_watcher.result();
    if (written.status == WrittenGraph::Empty) {
        fail(Failure::EmptyText);
        return;
    }
    if (written.status == WrittenGraph::NoFiles) {
        fail(Failure::NoTempFiles);
        return;
    }
    m_dotFile = written.dotFile;
    m_pngFile = written.pngFile;
    setStage(Stage::Drawing);
    // The output option first, the input file last; the layout in dot's plain text on the
    // standard output, whose first line gives the graph's size before any shrinking.
    launch({QStringLiteral("-Tpng"), QStringLiteral("-o"), m_pngFile, QStringLiteral("-Tplain"),
            m_dotFile},
           false, true);
}

void CodeGraphJob::fail(Failure failure)
{
    m_stage = Stage::Ended;
    removeFiles();
    emit failed(failure);
    emit ended();
}

void CodeGraphJob::retire(QProcess *process)
{
    process->disconnect(this);
    // Parentless, it outlives the job until the system reports the end; the destructor of a
    // running QProcess would wait for it.
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
#ifdef Q_OS_UNIX
    // The group's leader has not been reaped yet (it still runs), so its id still names this
    // job's group and no other.
    const qint64 group = process->processId();
    if (group > 0 && ::kill(-static_cast<pid_t>(group), SIGKILL) != 0)
        qCDebug(lcTools) << "CodeGraphJob::retire: no process group" << group;
#endif
    process->kill();
}

void CodeGraphJob::removeFiles()
{
    const QMutexLocker locker(&m_files->mutex);
    for (const QString &name : std::as_const(m_files->names)) {
        if (!QFile::remove(name) && QFile::exists(name))
            qCDebug(lcTools) << "CodeGraphJob::removeFiles: cannot remove" << name;
    }
    m_files->names.clear();
}

WrittenGraph CodeGraphJob::writeGraph(const TextMaker &makeDotText,
                                      const std::shared_ptr<SharedFiles> &shared)
{
    WrittenGraph written;
    QString text;
    {
        // One text at a time: a job that replaced a cancelled one waits for its worker, which
        // stops at its next check.
        static QMutex making;
        const QMutexLocker locker(&making);
        if (makeDotText && !shared->cancelled.load(std::memory_order_relaxed))
            text = makeDotText(shared->cancelled);
    }
    if (shared->cancelled.load(std::memory_order_relaxed)) {
        qCDebug(lcTools) << "CodeGraphJob: the graph text was dropped: the job was cancelled";
        return written;
    }
    if (text.isEmpty())
        return written;
    {
        const QMutexLocker locker(&shared->mutex);
        if (shared->abandoned)
            return written; // nobody waits for it
    }
    qCDebug(lcTools) << "CodeGraphJob: a graph text of" << text.size()
                     << "characters:" << excerpt(text);
    QTemporaryFile dotFile(QDir::tempPath() + QStringLiteral("/Tonelith-GraphXXXXXX.dot"));
    QTemporaryFile pngFile(QDir::tempPath() + QStringLiteral("/Tonelith-GraphXXXXXX.png"));
    if (!dotFile.open() || !pngFile.open()) {
        written.status = WrittenGraph::NoFiles;
        return written; // what was made goes with the two objects
    }
    // The platform's default text encoding, as dot reads it.
    if (dotFile.write(text.toLocal8Bit()) < 0 || !dotFile.flush())
        qCDebug(lcTools) << "CodeGraphJob: error writing" << dotFile.fileName();
    dotFile.close();
    pngFile.close();
    const QMutexLocker locker(&shared->mutex);
    if (shared->abandoned)
        return written; // cancelled while it wrote: both files go with their objects
    dotFile.setAutoRemove(false);
    pngFile.setAutoRemove(false);
    written.status = WrittenGraph::Written;
    written.dotFile = dotFile.fileName();
    written.pngFile = pngFile.fileName();
    shared->names = {written.dotFile, written.pngFile};
    return written;
}
