// The panel's exports: the MIDI controller instrument (also rendered by Csound), csLADSPA
// lines, the Qt Quick document (also loaded by a QML engine) and Cabbage text.

#include "panel/panelexports.h"

#include "panel/widgetlayout.h"

#include "widgets/vornwidget.h"

#include "base/userprompt.h"
#include "tests/testing.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef TONELITH_HAVE_QML
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#endif

#include <memory>

namespace {

// One widget bound to MIDI: its kind word, channel, properties, MIDI channel and controller.
struct Binding
{
    QString word;
    QString channel;
    // Keys are written without their prefix; addBound puts "TNLT_" before each, so "minimum" here
    // becomes the widget property "TNLT_minimum".
    QVariantMap properties;
    int midiChannel = 1;
    int cc = 7;
};

// createNewWidget hands back a uuid and not the widget, so the widget is looked up by that uuid in
// the panel's list. The result is null if no widget carries it; callers wrap the call in QVERIFY,
// which ends the test at that point.
VornWidget *addBound(WidgetLayout &panel, const Binding &binding)
{
    const QString uuid = panel.createNewWidget(binding.word, 0, 0, binding.channel);
    VornWidget *widget = nullptr;
    for (VornWidget *candidate : panel.getWidgets()) {
        if (candidate->getUuid() == uuid)
            widget = candidate;
    }
    if (!widget)
        return nullptr;
    // All properties, then the MIDI pair, are in place before widgetChanged is called below; that
    // call must come last so that what it records is the finished state.
    for (auto it = binding.properties.cbegin(); it != binding.properties.cend(); ++it)
        widget->setProperty(qPrintable(QLatin1String("TNLT_") + it.key()), it.value());
    widget->setProperty("TNLT_midichan", binding.midiChannel);
    widget->setProperty("TNLT_midicc", binding.cc);
    panel.widgetChanged(widget); // records the binding, as a properties dialog does
    return widget;
}

// The event forms in the expected texts never show the channel name, so every such button can be
// called "b". The controller number is a parameter because several buttons on one panel need
// separate triggers, as with 20 to 24 in the rendering test.
Binding eventButton(const QString &eventLine, bool latch, int cc = 20)
{
    return {QStringLiteral("button"),
            QStringLiteral("b"),
            {{QStringLiteral("type"), QStringLiteral("event")},
             {QStringLiteral("eventLine"), eventLine},
             {QStringLiteral("latch"), latch}},
            1,
            cc};
}

// Bound to MIDI channel 1 and controller 7, so slider("freq", 100, 2000) is expected to come out
// as ctrl7:k(1, 7, 100, 2000).
Binding slider(const QString &channel, double minimum, double maximum)
{
    return {QStringLiteral("slider"),
            channel,
            {{QStringLiteral("minimum"), minimum}, {QStringLiteral("maximum"), maximum}},
            1,
            7};
}

} // namespace

// The macro has to stand at global scope after Binding is complete, which is why the unnamed
// namespace is closed before it and opened again after it. Without it QList<Binding> could not be
// a test data column.
Q_DECLARE_METATYPE(Binding)

