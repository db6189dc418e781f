/*
 * Gives script calls access to the cells of one event sheet. Slots that take an object forward to
 * that object's members, so the sheet of the receiver plays no part in them. Whole-sheet reads
 * start at data(), and a cell write runs through setCellValue() and setSheetCellValue() to the
 * sheet. A null object or a missing sheet gives empty reads and makes cell writes do nothing, so a
 * sheet has to be set, by the constructor or setSheetPointer(), before cells appear.
 */
#include "vornsheet.h"

#include "eventsheet.h"

#include <QStringList>

#include <algorithm>

VornSheet::VornSheet(QObject *parent, EventSheet *sheet)
    : QObject(parent)
    , m_sheet(sheet)
{}

void VornSheet::setSheetPointer(EventSheet *sheet)
{
    // The previous sheet is only let go, not deleted. The guarded pointer turns null when its
    // sheet is destroyed, which is why each use tests it first.
    m_sheet = sheet;
}

VornSheet::Rows VornSheet::data() const
{
    return m_sheet ? m_sheet->getData() : Rows();
}

void VornSheet::setSheetCellValue(int row, int column, const QVariant &value)
{
    if (m_sheet)
        m_sheet->setCell(row, column, value);
}

// Flattens the rows it is given, not the sheet's own: {{1, 2}, {3}} becomes {1, 2, 3}. The sheet
// is only tested for presence.
QVariantList VornSheet::getValuesByRow(const Rows &rows) const
{
    QVariantList values;
    if (!m_sheet)
        return values;
    for (const QList<QVariant> &row : rows)
        values << row;
    return values;
}

VornSheet::Rows VornSheet::someCols(const Rows &rows, int firstRow, int rowCount, int firstColumn,
                                    int columnCount) const
{
    Q_UNUSED(rows);
    Q_UNUSED(firstRow);
    Q_UNUSED(rowCount);
    Q_UNUSED(firstColumn);
    Q_UNUSED(columnCount);
    return Rows();
}

VornSheet::Rows VornSheet::allCols(const Rows &rows, int firstRow, int rowCount) const
{
    Q_UNUSED(rows);
    Q_UNUSED(firstRow);
    Q_UNUSED(rowCount);
    return Rows();
}

// The new object has no parent and no sheet: whoever asked for it must release it, through
// delete_VornSheet() for instance, and it reads as empty until it gets a sheet.
VornSheet *VornSheet::new_VornSheet()
{
    return new VornSheet(nullptr, nullptr);
}

// Deletes at once, so the pointer must not be used afterwards; null is harmless.
void VornSheet::delete_VornSheet(VornSheet *o)
{
    delete o;
}

QString VornSheet::text(VornSheet *o)
{
    return o ? rowsToText(o->data()) : QString();
}

VornSheet::Rows VornSheet::allRows(VornSheet *o)
{
    return o ? o->data() : Rows();
}

QString VornSheet::selectionText(VornSheet *o)
{
    return rowsToText(selectionRows(o));
}

QVariantList VornSheet::selection(VornSheet *o)
{
    return o ? o->getValuesByRow(selectionRows(o)) : QVariantList();
}

VornSheet::Rows VornSheet::selectionRows(VornSheet *o)
{
    if (!o)
        return Rows();
    // The order is first row, row count, first column, column count. All four are plain ints, so a
    // swapped pair would still compile.
    return o->someCols(o->data(), o->m_selectionFirstRow, o->m_selectionRowCount,
                       o->m_selectionFirstColumn, o->m_selectionColumnCount);
}

VornSheet::Rows VornSheet::selectionFullRows(VornSheet *o)
{
    if (!o)
        return Rows();
    return o->allCols(o->data(), o->m_selectionFirstRow, o->m_selectionRowCount);
}

void VornSheet::setCellValue(VornSheet *o, int row, int column, QVariant data)
{
    if (o)
        o->setSheetCellValue(row, column, data);
}

bool VornSheet::setRows(Rows new_data, int new_startRow, int new_startCol, int new_numRows,
                        int new_numCols)
{
    Q_UNUSED(new_data);
    Q_UNUSED(new_startRow);
    Q_UNUSED(new_startCol);
    Q_UNUSED(new_numRows);
    Q_UNUSED(new_numCols);
    return true;
}

