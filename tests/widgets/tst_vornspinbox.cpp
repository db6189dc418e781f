/*
 * Checks a number box built around a QDoubleSpinBox: the decimals it shows, the values it sends
 * and the text it writes. Typed numbers, arrow keys and MIDI values go out on the channel, while a
 * number given with setValue is only stored and reaches the control at refreshWidget. The control
 * limits what it shows to its range, but the stored number stays as it came, so the two may
 * differ. A range with an end at 999999999999, plus or minus, counts as open and makes the box
 * ignore MIDI.
 */
#include "widgets/vornspinbox.h"

#include "controlstesting.h"
#include "texttesting.h"

#include "base/userprompt.h"
#include "panel/widgetlayout.h"

#include <QDoubleSpinBox>
#include <QLocale>
#include <QTest>
#include <QTextEdit>

#include <thread>

using namespace controlstesting;
using namespace texttesting;

namespace {

// The elements go into the document as they are, so they must be well-formed XML. What they leave
// out, such as the resolution, falls to the spin box's defaults.
QString spinBoxPanel(const QString &elements)
{
    return QStringLiteral("<bsbPanel><bsbObject type=\"BSBSpinBox\" version=\"2\">"
                          "<objectName>amp</objectName><x>0</x><y>0</y><width>80</width>"
                          "<height>25</height>%1</bsbObject></bsbPanel>")
        .arg(elements);
}

} // namespace

class tst_VornSpinBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decimals_data();
    void decimals();
    void newSpinBox();
    void midiIgnoredWhileOpen_data();
    void midiIgnoredWhileOpen();
    void midiMapsOntoRange();
    void typedValueSentOnReturn();
    void arrowSendsAtOnce();
    void channelValueShownNotSent();
    void styleSheet_data();
    void styleSheet();
    void dialogReadsShownLocale_data();
    void dialogReadsShownLocale();

    void legacyLine();
    void cabbageLine();
    void xmlOfNewSpinBox();
    void xmlValueReadBackExactly();
    void qmlItem();
    void csladspaLine();

private:
    // Gives the control inside the widget, which stays its owner. Its value() is what is shown and
    // can differ from the widget's getValue().
    QDoubleSpinBox *box(VornSpinBox *spin) { return spin->findChild<QDoubleSpinBox *>(); }
    // Parent of the spin boxes that a test makes directly. It is new for each row, and deleting it
    // in cleanup() deletes those boxes too.
    QWidget *m_parent = nullptr;
};

void tst_VornSpinBox::initTestCase()
{
    // Answers a prompt with Ok in place of a person, so a message box cannot hold up the run. It
    // is set once and stays in place for all the tests.
    UserPrompt::setHandler([](const PromptRequest &) { return QVariant(int(QMessageBox::Ok)); });
}

void tst_VornSpinBox::init()
{
    m_parent = new QWidget;
}

void tst_VornSpinBox::cleanup()
{
    delete m_parent;
    m_parent = nullptr;
}

void tst_VornSpinBox::decimals_data()
{
    QTest::addColumn<double>("resolution");
    QTest::addColumn<int>("decimals");
    // clang-format off
    QTest::addRow("1")     << 1.0   << 0;
    QTest::addRow("0.1")   << 0.1   << 1;
    QTest::addRow("0.5")   << 0.5   << 1;
    QTest::addRow("0.25")  << 0.25  << 2;
    QTest::addRow("0.01")  << 0.01  << 2;
    QTest::addRow("0.125") << 0.125 << 3;
    QTest::addRow("0")     << 0.0   << 0;
    QTest::addRow("-1")    << -1.0  << 0;
    // The count stops at 8, although this number would need nine places.
    QTest::addRow("1e-9")  << 1e-9  << 8;
    // Binary rounding shows in this row and the next: 0.07 * 100 is 7.000000000000001 in doubles,
    // not a whole number, and the expected count is 3 instead of 2.
    QTest::addRow("0.07")  << 0.07  << 3;
    QTest::addRow("0.55")  << 0.55  << 3;
    // clang-format on
}

