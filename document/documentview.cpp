#include "documentview.h"

#include "document/documentlogging.h"
#include "filebeditor.h"
#include "findreplace.h"
#include "hoverwidget.h"
#include "mysyntaxmenu.h"
#include "scoreeditor.h"
#include "texteditlinenumbers.h"
#include "texteditor.h"
#include "wordindex.h"

#include "base/userprompt.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

const QStringList csdSectionTags = {QStringLiteral("CsInstruments"), QStringLiteral("CsScore"),
                                    QStringLiteral("CsoundSynthesizer"),
                                    QStringLiteral("CsOptions")};

namespace {

constexpr int maxPositionHistory = 1000;

/// Whether the block's text, blanks simplified, begins with one of the marks.
bool beginsWithMark(const QTextBlock &block, const QStringList &marks)
{
    const QString line = block.text().simplified();
    for (const QString &mark : marks) {
        if (line.startsWith(mark))
            return true;
    }
    return false;
}

/// Whether `widget` or one of its children has the keyboard focus.
bool holdsFocus(const QWidget *widget)
{
    if (widget->hasFocus())
        return true;
    const QWidget *focus = QApplication::focusWidget();
    return focus && widget->isAncestorOf(focus);
}

/// A colour of the highlighter's default format, or the editor's own before a theme has set
/// one (the format then holds no colour at all).
QColor formatColor(const QTextCharFormat &format, QTextFormat::Property property,
                   const QWidget *editor, QPalette::ColorRole role)
{
    if (format.hasProperty(property))
        return format.brushProperty(property).color();
    return editor->palette().color(role);
}

} // namespace

void editorJumpToLine(TextEditor *editor, int line)
{
    QTextDocument *document = editor->document();
    const int target = qMin(line, document->blockCount()) - 1;
    // Through the end of the text, so that scrolling back up leaves the line at the top.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    editor->setTextCursor(cursor);
    if (target < 0)
        cursor.movePosition(QTextCursor::Start);
    else
        cursor.setPosition(document->findBlockByNumber(target).position());
    editor->setTextCursor(cursor);
}

DocumentView::DocumentView(QWidget *parent, OpEntryParser *parser)
    : BaseView(parent, parser)
{
    // clang-format off
    optionWords = {"syntax-check-only", "control-rate=", "messagelevel=", "env:", "dither",
                   "sched", "omacro:", "smacro:", "verbose", "sample-accurate", "realtime",
                   "nchnls=", "nchnls_i=", "sinesize", "daemon", "port=", "use-system-sr",
                   "ksmps=", "limiter", "udp-echo", "opcode-dir="};
    // clang-format on
    rtOptionWords = {"rtmidi", "rtaudio"};
    closingCharacters = {")", ",", "\"", "'", "]", "}"};
    autoComplete = true;

    hoverWidget = new HoverWidget(mainEditor);
    hoverLabel = new QLabel(QStringLiteral("Hello"), hoverWidget);
    hoverLabel->setWordWrap(true); // its look follows the editor's as it is shown
    hoverLabel->setMinimumWidth(300);
    hoverLabel->show();
    hoverWidget->hide();

    // The base view has put the editors into the splitter in list order.
    for (QWidget *editor : std::as_const(editors)) {
        editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this,
                &DocumentView::createContextMenu);
    }

    connect(orcEditor, &QPlainTextEdit::textChanged, this,
            [this] { editorTextChanged(orcEditor); });
    connect(orcEditor, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { syntaxCheckIn(orcEditor); });

    setFocusProxy(mainEditor);
    internalChange = false;

    connect(mainEditor, &QPlainTextEdit::textChanged, this, &DocumentView::textChanged);
    connect(mainEditor, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { syntaxCheckIn(mainEditor); });
    connect(mainEditor, &TextEditor::escapePressed, this, &DocumentView::escapePressed);
    connect(mainEditor, &TextEditor::newLine, this, &DocumentView::indentNewLine);
    connect(mainEditor, &TextEditor::requestIndent, this, &DocumentView::indent);
    connect(mainEditor, &TextEditor::requestUnindent, this, &DocumentView::unindent);
    connect(mainEditor, &TextEditor::tabPressed, this, &DocumentView::nextParameter);
    connect(mainEditor, &TextEditor::backtabPressed, this, &DocumentView::prevParameter);
    // In this order: parameter mode ends, then a saved cursor position comes back.
    connect(mainEditor, &TextEditor::arrowPressed, this, &DocumentView::exitParameterMode);
    connect(mainEditor, &TextEditor::enterPressed, this, &DocumentView::finishParameterMode);
    connect(mainEditor, &TextEditor::requestParameterModeExit, this,
            &DocumentView::exitParameterMode);
    // The hint comes once the blank after the comma is typed: that edit's syntax check
    // would hide a box shown before it.
    connect(mainEditor, &TextEditor::showParameterInfo, this, &DocumentView::showHoverText,
            Qt::QueuedConnection);
    connect(mainEditor, &TextEditor::arrowPressed, this, &DocumentView::restoreCursorPosition);
    // The split view's section editors report their edits here: the view follows their text
    // as it follows the main editor's in the single view.
    connect(this, &BaseView::sectionEdited, this, [this] {
        if (isSplitView())
            followText();
    });

    errorMarked = false;
    modified = false;

    connect(mainEditor->document(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int) {
                if (removed > 0 && !errorSelections.isEmpty())
                    forgetReplacedErrorMarks();
            });

    syntaxMenu = new MySyntaxMenu(mainEditor);
    syntaxMenu->setAutoFillBackground(true);
    mainEditor->installEventFilter(this);
    orcEditor->installEventFilter(this);
    wordIndex = new WordIndex(mainEditor->document(), this);

    // Through mode 1 to 0, so that the single view's set-up runs once.
    setViewMode(1);
    setViewMode(0);

    setAcceptDrops(true);
    savedCursorPosition = -1;
    markCurrentPosition();
}

