/*
 * Checks the score table EventSheet with Qt Test: a test loads a score, acts through public calls,
 * menu actions or simulated keys, and compares cells, written text, signals and prompts. init()
 * builds a new sheet and puts a recording handler in place of the message boxes, and cleanup()
 * takes both away again, so tests share no sheet; the clipboard and the folder of user scripts do
 * outlive a test. Selections are built up cell by cell and only grow until cleared. Modal dialogs
 * must have their answer queued before the action that opens them, and script tests start a real
 * interpreter and wait for its end.
 */
#include "document/eventsheet.h"

#include "base/userprompt.h"
#include "tests/testing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidgetItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>

using Fields = QList<EventSheet::Field>;
// Lets addColumn<Fields>() and QFETCH carry the list inside a QVariant. The macro specialises a Qt
// template, so it has to stand at global scope, before the unnamed namespace opens.
Q_DECLARE_METATYPE(Fields)

namespace {

// "i| |1|" style: field and separator alternate, "|" between them, so blanks stay visible.
Fields fields(const QStringList &alternating)
{
    Fields result;
    // Steps over pairs, and i + 1 must still lie inside the list, so an odd last string is dropped
    // silently. A field that ends a line therefore needs its empty separator written out: {"i",
    // ""} makes one field, {"i"} alone makes none.
    for (int i = 0; i + 1 < alternating.size(); i += 2)
        result.append({alternating.at(i), alternating.at(i + 1)});
    return result;
}

// Tells a cell that does not exist from one with empty text: item() gives a null pointer for the
// first, which comes back as "<absent>", while the second gives "". Many tests depend on the
// difference, because an empty cell is written as a blank and an absent one is not written at all.
QString text(const EventSheet &sheet, int row, int column)
{
    const QTableWidgetItem *cell = sheet.item(row, column);
    return cell ? cell->text() : QStringLiteral("<absent>");
}

// The blanks that followed a field in the score are kept in the Qt::UserRole data of that field's
// cell, apart from the text shown.
QString separator(const EventSheet &sheet, int row, int column)
{
    const QTableWidgetItem *cell = sheet.item(row, column);
    return cell ? cell->data(Qt::UserRole).toString() : QStringLiteral("<absent>");
}

// Adds one cell to the selection. The flag is Select without Clear, so repeated calls pile up,
// also over cells far apart; a test that wants a new selection calls clearSelection() first. The
// order of calls counts too, see sendEventsOffsetStartsAtZero().
void select(EventSheet &sheet, int row, int column)
{
    sheet.selectionModel()->select(sheet.model()->index(row, column), QItemSelectionModel::Select);
}

// Finds an action among the sheet's children by its exact text, so the "&" of the mnemonic and any
// trailing dots belong to the name. Without a match the result is null, and callers use it
// unchecked: a renamed action has to be renamed here as well.
QAction *action(const EventSheet &sheet, const QString &text)
{
    const QList<QAction *> actions = sheet.findChildren<QAction *>();
    for (QAction *candidate : actions)
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

/// Answers the next modal dialog once the event loop runs: `answer` gets the dialog.
void answerDialog(std::function<void(QDialog *)> answer)
{
    // Call this before the action that opens the dialog: a modal dialog keeps trigger() from
    // returning, and the zero timer fires inside the dialog's own event loop. The lambda copies
    // `answer`, since the parameter is gone by the time it runs.
    QTimer::singleShot(0, qApp, [answer] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Without a modal dialog `answer` is not called, so the checks in it are not made and this
        // warning is the only trace.
        if (!dialog) {
            qWarning("no modal dialog");
            return;
        }
        answer(dialog);
    });
}

// Picks a number box by its place among the dialog's children; value() gives a null pointer past
// the last one instead of failing. In "&Fill Cells" the places 0, 1 and 2 are the boxes that start
// at 1, 5 and 1.
QDoubleSpinBox *box(QDialog *dialog, int index = 0)
{
    return dialog->findChildren<QDoubleSpinBox *>().value(index);
}

/// The texts of a menu's entries, "-" for a separator, "name>" for a submenu.
QStringList entries(const QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *entry : actions) {
        // The separator test comes first because a separator is a QAction as well and would
        // otherwise be listed by its text.
        if (entry->isSeparator())
            texts << QStringLiteral("-");
        else if (entry->menu())
            texts << entry->text() + QLatin1Char('>');
        else
            texts << entry->text();
    }
    return texts;
}

// Looks for the title without the ">" that entries() adds, and passes over a plain entry of the
// same text. A null result is an answer too: scriptMenuDepth() uses it to show that a folder was
// left out.
QMenu *submenu(const QMenu *menu, const QString &title)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *entry : actions)
        if (entry->menu() && entry->text() == title)
            return entry->menu();
    return nullptr;
}

bool writeText(const QString &path, const QByteArray &text)
{
    // Makes the parent folders first, so that a name such as "sub/one.py" can be written into a
    // temporary folder that is still empty. Where the folder exists already, mkpath() succeeds and
    // changes nothing.
    QDir().mkpath(QFileInfo(path).path());
    return writeFile(path, text);
}

} // namespace

// Qt Test finds the private slots through the meta-object and calls them in the order declared. A
// slot ending in _data() fills a table, and the slot named without that ending then runs once for
// each row, with init() before and cleanup() after each run. The functions in the plain private
// section are helpers that the runner does not call.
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
    void wideLines_data();
    void wideLines();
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
    void transformationIsOneStep_data();
    void transformationIsOneStep();
    void cutCopyPaste();
    void pasteIntoBlock();

    // Sending and loop.
    void sendSelectedRange();
    void sendEventsOffsetStartsAtZero();
    void sendManyRows();
    void stopEventsTurnsOffInstruments();
    void loopInterval_data();
    void loopInterval();
    void invalidTempoAndLengthIgnored();
    void loopStates();
    void loopWithoutRangeSendsEmptyLines();
    void loopTenPassesASecond();
    void stopEventsFromEachState_data();
    void stopEventsFromEachState();
    void loopTintIsPresentationOnly();

    // History and keys.
    void undoBringsDeletedRowsBack();
    void firstChangeReplacesEmptySnapshot();
    void keys_data();
    void keys();
    void shiftReturnSends();
    void userEditIsOneStep();
    void dragAndDropFollowsSelection();

    // Transformations.
    void arithmetic_data();
    void arithmetic();
    void addWithoutNumbersRecordsNothing();
    void randomizeIntegers();
    void randomizeDecimals();
    void randomizeMaximumBelowMinimum();
    void reverseColumn();
    void reverseTwoColumns();
    void shuffleTooFewOrNoIterations();
    void shuffleKeepsValues();
    void rotate_data();
    void rotate();
    void fill_data();
    void fill();
    void dialogsRunTheirOperation();
    void fillDialogFromSetsTo();
    void escapeChangesNothing();
    void transformationBoxes_data();
    void transformationBoxes();

    // Rows, columns and menu.
    void appendRows_data();
    void appendRows();
    void appendColumns();
    void deleteLastColumn();
    void deleteSelectedRows();
    void contextMenuOrder();
    void lookOfTheSheetAndItsMenu();

    // Scripts.
    void scriptDirectorySlash();
    void scriptMenuFolders();
    void scriptMenuDepth();
    void dataModuleExample();
    void dataModuleWithoutSelection();
    void dataModuleCellsImport();
    void scriptOutputWritten_data();
    void scriptOutputWritten();
    void scriptFailure_data();
    void scriptFailure();
    void scriptNamedLikeTheModulesRefused();
    void scriptNamedLikeAnOption_data();
    void scriptNamedLikeAnOption();
    void scriptStopAndDirectory();
    void scriptStopWhileIdleIsDropped();
    void closingDuringARun();
    void builtinScripts_data();
    void builtinScripts();
    void conversionsMatchCsound();
    void tkTestWithoutDisplay();

private:
    /// Runs a script and waits for its end; false when it did not end in time.
    bool runAndWait(const QString &path, int timeout = waitLimitMs);
    /// A user script in m_scripts.
    QString userScript(const QString &name, const QByteArray &code);
    /// Whether the interpreter of the sheet's script run has started and runs.
    bool scriptRunning() const
    {
        // QProcess starts asynchronously and passes through Starting before Running. Tests that
        // stop a script or destroy the sheet wait for this state first, so that they meet an
        // interpreter that is really at work.
        const QProcess *process = m_sheet->findChild<QProcess *>();
        return process && process->state() == QProcess::Running;
    }

    // Held by pointer so that init() can build a new sheet for each run and closingDuringARun()
    // can destroy one in the middle of a test.
    std::unique_ptr<EventSheet> m_sheet;
    // Lives as long as the test object, not just one test, so scripts written under the same name,
    // such as "sleeps.py", share one path.
    QTemporaryDir m_scripts;
    // The requests noted by the handler of init(), in order. An empty list after a script run
    // means that no error was shown.
    QList<PromptRequest> m_prompts;
};

void tst_EventSheet::init()
{
    m_prompts.clear();
    // Notes each request and answers it with Ok, so that a run needs nobody to click. It is set
    // before the sheet is built, and because it captures `this`, cleanup() has to take it out
    // again.
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts << request;
        return int(QMessageBox::Ok);
    });
    m_sheet = std::make_unique<EventSheet>();
}

void tst_EventSheet::cleanup()
{
    // The sheet goes first, while the recording handler is still in place to answer a prompt
    // raised during its destruction.
    m_sheet.reset();
    UserPrompt::setHandler({});
}

