/*
 * Puts a QDoubleSpinBox into a panel widget and keeps its number, settings and dialog in step. A
 * number entered in the box goes through valueChanged, which stores it and emits newValue. In the
 * other direction refreshWidget copies the stored number into the box with signals blocked, so
 * nothing is sent back. Settings live in the TNLT_ properties: applyProperties fills them from the
 * dialog, and applyInternalProperties carries them over to the box. The remaining methods write
 * number and settings out as XML, a legacy line, a Cabbage line or QML.
 */
#include "vornspinbox.h"

#include "widgets/controllook.h"
#include "widgets/controltexts.h"
#include "widgets/jsstring.h"
#include "widgets/selectcolorbutton.h"

#include "base/clampedint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QXmlStreamWriter>

#include <cmath>

using controltexts::shortest;

VornSpinBox::VornSpinBox(QWidget *parent)
    : VornText(parent, OwnControl())
{
    auto *box = new QDoubleSpinBox(this);
    // spinBox() casts m_widget without a check, so it must hold the QDoubleSpinBox before another
    // method runs and never a control of another type.
    m_widget = box;
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->setMouseTracking(true);
    box->setAccelerated(true);
    box->setRange(-OpenBound, OpenBound);
    // With keyboard tracking off, Qt holds valueChanged back while digits are typed: entering 125
    // sends 125 once, not 1, 12 and 125.
    box->setKeyboardTracking(false);
    connect(box, &QDoubleSpinBox::valueChanged, this, &VornSpinBox::valueChanged);
    textType = QStringLiteral("editnum");

    setProperty("TNLT_value", 0.0);
    setProperty("TNLT_resolution", 0.1);
    setProperty("TNLT_minimum", -OpenBound);
    setProperty("TNLT_maximum", OpenBound);
    setProperty("TNLT_randomizable", false);
    setProperty("TNLT_randomizableGroup", 0);
    setProperty("TNLT_alignment", QStringLiteral("right"));
    // In Qt an invalid QVariant removes a dynamic property, so these four read as empty until set.
    // An unset colour converts to an invalid QColor, whose name() is #000000.
    setProperty("TNLT_label", QVariant());
    setProperty("TNLT_color", QVariant());
    setProperty("TNLT_borderradius", QVariant());
    setProperty("TNLT_borderwidth", QVariant());
}

VornSpinBox::~VornSpinBox() = default;

QDoubleSpinBox *VornSpinBox::spinBox() const
{
    return static_cast<QDoubleSpinBox *>(m_widget);
}

// Multiplies by growing powers of ten until nothing is left after the point. For 0.25 the products
// are 0.25, 2.5 and 25, so the result is 2; a whole number, 0 included, returns 0 at the first
// pass.
int VornSpinBox::decimalsOf(double resolution)
{
    for (int i = 0; i < 8; ++i) {
        double whole = 0.0;
        if (std::modf(resolution * std::pow(10.0, i), &whole) < 1e-200)
            return i;
    }
    // Reached by fractions that do not end within seven places, such as 1/3.
    return 8;
}

// ---------------------------------------------------------------------------------------
// Values

void VornSpinBox::valueChanged(double value)
{
    // Runs for changes made in the box itself; refreshWidget blocks the signal that leads here, so
    // the emit below does not echo numbers written by Csound.
    storeNumber(value);
    m_valueChanged = true;
    emit newValue(std::pair<QString, double>(getChannelName(), value));
}

void VornSpinBox::setInternalValue(double value)
{
    storeNumber(value);
    m_valueChanged = true;
}

void VornSpinBox::editingFinishedSlot()
{
    const double value = spinBox()->value();
    storeNumber(value);
    m_valueChanged = true;
    emit newValue(std::pair<QString, double>(getChannelName(), value));
}

void VornSpinBox::setText(QString text)
{
    setValue(text.toDouble());
}

void VornSpinBox::refreshWidget()
{
    // The flags drop before m_value is read. A number stored and flagged in between keeps its flag
    // for the next refresh; clearing them last could wipe out that request.
    m_valueChanged = false;
    m_value2Changed = false;
    // Without the blocker, setValue would fire valueChanged, which would store and send the box's
    // rounded number. With two decimals 0.126 shows as 0.13 while m_value stays 0.126.
    const QSignalBlocker blocker(spinBox());
    spinBox()->setValue(m_value.load()); // limited and rounded by the control
}

