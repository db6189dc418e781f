/*
 * Tests a line edit widget in both directions: text typed by a user goes out at once, while text
 * or numbers set through setValue stay unseen until refreshWidget. Tests that only read or write
 * properties build the edit under a parent that is new for each run, then act on the inner
 * QLineEdit and count what a spy caught. Others compare the XML, legacy and Cabbage texts it
 * writes character by character. Two tests go through a WidgetLayout to show that a written text
 * can be read back into an equal widget.
 */
#include "widgets/vornlineedit.h"

#include "controlstesting.h"
#include "texttesting.h"

#include "panel/widgetlayout.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMutexLocker>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <thread>

using namespace controlstesting;
using namespace texttesting;

// Qt Test calls init and cleanup around each test function, and again for each data row, so no row
// sees widgets left by another.
class tst_VornLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typingSendsEveryChange();
    void channelTextReplacesAtRefresh_data();
    void channelTextReplacesAtRefresh();
    void numbersShownWithPrecision();
    void valuesFromTheField_data();
    void valuesFromTheField();
    void defaultStyleSheet();
    void dialogShowsTextSendsNothing();
    void dropOutsideFieldIgnored();

    void xmlElement();
    void legacyLine();
    void cabbageLine();
    void noQmlNoCsladspa();
    void madeFromLegacyLineSends();

private:
    // Finds the inner field by its type, so the tests can type into it and read it as a user
    // would.
    QLineEdit *field(VornLineEdit *edit) { return edit->findChild<QLineEdit *>(); }
    // The edit becomes a child of m_parent and is freed with it in cleanup. Tests must not delete
    // it.
    VornLineEdit *makeEdit(const QVariantMap &properties)
    {
        auto *edit = new VornLineEdit(m_parent);
        setProperties(edit, properties);
        return edit;
    }
    // Owns the edits under test; it is set only between init and cleanup.
    QWidget *m_parent = nullptr;
};

void tst_VornLineEdit::init()
{
    m_parent = new QWidget;
}

void tst_VornLineEdit::cleanup()
{
    // Deleting a QWidget deletes its children too, so this frees the edits a test has made.
    delete m_parent;
    m_parent = nullptr;
}

// Three key clicks give three messages, and each carries the whole text so far, not just the new
// character: "a", "ab", "abc". The object name serves as the channel name in what is sent.
void tst_VornLineEdit::typingSendsEveryChange()
{
    VornLineEdit *edit = makeEdit({{"objectName", "name"}});
    auto spy = watchTexts(edit);
    QTest::keyClicks(field(edit), QStringLiteral("abc"));
    QCOMPARE(spy->count(), 3);
    QCOMPARE(sentText(*spy, 0), ChannelText(QStringLiteral("name"), QStringLiteral("a")));
    QCOMPARE(sentText(*spy, 1).second, QStringLiteral("ab"));
    QCOMPARE(sentText(*spy, 2).second, QStringLiteral("abc"));
    QCOMPARE(edit->getStringValue(), QStringLiteral("abc"));
    // The echo from the panel sets the same text: the cursor stays, nothing more is sent.
    edit->setValue(QStringLiteral("abc"));
    edit->refreshWidget();
    QCOMPARE(field(edit)->cursorPosition(), 3);
    QCOMPARE(spy->count(), 3);
    // The label property has followed the typing, though the test never set it.
    QCOMPARE(edit->property("TNLT_label").toString(), QStringLiteral("abc"));
}

// The cursor column is the position expected after the new text is shown, starting from position
// 2. "xyz123" has room for it, so it stays at 2; "x" has one character, so the cursor ends at 1.
void tst_VornLineEdit::channelTextReplacesAtRefresh_data()
{
    QTest::addColumn<QString>("arriving");
    QTest::addColumn<int>("cursor");
    QTest::addRow("longer") << "xyz123" << 2;
    QTest::addRow("shorter") << "x" << 1;
}

