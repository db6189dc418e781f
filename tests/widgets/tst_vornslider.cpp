/*
 * Checks a slider widget by comparing three things: the integer position of its inner QSlider, the
 * double it stores, and the channel values a spy catches. Moves of the handle and MIDI values are
 * sent out, while setValue only stores a number held to the range, and the handle follows at the
 * next refreshWidget. Range messages from another thread wait for applyPendingMessages. Other
 * tests compare the exact text the slider writes for its file and export formats, and the outcome
 * of its properties dialog.
 */
#include "widgets/vornslider.h"

#include "controlstesting.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using namespace controlstesting;

// Qt Test runs the private slots in the order they are declared and takes the rows for a slot from
// the one of the same name with _data. init() and cleanup() run around each row, so no slider or
// value carries over to the next one.
class tst_VornSlider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void orientationAndSteps_data();
    void orientationAndSteps();
    void dragToMiddle();
    void pressInTheGroove_data();
    void pressInTheGroove();
    void storedActIsRead_data();
    void storedActIsRead();
    void engineValueMovesHandleSilently();
    void midi_data();
    void midi();
    void clamp_data();
    void clamp();
    void emptyRangeStandsAtStart_data();
    void emptyRangeStandsAtStart();
    void appliedValueIsNotClamped();
    void rangeChangeFromEngineMessage();
    void rangeChangeFromPerformanceThread();
    void legacyLine();
    void cabbageLine_data();
    void cabbageLine();
    void csladspaLines();
    void qml_data();
    void qml();
    void xmlText();
    void dialogSetsRangeAndKeepsValue();
    void resolutionDoesNotRound();

private:
    // The text tests depend on what this helper fixes: x of 10, y of 20 and the channel amp
    // reappear in their expected lines.
    VornSlider *slider(int width, int height, double minimum, double maximum, double value,
                       const QString &channel = QStringLiteral("amp"));

    // Owns the panel the sliders are built on. A slider pointer held by a test is good only until
    // cleanup() resets this.
    std::unique_ptr<QWidget> m_panel;
};

void tst_VornSlider::init()
{
    m_panel = std::make_unique<QWidget>();
    // Leaves room for the longest slider used: 200 pixels from x = 10 or y = 20 end at 210 or 220,
    // inside the window that the mouse tests show.
    m_panel->resize(400, 400);
}

void tst_VornSlider::cleanup()
{
    m_panel.reset();
}

VornSlider *tst_VornSlider::slider(int width, int height, double minimum, double maximum,
                                   double value, const QString &channel)
{
    // The range and value are passed on unchecked, even when they are equal, reversed or infinite.
    // The edge case tests rely on this to reach the slider's own handling.
    return makeWidget<VornSlider>(m_panel.get(), {{"x", 10},
                                                  {"y", 20},
                                                  {"width", width},
                                                  {"height", height},
                                                  {"minimum", minimum},
                                                  {"maximum", maximum},
                                                  {"value", value},
                                                  {"objectName", channel}});
}

// The longer side decides both the direction and the number of steps: 200 by 30 is horizontal with
// 200 steps. A square counts as vertical, so horizontal needs a width strictly greater than the
// height.
void tst_VornSlider::orientationAndSteps_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("steps");
    // clang-format off
    QTest::addRow("wide")   << 200 << 30  << "BSBHSlider" << int(Qt::Horizontal) << 200;
    QTest::addRow("tall")   << 30  << 200 << "BSBVSlider" << int(Qt::Vertical)   << 200;
    QTest::addRow("square") << 50  << 50  << "BSBVSlider" << int(Qt::Vertical)   << 50;
    // clang-format on
}

