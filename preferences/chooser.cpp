/*
 * Puts both questions to an installed handler first and opens the real QMenu or QColorDialog only
 * while that handler is empty. The two handlers are function-local statics, built on first use, so
 * installing one works whatever the order of static initialisation.
 */
#include "chooser.h"

#include <QAction>
#include <QColorDialog>
#include <QMenu>
#include <QWidget>

namespace {

Chooser::MenuHandler &menuHandler()
{
    static Chooser::MenuHandler handler;
    return handler;
}

Chooser::ColorHandler &colorHandler()
{
    static Chooser::ColorHandler handler;
    return handler;
}

} // namespace

namespace Chooser {

MenuHandler setMenuHandler(MenuHandler handler)
{
    return std::exchange(menuHandler(), std::move(handler));
}

ColorHandler setColorHandler(ColorHandler handler)
{
    return std::exchange(colorHandler(), std::move(handler));
}

int menuEntry(QWidget *anchor, const QStringList &entries)
{
    if (menuHandler())
        return menuHandler()(anchor, entries);
    QMenu menu(anchor);
    QList<QAction *> actions;
    for (const QString &entry : entries)
        actions << menu.addAction(entry);
    // Without an anchor the menu opens at the screen position (0, 0).
    const QPoint corner = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint();
    QAction *chosen = menu.exec(corner);
    // exec() gives null for a dismissed menu, hence -1.
    return chosen ? static_cast<int>(actions.indexOf(chosen)) : -1;
}

QColor color(QWidget *parent, const QColor &initial)
{
    if (colorHandler())
        return colorHandler()(parent, initial);
    return QColorDialog::getColor(initial, parent, QString());
}

} // namespace Chooser
