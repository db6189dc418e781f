/*
 * Drives the help dock as its window would: it loads pages from the fixture folder, follows links,
 * searches with the find bar and switches the theme, then reads the result back from the dock's
 * own text browser. Every test gets a fresh, visible dock from init(), along with a prompt handler
 * that records the requests and answers them at once. The private helpers find the browser and the
 * search field by object name, so they depend on the names in the form.
 */
#include "language/dockhelp.h"

#include "base/userprompt.h"

#include "tests/testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>

#include <memory>

class tst_DockHelp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void missingFileSaysNotFound();
    void pageSlotsLookInTheManual();
    void htmlAnchorScrollsAndEntersHistory();
    void markdownPageHasNoAnchorOrHistory();
    void markdownLinksLeadFromItsOwnFolder();
    void followLink_data();
    void followLink();
    void typingGrowsTheMatch();
    void nextWrapsPreviousStops();
    void findOptions();
    void escapeHidesTheBarOnly();
    void languageChangeKeepsTheTitle();
    void closingTellsTheWindow();
    void grabManualPageWithFindBar();
    void darkModeDarkensThePage_data();
    void darkModeDarkensThePage();

private:
    QTextBrowser *browser() const { return m_dock->findChild<QTextBrowser *>("text"); }
    QLineEdit *findLine() const { return m_dock->findChild<QLineEdit *>("findLine"); }
    // Joins start position and selected text, as in 12:alp, so that the right word at the wrong
    // place still fails. With no selection the text part is empty and the number is the cursor's
    // position.
    QString selectionAt() const
    {
        const QTextCursor cursor = browser()->textCursor();
        return QStringLiteral("%1:%2").arg(cursor.selectionStart()).arg(cursor.selectedText());
    }

    // Lives from init() to cleanup(). The helpers above use it without a null check, so they may
    // be called only between the two.
    std::unique_ptr<DockHelp> m_dock;
    // Requests caught by the handler from init(), which also empties the list, so its size counts
    // the prompts of a single test.
    QList<PromptRequest> m_prompts;
};

void tst_DockHelp::initTestCase()
{
    // Test mode points QStandardPaths at separate folders, which keeps anything stored through it
    // out of the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_DockHelp::init()
{
    m_prompts.clear();
    // Installed before the dock is built, so a prompt raised during construction would be recorded
    // too. The lambda holds this object's pointer, which is why cleanup() has to replace it.
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        return QVariant(int(QMessageBox::Ok));
    });
    m_dock = std::make_unique<DockHelp>();
    m_dock->resize(600, 400);
    m_dock->show();
    // The tests look at visibility, focus, scroll positions and grabbed pixels, which are
    // meaningful only once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_dock.get()));
}

void tst_DockHelp::cleanup()
{
    // The dock goes first: a prompt raised while it is being destroyed still meets the recording
    // handler.
    m_dock.reset();
    UserPrompt::setHandler({});
}

void tst_DockHelp::missingFileSaysNotFound()
{
    m_dock->loadFile(fixture("helpdock/index.html"));
    // The anchor makes no difference for a file that does not exist. The message replaces the
    // shown text, while source() goes on naming the page loaded before.
    m_dock->loadFile(fixture("helpdock/missing.html"), QStringLiteral("x"));
    QCOMPARE(browser()->toPlainText(),
             QStringLiteral("Not Found! Make sure the documentation path is set in the "
                            "Configuration Dialog."));
    // The history is kept.
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(fixture("helpdock/index.html")));
}

void tst_DockHelp::pageSlotsLookInTheManual()
{
    QCOMPARE(m_dock->windowTitle(), QStringLiteral("Help"));
    m_dock->showManual(); // no manual directory yet
    QVERIFY(browser()->toPlainText().startsWith("Not Found!"));
    // Set after construction and still honoured, so the page slots read docDir when they run.
    m_dock->docDir = fixture("helpdock");
    // Hidden on purpose: showManual() has to bring the dock back as well as load the page.
    m_dock->hide();
    m_dock->showManual();
    QVERIFY(m_dock->isVisible());
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(fixture("helpdock/index.html")));
    QVERIFY(browser()->toPlainText().contains("The Manual"));
    // The home button goes there too.
    m_dock->loadFile(fixture("helpdock/page.html"));
    QTest::mouseClick(m_dock->findChild<QToolButton *>("homeToolButton"), Qt::LeftButton);
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(fixture("helpdock/index.html")));
}

