#pragma once

#include <QPolygonF>

class QPen;
class ScopeItem;
struct ScopeParams;

/// One way of showing a run's output audio in a scope: the oscilloscope, Lissajous or
/// Poincaré trace. All three draw into the scope's scene; only the shown one is fed.
/// GUI thread.
class DataDisplay
{
public:
    explicit DataDisplay(ScopeParams *params);
    virtual ~DataDisplay();

    /// The scope's width or height changed (params holds the new ones).
    virtual void resize() = 0;
    /// Redraws from the ring. channel: negative for all, 0 for none, n for channel n. Draws
    /// nothing (the last picture stays) without a record, a running engine, while frozen,
    /// for channel 0 or a channel the run does not have.
    virtual void updateData(int channel, double zoomx, double zoomy, bool freeze) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;

protected:
    /// The run's channel count when a source is there, its run performs, the view is not
    /// frozen and channel is not 0; otherwise 0.
    int readyChannels(int channel, bool freeze) const;
    /// Copies the ring into params' snapshot; false when there is nothing to draw from.
    bool takeSnapshot(int nchnls);
    /// The snapshot's sample at index, reduced into the snapshot (any index, also negative).
    double sample(long long index) const;
    /// The snapshot index of index: a non-negative remainder.
    long long wrap(long long index) const;
    /// The loudest sample (sign kept, ties to the lower channel) of the frame at index.
    double loudest(long long index, int nchnls) const;
    /// The write position of the snapshot.
    long long oldest() const;

    ScopeParams *params;
};

/// A trace drawn as single points around the centre of the scene (the Lissajous figure and
/// the Poincaré map): width points at first, 8 per pixel of width after every resize.
class PointsDisplay : public DataDisplay
{
public:
    PointsDisplay(ScopeParams *params, const QPen &pen);
    ~PointsDisplay() override;

    void resize() override;
    void show() override;
    void hide() override;

    ScopeItem *item() const { return curve; }

protected:
    /// Centres the view on the picture and hands the points to the item.
    void present();

    QPolygonF curveData;
    ScopeItem *curve;
};

namespace scopemath {

/// A zoom that is not finite or not above 0 reads as 1.
double zoom(double value);
/// The frame of point i at zoomx frames per point: the whole part of i × zoomx.
long long frame(int i, double zoomx);
/// A coordinate in whole pixels: NaN gives 0, infinities and far values stop at an edge
/// well outside any scene.
int pixel(double value);

} // namespace scopemath
