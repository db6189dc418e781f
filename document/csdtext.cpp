#include "csdtext.h"

#include "document/documentlogging.h"
#include "editormode.h"

#include "panel/csdpanel.h"
#include "panel/panelxmlscanner.h"
#include "panel/xmlstreamtokens.h"

#include <QDebug>
#include <QLatin1String>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Cuts every complete <tag>...</tag> block; stops at a start tag without end tag.
void removeBlocks(QString &text, const QString &tag)
{
    const QString start = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString end = QLatin1String("</") + tag + QLatin1Char('>');
    for (;;) {
        const qsizetype from = text.indexOf(start);
        if (from < 0)
            return;
        const qsizetype to = text.indexOf(end, from);
        if (to < 0)
            return;
        CsdPanel::cutBlock(text, from, to + end.size());
    }
}

// Elements nested deeper than this are kept as the text they were: indenting every level
// would make the text grow with the square of the depth.
constexpr int maxLaidOutDepth = 256;

// Reads on to the end tag of the element whose start tag is the current token.
template <typename Tokens> void skipElement(Tokens &reader)
{
    int open = 1;
    while (open > 0 && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            ++open;
        else if (token == QXmlStreamReader::EndElement)
            --open;
    }
}

// Writes what reader reads (elements, attributes, text, comments) of xml into out, laid out
// anew with indent blanks per level, in one pass.
template <typename Tokens>
void writeLaidOut(Tokens &reader, const QString &xml, QString *out, int indent)
{
    QXmlStreamWriter writer(out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(indent);
    bool justOpened = false; // the last token was a start tag
    QString pendingBlanks;   // blank text right after a start tag: kept if the element ends
    int depth = 0;           // elements open
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement:
            if (depth >= maxLaidOutDepth) {
                const qsizetype start = reader.tagStart();
                skipElement(reader);
                writer.writeCharacters(QString()); // ends the parent's start tag
                out->append(QStringView(xml).mid(start, reader.characterOffset() - start));
                break;
            }
            ++depth;
            writer.writeStartElement(reader.qualifiedName().toString());
            for (qsizetype i = 0; i < reader.attributeCount(); ++i)
                writer.writeAttribute(reader.attributeName(i).toString(),
                                      reader.attributeValue(i).toString());
            justOpened = true;
            pendingBlanks.clear();
            continue;
        case QXmlStreamReader::EndElement:
            --depth;
            if (justOpened && !pendingBlanks.isEmpty())
                writer.writeCharacters(pendingBlanks); // a text of blanks is a value, too
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isWhitespace()) {
                if (justOpened)
                    pendingBlanks += reader.text().toString();
                continue; // layout between elements: the writer makes its own
            }
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(pendingBlanks + reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        default:
            break; // declaration, document type, processing instructions: not part of a panel
        }
        justOpened = false;
        pendingBlanks.clear();
    }
}

// The written text with no line break before the first element, ended by one.
QString withLineEnds(QString out)
{
    if (out.startsWith(QLatin1Char('\n')))
        out.remove(0, 1); // the writer's line break before the first element
    if (!out.endsWith(QLatin1Char('\n')))
        out += QLatin1Char('\n');
    return out;
}

} // namespace

namespace CsdText {

bool carriesPanel(const QString &fileName)
{
    return editorModeForFileName(fileName) == CsdMode;
}

QString reindentXml(const QString &xml, int indent)
{
    // A stream reader and writer rather than a DOM: the DOM of this Qt keeps attributes in a
    // hash, so their order would change from one run of the program to the next. The panel's
    // scanner reads plain XML, as panels are, and Qt's reader the rest.
    QString out;
    {
        PanelXmlScanner scanner(xml);
        writeLaidOut(scanner, xml, &out, indent);
        if (!scanner.gaveUp())
            return withLineEnds(out);
    }
    out.clear();
    XmlStreamTokens reader(xml, true);
    writeLaidOut(reader, xml, &out, indent);
    if (reader.reader().hasError()) {
        qCDebug(lcDocument) << "CsdText::reindentXml: kept as it is:"
                            << reader.reader().errorString();
        // Kept as it is, but ended by a line feed like every written panel, so that what
        // follows keeps its own line.
        return xml.endsWith(QLatin1Char('\n')) ? xml : xml + QLatin1Char('\n');
    }
    return withLineEnds(out);
}

QString removeLegacyBlocks(const QString &text)
{
    QString result = text;
    removeBlocks(result, QStringLiteral("MacOptions"));
    removeBlocks(result, QStringLiteral("MacGUI"));
    removeBlocks(result, QStringLiteral("MacPresets"));
    return result;
}

QString removeTagBlocks(const QString &text, const QString &tag)
{
    QString result = text;
    removeBlocks(result, tag);
    return result;
}

QString legacyText(const QStringList &macOptions, const QString &macGui, const QString &macPresets)
{
    QString result;
    const QString options = macOptions.join(QLatin1Char('\n'));
    if (!options.isEmpty()) {
        // Bare option lines are framed as the block they belong to, so that the next save can
        // find and replace them.
        if (options.startsWith(QLatin1String("<MacOptions>")))
            result += options + QLatin1Char('\n');
        else
            result +=
                QLatin1String("<MacOptions>\n") + options + QLatin1String("\n</MacOptions>\n");
    }
    if (!macGui.isEmpty())
        result += macGui + QLatin1Char('\n');
    if (!macPresets.isEmpty()) {
        if (macPresets.startsWith(QLatin1String("<MacPresets>")))
            result += macPresets + QLatin1Char('\n');
        else
            result +=
                QLatin1String("<MacPresets>\n") + macPresets + QLatin1String("\n</MacPresets>\n");
    }
    return result;
}

QString changeLineEndings(const QString &text, int lineEnding)
{
    // A text without a carriage return has line feeds only: nothing to search for twice.
    if (lineEnding != 1 && !text.contains(QLatin1Char('\r')))
        return text;
    QString result = text;
    if (lineEnding == 1) {
        result.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        result.replace(QLatin1String("\r\r\n"), QLatin1String("\r\n"));
    } else {
        result.replace(QLatin1String("\r\r\n"), QLatin1String("\r\n"));
        result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    return result;
}

} // namespace CsdText
