// The panel's one-line widget format: the factories and the MacGUI block.

#include "panel/widgetlayout.h"

#include "panel/framewidget.h"

#include "widgets/curve.h"
#include "widgets/vornbutton.h"
#include "widgets/vorncheckbox.h"
#include "widgets/vorncombobox.h"
#include "widgets/vorngraph.h"
#include "widgets/vornlineedit.h"
#include "widgets/vornwidget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Finds a widget by the uuid that newMacWidget returned. A refused line gives an empty uuid, so
// the search ends in nullptr, and callers check the pointer before they use it.
VornWidget *widgetOf(WidgetLayout &panel, const QString &uuid)
{
    for (VornWidget *widget : panel.getWidgets()) {
        if (widget->getUuid() == uuid)
            return widget;
    }
    return nullptr;
}

// Reads the four stored properties, not geometry(), so a test sees the numbers the line left in
// the widget's own data.
QRect placeOf(VornWidget *widget)
{
    return QRect(widget->property("TNLT_x").toInt(), widget->property("TNLT_y").toInt(),
                 widget->property("TNLT_width").toInt(), widget->property("TNLT_height").toInt());
}

// The markers stand out of order: %1 is the channel, %2 the tail after the background word, %3 the
// kind. The three-string arg() fills them in a single pass, so a percent sign inside a channel or
// tail is not substituted again. The tail has to begin with the border word, because the head
// stops just before it.
const char *const TextHead = "ioText {10, 10} {80, 25} %3 0.000000 0.00100 \"%1\" left "
                             "\"Arial\" 8 {0, 0, 0} {65280, 65280, 65280} nobackground %2";

} // namespace

// Each _data slot feeds rows to the slot of the same name, and the test slots build their own
// panels, so no widget or channel carries over from one row to the next. The usual path is a line
// into newMacWidget, the returned uuid into widgetOf, then checks on the TNLT_ properties. An
// empty uuid means that no widget was made.
class tst_LegacyLines : public QObject
{
    Q_OBJECT

private slots:
    void slider();
    void sliderChannelSeparators();
    void textLines_data();
    void textLines();
    void lineEditKeepsItsText();
    void graphAndLineEditSendValues();
    void meterColour();
    void scopeLine();
    void checkBoxWord_data();
    void checkBoxWord();
    void menuIndexWord();
    void unknownKeywordMakesPlaceholder();
    void shortLines_data();
    void shortLines();
    void emptyPanelBlock();
    void viewLine_data();
    void viewLine();
    void componentsRoundTrip();
    void offsetFlag();
    void blockReportsBadLines();
    void blockOfEveryKindRoundTrips();
    void hostileNumbers_data();
    void hostileNumbers();
    void blockAnswersChannelsAsLinesDo_data();
    void blockAnswersChannelsAsLinesDo();
    void selectedLines();
    void framesCoverWidgetsReadInEditMode();
};

void tst_LegacyLines::slider()
{
    WidgetLayout panel;
    // The channel is not quoted in a slider line: it is the rest of the line after the third
    // number, so the space in "my fader" belongs to the name.
    const QString uuid = panel.newMacWidget(
        QStringLiteral("ioSlider {10, 20} {20, 100} 0.000000 1.000000 0.500000 my fader"));
    VornWidget *slider = widgetOf(panel, uuid);
    QVERIFY(slider);
    QCOMPARE(placeOf(slider), QRect(10, 20, 20, 100));
    QCOMPARE(slider->property("TNLT_minimum").toDouble(), 0.0);
    QCOMPARE(slider->property("TNLT_maximum").toDouble(), 1.0);
    QCOMPARE(slider->property("TNLT_value").toDouble(), 0.5);
    QCOMPARE(slider->getChannelName(), QStringLiteral("my fader"));
}

