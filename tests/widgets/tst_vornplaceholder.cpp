/*
 * Checks that widgets still built on VornPlaceholder give back the XML they were loaded from, one
 * element at a time and as a whole panel. One table maps each XML type to a factory and a
 * compile-time flag, and that flag filters the fixture: types whose class doesn't derive from
 * VornPlaceholder are left out, and the two fixture tests skip when no type remains. Single
 * elements go through a small local reader into widget properties, while the panel test uses
 * WidgetLayout's own loader. Two further tests don't depend on the fixture's contents: one edits a
 * widget after loading, the other asks bare widgets for their type.
 */
#include "widgets/vornplaceholder.h"

#include "base/userprompt.h"
#include "panel/widgetlayout.h"
#include "tests/testing.h"
#include "widgets/vorncheckbox.h"
#include "widgets/vorncombobox.h"
#include "widgets/vornconsole.h"
#include "widgets/vorngraph.h"
#include "widgets/vornknob.h"
#include "widgets/vornlineedit.h"
#include "widgets/vornmeter.h"
#include "widgets/vornscope.h"
#include "widgets/vornscrollnumber.h"
#include "widgets/vornslider.h"
#include "widgets/vornspinbox.h"
#include "widgets/vorntable.h"
#include "widgets/vorntext.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

