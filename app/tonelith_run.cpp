// Run control: running and rendering documents, code evaluation, stop, pause and record.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "app/privatetemp.h"
#include "base/iconnames.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/fileencoding.h"
#include "document/livecodeeditor.h"
#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "panel/widgetpanel.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <limits>

QIcon Tonelith::runStateIcon(const QString &fileName) const
{
    return QIcon(IconNames::themeIconPath(IconNames::iconSetFor(m_options->theme), fileName));
}

void Tonelith::play(bool realtime, int index)
{
    // Nothing to run without settings or a document.
    qCDebug(lcApp) << "Tonelith::play...";
    m_playStarted = false;
    if (!m_options)
        return;
    const int savedIndex = curPage;
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentPages.size()) {
        qCDebug(lcApp) << "Tonelith::play index out of range " << index;
        return;
    }
    // The page to run.
    curPage = index;
    DocumentPage *page = documentPages[index];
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
    auto giveUp = [&] {
        if (index == savedIndex)
            m_actions->runAct->setChecked(false);
        curPage = savedIndex;
    };
    // Save what the run needs.
    if (!fileName.isEmpty() && untitled) {
        // Its run file is written again (it may have been removed since), never Save As.
        if (!saveFile(fileName, true)) {
            UserPrompt::critical(this, tr("Save error"), tr("Could not save temporary file"));
            giveUp();
            return;
        }
    } else if (!fileName.isEmpty()) {
        // Only an edited document is saved: an unchanged one runs from its own file as it is.
        if (m_options->savechanges && writable && page->isModified()
            && !fileName.startsWith(QLatin1String(":/"))) {
            if (!save()) {
                giveUp();
                return;
            }
        }
    } else {
        bool saveTemporary = true;
        if (m_options->askIfTemporary) {
            const auto answer = UserPrompt::question(
                this, tr("Run as temporary file?"),
                tr("press <b>OK</b>, if you don't care about this file in future.\n Press "
                   "<b>Save</b>, if you want to save it with given name.\n You can always save "
                   "the file with <b>Save As</b> also later, if you use the temporary file."),
                QMessageBox::Ok | QMessageBox::Save | QMessageBox::Cancel, QMessageBox::NoButton);
            if (answer == QMessageBox::Save) {
                if (!saveAs()) {
                    giveUp();
                    return;
                }
                saveTemporary = false;
            } else if (answer != QMessageBox::Ok) {
                giveUp();
                return;
            }
        }
        if (saveTemporary) {
            const QString path = PrivateTemp::newUntitledRunPath();
            if (path.isEmpty() || !saveFile(path, true)) {
                UserPrompt::critical(this, tr("Save error"), tr("Could not save temporary file"));
                giveUp();
                return;
            }
        }
    }
    // The file the run reads, logged.
    // The writability test above stands: a document saved to the temporary name just now
    // still runs from a copy.
    fileName = page->getFileName();
    logMessage(QStringLiteral("__**__ ")
               + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
               + QStringLiteral(" Play: ") + fileName + QStringLiteral("\n"));
    // The run starts in the document's folder.
    if (fileName.contains(QLatin1Char('/')))
        QDir::setCurrent(fileName.left(fileName.lastIndexOf(QLatin1Char('/'))));
    // HTML documents are not run here.
    if (fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Csound in html files should be started from html code."));
        m_actions->runAct->setChecked(false);
        curPage = documentTabs->currentIndex();
        return;
    }
    // The files handed to Csound.
    QString firstFile = fileName;
    QString secondFile;
    if (!fileName.endsWith(QLatin1String(".csd"), Qt::CaseInsensitive)
        && !fileName.endsWith(QLatin1String(".py"), Qt::CaseInsensitive)) {
        if (page->askForCompanion)
            getCompanionFileName();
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
        && (firstFile.startsWith(QLatin1String(":/"), Qt::CaseInsensitive)
            || !m_options->savechanges || !writable)) {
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
            UserPrompt::critical(this, tr("Tonelith"), tr("Error creating temporary file."));
            curPage = savedIndex;
            return;
        }
        QByteArray bytes;
        if (firstFile.startsWith(QLatin1String(":/examples/"), Qt::CaseInsensitive)) {
            const QString text = page->getView()->getFullText();
            if (text.contains(QLatin1String("<CsFileB"))) {
                qCDebug(lcApp) << "File has embedded elements via <CsFileB> tag";
                QFile resource(firstFile);
                if (!resource.open(QIODevice::ReadOnly)) {
                    qCDebug(lcApp) << "Could not open file " << firstFile;
                    curPage = savedIndex;
                    return;
                }
                bytes = resource.readAll();
                if (bytes.isEmpty()) {
                    qCDebug(lcApp)
                        << "*** ERROR: Failed to copy to example to temporary location ***";
                    curPage = savedIndex;
                    return;
                }
            } else {
                bytes = text.toUtf8();
            }
        } else {
            // The copy is written in the document's encoding like a saved document (UTF-8 when
            // that encoding cannot hold the text), so no character is lost.
            const QString text = page->getBasicText();
            bytes = page->fileEncoding.canEncode(text)
                        ? page->fileEncoding.encode(text)
                        : FileEncoding(FileEncoding::Utf8).encode(text);
        }
        if (copy.write(bytes) != bytes.size() || !copy.flush()) {
            qCDebug(lcApp) << "Error creating temporary file " << copy.fileName();
            UserPrompt::critical(this, tr("Tonelith"), tr("Error creating temporary file."));
            curPage = savedIndex;
            return;
        }
        runFile = copy.fileName();
    }
    // The run options name them.
    m_options->fileName = firstFile;
    m_options->runFileName1 = runFile;
    m_options->runFileName2 = secondFile;
    m_options->rt = realtime;
    // Other runs stop unless runs may overlap.
    if (!m_options->simultaneousRun) {
        stopAllOthers();
        csoundHtmlView->stop();
    }
    // The run action shows the run.
    if (index == savedIndex)
        m_actions->runAct->setChecked(true);
    // FLTK documents may run in a terminal.
    if (page->usesFltk() && m_options->terminalFLTK) {
        runInTerm(true);
        curPage = savedIndex;
        return;
    }
    // Run, and report a failure.
    const int result = page->play(m_options);
    bool htmlStep = true;
    if (result == 0 && m_options->syntaxCheckOnly) {
        // A check starts no performance: the run controls go back to the idle state.
        setIdleTabIcon(index);
        m_actions->runAct->setChecked(false);
        htmlStep = false;
    } else if (result == 0) {
        m_playStarted = true;
        documentTabs->setTabIcon(index, runStateIcon(QStringLiteral("media-play.png")));
        if (m_options->enableWidgets && m_options->showWidgetsOnRun
            && firstFile.endsWith(QLatin1String(".csd"))) {
            if (page->usesFltk()) {
                qCDebug(lcApp) << "Page uses FLTK, Tonelith's widgets will not be shown";
            } else {
                if (m_options->widgetsIndependent) {
                    page->widgetsVisible(true);
                    m_actions->showWidgetsAct->setChecked(true);
                } else if (widgetPanel->isFloating()) {
                    widgetPanel->setVisible(true);
                    m_actions->showWidgetsAct->setChecked(true);
                }
                widgetPanel->setFocus(Qt::OtherFocusReason);
                page->focusWidgets();
            }
        }
    } else if (result == -3) {
        m_actions->runAct->setChecked(false);
    } else if (result == -2) {
        m_actions->runAct->setChecked(false);
        qCDebug(lcApp) << "Tonelith::play - Error creating temporary file";
    } else if (result == -1) {
        UserPrompt::critical(this, QStringLiteral("Tonelith"),
                             tr("Internal error running Csound."));
    } else {
        qCDebug(lcApp) << "play: Return value not understood!";
        htmlStep = false;
    }
    // The HTML view talks to the new run.
    if (htmlStep && curPage >= 0 && curPage < documentPages.size()
        && !documentPages[curPage]->getHtmlText().isEmpty()) {
        if (!m_options->savechanges) {
            updateHtmlView();
            qCDebug(lcApp) << "update html on run";
        }
        csoundHtmlView->setCsoundEngine(documentPages[curPage]->getEngine());
    }
    // The current page as before.
    curPage = savedIndex;
}

