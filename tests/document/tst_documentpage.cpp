/*
 * Drives a DocumentPage through its methods, its signals and the slots it offers by name, and
 * checks what comes out at the console, the engine, the widget panels and a substitute main
 * window. Qt Test calls init before and cleanup after each test or data row, so a test starts with
 * a new window and page, while the configuration lists, the interpreter path and the prompt
 * handler are shared by the whole run. A test typically loads text under a file name, acts on the
 * page and reads the result back. Results that come from the engine's thread or a child process
 * are awaited with QTRY macros, which keep the event loop turning; the others are compared at
 * once. Page signals end up as counters in the window, and prompts are recorded and answered
 * without a dialog.
 */
#include "document/documentpage.h"

#include "base/userprompt.h"
#include "document/documentview.h"
#include "document/eventsheet.h"
#include "document/filebeditor.h"
#include "document/texteditlinenumbers.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "engine/csounduserdata.h"
#include "language/highlighter.h"
#include "language/opentryparser.h"
#include "panel/widgetlayout.h"
#include "tests/engine/enginetesting.h"
#include "tests/errormarks.h"
#include "tests/testing.h"
#include "widgets/vornbutton.h"
#include "widgets/vornwidget.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextLayout>
#include <QUuid>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

/// The seq-th test message: 21 bits of the sequence number spread over the three bytes, so
/// that a torn slot cannot decode to the expected number.
std::vector<unsigned char> sequenceMessage(int seq)
{
    // The first byte carries the top 7 bits with 0x80 added, so it looks like a status byte; the
    // other two stay below 0x80 like data bytes. Number 20000 is 1 * 16384 + 28 * 128 + 32 and
    // becomes {0x81, 28, 32}. Numbers up to 2097151 fit; a larger one would repeat an earlier
    // message.
    return {static_cast<unsigned char>(0x80 | ((seq >> 14) & 0x7F)),
            static_cast<unsigned char>((seq >> 7) & 0x7F), static_cast<unsigned char>(seq & 0x7F)};
}

// Reverses sequenceMessage. Only the first int needs the mask, to drop the added 0x80: {0x81, 28,
// 32} gives 16384 + 3584 + 32 = 20000.
int decodeSequence(const std::array<int, 3> &slot)
{
    return ((slot[0] & 0x7F) << 14) | (slot[1] << 7) | slot[2];
}

/// A panel text holding one vertical slider per channel, at x 10, 40, 70 ...
QString sliderPanel(const QStringList &channels)
{
    // The panel is opened here and closed in the return, so an empty channel list still gives a
    // complete panel, with no objects in it.
    QString text = QStringLiteral("<bsbPanel>\n<x>100</x>\n<y>100</y>\n<width>320</width>\n"
                                  "<height>240</height>\n");
    int x = 10;
    for (const QString &channel : channels) {
        // Each object gets a fresh UUID, which lets tests tell two sliders apart even when they
        // share a channel. The values are filled in by chained arg() calls, so a channel name must
        // not itself contain a marker such as %2.
        text += QStringLiteral("<bsbObject type=\"BSBVSlider\" version=\"2\">\n"
                               "<objectName>%1</objectName>\n<x>%2</x>\n<y>10</y>\n"
                               "<width>20</width>\n<height>100</height>\n<uuid>%3</uuid>\n"
                               "<minimum>0</minimum>\n<maximum>1</maximum>\n<value>0</value>\n"
                               "</bsbObject>\n")
                    .arg(channel)
                    .arg(x)
                    .arg(QUuid::createUuid().toString());
        // A step of 30 against a width of 20 leaves a gap of 10, so neighbouring sliders do not
        // overlap.
        x += 30;
    }
    return text + QStringLiteral("</bsbPanel>\n");
}

/// How many console lines read exactly "hello".
int helloLines(ConsoleWidget *console)
{
    // Splits at line feeds and compares whole lines, so "hello log" or a line that has only partly
    // arrived is not counted.
    return int(console->toPlainText().split(QLatin1Char('\n')).count(QStringLiteral("hello")));
}

/// Makes hello.py, copied into the folder of `script`, print its second "hello" and end.
bool letHelloEnd(const QString &script)
{
    // The signal is a file named "go" beside the script. The tests that call this copy the script
    // into a temporary folder of their own first, so the file disappears with that folder and
    // cannot release a later run.
    return writeFile(QFileInfo(script).absoluteDir().filePath(QStringLiteral("go")), "go\n");
}

/// Whether no process of that number is left (it was ended and reaped).
bool processGone(qint64 pid)
{
    // Relies on Linux's /proc, where an ended process keeps its entry until its parent has
    // collected it; a missing entry therefore means ended and reaped. A number of 0 or less, as
    // for a process that never started, counts as a failure and not as gone.
    return pid > 0 && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The messages in the panel's ring that nobody has released yet. Counting them takes nothing out,
// and the cast gives QCOMPARE an int on both sides.
int ringCount(WidgetLayout *panel)
{
    return int(panel->midiRing().readAvailable());
}

} // namespace

/// Stands in for the main window: the slots a page connects to, counting their calls.
class FakeMainWindow : public QWidget
{
    Q_OBJECT
public:
    // The first four counters answer to the run controls of the panel's buttons, which the page
    // connects by slot name; the next four answer to the page's own signals, connected in
    // follow(). All start at 0 for each test, because init builds a new window.
    int plays = 0;
    int renders = 0;
    int pauses = 0;
    int stops = 0;
    int stoppedMarks = 0;
    int inspectorMarks = 0;
    int modifiedMarks = 0;
    int helpRequests = 0;
    // Console messages as they arrived, one entry per call, with their line feeds kept.
    QStringList log;
    // The last name announced by setCurrentAudioFile; empty until a recording name has been
    // chosen.
    QString audioFile;

    /// Connects the page's signals the way the main window does for its current page.
    void follow(DocumentPage *page)
    {
        // markStopped and stop() must not be confused: stoppedMarks counts the ends of runs that
        // the page reports, while stops counts requests from a panel's stop button. A test that
        // replaces the page has to call follow() again for the new one.
        connect(page, &DocumentPage::stopSignal, this, &FakeMainWindow::markStopped);
        connect(page, &DocumentPage::currentTextUpdated, this,
                &FakeMainWindow::markInspectorUpdate);
        connect(page, &DocumentPage::setCurrentAudioFile, this,
                &FakeMainWindow::setCurrentAudioFile);
        connect(page, &DocumentPage::modified, this, &FakeMainWindow::documentWasModified);
        connect(page, &DocumentPage::setHelpSignal, this, &FakeMainWindow::setHelpEntry);
    }

public slots:
    // The page looks up some of these slots by name at run time. Renaming one or changing its
    // parameters still compiles, but the connection then fails with a "No such slot" warning, as
    // missingMainWindowSlotIsReported shows.
    void play() { ++plays; }
    void render() { ++renders; }
    void pause() { ++pauses; }
    void stop() { ++stops; }
    void logMessage(QString message) { log << message; }
    // No test looks at the status bar or the cursor display, so these two drop their arguments.
    void statusBarMessage(QString) {}
    void setLineAndColumn(int, int) {}
    void markInspectorUpdate() { ++inspectorMarks; }
    void setCurrentAudioFile(QString name) { audioFile = name; }
    void documentWasModified() { ++modifiedMarks; }
    void markStopped() { ++stoppedMarks; }
    void setHelpEntry() { ++helpRequests; }
};

/// A page whose panel list the test can extend.
class TestPage : public DocumentPage
{
public:
    using DocumentPage::DocumentPage;
    // Makes the panel with the page's own newWidgetLayout() and appends it to the page's list, so
    // everything the page does for all its panels reaches the new one too. The panel the page
    // already had stays at index 0.
    WidgetLayout *addPanel()
    {
        WidgetLayout *panel = newWidgetLayout();
        widgetLayouts.append(panel);
        return panel;
    }
    // Index 0 is valid on a fresh page, before anything is loaded; higher ones only after
    // addPanel(). at() does not accept an index out of range.
    WidgetLayout *panel(int i) const { return widgetLayouts.at(i); }
    // Replaces the stored option lines directly, so the option tests need no file that contains
    // them.
    void setMacOptionLines(const QStringList &lines) { macOptions = lines; }
    QStringList macOptionLines() const { return macOptions; }
};

// Qt Test runs the private slots in the order of their declaration, except the reserved ones
// (initTestCase, init, cleanup) and those ending in _data, which supply the rows for the test of
// the same name. A new test must be declared in this section to be run; the plain private members
// below are helpers.
class tst_DocumentPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Running through the engine.
    void playsToTheEndOfTheScore();
    void compileErrorReportsLines();
    void compileErrorMarksTheLinesUntilTheNextRun();
    void refusedRunMarksOnlyTheDocumentsOwnLines_data();
    void refusedRunMarksOnlyTheDocumentsOwnLines();
    void stopWithoutRunOnlyLogs();

    // Running a .py document.
    void pythonRunShowsLinesAsTheyArrive();
    void pythonStopEndsRunQuickly();
    void pythonClosingThePageDuringARun();
    void pythonSecondRunEndsTheFirst();
    void pythonInterpreterMissing();

    // Lines sent from the event sheet.
    void sheetEventsReachThePerformance();

    // Recording names.
    void recordNames_data();
    void recordNames();
    void recordRefusesExamples();

    // MIDI entry.
    void midiFillsRingAndEngine();
    void midiTwoByteKeepsThirdInt();
    void midiFourByteGoesNowhere();
    void midiPanelDisabled();
    void midiProducerConsumerInOrder();

    // User-defined opcodes.
    void parseUdosFindsDefinitions();
    void parseUdosFirstLineAndUnforced();
    void parseUdosRehighlights();

    // Scripting facade and statistics.
    void channelValuesOnTwoPanels();
    void unknownChannel();
    void createAndDestroyWidget();
    void createEveryKind_data();
    void createEveryKind();
    void statistics();
    void statisticsInSplitView();

    // Section access and exports.
    void setScoKeepsAttributes();
    void setOrcFramesWithLineFeeds();
    void optionsWithoutEndTag();
    void csLadspaTwiceDoesNotGrow();
    void cabbageWithoutWidgets();
    void htmlTextUpperCase_data();
    void htmlTextUpperCase();
    void macOptionsEscapeNames();
    void applyMacOptions_data();
    void applyMacOptions();

    // Saving without widgets.
    void fullTextWithoutWidgets_data();
    void fullTextWithoutWidgets();

    // Page state and wiring.
    void showWidgetsByKind_data();
    void showWidgetsByKind();
    void setModifiedFalseClearsAll();
    void modifiedStateFollowsUndo_data();
    void modifiedStateFollowsUndo();
    void themeKeepsModifiedState_data();
    void themeKeepsModifiedState();
    void editCommandsFollowFocus();
    void navigationReachesTheView();
    void editorCommandsByName();
    void panelDeclaresChannels();
    void panelButtonsReachMainWindow();
    void missingMainWindowSlotIsReported();
    void consoleLogReachesMainWindow();
    void dotText_data();
    void dotText();
    void filePath();

