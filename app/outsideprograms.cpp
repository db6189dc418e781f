// Outside programs: terminal runs and utility scripts, Csound utilities inside the program,
// sound files, PDF files and web pages handed to other applications; the code graph and the
// standalone-application wizard.

#include "app/outsideprograms.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "app/tonelith.h"
#include "base/userprompt.h"
#include "base/windowplacement.h"
#include "document/documentpage.h"
#include "engine/configlists.h"
#include "engine/csoundcompat.h"
#include "engine/dockconsole.h"
#include "engine/options.h"
#include "tools/appproperties.h"
#include "tools/appwizard.h"
#include "tools/codegraphjob.h"
#include "tools/graphicwindow.h"
#include "tools/utilitiesdialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryFile>

#include <functional>
#include <vector>

namespace {

// QTemporaryFile replaces the XXXXXX with characters that make the name unique, so parallel runs
// do not share a file. The suffix stays after them: generateScript() and Csound both go by the
// ending of a document's name.
const QString kScriptTemplate = QStringLiteral("tonelith_run_script-XXXXXX.sh");
const QString kExampleTemplate = QStringLiteral("TonelithExample-XXXXXX.csd");

const char kFlossManualUrl[] = "https://flossmanual.csound.com/";
const char kOnlineDocumentationUrl[] = "https://github.com/tonelith/tonelith/wiki";
const char kManualOnlineUrl[] = "https://csound.com/docs/manual/index.html";
const char kReportBugUrl[] = "https://github.com/tonelith/tonelith/issues/new";
const char kReportCsoundBugUrl[] = "https://github.com/csound/csound/issues/new";
const char kDonateUrl[] = "https://github.com/sponsors/tonelith";
const char kManualArchiveUrl[] =
    "https://github.com/csound/manual/releases/download/6.18.0/Csound6.18.0_manual_html.zip";

/// The text of a self-deleting terminal script: change to `directory`, optionally show the
/// command, run it, wait for return, remove the script.
QString scriptText(const QString &pluginDir, bool exportPluginDir, const QString &directory,
                   const QString &command, bool showCommand)
{
    // `command` goes into the script as it is, so the caller must have quoted each of its words
    // for the shell; the directories are quoted here.
    QString script = QStringLiteral("#!/bin/sh\n");
    if (exportPluginDir)
        script += QStringLiteral("export %1=%2\n")
                      .arg(QLatin1String(csoundPluginDirVariable), shellQuote(pluginDir));
    script += QStringLiteral("cd ") + shellQuote(directory) + QLatin1Char('\n');
    // The whole command line is quoted once more, as a single argument, so that the shell prints
    // it literally instead of expanding it. The format reaches the script as '%s\n', because the
    // backslash is doubled only for C++.
    if (showCommand)
        script += QStringLiteral("printf '%s\\n' ") + shellQuote(command) + QLatin1Char('\n');
    script += command + QLatin1Char('\n');
    // The \n before "Press" is a real line break inside the shell's double quotes: it leaves a
    // blank line after the program's output.
    script += QStringLiteral("echo \"\nPress return to continue\"\n");
    script += QStringLiteral("dummy_var=\"\"\n");
    // Holds the terminal open until return is pressed; otherwise its window could close before the
    // output has been read.
    script += QStringLiteral("read dummy_var\n");
    // This must stay the last command, as the file is gone after it. "$0" still finds the script
    // after the cd above because writeTemporary() returns an absolute path, and that is what the
    // terminal gets.
    script += QStringLiteral("rm -- \"$0\"\n");
    return script;
}

/// Writes `text` (UTF-8) into a new owner-only file made from `nameTemplate` in the temporary
/// folder; its absolute path, empty when it could not be written.
QString writeTemporary(const QString &nameTemplate, const QString &text, bool executable)
{
    QTemporaryFile file(QDir::temp().filePath(nameTemplate));
    // The file has to outlive this function, since another program reads it later. From here on
    // each failure path must remove it itself, and after success the caller owns the removal.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QByteArray bytes = text.toUtf8();
    // A short write, as on a full disk, counts as a failure: half a script must not be run.
    if (file.write(bytes) != bytes.size()) {
        file.remove();
        return QString();
    }
    // Closing flushes the buffered bytes, so that the file is complete before its path is handed
    // out.
    file.close();
    if (executable)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                            | QFileDevice::ExeOwner);
    return QFileInfo(file.fileName()).absoluteFilePath();
}

/// A file name as an argument of a program: one that starts with "-" gets "./" before it, so
/// that no program takes it for an option.
QString fileArgument(const QString &name)
{
    // For example "-take.wav" becomes "./-take.wav", the same file in the working directory, while
    // "take.wav" and "/snd/-take.wav" stay as they are.
    return name.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + name : name;
}

