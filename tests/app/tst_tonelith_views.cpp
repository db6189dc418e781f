/*
 * Drives one real main window, through Qt Test, and checks its full-screen modes, split view,
 * undo, zoom, virtual MIDI, folder menus and scripting calls. The window is made once in
 * initTestCase() and shared by the tests, so each test inherits whatever cleanup() does not put
 * back. Most tests go through open(), which writes a small file, loads it and returns its page,
 * and then act through menu actions or direct calls on the window. Files for other programs go to
 * a recording launcher whose lists are emptied before each test. The helpers at the top turn menus
 * and highlighting into plain lists that can be compared whole.
 */
#include "windowfixture.h"

#include "recordinglauncher.h"

#include "app/mainactions.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "engine/consolewidget.h"
#include "engine/dockconsole.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "language/dockhelp.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"
#include "tests/testing.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>

#include <algorithm>
#include <functional>

namespace {

// The line layout matters. Counted from 0, "instr 1" is block 4, which the undo test looks up by
// number, and scriptingDocuments() expects the orchestra text to be exactly "\ninstr 1\nendin\n".
const QByteArray viewsCsd = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                            "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
                            "</CsoundSynthesizer>\n";

// What a menu shows: titles, submenus marked with a trailing "/", separators as "-".
QStringList viewsMenuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            texts << QStringLiteral("-");
        else if (action->menu())
            texts << action->text() + QLatin1Char('/');
        else
            texts << action->text();
    }
    return texts;
}

// Finds a direct submenu by its exact, case-sensitive title. A plain entry with the same title is
// passed over, and null comes back when nothing matches.
QMenu *viewsSubmenu(const QMenu *menu, const QString &title)
{
    for (const QAction *action : menu->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// The files a menu reaches through its entries and submenus, at any depth (action data), and
// the most file entries one menu of them holds.
void viewsReachable(const QMenu *menu, QStringList *files, int *largest)
{
    // Counts this menu alone, as the recursive calls keep counts of their own and share just the
    // maximum. The caller must start *largest at 0; files is appended to, not cleared.
    int entries = 0;
    for (const QAction *action : menu->actions()) {
        if (action->menu()) {
            viewsReachable(action->menu(), files, largest);
        } else if (!action->isSeparator() && !action->data().toString().isEmpty()) {
            // Entries without action data, such as commands and web links, are neither collected
            // nor counted.
            files->append(action->data().toString());
            ++entries;
        }
    }
    *largest = std::max(*largest, entries);
}

// Creates an empty file, or empties an existing one. The folder must already exist, since opening
// a file does not create it; the QFile closes itself on return.
bool viewsTouch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The character formats of every block of an editor.
QList<QList<QTextLayout::FormatRange>> viewsBlockFormats(QPlainTextEdit *editor)
{
    QList<QList<QTextLayout::FormatRange>> formats;
    // A syntax highlighter stores its colours in each block's layout, not in the document's own
    // character formats, so they have to be read from there. A block without colours adds an empty
    // list, which keeps the result at one entry per block.
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        formats << block.layout()->formats();
    return formats;
}

} // namespace

class tst_TonelithViews : public QObject
{
    Q_OBJECT
    WindowFixture m_fixture;
    // Points into the launcher that the window owns after initTestCase(); it must not be deleted
    // here or used once the window is gone.
    RecordingLauncher *m_launcher = nullptr;
    Tonelith *window() const { return m_fixture.window; }
    // Writes the bytes under the fixture's folder, loads them and returns the page at the current
    // index, so it relies on loading to make the new tab current. Null means that the write or the
    // load failed, which is why callers check the result first.
    DocumentPage *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_fixture.writeFile(name, bytes);
        if (path.isEmpty() || window()->loadFile(path, false) < 0)
            return nullptr;
        return window()->documents().value(window()->currentIndex());
    }
    // Looked up anew on each call, because tabs come and go during a test. value() gives null when
    // the index has no page.
    DocumentPage *current() const { return window()->documents().value(window()->currentIndex()); }
    QList<QAction *> fullScreenActions() const
    {
        // The order is part of the contract: fullScreenRandomToggles() pairs these actions by
        // position with its list of component names.
        return {window()->mainActions()->viewFullScreenAct,
                window()->mainActions()->viewEditorFullScreenAct,
                window()->mainActions()->viewHtmlFullScreenAct,
                window()->mainActions()->viewHelpFullScreenAct,
                window()->mainActions()->viewWidgetsFullScreenAct};
    }

private slots:
    // Qt Test calls these four slots by name: the first two once around the whole run, init() and
    // cleanup() around each test and each data row. cleanup() also runs after a failed test, so
    // resets placed there are reached even when a check returned early.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fullScreenModes();
    void fullScreenWidgets();
    void fullScreenRandomToggles();
    void splitViewModes();
    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // per row. Renaming one without the other breaks the pair.
    void splitViewKeepsFormats_data();
    void splitViewKeepsFormats();
    void undoSurvivesEveryChangeOfView_data();
    void undoSurvivesEveryChangeOfView();
    void zoomByFocus();
    void virtualMessages_data();
    void virtualMessages();
    void virtualNoteReachesRunningPage();
    void tableSyntaxInserted();
    void toolWindowClosedUnchecksAction();
    void noPythonQtWarning();
    void exampleMenu();
    void exampleMenuMissingFolder();
    void flatExampleFolder_data();
    void flatExampleFolder();
    void favouriteMenu();
    void menuDepth_data();
    void menuDepth();
    void menuLimits();
    void exampleEntriesOpen();
    void scriptsSubMenu();
    void scriptingBadIndex_data();
    void scriptingBadIndex();
    void scriptingDocuments();
    void scriptingWidgets();
};

