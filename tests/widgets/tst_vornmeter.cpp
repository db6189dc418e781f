/*
 * Tests a meter that shows two values, horizontal and vertical, as a bar, a line, a crosshair or a
 * point. Values set by setValue and setValue2 are stored and flagged, and refreshWidget then draws
 * them; the tests read the result from the graphics items of the inner MeterWidget. Mouse and MIDI
 * input goes the other way and is caught by a spy as pairs of channel and value. For bars and
 * lines the shape decides which value counts: the first if the meter is wider than high, otherwise
 * the second. The remaining tests compare the exported texts and check that the properties dialog
 * keeps what it was not asked to change.
 */
#include "widgets/vornmeter.h"

#include "widgets/meterwidget.h"
#include "widgets/selectcolorbutton.h"

#include "controlstesting.h"
#include "tests/testing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace controlstesting;

namespace {

// Used as an input value only. NaN is not equal even to itself, so the tests look for finite
// geometry instead of comparing with it.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Gives the smallest set of properties the drawing tests need. Ranges and channels are left at
// their defaults, so the values run from 0 to 1 on both axes.
QVariantMap meterAt(int x, int y, int w, int h, const QString &type)
{
    return {{"x", x}, {"y", y}, {"width", w}, {"height", h}, {"type", type}};
}

// The place of a named item of the view: a rectangle, or the line's ends as a rectangle.
QRectF itemGeometry(MeterWidget *view, const QString &item)
{
    // The item names come from the data rows; a name other than "block", "point" and "vline" is
    // taken as the horizontal line.
    if (item == QLatin1String("block"))
        return view->blockItem()->rect();
    if (item == QLatin1String("point"))
        return view->pointItem()->rect();
    const QLineF line =
        item == QLatin1String("vline") ? view->vlineItem()->line() : view->hlineItem()->line();
    // A vertical line from (30, 0) to (30, 20) becomes a rectangle at (30, 0) of width 0 and
    // height 20, so lines and blocks can share one column of expected values.
    return QRectF(line.p1(), line.p2());
}

// Checks all four numbers, since a single NaN or infinite part is enough to spoil the place of an
// item.
bool finite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
           && std::isfinite(r.height());
}

// In a Qt mouse event, button is the one that caused the event and buttons are those held down
// afterwards. A move therefore has no button, and a release no longer lists the one let go.
void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and its effects can be checked on the next line.
    QApplication::sendEvent(target, &event);
}

} // namespace

// Each test, and each data row, gets a new panel from init. Most meters are built by make;
// defaults builds its own to see the state before any property is applied.
class tst_VornMeter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void drawing_data();
    void drawing();
    void lineFollowsItsShape();
    void samePairDrawsOnce();
    void unknownTypeKeepsTheOldOne();
    void degenerateRangesDrawNoNaN_data();
    void degenerateRangesDrawNoNaN();
    void mouse_data();
    void mouse();
    void otherButtonsSendNothing();
    void midi_data();
    void midi();
    void csoundValuesAreOnlyDrawn();
    void legacyLine();
    void colourTokens();
    void fadeSpeedForms();
    void cabbageLine_data();
    void cabbageLine();
    void noCabbageLineForBars();
    void qmlItem_data();
    void qmlItem();
    void qmlChannelIsEscaped();
    void noQmlItemButFill();
    void xmlElement();
    void xmlWritesCurrentValues();
    void dialogDisabledRows();
    void dialogKeepsValuesAndSettings();
    void dialogKeepsStoredBackgroundColour();
    void dialogTypeEnablesPointSize();

private:
    // Builds a meter on the current panel with the given properties; properties left out keep the
    // defaults listed in the XML test.
    VornMeter *make(const QVariantMap &properties)
    {
        return makeWidget<VornMeter>(m_panel.get(), properties);
    }
    // The panel handed to each meter; cleanup destroys it after each test or row.
    std::unique_ptr<QWidget> m_panel;
};

void tst_VornMeter::init()
{
    m_panel = std::make_unique<QWidget>();
    // The size matters to the defaults test, which expects a new meter to cover the whole panel.
    m_panel->resize(400, 400);
}

void tst_VornMeter::cleanup()
{
    m_panel.reset();
}

