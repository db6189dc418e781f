#include "fifounblocker.h"
#include "windowfixture.h"

#include "app/mainactions.h"
#include "app/runcontrol.h"
#include "app/tonelith.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/livecodeeditor.h"
#include "document/texteditlinenumbers.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"
#include "panel/widgetlayout.h"
#include "tests/app/wavcheck.h"
#include "tests/engine/enginetesting.h"
#include "tests/errormarks.h"
#include "tests/soundfiletype.h"
#include "tests/testing.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <limits>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray csd(const QByteArray &options, const QByteArray &score)
{
    return "<CsoundSynthesizer>\n<CsOptions>\n" + options
           + "</CsOptions>\n<CsInstruments>\nsr = 44100\nksmps = 64\nnchnls = 2\n0dbfs = 1\n"
             "instr 1\naSig oscili 0.2, 440\nouts aSig, aSig\nendin\n"
             "instr 2\nprints \"EVENT-TWO\\n\"\nendin\n</CsInstruments>\n<CsScore>\n"
           + score + "</CsScore>\n</CsoundSynthesizer>\n";
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

QImage themeImage(const char *file)
{
    return iconImage(QIcon(QStringLiteral(":/themes/breeze/") + QLatin1String(file)));
}

} // namespace

class tst_TonelithRun : public QObject
{
    Q_OBJECT
private:
    QString write(const QString &name, const QByteArray &bytes)
    {
        return m_fixture.writeFile(name, bytes);
    }
    /// Three saved documents of two seconds; the last one current.
    void openThree();
    DocumentPage *page(int i) const { return m_fixture.window->documents()[i]; }
    QString console(int i) const { return page(i)->getConsole()->toPlainText(); }

    WindowFixture m_fixture;

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init() { m_fixture.reset(); }
    void cleanup()
    {
        UserPrompt::setUnattended(false); // a forced quit that failed half-way
        m_fixture.destroyWindow();
    }

    void playAndPause();
    void refusedRunSaysWhy_data();
    void refusedRunSaysWhy();
    void refusedRunLeavesTheErrorLineToFix_data();
    void refusedRunLeavesTheErrorLineToFix();
    void refusedRunMarksOnlyWhereCsoundPoints_data();
    void refusedRunMarksOnlyWhereCsoundPoints();
    void pauseIdlePage();
    void stopCurrent();
    void stopOutOfRange();
    void backgroundEndClearsOwnIcon();
    void lateStopLeavesTheNextRun();
    void modifiedMarkOnTab();
    void closeTabMidRun();
    void stopAllOthersKeepsCurrent();
    void stopWhileLockBusy();
    void recordIdlePage();
    void recordBesideALongName();
    void forcedQuitClosesRecording();
    void recordExampleRefused();
    void sendEvent();
    void sendEventDelay_data();
    void sendEventDelay();
    void codePadScoreLine();
    void renderDefaultName_data();
    void renderDefaultName();
    void renderEveryTypeAndFormat_data();
    void renderEveryTypeAndFormat();
    void renderRefusedKeepsThePreviousFile_data();
    void renderRefusedKeepsThePreviousFile();
    void renderDialogFilter_data();
    void renderDialogFilter();
    void renderDialogListsTheType_data();
    void renderDialogListsTheType();
    void renderSuffixes_data();
    void renderSuffixes();
    void renderOverwriteCancelled();
    void renderManualExample();
    void pipesNotHandedToCsound_data();
    void pipesNotHandedToCsound();
    void recordBesideAFifo();
    void recordWhilePaused();
    void codePadScoreLineToCurrent_data();
    void codePadScoreLineToCurrent();
    void outputsOutsideOwnFolder_data();
    void outputsOutsideOwnFolder();
    void statusBarFollowsTheRun_data();
    void statusBarFollowsTheRun();
};

void tst_TonelithRun::openThree()
{
    Tonelith *window = m_fixture.makeWindow();
    window->deleteTab(0);
    for (int i = 0; i < 3; ++i) {
        const QString path = write(QStringLiteral("two-%1.csd").arg(i), csd("", "i 1 0 2\n"));
        QVERIFY(window->loadFile(path) >= 0);
    }
    QCOMPARE(window->documents().size(), 3);
}

void tst_TonelithRun::playAndPause()
{
    openThree();
    Tonelith *window = m_fixture.window;
    window->play();
    QVERIFY(page(2)->isRunning());
    QCOMPARE(iconImage(window->tabs()->tabIcon(2)), themeImage("media-play.png"));
    window->pause();
    QVERIFY(page(2)->getEngine()->isPaused());
    QCOMPARE(iconImage(window->tabs()->tabIcon(2)), themeImage("media-pause.png"));
    window->pause();
    QVERIFY(!page(2)->getEngine()->isPaused());
    QCOMPARE(iconImage(window->tabs()->tabIcon(2)), themeImage("media-play.png"));
}

void tst_TonelithRun::refusedRunSaysWhy_data()
{
    QTest::addColumn<QString>("flags");      // "Additional flags" of the run options
    QTest::addColumn<QByteArray>("options"); // the document's <CsOptions>
    QTest::addColumn<QByteArray>("line");    // an orchestra line of instrument 1
    QTest::addColumn<QString>("reason");     // Csound's own, at the end of a console line
    const QByteArray sound = "aSig oscili 0.2, 440";
    // clang-format off
    QTest::addRow("unknown flag in the run options")
        << "--bogus-flag" << QByteArray() << sound << "unknown long option: '--bogus-flag'";
    QTest::addRow("unknown flag in <CsOptions>")
        << QString() << QByteArray("--bogus-flag\n") << sound
        << "unknown long option: '--bogus-flag'";
    QTest::addRow("missing input file")
        << QString() << QByteArray("-i missing.wav\n") << QByteArray("aSig inch 1")
        << "isfinit: cannot open missing.wav";
    QTest::addRow("orchestra that does not compile")
        << QString() << QByteArray() << QByteArray("aSig oscilx 0.2, 440")
        << "Unable to find opcode entry for 'oscilx' with matching argument types:";
    // clang-format on
}

// Csound refuses to start the run: every word it said reaches the console and the log, each
// line ended, and the window shows the run as not started and says why nothing plays.
void tst_TonelithRun::refusedRunSaysWhy()
{
    QFETCH(QString, flags);
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    Tonelith *window = m_fixture.makeWindow();
    window->deleteTab(0);
    window->options()->additionalFlags = flags;
    window->options()->additionalFlagsActive = !flags.isEmpty();
    window->options()->rtInputDevice.clear(); // the document's own input counts
    const QString log = m_fixture.files.filePath(QStringLiteral("refused.log"));
    window->options()->logFile = log;
    window->openLogFile();
    QVERIFY(window->logDevice()->isOpen());
    QByteArray text = csd(options, "i 1 0 2\n");
    text.replace("aSig oscili 0.2, 440", line);
    QVERIFY(window->loadFile(write(QStringLiteral("refused.csd"), text)) >= 0);

    window->play();
    QVERIFY(!page(0)->isRunning());
    QVERIFY(!window->mainActions()->runAct->isChecked());
    QVERIFY(window->tabs()->tabIcon(0).isNull());
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("The run could not start: Csound's reason is in the console."));
    QTRY_VERIFY_WITH_TIMEOUT(console(0).contains(reason + QLatin1Char('\n')), exchangeTimeoutMs);
    QVERIFY2(console(0).endsWith(QLatin1Char('\n')), qPrintable(console(0)));
    // The word stays once the refused run's end has come.
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("The run could not start: Csound's reason is in the console."));
    window->options()->logFile.clear();
    window->openLogFile();
    QVERIFY2(readFile(log).contains(reason.toUtf8() + '\n'), readFile(log).constData());

    // The next try starts afresh: a run that plays takes the word away.
    window->options()->additionalFlagsActive = false;
    QVERIFY(window->loadFile(write(QStringLiteral("plays.csd"), csd("", "i 1 0 2\n"))) >= 0);
    window->play();
    QVERIFY(page(1)->isRunning());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Running plays.csd"));
}

