/*
 * Draws a stored polygon as separate points with a stored pen; the setters for both schedule a
 * repaint.
 */
#include "scopeitem.h"

#include <QPainter>

ScopeItem::ScopeItem(int width, int height)
    : m_width(width)
    , m_height(height)
{}

ScopeItem::~ScopeItem() = default;

QRectF ScopeItem::boundingRect() const
{
    return QRectF(-(m_width / 2), -(m_height / 2), m_width, m_height);
}

void ScopeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    Q_UNUSED(option);
    Q_UNUSED(widget);
    painter->setPen(m_pen);
    painter->drawPoints(m_polygon);
}

void ScopeItem::setPen(const QPen &pen)
{
    m_pen = pen;
    update();
}

void ScopeItem::setPolygon(const QPolygonF &polygon)
{
    m_polygon = polygon;
    update(boundingRect());
}

void ScopeItem::setSize(int width, int height)
{
    // Must come before the members change, because the scene still has the item indexed under the
    // old bounds.
    prepareGeometryChange();
    m_width = width;
    m_height = height;
}
