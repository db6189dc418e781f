// Reading a large panel's XML: what readPanelXml takes for the generated panels of
// bench_panel (1,000 to 5,000 widgets), its result freed included; beside it the panel's XML
// scanner alone (tokens, nothing kept) and Qt's stream reader (streamPanelXml, the way texts
// the scanner does not read are read). Medians of several runs, CPU time of this thread.
//
//   build/bench/bench_panelxml [largest [runs]]

#include "bench/benchpanel.h"
#include "panel/panelxmlreader.h"
#include "panel/panelxmlscanner.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

template <typename Read> double medianMs(int runs, Read read)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuMs();
        read();
        times.push_back(cpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(1000, atoi(argv[1])) : 5000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 11;
    const QStringList templates = bench::widgetTemplates(
        {QStringLiteral("panel_controls.xml"), QStringLiteral("panel_text.xml")});
    if (templates.isEmpty()) {
        std::fprintf(stderr, "no widget templates in " TONELITH_FIXTURES "\n");
        return 1;
    }
    std::printf("%8s %10s %10s %10s %10s %10s\n", "widgets", "KiB", "tokens ms", "read ms",
                "stream ms", "read/w us");
    for (int count = 1000; count <= largest; count += count < 2000 ? 1000 : 1500) {
        const QString text = bench::panelOf(count, templates);
        qsizetype objects = 0;
        const double read = medianMs(runs, [&] { objects = readPanelXml(text).objects.size(); });
        if (objects != count) {
            std::fprintf(stderr, "%lld widgets read of %d\n", static_cast<long long>(objects),
                         count);
            return 1;
        }
        const double tokens = medianMs(runs, [&] {
            PanelXmlScanner scanner(text);
            while (!scanner.atEnd())
                scanner.readNext();
        });
        const double stream = medianMs(runs, [&] { streamPanelXml(text); });
        std::printf("%8d %10.0f %10.2f %10.2f %10.2f %10.2f\n", count, text.size() * 2 / 1024.0,
                    tokens, read, stream, read * 1000 / count);
        std::fflush(stdout);
    }
    return 0;
}