void tst_TonelithRun::refusedRunLeavesTheErrorLineToFix_data()
{
    QTest::addColumn<QByteArray>("line");    // an orchestra line as it stands
    QTest::addColumn<QByteArray>("typo");    // the same line as the user mistyped it
    QTest::addColumn<int>("commentsBefore"); // comment lines above the orchestra
    // clang-format off
    QTest::addRow("a word after 0dbfs")        << QByteArray("0dbfs = 1") << QByteArray("0dbfs = 1 xyz")         << 0;
    QTest::addRow("an unknown opcode")         << QByteArray("aSig oscili 0.2, 440") << QByteArray("aSig oscilx 0.2, 440") << 0;
    QTest::addRow("far below the first page")  << QByteArray("0dbfs = 1") << QByteArray("0dbfs = 1 xyz")         << 120;
    // clang-format on
}

// After a run Csound refuses, the line it names is painted and scrolled to, the cursor at its
// start with nothing selected: the key the user types to fix it goes in at the cursor and
// replaces nothing, and the document's other lines stay as they were.
void tst_TonelithRun::refusedRunLeavesTheErrorLineToFix()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, typo);
    QFETCH(int, commentsBefore);
    Tonelith *window = m_fixture.makeWindow();
    window->deleteTab(0);
    QByteArray text = csd("", "i 1 0 2\n");
    text.replace("<CsInstruments>\n",
                 "<CsInstruments>\n" + QByteArray(";\n").repeated(commentsBefore));
    QVERIFY(text.contains(line));
    text.replace(line, typo);
    QVERIFY(window->loadFile(write(QStringLiteral("typo.csd"), text)) >= 0);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->mainActions()->focusEditorAct->trigger();
    DocumentView *view = page(0)->getView();
    QPlainTextEdit *editor = view->getMainEditor();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(editor),
                              waitLimitMs);

    window->mainActions()->runAct->trigger();
    QVERIFY(!page(0)->isRunning());
    // The mark's background, and the cursor on the line.
    QTRY_COMPARE_WITH_TIMEOUT(editor->textCursor().block().text(), QString::fromUtf8(typo),
                              exchangeTimeoutMs);
    const QTextCursor cursor = editor->textCursor();
    QCOMPARE(errorMarkedLines(editor), QList<int>{cursor.blockNumber() + 1});
    QVERIFY(!cursor.hasSelection());
    QCOMPARE(cursor.position(), cursor.block().position());
    QVERIFY(editor->viewport()->rect().contains(editor->cursorRect()));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor));

    QString expected = editor->toPlainText();
    expected.insert(cursor.position(), QLatin1Char('q'));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("q"));
    QCOMPARE(editor->toPlainText(), expected);
}

void tst_TonelithRun::refusedRunMarksOnlyWhereCsoundPoints_data()
{
    QTest::addColumn<QByteArray>("from");   // a part of the document's text
    QTest::addColumn<QByteArray>("to");     // what the document has in its place
    QTest::addColumn<bool>("render");       // rendered into a folder that does not exist
    QTest::addColumn<QList<int>>("marked"); // the document's lines marked
    QTest::addColumn<QString>("console");   // what the console says
    // The document's line 9 is "instr 1", line 10 "aSig oscili 0.2, 440".
    // clang-format off
    QTest::addRow("an error in an included file")
        << QByteArray("0dbfs = 1\n") << QByteArray("0dbfs = 1\n#include \"bad.udo\"\n")
        << false << QList<int>{} << "from file bad.udo";
    QTest::addRow("a refused compile")
        << QByteArray("aSig oscili") << QByteArray("aSig oscilx") << false << QList<int>{10}
        << "oscilx";
    QTest::addRow("a start refused by an init error of the header")
        << QByteArray("0dbfs = 1\n")
        << QByteArray("0dbfs = 1\ngiTab ftgen 1, 0, 0, 1, \"no-such.wav\", 0, 0, 0\n")
        << false << QList<int>{9} << "header init errors";
    QTest::addRow("a render into a folder that does not exist")
        << QByteArray() << QByteArray() << true << QList<int>{} << "cannot open";
    // clang-format on
}

// A run Csound refuses marks the lines it names in the document's own text, once, and puts
// the cursor on the last of them; a line of an included file is named in the console only.
// Neither the marks nor the cursor's move are edits: the user's last typing is the first
// thing Ctrl+Z takes back.
void tst_TonelithRun::refusedRunMarksOnlyWhereCsoundPoints()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, render);
    QFETCH(QList<int>, marked);
    QFETCH(QString, console);
    Tonelith *window = m_fixture.makeWindow();
    window->deleteTab(0);
    QByteArray text = csd("", "i 1 0 0.1\n");
    if (!from.isEmpty())
        text.replace(from, to);
    write(QStringLiteral("bad.udo"), "opcode Foo, a, k\n  kx xin\n  aout = kx +* 2\n  xout aout\n"
                                     "endop\n");
    QVERIFY(window->loadFile(write(QStringLiteral("refused.csd"), text)) >= 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    DocumentPage *document = page(0);
    QPlainTextEdit *editor = document->getView()->getMainEditor();
    const QString loaded = editor->toPlainText();
    // The user types at the end of line 5 ("sr = 44100").
    QTextCursor cursor(editor->document()->findBlockByNumber(4));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral(" ; typed"));
    const int typedAt = editor->textCursor().position();
    const int steps = editor->document()->availableUndoSteps();
    QSignalSpy errorLines(document->getEngine(), &CsoundEngine::errorLines);

    if (render) {
        window->options()->fileAskFilename = false;
        window->options()->fileOutputFilename =
            m_fixture.files.filePath(QStringLiteral("no-such-folder/out.wav"));
        window->render();
    } else {
        window->mainActions()->runAct->trigger();
    }

    QTRY_COMPARE_WITH_TIMEOUT(errorLines.count(), 1, exchangeTimeoutMs);
    QVERIFY(!window->runControl()->playStarted());
    QVERIFY(!document->isRunning());
    QVERIFY(document->getEngine()->getCsound() == nullptr);
    QVERIFY2(this->console(0).contains(console), qPrintable(this->console(0)));
    QCOMPARE(errorMarkedLines(editor), marked);
    if (marked.isEmpty()) {
        QCOMPARE(editor->textCursor().position(), typedAt); // where the user left it
    } else {
        QCOMPARE(editor->textCursor().blockNumber() + 1, marked.last());
        QCOMPARE(editor->textCursor().positionInBlock(), 0);
    }
    // The run saved the text; the marks changed nothing of it or of its history.
    QVERIFY(!document->isModified());
    QCOMPARE(editor->document()->availableUndoSteps(), steps);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->toPlainText(), loaded);
    QVERIFY(document->isModified());
    QVERIFY(waitForDispatcherPass(document->getEngine()));
    QCOMPARE(errorLines.count(), 1); // reported once
}

void tst_TonelithRun::pauseIdlePage()
{
    openThree();
    m_fixture.window->pause(0);
    QVERIFY(!page(0)->isRunning());
    QVERIFY(!page(0)->getEngine()->isPaused());
    QVERIFY(m_fixture.window->tabs()->tabIcon(0).isNull());
}

void tst_TonelithRun::stopCurrent()
{
    openThree();
    Tonelith *window = m_fixture.window;
    window->play();
    QVERIFY(window->mainActions()->runAct->isChecked());
    window->stop();
    QVERIFY(!page(2)->isRunning());
    QVERIFY(window->tabs()->tabIcon(2).isNull());
    QVERIFY(!window->mainActions()->runAct->isChecked());
}

void tst_TonelithRun::stopOutOfRange()
{
    openThree();
    Tonelith *window = m_fixture.window;
    window->options()->simultaneousRun = true;
    window->play(true, 0);
    window->play();
    QVERIFY(page(0)->isRunning() && page(2)->isRunning());
    {
        const QSignalBlocker blocker(window->mainActions()->recordAct);
        window->mainActions()->recordAct->setChecked(true);
    }
    m_fixture.clearLog();
    window->stop(7);
    QVERIFY(m_fixture.logContains(
        QStringLiteral("Tonelith::stop : document index 7 out of range (max= 3 )")));
    QVERIFY(page(0)->isRunning());
    QVERIFY(page(2)->isRunning());
    QVERIFY(window->tabs()->tabIcon(2).isNull());
    QVERIFY(!window->tabs()->tabIcon(0).isNull());
    QVERIFY(!window->mainActions()->runAct->isChecked());
    QVERIFY(!window->mainActions()->recordAct->isChecked());
}

