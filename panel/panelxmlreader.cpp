#include "panelxmlreader.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

constexpr QChar ByteOrderMark(0xFEFF);

// The reader the panel's loader had before, a document object model, took a text the same way:
// a whitespace-only run of text is no node, every other token is one, and entities are
// resolved into the text around them. The loader's results depend on those nodes (which is an
// element's first child, which nodes lie between the panel's elements), so this reader makes
// the same ones without building them.
class Reader
{
public:
    explicit Reader(const QString &text)
        : m_xml(text)
    {
        // As the document model read panels: a prefix is part of the name, declared or not.
        m_xml.setNamespaceProcessing(false);
    }

    QXmlStreamReader m_xml;
    int m_panels = 0; // bsbPanel elements met, at any depth
    bool m_documentType = false;

    // The next token; counts the panels.
    QXmlStreamReader::TokenType next()
    {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::StartElement
            && m_xml.qualifiedName() == QLatin1String("bsbPanel"))
            ++m_panels;
        else if (token == QXmlStreamReader::DTD)
            m_documentType = true;
        return token;
    }

    // Element names repeat thousands of times in a large panel: one string each.
    QString intern(QStringView name)
    {
        const QString key = QString::fromRawData(name.data(), name.size());
        auto found = m_names.constFind(key);
        if (found == m_names.constEnd())
            found = m_names.insert(name.toString(), name.toString());
        return found.value();
    }

    // Whether the current token is a node; whitespace between elements is none.
    bool isNode() const
    {
        switch (m_xml.tokenType()) {
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            return true;
        case QXmlStreamReader::Characters:
            return !m_xml.isWhitespace();
        default:
            return false;
        }
    }

    // The node value of the current token (a node).
    QString nodeValue() const
    {
        switch (m_xml.tokenType()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
            return m_xml.text().toString();
        case QXmlStreamReader::ProcessingInstruction:
            return m_xml.processingInstructionData().toString();
        default:
            return QString(); // elements and entity references have none
        }
    }

    // The node name of the current token (a node that is not an element).
    QString nodeName() const
    {
        switch (m_xml.tokenType()) {
        case QXmlStreamReader::Characters:
            return m_xml.isCDATA() ? QStringLiteral("#cdata-section") : QStringLiteral("#text");
        case QXmlStreamReader::Comment:
            return QStringLiteral("#comment");
        case QXmlStreamReader::ProcessingInstruction:
            return m_xml.processingInstructionTarget().toString();
        default:
            return m_xml.name().toString(); // an entity reference: its name
        }
    }

    // Reads the element whose start tag is the current token up to its end tag. wantText:
    // collect all its text (panel elements). likely: the name it probably has.
    void readElement(PanelXmlElement *element, bool wantText, const QString *likely = nullptr)
    {
        const QStringView tag = m_xml.qualifiedName();
        element->name = likely && *likely == tag ? *likely : intern(tag);
        if (!m_xml.attributes().isEmpty())
            element->attributes = m_xml.attributes();
        const bool colour = element->name == QLatin1String("color")
                            || element->name == QLatin1String("bgcolor");
        const bool itemList = element->name == QLatin1String("bsbDropdownItemList");
        static const QLatin1String components[3] = {QLatin1String("r"), QLatin1String("g"),
                                                    QLatin1String("b")};
        bool firstSeen = false;
        std::array<bool, 3> componentSeen{};
        int depth = 0;            // of the current node below the element
        QString *textInto = nullptr; // a colour component being read
        int textDepth = 0;
        PanelXmlElement::Item *item = nullptr; // the bsbDropdownItem being read
        std::array<bool, 3> fieldSeen{};
        QString *fieldInto = nullptr; // an item field whose first child is due
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = next();
            if (token == QXmlStreamReader::EndElement) {
                if (depth == 0)
                    return;
                if (textInto && depth == textDepth)
                    textInto = nullptr;
                if (depth == 2)
                    fieldInto = nullptr; // an item field without a child
                if (depth == 1)
                    item = nullptr;
                --depth;
                continue;
            }
            if (!isNode())
                continue;
            // This node lies at depth + 1.
            if (!firstSeen) {
                element->value = nodeValue();
                firstSeen = true;
            }
            if (fieldInto && depth == 2) {
                *fieldInto = nodeValue();
                fieldInto = nullptr;
            }
            if (token == QXmlStreamReader::Characters) {
                if (wantText)
                    element->text += m_xml.text();
                if (textInto)
                    *textInto += m_xml.text();
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            ++depth;
            const QStringView name = m_xml.qualifiedName();
            if (colour && depth == 1) {
                for (int i = 0; i < 3; ++i) {
                    if (!componentSeen[i] && name == components[i]) {
                        componentSeen[i] = true;
                        textInto = &element->rgb[i];
                        textDepth = depth;
                    }
                }
            } else if (itemList && depth == 1 && name == QLatin1String("bsbDropdownItem")) {
                element->items.emplace_back();
                item = &element->items.last();
                fieldSeen = {};
            } else if (item && depth == 2) {
                QString *fields[3] = {&item->name, &item->value, &item->stringValue};
                static const QLatin1String fieldNames[3] = {
                    QLatin1String("name"), QLatin1String("value"), QLatin1String("stringvalue")};
                for (int i = 0; i < 3; ++i) {
                    if (!fieldSeen[i] && name == fieldNames[i]) {
                        fieldSeen[i] = true;
                        fieldInto = fields[i];
                    }
                }
            }
        }
    }

    // Reads the bsbObject whose start tag is the current token up to its end tag.
    void readObject(PanelXmlObject *object, const QString &source)
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        object->type = attributes.value(QLatin1String("type")).toString();
        object->version = attributes.value(QLatin1String("version")).toString();
        // The reader's offset stands after the start tag's '>'; no '<' can stand inside a tag.
        object->start = source.lastIndexOf(QLatin1Char('<'), m_xml.characterOffset() - 1);
        // Widgets of a kind list the same elements in the same order: the last object's
        // names are the likely ones.
        object->children.reserve(m_lastNames.size());
        while (!m_xml.atEnd()) {
            next();
            if (m_xml.isEndElement())
                break;
            if (m_xml.isStartElement()) {
                const qsizetype index = object->children.size();
                PanelXmlElement &child = object->children.emplace_back();
                child.start = source.lastIndexOf(QLatin1Char('<'), m_xml.characterOffset() - 1);
                readElement(&child, false,
                            index < m_lastNames.size() ? &m_lastNames.at(index) : nullptr);
                child.end = m_xml.characterOffset();
            }
        }
        object->end = m_xml.characterOffset();
        m_lastNames.resize(object->children.size());
        for (qsizetype i = 0; i < object->children.size(); ++i)
            m_lastNames[i] = object->children.at(i).name;
    }

