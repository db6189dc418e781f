#pragma once

#include "base/fileencoding.h"
#include "document/editormode.h"
#include "document/filestamp.h"
#include "document/textparts.h"
#include "tools/appproperties.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>

class BaseView;
class ConfigLists;
class ConsoleWidget;
class CsoundEngine;
class CsoundOptions;
class OpEntryParser;
class QWidget;
class VornButton;
class WidgetLayout;

/// One open document (one tab of the main window): its file name and kind, its Csound engine,
/// its read-only console and its widget panels (the first is the main one), the text layer that
/// cuts a file's text into panel, presets and editors and joins them back, and the run control
/// that starts, pauses, records and stops the engine under the run-state lock.
/// Lock order: `runMutex` before every lock of the engine. GUI thread only.
class BaseDocument : public QObject
{
    Q_OBJECT
public:
    /// Run state, kept under `runMutex` while it is not idle.
    enum RunState { Idle = 0, Starting = 1, Stopping = 2 };

    /// Creates the engine, the first panel and the console; the view comes with init().
    BaseDocument(QWidget *parent, OpEntryParser *parser, ConfigLists *lists);
    /// Stops and deletes the engine, then hides and deletes the panels, last first.
    ~BaseDocument() override;

    /// Replaces the document's content by a file's text (line feeds only). Returns 0.
    virtual int setTextString(QString &text) = 0;
    /// setTextString(), then the view's undo/redo stacks are cleared (not modified).
    virtual void loadTextString(QString &text);
    /// Stores the name and hands its kind to the view. Call before loadTextString().
    virtual void setFileName(QString name);
    /// A new panel (no parent, a window of its own), wired to this document; the caller
    /// stores it.
    virtual WidgetLayout *newWidgetLayout();
    /// The view's text followed, for a panel-carrying name, by the panel, the presets and a
    /// line feed. Never changes the document.
    virtual QString getFullText();
    /// Builds the view (derived classes).
    virtual void init(QWidget *parent, OpEntryParser *parser) = 0;

    QString getFileName() const { return fileName; }
    /// The kind of the current file name.
    editor_mode_t getFileType() const { return editorModeForFileName(fileName); }

    /// Shows or hides every panel and raises it.
    void widgetsVisible(bool visible);
    /// Writes the PerfFlags bits into the engine's run record.
    void setFlags(int flags);
    void setAppProperties(AppProperties properties);
    /// The view's application settings (an unused record without a view).
    AppProperties getAppProperties() const;
    /// Whether the text holds a CsApp section the record cannot read (BaseView's). GUI thread.
    bool hasUnreadableAppSection() const;

    WidgetLayout *getWidgetLayout() const;
    ConsoleWidget *getConsole() const { return console; }
    CsoundEngine *getEngine() const { return engine; }

    /// The view's operations of the same names ("" without a view).
    QString getBasicText() const;
    QString getOrc() const;
    QString getSco() const;
    QString getOptionsText() const;

    /// The first panel's XML re-indented with one space per level, as the file gets it.
    QString getWidgetsText() const;
    /// The first panel's presets XML, unchanged.
    QString getPresetsText() const;

    /// Takes the panel and presets blocks out of `text` and loads them into the first panel
    /// (the default panel when there is none). Returns the number of panels found, 0 when a
    /// panel or the presets had no end tag.
    int parseAndRemoveWidgetText(QString &text);

    // Old format and line endings (the page applies them from the settings).
    void setLineEnding(int mode) { lineEnding = mode; }
    int getLineEnding() const { return lineEnding; }
    void useOldFormat(bool on) { oldFormat = on; }
    bool isOldFormat() const { return oldFormat; }

    /// True after setModified(true), when a panel was changed, or when the split view's text
    /// differs from the one last marked unmodified (an undo back to it counts as unmodified),
    /// each since the last setModified(false).
    virtual bool isModified() const;

    /// The current run state (for tests and diagnostics).
    int getRunState() const { return runState.load(); }