// Column 0 holds the event letter and column n the p-field n, so six columns reach p5. Other tests
// count on this starting size of 10 rows and 6 columns.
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
    // More than the context menu offers: "Loop Active", for one, belongs to the sheet but does not
    // appear in the list of contextMenuOrder().
    QCOMPARE(actions.size(), 25);
    for (QAction *action : actions) {
        QVERIFY(action->icon().isNull());
        if (action->text() == "&Send Events") {
            // On Linux this standard key is Shift+Return, the key that shiftReturnSends() types.
            // No other action of the sheet may claim a shortcut, as the else branch checks.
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
    // The split between letter and number is recorded as an empty separator, which tells "i1" from
    // "i 1" although both give the same two fields.
    QTest::addRow("letter joined to p1") << "i1 0 1"
        << fields({"i", "", "1", " ", "0", " ", "1", ""});
    QTest::addRow("f joined to its number") << "f1 0 1024 10 1"
        << fields({"f", "", "1", " ", "0", " ", "1024", " ", "10", " ", "1", ""});
    QTest::addRow("tab and blank runs") << "i 1\t0   1"
        << fields({"i", " ", "1", "\t", "0", "   ", "1", ""});
    // A comment behind other fields is cut at its inner ";": the first part keeps the leading ";",
    // the later parts lose theirs. The empty separator after "; a " is what lies between the two
    // parts.
    QTest::addRow("two comments") << "i 1 0 1 ; a ; b"
        << fields({"i", " ", "1", " ", "0", " ", "1", " ", "; a ", "", " b", ""});
    QTest::addRow("comment right after a field") << "i 1 0 1;x"
        << fields({"i", " ", "1", " ", "0", " ", "1", "", ";x", ""});
    QTest::addRow("whole-line comment") << "; section two"
        << fields({"; section two", ""});
    // A line that starts with ";" stays one field, however many more ";" it holds. The same text
    // behind a note is cut into parts, as the row "empty comment parts kept" shows.
    QTest::addRow("comment line with inner semicolons") << ";a;;b"
        << fields({";a;;b", ""});
    QTest::addRow("comment line of semicolons") << QString(3200, ';')
        << fields({QString(3200, ';'), ""});
    // The two ";" in a row leave an empty part between "a" and "b". It has to survive as a field
    // of its own, otherwise the number of ";" could not be restored on saving.
    QTest::addRow("empty comment parts kept") << "i1 ;a;;b"
        << fields({"i", "", "1", " ", ";a", "", "", "", "b", ""});
    // An empty line gives one empty field, not an empty list. Loading it therefore makes one cell,
    // and that cell is later written as a single blank.
    QTest::addRow("empty line") << "" << fields({"", ""});
    QTest::addRow("letter alone") << "i" << fields({"i", ""});
    QTest::addRow("other statement") << "t 0 120 4 60"
        << fields({"t", " ", "0", " ", "120", " ", "4", " ", "60", ""});
    // Quotes and brackets hold a field together: the blank in "my file.wav" and the blanks in [2 *
    // 0.5] are not separators.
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
    // A field is written with its separator behind it, and the empty separator of a last field
    // becomes one blank. This explains the blank that ends the lines in the expected texts below.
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
    // The separator between "1" and ";x" is empty and is written as one blank, so the text grows
    // by that blank on the first save. The second pass in roundTrip() then proves that it does not
    // grow again.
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
    // The final "\n" opens a fifth, empty line. Its one empty cell is written as a blank, as is
    // that of the blank line in the middle, so both lines are still there after a save.
    QTest::addRow("blank lines and end") << "t 0 90\n\ni 1 0 1\ne\n"
                                          << "t 0 90 \n \ni 1 0 1 \ne \n ";
    // The "\r" must not end up in the last cell or its separator, or it would come back on the
    // next save.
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
    // A folder that does not exist gives an empty list as well. A QSKIP in the data function skips
    // the whole of manualExamples().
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
    // Searched for without the closing ">", since the opening tag may carry attributes. The end is
    // the last closing tag in the file, so an earlier mention of it does not cut the score short.
    int start = csd.indexOf(QLatin1String("<CsScore"));
    const int end = csd.lastIndexOf(QLatin1String("</CsScore>"));
    if (start < 0 || end < 0)
        QSKIP("no score section");
    // Moves to the character after the tag: in a plain "<CsScore>" the ">" lies 8 characters past
    // the "<", and + 1 steps over it.
    start = csd.indexOf(QLatin1Char('>'), start) + 1;
    const QString score = csd.mid(start, end - start);

    m_sheet->setFromText(score);
    const QString written = m_sheet->getPlainText(false);
    // Only blanks change: every field, comment and string keeps its characters and order.
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    // remove() changes the string it is called on, so both sides work on copies and `written`
    // stays whole for the second load below. The pattern also takes out line ends.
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
    // At tempo 120 a beat lasts 60 / 120 = 0.5 s: the start of 2 beats becomes 1.00000000, and so
    // does the length of 2 beats carried from the row above. p4 is no time and keeps its text
    // "440".
    QTest::addRow("carry at tempo 120") << "i 1 0 2 440\ni 1 2 . ." << 1 << true << true
                                        << 120.0 << 0.0
                                        << "i 1 1.00000000 1.00000000 440 ";
    // The row directly above holds "." as well, so the search for a value has to go on upwards to
    // row 0, where it finds 2 and 440.
    QTest::addRow("carry over two rows") << "i 1 0 2 440\ni 1 2 . .\ni 1 4 . ." << 2 << false
                                         << true << 60.0 << 0.0 << "i 1 4 2 440 ";
    // Unresolved, a "." stays as it is, also in p3, where a number would have been converted to
    // seconds.
    QTest::addRow("carry not resolved") << "i 1 0 2 440\ni 1 2 . ." << 1 << true << false
                                        << 120.0 << 0.0 << "i 1 1.00000000 . . ";
    // The offset is added to p2 only: 2 + (-2) = 0, while the length stays 1.
    QTest::addRow("negative p2 offset") << "i 1 2 1" << 0 << true << false << 60.0 << -2.0
                                        << "i 1 0.00000000 1.00000000 ";
    QTest::addRow("half a second") << "i 1 1 0.5" << 0 << true << false << 60.0 << 0.0
                                   << "i 1 1.00000000 0.50000000 ";
    // "+" and "<" are no numbers, so there is nothing to convert and Csound gets to read them
    // itself.
    QTest::addRow("score symbols unchanged") << "i 1 + <" << 0 << true << false << 120.0
                                             << 0.0 << "i 1 + < ";
    QTest::addRow("f-statement never converted") << "f 1 0 1024 10 1" << 0 << true << false
                                                 << 120.0 << 0.0 << "f 1 0 1024 10 1 ";
    // The "." in column 0 is filled in with the "i" from above, but the line is not treated as a
    // note: its times stay 4 and 1, where tempo 120 would have made them 2.00000000 and
    // 0.50000000.
    QTest::addRow("carried letter is no event") << "i 1 0 1\n. 1 4 1" << 1 << true << true
                                                << 120.0 << 0.0 << "i 1 4 1 ";
    // Row 12 lies outside the ten rows of the sheet; the answer is an empty string, not an error.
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
    // The third argument is off here, so these calls add nothing to the list of active
    // instruments. getLineRecordsInstruments() covers that side.
    QCOMPARE(m_sheet->getLine(row, toSeconds, false, resolveCarry, p2Offset), expected);
}

void tst_EventSheet::getLineRecordsInstruments()
{
    // Six rows, but only two instruments to remember: the second "i 1" repeats the first, "." and
    // "x" are not numbers, and "f 7" is not a note.
    m_sheet->setFromText("i 1 0 1\ni 2.5 0 1\ni 1 1 1\ni . 2 1\nf 7 0 8 10 1\ni x 0 1");
    for (int row = 0; row < 6; ++row)
        m_sheet->getLine(row, true, true, true, 0.0);
    QCOMPARE(m_sheet->getActiveInstruments(), QList<double>({1.0, 2.5}));

    // Without recordInstruments nothing is added.
    m_sheet->setFromText("i 9 0 1");
    m_sheet->getLine(0, true, false, true, 0.0);
    // The two numbers are still there after another score was loaded: a load does not empty the
    // list, stopping the events does.
    QCOMPARE(m_sheet->getActiveInstruments(), QList<double>({1.0, 2.5}));
}

void tst_EventSheet::getLineCarryMeetsAbsentCell()
{
    // Row 0 has no cell in column 3: the carry walk stops there with nothing.
    m_sheet->setFromText("i 1 0\ni 1 1 .");
    QCOMPARE(text(*m_sheet, 0, 3), QString("<absent>"));
    // The "." turns into an empty text that is still followed by its blank, hence the two blanks
    // at the end.
    QCOMPARE(m_sheet->getLine(1, false, false, true, 0.0), QString("i 1 1  "));
}

// The text ends with the last row that has a cell, even if that cell is empty. takeItem() removes
// a cell altogether, where setting an empty text would leave one to be written as a blank; it also
// hands the item over, so the test deletes it.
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
    // Says how the ten rows of a new sheet are fitted to three lines of text. With 0 the rows stay
    // at 10, with -1 they are cut to exactly 3, and a positive number sets the count itself, here
    // 12.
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
    // Eight fields meet six columns, so two columns are appended on loading. They get the same
    // labels and width as those made by appendColumn().
    m_sheet->setFromText("i 1 0 1 440 0.5 3 7");
    QCOMPARE(m_sheet->columnCount(), 8);
    QCOMPARE(m_sheet->horizontalHeaderItem(6)->text(), QString("p6"));
    QCOMPARE(m_sheet->horizontalHeaderItem(7)->text(), QString("p7"));
    QCOMPARE(m_sheet->columnWidth(7), 50);
    QCOMPARE(text(*m_sheet, 0, 7), QString("7"));
}

void tst_EventSheet::wideLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells"); // the fields, one a cell, in order
    const auto table = [](int fields) {
        // Builds an f-statement of the given width. Five fields are fixed, and the fourth of them
        // is the number of values that follow: 8 fields leave 8 - 5 = 3.
        QStringList values{"f", "1", "0", QString::number(fields - 5), "-2"};
        // Gives values with up to three decimals that differ from one cell to the next, 0.185 for
        // i = 5 and 0.222 for i = 6, so a cell that is lost or out of place shows in the
        // comparison.
        for (int i = 5; i < fields; ++i)
            values << QString::number((i * 37) % 1000 / 1000.0);
        return values;
    };
    const QString semicolons(3200, QLatin1Char(';'));
    // Behind a note the comment is cut at each ";". The first part is ";" itself and the other
    // 3199 are empty, which makes 4 + 1 + 3199 = 3204 cells. The same comment on a line of its own
    // is a single cell.
    QStringList afterNote{"i", "1", "0", "1", ";"};
    for (int i = 1; i < 3200; ++i)
        afterNote << QString();
    // clang-format off
    QTest::addRow("8 fields")          << table(8).join(' ')     << table(8);
    QTest::addRow("8,000 fields")      << table(8000).join(' ')  << table(8000);
    QTest::addRow("16,000 fields")     << table(16000).join(' ') << table(16000);
    QTest::addRow("comment of 3,200 ;") << semicolons            << QStringList{semicolons};
    QTest::addRow("3,200 ; after a note") << "i 1 0 1 " + semicolons << afterNote;
    // clang-format on
}

// A wide score line (a GEN 2 table of data, a comment of many ";") fills the sheet as any
// line does: a cell a field (a comment line is one), a column and its label for each, and the
// score written back as it was read.
void tst_EventSheet::wideLines()
{
    QFETCH(QString, line);
    QFETCH(QStringList, cells);
    const QString score = QStringLiteral("i 1 0 1\n") + line;
    m_sheet->setFromText(score);
    // The sheet does not go below its six starting columns, so the comment line with its one cell
    // still leaves 6.
    QCOMPARE(m_sheet->columnCount(), std::max(6, int(cells.size())));
    QStringList read;
    for (int column = 0; column < cells.size(); ++column)
        read << text(*m_sheet, 1, column);
    QCOMPARE(read, cells);
    const int last = m_sheet->columnCount() - 1;
    if (last >= 6) {
        QCOMPARE(m_sheet->horizontalHeaderItem(last)->text(), QStringLiteral("p%1").arg(last));
        QCOMPARE(m_sheet->columnWidth(last), 50);
    }
    // getScoreText() returns the score exactly as it was read. getPlainText() would have put a
    // blank behind the last field of a line.
    QCOMPARE(m_sheet->getScoreText(), score);
}

void tst_EventSheet::setFromTextBlock()
{
    m_sheet->setFromText("i 1 0 1 440 0.5\ni 2 0 1 440 0.5");
    // A block of 2 columns from (1, 1): fields beyond it are dropped, missing ones blanked,
    // cells right of it keep their content.
    m_sheet->setFromText("7 8 9\n5", 1, 1, 2, 2, true);
    // Of "7 8 9" the 7 and 8 land in columns 1 and 2 and the 9 is dropped, while the old "1 440
    // 0.5" to the right stays. The second line has only "5", so column 2 gets an empty cell. Row 2
    // has no cell in column 0, which is why its text starts directly with the 5.
    QCOMPARE(m_sheet->getPlainText(false), QString("i 1 0 1 440 0.5 \ni 7 8 1 440 0.5 \n5  "));
    // The empty cell was given an empty separator, yet it is written as a blank, which makes the
    // second blank of "5  ".
    QCOMPARE(separator(*m_sheet, 2, 2), QString());
    QCOMPARE(text(*m_sheet, 2, 3), QString("<absent>"));
}

// The last argument of setFromText() decides about signals. With false the load reports one
// cellChanged and one modified, although it fills eight cells; with true it reports neither, so a
// caller that needs the notice has to give it itself.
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
    // Starts without rows to show that an empty text still counts as one line: -1 asks for a row
    // per line and gives one row with one empty cell.
    sheet.setRowCount(0);
    sheet.setFromText(QString(), 0, 0, -1, 0, true);
    QCOMPARE(sheet.rowCount(), 1);
    QCOMPARE(text(sheet, 0, 0), QString());
    QCOMPARE(sheet.getPlainText(false), QString(" "));
}

void tst_EventSheet::selectedRowsRange()
{
    // An empty selection leaves the range turned around, with the first row above the last. A loop
    // from first to last then runs zero times without a separate test.
    const QPair<int, int> none = m_sheet->getSelectedRowsRange();
    QCOMPARE(none.first, std::numeric_limits<int>::max());
    QCOMPARE(none.second, -1);

    select(*m_sheet, 5, 0);
    select(*m_sheet, 2, 3);
    QCOMPARE(m_sheet->getSelectedRowsRange(), qMakePair(2, 5));
}

void tst_EventSheet::selectedRowsRangeBeyond9999Rows()
{
    // The selected rows lie above 9999. A search for the smallest row that began at 9999 would
    // wrongly keep that number, so the start has to be the largest int.
    m_sheet->setRowCount(12000);
    select(*m_sheet, 10500, 1);
    select(*m_sheet, 11000, 2);
    QCOMPARE(m_sheet->getSelectedRowsRange(), qMakePair(10500, 11000));
}

void tst_EventSheet::getSelectionTakesCrossings()
{
    // Selecting a and f marks rows 0 and 1 and columns 0 and 2. All four crossings are taken, so c
    // and d come along although nobody selected them, and b and e stay out.
    m_sheet->setFromText("a b c\nd e f");
    select(*m_sheet, 0, 0);
    select(*m_sheet, 1, 2);
    QCOMPARE(m_sheet->getSelection(false), QString("a c \nd f "));
    // With true the same cells are also removed, not just emptied: they are absent afterwards, and
    // each row keeps only its middle cell.
    QCOMPARE(m_sheet->getSelection(true), QString("a c \nd f "));
    QCOMPARE(text(*m_sheet, 0, 0), QString("<absent>"));
    QCOMPARE(text(*m_sheet, 1, 2), QString("<absent>"));
    QCOMPARE(m_sheet->getPlainText(false), QString("b \ne "));
}

