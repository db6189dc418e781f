/*
 * Feeds known samples to a VornScope and checks the polygons its three displays (oscilloscope,
 * Lissajous and Poincaré) make from them. Rig holds the widget and a fake run: fill writes the
 * ring, show sets the properties and triggers one update, and the accessors return the resulting
 * polygons. Most expected values follow from a few rules: y grows downward, coordinates are
 * truncated toward zero, and the scale depends on the widget's size. Other cases check when an
 * update must leave the old picture alone, what unusable numbers turn into, and how the scope
 * copies the ring while another thread changes it.
 */
#include "widgets/datadisplay.h"

#include "widgets/lissajoudata.h"
#include "widgets/poincaredata.h"
#include "widgets/scopedata.h"
#include "widgets/scopeitem.h"
#include "widgets/scopeparams.h"
#include "widgets/scopewidget.h"
#include "widgets/vornscope.h"

#include "scopetesting.h"

#include <QGraphicsPolygonItem>
#include <QGraphicsView>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// A scope on a shown panel over a synthetic ring of nchnls channels of 2048 frames, whose
// engine "runs" as long as `running` says.
struct Rig
{
    Rig(int width, int height, int nchnls)
    {
        // The panel is larger than any scope in these tests, so the widget's own size decides the
        // geometry.
        panel.resize(800, 600);
        scope = new VornScope(&panel);
        // The size goes in twice, as properties and as the widget's geometry. A test that resizes
        // the scope later has to change both in the same way.
        scope->setProperty("TNLT_width", width);
        scope->setProperty("TNLT_height", height);
        scope->setWidgetGeometry(0, 0, width, height);
        panel.show();
        // The source receives the address of run, not a copy, so a test can change the ring, the
        // channel count or the running flag afterwards and the next update sees it.
        scope->setScopeSource(std::make_unique<FakeSource>(&run));
        run.numChnls = nchnls;
        run.ring.allocate(nchnls * 2048);
    }

    /// Fills every frame; value(frame, channel) gives the sample. The oldest frame is at
    /// the write position, which is set to firstFrame × nchnls.
    template <typename F> void fill(F value, int firstFrame = 0)
    {
        AudioRingBuffer &ring = run.ring;
        // A channel count of 0 or below is treated as 1, which keeps the division below valid.
        const int nchnls = run.numChnls > 0 ? run.numChnls : 1;
        const int frames = ring.size / nchnls;
        // Samples are interleaved by frame, and frame f lands firstFrame slots further on,
        // wrapping at the end. In a mono ring of 2048 with firstFrame 2046, frames 0 and 1 go to
        // slots 2046 and 2047 and frame 2 goes to slot 0.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < nchnls; ++c)
                ring.buffer[((f + firstFrame) % frames) * nchnls + c] = value(f, c);
        ring.writePos = long(firstFrame) * nchnls;
    }

    // Channels count from 1, and -255 selects all of them. Each call performs one update, which
    // matters where a display carries state from one update to the next.
    void show(const char *type, double channel, double zoomx = 1, double zoomy = 1,
              const char *trigger = "NoTrigger")
    {
        scope->setProperty("TNLT_type", type);
        scope->setProperty("TNLT_value", channel);
        scope->setProperty("TNLT_zoomx", zoomx);
        scope->setProperty("TNLT_zoomy", zoomy);
        scope->setProperty("TNLT_triggermode", trigger);
        // The properties have to be applied before the update, or it would draw with the previous
        // settings.
        scope->applyInternalProperties();
        scope->updateData();
    }

    // This polygon has two points more than the scope is wide. The first and the last lie on the
    // zero line, so the sample for column i is at index i + 1.
    QPolygonF trace() const { return scope->oscilloscope()->item()->polygon(); }
    QPolygonF lissajous() const { return scope->lissajous()->item()->polygon(); }
    QPolygonF poincare() const { return scope->poincare()->item()->polygon(); }
    QRectF sceneRect() const { return scope->scopeParams()->view->sceneRect(); }

    QWidget panel;
    VornScope *scope;
    FakeRun run;
};

