/*
 * Checks how the settings record and the colour theme reach the main window, its document pages
 * and the application palette. A typical test writes a value into the window's Options, applies it
 * with setCurrentOptionsForPage, applyThemeToPage, setColors or applySettings, and reads the
 * outcome back from a live widget, icon or palette. Tests of one page's options borrow a shared
 * window; theme tests that need a window build their own, which cleanup destroys before it hands
 * the palette back to the platform. A desktop change is imitated by installing a palette, then
 * clearing Qt::AA_SetPalette, then sending a ThemeChange event, in that order.
 */
#include "windowfixture.h"

#include "app/colorschemewatcher.h"
#include "app/mainactions.h"
#include "app/tonelith.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"
#include "language/dockhelp.h"
#include "language/highlighter.h"
#include "panel/widgetlayout.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace {

/// One page setting: how to change it in the record, and what the page shows of it.
struct PageStep
{
    // Doubles as the data row's name, so a failing setting can be picked out in the test output.
    const char *name;
    // Edits the record in place. The new value has to differ from the one in force, because
    // pageOptions checks for a difference; toggles and increments manage that from whatever the
    // start is.
    std::function<void(Options *)> change;
    // Reads from the widget, panel or engine behind the page, not from the record, so a setting
    // that stops halfway is noticed. QVariant lets numbers, flags, strings and colours go through
    // one comparison.
    std::function<QVariant(DocumentPage *)> probe;
};

// Asks through Qt's property system. An unknown property name gives an invalid QVariant before and
// after the change; the two compare equal, so the row fails instead of passing unnoticed.
QVariant panelOf(DocumentPage *page, const char *property)
{
    return page->getWidgetLayout()->property(property);
}

// clang-format off
const PageStep pageSteps[] = {
    {"tabWidth", [](Options *o) { o->tabWidth += 40; },
     [](DocumentPage *p) { return QVariant(p->getView()->getMainEditor()->tabStopDistance()); }},
    {"wrapLines", [](Options *o) { o->wrapLines = !o->wrapLines; },
     [](DocumentPage *p) { return QVariant(int(p->getView()->getMainEditor()->lineWrapMode())); }},
    {"openProperties", [](Options *o) { o->openProperties = !o->openProperties; },
     [](DocumentPage *p) { return panelOf(p, "openProperties"); }},
    {"graphUpdateRate", [](Options *o) { o->graphUpdateRate += 5; },
     [](DocumentPage *p) { return QVariant(p->getWidgetLayout()->refreshInterval()); }},
    {"enableWidgets", [](Options *o) { o->enableWidgets = !o->enableWidgets; },
     [](DocumentPage *p) { return QVariant(bool(p->getEngine()->getUserData()->enableWidgets)); }},
    {"font", [](Options *o) { o->font = QStringLiteral("Courier"); },
     [](DocumentPage *p) { return QVariant(p->getView()->getMainEditor()->font().family()); }},
    {"fontsize", [](Options *o) { o->fontsize += 3; },
     [](DocumentPage *p) { return QVariant(p->getView()->getMainEditor()->font().pointSize()); }},
    {"lineEnding", [](Options *o) { o->lineEnding = 1 - o->lineEnding; },
     [](DocumentPage *p) { return QVariant(p->getLineEnding()); }},
    {"consolefont", [](Options *o) { o->consolefont = QStringLiteral("Courier"); },
     [](DocumentPage *p) { return QVariant(p->getConsole()->document()->defaultFont().family()); }},
    {"consolefontsize", [](Options *o) { o->consolefontsize += 3; },
     [](DocumentPage *p) { return QVariant(p->getConsole()->document()->defaultFont().pointSize()); }},
    {"pythonExecutable", [](Options *o) { o->pythonExecutable = QStringLiteral("/opt/py"); },
     [](DocumentPage *p) { return QVariant(p->getPythonExecutable()); }},
    {"oldFormat", [](Options *o) { o->oldFormat = !o->oldFormat; },
     [](DocumentPage *p) { return QVariant(p->isOldFormat()); }},
    {"showLineNumberArea", [](Options *o) { o->showLineNumberArea = !o->showLineNumberArea; },
     [](DocumentPage *p) { return QVariant(p->getView()->getMainEditor()->isLineAreaVisible()); }},
    {"highlightScore", [](Options *o) { o->highlightScore = !o->highlightScore; },
     [](DocumentPage *p) { return QVariant(p->getView()->getHighlighter()->scoreSyntaxHighlighting); }},
    {"noBuffer", [](Options *o) { o->noBuffer = true; },
     [](DocumentPage *p) { return QVariant(int(p->getEngine()->getUserData()->flags)); }},
    {"noEvents", [](Options *o) { o->noEvents = true; },
     [](DocumentPage *p) { return QVariant(int(p->getEngine()->getUserData()->flags)); }},
    {"highlightingTheme", [](Options *o) { o->highlightingTheme = QStringLiteral("dark"); },
     [](DocumentPage *p) { return QVariant(p->getHighlightingTheme()); }},
    {"consoleFontColor", [](Options *o) { o->consoleFontColor = QColor(Qt::darkBlue); },
     [](DocumentPage *p) { return QVariant(p->getConsole()->palette().color(QPalette::Text)); }},
};
// clang-format on

} // namespace