void tst_EventSheet::getSelectionEmptySeparator()
{
    // "1" was followed by a tab, which goes with the selection. "440" ended its line with an empty
    // separator, which is written as a blank here too.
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
    // The names belong to p1 and onwards, so five of them fill the columns up to p5 and "Event" is
    // left alone. A name is trimmed, loses the leading ";" of the comment and goes on a second
    // line below its p-number, in place of hints such as "(instr)".
    const QStringList initial = {"Event", "p1 (instr)", "p2 (start)", "p3 (dur)", "p4", "p5"};
    // clang-format off
    QTest::addRow("five names") << ";instr | start|dur |amp|freq\ni 1 0 1"
        << QStringList({"Event", "p1\ninstr", "p2\nstart", "p3\ndur", "p4\namp", "p5\nfreq"});
    // With only three names no label changes at all, not even the first three.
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
    // An empty column adds nothing to the text of the score, so no change is reported. Deleting a
    // column does report one, see deleteLastColumn().
    QCOMPARE(modified.size(), 0);
}

void tst_EventSheet::setCellAndGetData()
{
    m_sheet->setRowCount(2);
    m_sheet->setFromText("i 1", 0, 0, 0, 0, true);
    m_sheet->setCell(0, 2, 3.5);                // next to a filled cell: stays where it was written
    m_sheet->setCell(5, 0, "out of the sheet"); // ignored, nothing created
    // Each row comes with the full number of columns. Where there is no cell the value is a null
    // QVariant, so a position in the list is always the column number.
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
    QTest::addColumn<QString>("row"); // the row's text before the edit
    QTest::addColumn<int>("column");  // where the value is typed
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");    // the column it ends in
    QTest::addColumn<QString>("written"); // the row's text afterwards
    // clang-format off
    QTest::addRow("a number behind empty cells moves to column 0")
        << "" << 4 << "7" << 0 << "7 ";
    // The empty line loaded holds one empty cell, written as its blank.
    QTest::addRow("zero stays where it was typed") << "" << 4 << "0" << 4 << " 0 ";
    // What counts is that the value is zero, not how it is written. The expected text starts with
    // the blank of the empty cell in column 0; the gap from column 1 to 3 has no cells and writes
    // nothing.
    QTest::addRow("zero written as a decimal stays too") << "" << 4 << "0.0" << 4 << " 0.0 ";
    QTest::addRow("a text moves") << "" << 3 << "e" << 0 << "e ";
    // From column 5 the value passes 4, 3 and 2, which have no cells, and stops because column 1
    // holds the "1".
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
    // Nothing may be left where the value was typed: it is moved, not copied.
    for (int c = expected + 1; c < m_sheet->columnCount(); ++c)
        QCOMPARE(text(*m_sheet, line, c), QString("<absent>"));
    QCOMPARE(m_sheet->getLine(line), written);
    QCOMPARE(modified.count(), 1); // one change, however far the value moved
}

void tst_EventSheet::transformationIsOneStep_data()
{
    QTest::addColumn<QString>("transformation");
    for (const char *name : {"add", "randomize", "reverse", "shuffle", "rotate", "fill", "delete"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Whatever it writes, a transformation of many rows reports one change, and one undo brings
// back the whole sheet as it was.
void tst_EventSheet::transformationIsOneStep()
{
    QFETCH(QString, transformation);
    QStringList lines;
    // The lines end with the blank that getPlainText() writes, so `original` can be compared
    // directly with the text after the undo.
    for (int row = 0; row < 200; ++row)
        lines << QStringLiteral("i 1 %1 0.5 %2 ").arg(row).arg(row % 7);
    const QString original = lines.join('\n');
    m_sheet->setFromText(original);
    // With every cell selected, "delete" empties the sheet of its rows, and the undo has to bring
    // back the row count together with the text.
    m_sheet->selectAll();
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    if (transformation == "add")
        m_sheet->add(1);
    else if (transformation == "randomize")
        m_sheet->randomize(0, 100, 1);
    else if (transformation == "reverse")
        m_sheet->reverse();
    else if (transformation == "shuffle")
        m_sheet->shuffle(500);
    else if (transformation == "rotate")
        m_sheet->rotate(3);
    else if (transformation == "fill")
        m_sheet->fill(0, 10, 1);
    else
        m_sheet->deleteRows();
    QCOMPARE(modified.size(), 1);
    // Makes sure that the transformation did something; otherwise the comparison after undo()
    // would pass on its own.
    QVERIFY(m_sheet->getPlainText(false) != original);
    m_sheet->undo();
    QCOMPARE(m_sheet->getPlainText(false), original);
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
    // The history now holds the values 1, 2, 3 and 4. Two undos lead from 4 back to 2 and one redo
    // to 3. Writing 9 there cuts off the 4, so the steps are 1, 2, 3, 9, and a redo has nowhere to
    // go.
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

    // Forgets the steps but keeps the present content, so the undo after it has nothing to return
    // to.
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
    // A cut removes the cell itself. Row 0 is then written as "i 0 1 ", with the later fields
    // closing up in the text although they stay in their columns.
    QCOMPARE(text(*m_sheet, 0, 1), QString("<absent>"));
    QCOMPARE(m_sheet->getPlainText(false), QString("i 0 1 \ni 2 0 1 "));

    // Two lines of three fields pasted at the single cell (3, 1).
    QGuiApplication::clipboard()->setText("a b c\nd e f");
    m_sheet->clearSelection();
    select(*m_sheet, 3, 1);
    // Created after the cut, so it counts the paste alone.
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    m_sheet->paste();
    QCOMPARE(modified.size(), 1);
    QCOMPARE(m_sheet->getLine(3), QString("a b c "));
    QCOMPARE(m_sheet->getLine(4), QString("d e f "));
    // Pasted values stay in the columns they were put in. A value typed into this empty row would
    // have moved left to column 0.
    QCOMPARE(text(*m_sheet, 3, 0), QString("<absent>"));

    // Undo shows the snapshot's text exactly: no cells filled with blanks are left behind.
    m_sheet->undo();
    QCOMPARE(text(*m_sheet, 3, 1), QString("<absent>"));
    QCOMPARE(m_sheet->getPlainText(false), QString("i 0 1 \ni 2 0 1 "));
}

void tst_EventSheet::pasteIntoBlock()
{
    QGuiApplication::clipboard()->setText("a b c\nd e f");
    // A selected block limits the paste to its own size: of three fields a line only two fit, so c
    // and f are dropped. A single selected cell is just the starting point, as cutCopyPaste()
    // shows.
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

// ---------------------------------------------------------------------------------------
// Sending and loop

void tst_EventSheet::sendSelectedRange()
{
    m_sheet->setFromText("i 1 0 1\ni 1 1 1\ni 1 2 1\ni 1 3 1\ni 1 4 1\ni 1 5 1\ni 1 6 1");
    select(*m_sheet, 2, 1);
    select(*m_sheet, 5, 3);
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    action(*m_sheet, "&Send Events")->trigger();
    QCOMPARE(sent.size(), 4); // rows 2 to 5, the rows between included
    QCOMPARE(sent.at(0).at(0).toString(), QString("i 1 2.00000000 1.00000000 "));
    QCOMPARE(sent.at(3).at(0).toString(), QString("i 1 5.00000000 1.00000000 "));
    sent.clear();
    // The earliest start among the selected rows is 2, so the two rows go out at 2 - 2 = 0 and 5 -
    // 2 = 3.
    action(*m_sheet, "&Send Events without offset")->trigger();
    QCOMPARE(sent.size(), 2); // only the selected rows, the earliest at 0
    QCOMPARE(sent.at(0).at(0).toString(), QString("i 1 0.00000000 1.00000000 "));
    QCOMPARE(sent.at(1).at(0).toString(), QString("i 1 3.00000000 1.00000000 "));
}

void tst_EventSheet::sendEventsOffsetStartsAtZero()
{
    m_sheet->setFromText("i 1 4 1\ni 2 6 1\nf 1 5 8 10 1");
    select(*m_sheet, 1, 0);
    select(*m_sheet, 0, 0);
    select(*m_sheet, 2, 2); // an f-row: its p2 counts for the earliest, but is not converted
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    // The starts are 6, 4 and 5 in the order of selection, so 4 is taken off: instrument 2 moves
    // to 2 and instrument 1 to 0. The f-statement keeps its 5, because only notes are converted.
    m_sheet->sendEventsOffset();
    QCOMPARE(sent.size(), 3);
    // In the order the selection lists the rows.
    QCOMPARE(sent.at(0).at(0).toString(), QString("i 2 2.00000000 1.00000000 "));
    QCOMPARE(sent.at(1).at(0).toString(), QString("i 1 0.00000000 1.00000000 "));
    QCOMPARE(sent.at(2).at(0).toString(), QString("f 1 5 8 10 1 "));

    m_sheet->clearSelection();
    sent.clear();
    m_sheet->sendEventsOffset();
    QCOMPARE(sent.size(), 0);
}

void tst_EventSheet::sendManyRows()
{
    // Puts one line in the very last of 12000 rows, so that a limit on the row number anywhere
    // between selection and sending would leave the list empty.
    m_sheet->setRowCount(12000);
    m_sheet->setFromText("i 1 0 1", 11999, 0, 0, 0, true);
    select(*m_sheet, 11999, 0);
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    m_sheet->sendEvents();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QString("i 1 0.00000000 1.00000000 "));
}

void tst_EventSheet::stopEventsTurnsOffInstruments()
{
    m_sheet->setFromText("i 1 0 1\ni 2.5 0 1\ni 1 1 1\ni . 2 1");
    for (int row = 0; row < 4; ++row)
        select(*m_sheet, row, 0);
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    m_sheet->sendEvents();
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent.at(3).at(0).toString(), QString("i 1 2.00000000 1.00000000 ")); // carried p1
    QCOMPARE(m_sheet->getActiveInstruments(), (QList<double>{1.0, 2.5}));
    sent.clear();
    action(*m_sheet, "&Stop Events")->trigger();
    // One line for each instrument recorded, although four rows were sent. In Csound a negative p1
    // turns off the held instrument of that number, and the ten decimals keep the fraction of 2.5.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).at(0).toString(), QString("i -1.0000000000 0 1"));
    QCOMPARE(sent.at(1).at(0).toString(), QString("i -2.5000000000 0 1"));
    sent.clear();
    // The first stop emptied the list of instruments, so a second one finds nothing to turn off.
    m_sheet->stopAllEvents();
    QCOMPARE(sent.size(), 0);

    // A "." in p1 records nothing, although the line carries the number from above.
    m_sheet->clearSelection();
    select(*m_sheet, 3, 0);
    m_sheet->sendEvents();
    QVERIFY(m_sheet->getActiveInstruments().isEmpty());
}

void tst_EventSheet::loopInterval_data()
{
    QTest::addColumn<double>("beats");
    QTest::addColumn<double>("tempo");
    // Milliseconds of one pass, beats * 60000 / tempo: 4 * 60000 / 120 = 2000 and 60000 / 70 = 857
    // without the fraction. 0.001 beats at 600 would be 0.1 ms and is raised to 10, so the timer
    // cannot flood the event loop.
    QTest::addColumn<int>("interval");
    QTest::addRow("4 beats at 120") << 4.0 << 120.0 << 2000;
    QTest::addRow("1 beat at 70") << 1.0 << 70.0 << 857;
    QTest::addRow("defaults") << 0.0 << 0.0 << 4000;
    QTest::addRow("at least 10 ms") << 0.001 << 600.0 << 10;
}

void tst_EventSheet::loopInterval()
{
    QFETCH(double, beats);
    QFETCH(double, tempo);
    QFETCH(int, interval);
    m_sheet->setLoopLength(beats); // 0 is ignored: the defaults stay
    m_sheet->setTempo(tempo);
    QCOMPARE(m_sheet->loopInterval(), interval);
}

void tst_EventSheet::invalidTempoAndLengthIgnored()
{
    QCOMPARE(m_sheet->getTempo(), 60.0);
    QCOMPARE(m_sheet->getLoopLength(), 4.0);
    // NaN needs its own place in the list: a comparison with it is false, so a plain test for `<=
    // 0` would let it through. An infinite tempo would make the length of a pass zero.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        m_sheet->setTempo(bad);
        m_sheet->setLoopLength(bad);
    }
    QCOMPARE(m_sheet->getTempo(), 60.0);
    QCOMPARE(m_sheet->getLoopLength(), 4.0);
    m_sheet->setTempo(120);
    m_sheet->setLoopLength(2);
    QCOMPARE(m_sheet->getTempo(), 120.0);
    QCOMPARE(m_sheet->getLoopLength(), 2.0);
}

void tst_EventSheet::loopStates()
{
    m_sheet->setFromText("i 1 0 1\ni 2 0 1\ni 3 0 1");
    // Together with tempo 600 a beat lasts 60 / 600 = 0.1 s, which is both the time between passes
    // and the length 0.10000000 of the notes checked below.
    m_sheet->setLoopLength(1);
    m_sheet->setTempo(600); // 100 ms a pass
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    QSignalSpy enabled(m_sheet.get(), &EventSheet::setLoopEnabledFromSheet);

    // idle -> looping: the loop rows go out at once.
    select(*m_sheet, 0, 0);
    m_sheet->loopEvents();
    QVERIFY(m_sheet->isLoopActive());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(enabled.size(), 1);
    // The sheet announces the loop by the signal and leaves the check mark of the action alone.
    // That is why checking the action further down is a real change, one that reaches the sheet.
    QVERIFY(!action(*m_sheet, "Loop Active")->isChecked());

    // looping, loopEvents: only the range changes, nothing is sent at once.
    m_sheet->clearSelection();
    select(*m_sheet, 1, 0);
    select(*m_sheet, 2, 0);
    m_sheet->loopEvents();
    // Had loopEvents() started anew, the rows 1 and 2 would have been sent at once and the count
    // would be 3.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(m_sheet->getLoopStart(), 1);
    QCOMPARE(m_sheet->getLoopEnd(), 2);
    // looping, timer: the new range.
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 3, waitLimitMs);
    QCOMPARE(sent.at(1).at(0).toString(), QString("i 2 0.00000000 0.10000000 "));

    // looping -> running out: one more pass sends the selection once, then idle.
    m_sheet->clearSelection();
    select(*m_sheet, 0, 0);
    m_sheet->setLoopActive(false);
    QVERIFY(!m_sheet->isLoopActive());
    // The final pass sends what is selected now, row 0, not the loop range of rows 1 and 2. One
    // line is added, where another pass over the range would add two.
    const int before = int(sent.size());
    QTRY_COMPARE_WITH_TIMEOUT(int(sent.size()), before + 1, waitLimitMs);
    QCOMPARE(sent.last().at(0).toString(), QString("i 1 0.00000000 0.10000000 "));
    QTest::qWait(250); // two intervals more: no pass comes
    QCOMPARE(int(sent.size()), before + 1);

    // idle, "Loop Active" checked: looping again over the stored range.
    action(*m_sheet, "Loop Active")->setChecked(true);
    QVERIFY(m_sheet->isLoopActive());
    // One line came from the final pass and two more from rows 1 and 2, sent at once on starting
    // again. The range was kept while the loop was idle.
    QCOMPARE(int(sent.size()), before + 3);
    m_sheet->setLoopActive(true); // already looping: nothing
    QCOMPARE(int(sent.size()), before + 3);
    m_sheet->stopAllEvents();
}

