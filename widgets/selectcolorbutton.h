#pragma once

#include <QColor>
#include <QPushButton>

class QEvent;

/// The colour setting of a properties dialog: a push button showing its colour as a square
/// swatch icon and in its palette. A click opens the standard colour dialog; the chosen colour
/// becomes the button's colour. While the button is disabled (also through a disabled parent)
/// it shows a grey swatch and keeps its colour. GUI thread.
class SelectColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SelectColorButton(QWidget *parent = nullptr);
    ~SelectColorButton() override;

    /// Stores the colour; shows it when the button is enabled.
    void setColor(const QColor &color);
    /// The stored colour (invalid until one is set), also while the swatch is grey.
    QColor getColor() const { return m_color; }
    /// Enables or disables the button; the swatch follows the button's enabled state.
    void setEnabled(bool enabled);

public slots:
    /// Opens the modal colour dialog on the stored colour; a confirmed choice is stored.
    void selectColor();

protected:
    /// Repaints the swatch from isEnabled() whenever the enabled state changes, whatever
    /// changed it (the button itself or a parent).
    void changeEvent(QEvent *event) override;

private:
    void paintSwatch(const QColor &color);

    QColor m_color;
};
