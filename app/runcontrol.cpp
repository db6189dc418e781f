// Run control: running and rendering documents, stop, pause and record, and the tabs' run-state
// icons.

#include "app/runcontrol.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "app/privatetemp.h"
#include "app/tonelith.h"
#include "base/fileencoding.h"
#include "base/filenames.h"
#include "base/filewriting.h"
#include "base/iconnames.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "engine/configlists.h"
#include "engine/csoundengine.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The file a render is to write, kept aside while Csound starts the render: libsndfile
/// empties the file it opens before it refuses the type, format or channels asked for (a FLAC
/// file of floats, a stereo HTK file, eight channels in VOC), and Csound then starts nothing.
/// What was there comes back when the render did not start, byte for byte; an empty file the
/// refused render made where there was none goes. Only a regular file (a link's target) is
/// kept; a folder that takes no second name keeps nothing aside.
class PreviousRenderFile
{
public:
    explicit PreviousRenderFile(const QString &path)
    {
        const QFileInfo file(path);
        if (!file.exists()) {
            m_path = file.absoluteFilePath();
            return;
        }
        if (!file.isFile())
            return; // a device or a FIFO: Csound writes into it as it is
        m_existed = true;
        m_path = file.canonicalFilePath();
        const QFileInfo real(m_path);
        // The aside's name keeps to the folder's limit: a name of many bytes is cut.
        const QString mark = QStringLiteral(".previous-");
        const QString stem =
            cutFileName(real.fileName(), fileNameLimit(real.absolutePath()) - 1 - mark.size() - 7);
        for (int attempt = 0; attempt < 16 && m_aside.isEmpty(); ++attempt) {
            const QString aside =
                real.dir().filePath(QLatin1Char('.') + stem + mark
                                    + QString::number(QRandomGenerator::global()->generate(), 36));
            if (!QFileInfo::exists(aside) && QFile::rename(m_path, aside))
                m_aside = aside;
        }
        if (m_aside.isEmpty())
            qCDebug(lcApp) << "PreviousRenderFile: cannot keep" << m_path << "aside";
    }

    /// The render started: the file kept aside goes. It did not: the file comes back.
    void settle(bool started)
    {
        if (started) {
            if (!m_aside.isEmpty() && !QFile::remove(m_aside))
                qCDebug(lcApp) << "PreviousRenderFile: cannot remove" << m_aside;
            return;
        }
        if (!m_aside.isEmpty()) {
            // Over whatever the refused render left, in one step.
            if (::rename(encodeFileName(m_aside).constData(), encodeFileName(m_path).constData())
                != 0)
                qWarning() << "The file" << m_path << "could not be put back from" << m_aside;
            return;
        }
        const QFileInfo left(m_path);
        if (!m_existed && !m_path.isEmpty() && left.isFile() && left.size() == 0)
            QFile::remove(m_path);
    }

private:
    QString m_path;
    QString m_aside;
    bool m_existed = false;
};

} // namespace

RunControl::RunControl(Tonelith *window)
    : QObject(window)
    , m_window(window)
{}

QIcon RunControl::runStateIcon(const QString &fileName) const
{
    return QIcon(
        IconNames::themeIconPath(IconNames::iconSetFor(m_window->options()->theme), fileName));
}

