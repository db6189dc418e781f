// The everyday controls (slider, knob, check box, drop-down menu) on a live panel: saved and
// read back, played through the panel's channels and MIDI ring, against a running Csound, and
// shown on screen.

#include "tests/engine/enginetesting.h"
#include "widgets/qvdial.h"
#include "widgets/selectcolorbutton.h"
#include "widgets/vornbutton.h"
#include "widgets/vorncheckbox.h"
#include "widgets/vorncombobox.h"
#include "widgets/vornknob.h"
#include "widgets/vornslider.h"

#include "controlstesting.h"

#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "panel/widgetlayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace controlstesting;

namespace {

// rest must hold no marker such as %4 of its own: it is filled in by the first arg() call, and the
// later ones look through the text that already contains it. The defaults put a widget at (0, 0)
// with a size of 20 by 20, which will do where only its channel matters.
QString element(const QString &type, const QString &channel, const QString &rest = QString(),
                int x = 0, int y = 0, int width = 20, int height = 20)
{
    return QStringLiteral("<bsbObject type=\"%1\" version=\"2\"><objectName>%2</objectName>"
                          "<x>%4</x><y>%5</y><width>%6</width><height>%7</height>%3"
                          "</bsbObject>")
        .arg(type, channel, rest)
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height);
}

QString legacyLines(WidgetLayout *panel)
{
    QString block;
    for (VornWidget *widget : panel->getWidgets())
        block += widget->getWidgetLine() + QLatin1Char('\n');
    return block;
}

} // namespace

// Works on one panel per test, made by init() and deleted by cleanup(). A move is made on the
// inner Qt control, as a user would, or by MIDI, or by setValue() on another thread. A call to
// refreshWidgets() stands for a tick of the panel, and the results are read from the controls,
// from signal spies and from newValues, the map of values kept for the engine. That map is shared
// between threads and is used here only with valuesMutex held.
class tst_ControlsPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void xmlRoundTrip();
    void legacyRoundTrip();
    void plainSliderTypeWrittenByShape();
    void createdByPanelCommands_data();
    void createdByPanelCommands();
    void userMovesReachChannel();
    void engineValuesAreNotEchoed();
    void midiRingMovesControls();
    void valuesRaceFree();
    void screenshot();
    void endToEndWithCsound();

private:
    WidgetLayout *m_panel = nullptr;
    QList<PromptRequest> m_prompts;
};

void tst_ControlsPanel::initTestCase()
{
    // The handler is set once and serves all the tests. It answers Ok itself, so no message box
    // stops the run, and it notes what was asked.
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        return QVariant(int(QMessageBox::Ok));
    });
}

void tst_ControlsPanel::init()
{
    m_prompts.clear();
    m_panel = new WidgetLayout();
    m_panel->resize(440, 340);
}

void tst_ControlsPanel::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
}

// Read, written, read and written again: the panel text comes back byte for byte, and a
// refresh tick in between changes nothing.
void tst_ControlsPanel::xmlRoundTrip()
{
    const QString text = fixtureText(QStringLiteral("panel_controls.xml"));
    QVERIFY(!text.isEmpty());
    m_panel->loadXmlWidgets(text);
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(m_panel->widgetCount(), 7);
    // The comparisons mean something only if the panel writes its text from the widgets, not if it
    // hands back the text it was given.
    QVERIFY(!m_panel->keepsLoadedText());
    const QString first = m_panel->getWidgetsText();
    QCOMPARE(first, text);
    m_panel->refreshWidgets();
    QCOMPARE(m_panel->getWidgetsText(), text);

    // The second text is written right after reading, the third after a refresh, so a value that
    // only a tick brings into place would make them differ.
    m_panel->loadXmlWidgets(first);
    const QString second = m_panel->getWidgetsText();
    m_panel->loadXmlWidgets(second);
    m_panel->refreshWidgets();
    const QString third = m_panel->getWidgetsText();
    QCOMPARE(second, first);
    QCOMPARE(third, second);

    // What was read is what the controls show.
    auto *check = kindOn<VornCheckBox>(m_panel, QStringLiteral("mute"));
    QVERIFY(check && check->findChild<QCheckBox *>()->isChecked());
    QCOMPARE(check->getValue(), 2.0);
    auto *menu = kindOn<VornComboBox>(m_panel, QStringLiteral("wave"));
    QVERIFY(menu);
    QCOMPARE(menu->findChild<QComboBox *>()->currentIndex(), 1);
    auto *knob = kindOn<VornKnob>(m_panel, QStringLiteral("cutoff"));
    QVERIFY(knob);
    QCOMPARE(knob->findChild<QVdial *>()->color, QColor(0, 128, 255));
    // The dial holds whole positions, so the value is turned into one with the knob's own
    // positionOf() and not compared as 440.
    QCOMPARE(knob->findChild<QVdial *>()->value(), knob->positionOf(440));
    // MIDI bindings from the file are registered.
    QList<std::pair<int, int>> bindings;
    for (const RegisteredController &binding : m_panel->getRegisteredControllers())
        bindings.append({binding.channel, binding.cc});
    QVERIFY(bindings.contains(std::make_pair(1, 7)));
    QVERIFY(bindings.contains(std::make_pair(2, 74)));
}

