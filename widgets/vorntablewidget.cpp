/*
 * Shows one table as a line plot, with separate plain screens for the stopped state and for no
 * table chosen. updateData takes the table number, has updatePath read the values through source
 * and turn them into a path in widget pixels, then asks for a repaint; paintEvent only draws what
 * is stored. The range, table size and path are shared between these steps under plotLock, which
 * updatePath and paintGrid expect their caller to hold. An automatic range widens as values
 * arrive, while a fixed one stays as setRange left it.
 */
#include "vorntablewidget.h"

#include "base/clampedint.h"
#include "widgets/displaysource.h"

#include <QDebug>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <vector>

namespace {

QString rangeLabel(double value)
{
    const double magnitude = std::abs(value);
    if (magnitude >= 10)
        return QString::number(static_cast<long long>(value));
    if (magnitude >= 1)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'f', 2);
}

QPen gridPen(const QColor &colour)
{
    // A cosmetic pen of width 0 stays one device pixel wide under any painter transform.
    QPen pen(colour);
    pen.setCosmetic(true);
    pen.setWidth(0);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

} // namespace

// labelFont and labelMetrics must name the same family and size: paintGrid measures its labels
// with one and draws them with the other.
VornTableWidget::VornTableWidget(QWidget *parent)
    : QWidget(parent)
    , labelFont(QStringLiteral("Sans"), 8)
    , labelMetrics(QFont(QStringLiteral("Sans"), 8))
{}

VornTableWidget::~VornTableWidget() = default;

void VornTableWidget::reset()
{
    tableNumber = 0;
    running = false;
    tableSize = 0;
    // A fixed range survives a reset.
    if (autoRange) {
        rangeMaximum = 1.0;
        rangeMinimum = -1.0;
    }
    path = QPainterPath();
}

void VornTableWidget::setRange(double r)
{
    if (r != 0 || std::isnan(r)) {
        rangeMaximum = r;
        rangeMinimum = -r;
        autoRange = false;
    } else {
        // Only the flag changes here; the old limits stay until reset or a new table number
        // replaces them.
        autoRange = true;
    }
}

void VornTableWidget::updateData(int n)
{
    {
        QMutexLocker locker(&plotLock);
        if (!running) {
            qDebug() << "updateData"
                     << ":"
                     << "Not running, cannot update";
            return;
        }
        // A negative n keeps the current table and merely reads it again. For a new number the
        // automatic range starts at 0 to 1, so the limits of the previous table do not carry over.
        if (n >= 0 && n != tableNumber) {
            qDebug() << "updateData"
                     << ":"
                     << "Changing/Setting table number to new/first value";
            if (autoRange) {
                rangeMaximum = 1.0;
                rangeMinimum = 0.0;
            }
            tableNumber = n;
        }
        updatePath();
    }
    // Called after the inner block has released plotLock, which paintEvent takes itself.
    update();
}