namespace {

// Every kind by XML type, as the panel's factory makes it, and whether it is still a
// placeholder: kinds that have been built are left to their own tests.
struct Kind
{
    // The widget is created with the given parent, which then owns it, so callers keep only a
    // plain pointer.
    std::function<VornWidget *(QWidget *)> make;
    bool placeholder;
};

// Factory and flag come from the same T, so a widget class that changes its base moves in or out
// of the placeholder tests without an edit to the table.
template <typename T> Kind kindOf()
{
    return {[](QWidget *parent) -> VornWidget * { return new T(parent); },
            std::is_base_of_v<VornPlaceholder, T>};
}

// VornText serves two XML types and learns which one only through setType, so a plain kindOf can't
// make it. The word is captured by value because the lambda lives on in the static table after
// this call has returned.
Kind textKind(const QString &word)
{
    return {[word](QWidget *parent) -> VornWidget * {
                auto *text = new VornText(parent);
                text->setType(word);
                return text;
            },
            std::is_base_of_v<VornPlaceholder, VornText>};
}

const std::map<QString, Kind> &kinds()
{
    // Built on the first call and shared afterwards. The three slider types lead to one class,
    // which picks the type it reports from its geometry.
    static const std::map<QString, Kind> all{
        {QStringLiteral("BSBSlider"), kindOf<VornSlider>()},
        {QStringLiteral("BSBHSlider"), kindOf<VornSlider>()},
        {QStringLiteral("BSBVSlider"), kindOf<VornSlider>()},
        {QStringLiteral("BSBKnob"), kindOf<VornKnob>()},
        {QStringLiteral("BSBCheckBox"), kindOf<VornCheckBox>()},
        {QStringLiteral("BSBDropdown"), kindOf<VornComboBox>()},
        {QStringLiteral("BSBLabel"), textKind(QStringLiteral("label"))},
        {QStringLiteral("BSBDisplay"), textKind(QStringLiteral("display"))},
        {QStringLiteral("BSBLineEdit"), kindOf<VornLineEdit>()},
        {QStringLiteral("BSBScrollNumber"), kindOf<VornScrollNumber>()},
        {QStringLiteral("BSBSpinBox"), kindOf<VornSpinBox>()},
        {QStringLiteral("BSBController"), kindOf<VornMeter>()},
        {QStringLiteral("BSBScope"), kindOf<VornScope>()},
        {QStringLiteral("BSBGraph"), kindOf<VornGraph>()},
        {QStringLiteral("BSBTableDisplay"), kindOf<VornTable>()},
        {QStringLiteral("BSBConsole"), kindOf<VornConsole>()},
    };
    return all;
}

bool isPlaceholderKind(const QString &type)
{
    // A type missing from the table counts as no placeholder, so its elements are silently left
    // out of the fixture tests; a kind has to be listed above to be covered.
    const auto kind = kinds().find(type);
    return kind != kinds().end() && kind->second.placeholder;
}

const QRegularExpression &objectPattern()
{
    // [\s\S] also matches line breaks, and the lazy *? ends at the first closing tag, so
    // neighbouring objects don't merge into one match. The final newline belongs to the match:
    // dropping an object then leaves no blank line, and an object without a newline after it isn't
    // found.
    static const QRegularExpression objects(
        QStringLiteral("<bsbObject type=\"(\\w+)\"[\\s\\S]*?</bsbObject>\n"));
    return objects;
}

// The fixture panel without the elements of kinds that are no longer placeholders.
QString placeholderPanelText(int *count)
{
    QString text = fixtureText(QStringLiteral("panel-placeholders.xml"));
    QString kept;
    int last = 0;
    *count = 0;
    auto match = objectPattern().globalMatch(text);
    while (match.hasNext()) {
        const QRegularExpressionMatch object = match.next();
        // Copies the text between the previous object and this one. With last at 40 and an object
        // spanning 100 to 250, 60 characters are kept and last then becomes 250.
        kept += text.mid(last, object.capturedStart() - last);
        if (isPlaceholderKind(object.captured(1))) {
            kept += object.captured(0);
            ++*count;
        }
        // Moves on for dropped objects too; otherwise their text would be copied as part of the
        // next gap.
        last = object.capturedEnd();
    }
    // The tail after the last object completes the panel. Without any match last is still 0 and
    // the text comes back whole.
    return kept + text.mid(last);
}

// The reading rule, reduced to what the head and the value properties need.
void readChildren(VornWidget *widget, const QDomElement &object)
{
    // Visits direct child elements only. A nested one such as color arrives as its joined text, so
    // r 1, g 2, b 3 becomes "123"; the structure survives only through the element handed to
    // keepXmlElement.
    for (QDomElement child = object.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        const QByteArray property = "TNLT_" + name.toLatin1();
        // The branch decides which type the property holds: int, bool, double or string. The
        // "alue" ending catches both "value" and names like "xValue", whatever the case of the v.
        if (name == QLatin1String("x") || name == QLatin1String("y")
            || name == QLatin1String("width") || name == QLatin1String("height")
            || name == QLatin1String("midichan") || name == QLatin1String("midicc"))
            widget->setProperty(property.constData(), child.text().toInt());
        else if (name == QLatin1String("visible"))
            widget->setProperty(property.constData(), child.text() == QLatin1String("true"));
        else if (name.endsWith(QLatin1String("alue")))
            widget->setProperty(property.constData(), child.text().toDouble());
        else
            widget->setProperty(property.constData(), child.text());
    }
}

// A kind that stays a placeholder whatever kinds get built.
class TestKind : public VornPlaceholder
{
public:
    explicit TestKind(QWidget *parent)
        : VornPlaceholder(parent, QStringLiteral("BSBKnob"), "TNLT_value")
    {}
    bool acceptsMidi() override { return true; }
};

} // namespace

class tst_VornPlaceholder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void elementWrittenBack_data();
    void elementWrittenBack();
    void panelRoundTrip();
    void editedHeadKeepsOwnElements();
    void typesWithoutElement();

private:
    // Filled by the handler set in initTestCase and never cleared, so a prompt raised by an
    // earlier test also fails the check in panelRoundTrip.
    QList<PromptRequest> m_prompts;
};

void tst_VornPlaceholder::initTestCase()
{
    // Answers each prompt with Ok and records it, so a run doesn't wait for a user and the tests
    // can still tell that one was raised.
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        return QVariant(int(QMessageBox::Ok));
    });
    // An empty fixture would give no rows and a count of 0, and the fixture tests would skip
    // instead of failing.
    QVERIFY(!fixtureText(QStringLiteral("panel-placeholders.xml")).isEmpty());
}