    /// MIDI control changes also go to the panel (set on the GUI thread, read on the MIDI
    /// input thread).
    std::atomic<bool> panelMidiEnabled{true};
    /// While set, the main window asks for a companion file before a run.
    bool askForCompanion = false;
    /// While set, the main window's next save asks for a new name and clears it.
    bool saveAsOnNextSave = false;
    /// The encoding the document's file came in; saving writes it the same way.
    FileEncoding fileEncoding;
    /// The document's file as the main window last read or wrote it (invalid before that).
    FileStamp fileStamp;
    /// Takes `stamp` as fileStamp, and settles it (FileStamp::settled(), on a worker thread)
    /// once its FileStamp::settleAfterMs() have passed, unless another stamp has taken its
    /// place by then: the next save's check then reads nothing of a file that did not change.
    void setFileStamp(const FileStamp &stamp);

public slots:
    /// Starts a run: clears the panels' pending values and graphs when idle, then the engine's
    /// play(). Returns 0 or the engine's negative code.
    virtual int play(CsoundOptions *options);
    void pause();
    /// Stops the engine (joining its performance thread) and tells the panels; only logs when
    /// nothing runs or a start or stop is under way.
    void stop();
    /// Records the running performance to "output.wav"; `mode` is the sample format
    /// (0 16-bit, 1 24-bit, 2 32-bit). Returns the engine's result.
    int record(int mode);
    void stopRecording();
    /// Queues a score line on the engine, `delay` in the engine's units.
    void queueEvent(QString line, int delay = 0);
    virtual void registerButton(VornButton *button) = 0;
    /// true: marks the document modified and emits modified(); false: marks the view's text as
    /// it stands unmodified (BaseView::markTextUnmodified()), clears the document's and every
    /// panel's modified flag, then emits unmodified().
    virtual void setModified(bool mod);
    void setModified() { setModified(true); }

signals:
    /// The document is modified: an edit, or setModified(true). isModified() is true.
    void modified();
    /// The document is not modified (any more): setModified(false), or an undo or redo back
    /// to the text last loaded or saved. isModified() is false.
    void unmodified();

protected:
    /// Stores the view the derived init() built and wires its section edits to the document's
    /// modified() and unmodified() signals.
    void setView(BaseView *newView);
    /// Reading: panel and presets out (for a panel-carrying name), then the rest into the view.
    /// What a derived setTextString() does before its own bookkeeping.
    void readTextIntoView(QString &text);
    /// Writing: BaseDocument::getFullText(), then the old-format blocks (old format on and a
    /// panel written; earlier legacy blocks of the text are removed first so they never pile
    /// up), then the line-ending conversion. What a file gets.
    QString composeFileText();

public:
    /// What composeFileText() joins, the editors' texts at the cost of one copy of their
    /// characters (BaseView::textParts()): a copy of the file's text taken without holding the
    /// GUI thread for a large document.
    FileTextParts fileTextParts();
    /// fileTextParts() with the raw text of each of the view's rawTextDocuments() from
    /// `rawText`.
    FileTextParts fileTextParts(const RawTextOf &rawText);
    /// composeFileText() of the parts fileTextParts() took. Any thread.
    static QString joinFileText(const FileTextParts &parts);

protected:
    QString fileName;
    QList<WidgetLayout *> widgetLayouts;
    OpEntryParser *opcodeParser = nullptr;
    BaseView *view = nullptr;
    ConsoleWidget *console = nullptr;
    CsoundEngine *engine = nullptr;
    /// Read without the lock by play()'s wait and by stop()'s checks; written under it.
    std::atomic<int> runState{Idle};
    QMutex runMutex;

    bool oldFormat = false;
    int lineEnding = 0; ///< 1: CR LF, anything else: LF
    QStringList macOptions;
    QString macPresets;

private:
    /// A section editor's edit: modified() or unmodified(), as the document now reads.
    void onSectionEdited();

    bool m_modified = false;
};