// QTest runs the private slots in the order of their declaration, with init and cleanup around
// each data row. A slot whose name ends in _data supplies the rows for the slot named without that
// ending.
class tst_TonelithThemes : public QObject
{
    Q_OBJECT
private:
    // Carries the window from init through the test to cleanup. Tests fetch the window from it
    // after sharedWindow or makeWindow, since cleanup may have destroyed the one an earlier row
    // used.
    WindowFixture m_fixture;
    // The first open document. On an empty list value(0) gives a null pointer where operator[]
    // would assert, so a test that is unsure of having a document can check the result first.
    DocumentPage *page() const { return m_fixture.window->documents().value(0); }
    /// Hands the application palette back to Qt's platform palette.
    static void restorePlatformPalette()
    {
        QPalette platform = QApplication::palette();
        // An empty resolve mask says that no role was set on purpose. Qt then takes the platform's
        // colours instead of keeping this palette as the program's own.
        platform.setResolveMask(0);
        QApplication::setPalette(platform);
    }
    /// Makes `palette` the desktop's, as if the desktop had handed it over.
    static void setDesktopPalette(const QPalette &palette)
    {
        QApplication::setPalette(palette);
        // setPalette raises this attribute when the palette has colours of its own, which marks it
        // as the program's. It is cleared after the call, because clearing it before would be
        // undone, and then the palette passes for the desktop's.
        QCoreApplication::setAttribute(Qt::AA_SetPalette, false);
        QEvent change(QEvent::ThemeChange);
        // sendEvent delivers at once and takes no ownership, so the event can live on the stack
        // and its receivers have reacted by the time this returns.
        QCoreApplication::sendEvent(qApp, &change);
    }
    // Two icons loaded separately cannot be compared as objects, so their pixels at one fixed size
    // stand in for them. Icons without a picture both give a null image, and null images compare
    // equal; where the file must exist, that needs a check of its own.
    static QImage iconImage(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase()
    {
        // The shared window is passed over by cleanup and can still be there after the last test,
        // so it goes here, ahead of the fixture's own tear-down.
        m_fixture.destroyWindow();
        m_fixture.tearDown();
    }
    void init() { m_fixture.reset(); }
    // The tests of one page's options share a window; those of the themes start their own.
    void cleanup()
    {
        if (!m_fixture.isShared())
            m_fixture.destroyWindow();
        // QTest calls cleanup even when a failed check left the test early, so a palette installed
        // by one test does not reach the next. It comes after the window's destruction, so a theme
        // test's window no longer sees this palette change.
        restorePlatformPalette();
    }

    // The first five tests, down to nullPage, work on the shared window. appPalette and
    // watcherFollowsDesktopPalette need no window, and the others make a fresh one.
    void pageOptions_data();
    void pageOptions();
    void fontSizeTruncated();
    void runSwitchFlags_data();
    void runSwitchFlags();
    void consoleColours_data();
    void consoleColours();
    void nullPage();
    void appPalette_data();
    void appPalette();
    void schemeHandler_data();
    void schemeHandler();
    void watcherFollowsDesktopPalette();
    void autoModeFollowsDesktop();
    void themeModes_data();
    void themeModes();
    void nullActionGetsNoIcon();
    void autoOnDarkDesktop();
    void autoGivesBackSystemPalette_data();
    void autoGivesBackSystemPalette();
    void reloadedIconsExist_data();
    void reloadedIconsExist();
    void runningTabTakesNewIconSet();
    void darkWindowGrab();
    void darkEditors_data();
    void darkEditors();
    void noPopupAfterPreferences_data();
    void noPopupAfterPreferences();
    void themeChangeKeepsConsoleAndTurnsPanel_data();
    void themeChangeKeepsConsoleAndTurnsPanel();
    void darkDocksAndDialogs_data();
    void darkDocksAndDialogs();
};

// Hands over the index into pageSteps instead of the entry, so PageStep with its std::function
// members need not travel through QTest's data table. The row "lineEnding", for example, carries
// 7.
void tst_TonelithThemes::pageOptions_data()
{
    QTest::addColumn<int>("step");
    for (int i = 0; i < int(std::size(pageSteps)); ++i)
        QTest::addRow("%s", pageSteps[i].name) << i;
}

// A changed setting reaches the page when the options are applied to it.
void tst_TonelithThemes::pageOptions()
{
    QFETCH(int, step);
    m_fixture.sharedWindow();
    const PageStep &row = pageSteps[step];
    // Brings the page level with the record before the first probe. Otherwise a difference left
    // over from before could be taken for the effect of row.change.
    m_fixture.window->setCurrentOptionsForPage(page());
    const QVariant before = row.probe(page());
    row.change(m_fixture.window->options());
    m_fixture.window->setCurrentOptionsForPage(page());
    // Asks for a difference, not for a given value, so the table needs no expected results: a
    // lineEnding of 0 becomes 1, and the page must no longer report what it did. The noBuffer and
    // noEvents rows both read the whole flags value and show just that something in it changed;
    // runSwitchFlags checks the exact number.
    QVERIFY2(row.probe(page()) != before, qPrintable(before.toString()));
}

// The record holds sizes with a fraction while the fonts get whole points. The fraction is cut
// off, not rounded: 12.9 must show as 12, where rounding would give 13, and 9.9 as 9.
void tst_TonelithThemes::fontSizeTruncated()
{
    m_fixture.sharedWindow();
    m_fixture.window->options()->fontsize = 12.9f;
    m_fixture.window->options()->consolefontsize = 9.9f;
    m_fixture.window->setCurrentOptionsForPage(page());
    QCOMPARE(page()->getView()->getMainEditor()->font().pointSize(), 12);
    QCOMPARE(page()->getConsole()->document()->defaultFont().pointSize(), 9);
}

// The four switches move together. With all of them on the low four bits are set, which makes 15;
// with all off the value must be 0, so nothing else may add a bit.
void tst_TonelithThemes::runSwitchFlags_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("flags");
    QTest::addRow("all four") << true << 15;
    QTest::addRow("none") << false << 0;
}

void tst_TonelithThemes::runSwitchFlags()
{
    QFETCH(bool, on);
    QFETCH(int, flags);
    m_fixture.sharedWindow();
    Options *o = m_fixture.window->options();
    // One chained assignment gives the four switches the same value, so the row's single bool
    // describes the whole state.
    o->noBuffer = o->noPython = o->noMessages = o->noEvents = on;
    m_fixture.window->setCurrentOptionsForPage(page());
    QCOMPARE(int(page()->getEngine()->getUserData()->flags), flags);
}

// Each row gives the configured pair and the pair the console should show. The dark theme wants
// the lighter colour as text and the light theme the darker one, and a pair that is the wrong way
// round is swapped: black on white becomes white on black in the dark, and white on black becomes
// black on white in the light.
void tst_TonelithThemes::consoleColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("shownText");
    QTest::addColumn<QColor>("shownBackground");
    // Red and green differ in hue but share the lightness 128, so neither counts as the darker.
    // The two "equal" rows fix what happens on such a tie: the light theme keeps the pair and the
    // dark theme swaps it.
    const QColor red = QColor::fromHsl(0, 255, 128);
    const QColor green = QColor::fromHsl(120, 255, 128);
    // clang-format off
    QTest::addRow("dark, black on white")  << true  << QColor(Qt::black) << QColor(Qt::white) << QColor(Qt::white) << QColor(Qt::black);
    QTest::addRow("light, black on white") << false << QColor(Qt::black) << QColor(Qt::white) << QColor(Qt::black) << QColor(Qt::white);
    QTest::addRow("light, white on black") << false << QColor(Qt::white) << QColor(Qt::black) << QColor(Qt::black) << QColor(Qt::white);
    QTest::addRow("equal, light")          << false << red << green << red << green;
    QTest::addRow("equal, dark")           << true  << red << green << green << red;
    // clang-format on
}