private:
    CsoundOptions runOptions(const QString &file) const;
    /// Loads `text` under `name` as the main window opens a file.
    void load(const QString &name, QString text);
    QString mainText() const;

    // Built once and handed to pages and options as a bare pointer, so it has to outlive them. As
    // the first member it is also the last to be destroyed.
    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<FakeMainWindow> m_window;
    // Becomes null by itself when the page is deleted, which lets a test delete or replace its
    // page without misleading cleanup.
    QPointer<TestPage> m_page;
    // Path of the interpreter, or empty when none was found; the tests that need a real script run
    // then skip themselves.
    QString m_python;
    // The prompts shown since init, in order. Tests check both their number and their wording.
    QList<PromptRequest> m_prompts;
};

void tst_DocumentPage::initTestCase()
{
    // Sends the writable standard locations to separate test folders, so a run leaves the user's
    // own settings and data alone. It has to come before anything asks for such a location.
    QStandardPaths::setTestModeEnabled(true);
    m_lists = std::make_unique<ConfigLists>();
    // Prefers python3 and falls back to python, since systems differ in which of the two names
    // they provide.
    m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (m_python.isEmpty())
        m_python = QStandardPaths::findExecutable(QStringLiteral("python"));
    // Without a handler a prompt would wait for a user and block the run. Questions are answered
    // No and everything else Ok, so a test that expects a question to be accepted needs a handler
    // of its own.
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts << request;
        if (request.kind == PromptRequest::Question)
            return int(QMessageBox::No);
        return int(QMessageBox::Ok);
    });
}

void tst_DocumentPage::init()
{
    // The handler lives for the whole run and keeps appending, so prompts from an earlier test
    // must be dropped here.
    m_prompts.clear();
    m_window = std::make_unique<FakeMainWindow>();
    // The window comes first because the page is given a pointer to it. The second argument, the
    // opcode catalogue, stays null here; dotText needs one and builds its own page.
    m_page = new TestPage(m_window.get(), nullptr, m_lists.get(), nullptr);
    m_page->setPythonExecutable(m_python);
    m_window->follow(m_page);
}

void tst_DocumentPage::cleanup()
{
    // A test may already have deleted the page. The pointer is then null, and deleting null does
    // nothing.
    delete m_page; // the main window stops and deletes a page before it goes
    // The view belongs with the window and outlives the page, so it goes here.
    m_window.reset();
}

// Options for a run of one file in real time on Csound's "null" audio module, which needs no sound
// hardware but still keeps the pace of the clock. A score of 0.5 s therefore takes about that
// long, and a run can be caught while it is going. A test that needs a separate score file sets
// runFileName2 itself.
CsoundOptions tst_DocumentPage::runOptions(const QString &file) const
{
    CsoundOptions options(m_lists.get());
    options.fileName = file;
    options.runFileName1 = file;
    options.rt = true;
    options.rtAudioModule = QStringLiteral("null");
    return options;
}

// The name goes first because the page treats text according to its file's kind: an orchestra, for
// example, gets no panel appended, while a .csd document may.
void tst_DocumentPage::load(const QString &name, QString text)
{
    m_page->setFileName(name);
    m_page->loadTextString(text);
}

QString tst_DocumentPage::mainText() const
{
    return m_page->getView()->getMainEditor()->toPlainText();
}

// ---------------------------------------------------------------------------------------
// Running through the engine

void tst_DocumentPage::playsToTheEndOfTheScore()
{
    const QString file = fixture("beep.csd");
    load(file, QString::fromUtf8(readFile(file)));
    CsoundOptions options = runOptions(file);
    // play() returns 0 when the run has started and a negative number when it was refused. It does
    // not wait for the score, so the page still counts as running on the next line.
    QCOMPARE(m_page->play(&options), 0);
    QVERIFY(m_page->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->getConsole()->toPlainText().isEmpty(), exchangeTimeoutMs);
    // The score lasts 0.5 s; the end reaches the main window once (the engine's dispatcher
    // has passed again since without a second).
    QTRY_COMPARE_WITH_TIMEOUT(m_window->stoppedMarks, 1, exchangeTimeoutMs);
    QVERIFY(!m_page->isRunning());
    QVERIFY(waitForDispatcherPass(m_page->getEngine()));
    QCOMPARE(m_window->stoppedMarks, 1);
    // Csound prints this line when it begins the score, so finding it shows that the run went past
    // compiling.
    QVERIFY(m_page->getConsole()->toPlainText().contains(QStringLiteral("SECTION 1")));
}

void tst_DocumentPage::compileErrorReportsLines()
{
    // The page passes the engine's error lines on; marking them in the editor is the view's.
    const QString file = fixture("syntax-error.csd");
    load(file, QString::fromUtf8(readFile(file)));
    // The error lines are emitted inside play(): the count is checked below without turning the
    // event loop. The spy must therefore exist before the call.
    QSignalSpy errors(m_page->getEngine(), &CsoundEngine::errorLines);
    CsoundOptions options = runOptions(file);
    QVERIFY(m_page->play(&options) < 0);
    QVERIFY(!m_page->isRunning());
    QCOMPARE(errors.count(), 1);
    // The signal's one argument is a list of line number and text. value() gives an empty list
    // when the stored type does not match, which the next check catches.
    const auto lines = errors.first().first().value<QList<std::pair<int, QString>>>();
    QVERIFY(!lines.isEmpty());
    bool found = false;
    for (const auto &line : lines)
        found = found || line.first == 12; // "outs aSig aSig"
    QVERIFY2(found, "the error line of the missing comma is reported");
}

void tst_DocumentPage::refusedRunMarksOnlyTheDocumentsOwnLines_data()
{
    QTest::addColumn<QString>("document");  // the page's file
    QTest::addColumn<QString>("orchestra"); // the file Csound compiles the orchestra from
    QTest::addColumn<QList<int>>("marked");
    // clang-format off
    QTest::addRow("an orchestra run with its companion score") << "a.orc" << "a.orc" << QList<int>{6};
    // Both rows make Csound fail on the same orchestra line; only the document open in the page
    // differs.
    QTest::addRow("a score run with its companion orchestra") << "a.sco" << "a.orc" << QList<int>{};
    // clang-format on
}

// Csound names the lines of the file it compiles the orchestra from: a score document run with
// its companion orchestra is not marked, nor is its cursor moved, by the orchestra's error.
void tst_DocumentPage::refusedRunMarksOnlyTheDocumentsOwnLines()
{
    QFETCH(QString, document);
    QFETCH(QString, orchestra);
    QFETCH(QList<int>, marked);
    QTemporaryDir dir;
    const QString orc = dir.filePath(QStringLiteral("a.orc"));
    const QString sco = dir.filePath(QStringLiteral("a.sco"));
    QVERIFY(writeFile(orc, "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\n"
                           "a1 = 1 +* 2\nendin\n"));
    QVERIFY(writeFile(sco, "i 1 0 0.1\ni 1 0.1 0.1\ni 1 0.2 0.1\ni 1 0.3 0.1\n"
                           "i 1 0.4 0.1\ni 1 0.5 0.1\ni 1 0.6 0.1\n"));
    const QString file = dir.filePath(document);
    load(file, QString::fromUtf8(readFile(file)));
    QPlainTextEdit *editor = m_page->getView()->getMainEditor();
    editor->moveCursor(QTextCursor::End);
    const int position = editor->textCursor().position();
    QSignalSpy errors(m_page->getEngine(), &CsoundEngine::errorLines);
    // Csound is told to compile the orchestra whichever document the page shows. In the second row
    // the page's file and the compiled file therefore differ.
    CsoundOptions options = runOptions(dir.filePath(orchestra));
    options.runFileName2 = sco;
    QVERIFY(m_page->play(&options) < 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errorMarkedLines(editor), marked);
    // An unmarked document must keep its cursor where it was. A marked one has it on the last
    // marked line; block numbers start at 0, hence the + 1.
    if (marked.isEmpty())
        QCOMPARE(editor->textCursor().position(), position);
    else
        QCOMPARE(editor->textCursor().blockNumber() + 1, marked.last());
}

void tst_DocumentPage::compileErrorMarksTheLinesUntilTheNextRun()
{
    const QString file = fixture("syntax-error.csd");
    load(file, QString::fromUtf8(readFile(file)));
    TextEditLineNumbers *editor = m_page->getView()->getMainEditor();
    // Takes line numbers from 1, as Csound reports them. The colour is invalid for a line that
    // carries no mark.
    const auto background = [editor](int line) { return errorMarkBackground(editor, line); };
    const bool modifiedBefore = m_page->isModified();

    CsoundOptions failing = runOptions(file);
    QVERIFY(m_page->play(&failing) < 0);
    // "outs aSig aSig" (line 12) carries a red background; the instrument header does not.
    const QColor marked = background(12);
    QVERIFY(marked.isValid());
    // Asks for a clearly reddish colour and not for one exact value, so a theme may change the
    // shade. The margin of 40 rules out greys, whose red and green are equal.
    QVERIFY2(marked.red() > marked.green() + 40, qPrintable(marked.name()));
    QVERIFY(!background(10).isValid());
    // The cursor stands at the line's start, nothing selected: the first key fixes, not replaces.
    QVERIFY(!editor->textCursor().hasSelection());
    // The line is indented by two spaces. Together with position 0 below, this puts the cursor
    // before the indentation and not at the first word.
    QCOMPARE(editor->textCursor().block().text(), QString("  outs aSig aSig"));
    QCOMPARE(editor->textCursor().positionInBlock(), 0);
    QCOMPARE(m_page->isModified(), modifiedBefore); // marking is no edit

    // Escape in the editor clears the marks, and leaves the modified state as it was.
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!background(12).isValid());
    QCOMPARE(m_page->isModified(), modifiedBefore);
    // Fails a second time to bring the marks back after Escape, so the check further down has
    // something to see disappear.
    QVERIFY(m_page->play(&failing) < 0);
    QVERIFY(background(12).isValid());

    // The next run starts without the old marks (here a run of a correct file).
    const QString beep = fixture("beep.csd");
    // The page still shows the faulty text; only the options name the correct file. The marks must
    // therefore go because a run starts, not because the text changed.
    CsoundOptions passing = runOptions(beep);
    QCOMPARE(m_page->play(&passing), 0);
    QVERIFY(!background(12).isValid());
    // An engine run may end only after the event loop has turned, so the test waits for it;
    // cleanup would otherwise delete the page in the middle of a performance.
    m_page->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isRunning(), exchangeTimeoutMs);
}

void tst_DocumentPage::stopWithoutRunOnlyLogs()
{
    // ignoreMessage is a check too: the test fails if exactly this text is not printed. It has to
    // be registered before the call that prints it.
    QTest::ignoreMessage(QtDebugMsg, "BaseDocument::stop: Csound is not running");
    m_page->stop();
    QCOMPARE(m_window->stoppedMarks, 0);
}

// ---------------------------------------------------------------------------------------
// Running a .py document

