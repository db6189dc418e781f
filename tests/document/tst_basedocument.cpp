#include "document/basedocument.h"

#include "document/baseview.h"
#include "document/csdtext.h"
#include "document/eventsheet.h"
#include "document/filebeditor.h"
#include "document/scoreeditor.h"
#include "document/texteditor.h"

#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "panel/widgetlayout.h"
#include "tests/testing.h"
#include "widgets/vornwidget.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace {

// The section editors, reachable for the tests.
class TestView : public BaseView
{
public:
    TestView()
        : BaseView(nullptr, nullptr)
    {}
    using BaseView::filebEditor;
    using BaseView::optionsEditor;
    using BaseView::orcEditor;
    using BaseView::otherCsdEditor;
    using BaseView::otherEditor;
    using BaseView::scoreEditor;
};

// The smallest complete document: what a page does with the text layer, without the rest.
class TestDocument : public BaseDocument
{
public:
    explicit TestDocument(ConfigLists *lists)
        : BaseDocument(nullptr, nullptr, lists)
    {
        init(nullptr, nullptr);
    }
    ~TestDocument() override { delete m_view; }

    int setTextString(QString &text) override
    {
        readTextIntoView(text);
        return 0;
    }
    QString getFullText() override { return composeFileText(); }
    void init(QWidget *, OpEntryParser *) override
    {
        m_view = new TestView;
        setView(m_view);
    }
    void registerButton(VornButton *) override {}

    TestView *testView() const { return m_view; }
    void setMacOptions(const QStringList &options) { macOptions = options; }

private:
    TestView *m_view = nullptr;
};

// What the main window's file opening hands over: the file's text with line feeds only.
QString readDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// `text` with its first start...end block (and the line feed after it) replaced.
QString replaceBlock(QString text, const QString &start, const QString &end,
                     const QString &replacement)
{
    const qsizetype from = text.indexOf(start);
    qsizetype to = text.indexOf(end, from) + end.size();
    if (text.mid(to, 1) == "\n")
        ++to;
    return text.replace(from, to - from, replacement);
}

QString csdFixture(const QString &name)
{
    return fixture(QStringLiteral("csd/") + name);
}

// The inner text of the first <tag ...>...</tag> section, or a null string without one.
QString section(const QString &text, const QString &tag)
{
    const QRegularExpression pattern(QLatin1Char('<') + tag + QLatin1String("\\b[^>]*>(.*?)</")
                                         + tag + QLatin1Char('>'),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A score's statements as the sheet sees them: its fields, whatever blanks stood between them.
QStringList scoreFields(const QString &score)
{
    QStringList lines;
    for (QString line : score.split('\n')) {
        line.replace(QRegularExpression("^\\s*([a-z])(?=\\S)"), "\\1 "); // "i1" is "i 1"
        line = line.simplified();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

const int splitMode = 2 | 4 | 8 | 16 | 32 | 64;

} // namespace

class tst_BaseDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newDocument();
    void fileKind_data();
    void fileKind();

    void byteRoundTrip();
    void crlfRoundTrip();
    void manualExamples_data();
    void manualExamples();

    void twoPanelsSaveOne();
    void upperCaseCsdKeepsPanelAsText();
    void writingNeverClearsThePanel();
    void orcWithOldFormatGetsNoPanel();
    void unnamedEmptyDocument();
    void brokenLaterPanelKeepsTheGoodOne();
    void brokenOnlyPanelLoadsNothing();
    void unterminatedPresetsStayInText();
    void presetsWithoutPanelKeepTheirPlace();
    void oldFormatDoesNotPileUpLegacyBlocks();
    void oldFormatKeepsFileBlocks_data();
    void oldFormatKeepsFileBlocks();
    void legacyBlocksStayWithoutOldFormat();
    void legacyOnlyDocumentShowsItsWidgets();
    void bothFormatsReadFromXml();
    void lineEndings_data();
    void lineEndings();

    void embeddedFilesWithoutSynthesizerEnd();
    void embeddedFilesCorruptOrder();
    void removedEmbeddedFileIsNotSaved();
    void appSection_data();
    void appSection();

    void splitViewKeepsText_data();
    void splitViewKeepsText();
    void splitViewKeepsScoreTag_data();
    void splitViewKeepsScoreTag();
    void splitViewEditMarksModified_data();
    void splitViewEditMarksModified();

    void stopWhenIdleOnlyLogs();
    void runPauseRecordAndStop();
    void panelEventReachesEngine();
    void destroyDuringRunStopsEngineFirst();

private:
    QString load(const QString &fileName, QString text);
    CsoundOptions runOptions(const QString &path);

    ConfigLists *m_lists = nullptr;
    std::unique_ptr<TestDocument> m_doc;
    QList<PromptRequest> m_prompts;
    QTemporaryDir m_dir;
};

void tst_BaseDocument::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_lists = new ConfigLists;
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        return int(QMessageBox::Ok);
    });
}

