#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// A document's file as the document last read or wrote it: its name, its size, its
/// modification time and a digest of its bytes. Tells whether another program has changed the
/// file since. A plain value; GUI thread (isChangedOnDisk() reads the file).
class FileStamp
{
public:
    FileStamp() = default;

    /// The stamp of the file `fileName` whose bytes are `bytes`, just read from it or written
    /// to it; its modification time is read from the disk now.
    static FileStamp of(const QString &fileName, const QByteArray &bytes);
    /// The stamp of a document whose file `fileName` another program has changed since the
    /// document's text was read from it (a recovered document): isChangedOnDisk() is true
    /// while a file is there.
    static FileStamp outdated(const QString &fileName);

    /// False for a stamp of no file (a document never read from or written to a file).
    bool isValid() const { return !m_fileName.isEmpty(); }
    QString fileName() const { return m_fileName; }

    /// True when the file still exists and is no longer what the stamp says: another size,
    /// another modification time, other bytes, or no regular file. A file that is gone is not
    /// changed (writing it again loses nothing); nor is one that cannot be read to compare.
    bool isChangedOnDisk() const;

private:
    QString m_fileName;
    qint64 m_size = -1;
    QDateTime m_modified;
    QByteArray m_digest;
};
