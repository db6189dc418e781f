#include "document/eventsheet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidgetItem>
#include <QTest>

#include <limits>
#include <memory>

using Fields = QList<EventSheet::Field>;
Q_DECLARE_METATYPE(Fields)

namespace {

// "i| |1|" style: field and separator alternate, "|" between them, so blanks stay visible.
Fields fields(const QStringList &alternating)
{
    Fields result;
    for (int i = 0; i + 1 < alternating.size(); i += 2)
        result.append({alternating.at(i), alternating.at(i + 1)});
    return result;
}

QString text(const EventSheet &sheet, int row, int column)
{
    const QTableWidgetItem *cell = sheet.item(row, column);
    return cell ? cell->text() : QStringLiteral("<absent>");
}

QString separator(const EventSheet &sheet, int row, int column)
{
    const QTableWidgetItem *cell = sheet.item(row, column);
    return cell ? cell->data(Qt::UserRole).toString() : QStringLiteral("<absent>");
}

void select(EventSheet &sheet, int row, int column)
{
    sheet.selectionModel()->select(sheet.model()->index(row, column), QItemSelectionModel::Select);
}

} // namespace

class tst_EventSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction();
    void parseLine_data();
    void parseLine();
    void roundTrip_data();
    void roundTrip();
    void manualExamples_data();
    void manualExamples();
    void getLine_data();
    void getLine();
    void getLineRecordsInstruments();
    void getLineCarryMeetsAbsentCell();
    void trailingEmptyRowsAreNotWritten();
    void setFromTextRowCount_data();
    void setFromTextRowCount();
    void setFromTextAppendsColumns();
    void setFromTextBlock();
    void setFromTextReportsOneChange();
    void setFromTextEmptyText();
    void selectedRowsRange();
    void selectedRowsRangeBeyond9999Rows();
    void getSelectionTakesCrossings();
    void getSelectionEmptySeparator();
    void columnNamesFromScore_data();
    void columnNamesFromScore();
    void appendColumn();
    void setCellAndGetData();
    void writtenValueSlidesLeft_data();
    void writtenValueSlidesLeft();
    void historyUndoRedo();
    void cutCopyPaste();
    void pasteIntoBlock();

private:
    std::unique_ptr<EventSheet> m_sheet;
};

void tst_EventSheet::init()
{
    m_sheet = std::make_unique<EventSheet>();
}

void tst_EventSheet::cleanup()
{
    m_sheet.reset();
}

void tst_EventSheet::construction()
{
    QCOMPARE(m_sheet->rowCount(), 10);
    QCOMPARE(m_sheet->columnCount(), 6);
    const QStringList labels = {"Event", "p1 (instr)", "p2 (start)", "p3 (dur)", "p4", "p5"};
    const int widths[] = {50, 70, 70, 70, 50, 50};
    for (int column = 0; column < 6; ++column) {
        QCOMPARE(m_sheet->horizontalHeaderItem(column)->text(), labels.at(column));
        QCOMPARE(m_sheet->columnWidth(column), widths[column]);
    }

    const QList<QAction *> actions = m_sheet->findChildren<QAction *>();
    QCOMPARE(actions.size(), 25);
    for (QAction *action : actions) {
        QVERIFY(action->icon().isNull());
        if (action->text() == "&Send Events") {
            QCOMPARE(action->shortcut(), QKeySequence(QKeySequence::InsertLineSeparator));
            QCOMPARE(action->statusTip(), QString("Send Events to Csound"));
        } else {
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
        }
        QCOMPARE(action->isCheckable(), action->text() == "Loop Active");
    }
}