void tst_TonelithViews::initTestCase()
{
    m_fixture.setUp();
    m_fixture.makeWindow();
    auto launcher = std::make_unique<RecordingLauncher>();
    // The raw pointer has to be taken before the move, which leaves the local unique_ptr empty.
    m_launcher = launcher.get();
    window()->outsidePrograms()->setLauncher(std::move(launcher));
    window()->show();
    // Later tests check visibility, focus and maximized states, which need a window that is really
    // on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

void tst_TonelithViews::cleanupTestCase()
{
    m_fixture.destroyWindow();
    m_fixture.tearDown();
}

void tst_TonelithViews::init()
{
    m_fixture.reset();
    // Emptied so that exampleEntriesOpen() sees just what its own entries handed over.
    m_launcher->starts.clear();
    m_launcher->urls.clear();
}

void tst_TonelithViews::cleanup()
{
    // Leaving the full-screen modes comes first, so that the remaining resets work on the normal
    // layout.
    for (QAction *action : fullScreenActions())
        action->setChecked(false);
    window()->mainActions()->splitViewAct->setChecked(false);
    window()->options()->widgetsIndependent = false;
    window()->options()->fontsize = 12;
    window()->options()->consolefontsize = 10;
    window()->options()->menuDepth = 3;
    window()->stopAll();
    // Pages are marked unmodified before their tabs are deleted, so that no edit made by a test
    // counts as unsaved work.
    for (DocumentPage *page : std::as_const(window()->documents()))
        page->setModified(false);
    // Tabs go from the end, which leaves the lower indexes valid, and one page stays for the next
    // test. The loop can shrink the list but not refill it, so a test that closes every page must
    // make a new one itself.
    while (window()->documents().size() > 1)
        window()->deleteTab(window()->documents().size() - 1);
}

// One mode at a time; each leaves the layout as it found it.
void tst_TonelithViews::fullScreenModes()
{
    Tonelith *w = window();
    QVERIFY(!w->findChild<DockHelp *>()->isHidden());
    QVERIFY(!w->console()->isHidden());
    // The dock's area and the console's floating state are noted before any mode starts, so the
    // later checks compare with the layout found here and not with an assumed default.
    const Qt::DockWidgetArea helpArea = w->dockWidgetArea(w->findChild<DockHelp *>());
    const bool consoleFloating = w->console()->isFloating();

    w->mainActions()->viewEditorFullScreenAct->setChecked(true);
    QCOMPARE(w->fullScreenComponent(), QStringLiteral("editor"));
    QVERIFY(w->isFullScreen());
    for (QDockWidget *dock : w->findChildren<QDockWidget *>())
        QVERIFY2(dock->isHidden(), qPrintable(dock->objectName()));
    QVERIFY(!w->mainActions()->controlToolBar->isHidden()); // docks only

    // Switches straight from the editor mode to the help mode without unchecking the first. The
    // first mode has to be undone on the way: its action is unchecked, the window leaves full
    // screen and the console returns, and then the help dock floats maximized.
    w->mainActions()->viewHelpFullScreenAct->setChecked(true);
    QVERIFY(!w->mainActions()->viewEditorFullScreenAct->isChecked());
    QVERIFY(!w->isFullScreen());
    QVERIFY(!w->console()->isHidden());
    QVERIFY(w->findChild<DockHelp *>()->isFloating());
    QVERIFY(w->findChild<DockHelp *>()->isMaximized());
    QCOMPARE(w->fullScreenComponent(), QStringLiteral("help"));

    w->mainActions()->viewHelpFullScreenAct->setChecked(false);
    QCOMPARE(w->fullScreenComponent(), QString());
    QVERIFY(!w->findChild<DockHelp *>()->isFloating());
    // Being docked again is not enough; the dock must return to the area it came from.
    QCOMPARE(w->dockWidgetArea(w->findChild<DockHelp *>()), helpArea);
    QVERIFY(!w->findChild<DockHelp *>()->isHidden());
    QVERIFY(!w->console()->isHidden());
    QCOMPARE(w->console()->isFloating(), consoleFloating);

    w->mainActions()->viewHtmlFullScreenAct->setChecked(true);
    QVERIFY(w->findChild<CsoundHtmlView *>()->isFloating());
    QCOMPARE(w->fullScreenComponent(), QStringLiteral("html"));
    w->mainActions()->viewHtmlFullScreenAct->setChecked(false);
    QVERIFY(!w->findChild<CsoundHtmlView *>()->isFloating());

    w->mainActions()->viewFullScreenAct->setChecked(true);
    QVERIFY(w->isFullScreen());
    QCOMPARE(w->fullScreenComponent(), QStringLiteral("mainwindow"));
    w->mainActions()->viewFullScreenAct->setChecked(false);
    QVERIFY(!w->isFullScreen());
    QCOMPARE(w->fullScreenComponent(), QString());
}

void tst_TonelithViews::fullScreenWidgets()
{
    Tonelith *w = window();
    // Set before the file is opened, so that the page is loaded with the option already on.
    // cleanup() turns it off again.
    w->options()->widgetsIndependent = true;
    QVERIFY(open(QStringLiteral("widgets.csd"), viewsCsd));
    WidgetLayout *panel = current()->getWidgetLayout();
    QVERIFY(panel);
    w->mainActions()->viewWidgetsFullScreenAct->setChecked(true);
    QCOMPARE(w->fullScreenComponent(), QStringLiteral("widgets"));
    QVERIFY(panel->isVisible());
    QVERIFY(panel->isMaximized());
    w->mainActions()->viewWidgetsFullScreenAct->setChecked(false);
    QVERIFY(!panel->isMaximized());
    QCOMPARE(w->fullScreenComponent(), QString());

    // No page: the action does not stay checked without a mode.
    while (!w->documents().isEmpty())
        w->deleteTab(0);
    QVERIFY(!w->currentPage());
    w->mainActions()->viewWidgetsFullScreenAct->setChecked(true);
    // With no page there is no panel to maximize. The action must uncheck itself, or the menu
    // would show a mode that fullScreenComponent() does not report.
    QVERIFY(!w->mainActions()->viewWidgetsFullScreenAct->isChecked());
    QCOMPARE(w->fullScreenComponent(), QString());
    // Puts a page back, since cleanup() and the following tests count on finding one.
    w->newFile();
}

// Walks through random mode changes and checks after each that at most one action is checked and
// that the window reports the matching component. One toggle may enter a mode, leave it or jump
// from one to another.
void tst_TonelithViews::fullScreenRandomToggles()
{
    Tonelith *w = window();
    QVERIFY(open(QStringLiteral("random.csd"), viewsCsd));
    const QList<QAction *> actions = fullScreenActions();
    // Same order as fullScreenActions(); entry i names the mode of action i.
    const QStringList components = {QStringLiteral("mainwindow"), QStringLiteral("editor"),
                                    QStringLiteral("html"), QStringLiteral("help"),
                                    QStringLiteral("widgets")};
    // A fixed seed gives the same sequence on each run, so the round number printed on failure is
    // enough to find the step again.
    QRandomGenerator random(37);
    for (int round = 0; round < 200; ++round) {
        // The option may change while a mode is on, so leaving the widgets mode is also tried
        // under a different setting from the one it was entered with.
        w->options()->widgetsIndependent = random.bounded(2) == 1;
        QAction *action = actions.at(random.bounded(actions.size()));
        action->setChecked(!action->isChecked());
        int checked = 0;
        // Stays empty when no action is checked, which is what fullScreenComponent() must then
        // return.
        QString expected;
        for (int i = 0; i < actions.size(); ++i) {
            if (actions.at(i)->isChecked()) {
                ++checked;
                expected = components.at(i);
            }
        }
        QVERIFY2(checked <= 1, qPrintable(QString::number(round)));
        QCOMPARE(w->fullScreenComponent(), expected);
    }
}

void tst_TonelithViews::splitViewModes()
{
    Tonelith *w = window();
    DocumentPage *page = open(QStringLiteral("split.csd"), viewsCsd);
    QVERIFY(page);
    const QList<QAction *> sections = {
        w->mainActions()->showOrcAct,       w->mainActions()->showScoreAct,
        w->mainActions()->showOptionsAct,   w->mainActions()->showFileBAct,
        w->mainActions()->showOtherAct,     w->mainActions()->showOtherCsdAct,
        w->mainActions()->showWidgetEditAct};
    QList<bool> start;
    for (QAction *action : sections)
        start << action->isChecked();
    // The defaults are checked first because the next expected mode follows from them. Three
    // sections are on, and 14 is 2 + 4 + 8, three bits.
    QCOMPARE(start, (QList<bool>{true, true, true, false, false, false, false}));

    w->mainActions()->splitViewAct->setChecked(true);
    QCOMPARE(page->getViewMode(), 14);
    w->splitView(false);
    QCOMPARE(page->getViewMode(), 0);
    for (QAction *action : sections)
        action->setChecked(false);
    w->splitView(true);
    // With no section checked the split view still opens, falling back on 6 = 2 + 4, two of the
    // three bits that make up the default 14.
    QCOMPARE(page->getViewMode(), 6);
    for (QAction *action : sections)
        action->setChecked(true);
    w->splitView(true);
    // Seven checked sections set seven bits: 2 + 4 + 8 + 16 + 32 + 64 + 128 = 254.
    QCOMPARE(page->getViewMode(), 254);

    // A section toggle shows or hides its editor in split mode only.
    const auto shown = [page] {
        int count = 0;
        // isVisibleTo() asks whether an editor would show if the view itself were shown, so the
        // count does not depend on the state of the windows around it.
        for (const QWidget *editor : page->getView()->findChildren<QPlainTextEdit *>())
            count += editor->isVisibleTo(page->getView()) ? 1 : 0;
        return count;
    };
    const int all = shown();
    w->mainActions()->showOrcAct->setChecked(false);
    // A toggle hides the pane at once but leaves the mode number alone. The number is worked out
    // from the checked sections when splitView(true) is called.
    QCOMPARE(page->getViewMode(), 254);
    QVERIFY(shown() < all);
    w->mainActions()->showOrcAct->setChecked(true);
    QCOMPARE(shown(), all);
    w->splitView(false);
    const int single = shown();
    w->mainActions()->showOrcAct->setChecked(false);
    QCOMPARE(page->getViewMode(), 0);
    // Outside the split view the toggle must change neither the mode nor the single editor. It
    // just sets what the next split view will contain.
    QCOMPARE(shown(), single);
    // cleanup() does not reset the section actions, and the undo rows that follow expect the
    // default sections.
    for (int i = 0; i < sections.size(); ++i)
        sections[i]->setChecked(start[i]);
}

void tst_TonelithViews::splitViewKeepsFormats_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addRow("text after the csd") << QStringLiteral("aftertail.csd");
    QTest::addRow("score file") << QStringLiteral("notes.sco");
}