void tst_VornMeter::defaults()
{
    // A local meter is destroyed at the end of the function, before cleanup. It leaves its parent
    // then, so the panel does not delete it a second time.
    VornMeter meter(m_panel.get());
    QCOMPARE(meter.geometry(), QRect(0, 0, 400, 400)); // the panel's size until applied
    QCOMPARE(meter.getWidgetType(), QStringLiteral("BSBController"));
    QVERIFY(meter.acceptsMidi());
    QCOMPARE(meter.property("TNLT_type").toString(), QStringLiteral("fill"));
    QCOMPARE(meter.property("TNLT_color").value<QColor>(), QColor(0, 255, 0));
    QCOMPARE(meter.property("TNLT_bgcolor").value<QColor>(), QColor(30, 30, 30));
    QCOMPARE(meter.property("TNLT_borderColor").toString(), QStringLiteral("#00FF00"));
    QCOMPARE(meter.getCsladspaLine(), QString());
    // A new meter has no property for its value until one is set.
    QVERIFY(!meter.property("TNLT_xValue").isValid());
}

// Each row gives a size, both values and the expected place of one item. Screen y grows downwards,
// so in the first row a value of 0.25 in a height of 100 fills 25 from the bottom and the block
// starts at 75.
void tst_VornMeter::drawing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QRectF>("expected");
    // clang-format off
    QTest::addRow("tall fill follows y")   << "fill" << QSize(20, 100) << 0.9 << 0.25
                                           << "block" << QRectF(0, 75, 20, 25);
    // Wider than high, so only x counts: 0.25 of 100 gives a width of 25, and the y of 0.9 has no
    // effect.
    QTest::addRow("wide fill follows x")   << "fill" << QSize(100, 20) << 0.25 << 0.9
                                           << "block" << QRectF(0, 0, 25, 20);
    // The complement of fill: the block starts at 25 and keeps the full width of 100, so it runs
    // on to 125, past the right edge of the view.
    QTest::addRow("wide llif right part")  << "llif" << QSize(100, 20) << 0.25 << 0.0
                                           << "block" << QRectF(25, 0, 100, 20);
    // Here the block covers the part above the value, from 0 down to 100 - 25 = 75.
    QTest::addRow("tall llif top part")    << "llif" << QSize(20, 100) << 0.0 << 0.25
                                           << "block" << QRectF(0, 0, 20, 75);
    QTest::addRow("wide line")             << "line" << QSize(100, 20) << 0.3 << 0.0
                                           << "vline" << QRectF(30, 0, 0, 20);
    // The line lies at (1 - 0.3) * 100 = 70 from the top.
    QTest::addRow("tall line")             << "line" << QSize(20, 100) << 0.0 << 0.3
                                           << "hline" << QRectF(0, 70, 20, 0);
    QTest::addRow("crosshair vertical")    << "crosshair" << QSize(100, 100) << 0.2 << 0.7
                                           << "vline" << QRectF(20, 0, 0, 100);
    QTest::addRow("crosshair horizontal")  << "crosshair" << QSize(100, 100) << 0.2 << 0.7
                                           << "hline" << QRectF(0, 30, 100, 0);
    // The values put the centre at (20, 30). Half of the size 10 is taken off on each axis, which
    // gives the corner (15, 25).
    QTest::addRow("point of size 10")      << "point" << QSize(100, 100) << 0.2 << 0.7
                                           << "point" << QRectF(15, 25, 10, 10);
    // A value under the minimum is drawn as the minimum, so the width is 0 and not negative.
    QTest::addRow("below the minimum: 0")  << "fill" << QSize(100, 20) << -5.0 << 0.0
                                           << "block" << QRectF(0, 0, 0, 20);
    // There is no cut at the upper end: 5 times the width of 100 gives 500, which simply reaches
    // beyond the view.
    QTest::addRow("far above: beyond")     << "fill" << QSize(100, 20) << 5.0 << 0.0
                                           << "block" << QRectF(0, 0, 500, 20);
    // clang-format on
}

// Sets both values, refreshes once and compares one item. The point size of 10 is given in every
// row, and the expected point geometry depends on it.
void tst_VornMeter::drawing()
{
    QFETCH(QString, type);
    QFETCH(QSize, size);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, item);
    QFETCH(QRectF, expected);
    QVariantMap properties = meterAt(0, 0, size.width(), size.height(), type);
    properties.insert("pointsize", 10);
    VornMeter *meter = make(properties);
    meter->setValue(x); // as Csound writes them, then the refresh tick
    meter->setValue2(y);
    meter->refreshWidget();
    QCOMPARE(itemGeometry(meter->view(), item), expected);
    // The refresh must take both flags down; otherwise values already drawn would still count as
    // new.
    QVERIFY(!meter->isValueChanged());
    QVERIFY(!meter->isValue2Changed());
}