void tst_EventSheet::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Fields>("expected");
    // clang-format off
    QTest::addRow("single blanks") << "i 1 0 1 440"
        << fields({"i", " ", "1", " ", "0", " ", "1", " ", "440", ""});
    QTest::addRow("letter joined to p1") << "i1 0 1"
        << fields({"i", "", "1", " ", "0", " ", "1", ""});
    QTest::addRow("f joined to its number") << "f1 0 1024 10 1"
        << fields({"f", "", "1", " ", "0", " ", "1024", " ", "10", " ", "1", ""});
    QTest::addRow("tab and blank runs") << "i 1\t0   1"
        << fields({"i", " ", "1", "\t", "0", "   ", "1", ""});
    QTest::addRow("two comments") << "i 1 0 1 ; a ; b"
        << fields({"i", " ", "1", " ", "0", " ", "1", " ", "; a ", "", " b", ""});
    QTest::addRow("comment right after a field") << "i 1 0 1;x"
        << fields({"i", " ", "1", " ", "0", " ", "1", "", ";x", ""});
    QTest::addRow("whole-line comment") << "; section two"
        << fields({"; section two", ""});
    QTest::addRow("empty comment parts kept") << ";a;;b"
        << fields({";a", "", "", "", "b", ""});
    QTest::addRow("empty line") << "" << fields({"", ""});
    QTest::addRow("letter alone") << "i" << fields({"i", ""});
    QTest::addRow("other statement") << "t 0 120 4 60"
        << fields({"t", " ", "0", " ", "120", " ", "4", " ", "60", ""});
    QTest::addRow("quoted text with blanks") << "i 2 0 1 \"my file.wav\" 0.5"
        << fields({"i", " ", "2", " ", "0", " ", "1", " ", "\"my file.wav\"", " ", "0.5", ""});
    QTest::addRow("bracketed expression") << "i 1 [1/3] [2 * 0.5] 440"
        << fields({"i", " ", "1", " ", "[1/3]", " ", "[2 * 0.5]", " ", "440", ""});
    // Csound keeps a ";" inside a string: it does not start the comment there.
    QTest::addRow("semicolon inside quotes") << "i 1 0 1 \"a;b c\" ; note"
        << fields({"i", " ", "1", " ", "0", " ", "1", " ", "\"a;b c\"", " ", "; note", ""});
    // clang-format on
}

void tst_EventSheet::parseLine()
{
    QFETCH(QString, line);
    QFETCH(Fields, expected);
    QCOMPARE(EventSheet::parseLine(line), expected);
}

void tst_EventSheet::roundTrip_data()
{
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("expected");
    QString longIn = "f 2 0 64 -2";
    QString longOut = "f 2 0 64 -2 ";
    for (int i = 0; i < 40; ++i) {
        longIn += QStringLiteral(" %1").arg(i * 0.25);
        longOut += QStringLiteral("%1 ").arg(i * 0.25);
    }
    // clang-format off
    QTest::addRow("note") << "i 1 0 1 440" << "i 1 0 1 440 ";
    QTest::addRow("letter joined") << "i1 0 1" << "i 1 0 1 ";
    QTest::addRow("blanks after fields kept") << "i 1\t0   1  0.5" << "i 1\t0   1  0.5 ";
    QTest::addRow("leading blanks trimmed") << "   i 1 0 1" << "i 1 0 1 ";
    // The parts of a comment split at ";" are joined as they stood: no blank grows
    // before an inner ";" on every load and save.
    QTest::addRow("comments") << "i 1 0 1 ; a ; b" << "i 1 0 1 ; a ; b ";
    QTest::addRow("comment parts") << ";a;;b ;c" << ";a;;b ;c ";
    QTest::addRow("comment after a field") << "i 1 0 1;x" << "i 1 0 1 ;x ";
    QTest::addRow("comment line") << ";instr|start|dur" << ";instr|start|dur ";
    QTest::addRow("string with blanks") << "i 2 0 3 \"loop 1.wav\" 0.8"
                                         << "i 2 0 3 \"loop 1.wav\" 0.8 ";
    QTest::addRow("string with semicolon") << "i 2 0 3 \"a;b\" ; play"
                                            << "i 2 0 3 \"a;b\" ; play ";
    QTest::addRow("carry symbols") << "i 1 0 1 440\ni . + . 660\ni . < . >"
                                    << "i 1 0 1 440 \ni . + . 660 \ni . < . > ";
    QTest::addRow("f-statements") << "f 1 0 16384 10 1 ; sine\nf2 0 8 -2 1 2 3"
                                   << "f 1 0 16384 10 1 ; sine \nf 2 0 8 -2 1 2 3 ";
    QTest::addRow("blank lines and end") << "t 0 90\n\ni 1 0 1\ne\n"
                                          << "t 0 90 \n \ni 1 0 1 \ne \n ";
    QTest::addRow("crlf line ends") << "i 1 0 1\r\ni 2 1 1" << "i 1 0 1 \ni 2 1 1 ";
    QTest::addRow("expressions") << "i 1 [1/3] [2 * 0.5] 440" << "i 1 [1/3] [2 * 0.5] 440 ";
    QTest::addRow("long line") << longIn << longOut;
    // clang-format on
}

