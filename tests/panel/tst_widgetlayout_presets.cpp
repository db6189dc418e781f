/*
 * Tests how a WidgetLayout stores, writes, reads and recalls presets, and how its dialogs and
 * menus drive that. Before every test row init() builds a new panel in m_panel, which the test
 * fills through savePreset() or loadXmlPresets(). A recall is then asked for by list index, by
 * preset number or by a reserved channel name given to newValue(), and the checks look at widget
 * values, at the queues newValues and newStringValues, or at the text written back. A preset's
 * number and its index in the stored list are different things, and many checks depend on keeping
 * them apart. Modal dialogs and popup menus block their caller, so a zero timer started beforehand
 * operates them from inside.
 */
#include "panel/widgetlayout.h"

#include "base/userprompt.h"
#include "widgets/vornwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace {

// A widget that answers a chosen type and keeps whatever values it is given.
class TypedWidget : public VornWidget
{
public:
    TypedWidget(QWidget *parent, const QString &type, const QString &channel = QString(),
                const QString &channel2 = QString())
        : VornWidget(parent)
        , m_type(type)
    {
        // The names are set during construction, so they are already there when addWidget()
        // registers the widget with the panel.
        setChannelNames(channel, channel2);
    }
    // No test here looks at a widget's own line or XML text, so both stay empty.
    QString getWidgetLine() override { return QString(); }
    QString getWidgetXmlText() override { return QString(); }
    // The type string decides which fields a preset keeps for the widget; storedFieldsByType()
    // goes through the cases.
    QString getWidgetType() override { return m_type; }

private:
    QString m_type;
};

} // namespace

class tst_WidgetLayoutPresets : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test function and
    // each of its data rows. A slot whose name ends in _data fills the table for the test of the
    // same name, so the two must be renamed together.
    void initTestCase();
    void init();
    void cleanup();

    void presetTextIsByteExact();
    void malformedTextIsKeptUntilAPresetIsStored();
    void storedFieldsByType_data();
    void storedFieldsByType();
    void reading_data();
    void reading();
    void storingUnderATakenNumberReplacesInPlace();
    void recallDialogListsByNumber();
    void recallOfABadIndexChangesNothing();
    void reservedChannelsRecall_data();
    void reservedChannelsRecall();
    void recallAnnouncesNameAndNumber();
    void recallQueuesTheSecondValueUnderTheSecondChannel();
    void recallReachesEveryWidgetOfTheChannel_data();
    void recallReachesEveryWidgetOfTheChannel();
    void recalledValuesAreSinglePrecision();
    void renamingAMissingPresetLogs();
    void recallFromAnotherThreadWaitsForTheTick();
    void widgetMenuListsThePresets();
    void presetChangesMarkModified_data();
    void presetChangesMarkModified();
    void dialogKeys_data();
    void dialogKeys();

private:
    TypedWidget *addWidget(const QString &type, const QString &channel = QString(),
                           const QString &channel2 = QString());

    // Replaced for each row, so presets, queued values and the current index do not carry over.
    // Widgets from addWidget() have this panel as parent; their pointers must not be used after
    // cleanup().
    std::unique_ptr<WidgetLayout> m_panel;
};

void tst_WidgetLayoutPresets::initTestCase()
{
    // Test mode moves the standard paths to separate test locations, so a run does not touch the
    // user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    // A prompt that goes through UserPrompt is answered with Ok at once instead of waiting for a
    // click. The preset dialogs are real windows all the same, and the tests operate them by
    // timer.
    UserPrompt::setHandler([](const PromptRequest &) { return QVariant(int(QMessageBox::Ok)); });
}

void tst_WidgetLayoutPresets::init()
{
    m_panel = std::make_unique<WidgetLayout>();
}

void tst_WidgetLayoutPresets::cleanup()
{
    m_panel.reset();
}

// Puts a TypedWidget on the panel without the panel's factory, which is why it has to be
// registered by hand. The caller gets a plain pointer; the panel is the parent.
TypedWidget *tst_WidgetLayoutPresets::addWidget(const QString &type, const QString &channel,
                                                const QString &channel2)
{
    auto *widget = new TypedWidget(m_panel.get(), type, channel, channel2);
    m_panel->registerWidget(widget);
    return widget;
}