void RunControl::play(bool realtime, int index)
{
    const QList<DocumentPage *> &pages = m_window->documents();
    Options *const options = m_window->options();
    // Nothing to run without settings or a document.
    qCDebug(lcApp) << "Tonelith::play...";
    m_playStarted = false;
    if (!options)
        return;
    // The word on the last run that could not start goes with the next try.
    if (m_window->statusBar()->currentMessage() == notStartedMessage())
        m_window->statusBar()->clearMessage();
    const int savedIndex = m_window->currentIndex();
    if (index == -1)
        index = m_window->currentIndex();
    if (index < 0 || index >= pages.size()) {
        qCDebug(lcApp) << "Tonelith::play index out of range " << index;
        return;
    }
    // The page to run.
    m_window->setCurrentIndex(index);
    DocumentPage *page = pages[index];
    QString fileName = page->getFileName();
    auto directoryWritable = [](const QString &name) {
        if (name.isEmpty() || name.startsWith(QLatin1String(":/")))
            return false;
        const QFileInfo dir(QFileInfo(name).absolutePath());
        return dir.isDir() && dir.isWritable();
    };
    // A protected document (the manual's, or one the user cannot write) is never written by
    // a run: it runs from a copy like a document whose folder cannot be written.
    // An untitled document runs from a file of its own in the private temporary folder.
    const bool untitled = fileName.isEmpty() || PrivateTemp::isUntitledRunPath(fileName);
    const bool writable = directoryWritable(fileName) && !page->saveAsOnNextSave && !untitled;
    // Save what the run needs; when the user cancels or the save fails, nothing runs.
    if (!saveForRun(page, fileName, untitled, writable)) {
        if (index == savedIndex)
            m_window->mainActions()->runAct->setChecked(false);
        m_window->setCurrentIndex(savedIndex);
        return;
    }
    // The file the run reads, logged.
    // The writability test above stands: a document saved to the temporary name just now
    // still runs from a copy.
    fileName = page->getFileName();
    m_window->logMessage(
        QStringLiteral("__**__ ")
        + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
        + QStringLiteral(" Play: ") + fileName + QStringLiteral("\n"));
    // The run starts in the document's folder.
    if (fileName.contains(QLatin1Char('/')))
        setCurrentFolder(fileName.left(fileName.lastIndexOf(QLatin1Char('/'))));
    // HTML documents are not run here.
    if (fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        UserPrompt::warning(m_window, tr("Tonelith"),
                            tr("Csound in html files should be started from html code."));
        m_window->mainActions()->runAct->setChecked(false);
        m_window->setCurrentIndex(m_window->tabs()->currentIndex());
        return;
    }
    // The files handed to Csound.
    QString firstFile = fileName;
    QString secondFile;
    if (!fileName.endsWith(QLatin1String(".csd"), Qt::CaseInsensitive)
        && !fileName.endsWith(QLatin1String(".py"), Qt::CaseInsensitive)) {
        if (page->askForCompanion)
            m_window->getCompanionFileName();
        const QString companion = page->getCompanionFileName();
        if (fileName.endsWith(QLatin1String(".sco"), Qt::CaseInsensitive)) {
            firstFile = companion;
            secondFile = fileName;
        } else {
            secondFile = companion;
        }
    }
    // A copy when the document's own file cannot be used.
    QString runFile = firstFile;
    QTemporaryFile copy;
    if (firstFile.endsWith(QLatin1String(".csd"), Qt::CaseInsensitive)
        && (firstFile.startsWith(QLatin1String(":/"), Qt::CaseInsensitive) || !options->savechanges
            || !writable)) {
        if (!writeRunCopy(page, firstFile, copy)) {
            m_window->setCurrentIndex(savedIndex);
            return;
        }
        runFile = copy.fileName();
    }
    // Csound reads them on this thread: a FIFO or a socket in their place would hold the
    // window.
    if (!m_window->mayHandToCsound(runFile, false)
        || !m_window->mayHandToCsound(secondFile, false)) {
        if (index == savedIndex)
            m_window->mainActions()->runAct->setChecked(false);
        m_window->setCurrentIndex(savedIndex);
        return;
    }
    // The run options name them.
    options->fileName = firstFile;
    options->runFileName1 = runFile;
    options->runFileName2 = secondFile;
    options->rt = realtime;
    // Other runs stop unless runs may overlap.
    if (!options->simultaneousRun) {
        stopAllOthers();
        m_window->htmlView()->stop();
    }
    // The run action shows the run.
    if (index == savedIndex)
        m_window->mainActions()->runAct->setChecked(true);
    // FLTK documents may run in a terminal.
    if (page->usesFltk() && options->terminalFLTK) {
        m_window->runInTerm(true);
        m_window->setCurrentIndex(savedIndex);
        return;
    }
    // Run, and report a failure.
    const int result = page->play(options);
    bool htmlStep = true;
    if (result == 0 && options->syntaxCheckOnly) {
        // A check starts no performance: the run controls go back to the idle state.
        setIdleTabIcon(index);
        m_window->mainActions()->runAct->setChecked(false);
        htmlStep = false;
    } else if (result == 0) {
        m_playStarted = true;
        m_window->tabs()->setTabIcon(index, runStateIcon(QStringLiteral("media-play.png")));
        // Over what the bar said (the Run button's tip under the pointer); a render names its
        // file instead (render()).
        if (realtime)
            m_window->statusBarMessage(tr("Running %1").arg(shownName(page)));
        if (options->enableWidgets && options->showWidgetsOnRun
            && firstFile.endsWith(QLatin1String(".csd"))) {
            if (page->usesFltk()) {
                qCDebug(lcApp) << "Page uses FLTK, Tonelith's widgets will not be shown";
            } else {
                if (options->widgetsIndependent) {
                    page->widgetsVisible(true);
                } else {
                    // Shown, and in front of the docks it is tabbed with (a help lookup puts
                    // the help dock there).
                    m_window->widgetDock()->setVisible(true);
                    m_window->widgetDock()->raise();
                }
                m_window->mainActions()->showWidgetsAct->setChecked(true);
                lendKeyboardToPanel(page);
            }
        }
    } else if (result == -3) {
        // Csound refused the run (an unknown flag, a missing file, an orchestra that does not
        // compile): its reason is in the console, and the window says that nothing runs.
        m_window->mainActions()->runAct->setChecked(false);
        if (!options->syntaxCheckOnly)
            m_window->statusBarMessage(notStartedMessage());
    } else if (result == -2) {
        m_window->mainActions()->runAct->setChecked(false);
        qCDebug(lcApp) << "Tonelith::play - Error creating temporary file";
    } else if (result == -1) {
        UserPrompt::critical(m_window, QStringLiteral("Tonelith"),
                             tr("Internal error running Csound."));
    } else {
        qCDebug(lcApp) << "play: Return value not understood!";
        htmlStep = false;
    }
    // The HTML view talks to the new run.
    if (htmlStep && m_window->currentIndex() >= 0 && m_window->currentIndex() < pages.size()
        && !pages[m_window->currentIndex()]->getHtmlText().isEmpty()) {
        if (!options->savechanges) {
            m_window->updateHtmlView();
            qCDebug(lcApp) << "update html on run";
        }
        m_window->htmlView()->setCsoundEngine(pages[m_window->currentIndex()]->getEngine());
    }
    // The current page as before.
    m_window->setCurrentIndex(savedIndex);
}

