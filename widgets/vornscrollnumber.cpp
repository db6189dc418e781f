/*
 * Shows a number that the user changes by dragging, by a double click or by a MIDI controller, and
 * sends each such change on as newValue. The inner ScrollNumberWidget only emits signals; the
 * slots here compute the new number, store it with setValue and then call sendValue, which reads
 * the stored number back. The label is not written on that path: setValue raises a flag and
 * refreshWidget later draws the text. The range and decimals exist both as TNLT_ properties, for
 * the dialog and saving, and as atomic copies for the arithmetic, and applyInternalProperties
 * carries the first into the second.
 */
#include "vornscrollnumber.h"

#include "widgets/controltexts.h"
#include "widgets/scrollnumberwidget.h"

#include "base/clampedint.h"
#include "base/userprompt.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QXmlStreamWriter>

#include <cmath>

VornScrollNumber::VornScrollNumber(QWidget *parent)
    : VornText(parent, OwnControl())
{
    auto *widget = new ScrollNumberWidget(this);
    // m_widget has to hold a ScrollNumberWidget for the whole life of this object, because
    // scrollWidget() casts it back without a check.
    m_widget = widget;
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    widget->pressed = false;
    widget->setMargin(4);
    // These three signals are the mouse's way in. Each slot stores first and sends afterwards, so
    // the receiver gets the number that is also kept here.
    connect(widget, &ScrollNumberWidget::addValue, this, &VornScrollNumber::addValue);
    connect(widget, &ScrollNumberWidget::setValue, this, &VornScrollNumber::setValueFromWidget);
    connect(widget, &ScrollNumberWidget::doubleClick, this, &VornScrollNumber::setValueFromDialog);
    textType = QStringLiteral("scroll");

    setProperty("TNLT_value", 0.0);
    setProperty("TNLT_resolution", 0.01);
    setProperty("TNLT_minimum", -999999999999.0);
    setProperty("TNLT_maximum", 99999999999999.0);
    setProperty("TNLT_randomizable", false);
    setProperty("TNLT_randomizableGroup", 0);
    setProperty("TNLT_mouseControl", QStringLiteral("continuous"));
    setProperty("TNLT_mouseControlAct", QStringLiteral("jump"));
    // Setting an invalid QVariant removes a dynamic property, so this kind carries neither a label
    // text nor a precision: its text comes from the number and its decimals from the resolution.
    setProperty("TNLT_label", QVariant());
    setProperty("TNLT_precision", QVariant());
}

VornScrollNumber::~VornScrollNumber() = default;

ScrollNumberWidget *VornScrollNumber::scrollWidget() const
{
    return static_cast<ScrollNumberWidget *>(m_widget);
}

int VornScrollNumber::decimalsOf(double resolution)
{
    // Tries growing powers of ten until the step is whole: 0.25 gives 0.25, then 2.5, then 25, so
    // the answer is 2. A resolution of 5 or 0 gives 0 at the first try. NaN never equals itself,
    // so it runs through the loop and ends at 8.
    for (int i = 0; i < 8; ++i) {
        const double scaled = resolution * std::pow(10.0, i);
        if (scaled == std::trunc(scaled)) // no integer conversion: defined for any size
            return i;
    }
    return 8;
}

void VornScrollNumber::setResolution(double resolution)
{
    // The drag step and the shown decimals are set together, so that one step of a drag is visible
    // in the text.
    scrollWidget()->resolution = resolution;
    decimalPlaces = decimalsOf(resolution);
}

// ---------------------------------------------------------------------------------------
// Values

// Capped at the maximum, then raised to the minimum.
double VornScrollNumber::clamped(double value) const
{
    // The order decides what happens when the limits are crossed: with minimum 10 and maximum 5, a
    // 7 is first cut to 5 and then raised to 10, so the minimum wins.
    value = std::min(value, maxValue.load());
    return std::max(value, minValue.load());
}

void VornScrollNumber::setValue(double value)
{
    // The flag is raised after the number is stored, so a refresh that sees the flag also finds
    // the new number.
    storeNumber(value);
    m_valueChanged = true;
}

QString VornScrollNumber::numberText(double value) const
{
    // Only the text is limited here; the stored number stays as it came. With a range of 0 to 100
    // and two decimals, a stored 150 is shown as "100.00" while getWidgetXmlText still saves 150.
    const double shown = std::min(std::max(value, minValue.load()), maxValue.load());
    return QString::number(shown, 'f', decimalPlaces.load());
}

void VornScrollNumber::sendValue()
{
    // Sends what is stored, not the limited and rounded text, so setValue has to run before this.
    emit newValue(std::pair<QString, double>(getChannelName(), m_value.load()));
}

void VornScrollNumber::addValue(double delta)
{
    // The step is added to the stored number, which may lie outside the range, and the sum is then
    // limited. With a maximum of 100 and a stored 150, a step of -1 gives 149 and so lands on 100.
    setValue(clamped(m_value.load() + delta));
    sendValue();
}

