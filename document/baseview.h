#pragma once

#include "document/editormode.h"
#include "document/textparts.h"
#include "language/highlighter.h"
#include "tools/appproperties.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QString>

class FileBEditor;
class OpEntryParser;
class QSplitter;
class QTextDocument;
class ScoreEditor;
class TextEditLineNumbers;
class TextEditor;

/// The editing area of one document: nine section editors in a vertical splitter and the
/// highlighter of the main editor. The main editor's document holds the whole text (but for
/// the embedded files and the application section) and its one undo history in every view
/// mode. The single view (view mode 0 or 1) shows the main editor; the split view (any other
/// mode, a bit mask of shown editors) shows a pane for each section instead, whose edits are
/// written into the main editor's document as they are made, and which show what changes
/// there (an undo). Section editors by number: 0 main, 1 orchestra, 2 score, 3 options,
/// 4 embedded files, 5 other text, 6 other csd sections, 7 widget XML, 8 application XML;
/// mode bits 2, 4, 8 ... 256 show editors 1 to 8. GUI thread only.
class BaseView : public QScrollArea
{
    Q_OBJECT
public:
    BaseView(QWidget *parent, OpEntryParser *parser);
    ~BaseView() override;

    /// Sets the document kind and the highlighter's colouring for it; the text is coloured
    /// again when the kind changes.
    void setFileType(editor_mode_t type);
    editor_mode_t getFileType() const { return fileType; }
    /// Colours the text again with the catalogue's opcode names as they are now (the catalogue
    /// grows once the plugin manager has answered). GUI thread.
    void refreshOpcodeNames();

    /// Switches the view mode and shows its editors; entering the split view, the panes take
    /// the text's sections as it stands. The text, its undo history and its modified state
    /// stay as they are. Same mode: nothing.
    virtual void setViewMode(int mode);
    int getViewMode() const { return viewMode; }
    /// True in the split view (any mode but 0 and 1): each section has its own editor.
    bool isSplitView() const { return viewMode != 0 && viewMode != 1; }

    // Display settings of the text editors (the embedded-file editor is never touched).
    void setFont(const QFont &font);
    void setFontPointSize(float size);
    void setTabStopWidth(int width);
    void setTabIndents(bool on);
    void setLineWrapMode(QPlainTextEdit::LineWrapMode mode);
    void setColorVariables(bool on);
    /// Colours of the main editor only.
    void setTextColor(QColor text);
    void setBackgroundColor(QColor background);
    /// Colours of every text editor of the view (the split view's too): the orchestra's,
    /// score's and main editors take them as they are; the sections shown apart (options,
    /// other text) a background a shade towards the text. GUI thread.
    void setColors(QColor text, QColor background);
    /// Highlights in theme ("light", "dark", "classic") and gives the editors and the line
    /// numbers the theme's colours. GUI thread.
    void applyHighlightingTheme(const QString &theme);
    void showLineArea(bool visible);
    /// Hides the nine editors and the splitter's handles.
    void hideAllEditors();
    /// Marks the text as it stands unmodified: the main editor's document, which an undo or a
    /// redo may come back to, the section editors and the embedded files, in every view mode.
    void markTextUnmodified();
    /// Whether the text differs from the one last marked unmodified (markTextUnmodified()),
    /// as the main editor's undo history judges it: an undo or a redo back to that text reads
    /// as unmodified, in every view mode and across its changes. Also, in every view mode, an
    /// edit made in the split view of the embedded files, the widget or the application pane,
    /// which no undo of the text takes back.
    bool isTextModified() const;
    /// Undoes (redoes) the last edit of the text, in whichever editor it was made: in the
    /// split view the panes then show the text, the cursor of a pane that changed at the
    /// change. GUI thread.
    void undoText();
    void redoText();
    /// Whether `widget` is (or is inside) a pane of the split view whose text is part of the
    /// main editor's: the orchestra, score, options, other-text and other-csd panes. False in
    /// the single view.
    bool isTextPane(const QWidget *widget) const;

