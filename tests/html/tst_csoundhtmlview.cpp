/*
 * Drives a CsoundHtmlView dock with real pages in a real web engine and checks what it leaves on
 * disk, which Csound object its web channel offers the page, and what the page can do with it. A
 * test makes a document page, loads it into the dock, and then looks at the page file, the bridge
 * or the page's JavaScript state. The first load creates the web view, and page files are
 * inspected between that call and the next turn of the event loop, because the finished load
 * removes them. The window, dock and pages are new for every test run, while the lists, options
 * and temporary folder are shared, so tests that write there use document names of their own.
 */
#include "html/csoundhtmlview.h"

#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "tests/app/wavcheck.h"
#include "tests/engine/enginetesting.h"
#include "tests/testing.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// The default document: a Csound file with an empty instrument and one html element. The pageFiles
// test replaces the paragraph around "page" to make its edited leftover; if that paragraph changes
// here, the replacement finds nothing and the edited file equals the dock's own.
const QString pageText =
    QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n"
                   "<html><head><title>t</title></head><body><p>page</p></body></html>\n"
                   "</CsoundSynthesizer>\n");

} // namespace

// Qt Test runs the private slots in the order declared here, and calls init and cleanup around
// each data row, not just around each function. A slot whose name ends in _data fills the table
// for the slot of the same name without that ending.
class tst_CsoundHtmlView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void getElement_data();
    void getElement();
    void bootstrapScript();
    void bootstrapPlace_data();
    void bootstrapPlace();
    void pageFiles_data();
    void pageFiles();
    void failedLoadKeepsThePageFile();
    void twoDocksShowOneDocument();
    void pageFilesGoWithTheDock_data();
    void pageFilesGoWithTheDock();
    void bridgeFollowsTheDocument_data();
    void bridgeFollowsTheDocument();
    void pageDrivesTheRunOfItsOwnDocument();
    void pagesFindTheirBridgeQuietly();
    void realPage();
    void compilesOnTheirWayAreBounded_data();
    void compilesOnTheirWayAreBounded();
    void commentedScriptLinesDoNotRun();
    void inspectWithoutAPort();
    void inspectWindowGoesAtShutDown();
    void shutDownFinishesThePageRender();
    void rootWithTheSandbox();

private:
    // A document page named fileName holding text (not written to disk).
    DocumentPage *newPage(const QString &fileName, QString text = pageText);
    // Loads page and waits for the view's first finished load after it.
    bool loadAndWait(DocumentPage *page);
    // What script gives in the view's page; an invalid value when it gives nothing in 20 s.
    QVariant evaluate(const QString &script);

    std::unique_ptr<ConfigLists> m_lists;
    // The dock is handed a bare pointer to these options, so they must outlive it. Being declared
    // before m_window, they are destroyed after it.
    std::unique_ptr<CsoundOptions> m_options;
    std::unique_ptr<QWidget> m_window;
    // Not owned here: m_window deletes it. It has to be set to null whenever the window is reset.
    CsoundHtmlView *m_dock = nullptr;
    QTemporaryDir m_dir;
};

void tst_CsoundHtmlView::initTestCase()
{
    // Test mode moves the standard paths to separate locations, so the run does not touch the
    // user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_lists = std::make_unique<ConfigLists>();
    m_options = std::make_unique<CsoundOptions>(realTimeOptions(m_lists.get(), QString()));
}

// The dock is made before any page. QObject deletes children in the order they were added, so when
// the window goes, the dock goes first, while the pages it may still point to are alive.
void tst_CsoundHtmlView::init()
{
    m_window = std::make_unique<QWidget>();
    m_dock = new CsoundHtmlView(m_window.get());
    m_dock->setOptions(m_options.get());
}

void tst_CsoundHtmlView::cleanup()
{
    m_window.reset(); // the dock, then the pages (children made after it)
    m_dock = nullptr;
}

// Text that has been passed in replaces the default document entirely. Two pages may carry the
// same file name, which the tests use to load one document twice or into two docks.
DocumentPage *tst_CsoundHtmlView::newPage(const QString &fileName, QString text)
{
    auto *page = new DocumentPage(m_window.get(), nullptr, m_lists.get(), nullptr);
    page->setFileName(fileName);
    page->loadTextString(text);
    return page;
}

bool tst_CsoundHtmlView::loadAndWait(DocumentPage *page)
{
    // The view is made by the first load: the spy is set on it right after.
    m_dock->load(page);
    if (!m_dock->webView())
        return false;
    // Connecting after the load has started misses nothing, because the signal arrives through the
    // event loop, which first runs inside wait.
    QSignalSpy finished(m_dock->webView(), &QWebEngineView::loadFinished);
    // The signal's one argument tells whether the load succeeded.
    return finished.wait(20000) && finished.first().first().toBool();
}

// The table pins how an element is cut out of a text. The tag name is found in any case and comes
// out in lower case, whereas tags inside keep their spelling. Text before the opening and after
// the close is dropped, a missing close takes everything to the end, and no opening gives an empty
// string.
void tst_CsoundHtmlView::getElement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("capitals, text after the element")
        << "<HTML><HEAD>h</HEAD><body>x</body></HTML>tail"
        << "<html><HEAD>h</HEAD><body>x</body></html>";
    QTest::addRow("text before, no close") << "pre<Html>x" << "<html>x";
    // A second opening ends the element early: the result stops right after the second "html",
    // before its bracket, and has no closing tag.
    QTest::addRow("second opening before the close") << "<html>a<html>b</html>" << "<html>a<html";
    QTest::addRow("no element") << "<head>x</head>" << "";
    // clang-format on
}

