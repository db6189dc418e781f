#pragma once

#include <QList>
#include <QString>

/// One element of a panel as the panel's loader takes it: child elements of a bsbObject, and
/// the panel's own elements (label, x, bgcolor ...). Whitespace between nodes is not a node;
/// whitespace that is all an element holds is its value.
struct PanelXmlElement
{
    struct Attribute
    {
        QString name; // as written, a prefix included
        QString value;
        bool operator==(const Attribute &other) const
        {
            return name == other.name && value == other.value;
        }
    };
    /// A bsbDropdownItem: the values of its first name, value and stringvalue elements.
    struct Item
    {
        QString name;
        QString value;
        QString stringValue;
    };

    QString name;
    /// The value of its first child node: the text of a text or CDATA node, the text of a
    /// comment, the data of a processing instruction; null for an element or no child. An
    /// element that holds only whitespace has that text as its value.
    QString value;
    /// All the text and CDATA inside it, its descendants' included (panel elements only).
    QString text;
    QList<Attribute> attributes; // in the order written
    /// color and bgcolor: all the text of its first r, g and b child elements, in that order
    /// (null for one it lacks); empty for other elements.
    QList<QString> rgb;
    /// bsbDropdownItemList: its bsbDropdownItem children.
    QList<Item> items;
    /// Where the element stands in the text read: [start, end) (bsbObject children only).
    qsizetype start = 0;
    qsizetype end = 0;

    /// The value of the attribute, empty when it has none.
    QString attribute(QLatin1String attributeName) const;
};

/// A bsbObject element: a widget.
struct PanelXmlObject
{
    QString type;
    QString version;
    QList<PanelXmlElement> children; // its child elements, in order
    /// Where the element stands in the text it was read from: [start, end).
    qsizetype start = 0;
    qsizetype end = 0;
};

/// A node directly inside the panel element, in document order.
struct PanelXmlNode
{
    enum Kind { Element, Object, Other };
    Kind kind = Other;
    /// The node's name: the tag of an element, else "#text", "#cdata-section", "#comment" or
    /// a processing instruction's target.
    QString name;
    /// Index in PanelXmlRead::elements (Element) or PanelXmlRead::objects (Object).
    qsizetype index = -1;
};

/// A panel text read in one pass.
struct PanelXmlRead
{
    bool wellFormed = false;
    QString errorMessage;
    int errorLine = 0;
    /// bsbPanel elements in the whole text, nested ones included.
    int panelCount = 0;
    /// The text declares a document type (which may declare entities that the text of an
    /// element taken out of it would lack).
    bool hasDocumentType = false;
    /// The text the offsets of objects refer to: the text read, without a leading byte order
    /// mark (shared with the caller's string, not copied, when it has none).
    QString source;
    /// The nodes of the first bsbPanel element.
    QList<PanelXmlNode> nodes;
    QList<PanelXmlElement> elements;
    QList<PanelXmlObject> objects;
};

/// Reads a panel text: the first bsbPanel element anywhere in it, and how many there are. A
/// text that is not well-formed XML gives wellFormed false and nothing else. GUI thread (any
/// thread: it touches no shared state).
PanelXmlRead readPanelXml(const QString &text);

/// Reads a text whose root element is a widget's element (a copied or generated bsbObject).
/// False when the text is not well-formed or holds no element.
bool readPanelXmlObject(const QString &text, PanelXmlObject *object, QString *source);

// The two ways readPanelXml reads a text (for its tests and benchmarks). Panels are plain
// XML, which a scanner of our own reads quickly; a text it does not read (a document type,
// comments, CDATA, processing instructions, prefixes, other entities, an error) is read
// again, all of it, by Qt's stream reader, which gives the same results for plain XML.

/// Reads a panel text with the scanner only: false, and *read unspecified, when the text
/// holds anything the scanner does not read (every text that is not well-formed among them).
bool scanPanelXml(const QString &text, PanelXmlRead *read);
/// Reads a panel text with Qt's stream reader only, as readPanelXml reads it.
PanelXmlRead streamPanelXml(const QString &text);
