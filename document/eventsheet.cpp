#include "eventsheet.h"

#include "document/documentlogging.h"
#include "document/sheetscriptrun.h"
#include "onevaluedialog.h"
#include "threevaluedialog.h"
#include "undokeys.h"

#include "base/userprompt.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QModelIndex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

/// The width of a column the sheet adds, in pixels.
constexpr int newColumnWidth = 50;

bool isBlank(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QLatin1Char('\t');
}

QString cellText(const QTableWidgetItem *cell)
{
    return cell ? cell->data(Qt::DisplayRole).toString() : QString();
}

QString cellSeparator(const QTableWidgetItem *cell)
{
    return cell ? cell->data(Qt::UserRole).toString() : QString();
}

// The distinct rows and columns of the indexes, each in the order of first appearance. The
// sets keep a whole-sheet selection linear.
void distinctRowsAndColumns(const QModelIndexList &indexes, QList<int> *rows, QList<int> *columns)
{
    QSet<int> seenRows;
    QSet<int> seenColumns;
    for (const QModelIndex &index : indexes) {
        if (!seenRows.contains(index.row())) {
            seenRows.insert(index.row());
            rows->append(index.row());
        }
        if (!seenColumns.contains(index.column())) {
            seenColumns.insert(index.column());
            columns->append(index.column());
        }
    }
}

// The seed of the generators of randomize and shuffle: the same selection gives the same
// numbers every time.
constexpr quint32 transformSeed = 4660;

// A cell of the data module: a bare Python number when the trimmed text is a finite decimal,
// else a quoted Python string. Integers lose their leading zeros, which Python rejects.
QString pythonLiteral(const QString &text)
{
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    static const QRegularExpression integer(QStringLiteral("^([+-]?)0*([0-9]+)$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (ok && std::isfinite(value) && decimal.match(trimmed).hasMatch()) {
        const QRegularExpressionMatch whole = integer.match(trimmed);
        if (!whole.hasMatch())
            return trimmed;
        return whole.captured(1) + whole.captured(2); // "007" is 7, "000" is 0
    }
    QString quoted = QStringLiteral("'");
    for (const QChar ch : text) {
        const ushort code = ch.unicode();
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('\''))
            quoted += QLatin1Char('\\') + QString(ch);
        else if (ch == QLatin1Char('\n'))
            quoted += QStringLiteral("\\n");
        else if (ch == QLatin1Char('\r'))
            quoted += QStringLiteral("\\r");
        else if (ch == QLatin1Char('\t'))
            quoted += QStringLiteral("\\t");
        else if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            quoted += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            quoted += ch;
    }
    return quoted + QLatin1Char('\'');
}

} // namespace

// Paints the loop's rows, columns 0 to 3, in the loop colour, empty cells included. The tint
// is presentation only: no cell is made or changed for it.
class LoopTintDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setLoop(int start, int end, bool active)
    {
        m_start = start;
        m_end = end;
        m_active = active;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() <= 3 && index.row() >= m_start && index.row() <= m_end)
            option->backgroundBrush =
                QBrush(m_active ? QColor(Qt::green) : QColor(200, 255, 200), Qt::SolidPattern);
    }

private:
    int m_start = -1;
    int m_end = -1;
    bool m_active = false;
};

EventSheet::EventSheet(QWidget *parent)
    : QTableWidget(10, 6, parent)
    , m_scriptRun(new SheetScriptRun(this))
{
    connect(m_scriptRun, &SheetScriptRun::finished, this, &EventSheet::completeScript);
    columnNames << tr("Event") << QStringLiteral("p1 (instr)") << QStringLiteral("p2 (start)")
                << QStringLiteral("p3 (dur)") << QStringLiteral("p4") << QStringLiteral("p5");
    applyColumnNames();
    // Columns added later are 50 pixels wide as they are made: resizing each one after the
    // other moves the start of every column after it.
    horizontalHeader()->setDefaultSectionSize(newColumnWidth);
    const int widths[] = {50, 70, 70, 70, 50, 50};
    for (int column = 0; column < 6; ++column)
        setColumnWidth(column, widths[column]);

    createActions();
    connect(this, &QTableWidget::itemSelectionChanged, this, &EventSheet::newSelection);
    connect(this, &QTableWidget::cellChanged, this, &EventSheet::cellChangedSlot);

    loopTint = new LoopTintDelegate(this);
    setItemDelegate(loopTint);

    // Single-shot: every loop pass arms it again.
    loopTimer.setSingleShot(true);
    connect(&loopTimer, &QTimer::timeout, this, &EventSheet::sendEvents);

    builtinScripts << QStringLiteral(":/python/sort_by_start.py")
                   << QStringLiteral(":/python/produce_score.py")
                   << QStringLiteral(":/python/fill_text.py");
    convertScripts << QStringLiteral(":/python/Conversion/cps2mid.py")
                   << QStringLiteral(":/python/Conversion/mid2cps.py")
                   << QStringLiteral(":/python/Conversion/cps2pch.py")
                   << QStringLiteral(":/python/Conversion/pch2cps.py");
    testScripts << QStringLiteral(":/python/Tests/python_test.py")
                << QStringLiteral(":/python/Tests/tk_test.py");
}

