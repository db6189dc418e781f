/*
 * Runs a real main window to check the About box, the opcode catalogue filled at startup, and how
 * zoom and find behave while the help dock has the focus. The Risset tests set PATH first, then
 * make the window, then wait for the Risset answer, because the window works with whichever risset
 * PATH offers when it starts. A fake risset and its JSON report live in a temporary folder that is
 * new for each test. cleanup() takes the window down before it restores PATH and removes that
 * folder, so nothing still running loses its files.
 */
#include "app/tonelith.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "language/about.h"
#include "language/dockhelp.h"
#include "language/opentryparser.h"
#include "language/risset.h"

#include "tests/app/recordinglauncher.h"
#include "tests/app/windowfixture.h"
#include "tests/testing.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <memory>

class tst_TonelithAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void aboutWithoutRisset();
    void aboutListsRissetPlugins_data();
    void aboutListsRissetPlugins();
    void aboutLinksLeaveTheBoxOpen();
    void startupReadsPluginOpcodes();
    void findAndZoomFollowTheHelpDock();

private:
    // The fake risset on PATH, answering with `report` (@DIR@: its folder).
    void installFakeRisset(QByteArray report);
    // Returns a borrowed pointer: the window's outsidePrograms() owns the recorder, so it must not
    // be used after the window is destroyed.
    RecordingLauncher *installRecorder();

    WindowFixture m_fixture;
    // Held by pointer so that init() can replace the folder; destroying a QTemporaryDir deletes it
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedPath;
};

void tst_TonelithAbout::initTestCase()
{
    m_fixture.setUp();
    m_savedPath = qgetenv("PATH");
}

void tst_TonelithAbout::cleanupTestCase()
{
    m_fixture.tearDown();
}

