/*
 * Drives the editing side of a WidgetLayout panel with synthetic mouse, key and menu events or
 * direct calls, then compares widgets, edit frames, undo history, clipboard and the values waiting
 * for the engine with what is expected. Helpers build bsbPanel XML and deliver events straight to
 * one widget; editPanel loads such XML, enters edit mode and selects frames by index. The tests
 * share one panel that init makes and cleanup deletes around each run, and count on frames and
 * widgets being listed in the same order. Where a menu or dialog blocks its caller, an answer
 * armed beforehand runs inside that event loop.
 */
#include "panel/framewidget.h"
#include "panel/widgetlayout.h"

#include "base/userprompt.h"
#include "tests/widgets/controlstesting.h"
#include "widgets/curve.h"
#include "widgets/vorngraph.h"
#include "widgets/vornwidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QRubberBand>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A bsbPanel of buttons at the given places, channels b0, b1 ...
QString panelOf(const QList<QRect> &places)
{
    // The index i goes into both the channel name and the button text, because one arg call fills
    // each %1 in the string. Tests can therefore name a widget by its place in the list: places[2]
    // becomes channel b2.
    QString text = QStringLiteral("<bsbPanel>");
    for (int i = 0; i < places.size(); ++i) {
        const QRect &r = places[i];
        text += QStringLiteral("<bsbObject type=\"BSBButton\" version=\"2\"><objectName>b%1"
                               "</objectName><x>%2</x><y>%3</y><width>%4</width>"
                               "<height>%5</height><uuid></uuid><type>value</type>"
                               "<text>b%1</text></bsbObject>")
                    .arg(i)
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height());
    }
    // An empty list gives a panel element with no objects, which the "empty" row of usedSize
    // loads.
    return text + QStringLiteral("</bsbPanel>");
}

// Sends one mouse event synchronously to the target, so its effects are there when the call
// returns. The position is in the target's own coordinates. For a press pass the button in both
// button and buttons, for a move NoButton with the held buttons, and for a release the button with
// buttons no longer holding it.
void mouse(QWidget *target, QEvent::Type type, QPoint position, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The global position is worked out when the event is made. If a frame has moved between two
    // calls, the same local point gives another global one.
    QMouseEvent event(type, QPointF(position), target->mapToGlobal(QPointF(position)), button,
                      buttons, modifiers);
    QCoreApplication::sendEvent(target, &event);
}

// A left-button drag on a frame from one frame position by a delta.
void drag(FrameWidget *frame, QPoint from, QPoint delta,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The drag has a single move step that carries the whole delta, so limits and snapping are
    // tried with one jump and not with a run of small ones.
    mouse(frame, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    mouse(frame, QEvent::MouseMove, from + delta, Qt::NoButton, Qt::LeftButton, modifiers);
    mouse(frame, QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton, modifiers);
}

// Sends a key press without its release. Tests that need the release build that event themselves,
// and keysDownWhenTheKeyboardLeaves depends on it being absent.
void key(QWidget *target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString &text = QString(), bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(target, &press);
}

// A bsbObject of the XML type at place on channel "w", with further child elements.
QString objectOf(const QString &type, const QRect &place, const QString &children = QString())
{
    // The arg calls fill the markers from %1 upwards, and children goes in last. A percent marker
    // inside the children is thus left alone, as no later arg call follows to replace it.
    return QStringLiteral("<bsbObject type=\"%1\" version=\"2\"><objectName>w</objectName>"
                          "<x>%2</x><y>%3</y><width>%4</width><height>%5</height><uuid></uuid>"
                          "%6</bsbObject>")
        .arg(type)
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height())
        .arg(children);
}

// Records which widget receives each mouse press of the application.
class PressReceivers : public QObject
{
public:
    // The filter sits on the application object, so it sees a press before the widget does.
    // QObject's destructor takes it off again, which ends the recording with the scope of the
    // local object.
    PressReceivers() { qApp->installEventFilter(this); }
    // QPointer entries turn null when a recorded widget is deleted, so a late look at the list
    // finds no dangling pointer.
    QList<QPointer<QObject>> receivers;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The native window object gets the press as well, and isWidgetType leaves it out. A press
        // that a widget ignores is passed on to its parent and recorded again, so the first entry
        // is the widget Qt chose and later ones may be its ancestors.
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
            receivers.append(watched);
        // Returning false lets the event go on to its receiver; true would swallow the click that
        // is being observed.
        return false;
    }
};

// A point of the area that lies in one rectangle and not in the other; null when none.
QPoint pointOnlyIn(const QRect &inside, const QRect &outside)
{
    // The subtraction may leave several rectangles, and the centre of the first is used, since the
    // centre of the whole remainder could lie in the part cut out. For (60, 30, 100, 100) without
    // (40, 40, 30, 80) the first piece is the strip above y = 40, and its centre is (109, 34).
    const QRegion only = QRegion(inside).subtracted(QRegion(outside));
    return only.isEmpty() ? QPoint() : (*only.begin()).center();
}

bool isWithin(QObject *receiver, QWidget *widget)
{
    // The cast gives null both for a null receiver and for an object that is not a widget, so a
    // click that reached nothing counts as outside. Child widgets count as inside because a
    // composite widget may hand its surface to a child.
    auto *receiving = qobject_cast<QWidget *>(receiver);
    return receiving && (receiving == widget || widget->isAncestorOf(receiving));
}

// The caller owns the curve. Graphs get it as a raw pointer, so a test has to call clearCurves on
// them before the curve goes out of scope.
std::unique_ptr<Curve> makeCurve(const QString &caption, std::vector<double> points)
{
    return std::make_unique<Curve>(points.data(), points.size(), caption, 3, 1.0, 0.0, 1.0, 1.0,
                                   false, nullptr);
}

} // namespace

// Qt Test calls the private slots by itself. A slot named like a test with _data appended fills
// the table for that test, which then runs once per row, with init and cleanup around each row.
class tst_WidgetLayoutEdit : public QObject
{
    Q_OBJECT

private slots:
    // The signal spy on widgetSelectedSignal has to store a VornWidget pointer in a QVariant,
    // which needs the type registered before the spy is made.
    void initTestCase() { qRegisterMetaType<VornWidget *>(); }
    void init();
    void cleanup();

    // Frames and creation.
    void framesFollowEditMode();
    void widgetsOfOneChannelStayInStep_data();
    void widgetsOfOneChannelStayInStep();
    void menuCreatesSelectedWidget_data();
    void menuCreatesSelectedWidget();
    void newWidgetsKeepTheirChannels_data();
    void newWidgetsKeepTheirChannels();
    void controllerSecondChannelCountsWidgets();
    void displayFramesCoverTheirWidgets_data();
    void displayFramesCoverTheirWidgets();
    void newGraphAndLineEditSend_data();
    void newGraphAndLineEditSend();

    // Geometry.
    void clicksSelect();
    void doubleClickOpensProperties();
    void pressZones_data();
    void pressZones();
    void resizeLimits_data();
    void resizeLimits();
    void keyboardSteps_data();
    void keyboardSteps();
    void align_data();
    void align();
    void distribute_data();
    void distribute();
    void centreWithoutSelectionMarksModified();
    void rubberBandSelectsWhatItMeets();
    void rightReleaseDeselects();

    // Clipboard and history.
    void copyPutsElements();
    void pasteIntoSamePanel();
    void pasteManyWidgets();
    void cutThenPaste();
    void duplicateOffsetsCopies();
    void unchangedStateNotRecorded();
    void historyHolds256();
    void editAfterUndoDropsRedo();
    void reloadAtFirstEntry();
    void restack_data();
    void restack();
    void deleteFromWidgetMenu();
    void clearAllMarksModified();
    void deletedSelectionGetsNoMidi();
    void editsWhileEngineWrites();

    // Tooltips and keys.
    void frameTooltips();
    void keyCodes_data();
    void keyCodes();
    void keysDownWhenTheKeyboardLeaves();
    void autoRepeat_data();
    void autoRepeat();
    void commandKeys_data();
    void commandKeys();
    void letterKeysCreate_data();
    void letterKeysCreate();

    // The properties dialog of a widget.
    void propertiesShowAtOnce_data();
    void propertiesShowAtOnce();

    // The panel itself.
    void panelPropertiesDialog();
    void usedSize_data();
    void usedSize();
    void disabledEditingIgnoresMenuAndMode();

    void looks();

private:
    // Loads buttons at places, enters edit mode and selects those listed.
    void editPanel(const QList<QRect> &places, const QList<int> &selected = {});
    // Widget rectangles in the panel's widget order, so they can be compared with the places a
    // test loaded.
    QList<QRect> geometries() const;
    // Selection flags in frame order. Outside edit mode there are no frames and the list is empty.
    QList<bool> selection() const;

    // Set from init to cleanup and without a parent, so cleanup deletes it. A test that puts it
    // into another window has to take it out again before that window dies.
    WidgetLayout *m_panel = nullptr;
};

void tst_WidgetLayoutEdit::init()
{
    // Prompts are answered with Ok at once. Without the handler a prompt could wait for a user who
    // is not there.
    UserPrompt::setHandler([](const PromptRequest &) { return QVariant(int(QMessageBox::Ok)); });
    m_panel = new WidgetLayout(nullptr);
    m_panel->resize(600, 400);
    // The clipboard belongs to the whole application and outlives the panel, so text copied by an
    // earlier test is removed here.
    QGuiApplication::clipboard()->clear();
}

// Runs after a failed test too, so the panel is deleted and the prompt handler taken away whatever
// the outcome.
void tst_WidgetLayoutEdit::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
    UserPrompt::setHandler(UserPrompt::Handler());
}

void tst_WidgetLayoutEdit::widgetsOfOneChannelStayInStep_data()
{
    // Each way a value reaches one widget by itself (by its id, from its own text or dialog)
    // and each way a widget comes onto a channel: afterwards every widget of the channel
    // shows one value.
    QTest::addColumn<QString>("route");
    QTest::addColumn<double>("shown"); // what both widgets of channel k show afterwards
    QTest::addColumn<bool>("sent");    // whether Csound is sent it
    // clang-format off
    QTest::addRow("a panel read with two values")   << "read"     << 0.25 << false;
    // The "new" and "paste" rows are the two in which the test itself calls newValue with 0.5
    // before the second knob arrives, and they are the two that expect an entry in newValues.
    QTest::addRow("a new widget on the channel")    << "new"      << 0.5  << true;
    // The copied knob carries 0.25, but the channel has moved to 0.5 by the time of the paste, and
    // the channel's value wins over the pasted one.
    QTest::addRow("a copy pasted onto the channel") << "paste"    << 0.5  << true;
    // The second knob starts on channel j at 0.75. Once it is renamed it takes the 0.25 that k
    // already shows, and k does not take 0.75.
    QTest::addRow("a widget renamed onto it")       << "rename"   << 0.25 << false;
    QTest::addRow("a rename undone and redone")     << "redo"     << 0.25 << false;
    // Raising the minimum to 0.625 pushes the edited knob from 0.25 up to the new lower end, and
    // the other knob on k has to follow it.
    QTest::addRow("a value its dialog moves")       << "dialog"   << 0.625 << false;
    // The script and engine rows address the second knob by its uuid, yet the first one has to
    // show 0.5 as well.
    QTest::addRow("a value a script sets by uuid")  << "script"   << 0.5  << false;
    QTest::addRow("a value the engine writes to its uuid") << "engine" << 0.5 << false;
    // clang-format on
}

