#include "showupdatemerger.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

// What Qt counts as opaque (it then leaves the widget's area out of its parent's repaints),
// on the safe side: any filled background keeps the widget's own request.
bool paintsOwnArea(const QWidget *widget)
{
    return widget->autoFillBackground() || widget->testAttribute(Qt::WA_OpaquePaintEvent)
           || widget->testAttribute(Qt::WA_PaintOnScreen) || widget->internalWinId();
}

} // namespace

ShowUpdateMerger::ShowUpdateMerger(QWidget *panel)
    : QObject(panel)
    , m_panel(panel)
{}

ShowUpdateMerger::~ShowUpdateMerger()
{
    stop();
}

void ShowUpdateMerger::start()
{
    if (m_merging)
        return;
    // The requests are events to the children themselves: only the application sees them all.
    QCoreApplication::instance()->installEventFilter(this);
    m_merging = true;
}

void ShowUpdateMerger::stop()
{
    if (!m_merging)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    m_merging = false;
}

bool ShowUpdateMerger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel
        && (event->type() == QEvent::UpdateLater || event->type() == QEvent::Paint)) {
        // The panel's own request, posted after its children's, repaints them all; a panel
        // that is a window of its own posts none, and has painted once the children's come.
        stop();
        return false;
    }
    if (event->type() != QEvent::UpdateLater || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->isWindow() || paintsOwnArea(widget))
        return false;
    for (QWidget *parent = widget->parentWidget(); parent && !parent->isWindow();
         parent = parent->parentWidget()) {
        if (parent == m_panel) {
            m_panel->update(); // once dirty as a whole, further calls cost nothing
            return true;
        }
    }
    return false;
}