QList<double> ys(const QPolygonF &polygon, int from, int count)
{
    // The list ends early if the polygon is too short, so a missing point shows up as a failed
    // comparison instead of an index out of range.
    QList<double> values;
    for (int i = from; i < from + count && i < polygon.size(); ++i)
        values.append(polygon[i].y());
    return values;
}

bool allFinite(const QPolygonF &polygon)
{
    // An empty polygon counts as finite.
    for (const QPointF &p : polygon) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    }
    return true;
}

} // namespace

class tst_DataDisplay : public QObject
{
    Q_OBJECT

private slots:
    void triggerNames_data();
    void triggerNames();
    void oscilloscopeFullScale();
    void oscilloscopeTraceOpen_data();
    void oscilloscopeTraceOpen();
    void oscilloscopeTrigger_data();
    void oscilloscopeTrigger();
    void oscilloscopeLoudestChannel_data();
    void oscilloscopeLoudestChannel();
    void oscilloscopeZoomxStride();
    void oscilloscopeChannelAboveTheRun();
    void lissajousChannels_data();
    void lissajousChannels();
    void lissajousPointCountFollowsResize();
    void poincareScaleAndFirstPoint();
    void earlyReturnsKeepThePicture_data();
    void earlyReturnsKeepThePicture();
    void scopeItemBounds();
    void hostileNumbers_data();
    void hostileNumbers();
    void emptyOrChannellessRing();
    void snapshotLeavesTheRingUnshared();
    void snapshotWhileTheRingIsReallocated();
};

void tst_DataDisplay::triggerNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    // Names match exactly, including case; everything else falls back to NoTrigger.
    QTest::addRow("up") << "TriggerUp" << int(TriggerUp);
    QTest::addRow("none") << "NoTrigger" << int(NoTrigger);
    QTest::addRow("case matters") << "triggerup" << int(NoTrigger);
    QTest::addRow("empty") << "" << int(NoTrigger);
}

void tst_DataDisplay::triggerNames()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QCOMPARE(int(triggerNameToMode(name)), mode);
    QCOMPARE(triggerModeToName(TriggerUp), QStringLiteral("TriggerUp"));
    QCOMPARE(triggerModeToName(NoTrigger), QStringLiteral("NoTrigger"));
    // A value outside the enum gives an empty name.
    QCOMPARE(triggerModeToName(TriggerMode(7)), QString());
}

void tst_DataDisplay::oscilloscopeFullScale()
{
    Rig rig(350, 150, 1);
    rig.fill([](int, int) { return 1.0; });
    rig.show("scope", 1);
    const QPolygonF trace = rig.trace();
    // 350 columns plus the two end points make 352. A sample of 1.0 draws at -1.0 × 150 / 2 = -75,
    // which is the top edge of the scene rectangle checked below.
    QCOMPARE(trace.size(), 352);
    QCOMPARE(trace.first(), QPointF(0, 0));
    QCOMPARE(trace.last(), QPointF(346, 0));
    QCOMPARE(trace[1], QPointF(0, -75));
    QCOMPARE(trace[350], QPointF(349, -75));
    QCOMPARE(rig.sceneRect(), QRectF(0, -75, 350, 150));
    QVERIFY(rig.scope->oscilloscope()->item()->isVisible());
    QVERIFY(!rig.scope->lissajous()->item()->isVisible());
}

void tst_DataDisplay::oscilloscopeTraceOpen_data()
{
    QTest::addColumn<int>("nchnls");
    QTest::addColumn<int>("channel"); // -255: all channels
    QTest::addRow("mono, channel 1") << 1 << 1;
    QTest::addRow("mono, all") << 1 << -255;
    QTest::addRow("stereo, channel 1") << 2 << 1;
    QTest::addRow("stereo, all") << 2 << -255;
}

