#include "app/logwriter.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString notRegular()
{
    return QCoreApplication::translate("LogWriter",
                                       "it is not a regular file (a folder, a device, a pipe or "
                                       "a dangling link)");
}

} // namespace

LogWriter::~LogWriter()
{
    close();
}

void LogWriter::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

bool LogWriter::open(QString *error)
{
    close();
    const QByteArray path = QFile::encodeName(m_fileName);
    // Anything but a regular file is refused before it is opened: opening a device can act,
    // and a FIFO would wait for a reader. A link is followed to its file; a dangling one is
    // refused rather than made to create a file where it points.
    struct stat entry;
    if (::stat(path.constData(), &entry) == 0 ? !S_ISREG(entry.st_mode)
                                              : ::lstat(path.constData(), &entry) == 0) {
        *error = notRegular();
        return false;
    }
    // O_NONBLOCK: should the entry have been replaced by a FIFO or a device since, opening
    // still returns at once (the check below then refuses it). Writes to a regular file do
    // not heed it, so it stays set.
    const int fd = ::open(path.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = notRegular();
        return false;
    }
    m_fd = fd;
    m_device = status.st_dev;
    m_inode = status.st_ino;
    m_failure = 0;
    m_failureTaken = false;
    return true;
}

void LogWriter::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool LogWriter::isFile(const QString &path) const
{
    struct stat status;
    return m_fd >= 0 && ::stat(QFile::encodeName(path).constData(), &status) == 0
           && status.st_dev == m_device && status.st_ino == m_inode;
}

bool LogWriter::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return false;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (m_failure == 0)
                m_failure = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool LogWriter::takeFirstFailure(QString *reason)
{
    if (m_failure == 0 || m_failureTaken)
        return false;
    m_failureTaken = true;
    *reason = qt_error_string(m_failure);
    return true;
}
