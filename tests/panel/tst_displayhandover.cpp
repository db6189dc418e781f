// The engine's displays on their way from Csound's thread to the graphs: limits, order,
// reuse by caption, clean-ups, and callbacks that never wait for the panel.

#include "panel/displayhandover.h"

#include "panel/widgetlayout.h"
#include "tests/testing.h"
#include "tests/widgets/displaytesting.h"
#include "widgets/curve.h"
#include "widgets/vorngraph.h"

#include <QMutexLocker>
#include <QTest>

#include <cwindow.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A display record as Csound fills it.
struct FakeDisplay
{
    // Zeroed, so windid starts as 0, which stands for no curve until one has been made for the
    // record.
    windat_ record{};
    std::vector<double> points;

    // The record's fdata points into the points vector. Moving a FakeDisplay keeps that valid,
    // because the vector hands over its buffer, but a copy would still point at the samples of its
    // source. The caption is copied, so a temporary from qPrintable may end with the call.
    explicit FakeDisplay(const char *caption, int count = 8, double max = 1.0)
        : points(static_cast<std::size_t>(count), 0.5)
    {
        // Copies at most CAPSIZE - 1 characters; the last byte stays zero from the record's
        // initialisation and ends even a caption that is too long.
        std::strncpy(record.caption, caption, CAPSIZE - 1);
        record.fdata = points.data();
        record.npts = count;
        record.max = max;
        record.min = -max;
        record.absmax = max;
        record.polarity = BIPOL;
    }
    // The record keeps the curve's address as an integer. The pointer is good only as long as the
    // curve lives: after clearGraphs() it must not be followed.
    Curve *curve() const { return reinterpret_cast<Curve *>(record.windid); }
};

void tick(WidgetLayout &panel)
{
    // Calls the slot by name and directly, so its work is done when tick() returns. A renamed slot
    // fails here at run time, not at compile time. QVERIFY leaves only this helper, so the calling
    // test goes on after a failure.
    QVERIFY(QMetaObject::invokeMethod(&panel, "updateData", Qt::DirectConnection));
}

// Runs work on another thread, as Csound's performance thread would.
template <typename Work> void onOtherThread(Work work)
{
    std::thread thread(work);
    // Waiting here lets the work capture the caller's locals by reference, and gives the test a
    // fixed order: the callbacks are finished before the next tick.
    thread.join();
}

} // namespace

// Tests the hand-over at two levels. Some tests drive a DisplayHandOver directly: make, draw and
// kill as the engine calls them, then takeNewCurves and applyUpdates as the receiving side. The
// others go through a WidgetLayout with appendCurve and updateCurve, where nothing shows up in the
// panel's curves or graphs until tick() has run.
class tst_DisplayHandOver : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void drawsBeyondTheStackAreDropped();
    void oldestRecordFieldsRemain();
    void reuseByCaption_data();
    void reuseByCaption();
    void curveLimit();
    void captionWithoutNul();
    void flushDeletesWaitingCurves();
    void clearGraphsEmptiesEverything();
    void killCutsTheLinkOnly();
    void callbacksNeverWaitForThePanel();
    void releaseCutsLinksAndDropsUpdates();
    void graphMadeDuringRunGetsCurves();

private:
    // Held from init() to cleanup(), so a capture is in place when curveLimit() reads the log
    // through LogCapture::take().
    std::unique_ptr<LogCapture> m_log;
};

void tst_DisplayHandOver::init()
{
    m_log = std::make_unique<LogCapture>();
}

void tst_DisplayHandOver::cleanup()
{
    m_log.reset();
}

// Relies on 300 being more than MaxWaitingUpdates; raise the count if that limit grows past it.
// The result has one entry per waiting update, not per curve, so the single curve here is listed
// many times. The second applyUpdates call shows that the first one emptied the stack.
void tst_DisplayHandOver::drawsBeyondTheStackAreDropped()
{
    DisplayHandOver handOver;
    FakeDisplay display("signal a1");
    handOver.make(&display.record);
    QCOMPARE(handOver.takeNewCurves().size(), 1);
    onOtherThread([&] {
        for (int i = 0; i < 300; ++i)
            handOver.draw(&display.record);
    });
    QCOMPARE(handOver.applyUpdates().size(), DisplayHandOver::MaxWaitingUpdates);
    QCOMPARE(handOver.applyUpdates().size(), 0);
}

void tst_DisplayHandOver::oldestRecordFieldsRemain()
{
    WidgetLayout panel;
    FakeDisplay display("signal a1");
    onOtherThread([&] { panel.appendCurve(&display.record); });
    tick(panel);
    onOtherThread([&] {
        display.record.max = 1.0;
        // Assigning the same number of points reuses the vector's buffer, so record.fdata stays
        // valid. A larger size could move the samples away from under it.
        display.points.assign(display.points.size(), 0.25);
        panel.updateCurve(&display.record);
        display.record.max = 2.0;
        display.points.assign(display.points.size(), 0.75);
        panel.updateCurve(&display.record);
    });
    tick(panel);
    Curve *curve = display.curve();
    QCOMPARE(curve->get_max(), 1.0);    // applied newest first: the oldest fields stay
    QCOMPARE(curve->get_data(0), 0.75); // the newest points
}