void tst_VornSlider::orientationAndSteps()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, type);
    QFETCH(int, orientation);
    QFETCH(int, steps);
    VornSlider *s = slider(width, height, 0, 1, 0);
    QCOMPARE(s->getWidgetType(), type);
    auto *inner = s->findChild<QSlider *>();
    QCOMPARE(int(inner->orientation()), orientation);
    // The inner slider works in whole steps from 0 to the length in pixels, and it fills the whole
    // widget.
    QCOMPARE(s->getSliderLength(), steps);
    QCOMPARE(inner->minimum(), 0);
    QCOMPARE(inner->maximum(), steps);
    QCOMPARE(inner->geometry(), QRect(0, 0, width, height));
    QVERIFY(s->acceptsMidi());
    // Neither part takes keyboard focus, so a click on the slider leaves the focus where it was.
    // With Qt::NoContextMenu the inner slider leaves a context menu request to its parent.
    QCOMPARE(s->focusPolicy(), Qt::NoFocus);
    QCOMPARE(inner->focusPolicy(), Qt::NoFocus);
    QCOMPARE(inner->contextMenuPolicy(), Qt::NoContextMenu);

    // Resized across the diagonal, it turns.
    s->setWidgetGeometry(10, 20, height, width);
    // The type is worked out again from the new size: 200 by 30 becomes 30 by 200 and so
    // BSBVSlider. The square row swaps equal sides and stays vertical.
    QCOMPARE(s->getWidgetType(),
             height > width ? QStringLiteral("BSBHSlider") : QStringLiteral("BSBVSlider"));
}

// The user drags the handle to the middle of the track. (The style maps 185 pixels of travel
// onto the 200 steps, so a mouse cannot stop on step 100: the drag is made by the slider's own
// drag interface, the path a mouse drag takes.)
void tst_VornSlider::dragToMiddle()
{
    VornSlider *s = slider(200, 30, 0, 1, 0);
    auto *inner = s->findChild<QSlider *>();
    QCOMPARE(inner->value(), 0);
    // The spy starts after the slider is built, so only what the drag sends is counted.
    auto spy = watchValues(s);
    inner->setSliderDown(true);
    // Step 100 of 200 on a range of 0 to 1 is 100 / 200 = 0.5. Press, move and release together
    // must send it once; a second send at the release would make the count 2.
    inner->setSliderPosition(100);
    inner->setSliderDown(false);
    QCOMPARE(inner->value(), 100);
    QCOMPARE(s->getValue(), 0.5);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("amp"), 0.5));
    // A mouse drag over the track sends what it passes.
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    spy->clear();
    const int y = inner->height() / 2;
    // The handle stands in the middle, so the press at x = 100 takes hold of it and the move to x
    // = 160 drags it to the right. Where it ends depends on the style, hence the check for more
    // than 0.5 instead of an exact number.
    QTest::mousePress(inner, Qt::LeftButton, Qt::NoModifier, QPoint(100, y));
    QTest::mouseMove(inner, QPoint(160, y));
    QTest::mouseRelease(inner, Qt::LeftButton, Qt::NoModifier, QPoint(160, y));
    QVERIFY(!spy->isEmpty());
    QCOMPARE(sent(*spy, spy->count() - 1).second, s->getValue());
    QVERIFY(s->getValue() > 0.5);
}

// The press is given as a fraction of the slider's length, not of the handle's travel. Near an end
// the two differ: the centre of the handle cannot reach the edge, so a press at 0.02 is expected
// to give 0.0.
void tst_VornSlider::pressInTheGroove_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("act");  // TNLT_mouseControlAct
    QTest::addColumn<double>("start"); // the value before the press
    QTest::addColumn<double>("at");    // where the press is, along the slider from its minimum
    QTest::addColumn<double>("expected");
    // clang-format off
    // Stored sliders say "jump": the handle goes where the press is.
    QTest::addRow("wide, jump")            << 200 << 30  << "jump" << 0.0 << 0.75 << 0.75;
    QTest::addRow("wide, jump down")       << 200 << 30  << "jump" << 1.0 << 0.2  << 0.2;
    QTest::addRow("tall, jump")            << 30  << 200 << "jump" << 0.0 << 0.75 << 0.75;
    QTest::addRow("tall, jump near the end") << 30 << 200 << "jump" << 0.5 << 0.02 << 0.0;
    // On the handle, a press moves nothing: a drag goes on from where it stands.
    QTest::addRow("on the handle")         << 200 << 30  << "jump" << 0.5 << 0.5  << 0.5;
    // Any other act keeps the slider's page step (a tenth of the 200 steps' twentieth).
    QTest::addRow("wide, another act")     << 200 << 30  << "none" << 0.0 << 0.75 << 0.05;
    // clang-format on
}

