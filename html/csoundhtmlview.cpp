#include "html/csoundhtmlview.h"

#include "html/htmllogging.h"
#include "html/htmlpage.h"

#include "ui_html5guidisplay.h"

#include "document/documentpage.h"
#include "engine/consolewidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QSizePolicy>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

#include <unistd.h>

namespace {

// What the bootstrap script says on the page's console when a compile finds as many of the
// page's compiles on their way to Csound as the bridge takes at once (compileBurst): the dock
// shows it as its own line (onScriptMessage).
const QString compilesOnTheirWayWarning = QStringLiteral("Tonelith: compiles on their way");

} // namespace

// A page's compiles wait for the end of a control cycle, and the web channel queues whatever
// the page sends without a bound: the script keeps at most compileBurst of them on their way
// (sent, not answered yet); one more answers -1 at once, as the bridge answers a compile
// beyond its budget, and is not sent. The warning goes to the page's console once.
// clang-format off
const QString htmlBootstrapScript = QStringLiteral(R"js(
<script type="text/javascript" src="qrc:///qtwebchannel/qwebchannel.js"></script>
<script type="text/javascript">
"use strict";
document.addEventListener("DOMContentLoaded", function () {
    try {
        console.log("Initializing window.csound...");
        window.channel = new QWebChannel(qt.webChannelTransport, function(channel) {
        window.csound = channel.objects.csound;
        if (typeof window.csound === 'undefined') {
            alert('window.csound is undefined.');
            return;
        }
        if (window.csound === null) {
            alert('window.csound is null.');
            return;
        }
        // At most %1 compiles on their way to Csound: one more answers -1 at once, unsent.
        var onTheirWay = 0;
        var warned = false;
        ["compileOrc", "CompileOrc", "evalCode", "EvalCode", "compileCsd", "CompileCsd",
         "compileCsdText", "CompileCsdText", "PlayCsd"].forEach(function (name) {
            var call = csound[name];
            if (typeof call !== "function")
                return;
            csound[name] = function () {
                var args = [];
                var callback = null;
                for (var i = 0; i < arguments.length; ++i) {
                    if (typeof arguments[i] === "function")
                        callback = arguments[i];
                    else
                        args.push(arguments[i]);
                }
                var answer;
                if (onTheirWay >= %1) {
                    if (!warned)
                        console.warn("%2");
                    warned = true;
                    answer = Promise.resolve(-1);
                } else {
                    ++onTheirWay;
                    answer = call.apply(csound, args);
                    var settled = function () { --onTheirWay; };
                    answer.then(settled, settled);
                }
                if (!callback)
                    return answer;
                answer.then(callback);
            };
        });
        csound.message("Initialized csound.\n");
        });
    } catch (e) {
        alert("initialize_csound error: " + e.message);
        console.log(e.message);
    }
});
</script>
)js")
                                        .arg(CsoundPageBridge::compileBurst)
                                        .arg(compilesOnTheirWayWarning);
// clang-format on

bool webEngineCanStart()
{
    if (geteuid() != 0)
        return true;
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
               .contains(QLatin1String("--no-sandbox"))
           || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
}

QString getElement(const QString &text, const QString &tag)
{
    const QString open = QLatin1Char('<') + tag;
    const int first = text.indexOf(open, 0, Qt::CaseInsensitive);
    if (first < 0)
        return QString();
    const int from = first + open.size();
    const int second = text.indexOf(open, from, Qt::CaseInsensitive);
    QString element = open + text.mid(from, second < 0 ? -1 : second - from);
    if (second >= 0)
        element += open;
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const int end = element.indexOf(close, 0, Qt::CaseInsensitive);
    if (end >= 0)
        element = element.left(end) + close;
    return element;
}

int bootstrapScriptPlace(const QString &page)
{
    int tag = page.indexOf(QLatin1String("<head"), 0, Qt::CaseInsensitive);
    if (tag < 0)
        tag = page.indexOf(QLatin1String("<html"), 0, Qt::CaseInsensitive);
    const int close = tag < 0 ? -1 : page.indexOf(QLatin1Char('>'), tag);
    return close < 0 ? 0 : close + 1;
}

QString insertBootstrapScript(const QString &page)
{
    QString result = page;
    result.insert(bootstrapScriptPlace(page), htmlBootstrapScript);
    return result;
}

bool isDockPage(const QByteArray &bytes)
{
    // The script goes where nothing before it changes the place: it is found in the file as
    // it was in the page.
    const QString text = QString::fromUtf8(bytes);
    const int place = bootstrapScriptPlace(text);
    if (QStringView(text).mid(place, htmlBootstrapScript.size()) != htmlBootstrapScript)
        return false;
    const QString page = text.left(place) + text.mid(place + htmlBootstrapScript.size());
    return page.startsWith(QLatin1String("<html"))
           && getElement(page, QStringLiteral("html")) == page
           && insertBootstrapScript(page).toUtf8() == bytes;
}

