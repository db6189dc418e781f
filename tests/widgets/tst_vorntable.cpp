// The table plot: reading and reducing a table of a real run (null audio module), its range,
// its commands and states, its saved forms, and how it looks.

#include "widgets/vorntable.h"

#include "displaytesting.h"
#include "tests/engine/enginetesting.h"
#include "widgets/vorntablewidget.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "panel/widgetlayout.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>
#include <thread>

namespace {

// Builds the XML of one table plot named tp at the panel's origin, 116 pixels high and as wide as
// asked. Its saved range is 0.00, and in the real run the plot's range follows the contents of the
// table, so the tests can read the extremes back.
QString tableElement(int width)
{
    return QStringLiteral("<bsbObject type=\"BSBTableDisplay\" version=\"2\"><objectName>tp"
                          "</objectName><x>0</x><y>0</y><width>%1</width><height>116</height>"
                          "<color><r>255</r><g>193</g><b>3</b></color><range>0.00</range>"
                          "<showGrid>true</showGrid></bsbObject>")
        .arg(width);
}

// Returns the first table plot among the panel's widgets, or null when there is none. The panel
// keeps ownership, so the pointer must not be used after cleanup() has reset m_panel.
VornTable *tableOf(WidgetLayout *panel)
{
    for (VornWidget *widget : panel->getWidgets()) {
        if (auto *table = qobject_cast<VornTable *>(widget))
            return table;
    }
    return nullptr;
}

// A grab of the plot, also saved under $TONELITH_GRABS (when set) for a look.
QImage grab(VornTable *table, const QString &name)
{
    QImage image = table->plot()->grab().toImage();
    const QString folder = qEnvironmentVariable("TONELITH_GRABS");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    return image;
}

// Runs the panel's refresh slot by name through the meta-object system. The direct connection
// makes it finish before this returns, so a caller can grab the plot at once; a slot that cannot
// be found fails the check.
void tick(WidgetLayout &panel)
{
    QVERIFY(QMetaObject::invokeMethod(&panel, "updateData", Qt::DirectConnection));
}

} // namespace

// Commands, saved forms and narrow widths are tested on a bare plot, two of these tests with a
// fake source of tables. The last two tests go through start(), which builds engine and panel
// around a fixture file, and cleanup() takes both down again.
class tst_VornTable : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void savedForms();
    void narrowPlots_data();
    void narrowPlots();
    void numberBeforeTheRunIsDrawnAtTheRefresh();
    void realRun();
    void runEndingWhileUpdating();

private:
    void start(const QString &fixtureName, int width);

    std::unique_ptr<LogCapture> m_log;
    // One folder serves the whole test object, so a fixture copied by an earlier test may still be
    // in it.
    QTemporaryDir m_dir;
    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<WidgetLayout> m_panel;
};

void tst_VornTable::init()
{
    m_log = std::make_unique<LogCapture>();
}

void tst_VornTable::cleanup()
{
    m_log.reset();
    // There is an engine only after start(); the tests on a bare plot leave the pointer null.
    if (m_engine)
        m_engine->stop();
    // The engine goes first because start() gave it raw pointers to the lists and the panel, which
    // must outlive it.
    m_engine.reset();
    m_panel.reset();
    m_lists.reset();
}

// The plot already holds table 4 when the message arrives. A 4 in the table column therefore means
// that the command was refused and the old number kept, and lines holds the exact warnings
// expected, in order.
void tst_VornTable::commands_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("table");
    QTest::addColumn<QStringList>("lines");
    // clang-format off
    QTest::addRow("set alone") << "@set" << 4 << QStringList{"@set message expects a table number (example: @set 103)"};
    QTest::addRow("set two numbers") << "@set 1 2" << 4 << QStringList{"@set message expects a table number (example: @set 103)"};
    // A word in place of the number is reported as a number that is too small, not as a missing
    // one.
    QTest::addRow("set word") << "@set abc" << 4 << QStringList{"Table number must be greater than 0"};
    // Blanks around the command and between its parts do no harm: table 7 is taken without a
    // warning.
    QTest::addRow("blanks") << "  @set   7  " << 7 << QStringList();
    QTest::addRow("empty") << "" << 4 << QStringList{"TablePLot: Message not understood, expected @set <tabnum> or @update"};
    QTest::addRow("other") << "@zap" << 4 << QStringList{"Message not supported: \"@zap\""};
    // clang-format on
}

void tst_VornTable::commands()
{
    QFETCH(QString, message);
    QFETCH(int, table);
    QFETCH(QStringList, lines);
    QWidget panel;
    VornTable plot(&panel);
    std::thread([&] { plot.setValue(4.0); }).join(); // from the engine's thread: stored only
    // Throws away what has been logged so far, so the lines compared below come from the message
    // alone.
    LogCapture::take();
    plot.setValue(message);
    QStringList warnings;
    for (const QString &line : LogCapture::take()) {
        if (!line.startsWith(QLatin1String("update"))) // the plot's own debug lines
            warnings << line;
    }
    QCOMPARE(warnings, lines);
    QCOMPARE(plot.tableNumber(), table);
}