void tst_CsoundHtmlView::getElement()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The leading colons pick the global function; a plain call would find the test slot of the
    // same name, which takes no arguments.
    QCOMPARE(::getElement(text, QStringLiteral("html")), expected);
}

// Pins the injected script character by character, as pairs of indent and text. The script wraps
// nine compile and play calls: function arguments are taken out as the callback, the rest is sent,
// and a counter goes up until the answer settles, whether it succeeds or fails. With 128 calls
// pending, the next gets -1 without being sent, and the console warning comes once per page. A
// caller that passes a callback gets its answer there and no promise back.
void tst_CsoundHtmlView::bootstrapScript()
{
    // clang-format off
    const QList<std::pair<int, QString>> lines = {
        {0, R"(<script type="text/javascript" src="qrc:///qtwebchannel/qwebchannel.js"></script>)"},
        {0, R"(<script type="text/javascript">)"},
        {0, R"("use strict";)"},
        {0, R"(document.addEventListener("DOMContentLoaded", function () {)"},
        {4, R"(try {)"},
        {8, R"(console.log("Initializing window.csound...");)"},
        {8, R"(window.channel = new QWebChannel(qt.webChannelTransport, function(channel) {)"},
        {8, R"(window.csound = channel.objects.csound;)"},
        {8, R"(if (typeof window.csound === 'undefined') {)"},
        {12, R"(alert('window.csound is undefined.');)"},
        {12, R"(return;)"},
        {8, R"(})"},
        {8, R"(if (window.csound === null) {)"},
        {12, R"(alert('window.csound is null.');)"},
        {12, R"(return;)"},
        {8, R"(})"},
        {8, R"(// At most 128 compiles on their way to Csound: one more answers -1 at once, unsent.)"},
        {8, R"(var onTheirWay = 0;)"},
        {8, R"(var warned = false;)"},
        {8, R"(["compileOrc", "CompileOrc", "evalCode", "EvalCode", "compileCsd", "CompileCsd",)"},
        {9, R"("compileCsdText", "CompileCsdText", "PlayCsd"].forEach(function (name) {)"},
        {12, R"(var call = csound[name];)"},
        {12, R"(if (typeof call !== "function"))"},
        {16, R"(return;)"},
        {12, R"(csound[name] = function () {)"},
        {16, R"(var args = [];)"},
        {16, R"(var callback = null;)"},
        {16, R"(for (var i = 0; i < arguments.length; ++i) {)"},
        {20, R"(if (typeof arguments[i] === "function"))"},
        {24, R"(callback = arguments[i];)"},
        {20, R"(else)"},
        {24, R"(args.push(arguments[i]);)"},
        {16, R"(})"},
        {16, R"(var answer;)"},
        {16, R"(if (onTheirWay >= 128) {)"},
        {20, R"(if (!warned))"},
        {24, R"(console.warn("Tonelith: compiles on their way");)"},
        {20, R"(warned = true;)"},
        {20, R"(answer = Promise.resolve(-1);)"},
        {16, R"(} else {)"},
        {20, R"(++onTheirWay;)"},
        {20, R"(answer = call.apply(csound, args);)"},
        {20, R"(var settled = function () { --onTheirWay; };)"},
        {20, R"(answer.then(settled, settled);)"},
        {16, R"(})"},
        {16, R"(if (!callback))"},
        {20, R"(return answer;)"},
        {16, R"(answer.then(callback);)"},
        {12, R"(};)"},
        {8, R"(});)"},
        {8, R"(csound.message("Initialized csound.\n");)"},
        {8, R"(});)"},
        {4, R"(} catch (e) {)"},
        {8, R"(alert("initialize_csound error: " + e.message);)"},
        {8, R"(console.log(e.message);)"},
        {4, R"(})"},
        {0, R"(});)"},
        {0, R"(</script>)"},
    };
    // clang-format on
    QString expected = QStringLiteral("\n");
    // The script starts with an empty line, which is why expected begins with a line feed that the
    // list does not show. Each list entry then adds its indent, its text and one line feed.
    for (const auto &[indent, text] : lines)
        expected += QString(indent, QLatin1Char(' ')) + text + QLatin1Char('\n');
    QCOMPARE(htmlBootstrapScript, expected);
    // The length counts the leading line feed and all indents. A change to the script needs both
    // the list and this number changed.
    QCOMPARE(htmlBootstrapScript.size(), 2254);
}

// The column "at" is the offset in the page where the script must start. After the head tag: the
// html tag takes 6 characters and the head tag 6 more, so 12, and capitals do not matter.
void tst_CsoundHtmlView::bootstrapPlace_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("at");
    QTest::addRow("after the head tag") << "<html><HEAD><title>t</title></HEAD></html>" << 12;
    // Without a head the script follows the html tag, attributes included: 5 characters for the
    // opening, 1 space, 9 for the attribute and 1 bracket make 16.
    QTest::addRow("after the html tag") << "<html lang=\"en\"><body>b</body></html>" << 16;
    // Only the beginning of the tag name is matched, so a header element counts as a head: 6 for
    // html, 6 for body and 8 for header make 20.
    QTest::addRow("a header opens like a head") << "<html><body><header>h</header></html>" << 20;
    // A tag that is never closed offers no place after it, so the script goes in front of the
    // whole text.
    QTest::addRow("no closing bracket") << "<html" << 0;
}

