#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/documentrecovery.h"
#include "app/handoverserver.h"
#include "app/helphomeloader.h"
#include "app/mainactions.h"
#include "app/privatetemp.h"
#include "app/quicktoolwindow.h"
#include "app/runcontrol.h"
#include "app/singleinstance.h"
#include "app/textsnapshot.h"
#include "base/filenames.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/livecodeeditor.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "engine/dockconsole.h"
#include "engine/midihandler.h"
#include "engine/options.h"
#include "html/csoundhtmlview.h"
#include "language/dockhelp.h"
#include "language/inspector.h"
#include "language/opentryparser.h"
#include "language/risset.h"
#include "panel/midilearndialog.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QSignalMapper>
#include <QStatusBar>
#include <QStyleHints>
#include <QTabBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace {

constexpr int periodicTaskInterval = 3000; // ms
// How soon a forced quit looks again whether the dialogs it closed have returned.
constexpr int forcedQuitRetryInterval = 20; // ms
// How often handed-over files waiting for a dialog look whether it has closed.
constexpr int handOverRetryInterval = 100; // ms

/// `files` without `beyond`, a part of them in the same order (beyondDocumentLimit()).
QStringList leftOut(const QStringList &files, const QStringList &beyond)
{
    QStringList rest;
    qsizetype next = 0;
    for (const QString &file : files) {
        if (next < beyond.size() && beyond.at(next) == file)
            ++next;
        else
            rest << file;
    }
    return rest;
}

} // namespace

