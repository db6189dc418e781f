#pragma once

#include "app/colorschemewatcher.h"
#include "app/logwriter.h"
#include "app/outsideprograms.h"
#include "base/boundedlines.h"
#include "engine/configlists.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class ColorSchemeWatcher;
class CsoundEngine;
class CsoundHtmlView;
class DockConsole;
class DockHelp;
class DocumentPage;
class DocumentRecovery;
class DocumentView;
class FileEncoding;
class FileStamp;
class HandOverServer;
class Inspector;
class MainActions;
class MidiHandler;
class MidiLearnDialog;
class OpEntryParser;
class Options;
class QAction;
class QCloseEvent;
class QDockWidget;
class QIODevice;
class QLabel;
class QMenu;
class QPrinter;
class QSettings;
class QSignalMapper;
class QTabWidget;
class QTimer;
class QToolBar;
class Risset;
class RunControl;
class TextSnapshot;
class WidgetPanel;
struct InspectorOutline;

/// True for a file the program edits only as a copy: one inside `manualDir` (when given) or
/// inside a folder of the installed system, and one the user cannot write (or, when it does
/// not exist, cannot create).
bool isProtectedFile(const QString &fileName, const QString &manualDir);
/// The installed Csound manual's folder when it is there, else empty.
QString defaultManualDir();
/// The orchestra's companion score: `fileName` (ending ".orc") gets the suffix ".sco" (only the
/// suffix changes). When that file exists and can be read, `text` becomes the csd skeleton
/// around the orchestra and the score. Returns true when the two were joined.
bool fillCompanionSco(QString &fileName, QString &text);
/// The score's companion orchestra, the same way round. Returns true when joined.
bool fillCompanionOrc(QString &fileName, QString &text);
/// `fileName` with its last four characters (".orc" or ".sco") replaced by `suffix`.
QString replaceSuffix(const QString &fileName, const QString &suffix);

/// The program's main window: owns the settings record, the module tables, the opcode
/// catalogue, the MIDI ports, the docks, the action table (MainActions) and one document per
/// tab; opens, saves and runs the documents. GUI thread only.
class Tonelith : public QMainWindow
{
    Q_OBJECT
public:
    /// Open documents at most: one message dispatcher each runs on the global thread pool.
    static constexpr int maxDocuments = 32;
    /// A file larger than this is opened only when the user says so: reading it takes long
    /// and much memory, and the window does not answer meanwhile.
    static constexpr qint64 largeFileBytes = qint64(256) << 20;
    /// The largest file a document can hold: the editor counts its characters in an int.
    static constexpr qint64 maxFileBytes = std::numeric_limits<int>::max();
    /// The most file names a message lists one by one, the others counted ("and 5 more"):
    /// the message must fit on the screen, and on a terminal.
    static constexpr qsizetype maxNamesShown = 20;

    explicit Tonelith(QStringList fileNames);
    ~Tonelith() override;

    /// Removes a stale server entry and listens on the per-user single-instance name (until
    /// the window closes, which removes the entry when it is still the server's).
    bool startServer();
    /// The name the single-instance server listens on.
    QString serverName() const { return m_serverName; }
    /// Sets the name startServer() uses (tests run their own instances).
    void setServerName(QString name) { m_serverName = std::move(name); }