void tst_VornSlider::pressInTheGroove()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, act);
    QFETCH(double, start);
    QFETCH(double, at);
    QFETCH(double, expected);
    VornSlider *s = slider(width, height, 0, 1, start);
    // The act is set on a finished slider and must hold for the press that follows, without
    // building the slider again.
    s->setProperty("TNLT_mouseControlAct", act);
    auto *inner = s->findChild<QSlider *>();
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    auto spy = watchValues(s);
    // The minimum is at the left of a wide slider and at the bottom of a tall one.
    const QPoint point = width > height ? QPoint(qRound(at * (width - 1)), height / 2)
                                        : QPoint(width / 2, qRound((1 - at) * (height - 1)));
    // For a wide slider and a fraction of 0.75 the click is at x = qRound(0.75 * 199) = 149. On a
    // tall one y grows downwards, so the same fraction gives y = qRound(0.25 * 199) = 50.
    QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, point);
    // Within the handle's half width of the press: the style's travel is shorter than the
    // slider by the handle's length.
    QVERIFY2(std::abs(s->getValue() - expected) <= 0.04,
             qPrintable(QString::number(s->getValue())));
    // Both numbers come straight from the row's literals, so an exact comparison works. They are
    // equal only in the row that presses on the handle, and there nothing may be sent, not even
    // the unchanged value.
    if (expected != start) {
        QVERIFY(!spy->isEmpty());
        QCOMPARE(sent(*spy, spy->count() - 1).second, s->getValue());
    } else {
        QCOMPARE(spy->count(), 0);
    }
}

// Two rows give no act, one without the attribute and one without the whole element, and both must
// come out as jump. Another act is kept as it is.
void tst_VornSlider::storedActIsRead_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("act");
    QTest::addRow("jump") << "<mouseControl act=\"jump\">continuous</mouseControl>"
                          << "jump";
    QTest::addRow("another act") << "<mouseControl act=\"none\">continuous</mouseControl>"
                                 << "none";
    QTest::addRow("no act") << "<mouseControl>continuous</mouseControl>"
                            << "jump";
    QTest::addRow("no element") << ""
                                << "jump";
}

void tst_VornSlider::storedActIsRead()
{
    // The panel keeps the act a document stores, and writes it back.
    QFETCH(QString, element);
    QFETCH(QString, act);
    WidgetLayout panel;
    panel.loadXmlWidgets(
        QStringLiteral("<bsbPanel><bsbObject type=\"BSBHSlider\" version=\"2\">"
                       "<objectName>amp</objectName><x>0</x><y>0</y><width>200</width>"
                       "<height>30</height><minimum>0</minimum><maximum>1</maximum>"
                       "<value>0</value>%1</bsbObject></bsbPanel>")
            .arg(element));
    auto *s = kindOn<VornSlider>(&panel, QStringLiteral("amp"));
    QVERIFY(s);
    QCOMPARE(s->property("TNLT_mouseControlAct").toString(), act);
    // The act is written even when the document had none, so the last two rows gain an act of jump
    // when the panel is saved.
    QVERIFY(s->getWidgetXmlText().contains(
        QStringLiteral("<mouseControl act=\"%1\">continuous</mouseControl>").arg(act)));
}

