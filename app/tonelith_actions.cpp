// The main window's side of its action table (connecting it to the slots and the docks), the
// folder menus, the status bar and the wiring of the actions to the current document.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "app/runcontrol.h"
#include "base/iconnames.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "engine/csoundcompat.h"
#include "engine/dockconsole.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "language/dockhelp.h"
#include "language/inspector.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"
#include "preferences/keyboardshortcuts.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSignalMapper>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

// Creates the action table, connects its actions to the window and the docks, and builds the menus
// whose entries come from folders and file lists. createActions() has to run before the rest,
// which works through m_actions, and the docks and panelMapper must exist by then because they are
// connected at once. connectActions() is the part to repeat: it moves the connections that depend
// on the document over to the current page. The folder menus share fillFolderMenu(), steered by a
// FolderMenuKind, and their file entries carry the path in the action's data.
void Tonelith::createActions()
{
    // The icon set named by the record now (its default until the settings are read).
    m_actions = new MainActions(this, IconNames::iconSetFor(m_options->theme));
    connectMainActions();
    setDefaultKeyboardShortcuts();
}

// Meant to run once for an action table: the connections are made without Qt::UniqueConnection, so
// a second run would call each slot twice per click. What depends on the current document is
// either looked up when the action fires or left to connectActions().
void Tonelith::connectMainActions()
{
    connect(m_actions->newAct, &QAction::triggered, this, &Tonelith::newFile);
    connect(m_actions->openAct, &QAction::triggered, this, &Tonelith::open);
    connect(m_actions->reloadAct, &QAction::triggered, this, &Tonelith::reload);
    connect(m_actions->saveAct, &QAction::triggered, this, &Tonelith::save);
    connect(m_actions->saveAsAct, &QAction::triggered, this, &Tonelith::saveAs);
    connect(m_actions->createAppAct, &QAction::triggered, this, &Tonelith::createApp);
    connect(m_actions->exportNoWidgetsAct, &QAction::triggered, this, &Tonelith::saveNoWidgets);
    // The lambda calls closeTab() without arguments, so the checked flag that triggered(bool)
    // carries does not reach it. The same form is used below for evaluate(), play() and
    // runInTerm().
    connect(m_actions->closeTabAct, &QAction::triggered, this, [this] { closeTab(); });
    connect(m_actions->printAct, &QAction::triggered, this, &Tonelith::print);
    connect(m_actions->infoAct, &QAction::triggered, this, &Tonelith::info);
    connect(m_actions->exitAct, &QAction::triggered, this, &QWidget::close);
    connect(m_actions->createCodeGraphAct, &QAction::triggered, this, &Tonelith::createCodeGraph);
    connect(m_actions->exportQmlAct, &QAction::triggered, this, &Tonelith::saveWidgetsToQml);
    connect(m_actions->undoAct, &QAction::triggered, this, &Tonelith::undo);
    connect(m_actions->redoAct, &QAction::triggered, this, &Tonelith::redo);
    connect(m_actions->cutAct, &QAction::triggered, this, &Tonelith::cut);
    connect(m_actions->copyAct, &QAction::triggered, this, &Tonelith::copy);
    connect(m_actions->pasteAct, &QAction::triggered, this, &Tonelith::paste);
    connect(m_actions->autoCompleteAct, &QAction::triggered, this, &Tonelith::autocomplete);
    connect(m_actions->evaluateAct, &QAction::triggered, this, [this] { evaluate(); });
    connect(m_actions->evaluateSectionAct, &QAction::triggered, this, &Tonelith::evaluateSection);
    // toggled is also emitted when the program changes the check mark with setChecked(), while
    // triggered answers only to an activation. Actions wired through toggled therefore carry out a
    // state set from code too; changing one signal for the other changes that.
    connect(m_actions->scratchPadCsdModeAct, &QAction::toggled, this, &Tonelith::setScratchPadMode);
    connect(m_actions->findAct, &QAction::triggered, this, &Tonelith::findReplace);
    connect(m_actions->findAgainAct, &QAction::triggered, this, &Tonelith::findString);
    connect(m_actions->gotoLineAct, &QAction::triggered, this, &Tonelith::gotoLineDialog);
    // The page is looked up when the action fires, not now, so this one connection serves
    // whichever document is current then and does nothing when there is none.
    connect(m_actions->goBackAct, &QAction::triggered, this, [this] {
        if (DocumentPage *page = currentPage())
            page->goBackToPreviousPosition();
    });
    connect(m_actions->lineNumbersAct, &QAction::triggered, this, &Tonelith::toggleLineArea);
    connect(m_actions->parameterModeAct, &QAction::triggered, this, &Tonelith::toggleParameterMode);
    connect(m_actions->joinAct, &QAction::triggered, this, [this] { join(true); });
    connect(m_actions->inToGetAct, &QAction::triggered, this,
            [this] { callOnPage(&DocumentPage::inToGet); });
    connect(m_actions->getToInAct, &QAction::triggered, this,
            [this] { callOnPage(&DocumentPage::getToIn); });
    connect(m_actions->insertMidiControlInstrumentAct, &QAction::triggered, this,
            &Tonelith::insertMidiControlInstrument);
    connect(m_actions->csladspaAct, &QAction::triggered, this, [this] {
        if (DocumentPage *page = currentPage())
            page->updateCsLadspaText();
    });
    connect(m_actions->cabbageAct, &QAction::triggered, this, &Tonelith::updateCabbageText);
    connect(m_actions->editAct, &QAction::triggered, this, &Tonelith::setWidgetEditMode);
    connect(m_actions->duplicateAct, &QAction::triggered, this, &Tonelith::duplicate);
    connect(m_actions->configureAct, &QAction::triggered, this, &Tonelith::configure);
    connect(m_actions->setShortcutsAct, &QAction::triggered, this, &Tonelith::openShortcutDialog);
    connect(m_actions->runAct, &QAction::triggered, this, [this] { play(); });
    connect(m_actions->runTermAct, &QAction::triggered, this, [this] { runInTerm(); });
    // pause() and stop() are overloaded; the empty qOverload picks the form without parameters,
    // which drops the checked flag. record() below takes the bool form, because there the flag
    // says whether to start or end.
    connect(m_actions->pauseAct, &QAction::triggered, this, qOverload<>(&Tonelith::pause));
    connect(m_actions->stopAct, &QAction::triggered, this, qOverload<>(&Tonelith::stop));
    connect(m_actions->stopAllAct, &QAction::triggered, this, &Tonelith::stopAll);
    connect(m_actions->recordAct, &QAction::toggled, this, qOverload<bool>(&Tonelith::record));
    connect(m_actions->renderAct, &QAction::triggered, this, &Tonelith::render);
    connect(m_actions->externalPlayerAct, &QAction::triggered, this, &Tonelith::openExternalPlayer);
    connect(m_actions->externalEditorAct, &QAction::triggered, this, &Tonelith::openExternalEditor);
    connect(m_actions->checkSyntaxAct, &QAction::triggered, this, &Tonelith::checkSyntaxMenuAction);
    connect(m_actions->testAudioSetupAct, &QAction::triggered, this, &Tonelith::testAudioSetup);
    connect(m_actions->focusEditorAct, &QAction::triggered, this, &Tonelith::setEditorFocus);
    connect(m_actions->showHelpAct, &QAction::toggled, helpPanel, &DockHelp::setVisibleAndRaise);
    // The console's Close signal sets this same action's check mark further down. That does not
    // run in circles, because setChecked() emits toggled only when the state really changes.
    connect(m_actions->showConsoleAct, &QAction::toggled, m_console, &QWidget::setVisible);
    connect(m_actions->showHtml5Act, &QAction::toggled, this, &Tonelith::showHtml5Gui);
    // Inspector and scratch pad are wired through triggered: when the docks report their
    // visibility back below, setChecked() only moves the check mark and does not call setVisible()
    // again.
    connect(m_actions->showInspectorAct, &QAction::triggered, m_inspector, &QWidget::setVisible);
    connect(m_actions->showScratchPadAct, &QAction::triggered, m_scratchPad, &QWidget::setVisible);
    connect(m_actions->utilitiesAct, &QAction::triggered, this, &Tonelith::showUtilities);
    connect(m_actions->midiLearnAct, &QAction::triggered, this, &Tonelith::showMidiLearn);
    connect(m_actions->virtualKeyboardAct, &QAction::toggled, this, &Tonelith::showVirtualKeyboard);
    connect(m_actions->tableEditorAct, &QAction::toggled, this, &Tonelith::showTableEditor);
    connect(m_actions->viewFullScreenAct, &QAction::toggled, this, &Tonelith::setFullScreen);
    connect(m_actions->viewEditorFullScreenAct, &QAction::toggled, this,
            &Tonelith::setEditorFullScreen);
    connect(m_actions->viewHtmlFullScreenAct, &QAction::toggled, this,
            &Tonelith::setHtmlFullScreen);
    connect(m_actions->viewHelpFullScreenAct, &QAction::toggled, this,
            &Tonelith::setHelpFullScreen);
    connect(m_actions->viewWidgetsFullScreenAct, &QAction::toggled, this,
            &Tonelith::setWidgetsFullScreen);
    connect(m_actions->splitViewAct, &QAction::toggled, this, &Tonelith::splitView);
    const std::pair<QAction *, void (Tonelith::*)(bool)> sections[] = {
        {m_actions->showOrcAct, &Tonelith::showOrc},
        {m_actions->showScoreAct, &Tonelith::showScore},
        {m_actions->showOptionsAct, &Tonelith::showOptions},
        {m_actions->showFileBAct, &Tonelith::showFileB},
        {m_actions->showOtherAct, &Tonelith::showOther},
        {m_actions->showOtherCsdAct, &Tonelith::showOtherCsd},
        {m_actions->showWidgetEditAct, &Tonelith::showWidgetEdit}};
    // These slots take the checked state as their argument, so one loop serves the whole table. A
    // new section needs only a row with its action and a slot of the same signature.
    for (const auto &[action, slot] : sections)
        connect(action, &QAction::toggled, this, slot);
    connect(m_actions->onlineDocumentationAct, &QAction::triggered, this,
            &Tonelith::openOnlineDocumentation);
    connect(m_actions->setHelpEntryAct, &QAction::triggered, this, &Tonelith::setHelpEntry);
    connect(m_actions->externalBrowserAct, &QAction::triggered, this, [this] {
        // curPage can lie outside the list, for instance when no document is open, so both ends
        // are checked before indexing.
        if (curPage >= 0 && curPage < documentPages.size())
            helpForEntry(documentPages[curPage]->wordUnderCursor(), true);
    });
    connect(m_actions->helpBackAct, &QAction::triggered, helpPanel, &DockHelp::browseBack);
    connect(m_actions->helpForwardAct, &QAction::triggered, helpPanel, &DockHelp::browseForward);
    connect(m_actions->showManualAct, &QAction::triggered, helpPanel, &DockHelp::showManual);
    connect(m_actions->showManualOnlineAct, &QAction::triggered, this, &Tonelith::showManualOnline);
    connect(m_actions->downloadManualAct, &QAction::triggered, this, &Tonelith::downloadManual);
    connect(m_actions->showOverviewAct, &QAction::triggered, helpPanel, &DockHelp::showOverview);
    connect(m_actions->showGenAct, &QAction::triggered, helpPanel, &DockHelp::showGen);
    connect(m_actions->showOpcodeQuickRefAct, &QAction::triggered, helpPanel,
            &DockHelp::showOpcodeQuickRef);
    connect(m_actions->openQuickRefAct, &QAction::triggered, this,
            qOverload<>(&Tonelith::openQuickRef));
    connect(m_actions->resetPreferencesAct, &QAction::triggered, this, &Tonelith::resetPreferences);
    connect(m_actions->reportBugAct, &QAction::triggered, this, &Tonelith::reportBug);
    connect(m_actions->reportCsoundBugAct, &QAction::triggered, this, &Tonelith::reportCsoundBug);
    connect(m_actions->aboutAct, &QAction::triggered, this, &Tonelith::about);
    connect(m_actions->donateAct, &QAction::triggered, this, &Tonelith::donate);

    // Dock toggles follow their docks.
    connect(helpPanel, &DockHelp::Close, m_actions->showHelpAct, &QAction::setChecked);
    connect(helpPanel, &DockHelp::requestExternalBrowser, this, &Tonelith::openExternalBrowser);
    connect(m_console, &DockConsole::Close, m_actions->showConsoleAct, &QAction::setChecked);
    connect(m_inspector, &Inspector::Close, m_actions->showInspectorAct, &QAction::setChecked);
    // visibilityChanged also reports false when the dock is hidden behind another tab, so the
    // check mark shows whether the scratch pad can be seen, not merely whether it is open.
    connect(m_scratchPad, &QDockWidget::visibilityChanged, m_actions->showScratchPadAct,
            &QAction::setChecked);
    connect(m_actions->zoomInAct, &QAction::triggered, this, &Tonelith::increaseFontSize);
    connect(m_actions->zoomOutAct, &QAction::triggered, this, &Tonelith::decreaseFontSize);
    connect(m_actions->openExamplesFolderAct, &QAction::triggered, this,
            &Tonelith::openExamplesFolder);

    // The "Show/Raise" actions bring their docks forward.
    const std::pair<QAction *, int> raised[] = {
        {m_actions->raiseWidgetsAct, 1},   {m_actions->raiseHelpAct, 2},
        {m_actions->raiseConsoleAct, 3},   {m_actions->raiseHtml5Act, 4},
        {m_actions->raiseInspectorAct, 5}, {m_actions->raiseScratchPadAct, 8}};
    // The mapper turns a click without a number into one with a number: raiseHelpAct is mapped to
    // 2, so it ends in focusToTab(2). The numbers in the table have to match what focusToTab()
    // understands.
    for (const auto &[action, index] : raised) {
        connect(action, &QAction::triggered, panelMapper, qOverload<>(&QSignalMapper::map));
        panelMapper->setMapping(action, index);
    }
    // One connection is enough for all the mapped actions; made inside the loop, it would call
    // focusToTab() several times for each click.
    connect(panelMapper, &QSignalMapper::mappedInt, this, &Tonelith::focusToTab);
}

