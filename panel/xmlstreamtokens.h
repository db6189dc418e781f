#pragma once

#include <QString>
#include <QXmlStreamReader>

/// Qt's stream reader with the interface of PanelXmlScanner, so that one reading of tokens
/// serves both: the scanner for plain XML, this reader for the texts the scanner gives up on.
/// The text must outlive it. Any thread.
class XmlStreamTokens
{
public:
    /// namespaceProcessing false: a prefix is part of a name, declared or not.
    XmlStreamTokens(const QString &text, bool namespaceProcessing)
        : m_text(text)
        , m_xml(text)
    {
        m_xml.setNamespaceProcessing(namespaceProcessing);
    }

    QXmlStreamReader::TokenType readNext() { return m_xml.readNext(); }
    QXmlStreamReader::TokenType tokenType() const { return m_xml.tokenType(); }
    bool atEnd() const { return m_xml.atEnd(); }
    QStringView qualifiedName() const { return m_xml.qualifiedName(); }
    QStringView text() const { return m_xml.text(); }
    bool isWhitespace() const { return m_xml.isWhitespace(); }
    bool isCDATA() const { return m_xml.isCDATA(); }
    qsizetype attributeCount() const { return m_xml.attributes().size(); }
    QStringView attributeName(qsizetype index) const
    {
        return m_xml.attributes().at(index).qualifiedName();
    }
    QStringView attributeValue(qsizetype index) const
    {
        return m_xml.attributes().at(index).value();
    }
    QStringView attributeValue(QLatin1String name) const { return m_xml.attributes().value(name); }
    /// Where the current start tag's '<' stands. The reader's offset stands after the tag's
    /// '>', and no '<' can stand inside a tag.
    qsizetype tagStart() const
    {
        return m_text.lastIndexOf(QLatin1Char('<'), m_xml.characterOffset() - 1);
    }
    qsizetype characterOffset() const { return m_xml.characterOffset(); }

    /// The reader itself: for comments, processing instructions and errors.
    const QXmlStreamReader &reader() const { return m_xml; }

private:
    const QString &m_text;
    QXmlStreamReader m_xml;
};
