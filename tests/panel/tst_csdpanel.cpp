// A document's panel in its file's text: the blocks taken out of the text, and the panel
// loaded from them as a document and the standalone player show it.

#include "panel/csdpanel.h"

#include "base/userprompt.h"
#include "panel/widgetlayout.h"
#include "widgets/vornwidget.h"

#include <QTest>

// Checks how widget blocks are cut out of a document's text and turned into a panel. The
// takeWidgetText tests pin down which blocks are taken, what stays behind and what the two
// completeness flags say, while legacyPanelBlock covers the search for the legacy block by itself.
// The holdsWidgets and load tests put a text through takeWidgetText first, hand the result to
// CsdPanel and look at a real WidgetLayout. The tests share just the constant text blocks and the
// prompt handler set in initTestCase, so no test depends on another having run.
class tst_CsdPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest pairs a slot with the one of the same name plus _data and runs the test once per row,
    // so the two names have to change together.
    void takeWidgetText_data();
    void takeWidgetText();
    void legacyPanelBlock_data();
    void legacyPanelBlock();
    void holdsWidgets_data();
    void holdsWidgets();
    void load_data();
    void load();
};

namespace {

// Ends with a line feed, so a block appended to it starts on its own line, and a cut that takes
// the block with its line feed leaves exactly this string.
const QString body = QStringLiteral("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
const QString panelA = QStringLiteral("<bsbPanel><label>A</label></bsbPanel>");
const QString panelB = QStringLiteral("<bsbPanel><label>B</label></bsbPanel>");
const QString presets = QStringLiteral("<bsbPresets>\n</bsbPresets>");
// The objectName is what load() expects back as the channel name, "amp". The legacy slider in gui
// ends in the same name, so both formats are checked against one value.
const QString slider = QStringLiteral("<bsbObject type=\"BSBHSlider\" version=\"2\">"
                                      "<objectName>amp</objectName></bsbObject>");
const QString gui = QStringLiteral("<MacGUI>\nioView nobackground {0, 0, 0}\n"
                                   "ioSlider {10, 10} {20, 100} 0.000000 1.000000 0.500000 amp\n"
                                   "</MacGUI>");

} // namespace

// Runs once before the first test. Rows such as "not well-formed" in holdsWidgets_data would
// otherwise wait for somebody to close the box.
void tst_CsdPanel::initTestCase()
{
    // A panel that does not parse is said so in a box: answered here.
    UserPrompt::setHandler([](const PromptRequest &) -> QVariant { return int(QMessageBox::Ok); });
}

void tst_CsdPanel::takeWidgetText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<QString>("presets");
    QTest::addColumn<bool>("panelsComplete");
    QTest::addColumn<bool>("presetsComplete");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("legacyPanel");

    // Has a start tag but no end tag, so it can be seen as a panel but not cut out as one.
    const QString broken = QStringLiteral("<bsbPanel><label>broken");
    // clang-format off
    QTest::addRow("no panel")
        << body << QStringList() << "" << true << true << body << "";
    // One line feed goes with each block. If the cut left them, the rest would be body plus two
    // empty lines instead of body.
    QTest::addRow("panel and presets, each with its line feed")
        << body + panelA + "\n" + presets + "\n"
        << QStringList{panelA} << presets << true << true << body << "";
    // All complete panels are cut, but just one presets block: of the two equal ones here, one
    // remains in the rest.
    QTest::addRow("two panels: both cut, presets once")
        << body + panelA + "\n" + panelB + "\n" + presets + "\n" + presets + "\n"
        << QStringList{panelA, panelB} << presets << true << true << body + presets + "\n" << "";
    // panelsComplete turns false although panels is not empty, so a caller has to look at the flag
    // and not at the list to learn that a broken panel is still in the text.
    QTest::addRow("good panel then an unterminated one keeps the good one")
        << body + panelA + "\n" + broken + "\n" + presets + "\n"
        << QStringList{panelA} << presets << false << true << body + broken + "\n" << "";
    // With no complete panel beside the broken one, the text stays as it was: the complete presets
    // block is not cut either, and the legacy block is not offered in place of the broken panel.
    QTest::addRow("only an unterminated panel: nothing taken")
        << body + broken + "\n" + presets + "\n" + gui
        << QStringList() << "" << false << true << body + broken + "\n" + presets + "\n" + gui
        << "";
    // The two flags are independent: the panel is cut and complete, while the open presets block
    // stays and makes only presetsComplete false.
    QTest::addRow("unterminated presets stay in the text")
        << body + panelA + "\n<bsbPresets>\n<preset>"
        << QStringList{panelA} << "" << true << false << body + "<bsbPresets>\n<preset>" << "";
    QTest::addRow("two presets blocks: the last one, which a save writes, is taken")
        << body + "<bsbPresets>1</bsbPresets>\n" + panelA + "\n" + presets + "\n"
        << QStringList{panelA} << presets << true << true
        << body + "<bsbPresets>1</bsbPresets>\n" << "";
    // Having no panel at all differs from having only a broken one: here the presets are cut,
    // there they stay.
    QTest::addRow("presets without a panel are taken too")
        << body + presets + "\n"
        << QStringList() << presets << true << true << body << "";
    QTest::addRow("panel at the very end without line feed")
        << body + panelA << QStringList{panelA} << "" << true << true << body << "";
    // A stray end tag stands before the panel. A search from the start of the text would pair it
    // with the later start tag and give a block that ends before it begins.
    QTest::addRow("end tag search starts at the start tag")
        << "</bsbPanel>\n" + panelA
        << QStringList{panelA} << "" << true << true << "</bsbPanel>\n" << "";
    QTest::addRow("only a legacy block: found, and left in the text")
        << body + gui + "\n" << QStringList() << "" << true << true << body + gui + "\n" << gui;
    // legacyPanel comes back empty here even though the block is still in the rest, so a new panel
    // hides a legacy one.
    QTest::addRow("a legacy block beside a panel: the panel counts")
        << body + gui + "\n" + panelA
        << QStringList{panelA} << "" << true << true << body + gui + "\n" << "";
    // clang-format on
}

