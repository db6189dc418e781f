#pragma once

// Helpers shared by the tests of the text widgets (label and display, spin box, line edit,
// scroll number). Header-only: each test is one executable.

#include "looktesting.h"
#include "widgets/vornlineedit.h"
#include "widgets/vornscrollnumber.h"
#include "widgets/vornspinbox.h"
#include "widgets/vorntext.h"

#include "panel/widgetlayout.h"

#include <QColor>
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

/// Reads one legacy line with the panel's reader; the widget made, or null.
inline VornWidget *readTextLine(WidgetLayout *panel, const QString &line)
{
    const QString uuid = panel->newMacWidget(line);
    for (VornWidget *widget : panel->getWidgets()) {
        if (!uuid.isEmpty() && widget->getUuid() == uuid)
            return widget;
    }
    return nullptr;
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