void VornScrollNumber::setValueFromWidget(double value)
{
    setValue(clamped(value));
    sendValue();
}

void VornScrollNumber::setValueFromDialog()
{
    // A cancelled dialog gives its starting value: the current value is sent once more.
    const double value = UserPrompt::getDouble(this, tr("Enter New Value"), tr("Value"),
                                               m_value.load(), property("TNLT_minimum").toDouble(),
                                               property("TNLT_maximum").toDouble(), 3, 1.0);
    // The result is stored without clamped(); the limits were handed to the dialog instead.
    setValue(value);
    sendValue();
}

void VornScrollNumber::setMidiValue(int value)
{
    const double min = property("TNLT_minimum").toDouble();
    const double max = property("TNLT_maximum").toDouble();
    // Controller 0 gives the minimum and 127 the maximum. With a range of -1 to 1, controller 64
    // gives 2 * 64 / 127 - 1, about 0.0079. The division is by a double, so no fraction is lost,
    // and the result is not rounded to the resolution.
    setValue(min + (max - min) * value / 127.0);
    sendValue();
}

bool VornScrollNumber::acceptsMidi()
{
    return true;
}

void VornScrollNumber::refreshWidget()
{
    // The flags go down before the text is made. A number stored from another thread in between
    // raises its flag again and is drawn at the next refresh; lowering the flags afterwards would
    // lose it.
    m_valueChanged = false;
    m_value2Changed = false;
    const QString text = textValue();
    // Signals of the inner widget are held back while the text is set, so drawing a number cannot
    // come back through the slots as a user's change.
    const QSignalBlocker blocker(scrollWidget());
    scrollWidget()->setText(text);
}