void tst_DisplayHandOver::reuseByCaption_data()
{
    QTest::addColumn<bool>("tickBetween");
    QTest::addColumn<int>("curves");
    QTest::addRow("two ticks") << true << 1;
    QTest::addRow("one tick") << false << 2;
}

// A caption is matched only against curves that a tick has already listed. With a tick in between,
// the second display takes over the first one's curve and the count stays 1; without it both are
// still waiting, and two curves with the same caption arrive.
void tst_DisplayHandOver::reuseByCaption()
{
    QFETCH(bool, tickBetween);
    QFETCH(int, curves);
    WidgetLayout panel;
    FakeDisplay first("ftable 1:");
    // Twice the default 8 points, so reuse has to cope with a display that outgrew the curve it
    // takes over.
    FakeDisplay second("ftable 1:", 16);
    onOtherThread([&] { panel.appendCurve(&first.record); });
    if (tickBetween)
        tick(panel);
    onOtherThread([&] { panel.appendCurve(&second.record); });
    tick(panel);
    QCOMPARE(panel.getCurves().size(), curves);
    if (tickBetween) {
        // Reused with more points: a draw of the larger display is applied whole.
        QCOMPARE(second.curve(), first.curve());
        onOtherThread([&] { panel.updateCurve(&second.record); });
        tick(panel);
        QCOMPARE(second.curve()->get_size(), size_t(16));
    }
}

void tst_DisplayHandOver::curveLimit()
{
    DisplayHandOver handOver;
    std::vector<FakeDisplay> displays;
    displays.reserve(DisplayHandOver::MaxListedCurves + 2);
    // Counts from 0 up to and including MaxListedCurves, which makes one curve more than the
    // constant says. All of them are accepted: with a limit of 10, the eleventh curve would still
    // get in and the twelfth would be the first one refused.
    for (int i = 0; i <= DisplayHandOver::MaxListedCurves; ++i)
        displays.emplace_back(qPrintable(QStringLiteral("signal %1").arg(i)), 2);
    onOtherThread([&] {
        for (FakeDisplay &display : displays)
            handOver.make(&display.record);
    });
    QCOMPARE(handOver.takeNewCurves().size(), DisplayHandOver::MaxListedCurves + 1);
    FakeDisplay extra("signal extra", 2);
    // The engine does not learn that its display was refused and goes on calling, so draw and kill
    // have to cope with a record whose windid is still 0, without queueing anything.
    onOtherThread([&] {
        handOver.make(&extra.record);
        handOver.draw(&extra.record);
        handOver.kill(&extra.record);
    });
    QVERIFY(LogCapture::take().contains(
        QStringLiteral("WidgetLayout::appendCurve curve size exceeded. Curve discarded!")));
    QCOMPARE(extra.record.windid, uintptr_t(0));
    QCOMPARE(handOver.takeNewCurves().size(), 0);
    QCOMPARE(handOver.applyUpdates().size(), 0);
    QCOMPARE(handOver.curves().size(), DisplayHandOver::MaxListedCurves + 1);
}

void tst_DisplayHandOver::captionWithoutNul()
{
    DisplayHandOver handOver;
    FakeDisplay display("");
    // Also overwrites the zero byte that the constructor left at the end.
    std::memset(display.record.caption, 'x', CAPSIZE); // no NUL anywhere
    handOver.make(&display.record);
    const QList<Curve *> curves = handOver.takeNewCurves();
    QCOMPARE(curves.size(), 1);
    QCOMPARE(curves.first()->get_caption(), QString(CAPSIZE - 1, QLatin1Char('x')));
    // The record itself is changed: make() writes the missing NUL into its last byte, which is why
    // the caption has CAPSIZE - 1 characters.
    QCOMPARE(display.record.caption[CAPSIZE - 1], '\0');
    // A draw whose record has no NUL either reads no further.
    std::memset(display.record.caption, 'y', CAPSIZE);
    handOver.draw(&display.record);
    QCOMPARE(handOver.applyUpdates().size(), 1);
    // A draw carries the caption along too: the curve made with x now reads y, cut to the same
    // length.
    QCOMPARE(curves.first()->get_caption(), QString(CAPSIZE - 1, QLatin1Char('y')));
}

void tst_DisplayHandOver::flushDeletesWaitingCurves()
{
    WidgetLayout panel;
    panel.createNewGraph(0, 0, QStringLiteral("g"));
    auto *graph = panel.findChild<VornGraph *>();
    QVERIFY(graph);
    FakeDisplay display("signal a1");
    onOtherThread([&] {
        panel.appendCurve(&display.record);
        panel.updateCurve(&display.record);
    });
    panel.flushGraphBuffer(); // the waiting curve is deleted (the sanitizer sees no leak)
    // The update queued beside the curve names one that no longer exists, so this tick has to get
    // by without touching it.
    tick(panel);
    QCOMPARE(graph->pageCount(), 0);
    QVERIFY(panel.getCurves().isEmpty());
}

