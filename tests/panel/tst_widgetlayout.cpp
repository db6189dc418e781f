/*
 * Exercises WidgetLayout from panel XML to a running Csound engine. A new panel is made for each
 * test; XML goes in through loadXmlWidgets() and comes back through getWidgetsText(), values enter
 * through newValue() or setValue(), and MIDI bytes wait in a ring until refreshWidgets() takes
 * them out. Many tests call that tick themselves instead of waiting for the timer. Message boxes
 * are caught by a handler that notes them, and recording widgets log the calls the panel makes.
 * The last tests add an engine and then two competing threads.
 */
#include "panel/widgetlayout.h"

#include "base/clampedint.h"
#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "tests/engine/enginetesting.h"
#include "widgets/vornbutton.h"
#include "widgets/vornwidget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// A widget that records what the panel asks of it.
class CallRecordingWidget : public VornWidget
{
public:
    // The channel names are set as properties first and applied afterwards, the way the base class
    // expects its settings. With the panel as parent the widget belongs to it, so the tests do not
    // delete it.
    explicit CallRecordingWidget(QWidget *parent, const QString &channel = QString(),
                                 const QString &channel2 = QString())
        : VornWidget(parent)
    {
        setProperty("TNLT_objectName", channel);
        setProperty("TNLT_objectName2", channel2);
        applyInternalProperties();
    }
    // Empty line and XML forms will do, because no test that uses this widget saves the panel.
    QString getWidgetLine() override { return QString(); }
    QString getWidgetXmlText() override { return QString(); }
    QString getWidgetType() override { return QStringLiteral("Probe"); }
    bool acceptsMidi() override { return true; }
    // Logged first, then passed to the base class, so that the stored value and the changed flag
    // behave as in a real widget. A test that wants to set a value without a log entry calls
    // VornWidget::setValue() by its qualified name.
    void setValue(double value) override
    {
        calls << QStringLiteral("setValue %1").arg(value);
        VornWidget::setValue(value);
    }
    void setValue(QString value) override
    {
        calls << QStringLiteral("setText %1").arg(value);
        VornWidget::setValue(value);
    }
    void setValue2(double value) override
    {
        calls << QStringLiteral("setValue2 %1").arg(value);
        VornWidget::setValue2(value);
    }
    // Not passed on to the base class: a control change shows up in the log and leaves the
    // widget's value alone. The two widgetMessage() overloads below do the same.
    void setMidiValue(int value) override { calls << QStringLiteral("midi %1").arg(value); }
    void widgetMessage(QString path, double value) override
    {
        calls << QStringLiteral("message %1 %2").arg(path).arg(value);
    }
    void widgetMessage(QString path, QString text) override
    {
        calls << QStringLiteral("message %1 %2").arg(path, text);
    }
    // Has to call the base class, which lowers the changed flag. Several tests wait for
    // isValueChanged() to turn false, and they would time out without it.
    void refreshWidget() override
    {
        ++refreshes;
        VornWidget::refreshWidget();
    }
    QStringList calls;
    int refreshes = 0;
};

// Notes any event that reaches a watched object on a thread other than its own: a widget or
// Qt control touched from the performance thread.
class ThreadWatch : public QObject
{
public:
    // A directly sent event runs its filters in the sender's thread, which is how a foreign thread
    // is noticed here. exchange() lets just the first such event store its type. The flag is
    // raised before the type is stored, so the two are to be read together after the other threads
    // have been joined. Returning false lets the event go on to its receiver.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (QThread::currentThread() != watched->thread() && !offThread.exchange(true))
            firstEvent.store(int(event->type()));
        return false;
    }
    // Covers the widgets present at the time of the call, with their children at any depth. A load
    // replaces the widgets, so it must be called again after each one.
    void watch(const QList<VornWidget *> &widgets)
    {
        for (VornWidget *widget : widgets) {
            widget->installEventFilter(this);
            for (QObject *child : widget->findChildren<QObject *>())
                child->installEventFilter(this);
        }
    }
    // Atomic because another thread may write them while the GUI thread is running.
    std::atomic<bool> offThread{false};
    std::atomic<int> firstEvent{0};
};

// Counts the queued calls delivered to the watched object.
class QueuedCallCount : public QObject
{
public:
    // Qt delivers a queued slot or invokeMethod() call as a MetaCall event, so the count shows how
    // many calls were posted to the object. Direct calls do not appear.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
    int calls = 0;
};

// The two parts of a PromptRequest that the tests compare.
struct Prompt
{
    QString title;
    QString text;
};

// An empty uuid still writes the element, which makes the panel give the widget a fresh one. The
// version is a parameter so that a test can pose as a newer program with "3".
QString buttonElement(const QString &channel, const QString &uuid, int x = 10, int y = 10,
                      const QString &version = QStringLiteral("2"))
{
    return QStringLiteral("<bsbObject type=\"BSBButton\" version=\"%1\"><objectName>%2"
                          "</objectName><x>%3</x><y>%4</y><width>80</width><height>30</height>"
                          "<uuid>%5</uuid><type>value</type></bsbObject>")
        .arg(version, channel)
        .arg(x)
        .arg(y)
        .arg(uuid);
}

// Lower-case hexadecimal in braces, the form that QUuid::toString() gives.
const QRegularExpression BracedUuid(
    QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));

} // namespace

class tst_WidgetLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newPanelText();
    void roundTrip();
    void repeatedUuidGetsFreshOne();
    void duplicateOffsetsAndRenews();
    void unknownChildElementsKept();
    void loaderBoxes_data();
    void loaderBoxes();
    void malformedTextKeepsPanel();
    void noPanelElementKeepsPanel();
    void unknownKindsKeepLoadedText();
    void olderFormatLine();
    void visibleReadsExactTrue();
    void colourFromElement_data();
    void colourFromElement();
    void panelGeometryElements();
    void createNewWidgets_data();
    void createNewWidgets();
    void createNewNamedButton();

    void numericNewValue_data();
    void numericNewValue();
    void textNewValue_data();
    void textNewValue();
    void valuesCoalesce();
    void flushKeepsTexts();
    void valueForChannelOrder();
    void setValueByUuidStops();
    void setTextValue();
    void presetChannelIsQueued();
    void presetFromEngineThreadPostsNothing();

    void midiRingHolds127();
    void midiControlChangeRouting_data();
    void midiControlChangeRouting();
    void bindingRecords();
    void loadedBindings_data();
    void loadedBindings();
    void changedControllerReroutes();
    void deletedWidgetsGetNoMidi();
    void bindingOfWidgetOutsidePanelIgnored();

    void outerGeometry_data();
    void outerGeometry();
    void mouseChannels();
    void mouseValuesForEngine();
    void tickRefreshesFlaggedWidgets();
    void refreshRateSetsTick_data();
    void refreshRateSetsTick();
    void destructionIsQuick();
    void loadIntoShownPanel_data();
    void loadIntoShownPanel();
    void tooltips();
    void closeReportsWindowStatus();
    void widgetAsksForItsDeletion();
    void backgroundIsWritten();
    void buttonLinesReachDocument();
    void engineExchange();
    void threadSoak();

private:
    // Made in init() and deleted in cleanup(). A test that deletes it must set it to null, and one
    // that gives it a parent on the stack must take it back before that parent goes, or it would
    // be deleted twice.
    WidgetLayout *m_panel = nullptr;
    // Filled by the handler that init() installs, in the order the boxes are asked for.
    QList<Prompt> m_prompts;
};

void tst_WidgetLayout::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants, so the pointer type has to be known to the
    // meta-type system before a spy can record it.
    qRegisterMetaType<VornButton *>();
}

void tst_WidgetLayout::init()
{
    m_prompts.clear();
    // Answers Ok at once in place of a modal box, which would stop the test until somebody pressed
    // a button. It is installed before the panel is made, so prompts from the constructor would be
    // caught too.
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append({request.title, request.text});
        return QVariant(int(QMessageBox::Ok));
    });
    m_panel = new WidgetLayout(nullptr);
}

void tst_WidgetLayout::cleanup()
{
    // The panel goes first, while the handler is still there to take a prompt from its destructor.
    // Deleting null is allowed, which covers the test that has already deleted the panel.
    delete m_panel;
    m_panel = nullptr;
    UserPrompt::setHandler(UserPrompt::Handler());
}

void tst_WidgetLayout::newPanelText()
{
    // What a panel writes that has had nothing loaded or set: empty name and uuid, zero geometry
    // and a grey background. There is no newline after the closing tag, and the comparison is
    // exact.
    const QString expected = QStringLiteral("<bsbPanel>\n"
                                            "<label>Widgets</label>\n"
                                            "<objectName></objectName>\n"
                                            "<x>0</x>\n"
                                            "<y>0</y>\n"
                                            "<width>0</width>\n"
                                            "<height>0</height>\n"
                                            "<visible>true</visible>\n"
                                            "<uuid></uuid>\n"
                                            "<bgcolor mode=\"background\">\n"
                                            "<r>240</r>\n"
                                            "<g>240</g>\n"
                                            "<b>240</b>\n"
                                            "</bgcolor>\n"
                                            "</bsbPanel>");
    QCOMPARE(m_panel->getWidgetsText(), expected);
}

