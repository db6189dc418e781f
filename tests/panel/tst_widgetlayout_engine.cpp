#include "panel/widgetlayout.h"

#include "base/boundedlines.h"
#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "panel/widgetpanel.h"
#include "tests/engine/enginetesting.h"
#include "tests/engine/scorelinechecks.h"
#include "tests/widgets/controlstesting.h"
#include "widgets/meterwidget.h"
#include "widgets/scrollnumberwidget.h"
#include "widgets/vornbutton.h"
#include "widgets/vornconsole.h"
#include "widgets/vorntable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <memory>

// The panel played by a real run (Csound's null audio module): engine text in the panel's
// consoles, presets asked for by the orchestra, and the score lines of event buttons.
class tst_WidgetLayoutEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void consolesShowTheEngineText();
    void consolesCutALineWithoutEnd();
    void consolesShowLinesAsATerminal_data();
    void consolesShowLinesAsATerminal();
    void orchestraRecallsAPreset();
    void orchestraRecallsWhileTheGuiEditsPresets();
    void newRangeHoldsTheValue_data();
    void newRangeHoldsTheValue();
    void eventLinesAsCsoundReadsThem_data();
    void eventLinesAsCsoundReadsThem();
    void displaysShowWhatTheOrchestraWrites_data();
    void displaysShowWhatTheOrchestraWrites();
    void widgetsShowWhatTheOrchestraWrites_data();
    void widgetsShowWhatTheOrchestraWrites();

private:
    VornConsole *console(int index);
    void play(const QString &fixtureName, const QString &flags = QString());

    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<ConsoleWidget> m_console;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<WidgetLayout> m_panel;
};

void tst_WidgetLayoutEngine::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    UserPrompt::setHandler([](const PromptRequest &) { return QVariant(int(QMessageBox::Ok)); });
}

void tst_WidgetLayoutEngine::init()
{
    m_lists = std::make_unique<ConfigLists>();
    m_console = std::make_unique<ConsoleWidget>();
    m_engine = std::make_unique<CsoundEngine>(m_lists.get()); // first, as documents do
    m_panel = std::make_unique<WidgetLayout>();
    m_panel->resize(720, 500);
    m_engine->registerConsole(m_console.get());
    m_engine->setWidgetLayout(m_panel.get());
    m_engine->enableWidgets(true);
}

void tst_WidgetLayoutEngine::cleanup()
{
    m_engine->stop();
    m_engine.reset();
    m_panel.reset();
    m_console.reset();
}

VornConsole *tst_WidgetLayoutEngine::console(int index)
{
    int found = 0;
    for (VornWidget *widget : m_panel->getWidgets()) {
        if (auto *console = qobject_cast<VornConsole *>(widget)) {
            if (found++ == index)
                return console;
        }
    }
    return nullptr;
}

void tst_WidgetLayoutEngine::play(const QString &fixtureName, const QString &flags)
{
    CsoundOptions options = realTimeOptions(m_lists.get(), fixture(fixtureName));
    options.additionalFlags = flags;
    options.additionalFlagsActive = !flags.isEmpty();
    QCOMPARE(m_engine->play(&options), 0);
}

