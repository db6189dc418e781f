/*
 * Checks a check box widget from each side that can change it: mouse clicks on its inner
 * QCheckBox, engine values, MIDI values, property edits and its dialog. Tests build a box on a
 * fresh panel, record what it sends to its channel, then compare the recorded messages, the inner
 * box and the exported text. A value set by the engine is readable at once but reaches the inner
 * box at refreshWidget, so the order of setValue, refreshWidget and the checks matters. User and
 * MIDI changes send messages; engine values and refreshes do not.
 */
#include "widgets/vorncheckbox.h"

#include "controlstesting.h"

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QTest>

#include <memory>

using namespace controlstesting;

class tst_VornCheckBox : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before each test function and again before each data row, with cleanup
    // after it, so no state passes from one row to the next.
    void init();
    void cleanup();

    void defaults();
    void mouseSendsPressedValueThenZero();
    void engineValueChecksSilently();
    void negativeValueSetsPressedValue();
    void partlyCheckedCountsAsChecked();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row. Renaming one of the pair without the other breaks the link.
    void engineValues_data();
    void engineValues();
    void midiGate_data();
    void midiGate();
    void indicatorFollowsHeight();
    void legacyLine_data();
    void legacyLine();
    void cabbageLine_data();
    void cabbageLine();
    void qml();
    void xmlText();
    void labelShownAsWritten();
    void appliedSelectionKept();
    void dialog();

private:
    // With no arguments the box is unchecked, 20 by 20 and sends 1 when pressed. Tests that must
    // tell the pressed value from a plain "true" pass another number, such as 2.
    VornCheckBox *box(double pressedValue = 1.0, bool selected = false, int width = 20,
                      int height = 20);
    // Parent of the boxes under test. Replaced for every run, so a box pointer must not be kept
    // beyond the test that got it.
    std::unique_ptr<QWidget> m_panel;
};

void tst_VornCheckBox::init()
{
    m_panel = std::make_unique<QWidget>();
    m_panel->resize(300, 300);
}

void tst_VornCheckBox::cleanup()
{
    m_panel.reset();
}

// The keys here lack the TNLT_ prefix that tests use when they read or set the same properties
// directly. The object name "mute" is the channel name expected in recorded messages and exported
// text.
VornCheckBox *tst_VornCheckBox::box(double pressedValue, bool selected, int width, int height)
{
    return makeWidget<VornCheckBox>(m_panel.get(), {{"x", 10},
                                                    {"y", 20},
                                                    {"width", width},
                                                    {"height", height},
                                                    {"pressedValue", pressedValue},
                                                    {"selected", selected},
                                                    {"objectName", QStringLiteral("mute")}});
}

void tst_VornCheckBox::defaults()
{
    // This box lives on the stack although it has a parent. It is destroyed at the end of the
    // test, before cleanup deletes the panel, and so leaves the parent's child list in time to
    // avoid a second deletion.
    VornCheckBox b(m_panel.get());
    QCOMPARE(b.getWidgetType(), QStringLiteral("BSBCheckBox"));
    QCOMPARE(b.property("TNLT_selected").toBool(), false);
    QCOMPARE(b.property("TNLT_label").toString(), QString());
    QCOMPARE(b.property("TNLT_pressedValue").toDouble(), 1.0);
    QCOMPARE(b.property("TNLT_randomizable").toBool(), false);
    QCOMPARE(b.property("TNLT_randomizableGroup").toInt(), 0);
    QCOMPARE(b.getValue(), 0.0);
    QVERIFY(b.acceptsMidi());
    QCOMPARE(b.focusPolicy(), Qt::NoFocus);
    // The inner check box has its own focus policy, so setting it on the outer widget would not
    // stop a click from giving the inner one keyboard focus.
    QCOMPARE(b.findChild<QCheckBox *>()->focusPolicy(), Qt::NoFocus);
    // In Qt, NoContextMenu passes the handling of a right click to the parent widget.
    QCOMPARE(b.findChild<QCheckBox *>()->contextMenuPolicy(), Qt::NoContextMenu);
}

void tst_VornCheckBox::mouseSendsPressedValueThenZero()
{
    VornCheckBox *b = box(2.0);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    auto spy = watchValues(b);
    auto *inner = b->findChild<QCheckBox *>();
    QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(inner->isChecked());
    QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(!inner->isChecked());
    QCOMPARE(spy->count(), 2);
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("mute"), 2.0));
    QCOMPARE(sent(*spy, 1), ChannelValue(QStringLiteral("mute"), 0.0));
}

