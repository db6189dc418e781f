/*
 * Tests how a help lookup ends: in the help dock, in an outside browser, in a message box, or
 * nowhere. A test builds a window over a temporary copy of the fixture manual, triggers a lookup
 * by word, cursor position or menu entry, then reads the dock's page, the prompts kept by the
 * window fixture and the calls kept by a recording launcher. The dock starts on the index page, so
 * a source still equal to the index means that nothing was shown there. Plugin opcodes take
 * another path, through a fake Risset placed on PATH, whose documentation build finishes after the
 * lookup has returned.
 */
#include "recordinglauncher.h"
#include "windowfixture.h"

#include "app/mainactions.h"
#include "app/tonelith.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "engine/options.h"
#include "language/dockhelp.h"
#include "language/risset.h"
#include "tests/testing.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>

namespace {

// The tests that read this folder skip themselves when the page they need is absent, so the suite
// also runs on machines without an installed manual.
const QString kInstalledManual = QStringLiteral("/usr/share/doc/csound-doc/html");

} // namespace

// Qt Test calls init() and cleanup() around every data row, not just around every test function,
// so a row begins without the window, prompts or PATH of the row before. What initTestCase()
// prepares is shared by all rows and has to stay unchanged.
class tst_TonelithHelp : public QObject
{
    Q_OBJECT
private:
    /// A window whose manual is the fixture manual, the dock showing its index, and a recorder
    /// in front of outside programs.
    Tonelith *makeWindow()
    {
        Tonelith *window = m_fixture.makeWindow();
        // The manual folder is held twice: csdocdir is the user's setting, docDir the dock's own
        // copy. Both are set here so that they agree at the start; tests about their relation
        // change one of them afterwards.
        window->options()->csdocdir = m_manual;
        // An empty browser option sends addresses to the recorder's urls; a program named here
        // would show up in its starts instead, as externalBrowserProgram() checks.
        window->options()->browser.clear();
        window->findChild<DockHelp *>()->docDir = m_manual;
        window->findChild<DockHelp *>()->loadFile(index());
        auto recorder = std::make_unique<RecordingLauncher>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr null.
        // Ownership passes on with setLauncher(), so m_recorder merely observes, and it refers to
        // the current window's launcher only after makeWindow() has run in the same test.
        m_recorder = recorder.get();
        window->outsidePrograms()->setLauncher(std::move(recorder));
        return window;
    }
    // Looked up afresh on each call from the fixture's current window, so no pointer to a
    // destroyed window's browser is kept between rows.
    QTextBrowser *browser() const
    {
        return m_fixture.window->findChild<DockHelp *>()->findChild<QTextBrowser *>();
    }
    QString index() const { return m_manual + QStringLiteral("/index.html"); }
    /// A document holding `line`, the cursor just inside `cursorAt` (or at the start).
    DocumentPage *pageWithCursor(const QString &line, const QString &cursorAt)
    {
        Tonelith *window = m_fixture.window;
        // The added newline keeps position 1 valid even when the line is empty. A null result
        // means that the page could not be made; callers check it with QVERIFY.
        if (!window->makeNewPage(QString(), line + QLatin1Char('\n')))
            return nullptr;
        DocumentPage *page = window->documents().value(window->currentIndex());
        auto *editor = page->getView()->getMainEditor();
        QTextCursor cursor = editor->textCursor();
        // One past the start of the first match puts the cursor between two characters of the
        // word. In "-n --ksmps=64" the text "64" begins at 11, so the cursor goes to 12, between
        // the 6 and the 4. When the text is not found, indexOf() gives -1, qMax() makes it 0 and
        // the cursor lands at 1.
        cursor.setPosition(qMax(0, static_cast<int>(line.indexOf(cursorAt))) + 1);
        editor->setTextCursor(cursor);
        return page;
    }

