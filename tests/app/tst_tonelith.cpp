/*
 * Drives the main window as a user, the desktop or a second start of the program would, and checks
 * the tabs, titles, menus, prompts, settings and bytes on disk that result. WindowFixture holds
 * the window: a test asks for a fresh one, built from the settings stored at that moment, or for a
 * shared one that is reset between tests. Prompts are recorded in m_prompts and answered from
 * m_answers, which a test fills before the call that asks. Runs continue in the event loop after
 * play() returns, so tests poll isRunning() with a time limit before they judge the outcome or
 * end.
 */
#include "windowfixture.h"

#include "app/fileopeneater.h"
#include "app/mainactions.h"
#include "app/privatetemp.h"
#include "app/runcontrol.h"
#include "app/singleinstance.h"
#include "app/tonelith.h"
#include "base/documenttext.h"
#include "base/fileencoding.h"
#include "base/filenames.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "engine/consolewidget.h"
#include "engine/dockconsole.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "language/dockhelp.h"
#include "language/inspector.h"
#include "panel/widgetpanel.h"
#include "tests/testing.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const beepText = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                             "sr = 44100\nksmps = 64\nnchnls = 2\n0dbfs = 1\ninstr 1\n"
                             "prints \"EVT1\\n\"\nendin\n</CsInstruments>\n<CsScore>\n"
                             "i 1 0 0.05\n</CsScore>\n</CsoundSynthesizer>\n";

// Gives a menu's entries in order, with "-" for each separator, so that one comparison covers the
// texts, their order and their grouping. The texts keep their "&" marks, and a submenu appears as
// its title.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and around each data row. A slot whose name ends in _data supplies the rows for the
// test of the same name and is not a test itself.
class tst_Tonelith : public QObject
{
    Q_OBJECT
private:
    // A start of its own, for the tests of what a start does.
    Tonelith *makeWindow(const QStringList &files = {}) { return m_fixture.makeWindow(files); }
    // The program's shared window, reset, for the tests of a slot, a dialog or a menu.
    Tonelith *sharedWindow() { return m_fixture.sharedWindow(); }
    // Also called in the middle of a test: the window stores its state as it goes, and the next
    // makeWindow() reads the settings afresh.
    void destroyWindow() { m_fixture.destroyWindow(); }
    // Goes by the window's own currentIndex(), not by that of the tab widget; tests that care
    // about both compare them. QList::value() gives a null pointer for an index outside the list.
    DocumentPage *current() const { return m_window->documents().value(m_window->currentIndex()); }
    bool logContains(const QString &text) const { return m_fixture.logContains(text); }

    WindowFixture m_fixture;
    // One directory for the whole run, so files of earlier tests are still there. Tests therefore
    // use names of their own, or remove a file before they copy a fixture onto it.
    QTemporaryDir m_dir;
    // References into m_fixture, which is declared above them and so is constructed before they
    // bind. Since this one refers to the fixture's pointer and not to a window, it stays right
    // when a test destroys the window and makes another.
    Tonelith *&m_window = m_fixture.window;
    QList<PromptRequest> &m_prompts = m_fixture.prompts;
    QList<QVariant> &m_answers = m_fixture.answers;
    QStringList &m_log = m_fixture.log;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstStart();
    void actionTable();
    void shortcutList();
    void themeIcons();
    void menus();
    void favouritesEmpty();
    void readDocumentFileKeepsBlocks();
    void loadSaveBytes();
    void roundTrip_data();
    void roundTrip();
    void splitViewKeepsText();
    void longSingleLine();
    void loadAlreadyOpen();
    void openDialog();
    void newFileAndTitle();
    void modifiedMark();
    void checkSyntaxEndsIdle();
    void missingCommandLineFile();
    void join_data();
    void join();
    void saveErrorMissingDirectory();
    void saveErrorReadOnlyDirectory();
    void protectedFiles_data();
    void protectedFiles();
    void protectedDocumentNeverWritten();
    void saveAsOntoOtherTab();
    void saveAsAddsSuffix();
    void runNamedSaved();
    void runSavesOnlyModified();
    void runUnnamedFromCopy();
    void runHtmlRefused();
    void runOutOfRange();
    void runLogLine();
    void runCopyKeepsNonAscii();
    void exampleSavesAsAndRunsFromCopy();
    void evaluateCode();
    void closeCancelKeepsWindow();
    void closeLastTab();
    void reloadUnmodified();
    void joinCommand();
    void fileOpenRequests();
    void backgroundStopClearsOwnIcon();
    void runStateIconsFollowTheme();
    void remoteDebugging();
    void autoplayCsdOnly();
    void rememberedDocuments();
    void handOverToRunningWindow();
    void privateTempDirectory();
    void fullScreenViews();
    void rewiringKeepsOneConnection();
};

void tst_Tonelith::initTestCase()
{
    m_fixture.setUp();
}

// Runs before each test and each data row, ahead of the call that asks for a window, so prompts
// and log lines of the test before do not count in this one.
void tst_Tonelith::init()
{
    m_fixture.reset();
}

// Runs also after a failed check, which leaves the test function at once. Answers that were queued
// but not used are dropped here, or they would answer a prompt of the next test. A window from
// makeWindow() ends with its test; the shared one stays for the next.
void tst_Tonelith::cleanup()
{
    m_answers.clear();
    if (!m_fixture.isShared())
        destroyWindow();
}

// The shared window outlives cleanup(), so it has to be destroyed here, before the fixture is torn
// down.
void tst_Tonelith::cleanupTestCase()
{
    destroyWindow();
    m_fixture.tearDown();
}