void tst_TonelithAbout::init()
{
    // Qt Test runs this before each data row too, so every row starts with an empty folder. A
    // failed check here skips the test function.
    m_fixture.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_TonelithAbout::cleanup()
{
    m_fixture.destroyWindow();
    qputenv("PATH", m_savedPath);
    m_dir.reset();
}

// Takes the report by value because replace() edits it in place. With the folder /tmp/a,
// "@DIR@/root" is written as "/tmp/a/root".
void tst_TonelithAbout::installFakeRisset(QByteArray report)
{
    const QString dir = m_dir->path();
    QVERIFY(QFile::copy(fixture("risset/risset"), dir + "/risset"));
    // The copy needs the execute bit, or a search through PATH would pass over it.
    QVERIFY(QFile::setPermissions(dir + "/risset", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner));
    QVERIFY(QFile::copy(fixture("risset/plugin-opcodes.xml"), dir + "/plugin-opcodes.xml"));
    // Only the folder is made, without an opcodes.xml in it; startupReadsPluginOpcodes() relies on
    // the file being absent.
    QVERIFY(QDir(dir).mkpath("root"));
    QFile file(dir + "/report.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(report.replace("@DIR@", dir.toUtf8()));
    file.close();
    // The temporary folder comes first, so its risset is found before one in the system folders.
    qputenv("PATH", (dir + ":/usr/bin:/bin").toLocal8Bit());
}

RecordingLauncher *tst_TonelithAbout::installRecorder()
{
    auto recorder = std::make_unique<RecordingLauncher>();
    // Taken before the move, since the unique_ptr is null afterwards.
    RecordingLauncher *raw = recorder.get();
    m_fixture.window->outsidePrograms()->setLauncher(std::move(recorder));
    return raw;
}

void tst_TonelithAbout::aboutWithoutRisset()
{
    qputenv("PATH", "/usr/bin:/bin"); // no risset there, and Python has no such module
    m_fixture.makeWindow();
    QVERIFY(m_fixture.waitForRisset());
    QVERIFY(!m_fixture.window->risset()->isInstalled);
    const QString text = m_fixture.window->aboutText();
    QVERIFY(text.contains("<h2>"));
    QVERIFY(text.contains("Version 7.0.0-beta1</h2>"));
    QVERIFY2(text.contains("Using Csound version: <strong>6181</strong>, precision: "
                           "<strong>double (64-bit)</strong><br/>"),
             qPrintable(text));
    QVERIFY(text.contains("Risset package manager not found. See "));
    QVERIFY(!text.contains("<h3>Risset</h3>"));
    // No translation is built: none is credited.
    QVERIFY2(!text.contains("translation"), qPrintable(text));
    QVERIFY(text.contains(" Join/Read Csound Developer List</a><br />"));
    QVERIFY(text.endsWith("And other generous users.</a><br />"));
}

// Each row gives the JSON object for the report's "plugins", then fragments the box must and must
// not hold. In the first row e is listed before p although p is written first, e has no opcodes
// and gets an empty list, and q is left out because it is not installed.
void tst_TonelithAbout::aboutListsRissetPlugins_data()
{
    QTest::addColumn<QByteArray>("plugins");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");
    // clang-format off
    QTest::addRow("installed") << QByteArray(R"({"p": {"installed": true, "opcodes": ["a", "b"]},
                                                 "q": {"installed": false, "opcodes": ["c"]},
                                                 "e": {"installed": true}})")
        << QStringList{"<ul><li><strong>e</strong>: </li><li><strong>p</strong>: a, b</li></ul>"}
        << QStringList{"<strong>q</strong>", "No plugins installed"};
    // A plugin that is known but not installed counts as none: the sentence replaces the list, so
    // not even an empty <ul> may appear.
    QTest::addRow("none installed") << QByteArray(R"({"q": {"installed": false, "opcodes": ["c"]}})")
        << QStringList{"Plugins installed:<br/>No plugins installed<br/>"}
        << QStringList{"<ul>"};
    // Names end up in HTML, so they must be escaped: "<b>x" has to arrive as "&lt;b&gt;x", and the
    // raw form must be absent.
    QTest::addRow("markup in names") << QByteArray(R"({"<b>x": {"installed": true, "opcodes": ["<i>"]}})")
        << QStringList{"<li><strong>&lt;b&gt;x</strong>: &lt;i&gt;</li>"}
        << QStringList{"<b>x", "<i>"};
    // clang-format on
}

void tst_TonelithAbout::aboutListsRissetPlugins()
{
    QFETCH(QByteArray, plugins);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    // The row's object is spliced in as the last member, and the final brace closes the report.
    installFakeRisset(R"({"version": "1.4", "rissetroot": "@DIR@/root",
                          "opcodesxml": "@DIR@/root/opcodes.xml", "plugins": )"
                      + plugins + "}");
    m_fixture.makeWindow();
    QVERIFY(m_fixture.waitForRisset());
    QVERIFY(m_fixture.window->risset()->isInstalled);
    const QString text = m_fixture.window->aboutText();
    QVERIFY(text.contains("<hr><h3>Risset</h3>"));
    QVERIFY(text.contains("Risset package manager found, version: <strong>1.4</strong><br/>"));
    QVERIFY(!text.contains("Risset package manager not found"));
    for (const QString &part : expected)
        QVERIFY2(text.contains(part), qPrintable(text));
    for (const QString &part : absent)
        QVERIFY2(!text.contains(part), qPrintable(part));
}

// The box runs modally: a timer looks at it, clicks a link and closes it. With
// TONELITH_GRAB_DIR set, a picture of it is saved there.
void tst_TonelithAbout::aboutLinksLeaveTheBoxOpen()
{
    installFakeRisset(R"({"version": "1.4", "rissetroot": "@DIR@/root",
                          "opcodesxml": "@DIR@/root/opcodes.xml",
                          "plugins": {"poly": {"installed": true, "opcodes": ["poly", "polyseq"]},
                                      "else": {"installed": true, "opcodes": ["crackle"]}}})");
    m_fixture.makeWindow();
    QVERIFY(m_fixture.waitForRisset());
    m_fixture.window->options()->browser.clear();
    RecordingLauncher *recorder = installRecorder();
    bool seen = false;
    bool openAfterClick = false;
    QString title;
    // Queued before about() is called, because that call blocks in the box's own event loop, where
    // this timer then fires. The captured locals stay alive for as long as it blocks. If no box is
    // found, `seen` stays false and the test fails below.
    QTimer::singleShot(0, m_fixture.window, [&] {
        auto *box = m_fixture.window->findChild<About *>();
        if (!box)
            return;
        seen = true;
        title = box->windowTitle();
        QTextBrowser *text = box->getTextEdit();
        QVERIFY(!text->openLinks());
        QVERIFY(text->toPlainText().contains("poly: poly, polyseq"));
        const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
        if (!grabs.isEmpty())
            box->grab().save(grabs + QStringLiteral("/about.png"));
        // Emits the signal that a click on a link would send, so no mouse position in the rendered
        // text is needed.
        emit text->anchorClicked(QUrl(QStringLiteral("https://csound.com")));
        // Read before accept(), which hides the box in any case.
        openAfterClick = box->isVisible();
        box->accept();
    });
    m_fixture.window->about();
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("About Tonelith"));
    QVERIFY(openAfterClick);
    QCOMPARE(recorder->urls, QList<QUrl>{QUrl(QStringLiteral("https://csound.com"))});
    QVERIFY(!m_fixture.window->findChild<About *>()); // deleted after it closed
}