CsoundHtmlView::CsoundHtmlView(QWidget *parent)
    : QDockWidget(parent)
    , m_ui(std::make_unique<Ui::Html5GuiDisplay>())
{
    m_ui->setupUi(this);
    connect(m_ui->inspectButton, &QPushButton::clicked, this, &CsoundHtmlView::showDebugWindow);
    publish(&m_csoundWrapper);
    // A quit that closes no window (the end of a headless --play run) ends here too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CsoundHtmlView::shutDown);
}

CsoundHtmlView::~CsoundHtmlView()
{
    shutDown();
}

void CsoundHtmlView::shutDown()
{
    m_shutDown = true;
    m_documentPage = nullptr;
    // The page refers to the channel: it goes first. The web engine's default profile is
    // released at exit and warns of every page still there.
    delete m_debugWindow;
    delete m_webView;
    m_webView = nullptr;
    // The page's own performance goes with it: the window is never deleted, and a render or
    // a recording that went on to the end of the process would leave its file unfinished.
    m_csoundHtmlOnlyWrapper.leavePage();
    m_pageFiles.removeAll();
    m_pendingFiles.clear();
}

void CsoundHtmlView::setOptions(CsoundOptions *options)
{
    m_options = options;
}

void CsoundHtmlView::setPrivateFolderSource(std::function<QString()> source)
{
    m_pageFiles.setPrivateFolderSource(std::move(source));
}

void CsoundHtmlView::createWebView()
{
    if (m_webView)
        return;
    m_webView = new QWebEngineView(this);
    auto *page = new HtmlPage(m_webView); // the view's child: it goes with the view
    connect(page, &HtmlPage::scriptMessage, this, &CsoundHtmlView::onScriptMessage);
    m_webView->setPage(page);
    m_webView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(m_webView, &QWebEngineView::loadFinished, this,
            &CsoundHtmlView::removeTemporaryHtmlFile);
    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_ui->mainLayout->addWidget(m_webView);
    m_webView->page()->setWebChannel(&m_channel);
}

void CsoundHtmlView::publish(QObject *bridge)
{
    // The object a page finds is the one registered when its channel initialises. The page
    // shown until now is taken off the channel meanwhile: the channel warns on the terminal
    // of every object registered while a page is on it, and the next page asks anew.
    if (m_webView)
        m_webView->page()->setWebChannel(nullptr);
    if (QObject *published = m_channel.registeredObjects().value(QStringLiteral("csound")))
        m_channel.deregisterObject(published);
    m_channel.registerObject(QStringLiteral("csound"), bridge);
    if (m_webView)
        m_webView->page()->setWebChannel(&m_channel);
}

void CsoundHtmlView::load(DocumentPage *page)
{
    if (m_shutDown)
        return; // the window is closing: a page written now would outlive it
    m_documentPage = page;
    if (!page) {
        update();
        return;
    }
    const QString fullText = page->getFullText();
    const QString fileName = page->getFileName();
    const QString element = getElement(fullText, QStringLiteral("html"));
    if (element.isEmpty()) {
        update();
        return;
    }
    if (!webEngineCanStart()) {
        // Chromium would end the whole program here.
        if (!m_refusal) {
            qWarning() << "CsoundHtmlView: the web engine does not start as root with its sandbox;"
                       << "set QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox to show pages";
            m_refusal = new QLabel(tr("HTML pages cannot be shown while the program runs as "
                                      "root: the web engine refuses to start without its "
                                      "sandbox unless QTWEBENGINE_CHROMIUM_FLAGS holds "
                                      "--no-sandbox."),
                                   this);
            m_refusal->setObjectName(QStringLiteral("webEngineRefusal"));
            m_refusal->setWordWrap(true);
            m_ui->mainLayout->addWidget(m_refusal);
        }
        if (!isVisible()) {
            show();
            raise();
        }
        update();
        return;
    }
    const QString pageText = insertBootstrapScript(element);
    // The page shown until now goes: the performance it started on the standalone bridge
    // goes with it, before the next page (it may be the same one) runs its script.
    m_csoundHtmlOnlyWrapper.leavePage();

    // Written beside the document or, where that fails, in the private folder; the
    // document's own file is never written here.
    const QByteArray pageBytes = pageText.toUtf8();
    const QString pageFile = m_pageFiles.write(fileName, pageBytes);
    if (!pageFile.isEmpty() && !m_pendingFiles.contains(pageFile))
        m_pendingFiles.append(pageFile);
    m_pageFile = pageFile;
    m_scriptConsole = page->getConsole();
    m_pageUrl = QUrl::fromLocalFile(pageFile).toString();
    m_pageLines = PageLineMap(fullText);

    if (fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        qCDebug(lcHtml) << "Setting CsoundHtmlOnlyWrapper JavaScript object on load.";
        m_csoundHtmlOnlyWrapper.createInstance();
        publish(&m_csoundHtmlOnlyWrapper);
        m_csoundHtmlOnlyWrapper.registerConsole(page->getConsole());
        m_csoundHtmlOnlyWrapper.setOptions(m_options);
    } else {
        qCDebug(lcHtml) << "Setting CsoundWrapper JavaScript object on load.";
        // This document's run, not the one last started: a page shown while another
        // document plays must not drive that run.
        m_csoundWrapper.setCsoundEngine(page->getEngine());
        publish(&m_csoundWrapper);
    }

    createWebView();
    m_webView->page()->setWebChannel(&m_channel);
    if (!pageFile.isEmpty())
        m_webView->setUrl(QUrl::fromLocalFile(pageFile));
    if (!isVisible()) {
        show();
        raise();
    }
    update();
}