void tst_EventSheet::loopWithoutRangeSendsEmptyLines()
{
    m_sheet->setFromText("i 1 0 1");
    m_sheet->setLoopLength(0.1);
    m_sheet->setTempo(60);
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    // No rows were marked for looping. The loop runs all the same and sends one empty line a pass,
    // every 0.1 * 60000 / 60 = 100 ms.
    m_sheet->setLoopActive(true);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 2, waitLimitMs);
    QCOMPARE(sent.at(1).at(0).toString(), QString());
    m_sheet->stopAllEvents();
}

void tst_EventSheet::loopTenPassesASecond()
{
    m_sheet->setFromText("i 1 0 0.01 1");
    m_sheet->setLoopLength(1);
    m_sheet->setTempo(600);
    select(*m_sheet, 0, 0);
    QCOMPARE(m_sheet->loopInterval(), 100);
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    // The times of the passes: ten of them keep coming, never closer than the interval (less
    // the few per cent a coarse timer may fire early); a busy machine may space them wider.
    QElapsedTimer clock;
    QList<qint64> passes;
    // Connected before loopEvents(), since the first pass is sent from within that call. With one
    // row selected, a signal stands for a pass. The lambda refers to local variables, so the loop
    // has to be over before this function returns.
    connect(m_sheet.get(), &EventSheet::sendEvent, this, [&] { passes << clock.elapsed(); });
    clock.start();
    m_sheet->loopEvents();
    QTRY_VERIFY_WITH_TIMEOUT(passes.size() >= 10, waitLimitMs);
    // Ten passes have nine gaps between them. At 95 ms each, 5 per cent below the interval, that
    // makes at least 855 ms.
    QVERIFY2(passes.at(9) - passes.at(0) >= 9 * 95, qPrintable(QString::number(passes.at(9))));
    const int count = int(sent.size());
    // Switched off: exactly one more pass.
    QAction *loopActive = action(*m_sheet, "Loop Active");
    // loopEvents() did not check the action, so it has to be checked here first: setChecked(false)
    // on an action that is already unchecked would do nothing, and the loop would go on.
    loopActive->setChecked(true); // already looping: nothing more
    loopActive->setChecked(false);
    QTRY_COMPARE_WITH_TIMEOUT(int(sent.size()), count + 1, waitLimitMs);
    QTest::qWait(350); // three intervals more: no pass comes
    QCOMPARE(int(sent.size()), count + 1);
}

void tst_EventSheet::stopEventsFromEachState_data()
{
    QTest::addColumn<int>("state"); // 0 idle, 1 looping, 2 running out
    QTest::addRow("idle") << 0;
    QTest::addRow("looping") << 1;
    QTest::addRow("running out") << 2;
}

void tst_EventSheet::stopEventsFromEachState()
{
    QFETCH(int, state);
    m_sheet->setFromText("i 1 0 1\ni 2 0 1");
    m_sheet->setLoopLength(1);
    m_sheet->setTempo(600);
    select(*m_sheet, 1, 0);
    // The states build on each other: "running out" is reached by starting the loop and then
    // switching it off, so state 2 passes through both branches.
    if (state >= 1)
        m_sheet->loopEvents();
    if (state == 2)
        m_sheet->setLoopActive(false);
    // Listens only from here on, so the pass that loopEvents() sends at once is not counted. What
    // remains is the line that turns the instrument off, and when idle nothing was played, so
    // there is none.
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    m_sheet->stopAllEvents();
    QVERIFY(!m_sheet->isLoopActive());
    QCOMPARE(m_sheet->getLoopStart(), -1);
    QCOMPARE(m_sheet->getLoopEnd(), -1);
    QCOMPARE(sent.size(), state >= 1 ? 1 : 0); // the turn-off line of instrument 2
    QTest::qWait(250); // two intervals: no pass comes, the timer was stopped
    QCOMPARE(sent.size(), state >= 1 ? 1 : 0);
}

void tst_EventSheet::loopTintIsPresentationOnly()
{
    m_sheet->setFromText("i 1 0 1\ni 2 0 1\ni 3 0 1");
    m_sheet->resize(600, 400);
    m_sheet->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
    const QString textBefore = m_sheet->getPlainText(false);
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    // 1000 beats at tempo 60 are 1000 seconds.
    m_sheet->setLoopLength(1000); // no second pass during the test

    // Draws the sheet as it is at this moment and reads one pixel three to the right of the cell's
    // left edge, away from its border line.
    auto colourAt = [this](int row, int column) {
        const QImage image = m_sheet->viewport()->grab().toImage();
        const QRect cell = m_sheet->visualRect(m_sheet->model()->index(row, column));
        return QColor(image.pixel(cell.left() + 3, cell.center().y()));
    };
    select(*m_sheet, 2, 0);
    select(*m_sheet, 4, 0);
    m_sheet->loopEvents();
    // Selected cells are painted in the highlight colour, so the selection has to go before the
    // tint can be read.
    m_sheet->clearSelection();
    // Row 3 was not selected itself: the loop range goes from the first selected row to the last,
    // 2 to 4.
    QCOMPARE(colourAt(3, 0), QColor(Qt::green));
    QCOMPARE(colourAt(4, 3), QColor(Qt::green));
    // The tint covers columns 0 to 3, from the event letter to p3, and leaves p4 and the rest as
    // they are.
    QVERIFY(colourAt(3, 4) != QColor(Qt::green));
    QVERIFY(colourAt(1, 0) != QColor(Qt::green));
    m_sheet->setLoopActive(false);
    // A paler green marks the loop that is running out; stopAllEvents() takes it away.
    QCOMPARE(colourAt(3, 0), QColor(200, 255, 200));
    m_sheet->stopAllEvents();
    QVERIFY(colourAt(3, 0) != QColor(200, 255, 200));

    // No cells were made: the text, the history and the modified state are untouched.
    QCOMPARE(m_sheet->getPlainText(false), textBefore);
    QCOMPARE(m_sheet->item(3, 0), nullptr);
    QCOMPARE(modified.size(), 0);
    m_sheet->undo(); // the only snapshot is the loaded text
    QCOMPARE(m_sheet->getPlainText(false), textBefore);
}

// ---------------------------------------------------------------------------------------
// History and keys

void tst_EventSheet::undoBringsDeletedRowsBack()
{
    QStringList lines;
    for (int row = 0; row < 10; ++row)
        lines << QStringLiteral("i 1 %1 1 ").arg(row);
    // Ten lines fill the ten rows of the sheet, so the three deletions show in the row count as
    // well: 10 - 3 = 7.
    m_sheet->setFromText(lines.join('\n'));
    for (int row : {2, 5, 7})
        select(*m_sheet, row, 1);
    m_sheet->deleteRows();
    QCOMPARE(m_sheet->rowCount(), 7);
    const QString afterDeletion = m_sheet->getPlainText(false);
    m_sheet->item(0, 3)->setText("9");
    // The deletion is a step of its own.
    m_sheet->undo();
    QCOMPARE(m_sheet->getPlainText(false), afterDeletion);
    m_sheet->undo();
    QCOMPARE(m_sheet->rowCount(), 10);
    QCOMPARE(m_sheet->getPlainText(false), lines.join('\n'));
}

void tst_EventSheet::firstChangeReplacesEmptySnapshot()
{
    m_sheet->setItem(0, 0, new QTableWidgetItem("i"));
    m_sheet->undo(); // the first step replaced the empty snapshot: nothing to go back to
    QCOMPARE(text(*m_sheet, 0, 0), QString("i"));
    m_sheet->markHistory();
    m_sheet->markHistory(); // no change: no step
    m_sheet->undo();
    QCOMPARE(text(*m_sheet, 0, 0), QString("i"));
}

void tst_EventSheet::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected"); // row 0 after the key
    QTest::addColumn<QString>("clipboard");
    // QFETCH asks for exactly the type the column was added with, so keys and modifiers are stored
    // as int here and turned back into Qt's types in keys().
    const int control = int(Qt::ControlModifier);
    // Cell (0, 1) is selected in "i 1 0 1"; the history holds "i 1 0 1" then "i 2 0 1".
    QTest::addRow("delete") << int(Qt::Key_Delete) << 0 << "i 0 1 "
                            << "";
    QTest::addRow("cut") << int(Qt::Key_X) << control << "i 0 1 "
                         << "2 ";
    QTest::addRow("copy") << int(Qt::Key_C) << control << "i 2 0 1 "
                          << "2 ";
    QTest::addRow("control z undoes") << int(Qt::Key_Z) << control << "i 1 0 1 "
                                      << "";
    QTest::addRow("control shift z redoes")
        << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << "i 2 0 1 "
        << "";
}

