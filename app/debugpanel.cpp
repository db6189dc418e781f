/*
 * Shows a dock from which a debugging session is run, paused, continued and stepped, and keeps the
 * breakpoint table. It drives nothing itself: button presses and table edits leave as signals, and
 * what the debugger finds comes back through setVariableList() and setInstrumentList(). The table
 * is the only store of breakpoints, read whole by getBreakpoints(), while additions, edits and
 * deletions are also announced one by one. An edit is announced as a removal followed by an
 * addition, which works because the Instr/Line item remembers its last announced text under
 * Qt::UserRole. Code that writes to the table therefore blocks its signals, or its own writes
 * would count as user edits.
 */
#include "app/debugpanel.h"

#include "app/newbreakpointdialog.h"

#include "base/iconnames.h"

#include "ui_debugpanel.h"

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QIcon>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// The breakpoint table's columns.
constexpr int debugEnabledColumn = 0;
constexpr int debugTypeColumn = 1;
constexpr int debugInstrLineColumn = 2;
constexpr int debugSkipColumn = 3;

QIcon debugPanelIcon(const QString &fileName)
{
    return QIcon(IconNames::themeIconPath(IconNames::programIconSet(), fileName));
}

} // namespace

DebugPanel::DebugPanel(QWidget *parent)
    : QDockWidget(parent)
    , m_ui(std::make_unique<Ui::DebugPanel>())
{
    m_ui->setupUi(this);
    // One icon holds both pictures: Qt draws the Off one while the button is unchecked (play) and
    // the On one while it is checked (stop), so no code has to swap them.
    QIcon runIcon;
    runIcon.addFile(
        IconNames::themeIconPath(IconNames::programIconSet(), QStringLiteral("media-play.png")),
        QSize(), QIcon::Normal, QIcon::Off);
    runIcon.addFile(
        IconNames::themeIconPath(IconNames::programIconSet(), QStringLiteral("media-stop.png")),
        QSize(), QIcon::Normal, QIcon::On);
    m_ui->runButton->setIcon(runIcon);
    m_ui->pauseButton->setIcon(debugPanelIcon(QStringLiteral("media-pause.png")));
    m_ui->continueButton->setIcon(debugPanelIcon(QStringLiteral("browse-next.png")));
    m_ui->nextButton->setIcon(debugPanelIcon(QStringLiteral("br_next.png")));
    m_ui->newBreakpointToolButton->setIcon(debugPanelIcon(QStringLiteral("edit-new.png")));
    m_ui->deleteBreakpointToolButton->setIcon(debugPanelIcon(QStringLiteral("edit-close.png")));

    // toggled() also fires when code changes the checked state, not just on a click; stopDebug()
    // has to block it for that reason.
    connect(m_ui->runButton, &QToolButton::toggled, this, &DebugPanel::runToggle);
    connect(m_ui->pauseButton, &QToolButton::released, this, &DebugPanel::pause);
    connect(m_ui->continueButton, &QToolButton::released, this, &DebugPanel::continueDebug);
    connect(m_ui->nextButton, &QToolButton::released, this, &DebugPanel::next);
    connect(m_ui->newBreakpointToolButton, &QToolButton::released, this,
            &DebugPanel::newBreakpoint);
    connect(m_ui->deleteBreakpointToolButton, &QToolButton::released, this,
            &DebugPanel::deleteBreakpoint);
    connect(m_ui->breakpointTableWidget, &QTableWidget::cellChanged, this,
            &DebugPanel::cellChanged);
    connect(m_ui->breakpointTableWidget, &QTableWidget::currentCellChanged, this,
            &DebugPanel::currentCellChanged);
    m_ui->breakpointTableWidget->setShowGrid(false);
}

DebugPanel::~DebugPanel() = default;

void DebugPanel::readLineText(const QString &text, int *instrument, int *line)
{
    // One reader for every place a line breakpoint is announced, withdrawn or listed, so a
    // breakpoint is always withdrawn as it was announced.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 1) {
        *instrument = parts.at(0).toInt();
        *line = parts.at(1).toInt();
    } else {
        *instrument = 0;
        *line = text.toInt();
    }
}