void tst_LegacyLines::sliderChannelSeparators()
{
    WidgetLayout panel;
    // Commas separate words just as spaces do, and a run of them counts once. "a,,b" is therefore
    // split into a and b and joined again with one space.
    VornWidget *slider =
        widgetOf(panel, panel.newMacWidget(QStringLiteral("ioSlider {0, 0} {20, 100} 0 1 0 a,,b")));
    QVERIFY(slider);
    QCOMPARE(slider->getChannelName(), QStringLiteral("a b"));
}

// The rows vary what surrounds the border word, since the label is whatever follows that word.
void tst_LegacyLines::textLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("label");
    // clang-format off
    QTest::addRow("line break") << "label" << "c" << "noborder one\u00actwo" << "one\ntwo";
    // The channel itself contains the word "border". A search from the start of the line would
    // stop inside the quoted name and take the wrong text as the label, so the word must be found
    // after the channel.
    QTest::addRow("label on border1") << "label" << "border1" << "border own text" << "own text";
    QTest::addRow("display on border1")
        << "display" << "border1" << "noborder own text" << "own text";
    // Nothing follows the border word, yet the line is complete: it makes a widget with an empty
    // label and is not refused as too short.
    QTest::addRow("ends with its border word") << "label" << "c" << "noborder" << "";
    // Empty quotes still count as a field. If they were dropped, the later fields would each move
    // up by one place.
    QTest::addRow("empty channel") << "label" << "" << "border x" << "x";
    // clang-format on
}

void tst_LegacyLines::textLines()
{
    QFETCH(QString, kind);
    QFETCH(QString, channel);
    QFETCH(QString, tail);
    QFETCH(QString, label);
    WidgetLayout panel;
    VornWidget *text =
        widgetOf(panel, panel.newMacWidget(QString::fromLatin1(TextHead).arg(channel, tail, kind)));
    QVERIFY(text);
    QCOMPARE(text->property("TNLT_label").toString(), label);
    QCOMPARE(text->property("TNLT_objectName").toString(), channel);
    // The line says size 8 and the widget holds 10, so the font number is converted while reading
    // and must not be compared with the line directly.
    QCOMPARE(text->property("TNLT_fontsize").toInt(), 10);
    // Colour components have 16 bits in the line and are divided by 256: 65280 / 256 = 255.
    QCOMPARE(text->property("TNLT_bgcolor").value<QColor>(), QColor(255, 255, 255));
    QCOMPARE(text->getWidgetType(), kind == QLatin1String("label") ? QStringLiteral("BSBLabel")
                                                                   : QStringLiteral("BSBDisplay"));
}

// In a label the character U+00AC stands for a line break, but an edit line holds a single row of
// text, so there the character stays as it is.
void tst_LegacyLines::lineEditKeepsItsText()
{
    WidgetLayout panel;
    const QString line =
        QStringLiteral("ioText {0, 0} {100, 25} edit 0.000000 0.00100 \"words\" left \"Arial\" 8 "
                       "{0, 0, 0} {65280, 65280, 65280} background noborder a\u00acb");
    auto *edit = qobject_cast<VornLineEdit *>(widgetOf(panel, panel.newMacWidget(line)));
    QVERIFY(edit);
    QCOMPARE(edit->property("TNLT_label").toString(), QStringLiteral("a\u00acb"));
}