void tst_CsdPanel::takeWidgetText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, panels);
    QFETCH(QString, presets);
    QFETCH(bool, panelsComplete);
    QFETCH(bool, presetsComplete);
    QFETCH(QString, rest);
    QFETCH(QString, legacyPanel);

    // The call edits text in place, so the comparison with rest further down checks what was left
    // behind, not the input.
    const CsdPanel::WidgetText found = CsdPanel::takeWidgetText(text);
    QCOMPARE(found.panels, panels);
    QCOMPARE(found.presets, presets);
    QCOMPARE(found.panelsComplete, panelsComplete);
    QCOMPARE(found.presetsComplete, presetsComplete);
    QCOMPARE(text, rest);
    QCOMPARE(found.legacyPanel, legacyPanel);
}

void tst_CsdPanel::legacyPanelBlock_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString view = QStringLiteral("<MacGUI>\nioView nobackground {0, 0, 0}\n</MacGUI>");
    // clang-format off
    QTest::addRow("none") << body << "";
    // The result ends at the closing MacGUI tag: neither the line feed nor the MacPresets block
    // after it belongs to it.
    QTest::addRow("after the synthesizer") << body + view + "\n<MacPresets>\n</MacPresets>\n" << view;
    QTest::addRow("first of two") << body + view + "\n<MacGUI>\n</MacGUI>\n" << view;
    QTest::addRow("unterminated") << body + "<MacGUI>\nioView" << "";
    // clang-format on
}

void tst_CsdPanel::legacyPanelBlock()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CsdPanel::legacyPanelBlock(text), expected);
}

void tst_CsdPanel::holdsWidgets_data()
{
    QTest::addColumn<QString>("text"); // after the synthesizer
    QTest::addColumn<bool>("widgets");
    const QString view = QStringLiteral("<MacGUI>\nioView background {0, 0, 0}\n</MacGUI>");
    // clang-format off
    QTest::addRow("no panel")               << QString()                                   << false;
    QTest::addRow("an empty panel")         << "<bsbPanel><x>0</x></bsbPanel>"             << false;
    QTest::addRow("a slider")               << "<bsbPanel><x>0</x>" + slider + "</bsbPanel>" << true;
    // Both bsbPanel tags are there, but the x element inside is not closed. The slider does not
    // count, because the block as a whole fails to parse.
    QTest::addRow("not well-formed")        << "<bsbPanel>" + slider + "<x></bsbPanel>"    << false;
    QTest::addRow("the first panel counts") << "<bsbPanel></bsbPanel><bsbPanel>" + slider
                                               + "</bsbPanel>"                             << false;
    QTest::addRow("a legacy slider")        << gui                                         << true;
    QTest::addRow("a legacy view alone")    << view                                        << false;
    QTest::addRow("a legacy slider beside an empty panel")
        << gui + "<bsbPanel><x>0</x></bsbPanel>" << false;
    // The bsbPanel is not terminated, so the legacy slider after it is not used, in line with the
    // unterminated row of takeWidgetText_data.
    QTest::addRow("a legacy slider after a broken panel") << "<bsbPanel><x>0</x>" + gui << false;
    // The second pair of braces holds one number instead of two and the values are missing, so the
    // line yields no widget although its keyword is known.
    QTest::addRow("a legacy line too short for any kind")
        << "<MacGUI>\nioSlider {0, 0} {20}\n</MacGUI>" << false;
    // clang-format on
}