// A wide meter shows its value with the vertical line and a tall one with the horizontal line. A
// change of geometry has to swap them at once, without waiting for a refresh.
void tst_VornMeter::lineFollowsItsShape()
{
    VornMeter *meter = make(meterAt(0, 0, 100, 20, "line"));
    QVERIFY(meter->view()->vlineItem()->isVisible());
    QVERIFY(!meter->view()->hlineItem()->isVisible());
    meter->setWidgetGeometry(0, 0, 20, 100);
    QVERIFY(!meter->view()->vlineItem()->isVisible());
    QVERIFY(meter->view()->hlineItem()->isVisible());
    QCOMPARE(meter->getWidgetType(), QStringLiteral("BSBController"));
}

// Shows that an unchanged pair of values is not drawn again. The block is moved by hand, so any
// drawing would put it back to 50 by 20. The second value does not affect the block of a wide
// fill, yet changing it brings a new drawing, because the pair is compared as a whole.
void tst_VornMeter::samePairDrawsOnce()
{
    VornMeter *meter = make(meterAt(0, 0, 100, 20, "fill"));
    meter->setValue(0.5);
    meter->refreshWidget();
    QCOMPARE(meter->view()->blockItem()->rect(), QRectF(0, 0, 50, 20));
    meter->view()->blockItem()->setRect(1, 2, 3, 4); // a marker the next drawing would move
    meter->setValue(0.5);
    meter->refreshWidget();
    QCOMPARE(meter->view()->blockItem()->rect(), QRectF(1, 2, 3, 4));
    meter->setValue2(0.1); // the other value changes: drawn again
    meter->refreshWidget();
    QCOMPARE(meter->view()->blockItem()->rect(), QRectF(0, 0, 50, 20));
}

// A type the view does not know leaves the view as it was, here a point, while the property keeps
// the given word. The XML and the legacy line therefore write "bar" although a point is drawn.
void tst_VornMeter::unknownTypeKeepsTheOldOne()
{
    VornMeter *meter = make(meterAt(0, 0, 100, 100, "point"));
    meter->setProperty("TNLT_type", QStringLiteral("bar"));
    meter->applyInternalProperties();
    // 4 is the type code of the point.
    QCOMPARE(meter->view()->getTypeCode(), 4);
    QVERIFY(meter->view()->pointItem()->isVisible());
    QVERIFY(meter->getWidgetXmlText().contains(QStringLiteral("<type>bar</type>")));
    QVERIFY(meter->getWidgetLine().contains(QStringLiteral(" bar 1 1 mouse")));
}

// Makes three rows for each type. With equal ends a plain (value - min) / (max - min) would be 0 /
// 0 for x, which is NaN, and -1.5 / 0 for y, which is infinite. The huge value of 1e308 times a
// width of 60 is more than a double can hold.
void tst_VornMeter::degenerateRangesDrawNoNaN_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("equalEnds");
    const char *types[] = {"fill", "llif", "line", "crosshair", "point"};
    for (const char *type : types) {
        QTest::addRow("%s, equal ends", type) << type << 0.5 << true;
        QTest::addRow("%s, NaN", type) << type << NaN << false;
        QTest::addRow("%s, huge", type) << type << 1e308 << false;
    }
}

// The point of the test is that no such number reaches the graphics items; where exactly they end
// up is left open.
void tst_VornMeter::degenerateRangesDrawNoNaN()
{
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(bool, equalEnds);
    QVariantMap properties = meterAt(0, 0, 60, 60, type);
    if (equalEnds) {
        properties.insert("xMin", 0.5);
        properties.insert("xMax", 0.5);
        properties.insert("yMin", 2.0);
        properties.insert("yMax", 2.0);
    }
    VornMeter *meter = make(properties);
    meter->setValue(value);
    meter->setValue2(value);
    meter->refreshWidget();
    // All four items are checked for each type, including those the type does not show.
    for (const char *item : {"block", "point", "vline", "hline"})
        QVERIFY2(finite(itemGeometry(meter->view(), QLatin1String(item))), item);
    meter->view()->setPointSize(4); // places the point from the stored values
    QVERIFY(finite(meter->view()->pointItem()->rect()));
}

