#pragma once

#include "widgets/vornwidget.h"

#include <atomic>

class QCheckBox;
class QDoubleSpinBox;
class QResizeEvent;

/// Check box ("BSBCheckBox"): checked it sends its pressed value on its channel, unchecked 0.
///
/// Threads: setValue may run on the performance thread (it stores the state and flags);
/// everything that touches the box runs on the GUI thread.
class VornCheckBox : public VornWidget
{
    Q_OBJECT
public:
    explicit VornCheckBox(QWidget *parent = nullptr);
    ~VornCheckBox() override;

    /// Any thread: a negative value becomes the pressed value and checks the box; 0 unchecks
    /// it; any other value checks it. The box follows at the next refresh, nothing is sent.
    void setValue(double value) override;
    /// A controller value: 0 unchecks, anything else checks; the state is sent every time.
    void setMidiValue(int value) override;
    bool acceptsMidi() override;
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getQml() override;
    QString getWidgetXmlText() override;
    /// The pressed value while checked, else 0. Any thread.
    double getValue() override;
    QString getWidgetType() override;
    /// Checks the box from the stored state without sending, mirrors it into TNLT_selected.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void stateChanged(int state);

private:
    void setIndicatorSize(int size);
    // Checks the inner box from the stored state, silently; mirrors it in TNLT_selected.
    void showValue();

    QCheckBox *m_checkBox;
    std::atomic<double> currentValue{0.0};
    QDoubleSpinBox *pressedValueBox = nullptr;
};