void Tonelith::setIdleTabIcon(int index)
{
    if (index < 0 || index >= documentPages.size() || index >= documentTabs->count())
        return;
    documentTabs->setTabIcon(index, documentPages[index]->isModified() ? modIcon : QIcon());
}

void Tonelith::updateModifiedTabIcon(DocumentPage *page, bool modified)
{
    // A run's icon wins while it runs; its end puts the modified mark back (markStopped).
    // The state comes from the caller: a page says "unmodified" before its flag is cleared.
    if (!page || page->isRunning())
        return;
    const int index = static_cast<int>(documentPages.indexOf(page));
    if (index < 0 || index >= documentTabs->count())
        return;
    // Every keystroke says "modified": the tab bar is laid out again only for a change.
    const QIcon icon = modified ? modIcon : QIcon();
    if (documentTabs->tabIcon(index).cacheKey() != icon.cacheKey())
        documentTabs->setTabIcon(index, icon);
}

void Tonelith::pause()
{
    pause(-1);
}

void Tonelith::pause(int index)
{
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentPages.size())
        return;
    DocumentPage *page = documentPages[index];
    // An idle page has nothing to pause: its engine and its (empty) icon stay as they are.
    if (!page->isRunning())
        return;
    page->pause();
    CsoundEngine *engine = page->getEngine();
    const bool paused = engine && engine->isPaused();
    documentTabs->setTabIcon(index, runStateIcon(paused ? QStringLiteral("media-pause.png")
                                                        : QStringLiteral("media-play.png")));
}

