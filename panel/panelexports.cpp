/*
 * Turns the panel's widgets and MIDI bindings into text for use elsewhere: a Csound instrument,
 * port lines, a QML document and a Cabbage form. For the last three, collectTexts runs first: it
 * asks each widget for its piece and sorts the answers into texts and unsupported types, and the
 * builders then wrap those texts and report the rest. midiControllerInstrument works from the
 * registered controllers instead and reads the widgets' properties itself. A binding whose channel
 * name or event line would break the string around it is left out of the instrument.
 */
#include "panel/panelexports.h"

#include "panel/panellogging.h"
#include "panel/widgetlayout.h"

#include "widgets/vornwidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

// Numbers taken from widget properties: at most six significant digits, no trailing zeros.
QString numberText(const VornWidget *widget, const char *property)
{
    // 0.1234567 becomes "0.123457" and 1000000 becomes "1e+06". A property that is absent or not a
    // number gives "0".
    return QString::number(widget->property(property).toDouble(), 'g', 6);
}

bool holdsControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        // This category holds line ends, tabs and the null character, besides the other control
        // codes.
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// A channel name goes between double quotes in the instrument: a quote or a control character
// would end the string and put the rest of the name into the orchestra.
bool safeChannel(const QString &channel)
{
    return !channel.contains(QLatin1Char('"')) && !holdsControlCharacter(channel);
}

// An event line goes into a {{ }} string on a line of its own.
bool safeEventLine(const QString &line)
{
    // A single closing brace passes, since only the pair ends the string.
    return !line.contains(QLatin1String("}}")) && !line.contains(QLatin1Char('\n'))
           && !line.contains(QLatin1Char('\r'));
}

// Every template below is filled in one pass (QString::arg with several strings), so a channel
// or an event line holding "%2" is never substituted again.

// clang-format off
const char *const LatchForm =
    "\n"
    "\tif (trigger:k(ctrl7:k(%1,%2,0,1),0.9, 0)==1) then\n"
    "\t\tif (active:k(%3)>0) then\n"
    "\t\t\tturnoff2 %3, 4, 1 ; stop\n"
    "\t\telse\n"
    "\t\t\tscoreline {{ %4 }}, 1 ; start\n"
    "\t\tendif\n"
    "\tendif\n";

// Starts when the controller, scaled to 0..1, rises through 0.9 and stops when it falls through
// 0.1: of 0..127, value 115 (0.906) starts and 12 (0.094) stops. The gap keeps a wavering
// controller from retriggering. Mode 4 of turnoff2 stops only instances whose number matches
// exactly, fraction included, and the final 1 lets them play their release.
const char *const HoldForm =
    "\n"
    "\tif (trigger:k(ctrl7:k(%1,%2,0,1),0.9, 0) == 1) then\n"
    "\t\tscoreline {{ %4 }}, 1 ; start\n"
    "\tendif\n"
    "\n"
    "\tif (trigger:k(ctrl7:k(%1,%2,0,1),0.1, 1) == 1) then\n"
    "\t\tturnoff2 %3, 4, 1 ; stop\n"
    "\tendif\n";

// Here %3 is the event line, not the instrument as in the forms above. Nothing in this form stops
// the note.
const char *const TriggerForm =
    "\n"
    "\tif (trigger:k(ctrl7:k(%1,%2,0,1),0.9, 0) == 1) then\n"
    "\t\tscoreline {{ %3 }}, 1 ; start\n"
    "\tendif\n";

// Ends in eight blanks and no line end: the widgets' items follow.
const char *const PinchBlock =
    "\n"
    "            Item {\n"
    "                id: scaleItem\n"
    "                anchors.fill: parent\n"
    "            }\n"
    "\n"
    "            PinchArea {\n"
    "                anchors.fill: parent\n"
    "                pinch.maximumScale: 2.5\n"
    "                pinch.minimumScale: 0.6\n"
    "                pinch.target: scaleItem\n"
    "\n"
    "               MouseArea {  // necessary for co-existense of flickable an pincharea\n"
    "                   anchors.fill: parent\n"
    "                   onClicked: console.log(\"Clicked tiny\")\n"
    "                   propagateComposedEvents: true\n"
    "               }\n"
    "           }\n"
    "        ";
// clang-format on

