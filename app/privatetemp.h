#pragma once

#include <QByteArray>
#include <QString>

/// Fixed-name temporary files (the temporary run copy of an unsaved document, the empty
/// companion score) live in a directory that only the current user can enter, so another user
/// cannot plant or read them.
namespace PrivateTemp {

/// The per-user directory inside the system's temporary folder ("tonelith-tmp-<uid>", mode 0700),
/// created when missing. Empty when it cannot be made safe (not a directory of this user, a
/// symbolic link, or its permissions cannot be set).
QString directory();

/// Writes `bytes` to the regular file `path` as every file of the program is written
/// (writeRegularFile()). Returns false (with the reason in *error when given) when it was not.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

/// A name for the run copy of one more untitled document: "tonelith-temp-<n>.csd" in
/// directory(), the lowest n whose file does not exist yet. Empty when directory() is.
QString newUntitledRunPath();

/// True when `path` names an untitled document's run copy (as newUntitledRunPath() makes, or
/// "tonelith-temp.csd" of earlier versions): a document whose text exists only there has not
/// been saved by the user.
bool isUntitledRunPath(const QString &path);

} // namespace PrivateTemp