    /// The engine of the document at index (-1: the current one); null outside the tabs.
    [[nodiscard]] CsoundEngine *getEngine(int index);
    /// Index of the first document whose file is `fileName`'s: the same name, or the same file
    /// (device and inode) reached by another (a link, a linked folder, a hard link); -1 if none.
    int isOpen(QString fileName);
    /// Opens a file; returns its tab index, 0 for a PDF handed to the viewer, -1 when it is
    /// not opened: it cannot be read (what is not a regular file is said at once, without
    /// waiting for it), it is larger than maxFileBytes, or it is larger than largeFileBytes
    /// and the user said no.
    [[nodiscard]] int loadFile(QString fileName, bool runNow);
    int loadFile(QString fileName) { return loadFile(std::move(fileName), false); }
    /// Whether `fileName`, of `size` bytes, may be read into a document, as loadFile() decides:
    /// larger than maxFileBytes it is refused, larger than largeFileBytes read only when the
    /// user says so; false once the user has been told.
    [[nodiscard]] bool mayReadIntoDocument(const QString &fileName, qint64 size);
    /// Opens a document holding `text`, already read from `fileName` in `encoding` (the file
    /// as `stamp` says it was), as loadFile() does after reading; its tab index, -1 on failure.
    [[nodiscard]] int openReadText(QString fileName, QString text, const FileEncoding &encoding,
                                   bool runNow, const FileStamp &stamp);
    /// Sets Csound's environment (sound, analysis, include, raw-wave and plugin folders) from
    /// the settings.
    void setupEnvironment();
    /// The example collection's folder with `dir` appended: the settings' folder when it
    /// exists, else the program's own, else (when that is not installed) the examples folder
    /// of the Csound manual, else the program's own path even though it does not exist.
    QString getExamplePath(const QString &dir) const;
    /// The "examples" folder of the Csound manual the help shows (the settings' manual
    /// folder, else the installed one); empty when there is none.
    QString manualExamplesDir() const;
    /// The manual's examples folder while it stands in for the example collection (neither
    /// the settings' folder nor the program's own exists); empty otherwise.
    QString manualExamplesStandIn() const;
    /// Copies the quick reference of the interface language into the private temporary
    /// folder; its path (also kept for openQuickRef), empty on failure.
    QString createQuickRefPdf();
    /// (Re)opens the log file the settings name; closed when none is named, and when it is
    /// not a regular file of its own, is an open document's or is the settings file (said in
    /// the status bar).
    void openLogFile();
    /// Closes the log file when an open document is that file; true when it did (said in the
    /// status bar).
    bool closeLogFileOfDocument();
    /// The save dialog for `page` (its folder and name proposed): the name to write, a name
    /// typed without a suffix given the document's own; empty when cancelled or refused (the
    /// file of another open document).
    QString getSaveFileName(DocumentPage *page);
    /// True when no other tab than `page`'s (null: any tab) holds the file `fileName` names;
    /// else says that it is open in another tab and gives false.
    bool isFreeForDocument(const QString &fileName, const DocumentPage *page);
    /// Saves `page` under its name, or asks for one as Save does. Each of these saves the
    /// document it is given, whichever becomes current while one of its dialogs is open; false
    /// when nothing was written (cancelled, refused, failed, or the document was closed).
    [[nodiscard]] bool saveDocument(DocumentPage *page);
    /// Asks for a name and writes `page` to it, with or without its panel (Save As, Export).
    [[nodiscard]] bool saveDocumentAs(DocumentPage *page, bool saveWidgets);
    /// Writes `page` to `fileName`, with or without its panel; the document takes that name.
    [[nodiscard]] bool saveDocumentFile(DocumentPage *page, QString fileName, bool saveWidgets);
    /// Whether the file `fileName` may be handed to Csound or a utility, which open it on the
    /// GUI thread, to read (`written` false) or to write. False, once the user has been told
    /// what it is ("Cannot read file" / "Cannot write file", as a save says, in a box over
    /// `parent`, the window when null), when the name leads to a FIFO or a socket, whose
    /// opening may wait for good.
    [[nodiscard]] bool mayHandToCsound(const QString &fileName, bool written,
                                       QWidget *parent = nullptr);
    /// The tab of `page` shows its file name, and so does the window's title when the page
    /// is the document on view.
    void showFileName(DocumentPage *page);
    /// The companion chooser before a run of an orchestra, score, .udo or .inc document.
    void getCompanionFileName();
    [[nodiscard]] bool loadCompanionFile(const QString &fileName);
    void setCurrentFile(const QString &fileName);
    /// Creates a document in a new tab after the current one; false at the limit of 32.
    [[nodiscard]] bool makeNewPage(QString fileName, QString text);
    void setKeyboardShortcutsList();
    /// The About box's HTML: versions, the plugin manager's plugins, credits and links.
    QString aboutText() const;
    /// The selected text of section `section` of the document at `index` (-1: the current
    /// one); empty for an index outside the tabs.
    QString getSelectedText(int index, int section);
    /// The three bytes of a note message from the on-screen keyboard (`on` 1: note on, 0: note
    /// off); empty for a channel outside 1-16, `on` other than 0 or 1, or data outside 0-127.
    static std::vector<unsigned char> virtualNoteMessage(int on, int note, int channel,
                                                         int velocity);
    /// The three bytes of a control change; empty for values outside their ranges.
    static std::vector<unsigned char> virtualControlMessage(int channel, int cc, int value);
    // The scripting interface: the documents driven by index (-1: the current one). An index
    // outside the tabs changes nothing and gives the operation's empty value.
    /// Makes tab `index` current; its file name, null for an index outside the tabs (-1 too).
    QString setDocument(int index);
    /// The first document whose file name, or its part after the last "/", equals `name`
    /// (case-sensitive); an empty name gives the current index; -1 when none matches.
    int getDocument(QString name) const;
    QString getTheme() const;
    void setCsd(QString text, int index = -1);
    void setFullText(QString text, int index = -1);
    void setOrc(QString text, int index = -1);
    void setSco(QString text, int index = -1);
    void setWidgetsText(QString text, int index = -1);
    void setPresetsText(QString text, int index = -1);
    void setOptionsText(QString text, int index = -1);
    QString getCsd(int index = -1);
    QString getFullText(int index = -1);
    QString getOrc(int index = -1);
    QString getSco(int index = -1);
    QString getWidgetsText(int index = -1);
    QString getSelectedWidgetsText(int index = -1);
    QString getPresetsText(int index = -1);
    QString getOptionsText(int index = -1);
    QString getFileName(int index = -1);
    QString getFilePath(int index = -1);
    /// Every panel of the document takes the value.
    void setChannelValue(QString channel, double value, int index = -1);
    double getChannelValue(QString channel, int index = -1);
    void setChannelString(QString channel, QString value, int index = -1);
    /// "" (not null) for an index outside the tabs.
    QString getChannelString(QString channel, int index = -1);
    void setWidgetProperty(QString widgetId, QString property, QVariant value, int index = -1);
    QVariant getWidgetProperty(QString widgetId, QString property, int index = -1);
    QStringList listWidgetProperties(QString widgetId, int index = -1);
    QStringList getWidgetUuids(int index = -1);
    bool destroyWidget(QString widgetId, int index = -1);
    void loadPreset(int preset, int index = -1);
    /// Each creates one widget in the document's first panel and returns its uuid.
    QString createNewLabel(int x, int y, QString channel = QString(), int index = -1);
    QString createNewDisplay(int x, int y, QString channel = QString(), int index = -1);
    QString createNewScrollNumber(int x, int y, QString channel = QString(), int index = -1);
    QString createNewLineEdit(int x, int y, QString channel = QString(), int index = -1);
    QString createNewSpinBox(int x, int y, QString channel = QString(), int index = -1);
    QString createNewSlider(int x, int y, QString channel = QString(), int index = -1);
    QString createNewButton(int x, int y, QString channel = QString(), int index = -1);
    QString createNewKnob(int x, int y, QString channel = QString(), int index = -1);
    QString createNewCheckBox(int x, int y, QString channel = QString(), int index = -1);
    QString createNewMenu(int x, int y, QString channel = QString(), int index = -1);
    QString createNewMeter(int x, int y, QString channel = QString(), int index = -1);
    QString createNewConsole(int x, int y, QString channel = QString(), int index = -1);
    QString createNewGraph(int x, int y, QString channel = QString(), int index = -1);
    QString createNewScope(int x, int y, QString channel = QString(), int index = -1);
    /// The view occupying the screen: "mainwindow", "editor", "html", "help", "widgets", or
    /// empty when no full-screen mode is active.
    QString fullScreenComponent() const { return m_fullScreenComponent; }

