/*
 * Turns dial positions into numbers in a configurable range and back, for the user, MIDI and the
 * engine. Range and look live in dynamic properties, the current number in m_value, and m_dial
 * gets its own copies of range and look. A turn goes through knobChanged, which stores, flags and
 * sends the number; numbers from elsewhere are stored first and reach the dial in refreshWidget.
 * createPropertiesDialog has to build the dialog's controls before applyProperties can read them.
 * The remaining methods write the same state out as text in several formats.
 */
#include "vornknob.h"

#include "widgets/controltexts.h"
#include "widgets/jsstring.h"
#include "widgets/qvdial.h"
#include "widgets/selectcolorbutton.h"

#include "base/clampedint.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

using controltexts::boolText;
using controltexts::colorOf;
using controltexts::shortest;

// The dial is built in the initialiser list because setColor and setTextColor write through m_dial
// as well as to their properties. As a child of this widget it is deleted by Qt, so the destructor
// has nothing to release.
VornKnob::VornKnob(QWidget *parent)
    : VornWidget(parent)
    , m_dial(new QVdial(this))
{
    m_widget = m_dial;
    setProperty("TNLT_minimum", 0.0);
    setProperty("TNLT_maximum", 1.0);
    setProperty("TNLT_value", 0.0);
    setProperty("TNLT_mode", QStringLiteral("lin"));
    setProperty("TNLT_mouseControl", QStringLiteral("continuous"));
    setProperty("TNLT_resolution", 0.01);
    setProperty("TNLT_randomizable", false);
    setProperty("TNLT_randomizableGroup", 0);
    setColor(QColor(245, 124, 0));
    setTextColor(QColor(81, 41, 0));
    setProperty("TNLT_borderColor", QStringLiteral("#512900"));
    setProperty("TNLT_border", 0);
    m_dial->borderWidth = 0;
    m_dial->borderColor = QColor(81, 41, 0);
    setProperty("TNLT_showvalue", true);
    setProperty("TNLT_flatstyle", true);
    setProperty("TNLT_integerMode", false);
    connect(m_dial, &QDial::valueChanged, this, &VornKnob::knobChanged);
    connect(m_dial, &QVdial::doubleClick, this, &VornKnob::setValueFromDialog);
}

VornKnob::~VornKnob() = default;

double VornKnob::minimum() const
{
    return property("TNLT_minimum").toDouble();
}

double VornKnob::maximum() const
{
    return property("TNLT_maximum").toDouble();
}

// Works on the size without the sign: 99.5 gives 2, -100 gives 1, 1000 gives 0. Not a number fails
// both comparisons and gives 0.
int VornKnob::decimalsFor(double valueMaximum)
{
    const double a = std::fabs(valueMaximum);
    if (a < 100)
        return 2;
    if (a < 1000)
        return 1;
    return 0;
}

// An empty range (minimum equal to maximum) or a value that is not a number shows the dial at
// its start; the quotient would otherwise divide by zero or turn NaN into an int.
int VornKnob::positionOf(double value) const
{
    const double min = minimum();
    const double max = maximum();
    if (max == min)
        return 0;
    // With a range of -1 to 1 and a dial maximum of 10000, 0.5 gives 1.5 * 10000 / 2 = 7500. A
    // reversed range works too, since both differences change sign: from 1 to 0, 0.25 gives 7500.
    // The formula takes the dial to start at 0; with another start it would no longer be the
    // inverse of knobChanged.
    const double position = (value - min) * m_dial->maximum() / (max - min);
    if (std::isnan(position))
        return 0;
    return std::clamp(clampedInt(position), m_dial->minimum(), m_dial->maximum());
}

void VornKnob::setWidgetGeometry(int x, int y, int width, int height)
{
    VornWidget::setWidgetGeometry(x, y, width, height);
    const QSignalBlocker blocker(m_dial);
    m_dial->setFixedSize(width, height);
}