// Sets the text from a second thread, as the engine would, and checks that the field changes only
// when refreshWidget runs on the GUI thread.
void tst_VornLineEdit::channelTextReplacesAtRefresh()
{
    QFETCH(QString, arriving);
    QFETCH(int, cursor);
    VornLineEdit *edit = makeEdit({{"objectName", "name"}});
    auto spy = watchTexts(edit);
    QTest::keyClicks(field(edit), QStringLiteral("abcd"));
    field(edit)->setCursorPosition(2);
    // The thread is joined at once, so the next check does not depend on timing: the new text has
    // already arrived and still must not be shown.
    std::thread performance([edit, arriving] { edit->setValue(arriving); });
    performance.join();
    QCOMPARE(field(edit)->text(), QStringLiteral("abcd")); // not before the refresh
    edit->refreshWidget();
    QCOMPARE(field(edit)->text(), arriving);
    QCOMPARE(field(edit)->cursorPosition(), cursor);
    QCOMPARE(spy->count(), 4); // what the user typed, nothing of what arrived
    QCOMPARE(edit->getStringValue(), arriving);
}

// The precision property sets the number of decimals when a number arrives: 0.5 with 3 becomes
// "0.500", and 1.4 with 0 is rounded to "1" with no decimal point.
void tst_VornLineEdit::numbersShownWithPrecision()
{
    VornLineEdit *edit = makeEdit({{"precision", 3}});
    edit->setValue(0.5);
    edit->refreshWidget();
    QCOMPARE(field(edit)->text(), QStringLiteral("0.500"));
    VornLineEdit *whole = makeEdit({{"precision", 0}});
    whole->setValue(1.4);
    whole->refreshWidget();
    QCOMPARE(field(whole)->text(), QStringLiteral("1"));
}

// The whole text has to be a number, apart from blanks around it. "440 Hz" therefore reads as 0,
// not as 440, and so does an empty field.
void tst_VornLineEdit::valuesFromTheField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addRow("number") << "440" << 440.0;
    QTest::addRow("blanks around") << " 440 " << 440.0;
    QTest::addRow("unit") << "440 Hz" << 0.0;
    QTest::addRow("empty") << "" << 0.0;
}

// The performance thread's reads answer from the GUI thread's copy of the field.
void tst_VornLineEdit::valuesFromTheField()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    VornLineEdit *edit = makeEdit({{"label", text}});
    // Starts at a value that no row expects, so a read that did not take place would fail the
    // comparison.
    double read = -1.0;
    QString readText;
    // Capturing by reference works here because the join comes before the results are compared and
    // before the locals go out of scope.
    std::thread performance([&] {
        read = edit->getValue();
        readText = edit->getStringValue();
    });
    performance.join();
    QCOMPARE(read, value);
    // The text comes back as it stands, blanks included: " 440 " stays " 440 " although its number
    // is 440.
    QCOMPARE(readText, text);
}

// Compares the full sheet, so spacing counts too. With the background off, its place holds an
// empty declaration, seen as "; ;"; with bgcolormode on, the same place holds
// "background-color:#ffffff;".
void tst_VornLineEdit::defaultStyleSheet()
{
    const SheetLooksOnly sheets;
    VornLineEdit *edit = makeEdit({});
    QCOMPARE(field(edit)->styleSheet(),
             QStringLiteral("QLineEdit { font-family:\"Arial\"; font-size: 13px; ; "
                            "color:#000000; border-color:#000000; border-radius:0px; "
                            "border-width:0px; border-style: none; }"));
    VornLineEdit *white = makeEdit({{"bgcolor", QColor(Qt::white)}, {"bgcolormode", true}});
    QVERIFY(field(white)->styleSheet().contains(
        QLatin1String("font-size: 13px; background-color:#ffffff; color:#000000;")));
    // A property that was never set reads as an invalid QVariant, so this shows that a new line
    // edit has no border mode.
    QVERIFY(!edit->property("TNLT_bordermode").isValid());
    QVERIFY(!edit->acceptsMidi());
}

