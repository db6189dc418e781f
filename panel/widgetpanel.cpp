#include "panel/widgetpanel.h"

#include "panel/widgetlayout.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

WidgetPanel::WidgetPanel(QWidget *parent)
    : QDockWidget(parent)
    , m_stack(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("Widgets"));
    setMinimumSize(200, 140);
    m_stack->show();
    setWidget(m_stack);
    setMouseTracking(true);
}

WidgetPanel::~WidgetPanel()
{
    // The panels belong to their documents, which delete them: never with the dock.
    while (QScrollArea *page = currentPage()) {
        if (QWidget *panel = page->takeWidget())
            panel->setParent(nullptr);
        m_stack->removeWidget(page);
        delete page;
    }
}

QScrollArea *WidgetPanel::currentPage() const
{
    return qobject_cast<QScrollArea *>(m_stack->currentWidget());
}

WidgetLayout *WidgetPanel::widgetLayout() const
{
    QScrollArea *page = currentPage();
    return page ? qobject_cast<WidgetLayout *>(page->widget()) : nullptr;
}

void WidgetPanel::addWidgetLayout(WidgetLayout *panel)
{
    if (!panel)
        return;
    auto *page = new QScrollArea(this);
    page->setWidget(panel);
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Window);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // Keyboard focus given to the dock lands on the panel, whose keys go to Csound.
    m_stack->setFocusProxy(panel);
    page->setFocusProxy(panel);
    connect(page->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &WidgetPanel::scrollBarMoved);
    connect(page->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &WidgetPanel::scrollBarMoved);
    panel->setContained(true);
    // The dock keeps its place and size: a floating one where the user put it (the panel's
    // stored geometry would move it over the window's menus on every change of document).
    // Fitting the panel to its widgets is no change of the document.
    const bool blocked = panel->blockSignals(true);
    panel->adjustLayoutSize();
    panel->show();
    page->show();
    panel->blockSignals(blocked);
}

WidgetLayout *WidgetPanel::takeWidgetLayout(QRect outerGeometry)
{
    QScrollArea *page = currentPage();
    if (!page)
        return nullptr;
    auto *panel = qobject_cast<WidgetLayout *>(page->takeWidget());
    if (panel) {
        panel->setParent(nullptr);
        panel->setOuterGeometry(outerGeometry);
        panel->setContained(false);
    }
    m_stack->setFocusProxy(nullptr);
    m_stack->removeWidget(page);
    delete page;
    return panel;
}

QRect WidgetPanel::getOuterGeometry()
{
    const QRect place = geometry();
    if (!currentPage() || place.x() < 0 || place.y() < 0)
        return QRect(0, 0, 0, 0);
    return place;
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

void WidgetPanel::contextMenuEvent(QContextMenuEvent *event)
{
    if (WidgetLayout *panel = widgetLayout())
        panel->createContextMenu(event);
    else
        event->ignore();
}

namespace {

// The panel reads positions in its own coordinates (the rubber band, the relative mouse
// channels): the dock's own are moved by its title bar, frame and the page's scrolling.
QMouseEvent inPanel(const QWidget *dock, const QWidget *panel, const QMouseEvent *event)
{
    return QMouseEvent(event->type(), panel->mapFrom(dock, event->position()),
                       event->globalPosition(), event->button(), event->buttons(),
                       event->modifiers());
}

} // namespace

void WidgetPanel::mousePressEvent(QMouseEvent *event)
{
    if (WidgetLayout *panel = widgetLayout()) {
        QMouseEvent mapped = inPanel(this, panel, event);
        panel->mousePressEventParent(&mapped);
    }
}

void WidgetPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (WidgetLayout *panel = widgetLayout()) {
        QMouseEvent mapped = inPanel(this, panel, event);
        panel->mouseReleaseEventParent(&mapped);
    }
}

void WidgetPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (WidgetLayout *panel = widgetLayout()) {
        QMouseEvent mapped = inPanel(this, panel, event);
        panel->mouseMoveEventParent(&mapped);
    }
}

void WidgetPanel::scrollBarMoved(int value)
{
    Q_UNUSED(value); // both positions are read
    QScrollArea *page = currentPage();
    WidgetLayout *panel = widgetLayout();
    if (page && panel)
        panel->setMouseOffset(page->horizontalScrollBar()->value(),
                              page->verticalScrollBar()->value());
}
