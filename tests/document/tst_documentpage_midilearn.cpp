#include "document/documentpage.h"

#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/csoundoptions.h"
#include "engine/midihandler.h"
#include "panel/midilearndialog.h"
#include "panel/widgetlayout.h"
#include "tests/engine/enginetesting.h"
#include "widgets/vornwidget.h"

#include <QDial>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

namespace {

// An orchestra that echoes the panel's "k1" back on "echo" every control cycle, with a knob
// on "k1" and a display on "echo".
const char *const LearnCsd = R"(<CsoundSynthesizer>
<CsOptions>
-d
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 64
nchnls = 2
0dbfs = 1
chn_k "k1", 1
instr 1
  kv chnget "k1"
  outvalue "echo", kv
endin
</CsInstruments>
<CsScore>
i 1 0 30
</CsScore>
</CsoundSynthesizer>
<bsbPanel>
 <bsbObject type="BSBKnob" version="2">
  <objectName>k1</objectName><x>10</x><y>10</y><width>80</width><height>80</height>
  <uuid>{knob}</uuid><minimum>0</minimum><maximum>1</maximum><value>0</value>
 </bsbObject>
 <bsbObject type="BSBDisplay" version="2">
  <objectName>echo</objectName><x>100</x><y>10</y><width>80</width><height>25</height>
  <uuid>{echo}</uuid>
 </bsbObject>
</bsbPanel>
)";

} // namespace

// A MIDI controller learned by example, end to end: the MIDI handler's input thread, the
// dialog, the panel's binding and a running Csound.
class tst_DocumentPageMidiLearn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void learnedControllerDrivesTheChannel();
};

void tst_DocumentPageMidiLearn::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    UserPrompt::setHandler([](const PromptRequest &) { return QVariant(int(QMessageBox::Ok)); });
}

void tst_DocumentPageMidiLearn::learnedControllerDrivesTheChannel()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("learn.csd"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LearnCsd);
    }
    ConfigLists lists;
    QWidget window;
    MidiLearnDialog dialog;
    auto backend = std::make_unique<FakeMidiBackend>();
    FakeMidiBackend *midi = backend.get();
    midi->ports[MidiBackend::Input] = {"Keys 20:0"};
    MidiHandler handler(std::move(backend));
    handler.setMidiLearner(&dialog);
    handler.openMidiInPort(0);
    auto *page = new DocumentPage(&window, nullptr, &lists, &dialog);
    handler.addListener(page);
    page->setFileName(path);
    QString text = QString::fromUtf8(LearnCsd);
    page->loadTextString(text);
    WidgetLayout *panel = page->getWidgetLayout();
    VornWidget *knob = nullptr;
    for (VornWidget *widget : panel->getWidgets()) {
        if (widget->getChannelName() == QLatin1String("k1"))
            knob = widget;
    }
    QVERIFY(knob);
    emit panel->widgetSelectedSignal(knob); // as a selection in edit mode does
    QCOMPARE(dialog.currentWidget(), knob);

    page->setWidgetEnabled(true); // as the main window does from the settings
    CsoundOptions options = realTimeOptions(&lists, path);
    QCOMPARE(page->play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(page->isRunning(), exchangeTimeoutMs);

    const auto label = [&dialog](const char *name) {
        return dialog.findChild<QLabel *>(QLatin1String(name))->text();
    };
    std::thread([midi] { midi->inject({0xB9, 74, 64}); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(label("channelLabel"), QStringLiteral("10"), exchangeTimeoutMs);
    QCOMPARE(label("ccLabel"), QStringLiteral("74"));
    std::thread([midi] { midi->inject({0x99, 60, 100}); }).join(); // a note: not learned
    QCoreApplication::sendPostedEvents(); // every call posted to the dialog so far is made
    QCOMPARE(label("channelLabel"), QStringLiteral("10"));
    QCOMPARE(label("ccLabel"), QStringLiteral("74"));

    dialog.findChild<QPushButton *>(QStringLiteral("setButton"))->click();
    QCOMPARE(knob->property("TNLT_midichan").toInt(), 10);
    std::thread([midi] { midi->inject({0xB9, 74, 127}); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(knob->getValue(), 1.0, exchangeTimeoutMs);
    // Csound's "k1" has it: the orchestra echoes it back.
    QTRY_COMPARE_WITH_TIMEOUT(panel->getValueForChannel(QStringLiteral("echo")), 1.0,
                              exchangeTimeoutMs);

    // A later move of the knob by the user also reaches Csound (no snap back).
    auto *dial = knob->findChild<QDial *>();
    QVERIFY(dial);
    dial->setValue(dial->minimum() + (dial->maximum() - dial->minimum()) / 4);
    const double moved = knob->getValue();
    QVERIFY(moved < 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(panel->getValueForChannel(QStringLiteral("echo")), moved,
                              exchangeTimeoutMs);
    // Refresh ticks after the echo would have brought a snap back by now.
    auto *tick = new ProbeWidget(QStringLiteral("tick"), 0.0, QString(), panel);
    panel->registerWidget(tick);
    QVERIFY(waitForPanelTick(tick));
    QVERIFY(waitForPanelTick(tick));
    QCOMPARE(knob->getValue(), moved);

    page->stop();
    handler.removeListener(page);
    delete page;
}

QTEST_MAIN(tst_DocumentPageMidiLearn)
#include "tst_documentpage_midilearn.moc"