void EventSheet::createActions()
{
    auto makeAction = [this](const QString &text, const QString &statusTip,
                             const QString &iconText) {
        auto *action = new QAction(text, this);
        if (!statusTip.isEmpty())
            action->setStatusTip(statusTip);
        if (!iconText.isEmpty())
            action->setIconText(iconText);
        return action;
    };

    sendEventsAct = makeAction(tr("&Send Events"), tr("Send Events to Csound"), tr("Send Events"));
    sendEventsAct->setShortcut(QKeySequence(QKeySequence::InsertLineSeparator));
    sendEventsOffsetAct =
        makeAction(tr("&Send Events without offset"), tr("Send Events to Csound without offset"),
                   tr("Send Events no offset"));
    loopEventsAct =
        makeAction(tr("&Loop Selection"), tr("Mark loop to current selection and start looping"),
                   tr("Loop Events"));
    loopActiveAct = makeAction(tr("Loop Active"), tr("Activate Loop"), QString());
    loopActiveAct->setCheckable(true);
    loopActiveAct->setChecked(false);
    markLoopAct =
        makeAction(tr("Mark Loop"), tr("Set Loop to selection, without starting loop"), QString());
    stopAllEventsAct = makeAction(tr("&Stop Events"), tr("Stop all running and pending events"),
                                  tr("Stop Events"));
    subtractAct =
        makeAction(tr("&Subtract"), tr("Subtract a value from the selected cells"), tr("Subtract"));
    addAct = makeAction(tr("&Add"), tr("Add a value to the selected cells"), tr("Add"));
    multiplyAct =
        makeAction(tr("&Multiply"), tr("Multiply the selected cells by a value"), tr("Multiply"));
    divideAct = makeAction(tr("&Divide"), tr("Divide the selected cells by a value"), tr("Divide"));
    randomizeAct =
        makeAction(tr("&Randomize"), tr("Randomize the selected cells"), tr("Randomize"));
    reverseAct =
        makeAction(tr("&Reverse"), tr("Reverse the selected cells by column"), tr("Reverse"));
    shuffleAct = makeAction(tr("&Shuffle"), tr("Shuffle the selected cells"), tr("Shuffle"));
    rotateAct = makeAction(tr("&Rotate"), tr("Rotate the selected cells"), tr("Rotate"));
    fillAct = makeAction(tr("&Fill Cells"), tr("Fill selected cells"), tr("Fill"));
    stopScriptAct = makeAction(tr("Stop running script"), QString(), QString());
    insertColumnHereAct = makeAction(
        tr("&Insert Column"), tr("Insert a column at the current position"), tr("Insert Column"));
    insertRowHereAct =
        makeAction(tr("Insert Row"), tr("Insert a row at the current position"), tr("Insert Row"));
    appendColumnAct =
        makeAction(tr("Append Column"), tr("Append a column to the sheet"), tr("Append Column"));
    appendRowAct = makeAction(tr("&Append Row"), tr("Append a row to the sheet"), tr("Append Row"));
    appendColumnsAct = makeAction(tr("Append Columns..."), tr("Append columns to the sheet"),
                                  tr("Append Columns..."));
    appendRowsAct =
        makeAction(tr("Append Rows..."), tr("Append rows to the sheet"), tr("Append Rows..."));
    deleteColumnAct =
        makeAction(tr("Delete Last Column"), tr("Delete Last Column"), tr("Delete Last Column"));
    deleteRowsAct = makeAction(tr("Delete Selected Rows"), tr("Delete Rows"), tr("Delete Rows"));
    getColumnNamesAct = makeAction(tr("Get Column Names From Score"), QString(), QString());

    // "Send Events" itself always sends the selection, also while a loop runs.
    connect(sendEventsAct, &QAction::triggered, this, [this] { sendRows(false); });
    connect(sendEventsOffsetAct, &QAction::triggered, this, &EventSheet::sendEventsOffset);
    connect(loopEventsAct, &QAction::triggered, this, &EventSheet::loopEvents);
    connect(loopActiveAct, &QAction::toggled, this, &EventSheet::setLoopActive);
    connect(markLoopAct, &QAction::triggered, this, &EventSheet::setLoopRange);
    connect(stopAllEventsAct, &QAction::triggered, this, &EventSheet::stopAllEvents);
    connect(subtractAct, &QAction::triggered, this, &EventSheet::subtract);
    connect(addAct, &QAction::triggered, this, qOverload<>(&EventSheet::add));
    connect(multiplyAct, &QAction::triggered, this, qOverload<>(&EventSheet::multiply));
    connect(divideAct, &QAction::triggered, this, qOverload<>(&EventSheet::divide));
    connect(randomizeAct, &QAction::triggered, this, qOverload<>(&EventSheet::randomize));
    connect(reverseAct, &QAction::triggered, this, &EventSheet::reverse);
    connect(shuffleAct, &QAction::triggered, this, qOverload<>(&EventSheet::shuffle));
    connect(rotateAct, &QAction::triggered, this, qOverload<>(&EventSheet::rotate));
    connect(fillAct, &QAction::triggered, this, qOverload<>(&EventSheet::fill));
    connect(stopScriptAct, &QAction::triggered, this, &EventSheet::stopScript);
    connect(insertColumnHereAct, &QAction::triggered, this, &EventSheet::insertColumnHere);
    connect(insertRowHereAct, &QAction::triggered, this, &EventSheet::insertRowHere);
    connect(appendColumnAct, &QAction::triggered, this, &EventSheet::appendColumn);
    connect(appendRowAct, &QAction::triggered, this, &EventSheet::appendRow);
    connect(appendColumnsAct, &QAction::triggered, this, &EventSheet::appendColumns);
    connect(appendRowsAct, &QAction::triggered, this, &EventSheet::appendRows);
    connect(deleteColumnAct, &QAction::triggered, this, &EventSheet::deleteColumn);
    connect(deleteRowsAct, &QAction::triggered, this, &EventSheet::deleteRows);
    connect(getColumnNamesAct, &QAction::triggered, this, &EventSheet::getColumnNamesFromScore);
}

QString EventSheet::getLine(int row, bool toSeconds, bool recordInstruments, bool resolveCarry,
                            double p2Offset)
{
    QString line;
    bool isEvent = false;
    bool inComment = false;
    const int columns = columnCount();
    // Whether text follows a cell is asked of every cell of a comment: looked up once.
    const int lastText = lastTextColumn(row);
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem *cell = item(row, c);
        if (!cell)
            continue; // an absent cell writes nothing, not even a blank
        const QString ownText = cellText(cell);
        if (c == 0)
            isEvent = ownText == QLatin1String("i");
        if (c == 1 && isEvent && recordInstruments) {
            bool ok = false;
            const double instrument = ownText.toDouble(&ok);
            if (ok && !activeInstruments.contains(instrument))
                activeInstruments.append(instrument);
        }

        QString text = ownText;
        QString separator = cellSeparator(cell);
        if (resolveCarry && ownText == QLatin1String(".")) {
            for (int r = row; r >= 0; --r) {
                const QTableWidgetItem *source = item(r, c);
                if (!source) {
                    text.clear();
                    separator.clear();
                    break;
                }
                text = cellText(source);
                separator = cellSeparator(source);
                if (text != QLatin1String("."))
                    break;
            }
        }

        if (isEvent && toSeconds && (c == 2 || c == 3)) {
            bool ok = false;
            double value = text.toDouble(&ok);
            if (ok) {
                if (c == 2)
                    value += p2Offset;
                line += QString::number((60.0 / tempo) * value, 'f', 8);
            } else {
                line += text; // "+", "<" and other score symbols stay as written
            }
        } else if (inComment) {
            // A comment split at its inner ";" gets a ";" back before each continuation,
            // unless nothing but empty cells follow.
            if (!text.isEmpty() || c < lastText)
                line += QLatin1Char(';') + text;
        } else {
            line += text;
            if (text.startsWith(QLatin1Char(';')))
                inComment = true;
        }
        if (!separator.isEmpty())
            line += separator;
        else if (!inComment || c >= lastText)
            line += QLatin1Char(' ');
        // else: the next part of a split comment follows directly, as it stood in the line; a
        // blank here would add one more blank before that ";" on every load and save.
    }
    return line;
}

