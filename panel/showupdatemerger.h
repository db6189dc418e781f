#pragma once

#include <QObject>

class QWidget;

/// Paints a panel's children with the panel when it is shown. Each child shown posts a repaint
/// request of its own, and Qt compares every child that asks for one with all the siblings
/// above it: time that grows with the square of the panel's widgets. While a merger is on
/// (from the panel's show until the panel's own request comes, which Qt posts after its
/// children's, or until its first paint), a child's request becomes one repaint of the whole
/// panel. A child that paints every pixel of its area (opaque: the panel's repaint leaves out
/// its area) keeps its own. GUI thread only.
class ShowUpdateMerger : public QObject
{
    Q_OBJECT
public:
    /// Merges for panel, which owns the merger.
    explicit ShowUpdateMerger(QWidget *panel);
    ~ShowUpdateMerger() override;

    /// Starts merging (the panel's showEvent). Harmless when on already.
    void start();
    /// Stops merging (the panel's own request came, or it is hidden).
    void stop();
    /// Whether requests are merged now.
    bool isMerging() const { return m_merging; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_panel;
    bool m_merging = false;
};
