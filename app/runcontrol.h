#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class DocumentPage;
class QTemporaryFile;
class QWidget;
class Tonelith;

/// Runs, pauses, stops, records and renders the window's documents, and keeps the run-state
/// icons of their tabs. The window owns it and forwards its run slots to it. GUI thread only.
class RunControl : public QObject
{
    Q_OBJECT
public:
    explicit RunControl(Tonelith *window);

    /// Runs the document at `index` (-1: the current one) in real time or to a file, saving
    /// what the run needs first; a failure is shown to the user.
    void play(bool realtime = true, int index = -1);
    /// Pauses or resumes the running document at `index` (-1: the current one).
    void pause(int index);
    /// Stops the document at `index` (-1: the current one) and the HTML view's run.
    void stop(int index);
    void stopAll();
    /// Stops every document but the current one.
    void stopAllOthers();
    /// A run has ended: `stopped` is the document whose run ended (null: the current one, or
    /// a stop asked for by the user).
    void markStopped(DocumentPage *stopped);
    /// Unchecks "Run Csound".
    void perfEnded();
    /// Starts (running the page first when it is idle) or stops recording the indexed
    /// document (-1: the current one).
    void record(bool on, int index);
    /// Renders the current document to the output file (asked for when the settings say so).
    void render();
    /// Runs the current document as a syntax check only.
    void checkSyntax();
    /// Queues a score line for the last current .csd document.
    void sendEvent(const QString &eventLine, double delay);
    /// Queues a score line for the document at `index` (-1: the current one) after `delay`.
    void sendEvent(int index, const QString &line, double delay);

    /// A tab's run-state icon (play, pause, record) from the icon set the settings name now.
    QIcon runStateIcon(const QString &fileName) const;
    /// The icon of the tab of the document at `index` while it does not run: `modIcon` for a
    /// modified document, else none. An index outside the documents, or a document without
    /// a tab yet, does nothing.
    void setIdleTabIcon(int index);
    /// The tab of `page` shows `modified` (`modIcon` or none), unless the page runs: a run's
    /// icon wins. A null page, or one without a tab yet, does nothing.
    void updateModifiedTabIcon(DocumentPage *page, bool modified);
    /// The index of the tab that shows `page`, -1 when none does.
    int tabOf(const DocumentPage *page) const;

    /// True when the last play() started a performance.
    bool playStarted() const { return m_playStarted; }
    /// What the status bar says, until the next play(), after Csound refused to start a run.
    QString notStartedMessage() const;
    /// The last .csd document made current, which sendEvent() without an index reaches; -1
    /// when none.
    int curCsdPage() const { return m_curCsdPage; }
    void setCurCsdPage(int index) { m_curCsdPage = index; }

    /// Whether `page`'s run has lent its panel the keyboard (for Csound's sensekey) and not
    /// given it back yet: a keyboard in that panel belongs to the document. False for null.
    bool hasLentKeyboard(const DocumentPage *page) const;
    /// Makes the window of `widget` the active one when another window of the program is, so
    /// that it takes the keys (a floating dock and a panel of its own are windows of their own).
    static void activateWindowOf(QWidget *widget);

private:
    /// Saves what a run of `page` (its file `fileName`) needs: an untitled document's run
    /// file, an edited writable document, or a new document under a temporary name or a name
    /// the user gives. False when the user cancelled or a save failed (shown to the user).
    [[nodiscard]] bool saveForRun(DocumentPage *page, const QString &fileName, bool untitled,
                                  bool writable);
    /// Writes the text of `page` (a built-in example with embedded files byte for byte from
    /// `firstFile`) into `copy`, opened in the private temporary folder. False on failure.
    [[nodiscard]] bool writeRunCopy(DocumentPage *page, const QString &firstFile,
                                    QTemporaryFile &copy);
    /// The render's "Output Filename" dialog: the chosen name (with the type's suffix), stored
    /// as the output file; empty when cancelled or when an existing file is not to be replaced.
    QString askRenderFileName();
    /// The folder (ending in '/') that takes the renders and recordings of `page` given
    /// without a folder, when its own folder cannot: for an untitled, protected or read-only
    /// document the last folder the user chose, else the home folder. Empty when the
    /// document's own folder takes them.
    QString outsideOutputDir(const DocumentPage *page) const;
    /// Where a render of `page` into `output` writes: `output` itself when absolute, else in
    /// the sound-file folder when one is set, else in the document's folder.
    QString renderTarget(const QString &output, const DocumentPage *page) const;
    /// The file a render of `page` reads for the input file `input`, as Csound looks for it:
    /// `input` itself when absolute, else in the document's folder, the sample folder or the
    /// sound-file folder, the first that holds it (the document's when none does).
    QString renderSource(const QString &input, const DocumentPage *page) const;
    /// Whether a render may write into `path`. False, once the user has been told why, for a
    /// FIFO or a socket (Tonelith::mayHandToCsound()) and for a device Csound would remove: it
    /// opens its output file and removes it again before it writes, so a device whose folder
    /// the user may write (the superuser may write every folder) would become a file.
    bool mayRenderInto(const QString &path);
    /// A run of `page` has started: its panel takes the keyboard, for Csound's sensekey, when
    /// the user sees it; the widget that had it is remembered for the run's end.
    void lendKeyboardToPanel(DocumentPage *page);
    /// The run of `page` has ended: the keyboard its panel took goes back, if it is still there,
    /// to the widget that had it (the shown document's editor when that one is gone or hidden).
    void returnKeyboard(DocumentPage *page);
    /// The name the status bar and the recordings give the document: its file's name,
    /// "untitled.csd" for an untitled one.
    static QString shownName(const DocumentPage *page);

    /// A panel that took the keyboard at the start of its document's run, and the widget that
    /// had the keyboard then.
    struct KeyboardLoan
    {
        QPointer<DocumentPage> page;
        QPointer<QWidget> before;
    };

    Tonelith *m_window;
    QList<KeyboardLoan> m_keyboardLoans;
    bool m_playStarted = false; // the last play() started a performance
    int m_curCsdPage = -1;
    QPointer<DocumentPage> m_renderPage; // the document of the render the status bar names
    QString m_renderMessage;             // "Rendering to ...", until that render ends
    QString m_renderFile;                // the file that render writes
};