void tst_WidgetLayoutEngine::consolesShowTheEngineText()
{
    m_panel->createNewConsole(10, 10);
    m_panel->createNewConsole(340, 10);
    QVERIFY(console(0) && console(1));
    QVERIFY(qobject_cast<ConsoleWidget *>(console(0)->view())); // the engine's console view
    // Shown, so that the views lay out their text and can scroll. Not under the thread
    // checker: Qt paints on threads of its own, which it cannot follow.
#if !defined(__SANITIZE_THREAD__)
    m_panel->show();
    const bool shown = true;
#else
    const bool shown = false;
#endif
    // Enough text before the line to make the views scroll.
    for (int i = 0; i < 60; ++i)
        m_panel->appendMessage(QStringLiteral("filler line %1\n").arg(i));
    QElapsedTimer clock;
    play(QStringLiteral("panel_console.csd"));
    clock.start();
    for (int i = 0; i < 2; ++i) {
        QTextEdit *view = console(i)->view();
        QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().contains(QLatin1String("panel-console-check")),
                                 exchangeTimeoutMs);
        QVERIFY(view->textCursor().atEnd());
        if (!shown)
            continue;
        QScrollBar *bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Scrolled to the end: the last line is in view (the document margin may remain).
        QVERIFY2(bar->maximum() - bar->value() < view->fontMetrics().height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
    }
    qInfo() << "engine text reached both consoles within" << clock.elapsed() << "ms";

    m_engine->stop();
    // For review: the dock holding the panel after the run (painting it uses Qt's own
    // threads, which the thread checker cannot follow: only when asked for).
    const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
    if (grabs.isEmpty())
        return;
    WidgetPanel dock;
    dock.resize(700, 520);
    m_panel->setOuterGeometry(QRect(20, 20, 700, 520));
    dock.addWidgetLayout(m_panel.get());
    dock.show();
    m_panel->createNewKnob(10, 420, QStringLiteral("k1"));
    m_panel->setValue(QStringLiteral("k1"), 0.7);
    m_panel->refreshWidgets();
    QVERIFY(dock.grab().save(grabs + QStringLiteral("/widgetdock.png")));
    // The panel goes with its owner, not with the dock.
    QCOMPARE(dock.takeWidgetLayout(QRect()), m_panel.get());
}

// A printks without a line end sends one ever longer line for the whole run: the document's
// console and the panel's show it cut, with a note of its size, and the run ends with its
// score, the line ended (and, past the longest line a console shows whole, still cut).
void tst_WidgetLayoutEngine::consolesCutALineWithoutEnd()
{
    m_panel->createNewConsole(10, 10);
    QVERIFY(console(0));
    play(QStringLiteral("unended_line.csd")); // one second of 100 bytes a control cycle
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), exchangeTimeoutMs);
    const QRegularExpression note(
        QStringLiteral(" \\[\\.\\.\\. cut: the line has (\\d+) bytes\\]$"));
    for (QTextEdit *view : {static_cast<QTextEdit *>(m_console.get()), console(0)->view()}) {
        QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().endsWith(QLatin1Char('\n')),
                                 exchangeTimeoutMs);
        const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
        const QStringList cut = lines.filter(QStringLiteral("0123456789"));
        QCOMPARE(cut.size(), 1);
        QVERIFY(cut.first().toUtf8().size() <= BoundedLines::maxShownLineBytes);
        const QRegularExpressionMatch match = note.match(cut.first());
        QVERIFY2(match.hasMatch(), qPrintable(cut.first().right(80)));
        QVERIFY(match.captured(1).toLongLong() > 100000); // about a second's worth
    }
}

void tst_WidgetLayoutEngine::consolesShowLinesAsATerminal_data()
{
    QTest::addColumn<QString>("line"); // as the consoles show it once the run has ended
    const QString digits = QStringLiteral("0123456789");
    // clang-format off
    QTest::addRow("progress line written over") << QStringLiteral("AFTER CR 499");
    QTest::addRow("10,000 bytes in 100 pieces") << "LONG " + digits.repeated(1000) + " END";
    QTest::addRow("ended by CR LF")             << QStringLiteral("CR LF line");
    QTest::addRow("written over in a message")  << QStringLiteral("new text");
    // clang-format on
}

// Csound's lines, printed in pieces, as a terminal shows them: the document's console and the
// panel's hold each whole, written over after a carriage return, and nothing but lines.
void tst_WidgetLayoutEngine::consolesShowLinesAsATerminal()
{
    QFETCH(QString, line);
    m_panel->createNewConsole(10, 10);
    QVERIFY(console(0));
    play(QStringLiteral("console_lines.csd"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), exchangeTimeoutMs);
    for (QTextEdit *view : {static_cast<QTextEdit *>(m_console.get()), console(0)->view()}) {
        QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().contains(QLatin1String("LAST LINE\n")),
                                 exchangeTimeoutMs);
        const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(line), qPrintable(view->toPlainText().right(400)));
        QVERIFY(lines.filter(QStringLiteral("progress")).isEmpty());
        QVERIFY(!view->toPlainText().contains(QLatin1Char('\r')));
    }
}

