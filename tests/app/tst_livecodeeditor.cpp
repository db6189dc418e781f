// The code pad in the main window: its mode selector, the "Code Pad in Csound Mode" action,
// its colouring, and code evaluated from the pad into a real running performance. Also the
// window's "Autocomplete" action, which reaches the current page's editor, and the status
// bar's syntax line.

#include "windowfixture.h"

#include "app/mainactions.h"
#include "document/livecodeeditor.h"
#include "tests/textformats.h"

#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/hoverwidget.h"
#include "document/mysyntaxmenu.h"
#include "document/texteditlinenumbers.h"
#include "engine/consolewidget.h"
#include "language/highlighter.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>

namespace {

// Instrument 1 says "old"; the score only keeps the performance going.
const char *const padText = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                            "sr = 44100\nksmps = 64\nnchnls = 2\n0dbfs = 1\ninstr 1\n"
                            "prints \"old\\n\"\nendin\n</CsInstruments>\n<CsScore>\n"
                            "f 0 20\n</CsScore>\n</CsoundSynthesizer>\n";

/// Triggers the entry `text` of the view's right-click menu.
void triggerMenuEntry(DocumentView *view, const QString &text)
{
    // Owning the menu here frees it on both ways out, the early return and the failure below.
    // QVERIFY and QFAIL leave only this helper: the test that called it is marked failed but runs
    // on.
    std::unique_ptr<QMenu> menu(view->buildContextMenu());
    QVERIFY(menu);
    for (QAction *action : menu->actions()) {
        // The whole text must match, and only top-level entries are looked at, so an entry inside
        // a submenu counts as missing.
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no menu entry " + text));
}

/// The formats of each character of line `line` of `document`.
QList<QTextCharFormat> lineFormats(const QTextDocument *document, int line)
{
    return blockCharFormats(document->findBlockByNumber(line));
}

/// A csd whose instrument 1 holds `line`.
QString csdWithLine(const QString &line)
{
    // The line lands in block 5, counted from 0, after the three tag lines of the head, the
    // orchestra tag and "instr 1".
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                          "instr 1\n%1\nendin\n</CsInstruments>\n<CsScore>\n</CsScore>\n"
                          "</CsoundSynthesizer>\n")
        .arg(line);
}

} // namespace

// Drives the pad through a real main window. Qt Test calls init() and cleanup() around each data
// row as well as each plain test, so a row starts with a window of its own and may change options,
// modes or text without undoing it. Tests reach the pad through pad() and the shown document
// through current(). Both look the object up afresh on each call, which keeps them right after a
// test loads another file or replaces the window.
class tst_LiveCodeEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void padStartsInCsoundMode();
    void evaluateFromThePad();
    void modeFollowsTheAction();
    void autocompleteAction();
    void statusBarShowsTheSyntax();
    void padColoursItsCode_data();
    void padColoursItsCode();
    void padInPythonMode();
    void syntaxLine_data();
    void syntaxLine();
    void padFollowsEditorSettings_data();
    void padFollowsEditorSettings();

private:
    LiveCodeEditor *pad() const
    {
        // The dock is found by its object name and used unchecked, so it must exist. The cast
        // gives null if the dock holds another kind of widget, which padStartsInCsoundMode()
        // checks for.
        return qobject_cast<LiveCodeEditor *>(
            m_window->findChild<QDockWidget *>(QStringLiteral("Interactive Code Pad"))->widget());
    }
    // value() gives a null pointer for an index without a page, where at() would assert.
    DocumentPage *current() const { return m_window->documents().value(m_window->currentIndex()); }

    WindowFixture m_fixture;
    // Made and destroyed through m_fixture, so never deleted here. It is null between tests, and
    // syntaxLine() replaces it halfway for its start-up row.
    Tonelith *m_window = nullptr;
};

void tst_LiveCodeEditor::initTestCase()
{
    m_fixture.setUp();
}

void tst_LiveCodeEditor::init()
{
    m_fixture.reset();
    m_window = m_fixture.makeWindow();
}

void tst_LiveCodeEditor::cleanup()
{
    // The fixture destroys the window first; the pointer is cleared after it so that no later code
    // can reach the dead window.
    m_fixture.destroyWindow();
    m_window = nullptr;
}

void tst_LiveCodeEditor::cleanupTestCase()
{
    m_fixture.tearDown();
}