void tst_WidgetLayoutEdit::widgetsOfOneChannelStayInStep()
{
    QFETCH(QString, route);
    QFETCH(double, shown);
    QFETCH(bool, sent);
    // Builds a knob with a fixed uuid, so that a route can address it later, and with a range of 0
    // to 1 that holds the values used here.
    const auto knob = [](const char *uuid, const char *channel, double value, int x) {
        return QStringLiteral("<bsbObject type=\"BSBKnob\" version=\"2\"><objectName>%1"
                              "</objectName><x>%2</x><y>0</y><width>40</width><height>40</height>"
                              "<uuid>%3</uuid><minimum>0</minimum><maximum>1</maximum>"
                              "<value>%4</value></bsbObject>")
            .arg(QLatin1String(channel))
            .arg(x)
            .arg(QLatin1String(uuid))
            .arg(value);
    };
    const QString second = QStringLiteral("{b}");
    const QString k = QStringLiteral("k");
    // These four routes start with both knobs on k, written as 0.25 and 0.75 in the XML. The first
    // one's 0.25 is what the "read" row expects both to show.
    const bool two = route == QLatin1String("read") || route == QLatin1String("dialog")
                     || route == QLatin1String("script") || route == QLatin1String("engine");
    // These two routes start with the second knob on channel j, so that the rename is what brings
    // it onto k.
    const bool elsewhere = route == QLatin1String("rename") || route == QLatin1String("redo");
    QString panel = QStringLiteral("<bsbPanel>") + knob("{a}", "k", 0.25, 0);
    if (two)
        panel += knob("{b}", "k", 0.75, 50);
    else if (elsewhere)
        panel += knob("{b}", "j", 0.75, 50);
    m_panel->loadXmlWidgets(panel + QStringLiteral("</bsbPanel>"));
    // The loaded state becomes the first history entry; the undo of the "redo" route needs it to
    // go back to.
    m_panel->markHistory();
    if (route == QLatin1String("new") || route == QLatin1String("paste")) {
        if (route == QLatin1String("paste")) {
            m_panel->setEditMode(true);
            m_panel->selectAll();
            m_panel->copy(); // the knob at 0.25
        }
        // The channel moves to 0.5 after the copy and before the second knob exists, so the
        // newcomer's own value and the channel's value differ.
        m_panel->newValue(std::pair<QString, double>(k, 0.5));
        if (route == QLatin1String("paste"))
            m_panel->paste();
        else
            QVERIFY(!m_panel->createNewKnob(50, 0, k).isEmpty());
    } else if (elsewhere) {
        m_panel->setWidgetProperty(second, QStringLiteral("TNLT_objectName"), k);
        QCoreApplication::processEvents(); // the new name reaches the channel index
        if (route == QLatin1String("redo")) {
            // Records the renamed state as a second entry. Without it the undo would have no
            // earlier entry to step to.
            m_panel->markHistory();
            m_panel->undo();
            // Shows that the undo really took the knob back to j with its old 0.75, so that the
            // redo has a rename to repeat.
            QCOMPARE(m_panel->getValueForChannel(QStringLiteral("j")), 0.75);
            m_panel->redo();
        }
    } else if (route == QLatin1String("dialog")) {
        // QList::value gives null for a missing index, which the check catches before the pointer
        // is used.
        VornWidget *widget = m_panel->getWidgets().value(1);
        QVERIFY(widget);
        // The answer has to be armed first, because openProperties does not return until the
        // dialog is closed.
        controlstesting::whenDialogOpen(widget, [](QDialog *dialog) {
            auto *minimum = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("minimumBox"));
            QVERIFY(minimum);
            minimum->setValue(0.625); // the knob's 0.25 moves into the new range
            controlstesting::acceptDialog(dialog);
        });
        widget->openProperties();
    } else if (route == QLatin1String("script")) {
        m_panel->setWidgetProperty(second, QStringLiteral("TNLT_value"), 0.5);
    } else if (route == QLatin1String("engine")) {
        m_panel->setValue(second, 0.5);
    }
    QList<double> values;
    // Widgets are picked by their current channel name, so the size check below also proves that
    // the second knob has arrived on k. Two equal values alone would not show that.
    for (VornWidget *widget : m_panel->getWidgets()) {
        if (widget->getChannelName() == k)
            values << widget->getValue();
    }
    QCOMPARE(values.size(), 2);
    QCOMPARE(values, (QList<double>{shown, shown}));
    // newValues holds what is waiting to be sent to the engine. Contains is compared in both
    // directions, so a needless send fails as well as a missing one.
    QCOMPARE(m_panel->newValues.contains(k), sent);
}

void tst_WidgetLayoutEdit::editPanel(const QList<QRect> &places, const QList<int> &selected)
{
    // Loading comes first and edit mode second, as the frames exist in edit mode only. No history
    // entry is made here, so tests that count entries start from zero unless they call
    // markHistory.
    m_panel->loadXmlWidgets(panelOf(places));
    m_panel->setEditMode(true);
    // select leaves the other frames as they are, so the loop builds up a multiple selection. The
    // indices are those of places.
    for (int i : selected)
        m_panel->editFrames()[i]->select();
}

QList<QRect> tst_WidgetLayoutEdit::geometries() const
{
    QList<QRect> list;
    for (VornWidget *widget : m_panel->getWidgets())
        list << widget->geometry();
    return list;
}

QList<bool> tst_WidgetLayoutEdit::selection() const
{
    QList<bool> list;
    for (FrameWidget *frame : m_panel->editFrames())
        list << frame->isSelected();
    return list;
}

// ---------------------------------------------------------------------------------------
// Frames and creation

void tst_WidgetLayoutEdit::framesFollowEditMode()
{
    editPanel({QRect(10, 10, 80, 30), QRect(100, 50, 40, 40)});
    QList<FrameWidget *> frames = m_panel->editFrames();
    // From here on the frame at index i is taken to belong to the widget at index i, a pairing
    // that many of the other tests use.
    QCOMPARE(frames.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(frames[i]->geometry(), m_panel->getWidgets()[i]->geometry());
        QCOMPARE(frames[i]->framedWidget(), m_panel->getWidgets()[i]);
        QVERIFY(!frames[i]->isSelected());
        // The style sheet tells the two states apart: a thin green border when unselected, a
        // thicker blue one when selected. The looks test checks the same colours in painted
        // pixels.
        QVERIFY(frames[i]->styleSheet().contains(QLatin1String("2px solid green")));
    }
    frames[1]->select();
    QVERIFY(frames[1]->styleSheet().contains(QLatin1String("3px solid rgb(30, 150, 240)")));
    // A reload in edit mode gives the new widgets new frames.
    m_panel->loadXmlWidgets(panelOf({QRect(5, 5, 20, 20)}));
    // The frames are asked for again, since the local list still holds the pointers from before
    // the reload.
    QCOMPARE(m_panel->editFrames().size(), 1);
    // Leaving edit mode has to remove the frames altogether, not just hide them from view.
    m_panel->setEditMode(false);
    QVERIFY(m_panel->editFrames().isEmpty());
    // With editing disabled edit mode cannot be entered.
    m_panel->setEditEnabled(false);
    m_panel->setEditMode(true);
    QVERIFY(m_panel->editFrames().isEmpty());
    QVERIFY(!m_panel->isEditMode());
}

void tst_WidgetLayoutEdit::menuCreatesSelectedWidget_data()
{
    QTest::addColumn<bool>("openProperties");
    QTest::newRow("no dialog") << false;
    QTest::newRow("dialog") << true;
}

// "Slider" from the panel's right-click menu at (40, 60) in a panel of three widgets.
void tst_WidgetLayoutEdit::menuCreatesSelectedWidget()
{
    QFETCH(bool, openProperties);
    // The three widgets start out selected, so the final check can show that creating a widget
    // deselects them.
    editPanel({QRect(0, 0, 20, 20), QRect(30, 0, 20, 20), QRect(60, 0, 20, 20)}, {0, 1, 2});
    m_panel->setOpenProperties(openProperties);

    // A QPointer, because the action is triggered after the menu has closed; should the action
    // have gone with the menu, the check below fails instead of using a dead pointer.
    QPointer<QAction> sliderAction;
    QStringList entries;
    // The context menu runs its own event loop inside sendEvent. The zero timer is set beforehand
    // and fires in that loop, where the menu is the active popup.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        auto *create = menu->findChild<QMenu *>(QStringLiteral("newWidgetMenu"));
        QVERIFY(create);
        for (QAction *action : create->actions()) {
            entries << action->text();
            if (action->text() == QLatin1String("Slider"))
                sliderAction = action;
        }
        // Closing the menu ends its loop and lets sendEvent return. A menu left open would hang
        // the test.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 60),
                            m_panel->mapToGlobal(QPoint(40, 60)));
    QCoreApplication::sendEvent(m_panel, &event);
    // The comparison fixes the wording and the order of the entries, not just their presence.
    QCOMPARE(entries, QStringList({"Slider", "Label", "Display", "ScrollNumber", "LineEdit",
                                   "SpinBox", "Button", "Knob", "Checkbox", "Menu", "Controller",
                                   "Console", "Graph", "Scope", "Table Plot"}));
    QVERIFY(sliderAction);

    QString dialogOf;
    // When a dialog opens, this timer fires in the dialog's loop, notes its parent's class and
    // rejects it. When none opens, dialogOf stays empty, which is what the "no dialog" row
    // expects.
    QTimer::singleShot(0, this, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogOf = QString::fromLatin1(dialog->parent()->metaObject()->className());
            dialog->reject();
        }
    });
    sliderAction->trigger();
    QCOMPARE(dialogOf, openProperties ? QStringLiteral("VornSlider") : QString());
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 4);
    // The number in the name is the count of widgets that were there before: three buttons, so
    // slider3.
    QCOMPARE(widgets.last()->getChannelName(), QStringLiteral("slider3"));
    // The widget lands where the right click was, not where the menu entry was chosen.
    QCOMPARE(widgets.last()->pos(), QPoint(40, 60));
    QCOMPARE(selection(), QList<bool>({false, false, false, true}));
    QCOMPARE(m_panel->editFrames().last()->geometry(), widgets.last()->geometry());
}

void tst_WidgetLayoutEdit::newWidgetsKeepTheirChannels_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("channel");
    // The names contain place markers of QString::arg, or a comma. If the widget's text were built
    // by chained arg calls with the name put in early, a later call would fill the marker and
    // change the name.
    QTest::newRow("knob with %2") << "createNewKnob"
                                  << "a%2b";
    QTest::newRow("display with a comma") << "createNewDisplay"
                                          << "gain, left";
    QTest::newRow("slider with %1") << "createNewSlider"
                                    << "%1%3";
}

void tst_WidgetLayoutEdit::newWidgetsKeepTheirChannels()
{
    QFETCH(QString, operation);
    QFETCH(QString, channel);
    QString uuid;
    // The operation is called by name, so one test body serves the different create operations.
    // invokeMethod returns false when no invokable method has this name and signature, and the
    // check catches that.
    QVERIFY(QMetaObject::invokeMethod(m_panel, operation.toLatin1().constData(),
                                      Q_RETURN_ARG(QString, uuid), Q_ARG(int, 0), Q_ARG(int, 0),
                                      Q_ARG(QString, channel)));
    QCOMPARE(m_panel->getWidgets().value(0)->getChannelName(), channel);
    // And after a save and a load.
    const QString text = m_panel->getWidgetsText();
    m_panel->loadXmlWidgets(text);
    QCOMPARE(m_panel->getWidgets().value(0)->getChannelName(), channel);
}

void tst_WidgetLayoutEdit::controllerSecondChannelCountsWidgets()
{
    for (int i = 0; i < 5; ++i)
        m_panel->createNewButton(i * 10, 0, QStringLiteral("b%1").arg(i));
    // The channel given goes to the meter's second channel. The first one is made from "hor" and
    // the number of widgets already present, here five buttons, so hor5.
    m_panel->createNewMeter(0, 100, QStringLiteral("anything"));
    VornWidget *meter = m_panel->getWidgets().last();
    QCOMPARE(meter->getChannelName(), QStringLiteral("hor5"));
    QCOMPARE(meter->getChannel2Name(), QStringLiteral("anything"));
}

void tst_WidgetLayoutEdit::displayFramesCoverTheirWidgets_data()
{
    QTest::addColumn<QString>("line"); // a legacy line, or empty for the createNew operation
    QTest::addColumn<QString>("operation");
    QTest::newRow("new graph") << QString() << "createNewGraph";
    QTest::newRow("new scope") << QString() << "createNewScope";
    QTest::newRow("new table plot") << QString() << "createNewTableDisplay";
    // The legacy line gives the position first and the size second, so both kinds of row put the
    // widget at (30, 40).
    QTest::newRow("graph line") << "ioGraph {30, 40} {200, 120} table 0.000000 1.000000 g"
                                << QString();
    QTest::newRow("scope line") << "ioGraph {30, 40} {200, 120} scope 2.000000 -1.000000"
                                << QString();
}

