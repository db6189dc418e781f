#pragma once

#include "widgets/curve.h"
#include "widgets/displaysource.h"
#include "widgets/vornwidget.h"

#include <QGraphicsView>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <mutex>

class DisplaySource;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsLineItem;
class QGraphicsPolygonItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QGraphicsTextItem;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;

/// The stack of a graph's pages.
class StackedLayoutWidget : public QStackedWidget
{
    Q_OBJECT
public:
    using QStackedWidget::QStackedWidget;
};

/// The view of a spectrum page: tells the graph when the mouse is released.
class SpectralView : public QGraphicsView
{
    Q_OBJECT
public:
    using QGraphicsView::QGraphicsView;
signals:
    void mouseReleased();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

/// The name of a fractional MIDI note number: octave, letter, accidental and cents ("4A",
/// "4Bb+25", "5C-10"). Any thread.
QString mton(double note);
/// (x, y) to the nearest multiple of the grid, halves away from zero.
QPoint quantizePoint(int x, int y, int gridX, int gridY);

/// Graph widget: one page per engine display (function table, signal or spectrum), one shown
/// at a time. Its value is the shown page (a negative value -n names the page of table n),
/// its second value the shown table's number. Text on its channel is read as commands
/// ("@set", "@find", "@freeze", "@showPeak", "@getPeak"). GUI thread, except setValue and
/// setValue(QString), which may run on the performance thread: a command that arrives there
/// waits for the GUI thread and runs there in arrival order.
class VornGraph : public VornWidget
{
    Q_OBJECT
public:
    explicit VornGraph(QWidget *parent = nullptr);
    ~VornGraph() override;

    // Pages (the panel's display hand-over, under its layoutMutex).
    /// Builds a page for a new curve (when its kind is enabled).
    void addCurve(Curve *curve);
    /// Redraws the curve's page when it is the shown page.
    void setCurveData(Curve *curve);
    /// Removes every page; the curves stay the panel's.
    void clearCurves();
    /// Runs the text commands that arrived on other threads, in their order.
    void runQueuedCommands();

    /// Shows page index; -1: the last page; -2: the page named by the value.
    void changeCurve(int index);
    int getIndexForTableNum(int table);
    int getTableNumForIndex(int index);
    int findCurve(CurveType type, QStringView text);
    void freezeSpectrum(bool on);
    void showScrollbars(bool show);
    void showTableInfo(bool show);
    QGraphicsView *getView(int index);
    void setInternalValue(double value);
    int getCurveIndex(Curve *curve);
    /// The running engine's sample rate, else fallback.
    double getSr(double fallback);
    /// Index of the strongest point of the band (Hz) of a spectrum curve.
    unsigned long spectrumGetPeak(Curve *curve, double freq, double bandwidth);
    void drawGraph(Curve *curve, int index);
    void scaleGraph(int index);

    /// The engine's view of its runs (sample rate, reference pitch, channels); owned.
    void setDisplaySource(std::unique_ptr<DisplaySource> source);
    DisplaySource *displaySource() const { return m_source.get(); }

    // VornWidget
    void setWidgetGeometry(int x, int y, int width, int height) override;
    void setValue(double value) override;
    void setValue(QString command) override;
    QString getWidgetLine() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

    /// The engine's run record, written by CsoundEngine::registerGraph.
    CsoundUserData *engineUserData = nullptr;

    // State read by tests and the drawing (GUI thread).
    bool peakShown() const { return m_peakShown; }
    double peakFrequency() const { return m_peakFrequency; }
    double peakBandwidth() const { return m_peakBandwidth; }
    bool spectrumFrozen() const { return m_spectrumFrozen; }
    QString peakChannelName() const { return m_peakChannelName; }
    QString peakText(int index) const;
    int pageCount() const { return m_curves.size(); }
    QComboBox *selector() const { return m_pageSelector; }
    QLabel *tableInfoLabel() const { return m_tableInfoLabel; }
    QList<QGraphicsLineItem *> gridLinesOf(int index) const { return m_gridLines.value(index); }
    QList<QGraphicsTextItem *> dbLabelsOf(int index) const { return m_dbLabels.value(index); }
    QGraphicsPolygonItem *outlineOf(int index) const { return m_curvePolygons.value(index); }

signals:
    void requestUpdateCurve(Curve *curve);

public slots:
    void indexChanged(int index);
    void mouseReleased();

protected:
    /// A page's view resized: its curve fitted to the new size.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void runCommand(const QString &command);
    void drawFtablePath(Curve *curve, int index);
    /// The table page's label: its points, maximum and minimum.
    void writeTableInfo(Curve *curve);
    void drawSignalPath(Curve *curve, int index);
    void drawSpectrum(Curve *curve, int index);
    void drawFtable(Curve *curve, int index);
    void drawSpectrumPath(Curve *curve, int index);
    void drawSignal(Curve *curve, int index);
    double spectrumValue(Curve *curve, int i) const;
    double level(double value, double zeroDbfs) const;
    DisplaySource::RunValues runValues();
    void writePeak(double value);
    void toggleFlag(const char *property);

    StackedLayoutWidget *m_stack = nullptr;
    QLabel *m_tableInfoLabel = nullptr;
    QComboBox *m_pageSelector = nullptr;

    QList<Curve *> m_curves;
    QList<int> m_pageKinds;
    QList<QGraphicsPolygonItem *> m_curvePolygons;
    QList<QList<QGraphicsLineItem *>> m_gridLines;
    QList<QList<QGraphicsTextItem *>> m_dbLabels;
    QList<QList<QGraphicsTextItem *>> m_freqLabels;
    QList<QGraphicsTextItem *> m_peakLabels;
    QList<QGraphicsRectItem *> m_peakMarkers;
    QList<QList<QGraphicsLineItem *>> m_tableLines;

    bool m_gridShown = true;
    bool m_tableInfoShown = true;
    bool m_scrollbarsShown = true;
    int m_dbDivisions = 6;
    bool m_peakShown = false;
    double m_peakFrequency = 1000.0;
    double m_peakBandwidth = 0.25;
    bool m_mouseHeld = false;
    double m_mouseFrequency = 0.0;
    bool m_spectrumFrozen = false;
    QList<double> m_frozenSpectrum;
    double m_smoothedPeakFrequency = 0.0;
    QPointF m_peakLabelPos;
    double m_spectrumHeight = 100.0;
    QString m_peakChannelName;
    QByteArray m_peakChannelKey;
    quint64 m_peakRun = 0; // the run that asked for the peak channel; 0: none
    QMutex m_curveMutex;

    std::unique_ptr<DisplaySource> m_source;

    // Commands that arrived off the GUI thread, waiting for it.
    std::mutex m_commandMutex;
    QStringList m_queuedCommands;
    std::atomic<bool> m_commandsQueued{false};

    // Controls of the open properties dialog.
    QLineEdit *m_channel2Edit = nullptr;
    QDoubleSpinBox *m_zoomXBox = nullptr;
    QDoubleSpinBox *m_zoomYBox = nullptr;
    QCheckBox *m_tablesBox = nullptr;
    QCheckBox *m_displaysBox = nullptr;
    QCheckBox *m_selectorBox = nullptr;
    QCheckBox *m_gridBox = nullptr;
    QCheckBox *m_tableInfoBox = nullptr;
    QCheckBox *m_scrollbarsBox = nullptr;
};
