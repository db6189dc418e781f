/*
 * Drives the main window's tools end to end under Qt Test: drawing the code graph with an outside
 * dot program, running the utilities dialog and building an application through the wizard; the
 * last test compares a standalone player's panel with the window's. The tests share one window, so
 * init() puts back its options and empties the recorded prompts and log, while cleanup() ends a
 * running graph job, deletes graph windows and closes the documents. A graph test opens a
 * document, chooses a dot program, starts the graph and then polls the job's stage, its process or
 * the resulting window, because the work goes on in worker threads and a child process. Small
 * shell scripts take the place of dot where a test needs it to hang, start a child or write
 * warnings. A test that closes the window must destroy it and make another before it returns.
 */
#include "rendertestwav.h"
#include "windowfixture.h"

#include "app/mainactions.h"
#include "app/outsideprograms.h"
#include "app/tonelith.h"
#include "document/documentpage.h"
#include "engine/csoundcompat.h"
#include "engine/options.h"
#include "panel/widgetlayout.h"
#include "tests/testing.h"
#include "tools/appproperties.h"
#include "tools/appwizard.h"
#include "tools/codegraphjob.h"
#include "tools/graphicwindow.h"
#include "tools/utilitiesdialog.h"
#include "tools/vornapp/panelplayer.h"
#include "widgets/vornwidget.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

/// The graph files any run left in the temporary folder.
QStringList leftGraphFiles()
{
    // The temporary folder is shared with other programs and earlier runs, so the tests compare
    // this list before and after a graph instead of expecting it to be empty.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("Tonelith-Graph*")}, QDir::Files);
}

// A closed graph window stays in this list until it is deleted, so tests that count windows after
// a close first wait for the deletion.
QList<GraphicWindow *> graphWindows(Tonelith *window)
{
    return window->findChildren<GraphicWindow *>();
}

/// True while the process exists and has not been reaped.
bool isProcessAlive(qint64 pid)
{
    // Signal 0 sends nothing and only asks whether the process can be signalled. The test for pid
    // > 0 matters: kill() takes 0 as the caller's own process group, so a job without a process
    // would seem alive.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

/// True while the process runs: not ended, or ended and not yet reaped by its parent. A process
/// whose parent was killed may wait, ended, for a reaper that never comes.
bool isRunning(qint64 pid)
{
    // kill() also succeeds for a process that has ended but was not reaped, so a success here
    // still needs the look at the state below.
    if (!isProcessAlive(pid))
        return false;
    // On Linux this file holds the one-letter state of the process, where Z marks one that has
    // ended and waits for its parent.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true; // no /proc: kill() answered
    // "pid (name) state ...": the state follows the last parenthesis.
    const QByteArray line = stat.readAll();
    // The name may contain parentheses itself, so the search runs from the end. In "42 (a) b) S 1"
    // the last parenthesis is at index 8 and the state S at index 10, hence close + 2. If the
    // process vanished after kill() answered, the line can be empty and close is -1: the answer is
    // then true, and the next poll gets false from kill().
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

/// The stage of the code graph being drawn; Ended when none is.
CodeGraphJob::Stage graphStage(Tonelith *window)
{
    // The job pointer is null once a job is over or cancelled. Mapping null to Ended lets a
    // polling test ask again and again without dereferencing a job that has gone.
    return window->outsidePrograms()->codeGraphJob()
               ? window->outsidePrograms()->codeGraphJob()->stage()
               : CodeGraphJob::Stage::Ended;
}

/// An orchestra of `count` small instruments.
QByteArray generatedOrchestra(int count)
{
    // The header is written once, and a count of 0 would give a valid document without
    // instruments. The score holds only its end statement, as the tests draw this orchestra and do
    // not play it.
    QByteArray text = "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\nksmps = 32\n"
                      "nchnls = 2\n0dbfs = 1\n";
    // Instruments are numbered from 1. For i = 1 the text is "instr 1" with an oscillator at 101,
    // for i = 2 "instr 2" at 102, so no two instruments have the same text. Each has three
    // statements, which makes the work of the graph grow evenly with the count.
    for (int i = 1; i <= count; ++i) {
        text += "instr " + QByteArray::number(i) + "\nkenv linseg 0, 0.1, 1\n"
                + "aSig oscili kenv * 0.1, " + QByteArray::number(100 + i)
                + "\nouts aSig, aSig\nendin\n";
    }
    return text + "</CsInstruments>\n<CsScore>\ne\n</CsScore>\n</CsoundSynthesizer>\n";
}

} // namespace

/// The main window's tool commands: code graph, utilities dialog, Create App.
class tst_TonelithTools : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() and cleanupTestCase() once, but init() and cleanup() around
    // each test function and each data row. A function whose name ends in _data supplies the rows
    // of the test of the same name, so both names must change together.
    void initTestCase();
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init();
    void cleanup();

    void codeGraph();
    void codeGraphRefusedDot_data();
    void codeGraphRefusedDot();
    void codeGraphDotInOddFolder();
    void codeGraphEmpty();
    void codeGraphLargeOrchestra();
    void codeGraphPictureSize_data();
    void codeGraphPictureSize();
    void codeGraphCancelWhileWriting();
    void codeGraphTimeLimit_data();
    void codeGraphTimeLimit();
    void codeGraphVersionQueryIsQuiet();
    void codeGraphReplaced();
    void codeGraphWindowClosed();
    void codeGraphWrapperEndsWithItsChild_data();
    void codeGraphWrapperEndsWithItsChild();
    void codeGraphDebugLines();
    void codeGraphTextStops_data();
    void codeGraphTextStops();
    void codeGraphQuitStopsTheText();
    void utilitiesLifecycle();
    void utilitiesRunPvanal();
    void createAppRefused();
    void createAppUnsavedExample();
    void createAppBuildsAndStores();
    void createAppCancel();
    void createAppFromAnUnreadableSection();
    void createAppFromToolsMenu();
    void playerReadsTheWindowsPanel_data();
    void playerReadsTheWindowsPanel();

private:
    // Copies a fixture into the test folder under the given name and opens it, so a test may save
    // the document without changing the fixture. Returns the page now current, or nullptr when the
    // copy could not be written or opened.
    DocumentPage *openCopy(const QString &fixture, const QString &name);
    /// An executable shell script `dot` in the test folder, with `body` after its first line.
    QString writeFakeDot(const QByteArray &body);
    /// Accepts (or rejects) the next modal wizard once it shows, after `fill` has run on it.
    void answerWizard(bool accept, std::function<void(AppWizard *)> fill = {});

    // Makes and destroys the window, and holds the test folder, the prompts the window raised, the
    // answers they are to get and the log.
    WindowFixture m_fixture;
    // Made and destroyed through m_fixture. After destroyWindow() this pointer must be assigned
    // again before the test returns, because cleanup() uses it without a check.
    Tonelith *m_window = nullptr;
    // Only compared with null, as a sign that a wizard was shown; it must not be dereferenced
    // after the wizard is answered. init() does not reset it, so a test that relies on it should
    // clear it first.
    AppWizard *m_seenWizard = nullptr;
    // The wizard's fields as they stood when it appeared, before a test entered anything: the
    // defaults or the stored settings it offers.
    QHash<QString, QVariant> m_seenFields;
};