// The expected lists hold what press and drag send, in order. On a 100 by 100 crosshair a press at
// (50, 25) gives x = 50 / 100 = 0.5 and y = 1 - 25 / 100 = 0.75, sent as two messages with x
// first. The drag to (150, -10) lies outside and is cut to 1 on both axes.
void tst_VornMeter::mouse_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QList<ChannelValue>>("expected");
    using L = QList<ChannelValue>;
    // clang-format off
    QTest::addRow("crosshair press and drag beyond") << "crosshair" << QSize(100, 100)
        << QPoint(50, 25) << QPoint(150, -10)
        << L{{"cx", 0.5}, {"cy", 0.75}, {"cx", 1.0}, {"cy", 1.0}};
    // Positions past the left and lower edges are cut to 0. The drag sends both values again
    // although they have not changed.
    QTest::addRow("point drag below the minimums")   << "point" << QSize(100, 100)
        << QPoint(0, 100) << QPoint(-20, 130)
        << L{{"cx", 0.0}, {"cy", 0.0}, {"cx", 0.0}, {"cy", 0.0}};
    // A wide fill sends only on the first channel: 40 / 100 = 0.4, then 60 / 100 = 0.6.
    QTest::addRow("wide fill: first value only")     << "fill" << QSize(100, 20)
        << QPoint(40, 10) << QPoint(60, 10) << L{{"cx", 0.4}, {"cx", 0.6}};
    // A tall fill sends only on the second channel, counted from the bottom: 1 - 40 / 100 = 0.6,
    // then 1 - 90 / 100 = 0.1.
    QTest::addRow("tall fill: second value only")    << "fill" << QSize(20, 100)
        << QPoint(10, 40) << QPoint(10, 90) << L{{"cy", 0.6}, {"cy", 0.1}};
    // The top edge at y = 0 is the maximum, and the middle gives 0.5.
    QTest::addRow("tall line: second value only")    << "line" << QSize(20, 100)
        << QPoint(10, 0) << QPoint(10, 50) << L{{"cy", 1.0}, {"cy", 0.5}};
    // clang-format on
}