private:
    QHash<QString, QString> m_names;
    QList<QString> m_lastNames; // of the last bsbObject's children
};

QString withoutByteOrderMark(const QString &text)
{
    return text.startsWith(ByteOrderMark) ? text.mid(1) : text;
}

void readPanel(Reader &reader, PanelXmlRead *read)
{
    QXmlStreamReader &xml = reader.m_xml;
    while (!xml.atEnd()) {
        reader.next();
        if (xml.isEndElement())
            return;
        if (!reader.isNode())
            continue;
        PanelXmlNode node;
        if (!xml.isStartElement()) {
            node.name = reader.nodeName();
            read->nodes.append(node);
            continue;
        }
        node.name = reader.intern(xml.qualifiedName());
        if (node.name == QLatin1String("bsbObject")) {
            node.kind = PanelXmlNode::Object;
            node.index = read->objects.size();
            read->objects.emplace_back();
            reader.readObject(&read->objects.last(), read->source);
        } else {
            node.kind = PanelXmlNode::Element;
            node.index = read->elements.size();
            read->elements.emplace_back();
            reader.readElement(&read->elements.last(), true);
        }
        read->nodes.append(node);
    }
}

} // namespace

QString PanelXmlElement::attribute(QLatin1String attributeName) const
{
    return attributes.value(attributeName).toString();
}

PanelXmlRead readPanelXml(const QString &text)
{
    PanelXmlRead read;
    read.source = withoutByteOrderMark(text);
    Reader reader(read.source);
    QXmlStreamReader &xml = reader.m_xml;
    bool panelRead = false;
    while (!xml.atEnd()) {
        reader.next();
        if (!panelRead && reader.m_panels == 1) {
            panelRead = true;
            readPanel(reader, &read); // the first one, whose start tag this is
        }
    }
    read.panelCount = reader.m_panels;
    read.hasDocumentType = reader.m_documentType;
    if (xml.hasError()) {
        PanelXmlRead failed;
        failed.errorMessage = xml.errorString();
        failed.errorLine = int(xml.lineNumber());
        return failed;
    }
    read.wellFormed = true;
    return read;
}

bool readPanelXmlObject(const QString &text, PanelXmlObject *object, QString *source)
{
    *source = withoutByteOrderMark(text);
    Reader reader(*source);
    QXmlStreamReader &xml = reader.m_xml;
    bool objectRead = false;
    while (!xml.atEnd()) {
        reader.next();
        if (xml.isStartElement() && !objectRead) {
            reader.readObject(object, *source);
            objectRead = true;
        }
    }
    return objectRead && !xml.hasError();
}
