// Measures a full re-colouring of a document shown in an editor view: what a theme change, a
// switch of the view mode, a reload or a large paste costs the user. The editor's layout is
// part of the cost: every re-coloured line makes the document layout redo its lines.
//
// Usage: bench_editor [lines...] [--rounds N]   (defaults: 4000 and 10000 lines, 3 rounds)
// Prints the best time of the rounds, in total and per 1,000 lines, for each size.

#include "bench/benchcsd.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "language/highlighter.h"
#include "language/opentryparser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<int> sizes;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::max(100, std::atoi(argv[i])));
    }
    if (sizes.empty())
        sizes = {4000, 10000};

    OpEntryParser catalogue(QStringLiteral(":/opcodes.xml"));
    for (int requested : sizes) {
        const QString csd = bench::makeCsd(requested);
        const int lines = int(csd.count(QLatin1Char('\n')));

        DocumentView view(nullptr, &catalogue);
        view.resize(900, 700);
        view.setFileType(CsdMode);
        Highlighter *highlighter = view.getHighlighter();
        highlighter->setUDOs({QStringLiteral("Twice")});
        highlighter->setTheme(QStringLiteral("light"));
        view.setFullText(csd, true);
        view.show();
        QApplication::processEvents();

        // Each round re-colours everything and then lets the view lay out and paint, as the
        // event loop does after a theme change.
        double best = std::numeric_limits<double>::max();
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            highlighter->rehighlight();
            QApplication::processEvents();
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        std::printf("%6d lines (%s): full re-colouring in a shown view, best of %d: "
                    "%10.2f ms total, %8.2f ms per 1,000 lines\n",
                    lines,
                    view.getMainEditor()->metaObject()->superClass()->superClass()->className(),
                    rounds, best, best * 1000.0 / lines);
        std::fflush(stdout);
    }
    return 0;
}
