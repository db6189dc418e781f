#include "valuerepaintmerger.h"

#include <QWidget>

ValueRepaintMerger::ValueRepaintMerger(QWidget *panel, int changed)
{
    if (panel && changed >= kMergeFrom && panel->updatesEnabled())
        m_panel = panel;
}

ValueRepaintMerger::~ValueRepaintMerger()
{
    if (!m_panel)
        return;
    // Turned back on as the attribute alone: setUpdatesEnabled would ask for a repaint of
    // every widget again.
    for (QWidget *widget : std::as_const(m_silenced))
        widget->setAttribute(Qt::WA_UpdatesDisabled, false);
    for (QWidget *child : std::as_const(m_held)) {
        if (child->parentWidget() == m_panel)
            m_area |= child->geometry(); // where it stands now, as well as before
    }
    if (!m_area.isEmpty())
        m_panel->update(m_area);
}

void ValueRepaintMerger::hold(QWidget *child)
{
    if (!m_panel || !child || child->parentWidget() != m_panel || !child->isVisible())
        return;
    m_area |= child->geometry();
    m_held.append(child);
    holdTree(child);
}

void ValueRepaintMerger::holdTree(QWidget *widget)
{
    // A widget turned off by its own code (or by a merger already) keeps its state.
    if (!widget->testAttribute(Qt::WA_UpdatesDisabled)) {
        widget->setAttribute(Qt::WA_UpdatesDisabled, true);
        m_silenced.append(widget);
    }
    for (QObject *object : widget->children()) {
        if (object->isWidgetType() && !static_cast<QWidget *>(object)->isWindow())
            holdTree(static_cast<QWidget *>(object));
    }
}