void tst_CsoundHtmlView::bootstrapPlace()
{
    QFETCH(QString, page);
    QFETCH(int, at);
    const QString result = insertBootstrapScript(page);
    QCOMPARE(result.mid(at, htmlBootstrapScript.size()), htmlBootstrapScript);
    // Cutting the script out again must give back the page unchanged: insertion neither replaces
    // nor drops a character.
    QCOMPARE(result.left(at) + result.mid(at + htmlBootstrapScript.size()), page);
}

// Turns the asynchronous call into a blocking one by running the event loop until the answer is
// there. The web view must exist already, so a load has to come first.
QVariant tst_CsoundHtmlView::evaluate(const QString &script)
{
    // Shared with the callback, which may come after a wait that gave up.
    auto result = std::make_shared<std::optional<QVariant>>();
    m_dock->webView()->page()->runJavaScript(script,
                                             [result](const QVariant &value) { *result = value; });
    if (!QTest::qWaitFor([result] { return result->has_value(); }, 20000))
        return QVariant();
    // The optional separates "no answer yet" from an answer that is itself an invalid value, as
    // undefined gives. The first star opens the shared pointer, the second the optional.
    return **result;
}

// The three places tried for the page file: "beside" is the document's name plus .html, "hidden"
// is a dotted name in the same folder for when that name is taken, and "private" is a folder
// elsewhere that other users cannot read.
void tst_CsoundHtmlView::pageFiles_data()
{
    QTest::addColumn<QString>("document");  // relative to a fresh folder, or absolute
    QTest::addColumn<QString>("expected");  // "beside", "hidden" or "private"
    QTest::addColumn<bool>("existingPage"); // a song.csd.html not written by the dock
    QTest::addColumn<bool>("readOnly");
    // A song.csd.html an earlier session left: "own" as the dock writes it now, "edited"
    // changed by the user since; "hidden": a .song.csd-AbCdEf.html it wrote; empty: none.
    QTest::addColumn<QString>("leftover");
    // 247 letters and .csd make 251 characters, which fits the usual limit of 255 for a file name.
    // Adding .html gives 256, so the document can exist but its page file cannot stand beside it.
    const QString longName = QString(247, QLatin1Char('L')) + QStringLiteral(".csd");
    // clang-format off
    QTest::addRow("beside a .csd")           << "song.csd"         << "beside"  << false << false << "";
    // The suffix is added to an .html document too, giving page.html.html, so the page file does
    // not overwrite the document.
    QTest::addRow("beside an .html")         << "page.html"        << "beside"  << false << false << "";
    QTest::addRow("beside a foreign file")   << "song.csd"         << "hidden"  << true  << false << "";
    QTest::addRow("over an earlier leftover") << "song.csd"        << "beside"  << false << false << "own";
    QTest::addRow("beside an edited leftover") << "song.csd"       << "hidden"  << false << false << "edited";
    // The hidden leftover has to disappear as well: the folder listing at the end of the test
    // accepts no file but the document and song.csd.html.
    QTest::addRow("beside a foreign file and a hidden leftover") << "song.csd" << "hidden" << true << false << "hidden";
    QTest::addRow("no room for a name beside") << longName         << "private" << false << false << "";
    QTest::addRow("built-in example")        << ":/examples/x.csd" << "private" << false << false << "";
    QTest::addRow("read-only folder")        << "song.csd"         << "private" << false << true  << "";
    QTest::addRow("folder that is gone")     << "gone/song.csd"    << "private" << false << false << "";
    // With no file name there is no folder to write beside.
    QTest::addRow("untitled")                << ""                 << "private" << false << false << "";
    // clang-format on
}

