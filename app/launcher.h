#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

/// The one door to programs outside Tonelith: every program start and every address handed
/// to the desktop goes through here, so tests can record the calls instead. GUI thread only.
class Launcher
{
public:
    virtual ~Launcher();

    /// Starts `program` with `arguments`, in `workingDirectory` when that exists, and waits up
    /// to 30 s for the start. The program outlives the call and is never stopped by us.
    /// 0 when it started, 1 when not; then `error` (when not null) says why.
    virtual int startProcess(const QString &program, const QStringList &arguments,
                             const QString &workingDirectory, QString *error);
    /// Hands an address (web page or local file) to the desktop's default application.
    virtual bool openUrl(const QUrl &url);
};

/// `value` as one POSIX shell word: in single quotes, each "'" written as '\''.
QString shellQuote(const QString &value);

/// True when `program` names an executable regular file, or a program found on PATH.
bool isRunnableProgram(const QString &program);
/// Why `program` is not runnable (isRunnableProgram), in words for the user ("there is no such
/// file"); empty when it is.
QString whyNotRunnable(const QString &program);