void tst_DocumentPage::pythonRunShowsLinesAsTheyArrive()
{
    if (m_python.isEmpty())
        QSKIP("no Python interpreter");
    // The folder name contains spaces on purpose of the check on "args=1" below: a path split at
    // its spaces would reach the script as several arguments. QTemporaryDir replaces the X's with
    // random characters.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tonelith py XXXXXX"));
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("hello.py"));
    QVERIFY(QFile::copy(fixture("hello.py"), script));
    load(script, QString::fromUtf8(readFile(script)));
    // Something for the new run to clear away; the console is checked for it right after the
    // start.
    m_page->getConsole()->setPlainText(QStringLiteral("old text"));
    // The script must run in its own folder without the application changing its current
    // directory. This is compared after the start, and the script's own "cwd=" line covers the
    // other half.
    const QString currentBefore = QDir::currentPath();

    // A script needs no Csound options, so null is accepted here. The page then counts as running
    // although its engine does not.
    QCOMPARE(m_page->play(nullptr), 0);
    QVERIFY(m_page->isRunning());
    QVERIFY(!m_page->getEngine()->isRunning());
    QCOMPARE(QDir::currentPath(), currentBefore);
    ConsoleWidget *console = m_page->getConsole();
    QVERIFY(!console->toPlainText().contains(QStringLiteral("old text")));
    // The first line arrives while the script still waits.
    QTRY_COMPARE_WITH_TIMEOUT(helloLines(console), 1, waitLimitMs);
    QVERIFY(m_page->isRunning());
    QCOMPARE(m_window->stoppedMarks, 0);
    // The process is a child of the page and must be looked up while the run is going. The guarded
    // pointer turns null once the process object is deleted, which the end of the test waits for.
    QPointer<QProcess> process = m_page->findChild<QProcess *>();
    QVERIFY(process);
    QVERIFY(letHelloEnd(script));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->stoppedMarks, 1, waitLimitMs);
    QVERIFY(!m_page->isRunning());
    const QString text = console->toPlainText();
    QCOMPARE(helloLines(console), 2);
    // The temporary folder may be reached through a symbolic link, while the script prints the
    // resolved directory; canonicalPath() resolves the link on this side too.
    QVERIFY2(text.contains(QStringLiteral("cwd=") + QDir(dir.path()).canonicalPath()),
             qPrintable(text));
    // One argument, and it is the complete script path with its spaces.
    QVERIFY2(text.contains(QStringLiteral("args=1 ") + script), qPrintable(text));
    QCOMPARE(m_page->getPythonExitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        process.isNull(),
        exchangeTimeoutMs); // the run's process is gone: nothing more comes from it
    QCOMPARE(m_window->stoppedMarks, 1);
}

void tst_DocumentPage::pythonStopEndsRunQuickly()
{
    if (m_python.isEmpty())
        QSKIP("no Python interpreter");
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("hello.py"));
    QVERIFY(QFile::copy(fixture("hello.py"), script));
    load(script, QString::fromUtf8(readFile(script)));
    QCOMPARE(m_page->play(nullptr), 0);
    ConsoleWidget *console = m_page->getConsole();
    // Waiting for the first line makes sure the interpreter is up and the script has reached its
    // pause, so the stop below hits a working process and not one still starting.
    QTRY_COMPARE_WITH_TIMEOUT(helloLines(console), 1, waitLimitMs);
    QPointer<QProcess> process = m_page->findChild<QProcess *>();
    QVERIFY(process);
    // The script would wait a minute for its second line: the stop ends it instead.
    m_page->stop();
    // The page stops counting as running before stop() returns. The signal to the window and the
    // removal of the process may come later, so those two are awaited.
    QVERIFY(!m_page->isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->stoppedMarks, 1, waitLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(process.isNull(),
                             exchangeTimeoutMs); // gone: its second line never comes
    // Compared again once the process is gone, because a late end of the process could have
    // reported the stop a second time.
    QCOMPARE(m_window->stoppedMarks, 1);
    QCOMPARE(helloLines(console), 1);
    // A run that was cut off reports -1, unlike the 0 of a script that finished normally.
    QCOMPARE(m_page->getPythonExitCode(), -1);
}

void tst_DocumentPage::pythonClosingThePageDuringARun()
{
    if (m_python.isEmpty())
        QSKIP("no Python interpreter");
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("hello.py"));
    QVERIFY(QFile::copy(fixture("hello.py"), script));
    load(script, QString::fromUtf8(readFile(script)));
    QCOMPARE(m_page->play(nullptr), 0);
    QTRY_VERIFY_WITH_TIMEOUT(helloLines(m_page->getConsole()) == 1, waitLimitMs);
    const QProcess *process = m_page->findChild<QProcess *>();
    QVERIFY(process);
    // The number is read now because the process object does not survive the page.
    const qint64 pid = process->processId();
    QPointer<DocumentView> view = m_page->getView();
    // Deleting the page has to end the script and wait for it: the process is looked for in /proc
    // directly afterwards, with no waiting loop in between.
    delete m_page;
    QVERIFY(m_page.isNull());
    // The script was ended with the page: its remaining output and end never come.
    QVERIFY(processGone(pid));
    // Delivers whatever is still queued. A stop report left over from the deleted page would
    // arrive here and raise the counter checked next.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_window->stoppedMarks, 0);
    QVERIFY(view); // the view stays with the main window
}

void tst_DocumentPage::pythonSecondRunEndsTheFirst()
{
    if (m_python.isEmpty())
        QSKIP("no Python interpreter");
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("hello.py"));
    QVERIFY(QFile::copy(fixture("hello.py"), script));
    load(script, QString::fromUtf8(readFile(script)));
    QCOMPARE(m_page->play(nullptr), 0);
    QTRY_VERIFY_WITH_TIMEOUT(helloLines(m_page->getConsole()) == 1, waitLimitMs);
    // Starting again while a script runs first ends the old run. Its stop report arrives within
    // this call, as the comparison below does not turn the event loop.
    QCOMPARE(m_page->play(nullptr), 0);
    QCOMPARE(m_window->stoppedMarks, 1); // the first run has ended
    QVERIFY(m_page->isRunning());
    QVERIFY(letHelloEnd(script));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->stoppedMarks, 2, waitLimitMs);
    // The script prints two lines when it is let run to its end. A total of 2 and not 3 shows that
    // the second start cleared the first run's line.
    QCOMPARE(helloLines(m_page->getConsole()), 2);
}

void tst_DocumentPage::pythonInterpreterMissing()
{
    const QString script = fixture("hello.py");
    load(script, QString::fromUtf8(readFile(script)));
    // Overrides the interpreter that init had set, so this test runs even on a machine without
    // Python. The fixture is used where it lies, because the script is never executed.
    m_page->setPythonExecutable(QStringLiteral("/nonexistent/tonelith-python"));
    // A start that fails returns -1 and still reports one stop to the window.
    QCOMPARE(m_page->play(nullptr), -1);
    QCOMPARE(m_window->stoppedMarks, 1);
    QVERIFY(!m_page->isRunning());
    m_page->getConsole()->appendMessage(QStringLiteral("\n"));
    // The message has to name the program that could not be started.
    QVERIFY(m_page->getConsole()->toPlainText().contains(QStringLiteral("tonelith-python")));
    // The process that never started is gone: nothing more comes from it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->findChild<QProcess *>(), waitLimitMs);
    QCOMPARE(m_window->stoppedMarks, 1);
}

// ---------------------------------------------------------------------------------------
// Recording names

void tst_DocumentPage::recordNames_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QString>("expected");
    // With n recordings present, numbered from 000, the next one is number n, padded to three
    // digits: none gives 000, and two (000 and 001) give 002.
    QTest::addRow("none") << 0 << "s.csd-000.wav";
    QTest::addRow("two") << 2 << "s.csd-002.wav";
    // Ten files end at 009, so the next number gains a digit and loses one leading zero. The last
    // row does the same at 099, where no zero is left.
    QTest::addRow("up to 009") << 10 << "s.csd-010.wav";
    QTest::addRow("up to 099") << 100 << "s.csd-100.wav";
}

void tst_DocumentPage::recordNames()
{
    QFETCH(int, existing);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("s.csd"));
    for (int i = 0; i < existing; ++i) {
        // Width 3, base 10, filled with zeros: i = 7 gives "s.csd-007.wav". An empty file is
        // enough, as only the name has to be taken. The file is closed when the object leaves the
        // loop body.
        QFile file(name + QStringLiteral("-%1.wav").arg(i, 3, 10, QLatin1Char('0')));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_page->setFileName(name);
    QSignalSpy names(m_page.data(), &DocumentPage::setCurrentAudioFile);
    // Nothing is being played, and still the name is chosen and announced. The spy sees the signal
    // itself, and the window's audioFile shows that the connection works.
    QCOMPARE(m_page->record(0), 0);
    QCOMPARE(names.count(), 1);
    QCOMPARE(names.first().first().toString(), dir.filePath(expected));
    QCOMPARE(m_window->audioFile, dir.filePath(expected));
}

void tst_DocumentPage::recordRefusesExamples()
{
    // A path starting with ":/" lies in the application's built-in resources, where nothing can be
    // written. The page must refuse with -1 and one critical prompt, and must not announce a name.
    m_page->setFileName(QStringLiteral(":/examples/Simple.csd"));
    QSignalSpy names(m_page.data(), &DocumentPage::setCurrentAudioFile);
    QCOMPARE(m_page->record(0), -1);
    QCOMPARE(names.count(), 0);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.first().kind, PromptRequest::Critical);
    QCOMPARE(m_prompts.first().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.first().text, QStringLiteral("You must save the examples to use Record."));
}

// ---------------------------------------------------------------------------------------
// Lines sent from the event sheet

