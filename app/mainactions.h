#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

/// The main window's action table: every action, menu and tool bar of the window, built with
/// their texts, icons, status tips, shortcuts and checked states, each action named after its
/// member (objectName "runAct"). The actions, menus and tool bars belong to the window, as a
/// form's widgets do; the window connects them to its slots. The list of actions the shortcut
/// editor and the settings know is kept here. GUI thread only.
class MainActions : public QObject
{
    // The texts keep the window's translation context, so that its catalogue still applies.
    Q_DECLARE_TR_FUNCTIONS(Tonelith)
public:
    /// Builds every action of `window` with the icons of `iconSet` (a folder of
    /// ":/themes/"), its shortcut list and the built-in shortcuts. No menu or tool bar yet.
    MainActions(QMainWindow *window, const QString &iconSet);

    /// Adds the "Control" and "Panels" tool bars to the window: icons of `iconSize` pixels,
    /// with their texts under them when `iconText`.
    void createToolBars(int iconSize, bool iconText);
    /// The tool bars' icons become `size` pixels square.
    void setToolbarIconSize(int size);
    /// Adds the menus to the window's menu bar; `addExamplesMenu` adds the examples menu in its
    /// place, after "Tools".
    void createMenus(const std::function<void()> &addExamplesMenu);

    /// Icon of the action table's icon set (the one named when the actions were built).
    QIcon themeIcon(const QString &fileName) const;
    /// The action's icon from `iconSet` (":/themes/<iconSet>/<fileName>"); a null action is
    /// skipped.
    static void setThemeIcon(QAction *action, const QString &iconSet, const QString &fileName);
    /// Gives the actions with icons those of `iconSet` and repaints the tool bars.
    void applyIconSet(const QString &iconSet);

    /// The actions the shortcut editor lists and the settings store, in the editor's order.
    const QList<QAction *> &keyActions() const { return m_keyActions; }
    /// Lists the actions the shortcut editor shows; the ones in no menu join the window, so
    /// that their keys work.
    void setKeyboardShortcutsList();
    /// Gives every listed action its built-in key sequence (nothing is stored).
    void giveDefaultShortcuts();
    /// Gives the listed actions the stored shortcuts (keys: texts without "&").
    void applyStoredShortcuts(const QHash<QString, QVariant> &shortcuts);
    /// The shortcut of every listed action by its text without "&", in portable text.
    QHash<QString, QVariant> shortcutHash() const;

    // Menus and tool bars.
    QMenu *fileMenu = nullptr;
    QMenu *recentMenu = nullptr;
    QMenu *templateMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *controlMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *toolsMenu = nullptr;
    QMenu *examplesMenu = nullptr;
    QMenu *favoriteMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QToolBar *controlToolBar = nullptr;
    QToolBar *panelToolBar = nullptr;

