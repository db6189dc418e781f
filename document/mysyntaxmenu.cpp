#include "mysyntaxmenu.h"

MySyntaxMenu::MySyntaxMenu(QWidget *parent)
    : QMenu(parent)
{
    setStyleSheet(QStringLiteral(
        "QMenu { background-color: #f8f8f8; color: #5050A0 !important; border-radius: 4px;"
        " menu-scrollable: 1; padding: 4px; }"
        "QMenu::item { font-family: monospace; font-size: 12px; padding: 0px 4px 0px 4px; }"
        "QMenu::item:selected { color: #f8f8f8; background-color: #3daee9; }"
        "QMenu::separator { background-color: #7070c0; }"));
}
