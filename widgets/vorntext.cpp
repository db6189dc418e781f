/*
 * Holds a text or a number, shows it in an inner label and writes it out in several saved and
 * exported forms. The TNLT_ properties are the common ground: the dialog fills them,
 * applyInternalProperties turns them into text, font, colours and border, and the export methods
 * read them back. New values take a shorter path: setValue stores them under a lock and raises a
 * flag, and refreshWidget later puts them into the label. The inner control need not be a label or
 * exist at all, so label-specific steps go through innerLabel and check for null.
 */
#include "vorntext.h"

#include "widgets/controllook.h"
#include "widgets/controltexts.h"
#include "widgets/jsstring.h"
#include "widgets/selectcolorbutton.h"
#include "widgets/widgetslogging.h"

#include "panel/widgetlayout.h"

#include "base/clampedint.h"
#include "base/pasteguarded.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFont>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QXmlStreamWriter>

namespace {

// Gives an invalid QColor when the property is not set, which callers such as
// applyInternalProperties and legacyTextLine test with isValid.
QColor colourProperty(const VornWidget *object, const char *name)
{
    return object->property(name).value<QColor>();
}

// Scales each channel from 0..255 by 256, so white becomes "{65280, 65280, 65280} ". The trailing
// space is part of the result: legacyTextLine joins the next field straight onto it.
QString legacyColour(const QColor &colour)
{
    return QStringLiteral("{%1, %2, %3} ")
        .arg(colour.red() * 256)
        .arg(colour.green() * 256)
        .arg(colour.blue() * 256);
}

} // namespace

// The delegated constructor sets the default properties first; this one then adds a label as the
// inner control. The label is a child of this widget, which therefore deletes it.
VornText::VornText(QWidget *parent)
    : VornText(parent, OwnControl())
{
    auto *label = new QLabel(this);
    m_widget = label;
    label->setWordWrap(true);
    label->setMargin(5);
    // With this policy Qt leaves the context menu to the parent, so a right click on the label
    // reaches this widget.
    label->setContextMenuPolicy(Qt::NoContextMenu);
    label->setMouseTracking(true);
}

// Sets the defaults without creating an inner control, for a class that supplies its own in
// m_widget.
VornText::VornText(QWidget *parent, OwnControl)
    : VornWidget(parent)
{
    setMouseTracking(true);
    setProperty("TNLT_label", QString());
    setProperty("TNLT_alignment", QStringLiteral("left"));
    setProperty("TNLT_valignment", QStringLiteral("top"));
    setProperty("TNLT_font", QStringLiteral("Arial"));
    setProperty("TNLT_fontsize", 12.0);
    // An invalid colour stands for no background chosen. If filling is switched on while it is
    // still invalid, applyInternalProperties takes the style sheet route.
    setProperty("TNLT_bgcolor", QColor());
    setProperty("TNLT_bgcolormode", false);
    setProperty("TNLT_color", QColor(Qt::black));
    setProperty("TNLT_bordermode", QStringLiteral("noborder"));
    setProperty("TNLT_borderradius", 1);
    setProperty("TNLT_borderwidth", 1);
    setProperty("TNLT_precision", 3);
}

VornText::~VornText() = default;

// Null both when there is no inner control and when it is something other than a QLabel, since
// qobject_cast accepts a null pointer.
QLabel *VornText::innerLabel() const
{
    return qobject_cast<QLabel *>(m_widget);
}

// The type is compared as a word: "label" and "display" choose the dialog title and the exported
// form. Nothing is redrawn here.
void VornText::setType(QString type)
{
    textType = type;
}

void VornText::setTransparentForMouse(bool transparent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    if (m_widget)
        m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
}

// Only stored, like the scaling below: fontSizeText uses both the next time
// applyInternalProperties builds the look.
void VornText::setFontOffset(double offset)
{
    fontOffset = offset;
}

void VornText::setFontScaling(double scaling)
{
    fontScaling = scaling;
}

// ---------------------------------------------------------------------------------------
// Values

// The number and the flag that its text follows it change together under the string lock,
// so a reader never pairs a new number with an old text. Nothing is allocated here.
void VornText::storeNumber(double value)
{
    std::unique_lock<std::mutex> locker(m_stringMutex);
    m_value = value;
    m_textFollowsNumber = true;
    locker.unlock();
}

void VornText::storeText(const QString &text, double number)
{
    // Copied before the lock is taken, so that the lock covers just a swap and two assignments and
    // a waiting storeNumber is held up only briefly.
    QString replaced = text;
    std::unique_lock<std::mutex> locker(m_stringMutex);
    m_stringValue.swap(replaced);
    m_value = number;
    m_textFollowsNumber = false;
    locker.unlock(); // the old text is released here, outside the lock
}