void RunControl::lendKeyboardToPanel(DocumentPage *page)
{
    // A loan of an earlier run of the page is void: this run's start is what its end goes back
    // to.
    m_keyboardLoans.erase(std::remove_if(m_keyboardLoans.begin(), m_keyboardLoans.end(),
                                         [page](const KeyboardLoan &loan) {
                                             return !loan.page || loan.page == page;
                                         }),
                          m_keyboardLoans.end());
    // Keys typed into a panel the user does not see would be lost (the panel of a document
    // run while another is shown, a dock the settings keep closed): they stay where they go.
    WidgetLayout *panel = page->getWidgetLayout();
    if (!m_window->isOnScreen(panel))
        return;
    QWidget *before = m_window->keyboardWidget();
    if (before && (before == panel || panel->isAncestorOf(before)))
        return; // the panel has it already: nothing to give back
    m_keyboardLoans.append({page, before});
    activateWindowOf(panel);
    page->focusWidgets();
}

void RunControl::returnKeyboard(DocumentPage *page)
{
    QPointer<QWidget> before;
    bool lent = false;
    for (auto it = m_keyboardLoans.begin(); it != m_keyboardLoans.end();) {
        if (it->page == page) {
            before = it->before;
            lent = true;
        }
        if (!it->page || it->page == page)
            it = m_keyboardLoans.erase(it);
        else
            ++it;
    }
    if (!lent)
        return;
    // A keyboard the user has moved since stays where it is.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        focus = m_window->keyboardWidget();
    const WidgetLayout *panel = page->getWidgetLayout();
    if (!focus || !panel || (focus != panel && !panel->isAncestorOf(focus)))
        return;
    if (before && m_window->isOnScreen(before)) {
        activateWindowOf(before);
        before->setFocus(Qt::OtherFocusReason);
    } else if (DocumentPage *shown = m_window->currentPage()) {
        activateWindowOf(m_window);
        shown->setEditorFocus();
    }
}

bool RunControl::hasLentKeyboard(const DocumentPage *page) const
{
    return page
           && std::any_of(m_keyboardLoans.cbegin(), m_keyboardLoans.cend(),
                          [page](const KeyboardLoan &loan) { return loan.page == page; });
}

