// Reading and writing the settings store, applying the settings, and the small window slots
// that forward to the current document or to the docks.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "app/settingsrepairs.h"
#include "app/settingstable.h"

#include "base/iconnames.h"
#include "base/userprompt.h"
#include "base/windowplacement.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/livecodeeditor.h"
#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "engine/dockconsole.h"
#include "engine/midihandler.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "language/dockhelp.h"
#include "language/inspector.h"
#include "panel/midilearndialog.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"
#include "preferences/configdialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QWebEngineView>

namespace {

const QString organisation = QStringLiteral("tonelith");

} // namespace

QHash<QString, QVariant> Tonelith::shortcutHash() const
{
    return m_actions->shortcutHash();
}

void Tonelith::readSettings()
{
    QSettings settings(organisation, organisation);
    // A missing version is the current one; a text that is not a number reads as 0.
    const int version =
        settings.value(QStringLiteral("settingsVersion"), SettingsTable::version).toInt();
    if (version >= 1 && version <= 3) {
        UserPrompt::warning(
            this, tr("Tonelith"),
            tr("In this version the shortcuts for showing panels changed. See ... for more "
               "information. Please Use 'Edit/Keyboard shortcuts/Restore Defaults' to activate "
               "it."));
    }
    settings.beginGroup(QStringLiteral("GUI"));
    resize(settings.value(QStringLiteral("size"), QSize(600, 500)).toSize());
    move(settings.value(QStringLiteral("pos"), QPoint(200, 200)).toPoint());
    if (settings.contains(QStringLiteral("dockstate")))
        restoreState(settings.value(QStringLiteral("dockstate")).toByteArray(), 0);
    lastUsedDir = settings.value(QStringLiteral("lastuseddir")).toString();
    lastFileDir = settings.value(QStringLiteral("lastfiledir")).toString();
    m_options->language = SettingsRepairs::languageIndex(configlists.languageCodes,
                                                         settings.value(QStringLiteral("language")),
                                                         QLocale::system().name());
    recentFiles = settings.value(QStringLiteral("recentFiles")).toStringList();
    // Earlier versions listed untitled documents' run files too.
    recentFiles.removeIf([](const QString &file) { return !isRememberedFile(file); });
    // Only the keys: storing here would overwrite what is still to be read.
    m_actions->giveDefaultShortcuts();
    m_actions->applyStoredShortcuts(settings.value(QStringLiteral("shortcuts")).toHash());
    settings.endGroup();
    SettingsTable::readRecord(settings, m_options);
    // A type and sample format no render writes (FLAC with floats, offered once) give the
    // type's first format.
    m_options->fileSampleFormat =
        configlists.writableFormat(m_options->fileFileType, m_options->fileSampleFormat);
    // The manual's folder by default only when the manual is installed.
    if (!settings.contains(QStringLiteral("Options/Environment/csdocdir")))
        m_options->csdocdir = defaultManualDir();
    SettingsRepairs::repairMacPaths(m_options, QOperatingSystemVersion::current(),
                                    [](const QString &path) { return QFileInfo::exists(path); });
    m_options->colorvariables = m_options->highlightingTheme != QLatin1String("none");
    if (version <= 0)
        m_options->additionalFlags =
            SettingsRepairs::removeNoDisplaysFlag(m_options->additionalFlags);
    if (version <= 1 && !m_options->rtJackName.endsWith(QLatin1Char('*')))
        m_options->rtJackName += QLatin1Char('*');
    lastFiles = settings.value(QStringLiteral("Options/Editor/lastfiles")).toStringList();
    lastTabIndex = settings.value(QStringLiteral("Options/Editor/lasttabindex"), 0).toInt();
    if (version == 1 || version == 2) {
        showNewFormatWarning();
        m_options->csdTemplate = SettingsTable::defaultTemplate();
    }
}

void Tonelith::showNewFormatWarning()
{
    UserPrompt::warning(
        this, tr("Tonelith"),
        tr("This version of Tonelith implements a new format for storing widgets, which enables "
           "many of the new widget features you will find now.\nThe old format is still read "
           "and saved, so you will be able to open files in older versions but some of the "
           "features will not be passed to older versions.\n"));
}

