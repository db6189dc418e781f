#pragma once

#include <QGraphicsView>

/// The view of a scope. A left-button press freezes the picture until any button is
/// released. GUI thread.
class ScopeWidget : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ScopeWidget(QWidget *parent = nullptr);
    ~ScopeWidget() override;

    bool freeze = false;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
