/*
 * Keeps two numbers, x and y, in step between a meter view and two named channels. A mouse change
 * arrives as a signal from the view, is stored and goes out on the channel of its axis; a MIDI
 * value is scaled first and then does the same. Numbers stored from elsewhere wait until
 * refreshWidget hands them to the view with its signals blocked, so they are not sent again.
 * Settings live in TNLT_ properties: the dialog edits them, applyInternalProperties pushes them
 * into the view, and the exporters combine them with the stored numbers into XML, legacy, Cabbage
 * or Qt Quick text.
 */
#include "vornmeter.h"

#include "widgets/controltexts.h"
#include "widgets/jsstring.h"
#include "widgets/meterwidget.h"
#include "widgets/selectcolorbutton.h"

#include "base/clampedint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QXmlStreamWriter>

using controltexts::boolText;
using controltexts::colorOf;
using controltexts::shortest;

VornMeter::VornMeter(QWidget *parent)
    : VornWidget(parent)
    , m_meter(nullptr)
{
    // Fills the parent at first; setWidgetGeometry gives the final place later. Without a parent
    // the widget keeps Qt's default size.
    if (parent)
        setGeometry(0, 0, parent->width(), parent->height());
    m_meter = new MeterWidget(this);
    m_widget = m_meter;
    m_meter->setAutoFillBackground(true);
    // Right clicks reach the widget's own menu.
    m_meter->setContextMenuPolicy(Qt::NoContextMenu);
    canFocus(false);
    setProperty("TNLT_xMin", 0.0);
    setProperty("TNLT_xMax", 1.0);
    setProperty("TNLT_yMin", 0.0);
    setProperty("TNLT_yMax", 1.0);
    setProperty("TNLT_type", QStringLiteral("fill"));
    setProperty("TNLT_pointsize", 1);
    setProperty("TNLT_fadeSpeed", 1.0);
    setProperty("TNLT_mouseControl", QStringLiteral("jump"));
    setProperty("TNLT_mouseControlAct", QStringLiteral("press"));
    setProperty("TNLT_color", QColor(0, 255, 0));
    setProperty("TNLT_bgcolor", QColor(30, 30, 30));
    setProperty("TNLT_bgcolormode", true);
    setProperty("TNLT_randomizable", false);
    setProperty("TNLT_randomizableGroup", 0);
    setProperty("TNLT_randomizableMode", QStringLiteral("both"));
    setProperty("TNLT_bordermode", QStringLiteral("noborder"));
    // Unlike the fill and background colours, which are stored as QColor, this one is text:
    // applyInternalProperties parses it with QColor::fromString and the XML writes it unchanged.
    setProperty("TNLT_borderColor", QStringLiteral("#00FF00"));
    // From here on a change reported by the view reaches the stored numbers and the channels. Code
    // that moves the view itself must block its signals first, as refreshWidget and
    // setWidgetGeometry do.
    connect(m_meter, &MeterWidget::newValue1, this, &VornMeter::valueChanged);
    connect(m_meter, &MeterWidget::newValue2, this, &VornMeter::value2Changed);
    // With tracking on, Qt delivers mouse moves over the view even while no button is down.
    m_meter->setMouseTracking(true);
}

// Nothing is deleted by hand: the view is a child of this widget, and Qt deletes children with
// their parent.
VornMeter::~VornMeter() = default;

void VornMeter::setWidgetGeometry(int x, int y, int width, int height)
{
    // The base class places this widget first. The view then takes the size read back through
    // this->width() and this->height(), not the parameters of the same names, and sits at 0, 0
    // because its position is relative to this widget.
    VornWidget::setWidgetGeometry(x, y, width, height);
    // While the blocker lives, nothing the view emits during the resize can reach valueChanged or
    // value2Changed, so a layout change cannot overwrite the stored numbers or send them.
    const QSignalBlocker blocker(m_meter);
    m_meter->setWidgetGeometry(0, 0, this->width(), this->height());
}

