// Csound's environment, the example collection, the quick reference and the log file.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/privatetemp.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "engine/csoundcompat.h"
#include "engine/options.h"
#include "language/dockhelp.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

// Passes the user's folder options to Csound as global environment variables, locates the example
// files, unpacks the quick reference PDF and looks after the log file. The options in m_options
// lead, and paths relative to initialDir, the Csound manual or built-in resources step in where an
// option is unset or unusable. The log file is one shared object: openLogFile ends the previous
// log before it starts another, and the log is dropped when it proves to be an open document or
// the settings file. Lookups that fail return an empty string or show a message, so callers test
// the result before using it.
void Tonelith::setupEnvironment()
{
    const std::pair<const char *, std::pair<const QString *, bool>> directories[] = {
        {"SADIR", {&m_options->sadir, m_options->sadirActive}},
        {"SSDIR", {&m_options->ssdir, m_options->ssdirActive}},
        {"SFDIR", {&m_options->sfdir, m_options->sfdirActive}},
        {"INCDIR", {&m_options->incdir, m_options->incdirActive}},
    };
    for (const auto &[name, setting] : directories) {
        if (!setting.second) {
            // An inactive folder is set to an empty value rather than skipped, so that a value
            // from an earlier call does not stay in force.
            csoundSetGlobalEnv(name, "");
            continue;
        }
        if (csoundSetGlobalEnv(name, setting.first->toLocal8Bit().constData()) != 0)
            qCDebug(lcApp) << "CsoundEngine::runCsound() Error setting" << name;
    }
    // Unlike the folders above, an inactive option does not clear this variable: the value already
    // in the process environment is passed on.
    const QByteArray rawWave = m_options->rawWaveActive
                                   ? m_options->rawWave.toLocal8Bit()
                                   : QString::fromUtf8(qgetenv("RAWWAVE_PATH")).toLocal8Bit();
    if (csoundSetGlobalEnv("RAWWAVE_PATH", rawWave.constData()) != 0)
        qCDebug(lcApp) << "CsoundEngine::runCsound() Error setting RAWWAVE_PATH";
    // The process environment gets the same bytes, for code that reads the variable with getenv
    // instead of asking Csound.
    qputenv("RAWWAVE_PATH", rawWave);

    QString pluginDir;
    // An active option wins even when its text is empty; no fallback is tried then, and the
    // function ends at the empty check below.
    if (m_options->opcode7dir64Active) {
        pluginDir = m_options->opcode7dir64;
    } else {
#ifdef Q_OS_MACOS
        const QStringList fallbacks = {
            initialDir + QStringLiteral("/../Frameworks/CsoundLib64.framework/Resources/Opcodes64"),
            QStringLiteral(
                "/Applications/Csound/CsoundLib64.framework/Versions/7.0/Resources/Opcodes64")};
        // The order matters: the first folder that exists is taken, so the framework bundled with
        // the program comes before the one installed system-wide.
        for (const QString &candidate : fallbacks) {
            if (QFileInfo::exists(candidate)) {
                pluginDir = candidate;
                break;
            }
        }
#endif
        // Elsewhere the library finds its own plugins where it was installed.
    }
    if (pluginDir.isEmpty()) {
        qCDebug(lcApp) << "setupEnvironment"
                       << ":"
                       << "No" << csoundPluginDirVariable << "found";
        return;
    }
    qCDebug(lcApp) << "setupEnvironment"
                   << ":"
                   << "Setting" << csoundPluginDirVariable << "to:" << pluginDir;
    csoundSetGlobalEnv(csoundPluginDirVariable, pluginDir.toLatin1().constData());
}

namespace {

// The result ends in a slash, so callers append a subfolder directly. Whether the folder exists is
// left to them to check.
QString ownExampleCollection(const QString &initialDir)
{
#ifdef Q_OS_MACOS
    return initialDir + QStringLiteral("/../Resources/Examples/");
#else
    return initialDir + QStringLiteral("/../share/tonelith/examples/");
#endif
}

} // namespace