void tst_VornPlaceholder::elementWrittenBack_data()
{
    QTest::addColumn<QString>("element");
    auto match = objectPattern().globalMatch(fixtureText(QStringLiteral("panel-placeholders.xml")));
    int rows = 0;
    while (match.hasNext()) {
        const QRegularExpressionMatch object = match.next();
        if (isPlaceholderKind(object.captured(1))) {
            // Cuts off the newline that the pattern includes, since the widget's own text ends at
            // the closing tag.
            QTest::addRow("%s", qPrintable(object.captured(1))) << object.captured(0).chopped(1);
            ++rows;
        }
    }
    // The empty element is the signal for elementWrittenBack to skip.
    if (rows == 0)
        QTest::addRow("none") << QString();
}

// Each kind writes its element back exactly as it was read: head, own elements, attributes,
// number formats, nested colours and item lists.
void tst_VornPlaceholder::elementWrittenBack()
{
    QFETCH(QString, element);
    if (element.isEmpty())
        QSKIP("every kind of the fixture is built");
    QDomDocument document;
    QVERIFY(document.setContent(element));
    const QDomElement object = document.documentElement();
    QWidget panel;
    // The lookup can't miss, as rows are made only for types in the table. The cast gives null for
    // a widget that isn't a placeholder, and the check below stops the test before it is used.
    auto *widget = qobject_cast<VornPlaceholder *>(
        kinds().at(object.attribute(QStringLiteral("type"))).make(&panel));
    QVERIFY(widget);
    readChildren(widget, object);
    widget->keepXmlElement(object);
    widget->applyInternalProperties();
    QCOMPARE(widget->getWidgetXmlText(), element);
    QCOMPARE(widget->getWidgetLine(), QString());
    widget->refreshWidget();
    QVERIFY(!widget->isValueChanged());
}

void tst_VornPlaceholder::panelRoundTrip()
{
    int count = 0;
    const QString text = placeholderPanelText(&count);
    if (count == 0)
        QSKIP("every kind of the fixture is built");
    WidgetLayout panel;
    panel.loadXmlWidgets(text);
    // Loading the panel must not have asked the user anything.
    QVERIFY(m_prompts.isEmpty());
    const QList<VornWidget *> widgets = panel.getWidgets();
    QCOMPARE(widgets.size(), count);
    for (VornWidget *widget : widgets)
        QVERIFY2(qobject_cast<VornPlaceholder *>(widget), qPrintable(widget->getWidgetType()));
    // Compares the entire text, so the order of the objects and everything between them has to
    // survive as well.
    QCOMPARE(panel.getWidgetsText(), text);

    // Starting values come from the value properties, so the engine reads them at the start.
    if (isPlaceholderKind(QStringLiteral("BSBController"))) {
        QCOMPARE(panel.getValueForChannel(QStringLiteral("mx"), nullptr, -1), 0.3);
        QCOMPARE(panel.getValueForChannel(QStringLiteral("my"), nullptr, -1), 0.7);
    }
    if (isPlaceholderKind(QStringLiteral("BSBSpinBox")))
        QCOMPARE(panel.getValueForChannel(QStringLiteral("spin"), nullptr, -1), 7.0);

    // Written and read again, nothing changes.
    WidgetLayout second;
    second.loadXmlWidgets(panel.getWidgetsText());
    QCOMPARE(second.getWidgetsText(), text);
}