// setValue stores the number and raises the changed flag; refreshWidget then moves the handle to
// 0.25 * 200 = 50 and lowers the flag. That move must not be taken for the user's, or a value from
// Csound would be sent straight back to it.
void tst_VornSlider::engineValueMovesHandleSilently()
{
    VornSlider *s = slider(200, 30, 0, 1, 0);
    auto spy = watchValues(s);
    s->setValue(0.25); // as the panel does for a value written by Csound
    QVERIFY(s->isValueChanged());
    QCOMPARE(s->getValue(), 0.25);
    s->refreshWidget();
    QVERIFY(!s->isValueChanged());
    QCOMPARE(s->findChild<QSlider *>()->value(), 50);
    QCOMPARE(spy->count(), 0);
}

// MIDI values are spread evenly as minimum + (maximum - minimum) * midi / 127. Dividing by 127 and
// not 128 lets the top value reach the maximum. On 10 to 20, a 64 gives about 15.04.
void tst_VornSlider::midi_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("midi");
    QTest::addColumn<double>("sentValue");
    QTest::addColumn<double>("stored");
    // clang-format off
    QTest::addRow("0 is the minimum")   << 10.0 << 20.0 << 0   << 10.0                  << 10.0;
    QTest::addRow("127 is the maximum") << 10.0 << 20.0 << 127 << 20.0                  << 20.0;
    QTest::addRow("64 in between")      << 10.0 << 20.0 << 64  << 10 + 10 * 64 / 127.0 << 10 + 10 * 64 / 127.0;
    // The mapping also runs downwards: 1 - 64 / 127 is about 0.496, and that is sent. The clamp
    // then finds it above the maximum of 0 and stores 0.0, so the sent and the stored value differ
    // here.
    QTest::addRow("reversed range")     << 1.0  << 0.0  << 64  << 1 - 64 / 127.0        << 0.0;
    // clang-format on
}

void tst_VornSlider::midi()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, midi);
    QFETCH(double, sentValue);
    QFETCH(double, stored);
    VornSlider *s = slider(200, 30, minimum, maximum, minimum);
    auto spy = watchValues(s);
    // One MIDI message sends one value at once. It also raises the changed flag, which stays up
    // until a refresh.
    s->setMidiValue(midi);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0).first, QStringLiteral("amp"));
    QCOMPARE(sent(*spy, 0).second, sentValue); // the mapped value, before the clamp
    QCOMPARE(s->getValue(), stored);
    QVERIFY(s->isValueChanged());
}

void tst_VornSlider::clamp_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    // clang-format off
    QTest::addRow("above")             << 0.0 << 1.0 << 7.0  << 1.0;
    QTest::addRow("below")             << 0.0 << 1.0 << -3.0 << 0.0;
    QTest::addRow("inside")            << 0.0 << 1.0 << 0.3  << 0.3;
    // With reversed ends the results fit a clamp that tests the maximum first: 0.5 is above 0 and
    // becomes 0.0, while -1 is not above 0 but is below the minimum of 1 and becomes 1.0. Testing
    // the minimum first would turn 0.5 into 1.0.
    QTest::addRow("reversed, below")   << 1.0 << 0.0 << -1.0 << 1.0;
    QTest::addRow("reversed, inside")  << 1.0 << 0.0 << 0.5  << 0.0;
    // clang-format on
}

void tst_VornSlider::clamp()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, value);
    QFETCH(double, stored);
    VornSlider *s = slider(200, 30, minimum, maximum, minimum);
    s->setValue(value);
    QCOMPARE(s->getValue(), stored);
}

// An empty range or a value that is not a number never divides by zero or turns NaN or
// infinity into an int: the handle stands at the start.
void tst_VornSlider::emptyRangeStandsAtStart_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("position");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    QTest::addRow("min = max, at it")    << 5.0 << 5.0 << 5.0  << 0;
    QTest::addRow("min = max, above")    << 5.0 << 5.0 << 7.0  << 0;
    QTest::addRow("min = max = 0")       << 0.0 << 0.0 << 0.0  << 0;
    // NaN fails each comparison with an end of the range, so a clamp made of comparisons lets it
    // through. The step must still be 0, because converting NaN to int is undefined in C++.
    QTest::addRow("NaN value")           << 0.0 << 1.0 << nan  << 0;
    QTest::addRow("infinite range")      << 0.0 << inf << 1.0  << 0;
    // The number is cut to the maximum of 1 before it becomes a step, which gives 200. Scaled
    // uncut, it would be far outside the range of int.
    QTest::addRow("huge value, clamped") << 0.0 << 1.0 << 1e300 << 200;
    // clang-format on
}

