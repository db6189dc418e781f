#pragma once

#include "engine/options.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <variant>
#include <vector>

/// The field of the settings record a row stands for.
using SettingField =
    std::variant<bool Options::*, int Options::*, quint16 Options::*, float Options::*,
                 double Options::*, QString Options::*, QColor Options::*>;

/// One setting, written once: where the store keeps it, its default, the field of `Options`
/// it fills, the control of the preferences form that shows it and, for a number, the values
/// it may take. The record's constructor, the settings store and the preferences dialog all
/// work from these rows.
struct SettingRow
{
    /// How the settings store treats the row.
    enum class Store {
        ReadWrite,
        WriteOnly, // written for other programs, never read back
        ReadOnly,  // read, never written (a name the program maps to a number)
        None,      // kept elsewhere (the language, stored as its code) or nowhere
    };
    /// How a stored text becomes the field's value.
    enum class Text {
        Plain,
        NotEmpty,    // an empty text also means the default
        MidiApiName, // RtMidi's API name, any letter case, to its number
    };

    const char *group = nullptr; // "GUI", "Options/Editor", ...
    const char *key = nullptr;   // also the field's name
    SettingField field;
    QVariant defaultValue;        // of the field's own type
    const char *widget = nullptr; // object name of its control in the form; null: none
    double minimum = 0;           // numbers: the valid range, both ends included
    double maximum = 0;
    Store store = Store::ReadWrite;
    Text text = Text::Plain;

    /// "group/key".
    QString path() const;
    /// True for the integer and floating-point fields.
    bool isNumber() const;
    /// The field's value, as a variant of the field's type.
    QVariant value(const Options &options) const;
    /// Sets the field from a variant convertible to its type (the caller's value is trusted).
    void setValue(Options &options, const QVariant &value) const;
    /// The value a stored variant gives the field: invalid when it does not parse as the
    /// field's type or lies outside the row's range. Numbers are never cast unchecked: NaN,
    /// infinities and values beyond the range are refused. Booleans accept only what the
    /// store itself writes ("true", "false").
    QVariant parse(const QVariant &stored) const;
    /// Sets the field from a stored value, or to the default when parse() refuses it (one
    /// debug line names the key). Returns false when the default was used for a bad value.
    bool read(Options &options, const QVariant &stored) const;
    /// The value the store keeps for the field.
    QVariant stored(const Options &options) const;
};

namespace SettingRows {

/// Every row, grouped as the store writes them. Built once; any thread after the first call.
const std::vector<SettingRow> &all();

/// The row of a key; null when there is none.
const SettingRow *find(const QString &key);

/// Gives every field that has a row its default.
void applyDefaults(Options &options);

/// The built-in template of a new document.
QString defaultTemplate();

/// RtMidi's API number for a stored API name (any letter case); 0 when unknown.
int rtMidiApiFromName(const QString &name);

} // namespace SettingRows
