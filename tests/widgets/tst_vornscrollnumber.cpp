/*
 * Tests the scroll number, a widget whose value changes by dragging, by a number prompt, by MIDI
 * or from a channel. Mouse events go to the inner label, while values sent out are recorded by a
 * spy on the outer widget. A drag sends its value at once, but the shown text changes only at
 * refreshWidget(). A handler installed once for the whole class answers the number prompt with
 * m_answer and records each request. The remaining tests cover the properties dialog and the
 * formats the widget is saved in, two of them by reading the written text back.
 */
#include "widgets/vornscrollnumber.h"

#include "controlstesting.h"
#include "texttesting.h"

#include "base/userprompt.h"
#include "panel/widgetlayout.h"
#include "widgets/scrollnumberwidget.h"

#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <limits>
#include <thread>

using namespace controlstesting;
using namespace texttesting;

class tst_VornScrollNumber : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decimals_data();
    void decimals();
    void dragUpAddsSteps();
    void altPressSendsZeroClamped();
    void numberDialog_data();
    void numberDialog();
    void doubleClickWithModifierOpensNothing();
    void midiMapsOntoProperties();
    void channelValueBeyondRange();
    void dialogEditsValueAndRange();

    void newWidgetXml();
    void legacyLineReadBack_data();
    void legacyLineReadBack();
    void cabbageAndCsladspa();

private:
    // The child that shows the number and takes the mouse. Clicks must go to it, not to the outer
    // widget that owns the properties.
    ScrollNumberWidget *inner(VornScrollNumber *scroll)
    {
        return scroll->findChild<ScrollNumberWidget *>();
    }
    // Sets a neutral font offset and scaling before the properties are applied, so text sizes do
    // not depend on other settings. The parent owns the widget, and cleanup() frees it.
    VornScrollNumber *makeScroll(const QVariantMap &properties)
    {
        auto *scroll = new VornScrollNumber(m_parent);
        scroll->setFontOffset(0.0);
        scroll->setFontScaling(1.0);
        setProperties(scroll, properties);
        return scroll;
    }
    // Sends a left-button event at x = 5, since only the vertical position matters to a drag. A
    // move reports the button as held even after a release, so it is the widget's own pressed
    // state that must end a drag.
    void mouse(QWidget *target, QEvent::Type type, int y, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF position(5, y);
        QMouseEvent event(type, position, target->mapToGlobal(position), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          modifiers);
        QCoreApplication::sendEvent(target, &event);
    }

    // Made anew for each test and each data row.
    QWidget *m_parent = nullptr;
    QVariant m_answer; // the number dialog's answer; invalid: cancelled
    // The requests the handler has seen since the last init().
    QList<PromptRequest> m_prompts;
};

// Installed once. The handler reads m_answer at the time of the prompt, so a test can set its
// answer any time before it opens one.
void tst_VornScrollNumber::initTestCase()
{
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        return m_answer;
    });
}

// Clears the recorded prompts but not m_answer, which keeps its last value. A test that opens the
// prompt has to set its own answer.
void tst_VornScrollNumber::init()
{
    m_parent = new QWidget;
    m_prompts.clear();
}

// Deletes the scroll numbers along with their parent.
void tst_VornScrollNumber::cleanup()
{
    delete m_parent;
    m_parent = nullptr;
}

void tst_VornScrollNumber::decimals_data()
{
    QTest::addColumn<double>("resolution");
    QTest::addColumn<int>("decimals");
    // clang-format off
    QTest::addRow("0.25")        << 0.25        << 2;
    QTest::addRow("1")           << 1.0         << 0;
    QTest::addRow("0.5")         << 0.5         << 1;
    QTest::addRow("0.001")       << 0.001       << 3;
    // Nine decimals would be needed; eight is the most the widget shows.
    QTest::addRow("0.123456789") << 0.123456789 << 8;
    // Whole numbers need no decimals, even one beyond the range of a 32-bit integer.
    QTest::addRow("3e10")        << 3e10        << 0;
    QTest::addRow("1e300")       << 1e300       << 0;
    // NaN never compares equal to a rounded form of itself, so no number of decimals fits and the
    // limit of eight is the result.
    QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 8;
    // clang-format on
}

