/*
 * Drives a DocumentView through direct calls, simulated keys and slots invoked by name, then
 * compares text, cursor, selection, signals and visible editors with fixed expectations. The tests
 * share no view: one is built before a test and destroyed after it, and a few tests build their
 * own. TestView opens members of the base class to the checks, and CatalogueView joins such a view
 * to an opcode catalogue for the syntax, bracket, context and menu tests. Small helpers place the
 * cursor, select text and turn highlights or visible editors into plain lists that can be
 * compared. Many expected numbers are counted from one shared orchestra text.
 */
#include "document/documentview.h"

#include "base/userprompt.h"
#include "document/eventsheet.h"
#include "document/hoverwidget.h"
#include "document/mysyntaxmenu.h"
#include "document/scoreeditor.h"
#include "document/texteditlinenumbers.h"
#include "document/texteditor.h"
#include "language/opentryparser.h"
#include "tests/errormarks.h"
#include "tests/testing.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <functional>
#include <memory>

namespace {

/// A view whose members the test may reach.
class TestView : public DocumentView
{
public:
    // The parser may be null, and most tests run that way. Tests that need opcode knowledge pass
    // one and must keep it alive as long as the view, because only a pointer is handed over.
    explicit TestView(OpEntryParser *parser = nullptr)
        : DocumentView(nullptr, parser)
    {}
    using DocumentView::autoComplete;
    using DocumentView::autoCompleteDelay;
    using DocumentView::autoParameterMode;
    using DocumentView::closingCharacters;
    using DocumentView::editors;
    using DocumentView::errorMarked;
    using DocumentView::hoverLabel;
    using DocumentView::hoverText;
    using DocumentView::hoverWidget;
    using DocumentView::internalChange;
    using DocumentView::mainEditor;
    using DocumentView::optionsEditor;
    using DocumentView::optionWords;
    using DocumentView::orcContext;
    using DocumentView::orcEditor;
    using DocumentView::positionHistory;
    using DocumentView::rtOptionWords;
    using DocumentView::savedCursorPosition;
    using DocumentView::scoreEditor;
    using DocumentView::syntaxMenu;
};

const QString orchestra = "<CsoundSynthesizer>\n" // line 1
                          "<CsInstruments>\n"
                          "sr = 44100\n"
                          "instr 1\n" // line 4
                          "  a1 oscili 0.5, 440\n"
                          "  out a1\n"
                          "endin\n" // line 7
                          "\n"
                          "instr 2\n" // line 9
                          "  out 0\n"
                          "  endin\n" // line 11
                          "</CsInstruments>\n"
                          "<CsScore>\n"
                          "i 1 0 1\n"
                          "</CsScore>\n"
                          "</CsoundSynthesizer>\n";

/// Puts the main editor's cursor at the start of a 1-based line.
void putCursorOnLine(TestView &view, int line)
{
    QTextCursor cursor(view.mainEditor->document()->findBlockByNumber(line - 1));
    view.mainEditor->setTextCursor(cursor);
}

/// Selects characters [from, to) of the main editor.
void select(TestView &view, int from, int to)
{
    // The anchor goes to `from` and the moving end to `to`. With equal values nothing is selected
    // and the call only places the cursor; with `from` greater than `to` the selection runs
    // backwards, as in the row that comments from 21 to 0.
    QTextCursor cursor(view.mainEditor->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view.mainEditor->setTextCursor(cursor);
}

using IntList = QList<int>;

// Initialised before main() runs, so before the application object exists. It holds just the path;
// each CatalogueView builds its own parser from it.
const QString catalogueFile = fixture(QStringLiteral("opcodes-completion.xml"));

/// A view over the test catalogue, coloured so that the lines carry their bracket lists.
struct CatalogueView
{
    CatalogueView()
        : parser(catalogueFile)
        , view(&parser)
    {
        view.getHighlighter()->setTheme(QStringLiteral("light"));
    }
    // The parser must stay declared before the view. Members are built in this order and destroyed
    // in reverse, so the view gets the address of a finished parser and is gone before the parser
    // is.
    OpEntryParser parser;
    TestView view;
};

/// The bracket highlights of the main editor: position and whether it is the Highlight
/// colour ("H") or the Midlight colour ("M"), sorted by position.
QStringList bracketHighlights(const TestView &view)
{
    // Each extra selection becomes a short string such as "4H" for a matched bracket at position
    // 4. A whole expected state is then one string list, and a failing comparison prints it
    // readably.
    QStringList marks;
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    for (const QTextEdit::ExtraSelection &selection : view.mainEditor->extraSelections()) {
        // Only the palette's Highlight colour counts as matched. A background of another colour is
        // reported as "M", so an unexpected kind of extra selection shows up in the list instead
        // of being dropped.
        const bool matched = selection.format.background().color() == highlight;
        marks << QStringLiteral("%1%2")
                     .arg(selection.cursor.selectionStart())
                     .arg(matched ? QLatin1Char('H') : QLatin1Char('M'));
    }
    // The order is numeric, with the letter at the end cut off first. Sorted as plain strings,
    // "14H" would come before "4H" and the expected lists would not read in text order.
    std::sort(marks.begin(), marks.end(), [](const QString &a, const QString &b) {
        return a.chopped(1).toInt() < b.chopped(1).toInt();
    });
    return marks;
}
using ErrorList = QList<std::pair<int, QString>>;

/// The error list the engine would send for these line numbers.
ErrorList errorsOn(const IntList &lines)
{
    // The order and the duplicates of the input are kept, because they matter: the cursor goes to
    // the line reported last, and a line reported twice must be marked once.
    ErrorList errors;
    for (int line : lines)
        errors.append({line, QStringLiteral("error: syntax error")});
    return errors;
}

/// A text of `count` numbered lines.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

/// The editors of the view that are not hidden, by object name.
QStringList shownEditors(const TestView &view)
{
    // The test asks isHidden() and not isVisible(). The view is never shown in most tests, and a
    // child of a window that is not shown counts as invisible even when the view wants it shown.
    // The names come in the order of the view's editor list, so the comparisons check that order
    // too.
    QStringList names;
    for (QWidget *editor : view.editors) {
        if (!editor->isHidden())
            names << editor->objectName();
    }
    return names;
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared here. A
// slot whose name ends in _data supplies the rows for the slot of the same name without that
// ending, so the two must be renamed together; init() and cleanup() are also found by name.
class tst_DocumentView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newView();
    void viewModes_data();
    void viewModes();
    void sameModeChangesNothing();
    void singleViewQueriesWorkInMode1();
    void positionHistoryKeepsTheLast1000();
    void setAutoComplete_data();
    void setAutoComplete();
    void getActiveText_data();
    void getActiveText();
    void getActiveSection_data();
    void getActiveSection();
    void arrowAfterActiveSectionRestoresTheCursor();
    void activeSectionOfOtherKindsChangesNothing();
    void splitViewQueriesAreEmpty();
    void wordAndLineUnderCursor();
    void insertText();
    void getSelectedText_data();
    void getSelectedText();
    void widgetTextIsNotAvailable();
    void typingMakesTheViewModified();
    void ownEditIsIgnoredOnce();
    void setModified();
    void splitViewEditsMakeTheViewModified();
    void focusQueries();
    void printWritesTheText();

    // Error marks.
    void markErrorLines_data();
    void markErrorLines();
    void errorColourFollowsTheTheme_data();
    void errorColourFollowsTheTheme();
    void markingKeepsTheModifiedState_data();
    void markingKeepsTheModifiedState();
    void editAfterMarkingAnEmptyLineCounts();
    void unmarkKeepsCursorAndScroll();
    void splitViewKeepsTheMarks();
    void escapeUnmarks();
    void marksAndHighlightsAreNoEdits_data();
    void marksAndHighlightsAreNoEdits();
    void marksFollowTheirLines();

    // Navigation.
    void jumpToLine_data();
    void jumpToLine();
    void jumpBringsTheLineToTheTop();
    void jumpsBackWalkTheHistory();
    void splitViewJumpsInTheOrchestra();
    void gotoNextLine();
    void gotoLineDialog();
    void gotoLineStartsAtTheCursorsLine_data();
    void gotoLineStartsAtTheCursorsLine();

    // Line commands.
    void lineCommands_data();
    void lineCommands();
    void lineCommandsAreOwnEdits();
    void commentInHtmlSection_data();
    void commentInHtmlSection();
    void ownEditsReportOnce_data();
    void ownEditsReportOnce();
    void lineCommandsInSplitView();
    void newLineIndentation_data();
    void newLineIndentation();
    void returnInParameterMode();
    void tabKeysIndentWhenSet();
    void clipboardInSplitView();

    // Section editors and user-defined opcodes.
    void sectionSlots();
    void parsedUdosWaitForTheNextColouring();

    // Channel opcodes.
    void channelConversions_data();
    void channelConversions();
    void conversionReplacesTheText();
    void insertChn_k_data();
    void insertChn_k();
    void insertChn_kWithoutAPlace();

    // Syntax line, brackets and word lists
    void syntaxLine_data();
    void syntaxLine();
    void brackets_data();
    void brackets();
    void unmatchedBracketInALongText();
    void allWordsFollowTheText();
    void orcContext_data();
    void orcContext();

    // Context menu
    void contextMenuTree();
    void contextMenuSynopses_data();
    void contextMenuSynopses();
    void contextMenuEntries();
    void noContextMenuInSplitView();

private:
    // Valid only between init() and cleanup(). Tests that need a parser or a parent window leave
    // it alone and use a view of their own.
    std::unique_ptr<TestView> m_view;
};

// Qt Test calls this before each test function and before each row of a data table. A row
// therefore starts from a newly constructed view, with no parser, in view mode 0, and cannot see
// what an earlier row did to file type, history or flags.
void tst_DocumentView::init()
{
    m_view = std::make_unique<TestView>();
}

// Runs after a failed test too. QCOMPARE and QVERIFY leave the test function early when they fail,
// so the view is destroyed here and not at the end of each test.
void tst_DocumentView::cleanup()
{
    m_view.reset();
}

void tst_DocumentView::newView()
{
    QCOMPARE(m_view->getViewMode(), 0);
    QCOMPARE(m_view->getFileType(), CsdMode);
    QCOMPARE(m_view->positionHistory, QList<int>{1});
    QCOMPARE(shownEditors(*m_view), QStringList{"mainEditor"});
    QVERIFY(m_view->autoComplete);
    QCOMPARE(m_view->autoCompleteDelay, 150);
    QVERIFY(!m_view->autoParameterMode);
    QVERIFY(!m_view->isModified());
    // -1 stands for "no cursor position saved". getActiveSection() puts the old position here and
    // the next arrow key takes it back and resets the value to -1.
    QCOMPARE(m_view->savedCursorPosition, -1);
    QCOMPARE(m_view->focusProxy(), m_view->mainEditor);
    QVERIFY(m_view->hoverWidget->isHidden());
    QCOMPARE(m_view->hoverWidget->parentWidget(), m_view->mainEditor);
    QCOMPARE(m_view->hoverLabel->text(), QString("Hello"));
    QCOMPARE(m_view->syntaxMenu->parentWidget(), m_view->mainEditor);
    QVERIFY(!m_view->syntaxMenu->returnPressed);
    // The size and the two ends are checked instead of the whole list. A word added, removed or
    // moved to either end fails here, while a changed order in the middle does not.
    QCOMPARE(m_view->optionWords.size(), 21);
    QCOMPARE(m_view->optionWords.constFirst(), QString("syntax-check-only"));
    QCOMPARE(m_view->optionWords.constLast(), QString("opcode-dir="));
    QCOMPARE(m_view->rtOptionWords, QStringList({"rtmidi", "rtaudio"}));
    QCOMPARE(m_view->closingCharacters, QStringList({")", ",", "\"", "'", "]", "}"}));
    QCOMPARE(csdSectionTags,
             QStringList({"CsInstruments", "CsScore", "CsoundSynthesizer", "CsOptions"}));
    QCOMPARE(m_view->getLastSearch(), QString());
    QVERIFY(!m_view->isFindCaseSensitive());
    QVERIFY(m_view->acceptDrops());
}

void tst_DocumentView::viewModes_data()
{
    // From 2 upwards the mode is a sum of bits, one per section editor. 6 is 2 + 4, orchestra and
    // score; 510 is 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256, eight bits for eight editors. 0 and 1
    // both stand for the single main editor.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");
    // clang-format off
    QTest::addRow("0 single")                << 0   << QStringList{"mainEditor"};
    QTest::addRow("1 behaves like 0")        << 1   << QStringList{"mainEditor"};
    QTest::addRow("6 orchestra and score")   << 6   << QStringList{"orcEditor", "scoreEditor"};
    QTest::addRow("8 options")               << 8   << QStringList{"optionsEditor"};
    QTest::addRow("2+16+256")                << 274 << QStringList{"orcEditor", "filebEditor", "appEditor"};
    QTest::addRow("510 every section")       << 510 << QStringList{"orcEditor", "scoreEditor",
        "optionsEditor", "filebEditor", "otherEditor", "otherCsdEditor", "widgetEditor", "appEditor"};
    // clang-format on
}

void tst_DocumentView::viewModes()
{
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(mode);
    QCOMPARE(m_view->getViewMode(), mode);
    QCOMPARE(shownEditors(*m_view), shown);
    // Read from the whole text, the orchestra begins with the line feed that follows the opening
    // tag; in the split modes that first character is missing, so mid(1) drops it from the
    // expected text. The row with mode 8 shows only the options editor and still expects the full
    // orchestra, so the answer does not depend on the orchestra editor being on show.
    QCOMPARE(m_view->getOrc(), QString("\nsr = 44100\ninstr 1\n  a1 oscili 0.5, 440\n  out a1\n"
                                       "endin\n\ninstr 2\n  out 0\n  endin\n")
                                   .mid(mode > 1 ? 1 : 0));
}

// The edit is made in the orchestra editor after the split. If setting mode 6 a second time filled
// the section editors again from the text they were first split from, "instr 3" would be lost; the
// call has to be a no-op.
void tst_DocumentView::sameModeChangesNothing()
{
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(6);
    m_view->orcEditor->setPlainText("instr 3\nendin\n");
    const QString full = m_view->getFullText();
    m_view->setViewMode(6);
    QCOMPARE(m_view->orcEditor->toPlainText(), QString("instr 3\nendin\n"));
    QCOMPARE(m_view->getFullText(), full);
}

// Mode 1 must take the single-view path in the queries too, not only in what it shows. A test for
// "not 0" instead of "above 1" in one of them would send it down the split-view path, which
// answers with empty text.
void tst_DocumentView::singleViewQueriesWorkInMode1()
{
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(1);
    putCursorOnLine(*m_view, 3);
    QCOMPARE(m_view->getActiveText(), QString("sr = 44100\n"));
    QCOMPARE(m_view->currentLineNumber(), 3);
    QCOMPARE(m_view->mainEditor->toPlainText(), orchestra);
}

void tst_DocumentView::positionHistoryKeepsTheLast1000()
{
    m_view->setFullText(orchestra, true);
    putCursorOnLine(*m_view, 5);
    for (int i = 0; i < 999; ++i)
        m_view->markCurrentPosition();
    QCOMPARE(m_view->positionHistory.size(), 1000);
    QCOMPARE(m_view->positionHistory.constFirst(), 1); // the mark of the construction
    m_view->markCurrentPosition();                     // the 1,001st mark
    QCOMPARE(m_view->positionHistory.size(), 1000);
    QCOMPARE(m_view->positionHistory.constFirst(), 5);
    QCOMPARE(m_view->positionHistory.constLast(), 5);
}

// A delay of 0 or less is ignored and the stored value stays, here the initial 150. A positive
// delay is stored even when completion is switched off, as in the row with 300.
void tst_DocumentView::setAutoComplete_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("expectedDelay");
    // clang-format off
    QTest::addRow("on, delay 0 keeps 150")    << true  << 0   << 150;
    QTest::addRow("negative delay keeps 150") << true  << -20 << 150;
    QTest::addRow("off with 300")             << false << 300 << 300;
    QTest::addRow("on with 1")                << true  << 1   << 1;
    // clang-format on
}

void tst_DocumentView::setAutoComplete()
{
    QFETCH(bool, enabled);
    QFETCH(int, delay);
    QFETCH(int, expectedDelay);
    m_view->setAutoComplete(enabled, delay);
    QCOMPARE(m_view->autoComplete, enabled);
    QCOMPARE(m_view->autoCompleteDelay, expectedDelay);
    m_view->setAutoParameterMode(true);
    QVERIFY(m_view->autoParameterMode);
}

void tst_DocumentView::getActiveText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from"); // selection start (or cursor when equal to `to`)
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    // Character positions in this text: "instr 1" takes 0 to 6, the empty line is position 8, "out
    // a1" starts at 9 with its line feed at 15, and "endin" starts at 16. So cursor 11 lies in
    // "out a1", and the selection from 9 to 16 already includes a line feed, which must not be
    // doubled.
    const QString text = "instr 1\n\nout a1\nendin";
    // clang-format off
    QTest::addRow("empty line")                  << text << 8  << 8  << "\n";
    QTest::addRow("whole current line")          << text << 11 << 11 << "out a1\n";
    QTest::addRow("last line gets a line feed")  << text << 17 << 17 << "endin\n";
    QTest::addRow("selection over two lines")    << text << 2  << 12 << "str 1\n\nout\n";
    QTest::addRow("selection ending in newline") << text << 9  << 16 << "out a1\n";
    QTest::addRow("empty document")              << ""   << 0  << 0  << "\n";
    // clang-format on
}

