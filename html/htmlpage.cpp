#include "html/htmlpage.h"

HtmlPage::HtmlPage(QObject *parent)
    : QWebEnginePage(parent)
{}

HtmlPage::~HtmlPage() = default;

void HtmlPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                        int lineNumber, const QString &sourceId)
{
    // Not to the terminal as well: whoever takes the message shows it, once.
    emit scriptMessage(level, message, lineNumber, sourceId);
}
