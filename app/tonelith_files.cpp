// Opening, saving and joining documents.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/documentrecovery.h"
#include "app/privatetemp.h"
#include "app/runcontrol.h"
#include "base/documenttext.h"
#include "base/fileencoding.h"
#include "base/filenames.h"
#include "base/filereading.h"
#include "base/filewriting.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/filestamp.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/midihandler.h"
#include "engine/options.h"
#include "language/dockhelp.h"
#include "language/inspector.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUrl>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maxRecentFiles = 20;

QString openFilter()
{
    return QCoreApplication::translate(
        "Tonelith",
        "Known Files (*.csd *.orc *.sco *.py *.inc *.udo *.html);;Csound Files (*.csd *.orc *.sco "
        "*.inc *.udo *.CSD *.ORC *.SCO *.INC *.UDO);;Python Files (*.py);;HTML files "
        "(*.html);;All Files (*)",
        "Be careful to respect spacing parenthesis and usage of punctuation");
}

QString saveFilter()
{
    return QCoreApplication::translate(
        "Tonelith",
        "Known Files (*.csd *.orc *.sco *.py *.udo *.html);;Csound Files (*.csd *.orc *.sco *.udo "
        "*.inc *.CSD *.ORC*.SCO *.UDO *.INC);;Python Files (*.py);;Html files (*.html);;All "
        "Files (*)",
        "Be careful to respect spacing parenthesis and usage of punctuation");
}

// The lines of a companion file, each read as a text line.
bool readCompanionLines(const QString &fileName, QString &text)
{
    QFile file;
    QString problem;
    if (!openRegularFile(fileName, &file, &problem))
        return false;
    text = readDocumentFile(&file);
    return true;
}

QString joinSkeleton(const QString &orc, const QString &sco)
{
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n") + orc
           + QStringLiteral("\n</CsInstruments>\n<CsScore>\n") + sco
           + QStringLiteral("</CsScore>\n</CsoundSynthesizer>\n");
}

} // namespace

