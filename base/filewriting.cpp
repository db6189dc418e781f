#include "base/filewriting.h"

#include "base/filenames.h"
#include "base/filereading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Symbolic links followed before a name counts as a loop, as the system counts them.
constexpr int maxLinks = 40;

QString tr(const char *text)
{
    return QCoreApplication::translate("Tonelith", text);
}

void setError(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
}

bool writeAll(int descriptor, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(descriptor, bytes.constData() + done,
                                     static_cast<size_t>(bytes.size() - done), done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

bool isSameFile(const struct stat &status, const WriteTarget &target)
{
    return S_ISREG(status.st_mode) && status.st_dev == target.device
           && status.st_ino == target.inode;
}

QString changedMeanwhile()
{
    return tr("it was replaced by another program while it was being saved");
}

// The file written in place, so that it stays the file every one of its names reaches. The
// space it grows by is reserved first: a full disk or a quota, the failures one can foresee,
// leave the old text whole. What cannot be foreseen (the program killed, the power cut within
// the write itself) leaves the file part new, part old; a file of one name is never written
// this way.
bool writeInPlace(const WriteTarget &target, const QByteArray &bytes, QString *error)
{
    const QByteArray native = encodeFileName(target.path);
    const int descriptor =
        ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        setError(error, errno == EACCES ? tr("it is read-only") : qt_error_string(errno));
        return false;
    }
    const auto fail = [descriptor, error](const QString &reason) {
        ::close(descriptor);
        setError(error, reason);
        return false;
    };
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return fail(qt_error_string(errno));
    if (!isSameFile(status, target))
        return fail(S_ISREG(status.st_mode) ? changedMeanwhile()
                                            : notRegularReason(status.st_mode));
    if (bytes.size() > status.st_size
        && ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, bytes.size()) != 0
        && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        return fail(qt_error_string(errno));
    }
    if (!writeAll(descriptor, bytes) || ::ftruncate(descriptor, bytes.size()) != 0
        || ::fsync(descriptor) != 0) {
        return fail(qt_error_string(errno));
    }
    if (::close(descriptor) != 0) {
        setError(error, qt_error_string(errno));
        return false;
    }
    return true;
}

enum class Replaced { Done, Failed, NotThisWay };

// A complete new file beside the old one, synced, then renamed over it: an interrupted save
// leaves the old file whole. NotThisWay when the new file cannot get the old one's owner,
// group and mode (the old file is then written in place).
Replaced writeReplacing(const WriteTarget &target, const QByteArray &bytes, QString *error)
{
    const bool existing = target.kind == WriteTarget::Regular;
    const QFileInfo info(target.path);
    // A hidden name beside the file, kept within the length of a name.
    const QString stem = QLatin1Char('.') + info.fileName().left(200) + QStringLiteral(".saving-");
    QString temporary;
    QByteArray native;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = info.absolutePath() + QLatin1Char('/') + stem
                    + QString::number(QRandomGenerator::global()->generate() % 0x1000000, 16);
        native = encodeFileName(temporary);
        // A new file gets the mode new files get (the umask applies); a replacement is private
        // until it has the old file's mode.
        descriptor =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   existing ? 0600 : 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0) {
        // A folder that takes no new file keeps its files as they are, as it always did.
        setError(error, qt_error_string(errno));
        return Replaced::Failed;
    }
    const auto fail = [&](Replaced result, const QString &reason) {
        ::close(descriptor);
        ::unlink(native.constData());
        setError(error, reason);
        return result;
    };
    if (existing) {
        struct stat made;
        if (::fstat(descriptor, &made) != 0)
            return fail(Replaced::Failed, qt_error_string(errno));
        if ((made.st_uid != target.owner || made.st_gid != target.group)
            && ::fchown(descriptor, target.owner, target.group) != 0) {
            return fail(Replaced::NotThisWay, QString());
        }
        if (::fchmod(descriptor, target.mode & 07777) != 0)
            return fail(Replaced::NotThisWay, QString());
    }
    if (!writeAll(descriptor, bytes) || ::fsync(descriptor) != 0)
        return fail(Replaced::Failed, qt_error_string(errno));
    if (::close(descriptor) != 0) {
        setError(error, qt_error_string(errno));
        ::unlink(native.constData());
        return Replaced::Failed;
    }
    // The name still leads where it led when the save began: what another program put there
    // meanwhile is not replaced unseen.
    const QByteArray finalName = encodeFileName(target.path);
    struct stat now;
    const bool found = ::lstat(finalName.constData(), &now) == 0;
    if (existing ? !found || !isSameFile(now, target) : found || errno != ENOENT) {
        ::unlink(native.constData());
        setError(error, changedMeanwhile());
        return Replaced::Failed;
    }
    if (::rename(native.constData(), finalName.constData()) != 0) {
        setError(error, qt_error_string(errno));
        ::unlink(native.constData());
        return Replaced::Failed;
    }
    return Replaced::Done;
}

} // namespace

