#pragma once

#include "widgets/vorntext.h"

/// Number changed by dragging (a text widget).
/// Placeholder kind: keeps and writes back its own XML elements until its behaviour is built.
class VornScrollNumber : public VornText
{
    Q_OBJECT
public:
    explicit VornScrollNumber(QWidget *parent = nullptr);
    ~VornScrollNumber() override;
    bool acceptsMidi() override;
};