void CsoundHtmlView::loadFromUrl(const QUrl &url)
{
    if (m_shutDown)
        return;
    m_scriptConsole = nullptr; // no document's page
    m_pageUrl.clear();
    createWebView();
    m_webView->setUrl(url);
    if (!isVisible()) {
        show();
        raise();
    }
}

void CsoundHtmlView::clear()
{
    hide();
    m_csoundHtmlOnlyWrapper.leavePage(); // the user left the page: nothing plays unseen
}

void CsoundHtmlView::stop()
{
    m_documentPage = nullptr;
    if (m_csoundWrapper.isPlaying())
        m_csoundWrapper.stop();
    m_csoundHtmlOnlyWrapper.stop();
}

void CsoundHtmlView::setCsoundEngine(CsoundEngine *engine)
{
    m_csoundWrapper.setCsoundEngine(engine);
}

void CsoundHtmlView::showDebugWindow()
{
    if (m_shutDown)
        return;
    const QString value = qEnvironmentVariable("QTWEBENGINE_REMOTE_DEBUGGING").trimmed();
    m_ui->inspectHint->setVisible(value.isEmpty());
    if (value.isEmpty()) {
        qCDebug(lcHtml) << "Debugging port not set or reading failed";
        return;
    }
    if (m_debugWindow) {
        m_debugWindow->raise();
        m_debugWindow->activateWindow();
        return;
    }
    // "host:port" as the main window exports it, or a bare port on the loopback.
    const QString address =
        value.contains(QLatin1Char(':')) ? value : QStringLiteral("127.0.0.1:") + value;
    auto *window = new QWidget;
    m_debugWindow = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(600, 400);
    auto *layout = new QVBoxLayout(window);
    auto *view = new QWebEngineView(window);
    layout->addWidget(view);
    qCDebug(lcHtml) << "CsoundHtmlView::showDebugWindow: remote debugging at" << address;
    view->load(QUrl(QStringLiteral("http://") + address));
    window->show();
}

void CsoundHtmlView::onScriptMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level,
                                     const QString &message, int lineNumber,
                                     const QString &sourceId)
{
    QString where;
    if (sourceId == m_pageUrl) {
        const int line = m_pageLines.documentLine(lineNumber);
        if (line == 0) {
            // The bootstrap script's own: its greeting goes to the debug log, its refusal of a
            // page's compiles to the console, said as the program's.
            if (level == QWebEnginePage::WarningMessageLevel
                && message == compilesOnTheirWayWarning) {
                showScriptLine(tr("Tonelith: %1 compiles of the page wait for Csound already: the "
                                  "page's next ones answer -1 unsent until one is answered")
                                   .arg(CsoundPageBridge::compileBurst));
                return;
            }
            qCDebug(lcHtml).noquote() << "bootstrap script, line" << lineNumber << message;
            return;
        }
        where = tr("line %1").arg(line);
    } else {
        // Another file the page loaded (a script of its own, the web channel's).
        where = tr("%1, line %2").arg(QUrl(sourceId).fileName()).arg(lineNumber);
    }
    QString kind;
    switch (level) {
    case QWebEnginePage::ErrorMessageLevel:
        kind = tr("JavaScript error");
        break;
    case QWebEnginePage::WarningMessageLevel:
        kind = tr("JavaScript warning");
        break;
    default:
        kind = tr("JavaScript");
        break;
    }
    showScriptLine(tr("%1, %2: %3").arg(kind, where, message));
}

void CsoundHtmlView::showScriptLine(const QString &line)
{
    if (!m_scriptConsole) {
        qCDebug(lcHtml).noquote() << line;
        return;
    }
    // The console's own line reaches the log file; the copy is for a terminal.
    qCDebug(lcHtmlConsole).noquote() << line;
    m_scriptConsole->appendMessage(line + QLatin1Char('\n'));
}

void CsoundHtmlView::removeTemporaryHtmlFile(bool ok)
{
    if (!ok)
        return; // kept, to be looked at
    const QStringList files = std::exchange(m_pendingFiles, QStringList());
    for (const QString &file : files) {
        qCDebug(lcHtml) << "Removing temporary html: " << file;
        m_pageFiles.remove(file);
    }
}