void VornSpinBox::setMidiValue(int value)
{
    const double max = property("TNLT_maximum").toDouble();
    const double min = property("TNLT_minimum").toDouble();
    // Panels saved with the open range write it as +-1e+12: beyond the bound counts as open.
    if (max >= OpenBound || min <= -OpenBound) {
        // One open bound is enough to give up: from 0 to 999999999999 a single controller step
        // would jump by about 7.9 billion.
        qDebug() << "VornSpinBox::setMidiValue ranges not set.";
        return;
    }
    // Controller 0 gives the minimum and 127 the maximum; with a range of 0 to 10, 64 gives about
    // 5.04. Dividing by 127.0 keeps the fraction that an integer division would drop.
    const double mapped = (max - min) * (value / 127.0) + min;
    setValue(mapped);
    emit newValue(std::pair<QString, double>(getChannelName(), mapped));
}

bool VornSpinBox::acceptsMidi()
{
    return true;
}

QString VornSpinBox::getWidgetType()
{
    return QStringLiteral("BSBSpinBox");
}

// ---------------------------------------------------------------------------------------
// Properties

void VornSpinBox::applyInternalProperties()
{
    QDoubleSpinBox *box = spinBox();
    {
        // setRange can move the box's current number and setDecimals can round it. Blocked signals
        // keep such side effects from being stored and sent as if the user had entered them.
        const QSignalBlocker blocker(box);
        box->setRange(property("TNLT_minimum").toDouble(), property("TNLT_maximum").toDouble());
        const double resolution = property("TNLT_resolution").toDouble();
        box->setDecimals(decimalsOf(resolution));
        box->setSingleStep(resolution);
    }
    storeNumber(property("TNLT_value").toDouble());
    m_valueChanged = true;
    setCentredAlignment(property("TNLT_alignment").toString());
    const QColor colour = property("TNLT_color").value<QColor>();
    setTextColor(colour);
    const bool filled = property("TNLT_bgcolormode").toBool();
    const QString family = property("TNLT_font").toString();
    const QString size = fontSizeText();
    // Without a background the sheet sets only the font and the text colour, which the box's
    // own font and palette draw the same; a background makes the sheet draw the whole box.
    QFont font;
    if (controllook::sheetFreeLooks() && !filled
        && controllook::pixelFont(box, family, size, &font)) {
        setSheetFreeLook(font, controllook::sheetPalette(colour));
    } else {
        leaveSheetFreeLook();
        const QString background = filled ? QStringLiteral("background-color:")
                                                + property("TNLT_bgcolor").value<QColor>().name()
                                                + QLatin1Char(';')
                                          : QString();
        // Arial at 12 in black gives: QDoubleSpinBox {font-family: "Arial";font-size: 12px;color:
        // #000000; }. A background adds its declaration, such as background-color:#ffffff; after
        // the colour.
        setStyleSheetIfChanged(box, QStringLiteral("QDoubleSpinBox {font-family: \"") + family
                                        + QStringLiteral("\";font-size: ") + size
                                        + QStringLiteral("px;color: ") + colour.name()
                                        + QLatin1Char(';') + background + QStringLiteral(" }"));
    }
    // Shown last, once styled: a control shown first is polished twice, once in the default
    // style and again for its sheet.
    VornWidget::applyInternalProperties();
}

