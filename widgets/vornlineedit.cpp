/*
 * Lets the user type into a single-line field and sends the text with the channel name. Typed text
 * enters through textEdited and program text through showText; both call keepFieldText, which puts
 * the field's text and its number aside so that getStringValue and getValue can answer without
 * touching the widget. m_stringMutex guards the text, while the number is stored and loaded on its
 * own. applyInternalProperties builds the look, from font and palette or from a style sheet, and
 * then shows the text.
 */
#include "vornlineedit.h"

#include "widgets/controllook.h"
#include "widgets/controltexts.h"
#include "widgets/widgetslogging.h"

#include "base/clampedint.h"

#include <QDebug>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QXmlStreamWriter>

VornLineEdit::VornLineEdit(QWidget *parent)
    : VornText(parent, OwnControl())
{
    auto *edit = new QLineEdit(this);
    m_widget = edit;
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // textEdited fires for typing but not for setText, so text shown by the program is not sent as
    // an edit.
    connect(edit, &QLineEdit::textEdited, this, &VornLineEdit::textEdited);
    edit->setMouseTracking(true);
    setMouseTracking(true);
    edit->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    textType = QStringLiteral("edit");
    // An invalid QVariant removes a dynamic property, so these three read back empty until
    // something sets them again.
    setProperty("TNLT_bordermode", QVariant());
    setProperty("TNLT_borderradius", QVariant());
    setProperty("TNLT_borderwidth", QVariant());
}

VornLineEdit::~VornLineEdit() = default;

// The cast is unchecked: it holds because the constructor puts a QLineEdit in m_widget, which must
// not be replaced by another kind of widget.
QLineEdit *VornLineEdit::field() const
{
    return static_cast<QLineEdit *>(m_widget);
}

// The text "12.5" gives the number 12.5, while "abc" and "1,5" give 0. Number and text are stored
// one after the other, so a reader must not take them for a pair from the same edit.
void VornLineEdit::keepFieldText()
{
    QString text = field()->text();
    m_fieldNumber = text.toDouble(); // C locale, blanks around the number allowed; else 0
    std::unique_lock<std::mutex> locker(m_stringMutex);
    m_fieldText.swap(text);
    locker.unlock(); // the old copy is released outside the lock
}

double VornLineEdit::getValue()
{
    return m_fieldNumber.load();
}

QString VornLineEdit::getStringValue()
{
    // The returned copy is made before the lock is released, so a swap in keepFieldText cannot
    // change it halfway.
    std::unique_lock<std::mutex> locker(m_stringMutex);
    return m_fieldText;
}

void VornLineEdit::textEdited(QString text)
{
    keepFieldText();
    // The typed text is stored but m_value is passed on as it was; the number in the text is what
    // getValue reports, through m_fieldNumber.
    storeText(text, m_value.load());
    m_valueChanged = true;
    emit newValue(std::pair<QString, QString>(getChannelName(), text));
}

void VornLineEdit::setText(QString text)
{
    showText(text);
}

void VornLineEdit::showText(const QString &text)
{
    setProperty("TNLT_label", text);
    QLineEdit *edit = field();
    // setText moves the cursor to the end, which would disturb a user who is in the middle of the
    // field when new text arrives.
    const int cursor = edit->cursorPosition();
    {
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    }
    edit->setCursorPosition(cursor); // limited to the new length by the field
    keepFieldText();
}

void VornLineEdit::dropEvent(QDropEvent *event)
{
    qCDebug(lcWidgets) << "VornLineEdit::dropEvent";
    QWidget::dropEvent(event);
}

QString VornLineEdit::getWidgetType()
{
    return QStringLiteral("BSBLineEdit");
}