    /// The embedded files as `CsFileB` blocks.
    QString getFileB() const;
    void clearFileBText();
    /// Adds one embedded file from a `CsFileB` block; false when it cannot be read.
    bool appendFileBText(const QString &block);
    /// Path of the base64 encoder program used to embed files.
    void setBase64EncoderPath(const QString &path);
    /// The interpreter that runs the event sheet's Python scripts.
    void setPythonExecutable(const QString &executable);
    /// The event sheet's debug mode: a failing script shows its error text, a script's
    /// output is shown.
    void setSheetDebug(bool debug);

    /// Text outside the CsoundSynthesizer element (split view).
    QString getExtraText() const;
    /// Text inside the CsoundSynthesizer element outside its known sections (split view).
    QString getExtraCsdText() const;
    void setAppText(const QString &text);

    AppProperties getAppProperties() const { return appProperties; }
    void setAppProperties(const AppProperties &properties) { appProperties = properties; }
    /// The CsApp section and a line feed when the record is in use, else empty.
    QString getAppText() const { return appProperties.toCsAppText(); }
    /// True when the last CsApp section of the document's text is one the record cannot read
    /// (not well-formed XML): it stays in the text as it stands. GUI thread.
    bool hasUnreadableAppSection() const;

    /// Distributes a document text over the editors: embedded files and the last CsApp section
    /// are taken out (each that can be read: one that cannot stays in the text), then the main
    /// editor gets the rest (undo history discarded) and, in the split view, the section editors
    /// their sections (the main editor's text is then the one the panes write). `moveToStart`
    /// puts the main editor's cursor at the start. A text of Highlighter::slicedFromLines lines
    /// or more is shown uncoloured and coloured afterwards from the event loop.
    void setFullText(QString text, bool moveToStart);
    /// Editors holding a line longer than longLineLength break their lines anywhere, the
    /// others at word boundaries.
    void adaptWrapToLongLines();
    static constexpr int longLineLength = 4000;
    /// The document text (without panel and presets): the main editor's text with the
    /// embedded files, ending in a line feed and followed by the CsApp section when in use.
    QString getFullText() const;
    /// What getFullText() joins, each editor's text at the cost of one copy of its characters.
    ViewTextParts textParts() const;
    /// The editors' documents whose raw text textParts() takes, in the order it takes them.
    QList<QTextDocument *> rawTextDocuments() const;
    /// textParts() with the raw text of each of rawTextDocuments() from `rawText`.
    ViewTextParts textParts(const RawTextOf &rawText) const;
    /// getFullText() of the parts textParts() took. Any thread.
    static QString joinFullText(const ViewTextParts &parts);

    // Section access. Single view: by cutting and splicing the main editor's text (setters
    // only for a csd document); split view: on the section's own editor.
    void setBasicText(const QString &text);
    /// Single view: the main editor's text; split view: the orchestra.
    QString getBasicText() const;
    void setOrc(QString orc);
    void setSco(QString sco);
    void setOptionsText(QString options);
    QString getOrc() const;
    QString getSco() const;
    QString getOptionsText() const;
    void setOtherCsdText(const QString &text);
    void setOtherText(const QString &text);

    /// The main editor (the whole text in the single view).
    TextEditLineNumbers *getMainEditor() const { return mainEditor; }
    /// The document whose text getBasicText() gives (the orchestra's in the split view).
    QTextDocument *basicTextDocument() const;
    /// The highlighter of the main editor (of the orchestra editor in the split view).
    Highlighter *getHighlighter() { return &highlighter; }

public slots:
    void toggleLineArea();
    void toggleParameterMode();

signals:
    /// The user (or a section setter) changed the text of a section editor of the split view
    /// or the embedded files; not emitted while setFullText() fills the editors. The main
    /// editor's own changes are not reported here.
    void sectionEdited();
    /// A score line sent from the event sheet, to be played by the document's performance.
    void sendEvent(QString event);

protected:
    /// Undo and redo keys of the split view's text panes (see isTextPane()) undo and redo
    /// the text's own history.
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// A section editor's document changed: reported as an edit when its characters did (a
    /// text pane's edit is written into the main editor's document first).
    void onSectionEditorChanged(QPlainTextEdit *editor);
    /// Reports an edit unless setFullText() is filling the editors.
    void onSectionTextChanged();
    /// Gives a section editor a new text and, when that changed its text, reports it as an
    /// edit (of a text pane: one step of the text's history).
    void replaceSectionText(QPlainTextEdit *editor, const QString &text);

