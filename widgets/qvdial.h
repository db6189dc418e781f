#pragma once

#include <QColor>
#include <QDial>
#include <QPoint>

class QMouseEvent;
class QPainter;
class QPaintEvent;
class QRectF;

/// The knob's dial: positions 0 to 10000, turned by a vertical drag (one height covers the
/// whole range, four heights with Alt held at the press), a double click asks for a value, and
/// a flat self-painted look (a ring of angleSpan degrees with the value arc and the value as
/// text). GUI thread.
class QVdial : public QDial
{
    Q_OBJECT
public:
    explicit QVdial(QWidget *parent = nullptr);
    ~QVdial() override;

    /// Stores a valid colour for the value arc; an invalid one is refused.
    void setColor(QColor color);
    QColor getColor() const { return color; }

    /// The point at angle degrees (counter-clockwise from three o'clock) on the ellipse
    /// inscribed in rect.
    static QPointF find_ellipse_coords(const QRectF &rect, double angle);
    /// Point size of the value text for a knob of half its short side, a border width and
    /// the text of value; 5 or less draws no text.
    static int valueTextSize(double half, int border, const QString &text, bool decimalsShown,
                             double value);

    bool dragging = false;
    QPoint pressPosition;
    int pressValue = 0;
    double dragSpeed = 1.0;
    bool showValue = true;
    int decimals = 2;
    double valueMinimum = 0.0;
    double valueMaximum = 1.0;
    QColor color{245, 124, 0};
    QColor textColor{81, 41, 0};
    QColor borderColor{245, 124, 0};
    int borderWidth = 0;
    bool flatStyle = true;
    const int angleSpan = 300;
    bool integerMode = true;

signals:
    void doubleClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawKnob(QPainter &painter, int border, const QColor &fill, const QColor &background,
                  const QColor &outline);
    void drawValueText(QPainter &painter);
};