void VornKnob::knobChanged(int position)
{
    const double min = minimum();
    const double max = maximum();
    const double span = m_dial->maximum() - m_dial->minimum();
    // For a range of -1 to 1 on a 0 to 10000 dial, position 2500 gives -1 + 2 * 2500 / 10000 =
    // -0.5. The dial moves in whole positions, so this range is sent in steps of 0.0002.
    const double value = min + (max - min) * (position - m_dial->minimum()) / span;
    m_value = value;
    m_valueChanged = true;
    emit newValue(std::pair<QString, double>(getChannelName(), value));
}

void VornKnob::setMidiValue(int value)
{
    const double min = minimum();
    // 0 gives the minimum and 127 the maximum; on 0 to 1, 64 gives about 0.504. The value is not
    // limited here, so callers have to stay within 0 to 127.
    const double mapped = min + (maximum() - min) * value / 127.0;
    setValue(mapped);
    emit newValue(std::pair<QString, double>(getChannelName(), mapped));
}

bool VornKnob::acceptsMidi()
{
    return true;
}

bool VornKnob::hasPlainValues() const
{
    return true;
}

void VornKnob::refreshWidget()
{
    // The flags are cleared before the value is read: a value stored by the performance thread
    // after the read raises its flag again and gets a later refresh. Cleared afterwards, that flag
    // would be lost and the dial would stay behind.
    m_valueChanged = false;
    m_value2Changed = false;
    // Without this the move would reach knobChanged, which would overwrite m_value with the dial's
    // coarser number: on 0 to 1, 0.33333 goes to position 3333 and would come back as 0.3333.
    const QSignalBlocker blocker(m_dial);
    m_dial->setValue(positionOf(m_value.load()));
    // setValue does nothing when the position is unchanged, so the repaint is requested here for
    // that case as well.
    m_dial->update();
}

void VornKnob::applyInternalProperties()
{
    VornWidget::applyInternalProperties();
    // Replaces the current number with the one in TNLT_value. A caller that wants to keep the
    // current number has to write it to that property first, as createPropertiesDialog does.
    setValue(property("TNLT_value").toDouble());
    m_dial->setColor(colorOf(property("TNLT_color")));
    m_dial->textColor = QColor::fromString(property("TNLT_textcolor").toString());
    m_dial->showValue = property("TNLT_showvalue").toBool();
    m_dial->flatStyle = property("TNLT_flatstyle").toBool();
    m_dial->integerMode = property("TNLT_integerMode").toBool();
    m_dial->valueMinimum = minimum();
    m_dial->valueMaximum = maximum();
    m_dial->decimals = decimalsFor(m_dial->valueMaximum);
    m_dial->borderWidth = clampedInt(property("TNLT_border"));
    m_dial->borderColor = QColor::fromString(property("TNLT_borderColor").toString());
    m_dial->update();
}

// Sorts the ends, then pulls the stored number inside: setRange(10, 0) with 12 stored gives the
// range 0 to 10 and the number 10. newValue is not emitted, so listeners do not hear of the change
// from here.
void VornKnob::setRange(double a, double b)
{
    const double max = std::max(a, b);
    const double min = std::min(a, b);
    const double value = m_value.load();
    if (value > max)
        m_value = max;
    else if (value < min)
        m_value = min;
    setProperty("TNLT_maximum", max);
    setProperty("TNLT_minimum", min);
    // Flagged even if the number did not change, because its position can: 5 sits at 5000 on 0 to
    // 10 but at 2500 on 0 to 20.
    m_valueChanged = true;
    m_dial->valueMinimum = min;
    m_dial->valueMaximum = max;
    m_dial->decimals = decimalsFor(max);
}

void VornKnob::setColor(QColor color)
{
    setProperty("TNLT_color", color);
    m_dial->setColor(color);
}

void VornKnob::setTextColor(QColor color)
{
    setProperty("TNLT_textcolor", color.name());
    m_dial->textColor = color;
    m_dial->update();
}