void tst_WidgetLayoutPresets::presetTextIsByteExact()
{
    // A panel without presets.
    QCOMPARE(m_panel->getPresetsText(), QStringLiteral("<bsbPresets>\n</bsbPresets>"));

    const QString knob = m_panel->createNewKnob(10, 10, QStringLiteral("k"));
    // A label stores nothing, so the expected text has no value element for it between the knob's
    // and the line edit's.
    m_panel->createNewLabel(10, 100, QStringLiteral("a label"));
    const QString edit = m_panel->createNewLineEdit(10, 150, QStringLiteral("e"));
    m_panel->setValue(knob, 0.5);
    m_panel->setValue(edit, QStringLiteral("a&b<\"c"));
    m_panel->refreshWidgets(); // the line edit shows the text it was given
    m_panel->savePreset(7, QStringLiteral("Soft & \"loud\""));
    // The multi-argument arg() fills both places in one pass, so a percent sign inside the first
    // id could not be taken for a placeholder. Numbers are written with eight decimals, and
    // quotes, ampersands and less-than signs are escaped in names and texts alike.
    const QString expected =
        QStringLiteral("<bsbPresets>\n<preset name=\"Soft &amp; &quot;loud&quot;\" number=\"7\" >\n"
                       "<value id=\"%1\" mode=\"1\" >0.50000000</value>\n"
                       "<value id=\"%2\" mode=\"4\" >a&amp;b&lt;&quot;c</value>\n"
                       "</preset>\n</bsbPresets>")
            .arg(knob, edit);
    QCOMPARE(m_panel->getPresetsText(), expected);
    // Storing makes the preset current, and the current preset is a list index: 0 here, although
    // the number is 7.
    QCOMPARE(m_panel->getCurrentPreset(), 0);

    // Read into a fresh panel and written again: the same bytes, the texts as stored.
    WidgetLayout fresh;
    fresh.loadXmlPresets(expected);
    QCOMPARE(fresh.getPresetsText(), expected);
    QCOMPARE(fresh.getPresetName(7), QStringLiteral("Soft & \"loud\""));
    // Entry 1 is the line edit, since entry 0 is the knob. The escapes are undone on reading.
    QCOMPARE(fresh.getPresets().first().getStringValue(1), QStringLiteral("a&b<\"c"));
    QCOMPARE(fresh.getCurrentPreset(), -1); // reading recalls nothing

    // Negative numbers keep their sign and eight decimals.
    WidgetPreset negative;
    negative.addValue(QStringLiteral("{n}"), -3);
    QVERIFY(negative.getXmlText().contains(QLatin1String(">-3.00000000</value>")));
}

void tst_WidgetLayoutPresets::malformedTextIsKeptUntilAPresetIsStored()
{
    // The text breaks off inside a value, so the parser fails after it has already seen a preset's
    // opening tag.
    const QString cut = QStringLiteral("<bsbPresets>\n<preset name=\"a\" number=\"1\" >\n"
                                       "<value id=\"{x}\" mode=\"1\" >0.5");
    // An ignored message is also a required one: the test fails if it does not appear. It has to
    // be announced before the call that logs it.
    QTest::ignoreMessage(QtDebugMsg, "WidgetLayout::loadXmlPresets Error parsing preset text.");
    m_panel->loadXmlPresets(cut);
    // The half-read preset is not kept, yet the text below comes back unchanged, so saving a
    // document does not lose what could not be parsed.
    QVERIFY(m_panel->getPresets().isEmpty());
    QCOMPARE(m_panel->getPresetsText(), cut);
    QCOMPARE(m_panel->getPresetsText(), cut); // asked again: still the stored text
    // The first stored preset ends the keeping of the old text. The panel has no widgets, so the
    // new preset is written with no values in it.
    m_panel->savePreset(3, QStringLiteral("new"));
    QCOMPARE(m_panel->getPresetsText(),
             QStringLiteral("<bsbPresets>\n<preset name=\"new\" number=\"3\" >\n</preset>\n"
                            "</bsbPresets>"));
}

void tst_WidgetLayoutPresets::storedFieldsByType_data()
{
    // The mode is a sum of bits: 1 for the value, 2 for the second value, 4 for the text. A
    // display with 5 (1 + 4) keeps value and text, a meter with 3 (1 + 2) keeps both numbers.
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("latch");
    QTest::addColumn<int>("mode"); // -1: no entry at all
    // clang-format off
    QTest::addRow("label")            << "BSBLabel"      << false << -1;
    QTest::addRow("console")          << "BSBConsole"    << false << -1;
    QTest::addRow("line edit")        << "BSBLineEdit"   << false << 4;
    QTest::addRow("button")           << "BSBButton"     << false << 4;
    // The same type as the row above: the latch property alone adds bit 1 to the text, turning 4
    // into 5.
    QTest::addRow("latched button")   << "BSBButton"     << true  << 5;
    QTest::addRow("display")          << "BSBDisplay"    << false << 5;
    QTest::addRow("meter")            << "BSBController" << false << 3;
    QTest::addRow("knob")             << "BSBKnob"       << false << 1;
    QTest::addRow("placeholder")      << "BSBDummy"      << false << 1;
    // clang-format on
}

