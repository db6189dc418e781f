// Large panels: how loading, reloading and writing values grow with the number of widgets.
// Builds panels of 1,000 to 5,000 widgets from the kinds of the test fixtures (sliders,
// knobs, buttons, check boxes, menus; unless "controls" is given also labels, displays,
// spin boxes, scroll numbers, line edits), each on a channel of its own, and times, on a panel
// shown in a scroll area as the widget dock shows it (offscreen):
//   load    loadXmlWidgets on an empty panel; frame: the events it leaves (the first paint,
//           the old widgets' deletion)
//   reload  loadXmlWidgets of the same text on the loaded panel; frame: as above
//   write   one value to every widget's channel from the GUI thread (newValue), then the
//           refresh tick that shows them
//   delete  the panel's destruction (it processes no events and waits for nothing)
// Prints each figure (wall clock), the time per widget (linear growth keeps it flat) and the
// CPU time of the load, reload and writes (steadier on a busy machine).
//
//   build/bench/bench_panel [largest [controls]]

#include "bench/benchpanel.h"
#include "panel/widgetlayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>

#include <cstdio>
#include <ctime>
#include <utility>

namespace {

// CPU time of this thread in ms: what the work costs, whatever else the machine runs.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double settle(QElapsedTimer &timer)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(1000, atoi(argv[1])) : 5000;
    // "controls": sliders, knobs, buttons, check boxes and menus only; otherwise the labels,
    // displays and number boxes too.
    const bool controlsOnly = argc > 2 && QByteArray(argv[2]) == "controls";
    QStringList fixtures{QStringLiteral("panel_controls.xml")};
    if (!controlsOnly)
        fixtures << QStringLiteral("panel_text.xml");
    const QStringList templates = bench::widgetTemplates(fixtures);
    std::printf("widgets of %lld kinds from %s\n", static_cast<long long>(templates.size()),
                qPrintable(fixtures.join(QStringLiteral(", "))));
    if (templates.isEmpty()) {
        std::fprintf(stderr, "no widget templates in " TONELITH_FIXTURES "\n");
        return 1;
    }
    std::printf("%8s %8s %8s %8s %8s %8s %8s %10s %10s %10s   %20s\n", "widgets", "load", "frame",
                "reload", "frame", "write", "delete", "load/w", "reload/w", "write/w",
                "CPU: load reload write");
    std::printf("%8s %8s %8s %8s %8s %8s %8s %10s %10s %10s   %6s %6s %6s\n", "", "ms", "ms", "ms",
                "ms", "ms", "ms", "us", "us", "us", "ms", "ms", "ms");
    for (int count = 1000; count <= largest; count += count < 2000 ? 1000 : 1500) {
        const QString text = bench::panelOf(count, templates);
        // As the widget dock holds it: in a scroll area of its own.
        QScrollArea area;
        auto *layout = new WidgetLayout;
        WidgetLayout &panel = *layout;
        panel.resize(1400, 2000);
        area.setWidget(layout);
        area.resize(1400, 900);
        area.show();
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        double cpu = cpuMs();
        panel.loadXmlWidgets(text);
        const double load = timer.nsecsElapsed() / 1e6;
        const double loadCpu = cpuMs() - cpu;
        timer.restart();
        const double firstFrame = settle(timer);

        timer.restart();
        cpu = cpuMs();
        panel.loadXmlWidgets(text);
        const double reload = timer.nsecsElapsed() / 1e6;
        const double reloadCpu = cpuMs() - cpu;
        timer.restart();
        const double reloadFrame = settle(timer);
        if (panel.widgetCount() != count) {
            std::fprintf(stderr, "%d widgets loaded of %d\n", panel.widgetCount(), count);
            return 1;
        }

        timer.restart();
        cpu = cpuMs();
        for (int i = 0; i < count; ++i)
            panel.newValue(std::pair<QString, double>(QStringLiteral("ch%1").arg(i), 0.5));
        panel.refreshWidgets(); // what the refresh tick does with them
        const double write = settle(timer);
        const double writeCpu = cpuMs() - cpu;

        timer.restart();
        delete area.takeWidget();
        const double destroy = timer.nsecsElapsed() / 1e6;

        std::printf("%8d %8.0f %8.0f %8.0f %8.0f %8.0f %8.1f %10.1f %10.1f %10.1f   %6.0f %6.0f "
                    "%6.0f\n",
                    count, load, firstFrame, reload, reloadFrame, write, destroy,
                    load * 1000 / count, reload * 1000 / count, write * 1000 / count, loadCpu,
                    reloadCpu, writeCpu);
        std::fflush(stdout);
    }
    return 0;
}