void tst_DisplayHandOver::clearGraphsEmptiesEverything()
{
    WidgetLayout panel;
    panel.createNewGraph(0, 0, QStringLiteral("g"));
    auto *graph = panel.findChild<VornGraph *>();
    FakeDisplay display("signal a1");
    onOtherThread([&] { panel.appendCurve(&display.record); });
    tick(panel);
    QCOMPARE(graph->pageCount(), 1);
    panel.clearGraphs();
    QCOMPARE(graph->pageCount(), 0);
    QVERIFY(panel.getCurves().isEmpty());
    // The record still holds the old address in windid, since clearing the graphs happens without
    // the engine's knowledge. Such a late draw must neither reach the deleted curve nor bring it
    // back.
    onOtherThread([&] { panel.updateCurve(&display.record); }); // names a deleted curve
    tick(panel);
    QCOMPARE(graph->pageCount(), 0);
    QCOMPARE(panel.killCurves(nullptr), 0);
    QVERIFY(panel.getCurves().isEmpty());
}

void tst_DisplayHandOver::killCutsTheLinkOnly()
{
    DisplayHandOver handOver;
    FakeDisplay display("signal a1");
    handOver.make(&display.record);
    const QList<Curve *> curves = handOver.takeNewCurves();
    QVERIFY(handOver.isLinked(curves.first()));
    // Ends the tie to the engine's record but not the curve: it stays in curves() as before.
    handOver.kill(&display.record);
    QVERIFY(!handOver.isLinked(curves.first()));
    QCOMPARE(handOver.curves(), curves);
    // Draws still reach the curve: the graphs keep showing it.
    handOver.draw(&display.record);
    QCOMPARE(handOver.applyUpdates(), curves);
}

void tst_DisplayHandOver::callbacksNeverWaitForThePanel()
{
    WidgetLayout panel;
    std::vector<FakeDisplay> displays;
    for (int i = 0; i < 10; ++i)
        displays.emplace_back(qPrintable(QStringLiteral("fft %1").arg(i)), 64);
    std::atomic<int> done{0};
    // Locked before the thread starts, so even its first call runs against a held lock. A callback
    // that waited for it would keep done below 1000 until the time limit is reached.
    QMutexLocker held(&panel.layoutMutex);
    std::thread thread([&] {
        for (int i = 0; i < 1000; ++i) {
            FakeDisplay &display = displays[std::size_t(i % 10)];
            // Gives 109 appends: calls 0 to 9 make one curve for each display, and calls 10, 20
            // and so on up to 990 make 99 more for display 0. With no tick in between, none is
            // reused by caption.
            if (i % 10 == 0 || i < 10)
                panel.appendCurve(&display.record);
            else
                panel.updateCurve(&display.record);
            ++done;
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(done.load(), 1000,
                              waitLimitMs); // while the test still holds the lock
    thread.join();
    held.unlock();
    tick(panel);
    // Ten displays, and display 0 made again every ten calls before any tick: 109 curves.
    QCOMPARE(panel.getCurves().size(), 109);
}

void tst_DisplayHandOver::releaseCutsLinksAndDropsUpdates()
{
    WidgetLayout panel;
    FakeDisplay listed("signal a1");
    FakeDisplay waiting("signal a2");
    onOtherThread([&] { panel.appendCurve(&listed.record); });
    tick(panel);
    // Leaves one item of each kind waiting, an update for a listed curve and a curve not yet
    // listed, so the release has to drop both.
    onOtherThread([&] {
        panel.updateCurve(&listed.record);
        panel.appendCurve(&waiting.record);
    });
    const double before = listed.curve()->get_max();
    // Changed after the update was queued, so a tick that still read the record would show up as a
    // maximum of 9 instead of the earlier value.
    listed.record.max = 9.0;
    panel.releaseDisplays();
    tick(panel);
    QCOMPARE(panel.getCurves().size(), 1);
    QCOMPARE(listed.curve()->get_max(), before);
    // The curve outlives the engine's record, so it must not keep a pointer back to it.
    QCOMPARE(listed.curve()->getOriginal(), nullptr);
}

void tst_DisplayHandOver::graphMadeDuringRunGetsCurves()
{
    WidgetLayout panel;
    FakeDisplay table("ftable 3:");
    FakeDisplay signal("signal a1");
    onOtherThread([&] {
        panel.appendCurve(&table.record);
        panel.appendCurve(&signal.record);
    });
    tick(panel);
    // Made after the tick, when both curves are already listed, so the new graph has to fetch them
    // by itself instead of waiting for new ones.
    panel.createNewGraph(0, 0, QStringLiteral("g"));
    auto *graph = panel.findChild<VornGraph *>();
    QCOMPARE(graph->pageCount(), 2);
    // Pages follow the order in which the displays were appended, and the table number 3 comes
    // from the caption "ftable 3:".
    QCOMPARE(graph->getTableNumForIndex(0), 3);
}

QTEST_MAIN(tst_DisplayHandOver)
#include "tst_displayhandover.moc"