// Takes a change of x from the view: stores it, raises the flag that refreshWidget lowers, and
// sends it. The channel name is fetched at each call, so a renamed channel is used from the next
// change on.
void VornMeter::valueChanged(double value1)
{
    m_value = value1;
    m_valueChanged = true;
    emit newValue(std::pair<QString, double>(getChannelName(), value1));
}

// The same for y, with its own number, its own flag and the second channel's name. Each slot sends
// its own axis alone.
void VornMeter::value2Changed(double value2)
{
    m_value2 = value2;
    m_value2Changed = true;
    emit newValue(std::pair<QString, double>(getChannel2Name(), value2));
}

// Maps 0..127 linearly onto one axis, so 0 gives the minimum and 127 the maximum. With xMin -1 and
// xMax 1 a value of 64 becomes 2 * 64 / 127 - 1, about 0.008; no whole number lands exactly on the
// middle. Input outside 0..127 is not limited here and falls outside the range in proportion.
void VornMeter::setMidiValue(int value)
{
    // The divisor must be a floating point number: integer division would give 0 for every value
    // from 0 to 126.
    const double fraction = value / 127.0;
    if (!m_meter->isVertical()) {
        const double min = property("TNLT_xMin").toDouble();
        const double v = (property("TNLT_xMax").toDouble() - min) * fraction + min;
        // Storing and sending are separate steps, because numbers that come from Csound are stored
        // too but must not go back out. A MIDI value needs both.
        setValue(v);
        emit newValue(std::pair<QString, double>(getChannelName(), v));
    } else {
        const double min = property("TNLT_yMin").toDouble();
        const double v = (property("TNLT_yMax").toDouble() - min) * fraction + min;
        setValue2(v);
        emit newValue(std::pair<QString, double>(getChannel2Name(), v));
    }
}

bool VornMeter::acceptsMidi()
{
    return true;
}

bool VornMeter::hasPlainValues() const
{
    return true;
}

// Works on local copies: a number below its minimum is drawn at the minimum while the stored one
// stays as it was. With xMin 0 and a stored -0.5 the view gets 0, but the XML still saves
// -0.50000000. A number above the maximum is passed to the view as it is.
void VornMeter::refreshWidget()
{
    double x = m_value.load();
    double y = m_value2.load();
    const double xMin = property("TNLT_xMin").toDouble();
    const double yMin = property("TNLT_yMin").toDouble();
    if (xMin > x)
        x = xMin;
    if (yMin > y)
        y = yMin;
    {
        // The numbers set here must not come back through the slots: a lifted one would replace
        // the stored one and be sent as if the user had moved the meter.
        const QSignalBlocker blocker(m_meter);
        m_meter->setValues(x, y);
    }
    m_valueChanged = false;
    m_value2Changed = false;
}

void VornMeter::applyInternalProperties()
{
    VornWidget::applyInternalProperties();
    m_meter->setColor(colorOf(property("TNLT_color")));
    m_meter->setBgColor(colorOf(property("TNLT_bgcolor")));
    m_meter->showBackground(property("TNLT_bgcolormode").toBool());
    m_meter->setType(property("TNLT_type").toString());
    m_meter->setPointSize(clampedInt(property("TNLT_pointsize")));
    m_meter->setRanges(property("TNLT_xMin").toDouble(), property("TNLT_xMax").toDouble(),
                       property("TNLT_yMin").toDouble(), property("TNLT_yMax").toDouble());
    // The mode is a word, not a flag: the exact text "border" turns the border on, and any other
    // text turns it off.
    m_meter->showBorder(property("TNLT_bordermode").toString() == QLatin1String("border"));
    m_meter->setBorderColor(QColor::fromString(property("TNLT_borderColor").toString()));
    // The numbers come from the properties, which valueChanged and value2Changed do not update. To
    // keep the current numbers across this call, store them in TNLT_xValue and TNLT_yValue
    // beforehand, as createPropertiesDialog does. A property that was never set reads as 0.
    setValue(property("TNLT_xValue").toDouble());
    setValue2(property("TNLT_yValue").toDouble());
}

