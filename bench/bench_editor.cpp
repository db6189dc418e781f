// Measures a full re-colouring of a document shown in an editor view: what a theme change, a
// switch of the view mode, a reload or a large paste costs the user. The editor's layout is
// part of the cost: every re-coloured line makes the document layout redo its lines. Then the
// same re-colouring in slices, as a large document gets it: the longest turn of the event
// loop it takes (what a keystroke may wait for). Last, the re-indenting of deeply nested XML
// (a widget file of many levels), which stays linear in its depth.
//
// Usage: bench_editor [lines...] [--rounds N]   (defaults: 4000 and 10000 lines, 3 rounds)
// Prints the best time of the rounds, in total and per 1,000 lines, for each size; the number
// of slices and the longest one; the time of each XML depth.

#include "bench/benchcsd.h"
#include "document/csdtext.h"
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

        int slices = 0;
        double longest = 0.0;
        highlighter->rehighlightInSlices();
        while (highlighter->isRehighlighting()) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
            ++slices;
        }
        std::printf("%6d lines: re-colouring in slices: %d turns of the event loop, the "
                    "longest %.2f ms\n",
                    lines, slices, longest);
        std::fflush(stdout);
    }

    for (const int depth : {256, 2000, 20000}) {
        QString xml;
        for (int i = 0; i < depth; ++i)
            xml += QStringLiteral("<e%1 a=\"%2\">").arg(i % 3).arg(i);
        xml += QStringLiteral("<!--c-->");
        for (int i = depth - 1; i >= 0; --i)
            xml += QStringLiteral("</e%1>").arg(i % 3);
        QElapsedTimer timer;
        timer.start();
        const QString out = CsdText::reindentXml(xml);
        std::printf("XML of %5d levels re-indented in %8.2f ms (%lld characters)\n", depth,
                    timer.nsecsElapsed() / 1e6, static_cast<long long>(out.size()));
    }
    return 0;
}