void tst_WidgetLayoutEngine::orchestraRecallsAPreset()
{
    m_panel->createNewConsole(10, 10);
    const QString knob = m_panel->createNewKnob(10, 420, QStringLiteral("k1"));
    m_panel->setValue(knob, 0.25);
    m_panel->savePreset(1, QStringLiteral("low"));
    m_panel->setValue(knob, 0.75);
    m_panel->savePreset(2, QStringLiteral("high"));
    m_panel->setValue(knob, 0.0);
    m_panel->loadPreset(1);
    m_panel->flush();
    play(QStringLiteral("panel_presets.csd"));
    QTextEdit *view = console(0)->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().contains(QLatin1String("preset-check")),
                             exchangeTimeoutMs);
    QVERIFY2(view->toPlainText().contains(QLatin1String("preset-check k1=0.75 preset=2")),
             qPrintable(view->toPlainText().right(200)));
    QCOMPARE(m_panel->getCurrentPreset(), 1);
}

void tst_WidgetLayoutEngine::orchestraRecallsWhileTheGuiEditsPresets()
{
    // Run under ThreadSanitizer: the performance thread asks for presets every cycle while
    // the GUI thread stores, renames and writes them.
    const QString knob = m_panel->createNewKnob(10, 10, QStringLiteral("k1"));
    m_panel->setValue(knob, 0.25);
    m_panel->savePreset(1, QStringLiteral("one"));
    m_panel->setValue(knob, 0.75);
    m_panel->savePreset(2, QStringLiteral("two"));
    play(QStringLiteral("panel_presets.csd"));
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->isRunning(), exchangeTimeoutMs);
    m_engine->queueEvent(QStringLiteral("i 3 0 1.5"));
    QElapsedTimer clock;
    clock.start();
    int edits = 0;
    QSet<int> recalled;
    // Until both presets have been recalled meanwhile (or a generous time has passed).
    while (!(recalled.contains(0) && recalled.contains(1) && edits >= 100)
           && clock.elapsed() < exchangeTimeoutMs) {
        m_panel->savePreset(3 + edits % 5, QStringLiteral("edit %1").arg(edits));
        m_panel->setPresetName(1 + edits % 2, QStringLiteral("renamed %1").arg(edits));
        QVERIFY(m_panel->getPresetsText().startsWith(QLatin1String("<bsbPresets>")));
        QCoreApplication::processEvents(); // the refresh tick makes the recalls
        recalled.insert(m_panel->getCurrentPreset());
        ++edits;
        QThread::msleep(2);
    }
    m_engine->stop();
    QVERIFY(recalled.contains(0) && recalled.contains(1)); // both asked for, both recalled
    QVERIFY(m_panel->getPresets().size() <= 7);
    qInfo() << edits << "edits while the orchestra switched presets";
}

void tst_WidgetLayoutEngine::newRangeHoldsTheValue_data()
{
    QTest::addColumn<QString>("object");     // the widget's bsbObject, on channels amp and amp2
    QTest::addColumn<QStringList>("boxes");  // the dialog's range fields: minimum, maximum, ...
    QTest::addColumn<QStringList>("values"); // the saved elements that hold its numbers
    const QString head = QStringLiteral("<objectName>amp</objectName><x>10</x><y>10</y>"
                                        "<width>120</width><height>40</height>");
    const QString range = QStringLiteral("<minimum>0</minimum><maximum>1</maximum>");
    const QString meter = QStringLiteral(
        "<objectName2>amp2</objectName2><xMin>0</xMin><xMax>1</xMax><yMin>0</yMin><yMax>1</yMax>"
        "<xValue>0</xValue><yValue>0</yValue>");
    const auto object = [&head](const char *type, const QString &body) {
        return QStringLiteral("<bsbObject type=\"%1\" version=\"2\">").arg(QLatin1String(type))
               + head + body + QStringLiteral("</bsbObject>");
    };
    const QStringList value{QStringLiteral("value")};
    // clang-format off
    QTest::addRow("slider") << object("BSBHSlider", range + QStringLiteral("<value>0</value>"))
        << QStringList{"minimumBox", "maximumBox"} << value;
    QTest::addRow("knob") << object("BSBKnob", range + QStringLiteral("<value>0</value>"))
        << QStringList{"minimumBox", "maximumBox"} << value;
    QTest::addRow("spin box") << object("BSBSpinBox", range + QStringLiteral("<value>0</value>"))
        << QStringList{"minimumSpinBox", "maximumSpinBox"} << value;
    QTest::addRow("scroll number")
        << object("BSBScrollNumber", range + QStringLiteral("<value>0</value>"))
        << QStringList{"minimumBox", "maximumBox"} << value;
    QTest::addRow("meter") << object("BSBController", meter + QStringLiteral("<type>fill</type>"))
        << QStringList{"xMinBox", "xMaxBox", "yMinBox", "yMaxBox"}
        << QStringList{"xValue", "yValue"};
    QTest::addRow("XY pad")
        << object("BSBController", meter + QStringLiteral("<type>crosshair</type>"))
        << QStringList{"xMinBox", "xMaxBox", "yMinBox", "yMaxBox"}
        << QStringList{"xValue", "yValue"};
    // clang-format on
}

