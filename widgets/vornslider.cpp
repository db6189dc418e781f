/*
 * Maps a QSlider counted in pixels onto a value range and back. A move by the user goes through
 * sliderChanged, which turns the position into a value, stores it and sends it; a value from
 * elsewhere is only stored by setValue, and refreshWidget later moves the handle with positionOf,
 * the reverse mapping. Signals of the inner slider are blocked whenever the code itself changes
 * it, so that pixel rounding never flows back into the stored value. The limits are kept as
 * properties and as copies that settingChanged renews, and the orientation follows the shape of
 * the widget.
 */
#include "vornslider.h"

#include "widgets/controltexts.h"
#include "widgets/jsstring.h"

#include "base/clampedint.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QXmlStreamWriter>

#include <cmath>

using controltexts::shortest;

namespace {

/// The slider of a VornSlider: with the widget's TNLT_mouseControlAct "jump" (as sliders are
/// stored), a press in the groove puts the handle under the mouse at once, and the drag goes on
/// from there; a plain slider moves one page towards the press.
class JumpSlider : public QSlider
{
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The property is read from the owner at each press, so a changed setting works at once.
        // Under a parent that is not a VornWidget the cast gives null and the slider behaves as a
        // plain one.
        const auto *owner = qobject_cast<const VornWidget *>(parentWidget());
        if (event->button() == Qt::LeftButton && owner
            && owner->property("TNLT_mouseControlAct").toString() == QLatin1String("jump"))
            jumpTo(event->position().toPoint());
        // The base handler runs after the jump: it then finds the handle under the mouse and
        // starts an ordinary drag.
        QSlider::mousePressEvent(event);
    }

private:
    void jumpTo(const QPoint &point)
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (handle.contains(point))
            return; // a press on the handle drags it from where it is
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        // The handle's middle goes to the point.
        const bool horizontal = orientation() == Qt::Horizontal;
        const int length = horizontal ? handle.width() : handle.height();
        const int start = horizontal ? groove.left() : groove.top();
        // The handle's leading edge can travel the groove less its own length. With a groove of
        // 110 pixels from 0 and a handle of 10, a press at 55 gives at = 55 - 0 - 5 = 50 out of a
        // span of 100, the middle of the range.
        const int span = (horizontal ? groove.width() : groove.height()) - length;
        const int at = (horizontal ? point.x() : point.y()) - start - length / 2;
        // sliderValueFromPosition limits a press near either end to the range's end. upsideDown
        // makes the top of a vertical slider the maximum. Setting the value emits valueChanged, so
        // the jump is stored and sent through sliderChanged like a drag.
        setValue(
            QStyle::sliderValueFromPosition(minimum(), maximum(), at, span, option.upsideDown));
    }
};

} // namespace

VornSlider::VornSlider(QWidget *parent)
    : VornWidget(parent)
    , m_slider(new JumpSlider(this))
{
    // The inner slider is a child of this widget, which JumpSlider relies on to find its owner's
    // properties.
    m_widget = m_slider;
    m_slider->setContextMenuPolicy(Qt::NoContextMenu);
    m_slider->setMouseTracking(true);
    canFocus(false);
    m_slider->setOrientation(isHorizontal() ? Qt::Horizontal : Qt::Vertical);
    m_storeMinimum = 0.0;
    m_storeMaximum = 1.0;
    // A new slider reads and writes a whole range even before a panel text gives one.
    setProperty("TNLT_minimum", 0.0);
    setProperty("TNLT_maximum", 1.0);
    setProperty("TNLT_value", 0.0);
    setProperty("TNLT_mode", QStringLiteral("lin"));
    setProperty("TNLT_mouseControl", QStringLiteral("continuous"));
    setProperty("TNLT_mouseControlAct", QStringLiteral("jump"));
    setProperty("TNLT_resolution", -1.0);
    setProperty("TNLT_randomizable", false);
    setProperty("TNLT_randomizableGroup", 0);
    // What arrives here is a movement by the user, because refreshWidget and setWidgetGeometry
    // block the signal around their own changes.
    connect(m_slider, &QSlider::valueChanged, this, &VornSlider::sliderChanged);
}

VornSlider::~VornSlider() = default;