QString VornMeter::getWidgetType()
{
    return QStringLiteral("BSBController");
}

QString VornMeter::getWidgetXmlText()
{
    // The writer appends to the string it is given, so the text of an earlier call has to go
    // first.
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    // Fixed notation with eight decimals, never an exponent: 0.5 becomes "0.50000000", and
    // 0.000000001 is rounded to "0.00000000".
    const auto fixed8 = [](double value) { return QString::number(value, 'f', 8); };
    const auto number = [this, &fixed8](const char *name) {
        return fixed8(property(name).toDouble());
    };
    const auto text = [this](const char *name) { return property(name).toString(); };
    // Writes a colour as an element with the children r, g and b, each 0..255. Alpha is not
    // written.
    const auto colour = [&writer](const QString &name, const QColor &c) {
        writer.writeStartElement(name);
        writer.writeTextElement(QStringLiteral("r"), QString::number(c.red()));
        writer.writeTextElement(QStringLiteral("g"), QString::number(c.green()));
        writer.writeTextElement(QStringLiteral("b"), QString::number(c.blue()));
        writer.writeEndElement();
    };
    writer.writeTextElement(QStringLiteral("objectName2"), getChannel2Name());
    writer.writeTextElement(QStringLiteral("xMin"), number("TNLT_xMin"));
    writer.writeTextElement(QStringLiteral("xMax"), number("TNLT_xMax"));
    writer.writeTextElement(QStringLiteral("yMin"), number("TNLT_yMin"));
    writer.writeTextElement(QStringLiteral("yMax"), number("TNLT_yMax"));
    // Taken from the stored numbers, not from TNLT_xValue and TNLT_yValue, which may be older than
    // the last mouse or MIDI change.
    writer.writeTextElement(QStringLiteral("xValue"), fixed8(m_value.load()));
    writer.writeTextElement(QStringLiteral("yValue"), fixed8(m_value2.load()));
    writer.writeTextElement(QStringLiteral("type"), text("TNLT_type"));
    writer.writeTextElement(QStringLiteral("pointsize"),
                            QString::number(clampedInt(property("TNLT_pointsize"))));
    writer.writeTextElement(QStringLiteral("fadeSpeed"), number("TNLT_fadeSpeed"));
    // Written in steps because writeTextElement takes no attributes. The attribute has to follow
    // the start tag directly; once characters are written it is too late. The randomizable element
    // below follows the same order.
    writer.writeStartElement(QStringLiteral("mouseControl"));
    writer.writeAttribute(QStringLiteral("act"), text("TNLT_mouseControlAct"));
    writer.writeCharacters(text("TNLT_mouseControl"));
    writer.writeEndElement();
    writer.writeTextElement(QStringLiteral("bordermode"), text("TNLT_bordermode"));
    writer.writeTextElement(QStringLiteral("borderColor"), text("TNLT_borderColor"));
    colour(QStringLiteral("color"), colorOf(property("TNLT_color")));
    writer.writeStartElement(QStringLiteral("randomizable"));
    writer.writeAttribute(QStringLiteral("mode"), text("TNLT_randomizableMode"));
    writer.writeAttribute(QStringLiteral("group"),
                          QString::number(clampedInt(property("TNLT_randomizableGroup"))));
    writer.writeCharacters(boolText(property("TNLT_randomizable").toBool()));
    writer.writeEndElement();
    colour(QStringLiteral("bgcolor"), colorOf(property("TNLT_bgcolor")));
    writer.writeTextElement(QStringLiteral("bgcolormode"),
                            boolText(property("TNLT_bgcolormode").toBool()));
    // Closes the widget's element, which createXmlWriter left open; the elements started in this
    // method have each been closed already.
    writer.writeEndElement();
    return m_xmlText;
}

