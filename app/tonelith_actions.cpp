// The main window's action table, menus, tool bars, status bar and the wiring of the actions
// to the current document.

#include "app/tonelith.h"

#include "app/applogging.h"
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
#include <QLabel>
#include <QMenuBar>
#include <QSignalMapper>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

namespace {

/// Built-in shortcut of one listed action: a key text (translated, then parsed), or a fixed
/// key combination, or none at all.
struct DefaultKey
{
    const char *text; // nullptr: the action has no default and keeps what it has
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

QIcon Tonelith::themeIcon(const QString &fileName) const
{
    return QIcon(m_iconPrefix + fileName);
}

void Tonelith::createActions()
{
    // The icon set named by the record now (its default until the settings are read).
    m_iconPrefix =
        QStringLiteral(":/themes/") + IconNames::iconSetFor(m_options->theme) + QLatin1Char('/');

    auto make = [this](const QString &text, const QString &tip, const QString &icon = QString(),
                       const QString &iconText = QString()) {
        auto *action =
            icon.isEmpty() ? new QAction(text, this) : new QAction(themeIcon(icon), text, this);
        // The file name stays with the action, so that another icon set can be loaded.
        if (!icon.isEmpty())
            action->setProperty("iconFile", icon);
        if (!tip.isEmpty())
            action->setStatusTip(tip);
        if (!iconText.isEmpty())
            action->setIconText(iconText);
        action->setShortcutContext(Qt::ApplicationShortcut);
        return action;
    };
    auto checkable = [](QAction *action, bool checked) {
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    };

    // File and document commands.
    newAct = make(tr("&New"), tr("Create a new file"), QStringLiteral("edit-new.png"), tr("New"));
    connect(newAct, &QAction::triggered, this, &Tonelith::newFile);
    openAct =
        make(tr("&Open..."), tr("Open an existing file"), QStringLiteral("folder.png"), tr("Open"));
    connect(openAct, &QAction::triggered, this, &Tonelith::open);
    reloadAct = make(tr("Reload"), tr("Reload file from disk, discarding changes"),
                     QStringLiteral("reload.png"));
    connect(reloadAct, &QAction::triggered, this, &Tonelith::reload);
    saveAct = make(tr("&Save"), tr("Save the document to disk"), QStringLiteral("floppy.png"),
                   tr("Save"));
    connect(saveAct, &QAction::triggered, this, &Tonelith::save);
    saveAsAct = make(tr("Save &As..."), tr("Save the document under a new name"));
    saveAsAct->setIconText(tr("Save as"));
    connect(saveAsAct, &QAction::triggered, this, &Tonelith::saveAs);
    createAppAct = make(tr("Create App..."), tr("Create Standalone application"));
    connect(createAppAct, &QAction::triggered, this, &Tonelith::createApp);
    exportNoWidgetsAct = make(tr("Export without widgets"),
                              tr("Save to new file without including widget sections"));
    connect(exportNoWidgetsAct, &QAction::triggered, this, &Tonelith::saveNoWidgets);
    closeTabAct = make(tr("Close current tab"), tr("Close current tab"));
    closeTabAct->setIcon(themeIcon(QStringLiteral("edit-close.png")));
    closeTabAct->setProperty("iconFile", QStringLiteral("edit-close.png"));
    connect(closeTabAct, &QAction::triggered, this, [this] { closeTab(); });
    printAct = make(tr("Print"), tr("Print current document"));
    connect(printAct, &QAction::triggered, this, &Tonelith::print);
    infoAct = make(tr("File Information"), tr("Show information for the current file"));
    connect(infoAct, &QAction::triggered, this, &Tonelith::info);
    exitAct = make(tr("E&xit"), tr("Exit the application"));
    connect(exitAct, &QAction::triggered, this, &QWidget::close);
    createCodeGraphAct = make(tr("View Code &Graph"), tr("View Code Graph"));
    connect(createCodeGraphAct, &QAction::triggered, this, &Tonelith::createCodeGraph);
    exportQmlAct = make(tr("Export widgets to QML"), tr("Export widgets in QML format"));
    connect(exportQmlAct, &QAction::triggered, this, &Tonelith::saveWidgetsToQml);

    // Edit, code and widget commands.
    undoAct = make(tr("Undo"), tr("Undo last action"), QStringLiteral("edit-undo.png"), tr("Undo"));
    connect(undoAct, &QAction::triggered, this, &Tonelith::undo);
    redoAct = make(tr("Redo"), tr("Redo last action"), QStringLiteral("edit-redo.png"), tr("Redo"));
    connect(redoAct, &QAction::triggered, this, &Tonelith::redo);
    cutAct = make(tr("Cu&t"), tr("Cut the current selection's contents to the clipboard"),
                  QStringLiteral("edit-cut.png"), tr("Cut"));
    connect(cutAct, &QAction::triggered, this, &Tonelith::cut);
    copyAct = make(tr("&Copy"), tr("Copy the current selection's contents to the clipboard"),
                   QStringLiteral("edit-copy.png"), tr("Copy"));
    connect(copyAct, &QAction::triggered, this, &Tonelith::copy);
    pasteAct = make(tr("&Paste"), tr("Paste the clipboard's contents into the current selection"),
                    QStringLiteral("edit-paste.png"), tr("Paste"));
    connect(pasteAct, &QAction::triggered, this, &Tonelith::paste);
    autoCompleteAct = make(tr("Autocomplete"), QString());
    connect(autoCompleteAct, &QAction::triggered, this, &Tonelith::autocomplete);
    evaluateAct = make(tr("Evaluate selection"), tr("Evaluate selection in Python Console"));
    connect(evaluateAct, &QAction::triggered, this, [this] { evaluate(); });
    evaluateSectionAct =
        make(tr("Evaluate section"), tr("Evaluate current section in Python Console"));
    connect(evaluateSectionAct, &QAction::triggered, this, &Tonelith::evaluateSection);
    scratchPadCsdModeAct =
        make(tr("Code Pad in Csound Mode"),
             tr("Toggle the mode for the scratch pad between python and csound"));
    checkable(scratchPadCsdModeAct, false);
    connect(scratchPadCsdModeAct, &QAction::toggled, this, &Tonelith::setScratchPadMode);
    findAct = make(tr("&Find and Replace"), tr("Find and replace strings in file"));
    connect(findAct, &QAction::triggered, this, &Tonelith::findReplace);
    findAgainAct = make(tr("Find again"), tr("Find next appearance of string"));
    connect(findAgainAct, &QAction::triggered, this, &Tonelith::findString);
    gotoLineAct = make(tr("Goto Line"), tr("Go to a given line"));
    connect(gotoLineAct, &QAction::triggered, this, &Tonelith::gotoLineDialog);
    goBackAct = make(tr("Go Back"), tr("Go back to previous position"));
    connect(goBackAct, &QAction::triggered, this, [this] {
        if (DocumentPage *page = currentPage())
            page->goBackToPreviousPosition();
    });
    commentAct = make(tr("Comment/Uncomment"), tr("Comment/Uncomment selection"));
    indentAct = make(tr("Indent"), tr("Indent selection"));
    unindentAct = make(tr("Unindent"), tr("Unindent selection"));
    killLineAct = make(tr("Kill Line"), tr("Completely delete current line"));
    killToEndAct = make(tr("Kill to End of Line"),
                        tr("Delete everything from cursor to the end of the current line"));
    lineNumbersAct = make(tr("Show/hide line number area"), QString());
    connect(lineNumbersAct, &QAction::triggered, this, &Tonelith::toggleLineArea);
    parameterModeAct = make(tr("Toggle parameter mode"), QString());
    parameterModeAct->setShortcutContext(Qt::WindowShortcut);
    connect(parameterModeAct, &QAction::triggered, this, &Tonelith::toggleParameterMode);
    joinAct = make(tr("&Join orc/sco"), tr("Join orc/sco files in a single csd file"));
    connect(joinAct, &QAction::triggered, this, [this] { join(true); });
    inToGetAct = make(tr("Invalue->Chnget"), tr("Convert invalue/outvalue to chnget/chnset"));
    connect(inToGetAct, &QAction::triggered, this, [this] { callOnPage(&DocumentPage::inToGet); });
    getToInAct = make(tr("Chnget->Invalue"), tr("Convert chnget/chnset to invalue/outvalue"));
    connect(getToInAct, &QAction::triggered, this, [this] { callOnPage(&DocumentPage::getToIn); });
    insertMidiControlInstrumentAct =
        make(tr("Insert MidiControl instrument"),
             tr("Generate instrument according to MIDI bindings of widgets"));
    connect(insertMidiControlInstrumentAct, &QAction::triggered, this,
            &Tonelith::insertMidiControlInstrument);
    csladspaAct =
        make(tr("Insert/Update CsLADSPA text"), tr("Insert/Update CsLADSPA section to csd file"));
    connect(csladspaAct, &QAction::triggered, this, [this] {
        if (DocumentPage *page = currentPage())
            page->updateCsLadspaText();
    });
    cabbageAct =
        make(tr("Insert/Update Cabbage text"), tr("Insert/Update Cabbage section to csd file"));
    connect(cabbageAct, &QAction::triggered, this, &Tonelith::updateCabbageText);
    editAct = make(tr("Widget Edit Mode"), tr("Activate Edit Mode for Widget Panel"));
    checkable(editAct, false);
    connect(editAct, &QAction::triggered, this, &Tonelith::setWidgetEditMode);
    duplicateAct = make(tr("Duplicate Widgets"), QString());
    connect(duplicateAct, &QAction::triggered, this, &Tonelith::duplicate);
    configureAct = make(tr("Configuration"), tr("Open configuration dialog"),
                        QStringLiteral("settings.png"), tr("Configure"));
    connect(configureAct, &QAction::triggered, this, &Tonelith::configure);
    setShortcutsAct = make(tr("Keyboard Shortcuts"), tr("Set Keyboard Shortcuts"));
    setShortcutsAct->setIconText(tr("Set Shortcuts"));
    connect(setShortcutsAct, &QAction::triggered, this, &Tonelith::openShortcutDialog);

    // Run control.
    runAct =
        make(tr("Run Csound"), tr("Run current file"), QStringLiteral("media-play.png"), tr("Run"));
    checkable(runAct, false);
    connect(runAct, &QAction::triggered, this, [this] { play(); });
    runTermAct = make(tr("Run in Terminal"), tr("Run in external shell"),
                      QStringLiteral("terminal.png"), tr("Run in Term"));
    connect(runTermAct, &QAction::triggered, this, [this] { runInTerm(); });
    pauseAct = make(tr("Pause"), tr("Pause"), QStringLiteral("media-pause.png"), tr("Pause"));
    connect(pauseAct, &QAction::triggered, this, qOverload<>(&Tonelith::pause));
    stopAct = make(tr("Stop"), tr("Stop"), QStringLiteral("media-stop.png"), tr("Stop"));
    connect(stopAct, &QAction::triggered, this, qOverload<>(&Tonelith::stop));
    stopAllAct = make(tr("Stop All"), tr("Stop all running documents"),
                      QStringLiteral("media-stop.png"), tr("Stop All"));
    connect(stopAllAct, &QAction::triggered, this, &Tonelith::stopAll);
    recordAct = make(tr("Record"), tr("Record"), QStringLiteral("media-record.png"), tr("Record"));
    checkable(recordAct, false);
    connect(recordAct, &QAction::toggled, this, qOverload<bool>(&Tonelith::record));
    renderAct = make(tr("Render to file"), tr("Render to file"), QStringLiteral("render.svg"),
                     tr("Render"));
    connect(renderAct, &QAction::triggered, this, &Tonelith::render);
    externalPlayerAct =
        make(tr("Play Rendered Audiofile"), tr("Play rendered audiofile in external application"),
             QStringLiteral("playfile.png"), tr("Ext. Player"));
    connect(externalPlayerAct, &QAction::triggered, this, &Tonelith::openExternalPlayer);
    externalEditorAct =
        make(tr("Edit Rendered Audiofile"), tr("Edit rendered audiofile in External Editor"),
             QStringLiteral("editfile.png"), tr("Ext. Editor"));
    connect(externalEditorAct, &QAction::triggered, this, &Tonelith::openExternalEditor);
    checkSyntaxAct = make(tr("Check Syntax"), QString(), QStringLiteral("scratchpad.png"));
    connect(checkSyntaxAct, &QAction::triggered, this, &Tonelith::checkSyntaxMenuAction);
    testAudioSetupAct = make(tr("Test Audio Setup"), QString(), QStringLiteral("hearing.svg"));
    testAudioSetupAct->setShortcutContext(Qt::WindowShortcut);
    connect(testAudioSetupAct, &QAction::triggered, this, &Tonelith::testAudioSetup);

    // Panels, views and tool windows.
    focusEditorAct = make(tr("Focus Text Editor", "Give keyboard focus to the text editor"),
                          tr("Give keyboard focus to the text editor"), QString(), tr("Editor"));
    connect(focusEditorAct, &QAction::triggered, this, &Tonelith::setEditorFocus);
    showWidgetsAct = make(tr("Widgets"), tr("Show Realtime Widgets"), QStringLiteral("widgets.png"),
                          tr("Widgets"));
    checkable(showWidgetsAct, false);

    auto raise = [this](const QString &text, int index) {
        auto *action = new QAction(this);
        action->setText(text);
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, panelMapper, qOverload<>(&QSignalMapper::map));
        panelMapper->setMapping(action, index);
        addAction(action);
        return action;
    };
    raiseWidgetsAct = raise(tr("Show/Raise Widgets Panel"), 1);
    showHelpAct = make(tr("Help Panel"), tr("Show the Csound Manual Panel"),
                       QStringLiteral("info.png"), tr("Manual"));
    checkable(showHelpAct, true);
    connect(showHelpAct, &QAction::toggled, helpPanel, &DockHelp::setVisibleAndRaise);
    raiseHelpAct = raise(tr("Show/Raise help panel"), 2);
    connect(panelMapper, &QSignalMapper::mappedInt, this, &Tonelith::focusToTab);
    showConsoleAct = make(tr("Output Console"), tr("Show Csound's message console"),
                          QStringLiteral("terminal.png"), tr("Console"));
    checkable(showConsoleAct, true);
    connect(showConsoleAct, &QAction::toggled, m_console, &QWidget::setVisible);
    raiseConsoleAct = raise(tr("Show/Raise Console"), 3);
    showHtml5Act = new QAction(QIcon(QStringLiteral(":/images/html5.png")), tr("HTML View"), this);
    showHtml5Act->setStatusTip(tr("Show the HTML view"));
    showHtml5Act->setIconText(tr("HTML"));
    showHtml5Act->setShortcutContext(Qt::ApplicationShortcut);
    checkable(showHtml5Act, false); // follows the dock once the window state is restored
    connect(showHtml5Act, &QAction::toggled, this, &Tonelith::showHtml5Gui);
    raiseHtml5Act = raise(tr("Show/Raise HtmlView"), 4);
    showInspectorAct = make(tr("Inspector"), tr("Show Inspector"), QStringLiteral("edit-find.png"),
                            tr("Inspector"));
    checkable(showInspectorAct, false);
    connect(showInspectorAct, &QAction::triggered, m_inspector, &QWidget::setVisible);
    raiseInspectorAct = raise(tr("Show/Raise Inspector Panel"), 5);
    showScratchPadAct =
        make(tr("CodePad"), tr("Show Code Pad"), QStringLiteral("scratchpad.png"), tr("CodePad"));
    checkable(showScratchPadAct, false);
    connect(showScratchPadAct, &QAction::triggered, m_scratchPad, &QWidget::setVisible);
    raiseScratchPadAct = raise(tr("Show/Raise Code Pad"), 8);
    utilitiesAct = make(tr("Utilities"), tr("Show the Csound Utilities dialog"),
                        QStringLiteral("devel.png"), tr("Utilities"));
    checkable(utilitiesAct, false);
    connect(utilitiesAct, &QAction::triggered, this, &Tonelith::showUtilities);
    midiLearnAct = make(tr("MIDI Learn"), tr("Show MIDI Learn Window for widgets"));
    connect(midiLearnAct, &QAction::triggered, this, &Tonelith::showMidiLearn);
    virtualKeyboardAct = make(tr("Show Virtual Keyboard"), tr("Show the Virtual MIDI Keyboard"),
                              QStringLiteral("midi-keyboard.png"), tr("Keyboard"));
    checkable(virtualKeyboardAct, false);
    connect(virtualKeyboardAct, &QAction::toggled, this, &Tonelith::showVirtualKeyboard);
    tableEditorAct = make(tr("Show Table editor"), tr("Show Table editor"));
    tableEditorAct->setIconText(tr("Table editor"));
    checkable(tableEditorAct, false);
    connect(tableEditorAct, &QAction::toggled, this, &Tonelith::showTableEditor);
    viewFullScreenAct = checkable(
        make(tr("View Fullscreen"), tr("Have Tonelith occupy all available screen space")), false);
    connect(viewFullScreenAct, &QAction::toggled, this, &Tonelith::setFullScreen);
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
    connect(viewEditorFullScreenAct, &QAction::toggled, this, &Tonelith::setEditorFullScreen);
    connect(viewHtmlFullScreenAct, &QAction::toggled, this, &Tonelith::setHtmlFullScreen);
    connect(viewHelpFullScreenAct, &QAction::toggled, this, &Tonelith::setHelpFullScreen);
    connect(viewWidgetsFullScreenAct, &QAction::toggled, this, &Tonelith::setWidgetsFullScreen);
    splitViewAct = checkable(
        make(tr("Split View"), tr("Toggle between full csd and split text display")), false);
    connect(splitViewAct, &QAction::toggled, this, &Tonelith::splitView);
    auto section = [&](const QString &text, const QString &tip, bool checked,
                       void (Tonelith::*slot)(bool)) {
        QAction *action = checkable(make(text, tip), checked);
        action->setEnabled(false);
        connect(splitViewAct, &QAction::toggled, action, &QAction::setEnabled);
        connect(action, &QAction::toggled, this, slot);
        return action;
    };
    showOrcAct = section(tr("Show Orchestra"), tr("Show orchestra panel in split view"), true,
                         &Tonelith::showOrc);
    showScoreAct = section(tr("Show Score"), QString(), true, &Tonelith::showScore);
    showOptionsAct = section(tr("Show CsOptions"), tr("Show CsOptions section panel in split view"),
                             true, &Tonelith::showOptions);
    showFileBAct = section(tr("Show Embedded files"), tr("Show Embedded files panel in split view"),
                           false, &Tonelith::showFileB);
    showOtherAct =
        section(tr("Show Information Text"), tr("Show information text panel in split view"), false,
                &Tonelith::showOther);
    showOtherCsdAct = section(tr("Show Extra Tags"), tr("Show extra tags panel in split view"),
                              false, &Tonelith::showOtherCsd);
    showWidgetEditAct =
        section(tr("Show Widgets Text"), tr("Show Widgets text panel in split view"), false,
                &Tonelith::showWidgetEdit);

