/*
 * Tests the scope widget without an audio engine: a fake source hands it a run whose ring buffer,
 * channel count and running state the tests set by hand. Each test builds a scope on a fresh
 * parent panel, then checks what follows from its properties: the caption, the display chosen, the
 * saved text and the drawn polygons. Other tests read scopes through a real panel layout or work
 * the properties dialog from a callback that runs while it is open. A change to the run reaches
 * the picture at the next updateData(), and a value set from another thread reaches the caption at
 * the next refreshWidget().
 */
#include "widgets/vornscope.h"

#include "widgets/lissajoudata.h"
#include "widgets/poincaredata.h"
#include "widgets/scopedata.h"
#include "widgets/scopeitem.h"
#include "widgets/scopeparams.h"
#include "widgets/scopewidget.h"

#include "panel/widgetlayout.h"

#include "controlstesting.h"
#include "scopetesting.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <limits>
#include <memory>
#include <thread>

using namespace controlstesting;

namespace {

// Reads the entries in list order, so a comparison also fixes the order the user sees.
QStringList itemTexts(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Sends the press straight to the target and returns after it has been handled, so state can be
// checked on the next line. The button is passed twice: as the one that caused the event and as
// the one now held.
void press(QWidget *target, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)),
                      button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The set of held buttons is empty here, since after a release nothing is down any more.
void release(QWidget *target, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonRelease, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)),
                      button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class tst_VornScope : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and around each row of a data
    // table, so changes that a test makes to the run do not reach the next row.
    void init();
    void cleanup();

    void construction();
    void captions_data();
    void captions();
    void captionFromAnotherThreadWaitsForTheRefresh();
    void legacyLine_data();
    void legacyLine();
    void defaultXml();
    void panelReadsTriggerAndChannel_data();
    void panelReadsTriggerAndChannel();
    void newScopeCommand();
    void unknownTypeKeepsTheOscilloscope();
    void freezeWhilePressed();
    void resizeReachesHiddenTraces();
    void dialogChannelList_data();
    void dialogChannelList();
    void dialogKeepsWhatItCannotShow();
    void dialogAppliesChoices();

private:
    // Builds a scope on the panel with the given properties, then gives it a source that points at
    // m_run. The source holds a pointer, so a test can still change the run or fill its ring after
    // the scope exists.
    VornScope *make(const QVariantMap &properties)
    {
        VornScope *scope = makeWidget<VornScope>(m_panel.get(), properties);
        scope->setScopeSource(std::make_unique<FakeSource>(&m_run));
        return scope;
    }
    // Parent of the scopes under test. Members are destroyed in reverse order, so m_run would go
    // first; cleanup() therefore drops the panel, and the scopes with their pointers to m_run,
    // while the run still exists.
    std::unique_ptr<QWidget> m_panel;
    FakeRun m_run;
};

// Sets a running stereo run with room for 2 × 2048 samples. A test that writes 2048 frames of two
// channels thus replaces the whole ring.
void tst_VornScope::init()
{
    m_panel = std::make_unique<QWidget>();
    m_panel->resize(600, 400);
    m_run.numChnls = 2;
    m_run.running = true;
    m_run.ring.allocate(2 * 2048);
}

void tst_VornScope::cleanup()
{
    m_panel.reset();
}