// The rows differ in length by type: an "instr" row gives {type, instrument, skip} with the
// instrument as a double, any other gives {type, instrument, line, skip}. A reader must look at
// the type first. The instrument comes before the line here, while addBreakpoint() and
// removeBreakpoint() pass the line first.
QList<QVariantList> DebugPanel::getBreakpoints()
{
    QList<QVariantList> breakpoints;
    QTableWidget *table = m_ui->breakpointTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        auto *enabled = qobject_cast<QCheckBox *>(table->cellWidget(row, debugEnabledColumn));
        QTableWidgetItem *typeItem = table->item(row, debugTypeColumn);
        QTableWidgetItem *textItem = table->item(row, debugInstrLineColumn);
        QTableWidgetItem *skipItem = table->item(row, debugSkipColumn);
        if (!enabled || !enabled->isChecked() || !typeItem || !textItem || !skipItem)
            continue;
        const QString type = typeItem->data(Qt::DisplayRole).toString();
        const QString text = textItem->data(Qt::DisplayRole).toString();
        const int skip = skipItem->data(Qt::DisplayRole).toString().toInt();
        if (type == QLatin1String("instr")) {
            breakpoints.append({type, text.toDouble(), skip});
        } else {
            int instrument = 0;
            int line = 0;
            readLineText(text, &instrument, &line);
            breakpoints.append({type, instrument, line, skip});
        }
    }
    return breakpoints;
}

void DebugPanel::setDebugFilename(const QString &fileName)
{
    m_ui->statusLabel->setText(tr("File: %1").arg(fileName));
}

// Replaces the table's rows with those that `keep` accepts. Values beyond the last column are
// dropped, and a short row leaves its remaining cells without an item. Enabling the table at the
// end undoes the disabling in run() and continueDebug(), so a greyed table means its values are
// from before the program went on.
template <typename Keep>
void DebugPanel::fillTable(QTableWidget *table, const QList<QVariantList> &rows, Keep keep)
{
    table->setRowCount(0);
    for (const QVariantList &values : rows) {
        if (!keep(values))
            continue;
        // Taken from the table and not from the position in `rows`, so that skipped rows leave no
        // gaps.
        const int row = table->rowCount();
        table->insertRow(row);
        for (int column = 0; column < values.size() && column < table->columnCount(); ++column)
            table->setItem(row, column, new QTableWidgetItem(values.at(column).toString()));
    }
    table->setEnabled(true);
}

void DebugPanel::setVariableList(QList<QVariantList> variableList)
{
    fillTable(m_ui->stackTableWidget, variableList, [](const QVariantList &) { return true; });
}

void DebugPanel::setInstrumentList(QList<QVariantList> instrumentList)
{
    // Drops rows whose first value is zero or no number: "1.5" stays, "0" and "" go. The empty
    // check comes first because first() must not be called on an empty list.
    fillTable(m_ui->instrumentTableWidget, instrumentList, [](const QVariantList &values) {
        return !values.isEmpty() && values.first().toString().toDouble() != 0;
    });
}

// Reached from the run button through runToggle(), or by a direct call while the button is still
// down. Either way stopSignal() is emitted once per call.
void DebugPanel::stopDebug()
{
    m_ui->statusLabel->setText(tr("Debugger stopped"));
    {
        // Raising the button from here must not stop a second time.
        const QSignalBlocker blocker(m_ui->runButton);
        m_ui->runButton->setChecked(false);
    }
    m_ui->stackTableWidget->setRowCount(0);
    m_ui->instrumentTableWidget->setRowCount(0);
    emit stopSignal();
}

void DebugPanel::runToggle(bool checked)
{
    if (checked)
        run();
    else
        stopDebug();
}

void DebugPanel::run()
{
    // The old values stay visible but greyed until fillTable() brings new ones.
    m_ui->stackTableWidget->setEnabled(false);
    m_ui->instrumentTableWidget->setEnabled(false);
    emit runSignal();
}

void DebugPanel::pause()
{
    emit pauseSignal();
}

void DebugPanel::continueDebug()
{
    m_ui->stackTableWidget->setEnabled(false);
    m_ui->instrumentTableWidget->setEnabled(false);
    emit continueSignal();
}

void DebugPanel::next()
{
    emit nextSignal();
}

