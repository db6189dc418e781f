/*
 * Drives a real main window through Qt Test and checks its page handling: how many documents fit,
 * where a new tab lands, what the recent list and last directory keep, and how settings, companion
 * files and files handed over by the system are treated. Tests share one fixture, which writes the
 * input files, builds the window and records prompts in a list instead of leaving them to a user.
 * A test typically creates its window, acts on it and compares documents, tabs and recorded
 * prompts. The fixture is reset before a test and its window destroyed afterwards, so no test may
 * count on pages left by another.
 */
#include "windowfixture.h"

#include "app/fileopeneater.h"
#include "app/tonelith.h"
#include "base/documenttext.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A complete document that plays 440 Hz at a tenth of full scale. The score line "i 1 0 2" starts
// instrument 1 at once and holds it for two seconds, which gives a test time to act while the page
// is running.
const QByteArray shortCsd = "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
                            "sr = 44100\nksmps = 64\nnchnls = 2\n0dbfs = 1\ninstr 1\n"
                            "aSig oscili 0.1, 440\nouts aSig, aSig\nendin\n</CsInstruments>\n"
                            "<CsScore>\ni 1 0 2\n</CsScore>\n</CsoundSynthesizer>\n";

} // namespace

class tst_TonelithPages : public QObject
{
    Q_OBJECT
private:
    // Returns the path of the written file, which tests pass to the window and compare with later.
    // Callers give their own bytes where line ends or file type matter, as in the companion tests.
    QString file(const QString &name, const QByteArray &bytes = shortCsd)
    {
        return m_fixture.writeFile(name, bytes);
    }
    // Shared by the whole run, so the init and cleanup slots below have to bring it back to a
    // known state around each test.
    WindowFixture m_fixture;

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase() { m_fixture.tearDown(); }
    // Qt Test calls init and cleanup around each test function and, for a data-driven one, around
    // each row. cleanup also runs after a failed QVERIFY has returned early, which is why the
    // tests do not destroy their window themselves.
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.destroyWindow(); }

    void documentLimit();
    void newPageRightOfCurrent();
    void recentList();
    void unnamedDocumentKeepsLastDirectory();
    void typingInRunningPage();
    void configureAcceptedAppliesAndStores();
    void configureCancelled();
    void changeNewLines_data();
    void changeNewLines();
    void companionJoin();
    void companionUnreadable();
    void fileOpenEvents();
    void serverAfterKilledInstance();
    void passThroughs();
};

void tst_TonelithPages::documentLimit()
{
    Tonelith *window = m_fixture.makeWindow();
    // Fills up from whatever number of pages the new window starts with, so the test does not
    // depend on that number.
    while (window->documents().size() < 32)
        window->newFile();
    // Drops anything recorded while filling, so that the single prompt counted below must come
    // from the refused page.
    m_fixture.prompts.clear();
    QVERIFY(!window->makeNewPage(QString(), QStringLiteral("text")));
    QCOMPARE(window->documents().size(), 32);
    QCOMPARE(window->tabs()->count(), 32);
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Warning);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("Please close a document before opening another."));
    // Closing one allows the next.
    window->deleteTab(0);
    QVERIFY(window->makeNewPage(QString(), QStringLiteral("text")));
}

void tst_TonelithPages::newPageRightOfCurrent()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString a = file(QStringLiteral("A.csd"));
    const QString b = file(QStringLiteral("B.csd"));
    const QString c = file(QStringLiteral("C.csd"));
    // Removes the page the window starts with, leaving A, B and C at indexes 0, 1 and 2.
    window->deleteTab(0);
    for (const QString &path : {a, b, c})
        QVERIFY(window->loadFile(path) >= 0);
    window->tabs()->setCurrentIndex(1);
    QCOMPARE(window->currentIndex(), 1);
    // With B current at index 1, the new page must go to index 2 and push C to 3. It also becomes
    // current, and the document list and the tab widget must agree on that position.
    QVERIFY(window->makeNewPage(QString(), QStringLiteral("new")));
    QStringList names;
    for (DocumentPage *page : std::as_const(window->documents()))
        names.append(QFileInfo(page->getFileName()).fileName());
    QCOMPARE(names, QStringList({"A.csd", "B.csd", "", "C.csd"}));
    QCOMPARE(window->currentIndex(), 2);
    QCOMPARE(window->tabs()->currentIndex(), 2);
    QCOMPARE(window->tabs()->widget(2), window->documents()[2]->getView());
}