    // What the classes the window hands work to, and the tests, may read of it.
    /// The settings record the window and its documents work with.
    Options *options() const { return m_options; }
    /// The open documents in tab order.
    const QList<DocumentPage *> &documents() const { return documentPages; }
    /// The tab widget holding one tab per document.
    QTabWidget *tabs() const { return documentTabs; }
    /// The current document's index; -1 when there is none.
    int currentIndex() const { return curPage; }
    /// The current document; null when there is none.
    DocumentPage *currentPage() const;
    /// The console dock.
    DockConsole *console() const { return m_console; }
    /// The external programs, the utilities, the code graph and the wizard.
    OutsidePrograms *outsidePrograms() const { return m_outsidePrograms; }
    /// Makes `index` the document the window's operations act on; the tab shown stays.
    void setCurrentIndex(int index) { curPage = index; }
    /// Runs, stops, records and renders the documents.
    RunControl *runControl() const { return m_runControl; }
    /// The recovery copies of the documents not saved, and their offer at the start.
    DocumentRecovery *recovery() const { return m_recovery; }
    /// Where the Open, Save and Render dialogs start (ending in '/'): the current document's
    /// folder, else `lastChosen` (the last folder the user chose), else the home folder.
    QString dialogStartDir(const QString &lastChosen) const;
    /// The same with the folder of `page` in place of the current document's.
    QString dialogStartDir(const QString &lastChosen, const DocumentPage *page) const;
    /// The help dock.
    DockHelp *helpDock() const { return helpPanel; }
    /// The widget dock.
    WidgetPanel *widgetDock() const { return widgetPanel; }
    /// The inspector dock.
    Inspector *inspector() const { return m_inspector; }
    /// The code pad's dock.
    QDockWidget *codePadDock() const { return m_scratchPad; }
    /// The HTML view's dock.
    CsoundHtmlView *htmlView() const { return csoundHtmlView; }
    /// The module and format tables the settings record reads.
    ConfigLists *configLists() { return &configlists; }
    /// The opcode catalogue.
    OpEntryParser *opcodeTree() const { return m_opcodeTree; }
    /// Risset, the plugin manager.
    Risset *risset() const { return m_risset; }
    /// The program's MIDI ports.
    MidiHandler *midiHandler() const { return m_midiHandler; }
    /// Replaces the MIDI ports the settings apply to; the caller keeps the old handler (tests
    /// put one with their own backend here).
    void setMidiHandler(MidiHandler *handler) { m_midiHandler = handler; }
    /// The icon of a modified document's tab.
    QIcon modifiedIcon() const { return modIcon; }
    /// The rendered or recorded sound file the last render or recording named.
    QString currentAudioFileName() const { return currentAudioFile; }
    /// The recent files, newest first (at most 20); the setter is for tests that start from a
    /// known list.
    QStringList recentFileNames() const { return recentFiles; }
    void setRecentFileNames(const QStringList &fileNames) { recentFiles = fileNames; }
    /// The last folder the Open and Save dialogs chose, empty when none; the setter is for
    /// tests that start from a known folder.
    QString lastUsedDirectory() const { return lastUsedDir; }
    void setLastUsedDirectory(const QString &dir) { lastUsedDir = dir; }
    /// The folder the render dialog chose last, empty when none.
    QString lastFileDirectory() const { return lastFileDir; }
    void setLastFileDirectory(const QString &dir) { lastFileDir = dir; }
    /// The documents the settings name to reopen, and the tab that was current among them.
    QStringList lastSessionFiles() const { return lastFiles; }
    int lastSessionTabIndex() const { return lastTabIndex; }
    /// The log file the settings name; closed when none is open (tests point it at a file).
    LogWriter *logDevice() { return &logFile; }
    /// Replaces the print dialog (tests put in their own; true: print on the printer it set up).
    void setPrintDialog(std::function<bool(QPrinter *)> dialog) { printDialog = std::move(dialog); }
    /// True after "Reset Preferences": every store of this run writes a reset store.
    bool isResetPending() const { return m_resetPrefs; }
    /// True while the window closes (false again when the user keeps a document).
    bool isClosing() const { return m_closing; }
    /// Ends the program without asking anything, nobody being there to answer (a signal from
    /// outside): open menus and dialogs are closed, and once they have returned the window
    /// closes as when the user closes it, without a question: every performance stops (render
    /// and recording files are closed whole), the HTML dock's page files and the terminal
    /// runs' files are removed and the settings are written. Changes not saved stay unsaved (a
    /// warning names each such document). The event loop then ends with `status`.
    void forceQuit(int status);
    /// True once forceQuit() has been called.
    bool isForcedQuit() const { return m_forcedQuit; }
    /// True while the window works with a dark palette.
    bool isDarkMode() const { return darkMode; }
    /// Sets the dark flag alone, without applying colours (tests start from a known flag).
    void setDarkMode(bool dark) { darkMode = dark; }
    /// The on-screen keyboard's window while it is open, else null.
    QWidget *virtualKeyboardWindow() const { return virtualKeyboard; }
    /// The table editor's window while it is open, else null.
    QWidget *tableEditorWindow() const { return tableEditor; }
    /// The action table: every action, menu and tool bar of the window.
    MainActions *mainActions() const { return m_actions; }
    /// The widget that has the keyboard; while another window is active, the one of this
    /// window (or of its floating docks) that takes it when this window is active again. Null
    /// when none.
    QWidget *keyboardWidget() const { return keyboardPlace().widget; }
    /// Whether the user sees `widget`: it is shown, and every dock holding it is in front, as
    /// its last visibilityChanged() said (a dock behind another of its tab group stays visible
    /// to Qt).
    bool isOnScreen(const QWidget *widget) const;
public slots:
    /// Gives every listed action its built-in key, then stores the settings (with a page open).
    void setDefaultKeyboardShortcuts();

public:
    /// Writes the whole settings store (a reset store after "Reset Preferences"): the record,
    /// the window's state, the shortcuts, and `openFiles` / `lastTabIndex` as the documents
    /// to reopen. When the store cannot be written (its file is a folder, or cannot be
    /// written), says so once: on the terminal and in a warning box.
    void writeSettings(QStringList openFiles, int lastTabIndex);
    /// Fills the record and the window from the store; absent keys take their defaults.
    void readSettings();
    /// Empties the settings store.
    void clearSettings();
    /// The shortcut of every listed action by its text without "&", in portable text.
    QHash<QString, QVariant> shortcutHash() const;
    /// The Qt Quick export's proposed name: the document's base name with ".qml" beside it.
    QString qmlExportName(const QString &fileName) const;
    /// The File Information text of a document.
    static QString fileInformation(DocumentPage *page);
    /// The file-name part of a path.
    static QString strippedName(const QString &fullFileName);
    /// The documents to reopen at the next start: the open files in tab order while
    /// `rememberfile` is on (untitled documents' run files, resources and names that are no
    /// UTF-8 left out: isListedFile()), else none.
    QStringList storedFileList() const;
    /// The current document's index in storedFileList() (0 when it is not listed).
    int storedTabIndex() const;
    void applySettings();
    /// Pushes the page settings of the record into `page`, its colours last.
    void setCurrentOptionsForPage(DocumentPage *page);
    /// Pushes the editor settings of the record (font, tabs, wrapping, line numbers,
    /// completion, variable colours) into an editor view: a document's or the code pad's.
    void applyEditorOptions(DocumentView *view);
    /// Gives `page` the highlighting theme, the console colours (text and background ordered
    /// by lightness for the dark or light palette) and, unless its document sets one, the
    /// theme's panel background. A null page does nothing.
    void applyThemeToPage(DocumentPage *page);
    /// The application palette of the dark or the light colour mode.
    static QPalette makeAppPalette(bool dark);
    /// The action's icon from the current icon set (":/themes/<theme>/<fileName>"); a null
    /// action is skipped.
    void setThemeIcon(QAction *action, const QString &fileName);
    /// The run switches as page flags: no buffer 1, no Python 2, no messages 4, no events 8.
    int pageFlags() const;
    void sendEvent(int index, QString line, double delay);