void tst_WidgetLayout::roundTrip()
{
    const QString text = fixtureText(QStringLiteral("panel_buttons.xml"));
    QVERIFY(!text.isEmpty());
    // The spy has to be there before the load, because the buttons are announced while the panel
    // is being read.
    QSignalSpy buttons(m_panel, &WidgetLayout::registerButton);
    m_panel->loadXmlWidgets(text);
    QVERIFY(m_prompts.isEmpty());
    // The title holds characters that XML must escape. The exact comparison of the saved text
    // below therefore also checks that they are escaped again on the way out.
    QCOMPARE(m_panel->windowTitle(), QStringLiteral("Drums & <Bass>"));
    QCOMPARE(m_panel->widgetCount(), 3);
    QCOMPARE(buttons.count(), 3);
    QCOMPARE(m_panel->getUuids(),
             QStringList({QStringLiteral("{11111111-2222-4333-8444-555555555555}"),
                          QStringLiteral("{21111111-2222-4333-8444-555555555555}"),
                          QStringLiteral("{31111111-2222-4333-8444-555555555555}")}));
    // With true here, getWidgetsText() could hand back the loaded string itself, and the
    // comparison below would prove nothing about writing.
    QVERIFY(!m_panel->keepsLoadedText()); // the text below is written anew
    QCOMPARE(m_panel->getWidgetsText(), text);
    // A refresh tick in between changes nothing.
    m_panel->refreshWidgets();
    QCOMPARE(m_panel->getWidgetsText(), text);
}

void tst_WidgetLayout::repeatedUuidGetsFreshOne()
{
    const QString uuid = QStringLiteral("{11111111-2222-4333-8444-555555555555}");
    m_panel->loadXmlWidgets(panelWith(buttonElement(QStringLiteral("a"), uuid)
                                      + buttonElement("b", uuid)
                                      + buttonElement(QStringLiteral("c"), QString())));
    const QStringList uuids = m_panel->getUuids();
    QCOMPARE(uuids.size(), 3);
    // The first widget to claim a uuid keeps it; the later one has to give way.
    QCOMPARE(uuids[0], uuid);
    QVERIFY(uuids[1] != uuid);
    QVERIFY2(BracedUuid.match(uuids[1]).hasMatch(), qPrintable(uuids[1]));
    QVERIFY2(BracedUuid.match(uuids[2]).hasMatch(), qPrintable(uuids[2])); // empty: fresh
    QVERIFY(uuids[2] != uuids[1]);
}

void tst_WidgetLayout::duplicateOffsetsAndRenews()
{
    const QString uuid = QStringLiteral("{11111111-2222-4333-8444-555555555555}");
    const QString element = buttonElement(QStringLiteral("a"), uuid, 10, 10);
    m_panel->loadXmlWidgets(panelWith(element));
    QDomDocument document;
    QVERIFY(document.setContent(element));
    // The result is not the number of widgets: it is 2 again further down, when the panel holds
    // three. It agrees with the element's version attribute. A null node gives -1.
    QCOMPARE(m_panel->newXmlWidget(document.documentElement(), true, true), 2);
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 2);
    // The copy is moved by 20 in both directions, from (10, 10) to (30, 30), so that it does not
    // cover the original.
    QCOMPARE(widgets[1]->pos(), QPoint(30, 30));
    QVERIFY(widgets[1]->getUuid() != uuid);
    QVERIFY(BracedUuid.match(widgets[1]->getUuid()).hasMatch());
    QCOMPARE(m_panel->newXmlWidget(QDomNode(), false, false), -1);

    // A position at the top of the int range goes to the furthest place a widget can stand
    // instead of overflowing.
    QVERIFY(document.setContent(buttonElement(QStringLiteral("b"), uuid, 2147483647, 0)));
    QCOMPARE(m_panel->newXmlWidget(document.documentElement(), true, true), 2);
    QCOMPARE(m_panel->getWidgets().last()->property("TNLT_x").toInt(), MaxWidgetCoordinate);
}

// A known widget keeps the elements it does not know (a newer program's) through a save.
void tst_WidgetLayout::unknownChildElementsKept()
{
    // The two unknown elements cover an attribute, mixed text and child content, and an empty
    // element.
    const QString knob = QStringLiteral(
        "<bsbObject type=\"BSBKnob\" version=\"2\"><objectName>amp</objectName><x>5</x>"
        "<y>5</y><width>80</width><height>80</height>"
        "<uuid>{11111111-2222-4333-8444-555555555555}</uuid><minimum>0</minimum>"
        "<maximum>1</maximum><value>0.5</value>"
        "<futureSetting mode=\"fast\">7<part>x</part></futureSetting><flag/></bsbObject>");
    m_panel->loadXmlWidgets(panelWith(knob));
    QCOMPARE(m_panel->getWidgets().size(), 1);
    const QString once = m_panel->getWidgetsText();
    QVERIFY2(once.contains(
                 QLatin1String("<futureSetting mode=\"fast\">7<part>x</part></futureSetting>")),
             qPrintable(once));
    QVERIFY2(once.contains(QLatin1String("<flag/>")), qPrintable(once));
    QCOMPARE(once.count(QLatin1String("<value>")), 1); // a known element is not doubled
    QDomDocument check;
    // Text put together from kept fragments could end up malformed, so it is parsed once on its
    // own before it is loaded again.
    QVERIFY(check.setContent(once));
    m_panel->loadXmlWidgets(once);
    // A second save must equal the first: kept elements are neither lost nor added a second time
    // on each round.
    QCOMPARE(m_panel->getWidgetsText(), once);
}

void tst_WidgetLayout::loaderBoxes_data()
{
    // The length of titles is the expected number of boxes, and an empty firstText means that no
    // text is compared. Two comment nodes give two boxes, whereas two unknown widget kinds share a
    // single one.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles"); // each box's, the program's name
    QTest::addColumn<QString>("firstText");

    const QString unrecognized = QStringLiteral(
        "There is unrecognized widget information in the file\nIt may be saved with errors.");
    // clang-format off
    QTest::addRow("malformed") << QStringLiteral("<bsbPanel><x>")
        << QStringList{QStringLiteral("Tonelith")}
        << QStringLiteral("Widgets can't be read! No widgets created.");
    QTest::addRow("two panels")
        << QStringLiteral("<doc><bsbPanel><label>A</label></bsbPanel>"
                          "<bsbPanel><label>B</label></bsbPanel></doc>")
        << QStringList{QStringLiteral("Tonelith")}
        << QStringLiteral("The csd file contains more than one widget panel!\nThis is not "
                          "supported by the current version,\nAdditional widget panels will be "
                          "lost if the file is saved!");
    QTest::addRow("comment node per node")
        << panelWith(QStringLiteral("<!-- one --><label>A</label><!-- two -->"))
        << QStringList{QStringLiteral("Tonelith"),
                       QStringLiteral("Tonelith")}
        << unrecognized;
    QTest::addRow("newer version")
        << panelWith(buttonElement(QStringLiteral("a"), QString(), 0, 0, QStringLiteral("3")))
        << QStringList{QStringLiteral("Tonelith")}
        << QStringLiteral("The file was saved by a more recent version of Tonelith.\nSome "
                          "features may not be available and will not be saved!");
    QTest::addRow("version 2 only") << panelWith(buttonElement(QStringLiteral("a"), QString()))
        << QStringList() << QString();
    QTest::addRow("two unknown kinds, one box")
        << panelWith(QStringLiteral("<bsbObject type=\"BSBDummy\" version=\"2\"/>"
                                    "<bsbObject type=\"BSBNothing\" version=\"2\"/>"))
        << QStringList{QStringLiteral("Tonelith")}
        << QStringLiteral("This panel holds widgets of kinds that cannot be shown here; they were "
                          "left out.\nThe panel is saved as it was read unless you change it.");
    // clang-format on
}

void tst_WidgetLayout::loaderBoxes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    QFETCH(QString, firstText);
    m_panel->loadXmlWidgets(text);
    QStringList seen;
    for (const Prompt &prompt : std::as_const(m_prompts))
        seen << prompt.title;
    // Compares the whole list, so a box too many fails as well as one too few.
    QCOMPARE(seen, titles);
    if (!firstText.isEmpty())
        QCOMPARE(m_prompts.first().text, firstText);
    // Of two panel elements the first is used, hence the title A and not B.
    if (QTest::currentDataTag() == QLatin1String("two panels"))
        QCOMPARE(m_panel->windowTitle(), QStringLiteral("A"));
}

// A text that cannot be parsed must cost the user neither the panel on screen nor the document's
// own text. The panel keeps its widget and returns the broken text as it was. After
// setModified(true) it writes its widgets again, which gives the same text as before the failed
// load.
void tst_WidgetLayout::malformedTextKeepsPanel()
{
    const QString good = panelWith(buttonElement(QStringLiteral("a"), QString()));
    m_panel->loadXmlWidgets(good);
    const QString saved = m_panel->getWidgetsText();
    const QString broken = QStringLiteral("<bsbPanel><bsbObject type=\"BSBButton\">");
    m_panel->loadXmlWidgets(broken);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_panel->widgetCount(), 1); // the old panel is still there
    // Until the panel is edited, saving writes what the document held.
    QCOMPARE(m_panel->getWidgetsText(), broken);
    m_panel->setModified(true);
    QCOMPARE(m_panel->getWidgetsText(), saved);
}

void tst_WidgetLayout::noPanelElementKeepsPanel()
{
    m_panel->loadXmlWidgets(panelWith(buttonElement(QStringLiteral("a"), QString())));
    // Also an expectation: Qt Test fails the function if this message does not appear. Unlike
    // malformed text, a well-formed document without a panel element opens no box.
    QTest::ignoreMessage(QtDebugMsg, "WidgetLayout::loadXmlWidgets no bsbPanel element! Aborting.");
    m_panel->loadXmlWidgets(QStringLiteral("<other/>"));
    QCOMPARE(m_panel->widgetCount(), 1);
    QVERIFY(m_prompts.isEmpty());
}

