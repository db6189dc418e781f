/*
 * Checks a text widget in its two kinds, label and display, from the properties it is given to the
 * text it shows and the forms it is saved in. A test builds the widget under a parent made anew
 * for it, then reads the inner QLabel, where style, alignment and text take effect. Numbers and
 * texts sent as values wait until refreshWidget() puts them on the label, and saving the XML or
 * the old line afterwards writes that shown text. Most tests are tables of rows whose expected
 * strings are fragments, so a row pins down just the part it is about.
 */
#include "widgets/vorntext.h"

#include "controlstesting.h"
#include "texttesting.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <thread>

using namespace controlstesting;
using namespace texttesting;

class tst_VornText : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void styleSheet_data();
    void styleSheet();
    void defaultStyleSheet();
    void alignment_data();
    void alignment();
    void shownValues_data();
    void shownValues();
    void dialogTitleAndChannelRow_data();
    void dialogTitleAndChannelRow();
    void dialogSetsBorderAndText();

    void legacyLine();
    void legacyLineTextEnds_data();
    void legacyLineTextEnds();
    void xmlElement();
    void cabbageLines();
    void qmlItem_data();
    void qmlItem();

private:
    // Finds the QLabel inside the widget that does the drawing. Style sheet, palette, alignment
    // and text are read from it and not from the outer widget.
    QLabel *innerLabel(VornText *text) { return text->findChild<QLabel *>(); }
    QWidget *m_parent = nullptr;
};

void tst_VornText::init()
{
    m_parent = new QWidget;
}

// Deleting the parent also deletes the child widgets and their dialogs, so the tests free nothing
// themselves. QTest calls this after failed tests too, and after each data row.
void tst_VornText::cleanup()
{
    delete m_parent;
    m_parent = nullptr;
}

// A row gives the properties, the panel's font scaling and offset, a fragment the style sheet must
// contain and one it must not. An empty last column means that nothing is excluded.
void tst_VornText::styleSheet_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<double>("scaling");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("absent");
    // clang-format off
    QTest::addRow("noborder with a width")
        << QVariantMap{{"bordermode", "noborder"}, {"borderwidth", 3}} << 1.0 << 0.0
        << "border-width: 0px; border-style: none; }" << "solid";
    // A border of width 0 is treated like no border, so the style becomes none and not solid.
    QTest::addRow("border without a width")
        << QVariantMap{{"bordermode", "border"}, {"borderwidth", 0}} << 1.0 << 0.0
        << "border-width: 0px; border-style: none; }" << "solid";
    QTest::addRow("border 2")
        << QVariantMap{{"bordermode", "border"}, {"borderwidth", 2}} << 1.0 << 0.0
        << "border-width: 2px; border-style: solid" << "none";
    // The properties dialog stores the border switch as a bool, while files hold the words border
    // and noborder. Both must give the same style.
    QTest::addRow("dialog border 2")
        << QVariantMap{{"bordermode", true}, {"borderwidth", 2}} << 1.0 << 0.0
        << "border-width: 2px; border-style: solid" << "none";
    // The scaling comes before the offset: 10 * 1.5 + 2 = 17. The other order would give 18.
    QTest::addRow("scaled and offset")
        << QVariantMap{{"fontsize", 10}} << 1.5 << 2.0 << "font-size: 17px" << "";
    // The size is not rounded to whole pixels: 11 * 1.1 = 12.1.
    QTest::addRow("scaled to a fraction")
        << QVariantMap{{"fontsize", 11}} << 1.1 << 0.0 << "font-size: 12.1px" << "";
    // Here the size is a text, which must still count as a number: 12 * 1 + 1 = 13.
    QTest::addRow("no panel offset yet")
        << QVariantMap{{"fontsize", "12"}} << 1.0 << 1.0 << "font-size: 13px" << "";
    // With the mode off the background colour is left out altogether, so the text colour follows
    // the font size directly.
    QTest::addRow("background off")
        << QVariantMap{{"bgcolor", QColor(Qt::white)}, {"bgcolormode", false}} << 1.0 << 0.0
        << "font-size: 12px; color:#000000" << "background-color";
    // The mode may also arrive as the text true. The colour 255, 128, 0 is written in hexadecimal
    // as #ff8000.
    QTest::addRow("background on")
        << QVariantMap{{"bgcolor", QColor(255, 128, 0)}, {"bgcolormode", "true"}} << 1.0 << 0.0
        << "font-size: 12px; background-color:#ff8000; color:#000000" << "";
    // One colour property sets both the text and the border; the radius is given as a text here.
    QTest::addRow("colour and radius")
        << QVariantMap{{"color", QColor(0x1a, 0x2b, 0x3c)}, {"borderradius", "4"}} << 1.0 << 0.0
        << "color:#1a2b3c; border-color:#1a2b3c; border-radius:4px;" << "";
    // clang-format on
}

