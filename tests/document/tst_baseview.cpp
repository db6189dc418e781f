/*
 * Loads csd texts into a BaseView and checks what its editors show, what getFullText() writes back
 * and which edits are undoable, modified or reported. A text goes in through setFullText(), which
 * takes readable embedded files and the last application section out of it, then through
 * setViewMode(), which shows it whole in the main editor or divided among the panes of the split
 * view. Most checks are round trips, in which the text written must equal the text read or a
 * stated normal form of it. Data functions supply the rows for the tests of the same name, and
 * init() and cleanup() give tests their view. The order of loading, switching the mode and
 * creating a signal spy is part of what several tests check, so it should not be changed casually.
 */
#include "document/baseview.h"

#include "document/eventsheet.h"
#include "document/filebeditor.h"
#include "document/scoreeditor.h"
#include "document/texteditlinenumbers.h"
#include "document/texteditor.h"
#include "tests/testing.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>
#include <memory>

namespace {

/// A view whose editors the test may reach.
class TestView : public BaseView
{
public:
    TestView()
        : BaseView(nullptr, nullptr)
    {}
    using BaseView::appEditor;
    using BaseView::editors;
    using BaseView::filebEditor;
    using BaseView::highlighter;
    using BaseView::mainEditor;
    using BaseView::optionsEditor;
    using BaseView::orcEditor;
    using BaseView::otherCsdEditor;
    using BaseView::otherEditor;
    using BaseView::scoreEditor;
    using BaseView::widgetEditor;
};

/// Drops debug lines while it lives; other messages go on to the test's handler.
class QuietDebug
{
public:
    // Only one object may live at a time: the handler found here is kept in a static member, and a
    // second, nested object would store handle() itself as the one to pass messages on to.
    QuietDebug() { s_previous = qInstallMessageHandler(&QuietDebug::handle); }
    ~QuietDebug() { qInstallMessageHandler(s_previous); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Warnings and worse still reach Qt Test, so they show in the log even while debug lines
        // are dropped.
        if (type != QtDebugMsg && s_previous)
            s_previous(type, context, text);
    }
    // Static because Qt calls the handler as a plain function, with no object through which
    // handle() could find the previous one.
    static inline QtMessageHandler s_previous = nullptr;
};

// The document most tests start from. It ends in a line feed, so getFullText() can give it back
// unchanged, and its lines are counted on: block 6 is "instr 1", and the score's only statement
// has the four fields i, 1, 0 and 1.
const QString csd = "<CsoundSynthesizer>\n"
                    "<CsOptions>\n"
                    "-odac\n"
                    "</CsOptions>\n"
                    "<CsInstruments>\n"
                    "sr = 44100\n"
                    "instr 1\n"
                    "endin\n"
                    "</CsInstruments>\n"
                    "<CsScore>\n"
                    "i 1 0 1\n"
                    "</CsScore>\n"
                    "</CsoundSynthesizer>\n";

const QString fileA = "<CsFileB filename=\"a.wav\">\nQUFB\n</CsFileB>\n";
// The name stands without quotes here. The view writes names in quotes, so a text with this block
// comes back with fileBQuoted in its place.
const QString fileB = "<CsFileB filename=dir/b.wav>\nQkJC\n</CsFileB>\n";
const QString fileBQuoted = "<CsFileB filename=\"dir/b.wav\">\nQkJC\n</CsFileB>\n";

// Taken out of the text on loading and written again from the record that was read, so expected
// texts use droneApp() for the written form instead of this string.
const QString app = "<CsApp>\n    <appName>Drone</appName>\n</CsApp>\n";

/// The record the `app` section reads as.
QString droneApp()
{
    // Fields not set here keep their defaults, as they do in a record read from a section that
    // holds nothing but the name.
    AppProperties properties;
    properties.used = true;
    properties.appName = "Drone";
    return properties.toCsAppText();
}

// The sum is 126 and shows the six panes listed in the row "every section". The widget pane (128)
// and the application text (256) are left out, and tests that need them add those bits. Modes 0
// and 1 are the single view.
constexpr int allSections = 2 | 4 | 8 | 16 | 32 | 64;

/// Types `text` into the widget as keys, a line feed as Return.
void typeText(QWidget *widget, const QString &text)
{
    // A text ending in a line feed gives an empty last part: "k1 = 2\n" splits into "k1 = 2" and
    // "", which becomes the six characters, one Return and then nothing.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return goes before each line but the first, so there are as many Returns as line feeds
        // in the text.
        if (i > 0)
            QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClicks(widget, lines.at(i));
    }
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls init() and cleanup()
// around each data row, not just around each function. A test may therefore leave its view in any
// state, except for the rows over the manual's examples, which hand their view on.
class tst_BaseView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newView();
    void setFileTypeReachesTheHighlighter();
    void anotherFileTypeRecolours_data();
    void anotherFileTypeRecolours();
    void fontAndDisplaySettings();
    void colorsOnEveryEditor();
    void parameterModeToggle();
    void lineArea();
    void singleViewRoundTrip_data();
    void singleViewRoundTrip();
    void largeTextShownThenColoured_data();
    void largeTextShownThenColoured();
    void fileBlocksBeforeTheirStartTagStay();
    void malformedAppSectionStaysAndRecordKept();
    void markTextUnmodifiedInTheSingleView();
    void markTextUnmodifiedInTheSplitView();
    void viewModesShowTheirEditors_data();
    void viewModesShowTheirEditors();
    void splitViewDistributesTheSections();
    void splitViewOrchestraTakesTheThemeColours();
    void splitViewAndBackKeepsEveryText();
    void textAfterTheSynthesizerStaysAfterIt_data();
    void textAfterTheSynthesizerStaysAfterIt();
    void splitViewWritesEmptySections();
    void splitViewEndTagsStartTheirLines_data();
    void splitViewEndTagsStartTheirLines();
    void splitViewScoreInTheSheet();
    void base64EncoderPathReachesTheFileEditor();
    void sectionEditsAreReported_data();
    void sectionEditsAreReported();
    void widgetPaneTakesNoTyping();
    void scoreSheetEditIsReported();
    void embeddedFileRemovalIsReported();
    void loadingIsNoEdit();
    void splitViewSectionSettersAreEdits();
    void splitViewEditsAreUndoneInTheirText_data();
    void splitViewEditsAreUndoneInTheirText();
    void undoHistorySurvivesTheViewModes();
    void splitViewEditsInALongText();
    void singleViewSectionSetters_data();
    void singleViewSectionSetters();
    void singleViewSectionGetters_data();
    void singleViewSectionGetters();
    void sectionSettersNeedACsd();
    void nonBreakingSpacesSurvive();
    void manualExamplesRoundTrip_data();
    void manualExamplesRoundTrip();

private:
    // Null outside a running test, save between the rows over the manual's examples. Data
    // functions run before init() has made the row's view, so they must not use it.
    std::unique_ptr<TestView> m_view;
};

// currentTestFunction() returns a C string; comparing it with a QByteArray compares the characters
// and not the pointers. The first row over the examples, and one that follows a failed row, finds
// no view and gets a new one.
void tst_BaseView::init()
{
    // The rows over the manual's examples share one view (each row starts from the single
    // view and replaces its whole text): a view per row would make the test much slower.
    if (m_view && QTest::currentTestFunction() == QByteArray("manualExamplesRoundTrip"))
        return;
    m_view = std::make_unique<TestView>();
}

void tst_BaseView::cleanup()
{
    // A failed row may have left the view in any state, so it falls through to the reset below and
    // the next row starts with a new view.
    if (QTest::currentTestFunction() == QByteArray("manualExamplesRoundTrip")
        && !QTest::currentTestFailed()) {
        m_view->setFullText(QString(), false); // an empty text makes the switch back cheap
        m_view->setViewMode(0);
        // getFullText() writes the record's section after the text, so a record read from one
        // example must not be left for the next one.
        m_view->setAppProperties(AppProperties());
        return;
    }
    m_view.reset();
}

