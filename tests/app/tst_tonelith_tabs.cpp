#include "windowfixture.h"

#include "app/mainactions.h"
#include "app/runcontrol.h"
#include "app/singleinstance.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/eventsheet.h"
#include "document/scoreeditor.h"
#include "document/texteditlinenumbers.h"
#include "engine/consolewidget.h"
#include "engine/dockconsole.h"
#include "html/csoundhtmlview.h"
#include "language/dockhelp.h"
#include "language/inspector.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"
#include "widgets/vornwidget.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QByteArray splitText =
    "<CsoundSynthesizer>\n<CsOptions>\n-m0\n</CsOptions>\n<CsInstruments>\n"
    "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
    "</CsoundSynthesizer>\n";

const QByteArray csdText = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                           "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
                           "</CsoundSynthesizer>\n";

// Where a tab's mark and its document's state part, the first such tab; empty when every tab
// shows the mark exactly when its own document is modified and the window's mark is the
// current document's.
QString markMismatch(Tonelith *window)
{
    const QList<DocumentPage *> &pages = window->documents();
    QTabWidget *tabs = window->tabs();
    if (tabs->count() != pages.size())
        return QStringLiteral("%1 tabs for %2 documents").arg(tabs->count()).arg(pages.size());
    for (int i = 0; i < tabs->count(); ++i) {
        const QString name = tabs->tabText(i);
        if (tabs->widget(i) != pages[i]->getView())
            return QStringLiteral("tab %1 (%2) shows another document").arg(i).arg(name);
        const bool marked = !tabs->tabIcon(i).isNull();
        if (marked != pages[i]->isModified())
            return QStringLiteral("tab %1 (%2): mark %3, modified %4")
                .arg(i)
                .arg(name)
                .arg(marked)
                .arg(pages[i]->isModified());
    }
    const DocumentPage *current = pages.value(window->currentIndex());
    if (current && window->isWindowModified() != current->isModified())
        return QStringLiteral("window mark %1, current document modified %2")
            .arg(window->isWindowModified())
            .arg(current->isModified());
    return QString();
}

// Whether the user sees where `widget` is: it is shown, and no dock holding it is moved out of
// the window, as a dock behind another in its tab group is.
bool isOnScreen(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const auto *dock = qobject_cast<const QDockWidget *>(w);
        if (dock && !dock->isFloating()
            && !dock->parentWidget()->rect().intersects(dock->geometry()))
            return false;
    }
    return true;
}

} // namespace

class tst_TonelithTabs : public QObject
{
    Q_OBJECT
    WindowFixture m_fixture;
    Tonelith *window() const { return m_fixture.window; }
    DocumentPage *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_fixture.writeFile(name, bytes);
        if (path.isEmpty() || window()->loadFile(path, false) < 0)
            return nullptr;
        return window()->documents().value(window()->currentIndex());
    }

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.destroyWindow(); }

    void orchestraHidesWidgetDock();
    void midiToCurrentPageOnly();
    void closeModifiedUntitled();
    void closeOnlyTabLeavesNewDocument();
    void movedTabs();
    void focusToDock();
    void independentPanelToggles();
    void extraPanelsOneByOne();
    void ambiguousShortcutBox();
    void twoDocumentsLook_data();
    void twoDocumentsLook();
    void lineAndColumnFollowTab();
    void outlineOfCurrentTabOnly();
    void marksFollowDocuments_data();
    void marksFollowDocuments();
    void modifiedSlotMarksCurrentTab();
    void keyboardFollowsShownDocument_data();
    void keyboardFollowsShownDocument();
    void marksFollowEveryChange_data();
    void marksFollowEveryChange();
    void keyboardFollowsRun_data();
    void keyboardFollowsRun();
    void keyboardFollowsSplitView_data();
    void keyboardFollowsSplitView();
    void keyboardStaysInSight_data();
    void keyboardStaysInSight();
    void floatingWidgetsKeepTheirPlace();
    void marksFollowSplitViewEdits_data();
    void marksFollowSplitViewEdits();
};

void tst_TonelithTabs::orchestraHidesWidgetDock()
{
    m_fixture.makeWindow();
    window()->show();
    QVERIFY(open(QStringLiteral("a.csd"), csdText));
    window()->mainActions()->showWidgetsAct->setChecked(true);
    const int csd = window()->currentIndex();
    QVERIFY(open(QStringLiteral("b.orc"), "instr 1\nendin\n"));
    QVERIFY(!window()->findChild<WidgetPanel *>()->isVisible());
    window()->tabs()->setCurrentIndex(csd);
    QVERIFY(window()->findChild<WidgetPanel *>()->isVisible());
    // An unsaved document counts as a csd.
    window()->newFile();
    QVERIFY(window()->findChild<WidgetPanel *>()->isVisible());
}

void tst_TonelithTabs::midiToCurrentPageOnly()
{
    m_fixture.makeWindow();
    QVERIFY(open(QStringLiteral("a.csd"), csdText));
    QVERIFY(open(QStringLiteral("b.csd"), csdText));
    window()->options()->midiCcToActivePageOnly = true;
    window()->tabs()->setCurrentIndex(0);
    for (int i = 0; i < window()->documents().size(); ++i)
        QCOMPARE(window()->documents()[i]->panelMidiEnabled.load(), i == window()->currentIndex());
    window()->options()->midiCcToActivePageOnly = false;
    window()->tabs()->setCurrentIndex(1);
    for (DocumentPage *page : std::as_const(window()->documents()))
        QVERIFY(page->panelMidiEnabled.load());
}

void tst_TonelithTabs::closeModifiedUntitled()
{
    m_fixture.makeWindow();
    window()->newFile();
    const int pages = window()->documents().size();
    DocumentPage *page = window()->documents()[window()->currentIndex()];
    page->setModified(true);
    m_fixture.answers = {int(QMessageBox::Cancel)};
    QVERIFY(!window()->closeTab());
    QCOMPARE(m_fixture.prompts.last().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts.last().text,
             QStringLiteral("The document untitled.csd\nhas been modified.\nDo you want to save "
                            "the changes before closing?"));
    QCOMPARE(m_fixture.prompts.last().defaultButton, QMessageBox::Yes);
    QCOMPARE(window()->documents().size(), pages);
    page->setModified(false);
}

void tst_TonelithTabs::closeOnlyTabLeavesNewDocument()
{
    m_fixture.makeWindow();
    while (window()->documents().size() > 1)
        window()->deleteTab(0);
    DocumentPage *only = window()->documents().first();
    only->setModified(false);
    m_fixture.answers = {int(QMessageBox::No)};
    QVERIFY(window()->closeTab());
    QCOMPARE(m_fixture.prompts.last().text, QStringLiteral("Do you want to exit Tonelith?"));
    QCOMPARE(window()->documents().size(), 1);
    QVERIFY(window()->documents().first() != only);
    QVERIFY(window()->documents().first()->getFileName().isEmpty());
    QCOMPARE(window()->currentIndex(), 0);
}

void tst_TonelithTabs::movedTabs()
{
    m_fixture.makeWindow();
    while (window()->documents().size() > 1)
        window()->deleteTab(0);
    DocumentPage *first = window()->documents()[0];
    DocumentPage *second = open(QStringLiteral("b.csd"), csdText);
    QVERIFY(second);
    QCOMPARE(window()->currentIndex(), 1);
    // The tab bar reports a drag of tab 1 to the front as (0, 1).
    window()->tabs()->tabBar()->moveTab(1, 0);
    QCOMPARE(window()->documents()[0], second);
    QCOMPARE(window()->documents()[1], first);
    QCOMPARE(window()->currentIndex(), 0);
    QCOMPARE(window()->tabs()->currentIndex(), 0);
    m_fixture.log.clear();
    window()->tabMoved(0, 7);
    QVERIFY(m_fixture.logContains(QStringLiteral("Tab index out of range")));
    QCOMPARE(window()->documents()[0], second);
    // Meta+Left on the first tab does nothing.
    window()->pageLeft();
    QCOMPARE(window()->currentIndex(), 0);
    window()->pageRight();
    QCOMPARE(window()->currentIndex(), 1);
    window()->pageRight();
    QCOMPARE(window()->currentIndex(), 1);
}

void tst_TonelithTabs::focusToDock()
{
    m_fixture.makeWindow();
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QDockWidget *console = window()->console();
    console->setFloating(false);
    console->hide();
    window()->mainActions()->showConsoleAct->setChecked(false);
    window()->focusToTab(3);
    QVERIFY(console->isVisible());
    QVERIFY(window()->mainActions()->showConsoleAct->isChecked());
    window()->focusToTab(3); // docked and visible: raised only
    QVERIFY(console->isVisible());
    QVERIFY(window()->mainActions()->showConsoleAct->isChecked());
    console->setFloating(true);
    console->show();
    window()->focusToTab(3);
    QVERIFY(!console->isVisible());
    QVERIFY(!window()->mainActions()->showConsoleAct->isChecked());
    console->setFloating(false);
    m_fixture.log.clear();
    window()->focusToTab(6);
    QVERIFY(m_fixture.logContains(QStringLiteral("focusToTab: unknoun tab")));
}

