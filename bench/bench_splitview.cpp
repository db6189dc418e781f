// Measures typing into the split view's orchestra pane of a large document: every key's edit
// is written into the main editor's document, where the text and its one undo history live.
//
// Usage: bench_splitview [lines...]   (defaults: 4000 and 40000 lines)
// Prints, for each size, the mean and the longest time of a key typed into the pane.

#include "bench/benchcsd.h"
#include "document/documentview.h"
#include "document/texteditor.h"
#include "language/opentryparser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(100, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {4000, 40000};

    OpEntryParser catalogue(QStringLiteral(":/opcodes.xml"));
    for (int requested : sizes) {
        DocumentView view(nullptr, &catalogue);
        view.resize(900, 700);
        view.setFullText(bench::makeCsd(requested), true);
        view.setViewMode(2 | 4 | 8);
        view.show();
        QApplication::processEvents();
        auto *pane = view.findChild<TextEditor *>(QStringLiteral("orcEditor"));
        pane->moveCursor(QTextCursor::Start);
        constexpr int keys = 200;
        double total = 0.0;
        double longest = 0.0;
        for (int i = 0; i < keys; ++i) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(pane, Qt::Key_X);
            QApplication::processEvents();
            const double ms = timer.nsecsElapsed() / 1e6;
            total += ms;
            longest = std::max(longest, ms);
        }
        std::printf("%6d lines: a key typed into the orchestra pane, mean %8.3f ms, longest "
                    "%8.3f ms\n",
                    requested, total / keys, longest);
        std::fflush(stdout);
    }
    return 0;
}