void tst_EventSheet::roundTrip()
{
    QFETCH(QString, score);
    QFETCH(QString, expected);
    m_sheet->setFromText(score);
    const QString first = m_sheet->getPlainText(false);
    QCOMPARE(first, expected);

    // The written text is a fixed point: reading it again changes nothing.
    EventSheet again;
    again.setFromText(first);
    QCOMPARE(again.getPlainText(false), first);
}

void tst_EventSheet::manualExamples_data()
{
    QTest::addColumn<QString>("path");
    const QDir examples(QStringLiteral("/usr/share/doc/csound-doc/html/examples"));
    const QStringList names = examples.entryList({QStringLiteral("*.csd")}, QDir::Files);
    if (names.isEmpty())
        QSKIP("The Csound manual's examples are not installed (csound-doc)");
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << examples.filePath(name);
}

void tst_EventSheet::manualExamples()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString csd = QString::fromUtf8(file.readAll());
    int start = csd.indexOf(QLatin1String("<CsScore"));
    const int end = csd.lastIndexOf(QLatin1String("</CsScore>"));
    if (start < 0 || end < 0)
        QSKIP("no score section");
    start = csd.indexOf(QLatin1Char('>'), start) + 1;
    const QString score = csd.mid(start, end - start);

    m_sheet->setFromText(score);
    const QString written = m_sheet->getPlainText(false);
    // Only blanks change: every field, comment and string keeps its characters and order.
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    QCOMPARE(QString(written).remove(blanks), QString(score).remove(blanks));
    // A second load and save gives exactly the first.
    EventSheet again;
    again.setFromText(written);
    QCOMPARE(again.getPlainText(false), written);
}

void tst_EventSheet::getLine_data()
{
    QTest::addColumn<QString>("score");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("toSeconds");
    QTest::addColumn<bool>("resolveCarry");
    QTest::addColumn<double>("tempo");
    QTest::addColumn<double>("p2Offset");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("carry") << "i 1 0 2 440\ni 1 2 . ." << 1 << false << true << 60.0 << 0.0
                           << "i 1 2 2 440 ";
    QTest::addRow("carry at tempo 120") << "i 1 0 2 440\ni 1 2 . ." << 1 << true << true
                                        << 120.0 << 0.0
                                        << "i 1 1.00000000 1.00000000 440 ";
    QTest::addRow("carry over two rows") << "i 1 0 2 440\ni 1 2 . .\ni 1 4 . ." << 2 << false
                                         << true << 60.0 << 0.0 << "i 1 4 2 440 ";
    QTest::addRow("carry not resolved") << "i 1 0 2 440\ni 1 2 . ." << 1 << true << false
                                        << 120.0 << 0.0 << "i 1 1.00000000 . . ";
    QTest::addRow("negative p2 offset") << "i 1 2 1" << 0 << true << false << 60.0 << -2.0
                                        << "i 1 0.00000000 1.00000000 ";
    QTest::addRow("half a second") << "i 1 1 0.5" << 0 << true << false << 60.0 << 0.0
                                   << "i 1 1.00000000 0.50000000 ";
    QTest::addRow("score symbols unchanged") << "i 1 + <" << 0 << true << false << 120.0
                                             << 0.0 << "i 1 + < ";
    QTest::addRow("f-statement never converted") << "f 1 0 1024 10 1" << 0 << true << false
                                                 << 120.0 << 0.0 << "f 1 0 1024 10 1 ";
    QTest::addRow("carried letter is no event") << "i 1 0 1\n. 1 4 1" << 1 << true << true
                                                << 120.0 << 0.0 << "i 1 4 1 ";
    QTest::addRow("row outside the table") << "i 1 0 1" << 12 << true << true << 60.0 << 0.0
                                           << "";
    // clang-format on
}