void Tonelith::stop()
{
    stop(-1);
}

void Tonelith::stop(int index)
{
    if (curPage >= documentPages.size())
        return;
    csoundHtmlView->stop();
    if (index == -1)
        index = curPage;
    if (index >= 0 && index < documentPages.size()) {
        // Asked unconditionally: a running test that cannot take the engine's lock at once
        // would otherwise leave the run going. A page that does not run only logs it.
        documentPages[index]->stop();
        setIdleTabIcon(index);
    } else {
        qCDebug(lcApp) << "Tonelith::stop : document index" << index
                       << "out of range (max=" << documentPages.size() << ")";
    }
    markStopped();
}

void Tonelith::stopAll()
{
    for (int i = 0; i < documentPages.size(); ++i) {
        documentPages[i]->stop();
        setIdleTabIcon(i);
    }
    markStopped();
}

void Tonelith::stopAllOthers()
{
    for (int i = 0; i < documentPages.size(); ++i) {
        if (i == curPage)
            continue;
        documentPages[i]->stop();
        setIdleTabIcon(i);
    }
}

void Tonelith::markStopped()
{
    // Every document's stop signal reaches here: a run that ended in the background clears
    // only its own icon; the current one's end also resets the actions.
    auto *stopped = qobject_cast<DocumentPage *>(sender());
    // The render's message goes when its render has ended (its document gone counts too).
    if (!m_renderMessage.isEmpty()
        && (!m_renderPage || m_renderPage == stopped || !m_renderPage->isRunning())) {
        if (statusBar()->currentMessage() == m_renderMessage)
            statusBar()->clearMessage();
        m_renderMessage.clear();
        m_renderPage = nullptr;
    }
    if (stopped) {
        setIdleTabIcon(static_cast<int>(documentPages.indexOf(stopped)));
        if (stopped != currentPage())
            return;
    }
    m_actions->runAct->setChecked(false);
    // Unchecking "Record" ends a recording and names the file it wrote; the icon is cleared
    // after it, as the stop-recording path puts a running page's play icon back.
    m_actions->recordAct->setChecked(false);
    setIdleTabIcon(curPage);
}

void Tonelith::perfEnded()
{
    m_actions->runAct->setChecked(false);
}

void Tonelith::record(bool on)
{
    record(on, -1);
}

void Tonelith::record(bool on, int index)
{
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentPages.size())
        return;
    DocumentPage *page = documentPages[index];
    if (on) {
        if (!page->isRunning())
            play(true, index);
        // A page that would not start, or that refuses to record, shows only its own refusal:
        // "Record" goes back unchecked without the stop-recording path and its message.
        // Not beside a document that has no folder of the user's that takes it.
        QString stem;
        if (const QString dir = outsideOutputDir(page); !dir.isEmpty()) {
            const QString name = page->getFileName();
            stem = dir
                   + (name.isEmpty() || PrivateTemp::isUntitledRunPath(name)
                          ? QStringLiteral("untitled.csd")
                          : QFileInfo(name).fileName());
        }
        const bool refused = !page->isRunning() || page->record(m_options->sampleFormat, stem) != 0;
        if (refused) {
            const QSignalBlocker blocker(m_actions->recordAct);
            m_actions->recordAct->setChecked(false);
            setIdleTabIcon(index);
            return;
        }
        documentTabs->setTabIcon(index, runStateIcon(QStringLiteral("media-record.png")));
        if (CsoundEngine *engine = page->getEngine())
            engine->queueMessage(tr("Tonelith: recording to %1\n").arg(currentAudioFile));
    } else {
        page->stopRecording();
        // The icon follows the performance, which a recording neither pauses nor resumes.
        if (page->isRunning()) {
            const CsoundEngine *engine = page->getEngine();
            const bool paused = engine && engine->isPaused();
            documentTabs->setTabIcon(index,
                                     runStateIcon(paused ? QStringLiteral("media-pause.png")
                                                         : QStringLiteral("media-play.png")));
        }
        UserPrompt::information(nullptr, tr("Record"),
                                tr("Recorded to audiofile ") + currentAudioFile);
    }
}