/// The words of a utility flag string: blank-separated words, a double-quoted part one word
/// (empty too) in which \" and \\ stand for a double quote and a backslash. `quoted` gets, for
/// each word, whether it was quoted.
QStringList utilityWords(const QString &flags, QList<bool> *quoted = nullptr)
{
    // Traced on -U sndinfo "my in.wav" "": the words are -U, sndinfo, my in.wav and an empty one,
    // with the quoted flags false, false, true, true. `words` and `wordQuoted` grow together in
    // end(), so an index is valid for both.
    QStringList words;
    QList<bool> wordQuoted;
    QString word;
    bool inQuotes = false;
    bool inWord = false;
    bool wasQuoted = false;
    // Ends the current word, if there is one. Several blanks in a row add nothing, since inWord is
    // already false at the second.
    const auto end = [&] {
        if (inWord) {
            words.append(word);
            wordQuoted.append(wasQuoted);
        }
        word.clear();
        inWord = false;
        wasQuoted = false;
    };
    for (int i = 0; i < flags.size(); ++i) {
        const QChar c = flags.at(i);
        if (inQuotes) {
            // At the last character `next` is a null QChar, which matches neither escape, so a
            // backslash at the very end is kept as text.
            const QChar next = i + 1 < flags.size() ? flags.at(i + 1) : QChar();
            if (c == QLatin1Char('\\') && (next == QLatin1Char('"') || next == QLatin1Char('\\'))) {
                // The escaped character is taken here and skipped in the loop; otherwise an
                // escaped quote would also close the quoted part.
                word += next;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // Only the quoted part ends here, not the word: text that follows without a blank
                // joins it, so "ab"c gives the one word abc, marked as quoted.
                inQuotes = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Set at the opening quote, before any character has come, so that "" still counts as
            // a word. An empty name therefore keeps its place as input or output.
            inWord = true;
            wasQuoted = true;
        } else if (c == QLatin1Char(' ')) {
            end();
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it. A quoted part that was never closed also ends here and
    // is kept.
    end();
    if (quoted)
        *quoted = wordQuoted;
    return words;
}

/// The arguments of a utility flag string "-U <utility> <options> "<input>" "<output>" ", the
/// utility's name first, or an empty list when its last two words are not quoted names (the
/// output name not empty). The names are taken in `directory` and get fileArgument().
QStringList utilityArguments(const QString &flags, const QString &directory)
{
    QList<bool> quoted;
    QStringList words = utilityWords(flags, &quoted);
    const qsizetype n = words.size();
    // Four words are the least: -U, the utility's name, the input and the output. The size is
    // tested first, which keeps the n - 1 and n - 2 lookups within the lists. An empty input name
    // passes; an output name that is empty or all blanks does not.
    if (n < 4 || !quoted.at(n - 1) || !quoted.at(n - 2) || words.at(n - 1).trimmed().isEmpty())
        return {};
    // Only the two names are changed. In the folder /w, "in.wav" becomes /w/in.wav and an absolute
    // name stays as it is. An empty name stays empty, because absoluteFilePath() would turn it
    // into the folder itself. With no `directory` only a leading "-" is dealt with.
    for (qsizetype i = n - 2; i < n; ++i) {
        const QString &name = words.at(i);
        words[i] = fileArgument(
            directory.isEmpty() || name.isEmpty() ? name : QDir(directory).absoluteFilePath(name));
    }
    return words;
}

// Keeps the list free of duplicates, so that removeTempScriptFiles() tries each file once.
void appendOnce(QStringList &list, const QString &name)
{
    if (!list.contains(name))
        list.append(name);
}

} // namespace

OutsidePrograms::OutsidePrograms(Tonelith *window)
    : QObject(window)
    , m_window(window)
{}

OutsidePrograms::~OutsidePrograms() = default;

// Passing null installs the standard Launcher, so m_launcher is not null after this call.
// startProcess() and openOutside() rely on that and use it unchecked.
void OutsidePrograms::setLauncher(std::unique_ptr<Launcher> launcher)
{
    m_launcher = launcher ? std::move(launcher) : std::make_unique<Launcher>();
}

// Deletes the scripts and text copies of earlier terminal runs. A script that has already removed
// itself does no harm here, as the result of QFile::remove() is ignored. A terminal that has not
// read its file yet would lose it, so the call belongs where no run is still starting.
void OutsidePrograms::removeTempScriptFiles()
{
    for (const QString &file : std::as_const(m_tempScriptFiles))
        QFile::remove(file);
    m_tempScriptFiles.clear();
}

// Csound calls this for each message of a utility that runs inside the program. It is a plain C
// callback without an object, so the console comes from the host data that runUtility() set on the
// instance; without a console the message is dropped.
void OutsidePrograms::utilitiesMessageCallback(CSOUND_ *csound, int attr, const char *format,
                                               va_list args)
{
    Q_UNUSED(attr)
    auto *console = static_cast<DockConsole *>(csoundGetHostData(csound));
    if (!console)
        return;
    // Formatting uses up a va_list. The copy leaves the caller's own list untouched, and each
    // va_copy needs its va_end.
    va_list copy;
    va_copy(copy, args);
    const QString message = QString::vasprintf(format, copy);
    va_end(copy);
    console->appendMessage(message);
}

// Starts a program in the folder of the current document. The callers here take 0 as started and
// anything else as a failure, with the reason in `error`. Without a document the launcher gets an
// empty directory.
int OutsidePrograms::startProcess(const QString &program, const QStringList &arguments,
                                  QString *error)
{
    QString directory;
    if (DocumentPage *page = m_window->currentPage())
        directory = page->getFilePath();
    // A path that starts with ":" lies in Qt's embedded resources. No process can have it as its
    // working directory, so the temporary folder stands in.
    if (directory.startsWith(QLatin1Char(':')))
        directory = QDir::tempPath();
    return m_launcher->startProcess(program, arguments, directory, error);
}

int OutsidePrograms::execute(QString executable, QString options)
{
    qCDebug(lcApp) << "Tonelith::execute " << executable << options;
    // The options are cut at each blank and quotes mean nothing here: -o "my file.wav" would
    // arrive as three arguments, quote characters included.
    return startProcess(executable, options.split(QLatin1Char(' ')));
}

// The command that opens a terminal on a script, with the program first and its arguments after
// it. The list is never empty, so callers can split it with takeFirst().
QStringList OutsidePrograms::terminalCommand(const QString &scriptPath) const
{
#ifdef Q_OS_MACOS
    return {QStringLiteral("open"), QStringLiteral("-a"), m_window->options()->terminal,
            scriptPath};
#else
    // A terminal setting that is empty or only blanks falls back to x-terminal-emulator, the name
    // under which Debian-like systems offer the user's chosen terminal.
    const QString terminal = m_window->options()->terminal.trimmed().isEmpty()
                                 ? QStringLiteral("x-terminal-emulator")
                                 : m_window->options()->terminal.trimmed();
    return {terminal, QStringLiteral("-e"), scriptPath};
#endif
}

/// The Csound program of terminal runs: a csound beside our own executable (outside /usr),
/// else the configured one.
static QString csoundProgram(const Options *options)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString bundled = appDir + QStringLiteral("/csound");
    // With the application in /opt/tonelith/bin, an existing /opt/tonelith/bin/csound wins over
    // the setting. In /usr/bin or /usr/local/bin a csound next to it belongs to the system, so the
    // configured program decides.
    if (QFileInfo::exists(bundled) && !appDir.startsWith(QStringLiteral("/usr"))) {
        qCDebug(lcApp) << "Tonelith: using the csound program beside the application" << bundled;
        return bundled;
    }
    const QString configured = options->csoundExecutable.trimmed();
    return configured.isEmpty() ? QStringLiteral("csound") : configured;
}

// Builds the text of a terminal run in three parts: the program, its flags, the files. A given
// `executable` replaces Csound and gets no Csound flags. A given `file` is the only file named; an
// empty one means that the current page and its companion are used. Nothing is written or started
// here.
QString OutsidePrograms::generateScript(bool realtime, QString file, QString executable)
{
    DocumentPage *page = m_window->currentPage();
    QStringList words;
    if (!executable.isEmpty()) {
        words << executable;
    } else {
        words << csoundProgram(m_window->options());
        qCDebug(lcApp) << "Command line: " << words.join(QLatin1Char(' '));
        const bool rememberedRt = m_window->options()->rt;
        // The flags are generated from the shared options object, so `rt` is set just for the next
        // call and then put back. An early return between these lines would leave the user's
        // setting changed.
        m_window->options()->rt = realtime ? m_window->options()->rtUseOptions : false;
        words << m_window->options()->generateCmdLineFlagsList();
        m_window->options()->rt = rememberedRt;
    }
    // The script changes to the folder of this file, so relative names inside the document are
    // found beside it.
    QString directoryOf = file;
    if (!file.isEmpty()) {
        words << file;
    } else if (page) {
        // Absolute paths: no name that starts with "-" is taken for an option.
        const QString name = QFileInfo(page->getFileName()).absoluteFilePath();
        const QString companion = page->getCompanionFileName().isEmpty()
                                      ? QString()
                                      : QFileInfo(page->getCompanionFileName()).absoluteFilePath();
        directoryOf = name;
        if (!companion.isEmpty()) {
            // Csound wants the orchestra before the score. With the page /w/a.sco and the
            // companion /w/a.orc the else branch gives /w/a.orc /w/a.sco; with the .orc as the
            // page, the first branch gives the same order.
            if (name.endsWith(QStringLiteral(".orc")))
                words << name << companion;
            else
                words << companion << name;
        } else if (name.endsWith(QStringLiteral(".csd"), Qt::CaseInsensitive)) {
            words << name;
        }
    }
    // Each word is quoted by itself and then joined with blanks, as scriptText() needs it: a path
    // with blanks or shell characters remains one argument.
    QStringList quoted;
    for (const QString &word : qAsConst(words))
        quoted << shellQuote(word);
    // Without any file there is no folder to go to, so the script runs in the temporary folder.
    const QString directory = directoryOf.isEmpty()
                                  ? QDir::tempPath()
                                  : QFileInfo(directoryOf).absoluteDir().absolutePath();
    return scriptText(m_window->options()->opcode7dir64, m_window->options()->opcode7dir64Active,
                      directory, quoted.join(QLatin1Char(' ')), true);
}

// The terminal counterpart of the csoundRunUtility() call in runUtility(). The names stay relative
// here: the script's cd to utilityDirectory() makes them mean the same files that runUtility() has
// checked. The command is not shown in the terminal.
QString OutsidePrograms::generateUtilityScript(const QString &flags)
{
    QStringList quoted{shellQuote(csoundProgram(m_window->options()))};
    QList<bool> wasQuoted;
    const QStringList words = utilityWords(flags, &wasQuoted);
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The names (the last two words, quoted) must not read as options.
        const bool name = i >= words.size() - 2 && wasQuoted.at(i);
        quoted << shellQuote(name ? fileArgument(words.at(i)) : words.at(i));
    }
    return scriptText(m_window->options()->opcode7dir64, m_window->options()->opcode7dir64Active,
                      utilityDirectory(), quoted.join(QLatin1Char(' ')), false);
}