// An event button's part of the instrument, or empty (with a debug line) when its event line
// cannot be used.
QString eventButtonText(const RegisteredController &binding)
{
    const VornWidget *widget = binding.widget;
    const QString eventLine = widget->property("TNLT_eventLine").toString();
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    QStringList parts = eventLine.split(blanks, Qt::SkipEmptyParts);
    // Brings "i 1 0 -1" and "i1 0 -1" to the same parts "1", "0", "-1": instrument, start and
    // duration.
    if (!parts.isEmpty()) {
        if (parts.first() == QLatin1String("i"))
            parts.removeFirst();
        else if (parts.first().startsWith(QLatin1Char('i')))
            parts.first().remove(0, 1);
    }
    if (parts.isEmpty() || parts.first().isEmpty()) {
        qCDebug(lcPanel)
            << "PanelExports::midiControllerInstrument: no instrument in the event line"
            << eventLine << "of MIDI channel" << binding.channel << "controller" << binding.cc
            << ": skipped";
        return QString();
    }
    // Tests the untouched line, because that is what goes into the template; the parts only serve
    // to choose the form and to name the instrument.
    if (!safeEventLine(eventLine)) {
        qCDebug(lcPanel) << "PanelExports::midiControllerInstrument: the event line" << eventLine
                         << "cannot stand in a score line string: skipped";
        return QString();
    }
    const QString channel = QString::number(binding.channel);
    const QString cc = QString::number(binding.cc);
    const QString &instrument = parts.first();
    bool isNumber = false;
    // A duration that is missing or not a number, such as the carry sign ".", leaves isNumber
    // false and leads to the plain trigger form.
    const double duration = parts.size() >= 3 ? parts[2].toDouble(&isNumber) : 0.0;
    // In Csound a negative duration holds the note until it is turned off, so these events need a
    // form with a stop.
    if (isNumber && duration < 0) {
        // Latching: a press stops the instrument if an instance is active and starts it otherwise.
        // Without the latch the release of the button stops it.
        if (widget->property("TNLT_latch").toBool())
            return QString::fromLatin1(LatchForm).arg(channel, cc, instrument, eventLine);
        // A quoted name is turned into its instrument number for turnoff2: "Synth" with its quotes
        // becomes nstrnum("Synth"). A number is used as it stands.
        const QString expression = instrument.startsWith(QLatin1Char('"'))
                                       ? QStringLiteral("nstrnum(%1)").arg(instrument)
                                       : instrument;
        return QString::fromLatin1(HoldForm).arg(channel, cc, expression, eventLine);
    }
    return QString::fromLatin1(TriggerForm).arg(channel, cc, eventLine);
}

// One chnset line for a value button or any other widget, or empty (with a debug line) when
// its channel name cannot stand between double quotes.
QString channelText(const RegisteredController &binding, const QString &minimum,
                    const QString &maximum)
{
    const QString name = binding.widget->getChannelName();
    if (!safeChannel(name)) {
        qCDebug(lcPanel) << "PanelExports::midiControllerInstrument: the channel name" << name
                         << "cannot stand in a string: skipped";
        return QString();
    }
    // ctrl7 scales the controller's 0..127 to minimum..maximum. Channel 1, controller 7, range 0
    // to 1 and name vol give: chnset ctrl7:k(1, 7, 0, 1), "vol". All five go in with one arg call,
    // so a name holding "%1" stays as it is.
    return QStringLiteral("\tchnset ctrl7:k(%1, %2, %3, %4), \"%5\"\n")
        .arg(QString::number(binding.channel), QString::number(binding.cc), minimum, maximum, name);
}

} // namespace