DocumentView::~DocumentView()
{
    // No signal of an editor or of the view may reach the view once this part is gone.
    for (QWidget *editor : std::as_const(editors)) {
        editor->disconnect(this);
        editor->removeEventFilter(this);
    }
    mainEditor->document()->disconnect(this);
    syntaxMenu->disconnect(mainEditor);
    disconnect();
}

void DocumentView::setViewMode(int mode)
{
    if (mode == viewMode)
        return;
    // The editor that has the keyboard (or takes it when its window is active again) is
    // hidden: the keyboard follows the text, with the cursor's place in its section, to the
    // pane of that section or to the single view's editor.
    QWidget *focus = window()->focusWidget();
    const bool hadKeyboard = focus && isAncestorOf(focus);
    const CursorPlace place = hadKeyboard ? cursorPlace(focus) : CursorPlace();
    BaseView::setViewMode(mode);
    // Giving the editors their text was no edit: the flag is the text's state again.
    followText();
    // The hidden editor keeps a text that no longer changes: the words offered are those of
    // the editor being typed in.
    wordIndex->setDocument(completionEditor()->document());
    if (!hadKeyboard)
        return;
    if (!isSplitView()) {
        int start = 0;
        int end = 0;
        if (place.offset >= 0 && sectionSpan(plainTextOf(mainEditor), place.tag, &start, &end)) {
            QTextCursor cursor = mainEditor->textCursor();
            cursor.setPosition(start + std::min(place.offset, end - start));
            mainEditor->setTextCursor(cursor);
            mainEditor->ensureCursorVisible();
        }
        mainEditor->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget *pane = paneOfSection(place.tag);
    if (!pane || !pane->isVisible()) {
        focusTextEditor();
        return;
    }
    if (auto *text = qobject_cast<QPlainTextEdit *>(pane); text && place.offset >= 0) {
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(std::min(place.offset, text->document()->characterCount() - 1));
        text->setTextCursor(cursor);
        text->ensureCursorVisible();
    }
    pane->setFocus(Qt::OtherFocusReason);
}

bool DocumentView::sectionSpan(const QString &text, const QString &tag, int *start, int *end)
{
    // As the split view takes a section out: its first start tag (which may carry attributes)
    // and the end tag after it; the pane's text begins after the start tag's line feed.
    const int open = text.indexOf(QLatin1Char('<') + tag);
    const int openEnd = open < 0 ? -1 : int(text.indexOf(QLatin1Char('>'), open));
    const int close = text.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'));
    if (tag.isEmpty() || openEnd < 0 || close <= openEnd)
        return false;
    *start = openEnd + 1;
    if (*start < close && text.at(*start) == QLatin1Char('\n'))
        ++*start;
    *end = close;
    return true;
}

QWidget *DocumentView::paneOfSection(const QString &tag) const
{
    if (tag == QLatin1String("CsInstruments"))
        return orcEditor;
    if (tag == QLatin1String("CsScore"))
        return scoreEditor;
    if (tag == QLatin1String("CsOptions"))
        return optionsEditor;
    return nullptr;
}

DocumentView::CursorPlace DocumentView::cursorPlace(QWidget *focus) const
{
    CursorPlace place;
    if (isSplitView()) {
        if (focus == orcEditor || focus == optionsEditor) {
            place.tag =
                focus == orcEditor ? QStringLiteral("CsInstruments") : QStringLiteral("CsOptions");
            place.offset = static_cast<QPlainTextEdit *>(focus)->textCursor().position();
        } else if (focus == scoreEditor || scoreEditor->isAncestorOf(focus)) {
            place.tag = QStringLiteral("CsScore"); // the sheet's rows are no text: its start
            place.offset = 0;
        }
        return place;
    }
    const QString text = plainTextOf(mainEditor);
    const int position = mainEditor->textCursor().position();
    for (const QString &tag : {QStringLiteral("CsInstruments"), QStringLiteral("CsScore"),
                               QStringLiteral("CsOptions")}) {
        int start = 0;
        int end = 0;
        if (sectionSpan(text, tag, &start, &end) && position >= start && position <= end) {
            place.tag = tag;
            place.offset = position - start;
        }
    }
    return place;
}

void DocumentView::focusTextEditor()
{
    if (!isSplitView()) {
        setFocus(Qt::OtherFocusReason); // the main editor, the view's focus proxy
        return;
    }
    // The pane that had the keyboard last, while it is shown; else the orchestra's; else the
    // first pane shown.
    QWidget *last = focusWidget();
    QWidget *firstShown = nullptr;
    for (int i = 1; i < editors.size(); ++i) {
        QWidget *pane = editors.at(i);
        if (!pane->isVisible())
            continue;
        if (last && last->isVisible() && (last == pane || pane->isAncestorOf(last))) {
            last->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!firstShown)
            firstShown = pane;
    }
    if (orcEditor->isVisible())
        orcEditor->setFocus(Qt::OtherFocusReason);
    else if (firstShown)
        firstShown->setFocus(Qt::OtherFocusReason);
}

void DocumentView::markCurrentPosition()
{
    positionHistory.append(currentLineNumber());
    while (positionHistory.size() > maxPositionHistory)
        positionHistory.removeFirst();
}

int DocumentView::currentLineNumber() const
{
    if (!isSplitView())
        return mainEditor->textCursor().blockNumber() + 1;
    QWidget *focus = focusWidget();
    if (!focus)
        return -1;
    if (focus == scoreEditor || scoreEditor->isAncestorOf(focus) || focus == filebEditor
        || filebEditor->isAncestorOf(focus)) {
        qCDebug(lcDocument) << "Not implemented for score and fileb editor.";
        return -1;
    }
    if (editors.contains(focus)) {
        if (auto *editor = qobject_cast<QPlainTextEdit *>(focus))
            return editor->textCursor().blockNumber() + 1;
    }
    return -1;
}

bool DocumentView::childHasFocus() const
{
    return hasFocus() || holdsFocus(scoreEditor) || optionsEditor->hasFocus()
           || otherEditor->hasFocus() || otherCsdEditor->hasFocus() || widgetEditor->hasFocus();
}

bool DocumentView::editorHasKeyboard() const
{
    if (!isSplitView())
        return mainEditor->hasFocus();
    return holdsFocus(scoreEditor) || focusedSectionEditor();
}

void DocumentView::print(QPrinter *printer) const
{
    mainEditor->print(printer);
}

void DocumentView::setModified(bool mod)
{
    modified = mod;
    if (mod)
        emit contentsChanged();
}

void DocumentView::followText()
{
    // Modified exactly while the text differs from the one last loaded or saved: an undo or
    // a redo can bring it back, and that change is reported too.
    const bool now = isTextModified();
    if (!now && !modified)
        return;
    modified = now;
    emit contentsChanged();
}

bool DocumentView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == mainEditor || watched == orcEditor)) {
        keyTyped = true;
        // The editor changes its text while it handles the key, before this runs: a key that
        // changed nothing (an arrow, a modifier) leaves no flag for a later change that is no
        // typing, such as the recolouring after OK in Preferences.
        QTimer::singleShot(0, this, [this] { keyTyped = false; });
    }
    return BaseView::eventFilter(watched, event);
}