// First start with empty settings and no arguments.
void tst_Tonelith::firstStart()
{
    makeWindow();
    QCOMPARE(m_window->documents().size(), 1);
    QCOMPARE(m_window->tabs()->count(), 1);
    // A new document has an empty file name. "untitled.csd" is a label shown in the tab and the
    // title, not a file.
    QVERIFY(current()->getFileName().isEmpty());
    QCOMPARE(m_window->tabs()->tabText(0), QStringLiteral("untitled.csd"));
    // "[*]" is Qt's place for the modified mark. windowTitle() returns it as it was set, so it
    // belongs to the expected text whether the mark shows or not.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("untitled.csd[*] - Tonelith"));
    QCOMPARE(m_window->size(), QSize(800, 600));
    QVERIFY(logContains(QStringLiteral("No open files, opening default")));
    // Docks: help and console shown on the right; the others hidden.
    QVERIFY(!m_window->findChild<DockHelp *>()->isHidden());
    QVERIFY(!m_window->console()->isHidden());
    QVERIFY(m_window->findChild<WidgetPanel *>()->isHidden());
    QVERIFY(m_window->findChild<Inspector *>()->isHidden());
    // The code pad is looked up as a plain QDockWidget by its object name, while the other docks
    // are found by their class.
    QVERIFY(m_window->findChild<QDockWidget *>(QStringLiteral("Interactive Code Pad"))->isHidden());
    QVERIFY(m_window->findChild<CsoundHtmlView *>()->isHidden());
    QCOMPARE(m_window->dockWidgetArea(m_window->findChild<DockHelp *>()), Qt::RightDockWidgetArea);
    QCOMPARE(m_window->dockWidgetArea(m_window->console()), Qt::RightDockWidgetArea);
    QCOMPARE(m_window->dockWidgetArea(m_window->findChild<WidgetPanel *>()),
             Qt::RightDockWidgetArea);
    QCOMPARE(m_window->dockWidgetArea(m_window->findChild<Inspector *>()), Qt::LeftDockWidgetArea);
    QCOMPARE(m_window->dockWidgetArea(
                 m_window->findChild<QDockWidget *>(QStringLiteral("Interactive Code Pad"))),
             Qt::LeftDockWidgetArea);
    QCOMPARE(m_window->dockWidgetArea(m_window->findChild<CsoundHtmlView *>()),
             Qt::LeftDockWidgetArea);
    // QMainWindow::saveState() identifies docks by their object names, so a renamed dock no longer
    // matches a layout stored under the old name. That is why the exact spellings are pinned,
    // mixed styles included.
    QCOMPARE(m_window->findChild<DockHelp *>()->objectName(), QStringLiteral("helpPanel"));
    QCOMPARE(m_window->findChild<WidgetPanel *>()->objectName(), QStringLiteral("widgetPanel"));
    QCOMPARE(m_window->console()->objectName(), QStringLiteral("m_console"));
    QCOMPARE(m_window->findChild<Inspector *>()->objectName(), QStringLiteral("Inspector"));
    QCOMPARE(
        m_window->findChild<QDockWidget *>(QStringLiteral("Interactive Code Pad"))->objectName(),
        QStringLiteral("Interactive Code Pad"));
    QCOMPARE(m_window->findChild<CsoundHtmlView *>()->objectName(),
             QStringLiteral("csoundHtmlView"));
    // The whole set is compared: DockWidgetFloatable is absent, so the user can close and move the
    // console but not float it.
    QCOMPARE(m_window->console()->features(),
             QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    // Without a stored port there is no remote debugging, and the environment variable must stay
    // unset; remoteDebugging() checks the opposite case.
    QVERIFY(m_window->options()->debugPort == 0);
    QVERIFY(qEnvironmentVariableIsEmpty("QTWEBENGINE_REMOTE_DEBUGGING"));
    // For review: the window as it first appears.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    const QString shot =
        QDir::current().absoluteFilePath(QStringLiteral("tst_tonelith-first-start.png"));
    QVERIFY(m_window->grab().save(shot));
}

// Compares the window's actions with a table of states. The loops run over the actions that exist,
// not over the expected lists, so an action added later is checked too and fails the counts until
// they are raised.
void tst_Tonelith::actionTable()
{
    makeWindow();
    // Direct children only: actions that belong to docks, menus or editors inside the window would
    // otherwise be counted as well.
    const QList<QAction *> own = m_window->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    int withText = 0;
    for (QAction *action : own) {
        if (!action->text().isEmpty())
            ++withText;
        // Two actions work in the window alone. The rest use ApplicationShortcut, so their keys
        // also work while another window of the program, such as a floating dock, is active.
        const bool windowContext = action == m_window->mainActions()->testAudioSetupAct
                                   || action == m_window->mainActions()->parameterModeAct;
        QCOMPARE(action->shortcutContext(),
                 windowContext ? Qt::WindowShortcut : Qt::ApplicationShortcut);
    }
    // The 102 actions with a text are the 82 of keyActions() plus the 20 listed as outside it in
    // shortcutList(), so a new action has to be entered in that test too.
    QCOMPARE(withText, 102);
    QCOMPARE(own.size(), 104); // and the two zoom actions
    // Check states after construction: the creation states, the code pad's Csound mode and
    // the dock toggles following their docks.
    // "HTML View" follows its dock, which starts hidden.
    const QList<QAction *> checked = {
        m_window->mainActions()->showHelpAct,    m_window->mainActions()->showConsoleAct,
        m_window->mainActions()->showOrcAct,     m_window->mainActions()->showScoreAct,
        m_window->mainActions()->showOptionsAct, m_window->mainActions()->scratchPadCsdModeAct};
    // The seven toggles for the sections of a split document. They are disabled while the document
    // shows as one text; the same list is expected enabled once "Split View" is on.
    const QList<QAction *> disabled = {
        m_window->mainActions()->showOrcAct,       m_window->mainActions()->showScoreAct,
        m_window->mainActions()->showOptionsAct,   m_window->mainActions()->showFileBAct,
        m_window->mainActions()->showOtherAct,     m_window->mainActions()->showOtherCsdAct,
        m_window->mainActions()->showWidgetEditAct};
    // An action missing from both lists is expected to be unchecked and enabled. The message
    // carries the action's text, since the loop itself does not tell which one failed.
    for (QAction *action : own) {
        if (action->isCheckable())
            QVERIFY2(action->isChecked() == checked.contains(action), qPrintable(action->text()));
        QVERIFY2(action->isEnabled() == !disabled.contains(action), qPrintable(action->text()));
    }
    // clang-format off
    const QList<std::pair<QAction *, QString>> tips = {
        {m_window->mainActions()->newAct, "Create a new file"},
        // Applying the settings names the run mode.
        {m_window->mainActions()->runAct, "Play (Audio:pa_cb MIDI:portmidi) (UseTonelithOptions ) API SaveWidgets "},
        {m_window->mainActions()->closeTabAct, "Close current tab"},
        {m_window->mainActions()->reportCsoundBugAct, "Report a bug that is caused by the core Csound -  when "
                                       "the same problem occurs also with \"Run in Terminal\""},
        {m_window->mainActions()->showScoreAct, ""},
        {m_window->mainActions()->autoCompleteAct, ""},
    };
    // clang-format on
    for (const auto &[action, tip] : tips)
        QCOMPARE(action->statusTip(), tip);
    // The section toggles follow "Split View".
    m_window->mainActions()->splitViewAct->setChecked(true);
    // Each of the seven must have become enabled by the one toggle, without a document being
    // loaded or a page changed.
    for (QAction *action : disabled)
        QVERIFY(action->isEnabled());
    m_window->mainActions()->splitViewAct->setChecked(false);
    // Closing the console dock unchecks its action.
    m_window->show();
    m_window->console()->close();
    QVERIFY(!m_window->mainActions()->showConsoleAct->isChecked());
}

// Pins which actions can be given a shortcut, and in what order, then shows that a stored shortcut
// wins over the default at the next start.
void tst_Tonelith::shortcutList()
{
    makeWindow();
    // Compared unsorted with keyActions(), so the order counts: a new entry belongs at the same
    // place in both lists.
    const QStringList expected = {"&New",
                                  "&Open...",
                                  "Reload",
                                  "&Save",
                                  "Save &As...",
                                  "Create App...",
                                  "Close current tab",
                                  "Print",
                                  "E&xit",
                                  "View Code &Graph",
                                  "Undo",
                                  "Redo",
                                  "Cu&t",
                                  "&Copy",
                                  "&Paste",
                                  "Duplicate Widgets",
                                  "&Join orc/sco",
                                  "Invalue->Chnget",
                                  "Chnget->Invalue",
                                  "Insert/Update CsLADSPA text",
                                  "Insert/Update Cabbage text",
                                  "&Find and Replace",
                                  "Find again",
                                  "Configuration",
                                  "Widget Edit Mode",
                                  "Run Csound",
                                  "Run in Terminal",
                                  "Stop",
                                  "Pause",
                                  "Stop All",
                                  "Record",
                                  "Render to file",
                                  "Comment/Uncomment",
                                  "Indent",
                                  "Unindent",
                                  "Play Rendered Audiofile",
                                  "Edit Rendered Audiofile",
                                  "Focus Text Editor",
                                  "Show/Raise Widgets Panel",
                                  "Inspector",
                                  "Show/Raise help panel",
                                  "GEN Routines",
                                  "Opcode Overview",
                                  "Show/Raise Console",
                                  "Show/Raise Inspector Panel",
                                  "Show/Raise Code Pad",
                                  "Utilities",
                                  "Show Virtual Keyboard",
                                  "Show Table editor",
                                  "Check Syntax",
                                  "Autocomplete",
                                  "Show/Raise HtmlView",
                                  "Opcode Entry",
                                  "Help Back",
                                  "Help Forward",
                                  "Opcode Entry in External Browser",
                                  "Quick Reference Guide",
                                  "Tonelith Documentation (online)",
                                  "File Information",
                                  "View Fullscreen",
                                  "View Editor Fullscreen",
                                  "View HTML Fullscreen",
                                  "View Help Fullscreen",
                                  "View Widgets Fullscreen",
                                  "Split View",
                                  "MIDI Learn",
                                  "Kill Line",
                                  "Kill to End of Line",
                                  "Goto Line",
                                  "Go Back",
                                  "Evaluate selection",
                                  "Evaluate section",
                                  "Code Pad in Csound Mode",
                                  "Show Orchestra",
                                  "Show Score",
                                  "Show CsOptions",
                                  "Show Embedded files",
                                  "Show Information Text",
                                  "Show Extra Tags",
                                  "Show Widgets Text",
                                  "Show/hide line number area",
                                  "Toggle parameter mode"};
    QStringList texts;
    for (QAction *action : std::as_const(m_window->mainActions()->keyActions()))
        texts.append(action->text());
    QCOMPARE(texts, expected);
    // Gathers the named actions that keyActions() leaves out. An action therefore has to appear in
    // exactly one of the two lists, and one forgotten in both places fails here.
    QStringList outside;
    const QList<QAction *> own = m_window->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    for (QAction *action : own) {
        if (!action->text().isEmpty() && !m_window->mainActions()->keyActions().contains(action))
            outside.append(action->text());
    }
    // Both sides are sorted, because the order in which findChildren() returns the actions is no
    // part of what is checked here.
    outside.sort();
    QStringList expectedOutside = {"Export without widgets",
                                   "Insert MidiControl instrument",
                                   "Export widgets to QML",
                                   "Keyboard Shortcuts",
                                   "Test Audio Setup",
                                   "Help Panel",
                                   "Csound Manual",
                                   "Csound Manual Online",
                                   "Download Csound Manual",
                                   "Opcode Quick Reference",
                                   "Output Console",
                                   "HTML View",
                                   "Widgets",
                                   "CodePad",
                                   "&About Tonelith",
                                   "Donate to Tonelith",
                                   "Reset Preferences",
                                   "Report a Tonelith Bug",
                                   "Report a Csound Bug",
                                   "Open Examples Folder"};
    expectedOutside.sort();
    QCOMPARE(outside, expectedOutside);
    // Defaults, and a stored shortcut replaces one.
    QCOMPARE(m_window->mainActions()->newAct->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QCOMPARE(m_window->mainActions()->runAct->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    QVERIFY(m_window->mainActions()->createAppAct->shortcut().isEmpty());
    // The first window has to be gone before the store is changed: a window writes settings when
    // it is destroyed, and it reads them when it is made.
    destroyWindow();
    QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
    QHash<QString, QVariant> stored;
    // The key is the action's visible text, so a renamed action no longer finds the shortcut
    // stored under its old text.
    stored.insert(QStringLiteral("Run Csound"), QStringLiteral("F9"));
    settings.setValue(QStringLiteral("GUI/shortcuts"), stored);
    settings.sync();
    makeWindow();
    QCOMPARE(m_window->mainActions()->runAct->shortcut(), QKeySequence(Qt::Key_F9));
    // The stored table holds one entry. An action without an entry keeps its default instead of
    // losing its shortcut.
    QCOMPARE(m_window->mainActions()->newAct->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
}

// Walks over the actions that name an icon file, checks that the file can be drawn from both icon
// sets, and compares the icon shown with the one from the light set.
void tst_Tonelith::themeIcons()
{
    // A stored dark theme does not change the icons of the action table.
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
        .setValue(QStringLiteral("GUI/theme"), QStringLiteral("breeze-dark"));
    makeWindow();
    int count = 0;
    const QList<QAction *> own = m_window->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    for (QAction *action : own) {
        // The property holds a bare file name such as "media-stop.png", without folder or icon
        // set. Actions without it have no themed icon and are passed over.
        const QString file = action->property("iconFile").toString();
        if (file.isEmpty())
            continue;
        ++count;
        // A name has to exist in both sets, since the theme can change while the name stays the
        // same.
        for (const QString &set : {QStringLiteral("breeze"), QStringLiteral("breeze-dark")}) {
            const QString path = QStringLiteral(":/themes/%1/%2").arg(set, file);
            QVERIFY2(QFile::exists(path), qPrintable(path));
            // A file can exist and still give no picture, for example when its data cannot be
            // decoded, so it is drawn once as well.
            QVERIFY2(!QIcon(path).pixmap(16, 16).isNull(), qPrintable(path));
        }
        // Drawn from the light set, whatever the store says: the settings are read later.
        const QImage shown = action->icon().pixmap(16, 16).toImage();
        QCOMPARE(shown, QIcon(QStringLiteral(":/themes/breeze/") + file).pixmap(16, 16).toImage());
    }
    // Without this count the test would pass even if no action had the property, because the loop
    // skips those without it.
    QCOMPARE(count, 30);
    // The loop shows that an action and its property agree, but not that the property names the
    // intended file. These two are therefore pinned by name.
    QCOMPARE(m_window->mainActions()->stopAllAct->property("iconFile"),
             QVariant(QStringLiteral("media-stop.png")));
    QCOMPARE(m_window->mainActions()->checkSyntaxAct->property("iconFile"),
             QVariant(QStringLiteral("scratchpad.png")));
    QVERIFY(QFile::exists(QStringLiteral(":/images/html5.png")));
    // The icon prefix came from the record's default, before the settings were read.
    const QIcon runIcon(QStringLiteral(":/themes/breeze/media-play.png"));
    QCOMPARE(m_window->mainActions()->runAct->icon().pixmap(16, 16).toImage(),
             runIcon.pixmap(16, 16).toImage());
}

// Compares the menus and toolbars entry by entry, then fills the menus that depend on options and
// folders a second time with known contents.
void tst_Tonelith::menus()
{
    makeWindow();
    QStringList titles;
    const QList<QAction *> bar = m_window->menuBar()->actions();
    for (QAction *action : bar)
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // The parentheses around the braced list are needed: without them the preprocessor would take
    // the commas in it as further arguments of QCOMPARE.
    QCOMPARE(titles, (QStringList{"File", "Edit", "Control", "View", "Tools", "Examples",
                                  "Favorites", "-", "Help"}));
    QCOMPARE(menuTexts(m_window->mainActions()->fileMenu),
             (QStringList{"&New", "&Open...", "&Save", "Save &As...", "Export without widgets",
                          "Export widgets to QML", "Reload", "Close current tab", "Print",
                          "File Information", "-", "Recent files", "Templates", "-", "E&xit"}));
    QCOMPARE(menuTexts(m_window->mainActions()->editMenu),
             (QStringList{"Undo",
                          "Redo",
                          "-",
                          "Cu&t",
                          "&Copy",
                          "&Paste",
                          "Autocomplete",
                          "Evaluate selection",
                          "Evaluate section",
                          "Code Pad in Csound Mode",
                          "-",
                          "&Find and Replace",
                          "Find again",
                          "Goto Line",
                          "-",
                          "Comment/Uncomment",
                          "Indent",
                          "Unindent",
                          "Show/hide line number area",
                          "Toggle parameter mode",
                          "-",
                          "&Join orc/sco",
                          "Invalue->Chnget",
                          "Chnget->Invalue",
                          "Insert MidiControl instrument",
                          "Insert/Update Cabbage text",
                          "-",
                          "Widget Edit Mode",
                          "-",
                          "Configuration",
                          "Keyboard Shortcuts"}));
    QCOMPARE(menuTexts(m_window->mainActions()->controlMenu),
             (QStringList{"Run Csound", "Run in Terminal", "Pause", "Render to file", "Record",
                          "Stop", "Stop All", "-", "Edit Rendered Audiofile",
                          "Play Rendered Audiofile", "Check Syntax", "-", "Test Audio Setup"}));
    QCOMPARE(menuTexts(m_window->mainActions()->viewMenu), (QStringList{"Focus Text Editor",
                                                                        "Widgets",
                                                                        "Help Panel",
                                                                        "Output Console",
                                                                        "View Code &Graph",
                                                                        "Inspector",
                                                                        "CodePad",
                                                                        "HTML View",
                                                                        "Utilities",
                                                                        "MIDI Learn",
                                                                        "Show Virtual Keyboard",
                                                                        "Show Table editor",
                                                                        "-",
                                                                        "View Fullscreen",
                                                                        "View Editor Fullscreen",
                                                                        "View HTML Fullscreen",
                                                                        "View Help Fullscreen",
                                                                        "View Widgets Fullscreen",
                                                                        "-",
                                                                        "Split View",
                                                                        "-",
                                                                        "Show Orchestra",
                                                                        "Show Score",
                                                                        "Show CsOptions",
                                                                        "Show Embedded files",
                                                                        "Show Information Text",
                                                                        "Show Extra Tags",
                                                                        "Show Widgets Text"}));
    QCOMPARE(menuTexts(m_window->mainActions()->toolsMenu),
             (QStringList{"Utilities", "View Code &Graph", "-", "Create App..."}));
    QCOMPARE(menuTexts(m_window->mainActions()->helpMenu),
             (QStringList{"Tonelith Documentation (online)", "Opcode Entry",
                          "Opcode Entry in External Browser", "-", "Csound Manual",
                          "Csound Manual Online", "Download Csound Manual", "Opcode Overview",
                          "GEN Routines", "Opcode Quick Reference", "-", "Reset Preferences", "-",
                          "Report a Tonelith Bug", "Report a Csound Bug", "-", "&About Tonelith"}));
    QStringList control;
    for (QAction *action : m_window->mainActions()->controlToolBar->actions())
        control.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(control, (QStringList{"Run Csound", "Pause", "Stop", "Record", "-", "Run in Terminal",
                                   "Render to file", "Configuration"}));
    // Separators are not translated here, so one in this toolbar would show up as an empty string
    // and fail the comparison.
    QStringList panels;
    for (QAction *action : m_window->mainActions()->panelToolBar->actions())
        panels.append(action->text());
    QCOMPARE(panels, (QStringList{"HTML View", "Widgets", "Help Panel", "Output Console",
                                  "Inspector", "Show Virtual Keyboard", "Utilities"}));
    // Recent files: the list's entries in order, empty ones skipped.
    m_window->setRecentFileNames({"/a/one.csd", "", "/b/two.orc"});
    // The menu is not rebuilt by setting the names or an option; fillFileMenu() reads both when it
    // is called.
    m_window->fillFileMenu();
    QCOMPARE(menuTexts(m_window->mainActions()->recentMenu),
             (QStringList{"/a/one.csd", "/b/two.orc"}));
    // The path stands in the action's data as well as in its text. Of the three names set above
    // two entries remain, and the empty one leaves no gap.
    QCOMPARE(m_window->mainActions()->recentMenu->actions().first()->data().toString(),
             QStringLiteral("/a/one.csd"));
    // Templates: .csd and .html files of the template folder, by name ignoring case.
    QTemporaryDir templates;
    for (const char *name : {"b.csd", "A.html", "c.txt", "d.orc"})
        QVERIFY(writeFile(templates.filePath(name), "x"));
    // Of the four files written, c.txt and d.orc drop out because of their suffixes. The option is
    // set directly, so the menu must be filled again to see the folder.
    m_window->options()->templateDir = templates.path();
    m_window->fillFileMenu();
    QCOMPARE(menuTexts(m_window->mainActions()->templateMenu), (QStringList{"A.html", "b.csd"}));
}

// Without a folder the menu holds a single hint on where to set one; with a folder it lists that
// folder's contents.
void tst_Tonelith::favouritesEmpty()
{
    makeWindow();
    QCOMPARE(menuTexts(m_window->mainActions()->favoriteMenu),
             QStringList{"Set the Favourites folder in the Configuration window (Environment)"});
    QTemporaryDir favourites;
    QVERIFY(QDir(favourites.path()).mkdir("sub"));
    QVERIFY(writeFile(favourites.filePath("x.csd"), "x"));
    QVERIFY(writeFile(favourites.filePath("sub/y.csd"), "y"));
    // The folder holds x.csd and sub/y.csd. The subfolder appears as one entry, and y.csd must not
    // turn up beside it at the top level.
    m_window->options()->favoriteDir = favourites.path();
    m_window->fillFavoriteMenu();
    QCOMPARE(menuTexts(m_window->mainActions()->favoriteMenu), (QStringList{"sub", "x.csd"}));
}

// Reads a document with mixed line ends through readDocumentFile() and compares it with a second
// fixture that holds the expected text. Line ends are unified in the text around the embedded
// blocks but kept inside them.
void tst_Tonelith::readDocumentFileKeepsBlocks()
{
    QByteArray bytes = readFile(fixture(QStringLiteral("app/lineends.csd")));
    // An empty array would mean that the fixture was not found, and the comparisons below would
    // then fail for a misleading reason.
    QVERIFY(!bytes.isEmpty());
    // QBuffer works on the array by pointer, so the bytes have to stay alive and unchanged while
    // the text is read.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const QString text = readDocumentFile(&buffer);
    const QString expected =
        QString::fromUtf8(readFile(fixture(QStringLiteral("app/lineends-read.txt"))));
    QCOMPARE(text, expected);
    // Outside the blocks no "\r" is left, inside every one stays.
    QCOMPARE(text.count(QLatin1Char('\r')), 7);
}

// Load a file with mixed line ends and embedded files, export it without widgets and compare
// the bytes written.
void tst_Tonelith::loadSaveBytes()
{
    sharedWindow();
    const QString path = m_dir.filePath("lineends.csd");
    // QFile::copy() does not overwrite, so a copy left in the directory would make it fail. The
    // result of remove() is ignored because normally there is nothing to remove.
    QFile::remove(path);
    QVERIFY(QFile::copy(fixture(QStringLiteral("app/lineends.csd")), path));
    // loadFile() returns the tab's index, or -1 for a file it cannot read.
    QVERIFY(m_window->loadFile(path, false) >= 0);
    QCOMPARE(current()->getFileName(), path);
    QVERIFY(!current()->isModified());
    const QString out = m_dir.filePath("lineends-out.csd");
    QVERIFY(m_window->saveFile(out, false));
    // The expected bytes are a fixture of their own and not the input: saving may settle the line
    // ends, but it has to do so in exactly this way.
    QCOMPARE(readFile(out), readFile(fixture(QStringLiteral("app/lineends-saved.csd"))));
    // Saving under another name moves the document to that name. The new path also goes to the
    // front of the recent files, and its folder becomes the last used one, stored with a closing
    // slash.
    QCOMPARE(current()->getFileName(), out);
    QVERIFY(m_window->recentFileNames().startsWith(out));
    QCOMPARE(m_window->lastUsedDirectory(), m_dir.path() + QLatin1Char('/'));
}

// Opened, saved and opened again, three times: no character is lost, the file keeps its
// encoding, and every save after the first writes the same bytes.
void tst_Tonelith::roundTrip_data()
{
    // Each row names a fixture, a piece of text that has to survive, and the encoding and
    // byte-order mark that the saved file must still have. Rows may share a fixture and look for
    // different texts in it.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("kept"); // text every save holds, in the file's encoding
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<int>("blankLines"); // empty lines every save holds (-1: not counted)
    // Inside a QTextDocument U+2029, U+FDD0 and U+FDD1 stand for a paragraph end and the bounds of
    // a frame, so as ordinary characters of a file they could come out as line ends. roundTrip()
    // compares after restoreCharacters(), with the characters themselves in the expected text.
    QTest::newRow("separators")
        << "separators.csd"
        << QString::fromUtf8("para\u2029graph \uFDD0 frame \uFDD1 end, kept: \u00A0 \u2028 "
                             "\uFEFF \u0085 \U0001F3B5 e\u0301\n")
        << int(FileEncoding::Utf8) << false << -1;
    // In Latin-1 the "é" of "café" is one byte with the high bit set, followed here by a blank.
    // That is no valid UTF-8, so the file cannot pass for UTF-8.
    QTest::newRow("latin-1") << "latin1.csd" << QString::fromUtf8("; café à la crème, ° ü\n")
                             << int(FileEncoding::Latin1) << false << -1;
    // The euro sign, the curly quotes and the dash lie between 0x80 and 0x9F in Windows-1252,
    // where Latin-1 has control characters. They tell the two encodings apart.
    QTest::newRow("windows-1252") << "windows1252.csd"
                                  << QString::fromUtf8("; € “quoted” – naïve\n")
                                  << int(FileEncoding::Windows1252) << false << -1;
    QTest::newRow("byte-order mark")
        << "bom.csd" << QString::fromUtf8("mark é\n") << int(FileEncoding::Utf8) << true << -1;
    QTest::newRow("unreadable panel")
        << "unreadable-panel.csd" << QStringLiteral("<objectName>k</objectName>\n</bsbPanel>\n")
        << int(FileEncoding::Utf8) << false << -1;
    QTest::newRow("two app sections")
        << "two-csapp.csd" << QStringLiteral("<appName>second</appName>") << int(FileEncoding::Utf8)
        << false << -1;
    QTest::newRow("two presets blocks") << "two-presets.csd" << QStringLiteral("name=\"two\"")
                                        << int(FileEncoding::Utf8) << false << -1;
    QTest::newRow("CR LF and embedded files")
        << "crlf-fileb.csd" << QStringLiteral("<CsFileB filename=\"b.txt\">\nZGVm\n</CsFileB>\n")
        << int(FileEncoding::Utf8) << false << -1;
    // A file may start with the bytes EF BB BF and still hold bytes that are not UTF-8 further on.
    // It is then read as Latin-1 throughout, and the three bytes are ordinary characters, U+00EF,
    // U+00BB and U+00BF. That is why byteOrderMark is false here.
    QTest::newRow("byte-order mark, Latin-1 bytes")
        << "bom-latin1.csd" << QString::fromUtf8("\u00EF\u00BB\u00BF<CsoundSynthesizer>")
        << int(FileEncoding::Latin1) << false << -1;
    QTest::newRow("byte-order mark, Latin-1 text")
        << "bom-latin1.csd" << QString::fromUtf8("; café naïve\n") << int(FileEncoding::Latin1)
        << false << -1;
    // U+10FDD0 and U+10FDD1 are private-use characters whose low 16 bits equal U+FDD0 and U+FDD1.
    // They have to come back as themselves and must not be taken for the characters of the first
    // row.
    QTest::newRow("plane-16 private use")
        << "plane16.csd"
        << QString::fromUtf8("; private \U0010F029 \U0010FDD0 \U0010FDD1 \U0010FFFD end\n")
        << int(FileEncoding::Utf8) << false << -1;
    // The mark at the start of the file is one thing, U+FEFF in the text another. The expected
    // text begins with a line feed, which ties the character to the start of a line, and its
    // second line begins with two of them.
    QTest::newRow("U+FEFF at line starts, byte-order mark")
        << "feff-lines-bom.csd"
        << QString::fromUtf8(
               "\n\uFEFF; starts with a zero-width no-break space\n\uFEFF\uFEFF; two\n")
        << int(FileEncoding::Utf8) << true << -1;
    QTest::newRow("U+FEFF at line starts")
        << "feff-lines.csd"
        << QString::fromUtf8(
               "\n\uFEFF; starts with a zero-width no-break space\n\uFEFF\uFEFF; two\n")
        << int(FileEncoding::Utf8) << false << -1;
    // A lone CR ends a line, and so does CR LF. CR CR LF is thus two line ends with one empty line
    // between them, which is the 1 in the last column.
    QTest::newRow("CR before CR LF") << "cr-crlf.csd" << QStringLiteral("; one\n\n; three\n")
                                     << int(FileEncoding::Utf8) << false << 1;
    QTest::newRow("CR LF, blank lines after an embedded file")
        << "crlf-fileb-blank.csd"
        << QStringLiteral("<CsFileB filename=\"a.txt\">\nYWJj\n</CsFileB>\n")
        << int(FileEncoding::Utf8) << false << 2;
    QTest::newRow("CR LF, blank lines after an embedded file on one line")
        << "crlf-fileb-line.csd" << QStringLiteral("<CsFileB filename=\"a.txt\">")
        << int(FileEncoding::Utf8) << false << 2;
    // XML readers may drop text that consists of blanks alone. The three blanks of this label, and
    // the two in each of the next two rows, have to be in the file after every save.
    QTest::newRow("label of blanks") << "panel-texts.csd" << QStringLiteral("<label>   </label>")
                                     << int(FileEncoding::Utf8) << false << -1;
    QTest::newRow("display of blanks") << "panel-texts.csd" << QStringLiteral("<label>  </label>")
                                       << int(FileEncoding::Utf8) << false << -1;
    QTest::newRow("button of blanks") << "panel-texts.csd" << QStringLiteral("<text>  </text>")
                                      << int(FileEncoding::Utf8) << false << -1;
    QTest::newRow("line edit without background")
        << "panel-texts.csd" << QStringLiteral("<bgcolor mode=\"nobackground\">")
        << int(FileEncoding::Utf8) << false << -1;
    // An XML reader turns a literal line feed or tab in an attribute into a blank. Written as
    // &#10; and &#9; they survive being read again.
    QTest::newRow("preset name with a line feed and a tab")
        << "panel-texts.csd" << QStringLiteral("name=\"two&#10;lines&#9;tab\"")
        << int(FileEncoding::Utf8) << false << -1;
    // A literal carriage return in XML text is read as a line feed, so it has to be written as
    // &#13; to come back unchanged.
    QTest::newRow("preset text with a carriage return")
        << "panel-texts.csd" << QStringLiteral(">a&#13;b</value>") << int(FileEncoding::Utf8)
        << false << -1;
    QTest::newRow("deeply nested unknown element")
        << "panel-deep.csd" << QStringLiteral("<deep0><deep1>x</deep1></deep0>")
        << int(FileEncoding::Utf8) << false << -1;
    QTest::newRow("score f1") << "score-f1.csd" << QStringLiteral("\nf1 0 1024 10 1\n\ni 1 0")
                              << int(FileEncoding::Utf8) << false << -1;
    // The bare ampersand makes the section unreadable as XML. It still has to be saved as it
    // stands, with its indentation and without escaping the ampersand.
    QTest::newRow("application section that is not well-formed")
        << "csapp-unreadable.csd"
        << QStringLiteral("<CsApp>\n    <appName>Duo</appName>\n    <author>Tom & Jerry</author>\n"
                          "</CsApp>\n")
        << int(FileEncoding::Utf8) << false << -1;
}

// Loads a copy of the fixture, saves it onto itself and closes it, three times over, so each round
// starts from the bytes the round before has written.
void tst_Tonelith::roundTrip()
{
    QFETCH(QString, fixture);
    QFETCH(QString, kept);
    QFETCH(int, encoding);
    QFETCH(bool, byteOrderMark);
    QFETCH(int, blankLines);
    sharedWindow();
    const QString path = m_dir.filePath(QStringLiteral("round-trip-") + fixture);
    QFile::remove(path);
    // The leading :: is needed: the QFETCH above declares a local variable named fixture, which
    // hides the function of that name.
    QVERIFY(QFile::copy(::fixture(QStringLiteral("roundtrip/") + fixture), path));
    const QString original = FileEncoding::restoreCharacters(
        FileEncoding(FileEncoding::Kind(encoding), byteOrderMark).decode(readFile(path)));
    // Looks for the text in the fixture first; otherwise a wrong row would look like a loss during
    // saving. The expected texts use line feeds, so CR LF is replaced before the lone CR: in the
    // other order each CR LF would become two line feeds.
    QVERIFY2(QString(original)
                 .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                 .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                 .contains(kept),
             "the fixture holds the text");
    QList<QByteArray> saves;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(m_window->loadFile(path, false) >= 0);
        QVERIFY(!current()->isModified());
        QVERIFY(m_window->saveFile(path, true));
        const QByteArray bytes = readFile(path);
        saves.append(bytes);
        // The encoding is detected anew from the saved bytes, as the next load has to do, and both
        // the kind and the byte-order mark must match the row.
        QCOMPARE(FileEncoding::detect(bytes),
                 FileEncoding(FileEncoding::Kind(encoding), byteOrderMark));
        const QString text =
            FileEncoding::restoreCharacters(FileEncoding::detect(bytes).decode(bytes));
        QVERIFY2(text.contains(kept), bytes.constData());
        // For "; one\n\n; three\n" the last line feed is cut off and the rest splits into "; one",
        // an empty string and "; three", which counts as 1. With the last line feed left in,
        // split() would add an empty string at the end and the count would be 2.
        if (blankLines >= 0) // the last line end closes the last line: no empty line after it
            QCOMPARE(text.chopped(1).split(QLatin1Char('\n')).count(QString()), blankLines);
        // Nothing taken out of the text leaves an empty line behind.
        QVERIFY2(!text.contains(QLatin1String("<CsoundSynthesizer>\n\n")), bytes.constData());
        // -1 stands for the current tab. The tab has to go before the next round: loadFile() would
        // otherwise find the file already open and return its tab without reading the saved bytes.
        m_window->deleteTab(-1);
    }
    // The first save is compared with the later ones and not with the fixture, since it may change
    // the form of the file once. From then on nothing may move.
    QCOMPARE(saves[1], saves[0]);
    QCOMPARE(saves[2], saves[1]);
}

// Showing a document in the split view and back changes nothing: the same text, byte for
// byte, and the document stays unmodified.
void tst_Tonelith::splitViewKeepsText()
{
    sharedWindow();
    const QString path = m_dir.filePath("split-view.csd");
    QFile::remove(path);
    QVERIFY(QFile::copy(fixture(QStringLiteral("roundtrip/score-f1.csd")), path));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    const QString before = current()->getView()->getFullText();
    // Makes sure that the score holds a blank line and a comment, the places where text put
    // together again from its sections could gain or lose a line end.
    QVERIFY(before.contains(QLatin1String("\nf1 0 1024 10 1\n\ni 1 0 0.01\n;  comment\n")));
    m_window->splitView(true);
    QVERIFY(current()->getView()->isSplitView());
    // The full text is asked for while the sections are shown separately, so it has to be put
    // together without a difference, not just restored on the way back.
    QCOMPARE(current()->getView()->getFullText(), before);
    m_window->splitView(false);
    QCOMPARE(current()->getView()->getFullText(), before);
    QVERIFY(!current()->isModified());
    // The document's flag and the window's mark are checked apart, since showing the sections sets
    // text in editors and could touch either one.
    QVERIFY(!m_window->isWindowModified());
}

// A document of one 1 MB line without blanks opens, is laid out past the line, saves whole and
// closes (bench_longline prints the times, for 5 MB too).
void tst_Tonelith::longSingleLine()
{
    makeWindow();
    QByteArray bytes = "<CsoundSynthesizer>\n<CsInstruments>\n;";
    // 8 characters times 131072 give 1048576, all on one line, which the semicolon before them
    // makes a comment.
    bytes += QByteArray("abcdefgh").repeated(1024 * 1024 / 8);
    bytes += "\n</CsInstruments>\n<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n";
    const QString path = m_dir.filePath("long-line.csd");
    QVERIFY(writeFile(path, bytes));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The count is taken before the load and used again after the tab is closed, so the test does
    // not depend on how many tabs a start opens.
    const int tabs = m_window->documents().size();
    QVERIFY(m_window->loadFile(path, false) >= 0);
    QCOMPARE(m_window->documents().size(), tabs + 1);
    QCoreApplication::processEvents();
    current()->getView()->jumpToLine(4, false); // past the long line: laid out
    QCoreApplication::processEvents();
    // With false no widget sections are added, so the file must equal the bytes it was loaded
    // from.
    QVERIFY(m_window->saveFile(path, false));
    m_window->deleteTab(-1);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->documents().size(), tabs);
    QCOMPARE(readFile(path), bytes);
}

// Loading a file that is already open must switch to its tab and open nothing new; two calls that
// open no tab at all follow.
void tst_Tonelith::loadAlreadyOpen()
{
    sharedWindow();
    const QString path = m_dir.filePath("open-twice.csd");
    QVERIFY(writeFile(path, beepText));
    const int index = m_window->loadFile(path, false);
    QVERIFY(index >= 0);
    // Makes another tab current, so that the next load has to switch back to the first one. The
    // three documents are the untitled one, the file and this new one.
    m_window->newFile();
    QCOMPARE(m_window->loadFile(path, false), index);
    QCOMPARE(m_window->documents().size(), 3);
    QCOMPARE(m_window->currentIndex(), index);
    QCOMPARE(m_window->tabs()->currentIndex(), index);
    // A name in other letter case is another file, and a missing file gives the read box.
    QCOMPARE(m_window->loadFile(m_dir.filePath("Open-Twice.csd"), false), -1);
    // The failed load returned -1 and left a warning whose text names the file as it was asked
    // for, not the open file with the similar name.
    QCOMPARE(m_prompts.last().title, QStringLiteral("Tonelith"));
    QVERIFY(m_prompts.last().text.startsWith(
        QStringLiteral("Cannot read file %1:\n").arg(m_dir.filePath("Open-Twice.csd"))));
    // A PDF goes to the viewer and opens no tab.
    m_window->options()->pdfviewer = QStringLiteral("/bin/true");
    // manual.pdf was not created, and the viewer /bin/true ignores its argument and ends at once.
    // The 0 returned here is not the index of a new tab: the count stays at 3.
    QCOMPARE(m_window->loadFile(m_dir.filePath("manual.pdf"), false), 0);
    QCOMPARE(m_window->documents().size(), 3);
}

// The answer takes the place of the file dialog, and the recorded request shows what the dialog
// would have been given.
void tst_Tonelith::openDialog()
{
    sharedWindow();
    const QString a = m_dir.filePath("dialog-a.csd");
    const QString b = m_dir.filePath("dialog-b.sco");
    QVERIFY(writeFile(a, beepText));
    QVERIFY(writeFile(b, "i 1 0 1\n"));
    m_window->setLastUsedDirectory(m_dir.path() + QLatin1Char('/'));
    // One answer that holds a list of three names. The empty one in the middle is passed over and
    // must not end the loop, or the second file would stay closed.
    m_answers = {QStringList{a, QString(), b}};
    m_window->open();
    // The request for the file names is the first one recorded; loading the files comes after it.
    QCOMPARE(m_prompts.first().kind, PromptRequest::OpenFiles);
    QCOMPARE(m_prompts.first().title, QStringLiteral("Open File"));
    // For a file dialog the request's text is the place where it starts, here the last used folder
    // set above.
    QCOMPARE(m_prompts.first().text, m_dir.path() + QLatin1Char('/'));
    QVERIFY(m_prompts.first().filter.startsWith(
        QLatin1String("Known Files (*.csd *.orc *.sco *.py *.inc *.udo *.html);;")));
    QCOMPARE(m_window->documents().size(), 3);
    QCOMPARE(m_window->documents()[1]->getFileName(), a);
    QCOMPARE(m_window->documents()[2]->getFileName(), b);
}

// Covers the states of a document without a file: its label, its title, and Save turning into Save
// As.
void tst_Tonelith::newFileAndTitle()
{
    sharedWindow();
    m_window->newFile();
    QCOMPARE(m_window->documents().size(), 2);
    QCOMPARE(m_window->currentIndex(), 1);
    QCOMPARE(m_window->tabs()->tabText(1), QStringLiteral("untitled.csd"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("untitled.csd[*] - Tonelith"));
    QVERIFY(current()->getFileName().isEmpty());
    QVERIFY(!m_window->isWindowModified());
    // Saving an unnamed document asks for a name; a cancelled dialog saves nothing.
    QVERIFY(!m_window->save());
    // With no answer queued a prompt counts as cancelled, which is why save() returned false.
    QCOMPARE(m_prompts.last().kind, PromptRequest::SaveFile);
    QCOMPARE(m_prompts.last().title, QStringLiteral("Save File As"));
    // Sets the name without touching the disk, so the path need not exist. The title and the tab
    // show the file name without its folder.
    m_window->setCurrentFile(QStringLiteral("/x/y/name.orc"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("name.orc[*] - Tonelith"));
    QCOMPARE(m_window->tabs()->tabText(1), QStringLiteral("name.orc"));
}

// Typing sets the window's modified mark and the tab's modified icon, saving clears both;
// switching tabs shows each document's own state.
void tst_Tonelith::modifiedMark()
{
    // The document gets its mark from real key events, so the way from the editor through the page
    // to the window and the tab is covered, and not just setModified().
    sharedWindow();
    const QString path = m_dir.filePath("mark.csd");
    QVERIFY(writeFile(path, beepText));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    const int index = m_window->currentIndex();
    QVERIFY(!m_window->isWindowModified());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The document just opened has the keyboard (the click into its text changes nothing).
    current()->getView()->setFocus();
    // The focus arrives later, through the event loop, and lands on an editor inside the view, not
    // on the view itself. Hence the wait and the isAncestorOf().
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget()
                                 && current()->getView()->isAncestorOf(QApplication::focusWidget()),
                             waitLimitMs);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("; typed"));
    QVERIFY(current()->isModified());
    QVERIFY(m_window->isWindowModified());
    // QIcon has no comparison, so the icons are drawn at the same size and compared as images.
    const QImage modified = m_window->modifiedIcon().pixmap(16, 16).toImage();
    QCOMPARE(m_window->tabs()->tabIcon(index).pixmap(16, 16).toImage(), modified);
    // For review: the title and the tab carry the mark.
    QVERIFY(m_window->grab().save(
        QDir::current().absoluteFilePath(QStringLiteral("tst_tonelith-modified.png"))));
    // The new document is unmodified: the window loses its mark while the tab of the edited
    // document keeps its icon. Switching back brings the window's mark back.
    m_window->newFile();
    QVERIFY(!m_window->isWindowModified());
    QCOMPARE(m_window->tabs()->tabIcon(index).pixmap(16, 16).toImage(), modified);
    m_window->tabs()->setCurrentIndex(index);
    QVERIFY(m_window->isWindowModified());
    QVERIFY(m_window->save());
    QVERIFY(!m_window->isWindowModified());
    QVERIFY(m_window->tabs()->tabIcon(index).isNull());
    QVERIFY(readFile(path).contains("; typed"));
}

// After a check of a correct file the run controls are idle and the console says so.
void tst_Tonelith::checkSyntaxEndsIdle()
{
    // The check runs to its end inside the call, so the idle state is tested straight after it,
    // without waiting.
    sharedWindow();
    const QString path = m_dir.filePath("check.csd");
    QVERIFY(writeFile(path, beepText));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    m_window->checkSyntaxMenuAction();
    QVERIFY(!m_window->mainActions()->runAct->isChecked());
    QVERIFY(m_window->tabs()->tabIcon(m_window->currentIndex()).isNull());
    QVERIFY(!current()->isRunning());
    // The flag lives in the window's options, which ordinary runs use too. Left set, it would
    // carry over into the next run.
    QVERIFY(!m_window->options()->syntaxCheckOnly);
    QVERIFY2(
        current()->getConsole()->toPlainText().contains(QLatin1String("the syntax is correct")),
        qPrintable(current()->getConsole()->toPlainText()));
}

// A missing file on the command line gets the message box a later open gets.
void tst_Tonelith::missingCommandLineFile()
{
    const QString missing = m_dir.filePath("not-there.csd");
    makeWindow({missing});
    // Comes before m_prompts.last(), which must not be called on an empty list.
    QVERIFY(!m_prompts.isEmpty());
    QCOMPARE(m_prompts.last().kind, PromptRequest::Warning);
    QVERIFY(
        m_prompts.last().text.startsWith(QStringLiteral("Cannot read file %1:\n").arg(missing)));
    // The failed file leaves no tab behind, and the window still gets its one untitled document.
    QCOMPARE(m_window->documents().size(), 1);
    QVERIFY(current()->getFileName().isEmpty());
    // One name for a new document, and the HTML action agrees with its hidden dock.
    QCOMPARE(m_window->tabs()->tabText(0), QStringLiteral("untitled.csd"));
    QVERIFY(m_window->findChild<CsoundHtmlView *>()->isHidden());
    QVERIFY(!m_window->mainActions()->showHtml5Act->isChecked());
}

// Each row describes the files in a folder, the one that is loaded, and what must follow in the
// tabs, on disk and in the prompts. An empty name in "written" means that no joined file is
// expected.
void tst_Tonelith::join_data()
{
    QTest::addColumn<bool>("autoJoin");
    QTest::addColumn<QString>("folder");      // inside the temporary directory
    QTest::addColumn<QStringList>("present"); // files written before the load
    QTest::addColumn<QString>("load");
    QTest::addColumn<QStringList>("tabs"); // tab texts afterwards (after the first tab)
    QTest::addColumn<QString>("written");  // the joined file expected on disk, or ""
    QTest::addColumn<bool>("saveAsAsked");
    // clang-format off
    QTest::addRow("orc with sco")       << true  << "j1" << QStringList{"x.orc", "x.sco"} << "x.orc"
                                        << QStringList{"x.csd"} << "x.csd" << false;
    // Either half of the pair finds the other: loading the .sco gives the same result as loading
    // the .orc.
    QTest::addRow("sco with orc")       << true  << "j2" << QStringList{"x.orc", "x.sco"} << "x.sco"
                                        << QStringList{"x.csd"} << "x.csd" << false;
    // The existing x.csd must not be overwritten without asking. The joined text goes into an
    // untitled tab and Save As is asked instead.
    QTest::addRow("csd exists")         << true  << "j3" << QStringList{"x.orc", "x.sco", "x.csd"}
                                        << "x.orc" << QStringList{"untitled.csd"} << "" << true;
    // With joining switched off the companion is opened all the same, in a tab of its own, with
    // the orchestra before the score.
    QTest::addRow("auto join off")      << false << "j4" << QStringList{"x.orc", "x.sco"} << "x.orc"
                                        << QStringList{"x.orc", "x.sco"} << "" << false;
    // The folder's name contains ".orc". Replacing that text anywhere in the path would lead to a
    // folder "my.sco.d" or "my.csd.d" that does not exist.
    QTest::addRow("dotted directory")   << true  << "my.orc.d" << QStringList{"x.orc", "x.sco"}
                                        << "x.orc" << QStringList{"x.csd"} << "x.csd" << false;
    // An orchestra without a score beside it opens as it is, and nothing is written.
    QTest::addRow("no companion")       << true  << "j6" << QStringList{"x.orc"} << "x.orc"
                                        << QStringList{"x.orc"} << "" << false;
    // clang-format on
}

// Writes the row's files into a fresh folder, loads one of them and compares the tabs, the prompts
// and, where files were joined, the bytes on disk and the text in the editor.
void tst_Tonelith::join()
{
    QFETCH(bool, autoJoin);
    QFETCH(QString, folder);
    QFETCH(QStringList, present);
    QFETCH(QString, load);
    QFETCH(QStringList, tabs);
    QFETCH(QString, written);
    QFETCH(bool, saveAsAsked);
    sharedWindow();
    // Set before the load, because joining happens as part of loadFile().
    m_window->options()->autoJoin = autoJoin;
    // A folder for each row: the rows use the same file names, and an x.csd left by one row would
    // change the result of the next.
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkdir(folder));
    const QString dir = base.filePath(folder);
    const QByteArray orc = "instr 1\nendin\n";
    // The score has a CR LF and no line end after its last line. In the joined file both lines end
    // in a single line feed.
    const QByteArray sco = "i 1 0 1\r\ne";
    for (const QString &name : present) {
        QVERIFY(writeFile(dir + "/" + name, name.endsWith(".orc")   ? orc
                                            : name.endsWith(".sco") ? sco
                                                                    : "old"));
    }
    QVERIFY(m_window->loadFile(dir + "/" + load, false) >= 0);
    QStringList texts;
    // Starts at 1, since tab 0 is the untitled document of the shared window.
    for (int i = 1; i < m_window->tabs()->count(); ++i)
        texts.append(m_window->tabs()->tabText(i));
    QCOMPARE(texts, tabs);
    bool asked = false;
    // Looks through all the recorded requests, since the request for a file name need not be the
    // last one.
    for (const PromptRequest &request : std::as_const(m_prompts))
        asked = asked || request.kind == PromptRequest::SaveFile;
    QCOMPARE(asked, saveAsAsked);
    if (saveAsAsked) {
        // Asked in the orchestra's folder, and cancelled: the existing file is untouched, the
        // joined text stays untitled and modified (Save asks again), and the real x.csd opens
        // in a tab of its own.
        QVERIFY(m_prompts.last().text.startsWith(dir + "/"));
        QCOMPARE(readFile(dir + "/x.csd"), QByteArray("old"));
        DocumentPage *joined = current();
        QVERIFY(joined->getFileName().isEmpty());
        QVERIFY(joined->isModified());
        const int index = m_window->loadFile(dir + "/x.csd", false);
        QVERIFY(index >= 0);
        // Had the joined text taken the name x.csd in spite of the cancel, loadFile() would have
        // found it open and returned its tab.
        QVERIFY(m_window->documents().value(index) != joined);
        QCOMPARE(current()->getFileName(), dir + "/x.csd");
    }
    if (!written.isEmpty()) {
        // One line feed is added after each part, even if the part already ends in one. The
        // orchestra "instr 1\nendin\n" therefore leaves an empty line before </CsInstruments>,
        // while the score "i 1 0 1\r\ne" just gets its missing line end.
        const QByteArray skeleton = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
                                    "<CsInstruments>\ninstr 1\nendin\n\n</CsInstruments>\n"
                                    "<CsScore>\ni 1 0 1\ne\n</CsScore>\n</CsoundSynthesizer>\n";
        const QByteArray bytes = readFile(dir + "/" + written);
        // The file may hold more after the closing tag, so its beginning is compared; the text in
        // the editor has to match exactly.
        QVERIFY2(bytes.startsWith(skeleton), bytes.constData());
        QCOMPARE(current()->getView()->getFullText(), QString::fromUtf8(skeleton));
        QCOMPARE(current()->getFileName(), dir + "/" + written);
        QVERIFY(!current()->isModified());
    }
    // Only the suffix of the name ever changes.
    for (DocumentPage *page : std::as_const(m_window->documents())) {
        if (!page->getFileName().isEmpty())
            QVERIFY(page->getFileName().startsWith(dir + "/"));
    }
}

// A save that fails must change nothing but the list of prompts. The state before the attempt is
// kept in local variables and compared afterwards.
void tst_Tonelith::saveErrorMissingDirectory()
{
    sharedWindow();
    const QString path = m_dir.filePath("keep.csd");
    QVERIFY(writeFile(path, beepText));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    current()->insertText(QStringLiteral("; changed\n"), 0);
    current()->setModified(true);
    const QStringList recent = m_window->recentFileNames();
    const QString title = m_window->windowTitle();
    const QString target = m_dir.filePath("missing-folder/keep.csd");
    // The folder is not created for the user: the save fails and says so.
    QVERIFY(!m_window->saveFile(target, true));
    QCOMPARE(m_prompts.last().kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.last().title, QStringLiteral("Tonelith"));
    QVERIFY(
        m_prompts.last().text.startsWith(QStringLiteral("Cannot write file %1:\n").arg(target)));
    // The text is "Cannot write file", the path, a line feed and then the reason. This checks that
    // a reason follows and is closed with a full stop.
    QVERIFY(m_prompts.last().text.endsWith(QLatin1Char('.')));
    // The document keeps its old name and its modified flag, so a later Save still goes to the old
    // file. That file holds its old bytes, as the edit was not written there either.
    QCOMPARE(current()->getFileName(), path);
    QVERIFY(current()->isModified());
    QCOMPARE(m_window->recentFileNames(), recent);
    QCOMPARE(m_window->windowTitle(), title);
    QCOMPARE(readFile(path), QByteArray(beepText));
}

// Has two ways, because the permission bits of a directory do not stop the superuser.
void tst_Tonelith::saveErrorReadOnlyDirectory()
{
    sharedWindow();
    if (::geteuid() == 0) {
        // The superuser writes into any directory whose mode forbids it; /proc takes no file
        // from anyone. Save As into it keeps the document modified under its old name.
        const QString path = m_dir.filePath("stays.csd");
        QVERIFY(writeFile(path, beepText));
        QVERIFY(m_window->loadFile(path, false) >= 0);
        current()->setModified(true);
        const QString target = QStringLiteral("/proc/tonelith-locked.csd");
        // Save As takes the name from this answer, so the failure comes while writing and not from
        // a cancelled dialog.
        m_answers = {target};
        QVERIFY(!m_window->saveAs());
        QCOMPARE(m_prompts.last().title, QStringLiteral("Tonelith"));
        QVERIFY(m_prompts.last().text.startsWith(
            QStringLiteral("Cannot write file %1:\n").arg(target)));
        QVERIFY(current()->isModified());
        QCOMPARE(current()->getFileName(), path);
        QVERIFY(!m_window->recentFileNames().contains(target));
        QVERIFY(!QFile::exists(target));
        return;
    }
    QTemporaryDir locked;
    const QString path = locked.filePath("locked.csd");
    QVERIFY(writeFile(path, beepText));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    current()->setModified(true);
    // Only the directory loses its write permission while the file keeps its own. The save still
    // has to fail and to report it.
    QVERIFY(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(!m_window->save());
    // Given back before the checks, since a failing one leaves the function. QTemporaryDir could
    // not delete the file from a directory that is locked.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(m_prompts.last().title, QStringLiteral("Tonelith"));
    QVERIFY(current()->isModified());
    QCOMPARE(current()->getFileName(), path);
}

// Rows for isProtectedFile(): a file, the manual's folder, and whether the file counts as
// protected. An empty folder means that no manual is set.
void tst_Tonelith::protectedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("manualDir");
    QTest::addColumn<bool>("protectedFile");
    const QString dir = m_dir.path();
    QTest::newRow("own file") << dir + "/own.csd" << QString() << false;
    QTest::newRow("in the manual") << dir + "/manual/ex.csd" << dir + "/manual" << true;
    // A closing slash on the folder must make no difference.
    QTest::newRow("manual with slash") << dir + "/manual/ex.csd" << dir + "/manual/" << true;
    // "/manual2/ex.csd" begins with the text "/manual", so a plain comparison of beginnings would
    // wrongly protect it. The match has to end at a slash.
    QTest::newRow("beside the manual") << dir + "/manual2/ex.csd" << dir + "/manual" << false;
    // The path need not exist: the folder it lies in is enough to protect it.
    QTest::newRow("system folder") << "/usr/share/doc/x/ex.csd" << QString() << true;
    // A resource cannot be written either, but it is not reported here.
    // exampleSavesAsAndRunsFromCopy() shows that Save asks for another name all the same.
    QTest::newRow("resource") << ":/examples/hello.csd" << QString() << false;
    // A file that does not exist yet is not protected, or a new document could not be saved.
    QTest::newRow("new file") << dir + "/new.csd" << QString() << false;
    // Names Qt's own decoding reaches no file by (the bytes of the Latin-1 years).
    const QByteArray bytes = QFile::encodeName(dir);
    // The bytes FF and FE do not occur in UTF-8. decodeFileName() puts them into a QString in a
    // form that encodeFileName() can turn back into the same bytes.
    QTest::newRow("own file named in no UTF-8")
        << decodeFileName(bytes + "/own\xff\xfe.csd") << QString() << false;
    // Protected because of its mode: protectedFiles() creates a name that contains "read-only"
    // with 0444.
    QTest::newRow("read-only file named in no UTF-8")
        << decodeFileName(bytes + "/read-only\xff\xfe.csd") << QString() << true;
}

// Creates what the row needs, asks isProtectedFile() and, for an ordinary user, asks once more
// after the write permission has been taken away.
void tst_Tonelith::protectedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, manualDir);
    QFETCH(bool, protectedFile);
    QVERIFY(QDir().mkpath(m_dir.filePath("manual")));
    QVERIFY(QDir().mkpath(m_dir.filePath("manual2")));
    // The files of the system folder and the resources are left alone, and "new.csd" stays missing
    // on purpose of its row. Names with raw bytes do not match either condition and are created
    // further down.
    if (file.endsWith(QLatin1String("own.csd")) || file.contains(QLatin1String("/manual")))
        QVERIFY(writeFile(file, beepText));
    const QByteArray bytes = encodeFileName(file);
    // True when the program's encoding of the name differs from Qt's. QFile would then look for
    // other bytes than those on disk, so the file has to be made with POSIX calls.
    const bool byteName = bytes != QFile::encodeName(file);
    if (byteName) {
        // Made, and removed again, by its bytes: Qt's calls reach no such name.
        const mode_t mode = file.contains(QLatin1String("read-only")) ? 0444 : 0644;
        // O_EXCL makes the call fail if the name is already there, so the mode given here is that
        // of a new file. The usual umask of 022 leaves 0644 and 0444 as they are.
        const int made = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        QVERIFY(made >= 0);
        ::close(made);
    }
    // QCOMPARE and QVERIFY return from the function when they fail, so the removal sits in a guard
    // that runs on each way out.
    const auto removeByteName = qScopeGuard([&] {
        if (byteName)
            ::unlink(bytes.constData());
    });
    QCOMPARE(isProtectedFile(file, manualDir), protectedFile);
    // Left out for the superuser, for whom a file without write permission can still be written.
    if (::geteuid() != 0 && file.endsWith(QLatin1String("own.csd"))) {
        // A file the user may not write.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        QVERIFY(isProtectedFile(file, manualDir));
        // Made writable again, so that a later writeFile() to the same name does not fail.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    }
}

