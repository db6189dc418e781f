#pragma once

#include <QDockWidget>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QTableWidget;

namespace Ui {
class DebugPanel;
}

/// The "Csound Debugger" dock: run controls, the breakpoints the user adds, edits and deletes
/// (each change announced at once), and the stack and active instruments of a stopped
/// performance, filled through the public slots. Keeps no state outside its tables. GUI
/// thread only.
class DebugPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit DebugPanel(QWidget *parent = nullptr);
    ~DebugPanel() override;

    /// One record per enabled breakpoint row, top to bottom: {"instr", instrument (double),
    /// skip (int)} or {"line", instrument (int), line (int), skip (int)}.
    QList<QVariantList> getBreakpoints();
    /// The status line shows "File: <fileName>".
    void setDebugFilename(const QString &fileName);
    /// Instrument and line of a line breakpoint's text: "a:b" is instrument a, line b; "b"
    /// alone is line b of instrument 0; text that is no number reads as 0.
    static void readLineText(const QString &text, int *instrument, int *line);

public slots:
    /// The stopped instrument's variables, one row each (the table is enabled again).
    void setVariableList(QList<QVariantList> variableList);
    /// The active instruments; rows whose first value reads as 0 are left out.
    void setInstrumentList(QList<QVariantList> instrumentList);
    /// Back to stopped: status text, Run raised, stack and instruments emptied; emits
    /// stopSignal.
    void stopDebug();

signals:
    void runSignal();
    void pauseSignal();
    void continueSignal();
    void nextSignal();
    void stopSignal();
    void addInstrumentBreakpoint(double instr, int skip);
    void removeInstrumentBreakpoint(double instr);
    void addBreakpoint(int line, int instr, int skip);
    void removeBreakpoint(int line, int instr);

private slots:
    void runToggle(bool checked);
    void run();
    void pause();
    void continueDebug();
    void next();
    void newBreakpoint();
    void deleteBreakpoint();
    void cellChanged(int row, int column);
    void currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);

private:
    void changeEvent(QEvent *event) override;
    /// Fills `table` anew from the rows `keep` accepts and enables it.
    template <typename Keep>
    static void fillTable(QTableWidget *table, const QList<QVariantList> &rows, Keep keep);
    /// Withdraws the breakpoint of type `type` that the Instr/Line text `text` names.
    void withdraw(const QString &type, const QString &text);

    std::unique_ptr<Ui::DebugPanel> m_ui;
};
