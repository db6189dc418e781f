#pragma once

#include "widgets/datadisplay.h"

/// The Poincaré map of one channel: each sample (vertical) against the one zoomx frames
/// before it (horizontal); full scale at zoom 1 reaches half the width or height from the
/// centre. GUI thread.
class PoincareData : public PointsDisplay
{
public:
    explicit PoincareData(ScopeParams *params);
    ~PoincareData() override;

    void updateData(int channel, double zoomx, double zoomy, bool freeze) override;

private:
    double lastValue = 0.0; // the last sample of the previous update, kept across runs
};