void tst_TonelithThemes::consoleColours()
{
    QFETCH(bool, dark);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(QColor, shownText);
    QFETCH(QColor, shownBackground);
    m_fixture.sharedWindow();
    // Sets the flag directly instead of choosing a theme mode, so the row depends on
    // applyThemeToPage and the two configured colours alone.
    m_fixture.window->setDarkMode(dark);
    m_fixture.window->options()->consoleFontColor = text;
    m_fixture.window->options()->consoleBgColor = background;
    m_fixture.window->applyThemeToPage(page());
    QCOMPARE(page()->getConsole()->palette().color(QPalette::Text), shownText);
    QCOMPARE(page()->getConsole()->palette().color(QPalette::Base), shownBackground);
    // The configured colours stay as they were.
    QCOMPARE(m_fixture.window->options()->consoleFontColor, text);
    // Shows that this text is logged for a real page. nullPage relies on its absence, which would
    // mean nothing if the wording had changed.
    QVERIFY(m_fixture.logContains(QStringLiteral("applyThemeToPage")));
}

void tst_TonelithThemes::nullPage()
{
    m_fixture.sharedWindow();
    // Earlier work on the shared window may have logged the same text, so the log has to be empty
    // before the call.
    m_fixture.clearLog();
    // A null page must be accepted and must return before the point where the function logs its
    // name; the missing log line is the only trace of that.
    m_fixture.window->applyThemeToPage(nullptr);
    QVERIFY(!m_fixture.logContains(QStringLiteral("applyThemeToPage")));
}

// The order of the colours is tied to the roles array in appPalette, which walks both by index. A
// role added to one has to be added at the same place in the other. The first entry, Window, is
// also the expected colour of a disabled window.
void tst_TonelithThemes::appPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("colours");
    // Window, WindowText, Base, AlternateBase, ToolTipBase, ToolTipText, Text, Button,
    // ButtonText, BrightText, Link, LinkVisited, Highlight, HighlightedText.
    QTest::addRow("dark") << true
                          << QStringList{"#31363b", "#eff0f1", "#232629", "#31363b", "#31363b",
                                         "#eff0f1", "#eff0f1", "#31363b", "#eff0f1", "#ffffff",
                                         "#2980b9", "#7f8c8d", "#3daee9", "#eff0f1"};
    QTest::addRow("light") << false
                           << QStringList{"#eff0f1", "#232627", "#fcfcfc", "#eff0f1", "#232627",
                                          "#fcfcfc", "#232627", "#eff0f1", "#232627", "#ffffff",
                                          "#2980b9", "#7f8c8d", "#3daee9", "#fcfcfc"};
}

void tst_TonelithThemes::appPalette()
{
    QFETCH(bool, dark);
    QFETCH(QStringList, colours);
    const QPalette::ColorRole roles[] = {
        QPalette::Window,      QPalette::WindowText,     QPalette::Base, QPalette::AlternateBase,
        QPalette::ToolTipBase, QPalette::ToolTipText,    QPalette::Text, QPalette::Button,
        QPalette::ButtonText,  QPalette::BrightText,     QPalette::Link, QPalette::LinkVisited,
        QPalette::Highlight,   QPalette::HighlightedText};
    const QPalette palette = Tonelith::makeAppPalette(dark);
    for (int i = 0; i < int(std::size(roles)); ++i) {
        QCOMPARE(palette.color(QPalette::Active, roles[i]), QColor(colours[i]));
        // Inactive must equal Active, so a window keeps its colours when it loses the focus.
        QCOMPARE(palette.color(QPalette::Inactive, roles[i]), QColor(colours[i]));
    }
    // Disabled text has the same grey in both variants, so it stands here as a constant and not in
    // the rows.
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor("#7f8c8d"));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor("#7f8c8d"));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Window), QColor(colours[0]));
    // The program's own palettes must be recognised as the scheme they were made for. The tests
    // that imitate a desktop depend on this, since they install these very palettes as the
    // desktop's.
    QCOMPARE(ColorSchemeWatcher::schemeOfPalette(palette),
             dark ? ColorScheme::Dark : ColorScheme::Light);
}

// A desktop that does not tell its scheme is treated as light, down to the same log line.
void tst_TonelithThemes::schemeHandler_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("dark");
    QTest::addRow("unknown") << ColorScheme::Unknown << "Light scheme detected" << false;
    QTest::addRow("light") << ColorScheme::Light << "Light scheme detected" << false;
    QTest::addRow("dark") << ColorScheme::Dark << "Dark scheme detected" << true;
}

void tst_TonelithThemes::schemeHandler()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(QString, line);
    QFETCH(bool, dark);
    m_fixture.makeWindow();
    // A fixed mode: the handler's flag stays as it set it.
    m_fixture.window->options()->themeMode = QStringLiteral("light");
    // Starts from the opposite value, so the last comparison can hold only if the handler really
    // set the flag.
    m_fixture.window->setDarkMode(!dark);
    m_fixture.clearLog();
    // Emits the signal by hand on the window's own watcher. This tests the connected handler
    // alone, without any palette having to change.
    emit m_fixture.window->findChild<ColorSchemeWatcher *>()->colorSchemeChanged(scheme);
    // The handler is a lambda, and operator() is the function name a lambda reports for itself in
    // the log.
    QVERIFY(m_fixture.logContains(QStringLiteral("operator() : ") + line));
    // The call is made in a fixed mode too. That it then leaves the icon set alone is checked at
    // the end of themeModes.
    QVERIFY(m_fixture.logContains(QStringLiteral("applyThemeFromSystem")));
    QCOMPARE(m_fixture.window->isDarkMode(), dark);
}

