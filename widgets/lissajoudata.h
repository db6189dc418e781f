#pragma once

#include "widgets/datadisplay.h"

/// The Lissajous figure: a channel against the next one, one point per frame; full scale at
/// zoom 1 reaches a quarter of the width or height from the centre. Needs two channels.
/// GUI thread.
class LissajouData : public PointsDisplay
{
public:
    explicit LissajouData(ScopeParams *params);
    ~LissajouData() override;

    void updateData(int channel, double zoomx, double zoomy, bool freeze) override;
};