// A document of the manual's folder is never written by Save or Run: edits go to a copy the
// user is asked to save elsewhere.
void tst_Tonelith::protectedDocumentNeverWritten()
{
    QVERIFY(QDir().mkpath(m_dir.filePath("docs")));
    const QString path = m_dir.filePath("docs/example.csd");
    QVERIFY(writeFile(path, beepText));
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
        .setValue(QStringLiteral("Options/Environment/csdocdir"), m_dir.filePath("docs"));
    makeWindow(); // reads the stored manual folder
    QCOMPARE(m_window->options()->csdocdir, m_dir.filePath("docs"));
    // The time stamp is compared as well as the bytes, as a rewrite with the same text would show
    // in the time alone.
    const QDateTime stamp = QFileInfo(path).lastModified();
    QVERIFY(m_window->loadFile(path, false) >= 0);
    current()->insertText(QStringLiteral("; edited\n"), 0);
    current()->setModified(true);
    // With this option a run saves an edited document into its own file first, as runNamedSaved()
    // shows. Here that must not happen, and a copy is run instead.
    m_window->options()->savechanges = true;
    m_window->play();
    QVERIFY(m_window->options()->runFileName1 != path);
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
    QVERIFY(!m_window->save()); // asks for a name; cancelled
    QCOMPARE(m_prompts.last().kind, PromptRequest::SaveFile);
    m_answers = {path}; // the same name again is refused
    QVERIFY(!m_window->save());
    QCOMPARE(readFile(path), QByteArray(beepText));
    QCOMPARE(QFileInfo(path).lastModified(), stamp);
    const QString copy = m_dir.filePath("example-copy.csd");
    // A name outside the manual's folder is accepted: the edit goes into the copy while the
    // original keeps its text.
    m_answers = {copy};
    QVERIFY(m_window->save());
    QVERIFY(readFile(copy).contains("; edited"));
    QCOMPARE(readFile(path), QByteArray(beepText));
}