void tst_BaseDocument::init()
{
    m_prompts.clear();
    // The rows over the manual's examples share one document: each load replaces all that the
    // text layer holds, and a document per row would make the test several times slower.
    if (m_doc && QTest::currentTestFunction() == QByteArray("manualExamples"))
        return;
    m_doc = std::make_unique<TestDocument>(m_lists);
}

void tst_BaseDocument::cleanup()
{
    if (QTest::currentTestFunction() == QByteArray("manualExamples") && !QTest::currentTestFailed())
        return; // kept for the next row (see init())
    m_doc.reset();
}

QString tst_BaseDocument::load(const QString &fileName, QString text)
{
    m_doc->setFileName(fileName);
    m_doc->loadTextString(text);
    return m_doc->getFullText();
}

CsoundOptions tst_BaseDocument::runOptions(const QString &path)
{
    CsoundOptions options(m_lists);
    options.fileName = path;
    options.runFileName1 = path;
    options.rt = true;
    options.rtAudioModule = QStringLiteral("null");
    options.rtInputDevice.clear();
    options.rtOutputDevice.clear();
    options.rtMidiModule = QStringLiteral("none");
    return options;
}

void tst_BaseDocument::newDocument()
{
    QVERIFY(m_doc->getEngine());
    QVERIFY(m_doc->getConsole());
    QVERIFY(m_doc->getConsole()->isReadOnly());
    QVERIFY(m_doc->getWidgetLayout());
    QVERIFY(m_doc->getWidgetLayout()->windowFlags() & Qt::Window);
    QVERIFY(m_doc->panelMidiEnabled);
    QCOMPARE(m_doc->getRunState(), int(BaseDocument::Idle));
    QVERIFY(m_doc->getFileName().isEmpty());
    QCOMPARE(m_doc->getFileType(), CsdMode);
    QVERIFY(!m_doc->getEngine()->isRunning());
    QVERIFY(!m_doc->isModified());
}

void tst_BaseDocument::fileKind_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("mode");
    // clang-format off
    QTest::addRow("unnamed")  << ""       << 0;
    QTest::addRow("csd")      << "x.csd"  << 0;
    QTest::addRow("CSD")      << "x.CSD"  << -1;
    QTest::addRow("py")       << "x.py"   << 1;
    QTest::addRow("xml")      << "x.xml"  << 2;
    QTest::addRow("orc")      << "x.orc"  << 3;
    QTest::addRow("udo")      << "x.udo"  << 3;
    QTest::addRow("sco")      << "x.sco"  << 4;
    QTest::addRow("inc")      << "x.inc"  << 5;
    QTest::addRow("html")     << "x.html" << 6;
    QTest::addRow("txt")      << "x.txt"  << -1;
    QTest::addRow("in a path") << "/a.csd/b.orc" << 3;
    // clang-format on
}

void tst_BaseDocument::fileKind()
{
    QFETCH(QString, fileName);
    QFETCH(int, mode);
    m_doc->setFileName(fileName);
    QCOMPARE(int(m_doc->getFileType()), mode);
    QCOMPARE(int(m_doc->testView()->getFileType()), mode); // handed to the view
}

void tst_BaseDocument::byteRoundTrip()
{
    // Normalised: the unquoted CsFileB attribute is written in quotes; the panel and the
    // presets are written as the widget panel writes them (re-indented by one blank per
    // level). Everything else (section order, CsFileB, CsApp) comes back byte for byte.
    const QString path = csdFixture("full.csd");
    const QString first = load(path, readDocument(path));
    QString expected = QString::fromUtf8(readFile(path));
    expected.replace("<CsFileB filename=tables/tonelith.txt>",
                     "<CsFileB filename=\"tables/tonelith.txt\">");
    expected = replaceBlock(expected, "<bsbPanel>", "</bsbPanel>", m_doc->getWidgetsText());
    expected =
        replaceBlock(expected, "<bsbPresets>", "</bsbPresets>", m_doc->getPresetsText() + "\n");
    QCOMPARE(first, expected);
    QVERIFY(m_doc->getWidgetsText().contains("{a1b2c3d4-0000-4000-8000-000000000001}"));
    QVERIFY(m_doc->getAppProperties().used);
    QCOMPARE(m_doc->getAppProperties().appName, QStringLiteral("Demo & Co"));
    QVERIFY(m_doc->getPresetsText().contains("name=\"soft\""));
    // The editor holds neither panel, presets, embedded files nor the CsApp section.
    const QString editorText = m_doc->getBasicText();
    QVERIFY(!editorText.contains("bsbPanel"));
    QVERIFY(!editorText.contains("bsbPresets"));
    QVERIFY(!editorText.contains("CsFileB"));
    QVERIFY(!editorText.contains("CsApp"));

    // A second opening of the saved text saves exactly the same.
    QCOMPARE(load(path, first), first);
}

