#pragma once

#include "widgets/vornplaceholder.h"

/// Meter or two-axis controller: x on the first channel, y on the second.
/// Placeholder kind: keeps and writes back its own XML elements until its behaviour is built.
class VornMeter : public VornPlaceholder
{
    Q_OBJECT
public:
    explicit VornMeter(QWidget *parent = nullptr);
    ~VornMeter() override;
    bool acceptsMidi() override;
};
