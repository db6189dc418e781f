#pragma once

#include <QString>
#include <QStringList>

class Options;
class QSettings;

/// The settings record in the settings store: the rows of engine/settingrows.h that the store
/// keeps, read and written under their groups and keys. GUI thread.
namespace SettingsTable {

/// Layout version the writer stores.
constexpr int version = 4;

/// Reads every stored row into `options`. An absent key gives the row's default; so does a
/// value that does not parse or lies outside the row's range (one debug line names the key).
void readRecord(const QSettings &settings, Options *options);

/// Writes every row the store keeps, in the order of the rows.
void writeRecord(QSettings &settings, const Options &options);

/// The sub-groups of `Options` that a reset of the preferences empties.
QStringList resetGroups();

/// The built-in template of a new document.
QString defaultTemplate();

} // namespace SettingsTable