// A level trace is drawn as one line: nothing on the zero line, no closing stroke back to the
// start; all channels draw as the loudest channel does alone.
void tst_DataDisplay::oscilloscopeTraceOpen()
{
    QFETCH(int, nchnls);
    QFETCH(int, channel);
    // Each call builds a new rig, so pictures can be compared without anything left over from an
    // earlier one. The second value is the viewport row of scene y 0, needed because pixels count
    // from the top of the view.
    const auto grabTrace = [nchnls](int shown) {
        Rig rig(200, 100, nchnls);
        // Channel 1 at half scale, the others quieter.
        rig.fill([](int, int c) { return c == 0 ? 0.5 : 0.1; });
        rig.show("scope", shown);
        QGraphicsView *view = rig.scope->scopeParams()->view;
        return std::make_pair(view->viewport()->grab().toImage(),
                              view->mapFromScene(QPointF(100, 0)).y());
    };
    const auto [picture, zeroRow] = grabTrace(channel);
    // The background colour is taken near the bottom of the middle column. Half scale at height
    // 100 draws at y -25, above the zero line, so the trace does not come near this pixel.
    const QRgb background = picture.pixel(picture.width() / 2, picture.height() - 2);
    QList<int> rows; // the rows drawn in the middle column
    for (int y = 0; y < picture.height(); ++y) {
        if (picture.pixel(picture.width() / 2, y) != background)
            rows.append(y);
    }
    // A single line may cover up to three rows, which leaves room for the pen's width. A second
    // stroke at another height would widen the span.
    QVERIFY2(!rows.isEmpty() && rows.last() - rows.first() <= 2,
             qPrintable(QString::number(rows.size())));
    // The line must sit well away from the zero row; otherwise the check of that row below would
    // hit the trace itself.
    QVERIFY2(std::abs(rows.first() - zeroRow) > 10, qPrintable(QString::number(zeroRow)));
    // Nothing drawn on the zero line at all (its left end included).
    for (int x = 2; x < picture.width() - 2; ++x)
        QVERIFY2(picture.pixel(x, zeroRow) == background, qPrintable(QString::number(x)));
    // Channel 1 is the loudest in every frame, so showing all channels must give the same picture,
    // pixel for pixel.
    if (channel < 0)
        QCOMPARE(picture, grabTrace(1).first);
}

void tst_DataDisplay::oscilloscopeTrigger_data()
{
    QTest::addColumn<QList<double>>("samples");  // the first frames, oldest first
    QTest::addColumn<int>("firstFrame");         // where the oldest frame sits in the ring
    // A crossing is a negative sample followed by one that is zero or above, and the trace starts
    // at the second of the two. In the first row -0.375 is followed by 0.0, so the points are 0,
    // -7 and -1.
    QTest::addColumn<QList<double>>("expected"); // y of the first points
    // Height 16: a sample of k/8 draws at y −k.
    // clang-format off
    QTest::addRow("0.0 after a negative sample triggers")
        << QList<double>{0.5, 0.25, -0.375, 0.0, 0.875, 0.125} << 0
        << QList<double>{0, -7, -1};
    QTest::addRow("the first candidate 0.5 does not")
        << QList<double>{0.5, 0.625, 0.75} << 0 << QList<double>{-4, -5, -6};
    // The oldest frame sits in slot 100 here, so a trace that started at slot 0 would show the
    // filler 0.25 as -2 throughout.
    QTest::addRow("no crossing: from the oldest frame")
        << QList<double>{0.25, 0.5, 0.75} << 100 << QList<double>{-2, -4, -6};
    // The -0.5 is in slot 2047 and the 0.5 in slot 0, so the search has to go on past the end of
    // the storage to find the crossing.
    QTest::addRow("a crossing across the ring's end")
        << QList<double>{0.25, -0.5, 0.5, 0.125} << 2046 << QList<double>{-4, -1, -2};
    // clang-format on
}

void tst_DataDisplay::oscilloscopeTrigger()
{
    QFETCH(QList<double>, samples);
    QFETCH(int, firstFrame);
    QFETCH(QList<double>, expected);
    Rig rig(8, 16, 1);
    // Frames beyond the listed samples hold 0.25, which is never negative and so cannot add a
    // crossing.
    rig.fill([&](int f, int) { return f < samples.size() ? samples[f] : 0.25; }, firstFrame);
    rig.show("scope", 1, 1, 1, "TriggerUp");
    // Index 0 is the end point on the zero line, so the comparison starts at 1.
    QCOMPARE(ys(rig.trace(), 1, expected.size()), expected);
    // Without the trigger the same ring draws from the oldest frame.
    rig.show("scope", 1);
    QCOMPARE(rig.trace()[1].y(), -samples[0] * 8);
}