void tst_TonelithRun::backgroundEndClearsOwnIcon()
{
    openThree();
    Tonelith *window = m_fixture.window;
    window->options()->simultaneousRun = true;
    const QString shortRun = write(QStringLiteral("short.csd"), csd("", "i 1 0 0.3\n"));
    window->tabs()->setCurrentIndex(0);
    QVERIFY(window->loadFile(shortRun) >= 0);
    const int background = window->currentIndex();
    window->play();
    window->tabs()->setCurrentIndex(3);
    window->play();
    QVERIFY(window->mainActions()->runAct->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(window->tabs()->tabIcon(background).isNull(), exchangeTimeoutMs);
    QVERIFY(page(3)->isRunning());
    QVERIFY(window->mainActions()->runAct->isChecked());
    QCOMPARE(iconImage(window->tabs()->tabIcon(3)), themeImage("media-play.png"));
}

// The stop of a run is signalled once its last messages are out, which a burst of output can
// put after the start of the document's next run: that run stays shown as running.
void tst_TonelithRun::lateStopLeavesTheNextRun()
{
    openThree();
    Tonelith *window = m_fixture.window;
    window->play();
    QVERIFY(page(2)->isRunning());
    emit page(2)->stopSignal(); // as the end of the run before it arrives
    QVERIFY(page(2)->isRunning());
    QVERIFY(window->mainActions()->runAct->isChecked());
    QCOMPARE(iconImage(window->tabs()->tabIcon(2)), themeImage("media-play.png"));
    window->stop();
    QVERIFY(!window->mainActions()->runAct->isChecked());
    QVERIFY(window->tabs()->tabIcon(2).isNull());
}

// Two documents, the first edited, the second current: the first tab shows the modified
// icon; a run's icon wins while it runs, and its end brings the mark back; Save clears it.
void tst_TonelithRun::modifiedMarkOnTab()
{
    Tonelith *window = m_fixture.makeWindow();
    window->deleteTab(0);
    QVERIFY(window->loadFile(write(QStringLiteral("first.csd"), csd("", "i 1 0 60\n"))) >= 0);
    QVERIFY(window->tabs()->tabIcon(0).isNull());
    const QImage modified = iconImage(window->modifiedIcon());
    QVERIFY(!modified.isNull());
    window->insertText(QStringLiteral("; an edit\n"));
    QVERIFY(page(0)->isModified());
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), modified);
    QVERIFY(window->loadFile(write(QStringLiteral("second.csd"), csd("", "i 1 0 60\n"))) >= 0);
    QCOMPARE(window->currentIndex(), 1);
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), modified);
    QVERIFY(window->tabs()->tabIcon(1).isNull());
    QVERIFY(!window->isWindowModified()); // the window's mark is the current document's
    // A colour change keeps the mark.
    window->applySettings();
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), modified);

    window->options()->savechanges = false; // a run does not save the edit
    window->play(true, 0);
    QVERIFY(page(0)->isRunning());
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), themeImage("media-play.png"));
    page(0)->setModified(true); // an edit during the run leaves the run's icon
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), themeImage("media-play.png"));
    window->stop(0);
    QTRY_VERIFY_WITH_TIMEOUT(!page(0)->isRunning(), exchangeTimeoutMs);
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), modified);
    QVERIFY(window->tabs()->tabIcon(1).isNull());

    // A run that ends by itself brings the mark back as well.
    page(0)->setFullText(QString::fromUtf8(csd("", "i 1 0 0.2\n")));
    window->play(true, 0);
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), themeImage("media-play.png"));
    QTRY_VERIFY_WITH_TIMEOUT(!page(0)->isRunning(), exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(iconImage(window->tabs()->tabIcon(0)), modified, exchangeTimeoutMs);

    window->tabs()->setCurrentIndex(0);
    QVERIFY(window->isWindowModified());
    QVERIFY(window->save());
    QVERIFY(!page(0)->isModified());
    QVERIFY(window->tabs()->tabIcon(0).isNull());
    QVERIFY(!window->isWindowModified());
    // A run that saves the edit first leaves no mark to bring back.
    window->options()->savechanges = true;
    window->insertText(QStringLiteral("; another edit\n"));
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), modified);
    window->play(true, 0);
    QCOMPARE(iconImage(window->tabs()->tabIcon(0)), themeImage("media-play.png"));
    window->stop(0);
    QTRY_VERIFY_WITH_TIMEOUT(!page(0)->isRunning(), exchangeTimeoutMs);
    QVERIFY(window->tabs()->tabIcon(0).isNull());
    // A background document that stops being modified loses its mark.
    page(1)->setModified(true);
    QCOMPARE(iconImage(window->tabs()->tabIcon(1)), modified);
    page(1)->setModified(false);
    QVERIFY(window->tabs()->tabIcon(1).isNull());
}

// Closing the tab of a running document whose panel the performance reads and writes every
// control cycle: the run is stopped before the document (and its panel) is deleted. The
// sanitizer pass runs this function too.
void tst_TonelithRun::closeTabMidRun()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString path = write(QStringLiteral("panel-run.csd"),
                               readFile(fixture(QStringLiteral("panel_text.csd"))) + "\n"
                                   + readFile(fixture(QStringLiteral("panel_text.xml"))));
    const int index = window->loadFile(path, false);
    QVERIFY(index >= 0);
    QPointer<DocumentPage> page = window->documents()[index];
    QVERIFY(page->widgetCount() > 0);
    window->play(true, index);
    QTRY_VERIFY_WITH_TIMEOUT(page->isRunning(), exchangeTimeoutMs);
    // A few refreshes of the panel while the performance exchanges its values.
    auto *tick = new ProbeWidget(QStringLiteral("tick"), 0.0, QString(), page->getWidgetLayout());
    page->getWidgetLayout()->registerWidget(tick);
    for (int refresh = 0; refresh < 3; ++refresh)
        QVERIFY(waitForPanelTick(tick));
    QVERIFY(page->isRunning());
    QStringList order;
    connect(page->getEngine(), &CsoundEngine::stopSignal, this,
            [&order] { order << QStringLiteral("stopped"); });
    connect(page, &QObject::destroyed, this, [&order] { order << QStringLiteral("deleted"); });
    const int pages = static_cast<int>(window->documents().size());
    QVERIFY(window->closeTab(true, index));
    QCOMPARE(order, QStringList({QStringLiteral("stopped"), QStringLiteral("deleted")}));
    QVERIFY(page.isNull());
    QCOMPARE(window->documents().size(), pages - 1);
    // The window goes on: the current document still runs.
    window->play();
    QTRY_VERIFY_WITH_TIMEOUT(window->documents()[window->currentIndex()]->isRunning(),
                             exchangeTimeoutMs);
}

void tst_TonelithRun::stopAllOthersKeepsCurrent()
{
    openThree();
    Tonelith *window = m_fixture.window;
    window->options()->simultaneousRun = true;
    window->play(true, 0);
    window->play();
    window->stopAllOthers();
    QVERIFY(!page(0)->isRunning());
    QVERIFY(window->tabs()->tabIcon(0).isNull());
    QVERIFY(page(2)->isRunning());
    QVERIFY(window->mainActions()->runAct->isChecked());
}

// The quick check of the run state fails while another thread holds the engine's lock; the
// stop still reaches the performance.
void tst_TonelithRun::stopWhileLockBusy()
{
    openThree();
    Tonelith *window = m_fixture.window;
    window->play();
    QVERIFY(page(2)->isRunning());
    QSignalSpy stopped(page(2), &DocumentPage::stopSignal);
    QMutex *perfMutex = page(2)->getEngine()->getUserData()->perfMutex;
    std::atomic<bool> locked{false};
    QThread *holder = QThread::create([perfMutex, &locked] {
        perfMutex->lock();
        locked = true;
        QThread::msleep(10);
        perfMutex->unlock();
    });
    holder->start();
    while (!locked)
        QThread::yieldCurrentThread();
    window->stop();
    holder->wait();
    delete holder;
    QTRY_VERIFY_WITH_TIMEOUT(!page(2)->isRunning(), exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, exchangeTimeoutMs);
    QVERIFY(waitForDispatcherPass(page(2)->getEngine())); // passes since: no second stop
    QCOMPARE(stopped.count(), 1);
}