namespace {

// Counts whole lines equal to the given text, as helloLines does for one fixed word.
int countLines(ConsoleWidget *console, const QString &line)
{
    return int(console->toPlainText().split(QLatin1Char('\n')).count(line));
}

// The text must match exactly, including the "&" that marks the shortcut letter. Null means that
// no action has this text.
QAction *sheetAction(EventSheet *sheet, const QString &text)
{
    const QList<QAction *> actions = sheet->findChildren<QAction *>();
    for (QAction *action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

// A channel that Csound cannot supply gives -1. Since the tests wait for 0 or 1, a channel that
// does not exist yet is never taken for one that reads 0.
double channelValue(CsoundEngine *engine, const char *name)
{
    int error = 0;
    const MYFLT value = csoundGetControlChannel(engine->getCsound(), name, &error);
    return error == 0 ? double(value) : -1.0;
}

} // namespace

void tst_DocumentPage::sheetEventsReachThePerformance()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sheet_live.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("sheet_live.csd")), file));
    load(file, QString::fromUtf8(readFile(file)));
    m_page->setViewMode(2 | 4 | 8);
    auto *sheet = m_page->getView()->findChild<EventSheet *>();
    QVERIFY(sheet);
    ConsoleWidget *console = m_page->getConsole();
    // Rebuilds the selection from nothing, one cell in column 0 for each row. Select adds to what
    // is already chosen, so without the clearing the rows of an earlier step would be sent again.
    auto selectRows = [sheet](int first, int last) {
        sheet->clearSelection();
        for (int row = first; row <= last; ++row)
            sheet->selectionModel()->select(sheet->model()->index(row, 0),
                                            QItemSelectionModel::Select);
    };

    // Idle: every line is refused with a message.
    sheet->setFromText(QStringLiteral("i 1 0 0.01 1\ni 1 0 0.01 2"), 0, 0, 0, 0, true);
    selectRows(0, 1);
    sheet->sendEvents();
    // One message is expected for each of the two selected lines, not one for the whole selection.
    const QString refused = QStringLiteral("Csound is not running! Event ignored.");
    QTRY_COMPARE_WITH_TIMEOUT(countLines(console, refused), 2, exchangeTimeoutMs);

    CsoundOptions options = runOptions(file);
    QCOMPARE(m_page->play(&options), 0);
    // Wait until the channel reads 0, which is not the case while it is missing. The performance
    // is then known to be there before any line is sent to it.
    QTRY_COMPARE_WITH_TIMEOUT(channelValue(m_page->getEngine(), "n1"), 0.0, exchangeTimeoutMs);
    sheet->setFromText(QStringLiteral("i 1 0 0.01 1\ni 1 0 0.01 2\ni 1 0 0.01 3\ni 1 0 -1 5"), 0, 0,
                       0, 0, true);
    // Leaves out row 3, the held note, which is needed on its own later.
    selectRows(0, 2);
    sheetAction(sheet, QStringLiteral("&Send Events"))->trigger();
    // Waiting for the last of the three values is enough; the order check below fails if one of
    // the others is missing.
    QTRY_COMPARE_WITH_TIMEOUT(countLines(console, QStringLiteral("sheet value 3")), 1,
                              exchangeTimeoutMs);
    const QString text = console->toPlainText();
    // indexOf gives -1 for a missing text. The chained comparison catches that for all three: with
    // one at 0 or later, a -1 for two or three breaks the rising order.
    const int one = int(text.indexOf(QStringLiteral("sheet value 1")));
    const int two = int(text.indexOf(QStringLiteral("sheet value 2")));
    const int three = int(text.indexOf(QStringLiteral("sheet value 3")));
    QVERIFY(one >= 0 && one < two && two < three); // first in, first out

    // Shift+Return sends the selection too.
    QTest::keyClick(sheet, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(countLines(console, QStringLiteral("sheet value 3")), 2,
                              exchangeTimeoutMs);

    // A held note, then "Stop Events": the turn-off line ends it.
    selectRows(3, 3);
    // Records the lines the sheet sends, so the exact turn-off line can be checked as well as its
    // effect.
    QSignalSpy sent(sheet, &EventSheet::sendEvent);
    sheet->sendEvents();
    // The fourth line has a duration of -1, which in Csound holds the note until it is turned off.
    // The test waits until it sounds; a stop sent earlier might find nothing to end.
    QTRY_COMPARE_WITH_TIMEOUT(channelValue(m_page->getEngine(), "n1"), 1.0, exchangeTimeoutMs);
    sheetAction(sheet, QStringLiteral("&Stop Events"))->trigger();
    // In Csound a negative instrument number ends a held instance of that instrument. The sheet
    // therefore turns "i 1 0 -1 5" into a line for instrument -1, written with ten decimals.
    QCOMPARE(sent.last().at(0).toString(), QStringLiteral("i -1.0000000000 0 1"));
    QTRY_COMPARE_WITH_TIMEOUT(channelValue(m_page->getEngine(), "n1"), 0.0, exchangeTimeoutMs);
    m_page->stop();
}

// ---------------------------------------------------------------------------------------
// MIDI entry

namespace {

/// The number of MIDI messages the running performance of midicount.csd has received.
double engineMidiCount(CsoundEngine *engine)
{
    int error = 0;
    const MYFLT value = csoundGetControlChannel(engine->getCsound(), "midiCount", &error);
    // A channel that cannot be read gives -1, so it cannot be mistaken for a count of 0.
    return error == 0 ? double(value) : -1.0;
}

} // namespace

void tst_DocumentPage::midiFillsRingAndEngine()
{
    const QString file = fixture("midicount.csd");
    load(file, QString::fromUtf8(readFile(file)));
    CsoundOptions options = runOptions(file);
    QCOMPARE(m_page->play(&options), 0);
    WidgetLayout *panel = m_page->panel(0);
    // Controller numbers 0 to 126 make each of the 127 messages different, so a lost or
    // overwritten slot shows in the comparison below.
    for (int i = 0; i < 127; ++i) {
        std::vector<unsigned char> message = {0xB0, static_cast<unsigned char>(i), 64};
        m_page->queueMidiIn(&message);
    }
    QCOMPARE(ringCount(panel), 127);
    // The 128th message finds no room in the ring. Its value of 100 differs from the 64 of the
    // others, so it would be recognised if it had replaced one of them.
    std::vector<unsigned char> last = {0xB0, 127, 100};
    m_page->queueMidiIn(&last);
    // Checked before the event loop runs: the panel's refresh tick empties the ring.
    QCOMPARE(ringCount(panel), 127); // the ring is full
    for (int i = 0; i < 127; ++i)
        QCOMPARE(panel->midiRing().item(i), (std::array<int, 3>{0xB0, i, 64}));
    // The engine has a path of its own: it counts all 128 messages, including the one the ring
    // could not take.
    QTRY_COMPARE_WITH_TIMEOUT(engineMidiCount(m_page->getEngine()), 128.0, exchangeTimeoutMs);
    m_page->stop();
}

void tst_DocumentPage::midiTwoByteKeepsThirdInt()
{
    // No performance is running in this test; the ring takes messages all the same.
    WidgetLayout *panel = m_page->panel(0);
    // Leaves 99 in the third int of slot 0, the value looked for at the end.
    std::vector<unsigned char> control = {0xB0, 1, 99};
    m_page->queueMidiIn(&control);
    std::vector<unsigned char> program = {0xC0, 5};
    m_page->queueMidiIn(&program);
    QCOMPARE(ringCount(panel), 2);
    // Slot 1 had never been written: its third int keeps its earlier value (0).
    QCOMPARE(panel->midiRing().item(1), (std::array<int, 3>{0xC0, 5, 0}));
    // Reuse slot 0 after the ring has wrapped to it: its third int stays 99.
    WidgetLayout::MidiRing &ring = panel->midiRing();
    // Both messages count as read. Nothing is erased: the slots keep their ints until they are
    // written again.
    ring.release(2);
    std::vector<unsigned char> filler = {0x90, 2, 3};
    // Slots 0 and 1 have been used, so capacity() - 2 fillers take the rest. Each is released at
    // once, which keeps the ring from filling up, and both ends then stand at slot 0 again.
    for (std::size_t i = 2; i < WidgetLayout::MidiRing::capacity(); ++i) {
        m_page->queueMidiIn(&filler);
        ring.release();
    }
    m_page->queueMidiIn(&program);
    // item(0) is the oldest unread message, now in slot 0. The two-byte message replaced 0xB0 and
    // 1 with 0xC0 and 5 and left the 99 from the first round alone.
    QCOMPARE(ring.item(0), (std::array<int, 3>{0xC0, 5, 99}));
}

void tst_DocumentPage::midiFourByteGoesNowhere()
{
    const QString file = fixture("midicount.csd");
    load(file, QString::fromUtf8(readFile(file)));
    CsoundOptions options = runOptions(file);
    QCOMPARE(m_page->play(&options), 0);
    WidgetLayout *panel = m_page->panel(0);
    // Had it reached Csound, its first three bytes would count as a control change.
    std::vector<unsigned char> tooLong = {0xB0, 1, 2, 3};
    // 176 is the decimal form of 0xB0. The pattern allows any number of spaces before "status",
    // and the test fails if the message does not appear.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^MIDI message ignored\\. nBytes= 4 +status = 176$"));
    m_page->queueMidiIn(&tooLong);
    std::vector<unsigned char> empty;
    // An empty message has no first byte to show, so the text ends after the length. It must not
    // be read from at all.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^MIDI message ignored\\. nBytes= 0$"));
    m_page->queueMidiIn(&empty);
    QCOMPARE(ringCount(panel), 0);
    // An ordinary message proves that the path still works after the two ignored ones, and gives
    // the engine something to count.
    std::vector<unsigned char> marker = {0xB0, 7, 100};
    m_page->queueMidiIn(&marker);
    QCOMPARE(ringCount(panel), 1);
    QTRY_COMPARE_WITH_TIMEOUT(engineMidiCount(m_page->getEngine()), 1.0, exchangeTimeoutMs);
    // A second one arrives after all that was queued before it: the count holds both only.
    m_page->queueMidiIn(&marker);
    QTRY_COMPARE_WITH_TIMEOUT(engineMidiCount(m_page->getEngine()), 2.0, exchangeTimeoutMs);
    m_page->stop();
}

void tst_DocumentPage::midiPanelDisabled()
{
    const QString file = fixture("midicount.csd");
    load(file, QString::fromUtf8(readFile(file)));
    CsoundOptions options = runOptions(file);
    QCOMPARE(m_page->play(&options), 0);
    // The switch affects only the ring of the panel. The engine must still receive the message, as
    // the count of 1 shows.
    m_page->panelMidiEnabled = false;
    std::vector<unsigned char> control = {0xB0, 7, 100};
    m_page->queueMidiIn(&control);
    QCOMPARE(ringCount(m_page->panel(0)), 0);
    QTRY_COMPARE_WITH_TIMEOUT(engineMidiCount(m_page->getEngine()), 1.0, exchangeTimeoutMs);
    m_page->stop();
}

void tst_DocumentPage::midiProducerConsumerInOrder()
{
    // The MIDI thread writes, the GUI thread reads; every message arrives, in order and
    // whole. The producer waits for room instead of dropping, so that all can be checked.
    constexpr int total = 1000000;
    WidgetLayout *panel = m_page->panel(0);
    // A plain pointer for the other thread to use. The page stays alive until that thread has been
    // joined.
    DocumentPage *page = m_page;
    // Holds the producer back until the reader is about to start, so the two really work at the
    // same time.
    std::atomic<bool> go{false};
    std::thread producer([&] {
        while (!go.load())
            std::this_thread::yield();
        std::vector<unsigned char> message(3);
        for (int seq = 0; seq < total; ++seq) {
            // A full ring drops the message, so the producer yields until more than one place is
            // free before it writes.
            while (panel->midiRing().writeSpace() <= 1)
                std::this_thread::yield();
            message = sequenceMessage(seq);
            page->queueMidiIn(&message);
        }
    });
    go = true;
    int expected = 0;
    bool inOrder = true;
    // The event loop does not turn in here, so the panel's own refresh tick cannot take messages
    // out of the ring at the same time; this loop is the only reader.
    while (expected < total && inOrder) {
        WidgetLayout::MidiRing &ring = panel->midiRing();
        // The count is taken once per round. Messages that arrive meanwhile are left for the next
        // round, and only slots known to be complete are read.
        const std::size_t waiting = ring.readAvailable();
        std::size_t read = 0;
        for (; read < waiting; ++read) {
            if (decodeSequence(ring.item(read)) != expected) {
                inOrder = false;
                break;
            }
            ++expected;
        }
        // The slots go back to the producer only after they have been decoded. Releasing them
        // earlier would let it overwrite a message that is still being read.
        ring.release(read);
        if (waiting == 0)
            std::this_thread::yield();
    }
    // The thread is joined before the checks, because a failing QVERIFY returns from the method,
    // and destroying a thread that was not joined terminates the program.
    producer.join();
    QVERIFY2(inOrder, qPrintable(QStringLiteral("message %1 out of order").arg(expected)));
    QCOMPARE(expected, total);
}

