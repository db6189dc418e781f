#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

/// Where the top-left corner of a tool window's frame of size `frame` goes, beside the main
/// window's frame `mainFrame` on a screen whose free area is `screen`: right of it, else left
/// of it, else at the screen's bottom under the main window's right edge (below it, or over
/// its bottom-right corner, clear of its menu and tool bars); always inside the screen as far
/// as the frame fits.
QPoint placeBeside(const QRect &mainFrame, const QSize &frame, const QRect &screen);

/// The top-left corner that puts `frame` wholly inside `screen`, moved no further than it
/// must; a frame larger than the screen keeps its top-left corner on it.
QPoint keptOnScreen(const QRect &frame, const QRect &screen);

/// Shows `window`, a tool window of `mainWindow`, beside it (placeBeside) on the screen that
/// shows the main window, and keeps it there (keepOnScreenOnceShown). GUI thread.
void showBeside(QWidget *window, QWidget *mainWindow);

/// Once `window` is shown and the window manager has framed it, moves it wholly onto the free
/// area of the screen that shows `mainWindow` (its own screen when that is null), when its frame
/// leaves it. Before that the frame is only guessed (from the main window's, which has none
/// when it is maximised or full screen). Once, for the window's next showing. GUI thread.
void keepOnScreenOnceShown(QWidget *window, QWidget *mainWindow);