// With the panels as windows of their own, "Widgets" shows and hides the current one.
void tst_TonelithTabs::independentPanelToggles()
{
    m_fixture.makeWindow();
    window()->options()->widgetsIndependent = true;
    DocumentPage *page = open(QStringLiteral("own.csd"), csdText);
    QVERIFY(page);
    WidgetLayout *panel = page->getWidgetLayout();
    panel->hide();
    window()->mainActions()->showWidgetsAct->setChecked(false);
    m_fixture.clearLog();
    window()->focusToTab(1);
    QVERIFY(m_fixture.logContains(QStringLiteral("Widget panel is an independent window")));
    QVERIFY(panel->isVisible());
    QVERIFY(window()->mainActions()->showWidgetsAct->isChecked());
    window()->focusToTab(1);
    QVERIFY(!panel->isVisible());
    QVERIFY(!window()->mainActions()->showWidgetsAct->isChecked());
    QVERIFY(!window()->findChild<WidgetPanel *>()->isVisible());
}

// Each call hides one dock: the console first, then the help dock, then nothing.
void tst_TonelithTabs::extraPanelsOneByOne()
{
    m_fixture.makeWindow();
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QDockWidget *console = window()->console();
    QDockWidget *help = window()->findChild<DockHelp *>();
    console->show();
    help->show();
    window()->mainActions()->showConsoleAct->setChecked(true);
    window()->mainActions()->showHelpAct->setChecked(true);
    window()->closeExtraPanels();
    QVERIFY(!console->isVisible());
    QVERIFY(!window()->mainActions()->showConsoleAct->isChecked());
    QVERIFY(help->isVisible());
    QVERIFY(window()->mainActions()->showHelpAct->isChecked());
    window()->closeExtraPanels();
    QVERIFY(!help->isVisible());
    QVERIFY(!window()->mainActions()->showHelpAct->isChecked());
    window()->closeExtraPanels();
    QVERIFY(!console->isVisible() && !help->isVisible());
}

void tst_TonelithTabs::ambiguousShortcutBox()
{
    m_fixture.makeWindow();
    m_fixture.prompts.clear();
    window()->ambiguosShortcut();
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts.first().kind, PromptRequest::Warning);
    QCOMPARE(m_fixture.prompts.first().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts.first().text,
             QStringLiteral("Ambiguous shortcut. In version 0.9.5 some shortcuts changed, please "
                            "configure the shourtcuts or set to defaults (Edit/Configure "
                            "shortcuts/Restore Defaults) "));
}

// The window with two documents in a dark and a light theme, saved for review beside the
// test program (on a real display also the whole screen).
void tst_TonelithTabs::twoDocumentsLook_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addRow("dark") << "dark";
    QTest::addRow("light-classic") << "light-classic";
}

void tst_TonelithTabs::twoDocumentsLook()
{
    QFETCH(QString, mode);
    const QPalette before = QApplication::palette();
    m_fixture.makeWindow();
    window()->resize(1200, 760);
    window()->options()->themeMode = mode;
    window()->applySettings();
    QVERIFY(open(QStringLiteral("first.csd"), csdText));
    QVERIFY(open(QStringLiteral("second.csd"), csdText));
    window()->mainActions()->showWidgetsAct->setChecked(true);
    window()->focusToTab(1);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QTest::qWait(200);
    const QString base =
        QCoreApplication::applicationDirPath() + QStringLiteral("/tst_tonelith_tabs-") + mode;
    QVERIFY(window()->grab().save(base + QStringLiteral(".png")));
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(base + QStringLiteral("-screen.png"));
    QCOMPARE(window()->tabs()->count() >= 2, true);
    QApplication::setPalette(before);
}

void tst_TonelithTabs::lineAndColumnFollowTab()
{
    m_fixture.makeWindow();
    DocumentPage *first = open(QStringLiteral("a.csd"), csdText);
    QVERIFY(first);
    const int firstIndex = window()->currentIndex();
    first->getView()->jumpToLine(6, false);
    QVERIFY(window()
                ->findChild<QLabel *>(QStringLiteral("lineColumnLabel"))
                ->text()
                .startsWith(QLatin1String("Line : 6, Column : 1")));
    DocumentPage *second = open(QStringLiteral("b.csd"), csdText);
    QVERIFY(second);
    const int secondIndex = window()->currentIndex();
    second->getView()->jumpToLine(2, false);
    QVERIFY(window()
                ->findChild<QLabel *>(QStringLiteral("lineColumnLabel"))
                ->text()
                .startsWith(QLatin1String("Line : 2, Column : 1")));
    // Back and forth: the label shows the cursor of the tab shown.
    window()->tabs()->setCurrentIndex(firstIndex);
    QCOMPARE(window()->findChild<QLabel *>(QStringLiteral("lineColumnLabel"))->text(),
             QStringLiteral("Line : 6, Column : 1"));
    window()->tabs()->setCurrentIndex(secondIndex);
    QCOMPARE(window()->findChild<QLabel *>(QStringLiteral("lineColumnLabel"))->text(),
             QStringLiteral("Line : 2, Column : 1"));
}

void tst_TonelithTabs::outlineOfCurrentTabOnly()
{
    m_fixture.makeWindow();
    QByteArray alpha = csdText;
    QByteArray beta = csdText;
    QVERIFY(open(QStringLiteral("alpha.csd"), alpha.replace("instr 1", "instr Alpha")));
    const int alphaIndex = window()->currentIndex();
    QVERIFY(open(QStringLiteral("beta.csd"), beta.replace("instr 1", "instr Beta")));
    QTreeWidget *tree = window()->findChild<Inspector *>()->treeWidget;
    QStringList shown; // every instrument the outline ever shows
    connect(tree->model(), &QAbstractItemModel::rowsInserted, this,
            [tree, &shown](const QModelIndex &parent, int first, int last) {
                if (parent.isValid() && parent.data().toString() == QLatin1String("Instruments")) {
                    for (int row = first; row <= last; ++row)
                        shown.append(tree->model()->index(row, 0, parent).data().toString());
                }
            });
    // The parse of Beta's text is under way when the user goes to Alpha: it is never shown.
    window()->markInspectorUpdate();
    window()->updateInspector();
    QVERIFY(shown.isEmpty()); // never on the GUI thread's turn
    window()->tabs()->setCurrentIndex(alphaIndex);
    window()->updateInspector();
    QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{"Alpha"}, waitLimitMs);
    // Back to Beta: its own outline follows, in place of Alpha's.
    window()->tabs()->setCurrentIndex(alphaIndex + 1);
    window()->updateInspector();
    QTRY_COMPARE_WITH_TIMEOUT(shown, (QStringList{"Alpha", "Beta"}), waitLimitMs);
    QCOMPARE(window()->findChild<Inspector *>()->instrItem->childCount(), 1);
}

void tst_TonelithTabs::marksFollowDocuments_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("current");  // the tab current when the new document comes
    QTest::addColumn<int>("modified"); // the document edited beforehand
    for (const char *how : {"new", "template", "example", "open"}) {
        QTest::addRow("%s after the first, the last modified", how) << how << 0 << 2;
        QTest::addRow("%s left of the modified one", how) << how << 0 << 1;
        QTest::addRow("%s right of the modified one", how) << how << 1 << 1;
        QTest::addRow("%s between, the first modified", how) << how << 1 << 0;
        QTest::addRow("%s right of all, the first modified", how) << how << 2 << 0;
    }
}

