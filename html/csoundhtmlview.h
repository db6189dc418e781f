#pragma once

#include <QDockWidget>
#include <QPointer>

class CsoundEngine;
class CsoundOptions;
class DocumentPage;
class QTextBrowser;

/// The HTML5 dock: shows the html section of the current document. Until the web view lands
/// it shows the page's text in a plain browser and runs no script.
class CsoundHtmlView : public QDockWidget
{
    Q_OBJECT
public:
    explicit CsoundHtmlView(QWidget *parent = nullptr);
    ~CsoundHtmlView() override;

    void setOptions(CsoundOptions *options) { m_options = options; }
    /// Shows the document's html section.
    void load(DocumentPage *page);
    /// Hides the dock.
    void clear();
    /// Stops the Csound performance of the dock's page, if one is playing.
    void stop();
    /// The engine of the document that was just run.
    void setCsoundEngine(CsoundEngine *engine);

private:
    CsoundOptions *m_options = nullptr;
    QPointer<CsoundEngine> m_engine;
    QTextBrowser *m_text = nullptr;
};