void tst_EventSheet::getLine()
{
    QFETCH(QString, score);
    QFETCH(int, row);
    QFETCH(bool, toSeconds);
    QFETCH(bool, resolveCarry);
    QFETCH(double, tempo);
    QFETCH(double, p2Offset);
    QFETCH(QString, expected);
    m_sheet->setFromText(score);
    m_sheet->setTempo(tempo);
    QCOMPARE(m_sheet->getLine(row, toSeconds, false, resolveCarry, p2Offset), expected);
}

void tst_EventSheet::getLineRecordsInstruments()
{
    m_sheet->setFromText("i 1 0 1\ni 2.5 0 1\ni 1 1 1\ni . 2 1\nf 7 0 8 10 1\ni x 0 1");
    for (int row = 0; row < 6; ++row)
        m_sheet->getLine(row, true, true, true, 0.0);
    QCOMPARE(m_sheet->getActiveInstruments(), QList<double>({1.0, 2.5}));

    // Without recordInstruments nothing is added.
    m_sheet->setFromText("i 9 0 1");
    m_sheet->getLine(0, true, false, true, 0.0);
    QCOMPARE(m_sheet->getActiveInstruments(), QList<double>({1.0, 2.5}));
}

void tst_EventSheet::getLineCarryMeetsAbsentCell()
{
    // Row 0 has no cell in column 3: the carry walk stops there with nothing.
    m_sheet->setFromText("i 1 0\ni 1 1 .");
    QCOMPARE(text(*m_sheet, 0, 3), QString("<absent>"));
    QCOMPARE(m_sheet->getLine(1, false, false, true, 0.0), QString("i 1 1  "));
}

void tst_EventSheet::trailingEmptyRowsAreNotWritten()
{
    QCOMPARE(m_sheet->getPlainText(false), QString());

    m_sheet->setFromText("i 1 0 1\ni 2 0 1\ni 3 0 1");
    QCOMPARE(m_sheet->rowCount(), 10);
    QCOMPARE(m_sheet->getPlainText(false), QString("i 1 0 1 \ni 2 0 1 \ni 3 0 1 "));

    // A row without cells between others stays an empty line; the rows after the last
    // cell are not written.
    delete m_sheet->takeItem(1, 0);
    delete m_sheet->takeItem(1, 1);
    delete m_sheet->takeItem(1, 2);
    delete m_sheet->takeItem(1, 3);
    QCOMPARE(m_sheet->getPlainText(false), QString("i 1 0 1 \n\ni 3 0 1 "));

    // A trailing empty line of the score is one empty cell and is kept.
    m_sheet->clear();
    m_sheet->setFromText("e\n");
    QCOMPARE(m_sheet->getPlainText(false), QString("e \n "));
}

void tst_EventSheet::setFromTextRowCount_data()
{
    QTest::addColumn<int>("numRows");
    QTest::addColumn<int>("expectedRows");
    QTest::addRow("one row per line, never shrinks") << 0 << 10;
    QTest::addRow("exact fit") << -1 << 3;
    QTest::addRow("fixed count beyond the sheet") << 12 << 12;
}

void tst_EventSheet::setFromTextRowCount()
{
    QFETCH(int, numRows);
    QFETCH(int, expectedRows);
    m_sheet->setFromText("i 1 0 1\ni 2 0 1\ni 3 0 1", 0, 0, numRows, 0, true);
    QCOMPARE(m_sheet->rowCount(), expectedRows);
    QCOMPARE(text(*m_sheet, 2, 1), QString("3"));
}

