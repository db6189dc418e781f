// Reading and writing the settings store, applying the settings, and the small window slots
// that forward to the current document or to the docks.

#include "app/tonelith.h"

#include "document/documentpage.h"
#include "document/documentview.h"
#include "engine/dockconsole.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "language/dockhelp.h"
#include "panel/midilearndialog.h"
#include "panel/widgetpanel.h"

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QHash>
#include <QLocale>
#include <QMenu>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QToolBar>

#include <functional>

namespace {

constexpr int settingsVersion = 4;

/// One key of the store bound to one field of the record: read with the field's current
/// value as its default, written from the field.
struct Binding
{
    QString group;
    QString key;
    std::function<void(Options *, const QVariant &)> read;
    std::function<QVariant(const Options *)> write;
};

template <typename T, typename Record>
Binding bind(const char *group, const char *key, T Record::*field)
{
    return {QString::fromLatin1(group), QString::fromLatin1(key),
            [field](Options *options, const QVariant &value) {
                if constexpr (std::is_same_v<T, float>)
                    options->*field = static_cast<float>(value.toDouble());
                else if constexpr (std::is_same_v<T, quint16>)
                    options->*field = static_cast<quint16>(value.toUInt());
                else
                    options->*field = value.value<T>();
            },
            [field](const Options *options) { return QVariant::fromValue(options->*field); }};
}

std::vector<Binding> bindings()
{
    const char *editor = "Options/Editor";
    const char *run = "Options/Run";
    const char *environment = "Options/Environment";
    const char *external = "Options/External";
    return {
        bind("GUI", "theme", &Options::theme),
        bind("GUI", "themeMode", &Options::themeMode),
        bind(editor, "font", &Options::font),
        bind(editor, "fontsize", &Options::fontsize),
        bind(editor, "consolefont", &Options::consolefont),
        bind(editor, "consolefontsize", &Options::consolefontsize),
        bind(editor, "showLineNumberArea", &Options::showLineNumberArea),
        bind(editor, "lineEnding", &Options::lineEnding),
        bind(editor, "consoleFontColor", &Options::consoleFontColor),
        bind(editor, "consoleBgColor", &Options::consoleBgColor),
        bind(editor, "tabWidth", &Options::tabWidth),
        bind(editor, "tabIndents", &Options::tabIndents),
        bind(editor, "autoplay", &Options::autoplay),
        bind(editor, "autoJoin", &Options::autoJoin),
        bind(editor, "menuDepth", &Options::menuDepth),
        bind(editor, "savechanges", &Options::savechanges),
        bind(editor, "askIfTemporary", &Options::askIfTemporary),
        bind(editor, "rememberfile", &Options::rememberfile),
        bind(editor, "savewidgets", &Options::savewidgets),
        bind(editor, "midiCcToActivePageOnly", &Options::midiCcToActivePageOnly),
        bind(editor, "widgetsIndependent", &Options::widgetsIndependent),
        bind(editor, "iconText", &Options::iconText),
        bind(editor, "showToolbar", &Options::showToolbar),
        bind(editor, "lockToolbar", &Options::lockToolbar),
        bind(editor, "toolbarIconSize", &Options::toolbarIconSize),
        bind(editor, "wrapLines", &Options::wrapLines),
        bind(editor, "autoComplete", &Options::autoComplete),
        bind(editor, "autoCompleteDelay", &Options::autoCompleteDelay),
        bind(editor, "autoParameterMode", &Options::autoParameterMode),
        bind(editor, "enableWidgets", &Options::enableWidgets),
        bind(editor, "showWidgetsOnRun", &Options::showWidgetsOnRun),
        bind(editor, "showTooltips", &Options::showTooltips),
        bind(editor, "enableFLTK", &Options::enableFLTK),
        bind(editor, "terminalFLTK", &Options::terminalFLTK),
        bind(editor, "oldFormat", &Options::oldFormat),
        bind(editor, "openProperties", &Options::openProperties),
        bind(editor, "fontOffset", &Options::fontOffset),
        bind(editor, "fontScaling", &Options::fontScaling),
        bind(editor, "graphUpdateRate", &Options::graphUpdateRate),
        bind(editor, "debugPort", &Options::debugPort),
        bind(editor, "tabShortcutActive", &Options::tabShortcutActive),
        bind(editor, "tabShowCloseButton", &Options::tabShowCloseButton),
        bind(editor, "highlightScore", &Options::highlightScore),
        bind(run, "useAPI", &Options::useAPI),
        bind(run, "keyRepeat", &Options::keyRepeat),
        bind(run, "debugLiveEvents", &Options::debugLiveEvents),
        bind(run, "consoleBufferSize", &Options::consoleBufferSize),
        bind(run, "checkSyntaxBeforeRun", &Options::checkSyntaxBeforeRun),
        bind(run, "midiInterface", &Options::midiInterface),
        bind(run, "midiInterfaceName", &Options::midiInterfaceName),
        bind(run, "midiOutInterface", &Options::midiOutInterface),
        bind(run, "midiOutInterfaceName", &Options::midiOutInterfaceName),
        bind(run, "noBuffer", &Options::noBuffer),
        bind(run, "noPython", &Options::noPython),
        bind(run, "noMessages", &Options::noMessages),
        bind(run, "noEvents", &Options::noEvents),
        bind(run, "rtMidiApi", &Options::rtMidiApi),
        bind(run, "bufferSize", &Options::bufferSize),
        bind(run, "bufferSizeActive", &Options::bufferSizeActive),
        bind(run, "HwBufferSize", &Options::HwBufferSize),
        bind(run, "HwBufferSizeActive", &Options::HwBufferSizeActive),
        bind(run, "dither", &Options::dither),
        bind(run, "newParser", &Options::newParser),
        bind(run, "multicore", &Options::multicore),
        bind(run, "numThreads", &Options::numThreads),
        bind(run, "additionalFlags", &Options::additionalFlags),
        bind(run, "useSystemSamplerate", &Options::useSystemSamplerate),
        bind(run, "overrideSamplerate", &Options::overrideSamplerate),
        bind(run, "overrideNumChannels", &Options::overrideNumChannels),
        bind(run, "numChannels", &Options::numChannels),
        bind(run, "numInputChannels", &Options::numInputChannels),
        bind(run, "useLimiter", &Options::useLimiter),
        bind(run, "limitValue", &Options::limitValue),
        bind(run, "realtimeFlag", &Options::realtimeFlag),
        bind(run, "sampleAccurateFlag", &Options::sampleAccurateFlag),
        bind(run, "additionalFlagsActive", &Options::additionalFlagsActive),
        bind(run, "fileUseOptions", &Options::fileUseOptions),
        bind(run, "fileOverrideOptions", &Options::fileOverrideOptions),
        bind(run, "fileAskFilename", &Options::fileAskFilename),
        bind(run, "filePlayFinished", &Options::filePlayFinished),
        bind(run, "fileFileType", &Options::fileFileType),
        bind(run, "fileSampleFormat", &Options::fileSampleFormat),
        bind(run, "fileInputFilenameActive", &Options::fileInputFilenameActive),
        bind(run, "fileInputFilename", &Options::fileInputFilename),
        bind(run, "fileOutputFilenameActive", &Options::fileOutputFilenameActive),
        bind(run, "fileOutputFilename", &Options::fileOutputFilename),
        bind(run, "rtUseOptions", &Options::rtUseOptions),
        bind(run, "rtOverrideOptions", &Options::rtOverrideOptions),
        bind(run, "rtAudioModule", &Options::rtAudioModule),
        bind(run, "rtInputDevice", &Options::rtInputDevice),
        bind(run, "rtOutputDevice", &Options::rtOutputDevice),
        bind(run, "rtJackName", &Options::rtJackName),
        bind(run, "rtMidiModule", &Options::rtMidiModule),
        bind(run, "rtMidiInputDevice", &Options::rtMidiInputDevice),
        bind(run, "rtMidiOutputDevice", &Options::rtMidiOutputDevice),
        bind(run, "useCsoundMidi", &Options::useCsoundMidi),
        bind(run, "simultaneousRun", &Options::simultaneousRun),
        bind(run, "sampleFormat", &Options::sampleFormat),
        bind(environment, "csdocdir", &Options::csdocdir),
        bind(environment, "opcode7dir64", &Options::opcode7dir64),
        bind(environment, "opcode7dir64Active", &Options::opcode7dir64Active),
        bind(environment, "sadir", &Options::sadir),
        bind(environment, "sadirActive", &Options::sadirActive),
        bind(environment, "ssdir", &Options::ssdir),
        bind(environment, "ssdirActive", &Options::ssdirActive),
        bind(environment, "sfdir", &Options::sfdir),
        bind(environment, "sfdirActive", &Options::sfdirActive),
        bind(environment, "incdir", &Options::incdir),
        bind(environment, "incdirActive", &Options::incdirActive),
        bind(environment, "rawWave", &Options::rawWave),
        bind(environment, "rawWaveActive", &Options::rawWaveActive),
        bind(environment, "defaultCsd", &Options::defaultCsd),
        bind(environment, "defaultCsdActive", &Options::defaultCsdActive),
        bind(environment, "opcodexmldir", &Options::opcodexmldir),
        bind(environment, "opcodexmldirActive", &Options::opcodexmldirActive),
        bind(environment, "favoriteDir", &Options::favoriteDir),
        bind(environment, "examplePath", &Options::examplePath),
        bind(environment, "pythonDir", &Options::pythonDir),
        bind(environment, "pythonExecutable", &Options::pythonExecutable),
        bind(environment, "csoundExecutable", &Options::csoundExecutable),
        bind(environment, "logFile", &Options::logFile),
        bind(environment, "sdkDir", &Options::sdkDir),
        bind(environment, "templateDir", &Options::templateDir),
        bind(external, "terminal", &Options::terminal),
        bind(external, "browser", &Options::browser),
        bind(external, "dot", &Options::dot),
        bind(external, "waveeditor", &Options::waveeditor),
        bind(external, "waveplayer", &Options::waveplayer),
        bind(external, "pdfviewer", &Options::pdfviewer),
        bind(external, "base64Encoder", &Options::base64Encoder),
        bind("Options/Template", "csdTemplate", &Options::csdTemplate),
    };
}

} // namespace