void tst_VornSpinBox::decimals()
{
    QFETCH(double, resolution);
    QFETCH(int, decimals);
    // The count is checked on the static function first and then on a real control, which shows
    // that applying the resolution property uses it.
    QCOMPARE(VornSpinBox::decimalsOf(resolution), decimals);
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"resolution", resolution}});
    QCOMPARE(box(spin)->decimals(), decimals);
    if (resolution >= 0) // the control keeps its step for a negative one
        QCOMPARE(box(spin)->singleStep(), resolution);
}

void tst_VornSpinBox::newSpinBox()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {});
    // The single decimal follows from the default resolution of 0.1.
    QCOMPARE(box(spin)->text(), QStringLiteral("0.0"));
    QCOMPARE(box(spin)->minimum(), -999999999999.0);
    QCOMPARE(box(spin)->maximum(), 999999999999.0);
    QCOMPARE(int(box(spin)->alignment()), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!box(spin)->keyboardTracking());
    QVERIFY(spin->acceptsMidi());
    QCOMPARE(spin->getWidgetType(), QStringLiteral("BSBSpinBox"));
    // property() gives an invalid QVariant for a name that was never set, so these lines prove
    // that the spin box does not define a label or a border width.
    QVERIFY(!spin->property("TNLT_label").isValid());
    QVERIFY(!spin->property("TNLT_borderwidth").isValid());

    // Made by the panel's command: the same number, range and alignment.
    WidgetLayout panel;
    QVERIFY(!panel.createNewSpinBox(0, 0, QStringLiteral("amp")).isEmpty());
    // value(0) gives a null pointer for an empty list, so a failed creation ends at the QVERIFY
    // and not in a crash.
    auto *made = qobject_cast<VornSpinBox *>(panel.getWidgets().value(0));
    QVERIFY(made);
    // A stored number reaches the control only at a refresh, so this comes before the text is
    // read.
    panel.refreshWidgets();
    QCOMPARE(box(made)->text(), QStringLiteral("0.0"));
    QCOMPARE(box(made)->maximum(), 999999999999.0);
    QCOMPARE(int(box(made)->alignment()), int(Qt::AlignRight | Qt::AlignVCenter));
}

// One open end is enough to block MIDI: the second row has an ordinary maximum of 1 and the last
// an ordinary minimum of 0. The value -1e+12 lies just beyond -999999999999 and still counts as
// open.
void tst_VornSpinBox::midiIgnoredWhileOpen_data()
{
    QTest::addColumn<QString>("elements");
    QTest::addRow("new") << QString();
    QTest::addRow("open range saved as 1e+12")
        << "<minimum>-1e+12</minimum><maximum>1</maximum><resolution>0.1</resolution>";
    QTest::addRow("open maximum") << "<minimum>0</minimum><maximum>999999999999</maximum>";
}

void tst_VornSpinBox::midiIgnoredWhileOpen()
{
    QFETCH(QString, elements);
    WidgetLayout panel;
    if (elements.isEmpty())
        QVERIFY(!panel.createNewSpinBox(0, 0, QStringLiteral("amp")).isEmpty());
    else
        panel.loadXmlWidgets(spinBoxPanel(elements));
    auto *spin = qobject_cast<VornSpinBox *>(panel.getWidgets().value(0));
    QVERIFY(spin);
    auto spy = watchValues(spin);
    const double before = spin->getValue();
    // The message must be announced before the call that causes it. Qt Test fails the test if it
    // does not come, so this also proves that the call reached the branch for an unset range.
    QTest::ignoreMessage(QtDebugMsg, "VornSpinBox::setMidiValue ranges not set.");
    spin->setMidiValue(64);
    QCOMPARE(spy->count(), 0);
    QCOMPARE(spin->getValue(), before);
}

void tst_VornSpinBox::midiMapsOntoRange()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"minimum", 0.0}, {"maximum", 1.0}, {"objectName", "amp"}});
    auto spy = watchValues(spin);
    spin->setMidiValue(64);
    QCOMPARE(spy->count(), 1);
    // 64 / 127 is about 0.504 and is sent and stored in full. The control has one decimal by
    // default, so a value read back from it would be 0.5.
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("amp"), 64 / 127.0));
    QCOMPARE(spin->getValue(), 64 / 127.0);
    spin->setMidiValue(127);
    QCOMPARE(sent(*spy, 1).second, 1.0);
    spin->setMidiValue(0);
    // The spy keeps the earlier values, which is why this third message is at index 2.
    QCOMPARE(sent(*spy, 2).second, 0.0);
}