void tst_CsdPanel::holdsWidgets()
{
    QFETCH(QString, text);
    QFETCH(bool, widgets);
    QString csd = body + text;
    const CsdPanel::WidgetText found = CsdPanel::takeWidgetText(csd);
    // Asked before the load, on the cut blocks alone, so the answer cannot come from a panel that
    // is already built.
    QCOMPARE(CsdPanel::holdsWidgets(found), widgets);
    // What it tells is what a load gives.
    WidgetLayout panel;
    CsdPanel::load(&panel, found);
    QCOMPARE(panel.widgetCount() > 0, widgets);
}

void tst_CsdPanel::load_data()
{
    QTest::addColumn<QString>("text"); // after the synthesizer
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<bool>("presetsLoaded");
    const QString presetsWithOne =
        QStringLiteral("<bsbPresets><preset name=\"p\" number=\"0\"></preset></bsbPresets>");
    const QString named = QStringLiteral("<bsbPanel><label>Synth</label><x>5</x><y>6</y>"
                                         "<width>200</width><height>100</height>")
                          + slider + "</bsbPanel>";
    // clang-format off
    QTest::addRow("a panel")
        << named + presetsWithOne << "amp" << "Synth" << QRect(5, 6, 200, 100) << true;
    // The label, geometry and slider all come from the first panel; the label B of the second
    // shows up nowhere.
    QTest::addRow("the first of two panels")
        << named + panelB << "amp" << "Synth" << QRect(5, 6, 200, 100) << false;
    QTest::addRow("only a legacy block: the default panel with its widgets")
        << gui + "\n" + presetsWithOne << "amp" << "Widgets" << QRect(100, 100, 320, 240) << true;
    // The channel list is empty because the knob "old" that load() puts in beforehand has to go,
    // even when the text brings no panel.
    QTest::addRow("no panel: the default one")
        << QString() << "" << "Widgets" << QRect(100, 100, 320, 240) << false;
    // The expected values are those of the panel set up in load(): knob "old" at 1, 2 with size 30
    // by 40. The legacy block after the broken panel does not replace it.
    QTest::addRow("only a broken panel: nothing loaded")
        << "<bsbPanel><label>Synth" + gui << "old" << "Widgets" << QRect(1, 2, 30, 40) << false;
    // clang-format on
}

void tst_CsdPanel::load()
{
    QFETCH(QString, text);
    QFETCH(QString, channels);
    QFETCH(QString, title);
    QFETCH(QRect, outer);
    QFETCH(bool, presetsLoaded);
    WidgetLayout panel;
    // What the panel held before: a load replaces it, a broken panel leaves it.
    panel.loadXmlWidgets(QStringLiteral("<bsbPanel><x>1</x><y>2</y>"
                                        "<width>30</width><height>40</height>"
                                        "<bsbObject type=\"BSBKnob\" version=\"2\">"
                                        "<objectName>old</objectName></bsbObject></bsbPanel>"));
    // Needs a named string, since takeWidgetText cuts the blocks out of its argument.
    QString csd = body + text;
    CsdPanel::load(&panel, CsdPanel::takeWidgetText(csd));
    QStringList names;
    for (VornWidget *widget : panel.getWidgets())
        names << widget->getChannelName();
    // Joining gives an empty string for a panel without widgets, which is what the row without a
    // panel expects.
    QCOMPARE(names.join(QLatin1Char(' ')), channels);
    QCOMPARE(panel.windowTitle(), title);
    QCOMPARE(panel.getOuterGeometry(), outer);
    QCOMPARE(panel.getPresetsText().contains(QLatin1String("name=\"p\"")), presetsLoaded);
}

// The Q_OBJECT class is defined in a source file, so its moc output has to be included after it.
// QTEST_MAIN also makes the application object that has to exist before a widget is built.
QTEST_MAIN(tst_CsdPanel)
#include "tst_csdpanel.moc"
