/*
 * Shows a scene without scroll bars or border and keeps the freeze flag.
 */
#include "scopewidget.h"

#include <QMouseEvent>

ScopeWidget::ScopeWidget(QWidget *parent)
    : QGraphicsView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    freeze = false;
    setStyleSheet(QStringLiteral("QGraphicsView { border-style: none; }"));
}

ScopeWidget::~ScopeWidget() = default;

void ScopeWidget::mousePressEvent(QMouseEvent *event)
{
    // Neither mouse handler calls the base class, so these events do not reach the scene's items.
    if (event->button() == Qt::LeftButton)
        freeze = true;
}

void ScopeWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    freeze = false;
}