void tst_VornCheckBox::engineValueChecksSilently()
{
    VornCheckBox *b = box(2.0);
    auto spy = watchValues(b);
    auto *inner = b->findChild<QCheckBox *>();
    // Any nonzero engine value means "pressed": 5 is read back as the pressed value 2, not as 5.
    b->setValue(5);
    QCOMPARE(b->getValue(), 2.0);
    QVERIFY(!inner->isChecked()); // shown at the next tick
    b->refreshWidget();
    QVERIFY(inner->isChecked());
    QVERIFY(b->property("TNLT_selected").toBool());
    // Checking the box from the engine must not send the value back to the engine.
    QCOMPARE(spy->count(), 0);
    b->setValue(0);
    b->refreshWidget();
    QVERIFY(!inner->isChecked());
    QCOMPARE(spy->count(), 0);
}

void tst_VornCheckBox::negativeValueSetsPressedValue()
{
    VornCheckBox *b = box(1.0);
    auto spy = watchValues(b);
    // A negative value both checks the box and replaces its pressed value with the magnitude: -3
    // turns the initial 1 into 3.
    b->setValue(-3);
    QCOMPARE(b->getValue(), 3.0);
    b->refreshWidget();
    QVERIFY(b->findChild<QCheckBox *>()->isChecked());
    // The pressed value in force is what the box sends from then on.
    b->findChild<QCheckBox *>()->setChecked(false);
    // The box was already checked by the refresh, so without unchecking it first this call would
    // change nothing and send nothing.
    b->findChild<QCheckBox *>()->setChecked(true);
    // Entry 0 comes from the unchecking, so the pressed value is in entry 1.
    QCOMPARE(sent(*spy, 1).second, 3.0);
}

// Only a tristate inner box can be partly checked; it sends the pressed value.
void tst_VornCheckBox::partlyCheckedCountsAsChecked()
{
    VornCheckBox *b = box(2.0);
    auto *inner = b->findChild<QCheckBox *>();
    inner->setTristate(true);
    auto spy = watchValues(b);
    inner->setCheckState(Qt::PartiallyChecked);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("mute"), 2.0));
    QCOMPARE(b->getValue(), 2.0);
    // The saved form has just true or false, so the partial state is written as true.
    QVERIFY(b->getWidgetXmlText().contains(QLatin1String("<selected>true</selected>")));
}

void tst_VornCheckBox::engineValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("shown");
    QTest::addColumn<bool>("checked");
    // clang-format off
    QTest::addRow("zero")           << 0.0  << 0.0 << false;
    // 0.5 would become 0 if cut to an integer, so this row proves that the comparison with zero
    // uses the full double.
    QTest::addRow("any other")      << 0.5  << 2.0 << true;
    // 1e12 does not fit in a 32-bit integer.
    QTest::addRow("large")          << 1e12 << 2.0 << true;
    // The box starts with a pressed value of 2, which -7 replaces with 7.
    QTest::addRow("negative")       << -7.0 << 7.0 << true;
    // clang-format on
}

void tst_VornCheckBox::engineValues()
{
    QFETCH(double, value);
    QFETCH(double, shown);
    QFETCH(bool, checked);
    // Starting out selected makes the zero row prove that the box is really unchecked, not just
    // left alone.
    VornCheckBox *b = box(2.0, true);
    b->setValue(value);
    b->refreshWidget();
    QCOMPARE(b->getValue(), shown);
    QCOMPARE(b->findChild<QCheckBox *>()->isChecked(), checked);
}

void tst_VornCheckBox::midiGate_data()
{
    QTest::addColumn<QList<int>>("midi");
    QTest::addColumn<QList<double>>("sentValues");
    QTest::addColumn<bool>("checked");
    // clang-format off
    QTest::addRow("64 then 100 send twice") << QList<int>{64, 100} << QList<double>{2, 2} << true;
    // A MIDI 64 sends the pressed value 2, and the following 0 sends 0.
    QTest::addRow("0 sends 0")              << QList<int>{64, 0}   << QList<double>{2, 0} << false;
    // Repeated values are sent again even when the state stays the same: two zeros on an unchecked
    // box give two messages.
    QTest::addRow("0 twice")                << QList<int>{0, 0}    << QList<double>{0, 0} << false;
    // clang-format on
}

