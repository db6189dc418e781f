#pragma once

#include "html/csoundhtmlonlywrapper.h"
#include "html/csoundhtmlwrapper.h"
#include "html/pagefiles.h"
#include "html/pagelinemap.h"

#include <QByteArray>
#include <QDockWidget>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebChannel>
#include <QWebEnginePage>

#include <functional>
#include <memory>

class Console;
class CsoundEngine;
class CsoundOptions;
class DocumentPage;
class QLabel;
class QUrl;
class QWebEngineView;

namespace Ui {
class Html5GuiDisplay;
}

/// Whether the web engine may start in this process: not as root with Chromium's sandbox on
/// (Chromium would end the program).
bool webEngineCanStart();

/// The element of text whose tag is tag: from the first "<tag" (any letter case) to the
/// first "</tag>" after it, both written as tag is; empty when text has no "<tag". A second
/// "<tag" before the close ends the element there.
QString getElement(const QString &text, const QString &tag);

/// The script inserted into every page: connects the page to the web channel, stores the
/// published object in window.csound and keeps at most CsoundPageBridge::compileBurst of the
/// page's compiles on their way to it (one more answers -1 at once, unsent).
extern const QString htmlBootstrapScript;

/// The page text with the bootstrap script after the opening head tag (or, without one,
/// the opening html tag); at the start when no ">" closes that tag.
QString insertBootstrapScript(const QString &page);
/// Where insertBootstrapScript puts the script into page: an index into it.
int bootstrapScriptPlace(const QString &page);

/// Whether bytes are a page as the dock writes it: an html element (as getElement gives it)
/// with the bootstrap script inserted, in UTF-8. Any thread.
bool isDockPage(const QByteArray &bytes);

/// The HTML5 dock: shows the html element of a document in a web view and publishes on its
/// web channel, as "csound", the bridge through which the page's scripts drive Csound: the
/// document's own run for a .csd, an instance of the dock's own for an .html document. The
/// messages of the page's JavaScript console (errors included) go to the document's console,
/// each with the document's line it comes from. The web view is made at the first load: a
/// window that shows no page never pays for it. GUI thread.
class CsoundHtmlView : public QDockWidget
{
    Q_OBJECT
public:
    explicit CsoundHtmlView(QWidget *parent = nullptr);
    ~CsoundHtmlView() override;

    /// The run options the standalone bridge starts with; not owned (null: none).
    void setOptions(CsoundOptions *options);
    /// Where the pages go that cannot go beside their document (see
    /// PageFiles::setPrivateFolderSource); without a source, a temporary folder of the dock's.
    void setPrivateFolderSource(std::function<QString()> source);
    /// Writes the document's page file with the bootstrap script, shows it and publishes the
    /// bridge that matches the document. A document without an html element is only stored.
    /// The page shown before goes, and with it the standalone bridge's performance: a page
    /// (the same one too) always starts from a fresh instance.
    void load(DocumentPage *page);
    /// Shows url in the web view; writes no file and publishes nothing.
    void loadFromUrl(const QUrl &url);
    /// Hides the dock and stops the standalone page's performance, resetting its instance.
    void clear();
    /// Lets go of the playing document run and stops the standalone page's performance.
    void stop();
    /// The engine of the document that was just run: the document bridge drives it.
    void setCsoundEngine(CsoundEngine *engine);
    /// For good: loads no page any more, deletes the web view and the inspector window (their
    /// pages must go before the web engine's profile, which goes at exit), stops the standalone
    /// page's performance (its output files are closed) and removes every page file the dock
    /// wrote. The main window calls it as it closes; the application's
    /// quit calls it as well. GUI thread.
    void shutDown();
    /// True once shutDown() has run.
    bool isShutDown() const { return m_shutDown; }

    /// The page file of the last load (empty before any).
    QString pageFileName() const { return m_pageFile; }
    /// The web view, null before the first load.
    QWebEngineView *webView() const { return m_webView; }
    QWebChannel *webChannel() { return &m_channel; }
    CsoundHtmlWrapper *documentBridge() { return &m_csoundWrapper; }
    CsoundHtmlOnlyWrapper *standaloneBridge() { return &m_csoundHtmlOnlyWrapper; }

public slots:
    /// Opens a window on the web engine's remote-debugging front end, at the host and port
    /// of QTWEBENGINE_REMOTE_DEBUGGING ("host:port", or a port on the loopback); without
    /// one, says in the dock how to set a port.
    void showDebugWindow();
    /// After a successful load: removes the page files the dock wrote, each once.
    void removeTemporaryHtmlFile(bool ok);

private:
    // A message of the page's JavaScript console: to the console of the document shown, as
    // one line naming its kind and line; to the debug log alone when no document's console
    // takes it or when it comes from the bootstrap script.
    void onScriptMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level,
                         const QString &message, int lineNumber, const QString &sourceId);
    // A line for the console of the document shown (the debug log when there is none).
    void showScriptLine(const QString &line);
    // Creates the web view with the channel on its page.
    void createWebView();
    // Publishes bridge as "csound" in place of the object published before.
    void publish(QObject *bridge);

    // Destroyed after the web view (deleted first by the destructor), before the bridges.
    QWebChannel m_channel;
    CsoundHtmlWrapper m_csoundWrapper;
    CsoundHtmlOnlyWrapper m_csoundHtmlOnlyWrapper;
    std::unique_ptr<Ui::Html5GuiDisplay> m_ui;
    QWebEngineView *m_webView = nullptr; // a child of the dock
    QLabel *m_refusal = nullptr;         // in place of the view where it cannot start
    QPointer<QWidget> m_debugWindow;     // the inspector's window while it is open
    QPointer<DocumentPage> m_documentPage;
    QPointer<Console> m_scriptConsole; // the console of the document shown; may go first
    QString m_pageUrl;                 // the page file shown, as its script messages name it
    PageLineMap m_pageLines;           // its lines, as the document's
    CsoundOptions *m_options = nullptr;
    PageFiles m_pageFiles; // the page files the dock wrote and holds
    QString m_pageFile;
    QStringList m_pendingFiles; // written, not yet removed after a successful load
    bool m_shutDown = false;
};