void tst_WidgetLayoutPresets::storedFieldsByType()
{
    QFETCH(QString, type);
    QFETCH(bool, latch);
    QFETCH(int, mode);
    TypedWidget *widget = addWidget(type, QStringLiteral("c"));
    widget->setProperty("TNLT_latch", latch);
    // Each field gets a different content, so a mix-up of fields shows. 0.25 and 0.75 are exact in
    // single precision and come back unchanged; 0.1 would not.
    widget->setValue(0.25);
    widget->setValue2(0.75);
    widget->setValue(QStringLiteral("text"));
    m_panel->savePreset(1, QStringLiteral("p"));
    const WidgetPreset &preset = m_panel->getPresets().first();
    const int index = preset.idIndex(widget->getUuid());
    // A negative index means the preset has no entry for the widget. It becomes -1 to match the
    // table, and getMode() is not asked about it.
    QCOMPARE(index < 0 ? -1 : preset.getMode(index), mode);
    // The test for mode > 0 is needed because -1 has all its bits set: -1 & 1 is true, and the
    // entry would be read at a negative index.
    if (mode > 0 && (mode & 1))
        QCOMPARE(preset.getValue(index), 0.25);
    if (mode > 0 && (mode & 2))
        QCOMPARE(preset.getValue2(index), 0.75);
    if (mode > 0 && (mode & 4))
        QCOMPARE(preset.getStringValue(index), QStringLiteral("text"));
}

void tst_WidgetLayoutPresets::reading_data()
{
    QTest::addColumn<QString>("presets");  // the preset elements inside bsbPresets
    QTest::addColumn<QString>("expected"); // the text written back, without the section
    QTest::addColumn<QString>("log");
    // Template for one written value. The first arg() fills the mode and the second the content,
    // because each call replaces the lowest placeholder left.
    const QString v = QStringLiteral("<value id=\"{w}\" mode=\"%1\" >%2</value>\n");
    // clang-format off
    QTest::addRow("two presets numbered 1")
        << "<preset name=\"a\" number=\"1\" ></preset><preset name=\"b\" number=\"1\" ></preset>"
        << "<preset name=\"a\" number=\"1\" >\n</preset>\n"
        << "WidgetLayout::loadXmlPresets duplicate number. Ignored. 1";
    // One text serves every bit of the mode. Reading 0.5 with mode 3 sets both values, and writing
    // gives each bit its own element, with modes 1 and 2.
    QTest::addRow("mode 3: the number twice")
        << "<preset name=\"m\" number=\"2\" ><value id=\"{w}\" mode=\"3\" >0.5</value></preset>"
        << "<preset name=\"m\" number=\"2\" >\n" + v.arg(1).arg("0.50000000")
               + v.arg(2).arg("0.50000000") + "</preset>\n"
        << QString();
    // The two numbers are written in the fixed format as 2.00000000, while the text part stays 2
    // as it was read.
    QTest::addRow("mode 7: all three")
        << "<preset name=\"m\" number=\"2\" ><value id=\"{w}\" mode=\"7\" >2</value></preset>"
        << "<preset name=\"m\" number=\"2\" >\n" + v.arg(1).arg("2.00000000")
               + v.arg(2).arg("2.00000000") + v.arg(4).arg("2") + "</preset>\n"
        << QString();
    // Elements with the same id are merged into one entry. {a} gets the number 1 and the text x,
    // so both its lines precede {b}; for {b} the later 3 replaces the 2.
    QTest::addRow("one entry per widget, in the order first named")
        << "<preset name=\"m\" number=\"2\" ><value id=\"{a}\" mode=\"1\" >1</value>"
           "<value id=\"{b}\" mode=\"1\" >2</value><value id=\"{a}\" mode=\"4\" >x</value>"
           "<value id=\"{b}\" mode=\"1\" >3</value></preset>"
        << "<preset name=\"m\" number=\"2\" >\n<value id=\"{a}\" mode=\"1\" >1.00000000</value>\n"
           "<value id=\"{a}\" mode=\"4\" >x</value>\n"
           "<value id=\"{b}\" mode=\"1\" >3.00000000</value>\n</preset>\n"
        << QString();
    QTest::addRow("mode 0 stores nothing")
        << "<preset name=\"m\" number=\"2\" ><value id=\"{w}\" mode=\"0\" >2</value></preset>"
        << "<preset name=\"m\" number=\"2\" >\n</preset>\n" << QString();
    QTest::addRow("mode x stores nothing")
        << "<preset name=\"m\" number=\"2\" ><value id=\"{w}\" mode=\"x\" >2</value></preset>"
        << "<preset name=\"m\" number=\"2\" >\n</preset>\n" << QString();
    QTest::addRow("number abc reads 0")
        << "<preset name=\"m\" number=\"abc\" ></preset>"
        << "<preset name=\"m\" number=\"0\" >\n</preset>\n" << QString();
    QTest::addRow("not a number reads 0")
        << "<preset name=\"m\" number=\"4\" ><value id=\"{w}\" mode=\"1\" >soft</value></preset>"
        << "<preset name=\"m\" number=\"4\" >\n" + v.arg(1).arg("0.00000000") + "</preset>\n"
        << QString();
    // clang-format on
}

