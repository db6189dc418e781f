#pragma once

#include <QString>
#include <QStringList>

class WidgetLayout;

/// A document's widget panel in the text of its file: the blocks it is stored in, taken out of
/// the text and loaded into a panel. The program's documents and the standalone application's
/// player read a panel through these functions alone, so that both show the same panel of the
/// same file. Pure functions on strings, any thread; load() on the GUI thread.
namespace CsdPanel {

/// The panel a Csound document gets when its text holds none.
QString defaultPanelText();

/// What takeWidgetText() cut out of a text.
struct WidgetText
{
    QStringList panels;          ///< every complete bsbPanel block, in text order
    QString presets;             ///< the last bsbPresets block when complete, or empty
    QString legacyPanel;         ///< without a bsbPanel block: the first complete MacGUI block
    bool panelsComplete = true;  ///< false: a bsbPanel start without end tag stopped the search
    bool presetsComplete = true; ///< false: a bsbPresets start without end tag
};

/// Cuts the bsbPanel blocks out of `text`, each with the line feed right after it. A start tag
/// without end tag stops the search and stays in the text with everything after it; the
/// complete blocks before it are kept. Unless the only panel found was broken, the last
/// bsbPresets block is cut too (with its line feed); an unterminated one stays. A text without
/// a bsbPanel block (an old-format document) gives its legacy panel block, which stays in the
/// text.
WidgetText takeWidgetText(QString &text);

/// The first complete `MacGUI` block of `text` (from its start tag to its end tag), or an
/// empty string when there is none. The text is left as it is.
QString legacyPanelBlock(const QString &text);

/// Removes text[start, end) and the line feed right after it; returns the removed block
/// without that line feed.
QString cutBlock(QString &text, qsizetype start, qsizetype end);

/// Whether the panel load() makes of `found` holds a widget, told without making one: a
/// well-formed first bsbPanel block with a bsbObject, or, without one, a legacy block with a
/// line that names a widget (WidgetLayout::holdsLegacyWidgets()).
[[nodiscard]] bool holdsWidgets(const WidgetText &found);

/// Loads what takeWidgetText() found into `panel`, replacing its widgets and presets, as a
/// document shows it: the first panel block (a later one is never loaded); without one, the
/// default panel with the widgets of the legacy block; nothing at all when the only panel
/// found was broken. The load is the start of the panel's undo history. GUI thread.
void load(WidgetLayout *panel, const WidgetText &found);

} // namespace CsdPanel