Tonelith::Tonelith(QStringList fileNames)
    : QMainWindow(nullptr)
    // Before the first instance (the module tables make one).
    , m_csoundInitStatus(initializeCsoundLibrary())
{
    m_outsidePrograms = new OutsidePrograms(this);
    m_recovery = new DocumentRecovery(this, RecoveryStore::defaultRoot());
    // The command-line flags the run options know.
    csoundFlagNames = {QStringLiteral("--syntax-check-only"),
                       QStringLiteral("--control-rate="),
                       QStringLiteral("--messagelevel="),
                       QStringLiteral("--env:"),
                       QStringLiteral("--dither"),
                       QStringLiteral("--sched"),
                       QStringLiteral("--omacro:"),
                       QStringLiteral("--smacro:"),
                       QStringLiteral("--verbose"),
                       QStringLiteral("--sample-accurate"),
                       QStringLiteral("--realtime"),
                       QStringLiteral("--nchnls="),
                       QStringLiteral("--nchnls_i="),
                       QStringLiteral("--sinesize"),
                       QStringLiteral("--daemon"),
                       QStringLiteral("--port="),
                       QStringLiteral("--use-system-sr"),
                       QStringLiteral("--ksmps="),
                       QStringLiteral("--limiter"),
                       QStringLiteral("--udp-echo"),
                       QStringLiteral("--opcode-dir="),
                       QStringLiteral("-+rtmidi"),
                       QStringLiteral("-+rtaudio"),
                       QStringLiteral("--format")};
    m_serverName = SingleInstance::serverName();
    // Window title, icon and locale.
    initialDir = QCoreApplication::applicationDirPath();
    setWindowTitle(QStringLiteral("Tonelith[*]"));
    setWindowIcon(QIcon(QStringLiteral(":/images/tonelith.png")));
    QLocale::setDefault(QLocale::system());
    curPage = -1;
    // The settings record and the palette's dark mode.
    m_options = new Options(&configlists);
    m_runControl = new RunControl(this);
    {
        const QPalette palette = QApplication::palette();
        darkMode =
            palette.color(QPalette::Text).lightness() > palette.color(QPalette::Window).lightness();
    }
    // The colours follow the desktop's scheme.
    m_colorScheme = new ColorSchemeWatcher(this);
    connect(m_colorScheme, &ColorSchemeWatcher::colorSchemeChanged, this,
            &Tonelith::onColorSchemeChanged);
    // Help dock.
    helpPanel = new DockHelp(this);
    helpPanel->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea
                               | Qt::BottomDockWidgetArea);
    helpPanel->setObjectName(QStringLiteral("helpPanel"));
    helpPanel->show();
    addDockWidget(Qt::RightDockWidgetArea, helpPanel);
    // Widget dock.
    widgetPanel = new WidgetPanel(this);
    widgetPanel->setFocusPolicy(Qt::NoFocus);
    widgetPanel->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea
                                 | Qt::BottomDockWidgetArea);
    widgetPanel->setObjectName(QStringLiteral("widgetPanel"));
    widgetPanel->hide();
    addDockWidget(Qt::RightDockWidgetArea, widgetPanel);
    tabifyDockWidget(helpPanel, widgetPanel);
    // Console dock.
    m_console = new DockConsole(this);
    m_console->setObjectName(QStringLiteral("m_console"));
    m_console->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto *consoleTitle = new QLabel(QStringLiteral("Console"), m_console);
    consoleTitle->setStyleSheet(
        QStringLiteral("qproperty-alignment: AlignCenter; padding: 3px; font-size: 9pt; "));
    m_console->setTitleBarWidget(consoleTitle);
    addDockWidget(Qt::RightDockWidgetArea, m_console);
    // Inspector.
    m_inspector = new Inspector(this);
    m_inspector->setObjectName(QStringLiteral("Inspector"));
    m_inspector->parseText(QString());
    addDockWidget(Qt::LeftDockWidgetArea, m_inspector);
    m_inspector->hide();
    // Code pad dock.
    m_scratchPad = new QDockWidget(this);
    addDockWidget(Qt::LeftDockWidgetArea, m_scratchPad);
    m_scratchPad->setObjectName(QStringLiteral("Interactive Code Pad"));
    m_scratchPad->setWindowTitle(tr("Interactive Code Pad"));
    m_scratchPad->hide();
    // Manual examples open as documents.
    connect(helpPanel, &DockHelp::openManualExample, this, &Tonelith::openManualExample);
    // Window state and the debug port.
    {
        QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
        settings.beginGroup(QStringLiteral("GUI"));
        if (settings.contains(QStringLiteral("windowState")))
            restoreState(settings.value(QStringLiteral("windowState")).toByteArray(), 0);
        settings.endGroup();
        settings.beginGroup(QStringLiteral("Options"));
        settings.beginGroup(QStringLiteral("Editor"));
        const uint port = settings.value(QStringLiteral("debugPort"), 0).toUInt();
        m_options->debugPort = static_cast<quint16>(port <= 65535 ? port : 0);
        settings.endGroup();
        settings.endGroup();
    }
    // The single-instance server (listening starts with startServer()).
    m_server = new HandOverServer(
        [this](const QStringList &files) { return takeHandedOverFiles(files); }, this);
    m_handOverTimer = new QTimer(this);
    m_handOverTimer->setSingleShot(true);
    connect(m_handOverTimer, &QTimer::timeout, this, &Tonelith::openHandedOverFiles);
    // Remote debugging of HTML pages only when asked for, and only on the loopback.
    if (m_options->debugPort != 0) {
        qCDebug(lcApp) << "Set port " << m_options->debugPort << " for remote html debugging";
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING",
                QByteArrayLiteral("127.0.0.1:") + QByteArray::number(m_options->debugPort));
    }
    // HTML dock.
    csoundHtmlView = new CsoundHtmlView(this);
    csoundHtmlView->setFocusPolicy(Qt::NoFocus);
    csoundHtmlView->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea
                                    | Qt::BottomDockWidgetArea);
    csoundHtmlView->setObjectName(QStringLiteral("csoundHtmlView"));
    csoundHtmlView->setWindowTitle(tr("HTML View"));
    csoundHtmlView->setOptions(m_options);
    // Pages that cannot go beside their document go with the program's other private files.
    csoundHtmlView->setPrivateFolderSource(&PrivateTemp::directory);
    addDockWidget(Qt::LeftDockWidgetArea, csoundHtmlView);
    csoundHtmlView->hide();
    // Whether each dock is in front, from Qt's word on it.
    for (QDockWidget *dock : std::initializer_list<QDockWidget *>{
             helpPanel, widgetPanel, m_console, m_inspector, m_scratchPad, csoundHtmlView})
        watchDock(dock);
    m_inspectorTimer = new QTimer(this);
    m_inspectorTimer->setSingleShot(true);
    connect(m_inspectorTimer, &QTimer::timeout, this, &Tonelith::updateInspector);
    m_pageTaskTimer = new QTimer(this);
    m_pageTaskTimer->setSingleShot(true);
    connect(m_pageTaskTimer, &QTimer::timeout, this, &Tonelith::updateCurrentPageTask);
    m_textWork.setMaxThreadCount(1);
    m_outlineWatcher = std::make_unique<QFutureWatcher<InspectorOutline>>();
    connect(m_outlineWatcher.get(), &QFutureWatcherBase::finished, this, &Tonelith::onOutlineReady);
    connect(&m_udoWatcher, &QFutureWatcherBase::finished, this, &Tonelith::onUdoNamesReady);
    m_snapshot = new TextSnapshot(this);
    connect(m_snapshot, &TextSnapshot::finished, this, &Tonelith::onTextSnapshot);
    // Actions, status bar and tool bars.
    panelMapper = new QSignalMapper(this);
    createActions();
    createStatusBar();
    createToolBars();
    readSettings();
    createMenus();
    // Tool bar icon sizes.
    m_actions->controlToolBar->setIconSize(
        QSize(m_options->toolbarIconSize, m_options->toolbarIconSize));
    m_actions->panelToolBar->setIconSize(
        QSize(m_options->toolbarIconSize, m_options->toolbarIconSize));
    // MIDI.
    m_midiHandler = new MidiHandler(m_options->rtMidiApi, this);
    m_midiLearn = new MidiLearnDialog(this);
    m_midiLearn->setModal(false);
    m_midiHandler->setMidiLearner(m_midiLearn);
    // The widget and code pad docks start hidden until the settings say otherwise.
    const bool widgetsHidden = widgetPanel->isHidden();
    m_actions->showWidgetsAct->setChecked(false);
    const bool codePadHidden = m_scratchPad->isHidden();
    if (!codePadHidden)
        m_scratchPad->hide();
    // Tabs.
    documentTabs = new QTabWidget(this);
    documentTabs->setTabsClosable(m_options->tabShowCloseButton);
    documentTabs->setMovable(true);
    connect(documentTabs, &QTabWidget::currentChanged, this, &Tonelith::changePage);
    connect(documentTabs, &QTabWidget::tabCloseRequested, documentTabs,
            &QTabWidget::setCurrentIndex);
    connect(documentTabs, &QTabWidget::tabCloseRequested, m_actions->closeTabAct,
            &QAction::trigger);
    connect(documentTabs->tabBar(), &QTabBar::tabMoved, this, &Tonelith::tabMoved);
    setCentralWidget(documentTabs);
    documentTabs->setDocumentMode(true);
    // The modified-document icon.
    modIcon.addFile(QStringLiteral(":/images/modIcon2.png"), QSize(), QIcon::Normal, QIcon::Off);
    modIcon.addFile(QStringLiteral(":/images/modIcon.png"), QSize(), QIcon::Disabled, QIcon::Off);
    documentTabs->setMinimumSize(500, 500);
    // Tab shortcuts.
    if (m_options->tabShortcutActive) {
        auto *tabMapper = new QSignalMapper(this);
        for (int i = 0; i < 10; ++i) {
            const int key = i < 9 ? Qt::Key_1 + i : Qt::Key_0;
            auto *shortcut = new QShortcut(QKeySequence(Qt::META | key), this);
            connect(shortcut, &QShortcut::activated, tabMapper, qOverload<>(&QSignalMapper::map));
            tabMapper->setMapping(shortcut, i);
        }
        connect(tabMapper, &QSignalMapper::mappedInt, documentTabs, &QTabWidget::setCurrentIndex);
        auto *left = new QShortcut(QKeySequence(Qt::META | Qt::Key_Left), this);
        connect(left, &QShortcut::activated, this, &Tonelith::pageLeft);
        auto *right = new QShortcut(QKeySequence(Qt::META | Qt::Key_Right), this);
        connect(right, &QShortcut::activated, this, &Tonelith::pageRight);
    }
    // The file and favourites menus.
    fillFileMenu();
    fillFavoriteMenu();
    // Opcode catalogue; the plugin opcodes join it once Risset has answered (asked without
    // waiting: a slow or missing Python never holds up the window).
    m_opcodeTree = new OpEntryParser(QStringLiteral(":/opcodes.xml"));
    m_risset = new Risset(m_options->pythonExecutable, [this] { onRissetProbed(); });
    // The inspector's user-defined opcodes reach the catalogue.
    m_opcodeTree->inspectorUdos = &m_inspector->udoHash;
    // Code pad.
    auto *codePad = new LiveCodeEditor(m_scratchPad, m_opcodeTree);
    codePad->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(codePad, &LiveCodeEditor::evaluate, this, &Tonelith::evaluate);
    connect(codePad, &LiveCodeEditor::enableCsdMode, m_actions->scratchPadCsdModeAct,
            &QAction::setChecked);
    m_scratchPad->setWidget(codePad);
    m_scratchPad->setFocusProxy(codePad->getDocumentView());
    m_actions->scratchPadCsdModeAct->setChecked(true);
    // Command-line files, else one new document.
    // A missing file gets the same message box as one opened later.
    QPointer<DocumentPage> commandLinePage;
    QStringList notOpened = beyondDocumentLimit(fileNames);
    for (const QString &file : leftOut(fileNames, notOpened)) {
        if (loadFile(file, m_options->autoplay) < 0)
            qCDebug(lcApp) << "Tonelith::Tonelith could not open file:" << file;
        else
            commandLinePage = currentPage();
    }
    if (documentPages.isEmpty()) {
        qCDebug(lcApp) << "Tonelith"
                       << ":"
                       << "No open files, opening default";
        newFile();
    }
    // The manual.
    {
        QString docDir;
        if (!m_options->csdocdir.isEmpty()
            && QFile::exists(m_options->csdocdir + QStringLiteral("/index.html"))) {
            docDir = m_options->csdocdir;
        } else {
            const QStringList candidates = {
                initialDir
                    + QStringLiteral("/../Frameworks/CsoundLib64.framework/Resources/Manual/"),
                QStringLiteral("/Library/Frameworks/CsoundLib64.framework/Resources/Manual/"),
                QStringLiteral("/usr/share/doc/csound-doc/html")};
            for (const QString &candidate : candidates) {
                qCDebug(lcApp) << "Tonelith"
                               << ":"
                               << "Looking manual in: " << candidate;
                if (QFile::exists(candidate + QStringLiteral("/index.html"))) {
                    qCDebug(lcApp) << "Tonelith"
                                   << ":"
                                   << "Found manual in: " << candidate;
                    docDir = candidate;
                    break;
                }
            }
        }
        helpPanel->docDir = docDir;
        new HelpHomeLoader(helpPanel); // the index page, once the dock is first seen
    }
    // The settings, then the stored window size.
    applySettings();
    {
        QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
        resize(settings.value(QStringLiteral("GUI/size"), QSize(800, 600)).toSize());
    }
    // Csound's library set up once more for this window.
    if (m_csoundInitStatus < 0 || csoundInitialize(0) < 0) {
        qCDebug(lcApp) << "CsoundEngine::CsoundEngine() Error initializing Csound!\nTonelith will "
                          "probably crash if you try to run Csound.";
    }
    // Pending events, then the inspector and the current page.
    QCoreApplication::processEvents();
    m_closing = false;
    updateInspector();
    updateCurrentPageTask();
    // The widget dock as it was stored.
    if (!widgetsHidden)
        m_actions->showWidgetsAct->setChecked(true);
    if (!m_options->widgetsIndependent)
        widgetPanel->setVisible(!widgetsHidden);
    if (!codePadHidden)
        m_scratchPad->show();
    m_actions->showConsoleAct->setChecked(!m_console->isHidden());
    m_actions->showHelpAct->setChecked(!helpPanel->isHidden());
    m_actions->showInspectorAct->setChecked(!m_inspector->isHidden());
    m_actions->showScratchPadAct->setChecked(!m_scratchPad->isHidden());
    m_actions->showHtml5Act->setChecked(!csoundHtmlView->isHidden());
    // One pool thread per document.
    QThreadPool::globalInstance()->setMaxThreadCount(maxDocuments);
    // Reopen the documents of the last close.
    if (!lastFiles.isEmpty()) {
        if (!documentPages.isEmpty() && documentPages.first()->getFileName().isEmpty())
            deleteTab(0);
        QStringList reopened;
        for (const QString &path : std::as_const(lastFiles)) {
            // Earlier versions stored untitled documents' run files and resources too.
            if (isRememberedFile(path) && !path.startsWith(QLatin1String("untitled")))
                reopened << path;
        }
        const QStringList beyond = beyondDocumentLimit(reopened);
        for (const QString &path : leftOut(reopened, beyond)) {
            if (loadFile(path, false) < 0)
                qCDebug(lcApp) << "Tonelith::Tonelith could not reopen" << path;
        }
        notOpened += beyond;
    }
    if (!notOpened.isEmpty())
        sayNotOpened(notOpened);
    // Select the stored tab.
    if (lastTabIndex < documentPages.size()) {
        if (documentTabs->currentIndex() == lastTabIndex) {
            changePage(documentTabs->currentIndex());
        } else {
            changePage(lastTabIndex);
            documentTabs->setCurrentIndex(lastTabIndex);
        }
    } else {
        changePage(documentTabs->currentIndex());
    }
    // A file named on the command line is what the user asked to see now.
    if (commandLinePage) {
        const int index = static_cast<int>(documentPages.indexOf(commandLinePage));
        if (index >= 0 && index != documentTabs->currentIndex())
            documentTabs->setCurrentIndex(index); // changePage follows
    }
    if (documentPages.isEmpty())
        newFile();
    m_htmlViewHeld = false;
    updateHtmlView();
}

