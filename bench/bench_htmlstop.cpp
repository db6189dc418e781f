// How long Stop holds the GUI thread after an HTML page queued a large score: the page's
// own Csound instance (an .html document's bridge) gets `lines` one-line notes, plays them
// in real time through Csound's null audio module for a moment, and is stopped as a page's
// csound.Stop() stops it, `runs` times. Prints how long the page's readScore calls took,
//
//   build/bench/bench_htmlstop [lines] [runs] [separate]
//
// With a third argument each line is a readScore call of its own (as a page's loop makes
// them), without its line feed; otherwise one call carries the whole score.

#include "engine/configlists.h"
#include "engine/csoundoptions.h"
#include "html/csoundhtmlonlywrapper.h"
#include "tests/engine/enginetesting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    const bool separate = argc > 3;

    ConfigLists lists;
    CsoundOptions options = realTimeOptions(&lists, QString()); // as the bridge's tests run
    const QString orchestra =
        QStringLiteral("sr = 44100\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"
                       "instr 1\n icount chnget \"count\"\n chnset icount + 1, \"count\"\nendin\n");
    const QString line = QStringLiteral("i1 0 0.001");
    const QString score = (line + QLatin1Char('\n')).repeated(lines);

    std::vector<double> stops;
    std::vector<double> queueing;
    for (int run = 0; run < runs; ++run) {
        CsoundHtmlOnlyWrapper bridge;
        bridge.createInstance();
        bridge.setOptions(&options);
        if (bridge.compileOrc(orchestra) != 0) {
            std::fprintf(stderr, "the orchestra did not compile\n");
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        if (separate) {
            for (int i = 0; i < lines; ++i)
                (void)bridge.readScore(line);
        } else {
            (void)bridge.readScore(score);
        }
        queueing.push_back(timer.nsecsElapsed() / 1e6);
        bridge.Play();
        QTest::qWait(100); // the queue flows into the performance
        timer.start();
        bridge.stop();
        stops.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(stops.begin(), stops.end());
    std::sort(queueing.begin(), queueing.end());
    std::printf("%d queued lines (%s), %d runs: readScore %.1f ms (median); stop() on the GUI "
                "thread median %.1f ms, min %.1f ms, max %.1f ms\n",
                lines, separate ? "one call each" : "one call", runs, queueing[queueing.size() / 2],
                stops[stops.size() / 2], stops.front(), stops.back());
    return 0;
}
