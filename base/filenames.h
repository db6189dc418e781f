#pragma once

#include <QByteArray>
#include <QString>

/// File names as the system holds them: bytes, UTF-8 for most names. Qt decodes each byte of a
/// name that begins no UTF-8 character as U+FFFD, and that name no longer reaches the file (a
/// name of the Latin-1 years, "\xff\xfe..."). These two keep every byte: such a byte b becomes
/// the lone surrogate U+DC00 + b, which no UTF-8 text decodes to, and turns back into b. A
/// name that is UTF-8 is what QFile::decodeName() gives, and every name Qt decodes encodes as
/// QFile::encodeName() does. Any thread.

/// The name the system's bytes make, every byte kept.
QString decodeFileName(const QByteArray &bytes);
/// The bytes the system names `name` by: those decodeFileName() read it from.
QByteArray encodeFileName(const QString &name);
/// The byte (0x80 to 0xff) the character at `at` of `name` stands for, as decodeFileName()
/// made it of a byte that begins no UTF-8 character; -1 when it is a character.
int fileNameByteAt(const QString &name, qsizetype at);
/// Whether `name` is UTF-8 on disk, no character of it standing for a byte: a name that text
/// in UTF-8 (a settings file) and Qt's own file calls keep as it is.
bool isUtf8FileName(const QString &name);
/// Makes `folder` the process's current folder, as QDir::setCurrent() does; false when it
/// cannot be entered. GUI thread (the folder is the whole process's).
bool setCurrentFolder(const QString &folder);