// Reads the row's presets and compares what is written back. The output differs from the input
// where reading settles something: of two presets with one number the first stays and the second
// is logged and dropped, and an unreadable number becomes 0.
void tst_WidgetLayoutPresets::reading()
{
    QFETCH(QString, presets);
    QFETCH(QString, expected);
    QFETCH(QString, log);
    // Only a row that expects a log line may announce one, since an announced message that does
    // not come fails the test.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, log.toUtf8().constData());
    m_panel->loadXmlPresets(QStringLiteral("<bsbPresets>") + presets
                            + QStringLiteral("</bsbPresets>"));
    QCOMPARE(m_panel->getPresetsText(),
             QStringLiteral("<bsbPresets>\n") + expected + QStringLiteral("</bsbPresets>"));
}

void tst_WidgetLayoutPresets::storingUnderATakenNumberReplacesInPlace()
{
    TypedWidget *knob = addWidget(QStringLiteral("BSBKnob"), QStringLiteral("k"));
    TypedWidget *gone = addWidget(QStringLiteral("BSBKnob"), QStringLiteral("g"));
    m_panel->savePreset(5, QStringLiteral("five"));
    m_panel->savePreset(1, QStringLiteral("one"));
    // From here on the pointer is not used again. Preset 1 was stored while the widget existed and
    // still holds its entry.
    m_panel->deleteWidget(gone);
    knob->setValue(0.9);
    m_panel->savePreset(5, QStringLiteral("five again"));
    // Number 5 keeps its first place in the list although it was stored last.
    QCOMPARE(m_panel->getPresetNums(), (QList<int>{5, 1}));
    const WidgetPreset &five = m_panel->getPresets().first();
    QCOMPARE(five.getName(), QStringLiteral("five again"));
    QCOMPARE(five.getWidgetIds(), QStringList{knob->getUuid()}); // the deleted widget's went
    // 0.9 has no exact single precision form, so the expected value is the float widened to
    // double, not 0.9 itself.
    QCOMPARE(five.getValue(0), double(0.9f));
    // Storing 1 had made index 1 current; overwriting 5 moves the current preset back to index 0.
    QCOMPARE(m_panel->getCurrentPreset(), 0);
    // The other preset keeps the deleted widget's entry.
    QCOMPARE(m_panel->getPresets().last().getWidgetIds().size(), 2);
}

void tst_WidgetLayoutPresets::recallDialogListsByNumber()
{
    // The numbers are deliberately out of order, so that the stored order 9, 2, 5 differs from the
    // sorted order the dialog shows.
    m_panel->loadXmlPresets(QStringLiteral(
        "<bsbPresets><preset name=\"c\" number=\"9\" /><preset name=\"a\" number=\"2\" />"
        "<preset name=\"b\" number=\"5\" /></bsbPresets>"));
    m_panel->savePreset(2, QStringLiteral("a2")); // replaces in place: 9, 2, 5
    QStringList shown;
    // Started before loadPreset(), which does not return while its dialog is open; the timer fires
    // in the dialog's event loop. Capturing shown by reference works because this function is
    // still waiting in that call.
    QTimer::singleShot(0, this, [&shown] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("presetTree"));
        QVERIFY(tree);
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Double-click Preset to Load"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            shown << tree->topLevelItem(i)->text(0);
        // A double click recalls; the dialog stays open.
        emit tree->itemDoubleClicked(tree->topLevelItem(2), 0);
        QVERIFY(dialog->isVisible());
        // Closing the dialog is what lets loadPreset() below return.
        dialog->reject();
    });
    // Without an argument this opens the dialog; with a number it recalls that preset directly.
    m_panel->loadPreset();
    QCOMPARE(shown, (QStringList{"2  a2", "5  b", "9  c"}));
    // The double-clicked row was row 2 of the sorted tree, so the dialog has to translate a row
    // into a stored index and cannot use the row itself.
    QCOMPARE(m_panel->getCurrentPreset(), 0); // number 9, first in the list
}

// A recall that finds no preset logs a message, leaves the current preset as it was and announces
// neither name nor number.
void tst_WidgetLayoutPresets::recallOfABadIndexChangesNothing()
{
    QTest::ignoreMessage(QtDebugMsg, "WidgetLayout::loadPreset num invalid.");
    m_panel->loadPresetFromIndex(0);
    // -1 stands for no current preset, the state of a new panel.
    QCOMPARE(m_panel->getCurrentPreset(), -1);
    QVERIFY(!m_panel->newValues.contains(QStringLiteral("_GetPresetNumber")));
    QVERIFY(!m_panel->newStringValues.contains(QStringLiteral("_GetPresetName")));

    m_panel->savePreset(1, QStringLiteral("one"));
    QTest::ignoreMessage(QtDebugMsg, "WidgetLayout::loadPreset num invalid.");
    // The argument is a preset number. For an index the call is loadPresetFromIndex().
    m_panel->loadPreset(4); // no preset 4
    // Index 0 is current from the storing above. Storing does not announce a number, so the queue
    // check below covers both calls.
    QCOMPARE(m_panel->getCurrentPreset(), 0);
    QVERIFY(!m_panel->newValues.contains(QStringLiteral("_GetPresetNumber")));
}