    /// Puts a fake Risset on PATH (the risset fixture answering with its report) in `dir`;
    /// `pages` names the opcodes whose plugin pages exist from the start.
    bool installFakeRisset(const QString &dir, const QStringList &pages)
    {
        // The leading :: is needed: the variable's name hides the helper function of the same name
        // from its own initializer onwards.
        const QDir fixture(::fixture(QStringLiteral("risset")));
        const QDir fake(dir);
        QFile report(fixture.filePath(QStringLiteral("report.json")));
        // The steps run left to right and stop at the first failure. QFile::copy() refuses to
        // overwrite, so `dir` has to be a fresh folder; a second install into the same one returns
        // false. The owner's execute permission lets the copied script be started from PATH.
        if (!report.open(QIODevice::ReadOnly)
            || !QFile::copy(fixture.filePath(QStringLiteral("risset")),
                            fake.filePath(QStringLiteral("risset")))
            || !QFile::setPermissions(fake.filePath(QStringLiteral("risset")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner)
            || !QFile::copy(fixture.filePath(QStringLiteral("plugin-opcodes.xml")),
                            fake.filePath(QStringLiteral("plugin-opcodes.xml")))
            || !fake.mkpath(QStringLiteral("root")) || !fake.mkpath(QStringLiteral("html/opcodes")))
            return false;
        QFile filled(fake.filePath(QStringLiteral("report.json")));
        // The report's @DIR@ marks become the fake's real folder, so the paths it gives lead into
        // this temporary directory. The file is flushed when `filled` goes out of scope, before
        // the caller makes a window that could read it.
        if (!filled.open(QIODevice::WriteOnly)
            || filled.write(report.readAll().replace("@DIR@", dir.toUtf8())) < 0)
            return false;
        for (const QString &page : pages) {
            QFile html(fake.filePath(QStringLiteral("html/opcodes/%1.html").arg(page)));
            if (!html.open(QIODevice::WriteOnly))
                return false;
            html.write("<html><body><h1>" + page.toUtf8() + "</h1></body></html>\n");
        }
        // The fake's folder goes in front, so its risset is found before one installed on the
        // machine. Building on the saved PATH rather than the current one keeps the folders of
        // earlier rows from piling up.
        qputenv("PATH", (dir + QLatin1Char(':')).toUtf8() + m_savedPath);
        return true;
    }

    WindowFixture m_fixture;
    QByteArray m_savedPath;
    QTemporaryDir m_root; // the manual's copy, and a page beside it that no lookup may reach
    QString m_manual;
    RecordingLauncher *m_recorder = nullptr;

private slots:
    void initTestCase();
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init() { m_fixture.reset(); }
    void cleanup()
    {
        // The window goes first, while PATH still leads to the fake, and only then is the saved
        // PATH put back for the next row.
        m_fixture.destroyWindow();
        qputenv("PATH", m_savedPath);
    }

    void lookupWord_data();
    void lookupWord();
    void lookupAtCursor_data();
    void lookupAtCursor();
    void externalBrowserProgram();
    void noManualDirectory_data();
    void noManualDirectory();
    void installedManual();
    void quickReferenceFromHelpMenu();
    void pluginOpcode_data();
    void pluginOpcode();
};

// Runs once before the tests. If a check here fails, Qt Test runs none of the test functions, so
// no row is judged against a half-copied manual.
void tst_TonelithHelp::initTestCase()
{
    m_fixture.setUp();
    m_savedPath = qgetenv("PATH");
    QVERIFY(m_root.isValid());
    QDir root(m_root.path());
    QVERIFY(root.mkdir(QStringLiteral("manual")));
    m_manual = root.filePath(QStringLiteral("manual"));
    const QDir fixture(::fixture(QStringLiteral("manual")));
    const QStringList pages = fixture.entryList({QStringLiteral("*.html")}, QDir::Files);
    // A missing or changed fixture folder fails here. Otherwise entryList() could come back empty
    // and the rows that expect no page would pass for the wrong reason.
    QCOMPARE(pages.size(), 7);
    for (const QString &page : pages)
        QVERIFY(QFile::copy(fixture.filePath(page), m_manual + QLatin1Char('/') + page));
    QFile outside(root.filePath(QStringLiteral("x.html")));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("<html><body>outside the manual</body></html>\n");
}

void tst_TonelithHelp::lookupWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("external");
    QTest::addColumn<QString>("page"); // shown in the dock; empty: the dock keeps its page
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("address"); // handed to the browser; %M the manual folder
    // clang-format off
    QTest::newRow("directive")      << "#include"     << false << "include.html"        << "include"   << "";
    // The word and its page may differ in name: 0dbfs leads to Zerodbfs.html, while the anchor
    // keeps the word's spelling. The next row shows that case matters, as 0DBFS finds nothing.
    QTest::newRow("0dbfs")          << "0dbfs"        << false << "Zerodbfs.html"       << "0dbfs"     << "";
    QTest::newRow("0DBFS ordinary") << "0DBFS"        << false << ""                    << ""          << "";
    // Joined to the manual folder, "../x" would reach the x.html written by initTestCase(), which
    // does exist, so an unchanged dock here is a refusal and not a missing file. The next row goes
    // further: its path leads back to a real page inside the manual and is still refused.
    QTest::newRow("parent folder")  << "../x"         << false << ""                    << ""          << "";
    QTest::newRow("path to a page") << "../manual/oscili" << false << ""                << ""          << "";
    QTest::newRow("CsOptions")      << "CsOptions"    << false << "CommandUnifile.html" << "CsOptions" << "";
    QTest::newRow("chn_k")          << "chn_k"        << false << "chn.html"            << "chn_k"     << "";
    QTest::newRow("opcode")         << "oscili"       << false << "oscili.html"         << "oscili"    << "";
    QTest::newRow("no page")        << "poscil3"      << false << ""                    << ""          << "";
    QTest::newRow("empty word")     << ""             << false << ""                    << ""          << "";
    QTest::newRow("flag")           << "--realtime"   << false << "CommandFlagsCategory.html" << ""    << "";
    QTest::newRow("web address")    << "http://x.org" << false << ""                    << ""          << "http://x.org";
    QTest::newRow("secure address") << "https://x.org" << false << ""                   << ""          << "";
    QTest::newRow("external")       << "oscili"       << true  << ""                    << ""          << "file://%M/oscili.html";
    QTest::newRow("external 0dbfs") << "0dbfs"        << true  << ""                    << ""          << "file://%M/Zerodbfs.html";
    QTest::newRow("external none")  << "poscil3"      << true  << ""                    << ""          << "";
    // clang-format on
}