// A range set in the properties dialog takes the value with it: shown, saved and given to
// the orchestra at its first cycle inside the new range.
void tst_WidgetLayoutEngine::newRangeHoldsTheValue()
{
    QFETCH(QString, object);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, values);
    m_panel->loadXmlWidgets(panelWith(object));
    QCOMPARE(m_panel->getWidgets().size(), 1);
    VornWidget *widget = m_panel->getWidgets().first();
    controlstesting::whenDialogOpen(widget, [&boxes](QDialog *dialog) {
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            auto *box = dialog->findChild<QDoubleSpinBox *>(boxes[i]);
            QVERIFY2(box, qPrintable(boxes[i]));
            box->setValue(i % 2 == 0 ? 100 : 1000);
        }
        controlstesting::acceptDialog(dialog);
    });
    widget->openProperties();
    m_panel->refreshWidgets();
    const auto inRange = [](double value) { return value >= 100 && value <= 1000; };
    QVERIFY2(inRange(widget->getValue()), qPrintable(QString::number(widget->getValue())));
    if (values.size() > 1)
        QVERIFY2(inRange(widget->getValue2()), qPrintable(QString::number(widget->getValue2())));
    const QString saved = m_panel->getWidgetsText();
    for (const QString &name : std::as_const(values)) {
        const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
        const QRegularExpressionMatch match = element.match(saved);
        QVERIFY2(match.hasMatch(), qPrintable(saved));
        QVERIFY2(inRange(match.captured(1).toDouble()), qPrintable(match.captured(0)));
    }
    play(QStringLiteral("range_first_cycle.csd"));
    QTRY_VERIFY_WITH_TIMEOUT(m_console->toPlainText().contains(QLatin1String("first cycle amp")),
                             exchangeTimeoutMs);
    const QRegularExpression line(QStringLiteral("first cycle amp (\\S+) amp2 (\\S+)"));
    const QRegularExpressionMatch printed = line.match(m_console->toPlainText());
    QVERIFY(printed.hasMatch());
    QVERIFY2(inRange(printed.captured(1).toDouble()), qPrintable(printed.captured(0)));
    if (values.size() > 1)
        QVERIFY2(inRange(printed.captured(2).toDouble()), qPrintable(printed.captured(0)));
}

void tst_WidgetLayoutEngine::eventLinesAsCsoundReadsThem_data()
{
    addScoreLineRows();
}

void tst_WidgetLayoutEngine::eventLinesAsCsoundReadsThem()
{
    // A button's event line reaches Csound's line events as a page's score text does, through
    // the document's connection to the engine's queue.
    m_panel->loadXmlWidgets(
        panelWith(QStringLiteral("<bsbObject type=\"BSBButton\" version=\"2\"><objectName>ev"
                                 "</objectName><type>event</type><eventLine>i31 0 0.01 0"
                                 "</eventLine></bsbObject>")));
    auto *button = qobject_cast<VornButton *>(m_panel->getWidgets().value(0));
    QVERIFY(button);
    QPushButton *push = button->findChild<QPushButton *>();
    QVERIFY(push);
    connect(m_panel.get(), &WidgetLayout::queueEventSignal, m_engine.get(),
            [this](const QString &line) { m_engine->queueEvent(line); });
    auto said = std::make_shared<QString>(); // the console outlives this function
    connect(m_console.get(), &Console::logMessage, m_console.get(),
            [said](const QString &message) { *said += message; });
    play(QStringLiteral("html/") + scoreLineFixture);
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->isRunning(), waitLimitMs);
    m_engine->evaluate(scoreLineInstruments);
    QTRY_VERIFY_WITH_TIMEOUT(said->contains(QLatin1String("Csound code evaluated.")), waitLimitMs);
    checkScoreLineRow(
        [button, push](const QString &line) {
            button->setProperty("TNLT_eventLine", line);
            emit push->pressed();
            emit push->released();
            return scoreLineNoAnswer;
        },
        [said] { return *said; });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_engine->isRunning());
}

