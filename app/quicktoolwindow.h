#pragma once

#include <QQuickWidget>
#include <QString>

class QCloseEvent;

/// A tool window of its own showing one Qt Quick document: the virtual keyboard or the table
/// editor. It is deleted when closed; before it closes, the document's `releaseAll()` (when it
/// has one) lets go of whatever it still holds, so no note is left sounding. GUI thread only.
class QuickToolWindow : public QQuickWidget
{
    Q_OBJECT
public:
    /// A window titled `title` over `parent`, the document at `source` loaded with the
    /// context property "windowColor" (the palette's window colour) set first.
    QuickToolWindow(QWidget *parent, const QString &title, const QUrl &source, ResizeMode mode);

protected:
    void closeEvent(QCloseEvent *event) override;
};