void tst_DataDisplay::oscilloscopeLoudestChannel_data()
{
    // Loudness is the absolute value, but the sample is drawn with its sign: 0.25 against -0.5
    // picks -0.5, which at height 16 draws at +4. On a tie the lower channel stays, so 0.5 against
    // -0.5 draws at -4.
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<double>("expected");
    // clang-format off
    QTest::addRow("the louder negative wins")  << 0.25  << -0.5 << 4.0;
    QTest::addRow("a tie goes to channel 1")   << 0.5   << -0.5 << -4.0;
    QTest::addRow("silence gives 0")           << 0.0   << 0.0  << 0.0;
    QTest::addRow("NaN is never the loudest")  << NaN   << 0.25 << -2.0;
    // clang-format on
}

void tst_DataDisplay::oscilloscopeLoudestChannel()
{
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(double, expected);
    Rig rig(8, 16, 2);
    rig.fill([&](int, int c) { return c == 0 ? left : right; });
    rig.show("scope", -255);
    // All frames are alike, so any point between the two ends would do.
    QCOMPARE(rig.trace()[3].y(), expected);
}

void tst_DataDisplay::oscilloscopeZoomxStride()
{
    Rig rig(5, 16, 2);
    // Channel 2 of frame f holds f/8; channel 1 something else.
    rig.fill([](int f, int c) { return c == 1 ? f / 8.0 : 0.875; });
    rig.show("scope", 2, 1.5);
    // Column i reads frame trunc(1.5 × i), that is 0, 1, 3, 4 and 6, and at height 16 a sample of
    // f/8 draws at y -f. The 0.875 in channel 1 would show as -7.
    QCOMPARE(ys(rig.trace(), 1, 5), (QList<double>{0, -1, -3, -4, -6}));
    // The same stride with the trigger: candidates are the same frames.
    rig.fill([](int f, int c) { return c == 1 ? (f == 3 ? -0.25 : f / 8.0) : 0.875; });
    // Only frames 0, 1, 3, 4, 6 and so on are examined. Frame 3 is negative and frame 4 is not, so
    // the trace starts at 4, and the stride counts anew from there: 4 + 0, 4 + 1 and 4 + 3.
    rig.show("scope", 2, 1.5, 1, "TriggerUp");
    QCOMPARE(ys(rig.trace(), 1, 3), (QList<double>{-4, -5, -7})); // from frame 4: 4, 5, 7
}

void tst_DataDisplay::oscilloscopeChannelAboveTheRun()
{
    Rig rig(8, 16, 2);
    rig.fill([](int, int) { return 0.5; });
    rig.show("scope", 3);
    QVERIFY(rig.trace().isEmpty()); // never drawn
    // The refused channel must not block later updates: the same scope draws again once a valid
    // one is chosen.
    rig.show("scope", 2);
    QCOMPARE(rig.trace()[1], QPointF(0, -4));
}

void tst_DataDisplay::lissajousChannels_data()
{
    QTest::addColumn<int>("nchnls");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("drawn");
    // clang-format off
    QTest::addRow("mono: nothing")          << 1 << 1    << false;
    QTest::addRow("stereo channel 2: none") << 2 << 2    << false;
    QTest::addRow("stereo channel 1")       << 2 << 1    << true;
    QTest::addRow("stereo all")             << 2 << -255 << true;
    QTest::addRow("three, channel 2")       << 3 << 2    << true;
    // clang-format on
}