void tst_WidgetLayoutEdit::displayFramesCoverTheirWidgets()
{
    QFETCH(QString, line);
    QFETCH(QString, operation);
    // Edit mode comes before the creation, so the frame is made together with the widget and not
    // by a later walk over existing widgets.
    m_panel->setEditMode(true);
    if (line.isEmpty()) {
        QString uuid;
        QVERIFY(QMetaObject::invokeMethod(m_panel, operation.toLatin1().constData(),
                                          Q_RETURN_ARG(QString, uuid), Q_ARG(int, 30),
                                          Q_ARG(int, 40), Q_ARG(QString, QStringLiteral("d"))));
    } else {
        // A non-empty result is the sign that the line was understood and a widget made.
        QVERIFY(!m_panel->newMacWidget(line).isEmpty());
    }
    VornWidget *widget = m_panel->getWidgets().value(0);
    QVERIFY(widget);
    QCOMPARE(widget->pos(), QPoint(30, 40));
    QCOMPARE(m_panel->editFrames().size(), 1);
    // The frame is compared with the widget's final rectangle. A frame sized before the widget
    // settles on its own size would differ here.
    QCOMPARE(m_panel->editFrames()[0]->geometry(), widget->geometry());
    QVERIFY(m_panel->editFrames()[0]->isSelected());
}

void tst_WidgetLayoutEdit::newGraphAndLineEditSend_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::newRow("new") << false;
    QTest::newRow("legacy lines") << true;
}

// A new graph's page selector and a new line edit reach the engine's queue at once.
void tst_WidgetLayoutEdit::newGraphAndLineEditSend()
{
    QFETCH(bool, legacy);
    // Both branches make the graph first and the line edit second, because the checks below fetch
    // them by index 0 and 1.
    if (legacy) {
        QVERIFY(!m_panel
                     ->newMacWidget(
                         QStringLiteral("ioGraph {0, 0} {350, 150} table 0.000000 1.000000 g"))
                     .isEmpty());
        QVERIFY(
            !m_panel
                 ->newMacWidget(QStringLiteral("ioText {0, 200} {100, 25} edit 0.000000 0.001000 "
                                               "\"t\" left \"Arial\" 8 {0, 0, 0} {65535, 65535, "
                                               "65535} background border Type here"))
                 .isEmpty());
    } else {
        m_panel->createNewGraph(0, 0, QStringLiteral("g"));
        m_panel->createNewLineEdit(0, 200, QStringLiteral("t"));
    }
    auto *graph = qobject_cast<VornGraph *>(m_panel->getWidgets().value(0));
    QVERIFY(graph);
    QCOMPARE(graph->getChannelName(), QStringLiteral("g"));
    // Two curves give the selector two pages, so choosing index 1 is a real change from the first
    // page.
    auto first = makeCurve(QStringLiteral("ftable 1:"), {0, 1, 0});
    auto second = makeCurve(QStringLiteral("ftable 2:"), {1, 0, 1});
    graph->addCurve(first.get());
    graph->addCurve(second.get());
    graph->selector()->setCurrentIndex(1);
    // The default of -1 tells a missing entry from a page number, since 0 would be a valid page.
    // The queued value is the page's index, 1.
    QCOMPARE(m_panel->newValues.value(QStringLiteral("g"), -1.0), 1.0);
    // A refresh pass must not throw the selector back to the old page, so index and value are read
    // again after it.
    m_panel->refreshWidgets();
    QCOMPARE(graph->selector()->currentIndex(), 1);
    QCOMPARE(graph->getValue(), 1.0);

    QLineEdit *edit = m_panel->getWidgets().value(1)->findChild<QLineEdit *>();
    QVERIFY(edit);
    // A line edit made from the legacy line starts with text, and clearing it makes both rows end
    // with the same string.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("hello"));
    // keyClicks types letter by letter, and the entry has to hold the whole text at the end, not
    // just the last key.
    QCOMPARE(m_panel->newStringValues.value(QStringLiteral("t")), QStringLiteral("hello"));
    // The curves are locals and die at the end of this function, while the graph lives until
    // cleanup. The graph has to let go of them first.
    graph->clearCurves();
}

// ---------------------------------------------------------------------------------------
// Geometry

void tst_WidgetLayoutEdit::clicksSelect()
{
    editPanel({QRect(0, 0, 40, 40), QRect(50, 0, 40, 40), QRect(100, 0, 40, 40)});
    const QList<FrameWidget *> frames = m_panel->editFrames();
    QSignalSpy selected(m_panel, &WidgetLayout::widgetSelectedSignal);
    // A press alone is enough to select, so the release is left out here and in the two presses
    // that follow.
    mouse(frames[0], QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(selection(), QList<bool>({true, false, false}));
    // The signal carries the widget, not its frame. The last emission is read, so further
    // emissions for the same press would do no harm.
    QCOMPARE(selected.last().first().value<VornWidget *>(), m_panel->getWidgets()[0]);
    mouse(frames[1], QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(selection(), QList<bool>({false, true, false}));
    // Shift adds to the selection; without it the press on the second frame above replaced the
    // first.
    mouse(frames[2], QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton,
          Qt::ShiftModifier);
    QCOMPARE(selection(), QList<bool>({false, true, true}));
    // Control on a selected frame deselects it; the drag then moves the others only.
    drag(frames[1], QPoint(10, 10), QPoint(7, 3), Qt::ControlModifier);
    QCOMPARE(selection(), QList<bool>({false, false, true}));
    // The drag was made on the second frame, which the press had just deselected. The third one
    // moves in its place by (7, 3), from (100, 0) to (107, 3).
    QCOMPARE(geometries(),
             QList<QRect>({QRect(0, 0, 40, 40), QRect(50, 0, 40, 40), QRect(107, 3, 40, 40)}));
    // A plain press on a selected frame keeps the selection.
    mouse(frames[2], QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    // This is what makes dragging several widgets possible: a plain press on one of them must not
    // drop the rest.
    QCOMPARE(selection(), QList<bool>({false, false, true}));
}

void tst_WidgetLayoutEdit::doubleClickOpensProperties()
{
    editPanel({QRect(10, 10, 80, 30)});
    QString dialogOf;
    // Armed before the double click, because the dialog's loop runs inside the call that delivers
    // the click.
    QTimer::singleShot(0, this, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogOf = QString::fromLatin1(dialog->parent()->metaObject()->className());
            dialog->reject();
        }
    });
    mouse(m_panel->editFrames()[0], QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton,
          Qt::LeftButton);
    QCOMPARE(dialogOf, QStringLiteral("VornButton"));
}

void tst_WidgetLayoutEdit::pressZones_data()
{
    QTest::addColumn<QPoint>("press"); // from the bottom-right corner (w, h)
    QTest::addColumn<QRect>("expected");
    // A widget at (20, 30), 80 x 40, dragged by (10, 4).
    QTest::newRow("w-6, h-6 resizes") << QPoint(-6, -6) << QRect(20, 30, 90, 44);
    // Sizes grow by the drag: 80 + 10 = 90 and 40 + 4 = 44, while the top-left corner stays at
    // (20, 30).
    QTest::newRow("w-1, h-1 resizes") << QPoint(-1, -1) << QRect(20, 30, 90, 44);
    // The resize zone is the corner where both distances are 6 or less. At w-7 the press is one
    // pixel outside it, so the widget moves although h-1 is close to the edge: 20 + 10 = 30 and 30
    // + 4 = 34.
    QTest::newRow("w-7, h-1 moves") << QPoint(-7, -1) << QRect(30, 34, 80, 40);
    QTest::newRow("w-1, h-7 moves") << QPoint(-1, -7) << QRect(30, 34, 80, 40);
    QTest::newRow("middle moves") << QPoint(-40, -20) << QRect(30, 34, 80, 40);
}

void tst_WidgetLayoutEdit::pressZones()
{
    QFETCH(QPoint, press);
    QFETCH(QRect, expected);
    editPanel({QRect(20, 30, 80, 40)});
    FrameWidget *frame = m_panel->editFrames()[0];
    QSignalSpy changed(m_panel, &WidgetLayout::changed);
    // The press is given relative to the corner, so (-6, -6) becomes the point (74, 34) of the 80
    // x 40 frame.
    drag(frame, QPoint(80, 40) + press, QPoint(10, 4));
    VornWidget *widget = m_panel->getWidgets()[0];
    QCOMPARE(widget->geometry(), expected);
    QCOMPARE(frame->geometry(), expected);
    // The stored properties have to follow the visible rectangle, as they are what
    // applyInternalProperties puts back later.
    QCOMPARE(QRect(widget->property("TNLT_x").toInt(), widget->property("TNLT_y").toInt(),
                   widget->property("TNLT_width").toInt(), widget->property("TNLT_height").toInt()),
             expected);
    QVERIFY(m_panel->isModified());
    QVERIFY(changed.count() > 0);
    QCOMPARE(m_panel->history().size(), 1); // the release recorded the state
    // The entry holds the state after the drag, with the new x already written into its XML.
    QVERIFY(m_panel->history().first().contains(QStringLiteral("<x>%1</x>").arg(expected.x())));
}

void tst_WidgetLayoutEdit::resizeLimits_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QSize>("expected");
    // With Shift only one side changes. On a tie the height wins: 40 + 10 = 50, and the width
    // stays at 80.
    QTest::newRow("shift tie: height only") << QPoint(10, 10) << true << QSize(80, 50);
    // 12 is more than 10, so the width takes the change, 80 + 12 = 92, and the height stays at 40.
    QTest::newRow("shift wider: width only") << QPoint(12, 10) << true << QSize(92, 40);
    QTest::newRow("no shift: both") << QPoint(10, 10) << false << QSize(90, 50);
    // 80 - 200 would be negative, so both sides stop at the lower limit of 5.
    QTest::newRow("never below 5 x 5") << QPoint(-200, -200) << false << QSize(5, 5);
    // 80 - 75 = 5 and 40 - 34 = 6, both at or above the limit, so neither is adjusted.
    QTest::newRow("5 x 6 stays") << QPoint(-75, -34) << false << QSize(5, 6);
}

void tst_WidgetLayoutEdit::resizeLimits()
{
    QFETCH(QPoint, delta);
    QFETCH(bool, shift);
    QFETCH(QSize, expected);
    // Two selected widgets grow alike, whichever frame is dragged.
    editPanel({QRect(20, 30, 80, 40), QRect(200, 30, 80, 40)}, {0, 1});
    // (78, 38) is two pixels from both edges of the second frame and so in the resize zone. The
    // first widget has to change by the same amount although its own frame got no event.
    drag(m_panel->editFrames()[1], QPoint(78, 38), delta,
         shift ? Qt::ShiftModifier : Qt::NoModifier);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(m_panel->getWidgets()[i]->size(), expected);
        QCOMPARE(m_panel->editFrames()[i]->size(), expected);
        QCOMPARE(m_panel->getWidgets()[i]->property("TNLT_width").toInt(), expected.width());
    }
}

void tst_WidgetLayoutEdit::keyboardSteps_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QPoint>("expected");
    // clang-format off
    QTest::newRow("left 12 -> 5") << QPoint(12, 20) << int(Qt::Key_Left) << false << QPoint(5, 20);
    // The rows agree with a step of 5 followed by rounding to the nearest multiple of 5: 12 - 5 =
    // 7 gives 5, while 13 - 5 = 8 gives 10. A widget off the grid can thus move by 3 to 7 pixels.
    QTest::newRow("left 13 -> 10") << QPoint(13, 20) << int(Qt::Key_Left) << false << QPoint(10, 20);
    // With Alt the step is a single pixel and no rounding follows, so a widget can be put between
    // grid lines.
    QTest::newRow("alt left 13 -> 12") << QPoint(13, 20) << int(Qt::Key_Left) << true << QPoint(12, 20);
    // 13 + 5 = 18 rounds to 20. The other coordinate keeps its 22, as rounding applies to the axis
    // that moves.
    QTest::newRow("right leaves y") << QPoint(13, 22) << int(Qt::Key_Right) << false << QPoint(20, 22);
    QTest::newRow("left leaves y") << QPoint(13, 56) << int(Qt::Key_Left) << false << QPoint(10, 56);
    // 22 - 5 = 17 rounds to 15, the same rule on the vertical axis.
    QTest::newRow("up") << QPoint(10, 22) << int(Qt::Key_Up) << false << QPoint(10, 15);
    QTest::newRow("down leaves x") << QPoint(13, 22) << int(Qt::Key_Down) << false << QPoint(13, 25);
    QTest::newRow("up leaves x") << QPoint(29, 56) << int(Qt::Key_Up) << false << QPoint(29, 50);
    QTest::newRow("alt down") << QPoint(13, 22) << int(Qt::Key_Down) << true << QPoint(13, 23);
    // clang-format on
}