void tst_BaseView::newView()
{
    QCOMPARE(m_view->getFileType(), CsdMode);
    QCOMPARE(m_view->getViewMode(), 0);
    QVERIFY(!m_view->getAppProperties().used);
    QCOMPARE(m_view->getAppText(), QString());
    // The order of this list matters: the main editor comes first and the application text last,
    // the loop below takes 1 to 8 as the panes of the split view, and viewModesShowTheirEditors()
    // compares names in this order.
    QCOMPARE(m_view->editors.size(), 9);
    QCOMPARE(m_view->editors.constFirst(), m_view->mainEditor);
    QCOMPARE(m_view->editors.constLast(), m_view->appEditor);
    // isHidden() and not isVisible(): the view itself is not shown in these tests, so no child is
    // visible in any mode, while isHidden() tells whether the child itself is hidden.
    QVERIFY(!m_view->mainEditor->isHidden());
    for (int i = 1; i < 9; ++i)
        QVERIFY2(m_view->editors[i]->isHidden(), qPrintable(m_view->editors[i]->objectName()));
    QCOMPARE(m_view->mainEditor->property("name").toString(), QString("mainEditor"));
    QCOMPARE(m_view->scoreEditor->property("name").toString(), QString("scoreEditor"));
    QCOMPARE(m_view->optionsEditor->maximumHeight(), 60);
    QCOMPARE(m_view->highlighter.document(), m_view->mainEditor->document());
    QCOMPARE(m_view->getFullText(), QString("\n")); // an empty document still ends its line
}

void tst_BaseView::setFileTypeReachesTheHighlighter()
{
    m_view->setFileType(OrcMode);
    QCOMPARE(m_view->getFileType(), OrcMode);
    m_view->setFileType(OtherMode);
    QCOMPARE(m_view->getFileType(), OtherMode);
}

// Neither text has section tags. As a csd, its second line stands outside any section and stays
// plain; as an orchestra, an include file or a score the same line is coloured.
void tst_BaseView::anotherFileTypeRecolours_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("text");
    // Block 1 is meant. Both texts end in a line feed, so an empty block 2 follows it.
    QTest::addColumn<bool>("colouredBefore"); // the first character of the last line
    QTest::addColumn<bool>("colouredAfter");
    // Both texts open with a comment line, which the test uses as its sign that the first
    // colouring has been done, whatever the row expects of the second line.
    const QString orchestra = "; tone\ninstr 1\n";
    const QString score = "; notes\ni 1 0 1\n";
    // clang-format off
    QTest::addRow("csd to orc") << int(CsdMode) << int(OrcMode) << orchestra << false << true;
    QTest::addRow("orc to csd") << int(OrcMode) << int(CsdMode) << orchestra << true  << false;
    QTest::addRow("csd to inc") << int(CsdMode) << int(IncMode) << orchestra << false << true;
    QTest::addRow("csd to sco") << int(CsdMode) << int(ScoMode) << score     << false << true;
    QTest::addRow("sco to txt") << int(ScoMode) << int(OtherMode) << score   << true  << false;
    // clang-format on
}

// A text saved under the name of another kind shows that kind's colours without an edit.
void tst_BaseView::anotherFileTypeRecolours()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(QString, text);
    QFETCH(bool, colouredBefore);
    QFETCH(bool, colouredAfter);
    m_view->applyHighlightingTheme(QStringLiteral("light"));
    // The type is set before the text, so that the first colouring follows the earlier kind and
    // the later change has something to replace.
    m_view->setFileType(editor_mode_t(before));
    m_view->setFullText(text, true);
    QTextDocument *document = m_view->mainEditor->document();
    // A syntax highlighter puts its formats into the layout of each block and leaves the
    // document's own character formats alone, so the layout is the place to look.
    const auto formatsOf = [document](int line) {
        return document->findBlockByNumber(line).layout()->formats();
    };
    // The comment line shows that the text has been coloured.
    QTRY_VERIFY_WITH_TIMEOUT(!formatsOf(0).isEmpty(), waitLimitMs);
    QCOMPARE(!formatsOf(1).isEmpty(), colouredBefore);
    m_view->setFileType(editor_mode_t(after));
    // No waiting here: for a text as short as this the new colours must be in place when
    // setFileType() returns.
    QCOMPARE(!formatsOf(1).isEmpty(), colouredAfter);
}

void tst_BaseView::fontAndDisplaySettings()
{
    // Kept for comparison, because setFont() must leave the score editor's family alone.
    const QString scoreFamily = m_view->scoreEditor->font().family();
    QFont font("Courier", 14);
    m_view->setFont(font);
    // Seven of the nine editors. The score editor is checked apart below, and the file editor is
    // not part of this check.
    const QList<QPlainTextEdit *> textEditors = {
        m_view->mainEditor,     m_view->orcEditor,    m_view->optionsEditor, m_view->otherEditor,
        m_view->otherCsdEditor, m_view->widgetEditor, m_view->appEditor};
    for (QPlainTextEdit *editor : textEditors) {
        // QFont::family() gives the family that was asked for, not the one found for it, so the
        // check holds on a machine without Courier.
        QCOMPARE(editor->font().family(), font.family());
        QCOMPARE(editor->font().pointSize(), 14);
    }
    QCOMPARE(m_view->scoreEditor->font().family(), scoreFamily);

    m_view->setFontPointSize(11.5f);
    // 11.5 has an exact binary form, so the way from float to double changes nothing and the
    // values can be compared directly.
    QCOMPARE(m_view->orcEditor->font().pointSizeF(), 11.5);
    QCOMPARE(m_view->orcEditor->font().family(), font.family());

    m_view->setTabStopWidth(24);
    QCOMPARE(m_view->mainEditor->tabStopDistance(), 24.0);
    QCOMPARE(m_view->appEditor->tabStopDistance(), 24.0);

    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    QCOMPARE(m_view->mainEditor->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(m_view->otherCsdEditor->lineWrapMode(), QPlainTextEdit::NoWrap);

    m_view->setTabIndents(true);
    // This setting reaches the main editor alone; the orchestra pane must keep its own.
    QVERIFY(m_view->mainEditor->tabIndents);
    QVERIFY(!m_view->orcEditor->tabIndents);
}

// The theme's colours reach every editor of the view, the split view's too; the sections
// shown apart take a background a shade towards the text. Text or background alone is the
// main editor's.
void tst_BaseView::colorsOnEveryEditor()
{
    const QColor text(10, 20, 30);
    const QColor background(240, 230, 220);
    m_view->setColors(text, background);
    // A palette has separate colours for each group. Colours set for the active group alone would
    // change as soon as the window lost the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(m_view->mainEditor->palette().color(group, QPalette::Text), text);
        QCOMPARE(m_view->mainEditor->palette().color(group, QPalette::Base), background);
    }
    // The colours must come from the palette: a style sheet would take precedence over it, and
    // later palette changes might not show.
    QCOMPARE(m_view->mainEditor->styleSheet(), QString());
    // The search goes through all levels below the view, so a text edit nested inside another pane
    // is checked as well.
    for (QPlainTextEdit *editor : m_view->findChildren<QPlainTextEdit *>()) {
        QCOMPARE(editor->palette().color(QPalette::Text), text);
        const bool apart = editor == m_view->optionsEditor || editor == m_view->otherEditor
                           || editor == m_view->otherCsdEditor;
        // darker(125) divides the brightness by 1.25: the background's largest component is 240,
        // and its shade in the sections apart has 192.
        QCOMPARE(editor->palette().color(QPalette::Base),
                 apart ? background.darker(125) : background);
    }
    // Dark: the sections apart a shade lighter.
    m_view->setColors(background, text);
    QCOMPARE(m_view->orcEditor->palette().color(QPalette::Base), text);
    // With the two colours exchanged the background is the dark one. lighter(140) multiplies its
    // brightness by 1.4, so its largest component goes from 30 to 42.
    QCOMPARE(m_view->optionsEditor->palette().color(QPalette::Base), text.lighter(140));

    // Taken before the two single setters run, to show that they change the main editor and leave
    // the panes as they are.
    const QColor orcText = m_view->orcEditor->palette().color(QPalette::Text);
    m_view->setTextColor(Qt::blue);
    QCOMPARE(m_view->mainEditor->palette().color(QPalette::Text), QColor(Qt::blue));
    QCOMPARE(m_view->mainEditor->palette().color(QPalette::Base), text);
    m_view->setBackgroundColor(Qt::yellow);
    QCOMPARE(m_view->mainEditor->palette().color(QPalette::Base), QColor(Qt::yellow));
    QCOMPARE(m_view->orcEditor->palette().color(QPalette::Text), orcText);
}