void VornSpinBox::createPropertiesDialog()
{
    VornText::createPropertiesDialog();
    dialog->setWindowTitle(QStringLiteral("SpinBox"));
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;
    // The order matters here. A new QDoubleSpinBox has two decimals and a range up to 99.99, so
    // setting the value first would turn 0.001 into 0 and 500 into 99.99.
    const auto numberBox = [this](const char *name, double minimum, double value) {
        auto *box = new QDoubleSpinBox(dialog);
        box->setObjectName(QLatin1String(name));
        box->setDecimals(6);
        box->setRange(minimum, OpenBound);
        box->setValue(value);
        return box;
    };
    layout->addWidget(new QLabel(QStringLiteral("Resolution"), dialog), 4, 0, labelAlign);
    resolutionSpinBox = numberBox("resolutionSpinBox", 0.0, property("TNLT_resolution").toDouble());
    layout->addWidget(resolutionSpinBox, 4, 1, fieldAlign);
    layout->addWidget(new QLabel(QStringLiteral("Min ="), dialog), 2, 0, labelAlign);
    minimumSpinBox = numberBox("minimumSpinBox", -OpenBound, property("TNLT_minimum").toDouble());
    layout->addWidget(minimumSpinBox, 2, 1, fieldAlign);
    layout->addWidget(new QLabel(QStringLiteral("Max ="), dialog), 2, 2, labelAlign);
    maximumSpinBox = numberBox("maximumSpinBox", -OpenBound, property("TNLT_maximum").toDouble());
    layout->addWidget(maximumSpinBox, 2, 3, fieldAlign);
    hideRow("borderRadius", borderRadiusSpinBox);
    hideRow("borderWidth", borderWidthSpinBox);
    hideRow("vertAlign", vAlignmentComboBox);
    textEdit->setPlainText(spinBox()->text()); // the number as the control shows it
}

