#pragma once

#include "widgets/vornwidget.h"

#include <atomic>

class QDoubleSpinBox;
class QSlider;

/// Slider ("BSBHSlider" when wider than tall, else "BSBVSlider"; "BSBSlider" is read as
/// either). One value clamped into TNLT_minimum .. TNLT_maximum; the handle travels one step per
/// pixel of its length.
///
/// Threads: setValue may run on the performance thread (it clamps against the base's atomic
/// copies of the range and flags); everything else runs on the GUI thread.
class VornSlider : public VornWidget
{
    Q_OBJECT
public:
    explicit VornSlider(QWidget *parent = nullptr);
    ~VornSlider() override;

    /// Places the widget; the orientation and the step count follow the new size.
    void setWidgetGeometry(int x, int y, int width, int height) override;
    /// Any thread: clamps into the range, stores and flags. Sends nothing.
    void setValue(double value) override;
    /// True: the stored value clamped into the range (m_storeMinimum, m_storeMaximum hold
    /// TNLT_minimum and TNLT_maximum).
    bool hasPlainValues() const override;
    /// A controller value 0..127 mapped onto the range; stored (clamped) and sent (unclamped).
    void setMidiValue(int value) override;
    bool acceptsMidi() override;
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getCsladspaLine() override;
    QString getQml() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Places the handle at the stored value without sending it back.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

    /// The travel of the handle in steps (the length in pixels along the slider).
    int getSliderLength() const { return sliderLength; }
    /// The handle position that shows value (0 when the range is empty or not a number).
    int positionOf(double value) const;

protected:
    /// Keeps the atomic copies of the range current.
    void settingChanged(const QByteArray &name) override;

private slots:
    void sliderChanged(int position);
    void setInternalValue(double value);

private:
    bool isHorizontal() const { return width() > height(); }

    QSlider *m_slider;
    int sliderLength = 0;

    QDoubleSpinBox *minimumBox = nullptr;
    QDoubleSpinBox *maximumBox = nullptr;
};
