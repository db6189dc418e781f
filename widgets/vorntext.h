#pragma once

#include "widgets/vornwidget.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>

#include <atomic>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QSpinBox;
class QTextEdit;
class SelectColorButton;

/// Label ("BSBLabel", kind word "label") or display ("BSBDisplay", every other kind word): an
/// inner QLabel styled from the TNLT_ properties as a style sheet of them would style it: with
/// its own font, palette and box frame where that draws the same, with the background and
/// border drawn by the panel's label with that sheet where the corners are rounded (see
/// controllook), else with the sheet itself. A display shows what Csound writes to its
/// channel, numbers with TNLT_precision decimals. Also the base of the spin box, line edit and
/// scroll number, which make an inner control of their own.
///
/// Threads: setValue (both), getValue and getStringValue may run on the performance thread:
/// they only touch the base's atomics and the texts guarded by m_stringMutex, and never
/// allocate when a number arrives (its text is made when it is shown or read). Everything
/// else, and every touch of the inner control, is GUI-thread work.
class VornText : public VornWidget
{
    Q_OBJECT
public:
    explicit VornText(QWidget *parent = nullptr);
    ~VornText() override;

    /// Any thread: stores the number; its text (precision decimals) follows it.
    void setValue(double value) override;
    /// Any thread: stores the text and its numeric reading (0 when it is not a number).
    void setValue(QString value) override;
    /// Any thread: the text value (a number's text made on demand).
    QString getStringValue() override;
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    /// The Qt Quick item of a label or display; empty for the other kinds.
    QString getQml() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    /// Shows the stored text and lowers the flag. GUI thread.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

    /// Sets the inner label's alignment from "left", "center" or "right" (else left).
    virtual void setAlignment(QString alignment);
    /// Shows text (TNLT_label, the text value and the label) and raises the flag. GUI thread.
    virtual void setText(QString text);

    /// Stores the kind word: "label", "display", "edit", "scroll" or "editnum".
    void setType(QString type);
    QString getType() const { return textType; }
    /// Lets mouse events through the widget and its inner control to the panel below.
    void setTransparentForMouse(bool transparent);
    /// Stores the panel's font size offset, used when the properties are next applied.
    void setFontOffset(double offset);
    /// Stores the panel's font scaling factor, used when the properties are next applied.
    void setFontScaling(double scaling);
    /// TNLT_color, and the inner control's window-text colour.
    void setTextColor(QColor color);
    /// TNLT_bgcolor, and the inner control's window colour.
    void setBgColor(QColor color);
    /// The inner control's automatic background filling.
    void setBg(bool on);
    /// A box frame around the inner label (a label only).
    void setBorder(bool on);
    void setFont(QString family);
    void setFontSize(int size);

protected:
    /// For the kinds with an inner control of their own, which they make: the settings of a
    /// text widget without the inner label.
    struct OwnControl
    {
    };
    VornText(QWidget *parent, OwnControl);
    /// Draws the background and border a sheet would give the inner label, where the panel's
    /// label with that sheet draws them.
    void paintEvent(QPaintEvent *event) override;

    /// Puts text into the inner control (TNLT_label too), leaving the text value and the
    /// flag alone: the refresh and setText share it. GUI thread.
    virtual void showText(const QString &text);
    /// The text of a number as this kind shows it. Any thread (reads atomics only).
    virtual QString numberText(double value) const;
    /// The text value: the stored text, or the text of the stored number. Any thread.
    QString textValue();
    /// Stores a number whose text follows it (made by numberText when needed). Any thread.
    void storeNumber(double value);
    /// Stores a text and its number. Any thread.
    void storeText(const QString &text, double number);
    /// The font size in pixels: TNLT_fontsize scaled and offset, as the style sheets write it.
    QString fontSizeText() const;
    /// Sets the inner control's alignment flags from "left", "center" and "right", always
    /// vertically centred; anything else gives no flags (the spin box and line edit rule).
    void setCentredAlignment(const QString &alignment);
    /// One legacy ioText line: the place, the kind word, the value and resolution tokens, the
    /// channel, alignment, font and size (written 2 smaller: readers add 2), the colour tokens
    /// (components times 256: the inner control's text colour, then TNLT_bgcolor or, while it
    /// has none, the inner control's window colour), the background token (TNLT_bgcolormode or
    /// the inner control's own filling), the border token, then text with every line feed and
    /// carriage return written as "¬".
    QString legacyTextLine(const QRect &place, const QString &value, const QString &resolution,
                           const QString &alignment, bool border, QString text);
    /// TNLT_x, TNLT_y, TNLT_width and TNLT_height.
    QRect propertyPlace() const;
    /// Hides a row of the text dialog: its field and its caption.
    void hideRow(const char *key, QWidget *field);
    /// The inner control's look becomes its own font and palette (sheetPalette) where a sheet
    /// would draw the same. GUI thread.
    void setSheetFreeLook(const QFont &font, const QPalette &palette);
    /// Back from setSheetFreeLook: the inner control's own font and palette, the text colour
    /// set again (a no-op when the look was not sheet-free). GUI thread.
    void leaveSheetFreeLook();
    bool m_sheetFree = false; // the inner control's look is its own font, palette and frame

    QString textType = QStringLiteral("display");
    double fontScaling = 1.0;
    double fontOffset = 1.0;

    // Controls of the open properties dialog (valid while it exists).
    QTextEdit *textEdit = nullptr;
    SelectColorButton *textColorButton = nullptr;
    SelectColorButton *bgColorButton = nullptr;
    QCheckBox *bgCheckBox = nullptr;
    QSpinBox *borderRadiusSpinBox = nullptr;
    QSpinBox *borderWidthSpinBox = nullptr;
    QSpinBox *precisionSpinBox = nullptr;
    QFontComboBox *fontComboBox = nullptr;
    QSpinBox *fontSizeSpinBox = nullptr;
    QComboBox *alignmentComboBox = nullptr;
    QComboBox *vAlignmentComboBox = nullptr;
    QHash<QString, QLabel *> propertyLabels;

    std::atomic<int> precision{3};

    /// The inner control as a label (the label, display and scroll number), else null.
    QLabel *innerLabel() const;
    /// "r,g,b" of a colour (0 to 255 each), as Cabbage lines write colours.
    static QString rgbText(const QColor &colour);
    /// The csLADSPA port of a number widget: its fixed range does not follow the widget's.
    static QString fixedRangePort(const QString &channel);
    /// Writes a colour element with its r, g and b children (and a mode attribute when given).
    static void writeColour(QXmlStreamWriter &writer, const QString &name, const QColor &colour,
                            const QString &mode = QString());

private:
    // Whether the text value is the text of m_value (made on demand); guarded by
    // m_stringMutex together with m_stringValue.
    bool m_textFollowsNumber = false;
    bool m_borderSolid = false; // the border rule's result at the last apply
    int m_ownMargin = -1;       // the inner label's margin as the kind made it
    // The panel's label with this label's sheet, whose style draws its background and
    // border, when a sheet draws them (else null).
    QPointer<QWidget> m_sheetLabel;
};
