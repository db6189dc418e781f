#pragma once

#include <QDir>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class OpEntryParser;
class QProcess;

/// Finds a program on the search path: an absolute name is returned unchanged; otherwise the
/// first executable regular file named `name` in an absolute directory of PATH (empty and
/// relative entries are skipped, each directory is looked at once), else `fallback`.
/// Any thread.
QString which(const QString &name, const QString &fallback);

/// Bridge to the Risset plugin manager, run as the "risset" command on PATH or as the Python
/// module "risset". The constructor asks it once for its report; without an answer the
/// manager counts as not installed and the built-in catalogue stands alone. The main window
/// asks without waiting (the second constructor), so a slow Python never holds up its start.
/// Every run starts in the per-user data directory (owner-only) with PYTHONSAFEPATH=1, so no
/// "risset" module lying in the program's current directory is ever imported.
/// GUI thread only.
class Risset
{
public:
    /// Runs Risset ("info", "--full") and reads its report. `pythonExecutable` is the
    /// Options/Environment/pythonExecutable setting.
    explicit Risset(QString pythonExecutable);
    /// Starts the same run and returns at once; `onProbed` is called on the GUI thread once
    /// the report is read or Risset counts as not installed (nothing to run, no answer in
    /// 30 s), always from the event loop. Not called when the bridge goes first.
    Risset(QString pythonExecutable, std::function<void()> onProbed);
    ~Risset();
    Risset(const Risset &) = delete;
    Risset &operator=(const Risset &) = delete;

    /// Makes Risset write its opcode reference to "opcodes.xml" in rissetRoot. 0 on success
    /// (opcodesXmlPath then names that file); 1 when Risset did not start, did not finish in
    /// 30 s, crashed or exited non-zero (opcodesXmlPath kept); 3 when not installed or there
    /// is no way to run it.
    [[nodiscard]] int generateOpcodesXml();
    /// Copies each plugin's installed state into the catalogue's entries of its opcodes. An
    /// opcode is installed when any plugin listing it is; entries of the built-in reference
    /// are never marked not installed.
    void markOpcodeTree(OpEntryParser *tree);
    /// The plugin opcode's HTML page, or empty (also for names that are not plain words).
    QString htmlManpage(const QString &opcode) const;
    /// The plugin opcode's Markdown page, or empty (also for names that are not plain words).
    QString markdownManpage(const QString &opcode) const;
    /// Makes Risset build its HTML documentation. With a callback: returns 0 at once, and the
    /// callback later gets the exit code (-1 on a crash) on the GUI thread; a run that cannot
    /// start never calls it. Without one: waits up to 30 s and returns 0 (built), 1 (failed
    /// or non-zero exit), 2 (no "index.html" after it) or 3 (not installed).
    int generateDocumentation(std::function<void(int)> callback = {});
    /// Disposes of the finished asynchronous documentation runs.
    void cleanupProcesses();
    /// Clones (or refreshes) the plugin documentation with git into localDocsDir. Always true.
    bool downloadDocumentation();
    /// The directory of built HTML documentation, or empty.
    QString findHtmlDocumentation() const;
    /// Nothing to prepare: pages are looked up by name.
    void initIndex() {}

    /// The per-user data directory in which every run starts (created owner-only).
    static QString dataDir();
    /// True when `word` can name a page: letters, digits and "_" only, not empty.
    static bool isPageWord(const QString &word);

    bool probed = false; // the report was asked for and answered, or never will be
    bool isInstalled = false;
    QString version;
    QDir rissetRoot;
    QString opcodesXmlPath;
    QDir htmlDocsDir;
    QDir manpagesDir;
    QDir localDocsDir;
    QStringList installedPlugins;
    QHash<QString, bool> pluginInstalled;
    QHash<QString, QString> opcodeToPlugin;
    QHash<QString, QStringList> pluginOpcodes;
    QString pythonExe;
    QString rissetScript;
    QList<QProcess *> processes;

    struct RunResult;

private:
    static QStringList infoArguments();
    void prepareDataDir();
    void choosePython(const QString &pythonExecutable);
    // Runs `program` without waiting; `then` gets what the run came to.
    void startProbe(const QString &program, const QStringList &arguments,
                    std::function<void(const RunResult &)> then);
    void finishProbe(const QByteArray &report);
    void readReport(const QByteArray &report);
    // The program and leading arguments of a run: rissetScript, else pythonExe -m risset.
    bool command(QString *program, QStringList *arguments) const;

    std::function<void()> m_onProbed;
    QProcess *m_probe = nullptr; // the report's run while it goes on
    QObject m_context;           // ends the probe's posted calls with the bridge
};