void tst_CsoundHtmlView::pageFiles()
{
    QFETCH(QString, document);
    QFETCH(QString, expected);
    QFETCH(bool, existingPage);
    QFETCH(bool, readOnly);
    QFETCH(QString, leftover);
    // Permission bits do not stop root, so the folder would not be read-only and the dock would
    // rightly write beside the document.
    if (readOnly && geteuid() == 0)
        QSKIP("root writes into a read-only folder");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Only a plain file name is written to disk. The untitled document, the built-in example and
    // the one in a missing folder exist as names alone.
    const bool onDisk = !document.isEmpty() && !document.startsWith(QLatin1String(":/"))
                        && !document.contains(QLatin1Char('/'));
    const QString path =
        onDisk || document.contains(QLatin1Char('/')) ? folder.filePath(document) : document;
    const QByteArray documentBytes = pageText.toUtf8();
    if (onDisk)
        QVERIFY(writeFile(path, documentBytes));
    const QByteArray foreign("<p>the user's own page</p>\n");
    if (existingPage)
        QVERIFY(writeFile(path + QStringLiteral(".html"), foreign));
    // Rebuilds the bytes the dock would write for this document: the html element with the
    // bootstrap script in it, as UTF-8. A leftover is recognised by comparing with exactly these
    // bytes.
    const QByteArray own =
        insertBootstrapScript(::getElement(pageText, QStringLiteral("html"))).toUtf8();
    const QByteArray edited = QByteArray(own).replace("<p>page</p>", "<p>the user's</p>");
    if (leftover == QLatin1String("hidden")) {
        QVERIFY(writeFile(folder.filePath(QStringLiteral(".song.csd-AbCdEf.html")), own));
    } else if (!leftover.isEmpty()) {
        const QByteArray old = leftover == QLatin1String("own") ? own : edited;
        QVERIFY(writeFile(path + QStringLiteral(".html"), old));
        // One changed paragraph is enough to make the file the user's: only an exact copy counts
        // as a leftover that may be overwritten.
        QCOMPARE(isLeftoverPageFile(path + QStringLiteral(".html"), own), old == own);
    }
    // This comes after the document and leftovers are written, since nothing can be created in the
    // folder afterwards. Execute permission stays, because without it the files inside could not
    // be reached.
    if (readOnly)
        QVERIFY(
            QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    DocumentPage *page = newPage(path);
    // An expected message that does not come fails the test, so this also checks which of the two
    // bridges the dock chose for the file name.
    QTest::ignoreMessage(QtDebugMsg,
                         path.endsWith(QLatin1String(".html"))
                             ? "Setting CsoundHtmlOnlyWrapper JavaScript object on load."
                             : "Setting CsoundWrapper JavaScript object on load.");
    // Not loadAndWait: no event loop may run before the checks below, or the load could finish and
    // take the page file with it.
    m_dock->load(page);
    const QString pageFile = m_dock->pageFileName();
    QVERIFY(!pageFile.isEmpty());
    QVERIFY(QFileInfo::exists(pageFile));
    QVERIFY(readFile(pageFile).contains("Initialized csound."));
    if (expected == QLatin1String("beside")) {
        QCOMPARE(pageFile, path + QStringLiteral(".html"));
    } else if (expected == QLatin1String("hidden")) {
        const QFileInfo info(pageFile);
        // The hidden file must be in the document's own folder, so that relative links in the page
        // still resolve.
        QCOMPARE(info.absolutePath(), QFileInfo(path).absolutePath());
        QVERIFY(info.fileName().startsWith(QStringLiteral(".song.csd-")));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".html")));
    } else {
        const QFileInfo info(pageFile);
        QVERIFY(!info.absolutePath().startsWith(folder.path()));
        // The folder in private use must give the group and others no right to read or write, as
        // the page holds the text of the user's document.
        QCOMPARE(QFile::permissions(info.absolutePath())
                     & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                        | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    // Removed once loaded; the document and a foreign page stay as they were.
    QSignalSpy finished(m_dock->webView(), &QWebEngineView::loadFinished);
    QVERIFY(finished.wait(20000));
    QVERIFY(finished.first().first().toBool());
    QVERIFY(!QFileInfo::exists(pageFile));
    if (onDisk) {
        QCOMPARE(readFile(path), documentBytes);
        // Nothing else is left in the folder, hidden or not.
        QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        // This name may rightly be there as a foreign or edited file, and is compared with its old
        // content below. Ignoring it hides no leftover of the dock, whose own page file was
        // checked to be gone above.
        left.removeAll(QStringLiteral("song.csd.html"));
        QCOMPARE(left, QStringList{QFileInfo(path).fileName()});
    }
    if (existingPage)
        QCOMPARE(readFile(path + QStringLiteral(".html")), foreign);
    if (leftover == QLatin1String("edited"))
        QCOMPARE(readFile(path + QStringLiteral(".html")), edited);
    // A later successful load (a navigation) removes nothing more.
    if (existingPage) {
        m_dock->removeTemporaryHtmlFile(true);
        QCOMPARE(readFile(path + QStringLiteral(".html")), foreign);
    }
    // The write permission is given back so that QTemporaryDir can delete the folder's content
    // when it goes out of scope.
    if (readOnly)
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner);
}

// After a failed load the page file stays, and the next load of the same document must recognise
// it as the dock's own and reuse its name. The document is never written to disk; its folder is
// enough.
void tst_CsoundHtmlView::failedLoadKeepsThePageFile()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.csd"));
    m_dock->load(newPage(path));
    const QString pageFile = m_dock->pageFileName();
    QCOMPARE(pageFile, path + QStringLiteral(".html"));
    QSignalSpy finished(m_dock->webView(), &QWebEngineView::loadFinished);
    // Reports a failed load to the dock by hand, before the real one has had a chance to finish.
    m_dock->removeTemporaryHtmlFile(false);
    QVERIFY(QFileInfo::exists(pageFile));
    // The same document again: the dock's own file is written over, not set aside.
    m_dock->load(newPage(path));
    QCOMPARE(m_dock->pageFileName(), pageFile);
    // The last signal counts, not the first: the second load may cut the first one short, which
    // then reports failure. One spy serves both loads because the dock keeps its view.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && finished.last().first().toBool(), 20000);
    QVERIFY(!QFileInfo::exists(pageFile));
}

void tst_CsoundHtmlView::twoDocksShowOneDocument()
{
    // Two programs show one document: each page from a file of its own, and neither removes
    // the other's before that one's page has loaded.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("twin.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("html/twin_page.csd")), path));
    const QString text = fixtureText(QStringLiteral("html/twin_page.csd"));
    // Two docks in one process stand in for two programs. They share no page file state through
    // this test other than the folder itself.
    auto *second = new CsoundHtmlView(m_window.get());
    m_dock->load(newPage(path, text));
    const QString firstFile = m_dock->pageFileName();
    QCOMPARE(firstFile, path + QStringLiteral(".html"));
    QSignalSpy firstFinished(m_dock->webView(), &QWebEngineView::loadFinished);
    // The first page file is still in use here, as no event loop has run since it was written. The
    // second dock must therefore choose another name in the same folder.
    second->load(newPage(path, text));
    const QString secondFile = second->pageFileName();
    QVERIFY(!secondFile.isEmpty());
    QVERIFY(secondFile != firstFile);
    QCOMPARE(QFileInfo(secondFile).absolutePath(), QFileInfo(path).absolutePath());
    QSignalSpy secondFinished(second->webView(), &QWebEngineView::loadFinished);
    bool firstFileThere = true; // when the second page had loaded
    QObject watching;           // goes first: the connection ends with this function
    // Looks at the first file at the moment the second page finishes. Its absence is fine only if
    // the first page had already loaded; checking after both have loaded would come too late to
    // tell.
    connect(second->webView(), &QWebEngineView::loadFinished, &watching,
            [&] { firstFileThere = !firstFinished.isEmpty() || QFileInfo::exists(firstFile); });
    QTRY_VERIFY_WITH_TIMEOUT(!firstFinished.isEmpty() && !secondFinished.isEmpty(), 20000);
    QVERIFY(firstFinished.first().first().toBool());
    QVERIFY(secondFinished.first().first().toBool());
    QVERIFY(firstFileThere);
    QCOMPARE(m_dock->webView()->title(), QStringLiteral("twin"));
    QCOMPARE(second->webView()->title(), QStringLiteral("twin"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"twin.csd"});
}

