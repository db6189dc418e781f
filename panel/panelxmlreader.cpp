#include "panelxmlreader.h"

#include "panelxmlscanner.h"
#include "xmlstreamtokens.h"

#include <QHash>
#include <QXmlStreamReader>

#include <array>

namespace {

constexpr QChar ByteOrderMark(0xFEFF);

// The node name and value of a comment, processing instruction or entity reference: only Qt's
// reader gives those (the scanner gives up at them).
QString otherNodeName(const XmlStreamTokens &tokens)
{
    const QXmlStreamReader &xml = tokens.reader();
    switch (xml.tokenType()) {
    case QXmlStreamReader::Comment:
        return QStringLiteral("#comment");
    case QXmlStreamReader::ProcessingInstruction:
        return xml.processingInstructionTarget().toString();
    default:
        return xml.name().toString(); // an entity reference: its name
    }
}

QString otherNodeValue(const XmlStreamTokens &tokens)
{
    const QXmlStreamReader &xml = tokens.reader();
    switch (xml.tokenType()) {
    case QXmlStreamReader::Comment:
        return xml.text().toString();
    case QXmlStreamReader::ProcessingInstruction:
        return xml.processingInstructionData().toString();
    default:
        return QString(); // an entity reference has none
    }
}

QString otherNodeName(const PanelXmlScanner &)
{
    Q_UNREACHABLE();
    return QString();
}

QString otherNodeValue(const PanelXmlScanner &)
{
    Q_UNREACHABLE();
    return QString();
}

// The reader the panel's loader had before, a document object model, took a text the same way:
// a whitespace-only run of text is no node, every other token is one, and entities are
// resolved into the text around them. The loader's results depend on those nodes (which is an
// element's first child, which nodes lie between the panel's elements), so this reader makes
// the same ones without building them, from the tokens of either source.
template <typename Tokens> class Reader
{
public:
    explicit Reader(Tokens &tokens)
        : m_xml(tokens)
    {}

    Tokens &m_xml;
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

    // Element and attribute names, kinds and versions repeat thousands of times in a large
    // panel: one string each.
    QString intern(QStringView name)
    {
        if (name.isEmpty())
            return name.toString();
        // A few names make most of a panel: a cheap slot of their own before the hash.
        QString &recent = m_recentNames[(size_t(name.size()) * 31 + name.front().unicode() * 7
                                         + name.back().unicode())
                                        % m_recentNames.size()];
        if (recent == name)
            return recent;
        const QString key = QString::fromRawData(name.data(), name.size());
        auto found = m_names.constFind(key);
        if (found == m_names.constEnd())
            found = m_names.insert(name.toString(), name.toString());
        recent = found.value();
        return recent;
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
            return m_xml.text().toString();
        case QXmlStreamReader::StartElement:
            return QString(); // an element has none
        default:
            return otherNodeValue(m_xml);
        }
    }

    // The node name of the current token (a node that is not an element).
    QString nodeName() const
    {
        if (m_xml.tokenType() != QXmlStreamReader::Characters)
            return otherNodeName(m_xml);
        return m_xml.isCDATA() ? QStringLiteral("#cdata-section") : QStringLiteral("#text");
    }

    void readAttributes(PanelXmlElement *element)
    {
        const qsizetype count = m_xml.attributeCount();
        if (count == 0)
            return;
        element->attributes.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            element->attributes.append(
                {intern(m_xml.attributeName(i)), m_xml.attributeValue(i).toString()});
        }
    }

    // Reads the element whose start tag is the current token up to its end tag. wantText:
    // collect all its text (panel elements). likely: what it probably is (its name, and its
    // value often): strings are shared with it where they are the same.
    void readElement(PanelXmlElement *element, bool wantText,
                     const PanelXmlElement *likely = nullptr)
    {
        const QStringView tag = m_xml.qualifiedName();
        element->name = likely && likely->name == tag ? likely->name : intern(tag);
        readAttributes(element);
        const bool colour =
            element->name == QLatin1String("color") || element->name == QLatin1String("bgcolor");
        if (colour)
            element->rgb.resize(3);
        const bool itemList = element->name == QLatin1String("bsbDropdownItemList");
        static const QLatin1String components[3] = {QLatin1String("r"), QLatin1String("g"),
                                                    QLatin1String("b")};
        bool firstSeen = false;
        std::array<bool, 3> componentSeen{};
        int depth = 0;               // of the current node below the element
        QString *textInto = nullptr; // a colour component being read
        int textDepth = 0;
        PanelXmlElement::Item *item = nullptr; // the bsbDropdownItem being read
        std::array<bool, 3> fieldSeen{};
        QString *fieldInto = nullptr; // an item field whose first child is due
        QString blanks;               // whitespace directly inside the element before any node
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = next();
            if (token == QXmlStreamReader::EndElement) {
                if (depth == 0) {
                    // A text of blanks alone is the element's value (a label of spaces), not
                    // layout between nodes.
                    if (!firstSeen && !blanks.isEmpty()) {
                        element->value = blanks;
                        if (wantText)
                            element->text = blanks;
                    }
                    return;
                }
                if (textInto && depth == textDepth)
                    textInto = nullptr;
                if (depth == 2)
                    fieldInto = nullptr; // an item field without a child
                if (depth == 1)
                    item = nullptr;
                --depth;
                continue;
            }
            if (!isNode()) {
                if (depth == 0 && !firstSeen && token == QXmlStreamReader::Characters)
                    blanks += m_xml.text();
                continue;
            }
            // This node lies at depth + 1.
            if (!firstSeen) {
                firstSeen = true;
                if (likely && token == QXmlStreamReader::Characters
                    && likely->value.size() == m_xml.text().size() && likely->value == m_xml.text())
                    element->value = likely->value;
                else
                    element->value = nodeValue();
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
    void readObject(PanelXmlObject *object)
    {
        object->type = intern(m_xml.attributeValue(QLatin1String("type")));
        object->version = intern(m_xml.attributeValue(QLatin1String("version")));
        object->start = m_xml.tagStart();
        // Widgets of a kind list the same elements in the same order, many with the same
        // values: the last widget of its kind is the likely one.
        QList<PanelXmlElement> &likely = m_lastOfKind[object->type];
        object->children.reserve(likely.size());
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = next();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token == QXmlStreamReader::StartElement) {
                const qsizetype index = object->children.size();
                PanelXmlElement &child = object->children.emplace_back();
                child.start = m_xml.tagStart();
                readElement(&child, false, index < likely.size() ? &likely.at(index) : nullptr);
                child.end = m_xml.characterOffset();
            }
        }
        object->end = m_xml.characterOffset();
        likely = object->children; // shared, not copied
    }