void tst_WidgetLayoutPresets::reservedChannelsRecall_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("recalled"); // list index, -1: none
    // The rows describe how a channel value becomes an int: the fraction is cut toward zero and
    // the result is held within the int range. So 2.9 gives 2, -0.5 gives 0 and not -1, and inf or
    // 1e300 gives 2147483647, the number at index 3. NaN gives 0, and -inf ends up below every
    // index.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Presets 0, 1 and 2 at indices 0, 1 and 2; number 2147483647 at index 3.
    // clang-format off
    QTest::addRow("number 2.9 is 2")   << "_SetPreset"      << 2.9  << 2;
    QTest::addRow("index 1.7 is 1")    << "_SetPresetIndex" << 1.7  << 1;
    QTest::addRow("number -0.5 is 0")  << "_SetPreset"      << -0.5 << 0;
    QTest::addRow("NaN is 0")          << "_SetPreset"      << nan  << 0;
    QTest::addRow("inf is the top")    << "_SetPreset"      << inf  << 3;
    QTest::addRow("huge is the top")   << "_SetPreset"      << 1e300 << 3;
    QTest::addRow("-inf: no index")    << "_SetPresetIndex" << -inf << -1;
    // Reserved names are matched with case, so this one is an ordinary channel and recalls
    // nothing.
    QTest::addRow("other case: none")  << "_setpreset"      << 1.0  << -1;
    // clang-format on
}

void tst_WidgetLayoutPresets::reservedChannelsRecall()
{
    QFETCH(QString, channel);
    QFETCH(double, value);
    QFETCH(int, recalled);
    for (int number : {0, 1, 2, std::numeric_limits<int>::max()})
        m_panel->savePreset(number, QString::number(number));
    const int before = m_panel->getCurrentPreset(); // the last one stored
    // Only a reserved channel looks for a preset and can log a failed search. The row with the
    // other case must not announce the message, or it would fail for want of it.
    const bool reserved =
        channel == QLatin1String("_SetPreset") || channel == QLatin1String("_SetPresetIndex");
    if (reserved && recalled < 0)
        QTest::ignoreMessage(QtDebugMsg, "WidgetLayout::loadPreset num invalid.");
    // The type of the pair picks the overload: a double is a channel number, a QString a channel
    // text.
    m_panel->newValue(std::pair<QString, double>(channel, value));
    QCOMPARE(m_panel->getCurrentPreset(), recalled < 0 ? before : recalled);
    QVERIFY(m_panel->newValues.contains(channel)); // it goes on as any channel value
}

// A recall reports itself on two channels: the preset's name as a text and its number as a value.
// Both are queued and also shown by the panel's own widgets on those channels. The test never
// gives the widgets 7 or Soft itself, so these can only come from the recall.
void tst_WidgetLayoutPresets::recallAnnouncesNameAndNumber()
{
    TypedWidget *display =
        addWidget(QStringLiteral("BSBDisplay"), QStringLiteral("_GetPresetName"));
    TypedWidget *number = addWidget(QStringLiteral("BSBKnob"), QStringLiteral("_GetPresetNumber"));
    m_panel->savePreset(7, QStringLiteral("Soft"));
    // Makes another preset current, so that the recall of 7 is a real change.
    m_panel->savePreset(8, QStringLiteral("Hard"));
    m_panel->loadPreset(7);
    QCOMPARE(m_panel->newStringValues.value(QStringLiteral("_GetPresetName")),
             QStringLiteral("Soft"));
    // The preset's number is announced, not its list index, which is 0 here.
    QCOMPARE(m_panel->newValues.value(QStringLiteral("_GetPresetNumber")), 7.0);
    QCOMPARE(display->getStringValue(), QStringLiteral("Soft"));
    QCOMPARE(number->getValue(), 7.0);
}

void tst_WidgetLayoutPresets::recallQueuesTheSecondValueUnderTheSecondChannel()
{
    TypedWidget *meter =
        addWidget(QStringLiteral("BSBController"), QStringLiteral("x"), QStringLiteral("y"));
    meter->setValue(0.25);
    meter->setValue2(0.75);
    m_panel->savePreset(1, QString());
    // Both values are moved away from the stored ones, and the panel is flushed, so that what is
    // found afterwards comes from the recall.
    meter->setValue(0);
    meter->setValue2(0);
    m_panel->flush();
    m_panel->loadPreset(1);
    QCOMPARE(meter->getValue(), 0.25);
    QCOMPARE(meter->getValue2(), 0.75);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("x")), 0.25);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("y")), 0.75);
}