void tst_BaseDocument::crlfRoundTrip()
{
    // A file with CR LF everywhere comes back with the same bytes in the Windows mode.
    const QString path = csdFixture("crlf.csd");
    m_doc->setLineEnding(1);
    const QString saved = load(path, readDocument(path));
    QString expected = QString::fromUtf8(readFile(path));
    // The panel and presets as the widget panel writes them, in CR LF.
    expected = replaceBlock(expected, "<bsbPanel>", "</bsbPanel>\r",
                            CsdText::changeLineEndings(m_doc->getWidgetsText(), 1));
    expected = replaceBlock(expected, "<bsbPresets>", "</bsbPresets>\r",
                            CsdText::changeLineEndings(m_doc->getPresetsText() + "\n", 1));
    QCOMPARE(saved, expected);
    QVERIFY(!saved.contains(QRegularExpression("[^\r]\n")));
    QCOMPARE(load(path, readDocument(path)), saved);
    m_doc->setLineEnding(0);
    QVERIFY(!m_doc->getFullText().contains('\r'));
}

void tst_BaseDocument::manualExamples_data()
{
    QTest::addColumn<QString>("path");
    // Copies of three manual examples (one with CR LF and blanks after its tags) always run;
    // the installed manual's whole folder runs where it is present.
    for (const char *name : {"oscil.csd", "line.csd", "ceil.csd"})
        QTest::addRow("fixture %s", name) << csdFixture(QString::fromLatin1(name));
    const QDir manual("/usr/share/doc/csound-doc/html/examples");
    const QStringList examples = manual.entryList({"*.csd"}, QDir::Files, QDir::Name);
    if (examples.isEmpty())
        qInfo("The Csound manual's examples are not installed: only the copied ones run.");
    for (const QString &name : examples)
        QTest::addRow("%s", qPrintable(name)) << manual.filePath(name);
}

void tst_BaseDocument::manualExamples()
{
    QFETCH(QString, path);
    const QString original = readDocument(path);
    QVERIFY(!original.isEmpty());
    const QString saved = load(path, original);
    for (const char *tag : {"CsOptions", "CsInstruments", "CsScore"})
        QCOMPARE(section(saved, tag), section(original, tag));
    // Nothing of the document's own text changes: the panel and presets follow it.
    QString expectedStart = original;
    if (!expectedStart.endsWith('\n'))
        expectedStart += '\n';
    QVERIFY(saved.startsWith(expectedStart));
    QCOMPARE(saved.mid(expectedStart.size()),
             m_doc->getWidgetsText() + m_doc->getPresetsText() + "\n");
}

static const QString synth = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n"
                                            "</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
                                            "</CsoundSynthesizer>\n");
// Two panels told apart by their position, which the widget panel keeps.
static const QString panelA = QStringLiteral("<bsbPanel>\n <x>11</x>\n</bsbPanel>");
static const QString panelB = QStringLiteral("<bsbPanel>\n <x>22</x>\n</bsbPanel>");
static const QString presets =
    QStringLiteral("<bsbPresets>\n<preset name=\"p\" number=\"0\" >\n</preset>\n</bsbPresets>");

void tst_BaseDocument::twoPanelsSaveOne()
{
    const QString saved = load("two.csd", synth + panelA + "\n" + panelB + "\n" + presets + "\n");
    // Opening says once, naming the file, that the later panel will be lost.
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::Warning);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QVERIFY(m_prompts[0].text.startsWith(QLatin1String("The csd file two.csd contains")));
    QVERIFY(m_prompts[0].text.endsWith(
        QLatin1String("Additional widget panels will be lost if the file is saved!")));
    QCOMPARE(saved.count("<bsbPanel"), 1);
    QCOMPARE(saved, synth + m_doc->getWidgetsText() + m_doc->getPresetsText() + "\n");
    QVERIFY(saved.contains("<x>11</x>"));
    QVERIFY(!saved.contains("<x>22</x>"));
}

void tst_BaseDocument::upperCaseCsdKeepsPanelAsText()
{
    const QString text = synth + panelA + "\n" + presets + "\n";
    const QString saved = load("Song.CSD", text);
    QCOMPARE(saved, text); // nothing appended, nothing taken out
    QVERIFY(m_doc->getBasicText().contains("<x>11</x>"));
}

void tst_BaseDocument::writingNeverClearsThePanel()
{
    load("song.csd", synth + panelA + "\n");
    const QString panel = m_doc->getWidgetsText();
    QVERIFY(panel.contains("<x>11</x>"));
    m_doc->setFileName("Song.CSD");
    QCOMPARE(m_doc->getFullText(), synth);
    QCOMPARE(m_doc->getWidgetsText(), panel); // still the live panel
    m_doc->setFileName("song.csd");
    QCOMPARE(m_doc->getFullText(), synth + panel + m_doc->getPresetsText() + "\n");
}

void tst_BaseDocument::orcWithOldFormatGetsNoPanel()
{
    m_doc->useOldFormat(true);
    const QString orc = QStringLiteral("instr 1\nendin\n");
    const QString saved = load("/tmp/x.orc", orc);
    QCOMPARE(saved, orc);
    QVERIFY(!saved.contains("bsbPanel"));
    QVERIFY(!saved.contains("bsbPresets"));
    QVERIFY(!saved.contains("MacGUI"));
}

