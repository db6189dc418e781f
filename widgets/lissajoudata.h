#pragma once

#include "widgets/datadisplay.h"

#include <QPolygonF>

class ScopeItem;

/// The Lissajous figure: a channel against the next one, one point per frame; full scale at
/// zoom 1 reaches a quarter of the width or height from the centre. Needs two channels.
/// GUI thread.
class LissajouData : public DataDisplay
{
public:
    explicit LissajouData(ScopeParams *params);
    ~LissajouData() override;

    void resize() override;
    void updateData(int channel, double zoomx, double zoomy, bool freeze) override;
    void show() override;
    void hide() override;

    ScopeItem *item() const { return curve; }

private:
    QPolygonF curveData;
    ScopeItem *curve;
};
