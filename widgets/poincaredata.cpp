/*
 * Plots each sample of one channel against the one read before it, carrying lastValue from point
 * to point and into the next update.
 */
#include "poincaredata.h"

#include "widgets/scopeparams.h"

#include <QPen>

using scopemath::frame;
using scopemath::pixel;

PoincareData::PoincareData(ScopeParams *params)
    : PointsDisplay(params, QPen(QBrush(Qt::green), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin))
{}

PoincareData::~PoincareData() = default;

void PoincareData::updateData(int channel, double zoomx, double zoomy, bool freeze)
{
    const int nchnls = readyChannels(channel, freeze);
    if (nchnls < 1 || nchnls < channel || !takeSnapshot(nchnls))
        return;
    zoomx = scopemath::zoom(zoomx);
    zoomy = scopemath::zoom(zoomy);
    // Channels count from 1, so channel 2 reads offset 1 of each frame; a negative number takes
    // the first channel.
    const int k = channel < 0 ? 0 : channel - 1;
    const int W = params->width;
    const int H = params->height;
    const long long w0 = oldest();
    const int n = int(curveData.size());
    for (int i = 0; i < n; ++i) {
        const double v = sample(w0 + k + nchnls * frame(i, zoomx));
        // Uses lastValue before the next line replaces it.
        curveData[i] = QPointF(pixel(lastValue * W * zoomx * 0.5), pixel(-v * H * zoomy * 0.5));
        lastValue = v;
    }
    present();
}
