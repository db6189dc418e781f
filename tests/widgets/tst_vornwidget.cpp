/*
 * Checks the behaviour shared by widgets derived from VornWidget: settings stored under TNLT_
 * property names, geometry and value flags, engine messages, the XML head, the properties dialog
 * and the context menu. TestWidget supplies the small overrides the abstract base needs and counts
 * setting changes, while PlainObject serves as the reference for how Qt's own dynamic properties
 * act. A typical test sets properties, calls applyInternalProperties, and then reads the result
 * back through getters, geometry, dialog boxes or menu texts. Messages sent from another thread
 * wait until applyPendingMessages or a panel's tick runs on the GUI thread. Dialog tests must
 * schedule their callback through whenDialogOpen before calling openProperties.
 */
#include "widgets/vornwidget.h"

#include "base/clampedint.h"
#include "base/userprompt.h"
#include "panel/widgetlayout.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QXmlStreamWriter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

// The base is abstract: a minimal kind that answers MIDI when asked to.
class TestWidget : public VornWidget
{
public:
    explicit TestWidget(bool midi = false, QWidget *parent = nullptr)
        : VornWidget(parent)
        , m_midi(midi)
    {}
    QString getWidgetLine() override { return QString(); }
    QString getWidgetType() override { return QStringLiteral("BSBTest"); }
    // createXmlWriter leaves the bsbObject root element open so that a widget kind can add its own
    // elements; this one adds none and just closes the root. The buffer is cleared first because
    // the writer appends to it, so a second call would otherwise return two documents.
    QString getWidgetXmlText() override
    {
        m_xmlText.clear();
        QXmlStreamWriter writer(&m_xmlText);
        createXmlWriter(writer);
        writer.writeEndElement();
        return m_xmlText;
    }
    bool acceptsMidi() override { return m_midi; }
    using VornWidget::createContextMenu;
    // Counts calls of the settingChanged hook, to be compared with the change events of a plain
    // QObject.
    int settingChanges = 0;

protected:
    // Counts the change and then passes it on, so the base still reacts to the setting as it does
    // for other widgets.
    void settingChanged(const QByteArray &name) override
    {
        ++settingChanges;
        VornWidget::settingChanged(name);
    }

private:
    bool m_midi;
};

// Qt Test runs the private slots in declaration order: initTestCase once, cleanup after each test
// function or data row. A slot ending in _data fills the table for the slot of the same name
// without that ending.
class tst_VornWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void defaults();
    void uuidsDiffer();
    void uuidFollowsProperty();
    void settingsBehaveAsDynamicProperties_data();
    void settingsBehaveAsDynamicProperties();
    void settingSetThroughQObjectMoves();
    void applyInternalProperties();
    void applyInternalPropertiesClampsNumbers_data();
    void applyInternalPropertiesClampsNumbers();
    void valueFlags();
    void widgetMessage_data();
    void widgetMessage();
    void widgetMessageFromOtherThread();
    void widgetMessageThroughPanel();
    void xmlHead();
    void dialogShowsMidiDefaultsAndOkStoresThem();
    void dialogApplyThenOk();
    void dialogCancelKeepsProperties();
    void updateDialogWindow();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void lockedWidgetHasNoMenu();
    void menuOnPanel();
    void addChn_kEmitsNames();
    void performanceThreadRace();

private:
    // Runs fn once the properties dialog of widget is open, then returns.
    void whenDialogOpen(VornWidget *widget, std::function<void(QDialog *)> fn);
    // Filled by the handler from initTestCase and emptied in cleanup, so requests from one test do
    // not carry over to the next.
    QList<PromptRequest> m_prompts;
    QWidget m_host; // the panel stand-in: widgets are never windows of their own
};

void tst_VornWidget::initTestCase()
{
    // Answers each prompt with Ok at once, so a test run does not stop to wait for a person. The
    // handler captures this and stays installed for the whole run.
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        return QVariant(int(QMessageBox::Ok));
    });
}

void tst_VornWidget::cleanup()
{
    m_prompts.clear();
}

