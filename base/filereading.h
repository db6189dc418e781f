#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

class QFile;

/// Reads the first `size` bytes of the open file `descriptor` from its start, whatever its
/// offset, into *bytes: fewer when the file has become shorter. False on a read error (errno
/// says which). Any thread.
inline bool readFromStart(int descriptor, qint64 size, QByteArray *bytes)
{
    bytes->resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(descriptor, bytes->data() + done, static_cast<size_t>(size - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    bytes->truncate(done);
    return true;
}

/// Why an entry of this mode is no file to read, for "Cannot read file": "it is a folder, not a
/// file" and the like.
QString notRegularReason(mode_t mode);

/// Why the entry `fileName` leads to (its links followed) is one that a program opening it by
/// name may wait on for good: "it is a FIFO (a named pipe), not a file" or "it is a socket, not
/// a file"; empty for every other entry (a regular file, a folder, a device) or none. For the
/// names handed to Csound and its utilities, which open them on the calling thread. Any thread.
QString pipeOrSocketReason(const QString &fileName);

/// Opens the regular file `fileName` for reading into `file`, without waiting: should the entry
/// be a FIFO or a device, O_NONBLOCK lets the opening return at once, and what was opened is
/// refused. False with the reason in *problem.
bool openRegularFile(const QString &fileName, QFile *file, QString *problem);