void DocumentView::textChanged()
{
    editorTextChanged(mainEditor);
}

void DocumentView::editorTextChanged(TextEditor *editor)
{
    // In the split view the main editor's document takes the panes' edits, which the panes
    // report through sectionEdited(); the typing is the pane's.
    if (editor == mainEditor && isSplitView())
        return;
    // Only typing opens the popup: a text given to the view (a document read in, a view-mode
    // change) or the highlighter's recolouring is no typing.
    const bool typed = std::exchange(keyTyped, false);
    if (ownEditDepth > 0) {
        ownEditChanged = true; // the view's own edit: judged when it ends (ownEdit())
        return;
    }
    if (internalChange) {
        internalChange = false; // ignored once
        return;
    }
    if (editor == mainEditor) {
        followText();
        if (!modified)
            return;
    } else if (!isSplitView() || !editor->document()->isModified()) {
        return;
    }
    if (!typed || (fileType != CsdMode && fileType != OrcMode))
        return;
    syntaxCheckIn(editor);
    if (!autoComplete)
        return;
    if (autoCompleteTimer)
        autoCompleteTimer->stop();
    switch (editor->lastKey) {
    case Qt::Key_Space:
    case Qt::Key_Comma:
    case Qt::Key_Colon:
    case Qt::Key_BraceLeft:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return;
    default:
        break;
    }
    if (!autoCompleteTimer) {
        autoCompleteTimer = new QTimer(this);
        autoCompleteTimer->setSingleShot(true);
        connect(autoCompleteTimer, &QTimer::timeout, this, [this] { showCompletion(false); });
    }
    // Restarted by every key: the popup opens the delay after the last one.
    autoCompleteTimer->start(autoCompleteDelay);
}

void DocumentView::insertText(const QString &text, int section)
{
    if (section > 0) {
        qCDebug(lcDocument) << "Section" << section << "not implemented.";
        return;
    }
    QTextCursor cursor = mainEditor->textCursor();
    cursor.insertText(text);
    mainEditor->setTextCursor(cursor);
}

QString DocumentView::getSelectedText(int section) const
{
    switch (section < 0 ? 0 : section) {
    case 0:
        return plainSelection(mainEditor->textCursor());
    case 1:
        return plainSelection(orcEditor->textCursor());
    case 2:
        return scoreEditor->getSelection();
    case 3:
        return plainSelection(optionsEditor->textCursor());
    case 4:
        return QString(); // the embedded files have no text selection
    case 5:
        return plainSelection(otherEditor->textCursor());
    case 6:
        return plainSelection(otherCsdEditor->textCursor());
    case 7:
        return plainSelection(widgetEditor->textCursor());
    case 8:
        return plainSelection(appEditor->textCursor());
    default:
        qCDebug(lcDocument) << "Section" << section << "not implemented.";
        return QString();
    }
}

QString DocumentView::getWidgetsText() const
{
    qCDebug(lcDocument) << "DocumentView::getWidgetsText: Not implemented and will crash!";
    return QStringLiteral("Not implemented.");
}

QString DocumentView::getMacWidgetsText() const
{
    qCDebug(lcDocument) << "DocumentView::getMacWidgetsText: Not implemented and will crash!";
    return QStringLiteral("Not implemented.");
}

QString DocumentView::lineUnderCursor() const
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "lineUnderCursor: Not implemented";
        return QString();
    }
    QTextCursor cursor = mainEditor->textCursor();
    cursor.select(QTextCursor::LineUnderCursor);
    return cursor.selectedText();
}

QString DocumentView::wordUnderCursor() const
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view.";
        return QString();
    }
    QTextCursor cursor = mainEditor->textCursor(); // a copy: the editor keeps its selection
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    return plainSelection(cursor);
}

QString DocumentView::getActiveText() const
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view.";
        return QString();
    }
    const QTextCursor cursor = mainEditor->textCursor();
    QString text = cursor.hasSelection() ? plainSelection(cursor) : cursor.block().text();
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