// Decided without any integer conversion, so huge resolutions are defined too.
void tst_VornScrollNumber::decimals()
{
    QFETCH(double, resolution);
    QFETCH(int, decimals);
    QCOMPARE(VornScrollNumber::decimalsOf(resolution), decimals);
    // The same result has to come out through the property, not only from the static function.
    VornScrollNumber *scroll = makeScroll({{"resolution", resolution}});
    QCOMPARE(scroll->getDecimalPlaces(), decimals);
}

// Follows one drag: ten pixels up from 20 to 10 add 10 × 0.01 to 1.0, giving 1.1; five pixels down
// then give 1.05. Upwards means a smaller y, so the sign is turned round.
void tst_VornScrollNumber::dragUpAddsSteps()
{
    VornScrollNumber *scroll =
        makeScroll({{"objectName", "s"}, {"resolution", 0.01}, {"value", 1.0}});
    QCOMPARE(inner(scroll)->text(), QStringLiteral("1.00"));
    auto spy = watchValues(scroll);
    mouse(inner(scroll), QEvent::MouseButtonPress, 20);
    mouse(inner(scroll), QEvent::MouseMove, 10);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0).first, QStringLiteral("s"));
    // A tolerant comparison, since steps of 0.01 are not exact in binary.
    QVERIFY(qFuzzyCompare(sent(*spy, 0).second, 1.1));
    QCOMPARE(inner(scroll)->text(), QStringLiteral("1.00")); // shown at the refresh
    scroll->refreshWidget();
    QCOMPARE(inner(scroll)->text(), QStringLiteral("1.10"));
    mouse(inner(scroll), QEvent::MouseMove, 15); // down five pixels
    QVERIFY(qFuzzyCompare(sent(*spy, 1).second, 1.05));
    mouse(inner(scroll), QEvent::MouseButtonRelease, 15);
    mouse(inner(scroll), QEvent::MouseMove, 0); // no button: no drag
    // Two values in all: neither the press, the release nor the move after it sends one.
    QCOMPARE(spy->count(), 2);
    // The number shown must not end up as a label property, which would otherwise be saved with
    // the widget.
    QVERIFY(!scroll->property("TNLT_label").isValid());
}

// Alt and a press ask for zero, but zero lies below the minimum of 1, so the minimum is sent.
void tst_VornScrollNumber::altPressSendsZeroClamped()
{
    VornScrollNumber *scroll =
        makeScroll({{"objectName", "s"}, {"minimum", 1.0}, {"maximum", 5.0}, {"value", 3.0}});
    auto spy = watchValues(scroll);
    mouse(inner(scroll), QEvent::MouseButtonPress, 10, Qt::AltModifier);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("s"), 1.0));
    QVERIFY(inner(scroll)->pressed); // and a drag starts
}

void tst_VornScrollNumber::numberDialog_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<double>("expected");
    QTest::addRow("typed") << QVariant(3.5) << 3.5;
    // An invalid variant stands for a cancelled prompt. The expected 2.0 is the value the widget
    // had before.
    QTest::addRow("cancelled") << QVariant() << 2.0;
    // The handler returns 50 without regard to the maximum it was given, so the widget itself has
    // to bring the answer down to 10.
    QTest::addRow("beyond the maximum") << QVariant(50.0) << 10.0;
}

// A double click opens one prompt, filled with the present value and limits. In every row exactly
// one value is sent, so a cancelled prompt sends the old value again.
void tst_VornScrollNumber::numberDialog()
{
    QFETCH(QVariant, answer);
    QFETCH(double, expected);
    m_answer = answer;
    VornScrollNumber *scroll =
        makeScroll({{"objectName", "s"}, {"minimum", 0.0}, {"maximum", 10.0}, {"value", 2.0}});
    auto spy = watchValues(scroll);
    mouse(inner(scroll), QEvent::MouseButtonDblClick, 10);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::Number);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Enter New Value"));
    QCOMPARE(m_prompts[0].value, 2.0);
    QCOMPARE(m_prompts[0].maximum, 10.0);
    // No resolution is given here, so this is the number of decimals that goes with the default.
    QCOMPARE(m_prompts[0].decimals, 3);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("s"), expected));
}