void tst_ControlsPanel::legacyRoundTrip()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_controls.xml")));
    const QString first = legacyLines(m_panel); // right after reading: no tick needed
    QCOMPARE(first.count(QLatin1Char('\n')), 7);
    QVERIFY(first.contains(
        QLatin1String("ioSlider {10, 10} {200, 30} 0.000000 1.000000 0.500000 amp\n")));
    QVERIFY(first.contains(QLatin1String(
        "ioKnob {10, 60} {80, 80} 20.000000 2000.000000 0.010000 440.000000 cutoff\n")));
    QVERIFY(first.contains(QLatin1String("ioCheckbox {100, 60} {100, 20} on mute\n")));
    QVERIFY(first.contains(
        QLatin1String("ioMenu {100, 90} {100, 24} 1 303 \"sine,saw,square\" wave\n")));

    // Read by the panel's own reader of the one-line format.
    WidgetLayout second;
    // second reads what m_panel wrote and third reads what second wrote, so a loss in either
    // reading or writing shows as a changed line.
    second.loadMacWidgets(first);
    const QString secondText = legacyLines(&second);
    WidgetLayout third;
    third.loadMacWidgets(secondText);
    QCOMPARE(legacyLines(&third), secondText);
    QCOMPARE(secondText, first);
}

void tst_ControlsPanel::plainSliderTypeWrittenByShape()
{
    // Both widgets have the same type and differ in shape: 100 by 20 must be saved as the
    // horizontal type, 20 by 100 as the vertical one.
    m_panel->loadXmlWidgets(panelWith(
        element(QStringLiteral("BSBSlider"), QStringLiteral("a"), QString(), 0, 0, 100, 20)
        + element(QStringLiteral("BSBSlider"), QStringLiteral("b"), QString(), 0, 30, 20, 100)));
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 2);
    QVERIFY(qobject_cast<VornSlider *>(widgets[0]) && qobject_cast<VornSlider *>(widgets[1]));
    const QString text = m_panel->getWidgetsText();
    QVERIFY(text.contains(QLatin1String("<bsbObject type=\"BSBHSlider\" version=\"2\">\n"
                                        "    <objectName>a</objectName>")));
    QVERIFY(text.contains(QLatin1String("<bsbObject type=\"BSBVSlider\" version=\"2\">\n"
                                        "    <objectName>b</objectName>")));
}

void tst_ControlsPanel::createdByPanelCommands_data()
{
    // command is the name of a method that is looked up at run time, and line is the legacy line
    // expected of the new widget with its defaults, at the position (40, 60) that the test passes.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("line");
    // clang-format off
    QTest::addRow("slider")    << "createNewSlider"
        << "ioSlider {40, 60} {20, 100} 0.000000 1.000000 0.000000 ctl";
    QTest::addRow("knob")      << "createNewKnob"
        << "ioKnob {40, 60} {80, 80} 0.000000 1.000000 0.010000 0.000000 ctl";
    QTest::addRow("check box") << "createNewCheckBox"
        << "ioCheckbox {40, 60} {20, 20} off ctl";
    QTest::addRow("menu")      << "createNewMenu"
        << "ioMenu {40, 60} {80, 30} 1 303 \"item1,item2,item3\" ctl";
    // clang-format on
}

