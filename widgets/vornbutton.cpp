/*
 * Runs a push button that plays score events, sends channel values, gives transport commands or
 * picks files. A press, a release or a MIDI message sets currentValue, and performAction() then
 * picks the signal from the type, the event line and the channel name. setValue() may run on
 * another thread, so it leaves the check state to refreshWidget(). The settings are kept as TNLT_
 * properties: applyProperties() fills them from the dialog, and applyInternalProperties() carries
 * them into the fields and the inner button. The text getters write the button out in several
 * formats.
 */
#include "vornbutton.h"

#include "widgets/controllook.h"
#include "widgets/controltexts.h"
#include "widgets/jsstring.h"
#include "widgets/widgetslogging.h"

#include "base/clampedint.h"
#include "base/pasteguarded.h"
#include "base/userprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>
#include <QVariant>
#include <QXmlStreamWriter>

namespace {

const QChar kLineBreakMark(0x00AC); // "¬" stands for a line break in the legacy line
constexpr int kMaxFontSize = 999;   // the largest size the properties dialog offers

// The pieces of a score line after the leading "i" (alone or glued to the instrument).
QStringList eventPieces(const QString &eventLine)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList pieces = eventLine.split(blanks, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return pieces;
    // Both "i 1 0 -1" and "i1 0 -1" end up as "1", "0", "-1", so index 0 is the instrument and
    // index 2 the duration for the callers.
    if (pieces.first() == QLatin1String("i"))
        pieces.removeFirst();
    else if (pieces.first().startsWith(QLatin1Char('i')))
        pieces.first().remove(0, 1);
    return pieces;
}

QPixmap squarePixmap(const QColor &colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return pixmap;
}

// Drawn once for all buttons (GUI thread): a large panel makes thousands of buttons. Never
// freed: its pixmaps must not outlive the application at exit.
const QIcon &sharedLatchIcon()
{
    static const QIcon *const icon = [] {
        auto *latch = new QIcon;
        latch->addPixmap(squarePixmap(Qt::green), QIcon::Normal, QIcon::On);
        latch->addPixmap(squarePixmap(Qt::black), QIcon::Normal, QIcon::Off);
        return latch;
    }();
    return *icon;
}

// A caption is shown as written: "&" would otherwise mark a keyboard mnemonic.
QString shownCaption(const QString &text)
{
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

using controltexts::boolText;

VornButton::VornButton(QWidget *parent)
    : VornWidget(parent)
    , m_button(new QPushButton(this))
{
    m_widget = m_button;
    // With this policy Qt leaves the context menu to the parent widget.
    m_button->setContextMenuPolicy(Qt::NoContextMenu);
    m_button->setMouseTracking(true);
    canFocus(false);

    latchIcon = sharedLatchIcon();

    // Both edges are connected, not just the click, because a button without latch switches on at
    // the press and off at the release.
    connect(m_button, &QPushButton::pressed, this, &VornButton::buttonPressed);
    connect(m_button, &QPushButton::released, this, &VornButton::buttonReleased);

    // Defaults of a new button: an event button with pressed value 1, no latch and no line to
    // play.
    setProperty("TNLT_type", QStringLiteral("event"));
    setProperty("TNLT_pressedValue", 1.0);
    setProperty("TNLT_stringvalue", QString());
    setProperty("TNLT_text", QString());
    setProperty("TNLT_image", QString());
    setProperty("TNLT_eventLine", QString());
    setProperty("TNLT_latch", false);
    setProperty("TNLT_momentaryMidiButton", false);
    setProperty("TNLT_latched", false);
    setProperty("TNLT_fontsize", 10);
}

VornButton::~VornButton() = default;

bool VornButton::isFileChannel(const QString &channel) const
{
    // Only the beginning counts, so "_Browse1" and "_Browse2" are both file channels.
    return channel.startsWith(QLatin1String("_Browse"))
           || channel.startsWith(QLatin1String("_MBrowse"));
}

// Any thread (the performance thread under the panel's widgetsMutex): atomics only; the
// check state is the inner button's and changes on the GUI thread.
void VornButton::setValue(double value)
{
    // A negative value replaces the pressed value and switches on: -3 makes both m_value and
    // currentValue 3, and a later 1 gives 3 again. A positive value only switches on, whatever its
    // size, and 0 switches off but keeps m_value for the next time.
    if (value < 0) {
        m_value = -value;
        currentValue = -value;
    } else if (value == 0) {
        currentValue = 0.0;
    } else {
        currentValue = m_value.load(); // NaN included: on
    }
    m_valueChanged = true; // refreshWidget() brings the check state along
}

void VornButton::setValue(QString value)
{
    // Text is accepted for file channels alone; for other buttons getStringValue() makes the text
    // from the number.
    if (!isFileChannel(getChannelName()))
        return;
    VornWidget::setValue(value);
}

void VornButton::applyCheckState()
{
    // setChecked() emits neither pressed nor released, so bringing the check state along does not
    // perform the action again.
    if (m_latch && m_button->isCheckable())
        m_button->setChecked(currentValue != 0);
}

// Treats a MIDI value above 0 as a press and anything else as a release. With latch and momentary
// both set, releases are dropped and each push flips the state: for a value button with pressed
// value 1, a first 127 gives 1, the following 0 is ignored, and the next 127 gives 0.
void VornButton::setMidiValue(int value)
{
    double v = property("TNLT_pressedValue").toDouble();
    const bool latch = property("TNLT_latch").toBool();
    const bool momentary = property("TNLT_momentaryMidiButton").toBool();
    const QString type = property("TNLT_type").toString();
    qCDebug(lcWidgets) << "Playing: " << playing << type;
    if (latch && momentary) {
        if (value <= 0) {
            qCDebug(lcWidgets) << "Ignore button release of momentary button";
            return;
        }
        // contains() also matches the picture kinds, "pictevent" and "pictvalue". Event kinds go
        // by playing, which performAction() changes only for lines of indefinite duration, so a
        // line with a fixed duration is played at each push.
        if ((type.contains(QLatin1String("event")) && playing)
            || (type.contains(QLatin1String("value")) && currentValue > 0)) {
            qCDebug(lcWidgets) << "Toggle value to 0 / playing off from MIDI";
            v = 0;
        } else {
            qCDebug(lcWidgets) << "Toggle value 1 / playing on from MIDI";
        }
    } else if (value <= 0) {
        v = 0;
    }
    // The value must be set first, because performAction() decides from currentValue.
    setValue(v);
    performAction();
}

bool VornButton::acceptsMidi()
{
    return true;
}

QString VornButton::getWidgetLine()
{
    // Undoes the doubling by shownCaption(), so the line holds the caption as the user wrote it.
    // text() returns a copy, and the button keeps its own text.
    QString caption = m_button->text().replace(QLatin1String("&&"), QLatin1String("&"));
    // The record is a single line, so each line break in the caption becomes a mark.
    caption.replace(QLatin1Char('\n'), kLineBreakMark);
    caption.replace(QLatin1Char('\r'), kLineBreakMark);
    const auto quoted = [](const QString &text) {
        return QLatin1Char('"') + text + QLatin1String("\" ");
    };
    // The event line goes last and without added quotes, since it can contain blanks and quotes of
    // its own.
    return controltexts::legacyHead("ioButton", geometry()) + property("TNLT_type").toString()
           + QLatin1Char(' ') + QString::number(m_value.load(), 'f', 6) + QLatin1Char(' ')
           + quoted(getChannelName()) + quoted(caption) + quoted(property("TNLT_image").toString())
           + property("TNLT_eventLine").toString();
}

QString VornButton::getCabbageLine()
{
    const QString caption = property("TNLT_text").toString();
    const bool latch = property("TNLT_latch").toBool();
    QString line = controltexts::cabbageHead("button ", getChannelName(), geometry());
    // A latching button gets one caption for each state: "Go" becomes text("Go OFF", "Go ON").
    // Both captions go into one arg() call, so a "%2" inside the first is not taken for a
    // placeholder.
    if (latch)
        line += QStringLiteral("text(\"%1\", \"%2\"), ")
                    .arg(caption + QLatin1String(" OFF"), caption + QLatin1String(" ON"));
    else
        line += QStringLiteral("text(\"") + caption + QStringLiteral(" \"), ");
    line += QStringLiteral("latched(%1)").arg(latch ? 1 : 0);
    return line + controltexts::cabbageMidi(this);
}

// Captions, channel names and score lines are user text: each goes into its JavaScript string
// literal escaped, so a quote or a line break cannot end the literal or break the document.
QString VornButton::getQml()
{
    const QString type = property("TNLT_type").toString();
    const QString eventLine = property("TNLT_eventLine").toString();
    const bool latch = property("TNLT_latch").toBool();
    // The second argument is the quote that surrounds the text in the QML: double for the channel
    // and the caption, single for the score lines further down.
    const QString channel = jsStringBody(getChannelName(), QLatin1Char('"'));

    QString qml = QStringLiteral("\tButton { \n");
    const QRect place = geometry();
    // The scale is applied when the QML runs, so the document around this fragment must provide
    // scaleItem, and csound for the handlers.
    qml += QStringLiteral("\t\tx: %1 * scaleItem.scale\n").arg(place.x());
    qml += QStringLiteral("\t\ty: %1 * scaleItem.scale\n").arg(place.y());
    qml += QStringLiteral("\t\twidth: %1 * scaleItem.scale\n").arg(place.width());
    qml += QStringLiteral("\t\theight: %1 * scaleItem.scale\n").arg(place.height());
    qml += QStringLiteral("\t\ttext: \"%1\"\n")
               .arg(jsStringBody(property("TNLT_text").toString(), QLatin1Char('"')));
    if (latch)
        qml += QStringLiteral("\t\tcheckable: true\n");
    qml += QStringLiteral("\t\tproperty double pressedValue: %1\n")
               .arg(controltexts::shortest(property("TNLT_pressedValue").toDouble()));
    qml +=
        QStringLiteral("\t\tproperty bool isEnventButton: %1\n")
            .arg(type == QLatin1String("value") ? QStringLiteral("false") : QStringLiteral("true"));
    // A value button holds its channel at pressedValue while it is down and sets it to 0 on
    // release.
    if (type == QLatin1String("value")) {
        qml += QStringLiteral("\n\t\tonPressedChanged: {\n            if (pressed) {\n"
                              "\t\t\t\tcsound.setControlChannel(\"%1\", pressedValue );\n"
                              "\t\t\t} else {\n"
                              "\t\t\t\tcsound.setControlChannel(\"%1\", 0 );\n"
                              "\t\t\t}\n\t\t}\n\t\t\t\t ")
                   .arg(channel);
    } else if (type == QLatin1String("event") || type == QLatin1String("pictevent")) {
        const QString line = jsStringBody(eventLine, QLatin1Char('\''));
        if (latch && !eventLine.isEmpty()) {
            // Checking starts the held note and unchecking ends it: "i 1 0 -1" is paired with "i
            // -1 0 -1". Passing both lines in one arg() call keeps percent signs in the first from
            // being replaced.
            if (isIndefinite(eventLine))
                qml += QStringLiteral("onCheckedChanged: (checked) ? csound.readScore('%1') : "
                                      "csound.readScore('%2')")
                           .arg(line, jsStringBody(turnOffLine(eventLine), QLatin1Char('\'')));
        } else {
            qml += QStringLiteral("\t\tonClicked: csound.readScore('%1') \n").arg(line);
        }
    }
    qml += QStringLiteral("\t}\n");
    return qml;
}

QString VornButton::getWidgetXmlText()
{
    // The writer appends to this member, so text from an earlier call would otherwise stay in
    // front.
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    writer.writeTextElement(QStringLiteral("type"), property("TNLT_type").toString());
    // Written from m_value, not from the property, because a negative setValue() changes the
    // pressed value without touching the property.
    writer.writeTextElement(QStringLiteral("pressedValue"),
                            QString::number(m_value.load(), 'f', 8));
    // The base method is named explicitly: the override would give the number as text for a button
    // that is not on a file channel.
    writer.writeTextElement(QStringLiteral("stringvalue"), VornWidget::getStringValue());
    writer.writeTextElement(QStringLiteral("text"), property("TNLT_text").toString());
    writer.writeTextElement(QStringLiteral("image"), property("TNLT_image").toString());
    writer.writeTextElement(QStringLiteral("eventLine"), property("TNLT_eventLine").toString());
    writer.writeTextElement(QStringLiteral("latch"), boolText(property("TNLT_latch").toBool()));
    writer.writeTextElement(QStringLiteral("momentaryMidiButton"),
                            boolText(property("TNLT_momentaryMidiButton").toBool()));
    writer.writeTextElement(QStringLiteral("latched"), boolText(property("TNLT_latched").toBool()));
    writer.writeTextElement(QStringLiteral("fontsize"),
                            QString::number(clampedInt(property("TNLT_fontsize"))));
    // Closes the element that createXmlWriter() left open.
    writer.writeEndElement();
    return m_xmlText;
}

double VornButton::getValue()
{
    // While on, this gives the pressed value as it is now, not the one currentValue took when the
    // button was switched on.
    return currentValue != 0 ? m_value.load() : 0.0;
}

QString VornButton::getStringValue()
{
    if (isFileChannel(getChannelName()))
        return VornWidget::getStringValue();
    return QString::number(getValue(), 'g', 6);
}

QString VornButton::getWidgetType()
{
    return QStringLiteral("BSBButton");
}

// The GUI half of setValue(): copies the on state into the latched property, which the XML text
// saves, and into the inner button, then clears the flag that marks a change.
void VornButton::refreshWidget()
{
    setProperty("TNLT_latched", currentValue != 0);
    applyCheckState();
    m_valueChanged = false;
}

void VornButton::setCaptionSize(int points)
{
    // A sheet of the size alone gives the button that font and the application's palette
    // (not the panel's): the button's own font and palette draw the same.
    if (controllook::sheetFreeLooks()) {
        // A sheet left over from the other branch would override the font set below, so it is
        // removed first.
        setStyleSheetIfChanged(m_button, QString());
        QFont font = m_button->font();
        font.setPointSize(points);
        m_button->setFont(font);
        m_button->setPalette(controllook::sheetPalette());
    } else {
        setStyleSheetIfChanged(m_button,
                               QStringLiteral("QPushButton {font-size: %1pt; }").arg(points));
    }
}

// Carries the properties into the fields and the inner button. The kinds "event" and "value" show
// a caption in the chosen size, the picture kinds show an image with no caption, and an unknown
// kind keeps its look and is logged.
void VornButton::applyInternalProperties()
{
    m_value = property("TNLT_pressedValue").toDouble();
    setStringValueQuietly(property("TNLT_stringvalue").toString());
    m_latch = property("TNLT_latch").toBool();
    m_button->setCheckable(m_latch);
    m_button->setIcon(m_latch ? latchIcon : QIcon());

    const QString type = property("TNLT_type").toString();
    const bool picture = type == QLatin1String("pictevent") || type == QLatin1String("pictvalue")
                         || type == QLatin1String("pict");
    if (type == QLatin1String("event") || type == QLatin1String("value")) {
        imageIcon = QIcon();
        m_button->setIcon(imageIcon);
        const QVariant fontSize = property("TNLT_fontsize");
        if (fontSize.isValid()) {
            // A size from a file is shown at most as large as the dialog allows: a font of
            // millions of points would make Qt render glyphs of unbounded size.
            const int size = qMin(clampedInt(fontSize), kMaxFontSize);
            // A size of 5000 is shown as 999, and 0 or less leaves the font as it was. The
            // property is not changed, so the XML text still holds the size from the file.
            if (size >= 1)
                setCaptionSize(size);
            else
                qCDebug(lcWidgets) << "Invalid font size for button, skipping";
        } else {
            qCDebug(lcWidgets) << "Button: fontsize invalid / not present. Setting to default";
        }
        m_button->setText(shownCaption(property("TNLT_text").toString()));
    } else if (picture) {
        qCDebug(lcWidgets) << "///////////////////////////";
        // Removes what setCaptionSize() may have left from a time when the button had a caption
        // kind.
        setStyleSheetIfChanged(m_button, QString());
        m_button->setFont(QFont());
        m_button->setPalette(QPalette());
        m_button->setText(QString());
        QPixmap picture;
        // A missing or unreadable image gives an empty icon, so no earlier picture remains.
        imageIcon = picture.load(property("TNLT_image").toString()) ? QIcon(picture) : QIcon();
        m_button->setIcon(imageIcon);
    } else {
        qCDebug(lcWidgets) << "Warning! VornButton::applyInternalProperties() unrecognized type:"
                           << type;
    }
    // Shown last, once styled: a control shown first is polished twice, once in the default
    // style and again for its sheet.
    VornWidget::applyInternalProperties();
    if (picture)
        m_button->setIconSize(QSize(width(), height())); // the size just applied
}

void VornButton::createPropertiesDialog()
{
    // Comes first because the rows below are added to dialog and layout, which this method does
    // not create itself.
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(QStringLiteral("Button"));
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;

    layout->addWidget(new QLabel(QStringLiteral("Type"), dialog), 4, 0, labelAlign);
    typeComboBox = new QComboBox(dialog);
    typeComboBox->setObjectName(QStringLiteral("typeComboBox"));
    typeComboBox->addItems({QStringLiteral("event"), QStringLiteral("value"),
                            QStringLiteral("pictevent"), QStringLiteral("pictvalue"),
                            QStringLiteral("pict")});
    // A type that is not in the list gives index -1, which leaves the box without a selection.
    typeComboBox->setCurrentIndex(
        typeComboBox->findText(property("TNLT_type").toString(), Qt::MatchExactly));
    layout->addWidget(typeComboBox, 4, 1, fieldAlign);

    layout->addWidget(new QLabel(QStringLiteral("Value"), dialog), 4, 2, labelAlign);
    valueBox = new QDoubleSpinBox(dialog);
    valueBox->setObjectName(QStringLiteral("valueBox"));
    // Decimals and range are set before the value: with the spin box's defaults of two decimals
    // and a maximum of 99.99, a value of 250.1234 would be cut to 99.99.
    valueBox->setDecimals(4);
    valueBox->setRange(-9999999, 9999999);
    valueBox->setMaximumWidth(100);
    valueBox->setValue(m_value.load());
    layout->addWidget(valueBox, 4, 3, fieldAlign);

    latchCheckBox = new QCheckBox(tr("Latch"), dialog);
    latchCheckBox->setObjectName(QStringLiteral("latchCheckBox"));
    latchCheckBox->setChecked(property("TNLT_latch").toBool());
    layout->addWidget(latchCheckBox, 5, 1, 1, 2, fieldAlign);

    layout->addWidget(new QLabel(QStringLiteral("Text:"), dialog), 6, 0, labelAlign);
    textLineEdit = new PasteGuarded<QTextEdit>(dialog);
    textLineEdit->setObjectName(QStringLiteral("textLineEdit"));
    // Captions are plain text, so formatting in pasted text is dropped.
    textLineEdit->setAcceptRichText(false);
    textLineEdit->setPlainText(property("TNLT_text").toString());
    textLineEdit->setMinimumWidth(320);
    layout->addWidget(textLineEdit, 6, 1, 1, 3, fieldAlign);

    layout->addWidget(new QLabel(tr("Font Size"), dialog), 7, 0, labelAlign);
    fontSizeSpinBox = new QSpinBox(dialog);
    fontSizeSpinBox->setObjectName(QStringLiteral("fontSizeSpinBox"));
    // A stored size below 6 appears as 6, and applying the dialog then stores 6.
    fontSizeSpinBox->setRange(6, kMaxFontSize);
    fontSizeSpinBox->setValue(clampedInt(property("TNLT_fontsize")));
    layout->addWidget(fontSizeSpinBox, 7, 1, fieldAlign);

    layout->addWidget(new QLabel(QStringLiteral("Image:"), dialog), 8, 0, labelAlign);
    imageLineEdit = new QLineEdit(property("TNLT_image").toString(), dialog);
    imageLineEdit->setObjectName(QStringLiteral("imageLineEdit"));
    imageLineEdit->setMinimumWidth(320);
    layout->addWidget(imageLineEdit, 8, 1, 1, 3, fieldAlign);
    browseButton = new QPushButton(QStringLiteral("Browse"), dialog);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    layout->addWidget(browseButton, 8, 4, fieldAlign);
    connect(browseButton, &QPushButton::released, this, &VornButton::browseFile);

    layout->addWidget(new QLabel(QStringLiteral("Event:"), dialog), 9, 0, labelAlign);
    eventLineEdit = new QLineEdit(property("TNLT_eventLine").toString(), dialog);
    eventLineEdit->setObjectName(QStringLiteral("eventLineEdit"));
    eventLineEdit->setMinimumWidth(320);
    layout->addWidget(eventLineEdit, 9, 1, 1, 3, fieldAlign);

    // The base dialog's MIDI row: the learn button moves one column right.
    const int midiRow = layout->rowCount() - 2;
    momentaryCheckBox = new QCheckBox(tr("Momentary"), dialog);
    momentaryCheckBox->setObjectName(QStringLiteral("momentaryCheckBox"));
    momentaryCheckBox->setWhatsThis(
        tr("Check if you use MIDI push button (momentary button) to toggle the latch - \n"
           "First push switches on, second off."));
    momentaryCheckBox->setChecked(property("TNLT_momentaryMidiButton").toBool());
    // The learn button is moved only if the base dialog made one; the momentary box takes column 4
    // in either case.
    if (midiLearnButton) {
        layout->removeWidget(midiLearnButton);
        layout->addWidget(midiLearnButton, midiRow, 5, fieldAlign);
    }
    layout->addWidget(momentaryCheckBox, midiRow, 4, fieldAlign);
}

// Copies the dialog's fields into the properties. An empty channel name brings up a warning but
// does not stop the rest from being stored; buttonPressed() warns again when such a button is
// used.
void VornButton::applyProperties()
{
    if (nameLineEdit->text().isEmpty())
        UserPrompt::warning(this, tr("Tonelith"), tr("The button must have a channel name set!"));
    QString eventLine = eventLineEdit->text();
    // Strips leading blanks only; those inside the line and at its end stay as typed.
    while (!eventLine.isEmpty() && eventLine.front().isSpace())
        eventLine.remove(0, 1);
    setProperty("TNLT_eventLine", eventLine);
    setProperty("TNLT_text", textLineEdit->toPlainText());
    setProperty("TNLT_image", imageLineEdit->text());
    setProperty("TNLT_type", typeComboBox->currentText());
    setProperty("TNLT_pressedValue", valueBox->value());
    setProperty("TNLT_latch", latchCheckBox->isChecked());
    setProperty("TNLT_momentaryMidiButton", momentaryCheckBox->isChecked());
    setProperty("TNLT_fontsize", fontSizeSpinBox->value());
    // Called after the properties are written, so whatever the base does with them sees the new
    // values.
    VornWidget::applyProperties();
}

void VornButton::setText(QString text)
{
    // The property keeps the caption as written while the button gets the doubled form: "R&B" is
    // stored as it is and set as "R&&B".
    setProperty("TNLT_text", text);
    m_button->setText(shownCaption(text));
}

void VornButton::buttonPressed()
{
    const QString channel = getChannelName();
    if (channel.isEmpty()) {
        UserPrompt::warning(this, tr("Tonelith"), tr("The button must have a channel name set!"));
        return;
    }
    if (isFileChannel(channel))
        return; // these act on release
    if (property("TNLT_latch").toBool()) {
        // Qt toggles a checkable button at the release, so during the press isChecked() still
        // tells the old state. A checked button is therefore being switched off and gets 0, an
        // unchecked one gets the pressed value.
        const bool checked = m_button->isChecked();
        currentValue = checked ? 0.0 : m_value.load();
        qCDebug(lcWidgets) << "VornButton::buttonPressed checked" << checked << "value"
                           << currentValue.load();
    } else {
        currentValue = m_value.load();
    }
    performAction();
}

void VornButton::buttonReleased()
{
    const QString channel = getChannelName();
    // buttonPressed() returned early for these channels, so the file prompt opens only once the
    // button is up.
    if (isFileChannel(channel)) {
        performAction();
        return;
    }
    // A button without latch goes off here. An event line with a fixed duration ends by itself,
    // but a held one needs performAction() again, which now finds currentValue 0 and queues the
    // turn-off line.
    if (!property("TNLT_latch").toBool()) {
        currentValue = 0.0;
        if (property("TNLT_type").toString().contains(QLatin1String("event"))
            && hasIndefiniteDuration())
            performAction();
    }
    // Sent for event kinds too, so the channel follows the button's state; a latching button
    // reports the state chosen at the press.
    emit newValue(std::pair<QString, double>(channel, currentValue.load()));
}

// Turns the current state into signals. An event kind with a line queues score text and ends
// there; after that only "value" and "pictvalue" go on, and their channel name decides between
// sending a number, a transport command and a file choice. Callers set currentValue beforehand.
void VornButton::performAction()
{
    const QString type = property("TNLT_type").toString();
    const QString eventLine = property("TNLT_eventLine").toString();
    const QString channel = getChannelName();

    if (type.contains(QLatin1String("event")) && !eventLine.isEmpty()) {
        if (hasIndefiniteDuration()) {
            if (currentValue != 0) {
                // Going through setValue() also marks the value as changed, so refreshWidget()
                // updates the check state.
                setValue(property("TNLT_pressedValue").toDouble());
                playing = true;
                emit queueEventSignal(eventLine);
            } else {
                // Repeats the line with a negative instrument, which ends the held note in Csound.
                const QString offLine = turnOffLine(eventLine);
                setValue(0.0);
                playing = false;
                emit queueEventSignal(offLine);
            }
        } else if (currentValue > 0) {
            // A line with a fixed duration is queued when switching on; switching off sends
            // nothing.
            emit queueEventSignal(eventLine);
        }
        return;
    }
    if (type != QLatin1String("value") && type != QLatin1String("pictvalue"))
        return; // "pict", an event kind without a line, an unknown kind

    // A leading underscore marks names with a built-in meaning; other names are ordinary channels
    // and receive the number.
    if (!channel.startsWith(QLatin1Char('_'))) {
        emit newValue(std::pair<QString, double>(channel, currentValue.load()));
    } else if (channel == QLatin1String("_Play")) {
        // Decided by the pressed value, not the current state: with a pressed value of 0 the
        // button stops instead of playing.
        if (m_value != 0)
            emit play();
        else
            emit stop();
    } else if (channel == QLatin1String("_Stop")) {
        emit stop();
    } else if (channel == QLatin1String("_Pause")) {
        emit pause();
    } else if (channel == QLatin1String("_Render")) {
        emit render();
    } else if (channel.startsWith(QLatin1String("_Browse"))) {
        const QString path = UserPrompt::getOpenFileName(this, tr("Select File"));
        // An empty path means the prompt was cancelled: the earlier choice stays and nothing is
        // sent.
        if (!path.isEmpty()) {
            setProperty("TNLT_stringvalue", path);
            emit newValue(std::pair<QString, QString>(channel, path));
        }
    } else if (channel.startsWith(QLatin1String("_MBrowse"))) {
        const QStringList paths = UserPrompt::getOpenFileNames(this, tr("Select File(s)"));
        if (!paths.isEmpty()) {
            // All paths travel in one string: "a.wav" and "b.wav" are sent as "a.wav|b.wav".
            const QString joined = paths.join(QLatin1Char('|'));
            setProperty("TNLT_stringvalue", joined);
            emit newValue(std::pair<QString, QString>(channel, joined));
        }
    } else {
        qCDebug(lcWidgets)
            << "Warning: Channel names starting with _ are reserved. This will be an error "
               "in a next release";
        emit newValue(std::pair<QString, double>(channel, currentValue.load()));
    }
}

bool VornButton::hasIndefiniteDuration()
{
    return isIndefinite(property("TNLT_eventLine").toString());
}

// Whether the line starts a held note, which Csound marks by a negative duration in the third
// field: "i 1 0 -1" does, "i 1 0 5" does not. A line with fewer than three fields counts as
// finite.
bool VornButton::isIndefinite(const QString &eventLine)
{
    const QStringList pieces = eventPieces(eventLine);
    if (pieces.size() < 3)
        return false;
    return pieces.at(2).toDouble() < 0; // not a number reads as 0
}

// Builds the line that ends a held note by negating the instrument and keeping the other fields:
// "i1 0 -1" becomes "i -1 0 -1". For a named instrument the minus goes inside the quotes, so
// "Lead" becomes "-Lead". A blank line gives an empty string.
QString VornButton::turnOffLine(const QString &eventLine)
{
    QStringList pieces = eventPieces(eventLine);
    if (pieces.isEmpty())
        return QString();
    QString &instrument = pieces.first();
    if (instrument.startsWith(QLatin1Char('"')) || instrument.startsWith(QLatin1Char('\'')))
        instrument.insert(1, QLatin1Char('-'));
    else
        instrument.prepend(QLatin1Char('-'));
    pieces.prepend(QStringLiteral("i"));
    return pieces.join(QLatin1Char(' '));
}

void VornButton::browseFile()
{
    const QString path = UserPrompt::getOpenFileName(this, tr("Select File"));
    // Only the dialog's field changes here; the image property follows when applyProperties()
    // runs.
    if (!path.isEmpty() && imageLineEdit)
        imageLineEdit->setText(path);
}
