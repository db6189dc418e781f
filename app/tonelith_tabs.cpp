// Document tabs and dock focus of the main window.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "app/privatetemp.h"
#include "app/runcontrol.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "engine/consolewidget.h"
#include "engine/dockconsole.h"
#include "engine/midihandler.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "language/dockhelp.h"
#include "language/inspector.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDockWidget>
#include <QFile>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabWidget>

void Tonelith::changePage(int index)
{
    // No page to change to.
    if (index < 0)
        return;
    // Where the keyboard is before anything of the old document is hidden.
    const KeyboardPlace keyboard = m_heldKeyboard ? *m_heldKeyboard : keyboardPlace();
    // Leave the old document. Its stop signal stays connected: a run that ends in the
    // background must still clear its own tab icon.
    if (curPage >= 0 && curPage < documentPages.size() && documentPages[curPage]) {
        DocumentPage *old = documentPages[curPage];
        old->hideWidgets();
        if (m_options->widgetsIndependent) {
            if (WidgetLayout *panel = old->getWidgetLayout())
                panel->setOuterGeometry(QRect(QPoint(0, 0), QPoint(-1, -1)));
        } else {
            widgetPanel->takeWidgetLayout(widgetDockGeometryForPage());
        }
    }
    // The current index; work on the text of the document left is of no use now.
    curPage = index;
    ++m_textGeneration;
    // Enter the new one.
    DocumentPage *entered = nullptr;
    if (index < documentPages.size() && documentPages[index]) {
        DocumentPage *page = documentPages[index];
        entered = page;
        const QString fileName = page->getFileName();
        setCurrentFile(fileName);
        setWindowModified(page->isModified());
        connectActions();
        // The status bar shows this document's cursor and syntax line, not the last one's.
        page->getView()->reportLineAndColumn();
        page->getView()->reportSyntax();
        if (m_options->widgetsIndependent) {
            if (WidgetLayout *panel = page->getWidgetLayout())
                panel->adjustWidgetSize();
        } else {
            // The dock keeps its place: docked, the window's; floating, the one the user gave
            // it (the document's stored geometry would move it over the window's menus).
            widgetPanel->addWidgetLayout(page->getWidgetLayout());
        }
        if (!fileName.isEmpty() && !fileName.endsWith(QLatin1String(".csd"))) {
            widgetPanel->hide();
        } else if (m_options->widgetsIndependent) {
            page->showWidgets(m_actions->showWidgetsAct->isChecked());
        } else {
            page->showWidgets(true);
            widgetPanel->setVisible(m_actions->showWidgetsAct->isChecked());
        }
        m_console->setWidget(page->getConsole());
        m_actions->runAct->setChecked(page->isRunning());
        m_actions->recordAct->blockSignals(true);
        m_actions->recordAct->setChecked(page->isRecording());
        m_actions->recordAct->blockSignals(false);
        m_actions->splitViewAct->blockSignals(true);
        m_actions->splitViewAct->setChecked(page->getViewMode() >= 2);
        m_actions->splitViewAct->blockSignals(false);
        // Panels keep their own edit mode (a reopened document's starts without it): the
        // action shows the current one's, so that its next toggle is the one the user means.
        if (WidgetLayout *panel = page->getWidgetLayout()) {
            const QSignalBlocker blocker(m_actions->editAct);
            m_actions->editAct->setChecked(panel->isEditMode());
        }
        if (fileName.endsWith(QLatin1String(".csd"))) {
            m_runControl->setCurCsdPage(curPage);
            page->parseUdos(true);
        }
    }
    // The inspector follows the page.
    if (documentPages.isEmpty()) {
        inspectorNeedsUpdate = true;
        return;
    }
    // The HTML view follows the page.
    if (curPage >= 0 && curPage < documentPages.size())
        updateHtmlView();
    inspectorNeedsUpdate = true;
    // MIDI controllers reach the active page only, when so set.
    for (int i = 0; i < documentPages.size(); ++i)
        documentPages[i]->panelMidiEnabled = !m_options->midiCcToActivePageOnly || i == curPage;
    // The keyboard, once every dock shows the new document.
    if (entered)
        giveKeyboard(keyboard, entered);
}

