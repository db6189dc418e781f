#pragma once

#include <QColor>
#include <QStringList>

#include <functional>

class QWidget;

/// The choices the preferences ask for besides message boxes and file dialogs: one entry of
/// a pop-up menu and a colour. Normally a QMenu at the anchor and the standard colour
/// dialog; tests install handlers that answer instead. GUI thread only.
namespace Chooser {

/// Answers with the index of the chosen entry, or -1 when the menu closed without a choice.
using MenuHandler = std::function<int(QWidget *anchor, const QStringList &entries)>;
/// Answers with the chosen colour, or an invalid colour when the dialog was cancelled.
using ColorHandler = std::function<QColor(QWidget *parent, const QColor &initial)>;

/// Install a handler (an empty one restores the real menu or dialog); return the previous one.
MenuHandler setMenuHandler(MenuHandler handler);
ColorHandler setColorHandler(ColorHandler handler);

/// Shows `entries` as a pop-up menu at the anchor's lower-left corner and waits for the choice.
int menuEntry(QWidget *anchor, const QStringList &entries);
/// Shows the standard colour dialog starting at `initial`.
QColor color(QWidget *parent, const QColor &initial);

} // namespace Chooser