    // Help and application commands.
    onlineDocumentationAct =
        make(tr("Tonelith Documentation (online)"), tr("open Tonelith Documentation in browser"));
    connect(onlineDocumentationAct, &QAction::triggered, this, &Tonelith::openOnlineDocumentation);
    setHelpEntryAct = make(tr("Opcode Entry"), tr("Show Opcode Entry in help panel"),
                           QStringLiteral("info.png"), tr("Manual for opcode"));
    connect(setHelpEntryAct, &QAction::triggered, this, &Tonelith::setHelpEntry);
    externalBrowserAct =
        make(tr("Opcode Entry in External Browser"), tr("Show Opcode Entry in external browser"));
    connect(externalBrowserAct, &QAction::triggered, this, [this] {
        if (curPage >= 0 && curPage < documentPages.size())
            helpForEntry(documentPages[curPage]->wordUnderCursor(), true);
    });
    helpBackAct = make(tr("Help Back"), tr("Go back in help page"));
    connect(helpBackAct, &QAction::triggered, helpPanel, &DockHelp::browseBack);
    helpForwardAct = make(tr("Help Forward"), tr("Go forward in help page"));
    connect(helpForwardAct, &QAction::triggered, helpPanel, &DockHelp::browseForward);
    showManualAct = make(tr("Csound Manual"), tr("Show the Csound manual in the help panel"));
    connect(showManualAct, &QAction::triggered, helpPanel, &DockHelp::showManual);
    showManualOnlineAct = make(tr("Csound Manual Online"), tr("Show the Csound manual online"));
    connect(showManualOnlineAct, &QAction::triggered, this, &Tonelith::showManualOnline);
    downloadManualAct = make(tr("Download Csound Manual"), tr("Download latest Csound manual"));
    connect(downloadManualAct, &QAction::triggered, this, &Tonelith::downloadManual);
    showOverviewAct = make(tr("Opcode Overview"), tr("Show opcode overview"));
    connect(showOverviewAct, &QAction::triggered, helpPanel, &DockHelp::showOverview);
    showGenAct = make(tr("GEN Routines"), tr("Show the GEN Routines Manual page"));
    connect(showGenAct, &QAction::triggered, helpPanel, &DockHelp::showGen);
    showOpcodeQuickRefAct =
        make(tr("Opcode Quick Reference"), tr("Show opcode quick reference page"));
    connect(showOpcodeQuickRefAct, &QAction::triggered, helpPanel, &DockHelp::showOpcodeQuickRef);
    openQuickRefAct =
        make(tr("Quick Reference Guide"), tr("Open Quick Reference Guide in PDF viewer"));
    connect(openQuickRefAct, &QAction::triggered, this, qOverload<>(&Tonelith::openQuickRef));
    resetPreferencesAct = make(tr("Reset Preferences"),
                               tr("Reset Tonelith's preferences to their original default state"));
    connect(resetPreferencesAct, &QAction::triggered, this, &Tonelith::resetPreferences);
    reportBugAct = make(tr("Report a Tonelith Bug"),
                        tr("Report a Tonelith bug that is clearly related to the front-end"));
    connect(reportBugAct, &QAction::triggered, this, &Tonelith::reportBug);
    reportCsoundBugAct =
        make(tr("Report a Csound Bug"),
             tr("Report a bug that is caused by the core Csound -  when the same problem "
                "occurs also with \"Run in Terminal\""));
    connect(reportCsoundBugAct, &QAction::triggered, this, &Tonelith::reportCsoundBug);
    aboutAct = make(tr("&About Tonelith"), tr("Show the application's About box"));
    connect(aboutAct, &QAction::triggered, this, &Tonelith::about);
    donateAct = make(tr("Donate to Tonelith"), tr("Donate to support development of Tonelith"));
    connect(donateAct, &QAction::triggered, this, &Tonelith::donate);

