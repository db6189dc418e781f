#pragma once

#include <QString>
#include <QStringList>

/// The file names of the icons and images compiled into the program's resources
/// (library tonelith_resources), and the one rule that picks the icon set. Icon sets live under
/// ":/themes/<set>/", fixed images under ":/images/". scripts/make-icons.py writes the icon sets
/// from the same names.
namespace IconNames {

/// The icon sets: "breeze" (for light themes) and "breeze-dark". Any thread.
QStringList iconSets();

/// The files of the main window's action icons, each once, in the order of the action table.
/// Any thread.
QStringList actionIcons();

/// The files of the help dock's browse, home and find icons. Any thread.
QStringList helpDockIcons();

/// The files of the widget panel's align and stacking actions. Any thread.
QStringList panelIcons();

/// Every file that each icon set holds: action, help-dock and panel icons. Any thread.
QStringList allThemeIcons();

/// The icon set for a theme setting: the set it names when it names one of iconSets(),
/// otherwise the set that suits the application's palette ("breeze" for dark text on a
/// light window, "breeze-dark" else). GUI thread.
QString iconSetFor(const QString &theme);

/// Records the theme that the user's settings name (the main window calls this whenever it
/// applies its settings); until then the palette decides. GUI thread.
void setProgramTheme(const QString &theme);

/// iconSetFor(the recorded program theme): the set every part of the program draws its
/// icons from. GUI thread.
QString programIconSet();

/// The resource path ":/themes/<iconSet>/<fileName>". Any thread.
QString themeIconPath(const QString &iconSet, const QString &fileName);

/// The files under ":/images/": logo, splash screen, window and tab icons, help-dock images.
/// Any thread.
QStringList images();

} // namespace IconNames
