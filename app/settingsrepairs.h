#pragma once

#include <QOperatingSystemVersion>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class Options;

/// Corrections made while the settings store is read: values older versions stored
/// differently, the stored or the system's language, the paths of macOS's own programs.
namespace SettingsRepairs {

/// Position of the interface language in `codes` (0 when not listed). A stored code (a valid,
/// non-empty `stored`) must equal an entry exactly; without one, the system locale's name is
/// matched by its language part ("de_DE" is "de"), and Korean ("ko") is listed as "kr".
int languageIndex(const QStringList &codes, const QVariant &stored, const QString &localeName);

/// `flags` without its whitespace-delimited "-d" tokens; longer flags such as "--displays"
/// and the blanks between the remaining flags stay.
QString removeNoDisplaysFlag(const QString &flags);

/// On macOS after 10.14 the system's own programs moved under "/System": a terminal, browser,
/// player or PDF viewer path starting with "/Applications" gets the prefix when the stored
/// path is missing and the prefixed one exists (a program the user installed is kept), and
/// the old misspelt "Safary" becomes "Safari". Elsewhere nothing changes.
void repairMacPaths(Options *options, const QOperatingSystemVersion &system,
                    const std::function<bool(const QString &)> &exists);

} // namespace SettingsRepairs