// ---------------------------------------------------------------------------------------
// User-defined opcodes

namespace {

// The second definition is indented, so the tests also cover white space before the keyword.
const QString udoText = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n"
                                       "opcode Foo, a, k\nendop\n"
                                       "  opcode Bar, 0, 0\nendop\n"
                                       "instr 1\nendin\n"
                                       "</CsInstruments>\n</CsoundSynthesizer>\n");

} // namespace

void tst_DocumentPage::parseUdosFindsDefinitions()
{
    // An empty name makes this an unnamed document. Loading counts as a change of text, so the
    // unforced scan that follows does look at it.
    load(QString(), udoText);
    m_page->parseUdos(false);
    QCOMPARE(m_page->getUdoNames(), (QStringList{"Foo", "Bar"}));
}

void tst_DocumentPage::parseUdosFirstLineAndUnforced()
{
    load(QStringLiteral("/tmp/x.udo"), QStringLiteral("opcode First, a, k\nendop\n"
                                                      "opcode Second, k[], S\nendop\n"));
    m_page->parseUdos(false);
    // A definition on the very first line has no line feed before it.
    QCOMPARE(m_page->getUdoNames(), QStringList{"Second"});

    // A change that did not reach the page: an unforced scan keeps the old names.
    m_page->getView()->blockSignals(true);
    // With the view's signals blocked the page does not hear of the new text. That is the only way
    // here to make the page's record of changes differ from what the editor holds.
    m_page->getView()->getMainEditor()->setPlainText(QStringLiteral("\nopcode Third, a, a\n"));
    m_page->getView()->blockSignals(false);
    m_page->parseUdos(false);
    QCOMPARE(m_page->getUdoNames(), QStringList{"Second"});
    // Forcing ignores the question of whether anything changed and reads the editor's current
    // text.
    m_page->parseUdos(true);
    QCOMPARE(m_page->getUdoNames(), QStringList{"Third"});

    // An edit through the view marks the text changed again.
    m_page->getView()->getMainEditor()->textCursor().insertText(
        QStringLiteral("\nopcode Fourth, a, a\n"));
    m_page->parseUdos(false);
    // The names come in the order of the text. After setPlainText the cursor is at the start, so
    // the new definition was inserted ahead of Third.
    QCOMPARE(m_page->getUdoNames(), (QStringList{"Fourth", "Third"}));
}

void tst_DocumentPage::parseUdosRehighlights()
{
    // A name used before it is defined is coloured only when the whole text is re-coloured.
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n"
                                        "instr 1\naOut Baz 1\nendin\n"
                                        "opcode Foo, a, k\nendop\n"
                                        "</CsInstruments>\n</CsoundSynthesizer>\n");
    load(QString(), text);
    // Fixes the theme, so the formats compared below do not depend on a default.
    m_page->setHighlightingTheme(QStringLiteral("classic"));
    m_page->parseUdos(true);
    QTextDocument *document = m_page->getView()->getMainEditor()->document();
    const QTextBlock usage = document->findBlockByNumber(3);
    QCOMPARE(usage.text(), QStringLiteral("aOut Baz 1"));
    // The colouring lives in the layout's additional formats and not in the text itself. Each
    // range covers start up to, but not including, start + length; a column outside all of them
    // gives an empty format.
    const auto formatAt = [&](int column) {
        for (const QTextLayout::FormatRange &range : usage.layout()->formats()) {
            if (column >= range.start && column < range.start + range.length)
                return range.format;
        }
        return QTextCharFormat();
    };
    // Column 5 is the "B" of Baz, after the five characters of "aOut ". At this point only Foo is
    // defined, so the word has the look of an unknown name.
    const QTextCharFormat before = formatAt(5);

    // Same number of names (Foo renamed to Qux): no re-colouring of the usage line.
    QTextCursor cursor(document->findBlockByNumber(5));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("opcode Baz, a, k"));
    m_page->parseUdos(false);
    QCOMPARE(m_page->getUdoNames(), QStringList{"Baz"});
    QCOMPARE(formatAt(5), before);

    // A third definition changes the count: the whole text is coloured again.
    cursor.movePosition(QTextCursor::EndOfBlock);
    // The "endop" already in the text now closes Zap, so the new text has to bring only the one
    // for Baz. The number of names goes from 1 to 2.
    cursor.insertText(QStringLiteral("\nendop\nopcode Zap, 0, 0"));
    m_page->parseUdos(false);
    QCOMPARE(m_page->getUdoNames(), (QStringList{"Baz", "Zap"}));
    QVERIFY(formatAt(5) != before);
}

// ---------------------------------------------------------------------------------------
// Scripting facade and statistics

void tst_DocumentPage::channelValuesOnTwoPanels()
{
    WidgetLayout *first = m_page->panel(0);
    WidgetLayout *second = m_page->addPanel();
    // Both panels get a slider on the same channel, so the test can tell whether a value reaches
    // every panel and which panel answers a query.
    first->loadXmlWidgets(sliderPanel({"freq"}));
    second->loadXmlWidgets(sliderPanel({"freq"}));
    m_page->setChannelValue(QStringLiteral("freq"), 0.25);
    QCOMPARE(first->getValueForChannel(QStringLiteral("freq")), 0.25);
    QCOMPARE(second->getValueForChannel(QStringLiteral("freq")), 0.25);
    // Changes the second panel alone. The page still answers 0.25 because the first panel that has
    // the channel decides.
    second->newValue(std::pair<QString, double>(QStringLiteral("freq"), 0.75));
    QCOMPARE(m_page->getChannelValue(QStringLiteral("freq")), 0.25);
    QCOMPARE(m_page->getWidgetUuids().size(), 2);
    // The identifiers are joined panel by panel, in the order of the page's list.
    QCOMPARE(m_page->getWidgetUuids(), first->getUuids() + second->getUuids());
}

void tst_DocumentPage::unknownChannel()
{
    // An unknown channel reads as 0.0 or as an empty string, so a caller cannot tell it from one
    // that really holds these values.
    QCOMPARE(m_page->getChannelValue(QStringLiteral("nothing")), 0.0);
    QCOMPARE(m_page->getChannelString(QStringLiteral("nothing")), QString());
}

void tst_DocumentPage::createAndDestroyWidget()
{
    m_page->setWidgetsText(sliderPanel({"amp"}));
    const QStringList uuids = m_page->getWidgetUuids();
    QCOMPARE(uuids.size(), 1);
    QCOMPARE(m_page->widgetCount(), 1);
    // The first call removes the widget and returns true. The same identifier is unknown
    // afterwards and gives false, with nothing else changed.
    QVERIFY(m_page->destroyWidget(uuids.first()));
    QVERIFY(!m_page->destroyWidget(uuids.first()));
    QCOMPARE(m_page->widgetCount(), 0);

    // At the panel's current position, on a default channel.
    const QString uuid = m_page->createNewSlider(-1, -1, QString());
    QVERIFY(!uuid.isEmpty());
    QCOMPARE(m_page->getWidgetUuids(), QStringList{uuid});
    QCOMPARE(m_page->widgetCount(), 1);
    QVERIFY(m_page->destroyWidget(uuid));
    QVERIFY(!m_page->destroyWidget(uuid));
}

namespace {

using CreateFunction = QString (DocumentPage::*)(int, int, QString);
// clang-format off
const std::pair<const char *, CreateFunction> createFunctions[] = {
    {"label", &DocumentPage::createNewLabel},         {"display", &DocumentPage::createNewDisplay},
    {"scroll number", &DocumentPage::createNewScrollNumber},
    {"line edit", &DocumentPage::createNewLineEdit},  {"spin box", &DocumentPage::createNewSpinBox},
    {"slider", &DocumentPage::createNewSlider},       {"button", &DocumentPage::createNewButton},
    {"knob", &DocumentPage::createNewKnob},           {"check box", &DocumentPage::createNewCheckBox},
    {"menu", &DocumentPage::createNewMenu},           {"meter", &DocumentPage::createNewMeter},
    {"console", &DocumentPage::createNewConsole},     {"graph", &DocumentPage::createNewGraph},
    {"scope", &DocumentPage::createNewScope}};
// clang-format on

} // namespace

void tst_DocumentPage::createEveryKind_data()
{
    QTest::addColumn<int>("kind");
    // The row carries the index into the table, because a pointer to a member function is not a
    // type that QFETCH can pass without registering it. A new entry in the table becomes a new row
    // by itself.
    for (int i = 0; i < int(std::size(createFunctions)); ++i)
        QTest::addRow("%s", createFunctions[i].first) << i;
}

void tst_DocumentPage::createEveryKind()
{
    QFETCH(int, kind);
    // Calls the creating method through its pointer. All of them share one signature: position x
    // and y, then the channel.
    const QString uuid = (m_page->*createFunctions[kind].second)(20, 30, QStringLiteral("chan"));
    QVERIFY(!uuid.isEmpty());
    QCOMPARE(m_page->getWidgetUuids(), QStringList{uuid});
    // Every kind has to describe itself with at least one property, even one that has no value of
    // its own.
    QVERIFY(m_page->listWidgetProperties(uuid).size() > 0);
    QVERIFY(m_page->destroyWidget(uuid));
    QCOMPARE(m_page->widgetCount(), 0);
}

void tst_DocumentPage::statistics()
{
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n"
                                        "instr 1\nendin\n\tinstr 2\nendin\ninstrument\n"
                                        "opcode Foo, a, k\nendop\n"
                                        "FLpanel \"x\", 100, 100\n"
                                        "</CsInstruments>\n"
                                        "<CsFileB filename=\"a.wav\">\nQUJD\n</CsFileB>\n"
                                        "<CsFileB filename=\"dir/b.wav\">\nREVG\n</CsFileB>\n"
                                        "</CsoundSynthesizer>\n");
    // The text holds near misses as well as matches: "instr 2" behind a tab counts, "instrument"
    // does not, which leaves two instruments. One opcode, two embedded files and the FLpanel line
    // supply the other figures.
    load(QStringLiteral("/tmp/stats.csd"), text);
    QCOMPARE(m_page->instrumentCount(), 2);
    QCOMPARE(m_page->udoCount(), 1);
    // The number of embedded files comes back as text, not as an int.
    QCOMPARE(m_page->embeddedFiles(), QStringLiteral("2"));
    QVERIFY(m_page->usesFltk());
    QStringList channels;
    for (int i = 0; i < 10; ++i)
        channels << QStringLiteral("s%1").arg(i);
    m_page->setWidgetsText(sliderPanel(channels));
    QCOMPARE(m_page->widgetCount(), 10);
    const int panelLines = int(m_page->getWidgetsText().count(QLatin1Char('\n')));
    QVERIFY(panelLines >= 40);
    // With true only the Csound text is counted, with false the panel's text as well, so the two
    // must differ by at least the panel's own lines.
    QVERIFY(m_page->lineCount(false) - m_page->lineCount(true) >= panelLines);
    // Lines are counted by their line feeds. The text ends with one, so this is also the number of
    // visible lines.
    QCOMPARE(m_page->lineCount(true), int(mainText().count(QLatin1Char('\n'))));
    QCOMPARE(m_page->characterCount(true), int(mainText().size()));
    QCOMPARE(m_page->characterCount(false), int(m_page->getFullText().size()));

    // A first line that is an instrument head is not counted.
    load(QStringLiteral("/tmp/two.orc"), QStringLiteral("instr 1\nendin\ninstr 2\nendin\n"));
    QCOMPARE(m_page->instrumentCount(), 1);
    QVERIFY(!m_page->usesFltk());
}