    // Dock toggles follow their docks.
    connect(helpPanel, &DockHelp::Close, showHelpAct, &QAction::setChecked);
    connect(helpPanel, &DockHelp::requestExternalBrowser, this, &Tonelith::openExternalBrowser);
    connect(m_console, &DockConsole::Close, showConsoleAct, &QAction::setChecked);
    connect(m_inspector, &Inspector::Close, showInspectorAct, &QAction::setChecked);
    connect(m_scratchPad, &QDockWidget::visibilityChanged, showScratchPadAct, &QAction::setChecked);

    // Zoom keys.
    auto *zoomIn = new QAction(this);
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    zoomIn->setShortcutContext(Qt::ApplicationShortcut);
    connect(zoomIn, &QAction::triggered, this, &Tonelith::increaseFontSize);
    addAction(zoomIn);
    auto *zoomOut = new QAction(this);
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    zoomOut->setShortcutContext(Qt::ApplicationShortcut);
    connect(zoomOut, &QAction::triggered, this, &Tonelith::decreaseFontSize);
    addAction(zoomOut);

    setKeyboardShortcutsList();
    setDefaultKeyboardShortcuts();
}

void Tonelith::setKeyboardShortcutsList()
{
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
        addAction(action);
}

void Tonelith::setDefaultKeyboardShortcuts()
{
    giveDefaultShortcuts();
    storeSettings();
}

void Tonelith::giveDefaultShortcuts()
{
    const int count = static_cast<int>(std::size(defaultShortcuts));
    for (int i = 0; i < m_keyActions.size() && i < count; ++i) {
        const DefaultKey &key = defaultShortcuts[i];
        if (!key.text)
            continue;
        m_keyActions[i]->setShortcut(
            key.code != 0 ? QKeySequence(key.code)
                          : QKeySequence::fromString(tr(key.text), QKeySequence::PortableText));
    }
    if (insertMidiControlInstrumentAct)
        insertMidiControlInstrumentAct->setShortcut(QKeySequence());
}

void Tonelith::openShortcutDialog()
{
    bool changed = false;
    {
        KeyboardShortcuts editor(this, m_keyActions);
        connect(&editor, &KeyboardShortcuts::restoreDefaultShortcuts, this,
                &Tonelith::setDefaultKeyboardShortcuts);
        editor.exec();
        changed = editor.changed;
    } // the editor hands its keys to the actions as it goes
    if (changed)
        writeSettings(storedFileList(), storedTabIndex());
}

void Tonelith::createStatusBar()
{
    statusBar()->showMessage(tr("Ready"));
    lineColumnLabel = new QLabel(this);
    lineColumnLabel->setObjectName(QStringLiteral("lineColumnLabel"));
    setLineAndColumn(0, 0);
    statusBar()->addPermanentWidget(lineColumnLabel, 0);
}

void Tonelith::createToolBars()
{
    const int size = m_options->toolbarIconSize;
    controlToolBar = addToolBar(tr("Control"));
    controlToolBar->setObjectName(QStringLiteral("controlToolBar"));
    controlToolBar->addAction(runAct);
    controlToolBar->addAction(pauseAct);
    controlToolBar->addAction(stopAct);
    controlToolBar->addAction(recordAct);
    controlToolBar->addSeparator();
    controlToolBar->addAction(runTermAct);
    controlToolBar->addAction(renderAct);
    controlToolBar->addAction(configureAct);
    controlToolBar->setIconSize(QSize(size, size));
    controlToolBar->setFloatable(false);

    panelToolBar = addToolBar(tr("Panels"));
    panelToolBar->setObjectName(QStringLiteral("panelToolBar"));
    panelToolBar->addAction(showHtml5Act);
    panelToolBar->addAction(showWidgetsAct);
    panelToolBar->addAction(showHelpAct);
    panelToolBar->addAction(showConsoleAct);
    panelToolBar->addAction(showInspectorAct);
    panelToolBar->addAction(virtualKeyboardAct);
    panelToolBar->addAction(utilitiesAct);
    panelToolBar->setFloatable(false);

    const Qt::ToolButtonStyle style =
        m_options->iconText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    controlToolBar->setToolButtonStyle(style);
    panelToolBar->setToolButtonStyle(style);
    panelToolBar->setIconSize(QSize(size, size));
}

void Tonelith::setToolbarIconSize(int size)
{
    controlToolBar->setIconSize(QSize(size, size));
    panelToolBar->setIconSize(QSize(size, size));
}

void Tonelith::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("File"));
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
    recentMenu = fileMenu->addMenu(tr("Recent files"));
    templateMenu = fileMenu->addMenu(tr("Templates"));
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    editMenu = menuBar()->addMenu(tr("Edit"));
    for (QAction *action : {undoAct,
                            redoAct,
                            static_cast<QAction *>(nullptr),
                            cutAct,
                            copyAct,
                            pasteAct,
                            autoCompleteAct,
                            evaluateAct,
                            evaluateSectionAct,
                            scratchPadCsdModeAct,
                            static_cast<QAction *>(nullptr),
                            findAct,
                            findAgainAct,
                            gotoLineAct,
                            static_cast<QAction *>(nullptr),
                            commentAct,
                            indentAct,
                            unindentAct,
                            lineNumbersAct,
                            parameterModeAct,
                            static_cast<QAction *>(nullptr),
                            joinAct,
                            inToGetAct,
                            getToInAct,
                            insertMidiControlInstrumentAct,
                            cabbageAct,
                            static_cast<QAction *>(nullptr),
                            editAct,
                            static_cast<QAction *>(nullptr),
                            configureAct,
                            setShortcutsAct}) {
        if (action)
            editMenu->addAction(action);
        else
            editMenu->addSeparator();
    }

    controlMenu = menuBar()->addMenu(tr("Control"));
    for (QAction *action : {runAct, runTermAct, pauseAct, renderAct, recordAct, stopAct, stopAllAct,
                            static_cast<QAction *>(nullptr), externalEditorAct, externalPlayerAct,
                            checkSyntaxAct, static_cast<QAction *>(nullptr), testAudioSetupAct}) {
        if (action)
            controlMenu->addAction(action);
        else
            controlMenu->addSeparator();
    }

    viewMenu = menuBar()->addMenu(tr("View"));
    for (QAction *action : {focusEditorAct,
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
                            static_cast<QAction *>(nullptr),
                            viewFullScreenAct,
                            viewEditorFullScreenAct,
                            viewHtmlFullScreenAct,
                            viewHelpFullScreenAct,
                            viewWidgetsFullScreenAct,
                            static_cast<QAction *>(nullptr),
                            splitViewAct,
                            static_cast<QAction *>(nullptr),
                            showOrcAct,
                            showScoreAct,
                            showOptionsAct,
                            showFileBAct,
                            showOtherAct,
                            showOtherCsdAct,
                            showWidgetEditAct}) {
        if (action)
            viewMenu->addAction(action);
        else
            viewMenu->addSeparator();
    }

    // The tools that work on the current document; the first two stay in View as well.
    toolsMenu = menuBar()->addMenu(tr("Tools"));
    toolsMenu->addAction(utilitiesAct);
    toolsMenu->addAction(createCodeGraphAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(createAppAct);

    fillExampleMenu();
    favoriteMenu = menuBar()->addMenu(tr("Favorites"));
    menuBar()->addSeparator();

    helpMenu = menuBar()->addMenu(tr("Help"));
    for (QAction *action :
         {onlineDocumentationAct, setHelpEntryAct, externalBrowserAct,
          static_cast<QAction *>(nullptr), showManualAct, showManualOnlineAct, downloadManualAct,
          showOverviewAct, showGenAct, showOpcodeQuickRefAct, static_cast<QAction *>(nullptr),
          resetPreferencesAct, static_cast<QAction *>(nullptr), reportBugAct, reportCsoundBugAct,
          static_cast<QAction *>(nullptr), aboutAct}) {
        if (action)
            helpMenu->addAction(action);
        else
            helpMenu->addSeparator();
    }
}