// A new tab comes in right of the current one: every tab's modified mark stays with its own
// document, also when a tab is then moved or one beside it closed.
void tst_TonelithTabs::marksFollowDocuments()
{
    QFETCH(QString, how);
    QFETCH(int, current);
    QFETCH(int, modified);
    m_fixture.makeWindow();
    while (!window()->documents().isEmpty())
        window()->deleteTab(0);
    for (const char *name : {"a.csd", "b.csd", "c.csd"})
        QVERIFY(open(QString::fromLatin1(name), csdText));
    DocumentPage *edited = window()->documents()[modified];
    window()->tabs()->setCurrentIndex(modified);
    edited->getView()->getMainEditor()->textCursor().insertText(QStringLiteral("; edited\n"));
    QVERIFY(edited->isModified());
    window()->tabs()->setCurrentIndex(current);
    QCOMPARE(window()->currentIndex(), current);
    QCOMPARE(markMismatch(window()), QString());

    if (how == QLatin1String("new")) {
        window()->mainActions()->newAct->trigger();
    } else if (how == QLatin1String("template")) {
        const QString templateFile = m_fixture.writeFile(QStringLiteral("t.csd"), csdText);
        QVERIFY(!templateFile.isEmpty());
        // A new file each time: an earlier row's would be replaced only after a question.
        QFile::remove(m_fixture.files.filePath(QStringLiteral("from-template.csd")));
        m_fixture.answers = {m_fixture.files.filePath(QStringLiteral("from-template.csd"))};
        window()->openTemplateFile(templateFile);
    } else if (how == QLatin1String("example")) {
        QAction *hello = nullptr;
        for (QAction *entry : window()->mainActions()->examplesMenu->actions()) {
            if (entry->text() == QLatin1String("hello.csd"))
                hello = entry;
        }
        QVERIFY(hello);
        hello->trigger();
    } else {
        const QString path = m_fixture.writeFile(QStringLiteral("opened.csd"), csdText);
        QVERIFY(!path.isEmpty());
        m_fixture.answers = {QStringList{path}};
        window()->mainActions()->openAct->trigger();
    }
    QCOMPARE(window()->documents().size(), 4);
    QCOMPARE(window()->currentIndex(), current + 1);
    QCOMPARE(markMismatch(window()), QString());
    QVERIFY(edited->isModified());

    // The tab bar reports a drag as moves between neighbours.
    window()->tabs()->tabBar()->moveTab(0, 1);
    QCOMPARE(markMismatch(window()), QString());
    window()->tabs()->tabBar()->moveTab(3, 2);
    QCOMPARE(markMismatch(window()), QString());
    // A document beside the edited one closes (without a question: it is not modified).
    const int editedIndex = static_cast<int>(window()->documents().indexOf(edited));
    const int closed = editedIndex > 0 ? editedIndex - 1 : editedIndex + 1;
    QVERIFY(!window()->documents()[closed]->isModified());
    m_fixture.prompts.clear();
    QVERIFY(window()->closeTab(false, closed));
    QVERIFY(m_fixture.prompts.isEmpty());
    QCOMPARE(markMismatch(window()), QString());
    // Editing it again, and saving it, marks and clears its own tab only.
    window()->tabs()->setCurrentIndex(static_cast<int>(window()->documents().indexOf(edited)));
    edited->getView()->getMainEditor()->textCursor().insertText(QStringLiteral("; again\n"));
    QCOMPARE(markMismatch(window()), QString());
    QVERIFY(window()->save());
    QVERIFY(!edited->isModified());
    QCOMPARE(markMismatch(window()), QString());
}

// The slot with a state marks or clears the current tab as it does the window.
void tst_TonelithTabs::modifiedSlotMarksCurrentTab()
{
    m_fixture.makeWindow();
    QVERIFY(open(QStringLiteral("a.csd"), csdText));
    QVERIFY(open(QStringLiteral("b.csd"), csdText));
    const int other = window()->currentIndex() - 1;
    window()->documentWasModified(true);
    QVERIFY(window()->isWindowModified());
    QVERIFY(!window()->tabs()->tabIcon(window()->currentIndex()).isNull());
    QVERIFY(window()->tabs()->tabIcon(other).isNull());
    window()->documentWasModified(false);
    QVERIFY(!window()->isWindowModified());
    QVERIFY(window()->tabs()->tabIcon(window()->currentIndex()).isNull());
    QVERIFY(window()->tabs()->tabIcon(other).isNull());
}

void tst_TonelithTabs::keyboardFollowsShownDocument_data()
{
    // "steps": what the user does, in order, with three documents open and the middle one
    // current: "close" (the action), "close last" and "close first" (the action on that tab),
    // "button" and "button last" (the tab's close button), "click" (another tab's title),
    // "new", "open", "example", "template", "hand over" (a second start hands a file over).
    QTest::addColumn<QString>("keyboard"); // where the keyboard is beforehand
    QTest::addColumn<QStringList>("steps");
    // clang-format off
    QTest::addRow("close by the action")            << "editor"  << QStringList{"close"};
    QTest::addRow("close the last tab")             << "editor"  << QStringList{"close last"};
    QTest::addRow("close the first tab")            << "editor"  << QStringList{"close first"};
    QTest::addRow("close by the tab's button")      << "editor"  << QStringList{"button"};
    QTest::addRow("close the last by its button")   << "editor"  << QStringList{"button last"};
    QTest::addRow("close the last, click a tab")    << "editor"  << QStringList{"close last", "click"};
    QTest::addRow("close the last, open")           << "editor"  << QStringList{"close last", "open"};
    QTest::addRow("new")                            << "editor"  << QStringList{"new"};
    QTest::addRow("new, keyboard nowhere")          << "nowhere" << QStringList{"new"};
    QTest::addRow("open, keyboard nowhere")         << "nowhere" << QStringList{"open"};
    QTest::addRow("example, keyboard nowhere")      << "nowhere" << QStringList{"example"};
    QTest::addRow("template, keyboard nowhere")     << "nowhere" << QStringList{"template"};
    QTest::addRow("hand over, keyboard nowhere")    << "nowhere" << QStringList{"hand over"};
    QTest::addRow("click a tab, keyboard nowhere")  << "nowhere" << QStringList{"click"};
    QTest::addRow("console: new by the menu")       << "console" << QStringList{"new"};
    QTest::addRow("console: close by the menu")     << "console" << QStringList{"close"};
    QTest::addRow("console: close the last, open")  << "console" << QStringList{"close last", "open"};
    QTest::addRow("console: hand over")             << "console" << QStringList{"hand over"};
    QTest::addRow("help find field: close")         << "find"    << QStringList{"close"};
    QTest::addRow("help find field: open")          << "find"    << QStringList{"open"};
    QTest::addRow("code pad: new")                  << "pad"     << QStringList{"new"};
    QTest::addRow("code pad: close the last")       << "pad"     << QStringList{"close last"};
    QTest::addRow("widget panel: new")              << "panel"   << QStringList{"new"};
    QTest::addRow("widget panel: close")            << "panel"   << QStringList{"close"};
    // clang-format on
}