void tst_WidgetLayout::unknownKindsKeepLoadedText()
{
    // The text has one kind that can be shown and one that cannot. Writing the panel anew would
    // drop the second, so the loaded text is kept word for word until something changes.
    const QString text =
        panelWith(QStringLiteral("<label>P</label>") + buttonElement(QStringLiteral("a"), QString())
                  + QStringLiteral("<bsbObject type=\"BSBDummy\" version=\"2\">"
                                   "<objectName>d</objectName></bsbObject>"));
    m_panel->loadXmlWidgets(text);
    QCOMPARE(m_panel->widgetCount(), 1);
    QVERIFY(m_panel->keepsLoadedText());
    QCOMPARE(m_panel->getWidgetsText(), text);
    // A later clean load forgets it.
    m_panel->loadXmlWidgets(panelWith(QStringLiteral("<label>Q</label>")));
    QVERIFY(!m_panel->keepsLoadedText());
    // An edit after a lossy load: the panel is written as it stands, without the dummy.
    m_panel->loadXmlWidgets(text);
    QVERIFY(m_panel->keepsLoadedText());
    // The edit is reported by a widget, not by the panel, and must still end the keeping of the
    // text. From here on the unknown element is left out of the saved panel.
    m_panel->getWidgets().first()->markChanged();
    QVERIFY(!m_panel->keepsLoadedText());
    const QString written = m_panel->getWidgetsText();
    QVERIFY(!written.contains(QLatin1String("BSBDummy")));
    QVERIFY(written.contains(QLatin1String("BSBButton")));
}

void tst_WidgetLayout::olderFormatLine()
{
    // A panel with nothing but a label is met with this debug message and no widgets. The test
    // fails if the message stays away.
    QTest::ignoreMessage(QtDebugMsg, "Older widget format.");
    m_panel->loadXmlWidgets(panelWith(QStringLiteral("<label>x</label>")));
    QCOMPARE(m_panel->widgetCount(), 0);
}

void tst_WidgetLayout::visibleReadsExactTrue()
{
    // The spelling counts: "True" with a capital reads as false, for the panel as for a widget.
    m_panel->loadXmlWidgets(panelWith(
        QStringLiteral("<visible>True</visible><bsbObject type=\"BSBButton\" version=\"2\">"
                       "<objectName>a</objectName><visible>True</visible></bsbObject>"
                       "<bsbObject type=\"BSBButton\" version=\"2\">"
                       "<objectName>b</objectName><visible>true</visible></bsbObject>")));
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 2);
    QCOMPARE(widgets[0]->property("TNLT_visible").toBool(), false);
    QVERIFY(widgets[0]->isHidden()); // stays hidden once registered
    QCOMPARE(widgets[1]->property("TNLT_visible").toBool(), true);
    QVERIFY(!widgets[1]->isHidden());
    QVERIFY(m_panel->getWidgetsText().contains(QLatin1String("\n<visible>false</visible>\n")));
}

void tst_WidgetLayout::colourFromElement_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QColor>("expected");
    // clang-format off
    QTest::addRow("plain")         << "<c><r>1</r><g>2</g><b>3</b></c>"     << QColor(1, 2, 3);
    // A component outside 0 to 255 makes the whole colour invalid. One that is missing or not a
    // number counts as 0 and the others are kept, as the last two rows show.
    QTest::addRow("component 256") << "<c><r>256</r><g>2</g><b>3</b></c>"   << QColor();
    QTest::addRow("component -1")  << "<c><r>1</r><g>-1</g><b>3</b></c>"    << QColor();
    QTest::addRow("missing child") << "<c><r>1</r><g>2</g></c>"             << QColor(1, 2, 0);
    QTest::addRow("not a number")  << "<c><r>x</r><g>2</g><b>3</b></c>"     << QColor(0, 2, 3);
    // clang-format on
}

void tst_WidgetLayout::colourFromElement()
{
    QFETCH(QString, element);
    QFETCH(QColor, expected);
    QDomDocument document;
    QVERIFY(document.setContent(element));
    const QColor colour = WidgetLayout::getColorFromElement(document.documentElement());
    // For an invalid colour its validity is the result; the components are compared just for valid
    // ones.
    QCOMPARE(colour.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(colour, expected);
}

void tst_WidgetLayout::panelGeometryElements()
{
    m_panel->loadXmlWidgets(panelWith(
        QStringLiteral("<x>100</x><y>4096</y><width>abc</width><height>240</height>"
                       "<bgcolor mode=\"Background\"><r>1</r><g>2</g><b>3</b></bgcolor>")));
    // x 100 and height 240 are taken as given, y 4096 is beyond the largest accepted value, 4095,
    // and stays 0, and "abc" reads as width 0.
    QCOMPARE(m_panel->getOuterGeometry(), QRect(100, 0, 0, 240));
    // The mode must match exactly for the background to be drawn, but the colour in the element is
    // read all the same.
    QCOMPARE(m_panel->property("TNLT_bg").toBool(), false); // "Background" is not the word
    QCOMPARE(m_panel->property("TNLT_bgcolor").value<QColor>(), QColor(1, 2, 3));
    // Missing elements in a later load leave the panel's values.
    m_panel->loadXmlWidgets(panelWith(QStringLiteral("<label>L</label>")));
    QCOMPARE(m_panel->getOuterGeometry(), QRect(100, 0, 0, 240));
}

// ---------------------------------------------------------------------------------------
// Channel values

void tst_WidgetLayout::createNewWidgets_data()
{
    // The first column is the name of a slot that the test calls through the meta-object. An empty
    // channel means that the kind gets no default name; the meter is the one row with a second
    // channel.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("channel2");

    // Made in a panel of three widgets: a default name ends in 3.
    // clang-format off
    QTest::newRow("slider") << "createNewSlider"
                            << "BSBVSlider" << QSize(20, 100) << "slider3" << QString();
    QTest::newRow("label") << "createNewLabel"
                           << "BSBLabel" << QSize(80, 25) << QString() << QString();
    QTest::newRow("display") << "createNewDisplay"
                             << "BSBDisplay" << QSize(80, 25) << "display3" << QString();
    QTest::newRow("scroll number") << "createNewScrollNumber"
                                   << "BSBScrollNumber" << QSize(80, 25) << "scroll3" << QString();
    QTest::newRow("line edit") << "createNewLineEdit"
                               << "BSBLineEdit" << QSize(100, 25) << "line3" << QString();
    QTest::newRow("spin box") << "createNewSpinBox"
                              << "BSBSpinBox" << QSize(80, 25) << "spinbox3" << QString();
    QTest::newRow("button") << "createNewButton"
                            << "BSBButton" << QSize(100, 30) << "button3" << QString();
    QTest::newRow("knob") << "createNewKnob"
                          << "BSBKnob" << QSize(80, 80) << "knob3" << QString();
    QTest::newRow("check box") << "createNewCheckBox"
                               << "BSBCheckBox" << QSize(20, 20) << "checkbox3" << QString();
    QTest::newRow("menu") << "createNewMenu"
                          << "BSBDropdown" << QSize(80, 30) << "menu3" << QString();
    QTest::newRow("meter") << "createNewMeter"
                           << "BSBController" << QSize(30, 80) << "hor3" << "meter3";
    QTest::newRow("console") << "createNewConsole"
                             << "BSBConsole" << QSize(320, 400) << QString() << QString();
    QTest::newRow("graph") << "createNewGraph"
                           << "BSBGraph" << QSize(350, 150) << QString() << QString();
    QTest::newRow("scope") << "createNewScope"
                           << "BSBScope" << QSize(350, 150) << QString() << QString();
    QTest::newRow("table plot") << "createNewTableDisplay"
                                << "BSBTableDisplay" << QSize(350, 150) << QString() << QString();
    // clang-format on
}

// A new widget of each kind, as a script or the "New Widget" menu makes it: at the current
// position for a negative coordinate, on a default channel, saved and read back unchanged.
void tst_WidgetLayout::createNewWidgets()
{
    QFETCH(QString, operation);
    QFETCH(QString, type);
    QFETCH(QSize, size);
    QFETCH(QString, channel);
    QFETCH(QString, channel2);

    // The fixture supplies the three widgets that the default names count from.
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_buttons.xml")));
    // The call below passes -1 for x and 50 for y. The negative x is replaced by 40 from here,
    // while the given y wins over 60, so the widget stands at (40, 50).
    m_panel->setCurrentPosition(QPoint(40, 60));
    QString uuid;
    // Called by name, as a script would do it. That works just for invokable methods, and the
    // name, the argument types and the return type must all match or invokeMethod() returns false.
    QVERIFY(QMetaObject::invokeMethod(m_panel, operation.toLatin1().constData(),
                                      Q_RETURN_ARG(QString, uuid), Q_ARG(int, -1), Q_ARG(int, 50),
                                      Q_ARG(QString, QString())));
    QVERIFY2(BracedUuid.match(uuid).hasMatch(), qPrintable(uuid));
    QVERIFY(m_prompts.isEmpty());
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 4);
    VornWidget *widget = widgets.last();
    QCOMPARE(widget->getUuid(), uuid);
    QCOMPARE(widget->getWidgetType(), type);
    QCOMPARE(widget->geometry(), QRect(QPoint(40, 50), size));
    QCOMPARE(widget->getChannelName(), channel);
    QCOMPARE(widget->getChannel2Name(), channel2);
    QCOMPARE(widget->property("TNLT_midicc").toInt(), -3); // no MIDI binding from here
    QVERIFY(!m_panel->keepsLoadedText());

    const QString text = m_panel->getWidgetsText();
    // A second panel reads the text, so nothing left in the first can help the comparison. Its
    // prompts reach the same handler, which must stay empty.
    WidgetLayout again;
    again.loadXmlWidgets(text);
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(again.getWidgetsText(), text);

    QVERIFY(m_panel->destroyWidget(uuid));
    // The uuid is gone after the first call, so asking again reports false and removes nothing.
    QVERIFY(!m_panel->destroyWidget(uuid));
    QCOMPARE(m_panel->widgetCount(), 3);
}

