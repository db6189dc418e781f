/*
 * Stands in for a widget kind with a grey framed label showing its type and channel, and carries
 * the XML it was read from through to the next save. Reading ends in keepXmlElement, which copies
 * the child nodes that the widget does not write itself into m_kept; getWidgetXmlText writes the
 * head from the widget's state and then the copy through writeNode. Numbers are loaded from the
 * properties named at construction, but they are not drawn.
 */
#include "vornplaceholder.h"

#include "base/clampedint.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNode>
#include <QLabel>
#include <QSet>
#include <QVariant>
#include <QXmlStreamWriter>

namespace {

// The head elements are written from the widget's own state, never from the kept copy.
bool isHeadElement(const QString &name)
{
    // Built once, at the first call. A head name missing from this set would be saved twice: from
    // the widget's state and again from the kept copy.
    static const QSet<QString> head{QStringLiteral("objectName"), QStringLiteral("x"),
                                    QStringLiteral("y"),          QStringLiteral("width"),
                                    QStringLiteral("height"),     QStringLiteral("uuid"),
                                    QStringLiteral("visible"),    QStringLiteral("midichan"),
                                    QStringLiteral("midicc"),     QStringLiteral("description")};
    return head.contains(name);
}

// Writes a node and, by recursion, all it contains. Node kinds without a branch here, such as
// processing instructions, are dropped.
void writeNode(QXmlStreamWriter &writer, const QDomNode &node)
{
    if (node.isElement()) {
        const QDomElement element = node.toElement();
        writer.writeStartElement(element.tagName());
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            writer.writeAttribute(attribute.name(), attribute.value());
        }
        // An empty element is written as the kinds write empty texts: "<name></name>".
        if (!element.hasChildNodes())
            writer.writeCharacters(QString());
        // Blank text between child elements is layout; the writer indents on its own.
        const bool hasElements = !element.firstChildElement().isNull();
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            // Blank text is dropped only beside child elements. An element whose sole content is a
            // space keeps it, since there the blank is the value.
            if (hasElements && child.isText() && !child.isCDATASection()
                && child.nodeValue().trimmed().isEmpty())
                continue;
            writeNode(writer, child);
        }
        writer.writeEndElement();
    } else if (node.isCDATASection()) {
        // Tested before plain text because isText is true for a CDATA section as well; in the
        // other order it would be written as escaped text.
        writer.writeCDATA(node.toCDATASection().data());
    } else if (node.isText()) {
        writer.writeCharacters(node.toText().data());
    } else if (node.isComment()) {
        writer.writeComment(node.toComment().data());
    }
}

} // namespace

// Either property name may be null; applyInternalProperties then leaves that number alone.
VornPlaceholder::VornPlaceholder(QWidget *parent, const QString &type, const char *valueProperty,
                                 const char *value2Property)
    : VornWidget(parent)
    , m_defaultType(type)
    , m_valueProperty(valueProperty)
    , m_value2Property(value2Property)
    , m_label(new QLabel(this))
{
    m_widget = m_label;
    m_label->setFrameShape(QFrame::Box);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setAutoFillBackground(true);
    m_label->setPalette(QPalette(Qt::gray));
    m_label->setMouseTracking(true);
    m_label->setContextMenuPolicy(Qt::NoContextMenu);
    // The copy needs a root element to hang the kept nodes on. Only its children are ever written,
    // never the root itself.
    m_kept.appendChild(m_kept.createElement(QStringLiteral("kept")));
}

VornPlaceholder::~VornPlaceholder() = default;

QString VornPlaceholder::getWidgetLine()
{
    return QString(); // the legacy line comes with the kind
}

QString VornPlaceholder::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    const QDomElement root = m_kept.documentElement();
    for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling())
        writeNode(writer, child);
    writer.writeEndElement();
    return m_xmlText;
}

// The type read from the file wins, so an element is saved under the name it came with; the
// default serves until one is read or when the attribute is missing.
QString VornPlaceholder::getWidgetType()
{
    return m_readType.isEmpty() ? defaultType() : m_readType;
}

QString VornPlaceholder::defaultType()
{
    return m_defaultType;
}

// There is nothing to redraw, but the flags are still lowered so that a handled change does not
// stay pending.
void VornPlaceholder::refreshWidget()
{
    m_valueChanged = false;
    m_value2Changed = false;
}

void VornPlaceholder::applyInternalProperties()
{
    VornWidget::applyInternalProperties();
    if (m_valueProperty) {
        // An unset property is invalid and would convert to 0, so the check keeps the number
        // already stored.
        const QVariant value = property(m_valueProperty);
        if (value.isValid())
            m_value = value.toDouble();
    }
    if (m_value2Property) {
        const QVariant value = property(m_value2Property);
        if (value.isValid())
            m_value2 = value.toDouble();
    }
    m_label->setText(getWidgetType() + QLatin1Char('\n') + getChannelName());
}

void VornPlaceholder::keepXmlSource(const QString &source, qsizetype start, qsizetype end,
                                    QList<ReadChild> children)
{
    Q_UNUSED(children);
    // The element's text runs from start up to but not including end: 120 and 180 give 60
    // characters. It is parsed again as a document of its own.
    QDomDocument document;
    if (!document.setContent(QStringView(source).mid(start, end - start).toString()))
        qWarning() << "A placeholder's element could not be read again:" << getWidgetType();
    keepXmlElement(document.documentElement());
}

void VornPlaceholder::keepXmlElement(const QDomElement &object)
{
    m_readType = object.attribute(QStringLiteral("type"));
    // Emptied first, so reading a second element replaces the kept nodes instead of adding to
    // them.
    QDomElement root = m_kept.documentElement();
    while (root.hasChildNodes())
        root.removeChild(root.firstChild());
    for (QDomNode child = object.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement() && isHeadElement(child.toElement().tagName()))
            continue;
        if (child.isText() && !child.isCDATASection() && child.nodeValue().trimmed().isEmpty())
            continue; // layout between elements: the writer formats its own
        // The node belongs to another document, so a deep copy is imported and the source stays
        // unchanged.
        root.appendChild(m_kept.importNode(child, true));
    }
    m_label->setText(getWidgetType() + QLatin1Char('\n') + getChannelName());
}