void tst_LegacyLines::graphAndLineEditSendValues()
{
    // Read from lines, they are wired as the panel XML wires them: at once, with no reload.
    WidgetLayout panel;
    auto *graph = qobject_cast<VornGraph *>(widgetOf(
        panel, panel.newMacWidget(QStringLiteral("ioGraph {0, 0} {350, 150} table 0 1 g"))));
    QVERIFY(graph);
    // Declared after the panel, the points and curves are destroyed before it. The graph receives
    // raw pointers, and ownership stays with the vector of unique_ptr.
    std::vector<double> points{0.0, 0.5, 1.0};
    std::vector<std::unique_ptr<Curve>> curves;
    for (const char *caption : {"ftable 1:", "ftable 2:"}) {
        curves.push_back(std::make_unique<Curve>(points.data(), points.size(),
                                                 QLatin1String(caption), 3, 1.0, 0.0, 1.0, 1.0,
                                                 false, nullptr));
        graph->addCurve(curves.back().get());
    }
    // Two curves are needed so that index 1 exists and differs from the first one. The choice must
    // arrive in newValues under channel g as 1.0; the fallback of -1.0 tells a missing entry from
    // a real index.
    graph->selector()->setCurrentIndex(1);
    QCOMPARE(panel.newValues.value(QStringLiteral("g"), -1.0), 1.0);
    // A refresh passes pending values to the widgets. The page shown must still be the second one
    // afterwards, so the user's choice is not undone.
    panel.refreshWidgets();
    QCOMPARE(graph->findChild<QStackedWidget *>()->currentIndex(), 1);

    auto *edit = qobject_cast<VornLineEdit *>(widgetOf(
        panel, panel.newMacWidget(QStringLiteral(
                   "ioText {0, 200} {100, 25} edit 0.000000 0.00100 \"t\" left \"Arial\" 8 "
                   "{0, 0, 0} {65280, 65280, 65280} background noborder "))));
    QVERIFY(edit);
    // The edit starts empty because nothing follows "noborder ", so the two typed keys give
    // exactly "hi" under channel t.
    QTest::keyClicks(edit->findChild<QLineEdit *>(), QStringLiteral("hi"));
    QCOMPARE(panel.newStringValues.value(QStringLiteral("t")), QStringLiteral("hi"));
    // The curves go out of scope before the panel and its graph, so the graph is emptied while
    // they still exist.
    graph->clearCurves();
}

void tst_LegacyLines::meterColour()
{
    WidgetLayout panel;
    VornWidget *meter = widgetOf(
        panel, panel.newMacWidget(QStringLiteral("ioMeter {0, 0} {30, 80} {0, 60000, 0} \"y\" "
                                                 "0.250000 \"x\" 0.750000 fill 1 0 mouse")));
    QVERIFY(meter);
    // 60000 / 256 is 234.375, cut to 234. The writer multiplies by 256 again, so the line comes
    // back with 59904 instead of 60000, and from then on the number no longer changes.
    QCOMPARE(meter->property("TNLT_color").value<QColor>(), QColor(0, 234, 0));
    // Channels and values in the order the meter writes them, so a round trip keeps them.
    QCOMPARE(meter->property("TNLT_objectName").toString(), QStringLiteral("y"));
    // Pairing goes by position: the first quoted channel belongs to TNLT_xValue and the second to
    // TNLT_yValue, even though the channels in this line are called y and x.
    QCOMPARE(meter->property("TNLT_xValue").toDouble(), 0.25);
    QCOMPARE(meter->property("TNLT_objectName2").toString(), QStringLiteral("x"));
    QCOMPARE(meter->property("TNLT_yValue").toDouble(), 0.75);
    QCOMPARE(meter->getWidgetLine(), QStringLiteral("ioMeter {0, 0} {30, 80} {0, 59904, 0} \"y\" "
                                                    "0.250000 \"x\" 0.750000 fill 1 0 mouse"));
    QCOMPARE(meter->property("TNLT_type").toString(), QStringLiteral("fill"));
}

void tst_LegacyLines::scopeLine()
{
    WidgetLayout panel;
    // The spy must be in place before the line is read, because the scope is registered during
    // that call.
    QSignalSpy registered(&panel, &WidgetLayout::registerScope);
    VornWidget *scope = widgetOf(panel, panel.newMacWidget(QStringLiteral(
                                            "ioGraph {0, 0} {350, 150} scope 2.000000 -1.000000")));
    QVERIFY(scope);
    QCOMPARE(scope->getWidgetType(), QStringLiteral("BSBScope"));
    QCOMPARE(scope->property("TNLT_zoomx").toDouble(), 2.0);
    // The last number of a scope line is not stored as written: -1.000000 becomes the integer
    // -255.
    QCOMPARE(scope->property("TNLT_value").toInt(), -255);
    QCOMPARE(registered.count(), 1);

    // With no kind word at all the line means a graph, and the zoom falls back to 1.
    VornWidget *graph =
        widgetOf(panel, panel.newMacWidget(QStringLiteral("ioGraph {0, 0} {350, 150}")));
    QVERIFY(graph);
    QCOMPARE(graph->getWidgetType(), QStringLiteral("BSBGraph"));
    QCOMPARE(graph->property("TNLT_zoomx").toDouble(), 1.0);
    // An unknown kind after ioGraph refuses the whole line, whereas an unknown first keyword makes
    // a placeholder.
    QVERIFY(panel.newMacWidget(QStringLiteral("ioGraph {0, 0} {350, 150} other 1 1")).isEmpty());
}