Tonelith::~Tonelith()
{
    qCDebug(lcApp) << "Tonelith::~Tonelith()";
    closeLogFile(); // the file goes with the window
    // A tool window closed just before is still here, its deletion pending (closing it let go
    // of its pointer): it goes while the actions its destruction unchecks still exist.
    qDeleteAll(findChildren<QuickToolWindow *>(Qt::FindDirectChildrenOnly));
    // The docks go after this part of the window: they report nothing to it any more.
    disconnect(widgetPanel, nullptr, this, nullptr);
    delete m_server;
    m_server = nullptr;
    delete m_risset;
}

DocumentPage *Tonelith::currentPage() const
{
    return curPage >= 0 && curPage < documentPages.size() ? documentPages[curPage] : nullptr;
}

bool Tonelith::startServer()
{
    return m_server->listen(m_serverName);
}

void Tonelith::onRissetProbed()
{
    if (!m_opcodeTree || !m_risset->isInstalled)
        return; // closed already, or nothing to add
    QString path = m_risset->opcodesXmlPath;
    if (!QFile::exists(path)) {
        qCDebug(lcApp) << "Tonelith"
                       << ":"
                       << "opcodes.xml not found, searched: " << path;
        qCDebug(lcApp) << "Tonelith"
                       << ":"
                       << "Calling risset to generate opcodes.xml";
        if (m_risset->generateOpcodesXml() != 0) {
            qCDebug(lcApp) << "Tonelith"
                           << ":"
                           << "Could not generate opcodes.xml";
            path.clear();
        }
    }
    if (path.isEmpty() || !QFile::exists(path)) {
        qCDebug(lcApp) << "Tonelith"
                       << ":"
                       << "Risset's opcodes.xml not found: " << path;
        return;
    }
    qCDebug(lcApp) << "Tonelith"
                   << ":"
                   << "Parsing risset's opcodes.xml:" << path;
    m_opcodeTree->parseOpcodesXml(path);
    m_opcodeTree->sortOpcodes();
    m_risset->markOpcodeTree(m_opcodeTree);
    // The editors open so far coloured with the catalogue as it was.
    for (DocumentPage *page : std::as_const(documentPages))
        page->getView()->refreshOpcodeNames();
    if (auto *codePad = qobject_cast<LiveCodeEditor *>(m_scratchPad->widget()))
        codePad->getDocumentView()->refreshOpcodeNames();
}

