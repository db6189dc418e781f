#pragma once

#include "document/baseview.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>

#include <functional>
#include <utility>

class HoverWidget;
class MySyntaxMenu;
class OpEntryParser;
class QAction;
class QContextMenuEvent;
class QLabel;
class QMenu;
class QPrinter;
class QTimer;
class ScoreEditor;
class QTextBlock;
class WordIndex;

/// The csd section tags offered by completion after everything else: "CsInstruments",
/// "CsScore", "CsoundSynthesizer", "CsOptions".
extern const QStringList csdSectionTags;

/// Puts the editor's cursor, without a selection, at the start of the 1-based text line
/// `line` (a wrapped line counts once), scrolled to the top when the text is long enough.
/// Lines past the end give the last line, 0 and below the start of the text. GUI thread.
void editorJumpToLine(TextEditor *editor, int line);

/// The Csound-aware editor area of one document (and of the code pad): the single or split
/// view over the section editors of BaseView, the completion popup and hover box, find and
/// replace, the position history and the queries the document page and the main window make
/// of the text under the cursor. Most queries work in the single view only; in the split view
/// they write a debug line and return an empty text. GUI thread only.
class DocumentView : public BaseView
{
    Q_OBJECT
public:
    /// `parser` is the program's opcode catalogue (not owned; may be null in tests).
    DocumentView(QWidget *parent, OpEntryParser *parser);
    ~DocumentView() override;

    /// Carried by the format of the main editor's extra selections that mark error lines
    /// (markErrorLines()).
    static constexpr int errorMarkProperty = QTextFormat::UserProperty;

    /// As BaseView's; the document's word list then follows the editor completion works in.
    /// A keyboard in the view goes with the text, its cursor to the same place of the same
    /// section: entering the split view, to the pane of the section holding the main editor's
    /// cursor, else as focusTextEditor(); leaving it, to the main editor.
    void setViewMode(int mode) override;
    /// Gives the keyboard to the editor the user types in: the main editor in the single view;
    /// in the split view the pane shown that had it last, else the orchestra's, else the first
    /// pane shown.
    void focusTextEditor();

    /// Appends the current line number to the position history (oldest entry dropped past
    /// 1000 entries).
    void markCurrentPosition();
    /// 1-based line of the cursor: single view the main editor's; split view the focused
    /// section editor's, -1 for the score and embedded-file editors and when none has focus.
    int currentLineNumber() const;
    /// Whether the main, score, options, other-text, other-csd or widget-XML editor has the
    /// keyboard focus (the orchestra, embedded-file and application editors do not count).
    bool childHasFocus() const;
    /// Whether the keyboard is in an editor the clipboard and undo commands serve: the main
    /// editor, or in the split view the score editor or any section editor with text, the
    /// orchestra's included.
    bool editorHasKeyboard() const;
    /// Prints the main editor's document.
    void print(QPrinter *printer) const;
    /// Whether the text differs from the text last loaded or saved (or setModified(true)).
    bool isModified() const { return modified; }
    /// Inserts `text` at the main editor's cursor (section 0 or below); other sections log
    /// and insert nothing.
    void insertText(const QString &text, int section = 0);
    /// The selected text of the numbered section editor (negative: 0); section 2 gives the
    /// score editor's selection, 4 and unknown sections an empty text.
    QString getSelectedText(int section = 0) const;
    /// Not available here: log and return "Not implemented.".
    QString getWidgetsText() const;
    QString getMacWidgetsText() const;
    /// Single view: the line under the main editor's cursor; split view: empty.
    QString lineUnderCursor() const;
    /// Single view: the selection, or the word under the main editor's cursor; split view:
    /// empty. The editor's selection does not change.
    QString wordUnderCursor() const;
    /// Single view: the selection, or without one the cursor's whole line, always ending in
    /// "\n"; split view: empty.
    QString getActiveText() const;
    /// Single view: selects the block around the cursor (instrument, opcode or ";;"-marked
    /// block; "##"-marked block of a Python document) and returns it; the cursor position
    /// before is kept for the next arrow key. Other kinds and the split view: empty.
    QString getActiveSection();
    /// Completion on or off; a `delay` above 0 (ms) also becomes the completion delay.
    void setAutoComplete(bool enabled, int delay);
    /// True while the typing delay runs: a completion list may still come. GUI thread.
    bool isCompletionPending() const;
    /// Whether accepting an opcode from the completion popup with Return enters parameter mode.
    void setAutoParameterMode(bool on);