namespace {

// The start of each expected text that is not empty. A panel with nothing to write is expected to
// give an empty string, without these lines.
const char *const Head = "alwayson \"MidiControl\"\ninstr MidiControl\n";

// The expected text for a note that lasts as long as the button is held. The controller is scaled
// to 0..1: rising through 0.9 starts the note and falling through 0.1 turns it off. The instrument
// is passed apart from the event line because turnoff2 takes a number, so a named one arrives as
// nstrnum("drone"). The three arguments go in with one arg call, so a % marker inside one of them
// is not replaced by the next.
QString holdForm(const QString &instrument, const QString &eventLine, int cc = 20)
{
    return QStringLiteral("\n\tif (trigger:k(ctrl7:k(1,%1,0,1),0.9, 0) == 1) then\n"
                          "\t\tscoreline {{ %2 }}, 1 ; start\n\tendif\n\n"
                          "\tif (trigger:k(ctrl7:k(1,%1,0,1),0.1, 1) == 1) then\n"
                          "\t\tturnoff2 %3, 4, 1 ; stop\n\tendif\n")
        .arg(QString::number(cc), eventLine, instrument);
}

#ifdef TONELITH_HAVE_QML
// What the widgets' items call on the page's csound object.
class StubCsound : public QObject
{
    Q_OBJECT
public:
    // Q_INVOKABLE makes the method callable by name from QML. The values are dropped, since the
    // test is about the document loading and not about what it sends.
    Q_INVOKABLE void setControlChannel(const QString &channel, double value)
    {
        Q_UNUSED(channel);
        Q_UNUSED(value);
    }
    Q_INVOKABLE void readScore(const QString &score) { Q_UNUSED(score); }
};
#endif

} // namespace

class tst_PanelExports : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void midiInstrument_data();
    void midiInstrument();
    void midiInstrumentRendersWithCsound();
    void csladspa();
    void qmlOfEmptyPanel();
    void qmlLoadsInEngine();
    void cabbageFormLine();
    void cabbageWarnsAboutUnsupported();
    void hostileChannelNamesSkipped_data();
    void hostileChannelNamesSkipped();

private:
    // Made anew by init for each test function and each data row, so widgets of one row never
    // appear in the export of the next.
    std::unique_ptr<WidgetLayout> m_panel;
    // The requests the handler has taken since init, in order; tests read it to see whether an
    // export warned the user.
    QList<PromptRequest> m_prompts;
};

void tst_PanelExports::init()
{
    m_panel = std::make_unique<WidgetLayout>();
    m_prompts.clear();
    // Stands in for the message box, so a warning is recorded and answered with Ok and the test
    // run does not wait for a user. The lambda holds this test object, so cleanup has to take it
    // out again.
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        return QVariant(int(QMessageBox::Ok));
    });
}

// The panel goes first, while the recording handler is still in place, so a prompt raised during
// its destruction would not open a dialog.
void tst_PanelExports::cleanup()
{
    m_panel.reset();
    UserPrompt::setHandler({});
}