void tst_VornWidget::whenDialogOpen(VornWidget *widget, std::function<void(QDialog *)> fn)
{
    // The zero timer does not fire here but in the next event loop, which is the one
    // openProperties runs, so this must be called first. The lambda copies fn because it runs
    // after this function has returned, and widget as context object drops the call if the widget
    // is gone.
    QTimer::singleShot(0, widget, [widget, fn] {
        auto *dialog = widget->findChild<QDialog *>(QStringLiteral("propertiesDialog"));
        QVERIFY(dialog);
        // Keeps processing events until the dialog is on screen. A failed check here leaves only
        // this lambda, not the test function that scheduled it.
        QTRY_VERIFY(dialog->isVisible());
        // The callbacks passed in finish by closing the dialog, since the calling test goes on
        // only when openProperties returns.
        fn(dialog);
    });
}

void tst_VornWidget::defaults()
{
    // The widget is a stack object with a longer-lived parent. It is destroyed at the end of the
    // test and then removes itself from m_host's children, so the parent does not delete it again.
    TestWidget widget(false, &m_host);
    QCOMPARE(widget.property("TNLT_x").toInt(), 0);
    QCOMPARE(widget.property("TNLT_y").toInt(), 0);
    QCOMPARE(widget.property("TNLT_width").toInt(), 20);
    QCOMPARE(widget.property("TNLT_height").toInt(), 20);
    QCOMPARE(widget.property("TNLT_midicc").toInt(), -3);
    QCOMPARE(widget.property("TNLT_midichan").toInt(), 0);
    QCOMPARE(widget.property("TNLT_visible").toBool(), true);
    QCOMPARE(widget.property("TNLT_description").toString(), QString());
    // An unset channel name is an absent property, not an empty string, so validity is tested
    // rather than the text.
    QVERIFY(!widget.property("TNLT_objectName").isValid());
    // Lower-case hex digits in groups of 8-4-4-4-12 inside braces; upper-case digits would fail
    // the match.
    const QRegularExpression braced(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    QVERIFY2(braced.match(widget.getUuid()).hasMatch(), qPrintable(widget.getUuid()));
    QCOMPARE(widget.getUuid(), widget.property("TNLT_uuid").toString());
    QCOMPARE(widget.getChannelName(), QString());
    QCOMPARE(widget.getChannel2Name(), QString());
    QCOMPARE(widget.getValue(), 0.0);
    QCOMPARE(widget.getValue2(), 0.0);
    QVERIFY(!widget.isValueChanged());
    QVERIFY(!widget.isValue2Changed());

    widget.applyInternalProperties();
    QCOMPARE(widget.geometry(), QRect(0, 0, 20, 20));
}

void tst_VornWidget::uuidsDiffer()
{
    TestWidget first(false, &m_host);
    TestWidget second(false, &m_host);
    QVERIFY(first.getUuid() != second.getUuid());
}

// getUuid follows the property at once, without applyInternalProperties. Setting an invalid
// QVariant removes the property, after which the uuid reads as an empty string.
void tst_VornWidget::uuidFollowsProperty()
{
    TestWidget widget(false, &m_host);
    widget.setProperty("TNLT_uuid", QStringLiteral("{abc}"));
    QCOMPARE(widget.getUuid(), QStringLiteral("{abc}"));
    widget.setProperty("TNLT_uuid", QVariant());
    QCOMPARE(widget.getUuid(), QString());
}

namespace {

using Assignments = QList<std::pair<QByteArray, QVariant>>;

// A plain object's dynamic properties, and how often they change.
class PlainObject : public QObject
{
public:
    int changes = 0;

protected:
    // Qt sends this event when a dynamic property is added, changed or removed, but not when an
    // equal value of the same type is set. The event is still handed on after counting.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange)
            ++changes;
        return QObject::event(event);
    }
};

} // namespace