void VornText::setValue(double value)
{
    // The value is stored before the flag is raised. The other way round, refreshWidget could
    // lower the flag, read the old value and leave the new one unshown.
    storeNumber(value);
    m_valueChanged = true;
}

void VornText::setValue(QString value)
{
    // The text is kept as given and its number beside it: "3.5" stores 3.5, "abc" stores 0. The
    // label itself changes only at the next refreshWidget.
    storeText(value, value.toDouble()); // C locale; 0 when not a number
    m_valueChanged = true;
}

QString VornText::numberText(double value) const
{
    // Fixed notation without exponent: at precision 3, 0.5 gives "0.500". The bounds keep a stray
    // precision from a property usable, so -1 counts as 0 and 120 as 99.
    return QString::number(value, 'f', qBound(0, precision.load(), 99));
}

QString VornText::getStringValue()
{
    return textValue();
}

// Returns the stored text, or formats the number if that was set last. The lock is held while the
// text is copied or the number and flag are read as a pair.
QString VornText::textValue()
{
    std::unique_lock<std::mutex> locker(m_stringMutex);
    if (!m_textFollowsNumber)
        return m_stringValue;
    const double value = m_value;
    // Formatting allocates, so it happens after the lock is released, on the local copy.
    locker.unlock();
    return numberText(value);
}

void VornText::refreshWidget()
{
    // Lowered before the text is read: a value arriving meanwhile raises it again and is
    // shown at the next tick.
    m_valueChanged = false;
    m_value2Changed = false;
    showText(textValue());
}

void VornText::setText(QString text)
{
    // Passes the current number back in, so only the text changes; unlike setValue with a string,
    // the text is not parsed.
    storeText(text, m_value.load());
    m_valueChanged = true;
    showText(text);
}

void VornText::showText(const QString &text)
{
    // The shown text also becomes the property, so the dialog and the exports pick up the last
    // value shown and not just the text first configured. This happens even when the inner control
    // is not a label.
    setProperty("TNLT_label", text);
    if (QLabel *label = innerLabel()) {
        const QSignalBlocker blocker(label);
        // Without this QLabel guesses the format, and a value such as "<b>1</b>" would be shown as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
}

// ---------------------------------------------------------------------------------------
// Look

void VornText::setAlignment(QString alignment)
{
    // Sets the label's flags only and leaves TNLT_alignment untouched, so the next
    // applyInternalProperties replaces this choice with the one from the properties. An unknown
    // word counts as left.
    QLabel *label = innerLabel();
    if (!label)
        return;
    if (alignment == QLatin1String("center"))
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    else if (alignment == QLatin1String("right"))
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    else
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void VornText::setCentredAlignment(const QString &alignment)
{
    // Stays empty for a word that is none of the three, and is then passed on with no alignment
    // flag set.
    Qt::Alignment flags;
    if (alignment == QLatin1String("left"))
        flags = Qt::AlignLeft | Qt::AlignVCenter;
    else if (alignment == QLatin1String("center"))
        flags = Qt::AlignHCenter | Qt::AlignVCenter;
    else if (alignment == QLatin1String("right"))
        flags = Qt::AlignRight | Qt::AlignVCenter;
    // Each inner control has its own alignment setter; none is virtual in QWidget.
    if (auto *field = qobject_cast<QLineEdit *>(m_widget))
        field->setAlignment(flags);
    else if (auto *box = qobject_cast<QAbstractSpinBox *>(m_widget))
        box->setAlignment(flags);
    else if (QLabel *label = innerLabel())
        label->setAlignment(flags);
}

void VornText::setTextColor(QColor color)
{
    // The property is set even without an inner control. With one, its palette gets the colour
    // too, and legacyTextLine later reads the text colour from there.
    setProperty("TNLT_color", color);
    if (!m_widget)
        return;
    QPalette palette = m_widget->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(color, Qt::SolidPattern));
    m_widget->setPalette(palette);
}

void VornText::setBgColor(QColor color)
{
    setProperty("TNLT_bgcolor", color);
    if (!m_widget)
        return;
    // The palette colour fills the control only while autoFillBackground is on, which setBg
    // switches separately.
    QPalette palette = m_widget->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(color, Qt::SolidPattern));
    m_widget->setPalette(palette);
}

void VornText::setBg(bool on)
{
    if (m_widget)
        m_widget->setAutoFillBackground(on);
}

void VornText::setBorder(bool on)
{
    // The frame set here is also what getWidgetLine looks at to decide whether the saved line says
    // "border".
    if (QLabel *label = innerLabel())
        label->setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
}

void VornText::setFont(QString family)
{
    // Hides QWidget::setFont for this class and only records the family; the label takes it at the
    // next applyInternalProperties. setFontSize works the same way.
    setProperty("TNLT_font", family);
}

