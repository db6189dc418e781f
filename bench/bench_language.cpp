// Measures the two language services that run on the GUI thread over a whole document: the
// Csound colouring of a 10,000-line csd and the inspector's periodic re-parse of the same
// text (the main window re-parses every three seconds while the user types).
//
// Usage: bench_language [lines] [rounds]   (defaults: 10000 lines, 5 rounds)
// Prints the best time of the rounds, per 1,000 lines, for each.

#include "bench/benchcsd.h"
#include "language/highlighter.h"
#include "language/inspector.h"
#include "language/opentryparser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

template <typename F> double bestMilliseconds(int rounds, F work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int requested = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    const QString csd = bench::makeCsd(std::max(100, requested));
    const int lines = int(csd.count(QLatin1Char('\n')));
    OpEntryParser catalogue(QStringLiteral(":/opcodes.xml"));

    QTextDocument document;
    document.setPlainText(csd);
    Highlighter highlighter(nullptr);
    highlighter.setOpcodeNameList(catalogue.opcodeNameList(false));
    highlighter.setUDOs({QStringLiteral("Twice")});
    highlighter.setMode(0);
    highlighter.setTheme(QStringLiteral("light"));
    highlighter.setDocument(&document);
    const double colourMs = bestMilliseconds(rounds, [&] { highlighter.rehighlight(); });

    // Shown, and with the events that follow a rebuild processed, so the tree's own layout
    // and painting count too.
    Inspector inspector;
    catalogue.inspectorUdos = &inspector.udoHash;
    inspector.resize(300, 800);
    inspector.show();
    QApplication::processEvents();
    const double inspectMs = bestMilliseconds(rounds, [&] {
        inspector.parseText(csd);
        QApplication::processEvents();
    });

    std::printf("document: %d lines, %d instruments; best of %d rounds\n", lines,
                inspector.instrItem->childCount(), rounds);
    std::printf("colouring (Highlighter::rehighlight, theme light): %8.2f ms total, "
                "%6.2f ms per 1,000 lines\n",
                colourMs, colourMs * 1000.0 / lines);
    std::printf("inspector re-parse (Inspector::parseText, shown):    %8.2f ms total, "
                "%6.2f ms per 1,000 lines\n",
                inspectMs, inspectMs * 1000.0 / lines);
    return 0;
}