// Each row is a list of assignments carried out in turn on both objects; the expected result is
// not written down but taken from the plain object.
void tst_VornWidget::settingsBehaveAsDynamicProperties_data()
{
    QTest::addColumn<Assignments>("assignments");
    // An invalid QVariant is Qt's way to remove a dynamic property.
    const QVariant none;
    // Setting TNLT_zeta again updates it in place, so the order stays zeta, alpha even though zeta
    // was written last.
    QTest::newRow("names in the order first set")
        << Assignments{{"TNLT_zeta", 1}, {"TNLT_alpha", QStringLiteral("a")}, {"TNLT_zeta", 2}};
    QTest::newRow("an equal value changes nothing")
        << Assignments{{"TNLT_zeta", 1}, {"TNLT_zeta", 1}};
    // Going from int 1 to double 1.0 is a change although the numbers are equal; the repeated 1.0
    // is not. That makes two changes for three assignments.
    QTest::newRow("the same number of another type changes")
        << Assignments{{"TNLT_zeta", 1}, {"TNLT_zeta", 1.0}, {"TNLT_zeta", 1.0}};
    // Removal gives up the place in the list, so the order ends as alpha, zeta, with four changes
    // counted.
    QTest::newRow("an invalid value removes, a new one comes last")
        << Assignments{{"TNLT_zeta", 1}, {"TNLT_alpha", 2}, {"TNLT_zeta", none}, {"TNLT_zeta", 3}};
    QTest::newRow("removing what is not there") << Assignments{{"TNLT_never", none}};
    QTest::newRow("other names are the object's")
        << Assignments{{"plain", 1}, {"TNLT_zeta", 2}, {"plain", none}, {"plain", 3}};
}

void tst_VornWidget::settingsBehaveAsDynamicProperties()
{
    QFETCH(Assignments, assignments);
    // The widget's settings give what a plain object's dynamic properties give.
    TestWidget widget;
    PlainObject plain;
    // Copies the settings a new widget starts with into the plain object, in the same order, so
    // that both begin the row from the same state.
    const QList<QByteArray> fromStart = widget.dynamicPropertyNames();
    for (const QByteArray &name : fromStart)
        plain.setProperty(name.constData(), widget.property(name.constData()));
    QCOMPARE(plain.dynamicPropertyNames(), fromStart);
    // Copying the starting settings was itself counted in plain.changes, so both counters restart
    // here and cover only the row's assignments.
    widget.settingChanges = 0;
    plain.changes = 0;
    int widgetOtherChanges = 0; // changes of names that stay QObject's reach event()
    for (const auto &[name, value] : assignments) {
        // The qualified call goes past the widget's own property function and reads what QObject
        // itself holds, where names without the TNLT_ prefix live.
        const QVariant before = widget.QObject::property(name.constData());
        // For a name that is not a declared property, QObject::setProperty returns false even when
        // it stores the value, and the widget has to return the same.
        QCOMPARE(widget.setProperty(name.constData(), value),
                 plain.setProperty(name.constData(), value));
        if (!name.startsWith("TNLT_") && before != widget.QObject::property(name.constData()))
            ++widgetOtherChanges;
        // In the same order, the object's other names before the settings'.
        QList<QByteArray> expected = plain.dynamicPropertyNames();
        // Moves the names without the prefix to the front and keeps the order inside both groups.
        // In the last row the plain object ends with zeta, plain, while the widget must list plain
        // before zeta.
        std::stable_partition(expected.begin(), expected.end(),
                              [](const QByteArray &known) { return !known.startsWith("TNLT_"); });
        QCOMPARE(widget.dynamicPropertyNames(), expected);
        for (const QByteArray &known : plain.dynamicPropertyNames())
            QCOMPARE(widget.property(known.constData()), plain.property(known.constData()));
        // The loop above sees only names that still exist; this also covers a name the assignment
        // has just removed.
        QCOMPARE(widget.property(name.constData()).isValid(),
                 plain.property(name.constData()).isValid());
    }
    // In the last row, plain is set, removed and set again, giving 3, and the one TNLT_zeta
    // assignment adds 1, which matches the plain object's 4 events.
    QCOMPARE(widget.settingChanges + widgetOtherChanges, plain.changes);
}

// QObject::setProperty is not virtual, so a call through a QObject pointer stores the value in
// QObject first. The widget must then move it to its own settings, leaving one entry there and
// none behind in QObject.
void tst_VornWidget::settingSetThroughQObjectMoves()
{
    TestWidget widget;
    QSignalSpy channels(&widget, &VornWidget::channelsChanged);
    QObject *object = &widget;
    object->setProperty("TNLT_uuid", QStringLiteral("{through-qobject}"));
    QCOMPARE(widget.property("TNLT_uuid").toString(), QStringLiteral("{through-qobject}"));
    QCOMPARE(widget.getUuid(), QStringLiteral("{through-qobject}"));
    // The move must count as a single change of the uuid, so channelsChanged is emitted once, not
    // once per store.
    QCOMPARE(channels.count(), 1);
    QCOMPARE(widget.dynamicPropertyNames().count("TNLT_uuid"), 1);
    QVERIFY(!object->dynamicPropertyNames().contains("TNLT_uuid"));
    // A name the widget has not held before is moved as well and goes to the end of the list, like
    // a newly added dynamic property.
    object->setProperty("TNLT_brandNew", 7);
    QCOMPARE(widget.property("TNLT_brandNew").toInt(), 7);
    QCOMPARE(widget.dynamicPropertyNames().last(), QByteArray("TNLT_brandNew"));
}