// Leaving the split view gives the highlighter its whole-text section back.
void tst_TonelithViews::splitViewKeepsFormats()
{
    QFETCH(QString, fixture);
    // The leading :: is needed because the fetched variable has the same name as the function and
    // hides it.
    QFile source(::fixture(QStringLiteral("app/") + fixture));
    QVERIFY(source.open(QIODevice::ReadOnly));
    DocumentPage *page = open(fixture, source.readAll());
    QVERIFY(page);
    QPlainTextEdit *editor = page->getView()->getMainEditor();
    // A copy taken before the split, compared block by block after it. If the highlighter kept
    // working on one section, the colours of the text outside that section would differ here.
    const auto before = viewsBlockFormats(editor);
    const QString text = editor->toPlainText();
    QVERIFY(!before.isEmpty());
    window()->splitView(true);
    window()->splitView(false);
    QCOMPARE(page->getViewMode(), 0);
    QCOMPARE(editor->toPlainText(), text);
    // The highlighter colours its new document on the next turn of the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(viewsBlockFormats(editor), before, waitLimitMs);
}

void tst_TonelithViews::undoSurvivesEveryChangeOfView_data()
{
    using Change = std::function<void(Tonelith *)>;
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("inSplitView"); // made, and undone, in the split view
    // Returns a callable that flips the action twice, so it ends in the state it began in,
    // whichever that was. With the split view off, for example, the action goes on and then off
    // again.
    const auto toggle = [](QAction *action) {
        return [action] {
            action->setChecked(!action->isChecked());
            action->setChecked(!action->isChecked());
        };
    };
    // A failed QVERIFY in these lambdas returns from the lambda alone. Qt Test still records the
    // failure, and the test body goes on to its own checks.
    const auto save = [](Tonelith *w) { QVERIFY(w->save()); };
    const auto runThatSaves = [](Tonelith *w) {
        // With this option on, the run is expected to save the page first, which the last check of
        // this lambda confirms. The score holds one note of one second, so the performance ends by
        // itself and needs no stop().
        w->options()->savechanges = true;
        w->play();
        DocumentPage *page = w->currentPage();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isRunning(), waitLimitMs);
        QVERIFY(!page->isModified()); // it saved
    };
    // Changing the option has no effect on the editors by itself; applySettings() carries it to
    // them.
    const auto theme = [](Tonelith *w) {
        w->options()->highlightingTheme = QStringLiteral("dark");
        w->applySettings();
    };
    const auto font = [](Tonelith *w) {
        w->options()->font = QStringLiteral("Monospace");
        w->options()->fontsize = 15;
        w->applySettings();
    };
    // The rows keep copies of this pointer and use it after this function has returned. That works
    // because the window, and its actions with it, lives until cleanupTestCase().
    MainActions *a = window()->mainActions();
    // clang-format off
    QTest::addRow("split view on and off")   << Change([=](Tonelith *) { toggle(a->splitViewAct)(); }) << false;
    QTest::addRow("window full screen")      << Change([=](Tonelith *) { toggle(a->viewFullScreenAct)(); }) << false;
    QTest::addRow("editor full screen")      << Change([=](Tonelith *) { toggle(a->viewEditorFullScreenAct)(); }) << false;
    QTest::addRow("html full screen")        << Change([=](Tonelith *) { toggle(a->viewHtmlFullScreenAct)(); }) << false;
    QTest::addRow("help full screen")        << Change([=](Tonelith *) { toggle(a->viewHelpFullScreenAct)(); }) << false;
    QTest::addRow("widgets full screen")     << Change([=](Tonelith *) { toggle(a->viewWidgetsFullScreenAct)(); }) << false;
    QTest::addRow("a theme")                 << Change(theme) << false;
    QTest::addRow("a font")                  << Change(font) << false;
    QTest::addRow("a larger font")           << Change([](Tonelith *w) { w->changeFontSize(2); }) << false;
    QTest::addRow("a save")                  << Change(save) << false;
    QTest::addRow("a run that saves")        << Change(runThatSaves) << false;
    // Toggles the options pane and not the orchestra pane, since the latter holds the edit that is
    // to be undone.
    QTest::addRow("split view: a pane hidden and shown") << Change([=](Tonelith *) { toggle(a->showOptionsAct)(); }) << true;
    QTest::addRow("split view: its sections changed")
        << Change([a](Tonelith *w) {
               // Each section change is followed by splitView(true), which rebuilds the view from
               // the checked sections while it is already split. The extra section starts
               // unchecked, so the row ends with the panes it began with.
               a->showOtherAct->setChecked(true);
               w->splitView(true);
               a->showOtherAct->setChecked(false);
               w->splitView(true);
           }) << true;
    QTest::addRow("split view: editor full screen") << Change([=](Tonelith *) { toggle(a->viewEditorFullScreenAct)(); }) << true;
    QTest::addRow("split view: a theme")     << Change(theme) << true;
    QTest::addRow("split view: a save")      << Change(save) << true;
    QTest::addRow("split view: a run that saves") << Change(runThatSaves) << true;
    // clang-format on
}