void tst_WidgetLayout::createNewNamedButton()
{
    QSignalSpy buttons(m_panel, &WidgetLayout::registerButton);
    QSignalSpy lines(m_panel, &WidgetLayout::queueEventSignal);
    // The given name becomes both the channel and the button's text, as the checks below show. The
    // negative coordinates of the previous test are not used here, so the position is taken
    // literally.
    const QString uuid = m_panel->createNewButton(5, 6, QStringLiteral("go"));
    QCOMPARE(buttons.count(), 1);
    auto *button = qobject_cast<VornButton *>(m_panel->getWidgets().value(0));
    QVERIFY(button);
    QCOMPARE(button->getUuid(), uuid);
    QCOMPARE(button->pos(), QPoint(5, 6));
    QCOMPARE(button->getChannelName(), QStringLiteral("go"));
    QCOMPARE(button->property("TNLT_text").toString(), QStringLiteral("go"));
    QCOMPARE(button->property("TNLT_type").toString(), QStringLiteral("event"));
    QCOMPARE(
        button->getWidgetLine(),
        QStringLiteral("ioButton {5, 6} {100, 30} event 1.000000 \"go\" \"go\" \"/\" i1 0 10"));
    // Its score line reaches the document like a loaded button's.
    QPushButton *push = button->findChild<QPushButton *>();
    // Emitting the signal stands in for a mouse press and runs the connected slots at once,
    // without showing the panel.
    emit push->pressed();
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.first().first().toString(), QStringLiteral("i1 0 10"));
}

void tst_WidgetLayout::numericNewValue_data()
{
    // The name decides the route. A plain name goes to the widgets' channels, "channel/property"
    // becomes a message to the widget on that channel, and a name that starts with a slash reaches
    // no widget. The two call lists belong to a widget on channel s1 and one whose second channel
    // is s2.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("firstCalls");
    QTest::addColumn<QStringList>("secondCalls");
    // clang-format off
    QTest::addRow("plain channel")      << "s1" << QStringList{"setValue 0.5"} << QStringList();
    QTest::addRow("leading slash")      << "/x" << QStringList() << QStringList();
    QTest::addRow("property message")   << "s1/TNLT_maximum"
                                        << QStringList{"message TNLT_maximum 0.5"} << QStringList();
    QTest::addRow("second channel")     << "s2" << QStringList() << QStringList{"setValue2 0.5"};
    QTest::addRow("no widget")          << "zz" << QStringList() << QStringList();
    // clang-format on
}

void tst_WidgetLayout::numericNewValue()
{
    QFETCH(QString, name);
    QFETCH(QStringList, firstCalls);
    QFETCH(QStringList, secondCalls);
    auto *first = new CallRecordingWidget(m_panel, QStringLiteral("s1"));
    auto *second = new CallRecordingWidget(m_panel, QString(), QStringLiteral("s2"));
    m_panel->registerWidget(first);
    m_panel->registerWidget(second);
    m_panel->newValue(std::pair<QString, double>(name, 0.5));
    QCOMPARE(first->calls, firstCalls);
    QCOMPARE(second->calls, secondCalls);
    // The default of -1 tells a missing entry from the stored 0.5, so the rows that reach no
    // widget are checked as well.
    QCOMPARE(m_panel->newValues.value(name, -1.0), 0.5); // always queued for the engine
}

void tst_WidgetLayout::textNewValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("calls");
    // clang-format off
    QTest::addRow("plain channel")           << "t1"          << QStringList{"setText hi"};
    // A property named like the channel itself is treated as the channel's value, not as a
    // message.
    QTest::addRow("property equals channel") << "t1/t1"       << QStringList{"setText hi"};
    QTest::addRow("property message")        << "t1/TNLT_label"
                                             << QStringList{"message TNLT_label hi"};
    QTest::addRow("leading slash")           << "/t1"         << QStringList();
    // clang-format on
}

void tst_WidgetLayout::textNewValue()
{
    QFETCH(QString, name);
    QFETCH(QStringList, calls);
    // Both channels carry the same name, so that a lookup of second channels would show up as a
    // further call.
    auto *widget = new CallRecordingWidget(m_panel, QStringLiteral("t1"), QStringLiteral("t1"));
    m_panel->registerWidget(widget);
    m_panel->newValue(std::pair<QString, QString>(name, QStringLiteral("hi")));
    QCOMPARE(widget->calls, calls); // no second-channel step in the text form
    QCOMPARE(m_panel->newStringValues.value(name), QStringLiteral("hi"));
}

void tst_WidgetLayout::valuesCoalesce()
{
    // The queue keeps one value per name and the later one replaces the earlier, so an engine that
    // reads it late gets 0.7 and not both.
    m_panel->newValue(std::pair<QString, double>(QStringLiteral("c"), 0.2));
    m_panel->newValue(std::pair<QString, double>(QStringLiteral("c"), 0.7));
    QCOMPARE(m_panel->newValues.size(), 1);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("c")), 0.7);
    m_panel->newValue(std::pair<QString, double>(QString(), 0.1));
    QCOMPARE(m_panel->newValues.size(), 1); // an empty name is not queued
}

void tst_WidgetLayout::flushKeepsTexts()
{
    m_panel->newValue(std::pair<QString, double>(QStringLiteral("n"), 1.0));
    m_panel->newValue(std::pair<QString, QString>(QStringLiteral("s"), QStringLiteral("t")));
    // Drops the waiting numbers but leaves the texts in their own store.
    m_panel->flush();
    QVERIFY(m_panel->newValues.isEmpty());
    QCOMPARE(m_panel->newStringValues.value(QStringLiteral("s")), QStringLiteral("t"));
}

void tst_WidgetLayout::valueForChannelOrder()
{
    // "b" is the second channel of the first widget and the first channel of the second, so the
    // answers show which of them is asked first.
    auto *first = new CallRecordingWidget(m_panel, QStringLiteral("a"), QStringLiteral("b"));
    auto *second = new CallRecordingWidget(m_panel, QStringLiteral("b"));
    m_panel->registerWidget(first);
    m_panel->registerWidget(second);
    // The qualified calls go past the recording overrides and store the values directly.
    first->VornWidget::setValue(0.1);
    first->VornWidget::setValue2(0.25);
    second->VornWidget::setValue(0.75);
    bool found = true;
    QCOMPARE(m_panel->getValueForChannel(QStringLiteral("a"), &found, 9.0), 0.1);
    // Yields 0.25, the first widget's second value, and not 0.75: widgets are asked in panel
    // order, with both channels of one tried before the next. The second widget's own value is
    // reached through its uuid in the following line. Null is accepted for the flag.
    QCOMPARE(m_panel->getValueForChannel(QStringLiteral("b"), nullptr, 9.0), 0.25);
    QCOMPARE(m_panel->getValueForChannel(second->getUuid(), nullptr, 9.0), 0.75);
    // An unknown name returns the default passed in. The flag is not lowered in that case, so a
    // caller cannot tell a miss from its value alone when it starts as true.
    QCOMPARE(m_panel->getValueForChannel(QStringLiteral("none"), &found, 9.0), 9.0);
    QCOMPARE(found, true); // left untouched
    second->VornWidget::setValue(QStringLiteral("text b"));
    // The text lookup skips second channels: the first widget has "b" as its second channel, yet
    // the answer comes from the second widget.
    QCOMPARE(m_panel->getStringForChannel(QStringLiteral("b")), QStringLiteral("text b"));
    QCOMPARE(m_panel->getStringForChannel(second->getUuid()), QStringLiteral("text b"));
    QCOMPARE(m_panel->getStringForChannel(QStringLiteral("none")), QString());
}

void tst_WidgetLayout::setValueByUuidStops()
{
    auto *first = new CallRecordingWidget(m_panel, QStringLiteral("x"));
    // Its channel name is the first widget's uuid, which makes the argument below ambiguous on
    // purpose.
    auto *second = new CallRecordingWidget(m_panel, first->getUuid());
    auto *third = new CallRecordingWidget(m_panel, QStringLiteral("x"));
    m_panel->registerWidget(first);
    m_panel->registerWidget(second);
    m_panel->registerWidget(third);
    // The uuid's widget takes the value and ends the search (the widget whose channel is that
    // uuid, later in the panel, is not reached); its channel's other widgets show it too.
    m_panel->setValue(first->getUuid(), 0.5);
    QCOMPARE(first->calls, QStringList{QStringLiteral("setValue 0.5")});
    QVERIFY(second->calls.isEmpty());
    QCOMPARE(third->calls, QStringList{QStringLiteral("setValue 0.5")});
    // By channel name the value goes to the widgets on that channel; the third one, last in the
    // panel, gets it too.
    m_panel->setValue(QStringLiteral("x"), 0.25);
    QCOMPARE(third->calls,
             (QStringList{QStringLiteral("setValue 0.5"), QStringLiteral("setValue 0.25")}));
    QVERIFY(m_panel->newValues.isEmpty()); // the engine's own values are not queued back
}