void tst_BaseView::parameterModeToggle()
{
    m_view->toggleParameterMode();
    QVERIFY(m_view->mainEditor->parameterMode);
    // The wide cursor is what the user sees of the mode, so the second toggle has to bring back
    // the width of 1 along with the flag.
    QCOMPARE(m_view->mainEditor->cursorWidth(), 8);
    m_view->toggleParameterMode();
    QVERIFY(!m_view->mainEditor->parameterMode);
    QCOMPARE(m_view->mainEditor->cursorWidth(), 1);
}

void tst_BaseView::lineArea()
{
    // Puts the area into a known state first, since the result of a toggle depends on the state
    // before it.
    m_view->showLineArea(true);
    QVERIFY(m_view->mainEditor->isLineAreaVisible());
    m_view->toggleLineArea();
    QVERIFY(!m_view->mainEditor->isLineAreaVisible());
    m_view->toggleLineArea();
    QVERIFY(m_view->mainEditor->isLineAreaVisible());
}

// The columns follow a text through the view: what is loaded, what stays in the main editor, what
// went to the file list and to the application record, and what is written at the end. Where the
// last column differs from the first, the difference is a normal form the view is meant to
// produce.
void tst_BaseView::singleViewRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("editorText"); // what the main editor holds
    QTest::addColumn<QStringList>("files");  // names of the embedded files
    QTest::addColumn<QString>("appName");    // "" when no CsApp was read
    QTest::addColumn<QString>("written");    // getFullText()

    // Embedded files are written right before the closing synthesizer tag, that is between these
    // two parts.
    const QString head = "<CsoundSynthesizer>\n<CsInstruments>\n</CsInstruments>\n";
    const QString tail = "</CsoundSynthesizer>\n";
    // Not well-formed XML (an "&" typed by hand), as the fuzzed documents hold it.
    const QString unreadableApp =
        "<CsApp>\n    <appName>Duo</appName>\n    <author>Tom & Jerry</author>\n</CsApp>\n";
    const QString unreadableApps = fixtureText(QStringLiteral("csd/csapp-not-well-formed.csd"));
    // Guards the fixture: the row on three unreadable sections would show less if the file held
    // another number of them.
    QVERIFY(unreadableApps.count(QLatin1String("<CsApp>")) == 3);
    // clang-format off
    QTest::addRow("plain csd")
        << csd << csd << QStringList{} << "" << csd;
    QTest::addRow("two files, one unquoted")
        << head + fileA + fileB + tail << head + tail << QStringList{"a.wav", "b.wav"} << ""
        << head + fileA + fileBQuoted + tail;
    // With no closing synthesizer tag to write them before, the files go to the end of the text,
    // even if their block stood in the middle of it.
    QTest::addRow("files without closing tag are appended")
        << "instr 1\n" + fileA + "endin\n" << "instr 1\nendin\n" << QStringList{"a.wav"} << ""
        << "instr 1\nendin\n" + fileA;
    // Here the closing tag is found at position 0, with nothing before it. The block still goes to
    // the end and not in front of the tag.
    QTest::addRow("closing tag at the very start: files appended")
        << "</CsoundSynthesizer>\n" + fileA << "</CsoundSynthesizer>\n" << QStringList{"a.wav"}
        << "" << "</CsoundSynthesizer>\n" + fileA;
    // The block is cut out without taking anything of the closing tag that follows on the same
    // line, and it is written back with a line feed of its own.
    QTest::addRow("file block without line feed")
        << head + "<CsFileB filename=\"a.wav\">\nQUFB\n</CsFileB>" + tail << head + tail
        << QStringList{"a.wav"} << "" << head + fileA + tail;
    QTest::addRow("application section taken out and written after the text")
        << csd + app << csd << QStringList{} << "Drone"
        << csd + droneApp();
    // The last section is the one read. The earlier copy counts as plain text, stays in the editor
    // and is written where it stood.
    QTest::addRow("only the last of two copies of the application section goes")
        << app + csd + app << app + csd << QStringList{} << "Drone"
        << app + csd + droneApp();
    QTest::addRow("application section without end tag stays")
        << csd + "<CsApp>\n" << csd + "<CsApp>\n" << QStringList{} << "" << csd + "<CsApp>\n";
    QTest::addRow("unreadable application section stays as it stands")
        << csd + unreadableApp << csd + unreadableApp << QStringList{} << "" << csd + unreadableApp;
    QTest::addRow("three unreadable application sections stay")
        << unreadableApps << unreadableApps << QStringList{} << "" << unreadableApps;
    QTest::addRow("a readable application section after an unreadable one")
        << csd + unreadableApp + app << csd + unreadableApp << QStringList{} << "Drone"
        << csd + unreadableApp + droneApp();
    // The last section decides alone: since it cannot be read, the readable one before it is not
    // used in its place, no record is set and both stay in the text.
    QTest::addRow("an unreadable one after a readable one: both stay")
        << csd + app + unreadableApp << csd + app + unreadableApp << QStringList{} << ""
        << csd + app + unreadableApp;
    // The line feed is added in writing and not in loading, so the editor holds the text exactly
    // as it was given.
    QTest::addRow("missing final line feed is added")
        << "instr 1" << "instr 1" << QStringList{} << "" << "instr 1\n";
    // The first block has a name attribute where filename is needed. It stays in the text without
    // stopping the reading of the good block after it.
    QTest::addRow("unreadable file block stays in the text")
        << head + "<CsFileB name=\"x\">\nAA==\n</CsFileB>\n" + fileA + tail
        << head + "<CsFileB name=\"x\">\nAA==\n</CsFileB>\n" + tail << QStringList{"a.wav"} << ""
        << head + "<CsFileB name=\"x\">\nAA==\n</CsFileB>\n" + fileA + tail;
    // clang-format on
}

void tst_BaseView::singleViewRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, editorText);
    QFETCH(QStringList, files);
    QFETCH(QString, appName);
    QFETCH(QString, written);
    const QuietDebug quiet; // the odd rows' diagnostics are not what this test is about

    m_view->setFullText(text, true);

    QCOMPARE(m_view->mainEditor->toPlainText(), editorText);
    // Loading must leave the cursor at the start, so that a new document opens at its top.
    QCOMPARE(m_view->mainEditor->textCursor().position(), 0);
    QStringList names;
    for (const FileBEditor::Entry &entry : m_view->filebEditor->entries())
        names << entry.name;
    // Compares the order too: the files are listed as they came in the text.
    QCOMPARE(names, files);
    QCOMPARE(m_view->getAppProperties().used, !appName.isEmpty());
    QCOMPARE(m_view->getAppProperties().appName, appName);
    QCOMPARE(m_view->getFullText(), written);

    // Reading what was written gives the same text again.
    m_view->setFullText(written, false);
    QCOMPARE(m_view->getFullText(), written);
}

void tst_BaseView::largeTextShownThenColoured_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("sliced");
    // Taken from the highlighter, so that the rows keep to both sides of the limit if it is
    // changed.
    const int many = Highlighter::slicedFromLines;
    QTest::addRow("short, single view") << 0 << 10 << false;
    QTest::addRow("long, single view") << 0 << many << true;
    // The orchestra pane gets the repeated lines without the tag lines around them, so this row
    // tests the limit more closely than the single view does.
    QTest::addRow("long, split view") << 6 << many << true;
}

