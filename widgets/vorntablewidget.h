#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QMutex>
#include <QPainterPath>
#include <QWidget>

struct CsoundUserData;
class DisplaySource;
class QPainter;

/// The plot of a table plot: reads one function table through the engine's display source,
/// reduces it to its width and paints it with an optional grid and labels. GUI thread; its
/// members are guarded by plotLock.
class VornTableWidget : public QWidget
{
public:
    explicit VornTableWidget(QWidget *parent = nullptr);
    ~VornTableWidget() override;

    /// Back to no table and not running; an automatic range returns to 1 / -1.
    void reset();
    /// r != 0 (or not a number): fixed range -r .. r; 0: automatic range.
    void setRange(double r);
    /// Reads table n (a new number resets an automatic range) and asks for a repaint.
    void updateData(int n);
    /// Reads the table and rebuilds the path. Caller holds plotLock.
    void updatePath();

    int tableNumber = 0;
    CsoundUserData *userData = nullptr;
    DisplaySource *source = nullptr; // the owner's; null until the engine gives one
    bool running = false;
    QColor plotColor;
    int tableSize = 0;
    int margin = 8;
    double rangeMaximum = 1.0;
    double rangeMinimum = -1.0;
    bool autoRange = true;
    QPainterPath path;
    QMutex plotLock;
    bool showGrid = true;
    QFont labelFont;
    QFontMetrics labelMetrics;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintGrid(QPainter *painter);
};