void tst_VornSlider::emptyRangeStandsAtStart()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, value);
    QFETCH(int, position);
    VornSlider *s = slider(200, 30, minimum, maximum, minimum);
    s->setValue(value);
    s->refreshWidget();
    QCOMPARE(s->findChild<QSlider *>()->value(), position);
    // Moving an empty-range slider sends its one value.
    if (minimum == maximum) {
        // The spy is made only now, so nothing from the setup is counted. The handle stands at 0,
        // which makes 120 a real change; QSlider does not signal when the position stays the same.
        auto spy = watchValues(s);
        s->findChild<QSlider *>()->setValue(120);
        QCOMPARE(spy->count(), 1);
        QCOMPARE(sent(*spy, 0).second, minimum);
    }
}

// Unlike setValue, a value given as a property may lie outside the range. The 5 is stored and
// written to the XML as it came, while the handle can show it only at its last step.
void tst_VornSlider::appliedValueIsNotClamped()
{
    VornSlider *s = slider(200, 30, 0, 1, 5);
    QCOMPARE(s->getValue(), 5.0);
    QCOMPARE(s->findChild<QSlider *>()->value(), 200); // the far end
    QVERIFY(s->getWidgetXmlText().contains(QLatin1String("<value>5.00000000</value>")));
}

// "amp/TNLT_maximum" from the engine: the new range reaches the clamp of the performance
// thread's setValue once the message is applied on the GUI thread.
void tst_VornSlider::rangeChangeFromEngineMessage()
{
    VornSlider *s = slider(200, 30, 0, 1, 0);
    s->widgetMessage(QStringLiteral("TNLT_maximum"), 500.0);
    // The message came from the GUI thread and took effect at once, so 300 gets through; the old
    // maximum would have cut it to 1. The handle then goes to 300 / 500 * 200 = 120.
    s->setValue(300);
    QCOMPARE(s->getValue(), 300.0);
    s->refreshWidget();
    QCOMPARE(s->findChild<QSlider *>()->value(), 120);
}

// The same message from the performance thread waits for the tick, which applies it on the
// GUI thread; until then the old range clamps.
void tst_VornSlider::rangeChangeFromPerformanceThread()
{
    VornSlider *s = slider(200, 30, 0, 1, 0);
    // The thread only makes the calls and checks nothing itself. It is joined before anything is
    // read, so the checks do not race with it.
    std::thread performance([s] {
        s->widgetMessage(QStringLiteral("TNLT_maximum"), 500.0);
        s->setValue(300);
    });
    performance.join();
    QCOMPARE(s->getValue(), 1.0);
    s->applyPendingMessages(); // the panel's tick
    QCOMPARE(s->property("TNLT_maximum").toDouble(), 500.0);
    // The same number is written from a thread again, now after the tick, and is stored in full:
    // the clamp used there sees the new maximum.
    std::thread again([s] { s->setValue(300); });
    again.join();
    QCOMPARE(s->getValue(), 300.0);
}

// Numbers are written with six decimals. The channel comes last and without quotes, so a name with
// a space in it runs on to the end of the line.
void tst_VornSlider::legacyLine()
{
    VornSlider *s = slider(200, 30, 0, 1, 0.5);
    QCOMPARE(s->getWidgetLine(),
             QStringLiteral("ioSlider {10, 20} {200, 30} 0.000000 1.000000 0.500000 amp"));
    VornSlider *spaced = slider(20, 100, -1, 1, 0, QStringLiteral("my fader"));
    QCOMPARE(spaced->getWidgetLine(),
             QStringLiteral("ioSlider {10, 20} {20, 100} -1.000000 1.000000 0.000000 my fader"));
}