// The folder in which a utility's relative names are taken. The check in runUtility(), the run
// inside the program and the script's cd all use it, and they must agree, or the file checked
// would not be the file opened.
QString OutsidePrograms::utilityDirectory() const
{
    QString directory;
    if (const DocumentPage *page = m_window->currentPage())
        directory = page->getFilePath();
    // The test for an empty path has to come first, because QDir takes an empty path as the
    // current directory, which would pass exists(). Resource paths and folders that have gone also
    // end in the temporary folder.
    if (directory.isEmpty() || directory.startsWith(QLatin1Char(':')) || !QDir(directory).exists())
        directory = QDir::tempPath();
    return QDir(directory).absolutePath();
}

// Runs the current page in a terminal, detached from the window. A file on disk is run as it was
// last saved; pages without one are first written to a temporary .csd. Does nothing when no page
// is open.
void OutsidePrograms::runInTerm(bool realtime)
{
    DocumentPage *page = m_window->currentPage();
    if (!page)
        return;
    QString file = page->getFileName();
    bool copied = false;
    if (file.isEmpty() || file.startsWith(QStringLiteral(":/"))) {
        // Built-in examples and unnamed documents run from a copy of their text.
        const QString copy = writeTemporary(kExampleTemplate, page->getBasicText(), false);
        if (copy.isEmpty()) {
            UserPrompt::critical(m_window, tr("Tonelith"), tr("Error creating temp file"));
            m_window->mainActions()->runAct->setChecked(false);
            return;
        }
        file = copy;
        copied = true;
        // Listed before the start, so that removeTempScriptFiles() can delete the copy later: the
        // script removes only itself, not the document it names.
        appendOnce(m_tempScriptFiles, file);
    }
    QString executable;
    if (file.endsWith(QStringLiteral(".py")))
        executable = m_window->options()->pythonExecutable;
    // The document and its companion decide the files unless one file is to run.
    const bool single = copied || !executable.isEmpty() || page->getCompanionFileName().isEmpty();
    // An empty file name tells generateScript() to take the page and its companion. That happens
    // just when there is a companion and the page is neither a copy nor a Python file.
    const QString text = generateScript(
        realtime, single ? QFileInfo(file).absoluteFilePath() : QString(), executable);
    // A terminal run is not followed by the window: "Run Csound" does not stay checked.
    m_window->mainActions()->runAct->setChecked(false);
    if (!runScriptInTerminal(text) && copied) {
        // Nothing will read the copy of the text the script named.
        m_tempScriptFiles.removeAll(file);
        QFile::remove(file);
    }
}