void tst_BaseDocument::unnamedEmptyDocument()
{
    const QString saved = load(QString(), QString());
    QCOMPARE(saved, "\n" + m_doc->getWidgetsText() + m_doc->getPresetsText() + "\n");
    for (const char *setting : {"<visible>true</visible>", "<x>100</x>", "<y>100</y>",
                                "<width>320</width>", "<height>240</height>"})
        QVERIFY2(saved.contains(setting), setting);
}

void tst_BaseDocument::brokenLaterPanelKeepsTheGoodOne()
{
    const QString broken = QStringLiteral("<bsbPanel>\n <label>cut off");
    QString text = synth + panelA + "\n" + broken + "\n" + presets + "\n";
    m_doc->setFileName("x.csd");
    QTest::ignoreMessage(QtDebugMsg,
                         "CsdPanel::takeWidgetText: Did not find matching </bsbPanel> tag");
    QCOMPARE(m_doc->parseAndRemoveWidgetText(text), 0);
    QVERIFY(m_doc->getWidgetsText().contains("<x>11</x>"));
    QVERIFY(m_doc->getPresetsText().contains("name=\"p\""));
    QCOMPARE(text, synth + broken + "\n"); // the broken tail stays for the user to see

    // Through the whole reading and writing road: the good panel is saved, the tail kept.
    const QString saved = load("x.csd", synth + panelA + "\n" + broken + "\n" + presets + "\n");
    QVERIFY(m_doc->getBasicText().contains(broken));
    QCOMPARE(saved,
             synth + broken + "\n" + m_doc->getWidgetsText() + m_doc->getPresetsText() + "\n");
    QVERIFY(saved.contains("<x>11</x>"));
}

void tst_BaseDocument::brokenOnlyPanelLoadsNothing()
{
    const QString before = m_doc->getWidgetLayout()->getWidgetsText();
    QString text = synth + "<bsbPanel>\n <label>cut off\n" + presets + "\n";
    const QString original = text;
    m_doc->setFileName("x.csd");
    QCOMPARE(m_doc->parseAndRemoveWidgetText(text), 0);
    QCOMPARE(text, original);
    QCOMPARE(m_doc->getWidgetLayout()->getWidgetsText(), before); // not even the default
}

void tst_BaseDocument::unterminatedPresetsStayInText()
{
    QString text = synth + panelA + "\n<bsbPresets>\n<preset name=\"x\" number=\"1\" >\n";
    m_doc->setFileName("x.csd");
    QCOMPARE(m_doc->parseAndRemoveWidgetText(text), 0);
    QVERIFY(m_doc->getWidgetsText().contains("<x>11</x>"));
    QCOMPARE(text, synth + "<bsbPresets>\n<preset name=\"x\" number=\"1\" >\n");
}

void tst_BaseDocument::presetsWithoutPanelKeepTheirPlace()
{
    // Presets without a panel go with the default panel, so that the next opening does not
    // read them in place of the presets written after it.
    const QString saved = load("x.csd", synth + presets + "\n");
    QVERIFY(m_doc->getPresetsText().contains("name=\"p\""));
    QCOMPARE(saved, synth + m_doc->getWidgetsText() + m_doc->getPresetsText() + "\n");
    QCOMPARE(saved.count("<bsbPresets>"), 1);
    QCOMPARE(load("x.csd", saved), saved);
}

void tst_BaseDocument::oldFormatDoesNotPileUpLegacyBlocks()
{
    const QString path = csdFixture("legacy.csd");
    m_doc->useOldFormat(true);
    const QString first = load(path, readDocument(path));
    QCOMPARE(first.count("<MacGUI>"), 1);
    QCOMPARE(first.count("</MacGUI>"), 1);
    // The file's options and presets are no copy of the program's: they stay, once each.
    QCOMPARE(first.count("<MacOptions>\nVersion: 3\nRender: Real\n</MacOptions>\n"), 1);
    QCOMPARE(first.count("<MacPresets>\n</MacPresets>\n"), 1);
    QVERIFY(first.endsWith(m_doc->getWidgetLayout()->getMacWidgetsText() + "\n"));
    const QString original = readDocument(path);
    QVERIFY(first.startsWith(original.left(original.indexOf("<MacOptions>"))));

    // Opening and saving again and again writes one set of blocks each time.
    const QString second = load(path, first);
    QCOMPARE(second, first);
    QCOMPARE(load(path, second), first);

    m_doc->setMacOptions({"Version: 3", "Render: Real"});
    const QString withOptions = m_doc->getFullText();
    QCOMPARE(withOptions.count("<MacOptions>"), 1);
    QCOMPARE(load(path, withOptions), withOptions);
}

