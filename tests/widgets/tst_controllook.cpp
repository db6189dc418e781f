/*
 * Checks by grabbed images that a widget looks the same under both settings of the switch
 * controllook::setSheetFreeLooks(). The helpers turn a few parameters into the XML of one widget;
 * shown() loads it into a panel with the switch set as asked and returns the picture, on request
 * with the inner control. One test compares two newly made panels, the other a control altered in
 * place with one made under sheets and altered the same way. The switch belongs to no single
 * panel, so shown() leaves it on for whatever is made next.
 */
#include "widgets/controllook.h"

#include "panel/widgetlayout.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Controls whose look needs no style sheet are given it through their own font, palette,
// filling and frame: what the panel shows must not change by a pixel. Each row is read into
// a panel twice, with sheet-free looks and with sheets only, and both are grabbed.
class tst_ControlLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void samePixels_data();
    void samePixels();
    void lookFollowsChanges_data();
    void lookFollowsChanges();

private:
    // With control given, the panel stays alive and the caller deletes it, reaching it as the
    // parent of the control's parent; without it the panel is deleted before the return. A null
    // image means that the text did not give exactly one widget, and *control is then left as it
    // was.
    static QImage shown(const QString &object, bool sheetFree, QWidget **control = nullptr);
};

namespace {

// What the panel shows, a text field (with its text selected) having the focus in the
// active window.
QImage grabbed(QWidget *panel)
{
    // Activation and focus both depend on the event loop, so events are processed after each of
    // them; a grab made too early could show the field without its cursor or with the selection in
    // the colours of an inactive window.
    panel->activateWindow();
    QCoreApplication::processEvents();
    if (auto *field = panel->findChild<QLineEdit *>())
        field->setFocus();
    QCoreApplication::processEvents();
    return panel->grab(QRect(0, 0, 260, 140)).toImage();
}

// The mode attribute appears only when a mode is given, as for the background colours; text
// colours go without. The first arg() call fills in the name, used at both ends of the element,
// and the attribute, so the three numbers then take the markers that are left.
QString colour(const char *name, int r, int g, int b, const char *mode = nullptr)
{
    const QString attribute =
        mode ? QStringLiteral(" mode=\"%1\"").arg(QLatin1String(mode)) : QString();
    return QStringLiteral("<%1%2><r>%3</r><g>%4</g><b>%5</b></%1>")
        .arg(QLatin1String(name), attribute)
        .arg(r)
        .arg(g)
        .arg(b);
}

struct Text
{
    const char *type = "BSBDisplay";
    const char *text = "12.345";
    const char *alignment = "left";
    const char *vAlignment = "top";
    const char *font = "DejaVu Sans";
    int fontSize = 12;
    QColor colour = QColor(0, 0, 0);
    bool filled = false;
    QColor background = QColor(255, 255, 255);
    const char *borderMode = "noborder";
    int borderWidth = 0;
    int radius = 0;
    int width = 120;
    int height = 40;
};

// Each widget sits at (4, 6) with the same uuid, so the text is meant for one widget per panel.
// The elements are filled in last, which keeps a percent sign inside them from being taken for a
// marker.
QString object(const char *type, int width, int height, const QString &elements)
{
    return QStringLiteral("<bsbObject type=\"%1\" version=\"2\"><objectName>look</objectName>"
                          "<x>4</x><y>6</y><width>%2</width><height>%3</height>"
                          "<uuid>{4100c001-0000-4000-8000-000000000001}</uuid>"
                          "<visible>true</visible>%4</bsbObject>")
        .arg(QLatin1String(type))
        .arg(width)
        .arg(height)
        .arg(elements);
}

QString text(const Text &t)
{
    return object(
        t.type, t.width, t.height,
        QStringLiteral("<label>%1</label><alignment>%2</alignment><valignment>%3</valignment>"
                       "<font>%4</font><fontsize>%5</fontsize><precision>3</precision>")
                .arg(QLatin1String(t.text), QLatin1String(t.alignment), QLatin1String(t.vAlignment),
                     QLatin1String(t.font))
                .arg(t.fontSize)
            + colour("color", t.colour.red(), t.colour.green(), t.colour.blue())
            + colour("bgcolor", t.background.red(), t.background.green(), t.background.blue(),
                     t.filled ? "background" : "nobackground")
            + QStringLiteral("<bordermode>%1</bordermode><borderradius>%2</borderradius>"
                             "<borderwidth>%3</borderwidth>")
                  .arg(QLatin1String(t.borderMode))
                  .arg(t.radius)
                  .arg(t.borderWidth));
}

// The parameters are width, then radius, but the text has the radius first, hence the order of the
// two arg() calls: scrollNumber(1, 3) is a border 1 wide with corners of radius 3.
QString scrollNumber(int borderWidth, int radius)
{
    return object("BSBScrollNumber", 90, 30,
                  QStringLiteral("<alignment>center</alignment><font>DejaVu Sans</font>"
                                 "<fontsize>14</fontsize>")
                      + colour("color", 255, 255, 255) + colour("bgcolor", 40, 40, 40, "background")
                      + QStringLiteral("<value>42</value><resolution>1</resolution>"
                                       "<minimum>0</minimum><maximum>100</maximum>"
                                       "<bordermode>border</bordermode><borderradius>%1"
                                       "</borderradius><borderwidth>%2</borderwidth>")
                            .arg(radius)
                            .arg(borderWidth));
}

QString button(int fontSize, const char *caption, bool latch)
{
    return object(
        "BSBButton", 100, 34,
        QStringLiteral("<type>event</type><pressedValue>1</pressedValue>"
                       "<stringvalue/><text>%1</text><image/><eventLine/>"
                       "<latch>%2</latch><latched>false</latched>"
                       "<fontsize>%3</fontsize>")
            .arg(QLatin1String(caption), latch ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(fontSize));
}

QString spinBox(bool filled)
{
    return object("BSBSpinBox", 100, 30,
                  QStringLiteral("<alignment>center</alignment><font>DejaVu Sans</font>"
                                 "<fontsize>13</fontsize>")
                      + colour("color", 128, 0, 0)
                      + colour("bgcolor", 255, 255, 220, filled ? "background" : "nobackground")
                      + QStringLiteral("<resolution>0.1</resolution><minimum>0</minimum>"
                                       "<maximum>10</maximum><value>2.5</value>"));
}

QString lineEdit(bool filled)
{
    return object("BSBLineEdit", 110, 28,
                  QStringLiteral("<label>hello</label><alignment>left</alignment>"
                                 "<font>DejaVu Serif</font><fontsize>12</fontsize>")
                      + colour("color", 0, 0, 128)
                      + colour("bgcolor", 255, 255, 220, filled ? "background" : "nobackground"));
}

QString checkBox(bool selected, int size)
{
    return object("BSBCheckBox", size + 10, size,
                  QStringLiteral("<selected>%1</selected><label/><pressedValue>1</pressedValue>")
                      .arg(selected ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace

void tst_ControlLook::initTestCase()
{
    // A field's text cursor shows steadily: a blinking one would differ between two grabs.
    QApplication::setCursorFlashTime(0);
}

void tst_ControlLook::cleanup()
{
    // A test function may end at a failed check, so the switch is put back here rather than at the
    // end of each test.
    controllook::setSheetFreeLooks(true);
}

// The panel around the widget, grabbed as the user sees it.
QImage tst_ControlLook::shown(const QString &object, bool sheetFree, QWidget **control)
{
    controllook::setSheetFreeLooks(sheetFree);
    auto *panel = new WidgetLayout;
    panel->resize(260, 140);
    // The object text goes in among the panel's own elements, which is why a row can put a bgcolor
    // for the panel in front of its widget.
    panel->loadXmlWidgets(QStringLiteral("<bsbPanel><label/><objectName/><x>0</x><y>0</y>"
                                         "<width>260</width><height>140</height>")
                          + object + QStringLiteral("</bsbPanel>"));
    panel->show();
    panel->refreshWidgets();
    // Selected text shows the highlight colours too.
    for (QLineEdit *field : panel->findChildren<QLineEdit *>())
        field->selectAll();
    QCoreApplication::processEvents();
    // The switch goes back on only after the pending events are handled, so that anything the
    // widgets put off until then still meets the setting asked for.
    controllook::setSheetFreeLooks(true);
    const QList<VornWidget *> widgets = panel->findChildren<VornWidget *>();
    // If no widget were made, both pictures would show the same empty panel and comparing them
    // would prove nothing.
    if (widgets.size() != 1) {
        qWarning() << widgets.size() << "widgets made of" << object;
        delete panel;
        return QImage();
    }
    if (control)
        *control = widgets.first()->findChildren<QWidget *>().value(0);
    const QImage image = grabbed(panel);
    if (!control)
        delete panel;
    return image;
}

void tst_ControlLook::samePixels_data()
{
    QTest::addColumn<QString>("object"); // the panel's elements: a widget and what it is on
    QTest::addColumn<bool>("sheetFree"); // whether the control then keeps no sheet
    // The application's palette made from this colour, when valid.
    QTest::addColumn<QColor>("application");

    QColor application;
    // application is captured by reference, so a row takes the colour it has at the time of the
    // call. It starts invalid, which leaves the palette alone; the rows added after it is set to
    // (50, 50, 60) run with the dark palette. The name goes through "%s" so that it is not read as
    // a format.
    const auto add = [&application](const char *name, const QString &object, bool sheetFree) {
        QTest::addRow("%s", name) << object << sheetFree << application;
    };
    // One Text is changed from row to row, and a row keeps what earlier ones set until t = Text()
    // starts afresh. Changing a setting here therefore also changes the rows after it up to the
    // next reset.
    Text t;
    add("display, plain", text(t), true);
    t.type = "BSBLabel";
    t.text = "A label that wraps over lines";
    t.alignment = "center";
    t.vAlignment = "center";
    t.font = "DejaVu Serif";
    t.fontSize = 10;
    t.colour = QColor(20, 40, 160);
    t.radius = 6; // nothing drawn for it
    add("label, wrapped, centred, rounded but bare", text(t), true);
    t = Text();
    t.filled = true;
    t.background = QColor(230, 255, 230);
    t.alignment = "right";
    t.vAlignment = "bottom";
    t.font = "DejaVu Sans Mono";
    t.fontSize = 13;
    t.colour = QColor(0, 100, 0);
    add("display, filled, right, bottom", text(t), true);
    t.radius = 4;
    add("display, filled, rounded", text(t), true);
    t = Text();
    t.borderMode = "border";
    t.borderWidth = 1;
    t.colour = QColor(200, 0, 0);
    add("display, border 1", text(t), true);
    t.borderWidth = 3;
    t.filled = true;
    t.background = QColor(255, 240, 200);
    t.alignment = "center";
    t.vAlignment = "center";
    add("display, border 3, filled, centred", text(t), true);
    t.radius = 6;
    t.type = "BSBLabel";
    t.fontSize = 14;
    add("label, border 3, filled, rounded", text(t), true);
    t = Text();
    t.borderMode = "border"; // without a width: none
    t.fontSize = 20;
    t.text = "overflowing text";
    t.width = 60;
    t.height = 20;
    add("display, border mode without width, overflowing", text(t), true);
    t = Text();
    t.font = "Arial"; // not installed: what the font matching gives
    t.fontSize = 8;
    t.borderMode = "border";
    t.borderWidth = 2;
    t.filled = true;
    t.background = QColor(40, 40, 40);
    t.colour = QColor(255, 255, 255);
    add("display, missing family, small", text(t), true);
    add("scroll number, border 1", scrollNumber(1, 0), true);
    add("scroll number, rounded border", scrollNumber(1, 3), true);
    add("button 12 pt", button(12, "Play", false), true);
    add("button 7 pt, latched kind", button(7, "Latch me", true), true);
    add("button 20 pt", button(20, "Big", false), true);
    add("spin box", spinBox(false), true);
    add("spin box, filled", spinBox(true), false);
    // Without background the field shows the panel through it: a sheet draws that.
    add("line edit, no background", lineEdit(false), false);
    add("line edit, filled", lineEdit(true), true);
    // A panel with a background gives its widgets a palette made from that colour.
    const QString coloured = colour("bgcolor", 60, 90, 120, "background");
    add("line edit on a coloured panel", coloured + lineEdit(true), true);
    add("spin box on a coloured panel", coloured + spinBox(false), true);
    add("button on a coloured panel", coloured + button(12, "Play", false), true);
    t = Text();
    t.filled = true;
    t.radius = 3;
    t.borderMode = "border";
    t.borderWidth = 1;
    add("display on a coloured panel", coloured + text(t), true);
    t.radius = 0;
    add("square display on a coloured panel", coloured + text(t), true);
    // A sheet starts from the application's palette, whatever the panel's.
    application = QColor(50, 50, 60);
    add("square display, dark application", coloured + text(t), true);
    t.radius = 4;
    t.filled = false;
    add("rounded display, dark application", text(t), true);
    add("line edit, dark application", coloured + lineEdit(true), true);
    add("spin box, dark application", spinBox(true), false);
    add("spin box unfilled, dark application", coloured + spinBox(false), true);
    add("button, dark application", coloured + button(12, "Play", false), true);
    // A check box is expected to keep its sheet even with the switch on. These two rows run under
    // the dark palette as well, since application is still set.
    add("check box", checkBox(false, 20), false);
    add("check box, checked", checkBox(true, 30), false);
}

void tst_ControlLook::samePixels()
{
    QFETCH(QString, object);
    QFETCH(bool, sheetFree);
    QFETCH(QColor, application);
    // The palette is the application's, so it would carry over into the next row. The guard below
    // restores it also when a failed check leaves the function early.
    const QPalette original = QApplication::palette();
    if (application.isValid())
        QApplication::setPalette(QPalette(application));
    const auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });
    QWidget *control = nullptr;
    const QImage before = shown(object, false);
    const QImage after = shown(object, true, &control);
    QVERIFY(control);
    // Equal pixels would also come from a control that still used its sheet, so the absence of the
    // sheet is checked for itself.
    QCOMPARE(control->styleSheet().isEmpty(), sheetFree);
    delete control->parentWidget()->parentWidget(); // the panel
    QVERIFY(!before.isNull());
    QCOMPARE(after.size(), before.size());
    // The control is drawn: its text's smoothed edges give many colours.
    QSet<QRgb> colours;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x)
            colours.insert(before.pixel(x, y));
    }
    QVERIFY2(colours.size() > 3, qPrintable(QString::number(colours.size())));
    if (qEnvironmentVariableIsSet("TONELITH_LOOK_IMAGES"))
        after.save(QDir(qEnvironmentVariable("TONELITH_LOOK_IMAGES"))
                       .filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png"));
    // This pixel is outside every widget of the rows: the largest is 120 by 40 at (4, 6) and ends
    // before (124, 46). It is plain panel, so a difference here points to the panel and not to the
    // control.
    QCOMPARE(before.pixel(200, 120), after.pixel(200, 120));
    if (after != before) {
        QTemporaryDir dir;
        dir.setAutoRemove(false);
        before.save(dir.filePath(QStringLiteral("sheet.png")));
        after.save(dir.filePath(QStringLiteral("sheetfree.png")));
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x) {
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    // The colours are printed as eight hexadecimal digits with alpha first, so
                    // opaque black reads ff000000. QFAIL returns, which ends both loops at the
                    // first difference.
                    QFAIL(qPrintable(QStringLiteral("first different pixel (%1, %2): %3 with a "
                                                    "sheet, %4 without; images in %5")
                                         .arg(x)
                                         .arg(y)
                                         .arg(before.pixel(x, y), 8, 16)
                                         .arg(after.pixel(x, y), 8, 16)
                                         .arg(dir.path())));
                }
            }
        }
    }
}