// A range of 0.5 is saved with two decimals, becomes the plot's maximum and turns automatic
// ranging off. The old line format has no form for a table plot, so its line is empty.
void tst_VornTable::savedForms()
{
    QWidget panel;
    VornTable plot(&panel);
    plot.setProperty("TNLT_range", 0.5);
    // The property alone does not reach the plot; it is applied here, before the range and the XML
    // are checked.
    plot.applyInternalProperties();
    QVERIFY(plot.getWidgetXmlText().contains(QStringLiteral("<range>0.50</range>")));
    QVERIFY(plot.getWidgetXmlText().contains(QStringLiteral("<r>255</r>")));
    QCOMPARE(plot.getWidgetLine(), QString());
    QCOMPARE(plot.getWidgetType(), QStringLiteral("BSBTableDisplay"));
    QCOMPARE(plot.plot()->rangeMaximum, 0.5);
    QVERIFY(!plot.plot()->autoRange);
    plot.setValue(QStringLiteral("@update")); // no table yet
    QVERIFY(LogCapture::take().contains(QStringLiteral("Message not supported: \"@update\"")));
}

// The widths lie around 16, the sum of the 8 pixel margins left and right. At 16 there is no room
// for a curve, at 17 there is one pixel column.
void tst_VornTable::narrowPlots_data()
{
    QTest::addColumn<int>("width");
    QTest::addRow("0") << 0;
    QTest::addRow("16") << 16;
    QTest::addRow("17") << 17;
}

void tst_VornTable::narrowPlots()
{
    QFETCH(int, width);
    QWidget panel;
    VornTable plot(&panel);
    auto source = std::make_unique<FakeDisplaySource>();
    source->tables[1] = std::vector<double>(512, 0.25);
    plot.setDisplaySource(std::move(source));
    plot.setWidgetGeometry(0, 0, width, 40);
    // The refresh lets the plot notice that its source has a run. Without it the command below
    // would not be drawn at once, as the next test shows for a number.
    plot.refreshWidget();
    plot.setValue(QStringLiteral("@set 1"));
    // The path is empty for 0 and 16, as 16 - 16 = 0 is less than 1, and must have elements for
    // 17.
    QCOMPARE(plot.plot()->path.isEmpty(), width - 16 < 1);
    // The image is not compared; the call makes the plot paint itself even at a width of zero.
    grab(&plot, QStringLiteral("narrow"));
}

void tst_VornTable::numberBeforeTheRunIsDrawnAtTheRefresh()
{
    QWidget panel;
    VornTable plot(&panel);
    auto source = std::make_unique<FakeDisplaySource>();
    source->tables[3] = {0.0, 0.5, 1.0};
    plot.setDisplaySource(std::move(source));
    plot.setWidgetGeometry(0, 0, 216, 116);
    plot.setValue(3.0); // the plot has not seen the run: stored, flagged
    QVERIFY(plot.plot()->path.isEmpty());
    QVERIFY(plot.isValueChanged());
    plot.refreshWidget();
    QVERIFY(!plot.plot()->path.isEmpty());
    QCOMPARE(plot.plot()->tableSize, 3);
}

