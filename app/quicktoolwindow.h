#pragma once

#include <QQuickWidget>
#include <QString>

class QCloseEvent;
class QFocusEvent;

/// A tool window of the main window showing one Qt Quick document: the virtual keyboard or the
/// table editor. It stays above the main window and is deleted when closed; before it closes,
/// the document's `releaseAll()` (when it has one) lets go of whatever it still holds, so no
/// note is left sounding; when it loses the keyboard (another window comes forward), the
/// document's `releaseTypedKeys()` (when it has one) lets go of what the computer's keys hold,
/// whose releases the window will not see. It says when it has closed (`closed`), by its
/// frame's close button too: its deletion comes later. GUI thread only.
class QuickToolWindow : public QQuickWidget
{
    Q_OBJECT
public:
    /// A window titled `title` over `parent`, the document at `source` loaded with the
    /// context property "windowColor" (the palette's window colour) set first.
    QuickToolWindow(QWidget *parent, const QString &title, const QUrl &source, ResizeMode mode);
    /// Shows the window beside its parent, wholly on the parent's screen (showBeside).
    void showBesideParent();

signals:
    /// The window has accepted a close: it is hidden now and deleted later.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