void tst_EventSheet::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    QFETCH(QString, clipboard);
    // The rows for keys that copy nothing expect an empty clipboard, and an earlier test may have
    // left text in it.
    QGuiApplication::clipboard()->clear();
    m_sheet->setFromText("i 1 0 1");
    m_sheet->item(0, 1)->setText("2");
    // A redo needs a step that was undone before. This row therefore starts from "i 1 0 1" and the
    // key has to bring the 2 back.
    if (QTest::currentDataTag() == QLatin1String("control shift z redoes"))
        m_sheet->undo();
    select(*m_sheet, 0, 1);
    QTest::keyClick(m_sheet.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_sheet->getLine(0), expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void tst_EventSheet::shiftReturnSends()
{
    m_sheet->setFromText("i 1 0 1\ni 2 0 1");
    select(*m_sheet, 0, 0);
    select(*m_sheet, 1, 0);
    QSignalSpy sent(m_sheet.get(), &EventSheet::sendEvent);
    QTest::keyClick(m_sheet.get(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(sent.size(), 2);
}

void tst_EventSheet::userEditIsOneStep()
{
    m_sheet->setFromText("i 1 0 1");
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    m_sheet->item(0, 3)->setText("2");
    QCOMPARE(modified.size(), 1);
    m_sheet->undo();
    QCOMPARE(m_sheet->getLine(0), QString("i 1 0 1 "));
    m_sheet->undo(); // the load was the first step
    QCOMPARE(m_sheet->getLine(0), QString("i 1 0 1 "));
}

void tst_EventSheet::dragAndDropFollowsSelection()
{
    // One selected cell leaves dragging off, a second one turns it on, and clearing the selection
    // turns it off again.
    select(*m_sheet, 0, 0);
    QCOMPARE(m_sheet->dragDropMode(), QAbstractItemView::NoDragDrop);
    select(*m_sheet, 0, 1);
    QCOMPARE(m_sheet->dragDropMode(), QAbstractItemView::DragDrop);
    m_sheet->clearSelection();
    QCOMPARE(m_sheet->dragDropMode(), QAbstractItemView::NoDragDrop);
}

// ---------------------------------------------------------------------------------------
// Transformations

void tst_EventSheet::arithmetic_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected"); // row 0 after the operation
    // Row 0 holds 5, x, ., an empty cell and 2.5; all five are selected. The written last
    // value moves into the empty cell on its left, as any value written behind empty cells.
    QTest::addRow("subtract") << "subtract" << 2.0 << "3 x . 0.5 ";
    // 5 + 1.5 = 6.5 and 2.5 + 1.5 = 4, while "x" and "." are no numbers and keep their text.
    QTest::addRow("add") << "add" << 1.5 << "6.5 x . 4 ";
    QTest::addRow("multiply") << "multiply" << 2.0 << "10 x . 5 ";
    QTest::addRow("divide") << "divide" << 0.5 << "10 x . 5 ";
    // Floating-point division by zero gives infinity, not an error, and the cell shows it as
    // "inf".
    QTest::addRow("divide by zero") << "divide" << 0.0 << "inf x . inf ";
}

void tst_EventSheet::arithmetic()
{
    QFETCH(QString, operation);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // The pair of quotes holds the place of column 3 until the next line empties it. Blanks alone
    // could not do that, because a run of blanks counts as one separator.
    m_sheet->setFromText("5 x . \"\" 2.5");
    m_sheet->item(0, 3)->setText(""); // an empty cell
    for (int column = 0; column < 5; ++column)
        select(*m_sheet, 0, column);
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    if (operation == "subtract")
        m_sheet->add(-value);
    else if (operation == "add")
        m_sheet->add(value);
    else if (operation == "multiply")
        m_sheet->multiply(value);
    else
        m_sheet->divide(value);
    QCOMPARE(m_sheet->getLine(0), expected);
    QCOMPARE(modified.size(), 1); // one change for the whole operation
    // One step for the whole operation.
    m_sheet->undo();
    // The undo also puts 2.5 back into column 4: the empty cell before it is written as a blank
    // again, hence two blanks.
    QCOMPARE(m_sheet->getLine(0), QString("5 x .  2.5 "));
}

void tst_EventSheet::addWithoutNumbersRecordsNothing()
{
    m_sheet->setFromText("i x .");
    m_sheet->item(0, 1)->setText("y"); // a second step
    for (int column = 0; column < 3; ++column)
        select(*m_sheet, 0, column);
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    m_sheet->add(3);
    QCOMPARE(modified.size(), 0);
    m_sheet->undo(); // goes back over the edit, not over an empty step
    QCOMPARE(m_sheet->getLine(0), QString("i x . "));
}

void tst_EventSheet::randomizeIntegers()
{
    for (int row = 0; row < 8; ++row)
        select(*m_sheet, row, 4);
    // The third argument chooses the kind of number, 1 for whole numbers as here and 0 for
    // decimals as in randomizeDecimals().
    m_sheet->randomize(1, 6, 1);
    QStringList first;
    for (int row = 0; row < 8; ++row) {
        const double value = m_sheet->item(row, 0)->data(Qt::DisplayRole).toDouble();
        // The values moved to column 0 of their empty rows.
        QVERIFY(value >= 1 && value <= 6);
        QCOMPARE(value, std::floor(value));
        first << text(*m_sheet, row, 0);
    }
    m_sheet->clearContents(); // also clears the selection
    for (int row = 0; row < 8; ++row)
        select(*m_sheet, row, 4);
    // The same cells and limits must give the same eight values as before: the random numbers
    // start from the same seed on each call.
    m_sheet->randomize(1, 6, 1);
    for (int row = 0; row < 8; ++row)
        QCOMPARE(text(*m_sheet, row, 0), first.at(row));
}

void tst_EventSheet::randomizeDecimals()
{
    // Row 0 has cells up to column 4, so its new value stays there. The other nine rows are empty
    // and their values move to column 0, which is why the two are read from different columns.
    m_sheet->setFromText("i 1 0 1 0.5");
    for (int row = 0; row < 10; ++row)
        select(*m_sheet, row, 4);
    m_sheet->randomize(0, 1, 0);
    const double value = m_sheet->item(0, 4)->data(Qt::DisplayRole).toDouble();
    QVERIFY(value >= 0 && value <= 1);
    for (int row = 1; row < 10; ++row) {
        const double moved = m_sheet->item(row, 0)->data(Qt::DisplayRole).toDouble();
        QVERIFY(moved >= 0 && moved <= 1);
    }
}

void tst_EventSheet::randomizeMaximumBelowMinimum()
{
    m_sheet->setFromText("1 2 3");
    for (int column = 0; column < 3; ++column)
        select(*m_sheet, 0, column);
    // With the limits turned around, the minimum wins and fills the cells; the 1 is not used.
    m_sheet->randomize(6, 1, 1);
    QCOMPARE(m_sheet->getLine(0), QString("6 6 6 "));
}

void tst_EventSheet::reverseColumn()
{
    m_sheet->setFromText("i 1 0 1 a\ni 1 0 1 b\ni 1 0 1 c\ni 1 0 1 d");
    for (int row = 0; row < 4; ++row)
        select(*m_sheet, row, 4);
    m_sheet->reverse();
    QStringList column;
    for (int row = 0; row < 4; ++row)
        column << text(*m_sheet, row, 4);
    QCOMPARE(column, (QStringList{"d", "c", "b", "a"}));
    // One step for the whole transformation.
    m_sheet->undo();
    column.clear();
    for (int row = 0; row < 4; ++row)
        column << text(*m_sheet, row, 4);
    QCOMPARE(column, (QStringList{"a", "b", "c", "d"}));
}

void tst_EventSheet::reverseTwoColumns()
{
    m_sheet->setFromText("a b\nc d\ne f");
    // Five cells over two columns: two groups of two, the fifth entry stays.
    for (const QPoint &cell :
         {QPoint(0, 0), QPoint(0, 1), QPoint(1, 0), QPoint(1, 1), QPoint(2, 0)})
        select(*m_sheet, cell.x(), cell.y());
    m_sheet->reverse();
    // In the order of selection the entries are a, b, c, d, e. With two columns 5 / 2 gives groups
    // of 2: a b turns into b a and c d into d c, while e is left over.
    QCOMPARE(m_sheet->getPlainText(false), QString("b a \nd c \ne f "));
}

void tst_EventSheet::shuffleTooFewOrNoIterations()
{
    m_sheet->setFromText("a b c");
    select(*m_sheet, 0, 0);
    select(*m_sheet, 0, 1);
    m_sheet->shuffle(10);
    QCOMPARE(m_sheet->getLine(0), QString("a b c "));
    // Adds to the two cells already selected. Three are enough to shuffle, so now it is the 0
    // iterations that leave the order alone.
    select(*m_sheet, 0, 2);
    m_sheet->shuffle(0);
    QCOMPARE(m_sheet->getLine(0), QString("a b c "));
}

void tst_EventSheet::shuffleKeepsValues()
{
    m_sheet->setFromText("a b c d e");
    for (int column = 0; column < 5; ++column)
        select(*m_sheet, 0, column);
    m_sheet->shuffle(10);
    const QString once = m_sheet->getLine(0);
    QStringList values = once.split(' ', Qt::SkipEmptyParts);
    // The order after shuffling is not fixed by the test, only the values are; sorted, they show
    // that none was lost or doubled.
    std::sort(values.begin(), values.end());
    QCOMPARE(values, (QStringList{"a", "b", "c", "d", "e"}));
    m_sheet->undo();
    QCOMPARE(m_sheet->getLine(0), QString("a b c d e "));
    m_sheet->shuffle(10); // seeded afresh: the same order again
    QCOMPARE(m_sheet->getLine(0), once);
}

void tst_EventSheet::rotate_data()
{
    QTest::addColumn<int>("amount");
    QTest::addColumn<QString>("expected");
    QTest::addRow("by 1") << 1 << "c a b ";
    QTest::addRow("by -1") << -1 << "b c a ";
    // The amount wraps around at the number of cells, so 4 on three cells works like 4 - 3 = 1. A
    // positive amount moves values towards the end, and the last one comes round to the front.
    QTest::addRow("by 4") << 4 << "c a b ";
    QTest::addRow("by 0") << 0 << "a b c ";
}

void tst_EventSheet::rotate()
{
    QFETCH(int, amount);
    QFETCH(QString, expected);
    m_sheet->setFromText("a b c");
    for (int column = 0; column < 3; ++column)
        select(*m_sheet, 0, column);
    m_sheet->rotate(amount);
    QCOMPARE(m_sheet->getLine(0), expected);
}

void tst_EventSheet::fill_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QList<double>>("expected");
    // Filled from 1 to 5. Five cells with slope 1 rise by (5 - 1) / 4 = 1 each; slope 2 bends the
    // line, so the middle of three cells gets 2.6568542 instead of 3. With slope 0 only the first
    // cell keeps the start value, with a negative slope each cell gets it, and a single cell gets
    // it too.
    QTest::addRow("linear") << 5 << 1.0 << QList<double>{1, 2, 3, 4, 5};
    QTest::addRow("slope 0") << 5 << 0.0 << QList<double>{1, 5, 5, 5, 5};
    QTest::addRow("one cell") << 1 << 1.0 << QList<double>{1};
    QTest::addRow("slope 2") << 3 << 2.0 << QList<double>{1, 2.6568542, 5};
    QTest::addRow("negative slope") << 3 << -1.0 << QList<double>{1, 1, 1};
}

void tst_EventSheet::fill()
{
    QFETCH(int, cells);
    QFETCH(double, slope);
    QFETCH(QList<double>, expected);
    // Nine fields, so each cell to be filled exists already. The values stay in their columns and
    // can be read back by number.
    m_sheet->setFromText("i 1 0 1 0 0 0 0 0");
    for (int column = 4; column < 4 + cells; ++column)
        select(*m_sheet, 0, column);
    m_sheet->fill(1, 5, slope);
    for (int i = 0; i < cells; ++i) {
        const double value = m_sheet->item(0, 4 + i)->data(Qt::DisplayRole).toDouble();
        QVERIFY2(std::abs(value - expected.at(i)) < 1e-6, qPrintable(QString::number(value)));
    }
}

void tst_EventSheet::dialogsRunTheirOperation()
{
    m_sheet->setFromText("1 2 3");
    for (int column = 0; column < 3; ++column)
        select(*m_sheet, 0, column);
    answerDialog([](QDialog *dialog) {
        box(dialog)->setValue(2);
        QTest::keyClick(box(dialog), Qt::Key_Return);
    });
    // The four dialogs work on each other's result: 1 2 3 less 2 gives -1 0 1, rotating by 1 gives
    // 1 -1 0, and the rejected shuffle leaves that alone.
    action(*m_sheet, "&Subtract")->trigger();
    QCOMPARE(m_sheet->getLine(0), QString("-1 0 1 "));

    answerDialog([](QDialog *dialog) {
        QCOMPARE(box(dialog)->value(), 1.0); // "Rotate by" starts at 1
        QCOMPARE(box(dialog)->decimals(), 0);
        dialog->accept();
    });
    action(*m_sheet, "&Rotate")->trigger();
    QCOMPARE(m_sheet->getLine(0), QString("1 -1 0 "));

    answerDialog([](QDialog *dialog) {
        QCOMPARE(box(dialog)->value(), 10.0); // "Iterations" starts at 10
        QCOMPARE(box(dialog)->decimals(), 0);
        dialog->reject();
    });
    action(*m_sheet, "&Shuffle")->trigger();
    QCOMPARE(m_sheet->getLine(0), QString("1 -1 0 "));

    answerDialog([](QDialog *dialog) {
        QCOMPARE(box(dialog, 2)->decimals(), 0); // the mode
        // With equal limits the random result is certain, so it can be compared exactly.
        box(dialog, 0)->setValue(7);
        box(dialog, 1)->setValue(7);
        box(dialog, 2)->setValue(1);
        dialog->accept();
    });
    action(*m_sheet, "&Randomize")->trigger();
    QCOMPARE(m_sheet->getLine(0), QString("7 7 7 "));
}

void tst_EventSheet::fillDialogFromSetsTo()
{
    m_sheet->setFromText("0 0 0");
    for (int column = 0; column < 3; ++column)
        select(*m_sheet, 0, column);
    answerDialog([](QDialog *dialog) {
        QCOMPARE(box(dialog, 0)->value(), 1.0);
        QCOMPARE(box(dialog, 1)->value(), 5.0);
        QCOMPARE(box(dialog, 2)->value(), 1.0);
        box(dialog, 0)->setValue(3); // "To" follows
        QCOMPARE(box(dialog, 1)->value(), 3.0);
        dialog->accept();
    });
    // From and To are both 3 by now, so the slope has no effect and the row gets the same value
    // throughout.
    action(*m_sheet, "&Fill Cells")->trigger();
    QCOMPARE(m_sheet->getLine(0), QString("3 3 3 "));
}

void tst_EventSheet::escapeChangesNothing()
{
    m_sheet->setFromText("1 2 3");
    for (int column = 0; column < 3; ++column)
        select(*m_sheet, 0, column);
    // Appending changes the size of the sheet and not its text, so rows and columns are checked
    // next to the text for each name.
    for (const char *name : {"&Add", "&Multiply", "&Divide", "&Fill Cells", "&Randomize",
                             "Append Rows...", "Append Columns..."}) {
        answerDialog([](QDialog *dialog) {
            QDoubleSpinBox *first = box(dialog);
            first->setValue(4);
            first->setFocus();
            QTest::keyClick(first, Qt::Key_Escape);
        });
        action(*m_sheet, name)->trigger();
        QCOMPARE(m_sheet->getPlainText(false), QString("1 2 3 "));
        QCOMPARE(m_sheet->rowCount(), 10);
        QCOMPARE(m_sheet->columnCount(), 6);
    }
}

// Every box of the sheet has OK and Cancel; Return at once, or OK, with the starting value of
// the four arithmetic boxes changes nothing, and Cancel after an edit (the box left for the
// button) changes nothing either.
void tst_EventSheet::transformationBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("neutral"); // Return at once leaves the cells as they are
    // clang-format off
    QTest::addRow("subtract")       << "&Subtract"         << 0.0  << true;
    QTest::addRow("add")            << "&Add"              << 0.0  << true;
    QTest::addRow("multiply")       << "&Multiply"         << 1.0  << true;
    QTest::addRow("divide")         << "&Divide"           << 1.0  << true;
    QTest::addRow("randomize")      << "&Randomize"        << 0.0  << false;
    QTest::addRow("shuffle")        << "&Shuffle"          << 10.0 << false;
    QTest::addRow("rotate")         << "&Rotate"           << 1.0  << false;
    QTest::addRow("fill")           << "&Fill Cells"       << 1.0  << false;
    QTest::addRow("append rows")    << "Append Rows..."    << 10.0 << false;
    QTest::addRow("append columns") << "Append Columns..." << 5.0  << false;
    // clang-format on
}

