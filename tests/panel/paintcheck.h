#pragma once

// What the panel tests look at after a repaint: the paint events each widget had, and whether
// a window shows what a fresh paint of it gives.

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QWidget>

// What the window shows against what a fresh paint of it gives.
inline bool showsFreshPaint(QWidget *window)
{
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const QImage fresh = window->grab().toImage();
    return shown.convertToFormat(QImage::Format_RGB32)
           == fresh.convertToFormat(QImage::Format_RGB32);
}

// Counts the paint events of every widget and keeps the region of each one's last.
class PaintCounter : public QObject
{
public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    QHash<QObject *, int> paints;
    QHash<QObject *, QRegion> lastPainted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints[watched];
            lastPainted[watched] = static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

// The events a repaint posts, handled.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
