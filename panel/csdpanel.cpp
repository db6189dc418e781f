#include "panel/csdpanel.h"

#include "panel/panellogging.h"
#include "panel/panelxmlreader.h"
#include "panel/widgetlayout.h"

#include <QDebug>
#include <QLatin1String>

namespace {

const QLatin1String panelStart("<bsbPanel");
const QLatin1String panelEnd("</bsbPanel>");
const QLatin1String presetsStart("<bsbPresets>");
const QLatin1String presetsEnd("</bsbPresets>");

} // namespace

namespace CsdPanel {

QString defaultPanelText()
{
    return QStringLiteral("<bsbPanel><visible>true</visible><x>100</x><y>100</y>"
                          "<width>320</width><height>240</height></bsbPanel>");
}

QString cutBlock(QString &text, qsizetype start, qsizetype end)
{
    // The line feed goes with the block: the writer puts the block back on lines of its own,
    // so leaving it would add a blank line on every save.
    const QString block = text.mid(start, end - start);
    if (end < text.size() && text.at(end) == QLatin1Char('\n'))
        ++end;
    text.remove(start, end - start);
    return block;
}

WidgetText takeWidgetText(QString &text)
{
    WidgetText result;
    for (;;) {
        const qsizetype start = text.indexOf(panelStart);
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(panelEnd, start);
        if (end < 0) {
            // Keep what was found: a broken later panel must not cost the good one. The
            // broken tail stays in the text for the user to see.
            qCDebug(lcPanel) << "CsdPanel::takeWidgetText: Did not find matching </bsbPanel> tag";
            result.panelsComplete = false;
            break;
        }
        result.panels.append(cutBlock(text, start, end + panelEnd.size()));
    }
    if (!result.panelsComplete && result.panels.isEmpty())
        return result; // only a broken panel: nothing is taken
    if (result.panelsComplete)
        qCDebug(lcPanel) << "CsdPanel::takeWidgetText: Didn't find any more panels";
    // A document stored only in the old one-line format shows its widgets on the default
    // panel. The block stays in the text: the panel is written as XML beside it, and a text
    // holding both is read from the XML, as before.
    if (result.panels.isEmpty())
        result.legacyPanel = legacyPanelBlock(text);
    // Presets are taken even without a panel: left in the text, they would be read by the
    // next opening in place of the ones written after the (default) panel, and the two
    // blocks would change places on every save.
    // The last block is the one a save writes (after the panel, at the end): taking it keeps
    // two blocks in their places from one save to the next.
    const qsizetype start = text.lastIndexOf(presetsStart);
    if (start >= 0) {
        const qsizetype end = text.indexOf(presetsEnd, start);
        if (end < 0) {
            qCDebug(lcPanel) << "CsdPanel::takeWidgetText: Missing </bsbPresets> tag";
            result.presetsComplete = false;
        } else {
            result.presets = cutBlock(text, start, end + presetsEnd.size());
        }
    }
    return result;
}

QString legacyPanelBlock(const QString &text)
{
    const QLatin1String start("<MacGUI>");
    const QLatin1String end("</MacGUI>");
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return QString();
    const qsizetype to = text.indexOf(end, from);
    if (to < 0)
        return QString();
    return text.mid(from, to + end.size() - from);
}

bool holdsWidgets(const WidgetText &found)
{
    if (!found.panels.isEmpty()) {
        const PanelXmlRead read = readPanelXml(found.panels.first());
        return read.wellFormed && !read.objects.isEmpty();
    }
    return found.panelsComplete && WidgetLayout::holdsLegacyWidgets(found.legacyPanel);
}

void load(WidgetLayout *panel, const WidgetText &found)
{
    if (found.panels.isEmpty()) {
        if (!found.panelsComplete)
            return; // only a broken panel: nothing is loaded, not even the default
        panel->loadXmlWidgets(defaultPanelText());
        if (!found.legacyPanel.isEmpty())
            panel->loadMacWidgets(found.legacyPanel);
    } else {
        panel->loadXmlWidgets(found.panels.first());
    }
    panel->markHistory();
    panel->clearPresets(); // the text's presets replace the panel's, as its widgets do
    if (!found.presets.isEmpty())
        panel->loadXmlPresets(found.presets);
}

} // namespace CsdPanel