void tst_WidgetLayout::setTextValue()
{
    auto *first = new CallRecordingWidget(m_panel, QStringLiteral("t"), QStringLiteral("u"));
    auto *second = new CallRecordingWidget(m_panel, QStringLiteral("u"));
    m_panel->registerWidget(first);
    m_panel->registerWidget(second);
    m_panel->setValue(QStringLiteral("u"), QStringLiteral("hello"));
    QVERIFY(first->calls.isEmpty()); // second channel names are not consulted
    QCOMPARE(second->calls, QStringList{QStringLiteral("setText hello")});
    // The text form accepts a uuid as well as a channel name.
    m_panel->setValue(second->getUuid(), QStringLiteral("by uuid"));
    QCOMPARE(second->getStringValue(), QStringLiteral("by uuid"));
}

void tst_WidgetLayout::presetChannelIsQueued()
{
    // Neither NAN nor 1e300 has an int value, and C++ leaves such a conversion undefined. Both
    // have to be queued under their names without trouble, although a preset number is expected
    // there.
    m_panel->newValue(std::pair<QString, double>(QStringLiteral("_SetPreset"), NAN));
    m_panel->newValue(std::pair<QString, double>(QStringLiteral("_SetPresetIndex"), 1e300));
    QCOMPARE(m_panel->newValues.size(), 2);
}

// An outvalue recall on the performance thread is only noted; the next tick makes it.
void tst_WidgetLayout::presetFromEngineThreadPostsNothing()
{
    QueuedCallCount queued;
    QCoreApplication::processEvents(); // nothing left over from the set-up is counted
    // Installed after the pending events have been delivered, so that the count starts at zero for
    // the calls made by the thread below.
    m_panel->installEventFilter(&queued);
    std::thread performance([this] {
        m_panel->newValue(std::pair<QString, double>(QStringLiteral("_SetPreset"), 3));
        m_panel->newValue(std::pair<QString, double>(QStringLiteral("_SetPresetIndex"), -2));
    });
    // Joining first means that the thread has finished with the panel before its stores are read
    // here without a lock. The processEvents() call after it would deliver anything the thread had
    // posted.
    performance.join();
    QCoreApplication::processEvents();
    QCOMPARE(queued.calls, 0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("_SetPreset")), 3.0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("_SetPresetIndex")), -2.0);
    m_panel->refreshWidgets(); // makes the noted recall
    m_panel->removeEventFilter(&queued);
}

// ---------------------------------------------------------------------------------------
// MIDI

void tst_WidgetLayout::midiRingHolds127()
{
    // A control change on channel 1: controller 1 with the value 2.
    const unsigned char message[3] = {0xB0, 1, 2};
    int accepted = 0;
    for (int i = 0; i < 128; ++i)
        accepted += m_panel->queueMidiMessage(message, 3) ? 1 : 0;
    // The 128th message is refused, not written over an older one. The caller learns this from the
    // false result.
    QCOMPARE(accepted, 127);
    QVERIFY(!m_panel->queueMidiMessage(message, 1));
    // The tick is what empties the ring; without it the ring would stay full.
    m_panel->refreshWidgets();
    QCOMPARE(m_panel->midiRing().readAvailable(), std::size_t(0));
    QVERIFY(m_panel->queueMidiMessage(message, 3)); // room again after the drain
    // Tried while the ring has room, so the refusal is due to the length: an empty message and one
    // of four bytes are not accepted.
    QVERIFY(!m_panel->queueMidiMessage(message, 0));
    QVERIFY(!m_panel->queueMidiMessage(message, 4));
}

void tst_WidgetLayout::midiControlChangeRouting_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("cc");
    QTest::addColumn<bool>("reaches");
    // clang-format off
    QTest::addRow("cc on channel 16")      << 0xBF << 7 << true;
    QTest::addRow("cc on channel 1")       << 0xB0 << 7 << false;
    QTest::addRow("other controller")      << 0xBF << 8 << false;
    QTest::addRow("note on, same numbers") << 0x9F << 7 << false;
    QTest::addRow("note on channel 1")     << 0x90 << 7 << false;
    // clang-format on
}

void tst_WidgetLayout::midiControlChangeRouting()
{
    QFETCH(int, status);
    QFETCH(int, cc);
    QFETCH(bool, reaches);
    auto *widget = new CallRecordingWidget(m_panel, QStringLiteral("m"));
    m_panel->registerWidget(widget);
    // Controller and channel are registered in separate calls that fill one binding between them.
    // The channel counts from 1 here, unlike in the status byte.
    m_panel->registerWidgetController(widget, 7);
    m_panel->registerWidgetChannel(widget, 16);
    const unsigned char message[3] = {static_cast<unsigned char>(status),
                                      static_cast<unsigned char>(cc), 99};
    QVERIFY(m_panel->queueMidiMessage(message, 3));
    // Queued bytes are delivered to widgets by the tick on the GUI thread, so nothing is logged
    // before this call.
    m_panel->refreshWidgets();
    QCOMPARE(widget->calls.contains(QStringLiteral("midi 99")), reaches);
}

void tst_WidgetLayout::bindingRecords()
{
    auto *first = new CallRecordingWidget(m_panel);
    auto *second = new CallRecordingWidget(m_panel);
    // A binding may begin with either half. The missing one gets a default: controller 1 when just
    // the channel is known, channel 0 when just the controller is.
    m_panel->registerWidgetChannel(first, 5);
    m_panel->registerWidgetController(second, 7);
    m_panel->registerWidgetChannel(first, -1); // ignored
    QList<RegisteredController> entries = m_panel->getRegisteredControllers();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].channel, 5);
    QCOMPARE(entries[0].cc, 1);
    QCOMPARE(entries[0].widget, first);
    QCOMPARE(entries[1].channel, 0);
    QCOMPARE(entries[1].cc, 7);
    // Changes the controller in the existing entry and keeps channel 5. The entry also keeps its
    // place in the list.
    m_panel->registerWidgetController(first, 9);
    entries = m_panel->getRegisteredControllers();
    QCOMPARE(entries.size(), 2); // one entry per widget
    QCOMPARE(entries[0].cc, 9);
    QCOMPARE(entries[0].channel, 5);
    // Removes the whole entry, the channel included, and leaves the other widget's alone.
    m_panel->unregisterWidgetController(first);
    QCOMPARE(m_panel->getRegisteredControllers().size(), 1);
}

// The MIDI binding a loaded widget gets from its midichan and midicc elements, in either
// order, is the one registerWidgetChannel and registerWidgetController make between them.
void tst_WidgetLayout::loadedBindings_data()
{
    QTest::addColumn<QString>("elements");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("cc");
    // clang-format off
    QTest::addRow("channel and controller") << "<midichan>3</midichan><midicc>7</midicc>" << 1 << 3 << 7;
    QTest::addRow("controller first")       << "<midicc>7</midicc><midichan>3</midichan>" << 1 << 3 << 7;
    QTest::addRow("channel only")           << "<midichan>3</midichan>"                   << 1 << 3 << 1;
    QTest::addRow("controller only")        << "<midicc>-3</midicc>"                      << 1 << 0 << -3;
    QTest::addRow("negative channel")       << "<midichan>-1</midichan><midicc>7</midicc>" << 1 << 0 << 7;
    QTest::addRow("negative channel alone") << "<midichan>-1</midichan>"                  << 0 << 0 << 0;
    QTest::addRow("neither")                << ""                                         << 0 << 0 << 0;
    // clang-format on
}

void tst_WidgetLayout::loadedBindings()
{
    QFETCH(QString, elements);
    QFETCH(int, entries);
    QFETCH(int, channel);
    QFETCH(int, cc);
    m_panel->loadXmlWidgets(panelWith(
        QStringLiteral("<bsbObject type=\"BSBButton\" version=\"2\"><objectName>b</objectName>")
        + elements + QStringLiteral("<type>value</type></bsbObject>")));
    const QList<RegisteredController> bindings = m_panel->getRegisteredControllers();
    QCOMPARE(bindings.size(), entries);
    // Without an entry there is nothing at index 0 to compare.
    if (entries == 0)
        return;
    QCOMPARE(bindings[0].widget, m_panel->getWidgets().first());
    QCOMPARE(bindings[0].channel, channel);
    QCOMPARE(bindings[0].cc, cc);
}

void tst_WidgetLayout::changedControllerReroutes()
{
    m_panel->loadXmlWidgets(
        panelWith(QStringLiteral("<bsbObject type=\"BSBButton\" version=\"2\">"
                                 "<objectName>b</objectName><midichan>1</midichan>"
                                 "<midicc>7</midicc><type>value</type></bsbObject>")));
    VornWidget *button = m_panel->getWidgets().first();
    QCOMPARE(m_panel->getRegisteredControllers().size(), 1);
    QSignalSpy changed(m_panel, &WidgetLayout::changed);
    // The user changes the controller in the widget's properties dialog and presses Ok.
    QTimer::singleShot(0, button, [button] {
        auto *dialog = button->findChild<QDialog *>(QStringLiteral("propertiesDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), waitLimitMs);
        auto *cc = dialog->findChild<QSpinBox *>(QStringLiteral("midiccSpinBox"));
        QCOMPARE(cc->value(), 7);
        cc->setValue(8);
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
    });
    button->openProperties();
    QCOMPARE(button->property("TNLT_midicc").toInt(), 8);
    // One change in the dialog is reported once, however many properties the dialog writes back.
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_panel->isModified());
    const QList<RegisteredController> entries = m_panel->getRegisteredControllers();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].cc, 8);
    QCOMPARE(entries[0].channel, 1);

    // Status 0xB0 is a control change on channel 1, the channel of the button. The old controller
    // must have lost its effect, and the new one must work with no further registration.
    const unsigned char cc7[3] = {0xB0, 7, 127};
    const unsigned char cc8[3] = {0xB0, 8, 127};
    QVERIFY(m_panel->queueMidiMessage(cc7, 3));
    m_panel->refreshWidgets();
    QVERIFY(!m_panel->newValues.contains(QStringLiteral("b")));
    QVERIFY(m_panel->queueMidiMessage(cc8, 3));
    m_panel->refreshWidgets();
    // The controller value 127 presses the button, which then sends its pressed value of 1.
    QCOMPARE(m_panel->newValues.value(QStringLiteral("b"), -1.0), 1.0); // the button sent
}

