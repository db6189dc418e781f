#include "documentview.h"

#include "filebeditor.h"
#include "findreplace.h"
#include "hoverwidget.h"
#include "mysyntaxmenu.h"
#include "scoreeditor.h"
#include "texteditlinenumbers.h"
#include "texteditor.h"

#include "engine/userprompt.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

const QStringList csdSectionTags = {QStringLiteral("CsInstruments"), QStringLiteral("CsScore"),
                                    QStringLiteral("CsoundSynthesizer"),
                                    QStringLiteral("CsOptions")};

namespace {

constexpr int maxPositionHistory = 1000;

/// A cursor's selection as "\n" text (the cursor holds paragraph and line separators).
QString plainSelection(const QTextCursor &cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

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
    hoverLabel->setStyleSheet(
        "QLabel {  border: 1px solid #505050;  border-radius: 4px;  padding: 2px;  "
        "background-color: #eaeac5;  color: #202020; };");
    hoverLabel->setWordWrap(true);
    hoverLabel->setMinimumWidth(300);
    hoverLabel->show();
    hoverWidget->hide();

    // The base view has put the editors into the splitter in list order.
    for (QWidget *editor : std::as_const(editors))
        editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    connect(orcEditor, &QPlainTextEdit::textChanged, this, &DocumentView::textChanged);

    setFocusProxy(mainEditor);
    internalChange = false;

    connect(mainEditor, &QPlainTextEdit::textChanged, this, &DocumentView::textChanged);
    connect(mainEditor, &TextEditor::escapePressed, this, &DocumentView::escapePressed);
    connect(mainEditor, &TextEditor::requestParameterModeExit, this,
            &DocumentView::exitParameterMode);
    // In this order: parameter mode ends, then a saved cursor position comes back.
    connect(mainEditor, &TextEditor::arrowPressed, this, &DocumentView::exitParameterMode);
    connect(mainEditor, &TextEditor::arrowPressed, this, &DocumentView::restoreCursorPosition);
    // The split view's section editors report their edits here: they make the document
    // modified as the main editor's do in the single view.
    connect(this, &BaseView::sectionEdited, this, [this] {
        if (isSplit())
            setModified(true);
    });

    errorMarked = false;
    modified = false;

    syntaxMenu = new MySyntaxMenu(mainEditor);
    syntaxMenu->setAutoFillBackground(true);
    connect(syntaxMenu, &MySyntaxMenu::keyPressed, mainEditor, &QPlainTextEdit::insertPlainText);

    // Through mode 1 to 0, so that the single view's set-up runs once.
    setViewMode(1);
    setViewMode(0);
    // The round trip has given the empty text a final line feed: a new view starts empty.
    mainEditor->clear();

    setAcceptDrops(true);
    savedCursorPosition = -1;
    markCurrentPosition();
}

DocumentView::~DocumentView()
{
    // No signal of an editor or of the view may reach the view once this part is gone.
    for (QWidget *editor : std::as_const(editors))
        editor->disconnect(this);
    syntaxMenu->disconnect(mainEditor);
    disconnect();
}

void DocumentView::markCurrentPosition()
{
    positionHistory.append(currentLineNumber());
    while (positionHistory.size() > maxPositionHistory)
        positionHistory.removeFirst();
}

int DocumentView::currentLineNumber() const
{
    if (!isSplit())
        return mainEditor->textCursor().blockNumber() + 1;
    QWidget *focus = focusWidget();
    if (!focus)
        return -1;
    if (focus == scoreEditor || scoreEditor->isAncestorOf(focus) || focus == filebEditor
        || filebEditor->isAncestorOf(focus)) {
        qDebug() << "Not implemented for score and fileb editor.";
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

void DocumentView::print(QPrinter *printer) const
{
    mainEditor->print(printer);
}

void DocumentView::setModified(bool mod)
{
    if (mod)
        emit contentsChanged();
    modified = mod;
}

void DocumentView::textChanged()
{
    if (internalChange) {
        internalChange = false;
        return;
    }
    // In the split view the section editors report their edits through sectionEdited().
    if (isSplit())
        return;
    if (!mainEditor->document()->isModified()) {
        modified = false;
        return;
    }
    emit contentsChanged();
    modified = true;
    // The completion popup opens from here once it exists: the settings are kept in
    // autoComplete and autoCompleteDelay.
}

void DocumentView::insertText(const QString &text, int section)
{
    if (section > 0) {
        qDebug() << "Section" << section << "not implemented.";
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
        qDebug() << "Section" << section << "not implemented.";
        return QString();
    }
}

QString DocumentView::getWidgetsText() const
{
    qDebug() << "DocumentView::getWidgetsText not implemented";
    return QStringLiteral("Not implemented.");
}

QString DocumentView::getMacWidgetsText() const
{
    qDebug() << "DocumentView::getMacWidgetsText not implemented";
    return QStringLiteral("Not implemented.");
}

QString DocumentView::lineUnderCursor() const
{
    if (isSplit()) {
        qDebug() << "lineUnderCursor: Not implemented";
        return QString();
    }
    QTextCursor cursor = mainEditor->textCursor();
    cursor.select(QTextCursor::LineUnderCursor);
    return cursor.selectedText();
}

QString DocumentView::wordUnderCursor() const
{
    if (isSplit()) {
        qDebug() << "Not implemented for split view.";
        return QString();
    }
    QTextCursor cursor = mainEditor->textCursor(); // a copy: the editor keeps its selection
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    return plainSelection(cursor);
}

QString DocumentView::getActiveText() const
{
    if (isSplit()) {
        qDebug() << "Not implemented for split view.";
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
    if (isSplit()) {
        qDebug() << "Not implemented for split view.";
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
}

void DocumentView::setAutoParameterMode(bool on)
{
    autoParameterMode = on;
}

void DocumentView::restoreCursorPosition()
{
    if (savedCursorPosition < 0)
        return;
    qDebug() << "Restoring cursor position to" << savedCursorPosition;
    QTextCursor cursor = mainEditor->textCursor();
    // The text may have become shorter since the position was saved.
    const int end = mainEditor->document()->characterCount() - 1;
    cursor.setPosition(qMin(savedCursorPosition, end));
    mainEditor->setTextCursor(cursor);
    savedCursorPosition = -1;
}

void DocumentView::findReplace()
{
    if (isSplit()) {
        qDebug() << "Not implemented for split view.";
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
    if (isSplit()) {
        qDebug() << "Not implemented for split view.";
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
            this, tr("Find and replace"),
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
    return isSplit() ? orcEditor : mainEditor;
}

void DocumentView::escapePressed()
{
    if (isSplit()) {
        qDebug() << "Not implemented for split view";
        return;
    }
    if (errorMarked)
        unmarkErrorLines();
    if (mainEditor->parameterMode) {
        // Right and back left drops the selected argument and keeps the cursor at its end.
        mainEditor->moveCursor(QTextCursor::NextCharacter);
        mainEditor->moveCursor(QTextCursor::PreviousCharacter);
        exitParameterMode();
        return;
    }
    if (hoverLabel->isVisible())
        hoverWidget->hide();
    else
        qDebug() << "closeExtraPanels now omitted -  let know, if it should be brought back.";
}

void DocumentView::exitParameterMode()
{
    if (isSplit()) {
        qDebug() << "Not implemented for split view";
    } else {
        mainEditor->parameterMode = false;
        mainEditor->setCursorWidth(1);
    }
    hoverWidget->hide();
}

void DocumentView::markErrorLines(QList<std::pair<int, QString>> lines)
{
    if (isSplit()) {
        qDebug() << "Not implemented for split view";
        return;
    }
    const QTextCharFormat textFormat = highlighter.getFormat(QStringLiteral("default"));
    const QColor foreground =
        formatColor(textFormat, QTextFormat::ForegroundBrush, mainEditor, QPalette::Text);
    const QColor background =
        formatColor(textFormat, QTextFormat::BackgroundBrush, mainEditor, QPalette::Base);
    QTextDocument *document = mainEditor->document();
    const bool wasModified = document->isModified();

    // A red of the background's own brightness: light red on light text backgrounds, dark red
    // on dark ones.
    QColor errorColor = foreground.lightness() < background.lightness() ? background.darker(200)
                                                                        : background.lighter(200);
    errorColor.setRed(qMin(255, int(2.5 * errorColor.blue())));
    QTextCharFormat errorFormat;
    errorFormat.setBackground(errorColor);

    for (const auto &error : std::as_const(lines)) {
        const int number = qBound(1, error.first, document->blockCount());
        QTextBlock block = document->findBlockByNumber(number - 1);
        // The empty line after a final line feed cannot show a background: a line past the
        // end of the text marks the last line that has text.
        if (block == document->lastBlock() && block.length() <= 1 && block.previous().isValid())
            block = block.previous();
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // The view's own edit: no completion, no contentsChanged. The flag is cleared again
        // at once, so that an empty line (no change, no signal) cannot swallow the next edit.
        internalChange = true;
        cursor.mergeCharFormat(errorFormat);
        internalChange = false;
        mainEditor->setTextCursor(cursor);
        errorMarked = true;
        if (!wasModified)
            document->setModified(false); // marking is no edit of the document
    }
}

void DocumentView::unmarkErrorLines()
{
    if (!errorMarked)
        return;
    if (isSplit()) {
        qDebug() << "Not implemented for split view";
        return;
    }
    QScrollBar *scrollBar = mainEditor->verticalScrollBar();
    const int scroll = scrollBar->value();
    const QTextCursor saved = mainEditor->textCursor();
    errorMarked = false;

    QTextDocument *document = mainEditor->document();
    QTextCharFormat format = document->lastBlock().charFormat();
    format.clearBackground();
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    internalChange = true;
    all.setCharFormat(format);
    internalChange = false;

    mainEditor->setTextCursor(saved);
    scrollBar->setValue(scroll);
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