void DebugPanel::newBreakpoint()
{
    NewBreakpointDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTableWidget *table = m_ui->breakpointTableWidget;
    {
        // Setting the skip item completes the row, so cellChanged() would otherwise take it for an
        // edit and withdraw and announce a breakpoint not yet announced. The block ends before the
        // signals below, which go out once the row is in place.
        const QSignalBlocker blocker(table);
        const int row = table->rowCount();
        table->insertRow(row);
        auto *enabled = new QCheckBox;
        enabled->setChecked(true);
        // The user cannot clear the box, so a row made here counts in getBreakpoints() until it is
        // deleted.
        enabled->setEnabled(false);
        table->setCellWidget(row, debugEnabledColumn, enabled);
        auto *typeItem = new QTableWidgetItem(dialog.type());
        // Without the editable flag the type is fixed for the row's life. cellChanged() relies on
        // this: it remembers the old text but no old type, and withdraws by the current one.
        typeItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table->setItem(row, debugTypeColumn, typeItem);
        // The remembered text is what the breakpoint was announced as.
        auto *textItem = new QTableWidgetItem(dialog.cellText());
        textItem->setData(Qt::UserRole, dialog.cellText());
        table->setItem(row, debugInstrLineColumn, textItem);
        auto *skipItem = new QTableWidgetItem(QString::number(dialog.skip()));
        skipItem->setData(Qt::UserRole, QString::number(dialog.skip()));
        table->setItem(row, debugSkipColumn, skipItem);
    }
    if (dialog.type() == QLatin1String("instr"))
        emit addInstrumentBreakpoint(dialog.instrument(), dialog.skip());
    else
        emit addBreakpoint(dialog.line(), static_cast<int>(dialog.instrument()), dialog.skip());
}

// Only emits the removal; the table is left to the caller. The text must be the one last
// announced, since the receiver is told nothing else to find the breakpoint by.
void DebugPanel::withdraw(const QString &type, const QString &text)
{
    if (type == QLatin1String("instr")) {
        emit removeInstrumentBreakpoint(text.toDouble());
    } else {
        int instrument = 0;
        int line = 0;
        readLineText(text, &instrument, &line);
        emit removeBreakpoint(line, instrument);
    }
}

void DebugPanel::deleteBreakpoint()
{
    QTableWidget *table = m_ui->breakpointTableWidget;
    const int row = table->currentRow();
    if (row < 0)
        return;
    const QTableWidgetItem *typeItem = table->item(row, debugTypeColumn);
    const QTableWidgetItem *textItem = table->item(row, debugInstrLineColumn);
    // Must come before removeRow(), which deletes the items read here. The shown text serves, as
    // cellChanged() has already announced any edit of it.
    if (typeItem && textItem)
        withdraw(typeItem->text(), textItem->text());
    table->removeRow(row);
}

void DebugPanel::cellChanged(int row, int column)
{
    if (column != debugInstrLineColumn && column != debugSkipColumn)
        return;
    QTableWidget *table = m_ui->breakpointTableWidget;
    QTableWidgetItem *typeItem = table->item(row, debugTypeColumn);
    QTableWidgetItem *textItem = table->item(row, debugInstrLineColumn);
    QTableWidgetItem *skipItem = table->item(row, debugSkipColumn);
    if (!typeItem || !textItem || !skipItem)
        return;
    const QString type = typeItem->text();
    if (type != QLatin1String("instr") && type != QLatin1String("line")) {
        qDebug() << "Other breakpoint types not supported.";
        return;
    }
    // A skip edit leaves the breakpoint where it is: it is withdrawn by its current text.
    const QString announced =
        column == debugInstrLineColumn ? textItem->data(Qt::UserRole).toString() : textItem->text();
    withdraw(type, announced);
    const QString text = textItem->text();
    const int skip = skipItem->text().toInt();
    if (type == QLatin1String("instr")) {
        emit addInstrumentBreakpoint(text.toDouble(), skip);
    } else {
        int instrument = 0;
        int line = 0;
        readLineText(text, &instrument, &line);
        emit addBreakpoint(line, instrument, skip);
    }
    // Storing under any role fires cellChanged() again when the value differs, so without the
    // block this edit would be withdrawn and announced a second time.
    const QSignalBlocker blocker(table);
    textItem->setData(Qt::UserRole, text);
}

void DebugPanel::currentCellChanged(int currentRow, int currentColumn, int previousRow,
                                    int previousColumn)
{
    Q_UNUSED(previousRow)
    Q_UNUSED(previousColumn)
    if (currentColumn != debugInstrLineColumn && currentColumn != debugSkipColumn)
        return;
    // Null for a cell that was never given an item.
    QTableWidgetItem *item = m_ui->breakpointTableWidget->item(currentRow, currentColumn);
    if (!item)
        return;
    // Without the block, merely selecting a cell could pass for an edit, as the remembered text is
    // written through the same item data.
    const QSignalBlocker blocker(m_ui->breakpointTableWidget);
    item->setData(Qt::UserRole, item->text());
}

void DebugPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDockWidget::changeEvent(event);
}
