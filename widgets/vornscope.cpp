#include "vornscope.h"

VornScope::VornScope(QWidget *parent)
    : VornPlaceholder(parent, QStringLiteral("BSBScope"))
{}

VornScope::~VornScope() = default;

void VornScope::setUd(CsoundUserData *ud)
{
    m_ud = ud;
}

void VornScope::updateData() {}