void tst_TonelithPages::recentList()
{
    Tonelith *window = m_fixture.makeWindow();
    QStringList paths;
    for (int i = 0; i < 21; ++i)
        paths.append(file(QStringLiteral("r%1.csd").arg(i)));
    for (int i = 0; i < 21; ++i) {
        QVERIFY(window->makeNewPage(paths[i], QStringLiteral("x")));
        // Keeps at most eight pages open while the list grows. By the end r13 to r20 remain, so
        // r10, reopened below, is a listed file whose page has already been closed.
        if (window->documents().size() > 8)
            window->deleteTab(0);
    }
    // Of 21 files the list keeps 20, newest first: r20 leads and r0, the oldest, has dropped out.
    QCOMPARE(window->recentFileNames().size(), 20);
    QCOMPARE(window->recentFileNames().first(), paths[20]);
    QVERIFY(!window->recentFileNames().contains(paths[0]));
    // A listed file stays where it is.
    QVERIFY(window->makeNewPage(paths[10], QStringLiteral("x")));
    QCOMPARE(window->recentFileNames().first(), paths[20]);
    // With r20 at index 0, r10 stands at 20 - 10 = 10, and reopening it must not move it to the
    // front.
    QCOMPARE(window->recentFileNames().indexOf(paths[10]), 10);
    QCOMPARE(window->lastUsedDirectory(), m_fixture.files.path() + QLatin1Char('/'));
}

void tst_TonelithPages::unnamedDocumentKeepsLastDirectory()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString path = file(QStringLiteral("kept.csd"));
    QVERIFY(window->loadFile(path) >= 0);
    // Taken after the load, so it is the state that the resource page and the untitled page must
    // both leave unchanged.
    const QStringList recent = window->recentFileNames();
    QCOMPARE(window->lastUsedDirectory(), m_fixture.files.path() + QLatin1Char('/'));
    // A resource page leaves both as they are.
    QVERIFY(window->makeNewPage(QStringLiteral(":/examples/x.csd"), QStringLiteral("x")));
    QCOMPARE(window->lastUsedDirectory(), m_fixture.files.path() + QLatin1Char('/'));
    // So does an untitled one: the folder the user chose last stays the dialogs' start.
    window->newFile();
    QCOMPARE(window->recentFileNames(), recent);
    QCOMPARE(window->lastUsedDirectory(), m_fixture.files.path() + QLatin1Char('/'));
}

void tst_TonelithPages::typingInRunningPage()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString path = file(QStringLiteral("typing.csd"));
    QVERIFY(window->loadFile(path) >= 0);
    window->play(true, -1);
    QTRY_VERIFY_WITH_TIMEOUT(window->documents()[window->currentIndex()]->isRunning(), waitLimitMs);
    // Cleared after the page has started, so the modified flag checked below can only come from
    // the typing.
    window->setWindowModified(false);
    // A semicolon starts a Csound comment, so the typed text does not alter the music.
    QTest::keyClicks(window->documents()[window->currentIndex()]->getView()->getMainEditor(),
                     QStringLiteral(";x"));
    QVERIFY(window->isWindowModified());
    // Icons cannot be compared directly, so both are rendered at 16 by 16 and compared as images.
    // Typing must leave the play icon on the tab of a running page.
    QCOMPARE(window->tabs()->tabIcon(window->currentIndex()).pixmap(16, 16).toImage(),
             QIcon(QStringLiteral(":/themes/breeze/media-play.png")).pixmap(16, 16).toImage());
    window->stopAll();
}

void tst_TonelithPages::configureAcceptedAppliesAndStores()
{
    Tonelith *window = m_fixture.makeWindow();
    // Set before the dialog opens. Accepting it without touching a field must then carry 60 both
    // to the open editor and to the stored settings.
    window->options()->tabWidth = 60;
    bool shown = false;
    // Has to be queued before configure(), which does not return until its modal dialog is closed.
    // The timer fires inside the dialog's own event loop and presses OK from there. Capturing
    // shown by reference works because this function is still waiting in configure() at that
    // moment.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown = true;
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    });
    window->configure();
    // Proves that the dialog really appeared, so the checks below do not pass on values that were
    // there anyway.
    QVERIFY(shown);
    QCOMPARE(window->documents()[0]->getView()->getMainEditor()->tabStopDistance(), 60.0);
    QCOMPARE(QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
                 .value(QStringLiteral("Options/Editor/tabWidth"))
                 .toInt(),
             60);
}

