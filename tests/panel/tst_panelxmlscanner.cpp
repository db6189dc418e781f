// The panel's own XML scanner against Qt's stream reader: every text read both ways gives the
// same read, field by field, null strings apart from empty ones; the texts the scanner does
// not read itself (document types, CDATA, comments, other entities, malformed text ...) are
// read by the stream reader, errors included.

#include "panel/panelxmlreader.h"
#include "panel/panelxmlscanner.h"
#include "panel/xmlstreamtokens.h"

#include "tests/testing.h"
#include "xmlmutation.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A null string becomes the bare word null, an empty one a pair of quotes, and the text "null"
// keeps its quotes, so the three never look alike. Line ends and tabs are escaped to keep each
// entry of a dump on one line.
QString shown(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("null");
    QString escaped = text;
    escaped.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    escaped.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Everything the element holds goes into one line, so two elements compare equal only if names,
// values, attributes, colour components, drop-down items and offsets all agree. Lists are written
// in their own order, which makes a changed order a difference too.
QString shown(const PanelXmlElement &element)
{
    QStringList fields{shown(element.name), shown(element.value), shown(element.text)};
    for (const PanelXmlElement::Attribute &attribute : element.attributes)
        fields << QStringLiteral("@") + shown(attribute.name) + QLatin1Char('=')
                      + shown(attribute.value);
    for (const QString &component : element.rgb)
        fields << QStringLiteral("rgb ") + shown(component);
    for (const PanelXmlElement::Item &item : element.items)
        fields << QStringLiteral("item ") + shown(item.name) + QLatin1Char(' ') + shown(item.value)
                      + QLatin1Char(' ') + shown(item.stringValue);
    // The brackets stand for a half-open range: the end is the offset just after the element's
    // last character.
    fields << QStringLiteral("[%1, %2)").arg(element.start).arg(element.end);
    return fields.join(QLatin1Char(' '));
}

QStringList dump(const PanelXmlObject &object)
{
    QStringList lines{QStringLiteral("object %1 %2 [%3, %4)")
                          .arg(shown(object.type), shown(object.version))
                          .arg(object.start)
                          .arg(object.end)};
    for (const PanelXmlElement &child : object.children)
        lines << QStringLiteral("  child ") + shown(child);
    return lines;
}

// All a read holds, a line each.
QStringList dump(const PanelXmlRead &read)
{
    QStringList lines;
    lines << QStringLiteral("well-formed %1, error %2 at line %3")
                 .arg(read.wellFormed)
                 .arg(shown(read.errorMessage))
                 .arg(read.errorLine);
    lines << QStringLiteral("panels %1, document type %2")
                 .arg(read.panelCount)
                 .arg(read.hasDocumentType);
    lines << QStringLiteral("source ") + shown(read.source);
    for (const PanelXmlNode &node : read.nodes)
        lines
            << QStringLiteral("node %1 %2 %3").arg(node.kind).arg(shown(node.name)).arg(node.index);
    for (const PanelXmlElement &element : read.elements)
        lines << QStringLiteral("element ") + shown(element);
    for (const PanelXmlObject &object : read.objects)
        lines << dump(object);
    return lines;
}

// Every token, as a line: what a reader of either kind gives its users (a text's offset is
// not one: Qt's reader stands one character further there).
template <typename Tokens> QStringList tokensOf(Tokens &tokens)
{
    QStringList lines;
    while (!tokens.atEnd()) {
        const QXmlStreamReader::TokenType token = tokens.readNext();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            continue; // the scanner has none
        // The two offsets enclose the tag: tagStart is where it begins and characterOffset, read
        // after readNext, is where it ends.
        case QXmlStreamReader::StartElement:
            lines << QStringLiteral("start %1 [%2, %3)")
                         .arg(tokens.qualifiedName())
                         .arg(tokens.tagStart())
                         .arg(tokens.characterOffset());
            for (qsizetype i = 0; i < tokens.attributeCount(); ++i)
                lines << QStringLiteral("  %1=%2").arg(tokens.attributeName(i),
                                                       shown(tokens.attributeValue(i).toString()));
            break;
        case QXmlStreamReader::EndElement:
            lines << QStringLiteral("end %1 %2")
                         .arg(tokens.qualifiedName())
                         .arg(tokens.characterOffset());
            break;
        // Whether a text counts as whitespace is compared as well as its characters, since a
        // reference such as &#32; gives a space that plain comparison of the text could not tell
        // from a written one.
        case QXmlStreamReader::Characters:
            lines << QStringLiteral("text %1 whitespace %2 CDATA %3")
                         .arg(shown(tokens.text().toString()))
                         .arg(tokens.isWhitespace())
                         .arg(tokens.isCDATA());
            break;
        default:
            lines << QStringLiteral("token %1 at %2").arg(token).arg(tokens.characterOffset());
        }
    }
    return lines;
}

