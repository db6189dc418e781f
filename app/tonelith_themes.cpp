// Colour themes, the application palette, and the settings a document page takes from the
// settings record.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/colorschemewatcher.h"
#include "app/mainactions.h"
#include "app/runcontrol.h"
#include "base/iconnames.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/livecodeeditor.h"
#include "engine/csoundengine.h"
#include "engine/options.h"
#include "language/dockhelp.h"
#include "panel/widgetlayout.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDockWidget>
#include <QTabWidget>
#include <QToolBar>

// Turns the stored theme mode into a palette, an icon theme and a highlighting theme, and carries
// settings from the options record to document pages. A desktop scheme change enters at
// onColorSchemeChanged, passes through applyThemeFromSystem and, in auto mode, reaches setColors.
// That method settles darkMode and the theme names in the record first, then hands them to the
// help panel, the actions, the pages with their tabs, and the code pad. setCurrentOptionsForPage
// ends in the same applyThemeToPage, which reads darkMode and the record, so both have to be
// settled before a page is set up.
QPalette Tonelith::makeAppPalette(bool dark)
{
    // clang-format off
    const std::pair<QPalette::ColorRole, std::pair<const char *, const char *>> rows[] = {
        {QPalette::Window,          {"#31363b", "#eff0f1"}},
        {QPalette::WindowText,      {"#eff0f1", "#232627"}},
        {QPalette::Base,            {"#232629", "#fcfcfc"}},
        {QPalette::AlternateBase,   {"#31363b", "#eff0f1"}},
        {QPalette::ToolTipBase,     {"#31363b", "#232627"}},
        {QPalette::ToolTipText,     {"#eff0f1", "#fcfcfc"}},
        {QPalette::Text,            {"#eff0f1", "#232627"}},
        {QPalette::Button,          {"#31363b", "#eff0f1"}},
        {QPalette::ButtonText,      {"#eff0f1", "#232627"}},
        {QPalette::BrightText,      {"#ffffff", "#ffffff"}},
        {QPalette::Link,            {"#2980b9", "#2980b9"}},
        {QPalette::LinkVisited,     {"#7f8c8d", "#7f8c8d"}},
        {QPalette::Highlight,       {"#3daee9", "#3daee9"}},
        {QPalette::HighlightedText, {"#eff0f1", "#fcfcfc"}},
    };
    // clang-format on
    QPalette palette;
    // Each row holds the dark colour first and the light one second, so with dark false the Window
    // role gets #eff0f1.
    for (const auto &[role, colours] : rows) {
        const char *colour = dark ? colours.first : colours.second;
        palette.setBrush(QPalette::All, role, QBrush(QColor(QLatin1String(colour))));
    }
    const QColor disabled(QStringLiteral("#7f8c8d"));
    // These overrides must follow the loop: QPalette::All there also writes the Disabled group and
    // would replace the grey if it ran later. Roles not named here look the same disabled as
    // enabled.
    palette.setBrush(QPalette::Disabled, QPalette::Text, QBrush(disabled));
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, QBrush(disabled));
    return palette;
}

QString Tonelith::themeModeSetting() const
{
    // An empty mode, like an absent one, follows the desktop.
    return m_options->themeMode.isEmpty() ? QStringLiteral("auto") : m_options->themeMode;
}

// Uses the icon theme that is in the record at the time of the call, so setColors has to store a
// new theme before icons are set from it.
void Tonelith::setThemeIcon(QAction *action, const QString &fileName)
{
    MainActions::setThemeIcon(action, m_options->theme, fileName);
}