    /// Forward search from entry `index` of `block`'s parentheses (and on through the
    /// following lines) for the ")" that closes at `depth` 0; selects it and returns true when
    /// found. A loop over the lines: an unmatched "(" in a long text cannot exhaust the stack.
    bool matchLeftParenthesis(QTextBlock block, int index, int depth);
    /// Backward search from entry `index` (and on through the previous lines) for the "("
    /// that opens at `depth` 0; selects it and returns true when found.
    bool matchRightParenthesis(QTextBlock block, int index, int depth);
    /// Adds a one-character bracket highlight at document position `position` of the editor
    /// of the last syntax check: Highlight for a matched bracket, Midlight for a lone one.
    void createParenthesisSelection(int position, bool matched);
    /// The words of the text completion works in, the main editor's or in the split view the
    /// orchestra editor's (split at blanks and operators, repeats removed), sorted without
    /// regard to case. Read from the word index, which follows every edit.
    QStringList getAllWords();
    /// Builds the editor's right-click menu: the editor's standard entries, "Evaluate
    /// Selection", "Opcode Help", "Show/hide line numbers" and the "Opcodes" tree of the
    /// catalogue. The caller owns it. Null (and a debug line) in the split view.
    QMenu *buildContextMenu();

    /// The find state shared by every find-and-replace dialog of this view.
    QString getLastSearch() const { return lastSearch; }
    QString getLastReplace() const { return lastReplace; }
    bool isFindCaseSensitive() const { return findCaseSensitive; }

public slots:
    /// The flag becomes `mod`; true then emits contentsChanged().
    void setModified(bool mod);
    void setModified() { setModified(true); }
    /// A change of the main editor's text: ignored once after internalChange was set, else
    /// marks the view modified, reports contentsChanged() and, after typing in a csd or orc
    /// document, runs the syntax check and (re)starts the completion timer.
    void textChanged();
    /// Opens a new non-modal find-and-replace dialog on the main editor (single view only).
    void findReplace();
    /// Selects the next occurrence of `query` (of the last find text when empty) after the
    /// main editor's cursor; without one asks whether to go on from the top. An empty find
    /// text never matches. Single view only.
    void findString(QString query);
    /// Find again: the last find text.
    void findString() { findString(QString()); }
    /// Does nothing.
    void updateContext() {}
    /// Reports the cursor's line and column, highlights the bracket at the cursor and its
    /// partner, and sends the syntax of the opcode the line uses up to the cursor.
    void syntaxCheck();
    /// Collects the names (variables, literals; no opcodes, nothing from comment lines) of
    /// the instrument or opcode block around the cursor of the editor completion works in (the
    /// main editor, or the orchestra editor in the split view) into the completion's context
    /// names: from the line after its `instr` or `opcode` line through its `endin` or `endop`,
    /// and no further than orcContextReach characters before and after the cursor's line
    /// (the lines within that reach when the block reaches further, or there is none). The
    /// argument is not used.
    void updateOrcContext(QString orc = QString());
    /// Builds the completion popup for the word before the cursor and shows it when it has
    /// entries, as the user's request (the page's "Autocomplete" action): Return takes its
    /// first entry unless another is chosen. The popup that comes while typing is built by
    /// showCompletion(false).
    void autoCompleteAtCursor();
    /// Inserts the completion entry that sent the signal (see insertCompletion()).
    void insertAutoCompleteText();
    /// Parameter mode: selects the next / previous argument of the cursor's line (see
    /// argumentsOf()) and shows the hover box.
    void nextParameter();
    void prevParameter();
    /// Shows the hover box above the main editor's cursor, the selected text in bold.
    void showHoverText();
    void hideHoverText();
    /// Fills the hover box with the last opcode syntax, every occurrence of `text` in bold,
    /// and places it with its bottom above the point (`x`, `y`) of the main editor (below the
    /// line when there is no room above), never wider than the view.
    void updateHoverText(int x, int y, QString text);
    /// Runs the right-click menu at `pos` (main editor viewport coordinates).
    void createContextMenu(QPoint pos);
    /// Inserts the synopsis of the "Opcodes" menu entry that sent the signal.
    void opcodeFromMenu();
    /// Escape in the main editor: removes the error marks, then leaves parameter mode or, out
    /// of it, hides the hover box. Single view only.
    void escapePressed();
    /// Leaves parameter mode (single view) and hides the hover box.
    void exitParameterMode();