void tst_WidgetLayout::deletedWidgetsGetNoMidi()
{
    auto *kept = new CallRecordingWidget(m_panel, QStringLiteral("k"));
    auto *gone = new CallRecordingWidget(m_panel, QStringLiteral("g"));
    m_panel->registerWidget(kept);
    m_panel->registerWidget(gone);
    m_panel->registerWidgetController(gone, 7);
    m_panel->registerWidgetChannel(gone, 1);
    m_panel->registerWidgetController(kept, 9);
    m_panel->registerWidgetChannel(kept, 1);
    // deleteWidget() may leave the object alive until the event loop runs, so a guarded pointer is
    // needed to ask about it without touching freed memory.
    QPointer<CallRecordingWidget> watch(gone);
    m_panel->deleteWidget(gone);
    QCOMPARE(m_panel->widgetCount(), 1);
    // The deleted widget's binding has to go at once, not when the object itself is destroyed: a
    // message may arrive between the two.
    QCOMPARE(m_panel->getRegisteredControllers().size(), 1);
    const unsigned char cc7[3] = {0xB0, 7, 100};
    QVERIFY(m_panel->queueMidiMessage(cc7, 3));
    m_panel->refreshWidgets();
    if (watch)
        QVERIFY(watch->calls.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), waitLimitMs); // deleted once the event loop runs

    // Clearing the panel takes the remaining widget's binding along with the widget.
    m_panel->clearWidgetLayout();
    QVERIFY(m_panel->getRegisteredControllers().isEmpty());
    QCOMPARE(m_panel->widgetCount(), 0);
    const unsigned char cc9[3] = {0xB0, 9, 100};
    QVERIFY(m_panel->queueMidiMessage(cc9, 3));
    m_panel->refreshWidgets(); // would crash if the old binding were still there
}

void tst_WidgetLayout::bindingOfWidgetOutsidePanelIgnored()
{
    // Has no parent and is not registered with the panel. Its MIDI properties are otherwise
    // usable, so it is the missing membership that keeps the binding out and the panel unmodified.
    CallRecordingWidget stranger(nullptr, QStringLiteral("s"));
    stranger.setProperty("TNLT_midicc", 7);
    stranger.setProperty("TNLT_midichan", 1);
    m_panel->widgetChanged(&stranger);
    QVERIFY(m_panel->getRegisteredControllers().isEmpty());
    QVERIFY(!m_panel->isModified());
}

// ---------------------------------------------------------------------------------------
// Display, mouse, tick, destruction

void tst_WidgetLayout::outerGeometry_data()
{
    QTest::addColumn<QRect>("given");
    QTest::addColumn<QRect>("expected");
    // clang-format off
    QTest::addRow("stored")       << QRect(10, 20, 300, 200)  << QRect(10, 20, 300, 200);
    QTest::addRow("x zero")       << QRect(0, 20, 300, 200)   << QRect(5, 6, 70, 80);
    QTest::addRow("y negative")   << QRect(10, -1, 300, 200)  << QRect(5, 6, 70, 80);
    QTest::addRow("width 5000")   << QRect(10, 20, 5000, 200) << QRect(10, 20, 70, 200);
    QTest::addRow("x 4096")       << QRect(4096, 20, 30, 40)  << QRect(5, 20, 30, 40);
    // clang-format on
}

void tst_WidgetLayout::outerGeometry()
{
    QFETCH(QRect, given);
    QFETCH(QRect, expected);
    // A first rectangle with four different numbers, so that each part kept from it can be
    // recognized in the result.
    m_panel->setOuterGeometry(QRect(5, 6, 70, 80));
    m_panel->setOuterGeometry(given);
    QCOMPARE(m_panel->getOuterGeometry(), expected);
}

void tst_WidgetLayout::mouseChannels()
{
    auto *relX = new CallRecordingWidget(m_panel, QStringLiteral("_MouseRelX"),
                                         QStringLiteral("_MouseRelY"));
    // Shares the prefix of the mouse channels without being one of them, so it must receive
    // nothing.
    auto *other = new CallRecordingWidget(m_panel, QStringLiteral("_MouseZ"));
    auto *global =
        new CallRecordingWidget(m_panel, QStringLiteral("_MouseX"), QStringLiteral("_MouseY"));
    auto *buttons = new CallRecordingWidget(m_panel, QStringLiteral("_MouseBut1"),
                                            QStringLiteral("_MouseBut2"));
    m_panel->registerWidget(relX);
    m_panel->registerWidget(other);
    m_panel->registerWidget(global);
    m_panel->registerWidget(buttons);
    m_panel->resize(200, 200);

    // sendEvent() calls the panel's handler before it returns. The handler needs the local and the
    // screen position, since the relative and the global channels show different ones.
    const auto move = [this](QPointF position) {
        QMouseEvent event(QEvent::MouseMove, position, m_panel->mapToGlobal(position), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_panel, &event);
    };
    move(QPointF(50, 60));
    // The widgets get the mouse position at the tick, not from the event itself, so each check
    // follows a refresh.
    m_panel->refreshWidgets();
    QCOMPARE(relX->getValue(), 50.0);
    QCOMPARE(relX->getValue2(), 60.0);
    QVERIFY(other->calls.isEmpty());
    const QPoint screen = m_panel->mapToGlobal(QPoint(50, 60));
    QCOMPARE(global->getValue(), double(screen.x()));
    QCOMPARE(global->getValue2(), double(screen.y()));
    const auto click = [this](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent event(type, QPointF(50, 60), m_panel->mapToGlobal(QPointF(50, 60)), button,
                          button, Qt::NoModifier);
        QCoreApplication::sendEvent(m_panel, &event);
    };
    click(QEvent::MouseButtonPress, Qt::LeftButton);
    click(QEvent::MouseButtonPress, Qt::RightButton);
    m_panel->refreshWidgets();
    QCOMPARE(buttons->getValue(), 1.0);
    QCOMPARE(buttons->getValue2(), 1.0);
    // Releasing one button must not clear the other: the left channel falls to 0 while the right
    // stays at 1.
    click(QEvent::MouseButtonRelease, Qt::LeftButton);
    m_panel->refreshWidgets();
    QCOMPARE(buttons->getValue(), 0.0);
    QCOMPARE(buttons->getValue2(), 1.0);
    click(QEvent::MouseButtonRelease, Qt::RightButton);

    move(QPointF(5000, 60)); // outside 0..4095: shows 0
    m_panel->refreshWidgets();
    QCOMPARE(relX->getValue(), 0.0);

    // The result, -50, lies below the range and is shown as 0, like the 5000 above.
    m_panel->setMouseOffset(100, 0); // scrolled dock: relative x becomes 50 - 100
    move(QPointF(50, 60));
    m_panel->refreshWidgets();
    QCOMPARE(relX->getValue(), 0.0);
}

void tst_WidgetLayout::mouseValuesForEngine()
{
    m_panel->resize(200, 200);
    QMouseEvent moveEvent(QEvent::MouseMove, QPointF(5, 7), m_panel->mapToGlobal(QPointF(5, 7)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_panel, &moveEvent);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 7), m_panel->mapToGlobal(QPointF(5, 7)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_panel, &press);
    // The caller supplies the list at its full size. Entries 2 and 3 receive the position within
    // the panel, 4 and 5 the left and right button; the filler of -1 shows which entries were
    // written.
    QList<double> values(6, -1.0);
    m_panel->getMouseValues(&values);
    QCOMPARE(values[2], 5.0);
    QCOMPARE(values[3], 7.0);
    QCOMPARE(values[4], 0.0);
    QCOMPARE(values[5], 1.0);

    // A disabled panel does not report the mouse and leaves the caller's numbers as they are.
    m_panel->setEnabled(false);
    QList<double> untouched(6, -1.0);
    m_panel->getMouseValues(&untouched);
    QCOMPARE(untouched, QList<double>(6, -1.0));
    QList<double> tooShort(2, -1.0);
    m_panel->setEnabled(true);
    m_panel->getMouseValues(&tooShort); // no write past the end
    QCOMPARE(tooShort, QList<double>(2, -1.0));
}

void tst_WidgetLayout::tickRefreshesFlaggedWidgets()
{
    QCOMPARE(m_panel->refreshRate(), 30);
    auto *widget = new CallRecordingWidget(m_panel, QStringLiteral("v"));
    m_panel->registerWidget(widget);
    // A newly registered widget may still have its changed flag up. Waiting for a tick to lower it
    // keeps that first refresh out of the count taken next.
    QTRY_VERIFY_WITH_TIMEOUT(!widget->isValueChanged(), waitLimitMs);
    const int before = widget->refreshes;
    m_panel->setValue(QStringLiteral("v"), 3.0); // the engine's side: store and flag
    // No events are processed since the value was set, so the timer cannot have fired in between,
    // however slow the machine is.
    QCOMPARE(widget->refreshes, before);         // not at once: at the next tick, 33 ms apart
    QCOMPARE(m_panel->refreshInterval(), 33);
    QTRY_VERIFY_WITH_TIMEOUT(widget->refreshes > before, waitLimitMs);
}

