#pragma once

#include "widgets/vornwidget.h"

class QDoubleSpinBox;
class QVdial;
class SelectColorButton;

/// Knob ("BSBKnob"): a rotary dial whose positions 0..10000 map onto TNLT_minimum ..
/// TNLT_maximum. Sends what the user turns, follows engine values, presets and MIDI.
///
/// Threads: only the base's setValue runs on the performance thread (it stores and flags);
/// everything else runs on the GUI thread.
class VornKnob : public VornWidget
{
    Q_OBJECT
public:
    explicit VornKnob(QWidget *parent = nullptr);
    ~VornKnob() override;

    /// Places the widget; the dial gets the whole size.
    void setWidgetGeometry(int x, int y, int width, int height) override;
    /// A controller value 0..127 mapped onto the range; stored and sent.
    void setMidiValue(int value) override;
    bool acceptsMidi() override;
    /// True: the base class's stored numbers, unbounded.
    bool hasPlainValues() const override;
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getCsladspaLine() override;
    QString getQml() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Moves the dial to the stored value without sending it back.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;
    /// Arc colour: TNLT_color and the dial.
    virtual void setColor(QColor color);
    /// Value-text colour: TNLT_textcolor (colour text) and the dial.
    virtual void setTextColor(QColor color);

    /// Sets the range from two ends in either order, keeping the value inside it.
    void setRange(double a, double b);
    /// The dial position that shows value (0 when the range is empty or not a number).
    int positionOf(double value) const;
    /// Gives button a size x size swatch icon of color and a palette built from it.
    static void buttonSetColorIcon(QPushButton *button, QColor color, int size);
    /// Decimals of the value text for a range whose maximum is valueMaximum.
    static int decimalsFor(double valueMaximum);

protected slots:
    void selectKnobColor();
    void selectKnobTextColor();
    void setValueFromDialog();
    void knobChanged(int position);

private:
    double minimum() const;
    double maximum() const;

    QVdial *m_dial;

    // Controls of the open properties dialog.
    QDoubleSpinBox *minimumBox = nullptr;
    QDoubleSpinBox *maximumBox = nullptr;
    QCheckBox *showValueCheckBox = nullptr;
    QCheckBox *flatStyleCheckBox = nullptr;
    QCheckBox *integerCheckBox = nullptr;
    QSpinBox *borderBox = nullptr;
    SelectColorButton *colorButton = nullptr;
    SelectColorButton *textColorButton = nullptr;
    SelectColorButton *borderColorButton = nullptr;
};
