#pragma once

#include "widgets/vorntext.h"

/// Line edit: a text widget whose inner control edits TNLT_label.
/// Placeholder kind: keeps and writes back its own XML elements until its behaviour is built.
class VornLineEdit : public VornText
{
    Q_OBJECT
public:
    explicit VornLineEdit(QWidget *parent = nullptr);
    ~VornLineEdit() override;
};