// Keyboard tracking is off: nothing leaves while the user types, one value leaves at Return.
void tst_VornSpinBox::typedValueSentOnReturn()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"objectName", "amp"}});
    auto spy = watchValues(spin);
    QDoubleSpinBox *field = box(spin);
    // With the old text selected, the typed characters replace the number shown instead of being
    // added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2.5"));
    QCOMPARE(spy->count(), 0);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("amp"), 2.5));
    QCOMPARE(spin->getValue(), 2.5);
    // The panel hands the value back to its sender: shown again, not sent again.
    spin->setValue(2.5);
    spin->refreshWidget();
    QCOMPARE(spy->count(), 1);
}

void tst_VornSpinBox::arrowSendsAtOnce()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"objectName", "amp"}, {"resolution", 0.25}});
    auto spy = watchValues(spin);
    // Keyboard tracking holds back typed text only; a step is sent at once. From 0 one step adds
    // the resolution of 0.25, which the two decimals derived from it can hold without rounding.
    QTest::keyClick(box(spin), Qt::Key_Up);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0).second, 0.25);
}

void tst_VornSpinBox::channelValueShownNotSent()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"objectName", "amp"}, {"minimum", 0.0}, {"maximum", 1.0}});
    auto spy = watchValues(spin);
    // Qt widgets may be used only on the GUI thread, so setValue called from here stores the
    // number and leaves the control alone. The join lets the checks below read it without a race.
    std::thread performance([spin] { spin->setValue(5.0); });
    performance.join();
    QCOMPARE(box(spin)->value(), 0.0); // only at the refresh
    spin->refreshWidget();
    // The control cuts 5 to its maximum of 1. The cut number must not flow back: the stored value
    // and the XML keep 5, and nothing is sent.
    QCOMPARE(box(spin)->value(), 1.0);
    QCOMPARE(spin->getValue(), 5.0);
    QCOMPARE(spy->count(), 0);
    QVERIFY(spin->getWidgetXmlText().contains(QLatin1String("<value>5</value>")));
}

// The size in the sheet is one more than the fontsize property: 20 gives 21px, and the default of
// 12 gives 13px. The background colour appears in the row that turns bgcolormode on.
void tst_VornSpinBox::styleSheet_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("sheet");
    // clang-format off
    QTest::addRow("defaults, black text")
        << QVariantMap{{"color", QColor(Qt::black)}}
        << "QDoubleSpinBox {font-family: \"Arial\";font-size: 13px;color: #000000; }";
    QTest::addRow("no text colour")
        << QVariantMap{}
        << "QDoubleSpinBox {font-family: \"Arial\";font-size: 13px;color: #000000; }";
    QTest::addRow("white background")
        << QVariantMap{{"bgcolor", QColor(Qt::white)}, {"bgcolormode", true}, {"fontsize", 20}}
        << "QDoubleSpinBox {font-family: \"Arial\";font-size: 21px;color: #000000;"
           "background-color:#ffffff; }";
    // clang-format on
}

void tst_VornSpinBox::styleSheet()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, sheet);
    // The object is named so that it lives to the end of the test; a temporary would be gone
    // before the spin box is made.
    const SheetLooksOnly sheets; // the sheet shows the whole look
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, properties);
    QCOMPARE(box(spin)->styleSheet(), sheet);
}

void tst_VornSpinBox::dialogReadsShownLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    // clang-format off
    QTest::addRow("German, kept")     << "de_DE" << "0,5" << QString() << 0.5;
    QTest::addRow("German, a point")  << "de_DE" << "0,5" << "0.75"    << 0.75;
    QTest::addRow("C, kept")          << "C"     << "0.5" << QString() << 0.5;
    QTest::addRow("not a number")     << "C"     << "0.5" << "abc"     << 0.0;
    // clang-format on
}