// Two tabs must not stand for the same file, or each would overwrite the other's text. Save As
// onto a file that is open in another tab is refused before anything is written.
void tst_Tonelith::saveAsOntoOtherTab()
{
    sharedWindow();
    const QString first = m_dir.filePath("first.csd");
    const QString second = m_dir.filePath("second.csd");
    QVERIFY(writeFile(first, beepText));
    QVERIFY(writeFile(second, beepText));
    QVERIFY(m_window->loadFile(first, false) >= 0);
    QVERIFY(m_window->loadFile(second, false) >= 0);
    current()->setModified(true);
    m_answers = {first};
    QVERIFY(!m_window->saveAs());
    QCOMPARE(m_prompts.last().kind, PromptRequest::Critical);
    QCOMPARE(m_prompts.last().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.last().text,
             QStringLiteral("The file is already open in another tab.\nFile not saved!"));
    // The refused document keeps its own name, and the other file its bytes.
    QCOMPARE(current()->getFileName(), second);
    QCOMPARE(readFile(first), QByteArray(beepText));
    // Onto the document's own file it is allowed, once the user agrees to replace it.
    m_answers = {second, static_cast<int>(QMessageBox::Yes)};
    // The two answers are used in order: the first is the file name, the second agrees to
    // replacing the existing file.
    QVERIFY(m_window->saveAs());
}