void tst_VornCheckBox::midiGate()
{
    QFETCH(QList<int>, midi);
    QFETCH(QList<double>, sentValues);
    QFETCH(bool, checked);
    VornCheckBox *b = box(2.0);
    auto spy = watchValues(b);
    for (int value : midi)
        b->setMidiValue(value);
    // Comparing the counts first keeps the loop below from reading past the recorded messages,
    // since a failed QCOMPARE leaves the test.
    QCOMPARE(spy->count(), sentValues.size());
    for (int i = 0; i < sentValues.size(); ++i)
        QCOMPARE(sent(*spy, i), ChannelValue(QStringLiteral("mute"), sentValues[i]));
    b->refreshWidget();
    QCOMPARE(b->findChild<QCheckBox *>()->isChecked(), checked);
    QCOMPARE(spy->count(), sentValues.size()); // the refresh sends nothing
}

void tst_VornCheckBox::indicatorFollowsHeight()
{
    // The width of 100 exceeds the height, so the indicator takes the height, 40, for both of its
    // sides.
    VornCheckBox *b = box(1.0, false, 100, 40);
    m_panel->show(); // resize events reach shown widgets
    auto *inner = b->findChild<QCheckBox *>();
    QCOMPARE(inner->styleSheet(),
             QStringLiteral("QCheckBox::indicator { width:40px; height: 40px; }"));
    b->setWidgetGeometry(10, 20, 100, 18);
    QCOMPARE(inner->styleSheet(),
             QStringLiteral("QCheckBox::indicator { width:18px; height: 18px; }"));
    // Here the width is the smaller side: min(12, 30) gives 12.
    b->setWidgetGeometry(10, 20, 12, 30); // the smaller side on a resize
    QCOMPARE(inner->styleSheet(),
             QStringLiteral("QCheckBox::indicator { width:12px; height: 12px; }"));
}

void tst_VornCheckBox::legacyLine_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("expected");
    // The braces hold the position and then the size, followed by the state and the channel name.
    QTest::addRow("on") << true << "ioCheckbox {10, 20} {20, 20} on mute";
    QTest::addRow("off") << false << "ioCheckbox {10, 20} {20, 20} off mute";
}

void tst_VornCheckBox::legacyLine()
{
    QFETCH(bool, checked);
    QFETCH(QString, expected);
    VornCheckBox *b = box(1.0, checked);
    // The legacy line has no place for a label, so the expected text stays the same with one set.
    b->setProperty("TNLT_label", QStringLiteral("lost"));
    b->applyInternalProperties();
    b->refreshWidget();
    QCOMPARE(b->getWidgetLine(), expected);
}

void tst_VornCheckBox::cabbageLine_data()
{
    QTest::addColumn<int>("midichan");
    QTest::addColumn<int>("midicc");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("no controller")
        << 1 << -3 << "checkbox channel(\"mute\"),  bounds(10,20,20,20), value(1)";
    QTest::addRow("controller")
        << 3 << 64 << "checkbox channel(\"mute\"),  bounds(10,20,20,20), value(1), midiCtrl(\"3,64\")";
    // clang-format on
}

void tst_VornCheckBox::cabbageLine()
{
    QFETCH(int, midichan);
    QFETCH(int, midicc);
    QFETCH(QString, expected);
    VornCheckBox *b = box(1.0, true);
    // The line is built from the current property values, with no applyInternalProperties call in
    // between.
    b->setProperty("TNLT_midichan", midichan);
    b->setProperty("TNLT_midicc", midicc);
    QCOMPARE(b->getCabbageLine(), expected);
}