void tst_VornText::styleSheet()
{
    QFETCH(QVariantMap, properties);
    QFETCH(double, scaling);
    QFETCH(double, offset);
    QFETCH(QString, present);
    QFETCH(QString, absent);
    const SheetLooksOnly sheets;
    VornText *text = makeText(m_parent, QStringLiteral("display"), properties, scaling, offset);
    const QString sheet = innerLabel(text)->styleSheet();
    QVERIFY2(sheet.contains(present), qPrintable(sheet));
    if (!absent.isEmpty())
        QVERIFY2(!sheet.contains(absent), qPrintable(sheet));
}

// Compares the whole sheet of a label without properties, so any change to a default or to the
// order of the entries shows up here.
void tst_VornText::defaultStyleSheet()
{
    const SheetLooksOnly sheets;
    VornText *text = makeText(m_parent, QStringLiteral("label"), {});
    QCOMPARE(innerLabel(text)->styleSheet(),
             QStringLiteral("QLabel{ font-family:\"Arial\"; font-size: 12px; color:#000000; "
                            "border-color:#000000; border-radius:1px; border-width: 0px; "
                            "border-style: none; }"));
    QCOMPARE(text->property("TNLT_borderwidth").toInt(), 0);

    // The border rule rewrites the properties it corrects.
    VornText *border =
        makeText(m_parent, QStringLiteral("label"), {{"bordermode", "border"}, {"borderwidth", 0}});
    // The mode was set to border, but with a width of 0 it is stored back as noborder, and later
    // reads of the property see the corrected value.
    QCOMPARE(border->property("TNLT_bordermode").toString(), QStringLiteral("noborder"));
}

void tst_VornText::alignment_data()
{
    QTest::addColumn<QString>("horizontal");
    QTest::addColumn<QString>("vertical");
    QTest::addColumn<int>("flags");
    // clang-format off
    QTest::addRow("left top")       << "left"   << "top"    << int(Qt::AlignLeft | Qt::AlignTop);
    // The comparison is case-sensitive: Center is not taken for center and ends up aligned right.
    QTest::addRow("capital Center") << "Center" << "top"    << int(Qt::AlignRight | Qt::AlignTop);
    QTest::addRow("centred")        << "center" << "center" << int(Qt::AlignCenter);
    // A vertical word that is not known, here middle, gives the bottom.
    QTest::addRow("unknown bottom") << "right"  << "middle" << int(Qt::AlignRight | Qt::AlignBottom);
    // clang-format on
}

void tst_VornText::alignment()
{
    QFETCH(QString, horizontal);
    QFETCH(QString, vertical);
    QFETCH(int, flags);
    VornText *text = makeText(m_parent, QStringLiteral("label"),
                              {{"alignment", horizontal}, {"valignment", vertical}});
    QCOMPARE(int(innerLabel(text)->alignment()), flags);
}

// The shown text and the number are checked apart, because the precision affects only the text
// made from a number.
void tst_VornText::shownValues_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("number");
    // clang-format off
    QTest::addRow("three decimals") << 3 << QVariant(0.5)   << "0.500"  << 0.5;
    QTest::addRow("negative")       << 3 << QVariant(-2.0)  << "-2.000" << -2.0;
    // With no decimals 2.6 is shown as 3, yet the widget still reports 2.6 as its value.
    QTest::addRow("rounded up")     << 0 << QVariant(2.6)   << "3"      << 2.6;
    // A text that is no number is shown as it is and counts as 0.
    QTest::addRow("a text")         << 3 << QVariant("abc") << "abc"    << 0.0;
    // A text that is a number keeps its own form, 4.5 and not 4.500, and also sets the value.
    QTest::addRow("a number text")  << 3 << QVariant("4.5") << "4.5"    << 4.5;
    // clang-format on
}

