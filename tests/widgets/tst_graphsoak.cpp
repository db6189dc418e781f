// Eight displays updated every control cycle while the orchestra sends the graph commands
// every 10 ms, the GUI switches pages every tick and the run restarts ten times. Run under
// the sanitizers; prints the longest time spent in a graph callback.

#include "tests/engine/enginetesting.h"
#include "widgets/vorngraph.h"

#include "engine/configlists.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "panel/widgetlayout.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace {

// A panel that times the graph callbacks the engine makes into it.
class TimedPanel : public WidgetLayout
{
public:
    std::atomic<long long> longestNs{0};     // any callback (a make allocates)
    std::atomic<long long> longestDrawNs{0}; // the draw callback, every cycle
    std::atomic<long long> calls{0};

    void appendCurve(windat_ *windat) override
    {
        timed(longestNs, [&] { WidgetLayout::appendCurve(windat); });
    }
    void updateCurve(windat_ *windat) override
    {
        timed(longestDrawNs, [&] { WidgetLayout::updateCurve(windat); });
    }
    void killCurve(windat_ *windat) override
    {
        timed(longestNs, [&] { WidgetLayout::killCurve(windat); });
    }

private:
    template <typename Call> void timed(std::atomic<long long> &record, Call call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        for (std::atomic<long long> *slot : {&record, &longestNs}) {
            long long longest = slot->load();
            while (ns > longest && !slot->compare_exchange_weak(longest, ns)) {
            }
        }
        ++calls;
    }
};

VornGraph *graphOf(WidgetLayout *panel)
{
    for (VornWidget *widget : panel->getWidgets()) {
        if (auto *graph = qobject_cast<VornGraph *>(widget))
            return graph;
    }
    return nullptr;
}

} // namespace

class tst_GraphSoak : public QObject
{
    Q_OBJECT
private slots:
    void tenRunsOfEightDisplays();
};

void tst_GraphSoak::tenRunsOfEightDisplays()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("displays_soak.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("displays_soak.csd")), file));
    ConfigLists lists;
    TimedPanel panel; // outlives the engine, whose clean-up empties its displays
    CsoundEngine engine(&lists);
    QSignalSpy stops(&engine, &CsoundEngine::stopSignal);
    panel.resize(420, 220);
    engine.setWidgetLayout(&panel);
    engine.enableWidgets(true);
    panel.loadXmlWidgets(panelWith(QStringLiteral(
        "<bsbObject type=\"BSBGraph\" version=\"2\"><objectName>graph</objectName><x>0</x>"
        "<y>0</y><width>400</width><height>200</height></bsbObject>")));
    VornGraph *graph = graphOf(&panel);
    QVERIFY(graph);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // The GUI switches pages on every tick.
    int page = 0;
    QTimer switcher;
    switcher.setInterval(1000 / panel.refreshRate());
    connect(&switcher, &QTimer::timeout, &panel, [&] {
        if (graph->pageCount() > 0)
            graph->setValue(double(page++ % graph->pageCount()));
    });
    switcher.start();

    int pagesSeen = 0;
    for (int run = 0; run < 10; ++run) {
        CsoundOptions options = realTimeOptions(&lists, file);
        panel.clearGraphs();
        panel.flush();
        QCOMPARE(engine.play(&options), 0);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isRunning(), exchangeTimeoutMs);
        // The score ends by itself; the dispatcher cleans the run up.
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), run + 1, exchangeTimeoutMs);
        pagesSeen = std::max(pagesSeen, graph->pageCount());
        QTest::qWait(50);
    }
    switcher.stop();
    QCOMPARE(pagesSeen, 9); // table 1 and the eight displays
    QVERIFY(panel.calls.load() > 1000);
    qInfo().noquote() << QStringLiteral("graph callbacks: %1 calls, the longest %2 us, the "
                                        "longest draw %3 us")
                             .arg(panel.calls.load())
                             .arg(panel.longestNs.load() / 1000.0, 0, 'f', 1)
                             .arg(panel.longestDrawNs.load() / 1000.0, 0, 'f', 1);
}

QTEST_MAIN(tst_GraphSoak)
#include "tst_graphsoak.moc"
