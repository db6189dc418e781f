/*
 * Checks that a panel which merges its children's repaint requests while it is being shown still
 * ends up with its widgets painted. The tests show a panel or window, let the pending events run
 * with settle(), then look at the paint counts per widget and at whether the window shows what a
 * fresh paint would give. MergingPanel stands in for the real panel and starts its merger from its
 * show event; the last test loads a real WidgetLayout. The counter is shared through m_counter and
 * made anew for each test, so counts have to be read before cleanup.
 */
#include "panel/showupdatemerger.h"

#include "panel/widgetlayout.h"
#include "tests/panel/paintcheck.h"
#include "widgets/vornwidget.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

namespace {

// A panel that merges its children's repaint requests from its show on, as WidgetLayout does.
class MergingPanel : public QWidget
{
public:
    // With merging false the merger exists but is not started by the show, which gives an
    // otherwise equal panel to compare with.
    explicit MergingPanel(bool merging = true)
        : merger(new ShowUpdateMerger(this))
        , m_merging(merging)
    {}
    ShowUpdateMerger *merger;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Merging must be on by the time show() returns, because tests read isMerging() straight
        // after it, before further events run.
        if (m_merging)
            merger->start();
        QWidget::showEvent(event);
    }

private:
    bool m_merging;
};

} // namespace

class tst_ShowUpdateMerger : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and each data row, so no row sees the counts of
    // the one before.
    void init() { m_counter = std::make_unique<PaintCounter>(); }
    void cleanup() { m_counter.reset(); }
    void childrenShownWithThePanelArePainted_data();
    void childrenShownWithThePanelArePainted();
    void laterRequestsAreTheChildrensOwn();
    void mergedRequestRepaintsThePanel();
    void panelWindowMergesUntilItsFirstPaint();
    void widgetsOutsideThePanelKeepTheirRequests();
    void loadedPanelPaintsEveryWidget();

private:
    std::unique_ptr<PaintCounter> m_counter;
};

void tst_ShowUpdateMerger::childrenShownWithThePanelArePainted_data()
{
    QTest::addColumn<bool>("filled");      // children with a filled background: opaque to Qt
    QTest::addColumn<bool>("panelHidden"); // children made while the panel is hidden
    QTest::newRow("plain, panel hidden") << false << true;
    QTest::newRow("filled, panel hidden") << true << true;
    QTest::newRow("plain, window shown later") << false << false;
    QTest::newRow("filled, window shown later") << true << false;
}

void tst_ShowUpdateMerger::childrenShownWithThePanelArePainted()
{
    QFETCH(bool, filled);
    QFETCH(bool, panelHidden);
    // The same panel shown without and with merging: every widget painted without is painted
    // with it, and the window shows a complete paint.
    QList<int> paintsWithout;
    // The pass without merging must come first: it fills paintsWithout, which the second pass
    // reads by the same index.
    for (const bool merging : {false, true}) {
        // Counts are kept by widget pointer, and a widget of the second pass may get the address
        // of a deleted one from the first.
        m_counter->paints.clear();
        QScrollArea area;
        auto *panel = new MergingPanel(merging);
        panel->resize(400, 300);
        // The scroll area takes ownership of the panel, so panel and children go with it at the
        // end of each pass.
        area.setWidget(panel);
        area.resize(420, 320);
        if (panelHidden) {
            area.show();
            QVERIFY(QTest::qWaitForWindowExposed(&area));
            panel->hide();
        }
        QList<QWidget *> children;
        for (int i = 0; i < 40; ++i) {
            auto *child = new QWidget(panel);
            // Eight cells of 50 pixels to a row: the last child, i = 39, sits at column 7, row 4,
            // thus at (350, 200), and still fits the 400 by 300 panel.
            child->setGeometry((i % 8) * 50, (i / 8) * 50, 45, 45);
            auto *inner = i % 2 ? static_cast<QWidget *>(new QSlider(Qt::Horizontal, child))
                                : new QLabel(QStringLiteral("%1").arg(i), child);
            // For i = 0 and 1 the control covers its whole parent, for 2 and 3 it leaves 15 pixels
            // of it free, and so on. Together with the fills below, this gives opaque widgets that
            // hide their parent fully, partly or not at all.
            inner->setGeometry(0, 0, 45, i % 4 < 2 ? 45 : 30);
            inner->setAutoFillBackground(filled && i % 3 == 0);
            child->setAutoFillBackground(filled && i % 5 == 0);
            child->show();
            children << child << inner;
        }
        if (panelHidden)
            panel->show();
        else
            area.show();
        QCOMPARE(panel->merger->isMerging(), merging);
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        settle();
        QVERIFY(!panel->merger->isMerging()); // the panel's own request ends it
        QVERIFY(showsFreshPaint(&area));
        for (qsizetype i = 0; i < children.size(); ++i) {
            const int paints = m_counter->paints.value(children[i]);
            // A widget with no paint in the first pass need not have one in the second; a parent
            // wholly covered by an opaque control can be such a case.
            if (!merging)
                paintsWithout << paints;
            else
                QVERIFY2(paints >= 1 || paintsWithout[i] == 0, qPrintable(QString::number(i)));
        }
    }
}

