/*
 * Puts a grey frame where a control would be and writes an empty legacy line and an XML element
 * with only the common part.
 */
#include "vorndummy.h"

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QXmlStreamWriter>

VornDummy::VornDummy(QWidget *parent)
    : VornWidget(parent)
    , m_frame(new QFrame(this))
{
    m_widget = m_frame;
    m_frame->setAutoFillBackground(true);
    m_frame->setPalette(QPalette(QColor(Qt::gray)));
    m_frame->setMouseTracking(true);
}

VornDummy::~VornDummy() = default;

QString VornDummy::getWidgetLine()
{
    return QString();
}

QString VornDummy::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    // Closes the element that createXmlWriter leaves open.
    writer.writeEndElement();
    return m_xmlText;
}

QString VornDummy::getWidgetType()
{
    return QStringLiteral("BSBDummy");
}