// The text row shows the number as the control shows it, in its locale, and reads it back
// in that locale (a point is read too); a text that is no number gives 0.
void tst_VornSpinBox::dialogReadsShownLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    // A QLocale made without arguments copies the current default, which is kept here to be put
    // back later.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    QWidget panel; // made after the change: widgets take their locale from their parent
    auto *spin = new VornSpinBox(&panel);
    setProperties(spin, {{"value", 0.5}, {"objectName", "amp"}});
    auto spy = watchValues(spin);
    QString seen;
    // seen is captured by reference and filled while openProperties runs, so it can be checked
    // after the dialog has closed.
    whenDialogOpen(spin, [&seen, typed](QDialog *dialog) {
        auto *text = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        seen = text->toPlainText();
        if (!typed.isEmpty())
            text->setPlainText(typed);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("SpinBox"));
        // The dialog contains a border width field, but the spin box has no such property, so the
        // field has to be hidden.
        QVERIFY(!dialog->findChild<QSpinBox *>(QStringLiteral("borderWidthSpinBox"))
                     ->isVisibleTo(dialog));
        acceptDialog(dialog);
    });
    spin->openProperties();
    // The locale is put back before the checks, because a failing QCOMPARE leaves the function at
    // once and the tests that follow would run in German.
    QLocale::setDefault(previous);
    QCOMPARE(seen, shown);
    QCOMPARE(spin->property("TNLT_value").toDouble(), stored);
    QCOMPARE(spin->getValue(), stored);
    QCOMPARE(spy->count(), 0); // the dialog's value is not sent
}

void tst_VornSpinBox::legacyLine()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"x", 10},
                         {"y", 20},
                         {"width", 80},
                         {"height", 25},
                         {"objectName", "amp"},
                         {"value", 0.5},
                         {"fontsize", 14},
                         {"color", QColor(Qt::black)}});
    // The second colour of the line is taken from the control's palette, so it is set to white
    // here. Each part is written times 256: 255 * 256 = 65280.
    QPalette palette = box(spin)->palette();
    palette.setColor(QPalette::Window, Qt::white);
    box(spin)->setPalette(palette);
    // The font size in the line is 2 less than the property: 14 is written as 12, and 16 further
    // down as 14. The value appears twice, before the resolution and at the very end.
    QCOMPARE(spin->getWidgetLine(),
             QStringLiteral("ioText {10, 20} {80, 25} editnum 0.500000 0.100000 \"amp\" right "
                            "\"Arial\" 12 {0, 0, 0} {65280, 65280, 65280} nobackground noborder "
                            "0.500000"));
    // A font chosen in the dialog is written as it is.
    setProperties(spin, {{"font", "Helvetica"}, {"fontsize", 16}, {"value", 7.0}});
    QVERIFY(spin->getWidgetLine().contains(QLatin1String(" \"Helvetica\" 14 {")));
    QVERIFY(spin->getWidgetLine().endsWith(QLatin1String(" 7.000000")));
}

void tst_VornSpinBox::cabbageLine()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"x", 10},
                         {"y", 20},
                         {"width", 80},
                         {"height", 25},
                         {"objectName", "amp"},
                         {"minimum", 0.0},
                         {"maximum", 1.0},
                         {"value", 0.5},
                         {"resolution", 0.01},
                         {"color", QColor(Qt::black)},
                         {"bgcolor", QColor(Qt::white)},
                         {"midichan", 1},
                         {"midicc", 7}});
    QCOMPARE(spin->getCabbageLine(),
             QStringLiteral("numberbox channel(\"amp\"),  bounds(10,20,80,25), "
                            "range(0,1,0.5,1,0.01),  fontcolour(0,0,0), colour(255,255,255) , "
                            "midiCtrl(\"1,7\")"));
    // setProperties changes only what it is given, so the colours stay. Channel 0 removes the MIDI
    // part even though controller 7 is still set, and the space before it remains at the end of
    // the line.
    setProperties(spin, {{"midichan", 0}});
    QVERIFY(spin->getCabbageLine().endsWith(QLatin1String("colour(255,255,255) ")));
}