bool isProtectedFile(const QString &fileName, const QString &manualDir)
{
    if (fileName.isEmpty() || fileName.startsWith(QLatin1String(":/")))
        return false;
    const QFileInfo info(fileName);
    const QString path = info.absoluteFilePath();
    auto inside = [&path](QString dir) {
        if (dir.isEmpty())
            return false;
        dir = QDir::cleanPath(QDir(dir).absolutePath());
        return path.startsWith(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
    };
    if (inside(manualDir))
        return true;
    // Folders of the installed system: even a user who may write there (root) edits a copy.
    static const char *const systemDirs[] = {"/usr", "/opt",   "/etc",  "/bin", "/sbin",
                                             "/lib", "/lib64", "/boot", "/snap"};
    for (const char *dir : systemDirs) {
        if (inside(QString::fromLatin1(dir)))
            return true;
    }
    // Looked at by its bytes: Qt's own calls reach no file whose name is no UTF-8.
    const WriteTarget target = WriteTarget::of(fileName);
    if (target.kind != WriteTarget::Missing)
        return !target.isWritable(); // also for root: a file without a write bit
    const QFileInfo dir(info.absolutePath());
    return !(dir.isDir() && dir.isWritable());
}

QString defaultManualDir()
{
    const QString dir = QStringLiteral("/usr/share/doc/csound-doc/html");
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString replaceSuffix(const QString &fileName, const QString &suffix)
{
    return fileName.left(fileName.size() - 4) + suffix;
}

namespace {

// Gives fileName the companion's suffix and, when that file can be read, wraps both texts in
// the csd skeleton, the orchestra first.
bool fillCompanion(QString &fileName, QString &text, QLatin1String suffix,
                   QLatin1String companionSuffix)
{
    if (!fileName.endsWith(suffix))
        return false;
    fileName = replaceSuffix(fileName, companionSuffix);
    QString companion;
    if (!QFile::exists(fileName) || !readCompanionLines(fileName, companion))
        return false;
    const bool orchestraFirst = suffix == QLatin1String(".orc");
    text = orchestraFirst ? joinSkeleton(text, companion) : joinSkeleton(companion, text);
    return true;
}

} // namespace

bool fillCompanionSco(QString &fileName, QString &text)
{
    return fillCompanion(fileName, text, QLatin1String(".orc"), QLatin1String(".sco"));
}

bool fillCompanionOrc(QString &fileName, QString &text)
{
    return fillCompanion(fileName, text, QLatin1String(".sco"), QLatin1String(".orc"));
}

int Tonelith::isOpen(QString fileName)
{
    // One file is one document, whatever name reaches it (a link, a linked folder, "..", a
    // hard link): the same device and inode.
    const auto fileOf = [](const QString &name, struct stat *status) {
        return !name.isEmpty() && !name.startsWith(QLatin1String(":/"))
               && ::stat(encodeFileName(name).constData(), status) == 0;
    };
    struct stat wanted;
    const bool exists = fileOf(fileName, &wanted);
    for (int i = 0; i < documentPages.size(); ++i) {
        const QString name = documentPages[i]->getFileName();
        struct stat status;
        if (name == fileName
            || (exists && fileOf(name, &status) && status.st_dev == wanted.st_dev
                && status.st_ino == wanted.st_ino))
            return i;
    }
    return -1;
}

bool Tonelith::isRememberedFile(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.startsWith(QLatin1String(":/"))
           && !PrivateTemp::isUntitledRunPath(fileName);
}

bool Tonelith::isListedFile(const QString &fileName)
{
    return isRememberedFile(fileName) && isUtf8FileName(fileName);
}

QString Tonelith::dialogStartDir(const QString &lastChosen) const
{
    return dialogStartDir(lastChosen, currentPage());
}

QString Tonelith::dialogStartDir(const QString &lastChosen, const DocumentPage *page) const
{
    if (page) {
        const QString name = page->getFileName();
        if (isRememberedFile(name)) {
            const QFileInfo info(name);
            if (info.absoluteDir().exists())
                return info.absolutePath() + QLatin1Char('/');
        }
    }
    if (!lastChosen.isEmpty() && QFileInfo(lastChosen).isDir())
        return lastChosen.endsWith(QLatin1Char('/')) ? lastChosen : lastChosen + QLatin1Char('/');
    return QDir::homePath() + QLatin1Char('/');
}

void Tonelith::addRecentFile(const QString &fileName)
{
    if (!isListedFile(fileName) || recentFiles.contains(fileName))
        return;
    recentFiles.prepend(fileName);
    while (recentFiles.size() > maxRecentFiles)
        recentFiles.removeLast();
    fillFileMenu();
}

bool Tonelith::makeNewPage(QString fileName, QString text)
{
    if (documentPages.size() >= maxDocuments) {
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Please close a document before opening another."));
        return false;
    }
    auto *page = new DocumentPage(this, m_opcodeTree, &configlists, m_midiLearn);
    // The new page lands right of the current one and becomes current.
    const int insertPoint = documentPages.isEmpty() ? 0 : curPage + 1;
    curPage = insertPoint;
    documentPages.insert(insertPoint, page);
    setCurrentOptionsForPage(page);
    page->setFileName(fileName);
    closeLogFileOfDocument(); // the log stays out of an open document
    // Every document reports the end of its runs, also while it is not the current one.
    connect(page, &DocumentPage::stopSignal, this, &Tonelith::markStopped, Qt::UniqueConnection);
    connectActions();
    page->loadTextString(text);
    if (m_options->widgetsIndependent) {
        if (WidgetLayout *panel = page->getWidgetLayout())
            panel->setGeometry(page->getWidgetLayoutOuterGeometry());
    }
    // Only a file of the user's own names the last folder.
    if (isRememberedFile(fileName))
        lastUsedDir = fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    addRecentFile(fileName);
    documentTabs->insertTab(insertPoint, page->getView(), QString());
    // The page reported its text before its tab was there: the tab shows its state now.
    m_runControl->updateModifiedTabIcon(page, page->isModified());
    documentTabs->setCurrentIndex(insertPoint);
    setCurrentFile(fileName);
    m_midiHandler->addListener(page);
    page->getEngine()->setMidiHandler(m_midiHandler);
    setCurrentOptionsForPage(page);
    m_recovery->watch(page);
    return true;
}

void Tonelith::openPdfFile(QString name)
{
    m_outsidePrograms->openWithProgram(tr("PDF viewer"), m_options->pdfviewer, name);
}

int Tonelith::loadFile(QString fileName, bool runNow)
{
    if (!m_options) // the window has closed; a late hand-over opens nothing
        return -1;
    // PDF files go to the viewer.
    if (fileName.endsWith(QLatin1String(".pdf"))) {
        openPdfFile(fileName);
        return 0;
    }
    // The document opened, or shown when it is open already, takes the keyboard, wherever it
    // was: the user opens a file to work in it.
    const KeyboardHold keyboard(this);
    keyboardToOpenedDocument();
    // A file already open is shown, not read again.
    const int openIndex = isOpen(fileName);
    if (openIndex >= 0) {
        qCDebug(lcApp) << "loadFile"
                       << ":"
                       << "File " << fileName << "already open, switching to index " << openIndex;
        documentTabs->setCurrentIndex(openIndex);
        changePage(openIndex);
        return openIndex;
    }
    // Read the file.
    QFile file;
    if (!openDocumentFile(fileName, &file))
        return -1;
    // Its text, with a wait cursor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray bytes = file.readAll();
    file.close();
    FileEncoding encoding;
    QString text = readDocumentText(bytes, &encoding);
    const FileStamp stamp = FileStamp::of(fileName, bytes);
    QGuiApplication::restoreOverrideCursor();
    return openReadText(std::move(fileName), std::move(text), encoding, runNow, stamp);
}

bool Tonelith::openDocumentFile(const QString &fileName, QFile *file)
{
    const auto cannotRead = [this, &fileName](const QString &reason) {
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Cannot read file %1:\n%2.").arg(fileName, reason));
        return false;
    };
    // The program's own resources are in memory.
    if (fileName.startsWith(QLatin1String(":/"))) {
        file->setFileName(fileName);
        return file->open(QIODevice::ReadOnly) || cannotRead(file->errorString());
    }
    // Only a regular file is read, and it is looked at before it is opened: opening a FIFO
    // waits for a writer, a device may act on being opened or never end. A link is followed.
    struct stat entry;
    if (::stat(encodeFileName(fileName).constData(), &entry) != 0)
        return cannotRead(qt_error_string(errno));
    if (!S_ISREG(entry.st_mode))
        return cannotRead(notRegularReason(entry.st_mode));
    if (!mayReadIntoDocument(fileName, entry.st_size))
        return false;
    QString problem;
    return openRegularFile(fileName, file, &problem) || cannotRead(problem);
}

bool Tonelith::mayReadIntoDocument(const QString &fileName, qint64 size)
{
    const QLocale locale;
    if (size > maxFileBytes) {
        UserPrompt::warning(
            this, tr("Tonelith"),
            tr("Cannot read file %1:\n%2.")
                .arg(fileName,
                     tr("it holds %1, more than the %2 a document can hold")
                         .arg(locale.formattedDataSize(size, 2, QLocale::DataSizeTraditionalFormat),
                              locale.formattedDataSize(maxFileBytes, 0,
                                                       QLocale::DataSizeTraditionalFormat))));
        return false;
    }
    // Reading a large file holds the window for long and takes much memory: the user says.
    if (size > largeFileBytes) {
        const auto answer = UserPrompt::question(
            this, tr("Tonelith"),
            tr("The file %1 holds %2.\nOpening it takes long and much memory, and the window "
               "does not answer meanwhile.\nOpen it anyway?")
                .arg(fileName,
                     locale.formattedDataSize(size, 2, QLocale::DataSizeTraditionalFormat)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    return true;
}

int Tonelith::openReadText(QString fileName, QString text, const FileEncoding &encoding,
                           bool runNow, const FileStamp &stamp)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Joining with the companion: only the suffix of the name changes, and the document
    // becomes a .csd only when the companion was there to join.
    QString name = fileName;
    const bool orcOrSco =
        name.endsWith(QLatin1String(".orc")) || name.endsWith(QLatin1String(".sco"));
    bool joined = false;
    bool joinedNameTaken = false;
    if (m_options->autoJoin && orcOrSco) {
        QString companion = name;
        joined = name.endsWith(QLatin1String(".orc")) ? fillCompanionSco(companion, text)
                                                      : fillCompanionOrc(companion, text);
        if (joined) {
            // A joined document never takes the name of a file it is not: beside an existing
            // x.csd it stays untitled until the user names it.
            name = replaceSuffix(name, QStringLiteral(".csd"));
            const QFileInfo csd(name);
            joinedNameTaken = csd.exists() || csd.isSymLink();
            if (joinedNameTaken)
                name.clear();
        }
    }
    // The built-in default document has no name of its own.
    if (name == QLatin1String(":/default.csd"))
        name.clear();
    // A page for it.
    if (!makeNewPage(name, text)) {
        QGuiApplication::restoreOverrideCursor();
        return -1;
    }
    DocumentPage *page = documentPages[curPage];
    page->fileEncoding = encoding;
    page->setFileStamp(joined ? FileStamp() : stamp); // the stamp is the orchestra's or score's
    if (encoding.kind() != FileEncoding::Utf8) {
        statusBarMessage(tr("%1 is not UTF-8: it was read as %2 and is saved that way.")
                             .arg(QFileInfo(fileName).fileName(), encoding.name()));
    }
    if (!m_options->autoJoin && orcOrSco) {
        // Freshly read: not modified.
        page->setModified(false);
        showModifiedState(page);
        if (!loadCompanionFile(name))
            qCDebug(lcApp) << "Tonelith::loadFile no companion for" << name;
        const int index = static_cast<int>(documentPages.indexOf(page));
        if (index >= 0 && index != curPage)
            documentTabs->setCurrentIndex(index);
    } else if (joined) {
        // Its text is in no file yet: written at once under its name, or where the user says
        // when that name is taken (the dialog starts in the orchestra's folder).
        page->setModified(true);
        showModifiedState(page);
        if (joinedNameTaken)
            lastUsedDir = QFileInfo(fileName).absolutePath() + QLatin1Char('/');
        if (!(joinedNameTaken ? saveDocumentAs(page, true) : saveDocument(page)))
            qCDebug(lcApp) << "Tonelith::loadFile joined document not saved";
    } else {
        // Loaded as it is on disk.
        page->setModified(false);
        showModifiedState(page);
    }
    // The manual's files, and files the user must not change, are edited as copies: Save
    // asks for another name and a run goes through a temporary copy.
    if (isProtectedFile(name, m_options->csdocdir))
        page->saveAsOnNextSave = true;
    // Opening starts a run only for Csound documents.
    QGuiApplication::restoreOverrideCursor();
    if (runNow && name.endsWith(QLatin1String(".csd"), Qt::CaseInsensitive))
        play(true, -1);
    return curPage;
}

void Tonelith::newFile()
{
    const KeyboardHold keyboard(this);
    if (loadFile(QStringLiteral(":/default.csd"), false) < 0)
        return;
    DocumentPage *page = documentPages[curPage];
    QString text = m_options->csdTemplate;
    page->loadTextString(text);
    page->setFileName(QString());
    page->setModified(false);
    showModifiedState(page);
    setCurrentFile(QString()); // the tab and the window show one name: "untitled.csd"
    connectActions();
    // The shown page's panel was loaded anew, which may have moved the keyboard off it.
    giveKeyboard(*m_heldKeyboard, page);
}

void Tonelith::setCurrentFile(const QString &fileName)
{
    const QString shown =
        fileName.isEmpty() ? QStringLiteral("untitled.csd") : QFileInfo(fileName).fileName();
    setWindowTitle(tr("%1[*] - %2").arg(shown, tr("Tonelith")));
    if (curPage >= 0 && curPage < documentTabs->count())
        documentTabs->setTabText(curPage, shown);
}

void Tonelith::showFileName(DocumentPage *page)
{
    const QString fileName = page->getFileName();
    const QString shown =
        fileName.isEmpty() ? QStringLiteral("untitled.csd") : QFileInfo(fileName).fileName();
    const int tab = documentTabs->indexOf(page->getView());
    if (tab >= 0)
        documentTabs->setTabText(tab, shown);
    // The title is the shown document's, whichever document a run or a dialog saves.
    if (documentTabs->currentWidget() == page->getView())
        setWindowTitle(tr("%1[*] - %2").arg(shown, tr("Tonelith")));
}

Tonelith::FloatingDocks Tonelith::hideFloatingDocks()
{
    FloatingDocks hidden;
    const std::pair<QDockWidget *, bool *> docks[] = {{widgetPanel, &hidden.widgets},
                                                      {helpPanel, &hidden.help},
                                                      {m_inspector, &hidden.inspector}};
    bool activeHidden = false;
    for (const auto &[dock, wasShown] : docks) {
        *wasShown = dock->isVisible() && dock->isFloating();
        if (*wasShown) {
            activeHidden = activeHidden || dock->isActiveWindow();
            dock->hide();
        }
    }
    // The dock the user worked in has gone: the window the dialog and the keys belong to
    // becomes the active one.
    if (activeHidden)
        activateWindow();
    return hidden;
}

void Tonelith::showFloatingDocks(const FloatingDocks &hidden, bool widgetsToo)
{
    if (hidden.help)
        helpPanel->show();
    if (hidden.inspector)
        m_inspector->show();
    if (hidden.widgets && widgetsToo)
        widgetPanel->show();
}

void Tonelith::open()
{
    const FloatingDocks hidden = hideFloatingDocks();
    const QStringList files = UserPrompt::getOpenFileNames(
        this, tr("Open File"), dialogStartDir(lastUsedDir), openFilter());
    // The Widgets dock comes back too, where the user put it (a document opened then decides
    // whether it shows): a dialog cancelled must not leave it closed behind a checked action.
    showFloatingDocks(hidden, !m_options->widgetsIndependent);
    QStringList chosen = files;
    chosen.removeAll(QString());
    openFiles(chosen, m_options->autoplay);
}

void Tonelith::reload()
{
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    DocumentPage *page = documentPages[curPage];
    const QString name = page->getFileName();
    // An untitled document's only copy is the one in its tab (a run file is no file of the
    // user's to go back to).
    if (name.isEmpty() || PrivateTemp::isUntitledRunPath(name)) {
        UserPrompt::information(this, tr("Tonelith"),
                                tr("This document has never been saved: there is no file to "
                                   "reload it from."));
        return;
    }
    // The new text is in hand before anything of the old document goes. The file is read as
    // Open reads one: a FIFO or a device now in its place is refused, not waited on.
    QFile file;
    if (!openDocumentFile(name, &file))
        return; // said why; the document is kept as it is
    const QByteArray bytes = file.readAll();
    file.close();
    // Read whenever the file is not what the document last read or wrote; a document with
    // changes of its own goes only when the user says so.
    const bool changedOnDisk = page->fileStamp.fileName() != name || !page->fileStamp.holds(bytes);
    if (!page->isModified() && !changedOnDisk) {
        UserPrompt::information(this, tr("Tonelith"), tr("The file has not changed on disk."));
        return;
    }
    FileEncoding encoding;
    QString text = readDocumentText(bytes, &encoding);
    if (page->isModified()) {
        const auto answer = UserPrompt::question(
            this, tr("Tonelith"),
            tr("The document %1\nhas been modified.\nDiscard the changes and reload it from "
               "disk?")
                .arg(name),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    // The reloaded document takes the old one's place among the tabs, and the keyboard's
    // place stays (the old one's editor had it: the new one's takes it).
    const KeyboardHold keyboard(this);
    const int index = curPage;
    deleteTab(index);
    curPage = index - 1;
    if (openReadText(name, std::move(text), encoding, false, FileStamp::of(name, bytes)) < 0)
        qCDebug(lcApp) << "Tonelith::reload could not reload" << name;
}

void Tonelith::openFromAction()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (action)
        openFromAction(action->data().toString());
}

void Tonelith::openFromAction(QString fileName)
{
    if (fileName.isEmpty())
        return;
    // An orchestra or score opens through loadFile, which joins or opens its companion.
    if (!m_options->autoJoin
        || !(fileName.endsWith(QLatin1String(".sco"))
             || fileName.endsWith(QLatin1String(".orc")))) {
        if (!loadCompanionFile(fileName))
            qCDebug(lcApp) << "Tonelith::openFromAction no companion for" << fileName;
    }
    if (loadFile(fileName, false) < 0)
        qCDebug(lcApp) << "Tonelith::openFromAction could not open" << fileName;
}

bool Tonelith::writeFileOrWarn(const QString &fileName, const QByteArray &bytes)
{
    QString error;
    if (writeRegularFile(fileName, bytes, &error))
        return true;
    UserPrompt::warning(this, tr("Tonelith"),
                        tr("Cannot write file %1:\n%2.").arg(fileName, error));
    return false;
}

bool Tonelith::mayHandToCsound(const QString &fileName, bool written, QWidget *parent)
{
    const QString why = pipeOrSocketReason(fileName);
    if (why.isEmpty())
        return true;
    UserPrompt::warning(
        parent ? parent : this, tr("Tonelith"),
        (written ? tr("Cannot write file %1:\n%2.") : tr("Cannot read file %1:\n%2."))
            .arg(fileName, why));
    qCDebug(lcApp) << "Tonelith::mayHandToCsound: not handed to Csound" << fileName << why;
    return false;
}

void Tonelith::openTemplate()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        openTemplateFile(action->data().toString());
}

void Tonelith::openTemplateFile(const QString &templateFile)
{
    const QString proposed =
        dialogStartDir(lastUsedDir) + templateFile.section(QLatin1Char('/'), -1);
    // The template stays as it is (its copy would replace it), and so does the file of an
    // open document; a name typed without a suffix gets the template's.
    const auto mayWrite = [this, &templateFile](const QString &chosen) {
        if (QFileInfo(chosen).absoluteFilePath() != QFileInfo(templateFile).absoluteFilePath())
            return isFreeForDocument(chosen, nullptr);
        UserPrompt::warning(
            this, tr("Tonelith"),
            tr("Cannot write file %1:\n%2.").arg(chosen, tr("it is the template itself")));
        return false;
    };
    const QString suffix = QFileInfo(templateFile).suffix();
    const QString target = UserPrompt::getFileNameToWrite(
        this, tr("Save Template As"), proposed,
        tr("Known Files (*.csd *.html);;Csound Files (*.csd);;Html files (*.html);;All Files (*)"),
        suffix.isEmpty() ? QStringLiteral("csd") : suffix, nullptr, mayWrite);
    if (target.isEmpty()) {
        qCDebug(lcApp) << "No file selected";
        return;
    }
    QFile source(templateFile);
    if (!source.open(QIODevice::ReadOnly)) {
        qCDebug(lcApp) << "Could not copy the template to " << target;
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Cannot write file %1:\n%2.").arg(target, source.errorString()));
        return;
    }
    // An existing target is replaced only once the copy is complete.
    if (!writeFileOrWarn(target, source.readAll())) {
        qCDebug(lcApp) << "Could not copy the template to " << target;
        return;
    }
    if (loadFile(target, false) < 0)
        qCDebug(lcApp) << "Tonelith::openTemplate could not open" << target;
}

void Tonelith::openExample()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (action && loadFile(action->data().toString(), false) < 0)
        qCDebug(lcApp) << "Tonelith::openExample could not open" << action->data();
}

void Tonelith::openManualExample(QString fileName)
{
    if (loadFile(fileName, false) < 0)
        qCDebug(lcApp) << "Tonelith::openManualExample could not open" << fileName;
}

bool Tonelith::loadCompanionFile(const QString &fileName)
{
    QString companion;
    if (fileName.endsWith(QLatin1String(".orc")))
        companion = replaceSuffix(fileName, QStringLiteral(".sco"));
    else if (fileName.endsWith(QLatin1String(".sco")))
        companion = replaceSuffix(fileName, QStringLiteral(".orc"));
    else
        return false;
    if (!QFile::exists(companion))
        return false;
    return loadFile(companion, false) != -1;
}

bool Tonelith::saveDocument(DocumentPage *page)
{
    if (!documentPages.contains(page))
        return false;
    const QString name = page->getFileName();
    // An untitled document's run file is no name the user gave it.
    if (name.isEmpty() || name.startsWith(QLatin1String(":/examples/"), Qt::CaseInsensitive)
        || PrivateTemp::isUntitledRunPath(name))
        return saveDocumentAs(page, true);
    if (page->saveAsOnNextSave) {
        if (!saveDocumentAs(page, true))
            return false;
        page->saveAsOnNextSave = false;
        return true;
    }
    return saveDocumentFile(page, name, true);
}

bool Tonelith::saveDocumentAs(DocumentPage *page, bool saveWidgets)
{
    if (!documentPages.contains(page))
        return false;
    const QString name = getSaveFileName(page);
    if (name.isEmpty())
        return false;
    return saveDocumentFile(page, name, saveWidgets);
}

bool Tonelith::saveDocumentFile(DocumentPage *page, QString fileName, bool saveWidgets)
{
    // The document asked for, whichever is current now: it may have been closed meanwhile.
    if (!documentPages.contains(page))
        return false;
    if (page->saveAsOnNextSave && fileName == page->getFileName()) {
        UserPrompt::warning(
            this, tr("Tonelith"),
            tr("The file %1 is read-only. Please save it under another name.").arg(fileName));
        return false;
    }
    // The panel geometry and the text to write, with a wait cursor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (!m_options->widgetsIndependent) {
        page->setWidgetLayoutOuterGeometry(widgetPanel->widget() ? widgetDockGeometryForPage()
                                                                 : QRect(0, 0, 0, 0));
    }
    const QString text = (m_options->savewidgets && saveWidgets)
                             ? page->getFullText()
                             : page->getFullTextWithoutWidgets();
    QGuiApplication::restoreOverrideCursor();
    // The HTML view follows the text being saved (told from that text: the document's whole
    // text is not made twice).
    if (!DocumentPage::htmlSectionOf(text).isEmpty()) {
        qCDebug(lcApp) << "Update html on save";
        updateHtmlView();
    }
    if (!mayWriteOver(page, fileName))
        return false;
    // Write first: the name, the title, the last directory and the recent list change only when
    // the file was really written; a failed save leaves the document modified as it was.
    // The file keeps the encoding it came in; a character that encoding cannot hold makes
    // it UTF-8, so nothing typed is lost.
    bool encodable = true;
    QByteArray bytes = page->fileEncoding.encode(text, &encodable);
    if (!encodable) {
        statusBarMessage(tr("%1 holds characters %2 cannot write: it is saved as UTF-8.")
                             .arg(QFileInfo(fileName).fileName(), page->fileEncoding.name()));
        page->fileEncoding = FileEncoding(FileEncoding::Utf8);
        bytes = page->fileEncoding.encode(text);
    }
    if (!writeFileOrWarn(fileName, bytes))
        return false;
    page->setFileStamp(FileStamp::of(fileName, bytes));
    // Then the name, title, last folder and recent list.
    const QString previous = page->getFileName();
    if (previous != fileName) {
        page->setFileName(fileName);
        showFileName(page);
        closeLogFileOfDocument();
        // Saved under a name of the user's: the run file of the untitled text has no use left.
        if (PrivateTemp::isUntitledRunPath(previous))
            QFile::remove(previous);
    }
    if (isRememberedFile(fileName))
        lastUsedDir = fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    addRecentFile(fileName);
    page->setModified(false);
    showModifiedState(page);
    m_recovery->documentSaved(page);
    return true;
}

bool Tonelith::mayWriteOver(const DocumentPage *page, const QString &fileName)
{
    // Only the file the document came from or went to is watched: another name chosen in the
    // save dialog was chosen knowingly, and an untitled document's run file is the program's
    // own. Every name is written only when it leads to a regular file that may be written.
    const FileStamp &stamp = page->fileStamp;
    const bool ownFile = stamp.isValid() && stamp.fileName() == fileName
                         && !PrivateTemp::isUntitledRunPath(fileName);
    const WriteTarget target = WriteTarget::of(fileName);
    const QString why = target.whyNotWritable();
    if (!why.isEmpty()) {
        if (target.kind == WriteTarget::Regular) {
            UserPrompt::warning(
                this, tr("Tonelith"),
                tr("The file %1 is read-only. Please save it under another name.").arg(fileName));
        } else if (ownFile && target.kind == WriteTarget::Other) {
            const QString now = target.throughLink
                                    ? tr("is now a link to %1: %2").arg(target.path, why)
                                    : tr("has been replaced: %1").arg(why);
            UserPrompt::warning(this, tr("Tonelith"),
                                tr("The file %1\n%2.\nNothing was written: save this document "
                                   "under another name with Save As.")
                                    .arg(fileName, now));
        } else {
            UserPrompt::warning(this, tr("Tonelith"),
                                tr("Cannot write file %1:\n%2.").arg(fileName, why));
        }
        qCDebug(lcApp) << "Tonelith::mayWriteOver: not written" << fileName << why;
        return false;
    }
    if (!ownFile)
        return true;
    // Unattended (a quit on a signal) a box counts as closed: the file stays as it is.
    QString question;
    if (target.throughLink && target.path != stamp.filePath()) {
        question =
            tr("The file %1\nis now a link to %2, not the file opened or last saved here.\nSave "
               "the text into %2 anyway?\nCancel keeps both files as they are: you can then save "
               "this document under another name with Save As.")
                .arg(fileName, target.path);
    } else if (stamp.isChangedOnDisk()) {
        question =
            tr("The file %1\nhas been changed by another program since it was opened or last "
               "saved here.\nSave it anyway, replacing those changes?\nCancel keeps the file as it "
               "is: you can then reload it, or save this document under another name with Save As.")
                .arg(fileName);
    } else {
        return true;
    }
    const auto answer =
        UserPrompt::warning(this, tr("Tonelith"), question, QMessageBox::Save | QMessageBox::Cancel,
                            QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
        return true;
    qCDebug(lcApp) << "Tonelith::saveFile kept the changed file" << fileName;
    return false;
}

QString Tonelith::getSaveFileName(DocumentPage *page)
{
    const FloatingDocks hidden = hideFloatingDocks();
    QString proposed = dialogStartDir(lastUsedDir, page);
    // A name typed without a suffix gets the document's own (an untitled document is a csd).
    QString ownSuffix = QStringLiteral("csd");
    if (page) {
        const QString current = page->getFileName();
        const bool untitled = current.isEmpty() || PrivateTemp::isUntitledRunPath(current);
        proposed += untitled ? QStringLiteral("untitled.csd")
                             : current.mid(current.lastIndexOf(QLatin1Char('/')) + 1);
        if (!untitled && !QFileInfo(current).suffix().isEmpty())
            ownSuffix = QFileInfo(current).suffix();
    }
    // The tab check and the replace question are for the name written, suffix and all.
    const QString name = UserPrompt::getFileNameToWrite(
        this, tr("Save File As"), proposed, saveFilter(), ownSuffix, nullptr,
        [this, page](const QString &chosen) { return isFreeForDocument(chosen, page); });
    showFloatingDocks(hidden, !m_options->widgetsIndependent);
    return name;
}

bool Tonelith::isFreeForDocument(const QString &fileName, const DocumentPage *page)
{
    const int index = isOpen(fileName);
    if (index < 0 || documentPages[index] == page)
        return true;
    UserPrompt::critical(this, tr("Tonelith"),
                         tr("The file is already open in another tab.\nFile not saved!"),
                         QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

bool Tonelith::save()
{
    return saveDocument(currentPage());
}

bool Tonelith::saveAs()
{
    return saveDocumentAs(currentPage(), true);
}

bool Tonelith::saveNoWidgets()
{
    return saveDocumentAs(currentPage(), false);
}

bool Tonelith::saveFile(QString fileName, bool saveWidgets)
{
    return saveDocumentFile(currentPage(), std::move(fileName), saveWidgets);
}

bool Tonelith::join(bool ask)
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Tonelith"));
    dialog.resize(700, 350);
    dialog.setModal(true);
    auto *layout = new QGridLayout(&dialog);
    auto *orcList = new QListWidget(&dialog);
    auto *scoList = new QListWidget(&dialog);
    orcList->setObjectName(QStringLiteral("orcList"));
    scoList->setObjectName(QStringLiteral("scoList"));
    auto *okButton = new QPushButton(tr("Ok"), &dialog);
    auto *cancelButton = new QPushButton(tr("Cancel"), &dialog);
    layout->addWidget(orcList, 0, 0);
    layout->addWidget(scoList, 0, 1);
    layout->addWidget(okButton, 1, 0);
    layout->addWidget(cancelButton, 1, 1);
    connect(okButton, &QPushButton::released, &dialog, &QDialog::accept);
    connect(cancelButton, &QPushButton::released, &dialog, &QDialog::reject);
    for (DocumentPage *page : std::as_const(documentPages)) {
        const QString name = page->getFileName();
        if (name.endsWith(QLatin1String(".orc")))
            orcList->addItem(name);
        else if (name.endsWith(QLatin1String(".sco")))
            scoList->addItem(name);
    }
    QString name = curPage >= 0 && curPage < documentPages.size()
                       ? documentPages[curPage]->getFileName()
                       : QString();
    QList<QListWidgetItem *> found = orcList->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) {
        name.replace(QLatin1String(".sco"), QLatin1String(".orc"));
        found = orcList->findItems(name, Qt::MatchExactly);
    }
    if (found.isEmpty()) {
        if (!ask)
            UserPrompt::warning(this, tr("Tonelith"),
                                tr("Please open the orc and sco files in Tonelith first!"));
        return false;
    }
    orcList->setCurrentItem(found.first());
    const QList<QListWidgetItem *> scores = scoList->findItems(
        QString(name).replace(QLatin1String(".orc"), QLatin1String(".sco")), Qt::MatchExactly);
    if (!scores.isEmpty())
        scoList->setCurrentItem(scores.first());
    if (ask && dialog.exec() != QDialog::Accepted)
        return false;
    QString orcText;
    QString scoText;
    for (DocumentPage *page : std::as_const(documentPages)) {
        if (orcList->currentItem() && page->getFileName() == orcList->currentItem()->text())
            orcText = page->getFullText();
        if (scoList->currentItem() && page->getFileName() == scoList->currentItem()->text())
            scoText = page->getFullText();
    }
    // Without a score the joined document gets an empty score section.
    QString joined = QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
                                    "<CsInstruments>\n")
                     + orcText + QStringLiteral("</CsInstruments>\n<CsScore>\n") + scoText
                     + QStringLiteral("</CsScore>\n</CsoundSynthesizer>\n");
    const KeyboardHold keyboard(this);
    const auto countBefore = documentPages.size();
    newFile();
    if (documentPages.size() == countBefore)
        return false; // no new document: the current one keeps its text
    documentPages[curPage]->loadTextString(joined);
    // The shown page's panel was loaded anew, which may have moved the keyboard off it.
    giveKeyboard(*m_heldKeyboard, documentPages[curPage]);
    return true;
}

void Tonelith::getCompanionFileName()
{
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    DocumentPage *page = documentPages[curPage];
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Tonelith"));
    dialog.resize(400, 200);
    dialog.setModal(true);
    auto *splitter = new QSplitter(&dialog);
    splitter->setOrientation(Qt::Vertical);
    splitter->resize(400, 200);
    auto *list = new QListWidget(splitter);
    auto *checkBox = new QCheckBox(tr("Do not ask again"), splitter);
    auto *okButton = new QPushButton(tr("Ok"), splitter);
    connect(okButton, &QPushButton::released, &dialog, &QDialog::accept);
    const QString name = page->getFileName();
    QString ending;
    if (name.endsWith(QLatin1String(".orc")))
        ending = QStringLiteral(".sco");
    else if (name.endsWith(QLatin1String(".sco")))
        ending = QStringLiteral(".orc");
    else if (name.endsWith(QLatin1String(".udo")) || name.endsWith(QLatin1String(".inc")))
        ending = QStringLiteral(".csd");
    for (DocumentPage *other : std::as_const(documentPages)) {
        if (other->getFileName().endsWith(ending))
            list->addItem(other->getFileName());
    }
    const QList<QListWidgetItem *> stored =
        list->findItems(page->getCompanionFileName(), Qt::MatchExactly);
    if (!stored.isEmpty())
        list->setCurrentItem(stored.first());
    dialog.exec();
    if (list->currentItem()) {
        const QString companion = list->currentItem()->text();
        if (checkBox->isChecked())
            page->askForCompanion = false;
        page->setCompanionFileName(companion);
        for (DocumentPage *other : std::as_const(documentPages)) {
            if (other->getFileName() == companion && !companion.endsWith(QLatin1String(".csd"))) {
                other->setCompanionFileName(name);
                other->askForCompanion = page->askForCompanion;
            }
        }
        return;
    }
    qCDebug(lcApp) << "Empty list. Create empty score file";
    QString companion;
    if (name.endsWith(QLatin1String(".orc"))) {
        const QString dir = PrivateTemp::directory();
        if (!dir.isEmpty()) {
            companion = dir + QStringLiteral("/empty.sco");
            if (!QFile::exists(companion) && !PrivateTemp::writeFile(companion, QByteArray()))
                companion.clear();
            else
                qCDebug(lcApp) << "Created empty score file as companion: " << companion;
        }
    }
    page->setCompanionFileName(companion);
}

void Tonelith::duplicate()
{
    qCDebug(lcApp) << "Tonelith::duplicate()";
    if (DocumentPage *page = currentPage())
        page->duplicateWidgets();
}
