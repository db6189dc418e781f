/*
 * Checks the main window's actions, and the menus, tool bars, keys and icons that go with them, on
 * a bare QMainWindow without the rest of the program. init() makes a new window and a new set of
 * actions for each test and each data row, then gives the built-in keys; cleanup() drops both. A
 * sample of actions is compared in detail with a table, while a walk over the window's children
 * covers the naming of them all. Menus and tool bars exist only in the test that creates them.
 */
#include "app/mainactions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>

#include <iterator>
#include <memory>

namespace {

/// One action of the table as a user meets it.
struct ActionRow
{
    // A pointer to the member and not to an action: the table is built before any MainActions
    // exists, and each row is applied to the object of its own test.
    QAction *MainActions::*member;
    // Must be spelled like the member, since it is looked up as the action's object name; it also
    // names the data row.
    const char *name;
    const char *text;
    const char *shortcut; // the built-in key in portable text, "" for none
    bool checkable;
    bool checked;
    // As built, before the program has updated anything. Checked and enabled are independent:
    // showOrcAct starts checked but disabled.
    bool enabled;
};

// clang-format off
const ActionRow actionRows[] = {
    {&MainActions::newAct, "newAct", "&New", "Ctrl+N", false, false, true},
    {&MainActions::runAct, "runAct", "Run Csound", "Ctrl+R", true, false, true},
    {&MainActions::pauseAct, "pauseAct", "Pause", "", false, false, true},
    {&MainActions::showHelpAct, "showHelpAct", "Help Panel", "", true, true, true},
    {&MainActions::showOrcAct, "showOrcAct", "Show Orchestra", "Alt+Shift+1", true, true, false},
    {&MainActions::raiseHelpAct, "raiseHelpAct", "Show/Raise help panel", "Ctrl+2", false, false, true},
    {&MainActions::insertMidiControlInstrumentAct, "insertMidiControlInstrumentAct",
     "Insert MidiControl instrument", "", false, false, true},
    {&MainActions::openExamplesFolderAct, "openExamplesFolderAct", "Open Examples Folder", "", false, false, true},
    {&MainActions::zoomInAct, "zoomInAct", "", "Ctrl++", false, false, true},
};
// clang-format on

QStringList menuTitles(QMenuBar *bar)
{
    // A separator has no title to compare, so it is written as "-" and its place becomes part of
    // the expected list.
    QStringList titles;
    for (QAction *action : bar->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

QStringList entryTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class tst_MainActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void actions_data();
    void actions();
    void everyActionNamed();
    void menusAndToolBars();
    void storedShortcuts();
    void themeIcons();

private:
    std::unique_ptr<QMainWindow> m_window;
    MainActions *m_actions = nullptr;
};

void tst_MainActions::initTestCase()
{
    // Sends the standard paths to Qt's test locations, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_MainActions::init()
{
    m_window = std::make_unique<QMainWindow>();
    // The icon set named here is the one themeIcons() later switches away from.
    m_actions = new MainActions(m_window.get(), QStringLiteral("breeze"));
    // actions() expects these keys, and storedShortcuts() takes them as the state to return to.
    m_actions->giveDefaultShortcuts();
}

void tst_MainActions::cleanup()
{
    m_window.reset();
    // Only forgotten, not deleted, so that nothing uses it after its window is gone.
    m_actions = nullptr;
}

void tst_MainActions::actions_data()
{
    // The row travels as an index, because a test column needs a type known to Qt's meta-type
    // system and ActionRow is not declared as one.
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(actionRows)); ++i)
        QTest::addRow("%s", actionRows[i].name) << i;
}

void tst_MainActions::actions()
{
    QFETCH(int, row);
    const ActionRow &expected = actionRows[row];
    QAction *action = m_actions->*expected.member;
    QVERIFY(action);
    // Found by its member's name among the window's own actions.
    QCOMPARE(
        m_window->findChild<QAction *>(QLatin1String(expected.name), Qt::FindDirectChildrenOnly),
        action);
    QCOMPARE(action->text(), QLatin1String(expected.text));
    // The portable form reads the same on each platform, while the native one would show symbols
    // on macOS.
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText),
             QLatin1String(expected.shortcut));
    QCOMPARE(action->isCheckable(), expected.checkable);
    QCOMPARE(action->isChecked(), expected.checked);
    QCOMPARE(action->isEnabled(), expected.enabled);
}

void tst_MainActions::everyActionNamed()
{
    // Every action the table builds carries a name of its own; the listed ones are its members.
    QSet<QString> names;
    // Direct children only, so that actions owned by widgets inside the window are left out.
    const QList<QAction *> own = m_window->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    QVERIFY(!own.isEmpty());
    for (QAction *action : own) {
        QVERIFY2(action->objectName().endsWith(QLatin1String("Act")), qPrintable(action->text()));
        // A name used twice would make the lookup by name in actions() return just one of the two.
        QVERIFY2(!names.contains(action->objectName()), qPrintable(action->objectName()));
        names.insert(action->objectName());
    }
    for (QAction *action : m_actions->keyActions())
        QVERIFY(own.contains(action));
    // The actions in no menu are the window's, so that their keys work.
    for (QAction *action : {m_actions->killLineAct, m_actions->raiseWidgetsAct,
                            m_actions->zoomInAct, m_actions->zoomOutAct, m_actions->donateAct})
        QVERIFY2(m_window->actions().contains(action), qPrintable(action->objectName()));
}

