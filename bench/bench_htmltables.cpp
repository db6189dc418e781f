// How long a page reading a table element by element holds the GUI thread: the 512 values of
// table 1, read with tableGet as a page drawing the table reads them, `rounds` times, from
// the run of a .csd document (the document bridge) while it plays and while it is paused,
// and from an .html document's own performance (the standalone bridge). The runs play in
// real time through Csound's null audio module, with Csound's default buffer sizes (as a
// user's run has them) or with the tests' small ones. Prints the median and the slowest
// reading of each.
//
//   build/bench/bench_htmltables [rounds] [small]

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "html/csoundhtmlonlywrapper.h"
#include "html/csoundhtmlwrapper.h"
#include "tests/engine/enginetesting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const piece = R"(<CsoundSynthesizer>
<CsOptions>
-d
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 2
0dbfs = 1
instr 1
endin
</CsInstruments>
<CsScore>
f1 0 512 10 1
i1 0 3600
</CsScore>
</CsoundSynthesizer>
)";

// Reads the table `rounds` times: the milliseconds of each reading, sorted; empty when a
// reading came out wrong.
std::vector<double> readTable(CsoundPageBridge *bridge, int rounds)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        double sum = 0;
        for (int i = 0; i < 512; ++i)
            sum += bridge->tableGet(1, i);
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (sum < -1.0 || sum > 1.0 || bridge->tableGet(1, 128) != 1.0) {
            std::fprintf(stderr, "wrong values read\n");
            return {};
        }
        QTest::qWait(10); // as a page drawing the table again a moment later
    }
    std::sort(times.begin(), times.end());
    return times;
}

void print(const char *what, const std::vector<double> &times)
{
    if (times.empty())
        return;
    std::printf("%-44s median %8.2f ms, slowest %8.2f ms\n", what, times[times.size() / 2],
                times.back());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const bool small = argc > 2;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tables.csd"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(piece) < 0)
        return 1;
    out.close();
    ConfigLists lists;
    CsoundOptions options = realTimeOptions(&lists, file);
    options.bufferSizeActive = small;
    options.HwBufferSizeActive = small;
    std::printf("512 tableGet calls, %d rounds, %s buffers:\n", rounds,
                small ? "-b 64 -B 256" : "Csound's default");

    {
        CsoundEngine engine(&lists);
        ConsoleWidget console;
        engine.registerConsole(&console);
        if (engine.play(&options) != 0) {
            std::fprintf(stderr, "the document did not play\n");
            return 1;
        }
        CsoundHtmlWrapper bridge;
        bridge.setCsoundEngine(&engine);
        QTest::qWait(300); // the score has made the table
        print("document bridge, playing", readTable(&bridge, rounds));
        engine.pause();
        print("document bridge, paused", readTable(&bridge, rounds));
        engine.pause();
        engine.stop();
    }
    {
        CsoundHtmlOnlyWrapper bridge;
        bridge.createInstance();
        bridge.setOptions(&options);
        if (bridge.PlayCsd(file) != 0) {
            std::fprintf(stderr, "the page's performance did not start\n");
            return 1;
        }
        QTest::qWait(300);
        print("standalone bridge, playing", readTable(&bridge, rounds));
        bridge.stop();
    }
    return 0;
}