void tst_EventSheet::setFromTextAppendsColumns()
{
    m_sheet->setFromText("i 1 0 1 440 0.5 3 7");
    QCOMPARE(m_sheet->columnCount(), 8);
    QCOMPARE(m_sheet->horizontalHeaderItem(6)->text(), QString("p6"));
    QCOMPARE(m_sheet->horizontalHeaderItem(7)->text(), QString("p7"));
    QCOMPARE(m_sheet->columnWidth(7), 50);
    QCOMPARE(text(*m_sheet, 0, 7), QString("7"));
}

void tst_EventSheet::setFromTextBlock()
{
    m_sheet->setFromText("i 1 0 1 440 0.5\ni 2 0 1 440 0.5");
    // A block of 2 columns from (1, 1): fields beyond it are dropped, missing ones blanked,
    // cells right of it keep their content.
    m_sheet->setFromText("7 8 9\n5", 1, 1, 2, 2, true);
    QCOMPARE(m_sheet->getPlainText(false), QString("i 1 0 1 440 0.5 \ni 7 8 1 440 0.5 \n5  "));
    QCOMPARE(separator(*m_sheet, 2, 2), QString());
    QCOMPARE(text(*m_sheet, 2, 3), QString("<absent>"));
}

void tst_EventSheet::setFromTextReportsOneChange()
{
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    QSignalSpy changed(m_sheet.get(), &QTableWidget::cellChanged);
    m_sheet->setFromText("i 1 0 1\ni 2 0 1", 0, 0, 0, 0, false);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(modified.size(), 1);
    m_sheet->setFromText("i 3 0 1", 0, 0, 0, 0, true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(modified.size(), 1);
}

void tst_EventSheet::setFromTextEmptyText()
{
    EventSheet sheet;
    sheet.setRowCount(0);
    sheet.setFromText(QString(), 0, 0, -1, 0, true);
    QCOMPARE(sheet.rowCount(), 1);
    QCOMPARE(text(sheet, 0, 0), QString());
    QCOMPARE(sheet.getPlainText(false), QString(" "));
}

void tst_EventSheet::selectedRowsRange()
{
    const QPair<int, int> none = m_sheet->getSelectedRowsRange();
    QCOMPARE(none.first, std::numeric_limits<int>::max());
    QCOMPARE(none.second, -1);

    select(*m_sheet, 5, 0);
    select(*m_sheet, 2, 3);
    QCOMPARE(m_sheet->getSelectedRowsRange(), qMakePair(2, 5));
}

void tst_EventSheet::selectedRowsRangeBeyond9999Rows()
{
    m_sheet->setRowCount(12000);
    select(*m_sheet, 10500, 1);
    select(*m_sheet, 11000, 2);
    QCOMPARE(m_sheet->getSelectedRowsRange(), qMakePair(10500, 11000));
}

void tst_EventSheet::getSelectionTakesCrossings()
{
    m_sheet->setFromText("a b c\nd e f");
    select(*m_sheet, 0, 0);
    select(*m_sheet, 1, 2);
    QCOMPARE(m_sheet->getSelection(false), QString("a c \nd f "));
    QCOMPARE(m_sheet->getSelection(true), QString("a c \nd f "));
    QCOMPARE(text(*m_sheet, 0, 0), QString("<absent>"));
    QCOMPARE(text(*m_sheet, 1, 2), QString("<absent>"));
    QCOMPARE(m_sheet->getPlainText(false), QString("b \ne "));
}

void tst_EventSheet::getSelectionEmptySeparator()
{
    m_sheet->setFromText("i 1 0 1\t440");
    select(*m_sheet, 0, 3);
    QCOMPARE(m_sheet->getSelection(false), QString("1\t"));
    m_sheet->clearSelection();
    select(*m_sheet, 0, 4);
    QCOMPARE(m_sheet->getSelection(false), QString("440 "));
}

void tst_EventSheet::columnNamesFromScore_data()
{
    QTest::addColumn<QString>("score");
    QTest::addColumn<QStringList>("labels");
    const QStringList initial = {"Event", "p1 (instr)", "p2 (start)", "p3 (dur)", "p4", "p5"};
    // clang-format off
    QTest::addRow("five names") << ";instr | start|dur |amp|freq\ni 1 0 1"
        << QStringList({"Event", "p1\ninstr", "p2\nstart", "p3\ndur", "p4\namp", "p5\nfreq"});
    QTest::addRow("three parts change nothing") << ";instr|start|dur\ni 1 0 1" << initial;
    QTest::addRow("no comment") << "i 1|2|3|4" << initial;
    // clang-format on
}

void tst_EventSheet::columnNamesFromScore()
{
    QFETCH(QString, score);
    QFETCH(QStringList, labels);
    m_sheet->setFromText(score);
    m_sheet->getColumnNamesFromScore();
    QCOMPARE(m_sheet->columnCount(), 6);
    for (int column = 0; column < 6; ++column)
        QCOMPARE(m_sheet->horizontalHeaderItem(column)->text(), labels.at(column));
}

void tst_EventSheet::appendColumn()
{
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    m_sheet->appendColumn();
    QCOMPARE(m_sheet->columnCount(), 7);
    QCOMPARE(m_sheet->horizontalHeaderItem(6)->text(), QString("p6"));
    QCOMPARE(m_sheet->columnWidth(6), 50);
    QCOMPARE(modified.size(), 0);
}

void tst_EventSheet::setCellAndGetData()
{
    m_sheet->setRowCount(2);
    m_sheet->setFromText("i 1", 0, 0, 0, 0, true);
    m_sheet->setCell(0, 2, 3.5); // next to a filled cell: stays where it was written
    m_sheet->setCell(5, 0, "out of the sheet"); // ignored, nothing created
    const QList<QList<QVariant>> data = m_sheet->getData();
    QCOMPARE(data.size(), 2);
    QCOMPARE(data.at(0).size(), 6);
    QCOMPARE(data.at(0).at(0), QVariant("i"));
    QCOMPARE(data.at(0).at(1), QVariant("1"));
    QCOMPARE(data.at(0).at(2).toDouble(), 3.5);
    QVERIFY(data.at(0).at(3).isNull());
    QVERIFY(data.at(1).at(0).isNull());
    QCOMPARE(m_sheet->rowCount(), 2);
}

void tst_EventSheet::writtenValueSlidesLeft_data()
{
    QTest::addColumn<QString>("row");    // the row's text before the edit
    QTest::addColumn<int>("column");     // where the value is typed
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");   // the column it ends in
    QTest::addColumn<QString>("written"); // the row's text afterwards
    // clang-format off
    QTest::addRow("a number behind empty cells moves to column 0")
        << "" << 4 << "7" << 0 << "7 ";
    // The empty line loaded holds one empty cell, written as its blank.
    QTest::addRow("zero stays where it was typed") << "" << 4 << "0" << 4 << " 0 ";
    QTest::addRow("zero written as a decimal stays too") << "" << 4 << "0.0" << 4 << " 0.0 ";
    QTest::addRow("a text moves") << "" << 3 << "e" << 0 << "e ";
    QTest::addRow("it stops next to a filled cell") << "i 1" << 5 << "440" << 2 << "i 1 440 ";
    QTest::addRow("right of a filled cell it stays") << "i 1" << 2 << "440" << 2 << "i 1 440 ";
    QTest::addRow("column 0 stays") << "" << 0 << "i" << 0 << "i ";
    // The empty row of a score's last line holds one empty cell: the value takes its place.
    QTest::addRow("an empty cell is replaced") << "\n" << 2 << "f" << 0 << "f ";
    // clang-format on
}

void tst_EventSheet::writtenValueSlidesLeft()
{
    QFETCH(QString, row);
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(int, expected);
    QFETCH(QString, written);
    // The edited row is the last line of the text loaded.
    const int line = int(row.count('\n'));
    m_sheet->setFromText(row, 0, 0, 0, 0, true);
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);

    m_sheet->setItem(line, column, new QTableWidgetItem(value)); // as the cell editor commits

    QCOMPARE(text(*m_sheet, line, expected), value);
    for (int c = expected + 1; c < m_sheet->columnCount(); ++c)
        QCOMPARE(text(*m_sheet, line, c), QString("<absent>"));
    QCOMPARE(m_sheet->getLine(line), written);
    QCOMPARE(modified.count(), 1); // one change, however far the value moved
}