void tst_BaseView::largeTextShownThenColoured()
{
    QFETCH(int, viewMode);
    QFETCH(int, pieces);
    QFETCH(bool, sliced);
    m_view->applyHighlightingTheme(QStringLiteral("light"));
    m_view->setViewMode(viewMode);
    QCoreApplication::processEvents(); // the highlighter's own first pass over the editor
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n")
                         + QStringLiteral("aSig oscili 1, 440 ; tone\n").repeated(pieces)
                         + QStringLiteral("</CsInstruments>\n<CsScore>\n</CsScore>\n"
                                          "</CsoundSynthesizer>\n");
    m_view->setFullText(text, true);
    QCOMPARE(m_view->getFullText(), text);
    QPlainTextEdit *editor = viewMode == 0 ? m_view->mainEditor : m_view->orcEditor;
    // In the split view the repeated lines start at block 0, so block pieces - 1 is the last of
    // them. In the single view two tag lines come first: with 10 pieces the lines are blocks 2 to
    // 11, and block 10 is taken, close to the end.
    const QTextBlock last = editor->document()->findBlockByNumber(pieces - 1 + (viewMode == 0));
    QVERIFY(last.text().startsWith(QLatin1String("aSig")));
    // A short text is fully coloured when setFullText() returns. A long one is shown first and
    // coloured in slices afterwards, so a line near its end is still plain at this point.
    QCOMPARE(m_view->highlighter.isRehighlighting(), sliced);
    QCOMPARE(last.layout()->formats().isEmpty(), sliced);
    // QTRY_VERIFY runs the event loop while it waits, which is what lets the remaining slices be
    // worked off.
    QTRY_VERIFY(!m_view->highlighter.isRehighlighting());
    QVERIFY(!last.layout()->formats().isEmpty());
}

void tst_BaseView::fileBlocksBeforeTheirStartTagStay()
{
    // After the first file comes an end tag with no start tag of its own. Reading stops there:
    // a.wav has been taken out, while the second block, though well formed, stays in the text with
    // the stray tag.
    const QString text =
        "<CsoundSynthesizer>\n" + fileA + "</CsFileB>\n" + fileB + "</CsoundSynthesizer>\n";
    // Has to be set up before the call that prints the message, and the test fails if the message
    // does not come.
    QTest::ignoreMessage(QtDebugMsg, "File corrupt, not loading remaining CsFileB sections.");
    m_view->setFullText(text, false);
    QCOMPARE(m_view->filebEditor->entries().size(), 1);
    QCOMPARE(m_view->filebEditor->entries()[0].name, QString("a.wav"));
    QCOMPARE(m_view->mainEditor->toPlainText(),
             "<CsoundSynthesizer>\n</CsFileB>\n" + fileB + "</CsoundSynthesizer>\n");
}

void tst_BaseView::malformedAppSectionStaysAndRecordKept()
{
    AppProperties before;
    before.used = true;
    before.appName = "Kept";
    before.runMode = 3;
    // Set before loading, to show that a section which cannot be read does not clear or overwrite
    // the record the view already has.
    m_view->setAppProperties(before);
    QTest::ignoreMessage(QtDebugMsg, "Error parsing CsApp: the section is not read.");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^AppProperties::readCsAppSection"));
    QTest::ignoreMessage(QtDebugMsg, "BaseView::setFullText unreadable CsApp section kept in the "
                                     "text");

    // Not well formed: the appName element is closed by a version tag.
    const QString broken = "<CsApp><appName>X</version></CsApp>\n";
    m_view->setFullText(csd + broken, false);

    QCOMPARE(m_view->mainEditor->toPlainText(), csd + broken);
    QCOMPARE(m_view->getAppProperties().appName, QString("Kept"));
    QCOMPARE(m_view->getAppProperties().runMode, 3);
    // The broken section stays as text and the kept record is written after it, so both are in the
    // result.
    QCOMPARE(m_view->getFullText(), csd + broken + before.toCsAppText());
    // The record's section, written last, is the one read: nothing is unreadable then.
    QVERIFY(!m_view->hasUnreadableAppSection());
    // Without a used record no section is written behind the broken one, which is then the last
    // and the one that counts.
    m_view->setAppProperties(AppProperties());
    const QuietDebug quiet;
    QVERIFY(m_view->hasUnreadableAppSection());
}

void tst_BaseView::markTextUnmodifiedInTheSingleView()
{
    // A save in the single view marks what the split view's panes changed too: their edits
    // are the document's in every view mode.
    m_view->setFullText(csd, false);
    // The flags are set by hand, on panes that are hidden at this moment, to stand for edits made
    // earlier in the split view.
    const QList<QPlainTextEdit *> editors{m_view->mainEditor, m_view->orcEditor,
                                          m_view->widgetEditor, m_view->appEditor};
    for (QPlainTextEdit *editor : editors)
        editor->document()->setModified(true);
    QVERIFY(m_view->isTextModified());
    m_view->mainEditor->document()->setModified(false);
    QVERIFY(m_view->isTextModified()); // the application pane's edit: no undo takes it back
    m_view->markTextUnmodified();
    for (const QPlainTextEdit *editor : editors)
        QVERIFY(!editor->document()->isModified());
    QVERIFY(!m_view->isTextModified());
    // Filling the panes on the way into the split view must not mark them as modified.
    m_view->setViewMode(allSections);
    QVERIFY(!m_view->isTextModified());
}

void tst_BaseView::markTextUnmodifiedInTheSplitView()
{
    m_view->setFullText(csd, false);
    m_view->setViewMode(allSections);
    m_view->mainEditor->document()->setModified(true);
    for (TextEditor *editor : {m_view->orcEditor, m_view->optionsEditor, m_view->otherEditor,
                               m_view->otherCsdEditor, m_view->widgetEditor, m_view->appEditor})
        editor->document()->setModified(true);
    m_view->markTextUnmodified();
    for (TextEditor *editor : {m_view->orcEditor, m_view->optionsEditor, m_view->otherEditor,
                               m_view->otherCsdEditor, m_view->widgetEditor, m_view->appEditor})
        QVERIFY(!editor->document()->isModified());
    // The main editor's document holds the split view's text too.
    QVERIFY(!m_view->mainEditor->document()->isModified());
    QVERIFY(!m_view->isTextModified());
}

void tst_BaseView::viewModesShowTheirEditors_data()
{
    QTest::addColumn<int>("mode");
    // Object names in the order of the view's list of editors; the lists are compared as a whole,
    // so a row in another order would fail.
    QTest::addColumn<QStringList>("shown");
    // clang-format off
    QTest::addRow("single view") << 0 << QStringList{"mainEditor"};
    // Mode 1 shows what mode 0 shows, but getViewMode() still has to return 1.
    QTest::addRow("mode 1 is the single view") << 1 << QStringList{"mainEditor"};
    QTest::addRow("orchestra and score") << 6 << QStringList{"orcEditor", "scoreEditor"};
    QTest::addRow("every section")
        << allSections << QStringList{"orcEditor", "scoreEditor", "optionsEditor", "filebEditor",
                                      "otherEditor", "otherCsdEditor"};
    QTest::addRow("widget and application text")
        << (128 | 256) << QStringList{"widgetEditor", "appEditor"};
    // clang-format on
}

void tst_BaseView::viewModesShowTheirEditors()
{
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    m_view->setFullText(csd, false);
    m_view->setViewMode(mode);
    QCOMPARE(m_view->getViewMode(), mode);
    QStringList visible;
    for (QWidget *editor : std::as_const(m_view->editors)) {
        if (!editor->isHidden())
            visible << editor->objectName();
    }
    QCOMPARE(visible, shown);
    // This holds for 128 | 256 too, where the orchestra pane itself is hidden: any split mode
    // moves the highlighter to the orchestra's document.
    if (mode > 1) {
        QCOMPARE(m_view->highlighter.document(), m_view->orcEditor->document());
        // The pane holds the orchestra without its tags, so the section has to be given to the
        // highlighter instead of being found in the text.
        QCOMPARE(m_view->highlighter.fixedSection, 2);
    } else {
        QCOMPARE(m_view->highlighter.document(), m_view->mainEditor->document());
    }
}

void tst_BaseView::splitViewDistributesTheSections()
{
    // Has one piece for each destination: known sections, another section inside the synthesizer
    // element, an embedded file, and lines on both sides of that element.
    const QString text = "before\n<CsoundSynthesizer>\n<CsOptions>\n-odac\n</CsOptions>\n"
                         "<CsInstruments>\nsr = 44100\n</CsInstruments>\n"
                         "<CsScore>\ni 1 0 1 440\n</CsScore>\n<CsLicense>\nfree\n</CsLicense>\n"
                         + fileA + "</CsoundSynthesizer>\nafter\n";
    m_view->setFullText(text, false);
    m_view->setViewMode(allSections);

    // The pane starts after the line feed that ends the opening tag's line. In the single view
    // getOrc() includes that line feed, as singleViewSectionGetters() shows.
    QCOMPARE(m_view->orcEditor->toPlainText(), QString("sr = 44100\n"));
    QCOMPARE(m_view->getOrc(), QString("sr = 44100\n"));
    // In the split view the basic text is the orchestra; in the single view it is the text of the
    // main editor.
    QCOMPARE(m_view->getBasicText(), QString("sr = 44100\n"));
    QCOMPARE(m_view->optionsEditor->toPlainText(), QString("-odac\n"));
    QCOMPARE(m_view->getOptionsText(), QString("-odac\n"));
    // A section without a pane of its own keeps its tags, since they are needed to write it back.
    QCOMPARE(m_view->getExtraCsdText(), QString("<CsLicense>\nfree\n</CsLicense>\n"));
    // The lines before and after the synthesizer element are joined in one pane.
    QCOMPARE(m_view->getExtraText(), QString("before\nafter\n"));
    QVERIFY(m_view->getSco().contains("i 1 0 1 440"));
    QCOMPARE(m_view->filebEditor->entries().size(), 1);
}