void RunControl::activateWindowOf(QWidget *widget)
{
    // Only while the program is active: the keyboard is never taken from another program.
    if (QApplication::activeWindow() && !widget->isActiveWindow())
        widget->activateWindow();
}

QString RunControl::shownName(const DocumentPage *page)
{
    const QString name = page->getFileName();
    return name.isEmpty() || PrivateTemp::isUntitledRunPath(name) ? QStringLiteral("untitled.csd")
                                                                  : QFileInfo(name).fileName();
}

QString RunControl::notStartedMessage() const
{
    return tr("The run could not start: Csound's reason is in the console.");
}

bool RunControl::saveForRun(DocumentPage *page, const QString &fileName, bool untitled,
                            bool writable)
{
    Options *const options = m_window->options();
    if (!fileName.isEmpty() && untitled) {
        // Its run file is written again (it may have been removed since), never Save As.
        if (!m_window->saveDocumentFile(page, fileName, true)) {
            UserPrompt::critical(m_window, tr("Tonelith"), tr("Could not save temporary file"));
            return false;
        }
    } else if (!fileName.isEmpty()) {
        // Only an edited document is saved: an unchanged one runs from its own file as it is.
        if (options->savechanges && writable && page->isModified()
            && !fileName.startsWith(QLatin1String(":/"))) {
            if (!m_window->saveDocument(page))
                return false;
        }
    } else {
        bool saveTemporary = true;
        if (options->askIfTemporary) {
            const auto answer = UserPrompt::question(
                m_window, tr("Tonelith"),
                tr("press <b>OK</b>, if you don't care about this file in future.\n Press "
                   "<b>Save</b>, if you want to save it with given name.\n You can always save "
                   "the file with <b>Save As</b> also later, if you use the temporary file."),
                QMessageBox::Ok | QMessageBox::Save | QMessageBox::Cancel, QMessageBox::NoButton);
            if (answer == QMessageBox::Save) {
                if (!m_window->saveDocumentAs(page, true))
                    return false;
                saveTemporary = false;
            } else if (answer != QMessageBox::Ok) {
                return false;
            }
        }
        if (saveTemporary) {
            const QString path = PrivateTemp::newUntitledRunPath();
            if (path.isEmpty() || !m_window->saveDocumentFile(page, path, true)) {
                UserPrompt::critical(m_window, tr("Tonelith"), tr("Could not save temporary file"));
                return false;
            }
        }
    }
    return true;
}

bool RunControl::writeRunCopy(DocumentPage *page, const QString &firstFile, QTemporaryFile &copy)
{
    qCDebug(lcApp) << "play"
                   << ":"
                   << "***** Using temporary file for filename" << firstFile;
    QString dir = PrivateTemp::directory();
    if (dir.isEmpty())
        dir = QDir::tempPath();
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    copy.setFileTemplate(dir + QStringLiteral("csound-tmpXXXXXXXX.csd"));
    if (!copy.open()) {
        qCDebug(lcApp) << "Error creating temporary file " << copy.fileTemplate();
        UserPrompt::critical(m_window, tr("Tonelith"), tr("Error creating temporary file."));
        return false;
    }
    QByteArray bytes;
    if (firstFile.startsWith(QLatin1String(":/examples/"), Qt::CaseInsensitive)) {
        const QString text = page->getView()->getFullText();
        if (text.contains(QLatin1String("<CsFileB"))) {
            qCDebug(lcApp) << "File has embedded elements via <CsFileB> tag";
            QFile resource(firstFile);
            if (!resource.open(QIODevice::ReadOnly)) {
                qCDebug(lcApp) << "Could not open file " << firstFile;
                return false;
            }
            bytes = resource.readAll();
            if (bytes.isEmpty()) {
                qCDebug(lcApp) << "*** ERROR: Failed to copy to example to temporary location ***";
                return false;
            }
        } else {
            bytes = text.toUtf8();
        }
    } else {
        // The copy is written in the document's encoding like a saved document (UTF-8 when
        // that encoding cannot hold the text), so no character is lost.
        const QString text = page->getBasicText();
        bytes = page->fileEncoding.canEncode(text) ? page->fileEncoding.encode(text)
                                                   : FileEncoding(FileEncoding::Utf8).encode(text);
    }
    if (copy.write(bytes) != bytes.size() || !copy.flush()) {
        qCDebug(lcApp) << "Error creating temporary file " << copy.fileName();
        UserPrompt::critical(m_window, tr("Tonelith"), tr("Error creating temporary file."));
        return false;
    }
    return true;
}

