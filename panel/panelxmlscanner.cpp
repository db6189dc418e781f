/*
 * Splits a text of plain XML into QXmlStreamReader's token types without building a tree. readNext
 * looks at the character under m_at and hands over to readStartTag, readEndTag or readText, which
 * move m_at past what they read and set m_offset and m_token. Names, and the values and texts that
 * need no resolving, are views into the text given, so that text must outlive the scanner. m_open
 * holds the names of the elements still open, against which end tags are matched. Whatever the
 * scanner does not read ends in giveUp, and readPanelXml and readPanelXmlObject then start again
 * with Qt's reader.
 */
#include "panelxmlscanner.h"

namespace {

// The four white space characters of XML; QChar::isSpace would also take others, such as the
// no-break space.
bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Names of the ASCII letters, digits, '_', '-' and '.' only: a prefix (':') or a letter
// outside ASCII is left to QXmlStreamReader.
bool isNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// A character that may stand in a text or attribute value as it is, whatever its
// neighbours: not a control character (tab and line ends are handled apart), not half of a
// surrogate pair, not U+FFFE or U+FFFF.
bool isPlain(char16_t c)
{
    return c >= 0x20 && (c < 0xD800 || (c >= 0xE000 && c < 0xFFFE));
}

// Judges a whole code point, for numeric references: unlike isPlain it takes tab, line ends and
// characters above U+FFFF, so a reference to 9 passes and one to 0 does not.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

PanelXmlScanner::PanelXmlScanner(QStringView text)
    : m_begin(text.utf16())
    , m_at(text.utf16())
    , m_end(text.utf16() + text.size())
{}

// The index must be below the attribute count; it is not checked here. A null resolved string
// means that raw holds the value, so a resolved value must not be null even when it is empty.
QStringView PanelXmlScanner::attributeValue(qsizetype index) const
{
    const Attribute &attribute = m_attributes[index];
    return attribute.resolved.isNull() ? attribute.raw : QStringView(attribute.resolved);
}

QStringView PanelXmlScanner::attributeValue(QLatin1String name) const
{
    for (qsizetype i = 0; i < m_attributes.size(); ++i) {
        if (m_attributes[i].name == name)
            return attributeValue(i);
    }
    return {};
}

// Returns the Invalid token so that a caller can end with it in one statement. Tokens given
// earlier are not taken back: whoever used them must ask gaveUp() before keeping the result.
QXmlStreamReader::TokenType PanelXmlScanner::giveUp()
{
    m_gaveUp = true;
    m_token = QXmlStreamReader::Invalid;
    return m_token;
}

QXmlStreamReader::TokenType PanelXmlScanner::readNext()
{
    if (atEnd())
        return m_token;
    // Attributes last until the next call: a view of a resolved value must be copied before it.
    if (!m_attributes.isEmpty())
        m_attributes.clear();
    // The second token of an empty-element tag: readStartTag gave the StartElement and has already
    // moved past the "/>".
    if (m_emptyElement) {
        m_emptyElement = false; // its name and offset are the start tag's
        return m_token = QXmlStreamReader::EndElement;
    }
    // Goes round again only after space outside the root element; what follows is then '<' or the
    // end, and both return.
    for (;;) {
        if (m_at == m_end) {
            if (!m_rootSeen || !m_open.isEmpty())
                return giveUp(); // no element, or one left open
            m_offset = m_at - m_begin;
            m_name = QStringView();
            return m_token = QXmlStreamReader::EndDocument;
        }
        if (*m_at == u'<') {
            if (m_at + 1 == m_end)
                return giveUp();
            if (m_at[1] == u'/')
                return readEndTag();
            if (m_at[1] == u'!' || m_at[1] == u'?')
                return giveUp(); // comment, CDATA, document type, declaration, instruction
            return readStartTag();
        }
        if (!m_open.isEmpty())
            return readText();
        // Before or after the root element: whitespace only.
        skipSpace();
        if (m_at != m_end && *m_at != u'<')
            return giveUp();
    }
}

void PanelXmlScanner::skipSpace()
{
    while (m_at != m_end && isSpace(*m_at))
        ++m_at;
}

// On failure m_at and *name stay as they were.
bool PanelXmlScanner::readName(QStringView *name)
{
    const char16_t *start = m_at;
    if (m_at == m_end || !isNameStart(*m_at))
        return false;
    ++m_at;
    while (m_at != m_end && isNameChar(*m_at))
        ++m_at;
    *name = QStringView(start, m_at - start);
    return true;
}

QXmlStreamReader::TokenType PanelXmlScanner::readStartTag()
{
    if (m_rootSeen && m_open.isEmpty())
        return giveUp(); // a second root element
    // The offset of the '<'. With m_offset, which after the element's end token lies one past its
    // last '>', it gives readObject the range [start, end).
    m_tagStart = m_at - m_begin;
    ++m_at; // '<'
    if (!readName(&m_name))
        return giveUp();
    for (;;) {
        // Remembers where the last name or value ended: an attribute must be set apart by space,
        // while '>' and "/>" may follow directly.
        const char16_t *beforeSpace = m_at;
        skipSpace();
        if (m_at == m_end)
            return giveUp();
        if (*m_at == u'>') {
            ++m_at;
            m_open.append(m_name);
            break;
        }
        if (*m_at == u'/') {
            if (m_at + 1 == m_end || m_at[1] != u'>')
                return giveUp();
            m_at += 2;
            // The name is not put on m_open, as readNext makes the end token from this flag and no
            // end tag will come to remove it.
            m_emptyElement = true;
            break;
        }
        if (m_at == beforeSpace)
            return giveUp(); // a name or value runs into what follows it
        Attribute &attribute = m_attributes.emplace_back();
        // A name beginning with xmlns may declare a namespace, which is left to Qt's reader.
        // readName stops at ':', so a declaration with a prefix is caught here too.
        if (!readName(&attribute.name) || attribute.name.startsWith(u"xmlns"))
            return giveUp();
        skipSpace();
        if (m_at == m_end || *m_at != u'=')
            return giveUp();
        ++m_at;
        skipSpace();
        if (!readAttributeValue(&attribute))
            return giveUp();
        // The new attribute is the last in the list; the bound keeps it from being compared with
        // itself.
        for (qsizetype i = 0; i + 1 < m_attributes.size(); ++i) {
            if (m_attributes[i].name == attribute.name)
                return giveUp(); // written twice
        }
    }
    m_rootSeen = true;
    m_offset = m_at - m_begin;
    return m_token = QXmlStreamReader::StartElement;
}

QXmlStreamReader::TokenType PanelXmlScanner::readEndTag()
{
    m_at += 2; // "</"
    if (!readName(&m_name))
        return giveUp();
    skipSpace();
    if (m_at == m_end || *m_at != u'>')
        return giveUp();
    ++m_at;
    // Only the innermost open element may end here: when a holds b, an end tag for a that comes
    // before the one for b gives up.
    if (m_open.isEmpty() || m_open.last() != m_name)
        return giveUp();
    m_open.removeLast();
    m_offset = m_at - m_begin;
    return m_token = QXmlStreamReader::EndElement;
}

// At '&': appends the character referred to and moves past the ';'.
bool PanelXmlScanner::readReference(QString *into)
{
    const char16_t *start = m_at + 1;
    const char16_t *semicolon = start;
    // The longest reference read here is "&#x10FFFF;" with a few leading zeros.
    while (semicolon != m_end && *semicolon != u';' && semicolon - start < 12)
        ++semicolon;
    // Up to 12 characters may stand before the ';'. "#x10FFFF" has 8, which leaves room for four
    // leading zeros; a longer reference fails here.
    if (semicolon == m_end || *semicolon != u';')
        return false;
    const QStringView name(start, semicolon - start);
    char32_t c = 0;
    if (name == u"amp") {
        c = u'&';
    } else if (name == u"lt") {
        c = u'<';
    } else if (name == u"gt") {
        c = u'>';
    } else if (name == u"quot") {
        c = u'"';
    } else if (name == u"apos") {
        c = u'\'';
    } else if (name.startsWith(u'#') && name.size() > 1) {
        // XML writes the hexadecimal mark in lower case; an 'X' is taken for a decimal digit and
        // fails below.
        const bool hex = name.at(1) == u'x';
        const QStringView digits = name.mid(hex ? 2 : 1);
        if (digits.isEmpty())
            return false;
        for (const QChar digit : digits) {
            const char16_t d = digit.unicode();
            int value = -1;
            if (d >= u'0' && d <= u'9')
                value = d - u'0';
            else if (hex && d >= u'a' && d <= u'f')
                value = d - u'a' + 10;
            else if (hex && d >= u'A' && d <= u'F')
                value = d - u'A' + 10;
            if (value < 0)
                return false;
            // For "#x41" c becomes 4, then 4 * 16 + 1 = 65, the letter A. The check after each
            // digit keeps c at 0x10FFFF or less, so the next multiplication cannot overflow 32
            // bits.
            c = c * (hex ? 16 : 10) + char32_t(value);
            if (c > 0x10FFFF)
                return false;
        }
        if (!isXmlCharacter(c))
            return false;
    } else {
        return false; // an entity a document type would have to declare
    }
    // One UTF-16 unit cannot hold such a character: U+1F600 is appended as the pair D83D DE00.
    if (c > 0xFFFF) {
        const char32_t ucs4[1] = {c};
        into->append(QString::fromUcs4(ucs4, 1));
    } else {
        into->append(QChar(char16_t(c)));
    }
    m_at = semicolon + 1;
    return true;
}

// The first loop looks for the closing quote and, when nothing needs changing, leaves the value as
// a view in raw. Otherwise the part already passed is copied into resolved and the second loop
// goes on from there.
bool PanelXmlScanner::readAttributeValue(Attribute *attribute)
{
    if (m_at == m_end || (*m_at != u'"' && *m_at != u'\''))
        return false;
    const char16_t quote = *m_at++;
    const char16_t *start = m_at;
    while (m_at != m_end && *m_at != quote && isPlain(*m_at) && *m_at != u'&' && *m_at != u'<')
        ++m_at;
    if (m_at != m_end && *m_at == quote) {
        attribute->raw = QStringView(start, m_at - start);
        ++m_at;
        return true;
    }
    // References to resolve, tabs and line ends to make spaces, or a character to check.
    QString &value = attribute->resolved;
    value = QString(reinterpret_cast<const QChar *>(start), m_at - start);
    while (m_at != m_end && *m_at != quote) {
        const char16_t c = *m_at;
        // The character goes in as it is: a line end written as a reference stays a line end,
        // while one written raw becomes a space below.
        if (c == u'&') {
            if (!readReference(&value))
                return false;
        } else if (c == u'\r') {
            value.append(QLatin1Char(' ')); // "\r\n" is one line end
            ++m_at;
            if (m_at != m_end && *m_at == u'\n')
                ++m_at;
        } else if (c == u'\t' || c == u'\n') {
            value.append(QLatin1Char(' '));
            ++m_at;
        } else if (c == u'<') {
            return false;
        } else if (isPlain(c)) {
            value.append(QChar(c));
            ++m_at;
        } else if (QChar::isHighSurrogate(c) && m_at + 1 != m_end
                   && QChar::isLowSurrogate(m_at[1])) {
            // isPlain refuses either half of a surrogate pair, so both are checked and taken
            // together; a lone half fails.
            value.append(QChar(c));
            value.append(QChar(m_at[1]));
            m_at += 2;
        } else {
            return false;
        }
    }
    if (m_at == m_end)
        return false;
    ++m_at;
    if (value.isNull())
        value = QLatin1String(""); // resolved, and empty
    return true;
}

// The run up to the next '<' is one token, references included. The end of the text ends it too,
// and readNext then gives up on the element left open.
QXmlStreamReader::TokenType PanelXmlScanner::readText()
{
    const char16_t *start = m_at;
    bool whitespace = true;
    // Most text needs no resolving: a view of the text read.
    while (m_at != m_end) {
        const char16_t c = *m_at;
        if (c == u'<')
            break;
        if (c == u' ' || c == u'\t' || c == u'\n') {
            ++m_at;
            continue;
        }
        // A '\r' is not plain and stops the view, as it must become '\n'; ']' stops it so that the
        // second loop can look for "]]>".
        if (!isPlain(c) || c == u'&' || c == u']')
            break;
        whitespace = false;
        ++m_at;
    }
    m_offset = m_at - m_begin;
    if (m_at == m_end || *m_at == u'<') {
        m_text = QStringView(start, m_at - start);
        m_whitespace = whitespace;
        return m_token = QXmlStreamReader::Characters;
    }
    // The buffer is reused, so an m_text that points into it holds until the next text that needs
    // resolving.
    m_textBuffer.resize(0);
    m_textBuffer.append(reinterpret_cast<const QChar *>(start), m_at - start);
    while (m_at != m_end && *m_at != u'<') {
        const char16_t c = *m_at;
        if (c == u'&') {
            if (!readReference(&m_textBuffer))
                return giveUp();
            whitespace = false; // a reference is text, even to a space
        } else if (c == u'\r') {
            m_textBuffer.append(QLatin1Char('\n')); // "\r\n" is one line end
            ++m_at;
            if (m_at != m_end && *m_at == u'\n')
                ++m_at;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            m_textBuffer.append(QChar(c));
            ++m_at;
        } else if (c == u']') {
            // One or two ']' without the '>' are ordinary text. The length test keeps the look
            // ahead inside the text.
            if (m_end - m_at >= 3 && m_at[1] == u']' && m_at[2] == u'>')
                return giveUp(); // not allowed in text
            m_textBuffer.append(QChar(c));
            whitespace = false;
            ++m_at;
        } else if (isPlain(c)) {
            m_textBuffer.append(QChar(c));
            whitespace = false;
            ++m_at;
        } else if (QChar::isHighSurrogate(c) && m_at + 1 != m_end
                   && QChar::isLowSurrogate(m_at[1])) {
            m_textBuffer.append(QChar(c));
            m_textBuffer.append(QChar(m_at[1]));
            whitespace = false;
            m_at += 2;
        } else {
            return giveUp(); // a character XML does not allow
        }
    }
    m_offset = m_at - m_begin;
    m_text = m_textBuffer;
    // Still true when the run held nothing but raw spaces, tabs and line ends; Reader::isNode does
    // not count such a token as a node.
    m_whitespace = whitespace;
    return m_token = QXmlStreamReader::Characters;
}