void VornText::setFontSize(int size)
{
    qCDebug(lcWidgets) << "VornText::setFontSize(int fontSize) " << size;
    setProperty("TNLT_fontsize", size);
}

QString VornText::fontSizeText() const
{
    // Scaling comes before the offset: size 12 with scaling 1.5 and offset 2 gives "20". The 'g'
    // format drops trailing zeros but keeps fractions, so 12 at scaling 1.1 gives "13.2".
    const double size = property("TNLT_fontsize").toDouble() * fontScaling + fontOffset;
    return QString::number(size, 'g', 6);
}

// Brings the inner control in line with the properties: text and number first, then alignment and
// colour, then border, font and background. The look is reached in one of two ways, by font,
// palette and frame alone or by a style sheet, and each has to undo what the other left behind.
void VornText::applyInternalProperties()
{
    QLabel *label = innerLabel();
    const QString text = property("TNLT_label").toString();
    if (label)
        label->setText(text);
    precision = clampedInt(property("TNLT_precision"));
    // Stores the property as a text, so it is shown as written until a number arrives; precision,
    // set just above, applies from then on.
    storeText(text, text.toDouble());
    m_valueChanged = true;

    const QString alignment = property("TNLT_alignment").toString();
    const QString vAlignment = property("TNLT_valignment").toString();
    Qt::Alignment flags;
    if (alignment == QLatin1String("left"))
        flags = Qt::AlignLeft;
    else if (alignment == QLatin1String("center"))
        flags = Qt::AlignHCenter;
    else
        flags = Qt::AlignRight;
    if (vAlignment == QLatin1String("top"))
        flags |= Qt::AlignTop;
    else if (vAlignment == QLatin1String("center"))
        flags |= Qt::AlignVCenter;
    else
        flags |= Qt::AlignBottom;
    if (label)
        label->setAlignment(flags);

    setTextColor(colourProperty(this, "TNLT_color"));

    int borderWidth = clampedInt(property("TNLT_borderwidth"));
    const QString borderMode = property("TNLT_bordermode").toString();
    QString borderStyle;
    // Mode and width can contradict each other, and the one that means no border wins: "noborder"
    // with width 3 sets the width property to 0, and "border" with width 0 sets the mode to
    // "noborder". In the remaining cases the width alone decides.
    if (borderMode == QLatin1String("noborder") && borderWidth > 0) {
        setProperty("TNLT_borderwidth", 0);
        borderWidth = 0;
        borderStyle = QStringLiteral("none");
    } else if (borderMode == QLatin1String("border") && borderWidth == 0) {
        setProperty("TNLT_bordermode", QStringLiteral("noborder"));
        borderStyle = QStringLiteral("none");
    } else {
        borderStyle = borderWidth > 0 ? QStringLiteral("solid") : QStringLiteral("none");
    }
    // Kept as a member because a rounded or sheet-drawn border does not show in the label's frame
    // shape, and getWidgetLine still has to report it.
    m_borderSolid = borderWidth > 0 && borderStyle == QLatin1String("solid");

    const bool filled = property("TNLT_bgcolormode").toBool();
    const QColor backgroundColour = colourProperty(this, "TNLT_bgcolor");
    const QString background =
        filled ? QStringLiteral("; background-color:") + backgroundColour.name() : QString();
    const QString colour = colourProperty(this, "TNLT_color").name();
    const QString family = property("TNLT_font").toString();
    const QString size = fontSizeText();
    const int radius = clampedInt(property("TNLT_borderradius"));
    // Built in either case: it is set on the control itself, or handed to controllook::sheetLabel
    // for rounded corners.
    const QString sheet =
        QStringLiteral("QLabel{ font-family:\"") + family + QStringLiteral("\"; font-size: ") + size
        + QStringLiteral("px") + background + QStringLiteral("; color:") + colour
        + QStringLiteral("; border-color:") + colour + QStringLiteral("; border-radius:")
        + QString::number(radius) + QStringLiteral("px; border-width: ")
        + QString::number(borderWidth) + QStringLiteral("px; border-style: ") + borderStyle
        + QStringLiteral("; }");
    // Records the label's margin once, a negative value meaning not yet done. The margin is
    // changed below, so reading it on each call would add up: 5 with a rounded border of 2 becomes
    // 7, and would be 9 the next time.
    if (label && m_ownMargin < 0)
        m_ownMargin = label->margin();
    // A sheet with square corners draws what the label's own font, palette, filling and box
    // frame draw. Rounded corners around a background or border are drawn by the style of a
    // label the panel keeps with that sheet: the label itself needs none either way.
    QFont font;
    // Needs a real label, a width that is not negative and, when filled, a valid colour. pixelFont
    // comes last in the chain and fills font, which is used only if the whole condition holds.
    const bool sheetFree = label && controllook::sheetFreeLooks() && borderWidth >= 0
                           && (!filled || backgroundColour.isValid())
                           && controllook::pixelFont(label, family, size, &font);
    // A radius matters only if there is an edge to see: the defaults have radius 1 but neither
    // border nor filling, and so count as square.
    const bool square = radius == 0 || (borderWidth == 0 && !filled);
    WidgetLayout *owner = panel();
    // Rounded corners need the panel, which keeps the label that draws them; without a panel they
    // fall back to the style sheet.
    if (sheetFree && (square || owner)) {
        QPalette palette = controllook::sheetPalette(colourProperty(this, "TNLT_color"));
        if (filled && square) {
            // Going through rgb() drops the alpha channel, as name() does in the sheet text, so
            // both ways fill with the same opaque colour.
            palette.setBrush(QPalette::All, QPalette::Window,
                             QBrush(QColor(backgroundColour.rgb()), Qt::SolidPattern));
        }
        setSheetFreeLook(font, palette);
        // With rounded corners the label draws neither filling nor frame. Both are painted behind
        // it by paintEvent, and a filled label would cover them with a square.
        label->setAutoFillBackground(filled && square);
        label->setFrameShape(m_borderSolid && square ? QFrame::Box : QFrame::NoFrame);
        label->setLineWidth(m_borderSolid && square ? borderWidth : 1);
        // Within a sheet's border as within a box frame of its width.
        label->setMargin(m_ownMargin + (square ? 0 : borderWidth));
        m_sheetLabel = square ? nullptr : controllook::sheetLabel(owner, sheet);
        // The background belongs to this widget and not to the label, so a change of m_sheetLabel
        // needs a repaint here.
        update();
    } else {
        // Undoes the frame, filling and margin of the other look, which would otherwise add to the
        // border of the sheet. It has to run before leaveSheetFreeLook, which clears m_sheetFree.
        // A label that never had that look keeps what setBg and setBorder gave it.
        if (m_sheetFree && label) {
            label->setAutoFillBackground(false);
            label->setFrameShape(QFrame::NoFrame);
            label->setLineWidth(1);
            label->setMargin(m_ownMargin);
            m_sheetLabel = nullptr;
            update();
        }
        leaveSheetFreeLook();
        setStyleSheetIfChanged(m_widget, sheet);
    }
    // Shown last, once styled: a control shown first is polished twice, once in the default
    // style and again for its sheet.
    VornWidget::applyInternalProperties();
}

