/*
 * Keeps the table of widget kinds and writes the XML description each new widget starts from. A
 * row ties the type names and the word of a kind to a function that constructs the widget and one
 * that writes its default bsbObject element. The describe functions share one order of calls on a
 * DescriptionWriter: object() first, which leaves the element open, then the settings, then
 * finish() by the caller. Lookups walk the table from the front, so the earlier of two matching
 * rows wins. The table is one static without a lock, shared by the lookups and addKind.
 */
#include "widgetfactory.h"

#include "widgets/vornbutton.h"
#include "widgets/vorncheckbox.h"
#include "widgets/vorncombobox.h"
#include "widgets/vornconsole.h"
#include "widgets/vorndummy.h"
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

#include <QColor>
#include <QtGlobal>

namespace WidgetFactory {

// Only stores its arguments; no XML is written before object() is called. m_writer points into
// m_text from its default initialiser, and m_text is declared first, so the string exists by the
// time the writer is bound to it.
DescriptionWriter::DescriptionWriter(int x, int y, const QString &channel, int widgetsBefore,
                                     bool named)
    : m_x(x)
    , m_y(y)
    , m_channel(channel)
    , m_widgetsBefore(widgetsBefore)
    , m_named(named)
{}

// Writes the start tag and the five common children but no end tag, so that whatever the caller
// writes next lands inside bsbObject. The attributes must come straight after writeStartElement,
// as the stream writer takes none once a child has begun. A knob at (20, 30) gets x 20, y 30,
// width 80 and height 80, after its objectName.
void DescriptionWriter::object(const char *type, const QString &objectName, int width, int height)
{
    m_writer.writeStartElement(QStringLiteral("bsbObject"));
    m_writer.writeAttribute(QStringLiteral("type"), QLatin1String(type));
    m_writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2"));
    element("objectName", objectName);
    element("x", QString::number(m_x));
    element("y", QString::number(m_y));
    element("width", QString::number(width));
    element("height", QString::number(height));
}

// Writes start tag, text and end tag in one go. The stream writer escapes characters such as an
// ampersand in value, so a channel name that holds one stays plain text.
void DescriptionWriter::element(const char *name, const QString &value)
{
    m_writer.writeTextElement(QLatin1String(name), value);
}

void DescriptionWriter::colour(const char *name, int r, int g, int b, const char *mode)
{
    m_writer.writeStartElement(QLatin1String(name));
    // A null mode leaves the attribute out altogether instead of writing an empty one. It has to
    // be written before r, the first child.
    if (mode)
        m_writer.writeAttribute(QStringLiteral("mode"), QLatin1String(mode));
    m_writer.writeTextElement(QStringLiteral("r"), QString::number(r));
    m_writer.writeTextElement(QStringLiteral("g"), QString::number(g));
    m_writer.writeTextElement(QStringLiteral("b"), QString::number(b));
    m_writer.writeEndElement();
}

// The font and the two colours are fixed; the arguments choose alignment, border and the mode of
// bgcolor. The background colour is white in either case, so a label stores white together with
// the mode nobackground.
void DescriptionWriter::textSettings(bool background, bool border, const char *alignment)
{
    element("alignment", QLatin1String(alignment));
    element("font", QStringLiteral("Arial"));
    element("fontsize", QStringLiteral("10"));
    colour("color", 0, 0, 0, nullptr);
    colour("bgcolor", 255, 255, 255, background ? "background" : "nobackground");
    element("bordermode", border ? QStringLiteral("border") : QStringLiteral("noborder"));
}

// Opens a nested element that the caller must close with endElement() before finish(), which
// closes one level only.
void DescriptionWriter::startElement(const char *name)
{
    m_writer.writeStartElement(QLatin1String(name));
}

void DescriptionWriter::endElement()
{
    m_writer.writeEndElement();
}

// Call it once, at the end: it closes bsbObject alone, so an inner element left open would take
// this end tag and leave bsbObject unclosed. The text has no XML declaration, as none is ever
// started.
QString DescriptionWriter::finish()
{
    m_writer.writeEndElement();
    return m_text;
}

namespace {

const QColor DefaultLineEditBackground(240, 240, 240);

// The type name is not used: a class made this way treats all the xmlTypes of its row alike. Each
// instantiation has the signature that the create column of the table asks for.
template <typename Widget> VornWidget *make(const QString &, QWidget *parent)
{
    return new Widget(parent);
}

// One class serves two kinds, told apart by the XML type: BSBLabel becomes a label and any other
// type a display.
VornWidget *makeText(const QString &xmlType, QWidget *parent)
{
    auto *text = new VornText(parent);
    text->setTransparentForMouse(true);
    text->setType(xmlType == QLatin1String("BSBLabel") ? QStringLiteral("label")
                                                       : QStringLiteral("display"));
    return text;
}

// Mode and colour are set before the description is read, so they are defaults: a bgcolor element
// replaces the colour, and its mode nobackground turns the background off again.
VornWidget *makeLineEdit(const QString &, QWidget *parent)
{
    auto *lineEdit = new VornLineEdit(parent);
    lineEdit->setProperty("TNLT_bgcolormode", true);
    lineEdit->setProperty("TNLT_bgcolor", DefaultLineEditBackground);
    return lineEdit;
}

// The default descriptions: the settings a new widget of each kind starts with, the same
// as the kind's default legacy line gives.

void describeSlider(DescriptionWriter &d)
{
    d.object("BSBVSlider", d.channel(), 20, 100);
    d.element("minimum", QStringLiteral("0"));
    d.element("maximum", QStringLiteral("1"));
    d.element("value", QStringLiteral("0"));
}

void describeLabel(DescriptionWriter &d)
{
    d.object("BSBLabel", QString(), 80, 25); // the name is the label's text, not its channel
    d.textSettings(false, false);
    d.element("precision", QStringLiteral("3"));
    d.element("label", d.channel());
}

void describeDisplay(DescriptionWriter &d)
{
    d.object("BSBDisplay", d.channel(), 80, 25);
    d.textSettings(false, true);
    d.element("precision", QStringLiteral("3"));
    d.element("label", QStringLiteral("Display"));
}

void describeScrollNumber(DescriptionWriter &d)
{
    d.object("BSBScrollNumber", d.channel(), 80, 25);
    d.textSettings(true, true);
    d.element("resolution", QStringLiteral("0.001"));
    d.element("value", QStringLiteral("0"));
}

void describeLineEdit(DescriptionWriter &d)
{
    d.object("BSBLineEdit", d.channel(), 100, 25);
    d.textSettings(true, true);
    d.element("label", QStringLiteral("Type here"));
}

void describeSpinBox(DescriptionWriter &d)
{
    d.object("BSBSpinBox", d.channel(), 80, 25);
    d.textSettings(false, false, "right"); // numbers line up on the right
    d.element("resolution", QStringLiteral("0.1"));
    d.element("value", QStringLiteral("0"));
}

void describeButton(DescriptionWriter &d)
{
    d.object("BSBButton", d.channel(), 100, 30);
    d.element("type", QStringLiteral("event"));
    d.element("pressedValue", QStringLiteral("1"));
    // The channel serves twice, as object name and as caption. On a panel with four widgets an
    // unnamed button shows button4 and sends on button4.
    d.element("text", d.channel());
    d.element("image", QStringLiteral("/"));
    d.element("eventLine", QStringLiteral("i1 0 10"));
}

void describeKnob(DescriptionWriter &d)
{
    d.object("BSBKnob", d.channel(), 80, 80);
    d.element("minimum", QStringLiteral("0"));
    d.element("maximum", QStringLiteral("1"));
    d.element("resolution", QStringLiteral("0.01"));
    d.element("value", QStringLiteral("0"));
}

void describeCheckBox(DescriptionWriter &d)
{
    d.object("BSBCheckBox", d.channel(), 20, 20);
    d.element("selected", QStringLiteral("false"));
}

void describeMenu(DescriptionWriter &d)
{
    d.object("BSBDropdown", d.channel(), 80, 30);
    d.startElement("bsbDropdownItemList");
    for (int i = 0; i < 3; ++i) {
        d.startElement("bsbDropdownItem");
        d.element("name", QStringLiteral("item%1").arg(i + 1));
        d.element("value", QString::number(i));
        d.element("stringvalue", QString());
        d.endElement();
    }
    // Both levels are closed by now, so selectedIndex becomes a child of bsbObject and not of the
    // item list. The loop above has written item1 to item3 with the values 0 to 2.
    d.endElement();
    d.element("selectedIndex", QStringLiteral("1"));
}

void describeMeter(DescriptionWriter &d)
{
    // The name is the vertical (second) channel; the horizontal one is "hor" and the number
    // of widgets.
    d.object("BSBController", QStringLiteral("hor%1").arg(d.widgetsBefore()), 30, 80);
    // With five widgets on the panel and no channel named, the horizontal channel is hor5 and this
    // one meter5: both numbers come from the same count.
    d.element("objectName2", d.channel());
    d.element("xMin", QStringLiteral("0"));
    d.element("xMax", QStringLiteral("1"));
    d.element("yMin", QStringLiteral("0"));
    d.element("yMax", QStringLiteral("1"));
    d.element("xValue", QStringLiteral("0"));
    d.element("yValue", QStringLiteral("0"));
    d.element("type", QStringLiteral("fill"));
    d.element("pointsize", QStringLiteral("1"));
    d.element("fadeSpeed", QStringLiteral("0"));
    d.colour("color", 0, 234, 0, nullptr);
}

// Consoles, graphs, scopes and table plots take no channel from here.

void describeConsole(DescriptionWriter &d)
{
    d.object("BSBConsole", QString(), 320, 400);
}

void describeGraph(DescriptionWriter &d)
{
    // A graph has no default channel: only one the caller names (its page goes there).
    d.object("BSBGraph", d.isNamed() ? d.channel() : QString(), 350, 150);
    d.element("zoomx", QStringLiteral("1"));
}

void describeScope(DescriptionWriter &d)
{
    d.object("BSBScope", QString(), 350, 150);
    d.element("type", QStringLiteral("scope"));
    d.element("zoomx", QStringLiteral("2"));
    d.element("value", QStringLiteral("-255")); // every channel
}

void describeTable(DescriptionWriter &d)
{
    d.object("BSBTableDisplay", QString(), 350, 150);
    d.element("tableNumber", QStringLiteral("0"));
}

// Built at the first call and alive until the program ends. A deque leaves its elements in place
// at push_back, which the panel relies on: it keeps pointers to rows for its widgets while addKind
// may still append.
std::deque<WidgetKind> &table()
{
    // clang-format off
    static std::deque<WidgetKind> rows = {
        {{"BSBSlider", "BSBHSlider", "BSBVSlider"}, "slider", QT_TRANSLATE_NOOP("WidgetLayout", "Slider"),
         "createNewSlider", &make<VornSlider>, &describeSlider, NumericValues, 0},
        {{"BSBLabel"}, "label", QT_TRANSLATE_NOOP("WidgetLayout", "Label"),
         "createNewLabel", &makeText, &describeLabel, PanelFonts, FollowsFontChanges},
        {{"BSBDisplay"}, "display", QT_TRANSLATE_NOOP("WidgetLayout", "Display"),
         "createNewDisplay", &makeText, &describeDisplay, PanelFonts, 0},
        {{"BSBScrollNumber"}, "scroll", QT_TRANSLATE_NOOP("WidgetLayout", "ScrollNumber"),
         "createNewScrollNumber", &make<VornScrollNumber>, &describeScrollNumber,
         PanelFonts | NumericValues, FollowsFontChanges},
        {{"BSBLineEdit"}, "line", QT_TRANSLATE_NOOP("WidgetLayout", "LineEdit"),
         "createNewLineEdit", &makeLineEdit, &describeLineEdit, NumericValues | TextValues, 0},
        {{"BSBSpinBox"}, "spinbox", QT_TRANSLATE_NOOP("WidgetLayout", "SpinBox"),
         "createNewSpinBox", &make<VornSpinBox>, &describeSpinBox, NumericValues, 0},
        {{"BSBButton"}, "button", QT_TRANSLATE_NOOP("WidgetLayout", "Button"),
         "createNewButton", &make<VornButton>, &describeButton,
         QueuesEvents | TextValues | NumericValues, Buttons},
        {{"BSBKnob"}, "knob", QT_TRANSLATE_NOOP("WidgetLayout", "Knob"),
         "createNewKnob", &make<VornKnob>, &describeKnob, NumericValues, 0},
        {{"BSBCheckBox"}, "checkbox", QT_TRANSLATE_NOOP("WidgetLayout", "Checkbox"),
         "createNewCheckBox", &make<VornCheckBox>, &describeCheckBox, NumericValues, 0},
        {{"BSBDropdown"}, "menu", QT_TRANSLATE_NOOP("WidgetLayout", "Menu"),
         "createNewMenu", &make<VornComboBox>, &describeMenu, NumericValues, 0},
        {{"BSBController"}, "meter", QT_TRANSLATE_NOOP("WidgetLayout", "Controller"),
         "createNewMeter", &make<VornMeter>, &describeMeter, NumericValues, 0},
        {{"BSBConsole"}, "console", QT_TRANSLATE_NOOP("WidgetLayout", "Console"),
         "createNewConsole", &make<VornConsole>, &describeConsole, 0, Consoles},
        {{"BSBGraph"}, "graph", QT_TRANSLATE_NOOP("WidgetLayout", "Graph"),
         "createNewGraph", &make<VornGraph>, &describeGraph, NumericValues, Graphs},
        {{"BSBScope"}, "scope", QT_TRANSLATE_NOOP("WidgetLayout", "Scope"),
         "createNewScope", &make<VornScope>, &describeScope, 0, Scopes},
        {{"BSBTableDisplay"}, "table", QT_TRANSLATE_NOOP("WidgetLayout", "Table Plot"),
         "createNewTableDisplay", &make<VornTable>, &describeTable, 0, RunRecord},
        // The legacy reader's stand-in for unknown lines: no XML type, no menu entry.
        {{}, "dummy", nullptr, nullptr, &make<VornDummy>, nullptr, 0, 0},
    };
    // clang-format on
    return rows;
}

} // namespace

// Hands out the live table, not a copy, so rows added later show up in it. Iterators do not
// survive addKind as pointers to rows do: a loop over the kinds must not add one.
const std::deque<WidgetKind> &kinds()
{
    return table();
}

// The row is copied, but its const char members are copied as pointers: the strings must live as
// long as the table, as literals do. A kind whose type or word is taken already goes into the
// table, yet a lookup by that name still gives the earlier row.
void addKind(const WidgetKind &kind)
{
    table().push_back(kind);
}

// An exact, case-sensitive match: BSBHSlider finds the slider row and bsbhslider finds nothing.
// The dummy row lists no types, so no text finds it here, not even an empty one.
const WidgetKind *kindForType(const QString &xmlType)
{
    for (const WidgetKind &kind : table()) {
        if (kind.xmlTypes.contains(xmlType))
            return &kind;
    }
    return nullptr;
}

// The word dummy finds the placeholder row, whose describe is null. A caller that wants to create
// a widget must therefore test describe as well as the result.
const WidgetKind *kindForWord(const QString &word)
{
    for (const WidgetKind &kind : table()) {
        if (word == QLatin1String(kind.word))
            return &kind;
    }
    return nullptr;
}

} // namespace WidgetFactory