void tst_LiveCodeEditor::padStartsInCsoundMode()
{
    QVERIFY(pad());
    DocumentView *view = pad()->getDocumentView();
    QVERIFY(view->getMainEditor()->toPlainText().isEmpty());
    auto *combo = pad()->findChild<QComboBox *>(QStringLiteral("modeComboBox"));
    QVERIFY(combo);
    // The box has one entry only. Python mode has none of its own and shows as index -1, as
    // modeFollowsTheAction() expects.
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), QStringLiteral("Csound Mode"));
    QCOMPARE(view->getFileType(), CsdMode);
    QVERIFY(m_window->mainActions()->scratchPadCsdModeAct->isChecked());
}

// Proves the evaluation by what the console prints. The pad first redefines instrument 1 to say
// "new", then sends the score event that plays it. The file's own score never starts that
// instrument, so "new" can appear only if both evaluations reached the running performance.
void tst_LiveCodeEditor::evaluateFromThePad()
{
    const QString path = m_fixture.writeFile(QStringLiteral("pad.csd"), padText);
    QVERIFY(!path.isEmpty());
    QVERIFY(m_window->loadFile(path, false) >= 0);
    m_window->play();
    // Waits for the performance to run, because the evaluations below need one to go to.
    QTRY_VERIFY_WITH_TIMEOUT(current()->isRunning(), waitLimitMs);
    // Reads the console anew on each call, so that the retrying check further down sees text that
    // arrives later.
    const auto console = [this] { return current()->getConsole()->toPlainText(); };

    DocumentView *view = pad()->getDocumentView();
    TextEditLineNumbers *editor = view->getMainEditor();
    editor->setPlainText(QStringLiteral("instr 1\nprints \"new\\n\"\nendin\ni 1 0 0"));
    QTextCursor cursor(editor->document());
    // A new cursor stands at 0 and its anchor stays there, so this selects from the start up to
    // the score line. The three instrument lines take 8, 15 and 6 characters with their line ends,
    // which puts the end of the selection at 29.
    cursor.setPosition(editor->toPlainText().indexOf(QLatin1String("i 1 0 0")),
                       QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    triggerMenuEntry(view, QStringLiteral("Evaluate Selection"));
    QVERIFY(!m_fixture.logContains(QStringLiteral("Not Csound code")));
    // The score line without a selection: the cursor's line with its line end.
    editor->moveCursor(QTextCursor::End);
    // A duration of 0 is enough, since prints works in the init pass of the instrument.
    triggerMenuEntry(view, QStringLiteral("Evaluate Selection"));
    QTRY_VERIFY_WITH_TIMEOUT(console().contains(QLatin1String("new")), waitLimitMs);
    // Checked only after "new" has arrived; before that the console could lack "old" merely
    // because nothing had been played yet.
    QVERIFY(!console().contains(QLatin1String("old")));
    m_window->stop();
    // Waits for the end so that cleanup() does not destroy the window under a running performance.
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
}

// Goes round the three things that must agree on the mode: the action, the mode box and the file
// type of the pad's view. The spy counts the announcements, so that a missing or doubled one shows
// up too.
void tst_LiveCodeEditor::modeFollowsTheAction()
{
    auto *combo = pad()->findChild<QComboBox *>(QStringLiteral("modeComboBox"));
    DocumentView *view = pad()->getDocumentView();
    QSignalSpy modes(pad(), &LiveCodeEditor::enableCsdMode);

    m_window->mainActions()->scratchPadCsdModeAct->setChecked(false);
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.first().first().toBool(), false);
    // No entry is selected, which leaves the box blank instead of naming Csound while the pad is
    // in Python mode.
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(combo->currentText().isEmpty());
    QCOMPARE(view->getFileType(), PythonMode);
    view->getMainEditor()->setPlainText(QStringLiteral("print(1)"));
    view->getMainEditor()->moveCursor(QTextCursor::End);
    // The comment mark shows that the mode has reached the editing commands and not just the box.
    view->comment();
    QCOMPARE(view->getMainEditor()->toPlainText(), QStringLiteral("#print(1)"));
    // Nothing is evaluated in Python mode: not even the orchestra parser is asked.
    QSignalSpy evaluated(pad(), &LiveCodeEditor::evaluate);
    triggerMenuEntry(view, QStringLiteral("Evaluate Selection"));
    // The pad still emits its signal once, so the clean log below cannot come from a menu entry
    // that did nothing.
    QCOMPARE(evaluated.count(), 1);
    QVERIFY(!m_fixture.logContains(QStringLiteral("Not Csound code")));

    m_window->mainActions()->scratchPadCsdModeAct->setChecked(true);
    QCOMPARE(modes.count(), 2);
    QCOMPARE(modes.last().first().toBool(), true);
    QCOMPARE(combo->currentText(), QStringLiteral("Csound Mode"));
    QCOMPARE(view->getFileType(), CsdMode);
    QVERIFY(m_window->mainActions()->scratchPadCsdModeAct->isChecked());
    // The pad's own setting reaches the action too, once.
    pad()->setCsdMode(false);
    QVERIFY(!m_window->mainActions()->scratchPadCsdModeAct->isChecked());
    // A fourth signal would mean that the action, changed by the pad, had set the pad again and
    // made it announce the same mode twice.
    QCOMPARE(modes.count(), 3);
}