std::optional<QStringList> Tonelith::takeHandedOverFiles(const QStringList &files)
{
    // A closing window opens nothing more: the second start says that the files were not taken.
    if (!m_options || m_closing || m_forcedQuit) {
        qCDebug(lcApp) << "Tonelith::takeHandedOverFiles refused a hand-over: the window closes";
        return std::nullopt;
    }
    QStringList named;
    QStringList notTaken;
    for (const QString &file : files) {
        if (file.isEmpty())
            notTaken << file; // no file: not the untitled document either
        else
            named << file;
    }
    // Room is counted with the files taken before and not opened yet.
    const QStringList beyond = beyondDocumentLimit(named, m_handedOverFiles);
    for (const QString &file : leftOut(named, beyond)) {
        qCDebug(lcApp) << "Call from other instance. Opening " << file;
        m_handedOverFiles << file;
    }
    notTaken += beyond;
    if (!notTaken.isEmpty())
        qCDebug(lcApp) << "Tonelith::takeHandedOverFiles did not take" << notTaken;
    // Opened from the event loop, and the files left out said there: a file may bring a
    // message box, whose own event loop must not run inside the socket's slot.
    m_handOverNotOpened += beyond;
    if (!m_openingHandedOver)
        m_handOverTimer->start(0);
    return notTaken;
}