void tst_BaseDocument::oldFormatKeepsFileBlocks_data()
{
    QTest::addColumn<QString>("blocks"); // after </CsoundSynthesizer>
    const QString options =
        QStringLiteral("<MacOptions>\nVersion: 3\nRender: Real\n</MacOptions>\n");
    const QString gui = QStringLiteral("<MacGUI>\nioView nobackground {0, 0, 0}\n</MacGUI>\n");
    const QString presets = QStringLiteral("<MacPresets>\n0 1 \"first\" 0.5\n</MacPresets>\n");
    // clang-format off
    QTest::addRow("options only")           << options;
    QTest::addRow("presets only")           << presets;
    QTest::addRow("options, panel, presets") << options + gui + presets;
    QTest::addRow("presets before options") << presets + options;
    // clang-format on
}

// Saving in the old widget format regenerates only the panel block: the file's options and
// presets blocks stay in the text, once each, from one save to the next.
void tst_BaseDocument::oldFormatKeepsFileBlocks()
{
    QFETCH(QString, blocks);
    m_doc->useOldFormat(true);
    const QString synth = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n"
                                         "</CsInstruments>\n<CsScore>\ni 1 0 0.1\n</CsScore>\n"
                                         "</CsoundSynthesizer>\n");
    const QString path = m_dir.filePath(QStringLiteral("old.csd"));
    const QString first = load(path, synth + blocks);
    for (const char *tag : {"MacOptions", "MacPresets"}) {
        const QString start = QStringLiteral("<%1>").arg(QLatin1String(tag));
        const QString end = QStringLiteral("</%1>").arg(QLatin1String(tag));
        const qsizetype from = blocks.indexOf(start);
        if (from < 0) {
            QVERIFY(!first.contains(start));
            continue;
        }
        const QString block = blocks.mid(from, blocks.indexOf(end) + end.size() + 1 - from);
        QCOMPARE(first.count(block), 1);
        QCOMPARE(first.count(start), 1);
    }
    QCOMPARE(first.count("<MacGUI>"), 1);
    QVERIFY(first.endsWith(m_doc->getWidgetLayout()->getMacWidgetsText() + "\n"));
    QCOMPARE(load(path, first), first);
}

void tst_BaseDocument::legacyBlocksStayWithoutOldFormat()
{
    const QString path = csdFixture("legacy.csd");
    const QString original = readDocument(path);
    const QString saved = load(path, original);
    QVERIFY(saved.startsWith(original)); // the legacy blocks are the user's text here
    QCOMPARE(saved.count("<MacGUI>"), 1);
}

void tst_BaseDocument::legacyOnlyDocumentShowsItsWidgets()
{
    const QString path = csdFixture("legacy.csd");
    const QString original = readDocument(path);
    const QString saved = load(path, original);
    WidgetLayout *panel = m_doc->getWidgetLayout();
    QCOMPARE(panel->widgetCount(), 1);
    VornWidget *slider = panel->getWidgets().constFirst();
    QCOMPARE(slider->getChannelName(), QStringLiteral("amp"));
    QCOMPARE(slider->property("TNLT_value").toDouble(), 0.5);
    QCOMPARE(slider->geometry(), QRect(10, 10, 20, 100));
    QCOMPARE(panel->property("TNLT_bg").toBool(), false);
    QVERIFY(!m_doc->isModified());
    // Saved with its panel as XML beside the block, which stays the user's text.
    QVERIFY(saved.startsWith(original));
    QVERIFY(saved.contains(QLatin1String("<objectName>amp</objectName>")));
    QCOMPARE(load(path, saved), saved);

    // Saved in the old format, the block written in its place still holds the slider.
    m_doc->useOldFormat(true);
    const QString old = load(path, original);
    QCOMPARE(old.count("<MacGUI>"), 1);
    QVERIFY(old.contains(
        QLatin1String("\nioSlider {10, 10} {20, 100} 0.000000 1.000000 0.500000 amp\n</MacGUI>")));
}

void tst_BaseDocument::bothFormatsReadFromXml()
{
    // A file holding both blocks is read from its panel XML; both are written back unchanged.
    const QString path = csdFixture("legacy.csd");
    const QString withBoth = load(path, readDocument(path));
    const QString edited = replaceBlock(withBoth, "<MacGUI>", "</MacGUI>",
                                        "<MacGUI>\nioKnob {0, 0} {80, 80} 0 1 0.01 0 k\n"
                                        "</MacGUI>\n");
    QCOMPARE(load(path, edited), edited);
    QCOMPARE(m_doc->getWidgetLayout()->widgetCount(), 1);
    QCOMPARE(m_doc->getWidgetLayout()->getWidgets().constFirst()->getWidgetType(),
             QStringLiteral("BSBVSlider"));
}

void tst_BaseDocument::lineEndings_data()
{
    QTest::addColumn<int>("lineEnding");
    QTest::addColumn<QString>("expected");
    QTest::addRow("windows") << 1 << "a\r\nb\r\n";
    QTest::addRow("unix") << 0 << "a\nb\n";
}

void tst_BaseDocument::lineEndings()
{
    QFETCH(int, lineEnding);
    QFETCH(QString, expected);
    m_doc->setLineEnding(lineEnding);
    QString text = QStringLiteral("a\r\nb\n"); // a CR the editor already held
    QCOMPARE(load("notes.txt", text), expected);
}

