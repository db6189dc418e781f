/*
 * Starts external programs and opens addresses through overridable methods, with free functions
 * that quote a shell word and tell whether, and why not, a program can be run.
 */
#include "app/launcher.h"
#include "app/applogging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

Launcher::~Launcher() = default;

int Launcher::startProcess(const QString &program, const QStringList &arguments,
                           const QString &workingDirectory, QString *error)
{
    // No parent: the started program outlives this object and the window.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    // A missing folder would make the start fail, so the program then inherits the current one.
    if (!workingDirectory.isEmpty() && QDir(workingDirectory).exists())
        process->setWorkingDirectory(workingDirectory);
    // Connected before the start so that even a very short run is cleaned up. A process that fails
    // to start never emits finished, hence the separate deleteLater() below.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    if (process->waitForStarted(30000)) {
        qCDebug(lcApp) << "Launched external program with id:" << process->processId();
        return 0;
    }
    qCDebug(lcApp) << "Failed to start process:" << program << arguments << process->errorString();
    if (error)
        *error = process->errorString();
    process->deleteLater();
    return 1;
}

bool Launcher::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QString shellQuote(const QString &value)
{
    QString quoted = value;
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'. An empty value gives '', still one
    // word.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isRunnableProgram(const QString &program)
{
    if (program.isEmpty())
        return false;
    // A slash makes it a path, relative ones resolved against the current folder, and PATH is not
    // searched. Folders usually carry the execute bit too, hence isFile().
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString whyNotRunnable(const QString &program)
{
    if (isRunnableProgram(program))
        return QString();
    if (program.isEmpty())
        return QCoreApplication::translate("Launcher", "no program is named");
    if (!program.contains(QLatin1Char('/')))
        return QCoreApplication::translate("Launcher", "no program of that name is on the PATH");
    // Only names with a slash get here. exists() follows links, so a dangling link counts as no
    // such file.
    const QFileInfo info(program);
    if (!info.exists())
        return QCoreApplication::translate("Launcher", "there is no such file");
    if (info.isDir())
        return QCoreApplication::translate("Launcher", "it is a folder");
    return QCoreApplication::translate("Launcher", "it is not an executable file");
}
