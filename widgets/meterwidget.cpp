/*
 * Draws a pair of values with scene items that are all made at construction; setType shows those
 * of the current type and hides the rest. The setters store a value and let moveItems turn it into
 * a fraction of its range and then into pixels. Changes of type, shape or range go through redraw,
 * which moves the items with the stored values. Mouse input takes the opposite path, from pixels
 * to values, and ends in signals without touching the stored pair. m_mutex is held while items
 * move and is not recursive, so redraw must not be called with it held.
 */
#include "meterwidget.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPen>

#include <cmath>
#include <limits>

namespace {

// Beyond the scene a bar or line is cut off anyway; the bound keeps huge values finite.
constexpr double kFarOut = 1e6;

double fraction(double value, double minimum, double maximum)
{
    // 5 in the range 0 to 10 gives 0.5. An empty range divides by zero, and a value not yet set is
    // NaN; both end as 0 in the test below.
    const double f = (value - minimum) / (maximum - minimum);
    if (!std::isfinite(f))
        return 0.0;
    return qBound(-kFarOut, f, kFarOut);
}

} // namespace

MeterWidget::MeterWidget(QWidget *parent)
    : QGraphicsView(parent)
    , xValue(std::numeric_limits<double>::quiet_NaN())
    , yValue(std::numeric_limits<double>::quiet_NaN())
    , scene(new QGraphicsScene(0, 0, 20, 20, this))
{
    scene->setBackgroundBrush(QBrush(Qt::black));
    setScene(scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the scene rectangle as large as the view, this alignment makes scene coordinates equal
    // widget pixels, which moveItems relies on.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setInteractive(true);
    setFrameShape(QFrame::NoFrame);

    block = new QGraphicsRectItem();
    block->setPen(Qt::NoPen);
    block->setBrush(QBrush(Qt::green));
    point = new QGraphicsEllipseItem();
    point->setPen(QPen(Qt::green));
    point->setBrush(QBrush(Qt::green));
    vline = new QGraphicsLineItem();
    vline->setPen(QPen(Qt::green));
    hline = new QGraphicsLineItem();
    hline->setPen(QPen(Qt::green));
    border = new QGraphicsRectItem(scene->sceneRect());
    border->setPen(QPen(QBrush(QColor(Qt::green).darker(150)), 2, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    border->setBrush(Qt::NoBrush);
    border->hide();
    // The scene takes ownership of the items. Those added later are drawn on top, so the border,
    // added last, stays above the bar.
    scene->addItem(block);
    scene->addItem(point);
    scene->addItem(vline);
    scene->addItem(hline);
    scene->addItem(border);
}

MeterWidget::~MeterWidget() = default;

double MeterWidget::fractionX(double x) const
{
    return fraction(x, xMin, xMax);
}

double MeterWidget::fractionY(double y) const
{
    return fraction(y, yMin, yMax);
}

void MeterWidget::setValues(double x, double y)
{
    if (y == yValue && x == xValue)
        return;
    std::lock_guard<std::mutex> locker(m_mutex);
    xValue = x;
    yValue = y;
    moveItems(true, true);
}

void MeterWidget::setValue(double x)
{
    if (x == xValue)
        return;
    std::lock_guard<std::mutex> locker(m_mutex);
    xValue = x;
    moveItems(true, false);
}

void MeterWidget::setValue2(double y)
{
    if (y == yValue)
        return;
    std::lock_guard<std::mutex> locker(m_mutex);
    yValue = y;
    moveItems(false, true);
}

// A bar or line meter follows one value (x when wider than tall, else y); the other types
// follow both. moveX / moveY say which value changed.
void MeterWidget::moveItems(bool moveX, bool moveY)
{
    const double W = width();
    const double H = height();
    const double fx = fractionX(xValue);
    const double fy = fractionY(yValue);
    if (typeCode <= 2) {
        // A change of the value this shape does not follow moves nothing.
        if ((vertical && !moveY) || (!vertical && !moveX))
            return;
        switch (typeCode) {
        case 0:
            // Scene y grows downwards, so the bar hangs from its upper end: at height 100 and
            // fraction 0.25 it starts at 75 and is 25 high.
            if (vertical)
                block->setRect(0, (1 - fy) * H, W, fy * H);
            else
                block->setRect(0, 0, fx * W, H);
            return;
        case 1:
            // Covers what "fill" leaves free: at height 100 and fraction 0.25 the bar is 75 high.
            // The horizontal bar keeps the full width W, and the part beyond the right edge is cut
            // off.
            if (vertical)
                block->setRect(0, 0, W, (1 - fy) * H);
            else
                block->setRect(fx * W, 0, W, H);
            return;
        default:
            if (vertical)
                hline->setLine(0, (1 - fy) * H, W, (1 - fy) * H);
            else
                vline->setLine(fx * W, 0, fx * W, H);
            return;
        }
    }
    // Crosshair and point place lines and dot alike; the visibility set by setType decides which
    // are seen.
    if (moveX)
        vline->setLine(fx * W, 0, fx * W, H);
    if (moveY)
        hline->setLine(0, (1 - fy) * H, W, (1 - fy) * H);
    placePoint(fx, fy);
}

void MeterWidget::placePoint(double fx, double fy)
{
    // Half the size is taken off so that the dot's centre marks the value: at width 200, fraction
    // 0.5 and size 10 its left edge is at 95.
    const double s = pointSize;
    point->setRect(fx * width() - s / 2, (1 - fy) * height() - s / 2, s, s);
}

void MeterWidget::setType(QString name)
{
    // The position in this list is the type code. The order matters: codes up to 2 follow one
    // value, 3 and 4 follow both.
    static const QString names[] = {QStringLiteral("fill"), QStringLiteral("llif"),
                                    QStringLiteral("line"), QStringLiteral("crosshair"),
                                    QStringLiteral("point")};
    int code = -1;
    for (int i = 0; i < 5; ++i) {
        if (name == names[i])
            code = i;
    }
    if (code < 0)
        return; // an unknown name leaves the type as it was
    typeCode = code;
    typeName = name;
    block->setVisible(code <= 1);
    point->setVisible(code == 4);
    // A line meter shows one line, chosen by vertical, so this must run again whenever the shape
    // changes.
    vline->setVisible((code == 2 && !vertical) || code == 3);
    hline->setVisible((code == 2 && vertical) || code == 3);
    if (code == 0)
        setRenderHint(QPainter::Antialiasing, false);
    else if (code == 4)
        setRenderHints(QPainter::Antialiasing);
    // moveItems leaves the items of other types where they were, so the newly shown ones may still
    // stand at old values.
    redraw();
}

void MeterWidget::setWidgetGeometry(int x, int y, int width, int height)
{
    // The largest size first: the former one would hold the view at its former size.
    setMaximumSize(width, height);
    // Must come before the items are moved, as moveItems reads width() and height().
    setGeometry(x, y, width, height);
    scene->setSceneRect(0, 0, width, height);
    border->setRect(0, 0, width, height);
    setSceneRect(0, 0, width, height);
    // A square counts as vertical.
    vertical = width <= height;
    setType(typeName); // a line meter changes its line with its shape; the items follow
}

void MeterWidget::setRanges(double xMin, double xMax, double yMin, double yMax)
{
    this->xMin = xMin;
    this->xMax = xMax;
    this->yMin = yMin;
    this->yMax = yMax;
    redraw();
}

void MeterWidget::redraw()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    moveItems(true, true);
}

void MeterWidget::setColor(QColor color)
{
    block->setBrush(QBrush(color));
    point->setPen(Qt::NoPen);
    point->setBrush(QBrush(color));
    vline->setPen(QPen(color));
    hline->setPen(QPen(color));
}

void MeterWidget::setBgColor(QColor color)
{
    scene->setBackgroundBrush(QBrush(color));
    bgColor = color;
}

void MeterWidget::showBackground(bool on)
{
    if (on) {
        setStyleSheet(QStringLiteral("background: ") + bgColor.name());
    } else {
        scene->setBackgroundBrush(Qt::NoBrush);
        setStyleSheet(QStringLiteral("background: transparent"));
    }
}

void MeterWidget::setPointSize(int size)
{
    pointSize = size;
    {
        // Calls placePoint directly, since a new size changes the dot's rectangle but not the
        // place of the lines.
        std::lock_guard<std::mutex> locker(m_mutex);
        placePoint(fractionX(xValue), fractionY(yValue));
    }
    QPen pen = hline->pen();
    pen.setWidth(size);
    hline->setPen(pen);
    vline->setPen(pen);
}

void MeterWidget::setBorderColor(QColor color)
{
    // Changing a copy of the pen keeps its width and joins.
    QPen pen = border->pen();
    pen.setColor(color);
    border->setPen(pen);
}

void MeterWidget::showBorder(bool on)
{
    border->setVisible(on);
}

QColor MeterWidget::getColor() const
{
    // setColor gives every item but the border the same colour, so the bar's brush can answer for
    // all of them.
    return block->brush().color();
}

QColor MeterWidget::getBgColor() const
{
    return scene->backgroundBrush().color();
}

QColor MeterWidget::getBorderColor() const
{
    return border->pen().color();
}

void MeterWidget::mousePressEvent(QMouseEvent *event)
{
    reportMouse(event, false);
}

void MeterWidget::mouseMoveEvent(QMouseEvent *event)
{
    reportMouse(event, true);
}

void MeterWidget::reportMouse(QMouseEvent *event, bool limit)
{
    // Tests buttons(), the buttons held down, because button() names none during a move.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int W = width();
    const int H = height();
    // Both sizes are divisors below.
    if (W <= 0 || H <= 0)
        return;
    const QPoint at = event->position().toPoint();
    // The reverse of the drawing: at width 200 and range 0 to 10, pixel 50 gives 2.5. For y,
    // double(H) avoids an integer division, and row 25 of 100 gives 0.75 of the range.
    double x = at.x() * (xMax - xMin) / W + xMin;
    double y = (1 - at.y() / double(H)) * (yMax - yMin) + yMin;
    // While the button is held, a drag goes on reporting positions outside the view, so its values
    // are cut to the ranges; a press starts inside.
    if (limit) {
        if (x > xMax)
            x = xMax;
        else if (x < xMin)
            x = xMin;
        if (y > yMax)
            y = yMax;
        else if (y < yMin)
            y = yMin;
    }
    // A bar or line reports only the value it follows; the other types report both, x first.
    if (typeCode <= 2) {
        if (vertical)
            emit newValue2(y);
        else
            emit newValue1(x);
    } else if (typeCode <= 4) {
        emit newValue1(x);
        emit newValue2(y);
    }
}
