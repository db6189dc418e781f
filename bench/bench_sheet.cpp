// Large event sheets: how the transformations, the deletion of rows and setting the text grow
// with the number of rows. On a sheet shown offscreen, with every cell of a score of rows of
// seven fields selected, times
//   reverse     EventSheet::reverse (one history step)
//   delete      EventSheet::deleteRows of every row
// for 1,000 and 10,000 rows, and
//   setText     ScoreEditor::setPlainText of 100,000 rows
// Prints the wall clock and the time per row (linear growth keeps it flat).
//
//   build/bench/bench_sheet [rows of setText [rows of reverse and delete...]]

#include "document/eventsheet.h"
#include "document/scoreeditor.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

namespace {

// CPU time of this thread in ms: what the work costs, whatever else the machine runs.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

QString scoreOf(int rows)
{
    QString text;
    text.reserve(rows * 32);
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("i 1 %1 0.5 %2 440 0.3\n").arg(i * 0.5).arg(i % 100);
    return text;
}

void report(const char *what, int rows, QElapsedTimer &timer, double cpuStart)
{
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%-10s %8d rows %10.0f ms %10.2f us/row %10.0f cpu ms\n", what, rows, ms,
                ms * 1000 / rows, cpuMs() - cpuStart);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    const int textRows = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    QList<int> sheetRows;
    for (int i = 2; i < argc; ++i)
        sheetRows << std::max(1, atoi(argv[i]));
    if (sheetRows.isEmpty())
        sheetRows = {1000, 10000};
    for (const int rows : sheetRows) {
        for (const bool reversing : {true, false}) {
            EventSheet sheet;
            sheet.resize(800, 600);
            sheet.show();
            sheet.setFromText(scoreOf(rows));
            sheet.selectAll();
            QCoreApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuMs();
            if (reversing)
                sheet.reverse();
            else
                sheet.deleteRows();
            report(reversing ? "reverse" : "delete", rows, timer, cpu);
        }
    }
    ScoreEditor editor;
    editor.resize(800, 600);
    editor.show();
    const QString text = scoreOf(textRows);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuMs();
    editor.setPlainText(text);
    report("setText", textRows, timer, cpu);
    return 0;
}