// Crosses the two ways a dock can end with the states its page file can be in. The file must go in
// every case but one: when the user has saved something else under its name.
void tst_CsoundHtmlView::pageFilesGoWithTheDock_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("failedLoad"); // a failed load first kept the file, to be looked at
    QTest::addColumn<bool>("destroy");    // the dock is destroyed rather than shut down
    QTest::addColumn<bool>("savedOver");  // the user saved a file of their own over the kept one
    // clang-format off
    QTest::addRow("shut down while loading")         << "song.csd"  << false << false << false;
    QTest::addRow("destroyed while loading")         << "song.csd"  << false << true  << false;
    QTest::addRow("shut down after a failed load")   << "song.csd"  << true  << false << false;
    QTest::addRow("destroyed after a failed load")   << "song.csd"  << true  << true  << false;
    QTest::addRow("saved over, shut down")           << "song.csd"  << true  << false << true;
    QTest::addRow("saved over, destroyed")           << "song.csd"  << true  << true  << true;
    QTest::addRow("an .html document, shut down")    << "page.html" << false << false << false;
    QTest::addRow("an .html document, destroyed")    << "page.html" << false << true  << false;
    // clang-format on
}

void tst_CsoundHtmlView::pageFilesGoWithTheDock()
{
    QFETCH(QString, document);
    QFETCH(bool, failedLoad);
    QFETCH(bool, destroy);
    QFETCH(bool, savedOver);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(document);
    QVERIFY(writeFile(path, pageText.toUtf8()));
    m_dock->load(newPage(path));
    const QString pageFile = m_dock->pageFileName();
    QCOMPARE(pageFile, path + QStringLiteral(".html"));
    QVERIFY(QFileInfo::exists(pageFile));
    if (failedLoad) {
        m_dock->removeTemporaryHtmlFile(false);
        QVERIFY(QFileInfo::exists(pageFile));
    }
    const QByteArray own("<p>the user's own page</p>\n");
    // Overwrites the page file behind the dock's back. From here on the name is the dock's but the
    // content is not, and the content decides.
    if (savedOver)
        QVERIFY(writeFile(pageFile, own));
    if (destroy) {
        // Deleting the window deletes the dock with it, without a call to shutDown. The pointer is
        // cleared because the later cleanup and checks must not use it.
        m_window.reset();
        m_dock = nullptr;
    } else {
        QVERIFY(!m_dock->isShutDown());
        m_dock->shutDown();
        QVERIFY(m_dock->isShutDown());
        QVERIFY(!m_dock->webView()); // its page goes before the web engine's profile
        // One comparison covers both cases: the dock's own file is gone, and a file saved over it
        // is still there.
        QCOMPARE(QFileInfo::exists(pageFile), savedOver);
        // From now on no page is written or shown.
        m_dock->load(newPage(path));
        m_dock->loadFromUrl(QUrl::fromLocalFile(path));
        QVERIFY(!m_dock->webView());
    }
    if (savedOver) {
        QCOMPARE(readFile(pageFile), own);
        // The user's file is removed by the test itself, so that the final listing is the document
        // alone for every row.
        QVERIFY(QFile::remove(pageFile));
    }
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{document});
}

// The ending .html selects the page's own Csound instance, in any case of letters. The shorter
// .htm does not: it gets the bridge to the document's run, as a .csd does.
void tst_CsoundHtmlView::bridgeFollowsTheDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("standalone");
    QTest::addRow("Page.HTML") << "Page.HTML" << true;
    QTest::addRow("page.htm") << "page.htm" << false;
    QTest::addRow("song.csd") << "song.csd" << false;
}

