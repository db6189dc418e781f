#pragma once

#include "widgets/vornplaceholder.h"

/// Console of the running engine's messages inside the panel ("BSBConsole").
/// Placeholder kind: keeps and writes back its own XML elements until its view is built.
class VornConsole : public VornPlaceholder
{
    Q_OBJECT
public:
    explicit VornConsole(QWidget *parent = nullptr);
    ~VornConsole() override;

    /// Shows a piece of Csound output. GUI thread.
    void appendMessage(QString text);
    /// Moves the view to the last line. GUI thread.
    void scrollToEnd();
};