void tst_VornWidget::applyInternalProperties()
{
    TestWidget widget(false, &m_host);
    widget.setProperty("TNLT_x", 12);
    widget.setProperty("TNLT_y", QStringLiteral("34")); // as the XML reader may leave it
    widget.setProperty("TNLT_width", 56);
    widget.setProperty("TNLT_height", 78);
    widget.setProperty("TNLT_objectName", QStringLiteral("amp"));
    widget.setProperty("TNLT_objectName2", QStringLiteral("pan"));
    widget.setProperty("TNLT_description", QStringLiteral("gain"));
    widget.setProperty("TNLT_visible", false);
    widget.applyInternalProperties();
    QCOMPARE(widget.geometry(), QRect(12, 34, 56, 78));
    QCOMPARE(widget.getChannelName(), QStringLiteral("amp"));
    QCOMPARE(widget.getChannel2Name(), QStringLiteral("pan"));
    QCOMPARE(widget.getDescription(), QStringLiteral("gain"));
    // m_host is not shown, so isVisible would be false whatever the setting; isHidden looks at the
    // widget's own state.
    QVERIFY(widget.isHidden());
    // Applying the properties marks the value as changed although no value was set, and
    // refreshWidget clears the mark.
    QVERIFY(widget.isValueChanged());
    widget.refreshWidget();
    QVERIFY(!widget.isValueChanged());
}

// Numbers that reach the geometry from the engine (widgetMessage) or a file never make an
// undefined double-to-int conversion.
void tst_VornWidget::applyInternalPropertiesClampsNumbers_data()
{
    // The same input is used for x, width and the MIDI CC, but only x has its expected result in
    // the table; the others are computed in the test.
    QTest::addColumn<QVariant>("x");
    QTest::addColumn<int>("expectedX");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    QTest::addRow("NaN")            << QVariant(nan)                    << 0;
    // Numbers are held within plus or minus 16777216, so 1e300 ends at the upper limit. NaN and
    // text that is no number become 0, and 7.9 is cut to 7, not rounded.
    QTest::addRow("huge")           << QVariant(1e300)                  << (1 << 24);
    QTest::addRow("minus infinity") << QVariant(-inf)                   << -(1 << 24);
    QTest::addRow("fraction")       << QVariant(7.9)                    << 7;
    QTest::addRow("text")           << QVariant(QStringLiteral("abc"))  << 0;
    // clang-format on
}

void tst_VornWidget::applyInternalPropertiesClampsNumbers()
{
    QFETCH(QVariant, x);
    QFETCH(int, expectedX);
    TestWidget widget(true, &m_host);
    widget.setProperty("TNLT_x", x);
    widget.setProperty("TNLT_width", x);
    widget.setProperty("TNLT_midicc", x);
    widget.applyInternalProperties();
    QCOMPARE(widget.geometry().x(), expectedX);
    // Width has narrower bounds than x: the huge row gives 16777216, which Qt limits to
    // QWIDGETSIZE_MAX, 16777215, and minus infinity gives 0 because a width cannot be negative.
    QCOMPARE(widget.geometry().width(), qBound(0, clampedInt(x), QWIDGETSIZE_MAX));
    // The MIDI CC reaches the dialog's box, which shows the nearest bound.
    widget.createPropertiesDialog();
    // The box is there because the widget was created with MIDI accepted; a widget without MIDI
    // has none, as dialogApplyThenOk checks.
    auto *cc = widget.findChild<QSpinBox *>(QStringLiteral("midiccSpinBox"));
    QVERIFY(cc);
    // With the box running from 0 to 119, the huge row shows 119, minus infinity shows 0 and 7.9
    // shows 7.
    QCOMPARE(cc->value(), qBound(0, clampedInt(x), 119));
}