// Uses a bare scope with no properties applied and no source, so the values seen are those the
// constructor sets. The scope lives on the stack and is destroyed before cleanup() deletes its
// parent.
void tst_VornScope::construction()
{
    VornScope scope(m_panel.get());
    QCOMPARE(scope.getWidgetType(), QStringLiteral("BSBScope"));
    QVERIFY(!scope.acceptsMidi());
    QCOMPARE(scope.caption()->text(), QStringLiteral("Scope"));
    QCOMPARE(scope.property("TNLT_type").toString(), QStringLiteral("scope"));
    QCOMPARE(scope.property("TNLT_mode").toString(), QStringLiteral("lin"));
    // No value is set yet, which is why the caption is plain "Scope". Once properties have been
    // applied without a value, the caption reads "Scope ch:None", as the "absent" row of
    // captions() shows.
    QVERIFY(!scope.property("TNLT_value").isValid());
    // The cast gives both sides of the comparison the same pointer type.
    QCOMPARE(scope.currentDataDisplay(), static_cast<DataDisplay *>(scope.oscilloscope()));
    QVERIFY(scope.oscilloscope()->item()->isVisible());
    QVERIFY(!scope.poincare()->item()->isVisible());
    QCOMPARE(scope.scopeParams()->triggerMode, NoTrigger);
    QCOMPARE(scope.view()->scene()->backgroundBrush().color(), QColor("#161616"));
    QCOMPARE(scope.getCabbageLine(), QString());
    QCOMPARE(scope.getQml(), QString());
    QCOMPARE(scope.getCsladspaLine(), QString());
}

// The column is a QVariant and not a double so that a row can also stand for a missing value or
// for text.
void tst_VornScope::captions_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("caption");
    // clang-format off
    QTest::addRow("all")            << QVariant(-255.0)   << "Scope ch:all";
    // The sign alone selects all channels; -255 is not special to the caption.
    QTest::addRow("any negative")   << QVariant(-1.0)     << "Scope ch:all";
    QTest::addRow("none")           << QVariant(0.0)      << "Scope ch:None";
    QTest::addRow("channel 2")      << QVariant(2.0)      << "Scope ch:2";
    // The fraction is cut off, not rounded: 2.9 gives channel 2, not 3.
    QTest::addRow("truncated 2.9")  << QVariant(2.9)      << "Scope ch:2";
    // An invalid variant makes captions() leave the property out altogether.
    QTest::addRow("absent")         << QVariant()         << "Scope ch:None";
    QTest::addRow("NaN read as text") << QVariant("nan")  << "Scope ch:None";
    // 1e300 does not fit an int, so the caption must stop at the largest int, 2147483647, as a
    // plain conversion of such a double is undefined.
    QTest::addRow("huge")           << QVariant(1e300)    << "Scope ch:2147483647";
    // clang-format on
}

void tst_VornScope::captions()
{
    QFETCH(QVariant, value);
    QFETCH(QString, caption);
    QVariantMap properties;
    if (value.isValid())
        properties.insert("value", value);
    VornScope *scope = make(properties);
    QCOMPARE(scope->caption()->text(), caption);
    // An update with a channel the run does not have draws nothing and does not fail.
    scope->updateData();
}

// A value set off the GUI thread may only be stored and flagged, because widgets may be touched on
// the GUI thread alone. The flag is what refreshWidget() later turns into a new caption and then
// clears.
void tst_VornScope::captionFromAnotherThreadWaitsForTheRefresh()
{
    VornScope *scope = make({{"value", -255}});
    std::thread csound([scope] { scope->setValue(2); });
    // Joining first makes the checks below certain: the value has been set by then, so an
    // unchanged caption means that it is waiting, not that the thread is late.
    csound.join();
    QCOMPARE(scope->caption()->text(), QStringLiteral("Scope ch:all"));
    QVERIFY(scope->isValueChanged());
    scope->refreshWidget(); // the panel's refresh, on the GUI thread
    QCOMPARE(scope->caption()->text(), QStringLiteral("Scope ch:2"));
    QVERIFY(!scope->isValueChanged());
    scope->setValue(0); // from another widget of the channel, on the GUI thread
    scope->refreshWidget();
    QCOMPARE(scope->caption()->text(), QStringLiteral("Scope ch:None"));
}

