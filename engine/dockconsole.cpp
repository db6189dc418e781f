/*
 * Forwards calls to whichever Console is the dock's inner widget at that moment; the cast is
 * repeated on each call, so a missing or different widget makes the call do nothing.
 */
#include "dockconsole.h"

#include "console.h"

#include <QCloseEvent>

DockConsole::DockConsole(QWidget *parent)
    : QDockWidget(parent)
{
    setWindowTitle(tr("Output Console"));
}

DockConsole::~DockConsole() = default;

void DockConsole::appendMessage(QString msg)
{
    if (auto *console = qobject_cast<Console *>(widget()))
        console->appendMessage(msg);
}

void DockConsole::copy()
{
    if (auto *console = qobject_cast<Console *>(widget()))
        console->copy();
}

bool DockConsole::widgetHasFocus()
{
    const auto *console = qobject_cast<Console *>(widget());
    return console != nullptr && console->hasFocus();
}

void DockConsole::closeEvent(QCloseEvent *event)
{
    // Emitted before the base class handles the event.
    emit Close(false);
    QDockWidget::closeEvent(event);
}