// Only the exact lower-case word checks the box. "On" does not match, but the line is still
// accepted and gives an unchecked box.
void tst_LegacyLines::checkBoxWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("checked");
    QTest::addRow("on") << "on" << true;
    QTest::addRow("On") << "On" << false;
    QTest::addRow("off") << "off" << false;
}

void tst_LegacyLines::checkBoxWord()
{
    QFETCH(QString, word);
    QFETCH(bool, checked);
    WidgetLayout panel;
    VornWidget *box = widgetOf(
        panel, panel.newMacWidget(QStringLiteral("ioCheckbox {0, 0} {20, 20} %1 mute").arg(word)));
    QVERIFY(box);
    QCOMPARE(box->property("TNLT_selected").toBool(), checked);
    QCOMPARE(box->getValue(), checked ? 1.0 : 0.0);
    QCOMPARE(box->getChannelName(), QStringLiteral("mute"));
}

void tst_LegacyLines::menuIndexWord()
{
    WidgetLayout panel;
    // "two" is not a number, so the index falls back to 0 and the line is still read. Nothing
    // follows the quoted items, which leaves the channel name empty.
    auto *menu = qobject_cast<VornComboBox *>(widgetOf(
        panel, panel.newMacWidget(QStringLiteral("ioMenu {0, 0} {80, 30} two 303 \"a,b,c\""))));
    QVERIFY(menu);
    QCOMPARE(menu->property("TNLT_selectedIndex").toInt(), 0);
    QCOMPARE(menu->getChannelName(), QString());
}

void tst_LegacyLines::unknownKeywordMakesPlaceholder()
{
    WidgetLayout panel;
    // The expected message has to be announced before the call that prints it, and the test also
    // fails if it never appears.
    QTest::ignoreMessage(QtDebugMsg, "WidgetPanel::newMacWidget Warning: unknown widget!");
    VornWidget *placeholder =
        widgetOf(panel, panel.newMacWidget(QStringLiteral("ioVu {5, 5} {40, 40} whatever")));
    QVERIFY(placeholder);
    // The placeholder takes its position and size from the line, so an unknown widget still fills
    // its place in the panel.
    QCOMPARE(placeholder->geometry(), QRect(5, 5, 40, 40));
}

// Each row stops short at a different check. Some have too few words, such as a slider with two
// numbers where three and a channel are needed. Others have enough words but too few quoted parts.
void tst_LegacyLines::shortLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addRow("slider") << "ioSlider {0, 0} {20, 100} 0 1";
    QTest::addRow("knob") << "ioKnob {0, 0} {80, 80} 0 1 0.01";
    QTest::addRow("button tokens") << "ioButton {0, 0} {100, 30} event";
    QTest::addRow("button fields") << "ioButton {0, 0} {100, 30} event 1 \"c\" \"cap\"";
    QTest::addRow("check box") << "ioCheckbox {0, 0} {20, 20}";
    QTest::addRow("menu fields") << "ioMenu {0, 0} {80, 30} 1 303 items";
    // The colour has two components instead of three, and nothing follows it.
    QTest::addRow("meter") << "ioMeter {0, 0} {30, 80} {0, 0}";
    QTest::addRow("text kind") << "ioText {0, 0} {80, 25}";
    // The line ends in "x" where the background and border words belong, so there is no border
    // word to mark the start of the label.
    QTest::addRow("text tail")
        << "ioText {0, 0} {80, 25} label 0 0.001 \"c\" left \"Arial\" 8 {0, 0, 0} {0, 0, 0} x";
    // The quote after Arial is never closed. There are enough words, but splitting at the quotes
    // yields too few parts.
    QTest::addRow("text fields")
        << "ioText {0, 0} {80, 25} label 0 0.001 \"c\" left \"Arial 8 {0, 0, 0} {0, 0, 0} "
           "nobackground noborder x";
    // Here too an open quote, after x, joins the second channel to the rest of the line.
    QTest::addRow("meter fields")
        << "ioMeter {0, 0} {30, 80} {0, 0, 0} \"y\" 0.5 \"x 0.5 fill 1 0 m";
    QTest::addRow("meter tail") << "ioMeter {0, 0} {30, 80} {0, 0, 0} \"y\" 0.5 \"x\" 0.5 fill 1 0";
    // Split at spaces this gives four tokens, while a keyword with a full place and size gives
    // five: "ioSlider", "{0,", "0}", "{20," and "100}".
    QTest::addRow("four tokens") << "ioSlider {0, 0} {20}";
}