// The switches whose default, for a key missing from the store, is on; every other switch
// read below is off by default.
const char *const switchesOnByDefault[] = {
    "showLineNumberArea", "autoJoin",           "savechanges",   "rememberfile",
    "savewidgets",        "showToolbar",        "lockToolbar",   "wrapLines",
    "autoComplete",       "autoParameterMode",  "enableWidgets", "showWidgetsOnRun",
    "showTooltips",       "enableFLTK",         "terminalFLTK",  "openProperties",
    "tabShortcutActive",  "tabShowCloseButton", "useAPI",        "fileUseOptions",
    "rtUseOptions"};

void Tonelith::readSettings()
{
    QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
    QSet<QString> onByDefault;
    for (const char *name : switchesOnByDefault)
        onByDefault.insert(QString::fromLatin1(name));
    for (const Binding &binding : bindings()) {
        const QString key = binding.group + QLatin1Char('/') + binding.key;
        if (settings.contains(key)) {
            binding.read(m_options, settings.value(key));
        } else if (binding.write(m_options).typeId() == QMetaType::Bool
                   && binding.key != QLatin1String("useLimiter")
                   && binding.group.startsWith(QLatin1String("Options/"))
                   && (binding.group.endsWith(QLatin1String("Editor"))
                       || binding.group.endsWith(QLatin1String("Run")))) {
            binding.read(m_options, onByDefault.contains(binding.key));
        }
    }
    if (!settings.contains(QStringLiteral("Options/Environment/csdocdir")))
        m_options->csdocdir = defaultManualDir();
    m_options->colorvariables = m_options->highlightingTheme != QLatin1String("none");
    settings.beginGroup(QStringLiteral("GUI"));
    resize(settings.value(QStringLiteral("size"), QSize(600, 500)).toSize());
    move(settings.value(QStringLiteral("pos"), QPoint(200, 200)).toPoint());
    if (settings.contains(QStringLiteral("dockstate")))
        restoreState(settings.value(QStringLiteral("dockstate")).toByteArray(), 0);
    lastUsedDir = settings.value(QStringLiteral("lastuseddir")).toString();
    lastFileDir = settings.value(QStringLiteral("lastfiledir")).toString();
    const QString language =
        settings.value(QStringLiteral("language"), QLocale::system().name()).toString();
    m_options->language =
        std::max(0, static_cast<int>(configlists.languageCodes.indexOf(language)));
    recentFiles = settings.value(QStringLiteral("recentFiles")).toStringList();
    setDefaultKeyboardShortcuts();
    const QHash<QString, QVariant> shortcuts = settings.value(QStringLiteral("shortcuts")).toHash();
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        for (QAction *action : std::as_const(m_keyActions)) {
            if (action->text().remove(QLatin1Char('&')) == it.key()) {
                action->setShortcut(
                    QKeySequence::fromString(it.value().toString(), QKeySequence::NativeText));
                break;
            }
        }
    }
    settings.endGroup();
    lastFiles = settings.value(QStringLiteral("Options/Editor/lastfiles")).toStringList();
    lastTabIndex = settings.value(QStringLiteral("Options/Editor/lasttabindex"), 0).toInt();
}

