#include "html/csoundhtmlview.h"

#include "html/htmllogging.h"

#include "ui_html5guidisplay.h"

#include "document/documentpage.h"
#include "engine/consolewidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSizePolicy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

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
        csound.message("Initialized csound.\n");
        });
    } catch (e) {
        alert("initialize_csound error: " + e.message);
        console.log(e.message);
    }
});
</script>
)js");
// clang-format on

bool isLeftoverPageFile(const QString &path)
{
    // Pages are small; a file far larger is not one of them.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return false;
    return QString::fromUtf8(file.readAll()).contains(htmlBootstrapScript);
}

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

QString insertBootstrapScript(const QString &page)
{
    int tag = page.indexOf(QLatin1String("<head"), 0, Qt::CaseInsensitive);
    if (tag < 0)
        tag = page.indexOf(QLatin1String("<html"), 0, Qt::CaseInsensitive);
    const int close = tag < 0 ? -1 : page.indexOf(QLatin1Char('>'), tag);
    QString result = page;
    result.insert(close < 0 ? 0 : close + 1, htmlBootstrapScript);
    return result;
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
    removeWrittenFiles();
}

void CsoundHtmlView::removeWrittenFiles()
{
    for (const QString &file : std::as_const(m_writtenFiles)) {
        // One put in its place since (a kept file the user saved over) is not ours to remove.
        if (!isLeftoverPageFile(file))
            continue;
        qCDebug(lcHtml) << "Removing page file" << file;
        QFile::remove(file);
    }
    m_writtenFiles.clear();
    m_pendingFiles.clear();
}

void CsoundHtmlView::setOptions(CsoundOptions *options)
{
    m_options = options;
}

void CsoundHtmlView::createWebView()
{
    if (m_webView)
        return;
    m_webView = new QWebEngineView(this);
    m_webView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(m_webView, &QWebEngineView::loadFinished, this,
            &CsoundHtmlView::removeTemporaryHtmlFile);
    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_ui->mainLayout->addWidget(m_webView);
    m_webView->page()->setWebChannel(&m_channel);
}

void CsoundHtmlView::publish(QObject *bridge)
{
    // The object a page finds is the one registered when its channel initialises.
    if (QObject *published = m_channel.registeredObjects().value(QStringLiteral("csound")))
        m_channel.deregisterObject(published);
    m_channel.registerObject(QStringLiteral("csound"), bridge);
}

QString CsoundHtmlView::privateFolder()
{
    if (!m_privateFolder)
        m_privateFolder = std::make_unique<QTemporaryDir>();
    return m_privateFolder->isValid() ? m_privateFolder->path() : QString();
}

QString CsoundHtmlView::choosePageFile(const QString &fileName)
{
    // Beside the document, so that the page's relative URLs resolve, unless it comes from the
    // built-in resources or has no file; never over a file the dock did not write.
    if (!fileName.isEmpty() && !fileName.startsWith(QLatin1String(":/"))) {
        const QFileInfo document(fileName);
        const QFileInfo folder(document.absolutePath());
        if (folder.isDir() && folder.isWritable()) {
            const QString beside = fileName + QStringLiteral(".html");
            if (!QFileInfo::exists(beside) || m_writtenFiles.contains(beside)
                || isLeftoverPageFile(beside))
                return beside;
            QTemporaryFile unique(document.absolutePath() + QStringLiteral("/.")
                                  + document.fileName() + QStringLiteral("-XXXXXX.html"));
            unique.setAutoRemove(false);
            if (unique.open())
                return unique.fileName();
        }
    }
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/html-example.html");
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

    // Written beside the document or, where that fails, in the private folder; the
    // document's own file is never written here.
    QString pageFile = choosePageFile(fileName);
    QFile file(pageFile);
    if (pageFile.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        pageFile = privateFolder();
        if (!pageFile.isEmpty())
            pageFile += QStringLiteral("/html-example.html");
        file.setFileName(pageFile);
        if (!pageFile.isEmpty() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            pageFile.clear();
    }
    if (!pageFile.isEmpty()) {
        QTextStream stream(&file);
        stream << pageText;
        stream.flush();
        file.close();
        m_writtenFiles.insert(pageFile);
        if (!m_pendingFiles.contains(pageFile))
            m_pendingFiles.append(pageFile);
    }
    m_pageFile = pageFile;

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

void CsoundHtmlView::removeTemporaryHtmlFile(bool ok)
{
    if (!ok)
        return; // kept, to be looked at
    const QStringList files = std::exchange(m_pendingFiles, QStringList());
    for (const QString &file : files) {
        qCDebug(lcHtml) << "Removing temporary html: " << file;
        QFile::remove(file);
        m_writtenFiles.remove(file);
    }
}