void tst_DocumentPage::statisticsInSplitView()
{
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-d\n</CsOptions>\n"
                                        "<CsInstruments>\ninstr 1\nendin\ninstr 2\nendin\n"
                                        "</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
                                        "</CsoundSynthesizer>\n");
    load(QStringLiteral("/tmp/split.csd"), text);
    // Taken before the switch, so the count in the split view can be compared with the one for the
    // same document in the single view.
    const int singleLines = m_page->lineCount(true);
    QCOMPARE(m_page->instrumentCount(), 2);
    m_page->setViewMode(2 | 4 | 8);
    // The split view counts the whole Csound text, not only the orchestra editor.
    QCOMPARE(m_page->lineCount(true), singleLines);
    QCOMPARE(m_page->instrumentCount(), 2);
}

// ---------------------------------------------------------------------------------------
// Section access and exports

namespace {

// A small complete document shared by many tests below. The attribute in the score's tag is there
// to show whether replacing the score keeps the tag as it was.
const QString sectionsText = QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-odac\n"
                                            "</CsOptions>\n<CsInstruments>\ninstr 1\nendin\n"
                                            "</CsInstruments>\n<CsScore bin=\"python\">\n"
                                            "i 1 0 1\n</CsScore>\n</CsoundSynthesizer>\n");

} // namespace

void tst_DocumentPage::setScoKeepsAttributes()
{
    load(QStringLiteral("/tmp/s.csd"), sectionsText);
    m_page->setSco(QStringLiteral("i 1 0 2"));
    // The page adds a line feed on each side of the new score and leaves the opening tag alone.
    QVERIFY(mainText().contains(QStringLiteral("<CsScore bin=\"python\">\ni 1 0 2\n</CsScore>")));
    // getSco() returns everything between the tags, including the two added line feeds: "i 1 0 2"
    // goes in and "\ni 1 0 2\n" comes out.
    QCOMPARE(m_page->getSco(), QStringLiteral("\ni 1 0 2\n"));
}

void tst_DocumentPage::setOrcFramesWithLineFeeds()
{
    load(QStringLiteral("/tmp/s.csd"), sectionsText);
    // The text is given without line feeds at its ends, so both of those next to the tags must
    // come from the page.
    m_page->setOrc(QStringLiteral("instr 2\nendin"));
    QVERIFY(
        mainText().contains(QStringLiteral("<CsInstruments>\ninstr 2\nendin\n</CsInstruments>")));
}

void tst_DocumentPage::optionsWithoutEndTag()
{
    load(QStringLiteral("/tmp/s.csd"),
         QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-odac\n</CsoundSynthesizer>\n"));
    // Without the end tag there is no section to return. The rest of the document must not be
    // taken for options.
    QCOMPARE(m_page->getOptionsText(), QString());
}

void tst_DocumentPage::csLadspaTwiceDoesNotGrow()
{
    load(QStringLiteral("/tmp/plug.csd"), sectionsText);
    // The identifier can differ from one update to the next, so the comparisons replace its digits
    // with N first.
    const QRegularExpression uniqueId(QStringLiteral("\nUniqueID=([0-9]+)\n"));
    const auto masked = [&] {
        QString text = mainText();
        text.replace(uniqueId, QStringLiteral("\nUniqueID=N\n"));
        return text;
    };
    m_page->updateCsLadspaText();
    const QString first = masked();
    // The block goes directly after the opening tag. Its name is the file's name without the
    // folder but with the extension.
    QVERIFY(first.startsWith(QStringLiteral("<CsoundSynthesizer>\n<csLADSPA>\nName=plug.csd\n"
                                            "Maker=Tonelith\nUniqueID=N\nCopyright=none\n"
                                            "</csLADSPA>\n\n<CsOptions>")));
    bool ok = false;
    // The digits have to fit an unsigned int; toUInt reports an overflow through ok.
    uniqueId.match(mainText()).captured(1).toUInt(&ok);
    QVERIFY(ok);
    m_page->updateCsLadspaText();
    const QString second = masked();
    QCOMPARE(second.count(QStringLiteral("<csLADSPA>")), 1);
    // The second update replaces the existing block. The text around it may shrink once, but must
    // not grow; the third update then has to change nothing at all.
    QVERIFY(second.size() <= first.size());
    m_page->updateCsLadspaText();
    QCOMPARE(masked(), second);
}

void tst_DocumentPage::cabbageWithoutWidgets()
{
    load(QStringLiteral("/tmp/cab.csd"), sectionsText);
    const QString before = mainText();
    m_page->updateCabbageText();
    // With an empty panel the conversion leaves the text alone and gives one warning. The prompts
    // were emptied in init, so the count of 1 belongs to this call.
    QCOMPARE(mainText(), before);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.first().kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.first().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.first().text, QStringLiteral("There are no widgets to convert!"));
    QCOMPARE(m_page->getCabbageText(), QString());
}

void tst_DocumentPage::htmlTextUpperCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
    // The result runs from the start tag to the end of the end tag, so "tail" is left out, and the
    // tags keep their upper case.
    QTest::addRow("upper case") << head + "<HTML>\n<body>x</body>\n</HTML>\ntail\n"
                                << "<HTML>\n<body>x</body>\n</HTML>";
    QTest::addRow("no html") << head << "";
    // Without an end tag the result reaches to the end of the document. It ends in a line feed
    // that this row's text does not contain.
    QTest::addRow("no end tag") << head + "<html>\n<p>"
                                << "<html>\n<p>\n";
    QTest::addRow("second start first") << head + "<html><html></html>"
                                        << "<html><html";
    // Both tags are found in any mix of cases, and the text comes back as it was written.
    QTest::addRow("mixed case") << head + "<HtMl><p>x</p></hTmL>"
                                << "<HtMl><p>x</p></hTmL>";
    // Neither a lone "<" nor the similar tag "<htm>" may be taken for the start; the search has to
    // go on to the real one.
    QTest::addRow("other tags and a comparison first")
        << head + "if k1 < 2 then\n<htm>\n<html>x</html>"
        << "<html>x</html>";
    // The document ends before the tag is complete. The search has to stop there without reading
    // past the end, and finds nothing.
    QTest::addRow("a start cut short at the end") << head + "<htm"
                                                  << "";
}

void tst_DocumentPage::htmlTextUpperCase()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    load(QStringLiteral("/tmp/h.orc"), text); // no panel appended for an orchestra
    QCOMPARE(m_page->getHtmlText(), expected);
}

void tst_DocumentPage::macOptionsEscapeNames()
{
    // Each stored line has the form "name: value". The brackets in the second name would form a
    // group if the name were used as a pattern without escaping.
    m_page->setMacOptionLines({"Options: -d", "Size(1): 300"});
    QCOMPARE(m_page->getMacOptions(QStringLiteral("Options")), QStringLiteral("-d"));
    // The name may be given with or without its colon; either way only the value after the colon
    // and space is returned.
    QCOMPARE(m_page->getMacOptions(QStringLiteral("Size(1):")), QStringLiteral("300"));
    // Names holding regular-expression characters match only themselves.
    QTest::ignoreMessage(QtDebugMsg, "Option .* not found!");
    // As a pattern, ".*" would match the first line and return its value. ignoreMessage compares a
    // plain string literally, so the ".*" in the expected message stands for the option's name.
    QCOMPARE(m_page->getMacOptions(QStringLiteral(".*")), QString());
    QTest::ignoreMessage(QtDebugMsg, "DocumentPage::setMacOption: Option not found!");
    m_page->setMacOption(QStringLiteral(".*"), QStringLiteral("x"));
    // Here the name has no colon. Only the value changes, from 300 to 400, and the line keeps its
    // form.
    m_page->setMacOption(QStringLiteral("Size(1)"), QStringLiteral("400"));
    // The attempt with ".*" must have changed no line and added none.
    QCOMPARE(m_page->macOptionLines(), (QStringList{"Options: -d", "Size(1): 400"}));
}

void tst_DocumentPage::applyMacOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QRect>("expected");
    // The same rectangle that the test sets before it applies the options. The two have to agree,
    // or the rows that expect no change lose their meaning.
    const QRect unchanged(5, 6, 70, 80);
    // The line is found behind another option, and its four numbers are taken as x, y, width and
    // height.
    QTest::addRow("bounds") << QStringList{"Other: 1", "WindowBounds: 10 20 300 200"}
                            << QRect(10, 20, 300, 200);
    // A width of 0 makes the whole line invalid: the position is not applied on its own either.
    // Fewer than four numbers have the same effect.
    QTest::addRow("width 0") << QStringList{"WindowBounds: 10 20 0 200"} << unchanged;
    QTest::addRow("too few") << QStringList{"WindowBounds: 10 20 300"} << unchanged;
    QTest::addRow("none") << QStringList{"Other: 1"} << unchanged;
}

void tst_DocumentPage::applyMacOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QRect, expected);
    // Gives the panel a known geometry, so "left alone" can be told apart from "reset to some
    // default".
    m_page->setWidgetLayoutOuterGeometry(QRect(5, 6, 70, 80));
    m_page->applyMacOptions(options);
    QCOMPARE(m_page->getWidgetLayoutOuterGeometry(), expected);
}

// ---------------------------------------------------------------------------------------
// Saving without widgets

void tst_DocumentPage::fullTextWithoutWidgets_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<int>("lineEnding");
    // Crosses the two view modes with the two line endings, since the text to save is put together
    // from different places in each view. Line ending 0 is LF and 1 is CRLF.
    QTest::addRow("single view, LF") << 0 << 0;
    QTest::addRow("single view, CRLF") << 0 << 1;
    QTest::addRow("split view, LF") << (2 | 4 | 8) << 0;
    QTest::addRow("split view, CRLF") << (2 | 4 | 8) << 1;
}