void tst_TonelithTools::initTestCase()
{
    m_fixture.setUp();
    m_window = m_fixture.makeWindow();
    m_window->options()->dot = QStringLiteral("/usr/bin/dot");
}

void tst_TonelithTools::init()
{
    // Tests compare the exact number of prompts and search the log for messages, so leftovers of
    // the test before would count as their own. Unused answers must not reach the next test's
    // prompts either.
    m_fixture.prompts.clear();
    m_fixture.answers.clear();
    m_fixture.clearLog();
    m_window->options()->dot = QStringLiteral("/usr/bin/dot");
    // The window outlives each test, so a limit of 700 or 1500 ms set by a time limit test would
    // otherwise cut short the graphs of later tests.
    m_window->outsidePrograms()->setCodeGraphTimeLimitMs(60000);
    m_window->options()->sdkDir.clear();
    m_seenFields.clear();
}

void tst_TonelithTools::cleanup()
{
    // cleanup() also runs after a failed check, when a script may still be sleeping for minutes.
    // Cancelling comes before the windows are deleted, so that the job cannot open another one
    // afterwards.
    m_window->outsidePrograms()->cancelCodeGraph();
    // The list is a copy, so deleting the windows, which takes them out of their parent's
    // children, does not disturb the loop.
    qDeleteAll(graphWindows(m_window));
    // The action is a toggle: triggering it while checked closes the dialog, and triggering it
    // unchecked would open one.
    if (m_window->mainActions()->utilitiesAct->isChecked())
        m_window->mainActions()->utilitiesAct->trigger();
    while (!m_window->documents().isEmpty()) {
        // Without the modified mark the page has no changes to ask about when its tab closes.
        m_window->documents().last()->setModified(false);
        // A tab that refuses to close would stay the last document, and without the break this
        // loop would go on forever.
        if (!m_window->closeTab(true, -1))
            break;
    }
}

DocumentPage *tst_TonelithTools::openCopy(const QString &fixture, const QString &name)
{
    // The parameter hides the function of the same name, so the leading :: is needed to call it.
    const QByteArray text = readFile(::fixture(fixture));
    const QString path = m_fixture.writeFile(name, text);
    if (path.isEmpty() || !m_window->makeNewPage(path, QString::fromUtf8(text)))
        return nullptr;
    // value() gives nullptr for an index outside the list, where the index operator would assert.
    return m_window->documents().value(m_window->currentIndex());
}

QString tst_TonelithTools::writeFakeDot(const QByteArray &body)
{
    // The file name is fixed, so a second call replaces the script of the first: only one body can
    // be in use at a time. Each test using it must therefore write its own.
    const QString path = m_fixture.writeFile(QStringLiteral("fake-dot"), "#!/bin/sh\n" + body);
    // Without the owner's execute permission the script could not be started as a program. A
    // failure gives an empty string, which callers check, because an empty dot setting leads to
    // the "not found" warning instead of the run they want.
    if (path.isEmpty()
        || !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ExeOwner))
        return QString();
    return path;
}

// Must be called before the wizard is opened: createApp() does not return until the wizard is
// answered, so the answer has to be waiting already and run from the wizard's own event loop.
void tst_TonelithTools::answerWizard(bool accept, std::function<void(AppWizard *)> fill)
{
    // The zero timer fires as soon as an event loop runs. While no visible wizard exists, the
    // function queues itself again, so it polls until one appears, once for each turn of the loop.
    // The test object as context drops the timer if that object is destroyed.
    QTimer::singleShot(0, this, [this, accept, fill] {
        auto *wizard = m_window->findChild<AppWizard *>();
        if (!wizard || !wizard->isVisible()) {
            answerWizard(accept, fill);
            return;
        }
        m_seenWizard = wizard;
        // Read before fill runs, so m_seenFields holds what the wizard offered and not what the
        // test is about to enter.
        for (const char *name :
             {"appName", "targetDir", "customPaths", "libDir", "opcodeDir", "author", "useSdk"})
            m_seenFields.insert(QString::fromLatin1(name), wizard->field(name));
        if (fill)
            fill(wizard);
        // Either call ends the modal wizard, and with it the createApp() the test is waiting in.
        accept ? wizard->accept() : wizard->reject();
    });
}

void tst_TonelithTools::codeGraph()
{
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    const QStringList before = leftGraphFiles();
    // Goes through the menu action, so the connection from the action to the graph is tested too;
    // most other graph tests call createCodeGraph() directly.
    m_window->mainActions()->createCodeGraphAct->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(graphWindows(m_window).size(), 1, waitLimitMs);
    GraphicWindow *first = graphWindows(m_window).first();
    QCOMPARE(first->windowTitle(), QStringLiteral("Code Graphic Viewer"));
    // The viewer is a child of the main window, as findChildren() found it, yet must be a window
    // of its own.
    QVERIFY(first->isWindow());
    const QImage image = first->grab().toImage();
    // Something besides the background: the graph's nodes and edges.
    QSet<QRgb> colours;
    // Looks at every second pixel in both directions, a quarter of them: a 200 x 100 picture takes
    // 5,000 reads. An empty view of one colour gives a set of size 1 and fails the check below.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 2);
    // The viewer has its picture by now, so the job's temporary files must already be gone while
    // the window is still open.
    QCOMPARE(leftGraphFiles(), before);
    QVERIFY(m_fixture.prompts.isEmpty());

    // A second request opens another viewer beside the first and does not reuse it, so the count
    // goes to 2.
    m_window->mainActions()->createCodeGraphAct->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(graphWindows(m_window).size(), 2, waitLimitMs);
    QCOMPARE(leftGraphFiles(), before);
    // Cleared so that the message waited for below can only come from this close.
    m_fixture.clearLog();
    // The window is deleted some time after close() returns. The QPointer turns null at that
    // moment, while the plain pointer must not be used any more.
    QPointer<GraphicWindow> closing = first;
    QVERIFY(first->close());
    QTRY_VERIFY_WITH_TIMEOUT(!closing, waitLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.logContains(QStringLiteral("Tonelith::closeGraph()")),
                             waitLimitMs);
    QCOMPARE(graphWindows(m_window).size(), 1);
    QVERIFY(graphWindows(m_window).first()->isVisible());
}

void tst_TonelithTools::codeGraphRefusedDot_data()
{
    QTest::addColumn<QString>("dot");
    QTest::addRow("missing file") << QStringLiteral("/nonexistent/dot");
    // The %1 becomes the test folder. If the setting were handed to a shell, the part after the
    // semicolon would create a file x there; the last check of the test shows that the setting is
    // taken as one file name.
    QTest::addRow("command in the setting") << QStringLiteral("/usr/bin/dot;touch %1/x");
    QTest::addRow("empty") << QString();
}