// The panel's new-widget commands make each control with its default settings, bound to the
// panel: a move is kept for the engine.
void tst_ControlsPanel::createdByPanelCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, line);
    QString uuid;
    // The call fails, and the check with it, when no invokable method has this name and these
    // argument types. A direct connection is needed for the returned uuid, which a queued call
    // cannot deliver.
    QVERIFY(QMetaObject::invokeMethod(m_panel, command.toLatin1().constData(), Qt::DirectConnection,
                                      Q_RETURN_ARG(QString, uuid), Q_ARG(int, 40), Q_ARG(int, 60),
                                      Q_ARG(QString, QStringLiteral("ctl"))));
    QVERIFY(!uuid.isEmpty());
    QCOMPARE(m_panel->widgetCount(), 1);
    VornWidget *widget = m_panel->getWidgets().value(0);
    QCOMPARE(widget->getUuid(), uuid);
    m_panel->refreshWidgets();
    QCOMPARE(widget->getWidgetLine(), line);
    {
        // Making and refreshing the widget may already have left a value, so the map is emptied
        // first. The block ends the lock before the widget moves, because the panel may need the
        // same mutex to keep the new value.
        QMutexLocker locker(&m_panel->valuesMutex);
        m_panel->newValues.clear();
    }
    widget->setMidiValue(127);
    QMutexLocker locker(&m_panel->valuesMutex);
    QVERIFY(m_panel->newValues.contains(QStringLiteral("ctl")));
}

// A user move is sent once on its channel, kept for the engine and shown by every other
// control of that channel; the panel's hand-back to the sender sends nothing more.
void tst_ControlsPanel::userMovesReachChannel()
{
    m_panel->loadXmlWidgets(panelWith(
        element(QStringLiteral("BSBHSlider"), QStringLiteral("level"),
                QStringLiteral("<minimum>0</minimum><maximum>1</maximum>"), 0, 0, 200, 30)
        + element(QStringLiteral("BSBKnob"), QStringLiteral("level"),
                  QStringLiteral("<minimum>0</minimum><maximum>1</maximum>"), 0, 40, 80, 80)
        + element(QStringLiteral("BSBCheckBox"), QStringLiteral("on"),
                  QStringLiteral("<pressedValue>2</pressedValue>"), 0, 130, 20, 20)
        + element(QStringLiteral("BSBDropdown"), QStringLiteral("menu"),
                  QStringLiteral("<bsbDropdownItemList><bsbDropdownItem><name>a</name><value>0"
                                 "</value><stringvalue/></bsbDropdownItem><bsbDropdownItem>"
                                 "<name>b</name><value>1</value><stringvalue/>"
                                 "</bsbDropdownItem></bsbDropdownItemList>"),
                  0, 160, 80, 24)));
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    auto *slider = qobject_cast<VornSlider *>(widgets[0]);
    auto *knob = qobject_cast<VornKnob *>(widgets[1]);
    auto *check = qobject_cast<VornCheckBox *>(widgets[2]);
    auto *menu = qobject_cast<VornComboBox *>(widgets[3]);
    QVERIFY(slider && knob && check && menu);
    m_panel->refreshWidgets();
    {
        QMutexLocker locker(&m_panel->valuesMutex);
        m_panel->newValues.clear();
    }
    auto sliderSpy = watchValues(slider);
    auto knobSpy = watchValues(knob);
    // Position 50 of 200 in the range 0 to 1 is 0.25. The knob on the same channel then shows it
    // at 2500 of its 10000 positions without a signal of its own, and the slider's count stays at
    // 1 through the tick.
    slider->findChild<QSlider *>()->setValue(50); // the user
    QCOMPARE(sliderSpy->count(), 1);
    QCOMPARE(sent(*sliderSpy, 0), ChannelValue(QStringLiteral("level"), 0.25));
    m_panel->refreshWidgets(); // the tick
    QCOMPARE(knob->getValue(), 0.25);
    QCOMPARE(knob->findChild<QVdial *>()->value(), 2500);
    QCOMPARE(knobSpy->count(), 0);
    QCOMPARE(sliderSpy->count(), 1);

    check->findChild<QCheckBox *>()->setChecked(true);
    menu->findChild<QComboBox *>()->setCurrentIndex(1);
    m_panel->refreshWidgets();
    // The lock is taken after the last refresh and held to the end, with nothing but reads under
    // it. The box gives its pressed value 2, the menu the value of its second item.
    QMutexLocker locker(&m_panel->valuesMutex);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("level")), 0.25);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("on")), 2.0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("menu")), 1.0);
}