void tst_EventSheet::transformationBoxes()
{
    QFETCH(QString, name);
    QFETCH(double, start);
    QFETCH(bool, neutral);
    const QString text = QStringLiteral("1.5 2 3 ");
    // Clears first because select() only adds. It is used again before the last dialog, so that
    // this one works on the same three cells.
    const auto selectLine = [this] {
        m_sheet->clearSelection();
        for (int column = 0; column < 3; ++column)
            select(*m_sheet, 0, column);
    };
    m_sheet->setFromText(text);
    selectLine();
    // The size is part of the comparison because the two append commands leave the text as it is.
    const auto unchanged = [this, &text] {
        return m_sheet->getPlainText(false) == text && m_sheet->rowCount() == 10
               && m_sheet->columnCount() == 6;
    };

    // Cancel, after a new value was typed and the box left for the button.
    bool buttons = false;
    // The result is passed out in `buttons` and checked after trigger(): a QVERIFY in the lambda
    // would only leave the lambda, and the test would go on.
    answerDialog([&buttons](QDialog *dialog) {
        auto *box = dialog->findChild<QDialogButtonBox *>();
        buttons = box && box->button(QDialogButtonBox::Ok) && box->button(QDialogButtonBox::Cancel)
                  && dialog->windowTitle() == QLatin1String("Tonelith"); // the program's name
        // The dialog has to be closed in this case as well, otherwise trigger() would not return.
        if (!buttons) {
            dialog->reject();
            return;
        }
        QDoubleSpinBox *first = dialog->findChildren<QDoubleSpinBox *>().value(0);
        first->setFocus();
        first->setValue(7);
        box->button(QDialogButtonBox::Cancel)->setFocus(); // leaving the box accepts nothing
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    action(*m_sheet, name)->trigger();
    QVERIFY(buttons);
    QVERIFY2(unchanged(), qPrintable(m_sheet->getPlainText(false)));

    // The starting value; OK with it, or a Return alone.
    double shown = -1;
    // `shown` starts at -1, a value none of the boxes starts with, so a dialog that was not
    // answered shows up in the comparison.
    answerDialog([&shown](QDialog *dialog) {
        QDoubleSpinBox *first = dialog->findChildren<QDoubleSpinBox *>().value(0);
        shown = first->value();
        first->setFocus();
        // In a dialog with one box this Return already closes it. The loop below then ends on
        // isVisible() before asking for a box that does not exist; with three boxes it goes on to
        // the second and third.
        QTest::keyClick(first, Qt::Key_Return);
        // The other boxes, in turn, until OK takes the values.
        for (int i = 1; dialog->isVisible() && i < 3; ++i)
            QTest::keyClick(dialog->findChildren<QDoubleSpinBox *>().value(i), Qt::Key_Return);
    });
    action(*m_sheet, name)->trigger();
    QCOMPARE(shown, start);
    if (neutral) {
        QVERIFY2(unchanged(), qPrintable(m_sheet->getPlainText(false)));
        selectLine();
        // The same starting value again, this time taken by a click on OK, which must be as
        // neutral as Return.
        answerDialog([](QDialog *dialog) {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        action(*m_sheet, name)->trigger();
        QVERIFY2(unchanged(), qPrintable(m_sheet->getPlainText(false)));
    } else {
        QVERIFY2(!unchanged(), "the box's Return took no value");
    }
}

// ---------------------------------------------------------------------------------------
// Rows, columns and menu

void tst_EventSheet::appendRows_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("added");
    // The dialog can ask for 300, but no more than 256 rows are added in one go, so the sheet ends
    // with 266.
    QTest::addRow("at most 256") << 300.0 << 256;
    QTest::addRow("none") << 0.0 << 0;
    QTest::addRow("three") << 3.0 << 3;
}

void tst_EventSheet::appendRows()
{
    QFETCH(double, count);
    QFETCH(int, added);
    answerDialog([count](QDialog *dialog) {
        QCOMPARE(box(dialog)->value(), 10.0);
        box(dialog)->setValue(count);
        dialog->accept();
    });
    action(*m_sheet, "Append Rows...")->trigger();
    QCOMPARE(m_sheet->rowCount(), 10 + added);
    // Adds a single row directly, without a dialog.
    m_sheet->appendRow();
    QCOMPARE(m_sheet->rowCount(), 11 + added);
}

void tst_EventSheet::appendColumns()
{
    answerDialog([](QDialog *dialog) { QTest::keyClick(box(dialog), Qt::Key_Return); });
    action(*m_sheet, "Append Columns...")->trigger();
    // Return takes the starting value of 5, so the sheet grows from 6 to 11 columns, labelled up
    // to p10.
    QCOMPARE(m_sheet->columnCount(), 11);
    for (int column = 6; column < 11; ++column)
        QCOMPARE(m_sheet->horizontalHeaderItem(column)->text(), QStringLiteral("p%1").arg(column));
}

void tst_EventSheet::deleteLastColumn()
{
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    action(*m_sheet, "Delete Last Column")->trigger();
    QCOMPARE(m_sheet->columnCount(), 5);
    QCOMPARE(m_sheet->horizontalHeaderItem(4)->text(), QString("p4"));
    m_sheet->appendColumn(); // the labels stay in step with the columns
    QCOMPARE(m_sheet->horizontalHeaderItem(5)->text(), QString("p5"));
    for (int i = 0; i < 7; ++i)
        m_sheet->deleteColumn();
    QCOMPARE(m_sheet->columnCount(), 0);
    // The action removed one column and the loop the six left after appendColumn(). The seventh
    // call of the loop finds no column and reports nothing, and neither did the append.
    QCOMPARE(modified.size(), 7); // the score lost fields each time; none when nothing is left
}

void tst_EventSheet::deleteSelectedRows()
{
    m_sheet->setFromText("r0\nr1\nr2\nr3\nr4\nr5\nr6");
    select(*m_sheet, 2, 0);
    select(*m_sheet, 5, 1);
    select(*m_sheet, 2, 2);
    action(*m_sheet, "Delete Selected Rows")->trigger();
    // Row 2 is selected in two of its cells and must go only once: 10 - 2 = 8. The text then shows
    // that r5 went, not the row that had moved to index 5 after the first removal.
    QCOMPARE(m_sheet->rowCount(), 8);
    QCOMPARE(m_sheet->getPlainText(false), QString("r0 \nr1 \nr3 \nr4 \nr6 "));
}

void tst_EventSheet::contextMenuOrder()
{
    // The menu belongs to the caller, which the unique_ptr takes care of. It is built anew on each
    // call, so it shows the script folder as it is set at that time.
    std::unique_ptr<QMenu> menu(m_sheet->createContextMenu());
    const QStringList expected = {"Get Column Names From Score",
                                  "&Send Events",
                                  "&Send Events without offset",
                                  "&Loop Selection",
                                  "Mark Loop",
                                  "&Stop Events",
                                  "-",
                                  "&Subtract",
                                  "&Add",
                                  "&Multiply",
                                  "&Divide",
                                  "&Randomize",
                                  "&Reverse",
                                  "&Shuffle",
                                  "&Rotate",
                                  "&Fill Cells",
                                  "-",
                                  "Python Scripts>",
                                  "Stop running script",
                                  "-",
                                  "Append Column",
                                  "&Append Row",
                                  "Append Columns...",
                                  "Append Rows...",
                                  "Delete Last Column",
                                  "Delete Selected Rows"};
    QCOMPARE(entries(menu.get()), expected);
    const QMenu *scripts = submenu(menu.get(), "Python Scripts");
    QCOMPARE(entries(scripts), (QStringList{"Conversion>", "Tests>", "sort_by_start.py",
                                            "produce_score.py", "fill_text.py"}));
    QCOMPARE(entries(submenu(scripts, "Conversion")),
             (QStringList{"cps2mid.py", "mid2cps.py", "cps2pch.py", "pch2cps.py"}));
    QCOMPARE(entries(submenu(scripts, "Tests")), (QStringList{"python_test.py", "tk_test.py"}));
    // An entry carries the path of its script in its data. The built-in scripts lie in the
    // program's resources, hence the ":/".
    QCOMPARE(submenu(scripts, "Tests")->actions().at(1)->data().toString(),
             QString(":/python/Tests/tk_test.py"));
}

void tst_EventSheet::lookOfTheSheetAndItsMenu()
{
    m_sheet->setFromText(";instr|start|dur|amp|freq\ni 1 0 1 0.5 440\ni 1 1 1 0.4 550\n"
                         "i 1 2 1 0.3 660\ni 1 3 1 0.2 770\ni 1 4 2 0.1 880");
    action(*m_sheet, "Get Column Names From Score")->trigger();
    QCOMPARE(m_sheet->horizontalHeaderItem(0)->text(), QString("Event"));
    QCOMPARE(m_sheet->horizontalHeaderItem(1)->text(), QString("p1\ninstr"));
    QCOMPARE(m_sheet->horizontalHeaderItem(5)->text(), QString("p5\nfreq"));
    m_sheet->setLoopLength(1000); // no second pass while the image is taken
    for (int row = 2; row <= 4; ++row)
        select(*m_sheet, row, 1);
    m_sheet->loopEvents();
    m_sheet->clearSelection();
    m_sheet->resize(520, 330);
    m_sheet->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
    const QImage image = m_sheet->grab().toImage();
    const QRect cell = m_sheet->visualRect(m_sheet->model()->index(3, 2));
    // visualRect() counts from the viewport, but the picture shows the whole sheet with its
    // headers, so the point has to be mapped before it is read.
    const QPoint inSheet = m_sheet->viewport()->mapTo(m_sheet.get(), cell.topLeft());
    QCOMPARE(QColor(image.pixel(inSheet + QPoint(2, 2))), QColor(Qt::green));

    std::unique_ptr<QMenu> menu(m_sheet->createContextMenu());
    // The menu was not opened, so it is given its proper size here before it is drawn.
    menu->adjustSize();
    const QPixmap menuImage = menu->grab();
    QVERIFY(menuImage.height() > 200);
    // Set this variable to an existing folder to keep both pictures for a look by eye; without it
    // nothing is written.
    const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
    if (!grabs.isEmpty()) {
        QVERIFY(image.save(grabs + QStringLiteral("/eventsheet-loop.png")));
        QVERIFY(menuImage.save(grabs + QStringLiteral("/eventsheet-menu.png")));
    }
    m_sheet->stopAllEvents();
}

// ---------------------------------------------------------------------------------------
// Scripts

bool tst_EventSheet::runAndWait(const QString &path, int timeout)
{
    // Listens before the script starts, since the end may already be reported from within
    // runScript(). wait() would only notice a later signal, so the list is looked at first.
    QSignalSpy finished(m_sheet.get(), &EventSheet::scriptFinished);
    m_sheet->runScript(path);
    return !finished.isEmpty() || finished.wait(timeout);
}

QString tst_EventSheet::userScript(const QString &name, const QByteArray &code)
{
    const QString path = m_scripts.filePath(name);
    if (!writeText(path, code))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void tst_EventSheet::scriptDirectorySlash()
{
    m_sheet->setScriptDirectory("/x");
    QCOMPARE(m_sheet->getScriptDirectory(), QString("/x/"));
    m_sheet->setScriptDirectory("/y/");
    QCOMPARE(m_sheet->getScriptDirectory(), QString("/y/"));
    // An empty directory has to stay empty: with a slash added it would name the root of the file
    // system.
    m_sheet->setScriptDirectory(QString());
    QCOMPARE(m_sheet->getScriptDirectory(), QString());
}

void tst_EventSheet::scriptMenuFolders()
{
    QTemporaryDir folder;
    QVERIFY(writeText(folder.filePath("sub/one.py"), "print(1)\n"));
    // The empty folder and the text file further down must not show up in the menu. Folders come
    // before scripts, and a.py before b.py although it was written later.
    QVERIFY(QDir(folder.path()).mkpath("empty"));
    QVERIFY(writeText(folder.filePath("b.py"), "print(1)\n"));
    QVERIFY(writeText(folder.filePath("a.py"), "print(1)\n"));
    QVERIFY(writeText(folder.filePath("notes.txt"), "not a script\n"));
    m_sheet->setScriptDirectory(folder.path());
    std::unique_ptr<QMenu> menu(m_sheet->createContextMenu());
    const QMenu *scripts = submenu(menu.get(), "Python Scripts");
    QCOMPARE(entries(scripts),
             (QStringList{"Conversion>", "Tests>", "sort_by_start.py", "produce_score.py",
                          "fill_text.py", "-", "sub>", "a.py", "b.py"}));
    const QMenu *sub = submenu(scripts, "sub");
    QCOMPARE(entries(sub), QStringList{"one.py"});
    // The script path may have been put together with a doubled slash, so both sides are brought
    // to the same form before they are compared.
    QCOMPARE(QDir::cleanPath(sub->actions().at(0)->data().toString()),
             QDir::cleanPath(folder.filePath("sub/one.py")));
}

void tst_EventSheet::scriptMenuDepth()
{
    QTemporaryDir folder;
    QVERIFY(writeText(folder.filePath("d1/d2/d3/d4/four.py"), "print(4)\n"));
    QVERIFY(writeText(folder.filePath("e1/e2/e3/e4/e5/five.py"), "print(5)\n"));
    m_sheet->setScriptDirectory(folder.path());
    std::unique_ptr<QMenu> menu(m_sheet->createContextMenu());
    const QMenu *level = submenu(menu.get(), "Python Scripts");
    for (const char *name : {"d1", "d2", "d3", "d4"}) {
        level = submenu(level, name);
        // Leaves the test if a level is not there; submenu() would otherwise be handed a null menu
        // in the next turn.
        QVERIFY2(level, name);
    }
    QCOMPARE(entries(level), QStringList{"four.py"});
    // Five folders down is too deep: the folders above it hold nothing to show.
    QVERIFY(!submenu(submenu(menu.get(), "Python Scripts"), "e1"));
}

void tst_EventSheet::dataModuleExample()
{
    m_sheet->setRowCount(2);
    m_sheet->setColumnCount(3);
    m_sheet->blockSignals(true); // 0.5 stays where it is, behind the absent cell
    m_sheet->setCell(0, 0, "i");
    m_sheet->setCell(0, 1, "1");
    m_sheet->setCell(0, 2, "0");
    m_sheet->setCell(1, 1, "0.5");
    m_sheet->setCell(1, 2, "abc");
    m_sheet->blockSignals(false);
    for (int row = 0; row < 2; ++row)
        for (int column = 1; column < 3; ++column)
            select(*m_sheet, row, column);
    // The selection covers rows 0 to 1 and columns 1 to 2, which gives the first four lines.
    // data_all still holds the whole table, not just the selection. Text that reads as a number is
    // written bare, other text in quotes, and the absent cell at the start of row 1 becomes ''.
    QCOMPARE(m_sheet->generateDataText("vornsheet_out_data.txt"),
             QString("row = 0\n"
                     "col = 1\n"
                     "num_rows = 2\n"
                     "num_cols = 2\n"
                     "total_rows = 2\n"
                     "total_cols = 3\n"
                     "data_all = [ [ 'i', 1, 0 ],\n"
                     "[ '', 0.5, 'abc' ] ]\n"
                     "out_filename = 'vornsheet_out_data.txt'\n"));
}

void tst_EventSheet::dataModuleWithoutSelection()
{
    m_sheet->setRowCount(1);
    m_sheet->setColumnCount(1);
    // Without a selection the start values of the search are left over, and the negative counts
    // tell a script that nothing is selected. Index 6 below is the data_all line, the seventh of
    // the text.
    const QStringList lines = m_sheet->generateDataText("out.txt").split('\n');
    QCOMPARE(lines.mid(0, 4), (QStringList{"row = 999999", "col = 999999", "num_rows = -999999",
                                           "num_cols = -999999"}));
    QCOMPARE(lines.at(6), QString("data_all = [ [ '' ] ]"));
    m_sheet->setRowCount(0);
    QCOMPARE(m_sheet->generateDataText("out.txt").split('\n').at(6), QString("data_all = [  ]"));
}

void tst_EventSheet::dataModuleCellsImport()
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    const QStringList cells = {"it's", "a\\b", "x\ny", "a\rb", "a\tb",  "inf",
                               "nan",  "007",  "1e3",  "1,5",  "-0.25", "\x01"};
    m_sheet->setRowCount(1);
    m_sheet->setColumnCount(int(cells.size()));
    m_sheet->blockSignals(true);
    for (int column = 0; column < cells.size(); ++column)
        m_sheet->setCell(0, column, cells.at(column));
    m_sheet->blockSignals(false);
    QTemporaryDir run;
    QVERIFY(writeText(run.filePath("vornsheet_data.py"),
                      m_sheet->generateDataText("vornsheet_out_data.txt").toUtf8()));
    // The support module is taken from the resources and put beside the data module, because
    // Python looks for imports in the folder of the script it runs.
    QFile module(":/python/vornsheet.py");
    QVERIFY(module.open(QIODevice::ReadOnly));
    QVERIFY(writeText(run.filePath("vornsheet.py"), module.readAll()));
    // Both readers: Python's own import and the support module's parser.
    QVERIFY(writeText(run.filePath("check.py"),
                      "import json, vornsheet, vornsheet_data\n"
                      "assert vornsheet.load().data == vornsheet_data.data_all\n"
                      "print(json.dumps([repr(v) for v in vornsheet_data.data_all[0]]))\n"));
    QProcess process;
    process.setWorkingDirectory(run.path());
    process.start(python, {"check.py"});
    QVERIFY(process.waitForFinished(waitLimitMs));
    // Compared before the exit code, so that a failure shows Python's own message.
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
    const QJsonArray values = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QStringList reprs;
    for (const QJsonValue &value : values)
        reprs << value.toString();
    // repr() shows the type as well as the value. "007" has to arrive as the number 7, since
    // Python 3 rejects a literal with leading zeros, and "1e3" as 1000.0. "inf" and "nan" stay
    // text: written bare, they would be unknown names in Python. Quotes, backslashes and control
    // characters come back unharmed.
    QCOMPARE(reprs, (QStringList{"\"it's\"", "'a\\\\b'", "'x\\ny'", "'a\\rb'", "'a\\tb'", "'inf'",
                                 "'nan'", "7", "1000.0", "'1,5'", "-0.25", "'\\x01'"}));
}

void tst_EventSheet::scriptOutputWritten_data()
{
    // A piece of Python source that goes between single quotes, so "\\n" here is the line end that
    // Python writes. The first line must be "__@" with four numbers: row, column, number of rows,
    // number of columns.
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("expected");
    const QString unchanged = "i 1 0 \ni 2 0 \ni 3 0 ";
    QTest::addRow("two rows") << QByteArray("__@ 0 0 2 3\\ni 9 1\\ni 8 2\\n")
                              << "i 9 1 \ni 8 2 \ni 3 0 ";
    // Without the final line end the last field, the 2, is lost and its cell comes out empty. A
    // script has to end its output with a newline.
    QTest::addRow("without the final line end")
        << QByteArray("__@ 0 0 2 3\\ni 9 1\\ni 8 2") << "i 9 1 \ni 8  \ni 3 0 ";
    // One row of two columns from row 2, column 1: the "i" in column 0 stays and the two fields
    // behind it are replaced.
    QTest::addRow("offset block") << QByteArray("__@ 2 1 1 2\\n7 7\\n") << "i 1 0 \ni 2 0 \ni 7 7 ";
    // An incomplete header, no header or no file at all leaves the sheet alone, and none of them
    // counts as an error: no prompt is expected for these rows.
    QTest::addRow("three numbers") << QByteArray("__@ 0 0 2\\ni 9\\n") << unchanged;
    QTest::addRow("no header") << QByteArray("i 9 9 9\\n") << unchanged;
    QTest::addRow("no output file") << QByteArray() << unchanged;
}

void tst_EventSheet::scriptOutputWritten()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, expected);
    const QString before = "i 1 0 \ni 2 0 \ni 3 0 ";
    m_sheet->setFromText(before);
    QByteArray code = "import vornsheet_data\n";
    if (!output.isEmpty())
        code += "open(vornsheet_data.out_filename, 'w').write('" + output + "')\n";
    const QString script = userScript("write.py", code);
    QSignalSpy modified(m_sheet.get(), &EventSheet::modified);
    QVERIFY(runAndWait(script));
    QCOMPARE(m_sheet->getPlainText(false), expected);
    QVERIFY(m_prompts.isEmpty());
    // A run that wrote nothing must not mark the score as changed.
    QCOMPARE(modified.isEmpty(), expected == before);
    // One step for the whole run.
    m_sheet->undo();
    // In the rows where nothing was written, the load is the only step in the history, so this
    // undo has no effect.
    QCOMPARE(m_sheet->getPlainText(false), before);
}

void tst_EventSheet::scriptFailure_data()
{
    QTest::addColumn<QString>("interpreter");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("message");
    QTest::addRow("exit 1") << "python3" << false << "Error running script";
    QTest::addRow("exit 1, debug mode") << "python3" << true << "broken\n";
    // No process comes to life in this row, and still scriptFinished has to be sent: runAndWait()
    // would otherwise run into its time limit.
    QTest::addRow("missing interpreter")
        << "/nonexistent/python9" << false << "Error running script";
}

void tst_EventSheet::scriptFailure()
{
    QFETCH(QString, interpreter);
    QFETCH(bool, debug);
    QFETCH(QString, message);
    m_sheet->setFromText("i 1 0 1");
    m_sheet->setPythonExecutable(interpreter);
    m_sheet->setDebug(debug);
    // Writes a well-formed output before it fails. The sheet must keep its old text all the same,
    // because the exit code decides whether the output is read.
    const QString script = userScript(
        "fails.py", "import sys, vornsheet_data\n"
                    "open(vornsheet_data.out_filename, 'w').write('__@ 0 0 1 1\\nx\\n')\n"
                    "sys.stderr.write('broken\\n')\nsys.exit(1)\n");
    QVERIFY(runAndWait(script));
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.at(0).kind, PromptRequest::Critical);
    QCOMPARE(m_prompts.at(0).title, QString("Tonelith"));
    // In debug mode the prompt shows what the script wrote to its error output, otherwise a fixed
    // sentence.
    QCOMPARE(m_prompts.at(0).text, message);
    QCOMPARE(m_sheet->getPlainText(false), QString("i 1 0 1 "));
    QVERIFY(!m_sheet->isScriptRunning());
}