void tst_MainActions::menusAndToolBars()
{
    m_actions->createToolBars(24, true);
    int examplesCalls = 0;
    // The caller supplies the Examples menu through this function. Its place between Tools and
    // Favorites below shows that it is called in the middle of the building, and the counter that
    // it is called once.
    m_actions->createMenus([this, &examplesCalls] {
        ++examplesCalls;
        m_actions->examplesMenu = m_window->menuBar()->addMenu(QStringLiteral("Examples"));
    });
    QCOMPARE(examplesCalls, 1);
    QCOMPARE(menuTitles(m_window->menuBar()),
             (QStringList{"File", "Edit", "Control", "View", "Tools", "Examples", "Favorites", "-",
                          "Help"}));
    const std::pair<QObject *, const char *> named[] = {
        {m_actions->fileMenu, "fileMenu"},         {m_actions->recentMenu, "recentMenu"},
        {m_actions->templateMenu, "templateMenu"}, {m_actions->editMenu, "editMenu"},
        {m_actions->controlMenu, "controlMenu"},   {m_actions->viewMenu, "viewMenu"},
        {m_actions->toolsMenu, "toolsMenu"},       {m_actions->favoriteMenu, "favoriteMenu"},
        {m_actions->helpMenu, "helpMenu"},         {m_actions->controlToolBar, "controlToolBar"},
        {m_actions->panelToolBar, "panelToolBar"}};
    for (const auto &[object, name] : named) {
        // The pointer is checked before the next line follows it, and a failure names the menu.
        QVERIFY2(object, name);
        QCOMPARE(object->objectName(), QLatin1String(name));
    }
    QCOMPARE(entryTexts(m_actions->controlMenu->actions()),
             (QStringList{"Run Csound", "Run in Terminal", "Pause", "Render to file", "Record",
                          "Stop", "Stop All", "-", "Edit Rendered Audiofile",
                          "Play Rendered Audiofile", "Check Syntax", "-", "Test Audio Setup"}));
    QCOMPARE(entryTexts(m_actions->toolsMenu->actions()),
             (QStringList{"Utilities", "View Code &Graph", "-", "Create App..."}));
    QCOMPARE(
        m_actions->controlToolBar->actions(),
        (QList<QAction *>{m_actions->runAct, m_actions->pauseAct, m_actions->stopAct,
                          m_actions->recordAct, m_actions->controlToolBar->actions().at(4),
                          m_actions->runTermAct, m_actions->renderAct, m_actions->configureAct}));
    // The list above takes its fifth entry from the tool bar itself, so that entry equals itself
    // whatever it is. This line is what really checks it.
    QVERIFY(m_actions->controlToolBar->actions().at(4)->isSeparator());
    QCOMPARE(m_actions->panelToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Differs from the 24 given at creation, so bars that ignored the call would fail.
    m_actions->setToolbarIconSize(32);
    QCOMPARE(m_actions->controlToolBar->iconSize(), QSize(32, 32));
    QCOMPARE(m_actions->panelToolBar->iconSize(), QSize(32, 32));
}

void tst_MainActions::storedShortcuts()
{
    // Keyed by the text without "&"; an unknown text and an action outside the list change
    // nothing.
    const QHash<QString, QVariant> defaults = m_actions->shortcutHash();
    QCOMPARE(defaults.value(QStringLiteral("New")).toString(), QStringLiteral("Ctrl+N"));
    // This action is left out of the list, which is why a stored key for it must have no effect
    // below.
    QVERIFY(!defaults.contains(QStringLiteral("Keyboard Shortcuts")));
    // A copy with three changes: a listed action, a text no action has, and an action that exists
    // but is not in the list. Only the first may take effect.
    QHash<QString, QVariant> stored = defaults;
    stored.insert(QStringLiteral("New"), QStringLiteral("Ctrl+Shift+N"));
    stored.insert(QStringLiteral("No such action"), QStringLiteral("Ctrl+J"));
    stored.insert(QStringLiteral("Keyboard Shortcuts"), QStringLiteral("Ctrl+K"));
    m_actions->applyStoredShortcuts(stored);
    QCOMPARE(m_actions->newAct->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    QVERIFY(m_actions->setShortcutsAct->shortcut().isEmpty());
    QHash<QString, QVariant> expected = defaults;
    expected.insert(QStringLiteral("New"), QStringLiteral("Ctrl+Shift+N"));
    // Comparing the whole table also shows that the unknown text was not added and that no other
    // key moved.
    QCOMPARE(m_actions->shortcutHash(), expected);
    // The built-in keys come back.
    m_actions->giveDefaultShortcuts();
    QCOMPARE(m_actions->shortcutHash(), defaults);
}

void tst_MainActions::themeIcons()
{
    // The actions keep their icon file, so that another icon set can be loaded.
    QCOMPARE(m_actions->runAct->property("iconFile").toString(), QStringLiteral("media-play.png"));
    QCOMPARE(m_actions->closeTabAct->property("iconFile").toString(),
             QStringLiteral("edit-close.png"));
    QVERIFY(!m_actions->runAct->icon().isNull());
    // Icons cannot be compared directly, so both are drawn at one size and their pixels compared.
    const QImage light = m_actions->runAct->icon().pixmap(16, 16).toImage();
    m_actions->applyIconSet(QStringLiteral("breeze-dark"));
    const QImage dark = m_actions->runAct->icon().pixmap(16, 16).toImage();
    // Checked first, because an icon that failed to load would differ from the old one as well and
    // let the next line pass.
    QVERIFY(!dark.isNull());
    QVERIFY(light != dark);
    // A null action is skipped.
    MainActions::setThemeIcon(nullptr, QStringLiteral("breeze"), QStringLiteral("about.png"));
}

QTEST_MAIN(tst_MainActions)
#include "tst_mainactions.moc"