void Tonelith::writeSettings(QStringList openFiles, int lastTabIndexToStore)
{
    QSettings settings(organisation, organisation);
    qCDebug(lcApp) << "writeSettings"
                   << ":"
                   << "writing settings";
    settings.setValue(QStringLiteral("settingsVersion"), SettingsTable::version);
    settings.beginGroup(QStringLiteral("GUI"));
    settings.setValue(QStringLiteral("shortcuts"), shortcutHash());
    if (m_resetPrefs) {
        // A reset store: the preferences stay at their defaults until the next start, so
        // every later store of this run is a reset store too. The window's keys stay.
        settings.endGroup();
        for (const QString &group : SettingsTable::resetGroups())
            settings.remove(group);
        settings.setValue(QStringLiteral("Options/Template/csdTemplate"), m_options->csdTemplate);
        settings.sync();
        sayIfSettingsUnsaved(settings);
        return;
    }
    settings.setValue(QStringLiteral("pos"), pos());
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("dockstate"), saveState(0));
    settings.setValue(QStringLiteral("lastuseddir"), lastUsedDir);
    settings.setValue(QStringLiteral("lastfiledir"), lastFileDir);
    settings.setValue(QStringLiteral("language"),
                      configlists.languageCodes.value(m_options->language));
    settings.setValue(QStringLiteral("recentFiles"), recentFiles);
    settings.setValue(QStringLiteral("windowState"), saveState(0));
    settings.setValue(QStringLiteral("windowGeometry"), saveGeometry());
    settings.endGroup();
    // theme and themeMode of GUI come with the record's keys.
    SettingsTable::writeRecord(settings, *m_options);
    settings.setValue(QStringLiteral("Options/Editor/lastfiles"), openFiles);
    settings.setValue(QStringLiteral("Options/Editor/lasttabindex"), lastTabIndexToStore);
    settings.sync();
    sayIfSettingsUnsaved(settings);
}

void Tonelith::sayIfSettingsUnsaved(const QSettings &settings)
{
    // Once: every later store fails the same way, and a user told at each close of a dialog
    // learns nothing more.
    if (settings.status() == QSettings::NoError || m_settingsUnsavedSaid)
        return;
    m_settingsUnsavedSaid = true;
    const QString message = tr("The settings could not be saved: %1 cannot be written.")
                                .arg(QDir::toNativeSeparators(settings.fileName()));
    qWarning().noquote() << message;
    UserPrompt::warning(this, tr("Tonelith"), message);
}

void Tonelith::resetPreferences()
{
    const auto answer = UserPrompt::question(
        this, tr("Tonelith"),
        tr("Are you sure you want to revert Tonelith's preferences\nto their initial default "
           "values? "),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok)
        return;
    m_resetPrefs = true;
    storeSettings();
    UserPrompt::information(this, tr("Tonelith"),
                            tr("Preferences have been reset.\nYou must restart Tonelith."));
}

void Tonelith::clearSettings()
{
    QSettings settings(organisation, organisation);
    settings.clear();
    settings.sync();
}

void Tonelith::applySettings()
{
    setColors(m_options->themeMode);
    IconNames::setProgramTheme(m_options->theme); // the panels' icons follow the window's
    for (DocumentPage *page : std::as_const(documentPages))
        setCurrentOptionsForPage(page);
    const Qt::ToolButtonStyle style =
        m_options->iconText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    for (QToolBar *bar : {m_actions->controlToolBar, m_actions->panelToolBar}) {
        bar->setToolButtonStyle(style);
        bar->setIconSize(QSize(m_options->toolbarIconSize, m_options->toolbarIconSize));
        bar->setVisible(m_options->showToolbar);
        bar->setMovable(!m_options->lockToolbar);
    }
    documentTabs->setTabsClosable(m_options->tabShowCloseButton);
    setRunModeTips();
    if (!m_options->useCsoundMidi) {
        // Ports are found by name every time: the system may have renumbered them.
        m_options->midiInterface =
            m_midiHandler->findMidiInPortByName(m_options->midiInterfaceName);
        m_midiHandler->setMidiInterface(m_options->midiInterface);
        if (m_options->midiInterface == 9999
            && !m_options->midiInterfaceName.contains(QLatin1String("None")))
            qCDebug(lcApp) << "MIDI In interface" << m_options->midiInterfaceName << "not found!";
        m_options->midiOutInterface =
            m_midiHandler->findMidiOutPortByName(m_options->midiOutInterfaceName);
        m_midiHandler->setMidiOutInterface(m_options->midiOutInterface);
        if (m_options->midiOutInterface == 9999
            && !m_options->midiOutInterfaceName.contains(QLatin1String("None")))
            qCDebug(lcApp) << "MIDI Out interface" << m_options->midiOutInterfaceName
                           << "not found!";
    }
    fillFavoriteMenu();
    fillFileMenu();    // the templates folder may have changed
    fillExampleMenu(); // and the examples folder, or the manual that stands in for it
    // The code pad's editor follows the editor settings as the documents' do.
    if (auto *pad = qobject_cast<LiveCodeEditor *>(m_scratchPad->widget())) {
        applyEditorOptions(pad->getDocumentView());
        pad->enableScoreSyntaxHighlighting(m_options->highlightScore);
    }
    // The new parser is all there is from Csound 5.14 on.
    if (csoundGetVersion() <= 5139)
        m_options->newParser = false;
    setupEnvironment();
    csoundHtmlView->setOptions(m_options);
    // The log file follows its setting: reopened under a new name, closed without one, and
    // tried again when it could not be opened before (the folder may exist now).
    if (m_options->logFile != logFile.fileName()
        || (!m_options->logFile.isEmpty() && !logFile.isOpen()))
        openLogFile();
}