    /// Help for an opcode of a Risset plugin: a plugin not installed is pointed out; a missing
    /// page offers to have Risset build the documentation, and the lookup runs again after it.
    void helpForPluginOpcode(const QString &opcode, bool external);
    /// The end of Risset's documentation build for `opcode` (exit code, -1 when it crashed).
    void onPluginDocumentation(int exitCode, const QString &opcode, bool external);
    /// True when `flag` (a match of the help lookup's flag pattern) is a known command-line
    /// flag, also one listed with a final "=" or ":".
    bool isFlagEntry(const QString &flag) const;

private:
    // Documents and state: the window's own; its parts and the tests reach them through the
    // accessors above.
    int m_csoundInitStatus = 0; // csoundInitialize() before the module tables make an instance
    ConfigLists configlists;
    QList<DocumentPage *> documentPages;
    LogWriter logFile;
    BoundedLines m_logLines; // the console text on its way to logFile
    QStringList recentFiles;
    QStringList lastFiles;
    int lastTabIndex = 0;
    QString lastUsedDir;
    QString lastFileDir;
    QIcon modIcon;
    QString currentAudioFile;
    /// The print dialog; tests put in their own (true: print on the printer it set up).
    std::function<bool(QPrinter *)> printDialog;
    QString quickRefFileName; // the extracted quick reference, empty until first use
    QString initialDir;
    QStringList csoundFlagNames;
    bool m_resetPrefs = false;
    bool m_settingsUnsavedSaid = false; // the settings could not be written, and that was said
    int m_configureTab = -1; // tab of the last closed preferences dialog; -1: its own choice
    bool inspectorNeedsUpdate = false;
    bool m_closing = false;
    bool m_forcedQuit = false;  // forceQuit() was called: nothing is asked any more
    int m_forcedQuitStatus = 0; // the event loop's result after a forced quit
    // While the window opens its documents, the tabs made current in turn are not seen: only
    // the one current at the end shows its page.
    bool m_htmlViewHeld = true;
    QPointer<QWidget> virtualKeyboard; // the on-screen keyboard's window while it is open
    QPointer<QWidget> tableEditor;     // the table editor's window while it is open
    /// A key of the on-screen keyboard held down: the note it began and the performance that
    /// got it, the page and the number of its engine's instance then.
    struct HeldKeyboardNote
    {
        int channel = 0;
        int note = 0;
        QPointer<DocumentPage> page;
        quint64 instance = 0;
    };
    QList<HeldKeyboardNote> m_heldKeyboardNotes;
    /// Forgets the held notes whose performance has ended (its page closed, its instance gone
    /// or replaced by a later run's): their note-offs have nothing left to end.
    void forgetEndedKeyboardNotes();