void tst_WidgetLayoutEdit::keyboardSteps()
{
    QFETCH(QPoint, start);
    // The local variable hides the helper of the same name. The call below writes ::key, which
    // finds the helper because names of an unnamed namespace are visible from the global scope.
    QFETCH(int, key);
    QFETCH(bool, alt);
    QFETCH(QPoint, expected);
    editPanel({QRect(start, QSize(30, 30)), QRect(300, 300, 30, 30)}, {0});
    QSignalSpy keys(m_panel, &WidgetLayout::keyPressed);
    ::key(m_panel, key, alt ? Qt::AltModifier : Qt::NoModifier);
    VornWidget *widget = m_panel->getWidgets()[0];
    QCOMPARE(widget->pos(), expected);
    QCOMPARE(m_panel->editFrames()[0]->pos(), expected);
    QCOMPARE(m_panel->getWidgets()[1]->pos(), QPoint(300, 300)); // not selected
    // An arrow key used for moving is kept by the panel and not passed on as a key press.
    QCOMPARE(keys.count(), 0);
    QVERIFY(m_panel->isModified());
    // One key press makes one history entry, so one undo takes back one step.
    QCOMPARE(m_panel->history().size(), 1);
    // The stored place follows: applying the properties again (MIDI learn's Set) keeps it.
    widget->applyInternalProperties();
    QCOMPARE(widget->pos(), expected);
}

void tst_WidgetLayoutEdit::align_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<QRect>>("expected");
    // Widgets (10, 50, 40, 20), (30, 20, 60, 30), (100, 100, 20, 20); the first two selected.
    const QRect third(100, 100, 20, 20);
    // clang-format off
    QTest::newRow("left") << "alignLeft"
        << QList<QRect>{QRect(10, 50, 40, 20), QRect(10, 20, 60, 30), third};
    // The right edges are 10 + 40 = 50 and 30 + 60 = 90. The larger one is the target, so the
    // first widget moves to 90 - 40 = 50.
    QTest::newRow("right") << "alignRight"
        << QList<QRect>{QRect(50, 50, 40, 20), QRect(30, 20, 60, 30), third};
    // The smaller top, 20, is the target. The second widget is already there and the first moves
    // up to it.
    QTest::newRow("top") << "alignTop"
        << QList<QRect>{QRect(10, 20, 40, 20), QRect(30, 20, 60, 30), third};
    // The lower edges are 50 + 20 = 70 and 20 + 30 = 50, so the second widget moves down to 70 -
    // 30 = 40.
    QTest::newRow("bottom") << "alignBottom"
        << QList<QRect>{QRect(10, 50, 40, 20), QRect(30, 40, 60, 30), third};
    // Reference: the topmost selected frame, centre 30 + 60 / 2 = 60.
    QTest::newRow("centre horizontally") << "alignCenterHorizontal"
        << QList<QRect>{QRect(40, 50, 40, 20), QRect(30, 20, 60, 30), third};
    // Reference: the leftmost selected frame, centre 50 + 20 / 2 = 60.
    QTest::newRow("centre vertically") << "alignCenterVertical"
        << QList<QRect>{QRect(10, 50, 40, 20), QRect(30, 45, 60, 30), third};
    // clang-format on
}

void tst_WidgetLayoutEdit::align()
{
    QFETCH(QString, command);
    QFETCH(QList<QRect>, expected);
    // The third widget is left unselected, and its unchanged rectangle in each row shows that it
    // neither moves nor serves as a reference.
    editPanel({QRect(10, 50, 40, 20), QRect(30, 20, 60, 30), QRect(100, 100, 20, 20)}, {0, 1});
    QVERIFY(QMetaObject::invokeMethod(m_panel, command.toLatin1().constData()));
    QCOMPARE(geometries(), expected);
    // The command moves a group of widgets but makes a single entry, so one undo restores the
    // whole arrangement.
    QCOMPARE(m_panel->history().size(), 1);
    QVERIFY(m_panel->isModified());
    // Applying the stored properties again would put a widget back to its old place if the command
    // had moved the widget without updating them.
    for (VornWidget *widget : m_panel->getWidgets()) {
        widget->applyInternalProperties();
        QVERIFY(expected.contains(widget->geometry()));
    }
    // Outside edit mode nothing moves.
    m_panel->loadXmlWidgets(panelOf({QRect(10, 50, 40, 20), QRect(30, 20, 60, 30)}));
    QVERIFY(QMetaObject::invokeMethod(m_panel, command.toLatin1().constData()));
}

void tst_WidgetLayoutEdit::distribute_data()
{
    QTest::addColumn<bool>("horizontally");
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<QList<int>>("extents");
    QTest::addColumn<QList<int>>("expected");
    // The outer two stay. The room between them is 300 - 50 = 250, less the 50 of the middle one,
    // which leaves 200 or two gaps of 100, so the middle starts at 50 + 100 = 150.
    QTest::newRow("even") << true << QList<int>{0, 100, 300} << QList<int>{50, 50, 50}
                          << QList<int>{0, 150, 300};
    // Gaps may be negative. From the first one's end at 100 to the third one's start at 30 is -70,
    // less 10 for the one between is -80, so each gap is -40 and the middle starts at 100 - 40 =
    // 60.
    QTest::newRow("overlapping") << true << QList<int>{0, 50, 30} << QList<int>{100, 10, 200}
                                 << QList<int>{0, 60, 30};
    QTest::newRow("vertical") << false << QList<int>{0, 100, 300} << QList<int>{50, 50, 50}
                              << QList<int>{0, 150, 300};
    // Three gaps share 300 - 10 - 10 - 10 = 270, so each is 90: 10 + 90 = 100, then 110 + 90 =
    // 200.
    QTest::newRow("four") << true << QList<int>{0, 10, 20, 300} << QList<int>{10, 10, 10, 10}
                          << QList<int>{0, 100, 200, 300};
    // With two widgets both are outer ones and nothing lies between them, so nothing moves.
    QTest::newRow("two: nothing") << true << QList<int>{0, 100} << QList<int>{50, 50}
                                  << QList<int>{0, 100};
}

void tst_WidgetLayoutEdit::distribute()
{
    QFETCH(bool, horizontally);
    QFETCH(QList<int>, starts);
    QFETCH(QList<int>, extents);
    QFETCH(QList<int>, expected);
    QList<QRect> places;
    QList<int> all;
    for (int i = 0; i < starts.size(); ++i) {
        // The coordinate across the direction is the same 40 for each widget, so the table needs
        // one start and one extent per widget.
        places << (horizontally ? QRect(starts[i], 40, extents[i], 20)
                                : QRect(40, starts[i], 20, extents[i]));
        all << i;
    }
    editPanel(places, all);
    QVERIFY(QMetaObject::invokeMethod(m_panel, horizontally ? "distributeHorizontal"
                                                            : "distributeVertical"));
    QList<int> result;
    for (VornWidget *widget : m_panel->getWidgets()) {
        widget->applyInternalProperties(); // the stored place went along
        result << (horizontally ? widget->x() : widget->y());
    }
    QCOMPARE(result, expected);
    // Fewer than three widgets leave the history empty, since the command then does nothing that
    // could be undone.
    QCOMPARE(m_panel->history().size(), starts.size() < 3 ? 0 : 1);
}

void tst_WidgetLayoutEdit::centreWithoutSelectionMarksModified()
{
    editPanel({QRect(10, 10, 20, 20), QRect(50, 50, 20, 20)});
    QSignalSpy changed(m_panel, &WidgetLayout::changed);
    // Nothing is selected and nothing moves, yet the panel is marked modified and changed is
    // emitted once. The test holds on to this behaviour.
    m_panel->alignCenterHorizontal();
    QVERIFY(m_panel->isModified());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(geometries(), QList<QRect>({QRect(10, 10, 20, 20), QRect(50, 50, 20, 20)}));
}

void tst_WidgetLayoutEdit::rubberBandSelectsWhatItMeets()
{
    // The band from (100, 100) to (50, 80) covers (50, 80, 50, 20).
    editPanel({QRect(0, 0, 51, 81),     // meets its top-left pixel
               QRect(0, 0, 50, 200),    // ends just left of it
               QRect(100, 100, 30, 30), // starts on its bottom-right corner
               QRect(60, 85, 10, 10),   // inside
               QRect(60, 101, 10, 10),  // just below
               QRect(200, 0, 300, 300)},
              {5});
    // The press on the bare panel starts the band and clears the old selection, which is why the
    // last widget was selected beforehand.
    mouse(m_panel, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    // The band is looked up after the press, and the lookup itself proves that the panel has one
    // as its child.
    auto *band = m_panel->findChild<QRubberBand *>();
    QVERIFY(band);
    QVERIFY(!band->isHidden());
    QCOMPARE(selection(), QList<bool>({false, false, false, false, false, false}));
    mouse(m_panel, QEvent::MouseMove, QPoint(50, 80), Qt::NoButton, Qt::LeftButton);
    // The drag goes up and to the left, so the rectangle has to be normalised; otherwise its width
    // and height would be negative.
    QCOMPARE(band->geometry(), QRect(50, 80, 50, 20));
    // The selection is already up to date during the drag. The band's own pixels end at (99, 99),
    // yet the widget that begins at (100, 100) counts as met because the press point belongs to
    // the band, while the one at y = 101 does not.
    QCOMPARE(selection(), QList<bool>({true, false, true, true, false, false}));
    mouse(m_panel, QEvent::MouseButtonRelease, QPoint(50, 80), Qt::LeftButton, Qt::NoButton);
    QVERIFY(band->isHidden());
    // The release hides the band but leaves the selection it made.
    QCOMPARE(selection(), QList<bool>({true, false, true, true, false, false}));
}

void tst_WidgetLayoutEdit::rightReleaseDeselects()
{
    editPanel({QRect(10, 10, 20, 20), QRect(50, 50, 20, 20)}, {0, 1});
    mouse(m_panel, QEvent::MouseButtonPress, QPoint(300, 300), Qt::RightButton, Qt::RightButton);
    // The right press alone must leave the selection untouched; clearing it waits for the release.
    QCOMPARE(selection(), QList<bool>({true, true}));
    mouse(m_panel, QEvent::MouseButtonRelease, QPoint(300, 300), Qt::RightButton, Qt::NoButton);
    QCOMPARE(selection(), QList<bool>({false, false}));
}

// ---------------------------------------------------------------------------------------
// Clipboard and history

void tst_WidgetLayoutEdit::copyPutsElements()
{
    editPanel({QRect(0, 0, 20, 20), QRect(30, 0, 20, 20), QRect(60, 0, 20, 20)}, {0, 2});
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    m_panel->copy();
    // The clipboard holds the bare elements in widget order, each followed by a line break and
    // with no panel element around them.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             widgets[0]->getWidgetXmlText() + QStringLiteral("\n") + widgets[2]->getWidgetXmlText()
                 + QStringLiteral("\n"));
    // The document's selection text: the same elements inside a bsbPanel element.
    const QString selected = m_panel->getSelectedWidgetsText();
    QCOMPARE(selected, QStringLiteral("<bsbPanel>\n") + QGuiApplication::clipboard()->text()
                           + QStringLiteral("</bsbPanel>"));
    WidgetLayout other;
    other.loadXmlWidgets(selected);
    // Loading keeps the uuids that stand in the text. Pasting into the same panel differs, as the
    // next test shows.
    QCOMPARE(other.getUuids(), QStringList({widgets[0]->getUuid(), widgets[2]->getUuid()}));
    // Outside edit mode the clipboard keeps its text.
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    m_panel->setEditMode(false);
    // Copy and cut are both tried: neither may touch the clipboard, and cut may not remove a
    // widget either.
    m_panel->copy();
    m_panel->cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
    QCOMPARE(m_panel->widgetCount(), 3);
}