void tst_DataDisplay::lissajousChannels()
{
    QFETCH(int, nchnls);
    QFETCH(int, channel);
    QFETCH(bool, drawn);
    Rig rig(100, 60, nchnls);
    // Channel c of every frame holds (c + 1) / 8: the figure pairs channel k with k + 1.
    rig.fill([](int, int c) { return (c + 1) / 8.0; });
    rig.show("lissajou", channel);
    const QPolygonF points = rig.lissajous();
    if (!drawn) {
        QVERIFY(points.isEmpty()); // the item never got a picture
        return;
    }
    // The figure has eight points for each unit of width.
    QCOMPARE(points.size(), 800);
    // All channels means the first pair. With channel 2 of three, k is 1: x is 0.25 × 100 × 0.25 =
    // 6.25, cut to 6, and y is -0.375 × 60 × 0.25 = -5.625, cut to -5.
    const int k = channel < 0 ? 0 : channel - 1;
    // x = sample × W × 0.25, y = −sample × H × 0.25, truncated.
    const QPointF expected(std::trunc((k + 1) / 8.0 * 100 * 0.25),
                           std::trunc(-(k + 2) / 8.0 * 60 * 0.25));
    QCOMPARE(points[0], expected);
    QCOMPARE(points[799], expected);
    QCOMPARE(rig.sceneRect(), QRectF(-50, -30, 100, 60));
}

void tst_DataDisplay::lissajousPointCountFollowsResize()
{
    Rig rig(100, 60, 2);
    rig.fill([](int, int c) { return c == 0 ? 0.5 : -0.5; });
    rig.show("poincare", 1); // the other engines are hidden while the size changes
    rig.scope->setProperty("TNLT_width", 41);
    rig.scope->setProperty("TNLT_height", 31);
    rig.scope->setWidgetGeometry(0, 0, 41, 31);
    QCOMPARE(rig.scope->scopeParams()->width, 41);
    // The hidden Lissajous item must have taken the new size already. The odd sizes show the
    // rounding: 41 / 2 gives 20 and 31 / 2 gives 15.
    QCOMPARE(rig.scope->lissajous()->item()->boundingRect(), QRectF(-20, -15, 41, 31));
    rig.show("lissajou", 1);
    QCOMPARE(rig.lissajous().size(), 8 * 41);
    QCOMPARE(rig.lissajous()[0], QPointF(5, 3)); // 0.5 × 41 / 4, 0.5 × 31 / 4
    QCOMPARE(rig.sceneRect(), QRectF(-20, -15, 41, 31));
    rig.show("scope", 1);
    // 41 columns and the two end points.
    QCOMPARE(rig.trace().size(), 43);
    rig.show("poincare", 1);
    QCOMPARE(rig.poincare().size(), 8 * 41);
}

void tst_DataDisplay::poincareScaleAndFirstPoint()
{
    Rig rig(100, 100, 2);
    // Channel 1 alternates 0.5 and -0.25. The 0.875 in channel 2 must not appear, since this
    // display plots a sample of one channel against the one before it.
    rig.fill([](int f, int c) { return c == 0 ? (f % 2 ? -0.25 : 0.5) : 0.875; });
    rig.show("poincare", 1);
    const QPolygonF points = rig.poincare();
    QCOMPARE(points.size(), 800);
    // The first pair is (0, 0.5), which gives y = -0.5 × 100 × 0.5 = -25.
    QCOMPARE(points[0], QPointF(0, -25)); // lastValue starts at 0
    QCOMPARE(points[1], QPointF(25, 12)); // (0.5, −0.25) at scale 0.5
    QCOMPARE(points[2], QPointF(-12, -25));
    // The next update pairs its first sample with the last one of this update.
    rig.scope->updateData();
    // An update reads 800 samples, and the last one, at odd index 799, is -0.25. Paired with the
    // 0.5 at the start of the next update, it gives x = -12.5, cut to -12. If the last value were
    // reset in between, x would be 0.
    QCOMPARE(rig.poincare()[0], QPointF(-12, -25));
    QCOMPARE(rig.sceneRect(), QRectF(-50, -50, 100, 100));
}

void tst_DataDisplay::earlyReturnsKeepThePicture_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("engine stopped") << "stopped";
    QTest::newRow("frozen view") << "frozen";
    QTest::newRow("channel 0") << "none";
    QTest::newRow("not registered") << "unregistered";
}