// Values from the performance thread are stored there and shown at the next refresh; the
// shown text is kept in TNLT_label, so saving writes it.
void tst_VornText::shownValues()
{
    QFETCH(int, precision);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QFETCH(double, number);
    VornText *text = makeText(m_parent, QStringLiteral("display"),
                              {{"precision", precision}, {"objectName", "d"}});
    // The value is sent from a second thread to take the path a running performance takes. The
    // type picks the overload, since texts and numbers are formatted differently.
    std::thread performance([text, value] {
        if (value.typeId() == QMetaType::QString)
            text->setValue(value.toString());
        else
            text->setValue(value.toDouble());
    });
    // Waiting for the thread here means that the checks below cannot run alongside setValue().
    performance.join();
    QVERIFY(text->isValueChanged());
    QCOMPARE(innerLabel(text)->text(), QString()); // not before the refresh
    // The formatted text can already be asked for while the label is still empty.
    QCOMPARE(text->getStringValue(), shown);
    text->refreshWidget();
    QVERIFY(!text->isValueChanged());
    QCOMPARE(innerLabel(text)->text(), shown);
    // Plain text keeps QLabel from reading a value that looks like markup as rich text.
    QCOMPARE(innerLabel(text)->textFormat(), Qt::PlainText);
    QCOMPARE(text->getValue(), number);
    QCOMPARE(text->property("TNLT_label").toString(), shown);
    QVERIFY(text->getWidgetXmlText().contains(QStringLiteral("<label>") + shown + "</label>"));
}

// The channel row is meant for the display only, since a plain label sends and receives nothing by
// name here.
void tst_VornText::dialogTitleAndChannelRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("channelRow");
    QTest::addRow("label") << "label"
                           << "Label" << false;
    QTest::addRow("display") << "display"
                             << "Display" << true;
}

void tst_VornText::dialogTitleAndChannelRow()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, channelRow);
    VornText *text = makeText(m_parent, kind, {});
    text->createPropertiesDialog();
    auto *dialog = text->findChild<QDialog *>(QStringLiteral("propertiesDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), title);
    auto *channel = dialog->findChild<QLineEdit *>(QStringLiteral("nameLineEdit"));
    QVERIFY(channel);
    // The line edit is found in both kinds and merely hidden for the label. isVisibleTo() tells
    // whether it would show with the dialog, which isVisible() could not do while the dialog
    // itself is not on the screen.
    QCOMPARE(channel->isVisibleTo(dialog), channelRow);
    QVERIFY(dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->isVisibleTo(dialog));
}

// Accepting the dialog stores the border switch as a bool and the typed text, which the label
// shows at once; the precision takes effect for the next number.
void tst_VornText::dialogSetsBorderAndText()
{
    VornText *text = makeText(m_parent, QStringLiteral("display"), {{"objectName", "d"}});
    // The steps are registered before openProperties(), because they are to run while the dialog
    // is open.
    whenDialogOpen(text, [](QDialog *dialog) {
        dialog->findChild<QSpinBox *>(QStringLiteral("borderWidthSpinBox"))->setValue(2);
        dialog->findChild<QSpinBox *>(QStringLiteral("precisionSpinBox"))->setValue(1);
        dialog->findChild<QSpinBox *>(QStringLiteral("fontSizeSpinBox"))->setValue(14);
        dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))
            ->setPlainText(QStringLiteral("typed"));
        acceptDialog(dialog);
    });
    text->openProperties();
    // The type matters: stored as a bool, the switch is saved as true in the XML rather than as
    // the word border.
    QCOMPARE(text->property("TNLT_bordermode").typeId(), QMetaType::Bool);
    QVERIFY(text->property("TNLT_bordermode").toBool());
    text->refreshWidget();
    QCOMPARE(innerLabel(text)->text(), QStringLiteral("typed"));
    QVERIFY(innerLabel(text)->styleSheet().contains(
        QLatin1String("border-width: 2px; border-style: solid")));
    const QString xml = text->getWidgetXmlText();
    QVERIFY(xml.contains(QLatin1String("<bordermode>true</bordermode>")));
    QVERIFY(xml.contains(QLatin1String("<fontsize>14</fontsize>")));
    // With the switch stored as a bool the QML item gets a width of 0, although the style sheet
    // draws 2 pixels. The border given as a word is covered by the file border row of
    // qmlItem_data().
    QVERIFY(text->getQml().contains(QLatin1String("\n\tborder.width: 0")));
    QVERIFY(text->getQml().contains(QLatin1String("font.pixelSize: 14 * scaleItem.scale")));
    text->setValue(2.25);
    // The dialog set one decimal, and 2.25 lies exactly halfway, so this also fixes the rounding:
    // up to 2.3, not to the even 2.2.
    QCOMPARE(text->getStringValue(), QStringLiteral("2.3"));
}