void Tonelith::fillExampleMenu()
{
    const QString examplePath = getExamplePath(QString());
    qCDebug(lcApp) << "Tonelith::fillExampleMenu" << examplePath;
    examplesMenu = menuBar()->addMenu(tr("Examples"));
    const QDir collection(examplePath);
    if (collection.count() > 0)
        fillExampleSubmenu(QDir(collection.absolutePath()), examplesMenu, 0);
    // The examples built into the program come last, before the folder command.
    const QDir builtIn(QStringLiteral(":/examples"));
    for (const QString &file :
         builtIn.entryList({QStringLiteral("*.csd"), QStringLiteral("*.html")}, QDir::Files,
                           QDir::Name | QDir::IgnoreCase)) {
        QAction *action = examplesMenu->addAction(file);
        action->setData(builtIn.filePath(file));
        connect(action, &QAction::triggered, this, &Tonelith::openExample);
    }
    examplesMenu->addSeparator();
    openExamplesFolderAct = new QAction(tr("Open Examples Folder"), this);
    openExamplesFolderAct->setShortcutContext(Qt::ApplicationShortcut);
    connect(openExamplesFolderAct, &QAction::triggered, this, &Tonelith::openExamplesFolder);
    examplesMenu->addAction(openExamplesFolderAct);
}