void tst_TonelithRun::recordIdlePage()
{
    Tonelith *window = m_fixture.makeWindow();
    // A run of 2 s: still running when it is looked at, however busy the machine.
    const QString path = write(QStringLiteral("take.csd"), csd("", "i 1 0 2\n"));
    QVERIFY(window->loadFile(path) >= 0);
    for (const char *suffix : {"-000.wav", "-001.wav"}) {
        const QString expected = path + QLatin1String(suffix);
        m_fixture.prompts.clear();
        window->mainActions()->recordAct->setChecked(true);
        // (The quick check of the run state answers false while the engine's lock is busy.)
        QTRY_VERIFY_WITH_TIMEOUT(window->documents()[window->currentIndex()]->isRunning(),
                                 exchangeTimeoutMs);
        QCOMPARE(iconImage(window->tabs()->tabIcon(window->currentIndex())),
                 themeImage("media-record.png"));
        QCOMPARE(window->currentAudioFileName(), expected);
        // The run ends by itself: "Record" is unchecked and the file named.
        QTRY_VERIFY_WITH_TIMEOUT(!window->mainActions()->recordAct->isChecked(), exchangeTimeoutMs);
        QCOMPARE(m_fixture.prompts.size(), 1);
        QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
        QCOMPARE(m_fixture.prompts[0].text, QStringLiteral("Recorded to audiofile ") + expected);
        const QByteArray wav = readFile(expected);
        QVERIFY(wav.startsWith("RIFF"));
        QCOMPARE(int(quint8(wav[34])), 16); // bits per sample
        QVERIFY(wav.size() > 44 + 4);
    }
}

// Beside a document whose name takes nearly all the bytes a name may have (83 CJK characters
// and ".csd": 253 of 255), the recording's name is cut to fit, and the recording is made.
void tst_TonelithRun::recordBesideALongName()
{
    Tonelith *window = m_fixture.sharedWindow();
    QString stem;
    for (int i = 0; i < 83; ++i)
        stem += QChar(0x4E00 + i);
    const QString path = write(stem + QStringLiteral(".csd"), csd("", "i 1 0 2\n"));
    QVERIFY(!path.isEmpty());
    QVERIFY(window->loadFile(path) >= 0);
    m_fixture.prompts.clear();
    window->mainActions()->recordAct->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!window->mainActions()->recordAct->isChecked(), exchangeTimeoutMs);
    const QFileInfo recorded(window->currentAudioFileName());
    QCOMPARE(recorded.absolutePath(), QFileInfo(path).absolutePath());
    QVERIFY2(QFile::encodeName(recorded.fileName()).size() <= 255, qPrintable(recorded.fileName()));
    QVERIFY(recorded.fileName().startsWith(stem.left(80)));
    QVERIFY(recorded.fileName().endsWith(QLatin1String("-000.wav")));
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("Recorded to audiofile ") + recorded.filePath());
    QVERIFY(readFile(recorded.filePath()).startsWith("RIFF"));
}

void tst_TonelithRun::forcedQuitClosesRecording()
{
    // A signal from outside ends the program while a document plays and records, its text
    // edited and not saved, and a dialog waits for the user: nobody answers anything.
    Tonelith *window = m_fixture.makeWindow();
    const QByteArray text = csd("", "i 1 0 600\n");
    const QString path = write(QStringLiteral("signalled.csd"), text);
    QVERIFY(window->loadFile(path) >= 0);
    DocumentPage *take = page(window->currentIndex());
    window->mainActions()->recordAct->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(take->isRunning(), exchangeTimeoutMs);
    const QString recording = path + QStringLiteral("-000.wav");
    QCOMPARE(window->currentAudioFileName(), recording);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recording).size() > 4096, exchangeTimeoutMs);
    window->insertText(QStringLiteral("; not saved\n"));
    QVERIFY(take->isModified());
    m_fixture.prompts.clear();
    bool dialogReturned = false;
    bool windowOpenThen = false;
    QTimer::singleShot(0, window, [&] {
        QDialog dialog(window);
        QTimer::singleShot(0, window, [window] { window->forceQuit(143); });
        dialog.exec();
        // The code that opened the dialog goes on to its end before the window closes.
        dialogReturned = true;
        windowOpenThen = window->options() != nullptr;
    });
    QTRY_VERIFY_WITH_TIMEOUT(!window->options(), exchangeTimeoutMs);
    QVERIFY(window->isForcedQuit());
    QVERIFY(dialogReturned);
    QVERIFY(windowOpenThen);
    QVERIFY(window->documents().isEmpty());
    // Nothing was asked: neither about the edit nor about the recorded file.
    QVERIFY(UserPrompt::isUnattended());
    UserPrompt::setUnattended(false);
    QCOMPARE(m_fixture.prompts.size(), 0);
    QVERIFY(m_fixture.logContains(QStringLiteral("quitting without saving the changes to")));
    QCOMPARE(readFile(path), text);
    // The recording was closed whole; the session names the document.
    const QString defect = wavDefect(readFile(recording));
    QVERIFY2(defect.isEmpty(), qPrintable(defect));
    QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
    QCOMPARE(settings.value(QStringLiteral("Options/Editor/lastfiles")).toStringList(),
             QStringList{path});
}

void tst_TonelithRun::recordExampleRefused()
{
    Tonelith *window = m_fixture.makeWindow();
    QVERIFY(window->loadFile(QStringLiteral(":/examples/hello.csd")) >= 0);
    m_fixture.prompts.clear();
    window->mainActions()->recordAct->setChecked(true);
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("You must save the examples to use Record."));
    QVERIFY(!window->mainActions()->recordAct->isChecked());
    QVERIFY(window->tabs()->tabIcon(window->currentIndex()).isNull());
    window->stopAll();
}

void tst_TonelithRun::sendEvent()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString path = write(QStringLiteral("events.csd"), csd("", "f 0 3\n"));
    QVERIFY(window->loadFile(path) >= 0);
    const int index = window->currentIndex();
    window->sendEvent(-1, QStringLiteral("i 2 0 0.1"), 2.9);
    QTRY_VERIFY_WITH_TIMEOUT(
        console(index).contains(QStringLiteral("Csound is not running! Event ignored.")),
        exchangeTimeoutMs);
    window->play();
    QVERIFY(page(index)->isRunning());
    window->sendEvent(-1, QStringLiteral("i 2 0 0.1"), 2.9);
    QTRY_VERIFY_WITH_TIMEOUT(console(index).contains(QStringLiteral("EVENT-TWO")),
                             exchangeTimeoutMs);
}

void tst_TonelithRun::sendEventDelay_data()
{
    QTest::addColumn<double>("delay");
    QTest::addColumn<bool>("sent");
    // clang-format off
    QTest::addRow("not a number")  << std::numeric_limits<double>::quiet_NaN() << false;
    QTest::addRow("infinite")      << std::numeric_limits<double>::infinity() << true;
    QTest::addRow("minus infinite") << -std::numeric_limits<double>::infinity() << true;
    QTest::addRow("huge")          << 1e300 << true;
    QTest::addRow("past int")      << 3e9 << true;
    QTest::addRow("negative")      << -5.0 << true;
    // clang-format on
}

void tst_TonelithRun::sendEventDelay()
{
    // Any double a script passes is held or refused before it becomes an int (the address
    // sanitizer build stops at an out-of-range cast).
    QFETCH(double, delay);
    QFETCH(bool, sent);
    Tonelith *window = m_fixture.makeWindow();
    const QString path = write(QStringLiteral("delays.csd"), csd("", "f 0 3\n"));
    QVERIFY(window->loadFile(path) >= 0);
    const int index = window->currentIndex();
    window->play();
    QVERIFY(page(index)->isRunning());
    window->sendEvent(-1, QStringLiteral("i 2 0 0.1"), delay);
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(console(index).contains(QStringLiteral("EVENT-TWO")),
                                 exchangeTimeoutMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(console(index).contains(QStringLiteral(
                                     "The event's delay is not a number: event ignored.")),
                                 exchangeTimeoutMs);
        QVERIFY(!console(index).contains(QStringLiteral("EVENT-TWO")));
    }
    window->stopAll();
}