void tst_DockHelp::htmlAnchorScrollsAndEntersHistory()
{
    m_dock->loadFile(fixture("helpdock/index.html"));
    m_dock->loadFile(fixture("helpdock/page.html"), QStringLiteral("bottom"));
    QUrl expected = QUrl::fromLocalFile(fixture("helpdock/page.html"));
    // The anchor is part of the history entry, so going forward again must return to
    // page.html#bottom and not just to the page.
    expected.setFragment(QStringLiteral("bottom"));
    QCOMPARE(browser()->source(), expected);
    // The scroll to the anchor can come after a later layout pass, so the value is polled instead
    // of read once.
    QTRY_VERIFY(browser()->verticalScrollBar()->value() > 0);
    QVERIFY(browser()->isBackwardAvailable());
    m_dock->browseBack();
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(fixture("helpdock/index.html")));
    m_dock->browseForward();
    QCOMPARE(browser()->source(), expected);
}

void tst_DockHelp::markdownPageHasNoAnchorOrHistory()
{
    m_dock->loadFile(fixture("helpdock/index.html"));
    QVERIFY(!browser()->isBackwardAvailable());
    m_dock->loadFile(fixture("helpdock/plugin.md"), QStringLiteral("bottom"));
    const QTextDocument *document = browser()->document();
    QCOMPARE(document->firstBlock().text(), QStringLiteral("Plugin opcode"));
    // A heading level of 1 shows that the text was parsed as Markdown; plain text would have level
    // 0.
    QCOMPARE(document->firstBlock().blockFormat().headingLevel(), 1);
    QVERIFY(!browser()->toPlainText().contains("*plugin*"));
    QVERIFY(!browser()->isBackwardAvailable());
    // Gives a delayed scroll time to happen. Without the wait, the check for 0 could pass before
    // the scroll arrived.
    QTest::qWait(50);
    QCOMPARE(browser()->verticalScrollBar()->value(), 0);
    // The manual's colours reach Markdown pages too.
    QVERIFY(document->defaultStyleSheet().contains("body .nf { color: #0000FF }"));
}

void tst_DockHelp::markdownLinksLeadFromItsOwnFolder()
{
    m_dock->loadFile(fixture("helpdock/index.html"));
    m_dock->loadFile(fixture("helpdock/plugin.md"));
    QStringList links;
    // Link targets sit in the character formats of the text fragments, so the loop walks the
    // fragments of every block and collects the targets in document order.
    for (QTextBlock block = browser()->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                links << it.fragment().charFormat().anchorHref();
        }
    }
    const QString other = QUrl::fromLocalFile(fixture("helpdock/other.md")).toString();
    // The link to the other page has become a full file URL in the Markdown file's folder, whereas
    // the link within the page stays a bare fragment.
    QCOMPARE(links, QStringList({other, "#bottom"}));
    // Followed, it opens as Markdown too.
    m_dock->followLink(QUrl(other));
    QCOMPARE(browser()->document()->firstBlock().text(), QStringLiteral("Other page"));
    QCOMPARE(browser()->document()->firstBlock().blockFormat().headingLevel(), 1);
}

void tst_DockHelp::languageChangeKeepsTheTitle()
{
    // The bar is opened so the last check can show that retranslating does not close it.
    m_dock->toggleFindBarVisible(true);
    auto *label = m_dock->findChild<QLabel *>("label");
    label->clear();
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(m_dock.get(), &change);
    QCOMPARE(label->text(), QStringLiteral("Find:"));
    QCOMPARE(m_dock->windowTitle(), QStringLiteral("Help"));
    QVERIFY(findLine()->isVisible());
}

