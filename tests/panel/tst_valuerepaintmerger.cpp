/*
 * Checks that value changes reach the screen when many widgets change in one refresh tick. The
 * first test loads a real WidgetLayout of 120 widgets, writes to some of them, runs the tick by
 * hand and compares PaintCounter's records with the widgets it wrote to. The second drives
 * ValueRepaintMerger directly on plain QWidgets and follows their updatesEnabled() state before,
 * during and after the hold. The counts lie on both sides of kMergeFrom, the number of changed
 * widgets from which repaints are merged.
 */
#include "panel/valuerepaintmerger.h"

#include "panel/widgetlayout.h"
#include "tests/panel/paintcheck.h"
#include "widgets/vornwidget.h"

#include <QScrollArea>
#include <QTest>

#include <memory>

namespace {

// A panel of count widgets of the value kinds, some with a filled background, in a grid.
QString panelText(int count)
{
    // The two lists run in parallel: entry n here holds the inner elements for entry n of types.
    // Both are indexed by i modulo their own size, so they must keep the same length and order, or
    // a type would be given another type's elements.
    static const QStringList kinds{
        QStringLiteral("<minimum>0</minimum><maximum>1</maximum><value>0</value>"),
        QStringLiteral("<minimum>0</minimum><maximum>1</maximum><value>0</value>"),
        QStringLiteral("<label>0</label><bgcolor mode=\"background\"><r>200</r><g>20</g>"
                       "<b>20</b></bgcolor><value>0</value>"),
        QStringLiteral("<text>b</text><type>value</type><pressedValue>1</pressedValue>"),
        QStringLiteral("<selected>false</selected><pressedValue>1</pressedValue>")};
    static const QStringList types{QStringLiteral("BSBHSlider"), QStringLiteral("BSBKnob"),
                                   QStringLiteral("BSBDisplay"), QStringLiteral("BSBButton"),
                                   QStringLiteral("BSBCheckBox")};
    QString text = QStringLiteral("<bsbPanel>\n");
    for (int i = 0; i < count; ++i) {
        // One arg() call fills both places of %2, so name and uuid share the index and stay
        // unique. Ten widgets go in a row: number 57 is a BSBDisplay at x 7 * 50 = 350 and y 5 *
        // 36 = 180. With 120 widgets the last row ends at y 426, inside the 520 by 460 panel of
        // the test.
        text += QStringLiteral("<bsbObject type=\"%1\" version=\"2\"><objectName>ch%2</objectName>"
                               "<x>%3</x><y>%4</y><width>44</width><height>30</height>"
                               "<uuid>{u%2}</uuid><visible>true</visible>%5</bsbObject>\n")
                    .arg(types[i % types.size()])
                    .arg(i)
                    .arg((i % 10) * 50)
                    .arg((i / 10) * 36)
                    .arg(kinds[i % kinds.size()]);
    }
    return text + QStringLiteral("</bsbPanel>");
}

} // namespace

class tst_ValueRepaintMerger : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each data row too, so one row's paint counts cannot leak into the next.
    void init() { m_counter = std::make_unique<PaintCounter>(); }
    void cleanup() { m_counter.reset(); }
    void changedValuesAreShown_data();
    void changedValuesAreShown();
    void updatesTurnedOffByAWidgetStayOff();

private:
    std::unique_ptr<PaintCounter> m_counter;
};

void tst_ValueRepaintMerger::changedValuesAreShown_data()
{
    QTest::addColumn<int>("changed"); // widgets given a new value in one tick
    QTest::newRow("one") << 1;
    QTest::newRow("just too few to merge") << ValueRepaintMerger::kMergeFrom - 1;
    QTest::newRow("just enough to merge") << ValueRepaintMerger::kMergeFrom;
    QTest::newRow("all") << 120;
}