void Tonelith::setRunModeTips()
{
    const QString common = (m_options->useAPI ? tr("API") : tr("Console")) + QLatin1Char(' ')
                           + (m_options->savewidgets ? tr("SaveWidgets") : tr("DontSaveWidgets"))
                           + QLatin1Char(' ');
    const auto optionsUse = [this](bool use, bool override) {
        return QStringLiteral(" (")
               + (use ? tr("UseTonelithOptions") : tr("DiscardTonelithOptions")) + QLatin1Char(' ')
               + (override ? tr("OverrideCsOptions") : QString()) + QStringLiteral(") ");
    };
    const QString realtime =
        QStringLiteral(" (") + tr("Audio:") + m_options->rtAudioModule + QLatin1Char(' ')
        + tr("MIDI:") + m_options->rtMidiModule + QLatin1Char(')')
        + optionsUse(m_options->rtUseOptions, m_options->rtOverrideOptions) + common;
    const QString file =
        optionsUse(m_options->fileUseOptions, m_options->fileOverrideOptions) + common;
    m_actions->runAct->setStatusTip(tr("Play") + realtime);
    m_actions->renderAct->setStatusTip(tr("Render to file") + file);
}

void Tonelith::setEditorFocus()
{
    if (DocumentPage *page = currentPage())
        page->setEditorFocus();
    raise();
}

void Tonelith::showMidiLearn()
{
    if (!m_midiLearn->isVisible())
        keepOnScreenOnceShown(m_midiLearn, this);
    m_midiLearn->show();
    m_midiLearn->raise();
}

void Tonelith::increaseFontSize()
{
    changeFontSize(1);
}

void Tonelith::decreaseFontSize()
{
    changeFontSize(-1);
}

void Tonelith::changeFontSize(int change)
{
    // Editor and console keep 4 points at least: a size of 0 or less would be stored and give
    // an invalid font at every start. The help page keeps its own floor of 1.
    constexpr double smallest = 4;
    if (helpPanel && helpPanel->hasFocus()) {
        qCDebug(lcApp) << "changeFontSize"
                       << ":"
                       << "change helpPanel size" << change;
        helpPanel->changeFontSize(change);
        return;
    }
    if (m_console && m_console->widgetHasFocus()) {
        m_options->consolefontsize = qMax(smallest, m_options->consolefontsize + change);
        if (DocumentPage *page = currentPage())
            page->setConsoleFont(
                QFont(m_options->consolefont, static_cast<int>(m_options->consolefontsize)));
        return;
    }
    m_options->fontsize = qMax(smallest, m_options->fontsize + change);
    const QFont font(m_options->font, static_cast<int>(m_options->fontsize));
    for (DocumentPage *page : std::as_const(documentPages))
        page->setTextFont(font);
    if (auto *pad = qobject_cast<LiveCodeEditor *>(m_scratchPad->widget())) {
        if (DocumentView *view = pad->getDocumentView())
            view->setFont(font);
    }
}

std::vector<unsigned char> Tonelith::virtualNoteMessage(int on, int note, int channel, int velocity)
{
    // Anything outside the ranges would turn into another message in the low 8 bits
    // (channel 0 gives 0xFF, a system reset).
    if (channel < 1 || channel > 16 || (on != 0 && on != 1) || note < 0 || note > 127
        || velocity < 0 || velocity > 127)
        return {};
    return {static_cast<unsigned char>(0x80 | (on << 4) | (channel - 1)),
            static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)};
}

