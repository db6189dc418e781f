/*
 * Checks the menu widget from outside: its inner QComboBox, the values it sends, and the texts it
 * writes for saving and export. Before each test init() makes a new parent panel and cleanup()
 * deletes it, taking the heap-made widgets with it. Most tests get a ready widget from menu(),
 * which sets items and properties and then applies and refreshes them; others build one by hand
 * where item values or string values matter. Values come in from the engine, MIDI, the user or the
 * properties dialog, and a spy started after the setup counts what goes out.
 */
#include "widgets/vorncombobox.h"

#include "controlstesting.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace controlstesting;

class tst_VornComboBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void setText_data();
    void setText();
    void choosingSendsIndex();
    void engineValues_data();
    void engineValues();
    void midiSweep_data();
    void midiSweep();
    void midiOnFourItems();
    void xmlRoundsItemNumbers();
    void emptyMenuXml();
    void legacyLine();
    void cabbageLine_data();
    void cabbageLine();
    void qml();
    void dialogRenumbersItems();

private:
    // The panel owns the widget returned, so the pointer is good until cleanup() and must not be
    // deleted by the test.
    VornComboBox *menu(const QString &items, int selected = 0);
    std::unique_ptr<QWidget> m_panel;
};

void tst_VornComboBox::init()
{
    // A new panel for each test, so no widget or selection is carried over from the test before.
    m_panel = std::make_unique<QWidget>();
    m_panel->resize(300, 300);
}

void tst_VornComboBox::cleanup()
{
    // Deleting the panel deletes its child widgets too, which is why the tests create them with a
    // plain new.
    m_panel.reset();
}

// As the legacy reader makes it: the items from a comma list, then the properties.
VornComboBox *tst_VornComboBox::menu(const QString &items, int selected)
{
    auto *m = new VornComboBox(m_panel.get());
    // The items go in before the selected index is applied, so the index has an item to point at.
    m->setText(items);
    m->setProperty("TNLT_x", 10);
    m->setProperty("TNLT_y", 20);
    m->setProperty("TNLT_width", 80);
    m->setProperty("TNLT_height", 24);
    m->setProperty("TNLT_selectedIndex", selected);
    m->setProperty("TNLT_objectName", QStringLiteral("wave"));
    // Applying comes after the last property is set, and the refresh comes last, so the tests
    // start from a box that already shows the selected item.
    m->applyInternalProperties();
    m->refreshWidget();
    return m;
}

void tst_VornComboBox::defaults()
{
    VornComboBox m(m_panel.get());
    QCOMPARE(m.getWidgetType(), QStringLiteral("BSBDropdown"));
    QCOMPARE(m.property("TNLT_selectedIndex").toInt(), 0);
    QCOMPARE(m.property("TNLT_randomizable").toBool(), false);
    QCOMPARE(m.property("TNLT_randomizableGroup").toInt(), 0);
    QCOMPARE(m.count(), 0);
    QVERIFY(m.acceptsMidi());
    // With Qt::NoContextMenu the inner box leaves the context menu to its parent, so a right click
    // on the box can still reach the widget's own menu.
    QCOMPARE(m.findChild<QComboBox *>()->contextMenuPolicy(), Qt::NoContextMenu);
}

void tst_VornComboBox::setText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    // clang-format off
    QTest::addRow("three")       << "sine,saw,square" << QStringList{"sine", "saw", "square"};
    // An empty piece between two commas stays an item. Dropping it would move "b" from index 2 to
    // 1, and the index is the value sent.
    QTest::addRow("empty piece") << "a,,b"            << QStringList{"a", "", "b"};
    // Empty text gives one item with an empty name, not an empty menu; a widget that never had
    // setText() called has a count of 0.
    QTest::addRow("empty text")  << ""                << QStringList{""};
    // clang-format on
}

void tst_VornComboBox::setText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    VornComboBox *m = menu(text);
    auto *inner = m->findChild<QComboBox *>();
    QCOMPARE(inner->count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(inner->itemText(i), names[i]);
        // Items made from a comma list carry their own position as the item value: 0, 1, 2 and so
        // on.
        QCOMPARE(inner->itemData(i).toDouble(), double(i));
    }
    // itemList() is the inverse of setText(): joining the names gives back the text, empty pieces
    // included.
    QCOMPARE(m->itemList(), names.join(QLatin1Char(',')));
}