void tst_LiveCodeEditor::autocompleteAction()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    DocumentView *view = current()->getView();
    view->getMainEditor()->setPlainText(QStringLiteral("osc"));
    // setPlainText() leaves the cursor at the start; the word to complete must stand before it.
    view->getMainEditor()->moveCursor(QTextCursor::End);
    auto *menu = view->findChild<MySyntaxMenu *>();
    QVERIFY(menu);
    // The menu exists before it is asked for, so finding it proves nothing. It must be hidden here
    // for the check after the trigger to count.
    QVERIFY(!menu->isVisible());
    m_window->mainActions()->autoCompleteAct->trigger();
    QVERIFY(menu->isVisible());
    QVERIFY(menu->actions().size() > 1);
}

void tst_LiveCodeEditor::statusBarShowsTheSyntax()
{
    DocumentView *view = current()->getView();
    view->getMainEditor()->setPlainText(QStringLiteral("instr 1\naout moogladder ain, 1000, 0.5"));
    view->getMainEditor()->moveCursor(QTextCursor::End);
    const QString message = m_window->statusBar()->currentMessage();
    // The line was typed with "aout" but the message begins with "asig": the text comes from the
    // opcode's stored syntax and not from the editor.
    QVERIFY2(message.startsWith(QStringLiteral("asig moogladder ain, ")), qPrintable(message));
    QVERIFY(message.endsWith(QStringLiteral("[, istor] [ Moog ladder lowpass filter. ]")));
    // The status bar shows plain text, so a line break tag left in the syntax would be readable as
    // such.
    QVERIFY(!message.contains(QStringLiteral("<br />")));
}

// In Csound mode the pad's lines are coloured as the same lines in an orchestra, its score
// events as in a score when the preference "Score syntax highlighting" is on.
void tst_LiveCodeEditor::padColoursItsCode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("word"); // coloured in the pad
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("scoreColouring");
    // clang-format off
    QTest::addRow("instr")  << "instr 1"            << "instr"  << "CsInstruments" << false;
    QTest::addRow("opcode") << "a1 oscili 0.5, 440" << "oscili" << "CsInstruments" << false;
    QTest::addRow("string") << "prints \"hi\""    << "\"hi\"" << "CsInstruments" << false;
    // The word's first character is what gets checked, here the opening quote at column 8.
    QTest::addRow("score event") << "i 1 0 1 \"a.wav\" ; c" << "\"a.wav\"" << "CsScore" << true;
    // With the preference off the string is no use as the coloured word, so the row looks at the
    // comment, which begins at column 16.
    QTest::addRow("score event, preference off") << "i 1 0 1 \"a.wav\" ; c" << "; c" << "CsScore"
        << false;
    // clang-format on
}

// Puts the same line into the pad and into a document and compares the formats character by
// character. This way the test names no colours and holds for whatever scheme is set.
void tst_LiveCodeEditor::padColoursItsCode()
{
    QFETCH(QString, line);
    QFETCH(QString, word);
    QFETCH(QString, section);
    QFETCH(bool, scoreColouring);
    m_window->options()->highlightScore = scoreColouring;
    // Changing the option alone is not enough; the editors learn of it when the settings are
    // applied.
    m_window->applySettings();

    TextEditLineNumbers *editor = pad()->getDocumentView()->getMainEditor();
    // The comment line above puts the tested line in block 1 of the pad. In the document it is
    // block 2, below the two opening tags.
    editor->setPlainText(QStringLiteral("; the pad\n") + line + QStringLiteral("\nendin"));
    // The same line in a document, inside the section it belongs to.
    QString csd = QStringLiteral("<CsoundSynthesizer>\n<%1>\n%2\n</%1>\n</CsoundSynthesizer>\n")
                      .arg(section, line);
    current()->loadTextString(csd);
    const QTextDocument *document = current()->getView()->basicTextDocument();
    const int column = int(line.indexOf(word));
    // Waits until the word has a format of its own. Without this the comparison below would also
    // pass while neither text was coloured. A column past the end gives the default format and so
    // counts as not coloured.
    QTRY_VERIFY_WITH_TIMEOUT(lineFormats(editor->document(), 1).value(column) != QTextCharFormat(),
                             waitLimitMs);
    // Retried, since the two texts need not be coloured at the same moment.
    QTRY_COMPARE_WITH_TIMEOUT(lineFormats(editor->document(), 1), lineFormats(document, 2),
                              waitLimitMs);
}

