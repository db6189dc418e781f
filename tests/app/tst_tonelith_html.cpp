// The main window's HTML dock over whole sessions: the page files it writes beside documents
// never outlive a session, and a quit leaves the web engine no page to complain about.

#include "windowfixture.h"

#include "app/applogging.h"
#include "app/tonelith.h"
#include "document/documentpage.h"
#include "engine/consolewidget.h"
#include "html/csoundhtmlonlywrapper.h"
#include "html/csoundhtmlview.h"
#include "tests/app/programenvironment.h"
#include "tests/html/performanceendings.h"
#include "tests/testing.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray pageCsd = "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\nksmps = 64\n"
                           "nchnls = 2\n0dbfs = 1\ninstr 1\nendin\n</CsInstruments>\n"
                           "<CsScore>\ni 1 0 1\n</CsScore>\n"
                           "<html><head><title>song</title></head><body>song</body></html>\n"
                           "</CsoundSynthesizer>\n";
const QByteArray pageHtml =
    "<!DOCTYPE html>\n<html><head><title>page</title></head><body>page</body></html>\n";
const QByteArray plainCsd = "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\nksmps = 64\n"
                            "nchnls = 2\n0dbfs = 1\ninstr 1\nendin\n</CsInstruments>\n"
                            "<CsScore>\ni 1 0 0.2\n</CsScore>\n</CsoundSynthesizer>\n";

/// Every file of `folder`, hidden ones too, by name.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

/// The page file of pageCsd as the dock writes it.
QByteArray songPageFile()
{
    return insertBootstrapScript(getElement(QString::fromUtf8(pageCsd), QStringLiteral("html")))
        .toUtf8();
}

/// The tab of the document saved as fileName, -1 when none is open.
int tabOf(const Tonelith *window, const QString &fileName)
{
    for (int index = 0; index < window->documents().size(); ++index) {
        if (window->documents().at(index)->getFileName() == fileName)
            return index;
    }
    return -1;
}

/// The standalone page of the fixture that plays once loaded, its notes written into notes and
/// the answers of its two plays into answers.
QByteArray playingPage(const QString &notes, const QString &answers)
{
    return fixtureText(QStringLiteral("html/plays_at_each_visit.html"))
        .replace(QStringLiteral("NOTES_FILE"), notes)
        .replace(QStringLiteral("ANSWERS_FILE"), answers)
        .toUtf8();
}

/// The standalone page of the fixture whose first note writes "played" into notes and whose
/// second ends the performance by the orchestra line ending.
QByteArray endingPage(const QString &notes, const QString &ending)
{
    QString line = ending;
    line.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return fixtureText(QStringLiteral("html/ends_its_performance.html"))
        .replace(QStringLiteral("NOTES_FILE"), notes)
        .replace(QStringLiteral("ENDING"), line)
        .toUtf8();
}

/// What the entries under `root` are, by relative path, without following links: a file's
/// checksum, a link's target, or the kind of any other entry.
QMap<QString, QByteArray> entriesUnder(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray what;
        if (info.isSymLink())
            what = "link to " + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            what = "folder";
        else if (info.isFile())
            what = QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
        else
            what = "other";
        entries.insert(QDir(root).relativeFilePath(path), what);
    }
    return entries;
}

} // namespace

class tst_TonelithHtml : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_fixture.setUp();
        // As the program does, over the test's own handler: the log file takes debug lines.
        AppLogging::install();
    }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.destroyWindow(); }

    void closedSessionsLeaveNoPageFiles();
    void playedSessionsLeaveNoPageFiles();
    void standalonePagePlaysAfreshAtEachVisit();
    void entriesInThePageFilesPlaceStayTheUsers_data();
    void entriesInThePageFilesPlaceStayTheUsers();
    void standalonePageEndedByCsound_data();
    void standalonePageEndedByCsound();
    void pageMessagesReachConsoleAndLogOnce();

private:
    WindowFixture m_fixture;
};