// Writes the script and opens a terminal on it. True means that the terminal was started, not that
// the script succeeded. After false the script is gone and the user has been told, so callers only
// clean up files of their own.
bool OutsidePrograms::runScriptInTerminal(const QString &text)
{
    const QString script = writeTemporary(kScriptTemplate, text, true);
    if (script.isEmpty()) {
        UserPrompt::critical(m_window, tr("Tonelith"),
                             tr("Error generating the script to be run at the terminal"));
        return false;
    }
    QStringList command = terminalCommand(script);
    const QString program = command.takeFirst();
    QString why;
    if (startProcess(program, command, &why) != 0) {
        // The script removes itself only when it runs: it goes now, before the message.
        QFile::remove(script);
        reportTerminalNotStarted(program, command, why);
        return false;
    }
    // The script normally deletes itself, but not if the terminal is closed before return is
    // pressed. Listing it lets removeTempScriptFiles() pick up such leftovers.
    appendOnce(m_tempScriptFiles, script);
    return true;
}

// Runs a script file with the configured Python program in a terminal. The path is made absolute,
// since the terminal script first changes its directory.
void OutsidePrograms::runScript(QString fileName)
{
    const QFileInfo file(fileName);
    if (!file.isFile()) {
        qCDebug(lcApp) << "Tonelith::runScript: no script file" << fileName;
        return;
    }
    runScriptInTerminal(
        generateScript(true, file.absoluteFilePath(), m_window->options()->pythonExecutable));
}