// A name typed without a suffix gets ".csd", and that goes for the document's name as well as for
// the file on disk.
void tst_Tonelith::saveAsAddsSuffix()
{
    sharedWindow();
    QTemporaryDir plain(QDir::tempPath() + QStringLiteral("/tonelithXXXXXX"));
    // A folder name without a dot: the name typed below has no suffix (the folders above may
    // have dots, as a temporary folder's often do).
    QVERIFY(!QFileInfo(plain.path()).fileName().contains(QLatin1Char('.')));
    m_answers = {plain.filePath("noSuffix")};
    QVERIFY(m_window->saveAs());
    QCOMPARE(current()->getFileName(), plain.filePath("noSuffix.csd"));
    QVERIFY(QFile::exists(plain.filePath("noSuffix.csd")));
    // Proposed: an untitled document in the home folder (no folder was chosen yet).
    QCOMPARE(m_prompts.last().text, QDir::homePath() + QStringLiteral("/untitled.csd"));
}

// With savechanges on, an edited document is saved into its own file and run from there, so the
// file that runs and the document's name are the same path.
void tst_Tonelith::runNamedSaved()
{
    sharedWindow();
    const QString path = m_dir.filePath("run-named.csd");
    QVERIFY(writeFile(path, beepText));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    current()->insertText(QStringLiteral("; saved before the run\n"), 0);
    current()->setModified(true);
    m_window->options()->savechanges = true;
    m_window->play();
    QCOMPARE(m_window->options()->runFileName1, path);
    QCOMPARE(m_window->options()->fileName, path);
    QVERIFY(m_window->options()->runFileName2.isEmpty());
    // The file is read before the wait below: the text has to be on disk when play() returns, not
    // at the end of the run.
    QVERIFY(readFile(path).contains("; saved before the run"));
    QVERIFY(!current()->isModified());
    // A run makes the document's folder the current directory. That holds for the whole process,
    // so relative paths used afterwards start from there.
    QCOMPARE(QDir::currentPath(), m_dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
    // Polled apart from isRunning(): the button is released in a step of its own after the
    // document has stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->mainActions()->runAct->isChecked(), waitLimitMs);
}

// A run saves only an edited document: an unchanged one keeps its bytes and its time stamp.
void tst_Tonelith::runSavesOnlyModified()
{
    sharedWindow();
    const QString path = m_dir.filePath("run-unmodified.csd");
    QVERIFY(writeFile(path, beepText));
    {
        // The file is closed at the end of this block, before its time is read again. An hour in
        // the past is far enough that a write during the test shows even where time stamps are
        // coarse.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    const QDateTime stamp = QFileInfo(path).lastModified();
    QVERIFY(m_window->loadFile(path, false) >= 0);
    m_window->options()->savechanges = true;
    m_window->play();
    QCOMPARE(m_window->options()->runFileName1, path);
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
    QCOMPARE(readFile(path), QByteArray(beepText));
    // The option is on and the document has a file, yet nothing was edited, so neither the bytes
    // nor the time may change.
    QCOMPARE(QFileInfo(path).lastModified(), stamp);
    QVERIFY(!current()->isModified());
    // Edited: saved once before the run.
    current()->insertText(QStringLiteral("; edited\n"), 0);
    current()->setModified(true);
    m_window->play();
    QVERIFY(readFile(path).startsWith("; edited\n"));
    // The edit was written now, and the old stamp lies an hour back, so the new one must be later.
    QVERIFY(QFileInfo(path).lastModified() > stamp);
    QVERIFY(!current()->isModified());
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
}

// Running an untitled document involves two files: the document is given a name in the private
// temporary directory, which its tab then shows, and the run itself reads another copy with a name
// of its own.
void tst_Tonelith::runUnnamedFromCopy()
{
    sharedWindow();
    QString text = QString::fromLatin1(beepText);
    current()->loadTextString(text);
    m_window->options()->askIfTemporary = false;
    m_window->play();
    const QString temporary = current()->getFileName();
    QVERIFY2(PrivateTemp::isUntitledRunPath(temporary), qPrintable(temporary));
    QCOMPARE(QFileInfo(temporary).absolutePath(), PrivateTemp::directory());
    QCOMPARE(m_window->tabs()->tabText(m_window->currentIndex()), QFileInfo(temporary).fileName());
    const QString copy = m_window->options()->runFileName1;
    // Eight characters between "csound-tmp" and ".csd" make each copy's name different.
    QVERIFY2(QRegularExpression(QStringLiteral("/csound-tmp.{8}\\.csd$")).match(copy).hasMatch(),
             qPrintable(copy));
    QVERIFY(!QFile::exists(copy)); // removed when the run command returned
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
}

// An HTML page is refused with a warning before a run starts, and the run button, which a click
// would have checked, ends unchecked.
void tst_Tonelith::runHtmlRefused()
{
    sharedWindow();
    const QString path = m_dir.filePath("page.html");
    QVERIFY(writeFile(path, "<html><body>x</body></html>\n"));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    m_window->play();
    QCOMPARE(m_prompts.last().kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.last().text,
             QStringLiteral("Csound in html files should be started from html code."));
    QVERIFY(!current()->isRunning());
    QVERIFY(!m_window->mainActions()->runAct->isChecked());
}

// An index without a document must leave a line in the log and change nothing else. The window has
// two documents here, with the indices 0 and 1.
void tst_Tonelith::runOutOfRange()
{
    sharedWindow();
    m_window->newFile();
    const int before = m_window->currentIndex();
    // Emptied so that the last line is the one written by the call below.
    m_log.clear();
    m_window->play(true, 7);
    // Makes sure that the log has a line before last() is used on it.
    QVERIFY(logContains(QStringLiteral("Tonelith::play index out of range")));
    QVERIFY(m_log.last().endsWith(QLatin1String("7")));
    QCOMPARE(m_window->currentIndex(), before);
    QVERIFY(!m_window->mainActions()->runAct->isChecked());
    QVERIFY(!current()->isRunning());
}

// A run writes one line to the log file, with a time and the document's path. The file is read
// while the device still has it open, so a line kept in a buffer would be missing here.
void tst_Tonelith::runLogLine()
{
    sharedWindow();
    const QString path = m_dir.filePath("run-log.csd");
    QVERIFY(writeFile(path, beepText));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    m_window->logDevice()->setFileName(m_dir.filePath("run.log"));
    QString error;
    QVERIFY2(m_window->logDevice()->open(&error), qPrintable(error));
    m_window->play();
    // In the file as soon as the run starts, with the file still open.
    const QString line = QString::fromLatin1(readFile(m_dir.filePath("run.log")));
    // Closed before the check, since a failing check would leave the shared window with an open
    // log.
    m_window->logDevice()->close();
    // The pattern is anchored at both ends, so the file may hold this line and no other. The path
    // is escaped because its dots would otherwise match any character.
    const QRegularExpression format(
        QStringLiteral("^__\\*\\*__ \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d Play: %1\\n$")
            .arg(QRegularExpression::escape(path)));
    QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
}

// Csound itself writes the text to a file, so the characters are followed all the way: from the
// document through the copy that is run and out of the instrument.
void tst_Tonelith::runCopyKeepsNonAscii()
{
    sharedWindow();
    const QString out = m_dir.filePath("non-ascii.txt");
    // A file left from before would satisfy the comparison without a run.
    QFile::remove(out);
    const QString path = m_dir.filePath("non-ascii.csd");
    // The Cyrillic letter is in neither Latin-1 nor Windows-1252, and the euro sign is not in
    // Latin-1. A copy written in either of these encodings could not give the text back.
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
                                        "<CsInstruments>\nsr = 44100\nksmps = 64\nnchnls = 2\n"
                                        "0dbfs = 1\ninstr 1\nfprints \"%1\", \"grüß € ж\"\nendin\n"
                                        "</CsInstruments>\n<CsScore>\ni 1 0 0.01\n</CsScore>\n"
                                        "</CsoundSynthesizer>\n")
                             .arg(out);
    QVERIFY(writeFile(path, text.toUtf8()));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    m_window->options()->savechanges = false; // so the run goes through a copy
    m_window->play();
    QVERIFY(m_window->options()->runFileName1 != path);
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
    // The file is read again and again until it holds the text or the time is up, as it may not be
    // complete at the first look.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readFile(out)), QStringLiteral("grüß € ж"),
                              waitLimitMs);
}

