#pragma once

#include "document/basedocument.h"

#include "engine/midilistener.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class DocumentView;
class MidiLearnDialog;
class QPrinter;
class QProcess;
class VornWidget;

/// The document of one tab: a BaseDocument with its editor view, the wiring between view,
/// console, engine, panels and the MIDI-learn dialog, the editing commands routed by focus,
/// the settings forwarded from the preferences, the scan for user-defined opcodes, the MIDI
/// entry, running (Csound through the engine, `.py` documents through the interpreter),
/// single-section access and exports, and the plain operations scripts and the main window
/// use. GUI thread only, except queueMidiIn (MIDI input thread).
///
/// The page talks to its parent, the main window, only through slots that the main window
/// has by name (play(), render(), pause(), stop(), logMessage(QString)); every such
/// connection is checked and a failed one is logged.
class DocumentPage : public BaseDocument, public MidiListener
{
    Q_OBJECT
public:
    /// Builds the base document, the view (init), and wires the first panel to the page.
    /// `parent` is the main window; `midiLearn` is the shared dialog (not owned, may be null).
    DocumentPage(QWidget *parent, OpEntryParser *opcodes, ConfigLists *lists,
                 MidiLearnDialog *midiLearn);
    /// Ends a `.py` run without signalling, disconnects the console and the view (which the
    /// page does not delete), then the base destruction stops the engine and deletes panels.
    ~DocumentPage() override;

    // Text layer.
    /// Reads a file's text (line feeds only) into panel, presets and editors; the view is
    /// left not modified. Returns 0.
    int setTextString(QString &text) override;
    /// The text a file gets when widgets are saved: view text, panel, presets, legacy blocks
    /// (old format), line endings applied.
    QString getFullText() override;
    /// The text a file gets when widgets are not saved: the whole document text of either
    /// view (embedded files and application section included) with the line endings
    /// applied, without panel, presets and legacy blocks.
    QString getFullTextWithoutWidgets();
    /// A new panel wired to the page (selection, MIDI learn, changes).
    WidgetLayout *newWidgetLayout() override;
    /// A further panel, wired like the first and kept by the document; the new panel.
    WidgetLayout *addWidgetLayout();
    /// Builds the view and wires view, console and engine to the page.
    void init(QWidget *parent, OpEntryParser *parser) override;

    /// The editor view.
    DocumentView *getView() const;

    // Names.
    QString getFilePath() const;
    void setCompanionFileName(QString name) { companionFileName = name; }
    QString getCompanionFileName() const { return companionFileName; }

    // Section access and exports.
    /// The view's setFullText(text, false): panel text in `text` is not taken out.
    void setFullText(QString text);
    void setBasicText(QString text);
    void setOrc(QString text);
    void setSco(QString text);
    void setOptionsText(QString text);
    void setWidgetsText(QString text);
    void setPresetsText(QString text);
    /// The HTML page of the document's text (htmlSectionOf its full text); empty without one.
    QString getHtmlText();
    /// The HTML page of a document's text: from the first "<html" through the following
    /// "</html>", case-insensitive (to the end without one); empty when there is no "<html".
    static QString htmlSectionOf(const QString &text);
    /// Writes a fresh csLADSPA section describing the panel (replacing an earlier one).
    void updateCsLadspaText();
    /// Writes a Cabbage section converted from the panel; warns and changes nothing when
    /// there are no widgets.
    void updateCabbageText();
    /// Replaces the csLADSPA / Cabbage section of the single view's csd text by `section`, or
    /// inserts it after the line of "<CsoundSynthesizer>".
    void setLadspaText(QString section);
    void setCabbageText(QString section);
    /// The Cabbage section after the main editor's cursor, tags included; empty without one.
    QString getCabbageText();
    /// The value of the old-format option line `option`, empty when there is none.
    QString getMacOptions(QString option);

    // Editing commands routed by focus.
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

    // Forwarders to the view.
    /// The text editor takes the keyboard (in the split view the pane that had it last).
    void setEditorFocus();
    void showLineNumbers(bool show);
    void insertText(QString text, int section = 0);
    QString getSelectedText(int section = 0);
    int getViewMode();
    QString wordUnderCursor();
    QString lineUnderCursor();
    QString getActiveSection();
    QString getActiveText();
    void print(QPrinter *printer);
    void findReplace();
    void findString();