void tst_VornComboBox::choosingSendsIndex()
{
    VornComboBox *m = menu(QStringLiteral("sine,saw,square"));
    // The spy starts after menu() is done, so whatever the setup sent is not counted.
    auto spy = watchValues(m);
    // The box stands at 0, so going to 2 is a real change; QComboBox emits currentIndexChanged
    // only when the index differs.
    m->findChild<QComboBox *>()->setCurrentIndex(2); // the user's choice
    QCOMPARE(spy->count(), 1);
    // The channel is the widget's TNLT_objectName, and the value is the index as a double.
    QCOMPARE(sent(*spy, 0), ChannelValue(QStringLiteral("wave"), 2.0));
    QCOMPARE(m->getValue(), 2.0);
}

void tst_VornComboBox::engineValues_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("index");
    // clang-format off
    QTest::addRow("2.7 selects the third") << 2.7   << 2;
    QTest::addRow("7 selects nothing")     << 7.0   << -1;
    QTest::addRow("-1 selects nothing")    << -1.0  << -1;
    // 1e300 does not fit an int, and converting such a double is undefined in C++, so the range
    // has to be tested before the conversion.
    QTest::addRow("huge selects nothing")  << 1e300 << -1;
    // NaN compares false with every bound, so it passes through range tests in its own way; here
    // it has to end at item 0 and not at -1.
    QTest::addRow("NaN selects the first") << std::numeric_limits<double>::quiet_NaN() << 0;
    // clang-format on
}

void tst_VornComboBox::engineValues()
{
    QFETCH(double, value);
    QFETCH(int, index);
    // Starting at index 1 makes each row a real change, since the expected results are 2, -1 and 0
    // and never 1.
    VornComboBox *m = menu(QStringLiteral("sine,saw,square"), 1);
    auto spy = watchValues(m);
    m->setValue(value);
    m->refreshWidget();
    QCOMPARE(m->findChild<QComboBox *>()->currentIndex(), index);
    // A value that came from the engine must not be sent back to it, even though the selection has
    // moved. Otherwise the two could keep answering each other.
    QCOMPARE(spy->count(), 0);
}

void tst_VornComboBox::midiSweep_data()
{
    QTest::addColumn<int>("midi");
    QTest::addColumn<int>("index");
    // Pairs on both sides of each step for five items. They fit midi * 4 / 127 rounded down: 31
    // gives 0.98 and so 0, 32 gives 1.01 and so 1, 126 gives 3.97 and so 3. Only 127 reaches the
    // last item.
    const int table[][2] = {{0, 0},  {31, 0}, {32, 1},  {63, 1}, {64, 2},
                            {95, 2}, {96, 3}, {126, 3}, {127, 4}};
    for (const auto &row : table)
        QTest::addRow("%d", row[0]) << row[0] << row[1];
}

void tst_VornComboBox::midiSweep()
{
    QFETCH(int, midi);
    QFETCH(int, index);
    VornComboBox *m = menu(QStringLiteral("a,b,c,d,e"));
    auto spy = watchValues(m);
    m->setMidiValue(midi);
    QCOMPARE(m->findChild<QComboBox *>()->currentIndex(), index);
    QCOMPARE(m->getValue(), double(index));
    // The number of sends differs by row, since 0 to 31 leave the selection at 0 while the others
    // change it. So only the last value sent is compared.
    QVERIFY(!spy->isEmpty());
    QCOMPARE(sent(*spy, spy->count() - 1), ChannelValue(QStringLiteral("wave"), double(index)));
}

void tst_VornComboBox::midiOnFourItems()
{
    // With four items 127 maps to index 3, and the box starts at 0, so the first message is a
    // change and the second is not.
    VornComboBox *m = menu(QStringLiteral("a,b,c,d"));
    auto spy = watchValues(m);
    m->setMidiValue(127); // a change: sent by the change and by the MIDI handler
    QCOMPARE(spy->count(), 2);
    QCOMPARE(sent(*spy, 0).second, 3.0);
    QCOMPARE(sent(*spy, 1).second, 3.0);
    m->setMidiValue(127); // no change: sent once
    // The spy is not cleared in between, so 3 means one more send after the first two.
    QCOMPARE(spy->count(), 3);
}

