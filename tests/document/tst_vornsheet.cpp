/*
 * Tests an object that gives scripts access to an event sheet: it reads rows as text or values,
 * sets cells and works on matrices of values. Many slots take the object to work on as an
 * argument, so one object can act for another, as factory does in withoutSheet(). The sheets are
 * local to the tests and the object only gets a pointer; without one, reading gives empty results.
 * The last two tests hold the slot signatures fast, by which a script host finds the slots.
 */
#include "document/vornsheet.h"

#include "document/eventsheet.h"

#include <QMetaMethod>
#include <QTest>

#include <memory>

using Rows = QList<QList<QVariant>>;

class tst_VornSheet : public QObject
{
    Q_OBJECT

private slots:
    void textOfTheSheet();
    void rowsToText_data();
    void rowsToText();
    void transpose_data();
    void transpose();
    void valuesByRow();
    void withoutSheet();
    void placeholdersChangeNothing();
    void setCellValue();
    void slotOrder();
    void slotsByName();
};

void tst_VornSheet::textOfTheSheet()
{
    EventSheet sheet;
    // One row of three cells, so that text() and allRows() have no empty cells to report.
    sheet.setRowCount(1);
    sheet.setColumnCount(3);
    sheet.setFromText("i 1 0", 0, 0, 0, 0, true);
    VornSheet object(nullptr, &sheet);
    QCOMPARE(object.text(&object), QString("i 1 0\n"));
    // The cells come back as strings, numbers too. The extra brackets keep the commas of the list
    // from splitting the macro's arguments.
    QCOMPARE(object.allRows(&object), (Rows{{"i", "1", "0"}}));
    QVERIFY(object.testConsistency());
}

void tst_VornSheet::rowsToText_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("text");
    // Values are joined by one blank and each row ends with a line feed. An empty value keeps its
    // place, so there are two blanks between "a" and "b".
    QTest::addRow("empty value") << Rows{{"a", QVariant(), "b"}} << "a  b\n";
    QTest::addRow("empty first row") << Rows{{}, {"x"}} << "\nx\n";
    QTest::addRow("numbers") << Rows{{1, 2.5}} << "1 2.5\n";
    QTest::addRow("nothing") << Rows{} << "";
}

void tst_VornSheet::rowsToText()
{
    QFETCH(Rows, rows);
    QFETCH(QString, text);
    VornSheet object;
    QCOMPARE(object.rowsToText(rows), text);
}

void tst_VornSheet::transpose_data()
{
    QTest::addColumn<Rows>("matrix");
    QTest::addColumn<Rows>("expected");
    QTest::addRow("two by three") << Rows{{1, 2, 3}, {4, 5, 6}} << Rows{{1, 4}, {2, 5}, {3, 6}};
    QTest::addRow("empty") << Rows{} << Rows{};
    // The first row sets the number of rows in the result. Here it has one value, so the 3 of the
    // second row is dropped.
    QTest::addRow("later row longer") << Rows{{1}, {2, 3}} << Rows{{1, 2}};
    // A missing value is left out and not filled up, so the second result row has one value only.
    QTest::addRow("later row shorter") << Rows{{1, 2}, {3}} << Rows{{1, 3}, {2}};
}

void tst_VornSheet::transpose()
{
    QFETCH(Rows, matrix);
    QFETCH(Rows, expected);
    VornSheet object;
    QCOMPARE(object.transpose(matrix), expected);
}

void tst_VornSheet::valuesByRow()
{
    EventSheet sheet;
    VornSheet object(nullptr, &sheet);
    QCOMPARE(object.getValuesByRow(Rows{{1, 2}, {3}}), (QVariantList{1, 2, 3}));
    object.setSheetPointer(nullptr);
    // The values come from the argument, yet the result is empty: getValuesByRow() needs a sheet
    // to be set.
    QCOMPARE(object.getValuesByRow(Rows{{1, 2}, {3}}), QVariantList());
}

void tst_VornSheet::withoutSheet()
{
    VornSheet factory;
    // The new object has no parent, so the caller owns it; the unique_ptr deletes it if a check
    // below returns early.
    std::unique_ptr<VornSheet> made(factory.new_VornSheet());
    QVERIFY(made);
    QCOMPARE(made->parent(), nullptr);
    QCOMPARE(factory.allRows(made.get()), Rows());
    QCOMPARE(factory.text(made.get()), QString());
    factory.setCellValue(made.get(), 0, 0, 1); // no sheet: nothing
    QCOMPARE(factory.selection(made.get()), QVariantList());
    QCOMPARE(factory.selectionText(made.get()), QString());
    // release() gives the object up first, so that the unique_ptr does not delete it a second
    // time.
    factory.delete_VornSheet(made.release());
    factory.delete_VornSheet(nullptr);
}