void tst_VornSpinBox::xmlOfNewSpinBox()
{
    auto *spin = new VornSpinBox(m_parent);
    // The uuid is fixed so that the text can be compared whole; the rest are defaults. The
    // resolution is padded to eight decimals, while the value and the limits are not, and the
    // limits are written digit by digit instead of as 1e+12.
    setProperties(spin, {{"uuid", "{s}"}});
    QCOMPARE(spin->getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBSpinBox\" version=\"2\">\n"
                            "    <objectName></objectName>\n"
                            "    <x>0</x>\n"
                            "    <y>0</y>\n"
                            "    <width>20</width>\n"
                            "    <height>20</height>\n"
                            "    <uuid>{s}</uuid>\n"
                            "    <visible>true</visible>\n"
                            "    <midichan>0</midichan>\n"
                            "    <midicc>-3</midicc>\n"
                            "    <description></description>\n"
                            "    <alignment>right</alignment>\n"
                            "    <font>Arial</font>\n"
                            "    <fontsize>12</fontsize>\n"
                            "    <color>\n"
                            "        <r>0</r>\n"
                            "        <g>0</g>\n"
                            "        <b>0</b>\n"
                            "    </color>\n"
                            "    <bgcolor mode=\"nobackground\">\n"
                            "        <r>0</r>\n"
                            "        <g>0</g>\n"
                            "        <b>0</b>\n"
                            "    </bgcolor>\n"
                            "    <resolution>0.10000000</resolution>\n"
                            "    <minimum>-999999999999</minimum>\n"
                            "    <maximum>999999999999</maximum>\n"
                            "    <randomizable group=\"0\">false</randomizable>\n"
                            "    <value>0</value>\n"
                            "</bsbObject>"));
}

// The value, minimum and maximum come back exactly, and the open range stays open.
void tst_VornSpinBox::xmlValueReadBackExactly()
{
    WidgetLayout panel;
    // The number has seven decimals and the control shows one by default, so the text written has
    // to come from the stored value and not from the control.
    panel.loadXmlWidgets(spinBoxPanel(QStringLiteral("<value>1.2345678</value>")));
    auto *spin = qobject_cast<VornSpinBox *>(panel.getWidgets().value(0));
    QVERIFY(spin);
    const QString written = panel.getWidgetsText();
    QVERIFY(written.contains(QLatin1String("<value>1.2345678</value>")));
    WidgetLayout second;
    second.loadXmlWidgets(written);
    auto *again = qobject_cast<VornSpinBox *>(second.getWidgets().value(0));
    QVERIFY(again);
    QCOMPARE(again->getValue(), 1.2345678);
    QCOMPARE(again->property("TNLT_minimum").toDouble(), -999999999999.0);
    // Loading and saving again must change nothing at all in the text, not just in the numbers.
    QCOMPARE(second.getWidgetsText(), written);
}

void tst_VornSpinBox::qmlItem()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"resolution", 1.0},
                         {"minimum", 0.0},
                         {"maximum", 10.0},
                         {"value", 3.7},
                         {"objectName", "a\"b"}});
    // The QML SpinBox works with whole numbers, so 3.7 is cut to 3 and not rounded to 4. The quote
    // in the channel is escaped for the string literal.
    const QString qml = spin->getQml();
    QVERIFY(qml.startsWith(QLatin1String("\n\tSpinBox {\n\t\tx: 0 * scaleItem.scale\n")));
    QVERIFY(qml.contains(QLatin1String("\t\tfrom: 0\n\t\tto: 10\n\t\tstepSize: 1\n\t\tvalue: 3\n"
                                       "\t\teditable: true\n")));
    QVERIFY(qml.contains(
        QLatin1String("\t\tonValueChanged: csound.setControlChannel(\"a\\\"b\", value)\n\t}")));
    // A step of 0.5 has no counterpart there, so getQml gives an empty string and a debug message.
    // A caller must be ready to get no item for such a box.
    setProperties(spin, {{"resolution", 0.5}});
    QTest::ignoreMessage(QtDebugMsg, "stepsize not integer");
    QCOMPARE(spin->getQml(), QString());
}

void tst_VornSpinBox::csladspaLine()
{
    auto *spin = new VornSpinBox(m_parent);
    setProperties(spin, {{"objectName", "amp"}, {"minimum", 0.0}, {"maximum", 1.0}});
    // The range written is -9999 to 9999 although this box runs from 0 to 1; its own limits do not
    // appear in the line.
    QCOMPARE(spin->getCsladspaLine(), QStringLiteral("ControlPort=amp|amp\nRange=-9999|9999"));
}

// The moc file is included after this because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_VornSpinBox)
#include "tst_vornspinbox.moc"