// The two values have separate changed flags. Text and numbers both raise the first flag, and
// refreshWidget has to lower it before the next step can show that a new call raises it.
void tst_VornWidget::valueFlags()
{
    TestWidget widget(false, &m_host);
    widget.setValue(QStringLiteral("text"));
    QVERIFY(widget.isValueChanged());
    QVERIFY(!widget.isValue2Changed());
    QCOMPARE(widget.getStringValue(), QStringLiteral("text"));
    widget.refreshWidget();
    QVERIFY(!widget.isValueChanged());

    widget.setValue(0.25);
    QVERIFY(widget.isValueChanged());
    QCOMPARE(widget.getValue(), 0.25);
    widget.refreshWidget();

    // Writing the second value must leave the first alone: its flag stays down after the refresh
    // and it still reads 0.25.
    widget.setValue2(-1.5);
    QVERIFY(!widget.isValueChanged());
    QVERIFY(widget.isValue2Changed());
    QCOMPARE(widget.getValue2(), -1.5);
    QCOMPARE(widget.getValue(), 0.25);
}

void tst_VornWidget::widgetMessage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("numeric");
    // An invalid expected value means the message must not create the property.
    QTest::addColumn<QVariant>("expected");
    // clang-format off
    QTest::addRow("text to an existing property")   << "TNLT_description" << false << QVariant(QStringLiteral("new"));
    // The default CC is replaced by a double, so the stored type follows the message and not the
    // value that was there.
    QTest::addRow("number to an existing property") << "TNLT_midicc"      << true  << QVariant(5.0);
    QTest::addRow("unknown property: nothing")      << "TNLT_label"       << false << QVariant();
    QTest::addRow("unknown numeric: nothing")       << "TNLT_maximum"     << true  << QVariant();
    // clang-format on
}

void tst_VornWidget::widgetMessage()
{
    QFETCH(QString, path);
    QFETCH(bool, numeric);
    QFETCH(QVariant, expected);
    TestWidget widget(false, &m_host);
    // The two widgetMessage overloads are chosen by argument type. Both are called on the GUI
    // thread here, so the property can be read straight afterwards without applyPendingMessages.
    if (numeric)
        widget.widgetMessage(path, 5.0);
    else
        widget.widgetMessage(path, QStringLiteral("new"));
    const QVariant value = widget.property(path.toLocal8Bit().constData());
    QCOMPARE(value.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(value, expected);
        // QVariant treats an int 5 and a double 5.0 as equal, so the type needs a check of its
        // own.
        if (numeric)
            QCOMPARE(value.typeId(), QMetaType::Double);
    }
}

// Off the GUI thread the property write is handed to the GUI thread.
void tst_VornWidget::widgetMessageFromOtherThread()
{
    TestWidget widget(false, &m_host);
    QThread *thread = QThread::create([&widget] {
        widget.widgetMessage(QStringLiteral("TNLT_description"), QStringLiteral("from engine"));
        widget.widgetMessage(QStringLiteral("TNLT_x"), 33.0);
        // A name the widget does not have may be queued as well; applying it must not disturb the
        // other messages.
        widget.widgetMessage(QStringLiteral("TNLT_nothing"), 1.0);
    });
    thread->start();
    // Waiting blocks the GUI thread without running its event loop, so no queued work can slip in
    // before the checks below. The thread must also have finished before it is deleted.
    QVERIFY(thread->wait(5000));
    delete thread;
    // Nothing changes until the panel's tick applies the waiting messages on the GUI thread.
    QCOMPARE(widget.property("TNLT_description").toString(), QString());
    widget.applyPendingMessages();
    QCOMPARE(widget.property("TNLT_description").toString(), QStringLiteral("from engine"));
    QCOMPARE(widget.property("TNLT_x").toDouble(), 33.0);
    widget.applyPendingMessages(); // nothing left
    QCOMPARE(widget.property("TNLT_x").toDouble(), 33.0);
}