void tst_CsoundHtmlView::bridgeFollowsTheDocument()
{
    QFETCH(QString, name);
    QFETCH(bool, standalone);
    DocumentPage *page = newPage(m_dir.filePath(name));
    QTest::ignoreMessage(QtDebugMsg,
                         standalone ? "Setting CsoundHtmlOnlyWrapper JavaScript object on load."
                                    : "Setting CsoundWrapper JavaScript object on load.");
    // The standalone instance is not made with the dock; loading an .html document creates it, and
    // the other branch below checks that other documents leave it uncreated.
    QVERIFY(!m_dock->standaloneBridge()->hasInstance());
    m_dock->load(page);
    // Both bridges are published under the one name csound, so the page's script is the same for
    // both kinds. Which object stands behind the name is what differs.
    QObject *published = m_dock->webChannel()->registeredObjects().value(QStringLiteral("csound"));
    QString received; // the console's messages, up to the clear at the end
    if (standalone) {
        QCOMPARE(published, m_dock->standaloneBridge());
        QVERIFY(m_dock->standaloneBridge()->hasInstance());
        // Its console and the run options: the page's messages reach the console once
        // started with the options (the null audio module).
        page->getConsole()->show();
        connect(page->getConsole(), &Console::logMessage, this,
                [&received](const QString &text) { received += text; });
        CsoundHtmlOnlyWrapper *bridge = m_dock->standaloneBridge();
        QCOMPARE(bridge->compileOrc(QStringLiteral("sr = 44100\nksmps = 32\n0dbfs = 1\n")), 0);
        QCOMPARE(bridge->start(), 0);
        bridge->message(QStringLiteral("to the console\n"));
        QTRY_VERIFY_WITH_TIMEOUT(received.contains(QStringLiteral("to the console")),
                                 exchangeTimeoutMs);
        QCOMPARE(bridge->getEnv(QStringLiteral("TONELITH_NONE")), QString());
        // For a standalone page, the dock's stop ends the performance itself, unlike for a
        // document's run, which it merely lets go of.
        m_dock->stop();
        QVERIFY(!bridge->isPlaying());
    } else {
        QCOMPARE(published, m_dock->documentBridge());
        QVERIFY(!m_dock->standaloneBridge()->hasInstance());
        QCOMPARE(m_dock->documentBridge()->engine(), page->getEngine());
    }
    // The test window is never shown, so isVisible alone would be false. isVisibleTo tells whether
    // the dock would appear together with its window.
    QVERIFY(m_dock->isVisible() || m_dock->isVisibleTo(m_window.get()));
    m_dock->clear();
    QVERIFY(m_dock->isHidden());
}

