/*
 * Keeps the icon file lists as constant data and decides which of two icon sets to draw from. Each
 * list is built anew at every call, so a caller may change its copy. A choice runs from the stored
 * theme through iconSetFor(), which compares palette colours when the theme names no set;
 * themeIconPath() then joins set and file name into a path. The stored theme is a plain static
 * without a lock, so writing and reading it must stay on one thread.
 */
#include "iconnames.h"

#include <QGuiApplication>
#include <QPalette>

namespace IconNames {

QStringList iconSets()
{
    // iconSetFor() returns these same two names as literals, so a set renamed here must be renamed
    // there too.
    return {QStringLiteral("breeze"), QStringLiteral("breeze-dark")};
}

QStringList actionIcons()
{
    // "about.png" is named by the theme switch for "About" but no set holds it on purpose:
    // that action keeps an empty icon.
    return {
        QStringLiteral("edit-new.png"),      QStringLiteral("folder.png"),
        QStringLiteral("reload.png"),        QStringLiteral("floppy.png"),
        QStringLiteral("edit-close.png"),    QStringLiteral("edit-undo.png"),
        QStringLiteral("edit-redo.png"),     QStringLiteral("edit-cut.png"),
        QStringLiteral("edit-copy.png"),     QStringLiteral("edit-paste.png"),
        QStringLiteral("settings.png"),      QStringLiteral("media-play.png"),
        QStringLiteral("terminal.png"),      QStringLiteral("media-stop.png"),
        QStringLiteral("media-pause.png"),   QStringLiteral("media-record.png"),
        QStringLiteral("render.svg"),        QStringLiteral("hearing.svg"),
        QStringLiteral("scratchpad.png"),    QStringLiteral("playfile.png"),
        QStringLiteral("editfile.png"),      QStringLiteral("widgets.png"),
        QStringLiteral("edit-find.png"),     QStringLiteral("info.png"),
        QStringLiteral("midi-keyboard.png"), QStringLiteral("devel.png"),
    };
}

QStringList helpDockIcons()
{
    return {
        QStringLiteral("browse-prev.png"), QStringLiteral("browse-next.png"),
        QStringLiteral("br_prev.png"),     QStringLiteral("br_next.png"),
        QStringLiteral("home.png"),        QStringLiteral("edit-find.png"),
    };
}

QStringList panelIcons()
{
    return {
        QStringLiteral("align-horizontal-left.svg"),   QStringLiteral("align-horizontal-right.svg"),
        QStringLiteral("align-vertical-top.svg"),      QStringLiteral("align-vertical-bottom.svg"),
        QStringLiteral("object-order-back.svg"),       QStringLiteral("object-order-front.svg"),
        QStringLiteral("align-horizontal-center.svg"), QStringLiteral("align-vertical-center.svg"),
    };
}

QStringList allThemeIcons()
{
    // 26 action, 6 help-dock and 8 panel names make 40; one duplicate goes, leaving 39, and the
    // first occurrence keeps its place.
    QStringList names = actionIcons() + helpDockIcons() + panelIcons();
    names.removeDuplicates(); // "edit-find.png" serves the inspector and the help dock's find
    return names;
}

QString iconSetFor(const QString &theme)
{
    // The match is exact and case-sensitive: "Breeze" falls through to the palette.
    if (iconSets().contains(theme))
        return theme;
    const QPalette palette = QGuiApplication::palette();
    // Text lightness 30 on window lightness 240 gives "breeze"; equal values give "breeze-dark",
    // since the comparison is strict.
    const bool light = palette.color(QPalette::Active, QPalette::Text).lightness()
                       < palette.color(QPalette::Active, QPalette::Window).lightness();
    return light ? QStringLiteral("breeze") : QStringLiteral("breeze-dark");
}

namespace {
QString &programTheme()
{
    // Built at first use, so it does not depend on the order in which static objects are
    // initialised.
    static QString theme; // empty: the palette decides
    return theme;
}
} // namespace

void setProgramTheme(const QString &theme)
{
    // Stored unchecked: iconSetFor() deals with an unknown name at each lookup.
    programTheme() = theme;
}

QString programIconSet()
{
    return iconSetFor(programTheme());
}

QString themeIconPath(const QString &iconSet, const QString &fileName)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the set name is not
    // replaced.
    return QStringLiteral(":/themes/%1/%2").arg(iconSet, fileName);
}

QStringList images()
{
    return {
        QStringLiteral("tonelith.png"),     QStringLiteral("tonelith.svg"),
        QStringLiteral("splashscreen.png"), QStringLiteral("modIcon.png"),
        QStringLiteral("modIcon2.png"),     QStringLiteral("html5.png"),
        QStringLiteral("br_prev.png"),      QStringLiteral("br_next.png"),
        QStringLiteral("go-home-16.png"),   QStringLiteral("gtk-search.png"),
    };
}

} // namespace IconNames
