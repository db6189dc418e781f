#pragma once

#include <QColor>
#include <QGraphicsView>
#include <QString>

#include <mutex>

class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsScene;

/// The picture of a meter or XY pad: a bar growing with the value ("fill"), a bar shrinking
/// with it ("llif"), a line ("line"), a crosshair ("crosshair") or a dot ("point"). x runs
/// left to right over xMin..xMax, y bottom to top over yMin..yMax. A view not wider than
/// tall is vertical: its bar or line follows y, any other x. A left-button press or drag
/// reports the values under the mouse (newValue1, newValue2); the view draws only what
/// setValues gives it. GUI thread.
class MeterWidget : public QGraphicsView
{
    Q_OBJECT
public:
    explicit MeterWidget(QWidget *parent = nullptr);
    ~MeterWidget() override;

    /// Draws the pair; the same pair as last time moves nothing.
    void setValues(double x, double y);
    /// Draws x (or y) with the other value as it was.
    void setValue(double x);
    void setValue2(double y);
    /// One of the five type names, drawn at once with the values as they are; any other name
    /// changes nothing.
    void setType(QString name);
    /// Places and sizes the view and its scene and draws the values in the new shape; a line
    /// meter picks its line for the shape.
    void setWidgetGeometry(int x, int y, int width, int height);
    /// The ranges, the values drawn at once within them.
    void setRanges(double xMin, double xMax, double yMin, double yMax);
    void setColor(QColor color);
    void setBgColor(QColor color);
    void showBackground(bool on);
    void setPointSize(int size);
    void setBorderColor(QColor color);
    void showBorder(bool on);
    QColor getColor() const;
    QColor getBgColor() const;
    QColor getBorderColor() const;

    bool isVertical() const { return vertical; }
    int getTypeCode() const { return typeCode; }
    QString getTypeName() const { return typeName; }
    int getPointSize() const { return pointSize; }
    QGraphicsRectItem *blockItem() const { return block; }
    QGraphicsEllipseItem *pointItem() const { return point; }
    QGraphicsLineItem *vlineItem() const { return vline; }
    QGraphicsLineItem *hlineItem() const { return hline; }
    QGraphicsRectItem *borderItem() const { return border; }

signals:
    void newValue1(double value1);
    void newValue2(double value2);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    /// (x − xMin) / (xMax − xMin), or 0 when that is not a finite number.
    double fractionX(double x) const;
    double fractionY(double y) const;
    /// Moves the items of the current type to the stored values. Caller holds m_mutex.
    void moveItems(bool moveX, bool moveY);
    /// Moves every item of the current type to the stored values (after a change of shape,
    /// type or range, which setValues does not see).
    void redraw();
    void placePoint(double fx, double fy);
    void reportMouse(QMouseEvent *event, bool limit);

    bool vertical = true;
    // Not a number until the first drawing, so that the first setValues always draws.
    double xValue;
    double yValue;
    double xMin = 0.0;
    double xMax = 1.0;
    double yMin = 0.0;
    double yMax = 1.0;
    int typeCode = 0;
    QString typeName;
    int pointSize = 1;
    QColor bgColor = Qt::black;
    QGraphicsScene *scene;
    QGraphicsRectItem *block;
    QGraphicsEllipseItem *point;
    QGraphicsLineItem *vline;
    QGraphicsLineItem *hline;
    QGraphicsRectItem *border;
    std::mutex m_mutex; // the drawing state
};
