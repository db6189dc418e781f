/*
 * Checks the knob widget from the outside: values in and out, mouse and MIDI input, the text
 * formats it writes, its painted pixels and its properties dialog. Tests mostly build a knob
 * through knob(), look up its inner QVdial with findChild() and compare the two sides, the knob's
 * value in its own range and the dial's position in 0 to 10000. A spy from watchValues() collects
 * the channel and value pairs that the knob sends. Settings written as TNLT_ properties are
 * followed by applyInternalProperties() where the dial has to pick them up, and a value set by the
 * engine reaches the dial only with refreshWidget().
 */
#include "widgets/vornknob.h"

#include "widgets/qvdial.h"
#include "widgets/selectcolorbutton.h"

#include "controlstesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace controlstesting;

namespace {

// The pixel at angle degrees (counter-clockwise from three o'clock) and radius from the
// centre the dial paints around.
QColor pixelAt(const QImage &image, int w, int h, double angle, double radius)
{
    // The division is done in integers on purpose of matching the painted centre: for a width of
    // 80 it gives 39, not 39.5. Half a pixel more would shift every probe near a thin outline.
    const double cx = (w - 1) / 2;
    const double cy = (h - 1) / 2;
    const double radians = angle * M_PI / 180.0;
    const int x = int(std::lround(cx + radius * std::cos(radians)));
    // Image rows grow downwards while angles grow upwards, so the sine is subtracted. At -90
    // degrees the sine is -1 and the probe lands below the centre.
    const int y = int(std::lround(cy - radius * std::sin(radians)));
    return image.pixelColor(x, y);
}

// Compares red, green and blue one by one, each within the tolerance; alpha is left out. The
// margin leaves room for small blends at painted edges.
bool near(const QColor &a, const QColor &b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return c.name();
}

// The default arc colour, which defaults() checks on a fresh knob. The pixel tests rely on it and
// derive the unlit ring from it with darker(330).
const QColor Arc(245, 124, 0);

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of a data
// table, so no test sees a knob left by another.
class tst_VornKnob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void turningSends();
    void engineValueMovesDialSilently();
    void midi_data();
    void midi();
    void emptyRangeStandsAtStart_data();
    void emptyRangeStandsAtStart();
    void reversedRange();
    void altDragMovesAQuarter_data();
    void altDragMovesAQuarter();
    void rightClickDoesNotTurn();
    void doubleClickAsksForValue();
    void decimals_data();
    void decimals();
    void invalidColourRefused();
    void legacyLine();
    void csladspaLines();
    void cabbageLine_data();
    void cabbageLine();
    void qml();
    void xmlText();
    void flatKnobArc();
    void borderWidths();
    void valueTextHiddenWhenSmall();
    void valueTextSize_data();
    void valueTextSize();
    void dialog();

private:
    // The default size of 80 is the one the pixel geometry and the drag distances in the tests are
    // worked out for.
    VornKnob *knob(double minimum, double maximum, double value, int size = 80);
    QImage grab(VornKnob *knob, const QString &file);

    // Parent of the knobs under test. Knobs made on the stack go out of scope before cleanup()
    // resets the panel, so they leave their parent first and are not deleted twice.
    std::unique_ptr<QWidget> m_panel;
};

void tst_VornKnob::init()
{
    m_panel = std::make_unique<QWidget>();
    m_panel->resize(300, 300);
}

void tst_VornKnob::cleanup()
{
    m_panel.reset();
}

// Takes the range ends as they come, so callers can pass equal, reversed or infinite ones. The
// object name "cutoff" is the channel name that the sent pairs and the exported texts are compared
// with.
VornKnob *tst_VornKnob::knob(double minimum, double maximum, double value, int size)
{
    return makeWidget<VornKnob>(m_panel.get(), {{"x", 10},
                                                {"y", 20},
                                                {"width", size},
                                                {"height", size},
                                                {"minimum", minimum},
                                                {"maximum", maximum},
                                                {"value", value},
                                                {"objectName", QStringLiteral("cutoff")}});
}

