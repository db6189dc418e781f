/*
 * Checks the path by which a scope widget gets at the engine's audio output: a source wraps the
 * engine and hands out its running state, channel count and a copy of its output ring. The tests
 * fill the ring directly through the engine's user data, so no performance is started. They also
 * cover a source that outlives its engine and the wiring done when a panel with a scope is loaded.
 */
#include "engine/enginescopesource.h"

#include "engine/configlists.h"
#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"
#include "panel/widgetlayout.h"
#include "widgets/scopeparams.h"
#include "widgets/vornscope.h"

#include <QTest>

#include <memory>
#include <vector>

class tst_EngineScopeSource : public QObject
{
    Q_OBJECT

private slots:
    void readsTheEnginesRing();
    void anEngineThatIsGoneReadsAsStopped();
    void registeredScopesGetASource();
};

void tst_EngineScopeSource::readsTheEnginesRing()
{
    ConfigLists lists;
    CsoundEngine engine(&lists);
    EngineScopeSource source(&engine);
    QVERIFY(!source.isRunning());
    CsoundUserData *ud = engine.getUserData();
    ud->numChnls = 2;
    ud->audioOutputBuffer.allocate(8);
    const double samples[] = {1, 2, 3};
    // Scaled by 0.5, the ring holds 0.5, 1.0 and 1.5 in its first three places, so copy[1] is 1.0
    // and the position is 3; the copy still spans all 8 places.
    ud->audioOutputBuffer.writeScaled(samples, 3, 0.5);
    QCOMPARE(source.channelCount(), 2);
    std::vector<double> copy(8);
    long position = -1;
    QCOMPARE(source.copyRing(copy.data(), 8, &position), 8);
    QCOMPARE(position, 3L);
    QCOMPARE(copy[1], 1.0);
    QCOMPARE(source.copyRing(copy.data(), 7, &position), 0); // no room: nothing
}

void tst_EngineScopeSource::anEngineThatIsGoneReadsAsStopped()
{
    ConfigLists lists;
    auto engine = std::make_unique<CsoundEngine>(&lists);
    EngineScopeSource source(engine.get());
    // The source was given a plain pointer and is used after the engine is destroyed, so it must
    // notice that by itself.
    engine.reset();
    QVERIFY(!source.isRunning());
    QCOMPARE(source.channelCount(), 0);
    std::vector<double> copy(16384);
    // A value that no real position has, so that the last check shows a failed copy leaves it
    // untouched.
    long position = -1;
    QCOMPARE(source.copyRing(copy.data(), 16384, &position), 0);
    QCOMPARE(position, -1L);
}

// The panel announces every scope it reads; the engine answers with its record and a source.
void tst_EngineScopeSource::registeredScopesGetASource()
{
    ConfigLists lists;
    CsoundEngine engine(&lists);
    WidgetLayout panel;
    // The engine is attached before the widgets are loaded, so that it is there to answer when the
    // scope is announced.
    engine.setWidgetLayout(&panel);
    panel.loadXmlWidgets(QStringLiteral("<bsbPanel><bsbObject type=\"BSBScope\" version=\"2\">"
                                        "<width>100</width><height>50</height>"
                                        "</bsbObject></bsbPanel>"));
    const QList<VornWidget *> widgets = panel.getWidgets();
    QCOMPARE(widgets.size(), 1);
    auto *scope = qobject_cast<VornScope *>(widgets.first());
    QVERIFY(scope);
    QCOMPARE(scope->scopeParams()->ud, engine.getUserData());
    QVERIFY(scope->scopeParams()->source);
    QVERIFY(!scope->scopeParams()->running());
    scope->updateData(); // no run: nothing drawn, nothing read
}

QTEST_MAIN(tst_EngineScopeSource)
#include "tst_enginescopesource.moc"