void tst_EventSheet::historyUndoRedo()
{
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    m_sheet->setFromText("i 1 0 1"); // the first step replaces the empty snapshot
    m_sheet->undo();
    QCOMPARE(text(*m_sheet, 0, 1), QString("1"));

    m_sheet->item(0, 1)->setText("2");
    m_sheet->item(0, 1)->setText("3");
    m_sheet->item(0, 1)->setText("4");
    m_sheet->markHistory(); // no change: no new step
    const int before = modified.size();
    m_sheet->undo();
    m_sheet->undo();
    QCOMPARE(text(*m_sheet, 0, 1), QString("2"));
    QCOMPARE(m_sheet->getPlainText(false), QString("i 2 0 1 "));
    QCOMPARE(modified.size(), before + 2); // undo is an edit of the score
    m_sheet->redo();
    QCOMPARE(text(*m_sheet, 0, 1), QString("3"));

    m_sheet->item(0, 1)->setText("9"); // drops the redo step
    m_sheet->redo();
    QCOMPARE(text(*m_sheet, 0, 1), QString("9"));
    m_sheet->undo();
    QCOMPARE(text(*m_sheet, 0, 1), QString("3"));

    m_sheet->clearHistory();
    m_sheet->undo();
    QCOMPARE(text(*m_sheet, 0, 1), QString("3"));
}