// Text typed before a change of view or setting, and an edit made in the split view's
// orchestra pane, are undone by Ctrl+Z afterwards: the split view's pane or the editor.
void tst_TonelithViews::undoSurvivesEveryChangeOfView()
{
    using Change = std::function<void(Tonelith *)>;
    // The alias must name the same type as in the _data function, because QFETCH compares the
    // column's type with the requested one.
    QFETCH(Change, change);
    QFETCH(bool, inSplitView);
    Tonelith *w = window();
    // A full copy of the options, written back and applied by the guard on any way out, including
    // the early return of a failed check. The theme, font and savechanges rows would otherwise
    // leak into later tests, as cleanup() resets just a few options.
    const Options before = *w->options();
    const auto restore = qScopeGuard([w, before] {
        *w->options() = before;
        w->applySettings();
    });
    DocumentPage *page = open(QStringLiteral("undo.csd"), viewsCsd);
    QVERIFY(page);
    DocumentView *view = page->getView();
    QPlainTextEdit *editor = view->getMainEditor();
    const QString original = view->getFullText();

    QTextCursor cursor(editor->document()->findBlockByNumber(4)); // "instr 1"
    QCOMPARE(cursor.block().text(), QStringLiteral("instr 1"));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    // The typed characters form one undo step, so a single Ctrl+Z must later remove " ; typed" as
    // a whole.
    QTest::keyClicks(editor, QStringLiteral(" ; typed"));
    const QString typed = view->getFullText();
    QVERIFY(typed.contains(QLatin1String("instr 1 ; typed\nendin\n")));
    w->mainActions()->splitViewAct->setChecked(true);
    QVERIFY(view->isSplitView());
    auto *pane = view->findChild<QPlainTextEdit *>(QStringLiteral("orcEditor"));
    // The orchestra text ends with a line break, so typing at its end starts a new line after
    // "endin". The full text then has a line break between the typed words and the closing tag.
    pane->moveCursor(QTextCursor::End);
    QTest::keyClicks(pane, QStringLiteral("; in the pane"));
    const QString edited = view->getFullText();
    QVERIFY(edited.contains(QLatin1String("endin\n; in the pane\n</CsInstruments>")));
    // For the rows outside the split view, the edit made in the pane has to be carried into the
    // main editor together with its undo step.
    if (!inSplitView)
        w->mainActions()->splitViewAct->setChecked(false);
    QCOMPARE(view->isSplitView(), inSplitView);

    change(w);

    QCOMPARE(view->isSplitView(), inSplitView);
    // The change itself must leave both the view mode and the text as they were; otherwise the
    // undo checks below would start from a different state.
    QCOMPARE(view->getFullText(), edited);
    QWidget *keys = inSplitView ? static_cast<QWidget *>(pane) : editor;
    // Undo runs backwards: the first Ctrl+Z takes away the pane's edit and gives typed, the second
    // takes away the text typed before the split and gives original.
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->getFullText(), typed);
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->getFullText(), original);
    w->mainActions()->splitViewAct->setChecked(false);
    // Leaving the split view after the undo must not bring an undone edit back. For rows that are
    // not split this step changes nothing.
    QCOMPARE(view->getFullText(), original);
}

void tst_TonelithViews::zoomByFocus()
{
    Tonelith *w = window();
    DocumentPage *first = open(QStringLiteral("zoom1.csd"), viewsCsd);
    DocumentPage *second = open(QStringLiteral("zoom2.csd"), viewsCsd);
    QVERIFY(first && second);
    w->activateWindow();
    // Keyboard focus is given within the active window, and the zoom target is chosen by focus, so
    // the window has to be active first.
    QVERIFY(QTest::qWaitForWindowActive(w));

    // The help page alone.
    QWidget *helpText = w->findChild<DockHelp *>()->findChild<QWidget *>(QStringLiteral("text"));
    QVERIFY(helpText);
    helpText->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(w->findChild<DockHelp *>()->hasFocus(), waitLimitMs);
    const int helpSize = helpText->font().pointSize();
    const double fontSize = w->options()->fontsize;
    w->increaseFontSize();
    QCOMPARE(helpText->font().pointSize(), helpSize + 1);
    // Zooming the help text must leave the editors' stored size alone.
    QCOMPARE(w->options()->fontsize, fontSize);

    // The console: the current page's only; later pages take the stored size.
    w->console()->widget()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(w->console()->widgetHasFocus(), waitLimitMs);
    const double consoleSize = w->options()->consolefontsize;
    const int firstConsole = first->getConsole()->document()->defaultFont().pointSize();
    w->increaseFontSize();
    QCOMPARE(w->options()->consolefontsize, consoleSize + 1);
    // The second page is the current one, as it was opened last. From a stored size of 10, its
    // console and the option go to 11 while the first page's console stays as it was.
    QCOMPARE(second->getConsole()->document()->defaultFont().pointSize(),
             static_cast<int>(consoleSize + 1));
    QCOMPARE(first->getConsole()->document()->defaultFont().pointSize(), firstConsole);
    DocumentPage *third = open(QStringLiteral("zoom3.csd"), viewsCsd);
    QVERIFY(third);
    QCOMPARE(third->getConsole()->document()->defaultFont().pointSize(),
             static_cast<int>(consoleSize + 1));

    // Otherwise every editor and the code pad.
    third->getView()->getMainEditor()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!w->console()->widgetHasFocus(), waitLimitMs);
    // Sets the option alone, to give the step a known start. The increase to 13 must then reach
    // the editors of the three open pages, not just the current one.
    w->options()->fontsize = 12;
    w->increaseFontSize();
    QCOMPARE(w->options()->fontsize, 13.0);
    for (DocumentPage *page : {first, second, third})
        QCOMPARE(page->getView()->getMainEditor()->font().pointSize(), 13);
    for (int i = 0; i < 30; ++i)
        w->decreaseFontSize();
    // At one point a step, 13 reaches 4 after nine calls; the remaining ones must leave it at this
    // lower bound.
    QCOMPARE(w->options()->fontsize, 4.0);
    QCOMPARE(first->getView()->getMainEditor()->font().pointSize(), 4);
    w->storeSettings();
    // A second QSettings object with the same names sees the new value at once, because Qt shares
    // settings between objects within one process.
    QCOMPARE(QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
                 .value(QStringLiteral("Options/Editor/fontsize"))
                 .toDouble(),
             4.0);
}

void tst_TonelithViews::virtualMessages_data()
{
    QTest::addColumn<bool>("note");
    // For a note the order is on or off, key, channel, velocity; for a controller it is channel,
    // controller number, value. Channels count from 1 here but from 0 in the status byte, so
    // channel 10 gives the low digit 9 and channel 16 gives f.
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QByteArray>("bytes");
    // clang-format off
    QTest::addRow("note on")        << true  << QList<int>{1, 60, 1, 100}  << QByteArray("\x90\x3c\x64", 3);
    // The explicit length is needed because the message ends in a zero byte; without it the array
    // would stop there and hold two bytes.
    QTest::addRow("note off ch 10") << true  << QList<int>{0, 60, 10, 0}   << QByteArray("\x89\x3c\x00", 3);
    QTest::addRow("cc ch 16")       << false << QList<int>{16, 7, 127}     << QByteArray("\xbf\x07\x7f", 3);
    // From here on one argument is out of range in each row, and the expected result is an empty
    // message. Channels run from 1 to 16, the on flag is 0 or 1, and velocities and values end at
    // 127.
    QTest::addRow("channel 0")      << true  << QList<int>{1, 60, 0, 100}  << QByteArray();
    QTest::addRow("channel 17")     << true  << QList<int>{1, 60, 17, 100} << QByteArray();
    QTest::addRow("on 2")           << true  << QList<int>{2, 60, 1, 100}  << QByteArray();
    QTest::addRow("velocity 128")   << true  << QList<int>{1, 60, 1, 128}  << QByteArray();
    QTest::addRow("cc channel 0")   << false << QList<int>{0, 7, 127}      << QByteArray();
    QTest::addRow("cc value 128")   << false << QList<int>{1, 7, 128}      << QByteArray();
    // clang-format on
}