void tst_WidgetLayout::refreshRateSetsTick_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("expectedRate");
    QTest::addColumn<int>("interval");
    // clang-format off
    QTest::addRow("slowest")         << 8   << 8  << 125;
    QTest::addRow("default")         << 30  << 30 << 33;
    QTest::addRow("fastest")         << 60  << 60 << 16;
    QTest::addRow("below the range") << 1   << 8  << 125;
    QTest::addRow("zero")            << 0   << 8  << 125;
    QTest::addRow("above the range") << 200 << 60 << 16;
    // clang-format on
}

// The tick follows the rate at once, within its range, and goes on ticking.
void tst_WidgetLayout::refreshRateSetsTick()
{
    QFETCH(int, rate);
    QFETCH(int, expectedRate);
    QFETCH(int, interval);
    m_panel->setRefreshRate(rate);
    QCOMPARE(m_panel->refreshRate(), expectedRate);
    QCOMPARE(m_panel->refreshInterval(), interval);
    // The rest shows that a timer given a new interval is still running: a flagged widget gets
    // refreshed without a call from the test.
    auto *widget = new CallRecordingWidget(m_panel, QStringLiteral("v"));
    m_panel->registerWidget(widget);
    QTRY_VERIFY_WITH_TIMEOUT(!widget->isValueChanged(), waitLimitMs);
    const int before = widget->refreshes;
    m_panel->setValue(QStringLiteral("v"), 3.0);
    QTRY_VERIFY_WITH_TIMEOUT(widget->refreshes > before, waitLimitMs);
}

void tst_WidgetLayout::destructionIsQuick()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_buttons.xml")));
    // A few ticks: the tick refreshes a widget given a value.
    auto *widget = new CallRecordingWidget(m_panel, QStringLiteral("v"));
    m_panel->registerWidget(widget);
    // Each round writes a different value and waits for one more refresh, so the panel is
    // destroyed with a timer that is known to be running.
    for (int tick = 0; tick < 3; ++tick) {
        const int before = widget->refreshes;
        m_panel->setValue(QStringLiteral("v"), tick + 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(widget->refreshes > before, waitLimitMs);
    }
    bool eventLoopRan = false;
    // Works as a tripwire: the queued call can run just when events are processed, so the flag
    // would be raised if the destructor did so. Its context is the test object and not the panel,
    // since a call queued for the panel would vanish with it.
    QMetaObject::invokeMethod(
        this, [&eventLoopRan] { eventLoopRan = true; }, Qt::QueuedConnection);
    // Quick: it waits for nothing and processes no events (bench_panel prints its time).
    delete m_panel;
    // Keeps cleanup() from deleting the panel a second time.
    m_panel = nullptr;
    QVERIFY(!eventLoopRan); // the destructor processed no events
    // Shows that the tripwire was live: the call does arrive once the event loop runs.
    QTRY_VERIFY_WITH_TIMEOUT(eventLoopRan, waitLimitMs);
}

// A load into a panel on screen (in the widget dock's scroll area, or a window of its own)
// leaves the panel shown with the new widgets shown (a widget saved invisible hidden), and
// the widgets it replaces gone.
void tst_WidgetLayout::loadIntoShownPanel_data()
{
    QTest::addColumn<bool>("inScrollArea");
    QTest::addRow("in a scroll area") << true;
    QTest::addRow("a window") << false;
}

void tst_WidgetLayout::loadIntoShownPanel()
{
    QFETCH(bool, inScrollArea);
    QScrollArea area;
    if (inScrollArea) {
        area.setWidget(m_panel);
        area.show();
    } else {
        m_panel->show();
    }
    // Asks for the top-level window, which is the scroll area in one case and the panel itself in
    // the other.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel->window()));
    const QString hidden =
        QStringLiteral("<bsbObject type=\"BSBButton\" version=\"2\"><objectName>h</objectName>"
                       "<visible>false</visible><type>value</type></bsbObject>");
    m_panel->loadXmlWidgets(panelWith(buttonElement(QStringLiteral("a"), QString()) + hidden));
    // Guarded pointers to the widgets of the first load, which turn null when the second load has
    // got rid of them.
    QList<QPointer<VornWidget>> first;
    for (VornWidget *widget : m_panel->getWidgets())
        first.append(widget);
    m_panel->loadXmlWidgets(panelWith(buttonElement(QStringLiteral("a"), QString(), 10, 10)
                                      + buttonElement(QStringLiteral("b"), QString(), 60, 10)
                                      + hidden));
    QVERIFY(m_panel->isVisible());
    // A panel left with its updates off after a load would count as visible and yet not be
    // painted.
    QCOMPARE(m_panel->updatesEnabled(), true);
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 3);
    QVERIFY(widgets[0]->isVisible());
    QVERIFY(widgets[1]->isVisible());
    QVERIFY(!widgets[2]->isVisible());
    QCOMPARE(widgets[1]->geometry().topLeft(), QPoint(60, 10));
    // The replaced widgets may outlive the load itself, so their end is waited for with the event
    // loop running.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(first.begin(), first.end(),
                    [](const QPointer<VornWidget> &widget) { return widget.isNull(); }),
        waitLimitMs);
    // The scroll area owns its widget and would delete it at the end of this function. Taking the
    // panel back leaves it to cleanup().
    if (inScrollArea)
        area.takeWidget(); // the fixture deletes the panel
}

void tst_WidgetLayout::tooltips()
{
    m_panel->loadXmlWidgets(panelWith(
        QStringLiteral("<bsbObject type=\"BSBButton\" version=\"2\"><objectName>a</objectName>"
                       "<description>Start</description><midichan>1</midichan>"
                       "<midicc>7</midicc></bsbObject>"
                       "<bsbObject type=\"BSBController\" version=\"2\"><objectName>x"
                       "</objectName><objectName2>y</objectName2></bsbObject>")));
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    // Tooltips are off until they are asked for, even for a widget that has a description.
    QCOMPARE(widgets[0]->toolTip(), QString());
    m_panel->showWidgetTooltips(true);
    // The description comes first, then a line with a single space, then the channel and the MIDI
    // binding. A widget without description or binding has just its channels, both on one line if
    // there are two.
    QCOMPARE(widgets[0]->toolTip(), QStringLiteral("Start\n \nChannel: a\nMIDI chan: 1 CC: 7"));
    QCOMPARE(widgets[1]->toolTip(), QStringLiteral("ChannelH: x, ChannelV: y"));
    m_panel->showWidgetTooltips(false);
    QCOMPARE(widgets[1]->toolTip(), QString());
}

void tst_WidgetLayout::closeReportsWindowStatus()
{
    // Connected before show(), so the count of 1 also says that showing the panel reports nothing;
    // the one signal comes from closing it and carries false.
    QSignalSpy status(m_panel, &WidgetLayout::windowStatus);
    m_panel->show();
    m_panel->close();
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toBool(), false);
}

void tst_WidgetLayout::widgetAsksForItsDeletion()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_buttons.xml")));
    // The test looks at the widget after the panel has given it up, which a plain pointer would
    // not allow.
    QPointer<VornWidget> widget = m_panel->getWidgets().first();
    QSignalSpy changed(m_panel, &WidgetLayout::changed);
    emit widget->deleteThisWidget(widget); // from its own menu: it must outlive the call
    QVERIFY(widget);
    QVERIFY(widget->isHidden());
    // The widget is hidden and out of the panel's list straight away, even though the object still
    // exists. The panel counts as modified, with one changed signal.
    QCOMPARE(m_panel->widgetCount(), 2);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_panel->isModified());
    // A late value from it reaches neither the panel nor the engine's queue.
    emit widget->newValue(std::pair<QString, double>(QStringLiteral("note"), 1.0));
    QVERIFY(m_panel->newValues.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(widget.isNull(), waitLimitMs);
}

void tst_WidgetLayout::backgroundIsWritten()
{
    // Turning the background off changes the mode and still saves the colour, so it is there again
    // when the background is turned on.
    m_panel->setBackground(false, QColor(255, 0, 16));
    const QString text = m_panel->getWidgetsText();
    QVERIFY(text.contains(QLatin1String(
        "<bgcolor mode=\"nobackground\">\n<r>255</r>\n<g>0</g>\n<b>16</b>\n</bgcolor>\n")));
    QVERIFY(!m_panel->autoFillBackground());
    m_panel->setBackground(true, QColor(1, 2, 3));
    QVERIFY(m_panel->autoFillBackground());
    // The colour is kept in the palette's Button role, not in the Window role that QWidget fills
    // its background with by default.
    QCOMPARE(m_panel->palette().color(QPalette::Button), QColor(1, 2, 3));

    // Stands in for a dock. It lives on the stack and becomes the panel's parent, so it would
    // delete the panel along with itself.
    QWidget dock;
    m_panel->setParent(&dock);
    m_panel->setContained(true);
    QVERIFY(dock.autoFillBackground()); // the dock now carries the background
    QVERIFY(!m_panel->autoFillBackground());
    // The panel leaves the contained state while it still has the dock as its parent, and then
    // gives up that parent so that cleanup() can delete it.
    m_panel->setContained(false);
    m_panel->setParent(nullptr);
}

