#pragma once

#include <QString>
#include <QStringList>

/// The string side of a document's file text: the legacy (old-format) blocks, the re-indented
/// panel XML and the line endings (the panel's own blocks are read in panel/csdpanel.h). Pure
/// functions on strings; any thread.
namespace CsdText {

/// True when a document of this name carries a panel in its file: it ends with ".csd"
/// (case-sensitive) or is empty.
bool carriesPanel(const QString &fileName);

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

/// The old-format tail: the option lines, the legacy panel block and the presets text, each
/// followed by a line feed and each left out when empty.
QString legacyText(const QStringList &macOptions, const QString &macGui, const QString &macPresets);

/// `text` with every line ending in CR LF when `lineEnding` is 1, else in LF alone. A CR
/// already before a LF is never doubled.
QString changeLineEndings(const QString &text, int lineEnding);

} // namespace CsdText
