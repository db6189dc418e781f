#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <QXmlStreamReader>

/// A small XML tokenizer for the plain XML panels are made of: elements, attributes, text, the
/// five predefined entities and numeric character references. It gives the tokens
/// QXmlStreamReader gives for such a text (namespace processing off), at a fraction of the
/// cost, and gives up (Invalid, gaveUp()) at anything else: a declaration, document type,
/// comment, CDATA section, processing instruction, prefixed or non-ASCII name, another entity,
/// and every error. A caller that meets gaveUp() reads the whole text again with
/// QXmlStreamReader, which reads or reports it as it always has.
///
/// Views it returns point into the text given (which must outlive the scanner) or into the
/// scanner, and hold until the next readNext(). Any thread.
class PanelXmlScanner
{
public:
    explicit PanelXmlScanner(QStringView text);

    /// The next token: StartElement, EndElement, Characters (within the root element only),
    /// EndDocument once the root element is closed and only whitespace follows, or Invalid
    /// when the scanner gives up (then atEnd() and gaveUp()).
    QXmlStreamReader::TokenType readNext();
    QXmlStreamReader::TokenType tokenType() const { return m_token; }
    bool atEnd() const { return m_token == QXmlStreamReader::EndDocument || m_gaveUp; }
    /// True once the text held something the scanner does not read.
    bool gaveUp() const { return m_gaveUp; }

    /// The name of the element whose start or end tag is the current token.
    QStringView qualifiedName() const { return m_name; }
    /// The text of a Characters token, references resolved and line ends made "\n".
    QStringView text() const { return m_text; }
    /// A Characters token made of spaces, tabs and line ends only, written out (a character
    /// reference to a space is text, as for QXmlStreamReader).
    bool isWhitespace() const { return m_whitespace; }
    /// Never: the scanner gives up at a CDATA section (for the interface of XmlStreamTokens).
    bool isCDATA() const { return false; }

    /// The attributes of the current start tag, in the order written; values resolved and
    /// normalised (a tab or line end is a space).
    qsizetype attributeCount() const { return m_attributes.size(); }
    QStringView attributeName(qsizetype index) const { return m_attributes[index].name; }
    QStringView attributeValue(qsizetype index) const;
    /// The value of the named attribute of the current start tag, empty when it has none.
    QStringView attributeValue(QLatin1String name) const;

    /// Where the current start tag's '<' stands in the text.
    qsizetype tagStart() const { return m_tagStart; }
    /// Where the current token ends in the text (for a tag: after its '>').
    qsizetype characterOffset() const { return m_offset; }

private:
    struct Attribute
    {
        QStringView name;
        QStringView raw;  // as written, when it needs no resolving
        QString resolved; // else the value resolved (not null)
    };

    QXmlStreamReader::TokenType giveUp();
    QXmlStreamReader::TokenType readStartTag();
    QXmlStreamReader::TokenType readEndTag();
    QXmlStreamReader::TokenType readText();
    bool readName(QStringView *name);
    void skipSpace();
    bool readReference(QString *into);
    bool readAttributeValue(Attribute *attribute);

    const char16_t *m_begin;
    const char16_t *m_at;
    const char16_t *m_end;
    QXmlStreamReader::TokenType m_token = QXmlStreamReader::NoToken;
    bool m_gaveUp = false;
    bool m_rootSeen = false;
    bool m_emptyElement = false; // the current start tag ended with "/>": its end is due
    QVarLengthArray<QStringView, 16> m_open; // the names of the open elements
    QStringView m_name;
    QStringView m_text;
    QString m_textBuffer; // a text that needed resolving
    bool m_whitespace = false;
    QVarLengthArray<Attribute, 4> m_attributes;
    qsizetype m_tagStart = 0;
    qsizetype m_offset = 0;
};