// Where the scanner reads a text itself: its tokens are those of Qt's reader, with or
// without namespace processing (the panel reads without, a saved panel is laid out with).
void compareTokens(const QString &text)
{
    PanelXmlScanner scanner(text);
    // The scanner finds out that it cannot read a text only on the way through, so the tokens are
    // collected first and gaveUp is asked afterwards. Tokens listed before it gave up are thrown
    // away.
    const QStringList scanned = tokensOf(scanner);
    if (scanner.gaveUp())
        return;
    for (const bool namespaces : {false, true}) {
        // A fresh reader for each round, as the one before has been read to its end.
        XmlStreamTokens streamed(text, namespaces);
        // A failing QCOMPARE leaves only this function, so callers have to ask currentTestFailed
        // before they go on.
        QCOMPARE(scanned, tokensOf(streamed));
    }
}

// A widget element around the given children.
QString object(const char *children)
{
    // The children are decoded as UTF-8, so rows can write characters outside ASCII as byte
    // escapes, such as \xF0\x9D\x84\x9E for a single character.
    return QStringLiteral("<bsbObject type=\"BSBKnob\" version=\"2\">")
           + QString::fromUtf8(children) + QStringLiteral("</bsbObject>");
}

// A panel with the given nodes and one widget element with the given children.
QString panel(const char *nodes, const char *children = "<x>1</x>")
{
    // The widget element comes after the given nodes, so nearly every row built with this also
    // gets the test of a widget element read alone.
    return QStringLiteral("<bsbPanel>") + QString::fromUtf8(nodes) + object(children)
           + QStringLiteral("</bsbPanel>");
}

} // namespace

class tst_PanelXmlScanner : public QObject
{
    Q_OBJECT
private slots:
    void readsAsTheStreamReader_data();
    void readsAsTheStreamReader();
    void mutatedPanelsReadAsTheStreamReader();
};