// The engine's "channel/property" values reach the property at the panel's next tick.
void tst_VornWidget::widgetMessageThroughPanel()
{
    WidgetLayout panel;
    // Created on the heap because the panel, as its parent, deletes it.
    auto *widget = new TestWidget(false, &panel);
    widget->setProperty("TNLT_objectName", QStringLiteral("s1"));
    widget->applyInternalProperties();
    panel.registerWidget(widget);
    QThread *engine = QThread::create([&panel] {
        // The part before the slash is the channel name that selects the widget, and the rest is
        // the property to write: s1 and TNLT_description here.
        panel.newValue(std::pair<QString, QString>(QStringLiteral("s1/TNLT_description"),
                                                   QStringLiteral("from engine")));
        panel.newValue(std::pair<QString, double>(QStringLiteral("s1/TNLT_y"), 12.0));
    });
    engine->start();
    QVERIFY(engine->wait(5000));
    delete engine;
    // Runs the event loop until the panel's tick has delivered the text. TNLT_y needs no wait of
    // its own, as both messages were queued before the loop ran.
    QTRY_COMPARE(widget->property("TNLT_description").toString(), QStringLiteral("from engine"));
    QCOMPARE(widget->property("TNLT_y").toDouble(), 12.0);
    QCOMPARE(widget->getValue(), 0.0); // a property message is not a value
}

// The elements come in a fixed order that does not depend on the order of the setProperty calls:
// description is set before x but written last. Values still at their default, such as y and the
// width of 20, are written too.
void tst_VornWidget::xmlHead()
{
    TestWidget widget(false, &m_host);
    widget.setProperty("TNLT_uuid", QStringLiteral("{u}"));
    widget.setProperty("TNLT_objectName", QStringLiteral("a&b"));
    widget.setProperty("TNLT_description", QStringLiteral("<d>"));
    widget.setProperty("TNLT_x", 5);
    widget.setProperty("TNLT_midichan", 3);
    widget.setProperty("TNLT_midicc", 7);
    widget.applyInternalProperties();
    // The comparison is exact, including indentation and line ends. Markup characters in values
    // must be escaped, so a&b becomes a&amp;b.
    QCOMPARE(widget.getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBTest\" version=\"2\">\n"
                            "    <objectName>a&amp;b</objectName>\n"
                            "    <x>5</x>\n"
                            "    <y>0</y>\n"
                            "    <width>20</width>\n"
                            "    <height>20</height>\n"
                            "    <uuid>{u}</uuid>\n"
                            "    <visible>true</visible>\n"
                            "    <midichan>3</midichan>\n"
                            "    <midicc>7</midicc>\n"
                            "    <description>&lt;d&gt;</description>\n"
                            "</bsbObject>"));
}

// The default CC of -3 lies below the box's range, so the dialog shows 0, and pressing OK stores
// that 0 even though the user did not touch the box.
void tst_VornWidget::dialogShowsMidiDefaultsAndOkStoresThem()
{
    TestWidget widget(true, &m_host);
    widget.applyInternalProperties();
    QSignalSpy accepted(&widget, &VornWidget::propertiesAccepted);
    QSignalSpy changed(&widget, &VornWidget::widgetChanged);
    // The box cannot show -1, so reading 0 later also proves that the callback ran.
    int shownCc = -1;
    whenDialogOpen(&widget, [&shownCc](QDialog *dialog) {
        shownCc = dialog->findChild<QSpinBox *>(QStringLiteral("midiccSpinBox"))->value();
        dialog->findChild<QLineEdit *>(QStringLiteral("nameLineEdit"))
            ->setText(QStringLiteral("k1"));
        dialog->findChild<QSpinBox *>(QStringLiteral("xSpinBox"))->setValue(40);
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
    });
    widget.openProperties();
    QCOMPARE(shownCc, 0);
    QCOMPARE(widget.property("TNLT_midicc").toInt(), 0);
    QCOMPARE(widget.property("TNLT_objectName").toString(), QStringLiteral("k1"));
    QCOMPARE(widget.getChannelName(), QStringLiteral("k1"));
    QCOMPARE(widget.geometry().x(), 40);
    // One press of OK reports acceptance once and the widget change once.
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(changed.count(), 1);
}

void tst_VornWidget::dialogApplyThenOk()
{
    TestWidget widget(false, &m_host);
    widget.applyInternalProperties();
    QSignalSpy accepted(&widget, &VornWidget::propertiesAccepted);
    whenDialogOpen(&widget, [](QDialog *dialog) {
        QVERIFY(!dialog->findChild<QSpinBox *>(QStringLiteral("midiccSpinBox")));
        // Apply stores and reports like OK but keeps the dialog open, so the OK that follows gives
        // the second propertiesAccepted signal.
        dialog->findChild<QPushButton *>(QStringLiteral("applyButton"))->click();
        QVERIFY(dialog->isVisible());
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
    });
    widget.openProperties();
    QCOMPARE(accepted.count(), 2);
}