// The result is the selection, or the cursor's whole line without one, and it ends in exactly one
// line feed in each row. The checks after it make sure that finding the line did not move the
// user's own cursor or selection.
void tst_DocumentView::getActiveText()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    m_view->setFullText(text, true);
    select(*m_view, from, to);
    QCOMPARE(m_view->getActiveText(), expected);
    // The editor's own selection is untouched.
    QCOMPARE(m_view->mainEditor->textCursor().selectionStart(), from);
    QCOMPARE(m_view->mainEditor->textCursor().selectionEnd(), to);
}

void tst_DocumentView::getActiveSection_data()
{
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line"); // 1-based line of the cursor
    QTest::addColumn<QString>("expected");

    // A block runs from its opening mark line through the next mark line, both included, so the
    // mark that ends "first" also opens "second". With the cursor on a mark line the block it
    // opens is meant. Where a mark is missing on one side, the start or the end of the text takes
    // its place.
    const QString marked = "x = 1\n"
                           ";; first\n" // line 2
                           "y = 2\n"
                           ";; second\n" // line 4
                           "z = 3";
    // The same rule with "##" as the mark for Python. The text ends in a line feed, so a block
    // that reaches the end of the text includes it, unlike the csd text above, which has none
    // after "z = 3".
    const QString python = "import os\n"
                           "## one\n" // line 2
                           "a = 1\n"
                           "## two\n" // line 4
                           "b = 2\n";
    // Inside an instrument the section runs from the instr line through endin, without the line
    // feed after it. The blanks before an indented endin belong to it, as the second instrument
    // shows.
    const QString instrument1 = "instr 1\n  a1 oscili 0.5, 440\n  out a1\nendin";
    const QString instrument2 = "instr 2\n  out 0\n  endin";
    // clang-format off
    QTest::addRow("endin line closes its instrument") << int(CsdMode) << orchestra << 7  << instrument1;
    QTest::addRow("header line")                      << int(CsdMode) << orchestra << 4  << instrument1;
    QTest::addRow("body line")                        << int(CsdMode) << orchestra << 5  << instrument1;
    QTest::addRow("indented endin")                   << int(CsdMode) << orchestra << 11 << instrument2;
    QTest::addRow("orc document")                     << int(OrcMode) << orchestra << 10 << instrument2;
    QTest::addRow(";; line opens its block")          << int(CsdMode) << marked    << 2  << ";; first\ny = 2\n;; second";
    QTest::addRow("inside a ;; block")                << int(CsdMode) << marked    << 3  << ";; first\ny = 2\n;; second";
    QTest::addRow("before any mark")                  << int(CsdMode) << marked    << 1  << "x = 1\n;; first";
    QTest::addRow("after the last mark")              << int(CsdMode) << marked    << 5  << ";; second\nz = 3";
    QTest::addRow("no marks: whole text")             << int(CsdMode) << "a\nb\nc" << 2  << "a\nb\nc";
    QTest::addRow("single line")                      << int(CsdMode) << "endin"   << 1  << "endin";
    QTest::addRow("python block")                     << int(PythonMode) << python << 3  << "## one\na = 1\n## two";
    QTest::addRow("python mark line")                 << int(PythonMode) << python << 4  << "## two\nb = 2\n";
    // clang-format on
}

void tst_DocumentView::getActiveSection()
{
    QFETCH(int, fileType);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, expected);
    m_view->setFileType(editor_mode_t(fileType));
    m_view->setFullText(text, true);
    putCursorOnLine(*m_view, line);
    const int before = m_view->mainEditor->textCursor().position();
    QCOMPARE(m_view->getActiveSection(), expected);
    // getActiveSection() replaces the user's cursor with a selection, so it keeps the old position
    // here for the arrow key to restore.
    QCOMPARE(m_view->savedCursorPosition, before);
    // The selection is the editor's, the cursor at its start.
    const QTextCursor cursor = m_view->mainEditor->textCursor();
    // QTextCursor::selectedText() separates lines with the Unicode paragraph separator and not
    // with a line feed, so the text has to be converted before it can equal the returned string.
    QCOMPARE(cursor.selectedText().replace(QChar::ParagraphSeparator, '\n'), expected);
    QCOMPARE(cursor.position(), cursor.selectionStart());
}

void tst_DocumentView::arrowAfterActiveSectionRestoresTheCursor()
{
    m_view->setFullText(orchestra, true);
    putCursorOnLine(*m_view, 5);
    QTextCursor cursor = m_view->mainEditor->textCursor();
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    m_view->mainEditor->setTextCursor(cursor);
    const int before = cursor.position();
    QVERIFY(!m_view->getActiveSection().isEmpty());

    // ignoreMessage() does more than silence the output: Qt Test fails the test when the announced
    // message does not arrive. The pattern leaves out the position that ends the message. Such
    // lines throughout these tests also prove that the expected branch was taken.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Restoring cursor position to"));
    QTest::keyClick(m_view->mainEditor, Qt::Key_Down);
    QCOMPARE(m_view->mainEditor->textCursor().position(), before);
    QVERIFY(!m_view->mainEditor->textCursor().hasSelection());
    QCOMPARE(m_view->savedCursorPosition, -1);
    // The next arrow moves as usual.
    QTest::keyClick(m_view->mainEditor, Qt::Key_Down);
    QCOMPARE(m_view->mainEditor->textCursor().blockNumber(), 5);
}

// A score has neither instruments nor marked blocks to look for. The call must return an empty
// text and leave cursor, selection and saved position as they were, because a stored position
// would make the next arrow key jump.
void tst_DocumentView::activeSectionOfOtherKindsChangesNothing()
{
    m_view->setFileType(ScoMode);
    m_view->setFullText("i 1 0 1\ni 1 1 1\n", true);
    putCursorOnLine(*m_view, 2);
    const int before = m_view->mainEditor->textCursor().position();
    QCOMPARE(m_view->getActiveSection(), QString());
    QCOMPARE(m_view->mainEditor->textCursor().position(), before);
    QVERIFY(!m_view->mainEditor->textCursor().hasSelection());
    QCOMPARE(m_view->savedCursorPosition, -1);
}

// Each ignoreMessage() covers a single message, so it is repeated before each query. The saved
// position must stay -1 here as well, as getActiveSection() gives up before it touches a cursor.
void tst_DocumentView::splitViewQueriesAreEmpty()
{
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(6);
    QTest::ignoreMessage(QtDebugMsg, "Not implemented for split view.");
    QCOMPARE(m_view->getActiveText(), QString());
    QTest::ignoreMessage(QtDebugMsg, "Not implemented for split view.");
    QCOMPARE(m_view->getActiveSection(), QString());
    QCOMPARE(m_view->savedCursorPosition, -1);
    QTest::ignoreMessage(QtDebugMsg, "Not implemented for split view.");
    QCOMPARE(m_view->wordUnderCursor(), QString());
    QTest::ignoreMessage(QtDebugMsg, "lineUnderCursor: Not implemented");
    QCOMPARE(m_view->lineUnderCursor(), QString());
}