void tst_TonelithHtml::closedSessionsLeaveNoPageFiles()
{
    // A .csd with a page, an .html document and a plain .csd, the last one current when the
    // window closes; each later session reopens them as they were.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString song = folder.filePath(QStringLiteral("song.csd"));
    const QString page = folder.filePath(QStringLiteral("page.html"));
    const QString plain = folder.filePath(QStringLiteral("plain.csd"));
    QVERIFY(writeFile(song, pageCsd));
    QVERIFY(writeFile(page, pageHtml));
    QVERIFY(writeFile(plain, plainCsd));
    // The page file an earlier session left beside the song: taken over, then removed.
    QVERIFY(writeFile(song + QStringLiteral(".html"), songPageFile()));
    const QStringList documents = {QStringLiteral("page.html"), QStringLiteral("plain.csd"),
                                   QStringLiteral("song.csd")};
    for (int session = 1; session <= 3; ++session) {
        Tonelith *window =
            m_fixture.makeWindow(session == 1 ? QStringList{song, page, plain} : QStringList());
        QCOMPARE(window->documents().size(), 3);
        QCOMPARE(window->documents().value(window->currentIndex())->getFileName(), plain);
        if (session == 1) {
            // The pages are written and shown while their documents are current.
            for (const QString &shown : {song, page, plain})
                window->tabs()->setCurrentIndex(tabOf(window, shown));
            QVERIFY(window->findChild<CsoundHtmlView *>()->webView());
            QVERIFY(!window->findChild<CsoundHtmlView *>()->pageFileName().isEmpty());
        }
        window->close();
        // At once: closing the tabs made each page document current again.
        QCOMPARE(filesIn(folder.path()), documents);
        QVERIFY(window->findChild<CsoundHtmlView *>()->isShutDown());
        QVERIFY(!window->findChild<CsoundHtmlView *>()->webView());
        m_fixture.destroyWindow();
        QCOMPARE(filesIn(folder.path()), documents);
    }
}

void tst_TonelithHtml::playedSessionsLeaveNoPageFiles()
{
    // The program itself, three times: "--play" ends with the run and quits without closing
    // its window, the page documents open behind the played one.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString song = folder.filePath(QStringLiteral("song.csd"));
    const QString page = folder.filePath(QStringLiteral("page.html"));
    const QString plain = folder.filePath(QStringLiteral("plain.csd"));
    QVERIFY(writeFile(song, pageCsd));
    QVERIFY(writeFile(page, pageHtml));
    QVERIFY(writeFile(plain, plainCsd));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QProcessEnvironment environment =
        programEnvironment(home.path(), QStringLiteral("tst_tonelith_html"));
    for (int session = 1; session <= 3; ++session) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(TONELITH_BINARY),
                      {QStringLiteral("--play"), song, page, plain});
        QVERIFY(program.waitForFinished(90000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(!errors.contains(QStringLiteral("Release of profile requested")),
                 qPrintable(errors));
        QCOMPARE(filesIn(folder.path()),
                 (QStringList{QStringLiteral("page.html"), QStringLiteral("plain.csd"),
                              QStringLiteral("song.csd")}));
    }
}

