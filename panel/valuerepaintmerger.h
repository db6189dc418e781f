#pragma once

#include <QList>
#include <QRect>

class QWidget;

/// Paints many controls that show new values in one tick with one repaint of the panel. Each
/// control that changes asks for a repaint of its own, and Qt compares every child that asks
/// for one with all the siblings above it: time that grows with the square of the changed
/// controls. While a merger holds a child (from hold() until the merger ends), the child and
/// the controls inside it ask for nothing; the merger's end repaints the rectangle that holds
/// every held child, before and after, in one request of the panel. GUI thread only.
class ValueRepaintMerger
{
public:
    /// From how many changed children one repaint of the panel is cheaper than theirs.
    static constexpr int kMergeFrom = 32;

    /// Merges for panel when changed >= kMergeFrom; otherwise hold() and the end do nothing
    /// and every child keeps its own requests.
    ValueRepaintMerger(QWidget *panel, int changed);
    ~ValueRepaintMerger();
    ValueRepaintMerger(const ValueRepaintMerger &) = delete;
    ValueRepaintMerger &operator=(const ValueRepaintMerger &) = delete;

    /// Whether children's requests are merged.
    bool isMerging() const { return m_panel != nullptr; }
    /// A child of the panel about to show a new value: its requests, and those of the
    /// controls inside it, wait for the merger's end.
    void hold(QWidget *child);

private:
    void holdTree(QWidget *widget);

    QWidget *m_panel = nullptr;
    QList<QWidget *> m_held;     // the children whose requests are off
    QList<QWidget *> m_silenced; // every widget the merger turned updates off for
    QRect m_area;                // in the panel's coordinates
};
