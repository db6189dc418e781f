#pragma once

#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

#include <deque>

class QWidget;
class VornWidget;

/// The panel's widget kinds, one row each: everything the panel knows about a kind (the XML
/// types it reads, its word, its menu entry, how it is made, the description a new one
/// starts from, what it connects to and which of the panel's lists it joins). The panel
/// derives its creation paths, menu actions and bookkeeping from these rows only. GUI thread.
namespace WidgetFactory {

/// Writes the bsbObject element that a new widget of a kind starts from, in the form the
/// panel's XML reader takes.
class DescriptionWriter
{
public:
    /// A description for a widget at (x, y) on channel; widgetsBefore is the panel's widget
    /// count before it (some kinds name a second channel from it); named: the caller chose
    /// the channel (kinds without a default channel take only such a one).
    DescriptionWriter(int x, int y, const QString &channel, int widgetsBefore, bool named = true);

    const QString &channel() const { return m_channel; }
    bool isNamed() const { return m_named; }
    int widgetsBefore() const { return m_widgetsBefore; }

    /// Opens the bsbObject element of type (version 2) with its name and geometry.
    void object(const char *type, const QString &objectName, int width, int height);
    void element(const char *name, const QString &value);
    /// An element of r, g and b children, with a mode attribute when mode is not null.
    void colour(const char *name, int r, int g, int b, const char *mode = nullptr);
    /// The settings that labels, displays, scroll numbers, line edits and spin boxes share.
    void textSettings(bool background, bool border, const char *alignment = "left");
    void startElement(const char *name);
    void endElement();
    /// Closes the bsbObject element and returns the whole text.
    QString finish();

private:
    QString m_text;
    QXmlStreamWriter m_writer{&m_text};
    int m_x;
    int m_y;
    QString m_channel;
    int m_widgetsBefore;
    bool m_named;
};

/// Signals of a new widget that the panel connects.
enum Connection : unsigned {
    NumericValues = 1, // newValue(pair<QString, double>) into the panel's newValue
    TextValues = 2,    // newValue(pair<QString, QString>) into the panel's newValue
    QueuesEvents = 4,  // a button's queueEventSignal into the panel's queueEvent
    PanelFonts = 8,    // a text widget that takes the panel's font offset and scaling
};

/// Lists of the panel (and engine registrations) that a widget of the kind joins.
enum Membership : unsigned {
    Buttons = 1,             // announced with registerButton
    Graphs = 2,              // the panel's graphs; asks for the run record, registerGraph
    Scopes = 4,              // the panel's scopes; registerScope
    Consoles = 8,            // the panel's consoles (engine messages)
    RunRecord = 16,          // asks for the run record (requestCsoundUserData)
    FollowsFontChanges = 32, // a later font offset or scaling change reaches it
};

struct WidgetKind
{
    QStringList xmlTypes; // the bsbObject types read as this kind (none: never read from XML)
    const char *word;     // the kind's word: default channel names, createNewWidget
    /// The "new widget" menu entry (translated in the panel's context); null for a kind the
    /// user cannot create (the legacy reader's placeholder).
    const char *menuText;
    const char *actionName; // object name of the menu action (null with menuText)
    /// Makes an unconfigured widget of the kind for one of its xmlTypes.
    VornWidget *(*create)(const QString &xmlType, QWidget *parent);
    /// Writes the settings a new widget of the kind starts with (after object()); null for a
    /// kind without a menu entry.
    void (*describe)(DescriptionWriter &description);
    unsigned connections; // Connection bits
    unsigned lists;       // Membership bits
};

/// Every kind, in menu order. Rows never move: a pointer to one stays valid.
const std::deque<WidgetKind> &kinds();
/// Adds a kind at the end of the table (panels made afterwards offer it in their menu).
void addKind(const WidgetKind &kind);
/// The kind that reads the bsbObject type xmlType, or null.
const WidgetKind *kindForType(const QString &xmlType);
/// The kind called word, or null.
const WidgetKind *kindForWord(const QString &word);

} // namespace WidgetFactory