    int curPage = -1;
    Options *m_options = nullptr;
    bool darkMode = false;                       // the window works with a dark palette
    ColorSchemeWatcher *m_colorScheme = nullptr; // the desktop's light or dark scheme
    DockHelp *helpPanel = nullptr;
    WidgetPanel *widgetPanel = nullptr;
    DockConsole *m_console = nullptr;
    Inspector *m_inspector = nullptr;
    QDockWidget *m_scratchPad = nullptr;
    HandOverServer *m_server = nullptr; // other starts of the program hand their files to it
    CsoundHtmlView *csoundHtmlView = nullptr;
    QSignalMapper *panelMapper = nullptr;
    MidiHandler *m_midiHandler = nullptr;
    MidiLearnDialog *m_midiLearn = nullptr;
    QTabWidget *documentTabs = nullptr;
    Risset *m_risset = nullptr;
    OpEntryParser *m_opcodeTree = nullptr;
    QLabel *lineColumnLabel = nullptr;

public slots:
    // Desktop requests.
    void loadFileFromSystem(QString fileName);
    /// Opens files the desktop handed over together (autoplay as the settings say), as the
    /// command line's: those beyond the document limit are named in one message. Nothing
    /// while the window closes.
    void loadFilesFromSystem(const QStringList &fileNames);

    // Files.
    void newFile();
    void open();
    void reload();
    void openFromAction();
    void openFromAction(QString fileName);
    // The current document's saves (the menus' entries); the saveDocument() family saves
    // the document it is given.
    bool save();
    bool saveAs();
    bool saveNoWidgets();
    bool saveFile(QString fileName, bool saveWidgets = true);
    bool join(bool ask = true);
    void duplicate();
    void openTemplate();
    void openExample();
    /// Copies `templateFile` to a name the user chooses and opens the copy.
    void openTemplateFile(const QString &templateFile);
    void openExamplesFolder();
    /// Opens the quick reference (extracted on first use) in the PDF viewer.
    void openQuickRef();
    /// Opens a PDF file in the viewer of the settings, else the desktop's.
    void openPdfFile(QString name);
    void openManualExample(QString fileName);

    // Tabs and docks.
    /// Shows the document at `index`. The keyboard goes to its editor, unless it was in a dock
    /// or on the tab bar: there it stays (in the console and widget docks it goes to the new
    /// document's console and panel).
    void changePage(int index);
    bool closeTab(bool forced = false, int index = -1);
    void deleteTab(int index = -1);
    void tabMoved(int first, int second);
    void pageLeft();
    void pageRight();
    void focusToTab(int index);
    void updateHtmlView();
    void setWidgetTooltipsVisible(bool visible);
    /// Hides the console dock when it is visible, else the help dock (one dock per call).
    void closeExtraPanels();
    void disableInternalRtMidi();
    /// Tells the user that a shortcut is ambiguous and how to restore the defaults.
    void ambiguosShortcut();
    void connectActions();
    void fillFileMenu();
    void fillFavoriteMenu();
    /// Adds the Csound and Python files and sub-folders of dir to menu, recursing to the menu
    /// depth setting.
    void fillFavoriteSubMenu(QDir dir, QMenu *menu, int depth);
    /// Makes the Examples menu in the menu bar at its first call, fills it again at each later
    /// one: the examples folder's entries, the built-in examples, "Open Examples Folder".
    void fillExampleMenu();
    /// Adds the examples (".csd", ".pdf", ".html") and sub-folders of dir to menu, recursing
    /// to the menu depth setting; "SourceMaterials" folders are left out.
    void fillExampleSubmenu(QDir dir, QMenu *menu, int depth);
    /// The examples of one flat folder of many, the Csound manual's, which stands in for the
    /// program's own collection: its sub-folders as fillExampleSubmenu() adds them, then its
    /// examples, each reachable within the per-folder limit: one submenu per first letter once
    /// they are more than the limit (a letter with more has several, "S", "S (2)", ...).
    void fillFlatExampleMenu(QDir dir, QMenu *menu);
    /// Adds the Python scripts and sub-folders of dir to menu (no menu offers it yet).
    void fillEditScriptsSubMenu(QDir dir, QMenu *menu, int depth);
    void setToolbarIconSize(int size);

    // Run control.
    void play(bool realtime = true, int index = -1);
    void pause();
    void pause(int index);
    void stop();
    void stop(int index);
    void stopAll();
    void stopAllOthers();
    void record(bool on);
    /// Starts (running the page first when it is idle) or stops recording the indexed
    /// document (-1: the current one).
    void record(bool on, int index);
    void render();
    void runInTerm(bool realtime = true) { m_outsidePrograms->runInTerm(realtime); }
    void evaluate(QString code = QString());
    void evaluateSection();
    void evaluateString(QString evalCode);
    void evaluateCsound(QString code = QString());
    void sendEvent(QString eventLine, double delay = 0);
    void setScratchPadMode(bool csdMode);
    void setWidgetEditMode(bool active);
    void testAudioSetup();
    void checkSyntaxMenuAction();
    void runScriptFromAction();
    /// Runs the Python script `fileName` with the configured interpreter in a terminal.
    void runScript(QString fileName) { m_outsidePrograms->runScript(std::move(fileName)); }
    /// Opens a fresh utilities dialog (`show`) or closes the open one.
    void showUtilities(bool show) { m_outsidePrograms->showUtilities(show); }
    /// Starts drawing the current document's orchestra with `dot`, shown in a new graph
    /// window when it is ready; a drawing still running is cancelled.
    void createCodeGraph() { m_outsidePrograms->createCodeGraph(); }
    /// Builds a standalone application from the current, saved .csd through the wizard.
    void createApp() { m_outsidePrograms->createApp(); }
    /// Opens a fresh virtual keyboard window (`show`) or closes the open one.
    void showVirtualKeyboard(bool show);
    /// Opens a fresh table editor (on a selected GEN 7 ftgen line) or closes the open one.
    void showTableEditor(bool show);
    void openExternalEditor() { m_outsidePrograms->openExternalEditor(); }
    void openExternalPlayer() { m_outsidePrograms->openExternalPlayer(); }
    void openFLOSSManual() { m_outsidePrograms->openFLOSSManual(); }
    void openOnlineDocumentation() { m_outsidePrograms->openOnlineDocumentation(); }
    void showManualOnline() { m_outsidePrograms->showManualOnline(); }
    void reportBug() { m_outsidePrograms->reportBug(); }
    void reportCsoundBug() { m_outsidePrograms->reportCsoundBug(); }
    void donate() { m_outsidePrograms->donate(); }
    void downloadManual() { m_outsidePrograms->downloadManual(); }
    void breakpointReached();
    void markStopped();
    /// Unchecks "Run Csound".
    void perfEnded();