void tst_VornPlaceholder::editedHeadKeepsOwnElements()
{
    QDomDocument document;
    // Leaves out most of the head on purpose: y, width, height and the rest of the expected head
    // must come from the widget itself.
    QVERIFY(document.setContent(QStringLiteral(
        "<bsbObject type=\"BSBKnob\" version=\"2\"><objectName>k</objectName><x>1</x>"
        "<minimum>0.5</minimum><color><r>1</r><g>2</g><b>3</b></color></bsbObject>")));
    QWidget panel;
    TestKind knob(&panel);
    readChildren(&knob, document.documentElement());
    // The element has no uuid, so a fixed one is set to make the expected text predictable.
    knob.setProperty("TNLT_uuid", QStringLiteral("{k}"));
    knob.keepXmlElement(document.documentElement());
    knob.applyInternalProperties();
    // Edited after the element was kept, which still says x 1 and name k. Finding 50 and k2 in the
    // output shows that the head is written from the properties, not copied from the element.
    knob.setProperty("TNLT_x", 50);
    knob.setProperty("TNLT_objectName", QStringLiteral("k2"));
    knob.applyInternalProperties();
    // The full head comes first, then the element's own children with their text unchanged and the
    // nested colour indented one level deeper.
    QCOMPARE(knob.getWidgetXmlText(), QStringLiteral("<bsbObject type=\"BSBKnob\" version=\"2\">\n"
                                                     "    <objectName>k2</objectName>\n"
                                                     "    <x>50</x>\n"
                                                     "    <y>0</y>\n"
                                                     "    <width>20</width>\n"
                                                     "    <height>20</height>\n"
                                                     "    <uuid>{k}</uuid>\n"
                                                     "    <visible>true</visible>\n"
                                                     "    <midichan>0</midichan>\n"
                                                     "    <midicc>-3</midicc>\n"
                                                     "    <description></description>\n"
                                                     "    <minimum>0.5</minimum>\n"
                                                     "    <color>\n"
                                                     "        <r>1</r>\n"
                                                     "        <g>2</g>\n"
                                                     "        <b>3</b>\n"
                                                     "    </color>\n"
                                                     "</bsbObject>"));
    QVERIFY(knob.acceptsMidi());
}

void tst_VornPlaceholder::typesWithoutElement()
{
    // Declared before the widgets so that it is destroyed after them; each child detaches itself
    // first and isn't deleted a second time.
    QWidget panel;
    VornSlider slider(&panel);
    // The same slider changes type with its shape: 20 by 100 is vertical, 100 by 20 horizontal.
    slider.setWidgetGeometry(0, 0, 20, 100);
    QCOMPARE(slider.getWidgetType(), QStringLiteral("BSBVSlider"));
    slider.setWidgetGeometry(0, 0, 100, 20);
    QCOMPARE(slider.getWidgetType(), QStringLiteral("BSBHSlider"));
    VornText text(&panel);
    text.setType(QStringLiteral("label"));
    QCOMPARE(text.getWidgetType(), QStringLiteral("BSBLabel"));
    text.setType(QStringLiteral("display"));
    QCOMPARE(text.getWidgetType(), QStringLiteral("BSBDisplay"));
    // Each temporary lives until the end of its statement and leaves the panel's child list when
    // destroyed.
    QCOMPARE(VornLineEdit(&panel).getWidgetType(), QStringLiteral("BSBLineEdit"));
    QCOMPARE(VornScrollNumber(&panel).getWidgetType(), QStringLiteral("BSBScrollNumber"));
    QCOMPARE(VornSpinBox(&panel).getWidgetType(), QStringLiteral("BSBSpinBox"));
    QCOMPARE(VornMeter(&panel).getWidgetType(), QStringLiteral("BSBController"));
    QCOMPARE(VornScope(&panel).getWidgetType(), QStringLiteral("BSBScope"));
    QCOMPARE(VornGraph(&panel).getWidgetType(), QStringLiteral("BSBGraph"));
    QCOMPARE(VornTable(&panel).getWidgetType(), QStringLiteral("BSBTableDisplay"));
    QCOMPARE(VornConsole(&panel).getWidgetType(), QStringLiteral("BSBConsole"));
    QCOMPARE(VornComboBox(&panel).getWidgetType(), QStringLiteral("BSBDropdown"));
    QCOMPARE(VornCheckBox(&panel).getWidgetType(), QStringLiteral("BSBCheckBox"));
    QCOMPARE(VornKnob(&panel).getWidgetType(), QStringLiteral("BSBKnob"));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(tst_VornPlaceholder)
#include "tst_vornplaceholder.moc"