QString Tonelith::outsideOutputDir(const DocumentPage *page) const
{
    const QString name = page->getFileName();
    const bool untitled = name.isEmpty() || PrivateTemp::isUntitledRunPath(name);
    if (!untitled && !name.startsWith(QLatin1String(":/")) && !page->saveAsOnNextSave) {
        const QFileInfo dir(QFileInfo(name).absolutePath());
        if (dir.isDir() && dir.isWritable())
            return QString();
    }
    const QString privateDir = PrivateTemp::directory();
    for (const QString &chosen : {lastFileDir, lastUsedDir}) {
        const QFileInfo dir(chosen);
        // A folder of the system (the manual's, say) is no place for them, even for root.
        if (chosen.isEmpty() || !dir.isDir() || !dir.isWritable()
            || isProtectedFile(QDir(chosen).filePath(QStringLiteral("x.wav")), m_options->csdocdir))
            continue;
        const QString path = QDir::cleanPath(dir.absoluteFilePath());
        if (privateDir.isEmpty() || path != QDir::cleanPath(QDir(privateDir).absolutePath()))
            return path + QLatin1Char('/');
    }
    return QDir::homePath() + QLatin1Char('/');
}

QString Tonelith::askRenderFileName()
{
    const int type = m_options->fileFileType;
    const QString pattern = configlists.fileTypeExtensions.value(type, QStringLiteral("*.wav"));
    const QString longName = configlists.fileTypeLongNames.value(type, QStringLiteral("WAVE"));
    QString filter = longName + tr(" Files (") + pattern + QLatin1Char(')');
    // The output file set in the settings, else the document's folder, else the folder of the
    // last render, else home.
    QString start = m_options->fileOutputFilenameActive ? m_options->fileOutputFilename : QString();
    if (start.isEmpty())
        start = dialogStartDir(lastFileDir);
    QString chosen =
        UserPrompt::getSaveFileName(this, tr("Output Filename"), start, filter, &filter);
    if (chosen.isEmpty())
        return QString();
    // ".wav", ".aif", ".htk", ...: the pattern's first entry without its "*".
    const QString suffix = pattern.section(QLatin1Char(';'), 0, 0).mid(1);
    if (!chosen.endsWith(QLatin1String(".wav")) && !chosen.endsWith(QLatin1String(".aif"))
        && !chosen.endsWith(suffix))
        chosen += suffix;
    m_options->fileOutputFilename = chosen;
    if (QFile::exists(chosen)) {
        const auto answer = UserPrompt::warning(
            this, tr("Tonelith"),
            tr("The file %1 already exists.\n Do you want to overwrite it?").arg(chosen),
            QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save);
        if (answer != QMessageBox::Save)
            return QString();
    }
    lastFileDir = QFileInfo(chosen).absolutePath();
    return chosen;
}

void Tonelith::render()
{
    if (m_options->fileAskFilename && askRenderFileName().isEmpty())
        return;
    QString output = m_options->fileOutputFilename.isEmpty() ? QStringLiteral("test.wav")
                                                             : m_options->fileOutputFilename;
    // A name without a folder lands beside the document, unless the document has no folder
    // of the user's to take it (the private temporary folder is cleared at boot).
    if (QFileInfo(output).isRelative() && curPage >= 0 && curPage < documentPages.size()) {
        if (const QString dir = outsideOutputDir(documentPages[curPage]); !dir.isEmpty())
            output = QDir::cleanPath(dir + output);
    }
    currentAudioFile = output;
    // The render names its output file, whatever the document's own options say (a "-o"
    // given to Csound wins over the one in <CsOptions>); the settings keep their values.
    const bool active = m_options->fileOutputFilenameActive;
    const QString stored = m_options->fileOutputFilename;
    m_options->fileOutputFilenameActive = true;
    m_options->fileOutputFilename = output;
    const int index = curPage;
    play(false, -1);
    m_options->fileOutputFilenameActive = active;
    m_options->fileOutputFilename = stored;
    // A short render may already be over here: what counts is that it started.
    if (!m_playStarted || index < 0 || index >= documentPages.size())
        return;
    // play() made the document's folder current: a relative name lands there.
    const QString written = QFileInfo(output).absoluteFilePath();
    m_renderPage = documentPages[index];
    m_renderMessage = tr("Rendering to %1").arg(written);
    statusBarMessage(m_renderMessage);
    if (CsoundEngine *engine = documentPages[index]->getEngine())
        engine->queueMessage(tr("Tonelith: rendering to %1\n").arg(written));
}

