// The graph widget without an engine: commands, values, keys, saved forms, note names and the
// spectrum drawing over a stand-in run.

#include "widgets/vorngraph.h"

#include "displaytesting.h"
#include "widgets/curve.h"

#include <QComboBox>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Finds the range of the points and makes a curve from them. Both bounds start at the first point,
// so a curve that is wholly negative gets a negative maximum; without points both are 0. For {0,
// 0.1, -0.1} the range is -0.1 to 0.1.
std::unique_ptr<Curve> makeCurve(const QString &caption, std::vector<double> points)
{
    double max = points.empty() ? 0.0 : points.front();
    double min = max;
    for (double p : points) {
        max = std::max(max, p);
        min = std::min(min, p);
    }
    return std::make_unique<Curve>(points.data(), points.size(), caption, 3, max, min, max, max,
                                   false, nullptr);
}

// sendEvent() delivers the key before it returns, so the effect can be checked on the next line
// and the event can live on the stack.
void press(QWidget *widget, int key, const QString &text = QString())
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class tst_VornGraph : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void commandsOffTheGuiThreadWait();
    void valuesChoosePages();
    void mton_data();
    void mton();
    void frequencyLines_data();
    void frequencyLines();
    void dbLines();
    void peaks_data();
    void peaks();
    void silentSpectrumIsLow();
    void peakChannelBelongsToItsRun();
    void equalTableIsFramedLikeASignal();
    void keysAndSavedForms();
    void narrowAndUnregistered();

private:
    // A graph of 400 × 200 with the curves given, the shown page index.
    void build(int shown = 0);

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<QWidget> m_panel;
    // Owned by m_panel.
    VornGraph *m_graph = nullptr;
    // Owned by the graph. The pointer is kept so that a test can change the sample rate, the run
    // or the performing state under it.
    FakeDisplaySource *m_source = nullptr;
    // Owned here and handed to the graph as plain pointers, so the curves have to outlive it.
    std::vector<std::unique_ptr<Curve>> m_curves;
};

void tst_VornGraph::init()
{
    m_log = std::make_unique<LogCapture>();
    m_panel = std::make_unique<QWidget>();
    m_graph = new VornGraph(m_panel.get());
    auto source = std::make_unique<FakeDisplaySource>();
    // Taken before the move, since the unique_ptr is empty afterwards.
    m_source = source.get();
    m_graph->setDisplaySource(std::move(source));
    m_graph->setWidgetGeometry(0, 0, 400, 200);
    m_curves.clear();
}

void tst_VornGraph::cleanup()
{
    m_log.reset();
    // The panel and its graph go first and the curves after them, so the graph does not hold
    // pointers to deleted curves.
    m_panel.reset();
    m_curves.clear();
}

void tst_VornGraph::build(int shown)
{
    // A test that has put in its own curves gets only those. Otherwise page 0 is table 3, page 1 a
    // signal, and page 2 a spectrum of 1024 zeros. The captions tell the kinds apart.
    if (m_curves.empty()) {
        m_curves.push_back(makeCurve(QStringLiteral("ftable 3:"), {0, 0.5, 1, 0.5}));
        m_curves.push_back(makeCurve(QStringLiteral("instr 1, signal asig"), {0, 0.1, -0.1}));
        m_curves.push_back(makeCurve(QStringLiteral("instr 1, signal asig, fft (mag)"),
                                     std::vector<double>(1024, 0.0)));
    }
    // Pages are added in the order of m_curves, so a page index is also an index into that vector.
    for (const auto &curve : m_curves)
        m_graph->addCurve(curve.get());
    m_graph->setValue(double(shown));
    m_graph->refreshWidget();
    // Drops what the setup logged, so a test sees only the lines of its own command.
    LogCapture::take();
}