void tst_DocumentPage::fullTextWithoutWidgets()
{
    QFETCH(int, viewMode);
    QFETCH(int, lineEnding);
    // Has text in front of the main element and an application block behind it, which must be
    // kept, and a panel and presets, which must go.
    const QString text = QStringLiteral(
        "before\n<CsoundSynthesizer>\n<CsOptions>\n-d\n</CsOptions>\n"
        "<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
        "<CsFileB filename=\"a.wav\">\nQUJD\n</CsFileB>\n</CsoundSynthesizer>\n"
        "<CsApp>\n    <appName>Beep</appName>\n</CsApp>\n"
        "<bsbPanel>\n <objectName/>\n</bsbPanel>\n"
        "<bsbPresets>\n</bsbPresets>\n");
    load(QStringLiteral("/tmp/w.csd"), text);
    m_page->setLineEnding(lineEnding);
    // Together with the slider set next, this gives the save something to leave out; with an empty
    // panel the checks for missing parts would prove little.
    m_page->useOldFormat(true);
    m_page->setWidgetsText(sliderPanel({"amp"}));
    m_page->setViewMode(viewMode);
    const QString saved = m_page->getFullTextWithoutWidgets();
    // Each part is looked for separately, and the part itself is the failure message, so a failing
    // run names what was lost.
    for (const char *part : {"before", "<CsOptions>", "-d", "instr 1", "i 1 0 1",
                             "<CsFileB filename=\"a.wav\">", "QUJD", "<appName>Beep</appName>"})
        QVERIFY2(saved.contains(QLatin1String(part)), part);
    for (const char *part : {"bsbPanel", "bsbPresets", "bsbObject", "MacGUI"})
        QVERIFY2(!saved.contains(QLatin1String(part)), part);
    const int lineFeeds = int(saved.count(QLatin1Char('\n')));
    // With CRLF every line feed must belong to a pair, so the two counts are equal; with LF there
    // must be no pair at all. A single line with the wrong ending changes one of the counts.
    QCOMPARE(int(saved.count(QStringLiteral("\r\n"))), lineEnding == 1 ? lineFeeds : 0);
    // Saving with widgets still writes the whole document plus the panel.
    QVERIFY(m_page->getFullText().contains(QStringLiteral("bsbObject")));
}

// ---------------------------------------------------------------------------------------
// Page state and wiring

void tst_DocumentPage::showWidgetsByKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    // Panels are shown for an unnamed document and for names ending in ".csd". The last row shows
    // that the comparison respects case.
    QTest::addRow("unnamed") << "" << true;
    QTest::addRow("csd") << "/tmp/a.csd" << true;
    QTest::addRow("orc") << "/tmp/a.orc" << false;
    QTest::addRow("upper-case CSD") << "/tmp/a.CSD" << false;
}

void tst_DocumentPage::showWidgetsByKind()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    m_page->setFileName(name);
    WidgetLayout *second = m_page->addPanel();
    // Both panels are made visible first. In the rows that expect false, showWidgets(true)
    // therefore has to hide them actively, not just leave them hidden.
    m_page->panel(0)->show();
    second->show();
    m_page->showWidgets(true);
    QCOMPARE(m_page->panel(0)->isVisible(), shown);
    QCOMPARE(second->isVisible(), shown);
    m_page->hideWidgets();
    QVERIFY(!m_page->panel(0)->isVisible());
}

void tst_DocumentPage::setModifiedFalseClearsAll()
{
    load(QStringLiteral("/tmp/m.csd"), sectionsText);
    WidgetLayout *second = m_page->addPanel();
    QSignalSpy modified(m_page.data(), &DocumentPage::modified);
    QSignalSpy unmodified(m_page.data(), &DocumentPage::unmodified);
    // true announces the change but sets no flag in the view, while false, further down, clears
    // the view and all panels.
    m_page->setModified(true);
    QCOMPARE(modified.count(), 1);
    QVERIFY(!m_page->getView()->isModified()); // true does not touch the view
    // The view and each panel carry a flag of their own. All are set here, so the clearing below
    // has something to do in every one of them.
    m_page->getView()->setModified(true);
    m_page->panel(0)->setModified(true);
    second->setModified(true);
    QVERIFY(m_page->isModified());
    m_page->setModified(false);
    QCOMPARE(unmodified.count(), 1);
    QVERIFY(!m_page->getView()->isModified());
    QVERIFY(!m_page->panel(0)->isModified());
    QVERIFY(!second->isModified());
    QVERIFY(!m_page->isModified());
}

void tst_DocumentPage::themeKeepsModifiedState_data()
{
    QTest::addColumn<bool>("modifiedBefore");
    QTest::addColumn<QString>("theme");
    QTest::addRow("clean, dark") << false << "dark";
    QTest::addRow("clean, light") << false << "light";
    QTest::addRow("modified, dark") << true << "dark";
    QTest::addRow("modified, classic") << true << "classic";
}

void tst_DocumentPage::modifiedStateFollowsUndo_data()
{
    // "type" a key in the main editor, "undo", "redo" (the editor's own), "save" (marked not
    // modified, as the main window does once the file is written); the state after each.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("modified");
    // clang-format off
    QTest::addRow("type, undo")
        << QStringList{"type", "undo"} << QList<bool>{true, false};
    QTest::addRow("type, undo, redo, undo")
        << QStringList{"type", "undo", "redo", "undo"} << QList<bool>{true, false, true, false};
    // The unmodified point is the saved text, one "k", not the text first loaded. The first undo
    // lands on it, the second goes past it and so modifies the page again, and the redos pass it
    // in the other direction.
    QTest::addRow("save, then undo to the saved text and beyond")
        << QStringList{"type", "save", "type", "undo", "undo", "redo", "redo"}
        << QList<bool>{true, false, true, false, true, false, true};
    // The second save happens at a text reached by undo, which is the same as the first saved one.
    // Another undo leaves it and redo returns to it.
    QTest::addRow("save after an undo")
        << QStringList{"type", "save", "type", "undo", "save", "undo", "redo"}
        << QList<bool>{true, false, true, false, false, true, false};
    // "split" and "single" change the view mode, "remove file" takes the embedded file out in
    // the split view's file pane: an edit no undo takes back, in whichever view it was made.
    QTest::addRow("an embedded file removed, then an undo in the single view")
        << QStringList{"split", "remove file", "single", "type", "undo"}
        << QList<bool>{false, true, true, true, true};
    // Saving in the single view also settles the removal made in the split view: going back to the
    // split view does not bring the modified state back, and an undo of later typing ends
    // unmodified.
    QTest::addRow("an embedded file removed, saved in the single view")
        << QStringList{"split", "remove file", "single", "save", "split", "type", "undo"}
        << QList<bool>{false, true, true, false, false, true, false};
    // clang-format on
}

// The page is modified exactly while its text differs from the one last loaded or saved, and
// it says so as its state changes: modified() and unmodified() find isModified() already set.
void tst_DocumentPage::modifiedStateFollowsUndo()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, modified);
    QString text = sectionsText;
    // Puts an embedded file in front of the closing tag, so the "remove file" step has an entry to
    // take out.
    text.insert(text.indexOf(QLatin1String("</CsoundSynthesizer>")),
                QStringLiteral("<CsFileB filename=\"a.wav\">\nQUFB\n</CsFileB>\n"));
    load(QStringLiteral("/tmp/u.csd"), text);
    QVERIFY(!m_page->isModified());
    // Storing the state at the moment of the signal, and not after the step, shows whether a
    // listener that asks isModified() gets the new answer.
    QList<std::pair<bool, bool>> said; // (signal: modified, isModified() when it came)
    connect(m_page.data(), &DocumentPage::modified, this, [this, &said] {
        said.append({true, m_page->isModified()});
    });
    connect(m_page.data(), &DocumentPage::unmodified, this, [this, &said] {
        said.append({false, m_page->isModified()});
    });
    TextEditor *editor = m_page->getView()->getMainEditor();
    QString savedText = mainText();
    bool before = false;
    for (int i = 0; i < steps.size(); ++i) {
        const QString where = QStringLiteral("after step %1 (%2)").arg(i).arg(steps[i]);
        // Only the signals of the current step are judged.
        said.clear();
        if (steps[i] == QLatin1String("type")) {
            QTest::keyClicks(editor, QStringLiteral("k"));
        } else if (steps[i] == QLatin1String("undo")) {
            editor->undo();
        } else if (steps[i] == QLatin1String("redo")) {
            editor->redo();
        } else if (steps[i] == QLatin1String("split")) {
            m_page->setViewMode(2 | 4 | 8 | 16 | 32 | 64);
        } else if (steps[i] == QLatin1String("single")) {
            m_page->setViewMode(0);
        } else if (steps[i] == QLatin1String("remove file")) {
            auto *files = m_page->getView()->findChild<FileBEditor *>();
            QVERIFY(files);
            // The button acts on the selected entry, so the first one is chosen before the click.
            // The widgets are found by their object names.
            files->findChild<QListWidget *>(QStringLiteral("fileListWidget"))->setCurrentRow(0);
            QTest::mouseClick(files->findChild<QPushButton *>(QStringLiteral("removeButton")),
                              Qt::LeftButton);
            QVERIFY(!m_page->getFullText().contains(QLatin1String("<CsFileB")));
        } else {
            // This branch is the "save" step. Any step not listed above ends up here, so a
            // misspelt name in a row would count as a save.
            m_page->setModified(false);
            savedText = mainText();
        }
        QVERIFY2(m_page->isModified() == modified[i], qPrintable(where));
        // When the page calls itself unmodified, the editor must hold the text of the last load or
        // save. The reverse is not required, as removing an embedded file also counts as a change.
        if (!modified[i])
            QVERIFY2(mainText() == savedText, qPrintable(where));
        // Each signal has to agree with the state it found, including signals sent on the way to
        // the final state.
        for (const auto &[signal, state] : std::as_const(said))
            QVERIFY2(signal == state, qPrintable(where));
        // A change of state must have been announced, and the last announcement must name the new
        // state. Without a change, extra signals are allowed as long as they are true.
        if (modified[i] != before)
            QVERIFY2(!said.isEmpty() && said.last().first == modified[i], qPrintable(where));
        before = modified[i];
    }
}

void tst_DocumentPage::themeKeepsModifiedState()
{
    QFETCH(bool, modifiedBefore);
    QFETCH(QString, theme);
    load(QStringLiteral("/tmp/t.csd"), sectionsText);
    // The edit goes through the editor's own cursor, so the page learns of it as it would from
    // typing.
    if (modifiedBefore)
        m_page->getView()->getMainEditor()->textCursor().insertText(QStringLiteral("; x\n"));
    QCOMPARE(m_page->isModified(), modifiedBefore);
    // Colouring the text anew changes the document's formats, which must neither set the modified
    // state nor clear it.
    m_page->setHighlightingTheme(theme);
    QCOMPARE(m_page->isModified(), modifiedBefore);
    QCOMPARE(m_page->getHighlightingTheme(), theme);
    const QTextCharFormat format =
        m_page->getView()->getHighlighter()->getFormat(QStringLiteral("default"));
    // The page's own colours have to follow the theme's "default" format, so they are read back as
    // properties and compared with the highlighter.
    QCOMPARE(m_page->property("textColor").value<QColor>(), format.foreground().color());
    QCOMPARE(m_page->property("backgroundColor").value<QColor>(), format.background().color());
}