void tst_BaseDocument::embeddedFilesWithoutSynthesizerEnd()
{
    const QString block = QStringLiteral("<CsFileB filename=\"a.txt\">\nQUJD\n</CsFileB>\n");
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n</CsInstruments>\n");
    const QString saved = load("x.orc", block + text);
    QCOMPARE(saved, text + block); // appended at the end
}

void tst_BaseDocument::embeddedFilesCorruptOrder()
{
    const QString text =
        QStringLiteral("</CsFileB>\n<CsFileB filename=\"a.txt\">\nQUJD\n</CsFileB>\n");
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("File corrupt, not loading remaining CsFileB"));
    const QString saved = load("x.sco", text);
    QCOMPARE(saved, text); // nothing taken: everything stays in the text
}

void tst_BaseDocument::removedEmbeddedFileIsNotSaved()
{
    QString blocks;
    for (int i = 1; i <= 5; ++i)
        blocks += QStringLiteral("<CsFileB filename=\"f%1.txt\">\nQUJD\n</CsFileB>\n").arg(i);
    const QString text = "<CsoundSynthesizer>\n" + blocks + "</CsoundSynthesizer>\n";
    m_doc->testView()->setViewMode(splitMode);
    load("files.orc", text);
    QVERIFY(!m_doc->isModified());

    FileBEditor *files = m_doc->testView()->filebEditor;
    auto *list = files->findChild<QListWidget *>("fileListWidget");
    auto *remove = files->findChild<QPushButton *>("removeButton");
    QVERIFY(list && remove);
    QCOMPARE(list->count(), 5);
    list->setCurrentRow(1);
    emit remove->released();
    QCOMPARE(list->count(), 4);
    QVERIFY(m_doc->isModified()); // an edit of the embedded files

    const QString saved = m_doc->getFullText();
    QCOMPARE(saved.count("<CsFileB "), 4);
    QStringList names;
    for (const QRegularExpressionMatch &match :
         QRegularExpression("filename=\"(f\\d)\\.txt\"").globalMatch(saved))
        names.append(match.captured(1));
    QCOMPARE(names, (QStringList{"f1", "f3", "f4", "f5"}));
}

void tst_BaseDocument::appSection_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("usedBefore");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<bool>("autorun");
    QTest::addColumn<bool>("kept"); // the section stays in the text as it stands
    // clang-format off
    QTest::addRow("only appName")
        << "<CsApp>\n<appName>Solo</appName>\n</CsApp>\n" << false << true << "Solo" << false << false;
    QTest::addRow("True is not true")
        << "<CsApp>\n<autorun>True</autorun>\n</CsApp>\n" << false << true << "" << false << false;
    QTest::addRow("true")
        << "<CsApp>\n<autorun>true</autorun>\n</CsApp>\n" << false << true << "" << true << false;
    QTest::addRow("malformed: kept in the text, record unchanged")
        << "<CsApp>\n<appName>Bad</author>\n</CsApp>\n" << true << true << "Kept" << false << true;
    QTest::addRow("malformed, never used: kept in the text")
        << "<CsApp>\n<appName>Bad</author>\n</CsApp>\n" << false << false << "" << false << true;
    QTest::addRow("no section, never used") << "" << false << false << "" << false << false;
    // clang-format on
}

void tst_BaseDocument::appSection()
{
    QFETCH(QString, section);
    QFETCH(bool, usedBefore);
    QFETCH(bool, used);
    QFETCH(QString, appName);
    QFETCH(bool, autorun);
    QFETCH(bool, kept);
    m_doc->setFileName("app.orc"); // no panel: the text is the view's alone
    if (usedBefore) {
        AppProperties kept;
        kept.used = true;
        kept.appName = "Kept";
        m_doc->setAppProperties(kept);
    }
    if (section.contains("Bad"))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Error parsing CsApp"));
    QString text = synth + section;
    m_doc->loadTextString(text);
    const AppProperties read = m_doc->getAppProperties();
    QCOMPARE(read.used, used);
    QCOMPARE(read.appName, appName);
    QCOMPARE(read.autorun, autorun);
    // Taken out when read; one that cannot be read stays, to be saved as it stands.
    const QString head = synth + (kept ? section : QString());
    QCOMPARE(m_doc->getBasicText(), head);

    const QString saved = m_doc->getFullText();
    if (!used) {
        QCOMPARE(saved, head); // a never-used record writes nothing
        return;
    }
    QVERIFY(saved.startsWith(head + "<CsApp>\n"));
    // Every element, in order, indented by four blanks.
    const QStringList elements = {
        "appName",   "targetDir",    "author",         "version", "date",      "email",
        "website",   "instructions", "autorun",        "showRun", "saveState", "runMode",
        "newParser", "useSdk",       "useCustomPaths", "libDir",  "opcodeDir"};
    qsizetype at = head.size();
    for (const QString &element : elements) {
        const qsizetype found = saved.indexOf("\n    <" + element, at);
        QVERIFY2(found > at, qPrintable(element));
        at = found;
    }
    QVERIFY(saved.endsWith("</CsApp>\n"));
    // And it reads back the same.
    QCOMPARE(load("app.orc", saved), saved);
}