void tst_TonelithViews::virtualMessages()
{
    QFETCH(bool, note);
    QFETCH(QList<int>, values);
    QFETCH(QByteArray, bytes);
    const std::vector<unsigned char> message =
        note ? Tonelith::virtualNoteMessage(values[0], values[1], values[2], values[3])
             : Tonelith::virtualControlMessage(values[0], values[1], values[2]);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(message.data()),
                        static_cast<int>(message.size())),
             bytes);
}

void tst_TonelithViews::virtualNoteReachesRunningPage()
{
    // The score has no note; "f 0 60" merely keeps the performance alive for 60 seconds.
    // Instrument 1 therefore sounds through MIDI channel 1 alone, and prints the key number when
    // it starts.
    const QByteArray csd = "<CsoundSynthesizer>\n<CsOptions>\n-n\n</CsOptions>\n"
                           "<CsInstruments>\nksmps = 64\ninstr 1\ninote notnum\n"
                           "prints \"key %d\\n\", inote\nendin\n</CsInstruments>\n<CsScore>\n"
                           "f 0 60\n</CsScore>\n</CsoundSynthesizer>\n";
    DocumentPage *page = open(QStringLiteral("midi.csd"), csd);
    QVERIFY(page);
    window()->play();
    QTRY_VERIFY_WITH_TIMEOUT(page->isRunning(), waitLimitMs);
    // A note on channel 0 would be a system reset: nothing is sent.
    window()->virtualMidiIn(1, 61, 0, 100);
    // Sent after the refused note on purpose: once "key 60" is in the console, an earlier key 61
    // would have been printed as well, so its absence means something.
    window()->virtualMidiIn(1, 60, 1, 100);
    QTRY_VERIFY_WITH_TIMEOUT(page->getConsole()->toPlainText().contains(QStringLiteral("key 60")),
                             waitLimitMs);
    QVERIFY(!page->getConsole()->toPlainText().contains(QStringLiteral("key 61")));
    window()->stop();
    // Waits for the performance to end before cleanup() deletes the tab.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isRunning(), waitLimitMs);
}

void tst_TonelithViews::tableSyntaxInserted()
{
    DocumentPage *page = open(QStringLiteral("table.csd"), viewsCsd);
    QVERIFY(page);
    QPlainTextEdit *editor = page->getView()->getMainEditor();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    editor->setTextCursor(cursor);
    // The text goes in at the cursor, here the very start, and gets a line break of its own so
    // that it does not run into the first tag.
    window()->handleTableSyntax(QStringLiteral("f 1 0 1024 10 1"));
    QVERIFY(
        editor->toPlainText().startsWith(QStringLiteral("f 1 0 1024 10 1\n<CsoundSynthesizer>")));
}

void tst_TonelithViews::toolWindowClosedUnchecksAction()
{
    Tonelith *w = window();
    struct Tool
    {
        // Pointers to member functions let one loop test both tools: one function shows the
        // window, the other returns it, or null when there is none.
        QAction *action;
        void (Tonelith::*show)(bool);
        QWidget *(Tonelith::*open)() const;
    };
    const Tool tools[] = {{w->mainActions()->virtualKeyboardAct, &Tonelith::showVirtualKeyboard,
                           &Tonelith::virtualKeyboardWindow},
                          {w->mainActions()->tableEditorAct, &Tonelith::showTableEditor,
                           &Tonelith::tableEditorWindow}};
    for (const Tool &entry : tools) {
        QAction *action = entry.action;
        {
            // Checks the action without emitting its signal, so that the direct call below is what
            // opens the window. The inner scope ends the block before the window is closed.
            const QSignalBlocker blocker(action);
            action->setChecked(true);
        }
        (w->*entry.show)(true);
        QWidget *tool = (w->*entry.open)();
        QVERIFY(tool);
        tool->show();
        // The spy has to exist before close(), and the deletion may wait for the event loop, hence
        // the wait below. After that the tool pointer is no longer valid, so the window is asked
        // again for its tool.
        QSignalSpy gone(tool, &QObject::destroyed);
        tool->close();
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, waitLimitMs);
        QVERIFY(!action->isChecked());
        QVERIFY(!(w->*entry.open)());
    }
}

void tst_TonelithViews::noPythonQtWarning()
{
    window()->showNoPythonQtWarning();
    // The warning is recorded by the fixture, which lets the test compare its kind, title and text
    // without anyone closing a dialog.
    QCOMPARE(m_fixture.prompts.size(), 1);
    const PromptRequest &prompt = m_fixture.prompts.first();
    QCOMPARE(prompt.kind, PromptRequest::Warning);
    QCOMPARE(prompt.title, QStringLiteral("Tonelith"));
    QCOMPARE(prompt.text, QStringLiteral("This version of Tonelith has been compiled without "
                                         "PythonQt support.\nExtended Python features are not "
                                         "available"));
    QVERIFY(m_fixture.logContains(QStringLiteral("Tonelith::showNoPythonQtWarning()")));
}

void tst_TonelithViews::exampleMenu()
{
    QTemporaryDir examples;
    const QDir dir(examples.path());
    for (const char *folder : {"b", "FLOSS Examples", "SourceMaterials", "a", "Zed", "floss"})
        QVERIFY(dir.mkpath(QString::fromLatin1(folder)));
    for (const char *file : {"PIECE.CSD", "b.csd", "Alpha.csd", "song.wav", "doc.pdf", "page.html",
                             "FLOSS Examples/x.csd", "a/y.csd"})
        QVERIFY(viewsTouch(dir.filePath(QString::fromLatin1(file))));
    QMenu menu;
    window()->fillExampleSubmenu(QDir(dir.absolutePath()), &menu, 0);
    // Folders come before files, and both are sorted with capitals ahead of small letters, so
    // "Zed" precedes "a". SourceMaterials and the .wav file are left out, while "PIECE.CSD" shows
    // that the file suffix is matched in either case.
    QCOMPARE(viewsMenuTexts(&menu),
             (QStringList{"FLOSS Examples/", "Zed/", "a/", "b/", "floss/", "Alpha.csd", "PIECE.CSD",
                          "b.csd", "doc.pdf", "page.html"}));
    // This folder name gets a link and a separator above its files. The match is on the exact
    // name, so the empty "floss" folder gets neither.
    QCOMPARE(viewsMenuTexts(viewsSubmenu(&menu, "FLOSS Examples")),
             (QStringList{"Read FLOSS Manual Online", "-", "x.csd"}));
    QCOMPARE(viewsMenuTexts(viewsSubmenu(&menu, "floss")), QStringList());
    for (const QAction *action : menu.actions()) {
        if (!action->menu()) {
            QVERIFY(QDir::isAbsolutePath(action->data().toString()));
            // The data carries the absolute path that is opened later; the visible text is just
            // the file name.
            QCOMPARE(action->data().toString(), dir.absoluteFilePath(action->text()));
        }
    }

    // The whole menu, filled again in its place: the collection, the built-in examples, the
    // folder command.
    const QString previous = window()->options()->examplePath;
    window()->options()->examplePath = examples.path();
    QMenu *before = window()->mainActions()->examplesMenu;
    window()->fillExampleMenu();
    // The menu is emptied and filled again but must remain the same object, because the pointer
    // taken before the call is used again after it.
    QCOMPARE(window()->mainActions()->examplesMenu, before);
    const QStringList texts = viewsMenuTexts(before);
    QCOMPARE(texts.first(), QStringLiteral("FLOSS Examples/"));
    QCOMPARE(texts.mid(texts.size() - 2), (QStringList{"-", "Open Examples Folder"}));
    // The last two entries are the separator and the command. Being before position size - 3 means
    // that at least one entry stands between the collection's last file and that pair: with
    // page.html at 9, the menu has 13 entries or more.
    QVERIFY(texts.indexOf(QStringLiteral("page.html")) < texts.size() - 3);
    window()->options()->examplePath = previous;
    // The option is restored first and the menu filled again from it, or the menu would keep
    // entries for a temporary folder that is deleted on return.
    window()->fillExampleMenu();
}