int RunControl::tabOf(const DocumentPage *page) const
{
    // A page is found by its own view, the widget of its tab: while a new page is being
    // filled it is in the document list but has no tab yet, and the list's indices name
    // the tabs beside it.
    return page ? m_window->tabs()->indexOf(page->getView()) : -1;
}

void RunControl::setIdleTabIcon(int index)
{
    const QList<DocumentPage *> &pages = m_window->documents();
    if (index < 0 || index >= pages.size())
        return;
    const int tab = tabOf(pages[index]);
    if (tab < 0)
        return;
    m_window->tabs()->setTabIcon(tab,
                                 pages[index]->isModified() ? m_window->modifiedIcon() : QIcon());
}

void RunControl::updateModifiedTabIcon(DocumentPage *page, bool modified)
{
    // A run's icon wins while it runs; its end puts the modified mark back (markStopped).
    if (!page || page->isRunning())
        return;
    const int index = tabOf(page);
    if (index < 0)
        return;
    // Every keystroke says "modified": the tab bar is laid out again only for a change.
    const QIcon icon = modified ? m_window->modifiedIcon() : QIcon();
    if (m_window->tabs()->tabIcon(index).cacheKey() != icon.cacheKey())
        m_window->tabs()->setTabIcon(index, icon);
}

void RunControl::pause(int index)
{
    const QList<DocumentPage *> &pages = m_window->documents();
    if (index == -1)
        index = m_window->currentIndex();
    if (index < 0 || index >= pages.size())
        return;
    DocumentPage *page = pages[index];
    // An idle page has nothing to pause: its engine and its (empty) icon stay as they are.
    if (!page->isRunning())
        return;
    page->pause();
    CsoundEngine *engine = page->getEngine();
    const bool paused = engine && engine->isPaused();
    m_window->tabs()->setTabIcon(index, runStateIcon(paused ? QStringLiteral("media-pause.png")
                                                            : QStringLiteral("media-play.png")));
    m_window->statusBarMessage((paused ? tr("Paused %1") : tr("Running %1")).arg(shownName(page)));
}

void RunControl::stop(int index)
{
    const QList<DocumentPage *> &pages = m_window->documents();
    if (m_window->currentIndex() >= pages.size())
        return;
    m_window->htmlView()->stop();
    if (index == -1)
        index = m_window->currentIndex();
    if (index >= 0 && index < pages.size()) {
        // Asked unconditionally: a running test that cannot take the engine's lock at once
        // would otherwise leave the run going. A page that does not run only logs it.
        pages[index]->stop();
        setIdleTabIcon(index);
    } else {
        qCDebug(lcApp) << "Tonelith::stop : document index" << index
                       << "out of range (max=" << pages.size() << ")";
    }
    markStopped(nullptr);
}

void RunControl::stopAll()
{
    const QList<DocumentPage *> &pages = m_window->documents();
    for (int i = 0; i < pages.size(); ++i) {
        pages[i]->stop();
        setIdleTabIcon(i);
    }
    markStopped(nullptr);
}

void RunControl::stopAllOthers()
{
    const QList<DocumentPage *> &pages = m_window->documents();
    for (int i = 0; i < pages.size(); ++i) {
        if (i == m_window->currentIndex())
            continue;
        pages[i]->stop();
        setIdleTabIcon(i);
    }
}

