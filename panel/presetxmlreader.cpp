/*
 * Preset XML is turned into a list of presets with their values, by one of two readers meant to
 * agree. The first makes a single pass over scanner tokens, keeping stacks of what is open; if the
 * scanner gives up, its partial result is dropped and the text is parsed again into a DOM tree.
 * The stacks reproduce what the DOM's descendant searches find, so a change to one reader needs
 * its match in the other.
 */
#include "presetxmlreader.h"

#include "panelxmlscanner.h"

#include <QDomDocument>

#include <utility>
#include <vector>

namespace {

// The value of the named attribute of the current start tag, or fallback when it has none.
QString attributeOr(const PanelXmlScanner &scanner, QLatin1String name, const QString &fallback)
{
    // Looked up by hand because a missing attribute must differ from an empty one: number="" stays
    // empty, and only an absent number becomes "0".
    for (qsizetype i = 0; i < scanner.attributeCount(); ++i) {
        if (scanner.attributeName(i) == name)
            return scanner.attributeValue(i).toString();
    }
    return fallback;
}

} // namespace

bool scanPresetXml(const QString &text, PresetXmlRead *read)
{
    *read = PresetXmlRead();
    PanelXmlScanner scanner(text);
    const QString zero = QStringLiteral("0");
    bool inSection = false; // the root element is bsbPresets
    int depth = 0;
    // For every open element: the presets it opened (its own index, or none) and the value
    // entries it opened (one in each preset open around it).
    struct Open
    {
        qsizetype preset = -1;
        // Indexes rather than pointers, since appending to the lists may move their elements.
        std::vector<std::pair<qsizetype, qsizetype>> values; // (preset, value)
    };
    std::vector<Open> open;
    std::vector<qsizetype> openPresets;
    std::vector<std::pair<qsizetype, qsizetype>> openValues;
    while (!scanner.atEnd()) {
        switch (scanner.readNext()) {
        case QXmlStreamReader::StartElement: {
            Open element;
            const QStringView name = scanner.qualifiedName();
            // Only the root can open the section; a bsbPresets element deeper down is treated like
            // any other.
            if (depth == 0) {
                inSection = name == QLatin1String("bsbPresets");
            } else if (inSection && name == QLatin1String("value") && !openPresets.empty()) {
                const QString id = attributeOr(scanner, QLatin1String("id"), QString());
                const QString mode = attributeOr(scanner, QLatin1String("mode"), zero);
                // A value inside a preset nested in another preset is entered in both, as
                // elementsByTagName finds it from either one.
                for (const qsizetype preset : openPresets) {
                    QList<PresetXmlValue> &values = read->presets[preset].values;
                    values.append(
                        {id, mode, QLatin1String("")}); // empty, as a document model gives it
                    element.values.emplace_back(preset, values.size() - 1);
                    openValues.emplace_back(preset, values.size() - 1);
                }
            } else if (inSection && name == QLatin1String("preset")) {
                element.preset = read->presets.size();
                read->presets.append({attributeOr(scanner, QLatin1String("name"), QString()),
                                      attributeOr(scanner, QLatin1String("number"), zero),
                                      {}});
                openPresets.push_back(element.preset);
            }
            // Elements of every name are pushed, so that each end tag pops the entry of its own
            // start tag.
            open.push_back(std::move(element));
            ++depth;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            if (open.back().preset >= 0)
                openPresets.pop_back();
            // Elements close innermost first, so the entries this one added are the last ones; the
            // count is enough to remove them.
            openValues.resize(openValues.size() - open.back().values.size());
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (scanner.isWhitespace())
                break; // no text node
            // Text of child elements counts too, as in QDomElement::text():
            // <value>1<b>2</b></value> gives "12".
            for (const auto &[preset, value] : openValues)
                read->presets[preset].values[value].text += scanner.text();
            break;
        default:
            break;
        }
    }
    // Presets read so far stay in read, but wellFormed is still false.
    if (scanner.gaveUp())
        return false;
    read->wellFormed = true;
    return true;
}

PresetXmlRead domPresetXml(const QString &text)
{
    PresetXmlRead read;
    QDomDocument document;
    if (!document.setContent(text))
        return read;
    read.wellFormed = true;
    // With another root element the section is null and the search below finds nothing: the result
    // is well formed but has no presets.
    const QDomElement section = document.firstChildElement(QStringLiteral("bsbPresets"));
    const QDomNodeList presetNodes = section.elementsByTagName(QStringLiteral("preset"));
    for (int i = 0; i < presetNodes.size(); ++i) {
        const QDomElement element = presetNodes.at(i).toElement();
        PresetXml &preset = read.presets.emplace_back();
        preset.name = element.attribute(QStringLiteral("name"));
        preset.number = element.attribute(QStringLiteral("number"), QStringLiteral("0"));
        // Searches all descendants, not just direct children, which is why the scanning reader
        // tracks every open preset.
        const QDomNodeList values = element.elementsByTagName(QStringLiteral("value"));
        for (int j = 0; j < values.size(); ++j) {
            const QDomElement value = values.at(j).toElement();
            preset.values.append({value.attribute(QStringLiteral("id")),
                                  value.attribute(QStringLiteral("mode"), QStringLiteral("0")),
                                  value.text()});
        }
    }
    return read;
}

PresetXmlRead readPresetXml(const QString &text)
{
    PresetXmlRead read;
    if (scanPresetXml(text, &read))
        return read;
    return domPresetXml(text);
}
