/*
 * Carries the settings record between the store and an Options object by walking one table of
 * rows. The store kind of a row decides the direction: ReadOnly rows are read but not written,
 * WriteOnly rows are written but not read, and ReadWrite rows go both ways.
 */
#include "app/settingstable.h"

#include "engine/options.h"
#include "engine/settingrows.h"

#include <QSettings>

namespace SettingsTable {

// Rows of other kinds keep what `options` already holds. An absent key overwrites the field with
// the default.
void readRecord(const QSettings &settings, Options *options)
{
    for (const SettingRow &row : SettingRows::all()) {
        if (row.store != SettingRow::Store::ReadWrite && row.store != SettingRow::Store::ReadOnly)
            continue;
        const QString path = row.path();
        if (settings.contains(path))
            (void)row.read(*options, settings.value(path)); // a bad value gives the default
        else
            row.setValue(*options, row.defaultValue);
    }
}

void writeRecord(QSettings &settings, const Options &options)
{
    for (const SettingRow &row : SettingRows::all()) {
        if (row.store == SettingRow::Store::ReadWrite || row.store == SettingRow::Store::WriteOnly)
            settings.setValue(row.path(), row.stored(options));
    }
}

QStringList resetGroups()
{
    return {QStringLiteral("Options/Editor"), QStringLiteral("Options/Run"),
            QStringLiteral("Options/Environment"), QStringLiteral("Options/External"),
            QStringLiteral("Options/Tools")};
}

QString defaultTemplate()
{
    return SettingRows::defaultTemplate();
}

} // namespace SettingsTable