void VornTableWidget::updatePath()
{
    // This and the failure exits below leave path and tableSize alone, so the last good plot stays
    // visible.
    if (!running || tableNumber <= 0 || !source) {
        qDebug() << "updatePath"
                 << ":"
                 << "Not running or table number not set";
        return;
    }
    std::vector<double> table;
    const DisplaySource::TableStatus status = source->readTable(tableNumber, &table);
    if (status == DisplaySource::NotRunning) {
        qDebug() << "updatePath"
                 << ":"
                 << "Not running or table number not set";
        return;
    }
    if (status == DisplaySource::TableMissing || table.empty()) {
        qDebug() << "updatePath"
                 << ":"
                 << "Table not found: " << tableNumber;
        return;
    }
    if (status != DisplaySource::TableRead) {
        qDebug() << "updatePath"
                 << ":"
                 << "Table could not be read: " << tableNumber;
        return;
    }
    const int length = static_cast<int>(table.size());
    tableSize = length;
    const int m = margin;
    const int plotWidth = width() - 2 * m;
    const int plotHeight = height() - 2 * m;
    // One sample per pixel column at most, roughly: 1024 values on 100 pixels give step 10, while
    // 50 values give step 1.
    const int step = std::max(1, length / std::max(1, plotWidth));
    if (autoRange) {
        for (int i = 0; i < length; i += step) {
            const double value = table[std::size_t(i)];
            // A NaN entry fails both comparisons and leaves the limits as they are.
            if (value > rangeMaximum)
                rangeMaximum = value;
            else if (value < rangeMinimum)
                rangeMinimum = value;
        }
        // Whole limits give short labels: 1.3 becomes 2 and -0.2 becomes -1.
        rangeMaximum = std::ceil(rangeMaximum);
        rangeMinimum = std::floor(rangeMinimum);
    }
    path = QPainterPath();
    const double span = rangeMaximum - rangeMinimum;
    if (plotWidth < 1 || plotHeight < 1 || !(span != 0) || !std::isfinite(span))
        return; // no plot area (or no range): nothing to draw
    // Negative because y grows downwards: with range 0 to 1, height 100 and margin 8, the value
    // 0.25 lands at -25 + 8 + 100 = 83.
    const double k = -plotHeight / span;
    QPolygonF polygon;
    polygon.reserve(length / step + 2);
    polygon.append(QPointF(m, std::trunc((table[0] - rangeMinimum) * k + m + plotHeight)));
    if (length >= 2) {
        for (int i = 1; i < length; i += step) {
            polygon.append(QPointF(double(i) * plotWidth / length + m,
                                   (table[std::size_t(i)] - rangeMinimum) * k + m + plotHeight));
        }
    }
    path.addPolygon(polygon);
}

void VornTableWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRect r(0, 0, width(), height());
    if (!running) {
        painter.fillRect(r, QColor(176, 0, 32));
        painter.setPen(Qt::white);
        painter.drawText(r, Qt::AlignCenter, tr("Stopped"));
        return;
    }
    if (tableNumber <= 0) {
        painter.fillRect(r, QColor(0, 176, 32));
        painter.setPen(Qt::white);
        painter.drawText(r, Qt::AlignCenter, tr("Table not set"));
        return;
    }
    painter.fillRect(r, QColor(24, 24, 24));
    // Held to the end of the method, covering both the grid's use of the limits and the drawing of
    // path.
    QMutexLocker locker(&plotLock);
    if (showGrid)
        paintGrid(&painter);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(gridPen(plotColor));
    painter.drawPath(path);
}

void VornTableWidget::paintGrid(QPainter *painter)
{
    const int m = margin;
    const int w = width();
    const int h = height();
    const int plotHeight = h - 2 * m;
    const QString maxLabel = rangeLabel(rangeMaximum);
    const QString minLabel = rangeLabel(rangeMinimum);
    const QString sizeLabel = QString::number(tableSize);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(gridPen(QColor(96, 96, 96)));
    // The line starts to the right of the maximum's label so that it does not run through the
    // text.
    painter->drawLine(labelMetrics.boundingRect(maxLabel).width() + 8, m, w - m + 1, m);
    painter->drawLine(m, h - m, (w - m + 1) - labelMetrics.boundingRect(sizeLabel).width() - 2,
                      h - m);
    const QPen textPen(QColor(200, 200, 200));
    // The zero line is drawn only when zero lies strictly inside the range. With h 116, margin 8
    // and range -1 to 3 it sits at 108 - 100 / 4 = 83, where updatePath puts a value of 0.
    if (rangeMaximum > 0 && rangeMinimum < 0) {
        // An infinite range (a table holding inf) gives NaN here: clampedInt makes it 0.
        const int y0 =
            clampedInt((h - m) + plotHeight * rangeMinimum / (rangeMaximum - rangeMinimum));
        painter->drawLine(m, y0, w - m + 1, y0);
        painter->setPen(textPen);
        painter->setFont(labelFont);
        painter->drawText(QPoint(0, y0), QStringLiteral("0"));
    }
    painter->setPen(textPen);
    painter->setFont(labelFont);
    const QRect r(0, 0, w, h);
    painter->drawText(QPoint(4, m + 4), maxLabel);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignBottom, minLabel);
    painter->drawText(r.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignBottom, sizeLabel);
}
