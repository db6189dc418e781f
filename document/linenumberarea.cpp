#include "linenumberarea.h"

#include "texteditlinenumbers.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>

LineNumberArea::LineNumberArea(TextEditLineNumbers *editor)
    : QWidget(editor)
    , editor(editor)
{}

QSize LineNumberArea::sizeHint() const
{
    return QSize(editor->getAreaWidth(), 0);
}

void LineNumberArea::paintEvent(QPaintEvent *event)
{
    if (!editor->isLineAreaVisible())
        return;

    QPainter painter(this);
    // Only the part asked for: a key typed repaints its own line's number alone.
    const QRect dirty = event->rect();
    painter.fillRect(dirty, backgroundColor);

    // Block positions in viewport coordinates: the editor scrolls by lines, and its content
    // offset places the first visible block (a wrapped block may start above the viewport).
    const QPointF offset = editor->contentOffset();
    const int visibleBottom = editor->viewport()->height();
    const QTextBlock cursorBlock = editor->textCursor().block();

    QFont numberFont = painter.font();
    numberFont.setPointSizeF(numberFont.pointSizeF() * fontScale);
    const QFontMetrics editorMetrics(editor->font());
    const int ascent = editorMetrics.ascent();
    const int width = editor->getAreaWidth();
    painter.setPen(numberColor);

    // Blocks above the first visible one cannot show: the walk starts there, so a repaint
    // costs what is on screen, wherever the view stands in the document.
    QTextBlock block = editor->firstVisibleBlock();
    for (int number = block.blockNumber() + 1; block.isValid(); block = block.next(), ++number) {
        const QRectF bounds = editor->blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > visibleBottom || bounds.top() > dirty.bottom())
            break;
        if (bounds.bottom() < dirty.top())
            continue;
        const int y = ascent + qRound(bounds.top());
        if (y < 0)
            continue;
        numberFont.setWeight(block == cursorBlock ? QFont::Bold : QFont::Normal);
        painter.setFont(numberFont);
        const QString text = QString::number(number);
        const int x = int(width - editorMetrics.horizontalAdvance(text) * fontScale - numberMargin);
        painter.drawText(x, y, text);

        // The text's left edge inside its block, unmoved by horizontal scrolling.
        const int left = int(editor->document()->documentMargin());
        if (debugLines.contains(number)) {
            painter.setPen(Qt::red);
            painter.setBrush(Qt::red);
            painter.drawEllipse(QRect(left, y - ascent, ascent, ascent));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(numberColor);
        }
        if (currentDebugLine >= 0 && currentDebugLine == number) {
            // A play arrow drawn in place of an image: it needs no theme resource and scales
            // with the font.
            QPainterPath arrow;
            arrow.moveTo(left, y - ascent);
            arrow.lineTo(left + ascent, y - ascent / 2.0);
            arrow.lineTo(left, y);
            arrow.closeSubpath();
            painter.fillPath(arrow, QColor(0, 150, 0));
        }
    }
}