void RunControl::markStopped(DocumentPage *stopped)
{
    // A run's stop is signalled after its last messages, which may come after the document
    // has started its next run: that run keeps its icon, the actions and the keyboard it was
    // lent.
    if (stopped && stopped->isRunning())
        return;
    const QList<DocumentPage *> &pages = m_window->documents();
    // Every document's stop signal reaches here: a run that ended in the background clears
    // only its own icon; the current one's end also resets the actions.
    // The status bar says that the run is over, over what it said while it went on (the Run
    // button's tip under the pointer, "Rendering to ..."): a render names the file it wrote.
    // A run Csound refused keeps the word on why nothing ran.
    if (stopped && pages.contains(stopped)
        && m_window->statusBar()->currentMessage() != notStartedMessage()) {
        const bool rendered = !m_renderMessage.isEmpty() && m_renderPage == stopped;
        m_window->statusBarMessage(rendered ? tr("Rendered to %1").arg(m_renderFile)
                                            : tr("Stopped %1").arg(shownName(stopped)));
    }
    // The render's message goes when its render has ended (its document gone counts too).
    if (!m_renderMessage.isEmpty()
        && (!m_renderPage || m_renderPage == stopped || !m_renderPage->isRunning())) {
        if (m_window->statusBar()->currentMessage() == m_renderMessage)
            m_window->statusBar()->clearMessage();
        m_renderMessage.clear();
        m_renderPage = nullptr;
    }
    if (stopped) {
        returnKeyboard(stopped);
        setIdleTabIcon(static_cast<int>(pages.indexOf(stopped)));
        if (stopped != m_window->currentPage())
            return;
    }
    m_window->mainActions()->runAct->setChecked(false);
    // Unchecking "Record" ends a recording and names the file it wrote; the icon is cleared
    // after it, as the stop-recording path puts a running page's play icon back.
    m_window->mainActions()->recordAct->setChecked(false);
    setIdleTabIcon(m_window->currentIndex());
}

void RunControl::perfEnded()
{
    m_window->mainActions()->runAct->setChecked(false);
}

void RunControl::record(bool on, int index)
{
    const QList<DocumentPage *> &pages = m_window->documents();
    Options *const options = m_window->options();
    if (index == -1)
        index = m_window->currentIndex();
    if (index < 0 || index >= pages.size())
        return;
    DocumentPage *page = pages[index];
    if (on) {
        if (!page->isRunning())
            play(true, index);
        // A page that would not start, or that refuses to record, shows only its own refusal:
        // "Record" goes back unchecked without the stop-recording path and its message.
        // Not beside a document that has no folder of the user's that takes it.
        QString stem;
        if (const QString dir = outsideOutputDir(page); !dir.isEmpty())
            stem = dir + shownName(page);
        const bool refused = !page->isRunning() || page->record(options->sampleFormat, stem) != 0;
        if (refused) {
            const QSignalBlocker blocker(m_window->mainActions()->recordAct);
            m_window->mainActions()->recordAct->setChecked(false);
            setIdleTabIcon(index);
            return;
        }
        m_window->tabs()->setTabIcon(index, runStateIcon(QStringLiteral("media-record.png")));
        if (CsoundEngine *engine = page->getEngine())
            engine->queueMessage(
                tr("Tonelith: recording to %1\n").arg(m_window->currentAudioFileName()));
    } else {
        page->stopRecording();
        // The icon follows the performance, which a recording neither pauses nor resumes.
        if (page->isRunning()) {
            const CsoundEngine *engine = page->getEngine();
            const bool paused = engine && engine->isPaused();
            m_window->tabs()->setTabIcon(index,
                                         runStateIcon(paused ? QStringLiteral("media-pause.png")
                                                             : QStringLiteral("media-play.png")));
        }
        UserPrompt::information(nullptr, tr("Tonelith"),
                                tr("Recorded to audiofile ") + m_window->currentAudioFileName());
    }
}

QString RunControl::outsideOutputDir(const DocumentPage *page) const
{
    Options *const options = m_window->options();
    const QString name = page->getFileName();
    const bool untitled = name.isEmpty() || PrivateTemp::isUntitledRunPath(name);
    if (!untitled && !name.startsWith(QLatin1String(":/")) && !page->saveAsOnNextSave) {
        const QFileInfo dir(QFileInfo(name).absolutePath());
        if (dir.isDir() && dir.isWritable())
            return QString();
    }
    const QString privateDir = PrivateTemp::directory();
    for (const QString &chosen : {m_window->lastFileDirectory(), m_window->lastUsedDirectory()}) {
        const QFileInfo dir(chosen);
        // A folder of the system (the manual's, say) is no place for them, even for root.
        if (chosen.isEmpty() || !dir.isDir() || !dir.isWritable()
            || isProtectedFile(QDir(chosen).filePath(QStringLiteral("x.wav")), options->csdocdir))
            continue;
        const QString path = QDir::cleanPath(dir.absoluteFilePath());
        if (privateDir.isEmpty() || path != QDir::cleanPath(QDir(privateDir).absolutePath()))
            return path + QLatin1Char('/');
    }
    return QDir::homePath() + QLatin1Char('/');
}

