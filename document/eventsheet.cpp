#include "eventsheet.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QKeySequence>
#include <QModelIndex>
#include <QSet>
#include <QTableWidgetItem>

#include <algorithm>
#include <limits>

namespace {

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

} // namespace

EventSheet::EventSheet(QWidget *parent)
    : QTableWidget(10, 6, parent)
{
    columnNames << tr("Event") << QStringLiteral("p1 (instr)") << QStringLiteral("p2 (start)")
                << QStringLiteral("p3 (dur)") << QStringLiteral("p4") << QStringLiteral("p5");
    applyColumnNames();
    const int widths[] = {50, 70, 70, 70, 50, 50};
    for (int column = 0; column < 6; ++column)
        setColumnWidth(column, widths[column]);

    createActions();
    connect(this, &QTableWidget::itemSelectionChanged, this, &EventSheet::newSelection);
    connect(this, &QTableWidget::cellChanged, this, &EventSheet::cellChangedSlot);

    // Single-shot: every loop pass arms it again. Its timeout is to drive the sending of the
    // loop rows, connected together with the sending commands.
    loopTimer.setSingleShot(true);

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

    // The sending, loop, transformation, script and row commands connect their actions here
    // as they are added to the sheet.
    connect(appendColumnAct, &QAction::triggered, this, &EventSheet::appendColumn);
    connect(getColumnNamesAct, &QAction::triggered, this, &EventSheet::getColumnNamesFromScore);
}

QString EventSheet::getLine(int row, bool toSeconds, bool recordInstruments, bool resolveCarry,
                            double p2Offset)
{
    QString line;
    bool isEvent = false;
    bool inComment = false;
    const int columns = columnCount();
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
            if (!text.isEmpty() || textFollows(row, c))
                line += QLatin1Char(';') + text;
        } else {
            line += text;
            if (text.startsWith(QLatin1Char(';')))
                inComment = true;
        }
        if (!separator.isEmpty())
            line += separator;
        else if (!inComment || !textFollows(row, c))
            line += QLatin1Char(' ');
        // else: the next part of a split comment follows directly, as it stood in the line; a
        // blank here would add one more blank before that ";" on every load and save.
    }
    return line;
}

bool EventSheet::textFollows(int row, int column) const
{
    for (int right = column + 1; right < columnCount(); ++right) {
        if (!cellText(item(row, right)).isEmpty())
            return true;
    }
    return false;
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
            if (position != 0)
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
    if (rowCount() < rowOffset + rowsToWrite || numRows == -1)
        setRowCount(rowOffset + rowsToWrite);

    // The writes below are one change: no cell-change notification for each of them.
    const bool wasBlocked = blockSignals(true);
    for (int g = 0; g < rowsToWrite; ++g) {
        const QString line = g < lines.size() ? lines.at(g).trimmed() : QString();
        const QList<Field> fields = parseLine(line);
        const int columnsToWrite = numColumns == -1  ? columnCount()
                                   : numColumns != 0 ? numColumns
                                                     : int(fields.size());
        while (columnCount() < columnOffset + columnsToWrite)
            appendColumn();
        for (int j = 0; j < columnsToWrite; ++j) {
            QTableWidgetItem *cell = item(rowOffset + g, columnOffset + j);
            if (!cell) {
                cell = new QTableWidgetItem;
                setItem(rowOffset + g, columnOffset + j, cell);
            }
            const Field pair = j < fields.size() ? fields.at(j) : Field();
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
        qDebug() << "EventSheet::setCell no cell at" << row << column;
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
    qDebug() << "EventSheet::getSelectedRowsRange " << first << last;
    return {first, last};
}

void EventSheet::appendColumn()
{
    const int column = columnCount();
    insertColumn(column);
    columnNames << QStringLiteral("p%1").arg(column);
    applyColumnNames();
    setColumnWidth(column, 50);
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
    qDebug() << "getColumnNamesFromScore"
             << ":" << columnNames;
    applyColumnNames();
}

void EventSheet::setTempo(double value)
{
    tempo = value;
}

void EventSheet::setLoopLength(double value)
{
    loopLength = value;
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
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (rows.size() <= 1 && columns.size() <= 1)
        setFromText(text, lowestRow, lowestColumn, 0, 0, true);
    else
        setFromText(text, lowestRow, lowestColumn, int(rows.size()), int(columns.size()), true);
    markHistory();
    emit modified(); // the writes themselves report no cell change
}

void EventSheet::undo()
{
    qDebug() << "EventSheet::undo() " << historyIndex;
    if (historyIndex <= 0)
        return;
    --historyIndex;
    showSnapshot(history.at(historyIndex));
}

void EventSheet::redo()
{
    qDebug() << "EventSheet::redo() " << historyIndex << history.size();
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
    const bool wasBlocked = blockSignals(true);
    clearContents();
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
    if (skipHistoryMark)
        skipHistoryMark = 0; // a transformation's own write: it records its step itself
    else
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
    setHorizontalHeaderLabels(columnNames);
}