// After a tab closes, and when a document is shown, the keys typed go to the document shown;
// a keyboard the user put in a dock (the console, the code pad) stays there. A document that
// opens takes the keyboard wherever it was.
void tst_TonelithTabs::keyboardFollowsShownDocument()
{
    QFETCH(QString, keyboard);
    QFETCH(QStringList, steps);
    m_fixture.makeWindow();
    while (!window()->documents().isEmpty())
        window()->deleteTab(0);
    for (const char *name : {"a.csd", "b.csd", "c.csd"})
        QVERIFY(open(QString::fromLatin1(name), csdText));
    window()->tabs()->setCurrentIndex(1);
    window()->show();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QWidget *dockWidget = nullptr; // the widget of a dock that has the keyboard
    if (keyboard == QLatin1String("find")) {
        auto *help = window()->findChild<DockHelp *>();
        help->show();
        help->toggleFindBarVisible(true);
        dockWidget = help->findChild<QLineEdit *>(QStringLiteral("findLine"));
    } else if (keyboard == QLatin1String("pad")) {
        window()->codePadDock()->show();
        dockWidget = window()->codePadDock()->focusProxy();
    } else if (keyboard == QLatin1String("console")) {
        window()->console()->show();
        dockWidget = window()->console()->widget();
    } else if (keyboard == QLatin1String("panel")) {
        window()->mainActions()->showWidgetsAct->setChecked(true);
        // In front of the help dock it is tabbed with: the user sees the panel.
        window()->findChild<WidgetPanel *>()->show();
        window()->findChild<WidgetPanel *>()->raise();
        dockWidget = window()->currentPage()->getWidgetLayout();
    }
    QVERIFY(dockWidget || keyboard == QLatin1String("editor")
            || keyboard == QLatin1String("nowhere"));
    if (dockWidget) {
        dockWidget->setFocus(Qt::MouseFocusReason);
        // The code pad's dock hands the keyboard on to its editor.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget()
                                     && (QApplication::focusWidget() == dockWidget
                                         || dockWidget->isAncestorOf(QApplication::focusWidget())),
                                 waitLimitMs);
        dockWidget = QApplication::focusWidget();
    } else {
        window()->mainActions()->focusEditorAct->trigger();
        QWidget *editor = window()->documents()[1]->getView()->getMainEditor();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), editor, waitLimitMs);
        if (keyboard == QLatin1String("nowhere"))
            editor->clearFocus();
    }

    for (const QString &step : steps) {
        const int pagesBefore = window()->documents().size();
        int opened = 1; // documents the step adds
        if (step.startsWith(QLatin1String("close")) || step.startsWith(QLatin1String("button"))) {
            opened = -1;
            int index = window()->currentIndex();
            if (step.endsWith(QLatin1String(" last")))
                index = pagesBefore - 1;
            else if (step.endsWith(QLatin1String(" first")))
                index = 0;
            if (step.startsWith(QLatin1String("button"))) {
                QTabBar *bar = window()->tabs()->tabBar();
                QWidget *button = bar->tabButton(index, QTabBar::RightSide);
                if (!button)
                    button = bar->tabButton(index, QTabBar::LeftSide);
                QVERIFY(button);
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                // The user picks the tab by its title, then File > Close current tab.
                if (index != window()->currentIndex()) {
                    QTabBar *bar = window()->tabs()->tabBar();
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
                    QCOMPARE(window()->currentIndex(), index);
                }
                window()->mainActions()->closeTabAct->trigger();
            }
        } else if (step == QLatin1String("click")) {
            opened = 0;
            QTabBar *bar = window()->tabs()->tabBar();
            const int other = window()->currentIndex() == 0 ? 1 : 0;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(other).center());
            QCOMPARE(window()->currentIndex(), other);
        } else if (step == QLatin1String("new")) {
            window()->mainActions()->newAct->trigger();
        } else if (step == QLatin1String("open")) {
            const QString path = m_fixture.writeFile(QStringLiteral("opened.csd"), csdText);
            QVERIFY(!path.isEmpty());
            m_fixture.answers = {QStringList{path}};
            window()->mainActions()->openAct->trigger();
        } else if (step == QLatin1String("example")) {
            QAction *hello = nullptr;
            for (QAction *entry : window()->mainActions()->examplesMenu->actions()) {
                if (entry->text() == QLatin1String("hello.csd"))
                    hello = entry;
            }
            QVERIFY(hello);
            hello->trigger();
        } else if (step == QLatin1String("template")) {
            const QString templateFile = m_fixture.writeFile(QStringLiteral("t.csd"), csdText);
            QVERIFY(!templateFile.isEmpty());
            // A new file each time: an earlier row's would be replaced only after a question.
            QFile::remove(m_fixture.files.filePath(QStringLiteral("from-template.csd")));
            m_fixture.answers = {m_fixture.files.filePath(QStringLiteral("from-template.csd"))};
            window()->openTemplateFile(templateFile);
        } else if (step == QLatin1String("hand over")) {
            const QString base =
                QStringLiteral("tst_tonelith_tabs_%1").arg(QCoreApplication::applicationPid());
            window()->setServerName(SingleInstance::serverName(base));
            QVERIFY(window()->startServer());
            const QString path = m_fixture.writeFile(QStringLiteral("handed.csd"), csdText);
            QVERIFY(!path.isEmpty());
            // A second start's message, written from here: the window answers from the event
            // loop, which a second start's waiting would hold in this process.
            QLocalSocket secondStart;
            secondStart.connectToServer(window()->serverName());
            QVERIFY(secondStart.waitForConnected(waitLimitMs));
            secondStart.write(SingleInstance::handOverMessage({path}));
            QByteArray answer;
            QTRY_COMPARE_WITH_TIMEOUT(answer += secondStart.readAll(), SingleInstance::answer(true),
                                      waitLimitMs);
            QTRY_COMPARE_WITH_TIMEOUT(window()->documents().size(), pagesBefore + 1, waitLimitMs);
            QCOMPARE(window()->currentPage()->getFileName(), path);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
        QCOMPARE(window()->documents().size(), pagesBefore + opened);
    }

    DocumentPage *shown = window()->currentPage();
    QVERIFY(shown);
    QCOMPARE(window()->tabs()->currentWidget(), shown->getView());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus, "no widget has the keyboard");
    QStringList before;
    for (DocumentPage *page : window()->documents())
        before.append(page->getView()->getMainEditor()->toPlainText());
    QTest::keyClicks(focus, QStringLiteral("typed"));
    const QString where =
        QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(focus->metaObject()->className()), focus->objectName());
    const QStringList opening{"new", "open", "example", "template", "hand over"};
    const bool opened = std::any_of(steps.cbegin(), steps.cend(), [&opening](const QString &step) {
        return opening.contains(step);
    });
    if (dockWidget && !opened) {
        // The dock has kept the keyboard; the console and widget docks show the current
        // document's console and panel.
        if (keyboard == QLatin1String("console")) {
            QCOMPARE(window()->console()->widget(), static_cast<QWidget *>(shown->getConsole()));
            dockWidget = window()->console()->widget();
        } else if (keyboard == QLatin1String("panel")) {
            QCOMPARE(window()->findChild<WidgetPanel *>()->widgetLayout(),
                     shown->getWidgetLayout());
            dockWidget = shown->getWidgetLayout();
        }
        QVERIFY2(focus == dockWidget || dockWidget->isAncestorOf(focus), qPrintable(where));
        for (int i = 0; i < window()->documents().size(); ++i)
            QCOMPARE(window()->documents()[i]->getView()->getMainEditor()->toPlainText(),
                     before[i]);
        return;
    }
    for (int i = 0; i < window()->documents().size(); ++i) {
        DocumentPage *page = window()->documents()[i];
        const QString text = page->getView()->getMainEditor()->toPlainText();
        if (page == shown)
            QVERIFY2(text.contains(QLatin1String("typed")), qPrintable(where));
        else
            QCOMPARE(text, before[i]);
    }
}

void tst_TonelithTabs::marksFollowEveryChange_data()
{
    // Steps, each on document a or b: "type" (a key in its text), "undo", "redo" (Edit menu),
    // "save" (File > Save), "run" (Run, until the run has ended), "show" (its tab made current),
    // "close" (closed without saving), "reopen". After each step every mark must show its own
    // document's state; "modified" is the state of the step's document after it (a closed
    // document's is not read).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("modified");
    // clang-format off
    QTest::addRow("type and undo")
        << QStringList{"a type", "a undo"} << QList<bool>{true, false};
    QTest::addRow("type, undo, redo")
        << QStringList{"a type", "a undo", "a redo", "a undo"} << QList<bool>{true, false, true, false};
    QTest::addRow("undo with nothing left to undo")
        << QStringList{"a type", "a undo", "a undo"} << QList<bool>{true, false, false};
    QTest::addRow("type, save, undo to the saved text and beyond")
        << QStringList{"a type", "a save", "a type", "a undo", "a undo", "a redo"}
        << QList<bool>{true, false, true, false, true, false};
    QTest::addRow("run that saves")
        << QStringList{"a type", "a run"} << QList<bool>{true, false};
    QTest::addRow("run after type and undo: nothing saved")
        << QStringList{"a type", "a undo", "a run"} << QList<bool>{true, false, false};
    QTest::addRow("run of another document")
        << QStringList{"a type", "b show", "b run", "a show"} << QList<bool>{true, false, false, true};
    QTest::addRow("run of another after an undo")
        << QStringList{"a type", "a undo", "b show", "b run"} << QList<bool>{true, false, false, false};
    QTest::addRow("run of another that saves")
        << QStringList{"a type", "b type", "b run", "a show"} << QList<bool>{true, true, false, true};
    QTest::addRow("close and reopen")
        << QStringList{"a type", "a close", "a reopen", "a type", "a undo"}
        << QList<bool>{true, false, false, true, false};
    // clang-format on
}

// Each tab's modified mark and the window title's mark show their document's state after
// every edit, undo, redo, save and run, also a run of another document; a document that reads
// as unmodified holds the text last loaded or saved.
void tst_TonelithTabs::marksFollowEveryChange()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, modified);
    QCOMPARE(steps.size(), modified.size());
    m_fixture.makeWindow();
    window()->options()->savechanges = true;
    while (!window()->documents().isEmpty())
        window()->deleteTab(0);
    QByteArray shortRun = csdText;
    shortRun.replace("i 1 0 1", "i 1 0 0.05");
    const QString pathA = m_fixture.writeFile(QStringLiteral("a.csd"), shortRun);
    const QString pathB = m_fixture.writeFile(QStringLiteral("b.csd"), shortRun);
    QVERIFY(window()->loadFile(pathA) >= 0);
    QVERIFY(window()->loadFile(pathB) >= 0);
    window()->show();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QCOMPARE(markMismatch(window()), QString());
    auto pageOf = [this](const QString &path) -> DocumentPage * {
        const int index = window()->isOpen(path);
        return index < 0 ? nullptr : window()->documents()[index];
    };
    auto textOf = [](DocumentPage *page) {
        return page->getView()->getMainEditor()->toPlainText();
    };
    // The text of each document as last read or written.
    QHash<QString, QString> stored{{pathA, textOf(pageOf(pathA))}, {pathB, textOf(pageOf(pathB))}};
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps[i];
        const QString path = step.startsWith(QLatin1Char('a')) ? pathA : pathB;
        const QString what = step.section(QLatin1Char(' '), 1);
        const QString where = QStringLiteral("after step %1 (%2)").arg(i).arg(step);
        DocumentPage *page = pageOf(path);
        if (what == QLatin1String("reopen")) {
            QVERIFY(!page);
            QVERIFY(window()->loadFile(path) >= 0);
            page = pageOf(path);
            stored[path] = textOf(page);
        } else {
            QVERIFY(page);
            window()->tabs()->setCurrentIndex(window()->isOpen(path));
            QCOMPARE(window()->currentPage(), page);
            // The user clicks into the text.
            page->getView()->getMainEditor()->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY_WITH_TIMEOUT(page->getView()->childHasFocus(), waitLimitMs);
        }
        if (what == QLatin1String("type")) {
            QTest::keyClicks(page->getView()->getMainEditor(), QStringLiteral("k"));
        } else if (what == QLatin1String("undo")) {
            window()->mainActions()->undoAct->trigger();
        } else if (what == QLatin1String("redo")) {
            window()->mainActions()->redoAct->trigger();
        } else if (what == QLatin1String("save")) {
            window()->mainActions()->saveAct->trigger();
            stored[path] = textOf(page);
        } else if (what == QLatin1String("run")) {
            const bool saves = page->isModified();
            QSignalSpy stopped(page, &DocumentPage::stopSignal);
            window()->mainActions()->runAct->trigger();
            QVERIFY2(window()->runControl()->playStarted(), qPrintable(where));
            QTRY_VERIFY_WITH_TIMEOUT(!page->isRunning() && !stopped.isEmpty(), waitLimitMs);
            if (saves)
                stored[path] = textOf(page);
        } else if (what == QLatin1String("close")) {
            m_fixture.answers = {int(QMessageBox::No)};
            QVERIFY(window()->closeTab());
            QVERIFY2(!pageOf(path), qPrintable(where));
            page = nullptr;
        } else {
            QVERIFY2(what == QLatin1String("show") || what == QLatin1String("reopen"),
                     qPrintable(where));
        }
        if (page) {
            QVERIFY2(page->isModified() == modified[i], qPrintable(where));
            if (!modified[i])
                QVERIFY2(textOf(page) == stored[path], qPrintable(where));
        }
        const QString mismatch = markMismatch(window());
        QVERIFY2(mismatch.isEmpty(), qPrintable(where + QStringLiteral(": ") + mismatch));
    }
}

