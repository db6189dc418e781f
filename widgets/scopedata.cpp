#include "scopedata.h"

#include "widgets/scopeparams.h"
#include "widgets/scopewidget.h"

#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPen>

#include <algorithm>

using scopemath::frame;
using scopemath::pixel;

namespace {

/// The trace as an open line through its points between the two zero-line ends: a polygon
/// item would close it, drawing a stroke along the zero line back to the start and jumps to
/// it at both edges.
class TraceItem : public QGraphicsPolygonItem
{
public:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QPolygonF &points = polygon();
        if (points.size() < 3)
            return;
        painter->setPen(pen());
        painter->drawPolyline(points.constData() + 1, int(points.size()) - 2);
    }
};

} // namespace

ScopeData::ScopeData(ScopeParams *params)
    : DataDisplay(params)
    , curveData(std::max(params->width, 0) + 2)
    , curve(new TraceItem)
{
    curve->setPen(QPen(QBrush(QColor(QStringLiteral("#40FF40"))), 0, Qt::SolidLine, Qt::SquareCap,
                       Qt::BevelJoin));
    curve->hide();
    params->scene->addItem(curve);
}

ScopeData::~ScopeData() = default;

void ScopeData::resize()
{
    curveData.resize(std::max(params->width, 0) + 2);
}

void ScopeData::updateData(int channel, double zoomx, double zoomy, bool freeze)
{
    const int nchnls = readyChannels(channel, freeze);
    if (nchnls < 1 || nchnls < channel || !takeSnapshot(nchnls))
        return;
    zoomx = scopemath::zoom(zoomx);
    zoomy = scopemath::zoom(zoomy);
    const bool all = channel < 0;
    const int k = all ? 0 : channel - 1;
    // The points follow the list, which resize() keeps at width + 2.
    const int W = int(curveData.size()) - 2;
    const int H = params->height;
    const long long w0 = oldest();
    const auto valueAt = [&](long long start, int i) {
        return all ? loudest(wrap(start + nchnls * frame(i, zoomx)), nchnls)
                   : sample(start + k + nchnls * frame(i, zoomx));
    };

    long long start = w0;
    if (params->triggerMode == TriggerUp && W > 0) {
        double previous = 1.0; // the first candidate never triggers
        for (int i = 0; i < W; ++i) {
            const long long at = wrap(w0 + (all ? 0 : k) + nchnls * frame(i, zoomx));
            const double current = all ? loudest(at, nchnls) : sample(at);
            if (previous < 0 && current >= 0) {
                start = at - (all ? 0 : k);
                break;
            }
            previous = current;
        }
    }

    const double halfH = H / 2;
    for (int i = 0; i < W; ++i)
        curveData[i + 1] = QPointF(i, pixel(valueAt(start, i) * -zoomy * halfH));
    params->view->setSceneRect(0, -halfH, W, H);
    curveData[0] = QPointF(0, 0);
    curveData[W + 1] = QPointF(W - 4, 0);
    curve->setPolygon(curveData);
}

void ScopeData::show()
{
    curve->show();
}

void ScopeData::hide()
{
    curve->hide();
}