void VornScrollNumber::setTextAlignment(int alignment)
{
    if (alignment == 2)
        scrollWidget()->setAlignment(Qt::AlignRight | Qt::AlignTop);
    else if (alignment == 1)
        scrollWidget()->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    else
        scrollWidget()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QString VornScrollNumber::getWidgetType()
{
    return QStringLiteral("BSBScrollNumber");
}

// ---------------------------------------------------------------------------------------
// Properties

void VornScrollNumber::applyInternalProperties()
{
    VornText::applyInternalProperties();
    // The atomic copies are renewed before the value is stored, so a text made from the new number
    // already uses the new limits and decimals.
    minValue = property("TNLT_minimum").toDouble();
    maxValue = property("TNLT_maximum").toDouble();
    setResolution(property("TNLT_resolution").toDouble());
    setValue(property("TNLT_value").toDouble());
    setCentredAlignment(property("TNLT_alignment").toString());
    setTextColor(property("TNLT_color").value<QColor>());
    m_valueChanged = true;
}

void VornScrollNumber::createPropertiesDialog()
{
    VornText::createPropertiesDialog();
    // Replaces the base's text with the stored number in eight decimals, neither limited nor cut
    // to the resolution. It uses a decimal point in each locale, which applyProperties tries first
    // when reading it back.
    textEdit->setPlainText(QString::number(m_value.load(), 'f', 8));
    dialog->setWindowTitle(QStringLiteral("Scroll Number"));
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;
    const auto numberBox = [this](const char *name) {
        auto *box = new QDoubleSpinBox(dialog);
        box->setObjectName(QLatin1String(name));
        // Decimals and range must be set before a value, because a spin box rounds and cuts a
        // value to what it currently allows; by default that is two decimals and 0 to 99.99.
        box->setDecimals(6);
        return box;
    };
    layout->addWidget(new QLabel(QStringLiteral("Min ="), dialog), 2, 0, labelAlign);
    minimumBox = numberBox("minimumBox");
    minimumBox->setRange(-999999999999.0, 999999999999.0);
    layout->addWidget(minimumBox, 2, 1, fieldAlign);
    layout->addWidget(new QLabel(QStringLiteral("Max ="), dialog), 2, 2, labelAlign);
    maximumBox = numberBox("maximumBox");
    maximumBox->setRange(-999999999999.0, 999999999999.0);
    layout->addWidget(maximumBox, 2, 3, fieldAlign);
    layout->addWidget(new QLabel(QStringLiteral("Resolution"), dialog), 4, 0, labelAlign);
    resolutionBox = numberBox("resolutionBox"); // the spin box's own range, 0 to 99.99
    layout->addWidget(resolutionBox, 4, 1, fieldAlign);
    resolutionBox->setValue(property("TNLT_resolution").toDouble());
    minimumBox->setValue(property("TNLT_minimum").toDouble());
    maximumBox->setValue(property("TNLT_maximum").toDouble());
    // setTextAlignment puts the number at the top in each case, so the dialog offers no vertical
    // choice.
    hideRow("vertAlign", vAlignmentComboBox);
}

void VornScrollNumber::applyProperties()
{
    setProperty("TNLT_resolution", resolutionBox->value());
    const QString typed = textEdit->toPlainText().trimmed();
    bool ok = false;
    // "1.5" is read here; "1,5" fails here and is read as 1.5 by the second try under a locale
    // with a decimal comma. Text that neither try can read, an empty field included, stores 0.
    double value = typed.toDouble(&ok); // written with a point; the user's locale is read too
    if (!ok)
        value = QLocale().toDouble(typed, &ok);
    setProperty("TNLT_value", ok ? value : 0.0);
    setProperty("TNLT_minimum", minimumBox->value());
    setProperty("TNLT_maximum", maximumBox->value());
    // Runs after the typed number and both limits are stored, since it works on the TNLT_value
    // property just written.
    clampSetting("TNLT_value", minimumBox->value(), maximumBox->value());
    VornText::applyProperties();
}

// ---------------------------------------------------------------------------------------
// Saved and exported forms

QString VornScrollNumber::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    const auto fixed8 = [this](const char *name) {
        return QString::number(property(name).toDouble(), 'f', 8);
    };
    writer.writeTextElement(QStringLiteral("alignment"), property("TNLT_alignment").toString());
    writer.writeTextElement(QStringLiteral("font"), property("TNLT_font").toString());
    writer.writeTextElement(QStringLiteral("fontsize"),
                            QString::number(clampedInt(property("TNLT_fontsize"))));
    writeColour(writer, QStringLiteral("color"), property("TNLT_color").value<QColor>());
    writeColour(writer, QStringLiteral("bgcolor"), property("TNLT_bgcolor").value<QColor>(),
                property("TNLT_bgcolormode").toBool() ? QStringLiteral("background")
                                                      : QStringLiteral("nobackground"));
    // Taken from the live number and not from TNLT_value, which does not follow a drag; the limits
    // and resolution have no other source than their properties.
    writer.writeTextElement(QStringLiteral("value"), QString::number(m_value.load(), 'f', 8));
    writer.writeTextElement(QStringLiteral("resolution"), fixed8("TNLT_resolution"));
    writer.writeTextElement(QStringLiteral("minimum"), fixed8("TNLT_minimum"));
    writer.writeTextElement(QStringLiteral("maximum"), fixed8("TNLT_maximum"));
    writer.writeTextElement(QStringLiteral("bordermode"), property("TNLT_bordermode").toString());
    writer.writeTextElement(QStringLiteral("borderradius"),
                            QString::number(clampedInt(property("TNLT_borderradius"))));
    writer.writeTextElement(QStringLiteral("borderwidth"),
                            QString::number(clampedInt(property("TNLT_borderwidth"))));
    controltexts::writeRandomizable(writer, this);
    // The word is also the element's text, which the panel reads back into TNLT_mouseControl.
    const QString mouseControl = property("TNLT_mouseControl").toString();
    writer.writeStartElement(QStringLiteral("mouseControl"));
    writer.writeAttribute(QStringLiteral("act"), mouseControl);
    writer.writeCharacters(mouseControl);
    // The first end closes mouseControl, the second the widget's own element that createXmlWriter
    // left open.
    writer.writeEndElement();
    writer.writeEndElement();
    return m_xmlText;
}

QString VornScrollNumber::getWidgetLine()
{
    const QString mode = property("TNLT_bordermode").toString(); // a bool reads "true"
    const bool border = mode == QLatin1String("border") || mode == QLatin1String("true");
    // The value is also the trailing text, from which readers take it.
    const QString value = QString::number(m_value.load(), 'f', 6);
    return legacyTextLine(geometry(), value,
                          QString::number(property("TNLT_resolution").toDouble(), 'f', 6),
                          property("TNLT_alignment").toString(), border, value);
}

QString VornScrollNumber::getCabbageLine()
{
    // The arg call belongs only to the last literal, so a "%1" in the channel name stays as it is.
    // The range written is a fixed one and not TNLT_minimum and TNLT_maximum; the number filled in
    // is the current value. The alignment word changes from "center" to "centre" for this format.
    return controltexts::cabbageHead("numberbox ", getChannelName(), geometry())
           + QStringLiteral("align(\"")
           + property("TNLT_alignment")
                 .toString()
                 .replace(QLatin1String("center"), QLatin1String("centre"))
           + QStringLiteral("\"), fontcolour(") + rgbText(property("TNLT_color").value<QColor>())
           + QStringLiteral("), colour(") + rgbText(property("TNLT_bgcolor").value<QColor>())
           + QStringLiteral("), range(-1000000000000,1000000000000,%1), active(0)")
                 .arg(controltexts::shortest(m_value.load()));
}

QString VornScrollNumber::getCsladspaLine()
{
    return fixedRangePort(getChannelName());
}