void tst_BaseDocument::splitViewKeepsText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<bool>("exact"); // all but the score byte for byte
    // clang-format off
    QTest::addRow("full")  << csdFixture("full.csd")  << "" << true;
    QTest::addRow("oscil") << csdFixture("oscil.csd") << "" << true;
    // Blanks after its section end tags are text outside the sections: the split view
    // gathers them in its other-text editors, so only the sections are compared.
    QTest::addRow("blanks after the tags") << csdFixture("line.csd") << "" << false;
    QTest::addRow("text after the synthesizer") << csdFixture("oscil.csd") << "after\n" << false;
    // clang-format on
}

void tst_BaseDocument::splitViewKeepsText()
{
    QFETCH(QString, path);
    QFETCH(QString, tail);
    QFETCH(bool, exact);
    const QString single = load(path, readDocument(path) + tail);
    m_doc->testView()->setViewMode(splitMode);
    const QString split = m_doc->getFullText();
    m_doc->testView()->setViewMode(0);
    const QString back = m_doc->getFullText();
    QCOMPARE(back, split);
    for (const char *tag :
         {"CsOptions", "CsInstruments", "CsFileB", "CsApp", "bsbPanel", "bsbPresets"})
        QCOMPARE(section(split, tag), section(single, tag));
    // The score passes through the event sheet, which writes each field followed by a blank.
    QCOMPARE(scoreFields(section(split, "CsScore")), scoreFields(section(single, "CsScore")));
    // Another trip changes nothing more.
    m_doc->testView()->setViewMode(splitMode);
    QCOMPARE(m_doc->getFullText(), split);
    m_doc->testView()->setViewMode(0);
    if (exact) {
        QCOMPARE(split.left(split.indexOf("<CsScore>")), single.left(single.indexOf("<CsScore>")));
        QCOMPARE(split.mid(split.indexOf("</CsScore>")), single.mid(single.indexOf("</CsScore>")));
    }
    if (!tail.isEmpty()) {
        // Text after the synthesizer element stays after it.
        QVERIFY(split.contains("</CsoundSynthesizer>\n" + tail));
        QCOMPARE(split.count(tail), 1);
    }
}

void tst_BaseDocument::splitViewKeepsScoreTag_data()
{
    QTest::addColumn<QString>("tag");
    // clang-format off
    QTest::addRow("generator")               << "<CsScore bin=\"python3\">";
    QTest::addRow("blanks around attribute") << "<CsScore  bin=\"python3\" >";
    // clang-format on
}

// A score start tag with attributes passes the split view as the single view keeps it: the
// tag stays the score's, no empty score is added, and Csound still runs the generator.
void tst_BaseDocument::splitViewKeepsScoreTag()
{
    QFETCH(QString, tag);
    const QString csd = QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-n -d\n</CsOptions>\n"
                                       "<CsInstruments>\ninstr 1\nprints \"GENERATED\\n\"\nendin\n"
                                       "</CsInstruments>\n")
                        + tag
                        + QStringLiteral("\nimport sys\nopen(sys.argv[1], \"w\").write(\"i 1 0 "
                                         "0.01\\n\")\n</CsScore>\n</CsoundSynthesizer>\n");
    const QString path = m_dir.filePath(QStringLiteral("generator.csd"));
    const QString single = load(path, csd);
    QVERIFY(single.startsWith(csd));
    m_doc->testView()->setViewMode(splitMode);
    const QString split = m_doc->getFullText();
    QCOMPARE(split.count(QLatin1String("<CsScore")), 1);
    QCOMPARE(split.count(tag + QLatin1Char('\n')), 1);
    QVERIFY(m_doc->testView()->otherEditor->toPlainText().indexOf(QLatin1String("CsScore")) < 0);
    QCOMPARE(scoreFields(section(split, "CsScore")), scoreFields(section(single, "CsScore")));
    m_doc->testView()->setViewMode(0);
    QCOMPARE(m_doc->getFullText(), split);

    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    if (csound.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("csound or python3 is not installed");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(split.toUtf8());
    }
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setWorkingDirectory(m_dir.path());
    run.start(csound, {path});
    QVERIFY(run.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    QVERIFY2(output.contains(QLatin1String("GENERATED")), qPrintable(output));
}

void tst_BaseDocument::splitViewEditMarksModified_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addRow("orchestra") << "orc";
    QTest::addRow("score sheet") << "score";
    QTest::addRow("options") << "options";
    QTest::addRow("other text") << "other";
    QTest::addRow("other csd sections") << "otherCsd";
}

