// Outside programs: terminal runs and utility scripts, Csound utilities inside the program,
// sound files, PDF files and web pages handed to other applications.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "engine/csoundcompat.h"
#include "engine/dockconsole.h"
#include "engine/options.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <vector>

namespace {

// Builds command lines and shell scripts from the current document and the options, then hands
// them to a terminal, another program or the desktop. A terminal run goes from runInTerm() or
// runScript() through generateScript() and scriptText() to runScriptInTerminal(), which writes the
// script to a temporary file and starts a terminal on it. Utilities take a similar script route
// or, with useAPI set, run inside the program on a Csound instance of their own. Programs are
// started through startProcess(), which picks the working folder. The temporary files of terminal
// runs are recorded in tempScriptFiles, because the writer leaves them on disk.
const QString kScriptTemplate = QStringLiteral("tonelith_run_script-XXXXXX.sh");
// QTemporaryFile replaces the XXXXXX and keeps what follows, so a copy still ends in .csd, the
// ending by which Csound knows a unified file.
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
    QString script = QStringLiteral("#!/bin/sh\n");
    // The export stands before the command so that the Csound process started below inherits the
    // variable.
    if (exportPluginDir)
        script += QStringLiteral("export %1=%2\n")
                      .arg(QLatin1String(kCsoundPluginDirVariable), shellQuote(pluginDir));
    script += QStringLiteral("cd ") + shellQuote(directory) + QLatin1Char('\n');
    // With a fixed %s format the command is printed as it stands; percent signs and backslashes in
    // it are not interpreted.
    if (showCommand)
        script += QStringLiteral("printf '%s\\n' ") + shellQuote(command) + QLatin1Char('\n');
    // The command goes in unchanged, so callers must have shell-quoted each of its words already.
    script += command + QLatin1Char('\n');
    script += QStringLiteral("echo \"\nPress return to continue\"\n");
    script += QStringLiteral("dummy_var=\"\"\n");
    // Waiting for a line keeps the terminal window, and with it the command's messages, on screen
    // until the user has read them.
    script += QStringLiteral("read dummy_var\n");
    // $0 is the path the terminal was given. It has to be absolute, since the script has changed
    // folder by now; writeTemporary() returns such a path.
    script += QStringLiteral("rm -- \"$0\"\n");
    return script;
}

/// Writes `text` (UTF-8) into a new owner-only file made from `nameTemplate` in the temporary
/// folder; its absolute path, empty when it could not be written.
QString writeTemporary(const QString &nameTemplate, const QString &text, bool executable)
{
    QTemporaryFile file(QDir::temp().filePath(nameTemplate));
    // The file must outlive this object: another program opens it after the function has returned.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.remove();
        return QString();
    }
    // Closing flushes the buffered text, so the file is complete before another program reads it.
    // The generated name stays available from fileName().
    file.close();
    // The terminal runs the script directly, so it needs the execute bit; a document copy is only
    // read and goes without.
    if (executable)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                            | QFileDevice::ExeOwner);
    return QFileInfo(file.fileName()).absoluteFilePath();
}

/// A file name as an argument of a program: one that starts with "-" gets "./" before it, so
/// that no program takes it for an option.
QString fileArgument(const QString &name)
{
    // For example "-take.wav" becomes "./-take.wav", while "/snd/-take.wav" is returned unchanged.
    return name.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + name : name;
}