// Text typed into the dialog stays in its fields until Apply or OK. Cancel therefore leaves the
// channel name at old and emits no acceptance.
void tst_VornWidget::dialogCancelKeepsProperties()
{
    TestWidget widget(false, &m_host);
    widget.setProperty("TNLT_objectName", QStringLiteral("old"));
    widget.applyInternalProperties();
    QSignalSpy accepted(&widget, &VornWidget::propertiesAccepted);
    whenDialogOpen(&widget, [](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("nameLineEdit"))
            ->setText(QStringLiteral("new"));
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    widget.openProperties();
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(widget.getChannelName(), QStringLiteral("old"));
}

void tst_VornWidget::updateDialogWindow()
{
    TestWidget widget(true, &m_host);
    widget.applyInternalProperties();
    widget.updateDialogWindow(7, 2); // no dialog yet: a debug line, nothing else
    int cc = -1;
    int channel = -1;
    whenDialogOpen(&widget, [&widget, &cc, &channel](QDialog *dialog) {
        // With the dialog open, the call puts the controller number 7 and the channel 2 into its
        // boxes. They are copied out inside the callback, while the dialog is known to exist.
        widget.updateDialogWindow(7, 2);
        cc = dialog->findChild<QSpinBox *>(QStringLiteral("midiccSpinBox"))->value();
        channel = dialog->findChild<QSpinBox *>(QStringLiteral("midichanSpinBox"))->value();
        dialog->reject();
    });
    widget.openProperties();
    QCOMPARE(cc, 7);
    QCOMPARE(channel, 2);
}

// Either channel name is enough for the chn_k entry, while MIDI learn depends on acceptsMidi.
void tst_VornWidget::contextMenuEntries_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("channel2");
    QTest::addColumn<bool>("midi");
    QTest::addColumn<bool>("hasAddChannel");
    QTest::addColumn<bool>("hasMidiLearn");
    // clang-format off
    QTest::addRow("no channels")          << ""  << ""  << false << false << false;
    QTest::addRow("only a second channel") << ""  << "y" << false << true  << false;
    QTest::addRow("channel, MIDI")        << "x" << ""  << true  << true  << true;
    // clang-format on
}

