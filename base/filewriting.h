#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

/// What a name leads to before a file is written there, its symbolic links followed one by one
/// as the system follows them. A plain value; any thread (it looks at the disk when made).
struct WriteTarget
{
    enum Kind {
        Missing, ///< nothing there: a write makes a new file at `path`
        Regular, ///< a regular file
        Other,   ///< a folder, a FIFO, a device or a socket: never written
        Unknown  ///< it could not be looked at (`error`)
    };
    Kind kind = Unknown;
    QString path;             ///< where the bytes go: the name with its links followed
    bool throughLink = false; ///< the name itself is a symbolic link
    int error = 0;            ///< errno of the look, for Unknown
    mode_t mode = 0;          ///< of Regular and Other
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0; ///< the number of names of a Regular file
    uid_t owner = 0;
    gid_t group = 0;

    /// Looks at `name` now.
    static WriteTarget of(const QString &name);
    /// True for a regular file this user may write: for root too, which the system lets write
    /// any file, a file without any write permission bit is read-only.
    bool isWritable() const;
    /// Why nothing may be written here ("it is a FIFO (a named pipe), not a file", "it is
    /// read-only", the system's reason), empty when a write may go ahead.
    QString whyNotWritable() const;
};

/// True when `path` names a regular file this user may write, as WriteTarget::isWritable()
/// tells (root included). Any thread.
bool isWritableFile(const QString &path);

/// The most bytes the name of an entry in `folder` may have: the system's limit there, 255
/// where it cannot tell. Any thread.
qsizetype fileNameLimit(const QString &folder);

/// The longest start of the file name `name` whose bytes on disk (encodeFileName()) number
/// at most `bytes`, never cut within a character: for a name made from a user's file name.
/// Any thread.
QString cutFileName(const QString &name, qsizetype bytes);

/// Writes `bytes` as the whole content of the regular file `name` (its links followed), or of
/// a new file there. A file of one name is replaced at once by a complete new file (written
/// beside it under a hidden name of at most the folder's limit, synced, then renamed over it,
/// the rename synced too), keeping its mode, owner and group. A file of more than one name (a
/// hard link), one whose owner or group a new file could not keep, or one in a folder that
/// takes no new file, is written in place, so that every name keeps reaching it and it keeps
/// its owner: its old text is first copied whole into the user's own folder ("saving" in the
/// program's data folder) and synced, and the space it grows by is reserved where the file
/// system can; a write that fails within puts the old text back, and a crash within leaves
/// that copy. Once the file is written whole, what earlier saves of it that did not end left
/// beside it or among the copies (files no program holds) is removed.
/// Nothing is written to a folder, FIFO, device or socket, nor to a read-only file. False with
/// the reason in *error. Any thread.
[[nodiscard]] bool writeRegularFile(const QString &name, const QByteArray &bytes,
                                    QString *error = nullptr);
