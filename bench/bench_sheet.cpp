// Large event sheets: how the transformations, the deletion of rows and setting the text grow
// with the number of rows. On a sheet shown offscreen, with every cell of a score of rows of
// seven fields selected, times
//   reverse     EventSheet::reverse (one history step)
//   delete      EventSheet::deleteRows of every row
// for 1,000 and 10,000 rows, and
//   setText     ScoreEditor::setPlainText of 100,000 rows
// Prints the wall clock and the time per row (linear growth keeps it flat). Then, for one
// score line of 8, 8,000 and 16,000 fields (a GEN 2 table of data), a comment line of 3,200
// ";" and a note followed by as many (its comment split at each), as the split view shows a
// score:
//   wide        ScoreEditor::setPlainText of the line, the sheet shown and painted
//   wideBack    the sheet's score text written back (ScoreEditor::getPlainText)
// with the time per field (linear growth keeps it flat).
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

void report(const char *what, int rows, QElapsedTimer &timer, double cpuStart,
            const char *unit = "row")
{
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%-10s %8d %5ss %10.0f ms %10.2f us/%-5s %10.0f cpu ms\n", what, rows, unit, ms,
                ms * 1000 / rows, unit, cpuMs() - cpuStart);
    std::fflush(stdout);
}

/// A GEN 2 table of `fields` fields in all: "f 1 0 <size> -2" and its values.
QString tableLine(int fields)
{
    QString line = QStringLiteral("f 1 0 %1 -2").arg(fields - 5);
    for (int i = 5; i < fields; ++i)
        line += QStringLiteral(" %1").arg((i * 37) % 1000 / 1000.0);
    return line;
}

/// One wide line read into a shown sheet as the split view does, then written back.
void wideLine(const char *name, const QString &line, int fields)
{
    ScoreEditor editor;
    editor.resize(800, 600);
    editor.show();
    QCoreApplication::processEvents();
    const QString text = QStringLiteral("i 1 0 1\n") + line + QLatin1Char('\n');
    QElapsedTimer timer;
    timer.start();
    double cpu = cpuMs();
    editor.setPlainText(text);
    std::printf("%-9s ", name);
    report("wide", fields, timer, cpu, "field");
    timer.start();
    cpu = cpuMs();
    const QString back = editor.getPlainText();
    std::printf("%-9s ", name);
    report("wideBack", fields, timer, cpu, "field");
    if (back.size() < line.size())
        std::printf("(the line came back shorter: %lld characters)\n", qlonglong(back.size()));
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
    for (const int fields : {8, 8000, 16000})
        wideLine("table", tableLine(fields), fields);
    wideLine("comment", QString(3200, QLatin1Char(';')), 3200);
    wideLine("noteNote", QStringLiteral("i 1 0 1 ") + QString(3200, QLatin1Char(';')), 3204);
    return 0;
}
