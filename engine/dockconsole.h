#pragma once

#include <QDockWidget>
#include <QString>

class QCloseEvent;

/// The "Output Console" dock. Shows the console of the current document (its inner
/// widget, set with setWidget by the main window) and forwards messages and clipboard
/// requests to it. Owns none of the consoles it shows. GUI thread only.
class DockConsole : public QDockWidget
{
    Q_OBJECT
public:
    explicit DockConsole(QWidget *parent = nullptr);
    ~DockConsole() override;

    /// Passes msg to the inner console's appendMessage (nothing when there is none).
    void appendMessage(QString msg);
    /// Copies the inner console's selection to the clipboard.
    void copy();
    /// True when the inner console has keyboard focus.
    bool widgetHasFocus();

signals:
    /// Emitted with false when the dock is closed.
    void Close(bool visible);

protected:
    void closeEvent(QCloseEvent *event) override;
};