void tst_DocumentView::wordAndLineUnderCursor()
{
    m_view->setFullText("instr 1\n  a1 oscili 0.5, 440\n", true);
    QTextCursor cursor(m_view->mainEditor->document());
    cursor.setPosition(14); // inside "oscili"
    m_view->mainEditor->setTextCursor(cursor);
    QCOMPARE(m_view->wordUnderCursor(), QString("oscili"));
    QCOMPARE(m_view->lineUnderCursor(), QString("  a1 oscili 0.5, 440"));
    QVERIFY(!m_view->mainEditor->textCursor().hasSelection());

    // With a selection the word is the selected text as it stands, even with a blank in it, here
    // "instr 1". The query must not replace that selection with the word it found.
    select(*m_view, 0, 7);
    QCOMPARE(m_view->wordUnderCursor(), QString("instr 1"));
    QCOMPARE(m_view->mainEditor->textCursor().selectionEnd(), 7);
}

void tst_DocumentView::insertText()
{
    m_view->setFullText("instr 1\nendin\n", true);
    putCursorOnLine(*m_view, 2);
    m_view->insertText("out 0\n", 0);
    QCOMPARE(m_view->mainEditor->toPlainText(), QString("instr 1\nout 0\nendin\n"));
    QCOMPARE(m_view->mainEditor->textCursor().position(), 14);
    m_view->insertText("; x\n", -1); // below 0: the main editor as well
    QCOMPARE(m_view->mainEditor->toPlainText(), QString("instr 1\nout 0\n; x\nendin\n"));

    // The view is in single mode, and section 1 is refused with a message. Neither the main editor
    // nor the hidden orchestra editor may receive the text.
    QTest::ignoreMessage(QtDebugMsg, "Section 1 not implemented.");
    m_view->insertText("lost", 1);
    QCOMPARE(m_view->mainEditor->toPlainText(), QString("instr 1\nout 0\n; x\nendin\n"));
    QCOMPARE(m_view->orcEditor->toPlainText(), QString());
}

void tst_DocumentView::getSelectedText_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("main editor")     << 0  << "instr 1\nendin";
    QTest::addRow("negative is 0")   << -3 << "instr 1\nendin";
    QTest::addRow("orchestra")       << 1  << "orc";
    QTest::addRow("options")         << 3  << "-odac";
    QTest::addRow("embedded files")  << 4  << "";
    QTest::addRow("unknown section") << 9  << "";
    // clang-format on
}

void tst_DocumentView::getSelectedText()
{
    QFETCH(int, section);
    QFETCH(QString, expected);
    m_view->setFullText("instr 1\nendin\n", true);
    // "instr 1", the line feed and "endin" make 13 characters, so the selection covers everything
    // but the final line feed. The main, orchestra and options editors get different selections,
    // so a mix-up of sections cannot pass unnoticed.
    select(*m_view, 0, 13);
    m_view->orcEditor->setPlainText("orc text");
    QTextCursor orc(m_view->orcEditor->document());
    // A new cursor has its anchor at 0, and KeepAnchor leaves it there, so this selects the first
    // three characters, "orc".
    orc.setPosition(3, QTextCursor::KeepAnchor);
    m_view->orcEditor->setTextCursor(orc);
    m_view->optionsEditor->setPlainText("-odac");
    m_view->optionsEditor->selectAll();
    // Only the unknown section has to announce itself. The row for section 4 also expects an empty
    // text, but no message is asked of it.
    if (section == 9)
        QTest::ignoreMessage(QtDebugMsg, "Section 9 not implemented.");
    QCOMPARE(m_view->getSelectedText(section), expected);
}

void tst_DocumentView::widgetTextIsNotAvailable()
{
    QCOMPARE(m_view->getWidgetsText(), QString("Not implemented."));
    QCOMPARE(m_view->getMacWidgetsText(), QString("Not implemented."));
}

void tst_DocumentView::typingMakesTheViewModified()
{
    QSignalSpy changed(m_view.get(), &DocumentView::contentsChanged);
    m_view->setFullText(orchestra, true);
    m_view->mainEditor->document()->setModified(false);
    // Loading may itself have reported changes, so the spy starts again from zero. The two keys
    // typed next are two separate edits and must give exactly two signals.
    changed.clear();
    QTest::keyClicks(m_view->mainEditor, "ab");
    QVERIFY(m_view->isModified());
    QCOMPARE(changed.count(), 2);

    // Saving marks the document unmodified; the view follows at the next change report.
    m_view->mainEditor->document()->setModified(false);
    // Clearing the document's flag does not change the text, so no change report comes by itself.
    // Emitting the editor's signal by hand stands in for the next one, at which the view reads the
    // document's flag again.
    emit m_view->mainEditor->textChanged();
    QVERIFY(!m_view->isModified());
}

// internalChange is a flag for one use: the next change report is swallowed and clears it. That is
// why "x" gives no signal and leaves the view unmodified, while "y" counts again. A flag set
// without an edit to follow would swallow a keystroke of the user.
void tst_DocumentView::ownEditIsIgnoredOnce()
{
    QSignalSpy changed(m_view.get(), &DocumentView::contentsChanged);
    m_view->setFullText("instr 1\n", false);
    m_view->mainEditor->document()->setModified(false); // as after loading
    m_view->setModified(false);
    changed.clear();
    m_view->internalChange = true;
    QTest::keyClicks(m_view->mainEditor, "x");
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_view->isModified());
    QTest::keyClicks(m_view->mainEditor, "y");
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_view->isModified());
}

// Called without an argument, setModified() sets the flag and reports the change once. Clearing
// the flag is silent, so the count stays at 1.
void tst_DocumentView::setModified()
{
    QSignalSpy changed(m_view.get(), &DocumentView::contentsChanged);
    m_view->setModified();
    QVERIFY(m_view->isModified());
    QCOMPARE(changed.count(), 1);
    m_view->setModified(false);
    QVERIFY(!m_view->isModified());
    QCOMPARE(changed.count(), 1);
}

// An edit in a section editor has to reach the view's modified state and the text put together
// from the sections. Only a minimum number of signals is required here, in contrast to the exact
// counts for the main editor.
void tst_DocumentView::splitViewEditsMakeTheViewModified()
{
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(6);
    m_view->setModified(false);
    QSignalSpy changed(m_view.get(), &DocumentView::contentsChanged);
    QTest::keyClicks(m_view->orcEditor, "; edit");
    QVERIFY(m_view->isModified());
    QVERIFY(changed.count() >= 1);
    QVERIFY(m_view->getFullText().contains("; edit"));
}

// Focus needs a real, active window, so the test builds its own and puts a separate view in it.
// The view is a child of that window and is deleted with it at the end of the function, also after
// an early return.
void tst_DocumentView::focusQueries()
{
    QWidget window;
    window.resize(600, 800);
    auto *view = new TestView; // owned by the window
    view->setParent(&window);
    window.show();
    window.activateWindow();
    // Some platforms never activate a window. The test is then skipped, because the focus checks
    // below could not succeed there whatever the view does.
    if (!QTest::qWaitForWindowActive(&window))
        QSKIP("the platform gives no window focus");

    view->setFullText(orchestra, true);
    putCursorOnLine(*view, 4);
    view->mainEditor->setFocus();
    QTRY_VERIFY(view->mainEditor->hasFocus());
    QVERIFY(view->childHasFocus());
    QCOMPARE(view->currentLineNumber(), 4);

    view->setViewMode(6);
    view->orcEditor->setFocus();
    QTRY_VERIFY(view->orcEditor->hasFocus());
    QVERIFY(!view->childHasFocus()); // the orchestra editor does not count
    QTextCursor cursor(view->orcEditor->document()->findBlockByNumber(2));
    view->orcEditor->setTextCursor(cursor);
    // Block 2 is the third line of the orchestra editor. In the split view the number counts
    // within the section and not within the whole document.
    QCOMPARE(view->currentLineNumber(), 3);

    // 6 | 8 is 14, so orchestra, score and options are on show together. The options editor needs
    // to be visible before it can take the focus.
    view->setViewMode(6 | 8);
    view->optionsEditor->setFocus();
    QTRY_VERIFY(view->optionsEditor->hasFocus());
    QVERIFY(view->childHasFocus());

    // The sheet is a widget inside the score editor. Focus on it must count as focus in the view
    // although the focused widget is not itself one of the section editors. A sheet has no text
    // line to report, so currentLineNumber() gives -1.
    auto *sheet = view->scoreEditor->findChild<EventSheet *>();
    QVERIFY(sheet);
    sheet->setFocus();
    QTRY_VERIFY(sheet->hasFocus());
    QVERIFY(view->childHasFocus());
    QTest::ignoreMessage(QtDebugMsg, "Not implemented for score and fileb editor.");
    QCOMPARE(view->currentLineNumber(), -1);
}

void tst_DocumentView::printWritesTheText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("view.pdf");
    m_view->setFullText(orchestra, true);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    m_view->print(&printer);
    // QFileInfo gives size 0 for a file that does not exist, so this one check covers both a
    // missing and an empty PDF. What is on the pages is not compared.
    QVERIFY(QFileInfo(path).size() > 0);
}

// ---------------------------------------------------------------------------------------
// Error marks

void tst_DocumentView::markErrorLines_data()
{
    QTest::addColumn<IntList>("errors");
    QTest::addColumn<IntList>("marked");
    QTest::addColumn<int>("cursorLine"); // the line the cursor starts afterwards
    // clang-format off
    QTest::addRow("lines 3 and 7")           << IntList{3, 7}  << IntList{3, 7} << 7;
    QTest::addRow("reported last has the cursor") << IntList{7, 3} << IntList{3, 7} << 3;
    QTest::addRow("line 0 marks the first")  << IntList{0}     << IntList{1}    << 1;
    QTest::addRow("negative marks the first") << IntList{-4}   << IntList{1}    << 1;
    // The empty line after the final line feed shows no mark: the last line of text takes it.
    QTest::addRow("past the end marks the last") << IntList{99} << IntList{16}  << 16;
    QTest::addRow("the empty last line")     << IntList{17}    << IntList{16}   << 16;
    QTest::addRow("the same line twice")     << IntList{5, 5}  << IntList{5}    << 5;
    QTest::addRow("empty list")              << IntList{}      << IntList{}     << 1;
    // clang-format on
}

void tst_DocumentView::markErrorLines()
{
    QFETCH(IntList, errors);
    QFETCH(IntList, marked);
    QFETCH(int, cursorLine);
    m_view->getHighlighter()->setTheme("light");
    m_view->setFullText(orchestra, true); // 16 lines and an empty 17th
    m_view->markErrorLines(errorsOn(errors));

    QCOMPARE(errorMarkedLines(m_view->mainEditor), marked);
    // The flag follows whether something was reported, so an empty list must leave it false.
    // Unmarking depends on it to know whether there is work to do.
    QCOMPARE(bool(m_view->errorMarked), !errors.isEmpty());
    // The cursor stands at the start of the line, with nothing selected.
    const QTextCursor cursor = m_view->mainEditor->textCursor();
    QCOMPARE(cursor.blockNumber() + 1, cursorLine);
    QVERIFY(!cursor.hasSelection());
    // The position equals the start of the block, so the cursor is in column 0 and not merely
    // somewhere on the marked line.
    QCOMPARE(cursor.position(), cursor.block().position());
    // The text itself is unchanged.
    QCOMPARE(m_view->getBasicText(), orchestra);
}

// The colour of a mark is worked out from the theme, so each row only says whether a light or a
// dark result is expected.
void tst_DocumentView::errorColourFollowsTheTheme_data()
{
    QTest::addColumn<QString>("theme"); // empty: none applied yet
    QTest::addColumn<bool>("light");
    QTest::addRow("light theme") << "light" << true;
    QTest::addRow("classic theme") << "classic" << true;
    QTest::addRow("dark theme") << "dark" << false;
    // Before a theme the format holds no colours: the editor's own decide, so the mark is
    // not black on black.
    QTest::addRow("no theme yet") << "" << true;
}

void tst_DocumentView::errorColourFollowsTheTheme()
{
    QFETCH(QString, theme);
    QFETCH(bool, light);
    if (!theme.isEmpty())
        m_view->getHighlighter()->setTheme(theme);
    m_view->setFullText(orchestra, true);
    m_view->markErrorLines(errorsOn({5}));

    const QColor colour = errorMarkBackground(m_view->mainEditor, 5);
    QVERIFY(colour.isValid());
    // A red: red well above green and blue, which stay equal (a grey with more red).
    QVERIFY2(colour.red() > colour.green() + 40, qPrintable(colour.name()));
    // Equal green and blue mean that the colour leans neither to orange nor to purple. Together
    // with the check on red this describes the hue without fixing an exact value, so a theme may
    // change its shades a little.
    QCOMPARE(colour.green(), colour.blue());
    // Lightness runs from 0 to 255. The two limits leave a gap from 110 to 150 that satisfies
    // neither kind of theme, so a medium red fails in every row.
    if (light)
        QVERIFY2(colour.lightness() > 150, qPrintable(colour.name()));
    else
        QVERIFY2(colour.lightness() < 110, qPrintable(colour.name()));
}