// Compares the complete line of the old text format. The font size is converted on the way, 14
// being written as 12, and colour parts are multiplied by 256, so white is 255 * 256 = 65280.
void tst_VornText::legacyLine()
{
    VornText *text = makeText(m_parent, QStringLiteral("display"),
                              {{"x", 10},
                               {"y", 20},
                               {"width", 80},
                               {"height", 25},
                               {"objectName", "freq"},
                               {"precision", 3},
                               {"alignment", "left"},
                               {"font", "Arial"},
                               {"fontsize", 14},
                               {"color", QColor(Qt::black)}});
    QPalette palette = innerLabel(text)->palette();
    // Without a background the colour in the line comes from the label's palette. Setting it here
    // keeps the expected text independent of the desktop's theme.
    palette.setColor(QPalette::Window, Qt::white);
    innerLabel(text)->setPalette(palette);
    text->setValue(440.0);
    text->refreshWidget();
    QCOMPARE(text->getWidgetLine(),
             QStringLiteral("ioText {10, 20} {80, 25} display 440.000000 0.00100 \"freq\" left "
                            "\"Arial\" 12 {0, 0, 0} {65280, 65280, 65280} nobackground noborder "
                            "440.000"));
}

// The expected fragments sit near the end of the line, where the colours, the two mode words and
// the text itself are written.
void tst_VornText::legacyLineTextEnds_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("end");
    // clang-format off
    QTest::addRow("line feed")
        << QVariantMap{{"label", "a\nb"}} << " nobackground noborder a\u00acb";
    // The format holds a widget on one line, so line breaks in the text are replaced by the sign
    // U+00AC. Carriage return and line feed are replaced one by one, which gives two signs.
    QTest::addRow("carriage return and line feed")
        << QVariantMap{{"label", "a\r\nb"}} << " a\u00ac\u00acb";
    // A missing channel name still leaves its pair of quotes, so the fields after it keep their
    // places. The default font size of 12 is written as 10.
    QTest::addRow("no channel")
        << QVariantMap{{"label", "x"}} << " 0.00100 \"\" left \"Arial\" 10 {0, 0, 0} "
                                          "{0, 0, 0} nobackground noborder x";
    // Just the horizontal alignment has a field here; the vertical one leaves no word between the
    // channel and the font.
    QTest::addRow("right, centred vertically")
        << QVariantMap{{"label", "x"}, {"alignment", "right"}, {"valignment", "center"}}
        << "\"\" right \"Arial\"";
    // With the background on, the line carries the bgcolor property, red as 65280, even though the
    // test sets the palette to black.
    QTest::addRow("background and border")
        << QVariantMap{{"label", "x"}, {"bgcolor", QColor(255, 0, 0)}, {"bgcolormode", true},
                       {"bordermode", "border"}, {"borderwidth", 1}}
        << "{65280, 0, 0} background border x";
    // clang-format on
}