// Expects m_widget to be set; applyInternalProperties calls it only with a label at hand. The
// sheet is removed first, so that font and palette are set on a control it no longer styles.
void VornText::setSheetFreeLook(const QFont &font, const QPalette &palette)
{
    setStyleSheetIfChanged(m_widget, QString());
    m_widget->setFont(font);
    m_widget->setPalette(palette);
    m_sheetFree = true;
}

void VornText::leaveSheetFreeLook()
{
    if (!m_sheetFree)
        return;
    // A default-constructed font and palette carry no settings of their own, so the control goes
    // back to inheriting both. That also loses the text colour, which is why setTextColor follows.
    m_widget->setFont(QFont());
    m_widget->setPalette(QPalette());
    setTextColor(colourProperty(this, "TNLT_color"));
    m_sheetFree = false;
}

void VornText::paintEvent(QPaintEvent *event)
{
    if (m_sheetLabel && m_widget) {
        // Runs before the label, a child, paints itself, so the rounded background lies beneath
        // the text. The inner scope ends this painter before the base class handles the event, as
        // a widget can have only one active painter at a time.
        QPainter painter(this);
        controllook::drawSheetBackground(&painter, m_sheetLabel, m_widget, m_widget->geometry());
    }
    VornWidget::paintEvent(event);
}

// ---------------------------------------------------------------------------------------
// Properties dialog

void VornText::hideRow(const char *key, QWidget *field)
{
    if (field)
        field->hide();
    // An unknown key yields a null pointer and hides nothing. Keys are those given to the caption
    // helper in createPropertiesDialog; a row captioned without a key cannot be found here.
    if (QLabel *caption = propertyLabels.value(QLatin1String(key)))
        caption->hide();
}