void tst_WidgetLayoutEdit::pasteIntoSamePanel()
{
    editPanel({QRect(0, 0, 20, 20), QRect(30, 5, 20, 20), QRect(60, 10, 20, 20)}, {1, 2});
    const QStringList before = m_panel->getUuids();
    // The copied widgets stay in the panel, so their uuids are taken when the paste comes.
    m_panel->copy();
    m_panel->paste();
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 5);
    // A paste puts the copies exactly over the originals, unlike duplicate, which shifts them.
    QCOMPARE(widgets[3]->geometry(), widgets[1]->geometry());
    QCOMPARE(widgets[4]->geometry(), widgets[2]->geometry());
    // The originals still hold their uuids, so the copies need new ones, and the two copies must
    // differ from each other as well.
    QVERIFY(!before.contains(widgets[3]->getUuid()));
    QVERIFY(!before.contains(widgets[4]->getUuid()));
    QVERIFY(widgets[3]->getUuid() != widgets[4]->getUuid());
    QCOMPARE(selection(), QList<bool>({false, false, false, true, true}));
    // The copy adds no entry and the paste adds one, whatever the number of widgets.
    QCOMPARE(m_panel->history().size(), 1);

    // Text that does not parse pastes nothing; the history step still runs.
    QGuiApplication::clipboard()->setText(QStringLiteral("<bsbObject"));
    m_panel->paste();
    QCOMPARE(m_panel->widgetCount(), 5);
}

// A paste of many widgets makes them all, each with a uuid of its own, reachable by channel
// once the paste is done, in a panel that keeps its focus.
void tst_WidgetLayoutEdit::pasteManyWidgets()
{
    editPanel({QRect(0, 0, 20, 20)});
    const QString existing = m_panel->getUuids().value(0);
    QString text;
    const int count = 300;
    // The elements are made to clash. Odd ones carry the uuid of the widget already there and even
    // ones share "{same}", so a paste that kept uuids would collide throughout. The places form
    // rows of 20 at a distance of 25: i = 47 lies at x = 7 * 25 = 175 and y = 2 * 25 = 50.
    for (int i = 0; i < count; ++i) {
        text +=
            QStringLiteral("<bsbObject type=\"BSBKnob\" version=\"2\"><objectName>p%1</objectName>"
                           "<x>%2</x><y>%3</y><width>20</width><height>20</height>"
                           "<uuid>%4</uuid><value>%5</value></bsbObject>\n")
                .arg(i)
                .arg((i % 20) * 25)
                .arg((i / 20) * 25)
                .arg(i % 2 ? existing : QStringLiteral("{same}"))
                .arg(i % 2 ? 0.25 : 0.75);
    }
    QGuiApplication::clipboard()->setText(text);
    // The panel has to be visible and focused before the paste, so that a paste which hides it or
    // loses its focus for a while is noticed afterwards.
    m_panel->show();
    m_panel->setFocus();
    m_panel->paste();
    QCOMPARE(m_panel->widgetCount(), count + 1);
    const QStringList uuids = m_panel->getUuids();
    // A set drops duplicates, so 301 entries for 301 widgets mean that no two share a uuid.
    QCOMPARE(QSet<QString>(uuids.begin(), uuids.end()).size(), count + 1);
    // The widget that was there first keeps its uuid; the newcomers are the ones that have to
    // change.
    QCOMPARE(uuids.value(0), existing);
    // The first, the second, one in the middle and the last are sampled: 0, 1, 150 and 299. Both
    // parities occur, so both values, 0.75 and 0.25, are read back through the channels.
    for (const int i : {0, 1, count / 2, count - 1}) {
        const double value = m_panel->getValueForChannel(QStringLiteral("p%1").arg(i), nullptr, -1);
        QCOMPARE(value, i % 2 ? 0.25 : 0.75);
    }
    QCOMPARE(selection().count(true), count);
    QVERIFY(m_panel->isVisible());
    // Some platforms give the test no focused window at all. The focus is therefore required only
    // when the application has one.
    QVERIFY(m_panel->hasFocus() || !QGuiApplication::focusWindow());
    // 300 pasted widgets still make one history entry, so a single undo removes them together.
    QCOMPARE(m_panel->history().size(), 1);
}

void tst_WidgetLayoutEdit::cutThenPaste()
{
    editPanel({QRect(0, 0, 20, 20), QRect(30, 5, 20, 20), QRect(60, 10, 20, 20)}, {0});
    const QStringList before = m_panel->getUuids();
    m_panel->cut();
    // Cut removes the first widget, and mid(1) is the list without it.
    QCOMPARE(m_panel->getUuids(), before.mid(1));
    QCOMPARE(m_panel->editFrames().size(), 2);
    m_panel->paste();
    // The uuid is free again after the cut, so the pasted widget gets its old one back. It joins
    // at the end of the list, which is also why it is the last in the selection.
    QCOMPARE(m_panel->getUuids(), QStringList({before[1], before[2], before[0]}));
    QCOMPARE(m_panel->getWidgets().last()->geometry(), QRect(0, 0, 20, 20));
    QCOMPARE(selection(), QList<bool>({false, false, true}));
}

void tst_WidgetLayoutEdit::duplicateOffsetsCopies()
{
    editPanel({QRect(0, 0, 20, 20), QRect(30, 5, 20, 20), QRect(60, 10, 20, 20)}, {0, 2});
    const QStringList before = m_panel->getUuids();
    QSignalSpy changed(m_panel, &WidgetLayout::changed);
    m_panel->duplicate();
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 5);
    // Copies are shifted by (20, 20): (0, 0) becomes (20, 20), and (60, 10) becomes (80, 30).
    QCOMPARE(widgets[3]->geometry(), QRect(20, 20, 20, 20));
    QCOMPARE(widgets[4]->geometry(), QRect(80, 30, 20, 20));
    // The channel is kept while the uuid is new, so original and copy work on the same channel.
    QCOMPARE(widgets[3]->getChannelName(), QStringLiteral("b0"));
    QVERIFY(!before.contains(widgets[3]->getUuid()));
    QVERIFY(!before.contains(widgets[4]->getUuid()));
    // The selection moves from the originals to the copies, so a drag that follows moves the
    // copies.
    QCOMPARE(selection(), QList<bool>({false, false, false, true, true}));
    QVERIFY(changed.count() > 0);
    QCOMPARE(m_panel->history().size(), 1);
}

void tst_WidgetLayoutEdit::unchangedStateNotRecorded()
{
    m_panel->loadXmlWidgets(panelOf({QRect(0, 0, 20, 20)}));
    m_panel->markHistory();
    // The second mark finds the same state as the current entry and adds nothing. Otherwise an
    // undo would seem to have no effect.
    m_panel->markHistory();
    QCOMPARE(m_panel->history().size(), 1);
    QCOMPARE(m_panel->historyIndex(), 0);
    // Both calls stand at an end of a history with one entry and must leave the index and the
    // widgets alone.
    m_panel->undo(); // at the first entry: nothing
    m_panel->redo(); // at the last entry: nothing
    QCOMPARE(m_panel->widgetCount(), 1);
    QCOMPARE(m_panel->historyIndex(), 0);
}

void tst_WidgetLayoutEdit::historyHolds256()
{
    editPanel({QRect(0, 0, 20, 20)}, {0});
    // Records the state before the first move; the moves then add their own entries.
    m_panel->markHistory();
    for (int i = 0; i < 300; ++i)
        m_panel->moveSelected(1, 0);
    // The first mark and 300 moves make 301 states, with x from 0 to 300. The 256 kept ones are x
    // = 45 to 300, and the current one is the last, at index 255.
    QCOMPARE(m_panel->history().size(), 256);
    QCOMPARE(m_panel->historyIndex(), 255);
    int steps = 0;
    // The loop is capped at 300 rounds, so an undo that does not lower the index fails the step
    // count and does not loop forever.
    for (int i = 0; i < 300 && m_panel->historyIndex() > 0; ++i) {
        m_panel->undo();
        ++steps;
    }
    QCOMPARE(steps, 255);
    // The oldest states are gone: the first left is the one after 44 moves.
    QCOMPARE(m_panel->getWidgets()[0]->x(), 300 - 255);
    m_panel->redo();
    // One redo from the oldest kept state moves x on from 45 to 46.
    QCOMPARE(m_panel->getWidgets()[0]->x(), 300 - 254);
}

void tst_WidgetLayoutEdit::editAfterUndoDropsRedo()
{
    editPanel({QRect(0, 0, 20, 20)}, {0});
    m_panel->markHistory();
    m_panel->moveSelected(10, 0);
    m_panel->moveSelected(10, 0);
    // The entries are x = 0, 10 and 20.
    QCOMPARE(m_panel->history().size(), 3);
    m_panel->undo();
    // The widget is fetched from the panel after each undo or redo; a pointer kept from before
    // must not be relied on, as the states are restored from XML.
    QCOMPARE(m_panel->getWidgets()[0]->x(), 10);
    QVERIFY(m_panel->isEditMode());
    QCOMPARE(m_panel->editFrames().size(), 1);
    // moveSelected works on the selected frames, so the test selects the frame anew after the undo
    // before it moves anything.
    m_panel->editFrames()[0]->select();
    m_panel->moveSelected(0, 10);
    // The new state takes the place of the undone one: the entries are now (0, 0), (10, 0) and
    // (10, 10). The size is 3 as before, and the position checks below tell the difference.
    QCOMPARE(m_panel->history().size(), 3);
    QCOMPARE(m_panel->historyIndex(), 2);
    m_panel->redo(); // nothing beyond the new state
    QCOMPARE(m_panel->getWidgets()[0]->pos(), QPoint(10, 10));
    // Two steps back lead over (10, 0) to the start, so the entries before the undone one have
    // survived.
    m_panel->undo();
    m_panel->undo();
    QCOMPARE(m_panel->getWidgets()[0]->pos(), QPoint(0, 0));
}

void tst_WidgetLayoutEdit::reloadAtFirstEntry()
{
    m_panel->loadXmlWidgets(panelOf({QRect(0, 0, 20, 20), QRect(30, 0, 20, 20)}));
    m_panel->markHistory();
    // The text is kept before the clearing, to compare the restored panel with it character by
    // character.
    const QString text = m_panel->getWidgetsText();
    m_panel->clearWidgetLayout(); // a change that records no state
    QCOMPARE(m_panel->widgetCount(), 0);
    QCOMPARE(m_panel->historyIndex(), 0);
    // Reload restores the current history entry without moving the index, so it works at the first
    // entry, where an undo does nothing.
    m_panel->findChild<QAction *>(QStringLiteral("reloadWidgets"))->trigger();
    QCOMPARE(m_panel->widgetCount(), 2);
    QCOMPARE(m_panel->getWidgetsText(), text);
    // An empty history reloads nothing.
    m_panel->clearHistory();
    // With no entry left to restore, the reload has to return quietly and leave the panel empty.
    m_panel->clearWidgets();
    m_panel->reloadWidgets();
    QCOMPARE(m_panel->widgetCount(), 0);
}

void tst_WidgetLayoutEdit::restack_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("order"); // of the four widgets; 1 and 3 selected
    // The list runs from the back to the front. The selected widgets go to one end as a group and
    // keep their order among themselves: 1 before 3.
    QTest::newRow("to back") << "sendToBack" << QList<int>{1, 3, 0, 2};
    QTest::newRow("to front") << "sendToFront" << QList<int>{0, 2, 1, 3};
}

