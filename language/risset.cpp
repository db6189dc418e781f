/*
 * Finds the Risset plugin manager, runs it as a separate program and keeps what it reports about
 * plugins, opcodes and documentation. Construction probes it with "info --full": first the risset
 * script from the search path, then a Python interpreter with "-m risset". One constructor blocks
 * until that is done, the other works from the event loop and notifies a callback. The JSON report
 * sets isInstalled, the directories and the plugin tables, on which the generators, manual page
 * lookups and catalogue marks depend; before it, they refuse, answer empty or change nothing.
 */
#include "language/risset.h"

#include "language/languagelogging.h"
#include "language/opentryparser.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

// What a run came to.
struct Risset::RunResult
{
    bool started = false;
    bool finished = false; // within the wait, normally or by a crash
    // Status, exit code and output are filled in only for a finished run. Otherwise the defaults
    // stay, so a run that failed to start still shows NormalExit and 0; test finished first.
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = 0;
    QByteArray output; // standard output
    // Empty after a normal exit, even when the exit code is not 0.
    QString error;
};

namespace {

// runAndWait() applies this limit twice, 30 s for the start and 30 s more for the end;
// startProbe() has one timer of 30 s over both.
constexpr int RunTimeoutMs = 30000;

// The public repository of Risset's plugin documentation and the command that refreshes a
// clone of it.
const char *const DocsRepository = "https://github.com/csound-plugins/risset-docs";

using RunResult = Risset::RunResult;

// Every run starts in the owner-only data directory, gets no input, and runs Python with
// PYTHONSAFEPATH so that "-m risset" never imports a module from that directory.
void prepare(QProcess &process)
{
    process.setWorkingDirectory(Risset::dataDir());
    // setProcessEnvironment() replaces the whole environment, so the variable is added to a copy
    // of the inherited one; otherwise the program would lose PATH and the rest.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONSAFEPATH"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // A program that tries to read input gets end of file at once instead of waiting until the
    // time limit.
    process.setStandardInputFile(QProcess::nullDevice());
}

// Only a program named by an absolute path is started: a bare name would be looked up again
// by QProcess, with rules of its own.
bool startable(const QString &program, QString *error)
{
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) {
        *error = QStringLiteral("no program found for \"%1\"").arg(program);
        return false;
    }
    return true;
}

// Blocks the calling thread until the program ends or the limit passes. A refused program comes
// back with started and finished false and only the error text set.
RunResult runAndWait(const QString &program, const QStringList &arguments)
{
    RunResult result;
    if (!startable(program, &result.error))
        return result;
    QProcess process;
    prepare(process);
    process.start(program, arguments);
    result.started = process.waitForStarted(RunTimeoutMs);
    if (result.started)
        result.finished = process.waitForFinished(RunTimeoutMs);
    if (result.finished) {
        result.status = process.exitStatus();
        result.exitCode = process.exitCode();
        result.output = process.readAllStandardOutput();
    } else {
        // The text is taken before the kill below, which would put its own crash error in place of
        // the real cause.
        result.error = process.errorString();
        // A program that failed to start is already NotRunning; one that ran out of time is still
        // going, so it is killed and given a second to end before the local QProcess is destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(1000);
        }
    }
    // A crash counts as finished, so the branch above left the error empty.
    if (result.error.isEmpty() && result.status == QProcess::CrashExit)
        result.error = process.errorString();
    return result;
}

// A directory of the report counts only when it was given as an absolute path: an empty or
// relative one would name this program's current directory.
bool reportedDirExists(const QDir &dir)
{
    return dir.isAbsolute() && dir.exists();
}

// mkpath() also succeeds for a directory that exists, so the permissions are set again on every
// call. They apply to the last directory of the path only, not to parents made on the way.
bool ensureOwnerOnlyDirectory(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner);
}

} // namespace