void tst_PanelExports::midiInstrument_data()
{
    QTest::addColumn<QList<Binding>>("bindings");
    QTest::addColumn<QString>("expected");
    const QString head = QLatin1String(Head);
    // The line one ordinary slider gives. Rows with a refused binding add this slider too, which
    // shows that only the refused one is left out.
    const QString freq = QStringLiteral("\tchnset ctrl7:k(1, 7, 100, 2000), \"freq\"\n");
    const Binding valueButton{
        QStringLiteral("button"),
        QStringLiteral("b1"),
        {{QStringLiteral("type"), QStringLiteral("value")}, {QStringLiteral("pressedValue"), 1.0}},
        2,
        64};
    // clang-format off
    QTest::addRow("slider")
        << QList<Binding>{slider("freq", 100, 2000)} << head + freq + "endin\n";
    // The duration -1 makes a held note in Csound, so the expected text needs both a start on
    // press and a turnoff2 on release.
    QTest::addRow("hold form")
        << QList<Binding>{eventButton("i1 0 -1", false)}
        << head + holdForm("1", "i1 0 -1") + "endin\n";
    // The same held note with the latch on: each press looks at active:k(1) and either stops the
    // running instance or starts one. Release does nothing, so there is a single trigger.
    QTest::addRow("latch form")
        << QList<Binding>{eventButton("i1 0 -1", true)}
        << head + "\n\tif (trigger:k(ctrl7:k(1,20,0,1),0.9, 0)==1) then\n"
                  "\t\tif (active:k(1)>0) then\n\t\t\tturnoff2 1, 4, 1 ; stop\n"
                  "\t\telse\n\t\t\tscoreline {{ i1 0 -1 }}, 1 ; start\n\t\tendif\n\tendif\n"
                  "endin\n";
    // A duration of 5 ends by itself, so only the start is written and no turnoff2 follows. The
    // row also has a space between the i and the instrument number.
    QTest::addRow("trigger form")
        << QList<Binding>{eventButton("i 2 0 5", false)}
        << head + "\n\tif (trigger:k(ctrl7:k(1,20,0,1),0.9, 0) == 1) then\n"
                  "\t\tscoreline {{ i 2 0 5 }}, 1 ; start\n\tendif\n" + "endin\n";
    // The name keeps its quotes inside the score line but is turned into a number with nstrnum
    // where turnoff2 uses it.
    QTest::addRow("named instrument")
        << QList<Binding>{eventButton("i \"drone\" 0 -1", false)}
        << head + holdForm("nstrnum(\"drone\")", "i \"drone\" 0 -1") + "endin\n";
    QTest::addRow("value button")
        << QList<Binding>{valueButton}
        << head + "\tchnset ctrl7:k(2, 64, 0, 1), \"b1\"\n" + "endin\n";
    // The maximum 1000000 is expected as 1e+06, the usual short form with six significant digits,
    // which Csound reads as the same number.
    QTest::addRow("large maximum")
        << QList<Binding>{slider("big", 0, 1000000)}
        << head + "\tchnset ctrl7:k(1, 7, 0, 1e+06), \"big\"\n" + "endin\n";
    // Channel 0 counts as not bound, although a controller is set. With no other binding the whole
    // result is empty, not a header with an empty body.
    QTest::addRow("MIDI channel 0 only")
        << QList<Binding>{{QStringLiteral("knob"), QStringLiteral("k"), {}, 0, 7}} << "";
    // The name contains "%2", which a later QString::arg call would replace if the export built
    // its line by chained calls. It has to come through unchanged.
    QTest::addRow("a marker in a channel stays")
        << QList<Binding>{slider("a%2b", 0, 1)}
        << head + "\tchnset ctrl7:k(1, 7, 0, 1), \"a%2b\"\n" + "endin\n";
    // The unsafe bindings go; the others are written as ever.
    QTest::addRow("channel with a quote")
        << QList<Binding>{slider("x\", 1)\nturnoff\n;", 0, 1), slider("freq", 100, 2000)}
        << head + freq + "endin\n";
    QTest::addRow("channel with a tab")
        << QList<Binding>{slider("a\tb", 0, 1), slider("freq", 100, 2000)}
        << head + freq + "endin\n";
    // The "}}" would end the string given to scoreline, and "exitnow" on the next line would then
    // be orchestra code. The whole binding is dropped; nothing is escaped.
    QTest::addRow("event line closing its string")
        << QList<Binding>{eventButton("i 2 0 1 }}, 1\nexitnow", false), slider("freq", 100, 2000)}
        << head + freq + "endin\n";
    // A lone carriage return counts as a line break too, not only a line feed.
    QTest::addRow("event line with a line break")
        << QList<Binding>{eventButton("i 2 0 1\ri 3 0 1", false), slider("freq", 100, 2000)}
        << head + freq + "endin\n";
    // Neither "i" nor a line of spaces names an instrument, so there is nothing to start or stop.
    // The second button takes controller 21 to keep the two apart.
    QTest::addRow("only the letter i")
        << QList<Binding>{eventButton("i", false), eventButton("  ", true, 21),
                          slider("freq", 100, 2000)}
        << head + freq + "endin\n";
    // Once the only binding is dropped the result is the empty string, the same as for a panel
    // without bindings.
    QTest::addRow("nothing left: empty")
        << QList<Binding>{eventButton("i", false)} << "";
    // clang-format on
}