// Checks the two file names, then runs the utility either in a terminal or inside the program,
// depending on useAPI. The check comes before that choice, so it covers both ways. The run inside
// the program is synchronous: the window does not respond until the utility has ended.
void OutsidePrograms::runUtility(QString flags)
{
    qCDebug(lcApp) << "Tonelith::runUtility";
    // A utility opens its input and output by name, in the window's own thread when it runs
    // here: a FIFO or a socket there would hold the window, maybe for good. The refusal shows
    // over the utilities dialog the user works in, which keeps the keyboard after it.
    const QStringList names = utilityArguments(flags, utilityDirectory());
    QWidget *dialog = m_utilitiesDialog && m_utilitiesDialog->isActiveWindow()
                          ? m_utilitiesDialog.data()
                          : nullptr;
    // The last two words are the input and the output, in that order, and the second argument
    // tells them apart: false for the input, true for the output. An empty list skips the check
    // here and is turned away in each branch below.
    if (names.size() >= 2
        && (!m_window->mayHandToCsound(names.at(names.size() - 2), false, dialog)
            || !m_window->mayHandToCsound(names.last(), true, dialog)))
        return;
    if (!m_window->options()->useAPI) {
        // Only the form of the string is tested, so no folder is needed; the words are built again
        // in generateUtilityScript(). An empty list also stands for a string whose last two words
        // are not quoted names.
        if (utilityArguments(flags, QString()).isEmpty()) {
            qCDebug(lcApp) << "Tonelith::runUtility: Error: empty flags";
            return;
        }
        const QString script = writeTemporary(kScriptTemplate, generateUtilityScript(flags), true);
        if (script.isEmpty())
            return;
        QStringList command = terminalCommand(script);
        const QString program = command.takeFirst();
        // The script removes itself when it has run; one that never runs goes now.
        QString why;
        if (startProcess(program, command, &why) != 0) {
            QFile::remove(script);
            reportTerminalNotStarted(program, command, why);
        }
        return;
    }
    // The names are taken in the current document's folder, as a terminal run takes them.
    const QStringList &words = names;
    if (words.isEmpty()) {
        qCDebug(lcApp) << "Tonelith::runUtility: Error: empty flags";
        return;
    }
    // The first word is only a marker and is not handed to the utility: the loop below starts at
    // 1.
    if (words.first() != QStringLiteral("-U")) {
        qCDebug(lcApp) << "Tonelith::runUtility: Error: unexpected flag!";
        return;
    }
    // The utility reads its arguments like a command line: its own name first.
    std::vector<QByteArray> storage;
    storage.reserve(static_cast<std::size_t>(words.size()) + 1);
    for (qsizetype i = 1; i < words.size(); ++i)
        storage.push_back(words[i].toLocal8Bit());
    // The pointers lead into the byte arrays of `storage`, which must stay alive and unchanged
    // until csoundRunUtility() has returned. For -U sndinfo "a.wav" "b.wav" in /w, argv holds
    // sndinfo, /w/a.wav, /w/b.wav and the closing null, and the count passed is 3: the null is not
    // counted.
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray &word : storage)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    CSOUND *csound = createCsound(nullptr);
    // Set before the callback, so that the very first message already finds its console.
    csoundSetHostData(csound, m_window->console());
    csoundSetMessageCallback(csound, &OutsidePrograms::utilitiesMessageCallback);
    csoundRunUtility(csound, storage.front().constData(), static_cast<int>(storage.size()),
                     argv.data());
    // The instance serves this one run. It may go only after the utility has returned, since the
    // messages pass through it until then.
    csoundDestroy(csound);
}

// Finds the file of the last render for the external editor and player. The window's current audio
// file name comes first, then an output option in the document, then the default name for the
// configured file type. It is empty when the document's option names a dac device; whether the
// file exists is for the caller to test.
QString OutsidePrograms::renderedAudioFile() const
{
    QString name;
    if (m_window->options()->sfdirActive) {
        name = m_window->options()->sfdir;
        if (!name.endsWith(QLatin1Char('/')))
            name += QLatin1Char('/');
    }
    QString audio = m_window->currentAudioFileName();
    if (audio.isEmpty()) {
        const DocumentPage *page = m_window->currentPage();
        const QString options = page ? page->getOptionsText() : QString();
        // "-o NAME", "-oNAME" or "--output=NAME" after white space; NAME is one word.
        static const QRegularExpression output(
            QStringLiteral("(?<=\\s)(?:-o[ \\t]*|--output=)(\\S+)"));
        const QRegularExpressionMatch match = output.match(options);
        if (match.hasMatch()) {
            const QString found = match.captured(1);
            // A name that begins with "dac" is Csound's real-time output, so no file was rendered.
            if (found.startsWith(QStringLiteral("dac")))
                return QString();
            audio = found;
        } else {
            audio = m_window->configLists()->defaultOutputName(m_window->options()->fileFileType);
        }
    }
    // The sound file folder applies to relative names only: with sfdir /snd, "take.wav" gives
    // /snd/take.wav, while /tmp/take.wav stays as it is.
    if (QFileInfo(audio).isAbsolute())
        return audio;
    return name + audio;
}

// Opens a local file. The path goes along twice: as text for the configured program and as a file
// URL for the desktop, should openOutside() have to fall back on it.
void OutsidePrograms::openWithProgram(const QString &role, const QString &program,
                                      const QString &fileName)
{
    // An absolute path: a name that starts with "-" is no option of the program.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    openOutside(role, program, path, QUrl::fromLocalFile(path));
}