void tst_LiveCodeEditor::padInPythonMode()
{
    m_window->mainActions()->scratchPadCsdModeAct->setChecked(false);
    DocumentView *view = pad()->getDocumentView();
    view->getMainEditor()->setPlainText(QStringLiteral("instr = 1\nprint(\"a\") # c"));
    // Block 1 is the print line. Its first character belongs to the keyword and its last to the
    // comment, the two places checked below.
    const QList<QTextCharFormat> formats = lineFormats(view->getMainEditor()->document(), 1);
    Highlighter *highlighter = view->getHighlighter();
    // Compared with the highlighter's own format of that name, so a changed colour scheme does not
    // break the test.
    QVERIFY(formats.value(0) == highlighter->getFormat(QStringLiteral("keyword")));
    QVERIFY(formats.value(int(formats.size()) - 1)
            == highlighter->getFormat(QStringLiteral("singleLineComment")));
    // No Csound word: "instr" is a name like any other there.
    QVERIFY(lineFormats(view->getMainEditor()->document(), 0).value(0) == QTextCharFormat());
}

// The status bar's syntax line shows the syntax of the Csound opcode at the cursor of the
// document shown, and nothing where there is none. Each case first shows another document
// whose cursor stands on an opcode (at start-up: one opened before), whose syntax must not
// stay.
void tst_LiveCodeEditor::syntaxLine_data()
{
    QTest::addColumn<bool>("atStartUp");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cursorAfter"); // empty: the cursor at the start
    QTest::addColumn<QString>("completion");  // an entry of the completion popup to accept
    QTest::addColumn<QString>("mode");        // "parameter", "plain" or "split" editing
    QTest::addColumn<QString>("syntax");      // what the syntax line starts with; empty: none
    // The form expected wherever the cursor is simply put on the opcode. The completion rows
    // accept another form and expect that one instead.
    const QString poscil = QStringLiteral("ares poscil kamp, kcps [, ifn, iphs]");
    // clang-format off
    QTest::addRow("start-up") << true << "song.csd" << csdWithLine("a1 poscil 0.5, 440") << "" << ""
        << "parameter" << "";
    // "print" is followed by nothing that belongs to Csound; the message left by the first
    // document must go.
    QTest::addRow(".py document") << false << "script.py" << "import os\nprint(os.name)\n"
        << "print" << "" << "parameter" << "";
    QTest::addRow("comment line") << false << "song.csd" << csdWithLine("; a1 poscil 0.5, 440")
        << "poscil" << "" << "parameter" << "";
    // The cursor stops inside the second "poscil". Searching for "pos" alone would find the opcode
    // in the code before it.
    QTest::addRow("in a comment after code") << false << "song.csd"
        << csdWithLine("a1 poscil 0.5, 440 ; poscil") << "; pos" << "" << "parameter" << "";
    QTest::addRow("opcode line") << false << "song.csd" << csdWithLine("a1 poscil 0.5, 440")
        << "440" << "" << "parameter" << poscil;
    // The comment names another opcode, tone, which must not be taken for the one at the cursor.
    QTest::addRow("opcode line with a comment") << false << "song.csd"
        << csdWithLine("a1 poscil 0.5, 440 ; tone") << "0.5" << "" << "parameter" << poscil;
    QTest::addRow("opcode line in split view") << false << "song.csd"
        << csdWithLine("a1 poscil 0.5, 440") << "440" << "" << "split" << poscil;
    // Csound has an opcode called max too, but in this section the word is JavaScript.
    QTest::addRow("html section") << false << "song.csd"
        << "<CsoundSynthesizer>\n<html>\n<script>\nMath.max(1, 2);\n</script>\n</html>\n"
           "</CsoundSynthesizer>\n" << "max" << "" << "parameter" << "";
    // The accepted form takes acps where the form above takes kcps, so a status line that fell
    // back to the opcode's usual form would fail the row.
    QTest::addRow("after a completion") << false << "song.csd" << csdWithLine("aout pos")
        << "aout pos" << "poscil kamp, acps" << "parameter" << "ares poscil kamp, acps [, ifn, iphs]";
    QTest::addRow("after a completion, no parameter mode") << false << "song.csd"
        << csdWithLine("aout pos") << "aout pos" << "poscil kamp, acps" << "plain"
        << "ares poscil kamp, acps [, ifn, iphs]";
    QTest::addRow("after a completion in split view") << false << "song.csd"
        << csdWithLine("aout pos") << "aout pos" << "poscil aamp, kcps" << "split"
        << "ares poscil aamp, kcps [, ifn, iphs]";
    // clang-format on
}