// Adds the rows for text, colours, font, alignment and border to the dialog and fills them from
// the properties; applyProperties reads the same fields back. The base call must come first
// because dialog, channelLabel and nameLineEdit are used straight after it.
void VornText::createPropertiesDialog()
{
    VornWidget::createPropertiesDialog();
    if (textType == QLatin1String("label")) {
        dialog->setWindowTitle(QStringLiteral("Label"));
        channelLabel->hide();
        nameLineEdit->hide();
    } else if (textType == QLatin1String("display")) {
        dialog->setWindowTitle(QStringLiteral("Display"));
    }
    // Drops the captions of an earlier dialog, so that hideRow cannot reach a label that belonged
    // to it.
    propertyLabels.clear();
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;
    // Places a caption in the grid and, if a key is given, remembers it for hideRow.
    const auto caption = [this, labelAlign](const QString &text, const char *key, int row,
                                            int column) {
        auto *label = new QLabel(text, dialog);
        layout->addWidget(label, row, column, labelAlign);
        if (key)
            propertyLabels.insert(QLatin1String(key), label);
    };
    // Values outside the range are pulled to its ends by QSpinBox: a stored font size of 1200
    // appears as 999, and applying the dialog then writes 999 back.
    const auto spinBox = [this](const char *name, int maximum) {
        auto *box = new QSpinBox(dialog);
        box->setObjectName(QLatin1String(name));
        box->setRange(0, maximum);
        return box;
    };

    caption(tr("Text:"), "text", 5, 0);
    textEdit = new PasteGuarded<QTextEdit>(dialog);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    // Pasted text loses its formatting, matching the label, which shows plain text.
    textEdit->setAcceptRichText(false);
    textEdit->setMinimumWidth(320);
    textEdit->setMaximumWidth(740);
    textEdit->setPlainText(property("TNLT_label").toString());
    layout->addWidget(textEdit, 5, 1, 1, 4, fieldAlign);

    caption(tr("Text Color"), "textColor", 6, 0);
    textColorButton = new SelectColorButton(dialog);
    textColorButton->setObjectName(QStringLiteral("textColorButton"));
    textColorButton->setColor(colourProperty(this, "TNLT_color"));
    layout->addWidget(textColorButton, 6, 1, fieldAlign);
    bgCheckBox = new QCheckBox(tr("Background"), dialog);
    bgCheckBox->setObjectName(QStringLiteral("bgCheckBox"));
    layout->addWidget(bgCheckBox, 6, 2, labelAlign);
    bgColorButton = new SelectColorButton(dialog);
    bgColorButton->setObjectName(QStringLiteral("bgColorButton"));
    bgColorButton->setColor(colourProperty(this, "TNLT_bgcolor"));
    layout->addWidget(bgColorButton, 6, 3, fieldAlign);

    caption(QStringLiteral("Precision"), nullptr, 7, 0);
    // The upper bound equals the one numberText applies.
    precisionSpinBox = spinBox("precisionSpinBox", 99);
    precisionSpinBox->setValue(clampedInt(property("TNLT_precision")));
    layout->addWidget(precisionSpinBox, 7, 1, fieldAlign);

    caption(tr("Font"), "font", 8, 0);
    fontComboBox = new QFontComboBox(dialog);
    fontComboBox->setObjectName(QStringLiteral("fontComboBox"));
    fontComboBox->setMaximumWidth(200);
    layout->addWidget(fontComboBox, 8, 1, 1, 2, fieldAlign);

    caption(tr("Font Size"), "fontSize", 9, 0);
    fontSizeSpinBox = spinBox("fontSizeSpinBox", 999);
    layout->addWidget(fontSizeSpinBox, 9, 1, fieldAlign);
    caption(tr("Border Radius"), "borderRadius", 9, 2);
    borderRadiusSpinBox = spinBox("borderRadiusSpinBox", 99);
    layout->addWidget(borderRadiusSpinBox, 9, 3, fieldAlign);
    caption(tr("Border Width"), "borderWidth", 10, 2);
    borderWidthSpinBox = spinBox("borderWidthSpinBox", 99);
    borderWidthSpinBox->setToolTip(tr("Set the width to 0 disable the border"));
    layout->addWidget(borderWidthSpinBox, 10, 3, fieldAlign);

    caption(tr("Horiz. Align"), "horizAlign", 10, 0);
    alignmentComboBox = new QComboBox(dialog);
    alignmentComboBox->setObjectName(QStringLiteral("alignmentComboBox"));
    // The order of the entries is a contract with applyProperties, which maps index 0, 1 and 2 to
    // fixed words. The translated captions are never stored; the second argument of tr only tells
    // translators the context.
    alignmentComboBox->addItem(tr("Left", "Alignment"));
    alignmentComboBox->addItem(tr("Center", "Alignment"));
    alignmentComboBox->addItem(tr("Right", "Alignment"));
    layout->addWidget(alignmentComboBox, 10, 1, fieldAlign);
    caption(tr("Vert. Align"), "vertAlign", 11, 0);
    vAlignmentComboBox = new QComboBox(dialog);
    vAlignmentComboBox->setObjectName(QStringLiteral("vAlignmentComboBox"));
    vAlignmentComboBox->addItem(tr("Top", "Alignment"));
    vAlignmentComboBox->addItem(tr("Center", "Alignment"));
    vAlignmentComboBox->addItem(tr("Bottom", "Alignment"));
    layout->addWidget(vAlignmentComboBox, 11, 1, fieldAlign);

    bgCheckBox->setChecked(property("TNLT_bgcolormode").toBool());
    fontComboBox->setCurrentFont(QFont(property("TNLT_font").toString()));
    fontSizeSpinBox->setValue(clampedInt(property("TNLT_fontsize")));
    borderRadiusSpinBox->setValue(clampedInt(property("TNLT_borderradius")));
    borderWidthSpinBox->setValue(clampedInt(property("TNLT_borderwidth")));
    const QString alignment = property("TNLT_alignment").toString();
    if (alignment == QLatin1String("left")) {
        alignmentComboBox->setCurrentIndex(0);
    } else if (alignment == QLatin1String("center")) {
        alignmentComboBox->setCurrentIndex(1);
    } else if (alignment == QLatin1String("right")) {
        alignmentComboBox->setCurrentIndex(2);
    } else {
        qCDebug(lcWidgets) << "VornText. Unknown alignment, setting to left";
        alignmentComboBox->setCurrentIndex(0);
    }
    const QString vAlignment = property("TNLT_valignment").toString();
    // Any word other than "center" and "bottom" selects Top.
    vAlignmentComboBox->setCurrentIndex(vAlignment == QLatin1String("center")   ? 1
                                        : vAlignment == QLatin1String("bottom") ? 2
                                                                                : 0);
}

