// A page that calls compileOrc and evalCode faster than Csound answers: each turn of its
// setInterval(0) makes 200 of each. Shown by the HTML dock, driving a .csd document's run
// (or, with "own", an .html document's own instance), played through Csound's null audio
// module. Prints the program's memory (VmRSS) every 5 s with the calls sent and answered so
// far and the longest turn of the event loop, then how long Stop and the dock's shut-down (as
// a quit makes it) hold the GUI thread, and the memory after them.
//
//   QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox QT_QPA_PLATFORM=offscreen
//   build/bench/bench_pageflood [seconds] [own]

#include "bench/heartbeat.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

const QString orchestra = QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-d\n</CsOptions>\n"
                                         "<CsInstruments>\nsr = 44100\nksmps = 64\nnchnls = 2\n"
                                         "0dbfs = 1\ninstr 1\nendin\n</CsInstruments>\n"
                                         "<CsScore>\nf 0 3600\n</CsScore>\n");

// The page: for its own instance it compiles and plays an orchestra first.
QString floodPage(bool own)
{
    const QString start =
        own ? QStringLiteral("csound.compileOrc(\"sr=44100\\nksmps=64\\nnchnls=2\\n0dbfs=1\\n"
                             "instr 1\\nendin\\n\");\n    csound.readScore(\"i1 0 3600\");\n"
                             "    csound.Play();\n")
            : QString();
    return QStringLiteral("<html><head><title>flood</title></head><body><script>\n"
                          "var sent = 0, answered = 0, started = false;\n"
                          "function flood() {\n  if (!window.csound) return;\n"
                          "  if (!started) {\n    started = true;\n    ")
           + start
           + QStringLiteral(
               "  }\n  for (var i = 0; i < 200; ++i) {\n"
               "    csound.compileOrc(\"instr 5\\nendin\\n\", function () { ++answered; });\n"
               "    csound.evalCode(\"return 1\", function () { ++answered; });\n"
               "    sent += 2;\n  }\n}\nsetInterval(flood, 0);\n"
               "</script></body></html>\n");
}

// What script gives in the view's page, or an invalid value.
QVariant evaluate(QWebEngineView *view, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    if (!QTest::qWaitFor([result] { return result->has_value(); }, 10000))
        return QVariant();
    return **result;
}

double megabytes()
{
    return processStatusNumber("VmRSS:") / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const bool own = argc > 2 && QByteArray(argv[2]) == "own";
    QTemporaryDir folder;
    const QString path =
        folder.filePath(own ? QStringLiteral("flood.html") : QStringLiteral("flood.csd"));
    QString text = own ? floodPage(true)
                       : orchestra + floodPage(false) + QStringLiteral("</CsoundSynthesizer>\n");
    writeFile(path, text.toUtf8());

    ConfigLists lists;
    CsoundOptions options = realTimeOptions(&lists, path);
    auto window = std::make_unique<PageHost>();
    window->resize(700, 420);
    auto *dock = new CsoundHtmlView(window.get());
    dock->setOptions(&options);
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    window->setCentralWidget(new QWidget);
    window->show();
    auto *page = new DocumentPage(window.get(), nullptr, &lists, nullptr);
    page->setFileName(path);
    page->loadTextString(text);
    if (!own) {
        if (page->play(&options) != 0)
            std::printf("the document did not play\n");
        dock->setCsoundEngine(page->getEngine());
    }
    const double before = megabytes();
    dock->load(page);
    std::printf("%s, %d s; memory before the page: %.0f MB\n",
                own ? "an .html page's own instance" : "a .csd document's run", seconds, before);

    bench::Heartbeat beat;
    QElapsedTimer clock;
    clock.start();
    for (int at = 5; at <= seconds; at += 5) {
        beat.restart();
        while (clock.elapsed() < at * 1000)
            QTest::qWait(50);
        const QString counts =
            evaluate(dock->webView(), QStringLiteral("'sent ' + sent + ', answered ' + answered"))
                .toString();
        std::printf("%3d s: %.0f MB, %s, longest turn %.0f ms\n", at, megabytes(),
                    qPrintable(counts), beat.longestMs());
        std::fflush(stdout);
    }

    QElapsedTimer held;
    held.start();
    if (own)
        dock->stop();
    else
        page->stop();
    const double stopMs = held.nsecsElapsed() / 1e6;
    beat.restart();
    QTest::qWait(2000);
    std::printf("Stop: %.0f ms in the call, longest turn in the 2 s after %.0f ms; %.0f MB\n",
                stopMs, beat.longestMs(), megabytes());
    held.restart();
    dock->shutDown();
    delete page;
    window.reset();
    std::printf("shut-down of the dock and the window (a quit): %.0f ms; %.0f MB\n",
                held.nsecsElapsed() / 1e6, megabytes());
    return 0;
}
