#include "consolewidget.h"

#include <QFont>
#include <QTextDocument>

ConsoleWidget::ConsoleWidget(QWidget *parent)
    : Console(parent)
{
    setReadOnly(true);
    setFontItalic(false);
    document()->setDefaultFont(QFont(QStringLiteral("Courier New"), 10));
}

ConsoleWidget::~ConsoleWidget() = default;

void ConsoleWidget::setWidgetGeometry(int x, int y, int width, int height)
{
    // The panel's console widget places its own frame; the console only fills it.
    Q_UNUSED(x)
    Q_UNUSED(y)
    setGeometry(0, 0, width, height);
}
