#pragma once

#include <QByteArray>
#include <QString>

/// The user's log file, written to append and never read. Each write goes to the file at
/// once (nothing is held back, so a crash loses no line written before it, and a file that
/// cannot take its lines costs no memory). Only a regular file is used, by its name or
/// through a link, and opening never blocks (a FIFO, a device, a directory or a dangling link
/// is refused without being opened). Not thread-safe: its one owner, or the lock of the debug
/// lines (app/applogging.h), guards it.
class LogWriter
{
public:
    LogWriter() = default;
    /// Closes the file.
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    /// The name the next open() uses; kept when the file closes or cannot be opened.
    void setFileName(const QString &fileName);
    QString fileName() const { return m_fileName; }
    /// Opens fileName() to append, creating it when it does not exist. False, with the
    /// reason in `error`, when it cannot be opened or is not a regular file.
    [[nodiscard]] bool open(QString *error);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    /// True when `path` names the open file, by this name or any other.
    bool isFile(const QString &path) const;
    /// Appends `bytes` at once. False when the file did not take them: they are dropped.
    bool write(const QByteArray &bytes);
    /// After the first write that failed since open(): true once, with the reason, so that
    /// the caller says it once.
    bool takeFirstFailure(QString *reason);

private:
    QString m_fileName;
    int m_fd = -1;
    unsigned long long m_device = 0; // with m_inode: which file is open
    unsigned long long m_inode = 0;
    int m_failure = 0;           // errno of the first failed write since open(); 0: none
    bool m_failureTaken = false; // that failure was handed to takeFirstFailure
};