    // Settings applied by the main window.
    void setTextFont(QFont font);
    void setTabStopWidth(int width);
    void setTabIndents(bool indents);
    void setLineWrapMode(QPlainTextEdit::LineWrapMode mode);
    void setColorVariables(bool on);
    void setAutoComplete(bool on, int delay);
    void setAutoParameterMode(bool on);
    void setEditorColors(QColor text, QColor background);
    void setConsoleFont(QFont font);
    /// Gives the console new colours, which clears it; the colours it has: nothing changes.
    void setConsoleColors(QColor text, QColor background);
    void setKeyRepeatMode(bool repeat);
    void setConsoleBufferSize(int size);
    void setWidgetEnabled(bool enabled);
    void showWidgetTooltips(bool show);
    void setFontOffset(double offset);
    void setFontScaling(double scaling);
    void setOpenProperties(bool open);
    /// Every panel's graph update rate and refresh tick (the tick within its range).
    void setGraphUpdateRate(int rate);
    /// The interpreter of Python documents and of the event sheet's scripts.
    void setPythonExecutable(QString executable);
    /// The debug mode of the score's event sheet (the view's).
    void setSheetDebug(bool debug);
    QString getPythonExecutable() const { return pythonExecutable; }
    /// Colours score statements or not; nothing is re-coloured until the next edit.
    void enableScoreSyntaxHighlighting(bool on);
    /// Applies a highlighting theme to the view and the line numbers, keeping the modified
    /// state.
    void setHighlightingTheme(QString theme);
    QString getHighlightingTheme() const { return highlightingTheme; }

    // Widget panels.
    QRect getWidgetLayoutOuterGeometry();
    void setWidgetLayoutOuterGeometry(QRect r);
    bool isModified() const override;

    // User-defined opcodes.
    /// Scans the basic text for opcode definitions when it changed since the last scan (or
    /// always when `force`), hands the names to the highlighter and re-colours the text when
    /// their number changed.
    void parseUdos(bool force);
    QStringList getUdoNames() const { return udoNames; }
    /// True when the text changed since the last scan for opcode definitions; the change is
    /// then taken as scanned (a scan of a snapshot taken now follows). GUI thread.
    bool takeUdoTextChange() { return std::exchange(udoTextChanged, false); }
    /// Asks for a scan as after a change of the text (a scan that was dropped).
    void markUdoTextChanged() { udoTextChanged = true; }
    /// The names of the opcodes `text` defines, in order. Any thread.
    static QStringList udoNamesIn(const QString &text);
    /// Hands `names` to the highlighter; the text is coloured again when their number
    /// changed (at once, or from the event loop in slices when `inSlices` or the text is
    /// long). GUI thread.
    void setUdoNames(const QStringList &names, bool inSlices = false);

    // MIDI.
    /// MIDI input thread: a message of 1 to 3 bytes goes to the engine and, while
    /// panelMidiEnabled is set and the first panel's ring has room, into that ring. Other
    /// lengths are dropped with a debug line. Takes no lock of its own.
    void queueMidiIn(std::vector<unsigned char> *message) override;
    /// GUI thread: bytes from the on-screen keyboard, to the engine only.
    void queueVirtualMidiIn(std::vector<unsigned char> &message);

    // Running.
    /// The graphviz dot text of the orchestra (empty for a score file).
    QString getDotText();
    /// A function that makes getDotText()'s text on any thread, later: it holds copies of the
    /// text and of the opcode catalogue as they are now, and returns an empty text soon after
    /// its flag is set. GUI thread.
    std::function<QString(const std::atomic<bool> &cancelled)> dotTextMaker();
    /// Exit code of the last `.py` run (-1 before the first, or when it crashed or was
    /// stopped).
    int getPythonExitCode() const { return m_pythonExitCode; }

    // Scripting facade.
    void setChannelValue(QString channel, double value);
    double getChannelValue(QString channel);
    void setChannelString(QString channel, QString value);
    QString getChannelString(QString channel);
    void setWidgetProperty(QString widgetId, QString property, QVariant value);
    QVariant getWidgetProperty(QString widgetId, QString property);
    QStringList getWidgetUuids();
    bool destroyWidget(QString widgetId);
    QStringList listWidgetProperties(QString widgetId);
    void loadPreset(int index);
    QString getSelectedWidgetsText();
    QString getQml();
    QString getMidiControllerInstrument();
    void focusWidgets();
    QString createNewLabel(int x, int y, QString channel);
    QString createNewDisplay(int x, int y, QString channel);
    QString createNewScrollNumber(int x, int y, QString channel);
    QString createNewLineEdit(int x, int y, QString channel);
    QString createNewSpinBox(int x, int y, QString channel);
    QString createNewSlider(int x, int y, QString channel);
    QString createNewButton(int x, int y, QString channel);
    QString createNewKnob(int x, int y, QString channel);
    QString createNewCheckBox(int x, int y, QString channel);
    QString createNewMenu(int x, int y, QString channel);
    QString createNewMeter(int x, int y, QString channel);
    QString createNewConsole(int x, int y, QString channel);
    QString createNewGraph(int x, int y, QString channel);
    QString createNewScope(int x, int y, QString channel);

