#include "vornmeter.h"

VornMeter::VornMeter(QWidget *parent)
    : VornPlaceholder(parent, QStringLiteral("BSBController"), "TNLT_xValue", "TNLT_yValue")
{}

VornMeter::~VornMeter() = default;

bool VornMeter::acceptsMidi()
{
    return true;
}