void tst_TonelithHtml::standalonePagePlaysAfreshAtEachVisit()
{
    // Each visit loads the page again; its Csound goes with the page the user leaves, so each
    // visit's note is the first of a fresh instance (it starts at score time 0, and the
    // instance's file holds it alone).
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString notes = folder.filePath(QStringLiteral("notes.txt"));
    const QString answers = folder.filePath(QStringLiteral("answers.txt"));
    const QString page = folder.filePath(QStringLiteral("page.html"));
    const QString plain = folder.filePath(QStringLiteral("plain.csd"));
    QVERIFY(writeFile(page, playingPage(notes, answers)));
    QVERIFY(writeFile(plain, plainCsd));
    const auto visit = [&](Tonelith *window) {
        CsoundHtmlOnlyWrapper *bridge = window->htmlView()->standaloneBridge();
        window->tabs()->setCurrentIndex(tabOf(window, page));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(notes), QByteArray("0.000\n"), 60000);
        // Play on the performing instance: refused.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(answers), QByteArray("0 -1\n"), 30000);
        QVERIFY(bridge->isPlaying());
        window->tabs()->setCurrentIndex(tabOf(window, plain));
        QVERIFY(!bridge->isPlaying());
        QCOMPARE(readFile(notes), QByteArray("0.000\n"));
        QVERIFY(QFile::remove(notes));
        QVERIFY(QFile::remove(answers));
    };

    // Opened behind the document shown: not loaded, nothing plays.
    Tonelith *window = m_fixture.makeWindow({page, plain});
    QCOMPARE(window->currentIndex(), tabOf(window, plain));
    QVERIFY(!window->htmlView()->webView());
    QVERIFY(!window->htmlView()->standaloneBridge()->isPlaying());
    // The first visit, then away and back three times.
    for (int i = 0; i < 4 && !QTest::currentTestFailed(); ++i)
        visit(window);
    if (QTest::currentTestFailed())
        return;
    m_fixture.destroyWindow();

    // Restored at start-up behind another tab: nothing plays until its tab is shown.
    window = m_fixture.makeWindow();
    QCOMPARE(window->documents().size(), 2);
    QCOMPARE(window->currentIndex(), tabOf(window, plain));
    QVERIFY(!window->htmlView()->webView());
    QVERIFY(!window->htmlView()->standaloneBridge()->isPlaying());
    QVERIFY(!QFile::exists(notes));
    visit(window);
}

void tst_TonelithHtml::entriesInThePageFilesPlaceStayTheUsers_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addRow("FIFO") << "fifo";
    QTest::addRow("link to /dev/zero") << "zero";
    QTest::addRow("dangling link out of the folder") << "dangling";
    QTest::addRow("link to a file elsewhere") << "elsewhere";
    QTest::addRow("a leftover the user edited") << "edited";
    QTest::addRow("the dock's own leftover") << "own";
}

void tst_TonelithHtml::entriesInThePageFilesPlaceStayTheUsers()
{
    // Whatever has the page file's name beside the document is the user's, unless it holds
    // exactly what the dock writes: the program starts and shows the page all the same, and
    // leaves every entry, and every file outside the document's folder, as it was.
    QFETCH(QString, entry);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("music")));
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("elsewhere")));
    const QString song = root.filePath(QStringLiteral("music/song.csd"));
    QVERIFY(writeFile(song, pageCsd));
    const QByteArray place = QFile::encodeName(song + QStringLiteral(".html"));
    const QByteArray own = songPageFile();
    if (entry == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(place.constData(), 0644), 0);
    } else if (entry == QLatin1String("zero")) {
        QCOMPARE(::symlink("/dev/zero", place.constData()), 0);
    } else if (entry == QLatin1String("dangling")) {
        QCOMPARE(::symlink("../elsewhere/published.html", place.constData()), 0);
    } else if (entry == QLatin1String("elsewhere")) {
        QVERIFY(writeFile(root.filePath(QStringLiteral("elsewhere/kept.html")), "<p>kept</p>\n"));
        QCOMPARE(::symlink("../elsewhere/kept.html", place.constData()), 0);
    } else if (entry == QLatin1String("edited")) {
        QVERIFY(writeFile(QFile::decodeName(place),
                          QByteArray(own).replace("<body>song", "<body>the user's song")));
    } else {
        QVERIFY(writeFile(QFile::decodeName(place), own));
    }
    QMap<QString, QByteArray> expected = entriesUnder(root.path());
    if (entry == QLatin1String("own"))
        expected.remove(QStringLiteral("music/song.csd.html")); // taken over, then removed

    Tonelith *window = m_fixture.makeWindow({song});
    QVERIFY(window->htmlView()->webView());
    QTRY_COMPARE_WITH_TIMEOUT(window->htmlView()->webView()->title(), QStringLiteral("song"),
                              60000);
    m_fixture.destroyWindow();
    QCOMPARE(entriesUnder(root.path()), expected);
}

void tst_TonelithHtml::standalonePageEndedByCsound_data()
{
    addPerformanceEndingRows();
}

