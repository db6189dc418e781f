// The main window's action table: its actions, menus and tool bars, and the shortcut list.

#include "app/mainactions.h"

#include "base/iconnames.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <initializer_list>
#include <iterator>
#include <utility>

namespace {

/// Adds the actions to `menu` in order; a null entry stands for a separator.
void addEntries(QMenu *menu, std::initializer_list<QAction *> actions)
{
    // The menu takes no ownership of the actions: they belong to the window, and one action may
    // stand in several menus. An action pointer that is null by mistake shows up as an extra
    // separator, not as an error, so the members have to be set before a menu is built from them.
    for (QAction *action : actions) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
}

/// Built-in shortcut of one listed action: a key text (translated, then parsed), or a fixed
/// key combination, or none at all.
struct DefaultKey
{
    // This is tested before the code below it: an entry with a null text is skipped whatever its
    // code says, so an entry with a fixed combination still needs a text that is not null.
    const char *text; // nullptr: the action has no default and keeps what it has
    // It wins over the text, and it is never translated: {"", Ctrl+Shift+T} gives that combination
    // in every interface language, while an entry such as "Ctrl+N" goes through tr() first.
    int code = 0;     // a fixed combination, used when not 0
};

// In the order of setKeyboardShortcutsList().
// clang-format off
const DefaultKey defaultShortcuts[] = {
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+N")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+O")},
    {QT_TRANSLATE_NOOP("Tonelith", "Alt+R")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+S")},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Ctrl+S")}, {""},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+W")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+P")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+Q")}, {""},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+Z")}, {QT_TRANSLATE_NOOP("Tonelith", "Shift+Ctrl+Z")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+X")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+C")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+V")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+D")},
    {""}, {""}, {""}, {""},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Ctrl+C")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+F")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+G")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+,")},
    {QT_TRANSLATE_NOOP("Tonelith", "CTRL+E")}, {QT_TRANSLATE_NOOP("Tonelith", "CTRL+R")},
    {"", (Qt::CTRL | Qt::SHIFT | Qt::Key_T).toCombined()},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+.")},
    {""}, // "Pause": its key went to "MIDI Learn"
    {"", (Qt::CTRL | Qt::SHIFT | Qt::Key_Period).toCombined()},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+Space")}, {QT_TRANSLATE_NOOP("Tonelith", "Alt+F")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+/")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+I")},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Ctrl+I")}, {""}, {""},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+0")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+1")},
    {QT_TRANSLATE_NOOP("Tonelith", "F5")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+2")},
    {""}, {""},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+3")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+5")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+8")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+9")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+Shift+V")}, {""},
    {"", (Qt::CTRL | Qt::Key_U).toCombined()},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+M")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+4")},
    {"", (Qt::SHIFT | Qt::Key_F1).toCombined()},
    {"", (Qt::CTRL | Qt::Key_Left).toCombined()},
    {"", (Qt::CTRL | Qt::Key_Right).toCombined()},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+F1")}, {""},
    {QT_TRANSLATE_NOOP("Tonelith", "F1")},
    {nullptr}, // "File Information"
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+Shift+F")}, {QT_TRANSLATE_NOOP("Tonelith", "Alt+Ctrl+0")},
    {QT_TRANSLATE_NOOP("Tonelith", "Alt+Ctrl+4")}, {QT_TRANSLATE_NOOP("Tonelith", "Alt+Ctrl+2")},
    {QT_TRANSLATE_NOOP("Tonelith", "Alt+Ctrl+1")}, {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+Shift+A")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+Shift+M")}, // "MIDI Learn"
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+K")}, {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+K")},
    {QT_TRANSLATE_NOOP("Tonelith", "Ctrl+L")},
    {"", (Qt::ALT | Qt::Key_Left).toCombined()},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Ctrl+E")}, {QT_TRANSLATE_NOOP("Tonelith", "Shift+Ctrl+W")},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+S")}, {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+1")},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+2")}, {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+3")},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+4")}, {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+5")},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+6")}, {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+7")},
    {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+L")}, {QT_TRANSLATE_NOOP("Tonelith", "Shift+Alt+P")}};
// clang-format on
static_assert(std::size(defaultShortcuts) == 82, "one default per listed action");

} // namespace

// Builds the whole table in one pass: small lambdas make the actions, each action then gets its
// object name, and the shortcut list is filled last. The window is the parent of every action, so
// it destroys them. The texts are translated once, here, so the translator has to be installed
// before; main() does that before it makes the window. Apart from the zoom keys no shortcut is set
// here: giveDefaultShortcuts() and applyStoredShortcuts() do that, and createToolBars() and
// createMenus() place the actions later.
MainActions::MainActions(QMainWindow *window, const QString &iconSet)
    : QObject(window)
    , m_window(window)
    , m_iconPrefix(QStringLiteral(":/themes/") + iconSet + QLatin1Char('/'))
{
    // Makes one action with whatever parts are given; an empty tip, icon or icon text is left out.
    // The action gets the window as its parent but is not added to it: a shortcut works only once
    // the action stands in a menu, a tool bar or the window's own action list, which createMenus()
    // and setKeyboardShortcutsList() see to.
    auto make = [this](const QString &text, const QString &tip, const QString &icon = QString(),
                       const QString &iconText = QString()) {
        // The icon is a bare file name, looked up in the icon set given to the constructor.
        // applyIconSet() takes the names from a table of its own, so an icon added or changed here
        // must be entered there as well, or a switch of icon sets leaves the old picture.
        auto *action = icon.isEmpty() ? new QAction(text, m_window)
                                      : new QAction(themeIcon(icon), text, m_window);
        // The file name stays with the action, so that another icon set can be loaded.
        if (!icon.isEmpty())
            action->setProperty("iconFile", icon);
        // Without a tip the status bar has nothing to show for the action, as with "Autocomplete"
        // or "Duplicate Widgets".
        if (!tip.isEmpty())
            action->setStatusTip(tip);
        // This is the text under a tool button. When none is set, Qt derives it from the action's
        // text, without the mnemonic and the trailing dots: "&Open..." would become "Open". A
        // short text is given where the full one is too long for a button, as "Run in Term" for
        // "Run in Terminal".
        if (!iconText.isEmpty())
            action->setIconText(iconText);
        // The shortcut works while any window of the program is active, so also from a floating
        // dock or a tool window. The few actions that should answer in their own window only
        // change this after make() returns.
        action->setShortcutContext(Qt::ApplicationShortcut);
        // The caller must store the pointer in its member at once: the name table, the shortcut
        // list and the menus further down all read the members.
        return action;
    };
    // Turns an action into one with a state. It is called on actions just made, which have no
    // receiver connected yet, so the initial state triggers nothing: code that connects to
    // toggled() later has to bring its panel in line with the state itself.
    auto checkable = [](QAction *action, bool checked) {
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    };

    // File and document commands.
    newAct = make(tr("&New"), tr("Create a new file"), QStringLiteral("edit-new.png"), tr("New"));
    openAct =
        make(tr("&Open..."), tr("Open an existing file"), QStringLiteral("folder.png"), tr("Open"));
    reloadAct = make(tr("Reload"), tr("Reload file from disk, discarding changes"),
                     QStringLiteral("reload.png"));
    saveAct = make(tr("&Save"), tr("Save the document to disk"), QStringLiteral("floppy.png"),
                   tr("Save"));
    saveAsAct = make(tr("Save &As..."), tr("Save the document under a new name"));
    // Given by hand because the text Qt would derive, "Save As", is written differently from the
    // label wanted on a button.
    saveAsAct->setIconText(tr("Save as"));
    createAppAct = make(tr("Create App..."), tr("Create Standalone application"));
    exportNoWidgetsAct = make(tr("Export without widgets"),
                              tr("Save to new file without including widget sections"));
    closeTabAct = make(tr("Close current tab"), tr("Close current tab"));
    // Icon and "iconFile" property are set by hand here, with the same result as naming the file
    // in make(). The two must name the same file.
    closeTabAct->setIcon(themeIcon(QStringLiteral("edit-close.png")));
    closeTabAct->setProperty("iconFile", QStringLiteral("edit-close.png"));
    printAct = make(tr("Print"), tr("Print current document"));
    infoAct = make(tr("File Information"), tr("Show information for the current file"));
    exitAct = make(tr("E&xit"), tr("Exit the application"));
    createCodeGraphAct = make(tr("View Code &Graph"), tr("View Code Graph"));
    exportQmlAct = make(tr("Export widgets to QML"), tr("Export widgets in QML format"));

    // Edit, code and widget commands.
    undoAct = make(tr("Undo"), tr("Undo last action"), QStringLiteral("edit-undo.png"), tr("Undo"));
    redoAct = make(tr("Redo"), tr("Redo last action"), QStringLiteral("edit-redo.png"), tr("Redo"));
    cutAct = make(tr("Cu&t"), tr("Cut the current selection's contents to the clipboard"),
                  QStringLiteral("edit-cut.png"), tr("Cut"));
    copyAct = make(tr("&Copy"), tr("Copy the current selection's contents to the clipboard"),
                   QStringLiteral("edit-copy.png"), tr("Copy"));
    pasteAct = make(tr("&Paste"), tr("Paste the clipboard's contents into the current selection"),
                    QStringLiteral("edit-paste.png"), tr("Paste"));
    autoCompleteAct = make(tr("Autocomplete"), QString());
    evaluateAct = make(tr("Evaluate selection"), tr("Evaluate selection in Python Console"));
    evaluateSectionAct =
        make(tr("Evaluate section"), tr("Evaluate current section in Python Console"));
    scratchPadCsdModeAct =
        make(tr("Code Pad in Csound Mode"),
             tr("Toggle the mode for the scratch pad between python and csound"));
    // The state tells the mode: unchecked at the start, so the pad is not in Csound mode until the
    // user or the window checks it.
    checkable(scratchPadCsdModeAct, false);
    findAct = make(tr("&Find and Replace"), tr("Find and replace strings in file"));
    findAgainAct = make(tr("Find again"), tr("Find next appearance of string"));
    gotoLineAct = make(tr("Goto Line"), tr("Go to a given line"));
    goBackAct = make(tr("Go Back"), tr("Go back to previous position"));
    commentAct = make(tr("Comment/Uncomment"), tr("Comment/Uncomment selection"));
    indentAct = make(tr("Indent"), tr("Indent selection"));
    unindentAct = make(tr("Unindent"), tr("Unindent selection"));
    killLineAct = make(tr("Kill Line"), tr("Completely delete current line"));
    killToEndAct = make(tr("Kill to End of Line"),
                        tr("Delete everything from cursor to the end of the current line"));
    lineNumbersAct = make(tr("Show/hide line number area"), QString());
    parameterModeAct = make(tr("Toggle parameter mode"), QString());
    // Narrower than what make() gives: the key is taken only while the window that holds the
    // action is active, so that it stays free for other windows of the program.
    parameterModeAct->setShortcutContext(Qt::WindowShortcut);
    joinAct = make(tr("&Join orc/sco"), tr("Join orc/sco files in a single csd file"));
    inToGetAct = make(tr("Invalue->Chnget"), tr("Convert invalue/outvalue to chnget/chnset"));
    getToInAct = make(tr("Chnget->Invalue"), tr("Convert chnget/chnset to invalue/outvalue"));
    // Not in the list of setKeyboardShortcutsList(), so the default and stored shortcuts pass it
    // by; giveDefaultShortcuts() handles it separately.
    insertMidiControlInstrumentAct =
        make(tr("Insert MidiControl instrument"),
             tr("Generate instrument according to MIDI bindings of widgets"));
    csladspaAct =
        make(tr("Insert/Update CsLADSPA text"), tr("Insert/Update CsLADSPA section to csd file"));
    cabbageAct =
        make(tr("Insert/Update Cabbage text"), tr("Insert/Update Cabbage section to csd file"));
    editAct = make(tr("Widget Edit Mode"), tr("Activate Edit Mode for Widget Panel"));
    checkable(editAct, false);
    duplicateAct = make(tr("Duplicate Widgets"), QString());
    configureAct = make(tr("Configuration"), tr("Open configuration dialog"),
                        QStringLiteral("settings.png"), tr("Configure"));
    setShortcutsAct = make(tr("Keyboard Shortcuts"), tr("Set Keyboard Shortcuts"));
    setShortcutsAct->setIconText(tr("Set Shortcuts"));

    // Run control.
    runAct =
        make(tr("Run Csound"), tr("Run current file"), QStringLiteral("media-play.png"), tr("Run"));
    // The checked state stands for a run in progress, and code outside this class relies on it:
    // after play(), main() reads runAct->isChecked() to learn whether a run without a display has
    // started, and ends with status 1 if it has not. It must therefore start unchecked.
    checkable(runAct, false);
    runTermAct = make(tr("Run in Terminal"), tr("Run in external shell"),
                      QStringLiteral("terminal.png"), tr("Run in Term"));
    pauseAct = make(tr("Pause"), tr("Pause"), QStringLiteral("media-pause.png"), tr("Pause"));
    stopAct = make(tr("Stop"), tr("Stop"), QStringLiteral("media-stop.png"), tr("Stop"));
    // Shows the same picture as stopAct; in a tool bar only the icon text would tell the two
    // apart.
    stopAllAct = make(tr("Stop All"), tr("Stop all running documents"),
                      QStringLiteral("media-stop.png"), tr("Stop All"));
    recordAct = make(tr("Record"), tr("Record"), QStringLiteral("media-record.png"), tr("Record"));
    checkable(recordAct, false);
    renderAct = make(tr("Render to file"), tr("Render to file"), QStringLiteral("render.svg"),
                     tr("Render"));
    externalPlayerAct =
        make(tr("Play Rendered Audiofile"), tr("Play rendered audiofile in external application"),
             QStringLiteral("playfile.png"), tr("Ext. Player"));
    externalEditorAct =
        make(tr("Edit Rendered Audiofile"), tr("Edit rendered audiofile in External Editor"),
             QStringLiteral("editfile.png"), tr("Ext. Editor"));
    checkSyntaxAct = make(tr("Check Syntax"), QString(), QStringLiteral("scratchpad.png"));
    testAudioSetupAct = make(tr("Test Audio Setup"), QString(), QStringLiteral("hearing.svg"));
    // Like the parameter mode, this key answers only while the action's own window is active.
    testAudioSetupAct->setShortcutContext(Qt::WindowShortcut);

    // Panels, views and tool windows.
    focusEditorAct = make(tr("Focus Text Editor", "Give keyboard focus to the text editor"),
                          tr("Give keyboard focus to the text editor"), QString(), tr("Editor"));
    showWidgetsAct = make(tr("Widgets"), tr("Show Realtime Widgets"), QStringLiteral("widgets.png"),
                          tr("Widgets"));
    checkable(showWidgetsAct, false);

    // The window maps each "Show/Raise" action to its dock.
    auto raise = [this](const QString &text) {
        // Made without make(), for actions that stand in no menu and no tool bar. They exist for
        // their shortcuts alone, so they are added to the window here: without that the keys, such
        // as Ctrl+1 for the widgets panel, would do nothing. They have no icon and no status tip,
        // as there is no place to show one.
        auto *action = new QAction(m_window);
        action->setText(text);
        action->setShortcutContext(Qt::ApplicationShortcut);
        m_window->addAction(action);
        return action;
    };
    raiseWidgetsAct = raise(tr("Show/Raise Widgets Panel"));
    showHelpAct = make(tr("Help Panel"), tr("Show the Csound Manual Panel"),
                       QStringLiteral("info.png"), tr("Manual"));
    // The help panel and the console start checked, the other panels unchecked. These are only the
    // values before the window brings them in line with its docks.
    checkable(showHelpAct, true);
    raiseHelpAct = raise(tr("Show/Raise help panel"));
    showConsoleAct = make(tr("Output Console"), tr("Show Csound's message console"),
                          QStringLiteral("terminal.png"), tr("Console"));
    checkable(showConsoleAct, true);
    raiseConsoleAct = raise(tr("Show/Raise Console"));
    // Made without make() because its picture lies in ":/images/" and belongs to no icon set. It
    // carries no "iconFile" property and is absent from the table in applyIconSet(), so it looks
    // the same in every set.
    showHtml5Act =
        new QAction(QIcon(QStringLiteral(":/images/html5.png")), tr("HTML View"), m_window);
    showHtml5Act->setStatusTip(tr("Show the HTML view"));
    showHtml5Act->setIconText(tr("HTML"));
    showHtml5Act->setShortcutContext(Qt::ApplicationShortcut);
    checkable(showHtml5Act, false); // follows the dock once the window state is restored
    raiseHtml5Act = raise(tr("Show/Raise HtmlView"));
    showInspectorAct = make(tr("Inspector"), tr("Show Inspector"), QStringLiteral("edit-find.png"),
                            tr("Inspector"));
    checkable(showInspectorAct, false);
    raiseInspectorAct = raise(tr("Show/Raise Inspector Panel"));
    showScratchPadAct =
        make(tr("CodePad"), tr("Show Code Pad"), QStringLiteral("scratchpad.png"), tr("CodePad"));
    checkable(showScratchPadAct, false);
    raiseScratchPadAct = raise(tr("Show/Raise Code Pad"));
    utilitiesAct = make(tr("Utilities"), tr("Show the Csound Utilities dialog"),
                        QStringLiteral("devel.png"), tr("Utilities"));
    // This one action stands in the View menu, the Tools menu and the panel tool bar, so its check
    // mark is the same in all three.
    checkable(utilitiesAct, false);
    midiLearnAct = make(tr("MIDI Learn"), tr("Show MIDI Learn Window for widgets"));
    virtualKeyboardAct = make(tr("Show Virtual Keyboard"), tr("Show the Virtual MIDI Keyboard"),
                              QStringLiteral("midi-keyboard.png"), tr("Keyboard"));
    checkable(virtualKeyboardAct, false);
    tableEditorAct = make(tr("Show Table editor"), tr("Show Table editor"));
    tableEditorAct->setIconText(tr("Table editor"));
    checkable(tableEditorAct, false);
    // The full-screen actions are separate check boxes with no action group: checking one does not
    // uncheck the others here, so whoever handles them has to keep them consistent.
    viewFullScreenAct = checkable(
        make(tr("View Fullscreen"), tr("Have Tonelith occupy all available screen space")), false);
    viewEditorFullScreenAct = checkable(
        make(tr("View Editor Fullscreen"), tr("Have the editor occupy all available screen space")),
        false);
    viewHtmlFullScreenAct =
        checkable(make(tr("View HTML Fullscreen"),
                       tr("Have the HTML page occupy all available screen space")),
                  false);
    viewHelpFullScreenAct =
        checkable(make(tr("View Help Fullscreen"),
                       tr("Have the help page occupy all available screen space")),
                  false);
    viewWidgetsFullScreenAct =
        checkable(make(tr("View Widgets Fullscreen"),
                       tr("Have the widgets panel occupy all available screen space")),
                  false);
    // Must be made before the section actions below, which connect to its toggled() signal. It
    // starts unchecked, and that is why they start disabled.
    splitViewAct = checkable(
        make(tr("Split View"), tr("Toggle between full csd and split text display")), false);
    // Makes the action for one panel of the split view. It can be used only while the split view
    // is on: a disabled action ignores the mouse and its shortcut, so Shift+Alt+1 does nothing in
    // the full csd display. The check mark is kept while the action is disabled, so the user's
    // choice of panels outlives a switch to the full text and back.
    auto section = [&](const QString &text, const QString &tip, bool checked) {
        QAction *action = checkable(make(text, tip), checked);
        // Set by hand because toggled() comes only when the split view changes. If splitViewAct
        // were ever made checked, this line would have to follow its state.
        action->setEnabled(false);
        // The action is the receiver, so the connection goes when either of the two is destroyed.
        // toggled() is also sent when code changes the state, so restoring a stored split view by
        // setChecked(true) enables the sections as a click does.
        connect(splitViewAct, &QAction::toggled, action, &QAction::setEnabled);
        return action;
    };
    // Orchestra, score and options start checked and the four panels after them unchecked, so the
    // first switch to the split view offers three panels.
    showOrcAct = section(tr("Show Orchestra"), tr("Show orchestra panel in split view"), true);
    showScoreAct = section(tr("Show Score"), QString(), true);
    showOptionsAct =
        section(tr("Show CsOptions"), tr("Show CsOptions section panel in split view"), true);
    showFileBAct =
        section(tr("Show Embedded files"), tr("Show Embedded files panel in split view"), false);
    showOtherAct = section(tr("Show Information Text"),
                           tr("Show information text panel in split view"), false);
    showOtherCsdAct =
        section(tr("Show Extra Tags"), tr("Show extra tags panel in split view"), false);
    showWidgetEditAct =
        section(tr("Show Widgets Text"), tr("Show Widgets text panel in split view"), false);

    // Help and application commands.
    onlineDocumentationAct =
        make(tr("Tonelith Documentation (online)"), tr("open Tonelith Documentation in browser"));
    setHelpEntryAct = make(tr("Opcode Entry"), tr("Show Opcode Entry in help panel"),
                           QStringLiteral("info.png"), tr("Manual for opcode"));
    externalBrowserAct =
        make(tr("Opcode Entry in External Browser"), tr("Show Opcode Entry in external browser"));
    helpBackAct = make(tr("Help Back"), tr("Go back in help page"));
    helpForwardAct = make(tr("Help Forward"), tr("Go forward in help page"));
    showManualAct = make(tr("Csound Manual"), tr("Show the Csound manual in the help panel"));
    showManualOnlineAct = make(tr("Csound Manual Online"), tr("Show the Csound manual online"));
    downloadManualAct = make(tr("Download Csound Manual"), tr("Download latest Csound manual"));
    showOverviewAct = make(tr("Opcode Overview"), tr("Show opcode overview"));
    showGenAct = make(tr("GEN Routines"), tr("Show the GEN Routines Manual page"));
    showOpcodeQuickRefAct =
        make(tr("Opcode Quick Reference"), tr("Show opcode quick reference page"));
    openQuickRefAct =
        make(tr("Quick Reference Guide"), tr("Open Quick Reference Guide in PDF viewer"));
    resetPreferencesAct = make(tr("Reset Preferences"),
                               tr("Reset Tonelith's preferences to their original default state"));
    reportBugAct = make(tr("Report a Tonelith Bug"),
                        tr("Report a Tonelith bug that is clearly related to the front-end"));
    reportCsoundBugAct =
        make(tr("Report a Csound Bug"),
             tr("Report a bug that is caused by the core Csound -  when the same problem "
                "occurs also with \"Run in Terminal\""));
    // Made without an icon; applyIconSet() gives it "about.png".
    aboutAct = make(tr("&About Tonelith"), tr("Show the application's About box"));
    donateAct = make(tr("Donate to Tonelith"), tr("Donate to support development of Tonelith"));

    // Zoom keys.
    zoomInAct = new QAction(m_window);
    // The key comes from Qt's standard binding for the platform, not from the table of defaults.
    // The zoom actions are not in the shortcut list, so they can be neither stored nor reset
    // there. They have no text either, and only the call of addAction() on the window makes their
    // keys work.
    zoomInAct->setShortcut(QKeySequence::ZoomIn);
    zoomInAct->setShortcutContext(Qt::ApplicationShortcut);
    m_window->addAction(zoomInAct);
    zoomOutAct = new QAction(m_window);
    zoomOutAct->setShortcut(QKeySequence::ZoomOut);
    zoomOutAct->setShortcutContext(Qt::ApplicationShortcut);
    m_window->addAction(zoomOutAct);

    // Listed in the Examples menu, after the examples.
    openExamplesFolderAct = new QAction(tr("Open Examples Folder"), m_window);
    // The action is only made here. It gets its place through the function handed to
    // createMenus(), which builds the Examples menu.
    openExamplesFolderAct->setShortcutContext(Qt::ApplicationShortcut);

    // Each action is named after its member, so that it can be found by name.
    // clang-format off
    const std::pair<QAction *, const char *> named[] = {
        {newAct, "newAct"}, {openAct, "openAct"}, {reloadAct, "reloadAct"}, {saveAct, "saveAct"},
        {saveAsAct, "saveAsAct"}, {createAppAct, "createAppAct"},
        {exportNoWidgetsAct, "exportNoWidgetsAct"}, {closeTabAct, "closeTabAct"},
        {printAct, "printAct"}, {infoAct, "infoAct"}, {exitAct, "exitAct"},
        {createCodeGraphAct, "createCodeGraphAct"}, {exportQmlAct, "exportQmlAct"},
        {undoAct, "undoAct"}, {redoAct, "redoAct"}, {cutAct, "cutAct"}, {copyAct, "copyAct"},
        {pasteAct, "pasteAct"}, {autoCompleteAct, "autoCompleteAct"}, {evaluateAct, "evaluateAct"},
        {evaluateSectionAct, "evaluateSectionAct"}, {scratchPadCsdModeAct, "scratchPadCsdModeAct"},
        {findAct, "findAct"}, {findAgainAct, "findAgainAct"}, {gotoLineAct, "gotoLineAct"},
        {goBackAct, "goBackAct"}, {commentAct, "commentAct"}, {indentAct, "indentAct"},
        {unindentAct, "unindentAct"}, {killLineAct, "killLineAct"}, {killToEndAct, "killToEndAct"},
        {lineNumbersAct, "lineNumbersAct"}, {parameterModeAct, "parameterModeAct"},
        {joinAct, "joinAct"}, {inToGetAct, "inToGetAct"}, {getToInAct, "getToInAct"},
        {insertMidiControlInstrumentAct, "insertMidiControlInstrumentAct"},
        {csladspaAct, "csladspaAct"}, {cabbageAct, "cabbageAct"}, {editAct, "editAct"},
        {duplicateAct, "duplicateAct"}, {configureAct, "configureAct"},
        {setShortcutsAct, "setShortcutsAct"}, {runAct, "runAct"}, {runTermAct, "runTermAct"},
        {pauseAct, "pauseAct"}, {stopAct, "stopAct"}, {stopAllAct, "stopAllAct"},
        {recordAct, "recordAct"}, {renderAct, "renderAct"},
        {externalPlayerAct, "externalPlayerAct"}, {externalEditorAct, "externalEditorAct"},
        {checkSyntaxAct, "checkSyntaxAct"}, {testAudioSetupAct, "testAudioSetupAct"},
        {focusEditorAct, "focusEditorAct"}, {showWidgetsAct, "showWidgetsAct"},
        {raiseWidgetsAct, "raiseWidgetsAct"}, {showHelpAct, "showHelpAct"},
        {raiseHelpAct, "raiseHelpAct"}, {showConsoleAct, "showConsoleAct"},
        {raiseConsoleAct, "raiseConsoleAct"}, {showHtml5Act, "showHtml5Act"},
        {raiseHtml5Act, "raiseHtml5Act"}, {showInspectorAct, "showInspectorAct"},
        {raiseInspectorAct, "raiseInspectorAct"}, {showScratchPadAct, "showScratchPadAct"},
        {raiseScratchPadAct, "raiseScratchPadAct"}, {utilitiesAct, "utilitiesAct"},
        {midiLearnAct, "midiLearnAct"}, {virtualKeyboardAct, "virtualKeyboardAct"},
        {tableEditorAct, "tableEditorAct"}, {viewFullScreenAct, "viewFullScreenAct"},
        {viewEditorFullScreenAct, "viewEditorFullScreenAct"},
        {viewHtmlFullScreenAct, "viewHtmlFullScreenAct"},
        {viewHelpFullScreenAct, "viewHelpFullScreenAct"},
        {viewWidgetsFullScreenAct, "viewWidgetsFullScreenAct"}, {splitViewAct, "splitViewAct"},
        {showOrcAct, "showOrcAct"}, {showScoreAct, "showScoreAct"},
        {showOptionsAct, "showOptionsAct"}, {showFileBAct, "showFileBAct"},
        {showOtherAct, "showOtherAct"}, {showOtherCsdAct, "showOtherCsdAct"},
        {showWidgetEditAct, "showWidgetEditAct"},
        {onlineDocumentationAct, "onlineDocumentationAct"}, {setHelpEntryAct, "setHelpEntryAct"},
        {externalBrowserAct, "externalBrowserAct"}, {helpBackAct, "helpBackAct"},
        {helpForwardAct, "helpForwardAct"}, {showManualAct, "showManualAct"},
        {showManualOnlineAct, "showManualOnlineAct"}, {downloadManualAct, "downloadManualAct"},
        {showOverviewAct, "showOverviewAct"}, {showGenAct, "showGenAct"},
        {showOpcodeQuickRefAct, "showOpcodeQuickRefAct"}, {openQuickRefAct, "openQuickRefAct"},
        {resetPreferencesAct, "resetPreferencesAct"}, {reportBugAct, "reportBugAct"},
        {reportCsoundBugAct, "reportCsoundBugAct"}, {aboutAct, "aboutAct"},
        {donateAct, "donateAct"}, {zoomInAct, "zoomInAct"}, {zoomOutAct, "zoomOutAct"},
        {openExamplesFolderAct, "openExamplesFolderAct"}};
    // clang-format on
    for (const auto &[action, name] : named)
        action->setObjectName(QLatin1String(name));

    // Has to come after all the actions are made: the list copies the pointers as they are now,
    // and a member set later would not be seen by it.
    setKeyboardShortcutsList();
}

// Loads an icon from the set given to the constructor: with a set named "a", "reload.png" is read
// from ":/themes/a/reload.png". The prefix does not change when another set is applied, so this
// serves the building of the actions, while a later switch goes through setThemeIcon().
QIcon MainActions::themeIcon(const QString &fileName) const
{
    return QIcon(m_iconPrefix + fileName);
}

// Gives one action its picture from the set named by the caller, independent of the prefix kept in
// this object. The path comes from IconNames. The "iconFile" property is left as it is, since the
// file name is the same in every set.
void MainActions::setThemeIcon(QAction *action, const QString &iconSet, const QString &fileName)
{
    // A null action is passed over, so a table of icons may hold a member that was not made.
    if (!action)
        return;
    action->setIcon(QIcon(IconNames::themeIconPath(iconSet, fileName)));
}

// Switches all themed actions to another icon set while the program runs. Menus and tool buttons
// showing an action follow it by themselves, as they share the one QAction. The table pairs each
// action with the file name used in the constructor and must be kept equal to it by hand; several
// actions may share a file, as stopAct and stopAllAct do.
void MainActions::applyIconSet(const QString &iconSet)
{
    // clang-format off
    const std::pair<QAction *, const char *> icons[] = {
        {newAct, "edit-new.png"}, {openAct, "folder.png"}, {reloadAct, "reload.png"},
        {saveAct, "floppy.png"}, {closeTabAct, "edit-close.png"}, {undoAct, "edit-undo.png"},
        {redoAct, "edit-redo.png"}, {cutAct, "edit-cut.png"}, {copyAct, "edit-copy.png"},
        {pasteAct, "edit-paste.png"}, {runAct, "media-play.png"}, {runTermAct, "terminal.png"},
        {stopAct, "media-stop.png"}, {pauseAct, "media-pause.png"},
        {stopAllAct, "media-stop.png"}, {recordAct, "media-record.png"},
        {renderAct, "render.svg"}, {testAudioSetupAct, "hearing.svg"},
        {checkSyntaxAct, "scratchpad.png"}, {externalPlayerAct, "playfile.png"},
        {externalEditorAct, "editfile.png"}, {showWidgetsAct, "widgets.png"},
        {showInspectorAct, "edit-find.png"}, {showHelpAct, "info.png"},
        {showConsoleAct, "terminal.png"}, {showScratchPadAct, "scratchpad.png"},
        {utilitiesAct, "devel.png"}, {virtualKeyboardAct, "midi-keyboard.png"},
        {aboutAct, "about.png"}, {configureAct, "settings.png"}, {setHelpEntryAct, "info.png"}};
    // clang-format on
    for (const auto &[action, file] : icons)
        setThemeIcon(action, iconSet, QString::fromLatin1(file));
    // The bars are null until createToolBars() has run, provided the header initialises them so;
    // the check lets an icon set be applied before that.
    for (QToolBar *bar : {controlToolBar, panelToolBar}) {
        if (bar)
            bar->update();
    }
}

// Fills the list on which the default, stored and exported shortcuts all work. An action that is
// not listed here takes no part in any of them. A listed action must also stand in a menu, or be
// added to the window as in the loop at the end, or its key has no effect.
void MainActions::setKeyboardShortcutsList()
{
    // The position is the only link to defaultShortcuts, so a new action needs an entry at the
    // same index in both. The static_assert counts the table alone and does not notice a change
    // here. An action inserted before undoAct, at index 10, without a new default would get
    // Ctrl+Z, undoAct would get Shift+Ctrl+Z, every later key would move on by one, and
    // parameterModeAct at the end would get none.
    m_keyActions = {newAct,
                    openAct,
                    reloadAct,
                    saveAct,
                    saveAsAct,
                    createAppAct,
                    closeTabAct,
                    printAct,
                    exitAct,
                    createCodeGraphAct,
                    undoAct,
                    redoAct,
                    cutAct,
                    copyAct,
                    pasteAct,
                    duplicateAct,
                    joinAct,
                    inToGetAct,
                    getToInAct,
                    csladspaAct,
                    cabbageAct,
                    findAct,
                    findAgainAct,
                    configureAct,
                    editAct,
                    runAct,
                    runTermAct,
                    stopAct,
                    pauseAct,
                    stopAllAct,
                    recordAct,
                    renderAct,
                    commentAct,
                    indentAct,
                    unindentAct,
                    externalPlayerAct,
                    externalEditorAct,
                    focusEditorAct,
                    raiseWidgetsAct,
                    showInspectorAct,
                    raiseHelpAct,
                    showGenAct,
                    showOverviewAct,
                    raiseConsoleAct,
                    raiseInspectorAct,
                    raiseScratchPadAct,
                    utilitiesAct,
                    virtualKeyboardAct,
                    tableEditorAct,
                    checkSyntaxAct,
                    autoCompleteAct,
                    raiseHtml5Act,
                    setHelpEntryAct,
                    helpBackAct,
                    helpForwardAct,
                    externalBrowserAct,
                    openQuickRefAct,
                    onlineDocumentationAct,
                    infoAct,
                    viewFullScreenAct,
                    viewEditorFullScreenAct,
                    viewHtmlFullScreenAct,
                    viewHelpFullScreenAct,
                    viewWidgetsFullScreenAct,
                    splitViewAct,
                    midiLearnAct,
                    killLineAct,
                    killToEndAct,
                    gotoLineAct,
                    goBackAct,
                    evaluateAct,
                    evaluateSectionAct,
                    scratchPadCsdModeAct,
                    showOrcAct,
                    showScoreAct,
                    showOptionsAct,
                    showFileBAct,
                    showOtherAct,
                    showOtherCsdAct,
                    showWidgetEditAct,
                    lineNumbersAct,
                    parameterModeAct};
    // Actions standing in no menu still need their shortcuts to work.
    for (QAction *action : {csladspaAct, duplicateAct, killLineAct, killToEndAct, goBackAct,
                            openQuickRefAct, helpBackAct, helpForwardAct, donateAct})
        m_window->addAction(action);
}

// Resets the listed actions to the built-in keys by walking the list and the table side by side.
// Shortcuts the user has changed are overwritten, so stored ones must be applied after this call,
// not before.
void MainActions::giveDefaultShortcuts()
{
    const int count = static_cast<int>(std::size(defaultShortcuts));
    // Stops at the shorter of the two, so neither is read past its end when their lengths differ;
    // the actions left over keep the shortcut they have.
    for (int i = 0; i < m_keyActions.size() && i < count; ++i) {
        const DefaultKey &key = defaultShortcuts[i];
        // Skipping is not the same as clearing: "File Information", at index 58, keeps a shortcut
        // it already has, while other entries replace theirs.
        if (!key.text)
            continue;
        // Index 26 (runTermAct) holds a code and gets Ctrl+Shift+T directly; index 0 (newAct) has
        // code 0, so its text "Ctrl+N" is translated and then parsed. Parsing expects the portable
        // form, with key names such as "Ctrl" and "Shift" in English, so a translation may choose
        // another key but must keep those names.
        m_keyActions[i]->setShortcut(
            key.code != 0 ? QKeySequence(key.code)
                          : QKeySequence::fromString(tr(key.text), QKeySequence::PortableText));
    }
    // This action is outside the list, so the loop cannot reset it; it has no built-in key, and
    // one set earlier is removed here.
    if (insertMidiControlInstrumentAct)
        insertMidiControlInstrumentAct->setShortcut(QKeySequence());
}

// Lays the stored shortcuts over the present ones. The hash has the form shortcutHash() returns:
// the action's text without "&" as key, the shortcut in portable text as value. Actions the hash
// does not name keep what they have, which is why the defaults are given first, and names that fit
// no listed action are ignored.
void MainActions::applyStoredShortcuts(const QHash<QString, QVariant> &shortcuts)
{
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        for (QAction *action : std::as_const(m_keyActions)) {
            // text() returns a copy, so the "&" is removed for the comparison only and the menu
            // keeps its mnemonic: "Save &As..." is compared as "Save As...". After a change of an
            // action's text its stored entry no longer matches, and the action stays with the
            // shortcut it had.
            if (action->text().remove(QLatin1Char('&')) == it.key()) {
                // Portable text reads the same on every platform and in every language, unlike the
                // native form shown to the user; it has to match the format shortcutHash() writes.
                action->setShortcut(
                    QKeySequence::fromString(it.value().toString(), QKeySequence::PortableText));
                // The first action with this text takes the shortcut, so the texts in the list
                // have to differ from each other once "&" is removed.
                break;
            }
        }
    }
}

