/*
 * Hides the widget on any mouse press, accepted so that it stops here.
 */
#include "hoverwidget.h"

#include <QMouseEvent>

HoverWidget::HoverWidget(QWidget *parent)
    : QWidget(parent)
{}

void HoverWidget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    hide();
}
