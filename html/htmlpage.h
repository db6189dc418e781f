#pragma once

#include <QWebEnginePage>

/// The web page of the HTML dock: hands the JavaScript console's messages of the page (its
/// errors, console.log and the like) on as scriptMessage, where the web engine would print
/// them to the terminal only. GUI thread.
class HtmlPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit HtmlPage(QObject *parent = nullptr);
    ~HtmlPage() override;

signals:
    /// One message of the page's JavaScript console, as the web engine gives it: its level,
    /// text, line and source (the URL of the file that holds the line).
    void scriptMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString &message,
                       int lineNumber, const QString &sourceId);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override;
};