void VornLineEdit::applyInternalProperties()
{
    precision = clampedInt(property("TNLT_precision")); // how a number written to it shows
    const QString text = property("TNLT_label").toString();
    // The number comes from the label itself: "0.5" stores 0.5, and a label that is not a number
    // stores 0.
    storeText(text, text.toDouble());
    m_valueChanged = true;
    setCentredAlignment(property("TNLT_alignment").toString());
    const QColor colour = property("TNLT_color").value<QColor>();
    setTextColor(colour);
    const bool solid = property("TNLT_bordermode").toString() == QLatin1String("border");
    const bool filled = property("TNLT_bgcolormode").toBool();
    const QColor backgroundColour = property("TNLT_bgcolor").value<QColor>();
    const QString family = property("TNLT_font").toString();
    const QString size = fontSizeText();
    const int radius = clampedInt(property("TNLT_borderradius"));
    const int borderWidth = clampedInt(property("TNLT_borderwidth"));
    // Filled without a border, the sheet fills the field's rectangle and draws no frame: the
    // field's own font, colours and filling draw the same unless the corners are rounded.
    QLineEdit *edit = field();
    // Filled in by pixelFont, which stands last in the condition and so runs just when everything
    // before it holds.
    QFont font;
    if (controllook::sheetFreeLooks() && !solid && borderWidth == 0 && radius == 0 && filled
        && backgroundColour.isValid() && controllook::pixelFont(edit, family, size, &font)) {
        QPalette palette = controllook::sheetPalette(colour);
        // rgb() used this way leaves out the alpha, so the filling is opaque, as it is in the
        // sheet, where name() gives #rrggbb.
        palette.setBrush(QPalette::All, QPalette::Base, QBrush(QColor(backgroundColour.rgb())));
        setSheetFreeLook(font, palette);
        edit->setAutoFillBackground(true);
        edit->setFrame(false);
    } else {
        // Undoes what the other branch set on the field. Tested before leaveSheetFreeLook, while
        // m_sheetFree still tells which look was used last.
        if (m_sheetFree) {
            edit->setAutoFillBackground(false);
            edit->setFrame(true);
        }
        leaveSheetFreeLook();
        const QString background =
            filled ? QStringLiteral("; background-color:") + backgroundColour.name()
                   : QStringLiteral("; ");
        setStyleSheetIfChanged(
            edit, QStringLiteral("QLineEdit { font-family:\"") + family
                      + QStringLiteral("\"; font-size: ") + size + QStringLiteral("px") + background
                      + QStringLiteral("; color:") + colour.name()
                      + QStringLiteral("; border-color:") + colour.name()
                      + QStringLiteral("; border-radius:") + QString::number(radius)
                      + QStringLiteral("px; border-width:") + QString::number(borderWidth)
                      + QStringLiteral("px; border-style: ")
                      + (solid ? QStringLiteral("solid") : QStringLiteral("none"))
                      + QStringLiteral("; }"));
    }
    // The field holds the text at once, so a panel written before the next tick keeps it.
    showText(text);
    // Shown last, once styled: a control shown first is polished twice, once in the default
    // style and again for its sheet.
    VornWidget::applyInternalProperties();
}

void VornLineEdit::createPropertiesDialog()
{
    VornText::createPropertiesDialog();
    dialog->setWindowTitle(QStringLiteral("Line Edit"));
    // The constructor removed these two settings, so their rows are hidden. This has to follow the
    // base call, which creates the controls.
    hideRow("borderRadius", borderRadiusSpinBox);
    hideRow("borderWidth", borderWidthSpinBox);
    textEdit->setPlainText(property("TNLT_label").toString());
}

QString VornLineEdit::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    const QString background = property("TNLT_bgcolormode").toBool()
                                   ? QStringLiteral("background")
                                   : QStringLiteral("nobackground");
    // Taken from the live field, so text typed since the label was last set is written too.
    writer.writeTextElement(QStringLiteral("label"), field()->text());
    writer.writeTextElement(QStringLiteral("alignment"), property("TNLT_alignment").toString());
    writer.writeTextElement(QStringLiteral("font"), property("TNLT_font").toString());
    writer.writeTextElement(QStringLiteral("fontsize"),
                            QString::number(clampedInt(property("TNLT_fontsize"))));
    writer.writeTextElement(QStringLiteral("precision"),
                            QString::number(clampedInt(property("TNLT_precision"))));
    writeColour(writer, QStringLiteral("color"), field()->palette().color(QPalette::WindowText));
    writeColour(writer, QStringLiteral("bgcolor"), property("TNLT_bgcolor").value<QColor>(),
                background);
    writer.writeTextElement(QStringLiteral("background"), background);
    writer.writeEndElement();
    return m_xmlText;
}

QString VornLineEdit::getWidgetLine()
{
    return legacyTextLine(geometry(), QString::number(m_value.load(), 'f', 6),
                          QStringLiteral("0.00100"), property("TNLT_alignment").toString(), false,
                          field()->text());
}

QString VornLineEdit::getCabbageLine()
{
    // Label and colours come from the properties here, not from the field or its palette.
    return controltexts::cabbageHead("texteditor ", getChannelName(), geometry())
           + QStringLiteral("text(\"") + property("TNLT_label").toString()
           + QStringLiteral("\"), fontcolour(") + rgbText(property("TNLT_color").value<QColor>())
           + QStringLiteral("), colour(") + rgbText(property("TNLT_bgcolor").value<QColor>())
           + QStringLiteral(") ");
}