// Values written by the engine (on its thread, through the panel) are shown at the next tick
// and never sent back.
void tst_ControlsPanel::engineValuesAreNotEchoed()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_controls.xml")));
    m_panel->refreshWidgets();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (VornWidget *widget : m_panel->getWidgets())
        spies.push_back(watchValues(widget));
    {
        QMutexLocker locker(&m_panel->valuesMutex);
        m_panel->newValues.clear();
    }
    // The values come from a real second thread, as in a performance. It gets a copy of the panel
    // pointer, and the join before the refresh makes sure that all four calls are done by that
    // tick.
    std::thread performance([panel = m_panel] {
        panel->setValue(QStringLiteral("amp"), 0.75);
        panel->setValue(QStringLiteral("cutoff"), 1010.0);
        panel->setValue(QStringLiteral("mute"), 0.0);
        panel->setValue(QStringLiteral("wave"), 2.0);
    });
    performance.join();
    m_panel->refreshWidgets();
    QCOMPARE(kindOn<VornSlider>(m_panel, QStringLiteral("amp"))->findChild<QSlider *>()->value(),
             150);
    auto *knob = kindOn<VornKnob>(m_panel, QStringLiteral("cutoff"));
    // The range is 20 to 2000, so 1010 is (1010 - 20) / 1980 = 0.5 of the way, position 5000 of
    // 10000.
    QCOMPARE(knob->findChild<QVdial *>()->value(), 5000);
    QVERIFY(!kindOn<VornCheckBox>(m_panel, QStringLiteral("mute"))
                 ->findChild<QCheckBox *>()
                 ->isChecked());
    QCOMPARE(kindOn<VornComboBox>(m_panel, QStringLiteral("wave"))
                 ->findChild<QComboBox *>()
                 ->currentIndex(),
             2);
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    // An empty map means that the values are not kept for the engine either, which would otherwise
    // be given its own values again.
    QMutexLocker locker(&m_panel->valuesMutex);
    QVERIFY(m_panel->newValues.isEmpty());
}

// Control changes written into the panel's MIDI ring reach the bound controls at the tick
// and leave on their channels.
void tst_ControlsPanel::midiRingMovesControls()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_controls.xml")));
    // The low half of the status byte counts channels from 0, so 0xB0 is channel 1 and 0xB1
    // channel 2, as the file's bindings name them.
    const unsigned char sliderMessage[] = {0xB0, 7, 127}; // channel 1, cc 7: "amp"
    const unsigned char knobMessage[] = {0xB1, 74, 0};    // channel 2, cc 74: "cutoff"
    const unsigned char menuMessage[] = {0xB0, 1, 127};   // channel 1, cc 1: "wave"
    const unsigned char noteMessage[] = {0x90, 7, 100};   // a note reaches nobody
    QVERIFY(m_panel->queueMidiMessage(sliderMessage, 3));
    QVERIFY(m_panel->queueMidiMessage(knobMessage, 3));
    QVERIFY(m_panel->queueMidiMessage(menuMessage, 3));
    // The note is on the slider's channel, has 7 as its key number and comes last. Taken for a
    // control change it would leave the slider at about 100/127 = 0.79 instead of 1.
    QVERIFY(m_panel->queueMidiMessage(noteMessage, 3));
    m_panel->refreshWidgets();
    // The checks come after two ticks: a value taken from the ring in the first still has the
    // second in which to be shown.
    m_panel->refreshWidgets();
    QCOMPARE(kindOn<VornSlider>(m_panel, QStringLiteral("amp"))->getValue(), 1.0);
    QCOMPARE(kindOn<VornSlider>(m_panel, QStringLiteral("amp"))->findChild<QSlider *>()->value(),
             200);
    // Controller value 0 gives the knob's minimum, 20, and 127 the last of the menu's three items.
    QCOMPARE(kindOn<VornKnob>(m_panel, QStringLiteral("cutoff"))->getValue(), 20.0);
    QCOMPARE(kindOn<VornComboBox>(m_panel, QStringLiteral("wave"))->getValue(), 2.0);
    QMutexLocker locker(&m_panel->valuesMutex);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("amp")), 1.0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("cutoff")), 20.0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("wave")), 2.0);
}

