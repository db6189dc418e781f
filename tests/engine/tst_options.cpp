#include "engine/configlists.h"
#include "engine/options.h"

#include <QtTest>

class tst_Options : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaults_data();
    void defaults();
    void csdTemplate();
    void inheritsRunOptions();
    void debugPortIsOff();
    void languageIndexesTheTables();

private:
    std::unique_ptr<ConfigLists> m_lists;
};

void tst_Options::initTestCase()
{
    m_lists = std::make_unique<ConfigLists>();
}

void tst_Options::defaults_data()
{
    QTest::addColumn<QVariant>("actual");
    QTest::addColumn<QVariant>("expected");
    const Options o(m_lists.get());
    const auto row = [](const char *name, const QVariant &actual, const QVariant &expected) {
        QTest::newRow(name) << actual << expected;
    };
    // clang-format off
    row("theme", o.theme, "breeze");
    row("themeMode", o.themeMode, "auto");
    row("font", o.font, "Menlo");
    row("fontsize", o.fontsize, 10.0f);
    row("showLineNumberArea", o.showLineNumberArea, true);
    row("lineEnding", o.lineEnding, 0);
    row("consolefont", o.consolefont, "Courier");
    row("consolefontsize", o.consolefontsize, 9.0f);
    row("consoleFontColor", o.consoleFontColor, QColor(Qt::black));
    row("consoleBgColor", o.consoleBgColor, QColor(Qt::white));
    row("editorBgColor", o.editorBgColor, QColor(Qt::white));
    row("tabWidth", o.tabWidth, 4);
    row("tabIndents", o.tabIndents, false);
    row("colorvariables", o.colorvariables, true);
    row("highlightingTheme", o.highlightingTheme, "light");
    row("autoplay", o.autoplay, true);
    row("autoJoin", o.autoJoin, false);
    row("midiCcToActivePageOnly", o.midiCcToActivePageOnly, false);
    row("savechanges", o.savechanges, true);
    row("askIfTemporary", o.askIfTemporary, false);
    row("rememberfile", o.rememberfile, true);
    row("savewidgets", o.savewidgets, true);
    row("iconText", o.iconText, false);
    row("showToolbar", o.showToolbar, true);
    row("lockToolbar", o.lockToolbar, false);
    row("toolbarIconSize", o.toolbarIconSize, 20);
    row("wrapLines", o.wrapLines, true);
    row("autoComplete", o.autoComplete, true);
    row("autoCompleteDelay", o.autoCompleteDelay, 0);
    row("autoParameterMode", o.autoParameterMode, false);
    row("tabShortcutActive", o.tabShortcutActive, false);
    row("tabShowCloseButton", o.tabShowCloseButton, false);
    row("highlightScore", o.highlightScore, false);
    row("showWidgetsOnRun", o.showWidgetsOnRun, true);
    row("showTooltips", o.showTooltips, false);
    row("graphUpdateRate", o.graphUpdateRate, 30);
    row("terminalFLTK", o.terminalFLTK, false);
    row("oldFormat", o.oldFormat, false);
    row("openProperties", o.openProperties, true);
    row("fontScaling", o.fontScaling, 1.0);
    row("fontOffset", o.fontOffset, 0.0);
    row("useAPI", o.useAPI, true);
    row("enableWidgets", o.enableWidgets, true);
    row("widgetsIndependent", o.widgetsIndependent, false);
    row("keyRepeat", o.keyRepeat, true);
    row("debugLiveEvents", o.debugLiveEvents, false);
    row("consoleBufferSize", o.consoleBufferSize, 1024);
    row("midiInterface is 0, not 9999", o.midiInterface, 0);
    row("midiInterfaceName", o.midiInterfaceName, QString());
    row("midiOutInterface is 0, not 9999", o.midiOutInterface, 0);
    row("midiOutInterfaceName", o.midiOutInterfaceName, QString());
    row("rtMidiApi", o.rtMidiApi, 0);
    row("noBuffer", o.noBuffer, false);
    row("noPython", o.noPython, false);
    row("noMessages", o.noMessages, false);
    row("noEvents", o.noEvents, false);
    row("menuDepth", o.menuDepth, 3);
    row("defaultCsd", o.defaultCsd, QString());
    row("defaultCsdActive", o.defaultCsdActive, false);
    row("opcodexmldir", o.opcodexmldir, QString());
    row("opcodexmldirActive", o.opcodexmldirActive, false);
    row("favoriteDir", o.favoriteDir, QString());
    row("examplePath", o.examplePath, QString());
    row("pythonDir", o.pythonDir, QString());
    row("pythonExecutable", o.pythonExecutable, "python3");
    row("csoundExecutable keeps its trailing blank", o.csoundExecutable, "/usr/local/bin/csound ");
    row("logFile", o.logFile, QString());
    row("sdkDir", o.sdkDir, QString());
    row("templateDir", o.templateDir, QString());
    row("terminal", o.terminal, QString());
    row("browser", o.browser, QString());
    row("dot", o.dot, QString());
    row("waveeditor", o.waveeditor, QString());
    row("waveplayer", o.waveplayer, QString());
    row("pdfviewer", o.pdfviewer, QString());
    row("base64Encoder is the one installed here", o.base64Encoder, "/usr/bin/csb64enc");
    row("language", o.language, 0);
    row("debugPort", o.debugPort, quint16(0));
    row("cvInput", o.cvInput, "input.wav");
    row("cvOutput", o.cvOutput, "input.cv");
    row("cvSr", o.cvSr, "44100");
    row("cvBegin", o.cvBegin, "0.0");
    row("cvDuration", o.cvDuration, "0.0");
    row("cvChannel", o.cvChannel, QString());
    row("hetInput", o.hetInput, "input.wav");
    row("hetOutput", o.hetOutput, "output.het");
    row("hetSr", o.hetSr, "44100");
    row("hetChannel", o.hetChannel, "1");
    row("hetBegin", o.hetBegin, "0.0");
    row("hetDuration", o.hetDuration, "0.0");
    row("hetStart", o.hetStart, "100.0");
    row("hetPartials", o.hetPartials, "10");
    row("hetMax", o.hetMax, "32767");
    row("hetMin", o.hetMin, "64");
    row("hetBreakpoints", o.hetBreakpoints, "256");
    row("hetCutoff", o.hetCutoff, "0");
    row("lpInput", o.lpInput, "input.wav");
    row("lpOutput", o.lpOutput, "output.lp");
    row("lpSr", o.lpSr, "44100");
    row("lpChannel", o.lpChannel, "1");
    row("lpBegin", o.lpBegin, "0.0");
    row("lpDuration", o.lpDuration, "0.0");
    row("lpPoles", o.lpPoles, "34");
    row("lpHopSize", o.lpHopSize, "200");
    row("lpLowest", o.lpLowest, QString());
    row("lpVerbosity", o.lpVerbosity, 0);
    row("lpAlternate", o.lpAlternate, true);
    row("pvInput", o.pvInput, "input.wav");
    row("pvOutput", o.pvOutput, "output.pvx");
    row("pvSr", o.pvSr, QString());
    row("pvChannel", o.pvChannel, "1");
    row("pvBegin", o.pvBegin, "0.0");
    row("pvDuration", o.pvDuration, "0.0");
    row("pvFrame", o.pvFrame, "1024");
    row("pvOverlap", o.pvOverlap, "4");
    row("pvWindow", o.pvWindow, 0);
    row("pvBeta", o.pvBeta, "6.4");
    row("atsaInput", o.atsaInput, "input.wav");
    row("atsaOutput", o.atsaOutput, "output.ats");
    row("atsaBegin", o.atsaBegin, "0.0");
    row("atsaEnd", o.atsaEnd, "0.0");
    row("atsaLowest", o.atsaLowest, "20");
    row("atsaHighest", o.atsaHighest, "20000");
    row("atsaDeviation", o.atsaDeviation, "0.1");
    row("atsaCycle", o.atsaCycle, "4");
    row("atsaHopSize", o.atsaHopSize, "0.25");
    row("atsaMagnitude", o.atsaMagnitude, "-60");
    row("atsaLength", o.atsaLength, "3");
    row("atsaShortestSegment", o.atsaShortestSegment, "3");
    row("atsaShortestGap", o.atsaShortestGap, "3");
    row("atsaThreshold", o.atsaThreshold, "30");
    row("atsaLastPeak", o.atsaLastPeak, "0.0");
    row("atsaSmr", o.atsaSmr, "0.5");
    row("atsaFileType", o.atsaFileType, 3);
    row("atsaWindow", o.atsaWindow, 1);
    // clang-format on
}