void tst_TonelithRun::codePadScoreLine()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString path = write(QStringLiteral("pad.csd"), csd("", "f 0 3\n"));
    QVERIFY(window->loadFile(path) >= 0);
    const int index = window->currentIndex();
    window->play();
    QVERIFY(page(index)->isRunning());
    QVERIFY(window->mainActions()->scratchPadCsdModeAct->isChecked());
    auto *pad = qobject_cast<LiveCodeEditor *>(
        window->findChild<QDockWidget *>(QStringLiteral("Interactive Code Pad"))->widget());
    QVERIFY(pad);
    emit pad->evaluate(QStringLiteral("i 2 0.5 0.25\n"));
    QTRY_VERIFY_WITH_TIMEOUT(console(index).contains(QStringLiteral("EVENT-TWO")),
                             exchangeTimeoutMs);
}

void tst_TonelithRun::renderDefaultName_data()
{
    QTest::addColumn<QString>("soundFolder"); // the sound-file folder set; empty: none
    QTest::newRow("beside the document") << QString();
    QTest::newRow("sound-file folder") << QStringLiteral("sounds");
}

void tst_TonelithRun::renderDefaultName()
{
    QFETCH(QString, soundFolder);
    Tonelith *window = m_fixture.makeWindow();
    const QString path = write(QStringLiteral("render.csd"), csd("-odac\n", "i 1 0 0.2\n"));
    QVERIFY(window->loadFile(path) >= 0);
    window->options()->fileAskFilename = false;
    window->options()->fileOutputFilename.clear();
    // Csound writes a relative name into the sound-file folder when one is set.
    const auto noSoundFolder = qScopeGuard([window] {
        window->options()->sfdirActive = false;
        window->setupEnvironment();
    });
    QString folder = m_fixture.files.path();
    if (!soundFolder.isEmpty()) {
        QVERIFY(QDir(folder).mkpath(soundFolder));
        folder = m_fixture.files.filePath(soundFolder);
        window->options()->sfdir = folder;
        window->options()->sfdirActive = true;
        window->setupEnvironment();
    }
    const QString written = QDir(folder).filePath(QStringLiteral("test.wav"));
    window->render();
    QCOMPARE(window->currentAudioFileName(), QStringLiteral("test.wav"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Rendering to ") + written);
    QTRY_VERIFY_WITH_TIMEOUT(!window->documents()[window->currentIndex()]->isRunning(),
                             exchangeTimeoutMs);
    // The status bar says so while the render lasts, then names the file written.
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("Rendered to ") + written, exchangeTimeoutMs);
    const QByteArray wav = readFile(written);
    QVERIFY(wav.startsWith("RIFF"));
    QVERIFY(wav.size() > 44 + 4);
    QVERIFY(window->options()->fileOutputFilename.isEmpty());
}

void tst_TonelithRun::renderEveryTypeAndFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("format");
    const ConfigLists *lists = m_fixture.sharedWindow()->configLists();
    // Each type with its first and its last format (every pair Csound writes is checked by
    // tst_configlists, without a window).
    for (int type = 0; type < lists->fileTypeNames.size(); ++type) {
        const QList<int> &formats = lists->fileTypeFormats[type];
        for (const int format : {formats.first(), formats.last()}) {
            QTest::addRow("%s %s", qPrintable(lists->fileTypeLongNames[type]),
                          qPrintable(lists->fileFormatNames[format]))
                << type << format;
            if (formats.size() == 1)
                break;
        }
    }
}

// Every file type and sample format the preferences offer writes a file of that type, under
// the type's own name when none is asked for: test.aif, test.flac, test.ogg.
void tst_TonelithRun::renderEveryTypeAndFormat()
{
    QFETCH(int, type);
    QFETCH(int, format);
    Tonelith *window = m_fixture.sharedWindow();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mono.csd"));
    // One channel: some types take no more.
    QVERIFY(writeFile(path, QByteArray(csd("", "i 1 0 0.05\n"))
                                .replace("nchnls = 2", "nchnls = 1")
                                .replace("outs aSig, aSig", "out aSig")));
    QVERIFY(window->loadFile(path) >= 0);
    window->options()->fileAskFilename = false;
    window->options()->fileOutputFilenameActive = false;
    window->options()->fileOutputFilename.clear();
    window->options()->fileFileType = type;
    window->options()->fileSampleFormat = format;
    window->render();
    const ConfigLists *lists = window->configLists();
    const QString name = lists->defaultOutputName(type);
    QCOMPARE(QFileInfo(window->currentAudioFileName()).fileName(), name);
    QTRY_VERIFY_WITH_TIMEOUT(!window->documents()[window->currentIndex()]->isRunning(),
                             exchangeTimeoutMs);
    const QString written = folder.filePath(name);
    QVERIFY2(
        isSoundFileOfType(written, lists->fileTypeNames[type]),
        qPrintable(
            window->documents()[window->currentIndex()]->getConsole()->toPlainText().right(600)));
    QVERIFY(QFileInfo(written).size() > 0);
}

void tst_TonelithRun::renderRefusedKeepsThePreviousFile_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("previous"); // a file of the name was there
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("longName"); // a name of 244 of the 255 bytes a name may have
    // Csound refuses these after it has emptied the file it was to write.
    // clang-format off
    QTest::addRow("stereo HTK")             << 6  << 1 << 2 << true  << false << false;
    QTest::addRow("stereo HTK, a long name") << 6 << 1 << 2 << true  << false << true;
    QTest::addRow("stereo 8SVX")            << 16 << 3 << 2 << true  << false << false;
    QTest::addRow("eight channels of VOC")  << 17 << 1 << 8 << true  << false << false;
    QTest::addRow("stereo SDS, none there") << 15 << 1 << 2 << false << false << false;
    // A render that starts writes over the file, and keeps nothing aside.
    QTest::addRow("stereo FLAC")            << 5  << 0 << 2 << true  << true  << false;
    QTest::addRow("stereo FLAC, a long name") << 5 << 0 << 2 << true << true  << true;
    QTest::addRow("stereo WAVE, none there") << 0 << 1 << 2 << false << true  << false;
    // clang-format on
}

void tst_TonelithRun::renderRefusedKeepsThePreviousFile()
{
    QFETCH(int, type);
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(bool, previous);
    QFETCH(bool, started);
    QFETCH(bool, longName);
    Tonelith *window = m_fixture.sharedWindow();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("doc.csd"));
    QByteArray text = csd("", "i 1 0 0.05\n");
    text.replace("nchnls = 2", "nchnls = " + QByteArray::number(channels));
    text.replace("outs aSig, aSig", "outch " + QByteArray("1, aSig, 2, aSig"));
    QVERIFY(writeFile(path, text));
    QVERIFY(window->loadFile(path) >= 0);
    window->options()->fileAskFilename = false;
    window->options()->fileOutputFilename.clear();
    window->options()->fileFileType = type;
    window->options()->fileSampleFormat = format;
    QString output =
        folder.filePath(window->configLists()->defaultOutputName(window->options()->fileFileType));
    if (longName) {
        // 80 CJK characters and the type's suffix: the name kept aside must be cut to fit.
        QString stem;
        for (int i = 0; i < 80; ++i)
            stem += QChar(0x4E00 + i);
        output = folder.filePath(stem + QLatin1Char('.') + QFileInfo(output).suffix());
        window->options()->fileOutputFilename = output;
    }
    const auto forget = qScopeGuard([window] { window->options()->fileOutputFilename.clear(); });
    const QByteArray before = QByteArrayLiteral("the previous render, byte for byte\n\x00\xff");
    if (previous)
        QVERIFY(writeFile(output, before));
    window->render();
    QCOMPARE(window->runControl()->playStarted(), started);
    QTRY_VERIFY_WITH_TIMEOUT(!window->documents()[window->currentIndex()]->isRunning(),
                             exchangeTimeoutMs);
    if (started) {
        QVERIFY(isSoundFileOfType(output, window->configLists()->fileTypeNames[type]));
    } else if (previous) {
        QCOMPARE(readFile(output), before);
    } else {
        QVERIFY(!QFileInfo::exists(output)); // no empty file left where there was none
    }
    // Nothing kept aside is left in the folder.
    QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("doc.csd"));
    names.removeAll(QFileInfo(output).fileName());
    QVERIFY2(names.isEmpty(), qPrintable(names.join(QLatin1Char(' '))));
}