QString VornMeter::getWidgetLine()
{
    const QColor color = colorOf(property("TNLT_color"));
    // Colour parts are widened from 8 to 16 bits by the shift, so 255 becomes 65280 and the
    // default green gives "{0, 65280, 0}". After the two quoted channel names, each followed by
    // its number with six decimals, a new meter ends in "fill 1 1 mouse": type, point size, fade
    // speed as a whole number, and a fixed last word.
    return controltexts::legacyHead("ioMeter", geometry())
           + QStringLiteral("{%1, %2, %3} ")
                 .arg(color.red() << 8)
                 .arg(color.green() << 8)
                 .arg(color.blue() << 8)
           + QLatin1Char('"') + getChannelName() + QStringLiteral("\" ")
           + QString::number(m_value.load(), 'f', 6) + QStringLiteral(" \"") + getChannel2Name()
           + QStringLiteral("\" ") + QString::number(m_value2.load(), 'f', 6) + QLatin1Char(' ')
           + property("TNLT_type").toString() + QLatin1Char(' ')
           + QString::number(clampedInt(property("TNLT_pointsize"))) + QLatin1Char(' ')
           + QString::number(clampedInt(property("TNLT_fadeSpeed"))) + QStringLiteral(" mouse");
}

QString VornMeter::getCabbageLine()
{
    // Codes 3 and 4 are crosshair and point, the types that follow both numbers as an XY pad does.
    // The code is asked of the view, so it reflects the type last applied to it.
    const int type = m_meter->getTypeCode();
    if (type != 3 && type != 4) {
        qDebug() << "Meter can be converted to XYpad only if the type is crosshair or point";
        return QString();
    }
    // Each chain of arg calls works on its own literal before the pieces are joined, so a channel
    // name holding "%1" is not taken for a place marker. The third entry of each range is the
    // current number.
    const QRect place = geometry();
    return QStringLiteral("xypad bounds(%1,%2,%3,%4), ")
               .arg(place.x())
               .arg(place.y())
               .arg(place.width())
               .arg(place.height())
           + QStringLiteral("channel(\"") + getChannelName() + QStringLiteral("\",\"")
           + getChannel2Name() + QStringLiteral("\"), ")
           + QStringLiteral("rangex(%1, %2, %3), ")
                 .arg(shortest(property("TNLT_xMin").toDouble()),
                      shortest(property("TNLT_xMax").toDouble()), shortest(m_value.load()))
           + QStringLiteral("rangey(%1, %2, %3)")
                 .arg(shortest(property("TNLT_yMin").toDouble()),
                      shortest(property("TNLT_yMax").toDouble()), shortest(m_value2.load()))
           + controltexts::cabbageMidi(this);
}