void tst_VornComboBox::xmlRoundsItemNumbers()
{
    auto *fresh = new VornComboBox(m_panel.get());
    // Item values are doubles in the widget but whole numbers in the XML: 2.5 is written as 3.
    fresh->addItem(QStringLiteral("x"), 2.5, QStringLiteral("sx"));
    // -0.4 rounds to zero and has to be written as 0, without a minus sign.
    fresh->addItem(QStringLiteral("y"), -0.4, QStringLiteral("sy"));
    // 1e300 is limited to the largest int, 2147483647. The name also checks that &, < and > are
    // escaped.
    fresh->addItem(QStringLiteral("z & <w>"), 1e300, QString());
    // A fixed identifier lets the whole text be compared literally.
    fresh->setProperty("TNLT_uuid", QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    fresh->setProperty("TNLT_selectedIndex", 1);
    fresh->applyInternalProperties();
    fresh->refreshWidget();
    // The text is compared in full, so element order, indentation and the missing line break at
    // the end all count. Empty strings are written as an opening and a closing tag.
    QCOMPARE(fresh->getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBDropdown\" version=\"2\">\n"
                            "    <objectName></objectName>\n"
                            "    <x>0</x>\n"
                            "    <y>0</y>\n"
                            "    <width>20</width>\n"
                            "    <height>20</height>\n"
                            "    <uuid>{11111111-2222-4333-8444-555555555555}</uuid>\n"
                            "    <visible>true</visible>\n"
                            "    <midichan>0</midichan>\n"
                            "    <midicc>-3</midicc>\n"
                            "    <description></description>\n"
                            "    <bsbDropdownItemList>\n"
                            "        <bsbDropdownItem>\n"
                            "            <name>x</name>\n"
                            "            <value>3</value>\n"
                            "            <stringvalue>sx</stringvalue>\n"
                            "        </bsbDropdownItem>\n"
                            "        <bsbDropdownItem>\n"
                            "            <name>y</name>\n"
                            "            <value>0</value>\n"
                            "            <stringvalue>sy</stringvalue>\n"
                            "        </bsbDropdownItem>\n"
                            "        <bsbDropdownItem>\n"
                            "            <name>z &amp; &lt;w&gt;</name>\n"
                            "            <value>2147483647</value>\n"
                            "            <stringvalue></stringvalue>\n"
                            "        </bsbDropdownItem>\n"
                            "    </bsbDropdownItemList>\n"
                            "    <selectedIndex>1</selectedIndex>\n"
                            "    <randomizable group=\"0\">false</randomizable>\n"
                            "</bsbObject>"));
}

void tst_VornComboBox::emptyMenuXml()
{
    VornComboBox m(m_panel.get());
    m.applyInternalProperties();
    m.refreshWidget();
    const QString xml = m.getWidgetXmlText();
    // The property defaults to 0, yet -1 is written here: a box without items has no current
    // index. The empty list stays on one line.
    QVERIFY(xml.contains(QLatin1String("    <bsbDropdownItemList></bsbDropdownItemList>\n    "
                                       "<selectedIndex>-1</selectedIndex>\n")));
}

void tst_VornComboBox::legacyLine()
{
    VornComboBox *m = menu(QStringLiteral("sine,saw,square"), 1);
    // Position, size and selected index come first; the item names follow as one quoted comma
    // list, and the object name ends the line.
    QCOMPARE(m->getWidgetLine(),
             QStringLiteral("ioMenu {10, 20} {80, 24} 1 303 \"sine,saw,square\" wave"));
}

void tst_VornComboBox::cabbageLine_data()
{
    QTest::addColumn<int>("midichan");
    QTest::addColumn<int>("midicc");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("no controller")
        << 0 << 1 << "combobox channel(\"wave\"),  bounds(10,20,80,24), value(1), items(\"sine,saw,square\")";
    // The controller number is 1 in both rows, so the MIDI channel alone decides: with channel 0
    // the midiCtrl part is left out.
    QTest::addRow("controller")
        << 1 << 1 << "combobox channel(\"wave\"),  bounds(10,20,80,24), value(1), items(\"sine,saw,square\"), midiCtrl(\"1,1\")";
    // clang-format on
}

void tst_VornComboBox::cabbageLine()
{
    QFETCH(int, midichan);
    QFETCH(int, midicc);
    QFETCH(QString, expected);
    VornComboBox *m = menu(QStringLiteral("sine,saw,square"), 1);
    // These two are set after menu() has applied its properties, and the line has to show them
    // without another apply.
    m->setProperty("TNLT_midichan", midichan);
    m->setProperty("TNLT_midicc", midicc);
    QCOMPARE(m->getCabbageLine(), expected);
}

