#pragma once

#include "widgets/vorntext.h"

#include <atomic>

class QDoubleSpinBox;
class ScrollNumberWidget;

/// Number changed by dragging ("BSBScrollNumber", kind word "scroll"): each pixel of a
/// left-button drag upwards adds one resolution step (downwards subtracts one), Alt with a left
/// press sets 0, a double click asks for a number. Every change is sent at once; the number is
/// shown, limited to the range and with the resolution's decimals, at the next refresh.
///
/// Threads: as VornText. The range and the decimals are atomic copies, so a number's text can
/// be made on any thread.
class VornScrollNumber : public VornText
{
    Q_OBJECT
public:
    explicit VornScrollNumber(QWidget *parent = nullptr);
    ~VornScrollNumber() override;

    /// Any thread: stores the number unchanged; its text is limited to the range.
    void setValue(double value) override;
    using VornText::setValue;
    /// A controller value 0..127 mapped onto TNLT_minimum..TNLT_maximum, stored and sent.
    void setMidiValue(int value) override;
    bool acceptsMidi() override;
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getCsladspaLine() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Shows the stored number's text without touching TNLT_label.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

    /// Aligns the number: 2 right, 1 centred, anything else left (all at the top).
    virtual void setTextAlignment(int alignment);

    /// The decimals shown for a resolution: the first i in 0..7 for which resolution * 10^i is
    /// a whole number, else 8.
    static int decimalsOf(double resolution);
    int getDecimalPlaces() const { return decimalPlaces.load(); }

public slots:
    void setResolution(double resolution);

protected slots:
    void addValue(double delta);
    void setValueFromWidget(double value);
    void setValueFromDialog();

protected:
    QString numberText(double value) const override;

private:
    ScrollNumberWidget *scrollWidget() const;
    double clamped(double value) const;
    void sendValue();

    QDoubleSpinBox *resolutionBox = nullptr;
    QDoubleSpinBox *minimumBox = nullptr;
    QDoubleSpinBox *maximumBox = nullptr;
    std::atomic<int> decimalPlaces{2};
    std::atomic<double> minValue{-999999999999.0};
    std::atomic<double> maxValue{99999999999999.0};
};
