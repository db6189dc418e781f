// Scopes and meters on a panel played by a real Csound run (null audio module).

#include "tests/engine/enginetesting.h"
#include "widgets/lissajoudata.h"
#include "widgets/meterwidget.h"
#include "widgets/poincaredata.h"
#include "widgets/scopedata.h"
#include "widgets/scopeitem.h"
#include "widgets/vornmeter.h"
#include "widgets/vornscope.h"

#include "controlstesting.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "panel/widgetlayout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace controlstesting;

namespace {

// Builds the text of one panel object. The type and channel go in together, then each further call
// fills the lowest place marker left. The free part goes in last, so a percent sign in it cannot
// be taken for a marker by a later call.
QString object(const QString &type, const QString &channel, int x, int y, int width, int height,
               const QString &rest)
{
    return QStringLiteral("<bsbObject type=\"%1\" version=\"2\"><objectName>%2</objectName>"
                          "<x>%3</x><y>%4</y><width>%5</width><height>%6</height>%7"
                          "</bsbObject>")
        .arg(type, channel)
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height)
        .arg(rest);
}

// The x channel becomes the object's own name and the y channel its second name. The inner text
// takes y first and then the type, in the order of its markers.
QString meter(const QString &type, const QString &x, const QString &y, QRect place)
{
    return object(QStringLiteral("BSBController"), x, place.x(), place.y(), place.width(),
                  place.height(),
                  QStringLiteral("<objectName2>%1</objectName2><type>%2</type>"
                                 "<pointsize>8</pointsize>")
                      .arg(y, type));
}

// The value element selects the channel: -255 for all, a positive number for one.
QString scope(const QString &type, const QString &name, int channel, QRect place)
{
    return object(QStringLiteral("BSBScope"), name, place.x(), place.y(), place.width(),
                  place.height(),
                  QStringLiteral("<type>%1</type><value>%2</value>").arg(type).arg(channel));
}

// Puts a small display on a channel, so that the test can read back through the panel what the
// orchestra writes there. They all sit at y = 300, below the meters and scopes.
QString display(const QString &channel)
{
    return object(QStringLiteral("BSBDisplay"), channel, 0, 300, 10, 10, QString());
}

// Filters the panel's widgets by class and keeps their order. The test relies on this: it picks
// scopes and meters by their position in the text it loaded.
template <class Kind> QList<Kind *> kindsOf(WidgetLayout *panel)
{
    QList<Kind *> found;
    for (VornWidget *widget : panel->getWidgets()) {
        if (auto *kind = qobject_cast<Kind *>(widget))
            found << kind;
    }
    return found;
}

// A full click: the release follows at once, so the meter is not left in a drag while the test
// waits.
void pressAt(QWidget *surface, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
    QMouseEvent up(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &up);
}

} // namespace

class tst_VornScopeLive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scopesAndMetersFollowARun();

private:
    // The engine is built with a pointer to the lists, so they have to outlive it. cleanup()
    // leaves them in place; they go when the next init() replaces them or with the test object.
    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<ConsoleWidget> m_console;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<WidgetLayout> m_panel;
};

// Connects the engine to its console and panel before the test loads widgets or starts a run.
void tst_VornScopeLive::init()
{
    m_lists = std::make_unique<ConfigLists>();
    m_console = std::make_unique<ConsoleWidget>();
    m_engine = std::make_unique<CsoundEngine>(m_lists.get());
    m_panel = std::make_unique<WidgetLayout>();
    m_panel->resize(720, 400);
    m_engine->registerConsole(m_console.get());
    m_engine->setWidgetLayout(m_panel.get()); // before the panel is read: scopes register
    m_engine->enableWidgets(true);
}

// Stops the run first, then destroys the engine before the panel and the console it was given as
// plain pointers. Left to the members' reverse order, the panel would go before the engine.
void tst_VornScopeLive::cleanup()
{
    m_engine->stop();
    m_engine.reset();
    m_panel.reset();
    m_console.reset();
}