void Tonelith::fillFolderMenu(const QDir &dir, QMenu *menu, int depth, const FolderMenuKind &kind)
{
    if (depth > m_options->menuDepth)
        return;
    if (kind.flossEntry && dir.dirName().startsWith(QLatin1String("FLOSS"))) {
        QAction *manual = menu->addAction(tr("Read FLOSS Manual Online"));
        connect(manual, &QAction::triggered, this, &Tonelith::openFLOSSManual);
        menu->addSeparator();
    }
    QDir listed(dir);
    listed.setNameFilters(kind.filters);
    const QStringList files = listed.entryList(QDir::Files, QDir::Name);
    // The limit counts the listing as read, "." and ".." included.
    const QStringList folders = listed.entryList(QDir::AllDirs, QDir::Name).mid(0, kind.limit);
    for (const QString &folder : folders) {
        if (folder == QLatin1String(".") || folder == QLatin1String("..")
            || kind.skipped.contains(folder))
            continue;
        fillFolderMenu(QDir(dir.absolutePath() + QLatin1Char('/') + folder), menu->addMenu(folder),
                       depth + 1, kind);
    }
    for (const QString &file : files.mid(0, kind.limit)) {
        QAction *action = menu->addAction(file);
        action->setData(dir.absoluteFilePath(file));
        connect(action, &QAction::triggered, this, kind.slot);
    }
}