void tst_DocumentView::markingKeepsTheModifiedState_data()
{
    QTest::addColumn<bool>("modifiedBefore");
    QTest::addRow("unmodified") << false;
    QTest::addRow("modified") << true;
}

// The state is set before the spy exists, so the count holds only what marking and unmarking
// report. Both starting states matter: marking must neither set the flag of a saved text nor clear
// that of an edited one.
void tst_DocumentView::markingKeepsTheModifiedState()
{
    QFETCH(bool, modifiedBefore);
    m_view->setFullText(orchestra, true);
    QTextDocument *document = m_view->mainEditor->document();
    document->setModified(modifiedBefore);
    QSignalSpy changed(m_view.get(), &DocumentView::contentsChanged);

    m_view->markErrorLines(errorsOn({3, 7}));
    QCOMPARE(document->isModified(), modifiedBefore);
    QCOMPARE(changed.count(), 0); // the view's own edit is no change of the contents
    // The flag must be down again once marking is over. Left up, it would swallow the user's next
    // edit.
    QVERIFY(!m_view->internalChange);

    // Unmarking is no edit either: a colour does not make the document modified.
    m_view->unmarkErrorLines();
    QCOMPARE(document->isModified(), modifiedBefore);
    QCOMPARE(changed.count(), 0);
    QVERIFY(errorMarkedLines(m_view->mainEditor).isEmpty());
    QVERIFY(!m_view->errorMarked);
}

void tst_DocumentView::editAfterMarkingAnEmptyLineCounts()
{
    // Line 8 is empty: marking it changes nothing, and the user's next edit still counts.
    m_view->setFullText(orchestra, true);
    m_view->mainEditor->document()->setModified(false);
    m_view->markErrorLines(errorsOn({8}));
    QSignalSpy changed(m_view.get(), &DocumentView::contentsChanged);
    QTest::keyClicks(m_view->mainEditor, "x");
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_view->isModified());
}

void tst_DocumentView::unmarkKeepsCursorAndScroll()
{
    // Scrolling needs a laid-out editor that is smaller than its text: 200 lines do not fit into a
    // height of 300 pixels. Without showing the view the scroll bar could have no range, and the
    // check of its value would prove nothing.
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->setFullText(numberedLines(200), true);
    m_view->markErrorLines(errorsOn({20, 150}));

    // The user moves on: a selection on line 100, scrolled elsewhere.
    QTextCursor cursor(m_view->mainEditor->document()->findBlockByNumber(99));
    // Selecting to the end of the block makes anchor and position differ, so the later checks can
    // tell a kept selection from one that was dropped or turned around.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    m_view->mainEditor->setTextCursor(cursor);
    QScrollBar *scrollBar = m_view->mainEditor->verticalScrollBar();
    // The extra five steps move the view away from where placing the cursor left it. A version
    // that restored the cursor by setting it again, and so scrolled to it, would be noticed.
    scrollBar->setValue(scrollBar->value() + 5);
    const int scroll = scrollBar->value();

    m_view->unmarkErrorLines();
    QVERIFY(errorMarkedLines(m_view->mainEditor).isEmpty());
    QCOMPARE(m_view->mainEditor->textCursor().anchor(), cursor.anchor());
    QCOMPARE(m_view->mainEditor->textCursor().position(), cursor.position());
    QCOMPARE(scrollBar->value(), scroll);

    // Nothing marked: nothing happens, the document stays unmodified.
    m_view->mainEditor->document()->setModified(false);
    m_view->unmarkErrorLines();
    QVERIFY(!m_view->mainEditor->document()->isModified());
}

// Marks belong to the single view's editor. In the split view both calls only print their message:
// unmarking leaves the flag up, and marking puts nothing into the orchestra editor. Back in mode 0
// the flag is still set, so the postponed unmarking can do its work.
void tst_DocumentView::splitViewKeepsTheMarks()
{
    m_view->setFullText(orchestra, true);
    m_view->markErrorLines(errorsOn({4}));
    QVERIFY(m_view->errorMarked);

    m_view->setViewMode(6);
    QTest::ignoreMessage(QtDebugMsg, "Not implemented for split view");
    m_view->unmarkErrorLines();
    QVERIFY(m_view->errorMarked); // waits for the single view

    QTest::ignoreMessage(QtDebugMsg, "Not implemented for split view");
    m_view->markErrorLines(errorsOn({2}));
    QVERIFY(errorMarkedLines(m_view->orcEditor).isEmpty());

    m_view->setViewMode(0);
    m_view->unmarkErrorLines();
    QVERIFY(!m_view->errorMarked);
    QVERIFY(errorMarkedLines(m_view->mainEditor).isEmpty());
}

void tst_DocumentView::escapeUnmarks()
{
    m_view->setFullText(orchestra, true);
    m_view->markErrorLines(errorsOn({4, 9}));
    QCOMPARE(errorMarkedLines(m_view->mainEditor), IntList({4, 9}));

    // The key handler passes through code that prints this message, and the test insists on it.
    // The text must match to the letter, including the two blanks after the dash.
    QTest::ignoreMessage(QtDebugMsg,
                         "closeExtraPanels now omitted -  let know, if it should be brought back.");
    QTest::keyClick(m_view->mainEditor, Qt::Key_Escape);
    QVERIFY(!m_view->errorMarked);
    QVERIFY(errorMarkedLines(m_view->mainEditor).isEmpty());
}

void tst_DocumentView::marksAndHighlightsAreNoEdits_data()
{
    // What the view shows over the text or selects in it, and the escape from it.
    using Show = std::function<void(TestView &)>;
    // The column holds the action itself, so a row is a function that is run on the view. The
    // alias is local to this function and repeated in the test, where it must name the same type,
    // because QFETCH checks the type of the column.
    QTest::addColumn<Show>("show");
    QTest::addRow("error marks") << Show([](TestView &view) {
        view.markErrorLines(errorsOn({4, 9}));
    });
    // The second report comes while marks of the first are still there, and its lines are not in
    // ascending order. Replacing marks must be as invisible to the undo history as setting them.
    QTest::addRow("error marks of two refused runs") << Show([](TestView &view) {
        view.markErrorLines(errorsOn({4}));
        view.markErrorLines(errorsOn({9, 2}));
    });
    QTest::addRow("error marks cleared") << Show([](TestView &view) {
        view.markErrorLines(errorsOn({4, 9}));
        view.unmarkErrorLines();
    });
    QTest::addRow("error marks cleared by Escape") << Show([](TestView &view) {
        view.markErrorLines(errorsOn({5}));
        QTest::ignoreMessage(
            QtDebugMsg, "closeExtraPanels now omitted -  let know, if it should be brought back.");
        QTest::keyClick(view.mainEditor, Qt::Key_Escape);
    });
    QTest::addRow("a search highlight") << Show([](TestView &view) {
        putCursorOnLine(view, 1);
        view.findString(QStringLiteral("oscili"));
        // Inside a lambda a failed QCOMPARE records the failure but only returns from the lambda.
        // The test function then goes on, so later failures of this row may be consequences of
        // this one.
        QCOMPARE(view.mainEditor->textCursor().selectedText(), QStringLiteral("oscili"));
    });
    // Steps through two parameters and leaves the mode by exitParameterMode(), which must not
    // touch the text. finishParameterMode() is the call that removes the rest of the line, and it
    // does not belong in this list.
    QTest::addRow("parameter mode's selection") << Show([](TestView &view) {
        putCursorOnLine(view, 5);
        view.toggleParameterMode();
        view.nextParameter();
        view.nextParameter();
        view.exitParameterMode();
    });
    QTest::addRow("variable colours off and on") << Show([](TestView &view) {
        view.setColorVariables(false);
        view.getHighlighter()->recolour();
        view.setColorVariables(true);
        view.getHighlighter()->recolour();
    });
    QTest::addRow("a theme") << Show([](TestView &view) {
        view.applyHighlightingTheme(QStringLiteral("dark"));
        view.getHighlighter()->recolour();
    });
    QTest::addRow("a jump to a line") << Show([](TestView &view) { view.jumpToLine(9); });
}

// None of them is an edit: the undo history, the modified state and the text stay, and the
// next undo takes back what the user typed last.
void tst_DocumentView::marksAndHighlightsAreNoEdits()
{
    using Show = std::function<void(TestView &)>;
    QFETCH(Show, show);
    m_view->getHighlighter()->setTheme(QStringLiteral("light"));
    m_view->setFullText(orchestra, true);
    QTextDocument *document = m_view->mainEditor->document();
    // Clearing the flag before typing makes this point of the undo history the saved state.
    // Undoing the typed text returns to it, which is why the document must count as unmodified at
    // the end.
    document->setModified(false);
    putCursorOnLine(*m_view, 7);
    m_view->mainEditor->moveCursor(QTextCursor::EndOfBlock);
    QTest::keyClicks(m_view->mainEditor, QStringLiteral(" ;typed"));
    const QString typed = m_view->getFullText();
    QVERIFY(typed.contains(QLatin1String("endin ;typed\n")));
    // The number is taken after typing and compared with itself later, since how many steps the
    // typed characters form is up to the document. A format change written into the document would
    // show here as an extra step.
    const int steps = document->availableUndoSteps();

    show(*m_view);
    // Recolouring may still be running when the action returns. Waiting for it makes sure that its
    // late passes are covered by the checks below as well.
    QTRY_VERIFY(!m_view->getHighlighter()->isRehighlighting());

    QCOMPARE(m_view->getFullText(), typed);
    QCOMPARE(document->availableUndoSteps(), steps);
    QCOMPARE(document->availableRedoSteps(), 0);
    QVERIFY(document->isModified());
    // One undo must remove the whole of " ;typed", which the document joins into one step as it
    // was typed in one go. If the action had added a step of its own, this undo would take that
    // back and the typed text would still be there.
    m_view->mainEditor->undo();
    QCOMPARE(m_view->getFullText(), orchestra);
    QVERIFY(!document->isModified());
}

// A mark stays on its line while the text above it changes; a text read in, or rewritten as a
// whole, has lost the lines marked.
void tst_DocumentView::marksFollowTheirLines()
{
    m_view->setFullText(orchestra, true);
    m_view->markErrorLines(errorsOn({9}));
    putCursorOnLine(*m_view, 3);
    QTest::keyClick(m_view->mainEditor, Qt::Key_Return);
    QCOMPARE(errorMarkedLines(m_view->mainEditor), IntList{10});
    QTest::keyClick(m_view->mainEditor, Qt::Key_Backspace);
    QCOMPARE(errorMarkedLines(m_view->mainEditor), IntList{9});

    m_view->setFullText(orchestra, true);
    QCOMPARE(errorMarkedLines(m_view->mainEditor), IntList{});
    QVERIFY(!m_view->errorMarked);

    m_view->markErrorLines(errorsOn({5, 6}));
    m_view->setBasicText(QString(orchestra).replace("oscili", "poscil")); // one edit of it all
    QCOMPARE(errorMarkedLines(m_view->mainEditor), IntList{});
    QVERIFY(!m_view->errorMarked);
}

// ---------------------------------------------------------------------------------------
// Navigation

void tst_DocumentView::jumpToLine_data()
{
    // Lines out of range are brought to the nearest end: 0 and -3 to the first block, 500 to block
    // 16. That is the empty 17th line, so a jump can reach a line on which an error mark is never
    // placed.
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("block"); // 0-based block the cursor starts
    // clang-format off
    QTest::addRow("line 5")                << 5   << 4;
    QTest::addRow("line 1")                << 1   << 0;
    QTest::addRow("line 0: start of text") << 0   << 0;
    QTest::addRow("negative: start")       << -3  << 0;
    QTest::addRow("past the end: last")    << 500 << 16; // the empty line after the last tag
    // clang-format on
}

