/*
 * Keeps a check box's state as two numbers, the pressed value in force (m_value) and the current
 * output (currentValue, 0 when unchecked), and treats the visible box as a copy of them. Engine
 * values go through setValue, which only stores and flags; refreshWidget later copies the result
 * to the box through showValue, without sending. Clicks travel the other way: the box's signal
 * reaches stateChanged, which stores the output and emits newValue. Controller input does both,
 * storing through setValue and emitting itself. The text exporters mix live state with the TNLT_
 * properties, which hold the configured settings.
 */
#include "vorncheckbox.h"

#include "widgets/controltexts.h"
#include "widgets/jsstring.h"

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

VornCheckBox::VornCheckBox(QWidget *parent)
    : VornWidget(parent)
    , m_checkBox(new QCheckBox(this))
{
    m_widget = m_checkBox;
    m_checkBox->setMouseTracking(true);
    m_checkBox->setContextMenuPolicy(Qt::NoContextMenu);
    canFocus(false);
    setProperty("TNLT_selected", false);
    setProperty("TNLT_label", QString());
    setProperty("TNLT_pressedValue", 1.0);
    setProperty("TNLT_randomizable", false);
    setProperty("TNLT_randomizableGroup", 0);
    m_value = 1.0; // the pressed value in force (the indicator is sized when applied)
    connect(m_checkBox, &QCheckBox::stateChanged, this, &VornCheckBox::stateChanged);
}

VornCheckBox::~VornCheckBox() = default;

// Both %1 markers take the same number, so the indicator is square: 20 gives a width and a height
// of 20px.
void VornCheckBox::setIndicatorSize(int size)
{
    // Every resize comes here: a sheet only for a new size.
    setStyleSheetIfChanged(
        m_checkBox, QStringLiteral("QCheckBox::indicator { width:%1px; height: %1px; }").arg(size));
}

void VornCheckBox::resizeEvent(QResizeEvent *event)
{
    // The shorter side decides, so the square fits the widget: 80 x 20 gives an indicator of 20.
    setIndicatorSize(std::min(event->size().width(), event->size().height()));
    VornWidget::resizeEvent(event);
}

// With m_value at 1, setValue(-5) makes both m_value and currentValue 5. A later 0 clears only
// currentValue, and a following setValue(1) outputs 5 again, because a positive argument means
// just "on" and its size is ignored.
void VornCheckBox::setValue(double value)
{
    if (value < 0 || std::isnan(value)) {
        m_value = -value;
        currentValue = -value;
    } else if (value == 0) {
        currentValue = 0.0;
    } else {
        currentValue = m_value.load();
    }
    // Raised after the numbers are stored, so whoever sees the flag finds the new state in place.
    m_valueChanged = true;
}

// The pressed value in force is the widget's value: TNLT_pressedValue unless the engine has
// set another one with a negative value since, so the box sends what it reports.
void VornCheckBox::setMidiValue(int value)
{
    const double sent = value != 0 ? m_value.load() : 0.0;
    setValue(sent);
    // Emitted here because setValue sends nothing and the later showValue blocks the box's own
    // signal.
    emit newValue(std::pair<QString, double>(getChannelName(), sent));
}

// Runs when the box itself changes, such as on a click; changes made by showValue don't arrive
// here, so engine values are not echoed back.
void VornCheckBox::stateChanged(int state)
{
    currentValue = state != 0 ? m_value.load() : 0.0;
    emit newValue(std::pair<QString, double>(getChannelName(), currentValue.load()));
}

bool VornCheckBox::acceptsMidi()
{
    return true;
}

double VornCheckBox::getValue()
{
    return currentValue;
}

QString VornCheckBox::getWidgetType()
{
    return QStringLiteral("BSBCheckBox");
}

void VornCheckBox::refreshWidget()
{
    // Cleared before the state is read: a setValue that arrives in between raises the flag again,
    // and its value isn't lost.
    m_valueChanged = false;
    m_value2Changed = false;
    showValue();
}

void VornCheckBox::showValue()
{
    const bool checked = currentValue.load() != 0;
    {
        // setChecked would otherwise emit stateChanged and send the value back on the channel.
        const QSignalBlocker blocker(m_checkBox);
        m_checkBox->setChecked(checked);
    }
    setProperty("TNLT_selected", checked);
}