void tst_TonelithViews::exampleMenuMissingFolder()
{
    QTemporaryDir parent;
    const QString previous = window()->options()->examplePath;
    // A path inside a new, empty temporary folder that is not created, so it cannot exist by
    // chance.
    window()->options()->examplePath = parent.filePath(QStringLiteral("missing"));
    window()->fillExampleMenu();
    // The expected built-in entries are read from the program's own resources and sorted without
    // regard to case, so adding an example there needs no change here.
    QStringList builtIn = QDir(QStringLiteral(":/examples"))
                              .entryList({QStringLiteral("*.csd"), QStringLiteral("*.html")},
                                         QDir::Files, QDir::Name | QDir::IgnoreCase);
    // Without the collection the program's own folder may hold examples: only the tail is ours.
    const QStringList texts = viewsMenuTexts(window()->mainActions()->examplesMenu);
    QCOMPARE(texts.mid(texts.size() - builtIn.size() - 2),
             builtIn + QStringList({"-", "Open Examples Folder"}));
    // Where the manual's examples stand in for the collection, the menu reaches every one.
    if (const QString manual = window()->manualExamplesStandIn(); !manual.isEmpty()) {
        QStringList reached;
        int largest = 0;
        viewsReachable(window()->mainActions()->examplesMenu, &reached, &largest);
        QDir folder(manual);
        folder.setNameFilters({"*.csd", "*.pdf", "*.html"});
        for (const QString &file : folder.entryList(QDir::Files))
            QVERIFY2(reached.contains(folder.absoluteFilePath(file)), qPrintable(file));
        // A large folder must be split up, with no single menu holding more than 256 files.
        QVERIFY2(largest <= 256, qPrintable(QString::number(largest)));
    }
    window()->options()->examplePath = previous;
    window()->fillExampleMenu();
}

void tst_TonelithViews::flatExampleFolder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("menus"); // the top menu: its folders, then its letters
    // The manual's folder: 1,312 examples, from "0dbfs" to "zfilter2", with 149 under one
    // letter, a few names in capitals and a sub-folder.
    QStringList manual;
    const char *const starts = "abcdefghijklmnopqrstuvwxyz0";
    for (int i = 0; i < 1312; ++i) {
        // The first 149 names take index 18, "s". The rest reach all 27 starts, because 7 and 27
        // share no factor, and 43 of them fall on "s" again, so that letter gets 192 files, still
        // under the limit of 256.
        const int letter = i < 149 ? 18 : (i * 7) % 27;
        // The padded number keeps the names distinct. For i = 150 the index is 1050 % 27 = 24,
        // "y", and the result is "yaex0150.csd"; for i = 0 the name starts with a capital,
        // "Saex0000.csd". Names in either case belong to the same letter menu.
        manual << QStringLiteral("%1%2ex%3.csd")
                      .arg(i % 97 == 0 ? QChar::fromLatin1(starts[letter]).toUpper()
                                       : QChar::fromLatin1(starts[letter]))
                      .arg(i % 5 ? QStringLiteral("o") : QStringLiteral("a"))
                      .arg(i, 4, 10, QLatin1Char('0'));
    }
    QStringList letters{"musical/", "0/"};
    for (char c = 'A'; c <= 'Z'; ++c)
        letters << QString(QLatin1Char(c)) + QLatin1Char('/');
    QTest::addRow("the manual's 1,312 examples") << manual << letters;
    // 600 files exceed two menus of 256, which hold 512, so a third one is needed. The first keeps
    // the plain letter and the others are numbered from 2.
    QStringList many;
    for (int i = 0; i < 600; ++i)
        many << QStringLiteral("s%1.csd").arg(i, 3, 10, QLatin1Char('0'));
    QTest::addRow("one letter of more than the limit")
        << many << QStringList{"musical/", "S/", "S (2)/", "S (3)/"};
    // Exactly 256 files still count as within the limit, so they are listed directly after the
    // folder without letter menus. The padded numbers make the order of creation the sorted order
    // too.
    QStringList few;
    for (int i = 0; i < 256; ++i)
        few << QStringLiteral("f%1.csd").arg(i, 3, 10, QLatin1Char('0'));
    QStringList plain{"musical/"};
    plain += few;
    QTest::addRow("within the limit: the folder rule") << few << plain;
}

void tst_TonelithViews::flatExampleFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, menus);
    QTemporaryDir examples;
    const QDir dir(examples.path());
    // The sub-folder must keep its own submenu, and its file has to be reachable beside the letter
    // menus.
    QVERIFY(dir.mkpath(QStringLiteral("musical")));
    QVERIFY(viewsTouch(dir.filePath(QStringLiteral("musical/piece.csd"))));
    QVERIFY(viewsTouch(dir.filePath(QStringLiteral("notes.txt")))); // not an example
    for (const QString &file : std::as_const(files))
        QVERIFY(viewsTouch(dir.filePath(file)));
    QMenu menu;
    window()->fillFlatExampleMenu(QDir(dir.absolutePath()), &menu);
    QCOMPARE(viewsMenuTexts(&menu), menus);
    QStringList reached;
    int largest = 0;
    viewsReachable(&menu, &reached, &largest);
    QStringList expected{dir.absoluteFilePath(QStringLiteral("musical/piece.csd"))};
    for (const QString &file : std::as_const(files))
        expected << dir.absoluteFilePath(file);
    // The menu groups files by letter, so both lists are sorted before they are compared.
    // Comparing whole lists, not sets, also catches a file that appears twice.
    std::sort(reached.begin(), reached.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(reached, expected); // each example once, none left out
    QVERIFY2(largest <= 256, qPrintable(QString::number(largest)));
}