void Tonelith::evaluate(QString code)
{
    if (code.isEmpty()) {
        auto *pad = qobject_cast<LiveCodeEditor *>(m_scratchPad->widget());
        DocumentView *padView = pad ? pad->getDocumentView() : nullptr;
        if (padView && padView->childHasFocus()) {
            code = padView->getActiveText();
        } else if (curPage >= 0 && curPage < documentPages.size()) {
            code = documentPages[curPage]->getActiveText();
            if (code.count(QLatin1Char('\n')) <= 1)
                documentPages[curPage]->gotoNextRow();
        }
    }
    if (code.size() >= 2)
        evaluateString(code);
}

void Tonelith::evaluateSection()
{
    auto *pad = qobject_cast<LiveCodeEditor *>(m_scratchPad->widget());
    DocumentView *padView = pad ? pad->getDocumentView() : nullptr;
    QString code;
    if (padView && padView->childHasFocus())
        code = padView->getActiveText();
    else if (curPage >= 0 && curPage < documentPages.size())
        code = documentPages[curPage]->getActiveSection();
    evaluateString(code);
}

void Tonelith::evaluateString(QString evalCode)
{
    if (!m_actions->scratchPadCsdModeAct->isChecked())
        return;
    // A score line: "i" or "f", then three numeric fields, integer or real ("i 1 0.5 0.25").
    static const QRegularExpression scoreLine(
        QStringLiteral("[if]\\s*-*[0-9.]*[0-9]\\s+-*[0-9.]*[0-9]\\s+-*[0-9.]*[0-9].*\\n"));
    // Score lines go where the orchestra code goes: to the current document, whatever its kind.
    if (scoreLine.match(evalCode).hasMatch()) {
        sendEvent(curPage, evalCode, 0);
        return;
    }
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    CsoundEngine *engine = documentPages[curPage]->getEngine();
    if (!engine)
        return;
    // Parsed by the engine under its instance lock: a score that ends meanwhile cannot
    // destroy the instance in the middle of the parse.
    bool hadInstance = false;
    if (!engine->parsesAsOrchestra(evalCode, &hadInstance)) {
        if (hadInstance)
            qCDebug(lcApp) << "Not Csound code or cannot compile";
        return;
    }
    evaluateCsound(evalCode);
}

void Tonelith::evaluateCsound(QString code)
{
    if (DocumentPage *page = currentPage())
        page->sendCodeToEngine(code);
}

void Tonelith::sendEvent(QString eventLine, double delay)
{
    sendEvent(curCsdPage, eventLine, delay);
}

void Tonelith::sendEvent(int index, QString line, double delay)
{
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentPages.size())
        return;
    // A script may pass any double: NaN is refused, the rest is held within what an int holds.
    if (std::isnan(delay)) {
        if (CsoundEngine *engine = documentPages[index]->getEngine())
            engine->queueMessage(tr("The event's delay is not a number: event ignored.\n"));
        return;
    }
    const double limit = std::numeric_limits<int>::max();
    documentPages[index]->queueEvent(line, static_cast<int>(std::clamp(delay, 0.0, limit)));
}

CsoundEngine *Tonelith::getEngine(int index)
{
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentPages.size())
        return nullptr;
    return documentPages[index]->getEngine();
}

void Tonelith::setScratchPadMode(bool csdMode)
{
    if (auto *pad = qobject_cast<LiveCodeEditor *>(m_scratchPad->widget()))
        pad->setCsdMode(csdMode);
}

void Tonelith::setWidgetEditMode(bool active)
{
    for (DocumentPage *page : std::as_const(documentPages))
        page->setWidgetEditMode(active);
}

void Tonelith::testAudioSetup()
{
    qCDebug(lcApp) << "Tonelith::testAudioSetup";
    if (loadFile(QStringLiteral(":/AudioMidiTest.csd"), false) < 0)
        return;
    widgetPanel->setVisible(true);
    widgetPanel->setFocus(Qt::OtherFocusReason);
    play(true, -1);
}

void Tonelith::checkSyntaxMenuAction()
{
    const bool remembered = m_options->syntaxCheckOnly;
    m_options->syntaxCheckOnly = true;
    play(true, -1);
    m_options->syntaxCheckOnly = remembered;
}

void Tonelith::runScriptFromAction()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        runScript(action->data().toString());
}

void Tonelith::breakpointReached() {}