void tst_PanelXmlScanner::readsAsTheStreamReader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scanned"); // the scanner reads it itself

    // The fixtures panels are tested with; those that hold what only the stream reader
    // reads go to it.
    const QStringList streamed{QStringLiteral("panelxml/declaration.xml"),
                               QStringLiteral("panelxml/dropdowns.xml"),
                               QStringLiteral("panelxml/entities-dtd.xml"),
                               QStringLiteral("panelxml/panel-nodes.xml"),
                               QStringLiteral("panelxml/prefixes.xml"),
                               QStringLiteral("panelxml/unknown-elements.xml")};
    QStringList fixtures{QStringLiteral("panel_controls.xml"), QStringLiteral("panel_text.xml"),
                         QStringLiteral("panel_buttons.xml"),
                         QStringLiteral("panel-placeholders.xml")};
    // A new file in this directory is expected to be read by the scanner itself unless its name is
    // added to the list above.
    const QStringList names = QDir(::fixture(QStringLiteral("panelxml")))
                                  .entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        fixtures << QStringLiteral("panelxml/") + name;
    for (const QString &name : fixtures) {
        const QString text = fixtureText(name);
        // An empty text would still give equal dumps on both sides, so a fixture without content
        // is stopped here.
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        QTest::newRow(qPrintable(name)) << text << !streamed.contains(name);
    }

    // clang-format off
    // Plain XML: the scanner reads it.
    QTest::newRow("predefined entities")
        << panel("<label>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;</label>",
                 "<objectName>&amp;x</objectName><description>a&lt;b</description>") << true;
    // U+1F3B5 and U+10FFFF lie outside the BMP and take two UTF-16 units each; the second is the
    // last code point there is. A carriage return written as &#13; stays one, unlike a plain
    // carriage return, which becomes a line feed.
    QTest::newRow("character references")
        << panel("<label>&#65;&#x42;&#x0063;&#233;&#x1F3B5;&#x10FFFF;</label>",
                 "<objectName>&#x41;</objectName><text>&#13;&#9;&#10;</text>") << true;
    // Mixes spaces written as such with spaces written as references, alone and side by side,
    // where a test for blank text could come out differently.
    QTest::newRow("a reference to a space is text")
        << panel("<label>&#32;</label><objectName> &#x20; </objectName>",
                 "<objectName>&#32;</objectName><description>  &#10;</description>") << true;
    // XML turns CR LF and a lone CR into one line feed each, so the label "a\r\nb\rc\n\r\rd" reads
    // as "a\nb\nc\n\n\nd". The offsets still count the characters as written, so the scanner must
    // not take them from the converted text.
    QTest::newRow("line ends in text")
        << panel("<label>a\r\nb\rc\n\r\rd</label>\r\n", "\r\n<description>x\r\n\r</description>"
                 "\r\n<e>\r\n</e>\r") << true;
    // In attribute values XML turns a plain tab or line end into a space, with CR LF giving one,
    // while characters written as references stay as they are: b reads as "tab line end cr x", but
    // d keeps its line feed, tab and carriage return. Both kinds of quotes and spaces around the
    // equals sign are covered too.
    QTest::newRow("attribute values")
        << QStringLiteral("<bsbPanel><label a = 'single \"q\"' b=\"tab\tline\nend\r\ncr\rx\""
                          " c=\"\" d=\"&lt;&amp;&gt;&#10;&#x9;&#13;&apos;\">t</label>") + object(
                          "<mouseControl act=\"&quot;jump&quot;\">continuous</mouseControl>"
                          "<randomizable group  =  '3'  >true</randomizable>"
                          "<empty a=\"\" b=''/>")
           + QStringLiteral("</bsbPanel>") << true;
    // The forms in which an element has no real content: closed in its own tag, opened and closed
    // at once, or holding only whitespace. These are the cases where null and empty strings are
    // easily confused.
    QTest::newRow("empty and whitespace elements")
        << panel("<label/><objectName></objectName><x> </x><y>\n\t</y><uuid />",
                 "<objectName/><description></description><x>  </x><value attr=\"1\"/>"
                 "<y\n>2</y\n>") << true;
    // Puts text, an element or whitespace first in turn, so that the value taken from the first
    // node and the text of the whole element come apart.
    QTest::newRow("first node of an element")
        << panel("<label>  <b>inner</b>after</label><objectName>before<b>x</b>after</objectName>",
                 "<objectName><n>inner</n>text</objectName><description>text<n>inner</n>"
                 "</description><label>\n  <n/>\n</label>") << true;
    QTest::newRow("text and unknown elements of the panel")
        << panel("text<x>1</x>more<unknown a=\"1\">t<deep>u</deep></unknown><bsbGroup/>") << true;
    // Covers a component given twice, one with an element inside it, an empty one, one padded with
    // whitespace and one that is not a direct child of the colour.
    QTest::newRow("colours")
        << panel("<bgcolor mode=\"background\"><r>1</r><g>2</g><b>3</b></bgcolor>",
                 "<color><r>1<i>0</i>2</r><r>9</r><g/><b>\n 7 \n</b><x>5</x></color>"
                 "<bgcolor mode=\"nobackground\"><b>3</b><g> </g></bgcolor>"
                 "<color><other><r>8</r></other></color>") << true;
    // Covers items with parts in another order, missing, repeated or beginning with a nested
    // element, and an item that lies one level too deep under <other>.
    QTest::newRow("drop-down items")
        << panel("", "<bsbDropdownItemList mode=\"value\">"
                     "<bsbDropdownItem><name>one</name><value>1</value>"
                     "<stringvalue>uno</stringvalue></bsbDropdownItem>"
                     "<bsbDropdownItem><value>2</value><name>two</name><name>again</name>"
                     "</bsbDropdownItem>"
                     "<bsbDropdownItem><name><b>x</b>y</name><value> </value>"
                     "<stringvalue/></bsbDropdownItem>"
                     "<other><bsbDropdownItem><name>no</name></bsbDropdownItem></other>"
                     "</bsbDropdownItemList>") << true;
    QTest::newRow("first panel of several, not the root")
        << QStringLiteral("\n  <doc>\n<bsbPanel><label>A</label>") + object("<inner><bsbPanel/>"
                          "</inner>") + QStringLiteral("</bsbPanel><bsbPanel><label>B</label>"
                          "</bsbPanel></doc>\n\n") << true;
    QTest::newRow("no panel") << QStringLiteral("<doc><other/></doc>") << true;
    // The mark stands before the first tag and the note sign outside the BMP counts as two units,
    // so both would shift the offsets if they were counted differently on the two sides.
    QTest::newRow("byte order mark")
        << QChar(0xFEFF) + panel("<label>\xE2\x99\xAA wide \xF0\x9D\x84\x9E</label>",
                                 "<objectName>\xF0\x9D\x84\x9E</objectName>") << true;
    QTest::newRow("names with digits, dots, dashes, underscores")
        << panel("<_a.b-c1>x</_a.b-c1>", "<A9.z-_>y</A9.z-_>") << true;
    QTest::newRow("attributes, text and tags in a few forms")
        << QStringLiteral("<a x=\"1\"  y = '2'>t &amp; u<b/>\r\n <c k=\"v\">w</c></a>\n") << true;
    QTest::newRow("names beginning with xml")
        << panel("<xmlish xmlattr=\"1\">x</xmlish>", "<XML>y</XML>") << true;
    QTest::newRow("widget elements as the panel writes them")
        << panel("<label>Title &amp; more</label>\n<objectName/>\n<x>0</x>\n",
                 "\n    <objectName>amp</objectName>\n    <x>10</x>\n    <y>10</y>\n"
                 "    <uuid>{a1111111-2222-4333-8444-555555555555}</uuid>\n"
                 "    <randomizable group=\"0\">false</randomizable>\n") << true;

    // What the scanner leaves to the stream reader, which reads or rejects it.
    QTest::newRow("declaration")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + panel("") << false;
    // The entity e has its meaning only through the document type, so the text has to be left to
    // the stream reader as a whole.
    QTest::newRow("document type and its entity")
        << QStringLiteral("<!DOCTYPE bsbPanel [<!ENTITY e \"E\">]>") + panel("<label>&e;</label>")
        << false;
    QTest::newRow("comment") << panel("<label>a<!-- c -->b</label>") << false;
    QTest::newRow("CDATA") << panel("", "<description><![CDATA[<b>]]></description>") << false;
    QTest::newRow("processing instruction") << panel("<?pi data?>") << false;
    QTest::newRow("comment after the root") << panel("") + QStringLiteral("<!--c-->") << false;
    QTest::newRow("prefixed element") << panel("<t:label>x</t:label>") << false;
    QTest::newRow("prefixed attribute") << panel("", "<x t:a=\"1\">1</x>") << false;
    QTest::newRow("namespace declaration")
        << QStringLiteral("<bsbPanel xmlns=\"urn:x\"><label>a</label></bsbPanel>") << false;
    QTest::newRow("name outside ASCII") << panel("<\xC3\xA9t\xC3\xA9>x</\xC3\xA9t\xC3\xA9>")
                                        << false;
    // XML itself defines only lt, gt, amp, quot and apos; nbsp is an HTML name and is an error
    // here without a declaration.
    QTest::newRow("undeclared entity") << panel("<label>&nbsp;</label>") << false;
    QTest::newRow("reference to no character") << panel("<label>&#0;</label>") << false;
    // One past U+10FFFF, which the row of character references expects to be read.
    QTest::newRow("reference out of range") << panel("<label>&#x110000;</label>") << false;
    QTest::newRow("reference to a surrogate") << panel("<label>&#xD800;</label>") << false;
    // XML allows only the small x in a hexadecimal reference.
    QTest::newRow("reference with a capital X") << panel("<label>&#X41;</label>") << false;
    QTest::newRow("reference without digits") << panel("<label>&#;</label>") << false;
    QTest::newRow("bare ampersand") << panel("<label>a & b</label>") << false;
    QTest::newRow("unterminated reference") << panel("<label>&amp</label>") << false;
    QTest::newRow("control character") << panel("<label>a\x01</label>") << false;
    QTest::newRow("control character in an attribute") << panel("", "<x a=\"\x02\">1</x>") << false;
    QTest::newRow("lone surrogate") << QStringLiteral("<bsbPanel><label>") + QChar(0xD800)
                                           + QStringLiteral("</label></bsbPanel>") << false;
    QTest::newRow("not a character") << QStringLiteral("<bsbPanel><label>") + QChar(0xFFFF)
                                            + QStringLiteral("</label></bsbPanel>") << false;
    QTest::newRow("]]> in text") << panel("<label>a]]>b</label>") << false;
    // The one row here that the scanner is expected to read: brackets are ordinary text, and only
    // the full sequence ]]> is forbidden.
    QTest::newRow("] and ]] in text") << panel("<label>a]b]]c]</label>") << true;
    QTest::newRow("< in an attribute") << panel("", "<x a=\"<\">1</x>") << false;
    QTest::newRow("attribute twice") << panel("", "<x a=\"1\" a=\"2\">1</x>") << false;
    QTest::newRow("attributes run together") << panel("", "<x a=\"1\"b=\"2\">1</x>") << false;
    QTest::newRow("attribute without quotes") << panel("", "<x a=1>1</x>") << false;
    QTest::newRow("attribute without value") << panel("", "<x a>1</x>") << false;
    QTest::newRow("unclosed attribute value") << QStringLiteral("<bsbPanel a=\"1>") << false;
    QTest::newRow("mismatched end tag") << panel("<label>a</lable>") << false;
    QTest::newRow("end tag with attributes") << panel("<label>a</label x=\"1\">") << false;
    QTest::newRow("unclosed element") << QStringLiteral("<bsbPanel><label>a</label>") << false;
    QTest::newRow("unclosed tag") << QStringLiteral("<bsbPanel><label") << false;
    QTest::newRow("end tag alone") << QStringLiteral("</bsbPanel>") << false;
    QTest::newRow("two roots") << panel("") + QStringLiteral("<bsbPanel/>") << false;
    QTest::newRow("text before the root") << QStringLiteral("x") + panel("") << false;
    QTest::newRow("text after the root") << panel("") + QStringLiteral("x") << false;
    // The panel is complete before the error comes, but a scanner that stopped at </bsbPanel>
    // would miss it and report a good read.
    QTest::newRow("error after the panel")
        << QStringLiteral("<doc><bsbPanel><label>A</label></bsbPanel><broken></doc>") << false;
    QTest::newRow("space before the name") << QStringLiteral("< bsbPanel/>") << false;
    QTest::newRow("slash without >") << QStringLiteral("<bsbPanel/ >") << false;
    QTest::newRow("empty text") << QString() << false;
    QTest::newRow("whitespace only") << QStringLiteral(" \n\t") << false;
    QTest::newRow("byte order mark only") << QString(QChar(0xFEFF)) << false;
    // clang-format on
}