void tst_DockHelp::followLink_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("external"); // the address handed outside, or empty
    QTest::addColumn<QString>("example");  // the example opened, or empty
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("shown");
    // clang-format off
    QTest::addRow("web page")        << QUrl("http://csound.com/docs") << "http://csound.com/docs" << "" << false << false;
    QTest::addRow("secure web page") << QUrl("https://x.org/a.csd") << "https://x.org/a.csd" << "" << false << false;
    QTest::addRow("file with host")  << QUrl("file://server/m/ex.csd") << "file://server/m/ex.csd" << "" << false << false;
    QTest::addRow("example")         << QUrl("file:///m/ex.csd") << "" << "/m/ex.csd" << false << false;
    QTest::addRow("bare example")    << QUrl("ex.csd") << "" << "ex.csd" << false << false;
    QTest::addRow("frames")          << QUrl("file:///m/indexframes.html") << "file:///m/indexframes.html" << "" << true << false;
    // The suffix is compared with case: EX.CSD opens no example and becomes the browser's source
    // like any other page.
    QTest::addRow("capital CSD")     << QUrl("file:///m/EX.CSD") << "" << "" << false << true;
    QTest::addRow("manual page")     << QUrl::fromLocalFile(fixture("helpdock/page.html")) << "" << "" << false << true;
    // clang-format on
}

void tst_DockHelp::followLink()
{
    QFETCH(QUrl, url);
    QFETCH(QString, external);
    QFETCH(QString, example);
    QFETCH(bool, warned);
    QFETCH(bool, shown);
    // Gives the browser a known source, which has to be unchanged afterwards in the rows where the
    // link is not shown in the dock.
    m_dock->loadFile(fixture("helpdock/index.html"));
    // Both spies are made after the page is loaded, so they count only what followLink() emits.
    QSignalSpy externalSpy(m_dock.get(), &DockHelp::requestExternalBrowser);
    QSignalSpy exampleSpy(m_dock.get(), &DockHelp::openManualExample);
    m_dock->followLink(url);
    QCOMPARE(externalSpy.size(), external.isEmpty() ? 0 : 1);
    if (!external.isEmpty())
        QCOMPARE(externalSpy.first().first().toUrl().toString(), external);
    QCOMPARE(exampleSpy.size(), example.isEmpty() ? 0 : 1);
    if (!example.isEmpty())
        QCOMPARE(exampleSpy.first().first().toString(), example);
    QCOMPARE(m_prompts.size(), warned ? 1 : 0);
    if (warned) {
        QCOMPARE(m_prompts.first().kind, PromptRequest::Warning);
        QCOMPARE(m_prompts.first().title, QStringLiteral("Tonelith"));
        QCOMPARE(m_prompts.first().text,
                 QStringLiteral("Frames version only available in external browser."));
    }
    QCOMPARE(browser()->source(),
             shown ? url : QUrl::fromLocalFile(fixture("helpdock/index.html")));
}

void tst_DockHelp::typingGrowsTheMatch()
{
    m_dock->loadFile(fixture("helpdock/index.html"));
    m_dock->toggleFindBarVisible(true); // as the window's find command does
    QVERIFY(findLine()->isVisible());
    QVERIFY(findLine()->hasFocus());
    QVERIFY(m_dock->findChild<QToolButton *>("toggleFindButton")->isChecked());
    // Expected places are computed from the shown text, so they move with the page's wording. The
    // first "al" need not belong to "alpha", which is why the match may still jump while the
    // second and third letters are typed.
    const QString text = browser()->toPlainText();
    QTest::keyClicks(findLine(), "a");
    QCOMPARE(selectionAt(), QStringLiteral("%1:a").arg(text.indexOf("a")));
    QTest::keyClicks(findLine(), "l"); // on from the match's start: "Manual"
    QCOMPARE(selectionAt(), QStringLiteral("%1:al").arg(text.indexOf("al")));
    QTest::keyClicks(findLine(), "p");
    const int start = text.indexOf("alpha");
    QCOMPARE(selectionAt(), QStringLiteral("%1:alp").arg(start));
    // Each further letter grows this match instead of moving to the next "alph".
    QTest::keyClicks(findLine(), "h");
    QCOMPARE(selectionAt(), QStringLiteral("%1:alph").arg(start));
    QTest::keyClicks(findLine(), "a");
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(start));
}

