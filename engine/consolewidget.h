#pragma once

#include "engine/console.h"

/// The console of one document (and of the panel's console widget): a Console in
/// "Courier New" 10 pt. GUI thread only.
class ConsoleWidget : public Console
{
    Q_OBJECT
public:
    explicit ConsoleWidget(QWidget *parent = nullptr);
    ~ConsoleWidget() override;

    /// Fills the parent's frame: places the console at (0, 0) with the given size; x and y
    /// are not used. GUI thread.
    virtual void setWidgetGeometry(int x, int y, int width, int height);
};