void tst_TonelithTabs::keyboardFollowsRun_data()
{
    // "dock": where the Widgets dock is as Run is chosen: "behind" the Help dock in their tab
    // group (as a help lookup leaves it), in "front" of it, "floating", or "closed".
    // "keyboard": where the keyboard is then, the document's "editor" or the "console".
    // "end": the score "ends", or Control > "stop", or "help": the user clicks the Help tab
    // of the docks' tab group during the run, then stops it.
    QTest::addColumn<QString>("dock");
    QTest::addColumn<bool>("showOnPlay"); // "Show Widgets on Play"
    QTest::addColumn<QString>("keyboard");
    QTest::addColumn<QString>("end");
    // clang-format off
    QTest::addRow("behind the help dock, the run ends") << "behind"   << true  << "editor"  << "ends";
    QTest::addRow("behind the help dock, stopped")      << "behind"   << true  << "editor"  << "stop";
    QTest::addRow("in front, the run ends")             << "front"    << true  << "editor"  << "ends";
    QTest::addRow("in front, stopped")                  << "front"    << true  << "editor"  << "stop";
    QTest::addRow("floating, stopped")                  << "floating" << true  << "editor"  << "stop";
    QTest::addRow("closed, the run ends")               << "closed"   << true  << "editor"  << "ends";
    QTest::addRow("not shown on play, behind")          << "behind"   << false << "editor"  << "ends";
    QTest::addRow("not shown on play, closed")          << "closed"   << false << "editor"  << "stop";
    QTest::addRow("console, behind the help dock")      << "behind"   << true  << "console" << "ends";
    QTest::addRow("console, stopped")                   << "front"    << true  << "console" << "stop";
    QTest::addRow("help tab clicked during the run")    << "behind"   << true  << "editor"  << "help";
    // clang-format on
}

// Run gives the keyboard to the document's panel for sensekey only where the user sees the
// panel: with "Show Widgets on Play" the Widgets dock comes to the front of its tab group (or
// is shown) first, else the keyboard stays. Once the run ends, or is stopped, the keyboard is
// back where it was and keys typed land in the document.
void tst_TonelithTabs::keyboardFollowsRun()
{
    QFETCH(QString, dock);
    QFETCH(bool, showOnPlay);
    QFETCH(QString, keyboard);
    QFETCH(QString, end);
    m_fixture.makeWindow();
    window()->options()->showWidgetsOnRun = showOnPlay;
    while (!window()->documents().isEmpty())
        window()->deleteTab(0);
    QByteArray run = csdText;
    run.replace("i 1 0 1", end == QLatin1String("ends") ? "i 1 0 0.5" : "i 1 0 600");
    DocumentPage *page = open(QStringLiteral("run.csd"), run);
    QVERIFY(page);
    window()->show();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    WidgetPanel *widgets = window()->widgetDock();
    if (dock == QLatin1String("closed")) {
        widgets->hide();
        window()->mainActions()->showWidgetsAct->setChecked(false);
    } else {
        window()->mainActions()->showWidgetsAct->setChecked(true);
        widgets->setFloating(dock == QLatin1String("floating"));
        widgets->show();
        widgets->raise();
        if (dock == QLatin1String("behind"))
            window()->helpDock()->setVisibleAndRaise(true); // as a help lookup does
    }
    QWidget *before = page->getView()->getMainEditor();
    if (keyboard == QLatin1String("console")) {
        window()->console()->show();
        before = window()->console()->widget();
        before->setFocus(Qt::MouseFocusReason);
    } else {
        window()->mainActions()->focusEditorAct->trigger();
    }
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), before, waitLimitMs);
    const QString text = page->getView()->getMainEditor()->toPlainText();

    QSignalSpy stopped(page, &DocumentPage::stopSignal);
    window()->mainActions()->runAct->trigger();
    QVERIFY(window()->runControl()->playStarted());
    WidgetLayout *panel = page->getWidgetLayout();
    if (showOnPlay) {
        QVERIFY(isOnScreen(widgets));
        QVERIFY(window()->mainActions()->showWidgetsAct->isChecked());
        // A floating dock's window becomes the active one first.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == panel
                                     || panel->isAncestorOf(QApplication::focusWidget()),
                                 waitLimitMs);
    } else {
        QCOMPARE(QApplication::focusWidget(), before);
    }
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(isOnScreen(focus), focus->metaObject()->className());

    if (end == QLatin1String("help")) {
        // The panel goes out of sight behind the help dock: it keeps no keyboard.
        QTabBar *docks = nullptr;
        for (QTabBar *bar : window()->findChildren<QTabBar *>()) {
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->tabText(i) == window()->helpDock()->windowTitle())
                    docks = bar;
            }
        }
        QVERIFY(docks);
        for (int i = 0; i < docks->count(); ++i) {
            if (docks->tabText(i) == window()->helpDock()->windowTitle())
                QTest::mouseClick(docks, Qt::LeftButton, {}, docks->tabRect(i).center());
        }
        QVERIFY(!isOnScreen(panel));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), before, waitLimitMs);
    }
    if (end != QLatin1String("ends"))
        window()->mainActions()->stopAct->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isRunning() && !stopped.isEmpty(), waitLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), before, waitLimitMs);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    if (keyboard == QLatin1String("editor"))
        QVERIFY(page->getView()->getMainEditor()->toPlainText().contains(QLatin1String("typed")));
    else
        QCOMPARE(page->getView()->getMainEditor()->toPlainText(), text);
}

void tst_TonelithTabs::keyboardFollowsSplitView_data()
{
    // "cursor": the text the main editor's cursor follows as the split view is entered;
    // "keyboard": where the keyboard is then, the "editor" or the "console"; "hidden": a section
    // whose "Show ..." toggle is off; "pane": the section editor that takes the keys.
    QTest::addColumn<QString>("cursor");
    QTest::addColumn<QString>("keyboard");
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<bool>("atCursor"); // the keys land where the cursor was
    // clang-format off
    QTest::addRow("cursor in the orchestra")      << "instr 1"             << "editor"  << ""        << "orcEditor"     << true;
    QTest::addRow("cursor in the options")        << "-m0"                 << "editor"  << ""        << "optionsEditor" << true;
    QTest::addRow("cursor in the score")          << "i 1 0 1"             << "editor"  << ""        << "scoreEditor"   << false;
    QTest::addRow("cursor before every section")  << "<CsoundSynthesizer>" << "editor"  << ""        << "orcEditor"     << false;
    QTest::addRow("cursor on a section's tag")    << "<CsInstruments>"     << "editor"  << ""        << "orcEditor"     << false;
    QTest::addRow("cursor in options not shown")  << "-m0"                 << "editor"  << "options" << "orcEditor"     << false;
    QTest::addRow("keyboard in the console")      << "-m0"                 << "console" << ""        << "orcEditor"     << false;
    // clang-format on
}