/// The words of a utility flag string: blank-separated words, a double-quoted part one word
/// (empty too) in which \" and \\ stand for a double quote and a backslash. `quoted` gets, for
/// each word, whether it was quoted.
QStringList utilityWords(const QString &flags, QList<bool> *quoted = nullptr)
{
    QStringList words;
    QList<bool> wordQuoted;
    QString word;
    bool inQuotes = false;
    // Kept apart from the text of the word, so that "" counts as a word although it adds no
    // characters.
    bool inWord = false;
    bool wasQuoted = false;
    // Closes the current word, if there is one, and resets the state. Several blanks in a row
    // therefore give no empty words.
    const auto end = [&] {
        if (inWord) {
            words.append(word);
            wordQuoted.append(wasQuoted);
        }
        word.clear();
        inWord = false;
        wasQuoted = false;
    };
    // For example, -U sndinfo "my file.wav" "out.txt" gives the four words -U, sndinfo, my
    // file.wav and out.txt, with the quoted flags false, false, true, true.
    for (int i = 0; i < flags.size(); ++i) {
        const QChar c = flags.at(i);
        if (inQuotes) {
            const QChar next = i + 1 < flags.size() ? flags.at(i + 1) : QChar();
            // Only these two pairs are escapes. Before any other character the backslash is kept,
            // so "a\b" stays a\b, while "a\\b" becomes a\b.
            if (c == QLatin1Char('\\') && (next == QLatin1Char('"') || next == QLatin1Char('\\'))) {
                word += next;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // The closing quote does not end the word; a blank or the end of the string does.
                // So "a b"c is the single word a bc, marked as quoted.
                inQuotes = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            inWord = true;
            wasQuoted = true;
        } else if (c == QLatin1Char(' ')) {
            end();
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it and is closed here.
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
    // Four words are the least possible: -U, the utility, the input and the output. The size test
    // must come first, as it guards the look-ups at n - 1 and n - 2. So -U sndinfo "a.wav" ""
    // gives an empty list, its output name being blank.
    if (n < 4 || !quoted.at(n - 1) || !quoted.at(n - 2) || words.at(n - 1).trimmed().isEmpty())
        return {};
    // An empty input name stays empty; made absolute, it would turn into the folder itself. A name
    // made absolute does not start with "-", so fileArgument() matters when `directory` is empty.
    for (qsizetype i = n - 2; i < n; ++i) {
        const QString &name = words.at(i);
        words[i] = fileArgument(
            directory.isEmpty() || name.isEmpty() ? name : QDir(directory).absoluteFilePath(name));
    }
    return words;
}

void appendOnce(QStringList &list, const QString &name)
{
    if (!list.contains(name))
        list.append(name);
}

} // namespace

// Starts a program in the current document's folder. A path that begins with ":" lies in Qt's
// built-in resources and cannot be a working folder, so the temporary folder replaces it. Without
// a document the folder is passed on empty. Callers take a result of 0 as started.
int Tonelith::startProcess(const QString &program, const QStringList &arguments)
{
    QString directory;
    if (DocumentPage *page = currentPage())
        directory = page->getFilePath();
    if (directory.startsWith(QLatin1Char(':')))
        directory = QDir::tempPath();
    return launcher->startProcess(program, arguments, directory);
}

// Splits the options at each blank without regard to quotes. An argument that contains a blank has
// to go to startProcess() in a list instead.
int Tonelith::execute(QString executable, QString options)
{
    qCDebug(lcApp) << "Tonelith::execute " << executable << options;
    return startProcess(executable, options.split(QLatin1Char(' ')));
}

// The first entry is the program and the rest are its arguments; callers take the first off before
// they call startProcess().
QStringList Tonelith::terminalCommand(const QString &scriptPath) const
{
#ifdef Q_OS_MACOS
    return {QStringLiteral("open"), QStringLiteral("-a"), m_options->terminal, scriptPath};
#else
    // A blank setting falls back on the name under which Debian-like systems offer the user's
    // chosen terminal.
    const QString terminal = m_options->terminal.trimmed().isEmpty()
                                 ? QStringLiteral("x-terminal-emulator")
                                 : m_options->terminal.trimmed();
    return {terminal, QStringLiteral("-e"), scriptPath};
#endif
}

/// The Csound program of terminal runs: a csound beside our own executable (outside /usr),
/// else the configured one.
static QString csoundProgram(const Options *options)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString bundled = appDir + QStringLiteral("/csound");
    // For example, with the application in /opt/tonelith/bin a csound in that folder is used, but
    // from /usr/bin the configured program decides.
    if (QFileInfo::exists(bundled) && !appDir.startsWith(QStringLiteral("/usr"))) {
        qCDebug(lcApp) << "Tonelith: using the csound program beside the application" << bundled;
        return bundled;
    }
    const QString configured = options->csoundExecutable.trimmed();
    // A bare name is left for the shell to find on its search path.
    return configured.isEmpty() ? QStringLiteral("csound") : configured;
}

// Puts together the program, its flags and the files, in that order, and wraps them in a script. A
// given `executable` replaces csound and gets no Csound flags, so `realtime` then has no effect. A
// given `file` is run alone; with an empty one the current document and its companion supply the
// names.
QString Tonelith::generateScript(bool realtime, QString file, QString executable)
{
    DocumentPage *page = currentPage();
    QStringList words;
    if (!executable.isEmpty()) {
        words << executable;
    } else {
        words << csoundProgram(m_options);
        qCDebug(lcApp) << "Command line: " << words.join(QLatin1Char(' '));
        // generateCmdLineFlagsList() takes no arguments, so the mode is passed through
        // m_options->rt. The user's value is put back straight after the call, and no return may
        // come in between.
        const bool rememberedRt = m_options->rt;
        m_options->rt = realtime ? m_options->rtUseOptions : false;
        words << m_options->generateCmdLineFlagsList();
        m_options->rt = rememberedRt;
    }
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
            // Csound expects the orchestra before the score. For x.sco with the companion x.orc
            // the second branch gives x.orc x.sco.
            if (name.endsWith(QStringLiteral(".orc")))
                words << name << companion;
            else
                words << companion << name;
        } else if (name.endsWith(QStringLiteral(".csd"), Qt::CaseInsensitive)) {
            words << name;
        }
    }
    // Each word is quoted before joining, so a blank inside a file name does not split it in the
    // shell.
    QStringList quoted;
    for (const QString &word : qAsConst(words))
        quoted << shellQuote(word);
    // The script changes to the folder of the file that runs. For a pair this is the document's
    // folder, not the companion's.
    const QString directory = directoryOf.isEmpty()
                                  ? QDir::tempPath()
                                  : QFileInfo(directoryOf).absoluteDir().absolutePath();
    return scriptText(m_options->opcode7dir64, m_options->opcode7dir64Active, directory,
                      quoted.join(QLatin1Char(' ')), true);
}

