// The panel's readers and writer of the one-line widget format (the MacGUI block).

#include "panel/panellogging.h"
#include "panel/widgetfactory.h"
#include "panel/widgetlayout.h"

#include "widgets/vornbutton.h"
#include "widgets/vorncheckbox.h"
#include "widgets/vorncombobox.h"
#include "widgets/vorngraph.h"
#include "widgets/vornplaceholder.h"
#include "widgets/vornscope.h"
#include "widgets/vorntext.h"

#include "base/clampedint.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>

namespace {

// A line's tokens: cut at braces, commas and blanks, empty pieces dropped.
QStringList lineTokens(const QString &text)
{
    // Blanks are cut but tabs are not, and double quotes stay on their tokens. "ioView background
    // {59110, 56797, 54741}" gives five tokens, the last being 54741. The expression is static so
    // that it is built once and not for each line.
    static const QRegularExpression separators(QStringLiteral("[{}, ]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// The lines of a block of legacy lines, as the panel reads them.
QStringList blockLines(const QString &text)
{
    // A CR LF pair leaves an empty piece between its two characters; it is dropped together with
    // blank lines, so all line endings read alike.
    static const QRegularExpression lineEnds(QStringLiteral("[\n\r]"));
    return text.split(lineEnds, Qt::SkipEmptyParts);
}

// A line's quoted fields: cut at every double quote, empty pieces kept.
QStringList quotedFields(const QString &line)
{
    // Pieces at odd indexes lie inside quotes and those at even indexes outside. Keeping the empty
    // ones holds these positions when a field is "": four quotes give five pieces whatever they
    // enclose.
    return line.split(QLatin1Char('"'));
}

// Zero for text that is not a whole number in the range of int, so "12.5" gives 0 and not 12.
int integerOf(const QString &token)
{
    bool ok = false;
    const int value = token.toInt(&ok);
    return ok ? value : 0;
}

// The trim matters for pieces cut at quotes, which still carry the blanks around the number. Text
// that is no number gives 0.
double numberOf(const QString &token)
{
    bool ok = false;
    const double value = token.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// Three components on the 0..65535 scale; invalid when one falls outside 0..255 once
// divided by 256.
QColor colourOf(double red, double green, double blue)
{
    // 65535 / 256 is 255.99 and truncates to 255, while 65536 gives 256 and makes the whole colour
    // invalid. The range is tested on doubles, before the conversion to int, so a huge number or a
    // NaN is turned away instead of being converted.
    const auto component = [](double value) { return std::trunc(value / 256.0); };
    const double r = component(red);
    const double g = component(green);
    const double b = component(blue);
    const auto inRange = [](double c) { return c >= 0.0 && c <= 255.0; };
    if (!inRange(r) || !inRange(g) || !inRange(b))
        return QColor();
    return QColor(int(r), int(g), int(b));
}

// Reads three tokens without a check of its own: the caller must have made sure that first + 2 is
// a valid index.
QColor colourOfTokens(const QStringList &tokens, int first)
{
    return colourOf(numberOf(tokens[first]), numberOf(tokens[first + 1]),
                    numberOf(tokens[first + 2]));
}

// The tokens from first to the last, joined by single blanks.
QString trailingChannel(const QStringList &tokens, int first)
{
    // Lets a channel name contain blanks although the line was cut at them. Runs of blanks, commas
    // and braces come back as one blank, so "a, b" is read as "a b". With no tokens left the
    // result is empty.
    return tokens.mid(first).join(QLatin1Char(' '));
}

// The text at the end of a text widget's line: seven characters after the first "border"
// (or "noborder") that follows the second quoted text, so a channel or font holding the
// word does not move it.
QString textAfterBorder(const QString &line)
{
    // Each round moves tailStart just past the next quote, so after four rounds it stands behind
    // the closing quote of the second quoted field. createTextKind() calls this only for lines
    // with at least four quotes.
    int tailStart = 0;
    for (int quotes = 0; quotes < 4 && tailStart >= 0; ++quotes)
        tailStart = line.indexOf(QLatin1Char('"'), tailStart) + 1;
    const int border = line.indexOf(QLatin1String("border"), std::max(tailStart, 0));
    // Seven is the six letters of "border" and the blank behind them. In "noborder hello" the word
    // is found at 2, and 2 + 7 = 9 is the "h". Cutting the line itself, not its tokens, keeps the
    // commas, braces and repeated blanks of the text.
    return line.mid(border + 7);
}

// The component of a colour written in the ioView line: the fraction of full scale times
// 65535, truncated.
int scaledComponent(float fraction)
{
    // Full scale gives 65535. A component c of 255 becomes about c * 257, which colourOf() brings
    // back to c: 128 is written as about 32896, and 32896 / 256 truncates to 128.
    return int(fraction * 65535.0f);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Factories

VornWidget *WidgetLayout::startLegacyWidget(const QString &type, int x, int y, int width,
                                            int height, const WidgetFactory::WidgetKind **kind)
{
    // First half of every creator but createDummy(): it makes the widget and stores its place, but
    // does not register it. Null means that no widget was made, and the creators answer that with
    // an empty string.
    VornWidget *widget = createWidgetOfKind(type, kind);
    if (!widget)
        return nullptr;
    widget->setProperty("TNLT_x", x);
    widget->setProperty("TNLT_y", y);
    widget->setProperty("TNLT_width", width);
    widget->setProperty("TNLT_height", height);
    return widget;
}

// Last step of every creator, called once all properties are set. The returned identifier is what
// tells newMacWidget()'s caller that a widget was made. Without a kind the widget is registered
// but not announced.
QString WidgetLayout::finishLegacyWidget(VornWidget *widget, const WidgetFactory::WidgetKind *kind)
{
    // Applied before it is registered, so whatever is laid over it takes its final place.
    widget->applyInternalProperties();
    registerWidget(widget);
    if (kind)
        announceWidget(widget, kind);
    return widget->getUuid();
}

// Tokens 0 to 4 are the keyword and the geometry, already parsed by newMacWidget(); minimum,
// maximum and value follow at 5 to 7, and the channel takes the rest. In "ioSlider {5, 5} {20,
// 100} 0 1 0.5 vol" the value is 0.5 and the channel "vol". The line has no word for the
// direction: the longer side decides, and a square is vertical.
QString WidgetLayout::createSlider(int x, int y, int width, int height, QString line)
{
    const QStringList tokens = lineTokens(line);
    if (tokens.size() < 8)
        return QString();
    const WidgetFactory::WidgetKind *kind = nullptr;
    const QString type =
        width > height ? QStringLiteral("BSBHSlider") : QStringLiteral("BSBVSlider");
    VornWidget *widget = startLegacyWidget(type, x, y, width, height, &kind);
    if (!widget)
        return QString();
    widget->setProperty("TNLT_minimum", numberOf(tokens[5]));
    widget->setProperty("TNLT_maximum", numberOf(tokens[6]));
    widget->setProperty("TNLT_value", numberOf(tokens[7]));
    if (tokens.size() >= 9)
        widget->setProperty("TNLT_objectName", trailingChannel(tokens, 8));
    return finishLegacyWidget(widget, kind);
}

// Shared reader of all ioText lines. The type names the class to create, while the kind word in
// the line selects how the final text is used. Twenty tokens are the least a full line has: eight
// up to the resolution, one each for channel, alignment and font, and nine for size, two colours,
// background word and border word.
QString WidgetLayout::createTextKind(const char *type, int x, int y, int width, int height,
                                     const QString &line)
{
    const QStringList tokens = lineTokens(line);
    const QStringList quoted = quotedFields(line);
    if (tokens.size() < 20 || quoted.size() < 5)
        return QString();
    // The part behind the font is cut separately because a channel or font name with blanks shifts
    // the token indexes of the whole line. Only tokens before the first quote, such as 5 and 7,
    // can be taken from the full list.
    const QStringList tail = lineTokens(quoted[4]);
    if (tail.size() < 9)
        return QString();
    const QString kindWord = tokens[5];
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget = startLegacyWidget(QLatin1String(type), x, y, width, height, &kind);
    if (!widget)
        return QString();
    // Not every class made here need be a VornText; for the others the cast is null and the kind
    // word is not passed on.
    if (auto *text = qobject_cast<VornText *>(widget))
        text->setType(kindWord);
    widget->setProperty("TNLT_objectName", quoted[1]);
    widget->setProperty("TNLT_alignment", quoted[2].simplified());
    widget->setProperty("TNLT_font", quoted[3].simplified());
    // The old format stored sizes two points smaller; a size at the top of the range stays there.
    widget->setProperty("TNLT_fontsize", clampedInt(double(integerOf(tail[0])) + 2));
    // The tail holds the size at 0, the text colour at 1 to 3, the background colour at 4 to 6,
    // then the background and border words.
    widget->setProperty("TNLT_color", colourOfTokens(tail, 1));
    widget->setProperty("TNLT_bgcolor", colourOfTokens(tail, 4));
    widget->setProperty("TNLT_bgcolormode", tail[7] == QLatin1String("background"));
    widget->setProperty("TNLT_bordermode", tail[8]);
    const QString text = textAfterBorder(line);
    if (kindWord == QLatin1String("label") || kindWord == QLatin1String("display")) {
        widget->setProperty("TNLT_precision", 3);
        QString label = text;
        // A widget has a single line in this format, so a line break inside its text is stored as
        // the character U+00AC and restored here. The edit branch below keeps that character as it
        // is.
        label.replace(QChar(0x00AC), QLatin1Char('\n'));
        widget->setProperty("TNLT_label", label);
        // Of the two kinds a label is passed true and a display false.
        if (auto *textWidget = qobject_cast<VornText *>(widget))
            textWidget->setTransparentForMouse(kindWord == QLatin1String("label"));
    } else if (kindWord == QLatin1String("edit")) {
        widget->setProperty("TNLT_label", text);
    } else {
        // Number widgets, "scroll" and "editnum" when called from newMacWidget(). Their resolution
        // stands before the first quote, and the text behind the border word is their value. A
        // missing or unreadable value gives 0.
        widget->setProperty("TNLT_resolution", numberOf(tokens[7]));
        widget->setProperty("TNLT_value",
                            tail.size() > 9 ? numberOf(trailingChannel(tail, 9)) : 0.0);
    }
    const QString uuid = finishLegacyWidget(widget, kind);
    if (kindWord == QLatin1String("edit")) {
        qCDebug(lcPanel) << "createLineEdit"
                         << ":"
                         << ">>>>> name" << quoted[1] << ", bgcolormode" << tail[7];
    }
    return uuid;
}

// Only the word "label" picks the label class; everything else becomes a display. The size is
// tested first because this runs before createTextKind() has checked the line.
QString WidgetLayout::createText(int x, int y, int width, int height, QString line)
{
    const QStringList tokens = lineTokens(line);
    const bool label = tokens.size() > 5 && tokens[5] == QLatin1String("label");
    return createTextKind(label ? "BSBLabel" : "BSBDisplay", x, y, width, height, line);
}

// Adds only the class name; the word "edit" in the line makes createTextKind() take the text as it
// stands.
QString WidgetLayout::createLineEdit(int x, int y, int width, int height, QString line)
{
    qCDebug(lcPanel) << "createLineEdit";
    return createTextKind("BSBLineEdit", x, y, width, height, line);
}

QString WidgetLayout::createScrollNumber(int x, int y, int width, int height, QString line)
{
    return createTextKind("BSBScrollNumber", x, y, width, height, line);
}

QString WidgetLayout::createSpinBox(int x, int y, int width, int height, QString line)
{
    return createTextKind("BSBSpinBox", x, y, width, height, line);
}

// Fields come from two cuts of the line: type and pressed value from the tokens, the rest from the
// quotes. In 'ioButton {5, 5} {80, 25} event 1 "b1" "Play" "/" i1 0 10' the odd pieces are channel
// b1, text Play and image "/".
QString WidgetLayout::createButton(int x, int y, int width, int height, QString line)
{
    qCDebug(lcPanel) << "WidgetPanel::createButton";
    const QStringList tokens = lineTokens(line);
    const QStringList quoted = quotedFields(line);
    if (tokens.size() < 7 || quoted.size() < 6)
        return QString();
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget = startLegacyWidget(QStringLiteral("BSBButton"), x, y, width, height, &kind);
    // The cast gives null for a null widget too, so one test covers both cases. The typed pointer
    // is needed for setText().
    auto *button = qobject_cast<VornButton *>(widget);
    if (!button)
        return QString();
    button->setProperty("TNLT_type", tokens[5]);
    button->setProperty("TNLT_pressedValue", numberOf(tokens[6]));
    button->setProperty("TNLT_objectName", quoted[1]);
    button->setText(quoted[3]);
    button->setProperty("TNLT_image", quoted[5]);
    // The piece behind the image starts with the blank after the closing quote, and mid(1) removes
    // just that one: " i1 0 10" becomes "i1 0 10". A line that ends earlier leaves the property
    // untouched.
    if (quoted.size() >= 7)
        button->setProperty("TNLT_eventLine", quoted[6].mid(1));
    return finishLegacyWidget(button, kind);
}

// Laid out like the slider's line with a resolution put in before the value, so the value is at 8,
// the channel starts at 9, and nine tokens are required instead of eight.
QString WidgetLayout::createKnob(int x, int y, int width, int height, QString line)
{
    const QStringList tokens = lineTokens(line);
    if (tokens.size() < 9)
        return QString();
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget = startLegacyWidget(QStringLiteral("BSBKnob"), x, y, width, height, &kind);
    if (!widget)
        return QString();
    widget->setProperty("TNLT_minimum", numberOf(tokens[5]));
    widget->setProperty("TNLT_maximum", numberOf(tokens[6]));
    widget->setProperty("TNLT_resolution", numberOf(tokens[7]));
    widget->setProperty("TNLT_value", numberOf(tokens[8]));
    if (tokens.size() >= 10)
        widget->setProperty("TNLT_objectName", trailingChannel(tokens, 9));
    return finishLegacyWidget(widget, kind);
}

QString WidgetLayout::createCheckBox(int x, int y, int width, int height, QString line)
{
    const QStringList tokens = lineTokens(line);
    if (tokens.size() < 6)
        return QString();
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget =
        startLegacyWidget(QStringLiteral("BSBCheckBox"), x, y, width, height, &kind);
    if (!widget)
        return QString();
    // The match is exact: any other word, "ON" included, reads as unchecked.
    const bool checked = tokens[5] == QLatin1String("on");
    widget->setProperty("TNLT_selected", checked);
    widget->setValue(checked ? 1.0 : 0.0);
    if (tokens.size() >= 7)
        widget->setProperty("TNLT_objectName", trailingChannel(tokens, 6));
    return finishLegacyWidget(widget, kind);
}

// Token 5 is the selected index, and one that is not a whole number becomes 0. The first quoted
// field is the item text, and the channel is whatever follows it. That part is only trimmed, so
// unlike trailingChannel() it keeps commas and repeated blanks inside the name.
QString WidgetLayout::createMenu(int x, int y, int width, int height, QString line)
{
    const QStringList tokens = lineTokens(line);
    const QStringList quoted = quotedFields(line);
    if (tokens.size() < 6 || quoted.size() < 2)
        return QString();
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget =
        startLegacyWidget(QStringLiteral("BSBDropdown"), x, y, width, height, &kind);
    auto *menu = qobject_cast<VornComboBox *>(widget);
    if (!menu)
        return QString();
    menu->setProperty("TNLT_selectedIndex", integerOf(tokens[5]));
    menu->setText(quoted[1]);
    if (quoted.size() >= 3)
        menu->setProperty("TNLT_objectName", quoted[2].trimmed());
    return finishLegacyWidget(menu, kind);
}

// Only the geometry matters for a console, so a line of any content behind it is accepted.
QString WidgetLayout::createConsole(int x, int y, int width, int height, QString line)
{
    Q_UNUSED(line);
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget =
        startLegacyWidget(QStringLiteral("BSBConsole"), x, y, width, height, &kind);
    return widget ? finishLegacyWidget(widget, kind) : QString();
}

QString WidgetLayout::createMeter(int x, int y, int width, int height, QString line)
{
    const QStringList tokens = lineTokens(line);
    const QStringList quoted = quotedFields(line);
    // Stays empty when the line has fewer than four quotes, because quoted[4] would not exist. The
    // test below then rejects the line before anything is indexed.
    const QStringList tail = quoted.size() >= 5 ? lineTokens(quoted[4]) : QStringList();
    if (tokens.size() < 8 || quoted.size() < 5 || tail.size() < 5) {
        qCDebug(lcPanel) << "WidgetPanel::createMeter ERROR parsing widget line!";
        return QString();
    }
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget =
        startLegacyWidget(QStringLiteral("BSBController"), x, y, width, height, &kind);
    if (!widget)
        return QString();
    widget->setProperty("TNLT_color", colourOfTokens(tokens, 5));
    // In the order the meter writes them: its channel and value, then the second ones.
    widget->setProperty("TNLT_objectName", quoted[1]);
    // The first value stands between the two quoted channels and the second opens the tail. With
    // '"a" 0.2 "b" 0.7 fill 1 0 mouse' the x value is 0.2, the y value 0.7, the type "fill", the
    // point size 1 and the fade speed 0. The fifth tail token is required but not used.
    widget->setProperty("TNLT_xValue", numberOf(quoted[2]));
    widget->setProperty("TNLT_objectName2", quoted[3]);
    widget->setProperty("TNLT_yValue", numberOf(tail[0]));
    widget->setProperty("TNLT_type", tail[1]);
    widget->setProperty("TNLT_pointsize", integerOf(tail[2]));
    widget->setProperty("TNLT_fadeSpeed", integerOf(tail[3]));
    // None of the fields read from the line gives a range, so both axes are set to 0..1.
    widget->setProperty("TNLT_xMin", 0.0);
    widget->setProperty("TNLT_xMax", 1.0);
    widget->setProperty("TNLT_yMin", 0.0);
    widget->setProperty("TNLT_yMax", 1.0);
    return finishLegacyWidget(widget, kind);
}

// Has no minimum length: every field is optional and taken only if its token exists. Token 6 is
// the value, 7 the zoom and 8 onwards the channel. Without a zoom the property is set to 1.
QString WidgetLayout::createGraph(int x, int y, int width, int height, QString line)
{
    const QStringList tokens = lineTokens(line);
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget = startLegacyWidget(QStringLiteral("BSBGraph"), x, y, width, height, &kind);
    if (!widget)
        return QString();
    if (tokens.size() >= 7)
        widget->setValue(numberOf(tokens[6]));
    widget->setProperty("TNLT_zoomx", tokens.size() >= 8 ? numberOf(tokens[7]) : 1.0);
    if (tokens.size() >= 9)
        widget->setProperty("TNLT_objectName", trailingChannel(tokens, 8));
    return finishLegacyWidget(widget, kind);
}

// Like createGraph() it accepts a short line, but the type word is kept from token 5 and the zoom
// is one place earlier, at 6. A missing field leaves its property as the new widget has it.
QString WidgetLayout::createScope(int x, int y, int width, int height, QString line)
{
    const QStringList tokens = lineTokens(line);
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget = startLegacyWidget(QStringLiteral("BSBScope"), x, y, width, height, &kind);
    if (!widget)
        return QString();
    if (tokens.size() >= 6)
        widget->setProperty("TNLT_type", tokens[5]);
    if (tokens.size() >= 7)
        widget->setProperty("TNLT_zoomx", numberOf(tokens[6]));
    if (tokens.size() >= 8) {
        // The fraction is dropped before the sign is tested, so -0.5 counts as 0 and 3.7 as 3.
        // Every whole negative number becomes the single value -255.
        const double shown = std::trunc(numberOf(tokens[7]));
        widget->setProperty("TNLT_value", shown < 0 ? -255 : clampedInt(shown));
    }
    if (tokens.size() >= 9)
        widget->setProperty("TNLT_objectName", trailingChannel(tokens, 8));
    return finishLegacyWidget(widget, kind);
}

QString WidgetLayout::createDummy(int x, int y, int width, int height, QString line)
{
    Q_UNUSED(line);
    // Looks the kind up by its word instead of going through startLegacyWidget(), so there is a
    // fallback: with no such kind a bare placeholder is built. The kind is then null, and
    // finishLegacyWidget() registers the widget without announcing it.
    const WidgetFactory::WidgetKind *kind = WidgetFactory::kindForWord(QStringLiteral("dummy"));
    VornWidget *widget = kind ? kind->create(QString(), this)
                              : new VornPlaceholder(this, QStringLiteral("BSBDummy"));
    widget->setProperty("TNLT_x", x);
    widget->setProperty("TNLT_y", y);
    widget->setProperty("TNLT_width", width);
    widget->setProperty("TNLT_height", height);
    return finishLegacyWidget(widget, kind);
}

QString WidgetLayout::createTableDisplay(int x, int y, int width, int height, QString line)
{
    Q_UNUSED(line);
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget =
        startLegacyWidget(QStringLiteral("BSBTableDisplay"), x, y, width, height, &kind);
    if (!widget)
        return QString();
    // The line is not read, so the table number starts at 0.
    widget->setProperty("TNLT_tableNumber", 0);
    return finishLegacyWidget(widget, kind);
}

// ---------------------------------------------------------------------------------------
// The block

QString WidgetLayout::newMacWidget(QString line, bool offset)
{
    // Five tokens are the least a line can have here: a keyword and four numbers, or for ioView a
    // keyword, a word and three colour components. An empty result means that no widget was made,
    // which is also the normal outcome for ioView.
    const QStringList tokens = lineTokens(line);
    if (tokens.size() < 5)
        return QString();
    const QString &keyword = tokens[0];
    if (keyword == QLatin1String("ioView")) {
        m_themeBackground = false; // the document's own
        const bool on = tokens[1] == QLatin1String("background");
        setBackground(on,
                      colourOf(integerOf(tokens[2]), integerOf(tokens[3]), integerOf(tokens[4])));
        return QString();
    }
    // The sum is made in double so that a coordinate near the limit of int cannot overflow before
    // it is clamped. With the offset, {10, 20} lands at 30, 40; the size is not shifted.
    const int x = clampedCoordinate(double(integerOf(tokens[1])) + (offset ? 20 : 0));
    const int y = clampedCoordinate(double(integerOf(tokens[2])) + (offset ? 20 : 0));
    const int width = clampedCoordinate(integerOf(tokens[3]));
    const int height = clampedCoordinate(integerOf(tokens[4]));
    // value() gives an empty string when there is no sixth token, where tokens[5] would be out of
    // range.
    const QString word = tokens.value(5);
    if (keyword == QLatin1String("ioSlider"))
        return createSlider(x, y, width, height, line);
    if (keyword == QLatin1String("ioText")) {
        if (word == QLatin1String("label") || word == QLatin1String("display"))
            return createText(x, y, width, height, line);
        if (word == QLatin1String("edit"))
            return createLineEdit(x, y, width, height, line);
        if (word == QLatin1String("scroll"))
            return createScrollNumber(x, y, width, height, line);
        if (word == QLatin1String("editnum"))
            return createSpinBox(x, y, width, height, line);
        return QString(); // also a line with no kind word
    }
    if (keyword == QLatin1String("ioButton"))
        return createButton(x, y, width, height, line);
    if (keyword == QLatin1String("ioKnob"))
        return createKnob(x, y, width, height, line);
    if (keyword == QLatin1String("ioCheckbox"))
        return createCheckBox(x, y, width, height, line);
    if (keyword == QLatin1String("ioMenu"))
        return createMenu(x, y, width, height, line);
    if (keyword == QLatin1String("ioListing"))
        return createConsole(x, y, width, height, line);
    if (keyword == QLatin1String("ioMeter"))
        return createMeter(x, y, width, height, line);
    if (keyword == QLatin1String("ioGraph")) {
        // An ioGraph line that ends after its geometry counts as a table graph. The words tested
        // next belong to scopes, and any other word makes no widget.
        if (tokens.size() < 6 || word == QLatin1String("table"))
            return createGraph(x, y, width, height, line);
        if (word == QLatin1String("fft") || word == QLatin1String("scope")
            || word == QLatin1String("lissajou") || word == QLatin1String("poincare"))
            return createScope(x, y, width, height, line);
        return QString();
    }
    // A keyword that matched nothing above still gets a dummy of the stated geometry, so its place
    // in the panel is kept.
    qCDebug(lcPanel) << "WidgetPanel::newMacWidget Warning: unknown widget!";
    return createDummy(x, y, width, height, line);
}

// Replaces the present layout: the old widgets are cleared before the first line is read, so a
// block with faulty lines does not bring them back. Each bad line is logged and skipped, and the
// rest still load.
void WidgetLayout::loadMacWidgets(QString text)
{
    clearWidgetLayout();
    const QStringList lines = blockLines(text);
    beginWidgetBlock(); // the channel index is built once, after the last line
    for (const QString &line : lines) {
        // Tested without trimming: a line that starts with a blank is not handed to newMacWidget()
        // but logged as an error, unless it holds one of the block's tags.
        if (line.startsWith(QLatin1Char('i'))) {
            const QStringList tokens = lineTokens(line);
            // A complete ioView line returns an empty string although it was handled, so it is
            // told apart here to keep it out of the error log.
            const bool background = tokens.size() >= 5 && tokens[0] == QLatin1String("ioView");
            if (newMacWidget(line, false).isEmpty() && !background)
                qCDebug(lcPanel) << "WidgetPanel::loadMacWidgets error processing line: " << line;
        } else if (!line.contains(QLatin1String("<MacGUI>"))
                   && !line.contains(QLatin1String("</MacGUI>"))) {
            qCDebug(lcPanel) << "WidgetPanel::loadMacWidgets error processing line: " << line;
        }
    }
    endWidgetBlock();
    forgetLoadedText();
    // Edit mode is set again although it is already on, after the block has ended and its widgets
    // exist.
    if (m_editMode)
        setEditMode(true);
    widgetChanged(nullptr);
}

bool WidgetLayout::holdsLegacyWidgets(const QString &text)
{
    // The lines loadMacWidgets() hands newMacWidget(), of which it makes a widget unless it
    // is the view's line or shorter than any kind's.
    const QStringList lines = blockLines(text);
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1Char('i')))
            continue;
        const QStringList tokens = lineTokens(line);
        // Only the keyword and the number of tokens are looked at. "ioSlider {1, 2} {3, 4}" gives
        // true with its five tokens, although createSlider() asks for eight.
        if (tokens.size() >= 5 && tokens[0] != QLatin1String("ioView"))
            return true;
    }
    return false;
}

QString WidgetLayout::getMacWidgetsText()
{
    QString text = QStringLiteral("<MacGUI>\n");
    {
        // Held while colour and switch are read, and released at the end of this block before
        // widgetsMutex is taken, so the two locks are not nested here.
        QMutexLocker locker(&layoutMutex);
        const QColor colour = property("TNLT_bgcolor").value<QColor>();
        const bool background = property("TNLT_bg").toBool();
        text += QStringLiteral("ioView %1 {%2, %3, %4}\n")
                    .arg(background ? QStringLiteral("background") : QStringLiteral("nobackground"))
                    .arg(scaledComponent(colour.redF()))
                    .arg(scaledComponent(colour.greenF()))
                    .arg(scaledComponent(colour.blueF()));
    }
    {
        QMutexLocker locker(&widgetsMutex);
        // as_const keeps the loop from detaching a shared Qt container. Lines are written in the
        // order of m_widgets, one per widget.
        for (VornWidget *widget : std::as_const(m_widgets))
            text += widget->getWidgetLine() + QLatin1Char('\n');
    }
    text += QStringLiteral("</MacGUI>");
    return text;
}

QStringList WidgetLayout::getSelectedMacWidgetsText()
{
    // Widgets are selected through their edit frames; without frames nothing is selected.
    QMutexLocker locker(&widgetsMutex);
    // Each entry is one widget's bare line, with no line end and no block tags. The list is empty
    // when nothing is selected.
    QStringList lines;
    for (VornWidget *widget : selectedWidgets())
        lines.append(widget->getWidgetLine());
    return lines;
}