void Tonelith::setKeyboardShortcutsList()
{
    m_actions->setKeyboardShortcutsList();
}

// Runs when the actions are created and again when the shortcut editor asks for the defaults. In
// both cases the defaults are given to the actions first, so that storeSettings() finds them in
// place.
void Tonelith::setDefaultKeyboardShortcuts()
{
    m_actions->giveDefaultShortcuts();
    storeSettings();
}

void Tonelith::openShortcutDialog()
{
    // Kept outside the inner block, because the editor and its own changed flag are gone when the
    // block ends.
    bool changed = false;
    {
        KeyboardShortcuts editor(this, m_actions->keyActions());
        connect(&editor, &KeyboardShortcuts::restoreDefaultShortcuts, this,
                &Tonelith::setDefaultKeyboardShortcuts);
        editor.exec();
        changed = editor.changed;
    } // the editor hands its keys to the actions as it goes
    // Written only if a key was changed, so opening and closing the editor alone does not touch
    // the settings.
    if (changed)
        writeSettings(storedFileList(), storedTabIndex());
}

void Tonelith::createStatusBar()
{
    statusBar()->showMessage(tr("Ready"));
    lineColumnLabel = new QLabel(this);
    lineColumnLabel->setObjectName(QStringLiteral("lineColumnLabel"));
    // Needs the label created just above, since setLineAndColumn() returns without one. It gives
    // the label the text "Line : 0, Column : 0" until an editor reports a position.
    setLineAndColumn(0, 0);
    // A permanent widget sits at the right end and is not covered by showMessage(), so the
    // position stays readable while the syntax line or another message is shown. The status bar
    // takes over as the label's parent.
    statusBar()->addPermanentWidget(lineColumnLabel, 0);
}