void tst_VornWidget::contextMenuEntries()
{
    QFETCH(QString, channel);
    QFETCH(QString, channel2);
    QFETCH(bool, midi);
    QFETCH(bool, hasAddChannel);
    QFETCH(bool, hasMidiLearn);
    TestWidget widget(midi, &m_host);
    widget.setProperty("TNLT_objectName", channel);
    widget.setProperty("TNLT_objectName2", channel2);
    widget.applyInternalProperties();
    // The caller owns the returned menu. It is declared after the widget and so is destroyed
    // before it.
    std::unique_ptr<QMenu> menu(widget.createContextMenu());
    QVERIFY(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    QCOMPARE(texts.first(), QStringLiteral("&Properties"));
    QCOMPARE(texts.contains(QStringLiteral("Add chn_k to csd")), hasAddChannel);
    QCOMPARE(texts.contains(QStringLiteral("MIDI learn")), hasMidiLearn);
    QCOMPARE(texts.last(), QStringLiteral("Presets"));
}

// Locking makes createContextMenu return null instead of an empty menu, so callers must check the
// result. Unlocking brings the menu back.
void tst_VornWidget::lockedWidgetHasNoMenu()
{
    TestWidget widget(false, &m_host);
    widget.setLocked(true);
    QVERIFY(!widget.createContextMenu());
    widget.popUpMenu(QPoint(5, 5)); // returns at once: no menu to run
    widget.setLocked(false);
    std::unique_ptr<QMenu> menu(widget.createContextMenu());
    QVERIFY(menu);
}

// On a panel the menu carries the panel's edit and preset actions, in the panel's order.
void tst_VornWidget::menuOnPanel()
{
    // The panel is declared before its child so that the widget is destroyed first; in the
    // opposite order the panel would try to delete a stack object.
    WidgetLayout panel;
    TestWidget widget(true, &panel);
    widget.setProperty("TNLT_objectName", QStringLiteral("x"));
    widget.applyInternalProperties();
    std::unique_ptr<QMenu> menu(widget.createContextMenu());
    QStringList texts;
    // Separators have no text of their own, so they are given a marker here; otherwise the removal
    // of empty texts below would drop them and their positions would go unchecked.
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    texts.removeAll(QString());
    const QStringList expected{"&Properties",
                               "---",
                               "Add chn_k to csd",
                               "---",
                               "MIDI learn",
                               "---",
                               "Align Left",
                               "Align Right",
                               "Align Top",
                               "Align Bottom",
                               "---",
                               "Center Horizontally",
                               "Center Vertically",
                               "---",
                               "Send to back",
                               "Send to Front",
                               "---",
                               "Distribute Horizontally",
                               "Distribute Vertically",
                               "---",
                               "Copy",
                               "Paste",
                               "Cut",
                               "Delete Selected",
                               "Duplicate Selected",
                               "---",
                               "Store Preset",
                               "New Preset",
                               "Recall Preset",
                               "---",
                               "Presets"};
    // The whole list is compared, so adding, renaming or moving a menu action on the panel means
    // changing the expected list as well.
    QCOMPARE(texts, expected);
}

void tst_VornWidget::addChn_kEmitsNames()
{
    TestWidget widget(false, &m_host);
    widget.setProperty("TNLT_objectName2", QStringLiteral("second"));
    widget.applyInternalProperties();
    QSignalSpy spy(&widget, &VornWidget::addChn_kSignal);
    std::unique_ptr<QMenu> menu(widget.createContextMenu());
    // The action is triggered directly, without showing the menu, which would wait for input.
    for (QAction *action : menu->actions()) {
        if (action->text() == QLatin1String("Add chn_k to csd"))
            action->trigger();
    }
    // The first channel name is unset, so it gets no signal; the only one carries second.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QStringLiteral("second"));
}

// A performance-thread stand-in writes values and reads names while the GUI thread applies
// new properties: under ThreadSanitizer this shows the shared state is guarded.
void tst_VornWidget::performanceThreadRace()
{
    TestWidget widget(false, &m_host);
    widget.applyInternalProperties();
    // Both are atomic because the two threads share them: the GUI thread sets stop and the engine
    // thread counts rounds.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    QThread *engine = QThread::create([&] {
        // The upper limit ends the loop even if stop is not set.
        while (!stop && rounds < 100000) {
            widget.setValue(1.0);
            widget.setValue2(2.0);
            widget.setValue(QStringLiteral("s"));
            // The GUI thread sets only names of the form ch0 to ch199, so this does not match; the
            // comparison makes the thread really read the characters of the returned name.
            if (widget.getChannelName() == QLatin1String("never"))
                break;
            (void)widget.getChannel2Name();
            (void)widget.getUuid();
            (void)widget.getStringValue();
            (void)widget.getValue();
            // Posts in round 0 and then every sixteenth, which mixes messages in without flooding
            // the queue.
            if (rounds % 16 == 0)
                widget.widgetMessage(QStringLiteral("TNLT_description"), QStringLiteral("m"));
            ++rounds;
        }
    });
    engine->start();
    for (int i = 0; i < 200; ++i) {
        widget.setProperty("TNLT_objectName", QStringLiteral("ch%1").arg(i));
        widget.setProperty("TNLT_uuid", QStringLiteral("{%1}").arg(i));
        widget.applyInternalProperties();
        widget.applyPendingMessages();
        widget.refreshWidget();
    }
    // Makes sure the engine thread has really run before it is stopped. By then rounds 0, 16 and
    // so on up to 96 have posted at least seven messages.
    QTRY_VERIFY(rounds > 100);
    stop = true;
    QVERIFY(engine->wait(5000));
    delete engine;
    // Messages posted after the last pass of the loop are still waiting, so they are applied once
    // more now that the thread has ended.
    widget.applyPendingMessages();
    QCOMPARE(widget.property("TNLT_description").toString(), QStringLiteral("m"));
    // The last pass has i at 199, and values written by the engine thread must not have altered
    // the name or uuid.
    QCOMPARE(widget.getChannelName(), QStringLiteral("ch199"));
    QCOMPARE(widget.getUuid(), QStringLiteral("{199}"));
}

// Creates the QApplication that widgets need and runs the tests. The moc file is included below
// because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(tst_VornWidget)
#include "tst_vornwidget.moc"
