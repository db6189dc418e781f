// Measures the two language services that run on the GUI thread over a whole document: the
// Csound colouring of a 10,000-line csd and the inspector's periodic re-parse of the same
// text (the main window re-parses every three seconds while the user types).
//
// Usage: bench_language [lines] [rounds]   (defaults: 10000 lines, 5 rounds)
// Prints the best time of the rounds, per 1,000 lines, for each.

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

// A csd of about `lines` lines: options, a header, a UDO, global tables and a mix of
// instruments with comments, strings, macros and labels, then a score.
QString makeCsd(int lines)
{
    QString text;
    QTextStream out(&text);
    out << "<CsoundSynthesizer>\n<CsOptions>\n-odac -d --midi-key=4\n</CsOptions>\n"
           "<CsInstruments>\nsr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"
           "#define GAIN #0.5#\n#include \"lib.udo\"\n"
           "opcode Twice, a, ak\nain, kmul xin\nxout ain * kmul * 2\nendop\n";
    int count = 17;
    int instrument = 1;
    const int scoreLines = std::max(10, lines / 20);
    while (count < lines - scoreLines - 4) {
        out << "giTab" << instrument << " ftgen 0, 0, 8192, 10, 1, 0.5, 0.25 ; table\n"
            << "instr " << instrument << " ; voice " << instrument << "\n"
            << "  iAmp = ampdbfs(p4) * $GAIN\n"
            << "  kEnv linsegr 0, 0.01, 1, p3 - 0.01, 0.5, 0.2, 0\n"
            << "  aSig poscil3 iAmp * kEnv, p5, giTab" << instrument << "\n"
            << "  aFilt moogladder2 aSig, 2000 + kEnv * 3000, 0.3\n"
            << "  /* a comment\n     over two lines */\n"
            << "  Sname sprintf \"voice %d\", p1\n"
            << "  if (kEnv >= 0.5 && p4 != 0) then\n"
            << "    printks \"%s loud\\n\", 1, Sname\n"
            << "  endif\n"
            << "loop:\n"
            << "  aOut Twice aFilt, kEnv\n"
            << "  outs aOut, aOut ;; stereo\n"
            << "endin\n";
        count += 16;
        ++instrument;
    }
    out << "</CsInstruments>\n<CsScore>\nf 1 0 1024 10 1\n";
    for (int i = 0; i < scoreLines; ++i)
        out << "i " << (i % 8 + 1) << ' ' << i * 0.5 << " 1 -12 440\n";
    out << "</CsScore>\n</CsoundSynthesizer>\n";
    return text;
}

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

    const QString csd = makeCsd(std::max(100, requested));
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