void tst_WidgetLayoutPresets::recallReachesEveryWidgetOfTheChannel_data()
{
    // A widget on the channel that the preset does not name (a copy made after the preset was
    // stored) shows what the recall gives the channel: the panel never shows two values for
    // one channel, and shows what Csound is sent.
    QTest::addColumn<QString>("kind");  // the factory's word
    QTest::addColumn<QString>("route"); // how the recall is asked for
    // Every kind is combined with every route: 8 times 5 gives 40 rows.
    for (const char *kind :
         {"slider", "knob", "spinbox", "scroll", "checkbox", "menu", "meter", "line"}) {
        for (const char *route : {"dialog", "number", "_SetPreset", "_SetPresetIndex", "orchestra"})
            QTest::addRow("%s, %s", kind, route)
                << QString::fromLatin1(kind) << QString::fromLatin1(route);
    }
}

// Stores a preset with one widget on the channel, adds a second widget, moves both to another
// value and recalls by the row's route. The preset holds only the first widget's id, so the second
// can follow only through the shared channel.
void tst_WidgetLayoutPresets::recallReachesEveryWidgetOfTheChannel()
{
    QFETCH(QString, kind);
    QFETCH(QString, route);
    const bool text = kind == QLatin1String("line");
    const bool second = kind == QLatin1String("meter");
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    // The channel's value as the user sets it on one of its widgets: every widget takes it.
    const auto setChannels = [&](double number, const QString &words) {
        if (text) {
            m_panel->newValue(std::pair<QString, QString>(a, words));
            return;
        }
        m_panel->newValue(std::pair<QString, double>(a, number));
        if (second)
            m_panel->newValue(std::pair<QString, double>(b, number));
    };
    // Makes a widget with the panel's factory and returns its id. The x position only keeps the
    // two widgets apart.
    const auto make = [&](int x) {
        const QString uuid = m_panel->createNewWidget(kind, x, 0, a);
        if (second) {
            // A new controller names its channels itself.
            m_panel->setWidgetProperty(uuid, QStringLiteral("TNLT_objectName"), a);
            m_panel->setWidgetProperty(uuid, QStringLiteral("TNLT_objectName2"), b);
            QCoreApplication::processEvents(); // the new names reach the channel index
        }
        return uuid;
    };
    // What the widgets show (a text is shown with the refresh tick).
    const auto shown = [&](VornWidget *widget) {
        m_panel->refreshWidgets();
        return text ? widget->getStringValue() : QString::number(widget->getValue());
    };
    const QString stored = make(0);
    QVERIFY(!stored.isEmpty());
    // 1 for stored and 0 for later serve all the numeric kinds, the checkbox included.
    setChannels(1.0, QStringLiteral("stored"));
    m_panel->refreshWidgets(); // as the tick does before the user stores the preset
    m_panel->savePreset(3, QStringLiteral("three"));
    QVERIFY(m_panel->getPresetsText().contains(stored));
    // Made after storing, so its id is not in the preset.
    const QString copy = make(100);
    QVERIFY(!copy.isEmpty() && copy != stored);
    setChannels(0.0, QStringLiteral("later"));
    m_panel->flush();
    // The text queue is emptied separately, so that a text found in it at the end was put there by
    // the recall.
    m_panel->newStringValues.clear();
    const QList<VornWidget *> widgets = m_panel->getWidgets();
    QCOMPARE(widgets.size(), 2);
    // Makes sure that both widgets have left the stored value before the recall; otherwise the
    // final checks would prove nothing.
    for (VornWidget *widget : widgets)
        QCOMPARE(shown(widget), text ? QStringLiteral("later") : QStringLiteral("0"));

    if (route == QLatin1String("dialog")) {
        m_panel->loadPresetFromIndex(m_panel->getPresetIndex(3));
    } else if (route == QLatin1String("number")) {
        m_panel->loadPreset(3);
    } else if (route == QLatin1String("_SetPresetIndex")) {
        m_panel->newValue(std::pair<QString, double>(route, m_panel->getPresetIndex(3)));
    } else if (route == QLatin1String("_SetPreset")) {
        m_panel->newValue(std::pair<QString, double>(route, 3.0));
    } else {
        // An outvalue of the orchestra: noted on the performance thread, made by the tick.
        std::thread orchestra([this] {
            m_panel->newValue(std::pair<QString, double>(QStringLiteral("_SetPreset"), 3.0));
        });
        // Joined before the tick, so the request is certain to be noted when refreshWidgets()
        // looks for it.
        orchestra.join();
        m_panel->refreshWidgets();
    }
    QCOMPARE(m_panel->getCurrentPreset(), m_panel->getPresetIndex(3));
    for (VornWidget *widget : widgets) {
        // Both widgets go through the same check, so the failure message has to say which one was
        // wrong.
        const QString which =
            widget->getUuid() == stored ? QStringLiteral("stored widget") : QStringLiteral("copy");
        QVERIFY2(shown(widget) == (text ? QStringLiteral("stored") : QStringLiteral("1")),
                 qPrintable(which));
        if (!text) {
            if (second)
                QVERIFY2(widget->getValue2() == 1.0, qPrintable(which));
        }
    }
    // Csound is sent the value the panel shows.
    if (text) {
        QCOMPARE(m_panel->newStringValues.value(a), QStringLiteral("stored"));
    } else {
        QCOMPARE(m_panel->newValues.value(a), 1.0);
        if (second)
            QCOMPARE(m_panel->newValues.value(b), 1.0);
    }
}

