/*
 * Keeps a drop-down control and a stored index in step for a panel and writes the menu out in four
 * text forms. A choice made by the user arrives in indexChanged, which stores and sends it; a
 * value stored from outside reaches the control through refreshWidget and showValue, with signals
 * blocked so that it is not sent back. Item names and numbers live in the inner control, item
 * texts in a separate list matched by position.
 */
#include "vorncombobox.h"

#include "widgets/controltexts.h"
#include "widgets/jsstring.h"

#include "base/clampedint.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QXmlStreamWriter>

#include <cmath>

VornComboBox::VornComboBox(QWidget *parent)
    : VornWidget(parent)
    , m_comboBox(new QComboBox(this))
{
    m_widget = m_comboBox;
    m_comboBox->setMouseTracking(true);
    m_comboBox->setContextMenuPolicy(Qt::NoContextMenu);
    setProperty("TNLT_selectedIndex", 0);
    setProperty("TNLT_randomizable", false);
    setProperty("TNLT_randomizableGroup", 0);
    connect(m_comboBox, &QComboBox::currentIndexChanged, this, &VornComboBox::indexChanged);
}

VornComboBox::~VornComboBox() = default;

void VornComboBox::addItem(QString name, double value, QString stringValue)
{
    // The first item added to an empty QComboBox becomes current and would emit
    // currentIndexChanged; the blocker keeps that from being sent as a choice.
    const QSignalBlocker blocker(m_comboBox);
    m_comboBox->addItem(name, value);
    stringValues.append(stringValue);
}

void VornComboBox::setText(QString text)
{
    // Clearing and refilling both move the current index. The blocker inside addItem restores the
    // state it found, so signals stay blocked here until the end. stringValues is not cleared:
    // with texts a and b, setting "x,y" leaves a with x and b with y, and the newly appended empty
    // texts lie behind them.
    const QSignalBlocker blocker(m_comboBox);
    m_comboBox->clear();
    // An empty text splits into one empty piece, so the menu then has one item with an empty name,
    // not none.
    const QStringList pieces = text.split(QLatin1Char(','));
    for (int i = 0; i < pieces.size(); ++i)
        addItem(pieces[i], i, QString());
}

QString VornComboBox::itemList() const
{
    QStringList names;
    for (int i = 0; i < m_comboBox->count(); ++i)
        names.append(m_comboBox->itemText(i));
    return names.join(QLatin1Char(','));
}

int VornComboBox::count() const
{
    return m_comboBox->count();
}

void VornComboBox::indexChanged(int value)
{
    m_value = value;
    m_valueChanged = true;
    emit newValue(std::pair<QString, double>(getChannelName(), value));
}

void VornComboBox::setMidiValue(int value)
{
    // Dividing by 127.0 keeps the fraction until the conversion: with 5 items, 64 gives 4 * 64 /
    // 127.0 = 2.02 and so index 2, and 127 gives the last index, 4.
    const int index = clampedInt((m_comboBox->count() - 1) * value / 127.0);
    m_comboBox->setCurrentIndex(index); // a change is sent at once by indexChanged
    setValue(index);
    // setCurrentIndex emits nothing when the index stays the same, so this is what sends a
    // repeated position.
    emit newValue(std::pair<QString, double>(getChannelName(), index));
}

bool VornComboBox::acceptsMidi()
{
    return true;
}

bool VornComboBox::hasPlainValues() const
{
    return true;
}

QString VornComboBox::getWidgetType()
{
    return QStringLiteral("BSBDropdown");
}

void VornComboBox::refreshWidget()
{
    // The flags are cleared before the value is read: an index stored by the performance thread in
    // between sets them again and is shown at the next refresh.
    m_valueChanged = false;
    m_value2Changed = false;
    showValue();
}

void VornComboBox::showValue()
{
    const int index = clampedInt(m_value.load());
    // Without the blocker, showing a stored index would run indexChanged and send it back to the
    // channel.
    const QSignalBlocker blocker(m_comboBox);
    m_comboBox->setCurrentIndex(index >= 0 && index < m_comboBox->count() ? index : -1);
}

// The selection is shown at once, not only at the next tick: a panel saved right after it
// was read writes the selected index it read.
void VornComboBox::applyInternalProperties()
{
    VornWidget::applyInternalProperties();
    setValue(clampedInt(property("TNLT_selectedIndex")));
    showValue();
}