WriteTarget WriteTarget::of(const QString &name)
{
    WriteTarget target;
    QString path = QFileInfo(name).absoluteFilePath();
    for (int depth = 0; depth <= maxLinks; ++depth) {
        target.path = path;
        const QByteArray native = encodeFileName(path);
        struct stat status;
        if (::lstat(native.constData(), &status) != 0) {
            target.error = errno;
            target.kind = errno == ENOENT ? Missing : Unknown;
            return target;
        }
        if (S_ISLNK(status.st_mode)) {
            if (depth == 0)
                target.throughLink = true;
            QByteArray link(PATH_MAX, '\0');
            const ssize_t length = ::readlink(native.constData(), link.data(), link.size());
            if (length < 0) {
                target.error = errno;
                target.kind = Unknown;
                return target;
            }
            link.truncate(length);
            const QString next = decodeFileName(link);
            path = QDir::isAbsolutePath(next) ? next : QFileInfo(path).absolutePath() + '/' + next;
            continue;
        }
        target.kind = S_ISREG(status.st_mode) ? Regular : Other;
        target.mode = status.st_mode;
        target.device = status.st_dev;
        target.inode = status.st_ino;
        target.links = status.st_nlink;
        target.owner = status.st_uid;
        target.group = status.st_gid;
        return target;
    }
    target.error = ELOOP;
    target.kind = Unknown;
    return target;
}

bool WriteTarget::isWritable() const
{
    return kind == Regular && whyNotWritable().isEmpty();
}

QString WriteTarget::whyNotWritable() const
{
    switch (kind) {
    case Missing:
        return QString();
    case Other:
        return notRegularReason(mode);
    case Unknown:
        return qt_error_string(error);
    case Regular:
        break;
    }
    // The system's answer for the effective user (a read-only mount, an access list); root,
    // whom the permission bits do not stop, is stopped by a file without any write bit.
    if (::faccessat(AT_FDCWD, encodeFileName(path).constData(), W_OK, AT_EACCESS) != 0)
        return errno == EACCES ? tr("it is read-only") : qt_error_string(errno);
    if (::geteuid() == 0 && (mode & 0222) == 0)
        return tr("it is read-only");
    return QString();
}

bool isWritableFile(const QString &path)
{
    return WriteTarget::of(path).isWritable();
}

bool writeRegularFile(const QString &name, const QByteArray &bytes, QString *error)
{
    const WriteTarget target = WriteTarget::of(name);
    const QString why = target.whyNotWritable();
    if (!why.isEmpty()) {
        setError(error, why);
        return false;
    }
    // Another name reaches the same file: a new file put in its place would leave that name
    // on the old text.
    if (target.kind == WriteTarget::Regular && target.links > 1)
        return writeInPlace(target, bytes, error);
    switch (writeReplacing(target, bytes, error)) {
    case Replaced::Done:
        return true;
    case Replaced::Failed:
        return false;
    case Replaced::NotThisWay:
        break;
    }
    return writeInPlace(target, bytes, error);
}
