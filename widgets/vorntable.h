#pragma once

#include "widgets/vornplaceholder.h"

/// Table plot of a function table.
/// Placeholder kind: keeps and writes back its own XML elements until its behaviour is built.
class VornTable : public VornPlaceholder
{
    Q_OBJECT
public:
    explicit VornTable(QWidget *parent = nullptr);
    ~VornTable() override;
};
