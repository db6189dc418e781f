/*
 * Turns a vertical left-button drag into a dial position and, with flatStyle set, paints the knob
 * itself. The press records position, value and speed, and each move computes the new value from
 * that record rather than from the previous move, so rounding errors do not add up. Painting draws
 * the whole ring, then the arc for the current fraction of the range, then the text, which maps
 * the same fraction onto valueMinimum to valueMaximum.
 */
#include "qvdial.h"

#include "base/clampedint.h"
#include "widgets/widgetslogging.h"

#include <QDebug>
#include <QFont>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

QVdial::QVdial(QWidget *parent)
    : QDial(parent)
{
    setRange(0, 10000);
    setNotchTarget(1000);
    setNotchesVisible(true);
    setPalette(QPalette(Qt::gray));
    setContextMenuPolicy(Qt::NoContextMenu);
    setMouseTracking(true);
}

QVdial::~QVdial() = default;

void QVdial::setColor(QColor newColor)
{
    if (!newColor.isValid()) {
        qCDebug(lcWidgets) << "QVdial::setColor: invalid color";
        return;
    }
    color = newColor;
    update();
}

QPointF QVdial::find_ellipse_coords(const QRectF &rect, double angle)
{
    // The path is never drawn: arcMoveTo() only moves its current position to the wanted point.
    QPainterPath path;
    path.arcMoveTo(rect, angle);
    return path.currentPosition();
}

void QVdial::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // a right click reaches the knob's menu
        return;
    }
    const QPointF at = event->position(); // rounded with halves away from zero
    pressPosition = QPoint(clampedInt(std::round(at.x())), clampedInt(std::round(at.y())));
    dragging = true;
    pressValue = value();
    // Alt is read once here, so pressing or releasing it during the drag changes nothing.
    dragSpeed = (event->modifiers() & Qt::AltModifier) ? 0.25 : 1.0;
    event->accept(); // a click alone does not move the dial
}

void QVdial::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    event->accept();
}

void QVdial::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->modifiers() == Qt::NoModifier) {
        emit doubleClick();
        event->accept();
        return;
    }
    // The QWidget handler passes the event on to mousePressEvent(), so a double click with a
    // modifier counts as another press and can start a drag.
    QWidget::mouseDoubleClickEvent(event);
}

void QVdial::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking also delivers moves with no button held.
    if (!dragging) {
        event->ignore();
        return;
    }
    const int h = height();
    if (h <= 0)
        return;
    const int y = clampedInt(std::round(event->position().y()));
    // Screen y grows downwards, so moving up is positive: in a knob 80 high, 20 pixels up give
    // 0.25, which adds 2500 positions, or 625 with Alt.
    const double travel = static_cast<double>(pressPosition.y() - y) / h;
    // setValue limits the position to the range and emits valueChanged when it changes.
    setValue(clampedInt(pressValue + travel * maximum() * dragSpeed));
    event->accept();
}

void QVdial::paintEvent(QPaintEvent *event)
{
    if (!flatStyle) {
        QDial::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The background is a darker shade of the value colour, so setColor() changes both.
    drawKnob(painter, borderWidth, color, color.darker(330), borderColor);
    if (showValue)
        drawValueText(painter);
}

void QVdial::drawKnob(QPainter &painter, int border, const QColor &fill, const QColor &background,
                      const QColor &outline)
{
    const int w = width();
    const int h = height();
    // Integer halves put the centre on a whole pixel: a width of 80 gives 39.
    const QPointF centre((w - 1) / 2, (h - 1) / 2);
    const double outerRadius = std::min(w, h) * 0.5 * 0.97 - border;
    const double innerRadius = 0.67 * outerRadius;
    if (outerRadius <= 0.0)
        return;
    const QRectF outer(centre.x() - outerRadius, centre.y() - outerRadius, 2 * outerRadius,
                       2 * outerRadius);
    const QRectF inner(centre.x() - innerRadius, centre.y() - innerRadius, 2 * innerRadius,
                       2 * innerRadius);
    // Degrees counter-clockwise from three o'clock: the ring starts at the lower left and runs
    // clockwise to the lower right, leaving its gap at the bottom.
    const int start = -90 - (360 - angleSpan) / 2;
    // Follows the outer edge clockwise, steps in and returns along the inner edge, which closes a
    // band. With a span of 300 it starts at -120 degrees, and the full sweep ends at -420, the
    // same as -60.
    const auto ring = [&](double sweep) {
        QPainterPath path;
        path.arcMoveTo(outer, start);
        path.arcTo(outer, start, -sweep);
        path.lineTo(find_ellipse_coords(inner, start - sweep));
        path.arcTo(inner, start - sweep, sweep);
        path.closeSubpath();
        return path;
    };

    const QPainterPath backgroundRing = ring(angleSpan);
    painter.fillPath(backgroundRing, background);

    const int range = maximum() - minimum();
    // An empty range counts as 0 instead of dividing by zero.
    const double fraction = range > 0 ? static_cast<double>(value() - minimum()) / range : 0.0;
    const int sweep = clampedInt(fraction * angleSpan); // whole degrees
    if (sweep > 0)
        painter.fillPath(ring(sweep), fill);

    if (border != 0) {
        // Width 0 is Qt's cosmetic hairline: one pixel at any zoom.
        QPen pen(outline, border == 1 ? 0 : border, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
        painter.strokePath(backgroundRing, pen);
    }
}

int QVdial::valueTextSize(double half, int border, const QString &text, bool decimalsShown,
                          double value)
{
    // The weighted length counts a decimal point and a minus sign as less than a digit.
    double length = text.size();
    if (decimalsShown)
        length -= 0.4;
    if (value < 0)
        length -= 0.5;
    // The floor of 4 keeps short texts from growing: half 40, no border and "0.50" give 3.6,
    // raised to 4, so the size is 40 * 1.6 / 4 = 16.
    length = std::max(length, 4.0);
    return clampedInt((half - border) * 1.6 / length);
}

void QVdial::drawValueText(QPainter &painter)
{
    const double half = std::min(width(), height()) * 0.5;
    if (half < 8)
        return;
    const int range = maximum() - minimum();
    const double fraction = range > 0 ? static_cast<double>(value() - minimum()) / range : 0.0;
    const double shown = valueMinimum + (valueMaximum - valueMinimum) * fraction;
    const int places = integerMode ? 0 : decimals;
    const QString text = QString::number(shown, 'f', places);
    const int size = valueTextSize(half, borderWidth, text, places > 0, shown);
    if (size <= 5)
        return;
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(size);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(rect(), Qt::AlignCenter, text);
}