void tst_BaseView::splitViewOrchestraTakesTheThemeColours()
{
    // Without a theme the orchestra editor keeps readable colours.
    const QPalette before = m_view->orcEditor->palette();
    m_view->setViewMode(2);
    QCOMPARE(m_view->orcEditor->palette().color(QPalette::Base), before.color(QPalette::Base));
    QCOMPARE(m_view->orcEditor->palette().color(QPalette::Text), before.color(QPalette::Text));
    // Leaves the split view, so that entering it again below sets the pane up anew with the theme.
    m_view->setViewMode(0);

    // Set on the highlighter directly and not through the view, so the colours can reach the pane
    // only when the view mode is switched.
    m_view->highlighter.setTheme("dark");
    const QTextCharFormat format = m_view->highlighter.getFormat("default");
    m_view->setViewMode(2);
    QCOMPARE(m_view->orcEditor->palette().color(QPalette::Base), format.background().color());
    QCOMPARE(m_view->orcEditor->palette().color(QPalette::Text), format.foreground().color());
}

void tst_BaseView::splitViewAndBackKeepsEveryText()
{
    const QString text = "<CsoundSynthesizer>\n<CsOptions>\n-odac -d\n</CsOptions>\n"
                         "<CsInstruments>\nsr = 44100\n\ninstr 1\nendin\n</CsInstruments>\n"
                         "<CsScore>\ni 1 0 1\n</CsScore>\n"
                         + fileA + "<CsLicense>\nfree\n</CsLicense>\n</CsoundSynthesizer>\n" + app;
    m_view->setFullText(text, false);
    m_view->setViewMode(allSections);
    m_view->setViewMode(0);

    // The parts are looked for one by one because the whole does not come back letter for letter:
    // the file block stands before the licence section here, but is written right before the
    // closing synthesizer tag. From then on nothing moves, which the second trip shows.
    const QString back = m_view->mainEditor->toPlainText();
    QVERIFY(back.contains("<CsOptions>\n-odac -d\n</CsOptions>\n"));
    QVERIFY(back.contains("<CsInstruments>\nsr = 44100\n\ninstr 1\nendin\n</CsInstruments>\n"));
    QVERIFY(back.contains("<CsLicense>\nfree\n</CsLicense>\n"));
    QVERIFY(back.contains("i 1 0 1"));
    QCOMPARE(m_view->filebEditor->entries().size(), 1);
    QCOMPARE(m_view->getAppProperties().appName, QString("Drone"));
    // A second trip gives the first trip's text.
    const QString once = m_view->getFullText();
    m_view->setViewMode(allSections);
    m_view->setViewMode(0);
    QCOMPARE(m_view->getFullText(), once);
}

void tst_BaseView::textAfterTheSynthesizerStaysAfterIt_data()
{
    QTest::addColumn<QString>("text");
    const QString body = "<CsoundSynthesizer>\n<CsOptions>\n-odac\n</CsOptions>\n"
                         "<CsInstruments>\n</CsInstruments>\n<CsScore>\n</CsScore>\n"
                         "</CsoundSynthesizer>\n";
    // Both lines share one pane in the split view, yet each has to be written on its own side of
    // the synthesizer element.
    QTest::addRow("notes") << "before\n" + body + "notes\n";
    // The split view takes the section it shows, not every copy of it.
    QTest::addRow("a copy of the options section") << body + "<CsOptions>\n-odac\n</CsOptions>\n";
    QTest::addRow("a copy of the orchestra section")
        << body + "notes\n<CsInstruments>\n</CsInstruments>\n";
}

void tst_BaseView::textAfterTheSynthesizerStaysAfterIt()
{
    QFETCH(QString, text);
    m_view->setFullText(text, false);
    m_view->setViewMode(allSections);
    // Checked in the split view first and then after the way back, since text could move in either
    // step.
    QCOMPARE(m_view->getFullText(), text);
    m_view->setViewMode(0);
    QCOMPARE(m_view->getFullText(), text);
}

void tst_BaseView::splitViewWritesEmptySections()
{
    // The mode comes first, so the empty text is loaded into panes that are already in use.
    m_view->setViewMode(allSections);
    m_view->setFullText("", false);
    const QString written = m_view->getFullText();
    // The instrument and score sections are written even when empty, while an empty options pane
    // writes no section at all.
    QVERIFY(written.startsWith("<CsoundSynthesizer>\n<CsInstruments>\n</CsInstruments>\n"
                               "<CsScore>\n"));
    QVERIFY(!written.contains("<CsOptions>"));
    QVERIFY(written.endsWith("</CsScore>\n</CsoundSynthesizer>\n"));
}

void tst_BaseView::splitViewEndTagsStartTheirLines_data()
{
    // Csound finds no end tag that follows text on its line: the file would not run.
    QTest::addColumn<QString>("sections"); // inside the synthesizer element, as loaded
    QTest::addColumn<QString>("written");  // the same part of the split view's text
    const QString orc = "<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n";
    // clang-format off
    QTest::addRow("score ending in a line feed")
        << orc + "<CsScore>\ni 1 0 1\ne\n</CsScore>\n"
        << orc + "<CsScore>\ni 1 0 1\ne\n</CsScore>\n";
    // The line feed is added after the last statement, so the end tag moves to a line of its own:
    // "i 1 0 1</CsScore>" becomes two lines.
    QTest::addRow("score without its last line feed")
        << orc + "<CsScore>\ni 1 0 1</CsScore>\n"
        << orc + "<CsScore>\ni 1 0 1\n</CsScore>\n";
    // Blank lines belong to the score: they are neither trimmed nor taken for the missing line
    // feed.
    QTest::addRow("score ending in blank lines")
        << orc + "<CsScore>\ni 1 0 1\n\n\n</CsScore>\n"
        << orc + "<CsScore>\ni 1 0 1\n\n\n</CsScore>\n";
    QTest::addRow("empty score") << orc + "<CsScore>\n</CsScore>\n"
                                 << orc + "<CsScore>\n</CsScore>\n";
    QTest::addRow("options without their last line feed")
        << "<CsOptions>\n-n</CsOptions>\n" + orc + "<CsScore>\ne\n</CsScore>\n"
        << "<CsOptions>\n-n\n</CsOptions>\n" + orc + "<CsScore>\ne\n</CsScore>\n";
    QTest::addRow("orchestra without its last line feed")
        << "<CsInstruments>\ninstr 1\nendin</CsInstruments>\n<CsScore>\ne\n</CsScore>\n"
        << "<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n<CsScore>\ne\n</CsScore>\n";
    // The last line holds two blanks and no line feed. It is kept as a line and ended, so "endin\n
    // " is written as "endin\n  \n".
    QTest::addRow("a blank last orchestra line is the user's")
        << "<CsInstruments>\nendin\n  </CsInstruments>\n<CsScore>\n</CsScore>\n"
        << "<CsInstruments>\nendin\n  \n</CsInstruments>\n<CsScore>\n</CsScore>\n";
    // clang-format on
}

void tst_BaseView::splitViewEndTagsStartTheirLines()
{
    QFETCH(QString, sections);
    QFETCH(QString, written);
    m_view->setViewMode(allSections);
    // Loaded with the split view already on, so the sections go to their panes without a change of
    // mode.
    m_view->setFullText("<CsoundSynthesizer>\n" + sections + "</CsoundSynthesizer>\n", false);

    const QString text = m_view->getFullText();
    QCOMPARE(text, "<CsoundSynthesizer>\n" + written + "</CsoundSynthesizer>\n");
    // Reading what was written gives the same text, in the split view and through the single
    // view.
    m_view->setFullText(text, false);
    QCOMPARE(m_view->getFullText(), text);
    m_view->setViewMode(0);
    QCOMPARE(m_view->getFullText(), text);
    m_view->setViewMode(allSections);
    QCOMPARE(m_view->getFullText(), text);
}

