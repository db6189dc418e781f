#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

/// The file work of a standalone-application build: which names an application folder may
/// take, removing the folder of a previous build, copying a folder with its links, and the
/// table of shared libraries a Linux folder carries. Plain file-system calls, no external
/// programs. GUI thread only (like the wizard that uses it).
class AppBuilder
{
public:
    /// (source, destination) pairs, copied in order.
    using CopyList = QList<QPair<QString, QString>>;

    /// True when `name` names one folder: not empty, not "." or "..", no "/" or "\".
    [[nodiscard]] static bool isOneFolderName(const QString &name);

    /// Removes `{targetDir}/{appName}/{platform}` left by an earlier build. True when nothing
    /// is there or it was removed. It is removed only when its canonical path is the canonical
    /// target folder followed by "/{appName}/{platform}" (no link on the way) and it holds the
    /// earlier build's document at `marker` (a path inside it, itself no link); anything else
    /// is left alone and gives false.
    [[nodiscard]] static bool removeOldPlatformFolder(const QString &targetDir,
                                                      const QString &appName,
                                                      const QString &platform,
                                                      const QString &marker);

    /// Copies each pair in order: a folder with copyFolder, a regular file as a file. The source
    /// of every copy that fails is appended to `notCopied`, and a source that is neither (a
    /// FIFO, a device, a socket: opening one may wait for ever) to `notRegular`, uncopied; a
    /// failure does not stop the list. Folders copy without `skipFolder` (see copyFolder).
    static void copyAll(const CopyList &copies, QStringList *notCopied, QStringList *notRegular,
                        const QString &skipFolder = QString());

    /// Copies the folder `source` into `destination` (made if missing): files are copied,
    /// subfolders recursively, symbolic links made anew with their own target text, so a
    /// relative link still works once the copy moves. Hidden entries are left out. Sources that
    /// could not be copied (the folder itself when it does not exist) go to `notCopied`; entries
    /// that are not regular files (FIFOs, devices, sockets) are not opened and go to
    /// `notRegular`. The folder `skipFolder` (a canonical path, typically the application being
    /// built inside the source) is not descended into; a source that is it or lies inside it is
    /// not copied.
    static void copyFolder(const QString &source, const QString &destination,
                           QStringList *notCopied, QStringList *notRegular,
                           const QString &skipFolder = QString());

    /// The target text of the symbolic link at `path`, as stored (empty when it is no link).
    [[nodiscard]] static QString linkText(const QString &path);

    /// The libraries a Linux application carries, in copy order, each copied when found.
    [[nodiscard]] static QStringList libraryNames();
    /// The folders searched for them, in order ("/usr/lib", the multiarch folder,
    /// "/usr/local/lib"): the first that holds a name gives its copy.
    [[nodiscard]] static QStringList defaultLibraryFolders();
    /// Appends a copy to `libDir` of every library of libraryNames() found in `folders`.
    static void addLibraries(const QStringList &folders, const QString &libDir, CopyList *copies);
};