// The stored mode, not the argument, decides between fixed and automatic. In a fixed mode the
// argument still sets darkMode and the palette, while the stored mode picks the icon and
// highlighting themes, so a caller must pass the stored mode for the two halves to agree.
void Tonelith::setColors(QString themeMode)
{
    const QString storedMode = themeModeSetting();
    const bool automatic = storedMode == QLatin1String("auto");
    if (!automatic) {
        // Only "dark" gives the dark palette; "light-classic" counts as light here and differs
        // from "light" just in its highlighting.
        darkMode = themeMode == QLatin1String("dark");
        QApplication::setPalette(makeAppPalette(darkMode));
    } else {
        // The desktop's scheme: the one the caller names ("dark" or "light" from a scheme
        // change), else the one the desktop reports now.
        if (themeMode == QLatin1String("dark") || themeMode == QLatin1String("light"))
            darkMode = themeMode == QLatin1String("dark");
        else
            darkMode = m_colorScheme && m_colorScheme->colorScheme() == ColorScheme::Dark;
        // The desktop's palette again, should a fixed mode have installed one of ours.
        if (m_colorScheme)
            m_colorScheme->restoreSystemPalette();
    }
    if (storedMode == QLatin1String("dark")) {
        m_options->theme = QStringLiteral("breeze-dark");
        m_options->highlightingTheme = QStringLiteral("dark");
    } else if (storedMode == QLatin1String("light")) {
        m_options->theme = QStringLiteral("breeze");
        m_options->highlightingTheme = QStringLiteral("light");
    } else if (storedMode == QLatin1String("light-classic")) {
        m_options->theme = QStringLiteral("breeze");
        m_options->highlightingTheme = QStringLiteral("classic");
    } else {
        // Auto mode ends here, as does a stored name that matches none of the above, so this
        // branch relies on darkMode having been settled already.
        m_options->theme = darkMode ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
        m_options->highlightingTheme = darkMode ? QStringLiteral("dark") : QStringLiteral("light");
    }
    if (helpPanel) {
        helpPanel->setIconTheme(m_options->theme);
        // The panel follows the highlighting theme rather than darkMode, so "classic" counts as
        // light.
        helpPanel->setDarkMode(m_options->highlightingTheme == QLatin1String("dark"));
    }
    m_actions->applyIconSet(m_options->theme);
    // Page i belongs to tab i. A page that has no tab at its index still gets its colours, but the
    // icon step is skipped for it.
    for (int i = 0; i < documentPages.size(); ++i) {
        DocumentPage *page = documentPages[i];
        applyThemeToPage(page);
        if (!documentTabs || i >= documentTabs->count())
            continue;
        QString state;
        if (page->isRunning()) {
            CsoundEngine *engine = page->getEngine();
            // Recording outranks pause, so a paused recording keeps the record icon. A running
            // page without an engine gets the play icon.
            state = page->isRecording()            ? QStringLiteral("media-record.png")
                    : engine && engine->isPaused() ? QStringLiteral("media-pause.png")
                                                   : QStringLiteral("media-play.png");
        }
        // An empty state means that the page is not running.
        if (state.isEmpty())
            m_runControl->setIdleTabIcon(i);
        else
            documentTabs->setTabIcon(i, m_runControl->runStateIcon(state));
    }
    // The code pad's editor, as the documents' editors.
    if (auto *pad =
            m_scratchPad ? qobject_cast<LiveCodeEditor *>(m_scratchPad->widget()) : nullptr) {
        if (DocumentView *view = pad->getDocumentView())
            view->applyHighlightingTheme(m_options->highlightingTheme);
    }
    qCDebug(lcApp) << "setColors"
                   << "Theme mode:" << storedMode << "theme:" << m_options->theme
                   << "highlighting:" << m_options->highlightingTheme
                   << "isDarkPalette:" << (darkMode ? "true" : "false");
}

void Tonelith::applyThemeFromSystem(ColorScheme scheme)
{
    darkMode = scheme == ColorScheme::Dark;
    qCDebug(lcApp) << "applyThemeFromSystem"
                   << "Dark: " << (darkMode ? "true" : "false") << ColorSchemeWatcher::name(scheme);
    // With a fixed mode stored, a desktop change must not repaint the application, so the work
    // stops before setColors.
    if (themeModeSetting() != QLatin1String("auto"))
        return;
    // Naming the scheme makes setColors use the one just reported instead of asking the watcher
    // again.
    setColors(darkMode ? QStringLiteral("dark") : QStringLiteral("light"));
}