// An example is a Qt resource, which can be read but not written. Saving therefore asks for a
// name, and a run needs a copy on disk.
void tst_Tonelith::exampleSavesAsAndRunsFromCopy()
{
    sharedWindow();
    QVERIFY(m_window->mainActions()->examplesMenu->actions().size() >= 1);
    QVERIFY(m_window->loadFile(QStringLiteral(":/examples/hello.csd"), false) >= 0);
    QCOMPARE(current()->getFileName(), QStringLiteral(":/examples/hello.csd"));
    // The path of a resource does not go into the recent files.
    QVERIFY(!m_window->recentFileNames().contains(QStringLiteral(":/examples/hello.csd")));
    QVERIFY(!m_window->save()); // asks for a name; cancelled
    QCOMPARE(m_prompts.last().kind, PromptRequest::SaveFile);
    m_window->play();
    // The two names differ: fileName stays the document's own, while runFileName1 is the copy.
    // Csound cannot open a path that begins with ":/", which is known to Qt's file classes alone.
    QCOMPARE(m_window->options()->fileName, QStringLiteral(":/examples/hello.csd"));
    QVERIFY(m_window->options()->runFileName1.contains(QLatin1String("csound-tmp")));
    QTRY_VERIFY_WITH_TIMEOUT(current()->isRunning(), waitLimitMs);
    m_window->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
}