QStringList Tonelith::beyondDocumentLimit(const QStringList &files, const QStringList &before)
{
    qsizetype documents = documentPages.size();
    QSet<QString> counted;
    // What cannot be read gives its own message and takes no place.
    const auto needsDocument = [this, &counted](const QString &file) {
        struct stat entry;
        return !file.endsWith(QLatin1String(".pdf")) && !counted.contains(file) && isOpen(file) < 0
               && ::stat(encodeFileName(file).constData(), &entry) == 0 && S_ISREG(entry.st_mode);
    };
    for (const QString &file : before) {
        if (needsDocument(file)) {
            counted.insert(file);
            ++documents;
        }
    }
    QStringList beyond;
    for (const QString &file : files) {
        if (!needsDocument(file))
            continue;
        if (documents >= maxDocuments) {
            beyond << file;
            continue;
        }
        counted.insert(file);
        ++documents;
    }
    return beyond;
}

void Tonelith::openFiles(const QStringList &files, bool runNow)
{
    const QStringList beyond = beyondDocumentLimit(files);
    for (const QString &file : leftOut(files, beyond)) {
        if (loadFile(file, runNow) < 0)
            qCDebug(lcApp) << "Tonelith::openFiles could not open" << file;
    }
    if (!beyond.isEmpty())
        sayNotOpened(beyond);
}