QString RunControl::renderTarget(const QString &output, const DocumentPage *page) const
{
    if (QFileInfo(output).isAbsolute())
        return output;
    // As Csound finds it: in the sound-file folder when one is set, else in the folder the
    // run starts in, the document's.
    const Options *options = m_window->options();
    if (options->sfdirActive && !options->sfdir.isEmpty())
        return QDir(options->sfdir).filePath(output);
    const QString name = page->getFileName();
    if (name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1String(":/")))
        return QDir(QFileInfo(name).absolutePath()).filePath(output);
    return QFileInfo(output).absoluteFilePath();
}

QString RunControl::renderSource(const QString &input, const DocumentPage *page) const
{
    if (QFileInfo(input).isAbsolute())
        return input;
    const Options *options = m_window->options();
    const QString name = page->getFileName();
    const QString own = name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1String(":/"))
                            ? QDir(QFileInfo(name).absolutePath()).filePath(input)
                            : QFileInfo(input).absoluteFilePath();
    if (QFileInfo::exists(own))
        return own;
    for (const auto &[active, folder] : {std::pair(options->ssdirActive, options->ssdir),
                                         std::pair(options->sfdirActive, options->sfdir)}) {
        const QString there = QDir(folder).filePath(input);
        if (active && !folder.isEmpty() && QFileInfo::exists(there))
            return there;
    }
    return own;
}