void tst_TonelithTools::codeGraphRefusedDot()
{
    QFETCH(QString, dot);
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    const QStringList before = leftGraphFiles();
    // Only the row with a %1 goes through arg(), which prints a warning for a text without a place
    // marker.
    m_window->options()->dot =
        dot.contains(QStringLiteral("%1")) ? dot.arg(m_fixture.files.path()) : dot;
    m_window->createCodeGraph();
    // The refusal may come after createCodeGraph() returns, so the prompts are counted only once
    // the job has gone.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->outsidePrograms()->codeGraphJob(), waitLimitMs);
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Warning);
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("Dot executable not found.\nPlease install graphviz from\n"
                            "https://graphviz.org/download/"));
    QVERIFY(graphWindows(m_window).isEmpty());
    QCOMPARE(leftGraphFiles(), before);
    QVERIFY(!QFileInfo::exists(m_fixture.files.filePath(QStringLiteral("x"))));
}

void tst_TonelithTools::codeGraphDotInOddFolder()
{
    // A wrapper around dot in a folder whose name has a blank and non-Latin letters.
    const QString folder = m_fixture.files.filePath(QStringLiteral("gráf фолдер"));
    QVERIFY(QDir().mkpath(folder));
    const QString wrapper = folder + QStringLiteral("/dot");
    QFile file(wrapper);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // exec lets dot take over the shell's process, so the process the job started is the one that
    // draws. The quoted "$@" passes each argument on whole, even when a path contains blanks.
    file.write("#!/bin/sh\nexec /usr/bin/dot \"$@\"\n");
    // Closing writes out the buffered text, so the script is complete before anything starts it.
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                | QFileDevice::ExeOwner));
    // The document has a non-Latin name too, so both the program's path and the document's name
    // are tried in one run.
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("граф.csd")));
    m_window->options()->dot = wrapper;
    m_window->createCodeGraph();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->outsidePrograms()->codeGraphJob(), waitLimitMs);
    QVERIFY(m_fixture.prompts.isEmpty());
    QCOMPARE(graphWindows(m_window).size(), 1);
    QVERIFY(!m_fixture.logContains(QStringLiteral("Error running dot")));
}

void tst_TonelithTools::codeGraphEmpty()
{
    // A bare score has no orchestra to draw. The job then ends with a line in the log, and neither
    // a prompt nor a window appears.
    const QString path = m_fixture.writeFile(QStringLiteral("s.sco"), "i 1 0 1\n");
    QVERIFY(m_window->makeNewPage(path, QStringLiteral("i 1 0 1\n")));
    m_window->createCodeGraph();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->outsidePrograms()->codeGraphJob(), waitLimitMs);
    QVERIFY(m_fixture.logContains(QStringLiteral("Empty dot text.")));
    QVERIFY(m_fixture.prompts.isEmpty());
    QVERIFY(graphWindows(m_window).isEmpty());
}

void tst_TonelithTools::codeGraphLargeOrchestra()
{
    // The size matters: dot must still be drawing after the ten timers below, or the later checks
    // of its process and stage would fail.
    const QByteArray text = generatedOrchestra(5000);
    const QString path = m_fixture.writeFile(QStringLiteral("big.csd"), text);
    QVERIFY(m_window->makeNewPage(path, QString::fromUtf8(text)));
    const QStringList before = leftGraphFiles();
    m_window->mainActions()->createCodeGraphAct->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(graphStage(m_window) == CodeGraphJob::Stage::Drawing, 90000);
    // Noted now because the job is gone right after the cancel, when the test still has to see the
    // process end.
    const qint64 pid = m_window->outsidePrograms()->codeGraphJob()->processId();
    QVERIFY(isProcessAlive(pid));
    auto *cancel = m_window->findChild<QPushButton *>(QStringLiteral("codeGraphCancelButton"));
    QVERIFY(cancel);
    // isVisibleTo() asks whether the button would show if the window did, so the check does not
    // depend on the window being on screen.
    QVERIFY(cancel->isVisibleTo(m_window));

    // While dot runs, the window's event loop keeps answering: ten timers set on it one after
    // the other all fire while dot is still drawing (a window that waited for dot would
    // answer none before dot ended). bench_largedoc --code-graph prints how long the GUI
    // thread works at a stretch meanwhile.
    int answers = 0;
    // Each round has its own loop, left after 10 ms by the timer that counts an answer, so ten
    // rounds take about 100 ms. The second timer leaves the loop without counting, which turns a
    // missing answer into a count below 10 instead of a hang. Both timers have the loop as context
    // and go with it.
    for (int i = 0; i < 10; ++i) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, [&] {
            ++answers;
            loop.quit();
        });
        QTimer::singleShot(waitLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCOMPARE(answers, 10);
    QVERIFY(isProcessAlive(pid)); // still drawing
    QCOMPARE(graphStage(m_window), CodeGraphJob::Stage::Drawing);

    QTest::mouseClick(cancel, Qt::LeftButton);
    // The job is dropped and the button hidden within the click itself, while the end of the
    // process needs a moment and is polled for.
    QVERIFY(!m_window->outsidePrograms()->codeGraphJob());
    QVERIFY(!cancel->isVisibleTo(m_window));
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(pid), waitLimitMs);
    QCOMPARE(leftGraphFiles(), before);
    // The job's work is over and what it posted delivered: no window comes.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::sendPostedEvents();
    QVERIFY(graphWindows(m_window).isEmpty());
    QVERIFY(m_fixture.prompts.isEmpty());
}

void tst_TonelithTools::codeGraphPictureSize_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("shrunk"); // else at 90 % at least
    // Two hundred small instruments in one row are wider than the largest bitmap dot draws;
    // in rows they stay at their size.
    QTest::addRow("200 small instruments") << generatedOrchestra(200) << false;
    // One instrument of 400 statements in a chain is higher than that bitmap: dot shrinks it,
    // and the viewer says so.
    QByteArray chain = "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\na0 = 0\n";
    // Each statement reads the result of the one before: i = 1 gives "a1 oscili a0, 1" and i = 2
    // gives "a2 oscili a1, 2". That is why a0 is set ahead of the loop, and why the graph grows in
    // one direction only, to 400 steps.
    for (int i = 1; i <= 400; ++i)
        chain += "a" + QByteArray::number(i) + " oscili a" + QByteArray::number(i - 1) + ", "
                 + QByteArray::number(i) + "\n";
    QTest::addRow("400 statements in a chain")
        << chain + "endin\n</CsInstruments>\n</CsoundSynthesizer>\n"
        << true;
}

