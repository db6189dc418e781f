#pragma once

// What the recovery tests look for on disk, and the faults they make.

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

#include <csignal>
#include <utility>

#include <sys/resource.h>

/// The recovery copies under `root`: the files "*.copy" of its instance folders.
inline QStringList copyFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.copy")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

/// The descriptors this process holds.
inline int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

/// Lowers the size a file of this process may reach while it lives: a write past it fails with
/// "File too large", as one on a full disk fails.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        struct rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_previousSignal = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    /// Puts the limit back as it was.
    void lift()
    {
        if (std::exchange(m_lifted, true))
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }

private:
    struct rlimit m_previous = {};
    void (*m_previousSignal)(int) = nullptr;
    bool m_lifted = false;
};