// Adding the binding must succeed even in the rows where it is later refused: the panel takes such
// names, and the export is what leaves them out. The comparison covers the whole text, tabs and
// blank lines included.
void tst_PanelExports::midiInstrument()
{
    QFETCH(QList<Binding>, bindings);
    QFETCH(QString, expected);
    for (const Binding &binding : bindings)
        QVERIFY(addBound(*m_panel, binding));
    QCOMPARE(m_panel->getMidiControllerInstrument(), expected);
}

void tst_PanelExports::midiInstrumentRendersWithCsound()
{
    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    if (csound.isEmpty())
        QSKIP("no csound program on PATH");
    // One binding for each form the export can write, with the hold and latch forms both by number
    // and by name. Every widget has its own controller: 7 for the slider, 20 to 24 for the
    // buttons.
    for (const Binding &binding :
         {slider("freq", 100, 2000), eventButton("i1 0 -1", false, 20),
          eventButton("i1 0 -1", true, 21), eventButton("i 2 0 5", false, 22),
          eventButton("i \"drone\" 0 -1", false, 23), eventButton("i \"drone\" 0 -1", true, 24)})
        QVERIFY(addBound(*m_panel, binding));
    const QString instrument = m_panel->getMidiControllerInstrument();
    // Makes sure each form is really present before Csound is run; a form missing from the text
    // would otherwise pass unnoticed. The latch form asks for active:k("drone") with the quoted
    // name, while turnoff2 gets nstrnum.
    for (const char *form : {"turnoff2 1,", "active:k(1)", "scoreline {{ i 2 0 5 }}",
                             "turnoff2 nstrnum(\"drone\"),", "active:k(\"drone\")"})
        QVERIFY2(instrument.contains(QLatin1String(form)), form);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("midicontrol.csd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Instruments 1, 2 and drone are empty but must exist, as the exported code refers to them.
    // MidiControl is started by its own alwayson line, and "f 0 0.2" keeps the performance going
    // for 0.2 seconds without any note in the score. The option -n means that no sound is written.
    file.write(
        QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-n -d\n</CsOptions>\n<CsInstruments>\n"
                       "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n\n"
                       "instr 1\nendin\ninstr 2\nendin\ninstr drone\nendin\n\n%1"
                       "</CsInstruments>\n<CsScore>\nf 0 0.2\n</CsScore>\n</CsoundSynthesizer>\n")
            .arg(instrument)
            .toUtf8());
    // Closing writes out what is still buffered, so it has to come before Csound opens the file.
    file.close();
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(csound, {path});
    // False if the program did not start or is still running after 60 seconds.
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(output));
    // Looked for apart from the exit code, so that an error printed by a run that still ends with
    // 0 fails the test too.
    QVERIFY2(!output.contains(QLatin1String("error:")), qPrintable(output));
}

// A button and a label add no lines, so the export stays empty until a widget with a numeric range
// is there.
void tst_PanelExports::csladspa()
{
    QCOMPARE(m_panel->getCsladspaLines(), QString());
    QVERIFY(!m_panel->createNewButton(0, 0, QStringLiteral("b")).isEmpty());
    QVERIFY(!m_panel->createNewLabel(0, 0, QStringLiteral("l")).isEmpty());
    QCOMPARE(m_panel->getCsladspaLines(), QString());

    // Each word serves as kind and as channel name, so the port names below follow directly from
    // this list.
    for (const char *word : {"knob", "slider", "spinbox", "scroll"})
        QVERIFY(
            !m_panel->createNewWidget(QLatin1String(word), 0, 40, QLatin1String(word)).isEmpty());
    const QString lines = m_panel->getCsladspaLines();
    QVERIFY(lines.endsWith(QLatin1Char('\n')));
    const QStringList split = lines.split(QLatin1Char('\n'));
    QCOMPARE(split.size(), 9); // a ControlPort and a Range line each, then the final empty piece
    const QStringList ports = {QStringLiteral("knob"), QStringLiteral("slider"),
                               QStringLiteral("spinbox"), QStringLiteral("scroll")};
    for (int i = 0; i < ports.size(); ++i) {
        QCOMPARE(split[2 * i], QStringLiteral("ControlPort=%1|%1").arg(ports[i]));
        QVERIFY2(split[2 * i + 1].startsWith(QLatin1String("Range=")),
                 qPrintable(split[2 * i + 1]));
    }
}