void Tonelith::sayNotOpened(const QStringList &files)
{
    QStringList lines;
    for (qsizetype i = 0; i < std::min(files.size(), maxNamesShown); ++i)
        lines << QDir::toNativeSeparators(files.at(i));
    if (files.size() > maxNamesShown)
        lines << tr("and %n more", nullptr, int(files.size() - maxNamesShown));
    UserPrompt::warning(this, tr("Tonelith"),
                        tr("At most %1 documents can be open at once. These files were not "
                           "opened:\n\n%2\n\nPlease close a document before opening another.")
                            .arg(maxDocuments)
                            .arg(lines.join(QLatin1Char('\n'))));
}

void Tonelith::openHandedOverFiles()
{
    if (m_openingHandedOver)
        return; // the files are opened in turn by the call under way
    if (!m_options || m_forcedQuit) {
        qCDebug(lcApp) << "Tonelith::openHandedOverFiles the window closes; not opened:"
                       << m_handedOverFiles;
        m_handedOverFiles.clear();
        m_handOverNotOpened.clear();
        return;
    }
    // A dialog serves the document that was current when it opened (Save As, the close
    // prompt, the preferences): the files wait until it is closed.
    if (QApplication::activeModalWidget()) {
        if (!m_handOverWaits)
            qCDebug(lcApp) << "Tonelith::openHandedOverFiles waits for a dialog to close";
        m_handOverWaits = true;
        m_handOverTimer->start(handOverRetryInterval);
        return;
    }
    m_handOverWaits = false;
    m_openingHandedOver = true;
    while (!m_handedOverFiles.isEmpty() && m_options && !m_forcedQuit) {
        const QString file = m_handedOverFiles.takeFirst();
        if (loadFile(file, false) < 0)
            qCDebug(lcApp) << "Tonelith::openHandedOverFiles could not open" << file;
        raise();
        activateWindow();
        showNormal();
    }
    m_openingHandedOver = false;
    if (!m_handedOverFiles.isEmpty()) {
        m_handOverTimer->start(0); // the window closes: the rest is let go
        return;
    }
    if (!m_handOverNotOpened.isEmpty() && m_options && !m_forcedQuit) {
        m_openingHandedOver = true; // files handed over while the message is open wait
        sayNotOpened(std::exchange(m_handOverNotOpened, {}));
        m_openingHandedOver = false;
        if (!m_handedOverFiles.isEmpty() || !m_handOverNotOpened.isEmpty())
            m_handOverTimer->start(0);
    }
}

void Tonelith::loadFileFromSystem(QString fileName)
{
    loadFilesFromSystem({fileName});
}

void Tonelith::loadFilesFromSystem(const QStringList &fileNames)
{
    if (!m_options || m_closing || m_forcedQuit) {
        qCDebug(lcApp) << "Tonelith::loadFilesFromSystem the window closes; not opened:"
                       << fileNames;
        return;
    }
    openFiles(fileNames, m_options->autoplay);
}

QStringList Tonelith::storedFileList() const
{
    QStringList files;
    if (m_options && m_options->rememberfile) {
        for (DocumentPage *page : std::as_const(documentPages)) {
            if (isListedFile(page->getFileName()))
                files.append(page->getFileName());
        }
    }
    return files;
}

int Tonelith::storedTabIndex() const
{
    // The current document's place among those stored; the first when it is not stored.
    const int currentIndex = documentTabs ? documentTabs->currentIndex() : -1;
    const DocumentPage *current = currentIndex >= 0 && currentIndex < documentPages.size()
                                      ? documentPages[currentIndex]
                                      : nullptr;
    int index = 0;
    for (DocumentPage *page : std::as_const(documentPages)) {
        if (page == current)
            return isListedFile(page->getFileName()) ? index : 0;
        if (isListedFile(page->getFileName()))
            ++index;
    }
    return 0;
}