// Saved next to the test program, so that a person can look at it.
QImage tst_VornKnob::grab(VornKnob *k, const QString &file)
{
    // Widget grabs are rendered off screen, so the panel need not be shown. The result of save()
    // is not checked: a folder that cannot be written to does not fail a test, which works on the
    // returned image alone.
    const QPixmap pixmap = k->grab();
    pixmap.save(QDir(QCoreApplication::applicationDirPath()).filePath(file));
    return pixmap.toImage();
}

void tst_VornKnob::defaults()
{
    // Made directly rather than through knob(), since that helper sets range, value, size and name
    // and would hide the constructor's own defaults.
    VornKnob k(m_panel.get());
    QCOMPARE(k.getWidgetType(), QStringLiteral("BSBKnob"));
    QCOMPARE(k.property("TNLT_minimum").toDouble(), 0.0);
    QCOMPARE(k.property("TNLT_maximum").toDouble(), 1.0);
    QCOMPARE(k.property("TNLT_resolution").toDouble(), 0.01);
    QCOMPARE(k.property("TNLT_mode").toString(), QStringLiteral("lin"));
    QCOMPARE(k.property("TNLT_mouseControl").toString(), QStringLiteral("continuous"));
    QCOMPARE(k.property("TNLT_color").value<QColor>(), Arc);
    QCOMPARE(k.property("TNLT_textcolor").toString(), QStringLiteral("#512900"));
    QCOMPARE(k.property("TNLT_borderColor").toString(), QStringLiteral("#512900"));
    QCOMPARE(k.property("TNLT_border").toInt(), 0);
    QVERIFY(k.property("TNLT_showvalue").toBool());
    QVERIFY(k.property("TNLT_flatstyle").toBool());
    QVERIFY(!k.property("TNLT_integerMode").toBool());
    QVERIFY(k.acceptsMidi());
    auto *dial = k.findChild<QVdial *>();
    QVERIFY(dial);
    QCOMPARE(dial->minimum(), 0);
    // The dial counts in whole steps, so one step is a ten-thousandth of the knob's range whatever
    // that range is. Positions in the other tests follow from this: 2500 is a quarter of the way.
    QCOMPARE(dial->maximum(), 10000);
    QCOMPARE(dial->notchTarget(), 1000.0);
    // The same colour as the text "#512900" above: hex 51, 29, 00 is 81, 41, 0. The property holds
    // text, the dial a QColor.
    QCOMPARE(dial->borderColor, QColor(81, 41, 0));
    QCOMPARE(dial->contextMenuPolicy(), Qt::NoContextMenu);
}

void tst_VornKnob::turningSends()
{
    VornKnob *k = knob(0, 2, 0);
    auto spy = watchValues(k);
    // Position 2500 of 10000 on a range of 0 to 2 gives 0 + 0.25 * 2 = 0.5. Moving the dial must
    // send exactly once.
    k->findChild<QVdial *>()->setValue(2500);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("cutoff"), 0.5));
    QCOMPARE(k->getValue(), 0.5);
    // Integer mode rounds only the text it shows; the value sent keeps its fraction.
    k->setProperty("TNLT_integerMode", true);
    k->applyInternalProperties();
    QVERIFY(k->findChild<QVdial *>()->integerMode);
    k->findChild<QVdial *>()->setValue(3700);
    // 3700 of 10000 on 0 to 2 is 0.74, which rounding to a whole number would have turned into 1.
    // The last entry is read, so the check does not depend on what was sent before it.
    QCOMPARE(sent(*spy, spy->count() - 1).second, 0.74);
}

void tst_VornKnob::engineValueMovesDialSilently()
{
    VornKnob *k = knob(0, 1, 0);
    auto spy = watchValues(k);
    // The new value is only noted and marked as changed here; refreshWidget() then clears the mark
    // and moves the dial to 0.25 * 10000 = 2500.
    k->setValue(0.25);
    QVERIFY(k->isValueChanged());
    k->refreshWidget();
    QVERIFY(!k->isValueChanged());
    QCOMPARE(k->findChild<QVdial *>()->value(), 2500);
    // Moving the dial by hand sends a value, but moving it for the engine must not, or each value
    // from the engine would be echoed back to it.
    QCOMPARE(spy->count(), 0);
}

