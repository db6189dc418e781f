// Measures the console as a run without line ends fills it (a printks without "\n"): pieces
// of 100 bytes, none ending its line, into a shown console, painted after every 69 pieces as
// the engine's dispatcher hands them on (a control cycle's piece at 44.1 kHz and ksmps 32,
// every 50 ms). Prints the cost of a piece, painting included, for each tenth of the pieces,
// then that of the message that ends the line.
//
// Usage: bench_console [pieces]   (default: 100000)

#include "engine/consolewidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pieces = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
    const int perPass = 69;
    const QString piece(100, QLatin1Char('7'));

    ConsoleWidget console;
    console.resize(600, 400);
    console.show();
    console.appendMessage(QStringLiteral("new alloc for instr 1:\n"));
    QApplication::processEvents();
    std::printf("bench_console: %d pieces of %d bytes without a line end, painted every %d\n",
                pieces, int(piece.size()), perPass);

    const int slice = pieces / 10;
    QElapsedTimer clock;
    for (int from = 0; from < pieces; from += slice) {
        const int to = std::min(pieces, from + slice);
        clock.start();
        for (int i = from; i < to; ++i) {
            console.appendMessage(piece);
            if ((i + 1) % perPass == 0)
                QApplication::processEvents();
        }
        QApplication::processEvents();
        std::printf("  pieces %6d to %6d: %8.2f us a piece\n", from + 1, to,
                    double(clock.nsecsElapsed()) / 1000.0 / (to - from));
        std::fflush(stdout);
    }
    clock.start();
    console.appendMessage(QStringLiteral("\n"));
    QApplication::processEvents();
    std::printf("  the line end: %.2f ms (a line of %lld bytes); the console holds %d "
                "characters\n",
                double(clock.nsecsElapsed()) / 1e6, static_cast<long long>(pieces) * piece.size(),
                console.document()->characterCount());
    return 0;
}
