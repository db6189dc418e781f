#include "filestamp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

FileStamp FileStamp::of(const QString &fileName, const QByteArray &bytes)
{
    FileStamp stamp;
    stamp.m_fileName = fileName;
    stamp.m_size = bytes.size();
    stamp.m_modified = QFileInfo(fileName).lastModified();
    stamp.m_digest = digest(bytes);
    return stamp;
}

FileStamp FileStamp::outdated(const QString &fileName)
{
    FileStamp stamp;
    stamp.m_fileName = fileName; // and a size no file has
    return stamp;
}

bool FileStamp::isChangedOnDisk() const
{
    if (!isValid())
        return false;
    const QFileInfo info(m_fileName);
    if (!info.exists())
        return false;
    // Something else in its place (a folder, a FIFO): not read, since a FIFO would block.
    if (!info.isFile())
        return true;
    if (info.size() != m_size || info.lastModified() != m_modified)
        return true;
    // The same size and time: another program may have set the time back, or written within
    // the time's resolution. The bytes tell.
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return digest(file.readAll()) != m_digest;
}
