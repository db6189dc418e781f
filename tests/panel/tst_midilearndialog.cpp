/*
 * Checks the dialog that binds a MIDI controller to a panel widget. A channel and controller pair
 * arrives through setMidiController, the target through setCurrentWidget, and the set and close
 * buttons write the pair into the target's properties. Panel and dialog are built anew for each
 * test, while one prompt handler serves them all and collects the messages in a shared list.
 * Learning from another thread needs the event loop to run before the pair can be seen.
 */
#include "panel/midilearndialog.h"

#include "base/userprompt.h"
#include "panel/widgetlayout.h"
#include "widgets/vornwidget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

class tst_MidiLearnDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void currentWidgetShowsItsBinding_data();
    void currentWidgetShowsItsBinding();
    void setBeforeAnyMessageWarns();
    void learnedFromAnotherThreadAndSet();
    void withoutAWidgetSetDoesNothing();
    void lookAfterLearning();

private:
    QString channelText() const;
    QString ccText() const;
    void click(const char *button);

    std::unique_ptr<WidgetLayout> m_panel;
    std::unique_ptr<MidiLearnDialog> m_dialog;
    // Filled by the handler whenever a prompt is asked for, so a test can count the messages and
    // read their text.
    QList<PromptRequest> m_prompts;
};

void tst_MidiLearnDialog::initTestCase()
{
    // Sends the standard paths to test locations, so a run does not touch the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    // Answers Ok right away and keeps the request, since a real message box would wait for a user
    // and stop the run.
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        return QVariant(int(QMessageBox::Ok));
    });
}

void tst_MidiLearnDialog::init()
{
    m_prompts.clear();
    m_panel = std::make_unique<WidgetLayout>();
    m_dialog = std::make_unique<MidiLearnDialog>();
}

void tst_MidiLearnDialog::cleanup()
{
    // The dialog goes first because its current widget belongs to the panel.
    m_dialog.reset();
    m_panel.reset();
}

QString tst_MidiLearnDialog::channelText() const
{
    return m_dialog->findChild<QLabel *>(QStringLiteral("channelLabel"))->text();
}

QString tst_MidiLearnDialog::ccText() const
{
    return m_dialog->findChild<QLabel *>(QStringLiteral("ccLabel"))->text();
}

void tst_MidiLearnDialog::click(const char *button)
{
    auto *push = m_dialog->findChild<QPushButton *>(QLatin1String(button));
    // A missing button fails here and is not dereferenced. The check returns only from this
    // helper, so the calling test runs on.
    QVERIFY(push);
    push->click();
}

void tst_MidiLearnDialog::form()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Tonelith")); // the program's name
    QCOMPARE(m_dialog->size(), QSize(366, 121));
    // The lower-case text comes from the form itself. Once setCurrentWidget has run, an unbound
    // widget shows "(None)" instead.
    QCOMPARE(channelText(), QStringLiteral("(none)"));
    QCOMPARE(ccText(), QStringLiteral("(none)"));
    QVERIFY(m_dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->isDefault());
    QCOMPARE(m_dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->text(),
             QStringLiteral("Set and close"));
}

void tst_MidiLearnDialog::currentWidgetShowsItsBinding_data()
{
    QTest::addColumn<QString>("kind"); // empty: no widget
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("cc");
    QTest::addColumn<QString>("shownChannel");
    QTest::addColumn<QString>("shownCc");
    // clang-format off
    QTest::addRow("none")          << QString() << 0 << 0 << "(None)"    << "(None)";
    // A label takes no MIDI, so it shows that even though both properties are set.
    QTest::addRow("label")         << "label"   << 3 << 7 << "(No MIDI)" << "(No MIDI)";
    QTest::addRow("bound knob")    << "knob"    << 3 << 7 << "3"         << "7";
    // Channel 0 means unbound, so controller 7 is not shown either.
    QTest::addRow("unbound knob")  << "knob"    << 0 << 7 << "(None)"    << "(None)";
    // clang-format on
}

void tst_MidiLearnDialog::currentWidgetShowsItsBinding()
{
    QFETCH(QString, kind);
    QFETCH(int, channel);
    QFETCH(int, cc);
    QFETCH(QString, shownChannel);
    QFETCH(QString, shownCc);
    VornWidget *widget = nullptr;
    if (!kind.isEmpty()) {
        m_panel->createNewWidget(kind, 0, 0, QStringLiteral("w"));
        widget = m_panel->getWidgets().value(0);
        widget->setProperty("TNLT_midichan", channel);
        widget->setProperty("TNLT_midicc", cc);
    }
    m_dialog->setMidiController(9, 9); // the learned pair does not change with the widget
    m_dialog->setCurrentWidget(widget);
    QCOMPARE(channelText(), shownChannel);
    QCOMPARE(ccText(), shownCc);
    // On the GUI thread the pair is stored before setMidiController returns, so it can be read
    // without waiting.
    QCOMPARE(m_dialog->learnedChannel(), 9);
}