// With Shift held, a double click neither asks for a number nor sends one.
void tst_VornScrollNumber::doubleClickWithModifierOpensNothing()
{
    VornScrollNumber *scroll = makeScroll({{"objectName", "s"}});
    auto spy = watchValues(scroll);
    mouse(inner(scroll), QEvent::MouseButtonDblClick, 10, Qt::ShiftModifier);
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(spy->count(), 0);
}

// Maps 0 to 127 linearly onto minimum to maximum, with both ends exact. The middle is not: 64
// gives -1 + 2 × 64 / 127, about 0.008, not 0.
void tst_VornScrollNumber::midiMapsOntoProperties()
{
    VornScrollNumber *scroll =
        makeScroll({{"objectName", "s"}, {"minimum", -1.0}, {"maximum", 1.0}});
    QVERIFY(scroll->acceptsMidi());
    auto spy = watchValues(scroll);
    scroll->setMidiValue(127);
    scroll->setMidiValue(0);
    scroll->setMidiValue(64);
    QCOMPARE(sent(*spy, 0).second, 1.0);
    QCOMPARE(sent(*spy, 1).second, -1.0);
    QCOMPARE(sent(*spy, 2).second, -1.0 + 2.0 * 64 / 127.0);
}

// The range limits only what is shown. A value of 1000 from a channel appears as 10.00, while the
// value kept and saved stays 1000, and nothing is sent back.
void tst_VornScrollNumber::channelValueBeyondRange()
{
    VornScrollNumber *scroll =
        makeScroll({{"objectName", "s"}, {"maximum", 10.0}, {"resolution", 0.01}});
    auto spy = watchValues(scroll);
    // Set from a second thread, as a performance would do it. The join makes sure the value is
    // there before the refresh.
    std::thread performance([scroll] { scroll->setValue(1000.0); });
    performance.join();
    scroll->refreshWidget();
    QCOMPARE(inner(scroll)->text(), QStringLiteral("10.00"));
    QCOMPARE(scroll->getValue(), 1000.0);
    QVERIFY(scroll->getWidgetXmlText().contains(QLatin1String("<value>1000.00000000</value>")));
    QCOMPARE(spy->count(), 0);
}

void tst_VornScrollNumber::dialogEditsValueAndRange()
{
    VornScrollNumber *scroll = makeScroll({{"objectName", "s"}, {"resolution", 500.0}});
    auto spy = watchValues(scroll);
    // Registered before the dialog opens; the callback edits the fields and then accepts.
    whenDialogOpen(scroll, [](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Scroll Number"));
        auto *text = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        // The value is edited as text with eight decimals, not in a number box.
        QCOMPARE(text->toPlainText(), QStringLiteral("0.00000000"));
        text->setPlainText(QStringLiteral("4.5"));
        auto *maximum = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("maximumBox"));
        QCOMPARE(maximum->value(), 999999999999.0); // the default shown at the field's limit
        maximum->setValue(8.0);
        acceptDialog(dialog);
    });
    scroll->openProperties();
    QCOMPARE(scroll->getValue(), 4.5);
    QCOMPARE(scroll->property("TNLT_maximum").toDouble(), 8.0);
    // The resolution of 500 was not edited, but its field holds 99.99 at most and Ok writes back
    // what the field shows.
    QCOMPARE(scroll->property("TNLT_resolution").toDouble(), 99.99);
    QCOMPARE(spy->count(), 0); // sent with the next change on the widget
}

// A new widget made by the panel writes its mouse control with the act attribute and the
// word, and a reload keeps the word.
void tst_VornScrollNumber::newWidgetXml()
{
    WidgetLayout panel;
    // The call returns the new widget's identifier; an empty one would mean that none was made.
    QVERIFY(!panel.createNewScrollNumber(0, 0, QStringLiteral("s")).isEmpty());
    const QString written = panel.getWidgetsText();
    QVERIFY(written.contains(
        QLatin1String("<mouseControl act=\"continuous\">continuous</mouseControl>")));
    QVERIFY(written.contains(QLatin1String("<randomizable group=\"0\">false</randomizable>")));
    WidgetLayout second;
    second.loadXmlWidgets(written);
    // value(0) gives a null pointer on an empty list instead of an invalid access, so a failed
    // load ends in the check below.
    VornWidget *again = second.getWidgets().value(0);
    QVERIFY(qobject_cast<VornScrollNumber *>(again));
    QCOMPARE(again->property("TNLT_mouseControl").toString(), QStringLiteral("continuous"));
    // Writing the reloaded panel must give the same text again, which covers every property and
    // not only the mouse control.
    QCOMPARE(second.getWidgetsText(), written);
}