void tst_DocumentPage::editCommandsFollowFocus()
{
    load(QStringLiteral("/tmp/e.csd"), sectionsText);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Known contents for the clipboard: a cut without focus would change it, and a paste would
    // insert this word into the text.
    clipboard->setText(QStringLiteral("before"));
    const QString text = mainText();

    // Nothing focused: cut and paste do nothing, copy goes to the first panel.
    m_page->cut();
    m_page->paste();
    QCOMPARE(mainText(), text);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    QTest::ignoreMessage(QtDebugMsg, "DocumentPage::copy: false");
    m_page->copy();

    // The main editor focused: the commands act on its text.
    m_window->show();
    // A widget receives the keyboard focus only in an active window, so the commands below would
    // find no focused editor before this.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    TextEditLineNumbers *editor = m_page->getView()->getMainEditor();
    editor->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(m_page->getView()->childHasFocus(), exchangeTimeoutMs);
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    // Selects the first line without its line feed, so exactly the opening tag reaches the
    // clipboard.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QTest::ignoreMessage(QtDebugMsg, "DocumentPage::copy: false");
    m_page->copy();
    QCOMPARE(clipboard->text(), QStringLiteral("<CsoundSynthesizer>"));
    // The cut, undo and redo leave the cursor where the tag was, so the paste at the end puts it
    // back in place and the text equals the original again.
    m_page->cut();
    QVERIFY(!mainText().startsWith(QStringLiteral("<CsoundSynthesizer>")));
    m_page->undo();
    QCOMPARE(mainText(), text);
    m_page->redo();
    QVERIFY(!mainText().startsWith(QStringLiteral("<CsoundSynthesizer>")));
    m_page->paste();
    QCOMPARE(mainText(), text);
}

void tst_DocumentPage::navigationReachesTheView()
{
    // The main window reaches these by name.
    load(QString(), QStringLiteral("a\nb\nc\nd\ne\nf\n"));
    TextEditLineNumbers *editor = m_page->getView()->getMainEditor();
    const auto line = [editor] { return editor->textCursor().blockNumber() + 1; };

    // invokeMethod returns false when the page has no slot of this name with these parameters, so
    // a renamed slot fails here although it still compiles.
    QVERIFY(QMetaObject::invokeMethod(m_page, "jumpToLine", Q_ARG(int, 4)));
    QCOMPARE(line(), 4);
    QVERIFY(QMetaObject::invokeMethod(m_page, "gotoLine", Q_ARG(int, 2)));
    QCOMPARE(line(), 2);
    QVERIFY(QMetaObject::invokeMethod(m_page, "goBackToPreviousPosition"));
    QCOMPARE(line(), 4);

    // Without the focus in an editor the next row is not taken.
    QVERIFY(QMetaObject::invokeMethod(m_page, "gotoNextRow"));
    QCOMPARE(line(), 4);
    // The view lives in the main window: it can take the focus once that window is shown
    // and active.
    DocumentView *view = m_page->getView();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    view->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(view->childHasFocus(), exchangeTimeoutMs);
    QVERIFY(QMetaObject::invokeMethod(m_page, "gotoNextRow"));
    QCOMPARE(line(), 5);

    // The call returns with the dialog open, and it is then found by name below the view. A dialog
    // that waited for an answer would block the test here.
    QVERIFY(QMetaObject::invokeMethod(m_page, "gotoLineDialog"));
    QVERIFY(view->findChild<QDialog *>("gotoLineDialog"));
}

void tst_DocumentPage::editorCommandsByName()
{
    // The main window's menu actions reach these by name.
    load(QStringLiteral("/tmp/c.csd"), QStringLiteral("outvalue \"f\", kf\nsecond\n"));
    // The conversion also swaps the arguments, since chnset takes the value first and the channel
    // name second. getToIn has to restore the original line exactly.
    QVERIFY(QMetaObject::invokeMethod(m_page, "inToGet"));
    QCOMPARE(mainText(), QStringLiteral("chnset kf, \"f\"\nsecond\n"));
    QVERIFY(QMetaObject::invokeMethod(m_page, "getToIn"));
    QCOMPARE(mainText(), QStringLiteral("outvalue \"f\", kf\nsecond\n"));
    // Nothing is selected, so this and the following commands act on the line of the cursor, the
    // first one.
    QVERIFY(QMetaObject::invokeMethod(m_page, "comment"));
    QVERIFY(mainText().startsWith(QStringLiteral(";outvalue")));
    QVERIFY(QMetaObject::invokeMethod(m_page, "uncomment"));
    QVERIFY(mainText().startsWith(QStringLiteral("outvalue")));
    QVERIFY(QMetaObject::invokeMethod(m_page, "indent"));
    QVERIFY(mainText().startsWith(QStringLiteral("\toutvalue")));
    QVERIFY(QMetaObject::invokeMethod(m_page, "unindent"));
    QVERIFY(mainText().startsWith(QStringLiteral("outvalue")));
    // The first command empties the line from the cursor on, the second removes the empty line
    // itself, so only "second" is left.
    QVERIFY(QMetaObject::invokeMethod(m_page, "killToEnd"));
    QVERIFY(QMetaObject::invokeMethod(m_page, "killLine"));
    QCOMPARE(mainText(), QStringLiteral("second\n"));
    QVERIFY(m_page->isModified());

    m_page->setViewMode(2);
    QVERIFY(QMetaObject::invokeMethod(m_page, "showScore", Q_ARG(bool, true)));
    // isHidden() is used because the window is not shown in this test: isVisible() would be false
    // for any child of it, whether the score was switched on or not.
    QVERIFY(!m_page->getView()->findChild<QWidget *>(QStringLiteral("scoreEditor"))->isHidden());
}

void tst_DocumentPage::panelDeclaresChannels()
{
    load(QStringLiteral("/tmp/d.csd"), sectionsText);
    // Sends the signal a panel would send itself. The page must answer by writing the declaration
    // into the orchestra under its ";;channels" heading.
    emit m_page->panel(0)->addChn_kSignal(QStringLiteral("amp"));
    QVERIFY2(mainText().contains(QStringLiteral(";;channels\nchn_k \"amp\",3\n")),
             qPrintable(mainText()));
}

void tst_DocumentPage::panelButtonsReachMainWindow()
{
    WidgetLayout *panel = m_page->panel(0);
    panel->loadXmlWidgets(fixtureText("panel_buttons.xml"));
    VornButton *button = nullptr;
    // Keeps the last button found; which one does not matter, since all of them are connected in
    // the same way.
    for (VornWidget *widget : panel->getWidgets()) {
        if (auto *found = qobject_cast<VornButton *>(widget))
            button = found;
    }
    QVERIFY(button);
    // The signals are sent directly and not by a click, so each run control is tried whatever the
    // button's own settings are. Four counts of exactly 1 show that no control is connected to the
    // wrong slot or twice.
    emit button->play();
    emit button->render();
    emit button->pause();
    emit button->stop();
    QCOMPARE(m_window->plays, 1);
    QCOMPARE(m_window->renders, 1);
    QCOMPARE(m_window->pauses, 1);
    QCOMPARE(m_window->stops, 1);
}

void tst_DocumentPage::missingMainWindowSlotIsReported()
{
    // A parent without the main window's slots: every failed connection is logged.
    QWidget plainParent;
    // Two warnings belong to each failed connection: one from Qt itself and one from the program
    // that names the slot. The test fails if either is missing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such slot"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot connect.*logMessage"));
    auto *page = new DocumentPage(&plainParent, nullptr, m_lists.get(), nullptr);
    // One button of the fixture is enough to show all four run controls.
    QString buttons = fixtureText("panel_buttons.xml");
    // The inner search finds the first object, and the outer one starts a character later and so
    // finds the second. The text is cut there and the panel's end tag put back, which leaves one
    // object.
    const int second = buttons.indexOf(QStringLiteral("<bsbObject"),
                                       buttons.indexOf(QStringLiteral("<bsbObject")) + 1);
    buttons = buttons.left(second) + QStringLiteral("</bsbPanel>\n");
    // Registers both warnings for each of the four controls before the panel is loaded, because
    // the connections are tried while the widgets are made.
    for (const char *slot : {"play", "render", "pause", "stop"}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such slot"));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(
                              QStringLiteral("cannot connect.*%1\\(\\)").arg(QLatin1String(slot))));
    }
    page->getWidgetLayout()->loadXmlWidgets(buttons);
    QCOMPARE(page->getWidgetLayout()->widgetCount(), 1);
    // The page is deleted while its parent still exists; the parent is a local variable and goes
    // when the method returns.
    delete page;
}

void tst_DocumentPage::consoleLogReachesMainWindow()
{
    m_page->getConsole()->appendMessage(QStringLiteral("hello log\n"));
    // One call gives one entry, and the line feed is passed on with the message.
    QCOMPARE(m_window->log, QStringList{"hello log\n"});
}

void tst_DocumentPage::dotText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("clusters");
    // The score below contains an "instr 9" line that belongs in no graph. A .csd document is cut
    // to its orchestra and shows one instrument, while an .orc document is taken as a whole and
    // shows two.
    QTest::addRow("csd: orchestra only") << "/tmp/g.csd" << false << 1;
    QTest::addRow("orc: whole text") << "/tmp/g.orc" << false << 2;
    QTest::addRow("sco: nothing") << "/tmp/g.sco" << true << 0;
}

void tst_DocumentPage::dotText()
{
    QFETCH(QString, name);
    QFETCH(bool, empty);
    QFETCH(int, clusters);
    // Declared before the new page because the page keeps using it; the page has to be gone before
    // this object is.
    OpEntryParser opcodes(QStringLiteral(":/opcodes.xml"));
    // The page from init was built without an opcode catalogue, which the graph needs for the
    // names of inputs and outputs. The new page must be connected to the window again.
    delete m_page;
    m_page = new TestPage(m_window.get(), &opcodes, m_lists.get(), nullptr);
    m_window->follow(m_page);
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n"
                                        "instr 1\naSig oscili 0.2, 440\nout aSig\nendin\n"
                                        "</CsInstruments>\n<CsScore>\ninstr 9\n"
                                        "i 1 0 1\nendin\n</CsScore>\n</CsoundSynthesizer>\n");
    load(name, text);
    const QString dot = m_page->getDotText();
    // Deleted ahead of the checks, because a failing one returns at once and would destroy the
    // catalogue while the page still exists. cleanup then finds a null pointer.
    delete m_page; // before its catalogue
    QCOMPARE(dot.isEmpty(), empty);
    if (empty)
        return;
    QVERIFY(dot.startsWith(QStringLiteral("digraph csd {\n    fontsize=18\n    label=\"") + name));
    QVERIFY(dot.contains(QStringLiteral("|oscili|{<o0> ares} }")));
    // Both nodes are in the first instrument: node 0 is the oscili line and node 1 the out line.
    // The edge leads from the first output to the first input and carries the variable they share.
    QVERIFY(dot.contains(QStringLiteral("Node0_0:o0->Node0_1:i0 [label=\"aSig\" fontsize=8]")));
    // Counts the subgraphs with a number in their name, one for each instrument found.
    QCOMPARE(dot.count(QRegularExpression(QStringLiteral("subgraph cluster_\\d"))), clusters);
}

void tst_DocumentPage::filePath()
{
    m_page->setFileName(QStringLiteral("/home/u/song.csd"));
    QCOMPARE(m_page->getFilePath(), QStringLiteral("/home/u"));
    m_page->setFileName(QStringLiteral("song.csd"));
    // Without a folder in the name there is nothing to cut off, and the name itself comes back
    // instead of an empty string.
    QCOMPARE(m_page->getFilePath(), QStringLiteral("song.csd"));
}

// Creates the application object the widgets need and runs the tests. The .moc file has to be
// included below because classes with Q_OBJECT are defined in this source file and not in a
// header.
QTEST_MAIN(tst_DocumentPage)
#include "tst_documentpage.moc"