// Sends code to a running performance and tells the cases apart by their traces: text printed to
// the console for what was carried out, a line in the log for what could not be compiled.
void tst_Tonelith::evaluateCode()
{
    sharedWindow();
    const QString path = m_dir.filePath("evaluate.csd");
    QByteArray text = beepText;
    // The score plays nothing and keeps the performance open for 20 seconds, so EVT1 can come from
    // the evaluated event alone.
    text.replace("i 1 0 0.05\n", "f 0 20\n");
    QVERIFY(writeFile(path, text));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    QCOMPARE(m_window->runControl()->curCsdPage(), m_window->currentIndex());
    m_window->play();
    QTRY_VERIFY_WITH_TIMEOUT(current()->isRunning(), waitLimitMs);
    // Reads the console anew at each call, which the polling macros below depend on.
    auto consoleText = [this] { return current()->getConsole()->toPlainText(); };
    QVERIFY(m_window->mainActions()->scratchPadCsdModeAct->isChecked());
    // A score line with its line end is an event.
    m_window->evaluate(QStringLiteral("i 1 0 0.01\n"));
    QTRY_VERIFY_WITH_TIMEOUT(consoleText().contains(QLatin1String("EVT1")), waitLimitMs);
    // Without a line end it is orchestra code, which this is not.
    m_log.clear();
    m_window->evaluate(QStringLiteral("i 1 0 1"));
    // The message is in the log as soon as evaluate() returns, so there is no need to wait for it.
    QVERIFY(logContains(QStringLiteral("Not Csound code or cannot compile")));
    // One character is not evaluated at all.
    m_log.clear();
    m_window->evaluate(QStringLiteral("i"));
    QVERIFY(!logContains(QStringLiteral("Not Csound code")));
    // Orchestra code is compiled into the running performance.
    m_window->evaluate(QStringLiteral("instr 2\nprints \"EVT2\\n\"\nendin\n"));
    // The log was last emptied before the single character, so this covers both calls since then.
    QVERIFY(!logContains(QStringLiteral("Not Csound code")));
    // Instrument 2 does not exist in the document. Its EVT2 shows that the code above really was
    // compiled into the performance, and not just accepted.
    m_window->evaluate(QStringLiteral("i 2 0 0.01\n"));
    QTRY_VERIFY_WITH_TIMEOUT(consoleText().contains(QLatin1String("EVT2")), waitLimitMs);
    // In Python mode nothing is evaluated.
    m_window->mainActions()->scratchPadCsdModeAct->setChecked(false);
    m_log.clear();
    // The same text that gave the error above. In this mode it must leave no trace.
    m_window->evaluate(QStringLiteral("i 1 0 1"));
    QVERIFY(!logContains(QStringLiteral("Not Csound code")));
    m_window->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
    QVERIFY(!m_window->mainActions()->runAct->isChecked());
}

// A close that the user cancels has to leave the window as it was: visible, with its documents,
// not marked as closing, and with its periodic work going on.
void tst_Tonelith::closeCancelKeepsWindow()
{
    makeWindow();
    m_window->show();
    const QString path = m_dir.filePath("modified.csd");
    QVERIFY(writeFile(path, beepText));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    current()->setModified(true);
    const int count = m_window->documents().size();
    m_answers = {static_cast<int>(QMessageBox::Cancel)};
    // QWidget::close() returns false when the close event is ignored, which is how the Cancel
    // comes back here.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->documents().size(), count);
    QVERIFY(current()->isModified());
    QCOMPARE(current()->getFileName(), path);
    // A flag left set would make the window behave as if it were on its way out.
    QVERIFY(!m_window->isClosing());
    QCOMPARE(m_prompts.last().text,
             QStringLiteral("The document %1\nhas been modified.\nDo you want to save the "
                            "changes before closing?")
                 .arg(path));
    QCOMPARE(m_prompts.last().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The two periodic tasks go on after the refused close.
    int periodic = 0;
    // Counts the active timers with an interval of 3000 ms that belong directly to the window. If
    // the close had stopped them before it asked, the count would be 0.
    const QList<QTimer *> timers = m_window->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers)
        periodic += timer->isActive() && timer->interval() == 3000 ? 1 : 0;
    QCOMPARE(periodic, 2);
}

// Closing the last tab asks whether to leave the program. With "No" the window does not stay
// empty: a fresh untitled document takes the place of the closed one.
void tst_Tonelith::closeLastTab()
{
    makeWindow();
    QCOMPARE(m_window->documents().size(), 1);
    DocumentPage *first = current();
    m_answers = {static_cast<int>(QMessageBox::No)};
    QVERIFY(m_window->closeTab());
    QCOMPARE(m_prompts.last().text, QStringLiteral("Do you want to exit Tonelith?"));
    QCOMPARE(m_window->documents().size(), 1);
    // The old pointer is compared and not followed, since its page has been closed.
    QVERIFY(current() != first);
    QVERIFY(current()->getFileName().isEmpty());
    QCOMPARE(m_window->currentIndex(), 0);
}

// Reload has two cases: with nothing changed it reports that and reads nothing, while an edited
// document is read from disk again after the user has agreed to lose the edit.
void tst_Tonelith::reloadUnmodified()
{
    sharedWindow();
    // Nothing changed anywhere: said, nothing read.
    const QString path = m_dir.filePath("reload.csd");
    QVERIFY(writeFile(path, beepText));
    QVERIFY(m_window->loadFile(path, false) >= 0);
    DocumentPage *page = current();
    m_window->reload();
    QCOMPARE(m_prompts.last().kind, PromptRequest::Information);
    QCOMPARE(m_prompts.last().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.last().text, QStringLiteral("The file has not changed on disk."));
    // Still the same page object, so the document was not closed and opened again.
    QCOMPARE(current(), page);
    // A modified document is read again from its file.
    current()->insertText(QStringLiteral("; not kept\n"), 0);
    current()->setModified(true);
    const auto count = m_window->documents().size();
    m_fixture.answers = {static_cast<int>(QMessageBox::Yes)}; // drop the edit
    m_window->reload();
    // The document read again takes the place of the old one; a tab left over would raise the
    // count.
    QCOMPARE(m_window->documents().size(), count);
    QCOMPARE(current()->getFileName(), path);
    QVERIFY(!current()->isModified());
    QVERIFY(!current()->getBasicText().contains(QLatin1String("; not kept")));
}

// The argument of join() says whether to ask for the two files. Without asking, the command takes
// the pair that is preselected for the current document, or reports that there is none.
void tst_Tonelith::joinCommand()
{
    sharedWindow();
    // Switched off, or loading p.sco would join it with p.orc at once and leave the command
    // nothing to do.
    m_window->options()->autoJoin = false;
    // With a csd current nothing is preselected: the command says so when asked not to ask.
    QVERIFY(!m_window->join(false));
    QCOMPARE(m_prompts.last().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.last().text,
             QStringLiteral("Please open the orc and sco files in Tonelith first!"));
    const int prompts = m_prompts.size();
    QVERIFY(!m_window->join(true)); // and shows nothing when it would ask
    QCOMPARE(m_prompts.size(), prompts);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("p.orc"), "instr 1\nendin\n"));
    QVERIFY(writeFile(dir.filePath("p.sco"), "i 1 0 1\n"));
    QVERIFY(m_window->loadFile(dir.filePath("p.sco"), false) >= 0);
    // Loading the score has opened the orchestra beside it as well, which makes three with the
    // untitled document.
    QCOMPARE(m_window->documents().size(), 3);
    const auto count = m_window->documents().size();
    // The dialog that asks shows the program's name; cancelled, it joins nothing.
    QString title;
    // join(true) runs the dialog in an event loop of its own and does not return before it is
    // closed. The timer is therefore set first: it fires inside that loop, reads the title and
    // rejects the dialog. If no dialog came, the title would stay empty and the comparison below
    // would fail.
    QTimer::singleShot(0, m_window, [&title] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    QVERIFY(!m_window->join(true));
    QCOMPARE(title, QStringLiteral("Tonelith"));
    QCOMPARE(m_window->documents().size(), count);
    QVERIFY(m_window->join(false));
    QCOMPARE(m_window->documents().size(), count + 1);
    // The joined text becomes a new untitled document; the two source files keep their tabs.
    QVERIFY(current()->getFileName().isEmpty());
    const QString text = current()->getView()->getFullText();
    // Here "endin" is followed directly by the closing tag, without the empty line that the
    // automatic join puts there.
    QVERIFY2(text.contains(QLatin1String("<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n"
                                         "<CsScore>\ni 1 0 1\n</CsScore>")),
             qPrintable(text));
}

// The desktop may ask for a file before the window exists. FileOpenEater keeps such requests until
// it is given a window, opens them at once then, and passes later ones on to that window.
void tst_Tonelith::fileOpenRequests()
{
    const QString first = m_dir.filePath("desktop-1.csd");
    const QString second = m_dir.filePath("desktop-2.csd");
    QVERIFY(writeFile(first, beepText));
    QVERIFY(writeFile(second, beepText));
    FileOpenEater eater;
    qApp->installEventFilter(&eater);
    QFileOpenEvent early(first);
    QCoreApplication::sendEvent(qApp, &early);
    // Sent without a window, so the file name can only be stored.
    QCOMPARE(eater.pendingFiles, QStringList{first});
    makeWindow();
    eater.setMainWindow(m_window);
    // The list is emptied as the files are handed over, so they are not opened a second time by a
    // later request.
    QVERIFY(eater.pendingFiles.isEmpty());
    QCOMPARE(current()->getFileName(), first);
    // A later request opens from the event loop, with those that come in the same turn.
    QFileOpenEvent late(second);
    QCoreApplication::sendEvent(qApp, &late);
    QTRY_COMPARE_WITH_TIMEOUT(current()->getFileName(), second, waitLimitMs);
    qApp->removeEventFilter(&eater);
}

// A background run that ends clears its own tab icon; the run controls follow the current
// document only.
void tst_Tonelith::backgroundStopClearsOwnIcon()
{
    makeWindow();
    // Needed for the second run to go on beside the first.
    m_window->options()->simultaneousRun = true;
    const QString shortRun = m_dir.filePath("background-short.csd");
    const QString longRun = m_dir.filePath("background-long.csd");
    QByteArray text = beepText;
    // Half a second is long enough for the run to be under way while the second document is loaded
    // and started. replace() changes the array in place, which is why text is set from beepText
    // again before the second file.
    QVERIFY(writeFile(shortRun, text.replace("i 1 0 0.05\n", "i 1 0 0.5\n")));
    text = beepText;
    QVERIFY(writeFile(longRun, text.replace("i 1 0 0.05\n", "f 0 20\n")));
    const int background = m_window->loadFile(shortRun, false);
    QVERIFY(background >= 0);
    m_window->play();
    QVERIFY(!m_window->tabs()->tabIcon(background).isNull());
    const int foreground = m_window->loadFile(longRun, false);
    QVERIFY(foreground >= 0);
    m_window->play();
    QVERIFY(m_window->mainActions()->runAct->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->documents()[background]->isRunning(), waitLimitMs);
    // Waited for apart from isRunning(), as the icon is cleared in a step of its own after the run
    // has ended.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->tabs()->tabIcon(background).isNull(), waitLimitMs);
    QVERIFY(m_window->documents()[foreground]->isRunning());
    // The end of the background run must not release the button, which belongs to the current
    // document's run, nor take away that document's icon.
    QVERIFY(m_window->mainActions()->runAct->isChecked());
    QVERIFY(!m_window->tabs()->tabIcon(foreground).isNull());
    m_window->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->documents()[foreground]->isRunning(), waitLimitMs);
    QVERIFY(!m_window->mainActions()->runAct->isChecked());
}