    // The actions.
    QAction *newAct = nullptr;
    QAction *openAct = nullptr;
    QAction *reloadAct = nullptr;
    QAction *saveAct = nullptr;
    QAction *saveAsAct = nullptr;
    QAction *createAppAct = nullptr;
    QAction *exportNoWidgetsAct = nullptr;
    QAction *closeTabAct = nullptr;
    QAction *printAct = nullptr;
    QAction *infoAct = nullptr;
    QAction *exitAct = nullptr;
    QAction *createCodeGraphAct = nullptr;
    QAction *exportQmlAct = nullptr;
    QAction *undoAct = nullptr;
    QAction *redoAct = nullptr;
    QAction *cutAct = nullptr;
    QAction *copyAct = nullptr;
    QAction *pasteAct = nullptr;
    QAction *autoCompleteAct = nullptr;
    QAction *evaluateAct = nullptr;
    QAction *evaluateSectionAct = nullptr;
    QAction *scratchPadCsdModeAct = nullptr;
    QAction *findAct = nullptr;
    QAction *findAgainAct = nullptr;
    QAction *gotoLineAct = nullptr;
    QAction *goBackAct = nullptr;
    QAction *commentAct = nullptr;
    QAction *indentAct = nullptr;
    QAction *unindentAct = nullptr;
    QAction *killLineAct = nullptr;
    QAction *killToEndAct = nullptr;
    QAction *lineNumbersAct = nullptr;
    QAction *parameterModeAct = nullptr;
    QAction *joinAct = nullptr;
    QAction *inToGetAct = nullptr;
    QAction *getToInAct = nullptr;
    QAction *insertMidiControlInstrumentAct = nullptr;
    QAction *csladspaAct = nullptr;
    QAction *cabbageAct = nullptr;
    QAction *editAct = nullptr;
    QAction *duplicateAct = nullptr;
    QAction *configureAct = nullptr;
    QAction *setShortcutsAct = nullptr;
    QAction *runAct = nullptr;
    QAction *runTermAct = nullptr;
    QAction *pauseAct = nullptr;
    QAction *stopAct = nullptr;
    QAction *stopAllAct = nullptr;
    QAction *recordAct = nullptr;
    QAction *renderAct = nullptr;
    QAction *externalPlayerAct = nullptr;
    QAction *externalEditorAct = nullptr;
    QAction *checkSyntaxAct = nullptr;
    QAction *testAudioSetupAct = nullptr;
    QAction *focusEditorAct = nullptr;
    QAction *showWidgetsAct = nullptr;
    QAction *raiseWidgetsAct = nullptr;
    QAction *showHelpAct = nullptr;
    QAction *raiseHelpAct = nullptr;
    QAction *showConsoleAct = nullptr;
    QAction *raiseConsoleAct = nullptr;
    QAction *showHtml5Act = nullptr;
    QAction *raiseHtml5Act = nullptr;
    QAction *showInspectorAct = nullptr;
    QAction *raiseInspectorAct = nullptr;
    QAction *showScratchPadAct = nullptr;
    QAction *raiseScratchPadAct = nullptr;
    QAction *utilitiesAct = nullptr;
    QAction *midiLearnAct = nullptr;
    QAction *virtualKeyboardAct = nullptr;
    QAction *tableEditorAct = nullptr;
    QAction *viewFullScreenAct = nullptr;
    QAction *viewEditorFullScreenAct = nullptr;
    QAction *viewHtmlFullScreenAct = nullptr;
    QAction *viewHelpFullScreenAct = nullptr;
    QAction *viewWidgetsFullScreenAct = nullptr;
    QAction *splitViewAct = nullptr;
    QAction *showOrcAct = nullptr;
    QAction *showScoreAct = nullptr;
    QAction *showOptionsAct = nullptr;
    QAction *showFileBAct = nullptr;
    QAction *showOtherAct = nullptr;
    QAction *showOtherCsdAct = nullptr;
    QAction *showWidgetEditAct = nullptr;
    QAction *onlineDocumentationAct = nullptr;
    QAction *setHelpEntryAct = nullptr;
    QAction *externalBrowserAct = nullptr;
    QAction *helpBackAct = nullptr;
    QAction *helpForwardAct = nullptr;
    QAction *showManualAct = nullptr;
    QAction *showManualOnlineAct = nullptr;
    QAction *downloadManualAct = nullptr;
    QAction *showOverviewAct = nullptr;
    QAction *showGenAct = nullptr;
    QAction *showOpcodeQuickRefAct = nullptr;
    QAction *openQuickRefAct = nullptr;
    QAction *resetPreferencesAct = nullptr;
    QAction *reportBugAct = nullptr;
    QAction *reportCsoundBugAct = nullptr;
    QAction *aboutAct = nullptr;
    QAction *donateAct = nullptr;
    QAction *zoomInAct = nullptr;  // the desktop's zoom-in key, in no menu
    QAction *zoomOutAct = nullptr; // the desktop's zoom-out key, in no menu
    QAction *openExamplesFolderAct = nullptr;

private:
    QMainWindow *m_window;
    QString m_iconPrefix; // ":/themes/<icon set>/" of the set the actions were built with
    QList<QAction *> m_keyActions;
};
