#include "scoreeditor.h"

#include "eventsheet.h"
#include "texteditor.h"

#include <QFont>
#include <QHBoxLayout>
#include <QSizePolicy>
#include <QTextCursor>
#include <QTextDocument>

namespace {

/// The event sheet's text as the score section: the sheet writes no line feed after its last
/// row, so one is added when that row holds a statement. A blank last row (the empty line a
/// score ends with, written by the sheet as one blank) loses its blanks instead of gaining a
/// line: the end tag then starts its line, and reading and writing the section again gives the
/// same text.
QString endedScore(QString score)
{
    const qsizetype lastLineStart = score.lastIndexOf(QLatin1Char('\n')) + 1;
    if (QStringView(score).mid(lastLineStart).trimmed().isEmpty())
        score.truncate(lastLineStart);
    else
        score += QLatin1Char('\n');
    return score;
}

} // namespace

ScoreEditor::ScoreEditor(QWidget *parent)
    : QWidget(parent)
{
    textEditor = new TextEditor(this);
    textEditor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sheet = new EventSheet(this);
    setMode(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    connect(sheet, &EventSheet::modified, this, &ScoreEditor::modified);
    connect(textEditor, &QPlainTextEdit::textChanged, this, &ScoreEditor::modified);
    connect(sheet, &EventSheet::sendEvent, this, &ScoreEditor::sendEvent);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(textEditor);
    layout->addWidget(sheet);
}

void ScoreEditor::setPlainText(const QString &text)
{
    if (mode == 1) {
        sheet->clear(); // every cell and header item; the row and column counts stay
        sheet->setFromText(text, 0, 0, 0, 0, false);
    } else {
        textEditor->setPlainText(text);
    }
}

QString ScoreEditor::getPlainText()
{
    return mode == 1 ? sheet->getScoreText() : plainTextOf(textEditor);
}

QString ScoreEditor::getSectionText()
{
    return endedScore(getPlainText());
}

QString ScoreEditor::getSelection()
{
    if (mode == 1)
        return sheet->getScoreText();
    return plainSelection(textEditor->textCursor());
}

void ScoreEditor::setFontPointSize(float size)
{
    if (mode == 1) {
        const int points = int(size - 2);
        if (points < 1)
            return; // no font has that size: the sheet keeps its font
        QFont font = textEditor->font();
        font.setPointSize(points);
        sheet->setFont(font);
    } else {
        // The whole text takes the size: a plain-text editor has one font.
        QFont font = textEditor->font();
        font.setPointSizeF(size);
        textEditor->setFont(font);
    }
}

void ScoreEditor::setTabStopWidth(int width)
{
    textEditor->setTabStopDistance(width);
}

void ScoreEditor::setLineWrapMode(QPlainTextEdit::LineWrapMode wrapMode)
{
    textEditor->setLineWrapMode(wrapMode);
}

void ScoreEditor::cut()
{
    if (mode == 1)
        sheet->cut();
    else
        textEditor->cut();
}

void ScoreEditor::copy()
{
    if (mode == 1)
        sheet->copy(false);
    else
        textEditor->copy();
}

void ScoreEditor::paste()
{
    if (mode == 1)
        sheet->paste();
    else
        textEditor->paste();
}

void ScoreEditor::undo()
{
    if (mode == 1)
        sheet->undo();
    else
        textEditor->undo();
}

void ScoreEditor::redo()
{
    if (mode == 1)
        sheet->redo();
    else
        textEditor->redo();
}

void ScoreEditor::modified()
{
    // The sheet has no flag of its own: it is judged by its text, which an undo or a redo
    // brings back as it was.
    if (mode == 1)
        m_sheetModified = getSectionText() != m_unmodifiedSheetText;
    emit textChanged();
}

void ScoreEditor::setModified(bool modified)
{
    m_forcedModified = modified;
    textEditor->document()->setModified(modified);
    m_unmodifiedSheetText = mode == 1 ? getSectionText() : QString();
    m_sheetModified = false;
}

bool ScoreEditor::isModified() const
{
    if (m_forcedModified)
        return true;
    return mode == 1 ? m_sheetModified : textEditor->document()->isModified();
}

void ScoreEditor::setMode(int newMode)
{
    if (newMode == 1) {
        mode = newMode;
        sheet->show();
        textEditor->hide();
        setFocusProxy(sheet);
    } else if (newMode == 0) {
        mode = newMode;
        textEditor->show();
        sheet->hide();
        setFocusProxy(textEditor);
    }
}

void ScoreEditor::setPythonExecutable(const QString &executable)
{
    sheet->setPythonExecutable(executable);
}
