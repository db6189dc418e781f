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
#include <QLabel>
#include <QPrinter>
#include <QTextBlock>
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

} // namespace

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

    connect(orcEditor, &QTextEdit::textChanged, this, &DocumentView::textChanged);

    setFocusProxy(mainEditor);
    internalChange = false;

    connect(mainEditor, &QTextEdit::textChanged, this, &DocumentView::textChanged);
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
    connect(syntaxMenu, &MySyntaxMenu::keyPressed, mainEditor, &QTextEdit::insertPlainText);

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
        if (auto *editor = qobject_cast<QTextEdit *>(focus))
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