// Entering the split view hands the keyboard from the editor to the pane of the cursor's
// section (the orchestra's when in doubt), Focus Text Editor there to the pane that had it
// last (else the orchestra's), leaving it back to the editor: keys typed land in the text.
void tst_TonelithTabs::keyboardFollowsSplitView()
{
    QFETCH(QString, cursor);
    QFETCH(QString, keyboard);
    QFETCH(QString, hidden);
    QFETCH(QString, pane);
    QFETCH(bool, atCursor);
    m_fixture.makeWindow();
    while (!window()->documents().isEmpty())
        window()->deleteTab(0);
    DocumentPage *page = open(QStringLiteral("split.csd"), splitText);
    QVERIFY(page);
    window()->show();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    MainActions *actions = window()->mainActions();
    actions->showOptionsAct->setChecked(hidden != QLatin1String("options"));
    DocumentView *view = page->getView();
    QPlainTextEdit *editor = view->getMainEditor();
    actions->focusEditorAct->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(editor),
                              waitLimitMs);
    QTextCursor textCursor = editor->textCursor();
    const int at = editor->toPlainText().indexOf(cursor);
    QVERIFY(at >= 0);
    textCursor.setPosition(at + int(cursor.size()));
    editor->setTextCursor(textCursor);
    QWidget *console = window()->console()->widget();
    if (keyboard == QLatin1String("console")) {
        window()->console()->show();
        console->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), console, waitLimitMs);
    }
    auto *expected = view->findChild<QWidget *>(pane);
    QVERIFY(expected);
    // Keys go to the widget that has the keyboard, one by one (an event sheet's cell opens
    // an editor of its own at the first): they land in the text of `target`, seen there.
    int typed = 0;
    auto typeInto = [&](QWidget *target) -> QString {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return QStringLiteral("no widget has the keyboard");
        const QString where = QString::fromLatin1(focus->metaObject()->className())
                              + QLatin1Char(' ') + focus->objectName();
        if (!isOnScreen(focus) || !(focus == target || target->isAncestorOf(focus)))
            return QStringLiteral("the keyboard is in ") + where;
        const QString word = QStringLiteral("typed%1").arg(++typed);
        for (const QChar c : word)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        if (target == view->findChild<QWidget *>(QStringLiteral("scoreEditor")))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // the cell is written
        if (!QTest::qWaitFor([&] { return view->getFullText().contains(word); }, waitLimitMs))
            return QStringLiteral("\"%1\" typed into %2 is not in the text").arg(word, where);
        return QString();
    };

    actions->splitViewAct->trigger(); // View > Split View
    QVERIFY(view->isSplitView());
    QVERIFY(expected->isVisible());
    if (keyboard == QLatin1String("console")) {
        QCOMPARE(QApplication::focusWidget(), console); // not taken from the console
    } else {
        const QString typedIn = typeInto(expected);
        QVERIFY2(typedIn.isEmpty(), qPrintable(typedIn));
        if (atCursor)
            QVERIFY(view->getFullText().contains(cursor + QStringLiteral("typed1")));
    }
    // The keyboard leaves the document; Focus Text Editor brings it back to the same pane.
    window()->console()->show();
    console->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), console, waitLimitMs);
    actions->focusEditorAct->trigger();
    QString typedIn = typeInto(expected);
    QVERIFY2(typedIn.isEmpty(), qPrintable(typedIn));
    // The user clicks into the orchestra, then the console, then Focus Text Editor.
    auto *orchestra = view->findChild<QWidget *>(QStringLiteral("orcEditor"));
    orchestra->setFocus(Qt::MouseFocusReason);
    console->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), console, waitLimitMs);
    actions->focusEditorAct->trigger();
    typedIn = typeInto(orchestra);
    QVERIFY2(typedIn.isEmpty(), qPrintable(typedIn));
    // Split View again: the single view's editor takes the keys, where the orchestra's
    // cursor was.
    actions->splitViewAct->trigger();
    QVERIFY(!view->isSplitView());
    const QString last = QStringLiteral("typed%1").arg(typed);
    typedIn = typeInto(editor);
    QVERIFY2(typedIn.isEmpty(), qPrintable(typedIn));
    QVERIFY(editor->toPlainText().contains(last + QStringLiteral("typed%1").arg(typed)));
}

void tst_TonelithTabs::keyboardStaysInSight_data()
{
    // "action": what the user does, with a.csd and b.csd open and b shown; "expected": where
    // the keys go then: the shown document's "editor", its "panel", the "help page", or
    // nothing of the HTML "view" (no page: the keys go nowhere); "back": where they go once a
    // full-screen view has been left again (empty: the action has no end).
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("back");
    // clang-format off
    QTest::addRow("View Widgets Fullscreen")           << "widgets full screen"   << "panel"     << "editor";
    QTest::addRow("View Help Fullscreen")              << "help full screen"      << "help page" << "editor";
    QTest::addRow("View HTML Fullscreen, no page")     << "html full screen"      << "view"      << "editor";
    QTest::addRow("View Editor Fullscreen, console")   << "editor full screen"    << "editor"    << "editor";
    QTest::addRow("Shift+F1, help behind the widgets") << "help behind"           << "editor"    << "";
    QTest::addRow("Shift+F1, help in front")           << "help in front"         << "editor"    << "";
    QTest::addRow("Ctrl+W of the running tab")         << "close running"         << "editor"    << "";
    QTest::addRow("another tab during a run")          << "leave running"         << "editor"    << "";
    QTest::addRow("File > Open from the code pad")     << "open from pad"         << "editor"    << "";
    QTest::addRow("Ctrl+O of an open file, floating")  << "open open file"        << "editor"    << "";
    QTest::addRow("floating: widget properties, OK")   << "properties"            << "panel"     << "";
    QTest::addRow("floating: New Preset, OK")          << "new preset"            << "panel"     << "";
    QTest::addRow("floating: preset list, Close")      << "preset list"           << "panel"     << "";
    QTest::addRow("a menu closed with Escape")         << "menu escape"           << "editor"    << "";
    QTest::addRow("help find field, Widgets in front") << "find field behind"     << "editor"    << "";
    QTest::addRow("File > Reload")                     << "reload"                << "editor"    << "";
    QTest::addRow("split view: the pane hidden")       << "hide pane"             << "section editor" << "";
    QTest::addRow("widgets full screen, own windows")  << "own window full screen" << "panel"    << "editor";
    QTest::addRow("Show/Raise Code Pad (Ctrl+8)")      << "raise pad"             << "code pad"  << "";
    // clang-format on
}