// The line holds position, size, type, horizontal zoom with six decimals, value as a whole number,
// and last the name.
void tst_VornScope::legacyLine_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("line");
    // clang-format off
    QTest::addRow("all channels, named")
        << QVariantMap{{"x", 10}, {"y", 20}, {"width", 350}, {"height", 150}, {"type", "scope"},
                       {"zoomx", 2.0}, {"value", -255}, {"objectName", "scope1"}}
        << "ioGraph {10, 20} {350, 150} scope 2.000000 -255 scope1";
    // With no name the line still ends in the blank that would come before it.
    QTest::addRow("unnamed keeps its blank")
        << QVariantMap{{"x", 0}, {"y", 5}, {"width", 40}, {"height", 30}, {"type", "poincare"},
                       {"zoomx", 1.5}, {"value", 2}}
        << "ioGraph {0, 5} {40, 30} poincare 1.500000 2 ";
    // The type is written as it was read although no display belongs to it, and a name with a
    // space goes out without quotes.
    QTest::addRow("fft saved as read")
        << QVariantMap{{"x", 1}, {"y", 2}, {"width", 30}, {"height", 40}, {"type", "fft"},
                       {"zoomx", 1.0}, {"value", 1}, {"objectName", "a b"}}
        << "ioGraph {1, 2} {30, 40} fft 1.000000 1 a b";
    // clang-format on
}

void tst_VornScope::legacyLine()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, line);
    QCOMPARE(make(properties)->getWidgetLine(), line);
}

// Fixes the whole text: element order, indentation, eight decimals for numbers, and the defaults
// written for properties that were not given, such as a value of 0 and a zoom of 1.
void tst_VornScope::defaultXml()
{
    VornScope *scope = make({{"x", 3}, {"y", 4}, {"width", 350}, {"height", 150}, {"uuid", "{s}"}});
    QCOMPARE(scope->getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBScope\" version=\"2\">\n"
                            "    <objectName></objectName>\n"
                            "    <x>3</x>\n"
                            "    <y>4</y>\n"
                            "    <width>350</width>\n"
                            "    <height>150</height>\n"
                            "    <uuid>{s}</uuid>\n"
                            "    <visible>true</visible>\n"
                            "    <midichan>0</midichan>\n"
                            "    <midicc>-3</midicc>\n"
                            "    <description></description>\n"
                            "    <value>0.00000000</value>\n"
                            "    <type>scope</type>\n"
                            "    <zoomx>1.00000000</zoomx>\n"
                            "    <zoomy>1.00000000</zoomy>\n"
                            "    <dispx>1.00000000</dispx>\n"
                            "    <dispy>1.00000000</dispy>\n"
                            "    <mode>0.00000000</mode>\n"
                            "    <triggermode>NoTrigger</triggermode>\n"
                            "</bsbObject>"));
    // The new value is in the saved text at once, with no refresh in between.
    scope->setValue(-255);
    QVERIFY(scope->getWidgetXmlText().contains(QStringLiteral("<value>-255.00000000</value>")));
}

// The trigger column is an int, so the enum needs no registration with Qt's type system; the test
// converts the other side too.
void tst_VornScope::panelReadsTriggerAndChannel_data()
{
    QTest::addColumn<QString>("elements");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<QString>("caption");
    // clang-format off
    QTest::addRow("no triggermode element")
        << "<value>2</value>" << int(NoTrigger) << "Scope ch:2";
    QTest::addRow("TriggerUp")
        << "<value>-255</value><triggermode>TriggerUp</triggermode>" << int(TriggerUp)
        << "Scope ch:all";
    // An unreadable trigger word falls back to NoTrigger and leaves the rest of the object to be
    // read as usual.
    QTest::addRow("an unknown trigger")
        << "<value>0</value><triggermode>Down</triggermode>" << int(NoTrigger) << "Scope ch:None";
    QTest::addRow("NaN value")
        << "<value>nan</value>" << int(NoTrigger) << "Scope ch:None";
    // clang-format on
}

