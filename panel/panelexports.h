#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class VornWidget;
class WidgetLayout;
struct RegisteredController;

/// The forms in which a panel describes itself to other programs: a Csound instrument for the
/// MIDI controllers bound to its widgets, csLADSPA port lines, a Qt Quick document and Cabbage
/// text. Each frame is written here around what every widget kind writes for itself. GUI
/// thread only.
namespace PanelExports {

/// The texts of a panel's widgets in one form, in panel order: those that gave one, and the
/// types (getWidgetType) of those that gave an empty text.
struct WidgetTexts
{
    QStringList texts;
    QStringList unsupportedTypes;
};

/// Which widgets' texts collectTexts leaves out.
/// A channel name or a line written raw would end its string or its line with a double quote
/// or a control character: such a widget is left out, with a debug line.
enum class Lines {
    Any,     // a form that escapes what it writes (Qt Quick)
    Ports,   // csLADSPA: the channel name is checked
    OneLine, // Cabbage: the channel name and the whole line are checked
};

/// Every widget's text from `text` (getCsladspaLine, getQml or getCabbageLine), taken under
/// the panel's widgetsMutex.
WidgetTexts collectTexts(WidgetLayout &panel, QString (VornWidget::*text)(),
                         Lines lines = Lines::Any);

/// An instrument ("alwayson" line, instr MidiControl ... endin) turning the controllers into
/// channel values and score events; empty when no binding qualifies (MIDI channel 1 or more,
/// controller 0 or more). Bindings that would put orchestra code into the text are skipped
/// with a debug line.
QString midiControllerInstrument(const QList<RegisteredController> &controllers);

/// The port lines, each followed by a line end; empty without supported widgets.
QString csladspaLines(const WidgetTexts &ports);

/// A whole Qt Quick document: a Rectangle of the panel's background colour holding a
/// Flickable, a pinch-zoom item, then the widgets' items. Only numbers and the colour are
/// written into the frame.
QString qmlDocument(const QSize &panelSize, const QColor &background, const WidgetTexts &items);

/// The "form" line (caption and size) followed by the widgets' lines.
QString cabbageText(const QString &title, const QSize &panelSize, const WidgetTexts &lines);

/// The text of the warning about widgets Cabbage text cannot express; empty when there are
/// none.
QString cabbageWarning(const WidgetTexts &lines);

} // namespace PanelExports