void tst_BaseView::splitViewScoreInTheSheet()
{
    // A fourth parameter makes five fields, so the sheet's row fills columns 0 to 4.
    m_view->setFullText(QString(csd).replace("i 1 0 1\n", "i 1 0 1 440\n"), false);
    m_view->setViewMode(allSections);
    auto *sheet = m_view->scoreEditor->findChild<EventSheet *>();
    QVERIFY(sheet);

    // One cell per field, each with the blank that followed it.
    QStringList cells;
    for (int column = 0; column < sheet->columnCount(); ++column) {
        // item() returns null for a cell that was never filled, and the sheet may have more
        // columns than this line has fields.
        if (const QTableWidgetItem *cell = sheet->item(0, column))
            cells << cell->text() + "|" + cell->data(Qt::UserRole).toString();
    }
    // The blank after a field is kept in the cell's user data. The last field has none, because
    // its line ended there, and this is what lets an untouched line be written back exactly.
    QCOMPARE(cells, (QStringList{"i| ", "1| ", "0| ", "1| ", "440|"}));
    // An unchanged line is written back as it stood.
    QVERIFY(m_view->getFullText().contains("<CsScore>\ni 1 0 1 440\n</CsScore>\n"));

    // A statement typed into the score's empty last line ends with its own line feed; the
    // line before it stays as it was.
    sheet->setItem(1, 0, new QTableWidgetItem("e"));
    QVERIFY(m_view->getFullText().contains("<CsScore>\ni 1 0 1 440\ne \n</CsScore>\n"));
    // A changed cell writes its row from the cells: a blank after every field.
    sheet->item(0, 4)->setText("220");
    QVERIFY(m_view->getFullText().contains("<CsScore>\ni 1 0 1 220 \ne \n</CsScore>\n"));
}

void tst_BaseView::base64EncoderPathReachesTheFileEditor()
{
    // The path a view has before any is set.
    QCOMPARE(m_view->filebEditor->encoderPath(), QString("/usr/bin/csb64enc"));
    m_view->setBase64EncoderPath("/opt/csound/bin/csb64enc");
    QCOMPARE(m_view->filebEditor->encoderPath(), QString("/opt/csound/bin/csb64enc"));
}

void tst_BaseView::sectionEditsAreReported_data()
{
    // Object names, by which the test finds the pane. The score sheet, the file list and the
    // widget pane behave differently and have tests of their own.
    QTest::addColumn<QString>("editor");
    QTest::addRow("orchestra") << "orcEditor";
    QTest::addRow("options") << "optionsEditor";
    QTest::addRow("other text") << "otherEditor";
    QTest::addRow("other csd sections") << "otherCsdEditor";
    QTest::addRow("application XML") << "appEditor";
}

void tst_BaseView::sectionEditsAreReported()
{
    QFETCH(QString, editor);
    m_view->setFullText(csd, false);
    // The application text is not among the panes of allSections, so its bit has to be added for
    // the last row.
    m_view->setViewMode(allSections | 128 | 256);
    auto *textEditor = m_view->findChild<TextEditor *>(editor);
    QVERIFY(textEditor);
    // Created after loading and switching, so that it counts nothing but the typing.
    QSignalSpy edited(m_view.get(), &BaseView::sectionEdited);

    QTest::keyClicks(textEditor, "k1 = 2");

    // Six characters are typed, and how many reports they make together is left open.
    QVERIFY(edited.count() >= 1);
}

// The split view's widgets pane: the widgets are written from the panel when the document is
// saved, so the pane takes no typing (nothing typed there can be lost).
void tst_BaseView::widgetPaneTakesNoTyping()
{
    m_view->setFullText(csd, false);
    m_view->setViewMode(allSections | 128);
    auto *pane = m_view->findChild<TextEditor *>(QStringLiteral("widgetEditor"));
    QVERIFY(pane);
    // Visible as far as the pane and its parents inside the view are concerned; the view as a
    // whole is not shown.
    QVERIFY(pane->isVisibleTo(m_view.get()));
    QVERIFY(pane->isReadOnly());
    QVERIFY(!pane->placeholderText().isEmpty());
    const QString before = m_view->getFullText();
    QSignalSpy edited(m_view.get(), &BaseView::sectionEdited);
    pane->setFocus();
    QTest::keyClicks(pane, "k1 = 2");
    // The clipboard needs text in it, or the paste below would have nothing to insert and would
    // prove nothing.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier); // a paste is refused too
    QCOMPARE(pane->toPlainText(), QString());
    QCOMPARE(edited.count(), 0);
    QCOMPARE(m_view->getFullText(), before);
}

void tst_BaseView::scoreSheetEditIsReported()
{
    m_view->setFullText(csd, false);
    m_view->setViewMode(allSections);
    auto *sheet = m_view->scoreEditor->findChild<EventSheet *>();
    QVERIFY(sheet);
    QSignalSpy edited(m_view.get(), &BaseView::sectionEdited);

    // The statement fills columns 0 to 3, so this adds a fifth field to it.
    sheet->setItem(0, 4, new QTableWidgetItem("440"));

    // Waits with the event loop running, as the report need not come from within setItem().
    QTRY_VERIFY(edited.count() >= 1);
    QVERIFY(m_view->getFullText().contains("440"));
}

void tst_BaseView::embeddedFileRemovalIsReported()
{
    // The block stands after the closing synthesizer tag and is still read as an embedded file.
    m_view->setFullText(csd + fileA, false);
    m_view->setViewMode(allSections);
    auto *list = m_view->filebEditor->findChild<QListWidget *>("fileListWidget");
    // A row has to be current for the remove button to have something to act on.
    list->setCurrentRow(0);
    QSignalSpy edited(m_view.get(), &BaseView::sectionEdited);

    QTest::mouseClick(m_view->filebEditor->findChild<QPushButton *>("removeButton"),
                      Qt::LeftButton);

    QCOMPARE(edited.count(), 1);
    QVERIFY(!m_view->getFullText().contains("<CsFileB"));
}

void tst_BaseView::loadingIsNoEdit()
{
    // Created before the first load, unlike in the tests of edits: loading, loading again and
    // switching both ways must all go unreported.
    QSignalSpy edited(m_view.get(), &BaseView::sectionEdited);
    m_view->setFullText(csd + fileA, false);
    m_view->setViewMode(allSections);
    m_view->setFullText(csd, false);
    QTest::qWait(50); // the highlighter recolours later, which changes no character
    m_view->setViewMode(0);
    QTest::qWait(50);
    QCOMPARE(edited.count(), 0);
}

void tst_BaseView::splitViewSectionSettersAreEdits()
{
    m_view->setFullText(csd, false);
    m_view->setViewMode(allSections);
    QSignalSpy edited(m_view.get(), &BaseView::sectionEdited);
    // A setter replaces the whole section and makes exactly one report, in contrast to typing.
    m_view->setOrc("instr 9\nendin\n");
    QCOMPARE(edited.count(), 1);
    // No undo takes a setter's text back: modified until the text is marked unmodified.
    QVERIFY(m_view->isTextModified());
    // Calls undo() on the pane itself. The set orchestra must still be there afterwards, as
    // getOrc() shows below.
    m_view->findChild<TextEditor *>(QStringLiteral("orcEditor"))->undo();
    QVERIFY(m_view->isTextModified());
    m_view->markTextUnmodified();
    QVERIFY(!m_view->isTextModified());
    m_view->setOptionsText("-n\n");
    QCOMPARE(edited.count(), 2);
    QCOMPARE(m_view->getOrc(), QString("instr 9\nendin\n"));
    QCOMPARE(m_view->getOptionsText(), QString("-n\n"));
    QVERIFY(m_view->getFullText().contains(
        "<CsOptions>\n-n\n</CsOptions>\n<CsInstruments>\ninstr 9\nendin\n</CsInstruments>\n"));
}