void tst_DataDisplay::earlyReturnsKeepThePicture()
{
    QFETCH(QString, why);
    for (const char *type : {"scope", "lissajou", "poincare"}) {
        Rig rig(20, 20, 2);
        rig.fill([](int, int) { return 0.5; });
        rig.show(type, 1);
        // All three polygons are saved, so a change in a display that is not selected is noticed
        // too.
        const QPolygonF before[] = {rig.trace(), rig.lissajous(), rig.poincare()};
        // The new samples differ from the old 0.5, so an update that did draw would change the
        // selected picture.
        rig.fill([](int, int) { return -0.75; });
        if (why == "stopped")
            rig.run.running = false;
        else if (why == "frozen")
            rig.scope->view()->freeze = true;
        else if (why == "unregistered")
            rig.scope->setScopeSource(nullptr);
        // Channel 0 selects nothing, unlike -255, and is the only difference in the "none" case;
        // the other cases repeat the first call under changed conditions.
        rig.show(type, why == "none" ? 0 : 1);
        QCOMPARE(rig.trace(), before[0]);
        QCOMPARE(rig.lissajous(), before[1]);
        QCOMPARE(rig.poincare(), before[2]);
    }
}

void tst_DataDisplay::scopeItemBounds()
{
    ScopeItem item(7, 5);
    // The rectangle is centred by halving each side as an integer: 7 / 2 gives 3 and 5 / 2 gives
    // 2.
    QCOMPARE(item.boundingRect(), QRectF(-3, -2, 7, 5));
    item.setSize(-7, 4);
    QCOMPARE(item.boundingRect(), QRectF(3, -2, -7, 4)); // halves truncate toward zero
}

void tst_DataDisplay::hostileNumbers_data()
{
    QTest::addColumn<double>("zoomx");
    QTest::addColumn<double>("zoomy");
    QTest::addColumn<double>("sample");
    // clang-format off
    QTest::addRow("zoomx 0")          << 0.0    << 1.0 << 0.5;
    QTest::addRow("zoomx -2")         << -2.0   << 1.0 << 0.5;
    QTest::addRow("zoomx NaN")        << NaN    << 1.0 << 0.5;
    QTest::addRow("zoomx 1e308")      << 1e308  << 1.0 << 0.5;
    QTest::addRow("zoomx infinite")   << Inf    << 1.0 << 0.5;
    QTest::addRow("zoomy NaN")        << 1.0    << NaN << 0.5;
    QTest::addRow("zoomy 1e308")      << 1.0    << 1e308 << 0.5;
    QTest::addRow("samples NaN")      << 1.0    << 1.0 << NaN;
    QTest::addRow("samples +inf")     << 1.0    << 1.0 << Inf;
    QTest::addRow("samples -inf")     << 3.5    << 1.0 << -Inf;
    // clang-format on
}

void tst_DataDisplay::hostileNumbers()
{
    QFETCH(double, zoomx);
    QFETCH(double, zoomy);
    QFETCH(double, sample);
    for (const char *type : {"scope", "lissajou", "poincare"}) {
        for (int trigger = 0; trigger < 2; ++trigger) {
            Rig rig(30, 20, 2);
            // Every third sample is -0.25, so with the finite rows the trigger finds crossings,
            // and starting at frame 7 makes the data wrap around the ring.
            rig.fill([&](int f, int) { return f % 3 ? sample : -0.25; }, 7);
            // Both ways of choosing a sample are covered: first the loudest of all channels, then
            // one fixed channel.
            rig.show(type, -255, zoomx, zoomy, trigger ? "TriggerUp" : "NoTrigger");
            rig.show(type, 2, zoomx, zoomy, trigger ? "TriggerUp" : "NoTrigger");
            QVERIFY(allFinite(rig.trace()));
            QVERIFY(allFinite(rig.lissajous()));
            QVERIFY(allFinite(rig.poincare()));
        }
    }
    // A zoom that is not a usable number draws as zoom 1.
    if (!(std::isfinite(zoomx) && zoomx > 0) && std::isfinite(sample)) {
        Rig rig(4, 16, 1);
        rig.fill([](int f, int) { return f / 8.0; });
        rig.show("scope", 1, zoomx);
        // At stride 1 the frames 0 to 3 draw at 0, -1, -2 and -3. The row with 1e308 does not come
        // here, because it is finite and positive and so counts as a real zoom.
        QCOMPARE(ys(rig.trace(), 1, 4), (QList<double>{0, -1, -2, -3}));
    }
    // Samples beyond any number draw at 0 (NaN) or at a far edge (infinities).
    if (!std::isfinite(sample)) {
        Rig rig(4, 16, 1);
        rig.fill([&](int, int) { return sample; });
        rig.show("scope", 1);
        const double y = rig.trace()[1].y();
        // An infinite sample still gives a finite coordinate, as the checks above demand, but one
        // far outside the view.
        QVERIFY(std::isnan(sample) ? y == 0 : std::abs(y) >= 1e6);
    }
}