Tonelith::KeyboardPlace Tonelith::keyboardPlace() const
{
    KeyboardPlace place;
    QWidget *focus = QApplication::focusWidget();
    const QList<QDockWidget *> docks{widgetPanel, helpPanel,    m_console,
                                     m_inspector, m_scratchPad, csoundHtmlView};
    auto dockOf = [&docks](const QWidget *widget) -> QDockWidget * {
        for (QDockWidget *dock : docks) {
            if (dock && (dock == widget || dock->isAncestorOf(widget)))
                return dock;
        }
        return nullptr;
    };
    // A floating dock is a window of its own; any other window (a dialog, a tool window, a
    // second start's hand-over) leaves the place this window gives the keyboard back to.
    if (!focus || (focus->window() != this && !dockOf(focus)))
        focus = focusWidget();
    place.widget = focus;
    if (focus)
        place.dock = dockOf(focus);
    // The panel of a running document took the keyboard for the run's sensekey: it goes back
    // into the document, never to another document's panel.
    if (place.dock == widgetPanel && m_runControl->hasLentKeyboard(currentPage()))
        place.dock = nullptr;
    return place;
}

bool Tonelith::isOnScreen(const QWidget *widget) const
{
    if (!widget || !widget->isVisible())
        return false;
    // Qt reports a tabbed dock's coming in front and going behind through visibilityChanged()
    // (as its showing and hiding): its geometry is no promise.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *dock = qobject_cast<const QDockWidget *>(w);
            dock && !m_dockInSight.value(dock, true))
            return false;
    }
    return true;
}

void Tonelith::watchDock(QDockWidget *dock)
{
    connect(dock, &QDockWidget::visibilityChanged, this,
            [this, dock](bool visible) { onDockVisibilityChanged(dock, visible); });
}

void Tonelith::onDockVisibilityChanged(QDockWidget *dock, bool visible)
{
    m_dockInSight.insert(dock, visible);
    // Keys typed into a dock out of sight would be lost.
    if (visible || m_closing)
        return;
    QWidget *focus = keyboardWidget();
    if (DocumentPage *page = currentPage(); page && focus && dock->isAncestorOf(focus)) {
        // A floating dock is a window of its own, which goes: the main window takes the keys.
        if (dock->isFloating())
            RunControl::activateWindowOf(this);
        page->setEditorFocus();
    }
}

void Tonelith::keyboardIntoView(QWidget *shown, QWidget *target)
{
    // Remembered once: a view replacing another gives back to where the first found it.
    if (!m_keyboardBeforeView)
        m_keyboardBeforeView = keyboardWidget();
    RunControl::activateWindowOf(shown);
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    // Whatever the window manager makes of the activation, no key goes into the text the view
    // hides: a view without anything that takes keys lets them go nowhere.
    if (QWidget *hidden = focusWidget(); hidden && hidden != shown && !shown->isAncestorOf(hidden))
        hidden->clearFocus();
}

void Tonelith::keyboardOutOfView(bool programActive)
{
    QWidget *before = m_keyboardBeforeView;
    m_keyboardBeforeView.clear();
    DocumentPage *page = currentPage();
    QWidget *target = before && isOnScreen(before) ? before : nullptr;
    if (!target && page)
        target = page->getView()->getMainEditor();
    if (!target)
        return;
    // The view's window may have gone with the view: the one the keys go back to becomes the
    // active one, while the program was.
    if (programActive && !target->isActiveWindow())
        target->activateWindow();
    if (target == before)
        target->setFocus(Qt::OtherFocusReason);
    else
        page->setEditorFocus();
}

void Tonelith::keyboardToOpenedDocument()
{
    if (m_heldKeyboard)
        *m_heldKeyboard = KeyboardPlace{};
}