QString VornComboBox::getWidgetXmlText()
{
    // QXmlStreamWriter appends to its string, so the text of an earlier call has to go first.
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    writer.writeStartElement(QStringLiteral("bsbDropdownItemList"));
    if (m_comboBox->count() == 0)
        writer.writeCharacters(QString()); // "<bsbDropdownItemList></bsbDropdownItemList>"
    for (int i = 0; i < m_comboBox->count(); ++i) {
        writer.writeStartElement(QStringLiteral("bsbDropdownItem"));
        writer.writeTextElement(QStringLiteral("name"), m_comboBox->itemText(i));
        // Whole numbers, halves away from zero (2.5 gives 3, -0.4 gives 0).
        const double number = m_comboBox->itemData(i).toDouble();
        writer.writeTextElement(QStringLiteral("value"),
                                QString::number(clampedInt(std::round(number))));
        writer.writeTextElement(QStringLiteral("stringvalue"), stringValues.value(i));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    // Taken from the control, not from m_value: a stored index outside the items is shown, and so
    // saved, as -1.
    writer.writeTextElement(QStringLiteral("selectedIndex"),
                            QString::number(m_comboBox->currentIndex()));
    controltexts::writeRandomizable(writer, this);
    writer.writeEndElement();
    return m_xmlText;
}

QString VornComboBox::getWidgetLine()
{
    return controltexts::legacyHead("ioMenu", geometry())
           + QString::number(m_comboBox->currentIndex()) + QStringLiteral(" 303 \"") + itemList()
           + QStringLiteral("\" ") + getChannelName();
}

// Unlike the other forms, this one writes the stored number instead of the control's index, so the
// two can differ until showValue has run.
QString VornComboBox::getCabbageLine()
{
    return controltexts::cabbageHead("combobox ", getChannelName(), geometry())
           + QStringLiteral("value(%1), ").arg(QString::number(m_value.load(), 'g', 6))
           + QStringLiteral("items(\"") + itemList() + QStringLiteral("\")")
           + controltexts::cabbageMidi(this);
}

QString VornComboBox::getQml()
{
    const QRect place = geometry();
    QStringList model;
    for (int i = 0; i < m_comboBox->count(); ++i)
        model.append(QLatin1Char('"') + jsStringBody(m_comboBox->itemText(i), QLatin1Char('"'))
                     + QLatin1Char('"'));
    // The template is filled piece by piece, so that no text can take the place of a marker.
    QString qml = QStringLiteral("\n\t\t\t\t  ComboBox {\n\t\t\t\t\t  property string channel: \"")
                  + jsStringBody(getChannelName(), QLatin1Char('"')) + QStringLiteral("\"\n");
    qml += QStringLiteral("\t\t\t\t\t  x: %1 * scaleItem.scale\n").arg(place.x());
    qml += QStringLiteral("\t\t\t\t\t  y: %1 * scaleItem.scale\n").arg(place.y());
    qml += QStringLiteral("\t\t\t\t\t  width: %1 * scaleItem.scale\n").arg(place.width());
    qml += QStringLiteral("\t\t\t\t\t  height: %1 * scaleItem.scale\n").arg(place.height());
    qml += QStringLiteral("\t\t\t\t\t  model: [ ") + model.join(QLatin1Char(','))
           + QStringLiteral(" ]\n");
    qml += QStringLiteral("\t\t\t\t\t  currentIndex: %1\n").arg(m_comboBox->currentIndex());
    qml += QStringLiteral("\t\t\t\t\t  onCurrentIndexChanged: if (typeof(csound)!='undefined') "
                          "csound.setControlChannel(channel, currentIndex);\n\t\t\t\t  }\n\t");
    return qml;
}

void VornComboBox::createPropertiesDialog()
{
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(QStringLiteral("Menu"));
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 4, 4);
    layout->addWidget(new QLabel(QStringLiteral("Items (comma-separated)"), dialog), 5, 0,
                      Qt::AlignRight | Qt::AlignVCenter);
    itemsLineEdit = new QLineEdit(itemList(), dialog);
    itemsLineEdit->setObjectName(QStringLiteral("itemsLineEdit"));
    itemsLineEdit->setMinimumWidth(420);
    itemsLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    itemsLineEdit->setToolTip(QStringLiteral("Items in the menu, separated by commas"));
    layout->addWidget(itemsLineEdit, 5, 1, 1, 4, Qt::AlignLeft | Qt::AlignVCenter);
}

void VornComboBox::applyProperties()
{
    // Needs the dialog's line edit, which is null until createPropertiesDialog has run. setText
    // leaves the first piece selected while the stored index stays as it was; showValue brings the
    // two together again.
    setText(itemsLineEdit->text());
    VornWidget::applyProperties();
}