std::vector<unsigned char> Tonelith::virtualControlMessage(int channel, int cc, int value)
{
    if (channel < 1 || channel > 16 || cc < 0 || cc > 127 || value < 0 || value > 127)
        return {};
    return {static_cast<unsigned char>(0xB0 | (channel - 1)), static_cast<unsigned char>(cc),
            static_cast<unsigned char>(value)};
}

void Tonelith::forgetEndedKeyboardNotes()
{
    m_heldKeyboardNotes.removeIf([](const HeldKeyboardNote &held) {
        CsoundEngine *engine = held.page ? held.page->getEngine() : nullptr;
        return !engine || engine->instanceNumber() != held.instance || !engine->getCsound();
    });
}

void Tonelith::virtualMidiIn(QVariant on, QVariant note, QVariant channel, QVariant velocity)
{
    std::vector<unsigned char> message =
        virtualNoteMessage(on.toInt(), note.toInt(), channel.toInt(), velocity.toInt());
    if (message.empty())
        return;
    forgetEndedKeyboardNotes();
    if (on.toInt() == 1) {
        DocumentPage *page = currentPage();
        if (!page)
            return;
        page->queueVirtualMidiIn(message);
        CsoundEngine *engine = page->getEngine();
        if (engine && engine->getCsound())
            m_heldKeyboardNotes.append(
                {channel.toInt(), note.toInt(), page, engine->instanceNumber()});
        return;
    }
    // The note ends where it began, though another tab may have come forward since (a click,
    // a second start handing a file over). A note whose performance has ended is forgotten
    // already: its release goes nowhere, not to a later run nor to another page.
    for (qsizetype i = 0; i < m_heldKeyboardNotes.size(); ++i) {
        const HeldKeyboardNote held = m_heldKeyboardNotes.at(i);
        if (held.channel == channel.toInt() && held.note == note.toInt()) {
            m_heldKeyboardNotes.removeAt(i);
            held.page->queueVirtualMidiIn(message);
            return;
        }
    }
}

void Tonelith::virtualCCIn(int channel, int cc, int value)
{
    std::vector<unsigned char> message = virtualControlMessage(channel, cc, value);
    if (message.empty())
        return;
    forgetEndedKeyboardNotes();
    // While keys are down the controllers shape their notes, where the note-offs will go.
    QList<DocumentPage *> targets;
    for (const HeldKeyboardNote &held : std::as_const(m_heldKeyboardNotes)) {
        if (!targets.contains(held.page.data()))
            targets.append(held.page.data());
    }
    if (targets.isEmpty()) {
        if (DocumentPage *page = currentPage())
            targets.append(page);
    }
    for (DocumentPage *page : std::as_const(targets))
        page->queueVirtualMidiIn(message);
}

void Tonelith::virtualKeyboardActOff(QObject *window)
{
    // A window closed earlier, deleted after a new one has opened, leaves the new one be.
    if (virtualKeyboard && virtualKeyboard != window)
        return;
    virtualKeyboard = nullptr; // gone already: unchecking has no window to close
    if (m_actions->virtualKeyboardAct->isChecked())
        m_actions->virtualKeyboardAct->setChecked(false);
}

void Tonelith::tableEditorActOff(QObject *window)
{
    if (tableEditor && tableEditor != window)
        return;
    tableEditor = nullptr;
    if (m_actions->tableEditorAct->isChecked())
        m_actions->tableEditorAct->setChecked(false);
}

void Tonelith::handleTableSyntax(QString syntax)
{
    qCDebug(lcApp) << "Tonelith::handleTableSyntax" << syntax;
    insertText(syntax + QLatin1Char('\n'), -1, -1);
}

void Tonelith::showNoPythonQtWarning()
{
    UserPrompt::warning(this, tr("Tonelith"),
                        tr("This version of Tonelith has been compiled without PythonQt "
                           "support.\nExtended Python features are not available"));
    qCDebug(lcApp) << "Tonelith::showNoPythonQtWarning()";
}

void Tonelith::showDebugger(bool show)
{
    Q_UNUSED(show)
}

QString Tonelith::getSelectedText(int index, int section)
{
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentTabs->count() || index >= documentPages.size())
        return QString();
    return documentPages[index]->getSelectedText(section);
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
    if (DocumentPage *page = currentPage())
        page->autoComplete();
}

void Tonelith::gotoLineDialog()
{
    if (DocumentPage *page = currentPage())
        page->gotoLineDialog();
}

void Tonelith::setParsedUDOs()
{
    if (DocumentPage *page = currentPage())
        page->setParsedUDOs(m_inspector->parsedUdoNames);
}