// Each row starts on the page "shown", sends one command and expects exactly these log lines. The
// start page is chosen so that a wrong jump can be told from staying put, where the row allows it.
void tst_VornGraph::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("page"); // the page shown after the next refresh
    const QStringList showPeakSyntax{"@showPeak syntax:",
                                     "   @showPeak false : turn off peak display",
                                     "   @showPeak 0     : turn off peak display",
                                     "   @showPeak true  : turn on peak display",
                                     "   @showPeak 1     : turn on peak display",
                                     "   @showPeak <freq:double> : turn on peak display, set freq",
                                     "   @showPeak <freq:double> <bandwidth:double>",
                                     "      (use freq=0 to only set bandwidth)"};
    // clang-format off
    QTest::addRow("set in range") << "@set 2" << 0 << QStringList() << 2;
    // The pages are 0 to 2. An index past them is ignored without a message.
    QTest::addRow("set out of range") << "@set 3" << 0 << QStringList() << 0;
    // The start is page 1 because a failed number conversion in Qt gives 0; using that 0 without a
    // check would show up as a jump to the first page.
    QTest::addRow("set word") << "@set x" << 1 << QStringList{"@set: value error", "@set syntax: @set <curveindex:int>"} << 1;
    QTest::addRow("set alone") << "@set" << 1 << QStringList{"@set: value error", "@set syntax: @set <curveindex:int>"} << 1;
    // The number is matched with the one in the caption "ftable 3:", not with the page index, so 3
    // leads to page 0.
    QTest::addRow("find table") << "@find table 3" << 2 << QStringList{"@find  QList(\"@find\", \"table\", \"3\")"} << 0;
    // "asig" stands in the captions of pages 1 and 2. The kind decides: fft leads to 2, and audio
    // in the next row to 1.
    QTest::addRow("find fft") << "@find fft asig" << 0 << QStringList{"@find  QList(\"@find\", \"fft\", \"asig\")"} << 2;
    QTest::addRow("find audio") << "@find audio asig" << 0 << QStringList{"@find  QList(\"@find\", \"audio\", \"asig\")"} << 1;
    QTest::addRow("find kind") << "@find foo bar" << 0 << QStringList{"@find  QList(\"@find\", \"foo\", \"bar\")", "@find: graph type should be one of 'table', 'fft' or 'audio', got \"foo\""} << 0;
    QTest::addRow("find table word") << "@find table abc" << 0 << QStringList{"@find  QList(\"@find\", \"table\", \"abc\")", "@find table syntax: @find table <tablenumber:int>"} << 0;
    QTest::addRow("find alone") << "@find fft" << 0 << QStringList{"@find  QList(\"@find\", \"fft\")", "@find: Wrong number of arguments", "syntax: @find <kind:str> <text:str>", "    * text: a text to match against the caption"} << 0;
    QTest::addRow("find missing table") << "@find table 9" << 0 << QStringList{"@find  QList(\"@find\", \"table\", \"9\")", "@find: graph not found"} << 0;
    QTest::addRow("freeze two") << "@freeze 2" << 2 << QStringList{"Syntax: @freeze <status:int> (0 or 1)"} << 2;
    QTest::addRow("freeze signal") << "@freeze 1" << 1 << QStringList() << 1;
    // Without an argument there is no message, unlike a status other than 0 or 1.
    QTest::addRow("freeze alone") << "@freeze" << 2 << QStringList() << 2;
    QTest::addRow("getPeak alone") << "@getPeak" << 0 << QStringList() << 0;
    QTest::addRow("showPeak alone") << "@showPeak" << 0 << showPeakSyntax << 0;
    QTest::addRow("showPeak word") << "@showPeak abc" << 0 << QStringList{"@showPeak: expected a frequency, got \"abc\""} << 0;
    QTest::addRow("unknown") << "@zzz 1" << 0 << QStringList{"Command \"@zzz 1\" not found"} << 0;
    // clang-format on
}

void tst_VornGraph::commands()
{
    QFETCH(QString, command);
    QFETCH(int, shown);
    QFETCH(QStringList, lines);
    QFETCH(int, page);
    build(shown);
    // Makes sure of the start page, or a row that expects no change would prove nothing.
    QCOMPARE(m_graph->selector()->currentIndex(), shown);
    m_graph->setValue(command);
    // Read before the refresh, so the lines are those of the command alone.
    QCOMPARE(LogCapture::take(), lines);
    m_graph->refreshWidget();
    QCOMPARE(m_graph->selector()->currentIndex(), page);
}

void tst_VornGraph::commandsOffTheGuiThreadWait()
{
    build(0);
    std::thread thread([this] {
        // A frequency of 0 sets only the bandwidth, and the next command sets only the frequency.
        // Together they leave -50 and 0.1.
        m_graph->setValue(QStringLiteral("@showPeak 0 0.1"));
        m_graph->setValue(QStringLiteral("@showPeak -50"));
    });
    // After the join both commands have been handed over, so the check that follows cannot pass
    // just because the thread was slow.
    thread.join();
    QVERIFY(!m_graph->peakShown()); // nothing ran on the other thread
    m_graph->runQueuedCommands();   // the panel's tick
    QVERIFY(m_graph->peakShown());
    QCOMPARE(m_graph->peakFrequency(), -50.0);
    QCOMPARE(m_graph->peakBandwidth(), 0.1);
}

