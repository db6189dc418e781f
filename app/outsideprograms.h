#pragma once

#include "app/launcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdarg>
#include <memory>

class CodeGraphJob;
class Tonelith;
class QWidget;
struct CSOUND_;

/// The window's work with programs and tools outside the editor: terminal runs and their
/// scripts, the external sound editor, player and browser, the web addresses, the Csound
/// utilities, the orchestra's code graph and the standalone-application wizard. Every program
/// start and every address goes through its Launcher. Owned by the main window; GUI thread only.
class OutsidePrograms : public QObject
{
    Q_OBJECT
public:
    explicit OutsidePrograms(Tonelith *window);
    ~OutsidePrograms() override;

    /// Starts every outside program and opens every address; never null.
    Launcher *launcher() const { return m_launcher.get(); }
    /// Replaces the launcher (tests put a recorder here); a null one restores the real one.
    void setLauncher(std::unique_ptr<Launcher> launcher);

    /// The scripts and example copies the terminal runs made, to be removed at the end.
    const QStringList &tempScriptFiles() const { return m_tempScriptFiles; }
    /// Removes the files of tempScriptFiles() and forgets them.
    void removeTempScriptFiles();

    /// Starts a program in the current document's folder (the temporary folder for built-in
    /// examples); 0 when it started, 1 when not (logged; `error`, when not null, says why).
    int startProcess(const QString &program, const QStringList &arguments,
                     QString *error = nullptr);
    /// startProcess with the arguments given as one blank-separated string.
    int execute(QString executable, QString options);
    /// The run script of the current document: `file` (empty: the document and its companion)
    /// run by `executable` (empty: Csound with the run options' flags). Every inserted value is
    /// one single-quoted shell word.
    QString generateScript(bool realtime, QString file = QString(), QString executable = QString());
    /// Writes the run script `text` to a temporary file, listed for deletion, and opens it in
    /// the terminal; a failure is shown in a message box, and the script of a terminal that did
    /// not start is removed. True when the terminal started.
    bool runScriptInTerminal(const QString &text);
    /// The terminal script of a utility flag string ("-U name options "in" "out" ").
    QString generateUtilityScript(const QString &flags);
    /// The folder a utility runs in: the current document's, else the temporary folder.
    QString utilityDirectory() const;
    /// The program and arguments that open `scriptPath` in the configured terminal.
    QStringList terminalCommand(const QString &scriptPath) const;
    /// Opens `fileName` with the configured `program` when it can be run, else (or for an
    /// application bundle elsewhere than macOS) with the desktop's default application. `role`
    /// names the program for the user ("wave editor"): what cannot be started is said in the
    /// window, with the reason.
    void openWithProgram(const QString &role, const QString &program, const QString &fileName);
    /// The rendered or recorded sound file the editor and player open; empty when unknown.
    QString renderedAudioFile() const;
    /// Csound's message callback of a utility run inside the program: the text goes to the
    /// console given as the instance's host data. Called on the thread that runs the utility.
    static void utilitiesMessageCallback(CSOUND_ *csound, int attr, const char *format,
                                         va_list args);

    /// Runs the current document in the terminal ("Run Csound" is unchecked afterwards).
    void runInTerm(bool realtime = true);
    /// Runs the Python script `fileName` with the configured interpreter in a terminal.
    void runScript(QString fileName);
    /// Runs a Csound utility inside the program, or in a terminal when useAPI is off.
    void runUtility(QString flags);
    /// Opens a fresh utilities dialog (`show`) or closes the open one.
    void showUtilities(bool show);
    /// The open utilities dialog; null when none.
    QWidget *utilitiesDialog() const { return m_utilitiesDialog; }

    /// Starts drawing the current document's orchestra with `dot`, shown in a new graph
    /// window when it is ready; a drawing still running is cancelled.
    void createCodeGraph();
    /// Cancels the code graph being drawn, if any.
    void cancelCodeGraph();
    /// A graph window has gone.
    void closeGraph();
    /// The code graph being drawn; null when none.
    CodeGraphJob *codeGraphJob() const;
    /// The last code graph window made; null when it has gone.
    QWidget *graphicWindow() const { return m_graphicWindow; }
    /// How long one run of dot may take, in ms (the next drawing takes it).
    void setCodeGraphTimeLimitMs(int limit) { m_codeGraphTimeLimitMs = limit; }

    /// Builds a standalone application from the current, saved .csd through the wizard.
    void createApp();

    void openExternalEditor();
    void openExternalPlayer();
    void openExternalBrowser(QUrl url);
    void openFLOSSManual();
    void openOnlineDocumentation();
    void showManualOnline();
    void reportBug();
    void reportCsoundBug();
    void donate();
    void downloadManual();

private:
    /// Hands `target` to `program` as its one argument `argument`, or to the desktop's default
    /// application when no program is set or the one set cannot be run. A program that does not
    /// start, or a target nothing opens, is said in the window: which program (`role` names it
    /// for the user), and why; a program the desktop stood in for, in the status bar.
    void openOutside(const QString &role, const QString &program, const QString &argument,
                     const QUrl &target);
    /// Says in a message box that the terminal `program` with `arguments` did not start, and why.
    void reportTerminalNotStarted(const QString &program, const QStringList &arguments,
                                  const QString &why);
    /// Shows `text` with a Cancel button in the status bar; an empty text hides the note.
    void showCodeGraphNote(const QString &text);

    Tonelith *m_window;
    std::unique_ptr<Launcher> m_launcher = std::make_unique<Launcher>();
    QStringList m_tempScriptFiles;
    QPointer<QWidget> m_utilitiesDialog; // the open utilities dialog; it deletes itself when closed
    QPointer<QWidget> m_graphicWindow;   // the last code graph window made
    QPointer<CodeGraphJob> m_codeGraphJob; // the code graph being drawn; null when none
    int m_codeGraphTimeLimitMs = 60000;    // how long one run of dot may take
    QWidget *m_codeGraphNote = nullptr;    // in the status bar while a graph is drawn, with Cancel
};