    /// Paints the reported lines (1-based; out-of-range numbers give the first or last line)
    /// with the error background behind their text, puts the cursor at the start of the last
    /// one, selecting nothing, and scrolls it into view. The marks are drawn over the text:
    /// the text, its undo history and its modified state stay as they were. Connected to the
    /// engine's errorLines. Single view only.
    void markErrorLines(QList<std::pair<int, QString>> lines);
    /// Removes every error background; the cursor, the scroll position, the undo history and
    /// the modified state stay. Does nothing unless lines are marked; in the split view the
    /// marks wait for the single view.
    void unmarkErrorLines();
    /// Jumps to a 1-based line of the jump target (main editor, or the orchestra editor in
    /// the split view), first recording the current line when `mark` is set.
    void jumpToLine(int line, bool mark);
    void jumpToLine(int line) { jumpToLine(line, true); }
    /// Jumps back to the last recorded line and drops it; nothing when none is left.
    void goBackToPreviousPosition();
    /// Moves the main editor's cursor to the start of the next line, without a selection.
    void gotoNextLine();
    /// Shows a new modal "Go to Line" dialog and returns at once; its "Ok" records the
    /// current line and jumps to the chosen one.
    void gotoLineDialog();

    // Line commands of the main editor (single view; the split view only logs). The
    // comment marker and indent unit follow the document kind: ";" and a tab for Csound
    // kinds, "#" and four blanks for Python, none for the others (text unchanged). In a
    // csd's html section each line is commented as the page takes it: "//" before it in a
    // script element, "/*" and "*/" around it in a style element, "<!--" and "-->" around it
    // elsewhere; there the whole lines are replaced and selected.
    /// Comments the selected lines (the cursor's line up to the cursor without a
    /// selection), or uncomments them when the first already starts with the marker.
    void comment();
    /// Removes one marker from the start of each selected line (and in an html section the
    /// end marker from its end).
    void uncomment();
    /// Puts the indent unit before each selected line (before the cursor's line without a
    /// selection, the cursor after it).
    void indent();
    /// Removes one indent unit from the start of each selected line (Python: also every
    /// leading tab of the first).
    void unindent();
    /// Deletes the cursor's line with its line break (nothing on the last line).
    void killLine();
    /// Deletes from the cursor to the end of its line; the line break stays.
    void killToEnd();
    /// After Return: carries the previous line's leading blanks over (Csound kinds), or
    /// indents after a line ending in ":" (Python).
    void indentNewLine();
    /// Return in parameter mode: the parameters after the cursor go and parameter mode ends;
    /// outside it only the hover box hides.
    void finishParameterMode();
    /// Clipboard and undo of the main editor (single view), or of the focused score, options,
    /// other-text, other-csd or widget-XML editor (split view), where undo and redo in a pane
    /// of the text (the orchestra's too) take their turn in the text's history (undoText()).
    /// undo() also runs escapePressed().
    void cut();
    void copy();
    void paste();
    void undo();
    void redo();
    /// Emits evaluate() with the active text.
    void evaluate();

    // Section editors of the split view and user-defined opcodes.
    /// Split view: shows or hides one section editor until the next view-mode change; single
    /// view: nothing.
    void showOrc(bool show);
    void showScore(bool show);
    void showOptions(bool show);
    void showFileB(bool show);
    void showOther(bool show);
    void showOtherCsd(bool show);
    void showWidgetEdit(bool show);
    void showAppEdit(bool show);
    /// Names the next colouring treats as opcodes; nothing is re-coloured at once.
    void setParsedUDOs(QList<QString> names);