void VornKnob::setValueFromDialog()
{
    // The ends can be stored in reverse, since applyProperties does not order them. The input box
    // needs the lower one first, hence the min and max in the call below.
    const double min = minimum();
    const double max = maximum();
    qDebug() << "knob value dialog" << m_value.load() << min << max;
    bool ok = false;
    // Cancelling returns the initial value: the value stays, and is sent all the same.
    const double chosen = QInputDialog::getDouble(
        this, tr("Enter New Value"), tr("Value"), m_value.load(), std::min(min, max),
        std::max(min, max), 3, &ok, Qt::WindowFlags(), 1.0);
    setValue(chosen);
    emit newValue(std::pair<QString, double>(getChannelName(), m_value.load()));
}

// A null button is allowed: the colour buttons do not exist until the properties dialog has been
// built, and the colour slots may run before that.
void VornKnob::buttonSetColorIcon(QPushButton *button, QColor color, int size)
{
    if (!button)
        return;
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    button->setIcon(QIcon(pixmap));
    button->setPalette(QPalette(color));
}

void VornKnob::selectKnobColor()
{
    const QColor color =
        QColorDialog::getColor(m_dial->palette().color(QPalette::WindowText), this, QString());
    if (!color.isValid())
        return;
    setColor(color);
    buttonSetColorIcon(colorButton, color, 64);
}

void VornKnob::selectKnobTextColor()
{
    const QColor color =
        QColorDialog::getColor(m_dial->palette().color(QPalette::WindowText), this, QString());
    if (!color.isValid())
        return;
    setTextColor(color);
    buttonSetColorIcon(textColorButton, color, 64);
}

QString VornKnob::getWidgetType()
{
    return QStringLiteral("BSBKnob");
}

QString VornKnob::getWidgetXmlText()
{
    // The writer appends to the string, so text from an earlier call has to go first.
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    // Opens the widget's element, which the writeEndElement at the end closes; the elements
    // written between belong inside it.
    createXmlWriter(writer);
    controltexts::writeRangeElements(writer, this, m_value.load());
    controltexts::writeColorElement(writer, QStringLiteral("color"),
                                    colorOf(property("TNLT_color")));
    writer.writeTextElement(QStringLiteral("textcolor"), m_dial->textColor.name());
    writer.writeTextElement(QStringLiteral("border"),
                            QString::number(clampedInt(property("TNLT_border"))));
    writer.writeTextElement(QStringLiteral("borderColor"), property("TNLT_borderColor").toString());
    writer.writeTextElement(QStringLiteral("showvalue"),
                            boolText(property("TNLT_showvalue").toBool()));
    writer.writeTextElement(QStringLiteral("flatstyle"),
                            boolText(property("TNLT_flatstyle").toBool()));
    writer.writeTextElement(QStringLiteral("integerMode"),
                            boolText(property("TNLT_integerMode").toBool()));
    writer.writeEndElement();
    return m_xmlText;
}

QString VornKnob::getWidgetLine()
{
    return controltexts::legacyHead("ioKnob", geometry()) + QString::number(minimum(), 'f', 6)
           + QLatin1Char(' ') + QString::number(maximum(), 'f', 6) + QLatin1Char(' ')
           + QString::number(property("TNLT_resolution").toDouble(), 'f', 6) + QLatin1Char(' ')
           + QString::number(m_value.load(), 'f', 6) + QLatin1Char(' ') + getChannelName();
}

QString VornKnob::getCsladspaLine()
{
    return controltexts::csladspaPort(getChannelName(), minimum(), maximum());
}

// Without a controller the line ends in ", "; the MIDI part, when there is one, follows it.
QString VornKnob::getCabbageLine()
{
    return controltexts::cabbageHead("rslider ", getChannelName(), geometry())
           + QStringLiteral("range(%1,%2,%3), ")
                 .arg(shortest(minimum()), shortest(maximum()), shortest(m_value.load()))
           + controltexts::cabbageMidi(this);
}