// Tries the configured program first and the desktop second. The desktop is asked when no program
// is set or the set one cannot be run. A program that looks runnable but fails to start gives a
// warning and no second try. `role` is the translated word for the program in the messages.
void OutsidePrograms::openOutside(const QString &role, const QString &program,
                                  const QString &argument, const QUrl &target)
{
    const auto notStarted = [&role, &program](const QString &why) {
        return tr("The %1 \"%2\" could not be started: %3.").arg(role, program, why);
    };
    QString why;
#ifdef Q_OS_MACOS
    // An .app bundle is a folder, not an executable file, so `open` has to start it.
    if (program.endsWith(QStringLiteral(".app"))) {
        if (startProcess(QStringLiteral("open"), {QStringLiteral("-a"), program, argument}, &why)
            != 0)
            UserPrompt::warning(m_window, tr("Tonelith"), notStarted(why));
        return;
    }
#endif
    if (!program.isEmpty()) {
        // From here on `why` carries the state: empty means that no program was configured, and
        // text says why the configured one was passed over. The messages below choose their
        // wording by it.
        why = whyNotRunnable(program);
        if (why.isEmpty()) {
            if (startProcess(program, {argument}, &why) != 0)
                UserPrompt::warning(m_window, tr("Tonelith"), notStarted(why));
            return;
        }
        qCDebug(lcApp) << "OutsidePrograms::openOutside:" << program << why << "; the desktop opens"
                       << target;
    }
    const QString shown =
        target.isLocalFile() ? QDir::toNativeSeparators(target.toLocalFile()) : target.toString();
    if (m_launcher->openUrl(target)) {
        // The file did open, but not with the program the user chose. The status bar says so
        // without interrupting; with no program configured there is nothing to tell.
        if (!why.isEmpty())
            m_window->statusBar()->showMessage(
                tr("The %1 \"%2\" cannot be started (%3): the desktop opened %4 instead.")
                    .arg(role, program, why, shown));
        return;
    }
    // Without a desktop that knows an application for it, Qt says so only on the terminal.
    const QString desktop =
        tr("The desktop could not open %1: it has no application for it.").arg(shown);
    // Both ways have failed. Without a configured program the text points to the setting;
    // otherwise it first gives the reason why that program was not started.
    UserPrompt::warning(m_window, tr("Tonelith"),
                        why.isEmpty() ? desktop + QStringLiteral("\n\n")
                                            + tr("A %1 can be set in the Configuration window "
                                                 "(External).")
                                                  .arg(role)
                                      : notStarted(why) + QStringLiteral("\n") + desktop);
}

// The shared message for a terminal that did not start, used by runScriptInTerminal() and
// runUtility(). Both remove the script before calling it, so nothing is left behind while the
// message is open.
void OutsidePrograms::reportTerminalNotStarted(const QString &program, const QStringList &arguments,
                                               const QString &why)
{
    UserPrompt::critical(
        m_window, tr("Tonelith"),
        tr("Could not run terminal program: '%1'\nArgs: %2\n"
           "Check the Terminal field on the External tab of the Configuration window.")
                .arg(program, arguments.join(QLatin1Char(' ')))
            + QStringLiteral("\n\n") + why);
}

void OutsidePrograms::openExternalEditor()
{
    const QString name = renderedAudioFile();
    // The file is looked for before any program is started, so a missing render is reported here
    // and not by the editor in its own way.
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        UserPrompt::critical(m_window, tr("Tonelith"),
                             tr("Could not find rendered file. Please render before calling "
                                "external editor."));
        return;
    }
    openWithProgram(tr("wave editor"), m_window->options()->waveeditor, name);
}

void OutsidePrograms::openExternalPlayer()
{
    const QString name = renderedAudioFile();
    // The same test as for the editor: an empty name, as after a document that plays to a dac, and
    // a file that does not exist both end in this message.
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        UserPrompt::critical(m_window, tr("Tonelith"),
                             tr("Could not find rendered file. Please render before calling "
                                "external player."));
        return;
    }
    openWithProgram(tr("wave player"), m_window->options()->waveplayer, name);
}

void OutsidePrograms::openFLOSSManual()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kFlossManualUrl)));
}

void OutsidePrograms::openOnlineDocumentation()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kOnlineDocumentationUrl)));
}

void OutsidePrograms::showManualOnline()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kManualOnlineUrl)));
}

void OutsidePrograms::reportBug()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kReportBugUrl)));
}

void OutsidePrograms::reportCsoundBug()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kReportCsoundBugUrl)));
}

void OutsidePrograms::donate()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kDonateUrl)));
}

// Hands the archive's address to the browser, which does the download. The note on what to do with
// it follows at once, whether or not the browser has opened.
void OutsidePrograms::downloadManual()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kManualArchiveUrl)));
    UserPrompt::information(m_window, tr("Tonelith"),
                            tr("Unzip the manual to any location and set that path as the "
                               "Html Doc Directory on the Environment tab of the Configuration "
                               "window."));
}

// The way out for all web pages of this class. The configured browser gets the address as text,
// the desktop gets the URL itself.
void OutsidePrograms::openExternalBrowser(QUrl url)
{
    openOutside(tr("browser"), m_window->options()->browser, url.toString(), url);
}