void tst_WidgetLayoutEngine::displaysShowWhatTheOrchestraWrites_data()
{
    QTest::addColumn<int>("displays"); // on the channel "disp", as Duplicate makes them
    QTest::addColumn<int>("writer");   // the fixture's instrument
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::addRow("one, chnset a number")      << 1 << 1 << "220.000";
    QTest::addRow("three, chnset a number")    << 3 << 1 << "220.000";
    QTest::addRow("one, chnset a text")        << 1 << 2 << "A three";
    QTest::addRow("three, chnset a text")      << 3 << 2 << "A three";
    QTest::addRow("one, outvalue a number")    << 1 << 3 << "220.000";
    QTest::addRow("three, outvalue a number")  << 3 << 3 << "220.000";
    QTest::addRow("one, outvalue a text")      << 1 << 4 << "A three";
    QTest::addRow("three, outvalue a text")    << 3 << 4 << "A three";
    // clang-format on
}

// Displays show what the orchestra writes to their channel, through chnset as through
// outvalue, on a channel that nothing declares. What the panel holds for them (a recalled
// preset keeps their value and text) never gives the channel a type of its own: the
// orchestra's first write makes it, and no note is refused.
void tst_WidgetLayoutEngine::displaysShowWhatTheOrchestraWrites()
{
    QFETCH(int, displays);
    QFETCH(int, writer);
    QFETCH(QString, shown);
    QList<VornWidget *> shows;
    for (int i = 0; i < displays; ++i) {
        m_panel->createNewDisplay(10 + 20 * i, 10 + 20 * i, QStringLiteral("disp"));
        shows << m_panel->getWidgets().last();
        QCOMPARE(shows.last()->getWidgetType(), QStringLiteral("BSBDisplay"));
    }
    m_panel->savePreset(0, QStringLiteral("stored"));
    m_panel->loadPresetFromIndex(0);
    m_panel->flush();                        // as a document's run does
    auto said = std::make_shared<QString>(); // the console outlives this function
    connect(m_console.get(), &Console::logMessage, m_console.get(),
            [said](const QString &message) { *said += message; });
    play(QStringLiteral("panel_displays.csd"), QStringLiteral("--smacro:WRITER=%1").arg(writer));
    for (VornWidget *display : std::as_const(shows)) {
        QTRY_COMPARE_WITH_TIMEOUT(display->property("TNLT_label").toString(), shown,
                                  exchangeTimeoutMs);
    }
    QVERIFY(m_engine->isRunning());
    // Csound's messages come in order: once a line printed now has arrived, so has any
    // complaint of the note's init.
    m_engine->evaluate(QStringLiteral("prints \"displays-checked\\n\"\n"));
    QTRY_VERIFY_WITH_TIMEOUT(said->contains(QLatin1String("displays-checked")), exchangeTimeoutMs);
    QVERIFY2(!said->contains(QLatin1String("INIT ERROR")), qPrintable(*said));
    QVERIFY2(!said->contains(QLatin1String("incompatible")), qPrintable(*said));
}

