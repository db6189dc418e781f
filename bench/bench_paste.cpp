// Pasting many widgets: how a paste grows with the number of widgets it brings. Puts the
// widget elements of a generated panel (the kinds of the test fixtures, each on a channel of
// its own) on the clipboard and times paste() into an empty panel in edit mode, shown in a
// scroll area as the widget dock shows it (offscreen), up to the events it leaves. Prints the
// wall clock, the time per widget (linear growth keeps it flat) and the CPU time.
//
//   build/bench/bench_paste [counts...]    (default 1000 2000 4000)

#include "bench/benchpanel.h"
#include "panel/widgetlayout.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollArea>

#include <cstdio>
#include <ctime>

namespace {

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << std::max(1, atoi(argv[i]));
    if (counts.isEmpty())
        counts = {1000, 2000, 4000};
    const QStringList templates = bench::widgetTemplates(
        {QStringLiteral("panel_controls.xml"), QStringLiteral("panel_text.xml")});
    std::printf("%8s %10s %12s %10s\n", "widgets", "paste ms", "us/widget", "cpu ms");
    for (const int count : counts) {
        QString text = bench::panelOf(count, templates);
        text.remove(0, text.indexOf(QLatin1String("<bsbObject")));
        text.chop(QLatin1String("</bsbPanel>").size());
        QApplication::clipboard()->setText(text);
        QScrollArea area;
        auto *panel = new WidgetLayout;
        area.setWidget(panel);
        area.resize(1200, 800);
        area.show();
        panel->setEditMode(true);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuMs();
        panel->paste();
        QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        std::printf("%8d %10.0f %12.1f %10.0f   (%d widgets pasted)\n", count, ms,
                    ms * 1000 / count, cpuMs() - cpu, int(panel->getWidgets().size()));
        std::fflush(stdout);
    }
    return 0;
}
