#include "vornscrollnumber.h"

VornScrollNumber::VornScrollNumber(QWidget *parent)
    : VornText(parent, QStringLiteral("BSBScrollNumber"), QStringLiteral("scroll"), "TNLT_value")
{}

VornScrollNumber::~VornScrollNumber() = default;

bool VornScrollNumber::acceptsMidi()
{
    return true;
}
