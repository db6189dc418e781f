#pragma once

// The error marks an editor of a document view shows: extra selections over the lines' text.

#include "document/documentview.h"

#include <QColor>
#include <QList>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>

/// The background of the error mark on a 1-based line of the editor; an invalid colour when
/// the line is not marked.
inline QColor errorMarkBackground(const QPlainTextEdit *editor, int line)
{
    for (const QTextEdit::ExtraSelection &selection : editor->extraSelections()) {
        if (selection.format.boolProperty(DocumentView::errorMarkProperty)
            && selection.cursor.block().blockNumber() == line - 1)
            return selection.format.background().color();
    }
    return QColor();
}

/// The 1-based lines of the editor that carry an error mark, in order.
inline QList<int> errorMarkedLines(const QPlainTextEdit *editor)
{
    QList<int> lines;
    for (int line = 1; line <= editor->document()->blockCount(); ++line) {
        if (errorMarkBackground(editor, line).isValid())
            lines << line;
    }
    return lines;
}