// A control whose corners change between square and rounded (a look a sheet must draw and
// one it need not) shows each as it would have been made with it.
void tst_ControlLook::lookFollowsChanges_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("roundedSheetFree"); // whether the control keeps no sheet rounded
    Text filled;
    filled.filled = true;
    filled.background = QColor(255, 255, 0);
    filled.borderMode = "border";
    filled.borderWidth = 2;
    QTest::addRow("label") << text(filled) << true;
    QTest::addRow("line edit") << lineEdit(true) << false;
}

void tst_ControlLook::lookFollowsChanges()
{
    QFETCH(QString, object);
    QFETCH(bool, roundedSheetFree);
    // Changes the radius as a property of the widget around the control and applies it, so that
    // the control already made has to take on the new look.
    const auto rounded = [](QWidget *control, int radius) {
        auto *widget = static_cast<VornWidget *>(control->parentWidget());
        widget->setProperty("TNLT_borderradius", radius);
        widget->applyInternalProperties();
        QCoreApplication::processEvents();
    };
    QWidget *control = nullptr;
    shown(object, true, &control);
    QVERIFY(control);
    auto *panel = static_cast<WidgetLayout *>(control->parentWidget()->parentWidget());
    // The radius goes there and back. The line edit is expected without a sheet at 0, with one at
    // 5 and without again at the second 0, so a sheet that is no longer needed must go; the label
    // has none throughout.
    for (const int radius : {0, 5, 0}) {
        rounded(control, radius);
        QCOMPARE(control->styleSheet().isEmpty(), radius == 0 || roundedSheetFree);
        const QImage image = grabbed(panel);
        QWidget *reference = nullptr;
        shown(object, false, &reference);
        // shown() has turned the switch on again, so it is turned off once more while the
        // reference changes; otherwise the reference could take the very look it is there to
        // check. The control under test is not altered in this time.
        controllook::setSheetFreeLooks(false);
        rounded(reference, radius);
        controllook::setSheetFreeLooks(true);
        // Without a sheet of its own the reference would prove nothing.
        QVERIFY(!reference->styleSheet().isEmpty());
        QWidget *referencePanel = reference->parentWidget()->parentWidget();
        const QImage expected = grabbed(referencePanel);
        if (qEnvironmentVariableIsSet("TONELITH_LOOK_IMAGES")) {
            const QDir dir(qEnvironmentVariable("TONELITH_LOOK_IMAGES"));
            const QString name =
                QStringLiteral("%1 %2").arg(QLatin1String(QTest::currentDataTag())).arg(radius);
            image.save(dir.filePath(name + QStringLiteral(" changed.png")));
            expected.save(dir.filePath(name + QStringLiteral(" made.png")));
        }
        QVERIFY2(image == expected, qPrintable(QStringLiteral("radius %1").arg(radius)));
        // The reference is made anew for each radius, while the tested panel lives through all
        // three.
        delete referencePanel;
    }
    delete panel;
}

QTEST_MAIN(tst_ControlLook)
#include "tst_controllook.moc"
