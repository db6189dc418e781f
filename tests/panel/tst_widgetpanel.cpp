/*
 * Exercises the dock around a WidgetLayout: what it reports while empty, what changes when a panel
 * goes in and comes out, and how mouse events sent to the dock arrive in the panel. The tests that
 * need a panel make it on the heap, put it in with addWidgetLayout and get it back with
 * takeWidgetLayout before the dock is destroyed, since the dock's page is the panel's parent in
 * between. Events go straight to the dock through sendEvent, so no real pointer is involved.
 */
#include "panel/widgetpanel.h"

#include "panel/framewidget.h"
#include "panel/widgetlayout.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// Holds no members: each slot builds its own dock, so the slots share nothing and can run alone or
// in another order.
class tst_WidgetPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newDock();
    void emptyDockDoesNothing();
    void addedPanelIsContained();
    void scrollingOffsetsTheMouse();
    void rubberBandFromTheDock();
    void takenPanelIsFree();
    void closeAndShow();
};

void tst_WidgetPanel::initTestCase()
{
    // Moves the standard locations to test directories, so that a run does not touch the user's
    // own settings.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_WidgetPanel::newDock()
{
    WidgetPanel dock;
    QCOMPARE(dock.windowTitle(), QStringLiteral("Widgets"));
    QCOMPARE(dock.minimumSize(), QSize(200, 140));
    QVERIFY(qobject_cast<QStackedWidget *>(dock.widget()));
    QVERIFY(dock.hasMouseTracking());
    // With no panel inside, the outer geometry is an empty rectangle at the origin, not the dock's
    // own geometry; addedPanelIsContained shows the other case.
    QCOMPARE(dock.getOuterGeometry(), QRect(0, 0, 0, 0));
}

void tst_WidgetPanel::emptyDockDoesNothing()
{
    WidgetPanel dock;
    // With nothing to take, the result is null, and the rectangle has no panel to be stored in.
    QVERIFY(!dock.takeWidgetLayout(QRect(1, 1, 10, 10)));
    QVERIFY(!dock.widgetLayout());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(&dock, &menu); // no menu, no crash
    QVERIFY(!menu.isAccepted());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dock, &press);
    QVERIFY(!dock.widgetLayout());
}

void tst_WidgetPanel::addedPanelIsContained()
{
    WidgetPanel dock;
    dock.setGeometry(QRect(40, 50, 260, 180));
    // The unique_ptr keeps ownership although the dock adopts the panel as a child; the take at
    // the end parts the two before either is destroyed.
    auto panel = std::make_unique<WidgetLayout>();
    panel->setOuterGeometry(QRect(100, 120, 300, 200));
    panel->createNewKnob(10, 10, QStringLiteral("k"));
    // The flag is cleared and the spy connected after the knob is made, so a signal counted below
    // can come only from adding the panel.
    panel->setModified(false);
    QSignalSpy changed(panel.get(), &WidgetLayout::changed);
    dock.addWidgetLayout(panel.get());
    QVERIFY(panel->isContained());
    QCOMPARE(dock.widgetLayout(), panel.get());
    // The dock stays where it was: the panel's stored geometry does not move it.
    QCOMPARE(dock.geometry(), QRect(40, 50, 260, 180));
    QCOMPARE(dock.getOuterGeometry(), QRect(40, 50, 260, 180));
    QCOMPARE(changed.count(), 0);
    // The knob starts at 10 and is 80 wide and high, so the panel shrinks from 300 x 200 to 10 +
    // 80 = 90 each way.
    QCOMPARE(panel->size(), QSize(90, 90)); // fitted to the knob
    // The dock's own mouse events reach the panel.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dock, &press);
    // getMouseValues fills a list the caller has sized; slot 4 turns 1 while the left button is
    // down.
    QList<double> mouse(6, 0.0);
    panel->getMouseValues(&mouse);
    QCOMPARE(mouse[4], 1.0);
    // The panel goes with its document, never with the dock.
    dock.takeWidgetLayout(QRect());
}