void tst_VornMeter::mouse()
{
    QFETCH(QString, type);
    QFETCH(QSize, size);
    QFETCH(QPoint, press);
    QFETCH(QPoint, drag);
    QFETCH(QList<ChannelValue>, expected);
    QVariantMap properties = meterAt(0, 0, size.width(), size.height(), type);
    properties.insert("objectName", "cx");
    properties.insert("objectName2", "cy");
    VornMeter *meter = make(properties);
    m_panel->show();
    const auto spy = watchValues(meter);
    // A scroll area receives its mouse events through its viewport, so they are sent there and not
    // to the view.
    QWidget *surface = meter->view()->viewport();
    sendMouse(surface, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(surface, QEvent::MouseMove, drag, Qt::NoButton, Qt::LeftButton);
    // The release must send nothing, as the expected lists have entries for press and drag only.
    sendMouse(surface, QEvent::MouseButtonRelease, drag, Qt::LeftButton, Qt::NoButton);
    // The sizes are compared first, so the loop can index both lists without running past an end.
    QCOMPARE(spy->size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(sent(*spy, i).first, expected[i].first);
        // qFuzzyCompare is of no use when one side is 0, and some rows expect exactly that. Adding
        // 1 to both sides keeps the comparison meaningful.
        QVERIFY2(qFuzzyCompare(1.0 + sent(*spy, i).second, 1.0 + expected[i].second),
                 qPrintable(QString::number(sent(*spy, i).second)));
    }
    // The sent values are stored and flagged for the next refresh, which draws them.
    QVERIFY(meter->isValueChanged() || meter->isValue2Changed());
    // The channel of the last message tells which of the two stored values has to match it.
    const ChannelValue last = sent(*spy, spy->size() - 1);
    QCOMPARE(last.first == "cx" ? meter->getValue() : meter->getValue2(), last.second);
}

// Only the left button sets values. A press and a drag with the right button and a move with no
// button held must all pass without a message.
void tst_VornMeter::otherButtonsSendNothing()
{
    VornMeter *meter = make(meterAt(0, 0, 100, 100, "crosshair"));
    m_panel->show();
    const auto spy = watchValues(meter);
    QWidget *surface = meter->view()->viewport();
    sendMouse(surface, QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
    sendMouse(surface, QEvent::MouseMove, QPoint(60, 60), Qt::NoButton, Qt::RightButton);
    sendMouse(surface, QEvent::MouseMove, QPoint(70, 70), Qt::NoButton, Qt::NoButton);
    QCOMPARE(spy->size(), 0);
}

// The ends of the MIDI range map to the ends of the value range: 0 gives 0 and 127 gives 10, the
// maximum set in the test.
void tst_VornMeter::midi_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("midi");
    QTest::addColumn<ChannelValue>("expected");
    // clang-format off
    QTest::addRow("tall: second value, top")  << QSize(20, 100) << 127 << ChannelValue{"cy", 10.0};
    QTest::addRow("tall: bottom")             << QSize(20, 100) << 0   << ChannelValue{"cy", 0.0};
    // With equal sides the meter is not wider than high, so MIDI drives the second value.
    QTest::addRow("square counts as tall")    << QSize(50, 50)  << 127 << ChannelValue{"cy", 10.0};
    QTest::addRow("wide: first value")        << QSize(100, 20) << 127 << ChannelValue{"cx", 10.0};
    // clang-format on
}

// One controller value moves one of the two values, chosen by shape, and sends exactly one
// message. The value is also stored and flagged, so the next refresh draws it.
void tst_VornMeter::midi()
{
    QFETCH(QSize, size);
    QFETCH(int, midi);
    QFETCH(ChannelValue, expected);
    VornMeter *meter = make({{"width", size.width()},
                             {"height", size.height()},
                             {"objectName", "cx"},
                             {"objectName2", "cy"},
                             {"xMax", 10.0},
                             {"yMax", 10.0}});
    const auto spy = watchValues(meter);
    meter->setMidiValue(midi);
    QCOMPARE(spy->size(), 1);
    QCOMPARE(sent(*spy, 0), expected);
    if (expected.first == QLatin1String("cy")) {
        QCOMPARE(meter->getValue2(), expected.second);
        QVERIFY(meter->isValue2Changed());
    } else {
        QCOMPARE(meter->getValue(), expected.second);
        QVERIFY(meter->isValueChanged());
    }
}

// Values from the engine go outside the range here in both directions. They change the drawing and
// the stored value but are never sent back, which the spy confirms at the end.
void tst_VornMeter::csoundValuesAreOnlyDrawn()
{
    VornMeter *meter = make(meterAt(0, 0, 100, 20, "fill"));
    const auto spy = watchValues(meter);
    meter->setValue(-5);
    QVERIFY(meter->isValueChanged());
    meter->refreshWidget();
    QCOMPARE(meter->view()->blockItem()->rect().width(), 0.0);
    meter->setValue(5);
    meter->refreshWidget();
    // Only asks that the block covers the whole view; how far it reaches beyond is fixed in the
    // drawing rows.
    QVERIFY(meter->view()->blockItem()->rect().contains(QRectF(0, 0, 100, 20)));
    QCOMPARE(meter->getValue(), 5.0); // stored as given; the lift is for drawing only
    QCOMPARE(spy->size(), 0);
}

// Each channel name is followed by its current value with six decimals. The green of 255 is
// written as 255 * 256 = 65280.
void tst_VornMeter::legacyLine()
{
    VornMeter *meter = make({{"x", 10},
                             {"y", 20},
                             {"width", 30},
                             {"height", 80},
                             {"objectName", "level"},
                             {"objectName2", "levelY"},
                             {"xValue", 0.0},
                             {"yValue", 0.5}});
    QCOMPARE(meter->getWidgetLine(),
             QStringLiteral("ioMeter {10, 20} {30, 80} {0, 65280, 0} \"level\" 0.000000 "
                            "\"levelY\" 0.500000 fill 1 1 mouse"));
}

// The same red has two forms: 65280 in the legacy line and 255 in the XML.
void tst_VornMeter::colourTokens()
{
    VornMeter *meter = make({{"color", QColor(255, 0, 0)}});
    QVERIFY(meter->getWidgetLine().contains(QStringLiteral("{65280, 0, 0}")));
    QVERIFY(meter->getWidgetXmlText().contains(QStringLiteral(
        "<color>\n        <r>255</r>\n        <g>0</g>\n        <b>0</b>\n    </color>")));
    // A colour read as text from a hand-made panel writes the same.
    meter->setProperty("TNLT_color", QStringLiteral("#ff0000"));
    QVERIFY(meter->getWidgetLine().contains(QStringLiteral("{65280, 0, 0}")));
}

// The XML keeps the fraction of the fade speed with eight decimals, while the legacy line has room
// only for a whole number, so 2.5 becomes 2 there.
void tst_VornMeter::fadeSpeedForms()
{
    VornMeter *meter = make({{"fadeSpeed", 2.5}});
    QVERIFY(
        meter->getWidgetXmlText().contains(QStringLiteral("<fadeSpeed>2.50000000</fadeSpeed>")));
    QVERIFY(meter->getWidgetLine().endsWith(QStringLiteral(" fill 1 2 mouse")));
}

// The tail column is the MIDI part at the end of the line. A channel of 0 leaves it out even if a
// controller is given, whereas controller 0 on channel 3 is written.
void tst_VornMeter::cabbageLine_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("midichan");
    QTest::addColumn<int>("midicc");
    QTest::addColumn<QString>("tail");
    // clang-format off
    QTest::addRow("point without MIDI")      << "point"     << 0 << -3 << "";
    QTest::addRow("crosshair without MIDI")  << "crosshair" << 0 << 20 << "";
    QTest::addRow("with MIDI")               << "point"     << 1 << 20 << ", midiCtrl(\"1,20\")";
    QTest::addRow("controller 0 counts")     << "crosshair" << 3 << 0  << ", midiCtrl(\"3,0\")";
    QTest::addRow("a type the view ignores") << "bar"       << 0 << -3 << "";
    // clang-format on
}

