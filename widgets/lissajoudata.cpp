/*
 * Plots neighbouring channels against each other, walking the snapshot one frame per point from
 * its oldest sample and wrapping at its end.
 */
#include "lissajoudata.h"

#include "widgets/scopeparams.h"

#include <QPen>

using scopemath::pixel;

namespace {

QPen lissajousPen()
{
    QPen pen(Qt::green);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

LissajouData::LissajouData(ScopeParams *params)
    : PointsDisplay(params, lissajousPen())
{}

LissajouData::~LissajouData() = default;

void LissajouData::updateData(int channel, double zoomx, double zoomy, bool freeze)
{
    const int nchnls = readyChannels(channel, freeze);
    // Channel n is paired with n + 1, so the last channel draws nothing. The copy is made last,
    // only when it will be used.
    if (nchnls < 2 || nchnls <= channel || !takeSnapshot(nchnls))
        return;
    zoomx = scopemath::zoom(zoomx);
    zoomy = scopemath::zoom(zoomy);
    const int k = channel < 0 ? 0 : channel - 1;
    const int W = params->width;
    const int H = params->height;
    const long long w0 = oldest();
    const int n = int(curveData.size());
    for (int i = 0; i < n; ++i) {
        const long long j = wrap(w0 + k + static_cast<long long>(i) * nchnls);
        const double x = sample(j);
        const double y = sample(j + 1);
        // Scene y grows downwards, hence the minus. A sample of 1 at width 400 and zoom 1 lands at
        // x = 100.
        curveData[i] = QPointF(pixel(x * W * zoomx * 0.25), pixel(-y * H * zoomy * 0.25));
    }
    present();
}