QString DocumentView::getActiveSection()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view.";
        return QString();
    }
    QStringList startMarks;
    QStringList endMarks;
    if (fileType == CsdMode || fileType == OrcMode) {
        startMarks = {QStringLiteral("instr"), QStringLiteral(";;")};
        endMarks = {QStringLiteral("endin"), QStringLiteral(";;")};
    } else if (fileType == PythonMode) {
        startMarks = endMarks = {QStringLiteral("##")};
    } else {
        return QString();
    }

    QTextCursor cursor = mainEditor->textCursor();
    savedCursorPosition = cursor.position();
    const QTextBlock current = cursor.block();

    QTextBlock first = current;
    while (!beginsWithMark(first, startMarks) && first.previous().isValid())
        first = first.previous();

    // An end mark on the cursor's own line closes the block it ends ("endin" under an
    // instrument), unless that line is where the block starts (a ";;" or "##" line).
    QTextBlock last = current;
    if (first == current || !beginsWithMark(current, endMarks)) {
        for (QTextBlock next = current.next(); next.isValid(); next = next.next()) {
            last = next;
            if (beginsWithMark(next, endMarks))
                break;
        }
    }

    QTextCursor selection(mainEditor->document());
    selection.setPosition(last.position() + last.length() - 1);
    selection.setPosition(first.position(), QTextCursor::KeepAnchor);
    mainEditor->setTextCursor(selection);
    return plainSelection(selection);
}

void DocumentView::setAutoComplete(bool enabled, int delay)
{
    autoComplete = enabled;
    if (delay > 0)
        autoCompleteDelay = delay;
    if (!enabled && autoCompleteTimer)
        autoCompleteTimer->stop(); // no list comes from the typing before
}

bool DocumentView::isCompletionPending() const
{
    return autoCompleteTimer && autoCompleteTimer->isActive();
}

void DocumentView::setAutoParameterMode(bool on)
{
    autoParameterMode = on;
}

void DocumentView::restoreCursorPosition()
{
    if (savedCursorPosition < 0)
        return;
    qCDebug(lcDocument) << "Restoring cursor position to" << savedCursorPosition;
    QTextCursor cursor = mainEditor->textCursor();
    // The text may have become shorter since the position was saved.
    const int end = mainEditor->document()->characterCount() - 1;
    cursor.setPosition(qMin(savedCursorPosition, end));
    mainEditor->setTextCursor(cursor);
    savedCursorPosition = -1;
}

void DocumentView::findReplace()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view.";
        return;
    }
    // A selection of exactly one word becomes the find text.
    const QTextCursor cursor = mainEditor->textCursor();
    const QString selected = cursor.selectedText();
    if (!selected.isEmpty()) {
        QTextCursor word(mainEditor->document());
        word.setPosition(cursor.selectionStart());
        word.select(QTextCursor::WordUnderCursor);
        if (word.selectedText() == selected)
            lastSearch = selected;
    }
    auto *dialog = new FindReplace(this, mainEditor, &lastSearch, &lastReplace, &findCaseSensitive);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &FindReplace::findString, this, qOverload<QString>(&DocumentView::findString));
    dialog->show();
}

void DocumentView::findString(QString query)
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view.";
        return;
    }
    const QString text = query.isEmpty() ? lastSearch : query;
    QTextDocument::FindFlags flags;
    if (findCaseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    while (true) {
        // An empty text never matches: it is nowhere to be found, not everywhere.
        if (!text.isEmpty() && mainEditor->find(text, flags))
            return;
        const QMessageBox::StandardButton answer = UserPrompt::question(
            this, tr("Tonelith"),
            tr("The string was not found.\nWould you like to start from the top?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        mainEditor->moveCursor(QTextCursor::Start);
        if (text.isEmpty())
            return; // asking again could never end
    }
}

TextEditor *DocumentView::jumpTarget() const
{
    return isSplitView() ? orcEditor : mainEditor;
}

void DocumentView::escapePressed()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    if (errorMarked)
        unmarkErrorLines();
    if (mainEditor->parameterMode) {
        // Right, then left: a move with a selection only collapses it, so the selected
        // argument is dropped and the cursor stands one left of where it ended.
        QTextCursor cursor = mainEditor->textCursor();
        if (cursor.hasSelection())
            cursor.setPosition(cursor.selectionEnd());
        else
            cursor.movePosition(QTextCursor::NextCharacter);
        cursor.movePosition(QTextCursor::PreviousCharacter);
        mainEditor->setTextCursor(cursor);
        exitParameterMode();
        return;
    }
    if (hoverLabel->isVisible())
        hoverWidget->hide();
    else
        qCDebug(lcDocument)
            << "closeExtraPanels now omitted -  let know, if it should be brought back.";
}

void DocumentView::exitParameterMode()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
    } else {
        mainEditor->parameterMode = false;
        mainEditor->setCursorWidth(1);
    }
    hoverWidget->hide();
}

void DocumentView::markErrorLines(QList<std::pair<int, QString>> lines)
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    const QTextCharFormat textFormat = highlighter.getFormat(QStringLiteral("default"));
    const QColor foreground =
        formatColor(textFormat, QTextFormat::ForegroundBrush, mainEditor, QPalette::Text);
    const QColor background =
        formatColor(textFormat, QTextFormat::BackgroundBrush, mainEditor, QPalette::Base);
    QTextDocument *document = mainEditor->document();

    // A red of the background's own brightness: light red on light text backgrounds, dark red
    // on dark ones.
    QColor errorColor = foreground.lightness() < background.lightness() ? background.darker(200)
                                                                        : background.lighter(200);
    errorColor.setRed(qMin(255, int(2.5 * errorColor.blue())));
    QTextCharFormat errorFormat;
    errorFormat.setBackground(errorColor);
    errorFormat.setProperty(errorMarkProperty, true);

    // The marks are drawn over the text, never written into it: the text, its undo history
    // and its modified state stay as they are.
    QTextBlock last;
    for (const auto &error : std::as_const(lines)) {
        const int number = qBound(1, error.first, document->blockCount());
        QTextBlock block = document->findBlockByNumber(number - 1);
        // The empty line after a final line feed is no line of the text: a line past the end
        // of the text marks the last line that has text.
        if (block == document->lastBlock() && block.length() <= 1 && block.previous().isValid())
            block = block.previous();
        last = block;
        errorMarked = true;
        // A line without text shows no background: there is nothing to mark.
        const bool known = std::any_of(errorSelections.cbegin(), errorSelections.cend(),
                                       [&block](const QTextEdit::ExtraSelection &mark) {
                                           return mark.cursor.block() == block;
                                       });
        if (known || block.length() <= 1)
            continue;
        QTextEdit::ExtraSelection mark;
        mark.format = errorFormat;
        mark.cursor = QTextCursor(block);
        mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        errorSelections.append(mark);
    }
    showErrorMarks();
    // The last line reported is scrolled to, the cursor at its start. Nothing is selected: the
    // user's first key starts the fix there and replaces no line.
    if (last.isValid())
        mainEditor->setTextCursor(QTextCursor(last));
}

