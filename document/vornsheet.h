#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

class EventSheet;

/// One event sheet as a script host sees it: its cells as rows of values, single cell writes
/// and small list operations. The slots follow the decorator convention of script bindings:
/// new_VornSheet makes an object, delete_VornSheet deletes one, and the others take the object
/// they work on first. The selection and the block writes (setRows, setValues, setText, sort,
/// someCols, allCols) are not built yet: they return fixed results and change nothing.
/// GUI thread only.
class VornSheet : public QObject
{
    Q_OBJECT
public:
    using Rows = QList<QList<QVariant>>;

    /// Both may be null. The sheet is not owned.
    explicit VornSheet(QObject *parent = nullptr, EventSheet *sheet = nullptr);

    void setSheetPointer(EventSheet *sheet);
    /// Every row of the sheet, a null value for an absent cell; empty without a sheet.
    QList<QList<QVariant>> data() const;
    bool testConsistency() const { return true; }
    /// Sets one cell of the sheet; nothing without a sheet.
    void setSheetCellValue(int row, int column, const QVariant &value);
    /// All values of the first row, then of the second...; empty without a sheet.
    QVariantList getValuesByRow(const QList<QList<QVariant>> &rows) const;
    /// Not built yet: always empty.
    QList<QList<QVariant>> someCols(const QList<QList<QVariant>> &rows, int firstRow, int rowCount,
                                    int firstColumn, int columnCount) const;
    /// Not built yet: always empty.
    QList<QList<QVariant>> allCols(const QList<QList<QVariant>> &rows, int firstRow,
                                   int rowCount) const;

public slots:
    VornSheet *new_VornSheet();
    void delete_VornSheet(VornSheet *o);
    /// rowsToText of the object's data.
    QString text(VornSheet *o);
    QList<QList<QVariant>> allRows(VornSheet *o);
    QString selectionText(VornSheet *o);
    QVariantList selection(VornSheet *o);
    QList<QList<QVariant>> selectionRows(VornSheet *o);
    QList<QList<QVariant>> selectionFullRows(VornSheet *o);
    void setCellValue(VornSheet *o, int row, int column, QVariant data);
    // Not built yet: change nothing and return true.
    bool setRows(QList<QList<QVariant>> new_data, int new_startRow, int new_startCol,
                 int new_numRows, int new_numCols);
    bool setRows(QList<QList<QVariant>> new_data, int new_startRow, int new_startCol,
                 int new_numRows);
    bool setRows(QList<QList<QVariant>> new_data, int new_startRow, int new_startCol);
    bool setRows(QList<QList<QVariant>> new_data, int new_startRow);
    bool setRows(QList<QList<QVariant>> new_data);
    bool setValues(QVariantList new_data, int new_startRow, int new_startCol, int new_numRows,
                   int new_numCols);
    bool setValues(QVariantList new_data, int new_startRow, int new_startCol, int new_numRows);
    bool setValues(QVariantList new_data, int new_startRow, int new_startCol);
    bool setValues(QVariantList new_data, int new_startRow);
    bool setValues(QVariantList new_data);
    bool setText(QString text, int new_startRow, int new_startCol, int new_numRows,
                 int new_numCols);
    bool setText(QString text, int new_startRow, int new_startCol, int new_numRows);
    bool setText(QString text, int new_startRow, int new_startCol);
    bool setText(QString text, int new_startRow);
    bool setText(QString text);
    /// Not built yet: always empty.
    QList<QList<QVariant>> sort(QList<QList<QVariant>> vectors, int p_field);
    QList<QList<QVariant>> sort(QList<QList<QVariant>> vectors);
    /// Result row j holds value j of every row; a later row's values beyond the first row's
    /// length have no result row and are dropped.
    QList<QList<QVariant>> transpose(QList<QList<QVariant>> mtx);
    /// One line per row, the values' texts joined by single blanks, each line ended by "\n".
    QString rowsToText(QList<QList<QVariant>> data);

private:
    QPointer<EventSheet> m_sheet;
    int m_selectionFirstRow = 0;
    int m_selectionFirstColumn = 0;
    int m_selectionRowCount = 0;
    int m_selectionColumnCount = 0;
};