void tst_DataDisplay::emptyOrChannellessRing()
{
    for (const char *type : {"scope", "lissajou", "poincare"}) {
        Rig rig(10, 10, 2);
        // An empty ring with two channels comes first, then a filled ring with no channels or a
        // negative count. The number of frames cannot be worked out by dividing in the latter
        // cases, so the update has to give up before it does.
        rig.run.ring.allocate(0);
        rig.show(type, -255);
        rig.show(type, 1);
        rig.run.ring.allocate(4096);
        rig.run.numChnls = 0;
        rig.show(type, -255);
        rig.run.numChnls = -3;
        rig.show(type, 1);
        QVERIFY(rig.trace().isEmpty());
        QVERIFY(rig.lissajous().isEmpty());
        QVERIFY(rig.poincare().isEmpty());
    }
}

// The copy is taken into storage of the scope's own: the ring is never shared, so the
// performance thread's next write does not copy it.
void tst_DataDisplay::snapshotLeavesTheRingUnshared()
{
    Rig rig(50, 50, 2);
    rig.fill([](int, int) { return 0.25; });
    // If the scope still shared this storage, the write below would first have to detach from it,
    // and the address would change.
    const double *storage = rig.run.ring.buffer.data();
    rig.show("scope", -255);
    rig.show("lissajou", 1);
    rig.show("poincare", 1);
    const double more[] = {0.5, 0.5, 0.5, 0.5};
    rig.run.ring.writeScaled(more, 4, 1.0);
    QCOMPARE(rig.run.ring.buffer.data(), storage);
    // The copy never needs more than the whole ring, 2048 frames of two channels.
    QVERIFY(rig.scope->scopeParams()->snapshot.size() <= std::size_t(2 * 2048));
}

// A writer that keeps re-allocating the ring to other sizes (a run starting over) while the
// scope draws: every read stays inside the copy.
void tst_DataDisplay::snapshotWhileTheRingIsReallocated()
{
    Rig rig(200, 100, 2);
    AudioRingBuffer &ring = rig.run.ring;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The sizes include an empty ring, a single stereo frame, and 4097, which is not a whole
        // number of stereo frames.
        const int sizes[] = {4096, 3000, 16384, 2, 0, 4097};
        const std::vector<double> block(256, 0.5);
        for (int round = 0; !stop.load(); ++round) {
            ring.allocate(sizes[round % 6]);
            for (int i = 0; i < 8; ++i)
                ring.writeScaled(block.data(), long(block.size()), round % 2 ? 1.0 : -2.0);
        }
    });
    const char *types[] = {"scope", "lissajou", "poincare"};
    // Type, channel, zoom and trigger change with different periods, so the combinations repeat
    // after 60 updates and the loop goes through them five times.
    for (int i = 0; i < 300; ++i)
        rig.show(types[i % 3], i % 2 ? -255 : 1, 1 + i % 5, 1, i % 4 ? "NoTrigger" : "TriggerUp");
    // The flag has to be set before join, or join would wait forever. The check comes last because
    // a failing QVERIFY returns at once, and destroying a thread that has not been joined ends the
    // program.
    stop = true;
    writer.join();
    QVERIFY(allFinite(rig.trace()));
}

// Real widgets are created and grabbed here, so the tests need a full QApplication.
QTEST_MAIN(tst_DataDisplay)
#include "tst_datadisplay.moc"