void DocumentView::unmarkErrorLines()
{
    if (!errorMarked)
        return;
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    errorMarked = false;
    errorSelections.clear();
    showErrorMarks();
}

void DocumentView::showErrorMarks()
{
    // The bracket highlights of the cursor stay; the marks are the view's list.
    QList<QTextEdit::ExtraSelection> shown = errorSelections;
    for (const QTextEdit::ExtraSelection &selection : mainEditor->extraSelections()) {
        if (!selection.format.hasProperty(errorMarkProperty))
            shown.append(selection);
    }
    mainEditor->setExtraSelections(shown);
}

void DocumentView::forgetReplacedErrorMarks()
{
    // A mark whose line's text was taken away (a text read in or rewritten as a whole) has
    // lost its line: its selection is empty (every mark selects a line's text).
    const auto lost = [](const QTextEdit::ExtraSelection &mark) {
        return !mark.cursor.hasSelection();
    };
    const auto end = std::remove_if(errorSelections.begin(), errorSelections.end(), lost);
    if (end == errorSelections.end())
        return;
    errorSelections.erase(end, errorSelections.end());
    errorMarked = !errorSelections.isEmpty();
    showErrorMarks();
}

void DocumentView::jumpToLine(int line, bool mark)
{
    if (mark)
        markCurrentPosition();
    editorJumpToLine(jumpTarget(), line);
}

void DocumentView::goBackToPreviousPosition()
{
    if (positionHistory.isEmpty())
        return;
    // A jump back records nothing, so repeated calls walk the history back.
    editorJumpToLine(jumpTarget(), positionHistory.takeLast());
}

void DocumentView::gotoNextLine()
{
    // The next text line, not the next visual row: after evaluating a wrapped line, the
    // next evaluation takes the line below it.
    mainEditor->moveCursor(QTextCursor::NextBlock);
}