// Each row adds its elements to the same lissajou object, so besides trigger and caption every row
// checks that the type was taken over.
void tst_VornScope::panelReadsTriggerAndChannel()
{
    QFETCH(QString, elements);
    QFETCH(int, trigger);
    QFETCH(QString, caption);
    WidgetLayout panel;
    QList<VornScope *> registered;
    // The connection must stand before the load, because the panel announces the scope while it
    // reads the text.
    connect(&panel, &WidgetLayout::registerScope, this,
            [&registered](VornScope *scope) { registered << scope; });
    panel.loadXmlWidgets(QStringLiteral("<bsbPanel><bsbObject type=\"BSBScope\" version=\"2\">"
                                        "<x>0</x><y>0</y><width>100</width><height>50</height>"
                                        "<type>lissajou</type>")
                         + elements + QStringLiteral("</bsbObject></bsbPanel>"));
    QCOMPARE(registered.size(), 1);
    VornScope *scope = registered.first();
    QCOMPARE(int(scope->scopeParams()->triggerMode), trigger);
    QCOMPARE(scope->caption()->text(), caption);
    QCOMPARE(scope->currentDataDisplay(), static_cast<DataDisplay *>(scope->lissajous()));
    scope->updateData(); // not registered with an engine: nothing to draw
}

// A scope made by the command differs from one with default properties: it starts at a horizontal
// zoom of 2, not 1, and on all channels, not none.
void tst_VornScope::newScopeCommand()
{
    WidgetLayout panel;
    const QString uuid = panel.createNewScope(12, 34, QStringLiteral("sc"));
    QVERIFY(!uuid.isEmpty());
    const QList<VornWidget *> widgets = panel.getWidgets();
    QCOMPARE(widgets.size(), 1);
    auto *scope = qobject_cast<VornScope *>(widgets.first());
    QVERIFY(scope);
    QCOMPARE(scope->geometry(), QRect(12, 34, 350, 150));
    QCOMPARE(scope->property("TNLT_zoomx").toDouble(), 2.0);
    QCOMPARE(scope->caption()->text(), QStringLiteral("Scope ch:all"));
}

// A type without a display leaves the current display in place. A scope already on the Poincaré
// map therefore stays there, and a new one keeps the oscilloscope it was built with.
void tst_VornScope::unknownTypeKeepsTheOscilloscope()
{
    VornScope *scope = make({{"type", "poincare"}});
    scope->setProperty("TNLT_type", "fft");
    scope->applyInternalProperties();
    QCOMPARE(scope->currentDataDisplay(), static_cast<DataDisplay *>(scope->poincare()));
    VornScope *fft = make({{"type", "fft"}});
    QCOMPARE(fft->currentDataDisplay(), static_cast<DataDisplay *>(fft->oscilloscope()));
    QVERIFY(fft->oscilloscope()->item()->isVisible());
    // The display fell back, but the type property did not, so saving loses nothing.
    QVERIFY(fft->getWidgetXmlText().contains(QStringLiteral("<type>fft</type>")));
}

// Draws one level, freezes the picture, changes the ring to another level, and expects the new
// level only after the button is up.
void tst_VornScope::freezeWhilePressed()
{
    VornScope *scope = make({{"width", 40}, {"height", 20}, {"value", 1}});
    m_panel->show();
    const double half[] = {0.5, 0.5};
    for (int i = 0; i < 2048; ++i)
        m_run.ring.writeScaled(half, 2, 1.0);
    scope->updateData();
    // This is a copy, so later drawing cannot change it and it can serve as the reference.
    const QPolygonF picture = scope->oscilloscope()->item()->polygon();
    // A level of 0.5 on a half height of 20 / 2 = 10 gives 5 pixels, negative because y grows
    // downwards in the scene. Index 1 is used since the signal starts at the polygon's second
    // point.
    QCOMPARE(picture.value(1), QPointF(0, -5));
    const double quarter[] = {0.25, 0.25};
    // Overwrites all 2048 frames, so no sample of the old level is left for the later picture to
    // use.
    const auto changeRing = [this, &quarter] {
        for (int i = 0; i < 2048; ++i)
            m_run.ring.writeScaled(quarter, 2, 1.0);
    };

    // A graphics view gets its mouse events through its viewport, so they are sent there and not
    // to the view.
    QWidget *surface = scope->view()->viewport();
    press(surface, Qt::RightButton);
    QVERIFY(!scope->view()->freeze);
    release(surface, Qt::RightButton);

    press(surface, Qt::LeftButton);
    QVERIFY(scope->view()->freeze);
    changeRing();
    scope->updateData();
    // updateData() was called with new samples in the ring, yet the polygon must be the same while
    // the button is held.
    QCOMPARE(scope->oscilloscope()->item()->polygon(), picture);
    release(surface, Qt::RightButton); // any release
    QVERIFY(!scope->view()->freeze);
    scope->updateData();
    // 0.25 × 10 is 2.5, which is drawn at the whole pixel 2.
    QCOMPARE(scope->oscilloscope()->item()->polygon().value(1), QPointF(0, -2));
}