// Each row runs in four steps: show the syntax of a first document, open the row's own file, place
// the cursor in the editor in use and, where the row asks for it, accept a completion. Only then
// is the status bar read.
void tst_LiveCodeEditor::syntaxLine()
{
    QFETCH(bool, atStartUp);
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(QString, cursorAfter);
    QFETCH(QString, completion);
    QFETCH(QString, mode);
    QFETCH(QString, syntax);
    // Opened first, its cursor on its "opcode" line: its syntax shows.
    const QString udo = m_fixture.writeFile(QStringLiteral("twice.udo"),
                                            "opcode Twice, k, k\nkin xin\nxout kin*2\nendop\n");
    const QString path = m_fixture.writeFile(fileName, text.toUtf8());
    QVERIFY(!udo.isEmpty() && !path.isEmpty());
    if (atStartUp) {
        // The window from init() has already started without files, so a second one is made with
        // both on its command line. cleanup() destroys that one.
        m_fixture.destroyWindow();
        m_window = m_fixture.makeWindow({udo, path});
    } else {
        QVERIFY(m_window->loadFile(udo, false) >= 0);
        current()->getView()->getMainEditor()->moveCursor(QTextCursor::End);
        // The cursor may already be at the start, and a move that changes nothing tells nobody.
        // Going to the end first makes the second move a real one.
        current()->getView()->getMainEditor()->moveCursor(QTextCursor::Start);
        // Makes sure there is an old message to get rid of; otherwise the rows that expect none
        // could pass without testing anything.
        QVERIFY(m_window->statusBar()->currentMessage().startsWith(QStringLiteral("opcode ")));
        QVERIFY(m_window->loadFile(path, false) >= 0);
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Files given at start-up may become the current page a little later than the window is shown.
    QTRY_COMPARE_WITH_TIMEOUT(current()->getFileName(), path, waitLimitMs);
    DocumentView *view = current()->getView();
    // Off for "plain" and for "split" alike; only "parameter" rows look at the parameter box.
    view->setAutoParameterMode(mode == QLatin1String("parameter"));
    QPlainTextEdit *editor = view->getMainEditor();
    if (mode == QLatin1String("split")) {
        m_window->mainActions()->splitViewAct->setChecked(true);
        // In split view the orchestra has an editor of its own, and all steps below work on that
        // one.
        editor = view->findChild<QPlainTextEdit *>(QStringLiteral("orcEditor"));
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible(), waitLimitMs);
    }
    if (!cursorAfter.isEmpty()) {
        // Searched in the text of the editor in use, because a position in the orchestra alone
        // differs from one in the whole file.
        const int at = int(editor->toPlainText().indexOf(cursorAfter));
        QVERIFY(at >= 0);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(at + int(cursorAfter.size()));
        editor->setTextCursor(cursor);
    }
    if (!completion.isEmpty()) {
        auto *menu = view->findChild<MySyntaxMenu *>();
        QVERIFY(menu);
        m_window->mainActions()->autoCompleteAct->trigger();
        QVERIFY(menu->isVisible());
        QAction *entry = nullptr;
        for (QAction *action : menu->actions()) {
            // There is no break, so the last of several matching entries would be taken. A row's
            // text has to be long enough to fit one form of the opcode.
            if (action->data().toString().contains(completion))
                entry = action;
        }
        QVERIFY(entry);
        menu->setActiveAction(entry);
        // Accepts the entry through the keyboard, as a user does, and not by calling the action.
        QTest::keyClick(menu, Qt::Key_Return);
        // The typed "pos" must be replaced: adding the opcode behind it would give "aout
        // posposcil" and not match.
        QVERIFY(editor->toPlainText().contains(QStringLiteral("aout ") + completion));
        if (mode == QLatin1String("parameter")) {
            // The parameter box shows the same form.
            auto *box = view->findChild<HoverWidget *>();
            QVERIFY(box);
            QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), waitLimitMs);
            const QString shown = box->findChild<QLabel *>()->text();
            QVERIFY2(shown.startsWith(syntax), qPrintable(shown));
        }
    }
    const QString message = m_window->statusBar()->currentMessage();
    if (syntax.isEmpty()) {
        // "Ready" is allowed next to an empty bar, since neither shows a syntax.
        QVERIFY2(message.isEmpty() || message == QStringLiteral("Ready"), qPrintable(message));
    } else {
        QVERIFY2(message.startsWith(syntax), qPrintable(message));
    }
}

