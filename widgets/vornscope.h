#pragma once

#include "widgets/vornwidget.h"

#include <memory>

class DataDisplay;
class LissajouData;
class PoincareData;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QLabel;
class QResizeEvent;
class ScopeData;
class ScopeSource;
class ScopeWidget;
struct ScopeParams;

/// Scope ("BSBScope"): the running output audio of the document's engine as an oscilloscope
/// trace, a Lissajous figure or a Poincaré map (TNLT_type "scope", "lissajou", "poincare"),
/// read from the run record's ring buffer. Its value is the channel selection: negative for
/// all, 0 for none, n for output channel n. It sends nothing to Csound. A left press on the
/// picture freezes it until the button is released.
///
/// Threads: setValue may run on the performance thread (it only stores and flags; the
/// caption follows at the panel's next refresh). Everything else runs on the GUI thread.
class VornScope : public VornWidget
{
    Q_OBJECT
public:
    explicit VornScope(QWidget *parent = nullptr);
    ~VornScope() override;

    /// Stores the engine's run record. GUI thread.
    void setUd(CsoundUserData *ud);
    /// The runs the traces read (their ring, channel count and state); null draws nothing.
    /// The engine gives it when it registers the scope. GUI thread.
    void setScopeSource(std::unique_ptr<ScopeSource> source);
    /// Any thread: stores the channel selection and raises the flag; the caption follows at
    /// the panel's next refresh.
    void setValue(double value) override;
    QString getWidgetLine() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Brings the caption up to date with the stored selection and lowers the flags.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

    /// Shows the trace named by type ("scope", "lissajou", "poincare"); another text keeps
    /// the current one.
    void setType(QString type);
    /// The caption "Scope ch:" with the channel, "all" or "None". GUI thread.
    void updateLabel();

    /// The record the traces share (tests reach the ring and the running test through it).
    ScopeParams *scopeParams() const { return params; }
    DataDisplay *currentDataDisplay() const { return currentDisplay; }
    ScopeData *oscilloscope() const { return scopeData; }
    LissajouData *lissajous() const { return lissajouData; }
    PoincareData *poincare() const { return poincareData; }
    ScopeWidget *view() const { return m_view; }
    QLabel *caption() const { return label; }

public slots:
    /// Redraws the shown trace from the ring. The panel's refresh tick, under layoutMutex.
    void updateData();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The selection as a channel number (NaN gives 0).
    int channel() const;

    QGraphicsScene *m_scene;
    ScopeWidget *m_view;
    QLabel *label;
    ScopeParams *params;
    ScopeData *scopeData;
    LissajouData *lissajouData;
    PoincareData *poincareData;
    DataDisplay *currentDisplay;

    QComboBox *typeComboBox = nullptr;
    QComboBox *channelBox = nullptr;
    QComboBox *triggerComboBox = nullptr;
    QDoubleSpinBox *zoomxBox = nullptr;
    QDoubleSpinBox *zoomyBox = nullptr;
};