void tst_WidgetLayoutPresets::recalledValuesAreSinglePrecision()
{
    TypedWidget *knob = addWidget(QStringLiteral("BSBKnob"), QStringLiteral("k"));
    knob->setValue(0.1);
    m_panel->savePreset(1, QString());
    // Eight decimals hide the rounding: 0.1 as a float is about 0.1000000015 and is written as
    // 0.10000000.
    QVERIFY(m_panel->getPresetsText().contains(QLatin1String(">0.10000000<")));
    WidgetLayout fresh;
    auto *copy = new TypedWidget(&fresh, QStringLiteral("BSBKnob"), QStringLiteral("k"));
    // Takes over the first knob's id before registering, so that the entry in the preset text
    // finds this widget in the other panel.
    copy->setProperty("TNLT_uuid", knob->getUuid());
    fresh.registerWidget(copy);
    fresh.loadXmlPresets(m_panel->getPresetsText());
    fresh.loadPresetFromIndex(0);
    // The text 0.10000000 passes through a float on its way to the widget, so the result is the
    // widened float and differs slightly from the double 0.1.
    QCOMPARE(copy->getValue(), double(float(0.1)));
    QVERIFY(copy->getValue() != 0.1);
}

void tst_WidgetLayoutPresets::renamingAMissingPresetLogs()
{
    m_panel->savePreset(1, QStringLiteral("one"));
    QTest::ignoreMessage(QtDebugMsg, "WidgetLayout::setPresetName invalid number.");
    // Renaming does not create a preset: number 99 still has no name at the end, and preset 1
    // keeps its own.
    m_panel->setPresetName(99, QStringLiteral("x"));
    QCOMPARE(m_panel->getPresetName(1), QStringLiteral("one"));
    m_panel->setPresetName(1, QStringLiteral("uno"));
    QCOMPARE(m_panel->getPresetName(1), QStringLiteral("uno"));
    QCOMPARE(m_panel->getPresetName(99), QString());
}

void tst_WidgetLayoutPresets::recallFromAnotherThreadWaitsForTheTick()
{
    TypedWidget *knob = addWidget(QStringLiteral("BSBKnob"), QStringLiteral("k"));
    knob->setValue(0.25);
    m_panel->savePreset(1, QString());
    knob->setValue(0.75);
    m_panel->savePreset(2, QString());
    std::thread orchestra([this] {
        // The 1.0 is a preset number. That preset is at index 0, while index 1, the last one
        // stored, is current.
        m_panel->newValue(std::pair<QString, double>(QStringLiteral("_SetPreset"), 1.0));
    });
    // No event is processed between the join and the next two checks, so the tick cannot have
    // served the request yet. The retrying comparison after them runs the event loop and allows
    // about three tick lengths.
    orchestra.join();
    QCOMPARE(m_panel->getCurrentPreset(), 1); // the request only waits
    QCOMPARE(knob->getValue(), 0.75);
    // Within one tick of the refresh loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->getCurrentPreset(), 0, 1000 / m_panel->refreshRate() * 3);
    QCOMPARE(knob->getValue(), 0.25);
}

void tst_WidgetLayoutPresets::widgetMenuListsThePresets()
{
    TypedWidget *knob = addWidget(QStringLiteral("BSBKnob"), QStringLiteral("k"));
    knob->setValue(0.5);
    m_panel->savePreset(3, QStringLiteral("three"));
    knob->setValue(0.1);
    // Number 1 is stored after number 3, so the menu's order below tells stored order from number
    // order.
    m_panel->savePreset(1, QStringLiteral("one"));
    // The panel's actions show the dialogs; the widget's menu also recalls directly.
    QStringList texts;
    for (QAction *action : m_panel->getPresetActions())
        texts << action->text();
    QCOMPARE(texts, (QStringList{"Store Preset", "New Preset", "Recall Preset"}));
    // The widget's menu is gone once it has run: it is read while open.
    QStringList listed;
    QAction *first = nullptr;
    // The menu blocks popUpMenu(), so the timer has to be set first. The actions are read and
    // triggered here, while the menu still exists.
    QTimer::singleShot(0, this, [&listed, &first] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            if (action->menu() && action->text() == QLatin1String("Presets")) {
                for (QAction *entry : action->menu()->actions())
                    listed << entry->text();
                // value(0) gives a null pointer for an empty submenu instead of failing, which is
                // why first is checked before the trigger.
                first = action->menu()->actions().value(0);
            }
        }
        if (first)
            first->trigger();
        // Closes the popup so that popUpMenu() returns and the checks can run.
        menu->close();
    });
    knob->popUpMenu(QPoint(0, 0));
    // The menu lists names in stored order, unlike the recall dialog, which sorts by number.
    QCOMPARE(listed, (QStringList{"three", "one"}));
    QCOMPARE(m_panel->getCurrentPreset(), 0);
    // The triggered entry was preset 3, stored at 0.5; the knob had since been moved to 0.1.
    QCOMPARE(knob->getValue(), 0.5);
}