// Resizes while the Lissajous figure is shown, then switches to each other display to see that it
// too uses the new size.
void tst_VornScope::resizeReachesHiddenTraces()
{
    VornScope *scope = make({{"width", 100}, {"height", 60}, {"type", "lissajou"}, {"value", 1}});
    m_panel->show();
    scope->setWidgetGeometry(0, 0, 70, 50);
    QCOMPARE(scope->scopeParams()->width, 70);
    QCOMPARE(scope->scopeParams()->height, 50);
    // The Poincaré item is hidden at this point, yet it has the new 70 × 50 area already, centred
    // on the origin.
    QCOMPARE(scope->poincare()->item()->boundingRect(), QRectF(-35, -25, 70, 50));
    // Brings the size properties to the geometry just set, so both agree when the type is changed.
    scope->setProperty("TNLT_width", 70);
    scope->setProperty("TNLT_height", 50);
    scope->setType(QStringLiteral("scope"));
    scope->updateData();
    // One point for each of the 70 pixels of width plus two more makes 72.
    QCOMPARE(scope->oscilloscope()->item()->polygon().size(), 72);
    scope->setType(QStringLiteral("poincare"));
    scope->updateData();
    // This display draws eight points per pixel of width: 8 × 70 = 560.
    QCOMPARE(scope->poincare()->item()->polygon().size(), 8 * 70);
}

void tst_VornScope::dialogChannelList_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QStringList>("items");
    // With "all" in front and "none" at the end this makes 18 entries. The row without a run also
    // has a channel count of 2, which must then be ignored.
    QStringList sixteen{"all"};
    for (int i = 1; i <= 16; ++i)
        sixteen << QString::number(i);
    sixteen << "none";
    // clang-format off
    QTest::addRow("no run: sixteen")    << false << 2 << sixteen;
    QTest::addRow("stereo run")         << true  << 2 << QStringList{"all", "1", "2", "none"};
    QTest::addRow("a run of none")      << true  << 0 << QStringList{"all", "none"};
    // clang-format on
}

// The callback has to be set before openProperties(), and it must close the dialog itself.
void tst_VornScope::dialogChannelList()
{
    QFETCH(bool, running);
    QFETCH(int, channels);
    QFETCH(QStringList, items);
    m_run.running = running;
    m_run.numChnls = channels;
    VornScope *scope = make({{"value", -255}});
    whenDialogOpen(scope, [&items](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Scope"));
        auto *channel = dialog->findChild<QComboBox *>("channelBox");
        QCOMPARE(itemTexts(channel), items);
        QCOMPARE(channel->currentData().toInt(), -255);
        // "none" is the last entry whatever the number of channels, and it carries the value 0.
        QCOMPARE(channel->itemData(channel->count() - 1).toInt(), 0);
        auto *type = dialog->findChild<QComboBox *>("typeComboBox");
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(itemTexts(type), (QStringList{"Oscilloscope", "Lissajou curve", "Poincare map"}));
        auto *trigger = dialog->findChild<QComboBox *>("triggerComboBox");
        QCOMPARE(itemTexts(trigger), (QStringList{"No Trigger", "Trigger Up"}));
        auto *zoom = dialog->findChild<QDoubleSpinBox *>("zoomxBox");
        QCOMPARE(zoom->minimum(), 1.0);
        QCOMPARE(zoom->maximum(), 20.0);
        dialog->reject();
    });
    scope->openProperties();
}

