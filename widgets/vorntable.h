#pragma once

#include "widgets/vornwidget.h"

#include <QColor>
#include <QMutex>

#include <atomic>
#include <memory>

class DisplaySource;
class QCheckBox;
class QDoubleSpinBox;
class SelectColorButton;
class VornTableWidget;

/// Table plot: shows one function table of the running performance. Its value is the table
/// number; "@set <n>" and "@update" on its string channel choose and re-read the table. A
/// number or command that arrives off the GUI thread only stores the number and raises the
/// value-changed flag: the table is read and painted at the panel's next refresh.
class VornTable : public VornWidget
{
    Q_OBJECT
public:
    explicit VornTable(QWidget *parent = nullptr);
    ~VornTable() override;

    /// Any thread: 0 shows the current table again, a negative value asks for a re-read, a
    /// positive one chooses the table.
    void setValue(double value) override;
    /// Any thread: "@set <n>" or "@update".
    void setValue(QString message) override;
    QString getWidgetLine() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Reads and paints the table when a run performs, else shows "Stopped".
    void refreshWidget() override;
    void applyInternalProperties() override;
    void setCsoundUserData(CsoundUserData *userData) override;
    void createPropertiesDialog() override;
    void applyProperties() override;
    virtual void setColor(QColor color);

    /// Chooses table n (n < 1 refused); on the GUI thread the table is read at once.
    void setTableNumber(int n);
    int tableNumber() const { return m_tableNumber.load(); }
    /// The engine's view of its runs; owned. Its end of performance resets the plot.
    void setDisplaySource(std::unique_ptr<DisplaySource> source);
    VornTableWidget *plot() const { return m_plot; }

public slots:
    /// The engine's performance ended: no table, not running.
    void onStop();

private:
    VornTableWidget *m_plot = nullptr;
    std::atomic<int> m_tableNumber{0};
    QMutex m_tableLock;
    std::unique_ptr<DisplaySource> m_source;

    SelectColorButton *m_colorButton = nullptr;
    QCheckBox *m_fixedRangeBox = nullptr;
    QDoubleSpinBox *m_rangeBox = nullptr;
    QCheckBox *m_gridBox = nullptr;
};