void tst_BaseView::splitViewEditsAreUndoneInTheirText_data()
{
    // An edit in one pane of the split view; the widget that takes the undo and redo keys.
    using Edit = std::function<void(TestView &)>;
    using Keys = std::function<QWidget *(TestView &)>;
    // The rows carry code as data. Both functions take the view as an argument because the row's
    // view does not exist yet when this function runs.
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("edited"); // a part of the whole text after the edit
    const Keys orchestra = [](TestView &view) -> QWidget * { return view.orcEditor; };
    // clang-format off
    QTest::addRow("typed into the orchestra")
        << Edit([](TestView &view) {
               // The orchestra ends in a line feed, so the end of the text is an empty line and
               // the typed statement gets a line of its own after "endin".
               view.orcEditor->moveCursor(QTextCursor::End);
               typeText(view.orcEditor, "k1 = 2\n");
           })
        << orchestra << "endin\nk1 = 2\n</CsInstruments>";
    QTest::addRow("a line of the orchestra deleted")
        << Edit([](TestView &view) {
               // Moving down from the start with the anchor kept selects the first line with its
               // line feed, so Delete removes "sr = 44100" without leaving an empty line.
               view.orcEditor->moveCursor(QTextCursor::Start);
               view.orcEditor->moveCursor(QTextCursor::Down, QTextCursor::KeepAnchor);
               QTest::keyClick(view.orcEditor, Qt::Key_Delete);
           })
        << orchestra << "<CsInstruments>\ninstr 1\n";
    QTest::addRow("typed into the options")
        << Edit([](TestView &view) {
               view.optionsEditor->moveCursor(QTextCursor::Start);
               typeText(view.optionsEditor, "-m0 ");
           })
        << Keys([](TestView &view) -> QWidget * { return view.optionsEditor; })
        << "<CsOptions>\n-m0 -odac\n</CsOptions>";
    // The pane is empty for this document, and text typed into it is written before the
    // synthesizer element.
    QTest::addRow("typed into the other text")
        << Edit([](TestView &view) { typeText(view.otherEditor, "notes\n"); })
        << Keys([](TestView &view) -> QWidget * { return view.otherEditor; })
        << "notes\n<CsoundSynthesizer>";
    // Whole sections may be typed here; they are written behind the score, still inside the
    // synthesizer element.
    QTest::addRow("typed into the other csd sections")
        << Edit([](TestView &view) {
               typeText(view.otherCsdEditor, "<CsLicense>\nfree\n</CsLicense>\n");
           })
        << Keys([](TestView &view) -> QWidget * { return view.otherCsdEditor; })
        << "</CsScore>\n<CsLicense>\nfree\n</CsLicense>\n</CsoundSynthesizer>";
    QTest::addRow("a p3 changed in the score sheet")
        << Edit([](TestView &view) {
               // Columns 0 to 3 hold i, 1, 0 and 1, so column 3 is p3. The changed row is written
               // from its cells, which gives the blank after the 2 in the expected text.
               view.scoreEditor->findChild<EventSheet *>()->item(0, 3)->setText("2");
           })
        << Keys([](TestView &view) -> QWidget * {
               return view.scoreEditor->findChild<EventSheet *>();
           })
        << "<CsScore>\ni 1 0 2 \n</CsScore>";
    QTest::addRow("the orchestra set")
        << Edit([](TestView &view) { view.setOrc("instr 9\nendin\n"); })
        << orchestra << "<CsInstruments>\ninstr 9\nendin\n</CsInstruments>";
    // clang-format on
}

// The text and its history are one in every view mode: an edit in a pane of the split view is
// undone and redone by the pane's own keys, there and in the single view, in the text it
// changed.
void tst_BaseView::splitViewEditsAreUndoneInTheirText()
{
    using Edit = std::function<void(TestView &)>;
    using Keys = std::function<QWidget *(TestView &)>;
    // The type aliases have to name the same types as in the data function, or the values cannot
    // be fetched.
    QFETCH(Edit, edit);
    QFETCH(Keys, keys);
    QFETCH(QString, edited);
    m_view->setFullText(csd, false);
    // Sets the state to which undo must return: back at this point the text counts as unmodified
    // again.
    m_view->markTextUnmodified();
    m_view->setViewMode(allSections);
    QVERIFY(!m_view->isTextModified());

    edit(*m_view);
    const QString after = m_view->getFullText();
    QVERIFY2(after.contains(edited), qPrintable(after));
    QVERIFY(m_view->isTextModified());
    // The pane keeps no history of its own: the text's undoes its edit.
    QWidget *pane = keys(*m_view);
    // One press takes the whole edit back, even where the row typed several lines.
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_view->getFullText(), csd);
    QVERIFY(!m_view->isTextModified());
    QVERIFY(m_view->getSco().contains(QLatin1String("i 1 0 1")));
    // The panes are checked besides the whole text, since undoing must also bring back what they
    // show.
    QCOMPARE(m_view->getOrc(), QString("sr = 44100\ninstr 1\nendin\n"));
    QCOMPARE(m_view->getOptionsText(), QString("-odac\n"));
    QCOMPARE(m_view->getExtraText(), QString());
    QCOMPARE(m_view->getExtraCsdText(), QString());
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_view->getFullText(), after);
    QVERIFY(m_view->isTextModified());

    // The single view has the same history.
    m_view->setViewMode(0);
    QCOMPARE(m_view->getFullText(), after);
    QVERIFY(m_view->isTextModified());
    // The step was made, undone and redone in the split view, and one undo in the single view must
    // still find it.
    m_view->undoText();
    QCOMPARE(m_view->getFullText(), csd);
    QVERIFY(!m_view->isTextModified());
}

void tst_BaseView::undoHistorySurvivesTheViewModes()
{
    m_view->setFullText(csd, false);
    m_view->markTextUnmodified();
    QTextCursor cursor(m_view->mainEditor->document()->findBlockByNumber(6)); // "instr 1"
    cursor.movePosition(QTextCursor::EndOfBlock);
    m_view->mainEditor->setTextCursor(cursor);
    typeText(m_view->mainEditor, " ; single");
    const QString single = m_view->getFullText();
    QVERIFY(single.contains(QLatin1String("instr 1 ; single\n")));

    // Into the split view and its other modes: the history goes on there.
    m_view->setViewMode(allSections);
    // Goes from one split mode to another without passing through the single view, which must not
    // drop the history either.
    m_view->setViewMode(2 | 4);
    m_view->orcEditor->moveCursor(QTextCursor::Start);
    typeText(m_view->orcEditor, "; split\n");
    const QString split = m_view->getFullText();
    QVERIFY(split.contains(QLatin1String("<CsInstruments>\n; split\nsr = 44100\n")));
    m_view->setViewMode(allSections | 128 | 256);
    m_view->setViewMode(0);
    QCOMPARE(m_view->getFullText(), split);

    // The latest edit goes first: it was typed into the orchestra pane and is taken back from the
    // single view.
    m_view->undoText();
    QCOMPARE(m_view->getFullText(), single);
    m_view->setViewMode(allSections);
    QCOMPARE(m_view->getOrc(), QString("sr = 44100\ninstr 1 ; single\nendin\n"));
    // The other way round: this edit was typed in the single view and is taken back by the keys of
    // the pane.
    QTest::keyClick(m_view->orcEditor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_view->getFullText(), csd);
    QCOMPARE(m_view->getOrc(), QString("sr = 44100\ninstr 1\nendin\n"));
    // The text is back where it was marked unmodified, so the flag must be clear although two
    // edits and several changes of mode lie between.
    QVERIFY(!m_view->isTextModified());
    m_view->setViewMode(0);
    QCOMPARE(m_view->getFullText(), csd);
    // Both edits come back, in order, in either view.
    m_view->redoText();
    QCOMPARE(m_view->getFullText(), single);
    m_view->setViewMode(allSections);
    QTest::keyClick(m_view->orcEditor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_view->getFullText(), split);
    QCOMPARE(m_view->getOrc(), QString("; split\nsr = 44100\ninstr 1 ; single\nendin\n"));
    QVERIFY(m_view->isTextModified());
}

