#include "filestamp.h"

#include "base/filenames.h"
#include "base/filereading.h"
#include "base/filewriting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>

#include <sys/stat.h>

namespace {

// A change check, not a seal: a fast 64-bit digest (a 50 MB document in milliseconds, where a
// cryptographic one takes as long as writing it), chained over pieces of digestPiece bytes so
// that a file is read for it piece by piece, into one buffer, with the same result. The seed is
// fixed; digests never leave the program.
constexpr qsizetype digestPiece = qsizetype(1) << 20;

size_t chainDigest(size_t digest, const char *bytes, qsizetype size)
{
    return qHashBits(bytes, static_cast<size_t>(size), digest);
}

size_t digest(const QByteArray &bytes)
{
    size_t result = 0;
    for (qsizetype at = 0; at < bytes.size(); at += digestPiece)
        result =
            chainDigest(result, bytes.constData() + at, std::min(digestPiece, bytes.size() - at));
    return result;
}

// The coarsest time resolution that a modification time of `ns` nanoseconds since the epoch
// allows: the largest of two seconds (FAT), one second, a tenth, ..., one nanosecond that
// divides it. A file system keeps its times in whole steps of its resolution, so this is never
// finer than the resolution of the one that stamped the file (and it is coarser only when the
// time happens to fall on a coarser step).
qint64 coarsestResolutionNs(qint64 ns)
{
    constexpr qint64 second = 1000000000;
    if (ns % (2 * second) == 0)
        return 2 * second;
    qint64 step = second;
    while (step > 1 && ns % step != 0)
        step /= 10;
    return step;
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

qint64 monotonicMs()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

} // namespace

FileStamp FileStamp::of(const QString &fileName, const QByteArray &bytes)
{
    FileStamp stamp;
    stamp.m_fileName = fileName;
    stamp.m_filePath = WriteTarget::of(fileName).path;
    stamp.m_size = bytes.size();
    stamp.m_digest = digest(bytes);
    stamp.m_madeAt = monotonicMs();
    struct stat status;
    if (::stat(encodeFileName(fileName).constData(), &status) == 0) {
        stamp.m_modified = nanoseconds(status.st_mtim);
        stamp.m_device = status.st_dev;
        stamp.m_inode = status.st_ino;
    }
    return stamp;
}

bool FileStamp::holds(const QByteArray &bytes) const
{
    return isValid() && bytes.size() == m_size && digest(bytes) == m_digest;
}

bool FileStamp::looksAsStamped(bool *gone) const
{
    struct stat status;
    *gone = ::stat(encodeFileName(m_fileName).constData(), &status) != 0;
    return !*gone && S_ISREG(status.st_mode) && status.st_size == m_size
           && nanoseconds(status.st_mtim) == m_modified && status.st_dev == m_device
           && status.st_ino == m_inode;
}

int FileStamp::compareBytes() const
{
    QFile file;
    QString problem;
    if (!openRegularFile(m_fileName, &file, &problem))
        return -1;
    // Piece by piece into one buffer: the file's size is never allocated.
    QByteArray piece(digestPiece, Qt::Uninitialized);
    size_t read = 0;
    qsizetype total = 0;
    while (true) {
        qsizetype filled = 0;
        while (filled < piece.size()) {
            const qint64 got = file.read(piece.data() + filled, piece.size() - filled);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            filled += got;
        }
        if (filled == 0)
            break;
        total += filled;
        if (total > m_size)
            return 0;
        read = chainDigest(read, piece.constData(), filled);
        if (filled < piece.size())
            break;
    }
    return total == m_size && read == m_digest ? 1 : 0;
}

FileStamp FileStamp::outdated(const QString &fileName)
{
    FileStamp stamp;
    stamp.m_fileName = fileName; // and a size no file has
    stamp.m_filePath = WriteTarget::of(fileName).path;
    return stamp;
}

bool FileStamp::isChangedOnDisk() const
{
    if (!isValid())
        return false;
    bool gone = false;
    if (looksAsStamped(&gone)) {
        // The same size and time: only a settled stamp knows that no rewrite within the time's
        // resolution kept them; another program may also have set the time back. The bytes
        // tell (a file that cannot be read to compare is not taken for a change).
        return !m_settled && compareBytes() == 0;
    }
    // Gone, or it cannot be looked at: writing it again loses nothing. Something else in its
    // place (another file, a folder, a FIFO) is a change, and is not read: a FIFO would block.
    return !gone;
}

int FileStamp::settleAfterMs() const
{
    // A later write is stamped by the kernel's clock, which steps by a timer tick (10 ms at
    // most), in whole steps of the file system's resolution: once a step of each has passed
    // since the stamp was made, after the write, no later write can keep the stamped time.
    constexpr qint64 clockStepMs = 100; // a tick, with room to spare
    const qint64 resolutionNs = coarsestResolutionNs(m_modified);
    if (resolutionNs >= 1000000000)
        return settleDelayMs;
    return int((resolutionNs + 999999) / 1000000 + clockStepMs);
}

FileStamp FileStamp::settled() const
{
    FileStamp stamp = *this;
    if (!isValid() || m_settled || monotonicMs() - m_madeAt < settleAfterMs())
        return stamp;
    // As stamped before and after the read: a write during it gives the file a later time.
    bool gone = false;
    if (looksAsStamped(&gone) && compareBytes() == 1 && looksAsStamped(&gone))
        stamp.m_settled = true;
    return stamp;
}

bool FileStamp::isSameAs(const FileStamp &other) const
{
    return m_fileName == other.m_fileName && m_filePath == other.m_filePath
           && m_size == other.m_size && m_modified == other.m_modified && m_device == other.m_device
           && m_inode == other.m_inode && m_digest == other.m_digest && m_madeAt == other.m_madeAt;
}
