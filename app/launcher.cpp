#include "app/launcher.h"
#include "app/applogging.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

Launcher::~Launcher() = default;

int Launcher::startProcess(const QString &program, const QStringList &arguments,
                           const QString &workingDirectory)
{
    // No parent: the started program outlives this object and the window.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingDirectory.isEmpty() && QDir(workingDirectory).exists())
        process->setWorkingDirectory(workingDirectory);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    if (process->waitForStarted(30000)) {
        qCDebug(lcApp) << "Launched external program with id:" << process->processId();
        return 0;
    }
    qCDebug(lcApp) << "Failed to start process:" << program << arguments << process->errorString();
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
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isRunnableProgram(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}