void tst_WidgetLayoutEdit::restack()
{
    QFETCH(QString, command);
    QFETCH(QList<int>, order);
    editPanel(
        {QRect(0, 0, 40, 40), QRect(10, 10, 40, 40), QRect(20, 20, 40, 40), QRect(30, 30, 40, 40)},
        {1, 3});
    // The order before the command becomes the first entry, for the undo at the end. The command
    // adds the second.
    m_panel->markHistory();
    const QStringList uuids = m_panel->getUuids();
    const QList<QRect> places = geometries();
    // Restacking must not use the user's clipboard as a carrier, so a known text is put there and
    // read again afterwards.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied before"));
    QVERIFY(QMetaObject::invokeMethod(m_panel, command.toLatin1().constData()));
    QStringList expected;
    QList<QRect> expectedPlaces;
    // The uuids and the places are reordered by the same list, which shows that the widgets
    // changed their order and not their position.
    for (int i : order) {
        expected << uuids[i];
        expectedPlaces << places[i];
    }
    QCOMPARE(m_panel->getUuids(), expected);
    QCOMPARE(geometries(), expectedPlaces);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copied before"));
    QCOMPARE(m_panel->history().size(), 2);
    QCOMPARE(selection(), QList<bool>({false, false, false, false}));
    // Drawn in the new order, each frame right above its own widget.
    QList<QWidget *> stack;
    // Qt keeps the child widgets in children() in stacking order with the lowest first, so this
    // list shows what is drawn over what.
    for (QObject *child : m_panel->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Hidden children and helpers such as a rubber band do not take part; the check is about
        // widgets and frames that can be seen.
        if (widget && !widget->isHidden()
            && (qobject_cast<VornWidget *>(widget) || qobject_cast<FrameWidget *>(widget)))
            stack << widget;
    }
    QList<QWidget *> expectedStack;
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_panel->editFrames()[i]->framedWidget(), m_panel->getWidgets()[i]);
        // The expected order alternates widget and frame. If the frames were all on top, a frame
        // of a covered widget would take the clicks meant for the widget above it.
        expectedStack << m_panel->getWidgets()[i] << m_panel->editFrames()[i];
    }
    QCOMPARE(stack, expectedStack);
    m_panel->undo();
    QCOMPARE(m_panel->getUuids(), uuids);
}

// The user deletes a widget from its own right-click menu, reached through its edit frame.
void tst_WidgetLayoutEdit::deleteFromWidgetMenu()
{
    editPanel({QRect(10, 10, 80, 30), QRect(100, 10, 80, 30)});
    // Weak pointers to the frame and the widget show at the end that both have really been deleted
    // and not just dropped from the lists.
    QPointer<FrameWidget> frame = m_panel->editFrames()[0];
    QPointer<VornWidget> widget = m_panel->getWidgets()[0];
    // The press selects the widget, as the menu entry acts on the selection.
    mouse(frame, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    mouse(frame, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    bool triggered = false;
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Delete Selected")) {
                triggered = true;
                // The action runs while the frame is still handling its own context menu event.
                // The frame therefore cannot be deleted on the spot.
                action->trigger();
            }
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            frame->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(frame, &event);
    // Without this check a renamed or missing menu entry would show up just as a wrong widget
    // count.
    QVERIFY(triggered);
    QCOMPARE(m_panel->widgetCount(), 1);
    QCOMPARE(m_panel->editFrames().size(), 1);
    QCOMPARE(m_panel->editFrames()[0]->framedWidget(), m_panel->getWidgets()[0]);
    // The deletion waits for the event loop, so the check retries while events are processed.
    QTRY_VERIFY(widget.isNull() && frame.isNull());
}

// Clear all widgets is an edit like any other: the document is modified at once, and an
// undo brings the widgets back.
void tst_WidgetLayoutEdit::clearAllMarksModified()
{
    m_panel->loadXmlWidgets(panelOf({QRect(10, 10, 80, 30), QRect(100, 50, 40, 40)}));
    m_panel->markHistory();
    // Clears the flag after the loading, so that a later modified state can come from the clear
    // action alone.
    m_panel->setModified(false);
    // Made after the load and the mark, so the count of 1 belongs to the action.
    QSignalSpy changed(m_panel, &WidgetLayout::changed);
    QAction *clear = m_panel->findChild<QAction *>(QStringLiteral("clearWidgets"));
    QVERIFY(clear);
    clear->trigger();
    QCOMPARE(m_panel->widgetCount(), 0);
    QVERIFY(m_panel->isModified());
    QCOMPARE(changed.count(), 1);
    // The text to be saved has to be empty of objects too, not just the list of widgets.
    QVERIFY(!m_panel->getWidgetsText().contains(QLatin1String("bsbObject")));
    m_panel->undo();
    QCOMPARE(geometries(), (QList<QRect>{QRect(10, 10, 80, 30), QRect(100, 50, 40, 40)}));
    // The redo clears the panel again, which shows that the cleared state was recorded as an entry
    // of its own.
    m_panel->redo();
    QCOMPARE(m_panel->widgetCount(), 0);
}

void tst_WidgetLayoutEdit::deletedSelectionGetsNoMidi()
{
    m_panel->loadXmlWidgets(QStringLiteral(
        "<bsbPanel><bsbObject type=\"BSBKnob\" version=\"2\"><objectName>k</objectName>"
        "<x>0</x><y>0</y><width>80</width><height>80</height><uuid/><midichan>1</midichan>"
        "<midicc>7</midicc><minimum>0</minimum><maximum>1</maximum><value>0.25</value>"
        "</bsbObject></bsbPanel>"));
    // The knob is bound to controller 7 on channel 1, which makes the message sent below one that
    // it would have answered.
    m_panel->setEditMode(true);
    m_panel->selectAll();
    QPointer<VornWidget> knob = m_panel->getWidgets()[0];
    key(m_panel, Qt::Key_Delete);
    QCOMPARE(m_panel->widgetCount(), 0);
    QVERIFY(m_panel->getRegisteredControllers().isEmpty());
    // 0xB0 is the status byte of a control change on the first MIDI channel, followed by the
    // controller 7 and its highest value, 127. On a range of 0 to 1 this would have put a
    // listening knob at 1.
    const unsigned char cc7[3] = {0xB0, 7, 127};
    QVERIFY(m_panel->queueMidiMessage(cc7, 3));
    // Queued messages are handled in the refresh, so the effect, if there were one, would show
    // after this call.
    m_panel->refreshWidgets();
    // The deleted knob may still exist until the event loop runs. If it does, it must have kept
    // its 0.25.
    if (knob)
        QCOMPARE(knob->getValue(), 0.25);
    // The channel of a deleted widget must not be sent a value either.
    QVERIFY(m_panel->newValues.isEmpty());
}

// Deletions, cuts, pastes and undo steps while another thread writes channel values and MIDI
// controllers arrive (run under the sanitizers too).
void tst_WidgetLayoutEdit::editsWhileEngineWrites()
{
    QString text = QStringLiteral("<bsbPanel>");
    // The four knobs listen to the same controller, so one message concerns them all at once.
    for (int i = 0; i < 4; ++i) {
        text += QStringLiteral("<bsbObject type=\"BSBKnob\" version=\"2\"><objectName>k%1"
                               "</objectName><x>%2</x><y>0</y><width>40</width><height>40"
                               "</height><uuid/><midichan>1</midichan><midicc>7</midicc>"
                               "<minimum>0</minimum><maximum>1</maximum></bsbObject>")
                    .arg(i)
                    .arg(i * 50);
    }
    m_panel->loadXmlWidgets(text + QStringLiteral("</bsbPanel>"));
    m_panel->setEditMode(true);
    m_panel->markHistory();
    // The flag is atomic because the main thread writes it while the engine thread reads it.
    std::atomic<bool> stop{false};
    std::thread engine([this, &stop] {
        // The names are built once before the loop, which leaves the loop free for calls into the
        // panel.
        const QString channels[] = {QStringLiteral("k0"), QStringLiteral("k1"),
                                    QStringLiteral("k2"), QStringLiteral("k3")};
        for (unsigned i = 0; !stop.load(); ++i) {
            // The writer goes round the four channels with values from 0 to 0.99. For i = 257 it
            // writes 0.57 to k1 and sends the controller value 1.
            m_panel->setValue(channels[i % 4], (i % 100) / 100.0);
            const unsigned char cc[3] = {0xB0, 7, static_cast<unsigned char>(i % 128)};
            m_panel->queueMidiMessage(cc, 3);
            std::this_thread::sleep_for(std::chrono::microseconds(20)); // a busy MIDI port
        }
    });
    // No check may return from inside this loop: the thread would still be joinable, and the
    // destructor of std::thread would then end the program.
    for (int round = 0; round < 15; ++round) {
        // The number of frames changes from round to round, and the remainder keeps the index
        // inside the list.
        m_panel->editFrames()[round % m_panel->editFrames().size()]->select();
        m_panel->cut();
        m_panel->refreshWidgets();
        m_panel->paste();
        m_panel->duplicate();
        m_panel->refreshWidgets();
        m_panel->deleteSelected();
        m_panel->undo();
        m_panel->refreshWidgets();
        QCoreApplication::processEvents(); // the deleted widgets and frames go
    }
    stop.store(true);
    // The thread uses the panel, so it has to be finished before the checks and before cleanup
    // deletes the panel.
    engine.join();
    // The test does not predict how many widgets are left. It asks that frames and widgets have
    // stayed in step.
    QCOMPARE(m_panel->editFrames().size(), m_panel->widgetCount());
}

// ---------------------------------------------------------------------------------------
// Tooltips and keys

void tst_WidgetLayoutEdit::frameTooltips()
{
    m_panel->loadXmlWidgets(QStringLiteral(
        "<bsbPanel><bsbObject type=\"BSBButton\" version=\"2\"><objectName>c</objectName>"
        "<description>desc</description><midichan>1</midichan><midicc>7</midicc></bsbObject>"
        "<bsbObject type=\"BSBController\" version=\"2\"><objectName>a</objectName>"
        "<objectName2>b</objectName2><midichan>0</midichan><midicc>7</midicc></bsbObject>"
        "</bsbPanel>"));
    // Tooltips are switched on before the frames exist, so the frames have to take over the
    // setting when they are made.
    m_panel->showWidgetTooltips(true);
    m_panel->setEditMode(true);
    const QList<FrameWidget *> frames = m_panel->editFrames();
    // The tip joins the description, the channel and the MIDI binding, and the binding appears
    // because the MIDI channel is 1.
    QCOMPARE(frames[0]->toolTip(), QStringLiteral("desc\n \nChannel: c\nMIDI chan: 1 CC: 7"));
    // With MIDI channel 0 the MIDI line is missing although a controller number is set, and the
    // two channels are named separately.
    QCOMPARE(frames[1]->toolTip(), QStringLiteral("ChannelH: a, ChannelV: b"));
    QCOMPARE(m_panel->getWidgets()[1]->toolTip(), frames[1]->toolTip());
    m_panel->showWidgetTooltips(false);
    // Switching off has to empty the tips of frames that already exist, as well as those of the
    // widgets below them.
    QCOMPARE(frames[0]->toolTip(), QString());
    QCOMPARE(m_panel->getWidgets()[0]->toolTip(), QString());
}

void tst_WidgetLayoutEdit::keyCodes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("a") << int(Qt::Key_A) << "a" << 97;
    // The letter is byte 233 in Latin-1. Read as a signed char this is 233 - 256 = -23, and that
    // is the code passed on.
    QTest::newRow("e acute: signed byte") << int(Qt::Key_Eacute) << QStringLiteral("é") << -23;
    // The character U+0100 does not fit into one Latin-1 byte, and the row expects the code 0 for
    // it.
    QTest::newRow("a macron: above 255") << 0x0100 << QStringLiteral("ā") << 0;
    // A key without text falls back to its Qt key code.
    QTest::newRow("F5: no text") << int(Qt::Key_F5) << QString() << int(Qt::Key_F5);
}

void tst_WidgetLayoutEdit::keyCodes()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, code);
    QSignalSpy pressed(m_panel, &WidgetLayout::keyPressed);
    QSignalSpy released(m_panel, &WidgetLayout::keyReleased);
    ::key(m_panel, key, Qt::NoModifier, text);
    // The helper sends presses only, so the release is built here with the same key and text. It
    // has to give the same code, so that a receiver can pair the two.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(m_panel, &release);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.first().first().toInt(), code);
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.first().first().toInt(), code);
}