// Tries the folder from the options, then the program's own collection, then the manual's
// examples. The option's path and dir are joined without a separator, so one of them has to supply
// it. Only the first candidate is checked with dir included; the other results may name a folder
// that does not exist.
QString Tonelith::getExamplePath(const QString &dir) const
{
    if (!m_options->examplePath.isEmpty() && QDir(m_options->examplePath + dir).exists())
        return m_options->examplePath + dir;
    const QString path = ownExampleCollection(initialDir) + dir;
    // Where the program's own collection is not installed, the examples of the Csound manual
    // the help shows stand in for it.
    if (!QFileInfo(ownExampleCollection(initialDir)).isDir()) {
        const QString manual = manualExamplesDir();
        if (!manual.isEmpty()) {
            qCDebug(lcApp) << "Tonelith::getExamplePath the manual's examples" << manual;
            return manual + QLatin1Char('/') + dir;
        }
    }
    qCDebug(lcApp) << path;
    return path;
}

// Returns the manual's folder only when neither the configured folder nor the program's own
// collection exists; an empty result means that the manual is not standing in.
QString Tonelith::manualExamplesStandIn() const
{
    if (!m_options->examplePath.isEmpty() && QDir(m_options->examplePath).exists())
        return QString();
    if (QFileInfo(ownExampleCollection(initialDir)).isDir())
        return QString();
    return manualExamplesDir();
}

QString Tonelith::manualExamplesDir() const
{
    // The folder the help panel shows comes first, and the panel may not exist yet. The configured
    // manual counts only if it holds an index.html; otherwise the default location is used.
    QString manual = helpPanel ? helpPanel->docDir : QString();
    if (manual.isEmpty()) {
        manual = !m_options->csdocdir.isEmpty()
                         && QFile::exists(m_options->csdocdir + QStringLiteral("/index.html"))
                     ? m_options->csdocdir
                     : defaultManualDir();
    }
    if (manual.isEmpty())
        return QString();
    // Cleaning removes a doubled slash: a manual at "/doc/html/" gives "/doc/html/examples", not
    // "/doc/html//examples".
    const QString examples = QDir::cleanPath(manual + QStringLiteral("/examples"));
    return QFileInfo(examples).isDir() ? examples : QString();
}

