#pragma once

#include <QByteArray>

#include <cerrno>

#include <unistd.h>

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