    // Channel opcodes.
    /// Rewrites the whole main text from chnget/chnset to invalue/outvalue (single view).
    void getToIn();
    /// Rewrites the whole main text from invalue/outvalue to chnget/chnset (single view).
    void inToGet();
    /// Declares `channel` with a chn_k line under the ";;channels" marker, adding the marker
    /// when there is none; an already declared channel is reported and not added again.
    /// Single view only.
    void insertChn_k(QString channel);

public:
    /// Line by line: "chnget" becomes "invalue"; in lines without it, "chnset" becomes
    /// "outvalue" with its two arguments swapped. Every line of the result ends in "\n".
    static QString changeToInvalue(const QString &text);
    /// The reverse rewrite: "invalue" to "chnget", "outvalue" to "chnset" (arguments swapped).
    static QString changeToChnget(const QString &text);
    /// Emits newLineAndColumn for the cursor of the editor shown now (a window that shows
    /// this view asks on switching to it). GUI thread.
    void reportLineAndColumn();
    /// Emits opcodeSyntaxSignal for the cursor of the editor shown now, empty where it
    /// stands on no Csound opcode (a window that shows this view asks on switching to it).
    /// GUI thread.
    void reportSyntax();
    /// How far updateOrcContext reads on either side of the cursor's line, in characters: a
    /// block of thousands of lines, or a text of millions without one, costs no more at each
    /// pause in typing than an instrument of about a thousand lines.
    static constexpr int orcContextReach = 65536;

signals:
    /// The syntax of the opcode before the cursor, for the status bar; empty when the cursor
    /// stands on none (see syntaxAt()). In parameter mode: the syntax its box shows.
    void opcodeSyntaxSignal(QString syntax);
    /// The user asks for help on the word under the cursor.
    void setHelp();
    /// The main editor's text changed (not by the view's own edits; also an undo or redo back
    /// to the text last loaded or saved, which leaves the view unmodified), or
    /// setModified(true).
    void contentsChanged();
    /// Not emitted by the view; kept for receivers that close side panels.
    void closeExtraPanels();
    /// Code to evaluate in the running performance.
    void evaluate(QString code);
    /// The cursor's 1-based line and column.
    void newLineAndColumn(int line, int column);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    /// Notes key presses of the main and orchestra editors (see keyTyped).
    bool eventFilter(QObject *watched, QEvent *event) override;

    MySyntaxMenu *syntaxMenu = nullptr;
    HoverWidget *hoverWidget = nullptr;
    QLabel *hoverLabel = nullptr;
    QString hoverText;
    bool modified = false;
    bool autoComplete = true;
    int autoCompleteDelay = 150; // ms
    QTimer *autoCompleteTimer = nullptr;
    bool autoParameterMode = false;
    bool errorMarked = false;
    /// The main editor's error marks, drawn with its bracket highlights.
    QList<QTextEdit::ExtraSelection> errorSelections;
    /// The next text change comes from the view's own edit: it is ignored once.
    bool internalChange = false;
    /// The editor in which the syntax check last ran.
    QPlainTextEdit *lastEditor = nullptr;
    QString lastSearch;
    QString lastReplace;
    bool findCaseSensitive = false;
    /// Names used in the current instrument or opcode block.
    QStringList orcContext;
    /// The words of the completion editor's text, kept up to date as it changes.
    WordIndex *wordIndex = nullptr;
    /// Long Csound options offered after "--"; those taking a value keep their "=" or ":".
    QStringList optionWords;
    /// Options offered after "-+".
    QStringList rtOptionWords;
    /// Characters that may stand between a typed word and the cursor.
    QStringList closingCharacters;
    /// Marked line numbers, oldest first, at most 1000.
    QList<int> positionHistory;
    /// Main-editor position before getActiveSection() selected a block; -1 none.
    int savedCursorPosition = -1;

private slots:
    /// After getActiveSection(): the first arrow key puts the cursor back where it was.
    void restoreCursorPosition();
    /// Clears and hides the completion popup.
    void destroySyntaxMenu();
    /// Asks for help on the word under the cursor (setHelp()).
    void opcodeHelp();

private:
    /// Where the text cursor of the editor `focus` is, by section: the section's tag (empty
    /// outside the orchestra, score and options) and the cursor's offset in the section's
    /// text (the score's event sheet: 0).
    struct CursorPlace
    {
        QString tag;
        int offset = -1;
    };
    CursorPlace cursorPlace(QWidget *focus) const;
    /// Where the split view's pane text of section `tag` starts in a whole csd `text`, and
    /// where the section ends (its end tag); false when the text holds no such section.
    static bool sectionSpan(const QString &text, const QString &tag, int *start, int *end);
    /// The split view's pane of the section `tag` (orchestra, score or options), else null.
    QWidget *paneOfSection(const QString &tag) const;
    /// The editor completion and the syntax line work in: the main editor, or the orchestra
    /// editor in the split view.
    TextEditor *completionEditor() const;
    /// A text change of the main or orchestra editor: the modified state and the completion
    /// trigger, each judged by that editor's own document.
    void editorTextChanged(TextEditor *editor);
    /// The syntax of the last opcode of `line` that ends by `end` (nearest `end`), in the
    /// form that fits the arguments the line writes for it; empty when there is none before
    /// `end` or its comment. `lastWord` tells whether that opcode is the last word before
    /// `end`.
    QString lineSyntax(const QString &line, int end, bool *lastWord) const;
    /// The syntax line for the cursor: lineSyntax() up to the end of the cursor's word, for
    /// Csound code only (no Python or other kinds, no options, score or html section of a
    /// csd, no comment); empty elsewhere.
    QString syntaxAt(const QTextCursor &cursor, bool *lastWord) const;
    /// The length of a line's code before its comment (";", "//" or "/*").
    static int codeLength(const QString &line);
    /// syntaxCheck() on one editor.
    void syntaxCheckIn(QPlainTextEdit *editor);
    /// Builds and shows the completion popup (see autoCompleteAtCursor()); `asked` false for
    /// the one that comes by itself after typing, where Return takes an entry only when the
    /// user has chosen one.
    void showCompletion(bool asked);
    /// Puts the completion entry `action` in place of the typed word: its name after Tab or a
    /// click, its data after Return (and then parameter mode when so set).
    void insertCompletion(QAction *action);
    /// Inserts an "Opcodes" menu entry's synopsis over the main editor's selection.
    void insertSynopsis(QAction *action);
    /// The arguments parameter mode walks on a line, as [start, end) in order: the runs
    /// between blanks, brackets, commas and "\" and a string's contents, in the code before
    /// the comment; the line's opcode names (and operators) are none of them.
    QList<std::pair<int, int>> argumentsOf(const QString &text) const;
    /// Selects `start`..`end` of the main editor's block `block` as the current argument,
    /// without a syntax check, and shows the hover box.
    void selectParameter(const QTextBlock &block, int start, int end);
    /// Nesting depth of the own edit under way (0: none).
    int ownEditDepth = 0;
    /// A text change arrived during the own edit under way.
    bool ownEditChanged = false;
    /// A key is being pressed in the main or orchestra editor (or typed through the popup):
    /// the text change it makes is typing. Lowered once the key press has been handled, so
    /// that a key that changed nothing does not make a later change count as typed.
    bool keyTyped = false;