// Looks the name up in the directories of PATH, in order, and gives the first executable file. An
// absolute name comes back unchecked. The fallback is given only after a search that found
// nothing; with an unset or empty PATH the answer is an empty string.
QString which(const QString &name, const QString &fallback)
{
    if (QDir::isAbsolutePath(name))
        return name;
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    if (path.isEmpty())
        return QString();
    QSet<QString> seen;
    for (const QString &entry : path.split(QLatin1Char(':'))) {
        // An empty or relative entry would make the answer depend on the current directory.
        if (entry.isEmpty() || !QDir::isAbsolutePath(entry))
            continue;
        // Cleaning the path lets the duplicate test see equal directories: with
        // "/usr/bin::bin:/usr/bin/" only "/usr/bin" is searched, since the empty and relative
        // entries are skipped and the last one cleans to the first.
        const QString directory = QDir::cleanPath(entry);
        if (seen.contains(directory))
            continue;
        seen.insert(directory);
        const QString candidate = QDir(directory).filePath(name);
        qCDebug(lcLanguage).noquote() << "which: Inspecting " << candidate;
        const QFileInfo info(candidate);
        // Directories usually carry the execute bit too, so isFile() is needed to pass over a
        // directory of that name.
        if (info.isFile() && info.isExecutable()) {
            qCDebug(lcLanguage).noquote() << "which: Found!";
            return candidate;
        }
    }
    return fallback;
}

// Only computes the path; prepareDataDir() and downloadDocumentation() make the directory.
QString Risset::dataDir()
{
#ifdef Q_OS_MACOS
    return QDir::home().filePath(QStringLiteral("Library/Application Support/tonelith"));
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/tonelith");
#endif
}

// The pattern covers the whole word, so an empty word or one with a dot or slash, such as "../x",
// is refused. The page lookups rely on this to keep the file name inside their directory.
bool Risset::isPageWord(const QString &word)
{
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]+")));
    return plain.match(word).hasMatch();
}

// Probes while the caller waits. Only a run that did not finish leads on to Python: a script that
// ends with an error code still counts as the way to run Risset, and readReport() then judges its
// output.
Risset::Risset(QString pythonExecutable)
{
    // Comes before the first run because that run uses the data directory as its working
    // directory.
    prepareDataDir();
    const QString script = which(QStringLiteral("risset"), QString());
    RunResult report = runAndWait(script, infoArguments());
    if (report.finished) {
        rissetScript = script;
    } else {
        qCDebug(lcLanguage).noquote() << "Risset: Risset script not installed" << report.error;
        rissetScript.clear();
        choosePython(pythonExecutable);
        report = runAndWait(pythonExe, QStringList{QStringLiteral("-m"), QStringLiteral("risset")}
                                           + infoArguments());
        if (!report.finished) {
            qCDebug(lcLanguage).noquote() << "Risset: Risset not installed for python " + pythonExe
                                                 + ", error: " + report.error;
            probed = true;
            return;
        }
    }
    readReport(report.output);
    probed = true;
}

// Probes without blocking on the program: the constructor returns with probed not yet set here,
// and finishProbe() sets it later. The closures hold script and pythonExecutable by value because
// they run after the constructor's arguments are gone.
Risset::Risset(QString pythonExecutable, std::function<void()> onProbed)
    : m_onProbed(std::move(onProbed))
{
    prepareDataDir();
    const QString script = which(QStringLiteral("risset"), QString());
    startProbe(script, infoArguments(), [this, script, pythonExecutable](const RunResult &report) {
        if (report.finished) {
            rissetScript = script;
            finishProbe(report.output);
            return;
        }
        qCDebug(lcLanguage).noquote() << "Risset: Risset script not installed" << report.error;
        rissetScript.clear();
        choosePython(pythonExecutable);
        // This second run starts from within the end of the first, which is possible because
        // startProbe() has released m_probe by then.
        startProbe(pythonExe,
                   QStringList{QStringLiteral("-m"), QStringLiteral("risset")} + infoArguments(),
                   [this](const RunResult &second) {
                       if (!second.finished) {
                           qCDebug(lcLanguage).noquote()
                               << "Risset: Risset not installed for python " + pythonExe
                                      + ", error: " + second.error;
                       }
                       // An empty report makes finishProbe() skip the reading but still set probed
                       // and notify, so a listener hears of a failure as well.
                       finishProbe(second.finished ? second.output : QByteArray());
                   });
    });
}

QStringList Risset::infoArguments()
{
    return {QStringLiteral("info"), QStringLiteral("--full")};
}

void Risset::prepareDataDir()
{
    localDocsDir = QDir(dataDir() + QStringLiteral("/risset-docs"));
    if (!ensureOwnerOnlyDirectory(dataDir()))
        qCDebug(lcLanguage).noquote() << "Risset: could not make the data directory" << dataDir();
}

