/*
 * Turns a ring of interleaved samples into readings for scope traces. A subclass asks
 * readyChannels whether to draw, then has takeSnapshot copy the ring into params, and only then
 * reads through sample, loudest and oldest, which work on that copy. PointsDisplay adds a polygon,
 * filled by the subclass, and the scene item that present hands it to.
 */
#include "datadisplay.h"

#include "widgets/scopeitem.h"
#include "widgets/scopeparams.h"

#include "widgets/scopesource.h"
#include "widgets/scopewidget.h"

#include "base/clampedint.h"

#include <QGraphicsScene>
#include <QPen>
#include <QtGlobal>

#include <algorithm>

#include <cmath>
#include <cstdlib>

namespace scopemath {

double zoom(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 1.0;
}

long long frame(int i, double zoomx)
{
    return clampedInt(i * zoomx);
}

int pixel(double value)
{
    constexpr int edge = 1 << 24;
    return qBound(-edge, clampedInt(value), edge);
}

} // namespace scopemath

DataDisplay::DataDisplay(ScopeParams *params)
    : params(params)
{}

DataDisplay::~DataDisplay() = default;

int DataDisplay::readyChannels(int channel, bool freeze) const
{
    if (!params->running() || freeze || channel == 0)
        return 0;
    const int nchnls = params->source->channelCount();
    return nchnls > 0 ? nchnls : 0;
}

bool DataDisplay::takeSnapshot(int nchnls)
{
    // A run holds numChnls × 2048 samples; the copy's room is made here, on the GUI thread,
    // never under the ring's lock.
    constexpr int framesPerRun = 2048;
    // At this limit 65536 × 2048 = 134217728 samples are wanted, which still fits the int passed
    // to copyRing.
    constexpr int mostChannels = 1 << 16;
    if (nchnls < 1 || nchnls > mostChannels)
        return false;
    const std::size_t wanted = std::size_t(nchnls) * framesPerRun;
    if (params->snapshot.size() < wanted)
        params->snapshot.resize(wanted);
    long position = 0;
    params->snapshotSize =
        params->source->copyRing(params->snapshot.data(), int(params->snapshot.size()), &position);
    params->snapshotWrite = position;
    return params->snapshotSize > 0;
}

long long DataDisplay::wrap(long long index) const
{
    // Needs a snapshot of at least one sample, as the remainder divides by its size. C++ keeps the
    // sign of the dividend: with 4096 samples, -1 leaves -1 and becomes 4095.
    const long long size = params->snapshotSize;
    const long long rest = index % size;
    return rest < 0 ? rest + size : rest;
}

double DataDisplay::sample(long long index) const
{
    return params->snapshot[std::size_t(wrap(index))];
}

double DataDisplay::loudest(long long index, int nchnls) const
{
    double result = 0.0;
    for (int c = 0; c < nchnls; ++c) {
        const double value = sample(index + c);
        // Strictly greater, so 0.5 followed by -0.5 stays 0.5; a NaN never compares greater and is
        // passed over.
        if (std::abs(value) > std::abs(result))
            result = value;
    }
    return result;
}

long long DataDisplay::oldest() const
{
    // The next write would land on the oldest sample, so reading on from here runs forward in
    // time.
    return params->snapshotWrite;
}

PointsDisplay::PointsDisplay(ScopeParams *params, const QPen &pen)
    : DataDisplay(params)
    , curveData(std::max(params->width, 0))
    , curve(new ScopeItem(params->width, params->height))
{
    curve->setPen(pen);
    curve->hide();
    // The scene owns the item from here on, so the destructor does not delete it.
    params->scene->addItem(curve);
}

PointsDisplay::~PointsDisplay() = default;

void PointsDisplay::resize()
{
    curveData.resize(std::max(params->width, 0) * 8);
    curve->setSize(params->width, params->height);
}

void PointsDisplay::show()
{
    curve->show();
}

void PointsDisplay::hide()
{
    curve->hide();
}

void PointsDisplay::present()
{
    const int W = params->width;
    const int H = params->height;
    params->view->setSceneRect(-(W / 2), -(H / 2), W, H);
    curve->setPolygon(curveData);
}