void tst_WidgetPanel::scrollingOffsetsTheMouse()
{
    WidgetPanel dock;
    dock.resize(300, 200);
    dock.show();
    WidgetLayout *panel = new WidgetLayout;                // owned by the dock's page while inside
    panel->createNewKnob(920, 920, QStringLiteral("far")); // reaches (1000, 1000)
    dock.addWidgetLayout(panel);
    auto *page = dock.widget()->findChild<QScrollArea *>();
    QVERIFY(page);
    // The scroll range grows only once the layout has run, hence the waiting check: with a smaller
    // maximum, setValue(30) would be clamped and the offset below would differ.
    QTRY_VERIFY(page->horizontalScrollBar()->maximum() >= 30);
    page->horizontalScrollBar()->setValue(30);
    page->verticalScrollBar()->setValue(10);
    // Scrolling right by 30 and down by 10 moves the panel's origin the other way, so the offset
    // is negative.
    QCOMPARE(panel->mouseOffset(), QPoint(-30, -10));
    delete dock.takeWidgetLayout(QRect());
}

// A drag below a small panel reaches the dock, which hands it on in the panel's coordinates:
// the band covers what the pointer went over, in the page that shows it.
void tst_WidgetPanel::rubberBandFromTheDock()
{
    WidgetPanel dock;
    dock.resize(300, 260);
    WidgetLayout *panel = new WidgetLayout; // owned by the dock's page while inside
    panel->createNewButton(10, 10, QStringLiteral("k"));
    dock.addWidgetLayout(panel);
    panel->setEditMode(true);
    // Takes positions in the panel's coordinates but delivers the event to the dock, so the dock
    // must map them back for the band to land in the right place.
    const auto send = [&dock, panel](QEvent::Type type, QPoint inPanel, Qt::MouseButtons held) {
        const QPoint position = panel->mapTo(&dock, inPanel);
        QMouseEvent event(type, QPointF(position), dock.mapToGlobal(QPointF(position)),
                          Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&dock, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(120, 150), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(50, 20), Qt::LeftButton);
    auto *band = panel->parentWidget()->findChild<QRubberBand *>();
    QVERIFY(band);
    QVERIFY(!band->isHidden());
    // The drag runs up and to the left, so the rectangle is turned round: corner (50, 20), width
    // 120 - 50 = 70, height 150 - 20 = 130.
    QCOMPARE(band->geometry(), QRect(50, 20, 70, 130));
    // The button starts at x = 10, left of the band's edge at 50: overlapping the band is enough
    // to be selected. value(0) gives null if there are no frames.
    QVERIFY(panel->editFrames().value(0) && panel->editFrames()[0]->isSelected());
    send(QEvent::MouseButtonRelease, QPoint(50, 20), Qt::NoButton);
    QVERIFY(band->isHidden());
    delete dock.takeWidgetLayout(QRect());
}

void tst_WidgetPanel::takenPanelIsFree()
{
    WidgetPanel dock;
    WidgetLayout *panel = new WidgetLayout;
    dock.addWidgetLayout(panel);
    QCOMPARE(dock.widget()->findChildren<QScrollArea *>().size(), 1);
    std::unique_ptr<WidgetLayout> taken(dock.takeWidgetLayout(QRect(10, 10, 400, 300)));
    QCOMPARE(taken.get(), panel);
    QVERIFY(!taken->parent());
    QVERIFY(!taken->isContained());
    // The rectangle given to takeWidgetLayout becomes the panel's outer geometry.
    QCOMPARE(taken->getOuterGeometry(), QRect(10, 10, 400, 300));
    // The page made for the panel goes as well, so a later panel does not pile up behind an empty
    // one.
    QCOMPARE(qobject_cast<QStackedWidget *>(dock.widget())->count(), 0);
    QVERIFY(!dock.widgetLayout());
    QCOMPARE(dock.getOuterGeometry(), QRect(0, 0, 0, 0));
}

void tst_WidgetPanel::closeAndShow()
{
    WidgetPanel dock;
    dock.show();
    QSignalSpy closed(&dock, &WidgetPanel::Close);
    dock.close();
    QCOMPARE(closed.count(), 1);
    // The signal carries the new visibility: false for a closed dock.
    QCOMPARE(closed.first().first().toBool(), false);
    QVERIFY(!dock.isVisible());
    dock.showAndRaise(true);
    QVERIFY(dock.isVisible());
    // With false the same method hides the dock.
    dock.showAndRaise(false);
    QVERIFY(!dock.isVisible());
    QCOMPARE(closed.count(), 1); // hiding is no close
}

QTEST_MAIN(tst_WidgetPanel)
#include "tst_widgetpanel.moc"