// If the search finds nothing, the bare name "python3" remains. startable() refuses it, so the
// following run reports an error instead of starting something.
void Risset::choosePython(const QString &pythonExecutable)
{
    // A relative name would be the current directory's file: only absolute paths are taken as
    // they are, anything else goes through the search path.
    if (QDir::isAbsolutePath(pythonExecutable) && QFileInfo(pythonExecutable).isFile())
        pythonExe = pythonExecutable;
    else if (pythonExecutable.isEmpty())
        pythonExe = which(QStringLiteral("python3"), QStringLiteral("python3"));
    else
        pythonExe = which(pythonExecutable, QStringLiteral("python3"));
    qCDebug(lcLanguage).noquote() << "Risset: Python binary: " << pythonExe;
}

// Starts one probing run and hands its result to then, from a signal or the event loop. m_probe
// marks the run in progress, so one probe must end before the next begins.
void Risset::startProbe(const QString &program, const QStringList &arguments,
                        std::function<void(const RunResult &)> then)
{
    RunResult result;
    // The context object ties the delayed call to m_context: once that is destroyed, the call is
    // dropped.
    if (!startable(program, &result.error)) {
        // Always from the event loop, never inside the caller's constructor.
        QTimer::singleShot(0, &m_context, [then, result] { then(result); });
        return;
    }
    auto *process = new QProcess;
    prepare(*process);
    m_probe = process;
    // As a child of the process the timer is deleted together with it.
    auto *timeout = new QTimer(process);
    timeout->setSingleShot(true);
    // Exactly one of finished, a failed start or the timeout ends the run.
    auto end = [this, process, timeout, then](bool finished, const QString &error) {
        // A signal that arrives after the run has ended finds another value in m_probe and is
        // ignored.
        if (m_probe != process)
            return;
        // Cleared before the result is passed on, since the receiver may start the second probe
        // and store it here.
        m_probe = nullptr;
        timeout->stop();
        const auto next = then; // the connections holding this closure go below
        // Disconnecting before the kill keeps the finished signal of the killed program from
        // coming back into this closure.
        process->disconnect();
        RunResult run;
        run.started = true;
        run.finished = finished;
        run.error = error;
        if (finished) {
            run.status = process->exitStatus();
            run.exitCode = process->exitCode();
            run.output = process->readAllStandardOutput();
            if (run.status == QProcess::CrashExit)
                run.error = process->errorString();
        } else if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        // Deletion waits for the event loop because this code can be running inside a signal of
        // the process itself.
        process->deleteLater();
        next(run);
    };
    QObject::connect(process, &QProcess::finished, process, [end] { end(true, QString()); });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [end, process](QProcess::ProcessError error) {
                         // A program that fails to start sends no finished signal, so that error
                         // must end the run here. A crash is followed by finished and is handled
                         // there.
                         if (error == QProcess::FailedToStart)
                             end(false, process->errorString());
                     });
    QObject::connect(timeout, &QTimer::timeout, process,
                     [end] { end(false, QStringLiteral("no answer in time")); });
    // The timer runs before start() is called, so that a failure reported during the start finds
    // it active and stops it.
    timeout->start(RunTimeoutMs);
    process->start(program, arguments);
}

// Sets probed before notifying, so the callback sees the final state and can read the results.
void Risset::finishProbe(const QByteArray &report)
{
    if (!report.isEmpty())
        readReport(report);
    probed = true;
    if (m_onProbed)
        m_onProbed();
}

Risset::~Risset()
{
    // A probe still asking ends with the bridge; its notifications must not reach it.
    if (m_probe) {
        // Disconnected first: waiting for the killed program would otherwise deliver its end to a
        // bridge that is being destroyed.
        m_probe->disconnect();
        m_probe->kill();
        m_probe->waitForFinished(1000);
        delete m_probe;
    }
    // Runs still going end with the program; their notifications must not reach this bridge.
    for (QProcess *process : std::as_const(processes)) {
        // Deleting a QProcess kills a program that is still running and waits for it, which could
        // emit finished; that closure calls cleanupProcesses(), which would change the list during
        // this loop.
        process->disconnect();
        delete process;
    }
}