void tst_VornGraph::valuesChoosePages()
{
    build(1);
    // From page 1 the value -3 leads to page 0, which holds table 3, and value2 then gives 3, the
    // number in its caption.
    m_graph->setValue(-3.0);
    m_graph->refreshWidget();
    QCOMPARE(m_graph->selector()->currentIndex(), 0);
    QCOMPARE(m_graph->getValue2(), 3.0);
    // No page holds table 7, so the page and the value stay as they were.
    m_graph->setValue2(7.0);
    m_graph->refreshWidget();
    QCOMPARE(m_graph->selector()->currentIndex(), 0);
    QCOMPARE(m_graph->getValue(), 0.0);
    // A signal page: value2 -1 without a flag.
    m_graph->setValue(1.0);
    m_graph->refreshWidget();
    QCOMPARE(m_graph->getValue2(), -1.0);
    QVERIFY(!m_graph->isValue2Changed());
    // No pages: nothing changes.
    m_graph->clearCurves();
    // With the curves gone there is no page 0 either; the command and the direct call both have to
    // cope with that.
    m_graph->setValue(QStringLiteral("@set 0"));
    m_graph->changeCurve(0);
    QCOMPARE(m_graph->pageCount(), 0);
}

void tst_VornGraph::mton_data()
{
    QTest::addColumn<double>("note");
    QTest::addColumn<QString>("name");
    // 69 / 12 is 5 with remainder 9: the octave is 5 - 1 = 4 and the ninth step above C is A.
    QTest::addRow("A4") << 69.0 << "4A";
    // The part after the nearest note is given in hundredths of a semitone: 70.25 is 70 and 25
    // more.
    QTest::addRow("quarter up") << 70.25 << "4Bb+25";
    // 71.9 is nearer to 72, so the name moves up to the C of the next octave with 10 hundredths
    // less.
    QTest::addRow("next class") << 71.9 << "5C-10";
    // Exactly halfway belongs to the lower note and is marked with a bare plus.
    QTest::addRow("half") << 60.5 << "4C+";
    // 0.4 hundredths below 69 rounds to 0, but the minus sign stays.
    QTest::addRow("just under") << 68.996 << "4A-0";
    QTest::addRow("high") << 135.0 << "10D#";
    // The name fits an octave cut toward zero: -1 / 12 gives 0, less 1 is -1. Rounding down would
    // give -2.
    QTest::addRow("negative") << -1.0 << "-1B";
}

void tst_VornGraph::mton()
{
    QFETCH(double, note);
    QFETCH(QString, name);
    // The leading :: is needed, because inside the class the plain name means the test method.
    QCOMPARE(::mton(note), name);
}

void tst_VornGraph::frequencyLines_data()
{
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<int>("lines");
    // Half the rate is 22050, which holds 22 whole thousands; the lines from 1000 to 21000 are
    // expected, and the one at 22000 is not.
    QTest::addRow("44100") << 44100.0 << 21;
    // Half the rate is 1500, which holds one whole thousand, and no line is expected.
    QTest::addRow("3000") << 3000.0 << 0;
    // The number of line items is the limit here: there are 48, and index 0 is not counted.
    QTest::addRow("192000") << 192000.0 << 47;
}

void tst_VornGraph::frequencyLines()
{
    QFETCH(double, sampleRate);
    QFETCH(int, lines);
    // The rate has to be in place before the spectrum is drawn, since the line positions depend on
    // it.
    m_source->values.sampleRate = sampleRate;
    build(2);
    Curve *spectrum = m_curves[2].get();
    m_graph->setCurveData(spectrum);
    const QList<QGraphicsLineItem *> grid = m_graph->gridLinesOf(2);
    // The six level lines come first in the list and the 48 frequency lines after them, hence the
    // 6 + k below.
    QCOMPARE(grid.size(), 6 + 48);
    const double nyquist = sampleRate / 2;
    int visible = 0;
    for (int k = 1; k < 48; ++k) {
        QGraphicsLineItem *line = grid[6 + k];
        if (!line->isVisible())
            continue;
        ++visible;
        QVERIFY(k <= lines);
        // x counts curve points, with 1024 for half the rate: at 44100 the 1000 Hz line stands at
        // 1000 / 22050 * 1024, about 46.4.
        QCOMPARE(line->line().x1(), k * 1000.0 / nyquist * 1024);
    }
    QCOMPARE(visible, lines);
}