void Tonelith::openExamplesFolder()
{
    // An empty subfolder asks for the root of the collection. The path comes back unchecked, hence
    // the test that follows.
    const QFileInfo folder(getExamplePath(QString()));
    if (!folder.isDir()) {
        qCDebug(lcApp) << "Tonelith::openExamplesFolder no folder at" << folder.absoluteFilePath();
        UserPrompt::information(this, tr("Tonelith"),
                                tr("There is no examples folder. Choose one in the "
                                   "Configuration window (Environment)."));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(folder.absoluteFilePath());
    qCDebug(lcApp) << "Trying to open Examples folder" << url;
    if (m_outsidePrograms->launcher()->openUrl(url))
        return;
    // Without a file manager the desktop opens nothing and says so only on the terminal.
    qCDebug(lcApp) << "Tonelith::openExamplesFolder the desktop could not open" << url;
    UserPrompt::warning(this, tr("Tonelith"),
                        tr("The desktop could not open the examples folder:\n%1\n\nIts files "
                           "can be opened with File > Open.")
                            .arg(QDir::toNativeSeparators(url.toLocalFile())));
}

QString Tonelith::createQuickRefPdf()
{
    const QString base = QStringLiteral(":/doc/Tonelith Quick Reference");
    const QString code = configlists.languageCodes.value(m_options->language);
    // With the code "fr" this names "Tonelith Quick Reference-fr.pdf"; a language without a code
    // or without its own PDF gets the file with no suffix.
    QString source = base + QLatin1Char('-') + code + QStringLiteral(".pdf");
    if (code.isEmpty() || !QFile::exists(source))
        source = base + QStringLiteral(".pdf");
    const QString dir = PrivateTemp::directory();
    QFile input(source);
    if (dir.isEmpty() || !input.open(QIODevice::ReadOnly)) {
        qCDebug(lcApp) << "Tonelith::createQuickRefPdf cannot extract" << source;
        return QString();
    }
    const QString target = dir + QStringLiteral("/Tonelith Quick Reference.pdf");
    QString error;
    if (!PrivateTemp::writeFile(target, input.readAll(), &error)) {
        qCDebug(lcApp) << "Tonelith::createQuickRefPdf" << target << error;
        return QString();
    }
    // Remembered only after the write succeeded, so a failed first extraction leaves the name
    // empty and openQuickRef opens nothing.
    quickRefFileName = target;
    return target;
}

void Tonelith::openQuickRef()
{
    // Extracted on first use, in the language of the interface.
    if (quickRefFileName.isEmpty() || !QFile::exists(quickRefFileName))
        createQuickRefPdf();
    if (!quickRefFileName.isEmpty())
        openPdfFile(quickRefFileName);
}

void Tonelith::openLogFile()
{
    // The old log must end before the name changes, because its last unfinished line still belongs
    // in the old file.
    closeLogFile();
    // Set even when the option is empty, so logFile does not keep the name of the previous log.
    logFile.setFileName(m_options->logFile);
    if (m_options->logFile.isEmpty())
        return;
    // Opened to append, never read: a log of any size costs nothing to open.
    QString error;
    if (!logFile.open(&error)) {
        qCDebug(lcApp) << "Tonelith::openLogFile() Error. Could not open log file! NO logging. "
                       << m_options->logFile << error;
        statusBarMessage(tr("The log file %1 is not used: %2.").arg(m_options->logFile, error));
        return;
    }
    // This check and the next come before the first line is written, so a document or the settings
    // file receives no start line.
    if (closeLogFileOfDocument())
        return;
    // Lines appended to the settings would be read back as groups of keys.
    const QString settings =
        QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).fileName();
    if (closeLogFileIfItIs(settings)) {
        qCDebug(lcApp) << "Tonelith::openLogFile: the log file is the settings file" << settings;
        statusBarMessage(tr("The log file %1 is not used: it is the settings file %2.")
                             .arg(m_options->logFile, settings));
        return;
    }
    const QString line =
        QStringLiteral("--**-- ")
        + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
        + QStringLiteral(" Tonelith Logging Started: ") + QLatin1Char('\n');
    // Written before the file is registered for logging, which puts the start line ahead of the
    // messages that follow.
    AppLogging::writeToLogFile(&logFile, line.toUtf8());
    AppLogging::setLogFile(&logFile);
}

// Returns true when the log was closed. makeNewPage and saveDocumentFile call it after the page
// has received its name, since it compares the names the pages hold at that moment.
bool Tonelith::closeLogFileOfDocument()
{
    // The log would write into the document's file behind the editor's back.
    for (DocumentPage *page : std::as_const(documentPages)) {
        const QString name = page->getFileName();
        // The empty test must stand first: closeLogFileIfItIs closes the log on a match, and an
        // untitled document has no file to compare.
        if (name.isEmpty() || !closeLogFileIfItIs(name))
            continue;
        // The log is already detached here, so this message does not end up in the document.
        qCDebug(lcApp) << "Tonelith::closeLogFileOfDocument: the log file is the document" << name;
        statusBarMessage(tr("The log file %1 is not used: it is the open document %2.")
                             .arg(m_options->logFile, name));
        return true;
    }
    return false;
}

void Tonelith::closeLogFile()
{
    // Detached first, so no message is sent to the file while it is being closed; the remaining
    // console text is then written while it is still open.
    AppLogging::setLogFile(nullptr);
    AppLogging::writeToLogFile(&logFile, m_logLines.takeRest());
    logFile.close();
}

// Differs from closeLogFile in discarding the pending console text instead of writing it. When
// path is another file, the log stays as it was and the result is false.
bool Tonelith::closeLogFileIfItIs(const QString &path)
{
    if (!logFile.isFile(path))
        return false;
    // Nothing more goes into that file, not even the console line it waits for.
    AppLogging::setLogFile(nullptr);
    m_logLines.clear();
    logFile.close();
    return true;
}