void tst_TonelithViews::favouriteMenu()
{
    QTemporaryDir favourites;
    const QDir dir(favourites.path());
    QVERIFY(dir.mkpath(QStringLiteral("SourceMaterials")));
    QVERIFY(dir.mkpath(QStringLiteral("sub")));
    for (const char *file : {"x.csd", "a.orc", "b.sco", "c.udo", "d.inc", "e.py", "f.txt", "g.wav",
                             "SourceMaterials/s.csd"})
        QVERIFY(viewsTouch(dir.filePath(QString::fromLatin1(file))));
    window()->options()->favoriteDir = favourites.path();
    window()->fillFavoriteMenu();
    QMenu *menu = window()->mainActions()->favoriteMenu;
    // Unlike the example menu, this one shows SourceMaterials, and it takes orchestra, score,
    // include and script files too. The .txt and .wav files are left out.
    QCOMPARE(viewsMenuTexts(menu), (QStringList{"SourceMaterials/", "sub/", "a.orc", "b.sco",
                                                "c.udo", "d.inc", "e.py", "x.csd"}));
    QCOMPARE(viewsMenuTexts(viewsSubmenu(menu, "SourceMaterials")), QStringList{"s.csd"});
    window()->options()->favoriteDir.clear();
    window()->fillFavoriteMenu();
    // Filled again, the menu keeps no sub-menu of the folder shown before.
    QCOMPARE(viewsMenuTexts(menu).size(), 1);
    // Submenus are child objects of the menu, so removing the actions alone would leave them alive
    // and let them pile up with each refill.
    QVERIFY(menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly).isEmpty());
}

void tst_TonelithViews::menuDepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::addRow("0") << 0;
    QTest::addRow("3") << 3;
}

// Five nested folders l1/l2/l3/l4/l5, a file in each: the levels down to the depth are
// filled, the next one shows empty submenus.
void tst_TonelithViews::menuDepth()
{
    QFETCH(int, depth);
    QTemporaryDir tree;
    QString path = tree.path();
    QVERIFY(viewsTouch(path + QStringLiteral("/top.csd")));
    for (int level = 1; level <= 5; ++level) {
        path += QStringLiteral("/l%1").arg(level);
        QVERIFY(QDir().mkpath(path));
        QVERIFY(viewsTouch(path + QStringLiteral("/f%1.csd").arg(level)));
    }
    // The option is read when the menu is filled, so it is set before the call; cleanup() returns
    // it to 3.
    window()->options()->menuDepth = depth;
    QMenu menu;
    window()->fillExampleSubmenu(QDir(tree.path()), &menu, 0);
    const QMenu *level = &menu;
    QCOMPARE(viewsMenuTexts(level), (QStringList{"l1/", "top.csd"}));
    // With depth 3 this visits l1, l2 and l3, each holding its file and the next folder. With
    // depth 0 it does not run, and the check after the loop applies to l1 directly.
    for (int i = 1; i <= depth; ++i) {
        level = viewsSubmenu(level, QStringLiteral("l%1").arg(i));
        QVERIFY(level);
        QCOMPARE(viewsMenuTexts(level), (QStringList{QStringLiteral("l%1/").arg(i + 1),
                                                     QStringLiteral("f%1.csd").arg(i)}));
    }
    level = viewsSubmenu(level, QStringLiteral("l%1").arg(depth + 1));
    QVERIFY(level);
    // The folder one level too deep is still shown, but it was not read: l4 for depth 3, l1 for
    // depth 0. Both hold a file on disk, so an empty menu proves the cut.
    QVERIFY(level->actions().isEmpty());
}

