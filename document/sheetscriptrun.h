#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QProcess;

/// One run of an event-sheet script: a private exchange folder holding the support module, a
/// copy of the script and the sheet's data module, the Python interpreter started on it, and
/// the folder's clean-up. The sheet reads the output file the script leaves there.
class SheetScriptRun : public QObject
{
    Q_OBJECT
public:
    /// What a finished run left: its exit, its standard streams and the output file's bytes.
    struct Result
    {
        bool succeeded = false;
        bool hasOutFile = false;
        QByteArray output;
        QByteArray errors;
        QByteArray outFile;
    };

    static const QString outFileName;       // the file a script writes the sheet into
    static const QString dataModuleName;    // the sheet's cells as a Python module
    static const QString supportModuleName; // the helper module scripts import

    explicit SheetScriptRun(QObject *parent = nullptr);
    /// Kills a script still running and removes its folder. GUI thread.
    ~SheetScriptRun() override;

    /// True when `scriptName` may be copied into the exchange folder (not one of its modules).
    static bool isUsableScriptName(const QString &scriptName);
    /// Makes a fresh owner-only folder in the temporary folder, writes the three files and
    /// starts `python` on the script's absolute path (never a shell line, so no name becomes
    /// an option). False, with nothing left behind, when any step fails. GUI thread.
    [[nodiscard]] bool start(const QString &python, const QString &scriptPath,
                             const QByteArray &dataModule);
    /// True between a successful start() and finish().
    bool isRunning() const { return !m_process.isNull(); }
    /// The exchange folder of the run, empty when none runs.
    QString directory() const { return m_directory; }
    /// The script's file name.
    QString scriptName() const { return m_scriptName; }
    /// Ends the run (a process still running is killed), collects what it left and removes
    /// the folder. `failed`: the process crashed or never started.
    Result finish(int exitCode, bool failed);

signals:
    /// The interpreter ended, or could not start (exit code -1, failed).
    void finished(int exitCode, bool failed);

private:
    void removeDirectory();

    QPointer<QProcess> m_process; // a child of this run
    QString m_directory;
    QString m_scriptName;
};