namespace {

// The Qt Quick bar of a fill meter; %1..%9: x, y, width, height, min, max, value, channel
// (as the body of a JavaScript string), colour.
const char kMeterQml[] =
    "\n"
    "                Rectangle {\n"
    "                    x: %1 * scaleItem.scale\n"
    "                    y: %2 * scaleItem.scale\n"
    "                    width: %3 * scaleItem.scale\n"
    "                    height: %4 * scaleItem.scale\n"
    "                    color: \"black\"\n"
    "                    border.color: \"black\"\n"
    "                    border.width: 2\n"
    "                    property double min: %5\n"
    "                    property double max: %6\n"
    "                    property double value: %7\n"
    "                    property string channel: \"%8\"\n"
    "                    property bool isVertical: height>width\n"
    "\n"
    "                    MouseArea {\n"
    "                        anchors.fill: parent\n"
    "\n"
    "                        function setValue() { // value from min..max\n"
    "                            var value;\n"
    "                            if (parent.isVertical) {\n"
    "                                value = parent.min +  (1 - (mouseY/parent.height)) * "
    "(parent.max-parent.min);\n"
    "                            } else {\n"
    "                                value = parent.min +  (mouseX/parent.width) * "
    "(parent.max-parent.min);\n"
    "                            }\n"
    "\n"
    "                            if (value>parent.max) value=parent.max;\n"
    "                            if (value<parent.min) value=parent.min;\n"
    "                            if (typeof(csound) !== 'undefined' ) "
    "csound.setControlChannel(parent.channel, value);\n"
    "\n"
    "                            parent.value = value;\n"
    "                        }\n"
    "\n"
    "                        onClicked: setValue();\n"
    "                        onMouseYChanged: setValue();\n"
    "                    }\n"
    "\n"
    "                    Rectangle {\n"
    "                        property double relativeValue: "
    "(parent.value-parent.min)/(parent.max-parent.min)\n"
    "                        width: parent.isVertical ? parent.width - 2*parent.border.width :\n"
    "                                                  (parent.width-2*parent.border.width) "
    "*relativeValue\n"
    "                        height: parent.isVertical ? (parent.height-2*parent.border.width) "
    "*relativeValue :\n"
    "                                                    parent.height - 2*parent.border.width\n"
    "\n"
    "                        anchors.margins: parent.border.width\n"
    "                        anchors.bottom: parent.bottom\n"
    "                        anchors.left: parent.left\n"
    "                        color: \"%9\"\n"
    "                    }\n"
    "                }\n"
    "                ";

} // namespace

QString VornMeter::getQml()
{
    if (property("TNLT_type").toString() != QLatin1String("fill")) {
        qDebug() << "Currently exporting only meter controllers (type \"fill\") is supported";
        return QString();
    }
    // A bar shows one axis, so limits, number and channel must all come from the same one: a meter
    // 20 wide and 200 tall exports the y set with the second channel. The template works out its
    // own direction from height and width. There a vertical bar counts from the bottom: a click 50
    // below the top of a bar 200 high, with range 0..1, gives 1 - 50 / 200 = 0.75.
    const bool horizontal = !m_meter->isVertical();
    const double min = property(horizontal ? "TNLT_xMin" : "TNLT_yMin").toDouble();
    const double max = property(horizontal ? "TNLT_xMax" : "TNLT_yMax").toDouble();
    const double value = horizontal ? m_value.load() : m_value2.load();
    const QString channel = horizontal ? getChannelName() : getChannel2Name();
    const QRect place = geometry();
    // One pass over the template: a channel name holding "%9" stays as it is.
    return QString::fromLatin1(kMeterQml).arg(
        QString::number(place.x()), QString::number(place.y()), QString::number(place.width()),
        QString::number(place.height()), shortest(min), shortest(max), shortest(value),
        jsStringBody(channel, QLatin1Char('"')), colorOf(property("TNLT_color")).name());
}