void tst_VornGraph::dbLines()
{
    build(2);
    m_graph->setCurveData(m_curves[2].get());
    const QList<QGraphicsLineItem *> grid = m_graph->gridLinesOf(2);
    const QList<QGraphicsTextItem *> labels = m_graph->dbLabelsOf(2);
    // Sixths of 100 cut to whole numbers: 16.67 gives 16 and 66.67 gives 66. y counts downward
    // from 0, so the label is the same number with a minus.
    const QList<int> ys{16, 33, 50, 66, 83};
    for (int i = 1; i < 6; ++i) {
        QCOMPARE(grid[i]->line().y1(), double(ys[i - 1]));
        QCOMPARE(labels[i]->pos().y(), double(ys[i - 1]));
        QCOMPARE(labels[i]->toPlainText(), QStringLiteral("-%1 ").arg(ys[i - 1]));
    }
    QCOMPARE(labels[0]->toPlainText(), QStringLiteral("-0 "));
    QVERIFY(labels[0]->isVisible());
}

void tst_VornGraph::peaks_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<int>("peak");
    QTest::addColumn<double>("frequency");
    // Width of one point in Hz: 22050 / 16 = 1378.125.
    const double bin = 22050.0 / 16;
    std::vector<double> equal(16, 0.0);
    // Of two equal maxima the lower index wins, although 6 is nearer to the requested 11025 Hz,
    // which is index 8.
    equal[4] = equal[6] = 1.0;
    std::vector<double> first(16, 0.0);
    first[1] = 1.0;
    std::vector<double> last(16, 0.0);
    // Next to the last index; together with the row for index 1 it checks peaks close to the ends
    // of the data.
    last[14] = 1.0;
    std::vector<double> weighted(16, 0.0);
    weighted[1] = 0.5;
    weighted[2] = 1.0;
    weighted[3] = 0.5;
    // The peak and its two neighbours are averaged with their squared values as weights: 0.25, 1
    // and 0.25, which sum to 1.5. The data is symmetric, so the result is 2 * bin, or 2756.25 Hz.
    const double weightedFrequency = (1 * bin * 0.25 + 2 * bin * 1.0 + 3 * bin * 0.25) / 1.5;
    QTest::addRow("equal maxima") << equal << 4 << 4 * bin;
    QTest::addRow("index 1") << first << 1 << bin;
    QTest::addRow("index n-2") << last << 14 << 14 * bin;
    QTest::addRow("index 2") << weighted << 2 << weightedFrequency;
}

void tst_VornGraph::peaks()
{
    QFETCH(std::vector<double>, values);
    QFETCH(int, peak);
    QFETCH(double, frequency);
    // Put in before build(), which then leaves out its own curves, so the spectrum is page 0.
    m_curves.push_back(makeCurve(QStringLiteral("fft x"), values));
    build(0);
    Curve *spectrum = m_curves[0].get();
    QCOMPARE(int(m_graph->spectrumGetPeak(spectrum, 11025.0, 22050.0)), peak);
    m_graph->setValue(QStringLiteral("@showPeak 11025 2"));
    m_graph->setCurveData(spectrum);
    const QString text = m_graph->peakText(0);
    // The text shows the frequency rounded to whole Hz, so 14 * 1378.125 = 19293.75 reads 19294.
    // What follows the bracket is not compared.
    QVERIFY2(text.startsWith(QStringLiteral("%1 Hz (").arg(int(frequency + 0.5))),
             qPrintable(text));
}

void tst_VornGraph::silentSpectrumIsLow()
{
    build(2);
    // Here 1 is the switch that turns the peak display on, not a frequency of 1 Hz.
    m_graph->setValue(QStringLiteral("@showPeak 1"));
    m_graph->setCurveData(m_curves[2].get());
    QCOMPARE(m_graph->peakText(2), QStringLiteral("0 Hz (LOW)"));
    const QPolygonF outline = m_graph->outlineOf(2)->polygon();
    // One point for each value and two more that close the outline.
    QCOMPARE(outline.size(), 1024 + 2);
    // The logarithm of zero has no finite value, so silence has to be held at 100, the bottom of
    // the scale.
    for (const QPointF &point : outline)
        QCOMPARE(point.y(), 100.0); // the floor
}

