#pragma once

// Pieces of text that the panel's controls (slider, knob, button, check box, menu) write
// alike in their saved and exported forms. Header-only; GUI thread (they read widget
// properties).

#include "base/clampedint.h"
#include "widgets/vornwidget.h"

#include <QColor>
#include <QLocale>
#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QXmlStreamWriter>

namespace controltexts {

/// The shortest text that reads back as the same double ("0.5", "1", "1e+06").
inline QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

/// A colour property: a QColor (constructor, reader, dialog) or a colour text.
inline QColor colorOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>();
    return QColor::fromString(value.toString());
}

/// A colour element with r, g and b children, decimal 0 to 255.
inline void writeColorElement(QXmlStreamWriter &writer, const QString &name, const QColor &color)
{
    writer.writeStartElement(name);
    writer.writeTextElement(QStringLiteral("r"), QString::number(color.red()));
    writer.writeTextElement(QStringLiteral("g"), QString::number(color.green()));
    writer.writeTextElement(QStringLiteral("b"), QString::number(color.blue()));
    writer.writeEndElement();
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

/// The start of a legacy line: keyword, then the place as "{x, y} {width, height} ".
inline QString legacyHead(const char *keyword, const QRect &place)
{
    return QStringLiteral("%1 {%2, %3} {%4, %5} ")
        .arg(QLatin1String(keyword))
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

/// The start of a Cabbage line: keyword (with its blank), the channel in double quotes, then
/// the bounds, ending in ", ".
inline QString cabbageHead(const char *keyword, const QString &channel, const QRect &place)
{
    return QLatin1String(keyword) + QStringLiteral("channel(\"") + channel
           + QStringLiteral("\"),  ")
           + QStringLiteral("bounds(%1,%2,%3,%4), ")
                 .arg(place.x())
                 .arg(place.y())
                 .arg(place.width())
                 .arg(place.height());
}

/// The MIDI part of a Cabbage line, only for a real binding (controller 0 or more on MIDI
/// channel 1 or more); empty otherwise.
inline QString cabbageMidi(const VornWidget *widget)
{
    const int cc = clampedInt(widget->property("TNLT_midicc"));
    const int channel = clampedInt(widget->property("TNLT_midichan"));
    if (cc < 0 || channel < 1)
        return QString();
    return QStringLiteral(", midiCtrl(\"%1,%2\")").arg(channel).arg(cc);
}

/// The csLADSPA port of a control: its control-port line and its range line, without a final
/// line end.
inline QString csladspaPort(const QString &channel, double minimum, double maximum)
{
    return QStringLiteral("ControlPort=") + channel + QLatin1Char('|') + channel
           + QStringLiteral("\nRange=") + QString::number(minimum, 'f', 8) + QLatin1Char('|')
           + QString::number(maximum, 'f', 8);
}

/// The randomizable element: "true" or "false", its group as an attribute.
inline void writeRandomizable(QXmlStreamWriter &writer, const VornWidget *widget)
{
    writer.writeStartElement(QStringLiteral("randomizable"));
    writer.writeAttribute(QStringLiteral("group"),
                          QString::number(clampedInt(widget->property("TNLT_randomizableGroup"))));
    writer.writeCharacters(boolText(widget->property("TNLT_randomizable").toBool()));
    writer.writeEndElement();
}

/// The range elements that sliders and knobs share, from minimum to randomizable; value is
/// the control's current value (not TNLT_value).
inline void writeRangeElements(QXmlStreamWriter &writer, const VornWidget *widget, double value)
{
    const auto fixed8 = [widget](const char *name) {
        return QString::number(widget->property(name).toDouble(), 'f', 8);
    };
    writer.writeTextElement(QStringLiteral("minimum"), fixed8("TNLT_minimum"));
    writer.writeTextElement(QStringLiteral("maximum"), fixed8("TNLT_maximum"));
    writer.writeTextElement(QStringLiteral("value"), QString::number(value, 'f', 8));
    writer.writeTextElement(QStringLiteral("mode"), widget->property("TNLT_mode").toString());
    writer.writeStartElement(QStringLiteral("mouseControl"));
    writer.writeAttribute(QStringLiteral("act"),
                          widget->property("TNLT_mouseControlAct").toString());
    writer.writeCharacters(widget->property("TNLT_mouseControl").toString());
    writer.writeEndElement();
    writer.writeTextElement(QStringLiteral("resolution"), fixed8("TNLT_resolution"));
    writeRandomizable(writer, widget);
}

} // namespace controltexts