// Changing the text through the dialog has to update the field without sending anything, as text
// or as number. The callback is handed over before openProperties, since its checks need the open
// dialog.
void tst_VornLineEdit::dialogShowsTextSendsNothing()
{
    VornLineEdit *edit = makeEdit({{"objectName", "name"}, {"label", "old"}});
    auto spy = watchTexts(edit);
    auto numbers = watchValues(edit);
    whenDialogOpen(edit, [](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Line Edit"));
        auto *text = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        QCOMPARE(text->toPlainText(), QStringLiteral("old"));
        // Asking for visibility relative to the dialog tells whether the row itself is hidden,
        // whatever the state of the dialog's own window.
        QVERIFY(!dialog->findChild<QSpinBox *>(QStringLiteral("borderRadiusSpinBox"))
                     ->isVisibleTo(dialog));
        text->setPlainText(QStringLiteral("new"));
        acceptDialog(dialog);
    });
    edit->openProperties();
    edit->refreshWidget();
    QCOMPARE(field(edit)->text(), QStringLiteral("new"));
    QCOMPARE(spy->count(), 0);
    QCOMPARE(numbers->count(), 0);
    QCOMPARE(edit->property("TNLT_bordermode").toBool(), false);
}

// Calls the drop handler of the widget itself, not that of the inner field, and expects the text
// to stay and nothing to be sent.
void tst_VornLineEdit::dropOutsideFieldIgnored()
{
    // The using declarations make dropEvent callable from the test and take over the constructors,
    // with no change in behaviour.
    struct DropTarget : VornLineEdit
    {
        using VornLineEdit::dropEvent;
        using VornLineEdit::VornLineEdit;
    };
    auto *edit = new DropTarget(m_parent);
    setProperties(edit, {{"objectName", "name"}, {"label", "kept"}});
    auto spy = watchTexts(edit);
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    // The event keeps only a pointer to the mime data, so data has to outlive it.
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Has to come before the call that prints the message. Qt Test also fails the test if the
    // message does not appear.
    QTest::ignoreMessage(QtDebugMsg, "VornLineEdit::dropEvent");
    edit->dropEvent(&drop);
    QCOMPARE(field(edit)->text(), QStringLiteral("kept"));
    QCOMPARE(spy->count(), 0);
}

// Fixes the order, indentation and defaults of the element; properties not given here, such as the
// width of 20 or the midicc of -3, show what a new edit writes. The background state appears
// twice, as the mode attribute and as an element of its own.
void tst_VornLineEdit::xmlElement()
{
    VornLineEdit *edit = makeEdit({{"uuid", "{e}"},
                                   {"objectName", "name"},
                                   {"label", "hello"},
                                   {"bgcolor", QColor(Qt::white)},
                                   {"bgcolormode", true}});
    QCOMPARE(edit->getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBLineEdit\" version=\"2\">\n"
                            "    <objectName>name</objectName>\n"
                            "    <x>0</x>\n"
                            "    <y>0</y>\n"
                            "    <width>20</width>\n"
                            "    <height>20</height>\n"
                            "    <uuid>{e}</uuid>\n"
                            "    <visible>true</visible>\n"
                            "    <midichan>0</midichan>\n"
                            "    <midicc>-3</midicc>\n"
                            "    <description></description>\n"
                            "    <label>hello</label>\n"
                            "    <alignment>left</alignment>\n"
                            "    <font>Arial</font>\n"
                            "    <fontsize>12</fontsize>\n"
                            "    <precision>3</precision>\n"
                            "    <color>\n"
                            "        <r>0</r>\n"
                            "        <g>0</g>\n"
                            "        <b>0</b>\n"
                            "    </color>\n"
                            "    <bgcolor mode=\"background\">\n"
                            "        <r>255</r>\n"
                            "        <g>255</g>\n"
                            "        <b>255</b>\n"
                            "    </bgcolor>\n"
                            "    <background>background</background>\n"
                            "</bsbObject>"));
    // Read back by the panel, the background stays on and the text shows at once.
    WidgetLayout panel;
    // The widget writes only its own element, so the test wraps it in a panel element before
    // loading it.
    panel.loadXmlWidgets(QStringLiteral("<bsbPanel>") + edit->getWidgetXmlText()
                         + QStringLiteral("</bsbPanel>"));
    // Asking for index 0 with value() gives a null pointer if the panel made no widget, so the
    // QVERIFY below fails instead of the test crashing.
    auto *again = qobject_cast<VornLineEdit *>(panel.getWidgets().value(0));
    QVERIFY(again);
    QVERIFY(again->property("TNLT_bgcolormode").toBool());
    QCOMPARE(field(again)->text(), QStringLiteral("hello"));
    // Writing the copy again must give the same text, so everything in the element, the uuid
    // included, survives the round trip.
    QCOMPARE(again->getWidgetXmlText(), edit->getWidgetXmlText());
}