int EventSheet::lastTextColumn(int row) const
{
    for (int column = columnCount() - 1; column >= 0; --column) {
        if (!cellText(item(row, column)).isEmpty())
            return column;
    }
    return -1;
}

QString EventSheet::plainLine(int row)
{
    const QString line = getLine(row, false, false, false, 0.0);
    // A row as it was read is written back as it stood in the score ("f1" stays "f1", no
    // blank is added); any change of its cells makes the row written from its cells.
    const QTableWidgetItem *first = item(row, 0);
    if (first && first->data(SourceFormRole).toString() == line
        && first->data(SourceLineRole).isValid())
        return first->data(SourceLineRole).toString();
    return line;
}

QString EventSheet::getScoreText()
{
    return plainText(true);
}

QString EventSheet::getPlainText(bool toSeconds)
{
    return plainText(false, toSeconds);
}

QString EventSheet::plainText(bool asRead, bool toSeconds)
{
    // Rows without any cell at the end are left out: the empty rows of a sheet (ten at
    // construction, or what is left over from a longer score) must not add lines to the score.
    int lastRow = rowCount() - 1;
    for (; lastRow >= 0; --lastRow) {
        bool hasCell = false;
        for (int column = 0; column < columnCount() && !hasCell; ++column)
            hasCell = item(lastRow, column) != nullptr;
        if (hasCell)
            break;
    }
    QStringList lines;
    lines.reserve(lastRow + 1);
    for (int row = 0; row <= lastRow; ++row)
        lines << (asRead ? plainLine(row) : getLine(row, toSeconds, false, false, 0.0));
    return lines.join(QLatin1Char('\n'));
}