void Tonelith::fillExampleSubmenu(QDir dir, QMenu *menu, int depth)
{
    static const FolderMenuKind examples{
        {QStringLiteral("*.csd"), QStringLiteral("*.pdf"), QStringLiteral("*.html")},
        256,
        &Tonelith::openExample,
        {QStringLiteral("SourceMaterials")},
        true};
    fillFolderMenu(dir, menu, depth, examples);
}

void Tonelith::fillEditScriptsSubMenu(QDir dir, QMenu *menu, int depth)
{
    static const FolderMenuKind scripts{
        {QStringLiteral("*.py")}, 64, qOverload<>(&Tonelith::openFromAction), {}, false};
    fillFolderMenu(dir, menu, depth, scripts);
}

void Tonelith::fillFileMenu()
{
    if (!recentMenu || !templateMenu)
        return;
    recentMenu->clear();
    for (const QString &file : std::as_const(recentFiles)) {
        if (file.isEmpty())
            continue;
        QAction *action = recentMenu->addAction(file);
        action->setData(file);
        connect(action, &QAction::triggered, this, qOverload<>(&Tonelith::openFromAction));
    }
    templateMenu->clear();
    QString templateDir = m_options->templateDir;
    if (templateDir.isEmpty() || !QDir(templateDir).exists()) {
        templateDir = initialDir + QStringLiteral("/../templates/");
        qCDebug(lcApp) << "Tonelith::fillFileMenu template directory" << templateDir;
    }
    const QDir dir(templateDir);
    const QStringList files = dir.entryList({QStringLiteral("*.csd"), QStringLiteral("*.html")},
                                            QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        QAction *action = templateMenu->addAction(file);
        action->setData(templateDir + QLatin1Char('/') + file);
        connect(action, &QAction::triggered, this, &Tonelith::openTemplate);
    }
}