// Builds the script for a utility run outside the program. utilityWords() strips the quotes, so
// each word is quoted again for the shell. runUtility() has checked the form of the flags before
// calling this.
QString Tonelith::generateUtilityScript(const QString &flags)
{
    QStringList quoted{shellQuote(csoundProgram(m_options))};
    QList<bool> wasQuoted;
    const QStringList words = utilityWords(flags, &wasQuoted);
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The names (the last two words, quoted) must not read as options.
        const bool name = i >= words.size() - 2 && wasQuoted.at(i);
        quoted << shellQuote(name ? fileArgument(words.at(i)) : words.at(i));
    }
    return scriptText(m_options->opcode7dir64, m_options->opcode7dir64Active, utilityDirectory(),
                      quoted.join(QLatin1Char(' ')), false);
}

// The folder in which a utility's file names are looked up. Both the script and the run inside the
// program use it, so one flag string means the same files either way. Unnamed and built-in
// documents, and folders that no longer exist, give the temporary folder.
QString Tonelith::utilityDirectory() const
{
    QString directory;
    if (const DocumentPage *page = currentPage())
        directory = page->getFilePath();
    if (directory.isEmpty() || directory.startsWith(QLatin1Char(':')) || !QDir(directory).exists())
        directory = QDir::tempPath();
    return QDir(directory).absolutePath();
}

// Runs the current document in a terminal: a Python file with the Python program, anything else
// with Csound.
void Tonelith::runInTerm(bool realtime)
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    QString file = page->getFileName();
    bool copied = false;
    // A ":/" path exists only inside this program, so an outside one could not open it.
    if (file.isEmpty() || file.startsWith(QStringLiteral(":/"))) {
        // Built-in examples and unnamed documents run from a copy of their text.
        const QString copy = writeTemporary(kExampleTemplate, page->getBasicText(), false);
        if (copy.isEmpty()) {
            UserPrompt::critical(this, tr("Error running terminal"),
                                 tr("Error creating temp file"));
            m_actions->runAct->setChecked(false);
            return;
        }
        file = copy;
        copied = true;
        // The script removes only itself, so the copy of the document is recorded separately.
        appendOnce(tempScriptFiles, file);
    }
    QString executable;
    if (file.endsWith(QStringLiteral(".py")))
        executable = m_options->pythonExecutable;
    // The document and its companion decide the files unless one file is to run.
    const bool single = copied || !executable.isEmpty() || page->getCompanionFileName().isEmpty();
    // An empty name makes generateScript() take the names from the page: x.orc with the companion
    // x.sco runs as a pair. A copy holds only the page's own text and is always passed by name.
    const QString text = generateScript(
        realtime, single ? QFileInfo(file).absoluteFilePath() : QString(), executable);
    // A terminal run is not followed by the window: "Run Csound" does not stay checked.
    m_actions->runAct->setChecked(false);
    runScriptInTerminal(text);
}

