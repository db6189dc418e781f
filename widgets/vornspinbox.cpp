#include "vornspinbox.h"

VornSpinBox::VornSpinBox(QWidget *parent)
    : VornText(parent, QStringLiteral("BSBSpinBox"), QStringLiteral("editnum"), "TNLT_value")
{}

VornSpinBox::~VornSpinBox() = default;

bool VornSpinBox::acceptsMidi()
{
    return true;
}
