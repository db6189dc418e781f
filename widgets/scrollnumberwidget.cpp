/*
 * Turns mouse gestures on a label into signals and leaves the number itself to the receiver. A
 * press stores lastY, each move emits the change since then and stores the new position, and a
 * release ends the drag.
 */
#include "scrollnumberwidget.h"

#include "base/clampedint.h"

#include <QMouseEvent>

#include <cmath>

namespace {

// The nearest integer, halves away from zero.
int roundedY(const QMouseEvent *event)
{
    return clampedInt(std::round(event->position().y()));
}

} // namespace

ScrollNumberWidget::ScrollNumberWidget(QWidget *parent)
    : QLabel(parent)
{}

ScrollNumberWidget::~ScrollNumberWidget() = default;

void ScrollNumberWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press still starts a drag afterwards, so moving on adds to the reset value.
    if (event->modifiers() & Qt::AltModifier)
        emit setValue(0.0);
    lastY = roundedY(event);
    pressed = true;
}

void ScrollNumberWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed)
        return;
    const int y = roundedY(event);
    // At resolution 0.01, moving from y 50 to 47 emits 0.03.
    emit addValue((double(lastY) - double(y)) * resolution);
    lastY = y;
}

void ScrollNumberWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    pressed = false;
}

void ScrollNumberWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->modifiers() == Qt::NoModifier)
        emit doubleClick();
    else
        QWidget::mouseDoubleClickEvent(event);
}