void tst_TonelithRun::renderDialogFilter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("filter");
    QTest::addRow("WAVE") << 0 << "WAVE Files (*.wav)";
    QTest::addRow("AIFF") << 1 << "AIFF Files (*.aif *.aiff)";
}

void tst_TonelithRun::renderDialogFilter()
{
    QFETCH(int, type);
    QFETCH(QString, filter);
    Tonelith *window = m_fixture.makeWindow();
    window->options()->fileAskFilename = true;
    window->options()->fileFileType = type;
    window->setLastFileDirectory(m_fixture.files.path());
    m_fixture.prompts.clear();
    m_fixture.answers = {QString()}; // cancelled
    window->render();
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::SaveFile);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Output Filename"));
    // The untitled document has no folder: the last render's folder.
    QCOMPARE(m_fixture.prompts[0].text, m_fixture.files.path() + QLatin1Char('/'));
    QCOMPARE(m_fixture.prompts[0].filter, filter);
    QCOMPARE(m_fixture.prompts[0].selectedFilter, filter);
    QVERIFY(!window->mainActions()->runAct->isChecked());
}

void tst_TonelithRun::renderDialogListsTheType_data()
{
    QTest::addColumn<int>("type");
    const QStringList names = m_fixture.sharedWindow()->configLists()->fileTypeNames;
    for (int type = 0; type < names.size(); ++type)
        QTest::addRow("%s", qPrintable(names[type])) << type;
}

// The render's file dialog, given the filter of the chosen file type, lists the files of that
// type in a folder (every pattern of the type's entry in the format table) and no other.
void tst_TonelithRun::renderDialogListsTheType()
{
    QFETCH(int, type);
    Tonelith *window = m_fixture.sharedWindow();
    const QStringList tablePatterns =
        window->configLists()->fileTypeExtensions.value(type).split(QLatin1Char(';'));
    QTemporaryDir folder;
    QStringList files;
    for (const QString &patterns : window->configLists()->fileTypeExtensions) {
        for (const QString &pattern : patterns.split(QLatin1Char(';'))) {
            const QString name = QStringLiteral("take") + pattern.mid(1);
            if (pattern != QLatin1String("*.*") && !files.contains(name)) {
                files << name;
                QVERIFY(writeFile(folder.filePath(name), "sound"));
            }
        }
    }
    QStringList expected;
    for (const QString &name : std::as_const(files)) {
        if (QDir::match(tablePatterns, name))
            expected << name;
    }
    QVERIFY(!expected.isEmpty());
    window->options()->fileAskFilename = true;
    window->options()->fileFileType = type;
    m_fixture.answers = {QString()}; // cancelled
    window->render();
    QCOMPARE(m_fixture.prompts.size(), 1);
    const QString filter = m_fixture.prompts[0].filter;

    // Qt's own file dialog, as the render's shows the folder (macOS greys out what the filter
    // leaves out, where other systems hide it).
    QFileDialog dialog(nullptr, QString(), folder.path(), filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model);
    model->setNameFilterDisables(false);
    const QModelIndex root = model->index(folder.path());
    const auto listed = [model, &root] {
        QStringList names;
        for (int row = 0; row < model->rowCount(root); ++row)
            names << model->index(row, 0, root).data().toString();
        names.sort();
        return names;
    };
    expected.sort();
    QTRY_COMPARE_WITH_TIMEOUT(listed(), expected, waitLimitMs);
}

void tst_TonelithRun::renderSuffixes_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("magic");
    QTest::addRow("no suffix") << "take"
                               << "take.aif" << QByteArray("FORM");
    QTest::addRow("wav stays") << "take.wav"
                               << "take.wav" << QByteArray("FORM");
    QTest::addRow("aiff stays") << "take.aiff"
                                << "take.aiff" << QByteArray("FORM");
    QTest::addRow("another type's suffix gets aif") << "take.flac"
                                                    << "take.flac.aif" << QByteArray("FORM");
}

void tst_TonelithRun::renderSuffixes()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QByteArray, magic);
    QTemporaryDir dir;
    Tonelith *window = m_fixture.makeWindow();
    const QString path = dir.filePath(QStringLiteral("doc.csd"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csd("", "i 1 0 0.2\n"));
    }
    QVERIFY(window->loadFile(path) >= 0);
    window->options()->fileAskFilename = true;
    window->options()->fileFileType = 1;
    m_fixture.answers = {dir.filePath(chosen)};
    window->render();
    QCOMPARE(window->options()->fileOutputFilename, dir.filePath(written));
    QCOMPARE(window->currentAudioFileName(), dir.filePath(written));
    QCOMPARE(window->lastFileDirectory(), dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(!window->documents()[window->currentIndex()]->isRunning(),
                             exchangeTimeoutMs);
    QVERIFY(readFile(dir.filePath(written)).startsWith(magic));
}

void tst_TonelithRun::renderOverwriteCancelled()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString path = write(QStringLiteral("over.csd"), csd("", "i 1 0 0.2\n"));
    QVERIFY(window->loadFile(path) >= 0);
    const QString existing = write(QStringLiteral("take.wav"), "old");
    window->options()->fileAskFilename = true;
    window->setLastFileDirectory(QStringLiteral("/somewhere"));
    m_fixture.prompts.clear();
    m_fixture.answers = {existing, int(QMessageBox::Cancel)};
    window->render();
    QCOMPARE(m_fixture.prompts.size(), 2);
    QCOMPARE(
        m_fixture.prompts[1].text,
        QStringLiteral("The file %1 already exists.\n Do you want to overwrite it?").arg(existing));
    QCOMPARE(m_fixture.prompts[1].buttons, QMessageBox::Save | QMessageBox::Cancel);
    QCOMPARE(m_fixture.prompts[1].defaultButton, QMessageBox::Save);
    QVERIFY(!window->documents()[window->currentIndex()]->isRunning());
    QCOMPARE(window->options()->fileOutputFilename, existing);
    QCOMPARE(window->lastFileDirectory(), QStringLiteral("/somewhere"));
    QCOMPARE(readFile(existing), QByteArray("old"));
}

// A manual example asks for the sound card in its options; the render still writes the file.
void tst_TonelithRun::renderManualExample()
{
    const QString manual = QStringLiteral("/usr/share/doc/csound-doc/html/examples/oscil.csd");
    if (!QFile::exists(manual))
        QSKIP("the Csound manual is not installed");
    QByteArray text = readFile(manual);
    QVERIFY(text.contains("-odac"));
    // A short score is enough.
    const qsizetype start = text.indexOf("<CsScore>");
    const qsizetype end = text.indexOf("</CsScore>");
    text.replace(start, end - start, "<CsScore>\nf1 0 16384 10 1\ni 1 0 0.3 1\n");
    const QString path = write(QStringLiteral("oscil.csd"), text);
    Tonelith *window = m_fixture.makeWindow();
    QVERIFY(window->loadFile(path) >= 0);
    const int index = window->currentIndex();
    window->options()->fileAskFilename = true;
    const QString out = m_fixture.files.filePath(QStringLiteral("oscil-render.wav"));
    m_fixture.answers = {out};
    window->render();
    QVERIFY(window->statusBar()->currentMessage().contains(out));
    QTRY_VERIFY_WITH_TIMEOUT(!window->documents()[index]->isRunning(), exchangeTimeoutMs);
    const QByteArray wav = readFile(out);
    QVERIFY(wav.startsWith("RIFF"));
    QVERIFY(wav.size() > 44 + 4);
    QTRY_VERIFY_WITH_TIMEOUT(console(index).contains(out), exchangeTimeoutMs);
}