void Tonelith::writeSettings(QStringList openFiles, int lastTabIndexToStore)
{
    QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
    settings.setValue(QStringLiteral("settingsVersion"), settingsVersion);
    settings.beginGroup(QStringLiteral("GUI"));
    QHash<QString, QVariant> shortcuts;
    for (QAction *action : std::as_const(m_keyActions))
        shortcuts.insert(action->text().remove(QLatin1Char('&')),
                         action->shortcut().toString(QKeySequence::NativeText));
    settings.setValue(QStringLiteral("shortcuts"), shortcuts);
    if (!m_resetPrefs) {
        settings.setValue(QStringLiteral("pos"), pos());
        settings.setValue(QStringLiteral("size"), size());
        settings.setValue(QStringLiteral("dockstate"), saveState(0));
        settings.setValue(QStringLiteral("windowState"), saveState(0));
        settings.setValue(QStringLiteral("windowGeometry"), saveGeometry());
        settings.setValue(QStringLiteral("lastuseddir"), lastUsedDir);
        settings.setValue(QStringLiteral("lastfiledir"), lastFileDir);
        settings.setValue(QStringLiteral("recentFiles"), recentFiles);
        settings.setValue(QStringLiteral("language"),
                          configlists.languageCodes.value(m_options->language));
    }
    settings.endGroup();
    if (m_resetPrefs) {
        settings.setValue(QStringLiteral("Options/Template/csdTemplate"), m_options->csdTemplate);
        for (const char *group :
             {"Options/Editor", "Options/Run", "Options/Environment", "Options/External"})
            settings.remove(QString::fromLatin1(group));
        return;
    }
    for (const Binding &binding : bindings())
        settings.setValue(binding.group + QLatin1Char('/') + binding.key, binding.write(m_options));
    settings.setValue(QStringLiteral("Options/Editor/colorvariables"), m_options->colorvariables);
    settings.setValue(QStringLiteral("Options/Editor/highlightingTheme"),
                      m_options->highlightingTheme);
    settings.setValue(QStringLiteral("Options/Editor/lastfiles"), openFiles);
    settings.setValue(QStringLiteral("Options/Editor/lasttabindex"), lastTabIndexToStore);
}