void tst_DockHelp::nextWrapsPreviousStops()
{
    m_dock->loadFile(fixture("helpdock/index.html"));
    m_dock->toggleFindBarVisible(true);
    QTest::keyClicks(findLine(), "alpha");
    const QString text = browser()->toPlainText();
    const int first = text.indexOf("alpha");
    // Searching from one past the previous hit gives three different places. The page has to hold
    // exactly three, or the step after the third would not wrap to the first.
    const int second = text.indexOf("alpha", first + 1);
    const int third = text.indexOf("alpha", second + 1);
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(first));
    auto *next = m_dock->findChild<QToolButton *>("nextFindButton");
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(second));
    // Return in the search field steps forward just as the button does.
    QTest::keyClick(findLine(), Qt::Key_Return);
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(third));
    QTest::mouseClick(next, Qt::LeftButton); // past the last: back to the first
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(first));
    // Backward before the first finds nothing and leaves the match where it is.
    m_dock->onPreviousButtonPressed();
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(first));
    // The direction stays in findFlags after the search. The next button therefore has to clear
    // FindBackward, or later searches would go on running upwards.
    QCOMPARE(m_dock->findFlags & QTextDocument::FindBackward, int(QTextDocument::FindBackward));
    m_dock->onNextButtonPressed();
    QCOMPARE(m_dock->findFlags, 0);
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(second));
}

void tst_DockHelp::findOptions()
{
    m_dock->loadFile(fixture("helpdock/index.html"));
    m_dock->toggleFindBarVisible(true);
    m_dock->findChild<QCheckBox *>("wholeWordBox")->setChecked(true);
    QCOMPARE(m_dock->findFlags, int(QTextDocument::FindWholeWords));
    QTest::keyClicks(findLine(), "alpha");
    const QString text = browser()->toPlainText();
    const int first = text.indexOf("alpha");
    const int last = text.lastIndexOf("alpha");
    m_dock->onNextButtonPressed(); // "alphabet" is not a whole word
    // One press goes from the first occurrence to the last, passing over the one inside
    // "alphabet".
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(last));
    m_dock->findChild<QCheckBox *>("caseBox")->setChecked(true);
    QCOMPARE(m_dock->findFlags,
             int(QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively));
    // setText() replaces the whole pattern at once, and the direct call below runs the search
    // without depending on which signal of the field is connected.
    findLine()->setText("ALPHA"); // no match: the cursor stays
    m_dock->onTextChanged();
    QCOMPARE(browser()->textCursor().selectionStart(), last);
    // With case ignored, "ALPHA" matches "alpha" again. The first press finds the occurrence where
    // the cursor was left, and the second wraps round to the first whole word.
    m_dock->findChild<QCheckBox *>("caseBox")->setChecked(false);
    m_dock->onNextButtonPressed(); // from where the cursor stayed
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(last));
    m_dock->onNextButtonPressed();
    QCOMPARE(selectionAt(), QStringLiteral("%1:alpha").arg(first));
}

void tst_DockHelp::escapeHidesTheBarOnly()
{
    auto *toggle = m_dock->findChild<QToolButton *>("toggleFindButton");
    QVERIFY(!findLine()->isVisible());
    QVERIFY(!toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(toggle->isChecked());
    // The widget's name doubles as the failure message, since the line number alone would not tell
    // which one of the loop failed.
    for (const char *name :
         {"findLine", "label", "caseBox", "wholeWordBox", "nextFindButton", "previousFindButton"})
        QVERIFY2(m_dock->findChild<QWidget *>(name)->isVisible(), name);
    QTest::keyClick(findLine(), Qt::Key_Escape);
    for (const char *name :
         {"findLine", "label", "caseBox", "wholeWordBox", "nextFindButton", "previousFindButton"})
        QVERIFY2(!m_dock->findChild<QWidget *>(name)->isVisible(), name);
    QVERIFY(toggle->isChecked());
    // The next click releases the toggle; the bar stays hidden.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!toggle->isChecked());
    QVERIFY(!findLine()->isVisible());
}

void tst_DockHelp::closingTellsTheWindow()
{
    QSignalSpy closed(m_dock.get(), &DockHelp::Close);
    // Hiding this way emits nothing; close() emits Close with false. The dock is shown again in
    // between so that close() acts on a visible dock.
    m_dock->setVisibleAndRaise(false);
    QCOMPARE(closed.size(), 0);
    m_dock->setVisibleAndRaise(true);
    m_dock->close();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().first().toBool(), false);
}