QString Tonelith::strippedName(const QString &fullFileName)
{
    return QFileInfo(fullFileName).fileName();
}

void Tonelith::splitView(bool split)
{
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    DocumentPage *page = documentPages[curPage];
    // Only a csd has sections: splitting another file would wrap it in csd tags.
    const QString fileName = page->getFileName();
    if (!fileName.isEmpty() && !fileName.endsWith(QLatin1String(".csd"), Qt::CaseInsensitive))
        split = false;
    int mode = 0;
    if (split) {
        const std::pair<QAction *, int> sections[] = {
            {m_actions->showOrcAct, 2},         {m_actions->showScoreAct, 4},
            {m_actions->showOptionsAct, 8},     {m_actions->showFileBAct, 16},
            {m_actions->showOtherAct, 32},      {m_actions->showOtherCsdAct, 64},
            {m_actions->showWidgetEditAct, 128}};
        for (const auto &[action, bit] : sections) {
            if (action->isChecked())
                mode |= bit;
        }
        if (mode == 0)
            mode = 6;
    }
    page->setViewMode(mode);
}

void Tonelith::callOnPage(void (DocumentPage::*member)(bool), bool show)
{
    if (DocumentPage *page = currentPage())
        (page->*member)(show);
}

void Tonelith::showOrc(bool show)
{
    callOnPage(&DocumentPage::showOrc, show);
}

void Tonelith::showScore(bool show)
{
    callOnPage(&DocumentPage::showScore, show);
}

void Tonelith::showOptions(bool show)
{
    callOnPage(&DocumentPage::showOptions, show);
}

void Tonelith::showFileB(bool show)
{
    callOnPage(&DocumentPage::showFileB, show);
}

void Tonelith::showOther(bool show)
{
    callOnPage(&DocumentPage::showOther, show);
}

void Tonelith::showOtherCsd(bool show)
{
    callOnPage(&DocumentPage::showOtherCsd, show);
}

void Tonelith::showWidgetEdit(bool show)
{
    callOnPage(&DocumentPage::showWidgetEdit, show);
}

void Tonelith::showHtml5Gui(bool show)
{
    csoundHtmlView->setVisible(show);
}

void Tonelith::checkFullScreen()
{
    const std::pair<const char *, QAction *> modes[] = {
        {"mainwindow", m_actions->viewFullScreenAct},
        {"editor", m_actions->viewEditorFullScreenAct},
        {"html", m_actions->viewHtmlFullScreenAct},
        {"help", m_actions->viewHelpFullScreenAct},
        {"widgets", m_actions->viewWidgetsFullScreenAct}};
    for (const auto &[component, action] : modes) {
        // Unchecking runs the mode's own slot, which leaves it.
        if (m_fullScreenComponent == QLatin1String(component))
            action->setChecked(false);
    }
}

void Tonelith::setFullScreen(bool full)
{
    checkFullScreen();
    if (full) {
        showFullScreen();
        m_fullScreenComponent = QStringLiteral("mainwindow");
    } else {
        showNormal();
        m_fullScreenComponent.clear();
    }
}

void Tonelith::setEditorFullScreen(bool full)
{
    if (full) {
        checkFullScreen();
        m_savedLayout = saveState(0);
        for (QDockWidget *dock : findChildren<QDockWidget *>())
            dock->hide();
        showFullScreen();
        m_fullScreenComponent = QStringLiteral("editor");
        // The docks have gone: the keys go to the editor, the one thing shown.
        if (DocumentPage *page = currentPage();
            page && !page->getView()->isAncestorOf(focusWidget()))
            page->setEditorFocus();
    } else {
        restoreState(m_savedLayout, 0);
        showNormal();
        m_fullScreenComponent.clear();
    }
}

void Tonelith::setDockFullScreen(QDockWidget *dock, bool full, const QString &component,
                                 bool redock)
{
    if (full) {
        checkFullScreen();
        m_savedLayout = saveState(0);
        dock->setFloating(true);
        dock->showMaximized();
        m_fullScreenComponent = component;
        // The keys go to what the view shows (the panel, for Csound's sensekey), never into
        // the text it hides.
        QWidget *target = nullptr;
        if (dock == widgetPanel)
            target = widgetPanel->widgetLayout();
        else if (dock == helpPanel)
            target = helpPanel->findChild<QTextBrowser *>(); // the page: its keys scroll it
        else if (dock == csoundHtmlView)
            target = csoundHtmlView->webView();
        keyboardIntoView(dock, target);
    } else {
        const bool active = QApplication::activeWindow() != nullptr;
        restoreState(m_savedLayout, 0);
        if (redock)
            dock->setFloating(false);
        m_fullScreenComponent.clear();
        keyboardOutOfView(active);
    }
}