void VornCheckBox::applyInternalProperties()
{
    VornWidget::applyInternalProperties();
    // Must come before setValue, which takes the output from m_value: a pressed value of 5 with
    // TNLT_selected true gives 5. This also drops a pressed value set earlier by a negative
    // setValue.
    m_value = property("TNLT_pressedValue").toDouble();
    setValue(property("TNLT_selected").toBool() ? 1.0 : 0.0);
    // "&" would mark a keyboard shortcut in a check box's text: the label is shown as written.
    m_checkBox->setText(
        property("TNLT_label").toString().replace(QLatin1Char('&'), QLatin1String("&&")));
    setIndicatorSize(height());
    showValue(); // at once: a legacy line written before the next tick has the right state
}

QString VornCheckBox::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    writer.writeTextElement(QStringLiteral("selected"),
                            controltexts::boolText(currentValue.load() != 0));
    writer.writeTextElement(QStringLiteral("label"), property("TNLT_label").toString());
    // The configured property is written, not m_value, so a pressed value changed by the engine
    // during a run doesn't end up in the saved text.
    writer.writeTextElement(QStringLiteral("pressedValue"),
                            QString::number(property("TNLT_pressedValue").toDouble(), 'g', 6));
    controltexts::writeRandomizable(writer, this);
    writer.writeEndElement();
    return m_xmlText;
}

QString VornCheckBox::getWidgetLine()
{
    // Reads the visible box, not currentValue, so a value stored by setValue shows here only after
    // showValue has run.
    return controltexts::legacyHead("ioCheckbox", geometry())
           + (m_checkBox->isChecked() ? QStringLiteral("on ") : QStringLiteral("off "))
           + getChannelName();
}

QString VornCheckBox::getCabbageLine()
{
    return controltexts::cabbageHead("checkbox ", getChannelName(), geometry())
           + QStringLiteral("value(%1)").arg(m_checkBox->isChecked() ? 1 : 0)
           + controltexts::cabbageMidi(this);
}

QString VornCheckBox::getQml()
{
    const QRect place = geometry();
    QString qml = QStringLiteral("\n\tCheckBox {\n");
    qml += QStringLiteral("\t\tx: %1 * scaleItem.scale\n").arg(place.x());
    qml += QStringLiteral("\t\ty: %1  * scaleItem.scale\n").arg(place.y());
    qml += QStringLiteral("\t\twidth: %1  * scaleItem.scale\n").arg(place.width());
    qml += QStringLiteral("\t\theight: %1  * scaleItem.scale\n").arg(place.height());
    qml += QStringLiteral("\t\tchecked: %1\n")
               .arg(getValue() != 0 ? QStringLiteral("true") : QStringLiteral("false"));
    // The handler sends the configured pressed value or 0: with 5 it reads "checked ? 5 : 0". The
    // channel name is escaped because it sits inside a double-quoted script string.
    qml +=
        QStringLiteral("\t\tonCheckedChanged: csound.setControlChannel(\"%1\", checked ? %2 : 0)\n")
            .arg(jsStringBody(getChannelName(), QLatin1Char('"')),
                 controltexts::shortest(property("TNLT_pressedValue").toDouble()));
    qml += QStringLiteral("\t}");
    return qml;
}

void VornCheckBox::createPropertiesDialog()
{
    // The base class goes first, as the rows below are added to its dialog and layout.
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(QStringLiteral("Check Box"));
    layout->addWidget(new QLabel(QStringLiteral("Pressed Value"), dialog), 4, 2,
                      Qt::AlignRight | Qt::AlignVCenter);
    pressedValueBox = new QDoubleSpinBox(dialog);
    pressedValueBox->setObjectName(QStringLiteral("pressedValueBox"));
    pressedValueBox->setDecimals(6);
    pressedValueBox->setRange(-9999999, 9999999);
    pressedValueBox->setValue(property("TNLT_pressedValue").toDouble());
    layout->addWidget(pressedValueBox, 4, 3, Qt::AlignLeft | Qt::AlignVCenter);
}

void VornCheckBox::applyProperties()
{
    // Needs the spin box made by createPropertiesDialog. The property is stored before the base
    // class call, so that step already finds the new value.
    setProperty("TNLT_pressedValue", pressedValueBox->value());
    VornWidget::applyProperties();
}
