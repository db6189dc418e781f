#pragma once

#include "widgets/vorntext.h"

/// Numeric spin box (a text widget).
/// Placeholder kind: keeps and writes back its own XML elements until its behaviour is built.
class VornSpinBox : public VornText
{
    Q_OBJECT
public:
    explicit VornSpinBox(QWidget *parent = nullptr);
    ~VornSpinBox() override;
    bool acceptsMidi() override;
};