// Plays one run and follows it in both directions: sound and channel values from Csound into the
// pictures, and a click on the pad into Csound and back. It ends by checking that stopping keeps
// the last pictures.
void tst_VornScopeLive::scopesAndMetersFollowARun()
{
    // Three meters share the level channels. The crosshair and the point meter share padx and
    // pady, so a click on one must show on the other. Only the last scope has a name, which lets
    // the orchestra address it.
    m_panel->loadXmlWidgets(panelWith(meter("fill", "level", "levelY", QRect(10, 10, 100, 20))
                                      + meter("llif", "level", "levelY", QRect(10, 40, 100, 20))
                                      + meter("line", "level", "levelY", QRect(10, 70, 100, 20))
                                      + meter("crosshair", "padx", "pady", QRect(120, 10, 80, 80))
                                      + meter("point", "padx", "pady", QRect(210, 10, 80, 80))
                                      + scope("scope", "", 1, QRect(10, 100, 350, 150))
                                      + scope("lissajou", "", -255, QRect(370, 100, 200, 150))
                                      + scope("poincare", "scope1", -255, QRect(370, 10, 200, 85))
                                      + display("echo_padx") + display("echo_pady")
                                      + display("seen_pad") + display("cycle")));
    const QList<VornScope *> scopes = kindsOf<VornScope>(m_panel.get());
    const QList<VornMeter *> meters = kindsOf<VornMeter>(m_panel.get());
    QCOMPARE(scopes.size(), 3);
    QCOMPARE(meters.size(), 5);
    VornScope *oscilloscope = scopes[0];
    VornScope *lissajous = scopes[1];
    VornScope *poincare = scopes[2];
    VornMeter *fill = meters[0];
    VornMeter *pad = meters[4];
    // The starting state for a later check, where the orchestra moves this scope to channel 2.
    QCOMPARE(poincare->caption()->text(), QStringLiteral("Scope ch:all"));
    // Watching starts before the run, so a value the meter sent at any time during it would be
    // counted.
    const auto fillSpy = watchValues(fill);
    // A probe registered like any other widget; at the end it tells when the panel has done a
    // refresh.
    auto *tick = new ProbeWidget(QStringLiteral("tick"), 0.0, QString(), m_panel.get());
    m_panel->registerWidget(tick);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));

    CsoundOptions options =
        realTimeOptions(m_lists.get(), fixture(QStringLiteral("scope_live.csd")));
    m_panel->flush();
    QCOMPARE(m_engine->play(&options), 0);
    // The waiting macros keep the event loop turning, which the GUI thread needs to refresh the
    // panel meanwhile. A plain sleep would stop the pictures.
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->isRunning(), exchangeTimeoutMs);
    // Waits until the count in "cycle" has passed 350, so the run has made some sound before the
    // pictures are judged.
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("cycle")) > 350,
                             exchangeTimeoutMs);

    // The oscilloscope, once a refresh tick has drawn a full ring: W + 2 points, the signal
    // inside the half height, not silence.
    auto highestPoint = [oscilloscope] {
        // Reads the polygon afresh on each call. The size check in the loop covers a trace that is
        // still empty, for which the result is 0 and the wait goes on.
        const QPolygonF trace = oscilloscope->oscilloscope()->item()->polygon();
        double highest = 0;
        for (int i = 1; i <= 350 && i < trace.size(); ++i)
            highest = std::max(highest, std::abs(trace[i].y()));
        return highest;
    };
    // The expected peak is 0.5 × 75 = 37.5 pixels; the limit of 30 leaves room for a trace that
    // misses the exact peak.
    QTRY_VERIFY2_WITH_TIMEOUT(highestPoint() >= 30, qPrintable(QString::number(highestPoint())),
                              exchangeTimeoutMs); // 0.5 of full scale: 37
    const QPolygonF trace = oscilloscope->oscilloscope()->item()->polygon();
    // 350 pixels of width plus two extra points.
    QCOMPARE(trace.size(), 352);
    // 75 is half of the scope's height of 150, so no point may leave the area. The first and last
    // points are not part of the signal and are left out.
    for (int i = 1; i <= 350; ++i)
        QVERIFY(std::abs(trace[i].y()) <= 75);
    // The Lissajous figure of sine against cosine: a circle spread over both axes.
    QTRY_COMPARE_WITH_TIMEOUT(lissajous->lissajous()->item()->polygon().size(), 8 * 200,
                              exchangeTimeoutMs);
    const QPolygonF circle = lissajous->lissajous()->item()->polygon();
    QCOMPARE(circle.size(), 8 * 200);
    // The results are iterators into the polygon copied above, so they stay valid while the scope
    // goes on drawing.
    const auto [left, right] = std::minmax_element(
        circle.cbegin(), circle.cend(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    // y grows downwards, so the smallest y is the top.
    const auto [top, bottom] = std::minmax_element(
        circle.cbegin(), circle.cend(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    QVERIFY(left->x() <= -20 && right->x() >= 20); // 0.5 × 200 / 4 = 25
    QVERIFY(top->y() <= -15 && bottom->y() >= 15); // 0.5 × 150 / 4 = 18
    QVERIFY(!poincare->poincare()->item()->polygon().isEmpty());

    // The orchestra chose channel 2 for scope1: the caption follows on the GUI thread (the
    // caption's setter asserts its thread in debug builds, which the sanitizer passes use).
    QTRY_COMPARE_WITH_TIMEOUT(poincare->caption()->text(), QStringLiteral("Scope ch:2"),
                              exchangeTimeoutMs);
    QCOMPARE(poincare->getValue(), 2.0);

    // A press on the pad reaches Csound within two control cycles and comes back.
    const double seenBefore = m_panel->getValueForChannel(QStringLiteral("seen_pad"));
    QElapsedTimer clock;
    clock.start();
    // On the 80 × 80 pad, x = 40 gives 40 / 80 = 0.5. The vertical value counts from the bottom,
    // so y = 20 gives 1 - 20 / 80 = 0.75. Both are exact in binary, so the echoes can be compared
    // with ==.
    pressAt(pad->view()->viewport(), QPoint(40, 20)); // 0.5, 0.75 on 80 × 80
    // Read right after the click has been handled; the delay is counted from here.
    const double cycleAtPress = m_panel->getValueForChannel(QStringLiteral("cycle"));
    // All three must hold together: both echoes are back, and the orchestra has noted a new cycle
    // for the pad, without which the difference below would use an old count.
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("echo_padx")) == 0.5
                                 && m_panel->getValueForChannel(QStringLiteral("echo_pady")) == 0.75
                                 && m_panel->getValueForChannel(QStringLiteral("seen_pad"))
                                        != seenBefore,
                             exchangeTimeoutMs);
    // The cycle in which the orchestra saw the pad, less the cycle at the press. This measures the
    // way into Csound only; the clock also includes the way back and the refresh.
    const double cycles = m_panel->getValueForChannel(QStringLiteral("seen_pad")) - cycleAtPress;
    qInfo() << "the pad reached Csound in" << cycles << "control cycles," << clock.elapsed()
            << "ms to the echo";
    QVERIFY2(cycles <= 2, qPrintable(QString::number(cycles)));
    // The crosshair on the same channels follows the pad at the next refresh.
    QTRY_COMPARE_WITH_TIMEOUT(meters[3]->view()->vlineItem()->line().x1(), 40.0, exchangeTimeoutMs);

    // The fill meter follows Csound's ramp (its width moves over more than 10 pixels while it
    // is watched) and sends nothing back.
    QList<double> widths;
    // Each call adds the present width and returns the spread over all widths so far. The spread
    // never shrinks, so the wait succeeds even if the ramp has turned back by then.
    auto widthsSeen = [&] {
        widths << fill->view()->blockItem()->rect().width();
        return *std::max_element(widths.cbegin(), widths.cend())
               - *std::min_element(widths.cbegin(), widths.cend());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(widthsSeen() > 10, qPrintable(QString::number(widths.last())),
                              exchangeTimeoutMs);
    // Values that come from Csound must not be sent out again by the meter that shows them.
    QCOMPARE(fillSpy->size(), 0);
    {
        // The list of new values is guarded by this mutex, since a run is still going on. The
        // block ends the lock before the panel is used again.
        QMutexLocker locker(&m_panel->valuesMutex);
        QVERIFY(!m_panel->newValues.contains(QStringLiteral("level")));
    }

#if !defined(__SANITIZE_THREAD__) // Qt's image workers are invisible to ThreadSanitizer
    // The area takes in all meters and scopes, which end at x = 570 and y = 250, and leaves out
    // the displays at y = 300.
    const QPixmap pixmap = m_panel->grab(QRect(0, 0, 580, 260));
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("scopes-panel.png"));
    QVERIFY(pixmap.save(path));
    qInfo() << "screenshot:" << path;
#endif

    // After the run the pictures stay.
    m_engine->stop();
    // Waits for the run to have ended before the reference pictures are taken; otherwise a last
    // refresh could still change them.
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), exchangeTimeoutMs);
    const QPolygonF lastTrace = oscilloscope->oscilloscope()->item()->polygon();
    const QPolygonF lastCircle = lissajous->lissajous()->item()->polygon();
    // Without these refreshes the comparison would prove nothing, as the panel would have had no
    // chance to clear or redraw the pictures.
    QVERIFY(waitForPanelTick(tick)); // two refresh ticks later
    QVERIFY(waitForPanelTick(tick));
    QCOMPARE(oscilloscope->oscilloscope()->item()->polygon(), lastTrace);
    QCOMPARE(lissajous->lissajous()->item()->polygon(), lastCircle);
}

QTEST_MAIN(tst_VornScopeLive)
#include "tst_vornscopelive.moc"