// After each action that shows, hides or moves a part of the window, the keyboard is in a
// widget the user sees, of what is shown, and the keys typed land there: no text out of sight
// changes.
void tst_TonelithTabs::keyboardStaysInSight()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);
    QFETCH(QString, back);
    m_fixture.makeWindow();
    while (!window()->documents().isEmpty())
        window()->deleteTab(0);
    window()->options()->widgetsIndependent = action.startsWith(QLatin1String("own window"));
    QByteArray text = csdText;
    text.replace("instr 1\n", "instr 1\naSig oscili 0.2, 440\nouts aSig, aSig\n");
    QByteArray running = text;
    running.replace("i 1 0 1", "i 1 0 600");
    DocumentPage *first = open(QStringLiteral("a.csd"), text);
    DocumentPage *second =
        open(QStringLiteral("b.csd"), action.endsWith(QLatin1String("running")) ? running : text);
    QVERIFY(first && second);
    // A manual of one page, for the help lookups.
    QVERIFY(
        !m_fixture
             .writeFile(QStringLiteral("oscili.html"), "<html><body><h1>oscili</h1></body></html>")
             .isEmpty());
    window()->options()->csdocdir = m_fixture.files.path();
    window()->resize(1200, 800);
    window()->show();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    MainActions *actions = window()->mainActions();
    WidgetPanel *widgets = window()->widgetDock();
    DockHelp *help = window()->helpDock();
    actions->focusEditorAct->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                              static_cast<QWidget *>(second->getView()->getMainEditor()),
                              waitLimitMs);
    auto showWidgets = [&](bool floating) {
        actions->showWidgetsAct->setChecked(true);
        widgets->setFloating(floating);
        widgets->show();
        widgets->raise();
    };
    // A modal dialog of the panel, answered by a click on its button `button`.
    auto answer = [this](const QString &button) {
        QTimer::singleShot(0, this, [button] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QPushButton *chosen = nullptr;
            for (QPushButton *candidate : dialog->findChildren<QPushButton *>()) {
                if (candidate->text() == button)
                    chosen = candidate;
            }
            QVERIFY(chosen);
            QTest::mouseClick(chosen, Qt::LeftButton);
        });
    };
    // The user works in the floating panel, the code pad having had the main window's keys.
    auto workInFloatingPanel = [&] {
        window()->codePadDock()->show();
        window()->codePadDock()->focusProxy()->setFocus(Qt::MouseFocusReason);
        showWidgets(true);
        second->getWidgetLayout()->createNewKnob(10, 10, QStringLiteral("k"));
        RunControl::activateWindowOf(widgets);
        second->focusWidgets();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                                  static_cast<QWidget *>(second->getWidgetLayout()), waitLimitMs);
    };
    QHash<DocumentPage *, QString> texts;
    for (DocumentPage *page : {first, second})
        texts.insert(page, page->getView()->getMainEditor()->toPlainText());

    if (action.endsWith(QLatin1String("widgets full screen"))
        || action == QLatin1String("own window full screen")) {
        actions->viewWidgetsFullScreenAct->setChecked(true);
    } else if (action == QLatin1String("help full screen")) {
        actions->viewHelpFullScreenAct->setChecked(true);
    } else if (action == QLatin1String("html full screen")) {
        actions->viewHtmlFullScreenAct->setChecked(true);
    } else if (action == QLatin1String("editor full screen")) {
        window()->console()->show();
        window()->console()->widget()->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), window()->console()->widget(),
                                  waitLimitMs);
        actions->viewEditorFullScreenAct->setChecked(true);
    } else if (action.startsWith(QLatin1String("help "))) {
        if (action == QLatin1String("help behind"))
            showWidgets(false); // in front of the help dock, as after a run
        else
            help->setVisibleAndRaise(true);
        QPlainTextEdit *editor = second->getView()->getMainEditor();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(editor->toPlainText().indexOf(QLatin1String("oscili")) + 2);
        editor->setTextCursor(cursor);
        actions->setHelpEntryAct->trigger(); // Help > Opcode Entry (Shift+F1)
        QVERIFY(isOnScreen(help->findChild<QTextBrowser *>()));
        QCOMPARE(help->findChild<QTextBrowser *>()->source().fileName(),
                 QStringLiteral("oscili.html"));
    } else if (action.endsWith(QLatin1String("running"))) {
        showWidgets(false);
        actions->runAct->trigger();
        QVERIFY(window()->runControl()->playStarted());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                                  static_cast<QWidget *>(second->getWidgetLayout()), waitLimitMs);
        if (action == QLatin1String("close running")) {
            actions->closeTabAct->trigger(); // Ctrl+W
            QCOMPARE(window()->documents().size(), 1);
            texts.remove(second);
        } else {
            QTabBar *bar = window()->tabs()->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
            QCOMPARE(window()->currentPage(), first);
        }
    } else if (action == QLatin1String("open from pad")) {
        window()->codePadDock()->show();
        window()->codePadDock()->focusProxy()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(window()->codePadDock()->isAncestorOf(QApplication::focusWidget()),
                                 waitLimitMs);
        const QString path = m_fixture.writeFile(QStringLiteral("c.csd"), csdText);
        m_fixture.answers = {QStringList{path}};
        actions->openAct->trigger();
        QCOMPARE(window()->documents().size(), 3);
    } else if (action == QLatin1String("open open file")) {
        workInFloatingPanel();
        const QRect place = widgets->geometry();
        m_fixture.answers = {QStringList{first->getFileName()}};
        actions->openAct->trigger(); // Ctrl+O, a.csd
        QCOMPARE(window()->documents().size(), 2);
        QCOMPARE(window()->currentPage(), first);
        QCOMPARE(window()->tabs()->currentWidget(), first->getView());
        QTRY_VERIFY_WITH_TIMEOUT(widgets->isVisible(), waitLimitMs);
        QCOMPARE(widgets->geometry(), place); // the floating dock stays where the user put it
        // Shown again after the file dialog, the floating dock becomes the active window on
        // this platform, where a window manager leaves the keys to the window of the dialog:
        // that one's keys are those that count.
        QCoreApplication::processEvents();
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // Render renders the document shown.
        QSignalSpy firstEnded(first, &DocumentPage::stopSignal);
        QSignalSpy secondEnded(second, &DocumentPage::stopSignal);
        window()->options()->fileAskFilename = false;
        window()->options()->fileOutputFilename = m_fixture.files.filePath(QStringLiteral("r.wav"));
        actions->renderAct->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!firstEnded.isEmpty() && !first->isRunning(), waitLimitMs);
        QCOMPARE(secondEnded.count(), 0);
        QVERIFY(QFileInfo(window()->options()->fileOutputFilename).size() > 44);
    } else if (action == QLatin1String("properties")) {
        workInFloatingPanel();
        answer(QStringLiteral("Ok"));
        second->getWidgetLayout()->getWidgets().first()->openProperties();
    } else if (action == QLatin1String("new preset")) {
        workInFloatingPanel();
        answer(QStringLiteral("Ok"));
        second->getWidgetLayout()->newPreset();
    } else if (action == QLatin1String("preset list")) {
        workInFloatingPanel();
        answer(QStringLiteral("Close"));
        second->getWidgetLayout()->loadPreset();
    } else if (action == QLatin1String("menu escape")) {
        QMenu *menu = actions->fileMenu;
        window()->menuBar()->setActiveAction(menu->menuAction());
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), waitLimitMs);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), waitLimitMs);
    } else if (action == QLatin1String("find field behind")) {
        help->setVisibleAndRaise(true);
        help->toggleFindBarVisible(true);
        QWidget *field = help->findChild<QLineEdit *>(QStringLiteral("findLine"));
        field->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), field, waitLimitMs);
        showWidgets(false); // the Widgets tab of the dock group, clicked
        QVERIFY(!isOnScreen(field));
    } else if (action == QLatin1String("hide pane")) {
        actions->showOptionsAct->setChecked(true);
        actions->splitViewAct->trigger(); // View > Split View
        auto *options =
            second->getView()->findChild<QPlainTextEdit *>(QStringLiteral("optionsEditor"));
        QVERIFY(options && options->isVisible());
        options->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(options),
                                  waitLimitMs);
        actions->showOptionsAct->setChecked(false); // View > Show CsOptions
        QVERIFY(!options->isVisible());
    } else if (action == QLatin1String("raise pad")) {
        actions->raiseScratchPadAct->trigger();
        QVERIFY(window()->codePadDock()->isVisible());
    } else if (action == QLatin1String("reload")) {
        QTest::keyClicks(second->getView()->getMainEditor(), QStringLiteral("edit"));
        m_fixture.answers = {int(QMessageBox::Yes)};
        actions->reloadAct->trigger();
        QCOMPARE(window()->documents().size(), 2);
        texts.remove(second);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }

    // Where the keys go now, and that they land there.
    auto keysLand = [&](const QString &where) -> QString {
        DocumentPage *shown = window()->currentPage();
        if (!shown || window()->tabs()->currentWidget() != shown->getView())
            return QStringLiteral("the document shown is not the current one");
        QWidget *target = nullptr;
        if (where == QLatin1String("editor"))
            target = shown->getView()->getMainEditor();
        else if (where == QLatin1String("panel"))
            target = shown->getWidgetLayout();
        else if (where == QLatin1String("help page"))
            target = help->findChild<QTextBrowser *>();
        else if (where == QLatin1String("section editor"))
            target = shown->getView();
        else if (where == QLatin1String("code pad"))
            target = window()->codePadDock();
        const bool arrived = QTest::qWaitFor(
            [&] {
                QWidget *focus = QApplication::focusWidget();
                if (where == QLatin1String("view"))
                    return QApplication::activeWindow()
                               == static_cast<QWidget *>(window()->htmlView())
                           && (!focus || window()->htmlView()->isAncestorOf(focus));
                return focus && (focus == target || target->isAncestorOf(focus));
            },
            waitLimitMs);
        QWidget *focus = QApplication::focusWidget();
        const QString name = focus ? QString::fromLatin1(focus->metaObject()->className())
                                         + QLatin1Char(' ') + focus->objectName()
                                   : QStringLiteral("no widget");
        if (!arrived)
            return QStringLiteral("the keyboard is in %1, not the %2").arg(name, where);
        if (focus && !isOnScreen(focus))
            return QStringLiteral("the keyboard is in %1, out of sight").arg(name);
        const QString typed = QStringLiteral("typed%1").arg(where.size());
        QTest::keyClicks(focus ? focus : QApplication::activeWindow(), typed);
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            const QString now = it.key()->getView()->getMainEditor()->toPlainText();
            if (it.key() == shown && where == QLatin1String("editor")) {
                if (!now.contains(typed))
                    return QStringLiteral("the keys typed are not in the editor");
                it.value() = now;
            } else if (it.key() == shown && where == QLatin1String("section editor")) {
                if (!QTest::qWaitFor(
                        [&] { return shown->getView()->getFullText().contains(typed); },
                        waitLimitMs))
                    return QStringLiteral("the keys typed are not in the document");
            } else if (now != it.value()) {
                return QStringLiteral("the text of %1 changed").arg(it.key()->getFileName());
            }
        }
        if (where == QLatin1String("editor") || where == QLatin1String("section editor"))
            return QString();
        if (where == QLatin1String("code pad")) {
            auto *padEditor = qobject_cast<QPlainTextEdit *>(focus);
            return padEditor && padEditor->toPlainText().contains(typed)
                       ? QString()
                       : QStringLiteral("the keys typed are not in the code pad");
        }
        // The text the user sees nothing of, the code pad's, takes no key either.
        auto *pad = window()->codePadDock()->focusProxy();
        if (pad && pad->findChild<QPlainTextEdit *>()
            && pad->findChild<QPlainTextEdit *>()->toPlainText().contains(typed))
            return QStringLiteral("the keys went into the code pad");
        return QString();
    };
    QString landed = keysLand(expected);
    QVERIFY2(landed.isEmpty(), qPrintable(landed));
    if (!back.isEmpty()) {
        const QString component = window()->fullScreenComponent();
        window()->checkFullScreen(); // leaves the view by unchecking its action
        QVERIFY(window()->fullScreenComponent().isEmpty() && !component.isEmpty());
        landed = keysLand(back);
        QVERIFY2(landed.isEmpty(), qPrintable(landed));
    }
    window()->stopAll();
}