void tst_TonelithTools::codeGraphPictureSize()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, shrunk);
    const QString path = m_fixture.writeFile(QStringLiteral("rows.csd"), text);
    QVERIFY(m_window->makeNewPage(path, QString::fromUtf8(text)));
    m_window->createCodeGraph();
    // Large graphs take dot much longer than the small fixture, hence a limit of two minutes
    // instead of the usual one.
    QTRY_COMPARE_WITH_TIMEOUT(graphWindows(m_window).size(), 1, 120000);
    GraphicWindow *window = graphWindows(m_window).first();
    const QSize picture =
        window->findChild<QLabel *>(QStringLiteral("imageLabel"))->pixmap().size();
    QVERIFY(picture.width() < 32767 && picture.height() < 32767);
    if (shrunk) {
        // The note is printed when a check fails, so the message tells what the viewer said about
        // the size.
        QVERIFY2(window->shownPercent() < 100, qPrintable(window->shrunkNote()));
        QVERIFY2(window->shrunkNote().startsWith(
                     QLatin1String("The graph is too large for a picture at its full size")),
                 qPrintable(window->shrunkNote()));
    } else {
        // At its size, or nearly: the picture of the grid is bounded to 5,760 pixels a side.
        QVERIFY2(window->shownPercent() >= 90, qPrintable(window->shrunkNote()));
        // The note and the percentage must agree: at 100 there is no note, while at 95, which
        // still passes the check above, there must be one.
        QCOMPARE(window->shrunkNote().isEmpty(), window->shownPercent() == 100);
        // Rows: neither side many times the other.
        QVERIFY2(picture.width() < 3 * picture.height() && picture.height() < 3 * picture.width(),
                 qPrintable(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height())));
    }
    QVERIFY(window->close());
}

void tst_TonelithTools::codeGraphCancelWhileWriting()
{
    // Cancelled while the worker makes or writes the text: the worker's files go as well.
    const QByteArray text = generatedOrchestra(5000);
    const QString path = m_fixture.writeFile(QStringLiteral("big.csd"), text);
    QVERIFY(m_window->makeNewPage(path, QString::fromUtf8(text)));
    const QStringList before = leftGraphFiles();
    m_window->mainActions()->createCodeGraphAct->trigger();
    // Polling ends in the GUI thread while the job is in this stage, and the cancel follows
    // without another turn of the event loop, so the stage cannot move on in between.
    QTRY_VERIFY_WITH_TIMEOUT(graphStage(m_window) == CodeGraphJob::Stage::Writing, waitLimitMs);
    m_window->outsidePrograms()->cancelCodeGraph();
    QVERIFY(!m_window->outsidePrograms()->codeGraphJob());
    // cancelCodeGraph() drops the job at once, but the worker thread may still be busy. The files
    // can be compared only when the pool is idle, because until then the worker may not have
    // removed its own.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCOMPARE(leftGraphFiles(), before);
    QCoreApplication::sendPostedEvents(); // what the worker posted: no window comes
    QVERIFY(graphWindows(m_window).isEmpty());
    QVERIFY(m_fixture.prompts.isEmpty());
}

void tst_TonelithTools::codeGraphTimeLimit_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("drawing");
    // clang-format off
    QTest::addRow("version query never ends") << QByteArray("exec sleep 600\n") << false;
    // Answering -V with success gets the job past the version query, so that the hang falls into
    // the drawing stage. Because of exec the sleep runs under the process number the job knows,
    // and no child is left behind when that process is ended.
    QTest::addRow("drawing never ends")
        << QByteArray("case \"$1\" in -V) exit 0;; esac\nexec sleep 600\n") << true;
    // clang-format on
}

void tst_TonelithTools::codeGraphTimeLimit()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, drawing);
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    const QStringList before = leftGraphFiles();
    m_window->options()->dot = writeFakeDot(script);
    QVERIFY(!m_window->options()->dot.isEmpty());
    // Short enough for a quick test, yet long enough for the polling below to catch the job in the
    // stage it hangs in.
    m_window->outsidePrograms()->setCodeGraphTimeLimitMs(700);
    QElapsedTimer clock;
    // Started before the job, so the elapsed time covers at least the whole limit: a reading below
    // 700 ms would mean that the job gave up early.
    clock.start();
    m_window->createCodeGraph();
    const CodeGraphJob::Stage waited =
        drawing ? CodeGraphJob::Stage::Drawing : CodeGraphJob::Stage::Probing;
    // The stage alone is not enough, since the process number is needed next and may still be 0
    // when the stage is first seen.
    QTRY_VERIFY_WITH_TIMEOUT(graphStage(m_window) == waited
                                 && m_window->outsidePrograms()->codeGraphJob()->processId() > 0,
                             waitLimitMs);
    const qint64 pid = m_window->outsidePrograms()->codeGraphJob()->processId();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->outsidePrograms()->codeGraphJob(), waitLimitMs);
    QVERIFY(clock.elapsed() >= 700);
    // isProcessAlive() stays true for an ended process that was not reaped, so this also demands
    // that the program collects the one it stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(pid), waitLimitMs);
    QCOMPARE(leftGraphFiles(), before);
    QCOMPARE(m_fixture.prompts.size(), 1);
    if (!drawing) {
        // A dot that does not answer the version query in time is treated like a missing one: a
        // warning and no window.
        QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Warning);
        QVERIFY(m_fixture.prompts[0].text.startsWith(QStringLiteral("Dot executable not found.")));
        QVERIFY(graphWindows(m_window).isEmpty());
        return;
    }
    // A failed run still opens a window, which cannot load the picture.
    QVERIFY(m_fixture.logContains(QStringLiteral("Tonelith::createCodeGraph() Error running dot")));
    QCOMPARE(graphWindows(m_window).size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Information);
    // The six word characters are the part that makes the temporary file's name unique, so the
    // pattern cannot hold a fixed name.
    QVERIFY(QRegularExpression(QStringLiteral("^Cannot load .*/Tonelith-Graph\\w{6}\\.png\\.$"))
                .match(m_fixture.prompts[0].text)
                .hasMatch());
}

void tst_TonelithTools::codeGraphVersionQueryIsQuiet()
{
    // Standard error of the program (and so of dot, which inherits it) goes to a file.
    QTemporaryFile errors;
    QVERIFY(errors.open());
    // Text still buffered belongs to the old target and must be written before the descriptor is
    // switched.
    fflush(stderr);
    // Keeps a second descriptor for the real standard error, since dup2() below closes the
    // original.
    const int saved = dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    // From here on descriptor 2 points at the file, and child processes started later inherit it.
    QVERIFY(dup2(errors.handle(), STDERR_FILENO) >= 0);
    // A failing QVERIFY returns from the function, so the guard puts standard error back on those
    // paths too.
    auto restore = qScopeGuard([saved] {
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    });
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    // The script writes one line in answer to -V and another while drawing, both to standard
    // error, and then lets the real dot draw. The two texts differ, so the file shows which of
    // them was passed on.
    m_window->options()->dot =
        writeFakeDot("case \"$1\" in -V) echo 'dot - version line' >&2; exit 0;; esac\n"
                     "echo 'Warning: a drawing warning' >&2\nexec /usr/bin/dot \"$@\"\n");
    m_window->createCodeGraph();
    QTRY_COMPARE_WITH_TIMEOUT(graphWindows(m_window).size(), 1, waitLimitMs);
    // Standard error is put back by hand, before the file is read. The guard must be dismissed
    // first, or it would use the saved descriptor again after it was closed.
    restore.dismiss();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The version query's answer is no warning; what dot says about the drawing is.
    QFile written(errors.fileName());
    // Opened anew by name, so reading starts at the beginning and not at the position where the
    // writing ended.
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY2(!text.contains("version line"), text.constData());
    QVERIFY2(text.contains("Warning: a drawing warning"), text.constData());
}

