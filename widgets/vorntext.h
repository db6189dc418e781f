#pragma once

#include "widgets/vornplaceholder.h"

/// Label or display ("BSBLabel" for the kind word "label", "BSBDisplay" otherwise), and the
/// base of the line edit, scroll number and spin box.
/// Placeholder kind: keeps and writes back its own XML elements until its behaviour is built.
class VornText : public VornPlaceholder
{
    Q_OBJECT
public:
    explicit VornText(QWidget *parent = nullptr);
    ~VornText() override;

    /// Stores the kind word: "label", "display", "edit", "scroll" or "editnum".
    void setType(QString type);
    /// Lets mouse events through the widget and its inner control to the panel below.
    void setTransparentForMouse(bool transparent);
    /// Stores the panel's font size offset, used when the font size is next applied.
    void setFontOffset(double offset);
    /// Stores the panel's font scaling factor, used when the font size is next applied.
    void setFontScaling(double scaling);

protected:
    VornText(QWidget *parent, const QString &type, const QString &kindWord,
             const char *valueProperty);
    QString defaultType() override;

    QString m_type;
    double m_fontOffset = 0.0;
    double m_fontScaling = 1.0;
};