// The controller range 0 to 127 is spread over the knob's range as minimum + midi / 127 * (maximum
// - minimum). 64 is therefore slightly above the middle, about 0.504, while 0 and 127 hit the ends
// exactly.
void tst_VornKnob::midi_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("midi");
    QTest::addColumn<double>("expected");
    // clang-format off
    QTest::addRow("64 on 0..1")   << 0.0  << 1.0  << 64  << 64 / 127.0;
    QTest::addRow("0: minimum")   << 10.0 << 20.0 << 0   << 10.0;
    QTest::addRow("127: maximum") << 10.0 << 20.0 << 127 << 20.0;
    // clang-format on
}

void tst_VornKnob::midi()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, midi);
    QFETCH(double, expected);
    // The knob starts at its minimum, so in the row with MIDI 0 the value does not change. One
    // value is still expected to be sent.
    VornKnob *k = knob(minimum, maximum, minimum);
    auto spy = watchValues(k);
    k->setMidiValue(midi);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("cutoff"), expected));
    QCOMPARE(k->getValue(), expected);
    k->refreshWidget(); // the dial follows on the next tick
    // 64 / 127 falls between two dial steps (about 5039.4), so the expected position is taken from
    // positionOf() instead of repeating its rounding here.
    QCOMPARE(k->findChild<QVdial *>()->value(), k->positionOf(expected));
}

void tst_VornKnob::emptyRangeStandsAtStart_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    QTest::addRow("min = max")      << 3.0 << 3.0 << 3.0;
    // A value far outside a range of no width: the dial must still stand at 0.
    QTest::addRow("min = max, off") << 3.0 << 3.0 << 1e9;
    QTest::addRow("NaN value")      << 0.0 << 1.0 << nan;
    QTest::addRow("infinite range") << 0.0 << inf << 0.5;
    // clang-format on
}

// Never divides by zero, never turns NaN or infinity into an int (clean under UBSan).
void tst_VornKnob::emptyRangeStandsAtStart()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, value);
    // Built with the minimum as its value, so that the odd value arrives through setValue() and
    // refreshWidget(), the way the engine delivers one.
    VornKnob *k = knob(minimum, maximum, minimum);
    k->setValue(value);
    k->refreshWidget();
    QCOMPARE(k->findChild<QVdial *>()->value(), 0);
    QVERIFY(!k->grab().isNull()); // painting such a knob is safe too
    // Holds for the first two rows only. With both ends at 3 the position has no effect: 3 + 0.7 *
    // 0 is 3.
    if (minimum == maximum) {
        auto spy = watchValues(k);
        k->findChild<QVdial *>()->setValue(7000); // turning it sends the minimum
        QCOMPARE(sent(*spy, 0).second, minimum);
    }
}

void tst_VornKnob::reversedRange()
{
    // The minimum may be the larger end; the dial then runs downwards in value. Its end position
    // 10000 gives 0, and 2.5 stands at (2.5 - 10) / (0 - 10) = 0.75, position 7500.
    VornKnob *k = knob(10, 0, 10);
    auto spy = watchValues(k);
    k->findChild<QVdial *>()->setValue(10000);
    QCOMPARE(sent(*spy, 0).second, 0.0);
    k->setValue(2.5);
    k->refreshWidget();
    QCOMPARE(k->findChild<QVdial *>()->value(), 7500);
}

void tst_VornKnob::altDragMovesAQuarter_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("expected");
    QTest::addRow("plain drag") << int(Qt::NoModifier) << 1.0;
    QTest::addRow("with Alt") << int(Qt::AltModifier) << 0.25;
}

// A drag up over the knob's full height.
void tst_VornKnob::altDragMovesAQuarter()
{
    QFETCH(int, modifiers);
    QFETCH(double, expected);
    // The drag covers 80 pixels, the knob's height, and that distance is worth the full range: 1.0
    // on a range of 0 to 1. With Alt held at the press it is worth a quarter, 0.25.
    VornKnob *k = knob(0, 1, 0);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    auto *dial = k->findChild<QVdial *>();
    auto spy = watchValues(k);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    QTest::mousePress(dial, Qt::LeftButton, mods, QPoint(40, 80));
    QCOMPARE(dial->value(), 0); // a click alone does not turn it
    QTest::mouseMove(dial, QPoint(40, 0));
    // Alt let go during the drag changes nothing until the next press.
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, QPoint(40, 0));
    QCOMPARE(k->getValue(), expected);
    QCOMPARE(sent(*spy, spy->count() - 1).second, expected);
}