void Tonelith::createToolBars()
{
    m_actions->createToolBars(m_options->toolbarIconSize, m_options->iconText);
}

void Tonelith::setToolbarIconSize(int size)
{
    m_actions->setToolbarIconSize(size);
}

void Tonelith::createMenus()
{
    // fillExampleMenu() appends the Examples menu to the menu bar when it first runs. It is handed
    // over as a callback so that this happens while the other menus are being made, which decides
    // its place among them.
    m_actions->createMenus([this] { fillExampleMenu(); });
    // Escape in a menu of the menu bar gives the keyboard back (eventFilter()).
    for (QAction *entry : menuBar()->actions()) {
        // An entry of the bar without a menu gives null and is passed over. Only the menus present
        // now get the filter; one added to the bar later has to install it itself.
        if (QMenu *menu = entry->menu())
            menu->installEventFilter(this);
    }
}

// Sees the events of the menus that createMenus() registered. It takes over just one case, the
// cancel key in a visible menu, and hands everything else to QMainWindow.
bool Tonelith::eventFilter(QObject *watched, QEvent *event)
{
    // Qt closes a menu of the menu bar on Escape but leaves the menu bar in its keyboard
    // mode, holding the keyboard: the letter typed next would be lost (or open the menu it
    // names). The menu closes as a click beside it closes it, and the keyboard goes back to
    // where it was.
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
        if (auto *menu = qobject_cast<QMenu *>(watched); menu && menu->isVisible()) {
            menu->hide();
            // Hiding the menu can leave the focus in the bar. An Escape sent to the bar itself
            // makes it leave its keyboard mode and return the focus. sendEvent() delivers at once,
            // so the event may live on the stack, and the bar is no QMenu, so this filter would
            // not take that key for its own.
            if (menuBar()->hasFocus()) {
                QKeyEvent cancel(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(menuBar(), &cancel);
            }
            // Reports the key as handled, so the menu does not process the same Escape a second
            // time.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Fills the menu in a fixed order: the example folder, the built-in examples, a separator and the
// folder command. It can be called again at any time after the actions exist, because the menu is
// kept and only its content replaced.
void Tonelith::fillExampleMenu()
{
    const QString examplePath = getExamplePath(QString());
    qCDebug(lcApp) << "Tonelith::fillExampleMenu" << examplePath;
    // Made once, in its place in the menu bar; applied settings fill it again.
    if (!m_actions->examplesMenu)
        m_actions->examplesMenu = menuBar()->addMenu(tr("Examples"));
    else
        clearFolderMenu(m_actions->examplesMenu);
    const QDir collection(examplePath);
    // count() includes "." and "..", so an existing folder passes even when it is empty, while one
    // that does not exist gives 0 and is skipped.
    if (collection.count() > 0) {
        // A non-empty result chooses the layout for a folder with very many files side by side,
        // where they are grouped by first letter. Otherwise the menu mirrors the folders.
        if (!manualExamplesStandIn().isEmpty())
            fillFlatExampleMenu(QDir(collection.absolutePath()), m_actions->examplesMenu);
        else
            fillExampleSubmenu(QDir(collection.absolutePath()), m_actions->examplesMenu, 0);
    }
    // The examples built into the program come last, before the folder command.
    const QDir builtIn(QStringLiteral(":/examples"));
    for (const QString &file :
         builtIn.entryList({QStringLiteral("*.csd"), QStringLiteral("*.html")}, QDir::Files,
                           QDir::Name | QDir::IgnoreCase)) {
        // These files live in the program's resources. The data holds a path such as
        // ":/examples/name.csd", which Qt opens like a file, so the same slot serves both kinds of
        // examples.
        QAction *action = m_actions->examplesMenu->addAction(file);
        action->setData(builtIn.filePath(file));
        connect(action, &QAction::triggered, this, &Tonelith::openExample);
    }
    m_actions->examplesMenu->addSeparator();
    // This action belongs to the action table, not to the menu. clear() therefore only takes it
    // out on a refill, and it can be added again here.
    m_actions->examplesMenu->addAction(m_actions->openExamplesFolderAct);
}

// Empties a menu completely before a refill. The sub-menus are collected first, while they can
// still be found as children of the menu, and deleted after their entries have left it.
void Tonelith::clearFolderMenu(QMenu *menu)
{
    // The sub-menus of the folders are children of the menu, which clear() leaves alive.
    const QList<QMenu *> folders =
        menu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    menu->clear();
    // Direct children are enough, because each sub-menu owns the ones below it and takes them
    // along. Without this step every refill would leave the previous set in memory.
    qDeleteAll(folders);
}

// Lists a folder into a menu, sub-folders first and files after them, and calls itself for each
// sub-folder. The kind supplies the name filters, the limit, the slot and the folders to skip. The
// limit holds for folders and files separately and anew in each folder, not for the menu as a
// whole.
void Tonelith::fillFolderMenu(const QDir &dir, QMenu *menu, int depth, const FolderMenuKind &kind,
                              bool withFiles)
{
    // The top folder has depth 0 and the comparison is strict, so a menuDepth of 2 lists the files
    // of three levels: 0, 1 and 2. It also ends the recursion when folder links form a loop.
    if (depth > m_options->menuDepth)
        return;
    // The test is on the name of the folder being listed, so the entry stands at the head of that
    // folder's own menu, above its sub-folders and files.
    if (kind.flossEntry && dir.dirName().startsWith(QLatin1String("FLOSS"))) {
        QAction *manual = menu->addAction(tr("Read FLOSS Manual Online"));
        connect(manual, &QAction::triggered, this, &Tonelith::openFLOSSManual);
        menu->addSeparator();
    }
    QDir listed(dir);
    // Set on a copy, which leaves dir as it was. The filters concern the files only: QDir::AllDirs
    // lists folders whatever their names.
    listed.setNameFilters(kind.filters);
    const QStringList files = listed.entryList(QDir::Files, QDir::Name);
    // The limit counts the listing as read, "." and ".." included.
    const QStringList folders = listed.entryList(QDir::AllDirs, QDir::Name).mid(0, kind.limit);
    for (const QString &folder : folders) {
        // "." and ".." must be passed over, or the recursion would list the same folder again and
        // climb into its parent. They have already used up places: with a limit of 64, a listing
        // that starts with both gives at most 62 sub-menus.
        if (folder == QLatin1String(".") || folder == QLatin1String("..")
            || kind.skipped.contains(folder))
            continue;
        // withFiles is not handed on, so leaving out the files applies to the starting folder
        // alone and its sub-folders still show theirs.
        fillFolderMenu(QDir(dir.absolutePath() + QLatin1Char('/') + folder), menu->addMenu(folder),
                       depth + 1, kind);
    }
    if (!withFiles)
        return;
    // Files past the limit are not shown; a shorter list is taken whole, since mid() stops at its
    // end.
    for (const QString &file : files.mid(0, kind.limit)) {
        QAction *action = menu->addAction(file);
        // The entry shows the bare name, while the slot needs the full path, independent of the
        // working directory.
        action->setData(dir.absoluteFilePath(file));
        connect(action, &QAction::triggered, this, kind.slot);
    }
}

// The rules for example folders, shared by the nested and the flat layout so that both show the
// same files. The static is built on the first call and stays valid afterwards, so callers may
// hold the reference.
const Tonelith::FolderMenuKind &Tonelith::exampleMenuKind()
{
    static const FolderMenuKind examples{
        {QStringLiteral("*.csd"), QStringLiteral("*.pdf"), QStringLiteral("*.html")},
        256,
        &Tonelith::openExample,
        {QStringLiteral("SourceMaterials")},
        true};
    return examples;
}

void Tonelith::fillExampleSubmenu(QDir dir, QMenu *menu, int depth)
{
    fillFolderMenu(dir, menu, depth, exampleMenuKind());
}

void Tonelith::fillFlatExampleMenu(QDir dir, QMenu *menu)
{
    const FolderMenuKind &kind = exampleMenuKind();
    QDir listed(dir);
    listed.setNameFilters(kind.filters);
    const QStringList files = listed.entryList(QDir::Files, QDir::Name);
    // Up to the limit of 256 files the ordinary layout shows them all, so grouping starts with the
    // 257th.
    if (files.size() <= kind.limit) {
        fillExampleSubmenu(dir, menu, 0);
        return;
    }
    // The folders as the folder rule lists them; the files follow by first letter (the same
    // letter in either case together), each letter in the listing's order, one of more than
    // the limit cut into several submenus.
    fillFolderMenu(dir, menu, 0, kind, false);
    // QMap keeps its keys sorted, so the sub-menus come out in order without a sort of their own,
    // digits before letters.
    QMap<QString, QStringList> letters;
    for (const QString &file : files)
        letters[file.left(1).toUpper()].append(file);
    for (auto letter = letters.cbegin(); letter != letters.cend(); ++letter) {
        const QStringList &names = letter.value();
        // Steps through the names in blocks of the limit. With 600 names under "A" and a limit of
        // 256, from is 0, 256 and 512, which gives "A", "A (2)" and "A (3)" with 256, 256 and 88
        // entries.
        for (qsizetype from = 0; from < names.size(); from += kind.limit) {
            const qsizetype part = from / kind.limit + 1;
            QMenu *submenu = menu->addMenu(
                part == 1 ? letter.key() : QStringLiteral("%1 (%2)").arg(letter.key()).arg(part));
            for (const QString &file : names.mid(from, kind.limit)) {
                QAction *action = submenu->addAction(file);
                action->setData(dir.absoluteFilePath(file));
                connect(action, &QAction::triggered, this, kind.slot);
            }
        }
    }
}

void Tonelith::fillEditScriptsSubMenu(QDir dir, QMenu *menu, int depth)
{
    // Only Python files, up to 64 per folder, with no folder left out and no manual entry. The
    // static keeps the kind from being built again on each call.
    static const FolderMenuKind scripts{
        {QStringLiteral("*.py")}, 64, qOverload<>(&Tonelith::openFromAction), {}, false};
    fillFolderMenu(dir, menu, depth, scripts);
}

// Fills the recent files and the templates together and does nothing until both menus exist. Plain
// clear() is enough here, as neither gets sub-menus from this function.
void Tonelith::fillFileMenu()
{
    if (!m_actions->recentMenu || !m_actions->templateMenu)
        return;
    m_actions->recentMenu->clear();
    for (const QString &file : std::as_const(recentFiles)) {
        // The list may hold empty places, which would otherwise show up as blank entries that open
        // nothing.
        if (file.isEmpty())
            continue;
        QAction *action = m_actions->recentMenu->addAction(file);
        action->setData(file);
        connect(action, &QAction::triggered, this, qOverload<>(&Tonelith::openFromAction));
    }
    m_actions->templateMenu->clear();
    QString templateDir = m_options->templateDir;
    // An empty path has to be tested by itself, because QDir takes it for the current directory,
    // which exists. Without a usable folder the templates are looked for beside initialDir, in
    // "../templates".
    if (templateDir.isEmpty() || !QDir(templateDir).exists()) {
        templateDir = initialDir + QStringLiteral("/../templates/");
        qCDebug(lcApp) << "Tonelith::fillFileMenu template directory" << templateDir;
    }
    const QDir dir(templateDir);
    const QStringList files = dir.entryList({QStringLiteral("*.csd"), QStringLiteral("*.html")},
                                            QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        QAction *action = m_actions->templateMenu->addAction(file);
        action->setData(templateDir + QLatin1Char('/') + file);
        connect(action, &QAction::triggered, this, &Tonelith::openTemplate);
    }
}

void Tonelith::fillFavoriteMenu()
{
    if (!m_actions->favoriteMenu)
        return;
    clearFolderMenu(m_actions->favoriteMenu);
    // With no folder set, the menu offers a single entry that opens the configuration window, so
    // it is not simply empty.
    if (!m_options->favoriteDir.isEmpty()) {
        fillFavoriteSubMenu(QDir(QDir(m_options->favoriteDir).absolutePath()),
                            m_actions->favoriteMenu, 0);
    } else {
        QAction *action = m_actions->favoriteMenu->addAction(
            tr("Set the Favourites folder in the Configuration window (Environment)"));
        connect(action, &QAction::triggered, this, &Tonelith::configure);
    }
}

void Tonelith::fillFavoriteSubMenu(QDir dir, QMenu *menu, int depth)
{
    static const FolderMenuKind favourites{{QStringLiteral("*.csd"), QStringLiteral("*.orc"),
                                            QStringLiteral("*.sco"), QStringLiteral("*.udo"),
                                            QStringLiteral("*.inc"), QStringLiteral("*.py")},
                                           64,
                                           qOverload<>(&Tonelith::openFromAction),
                                           {},
                                           false};
    fillFolderMenu(dir, menu, depth, favourites);
}

// To be called whenever another document becomes current or the widget option changes. It may run
// repeatedly for the same page: connections are either removed before they are made or marked
// unique. Without a current page it returns and leaves the existing connections alone.
void Tonelith::connectActions()
{
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    DocumentPage *page = documentPages[curPage];
    DocumentView *view = page->getView();

    // The editor actions follow the current document.
    using PageCall = void (DocumentPage::*)();
    const std::pair<QAction *, PageCall> editorActions[] = {
        {m_actions->commentAct, &DocumentPage::comment},
        {m_actions->indentAct, &DocumentPage::indent},
        {m_actions->unindentAct, &DocumentPage::unindent},
        {m_actions->killLineAct, &DocumentPage::killLine},
        {m_actions->killToEndAct, &DocumentPage::killToEnd}};
    for (const auto &[action, member] : editorActions) {
        // Removes all receivers of this signal. Without it, each change of document would add a
        // connection, and one click on the comment action would run it several times.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        // The copy in the capture is needed because C++17 does not let a lambda capture a
        // structured binding by its name. callOnPage() looks the page up at the click.
        connect(action, &QAction::triggered, this, [this, member = member] { callOnPage(member); });
    }
    // The editor's line and column and its syntax line in the status bar: only the shown
    // document's, the others' would be stale there.
    for (DocumentPage *other : std::as_const(documentPages)) {
        // Cuts only what the other views send to this window; their signals to other receivers
        // stay. The pages' own signals are not touched here, so a document in the background still
        // reports, for example, that it was modified.
        if (other && other != page && other->getView())
            disconnect(other->getView(), nullptr, this, nullptr);
    }
    if (view) {
        disconnect(view, nullptr, this, nullptr);
        connect(view, &DocumentView::newLineAndColumn, this, &Tonelith::setLineAndColumn,
                Qt::UniqueConnection);
        connect(view, &DocumentView::opcodeSyntaxSignal, this, &Tonelith::showOpcodeSyntax,
                Qt::UniqueConnection);
    }
    // The inspector.
    disconnect(m_inspector, &Inspector::jumpToLine, nullptr, nullptr);
    disconnect(m_inspector, &Inspector::Close, nullptr, nullptr);
    // This signal goes straight to the page, so the removal above is what keeps a jump from also
    // moving the cursor in the document that was current before.
    connect(m_inspector, &Inspector::jumpToLine, page, qOverload<int>(&DocumentPage::jumpToLine));
    // connectMainActions() made this connection first. It was removed above together with any
    // earlier one, so exactly one is left.
    connect(m_inspector, &Inspector::Close, m_actions->showInspectorAct, &QAction::setChecked);
    // Only the page's connections to this window are renewed: connections other parts of
    // the program made from the page stay, and every page keeps its stop signal wired.
    disconnect(page, nullptr, this, nullptr);
    connect(page, &DocumentPage::stopSignal, this, &Tonelith::markStopped, Qt::UniqueConnection);
    connect(page, &DocumentPage::setHelpSignal, this, &Tonelith::setHelpEntry,
            Qt::UniqueConnection);
    connect(page, &DocumentPage::currentTextUpdated, this, &Tonelith::markInspectorUpdate,
            Qt::UniqueConnection);
    connect(page, &BaseDocument::modified, this, qOverload<>(&Tonelith::documentWasModified),
            Qt::UniqueConnection);
    // Qt::UniqueConnection does not work with lambdas; the disconnect of the page above keeps this
    // connection single. The lambda holds its own page, because the signal may come when another
    // document is current.
    connect(page, &BaseDocument::unmodified, this, [this, page] { showModifiedState(page); });
    connect(page, &DocumentPage::setCurrentAudioFile, this, &Tonelith::setCurrentAudioFile,
            Qt::UniqueConnection);
    // "Widgets".
    disconnect(m_actions->showWidgetsAct, nullptr, nullptr, nullptr);
    // With independent widget windows the action shows the panel of this page, otherwise the dock
    // shared by all documents. The option is read only here, so a change takes effect with the
    // next call.
    if (m_options->widgetsIndependent) {
        connect(m_actions->showWidgetsAct, &QAction::triggered, page,
                qOverload<bool>(&DocumentPage::showWidgets));
        // A page may have no widget layout; then the action is still connected to the page, only
        // nothing reports back to its check mark.
        if (WidgetLayout *panel = page->getWidgetLayout())
            connect(panel, &WidgetLayout::windowStatus, m_actions->showWidgetsAct,
                    &QAction::setChecked, Qt::UniqueConnection);
    } else {
        connect(m_actions->showWidgetsAct, &QAction::triggered, widgetPanel,
                &WidgetPanel::showAndRaise);
        connect(widgetPanel, &WidgetPanel::Close, m_actions->showWidgetsAct, &QAction::setChecked,
                Qt::UniqueConnection);
    }
}

// Runs a parameterless member of the page that is current at the time of the call, or nothing
// without one. Actions connected through it need no rewiring when the document changes.
void Tonelith::callOnPage(void (DocumentPage::*member)())
{
    if (DocumentPage *page = currentPage())
        (page->*member)();
}