void tst_VornGraph::peakChannelBelongsToItsRun()
{
    std::vector<double> values(64, 0.0);
    // With 64 points over 22050 Hz one point is about 344.5 Hz wide, so this peak lies near 3445
    // Hz, one point below the 3790 Hz asked for later.
    values[10] = 1.0;
    m_curves.push_back(makeCurve(QStringLiteral("fft x"), values));
    build(0);
    m_graph->setValue(QStringLiteral("@getPeak pk"));
    // The fallback of -1 tells a missing channel from one that exists and holds 0.
    QCOMPARE(m_source->channels.value("pk", -1.0), 0.0); // asked for: the channel exists
    m_graph->setValue(QStringLiteral("@showPeak 3790 1"));
    m_graph->setCurveData(m_curves[0].get());
    QVERIFY(m_source->channels.value("pk") > 0);
    // The next run: the arming ended with the run that received "@getPeak".
    m_source->channels.clear();
    m_source->values.run = 2;
    // Drawn twice: the first update is the one that meets the new run, and the second shows that
    // the channel stays unused afterwards.
    m_graph->setCurveData(m_curves[0].get());
    m_graph->setCurveData(m_curves[0].get());
    QVERIFY(m_source->channels.isEmpty());
    // Without a run only the name is stored.
    m_source->performing = false;
    m_graph->setValue(QStringLiteral("@getPeak other"));
    QCOMPARE(m_graph->peakChannelName(), QStringLiteral("other"));
    m_graph->setCurveData(m_curves[0].get()); // a spectrum update after the run
    QVERIFY(m_source->channels.isEmpty());
}

void tst_VornGraph::equalTableIsFramedLikeASignal()
{
    m_curves.push_back(makeCurve(QStringLiteral("ftable 5:"), {0.5, 0.5, 0.5, 0.5}));
    build(0);
    // All points are 0.5, so the range has no height to scale by. The view takes -1 to 1 instead,
    // with one unit of width for each of the four points.
    QCOMPARE(m_graph->getView(0)->sceneRect(), QRectF(0, -1, 4, 2));
}

void tst_VornGraph::keysAndSavedForms()
{
    build(0);
    // One step down from 1.5 gives 1.0, and the second press has to stay there, because 1.0 is the
    // lower limit.
    m_graph->setProperty("TNLT_zoomx", 1.5);
    press(m_graph, Qt::Key_Minus, QStringLiteral("-"));
    QCOMPARE(m_graph->property("TNLT_zoomx").toDouble(), 1.0);
    press(m_graph, Qt::Key_Minus, QStringLiteral("-"));
    QCOMPARE(m_graph->property("TNLT_zoomx").toDouble(), 1.0);
    press(m_graph, Qt::Key_C, QStringLiteral("c"));
    // The setting is stored as text and not as a bool; the comparison with a string variant pins
    // that, and the XML takes the same word.
    QCOMPARE(m_graph->property("TNLT_showTableInfo"), QVariant(QStringLiteral("false")));
    QVERIFY(m_graph->getWidgetXmlText().contains(
        QStringLiteral("<showTableInfo>false</showTableInfo>")));

    m_graph->setProperty("TNLT_width", 200);
    m_graph->setProperty("TNLT_height", 100);
    m_graph->setProperty("TNLT_zoomx", 2.0);
    m_graph->setValue(1.0);
    m_graph->refreshWidget();
    m_graph->setProperty("TNLT_objectName", QStringLiteral("g1"));
    // Puts the new size and name into effect before the line is read.
    m_graph->applyInternalProperties();
    // The page value and the horizontal zoom are written with six decimals, between the word
    // "table" and the object name.
    QCOMPARE(m_graph->getWidgetLine(),
             QStringLiteral("ioGraph {0, 0} {200, 100} table 1.000000 2.000000 g1"));
}

void tst_VornGraph::narrowAndUnregistered()
{
    // Unregistered: no source, no run record; the drawing falls back to 44100 Hz.
    QWidget panel;
    auto *graph = new VornGraph(&panel);
    QCOMPARE(graph->getSr(44100.0), 44100.0);
    // Declared after the panel and so destroyed before it. The clearCurves() at the end of each
    // round makes sure that the graph no longer refers to them by then.
    std::vector<std::unique_ptr<Curve>> curves;
    curves.push_back(makeCurve(QStringLiteral("ftable 1:"), {0, 1, 2}));
    curves.push_back(makeCurve(QStringLiteral("fft a"), std::vector<double>(32, 0.25)));
    // A curve without points, to take the drawing through its empty case.
    curves.push_back(makeCurve(QStringLiteral("signal a"), {}));
    // A width of 0 and a very narrow one. The loop compares nothing: it passes if each page can be
    // drawn at these sizes.
    for (int width : {0, 16}) {
        graph->setWidgetGeometry(0, 0, width, 100);
        for (const auto &curve : curves)
            graph->addCurve(curve.get());
        for (int page = 0; page < 3; ++page) {
            graph->setValue(double(page));
            graph->refreshWidget();
            // Sent on each page, the table and the signal included, so the peak display also meets
            // curves that are not spectra.
            graph->setValue(QStringLiteral("@showPeak 1"));
            graph->setCurveData(curves[std::size_t(page)].get());
        }
        graph->clearCurves();
    }
}

QTEST_MAIN(tst_VornGraph)
#include "tst_vorngraph.moc"