void tst_VornKnob::rightClickDoesNotTurn()
{
    // The same path with the left button turns the knob through its whole range, so a dial still
    // at 0 shows that the button decides. No drag may be left open after the release either.
    VornKnob *k = knob(0, 1, 0);
    auto *dial = k->findChild<QVdial *>();
    k->setLocked(true); // no menu to run
    QTest::mousePress(dial, Qt::RightButton, Qt::NoModifier, QPoint(40, 80));
    QTest::mouseMove(dial, QPoint(40, 0));
    QTest::mouseRelease(dial, Qt::RightButton, Qt::NoModifier, QPoint(40, 0));
    QCOMPARE(dial->value(), 0);
    QVERIFY(!dial->dragging);
}

void tst_VornKnob::doubleClickAsksForValue()
{
    VornKnob *k = knob(0, 10, 2);
    auto spy = watchValues(k);
    // The timer has to be set before the double click: the click opens a modal dialog and returns
    // only once that is closed, so the lambda runs from the dialog's own event loop.
    QTimer::singleShot(0, k, [] {
        QTRY_VERIFY(qobject_cast<QInputDialog *>(QApplication::activeModalWidget()));
        auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QCOMPARE(input->windowTitle(), QStringLiteral("Enter New Value"));
        QCOMPARE(input->labelText(), QStringLiteral("Value"));
        // The dialog takes its upper limit from the knob's maximum.
        QCOMPARE(input->doubleMaximum(), 10.0);
        QCOMPARE(input->doubleDecimals(), 3);
        input->setDoubleValue(7.5);
        input->accept();
    });
    QTest::mouseDClick(k->findChild<QVdial *>(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QCOMPARE(k->getValue(), 7.5);
    QCOMPARE(sent(*spy, spy->count() - 1), ChannelValue(QStringLiteral("cutoff"), 7.5));

    // Cancelled: the value stays and is sent all the same.
    spy->clear();
    // A new timer is needed for the second dialog, as a single shot fires once.
    QTimer::singleShot(0, k, [] {
        QTRY_VERIFY(qobject_cast<QInputDialog *>(QApplication::activeModalWidget()));
        QApplication::activeModalWidget()->close();
    });
    QTest::mouseDClick(k->findChild<QVdial *>(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QCOMPARE(k->getValue(), 7.5);
    // The spy was cleared, so this counts the sends of the cancelled double click alone.
    QCOMPARE(spy->count(), 1);
}

// The size of the maximum, without its sign, sets the digits after the point: two below 100, one
// from 100, none from 1000. The rows sit on those borders, and -500 counts like 500.
void tst_VornKnob::decimals_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");
    QTest::addRow("below 100") << 99.0 << 2;
    QTest::addRow("100") << 100.0 << 1;
    QTest::addRow("negative 500") << -500.0 << 1;
    QTest::addRow("1000") << 1000.0 << 0;
}

void tst_VornKnob::decimals()
{
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    VornKnob *k = knob(0, maximum, 0);
    QCOMPARE(k->findChild<QVdial *>()->decimals, decimals);
    // With the ends given the other way round, the larger one decides. For (1000, 0) that is 1000
    // and there are no decimals; for (-500, 0) it is 0, unlike the knob built above, whose maximum
    // was -500.
    k->setRange(maximum, 0);
    QCOMPARE(k->findChild<QVdial *>()->decimals, VornKnob::decimalsFor(std::max(maximum, 0.0)));
}

void tst_VornKnob::invalidColourRefused()
{
    VornKnob *k = knob(0, 1, 0);
    auto *dial = k->findChild<QVdial *>();
    // A default QColor is invalid. The dial must keep the colour it had instead of taking one it
    // cannot paint with.
    dial->setColor(QColor());
    QCOMPARE(dial->color, Arc);
}

void tst_VornKnob::legacyLine()
{
    VornKnob k(m_panel.get());
    k.setProperty("TNLT_x", 5);
    k.setProperty("TNLT_y", 6);
    k.setProperty("TNLT_width", 80);
    k.setProperty("TNLT_height", 80);
    k.applyInternalProperties();
    // The fields are position, size, minimum, maximum, resolution, value and name. The name comes
    // last and is empty here, which leaves the blank at the end of the line; the comparison is
    // exact, so that blank counts.
    QCOMPARE(k.getWidgetLine(),
             QStringLiteral("ioKnob {5, 6} {80, 80} 0.000000 1.000000 0.010000 0.000000 "));
    VornKnob *named = knob(-1, 1, 0.25);
    QCOMPARE(
        named->getWidgetLine(),
        QStringLiteral("ioKnob {10, 20} {80, 80} -1.000000 1.000000 0.010000 0.250000 cutoff"));
}

void tst_VornKnob::csladspaLines()
{
    // The value 440 does not appear in the result: the lines carry only the channel name and the
    // range, with eight decimals.
    VornKnob *k = knob(20, 2000, 440);
    QCOMPARE(k->getCsladspaLine(),
             QStringLiteral("ControlPort=cutoff|cutoff\nRange=20.00000000|2000.00000000"));
}

void tst_VornKnob::cabbageLine_data()
{
    QTest::addColumn<int>("midichan");
    QTest::addColumn<int>("midicc");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("no controller")
        << 0 << -3 << "rslider channel(\"cutoff\"),  bounds(10,20,80,80), range(0,1,0.5), ";
    QTest::addRow("controller")
        << 2 << 74
        << "rslider channel(\"cutoff\"),  bounds(10,20,80,80), range(0,1,0.5), , midiCtrl(\"2,74\")";
    // clang-format on
}

void tst_VornKnob::cabbageLine()
{
    QFETCH(int, midichan);
    QFETCH(int, midicc);
    QFETCH(QString, expected);
    VornKnob *k = knob(0, 1, 0.5);
    // The two MIDI properties are read straight from the widget when the line is written, so
    // applyInternalProperties() is not called for them.
    k->setProperty("TNLT_midichan", midichan);
    k->setProperty("TNLT_midicc", midicc);
    QCOMPARE(k->getCabbageLine(), expected);
}

void tst_VornKnob::qml()
{
    VornKnob *k = knob(0, 1, 0.5);
    QCOMPARE(k->getQml(),
             QStringLiteral("\n\tDial {\n"
                            "\t\tx: 10 * scaleItem.scale\n"
                            "\t\ty: 20  * scaleItem.scale\n"
                            "\t\twidth: 80 * scaleItem.scale\n"
                            "\t\theight: 80 * scaleItem.scale\n"
                            "\t\tfrom: 0\n"
                            "\t\tto: 1\n"
                            "\t\tvalue: 0.5\n"
                            "\t\tonPositionChanged: csound.setControlChannel(\"cutoff\", from + "
                            "position*(to-from))\n"
                            "\t}"));
    // The name ends up inside a quoted string in the generated script. Its quotes and line break
    // must come out escaped, or the string would end early and the rest of the name would be read
    // as code.
    k->setProperty("TNLT_objectName", QStringLiteral("x\") ; evil(\"\n"));
    k->applyInternalProperties();
    QVERIFY(k->getQml().contains(
        QLatin1String("csound.setControlChannel(\"x\\\") ; evil(\\\"\\n\", from")));
    // No id is written from the name: a QML id allows only letters, digits and underscores, which
    // a channel name need not keep to.
    QVERIFY(!k->getQml().contains(QLatin1String("id:")));
}

void tst_VornKnob::xmlText()
{
    VornKnob *k = knob(0, 1, 0.5);
    // A fixed identifier, so that the whole text can be compared literally.
    k->setProperty("TNLT_uuid", QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    const QString expected =
        QStringLiteral("<bsbObject type=\"BSBKnob\" version=\"2\">\n"
                       "    <objectName>cutoff</objectName>\n"
                       "    <x>10</x>\n"
                       "    <y>20</y>\n"
                       "    <width>80</width>\n"
                       "    <height>80</height>\n"
                       "    <uuid>{11111111-2222-4333-8444-555555555555}</uuid>\n"
                       "    <visible>true</visible>\n"
                       "    <midichan>0</midichan>\n"
                       "    <midicc>-3</midicc>\n"
                       "    <description></description>\n"
                       "    <minimum>0.00000000</minimum>\n"
                       "    <maximum>1.00000000</maximum>\n"
                       "    <value>0.50000000</value>\n"
                       "    <mode>lin</mode>\n"
                       "    <mouseControl act=\"\">continuous</mouseControl>\n"
                       "    <resolution>0.01000000</resolution>\n"
                       "    <randomizable group=\"0\">false</randomizable>\n"
                       "    <color>\n"
                       "        <r>245</r>\n"
                       "        <g>124</g>\n"
                       "        <b>0</b>\n"
                       "    </color>\n"
                       "    <textcolor>#512900</textcolor>\n"
                       "    <border>0</border>\n"
                       "    <borderColor>#512900</borderColor>\n"
                       "    <showvalue>true</showvalue>\n"
                       "    <flatstyle>true</flatstyle>\n"
                       "    <integerMode>false</integerMode>\n"
                       "</bsbObject>");
    // An exact comparison, so the order of the elements, the indentation and the eight decimals
    // are all part of the format. The arc colour is written as r, g and b elements, the text and
    // border colours as hex text.
    QCOMPARE(k->getWidgetXmlText(), expected);
}

// An 80 x 80 flat knob at 0.5: the ring starts at -120 degrees (lower left) and runs clockwise
// through 300 degrees; the value arc covers the first 150 of them, up to twelve o'clock.
void tst_VornKnob::flatKnobArc()
{
    VornKnob *k = knob(0, 1, 0.5);
    k->findChild<QVdial *>()->integerMode = false;
    const QImage image = grab(k, QStringLiteral("knob-flat-0.5.png"));
    QCOMPARE(image.size(), QSize(80, 80));
    const QColor ring = Arc.darker(330);
    // The corner is about 55 pixels from the centre and the ring ends at 38.8, so this pixel shows
    // what lies behind the knob.
    const QColor outside = image.pixelColor(0, 0);
    // If the background resembled the arc or the ring, the probes below could not tell painted
    // from unpainted.
    QVERIFY(!near(outside, Arc) && !near(outside, ring));
    // The outer radius is 80 * 0.5 * 0.97 = 38.8 and the inner one 0.67 of it, about 26. Halfway,
    // at about 32.4, a probe keeps clear of both edges.
    const double mid = (80 * 0.5 * 0.97) * (1 + 0.67) / 2; // between the two circles
    struct Probe
    {
        double angle;
        QColor colour;
    };
    // Angles count down because the sweep is clockwise. It starts at -120, the value arc ends at
    // -120 - 150 = -270 and the ring at -420, which is -60 again. The probes next to these borders
    // stay 5 degrees away from them, so that a blended edge pixel is not hit.
    const Probe probes[] = {
        {-125, Arc},    // just after the start, lower left
        {-180, Arc},    // nine o'clock
        {-265, Arc},    // just before twelve o'clock: end of the sweep (150 degrees)
        {-275, ring},   // just past it
        {-360, ring},   // three o'clock
        {-415, ring},   // just before the end, lower right
        {-90, outside}, // six o'clock: the gap
    };
    for (const Probe &probe : probes) {
        const QColor seen = pixelAt(image, 80, 80, probe.angle, mid);
        QVERIFY2(near(seen, probe.colour),
                 qPrintable(QStringLiteral("angle %1: %2, expected %3")
                                .arg(probe.angle)
                                .arg(describe(seen), describe(probe.colour))));
    }
}

// A border of 8 shrinks the ring's radius by 8 pixels and draws its outline in the border
// colour; a border of 1 is a hairline.
void tst_VornKnob::borderWidths()
{
    VornKnob *plain = knob(0, 1, 0);
    const QImage none = grab(plain, QStringLiteral("knob-border-0.png"));
    const QColor ring = Arc.darker(330);
    const double outer = 80 * 0.5 * 0.97;
    // Without a border the ring reaches out to 38.8, so a probe at 37.3 still lies on it. The same
    // spot is looked at again with a border of 8.
    QVERIFY(near(pixelAt(none, 80, 80, 0, outer - 1.5), ring));

    // Each knob is grabbed on its own, so it does not matter that the three lie at the same place
    // on the panel.
    VornKnob *thick = knob(0, 1, 0);
    thick->setProperty("TNLT_border", 8);
    // Blue, because the arc and the ring have no blue in them.
    thick->setProperty("TNLT_borderColor", QStringLiteral("#0000ff"));
    thick->applyInternalProperties();
    const QImage eight = grab(thick, QStringLiteral("knob-border-8.png"));
    const QColor outside = eight.pixelColor(0, 0);
    // Beyond the outline of the shrunk ring (radius - 8, stroke 8 wide): nothing painted.
    QVERIFY(near(pixelAt(eight, 80, 80, 0, outer - 1.5), outside));
    // On the outline: the border colour.
    QVERIFY(near(pixelAt(eight, 80, 80, 0, outer - 8), QColor(0, 0, 255)));

    VornKnob *hair = knob(0, 1, 0);
    hair->setProperty("TNLT_border", 1);
    hair->setProperty("TNLT_borderColor", QStringLiteral("#0000ff"));
    hair->applyInternalProperties();
    const QImage one = grab(hair, QStringLiteral("knob-border-1.png"));
    // One pixel wide: blue at the outline, the ring two pixels inside it.
    const double edge = outer - 1;
    bool blue = false;
    for (double r = edge - 1; r <= edge + 1; r += 0.5)
        blue = blue || one.pixelColor(int(std::lround((80 - 1) / 2 + r)), 39).blue() > 150;
    QVERIFY(blue);
    QVERIFY(near(pixelAt(one, 80, 80, 0, edge - 3), ring));
}

void tst_VornKnob::valueTextHiddenWhenSmall()
{
    // The same knob at 16 and at 15 pixels: only the larger shows text (text colour pixels).
    const auto textPixels = [this](int size) {
        VornKnob *k = knob(0, 1, 0, size);
        // Written straight to the dial, past the knob's properties. Green is used because the
        // knob's own orange and brown colours are far from it.
        k->findChild<QVdial *>()->textColor = QColor(0, 255, 0);
        // Keeps the text to whole numbers.
        k->findChild<QVdial *>()->integerMode = true;
        const QImage image = k->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += near(image.pixelColor(x, y), QColor(0, 255, 0), 60) ? 1 : 0;
        return count;
    };
    QCOMPARE(textPixels(15), 0);
    QCOMPARE(textPixels(8), 0);
    // The other half of the check: without it, a knob that showed no text at any size would pass.
    QVERIFY(textPixels(80) > 0);
}

// The expected size is (40 - border) * 1.6 / weight, cut to a whole number. The weights fit a
// digit as 1, the point as 0.6 and the minus as 0.5: "-0.50" gives 4.1, so 64 / 4.1 = 15.6 becomes
// 15. Weights below 4 are raised to 4, so a single digit gets 16 and not 64; a border of 8 takes
// it down to 51.2 / 4 = 12.8, cut to 12.
void tst_VornKnob::valueTextSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decimalsShown");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("size");
    // clang-format off
    QTest::addRow("-0.50: weighted 4.1")   << "-0.50" << true  << -0.5 << 0 << int(40 * 1.6 / 4.1);
    QTest::addRow("one digit: at least 4") << "7"     << false << 7.0  << 0 << int(40 * 1.6 / 4);
    QTest::addRow("long text")             << "1234.5" << true << 1234.5 << 0 << int(40 * 1.6 / 5.6);
    QTest::addRow("border shrinks it")     << "7"     << false << 7.0  << 8 << int(32 * 1.6 / 4);
    // clang-format on
}

void tst_VornKnob::valueTextSize()
{
    QFETCH(QString, text);
    QFETCH(bool, decimalsShown);
    QFETCH(double, value);
    QFETCH(int, border);
    QFETCH(int, size);
    // A static function, so the rule can be tried without a widget or a font.
    QCOMPARE(QVdial::valueTextSize(40, border, text, decimalsShown, value), size);
}

void tst_VornKnob::dialog()
{
    VornKnob *k = knob(0, 1, 0.5);
    // Set up before openProperties() is called, because the checks after that call already expect
    // the edits made in this lambda.
    whenDialogOpen(k, [](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Knob"));
        auto *minimum = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("minimumBox"));
        auto *maximum = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("maximumBox"));
        auto *flat = dialog->findChild<QCheckBox *>(QStringLiteral("flatStyleCheckBox"));
        auto *show = dialog->findChild<QCheckBox *>(QStringLiteral("showValueCheckBox"));
        auto *integer = dialog->findChild<QCheckBox *>(QStringLiteral("integerCheckBox"));
        auto *border = dialog->findChild<QSpinBox *>(QStringLiteral("borderBox"));
        auto *color = dialog->findChild<SelectColorButton *>(QStringLiteral("colorButton"));
        auto *text = dialog->findChild<SelectColorButton *>(QStringLiteral("textColorButton"));
        auto *borderColor =
            dialog->findChild<SelectColorButton *>(QStringLiteral("borderColorButton"));
        // Comes before the first use of the pointers: QVERIFY leaves the lambda when a control is
        // not found, so none is used while null.
        QVERIFY(minimum && maximum && flat && show && integer && border && color && text
                && borderColor);
        QCOMPARE(minimum->decimals(), 4);
        QCOMPARE(border->maximum(), 8);
        QCOMPARE(color->getColor(), Arc);
        QCOMPARE(text->getColor(), QColor(81, 41, 0));
        // Without the flat look its own settings are switched off.
        flat->setChecked(false);
        QVERIFY(!show->isEnabled() && !color->isEnabled() && !text->isEnabled()
                && !integer->isEnabled());
        // The border setting applies to both looks and stays available.
        QVERIFY(border->isEnabled());
        const QPixmap plain = dialog->grab(); // saved beside the test program
        plain.save(QDir(QCoreApplication::applicationDirPath())
                       .filePath(QStringLiteral("knob-dialog-native.png")));
        // Switched back on before the edits, so the knob is accepted with the flat look and the
        // controls it enables.
        flat->setChecked(true);
        QVERIFY(show->isEnabled() && color->isEnabled());
        dialog->grab().save(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("knob-dialog.png")));
        minimum->setValue(100);
        maximum->setValue(500);
        border->setValue(3);
        integer->setChecked(true);
        color->setColor(QColor(0, 128, 255));
        text->setColor(QColor(1, 2, 3));
        borderColor->setColor(QColor(4, 5, 6));
        acceptDialog(dialog);
    });
    k->openProperties();
    // Accepting the dialog must have carried the edits into the properties, and from there into
    // the dial, which is checked further down.
    QCOMPARE(k->property("TNLT_minimum").toDouble(), 100.0);
    QCOMPARE(k->property("TNLT_maximum").toDouble(), 500.0);
    QCOMPARE(k->property("TNLT_border").toInt(), 3);
    QVERIFY(k->property("TNLT_integerMode").toBool());
    QCOMPARE(k->property("TNLT_textcolor").toString(), QStringLiteral("#010203"));
    QCOMPARE(k->property("TNLT_borderColor").toString(), QStringLiteral("#040506"));
    auto *dial = k->findChild<QVdial *>();
    QCOMPARE(dial->color, QColor(0, 128, 255));
    // The new maximum of 500 lies between 100 and 1000, hence one decimal; the old range of 0 to 1
    // had two.
    QCOMPARE(dial->decimals, 1);
    QCOMPARE(dial->borderWidth, 3);
    QVERIFY(k->getWidgetXmlText().contains(QLatin1String("<textcolor>#010203</textcolor>")));
    // OK without an edit keeps the value the knob shows.
    k->setValue(321);
    // 321 lies inside the new range of 100 to 500, so there is no reason for it to be limited. The
    // dialog has to start from the current value, not from the one of its last opening.
    whenDialogOpen(k, [](QDialog *dialog) { acceptDialog(dialog); });
    k->openProperties();
    QCOMPARE(k->getValue(), 321.0);
}

// Creates the QApplication that widgets need, then runs the private slots. The moc include below
// it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_VornKnob)
#include "tst_vornknob.moc"
