#pragma once

#include "widgets/vorntext.h"

class QDoubleSpinBox;

/// Number box ("BSBSpinBox", kind word "editnum"): a number the user types (sent at Return or
/// when the field loses the focus) or steps with the arrows (sent at once), and that Csound
/// writes (shown, never sent back). TNLT_resolution gives the step and the decimals shown.
///
/// Threads: as VornText; the inner control is touched on the GUI thread only.
class VornSpinBox : public VornText
{
    Q_OBJECT
public:
    explicit VornSpinBox(QWidget *parent = nullptr);
    ~VornSpinBox() override;

    /// A controller value 0..127 mapped onto the range and sent; ignored while either bound
    /// is open (at or beyond the twelve-nines bound of a new spin box).
    void setMidiValue(int value) override;
    bool acceptsMidi() override;
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getCsladspaLine() override;
    /// A SpinBox item; empty (with a debug line) unless the resolution is a whole number.
    QString getQml() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Shows the stored number in the inner control without sending it.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;
    /// Reads text as a number (0 when it is not one) and stores it as the value.
    void setText(QString text) override;

    /// The decimals shown for a resolution: the first i in 0..7 for which resolution * 10^i
    /// has no fractional part above 1e-200, else 8.
    static int decimalsOf(double resolution);

    /// The open bound of a new spin box: twelve nines.
    static constexpr double OpenBound = 999999999999.0;

protected slots:
    void valueChanged(double value);
    void setInternalValue(double value);
    void editingFinishedSlot();

private:
    QDoubleSpinBox *spinBox() const;

    QDoubleSpinBox *minimumSpinBox = nullptr;
    QDoubleSpinBox *maximumSpinBox = nullptr;
    QDoubleSpinBox *resolutionSpinBox = nullptr;
};
