#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>

#include <utility>

class QContextMenuEvent;
class QMouseEvent;
class QResizeEvent;
class VornWidget;

/// The edit frame laid over one widget of a panel in edit mode: it shows whether the widget is
/// selected (blue) or not (green), carries a red resize handle in its bottom-right corner and
/// turns the mouse into selection, move and resize requests for the panel. GUI thread only.
class FrameWidget : public QFrame
{
    Q_OBJECT
public:
    explicit FrameWidget(QWidget *parent = nullptr);

    /// The widget this frame covers (not owned); set by the panel right after construction.
    void setFramedWidget(VornWidget *widget);
    VornWidget *framedWidget() const;
    /// Selected look, then widgetSelected (also when already selected).
    void select();
    /// Unselected look, then widgetUnselected (also when already unselected).
    void deselect();
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

signals:
    /// A right click: the widget's own menu at this global position.
    void popUpMenu(QPoint globalPosition);
    void deselectAllSignal();
    /// The selection should move by this many pixels.
    void moved(std::pair<int, int> delta);
    /// The selection should grow by this many pixels.
    void resized(std::pair<int, int> delta);
    /// A double click: the widget's properties dialog.
    void editWidget();
    void mouseReleased();
    void widgetSelected(VornWidget *widget);
    void widgetUnselected(VornWidget *widget);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    QFrame *m_handle = nullptr;
    QPointer<VornWidget> m_widget; // goes with the frame, but a late event must not reach it
    bool m_resizing = false;
    bool m_selected = false;
};
