#include "texteditlinenumbers.h"

#include "document/documentlogging.h"
#include "linenumberarea.h"

#include <QDebug>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>

TextEditLineNumbers::TextEditLineNumbers(QWidget *parent)
    : TextEditor(parent)
{
    setViewportMargins(leftMargin, 0, 0, 0);
    lineArea = new LineNumberArea(this);
    connect(document(), &QTextDocument::blockCountChanged, this,
            qOverload<int>(&TextEditLineNumbers::updateLineArea));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            qOverload<int>(&TextEditLineNumbers::updateLineArea));
    // The numbers beside what the editor repaints: a key typed in a line repaints that line's
    // number, not the whole gutter (each number is laid out and drawn anew).
    connect(this, &QPlainTextEdit::updateRequest, this, &TextEditLineNumbers::onUpdateRequest);
    // The current line's number is bold: it moves with the cursor to another line.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const int line = textCursor().blockNumber();
        if (line != cursorLine) {
            cursorLine = line;
            lineArea->update();
        }
    });
    setStyleSheet("QPlainTextEdit { border: none !important; }");
}

void TextEditLineNumbers::setLineAreaVisible(bool visible)
{
    lineAreaVisible = visible;
    setViewportMargins(visible ? getAreaWidth() + leftMargin : leftMargin, 0, 0, 0);
}

int TextEditLineNumbers::getAreaWidth() const
{
    // Room for four digits of the scaled number font, whatever the number of lines.
    const int nineAdvance = QFontMetrics(font()).horizontalAdvance(QLatin1Char('9'));
    return int(lineArea->fontScale * nineAdvance * 4 + 2 * lineArea->numberMargin);
}

void TextEditLineNumbers::setLineAreaColors(QColor numbers, QColor background)
{
    lineArea->numberColor = numbers;
    lineArea->backgroundColor = background;
}

void TextEditLineNumbers::markDebugLine(int line)
{
    debugLines.append(line);
    lineArea->debugLines = debugLines;
}

void TextEditLineNumbers::unmarkDebugLine(int line)
{
    if (!debugLines.removeOne(line))
        qCDebug(lcDocument).nospace()
            << "TextEditLineNumbers::unmarkDebugLine no marker at line " << line;
    lineArea->debugLines = debugLines;
    lineArea->update();
}

void TextEditLineNumbers::setCurrentDebugLine(int line)
{
    lineArea->currentDebugLine = line;
    lineArea->update();
}

void TextEditLineNumbers::resizeEvent(QResizeEvent *event)
{
    TextEditor::resizeEvent(event);
    if (!lineAreaVisible) {
        setViewportMargins(leftMargin, 0, 0, 0);
        return;
    }
    const int width = getAreaWidth();
    setViewportMargins(width + leftMargin, 0, 0, 0);
    const QRect contents = contentsRect();
    lineArea->setGeometry(QRect(contents.left(), contents.top(), width, contents.height()));
}

void TextEditLineNumbers::updateLineArea(int)
{
    lineArea->update();
}

void TextEditLineNumbers::onUpdateRequest(const QRect &rect, int dy)
{
    if (dy != 0)
        lineArea->update(); // scrolled: every number moved
    else
        lineArea->update(0, rect.y(), lineArea->width(), rect.height());
}