// getKsmps serves as the probe: the fixture's run answers 32, and a bridge with no running
// instance answers -1.
void tst_CsoundHtmlView::pageDrivesTheRunOfItsOwnDocument()
{
    // A plays; the user switches to B: B's page must not drive A's run.
    DocumentPage *a = newPage(m_dir.filePath(QStringLiteral("a.csd")),
                              fixtureText(QStringLiteral("html/page_title.csd")));
    DocumentPage *b = newPage(m_dir.filePath(QStringLiteral("b.csd")));
    CsoundOptions options =
        realTimeOptions(m_lists.get(), fixture(QStringLiteral("html/page_title.csd")));
    QCOMPARE(a->play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(a->getEngine()->isRunning(), exchangeTimeoutMs);
    m_dock->load(a);
    m_dock->setCsoundEngine(a->getEngine()); // the main window after a run request
    QCOMPARE(m_dock->documentBridge()->getKsmps(), 32);
    // The engine was attached explicitly for A, and loading B must replace it. B has not been
    // played, so its page finds no instance at all rather than A's.
    m_dock->load(b);
    QCOMPARE(m_dock->documentBridge()->getKsmps(), -1);
    // Back to A: its run again. The dock's stop lets go of a playing run only.
    m_dock->load(a);
    // Loading A is enough to find its run again; setCsoundEngine is not called a second time.
    QCOMPARE(m_dock->documentBridge()->getKsmps(), 32);
    m_dock->stop();
    QCOMPARE(m_dock->documentBridge()->getKsmps(), -1);
    // The dock's stop cut only the bridge: the bridge answers -1 while A's engine plays on.
    QVERIFY(a->getEngine()->isRunning());
    // Closing the attached document leaves the bridge without an instance.
    m_dock->load(a);
    // A is deleted while it is both loaded and playing. The bridge must not be left pointing to
    // the engine that goes with it. Qt takes a deleted child out of its parent, so the window will
    // not delete it again.
    delete a;
    QCOMPARE(m_dock->documentBridge()->getKsmps(), -1);
}

void tst_CsoundHtmlView::pagesFindTheirBridgeQuietly()
{
    // Pages of both kinds in turn, each after the last one's channel is up: each finds the
    // bridge of its own document, and the channel says nothing on the terminal.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Registered new object")));
    // Only the standalone bridge has a Play method, so its type tells the bridges apart. "none"
    // means the channel has not delivered the object yet.
    const QString kind = QStringLiteral("window.csound ? typeof window.csound.Play : 'none'");
    const QStringList documents = {QStringLiteral("one.csd"), QStringLiteral("page.html"),
                                   QStringLiteral("two.csd"), QStringLiteral("page.html")};
    for (const QString &name : documents) {
        DocumentPage *page = newPage(m_dir.filePath(name));
        QVERIFY(loadAndWait(page));
        const QString expected = name.endsWith(QLatin1String(".html"))
                                     ? QStringLiteral("function")
                                     : QStringLiteral("undefined");
        // A finished load does not mean the channel is up, since its objects arrive
        // asynchronously. Polling also makes sure the next page is loaded only after this one has
        // its bridge.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(kind).toString(), expected, 20000);
    }
}

void tst_CsoundHtmlView::realPage()
{
    // The fixture's script shows the library's version in the title, through the channel.
    const QString path = m_dir.filePath(QStringLiteral("title.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("html/page_title.csd")), path));
    DocumentPage *page = newPage(path, fixtureText(QStringLiteral("html/page_title.csd")));
    QString received;
    connect(page->getConsole(), &Console::logMessage, this,
            [&received](const QString &text) { received += text; });
    CsoundOptions options = realTimeOptions(m_lists.get(), path);
    // The run starts before the page is loaded: the bootstrap script sends its greeting once, and
    // it needs a running Csound to reach the console.
    QCOMPARE(page->play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(page->getEngine()->isRunning(), exchangeTimeoutMs);
    m_window->resize(500, 400);
    m_window->show();
    QVERIFY(loadAndWait(page));
    // The title is polled because the fixture's script sets it only after an answer has come back
    // through the channel, later than the load's end.
    QTRY_COMPARE_WITH_TIMEOUT(m_dock->webView()->title(),
                              QString::number(m_dock->documentBridge()->getVersion()), 20000);
    // The bootstrap's greeting went through the playing run to the document's console.
    QTRY_VERIFY_WITH_TIMEOUT(received.contains(QStringLiteral("Initialized csound.")),
                             exchangeTimeoutMs);
    QVERIFY(!m_dock->grab().isNull());
}

void tst_CsoundHtmlView::compilesOnTheirWayAreBounded_data()
{
    QTest::addColumn<bool>("ownInstance"); // an .html document; else a .csd's page of its run
    QTest::addRow("a document's run") << false;
    QTest::addRow("an .html page's own instance") << true;
}

void tst_CsoundHtmlView::compilesOnTheirWayAreBounded()
{
    // A page makes 1,000 compile calls at once. The web channel would queue them all: the
    // bootstrap script sends the bridge's burst and answers the others at once with -1,
    // unsent (the bridge's own budget never refuses one), said once in the console.
    QFETCH(bool, ownInstance);
    const QString flood = fixtureText(QStringLiteral("html/compile_flood.html"));
    DocumentPage *page = nullptr;
    // The flood page is used as it is for its own instance. For a document's run, it is placed
    // inside a playable Csound document just before the closing tag.
    if (ownInstance) {
        page = newPage(m_dir.filePath(QStringLiteral("flood.html")), flood);
    } else {
        const QString path = m_dir.filePath(QStringLiteral("flood.csd"));
        QVERIFY(writeFile(path, fixtureText(QStringLiteral("html/bridge_run.csd")).toUtf8()));
        // The note in the page's text is lengthened from 3 to 3600 seconds, so that the
        // performance does not end while the test waits for the answers.
        page = newPage(path, fixtureText(QStringLiteral("html/bridge_run.csd"))
                                 .replace(QStringLiteral("i1 0 3"), QStringLiteral("i1 0 3600"))
                                 .replace(QStringLiteral("</CsoundSynthesizer>"),
                                          flood + QStringLiteral("</CsoundSynthesizer>")));
        CsoundOptions options = realTimeOptions(m_lists.get(), path);
        QCOMPARE(page->play(&options), 0);
        QTRY_VERIFY_WITH_TIMEOUT(page->getEngine()->isRunning(), exchangeTimeoutMs);
        m_dock->setCsoundEngine(page->getEngine());
    }
    QString received;
    connect(page->getConsole(), &Console::logMessage, this,
            [&received](const QString &text) { received += text; });
    QVERIFY(loadAndWait(page));
    const QString burst = QString::number(CsoundPageBridge::compileBurst);
    // The fixture reports two counts, the calls that were sent and those answered at once. With
    // the 128 of the bootstrap script, 1,000 calls give "128 872". Until the page has counted
    // them, the expression gives an empty string and the poll goes on.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("window.answers || ''")).toString(),
                              burst + QLatin1Char(' ')
                                  + QString::number(1000 - CsoundPageBridge::compileBurst),
                              exchangeTimeoutMs);
    // Exactly one message is expected for all the refused calls together, not one for each.
    QTRY_COMPARE_WITH_TIMEOUT(
        received.count(QStringLiteral("compiles of the page wait for Csound")), 1,
        exchangeTimeoutMs);
    QVERIFY(!received.contains(QStringLiteral("Csound keeps memory for every compile")));
    if (!ownInstance)
        page->stop();
}

// Edit ▸ Comment/Uncomment on lines of the page's script: commented, they no longer run in the
// page; uncommented, they run again.
void tst_CsoundHtmlView::commentedScriptLinesDoNotRun()
{
    DocumentPage *page = newPage(m_dir.filePath(QStringLiteral("comment.csd")),
                                 fixtureText(QStringLiteral("html/comment.csd")));
    TextEditLineNumbers *editor = page->getView()->getMainEditor();
    const QString text = editor->toPlainText();
    // The range runs from the start of the function to the end of the line that sets window.ran.
    // If the line end is not found, to is -1 and the check below stops the test.
    const int from = int(text.indexOf(QStringLiteral("function send")));
    const int to = int(text.indexOf(QLatin1Char('\n'), text.indexOf(QStringLiteral("window.ran"))));
    QVERIFY(from > 0 && to > from);
    // Called again before uncommenting, with the offsets of the original text. The comment marks
    // have made the text longer by then, so the second selection ends short of the last line's
    // end.
    const auto selectScriptLines = [editor, from, to] {
        QTextCursor cursor(editor->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    };
    // Reads "function string" when the script lines ran and "undefined undefined" when they did
    // not. typeof gives an answer even for names that were never set.
    const QString ran = QStringLiteral("typeof window.send + ' ' + typeof window.ran");

    QVERIFY(loadAndWait(page));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(ran).toString(), QStringLiteral("function string"), 20000);
    selectScriptLines();
    page->comment();
    QVERIFY(page->getFullText().contains(QStringLiteral("//window.ran")));
    QVERIFY(loadAndWait(page));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(ran).toString(), QStringLiteral("undefined undefined"),
                              20000);
    selectScriptLines();
    page->comment();
    // Commenting twice must restore the text exactly, spaces included, before the page is loaded
    // for the last time.
    QCOMPARE(editor->toPlainText(), text);
    QVERIFY(loadAndWait(page));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(ran).toString(), QStringLiteral("function string"), 20000);
}

void tst_CsoundHtmlView::inspectWithoutAPort()
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The isNull test at the end relies on that to restore the right state.
    const QByteArray saved = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    const int windows = QApplication::topLevelWidgets().size();
    auto *hint = m_dock->findChild<QLabel *>(QStringLiteral("inspectHint"));
    QVERIFY(hint);
    QVERIFY(hint->isHidden());
    QTest::ignoreMessage(QtDebugMsg, "Debugging port not set or reading failed");
    m_dock->findChild<QPushButton *>(QStringLiteral("inspectButton"))->click();
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QVERIFY(!m_dock->webView()); // nothing was made
    // The dock says how to set a port.
    QVERIFY(!hint->isHidden());
    QVERIFY(hint->text().contains(QStringLiteral("\"Html remote debugging port\"")));
    QVERIFY(hint->text().contains(QStringLiteral("Configuration")));
    QVERIFY(hint->text().contains(QStringLiteral("restart")));
    if (!saved.isNull())
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", saved);
}

