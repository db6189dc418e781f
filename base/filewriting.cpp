#include "base/filewriting.h"

#include "base/baselogging.h"
#include "base/filenames.h"
#include "base/filereading.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Symbolic links followed before a name counts as a loop, as the system counts them.
constexpr int maxLinks = 40;
// The random part of the names a save makes: six hexadecimal digits (earlier versions wrote
// one to six).
constexpr int uniqueDigits = 6;
constexpr int uniqueAttempts = 100;
// A save of one name writes "." + the file's name + this + six digits beside it, then renames
// it over the file.
const QString replacementMark = QStringLiteral(".saving-");
// A write in place first keeps the file's old text as the file's name, "~", a digest of its
// path, this and six digits, in copiesFolderName within the program's data folder.
const QString oldTextMark = QStringLiteral(".old-");
const QString copiesFolderName = QStringLiteral("saving");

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

// The folder's entries on the disk: a rename or a new name in it survives a power cut. A
// file system that cannot sync a folder has nothing more to do.
void syncFolder(const QString &folder)
{
    const int descriptor =
        ::open(encodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 || ::fsync(descriptor) != 0)
        qCDebug(lcBase) << "writeRegularFile: cannot sync the folder" << folder
                        << qt_error_string(errno);
    if (descriptor >= 0)
        ::close(descriptor);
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

// The part of the names made for a file that tells which file they are for: its name when it
// fits within `room` bytes (and no digest is asked for), else its start with "~" and a digest
// of `identity`, so that the names made for two files never meet.
QString nameTag(const QString &fileName, const QString &identity, qsizetype room, bool digest)
{
    if (!digest && encodeFileName(fileName).size() <= room)
        return fileName;
    const QByteArray sum =
        QCryptographicHash::hash(encodeFileName(identity), QCryptographicHash::Sha1);
    const QString tail = QLatin1Char('~') + QString::fromLatin1(sum.toHex().left(8));
    return cutFileName(fileName, room - tail.size()) + tail;
}

// "." + the file's tag + ".saving-": the start of the names of its replacements.
QString replacementPrefix(const QFileInfo &file)
{
    const qsizetype room =
        fileNameLimit(file.absolutePath()) - 1 - replacementMark.size() - uniqueDigits;
    return QLatin1Char('.') + nameTag(file.fileName(), file.fileName(), room, false)
           + replacementMark;
}

// The start of the names of the copies of the file's old text in `folder`.
QString oldTextPrefix(const QString &folder, const QString &path)
{
    const qsizetype room = fileNameLimit(folder) - oldTextMark.size() - uniqueDigits;
    return nameTag(QFileInfo(path).fileName(), path, room, true) + oldTextMark;
}

// A new file named `prefix` and six random digits in `folder`, open for writing and locked
// (flock) for as long as it is open, so that another program's save never takes it for a
// leftover. descriptor < 0 when none could be made (error: errno).
struct MadeFile
{
    int descriptor = -1;
    QByteArray name;
    int error = 0;
};

MadeFile makeLockedFile(const QString &folder, const QString &prefix, mode_t mode)
{
    MadeFile made;
    for (int attempt = 0; attempt < uniqueAttempts; ++attempt) {
        const QString digits = QStringLiteral("%1").arg(
            QRandomGenerator::global()->bounded(0x1000000), uniqueDigits, 16, QLatin1Char('0'));
        made.name = encodeFileName(folder + QLatin1Char('/') + prefix + digits);
        const int descriptor = ::open(made.name.constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor < 0) {
            made.error = errno;
            if (made.error == EEXIST)
                continue;
            return made;
        }
        // A file system without locks keeps every leftover: none can be told from a file in
        // use. A cleaner that held the lock of the name just made has taken the name.
        struct stat opened;
        struct stat named;
        const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        if ((locked || errno != EWOULDBLOCK) && ::fstat(descriptor, &opened) == 0
            && ::lstat(made.name.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            made.descriptor = descriptor;
            return made;
        }
        ::close(descriptor);
        made.error = EEXIST;
    }
    return made;
}

// Removes what saves that did not end left in `folder`: the entries named `prefix` and one to
// six hexadecimal digits that are regular files of this user's held by no program (their
// lock is free), looked at without following a link.
void removeLeftovers(const QString &folder, const QString &prefix)
{
    const QByteArray start = encodeFileName(prefix);
    DIR *entries = ::opendir(encodeFileName(folder).constData());
    if (!entries)
        return;
    const int folderDescriptor = ::dirfd(entries);
    while (const struct dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        const QByteArray digits = name.mid(start.size());
        if (!name.startsWith(start) || digits.isEmpty() || digits.size() > uniqueDigits
            || !std::all_of(digits.cbegin(), digits.cend(),
                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            continue;
        const int descriptor = ::openat(folderDescriptor, name.constData(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat opened;
        struct stat named;
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode)
            && opened.st_uid == ::geteuid() && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folderDescriptor, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
            && ::unlinkat(folderDescriptor, name.constData(), 0) == 0) {
            qCDebug(lcBase) << "writeRegularFile: removed what an unfinished save left:"
                            << decodeFileName(name);
        }
        ::close(descriptor);
    }
    ::closedir(entries);
}

// The user's own folder for the copies of old text, made private (mode 0700) when `make`;
// empty, with the reason in *problem, when it is not there or not the user's alone.
QString copiesFolder(bool make, QString *problem = nullptr)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty()) {
        setError(problem, tr("there is no data folder of this user"));
        return QString();
    }
    const QString folder = data + QLatin1Char('/') + copiesFolderName;
    if (make && !QDir().mkpath(folder)) {
        setError(problem, tr("the folder %1 cannot be made").arg(folder));
        return QString();
    }
    const QByteArray native = encodeFileName(folder);
    struct stat status;
    if (::lstat(native.constData(), &status) != 0) {
        setError(problem, qt_error_string(errno));
        return QString();
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || ((status.st_mode & 0777) != 0700 && (!make || ::chmod(native.constData(), 0700) != 0))) {
        setError(problem, tr("%1 is no private folder of this user").arg(folder));
        return QString();
    }
    return folder;
}

// The whole old text of a file about to be written in place, on the disk in the user's own
// folder, locked while the write goes on. remove() once the file is whole again; a crash
// leaves it for the user until the next save of that file.
class OldTextCopy
{
public:
    OldTextCopy() = default;
    OldTextCopy(const OldTextCopy &) = delete;
    OldTextCopy &operator=(const OldTextCopy &) = delete;
    ~OldTextCopy()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    bool make(const QString &path, const QByteArray &old, QString *problem)
    {
        const QString folder = copiesFolder(true, problem);
        if (folder.isEmpty())
            return false;
        const MadeFile made = makeLockedFile(folder, oldTextPrefix(folder, path), 0600);
        if (made.descriptor < 0) {
            setError(problem, qt_error_string(made.error));
            return false;
        }
        m_descriptor = made.descriptor;
        m_name = made.name;
        if (!writeAll(m_descriptor, old) || ::fsync(m_descriptor) != 0) {
            setError(problem, qt_error_string(errno));
            remove();
            return false;
        }
        syncFolder(folder);
        return true;
    }
    void remove()
    {
        ::unlink(m_name.constData());
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    QString path() const { return decodeFileName(m_name); }

private:
    int m_descriptor = -1;
    QByteArray m_name;
};

// Reserves the space the file grows to, so that a full disk or a quota fails before a byte of
// it changes. False with errno for those only: a file system that reserves nothing this way
// is written without (the old text is kept meanwhile).
bool reserve(int descriptor, qint64 size)
{
#if defined(Q_OS_LINUX)
    int result;
    do {
        result = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return false;
    if (result != 0)
        qCDebug(lcBase) << "writeRegularFile: nothing reserved:" << qt_error_string(errno);
#else
    Q_UNUSED(descriptor)
    Q_UNUSED(size)
#endif
    return true;
}

// The file written in place, so that it stays the file every one of its names reaches and
// keeps its owner. Before a byte of it changes, its old text is copied whole into the user's
// own folder and synced, and the space it grows by is reserved where the file system can.
// A write that fails within (a full disk the reservation could not foresee: a copy-on-write
// file system, one without reservations) puts the old text back. A crash within leaves the
// copy, which the next save of the file removes once it has written the file whole.
bool writeInPlace(const WriteTarget &target, const QByteArray &bytes, QString *error)
{
    const QByteArray native = encodeFileName(target.path);
    const int descriptor =
        ::open(native.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int reason = errno;
        if (reason != EACCES)
            setError(error, qt_error_string(reason));
        else if (target.isWritable()) // but not readable: its old text cannot be kept
            setError(error, tr("its old text cannot be read, to be kept while it is written"));
        else
            setError(error, tr("it is read-only"));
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
    QByteArray old;
    if (!readFromStart(descriptor, status.st_size, &old))
        return fail(qt_error_string(errno));
    OldTextCopy copy;
    QString problem;
    if (!copy.make(target.path, old, &problem))
        return fail(tr("its old text cannot be kept while it is written: %1").arg(problem));
    if (bytes.size() > old.size() && !reserve(descriptor, bytes.size())) {
        const int reason = errno;
        copy.remove();
        return fail(qt_error_string(reason));
    }
    if (!writeAll(descriptor, bytes) || ::ftruncate(descriptor, bytes.size()) != 0
        || ::fsync(descriptor) != 0) {
        const QString reason = qt_error_string(errno);
        if (writeAll(descriptor, old) && ::ftruncate(descriptor, old.size()) == 0
            && ::fsync(descriptor) == 0) {
            copy.remove();
            return fail(reason);
        }
        return fail(tr("%1; its old text is kept in %2").arg(reason, copy.path()));
    }
    if (::close(descriptor) != 0) {
        setError(error,
                 tr("%1; its old text is kept in %2").arg(qt_error_string(errno), copy.path()));
        return false;
    }
    copy.remove();
    return true;
}

enum class Replaced { Done, Failed, NotThisWay };

// A complete new file beside the old one, synced, then renamed over it, and the rename synced:
// an interrupted save leaves the old file whole. NotThisWay when the new file cannot be made
// beside an existing one (a folder that takes no new file) or cannot get its owner, group
// and mode (the old file is then written in place).
Replaced writeReplacing(const WriteTarget &target, const QByteArray &bytes, QString *error)
{
    const bool existing = target.kind == WriteTarget::Regular;
    const QFileInfo info(target.path);
    // A new file gets the mode new files get (the umask applies); a replacement is private
    // until it has the old file's mode.
    const MadeFile made =
        makeLockedFile(info.absolutePath(), replacementPrefix(info), existing ? 0600 : 0666);
    if (made.descriptor < 0) {
        if (existing && (made.error == EACCES || made.error == EPERM || made.error == ENAMETOOLONG))
            return Replaced::NotThisWay;
        setError(error, qt_error_string(made.error));
        return Replaced::Failed;
    }
    const int descriptor = made.descriptor;
    const QByteArray &native = made.name;
    const auto fail = [&](Replaced result, const QString &reason) {
        ::unlink(native.constData());
        ::close(descriptor);
        setError(error, reason);
        return result;
    };
    if (existing) {
        struct stat status;
        if (::fstat(descriptor, &status) != 0)
            return fail(Replaced::Failed, qt_error_string(errno));
        if ((status.st_uid != target.owner || status.st_gid != target.group)
            && ::fchown(descriptor, target.owner, target.group) != 0) {
            return fail(Replaced::NotThisWay, QString());
        }
        if (::fchmod(descriptor, target.mode & 07777) != 0)
            return fail(Replaced::NotThisWay, QString());
    }
    if (!writeAll(descriptor, bytes) || ::fsync(descriptor) != 0)
        return fail(Replaced::Failed, qt_error_string(errno));
    // The name still leads where it led when the save began: what another program put there
    // meanwhile is not replaced unseen.
    const QByteArray finalName = encodeFileName(target.path);
    struct stat now;
    const bool found = ::lstat(finalName.constData(), &now) == 0;
    if (existing ? !found || !isSameFile(now, target) : found || errno != ENOENT)
        return fail(Replaced::Failed, changedMeanwhile());
    // Renamed while still locked: no other save takes it for a leftover meanwhile.
    if (::rename(native.constData(), finalName.constData()) != 0)
        return fail(Replaced::Failed, qt_error_string(errno));
    ::close(descriptor); // synced: nothing of it is left to fail
    syncFolder(info.absolutePath());
    return Replaced::Done;
}

// After a save that wrote the file whole: what earlier saves of it that did not end left
// (a crash, a kill, a power cut), beside it and among the copies of old text.
void removeLeftoversOf(const WriteTarget &target)
{
    const QFileInfo info(target.path);
    removeLeftovers(info.absolutePath(), replacementPrefix(info));
    const QString folder = copiesFolder(false);
    if (!folder.isEmpty())
        removeLeftovers(folder, oldTextPrefix(folder, target.path));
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

qsizetype fileNameLimit(const QString &folder)
{
    const long limit = ::pathconf(encodeFileName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : 255;
}

QString cutFileName(const QString &name, qsizetype bytes)
{
    qsizetype length = name.size();
    while (length > 0 && encodeFileName(name.left(length)).size() > bytes) {
        --length;
        // Never between the two halves of a character beyond the first plane (a lone low
        // surrogate stands for a byte of a name that is not UTF-8: it is a character of its own).
        if (length > 0 && name.at(length).isLowSurrogate() && name.at(length - 1).isHighSurrogate())
            --length;
    }
    return name.left(length);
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
    bool written = false;
    if (target.kind == WriteTarget::Regular && target.links > 1) {
        written = writeInPlace(target, bytes, error);
    } else {
        switch (writeReplacing(target, bytes, error)) {
        case Replaced::Done:
            written = true;
            break;
        case Replaced::Failed:
            return false;
        case Replaced::NotThisWay:
            written = writeInPlace(target, bytes, error);
            break;
        }
    }
    if (written)
        removeLeftoversOf(target);
    return written;
}
