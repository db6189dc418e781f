#pragma once

#include "widgets/datadisplay.h"

#include <QPolygonF>

class QGraphicsPolygonItem;

/// The oscilloscope trace: one channel, or the loudest channel of each frame, from the oldest
/// frame of the ring or from the first rising zero crossing (TriggerUp). One point per pixel,
/// zoomx frames apart; full scale at zoomy 1 reaches the top or bottom edge. GUI thread.
class ScopeData : public DataDisplay
{
public:
    explicit ScopeData(ScopeParams *params);
    ~ScopeData() override;

    void resize() override;
    void updateData(int channel, double zoomx, double zoomy, bool freeze) override;
    void show() override;
    void hide() override;

    QGraphicsPolygonItem *item() const { return curve; }

private:
    QPolygonF curveData; // width + 2 points: the zero line's ends around the trace (not drawn)
    QGraphicsPolygonItem *curve;
};