// Starting and stopping a recording leave a paused performance paused: the icon says so and
// the next Pause resumes.
void tst_TonelithRun::pipesNotHandedToCsound_data()
{
    // Which name Csound would open on the GUI thread, and what is there.
    QTest::addColumn<QString>("route");   // "preferences' file", "asked for" (Ask for filename),
                                          // "sound-file folder" (a relative name in SFDIR),
                                          // "input file" (the run options'), "run file" (the
                                          // document's own, replaced since it was opened)
    QTest::addColumn<QString>("kind");    // "fifo", "socket", "device" (a device of the test's
                                          // own: the superuser only), "/dev/null" (not for the
                                          // superuser, whose render Csound would let remove it),
                                          // "device link" (a link to /dev/null)
    QTest::addColumn<QString>("message"); // empty: the render goes ahead
    const QString fifo = QStringLiteral("it is a FIFO (a named pipe), not a file");
    const QString socket = QStringLiteral("it is a socket, not a file");
    // clang-format off
    QTest::addRow("the preferences' file, a FIFO")   << "preferences' file" << "fifo"   << "Cannot write file %1:\n" + fifo + ".";
    QTest::addRow("the preferences' file, a socket") << "preferences' file" << "socket" << "Cannot write file %1:\n" + socket + ".";
    QTest::addRow("the preferences' file, /dev/null") << "preferences' file" << "/dev/null" << "";
    QTest::addRow("the preferences' file, a link to /dev/null") << "preferences' file" << "device link" << "";
    QTest::addRow("the preferences' file, a device Csound would remove") << "preferences' file" << "device"
        << "Cannot write file %1:\nit is a character device, which Csound would remove to write a file in its place.";
    QTest::addRow("asked for, a device Csound would remove") << "asked for" << "device"
        << "Cannot write file %1:\nit is a character device, which Csound would remove to write a file in its place.";
    QTest::addRow("asked for, a FIFO")               << "asked for"         << "fifo"   << "Cannot write file %1:\n" + fifo + ".";
    QTest::addRow("in the sound-file folder, a FIFO") << "sound-file folder" << "fifo"  << "Cannot write file %1:\n" + fifo + ".";
    QTest::addRow("the input file, a FIFO")          << "input file"        << "fifo"   << "Cannot read file %1:\n" + fifo + ".";
    QTest::addRow("the input file, a socket")        << "input file"        << "socket" << "Cannot read file %1:\n" + socket + ".";
    QTest::addRow("the run file, a FIFO")            << "run file"          << "fifo"   << "Cannot read file %1:\n" + fifo + ".";
    // clang-format on
}

// A FIFO or a socket is never handed to Csound, which would open it on the GUI thread and
// hold the window until another program opens the FIFO, maybe for good: the render does not
// start and the user is told what the file is, as a save tells. A device that opens at once
// stays allowed, unless Csound, which removes its output file before it writes it, could remove
// it: the superuser's render would put a file in place of /dev/null.
void tst_TonelithRun::pipesNotHandedToCsound()
{
    QFETCH(QString, route);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    if (kind == QLatin1String("device") && ::geteuid() != 0)
        QSKIP("only the superuser makes a device");
    if (kind == QLatin1String("/dev/null") && ::geteuid() == 0)
        QSKIP("Csound would remove /dev/null for the superuser");
    Tonelith *window = m_fixture.sharedWindow();
    Options *options = window->options();
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("doc.csd"));
    QVERIFY(writeFile(document, csd("", "i 1 0 0.05\n")));
    QVERIFY(window->loadFile(document) >= 0);
    const auto restore = qScopeGuard([window, options] {
        options->fileAskFilename = false;
        options->fileOutputFilename.clear();
        options->fileInputFilenameActive = false;
        options->fileInputFilename.clear();
        options->sfdirActive = false;
        window->setupEnvironment();
    });
    options->fileAskFilename = false;
    options->fileFileType = 0;
    options->fileSampleFormat = 1;
    QString entry = folder.filePath(QStringLiteral("entry.wav"));
    if (route == QLatin1String("preferences' file")) {
        if (kind == QLatin1String("/dev/null"))
            entry = kind;
        options->fileOutputFilename = entry;
    } else if (route == QLatin1String("asked for")) {
        options->fileAskFilename = true;
        m_fixture.answers << QStringList{entry, QStringLiteral("WAVE Files (*.wav)")};
    } else if (route == QLatin1String("sound-file folder")) {
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("sounds")));
        options->sfdir = folder.filePath(QStringLiteral("sounds"));
        options->sfdirActive = true;
        window->setupEnvironment();
        options->fileOutputFilename = QStringLiteral("entry.wav");
        entry = QDir(options->sfdir).filePath(QStringLiteral("entry.wav"));
    } else if (route == QLatin1String("input file")) {
        options->fileInputFilenameActive = true;
        options->fileInputFilename = QStringLiteral("entry.wav"); // found beside the document
        options->fileOutputFilename = folder.filePath(QStringLiteral("out.wav"));
    } else {
        options->fileOutputFilename = folder.filePath(QStringLiteral("out.wav"));
        QVERIFY(QFile::remove(document));
        entry = document;
    }
    if (kind == QLatin1String("device"))
        QCOMPARE(::mknod(QFile::encodeName(entry).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    else if (kind == QLatin1String("device link"))
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), entry));
    else if (kind != QLatin1String("/dev/null"))
        QVERIFY(makeEntry(kind, entry));
    // Should the FIFO be opened after all, the test fails rather than hangs.
    std::optional<FifoUnblocker> unblocker;
    if (kind == QLatin1String("fifo"))
        unblocker.emplace(entry, std::chrono::milliseconds(waitLimitMs));
    m_fixture.prompts.clear();
    window->render();
    QVERIFY(m_fixture.answers.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(window->runControl()->playStarted());
        QVERIFY(m_fixture.prompts.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window->documents()[window->currentIndex()]->isRunning(),
                                 exchangeTimeoutMs);
        return;
    }
    QVERIFY(!window->runControl()->playStarted());
    QVERIFY(!window->documents()[window->currentIndex()]->isRunning());
    QList<PromptRequest> warnings;
    for (const PromptRequest &request : std::as_const(m_fixture.prompts)) {
        if (request.kind == PromptRequest::Warning)
            warnings << request;
    }
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(warnings[0].text, message.arg(entry));
    QVERIFY(!window->mainActions()->runAct->isChecked());
    // Left as it was: nothing was kept aside, nothing written in its place.
    struct stat status;
    QCOMPARE(::lstat(QFile::encodeName(entry).constData(), &status), 0);
    QVERIFY(kind == QLatin1String("fifo")     ? S_ISFIFO(status.st_mode)
            : kind == QLatin1String("socket") ? S_ISSOCK(status.st_mode)
                                              : S_ISCHR(status.st_mode));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("out.wav"))));
}

// A recording never writes into a FIFO that has its name: it takes the next free name.
void tst_TonelithRun::recordBesideAFifo()
{
    Tonelith *window = m_fixture.sharedWindow();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("take.csd"));
    QVERIFY(writeFile(path, csd("", "i 1 0 1\n")));
    const QString fifo = path + QStringLiteral("-000.wav");
    QVERIFY(makeEntry(QStringLiteral("fifo"), fifo));
    const FifoUnblocker unblocker(fifo, std::chrono::milliseconds(waitLimitMs));
    QVERIFY(window->loadFile(path) >= 0);
    m_fixture.prompts.clear();
    window->mainActions()->recordAct->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!window->mainActions()->recordAct->isChecked(), exchangeTimeoutMs);
    QCOMPARE(window->currentAudioFileName(), path + QStringLiteral("-001.wav"));
    QVERIFY(readFile(path + QStringLiteral("-001.wav")).startsWith("RIFF"));
}

void tst_TonelithRun::recordWhilePaused()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString path = write(QStringLiteral("paused.csd"), csd("", "i 1 0 30\n"));
    QVERIFY(window->loadFile(path) >= 0);
    const int index = window->currentIndex();
    window->play();
    QVERIFY(page(index)->isRunning());
    window->pause();
    CsoundEngine *engine = page(index)->getEngine();
    QVERIFY(engine->isPaused());
    window->mainActions()->recordAct->setChecked(true);
    QVERIFY(engine->isRecording());
    QVERIFY(engine->isPaused());
    window->mainActions()->recordAct->setChecked(false);
    QVERIFY(!engine->isRecording());
    QVERIFY(engine->isPaused());
    QCOMPARE(iconImage(window->tabs()->tabIcon(index)), themeImage("media-pause.png"));
    window->pause();
    QVERIFY(!engine->isPaused());
    QCOMPARE(iconImage(window->tabs()->tabIcon(index)), themeImage("media-play.png"));
    window->stopAll();
}