// A performance-thread stand-in writes and reads the controls' values while the GUI thread
// moves them, feeds them MIDI and refreshes them. Under ThreadSanitizer this shows races.
void tst_ControlsPanel::valuesRaceFree()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_controls.xml")));
    auto *slider = kindOn<VornSlider>(m_panel, QStringLiteral("amp"));
    auto *knob = kindOn<VornKnob>(m_panel, QStringLiteral("cutoff"));
    auto *check = kindOn<VornCheckBox>(m_panel, QStringLiteral("mute"));
    auto *menu = kindOn<VornComboBox>(m_panel, QStringLiteral("wave"));
    QVERIFY(slider && knob && check && menu);
    // ready holds the GUI loop back until the other thread runs, so that the two can overlap; stop
    // ends that thread; cycles tells afterwards that it did some work. No check may leave the
    // function between the start and join(), because destroying a std::thread that is not joined
    // ends the program.
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::thread performance([&, panel = m_panel] {
        // The first four are taken in turn for writing and for reading. The fifth addresses a
        // property of the slider, its maximum, and is used every 50 cycles with 1, 2 or 3.
        const QString channels[] = {QStringLiteral("amp"), QStringLiteral("cutoff"),
                                    QStringLiteral("mute"), QStringLiteral("wave"),
                                    QStringLiteral("amp/TNLT_maximum")};
        ready = true;
        double sink = 0.0;
        int i = 0;
        while (!stop.load()) {
            // The values run from -2.5 to 3.5, so some lie outside a control's range. As 4 and 7
            // have no common factor, each of the four channels gets all seven values within 28
            // cycles.
            const double value = (i % 7) - 2.5;
            panel->setValue(channels[i % 4], value);
            sink += panel->getValueForChannel(channels[(i + 1) % 4]);
            if (i % 50 == 0)
                panel->newValue(std::pair<QString, double>(channels[4], 1.0 + (i % 3)));
            // tryLock() keeps this thread from waiting for the GUI thread here; when the mutex is
            // held elsewhere, the map is simply emptied in a later cycle.
            if (panel->valuesMutex.tryLock()) {
                panel->newValues.clear();
                panel->valuesMutex.unlock();
            }
            ++i;
            cycles = i;
        }
        QVERIFY(sink == sink || sink != sink); // keeps the reads
    });
    while (!ready.load())
        std::this_thread::yield();
    auto *sliderControl = slider->findChild<QSlider *>();
    auto *dial = knob->findChild<QVdial *>();
    auto *box = check->findChild<QCheckBox *>();
    auto *combo = menu->findChild<QComboBox *>();
    // The controls step with different periods, so the combinations keep changing. The resulting
    // values are not checked, since they depend on which thread comes first.
    for (int round = 0; round < 2000; ++round) {
        sliderControl->setValue(round % 200);
        dial->setValue((round * 37) % 10000);
        box->setChecked(round % 2 == 0);
        combo->setCurrentIndex(round % 3);
        slider->setMidiValue(round % 128);
        knob->setMidiValue(round % 128);
        check->setMidiValue(round % 128);
        menu->setMidiValue(round % 128);
        m_panel->refreshWidgets();
    }
    stop = true;
    performance.join();
    QVERIFY(cycles.load() > 0);
}