void tst_WidgetLayoutEngine::widgetsShowWhatTheOrchestraWrites_data()
{
    QTest::addColumn<QString>("type");     // the kind's XML type
    QTest::addColumn<QString>("settings"); // its own elements
    QTest::addColumn<QString>("shown");    // what it shows of the first channel's write
    QTest::addColumn<QString>("shown2");   // of the second channel's, if it has one
    QTest::addColumn<bool>("movable");     // the user can set its value
    // Each row puts four widgets of its kind on the channels of the four writers of
    // panel_chnset.csd: at init, from a note, from a k-rate loop (names made by sprintfk) and
    // with outvalue. Ranges of 0 to 4 hold what is written (2 and 3).
    const QString range = QStringLiteral("<minimum>0</minimum><maximum>4</maximum>");
    const QString square = QStringLiteral("<xMin>0</xMin><xMax>4</xMax><yMin>0</yMin>"
                                          "<yMax>4</yMax><xValue>0.5</xValue><yValue>0.5</yValue>");
    QString items = QStringLiteral("<bsbDropdownItemList>");
    for (int i = 0; i < 3; ++i)
        items += QStringLiteral("<bsbDropdownItem><name>item %1</name><value>%1</value>"
                                "<stringvalue/></bsbDropdownItem>")
                     .arg(i);
    items += QStringLiteral("</bsbDropdownItemList>");
    // clang-format off
    QTest::addRow("slider")       << "BSBHSlider"      << range + "<value>0.5</value>"          << "2"       << ""  << true;
    QTest::addRow("knob")         << "BSBKnob"         << range + "<value>0.5</value>"          << "2"       << ""  << true;
    QTest::addRow("spin box")     << "BSBSpinBox"      << range + "<resolution>0.1</resolution><value>0.5</value>" << "2" << "" << true;
    QTest::addRow("scroll number") << "BSBScrollNumber" << range + "<resolution>0.1</resolution><value>0.5</value>" << "2" << "" << true;
    QTest::addRow("meter")        << "BSBController"   << square + "<type>fill</type>"          << "2"       << "3" << true;
    QTest::addRow("XY controller") << "BSBController"  << square + "<type>crosshair</type>"     << "2"       << "3" << true;
    QTest::addRow("display")      << "BSBDisplay"      << "<label>stored</label><precision>3</precision>" << "2.000" << "" << false;
    QTest::addRow("table plot")   << "BSBTableDisplay" << ""                                    << "2"       << ""  << false;
    QTest::addRow("line edit")    << "BSBLineEdit"     << "<label>stored</label>"               << "written" << ""  << true;
    QTest::addRow("menu")         << "BSBDropdown"     << items + "<selectedIndex>0</selectedIndex>" << "2" << "" << true;
    QTest::addRow("check box")    << "BSBCheckBox"     << "<selected>false</selected><pressedValue>2</pressedValue>" << "checked" << "" << true;
    // clang-format on
}