    // Window.
    void storeSettings();
    void resetPreferences();
    /// Runs the shortcut editor over the listed actions; stores what it changed.
    void openShortcutDialog();
    void updateInspector();
    void updateCurrentPageTask();
    /// Adds console text (Csound's messages, the run line) to the log file when one is open:
    /// each line once it has ended, in UTF-8, no longer than a debug line. GUI thread.
    void logMessage(QString message);
    void statusBarMessage(QString message);
    void markInspectorUpdate();
    /// A page reports its modified state: the modified icon on its tab shows it (unless the
    /// page runs), and the window's modified flag shows the state of the document on view.
    /// Without a page as sender: documentWasModified(true).
    void documentWasModified();
    /// Sets or clears the window's modified flag and the current tab's modified icon (unless
    /// its document runs).
    void documentWasModified(bool status);
    void setLineAndColumn(int line, int column);
    /// The status bar's syntax line for the shown document's cursor: shows `syntax`, or,
    /// when empty, takes away a syntax line still shown (another message stays).
    void showOpcodeSyntax(QString syntax);
    void setCurrentAudioFile(QString fileName);
    /// Help for the cursor position: the line's first flag when it is a known one, else the
    /// word under the cursor.
    void setHelpEntry();
    /// Shows the manual page of `word` in the help dock (`external`: in the browser); a word
    /// without a page shows nothing.
    void helpForEntry(QString word, bool external = false);
    /// Shows `file` at `anchor` in the help dock, or the file alone in the browser.
    void openHtmlHelp(QString file, QString anchor, bool external);
    void openExternalBrowser(QUrl url) { m_outsidePrograms->openExternalBrowser(std::move(url)); }
    /// Shows the About box (modal) until it is closed.
    void about();
    void setEditorFocus();
    void showMidiLearn();
    void increaseFontSize();
    void decreaseFontSize();
    /// Zooms by `change` points what has the focus: the help page, else the current page's
    /// console, else every editor and the code pad (editor and console sizes stay at 4 or more).
    void changeFontSize(int change);
    /// A note from the on-screen keyboard; invalid values send nothing. A note-on goes to the
    /// current page, a note-off to the performance that got its note-on, whatever page is
    /// current now (nothing when that performance has ended or its page has closed).
    void virtualMidiIn(QVariant on, QVariant note, QVariant channel, QVariant velocity);
    /// A control change from the on-screen keyboard: to the performances whose notes its keys
    /// hold down, or, while none is held, to the current page.
    void virtualCCIn(int channel, int cc, int value);
    /// The keyboard's window `window` has closed or is being deleted: its action is unchecked,
    /// unless another keyboard window has opened since (a null `window`: while none is open).
    void virtualKeyboardActOff(QObject *window = nullptr);
    /// The table editor's window has closed or is being deleted, the same way.
    void tableEditorActOff(QObject *window = nullptr);
    /// Inserts the table editor's line and a line feed at the current page's cursor.
    void handleTableSyntax(QString syntax);
    void showNoPythonQtWarning();
    /// Nothing yet: the debugger dock has no engine side.
    void showDebugger(bool show);
    /// Ends the active full-screen mode by unchecking its action.
    void checkFullScreen();
    void showOrc(bool show);
    void showScore(bool show);
    void showOptions(bool show);
    void showFileB(bool show);
    void showOther(bool show);
    void showOtherCsd(bool show);
    void showWidgetEdit(bool show);
    void toggleLineArea();
    void toggleParameterMode();
    void autocomplete();
    void gotoLineDialog();
    /// Gives the current page the user-defined opcode names the inspector found.
    void setParsedUDOs();
    void splitView(bool split);
    void showHtml5Gui(bool show);
    void setFullScreen(bool full);
    void setEditorFullScreen(bool full);
    void setHtmlFullScreen(bool full);
    void setHelpFullScreen(bool full);
    void setWidgetsFullScreen(bool full);
    void configure();
    /// Applies the stored colour theme mode: palette (ours for a fixed mode, the desktop's
    /// captured at start for "auto" and an empty mode), icon set, highlighting theme, action
    /// and tab icons, page colours. `themeMode` is the mode a fixed stored mode is shown as;
    /// in mode "auto", "dark" or "light" names the desktop's scheme (anything else: the
    /// scheme the desktop reports now).
    void setColors(QString themeMode);
    /// The desktop changed its scheme: the dark flag follows, and in mode "auto" the colours.
    void applyThemeFromSystem(ColorScheme scheme);
    /// Handler of the desktop's scheme changes: logs the scheme and applies it.
    void onColorSchemeChanged(ColorScheme scheme);