void tst_TonelithTools::codeGraphReplaced()
{
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    const QStringList before = leftGraphFiles();
    // The first request gets stuck in drawing, so it is certainly still running when the second
    // one arrives.
    m_window->options()->dot = writeFakeDot("case \"$1\" in -V) exit 0;; esac\nexec sleep 600\n");
    m_window->createCodeGraph();
    QTRY_VERIFY_WITH_TIMEOUT(graphStage(m_window) == CodeGraphJob::Stage::Drawing, waitLimitMs);
    const qint64 stuck = m_window->outsidePrograms()->codeGraphJob()->processId();
    QVERIFY(isProcessAlive(stuck));

    m_window->options()->dot = QStringLiteral("/usr/bin/dot");
    // No cancel in between: starting a new graph must itself end the old one and its process.
    m_window->createCodeGraph();
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(stuck), waitLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->outsidePrograms()->codeGraphJob(), waitLimitMs);
    // One window for two requests, so the replaced job neither opened a viewer nor raised a
    // prompt.
    QCOMPARE(graphWindows(m_window).size(), 1);
    QCOMPARE(leftGraphFiles(), before);
    QVERIFY(m_fixture.prompts.isEmpty());
    QVERIFY(!m_fixture.logContains(QStringLiteral("Error running dot")));
}

void tst_TonelithTools::codeGraphWindowClosed()
{
    // The program ends without deleting its window: closing it stops dot and removes the files.
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    const QStringList before = leftGraphFiles();
    m_window->options()->dot = writeFakeDot("case \"$1\" in -V) exit 0;; esac\nexec sleep 600\n");
    m_window->createCodeGraph();
    QTRY_VERIFY_WITH_TIMEOUT(graphStage(m_window) == CodeGraphJob::Stage::Drawing, waitLimitMs);
    const qint64 pid = m_window->outsidePrograms()->codeGraphJob()->processId();
    QVERIFY(m_window->close());
    // Compared right after close() returns, without waiting: the files must be gone by then, as a
    // program that is ending may not run its event loop again. The process may take longer and is
    // polled for.
    QCOMPARE(leftGraphFiles(), before);
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(pid), waitLimitMs);
    // The closed window cannot serve the next test, and cleanup() needs a valid one, so both calls
    // belong together.
    m_fixture.destroyWindow();
    m_window = m_fixture.makeWindow();
}

void tst_TonelithTools::codeGraphWrapperEndsWithItsChild_data()
{
    QTest::addColumn<QString>("end");  // "cancel", "time limit", "new request", "window closed"
    QTest::addColumn<bool>("drawing"); // the child starts while drawing, else in the version query
    // clang-format off
    QTest::addRow("cancel while drawing")        << "cancel"        << true;
    QTest::addRow("time limit while drawing")    << "time limit"    << true;
    QTest::addRow("time limit in version query") << "time limit"    << false;
    QTest::addRow("new request while drawing")   << "new request"   << true;
    QTest::addRow("window closed while drawing") << "window closed" << true;
    // clang-format on
}

void tst_TonelithTools::codeGraphWrapperEndsWithItsChild()
{
    // A `dot` that is a wrapper script: it starts the real program as a child of its own and
    // waits for it. Ending the wrapper alone would leave the child running.
    QFETCH(QString, end);
    QFETCH(bool, drawing);
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    const QString pidFile = m_fixture.files.filePath(QStringLiteral("child.pid"));
    // The rows share the test folder, so the file of the row before would give the number of a
    // process that ended long ago.
    QFile::remove(pidFile);
    // The shell starts sleep in the background, writes its process number, which is $!, to the
    // file, and stays in wait. Two processes are then alive, and the job knows only the wrapper.
    const QByteArray child = "sleep 300 &\necho $! > '" + QFile::encodeName(pidFile) + "'\nwait\n";
    // With the -V line the child starts while drawing. Without it the version query itself starts
    // the child and hangs.
    m_window->options()->dot =
        writeFakeDot(drawing ? "case \"$1\" in -V) exit 0;; esac\n" + child : child);
    QVERIFY(!m_window->options()->dot.isEmpty());
    const bool timeLimit = end == QLatin1String("time limit");
    if (timeLimit)
        m_window->outsidePrograms()->setCodeGraphTimeLimitMs(1500);
    m_window->createCodeGraph();
    qint64 pid = 0;
    // A missing or still empty file converts to 0, so polling goes on until the script has written
    // a number. The assignment inside the condition keeps the last value read.
    QTRY_VERIFY_WITH_TIMEOUT((pid = readFile(pidFile).trimmed().toLongLong()) > 0, 60000);
    // 0 means that the wrapper was not looked up, and the wait below then skips it. In the time
    // limit rows the job may be gone already, so asking it for the number could dereference null.
    qint64 wrapper = 0;
    if (!timeLimit) { // else the limit may have ended them already
        QVERIFY(isRunning(pid));
        wrapper = m_window->outsidePrograms()->codeGraphJob()->processId();
        QVERIFY(isRunning(wrapper));
    }

    if (end == QLatin1String("cancel")) {
        m_window->outsidePrograms()->cancelCodeGraph();
    } else if (end == QLatin1String("new request")) {
        m_window->options()->dot = QStringLiteral("/usr/bin/dot");
        m_window->createCodeGraph();
    } else if (end == QLatin1String("window closed")) {
        QVERIFY(m_window->close());
    }
    // Uses isRunning() because the child loses its parent when the wrapper is ended and may stay
    // unreaped, which isProcessAlive() would still report as alive.
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid) && (wrapper == 0 || !isRunning(wrapper)), 60000);
    if (end == QLatin1String("window closed")) {
        m_fixture.destroyWindow();
        m_window = m_fixture.makeWindow();
    } else {
        // After a new request the second graph is still being drawn, and it should end by itself
        // before cleanup() cancels what is left.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->outsidePrograms()->codeGraphJob(), 60000);
    }
}

void tst_TonelithTools::codeGraphDebugLines()
{
    // A log file receives every debug line: one graph of a large orchestra adds a few short
    // lines, not one per statement nor the whole graph text in one.
    const QByteArray text = generatedOrchestra(2000);
    const QString path = m_fixture.writeFile(QStringLiteral("big.csd"), text);
    QVERIFY(m_window->makeNewPage(path, QString::fromUtf8(text)));
    // The exit code 0 answers both the version query and the drawing, so the job runs through all
    // its stages without the time a real drawing of 2,000 instruments takes.
    m_window->options()->dot = writeFakeDot("exit 0\n"); // draws nothing
    QVERIFY(!m_window->options()->dot.isEmpty());
    m_fixture.clearLog();
    m_window->createCodeGraph();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->outsidePrograms()->codeGraphJob(), 120000);
    const QStringList messages = m_fixture.logLines();
    QStringList lines;
    // One message can hold many lines. Splitting it makes a graph text logged in a single call
    // count with all its lines.
    for (const QString &message : messages)
        lines += message.split(QLatin1Char('\n'));
    // The bound of 100 lies far below the 2,000 instruments, so even one line for each instrument
    // would fail.
    QVERIFY2(lines.size() < 100, qPrintable(QString::number(lines.size())));
    // The length is taken in UTF-8 bytes, and a failure prints only the first 200 characters.
    // as_const keeps the loop from detaching the list.
    for (const QString &line : std::as_const(lines))
        QVERIFY2(line.toUtf8().size() < 2048, qPrintable(line.left(200)));
    // The text is said with its size.
    QVERIFY(m_fixture.logContains(QStringLiteral("CodeGraphJob: a graph text of")));
}