void tst_PanelXmlScanner::readsAsTheStreamReader()
{
    QFETCH(QString, text);
    QFETCH(bool, scanned);
    const PanelXmlRead streamedRead = streamPanelXml(text);
    const QStringList streamed = dump(streamedRead);
    // The public entry point must give the stream reader's result whichever of the two did the
    // reading, so this check holds for all rows.
    QCOMPARE(dump(readPanelXml(text)), streamed);
    PanelXmlRead read;
    // Checks the choice itself: the test also fails if the scanner hands over plain XML it should
    // manage, although the result would then still be right.
    QCOMPARE(scanPanelXml(text, &read), scanned);
    if (scanned)
        QCOMPARE(dump(read), streamed);
    compareTokens(read.source);
    // A failed comparison inside compareTokens returns only from there, so it has to be noticed
    // here.
    if (QTest::currentTestFailed())
        return;

    // A widget element alone (as pasted or duplicated) the same way.
    const qsizetype start = text.indexOf(QLatin1String("<bsbObject"));
    // Rows without a widget element have nothing more to compare.
    if (start < 0)
        return;
    const qsizetype end = text.indexOf(QLatin1String("</bsbObject>"), start);
    // The end tag </bsbObject> is 12 characters long, so the piece runs to just after it. If there
    // is no end tag, the length -1 takes the rest of the text, which leaves an unclosed element.
    const QString element = text.mid(start, end < 0 ? -1 : end + 12 - start);
    PanelXmlObject object;
    QString source;
    const bool objectRead = readPanelXmlObject(element, &object, &source);
    // The stream reader's way: a panel of it read by the stream reader holds the same object.
    const PanelXmlRead whole =
        streamPanelXml(QStringLiteral("<bsbPanel>") + element + QStringLiteral("</bsbPanel>"));
    // Broken elements are not compared, and neither are texts with a document type, because an
    // entity declared there is unknown in the element alone.
    if (whole.wellFormed && !streamedRead.hasDocumentType) {
        QVERIFY(objectRead);
        QCOMPARE(whole.objects.size(), 1);
        // Offsets differ by the panel's start tag.
        PanelXmlObject shifted = whole.objects.first();
        // The start tag is 10 characters long, so an object at offset 10 in the wrapped text is at
        // 0 in the element alone. The children's offsets count from the same origin and move by
        // the same amount.
        const qsizetype shift = QStringLiteral("<bsbPanel>").size();
        shifted.start -= shift;
        shifted.end -= shift;
        for (PanelXmlElement &child : shifted.children) {
            child.start -= shift;
            child.end -= shift;
        }
        QCOMPARE(source, element);
        QCOMPARE(dump(object), dump(shifted));
    }
}