bool RunControl::mayRenderInto(const QString &path)
{
    if (!m_window->mayHandToCsound(path, true))
        return false;
    // The entry itself, not what a link leads to: Csound removes the link, not the device.
    struct stat status;
    const QByteArray folder = encodeFileName(QFileInfo(path).absolutePath());
    if (path.isEmpty() || ::lstat(encodeFileName(path).constData(), &status) != 0
        || !(S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        || ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return true;
    const QString why =
        S_ISCHR(status.st_mode)
            ? tr("it is a character device, which Csound would remove to write a file in its place")
            : tr("it is a block device, which Csound would remove to write a file in its place");
    UserPrompt::warning(m_window, tr("Tonelith"), tr("Cannot write file %1:\n%2.").arg(path, why));
    return false;
}

QString RunControl::askRenderFileName()
{
    Options *const options = m_window->options();
    const int type = options->fileFileType;
    const QString pattern =
        m_window->configLists()->fileTypeExtensions.value(type, QStringLiteral("*.wav"));
    const QString longName =
        m_window->configLists()->fileTypeLongNames.value(type, QStringLiteral("WAVE"));
    QString filter =
        longName + tr(" Files (") + ConfigLists::dialogPatterns(pattern) + QLatin1Char(')');
    // The output file set in the settings, else the document's folder, else the folder of the
    // last render, else home.
    QString start = options->fileOutputFilenameActive ? options->fileOutputFilename : QString();
    if (start.isEmpty())
        start = m_window->dialogStartDir(m_window->lastFileDirectory());
    QString chosen =
        UserPrompt::getSaveFileName(m_window, tr("Output Filename"), start, filter, &filter,
                                    false); // asked below, for the name with its suffix
    if (chosen.isEmpty())
        return QString();
    // A name ending in ".wav", ".aif" or one of the type's own suffixes (".aiff" for AIFF, as
    // the dialog lists) is kept; any other gets the type's first suffix (".wav", ".aif", ".htk",
    // ...: the pattern's first entry without its "*"). The catch-all "*.*" names no suffix.
    const QStringList patterns = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString suffix = m_window->configLists()->fileTypeSuffix(type);
    const bool known =
        chosen.endsWith(QLatin1String(".wav")) || chosen.endsWith(QLatin1String(".aif"))
        || std::any_of(patterns.cbegin(), patterns.cend(), [&chosen](const QString &entry) {
               return entry != QLatin1String("*.*") && chosen.endsWith(entry.mid(1));
           });
    if (!known)
        chosen += suffix;
    if (!mayRenderInto(chosen))
        return QString();
    options->fileOutputFilename = chosen;
    if (QFile::exists(chosen)) {
        const auto answer = UserPrompt::warning(
            m_window, tr("Tonelith"),
            tr("The file %1 already exists.\n Do you want to overwrite it?").arg(chosen),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save);
        if (answer != QMessageBox::Save)
            return QString();
    }
    m_window->setLastFileDirectory(QFileInfo(chosen).absolutePath());
    return chosen;
}

void RunControl::render()
{
    const QList<DocumentPage *> &pages = m_window->documents();
    Options *const options = m_window->options();
    if (options->fileAskFilename && askRenderFileName().isEmpty())
        return;
    // Without a name, one of the type's own: a FLAC render writes test.flac, not over the WAVE
    // of the last render under a wrong name.
    QString output = options->fileOutputFilename.isEmpty()
                         ? m_window->configLists()->defaultOutputName(options->fileFileType)
                         : options->fileOutputFilename;
    // A name without a folder lands beside the document, unless the document has no folder
    // of the user's to take it (the private temporary folder is cleared at boot).
    if (QFileInfo(output).isRelative() && m_window->currentIndex() >= 0
        && m_window->currentIndex() < pages.size()) {
        if (const QString dir = outsideOutputDir(pages[m_window->currentIndex()]); !dir.isEmpty())
            output = QDir::cleanPath(dir + output);
    }
    m_window->setCurrentAudioFile(output);
    // The render names its output file, whatever the document's own options say (a "-o"
    // given to Csound wins over the one in <CsOptions>); the settings keep their values.
    const bool active = options->fileOutputFilenameActive;
    const QString stored = options->fileOutputFilename;
    options->fileOutputFilenameActive = true;
    options->fileOutputFilename = output;
    const int index = m_window->currentIndex();
    // Where Csound writes it: a relative name goes into the sound-file folder when one is set.
    const QString written =
        index >= 0 && index < pages.size() ? renderTarget(output, pages[index]) : QString();
    // Csound opens them on this thread: a FIFO or a socket would hold the window, maybe for
    // good.
    const QString input = options->fileInputFilenameActive && index >= 0 && index < pages.size()
                              ? renderSource(options->fileInputFilename, pages[index])
                              : QString();
    if (!mayRenderInto(written) || !m_window->mayHandToCsound(input, false)) {
        options->fileOutputFilenameActive = active;
        options->fileOutputFilename = stored;
        return;
    }
    std::optional<PreviousRenderFile> previous;
    if (!written.isEmpty())
        previous.emplace(written);
    play(false, -1);
    if (previous)
        previous->settle(m_playStarted);
    options->fileOutputFilenameActive = active;
    options->fileOutputFilename = stored;
    // A short render may already be over here: what counts is that it started.
    if (!m_playStarted || index < 0 || index >= pages.size())
        return;
    m_renderPage = pages[index];
    m_renderFile = written;
    m_renderMessage = tr("Rendering to %1").arg(written);
    m_window->statusBarMessage(m_renderMessage);
    if (CsoundEngine *engine = pages[index]->getEngine())
        engine->queueMessage(tr("Tonelith: rendering to %1\n").arg(written));
}

void RunControl::sendEvent(const QString &eventLine, double delay)
{
    sendEvent(m_curCsdPage, eventLine, delay);
}

void RunControl::sendEvent(int index, const QString &line, double delay)
{
    const QList<DocumentPage *> &pages = m_window->documents();
    if (index == -1)
        index = m_window->currentIndex();
    if (index < 0 || index >= pages.size())
        return;
    // A script may pass any double: NaN is refused, the rest is held within what an int holds.
    if (std::isnan(delay)) {
        if (CsoundEngine *engine = pages[index]->getEngine())
            engine->queueMessage(tr("The event's delay is not a number: event ignored.\n"));
        return;
    }
    const double limit = std::numeric_limits<int>::max();
    pages[index]->queueEvent(line, static_cast<int>(std::clamp(delay, 0.0, limit)));
}

void RunControl::checkSyntax()
{
    Options *const options = m_window->options();
    const bool remembered = options->syntaxCheckOnly;
    options->syntaxCheckOnly = true;
    play(true, -1);
    options->syntaxCheckOnly = remembered;
}