// The installed manual's oscili page with the find bar open; with TONELITH_GRAB_DIR set the
// picture is saved there for a look.
void tst_DockHelp::grabManualPageWithFindBar()
{
    // Runs only where the manual is installed at this path; elsewhere the test counts as skipped,
    // not failed.
    const QString manual = QStringLiteral("/usr/share/doc/csound-doc/html");
    if (!QFile::exists(manual + "/oscili.html"))
        QSKIP("the Csound manual is not installed");
    m_dock->resize(640, 520);
    m_dock->docDir = manual;
    m_dock->loadFile(manual + "/oscili.html", QStringLiteral("oscili"));
    QTest::mouseClick(m_dock->findChild<QToolButton *>("toggleFindButton"), Qt::LeftButton);
    QTest::keyClicks(findLine(), "interpolation");
    QCOMPARE(browser()->textCursor().selectedText(), QStringLiteral("interpolation"));
    const QImage image = m_dock->grab().toImage();
    QVERIFY(!image.isNull());
    const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
    if (!grabs.isEmpty())
        QVERIFY(image.save(grabs + QStringLiteral("/helpdock.png")));
}

void tst_DockHelp::darkModeDarkensThePage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("darkFirst"); // the theme set before the page is shown
    // clang-format off
    QTest::addRow("page, then dark")        << "helpdock/coloured.html" << false;
    QTest::addRow("dark, then page")        << "helpdock/coloured.html" << true;
    QTest::addRow("markdown, then dark")    << "helpdock/plugin.md"     << false;
    QTest::addRow("not found, then dark")   << "helpdock/missing.html"  << false;
    // clang-format on
}

// In the dark theme the page's ground is dark and its text light, whatever its own style
// sheet gave it; back in the light theme it is the page it was.
void tst_DockHelp::darkModeDarkensThePage()
{
    QFETCH(QString, file);
    QFETCH(bool, darkFirst);
    // Finds the worst case, so one threshold covers the whole page. Text starts at 255 and takes
    // the minimum, ground starts at 0 and takes the maximum: a single word of lightness 40 brings
    // the text result down to 40 and fails the check for at least 150.
    const auto lightness = [this](bool text) {
        // The darkest text and the lightest ground of the page's characters and paragraphs.
        int found = text ? 255 : 0;
        for (QTextBlock block = browser()->document()->begin(); block.isValid();
             block = block.next()) {
            // Only brushes that are really set count. An unset one would return a default colour
            // that says nothing about the page.
            if (block.blockFormat().hasProperty(QTextFormat::BackgroundBrush) && !text)
                found = std::max(found, block.blockFormat().background().color().lightness());
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (text && format.hasProperty(QTextFormat::ForegroundBrush))
                    found = std::min(found, format.foreground().color().lightness());
                if (!text && format.hasProperty(QTextFormat::BackgroundBrush))
                    found = std::max(found, format.background().color().lightness());
            }
        }
        return found;
    };
    // Samples a pixel near the corner, the ground painted by the view itself, which the document's
    // formats do not reveal.
    const auto viewGround = [this] {
        return browser()->grab().toImage().pixelColor(3, 3).lightness();
    };
    // In the dark-first rows the call after loading repeats the setting, and the page has to pass
    // the same checks as when the theme changes under it.
    if (darkFirst)
        m_dock->setDarkMode(true);
    m_dock->loadFile(fixture(file));
    const QString text = browser()->toPlainText();
    m_dock->setDarkMode(true);
    QVERIFY(m_dock->isDarkMode());
    QCOMPARE(browser()->toPlainText(), text); // the same page
    QVERIFY2(lightness(true) >= 150, qPrintable(QString::number(lightness(true))));
    QVERIFY2(lightness(false) <= 60, qPrintable(QString::number(lightness(false))));
    QVERIFY2(viewGround() < 80, qPrintable(QString::number(viewGround())));
    m_dock->setDarkMode(false);
    QCOMPARE(browser()->toPlainText(), text);
    QVERIFY2(viewGround() > 200, qPrintable(QString::number(viewGround())));
    // The other pages are left out because they may set no text colour at all, and lightness(true)
    // would then stay at its starting value of 255.
    if (file.endsWith(QLatin1String(".html")) && !file.contains(QLatin1String("missing")))
        QVERIFY2(lightness(true) < 100, "the page's own dark text is back");
}

QTEST_MAIN(tst_DockHelp)
#include "tst_dockhelp.moc"