private:
    QHash<QString, QString> m_names;
    std::array<QString, 61> m_recentNames;
    QHash<QString, QList<PanelXmlElement>> m_lastOfKind; // the last bsbObject's children, by type
};

QString withoutByteOrderMark(const QString &text)
{
    return text.startsWith(ByteOrderMark) ? text.mid(1) : text;
}

template <typename Tokens> void readPanel(Reader<Tokens> &reader, PanelXmlRead *read)
{
    Tokens &xml = reader.m_xml;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.next();
        if (token == QXmlStreamReader::EndElement)
            return;
        if (!reader.isNode())
            continue;
        PanelXmlNode node;
        if (token != QXmlStreamReader::StartElement) {
            node.name = reader.nodeName();
            read->nodes.append(node);
            continue;
        }
        node.name = reader.intern(xml.qualifiedName());
        if (node.name == QLatin1String("bsbObject")) {
            node.kind = PanelXmlNode::Object;
            node.index = read->objects.size();
            read->objects.emplace_back();
            reader.readObject(&read->objects.last());
        } else {
            node.kind = PanelXmlNode::Element;
            node.index = read->elements.size();
            read->elements.emplace_back();
            reader.readElement(&read->elements.last(), true);
        }
        read->nodes.append(node);
    }
}

// Reads the whole text of read->source: its first bsbPanel element, and how many there are.
template <typename Tokens> void readDocument(Tokens &tokens, PanelXmlRead *read)
{
    Reader<Tokens> reader(tokens);
    bool panelRead = false;
    while (!tokens.atEnd()) {
        reader.next();
        if (!panelRead && reader.m_panels == 1) {
            panelRead = true;
            readPanel(reader, read); // the first one, whose start tag this is
        }
    }
    read->panelCount = reader.m_panels;
    read->hasDocumentType = reader.m_documentType;
}

// Reads the first element of the text as a widget's element.
template <typename Tokens> bool readObjectDocument(Tokens &tokens, PanelXmlObject *object)
{
    Reader<Tokens> reader(tokens);
    bool objectRead = false;
    while (!tokens.atEnd()) {
        if (reader.next() == QXmlStreamReader::StartElement && !objectRead) {
            reader.readObject(object);
            objectRead = true;
        }
    }
    return objectRead;
}

} // namespace

QString PanelXmlElement::attribute(QLatin1String attributeName) const
{
    for (const Attribute &attribute : attributes) {
        if (attribute.name == attributeName)
            return attribute.value;
    }
    return QString();
}

bool scanPanelXml(const QString &text, PanelXmlRead *read)
{
    *read = PanelXmlRead();
    read->source = withoutByteOrderMark(text);
    PanelXmlScanner tokens(read->source);
    readDocument(tokens, read);
    if (tokens.gaveUp())
        return false;
    read->wellFormed = true;
    return true;
}

PanelXmlRead streamPanelXml(const QString &text)
{
    PanelXmlRead read;
    read.source = withoutByteOrderMark(text);
    XmlStreamTokens tokens(read.source, false); // as the document model read panels
    readDocument(tokens, &read);
    if (tokens.reader().hasError()) {
        PanelXmlRead failed;
        failed.errorMessage = tokens.reader().errorString();
        failed.errorLine = int(tokens.reader().lineNumber());
        return failed;
    }
    read.wellFormed = true;
    return read;
}

PanelXmlRead readPanelXml(const QString &text)
{
    PanelXmlRead read;
    if (scanPanelXml(text, &read))
        return read;
    return streamPanelXml(text);
}

bool readPanelXmlObject(const QString &text, PanelXmlObject *object, QString *source)
{
    *source = withoutByteOrderMark(text);
    {
        PanelXmlObject scanned;
        PanelXmlScanner tokens(*source);
        const bool read = readObjectDocument(tokens, &scanned);
        if (!tokens.gaveUp()) {
            *object = std::move(scanned);
            return read;
        }
    }
    XmlStreamTokens tokens(*source, false);
    const bool read = readObjectDocument(tokens, object);
    return read && !tokens.reader().hasError();
}