void tst_DocumentView::jumpToLine()
{
    QFETCH(int, line);
    QFETCH(int, block);
    m_view->setFullText(orchestra, true);
    putCursorOnLine(*m_view, 3);
    // The history records the line the jump leaves and not its target. It held the 1 from
    // construction and gains the 3, where the cursor stood.
    m_view->jumpToLine(line);
    const QTextCursor cursor = m_view->mainEditor->textCursor();
    QCOMPARE(cursor.blockNumber(), block);
    QCOMPARE(cursor.positionInBlock(), 0);
    QVERIFY(!cursor.hasSelection());
    QCOMPARE(m_view->positionHistory, IntList({1, 3}));

    m_view->jumpToLine(2, false); // without marking: nothing recorded
    QCOMPARE(m_view->positionHistory, IntList({1, 3}));
    QCOMPARE(m_view->mainEditor->textCursor().blockNumber(), 1);
}

void tst_DocumentView::jumpBringsTheLineToTheTop()
{
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->setFullText(numberedLines(300), true);
    m_view->jumpToLine(120);
    TextEditLineNumbers *editor = m_view->mainEditor;
    QCOMPARE(editor->textCursor().blockNumber(), 119);
    // The line stands in the first row of the editor.
    QVERIFY2(editor->cursorRect().top() < editor->fontMetrics().height(),
             qPrintable(QString::number(editor->cursorRect().top())));
}

void tst_DocumentView::jumpsBackWalkTheHistory()
{
    m_view->setFullText(orchestra, true);
    putCursorOnLine(*m_view, 2);
    m_view->jumpToLine(5);
    m_view->jumpToLine(9);
    m_view->jumpToLine(12);
    // Each jump recorded the line it left: 2, then 5, then 9. The line now current, 12, is not in
    // the list.
    QCOMPARE(m_view->positionHistory, IntList({1, 2, 5, 9}));

    const IntList back = {9, 5, 2, 1}; // the fourth: the line recorded at construction
    for (int line : back) {
        // Going back takes the last entry off the list and moves there without recording the line
        // it leaves. If it recorded that line too, the user would swing between two places and the
        // list would never become empty.
        m_view->goBackToPreviousPosition();
        QCOMPARE(m_view->mainEditor->textCursor().blockNumber() + 1, line);
    }
    QVERIFY(m_view->positionHistory.isEmpty());
    putCursorOnLine(*m_view, 6);
    m_view->goBackToPreviousPosition(); // nothing left: nothing moves
    QCOMPARE(m_view->mainEditor->textCursor().blockNumber() + 1, 6);
}

void tst_DocumentView::splitViewJumpsInTheOrchestra()
{
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(6);
    const int mainPosition = m_view->mainEditor->textCursor().position();
    m_view->jumpToLine(4, false);
    QCOMPARE(m_view->orcEditor->textCursor().blockNumber(), 3);
    QCOMPARE(m_view->orcEditor->textCursor().block().text(), QString("  out a1"));
    QCOMPARE(m_view->mainEditor->textCursor().position(), mainPosition);
}

void tst_DocumentView::gotoNextLine()
{
    m_view->setFullText(orchestra, true);
    putCursorOnLine(*m_view, 4); // "instr 1", three characters selected
    QTextCursor selection = m_view->mainEditor->textCursor();
    // The three selected characters make sure that the move drops a selection instead of extending
    // it to the next line.
    selection.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 3);
    m_view->mainEditor->setTextCursor(selection);
    m_view->gotoNextLine();
    const QTextCursor cursor = m_view->mainEditor->textCursor();
    QCOMPARE(cursor.blockNumber(), 4);
    QVERIFY(!cursor.hasSelection());
}

void tst_DocumentView::gotoLineDialog()
{
    m_view->setFullText(orchestra, true);
    putCursorOnLine(*m_view, 3);
    m_view->gotoLineDialog();
    // A QPointer becomes null when its object is deleted, which the test needs in order to see the
    // dialog go. The dialog is modal, yet gotoLineDialog() returns while it is still open;
    // otherwise the test could never reach this line.
    QPointer<QDialog> dialog = m_view->findChild<QDialog *>("gotoLineDialog");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QString("Go to Line"));
    QCOMPARE(dialog->size(), QSize(300, 120));
    auto *label = dialog->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), QString("Go To Line: "));
    auto *spinBox = dialog->findChild<QSpinBox *>("lineSpinBox");
    QVERIFY(spinBox);
    // 0 is a valid entry because jumpToLine() accepts it and goes to the start of the text.
    QCOMPARE(spinBox->minimum(), 0);
    QCOMPARE(spinBox->maximum(), 99999999);
    auto *ok = dialog->findChild<QPushButton *>("okButton");
    QVERIFY(ok);
    QCOMPARE(ok->text(), QString("Ok"));

    spinBox->setValue(9);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(m_view->mainEditor->textCursor().blockNumber(), 8);
    // Confirming the dialog is a marked jump: the line left, 3, is added to the history.
    QCOMPARE(m_view->positionHistory, IntList({1, 3}));
    // The click closes the dialog, but it may be deleted only when events are processed.
    // QTRY_VERIFY runs the event loop until the pointer is null or its time is up.
    QTRY_VERIFY(!dialog); // closed and gone

    // Each call builds a new dialog.
    m_view->gotoLineDialog();
    m_view->gotoLineDialog();
    QCOMPARE(m_view->findChildren<QDialog *>("gotoLineDialog").size(), 2);
}

void tst_DocumentView::gotoLineStartsAtTheCursorsLine_data()
{
    QTest::addColumn<int>("line"); // of the editor the jump moves
    QTest::addColumn<bool>("split");
    QTest::addRow("first line") << 1 << false;
    QTest::addRow("third line") << 3 << false;
    QTest::addRow("split view's orchestra") << 4 << true;
}

// The box starts at the cursor's line (of the orchestra editor in the split view), selected,
// so that a Return alone changes nothing and typed digits replace it.
void tst_DocumentView::gotoLineStartsAtTheCursorsLine()
{
    QFETCH(int, line);
    QFETCH(bool, split);
    m_view->setFullText(orchestra, true);
    if (split) {
        m_view->setViewMode(6);
        // Places the orchestra editor's cursor, as putCursorOnLine() only reaches the main editor.
        // The false keeps this preparation out of the history.
        m_view->jumpToLine(line, false);
    } else {
        putCursorOnLine(*m_view, line);
    }
    const TextEditor *editor = split ? m_view->orcEditor : m_view->mainEditor;
    const int position = editor->textCursor().position();
    m_view->gotoLineDialog();
    auto *dialog = m_view->findChild<QDialog *>("gotoLineDialog");
    QVERIFY(dialog);
    auto *spinBox = dialog->findChild<QSpinBox *>("lineSpinBox");
    QCOMPARE(spinBox->value(), line);
    // The spin box keeps its text in an inner QLineEdit, and only that can tell what is selected.
    // The whole number has to be selected, so that the first typed digit replaces it.
    QCOMPARE(spinBox->findChild<QLineEdit *>()->selectedText(), QString::number(line));
    dialog->findChild<QPushButton *>("okButton")->click();
    QCOMPARE(editor->textCursor().blockNumber(), line - 1);
    // The cursor stood at the start of its line, so jumping to the same line must end on the very
    // same character. That is the case of confirming the box without typing.
    QCOMPARE(editor->textCursor().position(), position);
}

// ---------------------------------------------------------------------------------------
// Line commands

void tst_DocumentView::lineCommands_data()
{
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("selected");
    // Each line has seven characters with its line feed, so 21 is the start of "d4 = 4". A
    // selection from 0 to 21 touches the fourth line only at its first position and must leave
    // that line alone.
    const QString three = "a1 = 1\nb2 = 2\nc3 = 3\nd4 = 4\n";
    // clang-format off
    QTest::addRow("comment mid-line")        << int(CsdMode) << "  out a1\n" << 5 << 5 << "comment"
                                             << ";  out a1\n" << ";  out";
    // Without a selection the command acts on the cursor's line and then leaves the text from the
    // start of the line to the cursor selected. Position 6 lies behind ";  out"; with the
    // semicolon gone, "  out" is what remains selected. The row also shows that comment() takes an
    // existing mark away.
    QTest::addRow("comment twice")           << int(CsdMode) << ";  out a1\n" << 6 << 6 << "comment"
                                             << "  out a1\n" << "  out";
    QTest::addRow("comment three lines")     << int(CsdMode) << three << 0 << 21 << "comment"
                                             << ";a1 = 1\n;b2 = 2\n;c3 = 3\nd4 = 4\n"
                                             << ";a1 = 1\n;b2 = 2\n;c3 = 3\n";
    // Anchor and cursor are swapped compared with the row above, and the result has to be the
    // same. The command may not assume that the cursor is at the end of the selection.
    QTest::addRow("comment backwards")       << int(CsdMode) << three << 21 << 0 << "comment"
                                             << ";a1 = 1\n;b2 = 2\n;c3 = 3\nd4 = 4\n"
                                             << ";a1 = 1\n;b2 = 2\n;c3 = 3\n";
    QTest::addRow("comment python")          << int(PythonMode) << "x = 1\n" << 0 << 5 << "comment"
                                             << "#x = 1\n" << "#x = 1";
    QTest::addRow("comment xml unchanged")   << int(XmlMode) << "<a/>\n" << 0 << 4 << "comment"
                                             << "<a/>\n" << "<a/>";
    QTest::addRow("comment html unchanged")  << int(HtmlMode) << "<p>\n" << 1 << 1 << "uncomment"
                                             << "<p>\n" << "";
    // A comment mark counts only in the first column. Behind blanks it is left alone, and the text
    // stays as it was.
    QTest::addRow("uncomment after blanks")  << int(CsdMode) << "  ;x\n" << 0 << 4 << "uncomment"
                                             << "  ;x\n" << "  ;x";
    // The third line has no mark and must come through unchanged, including its leading blank,
    // while the two above it lose theirs.
    QTest::addRow("uncomment lines")         << int(CsdMode) << ";a\n;b\n c\n" << 0 << 8 << "uncomment"
                                             << "a\nb\n c\n" << "a\nb\n c";
    QTest::addRow("indent no selection")     << int(CsdMode) << "out a1\n" << 3 << 3 << "indent"
                                             << "\tout a1\n" << "";
    // Python is indented by four blanks, where the csd row above gets a tab. The selection grows
    // with the inserted blanks and still ends at the start of the fourth line.
    QTest::addRow("indent python lines")     << int(PythonMode) << three << 0 << 21 << "indent"
                                             << "    a1 = 1\n    b2 = 2\n    c3 = 3\nd4 = 4\n"
                                             << "    a1 = 1\n    b2 = 2\n    c3 = 3\n";
    QTest::addRow("indent xml unchanged")    << int(XmlMode) << "<a/>\n" << 0 << 0 << "indent"
                                             << "<a/>\n" << "";
    // In Python one call removes both tabs and the four blanks, so all the leading space goes. In
    // a csd, as the next row shows, a call takes one tab from each line and "\t\tb" keeps its
    // second.
    QTest::addRow("unindent python tabs")    << int(PythonMode) << "\t\t    x = 1\n" << 8 << 8 << "unindent"
                                             << "x = 1\n" << "x ";
    QTest::addRow("unindent csd lines")      << int(CsdMode) << "\ta\n\t\tb\n" << 0 << 6 << "unindent"
                                             << "a\n\tb\n" << "a\n\tb";
    QTest::addRow("killLine")                << int(CsdMode) << "one\ntwo\nthree" << 5 << 5 << "killLine"
                                             << "one\nthree" << "";
    QTest::addRow("killLine on the last")    << int(CsdMode) << "one\ntwo" << 5 << 5 << "killLine"
                                             << "one\ntwo" << "";
    // The cursor stands behind "one", so " two" goes. The line feed stays, and the next line is
    // not drawn up.
    QTest::addRow("killToEnd")               << int(CsdMode) << "one two\nx" << 3 << 3 << "killToEnd"
                                             << "one\nx" << "";
    QTest::addRow("killToEnd at the end")    << int(CsdMode) << "one\nx" << 3 << 3 << "killToEnd"
                                             << "one\nx" << "";
    // clang-format on
}

void tst_DocumentView::lineCommands()
{
    QFETCH(int, fileType);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    QFETCH(QString, selected);
    m_view->setFileType(editor_mode_t(fileType));
    m_view->mainEditor->setPlainText(text);
    m_view->resize(600, 400); // visual lines need a layout
    select(*m_view, anchor, position);
    // The command is called by its slot name, which lets one test serve the whole table.
    // invokeMethod() returns false for a name the view does not have, so a misspelt row fails here
    // instead of passing as "nothing changed". The call is complete when it returns.
    QVERIFY(QMetaObject::invokeMethod(m_view.get(), command.toLatin1().constData()));
    QCOMPARE(m_view->mainEditor->toPlainText(), expected);
    QCOMPARE(m_view->getSelectedText(0), selected);
}