void tst_EventSheet::scriptNamedLikeTheModulesRefused()
{
    // A script is run from a folder of its own, where its copy lies beside the two modules. A
    // script with one of these names would take the place of the module, so it is refused before
    // it starts.
    for (const char *name : {"vornsheet.py", "vornsheet_data.py"}) {
        m_prompts.clear();
        QVERIFY(!m_sheet->runScript(userScript(name, "print(1)\n")));
        QCOMPARE(m_prompts.size(), 1);
        QCOMPARE(m_prompts.at(0).text, QString("Error running script"));
    }
}

void tst_EventSheet::scriptStopAndDirectory()
{
    m_sheet->setFromText("i 1 0 1");
    const QString script = userScript("sleeps.py", "import time\ntime.sleep(30)\n");
    QSignalSpy finished(m_sheet.get(), &EventSheet::scriptFinished);
    QVERIFY(m_sheet->runScript(script));
    // The folder exists as soon as runScript() returns, even if the interpreter is still starting,
    // so its contents can be checked at once.
    const QString directory = m_sheet->scriptRunDirectory();
    QVERIFY(QFileInfo(directory).fileName().startsWith("ZKT-"));
    // QFile reports the rights of the owner and those of the current user separately, and here
    // they are the same person. No right for the group or for others may be set.
    QCOMPARE(QFileInfo(directory).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner
                                                              | QFile::ExeOwner | QFile::ReadUser
                                                              | QFile::WriteUser | QFile::ExeUser);
    QVERIFY(QFile::exists(directory + "/vornsheet_data.py"));
    QVERIFY(QFile::exists(directory + "/sleeps.py"));
    // One run at a time: the script entries are disabled meanwhile.
    std::unique_ptr<QMenu> menu(m_sheet->createContextMenu());
    // Index 2 is "sort_by_start.py", the first script after the two folders "Conversion" and
    // "Tests".
    QVERIFY(!submenu(menu.get(), "Python Scripts")->actions().at(2)->isEnabled());
    QVERIFY(!m_sheet->runScript(script));
    QTRY_VERIFY_WITH_TIMEOUT(scriptRunning(), waitLimitMs);

    // The script would sleep half a minute: the stop ends it instead.
    action(*m_sheet, "Stop running script")->trigger();
    // The end may have been reported during trigger() already, in which case wait() would wait in
    // vain for a second signal.
    QVERIFY(finished.size() == 1 || finished.wait(waitLimitMs));
    QVERIFY(!QFileInfo::exists(directory));
    QVERIFY(m_prompts.isEmpty()); // a stopped script counts as finished
    QCOMPARE(m_sheet->getPlainText(false), QString("i 1 0 1 "));
}