void tst_ValueRepaintMerger::changedValuesAreShown()
{
    QFETCH(int, changed);
    // The refresh tick after values came: every changed control is painted with its new
    // value, nothing else is left stale, and every widget takes repaint requests again.
    QScrollArea area;
    // Has no parent here; setWidget() below hands it to the scroll area, which deletes it.
    auto *panel = new WidgetLayout;
    panel->resize(520, 460);
    area.setWidget(panel);
    area.resize(540, 480);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    panel->loadXmlWidgets(panelText(120));
    settle();
    const QList<VornWidget *> widgets = panel->getWidgets();
    QCOMPARE(widgets.size(), 120);
    // Showing and loading have painted the controls already. Dropping those records leaves just
    // the paints that follow the value changes.
    m_counter->paints.clear();
    m_counter->lastPainted.clear();
    // Every third widget from the second on, so that the changed ones are apart.
    QList<VornWidget *> written;
    QRect changedArea;
    // The step of 3 divides 120, so the first choice reaches just 40 widgets: 1, 4, up to 118.
    // From i = 40 on it repeats, and the fallback i % 120 supplies the others: 41 and 42 are new,
    // 43 is taken and skipped. All 120 are written by i = 159. A count above the panel's size
    // would keep this loop running for ever.
    for (int i = 0; written.size() < changed; ++i) {
        VornWidget *widget = widgets[(1 + i * 3) % widgets.size()];
        if (written.contains(widget))
            widget = widgets[i % widgets.size()];
        if (written.contains(widget))
            continue;
        widget->setValue(1.0);
        widget->setValue(QStringLiteral("42"));
        written << widget;
        // Joining a rectangle to the null one it starts as gives that rectangle itself. The result
        // is in the panel's coordinates, as its recorded paint area must be for the comparison at
        // the end.
        changedArea |= widget->geometry();
    }
    panel->refreshWidgets();
    settle();
    QVERIFY(showsFreshPaint(&area));
    for (VornWidget *widget : std::as_const(written)) {
        QVERIFY(!widget->isValueChanged());
        for (QWidget *control : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(m_counter->paints.value(control) > 0,
                     qPrintable(widget->property("TNLT_objectName").toString()));
    }
    // Looks at the unchanged widgets as well: one left with its updates off would ignore later
    // repaint requests without any message.
    for (VornWidget *widget : widgets) {
        QVERIFY(widget->updatesEnabled());
        for (QWidget *control : widget->findChildren<QWidget *>())
            QVERIFY(control->isWindow() || control->updatesEnabled());
    }
    // Merged, the panel repainted the rectangle of the changed widgets.
    if (changed >= ValueRepaintMerger::kMergeFrom)
        QVERIFY(m_counter->lastPainted.value(panel).contains(changedArea));
}

// Follows the updates flag through Qt's parent and child rules. Switching a parent off also
// switches its children off, and switching it on again restores them except for a child that was
// switched off itself. Each child therefore gets a child of its own, and the one under children[3]
// is switched off before the merger starts.
void tst_ValueRepaintMerger::updatesTurnedOffByAWidgetStayOff()
{
    QWidget panel;
    QList<QWidget *> children;
    for (int i = 0; i < ValueRepaintMerger::kMergeFrom; ++i) {
        auto *child = new QWidget(&panel);
        child->setGeometry(i * 10, 0, 10, 10);
        new QWidget(child);
        children << child;
    }
    panel.resize(400, 40);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QWidget *off = children[3]->findChild<QWidget *>();
    off->setUpdatesEnabled(false);
    {
        // The inner scope matters: the hold ends when the merger is destroyed, so the checks after
        // the brace see the restored state.
        ValueRepaintMerger merger(&panel, children.size());
        QVERIFY(merger.isMerging());
        for (QWidget *child : std::as_const(children))
            merger.hold(child);
        QVERIFY(!children[0]->updatesEnabled());
        QVERIFY(!children[0]->findChild<QWidget *>()->updatesEnabled());
    }
    QVERIFY(!off->updatesEnabled());
    QVERIFY(children[3]->updatesEnabled());
    QVERIFY(children[0]->findChild<QWidget *>()->updatesEnabled());
    // Too few changed, or a panel with its updates off: nothing is held.
    for (auto [changed, panelOff] : {std::pair{ValueRepaintMerger::kMergeFrom - 1, false},
                                     std::pair{ValueRepaintMerger::kMergeFrom, true}}) {
        panel.setUpdatesEnabled(!panelOff);
        ValueRepaintMerger merger(&panel, changed);
        QVERIFY(!merger.isMerging());
        merger.hold(children[0]);
        // In the second case the child reports its updates as off, but that comes from the panel,
        // not from hold(); hence the expected value follows panelOff.
        QCOMPARE(children[0]->updatesEnabled(), !panelOff);
        panel.setUpdatesEnabled(true);
    }
}

QTEST_MAIN(tst_ValueRepaintMerger)
#include "tst_valuerepaintmerger.moc"