// The panel with every kind of control, as a person would see it; saved beside the test.
void tst_ControlsPanel::screenshot()
{
#if defined(__SANITIZE_THREAD__)
    // Qt paints a vertical slider's groove with its own worker threads, inside Qt's libraries
    // that ThreadSanitizer cannot see into: it would report their hand-over as races.
    QSKIP("painted by Qt's worker threads, invisible to ThreadSanitizer");
#endif
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_controls.xml")));
    auto *swatch = new SelectColorButton(m_panel);
    swatch->setObjectName(QStringLiteral("swatch"));
    swatch->setGeometry(260, 10, 80, 30);
    swatch->setText(QStringLiteral("Colour"));
    swatch->setColor(QColor(0, 128, 255));
    swatch->show();
    auto *greySwatch = new SelectColorButton(m_panel);
    greySwatch->setGeometry(260, 50, 80, 30);
    greySwatch->setText(QStringLiteral("Disabled"));
    greySwatch->setColor(QColor(0, 128, 255));
    greySwatch->setEnabled(false);
    greySwatch->show();
    // Under 65536 pixels, so that Qt converts the image for saving on this thread alone (its
    // worker threads are invisible to ThreadSanitizer).
    m_panel->resize(350, 185);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    m_panel->refreshWidgets();
    const QPixmap pixmap = m_panel->grab();
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("controls-panel.png"));
    QVERIFY(pixmap.save(path));
    qInfo() << "screenshot:" << path;
    // The sizes agree at a device pixel ratio of 1, where a pixel of the image is also a unit of
    // the widget coordinates used below.
    QCOMPARE(pixmap.size(), m_panel->size());
    // The knob's arc is drawn in its colour (0, 128, 255) somewhere in its square.
    const QImage image = pixmap.toImage();
    // The square searched is the knob's, 80 by 80 at (10, 60). The buttons were given the same
    // blue but start at x = 260, outside it. One pixel of exactly this colour is enough, as
    // smoothed edges are blended.
    bool arc = false;
    for (int y = 60; y < 140 && !arc; ++y)
        for (int x = 10; x < 90 && !arc; ++x)
            arc = image.pixelColor(x, y) == QColor(0, 128, 255);
    QVERIFY(arc);
}