    // Edit commands that forward to the current document.
    void info();
    void print();
    void updateCabbageText();
    void saveWidgetsToQml();
    void insertMidiControlInstrument();
    /// Inserts text at the cursor of the document at index (-1: the current one); only the
    /// main text (section -1) takes it.
    void insertText(QString text, int index = -1, int section = -1);
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void findReplace();
    void findString();

private:
    /// Risset has answered: its plugin opcodes join the catalogue and the open editors.
    void onRissetProbed();
    /// Follows `dock`'s visibilityChanged() from now on: whether it is in front (isOnScreen),
    /// and onDockVisibilityChanged.
    void watchDock(QDockWidget *dock);
    /// `dock` comes in front (`visible`) or leaves the screen (hidden, or behind another dock
    /// of its tab group, where it stays visible to Qt): a keyboard in it would type into what
    /// the user does not see, so it goes to the shown document's editor.
    void onDockVisibilityChanged(QDockWidget *dock, bool visible);
    /// A full-screen view has come: the window of `shown` becomes the active one and `target`
    /// (null: nothing of it) takes the keyboard, which the view's end gives back.
    void keyboardIntoView(QWidget *shown, QWidget *target);
    /// A full-screen view has ended: the keyboard goes back to where it was as it came, when
    /// the user sees that, else to the shown document's editor; its window becomes the active
    /// one when `programActive` (the program was active as the view ended).
    void keyboardOutOfView(bool programActive);
    /// Escape in a menu of the menu bar: the menu closes and the keyboard goes back to where
    /// it was, not to the menu bar.
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// Builds the action table and connects it.
    void createActions();
    /// Connects the action table to the window's slots and the docks.
    void connectMainActions();
    /// What a folder menu lists: file filters, the most entries read per folder, the slot of
    /// its entries, folders left out, and whether FLOSS folders lead with the manual.
    struct FolderMenuKind
    {
        QStringList filters;
        int limit;
        void (Tonelith::*slot)();
        QStringList skipped;
        bool flossEntry;
    };
    /// One folder level of the example, favourite and script menus: sub-menus first, then
    /// files (without `withFiles`, none at this level), in case-sensitive name order; nothing
    /// below the menu depth setting.
    void fillFolderMenu(const QDir &dir, QMenu *menu, int depth, const FolderMenuKind &kind,
                        bool withFiles = true);
    /// The Examples menu's kind: its filters, its per-folder limit, its slot.
    static const FolderMenuKind &exampleMenuKind();
    /// Empties a menu fillFolderMenu() filled: its entries, and the sub-menus of its folders.
    static void clearFolderMenu(QMenu *menu);
    void showNewFormatWarning();
    /// Ends the console line the log file still waits for, then closes the file (GUI thread).
    void closeLogFile();
    /// Closes the log file without another line when it is `path`'s file: true when it did.
    bool closeLogFileIfItIs(const QString &path);
    /// The status tips of "Run Csound" and "Render to file" name the run mode the settings give.
    void setRunModeTips();
    /// The stored theme mode, "auto" when empty.
    QString themeModeSetting() const;
    /// Opens the document file `fileName` for loadFile() into `file`, as loadFile() says;
    /// false, once the user has been told why, when it is not opened.
    [[nodiscard]] bool openDocumentFile(const QString &fileName, QFile *file);
    /// Writes a regular file (writeRegularFile()); a failure shows "Cannot write file" and
    /// gives false.
    bool writeFileOrWarn(const QString &fileName, const QByteArray &bytes);
    /// Whether `page` may be written to `fileName`. False, once the user has been told why,
    /// when the name leads to no regular file (a folder, a FIFO, a device, a socket, a link to
    /// one) or to a read-only one. Asks, when it is the page's own file, if another program
    /// changed it since the page read or wrote it, or made the name a link to another file (the
    /// question names it): false when the user keeps that file.
    bool mayWriteOver(const DocumentPage *page, const QString &fileName);
    /// After a write of the store: the first time it failed, says so on the terminal and in a
    /// warning box.
    void sayIfSettingsUnsaved(const QSettings &settings);
    void createStatusBar();
    void createToolBars();
    void createMenus();
    void closeEvent(QCloseEvent *event) override;
    /// The forced quit's close, once no dialog and no other close is under way.
    void finishForcedQuit();
    /// Opens the files second starts handed over, in order, once no dialog is open: a dialog
    /// serves the document that was current when it opened. Never called from a socket's slot.
    void openHandedOverFiles();
    /// What becomes of the files of a second start's message (HandOverServer::Taker): those
    /// with room are kept for openHandedOverFiles(), and the others returned; nothing when the
    /// window takes none (it is closing). An empty path names no file and is not taken.
    std::optional<QStringList> takeHandedOverFiles(const QStringList &files);
    /// The files of `files` that would need a document beyond the most the window holds,
    /// once those of `before` are open, in order (a PDF goes to the viewer, a file open
    /// already shows its tab, a file named twice is opened once, one that is not a file gives
    /// its own message).
    QStringList beyondDocumentLimit(const QStringList &files, const QStringList &before = {});
    /// Opens `files` in order, those beyond the document limit left out and named in one
    /// message (each file that cannot be opened gives its own).
    void openFiles(const QStringList &files, bool runNow);
    /// The one message naming the files not opened for the document limit.
    void sayNotOpened(const QStringList &files);
    /// The document a script names by index (-1: the current one); null outside the tabs.
    DocumentPage *scriptPage(int index) const;
    /// Calls an operation of the current document (none without a current document).
    void callOnPage(void (DocumentPage::*member)());
    /// The code pad's editor view while it has the keyboard; null otherwise. The edit
    /// commands and evaluation act on it then.
    DocumentView *codePadWithKeyboard() const;
    /// The widget-dock rectangle stored into a document (left and top -1 while docked).
    QRect widgetDockGeometryForPage() const;
    /// Puts `fileName` first in the recent list unless it is listed already (at most 20 names).
    void addRecentFile(const QString &fileName);
    /// True for a file name worth remembering (recent files, the session list, the last
    /// folder): not empty, not a resource (":/"), not an untitled document's run file.
    static bool isRememberedFile(const QString &fileName);
    /// True for a remembered file the recent files and the session list keep in the settings
    /// file: one whose name is UTF-8 (the settings file would give another name back for one
    /// that is not, naming no file).
    static bool isListedFile(const QString &fileName);
    /// Asks whether the document at `index` is to be saved when it is modified or exists only
    /// in its run file, and saves it on Yes. False when the user cancelled or the save failed.
    [[nodiscard]] bool confirmClose(int index);
    /// The tab of `page` (none: no tab) shows the modified icon exactly when the page is
    /// modified (a run's icon wins while it runs), and the window's modified flag shows the
    /// state of the document on view, the one the tab widget shows.
    void showModifiedState(DocumentPage *page);
    /// Where the keyboard is as a change of the document shown finds it: the widget that has
    /// it (while another window is active, the one this window gives it to when it is active
    /// again), and the dock of this window that holds that widget. A panel that holds it only
    /// because its document's run lent it the keyboard counts as no dock: the user put the
    /// keyboard in the document.
    struct KeyboardPlace
    {
        QPointer<QWidget> widget;
        QDockWidget *dock = nullptr;
    };
    KeyboardPlace keyboardPlace() const;
    /// After `page` has become the document shown: the keyboard stays in the dock that had it
    /// (the console and widget docks' keyboard goes to the page's console and panel) or on
    /// the tab bar, else the page's editor takes it, unless the page's view has it already.
    void giveKeyboard(const KeyboardPlace &place, DocumentPage *page);
    /// Keeps the keyboard's place from its construction to its end (the outermost one counts):
    /// closing a tab hides and deletes widgets, which moves the keyboard along the focus
    /// chain; the documents shown meanwhile take the place it had before.
    class KeyboardHold
    {
    public:
        explicit KeyboardHold(Tonelith *window)
            : m_window(window)
            , m_outer(!window->m_heldKeyboard)
        {
            if (m_outer)
                window->m_heldKeyboard = window->keyboardPlace();
        }
        ~KeyboardHold()
        {
            if (m_outer)
                m_window->m_heldKeyboard.reset();
        }
        KeyboardHold(const KeyboardHold &) = delete;
        KeyboardHold &operator=(const KeyboardHold &) = delete;