void tst_LegacyLines::shortLines()
{
    QFETCH(QString, line);
    WidgetLayout panel;
    // A refused line must leave nothing behind: no uuid is returned and no half-made widget stays
    // in the panel.
    QCOMPARE(panel.newMacWidget(line), QString());
    QCOMPARE(panel.widgetCount(), 0);
}

void tst_LegacyLines::emptyPanelBlock()
{
    WidgetLayout panel;
    panel.setBackground(true, QColor(240, 240, 240));
    // The panel colour is written with a factor of 257, so 240 becomes 61680. Without widgets the
    // block still holds its view line, and no line break follows the closing tag.
    QCOMPARE(panel.getMacWidgetsText(),
             QStringLiteral("<MacGUI>\nioView background {61680, 61680, 61680}\n</MacGUI>"));
}

// Components are divided by 256 with the fraction cut off: 65535 gives 255 and 32896, which is
// 128.5, gives 128.
void tst_LegacyLines::viewLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QColor>("colour");
    QTest::addRow("on") << "ioView background {65535, 0, 32896}" << true << QColor(255, 0, 128);
    // 65536 / 256 = 256 is one above the largest component, so the whole colour is invalid, which
    // equals a default QColor.
    QTest::addRow("out of range") << "ioView nobackground {65536, 0, 0}" << false << QColor();
    // -255 / 256 is cut towards zero and gives 0, so the colour stays valid. Rounding downwards
    // would give -1 and an invalid colour.
    QTest::addRow("negative") << "ioView background {-255, 0, 0}" << true << QColor(0, 0, 0);
    // Text that is no number reads as 0 and does not spoil its neighbours: 512 / 256 still gives
    // 2.
    QTest::addRow("not a number") << "ioView background {x, 512, 0}" << true << QColor(0, 2, 0);
}

void tst_LegacyLines::viewLine()
{
    QFETCH(QString, line);
    QFETCH(bool, on);
    QFETCH(QColor, colour);
    WidgetLayout panel;
    // A view line sets the panel itself and makes no widget, so the empty uuid is the normal
    // answer here. Whether the line was understood shows only in the two properties.
    QCOMPARE(panel.newMacWidget(line), QString());
    QCOMPARE(panel.property("TNLT_bg").toBool(), on);
    QCOMPARE(panel.property("TNLT_bgcolor").value<QColor>(), colour);
}

void tst_LegacyLines::componentsRoundTrip()
{
    WidgetLayout panel;
    // Writing multiplies by 257 and reading divides by 256, which returns the same number for all
    // of 0 to 255: 200 * 257 = 51400, and 51400 / 256 = 200.78, cut to 200. Green runs the other
    // way from red and blue, so a mix-up with green would show.
    for (int c = 0; c < 256; ++c) {
        panel.setBackground(true, QColor(c, 255 - c, c));
        const QString block = panel.getMacWidgetsText();
        QVERIFY(block.contains(QStringLiteral("{%1, %2, %1}").arg(c * 257).arg((255 - c) * 257)));
        WidgetLayout other;
        other.loadMacWidgets(block);
        QCOMPARE(other.property("TNLT_bgcolor").value<QColor>(), QColor(c, 255 - c, c));
    }
}

