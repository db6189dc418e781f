#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class Options;

/// One key of the settings store that holds a field of the settings record: its group, its
/// name, the value that stands when the key is absent (its type is the type stored), and how
/// the field is read from and written to the store.
struct SettingEntry
{
    QString group; // "GUI", "Options/Editor", ...
    QString key;
    QVariant defaultValue;
    std::function<void(Options *, const QVariant &)> read;
    std::function<QVariant(const Options *)> write; // empty: read, never written
};

namespace SettingsTable {

/// Layout version the writer stores.
constexpr int version = 4;

/// The record's keys of the groups `Options/Editor`, `Options/Run`, `Options/Environment`,
/// `Options/External`, `Options/Template` and `Options/Tools`, and `GUI/theme` and
/// `GUI/themeMode`, in the order the writer stores them. Built once; GUI thread.
const std::vector<SettingEntry> &entries();

/// "group/key" of an entry.
QString path(const SettingEntry &entry);

/// Gives every field of the table its default (what a store without keys yields).
void applyDefaults(Options *options);

/// The sub-groups of `Options` that a reset of the preferences empties.
QStringList resetGroups();

/// The built-in template of a new document.
QString defaultTemplate();

/// RtMidi's API number for a stored API name (any letter case); 0 when unknown.
int rtMidiApiFromName(const QString &name);

} // namespace SettingsTable