void tst_EventSheet::scriptNamedLikeAnOption_data()
{
    QTest::addColumn<QString>("name");
    // "-c" takes the rest of the argument as code, and the "#" turns the ".py" at the end into a
    // comment. Read as an option, this name would create the file that the variable points to.
    QTest::newRow("-c code") << "-cimport os;open(os.environ['TONELITH_MARK'],'w');#.py";
    QTest::newRow("-c touch") << "-cimport os;os.system('touch X');#.py";
    QTest::newRow("long option") << "--version.py";
    QTest::newRow("-m module") << "-mvornsheet_data.py";
}

// A script whose name reads like an option of the interpreter runs as the script it is: its
// output reaches the sheet, and the code in its name never runs.
void tst_EventSheet::scriptNamedLikeAnOption()
{
    QFETCH(QString, name);
    QTemporaryDir marks;
    const QString mark = marks.filePath(QStringLiteral("mark"));
    // Passes the path of the mark through the environment, which the interpreter inherits, since a
    // file name cannot contain the slashes of a path.
    qputenv("TONELITH_MARK", mark.toLocal8Bit());
    m_sheet->setFromText("i 1 0 1");
    const QString script =
        userScript(name, "import vornsheet_data\n"
                         "open(vornsheet_data.out_filename, 'w').write('__@ 0 1 1 1\\n7\\n')\n");
    QVERIFY(runAndWait(script));
    qunsetenv("TONELITH_MARK");
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(m_sheet->getPlainText(false), QString("i 7 0 1 "));
    QVERIFY(!QFileInfo::exists(mark));
    QVERIFY(!QFileInfo::exists(m_scripts.filePath(QStringLiteral("X"))));
    // "X" is looked for in the script folder and in the working directory of the test, as a
    // relative name would end up wherever the shell command ran.
    QVERIFY(!QFileInfo::exists(QStringLiteral("X")));
}

void tst_EventSheet::scriptStopWhileIdleIsDropped()
{
    m_sheet->setFromText("i 1 0 1");
    action(*m_sheet, "Stop running script")->trigger();
    // The pause gives a stop that was wrongly kept from before time to hit this run. The 5 in the
    // sheet shows that the script reached its last line.
    const QString script = userScript(
        "late.py", "import time, vornsheet_data\ntime.sleep(0.3)\n"
                   "open(vornsheet_data.out_filename, 'w').write('__@ 0 1 1 1\\n5\\n')\n");
    QVERIFY(runAndWait(script));
    QCOMPARE(m_sheet->getPlainText(false), QString("i 5 0 1 "));
}

void tst_EventSheet::closingDuringARun()
{
    const QString script = userScript("sleeps.py", "import time\ntime.sleep(30)\n");
    QVERIFY(m_sheet->runScript(script));
    const QString directory = m_sheet->scriptRunDirectory();
    QVERIFY(QFileInfo::exists(directory));
    QTRY_VERIFY_WITH_TIMEOUT(scriptRunning(), waitLimitMs);
    // Destroys the sheet while the interpreter sleeps. The destructor has to end the run and
    // remove its folder before it returns, since the folder is looked for right after it.
    m_sheet.reset();
    QVERIFY(!QFileInfo::exists(directory));
    QTest::qWait(50); // a late signal of the process would find no sheet
    m_sheet = std::make_unique<EventSheet>();
}

void tst_EventSheet::builtinScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QRect>("selection"); // x column, y row, width columns, height rows
    QTest::addColumn<QString>("expected");
    // Selecting one column is enough: whole rows are sorted by p2, 0 before 2 before 4. The fourth
    // row lies outside the selection and stays last.
    QTest::addRow("sort_by_start")
        << ":/python/sort_by_start.py"
        << "i 1 4 1 a\ni 2 0 1 b\ni 3 2 1 c\ni 4 9 1 d" << QRect(0, 0, 1, 3)
        << "i 2 0 1 b \ni 3 2 1 c \ni 1 4 1 a \ni 4 9 1 d ";
    // Only the first of the three selected rows is filled. Each new note starts where the one
    // before ends: 1 + 0.5 = 1.5, then 2.
    QTest::addRow("produce_score")
        << ":/python/produce_score.py"
        << "i 1 1 0.5 440\n\n"
        << QRect(0, 0, 1, 3) << "i 1 1 0.5 440 \ni 1 1.5 0.5 440 \ni 1 2 0.5 440 ";
    // The text of the first selected cell is written over the "x" below it.
    QTest::addRow("fill_text") << ":/python/fill_text.py"
                               << "i 1 0 1 abc\ni 1 0 1 x" << QRect(4, 0, 1, 2)
                               << "i 1 0 1 abc \ni 1 0 1 abc ";
    QTest::addRow("python_test") << ":/python/Tests/python_test.py"
                                 << "i 1 0 1" << QRect(1, 0, 2, 1) << "i 1 0 1 ";
    // Equal temperament from 440 Hz at note 69: 440 * 2^((60 - 69) / 12) = 261.6255653.
    QTest::addRow("mid2cps") << ":/python/Conversion/mid2cps.py"
                             << "i 1 0 1 69\ni 1 0 1 60" << QRect(4, 0, 1, 2)
                             << "i 1 0 1 440 \ni 1 0 1 261.6255653 ";
    QTest::addRow("cps2mid") << ":/python/Conversion/cps2mid.py"
                             << "i 1 0 1 440\ni 1 0 1 261.6255653" << QRect(4, 0, 1, 2)
                             << "i 1 0 1 69 \ni 1 0 1 60 ";
    // In Csound's octave notation the digits after the point count semitones: 8.09 is nine above
    // 8.00, middle C, and so the same 440 Hz.
    QTest::addRow("pch2cps") << ":/python/Conversion/pch2cps.py"
                             << "i 1 0 1 8.09\ni 1 0 1 8.00" << QRect(4, 0, 1, 2)
                             << "i 1 0 1 440 \ni 1 0 1 261.6255653 ";
    // The way back gives the number 8, not the text "8.00": the trailing zeros are gone.
    QTest::addRow("cps2pch") << ":/python/Conversion/cps2pch.py"
                             << "i 1 0 1 440\ni 1 0 1 261.6255653" << QRect(4, 0, 1, 2)
                             << "i 1 0 1 8.09 \ni 1 0 1 8 ";
}

void tst_EventSheet::builtinScripts()
{
    QFETCH(QString, script);
    QFETCH(QString, score);
    QFETCH(QRect, selection);
    QFETCH(QString, expected);
    m_sheet->setFromText(score);
    // QRect::bottom() and right() are the last row and column inside the rectangle, top + height -
    // 1, so the loops include them.
    for (int row = selection.top(); row <= selection.bottom(); ++row)
        for (int column = selection.left(); column <= selection.right(); ++column)
            select(*m_sheet, row, column);
    QVERIFY(runAndWait(script));
    // Shows the text of the prompt if there was one; value(0) is harmless on an empty list.
    QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.value(0).text));
    QCOMPARE(m_sheet->getPlainText(false), expected);
}

void tst_EventSheet::conversionsMatchCsound()
{
    // Csound's own values, rendered without sound.
    QTemporaryDir run;
    // The values are printed while the note is set up, so a length of 0 is enough. "-n" writes no
    // sound and "-d" suppresses graphs.
    QVERIFY(writeText(run.filePath("values.csd"),
                      "<CsoundSynthesizer>\n<CsOptions>\n-n -d\n</CsOptions>\n<CsInstruments>\n"
                      "instr 1\nprints \"VALUES %.9f %.9f %.9f %.9f\\n\", cpsmidinn(69), "
                      "cpsmidinn(60), cpspch(8.09), cpspch(8.00)\nendin\n</CsInstruments>\n"
                      "<CsScore>\ni 1 0 0\n</CsScore>\n</CsoundSynthesizer>\n"));
    QProcess csound;
    csound.setWorkingDirectory(run.path());
    csound.start("csound", {"values.csd"});
    // Failing to start is taken as Csound not being installed and skips the test. Once it has
    // started, any further trouble counts as a failure.
    if (!csound.waitForStarted(waitLimitMs))
        QSKIP("the csound program is not installed");
    QVERIFY(csound.waitForFinished(20000));
    // Both channels are joined, so it does not matter on which of them Csound prints its messages.
    const QString log =
        QString::fromUtf8(csound.readAllStandardError() + csound.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression("VALUES (\\S+) (\\S+) (\\S+) (\\S+)").match(log);
    QVERIFY2(match.hasMatch(), qPrintable(log));

    m_sheet->setFromText("69\n60\n8.09\n8.00");
    for (int row = 0; row < 2; ++row)
        select(*m_sheet, row, 0);
    QVERIFY(runAndWait(":/python/Conversion/mid2cps.py"));
    // Rows 0 and 1 hold converted frequencies by now; left selected, they would be read as pitches
    // by the second script.
    m_sheet->clearSelection();
    for (int row = 2; row < 4; ++row)
        select(*m_sheet, row, 0);
    QVERIFY(runAndWait(":/python/Conversion/pch2cps.py"));
    for (int row = 0; row < 4; ++row) {
        const double ours = text(*m_sheet, row, 0).toDouble();
        // captured(0) is the whole match, so the four numbers start at 1, in the same order as the
        // rows of the sheet.
        const double theirs = match.captured(row + 1).toDouble();
        QVERIFY2(
            std::abs(ours - theirs) < 1e-6,
            qPrintable(QStringLiteral("row %1: %2 against %3").arg(row).arg(ours).arg(theirs)));
    }
}

void tst_EventSheet::tkTestWithoutDisplay()
{
    // Without these variables Tk finds no display and the script has to fail, on a desktop as well
    // as on a server.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    select(*m_sheet, 0, 0);
    const bool ended = runAndWait(":/python/Tests/tk_test.py");
    // Restored before the first check, because a failing QVERIFY leaves the function at once and
    // later tests would run without a display. A variable that was not set reads as empty and is
    // left unset.
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
    QVERIFY(ended);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.at(0).title, QString("Tonelith"));
    QCOMPARE(m_prompts.at(0).text, QString("Error running script"));
}

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// declared in this source and not in a header, so its moc output has to be included at the end.
QTEST_MAIN(tst_EventSheet)
#include "tst_eventsheet.moc"