void tst_LegacyLines::offsetFlag()
{
    WidgetLayout panel;
    // The true flag shifts the new widget by 20 in both directions, from 10, 20 to 30, 40, and
    // leaves its size alone.
    VornWidget *slider = widgetOf(
        panel, panel.newMacWidget(QStringLiteral("ioSlider {10, 20} {20, 100} 0 1 0 s"), true));
    QVERIFY(slider);
    QCOMPARE(placeOf(slider), QRect(30, 40, 20, 100));
}

void tst_LegacyLines::blockReportsBadLines()
{
    WidgetLayout panel;
    const QString spaced = QStringLiteral(" ioSlider {10, 20} {20, 100} 0 1 0 s");
    const QString capital = QStringLiteral("IoSlider {10, 20} {20, 100} 0 1 0 s");
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("WidgetPanel::loadMacWidgets error processing "
                                                   "line:  \"%1\"")
                                        .arg(spaced)));
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("WidgetPanel::loadMacWidgets error processing "
                                                   "line:  \"%1\"")
                                        .arg(capital)));
    // The tags and the view line are ordinary parts of a block, so a warning that names them fails
    // the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("MacGUI|ioView")));
    panel.loadMacWidgets(QStringLiteral("<MacGUI>\nioView background {0, 0, 0}\n\n") + spaced
                         + QLatin1Char('\n') + capital + QStringLiteral("\n</MacGUI>"));
    QCOMPARE(panel.widgetCount(), 0);

    // Read directly, the first is a slider and the second a placeholder.
    QVERIFY(!panel.newMacWidget(spaced).isEmpty());
    QTest::ignoreMessage(QtDebugMsg, "WidgetPanel::newMacWidget Warning: unknown widget!");
    QVERIFY(!panel.newMacWidget(capital).isEmpty());
    // Widgets are listed in the order they were read, so index 0 is the slider from the line with
    // the leading space.
    QCOMPARE(panel.getWidgets().at(0)->getWidgetType(), QStringLiteral("BSBVSlider"));
}

// Text is carried through three panels, and the second and third texts are compared. The first
// pass may still round numbers, as a meter colour of 60000 turns into 59904, but after that a
// further pass must change nothing.
void tst_LegacyLines::blockOfEveryKindRoundTrips()
{
    WidgetLayout panel;
    const QStringList words = {"slider",  "label",   "display", "scroll",   "line",
                               "spinbox", "button",  "knob",    "checkbox", "menu",
                               "meter",   "console", "graph",   "scope",    "table"};
    int x = 0;
    for (const QString &word : words) {
        QVERIFY2(!panel.createNewWidget(word, x, 10, word + QStringLiteral("ch")).isEmpty(),
                 qPrintable(word));
        x += 30;
    }
    const QString first = panel.getMacWidgetsText();
    WidgetLayout second;
    second.loadMacWidgets(first);
    const QString secondText = second.getMacWidgetsText();
    WidgetLayout third;
    third.loadMacWidgets(secondText);
    const QStringList thirdLines = third.getMacWidgetsText().split(QLatin1Char('\n'));
    const QStringList secondLines = secondText.split(QLatin1Char('\n'));
    // The sizes are compared first because a mismatch returns at once, which keeps the loop inside
    // both lists.
    QCOMPARE(thirdLines.size(), secondLines.size());
    for (int i = 0; i < secondLines.size(); ++i)
        QCOMPARE(thirdLines[i], secondLines[i]);
    // Every widget with a line comes back (the table plot writes none).
    int withLines = 0;
    for (VornWidget *widget : panel.getWidgets())
        withLines += widget->getWidgetLine().isEmpty() ? 0 : 1;
    // Without a lower bound the test would also pass if the widgets wrote no lines at all.
    QVERIFY(withLines >= 12);
    QCOMPARE(second.widgetCount(), withLines);
    // Graph is the thirteenth word, so its x is 12 * 30 = 360. The leading line break ties the
    // match to the start of a line.
    QVERIFY(secondText.contains(QLatin1String("\nioGraph {360, 10} ")));
}

