#include "linenumberarea.h"

#include "texteditlinenumbers.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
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
    painter.fillRect(rect(), backgroundColor);

    const int scroll = editor->verticalScrollBar()->value();
    const int visibleBottom = scroll + editor->viewport()->height();
    const QTextBlock cursorBlock = editor->document()->findBlock(editor->textCursor().position());

    QFont numberFont = painter.font();
    numberFont.setPointSizeF(numberFont.pointSizeF() * fontScale);
    const QFontMetrics editorMetrics(editor->font());
    const int ascent = editorMetrics.ascent();
    const int width = editor->getAreaWidth();
    painter.setPen(numberColor);

    QAbstractTextDocumentLayout *layout = editor->document()->documentLayout();
    int number = 1;
    // Blocks above the visible area are counted, not drawn: the cost follows the position.
    for (QTextBlock block = editor->document()->begin(); block.isValid();
         block = block.next(), ++number) {
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.top() > visibleBottom)
            break;
        const int y = ascent + qRound(bounds.top()) - scroll;
        if (y < 0)
            continue;
        numberFont.setWeight(block == cursorBlock ? QFont::Bold : QFont::Normal);
        painter.setFont(numberFont);
        const QString text = QString::number(number);
        const int x = int(width - editorMetrics.horizontalAdvance(text) * fontScale - numberMargin);
        painter.drawText(x, y, text);

        const int left = int(bounds.left());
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
    Q_UNUSED(event);
}