// Takes over the JSON report. Output that is not a JSON object yields an empty object and
// therefore an empty version, which is the one sign used for a failed run; the other fields are
// then left alone.
void Risset::readReport(const QByteArray &output)
{
    const QJsonObject report = QJsonDocument::fromJson(output).object();
    version = report.value(QStringLiteral("version")).toString();
    if (version.isEmpty()) {
        isInstalled = false;
        qCDebug(lcLanguage).noquote()
            << "Risset: Risset did not execute correctly: " << output.left(200);
        return;
    }
    // Before anything else: generating the opcode reference below requires it.
    isInstalled = true;
    // A key missing from the report gives an empty text and thus the relative directory ".", which
    // the isAbsolute() tests refuse later.
    rissetRoot = QDir(report.value(QStringLiteral("rissetroot")).toString());
    htmlDocsDir = QDir(report.value(QStringLiteral("htmldocs")).toString());
    opcodesXmlPath = report.value(QStringLiteral("opcodesxml")).toString();
    // Needs isInstalled and rissetRoot set above. The generating run blocks, whichever constructor
    // began the probe, and replaces opcodesXmlPath only when it succeeds.
    if (!QFile::exists(opcodesXmlPath)) {
        qCDebug(lcLanguage).noquote()
            << "Risset: Did not find opcodes.xml, path = " << opcodesXmlPath;
        (void)generateOpcodesXml(); // the main window looks for the file again
    }
    manpagesDir = QDir(report.value(QStringLiteral("manpages")).toString());
    qCDebug(lcLanguage).noquote() << "Risset: Risset opcodes.xml: " << opcodesXmlPath;
    qCDebug(lcLanguage).noquote() << "Risset: Risset version: " << version;
    qCDebug(lcLanguage).noquote() << "Risset: Risset manual: " << htmlDocsDir.absolutePath();

    const QJsonObject plugins = report.value(QStringLiteral("plugins")).toObject();
    const QStringList names = plugins.keys(); // sorted by name
    for (const QString &plugin : names) {
        qCDebug(lcLanguage).noquote() << "Risset: Risset - parsing plugin" << plugin;
        const QJsonObject entry = plugins.value(plugin).toObject();
        const bool installed = entry.value(QStringLiteral("installed")).toBool(false);
        QStringList opcodes;
        const QJsonArray list = entry.value(QStringLiteral("opcodes")).toArray();
        for (const QJsonValue &value : list) {
            const QString opcode = value.toString();
            if (opcode.isEmpty())
                continue;
            opcodes.append(opcode);
            // An opcode several plugins list maps to an installed one when there is one, so
            // that the catalogue and the help lookup count it installed.
            const auto mapped = opcodeToPlugin.constFind(opcode);
            // If "a" (not installed) and "b" (installed) both list an opcode, it maps first to "a"
            // and then to "b". If "a" is the installed one, "b" leaves it alone. When both have
            // the same state, the later name wins.
            if (mapped == opcodeToPlugin.constEnd() || installed
                || !pluginInstalled.value(*mapped)) {
                opcodeToPlugin.insert(opcode, plugin);
            }
        }
        // Stored after the plugin's opcodes, so the test above reads the state of plugins handled
        // earlier.
        pluginInstalled.insert(plugin, installed);
        pluginOpcodes.insert(plugin, opcodes);
        if (installed)
            installedPlugins.append(plugin);
    }
}

// Gives the program and its leading arguments; callers append the Risset command to them. The
// script found by the probe goes before Python, and with neither the result is false and both
// outputs stay as they were.
bool Risset::command(QString *program, QStringList *arguments) const
{
    if (!rissetScript.isEmpty()) {
        *program = rissetScript;
        arguments->clear();
        return true;
    }
    if (pythonExe.isEmpty())
        return false;
    *program = pythonExe;
    *arguments = {QStringLiteral("-m"), QStringLiteral("risset")};
    return true;
}