void tst_TonelithHtml::standalonePageEndedByCsound()
{
    // The page's orchestra ends its performance (exitnow keeps its instance's lock held for
    // good): another tab, coming back, the page loaded again (as a second start hands it
    // over) and closing the window wait for none of it, and each visit plays the page.
    QFETCH(QString, ending);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString notes = folder.filePath(QStringLiteral("notes.txt"));
    const QString page = folder.filePath(QStringLiteral("page.html"));
    const QString plain = folder.filePath(QStringLiteral("plain.csd"));
    QVERIFY(writeFile(page, endingPage(notes, ending)));
    QVERIFY(writeFile(plain, plainCsd));
    Tonelith *window = m_fixture.makeWindow({page, plain});
    CsoundHtmlOnlyWrapper *bridge = window->htmlView()->standaloneBridge();
    const auto played = [&] {
        QTRY_COMPARE_WITH_TIMEOUT(readFile(notes), QByteArray("played\nending\n"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!bridge->isPlaying(), 30000);
        QVERIFY(QFile::remove(notes));
    };
    window->tabs()->setCurrentIndex(tabOf(window, page));
    played();
    if (QTest::currentTestFailed())
        return;
    window->tabs()->setCurrentIndex(tabOf(window, plain));
    window->tabs()->setCurrentIndex(tabOf(window, page));
    played();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(window->loadFile(page), tabOf(window, page));
    played();
    if (QTest::currentTestFailed())
        return;
    m_fixture.destroyWindow();
}

void tst_TonelithHtml::pageMessagesReachConsoleAndLogOnce()
{
    // A page whose Csound prints a line in pieces, with a console.log line and a call of an
    // undefined function: the console shows each once, the JavaScript ones with the line of
    // the document they come from, and the log file takes the console's lines once, whole,
    // beside debug lines that each start with their prefix and say something.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString page = folder.filePath(QStringLiteral("messages.html"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("html/page_messages.html")), page));
    const QString log = folder.filePath(QStringLiteral("page.log"));
    Tonelith *window = m_fixture.makeWindow();
    window->options()->logFile = log;
    window->openLogFile();
    QVERIFY(window->logDevice()->isOpen());
    QVERIFY(window->loadFile(page) >= 0);
    const auto console = [window, &page] {
        return window->documents().value(tabOf(window, page))->getConsole()->toPlainText();
    };
    QTRY_VERIFY_WITH_TIMEOUT(console().contains(QStringLiteral("page note two\n")), 60000);
    const QString shown = console();
    QCOMPARE(shown.count(QStringLiteral("JavaScript, line 6: page log line\n")), 1);
    QCOMPARE(shown.count(QStringLiteral("JavaScript error, line 16: Uncaught ReferenceError: "
                                        "undefinedFunction is not defined\n")),
             1);
    QCOMPARE(shown.count(QStringLiteral("JavaScript")), 2); // nothing of the bootstrap script
    QCOMPARE(shown.count(QStringLiteral("page note one\n")), 1);
    QCOMPARE(shown.count(QStringLiteral("page note two\n")), 1);
    window->options()->logFile.clear();
    window->openLogFile(); // closes the file: what the console has ended is in it

    QStringList consoleLines = shown.split(QLatin1Char('\n'));
    consoleLines.removeLast(); // the line not ended yet, if any
    QStringList logLines;      // the log's lines that are not debug lines
    const QRegularExpression debugLine(QStringLiteral("^\\[D\\]\\[[^]]*\\] .*\\S"));
    const QList<QByteArray> written = readFile(log).split('\n');
    QVERIFY(written.last().isEmpty());
    for (const QByteArray &bytes : written.mid(1, written.size() - 2)) {
        const QString line = QString::fromUtf8(bytes);
        if (line.startsWith(QLatin1String("[D]")))
            QVERIFY2(debugLine.match(line).hasMatch(), qPrintable(line));
        else
            logLines.append(line);
    }
    QCOMPARE(logLines.mid(0, consoleLines.size()), consoleLines);
    const QByteArray text = readFile(log);
    for (const char *once :
         {"page note one", "page note two", "page log line", "undefinedFunction"})
        QVERIFY2(text.count(once) == 1, once);
}

int main(int argc, char *argv[])
{
    // Chromium refuses to start as root with its sandbox.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_TonelithHtml test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tonelith_html.moc"