void tst_TonelithAbout::startupReadsPluginOpcodes()
{
    // The report names an opcodes.xml that is not there: Risset is asked to write it.
    installFakeRisset(fixtureText("risset/report.json").toUtf8());
    // The document holds one plugin opcode, onlya, and one built-in, oscili, so that their colours
    // can be compared below.
    const QString document = m_fixture.writeFile(
        QStringLiteral("plugin.csd"), "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\n"
                                      "a1 onlya 1\na2 oscili 1\nendin\n</CsInstruments>\n"
                                      "</CsoundSynthesizer>\n");
    QVERIFY(!document.isEmpty());
    m_fixture.makeWindow({document});
    QVERIFY(m_fixture.waitForRisset());
    Risset *risset = m_fixture.window->risset();
    QVERIFY(risset->isInstalled);
    QCOMPARE(risset->opcodesXmlPath, m_dir->filePath("root/opcodes.xml"));
    OpEntryParser *catalogue = m_fixture.window->opcodeTree();
    const QStringList names = catalogue->opcodeNameList();
    QVERIFY(names.contains("shared")); // in aaa (installed) and zzz (not)
    QVERIFY(names.contains("onlya"));
    // zop is recognised as an opcode but kept out of the name list: the two queries answer
    // differently for a plugin that is not installed.
    QVERIFY(!names.contains("zop"));
    QVERIFY(catalogue->isOpcode("zop"));
    QVERIFY(names.contains("oscili")); // built in
    // The document opened before the answer is coloured again: the plugin opcode as a
    // built-in one.
    DocumentPage *page = m_fixture.window->documents().value(m_fixture.window->currentIndex());
    QVERIFY(page);
    QCOMPARE(page->getFileName(), document);
    const QTextDocument *text = page->getView()->getMainEditor()->document();
    // Reads the colour the highlighter put on a word's first character. For "a2 oscili 1" the
    // column is 3, and a range of start 3 and length 6 covers columns 3 to 8. Without a covering
    // range the colour is invalid.
    const auto colourOf = [text](const QString &word) {
        const QTextBlock block = text->find(word).block();
        const int column = static_cast<int>(block.text().indexOf(word));
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.start <= column && column < range.start + range.length)
                return range.format.foreground().color();
        }
        return QColor();
    };
    // Needed before the comparison: two invalid colours would be equal and the test would pass
    // with no highlighting at all.
    QVERIFY(colourOf("oscili").isValid());
    QCOMPARE(colourOf("onlya"), colourOf("oscili"));
}

void tst_TonelithAbout::findAndZoomFollowTheHelpDock()
{
    m_fixture.makeWindow();
    QVERIFY(m_fixture.waitForRisset());
    Tonelith *window = m_fixture.window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    DockHelp *dock = window->findChild<DockHelp *>();
    dock->show();
    auto *browser = dock->findChild<QTextBrowser *>("text");
    auto *findLine = dock->findChild<QLineEdit *>("findLine");
    // A widget gets the keyboard focus only in the active window, so this precedes setFocus().
    QApplication::setActiveWindow(window);
    browser->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(dock->hasFocus(), waitLimitMs);
    const int size = browser->font().pointSize();
    const double editorSize = window->options()->fontsize;
    window->increaseFontSize();
    // From size 10 this expects 11, then 9 after two steps down, which shows that both directions
    // reach the help text.
    QCOMPARE(browser->font().pointSize(), size + 1);
    window->decreaseFontSize();
    window->decreaseFontSize();
    QCOMPARE(browser->font().pointSize(), size - 1);
    QCOMPARE(window->options()->fontsize, editorSize); // the editors keep theirs
    QVERIFY(!findLine->isVisible());
    window->findReplace();
    QVERIFY(findLine->isVisible());
    QVERIFY(dock->findChild<QToolButton *>("toggleFindButton")->isChecked());
}

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(tst_TonelithAbout)
#include "tst_tonelith_about.moc"