void Tonelith::storeSettings()
{
    if (!documentPages.isEmpty())
        writeSettings(storedFileList(), storedTabIndex());
}

void Tonelith::updateInspector()
{
    if (m_closing)
        return;
    // One parse at a time: while one runs, a change waits for the next tick.
    if (curPage >= 0 && curPage < documentPages.size() && inspectorNeedsUpdate
        && m_outlineWatcher->isFinished()) {
        inspectorNeedsUpdate = false;
        requestTextSnapshot(true, false);
    }
    // A tick without a valid document re-arms, so the chain survives an empty moment.
    m_inspectorTimer->start(periodicTaskInterval);
}

void Tonelith::updateCurrentPageTask()
{
    if (m_closing)
        return;
    if (curPage >= 0 && curPage < documentPages.size() && m_udoWatcher.isFinished()) {
        DocumentPage *page = documentPages[curPage];
        // A library of opcodes is not scanned.
        if (!page->getFileName().toLower().endsWith(QLatin1String(".udo"))
            && page->takeUdoTextChange())
            requestTextSnapshot(false, true);
    }
    m_pageTaskTimer->start(periodicTaskInterval);
}

void Tonelith::requestTextSnapshot(bool outline, bool udos)
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    if (m_snapshot->isRunning() && m_snapshotPage == page
        && m_snapshotGeneration == m_textGeneration) {
        m_snapshotForOutline |= outline;
        m_snapshotForUdos |= udos;
        return;
    }
    if (m_snapshot->isRunning() && m_snapshotForUdos && m_snapshotPage)
        m_snapshotPage->markUdoTextChanged(); // its scan is dropped
    m_snapshotPage = page;
    m_snapshotGeneration = m_textGeneration;
    m_snapshotForOutline = outline;
    m_snapshotForUdos = udos;
    m_snapshotSplit = page->getView()->isSplitView();
    m_snapshot->start(page->getView()->basicTextDocument());
}

void Tonelith::onTextSnapshot(const QString &text)
{
    DocumentPage *page = m_snapshotPage;
    if (m_closing || !m_options || !page)
        return;
    if (m_snapshotGeneration != m_textGeneration) {
        // Taken for a document that is no longer the current one: its work waits for its turn.
        if (m_snapshotForUdos)
            page->markUdoTextChanged();
        return;
    }
    if (m_snapshotForOutline) {
        const bool python = page->getFileName().endsWith(QLatin1String(".py"));
        m_outlineGeneration = m_textGeneration;
        m_outlineWatcher->setFuture(QtConcurrent::run(&m_textWork, [text, python] {
            return python ? Inspector::pythonOutline(text) : Inspector::csoundOutline(text);
        }));
    }
    if (m_snapshotForUdos) {
        m_udoPage = page;
        m_udoGeneration = m_textGeneration;
        // The split view's copy is the orchestra alone; in the whole text a line feed (after
        // "<CsInstruments>") comes before its first line.
        const bool split = m_snapshotSplit;
        m_udoWatcher.setFuture(QtConcurrent::run(&m_textWork, [text, split] {
            return DocumentPage::udoNamesIn(split ? QLatin1Char('\n') + text : text);
        }));
    }
}

void Tonelith::onOutlineReady()
{
    // A parse made for a document that is no longer the current one is of no use.
    if (m_closing || !m_options || m_outlineGeneration != m_textGeneration)
        return;
    m_inspector->showOutline(m_outlineWatcher->result());
}

void Tonelith::onUdoNamesReady()
{
    if (m_closing || !m_options || !m_udoPage)
        return;
    if (m_udoGeneration != m_textGeneration) {
        m_udoPage->markUdoTextChanged(); // scanned again when it is current
        return;
    }
    // A large text is coloured again over several turns of the event loop.
    m_udoPage->setUdoNames(m_udoWatcher.result(), true);
}

void Tonelith::forceQuit(int status)
{
    m_forcedQuitStatus = status;
    if (!m_forcedQuit) {
        m_forcedQuit = true;
        // Nobody is there to answer: from now on no question waits for an answer.
        UserPrompt::setUnattended(true);
    }
    UserPrompt::closeWaiting();
    // The dialogs closed above return first, and the code that opened them goes on to its end.
    QTimer::singleShot(0, this, &Tonelith::finishForcedQuit);
}