// The tab icons of a run come from the icon set the settings name now, also when the
// action table was drawn from another one.
void tst_Tonelith::runStateIconsFollowTheme()
{
    makeWindow();
    // Set after the window was built, so the actions already carry the icons of the other set.
    m_window->options()->theme = QStringLiteral("breeze-dark");
    const QString path = m_dir.filePath("run-state.csd");
    QByteArray text = beepText;
    QVERIFY(writeFile(path, text.replace("i 1 0 0.05\n", "f 0 20\n")));
    const int index = m_window->loadFile(path, false);
    QVERIFY(index >= 0);
    // Draws the tab's icon anew at each call, so the comparisons see its present state.
    auto tabImage = [this, index] {
        return m_window->tabs()->tabIcon(index).pixmap(16, 16).toImage();
    };
    auto darkImage = [](const char *file) {
        return QIcon(QStringLiteral(":/themes/breeze-dark/") + QLatin1String(file))
            .pixmap(16, 16)
            .toImage();
    };
    m_window->play();
    // Already true when play() returns; the icon is compared without waiting too.
    QVERIFY(current()->isRunning());
    QCOMPARE(tabImage(), darkImage("media-play.png"));
    // pause() is a toggle: the first call shows the pause icon, the second goes on with the run
    // and brings the play icon back.
    m_window->pause();
    QCOMPARE(tabImage(), darkImage("media-pause.png"));
    m_window->pause();
    QCOMPARE(tabImage(), darkImage("media-play.png"));
    m_window->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
    QVERIFY(m_window->tabs()->tabIcon(index).isNull());
}

// QtWebEngine takes its debugging address from an environment variable, so the port has to pass
// from the settings into the environment while the window starts.
void tst_Tonelith::remoteDebugging()
{
    // Cleared first, so that a value found below comes from this start. The environment belongs to
    // the whole process, so it is cleared again at the end to keep the port out of later tests.
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
        .setValue(QStringLiteral("Options/Editor/debugPort"), 9222);
    makeWindow();
    QCOMPARE(m_window->options()->debugPort, quint16(9222));
    // The address is the loopback one, which keeps the port from being reached from other
    // machines.
    QCOMPARE(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING"), QByteArray("127.0.0.1:9222"));
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
}

// With autoplay on, a script that is opened must not start a run, while a .csd that comes in from
// the system starts at once.
void tst_Tonelith::autoplayCsdOnly()
{
    sharedWindow();
    m_window->options()->autoplay = true;
    const QString script = m_dir.filePath("autoplay.py");
    QVERIFY(writeFile(script, "print('ran')\n"));
    QVERIFY(m_window->loadFile(script, true) >= 0);
    QVERIFY(!current()->isRunning());
    QVERIFY(!m_window->mainActions()->runAct->isChecked());
    const QString csd = m_dir.filePath("autoplay.csd");
    QVERIFY(writeFile(csd, beepText));
    m_window->loadFileFromSystem(csd);
    QCOMPARE(current()->getFileName(), csd);
    // The run has begun inside the call, and it uses the file itself and not a copy.
    QCOMPARE(m_window->options()->runFileName1, csd);
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
}

// Destroying a window stores its open documents and making one reads them, so each pair of
// destroyWindow() and makeWindow() below is one end and one start of the program.
void tst_Tonelith::rememberedDocuments()
{
    makeWindow();
    const QString a = m_dir.filePath("remember-a.csd");
    const QString b = m_dir.filePath("remember-b.csd");
    QVERIFY(writeFile(a, beepText));
    QVERIFY(writeFile(b, beepText));
    QVERIFY(m_window->loadFile(a, false) >= 0);
    QVERIFY(m_window->loadFile(b, false) >= 0);
    // The untitled first tab is not stored: b is second of the stored documents.
    m_window->tabs()->setCurrentIndex(m_window->isOpen(b));
    destroyWindow();
    makeWindow();
    QStringList names;
    for (DocumentPage *page : std::as_const(m_window->documents()))
        names.append(page->getFileName());
    // Two names and no empty one: once documents are reopened, no untitled one is added to them.
    QCOMPARE(names, (QStringList{a, b}));
    QCOMPARE(m_window->tabs()->currentIndex(), 1);
    QCOMPARE(m_window->currentIndex(), 1);
    // A command-line file stays first, the remembered documents follow it.
    const QString c = m_dir.filePath("remember-c.csd");
    QVERIFY(writeFile(c, beepText));
    destroyWindow();
    makeWindow({c});
    names.clear();
    for (DocumentPage *page : std::as_const(m_window->documents()))
        names.append(page->getFileName());
    // c was not among the stored documents; it is put in front of them, which moves a and b to the
    // indices 1 and 2.
    QCOMPARE(names, (QStringList{c, a, b}));
    QCOMPARE(current()->getFileName(), c); // what the command line named is shown
    // With "rememberfile" off nothing is reopened.
    m_window->options()->rememberfile = false;
    // The option was changed on the living window, so it has to be stored as the window goes to
    // take effect at the next start.
    destroyWindow();
    makeWindow();
    QCOMPARE(m_window->documents().size(), 1);
    QVERIFY(current()->getFileName().isEmpty());
}

// Instance A receives a second start's files: exactly the hand-over, opened in order, no
// autoplay; other messages open nothing.
void tst_Tonelith::handOverToRunningWindow()
{
    makeWindow();
    // Switched on to show that files handed over are opened but not run.
    m_window->options()->autoplay = true;
    // The process number keeps the name apart from those of other test runs and of a program the
    // user has open.
    const QString base = QStringLiteral("tst_tonelith_%1").arg(QCoreApplication::applicationPid());
    m_window->setServerName(SingleInstance::serverName(base));
    QVERIFY(m_window->startServer());
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("x.csd"), beepText));
    QVERIFY(writeFile(dir.filePath("y.orc"), "instr 1\nendin\n"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The second process needs no display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // An empty folder for its settings, so that the user's own are neither read nor changed.
    environment.insert("XDG_CONFIG_HOME", dir.path());
    // Both sides derive the server's name from the same base; this variable gives it to the second
    // process.
    environment.insert("TONELITH_INSTANCE_NAME", base);
    // Turns on the program's debug lines. Without them the missing line about a shown window would
    // prove nothing.
    environment.insert("QT_LOGGING_RULES", "tonelith.app.debug=true");
    program.setProcessEnvironment(environment);
    // "y.orc" is given as a relative name below. It has to be resolved against this directory by
    // the second process, because the running window has another current directory.
    program.setWorkingDirectory(dir.path());
    // Connected before the start, so that a very quick end of the process is not missed.
    QSignalSpy finished(&program, &QProcess::finished);
    program.start(TONELITH_BINARY, {dir.filePath("x.csd"), "y.orc"});
    QVERIFY(finished.wait(waitLimitMs));
    QCOMPARE(program.exitCode(), 0);
    // It hands over and ends without making a window of its own (bench_startup.py
    // --hand-over prints how long that takes).
    const QByteArray log = program.readAllStandardError();
    QVERIFY2(!log.contains("main: the window is shown"), log.right(2000).constData());
    // The untitled document and the two files. They are opened through the event loop of this
    // process, so they may arrive after the other one has ended.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->documents().size(), 3, waitLimitMs);
    QCOMPARE(m_window->documents()[1]->getFileName(), dir.filePath("x.csd"));
    QCOMPARE(m_window->documents()[2]->getFileName(), dir.filePath("y.orc"));
    QVERIFY(!m_window->documents()[1]->isRunning());
    QVERIFY(logContains(QStringLiteral("Call from other instance. Opening ")));
    // Another kind of message opens nothing.
    QLocalSocket socket;
    socket.connectToServer(m_window->serverName());
    QVERIFY(socket.waitForConnected(waitLimitMs));
    // The message has the separator and a path, as a hand-over might, but begins with another
    // word.
    socket.write("close ***" + QFile::encodeName(dir.filePath("x2.csd")));
    QVERIFY(socket.waitForBytesWritten(waitLimitMs));
    QTest::qWait(200); // time to read it: it opens nothing (nothing marks a message ignored)
    QCOMPARE(m_window->documents().size(), 3);
}

// Run copies and similar files go into a directory that belongs to the user alone. Writing there
// must succeed for a plain name and fail with a reason if the folder is missing.
void tst_Tonelith::privateTempDirectory()
{
    const QString dir = PrivateTemp::directory();
    QVERIFY(!dir.isEmpty());
    QFileInfo info(dir);
    QVERIFY(info.isDir());
    // Masks out the owner's bits and expects the rest to be empty: neither the group nor others
    // may read, write or enter the directory.
    QCOMPARE(QFile::permissions(dir)
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                    | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    const QString path = dir + QStringLiteral("/tst_private.txt");
    QString error;
    QVERIFY(PrivateTemp::writeFile(path, "abc", &error));
    QCOMPARE(readFile(path), QByteArray("abc"));
    QVERIFY(!PrivateTemp::writeFile(dir + QStringLiteral("/missing/x.txt"), "abc", &error));
    QVERIFY(!error.isEmpty());
    // Removed by hand, because it does not lie in the test's own temporary directory.
    QFile::remove(path);
}

// The editor alone over the screen, then the layout as it was; a dock alone, then docked again.
void tst_Tonelith::fullScreenViews()
{
    makeWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Set through the action, as a click in the menu would do, so the connection to the window is
    // covered as well.
    m_window->mainActions()->viewEditorFullScreenAct->setChecked(true);
    QVERIFY(m_window->isFullScreen());
    QVERIFY(m_window->findChild<DockHelp *>()->isHidden());
    QVERIFY(m_window->console()->isHidden());
    m_window->mainActions()->viewEditorFullScreenAct->setChecked(false);
    QVERIFY(!m_window->isFullScreen());
    // The two docks that were visible before come back; leaving the full screen alone would not
    // show them again.
    QVERIFY(!m_window->findChild<DockHelp *>()->isHidden());
    QVERIFY(!m_window->console()->isHidden());
    m_window->mainActions()->viewHelpFullScreenAct->setChecked(true);
    // A dock by itself is taken out of the window and maximized, while the window stays as it is.
    // Afterwards it has to return to the right side, where it was.
    QVERIFY(m_window->findChild<DockHelp *>()->isFloating());
    QVERIFY(m_window->findChild<DockHelp *>()->isMaximized());
    m_window->mainActions()->viewHelpFullScreenAct->setChecked(false);
    QVERIFY(!m_window->findChild<DockHelp *>()->isFloating());
    QCOMPARE(m_window->dockWidgetArea(m_window->findChild<DockHelp *>()), Qt::RightDockWidgetArea);
}

namespace {
// Counts the receivers of one signal (QObject::receivers is protected).
struct ReceiverCount : QObject
{
    static int of(const QObject *sender, const char *signal)
    {
        return static_cast<const ReceiverCount *>(sender)->receivers(signal);
    }
};
} // namespace

// Switching back and forth leaves one connection from each rewired action and from the
// inspector to the current document.
void tst_Tonelith::rewiringKeepsOneConnection()
{
    makeWindow();
    m_window->newFile();
    // Each round moves from one document to the other and back. Connections that were added
    // without removing the old ones would grow with every switch; connections that were removed
    // and not made again would give 0.
    for (int round = 0; round < 2; ++round) {
        m_window->tabs()->setCurrentIndex(0);
        m_window->tabs()->setCurrentIndex(1);
        // Page 1 is already current here. Handling the same page a second time must not connect it
        // twice.
        m_window->changePage(1);
    }
    for (QAction *action :
         {m_window->mainActions()->commentAct, m_window->mainActions()->indentAct,
          m_window->mainActions()->unindentAct, m_window->mainActions()->killLineAct,
          m_window->mainActions()->killToEndAct, m_window->mainActions()->showWidgetsAct})
        QCOMPARE(ReceiverCount::of(action, SIGNAL(triggered(bool))), 1);
    // The inspector is wired to the current document in the same way, so jumping to a line must
    // reach one document and not each one visited before.
    QCOMPARE(ReceiverCount::of(m_window->findChild<Inspector *>(), SIGNAL(jumpToLine(int))), 1);
    QCOMPARE(ReceiverCount::of(m_window->findChild<Inspector *>(), SIGNAL(Close(bool))), 1);
}

QTEST_MAIN(tst_Tonelith)
#include "tst_tonelith.moc"