void tst_TonelithViews::menuLimits()
{
    QTemporaryDir favourites;
    for (int i = 0; i < 100; ++i)
        QVERIFY(viewsTouch(
            favourites.filePath(QStringLiteral("f%1.csd").arg(i, 3, 10, QLatin1Char('0')))));
    QMenu menu;
    window()->fillFavoriteSubMenu(QDir(favourites.path()), &menu, 0);
    // The list is cut after 64 entries in sorted order, from f000 to f063; the other 36 files do
    // not appear.
    QCOMPARE(menu.actions().size(), 64);
    QCOMPARE(menu.actions().last()->text(), QStringLiteral("f063.csd"));

    QTemporaryDir examples;
    for (int i = 0; i < 300; ++i)
        QVERIFY(QDir(examples.path()).mkdir(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'))));
    // With depth 0 the folders below the top are not read, which leaves the entry limit as the one
    // thing under test.
    window()->options()->menuDepth = 0;
    QMenu exampleMenu;
    window()->fillExampleSubmenu(QDir(examples.path()), &exampleMenu, 0);
    // Folders count towards the limit as well: 254 of the 300 are listed, a higher bound than the
    // 64 of the favourites.
    QCOMPARE(exampleMenu.actions().size(), 254);
}

void tst_TonelithViews::exampleEntriesOpen()
{
    QTemporaryDir examples;
    QVERIFY(viewsTouch(examples.filePath(QStringLiteral("manual.pdf"))));
    QFile csd(examples.filePath(QStringLiteral("ex.csd")));
    QVERIFY(csd.open(QIODevice::WriteOnly) && csd.write(viewsCsd) > 0);
    // Closed here so that the content is on disk before the menu entry loads the file.
    csd.close();
    QMenu menu;
    window()->fillExampleSubmenu(QDir(examples.path()), &menu, 0);
    QCOMPARE(viewsMenuTexts(&menu), (QStringList{"ex.csd", "manual.pdf"}));
    const int pages = window()->documents().size();
    menu.actions().at(1)->trigger();
    // The PDF goes to an outside program and must not become a page.
    QCOMPARE(window()->documents().size(), pages);
    QVERIFY(!m_launcher->starts.isEmpty() || !m_launcher->urls.isEmpty());
    // Depending on the setup, the file is handed over as a program argument or as a URL. Either
    // way the name must arrive, so the test accepts both.
    const QString handed = m_launcher->starts.isEmpty()
                               ? m_launcher->urls.last().toLocalFile()
                               : m_launcher->starts.last().arguments.join(QLatin1Char(' '));
    QVERIFY2(handed.contains(QStringLiteral("manual.pdf")), qPrintable(handed));
    menu.actions().at(0)->trigger();
    QCOMPARE(window()->documents().size(), pages + 1);
    QVERIFY(current()->getFileName().endsWith(QStringLiteral("ex.csd")));
    // Opening an example from the menu loads it in a new tab but does not start it.
    QVERIFY(!current()->isRunning());
}

void tst_TonelithViews::scriptsSubMenu()
{
    QTemporaryDir scripts;
    QVERIFY(QDir(scripts.path()).mkdir(QStringLiteral("more")));
    for (const char *file : {"b.py", "a.csd", "more/c.py"})
        QVERIFY(viewsTouch(scripts.filePath(QString::fromLatin1(file))));
    QMenu menu;
    window()->fillEditScriptsSubMenu(QDir(scripts.path()), &menu, 0);
    // Just Python scripts and folders are listed, folders first, and a sub-folder is filled by the
    // same rule.
    QCOMPARE(viewsMenuTexts(&menu), (QStringList{"more/", "b.py"}));
    QCOMPARE(viewsMenuTexts(viewsSubmenu(&menu, "more")), QStringList{"c.py"});
}

void tst_TonelithViews::scriptingBadIndex_data()
{
    QTest::addColumn<int>("offset"); // from the tab count
    QTest::addRow("the count") << 0;
    // The number is merely a marker: any offset other than 0 makes the test use index -2. Index -1
    // is not among the bad ones, because it stands for the current document.
    QTest::addRow("-2") << -1000;
}

void tst_TonelithViews::scriptingBadIndex()
{
    QFETCH(int, offset);
    Tonelith *w = window();
    DocumentPage *page = open(QStringLiteral("bad.csd"), viewsCsd);
    QVERIFY(page);
    const int index = offset == 0 ? w->tabs()->count() : -2;
    const QString text = page->getFullText();
    const int tab = w->tabs()->currentIndex();
    // The kind of empty result is part of what scripts see: a channel string is empty but not
    // null, while the file name and the text of a bad index are null.
    QVERIFY(w->getChannelString(QStringLiteral("x"), index).isEmpty());
    QVERIFY(!w->getChannelString(QStringLiteral("x"), index).isNull());
    QVERIFY(w->getFileName(index).isNull());
    QVERIFY(w->getCsd(index).isNull());
    QCOMPARE(w->getChannelValue(QStringLiteral("x"), index), 0.0);
    QVERIFY(!w->getWidgetProperty(QStringLiteral("x"), QStringLiteral("TNLT_x"), index).isValid());
    QVERIFY(w->getWidgetUuids(index).isEmpty());
    QVERIFY(!w->destroyWidget(QStringLiteral("x"), index));
    QVERIFY(w->createNewSlider(-1, -1, QString(), index).isNull());
    // The setters return nothing, so the checks at the end compare the page's text and the current
    // tab to show that no other document was changed in its place.
    w->setCsd(QStringLiteral("changed"), index);
    w->setChannelValue(QStringLiteral("x"), 1, index);
    QVERIFY(w->setDocument(index).isNull());
    QCOMPARE(page->getFullText(), text);
    QCOMPARE(w->tabs()->currentIndex(), tab);
}

void tst_TonelithViews::scriptingDocuments()
{
    Tonelith *w = window();
    while (w->documents().size() > 0) {
        // Reduces the window to a single unmodified page. The modified mark is cleared before the
        // size test, so the page that stays is covered too.
        w->documents().first()->setModified(false);
        if (w->documents().size() == 1)
            break;
        w->deleteTab(0);
    }
    QVERIFY(open(QStringLiteral("one.csd"), viewsCsd));
    QVERIFY(open(QStringLiteral("two.csd"), viewsCsd));
    // Differs from the first file in case alone, so a lookup that ignored case could return the
    // wrong tab. This needs a file system that tells the two names apart.
    QVERIFY(open(QStringLiteral("One.csd"), viewsCsd));
    const int one = w->isOpen(m_fixture.files.filePath(QStringLiteral("one.csd")));
    const int two = w->isOpen(m_fixture.files.filePath(QStringLiteral("two.csd")));
    QVERIFY(one >= 0 && two > one);

    QVERIFY(w->setDocument(-1).isNull());
    // The page opened last is the current one, and -1 must leave it so. For setDocument() this
    // index is no target, although getFileName() reads it as the current document.
    QCOMPARE(w->tabs()->currentIndex(), w->tabs()->count() - 1);
    QCOMPARE(w->setDocument(one), m_fixture.files.filePath(QStringLiteral("one.csd")));
    QCOMPARE(w->tabs()->currentIndex(), one);
    QCOMPARE(w->currentIndex(), one);
    QCOMPARE(w->getFileName(-1), m_fixture.files.filePath(QStringLiteral("one.csd")));

    // An empty name means the current document. Otherwise a bare file name or a full path will do,
    // but the case must match, so "TWO.csd" gives -1.
    QCOMPARE(w->getDocument(QString()), one);
    QCOMPARE(w->getDocument(QStringLiteral("two.csd")), two);
    QCOMPARE(w->getDocument(m_fixture.files.filePath(QStringLiteral("two.csd"))), two);
    QCOMPARE(w->getDocument(QStringLiteral("one.csd")), one);
    QCOMPARE(w->getDocument(QStringLiteral("TWO.csd")), -1);
    QCOMPARE(w->getDocument(QStringLiteral("three.csd")), -1);

    QCOMPARE(w->getOrc(two), QStringLiteral("\ninstr 1\nendin\n"));
    // The second document is not the current one at this point, so the change must follow the
    // index and not the visible tab. It is read back both as the score and within the full text.
    w->setSco(QStringLiteral("\ni 1 0 2\n"), two);
    QVERIFY(w->getSco(two).contains(QStringLiteral("i 1 0 2")));
    QVERIFY(w->getFullText(two).contains(QStringLiteral("i 1 0 2")));
    QCOMPARE(w->getFilePath(two), m_fixture.files.path());
    QCOMPARE(w->getTheme(), w->options()->theme);
}

void tst_TonelithViews::scriptingWidgets()
{
    Tonelith *w = window();
    DocumentPage *page = open(QStringLiteral("panels.csd"), viewsCsd);
    QVERIFY(page);
    page->setOpenProperties(false);
    const int index = w->currentIndex();
    // A second panel on the same page; the calls below must reach the widgets of both.
    WidgetLayout *second = page->addWidgetLayout();
    QVERIFY(second);
    const QString firstUuid = w->createNewSlider(-1, -1, QString(), -1);
    QVERIFY(!firstUuid.isEmpty());
    QCOMPARE(w->getWidgetProperty(firstUuid, QStringLiteral("TNLT_objectName"), index).toString(),
             QStringLiteral("slider0"));
    // Given the same channel name as the first slider on purpose, so that one channel is shared by
    // two panels. The uuids still tell the two widgets apart.
    const QString secondUuid = second->createNewSlider(-1, -1, QStringLiteral("slider0"));
    QVERIFY(!secondUuid.isEmpty());
    QCOMPARE(w->getWidgetUuids(index), (QStringList{firstUuid, secondUuid}));

    // Setting by channel name must update both sliders. The second panel is read directly, since
    // the window's own getter could answer from the first.
    w->setChannelValue(QStringLiteral("slider0"), 0.75, index);
    QCOMPARE(w->getChannelValue(QStringLiteral("slider0"), index), 0.75);
    QCOMPARE(second->getValueForChannel(QStringLiteral("slider0"), nullptr, 0.0), 0.75);
    w->setWidgetProperty(QStringLiteral("slider0"), QStringLiteral("TNLT_x"), 40, index);
    QCOMPARE(w->getWidgetProperty(firstUuid, QStringLiteral("TNLT_x"), index).toInt(), 40);
    QCOMPARE(second->getWidgetProperty(secondUuid, QStringLiteral("TNLT_x")).toInt(), 40);
    QVERIFY(w->listWidgetProperties(firstUuid, index).contains(QStringLiteral("TNLT_x")));

    const QString widgets = w->getWidgetsText(index);
    // Reading the full text must not change the widgets. It is done twice to catch a uuid or a
    // property that would be renewed or added on each call.
    w->getFullText(index);
    w->getFullText(index);
    QCOMPARE(w->getWidgetUuids(index), (QStringList{firstUuid, secondUuid}));
    QCOMPARE(w->getWidgetsText(index), widgets);

    QVERIFY(w->destroyWidget(firstUuid, index));
    // The uuid is gone after the first call, so destroying it again reports false, and the widget
    // with the same channel name stays.
    QVERIFY(!w->destroyWidget(firstUuid, index));
    QCOMPARE(w->getWidgetUuids(index), QStringList{secondUuid});
    page->setModified(false);
}

QTEST_MAIN(tst_TonelithViews)
#include "tst_tonelith_views.moc"
