/*
 * Tells regular files from other kinds of entry and words the reason for refusing one, the same
 * whether the entry is looked up by name or already open.
 */
#include "base/filereading.h"

#include "base/filenames.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

#include <fcntl.h>

QString notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QCoreApplication::translate("Tonelith", "it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QCoreApplication::translate("Tonelith", "it is a FIFO (a named pipe), not a file");
    if (S_ISCHR(mode))
        return QCoreApplication::translate("Tonelith", "it is a character device, not a file");
    if (S_ISBLK(mode))
        return QCoreApplication::translate("Tonelith", "it is a block device, not a file");
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("Tonelith", "it is a socket, not a file");
    // Also what a regular file's mode would get, so callers test the kind first.
    return QCoreApplication::translate("Tonelith", "it is not a regular file");
}

QString pipeOrSocketReason(const QString &fileName)
{
    struct stat status;
    // stat() follows links, so a link to a FIFO counts as one. An empty result also covers a
    // failed lookup and does not mean the file can be read.
    if (fileName.isEmpty() || ::stat(encodeFileName(fileName).constData(), &status) != 0
        || !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
        return QString();
    return notRegularReason(status.st_mode);
}

bool openRegularFile(const QString &fileName, QFile *file, QString *problem)
{
    const int descriptor =
        ::open(encodeFileName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        *problem = qt_error_string(errno);
        return false;
    }
    struct stat status;
    // Asks the descriptor, not the name, so a rename after the opening cannot change which file is
    // judged.
    const bool looked = ::fstat(descriptor, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
        *problem = looked ? notRegularReason(status.st_mode) : qt_error_string(errno);
        ::close(descriptor);
        return false;
    }
    // Once this succeeds, the QFile closes the descriptor.
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *problem = file->errorString();
        ::close(descriptor);
        return false;
    }
    return true;
}