// Returns whether the terminal program was started; the outcome of the script inside it is not
// known here.
bool Tonelith::runScriptInTerminal(const QString &text)
{
    const QString script = writeTemporary(kScriptTemplate, text, true);
    if (script.isEmpty()) {
        UserPrompt::critical(this, tr("Error running terminal"),
                             tr("Error generating the script to be run at the terminal"));
        return false;
    }
    QStringList command = terminalCommand(script);
    const QString program = command.takeFirst();
    const bool started = startProcess(program, command) == 0;
    if (!started) {
        UserPrompt::critical(this, tr("Error running terminal"),
                             tr("Could not run terminal program: '%1'\nArgs: %2\n"
                                "Check environment tab in preferences.")
                                 .arg(program, command.join(QLatin1Char(' '))));
    }
    // Recorded even when the start failed, because a script that never ran has not removed itself.
    appendOnce(tempScriptFiles, script);
    return started;
}

// Runs a script file with the Python program in a terminal. A missing file or a folder is dropped
// with only a debug message.
void Tonelith::runScript(QString fileName)
{
    const QFileInfo file(fileName);
    if (!file.isFile()) {
        qCDebug(lcApp) << "Tonelith::runScript: no script file" << fileName;
        return;
    }
    runScriptInTerminal(generateScript(true, file.absoluteFilePath(), m_options->pythonExecutable));
}

// Runs a Csound utility from a flag string, in a terminal or, with useAPI set, inside the program.
// The call inside the program returns only when the utility has finished.
void Tonelith::runUtility(QString flags)
{
    qCDebug(lcApp) << "Tonelith::runUtility";
    if (!m_options->useAPI) {
        // Only the form is tested here; generateUtilityScript() reads the flags again and lets the
        // script's folder resolve the names.
        if (utilityArguments(flags, QString()).isEmpty()) {
            qCDebug(lcApp) << "Tonelith::runUtility: Error: empty flags";
            return;
        }
        const QString script = writeTemporary(kScriptTemplate, generateUtilityScript(flags), true);
        if (script.isEmpty())
            return;
        QStringList command = terminalCommand(script);
        const QString program = command.takeFirst();
        startProcess(program, command);
        return;
    }
    // The names are taken in the current document's folder, as a terminal run takes them.
    const QStringList words = utilityArguments(flags, utilityDirectory());
    if (words.isEmpty()) {
        qCDebug(lcApp) << "Tonelith::runUtility: Error: empty flags";
        return;
    }
    if (words.first() != QStringLiteral("-U")) {
        qCDebug(lcApp) << "Tonelith::runUtility: Error: unexpected flag!";
        return;
    }
    // The utility reads its arguments like a command line: its own name first.
    std::vector<QByteArray> storage;
    storage.reserve(static_cast<std::size_t>(words.size()) + 1);
    // Starting at 1 leaves out -U. For -U sndinfo "a.wav" "b.txt" the utility gets three
    // arguments: sndinfo and the two absolute names.
    for (qsizetype i = 1; i < words.size(); ++i)
        storage.push_back(words[i].toLocal8Bit());
    std::vector<char *> argv;
    // The pointers lead into the byte arrays of `storage`, which must be complete before this
    // point and stay alive until the utility returns.
    argv.reserve(storage.size() + 1);
    for (QByteArray &word : storage)
        argv.push_back(word.data());
    // The closing null is not counted: the argument count passed below comes from `storage`.
    argv.push_back(nullptr);
    CSOUND *csound = csoundCreate(nullptr);
    // Host data is how a static callback reaches an object, so the console is set before the
    // utility can print.
    csoundSetHostData(csound, m_console);
    csoundSetMessageCallback(csound, &Tonelith::utilitiesMessageCallback);
    csoundRunUtility(csound, storage.front().constData(), static_cast<int>(storage.size()),
                     argv.data());
    csoundDestroy(csound);
}