QString VornKnob::getQml()
{
    // Coordinates are written as expressions, so the Dial follows scaleItem.scale while the QML
    // runs. The text therefore needs an item with that id in its scope.
    const QRect place = geometry();
    QString qml = QStringLiteral("\n\tDial {\n");
    qml += QStringLiteral("\t\tx: %1 * scaleItem.scale\n").arg(place.x());
    qml += QStringLiteral("\t\ty: %1  * scaleItem.scale\n").arg(place.y());
    qml += QStringLiteral("\t\twidth: %1 * scaleItem.scale\n").arg(place.width());
    qml += QStringLiteral("\t\theight: %1 * scaleItem.scale\n").arg(place.height());
    qml += QStringLiteral("\t\tfrom: %1\n").arg(shortest(minimum()));
    qml += QStringLiteral("\t\tto: %1\n").arg(shortest(maximum()));
    qml += QStringLiteral("\t\tvalue: %1\n").arg(shortest(getValue()));
    // position in a QML Dial runs from 0 to 1, so the expression scales it as knobChanged does:
    // from -1 to 1, 0.25 gives -0.5. The channel name sits in a double-quoted script string, which
    // is why jsStringBody is given that quote.
    qml += QStringLiteral("\t\tonPositionChanged: csound.setControlChannel(\"")
           + jsStringBody(getChannelName(), QLatin1Char('"'))
           + QStringLiteral("\", from + position*(to-from))\n");
    qml += QStringLiteral("\t}");
    return qml;
}

void VornKnob::createPropertiesDialog()
{
    // The dialog starts from the value shown now: OK without an edit keeps it.
    setProperty("TNLT_value", getValue());
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(tr("Knob"));
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;

    // Decimals and range are set before the value because the box rounds and limits in setValue:
    // with its defaults of 2 decimals and 0 to 99.99, -1 would turn into 0 and 0.125 would lose
    // its last digit.
    const auto rangeBox = [this](const char *name, double value) {
        // Owned by the dialog, which deletes it, so the member pointers to these controls are
        // valid no longer than the dialog.
        auto *box = new QDoubleSpinBox(dialog);
        box->setObjectName(QLatin1String(name));
        box->setDecimals(4);
        box->setRange(-99999, 99999);
        box->setValue(value);
        return box;
    };
    layout->addWidget(new QLabel(tr("Min ="), dialog), 2, 0, labelAlign);
    minimumBox = rangeBox("minimumBox", minimum());
    layout->addWidget(minimumBox, 2, 1, fieldAlign);
    layout->addWidget(new QLabel(tr("Max ="), dialog), 2, 2, labelAlign);
    maximumBox = rangeBox("maximumBox", maximum());
    layout->addWidget(maximumBox, 2, 3, fieldAlign);

    const auto checkBox = [this](const char *name, const QString &text, const QString &tip,
                                 bool checked) {
        auto *box = new QCheckBox(text, dialog);
        box->setObjectName(QLatin1String(name));
        box->setToolTip(tip);
        box->setChecked(checked);
        return box;
    };
    flatStyleCheckBox = checkBox("flatStyleCheckBox", tr("Flat style"),
                                 tr("If checked, knob is drawn in a flat style. Otherwise, the "
                                    "native Qt look is used"),
                                 property("TNLT_flatstyle").toBool());
    layout->addWidget(flatStyleCheckBox, 5, 1, fieldAlign);
    showValueCheckBox =
        checkBox("showValueCheckBox", tr("Show value"), tr("Show value as text inside the knob"),
                 property("TNLT_showvalue").toBool());
    layout->addWidget(showValueCheckBox, 6, 1, fieldAlign);
    integerCheckBox = checkBox("integerCheckBox", tr("Integer"),
                               tr("Constrain displayed value to nearest integer"),
                               property("TNLT_integerMode").toBool());
    layout->addWidget(integerCheckBox, 6, 2, fieldAlign);

    const auto swatch = [this](const char *name, const QColor &color) {
        auto *button = new SelectColorButton(dialog);
        button->setObjectName(QLatin1String(name));
        button->setColor(color);
        return button;
    };
    layout->addWidget(new QLabel(tr("Color"), dialog), 7, 0, labelAlign);
    colorButton = swatch("colorButton", colorOf(property("TNLT_color")));
    layout->addWidget(colorButton, 7, 1, fieldAlign);
    layout->addWidget(new QLabel(tr("Text Color"), dialog), 7, 2, labelAlign);
    textColorButton =
        swatch("textColorButton", QColor::fromString(property("TNLT_textcolor").toString()));
    layout->addWidget(textColorButton, 7, 3, fieldAlign);

    layout->addWidget(new QLabel(tr("Border"), dialog), 8, 0, labelAlign);
    borderBox = new QSpinBox(dialog);
    borderBox->setObjectName(QStringLiteral("borderBox"));
    borderBox->setRange(0, 8);
    borderBox->setValue(clampedInt(property("TNLT_border")));
    borderBox->setToolTip(tr("Set to 1 or more to draw a border around the knob in flat mode"));
    layout->addWidget(borderBox, 8, 1, fieldAlign);
    auto *borderColorLabel = new QLabel(tr("Border Color"), dialog);
    layout->addWidget(borderColorLabel, 8, 2, labelAlign);
    borderColorButton =
        swatch("borderColorButton", QColor::fromString(property("TNLT_borderColor").toString()));
    layout->addWidget(borderColorButton, 8, 3, fieldAlign);

    // The flat look's own settings mean nothing for the native dial.
    connect(flatStyleCheckBox, &QCheckBox::toggled, dialog, [this, borderColorLabel](bool flat) {
        // The dialog is the connection's context object, so the connection ends with the owner of
        // these controls. The label is captured because no member points to it.
        showValueCheckBox->setEnabled(flat);
        colorButton->setEnabled(flat);
        textColorButton->setEnabled(flat);
        borderColorLabel->setEnabled(flat);
        integerCheckBox->setEnabled(flat);
    });
}