void VornMeter::createPropertiesDialog()
{
    // Has to run first: it provides the dialog, the layout and channelLabel used below. The
    // controls added here become children of the dialog, so the members pointing to them may be
    // used only while that dialog exists.
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(tr("Controller"));
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;
    channelLabel->setText(tr("Horizontal Channel ="));
    layout->setAlignment(channelLabel, labelAlign);
    // Returns the label so that a caller can grey it out together with its control, as the fade
    // speed and behavior rows do.
    const auto caption = [this, labelAlign](const QString &text, int row, int column) {
        auto *label = new QLabel(text, dialog);
        layout->addWidget(label, row, column, labelAlign);
        return label;
    };
    const auto colourButton = [this](const char *name, const QColor &color) {
        auto *button = new SelectColorButton(dialog);
        button->setObjectName(QLatin1String(name));
        button->setColor(color);
        return button;
    };

    caption(tr("Vertical Channel ="), 4, 0);
    channel2LineEdit = new QLineEdit(getChannel2Name(), dialog);
    channel2LineEdit->setObjectName(QStringLiteral("channel2LineEdit"));
    layout->addWidget(channel2LineEdit, 4, 1, 1, 3, fieldAlign);

    caption(tr("Color"), 5, 0);
    colorButton = colourButton("colorButton", m_meter->getColor());
    layout->addWidget(colorButton, 5, 1, fieldAlign);
    bgCheckBox = new QCheckBox(tr("Background"), dialog);
    bgCheckBox->setObjectName(QStringLiteral("bgCheckBox"));
    bgCheckBox->setChecked(property("TNLT_bgcolormode").toBool());
    layout->addWidget(bgCheckBox, 5, 2, Qt::AlignVCenter);
    // The stored colour, not the scene's brush: with the background off the brush is gone
    // and would read as black.
    bgColorButton = colourButton("bgColorButton", colorOf(property("TNLT_bgcolor")));
    layout->addWidget(bgColorButton, 5, 3, fieldAlign);
    connect(bgCheckBox, &QCheckBox::toggled, bgColorButton, &SelectColorButton::setEnabled);
    borderCheckBox = new QCheckBox(tr("Border"), dialog);
    borderCheckBox->setObjectName(QStringLiteral("borderCheckBox"));
    borderCheckBox->setChecked(property("TNLT_bordermode").toString() == QLatin1String("border"));
    layout->addWidget(borderCheckBox, 5, 4, fieldAlign);
    borderColorButton = colourButton("borderColorButton",
                                     QColor::fromString(property("TNLT_borderColor").toString()));
    layout->addWidget(borderColorButton, 5, 5, fieldAlign);

    caption(tr("Type"), 6, 0);
    typeComboBox = new QComboBox(dialog);
    typeComboBox->setObjectName(QStringLiteral("typeComboBox"));
    typeComboBox->addItems({QStringLiteral("fill"), QStringLiteral("llif"), QStringLiteral("line"),
                            QStringLiteral("crosshair"), QStringLiteral("point")});
    typeComboBox->setCurrentIndex(
        typeComboBox->findText(m_meter->getTypeName(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    layout->addWidget(typeComboBox, 6, 1, fieldAlign);

    caption(tr("Point/Line Width:"), 7, 0);
    pointSizeSpinBox = new QSpinBox(dialog);
    pointSizeSpinBox->setObjectName(QStringLiteral("pointSizeSpinBox"));
    pointSizeSpinBox->setValue(m_meter->getPointSize());
    pointSizeSpinBox->setToolTip(tr("Size of the point / line if applicable"));
    // Codes 2 and 4 are line and point, the types for which the size matters. checkTypeComboBox
    // applies the same rule by name once the user picks another type.
    pointSizeSpinBox->setEnabled(m_meter->getTypeCode() == 2 || m_meter->getTypeCode() == 4);
    layout->addWidget(pointSizeSpinBox, 7, 1, fieldAlign);
    caption(tr("Fade speed:"), 7, 2)->setEnabled(false);
    fadeSpeedSpinBox = new QSpinBox(dialog);
    fadeSpeedSpinBox->setObjectName(QStringLiteral("fadeSpeedSpinBox"));
    // The range goes before the value: a spin box starts with 0..99 and would cut a larger stored
    // speed to 99. The box is disabled, but applyProperties still reads it, so it must hold the
    // stored setting. The behavior box is filled for the same reason.
    fadeSpeedSpinBox->setRange(0, 1000);
    fadeSpeedSpinBox->setValue(clampedInt(property("TNLT_fadeSpeed")));
    fadeSpeedSpinBox->setEnabled(false);
    layout->addWidget(fadeSpeedSpinBox, 7, 3, fieldAlign);

    caption(tr("Behavior"), 8, 0)->setEnabled(false);
    behaviorComboBox = new QComboBox(dialog);
    behaviorComboBox->setObjectName(QStringLiteral("behaviorComboBox"));
    behaviorComboBox->addItems(
        {QStringLiteral("jump"), QStringLiteral("relative"), QStringLiteral("none")});
    behaviorComboBox->setCurrentIndex(behaviorComboBox->findText(
        property("TNLT_mouseControl").toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    behaviorComboBox->setEnabled(false);
    layout->addWidget(behaviorComboBox, 8, 1, fieldAlign);

    const auto rangeBox = [this, fieldAlign](const char *name, const char *setting, int row,
                                             int column) {
        auto *box = new QDoubleSpinBox(dialog);
        box->setObjectName(QLatin1String(name));
        // Set before the value, since a QDoubleSpinBox starts with 0..99.99: a stored maximum of
        // 440 would otherwise appear as 99.99 and be written back that way by applyProperties.
        box->setRange(-999999999, 999999999);
        box->setValue(property(setting).toDouble());
        layout->addWidget(box, row, column, fieldAlign);
        return box;
    };
    caption(tr("Min X value ="), 9, 0);
    xMinBox = rangeBox("xMinBox", "TNLT_xMin", 9, 1);
    caption(tr("Max X value ="), 9, 2);
    xMaxBox = rangeBox("xMaxBox", "TNLT_xMax", 9, 3);
    caption(tr("Min Y value ="), 10, 0);
    yMinBox = rangeBox("yMinBox", "TNLT_yMin", 10, 1);
    caption(tr("Max Y value ="), 10, 2);
    yMaxBox = rangeBox("yMaxBox", "TNLT_yMax", 10, 3);

    // Connected only now because the slot uses pointSizeSpinBox, which does not exist yet while
    // the type box is being filled and its first entry selected.
    connect(typeComboBox, &QComboBox::currentIndexChanged, this, &VornMeter::checkTypeComboBox);
    // Brings the value properties up to date with the stored numbers, so that applying the dialog
    // starts from what the meter holds now and not from what was last loaded.
    setProperty("TNLT_xValue", m_value.load());
    setProperty("TNLT_yValue", m_value2.load());
}

// Runs at each change of the type box and only switches the size box on or off. The type itself is
// stored by applyProperties, so the view keeps its look until then.
void VornMeter::checkTypeComboBox()
{
    qDebug() << "checkTypeComboBox";
    const QString type = typeComboBox->currentText();
    pointSizeSpinBox->setEnabled(type == QLatin1String("line") || type == QLatin1String("point"));
}

// Copies the controls into the properties. It needs the controls made by createPropertiesDialog;
// before that call the pointers are null. TNLT_mouseControlAct and the randomizable settings have
// no control among them and are left alone.
void VornMeter::applyProperties()
{
    setProperty("TNLT_objectName2", channel2LineEdit->text());
    setProperty("TNLT_color", colorButton->getColor());
    setProperty("TNLT_bgcolor", bgColorButton->getColor());
    setProperty("TNLT_bgcolormode", bgCheckBox->isChecked());
    setProperty("TNLT_type", typeComboBox->currentText());
    setProperty("TNLT_pointsize", pointSizeSpinBox->value());
    setProperty("TNLT_fadeSpeed", fadeSpeedSpinBox->value());
    setProperty("TNLT_mouseControl", behaviorComboBox->currentText());
    setProperty("TNLT_xMin", xMinBox->value());
    setProperty("TNLT_xMax", xMaxBox->value());
    setProperty("TNLT_yMin", yMinBox->value());
    setProperty("TNLT_yMax", yMaxBox->value());
    // The limits passed are the ones just entered, not the previous ones, so a narrowed range also
    // applies to the numbers stored when the dialog was built.
    clampSetting("TNLT_xValue", xMinBox->value(), xMaxBox->value());
    clampSetting("TNLT_yValue", yMinBox->value(), yMaxBox->value());
    setProperty("TNLT_bordermode", borderCheckBox->checkState() != Qt::Unchecked
                                       ? QStringLiteral("border")
                                       : QStringLiteral("noborder"));
    setProperty("TNLT_borderColor", borderColorButton->getColor().name());
    // Comes last, when the settings of this kind are already in the properties, so the base class
    // works with the new ones.
    VornWidget::applyProperties();
}
