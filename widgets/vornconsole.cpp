#include "vornconsole.h"

VornConsole::VornConsole(QWidget *parent)
    : VornPlaceholder(parent, QStringLiteral("BSBConsole"))
{}

VornConsole::~VornConsole() = default;

void VornConsole::appendMessage(QString text)
{
    Q_UNUSED(text); // the console view comes with the kind
}

void VornConsole::scrollToEnd() {}