// Writes opcodes.xml into Risset's root directory and waits for it. Returns 0 on success, 1 when
// the root is unusable or the run fails, and 3 when Risset is not installed or cannot be called.
int Risset::generateOpcodesXml()
{
    if (!isInstalled) {
        qCDebug(lcLanguage).noquote() << "generateOpcodesXml: Risset is not installed";
        return 3;
    }
    // A relative root would be resolved by the run against the data directory, its working
    // directory, but by this program against its own current directory.
    if (!rissetRoot.isAbsolute()) {
        qCDebug(lcLanguage).noquote()
            << "generateOpcodesXml: Risset reported no root directory:" << rissetRoot.path();
        return 1;
    }
    const QString output = rissetRoot.filePath(QStringLiteral("opcodes.xml"));
    QString program;
    QStringList arguments;
    if (!command(&program, &arguments)) {
        qCDebug(lcLanguage).noquote()
            << "generateOpcodesXml: Either the risset script should be known or "
               "the python executable should be known...";
        return 3;
    }
    arguments << QStringLiteral("--debug") << QStringLiteral("dev") << QStringLiteral("--outfile")
              << output << QStringLiteral("opcodesxml");
    qCDebug(lcLanguage).noquote()
        << "generateOpcodesXml: Calling risset to generate opcodes.xml. exec: " << program
        << ", args: " << arguments.join(QLatin1Char(' '));
    const RunResult run = runAndWait(program, arguments);
    // A run that did not start, did not end in time or crashed wrote nothing to rely on.
    if (!run.finished || run.status == QProcess::CrashExit || run.exitCode != 0) {
        qCDebug(lcLanguage).noquote()
            << "generateOpcodesXml: Error while generating opcodesxml" << run.exitCode << run.error;
        return 1;
    }
    opcodesXmlPath = output;
    return 0;
}

// Carries the plugins' installed state into opcodeList. The copies in the hash and the category
// lists are not touched.
void Risset::markOpcodeTree(OpEntryParser *tree)
{
    if (!tree || opcodeToPlugin.isEmpty())
        return;
    for (Opcode &entry : tree->opcodeList) {
        if (entry.builtIn)
            continue; // Csound itself provides it, whatever a plugin says
        const auto plugin = opcodeToPlugin.constFind(entry.opcodeName);
        // An opcode that no plugin lists keeps the state it has.
        if (plugin == opcodeToPlugin.constEnd() || plugin->isEmpty())
            continue;
        entry.installed = pluginInstalled.value(*plugin);
    }
    // The names were possibly read before the marks.
    tree->opcodeNameCache.clear();
}

// Gives the path of opcodes/<name>.html below the reported HTML directory, or an empty string when
// the directory, the name or the file does not serve.
QString Risset::htmlManpage(const QString &opcode) const
{
    if (!reportedDirExists(htmlDocsDir)) {
        qCDebug(lcLanguage).noquote()
            << "htmlManpage: Risset's documentation not found. Searched:" << htmlDocsDir.path();
        return QString();
    }
    if (!isPageWord(opcode)) {
        qCDebug(lcLanguage).noquote() << "htmlManpage: not an opcode name:" << opcode;
        return QString();
    }
    const QString path =
        htmlDocsDir.filePath(QStringLiteral("opcodes/") + opcode + QStringLiteral(".html"));
    if (QFile::exists(path)) {
        qCDebug(lcLanguage).noquote()
            << "htmlManpage: Risset: found html man page for opcode" << opcode << ": " << path;
        return path;
    }
    qCDebug(lcLanguage).noquote() << "htmlManpage: Risset: did not find html page for opcode"
                                  << opcode << "\n... Searched: " << path;
    return QString();
}

QString Risset::markdownManpage(const QString &opcode) const
{
    if (!reportedDirExists(manpagesDir)) {
        qCDebug(lcLanguage).noquote() << "markdownManpage: Risset markdown root not set";
        return QString();
    }
    if (!isPageWord(opcode)) {
        qCDebug(lcLanguage).noquote() << "markdownManpage: not an opcode name:" << opcode;
        return QString();
    }
    // Unlike the HTML pages, these lie directly in the reported directory.
    const QString path = manpagesDir.filePath(opcode + QStringLiteral(".md"));
    if (QFile::exists(path))
        return path;
    qCDebug(lcLanguage).noquote() << "markdownManpage: Did not find markdown manpage for opcode"
                                  << opcode << "... Searched: " << path;
    return QString();
}

