#pragma once

#include "widgets/vornwidget.h"

class MeterWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class SelectColorButton;

/// Controller ("BSBController"): a meter or XY pad showing two values, x on the widget's
/// channel and y on its second channel. TNLT_type "fill", "llif" and "line" follow one value
/// (x when wider than tall, else y); "crosshair" and "point" follow both. The mouse and MIDI
/// set the values and send them on their channels; values from Csound are only drawn.
///
/// Threads: setValue and setValue2 may run on the performance thread (the base's atomic
/// values and flags); everything else runs on the GUI thread.
class VornMeter : public VornWidget
{
    Q_OBJECT
public:
    explicit VornMeter(QWidget *parent = nullptr);
    ~VornMeter() override;

    /// Places the widget; the view takes the whole rectangle.
    void setWidgetGeometry(int x, int y, int width, int height) override;
    /// A controller value 0..127 onto the x range (wider than tall) or the y range; stored
    /// and sent on that value's channel.
    void setMidiValue(int value) override;
    bool acceptsMidi() override;
    /// True: the base class's stored numbers, unbounded.
    bool hasPlainValues() const override;
    QString getWidgetLine() override;
    /// An "xypad" line for crosshair and point meters; empty for the other types.
    QString getCabbageLine() override;
    /// A Qt Quick bar for fill meters; empty for the other types.
    QString getQml() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Draws the stored pair (lifted to the minimums) and lowers both flags.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

    MeterWidget *view() const { return m_meter; }

private slots:
    void valueChanged(double value1);
    void value2Changed(double value2);
    void checkTypeComboBox();

private:
    MeterWidget *m_meter;

    // Controls of the open properties dialog.
    QLineEdit *channel2LineEdit = nullptr;
    SelectColorButton *colorButton = nullptr;
    QCheckBox *bgCheckBox = nullptr;
    SelectColorButton *bgColorButton = nullptr;
    QCheckBox *borderCheckBox = nullptr;
    SelectColorButton *borderColorButton = nullptr;
    QComboBox *typeComboBox = nullptr;
    QSpinBox *pointSizeSpinBox = nullptr;
    QSpinBox *fadeSpeedSpinBox = nullptr;
    QComboBox *behaviorComboBox = nullptr;
    QDoubleSpinBox *xMinBox = nullptr;
    QDoubleSpinBox *xMaxBox = nullptr;
    QDoubleSpinBox *yMinBox = nullptr;
    QDoubleSpinBox *yMaxBox = nullptr;
};