void tst_TonelithTools::codeGraphTextStops_data()
{
    QTest::addColumn<QString>("end"); // "cancel", "job deleted", "new request"
    QTest::addRow("cancel") << "cancel";
    QTest::addRow("job deleted") << "job deleted";
    QTest::addRow("new request") << "new request";
}

void tst_TonelithTools::codeGraphTextStops()
{
    // The text of a job no one waits for stops being made, and the next job's text is made
    // only once it has stopped.
    QFETCH(QString, end);
    const QString dot = writeFakeDot("exit 0\n");
    QVERIFY(!dot.isEmpty());
    // Shared by the test in the GUI thread and the text makers in worker threads, hence atomics
    // throughout.
    struct Makers
    {
        std::atomic<int> running{0};
        std::atomic<bool> firstStarted{false};
        std::atomic<bool> firstSawCancel{false};
        std::atomic<bool> secondStarted{false};
        // Starts at -1 so that the 0 expected later can only be a count the second maker really
        // took.
        std::atomic<int> overlapping{-1}; // makers running when the second started
    };
    // Held by the makers as well as the test: a failed check returns early while a worker may
    // still be writing to these values.
    const auto makers = std::make_shared<Makers>();
    const QString graph = QStringLiteral("digraph csd {\n}\n");
    const bool secondRequest = end == QLatin1String("new request");
    // Plays a slow text maker that looks at the cancel flag every 10 ms. The limit of 180 seconds
    // lets the worker thread end even if the flag is never set.
    const auto first = [makers, graph, secondRequest](const std::atomic<bool> &cancelled) {
        ++makers->running;
        makers->firstStarted = true;
        QDeadlineTimer limit(180000);
        while (!cancelled && !limit.hasExpired())
            QThread::msleep(10);
        // Stays false when the loop ended through its limit, so the check below tells a cancel
        // from a timeout.
        makers->firstSawCancel = cancelled.load();
        // Still busy a moment: a second text made meanwhile would be seen here.
        QDeadlineTimer busy(secondRequest ? 3000 : 0);
        while (!makers->secondStarted && !busy.hasExpired())
            QThread::msleep(10);
        --makers->running;
        return graph;
    };
    // The QPointer turns null when one row deletes the job, so the delete at the end of the
    // function then does nothing.
    QPointer<CodeGraphJob> job = new CodeGraphJob(dot, 60000, this);
    job->start(first);
    QTRY_VERIFY_WITH_TIMEOUT(makers->firstStarted, 60000);
    QCOMPARE(job->stage(), CodeGraphJob::Stage::Writing);

    std::unique_ptr<CodeGraphJob> next;
    std::unique_ptr<QSignalSpy> drawn;
    if (end == QLatin1String("cancel")) {
        job->cancel();
    } else if (end == QLatin1String("job deleted")) {
        delete job;
    } else {
        job->cancel();
        next = std::make_unique<CodeGraphJob>(dot, 60000);
        // The spy must be connected before start(), or an early signal could be missed.
        drawn = std::make_unique<QSignalSpy>(next.get(), &CodeGraphJob::drawn);
        next->start([makers, graph](const std::atomic<bool> &) {
            // Counted before secondStarted is set, because that flag releases the first maker from
            // its busy wait. In the other order the first maker could leave before the count and
            // hide an overlap.
            makers->overlapping = makers->running.load();
            makers->secondStarted = true;
            return graph;
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(makers->firstSawCancel, 60000);
    if (next) {
        QTRY_VERIFY_WITH_TIMEOUT(makers->secondStarted, 60000);
        QCOMPARE(makers->overlapping.load(), 0);
        // The second job must still run to its end after waiting for the first, and report that
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(drawn->size(), 1, 60000);
    }
    // Waits for the workers to leave their makers, so that none runs on into the next row.
    QTRY_COMPARE_WITH_TIMEOUT(makers->running.load(), 0, 60000);
    delete job;
}

void tst_TonelithTools::codeGraphQuitStopsTheText()
{
    // Quit while the text of a large orchestra is being made: the text stops being made, so
    // the program, which waits for its workers as it ends, ends at once.
    const QByteArray text = generatedOrchestra(8000);
    const QString path = m_fixture.writeFile(QStringLiteral("big.csd"), text);
    QVERIFY(m_window->makeNewPage(path, QString::fromUtf8(text)));
    m_window->options()->dot = writeFakeDot("exit 0\n");
    QVERIFY(!m_window->options()->dot.isEmpty());
    m_fixture.clearLog();
    m_window->createCodeGraph();
    // Closing has to happen while the text is being made, which is why the orchestra is so large.
    QTRY_VERIFY_WITH_TIMEOUT(graphStage(m_window) == CodeGraphJob::Stage::Writing, 60000);
    QVERIFY(m_window->close());
    QTRY_VERIFY_WITH_TIMEOUT(
        m_fixture.logContains(QStringLiteral("the graph text was dropped: the job was cancelled")),
        60000);
    // The generator stopped where it was (or never began): it did not read on to the end.
    QVERIFY(
        m_fixture.logContains(QStringLiteral("DotGenerator::getDotText: stopped"))
        || !m_fixture.logContains(QStringLiteral("DotGenerator::getDotText: 8000 instruments")));
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    // That line announces a finished text. A dropped text must not reach it.
    QVERIFY(!m_fixture.logContains(QStringLiteral("CodeGraphJob: a graph text of")));
    m_fixture.destroyWindow();
    m_window = m_fixture.makeWindow();
}

void tst_TonelithTools::utilitiesLifecycle()
{
    QAction *action = m_window->mainActions()->utilitiesAct;
    // Counts how often the action was triggered, to tell a change of the check mark from another
    // run of the slot.
    QSignalSpy triggered(action, &QAction::triggered);
    action->trigger();
    QPointer<QWidget> first = m_window->outsidePrograms()->utilitiesDialog();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    first->findChild<QLineEdit *>(QStringLiteral("pvInputLineEdit"))
        ->setText(QStringLiteral("/tmp/in put.wav"));
    // Closed as a user would close the dialog, not through the action. The check mark must follow,
    // as the next trigger would otherwise try to close a dialog that is gone.
    first->close();
    QVERIFY(!action->isChecked());
    QCOMPARE(triggered.count(), 1); // unchecked without running the slot again
    QTRY_VERIFY_WITH_TIMEOUT(!first, waitLimitMs);

    action->trigger();
    QPointer<QWidget> second = m_window->outsidePrograms()->utilitiesDialog();
    QVERIFY(second);
    // The first dialog was deleted, so this is a new one, and the path, blank included, must have
    // been kept outside it.
    QCOMPARE(second->findChild<QLineEdit *>(QStringLiteral("pvInputLineEdit"))->text(),
             QStringLiteral("/tmp/in put.wav"));
    action->trigger();
    QVERIFY(!action->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!second, waitLimitMs);
    QVERIFY(!m_window->outsidePrograms()->utilitiesDialog());
}

void tst_TonelithTools::utilitiesRunPvanal()
{
    const QString tone = m_fixture.files.filePath(QStringLiteral("tone.wav"));
    QVERIFY(renderTestWav(tone, "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\n"
                                "ksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\n"
                                "out oscili(0.4, 220)\nendin\n</CsInstruments>\n"
                                "<CsScore>\ni 1 0 0.5\n</CsScore>\n"
                                "</CsoundSynthesizer>\n"));
    // Half a second at 44,100 frames is 22,050 frames. With samples of 16 bits that makes 44,100
    // bytes, and the file's header brings the size above it.
    QVERIFY(QFileInfo(tone).size() > 44100);

    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("u.csd")));
    m_window->options()->useAPI = true;
    m_window->mainActions()->utilitiesAct->trigger();
    QWidget *dialog = m_window->outsidePrograms()->utilitiesDialog();
    QVERIFY(dialog);
    const QString output = m_fixture.files.filePath(QStringLiteral("tone.pvx"));
    dialog->findChild<QLineEdit *>(QStringLiteral("pvInputLineEdit"))->setText(tone);
    dialog->findChild<QLineEdit *>(QStringLiteral("pvOutputLineEdit"))->setText(output);
    dialog->findChild<QPushButton *>(QStringLiteral("pvRunPushButton"))->click();
    // The click only starts the analysis. size() is 0 for a file that does not exist yet, so the
    // poll covers both a missing and an empty output.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 0, waitLimitMs);
}

void tst_TonelithTools::createAppRefused()
{
    // The content is a valid csd document and only the ending is in capitals, yet it is refused
    // like any other kind of file.
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("x.CSD")));
    m_window->mainActions()->createAppAct->trigger();
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Critical);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("You can only create an app with a csd file."));
}