void tst_PanelExports::qmlOfEmptyPanel()
{
    m_panel->resize(400, 300);
    m_panel->setBackground(true, QColor(240, 240, 240));
    const QString golden = fixtureText(QStringLiteral("panel_empty.qml"));
    // Without this an empty fixture would match an empty export and the comparison would prove
    // nothing.
    QVERIFY(!golden.isEmpty());
    QCOMPARE(m_panel->getQml(), golden);
}

void tst_PanelExports::qmlLoadsInEngine()
{
#ifdef TONELITH_HAVE_QML
    m_panel->resize(400, 300);
    int y = 0;
    for (const char *word : {"button", "checkbox", "menu", "knob", "slider", "label"}) {
        QVERIFY(
            !m_panel->createNewWidget(QLatin1String(word), 10, y, QLatin1String(word)).isEmpty());
        y += 45;
    }
    const QString qml = m_panel->getQml();
    // Declared before the engine and therefore destroyed after it, so the context property never
    // points to a dead object while the engine lives. The root item, declared last, goes first.
    StubCsound csound;
    QQmlEngine engine;
    engine.setOutputWarningsToStandardError(false);
    QList<QQmlError> warnings;
    // Connected before the component is created, since binding errors are reported while the items
    // are being built and would be missed afterwards.
    connect(&engine, &QQmlEngine::warnings, this,
            [&warnings](const QList<QQmlError> &list) { warnings += list; });
    engine.rootContext()->setContextProperty(QStringLiteral("csound"), &csound);
    QQmlComponent component(&engine);
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("file:///panel.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString() + QLatin1Char('\n') + qml));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY(root);
    // The panel is 400 wide and the document 20 wider, the same margin that the Cabbage form line
    // adds.
    QCOMPARE(root->property("width").toInt(), 420);
    QStringList texts;
    for (const QQmlError &warning : std::as_const(warnings))
        texts << warning.toString();
    QVERIFY2(warnings.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
#else
    QSKIP("built without Qt Qml");
#endif
}

// The size is the panel's plus 20 each way, so 400 by 300 gives size(420,320), and the caption is
// the window title. A knob can be converted, so no prompt may appear in either export.
void tst_PanelExports::cabbageFormLine()
{
    m_panel->resize(400, 300);
    QCOMPARE(m_panel->windowTitle(), QStringLiteral("Widgets"));
    QCOMPARE(m_panel->getCabbageWidgets(),
             QStringLiteral("form caption(\"Widgets\"), size(420,320)\n"));
    QVERIFY(m_prompts.isEmpty());

    QVERIFY(!m_panel->createNewKnob(10, 10, QStringLiteral("k")).isEmpty());
    const QString text = m_panel->getCabbageWidgets();
    QVERIFY(text.startsWith(QLatin1String("form caption(\"Widgets\"), size(420,320)\n")));
    QVERIFY(text.contains(QLatin1String("channel(\"k\")")));
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    QVERIFY(m_prompts.isEmpty());
}

void tst_PanelExports::cabbageWarnsAboutUnsupported()
{
    m_panel->resize(400, 300);
    QVERIFY(!m_panel->createNewGraph(0, 0, QStringLiteral("g")).isEmpty());
    QVERIFY(!m_panel->createNewKnob(0, 0, QStringLiteral("k")).isEmpty());
    QVERIFY(!m_panel->createNewScope(0, 0, QStringLiteral("s")).isEmpty());
    const QString text = m_panel->getCabbageWidgets();
    QVERIFY(text.startsWith(QLatin1String("form caption(\"Widgets\"), size(420,320)\n")));
    QVERIFY(text.contains(QLatin1String("channel(\"k\")")));
    // Two widgets fail but the user is asked once: the types are gathered into one message in
    // creation order, each followed by a space. The knob made between them is still exported.
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::Warning);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts[0].text,
             QStringLiteral("Could not convert 2 widget(s):\nBSBGraph BSBScope "));
}

