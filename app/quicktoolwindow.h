#pragma once

#include <QPoint>
#include <QQuickWidget>
#include <QRect>
#include <QSize>
#include <QString>

class QCloseEvent;

/// Where the top-left corner of a tool window's frame of size `frame` goes, beside the main
/// window's frame `mainFrame` on a screen whose free area is `screen`: right of it, else left
/// of it, else at the screen's bottom under the main window's right edge (below it, or over
/// its bottom-right corner, clear of its menu and tool bars); always inside the screen as far
/// as the frame fits.
QPoint placeBeside(const QRect &mainFrame, const QSize &frame, const QRect &screen);

/// A tool window of the main window showing one Qt Quick document: the virtual keyboard or the
/// table editor. It stays above the main window and is deleted when closed; before it closes,
/// the document's `releaseAll()` (when it has one) lets go of whatever it still holds, so no
/// note is left sounding. It says when it has closed (`closed`), by its frame's close button
/// too: its deletion comes later. GUI thread only.
class QuickToolWindow : public QQuickWidget
{
    Q_OBJECT
public:
    /// A window titled `title` over `parent`, the document at `source` loaded with the
    /// context property "windowColor" (the palette's window colour) set first.
    QuickToolWindow(QWidget *parent, const QString &title, const QUrl &source, ResizeMode mode);
    /// Shows the window beside its parent (see placeBeside), on the parent's screen.
    void showBesideParent();

signals:
    /// The window has accepted a close: it is hidden now and deleted later.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
};
