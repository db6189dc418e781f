#pragma once

// Helpers shared by the tests of the panel's controls (slider, knob, check box, drop-down
// menu, and the text widgets). Header-only: each test is one executable.

#include "widgets/vornwidget.h"

#include "panel/widgetlayout.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace controlstesting {

using ChannelValue = std::pair<QString, double>;

/// Sets the properties as the panel's factories do, then applies them.
template <class Widget> Widget *makeWidget(QWidget *parent, const QVariantMap &properties)
{
    auto *widget = new Widget(parent);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        widget->setProperty(("TNLT_" + it.key()).toLatin1().constData(), it.value());
    widget->applyInternalProperties();
    widget->refreshWidget();
    return widget;
}

/// The first widget of the panel on channel, as Kind (null when it is another kind).
template <class Kind> Kind *kindOn(WidgetLayout *panel, const QString &channel)
{
    for (VornWidget *widget : panel->getWidgets()) {
        if (widget->getChannelName() == channel)
            return qobject_cast<Kind *>(widget);
    }
    return nullptr;
}

/// Watches the numeric values a widget sends.
inline std::unique_ptr<QSignalSpy> watchValues(VornWidget *widget)
{
    return std::make_unique<QSignalSpy>(
        widget, qOverload<std::pair<QString, double>>(&VornWidget::newValue));
}

inline ChannelValue sent(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<ChannelValue>();
}

/// Runs fn on the properties dialog of widget once it shows (call before openProperties).
inline void whenDialogOpen(VornWidget *widget, std::function<void(QDialog *)> fn)
{
    QTimer::singleShot(0, widget, [widget, fn] {
        auto *dialog = widget->findChild<QDialog *>(QStringLiteral("propertiesDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        fn(dialog);
    });
}

/// Presses the dialog's Ok button.
inline void acceptDialog(QDialog *dialog)
{
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"));
    QVERIFY(ok);
    emit ok->released();
}

} // namespace controlstesting
