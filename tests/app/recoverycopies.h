#pragma once

// What the recovery tests look for on disk.

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

/// The recovery copies under `root`: the files "*.copy" of its instance folders.
inline QStringList copyFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.copy")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}