void Tonelith::applySettings()
{
    for (DocumentPage *page : std::as_const(documentPages))
        setCurrentOptionsForPage(page);
    const Qt::ToolButtonStyle style =
        m_options->iconText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    for (QToolBar *bar : {controlToolBar, panelToolBar}) {
        bar->setToolButtonStyle(style);
        bar->setIconSize(QSize(m_options->toolbarIconSize, m_options->toolbarIconSize));
        bar->setVisible(m_options->showToolbar);
        bar->setMovable(!m_options->lockToolbar);
    }
    documentTabs->setTabsClosable(m_options->tabShowCloseButton);
    fillFavoriteMenu();
    csoundHtmlView->setOptions(m_options);
}

void Tonelith::setCurrentOptionsForPage(DocumentPage *page)
{
    if (!page)
        return;
    page->setTextFont(QFont(m_options->font, static_cast<int>(m_options->fontsize)));
    page->setTabStopWidth(m_options->tabWidth);
    page->setTabIndents(m_options->tabIndents);
    page->setLineWrapMode(m_options->wrapLines ? QPlainTextEdit::WidgetWidth
                                               : QPlainTextEdit::NoWrap);
    page->setAutoComplete(m_options->autoComplete, m_options->autoCompleteDelay);
    page->setAutoParameterMode(m_options->autoParameterMode);
    page->setConsoleFont(
        QFont(m_options->consolefont, static_cast<int>(m_options->consolefontsize)));
    page->setConsoleColors(m_options->consoleFontColor, m_options->consoleBgColor);
    page->setKeyRepeatMode(m_options->keyRepeat);
    page->setConsoleBufferSize(m_options->consoleBufferSize);
    page->setWidgetEnabled(m_options->enableWidgets);
    page->showWidgetTooltips(m_options->showTooltips);
    page->setFontOffset(m_options->fontOffset);
    page->setFontScaling(m_options->fontScaling);
    page->setOpenProperties(m_options->openProperties);
    page->setGraphUpdateRate(m_options->graphUpdateRate);
    page->setPythonExecutable(m_options->pythonExecutable);
    if (DocumentView *view = page->getView())
        view->setBase64EncoderPath(m_options->base64Encoder);
    page->enableScoreSyntaxHighlighting(m_options->highlightScore);
    page->showLineNumbers(m_options->showLineNumberArea);
    page->setColorVariables(m_options->colorvariables);
    page->setHighlightingTheme(m_options->highlightingTheme);
    page->setLineEnding(m_options->lineEnding);
    page->useOldFormat(m_options->oldFormat);
    int flags = 0;
    if (m_options->noBuffer)
        flags |= 1;
    if (m_options->noPython)
        flags |= 2;
    if (m_options->noMessages)
        flags |= 4;
    if (m_options->noEvents)
        flags |= 8;
    page->setFlags(flags);
}