    // Statistics and state.
    /// Line feeds in the Csound text (true) or in the full text as saved (false).
    int lineCount(bool csoundTextOnly);
    /// Characters (UTF-16 code units) of the same text.
    int characterCount(bool csoundTextOnly);
    /// Instrument heads that begin a line after the first line.
    int instrumentCount();
    /// Opcode definitions that begin a line after the first line.
    int udoCount();
    /// Panel widgets ("<bsbObject" in the panel text).
    int widgetCount();
    /// Embedded files, as a decimal text.
    QString embeddedFiles();
    /// The engine performs, or a `.py` run of this page is under way.
    bool isRunning();
    bool isRecording();
    /// The text uses Csound's FLTK widgets ("FLpanel").
    bool usesFltk();

public slots:
    /// `.py` documents: empties the console and starts the interpreter (0 when started, -1
    /// when it could not be started). Others: clears the error marks and runs the engine; the
    /// lines of a run Csound refuses are marked when the options' `fileName` is the
    /// document's own (not for a score run with its companion orchestra).
    int play(CsoundOptions *options) override;
    /// Starts the interpreter on the document's file, in the file's folder, and returns at
    /// once; output reaches the console as it arrives and the end emits stopSignal once.
    /// A run still under way is ended first. 0 when started, -1 when not.
    int runPython();
    /// Stops the engine and ends a `.py` run.
    void stop();
    /// Records the running performance to the next free "<stem>-NNN.wav", `stem` being the
    /// document's file name when empty. Returns the engine's result, or -1 for an unsaved
    /// example.
    int record(int format, const QString &stem = QString());
    /// Connects a panel button's run controls to the main window.
    void registerButton(VornButton *button) override;
    /// Compiles code into the running performance.
    void sendCodeToEngine(QString code);

    void perfEnded();
    void setHelp();
    void showWidgets(bool show);
    void showWidgets() { showWidgets(true); }
    void hideWidgets();
    void passSelectedWidget(VornWidget *widget);
    void passUnselectedWidget(VornWidget *widget);
    void showMidiLearn(VornWidget *widget);
    void setModified(bool mod) override;
    void setModified() { setModified(true); }
    void setWidgetEditMode(bool active);
    void duplicateWidgets();
    void setViewMode(int mode);
    /// Jumps to a 1-based line, recording the current one (the inspector, the main window).
    void jumpToLine(int line);
    /// The same as jumpToLine.
    void gotoLine(int line);
    /// The view's "Go to Line" dialog.
    void gotoLineDialog();
    /// Back to the line recorded last.
    void goBackToPreviousPosition();
    /// After a single line was evaluated: when an editor has the focus, its next line.
    void gotoNextRow();
    void toggleLineArea();
    void toggleParameterMode();
    /// Opens the completion popup for the word before the cursor (the "Autocomplete" action).
    void autoComplete();
    // Line commands and channel rewrites of the view (the main window reaches them by name).
    void comment();
    void uncomment();
    void indent();
    void unindent();
    void killLine();
    void killToEnd();
    void getToIn();
    void inToGet();
    // Section editors of the split view.
    void showOrc(bool show);
    void showScore(bool show);
    void showOptions(bool show);
    void showFileB(bool show);
    void showOther(bool show);
    void showOtherCsd(bool show);
    void showWidgetEdit(bool show);
    /// The user-defined opcodes the structure inspector found, for the next colouring.
    void setParsedUDOs(QList<QString> names);
    /// Sets the geometry of the first panel from an old-format "WindowBounds: x y w h" line.
    void applyMacOptions(QStringList options);
    /// Replaces the value of the old-format option line `option`.
    void setMacOption(QString option, QString newValue);

signals:
    void currentTextUpdated();
    void setCurrentAudioFile(QString name);
    /// A performance or a `.py` run ended (once per run).
    void stopSignal();
    void setHelpSignal();

private slots:
    void textChanged();

private:
    /// The Csound text without panel and presets in either view: the main editor's text, which
    /// holds the split view's sections too.
    QString csoundText();
    /// Connects a panel's changes, selection and MIDI-learn requests to the page.
    void connectPanel(WidgetLayout *panel);
    /// A string connection to the main window (its class is above this library); logs a
    /// failure so that no signal is lost silently.
    bool connectToMainWindow(QObject *sender, const char *signal, const char *slot);
    /// The common part of setLadspaText and setCabbageText.
    void setExportSection(const QString &openTag, const QString &closeTag, QString section);
    /// The old-format prefix "name: " of an option.
    static QString macOptionPrefix(QString option);
    /// The focused panel, or null.
    WidgetLayout *focusedPanel() const;
    QWidget *parentWidget() const;
    /// The `.py` process ended (normally, by stop or by a crash): remaining output to the
    /// console, stopSignal, the process released.
    void onPythonFinished(QProcess *process);
    void readPythonOutput(QProcess *process);
    /// Ends a `.py` run without touching the page afterwards (destruction).
    void abandonPython();

    QString companionFileName;
    bool pythonRunning = false;
    QString pythonExecutable;
    QPointer<MidiLearnDialog> midiLearnDialog;
    QString highlightingTheme;
    QStringList udoNames;
    bool udoTextChanged = true;
    bool m_runReadsOwnText = true; // the last run compiled this document's text

    QProcess *m_python = nullptr; // the running interpreter, a child of the page
    QStringDecoder m_pythonOut{QStringDecoder::Utf8};
    QStringDecoder m_pythonErr{QStringDecoder::Utf8};
    int m_pythonExitCode = -1;
    QColor m_consoleText; // the colours last given to the console (invalid before the first)
    QColor m_consoleBackground;
};