// Gives the present shortcuts in the form applyStoredShortcuts() reads back. It changes nothing
// and covers the listed actions only, so the zoom keys are not in it.
QHash<QString, QVariant> MainActions::shortcutHash() const
{
    // Keyed by the action's text without "&": a later action of the same text wins.
    QHash<QString, QVariant> shortcuts;
    // Actions without a shortcut are entered too: when the hash is applied over the defaults, an
    // action whose key was removed stays without one.
    for (QAction *action : std::as_const(m_keyActions))
        shortcuts.insert(action->text().remove(QLatin1Char('&')),
                         action->shortcut().toString(QKeySequence::PortableText));
    return shortcuts;
}

// Makes both tool bars and fills them with actions the constructor made. It is meant to be called
// once, as each call would add two more bars to the window, and it has to come before
// setToolbarIconSize(). The window owns the bars.
void MainActions::createToolBars(int iconSize, bool iconText)
{
    const int size = iconSize;
    controlToolBar = m_window->addToolBar(tr("Control"));
    // The object name is what QMainWindow uses to recognise a bar when it saves and restores its
    // layout. If it changes, a stored position no longer finds its bar.
    controlToolBar->setObjectName(QStringLiteral("controlToolBar"));
    // The button and the menu entry are the same action, so the checked state of a run and a
    // disabled pause show in both places without further code.
    controlToolBar->addAction(runAct);
    controlToolBar->addAction(pauseAct);
    controlToolBar->addAction(stopAct);
    controlToolBar->addAction(recordAct);
    controlToolBar->addSeparator();
    controlToolBar->addAction(runTermAct);
    controlToolBar->addAction(renderAct);
    controlToolBar->addAction(configureAct);
    controlToolBar->setIconSize(QSize(size, size));
    // The bar can still be moved to another edge of the window, but not torn off into a window of
    // its own.
    controlToolBar->setFloatable(false);

    panelToolBar = m_window->addToolBar(tr("Panels"));
    panelToolBar->setObjectName(QStringLiteral("panelToolBar"));
    panelToolBar->addAction(showHtml5Act);
    panelToolBar->addAction(showWidgetsAct);
    panelToolBar->addAction(showHelpAct);
    panelToolBar->addAction(showConsoleAct);
    panelToolBar->addAction(showInspectorAct);
    panelToolBar->addAction(virtualKeyboardAct);
    panelToolBar->addAction(utilitiesAct);
    panelToolBar->setFloatable(false);

    // The text under an icon is the action's icon text, not its menu text: runTermAct shows "Run
    // in Term". Without text the button shows the icon alone.
    const Qt::ToolButtonStyle style =
        iconText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    controlToolBar->setToolButtonStyle(style);
    panelToolBar->setToolButtonStyle(style);
    panelToolBar->setIconSize(QSize(size, size));
}