// Each range is written as minimum, maximum and current value, so 0.25 and 0.75 come last in their
// brackets. The unknown type is still exported as a pad because the view behind it shows a point.
void tst_VornMeter::cabbageLine()
{
    QFETCH(QString, type);
    QFETCH(int, midichan);
    QFETCH(int, midicc);
    QFETCH(QString, tail);
    // "bar" is read over a point meter: the view keeps drawing the point.
    VornMeter *meter = make({{"x", 0},
                             {"y", 0},
                             {"width", 100},
                             {"height", 100},
                             {"type", type == "bar" ? "point" : type},
                             {"objectName", "x"},
                             {"objectName2", "y"},
                             {"xValue", 0.25},
                             {"yValue", 0.75},
                             {"midichan", midichan},
                             {"midicc", midicc}});
    if (type == "bar") {
        meter->setProperty("TNLT_type", type);
        meter->applyInternalProperties();
        // The message has to be announced before the call that prints it. The QML export accepts
        // only "fill", so this meter gives an empty string there while its Cabbage line is
        // complete.
        QTest::ignoreMessage(
            QtDebugMsg, "Currently exporting only meter controllers (type \"fill\") is supported");
        QCOMPARE(meter->getQml(), QString());
    }
    QCOMPARE(meter->getCabbageLine(),
             QStringLiteral("xypad bounds(0,0,100,100), channel(\"x\",\"y\"), "
                            "rangex(0, 1, 0.25), rangey(0, 1, 0.75)")
                 + tail);
}

// Only the crosshair and the point use both values at once, which a pad needs. The three bar and
// line types give an empty line and a message.
void tst_VornMeter::noCabbageLineForBars()
{
    for (const char *type : {"fill", "llif", "line"}) {
        VornMeter *meter = make(meterAt(0, 0, 100, 100, type));
        // One announcement covers one message, so it is repeated for each type.
        QTest::ignoreMessage(
            QtDebugMsg, "Meter can be converted to XYpad only if the type is crosshair or point");
        QCOMPARE(meter->getCabbageLine(), QString());
    }
}

// The golden column names a fixture file with the expected item. The two axes have different
// ranges and values, -1 to 10 with 2.5 against 0 to 1 with 0.5, so a mix-up of the axes would show
// in the text.
void tst_VornMeter::qmlItem_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("golden");
    // clang-format off
    QTest::addRow("tall: vertical range and second channel")
        << QVariantMap{{"x", 10}, {"y", 20}, {"width", 30}, {"height", 80},
                       {"objectName", "level"}, {"objectName2", "levelY"},
                       {"xMin", -1.0}, {"xMax", 10.0}, {"xValue", 2.5}, {"yValue", 0.5}}
        << "meter_vertical.qml";
    QTest::addRow("wide: horizontal range and first channel")
        << QVariantMap{{"x", 5}, {"y", 6}, {"width", 80}, {"height", 30},
                       {"objectName", "level"}, {"objectName2", "levelY"},
                       {"xMin", -1.0}, {"xMax", 10.0}, {"xValue", 2.5}, {"yValue", 0.5},
                       {"color", QColor(255, 0, 0)}}
        << "meter_horizontal.qml";
    // clang-format on
}

void tst_VornMeter::qmlItem()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, golden);
    VornMeter *meter = make(properties);
    const QString expected = fixtureText(golden);
    // An empty fixture text would agree with an empty export, so this has to be ruled out before
    // the comparison.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(meter->getQml(), expected);
    // Pins the length of the fixture itself, counted in line ends.
    QCOMPARE(expected.count(QLatin1Char('\n')), 50);
}

// The quote and the backslash in the channel name each gain a backslash, so the QML string stays
// closed. The "%9" looks like a place marker of QString::arg and has to come through unchanged.
void tst_VornMeter::qmlChannelIsEscaped()
{
    VornMeter *meter = make({{"width", 80}, {"height", 30}, {"objectName", "a\"b\\c%9"}});
    QVERIFY(
        meter->getQml().contains(QStringLiteral("property string channel: \"a\\\"b\\\\c%9\"\n")));
}