// A running Csound reads each control with chnget and echoes it with chnset: a move reaches
// the orchestra within two control cycles, and a value Csound writes into a slider's channel
// moves the slider without being sent back.
void tst_ControlsPanel::endToEndWithCsound()
{
    const auto display = [](const QString &channel) {
        return element(QStringLiteral("BSBDisplay"), channel);
    };
    const QString menuItems = QStringLiteral(
        "<bsbDropdownItemList><bsbDropdownItem><name>a</name><value>0</value><stringvalue/>"
        "</bsbDropdownItem><bsbDropdownItem><name>b</name><value>1</value><stringvalue/>"
        "</bsbDropdownItem><bsbDropdownItem><name>c</name><value>2</value><stringvalue/>"
        "</bsbDropdownItem></bsbDropdownItemList>");
    const QString range = QStringLiteral("<minimum>0</minimum><maximum>1</maximum>");
    m_panel->loadXmlWidgets(panelWith(
        element(QStringLiteral("BSBHSlider"), QStringLiteral("slider"), range, 0, 0, 200, 30)
        + element(QStringLiteral("BSBKnob"), QStringLiteral("knob"),
                  QStringLiteral("<minimum>0</minimum><maximum>10</maximum>"), 0, 40, 80, 80)
        + element(QStringLiteral("BSBCheckBox"), QStringLiteral("check"),
                  QStringLiteral("<pressedValue>3</pressedValue>"), 0, 130, 20, 20)
        + element(QStringLiteral("BSBDropdown"), QStringLiteral("menu"), menuItems, 0, 160, 80, 24)
        + element(QStringLiteral("BSBHSlider"), QStringLiteral("fromcs"), range, 0, 200, 200, 30)
        + display(QStringLiteral("echo_slider")) + display(QStringLiteral("echo_knob"))
        + display(QStringLiteral("echo_check")) + display(QStringLiteral("echo_menu"))
        + display(QStringLiteral("seen_slider")) + display(QStringLiteral("seen_knob"))
        + display(QStringLiteral("seen_check")) + display(QStringLiteral("seen_menu"))
        + display(QStringLiteral("cycle"))));
    // Five controls and nine displays: an echo_ and a seen_ channel for each of the four played
    // controls, and cycle.
    QCOMPARE(m_panel->widgetCount(), 14);
    auto *slider = kindOn<VornSlider>(m_panel, QStringLiteral("slider"));
    auto *knob = kindOn<VornKnob>(m_panel, QStringLiteral("knob"));
    auto *check = kindOn<VornCheckBox>(m_panel, QStringLiteral("check"));
    auto *menu = kindOn<VornComboBox>(m_panel, QStringLiteral("menu"));
    auto *fromCsound = kindOn<VornSlider>(m_panel, QStringLiteral("fromcs"));
    QVERIFY(slider && knob && check && menu && fromCsound);

    // The engine is declared after the lists and the console it is given, so it is destroyed while
    // both still exist. It also goes before cleanup() deletes the panel.
    ConfigLists lists;
    ConsoleWidget console;
    CsoundEngine engine(&lists);
    engine.registerConsole(&console);
    engine.setWidgetLayout(m_panel);
    engine.enableWidgets(true);
    CsoundOptions options = realTimeOptions(&lists, fixture(QStringLiteral("panel_controls.csd")));
    m_panel->flush();
    QCOMPARE(engine.play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.isRunning(), exchangeTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("cycle")) > 2,
                             exchangeTimeoutMs);

    // One user move: name is the control's channel and the ending of its echo_ and seen_ channels,
    // expected the value that Csound has to echo.
    struct Move
    {
        const char *name;
        std::function<void()> move;
        double expected;
    };
    // 150 of 200 in 0 to 1 is 0.75, and 2500 of 10000 in 0 to 10 is 2.5. The box gives its pressed
    // value 3, the menu the value of its third item, 2.
    const Move moves[] = {
        {"slider", [slider] { slider->findChild<QSlider *>()->setValue(150); }, 0.75},
        {"knob", [knob] { knob->findChild<QVdial *>()->setValue(2500); }, 2.5},
        {"check", [check] { check->findChild<QCheckBox *>()->setChecked(true); }, 3.0},
        {"menu", [menu] { menu->findChild<QComboBox *>()->setCurrentIndex(2); }, 2.0},
    };
    for (const Move &m : moves) {
        const QString name = QLatin1String(m.name);
        const QString echo = QStringLiteral("echo_") + name;
        const QString seen = QStringLiteral("seen_") + name;
        // The old value is kept to tell when seen_ has changed: the echo alone could arrive before
        // the new cycle number does.
        const double seenBefore = m_panel->getValueForChannel(seen);
        QElapsedTimer clock;
        clock.start();
        m.move();
        // The cycle the panel has seen last, read after the move: the move is taken at the
        // start of the next cycle at the latest, whose number is one or two above it.
        const double cycleAtMove = m_panel->getValueForChannel(QStringLiteral("cycle"));
        // The two channels may reach the panel at different times, hence one wait for both.
        // Comparing with == is exact here, because 0.75, 2.5, 3 and 2 have exact binary forms.
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->getValueForChannel(echo) == m.expected
                                     && m_panel->getValueForChannel(seen) != seenBefore,
                                 exchangeTimeoutMs);
        // seen_ is read as a cycle number on the same count as cycle: 100 at the move and 102 in
        // seen_ gives 2, which passes, and 103 would fail. The time in milliseconds is only
        // printed, not checked.
        const double cycles = m_panel->getValueForChannel(seen) - cycleAtMove;
        qInfo() << name << "reached Csound in" << cycles << "control cycles," << clock.elapsed()
                << "ms to the echo";
        QVERIFY2(cycles <= 2, qPrintable(QString::number(cycles)));
    }

    // Csound writes 0.25 into the channel of the second slider: it moves and sends nothing.
    auto fromSpy = watchValues(fromCsound);
    // A score event: instrument 2, starting at once, for 0.05 seconds, with 0.25 as its fourth
    // parameter.
    engine.queueEvent(QStringLiteral("i 2 0 0.05 0.25"));
    QTRY_COMPARE_WITH_TIMEOUT(fromCsound->getValue(), 0.25, exchangeTimeoutMs);
    // The value can be known before a tick shows it, so the slider's position, 0.25 of 200, is
    // waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(fromCsound->findChild<QSlider *>()->value(), 50, exchangeTimeoutMs);
    // Refresh ticks after the move would have sent it by now.
    auto *tick = new ProbeWidget(QStringLiteral("tick"), 0.0, QString(), m_panel);
    m_panel->registerWidget(tick);
    QVERIFY(waitForPanelTick(tick));
    QVERIFY(waitForPanelTick(tick));
    QCOMPARE(fromSpy->count(), 0);
    {
        // The lock ends with this block, so that the engine is not stopped with it held.
        QMutexLocker locker(&m_panel->valuesMutex);
        QVERIFY(!m_panel->newValues.contains(QStringLiteral("fromcs")));
    }
    engine.stop();
}

QTEST_MAIN(tst_ControlsPanel)
#include "tst_controlspanel.moc"
