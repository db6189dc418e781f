// The graph widget played by a real Csound run (null audio module): function tables, a
// signal and a spectrum become pages in their order; commands from the orchestra drive the
// peak readout and its channel; a second run rebuilds the pages.

#include "tests/engine/enginetesting.h"
#include "widgets/vorngraph.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "panel/widgetlayout.h"

#include <QComboBox>
#include <QDir>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

QString graphElement()
{
    return QStringLiteral("<bsbObject type=\"BSBGraph\" version=\"2\"><objectName>graph"
                          "</objectName><x>0</x><y>0</y><width>400</width><height>200</height>"
                          "<objectName2>gtable</objectName2><value>0</value></bsbObject>"
                          "<bsbObject type=\"BSBDisplay\" version=\"2\"><objectName>pkecho"
                          "</objectName><x>0</x><y>210</y><width>80</width><height>20</height>"
                          "</bsbObject>");
}

VornGraph *graphOf(WidgetLayout *panel)
{
    for (VornWidget *widget : panel->getWidgets()) {
        if (auto *graph = qobject_cast<VornGraph *>(widget))
            return graph;
    }
    return nullptr;
}

QStringList captions(VornGraph *graph)
{
    QStringList list;
    for (int i = 0; i < graph->selector()->count(); ++i)
        list << graph->selector()->itemText(i);
    return list;
}

} // namespace

class tst_VornGraphLive : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pagesCommandsAndPeak();
    void sineTableFillsThePlot();

private:
    void play(const QString &name = QStringLiteral("displays_live.csd"));

    QTemporaryDir m_dir;
    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<ConsoleWidget> m_console;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<WidgetLayout> m_panel;
};

void tst_VornGraphLive::init()
{
    QVERIFY(m_dir.isValid());
    for (const QString &name :
         {QStringLiteral("displays_live.csd"), QStringLiteral("graph_sine.csd")}) {
        QFile::remove(m_dir.filePath(name));
        QVERIFY(QFile::copy(fixture(name), m_dir.filePath(name)));
    }
    m_lists = std::make_unique<ConfigLists>();
    m_console = std::make_unique<ConsoleWidget>();
    m_engine = std::make_unique<CsoundEngine>(m_lists.get());
    m_panel = std::make_unique<WidgetLayout>();
    m_panel->resize(500, 300);
    m_engine->registerConsole(m_console.get());
    m_engine->setWidgetLayout(m_panel.get());
    m_engine->enableWidgets(true);
}

void tst_VornGraphLive::cleanup()
{
    m_engine->stop();
    m_engine.reset();
    m_panel.reset();
    m_console.reset();
}

void tst_VornGraphLive::play(const QString &name)
{
    CsoundOptions options = realTimeOptions(m_lists.get(), m_dir.filePath(name));
    m_panel->clearGraphs(); // as the document does before every run
    m_panel->flush();
    QCOMPARE(m_engine->play(&options), 0);
}