// The border mode may be held as a word or as a bool; both must lead to the same two words in the
// line.
void tst_VornScrollNumber::legacyLineReadBack_data()
{
    QTest::addColumn<QVariant>("borderMode");
    QTest::addColumn<QString>("token");
    QTest::addRow("border") << QVariant("border") << "border";
    QTest::addRow("noborder") << QVariant("noborder") << "noborder";
    QTest::addRow("dialog on") << QVariant(true) << "border";
    QTest::addRow("dialog off") << QVariant(false) << "noborder";
}

// Writes the old one-line form, reads it into a second panel and expects the same line again.
void tst_VornScrollNumber::legacyLineReadBack()
{
    QFETCH(QVariant, borderMode);
    QFETCH(QString, token);
    WidgetLayout panel;
    auto *scroll = new VornScrollNumber(&panel);
    setProperties(scroll, {{"x", 10},
                           {"y", 20},
                           {"width", 80},
                           {"height", 25},
                           {"objectName", "s"},
                           {"value", 0.5},
                           {"resolution", 0.01},
                           {"fontsize", 14},
                           {"bgcolor", QColor(Qt::white)},
                           {"bgcolormode", true},
                           {"bordermode", borderMode}});
    const QString line = scroll->getWidgetLine();
    // The value stands in the line twice, near the start and at the end. Colours are written on a
    // 16-bit scale: white is 255 × 256 = 65280 for each part.
    QCOMPARE(line, QStringLiteral("ioText {10, 20} {80, 25} scroll 0.500000 0.010000 \"s\" left "
                                  "\"Arial\" 12 {0, 0, 0} {65280, 65280, 65280} background %1 "
                                  "0.500000")
                       .arg(token));
    WidgetLayout second;
    auto *again = qobject_cast<VornScrollNumber *>(readTextLine(&second, line));
    QVERIFY(again);
    QCOMPARE(again->getValue(), 0.5);
    QCOMPARE(again->property("TNLT_bordermode").toString(), token);
    // The line holds a smaller font number, 12, than the property; reading must turn it back into
    // 14, or the size would drift with each save.
    QCOMPARE(again->property("TNLT_fontsize").toInt(), 14);
    QCOMPARE(again->getWidgetLine(), line);
}

// The exports differ in wording and range: "center" becomes "centre" for Cabbage, which gets the
// default limits in full, while the Csladspa line gives -9999 to 9999 for the same widget.
void tst_VornScrollNumber::cabbageAndCsladspa()
{
    VornScrollNumber *scroll = makeScroll({{"x", 1},
                                           {"y", 2},
                                           {"width", 80},
                                           {"height", 25},
                                           {"objectName", "s"},
                                           {"alignment", "center"},
                                           {"bgcolor", QColor(Qt::white)},
                                           {"value", 0.5}});
    QCOMPARE(scroll->getCabbageLine(),
             QStringLiteral("numberbox channel(\"s\"),  bounds(1,2,80,25), align(\"centre\"), "
                            "fontcolour(0,0,0), colour(255,255,255), "
                            "range(-1000000000000,1000000000000,0.5), active(0)"));
    QCOMPARE(scroll->getCsladspaLine(), QStringLiteral("ControlPort=s|s\nRange=-9999|9999"));
    QCOMPARE(scroll->getQml(), QString());
    // The alignment property also has to reach the label that draws the number.
    QCOMPARE(int(inner(scroll)->alignment()), int(Qt::AlignCenter));
}

QTEST_MAIN(tst_VornScrollNumber)
#include "tst_vornscrollnumber.moc"