void tst_BaseDocument::splitViewEditMarksModified()
{
    QFETCH(QString, editor);
    const QString path = csdFixture("full.csd");
    m_doc->testView()->setViewMode(splitMode);
    load(path, readDocument(path));
    QVERIFY(!m_doc->isModified()); // filling the editors is not an edit
    QSignalSpy modifiedSpy(m_doc.get(), &BaseDocument::modified);

    TestView *view = m_doc->testView();
    QPlainTextEdit *text = nullptr;
    if (editor == "orc")
        text = view->orcEditor;
    else if (editor == "options")
        text = view->optionsEditor;
    else if (editor == "other")
        text = view->otherEditor;
    else if (editor == "otherCsd")
        text = view->otherCsdEditor;
    if (text) {
        QTextCursor cursor(text->document());
        cursor.insertText(";edit\n");
    } else {
        auto *sheet = view->scoreEditor->findChild<EventSheet *>();
        QVERIFY(sheet);
        sheet->setCell(0, 4, QStringLiteral("880"));
    }
    QVERIFY(m_doc->isModified());
    QVERIFY(modifiedSpy.count() >= 1);
    m_doc->setModified(false);
    QVERIFY(!m_doc->isModified());
}

void tst_BaseDocument::stopWhenIdleOnlyLogs()
{
    QSignalSpy stopped(m_doc->getEngine(), &CsoundEngine::stopSignal);
    QTest::ignoreMessage(QtDebugMsg, "BaseDocument::stop: Csound is not running");
    m_doc->stop();
    QCOMPARE(m_doc->getRunState(), int(BaseDocument::Idle));
    QCOMPARE(stopped.count(), 0);
}

void tst_BaseDocument::runPauseRecordAndStop()
{
    const QString path = m_dir.filePath("run.csd");
    QFile::remove(m_dir.filePath("output.wav"));
    QVERIFY(QFile::copy(csdFixture("run.csd"), path));
    load(path, readDocument(path));
    CsoundOptions options = runOptions(path);
    WidgetLayout *panel = m_doc->getWidgetLayout();
    QSignalSpy stopped(m_doc->getEngine(), &CsoundEngine::stopSignal);

    // Values left from an earlier run are dropped before the new run starts.
    panel->newValues.insert("amp", 0.3);
    QCOMPARE(m_doc->play(&options), 0);
    QVERIFY(panel->newValues.isEmpty());
    QVERIFY(m_doc->getEngine()->isRunning());
    QCOMPARE(m_doc->getRunState(), int(BaseDocument::Idle));

    // A second play while running leaves the panel alone and hands the call on.
    panel->newValues.insert("amp", 0.4);
    QCOMPARE(m_doc->play(&options), 0);
    QCOMPARE(panel->newValues.value("amp"), 0.4);

    m_doc->pause(); // paused and going on again
    m_doc->pause();
    QVERIFY(m_doc->getEngine()->isRunning());
    QCOMPARE(m_doc->record(0), 0);
    QVERIFY(m_doc->getEngine()->isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_dir.filePath("output.wav")).size() > 44, waitLimitMs);
    m_doc->stopRecording();
    QVERIFY(!m_doc->getEngine()->isRecording());

    m_doc->stop();
    QVERIFY(!m_doc->getEngine()->isRunning());
    QCOMPARE(m_doc->getRunState(), int(BaseDocument::Idle));
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, waitLimitMs);
    QVERIFY(QFileInfo(m_dir.filePath("output.wav")).size() > 44);
}

void tst_BaseDocument::panelEventReachesEngine()
{
    const QString path = m_dir.filePath("event.csd");
    QFile::remove(path);
    QVERIFY(QFile::copy(csdFixture("run.csd"), path));
    load(path, readDocument(path));
    CsoundOptions options = runOptions(path);
    QCOMPARE(m_doc->play(&options), 0);
    emit m_doc->getWidgetLayout()->queueEventSignal(QStringLiteral("i 1 0 0.01"));
    QTRY_VERIFY_WITH_TIMEOUT(m_doc->getConsole()->toPlainText().contains("tonelith event"),
                             waitLimitMs);
    m_doc->stop();
}

void tst_BaseDocument::destroyDuringRunStopsEngineFirst()
{
    const QString path = m_dir.filePath("destroy.csd");
    QFile::remove(path);
    QVERIFY(QFile::copy(csdFixture("run.csd"), path));
    load(path, readDocument(path));
    CsoundOptions options = runOptions(path);
    QCOMPARE(m_doc->play(&options), 0);
    QVERIFY(m_doc->getEngine()->isRunning());

    QPointer<CsoundEngine> engine = m_doc->getEngine();
    bool engineGoneFirst = false;
    bool panelDestroyed = false;
    // A probe object that the panel owns goes with the panel (the panel's own signals are
    // disconnected by its destructor).
    auto *probe = new QObject(m_doc->getWidgetLayout());
    connect(probe, &QObject::destroyed, this, [&] {
        panelDestroyed = true;
        engineGoneFirst = engine.isNull(); // its destructor stopped the performance
    });
    m_doc.reset();
    QVERIFY(panelDestroyed);
    QVERIFY(engineGoneFirst);
}

QTEST_MAIN(tst_BaseDocument)
#include "tst_basedocument.moc"