void DocumentView::gotoLineDialog()
{
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("gotoLineDialog"));
    dialog->resize(300, 120);
    dialog->setModal(true);
    dialog->setWindowTitle(tr("Go to Line"));
    auto *layout = new QGridLayout(dialog);
    auto *label = new QLabel(tr("Go To Line: "), dialog);
    auto *spinBox = new QSpinBox(dialog);
    spinBox->setObjectName(QStringLiteral("lineSpinBox"));
    spinBox->setRange(0, 99999999);
    spinBox->setLocale(QLocale());
    // The line the cursor is on: a Return alone leaves it there.
    spinBox->setValue(jumpTarget()->textCursor().blockNumber() + 1);
    auto *okButton = new QPushButton(tr("Ok"), dialog);
    okButton->setObjectName(QStringLiteral("okButton"));
    layout->addWidget(label, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(spinBox, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(okButton, 10, 1, Qt::AlignCenter);

    connect(okButton, &QPushButton::clicked, this, [this, spinBox] {
        markCurrentPosition();
        editorJumpToLine(jumpTarget(), spinBox->value());
    });
    connect(okButton, &QPushButton::clicked, dialog, &QDialog::close);
    spinBox->setFocus(Qt::OtherFocusReason);
    spinBox->selectAll();
    dialog->show();
}

// ---------------------------------------------------------------------------------------
// Line commands

void DocumentView::ownEdit(const std::function<void()> &edit)
{
    // Nested own edits are part of the outer one.
    if (ownEditDepth++ == 0)
        ownEditChanged = false;
    edit();
    if (--ownEditDepth > 0)
        return;
    const bool changed = ownEditChanged;
    ownEditChanged = false;
    // An own edit opens no completion, but it is an edit: the view's flag follows the text and
    // its page hears of it once. The split view's section editors report through
    // sectionEdited().
    if (changed && !isSplitView())
        followText();
}

QString DocumentView::commentMarker() const
{
    switch (fileType) {
    case CsdMode:
    case OrcMode:
    case ScoMode:
    case IncMode:
        return QStringLiteral(";");
    case PythonMode:
        return QStringLiteral("#");
    default:
        return QString();
    }
}

QString DocumentView::indentUnit() const
{
    switch (fileType) {
    case CsdMode:
    case OrcMode:
    case ScoMode:
    case IncMode:
        return QStringLiteral("\t");
    case PythonMode:
        return QStringLiteral("    ");
    default:
        return QString();
    }
}

QTextCursor DocumentView::orderedSelection() const
{
    QTextCursor cursor = mainEditor->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    cursor.setPosition(end);
    cursor.setPosition(start, QTextCursor::KeepAnchor);
    return cursor;
}

void DocumentView::replaceAndSelect(QTextCursor &cursor, const QString &text)
{
    const int start = cursor.selectionStart();
    ownEdit([&] { cursor.insertText(text); });
    cursor.setPosition(start);
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    mainEditor->setTextCursor(cursor);
}

namespace {

/// What comments one line out: `open` before it and `close` after it.
struct LineComment
{
    QLatin1String open;
    QLatin1String close;
};

/// How a line of an html page is commented where it begins.
LineComment pageLineComment(PagePart part)
{
    switch (part) {
    case PagePart::Script:
    case PagePart::ScriptComment:
        return {QLatin1String("//"), QLatin1String()};
    case PagePart::Style:
    case PagePart::StyleComment:
        return {QLatin1String("/*"), QLatin1String("*/")};
    case PagePart::Markup:
    case PagePart::MarkupComment:
        break;
    }
    return {QLatin1String("<!--"), QLatin1String("-->")};
}

/// Where a line lies in a csd: its section and, in the html section, the part of the page.
struct PagePlace
{
    int section = CsdSection::Other;
    PagePart part = PagePart::Markup;
};

/// Where `line` begins: the section of the nearest tag line above it, as the highlighter
/// takes it, and in the html section the part of the page the lines between leave.
PagePlace placeOfLine(const QTextBlock &line)
{
    PagePlace place;
    QTextBlock tagLine = line.previous();
    while (tagLine.isValid() && sectionOfTagLine(tagLine.text()) < 0)
        tagLine = tagLine.previous();
    if (!tagLine.isValid())
        return place;
    place.section = sectionOfTagLine(tagLine.text());
    if (place.section == CsdSection::Html) {
        for (QTextBlock block = tagLine.next(); block != line; block = block.next())
            place.part = readPageLine(block.text(), place.part);
    }
    return place;
}

/// The section a tag line sets, commented or not (a tag line is Csound's: it takes ";");
/// -1 for a line that is no tag line.
int pageTagSection(const QString &line)
{
    return sectionOfTagLine(line.startsWith(QLatin1Char(';')) ? line.mid(1) : line);
}

/// The lines first to last, beginning at `place`, commented (or uncommented) each as the
/// language it lies in takes comments. Each line is placed by the commented text above it:
/// commenting a script's start tag makes the script's lines markup, which "<!--" then
/// comments, and uncommenting reads the same places back. *inPage: whether a line lay in the
/// html section.
QStringList commentedPageLines(const QTextBlock &first, const QTextBlock &last, PagePlace place,
                               bool uncommenting, bool *inPage)
{
    const LineComment csound{QLatin1String(";"), QLatin1String()};
    QStringList lines;
    *inPage = false;
    for (QTextBlock block = first;; block = block.next()) {
        const QString text = block.text();
        const int tag = pageTagSection(text);
        LineComment marks = csound;
        if (tag >= 0) {
            place = {tag, PagePart::Markup};
        } else if (place.section == CsdSection::Html) {
            marks = pageLineComment(place.part);
            *inPage = true;
        }
        QString changed = text;
        if (!uncommenting) {
            changed = marks.open + text + marks.close;
        } else {
            if (changed.startsWith(marks.open))
                changed.remove(0, marks.open.size());
            if (!marks.close.isEmpty() && changed.endsWith(marks.close))
                changed.chop(marks.close.size());
        }
        if (tag < 0 && place.section == CsdSection::Html)
            place.part = readPageLine(uncommenting ? text : changed, place.part);
        lines << changed;
        if (block == last)
            break;
    }
    return lines;
}

} // namespace

bool DocumentView::commentPageLines(bool uncommentOnly)
{
    if (fileType != CsdMode)
        return false;
    const QTextCursor selection = orderedSelection();
    QTextDocument *document = mainEditor->document();
    const QTextBlock first = document->findBlock(selection.selectionStart());
    QTextBlock last = document->findBlock(selection.selectionEnd());
    // A selection that ends at the very start of a line leaves that line alone.
    if (last != first && selection.selectionEnd() == last.position())
        last = last.previous();

    // The first line decides whether the lines are commented or uncommented.
    const PagePlace place = placeOfLine(first);
    const QString firstText = first.text();
    const bool csoundLine = pageTagSection(firstText) >= 0 || place.section != CsdSection::Html;
    const QLatin1String firstOpen =
        csoundLine ? QLatin1String(";") : pageLineComment(place.part).open;
    const bool uncommenting = uncommentOnly || firstText.startsWith(firstOpen);

    bool inPage = false;
    const QStringList lines = commentedPageLines(first, last, place, uncommenting, &inPage);
    if (!inPage)
        return false;
    QTextCursor cursor(document);
    cursor.setPosition(first.position());
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    replaceAndSelect(cursor, lines.join(QLatin1Char('\n')));
    return true;
}

void DocumentView::comment()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    const QString marker = commentMarker();
    if (marker.isEmpty())
        return;
    if (commentPageLines(false))
        return;
    QTextCursor cursor = orderedSelection();
    if (!cursor.atBlockStart())
        cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    QString text = plainSelection(cursor);
    if (text.startsWith(marker)) {
        uncomment();
        return;
    }
    text = marker + text.replace(QLatin1Char('\n'), QLatin1Char('\n') + marker);
    // A selection that ends at the very start of a line leaves that line alone.
    if (text.endsWith(QLatin1Char('\n') + marker))
        text.chop(marker.size());
    replaceAndSelect(cursor, text);
}

void DocumentView::uncomment()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    const QString marker = commentMarker();
    if (marker.isEmpty())
        return;
    if (commentPageLines(true))
        return;
    QTextCursor cursor = orderedSelection();
    QString text = plainSelection(cursor);
    if (!cursor.atBlockStart() && !text.startsWith(marker)) {
        cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
        text = plainSelection(cursor);
    }
    if (text.startsWith(marker))
        text.remove(0, marker.size());
    // Only markers at a line's very start: one after leading blanks stays.
    text.replace(QLatin1Char('\n') + marker, QStringLiteral("\n"));
    replaceAndSelect(cursor, text);
}