void tst_DocumentView::lineCommandsAreOwnEdits()
{
    // The view's own edits open no completion, but they are edits: the document is modified
    // and contentsChanged comes once; the user's next keystroke counts again.
    m_view->mainEditor->setPlainText(QStringLiteral("out a1\n"));
    m_view->mainEditor->document()->setModified(false);
    QSignalSpy changes(m_view.get(), &DocumentView::contentsChanged);
    m_view->comment();
    QCOMPARE(changes.count(), 1);
    QVERIFY(m_view->isModified());
    QVERIFY(!m_view->internalChange);
    // An insertion through a cursor changes the document just as typing does. If internalChange
    // were still set after comment(), this edit would be swallowed and the count would stay at 1.
    m_view->mainEditor->textCursor().insertText(QStringLiteral("x"));
    QCOMPARE(changes.count(), 2);

    // A command that changes nothing leaves no flag behind.
    m_view->setFileType(XmlMode);
    // In an XML document indent() leaves the text alone, so no change report would come to clear
    // the flag. It must therefore not stay raised.
    m_view->indent();
    QVERIFY(!m_view->internalChange);
}

// In a csd's html section each line is commented as the page takes it: "//" in a script,
// "/* */" in a style sheet, "<!-- -->" in the markup, each line placed by the commented
// lines above it; commenting again uncomments, and so does uncomment(), back to the text.
void tst_DocumentView::commentInHtmlSection_data()
{
    QTest::addColumn<QString>("from");   // the first selected line
    QTest::addColumn<QString>("to");     // the last selected line, wholly selected
    QTest::addColumn<bool>("selection"); // false: the cursor in the middle of `from`
    QTest::addColumn<QStringList>("commented");
    // clang-format off
    QTest::addRow("script line") << "function send" << "function send" << true
        << QStringList{"//function send() { return 'sent'; }"};
    QTest::addRow("script line, no selection") << "function send" << "function send" << false
        << QStringList{"//function send() { return 'sent'; }"};
    QTest::addRow("two script lines") << "function send" << "window.ran" << true
        << QStringList{"//function send() { return 'sent'; }", "//window.ran = 'yes';"};
    QTest::addRow("markup line") << "<p id" << "<p id" << true
        << QStringList{"<!--<p id=\"mark\">text</p>-->"};
    QTest::addRow("markup line, no selection") << "<p id" << "<p id" << false
        << QStringList{"<!--<p id=\"mark\">text</p>-->"};
    QTest::addRow("style line") << "p { color" << "p { color" << true
        << QStringList{"/*p { color: red; }*/"};
    // Shows why each line depends on the commented lines above it. Once "<script>" itself is
    // commented out, the lines after it no longer lie in a script but in the markup, so they get
    // "<!-- -->" and not "//".
    QTest::addRow("whole script element") << "<script>" << "</script>" << true
        << QStringList{"<!--<script>-->", "<!--function send() { return 'sent'; }-->",
                       "<!--window.ran = 'yes';-->", "<!--</script>-->"};
    // The selection starts inside the script, so its first two lines take "//", the closing tag
    // included. A script ends at its closing tag even behind "//", so "</body>" is markup again.
    QTest::addRow("from a script into the markup") << "window.ran" << "</body>" << true
        << QStringList{"//window.ran = 'yes';", "//</script>", "<!--</body>-->"};
    // The lines with "</CsInstruments>" and "<html>" still take the orchestra's semicolon; only
    // the line after "<html>" is treated as part of the page.
    QTest::addRow("from the orchestra into the page") << "</CsInstruments>" << "<head>" << true
        << QStringList{";</CsInstruments>", ";<html>", "<!--<head>-->"};
    QTest::addRow("orchestra line") << "instr 1" << "instr 1" << true << QStringList{";instr 1"};
    // clang-format on
}

void tst_DocumentView::commentInHtmlSection()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, selection);
    QFETCH(QStringList, commented);
    const QString text = fixtureText(QStringLiteral("html/comment.csd"));
    QVERIFY(!text.isEmpty());
    m_view->setFileType(CsdMode);
    m_view->mainEditor->setPlainText(text);
    m_view->resize(600, 400);
    QStringList lines = text.split(QLatin1Char('\n'));
    // Finds the first line that begins with the given text, or -1 when there is none. Rows name
    // lines by their beginnings, so the fixture may gain lines elsewhere without a recount, but
    // each beginning has to stay unique enough to hit the right line first.
    const auto lineOf = [&lines](const QString &start) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(start))
                return i;
        }
        return -1;
    };
    const int first = lineOf(from);
    const int last = lineOf(to);
    QVERIFY(first >= 0 && last >= first);
    // Guards the row itself: the list of commented lines must be as long as the selected range, or
    // the loop below would read past its end.
    QCOMPARE(last - first + 1, commented.size());
    // The blocks are looked up anew at each call, because commenting changes the lengths of lines
    // and so the positions after them. Line numbers stay valid, since no line is added or removed.
    const auto selectLines = [&] {
        QTextDocument *document = m_view->mainEditor->document();
        const QTextBlock begin = document->findBlockByNumber(first);
        const QTextBlock end = document->findBlockByNumber(last);
        // A block's length includes its separator, so subtracting 1 ends the selection behind the
        // last visible character and keeps the next line out of it.
        if (selection)
            select(*m_view, begin.position(), end.position() + end.length() - 1);
        else
            select(*m_view, begin.position() + 3, begin.position() + 3);
    };

    selectLines();
    m_view->comment();
    QStringList expected = lines;
    for (int i = first; i <= last; ++i)
        expected[i] = commented.at(i - first);
    QCOMPARE(m_view->mainEditor->toPlainText(), expected.join(QLatin1Char('\n')));
    // The whole commented lines are selected afterwards, also in the rows that began with a bare
    // cursor. The second comment() starts from this selection, and that is how it finds the same
    // lines again.
    QCOMPARE(m_view->getSelectedText(0), commented.join(QLatin1Char('\n')));
    // Commenting again uncomments.
    m_view->comment();
    QCOMPARE(m_view->mainEditor->toPlainText(), text);
    // So does uncomment().
    selectLines();
    m_view->comment();
    selectLines();
    m_view->uncomment();
    QCOMPARE(m_view->mainEditor->toPlainText(), text);
}

void tst_DocumentView::ownEditsReportOnce_data()
{
    // The rows cover four line commands and inToGet(), which rewrites the whole text. All have to
    // report one change, however many single edits they need inside.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("comment") << "out a1\n" << "comment" << ";out a1\n";
    QTest::addRow("uncomment") << ";out a1\n" << "uncomment" << "out a1\n";
    QTest::addRow("indent") << "out a1\n" << "indent" << "\tout a1\n";
    QTest::addRow("unindent") << "\tout a1\n" << "unindent" << "out a1\n";
    QTest::addRow("inToGet") << "outvalue \"f\", kf\n" << "inToGet" << "chnset kf, \"f\"\n";
    // clang-format on
}

void tst_DocumentView::ownEditsReportOnce()
{
    QFETCH(QString, text);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    // As a document page loads a file.
    m_view->setFullText(text, true);
    m_view->mainEditor->document()->setModified(false);
    // There are two flags, the document's and the view's. Both are cleared, so that the modified
    // state checked below can only come from the command.
    m_view->setModified(false);
    m_view->mainEditor->moveCursor(QTextCursor::EndOfBlock);
    QSignalSpy changed(m_view.get(), &DocumentView::contentsChanged);
    QVERIFY(QMetaObject::invokeMethod(m_view.get(), command.toLatin1().constData()));
    QCOMPARE(m_view->mainEditor->toPlainText(), expected);
    QVERIFY(m_view->isModified());
    QCOMPARE(changed.count(), 1);
}

void tst_DocumentView::lineCommandsInSplitView()
{
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(6);
    const QString before = m_view->getFullText();
    for (const char *command : {"comment", "uncomment", "indent", "unindent", "killLine",
                                "killToEnd", "getToIn", "inToGet"}) {
        // The message is matched by its beginning only, as the commands may end it differently. It
        // is announced again in each round, so each of the commands must print it.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Not implemented for split view"));
        QVERIFY(QMetaObject::invokeMethod(m_view.get(), command));
    }
    QCOMPARE(m_view->getFullText(), before);
}

void tst_DocumentView::newLineIndentation_data()
{
    // In a csd the new line repeats the tabs of the line above. In Python only a line that ends in
    // a colon passes its four blanks on, and it passes on the same four, not a deeper level. HTML
    // lines pass on nothing.
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("csd tabs")          << int(CsdMode)    << "\t\tout a1"      << "\t\tout a1\n\t\t";
    QTest::addRow("csd none")          << int(CsdMode)    << "out a1"          << "out a1\n";
    QTest::addRow("python colon")      << int(PythonMode) << "    if x:"       << "    if x:\n    ";
    QTest::addRow("python no colon")   << int(PythonMode) << "    x = 1"       << "    x = 1\n";
    QTest::addRow("html nothing")      << int(HtmlMode)   << "  <p>"           << "  <p>\n";
    // clang-format on
}

void tst_DocumentView::newLineIndentation()
{
    QFETCH(int, fileType);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    m_view->setFileType(editor_mode_t(fileType));
    m_view->mainEditor->setPlainText(line);
    // setPlainText() leaves the cursor at the start of the text, so it has to be moved before
    // Return can split at the end of the line.
    m_view->mainEditor->moveCursor(QTextCursor::End);
    QTest::keyClick(m_view->mainEditor, Qt::Key_Return);
    QCOMPARE(m_view->mainEditor->toPlainText(), expected);
    QVERIFY(m_view->mainEditor->textCursor().atEnd());
}

void tst_DocumentView::returnInParameterMode()
{
    m_view->mainEditor->setPlainText(QStringLiteral("a1 oscili 0.5, kfreq, ifn"));
    QTextCursor cursor = m_view->mainEditor->textCursor();
    cursor.setPosition(14); // after "0.5,"
    m_view->mainEditor->setTextCursor(cursor);
    // The mode is switched on directly, so the test does not depend on how parameters are found.
    // With the cursor at 14, right behind the comma, finishing removes the optional rest " kfreq,
    // ifn".
    m_view->mainEditor->parameterMode = true;
    m_view->finishParameterMode();
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("a1 oscili 0.5,"));
    QVERIFY(!m_view->mainEditor->parameterMode);
    // Outside parameter mode only the hover box goes.
    m_view->hoverWidget->show();
    m_view->finishParameterMode();
    QVERIFY(m_view->hoverWidget->isHidden());
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("a1 oscili 0.5,"));
}

void tst_DocumentView::tabKeysIndentWhenSet()
{
    m_view->setTabIndents(true);
    m_view->mainEditor->setPlainText(QStringLiteral("out a1\nout a2\n"));
    // Each line has seven characters with its line feed, so 14 is the start of the empty third
    // line, which must get no tab.
    select(*m_view, 0, 14); // both lines, up to the start of the empty third
    QTest::keyClick(m_view->mainEditor, Qt::Key_Tab);
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("\tout a1\n\tout a2\n"));
    // Qt delivers Shift+Tab as Key_Backtab, so this is what the editor gets from a real keyboard.
    // There is no new selection in between: the one left by indenting must still cover both lines.
    QTest::keyClick(m_view->mainEditor, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("out a1\nout a2\n"));
}

void tst_DocumentView::clipboardInSplitView()
{
    // Without a focused section editor of the list (the orchestra editor does not count),
    // the clipboard commands do nothing.
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text on the clipboard shows whether cut or copy wrote to it, and paste would have
    // something to insert.
    clipboard->setText(QStringLiteral("kept"));
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(6);
    const QString before = m_view->getFullText();
    // Without a selection cut and copy would have nothing to take, and the test would pass for the
    // wrong reason.
    m_view->orcEditor->selectAll();
    m_view->cut();
    m_view->copy();
    m_view->paste();
    QCOMPARE(m_view->getFullText(), before);
    QCOMPARE(clipboard->text(), QStringLiteral("kept"));
}

// ---------------------------------------------------------------------------------------
// Section editors and user-defined opcodes