    /// The editor that line jumps move: main editor, or the orchestra editor when split.
    TextEditor *jumpTarget() const;
    /// The text changed: the flag follows whether it differs from the text last loaded or
    /// saved (isTextModified()), and contentsChanged() reports the change unless the view was
    /// and stays unmodified.
    void followText();
    /// Runs one of the view's own edits: it opens no completion, and when it changed the text
    /// the view's flag follows it and contentsChanged() reports it once (single view).
    void ownEdit(const std::function<void()> &edit);
    /// The comment marker and indent unit of the document kind (empty: none).
    QString commentMarker() const;
    /// comment() (`uncommentOnly` false) or uncomment() of a csd's selected lines when one of
    /// them lies in the html section: every line as its place takes it, the lines in order,
    /// each placed by the text above it as it stands once commented. False, changing
    /// nothing, when none of them lies there.
    bool commentPageLines(bool uncommentOnly);
    QString indentUnit() const;
    /// The main editor's selection with the cursor at its start and the anchor at its end.
    QTextCursor orderedSelection() const;
    /// Replaces the cursor's selection by `text` and selects the new text.
    void replaceAndSelect(QTextCursor &cursor, const QString &text);
    /// In the split view: the first focused editor of those the clipboard commands serve
    /// (the score editor is handled apart); null when none has the focus.
    QPlainTextEdit *focusedSectionEditor() const;
    /// Runs a clipboard or undo command (called with a QPlainTextEdit* or a ScoreEditor*)
    /// on the editor the user works in (see cut()).
    template <typename Command> void editorCommand(Command command);
    /// Replaces the main editor's whole text by `text` as one undoable own edit (nothing when
    /// it is the same); the cursor goes to the start.
    void replaceMainText(const QString &text);
    /// Split view: shows or hides `editor`.
    void showSectionEditor(QWidget *editor, bool show);
    /// Gives the main editor errorSelections with the bracket highlights it has.
    void showErrorMarks();
    /// Drops the marks whose line's text was taken away.
    void forgetReplacedErrorMarks();
};