void DocumentView::indent()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    const QString unit = indentUnit();
    if (unit.isEmpty())
        return;
    const bool hadSelection = mainEditor->textCursor().hasSelection();
    QTextCursor cursor = orderedSelection();
    if (!cursor.atBlockStart()) {
        cursor.movePosition(QTextCursor::StartOfLine,
                            hadSelection ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    }
    QString text = hadSelection ? plainSelection(cursor) : QString();
    text = unit + text.replace(QLatin1Char('\n'), QLatin1Char('\n') + unit);
    if (text.endsWith(QLatin1Char('\n') + unit))
        text.chop(unit.size());
    if (hadSelection) {
        replaceAndSelect(cursor, text);
        return;
    }
    ownEdit([&] { cursor.insertText(text); }); // the cursor ends right after the unit
    mainEditor->setTextCursor(cursor);
}

void DocumentView::unindent()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    const QString unit = indentUnit();
    if (unit.isEmpty())
        return;
    QTextCursor cursor = orderedSelection();
    if (!cursor.atBlockStart())
        cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    QString text = plainSelection(cursor);
    if (fileType == PythonMode) {
        int tabs = 0;
        while (tabs < text.size() && text.at(tabs) == QLatin1Char('\t'))
            ++tabs;
        text.remove(0, tabs);
    }
    if (text.startsWith(unit))
        text.remove(0, unit.size());
    text.replace(QLatin1Char('\n') + unit, QStringLiteral("\n"));
    replaceAndSelect(cursor, text);
}

void DocumentView::killLine()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    QTextCursor cursor = mainEditor->textCursor();
    cursor.clearSelection();
    if (!cursor.atBlockStart())
        cursor.movePosition(QTextCursor::StartOfBlock);
    const QTextBlock next = cursor.block().next();
    if (!next.isValid())
        return; // the last line has no line break to take
    cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    ownEdit([&] { cursor.removeSelectedText(); });
    mainEditor->setTextCursor(cursor);
}

void DocumentView::killToEnd()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    QTextCursor cursor = mainEditor->textCursor();
    cursor.clearSelection();
    if (cursor.atBlockEnd())
        return;
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    ownEdit([&] { cursor.removeSelectedText(); });
    mainEditor->setTextCursor(cursor);
}

void DocumentView::indentNewLine()
{
    QTextCursor cursor = mainEditor->textCursor();
    const QTextBlock previous = cursor.block().previous();
    if (!previous.isValid())
        return;
    QString insertion;
    switch (fileType) {
    case CsdMode:
    case OrcMode:
    case ScoMode:
    case IncMode: {
        const QString line = previous.text();
        int blanks = 0;
        while (blanks < line.size()
               && (line.at(blanks) == QLatin1Char(' ') || line.at(blanks) == QLatin1Char('\t')))
            ++blanks;
        insertion = line.left(blanks);
        if (!insertion.isEmpty())
            qCDebug(lcDocument) << "Captured text" << insertion;
        break;
    }
    case PythonMode:
        if (previous.text().endsWith(QLatin1Char(':')))
            insertion = QStringLiteral("    ");
        break;
    default:
        break;
    }
    if (insertion.isEmpty())
        return;
    ownEdit([&] { cursor.insertText(insertion); });
    mainEditor->setTextCursor(cursor);
}

void DocumentView::finishParameterMode()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    if (!mainEditor->parameterMode) {
        hoverWidget->hide();
        return;
    }
    killToEnd(); // the parameters not filled in
    exitParameterMode();
}

QPlainTextEdit *DocumentView::focusedSectionEditor() const
{
    for (QPlainTextEdit *editor :
         {static_cast<QPlainTextEdit *>(orcEditor), static_cast<QPlainTextEdit *>(optionsEditor),
          static_cast<QPlainTextEdit *>(otherEditor), static_cast<QPlainTextEdit *>(otherCsdEditor),
          static_cast<QPlainTextEdit *>(widgetEditor), static_cast<QPlainTextEdit *>(appEditor)}) {
        if (editor->hasFocus())
            return editor;
    }
    return nullptr;
}

template <typename Command> void DocumentView::editorCommand(Command command)
{
    if (!isSplitView())
        command(static_cast<QPlainTextEdit *>(mainEditor));
    else if (holdsFocus(scoreEditor))
        command(scoreEditor);
    else if (QPlainTextEdit *editor = focusedSectionEditor())
        command(editor);
}

void DocumentView::cut()
{
    editorCommand([](auto *editor) { editor->cut(); });
}

void DocumentView::copy()
{
    editorCommand([](auto *editor) { editor->copy(); });
}

void DocumentView::paste()
{
    editorCommand([](auto *editor) { editor->paste(); });
}

void DocumentView::undo()
{
    // The split view's text panes keep no history: the text's own is undone.
    if (isTextPane(QApplication::focusWidget()))
        undoText();
    else
        editorCommand([](auto *editor) { editor->undo(); });
    escapePressed();
}

void DocumentView::redo()
{
    if (isTextPane(QApplication::focusWidget()))
        redoText();
    else
        editorCommand([](auto *editor) { editor->redo(); });
}

void DocumentView::evaluate()
{
    emit evaluate(getActiveText());
}

// ---------------------------------------------------------------------------------------
// Section editors and user-defined opcodes

void DocumentView::showSectionEditor(QWidget *editor, bool show)
{
    // The view mode stays: its next change decides the editors' visibility again.
    if (!isSplitView())
        return;
    const bool hadKeyboard = !show && holdsFocus(editor);
    editor->setVisible(show);
    // Keys typed into a pane gone would be lost, or reach whatever the focus chain gives them
    // to: another pane of the view takes them.
    if (hadKeyboard)
        focusTextEditor();
}

void DocumentView::showOrc(bool show)
{
    showSectionEditor(orcEditor, show);
}

void DocumentView::showScore(bool show)
{
    showSectionEditor(scoreEditor, show);
}

void DocumentView::showOptions(bool show)
{
    showSectionEditor(optionsEditor, show);
}