void tst_VornComboBox::qml()
{
    VornComboBox *m = menu(QStringLiteral("sine,saw,square"), 1);
    // Position and size are multiplied by the scale item, the index is not. The typeof test in the
    // handler keeps it quiet where no csound object exists.
    QCOMPARE(m->getQml(),
             QStringLiteral("\n\t\t\t\t  ComboBox {\n"
                            "\t\t\t\t\t  property string channel: \"wave\"\n"
                            "\t\t\t\t\t  x: 10 * scaleItem.scale\n"
                            "\t\t\t\t\t  y: 20 * scaleItem.scale\n"
                            "\t\t\t\t\t  width: 80 * scaleItem.scale\n"
                            "\t\t\t\t\t  height: 24 * scaleItem.scale\n"
                            "\t\t\t\t\t  model: [ \"sine\",\"saw\",\"square\" ]\n"
                            "\t\t\t\t\t  currentIndex: 1\n"
                            "\t\t\t\t\t  onCurrentIndexChanged: if (typeof(csound)!='undefined') "
                            "csound.setControlChannel(channel, currentIndex);\n"
                            "\t\t\t\t  }\n\t"));
    // Texts are JavaScript literals: nothing can close them early; markers in texts stay.
    auto *odd = new VornComboBox(m_panel.get());
    // A quote in a name has to come out as \" or it would end the JavaScript string.
    odd->addItem(QStringLiteral("a\"b"), 0, QString());
    // The backslash has to be doubled, or it would escape the closing quote. The %3 looks like a
    // QString::arg() marker and must survive the filling in of the template.
    odd->addItem(QStringLiteral("%3\\"), 1, QString());
    // The object name holds both dangers, a quote and a marker. If the text were filled in by
    // chained arg() calls, a later value could land in this %2.
    odd->setProperty("TNLT_objectName", QStringLiteral("w\"%2"));
    odd->applyInternalProperties();
    const QString qml = odd->getQml();
    QVERIFY(qml.contains(QLatin1String("property string channel: \"w\\\"%2\"\n")));
    QVERIFY(qml.contains(QLatin1String("model: [ \"a\\\"b\",\"%3\\\\\" ]\n")));
    QVERIFY(!qml.contains(QLatin1String("id:")));
}

void tst_VornComboBox::dialogRenumbersItems()
{
    auto *m = new VornComboBox(m_panel.get());
    // The values 10, 20 and 30 differ from the positions, so the renumbering by the dialog can be
    // seen.
    m->addItem(QStringLiteral("a"), 10, QStringLiteral("x"));
    m->addItem(QStringLiteral("b"), 20, QStringLiteral("y"));
    m->addItem(QStringLiteral("c"), 30, QStringLiteral("z"));
    m->setProperty("TNLT_selectedIndex", 2);
    m->applyInternalProperties();
    m->refreshWidget();
    // The handler is registered before openProperties(), because it has to act while that call has
    // the dialog open.
    whenDialogOpen(m, [](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Menu"));
        auto *items = dialog->findChild<QLineEdit *>(QStringLiteral("itemsLineEdit"));
        QVERIFY(items);
        QCOMPARE(items->text(), QStringLiteral("a,b,c"));
        QVERIFY(items->minimumWidth() >= 420);
        QCOMPARE(items->toolTip(), QStringLiteral("Items in the menu, separated by commas"));
        // The text is accepted unchanged; that alone is enough for the items to be rebuilt from
        // it.
        acceptDialog(dialog);
    });
    m->openProperties();
    auto *inner = m->findChild<QComboBox *>();
    QCOMPARE(inner->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(inner->itemData(i).toDouble(), double(i));
    // The string values are not part of the edited text, so they have to be kept from the old
    // items.
    const QString xml = m->getWidgetXmlText();
    QVERIFY(xml.contains(QLatin1String("<stringvalue>x</stringvalue>")));
    QVERIFY(xml.contains(QLatin1String("<stringvalue>z</stringvalue>")));
    // Rebuilding the items can move the selection, so it is read only after the refresh has put
    // the stored index back.
    m->refreshWidget();
    QCOMPARE(inner->currentIndex(), 2); // TNLT_selectedIndex again
}

QTEST_MAIN(tst_VornComboBox)
#include "tst_vorncombobox.moc"
