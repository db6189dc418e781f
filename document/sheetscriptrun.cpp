/*
 * Runs a Python script in a temporary folder of its own and collects what it leaves there. start()
 * creates the folder, writes the support module, a copy of the script and the data module into it,
 * and launches the interpreter without waiting. The end of the process, or a failure to launch, is
 * reported by finished(); finish() then takes those two values, gathers the output and removes the
 * folder. m_process and m_directory carry the run from start() to finish(), and the destructor
 * clears up a run that was not finished.
 */
#include "document/sheetscriptrun.h"

#include "document/documentlogging.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>

const QString SheetScriptRun::outFileName = QStringLiteral("vornsheet_out_data.txt");
const QString SheetScriptRun::dataModuleName = QStringLiteral("vornsheet_data.py");
const QString SheetScriptRun::supportModuleName = QStringLiteral("vornsheet.py");

namespace {

QByteArray readScriptFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcDocument) << "SheetScriptRun: cannot read" << path;
        return QByteArray(); // an empty copy: the run goes on
    }
    return file.readAll();
}

bool writeScriptFile(const QString &path, const QByteArray &content)
{
    // A short write counts as a failure, so start() does not run a script on truncated files.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(content) == content.size();
}

} // namespace

SheetScriptRun::SheetScriptRun(QObject *parent)
    : QObject(parent)
{}

SheetScriptRun::~SheetScriptRun()
{
    // Signals are cut before the kill, so no finished() is emitted during destruction. The wait,
    // one second at most, lets the process end before its folder is removed.
    if (QProcess *process = m_process) {
        m_process = nullptr;
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
    removeDirectory();
}

bool SheetScriptRun::isUsableScriptName(const QString &scriptName)
{
    // The script's copy must not overwrite the exchange's own modules.
    return !scriptName.isEmpty() && scriptName != supportModuleName && scriptName != dataModuleName;
}

bool SheetScriptRun::start(const QString &python, const QString &scriptPath,
                           const QByteArray &dataModule)
{
    if (isRunning())
        return false;
    // "scripts/a.py" gives "a.py". Without a slash lastIndexOf() is -1 and the whole path is the
    // name; a path ending in a slash gives an empty name, refused below.
    const QString scriptName = scriptPath.mid(scriptPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (!isUsableScriptName(scriptName))
        return false;

    // A fresh folder only the user can enter: the script and its data are private.
    const QDir temp(QDir::tempPath());
    QString directory;
    // mkdir() fails on a name that exists, so success means a new folder; otherwise another random
    // number is tried, up to 100 times.
    for (int attempt = 0; attempt < 100 && directory.isEmpty(); ++attempt) {
        const QString name =
            QStringLiteral("ZKT-") + QString::number(QRandomGenerator::global()->generate());
        if (temp.mkdir(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            directory = temp.filePath(name);
    }
    if (directory.isEmpty()) {
        qCDebug(lcDocument) << "SheetScriptRun::start no exchange directory in" << temp.path();
        return false;
    }
    // Both are set before the first file is written, because removeDirectory() needs them to clear
    // up after a failed write.
    m_directory = directory;
    m_scriptName = scriptName;

    const QString modulePath = directory + QLatin1Char('/') + supportModuleName;
    qCDebug(lcDocument) << "SheetScriptRun::start module " << modulePath;
    const bool written =
        writeScriptFile(modulePath, readScriptFile(QStringLiteral(":/python/vornsheet.py")))
        && writeScriptFile(directory + QLatin1Char('/') + scriptName, readScriptFile(scriptPath))
        && writeScriptFile(directory + QLatin1Char('/') + dataModuleName, dataModule);
    if (!written) {
        qCDebug(lcDocument) << "SheetScriptRun::start cannot write the exchange files in"
                            << directory;
        removeDirectory();
        return false;
    }

    // The interpreter gets the script's absolute path as its only argument, never a shell
    // line: a name that starts with "-" cannot be taken for an option.
    auto *process = new QProcess(this);
    process->setWorkingDirectory(directory);
    process->setProgram(python);
    process->setArguments({QDir(directory).absoluteFilePath(scriptName)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No __pycache__ left behind in the exchange folder.
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                // The process is compared so that a signal from any but the current run is
                // dropped.
                if (process == m_process)
                    emit finished(exitCode, status != QProcess::NormalExit);
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A crash also reports finished(); an interpreter that never started does not.
        if (error == QProcess::FailedToStart && process == m_process)
            emit finished(-1, true);
    });
    // Set before the launch: a failure may be reported from inside process->start(), and the
    // handlers above ignore a process that is not m_process.
    m_process = process;
    process->start(QIODevice::ReadWrite);
    // False if a receiver of finished() has already called finish() during the launch.
    return m_process == process;
}

SheetScriptRun::Result SheetScriptRun::finish(int exitCode, bool failed)
{
    Result result;
    QProcess *process = m_process;
    m_process = nullptr;
    if (process) {
        // Disconnected first, since killing and waiting would otherwise emit finished() again for
        // this run.
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        result.output = process->readAllStandardOutput();
        result.errors = process->readAllStandardError();
        // Deleted later, not at once, because finish() may be running inside one of the process's
        // own signals.
        process->deleteLater();
    }
    // Exit code 1 makes this false and the out file is not read, but output and errors are still
    // returned.
    result.succeeded = process && !failed && exitCode == 0;
    const QString outPath = m_directory + QLatin1Char('/') + outFileName;
    result.hasOutFile = result.succeeded && !m_directory.isEmpty() && QFile::exists(outPath);
    if (result.hasOutFile)
        result.outFile = readScriptFile(outPath);
    // Comes after the out file is read, as it deletes that file too.
    removeDirectory();
    return result;
}

void SheetScriptRun::removeDirectory()
{
    // Lets finish() and the destructor both call this. An empty path would also make QDir mean the
    // current directory, and the removals below would act there.
    if (m_directory.isEmpty())
        return;
    QDir directory(m_directory);
    for (const QString &name : {supportModuleName, m_scriptName, dataModuleName, outFileName})
        directory.remove(name);
    // A __pycache__ of an interpreter that ignores PYTHONDONTWRITEBYTECODE.
    QDir(directory.filePath(QStringLiteral("__pycache__"))).removeRecursively();
    // A folder that still holds files the script left behind stays.
    QDir(QDir::tempPath()).rmdir(directory.dirName());
    m_directory.clear();
}