// Works out the file the last render should have written: the known audio file, else the output
// named in the document's options, else test.wav. A relative name gets the sound file folder in
// front when that is active: /snd and take.wav give /snd/take.wav. The result is empty for live
// output, and the file need not exist.
QString Tonelith::renderedAudioFile() const
{
    QString name;
    if (m_options->sfdirActive) {
        name = m_options->sfdir;
        if (!name.endsWith(QLatin1Char('/')))
            name += QLatin1Char('/');
    }
    QString audio = currentAudioFile;
    if (audio.isEmpty()) {
        const DocumentPage *page = currentPage();
        const QString options = page ? page->getOptionsText() : QString();
        // "-o NAME", "-oNAME" or "--output=NAME" after white space; NAME is one word.
        static const QRegularExpression output(
            QStringLiteral("(?<=\\s)(?:-o[ \\t]*|--output=)(\\S+)"));
        const QRegularExpressionMatch match = output.match(options);
        if (match.hasMatch()) {
            const QString found = match.captured(1);
            // Names such as dac, dac0 or dac:hw:1 mean the sound card, so there is no file to
            // open.
            if (found.startsWith(QStringLiteral("dac")))
                return QString();
            audio = found;
        } else {
            audio = QStringLiteral("test.wav");
        }
    }
    if (QFileInfo(audio).isAbsolute())
        return audio;
    return name + audio;
}

void Tonelith::openWithProgram(const QString &program, const QString &fileName)
{
#ifdef Q_OS_MACOS
    // An application bundle is a folder, not an executable, and has to be started through "open".
    if (program.endsWith(QStringLiteral(".app"))) {
        startProcess(QStringLiteral("open"), {QStringLiteral("-a"), program, fileName});
        return;
    }
#endif
    if (isRunnableProgram(program)) {
        // An absolute path: a name that starts with "-" is no option of the program.
        startProcess(program, {QFileInfo(fileName).absoluteFilePath()});
        return;
    }
    // Without a runnable program the desktop's default application for the file type takes over.
    launcher->openUrl(QUrl::fromLocalFile(fileName));
}

void Tonelith::openExternalEditor()
{
    const QString name = renderedAudioFile();
    // The name is worked out, not confirmed, so the file is looked for before a program is
    // started. Live output gives an empty name and ends here too.
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        UserPrompt::critical(this, tr("Render not available"),
                             tr("Could not find rendered file. Please render before calling "
                                "external editor."));
        return;
    }
    openWithProgram(m_options->waveeditor, name);
}

void Tonelith::openExternalPlayer()
{
    const QString name = renderedAudioFile();
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        UserPrompt::critical(this, tr("Render not available"),
                             tr("Could not find rendered file. Please render before calling "
                                "external player."));
        return;
    }
    openWithProgram(m_options->waveplayer, name);
}

void Tonelith::openFLOSSManual()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kFlossManualUrl)));
}

void Tonelith::openOnlineDocumentation()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kOnlineDocumentationUrl)));
}

void Tonelith::showManualOnline()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kManualOnlineUrl)));
}

void Tonelith::reportBug()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kReportBugUrl)));
}

void Tonelith::reportCsoundBug()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kReportCsoundBugUrl)));
}

void Tonelith::donate()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kDonateUrl)));
}

// The browser does the download, so the message can appear before it has finished. Nothing here
// stores the manual's path; the user sets it.
void Tonelith::downloadManual()
{
    openExternalBrowser(QUrl(QString::fromLatin1(kManualArchiveUrl)));
    UserPrompt::information(this, tr("Set manual path"),
                            tr("Unzip the manual to any location and set that path in "
                               "Configure/Enviromnent/Html doc directory"));
}

// Tries the configured browser first, as a macOS bundle or a runnable program, and otherwise
// leaves the address to the system's default.
void Tonelith::openExternalBrowser(QUrl url)
{
    const QString browser = m_options->browser;
#ifdef Q_OS_MACOS
    if (browser.endsWith(QStringLiteral(".app"))) {
        startProcess(QStringLiteral("open"), {QStringLiteral("-a"), browser, url.toString()});
        return;
    }
#endif
    if (isRunnableProgram(browser)) {
        startProcess(browser, {url.toString()});
        return;
    }
    qCDebug(lcApp) << "No browser found from option, trying default system browser";
    launcher->openUrl(url);
}
