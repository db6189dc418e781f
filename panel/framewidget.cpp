#include "panel/framewidget.h"

#include "widgets/vornwidget.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int HandleSize = 7;

const char *const UnselectedLook =
    "QFrame, QLabel, QToolTip {color:black; border:2px solid green;}";
const char *const SelectedLook =
    "QFrame, QLabel, QToolTip {color:black; border:3px solid rgb(30, 150, 240);}";

// Halves away from zero.
QPoint roundedPosition(const QMouseEvent *event)
{
    const QPointF position = event->position();
    return QPoint(int(std::lround(position.x())), int(std::lround(position.y())));
}

} // namespace

FrameWidget::FrameWidget(QWidget *parent)
    : QFrame(parent)
{
    setMinimumSize(2, 2);
    m_handle = new QFrame(this);
    m_handle->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Button, Qt::red);
    palette.setColor(QPalette::Window, Qt::red);
    palette.setBrush(QPalette::WindowText, QBrush(Qt::red));
    m_handle->setPalette(palette);
    m_handle->show();
    m_handle->setMinimumSize(2, 2);
    // The frame's look comes from the style sheet; the handle keeps its own red square.
    m_handle->setStyleSheet(QStringLiteral("QFrame {background-color: red; border: none;}"));
    m_handle->setGeometry(width() - HandleSize, height() - HandleSize, HandleSize, HandleSize);
    setStyleSheet(QLatin1String(UnselectedLook));
}

void FrameWidget::setFramedWidget(VornWidget *widget)
{
    m_widget = widget;
}

VornWidget *FrameWidget::framedWidget() const
{
    return m_widget.data();
}

void FrameWidget::select()
{
    m_selected = true;
    setStyleSheet(QLatin1String(SelectedLook));
    emit widgetSelected(m_widget.data());
}

void FrameWidget::deselect()
{
    m_selected = false;
    setStyleSheet(QLatin1String(UnselectedLook));
    emit widgetUnselected(m_widget.data());
}

void FrameWidget::setSelected(bool selected)
{
    if (selected)
        select();
    else
        deselect();
}

void FrameWidget::mousePressEvent(QMouseEvent *event)
{
    QFrame::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason); // the panel is the focus proxy: keys go to it
    if (event->button() == Qt::LeftButton) {
        m_pressPoint = roundedPosition(event);
        m_lastPoint = m_pressPoint;
        // The bottom-right 6 x 6 pixels resize; the handle is drawn one pixel larger.
        m_resizing =
            m_pressPoint.x() > width() - HandleSize && m_pressPoint.y() > height() - HandleSize;
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        if (modifiers & Qt::ShiftModifier) {
            select();
        } else if (modifiers & Qt::ControlModifier) {
            setSelected(!m_selected);
        } else if (!m_selected) {
            emit deselectAllSignal();
            select();
        }
        // A plain press on a selected frame keeps the selection: a drag moves all of it.
    }
    event->accept();
}

void FrameWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint position = roundedPosition(event);
    if (m_resizing) {
        int dx = position.x() - m_lastPoint.x();
        int dy = position.y() - m_lastPoint.y();
        if (event->modifiers() & Qt::ShiftModifier) {
            if (std::abs(dx) > std::abs(dy))
                dy = 0;
            else
                dx = 0; // a tie resizes vertically
        }
        emit resized({dx, dy});
    } else {
        // The frame moves with its widget: the offset from the press point is what is left.
        emit moved({position.x() - m_pressPoint.x(), position.y() - m_pressPoint.y()});
    }
    m_lastPoint = position;
    if (m_widget)
        m_widget->markChanged();
    event->accept();
}

void FrameWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    emit mouseReleased();
    event->accept();
}

void FrameWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    emit editWidget();
}

void FrameWidget::contextMenuEvent(QContextMenuEvent *event)
{
    emit popUpMenu(event->globalPos());
}

void FrameWidget::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_handle->setGeometry(width() - HandleSize, height() - HandleSize, HandleSize, HandleSize);
}