void VornSpinBox::applyProperties()
{
    const int alignment = alignmentComboBox->currentIndex();
    setProperty("TNLT_alignment", alignment == 0   ? QStringLiteral("left")
                                  : alignment == 1 ? QStringLiteral("center")
                                  : alignment == 2 ? QStringLiteral("right")
                                                   : QString());
    setProperty("TNLT_font", fontComboBox->currentFont().family());
    setProperty("TNLT_fontsize", fontSizeSpinBox->value());
    setProperty("TNLT_bgcolor", bgColorButton->getColor());
    setProperty("TNLT_bgcolormode", bgCheckBox->isChecked());
    setProperty("TNLT_color", textColorButton->getColor());
    setProperty("TNLT_resolution", resolutionSpinBox->value());
    // The field was filled in the control's locale ("0,5" in German); a point is read too.
    const QString typed = textEdit->toPlainText().trimmed();
    // Two attempts: the control's locale, then the C locale. Text that neither can read, an empty
    // field included, is stored as 0.
    bool ok = false;
    double value = spinBox()->locale().toDouble(typed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(typed, &ok);
    setProperty("TNLT_value", ok ? value : 0.0);
    setProperty("TNLT_maximum", maximumSpinBox->value());
    setProperty("TNLT_minimum", minimumSpinBox->value());
    // The value field is plain text with no range of its own, so the number typed there is passed
    // through clampSetting with the two bounds just entered.
    clampSetting("TNLT_value", minimumSpinBox->value(), maximumSpinBox->value());
    VornWidget::applyProperties();
}

// ---------------------------------------------------------------------------------------
// Saved and exported forms

QString VornSpinBox::getWidgetXmlText()
{
    // The writer appends to m_xmlText, so text left from an earlier call would come out again in
    // front of the new element.
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    const auto number = [this](const char *name) { return property(name).toDouble(); };
    writer.writeTextElement(QStringLiteral("alignment"), property("TNLT_alignment").toString());
    writer.writeTextElement(QStringLiteral("font"), property("TNLT_font").toString());
    writer.writeTextElement(QStringLiteral("fontsize"),
                            QString::number(number("TNLT_fontsize"), 'g', 6));
    writeColour(writer, QStringLiteral("color"), property("TNLT_color").value<QColor>());
    writeColour(writer, QStringLiteral("bgcolor"), property("TNLT_bgcolor").value<QColor>(),
                property("TNLT_bgcolormode").toBool() ? QStringLiteral("background")
                                                      : QStringLiteral("nobackground"));
    writer.writeTextElement(QStringLiteral("resolution"),
                            QString::number(number("TNLT_resolution"), 'f', 8));
    // The shortest texts that read back exactly: six digits would lose values and turn the
    // open range into +-1e+12.
    writer.writeTextElement(QStringLiteral("minimum"), shortest(number("TNLT_minimum")));
    writer.writeTextElement(QStringLiteral("maximum"), shortest(number("TNLT_maximum")));
    controltexts::writeRandomizable(writer, this);
    // Taken from m_value and not from TNLT_value, so the number current at saving is what gets
    // written.
    writer.writeTextElement(QStringLiteral("value"), shortest(m_value.load()));
    writer.writeEndElement();
    return m_xmlText;
}

QString VornSpinBox::getWidgetLine()
{
    // The number as the control shows it, also before the first refresh.
    const QDoubleSpinBox *box = spinBox();
    // The bounds come from the box: QDoubleSpinBox keeps its maximum from falling below its
    // minimum, which qBound requires.
    const double bounded = qBound(box->minimum(), m_value.load(), box->maximum());
    // Formatting twice rounds to the box's decimals first and then pads to six places: with one
    // decimal 3.14159 becomes 3.1 and then 3.100000.
    const QString shown =
        QString::number(QString::number(bounded, 'f', box->decimals()).toDouble(), 'f', 6);
    return legacyTextLine(propertyPlace(), shown,
                          QString::number(property("TNLT_resolution").toDouble(), 'f', 6),
                          property("TNLT_alignment").toString(), false, shown);
}

QString VornSpinBox::getCabbageLine()
{
    // Six significant digits, unlike the exact texts in the XML, so an open bound comes out as
    // 1e+12.
    const auto general = [this](const char *name) {
        return QString::number(property(name).toDouble(), 'g', 6);
    };
    const auto rgb = [this](const char *name) { return rgbText(property(name).value<QColor>()); };
    return controltexts::cabbageHead("numberbox ", getChannelName(), geometry())
           + QStringLiteral("range(%1,%2,%3,1,%4),  ")
                 .arg(general("TNLT_minimum"), general("TNLT_maximum"),
                      QString::number(m_value.load(), 'g', 6), general("TNLT_resolution"))
           + QStringLiteral("fontcolour(") + rgb("TNLT_color") + QStringLiteral("), colour(")
           + rgb("TNLT_bgcolor") + QStringLiteral(") ") + controltexts::cabbageMidi(this);
}

QString VornSpinBox::getQml()
{
    // Qt Quick's SpinBox counts in whole numbers, so a step such as the default 0.1 has no
    // counterpart and yields an empty string.
    const float resolution = property("TNLT_resolution").toFloat();
    if (resolution != std::floor(resolution)) {
        qDebug() << "stepsize not integer";
        return QString();
    }
    const QRect place = geometry();
    QString qml = QStringLiteral("\n\tSpinBox {\n");
    qml += QStringLiteral("\t\tx: %1 * scaleItem.scale\n").arg(place.x());
    qml += QStringLiteral("\t\ty: %1  * scaleItem.scale\n").arg(place.y());
    qml += QStringLiteral(
               "\t\twidth: (%1 + up.indicator.width + down.indicator.width)  * scaleItem.scale\n")
               .arg(place.width());
    qml += QStringLiteral("\t\theight: %1  * scaleItem.scale\n").arg(place.height());
    qml += QStringLiteral("\t\tfrom: %1\n").arg(shortest(property("TNLT_minimum").toDouble()));
    qml += QStringLiteral("\t\tto: %1\n").arg(shortest(property("TNLT_maximum").toDouble()));
    qml += QStringLiteral("\t\tstepSize: %1\n").arg(clampedInt(property("TNLT_resolution")));
    qml += QStringLiteral("\t\tvalue: %1\n").arg(clampedInt(getValue()));
    qml += QStringLiteral("\t\teditable: true\n");
    // The channel name sits inside a double-quoted JavaScript string, so jsStringBody is told
    // which quote encloses it; a bare quote in the name would end the string early.
    qml += QStringLiteral("\t\tonValueChanged: csound.setControlChannel(\"")
           + jsStringBody(getChannelName(), QLatin1Char('"')) + QStringLiteral("\", value)\n");
    qml += QStringLiteral("\t}");
    return qml;
}

QString VornSpinBox::getCsladspaLine()
{
    return fixedRangePort(getChannelName());
}
