#pragma once

#include <QGraphicsItem>
#include <QPen>
#include <QPolygonF>

/// A cloud of single points centred on the scene origin (the Lissajous and Poincaré traces).
/// GUI thread.
class ScopeItem : public QGraphicsItem
{
public:
    ScopeItem(int width, int height);
    ~ScopeItem() override;

    /// (−(width / 2), −(height / 2), width, height), halves truncated.
    QRectF boundingRect() const override;
    /// Every point of the polygon as a single point, no lines.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setPen(const QPen &pen);
    QPen pen() const { return m_pen; }
    /// Shares the points and repaints.
    void setPolygon(const QPolygonF &polygon);
    QPolygonF polygon() const { return m_polygon; }
    /// Stores the size; the scene learns of the new bounds before the next paint.
    void setSize(int width, int height);

private:
    int m_width;
    int m_height;
    QPen m_pen;
    QPolygonF m_polygon;
};