void tst_VornCheckBox::qml()
{
    VornCheckBox *b = box(0.25, true);
    // The whole text is compared, including the single space after the x value and the double
    // spaces after the others.
    QCOMPARE(b->getQml(),
             QStringLiteral("\n\tCheckBox {\n"
                            "\t\tx: 10 * scaleItem.scale\n"
                            "\t\ty: 20  * scaleItem.scale\n"
                            "\t\twidth: 20  * scaleItem.scale\n"
                            "\t\theight: 20  * scaleItem.scale\n"
                            "\t\tchecked: true\n"
                            "\t\tonCheckedChanged: csound.setControlChannel(\"mute\", checked ? "
                            "0.25 : 0)\n"
                            "\t}"));
    b->setProperty("TNLT_objectName", QStringLiteral("a\"b"));
    b->applyInternalProperties();
    // A quote in the channel name must come out as \" or it would end the QML string early.
    QVERIFY(b->getQml().contains(QLatin1String("setControlChannel(\"a\\\"b\", checked")));
}

void tst_VornCheckBox::xmlText()
{
    VornCheckBox *b = box(1.0, true);
    // A fixed id makes the full text below predictable.
    b->setProperty("TNLT_uuid", QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    b->setProperty("TNLT_label", QStringLiteral("Mute & <solo>"));
    b->setProperty("TNLT_randomizable", true);
    b->setProperty("TNLT_randomizableGroup", 4);
    QCOMPARE(b->getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBCheckBox\" version=\"2\">\n"
                            "    <objectName>mute</objectName>\n"
                            "    <x>10</x>\n"
                            "    <y>20</y>\n"
                            "    <width>20</width>\n"
                            "    <height>20</height>\n"
                            "    <uuid>{11111111-2222-4333-8444-555555555555}</uuid>\n"
                            "    <visible>true</visible>\n"
                            "    <midichan>0</midichan>\n"
                            "    <midicc>-3</midicc>\n"
                            "    <description></description>\n"
                            "    <selected>true</selected>\n"
                            "    <label>Mute &amp; &lt;solo&gt;</label>\n"
                            "    <pressedValue>1</pressedValue>\n"
                            "    <randomizable group=\"4\">true</randomizable>\n"
                            "</bsbObject>"));
    // Numbers are written without padding: 1 above, 0.25 here.
    b->setProperty("TNLT_pressedValue", 0.25);
    QVERIFY(b->getWidgetXmlText().contains(QLatin1String("<pressedValue>0.25</pressedValue>")));
}

void tst_VornCheckBox::labelShownAsWritten()
{
    VornCheckBox *b = box();
    b->setProperty("TNLT_label", QStringLiteral("Mute & hold"));
    b->applyInternalProperties();
    // Qt takes a single & in button text as a shortcut marker, so it is doubled for display while
    // the saved label keeps one, escaped for XML.
    QCOMPARE(b->findChild<QCheckBox *>()->text(), QStringLiteral("Mute && hold"));
    QVERIFY(b->getWidgetXmlText().contains(QLatin1String("<label>Mute &amp; hold</label>")));
}

void tst_VornCheckBox::appliedSelectionKept()
{
    auto *b = new VornCheckBox(m_panel.get());
    b->setProperty("TNLT_selected", true);
    b->setProperty("TNLT_pressedValue", 4.0);
    b->applyInternalProperties(); // shown at once, before any tick
    QVERIFY(b->findChild<QCheckBox *>()->isChecked());
    // The channel name is empty here, which leaves the line ending in a space.
    QCOMPARE(b->getWidgetLine(), QStringLiteral("ioCheckbox {0, 0} {20, 20} on "));
    QCOMPARE(b->getValue(), 4.0);
}

void tst_VornCheckBox::dialog()
{
    VornCheckBox *b = box(1.0);
    // Registered before openProperties because the callback has to act while the dialog is open.
    whenDialogOpen(b, [](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Check Box"));
        auto *pressed = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("pressedValueBox"));
        QVERIFY(pressed);
        // A QDoubleSpinBox keeps two decimals by default, which would round the 0.125 entered
        // below.
        QCOMPARE(pressed->decimals(), 6);
        QCOMPARE(pressed->minimum(), -9999999.0);
        QCOMPARE(pressed->value(), 1.0);
        pressed->setValue(0.125);
        acceptDialog(dialog);
    });
    b->openProperties();
    QCOMPARE(b->property("TNLT_pressedValue").toDouble(), 0.125);
    auto spy = watchValues(b);
    b->findChild<QCheckBox *>()->setChecked(true);
    // The edited value must reach what the box sends, not just the stored property.
    QCOMPARE(sent(*spy, 0).second, 0.125);
}

// Provides main with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_VornCheckBox)
#include "tst_vorncheckbox.moc"
