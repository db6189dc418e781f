#pragma once

#include <QByteArray>

/// Numbers for the names of widget settings (TNLT_<element>), one table for the program: a
/// widget finds its settings by number, not by comparing names. Names are never removed (there
/// are as many as elements the kinds know, and those a file brings). Any thread.
namespace SettingNames {

/// Whether name is that of a setting (begins with TNLT_).
bool isSettingName(const char *name);
/// The name's number; a new name is added to the table.
int idOf(const char *name);
/// The name's number, or -1 when no setting was ever given that name.
int find(const char *name);
/// The name of number id (a shared copy).
QByteArray nameOf(int id);

} // namespace SettingNames
