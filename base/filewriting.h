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

/// Writes `bytes` as the whole content of the regular file `name` (its links followed), or of
/// a new file there. A file of one name is replaced at once by a complete new file (written
/// beside it, synced, then renamed over it), keeping its mode, owner and group; a file of more
/// than one name (a hard link), or one whose owner or group a new file could not keep, is
/// written in place, so that every name keeps reaching it and it keeps its owner: the space is
/// reserved first, so that a full disk fails before a byte of it changes. A folder that takes
/// no new file is not written in.
/// Nothing is written to a folder, FIFO, device or socket, nor to a read-only file. False with
/// the reason in *error. Any thread.
[[nodiscard]] bool writeRegularFile(const QString &name, const QByteArray &bytes,
                                    QString *error = nullptr);