// Copies the fixture to the temporary folder, then builds lists, engine and panel in the order in
// which they depend on each other. The panel must know the engine before the run starts, since the
// plot gets its tables through it.
void tst_VornTable::start(const QString &fixtureName, int width)
{
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(fixtureName);
    // QFile::copy does not overwrite, so a copy left by an earlier test has to go first.
    QFile::remove(file);
    QVERIFY(QFile::copy(fixture(fixtureName), file));
    m_lists = std::make_unique<ConfigLists>();
    m_engine = std::make_unique<CsoundEngine>(m_lists.get());
    m_panel = std::make_unique<WidgetLayout>();
    m_panel->resize(300, 200);
    m_engine->setWidgetLayout(m_panel.get());
    m_engine->enableWidgets(true);
    m_panel->loadXmlWidgets(panelWith(tableElement(width)));
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

// Follows one plot through a whole run: stopped, running without a table, two tables drawn, a
// table rewritten by a note, and stopped again. The corner pixel tells the state, red when stopped
// and green while running.
void tst_VornTable::realRun()
{
    start(QStringLiteral("tableplot_live.csd"), 216);
    VornTable *plot = tableOf(m_panel.get());
    QVERIFY(plot);
    VornTableWidget *widget = plot->plot();
    tick(*m_panel);
    QImage stopped = grab(plot, QStringLiteral("tableplot-stopped"));
    QCOMPARE(stopped.pixelColor(0, 0), QColor(176, 0, 32));

    CsoundOptions options =
        realTimeOptions(m_lists.get(), m_dir.filePath(QStringLiteral("tableplot_live.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    // play() returning 0 does not yet mean that the performance has begun, so the state is polled.
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->isRunning(), exchangeTimeoutMs);
    plot->refreshWidget(); // a refresh while the run performs
    QVERIFY(widget->running);
    QCOMPARE(grab(plot, QStringLiteral("tableplot-notable")).pixelColor(0, 0), QColor(0, 176, 32));

    plot->setValue(QStringLiteral("@set 1"));
    QCOMPARE(widget->tableSize, 4096);
    QCOMPARE(widget->rangeMaximum, 1.0);
    QCOMPARE(widget->rangeMinimum, 0.0);
    const QPainterPath::Element first = widget->path.elementAt(0);
    QCOMPARE(first.x, 8.0);
    for (int n = 1; n < 4; ++n) {
        // The curve takes every 20th value, from 4096 / 200 in whole numbers, after a first point
        // on the left margin. The indexes are 1, 21 and 41, which puts the points at about x =
        // 8.05, 9.03 and 10.00.
        const int i = 1 + 20 * (n - 1);
        QCOMPARE(widget->path.elementAt(n).x, double(i) * 200 / 4096 + 8);
    }
    const QImage drawn = grab(plot, QStringLiteral("tableplot-table"));
    QCOMPARE(drawn.pixelColor(2, 50), QColor(24, 24, 24));
    bool curveSeen = false;
    // Searches the area inside the margins for a pixel close to the element's colour 255, 193, 3
    // and stops at the first one, so the exact shape of the curve does not matter.
    for (int x = 10; x < 200 && !curveSeen; ++x) {
        for (int y = 8; y < 108 && !curveSeen; ++y) {
            const QColor c = drawn.pixelColor(x, y); // antialiased: near the curve colour
            curveSeen = c.red() > 200 && c.green() > 140 && c.green() < 210 && c.blue() < 60;
        }
    }
    QVERIFY(curveSeen);

    plot->setValue(QStringLiteral("@set 2"));
    QCOMPARE(widget->rangeMaximum, 1.0);
    QCOMPARE(widget->rangeMinimum, -1.0);
    m_engine->queueEvent(QStringLiteral("i 2 0 0.01"));
    // Asked again until the note has written the table: read at the panel's refresh.
    auto updatedMinimum = [&] {
        plot->setValue(QStringLiteral("@update"));
        return widget->rangeMinimum;
    };
    // The macro evaluates its expression on each try, so each poll sends another @update. The
    // minimum falls from -1 to -3 once the note has written the table, while the maximum stays 1.
    QTRY_COMPARE_WITH_TIMEOUT(updatedMinimum(), -3.0, exchangeTimeoutMs);
    QCOMPARE(widget->rangeMaximum, 1.0);

    m_engine->stop(); // stopSignal: stopped, no table
    QVERIFY(!widget->running);
    QCOMPARE(plot->tableNumber(), 0);
    QCOMPARE(grab(plot, QStringLiteral("tableplot-after")).pixelColor(0, 0), QColor(176, 0, 32));
}

// Lets the score end while re-reads are still being requested, then checks that the plot has
// dropped its table and that later refreshes leave it stopped.
void tst_VornTable::runEndingWhileUpdating()
{
    start(QStringLiteral("tableplot_end.csd"), 216);
    VornTable *plot = tableOf(m_panel.get());
    CsoundOptions options =
        realTimeOptions(m_lists.get(), m_dir.filePath(QStringLiteral("tableplot_end.csd")));
    QCOMPARE(m_engine->play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->isRunning(), exchangeTimeoutMs);
    plot->refreshWidget();
    plot->setValue(QStringLiteral("@set 1"));
    // The orchestra asks for a re-read every cycle until its score ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), exchangeTimeoutMs);
    // Polled as well, because the plot may learn of the end a little after the engine has stopped
    // running.
    QTRY_COMPARE_WITH_TIMEOUT(plot->tableNumber(), 0, exchangeTimeoutMs);
    // Refresh ticks after the end find no run to read.
    auto *tick = new ProbeWidget(QStringLiteral("tick"), 0.0, QString(), m_panel.get());
    m_panel->registerWidget(tick);
    // Two waits, so that the plot is checked after more than one refresh without a run.
    QVERIFY(waitForPanelTick(tick));
    QVERIFY(waitForPanelTick(tick));
    QVERIFY(!plot->plot()->running);
}

QTEST_MAIN(tst_VornTable)
#include "tst_vorntable.moc"