QString EventSheet::getSelection(bool cut)
{
    QList<int> rows;
    QList<int> columns;
    distinctRowsAndColumns(selectedIndexes(), &rows, &columns);
    QStringList lines;
    for (int row : std::as_const(rows)) {
        QString line;
        for (int column : std::as_const(columns)) {
            const QTableWidgetItem *cell = item(row, column);
            if (!cell)
                continue;
            const QString separator = cellSeparator(cell);
            line += cellText(cell) + (separator.isEmpty() ? QStringLiteral(" ") : separator);
            if (cut)
                delete takeItem(row, column);
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QList<EventSheet::Field> EventSheet::parseLine(const QString &line)
{
    QList<Field> fields;
    QString field;
    QString separator;
    bool inField = true;
    bool inQuotes = false;
    bool inBrackets = false;
    int start = 0;
    // A comment line is one field, however many ";" it holds: written back as it stands.
    if (line.startsWith(QLatin1Char(';')))
        return {{line, QString()}};
    if (line.startsWith(QLatin1Char('i')) || line.startsWith(QLatin1Char('f'))) {
        // "i1 0 1" is read as i, 1, 0, 1: the statement letter is a field of its own.
        field = line.left(1);
        inField = false;
        start = 1;
    }
    for (int position = start; position < line.size(); ++position) {
        const QChar ch = line.at(position);
        if (ch == QLatin1Char(';') && !inQuotes) {
            // The comment ends parsing. Inside quotes a ";" belongs to the string, as Csound
            // reads it: splitting there would write the string back with a blank added.
            fields.append({field, separator});
            const QStringList parts = line.mid(position + 1).split(QLatin1Char(';'));
            for (int part = 0; part < parts.size(); ++part)
                fields.append(
                    {part == 0 ? QLatin1Char(';') + parts.at(part) : parts.at(part), QString()});
            return fields;
        }
        if (inField || inQuotes || inBrackets) {
            if (ch == QLatin1Char('"'))
                inQuotes = !inQuotes;
            else if (ch == QLatin1Char('['))
                inBrackets = true;
            else if (ch == QLatin1Char(']'))
                inBrackets = false;
            if (isBlank(ch) && !inQuotes && !inBrackets) {
                separator = ch;
                inField = false;
            } else {
                field += ch;
            }
        } else {
            if (ch == QLatin1Char('"'))
                inQuotes = true;
            else if (ch == QLatin1Char('['))
                inBrackets = true;
            if (isBlank(ch)) {
                separator += ch;
            } else {
                fields.append({field, separator});
                field = ch;
                separator.clear();
                inField = true;
            }
        }
    }
    fields.append({field, separator});
    return fields;
}

void EventSheet::setFromText(const QString &text, int rowOffset, int columnOffset, int numRows,
                             int numColumns, bool noHistory)
{
    rowOffset = std::max(0, rowOffset);
    columnOffset = std::max(0, columnOffset);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int rowsToWrite = numRows > 0 ? numRows : int(lines.size());
    // Every line is read first: the columns they need are added at once, before the rows grow
    // (a column added to a long sheet moves every cell after it).
    QList<QList<Field>> rowFields;
    rowFields.reserve(rowsToWrite);
    int widest = 0;
    for (int g = 0; g < rowsToWrite; ++g) {
        rowFields.append(parseLine(g < lines.size() ? lines.at(g).trimmed() : QString()));
        widest = std::max(widest, int(rowFields.last().size()));
    }
    if (numColumns > 0)
        widest = numColumns;
    if (numColumns != -1)
        addColumns(columnOffset + widest - columnCount());
    if (rowCount() < rowOffset + rowsToWrite || numRows == -1)
        setRowCount(rowOffset + rowsToWrite);

    // The writes below are one change: no cell-change notification for each of them, and the
    // view hears of them once, at the end.
    const bool wasBlocked = blockSignals(true);
    const bool modelWasBlocked = model()->blockSignals(true);
    int lastColumnWritten = -1;
    for (int g = 0; g < rowsToWrite; ++g) {
        const QList<Field> &fields = rowFields.at(g);
        const int columnsToWrite = numColumns == -1  ? columnCount() - columnOffset
                                   : numColumns != 0 ? numColumns
                                                     : int(fields.size());
        lastColumnWritten = std::max(lastColumnWritten, columnOffset + columnsToWrite - 1);
        for (int j = 0; j < columnsToWrite; ++j) {
            const Field pair = j < fields.size() ? fields.at(j) : Field();
            QTableWidgetItem *cell = item(rowOffset + g, columnOffset + j);
            if (!cell) {
                cell = new QTableWidgetItem;
                cell->setData(Qt::DisplayRole, pair.first);
                cell->setData(Qt::UserRole, pair.second);
                setItem(rowOffset + g, columnOffset + j, cell);
                continue;
            }
            cell->setData(Qt::DisplayRole, pair.first);
            cell->setData(Qt::UserRole, pair.second);
        }
        // A whole line read into a row of its own: the row remembers the line as it stood.
        if (columnOffset == 0 && numColumns == 0) {
            if (QTableWidgetItem *first = item(rowOffset + g, 0)) {
                QString source = g < lines.size() ? lines.at(g) : QString();
                if (source.endsWith(QLatin1Char('\r')))
                    source.chop(1); // a line end, not part of the line
                first->setData(SourceLineRole, source);
                first->setData(SourceFormRole, getLine(rowOffset + g, false, false, false, 0.0));
            }
        }
    }
    model()->blockSignals(modelWasBlocked);
    if (rowsToWrite > 0 && lastColumnWritten >= columnOffset) {
        emit model()->dataChanged(model()->index(rowOffset, columnOffset),
                                  model()->index(rowOffset + rowsToWrite - 1, lastColumnWritten));
    }
    applyColumnNames();
    blockSignals(wasBlocked);

    if (!noHistory)
        emit cellChanged(rowOffset, columnOffset); // one history step and modified()
    if (rowCount() == 0)
        setRowCount(1);
}

void EventSheet::setCell(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        qCDebug(lcDocument) << "EventSheet::setCell no cell at" << row << column;
        return;
    }
    QTableWidgetItem *cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setData(Qt::DisplayRole, value);
}

QList<QList<QVariant>> EventSheet::getData() const
{
    QList<QList<QVariant>> rows;
    rows.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        QList<QVariant> values;
        values.reserve(columnCount());
        for (int column = 0; column < columnCount(); ++column) {
            const QTableWidgetItem *cell = item(row, column);
            values << (cell ? cell->data(Qt::DisplayRole) : QVariant());
        }
        rows << values;
    }
    return rows;
}

void EventSheet::setDebug(bool debug)
{
    debugMode = debug;
}

QPair<int, int> EventSheet::getSelectedRowsRange() const
{
    // Starts from the largest int, so that sheets of any length have their true first row.
    int first = std::numeric_limits<int>::max();
    int last = -1;
    const QModelIndexList indexes = selectedIndexes();
    for (const QModelIndex &index : indexes) {
        first = std::min(first, index.row());
        last = std::max(last, index.row());
    }
    qCDebug(lcDocument) << "EventSheet::getSelectedRowsRange " << first << last;
    return {first, last};
}

void EventSheet::appendColumn()
{
    addColumns(1);
}

void EventSheet::addColumns(int count)
{
    if (count <= 0)
        return;
    // One header update for all of them: setting every label again for each new column
    // made a line of N fields cost N squared.
    const int first = columnCount();
    setColumnCount(first + count);
    for (int column = first; column < first + count; ++column)
        columnNames << QStringLiteral("p%1").arg(column);
    applyColumnNames();
    for (int column = first; column < first + count; ++column) {
        if (columnWidth(column) != newColumnWidth)
            setColumnWidth(column, newColumnWidth);
    }
}

void EventSheet::getColumnNamesFromScore()
{
    const QString firstLine = getPlainText(false).split(QLatin1Char('\n')).value(0).simplified();
    if (!firstLine.startsWith(QLatin1Char(';')) || !firstLine.contains(QLatin1Char('|')))
        return;
    const QStringList parts = firstLine.split(QLatin1Char('|'));
    if (parts.size() < 4)
        return;
    columnNames.clear();
    columnNames << tr("Event");
    for (int i = 0; i < parts.size(); ++i) {
        QString name = parts.at(i).trimmed();
        if (name.startsWith(QLatin1Char(';')))
            name.remove(0, 1);
        columnNames << QStringLiteral("p%1\n%2").arg(QString::number(i + 1), name.trimmed());
    }
    qCDebug(lcDocument) << "getColumnNamesFromScore"
                        << ":" << columnNames;
    applyColumnNames();
}

void EventSheet::setTempo(double value)
{
    // A tempo of 0 or below has no meaning for the conversion to seconds or the loop timer.
    if (std::isfinite(value) && value > 0)
        tempo = value;
}

void EventSheet::setLoopLength(double value)
{
    if (std::isfinite(value) && value > 0)
        loopLength = value;
}

int EventSheet::loopInterval() const
{
    const double interval = loopLength * 1000 * 60 / tempo;
    // At least 10 ms: a shorter pass would flood Csound with events.
    if (!(interval < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return std::max(10, int(interval));
}

void EventSheet::sendEvents()
{
    sendRows(loopActive);
}

void EventSheet::sendRows(bool loopMode)
{
    int first = 0;
    int last = -1;
    if (loopMode) {
        loopTimer.start(loopInterval());
        qCDebug(lcDocument) << " EventSheet::sendEvents() " << loopLength * 1000 * 60 / tempo;
        first = loopStart;
        last = loopEnd;
    } else {
        const QPair<int, int> range = getSelectedRowsRange();
        first = range.first;
        last = range.second;
    }
    for (int row = first; row <= last; ++row)
        emit sendEvent(getLine(row, true, true, true, 0.0));
}

void EventSheet::sendAllEvents()
{
    for (int row = 0; row < rowCount(); ++row)
        emit sendEvent(getLine(row, true, true, true, 0.0));
}

void EventSheet::sendEventsOffset()
{
    QList<int> rows;
    QList<int> columns;
    distinctRowsAndColumns(selectedIndexes(), &rows, &columns);
    if (rows.isEmpty())
        return;
    double earliest = 999999999999999.0;
    bool found = false;
    for (int row : std::as_const(rows)) {
        const QTableWidgetItem *cell = item(row, 2);
        if (!cell)
            continue;
        bool ok = false;
        const double start = cellText(cell).toDouble(&ok);
        if (ok && start < earliest) {
            earliest = start;
            found = true;
        }
    }
    const double offset = found ? -earliest : 0.0;
    for (int row : std::as_const(rows))
        emit sendEvent(getLine(row, true, true, true, offset));
}

void EventSheet::loopEvents()
{
    const QPair<int, int> range = getSelectedRowsRange();
    markLoop(range.first, range.second);
    if (!loopActive) {
        loopActive = true;
        markLoop(loopStart, loopEnd);
        sendEvents();
    }
    emit setLoopEnabledFromSheet(true);
}

void EventSheet::setLoopActive(bool loop)
{
    if (loop) {
        if (loopActive)
            return;
        loopActive = true;
        markLoop(loopStart, loopEnd);
        sendEvents();
        return;
    }
    // The timer keeps running: its last pass sends the selection once and arms no more.
    loopActive = false;
    markLoop(loopStart, loopEnd);
}

void EventSheet::markLoop(double start, double end)
{
    auto toRow = [](double value) {
        if (!(value > std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        if (!(value < std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        return int(value);
    };
    loopStart = toRow(start);
    loopEnd = toRow(end);
    loopTint->setLoop(loopStart, loopEnd, loopActive);
    viewport()->update();
}

void EventSheet::setLoopRange()
{
    qCDebug(lcDocument) << "EventSheet::setLoopRange()";
    const QPair<int, int> range = getSelectedRowsRange();
    emit setLoopRangeFromSheet(range.first, range.second);
}

void EventSheet::stopAllEvents()
{
    loopTimer.stop();
    loopActive = false;
    markLoop(-1, -1);
    while (!activeInstruments.isEmpty()) {
        const double instrument = activeInstruments.takeFirst();
        emit sendEvent(QStringLiteral("i -") + QString::number(instrument, 'f', 10)
                       + QStringLiteral(" 0 1"));
    }
}

void EventSheet::del()
{
    const QModelIndexList indexes = selectedIndexes();
    for (const QModelIndex &index : indexes)
        delete takeItem(index.row(), index.column());
    markHistory();
}

void EventSheet::cut()
{
    copy(true);
    markHistory();
}

void EventSheet::copy(bool cut)
{
    QGuiApplication::clipboard()->setText(getSelection(cut), QClipboard::Clipboard);
}

void EventSheet::paste()
{
    // Nothing copied, or its owner has gone: the cells stay as they are (an empty text
    // would blank every selected cell).
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;
    QList<int> rows;
    QList<int> columns;
    int lowestRow = std::numeric_limits<int>::max();
    int lowestColumn = std::numeric_limits<int>::max();
    distinctRowsAndColumns(selectedIndexes(), &rows, &columns);
    for (int row : std::as_const(rows))
        lowestRow = std::min(lowestRow, row);
    for (int column : std::as_const(columns))
        lowestColumn = std::min(lowestColumn, column);
    if (rows.isEmpty()) {
        lowestRow = 0;
        lowestColumn = 0;
    }
    if (rows.size() <= 1 && columns.size() <= 1)
        setFromText(text, lowestRow, lowestColumn, 0, 0, true);
    else
        setFromText(text, lowestRow, lowestColumn, int(rows.size()), int(columns.size()), true);
    markHistory();
    emit modified(); // the writes themselves report no cell change
}

void EventSheet::undo()
{
    qCDebug(lcDocument) << "EventSheet::undo() " << historyIndex;
    if (historyIndex <= 0)
        return;
    --historyIndex;
    showSnapshot(history.at(historyIndex));
}

void EventSheet::redo()
{
    qCDebug(lcDocument) << "EventSheet::redo() " << historyIndex << history.size();
    if (historyIndex >= history.size() - 1)
        return;
    ++historyIndex;
    showSnapshot(history.at(historyIndex));
}

void EventSheet::showSnapshot(const QString &snapshot)
{
    // The cells are rebuilt from the snapshot alone, so the sheet's text is the snapshot
    // again: writing it over the old cells would leave blank-filled cells in every row and
    // column, and the score would gain a line of blanks for every row of the sheet.
    // Cell by cell rather than clearContents(), which resets the model and so the selection.
    const bool wasBlocked = blockSignals(true);
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column < columnCount(); ++column)
            if (item(row, column))
                delete takeItem(row, column);
    blockSignals(wasBlocked);
    setFromText(snapshot, 0, 0, 0, 0, true);
    emit modified(); // undo and redo change the score like any edit
}

void EventSheet::markHistory()
{
    const QString text = getPlainText(false);
    if (history.isEmpty()) {
        history << QString();
        historyIndex = 0;
    }
    if (history.at(historyIndex) == text)
        return;
    if (!history.at(historyIndex).isEmpty())
        ++historyIndex;               // an empty current snapshot is overwritten instead
    history.resize(historyIndex + 1); // drops the redo steps
    history[historyIndex] = text;
}

void EventSheet::clearHistory()
{
    history.clear();
    historyIndex = 0;
}

void EventSheet::newSelection()
{
    // A block of cells can be dragged; a single cell is edited, not dragged.
    setDragDropMode(selectedIndexes().size() < 2 ? QAbstractItemView::NoDragDrop
                                                 : QAbstractItemView::DragDrop);
}

void EventSheet::cellChangedSlot(int row, int column)
{
    slideLeft(row, column);
    if (transforming) {
        transformChanged = true; // the transformation records its one step at its end
        return;
    }
    markHistory();
    emit modified();
}

void EventSheet::slideLeft(int row, int column)
{
    QTableWidgetItem *cell = item(row, column);
    if (!cell || column <= 0)
        return;
    // A cell holding the number 0 stays where it was typed. The value is compared as a number
    // explicitly: Qt 6 no longer converts a text for a variant comparison with an int.
    bool isNumber = false;
    const double value = cell->data(Qt::DisplayRole).toDouble(&isNumber);
    if (isNumber && value == 0.0)
        return;
    // The moves are part of this one change: they report no cell change of their own.
    const bool wasBlocked = blockSignals(true);
    for (int c = column; c > 0; --c) {
        if (!cellText(item(row, c - 1)).isEmpty())
            break;
        QTableWidgetItem *moving = takeItem(row, c);
        delete takeItem(row, c - 1); // an empty cell is replaced
        setItem(row, c - 1, moving);
    }
    blockSignals(wasBlocked);
}

void EventSheet::applyColumnNames()
{
    // As setHorizontalHeaderLabels() sets them, in time proportional to the columns: a label
    // set on a header item already in place makes the model look that item up among all of
    // them, so a changed label gets an item of its own instead, and the header hears of all
    // the labels at once.
    const int count = std::min(int(columnNames.size()), columnCount());
    int first = count;
    int last = -1;
    const bool wasBlocked = model()->blockSignals(true);
    for (int column = 0; column < count; ++column) {
        const QTableWidgetItem *label = horizontalHeaderItem(column);
        if (label && label->text() == columnNames.at(column))
            continue;
        setHorizontalHeaderItem(column, new QTableWidgetItem(columnNames.at(column)));
        first = std::min(first, column);
        last = column;
    }
    model()->blockSignals(wasBlocked);
    if (last >= 0)
        emit model()->headerDataChanged(Qt::Horizontal, first, last);
}

// ---- Transformations ------------------------------------------------------------------

QTableWidgetItem *EventSheet::ensureItem(int row, int column)
{
    QTableWidgetItem *cell = item(row, column);
    if (cell)
        return cell;
    cell = new QTableWidgetItem;
    setItem(row, column, cell);
    // The cell-change handling may have moved the new cell left: the pointer follows it.
    return cell;
}

void EventSheet::beginTransformation()
{
    transforming = true;
    transformChanged = false;
}

void EventSheet::finishTransformation()
{
    // A snapshot per written cell would make a transformation grow with the square of the
    // sheet: the whole transformation is one step.
    transforming = false;
    markHistory();
    if (transformChanged)
        emit modified();
}

template <typename Operation> void EventSheet::applyNumeric(Operation operation)
{
    const QModelIndexList indexes = selectedIndexes();
    beginTransformation();
    for (const QModelIndex &index : indexes) {
        QTableWidgetItem *cell = item(index.row(), index.column());
        if (!cell)
            continue;
        bool ok = false;
        const double x = cell->data(Qt::DisplayRole).toDouble(&ok);
        if (!ok)
            continue; // names, "." carries, comments and empty cells stay as they are
        cell->setData(Qt::DisplayRole, operation(x));
    }
    finishTransformation();
}

void EventSheet::add(double value)
{
    applyNumeric([value](double x) { return x + value; });
}

void EventSheet::multiply(double value)
{
    applyNumeric([value](double x) { return x * value; });
}

void EventSheet::divide(double value)
{
    applyNumeric([value](double x) { return x / value; });
}

void EventSheet::randomize(double min, double max, int mode)
{
    QRandomGenerator generator(transformSeed);
    const double span = max - min;
    // The number of integers from min to max; a Maximum below the Minimum gives one, so that
    // there is never a modulo by zero or less.
    double count = std::trunc(span + 1.0);
    if (!(count >= 1.0))
        count = 1.0;
    count = std::min(count, 4294967296.0);
    const QModelIndexList indexes = selectedIndexes();
    beginTransformation();
    for (const QModelIndex &index : indexes) {
        QTableWidgetItem *cell = ensureItem(index.row(), index.column());
        double value = 0.0;
        if (mode != 0)
            value = min + double(quint64(generator.generate()) % quint64(count));
        else
            value = min + QRandomGenerator::global()->generate() / 4294967295.0 * span;
        cell->setData(Qt::DisplayRole, value);
    }
    finishTransformation();
}

void EventSheet::reverse()
{
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.size() < 2)
        return;
    QList<int> rows;
    QList<int> columns;
    distinctRowsAndColumns(indexes, &rows, &columns);
    const int groups = int(columns.size());
    const int perGroup = int(indexes.size()) / groups;
    if (perGroup <= 1)
        return;
    beginTransformation();
    for (int group = 0; group < groups; ++group) {
        const int first = group * perGroup;
        QList<QVariant> values;
        for (int i = 0; i < perGroup; ++i) {
            const QModelIndex &index = indexes.at(first + i);
            const QTableWidgetItem *cell = item(index.row(), index.column());
            values << (cell ? cell->data(Qt::DisplayRole) : QVariant());
        }
        for (int i = 0; i < perGroup; ++i) {
            const QModelIndex &index = indexes.at(first + i);
            ensureItem(index.row(), index.column())
                ->setData(Qt::DisplayRole, values.at(perGroup - 1 - i));
        }
    }
    finishTransformation();
}

void EventSheet::shuffle(int iterations)
{
    QRandomGenerator generator(transformSeed);
    const QModelIndexList indexes = selectedIndexes();
    const quint32 count = quint32(indexes.size());
    if (count < 3)
        return;
    beginTransformation();
    for (int n = 0; n < iterations; ++n) {
        const quint32 a = generator.generate() % count;
        quint32 b = generator.generate() % count;
        while (b == a)
            b = generator.generate() % count;
        QTableWidgetItem *first = ensureItem(indexes.at(a).row(), indexes.at(a).column());
        QTableWidgetItem *second = ensureItem(indexes.at(b).row(), indexes.at(b).column());
        const QVariant remembered = first->data(Qt::DisplayRole);
        first->setData(Qt::DisplayRole, second->data(Qt::DisplayRole));
        second->setData(Qt::DisplayRole, remembered);
    }
    finishTransformation();
}

void EventSheet::rotate(int amount)
{
    const QModelIndexList indexes = selectedIndexes();
    const qint64 count = indexes.size();
    QList<QVariant> values;
    for (const QModelIndex &index : indexes) {
        const QTableWidgetItem *cell = item(index.row(), index.column());
        values << (cell ? cell->data(Qt::DisplayRole) : QVariant());
    }
    beginTransformation();
    for (qint64 j = 0; j < count; ++j) {
        const qint64 source = ((j - amount) % count + count) % count;
        QTableWidgetItem *cell = ensureItem(indexes.at(j).row(), indexes.at(j).column());
        cell->setData(Qt::DisplayRole, values.at(source));
    }
    finishTransformation();
}

void EventSheet::fill(double from, double to, double slope)
{
    const QModelIndexList indexes = selectedIndexes();
    const int count = int(indexes.size());
    const double span = to - from;
    const double step = span / (count - 1);
    double value = from;
    beginTransformation();
    for (int i = 0; i < count; ++i) {
        QTableWidgetItem *cell = ensureItem(indexes.at(i).row(), indexes.at(i).column());
        cell->setData(Qt::DisplayRole, value);
        if (slope == 1) {
            value += step;
        } else if (slope >= 0) {
            // from + span * (slope^(k / (count - 1)) - 1) / (slope - 1): from first, to last.
            const double e = std::exp((double(i + 1) / (count - 1)) * std::log(slope));
            value = from + span * (e - 1) / (slope - 1);
        }
    }
    finishTransformation();
}

void EventSheet::subtract()
{
    OneValueDialog dialog(this, tr("Subtract"), 0);
    if (dialog.exec() == QDialog::Accepted)
        add(-dialog.value());
}

void EventSheet::add()
{
    OneValueDialog dialog(this, tr("Add"), 0);
    if (dialog.exec() == QDialog::Accepted)
        add(dialog.value());
}

void EventSheet::multiply()
{
    OneValueDialog dialog(this, tr("Multiply by"), 1); // a Return alone changes nothing
    if (dialog.exec() == QDialog::Accepted)
        multiply(dialog.value());
}

void EventSheet::divide()
{
    OneValueDialog dialog(this, tr("Divide by"), 1);
    if (dialog.exec() == QDialog::Accepted)
        divide(dialog.value());
}

void EventSheet::randomize()
{
    ThreeValueDialog dialog(
        this, {tr("Minimum"), tr("Maximum"), tr("Mode: 0=decimals 1=Integers only")}, {0, 1, 0});
    dialog.spinBox(2)->setDecimals(0);
    if (dialog.exec() == QDialog::Accepted)
        randomize(dialog.value(0), dialog.value(1), int(dialog.value(2)));
}

void EventSheet::shuffle()
{
    OneValueDialog dialog(this, tr("Iterations"), 0);
    dialog.spinBox()->setValue(10);
    dialog.spinBox()->setDecimals(0);
    dialog.spinBox()->selectAll();
    if (dialog.exec() == QDialog::Accepted)
        shuffle(int(dialog.value()));
}

void EventSheet::rotate()
{
    OneValueDialog dialog(this, tr("Rotate by"), 0);
    dialog.spinBox()->setValue(1);
    dialog.spinBox()->setDecimals(0);
    if (dialog.exec() == QDialog::Accepted)
        rotate(int(dialog.value()));
}

void EventSheet::fill()
{
    ThreeValueDialog dialog(this, {tr("From"), tr("To"), tr("Slope (1=Linear)")}, {1, 5, 1});
    // "To" follows "From" while it is edited.
    connect(dialog.spinBox(0), &QDoubleSpinBox::valueChanged, dialog.spinBox(1),
            &QDoubleSpinBox::setValue);
    if (dialog.exec() == QDialog::Accepted)
        fill(dialog.value(0), dialog.value(1), dialog.value(2));
}

// ---- Rows and columns -----------------------------------------------------------------

void EventSheet::insertColumnHere()
{
    // Not offered in any menu: columns are appended.
}

void EventSheet::insertRowHere()
{
    // Not offered in any menu: rows are appended.
}

void EventSheet::appendRow()
{
    insertRow(rowCount());
}

void EventSheet::appendRows()
{
    OneValueDialog dialog(this, tr("Add Rows:"), 10);
    dialog.spinBox()->setDecimals(0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (int i = 0; i <= 255 && dialog.value() > i; ++i)
        insertRow(rowCount());
}

void EventSheet::appendColumns()
{
    OneValueDialog dialog(this, tr("Add columns:"), 5);
    dialog.spinBox()->setDecimals(0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    addColumns(int(std::clamp(dialog.value(), 0.0, 256.0)));
}

void EventSheet::deleteColumn()
{
    if (columnCount() < 1)
        return;
    removeColumn(columnCount() - 1);
    if (!columnNames.isEmpty())
        columnNames.removeLast();
    // The score lost the column's fields: the document must know, although no history step
    // is recorded.
    emit modified();
}

void EventSheet::deleteRows()
{
    QList<int> rows;
    QList<int> columns;
    distinctRowsAndColumns(selectedIndexes(), &rows, &columns);
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    // Runs of neighbouring rows go at once, from the highest, so that the lower indices stay
    // valid: a row at a time would move the rows after it as often.
    for (qsizetype last = rows.size() - 1; last >= 0;) {
        qsizetype first = last;
        while (first > 0 && rows.at(first - 1) == rows.at(first) - 1)
            --first;
        model()->removeRows(rows.at(first), int(last - first + 1));
        last = first - 1;
    }
    markHistory(); // one step, undone as one
    emit modified();
}

// ---- Context menu and keys ------------------------------------------------------------

QMenu *EventSheet::createContextMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(getColumnNamesAct);
    menu->addAction(sendEventsAct);
    menu->addAction(sendEventsOffsetAct);
    menu->addAction(loopEventsAct);
    menu->addAction(markLoopAct);
    menu->addAction(stopAllEventsAct);
    menu->addSeparator();
    for (QAction *action : {subtractAct, addAct, multiplyAct, divideAct, randomizeAct, reverseAct,
                            shuffleAct, rotateAct, fillAct})
        menu->addAction(action);
    menu->addSeparator();

    QMenu *scripts = menu->addMenu(tr("Python Scripts"));
    QMenu *conversion = scripts->addMenu(tr("Conversion"));
    for (const QString &path : std::as_const(convertScripts))
        addScriptEntry(conversion, path);
    QMenu *tests = scripts->addMenu(tr("Tests"));
    for (const QString &path : std::as_const(testScripts))
        addScriptEntry(tests, path);
    for (const QString &path : std::as_const(builtinScripts))
        addScriptEntry(scripts, path);
    if (!scriptDirectory.isEmpty()) {
        scripts->addSeparator();
        addDirectoryToMenu(scripts, scriptDirectory, 0);
    }
    menu->addAction(stopScriptAct);
    menu->addSeparator();
    for (QAction *action : {appendColumnAct, appendRowAct, appendColumnsAct, appendRowsAct,
                            deleteColumnAct, deleteRowsAct})
        menu->addAction(action);
    return menu;
}

void EventSheet::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(createContextMenu());
    menu->exec(event->globalPos());
}

void EventSheet::keyPressEvent(QKeyEvent *event)
{
    const UndoKey history = undoKeyOf(event);
    if (event->matches(QKeySequence::Delete)) {
        del();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Copy)) {
        copy(false);
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (history == UndoKey::Undo) {
        undo();
    } else if (history == UndoKey::Redo) {
        redo();
    } else if (event->matches(QKeySequence::InsertLineSeparator)) {
        sendEvents();
    } else {
        QTableWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void EventSheet::cellDoubleClickedSlot(int row, int column)
{
    Q_UNUSED(row);
    Q_UNUSED(column);
    markHistory();
}

// ---- Scripts --------------------------------------------------------------------------

void EventSheet::setScriptDirectory(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    scriptDirectory = dir;
}

void EventSheet::setPythonExecutable(const QString &executable)
{
    pythonExecutable = executable.isEmpty() ? QStringLiteral("python3") : executable;
}

void EventSheet::addScriptEntry(QMenu *menu, const QString &path)
{
    QAction *entry = menu->addAction(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    entry->setData(path);
    entry->setEnabled(!isScriptRunning()); // one run at a time
    connect(entry, &QAction::triggered, this, [this, path] { runScript(path); });
}

void EventSheet::addDirectoryToMenu(QMenu *menu, const QString &dir, int depth)
{
    if (depth > 4)
        return; // the script folder and four levels below it
    const QDir directory(dir);
    const QStringList files =
        directory.entryList({QStringLiteral("*.py")}, QDir::Files | QDir::Readable, QDir::Name);
    const QStringList folders = directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (files.isEmpty() && folders.isEmpty())
        return;
    QMenu *target = menu;
    if (dir != scriptDirectory) {
        QString title = dir;
        while (title.endsWith(QLatin1Char('/')))
            title.chop(1);
        target = menu->addMenu(title.mid(title.lastIndexOf(QLatin1Char('/')) + 1));
    }
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    for (const QString &folder : folders)
        addDirectoryToMenu(target, prefix + folder, depth + 1);
    for (const QString &file : files)
        addScriptEntry(target, prefix + file);
    if (target != menu && target->isEmpty())
        delete target; // a folder that holds no script at any depth shown gets no menu
}

QString EventSheet::scriptRunDirectory() const
{
    return m_scriptRun->directory();
}

bool EventSheet::isScriptRunning() const
{
    return m_scriptRun->isRunning();
}

QString EventSheet::generateDataText(const QString &outFileName)
{
    int firstRow = 999999;
    int firstColumn = 999999;
    int lastRow = -1;
    int lastColumn = -1;
    const QModelIndexList indexes = selectedIndexes();
    for (const QModelIndex &index : indexes) {
        firstRow = std::min(firstRow, index.row());
        firstColumn = std::min(firstColumn, index.column());
        lastRow = std::max(lastRow, index.row());
        lastColumn = std::max(lastColumn, index.column());
    }
    QStringList rows;
    rows.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        QStringList cells;
        cells.reserve(columnCount());
        for (int column = 0; column < columnCount(); ++column) {
            const QTableWidgetItem *cell = item(row, column);
            cells << (cell ? pythonLiteral(cellText(cell)) : QStringLiteral("''"));
        }
        rows << QStringLiteral("[ ") + cells.join(QStringLiteral(", ")) + QStringLiteral(" ]");
    }
    QString text;
    text += QStringLiteral("row = %1\n").arg(firstRow);
    text += QStringLiteral("col = %1\n").arg(firstColumn);
    text += QStringLiteral("num_rows = %1\n").arg(lastRow - firstRow + 1);
    text += QStringLiteral("num_cols = %1\n").arg(lastColumn - firstColumn + 1);
    text += QStringLiteral("total_rows = %1\n").arg(rowCount());
    text += QStringLiteral("total_cols = %1\n").arg(columnCount());
    text +=
        QStringLiteral("data_all = [ ") + rows.join(QStringLiteral(",\n")) + QStringLiteral(" ]\n");
    text += QStringLiteral("out_filename = ") + pythonLiteral(outFileName) + QLatin1Char('\n');
    return text;
}

bool EventSheet::runScript(const QString &path)
{
    const QString scriptName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (isScriptRunning()) {
        qCDebug(lcDocument) << "EventSheet::runScript a script is running already:"
                            << m_scriptRun->scriptName();
        return false;
    }
    if (!SheetScriptRun::isUsableScriptName(scriptName)
        || !m_scriptRun->start(pythonExecutable, path,
                               generateDataText(SheetScriptRun::outFileName).toUtf8())) {
        UserPrompt::critical(this, tr("Tonelith"), tr("Error running script"));
        return false;
    }
    // An interpreter that cannot start has ended the run already.
    return isScriptRunning();
}

void EventSheet::stopScript()
{
    if (!isScriptRunning())
        return; // nothing runs: the request is dropped, the next run is left alone
    stopScriptRequested = true;
    // A stopped script counts as finished: an output file it has written is read.
    completeScript(0, false);
    stopScriptRequested = false;
}

void EventSheet::completeScript(int exitCode, bool failed)
{
    if (!isScriptRunning())
        return;
    const SheetScriptRun::Result result = m_scriptRun->finish(exitCode, failed);
    const bool succeeded = result.succeeded;
    const QByteArray &output = result.output;
    const QByteArray &errors = result.errors;
    const QByteArray &outFile = result.outFile;
    qCDebug(lcDocument).noquote() << "EventSheet::runScript Error -----\n" << errors;

    if (!succeeded) {
        UserPrompt::critical(this, tr("Tonelith"),
                             debugMode ? QString::fromUtf8(errors) : tr("Error running script"));
        emit scriptFinished(false);
        return;
    }
    if (debugMode && !output.isEmpty())
        UserPrompt::information(this, tr("Tonelith"), QString::fromUtf8(output));
    qCDebug(lcDocument).noquote() << output;

    QStringList lines = QString::fromUtf8(outFile).split(QLatin1Char('\n'));
    QStringList header = lines.first().split(QLatin1Char(' '));
    if (!lines.first().startsWith(QLatin1String("__@ ")) || header.size() < 5) {
        qCDebug(lcDocument) << "EventSheet::runScript invalid out file format";
        emit scriptFinished(false);
        return;
    }
    header.removeFirst();
    int place[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        place[i] = header.at(i).toInt(&ok);
        if (!ok)
            place[i] = 0;
    }
    lines.removeFirst();
    QString text = lines.join(QLatin1Char('\n'));
    text.chop(1); // the final line end
    setFromText(text, place[0], place[1], place[2], place[3], true);
    markHistory(); // the whole run is one step
    emit modified();
    emit scriptFinished(true);
}

EventSheet::~EventSheet() = default; // the script run ends with the sheet