// Changes the size on bars that exist already. The pointers are used without a check, unlike in
// applyIconSet(), so createToolBars() must have run.
void MainActions::setToolbarIconSize(int size)
{
    controlToolBar->setIconSize(QSize(size, size));
    panelToolBar->setIconSize(QSize(size, size));
}

// Builds the menu bar from left to right, so the order of the calls is the order the user sees. It
// is called once, after the constructor has made the actions. The Examples menu comes from the
// caller, who gets the turn between Tools and Favorites through addExamplesMenu.
void MainActions::createMenus(const std::function<void()> &addExamplesMenu)
{
    fileMenu = m_window->menuBar()->addMenu(tr("File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->addAction(newAct);
    fileMenu->addAction(openAct);
    fileMenu->addAction(saveAct);
    fileMenu->addAction(saveAsAct);
    fileMenu->addAction(exportNoWidgetsAct);
    fileMenu->addAction(exportQmlAct);
    fileMenu->addAction(reloadAct);
    fileMenu->addAction(closeTabAct);
    fileMenu->addAction(printAct);
    fileMenu->addAction(infoAct);
    fileMenu->addSeparator();
    // The submenus for recent files and templates are created empty, as Favorites is further down.
    // The members keep the pointers, so that the entries can be put in, and replaced, later.
    recentMenu = fileMenu->addMenu(tr("Recent files"));
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    templateMenu = fileMenu->addMenu(tr("Templates"));
    templateMenu->setObjectName(QStringLiteral("templateMenu"));
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    editMenu = m_window->menuBar()->addMenu(tr("Edit"));
    editMenu->setObjectName(QStringLiteral("editMenu"));
    // Each null in such a list becomes a separator. The list holds the actions as they are at this
    // moment, so a member assigned later would not appear in the menu.
    addEntries(editMenu, {undoAct,
                          redoAct,
                          nullptr,
                          cutAct,
                          copyAct,
                          pasteAct,
                          autoCompleteAct,
                          evaluateAct,
                          evaluateSectionAct,
                          scratchPadCsdModeAct,
                          nullptr,
                          findAct,
                          findAgainAct,
                          gotoLineAct,
                          nullptr,
                          commentAct,
                          indentAct,
                          unindentAct,
                          lineNumbersAct,
                          parameterModeAct,
                          nullptr,
                          joinAct,
                          inToGetAct,
                          getToInAct,
                          insertMidiControlInstrumentAct,
                          cabbageAct,
                          nullptr,
                          editAct,
                          nullptr,
                          configureAct,
                          setShortcutsAct});

    controlMenu = m_window->menuBar()->addMenu(tr("Control"));
    controlMenu->setObjectName(QStringLiteral("controlMenu"));
    addEntries(controlMenu,
               {runAct, runTermAct, pauseAct, renderAct, recordAct, stopAct, stopAllAct, nullptr,
                externalEditorAct, externalPlayerAct, checkSyntaxAct, nullptr, testAudioSetupAct});

    viewMenu = m_window->menuBar()->addMenu(tr("View"));
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    // The seven section actions at the end are greyed out as long as Split View, in the group
    // above them, is unchecked.
    addEntries(viewMenu, {focusEditorAct,
                          showWidgetsAct,
                          showHelpAct,
                          showConsoleAct,
                          createCodeGraphAct,
                          showInspectorAct,
                          showScratchPadAct,
                          showHtml5Act,
                          utilitiesAct,
                          midiLearnAct,
                          virtualKeyboardAct,
                          tableEditorAct,
                          nullptr,
                          viewFullScreenAct,
                          viewEditorFullScreenAct,
                          viewHtmlFullScreenAct,
                          viewHelpFullScreenAct,
                          viewWidgetsFullScreenAct,
                          nullptr,
                          splitViewAct,
                          nullptr,
                          showOrcAct,
                          showScoreAct,
                          showOptionsAct,
                          showFileBAct,
                          showOtherAct,
                          showOtherCsdAct,
                          showWidgetEditAct});

    // The tools that work on the current document; the first two stay in View as well.
    toolsMenu = m_window->menuBar()->addMenu(tr("Tools"));
    toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    // These are the same objects as in the View menu, not copies: text, icon, shortcut and enabled
    // state change in both menus at once.
    toolsMenu->addAction(utilitiesAct);
    toolsMenu->addAction(createCodeGraphAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(createAppAct);

    // Called exactly once and at this point, because a menu it adds to the bar lands at the bar's
    // present end, right after Tools. The function must not be empty: calling an empty
    // std::function throws.
    addExamplesMenu();
    favoriteMenu = m_window->menuBar()->addMenu(tr("Favorites"));
    favoriteMenu->setObjectName(QStringLiteral("favoriteMenu"));
    m_window->menuBar()->addSeparator();

    helpMenu = m_window->menuBar()->addMenu(tr("Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    // Help comes last, so a new menu has to be added above this block to stand before it.
    addEntries(helpMenu, {onlineDocumentationAct, setHelpEntryAct, externalBrowserAct, nullptr,
                          showManualAct, showManualOnlineAct, downloadManualAct, showOverviewAct,
                          showGenAct, showOpcodeQuickRefAct, nullptr, resetPreferencesAct, nullptr,
                          reportBugAct, reportCsoundBugAct, nullptr, aboutAct});
}