void tst_Options::defaults()
{
    QFETCH(QVariant, actual);
    QFETCH(QVariant, expected);
    QCOMPARE(actual.typeId(), expected.typeId()); // the field has the type it should
    QCOMPARE(actual, expected);
}

void tst_Options::csdTemplate()
{
    const Options o(m_lists.get());
    QCOMPARE(o.csdTemplate.size(), 172);
    QVERIFY(o.csdTemplate.startsWith(QLatin1String("<CsoundSynthesizer>\n<CsOptions>\n-odac\n")));
    QVERIFY(o.csdTemplate.endsWith(QLatin1String("</CsScore>\n</CsoundSynthesizer>")));
    QVERIFY(!o.csdTemplate.contains(QLatin1Char('\r')));
    QVERIFY(
        o.csdTemplate.contains(QLatin1String("sr = 44100\nksmps = 64\nnchnls = 2\n0dbfs = 1\n")));
}

void tst_Options::inheritsRunOptions()
{
    // An Options record is the run options of a play: every inherited default is there.
    const Options o(m_lists.get());
    const CsoundOptions plain(m_lists.get());
    const CsoundOptions &run = o; // sliced view, as the engine copies it
    QCOMPARE(run.configLists, m_lists.get());
    QCOMPARE(run.generateCmdLineFlagsList(), plain.generateCmdLineFlagsList());
    QCOMPARE(run.rtInputDevice, QStringLiteral("adc"));
    QCOMPARE(run.bufferSize, 1024);
    const CsoundOptions copy = o; // what the engine keeps for one run
    QCOMPARE(copy.generateCmdLineFlags(), plain.generateCmdLineFlags());
}

void tst_Options::debugPortIsOff()
{
    const Options o(m_lists.get());
    QCOMPARE(o.debugPort, quint16(0));
    static_assert(std::is_same_v<decltype(Options::debugPort), quint16>,
                  "debugPort is a 16-bit port number");
}

void tst_Options::languageIndexesTheTables()
{
    const Options o(m_lists.get());
    QCOMPARE(m_lists->languages.at(o.language), QStringLiteral("English"));
    QCOMPARE(m_lists->languageCodes.at(o.language), QStringLiteral("en"));
    QCOMPARE(m_lists->fileTypeNames.at(o.fileFileType), QStringLiteral("wav"));
    QCOMPARE(m_lists->fileFormatFlags.at(o.fileSampleFormat), QStringLiteral("24bit"));
}

QTEST_GUILESS_MAIN(tst_Options)
#include "tst_options.moc"
