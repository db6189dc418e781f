#include "app/recoverystore.h"

#include "app/applogging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy's file: this line, a line of JSON (the header), then the text in UTF-8.
const QByteArray copyMagic = QByteArrayLiteral("Tonelith recovery copy 1\n");
const QString copySuffix = QStringLiteral(".copy");
const QByteArray lockName = QByteArrayLiteral("lock");
// In the root: held by the instance that offers the leftovers, while it does.
const QByteArray offerLockName = QByteArrayLiteral("offer.lock");
// The start of a copy's file read for its header: a longer header is no header of ours.
constexpr qint64 maxHeaderBytes = 64 * 1024;

// The copies this process keeps on disk, for the crash handler.
std::atomic<int> copiesOnDisk{0};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

QString &defaultRootOverride()
{
    static QString root;
    return root;
}

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

QString errorText()
{
    return qt_error_string(errno);
}

// Writes all of bytes; false (errno set) when it could not.
bool writeAll(int descriptor, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(descriptor, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Opens the regular file `path` of this user for reading, without following a link and
// without waiting for a FIFO; -1 when it is none.
int openOwnFile(const QByteArray &path)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Reads up to `limit` bytes of an open file from its start.
QByteArray readUpTo(int descriptor, qint64 limit)
{
    QByteArray bytes;
    char buffer[16384];
    while (bytes.size() < limit) {
        const ssize_t got =
            ::read(descriptor, buffer,
                   static_cast<size_t>(std::min<qint64>(sizeof buffer, limit - bytes.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

QByteArray encodeHeader(const RecoveryStore::Header &header)
{
    QJsonObject object;
    object.insert(QStringLiteral("file"), header.fileName);
    // 64-bit numbers as text: a JSON number holds 53 bits exactly.
    object.insert(QStringLiteral("changed"), QString::number(header.changedMs));
    object.insert(QStringLiteral("encoding"), header.encoding);
    object.insert(QStringLiteral("bom"), header.byteOrderMark);
    object.insert(QStringLiteral("baseSize"), QString::number(header.baseSize));
    object.insert(QStringLiteral("baseTime"), QString::number(header.baseTimeNs));
    return copyMagic + QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The header at the start of a copy's bytes, and where its text starts; false when they are
// no copy of ours.
bool decodeHeader(const QByteArray &bytes, RecoveryStore::Header *header, qsizetype *textStart)
{
    if (!bytes.startsWith(copyMagic))
        return false;
    const qsizetype end = bytes.indexOf('\n', copyMagic.size());
    if (end < 0)
        return false;
    const QJsonDocument json =
        QJsonDocument::fromJson(bytes.mid(copyMagic.size(), end - copyMagic.size()));
    if (!json.isObject())
        return false;
    const QJsonObject object = json.object();
    const auto number = [&object](const char *key, qint64 *value) {
        bool ok = false;
        *value = object.value(QLatin1String(key)).toString().toLongLong(&ok);
        return ok;
    };
    if (!object.value(QStringLiteral("file")).isString() || !number("changed", &header->changedMs)
        || !number("baseSize", &header->baseSize) || !number("baseTime", &header->baseTimeNs))
        return false;
    header->fileName = object.value(QStringLiteral("file")).toString();
    header->encoding = object.value(QStringLiteral("encoding")).toInt();
    header->byteOrderMark = object.value(QStringLiteral("bom")).toBool();
    *textStart = end + 1;
    return true;
}

// Opens the root as a folder of this user's own, never through a link; -1 when it is none
// (`problem`, when given, says why).
int openRoot(const QString &root, QString *problem = nullptr)
{
    const int descriptor =
        ::open(nativeName(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    struct stat info = {};
    if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && info.st_uid == ::geteuid())
        return descriptor;
    if (problem) {
        if (descriptor >= 0)
            *problem = QStringLiteral("it belongs to another user");
        else if (::lstat(nativeName(root).constData(), &info) == 0 && S_ISLNK(info.st_mode))
            *problem = QStringLiteral("it is a symbolic link");
        else if (error == ENOTDIR)
            *problem = QStringLiteral("it is not a folder");
        else
            *problem = qt_error_string(error);
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return -1;
}

// Opens the folder `name` of the folder `parent` as a folder of this user's, not a link; -1
// when it is none.
int openOwnFolder(int parent, const QByteArray &name)
{
    const int descriptor =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info = {};
    if (descriptor >= 0 && (::fstat(descriptor, &info) != 0 || info.st_uid != ::geteuid())) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// The names in an open folder, but "." and "..".
QList<QByteArray> entriesOf(int folder)
{
    QList<QByteArray> names;
    const int own = ::dup(folder); // closedir() closes it
    DIR *listing = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!listing) {
        if (own >= 0)
            ::close(own);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(listing);
    return names;
}

// A temporary file: the names the store makes start with a dot.
bool isTemporary(const QByteArray &name)
{
    return name.startsWith('.');
}

// `prefix` and six random letters: a name the store makes is short, whatever the documents'.
QByteArray randomName(const QByteArray &prefix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = prefix;
    for (int i = 0; i < 6; ++i)
        name.append(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return name;
}

// Makes a new file, open for writing (mode 0600), in `folder`, of a randomName() of `prefix`;
// -1 (errno set) when it cannot.
int makeTemporary(int folder, const QByteArray &prefix, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = randomName(prefix);
        const int descriptor = ::openat(folder, name->constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// Whether the instance folder open as `folder` is an ended instance's: its lock is there and
// free. It is not held: the caller holds the root's lock meanwhile.
bool isEnded(int folder)
{
    const int lock = ::openat(folder, lockName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0)
        return false; // a folder without its lock is no instance's (one being made, say)
    // Held: its instance is running. (A file system without locks refuses the call: nothing
    // there is offered, rather than the copies of an instance that runs.)
    const bool ended = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    ::close(lock);
    return ended;
}

// In an ended instance's folder `name` of the root `root`, open as `folder`: removes what writes
// cut short left (temporary files of no worth), then the folder itself when it holds no copy:
// only its lock is left. Anything else in it (a copy, a file of the user's) keeps it.
void tidyEnded(int root, const QByteArray &name, int folder)
{
    bool empty = true;
    for (const QByteArray &entry : entriesOf(folder)) {
        if (isTemporary(entry) && ::unlinkat(folder, entry.constData(), 0) == 0)
            continue;
        if (entry != lockName)
            empty = false;
    }
    if (!empty)
        return;
    ::unlinkat(folder, lockName.constData(), 0);
    ::unlinkat(root, name.constData(), AT_REMOVEDIR);
}

// Makes the rename of an entry of `folder` last through a power cut.
void syncFolder(int folder)
{
    if (folder >= 0)
        ::fsync(folder);
}

} // namespace

RecoveryStore::RecoveryStore(QString root)
    : m_root(std::move(root))
{
    m_worker.setMaxThreadCount(1);
}

RecoveryStore::~RecoveryStore()
{
    waitForWrites();
    // Its copies stay, for the next start: this process no longer keeps them.
    copiesOnDisk.fetch_sub(int(m_onDisk.size()));
    releaseLeftovers();
    if (m_lock >= 0)
        ::close(m_lock);
    if (m_folderDescriptor >= 0)
        ::close(m_folderDescriptor);
}

QString RecoveryStore::defaultRoot()
{
    if (!defaultRootOverride().isEmpty())
        return defaultRootOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/recovery");
}

void RecoveryStore::setDefaultRoot(const QString &root)
{
    defaultRootOverride() = root;
}

bool RecoveryStore::keepsCopies()
{
    return copiesOnDisk.load(std::memory_order_relaxed) > 0;
}

QString RecoveryStore::folder() const
{
    return m_folder;
}

QString RecoveryStore::copyPath(int id) const
{
    return m_folder + QLatin1Char('/') + QString::number(id) + copySuffix;
}

void RecoveryStore::setReporter(QObject *context,
                                std::function<void(const QString &problem)> report)
{
    QMutexLocker locker(&m_mutex);
    m_reportContext = context;
    m_report = std::move(report);
}

void RecoveryStore::reportProblem(const QString &problem)
{
    QMutexLocker locker(&m_mutex);
    if (std::exchange(m_failing, true))
        return;
    QObject *context = m_reportContext;
    const std::function<void(const QString &)> report = m_report;
    locker.unlock();
    qWarning().noquote()
        << QStringLiteral("Unsaved changes cannot be kept for recovery: %1").arg(problem);
    if (context && report)
        QMetaObject::invokeMethod(
            context, [report, problem] { report(problem); }, Qt::QueuedConnection);
}

void RecoveryStore::reportKept()
{
    QMutexLocker locker(&m_mutex);
    if (!std::exchange(m_failing, false))
        return;
    QObject *context = m_reportContext;
    const std::function<void(const QString &)> report = m_report;
    locker.unlock();
    qCDebug(lcApp) << "RecoveryStore: the copies are kept again";
    if (context && report)
        QMetaObject::invokeMethod(
            context, [report] { report(QString()); }, Qt::QueuedConnection);
}

bool RecoveryStore::openFolder()
{
    if (m_folderDescriptor >= 0)
        return true;
    // The folders it is in are made as the user's data folder is, links and all (the user's
    // own arrangement); the root itself is made private, and taken only as a folder of the
    // user's own: through a link, the mode of another folder would change, and the copies land
    // outside the data folder.
    if (!QDir().mkpath(QFileInfo(m_root).absolutePath())
        || (::mkdir(nativeName(m_root).constData(), 0700) != 0 && errno != EEXIST)) {
        reportProblem(QStringLiteral("the folder %1 cannot be made: %2").arg(m_root, errorText()));
        return false;
    }
    QString problem;
    const int root = openRoot(m_root, &problem);
    struct stat info = {};
    if (root >= 0 && ::fstat(root, &info) == 0 && (info.st_mode & 0777) != 0700
        && ::fchmod(root, 0700) != 0)
        problem = errorText();
    if (!problem.isEmpty()) {
        reportProblem(
            QStringLiteral("%1 is no private folder of this user: %2").arg(m_root, problem));
        if (root >= 0)
            ::close(root);
        return false;
    }
    // The instance's folder, a name of its own (mode 0700).
    QByteArray name;
    int made = -1;
    for (int attempt = 0; attempt < 100 && made != 0; ++attempt) {
        name = randomName(QByteArrayLiteral("instance-"));
        made = ::mkdirat(root, name.constData(), 0700);
        if (made != 0 && errno != EEXIST)
            break;
    }
    const int folder = made == 0 ? openOwnFolder(root, name) : -1;
    if (folder < 0) {
        reportProblem(QStringLiteral("no folder can be made in %1: %2").arg(m_root, errorText()));
        if (made == 0)
            ::unlinkat(root, name.constData(), AT_REMOVEDIR);
        ::close(root);
        return false;
    }
    const QString folderName = m_root + QLatin1Char('/') + QFile::decodeName(name);
    // The lock is taken before it has its name: an instance that looks into the folder finds
    // no lock, or a lock held. Closed at every exec: a program started from here never holds it
    // after the end.
    QByteArray temporary;
    const int descriptor = makeTemporary(folder, QByteArrayLiteral(".lock."), &temporary);
    const bool locked =
        descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
        && ::renameat(folder, temporary.constData(), folder, lockName.constData()) == 0;
    if (!locked) {
        reportProblem(QStringLiteral("%1/lock cannot be made: %2").arg(folderName, errorText()));
        if (descriptor >= 0) {
            ::unlinkat(folder, temporary.constData(), 0);
            ::close(descriptor);
        }
        ::close(folder);
        ::unlinkat(root, name.constData(), AT_REMOVEDIR);
        ::close(root);
        return false;
    }
    ::close(root);
    // The process's number, for whoever looks into the folder.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    [[maybe_unused]] const bool written = writeAll(descriptor, pid);
    m_lock = descriptor;
    m_folderDescriptor = folder;
    m_folder = folderName;
    qCDebug(lcApp) << "RecoveryStore: the copies of this instance go into" << m_folder;
    return true;
}

void RecoveryStore::write(int id, const Header &header, const QString &text)
{
    write(id, header, [text] { return text; });
}

void RecoveryStore::write(int id, const Header &header, std::function<QString()> makeText)
{
    if (!openFolder())
        return;
    QMutexLocker locker(&m_mutex);
    m_pending[id] = Pending{header, std::move(makeText)};
    if (!std::exchange(m_draining, true))
        m_worker.start([this] { drain(); });
}

void RecoveryStore::remove(int id)
{
    QMutexLocker locker(&m_mutex);
    if (m_folder.isEmpty())
        return; // nothing was ever written
    m_pending[id] = Pending{std::nullopt, {}};
    if (!std::exchange(m_draining, true))
        m_worker.start([this] { drain(); });
}

bool RecoveryStore::adopt(int id, const Copy &copy)
{
    if (!openFolder())
        return false;
    const QByteArray target = QByteArray::number(id) + nativeName(copySuffix);
    if (::renameat(AT_FDCWD, nativeName(copy.path).constData(), m_folderDescriptor,
                   target.constData())
        != 0) {
        qCDebug(lcApp) << "RecoveryStore: cannot move" << copy.path << "into" << m_folder
                       << errorText();
        return false;
    }
    // Both folders on the disk: a power cut leaves the copy in one of them.
    syncFolder(m_folderDescriptor);
    const int from = ::open(nativeName(QFileInfo(copy.path).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    syncFolder(from);
    if (from >= 0)
        ::close(from);
    QMutexLocker locker(&m_mutex);
    if (!m_onDisk.contains(id)) {
        m_onDisk.insert(id);
        copiesOnDisk.fetch_add(1);
    }
    return true;
}

void RecoveryStore::waitForWrites()
{
    m_worker.waitForDone();
}

bool RecoveryStore::isKept(int id) const
{
    QMutexLocker locker(&m_mutex);
    return m_onDisk.contains(id);
}

void RecoveryStore::drain()
{
    for (;;) {
        QMutexLocker locker(&m_mutex);
        if (m_pending.empty()) {
            m_draining = false;
            return;
        }
        const auto next = m_pending.begin();
        const int id = next->first;
        const Pending pending = std::move(next->second);
        m_pending.erase(next);
        locker.unlock();
        if (pending.header)
            writeNow(id, *pending.header, pending.makeText);
        else
            removeNow(id);
    }
}

void RecoveryStore::writeNow(int id, const Header &header, const std::function<QString()> &makeText)
{
    const QByteArray bytes = encodeHeader(header) + makeText().toUtf8();
    const QByteArray target = QByteArray::number(id) + nativeName(copySuffix);
    QByteArray temporary;
    const int descriptor =
        makeTemporary(m_folderDescriptor, '.' + QByteArray::number(id) + '.', &temporary);
    bool done = descriptor >= 0;
    QString problem = done ? QString() : errorText();
    if (done) {
        // On the disk before it takes the copy's name: a power cut leaves the old copy or the
        // new one.
        done = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
        if (!done)
            problem = errorText();
        done = ::close(descriptor) == 0 && done;
        done = done
               && ::renameat(m_folderDescriptor, temporary.constData(), m_folderDescriptor,
                             target.constData())
                      == 0;
        if (!done) {
            if (problem.isEmpty())
                problem = errorText();
            ::unlinkat(m_folderDescriptor, temporary.constData(), 0);
        }
    }
    if (!done) {
        // The copy there before, if any, is whole but old: it stays, and still counts.
        const QString said = QStringLiteral("%1 cannot be written: %2").arg(copyPath(id), problem);
        qCDebug(lcApp).noquote() << "RecoveryStore:" << said;
        reportProblem(said);
        return;
    }
    syncFolder(m_folderDescriptor); // the rename on the disk too
    {
        QMutexLocker locker(&m_mutex);
        if (!m_onDisk.contains(id)) {
            m_onDisk.insert(id);
            copiesOnDisk.fetch_add(1);
        }
    }
    reportKept();
}

void RecoveryStore::removeNow(int id)
{
    const QByteArray name = QByteArray::number(id) + nativeName(copySuffix);
    if (::unlinkat(m_folderDescriptor, name.constData(), 0) != 0 && errno != ENOENT)
        qCDebug(lcApp) << "RecoveryStore: cannot remove" << copyPath(id) << errorText();
    QMutexLocker locker(&m_mutex);
    if (m_onDisk.remove(id))
        copiesOnDisk.fetch_sub(1);
}

void RecoveryStore::close()
{
    waitForWrites();
    if (m_folderDescriptor < 0)
        return;
    const int root = openRoot(m_root);
    if (root >= 0) {
        tidyEnded(root, nativeName(QFileInfo(m_folder).fileName()), m_folderDescriptor);
        ::close(root);
    }
    ::close(m_lock);
    m_lock = -1;
    ::close(m_folderDescriptor);
    m_folderDescriptor = -1;
    m_folder.clear();
}

QList<RecoveryStore::Copy> RecoveryStore::leftovers()
{
    QList<Copy> copies;
    const int root = openRoot(m_root);
    if (root < 0)
        return copies;
    // One instance offers them at a time: another starting meanwhile finds the root's lock held
    // and offers nothing. Without the lock (a root that takes no new file) they are offered.
    if (m_offerLock < 0) {
        m_offerLock = ::openat(root, offerLockName.constData(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_offerLock >= 0 && ::flock(m_offerLock, LOCK_EX | LOCK_NB) != 0) {
            qCDebug(lcApp) << "RecoveryStore: another instance offers the leftovers";
            ::close(m_offerLock);
            m_offerLock = -1;
            ::close(root);
            return copies;
        }
    }
    const QByteArray own = nativeName(QFileInfo(m_folder).fileName());
    for (const QByteArray &name : entriesOf(root)) {
        if ((!m_folder.isEmpty() && name == own) || m_leftoverFolders.contains(name))
            continue;
        // Each folder's lock is only tried: held while the question waits, the locks of a
        // thousand leftover folders would take every descriptor the process has.
        const int folder = openOwnFolder(root, name);
        if (folder < 0)
            continue;
        if (!isEnded(folder)) {
            ::close(folder);
            continue;
        }
        m_leftoverFolders.append(name);
        const QString path = m_root + QLatin1Char('/') + QFile::decodeName(name);
        for (const QByteArray &entry : entriesOf(folder)) {
            // A temporary file is never a copy.
            if (!entry.endsWith(nativeName(copySuffix)) || isTemporary(entry))
                continue;
            Copy copy;
            copy.path = path + QLatin1Char('/') + QFile::decodeName(entry);
            if (readHeader(copy.path, &copy.header, &copy.size))
                copies.append(copy);
            else
                qCDebug(lcApp) << "RecoveryStore: not a recovery copy, left as it is:" << copy.path;
        }
        ::close(folder);
    }
    ::close(root);
    std::stable_sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) {
        return a.header.changedMs < b.header.changedMs;
    });
    return copies;
}

bool RecoveryStore::readHeader(const QString &path, Header *header, qint64 *size)
{
    const int descriptor = openOwnFile(nativeName(path));
    if (descriptor < 0)
        return false;
    struct stat info = {};
    qsizetype textStart = 0;
    const bool ours = ::fstat(descriptor, &info) == 0
                      && decodeHeader(readUpTo(descriptor, maxHeaderBytes + copyMagic.size()),
                                      header, &textStart);
    ::close(descriptor);
    if (ours && size)
        *size = info.st_size;
    return ours;
}

bool RecoveryStore::readText(const QString &path, QString *text, qint64 maxBytes)
{
    const int descriptor = openOwnFile(nativeName(path));
    if (descriptor < 0)
        return false;
    struct stat info = {};
    QByteArray bytes;
    const bool read = ::fstat(descriptor, &info) == 0 && info.st_size <= maxBytes;
    if (read)
        bytes = readUpTo(descriptor, info.st_size);
    ::close(descriptor);
    Header header;
    qsizetype textStart = 0;
    if (!read || bytes.size() != info.st_size || !decodeHeader(bytes, &header, &textStart))
        return false;
    // Not QString::fromUtf8: a text that starts with U+FEFF keeps it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless
                                                       | QStringConverter::Flag::ConvertInitialBom);
    *text = decoder.decode(QByteArrayView(bytes).sliced(textStart));
    return true;
}

bool RecoveryStore::discard(const Copy &copy)
{
    return ::unlink(nativeName(copy.path).constData()) == 0 || errno == ENOENT;
}

void RecoveryStore::releaseLeftovers()
{
    const int root = m_leftoverFolders.isEmpty() ? -1 : openRoot(m_root);
    for (const QByteArray &name : std::as_const(m_leftoverFolders)) {
        const int folder = root >= 0 ? openOwnFolder(root, name) : -1;
        if (folder < 0)
            continue;
        // Ended when it was listed, and no other instance offers meanwhile: its lock is free.
        // It is taken again while the folder is tidied, all the same.
        const int lock = ::openat(folder, lockName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0)
            tidyEnded(root, name, folder);
        if (lock >= 0)
            ::close(lock);
        ::close(folder);
    }
    if (root >= 0)
        ::close(root);
    m_leftoverFolders.clear();
    if (m_offerLock >= 0)
        ::close(m_offerLock);
    m_offerLock = -1;
}