void VornSlider::settingChanged(const QByteArray &name)
{
    // sliderChanged, positionOf and setMidiValue calculate with these copies, so a changed limit
    // has to reach them here or the handle and the sent values would keep the old range.
    if (name == "TNLT_minimum")
        m_storeMinimum = property("TNLT_minimum").toDouble();
    else if (name == "TNLT_maximum")
        m_storeMaximum = property("TNLT_maximum").toDouble();
    VornWidget::settingChanged(name);
}

void VornSlider::setWidgetGeometry(int x, int y, int width, int height)
{
    VornWidget::setWidgetGeometry(x, y, width, height);
    // Without the blocker, a smaller maximum could push the handle back, emit valueChanged and
    // overwrite the stored value with one the user never chose.
    const QSignalBlocker blocker(m_slider);
    const bool horizontal = width > height;
    m_slider->setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
    // One slider step stands for one pixel: 200 by 20 gives a horizontal slider running 0 to 200.
    // A square counts as vertical. The stored value is not changed, only the scale on which it is
    // shown.
    sliderLength = horizontal ? width : height;
    m_slider->setMinimum(0);
    m_slider->setMaximum(sliderLength);
}

void VornSlider::setValue(double value)
{
    setInternalValue(value);
}

bool VornSlider::hasPlainValues() const
{
    return true;
}

void VornSlider::setInternalValue(double value)
{
    storeClamped(value);
}

void VornSlider::sliderChanged(int position)
{
    const double min = m_storeMinimum.load();
    const double max = m_storeMaximum.load();
    // A slider without travel (no geometry yet) stands at its minimum.
    const double fraction = sliderLength > 0 ? position / static_cast<double>(sliderLength) : 0.0;
    // At position 50 of 200 with a range of 0 to 10 the fraction is 0.25 and the value 2.5.
    setInternalValue((max - min) * fraction + min);
    // Reads the value back after storing, so what is sent is the number as storeClamped left it.
    emit newValue(std::pair<QString, double>(getChannelName(), m_value.load()));
}

void VornSlider::setMidiValue(int value)
{
    const double min = m_storeMinimum.load();
    const double max = m_storeMaximum.load();
    // Controller 0 gives the minimum and 127 the maximum; 64 in a range of 0 to 10 gives about
    // 5.04. The handle is not moved here but at the next refresh, so the value keeps more detail
    // than the pixel position could.
    const double mapped = (max - min) * (value / 127.0) + min;
    setValue(mapped);
    emit newValue(std::pair<QString, double>(getChannelName(), mapped));
}

bool VornSlider::acceptsMidi()
{
    return true;
}

int VornSlider::positionOf(double value) const
{
    const double min = m_storeMinimum.load();
    const double max = m_storeMaximum.load();
    // An empty range would divide by zero below; the handle then stands at the start.
    if (max == min)
        return 0;
    // The reverse of sliderChanged: 2.5 in a range of 0 to 10 on 200 pixels gives 2.5 * 200 / 10 =
    // 50.
    const double position = (value - min) * sliderLength / (max - min);
    // NaN, from a stored NaN for example, has no place on the slider and goes to the start too.
    if (std::isnan(position))
        return 0;
    return clampedInt(position); // the inner slider limits it to 0..sliderLength
}

void VornSlider::refreshWidget()
{
    // Lowered before the value is read, so that a value arriving during the refresh raises its
    // flag again and is shown next time instead of being missed.
    m_valueChanged = false;
    m_value2Changed = false;
    // The position is a whole number of pixels. If valueChanged got through, a stored 0.123 on 200
    // pixels, at 24.6, would be replaced by the value of a neighbouring pixel and sent.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(positionOf(m_value.load()));
}

void VornSlider::applyInternalProperties()
{
    // The base runs first, so that the raw number written after it is the one that stays.
    VornWidget::applyInternalProperties();
    m_value = property("TNLT_value").toDouble(); // as read: not clamped
}

QString VornSlider::getWidgetType()
{
    // The type follows the present shape, so resizing a slider from wide to tall changes the
    // element type it is saved under.
    return isHorizontal() ? QStringLiteral("BSBHSlider") : QStringLiteral("BSBVSlider");
}

QString VornSlider::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    // The live value is handed over separately because TNLT_value does not follow the handle.
    controltexts::writeRangeElements(writer, this, m_value.load());
    writer.writeEndElement();
    return m_xmlText;
}