void tst_LiveCodeEditor::padFollowsEditorSettings_data()
{
    // The number picks a case in both switches of padFollowsEditorSettings(), the one that reads
    // the setting and the one that changes it. A new row needs a case in each; 7 falls to their
    // default branches.
    QTest::addColumn<int>("setting");
    // clang-format off
    QTest::addRow("line numbers off") << 0;
    QTest::addRow("tab width")        << 1;
    QTest::addRow("wrap lines")       << 2;
    QTest::addRow("font")             << 3;
    QTest::addRow("font size")        << 4;
    QTest::addRow("tab indents")      << 5;
    QTest::addRow("score colours")    << 6;
    QTest::addRow("completion off")   << 7;
    // clang-format on
}

// The code pad's editor follows the editor settings as the documents' editors do, when the
// preferences are applied.
void tst_LiveCodeEditor::padFollowsEditorSettings()
{
    QFETCH(int, setting);
    DocumentView *view = pad()->getDocumentView();
    TextEditLineNumbers *editor = view->getMainEditor();
    Options *options = m_window->options();
    // Reads from the pad what the row's setting governs. A QVariant lets one comparison serve
    // truth values, numbers and names.
    const auto probe = [&]() -> QVariant {
        switch (setting) {
        case 0:
            return editor->isLineAreaVisible();
        case 1:
            return editor->tabStopDistance();
        case 2:
            return int(editor->lineWrapMode());
        case 3:
            return editor->font().family();
        case 4:
            return editor->font().pointSize();
        case 5:
            return editor->tabIndents;
        case 6:
            return view->getHighlighter()->scoreSyntaxHighlighting;
        default: {
            // Typing a word starts the completion's delay only with completion on.
            m_window->mainActions()->showScratchPadAct->trigger();
            // Emptied first, because the probe runs twice and must type the same word into the
            // same empty editor both times.
            editor->setPlainText(QString());
            QTest::keyClicks(editor, QStringLiteral("osc"));
            // Read straight after the last key, while the delay is still running.
            return view->isCompletionPending();
        }
        }
    };
    // Applied once unchanged, so that the difference found later comes from the one option changed
    // and not from the first applying.
    m_window->applySettings();
    const QVariant before = probe();
    switch (setting) {
    case 0:
        options->showLineNumberArea = !options->showLineNumberArea;
        break;
    case 1:
        // Changed relative to its present value, like the switches that are flipped, so the row
        // works whatever the default is.
        options->tabWidth += 40;
        break;
    case 2:
        options->wrapLines = !options->wrapLines;
        break;
    case 3:
        // The one fixed value here: the row needs a default font of another name. The name alone
        // is compared, so the font need not be installed.
        options->font = QStringLiteral("Courier");
        break;
    case 4:
        options->fontsize += 3;
        break;
    case 5:
        options->tabIndents = !options->tabIndents;
        break;
    case 6:
        options->highlightScore = !options->highlightScore;
        break;
    default:
        options->autoComplete = !options->autoComplete;
        break;
    }
    m_window->applySettings();
    QVERIFY2(probe() != before, qPrintable(before.toString()));
    // As the document's editor shows it.
    if (setting == 0) {
        // The check above shows only that something changed; this one shows that it changed to the
        // option's value, in the pad and in the document alike.
        QCOMPARE(editor->isLineAreaVisible(), options->showLineNumberArea);
        QCOMPARE(current()->getView()->getMainEditor()->isLineAreaVisible(),
                 options->showLineNumberArea);
    }
}

QTEST_MAIN(tst_LiveCodeEditor)
#include "tst_livecodeeditor.moc"