void Tonelith::setHelpEntry()
{
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    helpForEntry(documentPages[curPage]->wordUnderCursor(), false);
}

void Tonelith::helpForEntry(QString word, bool external)
{
    if (word.isEmpty())
        return;
    if (csoundFlagNames.contains(word))
        word = QStringLiteral("CommandFlags");
    const QString page = helpPanel->docDir + QLatin1Char('/') + word + QStringLiteral(".html");
    if (external) {
        openExternalBrowser(QUrl::fromLocalFile(page));
    } else {
        helpPanel->loadFile(page, QString());
        helpPanel->setVisibleAndRaise(true);
        showHelpAct->setChecked(true);
    }
}

void Tonelith::setEditorFocus()
{
    if (DocumentPage *page = currentPage())
        page->setEditorFocus();
    raise();
}

void Tonelith::showMidiLearn()
{
    m_midiLearn->show();
    m_midiLearn->raise();
}

void Tonelith::increaseFontSize()
{
    m_options->fontsize += 1;
    for (DocumentPage *page : std::as_const(documentPages))
        page->setTextFont(QFont(m_options->font, static_cast<int>(m_options->fontsize)));
}

void Tonelith::decreaseFontSize()
{
    if (m_options->fontsize <= 4)
        return;
    m_options->fontsize -= 1;
    for (DocumentPage *page : std::as_const(documentPages))
        page->setTextFont(QFont(m_options->font, static_cast<int>(m_options->fontsize)));
}