void Tonelith::setHtmlFullScreen(bool full)
{
    setDockFullScreen(csoundHtmlView, full, QStringLiteral("html"), true);
}

void Tonelith::setHelpFullScreen(bool full)
{
    setDockFullScreen(helpPanel, full, QStringLiteral("help"), false);
}

void Tonelith::setWidgetsFullScreen(bool full)
{
    if (!m_options->widgetsIndependent) {
        setDockFullScreen(widgetPanel, full, QStringLiteral("widgets"), false);
        return;
    }
    DocumentPage *page = currentPage();
    WidgetLayout *panel = page ? page->getWidgetLayout() : nullptr;
    if (full) {
        checkFullScreen();
        m_savedLayout = saveState(0);
        if (!panel) {
            // No panel to show: the action must not stay checked without a mode.
            const QSignalBlocker blocker(m_actions->viewWidgetsFullScreenAct);
            m_actions->viewWidgetsFullScreenAct->setChecked(false);
            return;
        }
        panel->setVisible(true);
        panel->showMaximized();
        m_fullScreenComponent = QStringLiteral("widgets");
        keyboardIntoView(panel, panel);
    } else {
        const bool active = QApplication::activeWindow() != nullptr;
        if (panel)
            panel->showNormal();
        m_fullScreenComponent.clear();
        keyboardOutOfView(active);
    }
}

void Tonelith::configure()
{
    ConfigDialog dialog(this, m_options, &configlists);
    dialog.setCurrentTab(m_configureTab);
    // Multi-threaded performance exists from Csound 5.126 on.
    const bool multicore = csoundGetVersion() >= 5126;
    dialog.multicoreCheckBox->setEnabled(multicore);
    dialog.numThreadsSpinBox->setEnabled(multicore);
    // Apply takes the form as it stands, typed fields included, and the window follows it.
    connect(dialog.applyButton, &QPushButton::released, this, [this, &dialog] {
        dialog.storeRecord();
        applySettings();
    });
    connect(&dialog, &ConfigDialog::disableInternalRtMidi, this, &Tonelith::disableInternalRtMidi);
    // The dialog's own connection comes first: the form is written before the test plays.
    connect(dialog.testAudioSetupButton, &QPushButton::released, this, &Tonelith::testAudioSetup);
    if (dialog.exec() == QDialog::Accepted) {
        applySettings();
        storeSettings();
    }
    m_configureTab = dialog.currentTab();
}

DocumentView *Tonelith::codePadWithKeyboard() const
{
    auto *pad = qobject_cast<LiveCodeEditor *>(m_scratchPad->widget());
    DocumentView *view = pad ? pad->getDocumentView() : nullptr;
    return view && view->childHasFocus() ? view : nullptr;
}

void Tonelith::undo()
{
    if (DocumentView *pad = codePadWithKeyboard())
        pad->undo();
    else if (DocumentPage *page = currentPage())
        page->undo();
}

void Tonelith::redo()
{
    if (DocumentView *pad = codePadWithKeyboard())
        pad->redo();
    else if (DocumentPage *page = currentPage())
        page->redo();
}

void Tonelith::cut()
{
    if (DocumentView *pad = codePadWithKeyboard())
        pad->cut();
    else if (DocumentPage *page = currentPage())
        page->cut();
}

void Tonelith::copy()
{
    if (helpPanel && helpPanel->hasFocus())
        helpPanel->copy();
    else if (m_console->widgetHasFocus())
        m_console->copy();
    else if (DocumentView *pad = codePadWithKeyboard())
        pad->copy();
    else if (curPage >= 0 && curPage < documentPages.size())
        documentPages[curPage]->copy();
}

void Tonelith::paste()
{
    if (DocumentView *pad = codePadWithKeyboard())
        pad->paste();
    else if (DocumentPage *page = currentPage())
        page->paste();
}

void Tonelith::findReplace()
{
    // With the help page in focus, find searches the page.
    if (helpPanel && helpPanel->hasFocus())
        helpPanel->toggleFindBarVisible(true);
    else if (DocumentPage *page = currentPage())
        page->findReplace();
}

void Tonelith::findString()
{
    if (DocumentPage *page = currentPage())
        page->findString();
}