// A floating Widgets dock stays where the user put it, whatever the documents' panels store:
// through changes of the document shown, an opening and a closing, and a file dialog
// cancelled, which hides it only while it is open.
void tst_TonelithTabs::floatingWidgetsKeepTheirPlace()
{
    m_fixture.makeWindow();
    while (!window()->documents().isEmpty())
        window()->deleteTab(0);
    // Two panels stored at places of their own, one of them over the window's menus.
    QByteArray first = csdText;
    first.append("<bsbPanel>\n <x>0</x>\n <y>0</y>\n <width>900</width>\n <height>700</height>\n"
                 "</bsbPanel>\n");
    QByteArray second = csdText;
    second.append("<bsbPanel>\n <x>300</x>\n <y>200</y>\n <width>250</width>\n"
                  " <height>180</height>\n</bsbPanel>\n");
    QVERIFY(open(QStringLiteral("a.csd"), first));
    QVERIFY(open(QStringLiteral("b.csd"), second));
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    WidgetPanel *widgets = window()->widgetDock();
    window()->mainActions()->showWidgetsAct->setChecked(true);
    widgets->show();
    widgets->setFloating(true);
    const QRect place(QPoint(500, 400), widgets->size());
    widgets->setGeometry(place);
    QTRY_COMPARE_WITH_TIMEOUT(widgets->geometry(), place, waitLimitMs);

    window()->tabs()->setCurrentIndex(0);
    QCOMPARE(widgets->geometry(), place);
    window()->tabs()->setCurrentIndex(1);
    QCOMPARE(widgets->geometry(), place);
    QVERIFY(open(QStringLiteral("c.csd"), first));
    QCOMPARE(widgets->geometry(), place);
    QVERIFY(window()->closeTab());
    QCOMPARE(widgets->geometry(), place);
    m_fixture.answers = {QStringList{}}; // File > Open, cancelled
    window()->mainActions()->openAct->trigger();
    QVERIFY(widgets->isVisible());
    QVERIFY(widgets->isFloating());
    QCOMPARE(widgets->geometry(), place);
}

void tst_TonelithTabs::marksFollowSplitViewEdits_data()
{
    // Steps on one saved document, with a second one open beside it: "split" and "single"
    // (View > Split View), "type" and "undo" (a key and Ctrl+Z) in the "orchestra", "options"
    // or "score" pane (the score in its text mode, or its "sheet"), or in the single view's
    // "editor", "redo" (Ctrl+Shift+Z), "save" (File > Save) and "close" (File > Close, the
    // question answered No). "modified" is the document's state after each step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("modified");
    // clang-format off
    QTest::addRow("orchestra: type and undo")
        << QStringList{"split", "type orchestra", "undo orchestra", "close"}
        << QList<bool>{false, true, false, false};
    QTest::addRow("options: type and undo")
        << QStringList{"split", "type options", "undo options", "close"}
        << QList<bool>{false, true, false, false};
    QTest::addRow("score text: type and undo")
        << QStringList{"split", "type score", "undo score", "close"}
        << QList<bool>{false, true, false, false};
    // The sheet writes an edited row anew, also once the edit is undone: only a text it
    // comes back to exactly is the saved one.
    QTest::addRow("score sheet: save, undo and redo")
        << QStringList{"split", "type sheet", "save", "undo sheet", "redo sheet", "close"}
        << QList<bool>{false, true, false, true, false, false};
    QTest::addRow("two panes, undone one after the other")
        << QStringList{"split", "type orchestra", "type options", "undo orchestra", "undo options"}
        << QList<bool>{false, true, true, true, false};
    QTest::addRow("redo after undo")
        << QStringList{"split", "type orchestra", "undo orchestra", "redo orchestra", "close"}
        << QList<bool>{false, true, false, true, true};
    QTest::addRow("save, undo to the saved text and beyond")
        << QStringList{"split", "type orchestra", "save", "type orchestra", "undo orchestra",
                       "undo orchestra", "redo orchestra"}
        << QList<bool>{false, true, false, true, false, true, false};
    QTest::addRow("save in the score text")
        << QStringList{"split", "type score", "save", "undo score", "redo score"}
        << QList<bool>{false, true, false, true, false};
    QTest::addRow("modified when split")
        << QStringList{"type editor", "split", "type orchestra", "undo orchestra"}
        << QList<bool>{true, true, true, true};
    QTest::addRow("type and undo, then leave the split view")
        << QStringList{"split", "type orchestra", "undo orchestra", "single", "type editor",
                       "undo editor"}
        << QList<bool>{false, true, false, false, true, false};
    QTest::addRow("leave the split view modified")
        << QStringList{"split", "type options", "single", "type editor", "undo editor", "close"}
        << QList<bool>{false, true, true, true, true, true};
    // clang-format on
}

// In the split view, as in the single one, the document reads as modified, and its tab, the
// title and the close question say so, exactly while its text differs from the text last
// loaded or saved: an undo back to it leaves the document unmodified.
void tst_TonelithTabs::marksFollowSplitViewEdits()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, modified);
    QCOMPARE(steps.size(), modified.size());
    m_fixture.makeWindow();
    while (!window()->documents().isEmpty())
        window()->deleteTab(0);
    QVERIFY(open(QStringLiteral("other.csd"), csdText));
    const QString path = m_fixture.writeFile(QStringLiteral("split.csd"), splitText);
    QVERIFY(window()->loadFile(path) >= 0);
    DocumentPage *page = window()->currentPage();
    DocumentView *view = page->getView();
    if (steps.contains(QLatin1String("type score")))
        view->findChild<ScoreEditor *>()->setMode(0); // the score as text
    window()->show();
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QCOMPARE(markMismatch(window()), QString());
    QString stored = view->getFullText(); // the text last read or written
    auto paneOf = [view](const QString &name) -> QWidget * {
        if (name == QLatin1String("orchestra"))
            return view->findChild<QWidget *>(QStringLiteral("orcEditor"));
        if (name == QLatin1String("options"))
            return view->findChild<QWidget *>(QStringLiteral("optionsEditor"));
        if (name == QLatin1String("score"))
            return view->findChild<ScoreEditor *>()->findChild<QPlainTextEdit *>();
        if (name == QLatin1String("sheet"))
            return view->findChild<EventSheet *>();
        return view->getMainEditor();
    };
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps[i];
        const QString what = step.section(QLatin1Char(' '), 0, 0);
        const QString where = QStringLiteral("after step %1 (%2)").arg(i).arg(step);
        QWidget *pane = paneOf(step.section(QLatin1Char(' '), 1));
        if (what == QLatin1String("split") || what == QLatin1String("single")) {
            window()->mainActions()->splitViewAct->trigger();
            QCOMPARE(view->isSplitView(), what == QLatin1String("split"));
        } else if (what == QLatin1String("save")) {
            window()->mainActions()->saveAct->trigger();
            stored = view->getFullText();
        } else if (what == QLatin1String("close")) {
            m_fixture.prompts.clear();
            m_fixture.answers = {int(QMessageBox::No)};
            QVERIFY(window()->closeTab());
            QVERIFY2(m_fixture.prompts.size() == (modified[i] ? 1 : 0), qPrintable(where));
            QCOMPARE(markMismatch(window()), QString());
            QCOMPARE(i, steps.size() - 1);
            return;
        } else {
            // The user clicks into the pane and types.
            QVERIFY2(pane->isVisible(), qPrintable(where));
            pane->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY_WITH_TIMEOUT(pane->hasFocus(), waitLimitMs);
            if (what == QLatin1String("type") && pane == paneOf(QStringLiteral("sheet"))) {
                auto *sheet = static_cast<EventSheet *>(pane);
                sheet->setCurrentCell(0, 3);
                QTest::keyClick(sheet, Qt::Key_F2); // the cell's editor opens
                QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != sheet, waitLimitMs);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), pane, waitLimitMs);
            } else if (what == QLatin1String("type")) {
                QTest::keyClicks(pane, QStringLiteral("k"));
            } else if (what == QLatin1String("undo")) {
                QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
            } else if (what == QLatin1String("redo")) {
                QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        const QString text = view->getFullText();
        QVERIFY2(page->isModified() == modified[i], qPrintable(where));
        QVERIFY2((text != stored) == modified[i], qPrintable(where + QStringLiteral(": ") + text));
        const QString mismatch = markMismatch(window());
        QVERIFY2(mismatch.isEmpty(), qPrintable(where + QStringLiteral(": ") + mismatch));
    }
}

QTEST_MAIN(tst_TonelithTabs)
#include "tst_tonelith_tabs.moc"