namespace {

// Turns a combo box index into the untranslated word kept in the property. An index of -1, meaning
// nothing is selected, gives an empty string.
QString indexWord(int index, const char *first, const char *second, const char *third)
{
    switch (index) {
    case 0:
        return QLatin1String(first);
    case 1:
        return QLatin1String(second);
    case 2:
        return QLatin1String(third);
    default:
        return QString();
    }
}

} // namespace

// Copies the dialog's fields into the properties, so createPropertiesDialog must have run before.
// The base class is called last, once the text properties are complete.
void VornText::applyProperties()
{
    setProperty("TNLT_label", textEdit->toPlainText());
    setProperty("TNLT_alignment",
                indexWord(alignmentComboBox->currentIndex(), "left", "center", "right"));
    setProperty("TNLT_valignment",
                indexWord(vAlignmentComboBox->currentIndex(), "top", "center", "bottom"));
    setProperty("TNLT_font", fontComboBox->currentFont().family());
    setProperty("TNLT_fontsize", fontSizeSpinBox->value());
    setProperty("TNLT_bgcolor", bgColorButton->getColor());
    setProperty("TNLT_bgcolormode", bgCheckBox->isChecked());
    setProperty("TNLT_color", textColorButton->getColor());
    setProperty("TNLT_bordermode", borderWidthSpinBox->value() > 0);
    setProperty("TNLT_borderradius", borderRadiusSpinBox->value());
    setProperty("TNLT_borderwidth", borderWidthSpinBox->value());
    // Set directly as well as through the property, so that numberText uses the new precision at
    // once without waiting for applyInternalProperties.
    precision = precisionSpinBox->value();
    setProperty("TNLT_precision", precisionSpinBox->value());
    VornWidget::applyProperties();
}

// ---------------------------------------------------------------------------------------
// Saved and exported forms

QString VornText::getWidgetType()
{
    // Any type other than "label" is saved as a display.
    return textType == QLatin1String("label") ? QStringLiteral("BSBLabel")
                                              : QStringLiteral("BSBDisplay");
}

void VornText::writeColour(QXmlStreamWriter &writer, const QString &name, const QColor &colour,
                           const QString &mode)
{
    writer.writeStartElement(name);
    // The attribute has to be written right after the start element: QXmlStreamWriter accepts none
    // once a child element has begun. Alpha is not written.
    if (!mode.isEmpty())
        writer.writeAttribute(QStringLiteral("mode"), mode);
    writer.writeTextElement(QStringLiteral("r"), QString::number(colour.red()));
    writer.writeTextElement(QStringLiteral("g"), QString::number(colour.green()));
    writer.writeTextElement(QStringLiteral("b"), QString::number(colour.blue()));
    writer.writeEndElement();
}