// Without a callback it waits and returns 0 for success, 1 for a failed run, 2 when the run left
// no index page and 3 when Risset cannot be called. With a callback it returns 0 at once, before
// the outcome is known.
int Risset::generateDocumentation(std::function<void(int)> callback)
{
    if (!isInstalled) {
        qCDebug(lcLanguage).noquote() << "generateDocumentation: Risset is not installed";
        return 3;
    }
    QString program;
    QStringList arguments;
    if (!command(&program, &arguments)) {
        qCDebug(lcLanguage).noquote() << "generateDocumentation: no way to run Risset";
        return 3;
    }
    arguments << QStringLiteral("makedocs");
    if (callback) {
        auto *process = new QProcess;
        prepare(*process);
        // The list owns the process until cleanupProcesses() takes it off; the destructor deletes
        // what is still in it.
        processes.append(process);
        QObject::connect(
            process, &QProcess::finished, process,
            [this, callback](int exitCode, QProcess::ExitStatus status) {
                // The callback gets the program's exit code, or -1 after a crash, where the exit
                // code has no meaning.
                callback(status == QProcess::CrashExit ? -1 : exitCode);
                cleanupProcesses();
            },
            Qt::DirectConnection);
        QString error;
        if (startable(program, &error))
            process->start(program, arguments);
        else
            qCDebug(lcLanguage).noquote() << "generateDocumentation:" << error;
        return 0;
    }
    const RunResult run = runAndWait(program, arguments);
    if (!run.finished || run.status == QProcess::CrashExit || run.exitCode != 0) {
        qCDebug(lcLanguage).noquote()
            << "generateDocumentation: Error while making documentation. Risset "
               "args: "
            << arguments.join(QLatin1Char(' '));
        return 1;
    }
    // An exit code of 0 is not enough here; the index page must exist where the report said it
    // would.
    if (reportedDirExists(htmlDocsDir) && htmlDocsDir.exists(QStringLiteral("index.html"))) {
        qCDebug(lcLanguage).noquote() << "generateDocumentation: Risset makedocs OK!";
        return 0;
    }
    qCDebug(lcLanguage).noquote()
        << "Risset::generateDocumentation failed to genererate HTML docs, path: "
        << htmlDocsDir.path();
    return 2;
}

void Risset::cleanupProcesses()
{
    // Goes from the end down because removeAt() moves later entries forward: after removing index
    // 1 of 3, index 0 is still in place and no entry is skipped.
    for (qsizetype i = processes.size() - 1; i >= 0; --i) {
        QProcess *process = processes.at(i);
        // The process id is 0 whenever no program is running, whether it has ended or did not
        // start.
        if (process->processId() == 0) {
            processes.removeAt(i);
            // The finished notification may still be on its way through this object.
            process->deleteLater();
        }
    }
    qCDebug(lcLanguage).noquote() << "cleanupProcesses: Running processes: " << processes.size();
}

bool Risset::downloadDocumentation()
{
    if (!ensureOwnerOnlyDirectory(dataDir()))
        qCDebug(lcLanguage).noquote() << "downloadDocumentation: could not make" << dataDir();
    const QString git = which(QStringLiteral("git"), QString());
    QStringList arguments;
    // The first call makes a clone without history; later ones update it. "-C" is needed because
    // the run starts in the data directory, and "--ff-only" makes git stop rather than merge when
    // the histories have parted.
    if (!localDocsDir.exists()) {
        arguments << QStringLiteral("clone") << QStringLiteral("--depth") << QStringLiteral("1")
                  << QString::fromLatin1(DocsRepository) << localDocsDir.path();
    } else {
        arguments << QStringLiteral("-C") << localDocsDir.path() << QStringLiteral("pull")
                  << QStringLiteral("--ff-only");
    }
    const RunResult run = runAndWait(git, arguments);
    qCDebug(lcLanguage).noquote() << "downloadDocumentation: git"
                                  << arguments.join(QLatin1Char(' '))
                                  << (run.finished ? "finished" : "did not finish") << run.exitCode;
    return true;
}

// Prefers the directory Risset reported and falls back to the "site" directory of the local clone,
// so it can answer even without Risset. The result is empty when neither holds an index page.
QString Risset::findHtmlDocumentation() const
{
    if (reportedDirExists(htmlDocsDir) && htmlDocsDir.exists(QStringLiteral("index.html")))
        return htmlDocsDir.path();
    if (localDocsDir.exists(QStringLiteral("site/index.html")))
        return localDocsDir.filePath(QStringLiteral("site"));
    return QString();
}