void tst_TonelithPages::configureCancelled()
{
    Tonelith *window = m_fixture.makeWindow();
    QTimer::singleShot(0, this, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    window->configure();
    // Expects no key whatsoever, not just no tab width, so the settings must be empty when the
    // test begins.
    QVERIFY(QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).allKeys().isEmpty());
}

void tst_TonelithPages::changeNewLines_data()
{
    // The rule behind the rows: a CR LF pair becomes one LF, and a CR without a following LF
    // becomes one LF too. So in "x\r\r\r\n" the first two CRs give one LF each and the last CR
    // pairs with the LF, three in total.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    // clang-format off
    QTest::addRow("CR CR LF and CR") << QByteArray("a\r\r\nb\rc")  << QByteArray("a\n\nb\nc");
    QTest::addRow("two CR LF")        << QByteArray("\r\n\r\n")     << QByteArray("\n\n");
    QTest::addRow("no CR")            << QByteArray("a\nb\n\nc")    << QByteArray("a\nb\n\nc");
    QTest::addRow("CR CR CR LF")      << QByteArray("x\r\r\r\n")    << QByteArray("x\n\n\n");
    // clang-format on
}

void tst_TonelithPages::changeNewLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    ::changeNewLines(bytes);
    QCOMPARE(bytes, expected);
}

void tst_TonelithPages::companionJoin()
{
    const QString orc = file(QStringLiteral("piece.orc"), "instr 1\nendin\n");
    file(QStringLiteral("piece.sco"), "s1\r\ns2");
    QString name = orc;
    QString text = QStringLiteral("instr 1\nendin\n");
    // Takes the orchestra's name and text and changes both in place: the name becomes that of the
    // score, the text a full document built from the two files.
    QVERIFY(fillCompanionSco(name, text));
    QCOMPARE(name, m_fixture.files.filePath(QStringLiteral("piece.sco")));
    // The score's CR LF is turned into LF and its unfinished last line "s2" gets an end, so the
    // closing tag starts on its own line. The orchestra is followed by one more line end, hence
    // the blank line before its closing tag.
    QCOMPARE(text, QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
                                  "<CsInstruments>\ninstr 1\nendin\n\n</CsInstruments>\n"
                                  "<CsScore>\ns1\ns2\n</CsScore>\n</CsoundSynthesizer>\n"));
    // The score's side, with an orchestra whose last line has no end.
    const QString sco = file(QStringLiteral("other.sco"), "i 1 0 1\n");
    file(QStringLiteral("other.orc"), "instr 1\r\nendin");
    name = sco;
    text = QStringLiteral("i 1 0 1\n");
    // The same join from the other side: here the text passed in is the score, and the orchestra
    // is read from disk. The sections still come out with instruments before score.
    QVERIFY(fillCompanionOrc(name, text));
    QCOMPARE(text, QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
                                  "<CsInstruments>\ninstr 1\nendin\n\n</CsInstruments>\n"
                                  "<CsScore>\ni 1 0 1\n</CsScore>\n</CsoundSynthesizer>\n"));
}

void tst_TonelithPages::companionUnreadable()
{
    // A folder of the companion's name exists but cannot be read as a file.
    const QString orc = file(QStringLiteral("lone.orc"), "instr 1\nendin\n");
    QVERIFY(QDir(m_fixture.files.path()).mkdir(QStringLiteral("lone.sco")));
    QString name = orc;
    QString text = QStringLiteral("instr 1\nendin\n");
    QVERIFY(!fillCompanionSco(name, text));
    // On failure the caller's text stays as it was, but the name has already moved to the
    // companion, so a caller that needs the original name must keep a copy.
    QCOMPARE(text, QStringLiteral("instr 1\nendin\n"));
    QCOMPARE(name, m_fixture.files.filePath(QStringLiteral("lone.sco")));
}