    private:
        Tonelith *m_window;
        bool m_outer;
    };
    std::optional<KeyboardPlace> m_heldKeyboard; // set while a KeyboardHold lasts
    /// A document that opens takes the keyboard, wherever it was: the place a KeyboardHold
    /// around the opening gives back becomes the document's.
    void keyboardToOpenedDocument();
    QHash<const QDockWidget *, bool> m_dockInSight; // the last visibilityChanged() of each dock
    QPointer<QWidget> m_keyboardBeforeView;         // as a full-screen view came
    /// The widget, help and inspector docks that floated visibly and were hidden so that they
    /// do not cover a file dialog.
    struct FloatingDocks
    {
        bool widgets = false;
        bool help = false;
        bool inspector = false;
    };
    FloatingDocks hideFloatingDocks();
    /// Shows the help and inspector docks hidden before, and the widget dock when widgetsToo.
    void showFloatingDocks(const FloatingDocks &hidden, bool widgetsToo);
    /// Enters (`full`) or leaves a full-screen mode in which `dock` floats maximised alone;
    /// leaving restores the saved layout and docks it again when `redock`.
    void setDockFullScreen(QDockWidget *dock, bool full, const QString &component, bool redock);
    /// Calls a section operation of the current document (none without a current document).
    void callOnPage(void (DocumentPage::*member)(bool), bool show);

    OutsidePrograms *m_outsidePrograms = nullptr; // made first: the slots forward to it
    DocumentRecovery *m_recovery = nullptr;       // before the first document
    MainActions *m_actions = nullptr;             // the action table, a child of the window
    QString m_serverName;
    QStringList m_handedOverFiles;     // taken from second starts, not opened yet
    QStringList m_handOverNotOpened;   // not taken for the document limit, not said yet
    bool m_openingHandedOver = false;  // openHandedOverFiles() is at work
    bool m_handOverWaits = false;      // the handed-over files wait for a dialog
    QTimer *m_handOverTimer = nullptr; // opens them from the event loop, once no dialog is open
    QString m_shownSyntax;             // the syntax line last put into the status bar
    QByteArray m_savedLayout; // saveState(0) from before the last dock-based full-screen mode
    QString m_fullScreenComponent;
    QTimer *m_inspectorTimer = nullptr;
    QTimer *m_pageTaskTimer = nullptr;
    // The periodic work on the current document's text: a snapshot taken on the GUI thread
    // is parsed on m_textWork's one thread and the result handed back. m_textGeneration
    // changes with the current document; a result made for an earlier one is dropped.
    /// Asks for a snapshot of the current document's text for its outline and/or its
    /// opcode names; one under way for the same document serves both.
    void requestTextSnapshot(bool outline, bool udos);
    void onTextSnapshot(const QString &text);
    void onOutlineReady();
    void onUdoNamesReady();
    TextSnapshot *m_snapshot = nullptr;
    QPointer<DocumentPage> m_snapshotPage;
    quint64 m_snapshotGeneration = 0;
    bool m_snapshotForOutline = false;
    bool m_snapshotForUdos = false;
    bool m_snapshotSplit = false; // the copy is of the split view's orchestra
    QThreadPool m_textWork;       // before the watchers: it outlives their connections
    std::unique_ptr<QFutureWatcher<InspectorOutline>> m_outlineWatcher;
    QFutureWatcher<QStringList> m_udoWatcher;
    quint64 m_textGeneration = 0;
    quint64 m_outlineGeneration = 0; // m_textGeneration when the running parse started
    quint64 m_udoGeneration = 0;
    QPointer<DocumentPage> m_udoPage; // the document the running scan is for

    // Child: runs, stops, records and renders the documents.
    RunControl *m_runControl = nullptr;
};