void tst_TonelithTools::createAppUnsavedExample()
{
    const QByteArray text = readFile(fixture(QStringLiteral("graph.csd")));
    // A path starting with ":/" lies in the program's resources, which cannot be written, so the
    // document has no file of its own that an app could be made from.
    QVERIFY(m_window->makeNewPage(QStringLiteral(":/examples/drone.csd"), QString::fromUtf8(text)));
    // Even without changes the window must ask for a save, so the question cannot depend on the
    // modified mark.
    m_window->documents().value(m_window->currentIndex())->setModified(false);
    // Answers the first prompt. Refusing to save leads to the second one, and the wizard is not
    // opened.
    m_fixture.answers << int(QMessageBox::No);
    m_window->createApp();
    QCOMPARE(m_fixture.prompts.size(), 2);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts[0].text, QStringLiteral("Do you want to save before creating app?"));
    QCOMPARE(m_fixture.prompts[1].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts[1].text,
             QStringLiteral("You must save the csd before creating the App!"));
    QVERIFY(!m_window->findChild<AppWizard *>());
}

void tst_TonelithTools::createAppBuildsAndStores()
{
    QVERIFY(QDir(m_fixture.files.path()).mkpath(QStringLiteral("music")));
    DocumentPage *page = openCopy(QStringLiteral("graph.csd"), QStringLiteral("music/drone.csd"));
    QVERIFY(page);
    const QString music = m_fixture.files.filePath(QStringLiteral("music"));
    const QString target = m_fixture.files.filePath(QStringLiteral("apps"));
    QVERIFY(QDir().mkpath(target));
    // The kit of the build tree, used for "All Platforms".
    m_window->options()->sdkDir.clear();
    // cleanPath() resolves the two steps up in the text of the path: "/k/a/b/../.." becomes "/k".
    const QString kit = QDir::cleanPath(QStringLiteral(TONELITH_VORNAPP_LIB "/../.."));

    // The first run is cancelled and only shows the defaults: the name comes from the document's
    // file, the target from its folder.
    answerWizard(false);
    m_window->createApp();
    QCOMPARE(m_seenFields.value("appName").toString(), QStringLiteral("drone"));
    QCOMPARE(m_seenFields.value("targetDir").toString(), music);
    QCOMPARE(m_seenFields.value("customPaths").toBool(), true);
    QCOMPARE(m_seenFields.value("libDir").toString(), QStringLiteral(TONELITH_CSOUND_LIBRARY_DIR));
    QCOMPARE(m_seenFields.value("opcodeDir").toString(),
             QStringLiteral(TONELITH_CSOUND_LIBRARY_DIR "/csound/plugins64-6.0"));
    // Read after the cancelled run and compared with the file again once the wizard has been
    // accepted.
    const QByteArray untouched = readFile(music + QStringLiteral("/drone.csd"));
    QVERIFY(!page->isModified());
    QVERIFY(!page->getAppProperties().used);

    m_window->options()->sdkDir = kit;
    // The stored date is written in English whatever the user's language.
    const QLocale userLocale;
    // The default locale holds for the whole process, so it is put back right after the run,
    // before any check can return from the function.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    answerWizard(true, [target](AppWizard *wizard) {
        wizard->setField("targetDir", target);
        wizard->setField("author", QStringLiteral("Ann"));
        wizard->setField("useSdk", 1);
    });
    m_window->createApp();
    QLocale::setDefault(userLocale);
    const AppProperties stored = page->getAppProperties();
    QVERIFY(stored.used);
    QCOMPARE(stored.appName, QStringLiteral("drone"));
    QCOMPARE(stored.targetDir, target);
    QCOMPARE(stored.author, QStringLiteral("Ann"));
    QVERIFY(stored.useSdk);
    // Matches a date like "March 5 2024": an English month with a capital, then day and year
    // without dots or commas.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][a-z]+ \\d{1,2} \\d{4}$"))
                .match(stored.date)
                .hasMatch());
    const QByteArray saved = readFile(music + QStringLiteral("/drone.csd"));
    QVERIFY(saved != untouched);
    QVERIFY(saved.contains("<CsApp"));
    QVERIFY(saved.contains("Ann"));
    // The app's copy must equal the saved document byte for byte, settings included, so the
    // document has to be saved before it is copied.
    QCOMPARE(readFile(target + QStringLiteral("/drone/linux/data/vornapp.csd")), saved);

    // A second run shows what was entered.
    answerWizard(false);
    m_window->createApp();
    QCOMPARE(m_seenFields.value("targetDir").toString(), target);
    QCOMPARE(m_seenFields.value("author").toString(), QStringLiteral("Ann"));
    QCOMPARE(m_seenFields.value("useSdk").toInt(), 1);
    QCOMPARE(readFile(music + QStringLiteral("/drone.csd")), saved);
}

void tst_TonelithTools::createAppCancel()
{
    // The doubled ending must leave the app name "a", not "a.csd".
    DocumentPage *page = openCopy(QStringLiteral("graph.csd"), QStringLiteral("a.csd.csd"));
    QVERIFY(page);
    const QByteArray before = readFile(page->getFileName());
    answerWizard(false);
    m_window->createApp();
    QCOMPARE(m_seenFields.value("appName").toString(), QStringLiteral("a"));
    QVERIFY(!page->isModified());
    QCOMPARE(readFile(page->getFileName()), before);
}