void tst_TonelithHelp::lookupWord()
{
    QFETCH(QString, word);
    QFETCH(bool, external);
    QFETCH(QString, page);
    QFETCH(QString, anchor);
    QFETCH(QString, address);
    Tonelith *window = makeWindow();
    // Hiding the dock and unchecking its action first makes the later checks meaningful: a dock
    // found open afterwards was opened by the lookup.
    window->findChild<DockHelp *>()->hide();
    window->mainActions()->showHelpAct->setChecked(false);
    window->helpForEntry(word, external);
    QVERIFY(m_fixture.prompts.isEmpty());
    if (page.isEmpty()) {
        QCOMPARE(browser()->source(), QUrl::fromLocalFile(index()));
        // isHidden() reports the dock's own hidden flag and does not depend on the main window
        // being on screen, as isVisible() would.
        QVERIFY(window->findChild<DockHelp *>()->isHidden());
    } else {
        QCOMPARE(browser()->source().toLocalFile(), m_manual + QLatin1Char('/') + page);
        QCOMPARE(browser()->source().fragment(), anchor);
        QVERIFY(!window->findChild<DockHelp *>()->isHidden());
        QVERIFY(window->mainActions()->showHelpAct->isChecked());
    }
    QVERIFY(m_recorder->starts.isEmpty());
    if (address.isEmpty()) {
        QVERIFY(m_recorder->urls.isEmpty());
    } else {
        QCOMPARE(m_recorder->urls.size(), 1);
        QCOMPARE(m_recorder->urls[0].toString(), address.replace(QStringLiteral("%M"), m_manual));
        QVERIFY(!m_recorder->urls[0].hasFragment());
    }
}

