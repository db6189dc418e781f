#pragma once

// Looks of the controls in the tests of the widget kinds. Header-only: each test is one
// executable.

#include "widgets/controllook.h"

/// While it lives, the kinds style their controls with sheets only: the sheet then describes
/// the whole look (tst_controllook shows that the sheet-free looks draw the same pixels).
struct SheetLooksOnly
{
    SheetLooksOnly() { controllook::setSheetFreeLooks(false); }
    ~SheetLooksOnly() { controllook::setSheetFreeLooks(true); }
    SheetLooksOnly(const SheetLooksOnly &) = delete;
    SheetLooksOnly &operator=(const SheetLooksOnly &) = delete;
};
