#include "vorntable.h"

VornTable::VornTable(QWidget *parent)
    : VornPlaceholder(parent, QStringLiteral("BSBTableDisplay"), nullptr, nullptr)
{}

VornTable::~VornTable() = default;