// Opens or closes the utilities dialog. The dialog is not modal, so the user can go on working in
// the window; its runUtility signal leads to the method of the same name here.
void OutsidePrograms::showUtilities(bool show)
{
    if (show) {
        // A fresh dialog each time: it restores its fields from the record, and is deleted
        // when it closes.
        auto *dialog = new UtilitiesDialog(m_window, m_window->options());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_utilitiesDialog = dialog;
        // Keeps the check mark of the action in step when the user closes the dialog directly and
        // not through the action.
        connect(dialog, &UtilitiesDialog::Close, m_window->mainActions()->utilitiesAct,
                &QAction::setChecked);
        connect(dialog, &UtilitiesDialog::runUtility, this, &OutsidePrograms::runUtility);
        dialog->setModal(false);
        keepOnScreenOnceShown(dialog, m_window);
        dialog->show();
        return;
    }
    // close() returns false when the dialog refuses to close. It is then still open, so the
    // pointer to it is kept.
    if (m_utilitiesDialog && m_utilitiesDialog->close())
        m_utilitiesDialog = nullptr;
}

// Draws the code graph of the current page in the background. A CodeGraphJob makes the text and
// runs dot, and its signals drive the note in the status bar, the warnings and the picture window.
// The signals are connected before start(), so that none is missed.
void OutsidePrograms::createCodeGraph()
{
    // A second request replaces the drawing that still runs.
    if (m_codeGraphJob) {
        m_codeGraphJob->cancel();
        m_codeGraphJob->deleteLater();
    }
    DocumentPage *page = m_window->currentPage();
    // The text and catalogue are taken now; the graph text is made on a worker.
    CodeGraphJob::TextMaker makeText =
        page ? page->dotTextMaker() : [](const std::atomic<bool> &) { return QString(); };
    auto *job = new CodeGraphJob(m_window->options()->dot, m_codeGraphTimeLimitMs, m_window);
    m_codeGraphJob = job;
    connect(job, &CodeGraphJob::stageChanged, this, [this](CodeGraphJob::Stage stage) {
        showCodeGraphNote(stage == CodeGraphJob::Stage::Drawing
                              ? tr("Code graph: dot is drawing...")
                              : tr("Code graph: preparing..."));
    });
    // A missing dot and failed temporary files need the user's help and get a warning. An empty
    // text just means that there is nothing to draw, so it is only logged.
    connect(job, &CodeGraphJob::failed, this, [this](CodeGraphJob::Failure failure) {
        switch (failure) {
        case CodeGraphJob::Failure::DotMissing:
            UserPrompt::warning(m_window, tr("Tonelith"),
                                tr("Dot executable not found.\nPlease install graphviz from\n"
                                   "https://graphviz.org/download/"));
            break;
        case CodeGraphJob::Failure::EmptyText:
            qCDebug(lcApp) << "Empty dot text.";
            break;
        case CodeGraphJob::Failure::NoTempFiles:
            UserPrompt::warning(m_window, tr("Tonelith"), tr("Cannot create temp dot/png file."));
            break;
        }
    });
    connect(job, &CodeGraphJob::drawn, this, [this, job](const QString &pngFile, bool ok) {
        if (!ok)
            qCDebug(lcApp) << "Tonelith::createCodeGraph() Error running dot";
        // Each drawing gets a new window, also when dot reported an error; that is only logged
        // here and the picture is passed on as it is.
        auto *window = new GraphicWindow(m_window);
        m_graphicWindow = window;
        showBeside(window, m_window);
        // The job removes the file once the picture is loaded.
        window->openPng(pngFile, job->drawnGraphSize());
        connect(window, &QObject::destroyed, this, &OutsidePrograms::closeGraph);
    });
    connect(job, &CodeGraphJob::ended, this, [this, job] {
        // A job that was replaced or cancelled may end after its successor has begun. The
        // comparison keeps such a late end from hiding the note of the new drawing.
        if (m_codeGraphJob == job)
            showCodeGraphNote(QString());
        job->deleteLater();
    });
    // The job logs the start of the text and its size.
    job->start(std::move(makeText));
}

CodeGraphJob *OutsidePrograms::codeGraphJob() const
{
    return m_codeGraphJob;
}

// Stops the running drawing, from the Cancel button or from elsewhere, and does nothing when there
// is none. deleteLater() is used because the job may still have events under way. The pointer is
// cleared at once, so a late `ended` no longer counts as the current job's.
void OutsidePrograms::cancelCodeGraph()
{
    if (!m_codeGraphJob)
        return;
    qCDebug(lcApp) << "Tonelith::cancelCodeGraph()";
    m_codeGraphJob->cancel();
    m_codeGraphJob->deleteLater();
    m_codeGraphJob = nullptr;
    showCodeGraphNote(QString());
}