// The midiCtrl part appears only for a channel above 0 and a controller of 0 or more. Controller 0
// is valid while channel 0 is not, so one shared test for zero would lose the last row. The space
// left at the end without MIDI belongs to the expected text.
void tst_VornSlider::cabbageLine_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("midichan");
    QTest::addColumn<int>("midicc");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("with MIDI")
        << 200 << 30 << 1 << 7
        << "hslider channel(\"amp\"),  bounds(10,20,200,30), range(0,1,0.5) , midiCtrl(\"1,7\")";
    QTest::addRow("no controller")
        << 200 << 30 << 1 << -3
        << "hslider channel(\"amp\"),  bounds(10,20,200,30), range(0,1,0.5) ";
    QTest::addRow("MIDI channel 0")
        << 200 << 30 << 0 << 7
        << "hslider channel(\"amp\"),  bounds(10,20,200,30), range(0,1,0.5) ";
    QTest::addRow("vertical, controller 0")
        << 30 << 200 << 16 << 0
        << "vslider channel(\"amp\"),  bounds(10,20,30,200), range(0,1,0.5) , midiCtrl(\"16,0\")";
    // clang-format on
}

void tst_VornSlider::cabbageLine()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, midichan);
    QFETCH(int, midicc);
    QFETCH(QString, expected);
    VornSlider *s = slider(width, height, 0, 1, 0.5);
    s->setProperty("TNLT_midichan", midichan);
    s->setProperty("TNLT_midicc", midicc);
    QCOMPARE(s->getCabbageLine(), expected);
}

void tst_VornSlider::csladspaLines()
{
    VornSlider *s = slider(200, 30, 0, 1, 0.5);
    // The channel is written on both sides of the bar, and the range has eight decimals where the
    // ioSlider line has six.
    QCOMPARE(s->getCsladspaLine(),
             QStringLiteral("ControlPort=amp|amp\nRange=0.00000000|1.00000000"));
}

// The channel ends up inside a string literal of the generated QML, so quotes, backslashes and
// line breaks must be escaped. A bare quote would end the literal early and break the item.
void tst_VornSlider::qml_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("literal");
    // clang-format off
    QTest::addRow("plain")             << "amp"         << "amp";
    QTest::addRow("quote, backslash")  << "a\"b\\c"     << "a\\\"b\\\\c";
    QTest::addRow("line break")        << "a\nb"        << "a\\nb";
    QTest::addRow("not an identifier") << "1 x-y"       << "1 x-y";
    // clang-format on
}

void tst_VornSlider::qml()
{
    QFETCH(QString, channel);
    QFETCH(QString, literal);
    VornSlider *s = slider(200, 30, 0, 1, 0.5, channel);
    const QString expected =
        QStringLiteral(
            "\n\tSlider {\n"
            "\t\tx: 10 * scaleItem.scale\n"
            "\t\ty: 20  * scaleItem.scale\n"
            "\t\twidth: 200 * scaleItem.scale\n"
            "\t\theight: 30 * scaleItem.scale\n"
            "\t\tfrom: 0\n"
            "\t\tto: 1\n"
            "\t\tvalue: 0.5\n"
            "\t\torientation: Qt.Horizontal\n"
            "\t\tonPositionChanged: csound.setControlChannel(\"%1\", valueAt(position))\n"
            "\t}")
            .arg(literal);
    QCOMPARE(s->getQml(), expected);
    // A QML id has to be an identifier, which a channel such as 1 x-y is not. The name therefore
    // appears only inside the quoted string.
    QVERIFY(!s->getQml().contains(QLatin1String("id:")));
    VornSlider *vertical = slider(30, 200, 0, 1, 0.5, channel);
    QVERIFY(vertical->getQml().contains(QLatin1String("\t\torientation: Qt.Vertical\n")));
}