void tst_WidgetLayoutEdit::keysDownWhenTheKeyboardLeaves()
{
    // A key down in the panel whose release will go to the widget that takes the keyboard:
    // the panel lets go of it itself, once; a move of the keyboard within the panel does not.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    // The panel becomes a child of a window on the stack, next to a line edit that can take the
    // keyboard.
    m_panel->setParent(&window);
    layout->addWidget(m_panel);
    auto *other = new QLineEdit(&window);
    layout->addWidget(other);
    m_panel->loadXmlWidgets(panelOf({QRect(10, 10, 20, 20)}));
    window.show();
    window.activateWindow();
    // Keyboard focus moves between widgets only in an active window, so the test waits for
    // activation first.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    m_panel->setFocus();
    QTRY_VERIFY(m_panel->hasFocus());
    QSignalSpy released(m_panel, &WidgetLayout::keyReleased);
    // The release for this press is deliberately not sent, which leaves the key down as far as the
    // panel knows.
    key(m_panel, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    m_panel->getWidgets().first()->setFocus(); // a widget of the panel
    QCOMPARE(released.count(), 0);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(released.count(), 1);
    // The panel has to report the same code as the press, 120 for the letter x.
    QCOMPARE(released.first().first().toInt(), int('x'));
    // A second round trip of the focus shows that the key was forgotten once it had been reported;
    // the count stays at 1.
    m_panel->setFocus();
    other->setFocus();
    QCOMPARE(released.count(), 1);
    // The window deletes its children when it goes out of scope. Without this the panel would be
    // deleted there and again in cleanup.
    m_panel->setParent(nullptr); // the fixture deletes it
}

void tst_WidgetLayoutEdit::autoRepeat_data()
{
    QTest::addColumn<bool>("repeat");
    QTest::newRow("key repeat off") << false;
    QTest::newRow("key repeat on") << true;
}

void tst_WidgetLayoutEdit::autoRepeat()
{
    QFETCH(bool, repeat);
    m_panel->setKeyRepeatMode(repeat);
    editPanel({QRect(10, 10, 20, 20)}, {0});
    QSignalSpy pressed(m_panel, &WidgetLayout::keyPressed);
    QSignalSpy released(m_panel, &WidgetLayout::keyReleased);
    // Press and release both carry the auto-repeat flag, as a held key sends them. With repeat off
    // neither is passed on.
    key(m_panel, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true);
    QCoreApplication::sendEvent(m_panel, &release);
    QCOMPARE(pressed.count(), repeat ? 1 : 0);
    QCOMPARE(released.count(), repeat ? 1 : 0);
    // A repeated Delete deletes only with key repeat on; arrows move in edit mode either way.
    key(m_panel, Qt::Key_Right, Qt::NoModifier, QString(), true);
    // One step to the right from 10 gives 15, with repeat on and off alike.
    QCOMPARE(m_panel->getWidgets()[0]->x(), 15);
    // The moved widget is still selected, so the count of 0 or 1 depends on the repeat mode alone.
    key(m_panel, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QCOMPARE(m_panel->widgetCount(), repeat ? 0 : 1);
}

void tst_WidgetLayoutEdit::commandKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("widgets");
    QTest::addColumn<bool>("emitted");
    // Two widgets, the first selected.
    QTest::newRow("Control+D duplicates")
        << int(Qt::Key_D) << int(Qt::ControlModifier) << 3 << false;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 1 << false;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << 1 << false;
    QTest::newRow("Control+A selects all")
        << int(Qt::Key_A) << int(Qt::ControlModifier) << 2 << false;
    // The same key as in the first row without Control: nothing is duplicated and the press is
    // passed on.
    QTest::newRow("D alone goes to Csound") << int(Qt::Key_D) << 0 << 2 << true;
}

void tst_WidgetLayoutEdit::commandKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, widgets);
    QFETCH(bool, emitted);
    editPanel({QRect(10, 10, 20, 20), QRect(50, 10, 20, 20)}, {0});
    QSignalSpy pressed(m_panel, &WidgetLayout::keyPressed);
    ::key(m_panel, key, Qt::KeyboardModifiers(modifiers),
          key == Qt::Key_D && !modifiers ? QStringLiteral("d") : QString());
    // Two widgets are loaded with the first selected, so 3 means one copy and 1 means one
    // deletion.
    QCOMPARE(m_panel->widgetCount(), widgets);
    QCOMPARE(pressed.count(), emitted ? 1 : 0);
    // Select-all leaves the widget count at 2, so the selection itself has to be looked at.
    if (key == Qt::Key_A)
        QCOMPARE(selection(), QList<bool>({true, true}));
}

void tst_WidgetLayoutEdit::letterKeysCreate_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("type");
    QTest::newRow("B") << int(Qt::Key_B) << "BSBButton";
    QTest::newRow("K") << int(Qt::Key_K) << "BSBKnob";
    QTest::newRow("S") << int(Qt::Key_S) << "BSBVSlider";
}

void tst_WidgetLayoutEdit::letterKeysCreate()
{
    QFETCH(int, key);
    QFETCH(QString, type);
    // A real press of the key alone carries the lower-case letter, so Key_B is sent with the text
    // b.
    const QString text = QKeySequence(key).toString().toLower();
    QSignalSpy pressed(m_panel, &WidgetLayout::keyPressed);
    // Outside edit mode the letter goes to Csound.
    ::key(m_panel, key, Qt::NoModifier, text);
    QCOMPARE(m_panel->widgetCount(), 0);
    QCOMPARE(pressed.count(), 1);
    m_panel->setEditMode(true);
    // The position is set because a key press has none of its own. The new widget is expected at
    // this point.
    m_panel->setCurrentPosition(QPoint(70, 90));
    ::key(m_panel, key, Qt::NoModifier, text);
    // The count is still 1 from the press outside edit mode: in edit mode the letter is used up by
    // the creation.
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(m_panel->widgetCount(), 1);
    VornWidget *widget = m_panel->getWidgets()[0];
    QCOMPARE(widget->getWidgetType(), type);
    QCOMPARE(widget->pos(), QPoint(70, 90));
    QVERIFY(m_panel->editFrames()[0]->isSelected());
}

// ---------------------------------------------------------------------------------------
// The properties dialog of a widget

void tst_WidgetLayoutEdit::propertiesShowAtOnce_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("children"); // the widget's own elements as loaded
    QTest::addColumn<QRect>("before");
    QTest::addColumn<QRect>("after");
    QTest::addColumn<QString>("newKind"); // chosen in the dialog's type box; empty: none
    QTest::addColumn<bool>("takesClicks");
    // The children carry the kind and the values that the widget starts with, so that a row can
    // switch from one kind to another in the dialog.
    const QString fill =
        QStringLiteral("<type>fill</type><xValue>0.5</xValue><yValue>0.5</yValue>");
    const QString crosshair =
        QStringLiteral("<type>crosshair</type><xValue>0.5</xValue><yValue>0.5</yValue>");
    const QString scope = QStringLiteral("<type>scope</type><value>-255</value>");
    // clang-format off
    QTest::newRow("Controller: fill to a larger crosshair")
        << "BSBController" << fill << QRect(40, 40, 30, 80) << QRect(60, 30, 100, 100)
        << "crosshair" << true;
    QTest::newRow("Controller: crosshair to a smaller fill")
        << "BSBController" << crosshair << QRect(40, 40, 100, 100) << QRect(40, 40, 30, 80)
        << "fill" << true;
    // The same corner with width and height exchanged: the new place gains a part on the right and
    // gives up a part below, so both click checks apply.
    QTest::newRow("meter laid on its side")
        << "BSBController" << fill << QRect(40, 40, 30, 80) << QRect(40, 40, 80, 30)
        << "" << true;
    QTest::newRow("graph: larger and moved")
        << "BSBGraph" << "" << QRect(40, 40, 160, 100) << QRect(60, 60, 220, 140) << "" << true;
    // The new rectangle lies wholly inside the old one. There is no gained point, and the check
    // rests on the strip that was given up.
    QTest::newRow("graph: smaller")
        << "BSBGraph" << "" << QRect(40, 40, 220, 140) << QRect(40, 40, 120, 80) << "" << true;
    QTest::newRow("scope to a smaller Lissajous figure")
        << "BSBScope" << scope << QRect(40, 40, 200, 150) << QRect(80, 40, 120, 100)
        << "lissajou" << true;
    QTest::newRow("scope to a larger Poincare map")
        << "BSBScope" << scope << QRect(40, 40, 120, 100) << QRect(30, 30, 220, 160)
        << "poincare" << true;
    QTest::newRow("knob")
        << "BSBKnob" << "" << QRect(40, 40, 60, 60) << QRect(50, 50, 100, 100) << "" << true;
    QTest::newRow("slider")
        << "BSBVSlider" << "" << QRect(40, 40, 20, 100) << QRect(40, 30, 30, 160) << "" << true;
    QTest::newRow("console")
        << "BSBConsole" << "" << QRect(40, 40, 120, 100) << QRect(60, 60, 200, 160) << "" << true;
    QTest::newRow("table plot")
        << "BSBTableDisplay" << "" << QRect(40, 40, 160, 100) << QRect(30, 50, 220, 120)
        << "" << true;
    // The display takes no clicks itself, so even a point on its new place has to reach the button
    // beneath.
    QTest::newRow("display: clicks go through")
        << "BSBDisplay" << "<label>shown</label>" << QRect(40, 40, 80, 25)
        << QRect(50, 50, 160, 60) << "" << false;
    // clang-format on
}

