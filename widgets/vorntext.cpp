#include "vorntext.h"

VornText::VornText(QWidget *parent)
    : VornText(parent, QString(), QStringLiteral("label"), nullptr)
{}

VornText::VornText(QWidget *parent, const QString &type, const QString &kindWord,
                   const char *valueProperty)
    : VornPlaceholder(parent, type, valueProperty)
    , m_type(kindWord)
{}

VornText::~VornText() = default;

void VornText::setType(QString type)
{
    m_type = type;
}

void VornText::setTransparentForMouse(bool transparent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    if (m_widget)
        m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
}

void VornText::setFontOffset(double offset)
{
    m_fontOffset = offset;
}

void VornText::setFontScaling(double scaling)
{
    m_fontScaling = scaling;
}

QString VornText::defaultType()
{
    const QString fixed = VornPlaceholder::defaultType();
    if (!fixed.isEmpty())
        return fixed; // the line edit, scroll number and spin box
    return m_type == QLatin1String("label") ? QStringLiteral("BSBLabel")
                                            : QStringLiteral("BSBDisplay");
}
