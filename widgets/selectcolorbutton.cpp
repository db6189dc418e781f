#include "selectcolorbutton.h"
#include "widgets/widgetslogging.h"

#include <QColorDialog>
#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>

namespace {
const QColor DisabledSwatch(128, 128, 128);
constexpr int SwatchSize = 64;
} // namespace

// The button takes its parent at once (rather than waiting for a layout to adopt it), so a
// button that never joins a layout is still owned and never shows as a window of its own.
SelectColorButton::SelectColorButton(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &SelectColorButton::selectColor);
}

SelectColorButton::~SelectColorButton() = default;

void SelectColorButton::setColor(const QColor &color)
{
    m_color = color;
    if (isEnabled())
        paintSwatch(m_color);
}

void SelectColorButton::setEnabled(bool enabled)
{
    qCDebug(lcWidgets) << "setEnabled" << enabled;
    QPushButton::setEnabled(enabled);
    // A button enabled inside a disabled parent stays disabled: paint what it is, not what
    // was asked. The EnabledChange event repaints the same way when the state changes.
    paintSwatch(isEnabled() ? m_color : DisabledSwatch);
}

void SelectColorButton::selectColor()
{
    const QColor chosen = QColorDialog::getColor(m_color, parentWidget());
    if (!chosen.isValid())
        return; // cancelled: colour and swatch stay
    m_color = chosen;
    if (isEnabled())
        paintSwatch(m_color);
}

// Only repaints: calling setEnabled here would pin the button's own disabled flag when a
// parent is disabled, and the button would stay disabled after the parent is enabled again.
void SelectColorButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        paintSwatch(isEnabled() ? m_color : DisabledSwatch);
        event->accept();
    }
}

void SelectColorButton::paintSwatch(const QColor &color)
{
    QImage image(SwatchSize, SwatchSize, QImage::Format_ARGB32);
    image.fill(color);
    setIcon(QIcon(QPixmap::fromImage(image)));
    setPalette(QPalette(color));
}