void tst_EventSheet::cutCopyPaste()
{
    m_sheet->setFromText("i 1 0 1\ni 2 0 1");
    select(*m_sheet, 0, 1);
    m_sheet->copy(false);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("1 "));
    QCOMPARE(text(*m_sheet, 0, 1), QString("1"));

    m_sheet->cut();
    QCOMPARE(text(*m_sheet, 0, 1), QString("<absent>"));
    QCOMPARE(m_sheet->getPlainText(false), QString("i 0 1 \ni 2 0 1 "));

    // Two lines of three fields pasted at the single cell (3, 1).
    QGuiApplication::clipboard()->setText("a b c\nd e f");
    m_sheet->clearSelection();
    select(*m_sheet, 3, 1);
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    m_sheet->paste();
    QCOMPARE(modified.size(), 1);
    QCOMPARE(m_sheet->getLine(3), QString("a b c "));
    QCOMPARE(m_sheet->getLine(4), QString("d e f "));
    QCOMPARE(text(*m_sheet, 3, 0), QString("<absent>"));

    // Undo shows the snapshot's text exactly: no cells filled with blanks are left behind.
    m_sheet->undo();
    QCOMPARE(text(*m_sheet, 3, 1), QString("<absent>"));
    QCOMPARE(m_sheet->getPlainText(false), QString("i 0 1 \ni 2 0 1 "));
}

void tst_EventSheet::pasteIntoBlock()
{
    QGuiApplication::clipboard()->setText("a b c\nd e f");
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            select(*m_sheet, row, column);
    m_sheet->paste();
    QCOMPARE(m_sheet->getPlainText(false), QString("a b \nd e "));

    // Nothing selected: written from the top left cell.
    EventSheet sheet;
    sheet.paste();
    QCOMPARE(sheet.getPlainText(false), QString("a b c \nd e f "));
}

QTEST_MAIN(tst_EventSheet)
#include "tst_eventsheet.moc"