// The shorter overloads go straight to the five-argument one, with -1 in place of each omitted
// number; setValues() and setText() follow the same pattern.
bool VornSheet::setRows(Rows new_data, int new_startRow, int new_startCol, int new_numRows)
{
    return setRows(new_data, new_startRow, new_startCol, new_numRows, -1);
}

bool VornSheet::setRows(Rows new_data, int new_startRow, int new_startCol)
{
    return setRows(new_data, new_startRow, new_startCol, -1, -1);
}

bool VornSheet::setRows(Rows new_data, int new_startRow)
{
    return setRows(new_data, new_startRow, -1, -1, -1);
}

bool VornSheet::setRows(Rows new_data)
{
    return setRows(new_data, -1, -1, -1, -1);
}

bool VornSheet::setValues(QVariantList new_data, int new_startRow, int new_startCol,
                          int new_numRows, int new_numCols)
{
    Q_UNUSED(new_data);
    Q_UNUSED(new_startRow);
    Q_UNUSED(new_startCol);
    Q_UNUSED(new_numRows);
    Q_UNUSED(new_numCols);
    return true;
}

bool VornSheet::setValues(QVariantList new_data, int new_startRow, int new_startCol,
                          int new_numRows)
{
    return setValues(new_data, new_startRow, new_startCol, new_numRows, -1);
}

bool VornSheet::setValues(QVariantList new_data, int new_startRow, int new_startCol)
{
    return setValues(new_data, new_startRow, new_startCol, -1, -1);
}

bool VornSheet::setValues(QVariantList new_data, int new_startRow)
{
    return setValues(new_data, new_startRow, -1, -1, -1);
}

bool VornSheet::setValues(QVariantList new_data)
{
    return setValues(new_data, -1, -1, -1, -1);
}

bool VornSheet::setText(QString text, int new_startRow, int new_startCol, int new_numRows,
                        int new_numCols)
{
    Q_UNUSED(text);
    Q_UNUSED(new_startRow);
    Q_UNUSED(new_startCol);
    Q_UNUSED(new_numRows);
    Q_UNUSED(new_numCols);
    return true;
}

bool VornSheet::setText(QString text, int new_startRow, int new_startCol, int new_numRows)
{
    return setText(text, new_startRow, new_startCol, new_numRows, -1);
}

bool VornSheet::setText(QString text, int new_startRow, int new_startCol)
{
    return setText(text, new_startRow, new_startCol, -1, -1);
}

bool VornSheet::setText(QString text, int new_startRow)
{
    return setText(text, new_startRow, -1, -1, -1);
}

bool VornSheet::setText(QString text)
{
    return setText(text, -1, -1, -1, -1);
}

VornSheet::Rows VornSheet::sort(Rows vectors, int p_field)
{
    Q_UNUSED(vectors);
    Q_UNUSED(p_field);
    return Rows();
}

// Without a field, 2 is passed on.
VornSheet::Rows VornSheet::sort(Rows vectors)
{
    return sort(vectors, 2);
}

// The first row sets the number of result rows: {{1, 2}, {3, 4}, {5}} becomes {{1, 3, 5}, {2, 4}}.
// A shorter row adds nothing to the result rows past its end.
VornSheet::Rows VornSheet::transpose(Rows mtx)
{
    Rows result;
    // first() below needs at least one row.
    if (mtx.isEmpty())
        return result;
    const qsizetype columns = mtx.first().size();
    // Creates the empty result rows up front, so that result[j] exists for every j below the
    // column count.
    result.resize(columns);
    for (const QList<QVariant> &row : std::as_const(mtx)) {
        // Values beyond the first row's length have no result row.
        const qsizetype count = std::min(row.size(), columns);
        for (qsizetype j = 0; j < count; ++j)
            result[j] << row.at(j);
    }
    return result;
}

// A null value becomes an empty text but keeps its separators, so {1, null, 3} gives "1", two
// blanks and "3". A row without values still gives its line end, while no rows at all give an
// empty text.
QString VornSheet::rowsToText(Rows data)
{
    QString text;
    for (const QList<QVariant> &row : std::as_const(data)) {
        QStringList values;
        values.reserve(row.size());
        for (const QVariant &value : row)
            values << value.toString();
        text += values.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return text;
}