// Every known type but "fill" gives an empty item and a message, announced anew for each round.
void tst_VornMeter::noQmlItemButFill()
{
    for (const char *type : {"llif", "line", "crosshair", "point"}) {
        VornMeter *meter = make(meterAt(0, 0, 100, 100, type));
        QTest::ignoreMessage(
            QtDebugMsg, "Currently exporting only meter controllers (type \"fill\") is supported");
        QCOMPARE(meter->getQml(), QString());
    }
}

// Fixes the order and number format of the element, with eight decimals for ranges, values and
// fade speed. The properties not set here show the defaults. The border colour is written as text,
// while the other two colours are split into their parts.
void tst_VornMeter::xmlElement()
{
    VornMeter *meter = make({{"x", 1},
                             {"y", 2},
                             {"width", 30},
                             {"height", 80},
                             {"uuid", "{u}"},
                             {"objectName", "hor"},
                             {"objectName2", "ver"},
                             {"xValue", 0.25},
                             {"yValue", 0.5},
                             {"randomizableGroup", 3}});
    QCOMPARE(
        meter->getWidgetXmlText(),
        QStringLiteral(
            "<bsbObject type=\"BSBController\" version=\"2\">\n"
            "    <objectName>hor</objectName>\n"
            "    <x>1</x>\n    <y>2</y>\n    <width>30</width>\n    <height>80</height>\n"
            "    <uuid>{u}</uuid>\n    <visible>true</visible>\n"
            "    <midichan>0</midichan>\n    <midicc>-3</midicc>\n"
            "    <description></description>\n"
            "    <objectName2>ver</objectName2>\n"
            "    <xMin>0.00000000</xMin>\n    <xMax>1.00000000</xMax>\n"
            "    <yMin>0.00000000</yMin>\n    <yMax>1.00000000</yMax>\n"
            "    <xValue>0.25000000</xValue>\n    <yValue>0.50000000</yValue>\n"
            "    <type>fill</type>\n    <pointsize>1</pointsize>\n"
            "    <fadeSpeed>1.00000000</fadeSpeed>\n"
            "    <mouseControl act=\"press\">jump</mouseControl>\n"
            "    <bordermode>noborder</bordermode>\n"
            "    <borderColor>#00FF00</borderColor>\n"
            "    <color>\n        <r>0</r>\n        <g>255</g>\n        <b>0</b>\n    </color>\n"
            "    <randomizable mode=\"both\" group=\"3\">false</randomizable>\n"
            "    <bgcolor>\n        <r>30</r>\n        <g>30</g>\n        <b>30</b>\n    "
            "</bgcolor>\n"
            "    <bgcolormode>true</bgcolormode>\n"
            "</bsbObject>"));
}

// A press at 60 of a width of 100 makes the value 0.6. The XML has to save that, not the 0.2 the
// meter was made with.
void tst_VornMeter::xmlWritesCurrentValues()
{
    VornMeter *meter = make({{"width", 100}, {"height", 20}, {"xValue", 0.2}});
    m_panel->show();
    sendMouse(meter->view()->viewport(), QEvent::MouseButtonPress, QPoint(60, 5), Qt::LeftButton,
              Qt::LeftButton);
    QVERIFY(meter->getWidgetXmlText().contains(QStringLiteral("<xValue>0.60000000</xValue>")));
    QCOMPARE(meter->property("TNLT_xValue").toDouble(), 0.2); // the property is not the value
}

// The rows for fade speed and behaviour are shown but cannot be edited. The stored fade speed of
// 500 must still appear in its box and come through accepting the dialog unchanged.
void tst_VornMeter::dialogDisabledRows()
{
    VornMeter *meter = make({{"fadeSpeed", 500}});
    whenDialogOpen(meter, [](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Controller"));
        // Counting the captions makes the test fail if one of them is missing, which the checks
        // inside the loop alone would not notice.
        int disabledCaptions = 0;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text() == "Fade speed:" || label->text() == "Behavior") {
                QVERIFY(!label->isEnabled());
                ++disabledCaptions;
            }
            QVERIFY(label->text() != "Channel =");
        }
        QCOMPARE(disabledCaptions, 2);
        auto *fade = dialog->findChild<QSpinBox *>("fadeSpeedSpinBox");
        QVERIFY(!fade->isEnabled());
        QCOMPARE(fade->value(), 500);
        QVERIFY(!dialog->findChild<QComboBox *>("behaviorComboBox")->isEnabled());
        acceptDialog(dialog);
    });
    meter->openProperties();
    QCOMPARE(meter->property("TNLT_fadeSpeed").toInt(), 500);
}