namespace PanelExports {

WidgetTexts collectTexts(WidgetLayout &panel, QString (VornWidget::*text)(), Lines lines)
{
    // The list only changes on this (the GUI) thread; the lock keeps the engine's value calls
    // out of the widgets while they write.
    const QList<VornWidget *> widgets = panel.getWidgets();
    WidgetTexts result;
    QMutexLocker locker(&panel.widgetsMutex);
    for (VornWidget *widget : widgets) {
        // The caller picks the export by passing the member function that writes it; an empty
        // answer means the widget has no form in that export.
        const QString piece = (widget->*text)();
        // Lines::Any accepts every piece. The other modes require a usable channel name, and
        // OneLine also a piece without control characters. An empty piece is let through, to be
        // counted as unsupported below.
        if (lines != Lines::Any && !piece.isEmpty()
            && (!safeChannel(widget->getChannelName())
                || (lines == Lines::OneLine && holdsControlCharacter(piece)))) {
            qCDebug(lcPanel) << "PanelExports::collectTexts: the channel name"
                             << widget->getChannelName() << "or the line of its"
                             << widget->getWidgetType() << "cannot stand in the export: skipped";
            // A widget skipped here lands in neither list, so cabbageWarning does not mention it;
            // only the debug line does.
            continue;
        }
        if (piece.isEmpty())
            result.unsupportedTypes.append(widget->getWidgetType());
        else
            result.texts.append(piece);
    }
    return result;
}

QString midiControllerInstrument(const QList<RegisteredController> &controllers)
{
    if (controllers.isEmpty())
        qCDebug(lcPanel) << "There are no registered controllers!";
    QString body;
    for (const RegisteredController &binding : controllers) {
        // Passes over bindings that are not complete: controllers count from 0 and MIDI channels
        // from 1, so controller 0 is valid and channel 0 is not.
        if (binding.cc < 0 || binding.channel < 1 || !binding.widget)
            continue;
        VornWidget *widget = binding.widget;
        const bool button = widget->getWidgetType() == QLatin1String("BSBButton");
        const QString type = widget->property("TNLT_type").toString();
        // "event" is tested before "value", so a type containing both is written as an event
        // button. A value button runs from 0 to its pressed value; anything else, other kinds of
        // button included, uses its minimum and maximum.
        if (button && type.contains(QLatin1String("event")))
            body += eventButtonText(binding);
        else if (button && type.contains(QLatin1String("value")))
            body +=
                channelText(binding, QStringLiteral("0"), numberText(widget, "TNLT_pressedValue"));
        else
            body += channelText(binding, numberText(widget, "TNLT_minimum"),
                                numberText(widget, "TNLT_maximum"));
    }
    // Also reached when each binding was skipped: no instrument is written rather than an empty
    // one.
    if (body.isEmpty())
        return QString();
    // alwayson starts the instrument with the performance; its k-rate opcodes see controller
    // changes only while it runs.
    return QStringLiteral("alwayson \"MidiControl\"\ninstr MidiControl\n") + body
           + QStringLiteral("endin\n");
}

QString csladspaLines(const WidgetTexts &ports)
{
    QString result;
    for (const QString &port : ports.texts)
        result += port + QLatin1Char('\n');
    qCDebug(lcPanel).noquote() << QStringLiteral(
                                      "WidgetPanel:getCsladspaLines() %1 Unsupported widgets")
                                      .arg(ports.unsupportedTypes.size());
    return result;
}

QString qmlDocument(const QSize &panelSize, const QColor &background, const WidgetTexts &items)
{
    // Twenty more than the panel each way: 400 by 300 gives 420 by 320. The same pair sizes the
    // outer rectangle and the scrolled content.
    const QString width = QString::number(panelSize.width() + 20);
    const QString height = QString::number(panelSize.height() + 20);
    QString qml =
        QStringLiteral("import QtQuick 2.0\n"
                       "import QtQuick.Controls 2.0 // NB! Requires Qt 5.7 or later. Rewrite with "
                       "QtQuick.Controls 1.X if using older Qt versions \n\n"
                       "Rectangle {\n");
    // HexRgb writes #rrggbb, so a transparent background loses its alpha.
    qml += QStringLiteral("\tcolor: \"%1\"\n").arg(background.name(QColor::HexRgb));
    qml += QStringLiteral("\twidth: %1\n\theight: %2\n").arg(width, height);
    qml += QStringLiteral("\tanchors.fill: parent\n");
    qml += QStringLiteral("\n\n\tFlickable {\n\tanchors.fill: parent\n");
    qml += QStringLiteral("\tcontentWidth: %1\n\tcontentHeight: %2\n").arg(width, height);
    qml += QLatin1Char('\n');
    // Goes in before the items: in QML later siblings lie above earlier ones, so the widgets stay
    // on top of the pinch area and its mouse area.
    qml += QLatin1String(PinchBlock);
    for (const QString &item : items.texts)
        qml += item + QLatin1Char('\n');
    qCDebug(lcPanel).noquote() << QStringLiteral("WidgetPanel:getQml() %1 Unsupported widgets")
                                      .arg(items.unsupportedTypes.size());
    // Closes the two blocks still open, Flickable and Rectangle; PinchBlock closes its own. A
    // block opened above needs its brace here.
    qml += QStringLiteral("\t} // end Flickable\n} // end Rectangle\n");
    return qml;
}

QString cabbageText(const QString &title, const QSize &panelSize, const WidgetTexts &lines)
{
    // The title is joined on rather than passed to arg, and the arg calls apply to the size
    // literal alone, so a "%1" in the title is kept.
    QString text =
        QStringLiteral("form caption(\"") + title + QStringLiteral("\"), ")
        + QStringLiteral("size(%1,%2)\n").arg(panelSize.width() + 20).arg(panelSize.height() + 20);
    for (const QString &line : lines.texts)
        text += line + QLatin1Char('\n');
    qCDebug(lcPanel) << "WidgetPanel:getCabbageWidgets()" << lines.unsupportedTypes.size()
                     << "Unsupported widgets";
    return text;
}

QString cabbageWarning(const WidgetTexts &lines)
{
    if (lines.unsupportedTypes.isEmpty())
        return QString();
    QString types;
    // Types repeat, one for each widget, so the list agrees with the count: two widgets of one
    // type show it twice.
    for (const QString &type : lines.unsupportedTypes)
        types += type + QLatin1Char(' ');
    // The context is part of the key under which a translation is found, so it must match the one
    // in the translation files.
    return QCoreApplication::translate("WidgetLayout", "Could not convert %1 widget(s):\n%2")
        .arg(QString::number(lines.unsupportedTypes.size()), types);
}

} // namespace PanelExports