void tst_VornGraphLive::pagesCommandsAndPeak()
{
    m_panel->loadXmlWidgets(panelWith(graphElement()));
    VornGraph *graph = graphOf(m_panel.get());
    QVERIFY(graph);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));

    QSignalSpy stops(m_engine.get(), &CsoundEngine::stopSignal);
    play();
    QTRY_COMPARE_WITH_TIMEOUT(graph->pageCount(), 4, exchangeTimeoutMs);
    const QStringList pages = captions(graph);
    qInfo() << "pages:" << pages;
    QVERIFY(pages[0].contains(QLatin1String("ftable 1")));
    QVERIFY(pages[1].contains(QLatin1String("ftable 2")));
    QVERIFY(pages[2].contains(QLatin1String("signal")));
    QVERIFY(!pages[2].contains(QLatin1String("fft")));
    QVERIFY(pages[3].contains(QLatin1String("fft")));
    QCOMPARE(graph->getTableNumForIndex(0), 1);

    // A negative value names a table.
    graph->setValue(-2.0);
    QTRY_COMPARE_WITH_TIMEOUT(graph->selector()->currentIndex(), 1, exchangeTimeoutMs);
    QCOMPARE(graph->getValue2(), 2.0);

    // Finding pages by table number and by caption text.
    const QString signalWord = pages[2].split(QLatin1Char(' ')).last();
    graph->setValue(QStringLiteral("@find table 1"));
    QTRY_COMPARE_WITH_TIMEOUT(graph->selector()->currentIndex(), 0, exchangeTimeoutMs);
    graph->setValue(QStringLiteral("@find audio ") + signalWord);
    QTRY_COMPARE_WITH_TIMEOUT(graph->selector()->currentIndex(), 2, exchangeTimeoutMs);
    graph->setValue(QStringLiteral("@find fft ") + signalWord);
    QTRY_COMPARE_WITH_TIMEOUT(graph->selector()->currentIndex(), 3, exchangeTimeoutMs);

    // The orchestra switched the peak readout on at 1000 Hz and armed the channel "pk".
    QTRY_VERIFY_WITH_TIMEOUT(graph->peakShown(), exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(graph->peakChannelName(), QStringLiteral("pk"), exchangeTimeoutMs);
    // The readout settles on the sine's bin, named as its note.
    static const QRegularExpression labelPattern(QStringLiteral("^(\\d+) Hz \\((.+)\\)$"));
    const double bin = 22050.0 / 512.0; // nyquist over the spectrum's points
    auto peakLabelIsRight = [&] {
        const QRegularExpressionMatch label = labelPattern.match(graph->peakText(3));
        if (!label.hasMatch())
            return false;
        const double frequency = label.captured(1).toDouble();
        const double note = 12.0 * std::log2(frequency / 440.0) + 69.0;
        const QStringList names{mton(note - 0.01), mton(note), mton(note + 0.01)};
        return std::abs(frequency - 1000.0) <= bin && names.contains(label.captured(2));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(peakLabelIsRight(), qPrintable(graph->peakText(3)),
                              exchangeTimeoutMs);

    // A look at the spectrum page: black, with its grid, outline and peak label.
    const QImage look = graph->grab().toImage();
    const QString folder = qEnvironmentVariable("TONELITH_GRABS");
    if (!folder.isEmpty())
        look.save(QDir(folder).filePath(QStringLiteral("graph-spectrum.png")));
    QCOMPARE(look.size(), QSize(400, 200));

    // The orchestra reads the peak back from "pk", and ends the run once it is right.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::abs(m_panel->getValueForChannel(QStringLiteral("pkecho")) - 1000.0) <= bin,
        exchangeTimeoutMs);

    // The run ends by itself; a second one rebuilds the pages and shows the same page.
    // (isRunning() answers false while its lock is busy, so the end is the stop signal.)
    QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, exchangeTimeoutMs);
    play();
    QTRY_COMPARE_WITH_TIMEOUT(graph->pageCount(), 4, exchangeTimeoutMs);
    QCOMPARE(graph->selector()->currentIndex(), 3);
    QVERIFY(!graph->peakShown() || graph->peakChannelName() == QStringLiteral("pk"));
}

namespace {

/// The box around the pixels of the grab that differ from its background (the top-left
/// pixel), and the size of the area it was looked for in.
QRect drawnBox(const QImage &image)
{
    const QRgb background = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// A sine table during a run: the label gives its real maximum and minimum, the curve spans
// the plot, and a reload of the panel draws it again.
void tst_VornGraphLive::sineTableFillsThePlot()
{
    const QString panelText = panelWith(QStringLiteral(
        "<bsbObject type=\"BSBGraph\" version=\"2\"><objectName>graph</objectName><x>0</x>"
        "<y>0</y><width>400</width><height>200</height><value>0</value>"
        "<showTableInfo>true</showTableInfo></bsbObject>"));
    m_panel->loadXmlWidgets(panelText);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    play(QStringLiteral("graph_sine.csd"));
    const QString folder = qEnvironmentVariable("TONELITH_GRABS");
    for (const char *step : {"run", "reload"}) {
        VornGraph *graph = graphOf(m_panel.get());
        QVERIFY(graph);
        QTRY_COMPARE_WITH_TIMEOUT(graph->pageCount(), 1, exchangeTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            graph->tableInfoLabel()->text().endsWith(QLatin1String("(1.000, -1.000)")),
            exchangeTimeoutMs);
        QCOMPARE(graph->tableInfoLabel()->text(), QStringLiteral("1024 pts (1.000, -1.000)"));
        QGraphicsView *view = graph->getView(0);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), exchangeTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(view->viewport()->width() >= 0.9 * graph->width(),
                                 exchangeTimeoutMs); // laid out
        const QImage plot = view->viewport()->grab().toImage();
        if (!folder.isEmpty())
            plot.save(QDir(folder).filePath(QStringLiteral("graph-sine-%1.png").arg(step)));
        const QRect box = drawnBox(plot);
        QVERIFY2(box.width() >= 0.9 * plot.width() && box.height() >= 0.8 * plot.height(),
                 qPrintable(QStringLiteral("%1: curve in %2x%3 of %4x%5")
                                .arg(QLatin1String(step))
                                .arg(box.width())
                                .arg(box.height())
                                .arg(plot.width())
                                .arg(plot.height())));
        m_panel->loadXmlWidgets(panelText); // as an undo does: the panel made again
    }
}

QTEST_MAIN(tst_VornGraphLive)
#include "tst_vorngraphlive.moc"