void Tonelith::finishForcedQuit()
{
    if (m_options
        && (m_closing || QApplication::activeModalWidget() || QApplication::activePopupWidget())) {
        // A close under way (its own or the user's) or a dialog still open: once it is over.
        UserPrompt::closeWaiting();
        QTimer::singleShot(forcedQuitRetryInterval, this, &Tonelith::finishForcedQuit);
        return;
    }
    close();
    QCoreApplication::exit(m_forcedQuitStatus);
}

void Tonelith::closeEvent(QCloseEvent *event)
{
    if (!m_options) { // closed already: documents, docks and record are gone
        event->accept();
        return;
    }
    qCDebug(lcApp) << "";
    m_closing = true;
    QCoreApplication::processEvents();
    // Every document that needs it is saved first (or let go), so the session stored next
    // names the files they were saved as. On a forced quit nobody can say: what was not saved
    // stays unsaved, its recovery copy written now to be offered back at the next start, and a
    // warning says so.
    if (m_forcedQuit)
        m_recovery->keepAll();
    for (int index = 0; index < documentPages.size(); ++index) {
        if (m_forcedQuit) {
            // As confirmClose() would ask: a text only in an untitled run file is unsaved.
            const QString name = documentPages[index]->getFileName();
            const bool runFileOnly = PrivateTemp::isUntitledRunPath(name);
            if (documentPages[index]->isModified() || runFileOnly)
                qWarning().noquote()
                    << QStringLiteral("Tonelith: quitting without saving the changes to %1%2")
                           .arg(name.isEmpty() || runFileOnly ? QStringLiteral("untitled.csd")
                                                              : name,
                                m_recovery->isKept(documentPages[index])
                                    ? QStringLiteral("; they will be offered back at the next "
                                                     "start")
                                    : QString());
        } else if (!confirmClose(index)) {
            // The user kept a document: the window goes on, and so do its periodic tasks.
            event->ignore();
            m_closing = false;
            m_inspectorTimer->start(periodicTaskInterval);
            m_pageTaskTimer->start(periodicTaskInterval);
            return;
        }
    }
    // The window is not deleted at exit: a dot still drawing is stopped and its files go now,
    // and a graph text being made stops before the documents close (the program waits for its
    // workers as it ends).
    m_outsidePrograms->cancelCodeGraph();
    storeSettings();
    // Each tab closed below makes another current: the dock must not write its page now.
    csoundHtmlView->shutDown();
    m_actions->showWidgetsAct->setChecked(false);
    while (!documentPages.isEmpty()) {
        deleteTab(-1);
        changePage(curPage);
    }
    m_outsidePrograms->removeTempScriptFiles();
    // After a quit that asked, no copy is left; after one on a signal, every copy is.
    m_recovery->finish();
    closeLogFile();
    m_outsidePrograms->showUtilities(false);
    // The keyboard lets go of its held keys as it closes.
    if (virtualKeyboard)
        virtualKeyboard->close();
    if (tableEditor)
        tableEditor->close();
    delete helpPanel;
    helpPanel = nullptr;
    m_closing = true;
    widgetPanel->close();
    m_inspector->close();
    m_console->close();
    documentTabs->close();
    // The documents are gone; the record goes last (documents read it until they close).
    csoundHtmlView->setOptions(nullptr);
    delete m_options;
    m_options = nullptr;
    delete m_opcodeTree;
    m_opcodeTree = nullptr;
    // Other starts find no instance from now on, and the socket's entry goes.
    m_server->close();
    event->accept();
}

void Tonelith::logMessage(QString message)
{
    // Console text comes in pieces: the file takes whole lines, in UTF-8, cut as debug lines
    // are, so that a debug line written meanwhile never lands inside one.
    if (!logFile.isOpen())
        return;
    const QByteArray lines = m_logLines.take(message);
    if (!lines.isEmpty())
        AppLogging::writeToLogFile(&logFile, lines);
}

void Tonelith::statusBarMessage(QString message)
{
    statusBar()->showMessage(message.replace(QLatin1String("<br />"), QLatin1String(" ")));
}

void Tonelith::markInspectorUpdate()
{
    inspectorNeedsUpdate = true;
}

void Tonelith::documentWasModified()
{
    // Every tab shows its own document's state, the window's mark the shown one's.
    if (auto *page = qobject_cast<DocumentPage *>(sender()))
        showModifiedState(page);
    else
        documentWasModified(true);
}

void Tonelith::documentWasModified(bool status)
{
    setWindowModified(status);
    m_runControl->updateModifiedTabIcon(currentPage(), status);
}

void Tonelith::setCurrentAudioFile(QString fileName)
{
    currentAudioFile = fileName;
}
