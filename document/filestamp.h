#pragma once

#include <QByteArray>
#include <QString>

/// A document's file as the document last read or wrote it: its name, the file the name led
/// to, its size, its modification time, its identity (device and inode) and a digest of its
/// bytes. Tells whether another program has changed the file since. A plain value; any thread
/// (isChangedOnDisk() and settled() look at the disk).
class FileStamp
{
public:
    FileStamp() = default;

    /// The stamp of the file `fileName` whose bytes are `bytes`, just read from it or written
    /// to it; what the disk tells of it is read now.
    static FileStamp of(const QString &fileName, const QByteArray &bytes);
    /// The stamp of a document whose file `fileName` another program has changed since the
    /// document's text was read from it (a recovered document): isChangedOnDisk() is true
    /// while a file is there.
    static FileStamp outdated(const QString &fileName);

    /// False for a stamp of no file (a document never read from or written to a file).
    bool isValid() const { return !m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }
    /// The file the name led to when stamped: its path with its symbolic links followed.
    QString filePath() const { return m_filePath; }
    /// True when `bytes` are the bytes stamped.
    bool holds(const QByteArray &bytes) const;

    /// True when the file still exists and is no longer what the stamp says: another size,
    /// another modification time, another file in its place, other bytes, or no regular file.
    /// A file that is gone is not changed (writing it again loses nothing); nor is one that
    /// cannot be read to compare. A file of the stamped size and time is read (a piece at a
    /// time) only while the stamp is not settled.
    bool isChangedOnDisk() const;

    /// The longest a stamp takes to become settleable: longer than the coarsest time
    /// resolution of a file system (FAT's two seconds).
    static constexpr int settleDelayMs = 3000;
    /// How long after it was made this stamp can be settled: settleDelayMs for a file time of
    /// whole seconds, else a tenth of a second more than the coarsest resolution the time
    /// allows (a time with nanoseconds of its own: 101 ms; exFAT's hundredths: 110 ms).
    int settleAfterMs() const;
    /// True while a file of the stamped size and time must still be read to tell whether it
    /// changed: a rewrite within the file system's time resolution of the stamped write keeps
    /// both. settled() ends it.
    bool needsBytes() const { return !m_settled; }
    /// This stamp, settled when it was made settleAfterMs() or more ago and the file still
    /// holds the stamped bytes with the stamped size and time: any later write of the file
    /// gives it a later time, so that time and size tell from then on. Otherwise the stamp as
    /// it is. Reads the whole file (a piece at a time): call it off the GUI thread.
    FileStamp settled() const;

    /// The same stamp, settled or not.
    bool isSameAs(const FileStamp &other) const;

private:
    /// True when the file, as the disk tells of it now, has the stamped size, time and
    /// identity; *gone when it cannot be looked at.
    bool looksAsStamped(bool *gone) const;
    /// 1 when the file holds the stamped bytes, 0 when it holds others, -1 when it cannot be
    /// read.
    int compareBytes() const;

    QString m_fileName;
    QString m_filePath;
    qint64 m_size = -1;
    qint64 m_modified = 0; // nanoseconds since the epoch
    quint64 m_device = 0;
    quint64 m_inode = 0;
    size_t m_digest = 0;
    qint64 m_madeAt = 0; // QElapsedTimer's milliseconds since its reference
    bool m_settled = false;
};