void tst_LegacyLines::hostileNumbers_data()
{
    QTest::addColumn<QString>("number");
    // The values cover what a number parser may accept but an int cannot hold: not a number,
    // infinities, doubles far too large, both limits of a 32-bit int and integers beyond them.
    for (const char *number : {"nan", "inf", "-inf", "1e300", "-1e300", "2147483647", "-2147483648",
                               "99999999999", "-99999999999"})
        QTest::newRow(number) << QString::fromLatin1(number);
}

// Every number of a block of every kind replaced by one a file may hold: the block reads,
// writes and reads again without overflow (the sanitizer pass reports any).
void tst_LegacyLines::hostileNumbers()
{
    QFETCH(QString, number);
    WidgetLayout panel;
    int x = 0;
    // The table plot is left out because it writes no line into the block.
    for (const char *word : {"slider", "label", "display", "scroll", "line", "spinbox", "button",
                             "knob", "checkbox", "menu", "meter", "console", "graph", "scope"}) {
        QVERIFY(!panel.createNewWidget(QLatin1String(word), x, 10, QLatin1String(word)).isEmpty());
        x += 30;
    }
    // Takes a number whole, with sign and fraction, so "0.500000" is replaced once and not as two
    // numbers. A digit directly after a letter starts no match, which keeps such names intact.
    static const QRegularExpression numbers(QStringLiteral("(?<![A-Za-z])-?[0-9]+(\\.[0-9]+)?"));
    QString block = panel.getMacWidgetsText();
    block.replace(numbers, number);
    WidgetLayout hostile;
    hostile.loadMacWidgets(block);
    // Some lines may be refused with such numbers, so only one surviving widget is required.
    QVERIFY(hostile.widgetCount() > 0);
    WidgetLayout again;
    again.loadMacWidgets(hostile.getMacWidgetsText());
    // Whatever was accepted must also be written in a form that can be read again, so no widget
    // may get lost on the second pass.
    QCOMPARE(again.widgetCount(), hostile.widgetCount());
}

void tst_LegacyLines::blockAnswersChannelsAsLinesDo_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("found");
    QTest::newRow("first") << QStringLiteral("first") << true;
    QTest::newRow("shared by two") << QStringLiteral("shared") << true;
    QTest::newRow("last line") << QStringLiteral("last") << true;
    QTest::newRow("text display") << QStringLiteral("shown") << true;
    QTest::newRow("absent") << QStringLiteral("absent") << false;
}

// A block builds its channel index once, after its last line: every channel answers as it does
// when the same lines are read one at a time.
void tst_LegacyLines::blockAnswersChannelsAsLinesDo()
{
    QFETCH(QString, channel);
    QFETCH(bool, found);
    // The two sliders on "shared" hold different values, 0.125 and 0.875, so the test notices if
    // the block lets the other one answer.
    const QStringList lines = {
        QStringLiteral("ioSlider {10, 20} {20, 100} 0 1 0.25 first"),
        QStringLiteral("ioSlider {40, 20} {20, 100} 0 1 0.125 shared"),
        QStringLiteral("ioSlider {70, 20} {20, 100} 0 1 0.875 shared"),
        QString::fromLatin1(TextHead).arg(QStringLiteral("shown"), QStringLiteral("noborder 0.5"),
                                          QStringLiteral("display")),
        QStringLiteral("ioSlider {100, 20} {20, 100} 0 1 0.75 last"),
    };
    WidgetLayout oneByOne;
    for (const QString &line : lines)
        QVERIFY(!oneByOne.newMacWidget(line).isEmpty());
    WidgetLayout block;
    block.loadMacWidgets(QStringLiteral("<MacGUI>\n") + lines.join(QLatin1Char('\n'))
                         + QStringLiteral("\n</MacGUI>"));
    QCOMPARE(block.widgetCount(), int(lines.size()));

    // The panel filled line by line is the reference. The values in the lines lie between 0 and 1,
    // so -1 cannot be mistaken for an answer. Checking it against found keeps two panels that both
    // miss a channel from passing as equal.
    const double expected = oneByOne.getValueForChannel(channel, nullptr, -1.0);
    QCOMPARE(expected != -1.0, found); // -1: no widget answers
    QCOMPARE(block.getValueForChannel(channel, nullptr, -1.0), expected);
    QCOMPARE(block.getStringForChannel(channel), oneByOne.getStringForChannel(channel));
    // Each widget answers by its uuid too.
    for (VornWidget *widget : block.getWidgets())
        QVERIFY(block.getValueForChannel(widget->getUuid(), nullptr, -1.0) != -1.0);
}