void tst_WidgetLayout::buttonLinesReachDocument()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_buttons.xml")));
    QSignalSpy lines(m_panel, &WidgetLayout::queueEventSignal);
    auto *button = qobject_cast<VornButton *>(m_panel->getWidgets().first());
    QVERIFY(button);
    // Sent from the button's own signal, which the load must have connected to the panel. The line
    // has to pass through unchanged.
    emit button->queueEventSignal(QStringLiteral("i1 0 -1"));
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.first().first().toString(), QStringLiteral("i1 0 -1"));
}

// The whole road with Csound: button values into chnget, chnset and outvalue back into
// widgets, and event lines into the engine's queue.
void tst_WidgetLayout::engineExchange()
{
    const auto element = [](const QString &type, const QString &channel, const QString &rest) {
        return QStringLiteral("<bsbObject type=\"%1\" version=\"2\"><objectName>%2</objectName>"
                              "%3</bsbObject>")
            .arg(type, channel, rest);
    };
    // The order fixes the indices used below: 0 is the value button btn, 1 the event button ev,
    // and 2, 3 and 4 are the displays echo, out and two. Pressed, btn sends 0.5, from which the
    // orchestra makes 0.5 * 2 = 1.0 for echo and 0.5 + 1 = 1.5 for out. Released it is back at 0,
    // which gives 0 and 1.
    m_panel->loadXmlWidgets(
        panelWith(element(QStringLiteral("BSBButton"), QStringLiteral("btn"),
                          QStringLiteral("<type>value</type><pressedValue>0.5</pressedValue>"))
                  + element(QStringLiteral("BSBButton"), QStringLiteral("ev"),
                            QStringLiteral("<type>event</type><eventLine>i2 0 -1</eventLine>"))
                  + element(QStringLiteral("BSBDisplay"), QStringLiteral("echo"), QString())
                  + element(QStringLiteral("BSBDisplay"), QStringLiteral("out"), QString())
                  + element(QStringLiteral("BSBDisplay"), QStringLiteral("two"), QString())));
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 5);
    QPushButton *valuePush = widgets[0]->findChild<QPushButton *>();
    QPushButton *eventPush = widgets[1]->findChild<QPushButton *>();
    QVERIFY(valuePush && eventPush);

    ConfigLists lists;
    ConsoleWidget console;
    {
        // Declared after the lists and the console and in a scope of its own, so the engine is
        // destroyed before the objects it was given.
        CsoundEngine engine(&lists);
        engine.registerConsole(&console);
        engine.setWidgetLayout(m_panel);
        engine.enableWidgets(true);
        // With the engine as context object the connection ends when the engine is destroyed. The
        // lambda holds a reference to it and must not be called later than that.
        connect(m_panel, &WidgetLayout::queueEventSignal, &engine,
                [&engine](QString line) { engine.queueEvent(line); });

        // Not running: the line is refused with a console message.
        emit eventPush->pressed();
        emit eventPush->released();
        QTRY_VERIFY_WITH_TIMEOUT(
            console.toPlainText().contains(QLatin1String("Csound is not running! Event ignored.")),
            waitLimitMs);

        CsoundOptions options =
            realTimeOptions(&lists, fixture(QStringLiteral("panel_exchange.csd")));
        // Numbers still queued from the setting-up are dropped, so the run starts from the
        // buttons' resting state.
        m_panel->flush();
        QCOMPARE(engine.play(&options), 0);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isRunning(), waitLimitMs);
        // With btn at rest, outvalue sends 0 + 1. Seeing 1.0 here proves that the orchestra is
        // performing and that its values reach the panel, which isRunning() alone would not.
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("out")), 1.0,
                                  waitLimitMs);

        // Shown means: the value is in the widget and its refresh has run (flag lowered).
        const auto shows = [](VornWidget *widget, double value) {
            return widget->getValue() == value && !widget->isValueChanged();
        };
        QElapsedTimer clock;
        clock.start();
        emit valuePush->pressed();
        // outvalue sends "out" every control cycle, so that widget is flagged again at once:
        // only its value is waited for.
        // (Two control cycles and one tick on an idle machine; the controls' tests count the
        // cycles a value takes.)
        while (!(shows(widgets[2], 1.0) && widgets[3]->getValue() == 1.5)
               && clock.elapsed() < waitLimitMs) {
            // Lets the panel's timer fire and then gives up the processor for a millisecond, so
            // that the wait does not starve the engine. The time is read once after the loop, and
            // the comparisons that follow fail if the limit was hit.
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        const qint64 reached = clock.elapsed();
        QCOMPARE(widgets[2]->getValue(), 1.0); // echo: chnset kb*2
        QCOMPARE(widgets[3]->getValue(), 1.5); // out: outvalue kb+1
        emit valuePush->released();
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("echo")), 0.0,
                                  waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("out")), 1.0,
                                  waitLimitMs);

        // A negative duration makes a held note, so the instrument goes on until the release sends
        // the negative instrument number. The display shows 1 while the note sounds and 0 after it
        // ends.
        emit eventPush->pressed(); // i2 0 -1
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("two")), 1.0,
                                  waitLimitMs);
        emit eventPush->released(); // i -2 0 -1
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("two")), 0.0,
                                  waitLimitMs);
        qInfo() << "values reached the panel in" << reached << "ms";
        engine.stop();
    }
}

// A performance-thread stand-in and a MIDI thread work the panel while the GUI thread loads,
// saves and refreshes it. Run under ThreadSanitizer this shows races and lock-order faults.
void tst_WidgetLayout::threadSoak()
{
    const QString text = fixtureText(QStringLiteral("panel_buttons.xml"));
    m_panel->loadXmlWidgets(text);
    // These three flags are shared between the threads: ready counts those that have arrived at
    // the start, stop ends the loops early, and cycles reports how far the performance thread has
    // got.
    std::atomic<int> ready{0};
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    // A simple barrier: each of the three threads adds itself and then waits until the count is 3.
    // Without it one thread could be finished before the others had begun, and nothing would
    // compete. A further thread here means changing the number.
    const auto startTogether = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 3)
            std::this_thread::yield();
    };
    WidgetLayout *panel = m_panel;
    const QString note = QStringLiteral("note");
    const QString out = QStringLiteral("out");
    const QString property = QStringLiteral("note/TNLT_x");
    const QString uuid = QStringLiteral("{21111111-2222-4333-8444-555555555555}");
    std::thread performance([&] {
        startTogether();
        double sink = 0.0;
        // The values are 0, 1 and 2 in turn, addressed by channel and by uuid, so both lookups run
        // while the GUI thread replaces the widgets. Every 64th cycle also sends a property
        // message, 1563 of them in a full run.
        for (int i = 0; i < 100000 && !stop.load(); ++i) {
            panel->setValue(note, double(i % 3));
            panel->setValue(uuid, 0.5);
            panel->newValue(std::pair<QString, double>(out, double(i)));
            if (i % 64 == 0)
                panel->newValue(std::pair<QString, double>(property, 12.0));
            // Adding the results to a sum that is checked at the end keeps the lookups in use. A
            // value of infinity or NAN from a faulty read would show there too.
            sink += panel->getValueForChannel(note, nullptr, 0.0);
            sink += panel->getStringForChannel(out).size();
            // tryLock() does not wait: if the GUI thread holds the lock, this cycle goes without
            // its drain, as a performance thread must not be held up. Numbers and texts have
            // separate locks, taken one after the other and not nested.
            if (panel->valuesMutex.tryLock()) { // the engine's drain
                panel->newValues.clear();
                panel->valuesMutex.unlock();
            }
            if (panel->stringValuesMutex.tryLock()) {
                panel->newStringValues.clear();
                panel->stringValuesMutex.unlock();
            }
            cycles.fetch_add(1);
        }
        QVERIFY(std::isfinite(sink));
    });
    std::thread midi([&] {
        startTogether();
        const unsigned char message[3] = {0xB0, 7, 64};
        while (!stop.load()) {
            // The result is ignored on purpose. This thread fills the ring much faster than the
            // ticks empty it, so refused messages are expected.
            panel->queueMidiMessage(message, 3);
            std::this_thread::yield();
        }
    });
    // The GUI thread is the third one the barrier waits for.
    startTogether();
    QElapsedTimer clock;
    clock.start();
    int loads = 0;
    ThreadWatch watch;
    // Until the stand-in has run all its cycles (about a tenth of a second in a plain build,
    // some seconds under a sanitizer), or for a minute on a very slow machine.
    while (cycles.load() < 100000 && clock.elapsed() < 60000) {
        // Each round replaces the widgets that the other two threads are addressing at that
        // moment, then saves and refreshes the new ones. Events are processed so that deferred
        // deletions and queued calls happen during the race and not after it.
        panel->loadXmlWidgets(text);
        watch.watch(panel->getWidgets());
        QVERIFY(!panel->getWidgetsText().isEmpty());
        panel->refreshWidgets();
        QCoreApplication::processEvents();
        ++loads;
    }
    // The MIDI thread has no limit of its own and ends just through this flag, so it must be set
    // before the threads are joined.
    stop.store(true);
    performance.join();
    midi.join();
    QCoreApplication::processEvents();
    // Read after both joins, when the flag and the event type belong together. On failure the
    // message is the number of the first QEvent type seen on a foreign thread.
    QVERIFY2(!watch.offThread.load(), qPrintable(QString::number(watch.firstEvent.load())));
    qInfo() << "soak:" << cycles.load() << "engine cycles of 100000," << loads << "loads in"
            << clock.elapsed() << "ms";
    QVERIFY(loads > 0);
    QVERIFY(cycles.load() > 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_WidgetLayout)
#include "tst_widgetlayout.moc"
