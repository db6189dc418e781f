#pragma once

// A folder that takes no new file while its files may still be written, for the tests of
// what is written in place.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

// While it lives, a folder takes no new file, and its files may still be written: it is
// read-only for its owner, or immutable for the superuser, whom permissions do not stop.
class ClosedFolder
{
public:
    explicit ClosedFolder(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            m_closed = ::chmod(m_path.constData(), 0500) == 0;
            return;
        }
#ifdef Q_OS_LINUX
        m_closed = setImmutable(true);
#endif
    }
    ~ClosedFolder()
    {
        if (!m_closed)
            return;
        if (::geteuid() != 0)
            ::chmod(m_path.constData(), 0700);
#ifdef Q_OS_LINUX
        else
            setImmutable(false);
#endif
    }
    ClosedFolder(const ClosedFolder &) = delete;
    ClosedFolder &operator=(const ClosedFolder &) = delete;
    bool isClosed() const
    {
        return m_closed;
    }

private:
#ifdef Q_OS_LINUX
    bool setImmutable(bool on)
    {
        const int descriptor = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(descriptor);
        return done;
    }
#endif
    QByteArray m_path;
    bool m_closed = false;
};