void tst_VornText::legacyLineTextEnds()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, end);
    VornText *text = makeText(m_parent, QStringLiteral("label"), properties);
    QPalette palette = innerLabel(text)->palette();
    palette.setColor(QPalette::Window, Qt::black);
    innerLabel(text)->setPalette(palette);
    const QString line = text->getWidgetLine();
    QVERIFY2(line.contains(end), qPrintable(line));
    // Position and size were not given, so the line starts with the defaults, 20 by 20 at the
    // origin.
    QVERIFY(line.startsWith(QLatin1String("ioText {0, 0} {20, 20} label 0.000000 0.00100 ")));
    // In the rows with replaced line breaks the fragment must close the line, which shows that
    // nothing of the text was lost or added after it.
    if (end.contains(QChar(0x00AC)))
        QVERIFY(line.endsWith(end));
}

// Compares the whole element, so the order, the indentation and the defaults of properties that
// were not set are fixed too. The background colour is saved even when its mode is off, and a font
// size given as 14.0 is written without decimals.
void tst_VornText::xmlElement()
{
    VornText *text = makeText(m_parent, QStringLiteral("display"),
                              {{"uuid", "{d}"},
                               {"x", 10},
                               {"y", 20},
                               {"width", 80},
                               {"height", 25},
                               {"objectName", "freq"},
                               {"precision", 2},
                               {"fontsize", 14.0},
                               {"bgcolor", QColor(1, 2, 3)},
                               {"bordermode", "border"},
                               {"borderwidth", 2}});
    text->setValue(0.25);
    // The label element takes its text from the last refresh; without this call 0.25 would not yet
    // be in it.
    text->refreshWidget();
    QCOMPARE(text->getWidgetType(), QStringLiteral("BSBDisplay"));
    QCOMPARE(text->getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBDisplay\" version=\"2\">\n"
                            "    <objectName>freq</objectName>\n"
                            "    <x>10</x>\n"
                            "    <y>20</y>\n"
                            "    <width>80</width>\n"
                            "    <height>25</height>\n"
                            "    <uuid>{d}</uuid>\n"
                            "    <visible>true</visible>\n"
                            "    <midichan>0</midichan>\n"
                            "    <midicc>-3</midicc>\n"
                            "    <description></description>\n"
                            "    <label>0.25</label>\n"
                            "    <alignment>left</alignment>\n"
                            "    <valignment>top</valignment>\n"
                            "    <font>Arial</font>\n"
                            "    <fontsize>14</fontsize>\n"
                            "    <precision>2</precision>\n"
                            "    <color>\n"
                            "        <r>0</r>\n"
                            "        <g>0</g>\n"
                            "        <b>0</b>\n"
                            "    </color>\n"
                            "    <bgcolor mode=\"nobackground\">\n"
                            "        <r>1</r>\n"
                            "        <g>2</g>\n"
                            "        <b>3</b>\n"
                            "    </bgcolor>\n"
                            "    <bordermode>border</bordermode>\n"
                            "    <borderradius>1</borderradius>\n"
                            "    <borderwidth>2</borderwidth>\n"
                            "</bsbObject>"));
    QVERIFY(text->getWidgetLine().startsWith(
        QLatin1String("ioText {10, 20} {80, 25} display 0.250000 0.00100 \"freq\" left")));
    QVERIFY(text->getWidgetLine().endsWith(QLatin1String(" 0.25")));
}

// A label becomes a Cabbage label and a display a numberbox. The word center is written as centre,
// and the colours are plain decimal parts from 0 to 255.
void tst_VornText::cabbageLines()
{
    VornText *label = makeText(m_parent, QStringLiteral("label"),
                               {{"x", 10},
                                {"y", 20},
                                {"width", 100},
                                {"height", 30},
                                {"alignment", "center"},
                                {"bgcolor", QColor(Qt::white)},
                                {"label", "Gain"}});
    QCOMPARE(label->getCabbageLine(),
             QStringLiteral("label bounds(10, 20,100, 30), align(\"centre\"), fontcolour(0,0,0), "
                            "colour(255,255,255), text(\"Gain\") "));
    VornText *display = makeText(m_parent, QStringLiteral("display"),
                                 {{"objectName", "freq"}, {"alignment", "center"}});
    // No refresh follows: the value at the end of the range comes from the stored number, not from
    // the shown text.
    display->setValue(440.0);
    const QString line = display->getCabbageLine();
    QVERIFY2(line.startsWith(QLatin1String("numberbox channel(\"freq\"),  bounds(0, 0,20, 20), "
                                           "align(\"centre\"), ")),
             qPrintable(line));
    QVERIFY(line.endsWith(QLatin1String("range(-1000000000000,1000000000000,440), active(0)")));
}