QString VornSlider::getWidgetLine()
{
    // Limits and value are written with six decimals: a slider from 0 to 1 at a quarter ends in
    // "0.000000 1.000000 0.250000 " and its channel name.
    return controltexts::legacyHead("ioSlider", geometry())
           + QString::number(property("TNLT_minimum").toDouble(), 'f', 6) + QLatin1Char(' ')
           + QString::number(property("TNLT_maximum").toDouble(), 'f', 6) + QLatin1Char(' ')
           + QString::number(m_value.load(), 'f', 6) + QLatin1Char(' ') + getChannelName();
}

QString VornSlider::getCabbageLine()
{
    // Equal sides give "vslider", as in setWidgetGeometry.
    const char *keyword = m_slider->width() > m_slider->height() ? "hslider " : "vslider ";
    return controltexts::cabbageHead(keyword, getChannelName(), geometry())
           + QStringLiteral("range(%1,%2,%3) ")
                 .arg(shortest(property("TNLT_minimum").toDouble()),
                      shortest(property("TNLT_maximum").toDouble()), shortest(m_value.load()))
           + controltexts::cabbageMidi(this);
}

QString VornSlider::getQml()
{
    const QRect place = geometry();
    QString qml = QStringLiteral("\n\tSlider {\n");
    // Position and size are multiplied at run time by scaleItem.scale, so the exported text needs
    // an item with the id scaleItem around it.
    qml += QStringLiteral("\t\tx: %1 * scaleItem.scale\n").arg(place.x());
    qml += QStringLiteral("\t\ty: %1  * scaleItem.scale\n").arg(place.y());
    qml += QStringLiteral("\t\twidth: %1 * scaleItem.scale\n").arg(place.width());
    qml += QStringLiteral("\t\theight: %1 * scaleItem.scale\n").arg(place.height());
    qml += QStringLiteral("\t\tfrom: %1\n").arg(shortest(property("TNLT_minimum").toDouble()));
    qml += QStringLiteral("\t\tto: %1\n").arg(shortest(property("TNLT_maximum").toDouble()));
    qml += QStringLiteral("\t\tvalue: %1\n").arg(shortest(getValue()));
    qml += isHorizontal() ? QStringLiteral("\t\torientation: Qt.Horizontal\n")
                          : QStringLiteral("\t\torientation: Qt.Vertical\n");
    // The channel name sits inside a quoted script string, so it is escaped for that quote; a bare
    // quotation mark in it would end the string early. In QML position runs from 0 to 1, and
    // valueAt turns it into the range from "from" to "to".
    qml += QStringLiteral("\t\tonPositionChanged: csound.setControlChannel(\"")
           + jsStringBody(getChannelName(), QLatin1Char('"'))
           + QStringLiteral("\", valueAt(position))\n");
    qml += QStringLiteral("\t}");
    return qml;
}

QString VornSlider::getCsladspaLine()
{
    return controltexts::csladspaPort(getChannelName(), property("TNLT_minimum").toDouble(),
                                      property("TNLT_maximum").toDouble());
}

void VornSlider::createPropertiesDialog()
{
    // The dialog starts from the value shown now: OK without an edit keeps it.
    setProperty("TNLT_value", getValue());
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(tr("Slider"));
    const auto rangeBox = [this](const char *name, double value) {
        auto *box = new QDoubleSpinBox(dialog);
        box->setObjectName(QLatin1String(name));
        // Decimals and range come before the value, which the spin box would otherwise round to
        // two decimals and cut to 0 to 99.99.
        box->setDecimals(6);
        box->setRange(-99999, 99999);
        box->setValue(value);
        return box;
    };
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;
    layout->addWidget(new QLabel(tr("Min ="), dialog), 2, 0, labelAlign);
    minimumBox = rangeBox("minimumBox", property("TNLT_minimum").toDouble());
    layout->addWidget(minimumBox, 2, 1, fieldAlign);
    layout->addWidget(new QLabel(tr("Max ="), dialog), 2, 2, labelAlign);
    maximumBox = rangeBox("maximumBox", property("TNLT_maximum").toDouble());
    layout->addWidget(maximumBox, 2, 3, fieldAlign);
}

void VornSlider::applyProperties()
{
    setProperty("TNLT_maximum", maximumBox->value());
    setProperty("TNLT_minimum", minimumBox->value());
    // Uses the new limits from the boxes, so a value chosen under the old range is brought in line
    // before the base applies the properties.
    clampSetting("TNLT_value", minimumBox->value(), maximumBox->value());
    VornWidget::applyProperties();
}