void tst_VornSheet::placeholdersChangeNothing()
{
    EventSheet sheet;
    sheet.setFromText("i 1 0 1", 0, 0, 0, 0, true);
    VornSheet object(nullptr, &sheet);
    const Rows rows{{"x", "y"}};
    QVERIFY(object.setRows(rows));
    QVERIFY(object.setRows(rows, 0, 0, 1, 2));
    QVERIFY(object.setValues(QVariantList{1, 2}, 0));
    QVERIFY(object.setText("i 9 9 9", 0, 0));
    // The four calls above returned true, and the sheet still holds the text it was loaded with.
    QCOMPARE(sheet.getPlainText(false), QString("i 1 0 1 "));
    QCOMPARE(object.sort(Rows{{"i", 1, 2}, {"i", 1, 0}}), Rows());
    QCOMPARE(object.sort(Rows{{"i", 1, 2}}, 3), Rows());
    QCOMPARE(object.selectionRows(&object), Rows());
    QCOMPARE(object.selectionFullRows(&object), Rows());
}

void tst_VornSheet::setCellValue()
{
    EventSheet sheet;
    sheet.setFromText("i 1 0 1", 0, 0, 0, 0, true);
    VornSheet object(nullptr, &sheet);
    // Row and column count from 0, so the fourth field changes from 1 to 2.5.
    object.setCellValue(&object, 0, 3, 2.5);
    QCOMPARE(sheet.getLine(0), QString("i 1 0 2.5 "));
}

void tst_VornSheet::slotOrder()
{
    const QMetaObject *meta = &VornSheet::staticMetaObject;
    QCOMPARE(QString(meta->className()), QString("VornSheet"));
    QStringList found;
    // methodOffset() skips the methods inherited from QObject. Moc lists one more signature for
    // each default argument that can be left out, so setRows() with four of them shows up five
    // times.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Slot)
            found << QString::fromLatin1(meta->method(i).methodSignature());
    // Moc notes parameter types by their spelling, so the full type stands here instead of the
    // alias Rows.
    const QString rows = "QList<QList<QVariant>>";
    const QStringList expected = {
        "new_VornSheet()",
        "delete_VornSheet(VornSheet*)",
        "text(VornSheet*)",
        "allRows(VornSheet*)",
        "selectionText(VornSheet*)",
        "selection(VornSheet*)",
        "selectionRows(VornSheet*)",
        "selectionFullRows(VornSheet*)",
        "setCellValue(VornSheet*,int,int,QVariant)",
        "setRows(" + rows + ",int,int,int,int)",
        "setRows(" + rows + ",int,int,int)",
        "setRows(" + rows + ",int,int)",
        "setRows(" + rows + ",int)",
        "setRows(" + rows + ")",
        "setValues(QVariantList,int,int,int,int)",
        "setValues(QVariantList,int,int,int)",
        "setValues(QVariantList,int,int)",
        "setValues(QVariantList,int)",
        "setValues(QVariantList)",
        "setText(QString,int,int,int,int)",
        "setText(QString,int,int,int)",
        "setText(QString,int,int)",
        "setText(QString,int)",
        "setText(QString)",
        "sort(" + rows + ",int)",
        "sort(" + rows + ")",
        "transpose(" + rows + ")",
        "rowsToText(" + rows + ")",
    };
    // Compared as lists, so a slot that is moved, added or renamed fails the test even when the
    // others stay.
    QCOMPARE(found, expected);
}

void tst_VornSheet::slotsByName()
{
    // A script host calls the slots by name.
    VornSheet object;
    Rows result;
    // The types are written out as in the slot signatures, because the lookup goes by type names
    // as well. invokeMethod() returns false when no slot fits.
    QVERIFY(QMetaObject::invokeMethod(&object, "transpose",
                                      Q_RETURN_ARG(QList<QList<QVariant>>, result),
                                      Q_ARG(QList<QList<QVariant>>, (Rows{{1, 2}}))));
    QCOMPARE(result, (Rows{{1}, {2}}));
    VornSheet *made = nullptr;
    QVERIFY(QMetaObject::invokeMethod(&object, "new_VornSheet", Q_RETURN_ARG(VornSheet *, made)));
    QVERIFY(made);
    // Handed back through the slot, as the object has no parent that would delete it.
    QVERIFY(QMetaObject::invokeMethod(&object, "delete_VornSheet", Q_ARG(VornSheet *, made)));
}

QTEST_MAIN(tst_VornSheet)
#include "tst_vornsheet.moc"