void tst_LegacyLines::selectedLines()
{
    WidgetLayout panel;
    // These lines are spelled exactly as the writer spells them, with six decimals, so the output
    // can be compared with the input.
    const QStringList lines = {QStringLiteral("ioSlider {0, 0} {20, 100} 0.000000 1.000000 "
                                              "0.000000 a"),
                               QStringLiteral("ioKnob {30, 0} {80, 80} 0.000000 1.000000 "
                                              "0.010000 0.000000 b"),
                               QStringLiteral("ioCheckbox {120, 0} {20, 20} off c")};
    for (const QString &line : lines)
        QVERIFY(!panel.newMacWidget(line).isEmpty());
    QCOMPARE(panel.getSelectedMacWidgetsText(), QStringList()); // no frames outside edit mode

    panel.setEditMode(true);
    const QList<FrameWidget *> frames = panel.editFrames();
    QCOMPARE(frames.size(), 3);
    // Selects the first and third frames and leaves the middle one out, so the result must skip a
    // widget and keep the order of the others.
    for (int i = 0; i < frames.size(); ++i)
        frames[i]->setSelected(i != 1);
    QCOMPARE(panel.getSelectedMacWidgetsText(), (QStringList{lines[0], lines[2]}));
}

void tst_LegacyLines::framesCoverWidgetsReadInEditMode()
{
    WidgetLayout panel;
    // Edit mode is on before anything is read, so every new widget needs its frame at once,
    // whether it comes from a line or from createTableDisplay.
    panel.setEditMode(true);
    QVERIFY(
        !panel.newMacWidget(QStringLiteral("ioGraph {10, 20} {350, 150} table 0 1 g")).isEmpty());
    QVERIFY(
        !panel.newMacWidget(QStringLiteral("ioGraph {30, 200} {300, 120} scope 2 -1 s")).isEmpty());
    QVERIFY(!panel.createTableDisplay(40, 330, 200, 100, QString()).isEmpty());
    // Frames and widgets are matched by index, so both lists must have the same length and order.
    // A failed check leaves only the lambda, but the test still counts as failed.
    const auto compareFrames = [&panel](int count) {
        const QList<VornWidget *> widgets = panel.getWidgets();
        const QList<FrameWidget *> frames = panel.editFrames();
        QCOMPARE(widgets.size(), count);
        QCOMPARE(frames.size(), widgets.size());
        for (int i = 0; i < widgets.size(); ++i)
            QCOMPARE(frames[i]->geometry(), widgets[i]->geometry());
    };
    compareFrames(3);
    // Read as a block, with edit mode switched on again at the end (the table plot writes no line).
    panel.loadMacWidgets(panel.getMacWidgetsText()
                         + QStringLiteral("\nioSlider {5, 5} {20, 100} "
                                          "0 1 0 a"));
    // Loading a block replaces what was there. Graph and scope come back from the text, the table
    // plot does not, and the slider appended after the closing tag makes three again.
    compareFrames(3);
}

// The class with Q_OBJECT is defined in a .cpp, so its moc output is included below the definition
// it needs.
QTEST_MAIN(tst_LegacyLines)
#include "tst_legacylines.moc"