void tst_VornSlider::xmlText()
{
    VornSlider *s = slider(200, 30, 0, 1, 0.5);
    // A fixed uuid makes the whole text predictable, so it can be compared in one piece, including
    // the order of the elements.
    s->setProperty("TNLT_uuid", QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    s->setProperty("TNLT_randomizableGroup", 2);
    const QString expected =
        QStringLiteral("<bsbObject type=\"BSBHSlider\" version=\"2\">\n"
                       "    <objectName>amp</objectName>\n"
                       "    <x>10</x>\n"
                       "    <y>20</y>\n"
                       "    <width>200</width>\n"
                       "    <height>30</height>\n"
                       "    <uuid>{11111111-2222-4333-8444-555555555555}</uuid>\n"
                       "    <visible>true</visible>\n"
                       "    <midichan>0</midichan>\n"
                       "    <midicc>-3</midicc>\n"
                       "    <description></description>\n"
                       "    <minimum>0.00000000</minimum>\n"
                       "    <maximum>1.00000000</maximum>\n"
                       "    <value>0.50000000</value>\n"
                       "    <mode>lin</mode>\n"
                       "    <mouseControl act=\"jump\">continuous</mouseControl>\n"
                       "    <resolution>-1.00000000</resolution>\n"
                       "    <randomizable group=\"2\">false</randomizable>\n"
                       "</bsbObject>");
    QCOMPARE(s->getWidgetXmlText(), expected);
}

void tst_VornSlider::dialogSetsRangeAndKeepsValue()
{
    VornSlider *s = slider(200, 30, 0, 1, 0.5);
    // The slider was built with 0.5. Finding 0.75 after the dialog shows that the current value is
    // kept, not the one it was built with.
    s->findChild<QSlider *>()->setValue(150); // the user moves the handle: 0.75
    QCOMPARE(s->getValue(), 0.75);
    QSignalSpy accepted(s, &VornWidget::propertiesAccepted);
    // The lambda is handed over before openProperties is called, so that it can work on the dialog
    // while that is open. A failed check returns from the lambda only, before acceptDialog is
    // reached.
    whenDialogOpen(s, [](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Slider"));
        auto *minimum = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("minimumBox"));
        auto *maximum = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("maximumBox"));
        QVERIFY(minimum && maximum);
        QCOMPARE(minimum->decimals(), 6);
        QCOMPARE(minimum->minimum(), -99999.0);
        QCOMPARE(maximum->maximum(), 99999.0);
        QCOMPARE(maximum->value(), 1.0);
        minimum->setValue(-2);
        maximum->setValue(2);
        acceptDialog(dialog);
    });
    s->openProperties();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(s->property("TNLT_minimum").toDouble(), -2.0);
    QCOMPARE(s->property("TNLT_maximum").toDouble(), 2.0);
    QCOMPARE(s->getValue(), 0.75); // the value shown when the dialog opened
    s->setValue(5);
    QCOMPARE(s->getValue(), 2.0); // the new range clamps
    // OK without an edit keeps the current value.
    s->setValue(0.79);
    // 0.79 falls between two steps: on -2 to 2 a step is 4 / 200 = 0.02, and the neighbours are
    // 0.78 and 0.8. A value read back from the handle would therefore differ from it.
    whenDialogOpen(s, [](QDialog *dialog) { acceptDialog(dialog); });
    s->openProperties();
    QCOMPARE(accepted.count(), 2);
    QCOMPARE(s->getValue(), 0.79);
}

void tst_VornSlider::resolutionDoesNotRound()
{
    VornSlider *s = slider(200, 30, 0, 1, 0);
    s->setProperty("TNLT_resolution", 0.1);
    auto spy = watchValues(s);
    // Step 3 of 200 is 3 / 200 = 0.015 and is sent like that. Rounded to the resolution of 0.1 it
    // would be 0.
    s->findChild<QSlider *>()->setValue(3);
    QCOMPARE(sent(*spy, 0).second, 0.015);
}

// Supplies main() and the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_VornSlider)
#include "tst_vornslider.moc"