void tst_TonelithRun::codePadScoreLineToCurrent_data()
{
    QTest::addColumn<QString>("current"); // the kind of the current document
    QTest::addRow("untitled") << "untitled";
    QTest::addRow("orchestra") << "orc";
}

// A score line of the code pad reaches the current document's performance, as the pad's
// orchestra code does, not the last .csd that was current.
void tst_TonelithRun::codePadScoreLineToCurrent()
{
    QFETCH(QString, current);
    Tonelith *window = m_fixture.makeWindow();
    window->options()->askIfTemporary = false;
    window->options()->autoJoin = false;
    const QString csdPath = write(QStringLiteral("other.csd"), csd("", "f 0 30\n"));
    QVERIFY(window->loadFile(csdPath) >= 0);
    DocumentPage *other = page(window->currentIndex());
    window->play();
    QVERIFY(other->isRunning());
    QByteArray text = csd("", "f 0 30\n");
    if (current == QLatin1String("untitled")) {
        window->newFile();
        QString untitled = QString::fromUtf8(text);
        page(window->currentIndex())->loadTextString(untitled);
    } else {
        const qsizetype start = text.indexOf("sr =");
        const qsizetype end = text.indexOf("</CsInstruments>");
        const QString orc = write(QStringLiteral("pad.orc"), text.mid(start, end - start));
        QVERIFY(!write(QStringLiteral("pad.sco"), "f 0 30\n").isEmpty());
        QVERIFY(window->loadFile(orc) >= 0);
        const int orcIndex = window->isOpen(orc);
        QVERIFY(orcIndex >= 0);
        window->tabs()->setCurrentIndex(orcIndex);
        // Its companion chosen once and for all, as "Do not ask again" leaves it.
        page(orcIndex)->askForCompanion = false;
        page(orcIndex)->setCompanionFileName(m_fixture.files.filePath(QStringLiteral("pad.sco")));
    }
    const int index = window->currentIndex();
    DocumentPage *target = page(index);
    QVERIFY(target != other);
    window->play();
    QTRY_VERIFY_WITH_TIMEOUT(target->isRunning(), exchangeTimeoutMs);
    QCOMPARE(window->currentIndex(), index);
    auto *pad = qobject_cast<LiveCodeEditor *>(
        window->findChild<QDockWidget *>(QStringLiteral("Interactive Code Pad"))->widget());
    QVERIFY(pad);
    emit pad->evaluate(QStringLiteral("i 2 0.1 0.25\n"));
    QTRY_VERIFY_WITH_TIMEOUT(
        target->getConsole()->toPlainText().contains(QStringLiteral("EVENT-TWO")),
        exchangeTimeoutMs);
    QVERIFY(!other->getConsole()->toPlainText().contains(QStringLiteral("EVENT-TWO")));
    window->stopAll();
}

void tst_TonelithRun::outputsOutsideOwnFolder_data()
{
    QTest::addColumn<QString>("document");  // "untitled" or "protected"
    QTest::addColumn<bool>("folderChosen"); // else the home folder takes it
    QTest::addColumn<bool>("recording");    // else a render
    // clang-format off
    QTest::addRow("render, untitled")              << "untitled"  << true  << false;
    QTest::addRow("render, untitled, no folder")   << "untitled"  << false << false;
    QTest::addRow("render, protected")             << "protected" << true  << false;
    QTest::addRow("record, untitled")              << "untitled"  << true  << true;
    QTest::addRow("record, protected, no folder")  << "protected" << false << true;
    // clang-format on
}

// Renders and recordings of a document without a folder of the user's go to the last folder
// chosen, else home, never to the private temporary folder; the console names the whole path.
void tst_TonelithRun::outputsOutsideOwnFolder()
{
    QFETCH(QString, document);
    QFETCH(bool, folderChosen);
    QFETCH(bool, recording);
    QTemporaryDir chosen;
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    struct RestoreHome
    {
        QByteArray home;
        ~RestoreHome() { qputenv("HOME", home); }
    } restoreHome{oldHome};
    Tonelith *window = m_fixture.makeWindow();
    window->options()->askIfTemporary = false;
    window->options()->fileAskFilename = false;
    window->options()->fileOutputFilename.clear();
    window->setLastFileDirectory(folderChosen ? chosen.path() : QString());
    window->setLastUsedDirectory(QString());
    const QByteArray text = csd("", recording ? "i 1 0 30\n" : "i 1 0 0.2\n");
    if (document == QLatin1String("untitled")) {
        window->newFile();
        QString untitled = QString::fromUtf8(text);
        page(window->currentIndex())->loadTextString(untitled);
    } else {
        QVERIFY(window->loadFile(write(QStringLiteral("mine.csd"), text)) >= 0);
        page(window->currentIndex())->saveAsOnNextSave = true; // as the manual's files are
        window->setLastUsedDirectory(QString());               // named by the opening
    }
    const int index = window->currentIndex();
    const QString folder = (folderChosen ? chosen.path() : home.path()) + QLatin1Char('/');
    QString expected;
    if (recording) {
        window->play();
        QVERIFY(page(index)->isRunning());
        window->mainActions()->recordAct->setChecked(true);
        QVERIFY(page(index)->getEngine()->isRecording());
        expected = folder
                   + (document == QLatin1String("untitled") ? QStringLiteral("untitled.csd-000.wav")
                                                            : QStringLiteral("mine.csd-000.wav"));
        QCOMPARE(window->currentAudioFileName(), expected);
        QTRY_VERIFY_WITH_TIMEOUT(console(index).contains(expected), exchangeTimeoutMs);
        // Sound reaches the file (or the run's end closes the recording).
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(expected).size() > 44, exchangeTimeoutMs);
        window->mainActions()->recordAct->setChecked(false);
        window->stopAll();
    } else {
        window->render();
        expected = folder + QStringLiteral("test.wav");
        QCOMPARE(window->currentAudioFileName(), expected);
        QTRY_VERIFY_WITH_TIMEOUT(!page(index)->isRunning(), exchangeTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(console(index).contains(expected), exchangeTimeoutMs);
    }
    QVERIFY(readFile(expected).startsWith("RIFF"));
}

void tst_TonelithRun::statusBarFollowsTheRun_data()
{
    QTest::addColumn<QString>("ending");   // how the run goes on and ends
    QTest::addColumn<QStringList>("said"); // the status bar after each step
    // clang-format off
    QTest::addRow("end of the score") << "end"   << QStringList{"Running state.csd", "Stopped state.csd"};
    QTest::addRow("stop")             << "stop"  << QStringList{"Running state.csd", "Stopped state.csd"};
    QTest::addRow("pause, resume")    << "pause" << QStringList{"Running state.csd", "Paused state.csd", "Running state.csd", "Stopped state.csd"};
    QTest::addRow("stop all")         << "all"   << QStringList{"Running state.csd", "Stopped state.csd"};
    // clang-format on
}

// The status bar says what the run does, over the Run button's tip under the pointer
// ("Play (Audio:...)"), and what the run did once it is over.
void tst_TonelithRun::statusBarFollowsTheRun()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, said);
    Tonelith *window = m_fixture.makeWindow();
    const QByteArray score = ending == "end" ? "i 1 0 0.2\n" : "i 1 0 20\n";
    QVERIFY(window->loadFile(write(QStringLiteral("state.csd"), csd("", score))) >= 0);
    const int index = window->currentIndex();
    // What the pointer on the Run button shows.
    window->statusBar()->showMessage(window->mainActions()->runAct->statusTip());
    QStringList seen;
    window->play();
    QVERIFY(page(index)->isRunning());
    seen << window->statusBar()->currentMessage();
    if (ending == "pause") {
        window->pause();
        seen << window->statusBar()->currentMessage();
        window->pause();
        seen << window->statusBar()->currentMessage();
    }
    if (ending == "stop" || ending == "pause")
        window->stop();
    else if (ending == "all")
        window->stopAll();
    QTRY_VERIFY_WITH_TIMEOUT(!page(index)->isRunning(), exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(), said.last(),
                              exchangeTimeoutMs);
    seen << window->statusBar()->currentMessage();
    QCOMPARE(seen, said);
}

QTEST_MAIN(tst_TonelithRun)
#include "tst_tonelith_run.moc"