// In mode "auto" a change of the desktop's palette recolours the window.
void tst_TonelithThemes::autoModeFollowsDesktop()
{
    const QPalette before = QApplication::palette();
    m_fixture.makeWindow();
    QCOMPARE(m_fixture.window->options()->themeMode, QStringLiteral("auto"));
    // Dark comes first and light second, so the second pass has to undo the first: "breeze-dark"
    // and "dark" must go back to "breeze" and "light". Running light first could pass without any
    // change on a desktop that is light already.
    for (bool dark : {true, false}) {
        QApplication::setPalette(Tonelith::makeAppPalette(dark));
        QCoreApplication::setAttribute(Qt::AA_SetPalette, false);
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(qApp, &change);
        QCOMPARE(m_fixture.window->isDarkMode(), dark);
        QCOMPARE(m_fixture.window->options()->theme,
                 dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze"));
        // The page keeps a highlighting theme of its own, so a change that reached just the
        // window's record would show up here.
        QCOMPARE(page()->getHighlightingTheme(),
                 dark ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    QApplication::setPalette(before);
}

void tst_TonelithThemes::watcherFollowsDesktopPalette()
{
    const QPalette before = QApplication::palette();
    // Stands alone without a window, so nothing answers its signal by installing a palette and
    // disturbing the count.
    ColorSchemeWatcher watcher;
    QSignalSpy spy(&watcher, &ColorSchemeWatcher::colorSchemeChanged);
    const ColorScheme start = watcher.colorScheme();
    // Picks the scheme the desktop does not have, so that a change really happens: a start of
    // Light or Unknown leads to dark, a start of Dark leads to light.
    const bool toDark = start != ColorScheme::Dark;
    // A desktop palette arrives (the program has none of its own).
    QApplication::setPalette(Tonelith::makeAppPalette(toDark));
    QCoreApplication::setAttribute(Qt::AA_SetPalette, false);
    QEvent change(QEvent::ThemeChange);
    QCoreApplication::sendEvent(qApp, &change);
    // Exactly one signal for the whole change, and it is there without running an event loop
    // because sendEvent works synchronously.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(watcher.colorScheme(), toDark ? ColorScheme::Dark : ColorScheme::Light);
    // A palette the program installs says nothing about the desktop.
    QApplication::setPalette(Tonelith::makeAppPalette(!toDark));
    // The same event as before, but setPalette has just raised AA_SetPalette again and this time
    // it stays. The watcher must take the palette for the program's and keep quiet, so the count
    // remains 1.
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(spy.count(), 1);
    QApplication::setPalette(before);
}

// Ties each mode to its icon set, its highlighting and its darkness. "light-classic" differs from
// "light" in the highlighting alone.
void tst_TonelithThemes::themeModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("iconSet");
    QTest::addColumn<QString>("highlighting");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("automatic"); // follows the desktop, with the desktop's palette
    // clang-format off
    QTest::addRow("dark")          << "dark"          << "breeze-dark" << "dark"    << true  << false;
    QTest::addRow("light")         << "light"         << "breeze"      << "light"   << false << false;
    QTest::addRow("light-classic") << "light-classic" << "breeze"      << "classic" << false << false;
    // An unknown mode shows the light palette, icons and highlighting.
    QTest::addRow("solarized")     << "solarized"     << "breeze"      << "light"   << false << false;
    // An empty mode is "auto" (the test's desktop is light).
    QTest::addRow("empty")         << ""              << "breeze"      << "light"   << false << true;
    // clang-format on
}

void tst_TonelithThemes::themeModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, iconSet);
    QFETCH(QString, highlighting);
    QFETCH(bool, dark);
    QFETCH(bool, automatic);
    m_fixture.makeWindow();
    // The mode goes into the record as well as into setColors. applyThemeFromSystem, called at the
    // end, is passed a scheme and no mode, so the record must hold it by then.
    m_fixture.window->options()->themeMode = mode;
    m_fixture.window->setColors(mode);
    QCOMPARE(m_fixture.window->options()->theme, iconSet);
    QCOMPARE(m_fixture.window->options()->highlightingTheme, highlighting);
    QCOMPARE(m_fixture.window->isDarkMode(), dark);
    // In automatic mode the application should wear the palette the watcher keeps for the desktop,
    // in a fixed mode the one the program makes. Comparing with the wrong source could pass by
    // chance on a desktop with similar colours.
    const QPalette shown =
        automatic ? m_fixture.window->findChild<ColorSchemeWatcher *>()->systemPalette()
                  : Tonelith::makeAppPalette(dark);
    QCOMPARE(QApplication::palette().color(QPalette::Window), shown.color(QPalette::Window));
    QCOMPARE(QApplication::palette().color(QPalette::Text), shown.color(QPalette::Text));
    QCOMPARE(page()->getHighlightingTheme(), highlighting);
    // The stop action stands in for the toolbar here; reloadedIconsExist goes through the other
    // icons.
    QCOMPARE(iconImage(m_fixture.window->mainActions()->stopAct->icon()),
             iconImage(QIcon(QStringLiteral(":/themes/%1/media-stop.png").arg(iconSet))));
    // A fixed mode ignores the desktop; "auto" follows it.
    m_fixture.window->applyThemeFromSystem(dark ? ColorScheme::Light : ColorScheme::Dark);
    // The scheme just passed is the opposite of the one shown. The "dark" row was told Light and
    // must stay with "breeze-dark"; the empty mode was light, was told Dark and must move from
    // "breeze" to "breeze-dark".
    QCOMPARE(m_fixture.window->options()->theme,
             automatic ? QStringLiteral("breeze-dark") : iconSet);
}

