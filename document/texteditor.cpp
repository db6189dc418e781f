#include "texteditor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>

QString plainTextOf(const QPlainTextEdit *editor)
{
    return plainTextFromRaw(editor->document()->toRawText());
}

QString plainTextFromRaw(QString text)
{
    // toPlainText() turns non-breaking spaces and line separators into blanks and line feeds,
    // which would change a file's bytes on every save.
    for (QChar &c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case 0xfdd0: // beginning of a frame
        case 0xfdd1: // end of a frame
            c = QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return text;
}

QString plainSelection(const QTextCursor &cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

TextEditor::TextEditor(QWidget *parent)
    : PasteGuarded<QPlainTextEdit>(parent)
{
    // A plain-text editor: pasted and dropped content arrives as its plain text.
    setAcceptDrops(true);
}

void TextEditor::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    lastKey = key;

#ifndef Q_OS_MACOS
    // Alt with a letter is a command (a shortcut), never text: one that no action holds types
    // nothing. (AltGr is no Alt to Qt; macOS's Option types characters of its own.)
    const Qt::KeyboardModifiers commands =
        event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    if (commands == Qt::AltModifier && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->ignore();
        return;
    }
#endif

    // A comma directly followed by a blank asks for the parameter hint; the blank is typed.
    if (commaTyped) {
        commaTyped = false;
        if (key == Qt::Key_Space) {
            emit showParameterInfo();
            QPlainTextEdit::keyPressEvent(event);
            return;
        }
    }

    switch (key) {
    case Qt::Key_Space:
        commaTyped = false;
        break;
    case Qt::Key_Comma:
        commaTyped = true;
        break;
    case Qt::Key_Tab:
        if (parameterMode) {
            emit tabPressed();
            return;
        }
        if (tabIndents) {
            emit requestIndent();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        return;
    case Qt::Key_Backtab:
        if (parameterMode)
            emit backtabPressed();
        else if (tabIndents)
            emit requestUnindent();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Before the line break exists, so that parameter mode can delete the rest of the line.
        emit enterPressed();
        break;
    default:
        break;
    }

    QPlainTextEdit::keyPressEvent(event);

    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        emit arrowPressed();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit newLine();
        break;
    case Qt::Key_Escape:
        emit escapePressed();
        break;
    default:
        break;
    }
}

void TextEditor::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    if (parameterMode)
        emit requestParameterModeExit();
}