void tst_TonelithHelp::lookupAtCursor_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cursorAt");
    QTest::addColumn<QString>("searched"); // the word handed to the lookup
    QTest::addColumn<QString>("page");     // empty: nothing shown
    QTest::addColumn<bool>("docDirSet");   // the dock's manual folder becomes the setting's
    // clang-format off
    QTest::newRow("first flag counts")  << "--dither --realtime"     << "realtime" << "--dither"   << "CommandFlagsCategory.html" << false;
    QTest::newRow("unknown flag first") << "--foo --realtime"        << "realtime" << "realtime"   << ""            << true;
    QTest::newRow("unknown flag, word") << "--foo oscili"            << "oscili"   << "oscili"     << "oscili.html" << true;
    // The value is cut off at = or :, so a cursor inside "64" still searches for "--ksmps". The
    // short "-n" before it is passed over.
    QTest::newRow("flag with value")    << "-n --ksmps=64"           << "64"       << "--ksmps"    << "CommandFlagsCategory.html" << false;
    QTest::newRow("flag with colon")    << "--env:INCDIR=/x"         << "INCDIR"   << "--env"      << "CommandFlagsCategory.html" << false;
    QTest::newRow("plus flag")          << "-+rtaudio=null"          << "null"     << "-+rtaudio"  << "CommandFlagsCategory.html" << false;
    QTest::newRow("opcode line")        << "aSig oscili 0.5, 440"    << "oscili"   << "oscili"     << "oscili.html" << true;
    QTest::newRow("special word")       << "0dbfs = 1"               << "0dbfs"    << "0dbfs"      << "Zerodbfs.html" << true;
    // clang-format on
}

void tst_TonelithHelp::lookupAtCursor()
{
    QFETCH(QString, line);
    QFETCH(QString, cursorAt);
    QFETCH(QString, searched);
    QFETCH(QString, page);
    QFETCH(bool, docDirSet);
    Tonelith *window = makeWindow();
    const QString elsewhere = m_root.filePath(QStringLiteral("elsewhere"));
    // The dock is pointed away from the setting, so a page found in the fixture manual must have
    // come through csdocdir. The folder need not exist, as the test just compares its path. Flag
    // lookups leave docDir at this value; the other lookups replace it with the setting, even when
    // no page is found.
    window->findChild<DockHelp *>()->docDir = elsewhere;
    QVERIFY(pageWithCursor(line, cursorAt));
    // Cleared after the page is made, so that the message looked for below comes from the
    // triggered action.
    m_fixture.clearLog();
    window->mainActions()->setHelpEntryAct->trigger();
    QVERIFY(m_fixture.logContains(QStringLiteral("searching help for \"%1\"").arg(searched)));
    if (page.isEmpty())
        QCOMPARE(browser()->source(), QUrl::fromLocalFile(index()));
    else
        QCOMPARE(browser()->source().toLocalFile(), m_manual + QLatin1Char('/') + page);
    QCOMPARE(window->findChild<DockHelp *>()->docDir, docDirSet ? m_manual : elsewhere);
}

void tst_TonelithHelp::externalBrowserProgram()
{
    Tonelith *window = makeWindow();
    const QString program = m_root.filePath(QStringLiteral("browser"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Set after makeWindow(), which clears this option. The script is not run by the test: the
    // recorder keeps the program and its arguments in place of starting it.
    window->options()->browser = program;
    QVERIFY(pageWithCursor(QStringLiteral("aSig oscili 0.5, 440"), QStringLiteral("oscili")));
    window->mainActions()->externalBrowserAct->trigger();
    QCOMPARE(m_recorder->starts.size(), 1);
    QCOMPARE(m_recorder->starts[0].program, program);
    QCOMPARE(
        m_recorder->starts[0].arguments,
        QStringList{QUrl::fromLocalFile(m_manual + QStringLiteral("/oscili.html")).toString()});
    QVERIFY(m_recorder->urls.isEmpty());
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(index()));
}

void tst_TonelithHelp::noManualDirectory_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("reported");
    QTest::newRow("opcode") << "oscili" << true;
    QTest::newRow("flag") << "--realtime" << true;
    // A web address needs no manual, so a missing folder is not reported and the address still
    // reaches the browser.
    QTest::newRow("web address") << "http://x.org" << false;
}