// Small panels changed at random places (a fixed seed): pieces of markup, references, line
// ends and characters put in, characters taken out. Most turn malformed or into what the
// scanner leaves to the stream reader; many stay plain XML the scanner reads. All read alike.
void tst_PanelXmlScanner::mutatedPanelsReadAsTheStreamReader()
{
    const QString seed = QStringLiteral(
        "<bsbPanel>\n<label>T &amp; t</label>\n<bgcolor mode=\"background\"><r>1</r><g>2</g>"
        "<b>3</b></bgcolor>\n<bsbObject type=\"BSBDropdown\" version=\"2\">\n"
        "  <objectName>a</objectName>\n  <x a=\"1\" b='2'>1</x>\n"
        "  <color><r>1</r><g>2</g><b>3</b></color>\n  <bsbDropdownItemList>"
        "<bsbDropdownItem><name>n</name><value>1</value><stringvalue>s</stringvalue>"
        "</bsbDropdownItem></bsbDropdownItemList>\n</bsbObject>\n</bsbPanel>\n");
    // A mix on purpose: some pieces leave the panel well formed almost anywhere in text, such as
    // <b/> or &amp;, some are well formed but beyond the scanner, such as the comment and CDATA,
    // and others break the markup, such as a lone surrogate or a single quote mark.
    const QStringList pieces{QStringLiteral("&amp;"),
                             QStringLiteral("&#32;"),
                             QStringLiteral("&#x1F3B5;"),
                             QStringLiteral("\r"),
                             QStringLiteral("\r\n"),
                             QStringLiteral("\t"),
                             QStringLiteral("]"),
                             QStringLiteral("]]>"),
                             QString(QChar(0xE9)),
                             QString(QChar(0xD800)),
                             QStringLiteral("<a>x</a>"),
                             QStringLiteral("<b/>"),
                             QStringLiteral("<c k=\"v&#10;\r\n\tw\"> </c>"),
                             QStringLiteral("<r>5</r>"),
                             QStringLiteral("<name>q</name>"),
                             QStringLiteral("<bsbPanel/>"),
                             QStringLiteral("<bsbDropdownItem><value>2</value></bsbDropdownItem>"),
                             QStringLiteral("<!--c-->"),
                             QStringLiteral("<![CDATA[x]]>"),
                             QStringLiteral("&nbsp;"),
                             QStringLiteral("<"),
                             QStringLiteral(">"),
                             QStringLiteral("/"),
                             QStringLiteral("\""),
                             QStringLiteral("="),
                             QStringLiteral(" "),
                             QStringLiteral("x:y"),
                             QStringLiteral("\x01")};
    // Made once, outside the loop, so each round continues the sequence and gets another text,
    // while every run of the test sees the same 3000.
    QRandomGenerator random(14);
    int scanned = 0;
    for (int round = 0; round < 3000; ++round) {
        const QString text = mutated(seed, pieces, random);
        PanelXmlRead read;
        if (scanPanelXml(text, &read))
            ++scanned;
        const QStringList streamed = dump(streamPanelXml(text));
        // Compared with QVERIFY2 so that a failure prints the changed text itself, which is what
        // is needed to repeat the case.
        QVERIFY2(dump(readPanelXml(text)) == streamed, qPrintable(text));
        compareTokens(text);
        // compareTokens has already recorded its failure; QFAIL adds the text that caused it and
        // ends the loop.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(text));
    }
    // If the scanner gave up on nearly everything, readPanelXml would be the stream reader
    // compared with itself and the test would pass without showing anything. More than 300 of the
    // 3000 texts must therefore be read by the scanner.
    QVERIFY(scanned > 300); // the scanner's own reading is what is compared
}

QTEST_MAIN(tst_PanelXmlScanner)
#include "tst_panelxmlscanner.moc"