// A channel name becomes the id of the QML item only if it is a valid one. In the refused rows the
// present fragment proves that the rest of the item is still written.
void tst_VornText::qmlItem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("absent");
    // clang-format off
    QTest::addRow("quoted label")
        << "label" << QVariantMap{{"label", "Say \"hi\""}}
        << "\t\t\ttext: \"Say \\\"hi\\\"\"\n" << "id:";
    QTest::addRow("display id")
        << "display" << QVariantMap{{"objectName", "freq"}} << "\t\t\tid: freq\n" << "";
    // A blank cannot be part of a QML id, so the id is left out rather than altered.
    QTest::addRow("channel with a blank")
        << "display" << QVariantMap{{"objectName", "my chan"}} << "anchors.centerIn" << "id:";
    // Guards against a pattern that ends in a dollar sign, which would also match just before a
    // final line feed and let this name through.
    QTest::addRow("channel ending in a line feed")
        << "display" << QVariantMap{{"objectName", "freq\n"}} << "anchors.centerIn" << "id:";
    // QML ids must not start with an upper case letter.
    QTest::addRow("channel starting upper case")
        << "display" << QVariantMap{{"objectName", "Freq"}} << "anchors.centerIn" << "id:";
    // Quotes in the font name are escaped like those in the text; otherwise the string would end
    // early and the QML could not be loaded.
    QTest::addRow("font name with a quote")
        << "label" << QVariantMap{{"font", "A\"B"}} << "\t\tfont.family: \"A\\\"B\"\n" << "";
    // The word border from a file gives the item its width, radius and colour together, in place
    // of the zero width written without a border.
    QTest::addRow("file border")
        << "label" << QVariantMap{{"bordermode", "border"}, {"borderwidth", 3},
                                  {"borderradius", 2}, {"color", QColor(255, 0, 0)}}
        << "\t\tborder.width: 3\n\t\tradius: 2\n\t\tborder.color: \"#ff0000\"\n"
        << "border.width: 0";
    QTest::addRow("background")
        << "label" << QVariantMap{{"bgcolor", QColor(0, 0, 255)}, {"bgcolormode", true}}
        << "\t\tcolor: \"#0000ff\"\n" << "transparent";
    // clang-format on
}

// The start and the end of the item are checked for each row, so the fragments are known to lie
// within one complete Rectangle.
void tst_VornText::qmlItem()
{
    QFETCH(QString, kind);
    QFETCH(QVariantMap, properties);
    QFETCH(QString, present);
    QFETCH(QString, absent);
    const SheetLooksOnly sheets;
    VornText *text = makeText(m_parent, kind, properties);
    const QString qml = text->getQml();
    QVERIFY(qml.startsWith(QLatin1String("\n\tRectangle {\n\t\tx: 0 * scaleItem.scale\n")));
    QVERIFY(qml.endsWith(QLatin1String("\t\t}\n\t}\n")));
    QVERIFY2(qml.contains(present), qPrintable(qml));
    if (!absent.isEmpty())
        QVERIFY2(!qml.contains(absent), qPrintable(qml));

    // The other kinds have no item.
    text->setType(QStringLiteral("edit"));
    // The kind has been switched to edit, for which the QML is empty. The XML type is then
    // BSBDisplay, whether the widget began as a label or as a display.
    QCOMPARE(text->getQml(), QString());
    QCOMPARE(text->getWidgetType(), QStringLiteral("BSBDisplay"));
}

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_VornText)
#include "tst_vorntext.moc"