void tst_TonelithPages::fileOpenEvents()
{
    const QString first = file(QStringLiteral("first.csd"));
    const QString second = file(QStringLiteral("second.csd"));
    const QString later = file(QStringLiteral("later.csd"));
    FileOpenEater eater;
    // Installed on the application object because that is where the file open events are posted.
    qApp->installEventFilter(&eater);
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(first));
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(second));
    QCoreApplication::processEvents();
    // With no window set, the paths are held back in order of arrival.
    QCOMPARE(eater.pendingFiles, QStringList({first, second}));
    Tonelith *window = m_fixture.makeWindow();
    // Starts from an empty window so that the held files land at indexes 0 and 1.
    window->deleteTab(0);
    QVERIFY(window->documents().isEmpty());
    // Handing over the window opens the held files at once and empties the list. Later events go
    // to the window without another call.
    eater.setMainWindow(window);
    QVERIFY(eater.pendingFiles.isEmpty());
    QCOMPARE(window->documents().size(), 2);
    QCOMPARE(window->documents()[0]->getFileName(), first);
    QCOMPARE(window->documents()[1]->getFileName(), second);
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(later));
    QTRY_COMPARE_WITH_TIMEOUT(window->documents().size(), 3, waitLimitMs);
    QCOMPARE(window->documents()[window->currentIndex()]->getFileName(), later);

    // Files handed over together, more than the window holds: opened in order, those
    // beyond the limit named in one message.
    m_fixture.prompts.clear();
    QStringList many;
    for (int i = 0; i < 32; ++i)
        many << file(QStringLiteral("many-%1.csd").arg(i));
    // Posted in one go, with no event handling in between, so that they arrive as one batch.
    for (const QString &path : std::as_const(many))
        QCoreApplication::postEvent(qApp, new QFileOpenEvent(path));
    // Three pages are open already, so 29 of the 32 files fit: indexes 0 to 28 open, and 29 to 31
    // are refused.
    QTRY_COMPARE_WITH_TIMEOUT(window->documents().size(), 32, waitLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.prompts.size(), 1, waitLimitMs);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    // The message shows paths with the platform's separators, so the expected paths are converted
    // before the search.
    for (const QString &path : many.mid(29))
        QVERIFY2(m_fixture.prompts[0].text.contains(QDir::toNativeSeparators(path)),
                 qPrintable(m_fixture.prompts[0].text));
    // Index 28 is the last file that fits. Checking that it is open and not named in the message
    // catches a limit that is off by one.
    QVERIFY(!m_fixture.prompts[0].text.contains(QDir::toNativeSeparators(many.at(28))));
    QCOMPARE(window->documents().last()->getFileName(), many.at(28));
    qApp->removeEventFilter(&eater);
}

// The socket of an instance killed without a chance to clean up does not block the next one.
void tst_TonelithPages::serverAfterKilledInstance()
{
    // The process id keeps runs at the same time from sharing a socket.
    const QString name = QStringLiteral("tonelith-test-%1").arg(QCoreApplication::applicationPid());
    // On Unix, QLocalServer places a plain name in the temporary directory, so the child must bind
    // this very path to get in the server's way.
    const QString path = QDir::cleanPath(QDir::tempPath() + QLatin1Char('/') + name);
    QProcess child;
    // The child binds and listens, then sends itself SIGKILL, which cannot be caught, so the
    // socket file stays on disk. Needs python3 on the search path.
    child.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import os, signal, socket\n"
                                                      "s = socket.socket(socket.AF_UNIX)\n"
                                                      "s.bind('%1')\ns.listen(1)\n"
                                                      "os.kill(os.getpid(), signal.SIGKILL)\n")
                                           .arg(path)});
    QVERIFY(child.waitForFinished(waitLimitMs));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Confirms the leftover file is there; without it the start below would prove nothing.
    QVERIFY(QFile::exists(path));
    Tonelith *window = m_fixture.makeWindow();
    window->setServerName(name);
    QVERIFY(window->startServer());
    // Connecting by name shows that the new server really listens there, beyond startServer()
    // reporting success.
    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(waitLimitMs));
}

void tst_TonelithPages::passThroughs()
{
    Tonelith *window = m_fixture.makeWindow();
    QCOMPARE(Tonelith::strippedName(QStringLiteral("/a/b/piece.csd")), QStringLiteral("piece.csd"));
    // Called by name through the meta-object system, which returns false if the window has no such
    // invokable method, so renaming the slot makes this fail.
    QVERIFY(QMetaObject::invokeMethod(window, "setParsedUDOs"));
    while (!window->documents().isEmpty())
        window->deleteTab(0);
    // Without a page nothing happens.
    QVERIFY(QMetaObject::invokeMethod(window, "setParsedUDOs"));
    QVERIFY(QMetaObject::invokeMethod(window, "gotoLineDialog"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(tst_TonelithPages)
#include "tst_tonelith_pages.moc"