void Tonelith::toggleLineArea()
{
    if (DocumentPage *page = currentPage())
        page->toggleLineArea();
}

void Tonelith::toggleParameterMode()
{
    if (DocumentPage *page = currentPage())
        page->toggleParameterMode();
}

void Tonelith::autocomplete()
{
    invokeOnPage("autoComplete");
}

void Tonelith::gotoLineDialog()
{
    if (DocumentPage *page = currentPage())
        page->gotoLineDialog();
}

void Tonelith::splitView(bool split)
{
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    int mode = 0;
    if (split) {
        const std::pair<QAction *, int> sections[] = {
            {showOrcAct, 2},    {showScoreAct, 4},     {showOptionsAct, 8},     {showFileBAct, 16},
            {showOtherAct, 32}, {showOtherCsdAct, 64}, {showWidgetEditAct, 128}};
        for (const auto &[action, bit] : sections) {
            if (action->isChecked())
                mode |= bit;
        }
        if (mode == 0)
            mode = 6;
    }
    documentPages[curPage]->setViewMode(mode);
}

void Tonelith::showHtml5Gui(bool show)
{
    csoundHtmlView->setVisible(show);
}

void Tonelith::setFullScreen(bool full)
{
    if (full)
        showFullScreen();
    else
        showNormal();
}

void Tonelith::setEditorFullScreen(bool full)
{
    if (full) {
        m_layoutBeforeEditorFullScreen = saveState(0);
        for (QDockWidget *dock : findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
            dock->hide();
        for (QToolBar *bar : {controlToolBar, panelToolBar})
            bar->hide();
        showFullScreen();
    } else {
        if (!m_layoutBeforeEditorFullScreen.isEmpty())
            restoreState(m_layoutBeforeEditorFullScreen, 0);
        m_layoutBeforeEditorFullScreen.clear();
        showNormal();
    }
}

void Tonelith::setDockFullScreen(QDockWidget *dock, bool full)
{
    if (full) {
        dock->show();
        dock->setFloating(true);
        dock->showFullScreen();
    } else {
        dock->showNormal();
        dock->setFloating(false);
    }
}

void Tonelith::setHtmlFullScreen(bool full)
{
    setDockFullScreen(csoundHtmlView, full);
}

void Tonelith::setHelpFullScreen(bool full)
{
    setDockFullScreen(helpPanel, full);
}

void Tonelith::setWidgetsFullScreen(bool full)
{
    setDockFullScreen(widgetPanel, full);
}

void Tonelith::configure()
{
    qDebug() << "Tonelith::configure: the preferences dialog is not available in this build yet";
}

void Tonelith::undo()
{
    if (DocumentPage *page = currentPage())
        page->undo();
}

void Tonelith::redo()
{
    if (DocumentPage *page = currentPage())
        page->redo();
}

void Tonelith::cut()
{
    if (DocumentPage *page = currentPage())
        page->cut();
}

void Tonelith::copy()
{
    if (helpPanel && helpPanel->hasFocus())
        helpPanel->copy();
    else if (m_console->widgetHasFocus())
        m_console->copy();
    else if (curPage >= 0 && curPage < documentPages.size())
        documentPages[curPage]->copy();
}

void Tonelith::paste()
{
    if (DocumentPage *page = currentPage())
        page->paste();
}

void Tonelith::findReplace()
{
    if (DocumentPage *page = currentPage())
        page->findReplace();
}

void Tonelith::findString()
{
    if (DocumentPage *page = currentPage())
        page->findString();
}