// Shows `text` beside a busy bar and a Cancel button in the status bar; an empty text hides them.
// The widgets are built at the first real text and reused from then on, so a request to hide what
// was never shown builds nothing.
void OutsidePrograms::showCodeGraphNote(const QString &text)
{
    if (!m_codeGraphNote) {
        if (text.isEmpty())
            return;
        m_codeGraphNote = new QWidget(m_window);
        m_codeGraphNote->setObjectName(QStringLiteral("codeGraphNote"));
        auto *layout = new QHBoxLayout(m_codeGraphNote);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *busy = new QProgressBar(m_codeGraphNote);
        // A range from 0 to 0 makes the bar a moving busy sign, as no progress is known.
        busy->setRange(0, 0);
        busy->setMaximumWidth(80);
        busy->setMaximumHeight(14);
        busy->setTextVisible(false);
        auto *label = new QLabel(m_codeGraphNote);
        label->setObjectName(QStringLiteral("codeGraphLabel"));
        auto *cancel = new QPushButton(tr("Cancel"), m_codeGraphNote);
        cancel->setObjectName(QStringLiteral("codeGraphCancelButton"));
        cancel->setToolTip(tr("Stop drawing the code graph"));
        connect(cancel, &QPushButton::clicked, this, &OutsidePrograms::cancelCodeGraph);
        layout->addWidget(busy);
        layout->addWidget(label);
        layout->addWidget(cancel);
        m_window->statusBar()->addPermanentWidget(m_codeGraphNote);
    }
    // The label is found by its object name, which must match the one set when it was built: the
    // result is used without a null test.
    m_codeGraphNote->findChild<QLabel *>(QStringLiteral("codeGraphLabel"))->setText(text);
    m_codeGraphNote->setVisible(!text.isEmpty());
}

void OutsidePrograms::closeGraph()
{
    qCDebug(lcApp) << "Tonelith::closeGraph()";
}

// Leads from the current .csd document to a standalone application in four steps: save it, let the
// user fill in the wizard, store the answers in the document, build. Leaving at any step ends the
// whole run, and nothing is built before the last one.
void OutsidePrograms::createApp()
{
    DocumentPage *page = m_window->currentPage();
    if (!page)
        return;
    QString fileName = page->getFileName();
    if (!fileName.endsWith(QStringLiteral(".csd"))) {
        UserPrompt::critical(m_window, tr("Tonelith"),
                             tr("You can only create an app with a csd file."));
        return;
    }
    // The build takes the file by name, so the text on disk has to match the page. A built-in
    // example has no file on disk at all and must be saved even when it was not changed.
    if (page->isModified() || fileName.startsWith(QStringLiteral(":/"))) {
        const auto answer = UserPrompt::question(
            m_window, tr("Tonelith"), tr("Do you want to save before creating app?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            UserPrompt::critical(m_window, tr("Tonelith"),
                                 tr("You must save the csd before creating the App!"));
            return;
        }
        if (!m_window->saveDocument(page)) {
            qCDebug(lcApp) << "Tonelith::createApp() Error saving file";
            return;
        }
        // Read again, since saving may have given the document another name, as it must for a
        // built-in example.
        fileName = page->getFileName();
    }
    // Shown and stored for the user's information; the builders carry the libraries they find.
    const QString opcodeDir = m_window->options()->opcode7dir64Active
                                  ? m_window->options()->opcode7dir64
                                  : QStringLiteral(TONELITH_CSOUND_PLUGIN_DIR);
    AppWizard wizard(m_window, opcodeDir, fileName, m_window->options()->sdkDir);
    const AppProperties stored = page->getAppProperties();
    // Answers stored by an earlier run fill the wizard. Otherwise the defaults come from the file
    // name: /home/me/song.csd has its last slash at index 8, which gives the target folder
    // /home/me and the name song.
    if (stored.used) {
        wizard.setProperties(stored);
    } else {
        const int slash = fileName.lastIndexOf(QLatin1Char('/'));
        QString targetDir = fileName.left(slash);
        if (targetDir.startsWith(QStringLiteral(":/")))
            targetDir = QDir::homePath();
        QString appName = fileName.mid(slash + 1);
        appName.remove(QStringLiteral(".csd"));
        wizard.setField(AppWizard::fieldName(&AppProperties::appName), appName);
        wizard.setField(AppWizard::fieldName(&AppProperties::targetDir), targetDir);
        // A section the record could not read stays in the text: the wizard says why it
        // starts from its defaults.
        wizard.setUnreadableSectionNoteShown(page->hasUnreadableAppSection());
        // Without a configured SDK folder the wizard starts with custom paths switched on and the
        // library folder set at build time filled in.
        if (m_window->options()->sdkDir.isEmpty()) {
            wizard.setField(AppWizard::fieldName(&AppProperties::useCustomPaths), true);
            wizard.setField(AppWizard::fieldName(&AppProperties::libDir),
                            QStringLiteral(TONELITH_CSOUND_LIBRARY_DIR));
        }
    }
    keepOnScreenOnceShown(&wizard, m_window);
    if (wizard.exec() != QDialog::Accepted)
        return;
    AppProperties properties = wizard.properties();
    // English month names whatever the user's locale: the stored date is read back by people
    // and by the application on any machine.
    properties.date =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMMM d yyyy"));
    // The answers go into the page and are saved before makeApp() runs, so the document on disk
    // already holds them when the build starts. If saving fails, nothing is built.
    page->setAppProperties(properties);
    if (!m_window->saveDocument(page)) {
        qCDebug(lcApp) << "Tonelith::createApp() Error saving file";
        return;
    }
    wizard.makeApp();
}