// "auto" on a dark desktop: the dark icons and highlighting over the desktop's own palette;
// the desktop turning light brings the light ones, the palette stays the desktop's.
void tst_TonelithThemes::autoOnDarkDesktop()
{
    QPalette desktop = Tonelith::makeAppPalette(true);
    // Differs from the #31363b of the program's own dark palette, so the later checks can tell
    // whether the desktop's palette was kept or replaced by a similar one.
    desktop.setColor(QPalette::Window, QColor(QStringLiteral("#1e1e20")));
    // Has to come before makeWindow, because the test is about what a window finds when it starts
    // on a dark desktop.
    setDesktopPalette(desktop);
    m_fixture.makeWindow();
    Tonelith *window = m_fixture.window;
    QCOMPARE(window->options()->themeMode, QStringLiteral("auto"));
    QCOMPARE(window->findChild<ColorSchemeWatcher *>()->colorScheme(), ColorScheme::Dark);
    QVERIFY(window->isDarkMode());
    QCOMPARE(window->options()->theme, QStringLiteral("breeze-dark"));
    QCOMPARE(window->options()->highlightingTheme, QStringLiteral("dark"));
    QCOMPARE(page()->getHighlightingTheme(), QStringLiteral("dark"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#1e1e20")));
    // Reports a new scheme without changing the desktop's palette. Icons and highlighting must
    // turn light while the window colour remains #1e1e20, which shows that automatic mode installs
    // no palette of its own.
    window->applyThemeFromSystem(ColorScheme::Light);
    QVERIFY(!window->isDarkMode());
    QCOMPARE(window->options()->theme, QStringLiteral("breeze"));
    QCOMPARE(window->options()->highlightingTheme, QStringLiteral("light"));
    QCOMPARE(page()->getHighlightingTheme(), QStringLiteral("light"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#1e1e20")));
}

// The two cases come back by different ways: the platform's palette is restored by letting Qt take
// over again, a palette with colours of its own has to be put back as it was.
void tst_TonelithThemes::autoGivesBackSystemPalette_data()
{
    QTest::addColumn<bool>("ownDesktopPalette");
    QTest::addRow("the platform's palette") << false;
    QTest::addRow("a desktop palette of its own") << true;
}

// "dark", then "auto" on a light desktop: the palette the desktop had at start comes back.
void tst_TonelithThemes::autoGivesBackSystemPalette()
{
    QFETCH(bool, ownDesktopPalette);
    if (ownDesktopPalette) {
        QPalette desktop = Tonelith::makeAppPalette(false);
        // Neither this colour nor the Base below occurs in the program's light palette, which has
        // #eff0f1 and #fcfcfc there. Giving back that palette instead of the desktop's would
        // therefore fail the comparison.
        desktop.setColor(QPalette::Window, QColor(QStringLiteral("#f5f0e6")));
        desktop.setColor(QPalette::Base, QColor(QStringLiteral("#fffdf8")));
        setDesktopPalette(desktop);
    }
    // Taken before the window exists, so it is the desktop's palette untouched by the program.
    const QPalette system = QApplication::palette();
    m_fixture.makeWindow();
    Tonelith *window = m_fixture.window;
    // The watcher must have stored the palette before a theme replaces it, or there would be
    // nothing to return to.
    QCOMPARE(window->findChild<ColorSchemeWatcher *>()->systemPalette(), system);
    QCOMPARE(QApplication::palette(), system);
    window->options()->themeMode = QStringLiteral("dark");
    window->applySettings();
    // Makes sure that the dark palette was really installed. Without this step the comparison
    // after the return to "auto" would hold even if applySettings did nothing.
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#31363b")));
    window->options()->themeMode = QStringLiteral("auto");
    window->applySettings();
    QCOMPARE(QApplication::palette(), system);
    QVERIFY(!window->isDarkMode());
    QCOMPARE(window->options()->theme, QStringLiteral("breeze"));
    QCOMPARE(window->options()->highlightingTheme, QStringLiteral("light"));
    // With the platform's palette Qt is in charge again, and goes on following the desktop.
    if (!ownDesktopPalette)
        QVERIFY(!QCoreApplication::testAttribute(Qt::AA_SetPalette));
}

// Two modes are enough to cover both icon sets; "light-classic" uses "breeze" just as "light"
// does.
void tst_TonelithThemes::reloadedIconsExist_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("iconSet");
    QTest::addRow("dark") << "dark"
                          << "breeze-dark";
    QTest::addRow("light") << "light"
                           << "breeze";
}

// Every action whose icon a theme change reloads shows its file of the new set; only the
// About action has none.
void tst_TonelithThemes::reloadedIconsExist()
{
    QFETCH(QString, mode);
    QFETCH(QString, iconSet);
    m_fixture.makeWindow();
    Tonelith *w = m_fixture.window;
    w->options()->themeMode = mode;
    w->setColors(mode);
    // clang-format off
    const std::pair<QAction *, const char *> icons[] = {
        {w->mainActions()->newAct, "edit-new.png"}, {w->mainActions()->openAct, "folder.png"}, {w->mainActions()->reloadAct, "reload.png"},
        {w->mainActions()->saveAct, "floppy.png"}, {w->mainActions()->closeTabAct, "edit-close.png"},
        {w->mainActions()->undoAct, "edit-undo.png"}, {w->mainActions()->redoAct, "edit-redo.png"}, {w->mainActions()->cutAct, "edit-cut.png"},
        {w->mainActions()->copyAct, "edit-copy.png"}, {w->mainActions()->pasteAct, "edit-paste.png"},
        {w->mainActions()->runAct, "media-play.png"}, {w->mainActions()->runTermAct, "terminal.png"},
        {w->mainActions()->stopAct, "media-stop.png"}, {w->mainActions()->pauseAct, "media-pause.png"},
        {w->mainActions()->stopAllAct, "media-stop.png"}, {w->mainActions()->recordAct, "media-record.png"},
        {w->mainActions()->renderAct, "render.svg"}, {w->mainActions()->testAudioSetupAct, "hearing.svg"},
        {w->mainActions()->checkSyntaxAct, "scratchpad.png"}, {w->mainActions()->externalPlayerAct, "playfile.png"},
        {w->mainActions()->externalEditorAct, "editfile.png"}, {w->mainActions()->showWidgetsAct, "widgets.png"},
        {w->mainActions()->showInspectorAct, "edit-find.png"}, {w->mainActions()->showHelpAct, "info.png"},
        {w->mainActions()->showConsoleAct, "terminal.png"}, {w->mainActions()->showScratchPadAct, "scratchpad.png"},
        {w->mainActions()->utilitiesAct, "devel.png"}, {w->mainActions()->virtualKeyboardAct, "midi-keyboard.png"},
        {w->mainActions()->configureAct, "settings.png"}, {w->mainActions()->setHelpEntryAct, "info.png"}};
    // clang-format on
    for (const auto &[action, file] : icons) {
        // For the row "dark" and the new-document action this gives
        // ":/themes/breeze-dark/edit-new.png".
        const QString path = QStringLiteral(":/themes/%1/%2").arg(iconSet, QLatin1String(file));
        // Comes first because the checks below go through the pointer.
        QVERIFY2(action, file);
        // A file missing from the resources would give an empty picture, and an action without a
        // picture would match it. The file must be known to exist before the two images are
        // compared.
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
        QVERIFY2(iconImage(action->icon()) == iconImage(QIcon(path)), qPrintable(path));
    }
    // Records that the sets hold no picture for About. Whoever adds one has to move aboutAct into
    // the table above and drop this pair of checks.
    QVERIFY(!QFile::exists(QStringLiteral(":/themes/%1/about.png").arg(iconSet)));
    QVERIFY(w->mainActions()->aboutAct->icon().pixmap(16, 16).isNull());
}

// A running document's tab takes the play icon of the new set when the theme changes.
void tst_TonelithThemes::runningTabTakesNewIconSet()
{
    // The score line "f 0 20" keeps the performance going for 20 seconds without playing a note,
    // which leaves time to change the theme while the document still runs.
    const QString path = m_fixture.writeFile(
        QStringLiteral("held.csd"),
        "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nsr = 44100\n"
        "ksmps = 64\nnchnls = 2\n0dbfs = 1\ninstr 1\nendin\n</CsInstruments>\n<CsScore>\n"
        "f 0 20\n</CsScore>\n</CsoundSynthesizer>\n");
    QVERIFY(!path.isEmpty());
    m_fixture.makeWindow();
    Tonelith *window = m_fixture.window;
    // Sets a fixed starting theme, so the tab shows the "breeze" icon first whatever the desktop
    // is, and the later change to the dark set is a real one.
    window->options()->themeMode = QStringLiteral("light");
    window->setColors(QStringLiteral("light"));
    const int index = window->loadFile(path, false);
    QVERIFY(index >= 0);
    window->play(true, index);
    // The engine does not have to be running when play returns, so the state is polled up to the
    // time limit. The tab icon is looked at only after that.
    QTRY_VERIFY_WITH_TIMEOUT(window->documents()[index]->isRunning(), waitLimitMs);
    QCOMPARE(iconImage(window->tabs()->tabIcon(index)),
             iconImage(QIcon(QStringLiteral(":/themes/breeze/media-play.png"))));
    window->options()->themeMode = QStringLiteral("dark");
    window->setColors(QStringLiteral("dark"));
    // Compared straight after setColors with no waiting in between: the tab has to be updated
    // within that call.
    QCOMPARE(iconImage(window->tabs()->tabIcon(index)),
             iconImage(QIcon(QStringLiteral(":/themes/breeze-dark/media-play.png"))));
    // Ends the 20 second performance before cleanup destroys the window.
    window->stopAll();
}

void tst_TonelithThemes::nullActionGetsNoIcon()
{
    m_fixture.makeWindow();
    // The call must simply return on a null action; a crash is what would make this line fail.
    m_fixture.window->setThemeIcon(nullptr, QStringLiteral("media-play.png"));
    // Names a file that the icon sets do not contain. The action must be left without a picture.
    m_fixture.window->setThemeIcon(m_fixture.window->mainActions()->aboutAct,
                                   QStringLiteral("about.png"));
    QVERIFY(m_fixture.window->mainActions()->aboutAct->icon().pixmap(16, 16).isNull());
}

// A dark window with one running and one idle document, grabbed for review.
void tst_TonelithThemes::darkWindowGrab()
{
    // Removes the directory and the document in it when the test function ends, whichever way it
    // ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.csd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Unlike the silent score of the tab test, this one plays a note for 20 seconds: a 440 Hz tone
    // at a tenth of full scale, as 0dbfs is 1.
    file.write("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\nsr = 44100\n"
               "ksmps = 64\nnchnls = 2\n0dbfs = 1\ninstr 1\naSig oscili 0.1, 440\n"
               "outs aSig, aSig\nendin\n</CsInstruments>\n<CsScore>\ni 1 0 20\n</CsScore>\n"
               "</CsoundSynthesizer>\n");
    // Closing flushes the buffered text to disk before the window opens the same file.
    file.close();
    // Beside the test program: a run changes the current directory.
    const QString shot =
        QCoreApplication::applicationDirPath() + QStringLiteral("/tst_tonelith_themes-dark.png");
    const QPalette before = QApplication::palette();
    m_fixture.makeWindow({path});
    Tonelith *window = m_fixture.window;
    window->options()->themeMode = QStringLiteral("dark");
    window->setColors(QStringLiteral("dark"));
    QVERIFY(window->isDarkMode());
    QCOMPARE(window->options()->theme, QStringLiteral("breeze-dark"));
    QTRY_VERIFY_WITH_TIMEOUT(window->documents().size() >= 1, waitLimitMs);
    // Adds the idle document, so the picture shows a running and an idle tab side by side.
    window->newFile();
    // Looks the document up by its path instead of assuming a position. If the path is not open,
    // value() gives a null pointer and indexOf gives -1, and the check below stops the test before
    // the index is used.
    const int running = static_cast<int>(
        window->documents().indexOf(window->documents().value(window->isOpen(path))));
    QVERIFY(running >= 0);
    window->play(true, running);
    QTRY_VERIFY_WITH_TIMEOUT(window->documents()[running]->isRunning(), waitLimitMs);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->tabs()->tabIcon(running).pixmap(16, 16).toImage(),
             QIcon(QStringLiteral(":/themes/breeze-dark/media-play.png")).pixmap(16, 16).toImage());
    // The content of the picture is not judged here; the check is that the file could be written.
    QVERIFY(window->grab().save(shot));
    window->stopAll();
    QApplication::setPalette(before);
}

// The rows cross the places where an editor can appear, the second view and the code pad, with the
// moment of the theme change. The "made after" rows add a new document once the dark theme is on.
void tst_TonelithThemes::darkEditors_data()
{
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("codePad");
    QTest::addColumn<bool>("madeAfter"); // the document made after the theme was set
    // clang-format off
    QTest::addRow("single view")              << false << false << false;
    QTest::addRow("split view")               << true  << false << false;
    QTest::addRow("code pad")                 << false << true  << false;
    QTest::addRow("split view and code pad")  << true  << true  << false;
    QTest::addRow("split view, made after")   << true  << false << true;
    QTest::addRow("code pad, made after")     << false << true  << true;
    // clang-format on
}

// Every text editor of the window in the dark theme has a background darker than its text,
// whether it was there when the theme changed or was made later.
void tst_TonelithThemes::darkEditors()
{
    QFETCH(bool, split);
    QFETCH(bool, codePad);
    QFETCH(bool, madeAfter);
    m_fixture.makeWindow();
    Tonelith *window = m_fixture.window;
    // Shown early because the loop below skips editors that are not visible.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->options()->themeMode = QStringLiteral("dark");
    // The order decides what is tested. Without madeAfter the theme is set first and the code pad
    // and second view open under it; with madeAfter they are open already when the theme changes,
    // and a new document follows.
    if (!madeAfter)
        window->setColors(QStringLiteral("dark"));
    if (codePad)
        window->mainActions()->showScratchPadAct->trigger();
    if (split)
        window->mainActions()->splitViewAct->setChecked(true);
    if (madeAfter) {
        window->setColors(QStringLiteral("dark"));
        window->newFile();
        if (split)
            window->mainActions()->splitViewAct->setChecked(true);
    }
    // QTextEdit and QPlainTextEdit have no editor class in common, so they are searched for
    // separately and gathered as plain widgets.
    QList<QWidget *> editors;
    for (QPlainTextEdit *editor : window->findChildren<QPlainTextEdit *>())
        editors.append(editor);
    for (QTextEdit *editor : window->findChildren<QTextEdit *>())
        editors.append(editor);
    int shown = 0;
    for (QWidget *editor : std::as_const(editors)) {
        if (!editor->isVisible())
            continue;
        ++shown;
        const QPalette palette = editor->palette();
        // Lightness runs from 0 to 255. The program's dark palette gives 38 for Base #232629 and
        // 240 for Text #eff0f1, which passes; equal values would fail, as the comparison is
        // strict.
        const int base = palette.color(QPalette::Base).lightness();
        const int text = palette.color(QPalette::Text).lightness();
        QVERIFY2(base < text, qPrintable(QStringLiteral("%1 \"%2\": base %3, text %4")
                                             .arg(QLatin1String(editor->metaObject()->className()),
                                                  editor->objectName())
                                             .arg(base)
                                             .arg(text)));
    }
    // Keeps the loop from passing with nothing looked at. A split view with the code pad needs at
    // least 2 + 1 = 3 visible editors, a single view at least 1; further ones, such as a console,
    // may raise the number.
    QVERIFY(shown >= (split ? 2 : 1) + (codePad ? 1 : 0));
}

void tst_TonelithThemes::noPopupAfterPreferences_data()
{
    QTest::addColumn<int>("key"); // pressed in the editor before Preferences, changing nothing
    QTest::addRow("arrow") << int(Qt::Key_Right);
    // Ctrl pressed for the Preferences shortcut reaches the editor as a key of its own.
    QTest::addRow("control key") << (Qt::ControlModifier | Qt::Key_Control).toCombined();
}

// OK in Preferences applies the settings to the documents (a new theme recolours the text):
// no completion popup opens at the word before the cursor, typed or not.
void tst_TonelithThemes::noPopupAfterPreferences()
{
    QFETCH(int, key);
    m_fixture.makeWindow();
    Tonelith *window = m_fixture.window;
    window->options()->autoComplete = true;
    // A short delay keeps the test quick, but it still has to run out before a popup can open.
    window->options()->autoCompleteDelay = 50;
    window->applySettings();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    DocumentView *view = page()->getView();
    TextEditLineNumbers *editor = view->getMainEditor();
    // Keyboard focus takes effect in the active window, so the window is activated before the
    // editor asks for it.
    QApplication::setActiveWindow(window);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // Starts a line of its own, so the typed text is not joined to whatever the document ends
    // with.
    QTest::keyClick(editor, Qt::Key_Return);
    // Stops inside a word on purpose: "osci" is the beginning of opcode names, so there is
    // something to complete at the cursor.
    QTest::keyClicks(editor, QStringLiteral("aSig osci"));
    // Searches the editor's menus afresh at each call instead of keeping a pointer, so it also
    // sees a menu made since the last look.
    const auto popupShown = [editor] {
        for (QMenu *menu : editor->findChildren<QMenu *>()) {
            if (menu->isVisible())
                return true;
        }
        return false;
    };
    // Also proves that completion works in this setup. If no popup could open at all, the final
    // check would hold for the wrong reason.
    QTRY_VERIFY_WITH_TIMEOUT(popupShown(), waitLimitMs); // typing opens it
    // Clears away the popup that typing opened, so one seen at the end must have been opened
    // afterwards.
    for (QMenu *menu : editor->findChildren<QMenu *>())
        menu->hide();
    const QKeyCombination combination = QKeyCombination::fromCombined(key);
    // Neither key alters the text, so a popup that came after it would not be the result of
    // typing.
    QTest::keyClick(editor, combination.key(), combination.keyboardModifiers());
    QCoreApplication::processEvents(); // the dialog's own event loop runs before OK
    window->options()->themeMode = QStringLiteral("dark");
    window->applySettings(); // what OK does
    // The popup can only come when a typing delay ends: wait for that, then for the events
    // it posted.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isCompletionPending(), waitLimitMs);
    QCoreApplication::processEvents();
    QVERIFY(!popupShown());
}

// The rows separate two questions: whether the panel's colour follows the theme, and whether it is
// painted at all. In the "nobackground" row the document's colour is kept and still nothing is
// filled.
void tst_TonelithThemes::themeChangeKeepsConsoleAndTurnsPanel_data()
{
    QTest::addColumn<QString>("background"); // the bgcolor element of the document's panel
    QTest::addColumn<bool>("follows");       // the panel's background follows the theme
    QTest::addColumn<bool>("filled");
    // clang-format off
    QTest::addRow("a new document")
        << "" << true << true;
    QTest::addRow("a colour of its own")
        << "<bgcolor mode=\"background\"><r>200</r><g>100</g><b>50</b></bgcolor>" << false << true;
    QTest::addRow("no background of its own")
        << "<bgcolor mode=\"nobackground\"><r>200</r><g>100</g><b>50</b></bgcolor>" << false << false;
    // clang-format on
}

// A change of the colour theme keeps the console's text (recoloured for the new background)
// and turns the panel's background at once, unless the document sets its own.
void tst_TonelithThemes::themeChangeKeepsConsoleAndTurnsPanel()
{
    QFETCH(QString, background);
    QFETCH(bool, follows);
    QFETCH(bool, filled);
    QStringList files;
    // An empty string leaves the file list empty, so the window starts without a given document
    // and the test uses the page it then has.
    if (!background.isEmpty()) {
        files << m_fixture.writeFile(
            QStringLiteral("panel.csd"),
            QStringLiteral("<CsoundSynthesizer><CsInstruments>\ninstr 1\nendin\n</CsInstruments>"
                           "</CsoundSynthesizer>\n<bsbPanel><label>Widgets</label>%1</bsbPanel>\n")
                .arg(background)
                .toUtf8());
        QVERIFY(!files.last().isEmpty());
    }
    m_fixture.makeWindow(files);
    Tonelith *window = m_fixture.window;
    QVERIFY(page());
    WidgetLayout *panel = page()->getWidgetLayout();
    // Read before the first theme change. For documents with a bgcolor element this is the value
    // that must survive both changes.
    const QColor own = panel->property("TNLT_bgcolor").value<QColor>();
    ConsoleWidget *console = page()->getConsole();
    console->appendMessage(QStringLiteral("said before the change\n"));
    // The text colour under the starting theme, which is light on the test's desktop. The loop
    // expects it to differ in the dark and to return afterwards.
    const QColor lightText = console->palette().color(QPalette::Text);
    // A contained panel leaves its background to the widget around it, so the colour the user sees
    // has to be read from the parent in that case and from the panel itself otherwise.
    const auto shownColour = [panel] {
        const QWidget *painted =
            panel->isContained() && panel->parentWidget() ? panel->parentWidget() : panel;
        return painted->palette().color(QPalette::Window);
    };
    // Goes to dark and back again, so the return to the light colours is tested as well as the
    // change away from them.
    for (const char *mode : {"dark", "light"}) {
        const bool dark = qstrcmp(mode, "dark") == 0;
        window->options()->themeMode = QLatin1String(mode);
        window->setColors(QLatin1String(mode));
        QVERIFY(console->toPlainText().contains(QLatin1String("said before the change")));
        // The kept text takes the new text colour, as the text that follows it does.
        QTextCursor cursor(console->document());
        // charFormat describes the character before the cursor. One step from the start makes that
        // the first character of the text that was already there.
        cursor.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(cursor.charFormat().foreground().color(),
                 console->palette().color(QPalette::Text));
        // One comparison for both directions: in the dark the colour must differ from the starting
        // one, in the light it must be the same again.
        QCOMPARE(console->palette().color(QPalette::Text) == lightText, !dark);
        // A panel that follows the theme turns to grey 53 in the dark and grey 240 in the light;
        // one with a colour in its document keeps that colour in both.
        const QColor expected = follows ? (dark ? QColor(53, 53, 53) : QColor(240, 240, 240)) : own;
        QCOMPARE(panel->property("TNLT_bgcolor").value<QColor>(), expected);
        QCOMPARE(panel->property("TNLT_bg").toBool(), filled);
        // An unfilled panel paints no colour, so there is nothing on screen to compare.
        if (filled)
            QCOMPARE(shownColour(), expected);
    }
    // Following the theme is not an edit of the document.
    QVERIFY(!page()->isModified());
}

// Each row fills one of the two columns. A dock is found by its name or title and looked at
// directly, while an action is found by its object name and has to be triggered to bring up its
// dialog or popup.
void tst_TonelithThemes::darkDocksAndDialogs_data()
{
    QTest::addColumn<QString>("dock");   // a dock's title, else
    QTest::addColumn<QString>("action"); // the action that shows a dialog or a popup
    // clang-format off
    QTest::addRow("help dock")          << "Help"                 << "";
    QTest::addRow("inspector")          << "Inspector"            << "";
    QTest::addRow("console")            << "Output Console"       << "";
    QTest::addRow("code pad")           << "Interactive Code Pad" << "";
    QTest::addRow("widgets")            << "Widgets"              << "";
    QTest::addRow("keyboard shortcuts") << "" << "setShortcutsAct";
    QTest::addRow("configuration")      << "" << "configureAct";
    QTest::addRow("goto line")          << "" << "gotoLineAct";
    QTest::addRow("find and replace")   << "" << "findAct";
    QTest::addRow("utilities")          << "" << "utilitiesAct";
    QTest::addRow("midi learn")         << "" << "midiLearnAct";
    QTest::addRow("about")              << "" << "aboutAct";
    QTest::addRow("completion list")    << "" << "autoCompleteAct";
    // clang-format on
}

// In the dark theme every dock and dialog, the help page and the editor's completion list
// included, stands on a dark ground (the colour most of it shows).
void tst_TonelithThemes::darkDocksAndDialogs()
{
    QFETCH(QString, dock);
    QFETCH(QString, action);
    // Takes the most frequent colour as the ground, because text, icons and borders cover less
    // area than the background and an average would mix them in. Every second pixel of every
    // second row is counted, about a quarter of the image.
    const auto ground = [](QWidget *widget) {
        const QImage image = widget->grab().toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2)
                ++counts[image.pixel(x, y)];
        }
        // Starts with a colour that may not occur at all; value() then gives 0, so the first
        // counted colour replaces it. On a tie the colour met first is kept.
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > counts.value(most))
                most = it.key();
        }
        return QColor(most).lightness();
    };
    const QPalette before = QApplication::palette();
    m_fixture.makeWindow();
    Tonelith *window = m_fixture.window;
    window->options()->themeMode = QStringLiteral("dark");
    window->applySettings();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // -1 means not measured yet. The look function below tests it, so a dialog is measured once
    // however often the function runs.
    int lightness = -1;
    QString shown;
    if (!dock.isEmpty()) {
        // Tries the object name first and falls back to the window title, since a title from the
        // data rows need not be the dock's object name.
        auto *widget = window->findChild<QDockWidget *>(dock);
        if (!widget) {
            for (QDockWidget *candidate : window->findChildren<QDockWidget *>()) {
                if (candidate->windowTitle() == dock)
                    widget = candidate;
            }
        }
        QVERIFY(widget);
        widget->show();
        // A dock can share its place with others as a tab, so showing it is not enough to bring it
        // to the front.
        widget->raise();
        // Waits for the window the dock stands in, which is the dock itself when it floats and the
        // main window when it is docked.
        QVERIFY(QTest::qWaitForWindowExposed(widget->window()));
        lightness = ground(widget);
        shown = widget->windowTitle();
    } else {
        if (action == QLatin1String("autoCompleteAct")) {
            TextEditLineNumbers *editor = page()->getView()->getMainEditor();
            // The completion list needs the start of a word before the cursor, here "osc" on the
            // second line.
            editor->setPlainText(QStringLiteral("instr 1\nosc"));
            editor->moveCursor(QTextCursor::End);
        }
        // A modal dialog is looked at from its own event loop, a window or popup once shown.
        const auto look = [&] {
            // Searches from the narrowest case to the widest: a modal dialog, then an open popup,
            // then any visible top-level dialog other than the main window.
            QWidget *widget = QApplication::activeModalWidget();
            if (!widget)
                widget = QApplication::activePopupWidget();
            if (!widget) {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (top != window && top->isVisible() && qobject_cast<QDialog *>(top))
                        widget = top;
                }
            }
            if (!widget || lightness >= 0)
                return;
            lightness = ground(widget);
            shown = widget->windowTitle() + QLatin1Char(' ') + widget->metaObject()->className();
            // Closing is part of the job: a modal dialog keeps trigger() from returning until its
            // event loop ends, and reject ends it.
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialog->reject();
            else
                widget->close();
        };
        // Queued before the action is triggered, because a modal dialog blocks inside trigger().
        // The timer then fires in the dialog's own event loop.
        QTimer::singleShot(0, window, look);
        auto *trigger = window->findChild<QAction *>(action);
        QVERIFY(trigger);
        trigger->trigger();
        // The comma expression runs look at each poll and then tests the result, which catches
        // windows that appear after the timer has fired. The extra parentheses keep the macro from
        // reading the comma as a separator of arguments.
        QTRY_VERIFY_WITH_TIMEOUT((look(), lightness >= 0), waitLimitMs);
    }
    // Put back before the last check, so it also happens when that check fails.
    QApplication::setPalette(before);
    // The limit is on the scale from 0 to 255. The program's dark window colour #31363b has a
    // lightness of 54 and passes, the light #eff0f1 has 240 and fails.
    QVERIFY2(lightness < 100, qPrintable(QStringLiteral("%1: %2").arg(shown).arg(lightness)));
}

// Supplies main() with a QApplication and runs the test object. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_TonelithThemes)
#include "tst_tonelith_themes.moc"