// Colour parts are written multiplied by 256, so 255 becomes 65280. The font size of 14 comes out
// as 12 in this format.
void tst_VornLineEdit::legacyLine()
{
    VornLineEdit *edit = makeEdit({{"x", 10},
                                   {"y", 20},
                                   {"width", 100},
                                   {"height", 25},
                                   {"objectName", "name"},
                                   {"label", "hello"},
                                   {"fontsize", 14},
                                   {"bgcolor", QColor(Qt::white)},
                                   {"bgcolormode", true}});
    QCOMPARE(edit->getWidgetLine(),
             QStringLiteral("ioText {10, 20} {100, 25} edit 0.000000 0.00100 \"name\" left "
                            "\"Arial\" 12 {0, 0, 0} {65280, 65280, 65280} background noborder "
                            "hello"));
    // Only these two properties change on the same edit. With the background off, its colour is
    // still written and only the word becomes "nobackground".
    setProperties(edit, {{"alignment", "right"}, {"bgcolormode", false}});
    QVERIFY(edit->getWidgetLine().contains(
        QLatin1String("\"name\" right \"Arial\" 12 {0, 0, 0} {65280, 65280, 65280} "
                      "nobackground noborder hello")));
}

// Colours stay in the range 0 to 255 here, unlike in the legacy line, and the background colour is
// written although bgcolormode was not set. The double blank after the channel and the blank at
// the end belong to the expected text.
void tst_VornLineEdit::cabbageLine()
{
    VornLineEdit *edit = makeEdit({{"x", 10},
                                   {"y", 20},
                                   {"width", 100},
                                   {"height", 25},
                                   {"objectName", "name"},
                                   {"label", "hello"},
                                   {"bgcolor", QColor(Qt::white)}});
    QCOMPARE(edit->getCabbageLine(),
             QStringLiteral("texteditor channel(\"name\"),  bounds(10,20,100,25), text(\"hello\"), "
                            "fontcolour(0,0,0), colour(255,255,255) "));
}

// A line edit answers these two exports with an empty string. Its type name is the one used in the
// type attribute of the XML.
void tst_VornLineEdit::noQmlNoCsladspa()
{
    VornLineEdit *edit = makeEdit({{"objectName", "name"}});
    QCOMPARE(edit->getQml(), QString());
    QCOMPARE(edit->getCsladspaLine(), QString());
    QCOMPARE(edit->getWidgetType(), QStringLiteral("BSBLineEdit"));
}

// A line edit read from its legacy line is bound to the panel: what the user types is kept
// for the engine.
void tst_VornLineEdit::madeFromLegacyLineSends()
{
    WidgetLayout panel;
    const QString line =
        QStringLiteral("ioText {10, 20} {100, 25} edit 0.000000 0.00100 \"name\" left \"Arial\" 12 "
                       "{0, 0, 0} {65280, 65280, 65280} background noborder hello");
    auto *edit = qobject_cast<VornLineEdit *>(readTextLine(&panel, line));
    QVERIFY(edit);
    panel.refreshWidgets();
    QCOMPARE(field(edit)->text(), QStringLiteral("hello"));
    // The line written back must equal the line read, before any typing changes the label.
    QCOMPARE(edit->getWidgetLine(), line);
    // Position 5 is the end of "hello", so the key adds "!" after it and the stored text becomes
    // "hello!".
    field(edit)->setCursorPosition(5);
    QTest::keyClicks(field(edit), QStringLiteral("!"));
    // The map is read under its mutex. The locker is declared after the panel, so it unlocks
    // before the panel and the mutex in it are destroyed.
    QMutexLocker locker(&panel.stringValuesMutex);
    QCOMPARE(panel.newStringValues.value(QStringLiteral("name")), QStringLiteral("hello!"));
}

// Starts an application object and runs the private slots in order of declaration. The moc include
// below is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_VornLineEdit)
#include "tst_vornlineedit.moc"