void tst_ShowUpdateMerger::laterRequestsAreTheChildrensOwn()
{
    MergingPanel panel;
    auto *label = new QLabel(QStringLiteral("before"), &panel);
    panel.resize(200, 100);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    settle();
    QVERIFY(!panel.merger->isMerging());
    // Taken after settle(), so that the paints of the show itself are not counted as the label's
    // answer to setText.
    const int labelPaints = m_counter->paints.value(label);
    label->setText(QStringLiteral("after"));
    settle();
    QCOMPARE(m_counter->paints.value(label), labelPaints + 1);
    // The panel paints only what lies under the label, not all of it.
    QVERIFY(label->geometry().contains(m_counter->lastPainted.value(&panel).boundingRect()));
    QVERIFY(showsFreshPaint(&panel));
}

void tst_ShowUpdateMerger::mergedRequestRepaintsThePanel()
{
    // A child shown while merging, with no request of the panel to follow: the panel repaints.
    MergingPanel panel;
    panel.resize(200, 100);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    settle();
    // The merging begun by the show has ended by now, so it is started again by hand.
    panel.merger->start();
    auto *late = new QLabel(QStringLiteral("late"), &panel);
    late->setGeometry(20, 20, 100, 30);
    // A child added to a panel that is already visible stays hidden until it is shown itself.
    late->show();
    settle();
    QVERIFY(m_counter->paints.value(late) > 0);
    QVERIFY(showsFreshPaint(&panel));
    panel.merger->stop();
}

void tst_ShowUpdateMerger::panelWindowMergesUntilItsFirstPaint()
{
    // A panel that is a window of its own posts no request: its first paint ends the merging.
    MergingPanel panel;
    panel.resize(300, 200);
    for (int i = 0; i < 12; ++i) {
        auto *label = new QLabel(QStringLiteral("w%1").arg(i), &panel);
        label->setGeometry((i % 4) * 70, (i / 4) * 60, 60, 50);
        // Labels 0, 3, 6 and 9 are filled, so opaque and plain ones are mixed in each row of four.
        label->setAutoFillBackground(i % 3 == 0);
    }
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    settle();
    QVERIFY(!panel.merger->isMerging());
    for (QLabel *label : panel.findChildren<QLabel *>())
        QVERIFY(m_counter->paints.value(label) > 0);
    QVERIFY(showsFreshPaint(&panel));
}

void tst_ShowUpdateMerger::widgetsOutsideThePanelKeepTheirRequests()
{
    QWidget window;
    auto *panel = new MergingPanel;
    panel->setParent(&window);
    panel->setGeometry(0, 0, 200, 100);
    auto *neighbour = new QLabel(QStringLiteral("next to the panel"), &window);
    // The neighbour starts 20 pixels below the panel's lower edge, so a repaint of the panel's
    // area cannot paint it by chance.
    neighbour->setGeometry(0, 120, 200, 30);
    auto *inPanel = new QLabel(QStringLiteral("in the panel"), panel);
    window.resize(200, 160);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    settle();
    panel->hide();
    neighbour->hide();
    settle();
    // Both widgets are hidden and the events have run, so the counts read below come from the
    // second show alone.
    m_counter->paints.clear();
    panel->show();
    QVERIFY(panel->merger->isMerging());
    neighbour->show(); // its request comes while the panel's are merged
    settle();
    QVERIFY(m_counter->paints.value(neighbour) > 0);
    QVERIFY(m_counter->paints.value(inPanel) > 0);
    QVERIFY(showsFreshPaint(&window));
    QVERIFY(!panel->merger->isMerging());
}

void tst_ShowUpdateMerger::loadedPanelPaintsEveryWidget()
{
    // The panel's load: every widget's control shows its value when first painted, the
    // controls with a filled background (labels with a background colour) included.
    QScrollArea area;
    auto *panel = new WidgetLayout;
    panel->resize(600, 400);
    area.setWidget(panel);
    area.resize(620, 420);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QString text = QStringLiteral("<bsbPanel>\n");
    for (int i = 0; i < 24; ++i) {
        const bool label = i % 2;
        // The %2 marker stands twice and one arg call fills both, giving ch7 and {u7} for i = 7.
        // The text for %5 has its own %1 filled before it is inserted, so it adds no marker to the
        // outer string.
        text += QStringLiteral("<bsbObject type=\"%1\" version=\"2\"><objectName>ch%2</objectName>"
                               "<x>%3</x><y>%4</y><width>60</width><height>30</height>"
                               "<uuid>{u%2}</uuid><visible>true</visible>%5</bsbObject>\n")
                    .arg(label ? QStringLiteral("BSBLabel") : QStringLiteral("BSBHSlider"))
                    .arg(i)
                    .arg((i % 6) * 70)
                    .arg((i / 6) * 40)
                    .arg(label ? QStringLiteral("<label>L%1</label><bgcolor mode=\"background\">"
                                                "<r>200</r><g>20</g><b>20</b></bgcolor>")
                                     .arg(i)
                               : QStringLiteral("<minimum>0</minimum><maximum>1</maximum>"
                                                "<value>0.5</value>"));
    }
    panel->loadXmlWidgets(text + QStringLiteral("</bsbPanel>"));
    settle();
    const QList<VornWidget *> widgets = panel->getWidgets();
    // Without this check an empty list would let the loop below pass with nothing looked at.
    QCOMPARE(widgets.size(), 24);
    for (VornWidget *widget : widgets) {
        for (QWidget *control : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(m_counter->paints.value(control) > 0,
                     qPrintable(widget->property("TNLT_objectName").toString()));
    }
    QVERIFY(showsFreshPaint(&area)); // nothing left out
}

QTEST_MAIN(tst_ShowUpdateMerger)
#include "tst_showupdatemerger.moc"