QString VornText::getWidgetXmlText()
{
    // The writer appends to the string, so the result of an earlier call has to go first.
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    const auto text = [this, &writer](const char *element, const char *name) {
        writer.writeTextElement(QLatin1String(element), property(name).toString());
    };
    // Saves whole numbers only; a property holding a fraction or something unusual passes through
    // clampedInt first.
    const auto number = [this, &writer](const char *element, const char *name) {
        writer.writeTextElement(QLatin1String(element),
                                QString::number(clampedInt(property(name))));
    };
    text("label", "TNLT_label");
    text("alignment", "TNLT_alignment");
    text("valignment", "TNLT_valignment");
    text("font", "TNLT_font");
    number("fontsize", "TNLT_fontsize");
    number("precision", "TNLT_precision");
    writeColour(writer, QStringLiteral("color"), colourProperty(this, "TNLT_color"));
    writeColour(writer, QStringLiteral("bgcolor"), colourProperty(this, "TNLT_bgcolor"),
                property("TNLT_bgcolormode").toBool() ? QStringLiteral("background")
                                                      : QStringLiteral("nobackground"));
    text("bordermode", "TNLT_bordermode");
    number("borderradius", "TNLT_borderradius");
    number("borderwidth", "TNLT_borderwidth");
    // Closes the element that createXmlWriter opened; those started in this method are already
    // closed.
    writer.writeEndElement();
    return m_xmlText;
}