void tst_CsoundHtmlView::inspectWindowGoesAtShutDown()
{
    // Nothing listens there: the window shows an error page, which is all this needs.
    const QByteArray saved = qgetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:1");
    // The window of the test and any others already open are noted first, so that what remains
    // after removing them is what the button opened.
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    m_dock->findChild<QPushButton *>(QStringLiteral("inspectButton"))->click();
    m_dock->findChild<QPushButton *>(QStringLiteral("inspectButton"))->click(); // raised again
    QList<QWidget *> opened = QApplication::topLevelWidgets();
    for (QWidget *widget : before)
        opened.removeAll(widget);
    // The second click must bring the same window back instead of opening another.
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first()->findChild<QWebEngineView *>());
    QVERIFY(m_dock->findChild<QLabel *>(QStringLiteral("inspectHint"))->isHidden());
    const QPointer<QWidget> window = opened.first();
    m_dock->shutDown();
    // QPointer turns null when its object is destroyed. No event loop runs between shutDown and
    // this line, so the window must be deleted at once, not merely scheduled for deletion.
    QVERIFY(!window);
    if (saved.isNull())
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    else
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", saved);
}

// The dock's last act, as the window closes (on a signal too), stops the standalone page's
// performance: a file it renders is whole, not one whose header says it holds nothing.
void tst_CsoundHtmlView::shutDownFinishesThePageRender()
{
    CsoundOptions options = *m_options;
    options.rtUseOptions = false; // the page's own output, not the preferences' -odac
    // The dock now points to a local object, so the shared options are set again at the end,
    // before this one goes out of scope.
    m_dock->setOptions(&options);
    m_dock->load(newPage(m_dir.filePath(QStringLiteral("render.html"))));
    CsoundHtmlOnlyWrapper *bridge = m_dock->standaloneBridge();
    const QString output = m_dir.filePath(QStringLiteral("render.wav"));
    // The null device's input paces the render in real time: it is still going at shutdown.
    for (const QString &flag : {QStringLiteral("-o") + output, QStringLiteral("-W"),
                                QStringLiteral("-iadc"), QStringLiteral("-+rtaudio=null")})
        QCOMPARE(bridge->setOption(flag), 0);
    QCOMPARE(bridge->compileOrc(QStringLiteral("sr = 44100\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"
                                               "instr 1\n a1 oscili 0.2, 440\n outs a1, a1\n"
                                               "endin\n")),
             0);
    // A note of 600 seconds cannot finish within the test, so the render can end only because the
    // dock stops it.
    QCOMPARE(bridge->readScore(QStringLiteral("i1 0 600")), 0);
    QCOMPARE(bridge->Play(), 0);
    // Waits until sound data has been written, so that shutdown interrupts a real render. For
    // 16-bit stereo at 44100 Hz, 32768 bytes are about 0.19 s of sound.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 32768, exchangeTimeoutMs);
    QVERIFY(bridge->isPlaying());
    m_dock->shutDown();
    // The bridge is still used after shutDown: it stays alive until the dock itself is deleted.
    QVERIFY(!bridge->isPlaying());
    // wavDefect gives an empty text for a whole file; otherwise its text becomes the failure
    // message.
    const QString defect = wavDefect(readFile(output));
    QVERIFY2(defect.isEmpty(), qPrintable(defect));
    m_dock->setOptions(m_options.get());
}

// Runs only as root, while the read-only row of pageFiles runs only as another user, so no single
// run covers both.
void tst_CsoundHtmlView::rootWithTheSandbox()
{
    if (geteuid() != 0)
        QSKIP("only root is refused");
    // Chromium would end the program: the dock says why and writes no page file.
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // main made sure the variable is set, so for this test it has to be taken away to bring the
    // sandbox back.
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    QVERIFY(!webEngineCanStart());
    const QString path = m_dir.filePath(QStringLiteral("root.csd"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not start as root"));
    m_dock->load(newPage(path));
    // Restored before the remaining checks, since the last one expects the web engine to be
    // allowed again. The answer of webEngineCanStart must therefore follow the environment at each
    // call and not be remembered.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
    QVERIFY(!m_dock->webView());
    QVERIFY(m_dock->findChild<QLabel *>(QStringLiteral("webEngineRefusal")));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".html")));
    QVERIFY(webEngineCanStart());
}

// Written out instead of using Qt Test's macro, because the environment and the attribute have to
// be set before the application object exists. Flags already given by the caller are left
// untouched.
int main(int argc, char *argv[])
{
    // Chromium refuses to start as root with its sandbox.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    // Qt WebEngine needs shared OpenGL contexts, and Qt takes this attribute into account only if
    // it is set before the application is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_CsoundHtmlView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_csoundhtmlview.moc"