void DocumentView::showFileB(bool show)
{
    showSectionEditor(filebEditor, show);
}

void DocumentView::showOther(bool show)
{
    showSectionEditor(otherEditor, show);
}

void DocumentView::showOtherCsd(bool show)
{
    showSectionEditor(otherCsdEditor, show);
}

void DocumentView::showWidgetEdit(bool show)
{
    showSectionEditor(widgetEditor, show);
}

void DocumentView::showAppEdit(bool show)
{
    showSectionEditor(appEditor, show);
}

void DocumentView::setParsedUDOs(QList<QString> names)
{
    highlighter.setUDOs(names);
}

// ---------------------------------------------------------------------------------------
// Channel opcodes

namespace {

/// The line rewrite of both conversions: `rename` becomes `renameTo`; in a line without it,
/// `swap` becomes `swapTo` and the two arguments after the name change places (a comment
/// after them stays at the end).
QString rewriteChannelLines(const QString &text, const QString &rename, const QString &renameTo,
                            const QString &swap, const QString &swapTo)
{
    static const QRegularExpression commentStart(QStringLiteral("[\\s]*[;]"));
    QString result;
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line feed ends the last line; it starts no empty line of its own.
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString line : std::as_const(lines)) {
        if (line.contains(rename)) {
            line.replace(rename, renameTo);
        } else if (line.contains(swap)) {
            line.replace(swap, swapTo);
            const int n = int(line.indexOf(swapTo) + swapTo.size());
            const int k = int(line.indexOf(QLatin1Char(',')));
            const int j = int(line.indexOf(commentStart, k + 1));
            const QString first = (k < n ? line.mid(n) : line.mid(n, k - n)).trimmed();
            const QString second = (j < 0 ? line.mid(k + 1) : line.mid(k + 1, j - k - 1)).trimmed();
            QString changed =
                line.left(n) + QLatin1Char(' ') + second + QStringLiteral(", ") + first;
            if (j > 0)
                changed += QLatin1Char(' ') + line.mid(j);
            line = changed;
        }
        result += line + QLatin1Char('\n');
    }
    return result;
}

} // namespace

QString DocumentView::changeToInvalue(const QString &text)
{
    return rewriteChannelLines(text, QStringLiteral("chnget"), QStringLiteral("invalue"),
                               QStringLiteral("chnset"), QStringLiteral("outvalue"));
}

QString DocumentView::changeToChnget(const QString &text)
{
    return rewriteChannelLines(text, QStringLiteral("invalue"), QStringLiteral("chnget"),
                               QStringLiteral("outvalue"), QStringLiteral("chnset"));
}

void DocumentView::replaceMainText(const QString &text)
{
    if (text == plainTextOf(mainEditor))
        return;
    // One edit over the whole text: Undo brings the text before the rewrite back.
    QTextCursor cursor(mainEditor->document());
    ownEdit([&] {
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        cursor.endEditBlock();
    });
    cursor.movePosition(QTextCursor::Start);
    mainEditor->setTextCursor(cursor);
}

void DocumentView::getToIn()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view.";
        return;
    }
    replaceMainText(changeToInvalue(plainTextOf(mainEditor)));
}

void DocumentView::inToGet()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view.";
        return;
    }
    replaceMainText(changeToChnget(plainTextOf(mainEditor)));
}

void DocumentView::insertChn_k(QString channel)
{
    // The main editor is hidden in the split view and its text is replaced when the view
    // changes back: a declaration written there would be lost.
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    QTextDocument *document = mainEditor->document();
    const QTextCursor saved = mainEditor->textCursor(); // moves along with the edits below
    const QString marker = QStringLiteral("\n;;channels\n");
    QTextCursor cursor(document);
    // Start of the block after `block`, or the end of the text after the last block.
    const auto afterBlock = [&cursor](const QTextBlock &block) {
        if (block.next().isValid())
            cursor.setPosition(block.next().position());
        else
            cursor.movePosition(QTextCursor::End);
    };
    const QTextCursor channels = document->find(QStringLiteral(";;channels"), 0);
    if (!channels.isNull()) {
        afterBlock(channels.block());
    } else if (const QTextCursor found = document->find(QStringLiteral("0dbfs"), 0);
               !found.isNull()) {
        afterBlock(found.block());
        ownEdit([&] { cursor.insertText(marker); });
    } else if (const QTextCursor instr = document->find(QStringLiteral("instr "), 0);
               !instr.isNull()) {
        cursor.setPosition(instr.block().position());
        if (!cursor.movePosition(QTextCursor::PreviousBlock))
            cursor.movePosition(QTextCursor::Start);
        ownEdit([&] {
            cursor.insertText(QStringLiteral("\n"));
            if (!cursor.movePosition(QTextCursor::PreviousBlock))
                cursor.movePosition(QTextCursor::Start);
            cursor.insertText(marker);
        });
    } else {
        const QMessageBox::StandardButton answer = UserPrompt::question(
            this, tr("Tonelith"),
            tr("Could find section ;;channels\nIs it OK to insert ;;channels and chn_k "
               "declaration before in the current position?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        mainEditor->setTextCursor(saved);
        if (answer != QMessageBox::Yes)
            return;
        cursor = saved;
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::StartOfBlock);
        ownEdit([&] { cursor.insertText(marker); });
    }
    // Declared only with its closing quote: "amp" is not declared by "amplitude".
    if (getBasicText().contains(QStringLiteral("chn_k \"%1\"").arg(channel))) {
        UserPrompt::information(this, tr("Tonelith"), tr("This channel is already declared."));
    } else {
        // Right under the marker line: the newest declaration comes first.
        ownEdit([&] { cursor.insertText(QStringLiteral("chn_k \"%1\",3\n").arg(channel)); });
    }
    mainEditor->setTextCursor(saved);
}
