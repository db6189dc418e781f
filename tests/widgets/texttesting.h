#pragma once

// Helpers shared by the tests of the text widgets (label and display, spin box, line edit,
// scroll number). Header-only: each test is one executable.

#include "widgets/vornlineedit.h"
#include "widgets/vornscrollnumber.h"
#include "widgets/vornspinbox.h"
#include "widgets/vorntext.h"

#include "panel/widgetlayout.h"

#include <QColor>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QVariantMap>

#include <memory>
#include <utility>

namespace texttesting {

using ChannelText = std::pair<QString, QString>;

/// Sets the properties as the panel's factories do, then applies them and refreshes once.
inline void setProperties(VornWidget *widget, const QVariantMap &properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        widget->setProperty(("TNLT_" + it.key()).toLatin1().constData(), it.value());
    widget->applyInternalProperties();
    widget->refreshWidget();
}

/// A label or display as the panel makes one (scaling 1, offset 0 unless given).
inline VornText *makeText(QWidget *parent, const QString &kind, const QVariantMap &properties,
                          double scaling = 1.0, double offset = 0.0)
{
    auto *text = new VornText(parent);
    text->setType(kind);
    text->setTransparentForMouse(true);
    text->setFontOffset(offset);
    text->setFontScaling(scaling);
    setProperties(text, properties);
    return text;
}

/// Watches the texts a widget sends.
inline std::unique_ptr<QSignalSpy> watchTexts(VornWidget *widget)
{
    return std::make_unique<QSignalSpy>(
        widget, qOverload<std::pair<QString, QString>>(&VornWidget::newValue));
}

inline ChannelText sentText(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<ChannelText>();
}

/// Reads one legacy ioText line into the panel the way the panel's legacy readers take it
/// (the line is the panel's contract with the kinds): cut at double quotes, the head at
/// braces, commas and blanks; the size token plus 2; colour components divided by 256;
/// "background" switches the background on; a label's "¬" is a line feed; a scroll number
/// takes its value from the trailing text. Returns the widget, or null for a line it cannot
/// read.
inline VornWidget *readTextLine(WidgetLayout *panel, const QString &line)
{
    const QStringList quoted = line.split(QLatin1Char('"'));
    if (quoted.size() < 5)
        return nullptr;
    const QStringList head =
        quoted[0].split(QRegularExpression(QStringLiteral("[{}, ]")), Qt::SkipEmptyParts);
    if (head.size() < 8 || head[0] != QLatin1String("ioText"))
        return nullptr;
    static const QRegularExpression tail(
        QStringLiteral("^\\s*(\\S+)\\s*\\{(\\d+), (\\d+), (\\d+)\\}\\s*\\{(\\d+), (\\d+), "
                       "(\\d+)\\}\\s*(\\S+) (\\S+) (.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch rest = tail.match(quoted.mid(4).join(QLatin1Char('"')));
    if (!rest.hasMatch())
        return nullptr;
    const QString kind = head[5];
    const auto numeric = [panel](VornWidget *widget) {
        QObject::connect(widget, qOverload<std::pair<QString, double>>(&VornWidget::newValue),
                         panel, qOverload<std::pair<QString, double>>(&WidgetLayout::newValue));
    };
    const auto textual = [panel](VornWidget *widget) {
        QObject::connect(widget, qOverload<std::pair<QString, QString>>(&VornWidget::newValue),
                         panel, qOverload<std::pair<QString, QString>>(&WidgetLayout::newValue));
    };
    QString text = rest.captured(10);
    VornWidget *widget = nullptr;
    if (kind == QLatin1String("label") || kind == QLatin1String("display")) {
        auto *label = new VornText(panel);
        label->setType(kind);
        label->setTransparentForMouse(true);
        label->setFontOffset(0.0);
        label->setFontScaling(1.0);
        text.replace(QChar(0x00AC), QLatin1Char('\n'));
        label->setProperty("TNLT_label", text);
        label->setProperty("TNLT_bordermode", rest.captured(9));
        widget = label;
    } else if (kind == QLatin1String("edit")) {
        widget = new VornLineEdit(panel);
        widget->setProperty("TNLT_label", text);
        numeric(widget);
        textual(widget); // both, as the XML reader connects them
    } else if (kind == QLatin1String("editnum")) {
        widget = new VornSpinBox(panel);
        widget->setProperty("TNLT_value", head[6].toDouble());
        widget->setProperty("TNLT_resolution", head[7].toDouble());
        numeric(widget);
    } else if (kind == QLatin1String("scroll")) {
        auto *scroll = new VornScrollNumber(panel);
        scroll->setFontOffset(0.0);
        scroll->setFontScaling(1.0);
        widget = scroll;
        widget->setProperty("TNLT_value", text.toDouble());
        widget->setProperty("TNLT_resolution", head[7].toDouble());
        widget->setProperty("TNLT_bordermode", rest.captured(9));
        numeric(widget);
    } else {
        return nullptr;
    }
    widget->setProperty("TNLT_x", head[1].toInt());
    widget->setProperty("TNLT_y", head[2].toInt());
    widget->setProperty("TNLT_width", head[3].toInt());
    widget->setProperty("TNLT_height", head[4].toInt());
    widget->setProperty("TNLT_objectName", quoted[1]);
    widget->setProperty("TNLT_alignment", quoted[2].trimmed());
    widget->setProperty("TNLT_font", quoted[3]);
    bool whole = false;
    const int size = rest.captured(1).toInt(&whole);
    widget->setProperty("TNLT_fontsize", whole ? size + 2 : 2);
    const auto colour = [&rest](int first) {
        return QColor(rest.captured(first).toInt() / 256, rest.captured(first + 1).toInt() / 256,
                      rest.captured(first + 2).toInt() / 256);
    };
    widget->setProperty("TNLT_color", colour(2));
    widget->setProperty("TNLT_bgcolor", colour(5));
    widget->setProperty("TNLT_bgcolormode", rest.captured(8) == QLatin1String("background"));
    widget->applyInternalProperties();
    panel->registerWidget(widget);
    return widget;
}

/// Every widget's legacy line, one per line.
inline QString legacyLines(WidgetLayout *panel)
{
    QString block;
    for (VornWidget *widget : panel->getWidgets())
        block += widget->getWidgetLine() + QLatin1Char('\n');
    return block;
}

/// Reads a block of legacy lines; false when one of them gives no widget.
inline bool readLegacyLines(WidgetLayout *panel, const QString &block)
{
    for (const QString &line : block.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!readTextLine(panel, line))
            return false;
    }
    return true;
}

} // namespace texttesting