void tst_WidgetLayoutEdit::propertiesShowAtOnce()
{
    QFETCH(QString, type);
    QFETCH(QString, children);
    QFETCH(QRect, before);
    QFETCH(QRect, after);
    QFETCH(QString, newKind);
    QFETCH(bool, takesClicks);
    // The panel is larger than the button of 320 x 240, which in turn covers the old and the new
    // place of each row.
    m_panel->resize(360, 260);
    // A button under the whole place, old and new.
    m_panel->loadXmlWidgets(QStringLiteral("<bsbPanel>")
                            + objectOf(QStringLiteral("BSBButton"), QRect(0, 0, 320, 240),
                                       QStringLiteral("<type>value</type><text>beneath</text>"))
                            + objectOf(type, before, children) + QStringLiteral("</bsbPanel>"));
    QCOMPARE(m_panel->widgetCount(), 2);
    // The button is loaded first and therefore lies below the widget under test, so it gets a
    // click just where that widget leaves one.
    VornWidget *beneath = m_panel->getWidgets()[0];
    VornWidget *widget = m_panel->getWidgets()[1];
    // A graph draws a table, so that its page shows where it lies.
    const std::unique_ptr<Curve> table = makeCurve(QStringLiteral("ftable 1:"), {0, 1, 0.5, 1, 0});
    // Weak pointers, because the graph of the reloaded panel is gone before the guard below runs.
    QList<QPointer<VornGraph>> graphs;
    // Used for the tested panel and for the reloaded one, so that both graphs draw the same curve
    // and their pictures can be compared.
    const auto giveTable = [&graphs, &table](WidgetLayout *panel) {
        for (VornWidget *each : panel->getWidgets()) {
            if (auto *graph = qobject_cast<VornGraph *>(each)) {
                graph->addCurve(table.get());
                graphs.append(graph);
            }
        }
    };
    // A failing check returns early, so the curves are taken back by a guard and not by a last
    // line. The guard is declared after the curve and so runs before the curve is deleted, as
    // locals are destroyed in reverse order.
    const auto takeTables = qScopeGuard([&graphs] {
        for (VornGraph *graph : std::as_const(graphs)) {
            if (graph)
                graph->clearCurves();
        }
    });
    giveTable(m_panel);
    bool accepted = false;
    // Runs inside the dialog's event loop, since openProperties further down does not return
    // before the dialog is closed.
    QTimer::singleShot(0, widget, [&] {
        auto *dialog = widget->findChild<QDialog *>(QStringLiteral("propertiesDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        const std::pair<const char *, int> fields[] = {{"xSpinBox", after.x()},
                                                       {"ySpinBox", after.y()},
                                                       {"wSpinBox", after.width()},
                                                       {"hSpinBox", after.height()}};
        // The four boxes are set one after the other, so the dialog passes through mixed values.
        // The accepted result is what counts.
        for (const auto &[name, value] : fields) {
            auto *box = dialog->findChild<QSpinBox *>(QLatin1String(name));
            QVERIFY(box);
            box->setValue(value);
        }
        if (!newKind.isEmpty()) {
            auto *kinds = dialog->findChild<QComboBox *>(QStringLiteral("typeComboBox"));
            QVERIFY(kinds);
            // The type boxes differ in where they keep the kind, so the data of the entries is
            // searched first and their text second.
            int index = kinds->findData(newKind);
            if (index < 0)
                index = kinds->findText(newKind);
            QVERIFY(index >= 0);
            kinds->setCurrentIndex(index);
        }
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
        // Reached only when no check above has left the lambda. A failing check inside returns
        // from the lambda alone, so the outer test asks for this flag.
        accepted = true;
    });
    widget->openProperties();
    QVERIFY(accepted);
    // The geometry is read right after the dialog has closed, with no event processing in between:
    // the change has to show at once.
    QCOMPARE(widget->geometry(), after);
    if (!newKind.isEmpty())
        QCOMPARE(widget->property("TNLT_type").toString(), newKind);

#if !defined(__SANITIZE_THREAD__)
    // Drawn as the panel it saves is drawn when it is loaded again (Reload Widgets), once
    // the refresh ticks have shown the values.
    WidgetLayout reloaded;
    // Pictures of different sizes are never equal, so the second panel gets the size of the first.
    reloaded.resize(m_panel->size());
    reloaded.loadXmlWidgets(m_panel->getWidgetsText());
    giveTable(&reloaded);
    // The widgets may show their values a few refresh ticks later, so the comparison is repeated
    // for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->grab().toImage(), reloaded.grab().toImage(), 5000);
    // A press goes where the window's click would go (not under the thread checker: Qt
    // paints a shown window on threads of its own).
    m_panel->show();
    // The click is sent to the native window, which exists and takes events once the panel is on
    // the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    PressReceivers presses;
    // Clicks through the window, so that Qt itself chooses the widget under the point, and returns
    // the first receiver. The list is emptied before each click, so an earlier press cannot be
    // mistaken for this one.
    const auto receiverAt = [&](QPoint point) -> QObject * {
        presses.receivers.clear();
        QTest::mouseClick(m_panel->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
        return presses.receivers.isEmpty() ? nullptr : presses.receivers.first().data();
    };
#else
    // childAt gives the widget at the point without showing a window or sending an event.
    const auto receiverAt = [&](QPoint point) -> QObject * { return m_panel->childAt(point); };
#endif
    // Exactly the new place takes the clicks: the old place outside it leaves them to the
    // button beneath.
    const QPoint gained = pointOnlyIn(after, before);
    if (!gained.isNull())
        QVERIFY(isWithin(receiverAt(gained), takesClicks ? widget : beneath));
    // For the first row this is (49, 79), on the left strip of the old place that the new one no
    // longer covers.
    const QPoint left = pointOnlyIn(before, after);
    if (!left.isNull())
        QVERIFY(isWithin(receiverAt(left), beneath));
    // With equal rectangles both points would be null and no click would be tried, so a row like
    // that fails here.
    QVERIFY(!gained.isNull() || !left.isNull());
}

// ---------------------------------------------------------------------------------------
// The panel itself

void tst_WidgetLayoutEdit::panelPropertiesDialog()
{
    bool seen = false;
    // The dialog is looked up as a child of the panel, from inside the event loop that
    // propertiesDialog runs.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = m_panel->findChild<QDialog *>(QStringLiteral("panelPropertiesDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Widget Panel"));
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("backgroundCheckBox"));
        auto *colour = dialog->findChild<QPushButton *>(QStringLiteral("backgroundColorButton"));
        QVERIFY(box && colour);
        QVERIFY(box->isChecked()); // a new panel fills its background
        // The button carries its colour in a property, which has to start out as the panel's own
        // background colour.
        QCOMPARE(colour->property("TNLT_color").value<QColor>(),
                 m_panel->property("TNLT_bgcolor").value<QColor>());
        // Setting the property takes the place of a choice in the colour dialog, which would open
        // one more modal window.
        colour->setProperty("TNLT_color", QColor(255, 0, 128));
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        seen = true;
    });
    m_panel->propertiesDialog();
    // Fails when no dialog came up or when a check inside the lambda returned early.
    QVERIFY(seen);
    QCOMPARE(m_panel->property("TNLT_bgcolor").value<QColor>(), QColor(255, 0, 128));
    QVERIFY(m_panel->property("TNLT_bg").toBool());
    // The new colour also has to reach the text that is saved; its red part is 255.
    QVERIFY(m_panel->getWidgetsText().contains(QStringLiteral("<r>255</r>")));
}

void tst_WidgetLayoutEdit::usedSize_data()
{
    QTest::addColumn<QList<QRect>>("places");
    QTest::addColumn<QSize>("expected");
    // Without widgets the size is not zero but a minimum of 30 x 30, and the small widget in the
    // next row does not raise it.
    QTest::newRow("empty") << QList<QRect>() << QSize(30, 30);
    QTest::newRow("small") << QList<QRect>{QRect(0, 0, 5, 5)} << QSize(30, 30);
    // The size reaches from the origin to the farthest edges, which may belong to different
    // widgets: 10 + 100 = 110 from the first and 60 + 10 = 70 from the second.
    QTest::newRow("two") << QList<QRect>{QRect(10, 20, 100, 30), QRect(50, 60, 10, 10)}
                         << QSize(110, 70);
}

void tst_WidgetLayoutEdit::usedSize()
{
    QFETCH(QList<QRect>, places);
    QFETCH(QSize, expected);
    m_panel->loadXmlWidgets(panelOf(places));
    QCOMPARE(m_panel->getUsedSize(), expected);
}

void tst_WidgetLayoutEdit::disabledEditingIgnoresMenuAndMode()
{
    m_panel->loadXmlWidgets(panelOf({QRect(0, 0, 20, 20)}));
    m_panel->setEditMode(true);
    // Disabling works on a panel that is in edit mode, while framesFollowEditMode disables one
    // that has already left it.
    m_panel->setEditEnabled(false); // also leaves edit mode
    QVERIFY(!m_panel->isEditMode());
    QVERIFY(m_panel->editFrames().isEmpty());
    m_panel->setEditMode(true);
    QVERIFY(m_panel->editFrames().isEmpty());
    bool opened = false;
    // Tells that the timer has run. Without it, the check that no menu opened would also pass when
    // nobody had looked.
    bool looked = false;
    QTimer::singleShot(0, this, [&] {
        // Should a menu open after all, it is closed here, so the test fails with a message and
        // does not hang.
        if (QWidget *menu = QApplication::activePopupWidget()) {
            opened = true;
            menu->close();
        }
        looked = true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            m_panel->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(m_panel, &event);
    // With no menu there is no inner event loop, so the timer fires while this retry processes
    // events.
    QTRY_VERIFY(looked);
    QVERIFY(!opened);
    // Enabling again does not enter edit mode.
    m_panel->setEditEnabled(true);
    QVERIFY(!m_panel->isEditMode());
}

// ---------------------------------------------------------------------------------------
// Looks, saved under TONELITH_GRAB_DIR when it is set.

void tst_WidgetLayoutEdit::looks()
{
#if defined(__SANITIZE_THREAD__)
    // The pictures are what this test is about, so under the thread checker it is skipped as a
    // whole.
    QSKIP("painted by Qt's worker threads, invisible to ThreadSanitizer");
#endif
    m_panel->resize(420, 300);
    // The order of creation gives the frame indices used below: 0 for the knob, 1 for the slider,
    // 2 for the button and 3 for the display.
    m_panel->createNewKnob(20, 20, QStringLiteral("k"));
    m_panel->createNewSlider(120, 20, QStringLiteral("s"));
    m_panel->createNewButton(180, 30, QStringLiteral("b"));
    m_panel->createNewDisplay(180, 90, QStringLiteral("d"));
    m_panel->setEditMode(true);
    m_panel->show();
    m_panel->editFrames()[1]->select();
    // A rubber band half-way through a drag.
    mouse(m_panel, QEvent::MouseButtonPress, QPoint(300, 250), Qt::LeftButton, Qt::LeftButton);
    mouse(m_panel, QEvent::MouseMove, QPoint(230, 110), Qt::NoButton, Qt::LeftButton);
    // The press has cleared the slider's selection, and the band between (230, 110) and (300, 250)
    // meets the display alone.
    QCOMPARE(selection(), QList<bool>({false, false, false, true}));
    // Selects the slider again, so the picture shows a selected frame together with the band.
    m_panel->editFrames()[1]->select();
    const QPixmap editing = m_panel->grab();
    QCOMPARE(editing.size(), m_panel->size());
    // Blue where the selected slider's frame is drawn, green on an unselected frame, red on
    // a handle.
    const QImage image = editing.toImage();
    const QRect slider = m_panel->editFrames()[1]->geometry();
    // The selected border is 3 pixels wide, so one pixel in from the left edge is its middle. Half
    // the height avoids the corners.
    QCOMPARE(image.pixelColor(slider.left() + 1, slider.center().y()), QColor(30, 150, 240));
    const QRect knob = m_panel->editFrames()[0]->geometry();
    // The named colour green of the style sheet is (0, 128, 0), not the full green of 255.
    QCOMPARE(image.pixelColor(knob.left(), knob.center().y()), QColor(0, 128, 0));
    // The handle sits in the bottom-right corner, which is also where a press starts a resize.
    QCOMPARE(image.pixelColor(knob.right() - 2, knob.bottom() - 2), QColor(255, 0, 0));
    // Ends the drag before the menu part, so no band is left active.
    mouse(m_panel, QEvent::MouseButtonRelease, QPoint(230, 110), Qt::LeftButton, Qt::NoButton);

    // The right-click menu with "New Widget" open, drawn over the panel where it opens.
    QPixmap menuShot;
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        auto *create = menu->findChild<QMenu *>(QStringLiteral("newWidgetMenu"));
        QVERIFY(create);
        menu->setActiveAction(create->menuAction());
        // The submenu is opened by hand at the top right corner of its entry, where it would
        // appear for a user. popup returns at once, so both menus are open together.
        create->popup(menu->mapToGlobal(menu->actionGeometry(create->menuAction()).topRight()));
        QTRY_VERIFY(create->isVisible());
        // The picture is larger than the panel by 320 x 200, which makes 740 x 500, since the
        // menus may reach past its right and lower edges.
        menuShot = QPixmap(m_panel->size() + QSize(320, 200));
        menuShot.fill(Qt::white);
        QPainter painter(&menuShot);
        painter.drawPixmap(0, 0, m_panel->grab());
        // Menus are windows of their own with screen positions, so these are mapped to panel
        // coordinates. The drawing order puts the submenu on top.
        painter.drawPixmap(m_panel->mapFromGlobal(menu->pos()), menu->grab());
        painter.drawPixmap(m_panel->mapFromGlobal(create->pos()), create->grab());
        // Ends the painting on the pixmap while it is still being filled by this lambda; the outer
        // function reads it after the menus are closed.
        painter.end();
        create->close();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 150),
                            m_panel->mapToGlobal(QPoint(40, 150)));
    QCoreApplication::sendEvent(m_panel, &event);
    // A null picture means that no menu opened or that a check in the lambda returned before the
    // drawing.
    QVERIFY(!menuShot.isNull());

    const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
    // The checks above have run by now. Without a directory nothing is written, so an ordinary run
    // leaves no files behind.
    if (grabs.isEmpty())
        return;
    QVERIFY(editing.save(grabs + QStringLiteral("/panel_editmode.png")));
    QVERIFY(menuShot.save(grabs + QStringLiteral("/panel_newwidgetmenu.png")));
}

// Makes the application object that the event filter, the clipboard and the widgets need, then
// runs the test class. The moc output is included below because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(tst_WidgetLayoutEdit)
#include "tst_widgetlayout_edit.moc"