// Edits far from both ends of a long text (and next to its repeated characters) reach the
// main editor's document where they were made, one step each.
void tst_BaseView::splitViewEditsInALongText()
{
    QString orchestra;
    // Makes 9,000 lines that are nearly alike. The runs of the letter a matter: an "a" put next to
    // others gives the same text at several positions, which is hard for a search for the changed
    // place.
    for (int i = 0; i < 3000; ++i)
        orchestra += QStringLiteral("instr %1\n  aa = 1 ; aaaa\nendin\n").arg(i + 1);
    const QString text = "<CsoundSynthesizer>\n<CsInstruments>\n" + orchestra
                         + "</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
                           "</CsoundSynthesizer>\n";
    m_view->setFullText(text, false);
    m_view->setViewMode(allSections);
    QCOMPARE(m_view->getFullText(), text);
    // In the middle of line 4,502 of the orchestra: "  aa = 1 ; aaaa" of instrument 1,501.
    const int line = 4501;
    QTextCursor cursor(m_view->orcEditor->document()->findBlockByNumber(line));
    QCOMPARE(cursor.block().text(), QString("  aa = 1 ; aaaa"));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4); // after "  aa"
    m_view->orcEditor->setTextCursor(cursor);
    // Two letters are typed and one is deleted, so the text gains a single "a" but the history
    // gains two steps.
    typeText(m_view->orcEditor, "aa");
    QTest::keyClick(m_view->orcEditor, Qt::Key_Backspace);
    // Skips the 11 characters of "instr 1501\n" and the 4 of "  aa" to reach the cursor's place in
    // the whole text.
    const int at = int(text.indexOf("instr 1501\n")) + 11 + 4;
    QString expected = text;
    expected.insert(at, QLatin1Char('a'));
    QCOMPARE(m_view->getFullText(), expected);
    QVERIFY(m_view->mainEditor->toPlainText() == expected);

    // The typing is one step, the deleting another.
    m_view->undoText();
    // Taking back the deletion leaves both typed letters: expected already has one at this place
    // and another is put in beside it.
    QCOMPARE(m_view->getFullText(), expected.left(at) + "a" + expected.mid(at));
    m_view->undoText();
    QCOMPARE(m_view->getFullText(), text);
    QCOMPARE(m_view->getOrc(), orchestra);
    m_view->redoText();
    m_view->redoText();
    QCOMPARE(m_view->getFullText(), expected);
}

void tst_BaseView::singleViewSectionSetters_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // clang-format off
    QTest::addRow("orchestra framed by line feeds")
        << "orc" << "instr 2\nendin"
        << "<CsInstruments>\nold\n</CsInstruments>\n"
        << "<CsInstruments>\ninstr 2\nendin\n</CsInstruments>\n";
    QTest::addRow("score tag keeps its attributes")
        << "sco" << "i 2 0 1\n"
        << "<CsScore bin=\"python\">\nold\n</CsScore>\n"
        << "<CsScore bin=\"python\">\ni 2 0 1\n</CsScore>\n";
    // Here the text brings both line feeds along, and none is added to them. The old content had
    // none, which does not matter for the result.
    QTest::addRow("options")
        << "options" << "\n-n\n"
        << "<CsOptions>-odac</CsOptions>\n"
        << "<CsOptions>\n-n\n</CsOptions>\n";
    QTest::addRow("missing orchestra leaves the text")
        << "orc" << "x" << "<CsScore>\n</CsScore>\n" << "<CsScore>\n</CsScore>\n";
    // Both tags are there but in the wrong order, so they enclose nothing that could be replaced.
    QTest::addRow("closing tag before the opening one leaves the text")
        << "options" << "x" << "</CsOptions><CsOptions>\n" << "</CsOptions><CsOptions>\n";
    // clang-format on
}

void tst_BaseView::singleViewSectionSetters()
{
    QFETCH(QString, setter);
    QFETCH(QString, text);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QuietDebug quiet;
    m_view->setFullText(before, false);
    if (setter == "orc")
        m_view->setOrc(text);
    else if (setter == "sco")
        m_view->setSco(text);
    else
        m_view->setOptionsText(text);
    QCOMPARE(m_view->getBasicText(), after);
    // One undoable edit.
    if (before != after) {
        m_view->mainEditor->undo();
        QCOMPARE(m_view->getBasicText(), before);
    }
}

void tst_BaseView::singleViewSectionGetters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("orc");
    QTest::addColumn<QString>("sco");
    QTest::addColumn<QString>("options");
    // clang-format off
    QTest::addRow("whole csd") << csd << "\nsr = 44100\ninstr 1\nendin\n" << "\ni 1 0 1\n" << "\n-odac\n";
    // A section that is never closed reads as empty and does not run on to the end of the text.
    QTest::addRow("no closing options tag")
        << "<CsOptions>\n-odac\n<CsInstruments>\n</CsInstruments>" << "\n" << "" << "";
    // The opening tag is matched with its attributes, so the content starts after the closing
    // bracket of the whole tag.
    QTest::addRow("score with attributes")
        << "<CsScore bin=\"x\">\ni1\n</CsScore>" << "" << "\ni1\n" << "";
    // clang-format on
}

void tst_BaseView::singleViewSectionGetters()
{
    QFETCH(QString, text);
    QFETCH(QString, orc);
    QFETCH(QString, sco);
    QFETCH(QString, options);
    m_view->setFullText(text, false);
    QCOMPARE(m_view->getOrc(), orc);
    QCOMPARE(m_view->getSco(), sco);
    QCOMPARE(m_view->getOptionsText(), options);
}

void tst_BaseView::sectionSettersNeedACsd()
{
    // The type decides and not the content: the text has all the tags of a csd and is still left
    // alone.
    m_view->setFileType(OrcMode);
    m_view->setFullText(csd, false);
    QTest::ignoreMessage(QtDebugMsg, "Current file is not a csd file. Text not inserted!");
    m_view->setOrc("x");
    QCOMPARE(m_view->getBasicText(), csd);
}

void tst_BaseView::nonBreakingSpacesSurvive()
{
    // QTextDocument::toPlainText() turns a non-breaking space into a blank and a line separator
    // into a line feed, so the full text has to be read in another way. The escapes take exactly
    // four digits, which makes the b and the c after them ordinary letters.
    const QString text = QString("instr 1\n; a\u00a0b\u2028c\nendin\n");
    m_view->setFullText(text, false);
    QCOMPARE(m_view->getFullText(), text);
}

void tst_BaseView::manualExamplesRoundTrip_data()
{
    QTest::addColumn<QString>("path");
    const QDir examples("/usr/share/doc/csound-doc/html/examples");
    const QStringList files = examples.entryList({"*.csd"}, QDir::Files, QDir::Name);
    // Skipping here leaves out the whole test where the examples are not found in this directory.
    if (files.isEmpty())
        QSKIP("the Csound manual's examples are not installed");
    // newRow() takes the name as it is, while addRow() would read a percent sign in a file name as
    // a format.
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << examples.filePath(file);
}

void tst_BaseView::manualExamplesRoundTrip()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Line ends as the main window hands them over.
    QString text = QString::fromUtf8(file.readAll());
    // The pairs go first: replacing single carriage returns before them would turn each pair into
    // two line feeds.
    text.replace("\r\n", "\n").replace('\r', '\n');
    const QuietDebug quiet;

    m_view->setFullText(text, true);
    QString expected = text;
    // The one change allowed in the round trip is the line feed that getFullText() adds to a text
    // without one.
    if (!expected.endsWith('\n'))
        expected += '\n';
    QCOMPARE(m_view->getFullText(), expected);

    // The split view keeps the orchestra and the options as they were.
    const QString orc = m_view->getOrc();
    // Read while the single view is still on, to be compared with the panes after the switch.
    const QString options = m_view->getOptionsText();
    m_view->setViewMode(2 | 4 | 8 | 16 | 32 | 64);
    // Compared only where the opening tag ends its line. The split view leaves that line feed out
    // of the pane, so it is put back in front for the comparison.
    if (text.contains("<CsInstruments>\n"))
        QCOMPARE("\n" + m_view->getOrc(), orc);
    if (text.contains("<CsOptions>\n"))
        QCOMPARE("\n" + m_view->getOptionsText(), options);
}

// Creates the QApplication that widgets need before running the tests. The class is declared in a
// source file, so the moc output has to be included after it.
QTEST_MAIN(tst_BaseView)
#include "tst_baseview.moc"