void tst_DocumentView::sectionSlots()
{
    // Single view: nothing changes.
    m_view->showScore(true);
    QCOMPARE(shownEditors(*m_view), QStringList{"mainEditor"});
    // Split view: the editor shows until the next change of the view mode.
    m_view->setViewMode(2);
    m_view->showScore(true);
    m_view->showOptions(true);
    m_view->showAppEdit(true);
    QCOMPARE(shownEditors(*m_view),
             (QStringList{"orcEditor", "scoreEditor", "optionsEditor", "appEditor"}));
    m_view->showOrc(false);
    QCOMPARE(shownEditors(*m_view), (QStringList{"scoreEditor", "optionsEditor", "appEditor"}));
    // Setting a mode decides anew which editors show. The options and application editors that
    // were opened by hand go, and the orchestra comes back although showOrc(false) had hidden it.
    m_view->setViewMode(6);
    QCOMPARE(shownEditors(*m_view), (QStringList{"orcEditor", "scoreEditor"}));
}

void tst_DocumentView::parsedUdosWaitForTheNextColouring()
{
    m_view->getHighlighter()->setTheme(QStringLiteral("classic"));
    m_view->mainEditor->setPlainText(QStringLiteral("<CsInstruments>\naOut Baz 1\n"));
    const QTextBlock usage = m_view->mainEditor->document()->findBlockByNumber(1);
    // Returns the format laid over character 5, the "B" of "Baz" in "aOut Baz 1", or a default
    // format when no range covers it. The highlighter's colours are in the block's layout and not
    // in the document, so asking a cursor for its format would not show them.
    const auto formatOfBaz = [&usage] {
        for (const QTextLayout::FormatRange &range : usage.layout()->formats()) {
            if (5 >= range.start && 5 < range.start + range.length)
                return range.format;
        }
        return QTextCharFormat();
    };
    const QTextCharFormat before = formatOfBaz();
    // Handing over the names must not recolour by itself; the new colour appears with the next
    // pass, started by hand here. The comparison with the format before avoids naming a colour of
    // the theme.
    m_view->setParsedUDOs({QStringLiteral("Baz")});
    QCOMPARE(formatOfBaz(), before);
    m_view->getHighlighter()->rehighlight();
    QVERIFY(formatOfBaz() != before);
}

// ---------------------------------------------------------------------------------------
// Channel opcodes

void tst_DocumentView::channelConversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toChnget");
    QTest::addColumn<QString>("toInvalue");
    // clang-format off
    // Every line of a rewrite ends with a line feed; a final one is kept, not doubled.
    QTest::addRow("outvalue swaps")      << "outvalue \"freq\", kfreq ; c"
                                         << "chnset kfreq, \"freq\"  ; c\n"
                                         << "outvalue \"freq\", kfreq   ; c\n";
    QTest::addRow("comment kept")        << "outvalue \"amp\", kamp ; level"
                                         << "chnset kamp, \"amp\"  ; level\n"
                                         << "outvalue \"amp\", kamp   ; level\n";
    QTest::addRow("invalue renamed")     << "kf invalue \"freq\""
                                         << "kf chnget \"freq\"\n"
                                         << "kf invalue \"freq\"\n";
    QTest::addRow("both names")          << "kx chnget \"a\" ; chnset"
                                         << "kx chnget \"a\" ; chnset\n"
                                         << "kx invalue \"a\" ; chnset\n";
    QTest::addRow("inside a word")       << "kx chngetks \"a\""
                                         << "kx chngetks \"a\"\n"
                                         << "kx invalueks \"a\"\n";
    QTest::addRow("name in a comment")   << "; outvalue comes later"
                                         << "; chnset , comes later\n"
                                         << "; outvalue comes later, \n";
    QTest::addRow("final line feed")     << "a\nb\n" << "a\nb\n" << "a\nb\n";
    // clang-format on
}

void tst_DocumentView::channelConversions()
{
    QFETCH(QString, text);
    QFETCH(QString, toChnget);
    QFETCH(QString, toInvalue);
    QCOMPARE(DocumentView::changeToChnget(text), toChnget);
    // The second conversion takes the expected result of the first and not the original text, so
    // the columns read as a way there and back. The way back is not exact: a final line feed has
    // been added, and the gap before a comment grows by one blank per pass, from one to two to
    // three.
    QCOMPARE(DocumentView::changeToInvalue(toChnget), toInvalue);
}

void tst_DocumentView::conversionReplacesTheText()
{
    m_view->mainEditor->setPlainText(QStringLiteral("outvalue \"f\", kf"));
    m_view->mainEditor->document()->setModified(false);
    m_view->inToGet();
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("chnset kf, \"f\"\n"));
    QVERIFY(m_view->mainEditor->document()->isModified());
    QVERIFY(m_view->isModified());
    m_view->getToIn();
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("outvalue \"f\", kf\n"));
    // Each rewrite is one edit: Undo brings back the text before it.
    m_view->mainEditor->undo();
    // The first text had no final line feed, so the last undo must take away the one the rewrite
    // added as well as swap the arguments back.
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("chnset kf, \"f\"\n"));
    m_view->mainEditor->undo();
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("outvalue \"f\", kf"));
}

void tst_DocumentView::insertChn_k_data()
{
    // The place for a declaration is looked for in steps: under an existing ";;channels" line,
    // else behind the 0dbfs line, else ahead of the instruments. In the last two cases the marker
    // line is written too, so a second channel finds it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("boxes");
    // clang-format off
    QTest::addRow("under the marker, newest first")
        << "sr = 44100\n;;channels\ninstr 1\nendin\n" << QStringList{"amp", "freq"}
        << "sr = 44100\n;;channels\nchn_k \"freq\",3\nchn_k \"amp\",3\ninstr 1\nendin\n" << 0;
    QTest::addRow("after 0dbfs")
        << "sr = 44100\n0dbfs = 1\ninstr 1\nendin\n" << QStringList{"amp"}
        << "sr = 44100\n0dbfs = 1\n\n;;channels\nchn_k \"amp\",3\ninstr 1\nendin\n" << 0;
    QTest::addRow("before the instrument")
        << "sr = 44100\n\ninstr 1\nendin\n" << QStringList{"amp"}
        << "sr = 44100\n\n;;channels\nchn_k \"amp\",3\n\n\ninstr 1\nendin\n" << 0;
    QTest::addRow("already declared")
        << ";;channels\nchn_k \"amp\",3\n" << QStringList{"amp"}
        << ";;channels\nchn_k \"amp\",3\n" << 1;
    // A declared channel is recognised by its full name. "amplitude" begins with "amp" but is
    // another channel, so the new line is added and no box appears.
    QTest::addRow("a longer name declared")
        << ";;channels\nchn_k \"amplitude\",3\n" << QStringList{"amp"}
        << ";;channels\nchn_k \"amp\",3\nchn_k \"amplitude\",3\n" << 0;
    QTest::addRow("sr line, no 0dbfs")
        << "sr=44100\ninstr 1\n" << QStringList{"amp"}
        << "\n;;channels\nchn_k \"amp\",3\n\nsr=44100\ninstr 1\n" << 0;
    // clang-format on
}

void tst_DocumentView::insertChn_k()
{
    QFETCH(QString, text);
    QFETCH(QStringList, channels);
    QFETCH(QString, expected);
    QFETCH(int, boxes);
    QList<PromptRequest> prompts;
    // The handler takes the place of the message box, which would otherwise wait for a user. It
    // notes each request and answers Ok.
    const UserPrompt::Handler previous = UserPrompt::setHandler([&](const PromptRequest &r) {
        prompts << r;
        return QVariant(int(QMessageBox::Ok));
    });
    m_view->mainEditor->setPlainText(text);
    m_view->mainEditor->moveCursor(QTextCursor::End);
    const int end = m_view->mainEditor->textCursor().position();
    for (const QString &channel : channels)
        m_view->insertChn_k(channel);
    // Restored before the first comparison on purpose. A failing QCOMPARE returns at once, and the
    // handler left behind would hold a reference to the list of this function, which no longer
    // exists.
    UserPrompt::setHandler(previous);
    QCOMPARE(m_view->mainEditor->toPlainText(), expected);
    QCOMPARE(prompts.size(), boxes);
    if (boxes > 0) {
        QCOMPARE(prompts.first().title, QStringLiteral("Tonelith"));
        QCOMPARE(prompts.first().text, QStringLiteral("This channel is already declared."));
    }
    // The cursor stays at the end of the text, moved along by the insertions.
    QCOMPARE(m_view->mainEditor->textCursor().position(), end + int(expected.size() - text.size()));
}

void tst_DocumentView::insertChn_kWithoutAPlace()
{
    QList<PromptRequest> prompts;
    // The handler captures this variable by reference, so changing it later changes the answer of
    // the handler already installed.
    QMessageBox::StandardButton answer = QMessageBox::No;
    const UserPrompt::Handler previous = UserPrompt::setHandler([&](const PromptRequest &r) {
        prompts << r;
        return QVariant(int(answer));
    });
    const QString text = QStringLiteral("; notes\nsome text\n");
    m_view->mainEditor->setPlainText(text);
    QTextCursor cursor = m_view->mainEditor->textCursor();
    // "; notes" and its line feed take eight characters, so 12 lies behind "some". After No, text
    // and cursor stay. After Yes, the block goes in above the cursor's line and does not split it
    // at the cursor.
    cursor.setPosition(12); // in "some text"
    m_view->mainEditor->setTextCursor(cursor);
    m_view->insertChn_k(QStringLiteral("amp"));
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts.first().title, QStringLiteral("Tonelith"));
    QCOMPARE(prompts.first().text,
             QStringLiteral("Could find section ;;channels\nIs it OK to insert ;;channels and "
                            "chn_k declaration before in the current position?"));
    QCOMPARE(m_view->mainEditor->toPlainText(), text);
    QCOMPARE(m_view->mainEditor->textCursor().position(), 12);

    answer = QMessageBox::Yes;
    m_view->insertChn_k(QStringLiteral("amp"));
    UserPrompt::setHandler(previous);
    QCOMPARE(m_view->mainEditor->toPlainText(),
             QStringLiteral("; notes\n\n;;channels\nchn_k \"amp\",3\nsome text\n"));
}

// ---------------------------------------------------------------------------------------
// Syntax line, brackets and word lists

void tst_DocumentView::syntaxLine_data()
{
    // Line and column count from 1. In the first row position 25 is 17 characters into the second
    // line, hence column 18. An opcode counts when it begins to the left of the cursor, also with
    // the cursor still inside its name; before it, the syntax is empty.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("syntax");
    const QString oscil =
        QStringLiteral("ares oscil xamp, xcps[, ifn, iphs]<br />[ A simple oscillator. ]");
    // clang-format off
    QTest::addRow("after the opcode") << "instr 1\naout oscil 1, 440" << 25 << 2 << 18 << oscil;
    QTest::addRow("inside the opcode name") << "aout oscil 1" << 7 << 1 << 8 << oscil;
    QTest::addRow("before the opcode") << "aout oscil 1" << 2 << 1 << 3 << "";
    // The cursor stands right behind "rand". The opcode closest to its left on the same line wins
    // over the ones before it.
    QTest::addRow("the nearest of two") << "a1 oscil 1, 2\nout a1 + rand(1)" << 27 << 2 << 14
        << "ares rand xamp [, iseed] [, isel] [, ioffset]<br />"
           "[ Output is a controlled random number series. ]";
    QTest::addRow("no opcode") << "kx = 1" << 6 << 1 << 7 << "";
    // A name in a string is no opcode; a comment mark in one starts no comment.
    QTest::addRow("opcode name in a string") << "aout oscil \"rand\", 1" << 20 << 1 << 21 << oscil;
    QTest::addRow("; in a string") << "aout oscil \"a;b\", 1" << 19 << 1 << 20 << oscil;
    QTest::addRow("in the comment after a string") << "aout oscil \"a\" ; rand" << 21 << 1 << 22 << "";
    // clang-format on
}

void tst_DocumentView::syntaxLine()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, syntax);
    CatalogueView catalogue;
    TestView &view = catalogue.view;
    view.mainEditor->setPlainText(text);
    // The spies are set up after the text is loaded, so they count only the one cursor move below.
    // One signal of each kind is allowed for it, not more.
    QSignalSpy lines(&view, &DocumentView::newLineAndColumn);
    QSignalSpy syntaxes(&view, &DocumentView::opcodeSyntaxSignal);
    QTextCursor cursor(view.mainEditor->document());
    cursor.setPosition(position);
    view.mainEditor->setTextCursor(cursor);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.first(), (QVariantList{line, column}));
    // Also where there is none: an empty syntax takes the last one away.
    QCOMPARE(syntaxes.count(), 1);
    QCOMPARE(syntaxes.first().first().toString(), syntax);
    // The stored hover text is checked only where there is a syntax. For a line without one, the
    // test asks for the empty signal and nothing else.
    if (!syntax.isEmpty())
        QCOMPARE(view.hoverText, syntax);
    QVERIFY(view.hoverWidget->isHidden()); // shown only for a selected opcode
}