void Tonelith::fillFavoriteMenu()
{
    if (!favoriteMenu)
        return;
    favoriteMenu->clear();
    if (!m_options->favoriteDir.isEmpty()) {
        fillFavoriteSubMenu(QDir(QDir(m_options->favoriteDir).absolutePath()), favoriteMenu, 0);
    } else {
        QAction *action =
            favoriteMenu->addAction(tr("Set the Favourites folder in the Configuration Window"));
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

void Tonelith::connectActions()
{
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    DocumentPage *page = documentPages[curPage];
    DocumentView *view = page->getView();

    // The editor actions follow the current document.
    using PageCall = void (DocumentPage::*)();
    const std::pair<QAction *, PageCall> editorActions[] = {
        {commentAct, &DocumentPage::comment},
        {indentAct, &DocumentPage::indent},
        {unindentAct, &DocumentPage::unindent},
        {killLineAct, &DocumentPage::killLine},
        {killToEndAct, &DocumentPage::killToEnd}};
    for (const auto &[action, member] : editorActions) {
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this, member = member] { callOnPage(member); });
    }
    // The editor's line and column in the status bar.
    if (view) {
        disconnect(view, nullptr, this, nullptr);
        connect(view, &DocumentView::newLineAndColumn, this, &Tonelith::setLineAndColumn,
                Qt::UniqueConnection);
        connect(view, &DocumentView::opcodeSyntaxSignal, this, &Tonelith::statusBarMessage,
                Qt::UniqueConnection);
    }
    // The inspector.
    disconnect(m_inspector, &Inspector::jumpToLine, nullptr, nullptr);
    disconnect(m_inspector, &Inspector::Close, nullptr, nullptr);
    connect(m_inspector, &Inspector::jumpToLine, page, qOverload<int>(&DocumentPage::jumpToLine));
    connect(m_inspector, &Inspector::Close, showInspectorAct, &QAction::setChecked);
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
    connect(page, &BaseDocument::unmodified, this, [this, page] {
        if (page == currentPage())
            markCurrentUnmodified();
        else
            m_runControl->updateModifiedTabIcon(page, false);
    });
    connect(page, &DocumentPage::setCurrentAudioFile, this, &Tonelith::setCurrentAudioFile,
            Qt::UniqueConnection);
    // "Widgets".
    disconnect(showWidgetsAct, nullptr, nullptr, nullptr);
    if (m_options->widgetsIndependent) {
        connect(showWidgetsAct, &QAction::triggered, page,
                qOverload<bool>(&DocumentPage::showWidgets));
        if (WidgetLayout *panel = page->getWidgetLayout())
            connect(panel, &WidgetLayout::windowStatus, showWidgetsAct, &QAction::setChecked,
                    Qt::UniqueConnection);
    } else {
        connect(showWidgetsAct, &QAction::triggered, widgetPanel, &WidgetPanel::showAndRaise);
        connect(widgetPanel, &WidgetPanel::Close, showWidgetsAct, &QAction::setChecked,
                Qt::UniqueConnection);
    }
}

void Tonelith::callOnPage(void (DocumentPage::*member)())
{
    if (DocumentPage *page = currentPage())
        (page->*member)();
}
