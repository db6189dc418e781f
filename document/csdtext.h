#pragma once

#include <QString>
#include <QStringList>

/// The string side of a document's file text: the widget panel and presets blocks, the legacy
/// (old-format) blocks, the re-indented panel XML and the line endings. Pure functions on
/// strings; any thread.
namespace CsdText {

/// The panel a Csound document gets when its text holds none.
QString defaultPanelText();

/// True when a document of this name carries a panel in its file: it ends with ".csd"
/// (case-sensitive) or is empty.
bool carriesPanel(const QString &fileName);

/// What takeWidgetText() cut out of a text.
struct WidgetText
{
    QStringList panels;          ///< every complete bsbPanel block, in text order
    QString presets;             ///< the last bsbPresets block when complete, or empty
    bool panelsComplete = true;  ///< false: a bsbPanel start without end tag stopped the search
    bool presetsComplete = true; ///< false: a bsbPresets start without end tag
};

/// Cuts the bsbPanel blocks out of `text`, each with the line feed right after it. A start tag
/// without end tag stops the search and stays in the text with everything after it; the
/// complete blocks before it are kept. Unless the only panel found was broken, the last
/// bsbPresets block is cut too (with its line feed); an unterminated one stays.
WidgetText takeWidgetText(QString &text);

/// `xml` re-indented with `indent` blanks per level, elements in order, attributes in their
/// order, each element on its own line, ending in a line feed; an element nested deeper than
/// 256 levels is kept as the text it was, unindented. Linear in the text. A text that does not
/// parse is returned unchanged (ended by a line feed), so a panel is never lost on the way to the
/// file.
QString reindentXml(const QString &xml, int indent = 1);

/// `text` without its `MacOptions`, `MacGUI` and `MacPresets` blocks (each with the line feed
/// that follows its end tag). A start tag without end tag is left alone.
QString removeLegacyBlocks(const QString &text);

/// `text` without its blocks of `tag` (from `<tag>` to `</tag>`, each with the line feed that
/// follows its end tag). A start tag without end tag is left alone.
QString removeTagBlocks(const QString &text, const QString &tag);

/// The first complete `MacGUI` block of `text` (from its start tag to its end tag), or an
/// empty string when there is none. The text is left as it is.
QString legacyPanelBlock(const QString &text);

/// The old-format tail: the option lines, the legacy panel block and the presets text, each
/// followed by a line feed and each left out when empty.
QString legacyText(const QStringList &macOptions, const QString &macGui, const QString &macPresets);

/// `text` with every line ending in CR LF when `lineEnding` is 1, else in LF alone. A CR
/// already before a LF is never doubled.
QString changeLineEndings(const QString &text, int lineEnding);

} // namespace CsdText