void tst_WidgetLayoutPresets::presetChangesMarkModified_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("store a new preset") << "new";
    QTest::addRow("overwrite a preset") << "overwrite";
    QTest::addRow("rename a preset") << "rename";
}

// A preset stored, overwritten or renamed is a change the document must save, as a widget
// move is: the panel is modified and says so once.
void tst_WidgetLayoutPresets::presetChangesMarkModified()
{
    QFETCH(QString, change);
    addWidget(QStringLiteral("BSBHSlider"), QStringLiteral("amp"));
    // Overwriting and renaming need a preset to work on; the row for a new preset starts with
    // none.
    if (change != QLatin1String("new"))
        m_panel->savePreset(1, QStringLiteral("one"));
    // The preparation may itself have marked the panel. The mark is cleared before the spy exists,
    // so that neither counts as the change under test.
    m_panel->setModified(false);
    QSignalSpy changed(m_panel.get(), &WidgetLayout::changed);
    if (change == QLatin1String("rename"))
        m_panel->setPresetName(1, QStringLiteral("first"));
    else
        m_panel->savePreset(1, QStringLiteral("one"));
    QVERIFY(m_panel->isModified());
    QCOMPARE(changed.count(), 1);
    // A recall changes nothing that is saved.
    m_panel->setModified(false);
    m_panel->loadPreset(1);
    QVERIFY(!m_panel->isModified());
}

void tst_WidgetLayoutPresets::dialogKeys_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("stored");
    // clang-format off
    QTest::addRow("New Preset: a name and Return") << "new"   << int(Qt::Key_Return) << true;
    QTest::addRow("New Preset: Enter")             << "new"   << int(Qt::Key_Enter)  << true;
    QTest::addRow("New Preset: Escape")            << "new"   << int(Qt::Key_Escape) << false;
    QTest::addRow("store: Return")                 << "store" << int(Qt::Key_Return) << true;
    QTest::addRow("store: Escape")                 << "store" << int(Qt::Key_Escape) << false;
    // clang-format on
}

// Return in a preset dialog is its Ok: the preset is made or stored; Escape is its Cancel.
// Each says the program's name in its title.
void tst_WidgetLayoutPresets::dialogKeys()
{
    QFETCH(QString, dialog);
    QFETCH(int, key);
    QFETCH(bool, stored);
    // For the store dialog preset 1 holds 0.25 and the slider then moves to 0.75, so the stored
    // value tells whether the key overwrote the preset.
    TypedWidget *slider = addWidget(QStringLiteral("BSBHSlider"), QStringLiteral("amp"));
    slider->setValue(0.25);
    const bool storing = dialog == QLatin1String("store");
    if (storing) {
        m_panel->savePreset(1, QStringLiteral("one"));
        slider->setValue(0.75);
    }
    m_panel->setModified(false);
    QString title;
    bool seen = false;
    // Captures by reference, which holds because the dialog call below does not return before the
    // dialog is closed.
    QTimer::singleShot(0, this, [&] {
        auto *shown = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A failed check in here leaves only this lambda. The flag seen, set after the key press,
        // tells the test whether the lambda got that far.
        QVERIFY(shown);
        title = shown->windowTitle();
        if (!storing) {
            auto *name = shown->findChild<QLineEdit *>(QStringLiteral("presetName"));
            QVERIFY(name);
            name->setText(QStringLiteral("soft"));
            // A fixed number, so that the checks do not depend on the one the dialog proposes.
            shown->findChild<QSpinBox *>(QStringLiteral("presetNumber"))->setValue(3);
            name->setFocus();
        }
        // The key reaches the dialog through the control that has the keyboard.
        QWidget *focused = shown->focusWidget() ? shown->focusWidget() : shown;
        QTest::keyClick(focused, Qt::Key(key));
        seen = true;
        if (shown->isVisible()) // left open by the key: closed so that the test goes on
            shown->reject();
    });
    // Without arguments both calls open their dialog and wait for it.
    if (storing)
        m_panel->savePreset();
    else
        m_panel->newPreset();
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("Tonelith"));
    // Escape has to leave the panel unmodified as well as the presets unchanged.
    QCOMPARE(m_panel->isModified(), stored);
    if (storing) {
        QCOMPARE(m_panel->getPresets().size(), 1);
        QCOMPARE(m_panel->getPresets().first().getValue(0), stored ? 0.75 : 0.25);
    } else {
        QCOMPARE(m_panel->presetExists(3), stored);
        // After Escape there is no preset 3, and asking for its name gives an empty string.
        QCOMPARE(m_panel->getPresetName(3), stored ? QStringLiteral("soft") : QString());
    }
}

// Provides main() with a QApplication, which widgets need. The moc file is included below because
// the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_WidgetLayoutPresets)
#include "tst_widgetlayout_presets.moc"