void tst_TonelithHelp::noManualDirectory()
{
    QFETCH(QString, word);
    QFETCH(bool, reported);
    Tonelith *window = makeWindow();
    // Both holders of the folder are emptied, so neither can supply a path to the lookup.
    window->options()->csdocdir.clear();
    window->findChild<DockHelp *>()->docDir.clear();
    window->helpForEntry(word, false);
    // The count is checked before prompts[0] is read; a failing QCOMPARE leaves the function, so
    // the index is not used on an empty list.
    QCOMPARE(m_fixture.prompts.size(), reported ? 1 : 0);
    if (reported) {
        QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Critical);
        QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
        QCOMPARE(m_fixture.prompts[0].text,
                 QStringLiteral("HTML Documentation directory not set!\nPlease go to "
                                "Edit->Options->Environment and select directory\n"));
        QVERIFY(window->findChild<DockHelp *>()->docDir.isEmpty());
    } else {
        QCOMPARE(m_recorder->urls.size(), 1);
    }
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(index()));
}

void tst_TonelithHelp::installedManual()
{
    if (!QFile::exists(kInstalledManual + QStringLiteral("/oscili.html")))
        QSKIP("the Csound manual is not installed");
    Tonelith *window = makeWindow();
    // Just the setting is changed; the dock still holds the fixture manual. The later check on
    // docDir shows that the lookup copied the setting across.
    window->options()->csdocdir = kInstalledManual;
    window->helpForEntry(QStringLiteral("oscili"), false);
    QCOMPARE(browser()->source().toLocalFile(), kInstalledManual + QStringLiteral("/oscili.html"));
    QCOMPARE(browser()->source().fragment(), QStringLiteral("oscili"));
    QVERIFY(browser()->toPlainText().contains(QStringLiteral("oscili")));
    QCOMPARE(window->findChild<DockHelp *>()->docDir, kInstalledManual);
    // For review: the window with the page in the help dock.
    window->resize(1200, 800);
    // Focus and isVisible() need a window that is really on screen, so it is shown and activated
    // before the lookup is repeated. Focus arrives through the event loop, hence the check that
    // retries.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QApplication::setActiveWindow(window);
    window->setEditorFocus();
    QWidget *editor = window->currentPage()->getView()->getMainEditor();
    QTRY_VERIFY_WITH_TIMEOUT(editor->hasFocus(), waitLimitMs);
    window->helpForEntry(QStringLiteral("oscili"), false);
    QVERIFY(browser()->isVisible());
    QVERIFY(editor->hasFocus()); // the page is shown; the keyboard stays where the word was
    QVERIFY(window->grab().save(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/tst_tonelith_help-oscili.png")));
}

void tst_TonelithHelp::quickReferenceFromHelpMenu()
{
    if (!QFile::exists(kInstalledManual + QStringLiteral("/MiscQuickref.html")))
        QSKIP("the Csound manual is not installed");
    Tonelith *window = makeWindow();
    window->options()->csdocdir = kInstalledManual;
    // Set by hand, because no word lookup runs here that would copy the setting to the dock.
    window->findChild<DockHelp *>()->docDir = kInstalledManual;
    window->findChild<DockHelp *>()->hide();
    QAction *entry = nullptr;
    for (QAction *action : window->mainActions()->helpMenu->actions()) {
        // The entry is found by its exact text, so renaming it in the menu makes `entry` stay null
        // and fails the test before the trigger.
        if (action->text() == QStringLiteral("Opcode Quick Reference"))
            entry = action;
    }
    QVERIFY(entry);
    entry->trigger();
    QVERIFY(!window->findChild<DockHelp *>()->isHidden());
    QCOMPARE(browser()->source().toLocalFile(),
             kInstalledManual + QStringLiteral("/MiscQuickref.html"));
    QVERIFY(browser()->toPlainText().contains(QStringLiteral("Quick Reference")));
    QVERIFY(m_fixture.prompts.isEmpty());
}

void tst_TonelithHelp::pluginOpcode_data()
{
    // In the fake's report plugin "zzz" (with "zop") is not installed, "aaa" (with "onlya") is.
    QTest::addColumn<QString>("opcode");
    QTest::addColumn<bool>("pageThere");     // the plugin page exists before the lookup
    QTest::addColumn<QString>("makedocs");   // the fake's documentation build: "" writes pages
    QTest::addColumn<QList<int>>("answers"); // to the boxes, in order
    QTest::addColumn<bool>("external");
    QTest::addColumn<QStringList>("boxes"); // kind, title, text of every box shown
    QTest::addColumn<int>("boxesAtOnce");   // shown before the lookup returns
    QTest::addColumn<bool>("pageShown");
    // Expected boxes are written as kind|title|text, the form in which pluginOpcode() renders the
    // recorded prompts, so one list comparison covers their kind, wording and order.
    const QString notInstalled =
        QStringLiteral("I|Tonelith|The plugin 'zzz' containing the opcode 'zop' is not installed "
                       "You can install it via risset: 'risset install zzz'");
    const QString fetch = QStringLiteral("Q|Tonelith|Risset documentation not found. Do you want "
                                         "to fetch it?  (it may take a few seconds)");
    const QString fetched = QStringLiteral("I|Tonelith|Fetched documentation");
    const QString failed = QStringLiteral("W|Tonelith|Failed to fetch documentation");
    const int ok = QMessageBox::Ok;
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    // clang-format off
    QTest::newRow("installed, page there")   << "onlya" << true  << "" << QList<int>{} << false
                                             << QStringList{} << 0 << true;
    QTest::newRow("page to the browser")     << "onlya" << true  << "" << QList<int>{} << true
                                             << QStringList{} << 0 << false;
    QTest::newRow("not installed, page")     << "zop"   << true  << "" << QList<int>{ok} << false
                                             << QStringList{notInstalled} << 1 << true;
    QTest::newRow("no page, not fetched")    << "onlya" << false << "" << QList<int>{no} << false
                                             << QStringList{fetch} << 1 << false;
    QTest::newRow("fetched")                 << "onlya" << false << "" << QList<int>{yes, ok} << false
                                             << QStringList{fetch, fetched} << 1 << true;
    // The lookup starts over after a successful fetch, so the notice about the missing plugin
    // appears twice. The first notice and the question come before the lookup returns, which gives
    // 2 at once; the other two follow when the build ends. Each of the four boxes takes one
    // answer, in order.
    QTest::newRow("not installed, fetched")  << "zop"   << false << "" << QList<int>{ok, yes, ok, ok}
                                             << false << QStringList{notInstalled, fetch, fetched, notInstalled}
                                             << 2 << true;
    // The build succeeds but leaves no page, so the repeated lookup asks again; the final No ends
    // the round. After a failed build, as in the rows below, the lookup is not repeated.
    QTest::newRow("fetched, still no page")  << "onlya" << false << "nopage" << QList<int>{yes, ok, no}
                                             << false << QStringList{fetch, fetched, fetch} << 1 << false;
    QTest::newRow("build fails")             << "onlya" << false << "exit" << QList<int>{yes, ok} << false
                                             << QStringList{fetch, failed} << 1 << false;
    QTest::newRow("build crashes")           << "onlya" << false << "crash" << QList<int>{yes, ok} << false
                                             << QStringList{fetch, failed} << 1 << false;
    // clang-format on
}

void tst_TonelithHelp::pluginOpcode()
{
    QFETCH(QString, opcode);
    QFETCH(bool, pageThere);
    QFETCH(QString, makedocs);
    QFETCH(QList<int>, answers);
    QFETCH(bool, external);
    QFETCH(QStringList, boxes);
    QFETCH(int, boxesAtOnce);
    QFETCH(bool, pageShown);
    QTemporaryDir fake;
    QVERIFY(installFakeRisset(fake.path(), pageThere ? QStringList{opcode} : QStringList{}));
    const QDir dir(fake.path());
    // Marker files tell the fake how its build should go, and each is closed at the end of its
    // branch, before the window exists. "nopage" matches no branch: without a marker the build
    // ends well and writes nothing.
    if (makedocs.isEmpty()) {
        QFile pages(dir.filePath(QStringLiteral("makedocs-pages")));
        QVERIFY(pages.open(QIODevice::WriteOnly));
        pages.write(opcode.toUtf8() + '\n');
    } else if (makedocs == QStringLiteral("exit")) {
        QFile exitCode(dir.filePath(QStringLiteral("makedocs-exit")));
        QVERIFY(exitCode.open(QIODevice::WriteOnly));
        exitCode.write("3\n");
    } else if (makedocs == QStringLiteral("crash")) {
        QVERIFY(QFile(dir.filePath(QStringLiteral("makedocs-crash"))).open(QIODevice::WriteOnly));
    }
    Tonelith *window = makeWindow();
    // The fake is already on PATH when the window is made. Waiting until Risset has answered keeps
    // the lookup from running before the plugins' opcodes are known.
    QVERIFY(m_fixture.waitForRisset());
    QVERIFY(window->risset()->isInstalled);
    // Plugin pages need no manual.
    window->options()->csdocdir.clear();
    window->findChild<DockHelp *>()->docDir.clear();
    // Queued before the lookup, since the first boxes are answered while helpForEntry() is still
    // running.
    for (const int answer : answers)
        m_fixture.answers.append(answer);

    window->helpForEntry(opcode, external);
    QCOMPARE(m_fixture.prompts.size(), boxesAtOnce); // the build runs in the background
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.prompts.size(), boxes.size(), waitLimitMs);
    QTest::qWait(100); // no box comes after the last one expected
    QCOMPARE(m_fixture.prompts.size(), boxes.size());
    QStringList shown;
    const QHash<int, QString> kinds{{PromptRequest::Information, QStringLiteral("I")},
                                    {PromptRequest::Question, QStringLiteral("Q")},
                                    {PromptRequest::Warning, QStringLiteral("W")}};
    for (const PromptRequest &box : std::as_const(m_fixture.prompts)) {
        // A kind outside the table, such as Critical, becomes "?" and so fails the comparison with
        // its text still readable in the output.
        shown << kinds.value(box.kind, QStringLiteral("?")) + QLatin1Char('|') + box.title
                     + QLatin1Char('|') + box.text;
        if (box.kind == PromptRequest::Question)
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    }
    QCOMPARE(shown, boxes);
    const QString page = dir.filePath(QStringLiteral("html/opcodes/%1.html").arg(opcode));
    if (pageShown) {
        QCOMPARE(browser()->source().toLocalFile(), page);
        QCOMPARE(browser()->source().fragment(), opcode);
    } else {
        QCOMPARE(browser()->source(), QUrl::fromLocalFile(index()));
    }
    // Comparing the whole list also proves the negative: a lookup meant for the dock hands no
    // address to the browser.
    QCOMPARE(m_recorder->urls, external ? QList<QUrl>{QUrl::fromLocalFile(page)} : QList<QUrl>{});
    // Risset builds its documentation only when the user says Yes.
    QFile calls(dir.filePath(QStringLiteral("calls.log")));
    QVERIFY(calls.open(QIODevice::ReadOnly));
    // The bar and the newline tie the match to a complete last field of a log line. Both sides are
    // booleans, so the check works both ways: a Yes without a build fails, and so does a build
    // without a Yes.
    QCOMPARE(calls.readAll().contains("|makedocs\n"), answers.contains(QMessageBox::Yes));
}

// The moc output is included after the class because Q_OBJECT stands in a source file here, and
// the generated code needs the full class definition.
QTEST_MAIN(tst_TonelithHelp)
#include "tst_tonelith_help.moc"
