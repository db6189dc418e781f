#include "panel/widgetpanel.h"

#include "panel/widgetlayout.h"

#include <QCloseEvent>
#include <QScrollArea>

WidgetPanel::WidgetPanel(QWidget *parent)
    : QDockWidget(parent)
{
    setWindowTitle(tr("Widgets"));
}

WidgetPanel::~WidgetPanel()
{
    // The panels belong to their documents: never delete one with the dock.
    if (m_scrollArea && m_panel)
        m_scrollArea->takeWidget();
}

WidgetLayout *WidgetPanel::widgetLayout() const
{
    return qobject_cast<WidgetLayout *>(m_panel.data());
}

void WidgetPanel::addWidgetLayout(WidgetLayout *panel)
{
    if (!panel)
        return;
    if (WidgetLayout *old = widgetLayout(); old && old != panel)
        takeWidgetLayout(old->getOuterGeometry());
    const QRect stored = panel->getOuterGeometry();
    auto *scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    panel->setContained(true);
    scrollArea->setWidget(panel);
    panel->show();
    QWidget *old = widget();
    setWidget(scrollArea);
    if (old && old != scrollArea)
        old->deleteLater();
    m_scrollArea = scrollArea;
    m_panel = panel;
    if (stored.width() > 0 && stored.height() > 0 && isFloating())
        setGeometry(stored);
}

WidgetLayout *WidgetPanel::takeWidgetLayout(QRect outerGeometry)
{
    WidgetLayout *panel = widgetLayout();
    if (!panel || !m_scrollArea)
        return nullptr;
    m_scrollArea->takeWidget();
    panel->setParent(nullptr);
    panel->hide();
    panel->setOuterGeometry(outerGeometry);
    panel->setContained(false);
    m_panel = nullptr;
    return panel;
}

void WidgetPanel::showAndRaise(bool show)
{
    setVisible(show);
    if (show)
        raise();
}

void WidgetPanel::closeEvent(QCloseEvent *event)
{
    emit Close(false);
    QDockWidget::closeEvent(event);
}