void tst_PanelExports::hostileChannelNamesSkipped_data()
{
    QTest::addColumn<bool>("cabbage"); // else csLADSPA
    QTest::addColumn<QString>("channel");
    // Carries the end tags of both sections, so one string tries to break out of either format.
    // With four names and two formats there are eight rows.
    const QString breakOut = QStringLiteral("x\n</csLADSPA></Cabbage>\n<CsInstruments>\ninstr");
    for (const bool cabbage : {false, true}) {
        const char *form = cabbage ? "Cabbage" : "csLADSPA";
        QTest::addRow("%s, double quote", form) << cabbage << QStringLiteral("a\"b");
        QTest::addRow("%s, line feed", form) << cabbage << QStringLiteral("a\nb");
        QTest::addRow("%s, carriage return", form) << cabbage << QStringLiteral("a\rb");
        QTest::addRow("%s, section end", form) << cabbage << breakOut;
    }
}

// A widget whose channel name would end its string or its line is left out of the export;
// the others are written, and the document holding the export still reads.
void tst_PanelExports::hostileChannelNamesSkipped()
{
    QFETCH(bool, cabbage);
    QFETCH(QString, channel);
    for (const char *word : {"knob", "slider"}) {
        QVERIFY(
            !m_panel->createNewWidget(QLatin1String(word), 0, 40, QLatin1String(word)).isEmpty());
    }
    // The panel accepts the name; only the export refuses it. Two kinds of widget carry it, so the
    // check does not rest on the code for a single kind.
    QVERIFY(!m_panel->createNewWidget(QStringLiteral("knob"), 0, 80, channel).isEmpty());
    QVERIFY(!m_panel->createNewWidget(QStringLiteral("spinbox"), 0, 120, channel).isEmpty());
    const QString text = cabbage ? m_panel->getCabbageWidgets() : m_panel->getCsladspaLines();
    QVERIFY2(!text.contains(channel), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("knob")) && text.contains(QLatin1String("slider")),
             qPrintable(text));
    // Cabbage has one form line and one line for each of the two remaining widgets, 3 in all;
    // csLADSPA has two lines for each, 4 in all.
    QCOMPARE(text.count(QLatin1Char('\n')), cabbage ? 3 : 4); // form line or ports, two widgets
    QVERIFY(!text.contains(QLatin1String("\"b")));

    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    if (csound.isEmpty())
        QSKIP("no csound program on PATH");
    // The export goes into its section first and the section into the document afterwards, so the
    // document's own template is filled by a single arg call.
    const QString section = cabbage ? QStringLiteral("<Cabbage>\n%1</Cabbage>\n")
                                    : QStringLiteral("<csLADSPA>\nName=x.csd\n%1</csLADSPA>\n");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("export.csd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<CsoundSynthesizer>\n%1<CsOptions>\n-n\n</CsOptions>\n"
                              "<CsInstruments>\nsr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n"
                              "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni 1 0 0.1\n"
                              "</CsScore>\n</CsoundSynthesizer>\n")
                   .arg(section.arg(text))
                   .toUtf8());
    file.close();
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Csound parses the file and stops before performing, which is enough to show that the
    // sections around the export are still found.
    process.start(csound, {QStringLiteral("--syntax-check-only"), path});
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(output));
    QVERIFY2(!output.contains(QLatin1String("error:")), qPrintable(output));
}

QTEST_MAIN(tst_PanelExports)
#include "tst_panelexports.moc"
