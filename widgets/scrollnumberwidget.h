#pragma once

#include <QLabel>

class QMouseEvent;

/// The label inside a scroll number: turns mouse gestures into values. A left-button drag
/// adds one resolution step per pixel upwards (subtracts downwards), Alt with a left press
/// asks for 0, a double click without modifiers asks for a typed number. GUI thread.
class ScrollNumberWidget : public QLabel
{
    Q_OBJECT
public:
    explicit ScrollNumberWidget(QWidget *parent = nullptr);
    ~ScrollNumberWidget() override;

    double resolution = 0.01; // value change per pixel of vertical drag
    int lastY = 0;            // the vertical position of the last press or move
    bool pressed = false;     // a left-button drag is under way

signals:
    void addValue(double delta);
    void setValue(double value);
    void doubleClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