QString VornText::rgbText(const QColor &colour)
{
    // For example "255,128,0". An invalid colour reads as "0,0,0".
    return QStringLiteral("%1,%2,%3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString VornText::fixedRangePort(const QString &channel)
{
    // Channel "vol" gives the line "ControlPort=vol|vol" followed by "Range=-9999|9999", with no
    // newline after the second.
    return QStringLiteral("ControlPort=") + channel + QLatin1Char('|') + channel
           + QStringLiteral("\nRange=-9999|9999");
}

QRect VornText::propertyPlace() const
{
    // Taken from the properties and not from geometry(), which getCabbageLine and getQml use, so
    // the place does not depend on the widget's current size on screen.
    return QRect(clampedCoordinate(property("TNLT_x")), clampedCoordinate(property("TNLT_y")),
                 clampedCoordinate(property("TNLT_width")),
                 clampedCoordinate(property("TNLT_height")));
}

// Builds the one-line form from fields in a fixed order, separated by spaces. The text comes last
// because it is not quoted and may contain spaces itself. Value, resolution, alignment and border
// come from the caller; colours, font and background are looked up here.
QString VornText::legacyTextLine(const QRect &place, const QString &value,
                                 const QString &resolution, const QString &alignment, bool border,
                                 QString text)
{
    const QPalette palette = m_widget ? m_widget->palette() : QPalette();
    QColor background = colourProperty(this, "TNLT_bgcolor");
    // With no background colour chosen, the one the control's palette has is written instead.
    if (!background.isValid())
        background = palette.color(QPalette::Window);
    // Either source counts, as setBg changes the control without touching the property.
    const bool filled =
        property("TNLT_bgcolormode").toBool() || (m_widget && m_widget->autoFillBackground());
    // A line break would end the record early, so each is replaced by the sign U+00AC: a text of
    // two lines stays on one, and a "\r\n" pair gives two signs.
    text.replace(QLatin1Char('\n'), QChar(0x00AC));
    text.replace(QLatin1Char('\r'), QChar(0x00AC));
    return controltexts::legacyHead("ioText", place) + textType + QLatin1Char(' ') + value
           + QLatin1Char(' ') + resolution + QStringLiteral(" \"") + getChannelName()
           + QStringLiteral("\" ") + alignment + QStringLiteral(" \"")
           + property("TNLT_font").toString()
           + QStringLiteral("\" ")
           // Readers of this line add 2 to the size they find.
           + QString::number(qint64(clampedInt(property("TNLT_fontsize"))) - 2) + QLatin1Char(' ')
           + legacyColour(palette.color(QPalette::WindowText)) + legacyColour(background)
           + (filled ? QStringLiteral("background ") : QStringLiteral("nobackground "))
           + (border ? QStringLiteral("border ") : QStringLiteral("noborder ")) + text;
}

QString VornText::getWidgetLine()
{
    QString alignment;
    // Reads the alignment from the label itself, which includes a change made by setAlignment
    // alone. Without an inner label the field stays empty.
    if (QLabel *label = innerLabel()) {
        const Qt::Alignment flags = label->alignment();
        if (flags & Qt::AlignLeft)
            alignment = QStringLiteral("left");
        else if (flags & Qt::AlignHCenter)
            alignment = QStringLiteral("center");
        else if (flags & Qt::AlignRight)
            alignment = QStringLiteral("right");
    }
    // A solid border counts even when the label has no frame of its own; a frame set by setBorder
    // counts even when the properties ask for none.
    const bool framed =
        m_borderSolid || (innerLabel() && innerLabel()->frameShape() != QFrame::NoFrame);
    return legacyTextLine(propertyPlace(), QString::number(m_value.load(), 'f', 6),
                          QStringLiteral("0.00100"), alignment, framed,
                          property("TNLT_label").toString());
}

QString VornText::getCabbageLine()
{
    const QRect place = geometry();
    const bool label = textType == QLatin1String("label");
    // A label is written without a channel and ends with its text; any other type becomes a
    // numberbox with its channel and ends with a range holding the current number.
    QString line = label ? QStringLiteral("label ")
                         : QStringLiteral("numberbox channel(\"") + getChannelName()
                               + QStringLiteral("\"),  ");
    line += QStringLiteral("bounds(%1, %2,%3, %4), ")
                .arg(place.x())
                .arg(place.y())
                .arg(place.width())
                .arg(place.height());
    // The target format spells the word "centre"; left and right pass unchanged.
    line += QStringLiteral("align(\"")
            + property("TNLT_alignment")
                  .toString()
                  .replace(QLatin1String("center"), QLatin1String("centre"))
            + QStringLiteral("\"), ");
    line += QStringLiteral("fontcolour(") + rgbText(colourProperty(this, "TNLT_color"))
            + QStringLiteral("), ");
    line += QStringLiteral("colour(") + rgbText(colourProperty(this, "TNLT_bgcolor"))
            + QStringLiteral("), ");
    if (label)
        line +=
            QStringLiteral("text(\"") + property("TNLT_label").toString() + QStringLiteral("\") ");
    else
        line += QStringLiteral("range(-1000000000000,1000000000000,%1), active(0)")
                    .arg(QString::number(m_value.load(), 'g', 6));
    return line;
}

QString VornText::getQml()
{
    const bool label = textType == QLatin1String("label");
    // Types other than label and display give an empty string, so a caller has to expect no
    // output.
    if (!label && textType != QLatin1String("display"))
        return QString();
    // Puts a text between double quotes and tells jsStringBody which quote encloses it, since text
    // and font name both end up inside a QML string.
    const auto literal = [](const QString &text) {
        return QLatin1Char('"') + jsStringBody(text, QLatin1Char('"')) + QLatin1Char('"');
    };
    const QRect place = geometry();
    QString qml = QStringLiteral("\n\tRectangle {\n");
    // Place and size are written as expressions, not as finished numbers, so the item follows
    // scaleItem.scale at run time. The document that receives this text must therefore define
    // scaleItem.
    qml += QStringLiteral("\t\tx: %1 * scaleItem.scale\n").arg(place.x());
    qml += QStringLiteral("\t\ty: %1  * scaleItem.scale\n").arg(place.y());
    qml += QStringLiteral("\t\twidth: %1 * scaleItem.scale\n").arg(place.width());
    qml += QStringLiteral("\t\theight: %1 * scaleItem.scale\n").arg(place.height());
    // Without a background the colour has to be named as transparent, because a QML Rectangle is
    // white by default.
    qml +=
        QStringLiteral("\t\tcolor: \"%1\"\n")
            .arg(property("TNLT_bgcolormode").toBool() ? colourProperty(this, "TNLT_bgcolor").name()
                                                       : QStringLiteral("transparent"));
    if (property("TNLT_bordermode").toString() == QLatin1String("border")) {
        qml +=
            QStringLiteral("\t\tborder.width: %1\n").arg(clampedInt(property("TNLT_borderwidth")));
        qml += QStringLiteral("\t\tradius: %1\n").arg(clampedInt(property("TNLT_borderradius")));
        qml += QStringLiteral("\t\tborder.color: \"%1\"\n")
                   .arg(colourProperty(this, "TNLT_color").name());
    } else {
        // No newline is needed at the end: the next piece starts with one.
        qml += QStringLiteral("\n\tborder.width: 0");
    }
    qml += QStringLiteral("\n\t\tLabel {\n");
    // An id names the item in the document: only a valid QML identifier can be one.
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z_][A-Za-z0-9_]*")));
    const QString channel = getChannelName();
    // A display on channel "vol1" gets that name as its id, while "Vol" or "my chan" fails the
    // pattern and gets none. A label never has an id.
    if (!label && identifier.match(channel).hasMatch())
        qml += QStringLiteral("\t\t\tid: ") + channel + QLatin1Char('\n');
    qml += QStringLiteral("\t\t\tanchors.centerIn: parent\n");
    // Uses the plain property, without the scaling and offset that fontSizeText applies for the
    // screen; the size is scaled by scaleItem instead.
    qml += QStringLiteral("\t\t\tfont.pixelSize: %1 * scaleItem.scale\n")
               .arg(controltexts::shortest(property("TNLT_fontsize").toDouble()));
    qml += QStringLiteral("\t\t\ttext: ") + literal(property("TNLT_label").toString())
           + QLatin1Char('\n');
    qml += QStringLiteral("\t\t\tcolor: \"%1\"\n").arg(colourProperty(this, "TNLT_color").name());
    qml += QStringLiteral("\t\tfont.family: ") + literal(property("TNLT_font").toString())
           + QLatin1Char('\n');
    // Closes the Label first, then the Rectangle around it.
    qml += QStringLiteral("\t\t}\n");
    qml += QStringLiteral("\t}\n");
    return qml;
}