// Any scheme other than Dark is handled as light, both in this message and in
// applyThemeFromSystem.
void Tonelith::onColorSchemeChanged(ColorScheme scheme)
{
    qCDebug(lcApp) << "operator()"
                   << ":"
                   << (scheme == ColorScheme::Dark ? "Dark scheme detected"
                                                   : "Light scheme detected");
    applyThemeFromSystem(scheme);
}

void Tonelith::applyThemeToPage(DocumentPage *page)
{
    if (!page)
        return;
    page->setHighlightingTheme(m_options->highlightingTheme);
    if (WidgetLayout *panel = page->getWidgetLayout())
        panel->applyThemeBackground();
    qCDebug(lcApp) << "applyThemeToPage"
                   << ":" << m_options->highlightingTheme;
    // Equally light colours: the background counts as the lighter one.
    const QColor text = m_options->consoleFontColor;
    const QColor background = m_options->consoleBgColor;
    // The two console colours are kept as a pair and swapped to suit the mode. With black text
    // (lightness 0) on white (255), lighter becomes white and darker black; dark mode then passes
    // white, black and light mode passes black, white.
    const bool textLighter = text.lightness() > background.lightness();
    const QColor lighter = textLighter ? text : background;
    const QColor darker = textLighter ? background : text;
    if (darkMode)
        page->setConsoleColors(lighter, darker);
    else
        page->setConsoleColors(darker, lighter);
}

// Packs four switches into one number, one bit each, so they combine without clashing: noBuffer
// with noMessages gives 1 | 4 = 5, and all four give 15.
int Tonelith::pageFlags() const
{
    return (m_options->noBuffer ? 1 : 0) | (m_options->noPython ? 2 : 0)
           | (m_options->noMessages ? 4 : 0) | (m_options->noEvents ? 8 : 0);
}

void Tonelith::applyEditorOptions(DocumentView *view)
{
    if (!view)
        return;
    view->setColorVariables(m_options->colorvariables);
    view->setTabStopWidth(m_options->tabWidth);
    view->setTabIndents(m_options->tabIndents);
    view->setLineWrapMode(m_options->wrapLines ? QPlainTextEdit::WidgetWidth
                                               : QPlainTextEdit::NoWrap);
    view->setAutoComplete(m_options->autoComplete, m_options->autoCompleteDelay);
    view->setAutoParameterMode(m_options->autoParameterMode);
    // Point sizes are kept as fractions; a font takes whole points.
    view->setFont(QFont(m_options->font, static_cast<int>(m_options->fontsize)));
    view->showLineArea(m_options->showLineNumberArea);
}

// Copies the record's current values to the page, so a later change in the record reaches the page
// when this runs again.
void Tonelith::setCurrentOptionsForPage(DocumentPage *page)
{
    if (!page)
        return;
    applyEditorOptions(page->getView());
    page->setWidgetEnabled(m_options->enableWidgets);
    page->showWidgetTooltips(m_options->showTooltips);
    page->setKeyRepeatMode(m_options->keyRepeat);
    page->setOpenProperties(m_options->openProperties);
    page->setFontOffset(m_options->fontOffset);
    page->setFontScaling(m_options->fontScaling);
    page->setGraphUpdateRate(m_options->graphUpdateRate);
    page->setLineEnding(m_options->lineEnding);
    page->setConsoleFont(
        QFont(m_options->consolefont, static_cast<int>(m_options->consolefontsize)));
    page->setPythonExecutable(m_options->pythonExecutable);
    page->setSheetDebug(m_options->debugLiveEvents);
    page->useOldFormat(m_options->oldFormat);
    page->setConsoleBufferSize(m_options->consoleBufferSize);
    page->enableScoreSyntaxHighlighting(m_options->highlightScore);
    page->setFlags(pageFlags());
    // applyEditorOptions does its own null check on the view; this direct call needs another.
    if (DocumentView *view = page->getView())
        view->setBase64EncoderPath(m_options->base64Encoder);
    applyThemeToPage(page);
}