// A channel the run does not have, a type the dialog does not offer and a trigger it does
// not know stay as they are through an Ok that only changes the zoom.
void tst_VornScope::dialogKeepsWhatItCannotShow()
{
    VornScope *scope = make({{"value", 5}, {"type", "fft"}, {"triggermode", "Sideways"}});
    whenDialogOpen(scope, [](QDialog *dialog) {
        // An index of -1 means that nothing is selected. The dialog shows no choice rather than a
        // wrong one, which lets Ok tell "not chosen" from a real choice.
        QCOMPARE(dialog->findChild<QComboBox *>("channelBox")->currentIndex(), -1);
        QCOMPARE(dialog->findChild<QComboBox *>("typeComboBox")->currentIndex(), -1);
        QCOMPARE(dialog->findChild<QComboBox *>("triggerComboBox")->currentIndex(), -1);
        dialog->findChild<QDoubleSpinBox *>("zoomxBox")->setValue(3);
        acceptDialog(dialog);
    });
    scope->openProperties();
    QCOMPARE(scope->getValue(), 5.0);
    QCOMPARE(scope->caption()->text(), QStringLiteral("Scope ch:5"));
    QCOMPARE(scope->property("TNLT_type").toString(), QStringLiteral("fft"));
    QCOMPARE(scope->property("TNLT_triggermode").toString(), QStringLiteral("Sideways"));
    QCOMPARE(scope->property("TNLT_zoomx").toDouble(), 3.0);
    // The unknown word stays in the property, while the drawing side works with NoTrigger.
    QCOMPARE(scope->scopeParams()->triggerMode, NoTrigger);
}

// Counterpart of the test above: here each box has a selection, so Ok must write it to the
// property and also bring display, caption and trigger mode up to date.
void tst_VornScope::dialogAppliesChoices()
{
    VornScope *scope = make({{"value", -255}, {"zoomy", 2.0}});
    whenDialogOpen(scope, [](QDialog *dialog) {
        QCOMPARE(dialog->findChild<QDoubleSpinBox *>("zoomyBox")->value(), 2.0);
        auto *type = dialog->findChild<QComboBox *>("typeComboBox");
        // Entries are looked up by the stored value, not by label or position, so the test does
        // not depend on wording or order.
        type->setCurrentIndex(type->findData("lissajou"));
        auto *channel = dialog->findChild<QComboBox *>("channelBox");
        channel->setCurrentIndex(channel->findData(2));
        auto *trigger = dialog->findChild<QComboBox *>("triggerComboBox");
        trigger->setCurrentIndex(trigger->findData("TriggerUp"));
        acceptDialog(dialog);
    });
    scope->openProperties();
    QCOMPARE(scope->property("TNLT_type").toString(), QStringLiteral("lissajou"));
    QCOMPARE(scope->currentDataDisplay(), static_cast<DataDisplay *>(scope->lissajous()));
    QCOMPARE(scope->property("TNLT_value").toInt(), 2);
    QCOMPARE(scope->caption()->text(), QStringLiteral("Scope ch:2"));
    QCOMPARE(scope->property("TNLT_triggermode").toString(), QStringLiteral("TriggerUp"));
    QCOMPARE(scope->scopeParams()->triggerMode, TriggerUp);
}

// Creates the application object the widgets need and runs the private slots. The moc include
// below is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_VornScope)
#include "tst_vornscope.moc"