// A document whose CsApp sections are not well-formed XML (an "&" typed by hand) keeps them as
// they stand: the wizard starts from its defaults and says so, a cancelled wizard writes
// nothing, and the settings made in it are saved after the sections, which stay.
void tst_TonelithTools::createAppFromAnUnreadableSection()
{
    DocumentPage *page =
        openCopy(QStringLiteral("csd/csapp-not-well-formed.csd"), QStringLiteral("duo.csd"));
    QVERIFY(page);
    QVERIFY(!page->getAppProperties().used);
    const QByteArray before = readFile(page->getFileName());
    bool noteShown = false;
    // Sets noteShown afresh in each run, so a later false is a new result. isHidden() is used
    // because a label on a wizard page that is not in front is not visible, though nobody has
    // hidden it.
    const auto seeNote = [&noteShown](AppWizard *wizard) {
        const auto *label =
            wizard->findChild<QLabel *>(QStringLiteral("unreadableSectionNoteLabel"));
        noteShown = label && !label->isHidden() && label->text().contains(QLatin1String("<CsApp>"));
    };
    answerWizard(false, seeNote);
    m_window->createApp();
    QVERIFY(m_seenWizard);
    QVERIFY(noteShown);
    QCOMPARE(m_seenFields.value("appName").toString(), QStringLiteral("duo"));
    QCOMPARE(m_seenFields.value("author").toString(), QString());
    QVERIFY(!page->isModified());
    QCOMPARE(readFile(page->getFileName()), before);

    // The build itself stops at once: its folder does not exist.
    const QString missing = m_fixture.files.filePath(QStringLiteral("no-such-folder"));
    answerWizard(true, [&seeNote, missing](AppWizard *wizard) {
        seeNote(wizard);
        wizard->setField("targetDir", missing);
        wizard->setField("author", QStringLiteral("Ann"));
    });
    m_window->createApp();
    const QByteArray saved = readFile(page->getFileName());
    // The old text, broken sections included, must remain as the unchanged beginning of the file,
    // with the new section after it.
    QVERIFY2(saved.startsWith(before), saved.constData());
    QCOMPARE(saved.count("<CsApp>"), 4);
    // Looks only at what was added, so an author in the old sections could not satisfy the check.
    QVERIFY(saved.mid(before.size()).contains("<author>Ann</author>"));
    // The wizard's own section, written last, is the one read from then on.
    m_seenFields.clear();
    answerWizard(false, seeNote);
    m_window->createApp();
    QVERIFY(!noteShown);
    QCOMPARE(m_seenFields.value("author").toString(), QStringLiteral("Ann"));
}

void tst_TonelithTools::createAppFromToolsMenu()
{
    // The Tools menu holds the wizard beside the utilities and the code graph.
    QAction *entry = nullptr;
    QStringList texts;
    // The entry is looked up by its text, because the test is about what the menu shows. An "&" in
    // such a text marks the shortcut letter and belongs to the string compared.
    for (QAction *action : m_window->mainActions()->toolsMenu->actions()) {
        texts << action->text();
        if (action->text() == QStringLiteral("Create App..."))
            entry = action;
    }
    QVERIFY2(entry, qPrintable(texts.join(", ")));
    QVERIFY(texts.contains(QStringLiteral("Utilities")));
    QVERIFY(texts.contains(QStringLiteral("View Code &Graph")));
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("menu.csd")));
    // May still point to the wizard of an earlier test, and the check below would then pass
    // without a new one.
    m_seenWizard = nullptr;
    answerWizard(false);
    entry->trigger();
    QVERIFY(m_seenWizard);
    QCOMPARE(m_seenFields.value("appName").toString(), QStringLiteral("menu"));
    QVERIFY(m_fixture.prompts.isEmpty());
}

void tst_TonelithTools::playerReadsTheWindowsPanel_data()
{
    QTest::addColumn<QString>("document"); // a fixture
    QTest::addColumn<bool>("latin1");      // written in Latin-1
    QTest::addColumn<QStringList>("labels");
    // Non-ASCII letters show whether the file was decoded correctly. They are written as escapes,
    // so the expected text does not depend on the encoding of this source.
    const QStringList labels{QStringLiteral("Gr\u00f6\u00dfe: \u00d6l, K\u00e4se")};
    // clang-format off
    QTest::addRow("a panel")             << "vornapp/widgetamp.csd" << false << QStringList();
    QTest::addRow("an old-format panel") << "vornapp/macgui.csd"    << false << labels;
    QTest::addRow("labels in UTF-8")     << "vornapp/labels.csd"    << false << labels;
    QTest::addRow("labels in Latin-1")   << "vornapp/labels.csd"    << true  << labels;
    // clang-format on
}

void tst_TonelithTools::playerReadsTheWindowsPanel()
{
    // A standalone application plays the panel the window shows of the same file.
    QFETCH(QString, document);
    QFETCH(bool, latin1);
    QFETCH(QStringList, labels);
    const QString text = fixtureText(document);
    // The same text gives different bytes: "ö" is the single byte F6 in Latin-1 and the pair C3 B6
    // in UTF-8. Window and player each have to find out which one they read.
    const QString path = m_fixture.writeFile(QStringLiteral("player-panel.csd"),
                                             latin1 ? text.toLatin1() : text.toUtf8());
    QVERIFY(m_window->loadFile(path) >= 0);
    WidgetLayout *shown = m_window->documents().value(m_window->currentIndex())->getWidgetLayout();
    QVERIFY(shown);
    PanelPlayer player;
    // The player reads the file by itself and takes nothing from the window, so any agreement
    // below comes from two separate loads.
    player.loadPanel(PanelPlayer::readPanelText(path));
    WidgetLayout *played = player.panel();
    const auto described = [](WidgetLayout *panel) {
        // The panel as written, but for the uuids that a load of the old format makes anew.
        static const QRegularExpression uuids(QStringLiteral("<uuid>[^<]*</uuid>"));
        return panel->getWidgetsText().remove(uuids);
    };
    const auto labelsOf = [](WidgetLayout *panel) {
        QStringList found;
        for (VornWidget *widget : panel->getWidgets()) {
            if (widget->getWidgetType() == QLatin1String("BSBLabel"))
                found << widget->property("TNLT_label").toString();
        }
        return found;
    };
    // Two empty panels would be equal as well, so the window's panel must hold something before
    // the comparison means anything.
    QVERIFY(shown->widgetCount() > 0);
    QCOMPARE(played->widgetCount(), shown->widgetCount());
    QCOMPARE(described(played), described(shown));
    QCOMPARE(played->windowTitle(), shown->windowTitle());
    // Both panels are also held against the expected labels, since the same decoding mistake on
    // both sides would pass the comparisons above.
    QCOMPARE(labelsOf(shown), labels);
    QCOMPARE(labelsOf(played), labels);
}

// Supplies main() with an application object, which the widgets need before any test runs. The moc
// output is included below because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(tst_TonelithTools)
#include "tst_tonelith_tools.moc"