void tst_MidiLearnDialog::setBeforeAnyMessageWarns()
{
    m_panel->createNewKnob(0, 0, QStringLiteral("k"));
    VornWidget *knob = m_panel->getWidgets().value(0);
    m_dialog->setCurrentWidget(knob);
    m_dialog->show();
    click("setButton");
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::Warning);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts[0].text, QStringLiteral("MIDI controller is not selected!"));
    QCOMPARE(knob->property("TNLT_midichan").toInt(), 0);
    QVERIFY(m_dialog->isVisible()); // Set leaves it open
    click("closeButton");
    // The close button tries to set as well, which gives the second warning, and then closes the
    // dialog even though nothing was bound.
    QCOMPARE(m_prompts.size(), 2);
    QVERIFY(!m_dialog->isVisible());
}

void tst_MidiLearnDialog::learnedFromAnotherThreadAndSet()
{
    m_panel->createNewKnob(0, 0, QStringLiteral("k"));
    VornWidget *knob = m_panel->getWidgets().value(0);
    // The properties dialog is open before the binding changes, to show that its spin boxes
    // follow.
    knob->createPropertiesDialog();
    auto *properties = knob->findChild<QDialog *>(QStringLiteral("propertiesDialog"));
    QVERIFY(properties);
    properties->show();
    m_dialog->setCurrentWidget(knob);
    m_dialog->show();

    std::thread midi([this] { m_dialog->setMidiController(10, 74); });
    // After the join the call has returned, but its effect still waits in the GUI thread's event
    // queue. QTRY_COMPARE runs the event loop until the label changes.
    midi.join();
    QCOMPARE(m_dialog->learnedChannel(), -1); // stored on the GUI thread only
    QTRY_COMPARE(channelText(), QStringLiteral("10"));
    QCOMPARE(ccText(), QStringLiteral("74"));

    click("setButton");
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(knob->property("TNLT_midichan").toInt(), 10);
    QCOMPARE(knob->property("TNLT_midicc").toInt(), 74);
    QCOMPARE(properties->findChild<QSpinBox *>(QStringLiteral("midiccSpinBox"))->value(), 74);
    QCOMPARE(properties->findChild<QSpinBox *>(QStringLiteral("midichanSpinBox"))->value(), 10);
    // The panel routes that controller to the knob now.
    const QList<RegisteredController> bindings = m_panel->getRegisteredControllers();
    QCOMPARE(bindings.size(), 1);
    QCOMPARE(bindings[0].channel, 10);
    QCOMPARE(bindings[0].cc, 74);
    // A control change: 0xB0 plus the channel counted from zero, so 0xB9 is channel 10. Controller
    // 74 follows, then 127, the highest value, which puts the knob at its maximum of 1.0.
    const unsigned char cc[3] = {0xB9, 74, 127};
    QVERIFY(m_panel->queueMidiMessage(cc, 3));
    // The message is only queued until the refresh, which hands the value to the knob.
    m_panel->refreshWidgets();
    QCOMPARE(knob->getValue(), 1.0);

    // Cancel after more MIDI leaves the binding; the pair survives hide and show.
    m_dialog->setMidiController(2, 20);
    click("cancelButton");
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(knob->property("TNLT_midichan").toInt(), 10);
    m_dialog->show();
    QCOMPARE(m_dialog->learnedChannel(), 2);
    QCOMPARE(m_dialog->learnedController(), 20);
}

void tst_MidiLearnDialog::withoutAWidgetSetDoesNothing()
{
    // A pair is learned first, so the missing widget is the only reason left for Set to do
    // nothing.
    m_dialog->setMidiController(1, 1);
    m_dialog->setCurrentWidget(nullptr);
    click("setButton");
    QVERIFY(m_prompts.isEmpty());
    // A widget deleted by its panel is no current widget any more.
    m_panel->createNewKnob(0, 0, QStringLiteral("k"));
    VornWidget *knob = m_panel->getWidgets().value(0);
    m_dialog->setCurrentWidget(knob);
    m_panel->deleteWidget(knob);
    // Runs deletions put off with deleteLater, which would otherwise wait for an event loop that
    // this test never enters.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click("setButton");
    QVERIFY(!m_dialog->currentWidget());
}

void tst_MidiLearnDialog::lookAfterLearning()
{
    m_panel->createNewKnob(0, 0, QStringLiteral("k"));
    m_dialog->setCurrentWidget(m_panel->getWidgets().value(0));
    m_dialog->setMidiController(10, 74);
    m_dialog->show();
    const QPixmap shot = m_dialog->grab();
    QCOMPARE(shot.size(), m_dialog->size());
    // Without this variable the picture is only checked for its size and no file is written.
    const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR"); // for review
    if (!grabs.isEmpty())
        QVERIFY(shot.save(grabs + QStringLiteral("/midilearndialog.png")));
}

QTEST_MAIN(tst_MidiLearnDialog)
#include "tst_midilearndialog.moc"