    Highlighter highlighter;
    editor_mode_t fileType = CsdMode;
    int viewMode = 0;
    OpEntryParser *opcodeParser = nullptr;
    QSplitter *splitter = nullptr;
    TextEditLineNumbers *mainEditor = nullptr;
    TextEditor *orcEditor = nullptr;
    ScoreEditor *scoreEditor = nullptr;
    TextEditor *optionsEditor = nullptr;
    FileBEditor *filebEditor = nullptr;
    TextEditor *otherEditor = nullptr;
    TextEditor *otherCsdEditor = nullptr;
    TextEditor *widgetEditor = nullptr;
    TextEditor *appEditor = nullptr;
    AppProperties appProperties;
    /// The nine editors, main editor first.
    QList<QWidget *> editors;
    /// Set while the section editors are given their text (a text read in, the split view
    /// entered, a change of the text shown): their changes are not edits.
    bool loadingText = false;
    /// The split view's text had an options section (written back even when it is empty).
    bool hasOptionsSection = false;
    QString m_otherTail;    // split view: the text that followed "</CsoundSynthesizer>"
    QString m_scoreOpenTag; // split view: the score's start tag as read, with its attributes
    /// Each section text editor's text as last seen, to tell edits from recolouring.
    QHash<const QPlainTextEdit *, QString> sectionTexts;
    /// Set while a pane's edit is written into the main editor's document.
    bool m_writingPanes = false;
    /// An edit of a text pane's document, in its own positions.
    struct PaneEdit
    {
        const QPlainTextEdit *pane = nullptr;
        int position = 0;
        int removed = 0;
        int added = 0;
    };
    PaneEdit m_paneEdit;    // the pane edit under way, until it is written
    PaneEdit m_lastWritten; // the pane edit written last, while the text has not changed since
    /// The main editor's plain text as the panes last wrote it; null once it changed otherwise.
    QString m_textWritten;
    /// The score pane's section text as last seen.
    QString m_scoreText;
    /// The embedded files changed since the text was last marked unmodified.
    bool m_filesChanged = false;

private:
    /// The seven text editors that share the display settings.
    QList<QPlainTextEdit *> textEditors() const;
    /// The widgets that take the keys of the split view's text panes: the orchestra, options,
    /// other-csd and other-text editors, the score's sheet and its text editor.
    QList<QWidget *> textPanes() const;
    /// The text the split view's panes make, by the split view's writing rules, without the
    /// embedded files and the application section.
    QString paneText();
    /// Gives the split view's panes the sections of `text` (a text without embedded files or
    /// application section), each changed only where it differs; `placeCursors` puts the
    /// cursor of a pane that changed at the change.
    void fillPanes(QString text, bool placeCursors);
    /// Split view: writes the panes' text into the main editor's document, where it differs,
    /// as one step of its history; typing or deleting on in `pane` (the pane whose edit this
    /// is, when it is a text editor) goes on the step before, as in the main editor.
    void writePanesIntoText(const QPlainTextEdit *pane = nullptr);
    /// The main editor's document changed: in the split view, other than through a pane, the
    /// panes show it and the change is reported as an edit.
    void onTextChanged();
    /// Single view of a csd: the main editor's section between `openMark` (or the first ">"
    /// after it) and the last `closeTag` becomes `section`, framed by line feeds, as one
    /// undoable edit. Logs and changes nothing for another kind or a missing section.
    void replaceSection(const QString &openMark, bool headEndsAtBracket, const QString &closeTag,
                        const QString &section, const char *what);
};