void tst_DocumentView::brackets_data()
{
    // An opening bracket counts when the cursor is directly before it, a closing one when the
    // cursor is directly behind it. In "(a)(b)" position 3 meets both conditions, so both pairs
    // light up, while position 1, behind an opening bracket, lights nothing. "H" marks a pair, "M"
    // a bracket without a partner.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("highlights");
    // clang-format off
    QTest::addRow("partner two lines up") << "a = (1 +\n2 +\n3)" << 15
        << QStringList{"4H", "14H"};
    QTest::addRow("partner two lines down") << "a = (1 +\n2 +\n3)" << 4
        << QStringList{"4H", "14H"};
    QTest::addRow("nested") << "x((a)(b))" << 1 << QStringList{"1H", "8H"};
    QTest::addRow("unbalanced close") << "a = 1)" << 6 << QStringList{"5M"};
    QTest::addRow("unbalanced open") << "a = (1" << 4 << QStringList{"4M"};
    QTest::addRow("between close and open") << "(a)(b)" << 3
        << QStringList{"0H", "2H", "3H", "5H"};
    QTest::addRow("away from brackets") << "(a)(b)" << 1 << QStringList{};
    // clang-format on
}

void tst_DocumentView::brackets()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QStringList, highlights);
    CatalogueView catalogue;
    TestView &view = catalogue.view;
    view.mainEditor->setPlainText(text);
    QTextCursor cursor(view.mainEditor->document());
    cursor.setPosition(position);
    view.mainEditor->setTextCursor(cursor);
    QCOMPARE(bracketHighlights(view), highlights);
    // Moving away clears them.
    view.mainEditor->appendPlainText(QStringLiteral("zz"));
    view.mainEditor->moveCursor(QTextCursor::End);
    QCOMPARE(bracketHighlights(view), QStringList{});
}

void tst_DocumentView::unmatchedBracketInALongText()
{
    // The search for a partner runs over every following line: a loop, not a recursion per
    // line, so it cannot exhaust the stack.
    CatalogueView catalogue;
    TestView &view = catalogue.view;
    QString text = QStringLiteral("a = (1\n");
    // No closing bracket follows, so the search has to go through all 200000 lines before it can
    // report the bracket as unmatched.
    text += QStringLiteral("x\n").repeated(200000);
    view.mainEditor->setPlainText(text);
    QTextCursor cursor(view.mainEditor->document());
    cursor.setPosition(4);
    view.mainEditor->setTextCursor(cursor);
    QCOMPARE(bracketHighlights(view), QStringList{"4M"});
}

void tst_DocumentView::allWordsFollowTheText()
{
    // Words are runs of letters and digits, so "0.5" gives "0" and "5". Words in comments count,
    // "aSig" appears once although it is used twice, and the list comes sorted as text, with "440"
    // before "5".
    m_view->mainEditor->setPlainText(QStringLiteral("aSig oscili 0.5, 440 ; tone\nout aSig"));
    QCOMPARE(m_view->getAllWords(),
             (QStringList{"0", "440", "5", "aSig", "oscili", "out", "tone"}));
    // A new text is read at once: no old word stays behind.
    m_view->mainEditor->setPlainText(QStringLiteral("kNew = a+b"));
    QCOMPARE(m_view->getAllWords(), (QStringList{"a", "b", "kNew"}));
}

void tst_DocumentView::orcContext_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line"); // of the cursor, 1-based
    QTest::addColumn<QStringList>("expected");
    // Comment lines beyond the reach of the context on either side of the cursor's line.
    const QString filler =
        QStringLiteral("; a comment line of sixty characters, give or take a few.\n")
            .repeated(DocumentView::orcContextReach / 40);
    // clang-format off
    QTest::addRow("inside an instrument")
        << QStringLiteral("gkLevel init 0\ninstr 1\nkfreq = 440*2\n; kcomment = 1\n"
                          "aout oscil gkLevel, kfreq\nout aout\nendin\ninstr 2\nkother = 1\nendin\n")
        << 5 << QStringList{"2", "440", "=", "aout", "endin", "gkLevel", "kfreq"};
    // The context holds the words of the body and of the closing line but not of the header:
    // neither "Twice" nor its types appear. Comments and known opcodes are left out as well.
    QTest::addRow("inside an opcode, through its endop")
        << QStringLiteral("opcode Twice, k, k\nkin xin\nkout = kin*2\nendop\n"
                          "instr 1\nkafter = 1\nendin\n")
        << 3 << QStringList{"2", "=", "endop", "kin", "kout", "xin"}; // xin: not in this catalogue
    QTest::addRow("no instrument: the lines within the reach")
        << "kFar = 1\n" + filler + "kNear = 2\nkHere\nkAfter = 3\n" + filler + "kBeyond = 4\n"
        << 1 + int(filler.count(QLatin1Char('\n'))) + 2
        << QStringList{"2", "3", "=", "kAfter", "kHere", "kNear"};
    // Even an instrument that encloses the cursor is read only as far as the reach goes, so
    // neither its first assignment nor its endin appears.
    QTest::addRow("an instrument reaching beyond the reach")
        << "instr 1\nkFar = 1\n" + filler + "kHere\n" + filler + "kBeyond = 4\nendin\n"
        << 2 + int(filler.count(QLatin1Char('\n'))) + 1 << QStringList{"kHere"};
    // clang-format on
}

void tst_DocumentView::orcContext()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QStringList, expected);
    CatalogueView catalogue;
    TestView &view = catalogue.view;
    view.mainEditor->setPlainText(text);
    putCursorOnLine(view, line);
    // The context is brought up to date by a direct call, so the test need not wait for the view
    // to do it. The copy is sorted because the order of the words is not part of the promise.
    view.updateOrcContext();
    QStringList context = view.orcContext;
    context.sort();
    QCOMPARE(context, expected);
}

// ---------------------------------------------------------------------------------------
// Context menu

void tst_DocumentView::contextMenuTree()
{
    CatalogueView catalogue;
    // buildContextMenu() leaves the menu to its caller, hence the unique_ptr. It is declared after
    // the catalogue, so it is destroyed before the view its actions refer to.
    std::unique_ptr<QMenu> menu(catalogue.view.buildContextMenu());
    QVERIFY(menu);
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QVERIFY(texts.contains(QStringLiteral("Evaluate Selection")));
    const qsizetype evaluate = texts.indexOf(QStringLiteral("Evaluate Selection"));
    // The comparison starts one entry earlier, at the separator, and runs to the end of the menu.
    // Entries before it are left open, but nothing may be added behind "Opcodes" without changing
    // this list; the line below relies on that by taking the last action.
    QCOMPARE(texts.mid(evaluate - 1), (QStringList{"-", "Evaluate Selection", "Opcode Help",
                                                   "Show/hide line numbers", "-", "Opcodes"}));
    QMenu *opcodes = menu->actions().last()->menu();
    QVERIFY(opcodes);
    // Consecutive categories share their main submenu; one without ":" holds its opcodes.
    const auto titles = [](const QMenu *parent) {
        QStringList result;
        for (const QAction *action : parent->actions())
            result << action->text();
        return result;
    };
    // "Signal Generators" appears twice because categories are grouped only with their direct
    // neighbours. "OSC" stands between them in the catalogue, so "Random" opens a second submenu
    // of the same name.
    QCOMPARE(titles(opcodes), (QStringList{"Signal Generators", "OSC", "Signal Generators"}));
    const QMenu *generators = opcodes->actions().at(0)->menu();
    QCOMPARE(titles(generators), (QStringList{"Basic Oscillators", "FM Synthesis"}));
    QCOMPARE(titles(generators->actions().at(0)->menu()),
             (QStringList{"oscil", "oscili", "oscilikts"}));
    QCOMPARE(titles(opcodes->actions().at(1)->menu()), (QStringList{"OSCsend", "OSCinit"}));
    QCOMPARE(titles(opcodes->actions().at(2)->menu()), QStringList{"Random"});
}

void tst_DocumentView::contextMenuSynopses_data()
{
    // The parts are joined by exactly one blank. An empty part adds none, and a blank that is
    // already at the joint, at the end of the outputs or the start of the inputs, is not doubled.
    QTest::addColumn<QString>("outArgs");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inArgs");
    QTest::addColumn<QString>("synopsis");
    // clang-format off
    QTest::addRow("all three") << "ares" << "oscil" << "xamp, xcps" << "ares oscil xamp, xcps";
    QTest::addRow("no outputs") << "" << "out" << "asig" << "out asig";
    QTest::addRow("no inputs") << "ihandle" << "OSCinit" << "" << "ihandle OSCinit";
    QTest::addRow("outputs end in a blank") << "ares " << "oscil" << "xamp" << "ares oscil xamp";
    QTest::addRow("inputs start with a blank") << "k" << "f" << " (x)" << "k f (x)";
    // clang-format on
}

void tst_DocumentView::contextMenuSynopses()
{
    QFETCH(QString, outArgs);
    QFETCH(QString, name);
    QFETCH(QString, inArgs);
    QFETCH(QString, synopsis);
    // The path leads nowhere, so the parser starts without entries and the test fills its lists by
    // hand. They run in parallel: the opcodes at index 0 belong to the category at index 0. This
    // has to be done before the menu is built from them.
    OpEntryParser parser(QStringLiteral("/nonexistent/opcodes.xml"));
    parser.categoryList = QStringList{QStringLiteral("Tests")};
    Opcode opcode;
    opcode.opcodeName = name;
    opcode.outArgs = outArgs;
    opcode.inArgs = inArgs;
    parser.categoryOpcodes = {QList<Opcode>{opcode}};
    TestView view(&parser);
    std::unique_ptr<QMenu> menu(view.buildContextMenu());
    // The way down the tree: the last entry is "Opcodes", its first submenu the category "Tests",
    // and the first entry in that the opcode. The category has no ":" in its name, so no level
    // comes in between.
    QAction *entry = menu->actions().last()->menu()->actions().at(0)->menu()->actions().at(0);
    QCOMPARE(entry->text(), name);
    QCOMPARE(entry->data().toString(), synopsis);
    // Choosing it writes the synopsis over the selection.
    view.mainEditor->setPlainText(QStringLiteral("[sel]"));
    select(view, 0, 5);
    entry->trigger();
    QCOMPARE(view.mainEditor->toPlainText(), synopsis);
}

void tst_DocumentView::contextMenuEntries()
{
    std::unique_ptr<QMenu> menu(m_view->buildContextMenu());
    QSignalSpy help(m_view.get(), &DocumentView::setHelp);
    // evaluate is overloaded, and qOverload picks the signal that carries a QString. Without it
    // the address would be ambiguous.
    QSignalSpy evaluate(m_view.get(), qOverload<QString>(&DocumentView::evaluate));
    // The text is set after the menu was built, so the entries must read the editor when they are
    // triggered. Nothing is selected, so "Evaluate Selection" sends the cursor's line, with a line
    // feed at its end, as getActiveText() would return it.
    m_view->mainEditor->setPlainText(QStringLiteral("i 1 0 1"));
    for (QAction *action : menu->actions()) {
        if (action->text() == QLatin1String("Opcode Help"))
            action->trigger();
        if (action->text() == QLatin1String("Evaluate Selection"))
            action->trigger();
    }
    QCOMPARE(help.count(), 1);
    QCOMPARE(evaluate.count(), 1);
    QCOMPARE(evaluate.first().first().toString(), QStringLiteral("i 1 0 1\n"));
}

void tst_DocumentView::noContextMenuInSplitView()
{
    m_view->setFullText(orchestra, true);
    m_view->setViewMode(6);
    QTest::ignoreMessage(QtDebugMsg, "Not implemented for split view.");
    // The result is a null pointer, so a caller has to check it before showing the menu.
    QVERIFY(!m_view->buildContextMenu());
}

// Supplies main(), which creates the application object and runs the test class. The moc file
// included after it holds the code for Q_OBJECT; as the class is defined in a source file and not
// in a header, it has to be included here, below the class definition.
QTEST_MAIN(tst_DocumentView)
#include "tst_documentview.moc"