// Accepts the dialog without touching anything and expects all settings to stay. The two values
// came through setValue and setValue2, not through properties, so accepting must not put older
// ones in their place.
void tst_VornMeter::dialogKeepsValuesAndSettings()
{
    VornMeter *meter = make({{"width", 100},
                             {"height", 100},
                             {"type", "crosshair"},
                             {"objectName", "cx"},
                             {"objectName2", "cy"},
                             {"xMin", -2.0},
                             {"yMax", 8.0},
                             {"bordermode", "border"},
                             {"borderColor", "#123456"}});
    meter->setValue(0.3); // from Csound
    meter->setValue2(4.0);
    meter->refreshWidget();
    whenDialogOpen(meter, [](QDialog *dialog) {
        QCOMPARE(dialog->findChild<QComboBox *>("typeComboBox")->currentText(),
                 QStringLiteral("crosshair"));
        QVERIFY(dialog->findChild<QCheckBox *>("borderCheckBox")->isChecked());
        QCOMPARE(dialog->findChild<QLineEdit *>("channel2LineEdit")->text(), QStringLiteral("cy"));
        acceptDialog(dialog);
    });
    meter->openProperties();
    QCOMPARE(meter->getValue(), 0.3);
    QCOMPARE(meter->getValue2(), 4.0);
    QCOMPARE(meter->getChannel2Name(), QStringLiteral("cy"));
    QCOMPARE(meter->property("TNLT_xMin").toDouble(), -2.0);
    QCOMPARE(meter->property("TNLT_yMax").toDouble(), 8.0);
    QCOMPARE(meter->property("TNLT_type").toString(), QStringLiteral("crosshair"));
    QCOMPARE(meter->property("TNLT_bordermode").toString(), QStringLiteral("border"));
    QCOMPARE(meter->property("TNLT_borderColor").toString(), QStringLiteral("#123456"));
    QCOMPARE(meter->property("TNLT_color").value<QColor>(), QColor(0, 255, 0));
    meter->refreshWidget();
    // The range on x runs from -2 to 1, so 0.3 lies at (0.3 + 2) / 3 = 2.3 / 3 of the width of
    // 100, about 76.7.
    QVERIFY(qFuzzyCompare(meter->view()->vlineItem()->line().x1(), 2.3 / 3 * 100));
}

// With the background off, the view reports black while the property still holds red. The dialog
// has to take its colour from the property, or accepting it would overwrite the red.
void tst_VornMeter::dialogKeepsStoredBackgroundColour()
{
    VornMeter *meter = make({{"bgcolormode", false}, {"bgcolor", QColor(255, 0, 0)}});
    QCOMPARE(meter->view()->getBgColor(), QColor(Qt::black)); // the brush is gone
    whenDialogOpen(meter, [](QDialog *dialog) {
        auto *button = dialog->findChild<SelectColorButton *>("bgColorButton");
        QCOMPARE(button->getColor(), QColor(255, 0, 0));
        // The button can be used when the dialog opens even though the box is not checked.
        // Switching the box on and off again is what disables it.
        QVERIFY(button->isEnabled());
        auto *check = dialog->findChild<QCheckBox *>("bgCheckBox");
        QVERIFY(!check->isChecked());
        check->setChecked(true);
        check->setChecked(false);
        QVERIFY(!button->isEnabled());
        acceptDialog(dialog);
    });
    meter->openProperties();
    QCOMPARE(meter->property("TNLT_bgcolor").value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(meter->property("TNLT_bgcolormode").toBool(), false);
}

// The point size can be edited only for the point type, and choosing that type in the list enables
// the box at once. After accepting, the type and the size of 6 must have reached the view as well
// as the property.
void tst_VornMeter::dialogTypeEnablesPointSize()
{
    VornMeter *meter = make(meterAt(0, 0, 60, 60, "fill"));
    whenDialogOpen(meter, [](QDialog *dialog) {
        auto *size = dialog->findChild<QSpinBox *>("pointSizeSpinBox");
        QVERIFY(!size->isEnabled());
        // Changing the type prints this message, so it is announced before the selection is made.
        QTest::ignoreMessage(QtDebugMsg, "checkTypeComboBox");
        dialog->findChild<QComboBox *>("typeComboBox")->setCurrentText("point");
        QVERIFY(size->isEnabled());
        size->setValue(6);
        acceptDialog(dialog);
    });
    meter->openProperties();
    QCOMPARE(meter->property("TNLT_type").toString(), QStringLiteral("point"));
    QCOMPARE(meter->view()->getTypeCode(), 4);
    QCOMPARE(meter->view()->getPointSize(), 6);
}

// Starts an application object and runs the tests. The moc include has to stay in this source
// file, because the Q_OBJECT class is defined here and not in a header.
QTEST_MAIN(tst_VornMeter)
#include "tst_vornmeter.moc"