void Tonelith::giveKeyboard(const KeyboardPlace &place, DocumentPage *page)
{
    // Keys typed into a dock the user does not see would be lost: a dock that is not on
    // screen (closed, or behind another of its tab group) leaves the keyboard to the document.
    if (place.dock == m_console) {
        // The console dock shows the new document's console now.
        if (QWidget *console = m_console->widget(); console && isOnScreen(console)) {
            console->setFocus(Qt::OtherFocusReason);
            return;
        }
    } else if (place.dock == widgetPanel) {
        // Likewise the widget dock, with the new document's panel.
        if (widgetPanel->widget() && isOnScreen(page->getWidgetLayout())) {
            page->focusWidgets();
            return;
        }
    } else if (place.dock || (place.widget && place.widget == documentTabs->tabBar())) {
        // The help dock's find field, the code pad and the others are no document's own; the
        // tab bar takes the keyboard only when the user moves it there.
        if (place.widget && isOnScreen(place.widget)) {
            place.widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The document shown takes the keyboard. A change of tab has already handed it to the
    // editor last used in that document when the old one had it; otherwise (a tab closed, a
    // document opened while the keyboard was nowhere) it goes to that editor here.
    DocumentView *view = page->getView();
    // Its window takes the keys too, while the program is active (a floating dock shown
    // again may have become the active window meanwhile).
    RunControl::activateWindowOf(view);
    const KeyboardPlace now = keyboardPlace();
    if (now.widget && now.widget->isVisible() && view->isAncestorOf(now.widget))
        return;
    QWidget *last = view->focusWidget();
    if (last && last->isVisible())
        last->setFocus(Qt::OtherFocusReason);
    else
        page->setEditorFocus();
}

void Tonelith::showModifiedState(DocumentPage *page)
{
    if (page)
        m_runControl->updateModifiedTabIcon(page, page->isModified());
    // The window's mark is that of the document on view, whichever document reported: a run
    // makes the document it runs current while it saves it, also when another one is shown.
    const QWidget *shownView = documentTabs->currentWidget();
    const DocumentPage *shown = currentPage();
    for (const DocumentPage *candidate : std::as_const(documentPages)) {
        if (candidate->getView() == shownView)
            shown = candidate;
    }
    // Every keystroke reports: the title is set again only for a change.
    if (shown && shown->isModified() != isWindowModified())
        setWindowModified(shown->isModified());
}

QRect Tonelith::widgetDockGeometryForPage() const
{
    QRect geometry = widgetPanel->geometry();
    if (!widgetPanel->isFloating()) {
        geometry.setLeft(-1);
        geometry.setTop(-1);
    }
    return geometry;
}

void Tonelith::updateHtmlView()
{
    if (m_htmlViewHeld || curPage < 0 || curPage >= documentPages.size())
        return;
    DocumentPage *page = documentPages[curPage];
    if (!page->getHtmlText().isEmpty())
        csoundHtmlView->load(page);
    else
        csoundHtmlView->clear();
}

bool Tonelith::confirmClose(int index)
{
    if (index < 0 || index >= documentPages.size())
        return false;
    DocumentPage *page = documentPages[index];
    // A text that lives only in an untitled document's run file is as unsaved as an edit.
    const bool untitledRun = PrivateTemp::isUntitledRunPath(page->getFileName());
    if (!page->isModified() && !untitledRun)
        return true;
    const QString name = page->getFileName().isEmpty() || untitledRun
                             ? QStringLiteral("untitled.csd")
                             : page->getFileName();
    const auto answer = UserPrompt::warning(
        this, tr("Tonelith"),
        tr("The document ") + name
            + tr("\nhas been modified.\nDo you want to save the changes before closing?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false;
    return saveDocument(page);
}

bool Tonelith::closeTab(bool forced, int index)
{
    // The closed document's view may have the keyboard: the one shown next takes it.
    const KeyboardHold keyboard(this);
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentPages.size())
        return false;
    DocumentPage *page = documentPages[index];
    if (!confirmClose(index))
        return false;
    // The prompt's dialogs may have let other documents open: the tab is found again.
    index = static_cast<int>(documentPages.indexOf(page));
    if (index < 0)
        return false;
    if (!forced && documentPages.size() <= 1) {
        const auto answer =
            UserPrompt::warning(this, tr("Tonelith"), tr("Do you want to exit Tonelith?"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            close();
            return false;
        }
        newFile();
        curPage = 0;
        index = static_cast<int>(documentPages.indexOf(page));
    }
    deleteTab(index);
    changePage(curPage);
    return true;
}

void Tonelith::deleteTab(int index)
{
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentPages.size())
        return;
    const KeyboardHold keyboard(this);
    DocumentPage *page = documentPages[index];
    page->stop();
    // An untitled document's run file goes with it: it was never the user's.
    if (PrivateTemp::isUntitledRunPath(page->getFileName()))
        QFile::remove(page->getFileName());
    m_midiHandler->removeListener(page);
    if (!m_options->widgetsIndependent && widgetPanel->widgetLayout() == page->getWidgetLayout())
        widgetPanel->takeWidgetLayout(widgetDockGeometryForPage());
    // Guarded: the document deletes a console that never went into the dock itself.
    QPointer<DocumentView> view = page->getView();
    QPointer<ConsoleWidget> console = page->getConsole();
    if (m_console->widget() == console)
        m_console->setWidget(nullptr);
    documentPages.removeAt(index);
    documentTabs->removeTab(index);
    delete page;
    // The view and the console were the tab's and the console dock's widgets; they go with
    // the document.
    delete view.data();
    delete console.data();
    if (curPage >= documentPages.size())
        curPage = static_cast<int>(documentPages.size()) - 1;
    if (curPage < 0)
        curPage = 0;
    if (m_runControl->curCsdPage() >= documentPages.size())
        m_runControl->setCurCsdPage(-1);
}

void Tonelith::tabMoved(int first, int second)
{
    qCDebug(lcApp) << "Tab moved from " << second << " to: " << first;
    if (first >= 0 && first < documentPages.size() && second >= 0
        && second < documentPages.size()) {
        documentPages.swapItemsAt(first, second);
        curPage = first;
        changePage(first);
    } else {
        qCDebug(lcApp) << "Tab index out of range";
    }
}

void Tonelith::pageLeft()
{
    if (curPage > 0)
        documentTabs->setCurrentIndex(curPage - 1);
}

void Tonelith::pageRight()
{
    if (curPage < documentPages.size() - 1)
        documentTabs->setCurrentIndex(curPage + 1);
}

void Tonelith::focusToTab(int index)
{
    qCDebug(lcApp) << "focusToTab" << index;
    QDockWidget *dock = nullptr;
    QAction *action = nullptr;
    switch (index) {
    case 1:
        qCDebug(lcApp) << "Raise widgets";
        if (m_options->widgetsIndependent) {
            qCDebug(lcApp) << "focusToTab"
                           << ":"
                           << "Widget panel is an independent window";
            if (curPage >= 0 && curPage < documentPages.size()) {
                WidgetLayout *panel = documentPages[curPage]->getWidgetLayout();
                if (panel && panel->isVisible()) {
                    panel->hide();
                    m_actions->showWidgetsAct->setChecked(false);
                } else if (panel) {
                    panel->show();
                    m_actions->showWidgetsAct->setChecked(true);
                }
            }
            return;
        }
        dock = widgetPanel;
        action = m_actions->showWidgetsAct;
        break;
    case 2:
        qCDebug(lcApp) << "Raise help";
        dock = helpPanel;
        action = m_actions->showHelpAct;
        break;
    case 3:
        qCDebug(lcApp) << "Raise console";
        dock = m_console;
        action = m_actions->showConsoleAct;
        break;
    case 4:
        qCDebug(lcApp) << "Raise html panel";
        dock = csoundHtmlView;
        action = m_actions->showHtml5Act;
        break;
    case 5:
        qCDebug(lcApp) << "Raise inspector";
        dock = m_inspector;
        action = m_actions->showInspectorAct;
        break;
    case 7:
        qCDebug(lcApp) << "Raise Python Console";
        return;
    case 8:
        qCDebug(lcApp) << "Raise Code Pad";
        dock = m_scratchPad;
        action = m_actions->showScratchPadAct;
        break;
    default:
        qCDebug(lcApp) << "focusToTab: unknoun tab" << index;
        return;
    }
    if (!dock)
        return;
    const QSignalBlocker blocker(action);
    if (dock->isFloating() && dock->isVisible()) {
        qCDebug(lcApp) << "focusToTab"
                       << ":"
                       << "panel is floating, hiding";
        dock->hide();
        action->setChecked(false);
    } else if (dock->isVisible()) {
        dock->raise();
    } else {
        dock->show();
        action->setChecked(true);
        dock->raise();
    }
    // The code pad is raised to be typed into: it takes the keyboard, in its own window when
    // it floats.
    if (dock == m_scratchPad && dock->isVisible()) {
        RunControl::activateWindowOf(dock);
        dock->setFocus(Qt::ShortcutFocusReason);
    }
}

void Tonelith::setWidgetTooltipsVisible(bool visible)
{
    if (DocumentPage *page = currentPage())
        page->showWidgetTooltips(visible);
}

void Tonelith::closeExtraPanels()
{
    if (m_console->isVisible()) {
        m_console->hide();
        m_actions->showConsoleAct->setChecked(false);
    } else if (helpPanel->isVisible()) {
        helpPanel->hide();
        m_actions->showHelpAct->setChecked(false);
    }
}

void Tonelith::disableInternalRtMidi()
{
    m_midiHandler->closeMidiInPort();
    m_midiHandler->closeMidiOutPort();
}

void Tonelith::ambiguosShortcut()
{
    UserPrompt::warning(this, tr("Tonelith"),
                        tr("Ambiguous shortcut. In version 0.9.5 some shortcuts changed, please "
                           "configure the shourtcuts or set to defaults (Edit/Configure "
                           "shortcuts/Restore Defaults) "),
                        QMessageBox::Ok);
}
