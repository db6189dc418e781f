#pragma once

#include <QList>
#include <QString>

/// A value element of a preset: its id and mode attributes (empty and "0" when it has none)
/// and all the text inside it.
struct PresetXmlValue
{
    QString id;
    QString mode;
    QString text;
};

/// A preset element: its name and number attributes (empty and "0" when it has none) and the
/// value elements inside it, at any depth, in document order.
struct PresetXml
{
    QString name;
    QString number;
    QList<PresetXmlValue> values;
};

/// The presets of a panel's presets text: the preset elements at any depth inside its root
/// element, when that is a bsbPresets element, in document order. Whitespace between nodes is
/// no text.
struct PresetXmlRead
{
    bool wellFormed = false;
    QList<PresetXml> presets;
};

/// Reads a presets text. A text that is not well-formed XML gives wellFormed false and no
/// presets. GUI thread (any thread: it touches no shared state).
PresetXmlRead readPresetXml(const QString &text);

// The two ways readPresetXml reads (for its tests): the panel's scanner for plain XML, and a
// document object model for every other text.

/// Reads with the scanner only: false, and *read unspecified, when the text holds anything the
/// scanner does not read.
bool scanPresetXml(const QString &text, PresetXmlRead *read);
/// Reads with a document object model only.
PresetXmlRead domPresetXml(const QString &text);
