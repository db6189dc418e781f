// How long the HTML dock takes to show a page: the first load (which makes the web view and
// starts the web engine) and a second one, each from load() to the view's loadFinished, and
// then until the page's script has talked to Csound through the channel (the fixture sets
// the title to the library's version). The fixture's document plays meanwhile through the
// null audio module. With a file name, also saves a picture of the dock.
//
//   QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox QT_QPA_PLATFORM=offscreen
//   build/bench/bench_htmlload [picture.png]

#include "bench/pagehost.h"
#include "document/documentpage.h"
#include "engine/configlists.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "html/csoundhtmlview.h"
#include "tests/engine/enginetesting.h"
#include "tests/testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page_title.csd"));
    QFile::copy(fixture(QStringLiteral("html/page_title.csd")), path);
    ConfigLists lists;
    PageHost window;
    window.resize(700, 420);
    auto *dock = new CsoundHtmlView(&window);
    dock->setWindowTitle(QStringLiteral("HTML View"));
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.setCentralWidget(new QWidget);
    window.show();
    auto *page = new DocumentPage(&window, nullptr, &lists, nullptr);
    page->setFileName(path);
    QString text = fixtureText(QStringLiteral("html/page_title.csd"));
    page->loadTextString(text);
    CsoundOptions options = realTimeOptions(&lists, path);
    if (page->play(&options) != 0)
        std::printf("the document did not play\n");
    dock->setCsoundEngine(page->getEngine());

    for (int round = 1; round <= 2; ++round) {
        QElapsedTimer clock;
        clock.start();
        dock->load(page);
        QSignalSpy finished(dock->webView(), &QWebEngineView::loadFinished);
        const bool loaded = finished.wait(30000);
        const qint64 loadMs = clock.elapsed();
        const QString version = QString::number(dock->documentBridge()->getVersion());
        const bool talked =
            QTest::qWaitFor([&] { return dock->webView()->title() == version; }, 30000);
        std::printf("load %d: loadFinished(%s) after %lld ms, the page's channel call answered "
                    "after %lld ms%s\n",
                    round, loaded && finished.first().first().toBool() ? "true" : "false",
                    static_cast<long long>(loadMs), static_cast<long long>(clock.elapsed()),
                    talked ? "" : " (never)");
    }
    if (argc > 1) {
        QTest::qWait(300); // the cycles line is filled by a second call
        dock->grab().save(QString::fromLocal8Bit(argv[1]));
        window.grab().save(QString::fromLocal8Bit(argv[1]).replace(QLatin1String(".png"),
                                                                   QLatin1String("-window.png")));
    }
    page->stop();
    delete page;
    return 0;
}