// Needs the dialog's controls to exist still. Properties and dial fields are written side by side,
// because the dial holds its own copies and would otherwise show the old look. The two ends are
// stored as entered, even if the minimum is the larger.
void VornKnob::applyProperties()
{
    setProperty("TNLT_maximum", maximumBox->value());
    setProperty("TNLT_minimum", minimumBox->value());
    clampSetting("TNLT_value", minimumBox->value(), maximumBox->value());
    setProperty("TNLT_color", colorButton->getColor());
    m_dial->setColor(colorButton->getColor());
    const QColor textColor = textColorButton->getColor();
    setProperty("TNLT_textcolor", textColor.name());
    qDebug() << "knob textcolor" << textColor;
    m_dial->textColor = textColor;
    m_dial->valueMinimum = minimumBox->value();
    m_dial->valueMaximum = maximumBox->value();
    m_dial->decimals = decimalsFor(m_dial->valueMaximum);
    setProperty("TNLT_showvalue", showValueCheckBox->isChecked());
    setProperty("TNLT_flatstyle", flatStyleCheckBox->isChecked());
    setProperty("TNLT_integerMode", integerCheckBox->isChecked());
    m_dial->showValue = showValueCheckBox->isChecked();
    m_dial->flatStyle = flatStyleCheckBox->isChecked();
    m_dial->integerMode = integerCheckBox->isChecked();
    setProperty("TNLT_borderColor", borderColorButton->getColor().name());
    setProperty("TNLT_border", borderBox->value());
    m_dial->borderWidth = borderBox->value();
    m_dial->borderColor = borderColorButton->getColor();
    // Last, so the base class finds the new settings already in the properties.
    VornWidget::applyProperties();
}