// Every kind of widget that shows a value shows what the orchestra writes to its channel,
// whenever and however the channel is made; a widget the user then moves sends its value,
// and what it sent is not read back as the orchestra's (nor undone by the value it replaced).
void tst_WidgetLayoutEngine::widgetsShowWhatTheOrchestraWrites()
{
    QFETCH(QString, type);
    QFETCH(QString, settings);
    QFETCH(QString, shown);
    QFETCH(QString, shown2);
    QFETCH(bool, movable);
    const bool text = type == QLatin1String("BSBLineEdit");
    // The channels of each writer of panel_chnset.csd.
    const auto channelOf = [text](const QString &way) {
        if (!text)
            return way + QStringLiteral("1");
        return way == QLatin1String("loop") ? QStringLiteral("loopT1") : way + QStringLiteral("T");
    };
    QString objects;
    int y = 10;
    for (const char *way : {"init", "note", "loop", "out"}) {
        const QString name = QString::fromLatin1(way);
        const QString channel2 = shown2.isEmpty() ? QString() : name + QStringLiteral("2");
        objects += QStringLiteral("<bsbObject type=\"%1\" version=\"2\"><objectName>%2"
                                  "</objectName><objectName2>%3</objectName2><x>10</x><y>%4</y>"
                                  "<width>160</width><height>60</height>%5</bsbObject>")
                       .arg(type, channelOf(name), channel2)
                       .arg(y)
                       .arg(settings);
        y += 70;
    }
    m_panel->loadXmlWidgets(panelWith(objects));
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 4);
    const auto showsOf = [&](VornWidget *widget, bool second) -> QString {
        if (type == QLatin1String("BSBDisplay"))
            return widget->findChild<QLabel *>()->text();
        if (type == QLatin1String("BSBTableDisplay"))
            return QString::number(qobject_cast<VornTable *>(widget)->tableNumber());
        if (text)
            return widget->findChild<QLineEdit *>()->text();
        if (auto *menu = widget->findChild<QComboBox *>())
            return QString::number(menu->currentIndex());
        if (auto *box = widget->findChild<QCheckBox *>())
            return box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
        return QString::number(second ? widget->getValue2() : widget->getValue());
    };
    play(QStringLiteral("panel_chnset.csd"));
    for (VornWidget *widget : widgets) {
        const QString name = widget->getChannelName();
        QTRY_COMPARE_WITH_TIMEOUT(showsOf(widget, false) + QStringLiteral(" on ") + name,
                                  shown + QStringLiteral(" on ") + name, exchangeTimeoutMs);
        if (!shown2.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(showsOf(widget, true) + QStringLiteral(" on ") + name,
                                      shown2 + QStringLiteral(" on ") + name, exchangeTimeoutMs);
    }
    if (!movable)
        return;
    // What a channel holds, read between two cycles (the orchestra makes channels meanwhile).
    const auto held = [this](const QString &name, bool isText) {
        QString value;
        const QByteArray key = name.toUtf8();
        const bool read = m_engine->useBetweenCycles(
            [&](CSOUND *csound) {
                if (!isText) {
                    value =
                        QString::number(csoundGetControlChannel(csound, key.constData(), nullptr));
                    return;
                }
                QByteArray buffer(
                    std::max(csoundGetChannelDatasize(csound, key.constData()), 1) + 1, '\0');
                csoundGetStringChannel(csound, key.constData(), buffer.data());
                value = QString::fromUtf8(buffer.constData());
            },
            std::chrono::milliseconds(exchangeTimeoutMs));
        return read ? value : QStringLiteral("(not read)");
    };
    // The user moves each widget, as a hand on the mouse or the keyboard would.
    for (VornWidget *widget : widgets) {
        if (auto *slider = widget->findChild<QSlider *>()) {
            slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        } else if (auto *dial = widget->findChild<QDial *>()) {
            dial->triggerAction(QAbstractSlider::SliderPageStepAdd);
        } else if (auto *box = widget->findChild<QDoubleSpinBox *>()) {
            box->stepBy(5);
        } else if (auto *scroll = widget->findChild<ScrollNumberWidget *>()) {
            const QPointF at(10, 30);
            QMouseEvent press(QEvent::MouseButtonPress, at, scroll->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(scroll, &press);
            const QPointF up(10, 20);
            QMouseEvent move(QEvent::MouseMove, up, scroll->mapToGlobal(up), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(scroll, &move);
        } else if (auto *meter = widget->findChild<MeterWidget *>()) {
            QTest::mousePress(meter->viewport(), Qt::LeftButton, {},
                              QPoint(meter->width() / 8, meter->height() / 8));
        } else if (auto *field = widget->findChild<QLineEdit *>()) {
            QTest::keyClicks(field, QStringLiteral(" by hand"));
        } else if (auto *menu = widget->findChild<QComboBox *>()) {
            menu->setCurrentIndex(0);
        } else if (auto *box = widget->findChild<QCheckBox *>()) {
            box->click();
        }
    }
    QStringList sent;
    QStringList sent2;
    for (VornWidget *widget : widgets) {
        sent << (text ? widget->getStringValue() : QString::number(widget->getValue()));
        sent2 << QString::number(widget->getValue2());
        QVERIFY2(sent.last() != shown || sent2.last() != shown2,
                 qPrintable(widget->getChannelName()));
    }
    // Csound gets what the user set; cycles later the widgets and the channels still hold it.
    for (int i = 0; i < widgets.size(); ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(held(widgets[i]->getChannelName(), text), sent[i],
                                  exchangeTimeoutMs);
        if (!shown2.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(held(widgets[i]->getChannel2Name(), false), sent2[i],
                                      exchangeTimeoutMs);
    }
    const quint64 cycle = m_engine->performanceCycle();
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->performanceCycle() > cycle + 50, exchangeTimeoutMs);
    for (int i = 0; i < widgets.size(); ++i) {
        VornWidget *widget = widgets[i];
        QCOMPARE(text ? widget->getStringValue() : QString::number(widget->getValue()), sent[i]);
        QCOMPARE(QString::number(widget->getValue2()), sent2[i]);
        QCOMPARE(held(widget->getChannelName(), text), sent[i]);
    }
    if (text)
        QCOMPARE(widgets.first()->findChild<QLineEdit *>()->text(), sent.first());
}

QTEST_MAIN(tst_WidgetLayoutEngine)
#include "tst_widgetlayout_engine.moc"
