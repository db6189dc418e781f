// How long Stop holds the GUI thread: plays a 16-voice piece in real time through Csound's
// null audio module, lets it run a moment, then times the stop the Stop action makes
// (the engine's stop() on the GUI thread), 50 times. Prints the median, the fastest and
// the slowest stop, and whether each stop was followed by exactly one stopSignal.
//
//   build/bench/bench_stop [runs]

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "tests/engine/enginetesting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *const piece = R"(<CsoundSynthesizer>
<CsOptions>
-d
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 2
0dbfs = 1

giSine ftgen 0, 0, 8192, 10, 1, 0.5, 0.25

instr 1
  kEnv linsegr 0, 0.05, 1, 0.2, 0
  aSig poscil3 0.02 * kEnv, p4, giSine
  aFilt moogladder2 aSig, 2000 + kEnv * 2000, 0.3
  outs aFilt, aFilt
endin
</CsInstruments>
<CsScore>
i 1 0 3600 110
i 1 0 3600 165
i 1 0 3600 220
i 1 0 3600 275
i 1 0 3600 330
i 1 0 3600 385
i 1 0 3600 440
i 1 0 3600 495
i 1 0 3600 550
i 1 0 3600 605
i 1 0 3600 660
i 1 0 3600 715
i 1 0 3600 770
i 1 0 3600 825
i 1 0 3600 880
i 1 0 3600 935
</CsScore>
</CsoundSynthesizer>
)";

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    QTemporaryDir dir;
    const QString csd = dir.filePath(QStringLiteral("stop.csd"));
    {
        QFile file(csd);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(piece);
    }

    ConfigLists lists;
    CsoundEngine engine(&lists);
    ConsoleWidget console;
    engine.registerConsole(&console);
    CsoundOptions options = realTimeOptions(&lists, csd); // as the engine's tests run

    int stopSignals = 0;
    QObject::connect(&engine, &CsoundEngine::stopSignal, &app, [&stopSignals] { ++stopSignals; });

    std::vector<double> times;
    int badSignals = 0;
    for (int i = 0; i < runs; ++i) {
        if (engine.play(&options) != 0) {
            std::fprintf(stderr, "play failed on run %d\n", i);
            return 1;
        }
        QTest::qWait(150); // performing, messages flowing
        stopSignals = 0;
        QElapsedTimer timer;
        timer.start();
        engine.stop();
        times.push_back(timer.nsecsElapsed() / 1e6);
        // Whatever the stop left to other threads comes back within a few refresh periods.
        QTest::qWait(250);
        if (stopSignals != 1)
            ++badSignals;
    }
    std::sort(times.begin(), times.end());
    std::printf("stop() on the GUI thread over %d stops: median %.1f ms, min %.1f ms, "
                "max %.1f ms; runs without exactly one stopSignal: %d\n",
                runs, times[times.size() / 2], times.front(), times.back(), badSignals);
    return badSignals == 0 ? 0 : 2;
}
